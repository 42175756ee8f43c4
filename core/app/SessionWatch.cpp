#include "core/app/SessionWatch.h"

#include "core/app/MeterSession.h"
#include "core/common/ReadingNumber.h"
#include "core/display/DialGeometry.h"

#include <algorithm>

LimitInput ShownReading(const MeterSession &session, qint64 milliseconds)
{
    LimitInput input;
    input.overload = session.state.ReadingText == kOverloadReading;
    input.value = ReadingNumber(session.state.ReadingText, session.SysDecimalSep);
    input.unit = session.state.ReadingUnit;
    input.milliseconds = milliseconds;
    return input;
}

bool LimitsApplyToShownUnit(const LimitSettings &limits, const MeterSession &session)
{
    return limits.set() && session.state.ReadingUnit == limits.unit;
}

DialLimits DialLimitsOf(const LimitSettings &limits, const MeterSession &session)
{
    if (!LimitsApplyToShownUnit(limits, session))
        return {};
    const double factor = session.display.range.NeedleFactor;
    const auto onScale = [factor](const std::optional<double> &limit) -> std::optional<double> {
        if (!limit || factor <= 0)
            return std::nullopt;
        const double position = *limit * factor;
        if (position < 0 || position > DialGeometry::NeedleSteps)
            return std::nullopt;
        return position;
    };
    return {onScale(limits.upper), onScale(limits.lower)};
}

std::optional<AlarmBand> AlarmBandOf(const LimitSettings &limits, AlarmState state, const MeterSession &session)
{
    const double top = DialGeometry::NeedleSteps;
    const double factor = session.display.range.NeedleFactor;
    const auto onScale = [&](const std::optional<double> &limit, double otherwise) {
        return limit && factor > 0 ? std::clamp(*limit * factor, 0.0, top) : otherwise;
    };
    if (state == AlarmState::Above) {
        const double from = std::min(onScale(limits.upper, 0), top - kLeastAlarmBand);
        return AlarmBand{from, top};
    }
    if (state == AlarmState::Below) {
        const double to = std::max(onScale(limits.lower, top), kLeastAlarmBand);
        return AlarmBand{0, to};
    }
    return std::nullopt;
}

bool FollowedStatistics::caughtUp(const MeterSession &session) const
{
    return started && resets == session.cds1.resets() && counted == session.cds1.rowCount();
}

void FollowedStatistics::startOver(const ReadingTable &table)
{
    statistics.clear();
    counted = 0;
    resets = table.resets();
    started = true;
    numbers.clear(); // a table cleared may give its ids to other texts
    read.clear();
}

void FollowedStatistics::carryOver(const ReadingTable &table)
{
    counted = 0;
    resets = table.resets();
    numbers.clear();
    read.clear();
}

const std::optional<double> &FollowedStatistics::numberOf(const MeterSession &session, quint32 valueId)
{
    if (valueId >= numbers.size()) {
        const size_t size = std::max<size_t>(valueId + 1, size_t(session.cds1.textIdCount()));
        numbers.resize(size);
        read.resize(size);
    }
    if (!read[valueId]) {
        numbers[valueId] = ReadingNumber(session.cds1.textById(valueId), session.SysDecimalSep);
        read[valueId] = true;
    }
    return numbers[valueId];
}

bool FollowedStatistics::catchUp(const MeterSession &session, qsizetype budget)
{
    const ReadingTable &table = session.cds1;
    if (caughtUp(session))
        return false;
    if (!started || resets != table.resets() || counted > table.rowCount())
        startOver(table);
    const qsizetype end = counted + qMin(table.rowCount() - counted, qMax<qsizetype>(budget, 1));
    for (qsizetype row = counted; row < end; ++row) {
        const ReadingTable::RowIds ids = table.rowIds(row);
        statistics.add(table.textById(ids.value), numberOf(session, ids.value), table.textById(ids.unit),
                       table.textById(ids.time));
    }
    counted = end;
    return true;
}

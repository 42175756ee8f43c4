/*
 * Derives from a session's shown state what the watch and dial need. ShownReading gives the limit
 * input. Limits and alarm bands are converted to needle positions through the current range's
 * NeedleFactor. FollowedStatistics feeds the table's rows to RunStatistics a budgeted slice at a
 * time through a TableFollower.
 */
#include "core/app/SessionWatch.h"

#include "core/app/MeterSession.h"
#include "core/common/ReadingNumber.h"
#include "core/display/DialGeometry.h"

#include <algorithm>

LimitInput ShownReading(const MeterSession &session, qint64 milliseconds)
{
    LimitInput input;
    // Overload is recognised by the exact reading text. The value and its decimals are both parsed
    // with the session's separator.
    input.overload = session.state().ReadingText == kOverloadReading;
    input.value = ReadingNumber(session.state().ReadingText, session.decimalSeparator());
    input.decimals = ReadingDecimals(session.state().ReadingText, session.decimalSeparator());
    input.unit = session.state().ReadingUnit;
    input.milliseconds = milliseconds;
    return input;
}

bool LimitsApplyToShownUnit(const LimitSettings &limits, const MeterSession &session)
{
    return limits.set() && session.state().ReadingUnit == limits.unit;
}

DialLimits DialLimitsOf(const LimitSettings &limits, const MeterSession &session)
{
    if (!LimitsApplyToShownUnit(limits, session))
        return {};
    // The factor turns a reading into needle steps. For example, with a factor of 100, an upper
    // limit of 4.5 marks 450, and a limit past NeedleSteps gets no mark.
    const double factor = session.display().range.NeedleFactor;
    const auto onScale = [factor](const std::optional<double> &limit) -> std::optional<double> {
        // A missing limit or a non-positive factor gives no mark.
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
    const double factor = session.display().range.NeedleFactor;
    const auto onScale = [&](const std::optional<double> &limit, double otherwise) {
        return limit && factor > 0 ? std::clamp(*limit * factor, 0.0, top) : otherwise;
    };
    if (state == AlarmState::Above) {
        // A missing upper limit gives a band over the whole scale. A limit near the top still
        // leaves a band kLeastAlarmBand wide.
        const double from = std::min(onScale(limits.upper, 0), top - kLeastAlarmBand);
        return AlarmBand{from, top};
    }
    if (state == AlarmState::Below) {
        // The same for a low alarm, mirrored: a missing lower limit reaches the top, and the band
        // is at least kLeastAlarmBand wide.
        const double to = std::max(onScale(limits.lower, top), kLeastAlarmBand);
        return AlarmBand{0, to};
    }
    return std::nullopt;
}

bool FollowedStatistics::caughtUp(const MeterSession &session) const
{
    return follower && follower->caughtUp(session.cds1());
}

void FollowedStatistics::carryOver(const ReadingTable &table)
{
    if (follower)
        follower->carryOver(table);
}

bool FollowedStatistics::catchUp(const MeterSession &session, qsizetype budget)
{
    const ReadingTable &table = session.cds1();
    // Made lazily, with the separator the session has at the first catch-up.
    if (!follower)
        follower.emplace(session.decimalSeparator());
    const std::optional<TableFollower::Slice> slice = follower->next(table, budget);
    // No slice means nothing new to count, so the figures are unchanged.
    if (!slice)
        return false;
    // The table changed other than by appending, so the figures restart from slice->from.
    if (slice->startOver)
        statistics.clear();
    for (qsizetype row = slice->from; row < slice->to; ++row) {
        const ReadingTable::RowIds ids = table.rowIds(row);
        // Each row gives its value text and parsed number, its unit, its time and the day it was
        // recorded.
        statistics.add(table.textById(ids.value), follower->numberOf(table, ids.value), table.textById(ids.unit),
                       table.textById(ids.time), session.recordedDates().dateOf(table, row));
    }
    return true;
}

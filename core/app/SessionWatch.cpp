#include "core/app/SessionWatch.h"

#include "core/app/MeterSession.h"
#include "core/common/ReadingNumber.h"
#include "core/display/DialGeometry.h"

LimitInput ShownReading(const MeterSession &session, qint64 milliseconds)
{
    LimitInput input;
    input.overload = session.state.ReadingText == kOverloadReading;
    input.value = ReadingNumber(session.state.ReadingText, session.SysDecimalSep);
    input.unit = session.state.ReadingUnit;
    input.milliseconds = milliseconds;
    return input;
}

namespace {

void countRows(RunStatistics &statistics, const MeterSession &session, qsizetype first, qsizetype end)
{
    for (qsizetype row = first; row < end; ++row) {
        const ReadingTable::Row fields = session.cds1.row(row);
        const QString value = fields.Value.value_or(QString());
        statistics.add(value, ReadingNumber(value, session.SysDecimalSep), fields.Unit.value_or(QString()),
                       fields.Time.value_or(QString()));
    }
}

} // namespace

void CountRecordedRows(RunStatistics &statistics, const MeterSession &session, qsizetype first)
{
    countRows(statistics, session, first, session.cds1.rowCount());
}

DialLimits DialLimitsOf(const LimitSettings &limits, const MeterSession &session)
{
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

bool FollowedStatistics::caughtUp(const MeterSession &session) const
{
    return started && resets == session.cds1.resets() && counted == session.cds1.rowCount();
}

bool FollowedStatistics::catchUp(const MeterSession &session, qsizetype budget)
{
    const ReadingTable &table = session.cds1;
    if (caughtUp(session))
        return false;
    if (!started || resets != table.resets() || counted > table.rowCount()) {
        statistics.clear();
        counted = 0;
        resets = table.resets();
        started = true;
    }
    const qsizetype end = qMin(table.rowCount(), counted + qMax<qsizetype>(budget, 1));
    countRows(statistics, session, counted, end);
    counted = end;
    return true;
}

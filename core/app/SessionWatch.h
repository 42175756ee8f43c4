#pragma once

#include "core/recording/TableFollower.h"
#include "core/watch/Limits.h"
#include "core/watch/RunStatistics.h"

#include <QList>

#include <QtGlobal>
#include <vector>

class MeterSession;
class ReadingTable;

// What the limits and the statistics are fed from a session, the same in the
// window and in mx840-log.

// The current reading of the frame just shown, `milliseconds` into the run.
LimitInput ShownReading(const MeterSession &session, qint64 milliseconds);

// Where each set limit falls on the dial at the current reading's range, as a
// needle position (0..1000); a limit off the scale has none.
struct DialLimits
{
    std::optional<double> upper;
    std::optional<double> lower;
    bool operator==(const DialLimits &) const = default;
};
// None while the reading shown is in another unit than the limits': marks
// at the limits would stand for numbers of another kind.
DialLimits DialLimitsOf(const LimitSettings &limits, const MeterSession &session);
// Whether the limits' marks belong on the screen: the reading shown is in their unit.
bool LimitsApplyToShownUnit(const LimitSettings &limits, const MeterSession &session);

// The stretch of the dial's scale a raised alarm is for, as needle
// positions (from < to): beyond the limit, clamped to the scale, and never
// less than kLeastAlarmBand wide, so a raised alarm always shows on the dial
// whatever its range. None while the alarm is clear.
struct AlarmBand
{
    double from = 0;
    double to = 0;
    bool operator==(const AlarmBand &) const = default;
};
constexpr double kLeastAlarmBand = 40;
std::optional<AlarmBand> AlarmBandOf(const LimitSettings &limits, AlarmState state, const MeterSession &session);

// The statistics of a session's table, kept up to date a slice at a time:
// rows appended since are counted, any other change to the table (cleared,
// opened, rows taken out) starts the count over.
class FollowedStatistics
{
public:
    // Counts at most `budget` rows; true when the figures changed.
    bool catchUp(const MeterSession &session, qsizetype budget);
    bool caughtUp(const MeterSession &session) const;
    // The table was emptied with every row counted: the figures go on with
    // the rows it records next.
    void carryOver(const ReadingTable &table);
    const RunStatistics &figures() const { return statistics; }

private:
    RunStatistics statistics;
    std::optional<TableFollower> follower; // made with the session's decimal separator
};

#pragma once

#include "core/watch/Limits.h"
#include "core/watch/RunStatistics.h"

#include <QDateTime>
#include <QString>

class LineOutput;
class MeterSession;
class MqttPublisher;
struct LogOptions;

// What a run watches besides its rows: the alarm on the current reading of
// every shown frame, and the statistics of every recorded row.
class RunWatch
{
public:
    RunWatch(const LogOptions &options, LineOutput &output);
    RunWatch(const RunWatch &) = delete;
    RunWatch &operator=(const RunWatch &) = delete;

    void publishTo(MqttPublisher *to) { publisher = to; }
    // A frame was shown, `milliseconds` into the run: raises and clears are
    // printed (a jsonl line, or a line on standard error), published, and
    // run the --on-alarm command.
    void frameShown(const MeterSession &session, qint64 milliseconds);
    void connectionLost() { limits.connectionLost(); }
    // Every row of the table, from `first` on, counts in the statistics.
    void rowsRecorded(const MeterSession &session, qsizetype first);
    // Writes the --stats file, when asked for; false with the reason said.
    bool writeStatistics() const;

    const RunStatistics &statistics() const { return figures; }

private:
    void tell(const AlarmChange &change);

    const LogOptions &options;
    LineOutput &output;
    LimitWatch limits;
    RunStatistics figures;
    MqttPublisher *publisher = nullptr;
};

// An alarm change as the JSON object jsonl prints.
QByteArray AlarmEventJson(const AlarmChange &change, const QDateTime &at);

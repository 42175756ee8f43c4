#pragma once

#include "AlarmCommands.h"
#include "core/app/MeterSession.h"
#include "core/app/SessionWatch.h"
#include "core/common/SessionOutlet.h"
#include "core/serve/WebAnswers.h"
#include "core/watch/Limits.h"

#include <QDateTime>
#include <QString>

#include <memory>

class LineOutput;
class MeterSession;
class MqttPublisher;
struct LogOptions;

// What a run watches besides its rows, following the session's news: the
// alarm, whose changes it says (a jsonl line, or a line on standard error),
// publishes and runs the --on-alarm command for, and the statistics of every
// recorded row; what the web side reads of them.
class RunWatch : public RunFigures
{
public:
    RunWatch(const LogOptions &options, LineOutput &output, MeterSession &session);
    RunWatch(const RunWatch &) = delete;
    RunWatch &operator=(const RunWatch &) = delete;

    // Alarm changes are published to `to` from now on, and the run's state
    // at once: "clear", or "none" without limits.
    void publishTo(MqttPublisher *to);
    // The alarm's state as the run ends, published again.
    void publishFinalAlarm();
    // The rows recorded since, and an opened table's, count in the
    // statistics. A table that reaches its limit is said, once. Called by
    // the watch itself as rows are recorded.
    void rowsRecorded();
    // The table was emptied for the next file: the statistics go on.
    void tableEmptied();
    // Writes the --stats file, when asked for; false with the reason said.
    bool writeStatistics() const;
    // The --on-alarm commands still waiting are run, as long as they end.
    void finishCommands();

    const RunStatistics &statistics() override { return figures.figures(); }
    std::optional<qsizetype> mqttRowsWaiting() const override;

private:
    // A frame was shown: the --on-alarm commands that ended are reaped.
    void frameShown();
    void tell(const AlarmChange &change, const ReadTime &at);

    const LogOptions &options;
    LineOutput &output;
    const MeterSession &session;
    FollowedStatistics figures;
    MqttPublisher *publisher = nullptr;
    bool limitTold = false;
    QByteArray alarmEvent;                   // the latest published
    std::unique_ptr<AlarmCommands> commands; // none without --on-alarm
    SessionOutlet::Subscription followed;    // last: the first to end
};

// An alarm change as the JSON object jsonl prints and MQTT publishes, with
// the limits it was held against.
QByteArray AlarmEventJson(const AlarmChange &change, const LimitSettings &limits, const QDateTime &at);
// The same for a state no frame brought: "clear" or "none", with no value.
QByteArray AlarmStateJson(const QString &state, const LimitSettings &limits, const QDateTime &at);

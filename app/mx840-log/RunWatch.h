#pragma once

#include "AlarmCommands.h"
#include "core/app/SessionWatch.h"
#include "core/serve/WebAnswers.h"
#include "core/watch/Limits.h"

#include <QDateTime>
#include <QString>

#include <memory>

class LineOutput;
class MeterSession;
class MqttPublisher;
class SessionCapture;
struct LogOptions;

// What a run watches besides its rows: the alarm on the current reading of
// every shown frame, and the statistics of every recorded row; what the web
// side reads of them.
class RunWatch : public RunFigures
{
public:
    RunWatch(const LogOptions &options, LineOutput &output);
    RunWatch(const RunWatch &) = delete;
    RunWatch &operator=(const RunWatch &) = delete;

    // Alarm changes are published to `to` from now on, and the run's state
    // at once: "clear", or "none" without limits.
    void publishTo(MqttPublisher *to);
    // Alarm changes arm `to` from now on.
    void captureTo(SessionCapture *to) { capture = to; }
    // The alarm's state as the run ends, published again.
    void publishFinalAlarm();
    // A frame was shown, `milliseconds` into the run: raises and clears are
    // printed (a jsonl line, or a line on standard error), published, and
    // run the --on-alarm command.
    void frameShown(const MeterSession &session, qint64 milliseconds);
    void connectionLost() { limits.connectionLost(); }
    // The rows recorded since, and an opened table's, count in the
    // statistics. A table that reaches its limit is said, once.
    void rowsRecorded(const MeterSession &session);
    // The table was emptied for the next file: the statistics go on.
    void tableEmptied(const MeterSession &session);
    // Writes the --stats file, when asked for; false with the reason said.
    bool writeStatistics() const;
    // The --on-alarm commands still waiting are run, as long as they end.
    void finishCommands();

    AlarmState alarmState() const override { return limits.state(); }
    LimitSettings limitSettings() const override { return limits.settings(); }
    const RunStatistics &statistics() override { return figures.figures(); }
    std::optional<qsizetype> mqttRowsWaiting() const override;

private:
    void tell(const AlarmChange &change);

    const LogOptions &options;
    LineOutput &output;
    LimitWatch limits;
    FollowedStatistics figures;
    MqttPublisher *publisher = nullptr;
    SessionCapture *capture = nullptr;
    bool limitTold = false;
    QByteArray alarmEvent;                   // the latest published
    std::unique_ptr<AlarmCommands> commands; // none without --on-alarm
};

// An alarm change as the JSON object jsonl prints and MQTT publishes, with
// the limits it was held against.
QByteArray AlarmEventJson(const AlarmChange &change, const LimitSettings &limits, const QDateTime &at);
// The same for a state no frame brought: "clear" or "none", with no value.
QByteArray AlarmStateJson(const QString &state, const LimitSettings &limits, const QDateTime &at);

/*
 * Follows the session's news to keep the run's statistics, report alarm changes and run the
 * --on-alarm commands. The constructor subscribes one callback that sends recorded rows to
 * rowsRecorded, shown frames to frameShown (which polls the commands) and alarm changes to tell.
 * tell turns each change into a JSON line, which is printed among the rows in jsonl runs and sent
 * to standard error otherwise, and hands it to the publisher set by publishTo. The latest
 * published event is kept so that publishFinalAlarm can send it again at the end. After the run,
 * writeStatistics saves the figures to the --stats file.
 */
#include "RunWatch.h"

#include "Console.h"
#include "LogOptions.h"
#include "RowFormat.h"
#include "core/app/MeterSession.h"
#include "core/app/SessionWatch.h"
#include "core/common/WholeFile.h"
#include "platform/mqtt/MqttPublisher.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>
#include <limits>

RunWatch::RunWatch(const LogOptions &runOptions, LineOutput &lines, MeterSession &meter)
    : options(runOptions), output(lines), session(meter)
{
    // Commands exist only with --on-alarm; every later use checks for null.
    if (!options.onAlarm.isEmpty())
        commands = std::make_unique<AlarmCommands>(options.onAlarm);
    followed = meter.outlet().subscribe([this](const SessionNews &news) {
        switch (news.kind) {
        case SessionNews::Kind::RowRecorded: rowsRecorded(); break;
        case SessionNews::Kind::FrameShown: frameShown(); break;
        case SessionNews::Kind::AlarmChanged: tell(news.alarm, news.at); break;
        default: break;
        }
    });
}

namespace {

// A command that hangs holds the rest back at most this long at the end.
constexpr auto kCommandStall = std::chrono::seconds(5);

} // namespace

void RunWatch::frameShown()
{
    if (commands)
        commands->poll();
}

namespace {

QJsonValue orNull(const std::optional<double> &number)
{
    // A missing number becomes JSON null rather than being left out, so every event carries the
    // same keys.
    return number ? QJsonValue(*number) : QJsonValue();
}

// The change, the reading that made it (as a number, and as the meter shows
// it), and the limits it was held against.
QByteArray alarmJson(const QString &state, const LimitInput &input, const LimitSettings &limits, const QDateTime &at)
{
    const QString reading = AlarmValueText(input);
    // The short hh:mm:ss time and the full ISO timestamp both describe the same moment `at`; an
    // empty reading text becomes null.
    return QJsonDocument(QJsonObject{{QStringLiteral("event"), QStringLiteral("alarm")},
                                     {QStringLiteral("state"), state},
                                     {QStringLiteral("value"), orNull(input.value)},
                                     {QStringLiteral("reading"), reading.isEmpty() ? QJsonValue() : reading},
                                     {QStringLiteral("unit"), limits.unit},
                                     {QStringLiteral("upper"), orNull(limits.upper)},
                                     {QStringLiteral("lower"), orNull(limits.lower)},
                                     {QStringLiteral("time"), at.time().toString(QStringLiteral("hh:mm:ss"))},
                                     {QStringLiteral("timestamp"), IsoTimestamp(at)}})
        .toJson(QJsonDocument::Compact);
}

} // namespace

QByteArray AlarmEventJson(const AlarmChange &change, const LimitSettings &limits, const QDateTime &at)
{
    return alarmJson(AlarmStateName(change.state), change.input, limits, at);
}

QByteArray AlarmStateJson(const QString &state, const LimitSettings &limits, const QDateTime &at)
{
    // An empty LimitInput stands for a state no frame brought, so the event carries no frame's
    // reading.
    return alarmJson(state, LimitInput{}, limits, at);
}

void RunWatch::publishTo(MqttPublisher *to)
{
    publisher = to;
    if (!publisher)
        return;
    // Without limits the state is "none" and default limits are sent, so no configured limit
    // appears in the event.
    const bool limited = options.limits.set();
    alarmEvent = AlarmStateJson(limited ? AlarmStateName(AlarmState::Clear) : QStringLiteral("none"),
                                limited ? options.limits : LimitSettings{}, QDateTime::currentDateTime());
    // Sent at once, so the broker holds a state before any change happens.
    publisher->setAlarm(alarmEvent);
}

void RunWatch::publishFinalAlarm()
{
    if (publisher)
        publisher->setAlarm(alarmEvent);
}

// Timed by when the frame that changed it was read, as its row is.
void RunWatch::tell(const AlarmChange &change, const ReadTime &at)
{
    // The event is timed by when the frame was read, not by when it is handled here.
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(at.wallMilliseconds);
    const QByteArray event = AlarmEventJson(change, options.limits, now);
    // In jsonl runs the event joins the row stream, flushed at once; otherwise it goes to standard
    // error, which keeps standard output for rows only.
    if (options.format == RowFormat::Jsonl)
        output.print(event, true);
    else
        std::fprintf(stderr, "%s\n", event.constData());
    // alarmEvent is updated only when a publisher is set, which is the only case in which
    // publishFinalAlarm sends it again.
    if (publisher)
        publisher->setAlarm(alarmEvent = event);
    if (commands)
        commands->tell({"MX840_ALARM=" + AlarmStateName(change.state).toUtf8(),
                        "MX840_VALUE=" + AlarmValueText(change.input).toUtf8(),
                        "MX840_UNIT=" + change.input.unit.toUtf8(),
                        "MX840_TIME=" + now.time().toString(QStringLiteral("hh:mm:ss")).toUtf8()});
}

void RunWatch::finishCommands()
{
    if (commands)
        commands->finish(kCommandStall);
}

void RunWatch::rowsRecorded()
{
    // Statistics are kept only when something reads them (--stats, --serve or --modbus); catchUp
    // is given the largest qsizetype as its bound.
    if (!options.statsFile.isEmpty() || options.serve || options.modbus)
        figures.catchUp(session, std::numeric_limits<qsizetype>::max());
    // limitTold makes the limit message appear once per table; tableEmptied clears it, so the next
    // table can say it again.
    if (!limitTold && session.recordPolicy().full()) {
        limitTold = true;
        say(options.rotate.every != TableRotation::Every::Never
                ? QStringLiteral("the table holds its limit of %1 rows: the next row goes on in a new table")
                      .arg(session.state().RecordLimit)
                : QStringLiteral("the table holds its limit of %1 rows: no more rows are recorded (--limit "
                                 "limitless holds ten million; --rotate goes on in a new table)")
                      .arg(session.state().RecordLimit));
    }
}

void RunWatch::tableEmptied()
{
    // The figures carry over the emptied table, so the statistics cover the whole run.
    figures.carryOver(session.cds1());
    limitTold = false;
}

bool RunWatch::writeStatistics() const
{
    if (options.statsFile.isEmpty())
        return true;
    WholeFile file(options.statsFile);
    // Opening, writing and committing must all succeed; otherwise the file's errorString gives the
    // reason.
    if (file.open() && file.write(StatisticsJson(figures.figures()) + '\n') && file.commit())
        return true;
    say(QStringLiteral("Could not save statistics to specified file: %1 (%2)")
            .arg(options.statsFile, file.errorString()));
    return false;
}

std::optional<qsizetype> RunWatch::mqttRowsWaiting() const
{
    // nullopt without a publisher tells "no MQTT" apart from zero rows waiting.
    return publisher ? std::optional(publisher->rowsWaiting()) : std::nullopt;
}

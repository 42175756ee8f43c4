#include "RunWatch.h"

#include "LogOptions.h"
#include "RowFormat.h"
#include "RunOutput.h"
#include "core/app/SessionWatch.h"
#include "core/common/WholeFile.h"
#include "platform/mqtt/MqttPublisher.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <cstdio>
#include <limits>

RunWatch::RunWatch(const LogOptions &runOptions, LineOutput &lines)
    : options(runOptions), output(lines), limits(runOptions.limits)
{}

void RunWatch::frameShown(const MeterSession &session, qint64 milliseconds)
{
    if (!options.limits.set())
        return;
    for (const AlarmChange &change : limits.feed(ShownReading(session, milliseconds)))
        tell(change);
}

QByteArray AlarmEventJson(const AlarmChange &change, const QDateTime &at)
{
    const QJsonValue value = change.input.value ? QJsonValue(*change.input.value) : QJsonValue();
    return QJsonDocument(QJsonObject{{QStringLiteral("event"), QStringLiteral("alarm")},
                                     {QStringLiteral("state"), AlarmStateName(change.state)},
                                     {QStringLiteral("value"), value},
                                     {QStringLiteral("unit"), change.input.unit},
                                     {QStringLiteral("time"), at.time().toString(QStringLiteral("hh:mm:ss"))},
                                     {QStringLiteral("timestamp"), IsoTimestamp(at)}})
        .toJson(QJsonDocument::Compact);
}

void RunWatch::tell(const AlarmChange &change)
{
    const QDateTime now = QDateTime::currentDateTime();
    const QByteArray event = AlarmEventJson(change, now);
    if (options.format == RowFormat::Jsonl)
        output.print(event, true);
    else
        std::fprintf(stderr, "%s\n", event.constData());
    if (publisher)
        publisher->setAlarm(event);
    if (options.onAlarm.isEmpty())
        return;
    // Not waited for: the command runs beside the run, whatever it does.
    QProcess command;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("MX840_ALARM"), AlarmStateName(change.state));
    environment.insert(QStringLiteral("MX840_VALUE"), AlarmValueText(change.input));
    environment.insert(QStringLiteral("MX840_UNIT"), change.input.unit);
    environment.insert(QStringLiteral("MX840_TIME"), now.time().toString(QStringLiteral("hh:mm:ss")));
    command.setProcessEnvironment(environment);
    command.setProgram(QStringLiteral("/bin/sh"));
    command.setArguments({QStringLiteral("-c"), options.onAlarm});
    command.setStandardInputFile(QProcess::nullDevice());
    if (!command.startDetached())
        say(QStringLiteral("--on-alarm: the command could not be started: %1").arg(command.errorString()));
}

void RunWatch::rowsRecorded(const MeterSession &session)
{
    if (!options.statsFile.isEmpty())
        figures.catchUp(session, std::numeric_limits<qsizetype>::max());
}

bool RunWatch::writeStatistics() const
{
    if (options.statsFile.isEmpty())
        return true;
    WholeFile file(options.statsFile);
    if (file.open() && file.write(StatisticsJson(figures.figures()) + '\n') && file.commit())
        return true;
    say(QStringLiteral("Could not save statistics to specified file: %1 (%2)")
            .arg(options.statsFile, file.errorString()));
    return false;
}

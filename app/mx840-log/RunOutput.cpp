#include "RunOutput.h"

#include "core/common/WholeFile.h"

#include "core/app/MeterSession.h"
#include "core/app/StartUp.h"
#include "core/recording/TableFiles.h"
#include "platform/locale/SystemLocale.h"
#include "platform/session/PrivateFolders.h"
#include "platform/signals/TerminationSignals.h"

#include <QDir>

#include <cerrno>
#include <cstdio>

namespace {

// The trace line of a shown frame: everything the frame set, and the No of
// the row it recorded ("-" for none).
QByteArray traceLine(const MeterSession &session, const QString &recordedNo)
{
    const ModuleState &s = session.state;
    const RangeIndicators &range = session.display.range;
    const QStringList fields{QString::fromLatin1(session.lastDisplayText()),
                             s.ReadingText,
                             QString::number(s.DecimalPosition),
                             s.ReadingUnit,
                             range.Labrate,
                             QString::number(range.PBar2Maximum),
                             QString::number(range.PBar2Position),
                             QString::number(session.dial.needleValue()),
                             QString::number(session.chart.leftAxisMaximum()),
                             recordedNo};
    return fields.join(u'\t').toUtf8();
}

QString orNull(const std::optional<QString> &text)
{
    return text.value_or(QStringLiteral("NULL"));
}

// Loads the --open files into the table, in order, as the window's Open does.
int openTables(MeterSession &session, const LogOptions &options)
{
    for (const QString &name : options.open) {
        TableLoad job(name, session.cds1);
        if (job.run() != TableFileJob::Status::Done)
            return fail(QStringLiteral("%1 (%2: %3)").arg(TableLoad::failureMessage(), name, job.errorString()),
                        kExitTableFile);
    }
    return 0;
}

int prepareOutputs(const LogOptions &options, RunOutputs &outputs)
{
    for (const QString &file : {options.statsFile, options.exportFile}) {
        if (const std::optional<QString> lost = file.isEmpty() ? std::nullopt : LostWhenTheServiceStops(file))
            return fail(*lost, kExitTableFile);
    }
    if (!options.out.isEmpty()) {
        outputs.table = std::make_unique<OutTables>(options);
        if (!outputs.table->prepare())
            return tableOutFailure(*outputs.table);
    }
    if (options.capture.on()) {
        std::optional<QString> problem = CaptureFolderProblem(options.capture.folder);
        if (!problem)
            problem = LostWhenTheServiceStops(QDir(options.capture.folder).filePath(QStringLiteral("capture.xls")));
        if (problem)
            return fail(*problem, kExitTableFile);
    }
    if (!options.statsFile.isEmpty()) {
        QString why;
        // A FIFO or a device could block the end of the run; the statistics are a file.
        const bool regular = !WholeFile::writtenInPlace(options.statsFile);
        if (!regular)
            why = QStringLiteral("%1 is not a regular file").arg(options.statsFile);
        if (!regular || !WholeFile::canWrite(options.statsFile, &why))
            return fail(
                QStringLiteral("Could not save statistics to specified file: %1 (%2)").arg(options.statsFile, why),
                kExitTableFile);
    }
    if (options.report) {
        QString error;
        int status = 0;
        outputs.report = ReportOut::prepare(options, &error, &status);
        if (!outputs.report)
            return fail(error, status);
    }
    return 0;
}

} // namespace

namespace {

void configureSession(MeterSession &session, const LogOptions &options)
{
    StartUp::Configure(session, SystemDecimalSeparator(), SystemTimeSeparator());
    session.recordPolicy.settings.RepeatSet = options.repeat;
    session.recordPolicy.settings.RecordSI = bool(options.interval);
    if (options.interval)
        session.recordPolicy.settings.RecordSITime = *options.interval;
    session.state.RecordLimit = options.limit;
    session.alarm.setLimits(options.limits);
}

} // namespace

int tableOutFailure(const OutTables &out)
{
    return fail(out.failure(), kExitTableFile);
}

namespace {

constexpr auto kMqttStartWait = std::chrono::seconds(5);
constexpr auto kMqttStall = std::chrono::seconds(5);

// Publishing starts before anything is recorded: a broker that refuses the
// login or the TLS handshake ends the run at once; one that cannot be reached
// is waited for while the run records. A termination signal ends the wait.
int startPublishing(const LogOptions &options, RunOutputs &outputs)
{
    if (!options.mqtt)
        return 0;
    MqttPublisher::Settings settings;
    settings.target = *options.mqtt;
    settings.password = qgetenv("MX840_MQTT_PASSWORD");
    if (!settings.password.isEmpty() && settings.target.user.isEmpty())
        say(QStringLiteral("MX840_MQTT_PASSWORD is set, but the --mqtt URL names no user: the password is not used "
                           "(give mqtt://USER@host/prefix)"));
    settings.queueLimit = options.mqttQueue;
    settings.say = [](const QString &news) { say(news); };
    outputs.mqtt = std::make_unique<MqttPublisher>(std::move(settings));
    QString error;
    if (!outputs.mqtt->start(kMqttStartWait, TerminationSignalDescriptor(), &error))
        return fail(error, kExitTableFile);
    return 0;
}

// Where the rows the broker never took can still be found.
QString whereTheRowsAre(const LogOptions &options)
{
    if (!options.out.isEmpty())
        return QStringLiteral("they are in %1").arg(options.out);
    if (!options.trace)
        return QStringLiteral("they are only in the rows printed on standard output");
    return QStringLiteral("they are in no file: give --out to keep them");
}

// The rows the broker has not acknowledged at the end are said, and make
// the run's status kExitUnpublished.
int finishPublishing(const LogOptions &options, RunOutputs &outputs)
{
    if (!outputs.mqtt)
        return 0;
    if (outputs.watch)
        outputs.watch->publishFinalAlarm();
    const qsizetype unpublished = outputs.mqtt->finish(kMqttStall);
    const QString failure = outputs.mqtt->lastFailure();
    const QString broker = options.mqtt->broker();
    const qsizetype published = outputs.mqtt->acknowledged();
    outputs.mqtt.reset();
    if (unpublished == 0) {
        say(QStringLiteral("%1 rows published to the MQTT broker at %2").arg(published).arg(broker));
        return 0;
    }
    const QString why =
        failure.isEmpty() ? QStringLiteral("the MQTT broker at %1 did not acknowledge them before the end").arg(broker)
                          : QStringLiteral("the MQTT broker at %1 could not be reached: %2").arg(broker, failure);
    return fail(
        QStringLiteral("%1 rows were not published: %2 (%3)").arg(unpublished).arg(why, whereTheRowsAre(options)),
        kExitUnpublished);
}

} // namespace

namespace {

// The port is taken before the run reads anything: one that cannot be had
// ends the run before it starts.
int startModbus(MeterSession &session, const LogOptions &options, RunOutputs &outputs)
{
    if (!options.modbus)
        return 0;
    outputs.modbus = std::make_unique<SessionModbus>(
        session, *outputs.watch, [&outputs] { return outputs.capture && outputs.capture->capturing(); });
    if (const std::optional<QString> why = outputs.modbus->listen(*options.modbus)) {
        outputs.modbus.reset();
        return fail(*why, kExitTableFile);
    }
    say(QStringLiteral("serving Modbus TCP at %1, unit 1").arg(outputs.modbus->address().text()));
    return 0;
}

int startServing(MeterSession &session, const LogOptions &options, RunOutputs &outputs)
{
    if (const int status = startModbus(session, options, outputs))
        return status;
    if (!options.serve)
        return 0;
    WebServer::Settings settings{*options.serve, qgetenv("MX840_SERVE_TOKEN")};
    settings.gate = {options.serveNames, options.serveOrigins};
    outputs.web = std::make_unique<WebServer>(session, *outputs.watch, settings);
    QString error;
    if (!outputs.web->listen(&error)) {
        outputs.web.reset();
        return fail(error, kExitTableFile);
    }
    ServeAddress where = *options.serve;
    where.port = outputs.web->port();
    say(QStringLiteral("serving the reading at http://%1/").arg(where.text()));
    return 0;
}

int prepareRun(MeterSession &session, const LogOptions &options, RunOutputs &outputs, LineOutput &output)
{
    if (const int status = openTables(session, options))
        return status;
    if (const int status = prepareOutputs(options, outputs))
        return status;
    outputs.watch = std::make_unique<RunWatch>(options, output, session);
    outputs.watch->rowsRecorded(); // an opened table's rows count
    return startServing(session, options, outputs);
}

int startRecording(const MeterSession &session, const LogOptions &options, RunOutputs &outputs)
{
    if (outputs.table && !outputs.table->start(session.cds1))
        return tableOutFailure(*outputs.table);
    if (const int status = startPublishing(options, outputs)) {
        if (outputs.table)
            outputs.table->abandon();
        return status;
    }
    outputs.watch->publishTo(outputs.mqtt.get());
    return 0;
}

bool rotateTablesIfDue(MeterSession &session, RunOutputs &outputs)
{
    const QDateTime now = QDateTime::currentDateTime();
    if (!outputs.table)
        return true;
    // A full table would record nothing more: with --rotate the run goes
    // on in the next, whatever the calendar says.
    const bool full = outputs.table->rotates() && session.recordPolicy.full();
    if (!full && !outputs.table->rotationDue(now))
        return true;
    if (!outputs.table->close(session.cds1))
        return false;
    // A new table, numbered from 1: the row limit counts the numbers. The
    // chart's points go with it, so that a run of weeks holds one table's.
    session.recordPolicy.ClearAll();
    session.chart.clear();
    outputs.watch->tableEmptied();
    if (outputs.capture)
        outputs.capture->carryOver();
    return outputs.table->startNext(session.cds1, now);
}

// The capture still open is written with what it has; false when any
// capture could not be written.
bool finishCapture(RunOutputs &outputs)
{
    if (!outputs.capture)
        return true;
    outputs.capture->end();
    const qsizetype failures = outputs.capture->failures();
    outputs.capture.reset();
    if (failures == 0)
        return true;
    say(QStringLiteral("%1 captures could not be written (their rows are in the run's other outputs)").arg(failures));
    return false;
}

int abandonRun(const LogOptions &options, RunOutputs &outputs, int status)
{
    finishCapture(outputs);
    outputs.web.reset();
    outputs.modbus.reset();
    if (outputs.table)
        outputs.table->abandon();
    finishPublishing(options, outputs);
    return status;
}

int finishRun(const MeterSession &session, const LogOptions &options, RunOutputs &outputs, LineOutput &output,
              int status)
{
    if (!finishCapture(outputs) && status == 0)
        status = kExitTableFile;
    output.close();
    outputs.web.reset();
    outputs.modbus.reset();
    if (outputs.table && !outputs.table->finish(session.cds1) && status == 0)
        status = tableOutFailure(*outputs.table);
    if (outputs.watch && !outputs.watch->writeStatistics() && status == 0)
        status = kExitTableFile;
    // The table is safe first; then the broker hears the end, before a
    // command or a printer that may keep the run waiting.
    if (const int unpublished = finishPublishing(options, outputs); status == 0)
        status = unpublished;
    if (outputs.watch)
        outputs.watch->finishCommands();
    QString error;
    if (outputs.report && !outputs.report->write(session.cds1, &error) && status == 0)
        status = fail(error, kExitTableFile);
    if (status == 0 && output.failed())
        status = kExitOutput;
    return status;
}

// Rows of a replay reach the --out file in batches of about this size, and
// whenever the input makes the run wait.
constexpr qsizetype kReplayFlushBytes = 1 << 20;

void addToTable(const MeterSession &session, RunOutputs &outputs, qsizetype row)
{
    OutTables *out = outputs.table.get();
    if (!out || outputs.tableFailed)
        return;
    out->add(session.cds1, row);
    const bool due = outputs.live || out->pendingBytes() >= kReplayFlushBytes;
    if (due && !out->flush())
        outputs.tableFailed = true;
}

SessionOutlet::Subscription subscribeTo(MeterSession &session, const LogOptions &options, RunOutputs &outputs,
                                        LineOutput &output, RowPrinter &rows)
{
    return session.outlet.subscribe([&session, &options, &outputs, &output, &rows](const SessionNews &news) {
        const bool flush = outputs.live;
        if (news.kind == SessionNews::Kind::RowRecorded) {
            rows.recorded(news, !options.trace, flush);
            outputs.watch->rowsRecorded();
            return;
        }
        if (news.kind != SessionNews::Kind::FrameShown)
            return; // the link's news and the alarm's have subscribers of their own
        if (options.trace)
            output.print(
                traceLine(session, news.row >= 0 ? orNull(session.cds1.text(news.row, 0)) : QStringLiteral("-")),
                flush);
        outputs.watch->frameShown();
        if (news.row >= 0)
            addToTable(session, outputs, news.row);
    });
}

// Captures are announced as the alarm is: a jsonl line, or a line on
// standard error; and published with --mqtt.
void startCapture(MeterSession &session, const LogOptions &options, RunOutputs &outputs, LineOutput &output)
{
    if (!options.capture.on())
        return;
    auto tell = [&options, &outputs, &output](const CaptureOutcome &outcome) {
        const QByteArray event = CaptureEventJson(outcome);
        if (options.format == RowFormat::Jsonl)
            output.print(event, true);
        else
            say(CaptureLine(outcome));
        if (outputs.mqtt)
            outputs.mqtt->publishCapture(event);
    };
    outputs.capture = std::make_unique<SessionCapture>(session, options.capture, std::move(tell));
}

} // namespace

Run::Run(const LogOptions &runOptions) : options(runOptions), rows(session, output, runOptions.format)
{}

void Run::configure()
{
    configureSession(session, options);
}

int Run::prepare()
{
    return prepareRun(session, options, outputs, output);
}

int Run::start(bool live)
{
    if (const int status = startRecording(session, options, outputs))
        return status;
    rows.publishTo(outputs.mqtt.get());
    outputs.live = live;
    if (!options.trace)
        rows.start(live);
    outputsFed = subscribeTo(session, options, outputs, output, rows);
    startCapture(session, options, outputs, output);
    if (outputs.web)
        outputs.web->follow();
    if (outputs.modbus)
        outputs.modbus->follow();
    return 0;
}

bool Run::rotateIfDue()
{
    return rotateTablesIfDue(session, outputs);
}

int Run::tableFailure() const
{
    return tableOutFailure(*outputs.table);
}

int Run::finish(int status)
{
    return finishRun(session, options, outputs, output, status);
}

int Run::abandon(int status)
{
    return abandonRun(options, outputs, status);
}

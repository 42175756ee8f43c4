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
    const ModuleState &s = session.state();
    const RangeIndicators &range = session.display().range;
    const QStringList fields{QString::fromLatin1(session.lastDisplayText()),
                             s.ReadingText,
                             QString::number(s.DecimalPosition),
                             s.ReadingUnit,
                             range.Labrate,
                             QString::number(range.PBar2Maximum),
                             QString::number(range.PBar2Position),
                             QString::number(session.dial().needleValue()),
                             QString::number(session.chart().leftAxisMaximum()),
                             recordedNo};
    return fields.join(u'\t').toUtf8();
}

QString orNull(const std::optional<QString> &text)
{
    return text.value_or(QStringLiteral("NULL"));
}

} // namespace

// Loads the --open files into the table, in order, as the window's Open does.
int Run::openTables()
{
    for (const QString &name : options.open) {
        TableLoad job(name, session.cds1());
        if (job.run() != TableFileJob::Status::Done)
            return fail(QStringLiteral("%1 (%2: %3)").arg(TableLoad::failureMessage(), name, job.errorString()),
                        kExitTableFile);
    }
    return 0;
}

int Run::prepareOutputs()
{
    for (const QString &file : {options.statsFile, options.exportFile}) {
        if (const std::optional<QString> lost = file.isEmpty() ? std::nullopt : LostWhenTheServiceStops(file))
            return fail(*lost, kExitTableFile);
    }
    if (!options.out.isEmpty()) {
        table = std::make_unique<OutTables>(options);
        if (!table->prepare())
            return tableFailure();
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
        report = ReportOut::prepare(options, &error, &status);
        if (!report)
            return fail(error, status);
    }
    return 0;
}

namespace {

void configureSession(MeterSession &session, const LogOptions &options)
{
    StartUp::Configure(session, SystemDecimalSeparator(), SystemTimeSeparator());
    session.recordPolicy().settings.RepeatSet = options.repeat;
    session.recordPolicy().settings.RecordSI = bool(options.interval);
    if (options.interval)
        session.recordPolicy().settings.RecordSITime = *options.interval;
    session.state().RecordLimit = options.limit;
    session.alarm().setLimits(options.limits);
}

} // namespace

int Run::tableFailure() const
{
    return fail(table->failure(), kExitTableFile);
}

namespace {

constexpr auto kMqttStartWait = std::chrono::seconds(5);
constexpr auto kMqttStall = std::chrono::seconds(5);

} // namespace

// Publishing starts before anything is recorded: a broker that refuses the
// login or the TLS handshake ends the run at once; one that cannot be reached
// is waited for while the run records. A termination signal ends the wait.
int Run::startPublishing()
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
    mqtt = std::make_unique<MqttPublisher>(std::move(settings));
    QString error;
    if (!mqtt->start(kMqttStartWait, TerminationSignalDescriptor(), &error))
        return fail(error, kExitTableFile);
    return 0;
}

namespace {

// Where the rows the broker never took can still be found.
QString whereTheRowsAre(const LogOptions &options)
{
    if (!options.out.isEmpty())
        return QStringLiteral("they are in %1").arg(options.out);
    if (!options.trace)
        return QStringLiteral("they are only in the rows printed on standard output");
    return QStringLiteral("they are in no file: give --out to keep them");
}

} // namespace

// The rows the broker has not acknowledged at the end are said, and make
// the run's status kExitUnpublished.
int Run::finishPublishing()
{
    if (!mqtt)
        return 0;
    if (watch)
        watch->publishFinalAlarm();
    rowPublisher.reset();
    const qsizetype unpublished = mqtt->finish(kMqttStall);
    const QString failure = mqtt->lastFailure();
    const QString broker = options.mqtt->broker();
    const qsizetype published = mqtt->acknowledged();
    mqtt.reset();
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

// The port is taken before the run reads anything: one that cannot be had
// ends the run before it starts.
int Run::startModbus()
{
    if (!options.modbus)
        return 0;
    modbus = std::make_unique<SessionModbus>(session, *watch, [this] { return capture && capture->capturing(); });
    if (const std::optional<QString> why = modbus->listen(*options.modbus)) {
        modbus.reset();
        return fail(*why, kExitTableFile);
    }
    say(QStringLiteral("serving Modbus TCP at %1, unit 1").arg(modbus->address().text()));
    return 0;
}

int Run::startServing()
{
    if (const int status = startModbus())
        return status;
    if (!options.serve)
        return 0;
    WebServer::Settings settings{*options.serve, qgetenv("MX840_SERVE_TOKEN")};
    settings.gate = {options.serveNames, options.serveOrigins};
    web = std::make_unique<WebServer>(session, *watch, settings);
    QString error;
    if (!web->listen(&error)) {
        web.reset();
        return fail(error, kExitTableFile);
    }
    ServeAddress where = *options.serve;
    where.port = web->port();
    say(QStringLiteral("serving the reading at http://%1/").arg(where.text()));
    return 0;
}

// The capture still open is written with what it has; false when any
// capture could not be written.
bool Run::finishCapture()
{
    if (!capture)
        return true;
    capture->end();
    const qsizetype failures = capture->failures();
    capture.reset();
    if (failures == 0)
        return true;
    say(QStringLiteral("%1 captures could not be written (their rows are in the run's other outputs)").arg(failures));
    return false;
}

// Captures are announced as the alarm is: a jsonl line, or a line on
// standard error; and published with --mqtt.
void Run::startCapture()
{
    if (!options.capture.on())
        return;
    auto tell = [this](const CaptureOutcome &outcome) {
        const QByteArray event = CaptureEventJson(outcome);
        if (options.format == RowFormat::Jsonl)
            output.print(event, true);
        else
            say(CaptureLine(outcome));
        if (mqtt)
            mqtt->publishCapture(event);
    };
    capture = std::make_unique<SessionCapture>(session, options.capture, std::move(tell));
}

void RunPrinter::start(bool live)
{
    flush = live;
    if (!options.trace) {
        if (const std::optional<QByteArray> header = RowHeader(options.format))
            output.print(*header, flush);
    }
    followed = session.outlet().subscribe([this](const SessionNews &news) {
        if (news.kind == SessionNews::Kind::RowRecorded && !options.trace)
            recorded(news);
        else if (news.kind == SessionNews::Kind::FrameShown && options.trace)
            traced(news);
    });
}

void RunPrinter::recorded(const SessionNews &news)
{
    output.print(RowLine(options.format, session.cds1().row(news.row), wall.at(news.at.wallMilliseconds),
                         session.decimalSeparator()),
                 flush);
}

void RunPrinter::traced(const SessionNews &news)
{
    const QString recordedNo = news.row >= 0 ? orNull(session.cds1().text(news.row, 0)) : QStringLiteral("-");
    output.print(traceLine(session, recordedNo), flush);
}

RowPublisher::RowPublisher(MeterSession &meter, MqttPublisher &to) : session(meter), publisher(to)
{
    followed = meter.outlet().subscribe([this](const SessionNews &news) {
        if (news.kind == SessionNews::Kind::RowRecorded)
            publisher.publish(RowLine(RowFormat::Jsonl, session.cds1().row(news.row), wall.at(news.at.wallMilliseconds),
                                      session.decimalSeparator()));
    });
}

namespace {

// Rows of a replay reach the --out file in batches of about this size, and
// whenever the input makes the run wait.
constexpr qsizetype kReplayFlushBytes = 1 << 20;

} // namespace

TableFeed::TableFeed(MeterSession &meter, OutTables &tables, bool liveRun) : session(meter), out(tables), live(liveRun)
{
    followed = meter.outlet().subscribe([this](const SessionNews &news) {
        if (news.kind == SessionNews::Kind::FrameShown && news.row >= 0)
            add(news.row);
    });
}

void TableFeed::add(qsizetype row)
{
    if (rowFailed)
        return;
    out.add(session.cds1(), row);
    const bool due = live || out.pendingBytes() >= kReplayFlushBytes;
    if (due && !out.flush())
        rowFailed = true;
}

Run::Run(const LogOptions &runOptions) : options(runOptions), printer(session, output, runOptions)
{}

void Run::configure()
{
    configureSession(session, options);
}

int Run::prepare()
{
    if (const int status = openTables())
        return status;
    if (const int status = prepareOutputs())
        return status;
    watch = std::make_unique<RunWatch>(options, output, session);
    watch->rowsRecorded(); // an opened table's rows count
    return startServing();
}

int Run::start(bool live)
{
    if (table && !table->start(session.cds1()))
        return tableFailure();
    if (const int status = startPublishing()) {
        if (table)
            table->abandon();
        return status;
    }
    watch->publishTo(mqtt.get());
    printer.start(live);
    if (mqtt)
        rowPublisher = std::make_unique<RowPublisher>(session, *mqtt);
    if (table)
        tableFeed = std::make_unique<TableFeed>(session, *table, live);
    startCapture();
    if (web)
        web->follow();
    return 0;
}

bool Run::rotateIfDue()
{
    const QDateTime now = QDateTime::currentDateTime();
    if (!table)
        return true;
    // A full table would record nothing more: with --rotate the run goes
    // on in the next, whatever the calendar says.
    const bool full = table->rotates() && session.recordPolicy().full();
    if (!full && !table->rotationDue(now))
        return true;
    if (!table->close(session.cds1()))
        return false;
    // A new table, numbered from 1: the row limit counts the numbers. The
    // chart's points go with it, so that a run of weeks holds one table's.
    session.recordPolicy().ClearAll();
    session.chart().clear();
    watch->tableEmptied();
    if (capture)
        capture->carryOver();
    return table->startNext(session.cds1(), now);
}

int Run::finish(int status)
{
    if (!finishCapture() && status == 0)
        status = kExitTableFile;
    output.close();
    web.reset();
    modbus.reset();
    if (table && !table->finish(session.cds1()) && status == 0)
        status = tableFailure();
    if (watch && !watch->writeStatistics() && status == 0)
        status = kExitTableFile;
    // The table is safe first; then the broker hears the end, before a
    // command or a printer that may keep the run waiting.
    if (const int unpublished = finishPublishing(); status == 0)
        status = unpublished;
    if (watch)
        watch->finishCommands();
    QString error;
    if (report && !report->write(session.cds1(), &error) && status == 0)
        status = fail(error, kExitTableFile);
    if (status == 0 && output.failed())
        status = kExitOutput;
    return status;
}

int Run::abandon(int status)
{
    finishCapture();
    web.reset();
    modbus.reset();
    if (table)
        table->abandon();
    finishPublishing();
    return status;
}

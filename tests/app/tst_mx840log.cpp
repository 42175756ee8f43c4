#include "core/link/InputReportText.h"
#include "core/link/MeterFrame.h"
#include "core/recording/ReadingTable.h"
#include "core/recording/TableFiles.h"
#include "platform/process/HelperProgram.h"

#include "LogRuns.h"
#include "TwoPassFigures.h"

#include <QDateTime>
#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The decimal separator of the machine's system locale, known here as a
// literal for the locales the suite runs on: a point for none set, C, POSIX
// and English, a comma for German and French. Empty for any other.
QByteArray systemSeparatorAsWritten()
{
    QMap<QByteArray, QByteArray> set;
    for (const char *file : {"/etc/default/locale", "/etc/locale.conf"}) {
        for (const QByteArray &line : contents(QString::fromLatin1(file)).split('\n')) {
            const qsizetype equals = line.indexOf('=');
            if (equals > 0 && !line.trimmed().startsWith('#'))
                set.insert(line.left(equals).trimmed(), line.mid(equals + 1).trimmed().replace('"', ""));
        }
    }
    const QByteArray name = set.value("LC_ALL", set.value("LC_NUMERIC", set.value("LANG")));
    if (name.isEmpty() || name.startsWith("C") || name == "POSIX" || name.startsWith("en_"))
        return ".";
    if (name.startsWith("de_") || name.startsWith("fr_"))
        return ",";
    return {};
}

// One frame showing "00000" (no point), cut the way the cable sends it.
const QByteArray kFrameReports = "R 00  F7 30 37 3B 37 3B 37 3B \n"
                                 "R 00  f7 37 3b 37 3b 30 30 30\n" // lower case, no trailing blank
                                 "R 00  F7 30 30 30 30 30 30 30 \n"
                                 "R 00  F6 30 30 30 31 0D 0A 00 \n"
                                 "R 00  F0 00 00 00 00 00 00 00 \n";

// "12.345" in COUNT, with the point after the second digit.
const QByteArray kPointFrameReports = "R 00  F7 30 33 3D 36 35 37 3C \n"
                                      "R 00  F7 3D 3E 36 30 30 30 30 \n"
                                      "R 00  F7 30 30 30 30 30 30 30 \n"
                                      "R 00  F6 30 30 30 32 0D 0A 00 \n"
                                      "R 00  F0 00 00 00 00 00 00 00 \n";

} // namespace

class TestMx840Log : public QObject
{
    Q_OBJECT

private slots:
    void replayPrintsEveryShownFrame();
    void recordPolicyOptions_data();
    void recordPolicyOptions();
    void failures_data();
    void failures();
    void liveRunEndsCleanlyOnSignals();
    void liveTraceIsOneLinePerFrame();
    void noCable();
    void tableFilesConvertAndCollect();
    void quietOnStandardError();
    void versionAndHelpNeedNoDisplay();
    void rowFormatsReadBackIntoTheSavedTable_data();
    void rowFormatsReadBackIntoTheSavedTable();
    void tableFileFailures_data();
    void tableFileFailures();
    void liveRunWritesEachRowAsRecorded();
    void rowWriteFailureStopsTheRun();
    void closedOutputKeepsTheTable();
    void streamsAndDevices();
    void readOnlyFolderIsRefusedBeforeTheRun();
    void reportsOfTheTable();
    void reportFailures_data();
    void reportFailures();
    void reportWithoutItsEngine();
    void longRunsGoOnIntoTheNextTable_data();
    void longRunsGoOnIntoTheNextTable();
    void aFullTableIsSaidOnce();
    void datedNamesNeverReplaceATable();
    void outputsTheServiceWouldLoseAreRefused();
    void replayOfAnOpenStreamEndsOnSignals();
    void replacedFilesKeepTheirModeAndOwner();
    void interruptedExportLeavesNoTemporaryFile();
    void fileNamesReachTheFileSystemAsGiven();
    void aRunningRunsPartialFileIsTold();
    void windowWithoutADisplaySaysSo();
    void alarmsFollowTheShownFrames();
    void statisticsAgreeWithTheSavedTable();
    void alarmCommandsStayApartFromTheRun();
    void partialFilesThatAreNotRowsAreSetAside_data();
    void partialFilesThatAreNotRowsAreSetAside();
    void recoveredTablesKeepTheirTimeAndReplaceNothing();
    void helpersGetNoSecret();
    void alarmCommandsAreBounded();
    void shortExportThatFailsKeepsTheOldFile();
    void alarmDurationAndUnit_data();
    void alarmDurationAndUnit();
    void statisticsWrittenWhenASignalEndsTheRun();
    void printRefusalsNeedNoPrinter();
};

void TestMx840Log::replayPrintsEveryShownFrame()
{
    QTemporaryDir dir;
    const QString file =
        writeFile(dir, "# two frames, a tick between them\n\n" + kFrameReports + "tick\n" + kPointFrameReports);
    const QByteArray separator = systemSeparatorAsWritten();
    if (separator.isEmpty())
        QSKIP("the machine's system locale is not one this test knows the separator of");
    const QRegularExpression row(QStringLiteral("^\\d+\t\\d\\d\\D\\d\\d\\D\\d\\d\t"));

    // Each recorded row: No, Time, Value, Unit.
    Run run = runLog({QStringLiteral("--replay"), file});
    QCOMPARE(run.err, QByteArray());
    QCOMPARE(run.exitCode, 0);
    const QList<QByteArray> rows = run.out.split('\n');
    QCOMPARE(rows.size(), 3);
    QVERIFY(QString::fromUtf8(rows[0]).contains(row));
    QVERIFY(rows[0].startsWith("1\t") && rows[0].endsWith("\t00000\tRPM"));
    QVERIFY(rows[1].startsWith("2\t") && rows[1].endsWith("\t12" + separator + "345\tPCS"));

    // The trace: one line per shown frame, the recorded row's No last.
    run = runLog({QStringLiteral("--replay"), file, QStringLiteral("--trace")});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out, "000005GGGGG50001DA\t00000\t5\tRPM\tX 0.1\t10\t1\t0\t10000\t1\n"
                      "543212GGGGG50002DA\t12" +
                          separator + "345\t2\tPCS\tX 1\t100\t12\t123\t10000\t2\n");
}

// The record policy's options: repetition, the interval counted down by
// ticks, the limit.
void TestMx840Log::recordPolicyOptions_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QByteArray>("recorded"); // the last field of each trace line
    QTest::newRow("repeat") << QStringList{} << QByteArray("1 2 3 4");
    QTest::newRow("no repeat") << QStringList{"--no-repeat"} << QByteArray("1 - - 2");
    QTest::newRow("interval 1: a tick between") << QStringList{"--interval", "1"} << QByteArray("1 - 2 -");
    QTest::newRow("interval 0") << QStringList{"--interval", "0"} << QByteArray("1 2 3 4");
}

void TestMx840Log::recordPolicyOptions()
{
    QFETCH(QStringList, options);
    QFETCH(QByteArray, recorded);
    QTemporaryDir dir;
    // Three equal frames, a tick, then a different one... and a tick between 2 and 3.
    const QString file = writeFile(dir, kFrameReports + kFrameReports + "tick\n" + kFrameReports + kPointFrameReports);
    const Run run = runLog(QStringList{"--replay", file, "--trace"} + options);
    QCOMPARE(run.exitCode, 0);
    QByteArrayList last;
    for (const QByteArray &line : run.out.split('\n')) {
        if (!line.isEmpty())
            last << line.split('\t').last();
    }
    QCOMPARE(last.join(' '), recorded);
}

void TestMx840Log::failures_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("message");
    QTest::newRow("malformed line") << QStringList{"--replay", "FILE"} << QByteArray("tick\n\nR 00  F7 3\n")
                                    << "line 3:";
    QTest::newRow("missing file") << QStringList{"--replay", "DIR/none.txt"} << QByteArray() << "cannot read";
    QTest::newRow("directory") << QStringList{"--replay", "DIR"} << QByteArray() << "cannot read";
    QTest::newRow("two sources") << QStringList{"--simulate", "--replay", "FILE"} << QByteArray("tick\n")
                                 << "one source";
    QTest::newRow("simulated meter, malformed file")
        << QStringList{"--simulate=FILE"} << QByteArray("R 0\n") << "line 1:";
    QTest::newRow("simulated meter, empty file")
        << QStringList{"--simulate=FILE"} << QByteArray("tick\n") << "no reports";
    QTest::newRow("unknown argument") << QStringList{"--frobnicate"} << QByteArray() << "unknown argument";
    QTest::newRow("replay without file") << QStringList{"--replay"} << QByteArray() << "needs a file";
    QTest::newRow("interval not a number") << QStringList{"--interval", "x"} << QByteArray() << "whole number";
    QTest::newRow("negative interval") << QStringList{"--interval", "-1"} << QByteArray() << "whole number";
    QTest::newRow("odd limit") << QStringList{"--limit", "7"} << QByteArray() << "--limit is one of";
    QTest::newRow("limit without value") << QStringList{"--limit"} << QByteArray() << "needs a value";
    QTest::newRow("report without export")
        << QStringList{"--replay", "FILE", "--report", "data"} << QByteArray("tick\n") << "go together";
    QTest::newRow("report of no kind") << QStringList{"--report", "table"} << QByteArray() << "--report is one of";
    QTest::newRow("format of no kind") << QStringList{"--format", "xml"} << QByteArray() << "--format is one of";
    QTest::newRow("format without name") << QStringList{"--format"} << QByteArray() << "--format is one of";
    QTest::newRow("trace in csv") << QStringList{"--trace", "--format", "csv"} << QByteArray() << "without --format";
    QTest::newRow("export of no format") << QStringList{"--replay", "FILE", "--report", "data", "--export", "DIR/r.doc"}
                                         << QByteArray("tick\n") << "the extension names the format";
    QTest::newRow("out twice") << QStringList{"--replay", "FILE", "--out", "DIR/a.xls", "--out", "DIR/b.xls"}
                               << QByteArray("tick\n") << "--out may be given once";
    QTest::newRow("rotate without date fields")
        << QStringList{"--replay", "FILE", "--out", "DIR/a.xls", "--rotate", "daily"} << QByteArray("tick\n")
        << "--rotate needs date fields in the name of --out";
    QTest::newRow("rotate of no kind") << QStringList{"--replay", "FILE", "--out", "DIR/%Y.xls", "--rotate", "weekly"}
                                       << QByteArray("tick\n")
                                       << "--rotate is daily, hourly or a number of rows (1 or more), not \"weekly\"";
    QTest::newRow("rotate past the limit")
        << QStringList{"--replay", "FILE", "--out", "DIR/%Y.xls", "--rotate", "20000"} << QByteArray("tick\n")
        << "--rotate 20000 is more rows than the table holds (--limit 10000)";
    QTest::newRow("unknown date field") << QStringList{"--replay", "FILE", "--out", "DIR/50%.xls"}
                                        << QByteArray("tick\n") << "\"%.\" in";
    QTest::newRow("date field in the folder") << QStringList{"--replay", "FILE", "--out", "DIR/%Y/a.xls"}
                                              << QByteArray("tick\n") << "belong in the file's name, not its folder";
    QTest::newRow("open without its file")
        << QStringList{"--open", "--replay", "FILE"} << QByteArray("tick\n") << "--open needs a file name";
    QTest::newRow("empty out") << QStringList{"--replay", "FILE", "--out", ""} << QByteArray("tick\n")
                               << "not an empty one";
    QTest::newRow("device of a simulated cable")
        << QStringList{"--simulate", "--device", "/dev/hidraw0"} << QByteArray() << "without --simulate";
    QTest::newRow("device without path") << QStringList{"--device"} << QByteArray() << "--device needs a file name";
    QTest::newRow("mqtt password in the URL") << QStringList{"--simulate", "--mqtt", "mqtt://u:s3cretPW@localhost/p"}
                                              << QByteArray() << "MX840_MQTT_PASSWORD";
    QTest::newRow("mqtt password in a URL that is not one")
        << QStringList{"--simulate", "--mqtt", "mqtt://u:s3c/retPW@/p"} << QByteArray() << "--mqtt mqtt://u@/p";
    QTest::newRow("mqtt prefix the broker keeps")
        << QStringList{"--simulate", "--mqtt", "mqtt://localhost/$SYS/x"} << QByteArray() << "the broker's own";
    QTest::newRow("mqtt prefix with a line feed")
        << QStringList{"--simulate", "--mqtt", "mqtt://localhost/a%0Ab"} << QByteArray() << "control characters";
    QTest::newRow("mqtt prefix past the topic limit")
        << QStringList{"--simulate", "--mqtt", "mqtt://localhost/" + QString(65528, u'p')} << QByteArray()
        << "the topic prefix is 65528 bytes long";
    QTest::newRow("mqtt of another scheme")
        << QStringList{"--simulate", "--mqtt", "http://localhost/p"} << QByteArray() << "give mqtt://";
    QTest::newRow("mqtt without prefix") << QStringList{"--simulate", "--mqtt", "mqtt://localhost:1883/"}
                                         << QByteArray() << "give the topic prefix";
    QTest::newRow("mqtt wildcard prefix")
        << QStringList{"--simulate", "--mqtt", "mqtt://localhost/a/%2B"} << QByteArray() << "wildcards";
    QTest::newRow("mqtt port zero") << QStringList{"--simulate", "--mqtt", "mqtt://localhost:0/p"} << QByteArray()
                                    << "port 0";
    QTest::newRow("mqtt without a run") << QStringList{"--open", "FILE", "--mqtt", "mqtt://localhost/p"}
                                        << QByteArray("tick\n") << "with a source";
    QTest::newRow("mqtt queue of no rows")
        << QStringList{"--simulate", "--mqtt", "mqtt://localhost/p", "--mqtt-queue", "0"} << QByteArray()
        << "at least 1";
    QTest::newRow("mqtt queue alone") << QStringList{"--simulate", "--mqtt-queue", "5"} << QByteArray() << "give both";
    QTest::newRow("alarm limit not a number")
        << QStringList{"--replay", "FILE", "--alarm-above", "x"} << QByteArray("tick\n") << "needs a number";
    QTest::newRow("alarm duration negative")
        << QStringList{"--replay", "FILE", "--alarm-above", "1", "--alarm-for", "-1"} << QByteArray("tick\n")
        << "needs a non-negative number";
    QTest::newRow("alarm options without a limit")
        << QStringList{"--replay", "FILE", "--on-alarm", "true"} << QByteArray("tick\n") << "goes with --alarm-above";
    QTest::newRow("limits crossed") << QStringList{"--replay", "FILE", "--alarm-above", "10", "--alarm-below", "20"}
                                    << QByteArray("tick\n") << "must be less than";
    QTest::newRow("alarm unit unknown") << QStringList{"--replay", "FILE", "--alarm-above", "1", "--alarm-unit", "rpm"}
                                        << QByteArray("tick\n")
                                        << "--alarm-unit is RPM, or PCS (also named COUNT), not \"rpm\"";
    QTest::newRow("alarm unit in other letters")
        << QStringList{"--replay", "FILE", "--alarm-above", "1", "--alarm-unit", "count"} << QByteArray("tick\n")
        << "--alarm-unit is RPM, or PCS (also named COUNT), not \"count\"";
    QTest::newRow("hysteresis across the limits")
        << QStringList{"--replay", "FILE", "--alarm-above", "100", "--alarm-below", "50", "--alarm-hysteresis", "50"}
        << QByteArray("tick\n") << "less than the distance between the limits (50)";
    QTest::newRow("alarm duration past a day")
        << QStringList{"--replay", "FILE", "--alarm-above", "1", "--alarm-for", "1e300"} << QByteArray("tick\n")
        << "at most 86400 seconds";
    QTest::newRow("alarm duration that overflowed once")
        << QStringList{"--replay", "FILE", "--alarm-above", "1", "--alarm-for", "9.2e15"} << QByteArray("tick\n")
        << "at most 86400 seconds";
    QTest::newRow("table and statistics in one file")
        << QStringList{"--replay", "FILE", "--out", "DIR/same.xls", "--stats", "DIR/same.xls"} << QByteArray("tick\n")
        << "are the same file";
    QTest::newRow("report and statistics in one file")
        << QStringList{"--replay", "FILE", "--report", "data", "--export", "DIR/x.csv", "--stats", "DIR/x.csv"}
        << QByteArray("tick\n") << "are the same file";
    QTest::newRow("statistics in the table's partial file")
        << QStringList{"--replay", "FILE", "--stats", "DIR/p.xls.partial", "--out", "DIR/p.xls"} << QByteArray("tick\n")
        << "the partial file of --out";
    QTest::newRow("statistics through a link to the table")
        << QStringList{"--replay", "FILE", "--out", "DIR/target.xls", "--stats", "DIR/link.xls"} << QByteArray("tick\n")
        << "are the same file";
    QTest::newRow("statistics over the replay")
        << QStringList{"--replay", "FILE", "--stats", "FILE"} << QByteArray("tick\n") << "which the run reads";
    QTest::newRow("list of a replay") << QStringList{"--list", "--replay", "FILE"} << QByteArray("tick\n")
                                      << "give it alone";
}

void TestMx840Log::failures()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, file);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString path = writeFile(dir, file);
    QVERIFY(QFile::link(dir.filePath("target.xls"), dir.filePath("link.xls"))); // dangling until written
    for (QString &argument : arguments)
        argument = argument.replace(QStringLiteral("FILE"), path).replace(QStringLiteral("DIR"), dir.path());
    const Run run = runLog(arguments);
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(QString::fromLocal8Bit(run.err).contains(message), run.err.constData());
    QVERIFY2(!run.err.contains("retPW"),
             "a password was shown"); // both rows' passwords end so; a temporary folder may hold "PW"
    QCOMPARE(contents(path), file);   // what the run reads is untouched
    QVERIFY(!QFileInfo::exists(dir.filePath("target.xls")));
}

// The simulated cable and meter: readings come at the meter's pace until a
// signal ends the run cleanly.
void TestMx840Log::liveRunEndsCleanlyOnSignals()
{
    QTemporaryDir dir;
    const QString xml = dir.filePath("run.xml");
    for (const auto signal : {SIGINT, SIGTERM, SIGHUP}) {
        QFile::remove(xml);
        QProcess process;
        process.start(qEnvironmentVariable("MX840_LOG"), {QStringLiteral("--simulate"), "--out", xml});
        QVERIFY(process.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(process.bytesAvailable() > 0 || process.state() != QProcess::Running, 30000);
        QTest::qWait(500);
        ::kill(pid_t(process.processId()), signal);
        QVERIFY(process.waitForFinished(10000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);
        const QList<QByteArray> lines = process.readAllStandardOutput().split('\n');
        QVERIFY(lines.size() >= 3);
        QVERIFY(lines.first().endsWith("\tRPM")); // a recorded row
        QVERIFY(contents(xml).contains("<ROW RowState=\"4\" No=\"1\""));
    }
}

// --trace prints a line per frame shown and nothing for the link's other
// news (its log lines, its notices), which once repeated the last frame.
void TestMx840Log::liveTraceIsOneLinePerFrame()
{
    QProcess process;
    process.start(qEnvironmentVariable("MX840_LOG"), {QStringLiteral("--simulate"), "--trace"});
    QVERIFY(process.waitForStarted());
    QByteArray out;
    QTRY_VERIFY_WITH_TIMEOUT((out += process.readAllStandardOutput()).count('\n') >= 40, 20000);
    ::kill(pid_t(process.processId()), SIGINT);
    QVERIFY(process.waitForFinished(10000));
    out += process.readAllStandardOutput();
    const QList<QByteArray> lines = out.trimmed().split('\n');
    // The meter's first seconds climb without HOLD: every frame records a row.
    for (qsizetype i = 0; i < lines.size(); ++i)
        QCOMPARE(lines[i].split('\t').last(), QByteArray::number(i + 1));
}

// On this machine there is no real cable: a message and status 1.
void TestMx840Log::noCable()
{
    const Run run = runLog({});
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains("no interface cable \"USB to Serial\" found"), run.err.constData());
}

// A replay saved as text; text to XML and back gives the same bytes; --open
// twice appends twice.
void TestMx840Log::tableFilesConvertAndCollect()
{
    QTemporaryDir dir;
    const QString replay = writeFile(dir, kFrameReports + kPointFrameReports);
    const QString text = dir.filePath("run.xls"), xml = dir.filePath("run.xml"), back = dir.filePath("back.txt");
    QCOMPARE(runLog({"--replay", replay, "--out", text}).exitCode, 0);
    const QList<QByteArray> lines = contents(text).split('\n');
    QCOMPARE(lines.size(), 4); // header, two rows, nothing after the last CR LF
    QCOMPARE(lines[0], QByteArray("No\tTime\tValue\tUnit\r"));
    QVERIFY(lines[2].startsWith("2\t") && lines[2].endsWith("\t12.345\tPCS\r"));

    QCOMPARE(runLog({"--open", text, "--out", xml}).exitCode, 0);
    QVERIFY(contents(xml).startsWith("<?xml version=\"1.0\" standalone=\"yes\"?>  <DATAPACKET"));
    QCOMPARE(runLog({"--open", xml, "--out", back}).exitCode, 0);
    QCOMPARE(contents(back), contents(text));

    // The replay's rows come after the opened ones, numbered from 1 again.
    QCOMPARE(runLog({"--open", text, "--open", text, "--replay", replay, "--out", back}).exitCode, 0);
    QCOMPARE(contents(back).count("\r\n"), 1 + 6);
}

// What Python's csv and json modules make of the printed rows must be the
// rows of the table saved from the same run; a JSON line's timestamp carries
// the date, the offset and the row's Time, its number the row's Value.
const char kReadBack[] = R"(
import csv, datetime, json, re, sys
form, printed, table = sys.argv[1:4]
with open(table, newline='', encoding='utf-8') as f:
    saved = list(csv.reader(f, delimiter='\t'))
header = saved[0]
rows = [['' if v == 'NULL' else v for v in r] for r in saved[1:]]
got = []
with open(printed, newline='', encoding='utf-8') as f:
    if form == 'csv':
        got = list(csv.reader(f))
        assert got.pop(0) == header, header
    else:
        for line in f:
            o = json.loads(line)
            stamp = datetime.datetime.fromisoformat(o['timestamp'])
            assert stamp.utcoffset() is not None and stamp.date() is not None, o
            assert stamp.strftime('%H:%M:%S') == re.sub(r'\D', ':', o['Time']), o
            try:
                value = float(o['Value'].replace(',', '.'))
            except ValueError:
                value = None
            assert o['number'] == value, o
            got.append([str(o['No']), o['Time'], o['Value'], o['Unit']])
assert got == rows, (got, rows)
print(len(rows))
)";

// A usage error is two lines, not the whole help; a run without a login
// session's runtime folder (cron, su) says nothing about it.
void TestMx840Log::quietOnStandardError()
{
    const Run bad = runLog({"--bogus"});
    QCOMPARE(bad.exitCode, 2);
    QCOMPARE(bad.err, QByteArray("mx840-log: unknown argument: --bogus\n"
                                 "Try 'mx840-log --help' for more information.\n"));

    QTemporaryDir dir;
    const QString replay = writeFile(dir, "tick\n");
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    process.setProcessEnvironment(environment);
    process.start(qEnvironmentVariable("MX840_LOG"),
                  {"--replay", replay, "--report", "data", "--export", dir.filePath(QStringLiteral("r.txt"))});
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitCode(), 0);
    QCOMPARE(process.readAllStandardError(), QByteArray());
}

// Both programs answer --version and --help at once; the window's program
// does so without a display to open.
void TestMx840Log::versionAndHelpNeedNoDisplay()
{
    QCOMPARE(runLog({"--version"}).out, QByteArray("mx840-log " MX840_VERSION "\n"));
    QVERIFY(runLog({"--help"}).out.contains("--format tsv"));
    for (const auto &[argument, expected] : {std::pair("--version", QByteArray("mx840 " MX840_VERSION "\n")),
                                             std::pair("--help", QByteArray("Usage: mx840"))}) {
        QProcess window;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.remove(QStringLiteral("DISPLAY"));
        window.setProcessEnvironment(environment);
        window.start(qEnvironmentVariable("MX840"), {QString::fromLatin1(argument)});
        QVERIFY(window.waitForFinished(20000));
        QCOMPARE(window.exitCode(), 0);
        QVERIFY(window.readAllStandardOutput().startsWith(expected));
    }
}

void TestMx840Log::rowFormatsReadBackIntoTheSavedTable_data()
{
    QTest::addColumn<QString>("format");
    QTest::newRow("csv") << "csv";
    QTest::newRow("jsonl") << "jsonl";
}

void TestMx840Log::rowFormatsReadBackIntoTheSavedTable()
{
    QFETCH(QString, format);
    QTemporaryDir dir;
    const QString replay = writeFile(dir, kFrameReports + kPointFrameReports + kFrameReports + kPointFrameReports);
    const QString table = dir.filePath("run.xls"), printed = dir.filePath("rows." + format);
    const Run run = runLog({"--replay", replay, "--format", format, "--out", table});
    QCOMPARE(run.exitCode, 0);
    QFile out(printed);
    QVERIFY(out.open(QIODevice::WriteOnly) && out.write(run.out) == run.out.size());
    out.close();
    QProcess python;
    python.start(QStringLiteral("python3"), {"-c", kReadBack, format, printed, table});
    QVERIFY2(python.waitForFinished(30000), "python3 did not run");
    QVERIFY2(python.exitCode() == 0, python.readAllStandardError().constData());
    QCOMPARE(python.readAllStandardOutput().trimmed(), QByteArray("4"));
}

void TestMx840Log::tableFileFailures_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    QTest::newRow("missing") << QStringList{"--open", "DIR/none.xls", "--out", "DIR/o.xls"} << "Failed to Load File!";
    QTest::newRow("garbage") << QStringList{"--open", "FILE", "--out", "DIR/o.xml"} << "Failed to Load File!";
    QTest::newRow("not a packet") << QStringList{"--open", "DIR/x.xml"} << "Failed to Load File!";
    QTest::newRow("unwritable") << QStringList{"--open", "DIR/ok.xls", "--out", "DIR/no/such/o.xls"}
                                << "Could not save table to specified file: ";
    QTest::newRow("replay, unwritable") << QStringList{"--replay", "DIR/ticks.txt", "--out", "DIR/no/o.xml"}
                                        << "Could not save table to specified file: ";
    QTest::newRow("live, out a folder") << QStringList{"--simulate", "--out", "DIR"} << "DIR is a folder";
    // A quote never closed would swallow the rest of the file.
    QTest::newRow("stray quote") << QStringList{"--open", "DIR/quote.xls", "--out", "DIR/o.xls"}
                                 << "line 3: the quote that opens a field here is never closed";
    QTest::newRow("packet in UTF-16") << QStringList{"--open", "DIR/u16.xls", "--out", "DIR/o.xml"}
                                      << "an XML table file, not a tab-separated one";
    // Opening a FIFO nobody reads would block the end of the run for ever.
    QTest::newRow("statistics into a FIFO") << QStringList{"--simulate", "--stats", "DIR/st.fifo", "--out", "DIR/o.xls"}
                                            << "DIR/st.fifo is not a regular file";
    QTest::newRow("statistics into a device")
        << QStringList{"--replay", "DIR/ticks.txt", "--stats", "/dev/null"} << "/dev/null is not a regular file";
}

void TestMx840Log::tableFileFailures()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString garbage = writeFile(dir, "No\n1 2 3 4 5\n");
    QFile(garbage).copy(dir.filePath("x.xml"));
    QFile ok(dir.filePath("ok.xls"));
    QVERIFY(ok.open(QIODevice::WriteOnly) && ok.write("No\tTime\tValue\tUnit\r\n") > 0);
    ok.close();
    QFile ticks(dir.filePath("ticks.txt"));
    QVERIFY(ticks.open(QIODevice::WriteOnly) && ticks.write("tick\n") > 0);
    ticks.close();
    QByteArray strayQuote = "No\tTime\tValue\tUnit\r\n1\t10:00:00\t1.0\tRPM\r\n2\t10:00:01\t\"12.5\tRPM\r\n";
    for (int i = 3; i < 1000; ++i)
        strayQuote += QByteArray::number(i) + "\t10:00:02\t1.0\tRPM\r\n";
    QFile quote(dir.filePath("quote.xls"));
    QVERIFY(quote.open(QIODevice::WriteOnly) && quote.write(strayQuote) > 0);
    quote.close();
    const QString packet = QStringLiteral("<?xml version=\"1.0\"?><DATAPACKET/>");
    QFile u16(dir.filePath("u16.xls"));
    QVERIFY(u16.open(QIODevice::WriteOnly) &&
            u16.write("\xFF\xFE" + QByteArray(reinterpret_cast<const char *>(packet.utf16()), packet.size() * 2)) > 0);
    u16.close();
    QCOMPARE(::mkfifo(QFile::encodeName(dir.filePath("st.fifo")).constData(), 0600), 0);
    for (QString &argument : arguments)
        argument = argument.replace(QStringLiteral("FILE"), garbage).replace(QStringLiteral("DIR"), dir.path());
    message.replace(QStringLiteral("DIR"), dir.path());
    const Run run = runLog(arguments);
    QCOMPARE(run.exitCode, 3);
    QVERIFY2(QString::fromLocal8Bit(run.err).contains(message), run.err.constData());
    QCOMPARE(run.out, QByteArray()); // refused before any row
    QVERIFY(!QFile::exists(dir.filePath("o.xls")) && !QFile::exists(dir.filePath("o.xml")));
}

// Lines of a text table file, each ended by CR LF; empty when one is torn.
QList<QByteArray> wholeLines(const QByteArray &bytes)
{
    if (!bytes.endsWith("\r\n"))
        return {};
    QList<QByteArray> lines = bytes.split('\n');
    lines.removeLast();
    return lines;
}

// A black-and-white PNG of side × side pixels: a small file whose picture
// would take more memory than a picture may.
QByteArray hugePng(quint32 side)
{
    const auto crc32 = [](const QByteArray &bytes) {
        quint32 crc = 0xFFFFFFFF;
        for (const char c : bytes) {
            crc ^= quint8(c);
            for (int k = 0; k < 8; ++k)
                crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
        }
        return ~crc;
    };
    const auto bigEndian = [](quint32 value) {
        QByteArray bytes(4, '\0');
        for (int i = 0; i < 4; ++i)
            bytes[i] = char(value >> (24 - 8 * i));
        return bytes;
    };
    const auto chunk = [&](const QByteArray &type, const QByteArray &data) {
        return bigEndian(quint32(data.size())) + type + data + bigEndian(crc32(type + data));
    };
    const QByteArray header = bigEndian(side) + bigEndian(side) + QByteArray("\x01\0\0\0\0", 5);
    const QByteArray rows(qsizetype(side / 8 + 1) * side, '\0'); // a filter byte and the row's bits
    return "\x89PNG\r\n\x1a\n" + chunk("IHDR", header) + chunk("IDAT", qCompress(rows, 9).mid(4)) + chunk("IEND", {});
}

// A live run started on the simulated meter, with stdout read by the test.
struct LiveRun
{
    QProcess process;
    explicit LiveRun(const QStringList &arguments)
    {
        process.start(qEnvironmentVariable("MX840_LOG"), QStringList{"--simulate"} + arguments);
    }
    ~LiveRun()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
    }
    int endWith(int signal)
    {
        ::kill(pid_t(process.processId()), signal);
        if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit)
            return -1;
        return process.exitCode();
    }
};

// Rows go to FILE.partial while the run goes on, each on disk before the next;
// the file named keeps its old content until the run ends and the partial
// file takes its place. Killed outright, the run leaves both: the old file
// whole, and every row it recorded.
void TestMx840Log::liveRunWritesEachRowAsRecorded()
{
    QTemporaryDir dir;
    const QString out = dir.filePath("live.xls");
    const QString partial = out + ".partial";
    const QByteArray old = "No\tTime\tValue\tUnit\r\n1\t08:00:00\t5\tRPM\r\n";
    for (const int signal : {SIGINT, SIGKILL}) {
        QVERIFY(QFile::remove(out) || !QFile::exists(out));
        QFile file(out);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(old) == old.size());
        file.close();
        LiveRun run({"--out", out});
        QTRY_VERIFY_WITH_TIMEOUT(wholeLines(contents(partial)).size() >= 3, 30000); // header and two rows
        QCOMPARE(contents(out), old);
        const int status = run.endWith(signal);
        const QList<QByteArray> printed = run.process.readAllStandardOutput().split('\n');
        if (signal == SIGKILL) {
            QCOMPARE(contents(out), old);
            const QList<QByteArray> rows = wholeLines(contents(partial));
            QVERIFY(rows.size() >= 3);
            QVERIFY(printed.size() >= rows.size() - 1);
            for (qsizetype i = 1; i < rows.size(); ++i)
                QCOMPARE(rows[i], printed[i - 1] + '\r');
        } else {
            QCOMPARE(status, 0);
            QVERIFY(!QFile::exists(partial));
            QCOMPARE(wholeLines(contents(out)).size(), 1 + printed.size() - 1);
        }
    }
    // The rows a killed run left are never overwritten: the next run keeps
    // them, whole, in a table of their own beside, says so, and records.
    QFile cut(partial);
    QVERIFY(cut.open(QIODevice::Append) && cut.write("99\t08:0") == 7); // a row cut short by the kill
    cut.close();
    const QByteArray left = contents(partial);
    LiveRun next({"--out", out});
    QTRY_VERIFY_WITH_TIMEOUT(wholeLines(contents(partial)).size() >= 2, 30000);
    QCOMPARE(next.endWith(SIGINT), 0);
    const QStringList recovered = QDir(dir.path()).entryList({"live.recovered-*.xls"}, QDir::Files);
    QCOMPARE(recovered.size(), 1);
    QCOMPARE(contents(dir.filePath(recovered[0])), left.left(left.lastIndexOf('\n') + 1));
    const QByteArray said = next.process.readAllStandardError();
    QVERIFY2(said.contains("of a run that did not end") && said.contains(recovered[0].toUtf8()), said.constData());
}

void TestMx840Log::partialFilesThatAreNotRowsAreSetAside_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("kind"); // of what was left where the partial file would be
    QTest::newRow("garbage before a text table") << "run.xls"
                                                 << "garbage";
    QTest::newRow("garbage before an XML table") << "run.xml"
                                                 << "garbage";
    QTest::newRow("a link to someone's file") << "run.xls"
                                              << "link";
}

// What a run finds under its partial file's name and cannot read as rows (a
// disk's garbage, another program's file, a link planted to a file of
// someone else's) is set aside whole, contents and target untouched, said
// once, and the run records; no recovered table is made of it.
void TestMx840Log::partialFilesThatAreNotRowsAreSetAside()
{
    QFETCH(QString, table);
    QFETCH(QString, kind);
    QTemporaryDir dir;
    const QString out = dir.filePath(table);
    QByteArray garbage(3000, '\0');
    for (qsizetype i = 0; i < garbage.size(); ++i)
        garbage[i] = char((i * 7919 + 13) % 251); // NULs and line ends among them
    const QString victim = dir.filePath("victim.conf");
    QFile file(kind == u"link" ? victim : out + ".partial");
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(garbage) == garbage.size());
    file.close();
    if (kind == u"link")
        QVERIFY(QFile::link("victim.conf", out + ".partial"));
    const Run run = runLog({"--replay", writeFile(dir, kFrameReports), "--out", out});
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.err.contains("set aside whole as"), run.err.constData());
    const QStringList aside = QDir(dir.path()).entryList({table + ".unreadable-*"}, QDir::Files | QDir::System);
    QCOMPARE(aside.size(), 1);
    QCOMPARE(contents(dir.filePath(aside[0])), garbage);
    if (kind == u"link") {
        QVERIFY(QFileInfo(dir.filePath(aside[0])).isSymLink());
        QCOMPARE(contents(victim), garbage);
    }
    QVERIFY(QDir(dir.path()).entryList({"*.recovered-*"}, QDir::Files).isEmpty());
    ReadingTable rows;
    TableLoad load(out, rows);
    QCOMPARE(load.run(), TableFileJob::Status::Done);
    QCOMPARE(rows.rowCount(), 1);
}

// A recovered table is named by the time its last row was written, and a
// name already taken is never replaced.
void TestMx840Log::recoveredTablesKeepTheirTimeAndReplaceNothing()
{
    QTemporaryDir dir;
    const QString out = dir.filePath("run.xls");
    const QByteArray rows = "No\tTime\tValue\tUnit\r\n1\t08:00:00\t5\tRPM\r\n";
    QFile partial(out + ".partial");
    QVERIFY(partial.open(QIODevice::WriteOnly) && partial.write(rows) == rows.size() && partial.flush());
    const QDateTime lastRow(QDate(2026, 1, 2), QTime(3, 4, 5));
    QVERIFY(partial.setFileTime(lastRow, QFileDevice::FileModificationTime));
    partial.close();
    const QString taken = dir.filePath("run.recovered-20260102-030405.xls");
    QFile other(taken);
    QVERIFY(other.open(QIODevice::WriteOnly) && other.write("kept\n") == 5);
    other.close();
    const Run run = runLog({"--replay", writeFile(dir, kFrameReports), "--out", out});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(contents(taken), QByteArray("kept\n"));
    QCOMPARE(contents(dir.filePath("run.recovered-20260102-030405-2.xls")), rows);
}

// A write that fails (here the file size limit, as a full disk would) stops
// the run with the system's message: the file keeps every whole row written
// and nothing of the one that failed.
void TestMx840Log::rowWriteFailureStopsTheRun()
{
    QTemporaryDir dir;
    const QString out = dir.filePath("limited.xls");
    QProcess process;
    process.start(QStringLiteral("prlimit"),
                  {"--fsize=300", qEnvironmentVariable("MX840_LOG"), "--simulate", "--out", out});
    QVERIFY(process.waitForFinished(20000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 3);
    const QByteArray err = process.readAllStandardError();
    QVERIFY2(err.contains(qt_error_string(EFBIG).toUtf8()), err.constData());
    const QList<QByteArray> rows = wholeLines(contents(out));
    QVERIFY(rows.size() >= 2);
    QVERIFY(contents(out).size() <= 300);
    QVERIFY(!QFile::exists(out + ".partial"));

    // A disk too full for even the header: refused, and nothing left behind.
    QProcess tiny;
    tiny.start(QStringLiteral("prlimit"),
               {"--fsize=10", qEnvironmentVariable("MX840_LOG"), "--simulate", "--out", dir.filePath("tiny.xls")});
    QVERIFY(tiny.waitForFinished(20000));
    QCOMPARE(tiny.exitCode(), 3);
    QVERIFY(!QFile::exists(dir.filePath("tiny.xls.partial")));

    // A device that is full from the start: refused before anything is recorded.
    const Run full = runLog({"--simulate", "--out", "/dev/full"});
    QCOMPARE(full.exitCode, 3);
    QVERIFY2(full.err.contains(qt_error_string(ENOSPC).toUtf8()), full.err.constData());
    QCOMPARE(full.out, QByteArray());
}

// Standard output that cannot be written (a reader that went away, a full
// disk): printing stops, the run ends, the table is saved, and the status says so.
void TestMx840Log::closedOutputKeepsTheTable()
{
    QTemporaryDir dir;
    const QString xml = dir.filePath("run.xml");
    QProcess head;
    head.start(QStringLiteral("bash"), {"-c", "\"$0\" --simulate --out \"$1\" | head -3; exit ${PIPESTATUS[0]}",
                                        qEnvironmentVariable("MX840_LOG"), xml});
    QVERIFY(head.waitForFinished(20000));
    QCOMPARE(head.exitCode(), 4);
    QCOMPARE(head.readAllStandardOutput().count('\n'), 3);
    QVERIFY(head.readAllStandardError().contains(qt_error_string(EPIPE).toUtf8()));
    QVERIFY(contents(xml).contains("<ROW RowState=\"4\" No=\"1\""));
    const QString replay = writeFile(dir, kFrameReports + kPointFrameReports);
    const QString text = dir.filePath("run.xls");
    for (const QStringList &arguments :
         {QStringList{"--simulate", "--out", text}, QStringList{"--replay", replay, "--out", text}}) {
        QFile::remove(text);
        QProcess process;
        process.setStandardOutputFile(QStringLiteral("/dev/full"));
        process.start(qEnvironmentVariable("MX840_LOG"), arguments);
        QVERIFY(process.waitForFinished(20000));
        QCOMPARE(process.exitCode(), 4);
        QVERIFY(process.readAllStandardError().contains(qt_error_string(ENOSPC).toUtf8()));
        QVERIFY(wholeLines(contents(text)).size() >= 2);
    }
}

// Replays read from pipes and devices to their end; a name that is not a
// regular file is written into, never replaced.
void TestMx840Log::streamsAndDevices()
{
    QTemporaryDir dir;
    const QString out = dir.filePath("t.xls");
    QFile old(out);
    QVERIFY(old.open(QIODevice::WriteOnly) && old.write("old\r\n") > 0);
    old.close();
    QProcess process;
    process.start(qEnvironmentVariable("MX840_LOG"), {"--replay", "/dev/stdin", "--out", out});
    QVERIFY(process.waitForStarted());
    process.write(kFrameReports + kPointFrameReports);
    process.closeWriteChannel();
    QVERIFY(process.waitForFinished(20000));
    QCOMPARE(process.exitCode(), 0);
    QCOMPARE(process.readAllStandardOutput().count('\n'), 2);
    QCOMPARE(wholeLines(contents(out)).size(), 3);

    const Run zero = runLog({"--replay", "/dev/zero"});
    QCOMPARE(zero.exitCode, 2);
    QVERIFY2(zero.err.contains("too long"), zero.err.constData());

    const QString replay = writeFile(dir, kFrameReports);
    const Run toStdout = runLog({"--replay", replay, "--out", "/dev/stdout"});
    QCOMPARE(toStdout.exitCode, 0);
    QVERIFY2(toStdout.out.contains("No\tTime\tValue\tUnit\r\n1\t"), toStdout.out.constData());
    QCOMPARE(runLog({"--replay", replay, "--out", "/dev/null"}).exitCode, 0);
    QVERIFY(QFileInfo(QStringLiteral("/dev/null")).isFile() == false);

    // A folder that cannot take the new file: refused before the run starts.
    const Run noFolder = runLog({"--simulate", "--out", dir.filePath("no/such/t.xls")});
    QCOMPARE(noFolder.exitCode, 3);
    QCOMPARE(noFolder.out, QByteArray());
}

// A writable file in a folder that is not: the file cannot be replaced, so the
// run does not start, and the file keeps its content. (Root may write
// anywhere: the run is made as an ordinary user then.)
void TestMx840Log::readOnlyFolderIsRefusedBeforeTheRun()
{
    QTemporaryDir dir;
    const QString out = dir.filePath("t.xls");
    QFile file(out);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write("old\r\n") > 0);
    file.close();
    QVERIFY(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther |
                                QFileDevice::WriteOther));
    const QFile::Permissions readOnly =
        QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadOther | QFileDevice::ExeOther;
    QVERIFY(QFile::setPermissions(dir.path(), readOnly));
    QStringList command{qEnvironmentVariable("MX840_LOG"), "--simulate", "--out", out};
    if (::geteuid() == 0)
        command = QStringList{"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"} + command;
    QProcess process;
    process.start(command.first(), command.mid(1));
    const bool finished = process.waitForFinished(20000);
    QFile::setPermissions(dir.path(), readOnly | QFileDevice::WriteOwner);
    QVERIFY(finished);
    QCOMPARE(process.exitCode(), 3);
    const QByteArray err = process.readAllStandardError();
    QVERIFY2(err.contains("is not writable: " + qt_error_string(EACCES).toUtf8()), err.constData());
    QCOMPARE(process.readAllStandardOutput(), QByteArray());
    QCOMPARE(contents(out), QByteArray("old\r\n"));
}

// The table as it stands at the end goes into the report; the CSV export's
// rows are the table's.
void TestMx840Log::reportsOfTheTable()
{
    QTemporaryDir dir;
    const QString replay = writeFile(dir, kFrameReports + kPointFrameReports);
    const QString csv = dir.filePath("r.csv");
    const Run run = runLog({"--replay", replay, "--report", "data", "--export", csv});
    QCOMPARE(run.exitCode, 0);
    const QList<QByteArray> lines = contents(csv).split('\n');
    QCOMPARE(lines.size(), 5 + 1); // header, columns, two rows, footer
    const QList<QByteArray> printed = run.out.split('\n');
    QCOMPARE(lines[2], QByteArray(printed[0]).replace('\t', ',') + '\r');
    QCOMPARE(lines[4], QByteArray("The Page,1,Of,1\r"));

    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    const QString bmp = dir.filePath("chart.bmp");
    QVERIFY(picture.save(bmp, "BMP"));
    const QString html = dir.filePath("r.html");
    QCOMPARE(runLog({"--replay", replay, "--report", "both", "--picture", bmp, "--export", html}).exitCode, 0);
    QVERIFY(contents(html).contains("MX840 TEST DATA+GRAPH  REPORT"));
    QVERIFY(contents(html).contains("src=\"data:image/png;base64,"));
    const QString pdf = dir.filePath("r.pdf");
    QCOMPARE(
        runLog({"--open", dir.filePath("none.xls"), "--report", "graph", "--picture", bmp, "--export", pdf}).exitCode,
        3); // the open fails first
    QCOMPARE(runLog({"--replay", replay, "--report", "graph", "--picture", bmp, "--export", pdf}).exitCode, 0);
    QVERIFY(contents(pdf).startsWith("%PDF"));
}

void TestMx840Log::reportFailures_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    QTest::newRow("graph without picture")
        << QStringList{"--report", "graph", "--export", "DIR/r.pdf"} << " Warning:Please select graph to print! ";
    QTest::newRow("both without picture")
        << QStringList{"--report", "both", "--export", "DIR/r.pdf"} << " Warning:Please select graph to print! ";
    QTest::newRow("picture missing") << QStringList{"--report",     "graph",    "--picture",
                                                    "DIR/none.png", "--export", "DIR/r.pdf"}
                                     << "cannot read the picture DIR/none.png";
    QTest::newRow("picture a folder") << QStringList{"--report", "graph", "--picture", "DIR", "--export", "DIR/r.pdf"}
                                      << "cannot read the picture DIR";
    QTest::newRow("picture not an image")
        << QStringList{"--report", "both", "--picture", "FILE", "--export", "DIR/r.pdf"}
        << "cannot read the picture FILE";
    QTest::newRow("picture truncated") << QStringList{"--report",    "both",     "--picture",
                                                      "DIR/cut.png", "--export", "DIR/r.pdf"}
                                       << "cannot read the picture DIR/cut.png";
    QTest::newRow("export nowhere") << QStringList{"--report", "data", "--export", "DIR/no/such/r.pdf"}
                                    << "cannot export the report to DIR/no/such/r.pdf";
    QTest::newRow("export into a folder")
        << QStringList{"--report", "data", "--export", "DIR/folder.pdf"} << "DIR/folder.pdf is a folder";
    QTest::newRow("picture a link loop") << QStringList{"--report",     "graph",    "--picture",
                                                        "DIR/loop.png", "--export", "DIR/r.pdf"}
                                         << qt_error_string(ELOOP);
    QTest::newRow("picture too large") << QStringList{"--report",     "graph",    "--picture",
                                                      "DIR/huge.png", "--export", "DIR/r.pdf"}
                                       << "20000 × 20000 pixels, more than the";
}

// Refused before the run when the picture is wrong; the report file is never
// left half-written.
void TestMx840Log::reportFailures()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString replay = writeFile(dir, kFrameReports);
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QVERIFY(picture.save(dir.filePath("whole.png"), "PNG"));
    QFile cut(dir.filePath("cut.png"));
    QVERIFY(cut.open(QIODevice::WriteOnly) && cut.write(contents(dir.filePath("whole.png")).left(40)) == 40);
    cut.close();
    QVERIFY(QDir(dir.path()).mkdir("folder.pdf"));
    QVERIFY(QFile::link(dir.filePath("loop.png"), dir.filePath("loop.png")));
    QFile huge(dir.filePath("huge.png"));
    QVERIFY(huge.open(QIODevice::WriteOnly) && huge.write(hugePng(20000)) > 0);
    huge.close();
    for (QString &argument : arguments)
        argument = argument.replace(QStringLiteral("FILE"), replay).replace(QStringLiteral("DIR"), dir.path());
    message = message.replace(QStringLiteral("FILE"), replay).replace(QStringLiteral("DIR"), dir.path());
    const Run run = runLog(QStringList{"--replay", replay} + arguments);
    QCOMPARE(run.exitCode, 3);
    QVERIFY2(QString::fromLocal8Bit(run.err).contains(message), run.err.constData());
    QCOMPARE(run.out, QByteArray()); // refused before the run
    QVERIFY(!QFile::exists(dir.filePath("r.pdf")));
}

// Where the window's package is not installed, mx840-log has no report
// engine: a report is refused before the run, naming the package.
void TestMx840Log::reportWithoutItsEngine()
{
    if (QFileInfo::exists(QStringLiteral("/usr/libexec/mx840/mx840-report")))
        QSKIP("the window's package is installed on this machine");
    QTemporaryDir dir;
    const QString alone = dir.filePath(QStringLiteral("mx840-log"));
    QVERIFY(QFile::copy(qEnvironmentVariable("MX840_LOG"), alone));
    const QString replay = writeFile(dir, kFrameReports);
    QProcess process;
    process.start(alone, {"--replay", replay, "--report", "data", "--export", dir.filePath("r.pdf")});
    QVERIFY(process.waitForFinished(20000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 2);
    const QByteArray err = process.readAllStandardError();
    QVERIFY2(err.contains("install the package mx840"), err.constData());
    QCOMPARE(process.readAllStandardOutput(), QByteArray());
    QVERIFY(!QFile::exists(dir.filePath("r.pdf")));
}

void TestMx840Log::longRunsGoOnIntoTheNextTable_data()
{
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QString>("rotate");
    QTest::addColumn<int>("recorded");
    QTest::addColumn<QList<qsizetype>>("sizes");
    QTest::newRow("text tables, by rows") << "xls"
                                          << "400" << 1100 << QList<qsizetype>{300, 400, 400};
    QTest::newRow("XML tables, by rows") << "xml"
                                         << "400" << 1100 << QList<qsizetype>{300, 400, 400};
    // A day's table outgrows the limit long before midnight: it goes on in
    // the next, not into nothing until the next day.
    QTest::newRow("daily, past the limit") << "xls"
                                           << "daily" << 2500 << QList<qsizetype>{500, 1000, 1000};
    QTest::newRow("hourly, past the limit") << "xml"
                                            << "hourly" << 2001 << QList<qsizetype>{1, 1000, 1000};
}

// Rotation on 1,100 rows under --limit 1000 (or past it): each table numbered
// from 1, every printed row in exactly one of them; the statistics count the
// whole run.
void TestMx840Log::longRunsGoOnIntoTheNextTable()
{
    QFETCH(QString, extension);
    QFETCH(QString, rotate);
    QFETCH(int, recorded);
    QFETCH(QList<qsizetype>, sizes);
    QTemporaryDir dir;
    const QString replay = writeFile(dir, kFrameReports.repeated(recorded));
    const Run run =
        runLog({"--replay", replay, "--limit", "1000", "--out", dir.filePath("run-%Y%m%d-%H%M%S." + extension),
                "--rotate", rotate, "--stats", dir.filePath("stats.json")});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out.count('\n'), recorded);
    QVERIFY2(!run.err.contains("no more rows"), run.err.constData());
    const QStringList tables = QDir(dir.path()).entryList({"run-*." + extension}, QDir::Files);
    QCOMPARE(tables.size(), sizes.size());
    QList<qsizetype> found;
    for (const QString &table : tables) {
        ReadingTable rows;
        TableLoad load(dir.filePath(table), rows);
        QCOMPARE(load.run(), TableFileJob::Status::Done);
        found << rows.rowCount();
        for (qsizetype i = 0; i < rows.rowCount(); ++i)
            QCOMPARE(rows.text(i, 0).value_or(QString()), QString::number(i + 1));
        QVERIFY2(run.err.contains(
                     QStringLiteral("%1 rows saved in %2").arg(rows.rowCount()).arg(dir.filePath(table)).toUtf8()),
                 run.err.constData());
    }
    std::sort(found.begin(), found.end());
    QCOMPARE(found, sizes);
    QVERIFY(QDir(dir.path()).entryList({"*.partial"}, QDir::Files).isEmpty());
    QVERIFY2(contents(dir.filePath("stats.json")).contains("\"count\":" + QByteArray::number(recorded)),
             contents(dir.filePath("stats.json")).constData());
}

// A run whose table is full records nothing more: it says so, once.
void TestMx840Log::aFullTableIsSaidOnce()
{
    QTemporaryDir dir;
    const Run run = runLog(
        {"--replay", writeFile(dir, kFrameReports.repeated(3000)), "--limit", "1000", "--out", dir.filePath("t.xls")});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out.count('\n'), 1000);
    QCOMPARE(run.err.count("the table holds its limit of 1000 rows: no more rows are recorded (--limit limitless"), 1);
}

// A dated name already taken (two runs in one second, or a name of one
// year) gets a number; the table there is not touched.
void TestMx840Log::datedNamesNeverReplaceATable()
{
    QTemporaryDir dir;
    const QString year = QString::number(QDate::currentDate().year());
    QFile taken(dir.filePath("t-" + year + ".xls"));
    QVERIFY(taken.open(QIODevice::WriteOnly) && taken.write("kept\n") == 5);
    taken.close();
    const Run run = runLog({"--replay", writeFile(dir, kFrameReports), "--out", dir.filePath("t-%Y.xls")});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(contents(dir.filePath("t-" + year + ".xls")), QByteArray("kept\n"));
    QCOMPARE(wholeLines(contents(dir.filePath("t-" + year + "-2.xls"))).size(), 2); // the header and the row
}

// A service's private /tmp is removed when it stops: a table or statistics
// there would be lost, so the run is refused with the reason. Such a folder
// is made here as systemd makes it, by a bind mount in a mount namespace.
void TestMx840Log::outputsTheServiceWouldLoseAreRefused()
{
    if (::geteuid() != 0 || QStandardPaths::findExecutable("unshare").isEmpty())
        QSKIP("needs root and unshare for a mount namespace");
    QTemporaryDir dir;
    const QString replay = writeFile(dir, kFrameReports);
    QVERIFY(QDir(dir.path()).mkpath("systemd-private-1234-mx840-log.service-abcd/tmp") &&
            QDir(dir.path()).mkpath("private"));
    const QString script =
        QStringLiteral("mount --bind \"$1/systemd-private-1234-mx840-log.service-abcd/tmp\" \"$1/private\" "
                       "&& exec \"$2\" --replay \"$3\" \"$4\" \"$1/private/$5\"");
    for (const auto &[option, file] : {std::pair("--out", "t.xls"), {"--stats", "s.json"}}) {
        QProcess process;
        process.start("unshare", {"-m", "--propagation", "private", "sh", "-c", script, "sh", dir.path(),
                                  qEnvironmentVariable("MX840_LOG"), replay, option, file});
        QVERIFY(process.waitForFinished(20000));
        const QByteArray err = process.readAllStandardError();
        QCOMPARE(process.exitCode(), 3);
        QVERIFY2(err.contains("which systemd removes when the service stops"), err.constData());
        QCOMPARE(process.readAllStandardOutput(), QByteArray());
    }
}

// A replay from a pipe that stays open can only end by a signal: it ends
// cleanly, every row printed and saved; while the input keeps it waiting,
// the rows it recorded are already on disk.
void TestMx840Log::replayOfAnOpenStreamEndsOnSignals()
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath("f");
    QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
    const QString out = dir.filePath("pr.xls");
    for (const auto signal : {SIGINT, SIGTERM}) {
        QFile::remove(out);
        QProcess process;
        process.start(qEnvironmentVariable("MX840_LOG"), {"--replay", fifo, "--out", out});
        QVERIFY(process.waitForStarted());
        const int writer = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_CLOEXEC);
        QVERIFY(writer >= 0);
        const QByteArray reports = kFrameReports + kPointFrameReports;
        QCOMPARE(::write(writer, reports.constData(), size_t(reports.size())), ssize_t(reports.size()));
        // The first frame is shown when the second begins; the second when the input ends.
        QTRY_COMPARE_WITH_TIMEOUT(process.bytesAvailable() > 0 ? process.peek(4096).count('\n') : 0, 1, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(wholeLines(contents(out + ".partial")).size(), 2, 30000);
        ::kill(pid_t(process.processId()), signal);
        QVERIFY(process.waitForFinished(10000));
        ::close(writer);
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);
        QCOMPARE(process.readAllStandardOutput().count('\n'), 2);
        QCOMPARE(wholeLines(contents(out)).size(), 3);
        QVERIFY(!QFile::exists(out + ".partial"));
    }
}

// Every path that replaces a file keeps its mode, and as root its owner and group.
void TestMx840Log::replacedFilesKeepTheirModeAndOwner()
{
    QTemporaryDir dir;
    const QString replay = writeFile(dir, kFrameReports);
    const QStringList names{"live.xls", "replay.xls", "replay.xml", "r.csv", "r.pdf", "open.xls"};
    for (const QString &name : names) {
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("old\r\n") > 0);
        file.close();
        QVERIFY(::chmod(QFile::encodeName(file.fileName()).constData(), 0640) == 0);
        if (::geteuid() == 0)
            QVERIFY(::chown(QFile::encodeName(file.fileName()).constData(), 65534, 65534) == 0);
    }
    LiveRun live({"--out", dir.filePath("live.xls")});
    QTRY_VERIFY_WITH_TIMEOUT(live.process.bytesAvailable() > 0, 30000);
    QCOMPARE(live.endWith(SIGINT), 0);
    QCOMPARE(runLog({"--replay", replay, "--out", dir.filePath("replay.xls")}).exitCode, 0);
    QCOMPARE(runLog({"--replay", replay, "--out", dir.filePath("replay.xml")}).exitCode, 0);
    QCOMPARE(runLog({"--replay", replay, "--report", "data", "--export", dir.filePath("r.csv")}).exitCode, 0);
    QCOMPARE(runLog({"--replay", replay, "--report", "data", "--export", dir.filePath("r.pdf")}).exitCode, 0);
    QCOMPARE(runLog({"--open", dir.filePath("replay.xml"), "--out", dir.filePath("open.xls")}).exitCode, 0);
    for (const QString &name : names) {
        struct stat status = {};
        QVERIFY(::stat(QFile::encodeName(dir.filePath(name)).constData(), &status) == 0);
        QVERIFY2(contents(dir.filePath(name)) != "old\r\n", qPrintable(name));
        QVERIFY2((status.st_mode & 07777) == 0640, qPrintable(name));
        if (::geteuid() == 0)
            QVERIFY2(status.st_uid == 65534 && status.st_gid == 65534, qPrintable(name));
    }
}

// Where the file system makes no unnamed files, the new content is a named
// file beside the target; a termination signal in the middle removes it and
// the run says the report was not finished.
void TestMx840Log::interruptedExportLeavesNoTemporaryFile()
{
    QTemporaryDir dir;
    QByteArray rows = "No\tTime\tValue\tUnit\r\n";
    for (int i = 1; i <= 300000; ++i)
        rows += QByteArray::number(i) + "\t10:00:00\t1000.0\tRPM\r\n";
    const QString table = dir.filePath("big.xls");
    QFile file(table);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(rows) == rows.size());
    file.close();
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("LD_PRELOAD", NO_TMPFILE_PRELOAD);
    environment.insert("ASAN_OPTIONS", "verify_asan_link_order=0:detect_leaks=0");
    process.setProcessEnvironment(environment);
    process.start(qEnvironmentVariable("MX840_LOG"),
                  {"--open", table, "--report", "data", "--export", dir.filePath("r.pdf")});
    QVERIFY(process.waitForStarted());
    const auto temporaries = [&] { return QDir(dir.path()).entryList({"r.pdf.*"}, QDir::Files); };
    QTRY_VERIFY_WITH_TIMEOUT(!temporaries().isEmpty() || process.state() == QProcess::NotRunning, 30000);
    QVERIFY2(process.state() == QProcess::Running, "the export ended before it could be interrupted");
    ::kill(pid_t(process.processId()), SIGTERM);
    QVERIFY(process.waitForFinished(10000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 3);
    QVERIFY(process.readAllStandardError().contains("the report was not finished: interrupted by a signal"));
    QCOMPARE(temporaries(), QStringList());
    QVERIFY(!QFile::exists(dir.filePath("r.pdf")));
}

// A file name that is not valid in the system's encoding would come out of
// Qt as another name: it is refused, and no other file is touched.
void TestMx840Log::fileNamesReachTheFileSystemAsGiven()
{
    QTemporaryDir dir;
    const QString replay = writeFile(dir, kFrameReports);
    for (const QString &option : {QStringLiteral("--open"), QStringLiteral("--out")}) {
        QProcess shell;
        shell.setWorkingDirectory(dir.path());
        shell.start("/bin/sh",
                    {"-c", QStringLiteral("exec \"$0\" --replay \"$1\" %1 \"$(printf 'caf\\351.xls')\"").arg(option),
                     qEnvironmentVariable("MX840_LOG"), replay});
        QVERIFY(shell.waitForFinished(20000));
        QCOMPARE(shell.exitCode(), 2);
        const QByteArray err = shell.readAllStandardError();
        QVERIFY2(err.contains("caf\\xe9.xls") && err.contains("not valid"), err.constData());
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"replay.txt"});
    }
}

// A second run on the same --out is told that the first is still going, not
// that it left rows behind.
void TestMx840Log::aRunningRunsPartialFileIsTold()
{
    QTemporaryDir dir;
    const QString out = dir.filePath("k.xls");
    LiveRun first({"--out", out});
    QTRY_VERIFY_WITH_TIMEOUT(first.process.bytesAvailable() > 0, 30000);
    const Run second = runLog({"--simulate", "--out", out});
    QCOMPARE(second.exitCode, 3);
    QVERIFY2(second.err.contains("is being written by another run that is still going"), second.err.constData());
    QCOMPARE(first.endWith(SIGTERM), 0);
    QVERIFY(wholeLines(contents(out)).size() >= 2);
    QVERIFY(!QFile::exists(out + ".partial"));
}

// The window needs a display: without one (none named, or one that does not
// answer) it says so in one line and ends with status 1, not an abort.
void TestMx840Log::windowWithoutADisplaySaysSo()
{
    for (const QString &display : {QString(), QStringLiteral(":93")}) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            environment.remove(name);
        if (!display.isEmpty())
            environment.insert("DISPLAY", display);
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(qEnvironmentVariable("MX840"), {});
        QVERIFY(process.waitForFinished(20000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 1);
        const QByteArray err = process.readAllStandardError();
        QCOMPARE(err.count('\n'), 1);
        QVERIFY2(err.startsWith("mx840: no display to show the window on"), err.constData());
    }
}

QTEST_GUILESS_MAIN(TestMx840Log)

// The raises and clears of a replay, against the same frames' readings (from
// --trace) put through a plain reading of the rules: above 100 raises, back
// under 95 clears; under 10 raises, back over 15 clears.
void TestMx840Log::alarmsFollowTheShownFrames()
{
    QTemporaryDir dir;
    const QString path = writeFile(dir, replayOf(wanderingReadings(300)));
    const Run run =
        runLog({"--replay", path, "--trace", "--alarm-above", "100", "--alarm-below", "10", "--alarm-hysteresis", "5"});
    QCOMPARE(run.exitCode, 0);
    QStringList expected;
    QString state = QStringLiteral("clear");
    for (const QByteArray &line : run.out.split('\n')) {
        const QList<QByteArray> fields = line.split('\t');
        if (fields.size() < 4)
            continue;
        const double value = fields[1].toDouble();
        const auto change = [&](const char *to) {
            state = QString::fromLatin1(to);
            expected << QStringLiteral("%1 %2").arg(state).arg(value);
        };
        if ((state == u"above" && value < 95) || (state == u"below" && value > 15))
            change("clear");
        if (state == u"clear" && value > 100)
            change("above");
        else if (state == u"clear" && value < 10)
            change("below");
    }
    QStringList told;
    for (const QByteArray &line : run.err.split('\n')) {
        const QJsonObject event = QJsonDocument::fromJson(line).object();
        if (event.value(QStringLiteral("event")).toString() == u"alarm")
            told << QStringLiteral("%1 %2")
                        .arg(event.value(QStringLiteral("state")).toString())
                        .arg(event.value(QStringLiteral("value")).toDouble());
    }
    QVERIFY(expected.size() > 10);
    QCOMPARE(told, expected);

    // As jsonl: each change a line among the rows, whole; the command runs
    // for each, with the change in its environment (in any order: it is not
    // waited for).
    const QString commands = dir.filePath("commands.txt");
    const Run jsonl = runLog({"--replay", path, "--format", "jsonl", "--alarm-above", "100", "--alarm-below", "10",
                              "--alarm-hysteresis", "5", "--on-alarm",
                              "echo \"$MX840_ALARM $MX840_VALUE $MX840_UNIT $MX840_TIME\" >> " + commands});
    QCOMPARE(jsonl.exitCode, 0);
    QStringList printed;
    QStringList ran;
    for (const QByteArray &line : jsonl.out.split('\n')) {
        const QJsonObject object = QJsonDocument::fromJson(line).object();
        if (object.value(QStringLiteral("event")).toString() != u"alarm")
            continue;
        QCOMPARE(object.keys(),
                 (QStringList{"event", "lower", "reading", "state", "time", "timestamp", "unit", "upper", "value"}));
        QCOMPARE(object.value(QStringLiteral("unit")).toString(), QStringLiteral("RPM"));
        QCOMPARE(object.value(QStringLiteral("upper")).toDouble(), 100.0);
        QCOMPARE(object.value(QStringLiteral("lower")).toDouble(), 10.0);
        // The reading as the LCD shows it, its decimals kept.
        QCOMPARE(object.value(QStringLiteral("reading")).toString().toDouble(),
                 object.value(QStringLiteral("value")).toDouble());
        QVERIFY(
            QDateTime::fromString(object.value(QStringLiteral("timestamp")).toString(), Qt::ISODateWithMs).isValid());
        const QString changedTo = object.value(QStringLiteral("state")).toString();
        const double value = object.value(QStringLiteral("value")).toDouble();
        printed << QStringLiteral("%1 %2").arg(changedTo).arg(value);
        ran << QStringLiteral("%1 %2 RPM %3")
                   .arg(changedTo)
                   .arg(object.value(QStringLiteral("reading")).toString())
                   .arg(object.value(QStringLiteral("time")).toString());
    }
    QCOMPARE(printed, expected);
    QTRY_COMPARE_WITH_TIMEOUT(contents(commands).count('\n'), ran.size(), 30000);
    QStringList commandLines = QString::fromUtf8(contents(commands)).split(u'\n', Qt::SkipEmptyParts);
    commandLines.sort();
    ran.sort();
    QCOMPARE(commandLines, ran);
}

// --stats against the rows of the --out table, computed here in two passes.
void TestMx840Log::statisticsAgreeWithTheSavedTable()
{
    QTemporaryDir dir;
    const QString path = writeFile(dir, replayOf(wanderingReadings(500)));
    const QString table = dir.filePath("run.xls");
    const QString stats = dir.filePath("stats.json");
    const Run run = runLog({"--replay", path, "--out", table, "--stats", stats});
    QCOMPARE(run.exitCode, 0);
    QList<double> values;
    for (const QByteArray &line : contents(table).split('\n').mid(1)) {
        const QList<QByteArray> fields = line.trimmed().split('\t');
        if (fields.size() == 4)
            values << fields[2].toDouble();
    }
    const QJsonObject rpm = QJsonDocument::fromJson(contents(stats)).object().value(QStringLiteral("RPM")).toObject();
    const TwoPassFigures figures(values);
    QCOMPARE(rpm.value(QStringLiteral("count")).toInt(), values.size());
    QVERIFY(NearlyEqual(rpm.value(QStringLiteral("mean")).toDouble(), figures.mean));
    QVERIFY(NearlyEqual(rpm.value(QStringLiteral("std")).toDouble(), figures.std));
    QCOMPARE(rpm.value(QStringLiteral("min")).toDouble(), *std::min_element(values.begin(), values.end()));
    QCOMPARE(rpm.value(QStringLiteral("max")).toDouble(), *std::max_element(values.begin(), values.end()));
    qint64 binned = 0;
    for (const QJsonValue count :
         rpm.value(QStringLiteral("histogram")).toObject().value(QStringLiteral("counts")).toArray())
        binned += count.toInteger();
    QCOMPARE(binned, qint64(values.size()));
}

// The --on-alarm command prints nothing among the rows and never sees a
// secret of ours.
void TestMx840Log::alarmCommandsStayApartFromTheRun()
{
    QTemporaryDir dir;
    const QString path = writeFile(dir, replayOf(wanderingReadings(300)));
    const QString environment = dir.filePath("env.txt");
    QProcess process;
    QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
    variables.insert(QStringLiteral("MX840_MQTT_PASSWORD"), QStringLiteral("s3cretPW"));
    variables.insert(QStringLiteral("MX840_SERVE_TOKEN"), QStringLiteral("s3cretTOKEN"));
    variables.insert(QStringLiteral("MX840_FUTURE_KEY"), QStringLiteral("s3cretKEY"));
    process.setProcessEnvironment(variables);
    process.start(qEnvironmentVariable("MX840_LOG"),
                  {"--replay", path, "--format", "jsonl", "--alarm-above", "100", "--on-alarm",
                   "echo \"ALARM $MX840_ALARM\"; echo stderr-too >&2; env >> " + environment});
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitCode(), 0);
    const QByteArray out = process.readAllStandardOutput();
    const QByteArray err = process.readAllStandardError();
    QVERIFY(out.count('\n') > 100);
    for (const QByteArray &line : out.split('\n')) {
        if (!line.isEmpty())
            QVERIFY2(QJsonDocument::fromJson(line).isObject(), line.constData());
    }
    QVERIFY2(err.contains("ALARM above") && err.contains("ALARM clear") && err.contains("stderr-too"), err.constData());
    QVERIFY(contents(environment).contains("MX840_ALARM="));
    QVERIFY(!contents(environment).contains("s3cret"));
}

// A helper we run (the report's) inherits no secret either.
void TestMx840Log::helpersGetNoSecret()
{
    qputenv("MX840_SERVE_TOKEN", "s3cretTOKEN");
    qputenv("MX840_MQTT_PASSWORD", "s3cretPW");
    const HelperProgram::Result result = HelperProgram::run(QStringLiteral("/usr/bin/env"), {});
    qunsetenv("MX840_SERVE_TOKEN");
    qunsetenv("MX840_MQTT_PASSWORD");
    QVERIFY2(result.started && result.exitStatus == 0, qPrintable(result.error));
    QVERIFY(result.output.contains(u"PATH="));
    QVERIFY2(!result.output.contains(u"s3cret"), qPrintable(result.output));
}

// A command that hangs: one runs, the changes after it wait in a bounded
// queue, and the end of the run waits a few seconds for it, not for ever —
// nor does a reader of the run's output, since the command holds nothing of
// the run's but its standard error.
void TestMx840Log::alarmCommandsAreBounded()
{
    QTemporaryDir dir;
    QList<QByteArray> readings;
    for (int i = 0; i < 1000; ++i)
        readings << (i % 2 ? "05000" : "15000"); // 150.00 and 50.00: a change each frame
    const QString path = writeFile(dir, replayOf(readings));
    const QString pids = dir.filePath("pids.txt");
    QProcess pipeline;
    pipeline.start(QStringLiteral("/bin/sh"),
                   {"-c",
                    "\"$0\" --replay \"$1\" --alarm-above 100 --on-alarm \"echo \\$\\$ >> $2; exec sleep 60\" "
                    "2> \"$3\" | wc -l",
                    qEnvironmentVariable("MX840_LOG"), path, pids, dir.filePath("err.txt")});
    QVERIFY(pipeline.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(contents(pids).endsWith('\n'), 30000);
    const QString err = dir.filePath("err.txt");
    const QString process = QStringLiteral("/proc/%1/").arg(QString::fromLatin1(contents(pids).trimmed()));
    // The shell holds the pid file open until its echo is done, and the
    // loader of the sleep it becomes holds each library for a moment: wait
    // for what the command keeps.
    const auto heldByCommand = [&] {
        QStringList held;
        for (const QFileInfo &fd : QDir(process + "fd").entryInfoList(QDir::Files | QDir::System))
            held << fd.symLinkTarget();
        held.removeDuplicates();
        held.sort();
        return held.join(QStringLiteral(", "));
    };
    QTRY_COMPARE_WITH_TIMEOUT(contents(process + "comm"), QByteArray("sleep\n"), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(heldByCommand(), QStringList({"/dev/null", err}).join(QStringLiteral(", ")), 30000);
    const bool ended = pipeline.waitForFinished(30000);
    const QByteArrayList started = contents(pids).split('\n');
    for (const QByteArray &pid : started) {
        if (!pid.isEmpty())
            ::kill(-pid.toInt(), SIGKILL); // the command's own process group
    }
    QVERIFY2(ended, "the reader waited for the command");
    QCOMPARE(pipeline.readAllStandardOutput().trimmed(), QByteArray("1000"));
    QCOMPARE(started.size(), 2); // one pid and the last line's end
    const QByteArray said = contents(err);
    QVERIFY2(said.contains("--on-alarm: the command was not run for 999 alarm changes"), said.constData());
    QCOMPARE(said.count("later changes wait for it"), 1);
}

// A one-page export whose last writes fail (the file size limit, as a full
// disk would): status 3, and the file it was to replace stays as it was.
void TestMx840Log::shortExportThatFailsKeepsTheOldFile()
{
    QTemporaryDir dir;
    const QString replay = writeFile(dir, kFrameReports + kPointFrameReports);
    const QString pdf = dir.filePath("r.pdf");
    QFile old(pdf);
    QVERIFY(old.open(QIODevice::WriteOnly) && old.write("old report\n") > 0);
    old.close();
    QProcess process;
    process.start(QStringLiteral("prlimit"), {"--fsize=8000", qEnvironmentVariable("MX840_LOG"), "--replay", replay,
                                              "--report", "data", "--export", pdf});
    QVERIFY(process.waitForFinished(20000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    const QByteArray err = process.readAllStandardError();
    QCOMPARE(process.exitCode(), 3);
    QVERIFY2(err.contains("cannot export the report to " + QFile::encodeName(pdf)), err.constData());
    QCOMPARE(contents(pdf), QByteArray("old report\n"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 2); // the replay and the old report, nothing beside
}

// --alarm-for counts the replay's ticks (a tick after every third frame):
// a stretch above the limit shorter than it raises nothing. --alarm-unit
// compares only frames in its unit.
void TestMx840Log::alarmDurationAndUnit_data()
{
    QTest::addColumn<QByteArray>("replay");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("raises");
    // 150.00 RPM for 1 s, 50.00 for 1 s, 150.00 for 3 s, 50.00 for 1 s.
    QList<QByteArray> readings;
    for (const auto &[reading, frames] : {std::pair("15000", 3), {"05000", 3}, {"15000", 9}, {"05000", 3}})
        for (int i = 0; i < frames; ++i)
            readings << reading;
    const QStringList above100{"--alarm-above", "100"};
    QTest::newRow("no duration: both stretches") << replayOf(readings) << above100 << 2;
    QTest::newRow("2 s: only the long one") << replayOf(readings) << above100 + QStringList{"--alarm-for", "2"} << 1;
    QTest::newRow("4 s: neither") << replayOf(readings) << above100 + QStringList{"--alarm-for", "4"} << 0;
    const QByteArray counts = kPointFrameReports.repeated(3); // 12.345 PCS
    const QStringList above10{"--alarm-above", "10"};
    QTest::newRow("PCS readings, limits in PCS") << counts << above10 + QStringList{"--alarm-unit", "PCS"} << 1;
    QTest::newRow("PCS readings, limits in COUNT") << counts << above10 + QStringList{"--alarm-unit", "COUNT"} << 1;
    QTest::newRow("PCS readings, limits in RPM") << counts << above10 << 0;
}

void TestMx840Log::alarmDurationAndUnit()
{
    QFETCH(QByteArray, replay);
    QFETCH(QStringList, options);
    QFETCH(int, raises);
    QTemporaryDir dir;
    const Run run = runLog(QStringList{"--replay", writeFile(dir, replay)} + options);
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.err.count("\"state\":\"above\""), raises);
}

// A live run ended by a signal writes its statistics: the count is the rows it printed.
void TestMx840Log::statisticsWrittenWhenASignalEndsTheRun()
{
    QTemporaryDir dir;
    const QString stats = dir.filePath("stats.json");
    LiveRun run({"--stats", stats});
    QTRY_VERIFY_WITH_TIMEOUT(run.process.canReadLine() && run.process.peek(4096).count('\n') >= 3, 20000);
    QCOMPARE(run.endWith(SIGTERM), 0);
    const qsizetype printed = run.process.readAllStandardOutput().count('\n');
    const QJsonObject figures = QJsonDocument::fromJson(contents(stats)).object();
    QCOMPARE(figures.value(QStringLiteral("RPM")).toObject().value(QStringLiteral("count")).toInteger() +
                 figures.value(QStringLiteral("PCS")).toObject().value(QStringLiteral("count")).toInteger(),
             qint64(printed));
}

// The refusals of --print need no printer and no root: a print system that
// cannot be reached, said before the run.
void TestMx840Log::printRefusalsNeedNoPrinter()
{
    QTemporaryDir dir;
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("CUPS_SERVER"), QStringLiteral("127.0.0.1:1"));
    process.setProcessEnvironment(environment);
    process.start(qEnvironmentVariable("MX840_LOG"),
                  {"--replay", writeFile(dir, kFrameReports), "--report", "data", "--print", "anything"});
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitCode(), 3);
    QCOMPARE(process.readAllStandardOutput(), QByteArray()); // before any row
    const QByteArray err = process.readAllStandardError();
    QVERIFY2(err.contains("cannot print the report: the print system at 127.0.0.1:1 cannot be reached"),
             err.constData());
}

#include "tst_mx840log.moc"

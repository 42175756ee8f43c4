#include "LogRuns.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>

#include <csignal>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Triggered capture in mx840-log: the files it writes checked against the
// run's own --out table, and what happens when the folder cannot take them.

namespace {

// Rows of a table file, as "No" → value.
QList<std::pair<int, double>> tableRows(const QByteArray &table)
{
    QList<std::pair<int, double>> rows;
    for (const QByteArray &line : table.split('\n').mid(1)) {
        const QList<QByteArray> fields = line.trimmed().split('\t');
        if (fields.size() == 4)
            rows.append({fields[0].toInt(), fields[2].toDouble()});
    }
    return rows;
}

QList<int> numbersIn(const QString &file)
{
    QList<int> numbers;
    for (const auto &[no, value] : tableRows(contents(file)))
        numbers << no;
    return numbers;
}

// The capture events a run printed, in order.
QList<QJsonObject> captureEvents(const QByteArray &lines)
{
    QList<QJsonObject> events;
    for (const QByteArray &line : lines.split('\n')) {
        const QJsonObject object = QJsonDocument::fromJson(line).object();
        if (object.value(QStringLiteral("event")).toString() == u"capture")
            events << object;
    }
    return events;
}

using Excursions = QList<std::pair<int, int>>;

// 50.00 RPM with stretches of 150.00: each pair is the frame an excursion
// starts at and how many frames it lasts.
QList<QByteArray> readingsWith(int frames, const Excursions &excursions)
{
    QList<QByteArray> readings(frames, "05000");
    for (const auto &[from, length] : excursions)
        for (int i = from; i < from + length && i < frames; ++i)
            readings[i] = "15000";
    return readings;
}

// The rows each capture holds, worked out from the rows of the run's table
// alone: row n is frame n-1, shown in second (n-1)/3 of the replay (a tick
// after every third frame); above 100 raises and back under it clears.
QList<QList<int>> expectedCaptures(const QList<std::pair<int, double>> &rows, int before, int after)
{
    const auto second = [](int no) { return (no - 1) / 3; };
    QList<std::pair<int, std::optional<int>>> spans; // seconds: from, to (none: the end)
    bool raised = false;
    for (const auto &[no, value] : rows) {
        if (!raised && value > 100) {
            raised = true;
            if (!spans.isEmpty() && spans.last().second && second(no) <= *spans.last().second)
                spans.last().second.reset(); // raised again within the after-time
            else
                spans.append({second(no) - before, std::nullopt});
        } else if (raised && value < 100) {
            raised = false;
            spans.last().second = second(no) + after;
        }
    }
    QList<QList<int>> captures;
    for (const auto &[from, to] : spans) {
        QList<int> numbers;
        for (const auto &[no, value] : rows) {
            if (second(no) >= from && (!to || second(no) <= *to))
                numbers << no;
        }
        captures << numbers;
    }
    return captures;
}

QStringList captureArguments(const QString &folder, int before, int after)
{
    return {"--alarm-above",    "100",
            "--capture",        folder,
            "--capture-before", QString::number(before),
            "--capture-after",  QString::number(after)};
}

} // namespace

class TestCaptureLog : public QObject
{
    Q_OBJECT

private slots:
    void capturesHoldTheRowsAroundEachExcursion_data();
    void capturesHoldTheRowsAroundEachExcursion();
    void foldersThatCannotTakeCapturesAreRefused_data();
    void foldersThatCannotTakeCapturesAreRefused();
    void capturesAndTablesInOneFolderKeepTheirOwnFiles();
    void aFullTableCutsTheCaptureShort();
    void aFullDiskFailsTheCaptureNotTheRun();
    void theFolderGoesDuringTheRun_data();
    void theFolderGoesDuringTheRun();
    void aSignalDuringACaptureWritesWhatItHas();
};

void TestCaptureLog::capturesHoldTheRowsAroundEachExcursion_data()
{
    QTest::addColumn<Excursions>("excursions");
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("after");
    QTest::addColumn<int>("files");
    const Excursions apart{{30, 6}, {90, 12}, {200, 3}};
    QTest::newRow("apart") << apart << 2 << 2 << 3;
    QTest::newRow("no time either side") << apart << 0 << 0 << 3;
    QTest::newRow("pre-trigger past the start") << Excursions{{6, 6}} << 10 << 1 << 1;
    // 20 frames apart is 6-7 s: within an after-time of 8 the second goes on in the first.
    QTest::newRow("raised within the after-time") << Excursions{{30, 6}, {56, 6}} << 1 << 8 << 1;
    // Overlapping times of two files: a row may be in both.
    QTest::newRow("times overlap") << Excursions{{30, 6}, {56, 6}} << 6 << 3 << 2;
    QTest::newRow("still raised at the end") << Excursions{{280, 40}} << 3 << 3 << 1;
}

void TestCaptureLog::capturesHoldTheRowsAroundEachExcursion()
{
    QFETCH(Excursions, excursions);
    QFETCH(int, before);
    QFETCH(int, after);
    QFETCH(int, files);
    QTemporaryDir dir;
    const QString folder = dir.filePath("captures");
    QVERIFY(QDir().mkdir(folder));
    const QString table = dir.filePath("run.xls");
    const int frames = 300;
    const QString replay = writeFile(dir, replayOf(readingsWith(frames, excursions)));
    const Run run = runLog(QStringList{"--replay", replay, "--out", table, "--format", "jsonl"} +
                           captureArguments(folder, before, after));
    QCOMPARE(run.exitCode, 0);
    const QList<std::pair<int, double>> rows = tableRows(contents(table));
    QCOMPARE(rows.size(), frames);
    const QList<QList<int>> expected = expectedCaptures(rows, before, after);
    QCOMPARE(expected.size(), files);
    const QList<QJsonObject> events = captureEvents(run.out);
    QCOMPARE(events.size(), files);
    QCOMPARE(QDir(folder).entryList(QDir::Files).size(), files);
    for (qsizetype i = 0; i < events.size(); ++i) {
        const QString file = events[i].value(QStringLiteral("file")).toString();
        QVERIFY2(
            QFileInfo(file).fileName().contains(QRegularExpression("^\\d{4}-\\d\\d-\\d\\d_\\d\\d-\\d\\d-\\d\\d(-\\d+)?"
                                                                   "\\.xls$")),
            qPrintable(file));
        QCOMPARE(numbersIn(file), expected[i]);
        QCOMPARE(events[i].value(QStringLiteral("rows")).toInt(), expected[i].size());
        QVERIFY(!events[i].contains(QStringLiteral("cut")));
    }
}

// A capture and the run's table, both named by the time they started, in one
// folder: the table is written as NAME.partial and becomes NAME at the end,
// so a capture raised in the table's first second must not take NAME.
void TestCaptureLog::capturesAndTablesInOneFolderKeepTheirOwnFiles()
{
    QTemporaryDir dir;
    const QString replay = writeFile(dir, replayOf(readingsWith(300, {{0, 6}, {150, 6}})));
    const Run run =
        runLog(QStringList{"--replay", replay, "--out", dir.filePath("%Y-%m-%d_%H-%M-%S.xls"), "--format", "jsonl"} +
               captureArguments(dir.path(), 0, 0));
    QCOMPARE(run.exitCode, 0);
    const QList<QJsonObject> events = captureEvents(run.out);
    QCOMPARE(events.size(), 2);
    const QRegularExpression saved(QStringLiteral("300 rows saved in (\\S+\\.xls)"));
    const QRegularExpressionMatch table = saved.match(QString::fromUtf8(run.err));
    QVERIFY2(table.hasMatch(), run.err.constData());
    QCOMPARE(numbersIn(table.captured(1)).size(), 300);
    QSet<QString> files{table.captured(1)};
    for (const QJsonObject &event : events) {
        const QString file = event.value(QStringLiteral("file")).toString();
        files << file;
        QCOMPARE(numbersIn(file).size(), event.value(QStringLiteral("rows")).toInt());
    }
    QCOMPARE(files.size(), 3);
}

void TestCaptureLog::foldersThatCannotTakeCapturesAreRefused_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    QTest::newRow("no such folder") << captureArguments("DIR/none", 1, 1) << 3 << "DIR/none does not exist";
    QTest::newRow("a FIFO") << captureArguments("DIR/fifo", 1, 1) << 3 << "DIR/fifo is not a folder";
    QTest::newRow("a file") << captureArguments("DIR/replay.txt", 1, 1) << 3 << "is not a folder";
    QTest::newRow("without limits") << QStringList{"--capture", "DIR"} << 2 << "--capture goes with --alarm-above";
    QTest::newRow("times without a folder")
        << QStringList{"--alarm-above", "1", "--capture-after", "3"} << 2 << "--capture-after goes with --capture";
    QTest::newRow("time past an hour") << captureArguments("DIR", 3601, 1) << 2
                                       << "--capture-before is a whole number of seconds from 0 to 3600";
    QTest::newRow("time not whole") << captureArguments("DIR", 1, -1) << 2 << "not \"-1\"";
}

void TestCaptureLog::foldersThatCannotTakeCapturesAreRefused()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, message);
    QTemporaryDir dir;
    QVERIFY(::mkfifo(QFile::encodeName(dir.filePath("fifo")).constData(), 0600) == 0);
    const QString replay = writeFile(dir, replayOf(readingsWith(30, {{3, 3}})));
    for (QString &argument : arguments)
        argument.replace(QStringLiteral("DIR"), dir.path());
    const Run run = runLog(QStringList{"--replay", replay} + arguments);
    QCOMPARE(run.exitCode, status);
    QVERIFY2(run.err.contains(message.replace(QStringLiteral("DIR"), dir.path()).toUtf8()), run.err.constData());
    QCOMPARE(run.out, QByteArray()); // refused before any row
}

// The table's row limit is reached during the excursion: the capture holds
// the rows the table has and says why the rest are missing.
void TestCaptureLog::aFullTableCutsTheCaptureShort()
{
    QTemporaryDir dir;
    const QString replay = writeFile(dir, replayOf(readingsWith(1050, {{990, 30}})));
    const Run run = runLog(QStringList{"--replay", replay, "--format", "jsonl", "--limit", "1000"} +
                           captureArguments(dir.path(), 2, 2));
    QCOMPARE(run.exitCode, 0);
    const QList<QJsonObject> events = captureEvents(run.out);
    QCOMPARE(events.size(), 1);
    QList<int> expected; // from second 328 (the raise's 330 less 2) to the table's last row
    for (int no = 985; no <= 1000; ++no)
        expected << no;
    QCOMPARE(numbersIn(events[0].value(QStringLiteral("file")).toString()), expected);
    QCOMPARE(events[0].value(QStringLiteral("cut")).toArray(),
             QJsonArray{QStringLiteral("the table holds its limit of 1000 rows")});
}

// Captures that cannot be written are said, and make the status 3; every
// row is still printed.
void TestCaptureLog::aFullDiskFailsTheCaptureNotTheRun()
{
    QTemporaryDir dir;
    const QString replay = writeFile(dir, replayOf(readingsWith(120, {{30, 6}, {90, 6}})));
    QProcess process;
    process.start(QStringLiteral("prlimit"), QStringList{"--fsize=100", qEnvironmentVariable("MX840_LOG"), "--replay",
                                                         replay, "--format", "jsonl"} +
                                                 captureArguments(dir.path(), 2, 2));
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 3);
    const QByteArray out = process.readAllStandardOutput();
    const QByteArray err = process.readAllStandardError();
    QCOMPARE(out.count("\"No\""), 120);
    const QList<QJsonObject> events = captureEvents(out);
    QCOMPARE(events.size(), 2);
    QStringList kept{"replay.txt"};
    for (const QJsonObject &event : events) {
        const QString error = event.value(QStringLiteral("error")).toString();
        QVERIFY2(error.contains(QStringLiteral("File too large")), qPrintable(error));
        // Rows that reached the disk are kept, as a table, and said; a file
        // without a row is not left.
        const QString file = event.value(QStringLiteral("file")).toString();
        if (!QFileInfo::exists(file)) {
            QVERIFY2(!error.contains(QStringLiteral("are in the file")), qPrintable(error));
            continue;
        }
        const QList<int> numbers = numbersIn(file);
        QVERIFY2(!numbers.isEmpty() && numbers.size() < event.value(QStringLiteral("rows")).toInt(), qPrintable(file));
        QVERIFY2(error.contains(QStringLiteral("the first %1 rows are in the file").arg(numbers.size())),
                 qPrintable(error));
        kept << QFileInfo(file).fileName();
    }
    QVERIFY2(err.contains("2 captures could not be written"), err.constData());
    kept.sort();
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files, QDir::Name), kept); // nothing else left
}

void TestCaptureLog::theFolderGoesDuringTheRun_data()
{
    QTest::addColumn<bool>("fifo");
    QTest::newRow("removed") << false;
    QTest::newRow("a FIFO in its place") << true;
}

// The replay comes through a pipe: the folder goes while the run waits in
// the middle of an excursion; the capture fails, the table keeps every row.
void TestCaptureLog::theFolderGoesDuringTheRun()
{
    QFETCH(bool, fifo);
    QTemporaryDir dir;
    const QString input = dir.filePath("input");
    QVERIFY(::mkfifo(QFile::encodeName(input).constData(), 0600) == 0);
    const QString folder = dir.filePath("captures");
    QVERIFY(QDir().mkdir(folder));
    const QString table = dir.filePath("run.xls");
    QProcess process;
    process.start(qEnvironmentVariable("MX840_LOG"),
                  QStringList{"--replay", input, "--out", table, "--format", "jsonl"} + captureArguments(folder, 1, 1));
    const int writer = ::open(QFile::encodeName(input).constData(), O_WRONLY | O_CLOEXEC);
    QVERIFY(writer >= 0);
    const QList<QByteArray> readings = readingsWith(60, {{20, 6}});
    const QByteArray first = replayOf(readings.mid(0, 24));
    QCOMPARE(::write(writer, first.constData(), size_t(first.size())), ssize_t(first.size()));
    QTRY_VERIFY_WITH_TIMEOUT(process.peek(1 << 16).contains("\"state\":\"above\""), 20000);
    QVERIFY(QDir(folder).removeRecursively());
    if (fifo)
        QVERIFY(::mkfifo(QFile::encodeName(folder).constData(), 0600) == 0);
    const QByteArray rest = "tick\n" + replayOf(readings.mid(24));
    QCOMPARE(::write(writer, rest.constData(), size_t(rest.size())), ssize_t(rest.size()));
    ::close(writer);
    QVERIFY(process.waitForFinished(20000));
    QCOMPARE(process.exitCode(), 3);
    QCOMPARE(tableRows(contents(table)).size(), 60);
    const QList<QJsonObject> events = captureEvents(process.readAllStandardOutput());
    QCOMPARE(events.size(), 1);
    QVERIFY(events[0].contains(QStringLiteral("error")));
    QVERIFY(process.readAllStandardError().contains("1 captures could not be written"));
}

// A termination signal in the middle of an excursion: the capture is
// written with the rows recorded so far, and the run ends cleanly.
void TestCaptureLog::aSignalDuringACaptureWritesWhatItHas()
{
    QTemporaryDir dir;
    const QString input = dir.filePath("input");
    QVERIFY(::mkfifo(QFile::encodeName(input).constData(), 0600) == 0);
    const QString table = dir.filePath("run.xls");
    QProcess process;
    process.start(qEnvironmentVariable("MX840_LOG"),
                  QStringList{"--replay", input, "--out", table, "--format", "jsonl"} +
                      captureArguments(dir.path(), 2, 2));
    const int writer = ::open(QFile::encodeName(input).constData(), O_WRONLY | O_CLOEXEC);
    QVERIFY(writer >= 0);
    const QByteArray part = replayOf(readingsWith(30, {{20, 10}}));
    QCOMPARE(::write(writer, part.constData(), size_t(part.size())), ssize_t(part.size()));
    QTRY_VERIFY_WITH_TIMEOUT(process.peek(1 << 16).count("\"No\"") >= 29, 20000);
    ::kill(pid_t(process.processId()), SIGTERM);
    QVERIFY(process.waitForFinished(20000));
    ::close(writer);
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    const QList<std::pair<int, double>> rows = tableRows(contents(table));
    QVERIFY(rows.size() >= 29);
    const QList<QJsonObject> events = captureEvents(process.readAllStandardOutput());
    QCOMPARE(events.size(), 1);
    QCOMPARE(numbersIn(events[0].value(QStringLiteral("file")).toString()), expectedCaptures(rows, 2, 2).first());
}

QTEST_GUILESS_MAIN(TestCaptureLog)
#include "tst_capturelog.moc"

#include "core/app/CaptureFile.h"
#include "core/app/MeterSession.h"
#include "core/app/SessionCapture.h"
#include "core/app/StartUp.h"
#include "core/recording/TableFiles.h"
#include "core/serve/ModbusAnswers.h"
#include "core/serve/ModbusRegisters.h"
#include "core/serve/WebAnswers.h"
#include "core/watch/Capture.h"
#include "core/watch/RunStatistics.h"

#include "InputReportStreams.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

#include <sys/resource.h>

#include <functional>
#include <optional>

#include <sys/stat.h>

namespace {

CapturedRow rowAt(qint64 milliseconds, qint32 no)
{
    ReadingTable::Row row;
    row.No = no;
    row.Value = QString::number(no);
    row.Unit = QStringLiteral("RPM");
    return {row, milliseconds, milliseconds};
}

QList<qint32> numbersOf(const Capture &capture)
{
    QList<qint32> numbers;
    for (const CapturedRow &row : capture.rows)
        numbers << *row.row.No;
    return numbers;
}

// An excursion: raised at `raise`, cleared at `clear` (none: still raised at the end).
struct Excursion
{
    qint64 raise;
    std::optional<qint64> clear;
};

// The captures the rules ask for, worked out from the excursions alone: an
// excursion raised within the after-time of the previous clear joins its
// capture; a capture holds every row from `before` ahead of its first raise
// to `after` past its last clear.
QList<QList<qint32>> expectedCaptures(const QList<qint64> &rowTimes, const QList<Excursion> &excursions, qint64 before,
                                      qint64 after)
{
    QList<std::pair<qint64, std::optional<qint64>>> spans; // from, to (none: to the end)
    for (const Excursion &excursion : excursions) {
        const bool joins = !spans.isEmpty() && spans.last().second && excursion.raise <= *spans.last().second;
        const std::optional<qint64> to = excursion.clear ? std::optional(*excursion.clear + after) : std::nullopt;
        if (joins)
            spans.last().second = to;
        else
            spans.append({excursion.raise - before, to});
    }
    QList<QList<qint32>> captures;
    for (const auto &[from, to] : spans) {
        QList<qint32> rows;
        for (qsizetype i = 0; i < rowTimes.size(); ++i) {
            if (rowTimes[i] >= from && (!to || rowTimes[i] <= *to))
                rows << qint32(i + 1);
        }
        captures << rows;
    }
    return captures;
}

} // namespace

class TestCapture : public QObject
{
    Q_OBJECT

private slots:
    void rowsAroundEveryExcursion();
    void manyRandomExcursions();
    void cutShortIsSaid();
    void aStuckAlarmGoesOnInBoundedCaptures();
    void filesAreWrittenWholeAndAnnounced();
    void unwritableFolders();
    void aFrameAndItsAlarmShareOneTime();
    void anOpenCaptureIsOnTheDiskAsItGoes();
    void aFileThatFailsKeepsTheRowsThatReachedIt();
    void outputsHearTheAlarmWhateverTheirOrder();
};

// Rows every 100 ms; the times in seconds.
void TestCapture::rowsAroundEveryExcursion()
{
    CaptureTrigger trigger({QStringLiteral("x"), 2, 3});
    qint32 no = 0;
    const auto rowsUntil = [&](qint64 ms) {
        while ((no + 1) * 100 <= ms) {
            ++no;
            trigger.rowRecorded(rowAt(no * 100, no));
        }
    };
    rowsUntil(10000);
    trigger.alarmChanged(AlarmState::Above, 10000, {});
    rowsUntil(12000);
    trigger.alarmChanged(AlarmState::Clear, 12000, {});
    rowsUntil(14000);
    // Raised again within the after-time: the same capture goes on, and a
    // jump across (a clear and the other side's raise at once) too.
    trigger.alarmChanged(AlarmState::Above, 14000, {});
    trigger.alarmChanged(AlarmState::Clear, 14000, {});
    trigger.alarmChanged(AlarmState::Below, 14000, {});
    rowsUntil(15000);
    trigger.alarmChanged(AlarmState::Clear, 15000, {});
    rowsUntil(18000);
    QVERIFY(trigger.capturing());
    rowsUntil(18100); // past 15 s + 3 s
    QVERIFY(!trigger.capturing());
    std::vector<Capture> done = trigger.takeComplete();
    QCOMPARE(done.size(), size_t(1));
    QCOMPARE(numbersOf(done[0]).first(), 80); // 8.0 s
    QCOMPARE(numbersOf(done[0]).last(), 180); // 18.0 s
    QCOMPARE(numbersOf(done[0]).size(), 101);
    QVERIFY(done[0].cutShort.isEmpty());

    // The run ends during the next: it is complete with what it has.
    rowsUntil(30000);
    trigger.alarmChanged(AlarmState::Below, 30000, {});
    rowsUntil(30500);
    trigger.end();
    done = trigger.takeComplete();
    QCOMPARE(done.size(), size_t(1));
    QCOMPARE(numbersOf(done[0]), (QList<qint32>{280, 281, 282, 283, 284, 285, 286, 287, 288, 289, 290, 291, 292,
                                                293, 294, 295, 296, 297, 298, 299, 300, 301, 302, 303, 304, 305}));
}

// Random rows, excursions and times against the rules worked out above: no
// row missing, none extra, none in two files unless their times overlap.
void TestCapture::manyRandomExcursions()
{
    QRandomGenerator random(840);
    for (int round = 0; round < 300; ++round) {
        const int before = random.bounded(0, 6);
        const int after = random.bounded(0, 6);
        CaptureTrigger trigger({QStringLiteral("x"), before, after});
        QList<qint64> rowTimes;
        QList<Excursion> excursions;
        std::vector<Capture> captured;
        qint64 now = 0;
        bool raised = false;
        for (int step = 0; step < 400; ++step) {
            now += random.bounded(0, 700);
            if (random.bounded(10) == 0) { // a change of the alarm
                if (raised)
                    excursions.last().clear = now;
                else
                    excursions.append({now, std::nullopt});
                raised = !raised;
                trigger.alarmChanged(raised ? AlarmState::Above : AlarmState::Clear, now, {});
            } else {
                rowTimes << now;
                trigger.rowRecorded(rowAt(now, qint32(rowTimes.size())));
            }
            for (Capture &capture : trigger.takeComplete())
                captured.push_back(std::move(capture));
        }
        trigger.end();
        for (Capture &capture : trigger.takeComplete())
            captured.push_back(std::move(capture));
        QList<QList<qint32>> got;
        for (const Capture &capture : captured)
            got << numbersOf(capture);
        QCOMPARE(got, expectedCaptures(rowTimes, excursions, before * 1000, after * 1000));
    }
}

void TestCapture::cutShortIsSaid()
{
    CaptureTrigger trigger({QStringLiteral("x"), 10, 0});
    trigger.rowRecorded(rowAt(1000, 1));
    trigger.tableEmptied(QStringLiteral("emptied"), 2000);
    trigger.rowRecorded(rowAt(3000, 1));
    trigger.alarmChanged(AlarmState::Above, 5000, {});
    trigger.rowsMissing(QStringLiteral("full"));
    trigger.end();
    std::vector<Capture> done = trigger.takeComplete();
    QCOMPARE(numbersOf(done[0]), QList<qint32>{1}); // the row before the emptying is gone with it
    QCOMPARE(done[0].cutShort, (QStringList{"emptied", "full"}));

    // Emptied longer ago than the before-time: nothing is missing.
    trigger.rowRecorded(rowAt(20000, 2));
    trigger.alarmChanged(AlarmState::Above, 20000, {});
    trigger.end();
    done = trigger.takeComplete();
    QVERIFY(done[0].cutShort.isEmpty());
}

// An alarm that never clears: each capture holds at most the bound, the next
// goes on from the row after, and none of the rows is lost or held twice.
void TestCapture::aStuckAlarmGoesOnInBoundedCaptures()
{
    CaptureTrigger trigger({QStringLiteral("x"), 0, 0});
    trigger.alarmChanged(AlarmState::Above, 0, {});
    const qint32 rows = qint32(2 * kMostCaptureRows + 5);
    for (qint32 no = 1; no <= rows; ++no)
        trigger.rowRecorded(rowAt(no * 100, no));
    QVERIFY(trigger.capturing());
    std::vector<Capture> done = trigger.takeComplete();
    trigger.end();
    for (Capture &last : trigger.takeComplete())
        done.push_back(std::move(last));
    QCOMPARE(done.size(), size_t(3));
    qint32 next = 1;
    for (const Capture &capture : done) {
        QVERIFY(qsizetype(capture.rows.size()) <= kMostCaptureRows);
        for (const CapturedRow &row : capture.rows)
            QCOMPARE(row.row.No, next++);
    }
    QCOMPARE(next, rows + 1);
    QCOMPARE(done[1].cutShort.size(), 2); // from the one before, and into the next
    QCOMPARE(done[2].raisedAt, QDateTime::fromMSecsSinceEpoch(done[1].rows.back().wallMilliseconds));
}

namespace {

// One frame shown by the session, recording a row: `digits` is five digits, the point after the third.
void show(MeterSession &session, const QByteArray &digits)
{
    ModuleState state;
    ConnectionIndicator indicator;
    InputReportReader reader{state, indicator};
    const QList<QByteArray> texts =
        InputReportStreams::feed(reader, InputReportStreams::reportsFor(InputReportStreams::image(digits, 3)));
    QVERIFY(texts.size() == 1);
    session.showText(texts.first());
}

MeterSession &configured(MeterSession &session)
{
    StartUp::Configure(session, QStringLiteral("."), QStringLiteral(":"));
    return session;
}

// The alarm of the sessions below: raised above 100 RPM, cleared under it.
void limitAt100(MeterSession &session)
{
    LimitSettings limits;
    limits.upper = 100;
    session.alarm().setLimits(limits);
}

// A configured session whose alarm is raised above 100 RPM, with a capture
// into a folder of its own, the run's clock being `clock`; what the capture told.
struct CapturingSession
{
    CapturingSession(int beforeSeconds, int afterSeconds, std::function<qint64()> clock)
    {
        configured(session);
        limitAt100(session);
        session.setClock([clock = std::move(clock)] { return ReadTime{clock(), QDateTime::currentMSecsSinceEpoch()}; });
        capture.emplace(session, CaptureSettings{dir.path(), beforeSeconds, afterSeconds},
                        [this](const CaptureOutcome &outcome) { told << outcome; });
    }
    QTemporaryDir dir;
    MeterSession session{QStringLiteral(".")};
    QList<CaptureOutcome> told;
    std::optional<SessionCapture> capture;
};

} // namespace

// On a session: the rows its outlet tells, a file per capture in the table
// layout, announced with the rows' times; two captures raised within one
// second get names of their own.
void TestCapture::filesAreWrittenWholeAndAnnounced()
{
    qint64 clock = 0;
    CapturingSession on(1, 1, [&] { return clock; });
    MeterSession &session = on.session;
    const QList<CaptureOutcome> &told = on.told;
    const QDateTime raisedAt = QDateTime::currentDateTime();
    for (int excursion = 0; excursion < 2; ++excursion) {
        for (int i = 0; i < 30; ++i) {
            clock += 100;
            const bool beyond = i >= 10 && i < 15;
            show(session, beyond ? "15000" : "05000"); // the alarm raised at 10, cleared at 15
        }
    }
    QCOMPARE(told.size(), 2);
    QVERIFY(session.cds1().rowCount() >= 60);
    for (const CaptureOutcome &outcome : told) {
        QVERIFY2(outcome.error.isEmpty(), qPrintable(outcome.error));
        QCOMPARE(outcome.rows, 26); // 1 s before, 0.5 s beyond, 1 s after
        ReadingTable read(64);
        TableLoad load(outcome.file, read);
        QCOMPARE(load.run(), SlicedJob::Status::Done);
        QCOMPARE(read.rowCount(), 26);
        QCOMPARE(read.row(10).Value, QStringLiteral("150.00"));
        const QJsonObject event = QJsonDocument::fromJson(CaptureEventJson(outcome)).object();
        QCOMPARE(event.value(QStringLiteral("rows")).toInt(), 26);
        QCOMPARE(event.value(QStringLiteral("file")).toString(), outcome.file);
        QVERIFY(!event.contains(QStringLiteral("cut")));
    }
    QVERIFY(*told[0].from <= *told[0].to && *told[0].to <= *told[1].from); // the rows' own wall times
    QVERIFY(QFileInfo(told[0].file).fileName().startsWith(raisedAt.toString(QStringLiteral("yyyy-MM-dd_HH"))));
    QVERIFY(told[0].file != told[1].file);
}

void TestCapture::unwritableFolders()
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("fifo"));
    QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
    QVERIFY(CaptureFolderProblem(dir.filePath(QStringLiteral("none")))->contains(QStringLiteral("does not exist")));
    QVERIFY(CaptureFolderProblem(fifo)->contains(QStringLiteral("is not a folder")));
    QVERIFY(!CaptureFolderProblem(dir.path()));

    // The folder goes during the run, with the file being written: the
    // capture is said to have failed.
    const QString gone = dir.filePath(QStringLiteral("gone"));
    QVERIFY(QDir().mkdir(gone));
    MeterSession session(QStringLiteral("."));
    configured(session);
    limitAt100(session);
    QList<CaptureOutcome> told;
    SessionCapture capture(session, {gone, 0, 0}, [&](const CaptureOutcome &outcome) { told << outcome; });
    show(session, "15000"); // raises the alarm
    QVERIFY(QDir(gone).removeRecursively());
    capture.end();
    QCOMPARE(told.size(), 1);
    QVERIFY2(told[0].error.contains(QStringLiteral("was removed")), qPrintable(told[0].error));
    QCOMPARE(capture.failures(), 1);
    QVERIFY(QJsonDocument::fromJson(CaptureEventJson(told[0])).object().contains(QStringLiteral("error")));
}

// With no time either side, a capture holds exactly the rows from the frame
// that raised the alarm to the one that cleared it, even where the run's
// clock moves on at every reading of it: a frame, its row and the alarm it
// changed share the one time the frame was read.
void TestCapture::aFrameAndItsAlarmShareOneTime()
{
    qint64 clock = 0;
    CapturingSession on(0, 0, [&] { return clock += 7; });
    const QList<CaptureOutcome> &told = on.told;
    const QList<QByteArray> readings{"05000", "15000", "16000", "05100", "05200"};
    for (const QByteArray &reading : readings)
        show(on.session, reading);
    QCOMPARE(told.size(), 1);
    ReadingTable read(16);
    TableLoad load(told[0].file, read);
    QCOMPARE(load.run(), SlicedJob::Status::Done);
    QStringList values;
    for (qsizetype row = 0; row < read.rowCount(); ++row)
        values << *read.row(row).Value;
    QCOMPARE(values, (QStringList{"150.00", "160.00", "051.00"}));
}

// A capture still open holds its rows on the disk, each second of the run's
// clock, not in memory: a crash
// leaves them as a table; next to a file or a link of its name, it takes
// another.
void TestCapture::anOpenCaptureIsOnTheDiskAsItGoes()
{
    qint64 clock = 0;
    CapturingSession on(0, 0, [&] { return clock; });
    const QDateTime now = QDateTime::currentDateTime();
    for (const QDateTime &raise : {now, now.addSecs(1)}) // whichever second the alarm is raised in
        QVERIFY(QFile::link(on.dir.filePath(QStringLiteral("elsewhere")), on.dir.filePath(CaptureFileName(raise))));
    show(on.session, "15000"); // raises the alarm
    for (int row = 0; row < 40; ++row) {
        clock += 100;
        show(on.session, "16000");
    }
    // No timer ran (as in a replay pouring frames in): the run's clock alone
    // put the rows on the disk.
    QVERIFY(on.capture->capturing());
    QVERIFY(on.told.isEmpty());
    const QStringList files = QDir(on.dir.path()).entryList({QStringLiteral("*-2.xls")}, QDir::Files);
    QCOMPARE(files.size(), 1);
    ReadingTable read(64);
    TableLoad load(on.dir.filePath(files.first()), read);
    QCOMPARE(load.run(), SlicedJob::Status::Done);
    QCOMPARE(read.rowCount(), 41);
    QCOMPARE(read.row(40).Value, QStringLiteral("160.00"));
    QVERIFY(!QFileInfo::exists(on.dir.filePath(QStringLiteral("elsewhere")))); // the link was not followed

    on.capture->end();
    QCOMPARE(on.told.size(), 1);
    QCOMPARE(on.told[0].rows, 41);
    QCOMPARE(on.told[0].file, on.dir.filePath(files.first()));
}

// The disk takes the header and the first flush, then no more: the rows
// that reached it stay, as a table, and the reason says how many; a file
// that took no row goes.
void TestCapture::aFileThatFailsKeepsTheRowsThatReachedIt()
{
    QTemporaryDir dir;
    const auto row = [](qint32 no) {
        return CapturedRow{{no, QStringLiteral("12:00:00"), QStringLiteral("150.00"), QStringLiteral("RPM")}, 0, 0};
    };
    rlimit before{};
    QVERIFY(::getrlimit(RLIMIT_FSIZE, &before) == 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN); // a write past the limit fails with EFBIG
    rlimit small = before;
    small.rlim_cur = 200;
    QVERIFY(::setrlimit(RLIMIT_FSIZE, &small) == 0);
    CaptureFile kept;
    QVERIFY(kept.create(dir.filePath(QStringLiteral("kept.xls"))));
    kept.add(row(1));
    kept.add(row(2));
    QVERIFY(kept.flush());
    for (qint32 no = 3; no < 20; ++no)
        kept.add(row(no));
    const bool keptClosed = kept.close();
    CaptureFile none;
    QVERIFY(none.create(dir.filePath(QStringLiteral("none.xls"))));
    for (qint32 no = 1; no < 20; ++no)
        none.add(row(no));
    const bool noneClosed = none.close();
    QVERIFY(::setrlimit(RLIMIT_FSIZE, &before) == 0);
    std::signal(SIGXFSZ, oldHandler);

    QVERIFY(!keptClosed && !noneClosed);
    QVERIFY2(kept.errorString().contains(QStringLiteral("the first 2 rows are in the file")),
             qPrintable(kept.errorString()));
    ReadingTable read(16);
    TableLoad load(kept.fileName(), read);
    QCOMPARE(load.run(), SlicedJob::Status::Done);
    QCOMPARE(read.rowCount(), 2);
    QCOMPARE(kept.rows(), 19);
    QVERIFY(!QFileInfo::exists(none.fileName()));
}

namespace {

class NoFigures : public RunFigures
{
public:
    RunStatistics figures;
    const RunStatistics &statistics() override { return figures; }
};

// What the outputs that follow the alarm made of the same frames, on a
// session whose clock is the test's; each output's own record.
struct AlarmOutputs
{
    QList<QByteArray> web;     // the live messages
    QList<QByteArray> modbus;  // the registers after each frame
    QList<QByteArray> changes; // the alarm's news as heard
    QList<qsizetype> captured; // the rows of each capture
};

AlarmOutputs outputsOf(const QList<QByteArray> &readings, bool reversed)
{
    qint64 clock = 0;
    CapturingSession on(0, 0, [&clock] { return clock; });
    const qint64 wallStart = QDateTime(QDate(2026, 12, 15), QTime(10, 0)).toMSecsSinceEpoch();
    on.session.setClock([&clock, wallStart] { return ReadTime{clock, wallStart + clock}; });
    NoFigures figures;
    WebAnswers web(on.session, figures);
    ModbusAnswers modbus(on.session, figures, [&on] { return on.capture->capturing(); });
    on.session.setMonotonicClock([&clock] { return clock; });
    AlarmOutputs heard;
    std::vector<SessionOutlet::Subscriber> followers{
        [&](const SessionNews &news) { heard.web += web.hear(news); },
        [&](const SessionNews &news) {
            if (news.kind == SessionNews::Kind::AlarmChanged)
                heard.changes << AlarmStateName(news.alarm.state).toUtf8() + ' ' +
                                     QByteArray::number(news.at.runMilliseconds);
        },
    };
    if (reversed)
        std::reverse(followers.begin(), followers.end());
    std::vector<SessionOutlet::Subscription> subscriptions;
    for (const SessionOutlet::Subscriber &follower : followers)
        subscriptions.push_back(on.session.outlet().subscribe(follower));
    // The capture, made first, subscribed first; made again, it comes last.
    if (reversed)
        on.capture.emplace(on.session, CaptureSettings{on.dir.path(), 0, 0},
                           [&on](const CaptureOutcome &outcome) { on.told << outcome; });
    for (const QByteArray &reading : readings) {
        clock += 100;
        show(on.session, reading);
        // As a PLC reads them: between frames.
        const ModbusMap::Registers registers = ModbusMap::registersOf(modbus.reading());
        heard.modbus << QByteArray(reinterpret_cast<const char *>(registers.data()),
                                   qsizetype(registers.size() * sizeof(registers[0])));
    }
    on.capture->end();
    for (const CaptureOutcome &outcome : on.told)
        heard.captured << outcome.rows;
    return heard;
}

} // namespace

// The outputs that follow the alarm (the web's messages, the Modbus
// registers, the capture, the alarm's news) make the same of the same frames
// whatever order they subscribed in: each finds the alarm as the frame left it.
void TestCapture::outputsHearTheAlarmWhateverTheirOrder()
{
    const QList<QByteArray> readings{"05000", "15000", "16000", "05000", "15000", "05100"};
    const AlarmOutputs inOrder = outputsOf(readings, false);
    const AlarmOutputs reversed = outputsOf(readings, true);
    QCOMPARE(inOrder.changes, (QList<QByteArray>{"above 200", "clear 400", "above 500", "clear 600"}));
    QCOMPARE(inOrder.captured, (QList<qsizetype>{3, 2}));
    QCOMPARE(reversed.changes, inOrder.changes);
    QCOMPARE(reversed.captured, inOrder.captured);
    QCOMPARE(reversed.web, inOrder.web);
    QCOMPARE(reversed.modbus, inOrder.modbus);
    QVERIFY(inOrder.web.size() > readings.size());
}

QTEST_GUILESS_MAIN(TestCapture)
#include "tst_capture.moc"

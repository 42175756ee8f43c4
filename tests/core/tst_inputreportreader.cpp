/*
 * Checks the reader that turns raw input reports into display text. The low nibble of each
 * report's first byte is a count digit: counts 1 to 9 add that many bytes to a frame collector,
 * and any other digit, or an empty report, closes the frame. A closed frame of 27 well-formed
 * bytes yields one display string. The tests drive the reader through `feed`, which returns the
 * texts shown, and then inspect FrameCollecting, FrameHex and FrameNibbles along with the
 * ModuleState and ConnectionIndicator it shares. They also cover the probe path and the
 * InputReportText formatter.
 */
#include "InputReportStreams.h"
#include "core/common/ModuleState.h"
#include "core/link/InputReportText.h"

#include <QRandomGenerator>
#include <QTest>

using namespace InputReportStreams;

namespace {

// Each int is cut to one char, so byte tables can be written as plain hex literals.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray result;
    for (int v : values)
        result.append(char(v));
    return result;
}

// The 27 meter bytes of the frame showing "12345" with a point after "12",
// as the meter sends them: a lead byte, then a nibble in each byte's low half
// — the main digits right to left ("3D" 5, "65" 4, "7C" 3, "DE" 2 with its
// point, "60" 1), the blank small digits, the flags "0001" — and CR LF.
QByteArray frameBytes()
{
    return bytes({0x30, 0x33, 0x3D, 0x36, 0x35, 0x37, 0x3C, 0x3D, 0x3E, 0x36, 0x30, 0x30, 0x30, 0x30,
                  0x30, 0x30, 0x30, 0x30, 0x30, 0x30, 0x30, 0x30, 0x30, 0x30, 0x31, 0x0D, 0x0A});
}
// The text the reader yields for frameBytes(); every case expecting a shown frame compares against
// it.
const QByteArray kExpectedDisplay = "543212GGGGG50001DA";

// Cuts meter bytes into data-carrying reports of the given sizes, then closes
// the frame with a report whose count digit is 0.
QList<QByteArray> cut(const QByteArray &meter, const QList<int> &sizes)
{
    // For example, sizes {7, 7, 7, 6} give reports of 8, 8, 8 and 7 bytes, which together carry
    // all 27 meter bytes, followed by the closer.
    QList<QByteArray> reports;
    qsizetype at = 0;
    for (int n : sizes) {
        // The lead byte is 0xF0 OR'ed with the size, so the size becomes the count digit in the
        // low nibble.
        reports.append(char(0xF0 | n) + meter.mid(at, n));
        at += n;
    }
    // The closer has count digit 0, padded with seven zero bytes.
    reports.append(bytes({0xF0, 0, 0, 0, 0, 0, 0, 0}));
    return reports;
}

// The reader is built from references to state and indicator, so they must be declared before it;
// members are initialized in declaration order.
struct Fixture
{
    ModuleState state;
    ConnectionIndicator indicator;
    InputReportReader reader{state, indicator};
};

} // namespace

class TestInputReportReader : public QObject
{
    Q_OBJECT

private slots:
    void reportText_data();
    void reportText();
    void frameIsShownWhenItCloses();
    void streams_data();
    void streams();
    void reportCountFollowsReports_data();
    void reportCountFollowsReports();
    void indicatorFollowsReportsAndFrames();
    void arbitraryReportsNeverShowAnything();
    void probeLogsButNeverDecodes();
    void endlessDataStaysOneFrame();
};

void TestInputReportReader::reportText_data()
{
    QTest::addColumn<int>("reportId");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArray>("text");
    // The text is "R ", the id as two upper-case hex digits and two spaces, then each byte as two
    // hex digits and a space; with no data only the prefix remains.
    QTest::newRow("no data") << 0 << QByteArray() << QByteArray("R 00  ");
    QTest::newRow("eight bytes") << 0 << bytes({0xF7, 0x30, 0x37, 0x3B, 0x36, 0x30, 0x35, 0x3E})
                                 << QByteArray("R 00  F7 30 37 3B 36 30 35 3E ");
    QTest::newRow("upper-case id") << 0xAB << bytes({0x0a}) << QByteArray("R AB  0A ");
}

void TestInputReportReader::reportText()
{
    QFETCH(int, reportId);
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, text);
    QCOMPARE(
        InputReportText(quint8(reportId), reinterpret_cast<const quint8 *>(data.constData()), quint16(data.size())),
        text);
}

void TestInputReportReader::frameIsShownWhenItCloses()
{
    Fixture f;
    const QList<QByteArray> reports = cut(frameBytes(), {7, 7, 7, 6});
    // All 27 bytes are present after four reports, yet nothing shows until the closing report
    // arrives.
    for (int i = 0; i < 4; ++i)
        QVERIFY(feed(f.reader, {reports[i]}).isEmpty());
    QCOMPARE(feed(f.reader, {reports[4]}), QList<QByteArray>{kExpectedDisplay});
    // After showing, collection stops and the hex buffer is emptied, while the 27 decoded nibbles
    // stay readable.
    QVERIFY(!f.reader.FrameCollecting);
    QVERIFY(f.reader.FrameHex.isEmpty());
    QCOMPARE(f.reader.FrameNibbles.size(), 27);
}

void TestInputReportReader::streams_data()
{
    QTest::addColumn<QList<QByteArray>>("reports");
    QTest::addColumn<int>("reportId");
    QTest::addColumn<int>("shown");

    const QByteArray frame = frameBytes();
    // Each high nibble becomes A while the low nibble is kept; the case still shows a frame, so
    // only low nibbles are read.
    QByteArray highNibbles = frame;
    for (char &c : highNibbles)
        c = char((c & 0x0F) | 0xA0);

    QTest::newRow("7+7+7+6 bytes") << cut(frame, {7, 7, 7, 6}) << 0 << 1;
    QTest::newRow("9-byte counts") << cut(frame, {9, 9, 9}) << 0 << 1;
    QTest::newRow("report id 5") << cut(frame, {7, 7, 7, 6}) << 5 << 1;
    QTest::newRow("report id FF") << cut(frame, {7, 7, 7, 6}) << 0xFF << 1;
    QTest::newRow("arbitrary high nibbles") << cut(highNibbles, {7, 7, 7, 6}) << 0 << 1;
    // One byte short of a frame: the close shows nothing.
    QTest::newRow("26 bytes dropped") << cut(frame.left(26), {7, 7, 7, 5}) << 0 << 0;
    QTest::newRow("28 bytes: first 27 used") << cut(frame + "\x33", {7, 7, 7, 7}) << 0 << 1;
    // The 54 bytes are not closed between the two frames, so only one text appears.
    QTest::newRow("two frames without a gap") << cut(frame + frame, {9, 9, 9, 9, 9, 9}) << 0 << 1;
    QTest::newRow("frame caught in the middle") << cut(frame.mid(8), {7, 7, 5}) << 0 << 0;
    // These cases swap or alter the last two bytes; only low nibbles of D then A, whatever the
    // high nibbles, let the frame show.
    QTest::newRow("missing DA") << cut(frame.left(25) + "\x0A\x0D", {7, 7, 7, 6}) << 0 << 0;
    QTest::newRow("D and not A") << cut(frame.left(25) + "\x0D\x0B", {7, 7, 7, 6}) << 0 << 0;
    QTest::newRow("A and not D") << cut(frame.left(25) + "\x0C\x0A", {7, 7, 7, 6}) << 0 << 0;
    QTest::newRow("CR LF with high nibbles") << cut(frame.left(25) + "\x3D\x3A", {7, 7, 7, 6}) << 0 << 1;

    // A count larger than the bytes present takes the bytes present.
    QList<QByteArray> shortReports;
    // Each report claims 9 bytes but holds 3, so nine reports carry the 27 bytes and an empty
    // report closes them.
    for (qsizetype at = 0; at < frame.size(); at += 3)
        shortReports.append(char(0xF9) + frame.mid(at, 3));
    shortReports.append(QByteArray());
    QTest::newRow("count beyond the report") << shortReports << 0 << 1;

    // Every non-data count digit closes the frame: 0 and A..F, and an empty report.
    for (int digit : {0x0, 0xA, 0xB, 0xC, 0xD, 0xE, 0xF}) {
        QList<QByteArray> reports = cut(frame, {7, 7, 7, 6});
        // The high nibble is 5, not F, so closing depends on the low nibble alone.
        reports.last() = bytes({0x50 | digit});
        QTest::addRow("closed by count digit %X", digit) << reports << 0 << 1;
    }
    QList<QByteArray> emptyClose = cut(frame, {7, 7, 7, 6});
    emptyClose.last() = QByteArray();
    QTest::newRow("closed by an empty report") << emptyClose << 0 << 1;

    QTest::newRow("non-data reports only")
        << QList<QByteArray>{QByteArray(), bytes({0xF0}), bytes({0x0C, 1, 2})} << 0 << 0;
    QTest::newRow("never closed") << cut(frame, {7, 7, 7, 6}).mid(0, 4) << 0 << 0;
}

void TestInputReportReader::streams()
{
    QFETCH(QList<QByteArray>, reports);
    QFETCH(int, reportId);
    QFETCH(int, shown);
    Fixture f;
    const QList<QByteArray> texts = feed(f.reader, reports, quint8(reportId));
    QCOMPARE(texts.size(), shown);
    for (const QByteArray &text : texts)
        QCOMPARE(text, kExpectedDisplay);
}

void TestInputReportReader::reportCountFollowsReports_data()
{
    QTest::addColumn<QList<QByteArray>>("reports");
    QTest::addColumn<int>("reportCount");
    QTest::newRow("empty report counts nothing") << QList<QByteArray>{QByteArray(), QByteArray()} << 0;
    // 0x0E counts as non-data even with a byte after it, and so does 0xFA.
    QTest::newRow("non-data reports count") << QList<QByteArray>{bytes({0xF0}), bytes({0x0E, 1}), bytes({0xFA})} << 3;
    QTest::newRow("data-carrying report resets")
        << QList<QByteArray>{bytes({0xF0}), bytes({0xF0}), bytes({0xF1, 0x33})} << 0;
    QTest::newRow("counts again after data")
        << QList<QByteArray>{bytes({0xF1, 0x33}), bytes({0xF0}), QByteArray(), bytes({0xF0})} << 2;
}

void TestInputReportReader::reportCountFollowsReports()
{
    QFETCH(QList<QByteArray>, reports);
    QFETCH(int, reportCount);
    Fixture f;
    f.state.WatchdogTicks = 17;
    feed(f.reader, reports);
    // Empty reports leave ReportCount alone, each non-data report adds one, and a data-carrying
    // report resets it to 0.
    QCOMPARE(f.state.ReportCount, reportCount);
}

void TestInputReportReader::indicatorFollowsReportsAndFrames()
{
    Fixture f;
    f.state.WatchdogTicks = 30;
    QVERIFY(f.indicator.CONokNVisible());
    f.indicator.showCONok(); // as a shown frame does
    // One data-carrying report switches the indicator from CONok to CONokN, zeroes WatchdogTicks
    // from 30 and starts collecting.
    feed(f.reader, {bytes({0xF1, 0x30})});
    QVERIFY(f.indicator.CONokNVisible());
    QVERIFY(!f.indicator.CONokVisible());
    QCOMPARE(f.state.WatchdogTicks, 0);
    QVERIFY(f.reader.FrameCollecting);
}

void TestInputReportReader::arbitraryReportsNeverShowAnything()
{
    // Random reports of 0 to 64 bytes: the odds of a well-formed frame are nil,
    // and nothing may crash or be shown.
    Fixture f;
    // A fixed seed makes the 20000 reports the same on every run.
    QRandomGenerator random(840);
    for (int i = 0; i < 20000; ++i) {
        QByteArray report(random.bounded(65), '\0');
        for (char &c : report)
            c = char(random.bounded(256));
        if (!report.isEmpty() && random.bounded(4) == 0)
            report[0] = char(report[0] & 0xF0); // close frames often
        const QList<QByteArray> shown = feed(f.reader, {report}, quint8(random.bounded(256)));
        QVERIFY2(shown.isEmpty(), shown.value(0).constData());
        // The collector never holds more than one frame: 27 nibbles, or 54 hex characters.
        QVERIFY(f.reader.FrameNibbles.size() <= 27);
        QVERIFY(f.reader.FrameHex.size() <= 2 * 27);
    }
}

// Data that never closes its frame: the collector holds one frame's bytes, no
// more, and the frame still shows once it is closed.
void TestInputReportReader::endlessDataStaysOneFrame()
{
    Fixture f;
    // Three 9-byte reports hold a whole frame; the 100000 reports after it leave FrameHex at 54
    // characters, so the first 27 bytes are kept and the later ones dropped.
    const QList<QByteArray> reports = cut(frameBytes(), {9, 9, 9});
    feed(f.reader, reports.mid(0, 3));
    for (int i = 0; i < 100000; ++i)
        feed(f.reader, {bytes({0xF9, 1, 2, 3, 4, 5, 6, 7, 8, 9})});
    QCOMPARE(f.reader.FrameHex.size(), 2 * 27);
    QCOMPARE(feed(f.reader, {reports.last()}), QList<QByteArray>{kExpectedDisplay});
}

void TestInputReportReader::probeLogsButNeverDecodes()
{
    Fixture f;
    f.state.WatchdogTicks = 12;
    QList<QByteArray> logged;
    for (const QByteArray &report : cut(frameBytes(), {7, 7, 7, 6})) {
        const auto *data = reinterpret_cast<const quint8 *>(report.constData());
        // ReadProbe returns a line for a report it logs and nothing otherwise.
        if (auto line = f.reader.ReadProbe(1, data, quint16(report.size())))
            logged.append(*line);
    }
    // Only the four data-carrying reports are logged. The last of them holds 7 bytes, so its line
    // is the 6-character prefix plus three characters per byte.
    QCOMPARE(logged.size(), 4);
    QVERIFY(logged[0].startsWith("R 01  F7 "));
    QCOMPARE(logged[3].size(), 6 + 3 * 7);
    // Probing leaves the watchdog count, the indicator and frame collection untouched.
    QCOMPARE(f.state.WatchdogTicks, 12);
    QVERIFY(f.indicator.CONokNVisible());
    QCOMPARE(f.reader.FrameNibbles.size(), 14);
    QVERIFY(!f.reader.FrameCollecting);
}

QTEST_APPLESS_MAIN(TestInputReportReader)
#include "tst_inputreportreader.moc"

/*
 * Tests the serving side of the program: RunTrend's per-column summaries are checked against a
 * pass over every row, and WebAnswers' HTTP answers, live messages and metrics are checked for a
 * MeterSession driven by display texts. Further tests cover the token comparison, the Modbus
 * register map, ModbusAnswers following the session, and the Modbus TCP and WebSocket frame
 * checkers, which are each fed a stream whole and again a byte at a time. A test that needs ages
 * swaps the session's monotonic clock for a local `now` in milliseconds. Each WebAnswers hears
 * session news only through an outlet subscription made before `showText`, held in a local for the
 * rest of the test.
 */
#include "core/app/MeterSession.h"
#include "core/chart/RunTrend.h"
#include "core/serve/ModbusAnswers.h"
#include "core/serve/ModbusFrames.h"
#include "core/serve/ModbusRegisters.h"
#include "core/serve/WebAnswers.h"
#include "core/serve/WebSocketFrames.h"
#include "core/watch/RunStatistics.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTest>

#include <algorithm>

namespace {

// Builds one table row: number, a "10:00:SS" time with SS = no % 60, the value text and the unit.
// Row No 100000 gets 100000 % 60 = 40, so "10:00:40".
ReadingTable::Row row(qint32 no, const QString &value, const QString &unit = QStringLiteral("RPM"))
{
    return {no, QStringLiteral("10:00:%1").arg(no % 60, 2, 10, QLatin1Char('0')), value, unit};
}

// The trend worked out from every row, for comparison.
std::vector<std::optional<std::array<double, 4>>> everyRow(const ReadingTable &table, int columns, const QString &unit)
{
    // One optional entry per column; a column no row reaches stays empty, which the trend must
    // report as count 0.
    std::vector<std::optional<std::array<double, 4>>> expected;
    expected.resize(size_t(columns));
    const qsizetype rows = table.rowCount();
    for (qsizetype r = 0; r < rows; ++r) {
        // Column 3 holds the unit; rows in any other unit count nowhere.
        if (table.text(r, 3) != unit)
            continue;
        bool ok = false;
        const double value = table.text(r, 2).value_or(QString()).toDouble(&ok);
        if (!ok)
            continue;
        // Rows split evenly by integer division. With 10 rows in 3 columns, rows 0..3 go to column
        // 0, rows 4..6 to column 1 and rows 7..9 to column 2 (7*3/10 = 2).
        auto &column = expected[size_t(r * columns / rows)]; // the column whose range holds r
        // The array holds minimum, maximum, first and last. `first` is set once by the first row;
        // `last` is overwritten by each later row.
        if (!column)
            column = std::array<double, 4>{value, value, value, value};
        else
            *column = {std::min((*column)[0], value), std::max((*column)[1], value), (*column)[2], value};
    }
    return expected;
}

// Returns the public `figures` member, so a test fills it with `add` before asking and the answer
// code reads exactly those values.
class FixedFigures : public RunFigures
{
public:
    RunStatistics figures;
    const RunStatistics &statistics() override { return figures; }
};

// Limits that a reading of 1500 RPM is above.
LimitSettings upperAt1000()
{
    LimitSettings limits;
    // Only the upper limit is set; the 1500 RPM frame below is over it, so the alarm goes to
    // "above".
    limits.upper = 1000;
    return limits;
}

// A display text in the decoder's output form. The five main digits come rightmost first, so
// "00510" reads "01500". The sixth character, "5", means no point. Five blank small digits and
// their "5" follow, then the flag digits and "DA".
const QByteArray k1500Rpm = "005105000005"
                            "0201DA";

// A body that does not parse gives an empty object, so the key lookups after it fail the
// comparisons instead of crashing.
QJsonObject json(const QByteArray &bytes)
{
    return QJsonDocument::fromJson(bytes).object();
}

} // namespace

class TestServe : public QObject
{
    Q_OBJECT
private slots:
    void trendAgreesWithEveryRow_data();
    void trendAgreesWithEveryRow();
    void trendKeepsASpike();
    void trendFollowsTheTable();
    void requests_data();
    void requests();
    void rowsAndTheirTimes();
    void liveMessages();
    void metrics();
    void tokens_data();
    void tokens();
    void modbusRegisters_data();
    void modbusRegisters();
    void modbusFollowsTheSession();
    void statisticsAreWrittenAsTheWindowWritesThem();
    void everyPlaceCallsAReadingOldAtOneAge_data();
    void everyPlaceCallsAReadingOldAtOneAge();
    void modbusFramesAreChecked_data();
    void modbusFramesAreChecked();
    void webSocketFramesAreChecked_data();
    void webSocketFramesAreChecked();
    void webSocketFramesAreWritten();
};

void TestServe::trendAgreesWithEveryRow_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("columns");
    QTest::addColumn<bool>("mixed");
    // 63, 64 and 65 sit around the 64 given to each ReadingTable. 10007 does not divide by 3, 64
    // or 600, so the column ranges come out uneven. 0 and 1 rows test empty and single-row tables.
    for (const int rows : {0, 1, 63, 64, 65, 1000, 10007})
        for (const int columns : {1, 3, 64, 600})
            for (const bool mixed : {false, true})
                QTest::addRow("%d rows, %d columns%s", rows, columns, mixed ? ", two units" : "")
                    << rows << columns << mixed;
}

// Blocks whole and cut, empty columns, rows in another unit and overloads:
// the same figures as reading every row.
void TestServe::trendAgreesWithEveryRow()
{
    QFETCH(int, rows);
    QFETCH(int, columns);
    QFETCH(bool, mixed);
    // The seed comes from the row and column counts, so each data row sees the same values on
    // every run.
    QRandomGenerator random(quint32(rows * 31 + columns));
    ReadingTable table(64);
    for (int i = 0; i < rows; ++i) {
        // In the mixed case every third block of 50 rows (rows 50..99, 200..249, ...) is in PCS.
        const bool other = mixed && (i / 50) % 3 == 1;
        // About one row in twenty is an overload, which counts in no column.
        const bool overload = random.bounded(20) == 0;
        // `bounded(100000) / 10.0` gives values from 0.0 to 9999.9 with one decimal.
        table.append(row(i + 1, overload ? QStringLiteral("0L") : QString::number(random.bounded(100000) / 10.0),
                         other ? QStringLiteral("PCS") : QStringLiteral("RPM")));
    }
    // The argument is the decimal separator used to read the values; it matches the "." the rows
    // are written with.
    RunTrend trend(QStringLiteral("."));
    trend.catchUp(table, 77); // a slice first, then the rest
    trend.catchUp(table, rows);
    // PCS is checked even when no row carries it; then every column must come out empty.
    for (const QString &unit : {QStringLiteral("RPM"), QStringLiteral("PCS")}) {
        const Trend got = trend.trend(table, columns, unit);
        const auto expected = everyRow(table, columns, unit);
        QCOMPARE(got.columns.size(), expected.size());
        for (size_t c = 0; c < expected.size(); ++c) {
            const TrendColumn &column = got.columns[c];
            // A column with no readable row in the unit must report count 0; a column with one
            // must report count above 0.
            QCOMPARE(column.count > 0, expected[c].has_value());
            if (expected[c])
                QCOMPARE((std::array<double, 4>{column.minimum, column.maximum, column.first, column.last}),
                         *expected[c]);
        }
    }
}

void TestServe::trendKeepsASpike()
{
    ReadingTable table(64);
    // 100000 rows over 100 columns put 1000 rows in each column. Row index 54321 (No 54322) lands
    // in column 54 (54321*100/100000 = 54), so only that column's maximum may be 5000.
    for (int i = 0; i < 100000; ++i)
        table.append(row(i + 1, i == 54321 ? QStringLiteral("5000.0") : QStringLiteral("1000.0")));
    RunTrend trend(QStringLiteral("."));
    trend.catchUp(table, table.rowCount());
    const Trend got = trend.trend(table, 100, QStringLiteral("RPM"));
    QCOMPARE(got.columns[54].maximum, 5000.0);
    QCOMPARE(got.columns[53].maximum, 1000.0);
    // `first.row` and `last.row` are zero-based table indices, while the row numbers start at 1.
    QCOMPARE(got.first.row, 0);
    QCOMPARE(got.last.row, 99999);
    QCOMPARE(got.last.time, QStringLiteral("10:00:40")); // row No 100000
}

void TestServe::trendFollowsTheTable()
{
    ReadingTable table(64);
    // This trend reads "," as the decimal point, so "2,5" is 2.5.
    RunTrend trend(QStringLiteral(","));
    table.append(row(1, QStringLiteral("1,5")));
    trend.catchUp(table, 100);
    table.append(row(2, QStringLiteral("2,5")));
    // After the append the trend is behind the table until the next `catchUp`.
    QVERIFY(!trend.caughtUp(table));
    trend.catchUp(table, 100);
    QCOMPARE(trend.trend(table, 1, QStringLiteral("RPM")).columns[0].maximum, 2.5);
    // After the table is cleared and refilled, `catchUp` must work from the new content: the old
    // RPM rows must not leak into the PCS trend.
    table.clear();
    table.append(row(1, QStringLiteral("7,0"), QStringLiteral("PCS")));
    trend.catchUp(table, 100);
    QCOMPARE(trend.lastUnit(table), QStringLiteral("PCS"));
    const Trend got = trend.trend(table, 2, QStringLiteral("PCS"));
    QCOMPARE(got.rows, 1);
    QCOMPARE(got.columns[0].minimum, 7.0); // one row in two columns: the first
    QCOMPARE(got.columns[1].count, 0);
    // When no row has the unit, `first.row` is -1.
    QCOMPARE(trend.trend(table, 2, QStringLiteral("RPM")).first.row, -1);
}

void TestServe::requests_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("query");
    QTest::addColumn<int>("status");
    QTest::newRow("reading") << "/api/reading"
                             << "" << 200;
    QTest::newRow("stats") << "/api/stats"
                           << "" << 200;
    // `count` is accepted up to 10000. 10001, a negative `from`, trailing letters and a value too
    // large for an integer all give 400.
    QTest::newRow("rows") << "/api/rows"
                          << "from=0&count=10000" << 200;
    QTest::newRow("rows, too many") << "/api/rows"
                                    << "count=10001" << 400;
    QTest::newRow("rows, negative") << "/api/rows"
                                    << "from=-1" << 400;
    QTest::newRow("rows, not a number") << "/api/rows"
                                        << "from=1x" << 400;
    QTest::newRow("rows, huge") << "/api/rows"
                                << "from=99999999999999999999999" << 400;
    // `columns` is accepted from 1 to 4096; 0, 4097 and an empty value all give 400.
    QTest::newRow("trend") << "/api/trend"
                           << "columns=4096&unit=RPM" << 200;
    QTest::newRow("trend, no columns") << "/api/trend"
                                       << "columns=0" << 400;
    QTest::newRow("trend, too wide") << "/api/trend"
                                     << "columns=4097" << 400;
    QTest::newRow("trend, empty") << "/api/trend"
                                  << "columns=" << 400;
    QTest::newRow("metrics") << "/metrics"
                             << "" << 200;
    QTest::newRow("unknown") << "/api/nothing"
                             << "" << 404;
    // Only the known paths are answered; a path through ".." is not resolved to one, so it gets
    // 404 like any other unknown path.
    QTest::newRow("a way up") << "/api/../api/reading"
                              << "" << 404;
    QTest::newRow("a file") << "/etc/passwd"
                            << "" << 404;
}

void TestServe::requests()
{
    QFETCH(QString, path);
    QFETCH(QString, query);
    QFETCH(int, status);
    MeterSession session(QStringLiteral("."), 64);
    FixedFigures figures;
    WebAnswers answers(session, figures);
    // The frame is shown before asking, so every endpoint has a reading to report.
    session.showText(k1500Rpm);
    const WebAnswer answer = answers.answer(path, QUrlQuery(query));
    QCOMPARE(answer.status, status);
    // JSON answers must parse to an object; other content types, such as /metrics, are only
    // checked for their status.
    if (answer.contentType == "application/json")
        QVERIFY(QJsonDocument::fromJson(answer.body).isObject());
}

void TestServe::rowsAndTheirTimes()
{
    MeterSession session(QStringLiteral("."), 64);
    FixedFigures figures;
    WebAnswers answers(session, figures);
    // This row is appended straight to the table before any subscription, so `answers` never heard
    // it and has no recording moment for it.
    session.cds1().append(row(1, QStringLiteral("1.0"))); // opened from a file: no moment of recording
    const SessionOutlet::Subscription subscribed =
        session.outlet().subscribe([&answers](const SessionNews &news) { answers.hear(news); });
    session.showText(k1500Rpm);
    const QJsonObject rows = json(answers.answer(QStringLiteral("/api/rows"), QUrlQuery()).body);
    // Two rows: the one appended directly and the one the frame recorded.
    QCOMPARE(rows[u"total"].toInt(), 2);
    const QJsonArray list = rows[u"rows"].toArray();
    QCOMPARE(list.size(), 2);
    QVERIFY(list[0].toObject()[u"timestamp"].isNull());
    // `Value` keeps the meter's text with its leading zero; `number` is the parsed value.
    QCOMPARE(list[1].toObject()[u"Value"].toString(), QStringLiteral("01500")); // as the meter shows it
    QCOMPARE(list[1].toObject()[u"number"].toDouble(), 1500.0);
    QVERIFY(!list[1].toObject()[u"timestamp"].toString().isEmpty());
    // `from` counts rows from 0, so 2 is past both rows and the list is empty.
    const QJsonObject past = json(answers.answer(QStringLiteral("/api/rows"), QUrlQuery("from=2")).body);
    QVERIFY(past[u"rows"].toArray().isEmpty());
}

// A frame's message carries the reading and the alarm as the frame left
// it; the row it recorded comes first, the alarm it raised after; frames
// that stop coming are told within a look.
void TestServe::liveMessages()
{
    MeterSession session(QStringLiteral("."), 64);
    session.alarm().setLimits(upperAt1000());
    FixedFigures figures;
    WebAnswers answers(session, figures);
    qint64 now = 0;
    // The clock returns `now` in milliseconds, so the test sets the frame's age directly.
    session.setMonotonicClock([&now] { return now; });
    QList<QJsonObject> heard;
    const SessionOutlet::Subscription subscribed = session.outlet().subscribe([&](const SessionNews &news) {
        for (const QByteArray &message : answers.hear(news))
            heard << json(message);
    });
    // One frame gives four messages in this order: the recorded row, the frame, the alarm it
    // raised, and the connection becoming live.
    session.showText(k1500Rpm);
    QCOMPARE(heard.size(), 4);
    QCOMPARE(heard[0][u"type"].toString(), QStringLiteral("row"));
    QCOMPARE(heard[0][u"row"].toObject()[u"No"].toInt(), 1);
    QCOMPARE(heard[1][u"type"].toString(), QStringLiteral("frame"));
    const QJsonObject reading = heard[1][u"reading"].toObject();
    QCOMPARE(reading[u"value"].toDouble(), 1500.0);
    QCOMPARE(reading[u"unit"].toString(), QStringLiteral("RPM"));
    QCOMPARE(reading[u"alarm"].toObject()[u"state"].toString(), QStringLiteral("above"));
    QCOMPARE(heard[2][u"type"].toString(), QStringLiteral("alarm"));
    QCOMPARE(heard[2][u"state"].toString(), QStringLiteral("above"));
    QCOMPARE(heard[3][u"type"].toString(), QStringLiteral("connection"));
    QCOMPARE(heard[3][u"connected"].toBool(), true);
    // While the last frame is fresh, `look` has nothing to report.
    QVERIFY(answers.look().isEmpty());
    // 2500 ms is past the 2 s freshness age, so the next `look` reports the disconnection once.
    now = 2500;
    const QByteArrayList later = answers.look();
    QCOMPARE(later.size(), 1);
    QCOMPARE(json(later[0])[u"connected"].toBool(), false);
    // 2500 ms since the frame is reported as 2.5 seconds.
    QCOMPARE(json(answers.answer(QStringLiteral("/api/reading"), {}).body)[u"secondsSinceFrame"].toDouble(), 2.5);
}

void TestServe::metrics()
{
    MeterSession session(QStringLiteral("."), 64);
    FixedFigures figures;
    WebAnswers answers(session, figures);
    const SessionOutlet::Subscription subscribed =
        session.outlet().subscribe([&answers](const SessionNews &news) { answers.hear(news); });
    session.showText(k1500Rpm);
    const WebAnswer answer = answers.answer(QStringLiteral("/metrics"), {});
    // The Prometheus text exposition format, version 0.0.4.
    QVERIFY(answer.contentType.startsWith("text/plain; version=0.0.4"));
    const QByteArrayList lines = answer.body.split('\n');
    // Each line must appear exactly, labels and spacing included; the alarm is "clear" here
    // because no limits are set.
    for (const QByteArray &line : {QByteArray("mx840_reading{unit=\"RPM\"} 1500"), QByteArray("mx840_rows 1"),
                                   QByteArray("mx840_frames_shown_total 1"), QByteArray("mx840_connected 1"),
                                   QByteArray("mx840_alarm{state=\"clear\"} 0")})
        QVERIFY2(lines.contains(line), line.constData());
    QVERIFY(!answer.body.contains("mx840_mqtt_rows_waiting")); // without MQTT
}

void TestServe::tokens_data()
{
    QTest::addColumn<QByteArray>("given");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<bool>("same");
    // Only equal, non-empty tokens match. A prefix, a longer token and an empty expected token all
    // fail, even when the given token is empty too.
    QTest::newRow("same") << QByteArray("s3cret") << QByteArray("s3cret") << true;
    QTest::newRow("one byte off") << QByteArray("s3cres") << QByteArray("s3cret") << false;
    QTest::newRow("a prefix") << QByteArray("s3c") << QByteArray("s3cret") << false;
    QTest::newRow("longer") << QByteArray("s3crets3cret") << QByteArray("s3cret") << false;
    QTest::newRow("none given") << QByteArray() << QByteArray("s3cret") << false;
    QTest::newRow("none set") << QByteArray() << QByteArray() << false;
}

void TestServe::tokens()
{
    QFETCH(QByteArray, given);
    QFETCH(QByteArray, expected);
    QFETCH(bool, same);
    QCOMPARE(SameToken(given, expected), same);
}

using ModbusWords = QList<quint16>;

void TestServe::modbusRegisters_data()
{
    QTest::addColumn<ModbusReading>("reading");
    QTest::addColumn<ModbusWords>("words"); // registers 0 to 21

    ModbusReading live;
    live.value = 1234.5;
    live.decimals = 1;
    live.unit = QStringLiteral("RPM");
    live.rangeMultiplier = QStringLiteral("X 100");
    live.connected = true;
    live.fresh = true;
    live.secondsSinceFrame = 0.4;
    live.hold = true;
    live.alarm = AlarmState::Above;
    live.framesShown = 65537;
    live.rowsRecorded = 70000;
    live.figures = ModbusReading::Figures{3, 0.5, 1234.5, 2.0};
    // 1234.5 is the float 0x449A5000, written high word first in words 0-1 and low word first in
    // words 2-3. Words 4-5 hold 12345, the value scaled by 10^1 for one decimal. Words 10-11 hold
    // 70000 (0x00011170). Words 14-15 hold the figures' count 3, and words 16-21 hold the floats
    // 0.5, 1234.5 and 2.0.
    QTest::newRow("a reading") << live << ModbusWords{0x449A, 0x5000, 0x5000, 0x449A, 0x0000, 0x3039, 1,      1,
                                                      0x010B, 1,      0x0001, 0x1170, 0,      2,      0x0000, 0x0003,
                                                      0x3F00, 0x0000, 0x449A, 0x5000, 0x4000, 0x0000};

    ModbusReading none; // before the first frame
    // With no reading, each float is the quiet NaN 0x7FC00000, the scaled value is 0x80000000, and
    // word 12 is 0xFFFF.
    QTest::newRow("nothing yet") << none << ModbusWords{0x7FC0, 0x0000, 0x0000, 0x7FC0, 0x8000, 0x0000, 0, 0,
                                                        0,      0,      0,      0,      0xFFFF, 0,      0, 0,
                                                        0x7FC0, 0x0000, 0x7FC0, 0x0000, 0x7FC0, 0x0000};

    ModbusReading stale; // counts too large for their words, a value too large to scale, a stale frame
    stale.value = 3e9;
    stale.decimals = 0;
    stale.unit = QStringLiteral("PCS");
    stale.rangeMultiplier = QStringLiteral("X 0.1");
    stale.overload = true;
    stale.maximum = stale.minimum = stale.average = stale.lowBattery = stale.capturing = true;
    stale.alarm = AlarmState::Below;
    stale.secondsSinceFrame = 70000.0;
    stale.rowsRecorded = 5'000'000'000;
    stale.figures = ModbusReading::Figures{0, 0, 0, 0};
    // 3e9 is the float 0x4F32D05E but does not fit the 32-bit scaled words, so they read
    // 0x80000000. The 5'000'000'000 rows and the 70000 seconds saturate their words to all ones. A
    // figures count of 0 leaves the figure floats as NaN.
    QTest::newRow("out of range") << stale << ModbusWords{0x4F32, 0xD05E, 0xD05E, 0x4F32, 0x8000, 0x0000, 0, 2,
                                                          0x06F4, 0,      0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0, 0,
                                                          0x7FC0, 0x0000, 0x7FC0, 0x0000, 0x7FC0, 0x0000};
}

// The words a PLC reads, against values worked out by hand (IEEE-754 bits
// included): both word orders, the scaled value, the status bits, what
// saturates and what says "none".
void TestServe::modbusRegisters()
{
    QFETCH(ModbusReading, reading);
    QFETCH(ModbusWords, words);
    const ModbusMap::Registers registers = ModbusMap::registersOf(reading);
    QCOMPARE(ModbusWords(registers.begin(), registers.end()), words);
}

// The reading a Modbus server holds follows the session: the frame shown and
// its count, the alarm, a capture, the cable going and coming back, the time
// since the last frame, and the run's figures for the reading's unit.
void TestServe::modbusFollowsTheSession()
{
    MeterSession session(QStringLiteral("."), 64);
    FixedFigures figures;
    bool capturing = false;
    // The third argument tells the answers whether a capture is running; it reads the local
    // `capturing`, so the test can switch it.
    ModbusAnswers answers(session, figures, [&capturing] { return capturing; });
    qint64 now = 0;
    session.setMonotonicClock([&now] { return now; });
    ModbusReading reading = answers.reading();
    // Before the first frame there is no connection, no age, no value and no figures.
    QVERIFY(!reading.connected && !reading.secondsSinceFrame && !reading.value && !reading.figures);

    // Two RPM figures, 1400 and 1600, so the count is 2 and the mean 1500.
    figures.figures.add(QStringLiteral("1400"), 1400, QStringLiteral("RPM"), QStringLiteral("10:00:00"));
    figures.figures.add(QStringLiteral("1600"), 1600, QStringLiteral("RPM"), QStringLiteral("10:00:01"));
    session.alarm().setLimits(upperAt1000());
    capturing = true;
    session.showText(k1500Rpm);
    session.showText(k1500Rpm);
    // 1500 ms after the second frame, so `secondsSinceFrame` is 1.5.
    now = 1500;
    reading = answers.reading();
    QCOMPARE(reading.value, std::optional<double>(1500.0));
    QCOMPARE(reading.unit, QStringLiteral("RPM"));
    QCOMPARE(reading.framesShown, quint64(2));
    QCOMPARE(reading.rowsRecorded, session.cds1().rowCount());
    QCOMPARE(reading.secondsSinceFrame, std::optional<double>(1.5));
    QVERIFY(reading.connected);
    QCOMPARE(reading.alarm, AlarmState::Above);
    QVERIFY(reading.capturing);
    QVERIFY(reading.figures);
    QCOMPARE(reading.figures->count, 2);
    QCOMPARE(reading.figures->mean, 1500.0);
    const quint16 status = ModbusMap::registersOf(reading)[ModbusMap::Status];
    QCOMPARE(status, quint16(0b101'1000'0011)); // connected, fresh, the battery symbol, alarm above, capturing

    // Cable loss is told straight on the outlet; the reading drops its connection without any new
    // frame.
    session.outlet().tell({SessionNews::Kind::CableLost, -1});
    now = 4000;
    reading = answers.reading();
    QVERIFY(!reading.connected);
    QCOMPARE(ModbusMap::registersOf(reading)[ModbusMap::Status] & 0b11, 0); // neither connected nor fresh
    // 4000 ms after the last frame is written as 4 seconds.
    QCOMPARE(ModbusMap::registersOf(reading)[ModbusMap::SecondsSinceFrame], quint16(4));
    // A new frame brings the connection back and raises the shown count to 3.
    session.showText(k1500Rpm);
    QVERIFY(answers.reading().connected);
    QCOMPARE(answers.reading().framesShown, quint64(3));
}

void TestServe::modbusFramesAreChecked_data()
{
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<QByteArrayList>("answers");
    QTest::addColumn<bool>("midFrame");
    // A read of 22 input registers, the words 0 to 21 above: transaction 1, protocol 0, length 6,
    // unit 1, function 04, start address 0.
    const QByteArray read = QByteArray::fromHex("000100000006010400000016"); // 22 input registers
    QTest::newRow("two reads") << read + read << false << QByteArrayList{} << false;
    // Nine bytes of a second request stay buffered, so the checker must report that it is in the
    // middle of a frame.
    QTest::newRow("a read and half") << read + read.left(9) << false << QByteArrayList{} << true;
    QTest::newRow("the longest request") << QByteArray::fromHex("0001000000fe"
                                                                "0110") +
                                                QByteArray(252, '\0')
                                         << false << QByteArrayList{} << false;
    // A request to unit 7 is answered with function 0x83 and exception code 0x0B; the good read
    // after it is still taken.
    QTest::newRow("another unit") << QByteArray::fromHex("00070000000607030000000a") + read << false
                                  << QByteArrayList{QByteArray::fromHex("00070000000307830b")} << false;
    // 0 and 255 address the device itself: they are ours, left to the server.
    QTest::newRow("units 0 and 255") << QByteArray::fromHex("000800000006000400000001") +
                                            QByteArray::fromHex("000900000006ff0400000001")
                                     << false << QByteArrayList{} << false;
    // A frame whose PDU is too short or too long for its function gets exception 03, with its own
    // transaction and unit echoed.
    QTest::newRow("a read with one data byte") << QByteArray::fromHex("000a000000030104ff") + read << false
                                               << QByteArrayList{QByteArray::fromHex("000a00000003018403")} << false;
    QTest::newRow("a read with too much data") << QByteArray::fromHex("000b00000008ff030000000a0000") << false
                                               << QByteArrayList{QByteArray::fromHex("000b00000003ff8303")} << false;
    // A protocol identifier other than 0 is refused from its header.
    QTest::newRow("another protocol") << QByteArray::fromHex("000100010006010400000001") << true << QByteArrayList{}
                                      << false;
    QTest::newRow("length 0") << QByteArray::fromHex("00010000000001") << true << QByteArrayList{} << false;
    QTest::newRow("length 1") << QByteArray::fromHex("0001000000010104") << true << QByteArrayList{} << false;
    QTest::newRow("length 255") << QByteArray::fromHex("00010000"
                                                       "00ff"
                                                       "0110")
                                << true << QByteArrayList{} << false;
    // A length of 0xFFFF is refused from its header, after the good read before it was already
    // taken.
    QTest::newRow("a huge length after a good read")
        << read + QByteArray::fromHex("00020000ffff0104") << true << QByteArrayList{} << false;
}

// The request stream is checked frame by frame, whether it comes whole or a
// byte at a time: what is not Modbus is refused at its header, requests to
// another unit are answered with exception 0B, and a frame half come is said.
void TestServe::modbusFramesAreChecked()
{
    QFETCH(QByteArray, stream);
    QFETCH(bool, refused);
    QFETCH(QByteArrayList, answers);
    QFETCH(bool, midFrame);
    ModbusFrameCheck whole;
    // The whole stream in one call; `midFrame` is checked only when nothing was refused.
    const ModbusFrameCheck::Verdict once = whole.feed(stream);
    QCOMPARE(once.refusal.has_value(), refused);
    QCOMPARE(once.answers(), answers);
    if (!refused)
        QCOMPARE(whole.midFrame(), midFrame);

    ModbusFrameCheck bytewise;
    ModbusFrameCheck::Verdict each;
    for (const char byte : stream) {
        const ModbusFrameCheck::Verdict verdict = bytewise.feed(QByteArrayView(&byte, 1));
        each.frames += verdict.frames;
        // This assigns and tests in one step. The loop keeps the first refusal and stops feeding
        // there, matching a connection closed at its first fault.
        if ((each.refusal = verdict.refusal))
            break;
    }
    QCOMPARE(each.refusal.has_value(), refused);
    QCOMPARE(each.answers(), answers);
    // Every whole frame is handed on, answered here or not, with its PDU.
    QCOMPARE(each.frames.size(), once.frames.size());
    for (qsizetype i = 0; i < once.frames.size(); ++i)
        QCOMPARE(each.frames[i].pdu, once.frames[i].pdu);
}

namespace {

// A client's frame as a client must send it: masked, here with a key that
// changes every byte. Lengths past 125 take the 16- or 64-bit forms.
QByteArray ClientFrame(quint8 first, const QByteArray &payload, quint64 statedLength = ~0ull)
{
    // `~0ull` means "no stated length": the header then gives the payload's real size. Any other
    // value lets a header claim more bytes than follow.
    const quint64 length = statedLength == ~0ull ? quint64(payload.size()) : statedLength;
    QByteArray frame(1, char(first));
    if (length < 126) {
        // The 0x80 bit marks the frame as masked, as a client's frames must be.
        frame.append(char(0x80 | length));
    } else if (length <= 0xffff) {
        frame.append(char(0x80 | 126));
        // 126 announces a 16-bit big-endian length, and 127 a 64-bit one.
        frame.append(char(length >> 8)).append(char(length & 0xff));
    } else {
        frame.append(char(0x80 | 127));
        for (int shift = 56; shift >= 0; shift -= 8)
            frame.append(char((length >> shift) & 0xff));
    }
    const QByteArray key = QByteArray::fromHex("a1b2c3d4");
    frame += key;
    for (qsizetype i = 0; i < payload.size(); ++i)
        frame.append(char(payload[i] ^ key[i % 4]));
    return frame;
}

struct HeardFrame
{
    quint8 opcode;
    QByteArray payload;
    // The defaulted comparison lets QCOMPARE compare whole lists of heard frames.
    bool operator==(const HeardFrame &) const = default;
};

} // namespace

// Registers the type with Qt's metatype system so it can be a QTest data column.
Q_DECLARE_METATYPE(HeardFrame)

void TestServe::webSocketFramesAreChecked_data()
{
    using Frames = QList<HeardFrame>;
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<Frames>("heard");
    QTest::addColumn<int>("closeCode"); // 0: not refused
    const QByteArray hello = ClientFrame(0x81, "hello");
    QTest::newRow("a text") << hello << Frames{{0x1, "hello"}} << 0;
    QTest::newRow("a ping, a pong, a close")
        << ClientFrame(0x89, "p1") + ClientFrame(0x8A, "") + ClientFrame(0x88, QByteArray::fromHex("03e8") + "bye")
        << Frames{{0x9, "p1"}, {0xA, ""}, {0x8, QByteArray::fromHex("03e8") + "bye"}} << 0;
    // Fragments 0x02, 0x00 and 0x80 are joined into one binary message. The ping arrives complete
    // before the last fragment, so it is heard first.
    QTest::newRow("a message in pieces, a ping between")
        << ClientFrame(0x02, "ab") + ClientFrame(0x89, "") + ClientFrame(0x00, "cd") + ClientFrame(0x80, "ef")
        << Frames{{0x9, ""}, {0x2, "abcdef"}} << 0;
    // 4096 bytes is exactly the bound given to the checker, with the length in the 16-bit form.
    QTest::newRow("the largest message, 16-bit length")
        << ClientFrame(0x81, QByteArray(4096, 'x')) << Frames{{0x1, QByteArray(4096, 'x')}} << 0;
    // Eight bytes are less than the header plus key, so nothing is heard and nothing is refused.
    QTest::newRow("half a frame") << hello.left(8) << Frames{} << 0;
    QTest::newRow("unmasked") << QByteArray::fromHex("8a00") << Frames{} << 1002;
    QTest::newRow("unmasked after a good one")
        << hello + QByteArray::fromHex("810161") << Frames{{0x1, "hello"}} << 1002;
    QTest::newRow("a reserved bit") << ClientFrame(0xC1, "x") << Frames{} << 1002;
    QTest::newRow("an undefined opcode") << ClientFrame(0x83, "x") << Frames{} << 1002;
    // A control frame without the final bit is refused.
    QTest::newRow("a ping in pieces") << ClientFrame(0x09, "x") << Frames{} << 1002;
    // A control frame's payload may not exceed 125 bytes.
    QTest::newRow("a ping of 126 bytes") << ClientFrame(0x89, QByteArray(126, 'p')) << Frames{} << 1002;
    QTest::newRow("a continuation of nothing") << ClientFrame(0x80, "x") << Frames{} << 1002;
    QTest::newRow("a message inside a message") << ClientFrame(0x01, "a") + ClientFrame(0x81, "b") << Frames{} << 1002;
    // A close payload must be empty or hold at least the two-byte code.
    QTest::newRow("a close with one byte") << ClientFrame(0x88, "x") << Frames{} << 1002;
    // 0x03ED is 1005, a code a client may not send in a close frame.
    QTest::newRow("a close with a reserved code") << ClientFrame(0x88, QByteArray::fromHex("03ed")) << Frames{} << 1002;
    QTest::newRow("one byte too many") << ClientFrame(0x81, QByteArray(4097, 'x')) << Frames{} << 1009;
    // Refused from its header: the 2^63 bytes are never waited for.
    QTest::newRow("a 64-bit length") << ClientFrame(0x82, {}, quint64(1) << 63) << Frames{} << 1009;
    // 4000 + 97 = 4097 bytes across fragments exceed the 4096 bound, though each fragment alone is
    // within it.
    QTest::newRow("pieces past the bound")
        << ClientFrame(0x01, QByteArray(4000, 'x')) + ClientFrame(0x80, QByteArray(97, 'x')) << Frames{} << 1009;
}

// A client's stream is read frame by frame, whether it comes whole or a
// byte at a time; the first fault ends it with the code to close with.
void TestServe::webSocketFramesAreChecked()
{
    QFETCH(QByteArray, stream);
    QFETCH(QList<HeardFrame>, heard);
    QFETCH(int, closeCode);
    // Both ways must give the same frames and the same close code.
    for (const bool bytewise : {false, true}) {
        // 4096 is the largest message, in bytes, the checker accepts.
        WebSocketFrameCheck check(4096);
        QList<HeardFrame> got;
        std::optional<WebSocketFrameCheck::Refusal> refusal;
        const auto feed = [&](QByteArrayView bytes) {
            const WebSocketFrameCheck::Verdict verdict = check.feed(bytes);
            for (const auto &message : verdict.messages)
                got << HeardFrame{quint8(message.opcode), message.payload};
            if (verdict.refusal)
                refusal = verdict.refusal;
        };
        if (bytewise) {
            // Feeding stops at the first refusal; bytes after it are never looked at.
            for (qsizetype at = 0; at < stream.size() && !refusal; ++at)
                feed(QByteArrayView(stream).sliced(at, 1));
        } else {
            feed(stream);
        }
        QCOMPARE(got, heard);
        QCOMPARE(refusal ? int(refusal->code) : 0, closeCode);
        // Once a refusal is given, the checker itself reports it as refused.
        QCOMPARE(check.refused(), closeCode != 0);
        if (refusal)
            QVERIFY(!refusal->why.isEmpty());
    }
}

void TestServe::webSocketFramesAreWritten()
{
    // The example of the protocol's own text.
    QCOMPARE(WebSocketSwitchingAnswer("dGhlIHNhbXBsZSBub25jZQ=="),
             QByteArray("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                        "Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n\r\n"));
    // Only version 13 is accepted, and the key must be base64 that decodes to 16 bytes.
    QVERIFY(!WebSocketOpeningFault("13", "dGhlIHNhbXBsZSBub25jZQ=="));
    QVERIFY(WebSocketOpeningFault("8", "dGhlIHNhbXBsZSBub25jZQ=="));
    QVERIFY(WebSocketOpeningFault("13", "c2hvcnQ=")); // 5 bytes
    QVERIFY(WebSocketOpeningFault("13", "not base64!"));
    QVERIFY(WebSocketOpeningFault("13", ""));

    // Server frames are unmasked: 0x81 is final plus text, 0x02 the length, then "hi".
    QCOMPARE(WebSocketFrame(WebSocketOpcode::Text, "hi"), QByteArray::fromHex("81026869"));
    QCOMPARE(WebSocketFrame(WebSocketOpcode::Text, QByteArray(125, 'x')).left(2), QByteArray::fromHex("817d"));
    // 125 bytes fit the 7-bit length; 126 switch to 0x7E and a 16-bit length.
    QCOMPARE(WebSocketFrame(WebSocketOpcode::Text, QByteArray(126, 'x')).left(4), QByteArray::fromHex("817e007e"));
    // 65536 needs the 64-bit form: 0x7F, then eight length bytes.
    QCOMPARE(WebSocketFrame(WebSocketOpcode::Binary, QByteArray(65536, 'x')).left(10),
             QByteArray::fromHex("827f0000000000010000"));
    QCOMPARE(WebSocketFrame(WebSocketOpcode::Text, QByteArray(65536, 'x')).size(), 65536 + 10);
    // The payload is the code 1002 (0x03EA) followed by the reason's bytes.
    QCOMPARE(WebSocketCloseFrame(1002, QStringLiteral("no")), QByteArray::fromHex("880403ea6e6f"));
    // A reason is cut to what a control frame holds.
    QCOMPARE(WebSocketCloseFrame(1009, QString(200, u'r')).size(), 2 + 125);
}

// The page shows the figures as the window does: the readings' decimals and
// one more, the first and last rows with their dates.
void TestServe::statisticsAreWrittenAsTheWindowWritesThem()
{
    MeterSession session(QStringLiteral("."), 64);
    FixedFigures figures;
    const QDate day(2026, 12, 15);
    // The values carry one decimal, so the texts show two. The mean is (1400.5 + 1600.0) / 2 =
    // 1500.25.
    figures.figures.add(QStringLiteral("1400.5"), 1400.5, QStringLiteral("RPM"), QStringLiteral("10:00:00"), day);
    figures.figures.add(QStringLiteral("1600.0"), 1600.0, QStringLiteral("RPM"), QStringLiteral("10:00:01"), day);
    WebAnswers answers(session, figures);
    const QJsonObject texts =
        json(answers.answer(QStringLiteral("/api/stats"), {}).body)[u"RPM"].toObject()[u"texts"].toObject();
    QCOMPARE(texts[u"min"].toString(), QStringLiteral("1400.50"));
    QCOMPARE(texts[u"max"].toString(), QStringLiteral("1600.00"));
    QCOMPARE(texts[u"mean"].toString(), QStringLiteral("1500.25"));
    QCOMPARE(texts[u"first"].toString(), QStringLiteral("2026-12-15 10:00:00"));
    QCOMPARE(texts[u"last"].toString(), QStringLiteral("2026-12-15 10:00:01"));
    QCOMPARE(texts[u"count"].toString(), QStringLiteral("2"));
}

// /api/reading, /metrics and Modbus's fresh bit agree at every age of the
// last frame, and the page is told the same age in its greeting.
void TestServe::everyPlaceCallsAReadingOldAtOneAge_data()
{
    QTest::addColumn<qint64>("age");
    QTest::addColumn<bool>("live");
    QTest::newRow("1.9 s") << qint64(1900) << true;
    QTest::newRow("2.1 s") << qint64(2100) << false;
}

void TestServe::everyPlaceCallsAReadingOldAtOneAge()
{
    QFETCH(qint64, age);
    QFETCH(bool, live);
    MeterSession session(QStringLiteral("."), 64);
    FixedFigures figures;
    WebAnswers web(session, figures);
    // This Modbus side never subscribes to the outlet; it must still see the frame's age through
    // the session.
    ModbusAnswers modbus(session, figures, [] { return false; });
    qint64 now = 0;
    session.setMonotonicClock([&now] { return now; });
    const SessionOutlet::Subscription subscribed =
        session.outlet().subscribe([&web](const SessionNews &news) { web.hear(news); });
    session.showText(k1500Rpm);
    now = age;
    QCOMPARE(json(web.answer(QStringLiteral("/api/reading"), {}).body)[u"connected"].toBool(), live);
    QVERIFY(web.answer(QStringLiteral("/metrics"), {})
                .body.split('\n')
                .contains(QByteArray("mx840_connected ") + (live ? "1" : "0")));
    // The `FrameFresh` status bit must agree with the web answers at the same age.
    QCOMPARE(bool(ModbusMap::registersOf(modbus.reading())[ModbusMap::Status] & (1 << ModbusMap::FrameFresh)), live);
    QCOMPARE(json(web.greeting())[u"freshSeconds"].toDouble(), 2.0);
}

QTEST_GUILESS_MAIN(TestServe)
#include "tst_serve.moc"

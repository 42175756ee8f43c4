/*
 * Tests, with Qt Test, the recording side of a meter session: the news outlet and its
 * subscriptions, the wall clock, dated and free file names, table rotation, the record policy that
 * turns a shown reading into a table row and chart points, the reading table, recorded dates, and
 * the trend chart's paging, alarm marks and decimation, down to the block list and the bottom-axis
 * ticks. Each test builds its own objects. Recorder wraps a MeterSession whose policy records from
 * the session's shared ModuleState, and each show() call asks for mode 1. Each data-driven test
 * has a _data slot that fills the rows its namesake fetches. wallClockFollowsTheZone changes the
 * process's TZ and restores it before it returns.
 */
#include "core/app/MeterSession.h"
#include "core/chart/AxisTicks.h"
#include "core/common/BlockList.h"
#include "core/common/SessionOutlet.h"
#include "core/common/WallClock.h"
#include "core/recording/RecordedDates.h"
#include "core/recording/TableSeries.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <array>
#include <ctime>

namespace {

// A session with a fixed clock, showing readings straight into the policy.
struct Recorder
{
    // Built with a comma, which matches readings such as "012,34" that recordsARow expects to
    // chart as 12.34.
    MeterSession session{QStringLiteral(",")};
    // policy and state bind to the session's own objects. Members initialize in declaration order,
    // so both must stay declared after session.
    RecordPolicy &policy = session.recordPolicy();
    ModuleState &state = session.state();

    Recorder()
    {
        // Repeats on, so a reading equal to the last recorded one still records. repeatSwitch
        // turns this off to check the other case.
        policy.settings.RepeatSet = true;
        // A fixed clock makes every row's Time predictable: with "." as separator, recordsARow
        // reads "09.05.07".
        policy.clock = [] { return QTime(9, 5, 7); };
        // The chart moves to the last page as points come, which pageJumpWaitsForTheVisibleSeries
        // relies on.
        state.FollowLastPage = true;
    }
    bool show(const QString &reading, const QString &unit = QStringLiteral("RPM"))
    {
        // The reading reaches the policy only through the shared state, so text and unit are set
        // before the policy is asked.
        state.ReadingText = reading;
        state.ReadingUnit = unit;
        // Mode 1 is the one that records (recordsARow shows mode 2 does not). Returns whether a
        // row was added.
        return policy.INDataToTable(1);
    }
    // Narrowed to int so it compares directly against the int data columns.
    int rows() const { return int(session.cds1().rowCount()); }
};

// A subscriber that does `act` while it is told, then still reads what it
// holds: two references, or those and `Extra` bytes of its own (a closure
// that small lives inside the std::function; a larger one on the heap).
template <size_t Extra>
SessionOutlet::Subscriber ActingThenReading(QStringList &heard, const std::function<void()> &act)
{
    // With no extra bytes, the closure captures only the two references.
    if constexpr (Extra == 0) {
        return [&heard, &act](const SessionNews &news) {
            act();
            heard << QString::number(news.row);
        };
    } else {
        // The array is captured by value, so its size sets the closure's size. Filling it with '+'
        // lets the heard text show that the closure's own bytes could still be read after act.
        std::array<char, Extra> held;
        held.fill('+');
        // act runs before the closure reads heard and held. If the outlet moved or destroyed this
        // closure during act, these reads would touch freed memory.
        return [&heard, &act, held](const SessionNews &news) {
            act();
            heard << QString::number(news.row) + QLatin1Char(held.back());
        };
    }
}

// Turns the data column into one of the three template sizes at run time. Any value other than 0
// or 8 takes the 4096-byte closure.
SessionOutlet::Subscriber ActingThenReading(int extra, QStringList &heard, const std::function<void()> &act)
{
    switch (extra) {
    case 0: return ActingThenReading<0>(heard, act);
    case 8: return ActingThenReading<8>(heard, act);
    default: return ActingThenReading<4096>(heard, act);
    }
}

} // namespace

// QTest runs these private slots in the order they are declared, and each _data slot supplies the
// rows for the slot with the same name.
class TestRecording : public QObject
{
    Q_OBJECT

private slots:
    void outletTellsInOrder();
    void outletOutlivesWhatItsSubscribersDo_data();
    void outletOutlivesWhatItsSubscribersDo();
    void subscriptionsEndThemselves();
    void wallClockFollowsTheZone();
    void recordedDatesFollowTheTable();
    void datedNames_data();
    void datedNames();
    void freeNames();
    void rotation_data();
    void rotation();
    void recordsARow();
    void recordLimit_data();
    void recordLimit();
    void repeatSwitch();
    void samplingInterval();
    void intervalTexts_data();
    void intervalTexts();
    void chartValue_data();
    void chartValue();
    void clearAllAndNew();
    void tableKeepsNullsAndCutsTexts();
    void textsAddedByAReaderAreFoundLater();
    void paging_data();
    void paging();
    void pageCommands();
    void pageJumpWaitsForTheVisibleSeries();
    void pointsPerPage();
    void alarmMarksFollowThePageAndTheClear();
    void decimationKeepsPeaks();
    void blockListKeepsOrderAcrossBlocks();
    void bottomAxisTicks_data();
    void bottomAxisTicks();
};

// Subscribers hear every piece of news in the order they came; one that
// leaves while the news is told hears no more (nor does the one it removes),
// one that comes meanwhile hears from the next piece on.
void TestRecording::outletTellsInOrder()
{
    SessionOutlet outlet;
    QStringList heard;
    // Both are declared before first's closure because it captures them by reference and assigns
    // them from inside the call.
    SessionOutlet::Subscription second;
    SessionOutlet::Subscription late;
    SessionOutlet::Subscription first = outlet.subscribe([&](const SessionNews &news) {
        heard << QStringLiteral("first %1").arg(news.row);
        if (news.row == 1) {
            // first is told before second, so ending second here keeps row 1 from reaching it.
            second.end();
            // Subscribed while row 1 is being told, so late hears nothing until row 2.
            late =
                outlet.subscribe([&](const SessionNews &later) { heard << QStringLiteral("late %1").arg(later.row); });
        }
    });
    second = outlet.subscribe([&](const SessionNews &news) { heard << QStringLiteral("second %1").arg(news.row); });
    // Rows 0 and 1 are told to first and second alike. During row 1, first changes the list.
    for (const qsizetype row : {0, 1, 2})
        outlet.tell({SessionNews::Kind::RowRecorded, row});
    // With first gone, row 3 reaches late only.
    first.end();
    outlet.tell({SessionNews::Kind::FrameShown, 3});
    // Traced: row 0 reaches first, then second. Row 1 reaches first only. Row 2 reaches first,
    // then late. Row 3 reaches late.
    QCOMPARE(heard, (QStringList{"first 0", "second 0", "first 1", "first 2", "late 2", "late 3"}));
}

// While it is told, a subscriber may subscribe others (the outlet's list
// grows under it) or leave (its own place ends), and go on using what it
// holds: under ASan, a closure moved or destroyed while it runs is caught.
void TestRecording::outletOutlivesWhatItsSubscribersDo_data()
{
    QTest::addColumn<int>("extra");
    QTest::addColumn<bool>("leaves");
    // Three closure sizes (two references alone, 8 bytes inside, 4096 on the heap), each paired
    // with both actions: six rows.
    for (const int extra : {0, 8, 4096}) {
        QTest::addRow("subscribes others, %d bytes held", extra) << extra << false;
        QTest::addRow("leaves, %d bytes held", extra) << extra << true;
    }
}

void TestRecording::outletOutlivesWhatItsSubscribersDo()
{
    QFETCH(int, extra);
    QFETCH(bool, leaves);
    SessionOutlet outlet;
    QStringList heard;
    std::vector<SessionOutlet::Subscription> others;
    SessionOutlet::Subscription self;
    // act either ends the very subscription that is running it, or subscribes 33 do-nothing
    // closures so the list reallocates under the running one.
    const std::function<void()> act = [&] {
        if (leaves) {
            self.end();
            return;
        }
        // Kept in others so they stay subscribed for the rest of the test.
        for (int i = 0; i < 33; ++i)
            others.push_back(outlet.subscribe([](const SessionNews &) {}));
    };
    // self holds the acting subscriber. Ending it from act means ending itself mid-call.
    self = outlet.subscribe(ActingThenReading(extra, heard, act));
    outlet.tell({SessionNews::Kind::RowRecorded, 7});
    // After leaving during row 7, the subscriber must not hear row 8.
    outlet.tell({SessionNews::Kind::RowRecorded, 8});
    // The "+" is the last held byte. It is absent when the closure holds no array.
    const QString held = extra == 0 ? QString() : QStringLiteral("+");
    const QStringList expected = leaves ? QStringList{"7" + held} : QStringList{"7" + held, "8" + held};
    QCOMPARE(heard, expected);
    // Only the leaving variant ends its own subscription.
    QCOMPARE(self.active(), !leaves);
}

// A subscription ends when it goes, wherever it was moved to; one that
// outlives its outlet ends quietly.
void TestRecording::subscriptionsEndThemselves()
{
    QStringList heard;
    // Held on the heap so the outlet can be destroyed while a subscription still exists.
    auto outlet = std::make_unique<SessionOutlet>();
    SessionOutlet::Subscription kept =
        outlet->subscribe([&](const SessionNews &news) { heard << QStringLiteral("kept %1").arg(news.row); });
    {
        // Ends at the closing brace, so it hears row 1 and nothing later.
        const SessionOutlet::Subscription scoped =
            outlet->subscribe([&](const SessionNews &news) { heard << QStringLiteral("scoped %1").arg(news.row); });
        outlet->tell({SessionNews::Kind::RowRecorded, 1});
    }
    // The move hands the subscription over: kept is left inactive, and moved still runs kept's
    // closure, which is why it records "kept 2".
    SessionOutlet::Subscription moved = std::move(kept);
    QVERIFY(!kept.active());
    QVERIFY(moved.active());
    outlet->tell({SessionNews::Kind::RowRecorded, 2});
    // The outlet is destroyed before moved. moved then reports inactive, and the end() call after
    // it must complete against an outlet that no longer exists.
    outlet.reset();
    QVERIFY(!moved.active());
    moved.end();
    // "kept 1" comes before "scoped 1" because kept subscribed first.
    QCOMPARE(heard, (QStringList{"kept 1", "scoped 1", "kept 2"}));
}

void TestRecording::datedNames_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("name");     // at 2027-01-05 07:08:09, empty when refused
    QTest::addColumn<QString>("wildcard"); // or the refusal
    // Each field takes the fixed moment's value. In the wildcard, each field becomes a single *.
    QTest::newRow("every field") << "/v/r-%Y-%m-%d_%H-%M-%S.xls"
                                 << "/v/r-2027-01-05_07-08-09.xls"
                                 << "/v/r-*-*-*_*-*-*.xls";
    // %j gives the day of the year, so 5 January is 005. %% is a literal percent, and the wildcard
    // brackets it as [%].
    QTest::newRow("day of the year, a percent") << "d%j-100%%.xml"
                                                << "d005-100%.xml"
                                                << "d*-100[%].xml";
    // With no field, name and wildcard equal the pattern, and dated() is false.
    QTest::newRow("no field") << "plain.xls"
                              << "plain.xls"
                              << "plain.xls";
    // Literal *, [ and ? in the pattern are bracketed in the wildcard so they match only
    // themselves, while %H still becomes 07 and *.
    QTest::newRow("wildcard characters are literal") << "a*[b]?%H.xls"
                                                     << "a*[b]?07.xls"
                                                     << "a[*][[]b][?]*.xls";
    // Refused rows carry an empty name. Their last column holds text the error must contain.
    QTest::newRow("unknown field") << "a%q.xls"
                                   << ""
                                   << "\"%q\" in a%q.xls is not a date field";
    QTest::newRow("a lone percent at the end") << "a.xls%"
                                               << ""
                                               << "\"%\" in a.xls% is not a date field";
    // A date field is accepted only in the file name part, not in a folder.
    QTest::newRow("field in the folder") << "/v/%Y/a.xls"
                                         << ""
                                         << "belong in the file's name, not its folder";
}

void TestRecording::datedNames()
{
    QFETCH(QString, pattern);
    QFETCH(QString, name);
    QFETCH(QString, wildcard);
    QString error;
    const std::optional<DatedName> dated = DatedName::parse(pattern, &error);
    // An empty expected name marks a refusal row: parse must fail and its error text must contain
    // the expected text.
    if (name.isEmpty()) {
        QVERIFY(!dated);
        QVERIFY2(error.contains(wildcard), qPrintable(error));
        return;
    }
    QVERIFY2(dated, qPrintable(error));
    // The fixed moment 2027-01-05 07:08:09 gives the names listed in the data.
    QCOMPARE(dated->at(QDateTime(QDate(2027, 1, 5), QTime(7, 8, 9))), name);
    QCOMPARE(dated->wildcard(), wildcard);
    // dated() is true exactly when filling the fields changed the text. Only the "no field" row
    // leaves it unchanged.
    QCOMPARE(dated->dated(), name != pattern);
}

// A name is taken by a file, a link, or a table still being written under
// NAME.partial, which becomes NAME when it ends.
void TestRecording::freeNames()
{
    QTemporaryDir dir;
    // a.xls is taken directly, and a-2.xls is taken through a table still being written under its
    // .partial name.
    for (const char *taken : {"a.xls", "a-2.xls.partial"})
        QVERIFY(QFile(dir.filePath(taken)).open(QIODevice::WriteOnly));
    // A link whose target does not exist still takes the name a-3.xls.
    QVERIFY(QFile::link(dir.filePath("nowhere"), dir.filePath("a-3.xls")));
    // With a.xls, a-2.xls and a-3.xls taken, the first free name is a-4.xls, with the number
    // placed before the extension.
    QCOMPARE(FreeName(dir.filePath("a.xls")), dir.filePath("a-4.xls"));
    // A name nothing takes comes back unchanged.
    QCOMPARE(FreeName(dir.filePath("b.xls")), dir.filePath("b.xls"));
}

void TestRecording::rotation_data()
{
    QTest::addColumn<QString>("every");
    QTest::addColumn<QDateTime>("started");
    QTest::addColumn<QDateTime>("now");
    // Rows written so far. Rows other than the row-count ones use 99 so that limit never decides.
    QTest::addColumn<qint64>("rows");
    QTest::addColumn<bool>("due");
    const QDateTime started(QDate(2026, 12, 31), QTime(23, 10)); // the local zone's
    const QDateTime sameHour(QDate(2026, 12, 31), QTime(23, 59, 59, 999));
    const QDateTime newYear(QDate(2027, 1, 1), QTime(0, 0));
    const QDateTime sameHourNextDay(QDate(2027, 1, 1), QTime(23, 10));
    // 23:10 to 23:59:59.999 stays on the same local day, so a daily rotation is not due.
    QTest::newRow("daily, last moment of the day") << "daily" << started << sameHour << qint64(99) << false;
    QTest::newRow("daily, next day") << "daily" << started << newYear << qint64(99) << true;
    QTest::newRow("hourly, same hour") << "hourly" << started << sameHour << qint64(99) << false;
    QTest::newRow("hourly, next hour") << "hourly" << started << newYear << qint64(99) << true;
    // Hourly compares the hour together with its date, so the same hour of day one day later is
    // due.
    QTest::newRow("hourly, same hour a day later") << "hourly" << started << sameHourNextDay << qint64(99) << true;
    // A row count ignores time: 99 of 100 rows is not due, even across the new year.
    QTest::newRow("rows, one short") << "100" << started << newYear << qint64(99) << false;
    // 100 rows is due, even within the same hour.
    QTest::newRow("rows, full") << "100" << started << sameHour << qint64(100) << true;
    // The same in a zone of its own (Berlin, an hour ahead of UTC in
    // winter): the day ends at local midnight, and the hours are real ones
    // across the changes of daylight saving time.
    const QTimeZone berlin("Europe/Berlin");
    const auto inBerlin = [&berlin](int month, int day, int hour, int minute, int second = 0) {
        return QDateTime(QDate(2026, month, day), QTime(hour, minute, second), berlin);
    };
    // 23:10 and 00:30 in Berlin are 22:10 and 23:30 UTC on the same UTC day, yet the local day
    // changed, so it is due.
    QTest::newRow("Berlin: daily, local midnight (still the old day in UTC)")
        << "daily" << inBerlin(12, 31, 23, 10) << inBerlin(1, 1, 0, 30).addYears(1) << qint64(99) << true;
    // 00:10 to 01:30 in Berlin crosses UTC midnight (23:10 to 00:30 UTC) but not local midnight,
    // so it is not due.
    QTest::newRow("Berlin: daily, UTC midnight is no end of day")
        << "daily" << inBerlin(12, 31, 0, 10) << inBerlin(12, 31, 1, 30) << qint64(99) << false;
    QTest::newRow("Berlin: hourly, the next hour of the same day")
        << "hourly" << inBerlin(12, 31, 10, 10) << inBerlin(12, 31, 11, 0) << qint64(99) << true;
    // 2026-10-25: 03:00 CEST is 02:00 CET again; 00:59:50 UTC is 02:59:50 CEST.
    const QDateTime beforeFallBack = QDateTime(QDate(2026, 10, 25), QTime(0, 59, 50), Qt::UTC).toTimeZone(berlin);
    QTest::newRow("Berlin: hourly, into the hour shown twice")
        << "hourly" << beforeFallBack << beforeFallBack.addSecs(25) << qint64(99) << true;
    QTest::newRow("Berlin: hourly, within the hour shown twice")
        << "hourly" << beforeFallBack.addSecs(25) << beforeFallBack.addSecs(1800) << qint64(99) << false;
    // 2026-03-29: 02:00 CET is 03:00 CEST.
    const QDateTime beforeSpringForward = inBerlin(3, 29, 1, 59, 50);
    QTest::newRow("Berlin: hourly, over the hour skipped")
        << "hourly" << beforeSpringForward << beforeSpringForward.addSecs(25) << qint64(99) << true;
    QTest::newRow("Berlin: hourly, the hour after the skipped one")
        << "hourly" << beforeSpringForward.addSecs(25) << beforeSpringForward.addSecs(1800) << qint64(99) << false;
}

void TestRecording::rotation()
{
    QFETCH(QString, every);
    QFETCH(QDateTime, started);
    QFETCH(QDateTime, now);
    QFETCH(qint64, rows);
    QFETCH(bool, due);
    QString error;
    const std::optional<TableRotation> rotation = TableRotation::parse(every, &error);
    QVERIFY2(rotation, qPrintable(error));
    // due is given the start, the rows written and the current moment, in that order.
    QCOMPARE(rotation->due(started, rows, now), due);
    // Each of these is refused: an unknown word, zero, a negative count, an explicit plus sign, an
    // exponent and an empty text.
    for (const QString &bad : QStringList{"weekly", "0", "-5", "+5", "1e3", ""})
        QVERIFY(!TableRotation::parse(bad, &error));
}

void TestRecording::recordsARow()
{
    Recorder r;
    // With "." as separator, the fixed clock 09:05:07 is written as "09.05.07".
    r.policy.timeSeparator = QStringLiteral(".");
    QVERIFY(r.show(QStringLiteral("012,34")));
    const ReadingTable::Row row = r.session.cds1().row(0);
    // The first row is numbered 1, and the policy moves on to 2.
    QCOMPARE(row.No, 1);
    QCOMPARE(row.Time, QStringLiteral("09.05.07"));
    QCOMPARE(row.Value, QStringLiteral("012,34"));
    QCOMPARE(row.Unit, QStringLiteral("RPM"));
    QCOMPARE(r.policy.NextRecordNo, 2);
    QCOMPARE(r.policy.LastRecordedText, QStringLiteral("012,34"));
    // x 1 in both series holds the reading as a number: "012,34" with a comma separator is 12.34.
    QCOMPARE(r.session.chart().value(TrendChart::Line, 1), 12.34);
    QCOMPARE(r.session.chart().value(TrendChart::Area, 1), 12.34);
    QVERIFY(!r.policy.INDataToTable(2)); // other modes record nothing
}

void TestRecording::recordLimit_data()
{
    QTest::addColumn<int>("limit");
    QTest::addColumn<int>("offered");
    QTest::addColumn<int>("recorded");
    QTest::newRow("1000") << 1000 << 1005 << 1000;
    QTest::newRow("5000") << 5000 << 5001 << 5000;
    QTest::newRow("0 records nothing") << 0 << 3 << 0;
}

void TestRecording::recordLimit()
{
    QFETCH(int, limit);
    QFETCH(int, offered);
    QFETCH(int, recorded);
    Recorder r;
    // RecordLimit caps the rows. Readings beyond it are refused, and 0 refuses every one.
    r.state.RecordLimit = limit;
    for (int i = 0; i < offered; ++i)
        r.show(QString::number(i));
    QCOMPARE(r.rows(), recorded);
    // Numbering stops one past the last recorded row: a limit of 1000 leaves NextRecordNo at 1001.
    QCOMPARE(r.policy.NextRecordNo, recorded + 1);
    QCOMPARE(r.session.chart().pointCount(TrendChart::Line), recorded + 1); // with the placeholder
}

void TestRecording::repeatSwitch()
{
    Recorder r;
    // With repeats off, a reading whose text equals the last recorded text is refused.
    r.policy.settings.RepeatSet = false;
    for (int i = 0; i < 10; ++i)
        r.show(QStringLiteral("12,30"));
    // Ten identical readings leave one row.
    QCOMPARE(r.rows(), 1);
    QVERIFY(!r.show(QStringLiteral("12,30")));
    // "12,3" is the same number as "12,30" but a different text, and the comparison is on text.
    QVERIFY(r.show(QStringLiteral("12,3"))); // a different text
    // ClearAll empties the table but keeps LastRecordedText, so a repeat stays refused after a
    // clear.
    r.policy.ClearAll();
    QVERIFY(!r.show(QStringLiteral("12,3"))); // still the last recorded text
    r.policy.settings.RepeatSet = true;
    QVERIFY(r.show(QStringLiteral("12,3")));
}

void TestRecording::samplingInterval()
{
    Recorder r;
    // A row then needs RecordSITime sampleTick calls before the next one is recorded.
    r.policy.settings.RecordSI = true;
    r.policy.settings.RecordSITime = QStringLiteral("10");
    QVERIFY(r.show(QStringLiteral("1"))); // countdown 0 at start
    // Each recorded row reloads the countdown to the interval, 10 here.
    QCOMPARE(r.policy.SampleCountdown, 10);
    // Each tick takes one off. Readings shown in between are refused until it reaches 0 after ten
    // ticks.
    for (int tick = 0; tick < 10; ++tick) {
        QVERIFY(!r.show(QStringLiteral("2")));
        r.policy.sampleTick();
    }
    QCOMPARE(r.policy.SampleCountdown, 0);
    // At 0 the reading records, and the countdown reloads to 10.
    QVERIFY(r.show(QStringLiteral("3")));

    // Unchecked, the countdown freezes; the reload still happens on each row.
    r.policy.sampleTick();
    r.policy.settings.RecordSI = false;
    // With the interval off, a tick leaves the countdown at 9.
    r.policy.sampleTick();
    QCOMPARE(r.policy.SampleCountdown, 9);
    QVERIFY(r.show(QStringLiteral("4")));
    QCOMPARE(r.policy.SampleCountdown, 10);
    r.policy.settings.RecordSI = true;
    // Back on with the countdown at 10, the next reading must wait again.
    QVERIFY(!r.show(QStringLiteral("5")));
}

void TestRecording::intervalTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("everyReading");
    QTest::addColumn<bool>("conversionError");
    // Empty, 0, or a lone sign: each means no interval, so every reading records.
    QTest::newRow("empty") << "" << true << false;
    QTest::newRow("0") << "0" << true << false;
    QTest::newRow("-") << "-" << true << false;
    QTest::newRow("+") << "+" << true << false;
    // An interval of 3 makes the second reading wait.
    QTest::newRow("3") << "3" << false << false;
    QTest::newRow("pasted text") << "1a" << false << true;
    // A number that does not fit 32 bits is refused like text that is not a number.
    QTest::newRow("beyond 32 bits") << "99999999999" << false << true;
}

void TestRecording::intervalTexts()
{
    QFETCH(QString, text);
    QFETCH(bool, everyReading);
    QFETCH(bool, conversionError);
    Recorder r;
    // Preset to 7 so a refused edit can be seen to leave the countdown alone.
    r.policy.SampleCountdown = 7;
    r.policy.settings.RecordSI = true;
    r.policy.settings.RecordSITime = text;
    // intervalEdited returns an error text, which is empty when the edit is accepted.
    const QString error = r.policy.intervalEdited();
    QCOMPARE(!error.isEmpty(), conversionError);
    if (conversionError) {
        QCOMPARE(error, QStringLiteral("'%1' is not a valid integer value").arg(text));
        QCOMPARE(r.policy.SampleCountdown, 7); // kept
        return;
    }
    // The first reading's result is not checked. Only the second shows whether readings wait for
    // an interval.
    r.show(QStringLiteral("1"));
    QCOMPARE(r.show(QStringLiteral("2")), everyReading);
}

void TestRecording::chartValue_data()
{
    QTest::addColumn<QString>("reading");
    QTest::addColumn<double>("value");
    // "0L" charts as 100000.
    QTest::newRow("overload") << "0L" << 100000.0;
    // An L in front gives 0, not the "0L" value.
    QTest::newRow("L0") << "L0" << 0.0;
    // Read with the comma as decimal separator, so "00,125" gives 0.125.
    QTest::newRow("decimal") << "00,125" << 0.125;
    QTest::newRow("whole") << "12345" << 12345.0;
    // Text that is not a number charts as 0.
    QTest::newRow("not a number") << "x" << 0.0;
}

void TestRecording::chartValue()
{
    QFETCH(QString, reading);
    QFETCH(double, value);
    // Static, so the separator is passed in rather than taken from a session.
    QCOMPARE(RecordPolicy::ChartValue(reading, QStringLiteral(",")), value);
}

void TestRecording::clearAllAndNew()
{
    Recorder r;
    r.show(QStringLiteral("1"));
    r.show(QStringLiteral("2"));
    r.policy.SampleCountdown = 4;
    // ClearAll empties the rows and restarts numbering at 1, but leaves the sampling countdown at
    // 4.
    r.policy.ClearAll();
    QCOMPARE(r.rows(), 0);
    QCOMPARE(r.policy.NextRecordNo, 1);
    QCOMPARE(r.policy.SampleCountdown, 4);
    // The placeholder and two readings: three area points survive the clear.
    QCOMPARE(r.session.chart().pointCount(TrendChart::Area), 3); // the chart is left alone
    r.policy.ClearAll();                                         // on an empty table too
    QCOMPARE(r.policy.NextRecordNo, 1);

    r.show(QStringLiteral("3"));
    // A numbering far from 1 shows whether the delete resets it.
    r.policy.NextRecordNo = 40;
    r.policy.clearTableOnly(); // the store window's delete keeps the numbering
    QCOMPARE(r.rows(), 0);
    QCOMPARE(r.policy.NextRecordNo, 40);
}

void TestRecording::tableKeepsNullsAndCutsTexts()
{
    ReadingTable table;
    // A row with null No and Time, a 24-character value and an empty unit.
    table.append({std::nullopt, std::nullopt, QStringLiteral("123456789012345678901234"), QString()});
    // The lowest qint32 is stored as a number and reads back as itself, not as null.
    table.append({std::numeric_limits<qint32>::min(), QStringLiteral("10:00:00"), QStringLiteral("1"), std::nullopt});
    table.append({7, QStringLiteral("10:00:00"), QStringLiteral("1"), QStringLiteral("RPM")});
    QCOMPARE(table.row(0).No, std::nullopt);
    QCOMPARE(table.row(0).Time, std::nullopt);
    // Texts are cut to 20 characters: "123456789012345678901234" keeps its first 20.
    QCOMPARE(table.row(0).Value, QStringLiteral("12345678901234567890"));
    QCOMPARE(table.row(0).Unit, QString()); // empty, not null
    QCOMPARE(table.row(1).No, std::numeric_limits<qint32>::min());
    QCOMPARE(table.row(1).Unit, std::nullopt);
    QCOMPARE(table.row(2).No, 7);
    // Removing row 0 moves the rows below it up by one.
    table.removeRow(0);
    QCOMPARE(table.row(0).No, std::numeric_limits<qint32>::min());
    QCOMPARE(table.row(1).Unit, QStringLiteral("RPM"));
    // A character of two UTF-16 units across the cut is dropped whole.
    const QString clef = QString::fromUcs4(U"\U0001D11E");
    // Time is 19 a's plus the two units, 21 in all. A cut at 20 would split the pair, so only the
    // 19 a's remain. Value is 18 a's plus the pair plus b, so the pair fits whole within 20 and
    // only b is dropped.
    table.append({1, QString(19, u'a') + clef, QString(18, u'a') + clef + u'b', std::nullopt});
    QCOMPARE(table.row(2).Time, QString(19, u'a'));
    QCOMPARE(table.row(2).Value, QString(18, u'a') + clef);
    table.clear();
    QVERIFY(table.isEmpty());
}

// A reader's texts are indexed a step at a time by the appends that follow:
// every row reads back as given, and once the step has caught up, recording
// a text the reader gave adds no new one.
void TestRecording::textsAddedByAReaderAreFoundLater()
{
    // The constructor argument is left as the test gives it.
    ReadingTable table(16);
    const int readerTexts = 3000; // about three steps
    for (int i = 1; i <= readerTexts; ++i)
        table.appendIds({i, table.addText(QString::number(i)), 0, 0, true});
    for (int i = 1; i <= 4; ++i) { // recorded, then read again: the pending texts come first
        table.append({readerTexts + i, QStringLiteral("r%1").arg(i), QString::number(i), std::nullopt});
        // After the reader rows, recorded and reader rows alternate: even offsets are recorded
        // rows with Value i, odd offsets are reader rows with Time "again" i.
        table.appendIds({-i, table.addText(QStringLiteral("again%1").arg(i)), 0, 0, true});
    }
    // Every row must read back as given, whether it was appended from texts or from ids.
    for (qsizetype row = 0; row < table.rowCount(); ++row) {
        const ReadingTable::Row r = table.row(row);
        if (row < readerTexts)
            QCOMPARE(r.Time, QString::number(row + 1));
        else if ((row - readerTexts) % 2 == 0)
            QCOMPARE(r.Value, QString::number((row - readerTexts) / 2 + 1));
        else
            QCOMPARE(r.Time, QStringLiteral("again%1").arg((row - readerTexts) / 2 + 1));
    }
    // Taken after the loop so the count below shows whether the next append adds a text.
    const qsizetype texts = table.textIdCount();
    // "1" and "2999" are reader texts and "again4" the last reader text, so nothing new is needed.
    table.append({1, QStringLiteral("1"), QStringLiteral("2999"), QStringLiteral("again4")});
    QCOMPARE(table.textIdCount(), texts);
    // The unit finds the existing text "again4".
    QCOMPARE(table.row(table.rowCount() - 1).Unit, QStringLiteral("again4"));
}

void TestRecording::paging_data()
{
    QTest::addColumn<int>("perPage");
    QTest::addColumn<int>("points"); // in the visible series, placeholder included
    QTest::addColumn<int>("pages");
    // The placeholder alone still makes one page.
    QTest::newRow("empty page count is 1") << 100 << 1 << 1;
    QTest::newRow("exactly one page") << 100 << 100 << 1;
    // With 100 per page, 100 points fit one page and 101 points need two.
    QTest::newRow("one more") << 100 << 101 << 2;
    // Zero points per page turns paging off, so everything is one page.
    QTest::newRow("paging off") << 0 << 5000 << 1;
    QTest::newRow("one per page") << 1 << 7 << 7;
}

void TestRecording::paging()
{
    QFETCH(int, perPage);
    QFETCH(int, points);
    QFETCH(int, pages);
    ModuleState state;
    TrendChart chart(state);
    chart.setPointsPerPage(perPage);
    // Starts at 1 because the chart already holds the placeholder, which counts toward points.
    for (int i = 1; i < points; ++i)
        chart.append(TrendChart::Area, i);
    QCOMPARE(chart.pageCount(), pages);
    // The current page is clamped to the range from 1 to the page count.
    chart.setCurrentPage(pages + 5); // clamped
    QCOMPARE(chart.currentPage(), pages);
    chart.setCurrentPage(-3);
    QCOMPARE(chart.currentPage(), 1);
}

void TestRecording::pageCommands()
{
    ModuleState state;
    state.FollowLastPage = true;
    TrendChart chart(state);
    chart.setPointsPerPage(10);
    // With 10 per page, 35 points make ceil(35/10) = 4 pages.
    for (int i = 1; i < 35; ++i)
        chart.append(TrendChart::Area, i); // 35 points: 4 pages
    // Going to the last page keeps FollowLastPage set.
    chart.lastPage();
    QCOMPARE(chart.currentPage(), 4);
    QVERIFY(!chart.buttons.next && !chart.buttons.last && chart.buttons.first && chart.buttons.previous);
    QVERIFY(state.FollowLastPage);

    // Stepping back from the last page stops following it.
    chart.previousPage();
    QCOMPARE(chart.currentPage(), 3);
    QVERIFY(!state.FollowLastPage);
    QVERIFY(chart.buttons.next && chart.buttons.last);
    chart.firstPage();
    // The caption is updated by page commands.
    QCOMPARE(chart.pageCaption, QStringLiteral("1"));
    QVERIFY(!chart.buttons.first && !chart.buttons.previous);
    chart.nextPage(); // page 2; first and previous enabled again
    QVERIFY(chart.buttons.first && chart.buttons.previous);
    chart.nextPage();
    chart.nextPage(); // onto the last page: the buttons stay enabled
    QCOMPARE(chart.currentPage(), 4);
    QVERIFY(chart.buttons.next);
    chart.nextPage(); // a further click at the end disables them
    QVERIFY(!chart.buttons.next && !chart.buttons.last);
    QVERIFY(!state.FollowLastPage);

    // Clearing keeps the page and its caption.
    chart.clear();
    // After the clear, each series holds only the placeholder (1 point), while the page number and
    // caption stay at 4.
    QCOMPARE(chart.currentPage(), 4);
    QCOMPARE(chart.pageCaption, QStringLiteral("4"));
    QCOMPARE(chart.pointCount(TrendChart::Area), 1);
    QCOMPARE(chart.pointCount(TrendChart::Line), 1);
}

void TestRecording::pageJumpWaitsForTheVisibleSeries()
{
    // 100 per page: the 100th reading after a clear begins page 2 — at once
    // with the line series shown, one reading later with the area series.
    for (const bool fill : {false, true}) {
        Recorder r;
        // true shows the area series and false the line series. Only the visible one decides the
        // page jump.
        r.session.chart().setFill(fill);
        for (int i = 1; i <= 99; ++i)
            r.show(QString::number(i));
        QCOMPARE(r.session.chart().currentPage(), 1);
        r.show(QStringLiteral("100"));
        QCOMPARE(r.session.chart().currentPage(), fill ? 1 : 2);
        r.show(QStringLiteral("101"));
        QCOMPARE(r.session.chart().currentPage(), 2);
        // The caption follows because the Recorder turns FollowLastPage on.
        QCOMPARE(r.session.chart().pageCaption, QStringLiteral("2"));
    }
}

void TestRecording::pointsPerPage()
{
    ModuleState state;
    TrendChart chart(state);
    // 499 appends plus the placeholder give 500 points: 5 pages at the default 100 per page.
    for (int i = 1; i < 500; ++i)
        chart.append(TrendChart::Area, i);
    chart.setCurrentPage(5);
    QString refusal;
    // A negative size is refused with a message and leaves the size at 100.
    QVERIFY(!chart.setPointsPerPage(-1, &refusal));
    QCOMPARE(refusal, QStringLiteral("MaxPointsPerPage must be >= 0"));
    QCOMPARE(chart.pointsPerPage(), 100);
    // At 250 per page, 500 points make 2 pages, so page 5 is clamped to 2.
    QVERIFY(chart.setPointsPerPage(250)); // 2 pages now: the current page follows
    QCOMPARE(chart.currentPage(), 2);
    QCOMPARE(chart.pageCaption, QStringLiteral("1")); // until a page command

    // The partly filled last page keeps a full page's spacing.
    const TrendChart::PageRange range = chart.pageRange();
    // Page 2 at 250 per page begins at point 250 and holds the other 250.
    QCOMPARE(range.first, 250);
    QCOMPARE(range.count, 250);
    // At 300 per page, page 2 starts at point 300 and holds only points 300 to 499, 200 of them.
    chart.setPointsPerPage(300);
    const TrendChart::PageRange partial = chart.pageRange();
    QCOMPARE(partial.first, 300);
    QCOMPARE(partial.count, 200);
    QCOMPARE(partial.axisMinimum, 300.0);
    // Spacing as on a full page: 200 points spread over 300 places gives a maximum of 300 + 199 ×
    // 300 / 200 = 598.5.
    QCOMPARE(partial.axisMaximum, 300.0 + 199.0 * 300 / 200);
}

void TestRecording::alarmMarksFollowThePageAndTheClear()
{
    ModuleState state;
    TrendChart chart(state);
    chart.clear(); // the placeholder at x 0
    // Both series get points 1 to 249. Each mark is set at the point just appended: on at 50 and
    // 150, off at 60 and 199.
    for (int i = 1; i < 250; ++i) {
        chart.append(TrendChart::Area, i);
        chart.append(TrendChart::Line, i);
        if (i == 50 || i == 150)
            chart.markAlarm(true);
        if (i == 60 || i == 199)
            chart.markAlarm(false);
    }
    using Mark = TrendChart::AlarmMark;
    chart.setCurrentPage(1); // points 0 to 99
    QCOMPARE(chart.pageAlarmMarks(), (std::vector<Mark>{{50, true}, {60, false}}));
    chart.setCurrentPage(2);
    // Page 2 covers points 100 to 199.
    QCOMPARE(chart.pageAlarmMarks(), (std::vector<Mark>{{150, true}, {199, false}}));
    chart.setCurrentPage(3);
    // Page 3 (points 200 to 249) shows no mark, although the last one set was the off mark at 199.
    QVERIFY(chart.pageAlarmMarks().empty());
    // Clearing drops the marks as well as the points.
    chart.clear();
    chart.setCurrentPage(1);
    QVERIFY(chart.pageAlarmMarks().empty());
}

void TestRecording::decimationKeepsPeaks()
{
    ModuleState state;
    TrendChart chart(state);
    // Paging off, so one page holds all 100000 points.
    chart.setPointsPerPage(0);
    for (int i = 1; i < 100000; ++i)
        chart.append(TrendChart::Area, i == 54321 ? 1e6 : 5.0);
    const std::vector<QPointF> points = chart.pagePoints(300);
    // Asked for 300, the page gives at most twice that many points.
    QVERIFY(points.size() <= 600);
    QVERIFY(std::any_of(points.begin(), points.end(), [](const QPointF &p) { return p.y() == 1e6; }));
    QVERIFY(
        std::is_sorted(points.begin(), points.end(), [](const QPointF &a, const QPointF &b) { return a.x() < b.x(); }));
}

// The table's and chart's storage, with blocks of four: appends, a removal
// that moves values across blocks, cutting back, emptying.
void TestRecording::blockListKeepsOrderAcrossBlocks()
{
    BlockList<int, 4> list;
    const auto contents = [&] {
        QList<int> all;
        for (size_t i = 0; i < list.size(); ++i)
            all << list[i];
        return all;
    };
    for (int i = 0; i < 10; ++i)
        list.push_back(i);
    QCOMPARE(contents(), (QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    // Removes the value 2, leaving 0 1 3 4 5 6 7 8 9.
    list.erase(2);
    // Index 3 is now the value 4, the last place of the first block. Removing it pulls 5 in from
    // the second block.
    list.erase(3); // the value after it comes from the next block
    QCOMPARE(contents(), (QList<int>{0, 1, 3, 5, 6, 7, 8, 9}));
    // Removing the last value, 9, leaves 8 at the back.
    list.erase(list.size() - 1);
    QCOMPARE(list.back(), 8);
    // Cut back to the first five: 0 1 3 5 6.
    list.resize(5);
    list.resize(9); // never grows
    QCOMPARE(contents(), (QList<int>{0, 1, 3, 5, 6}));
    list.push_back(42);
    QCOMPARE(contents(), (QList<int>{0, 1, 3, 5, 6, 42}));
    // After clearing, the list is empty and accepts new values again.
    list.clear();
    QVERIFY(list.empty());
    list.push_back(7);
    QCOMPARE(contents(), QList<int>{7});
}

void TestRecording::bottomAxisTicks_data()
{
    QTest::addColumn<double>("minimum");
    QTest::addColumn<double>("maximum");
    QTest::addColumn<int>("maxTicks");
    QTest::addColumn<QList<double>>("ticks");
    // Two points a unit apart are labelled one by one.
    QTest::newRow("first screen: 0 to 1") << 0.0 << 1.0 << 6 << QList<double>{0, 1};
    // Up to 6 ticks over 0 to 98 gives a step of 20: 0 to 80, five ticks.
    QTest::newRow("page 1: 0 to 98") << 0.0 << 98.0 << 6 << QList<double>{0, 20, 40, 60, 80};
    QTest::newRow("one point: 234 to 235") << 234.0 << 235.0 << 6 << QList<double>{234, 235};
    QTest::newRow("page 3 of 100") << 200.0 << 299.0 << 6 << QList<double>{200, 220, 240, 260, 280};
    QTest::newRow("a few points") << 10.0 << 14.0 << 6 << QList<double>{10, 11, 12, 13, 14};
    // A step of 1 would need 8 ticks over 0 to 7, more than 6, so the step is 2.
    QTest::newRow("seven points") << 0.0 << 7.0 << 6 << QList<double>{0, 2, 4, 6};
    // More room (12 ticks) over a million gives a step of 100000, ten ticks.
    QTest::newRow("enlarged, a million") << 0.0 << 999999.0 << 12
                                         << QList<double>{0,      100000, 200000, 300000, 400000,
                                                          500000, 600000, 700000, 800000, 900000};
    // The first tick is the first multiple of the step at or above the minimum: 40 for a start at
    // 37 with a step of 20.
    QTest::newRow("odd start") << 37.0 << 136.0 << 6 << QList<double>{40, 60, 80, 100, 120};
}

// Round steps that label distinct whole point numbers, within the most
// ticks the axis has room for.
void TestRecording::bottomAxisTicks()
{
    QFETCH(double, minimum);
    QFETCH(double, maximum);
    QFETCH(int, maxTicks);
    QFETCH(QList<double>, ticks);
    const AxisTicks axis = WholeNumberTicks(minimum, maximum, maxTicks);
    QList<double> got;
    // Steps from the anchor by the interval up to the maximum. The 1e-9 slack keeps a tick that
    // lands on the maximum despite rounding.
    for (double tick = axis.anchor; tick <= maximum + 1e-9; tick += axis.interval)
        got << tick;
    QCOMPARE(got, ticks);
}

// The clock that looks the zone up once a second gives the local time
// QDateTime gives, across a change to summer time and back.
void TestRecording::wallClockFollowsTheZone()
{
    // Saved so the process's zone can be restored at the end. Null means TZ was not set.
    const QByteArray zoneBefore = qgetenv("TZ");
    qputenv("TZ", "Europe/Berlin");
    // tzset makes the C library read the new TZ before the clock is built.
    tzset();
    WallClock clock;
    // 01:00 UTC is when Berlin springs forward (on 29 March) and falls back (on 25 October).
    const qint64 springForward = QDateTime(QDate(2026, 3, 29), QTime(1, 0), Qt::UTC).toMSecsSinceEpoch();
    const qint64 fallBack = QDateTime(QDate(2026, 10, 25), QTime(1, 0), Qt::UTC).toMSecsSinceEpoch();
    // Moments just before and after each change, and one a day later, compared with what QDateTime
    // gives for the same instant.
    for (const qint64 moment : {springForward - 1500, springForward - 500, springForward + 200, springForward + 999,
                                fallBack - 300, fallBack, fallBack + 86'400'000}) {
        const QDateTime expected = QDateTime::fromMSecsSinceEpoch(moment);
        const QDateTime got = clock.at(moment);
        QCOMPARE(got.toMSecsSinceEpoch(), moment);
        QCOMPARE(got.offsetFromUtc(), expected.offsetFromUtc());
        QCOMPARE(got.time(), expected.time());
        QCOMPARE(got.date(), expected.date());
    }
    // 01:00:00.200 UTC is 03:00:00.200 local time.
    QCOMPARE(clock.at(springForward + 200).time(), QTime(3, 0, 0, 200)); // CEST, two hours ahead
    // Restores TZ as it was, unsetting it if it was not set.
    if (zoneBefore.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", zoneBefore);
    tzset();
}

// The day each row was recorded on, in stretches; rows opened (appended
// without being recorded) have none; any other change forgets them.
void TestRecording::recordedDatesFollowTheTable()
{
    ReadingTable table(16);
    RecordedDates dates;
    // Each appended row is numbered one past the current count and stamped 23:59:59, with an empty
    // value and unit.
    const auto append = [&table] { table.append({qint32(table.rowCount() + 1), QStringLiteral("23:59:59"), {}, {}}); };
    // 23:59:59 local time on 11 December.
    const qint64 evening = QDateTime(QDate(2026, 12, 11), QTime(23, 59, 59)).toMSecsSinceEpoch();
    for (int i = 0; i < 3; ++i) {
        append();
        // Marks the row just appended as recorded at that moment.
        dates.recorded(table, table.rowCount() - 1, evening);
    }
    append(); // opened, not recorded
    append();
    // Two seconds later is 00:00:01 on 12 December. Row 3 stays opened only, and row 4 is recorded
    // on the new day.
    dates.recorded(table, table.rowCount() - 1, evening + 2000); // past midnight
    // Rows 0 to 2 share one stretch for 11 December, row 3 has none, and row 4 starts a stretch
    // for 12 December.
    QCOMPARE(dates.dateOf(table, 0), std::optional(QDate(2026, 12, 11)));
    QCOMPARE(dates.dateOf(table, 2), std::optional(QDate(2026, 12, 11)));
    QCOMPARE(dates.dateOf(table, 3), std::nullopt);
    QCOMPARE(dates.dateOf(table, 4), std::optional(QDate(2026, 12, 12)));
    QCOMPARE(dates.dateOf(table, 5), std::nullopt); // past the end
    table.removeRow(0);
    // After the removal, the row now at 0 (recorded earlier) has no date either.
    QCOMPARE(dates.dateOf(table, 0), std::nullopt);
}

// Builds main without creating a QApplication. The moc include below supplies the Q_OBJECT code
// for the class declared in this .cpp.
QTEST_APPLESS_MAIN(TestRecording)
#include "tst_recording.moc"

// Limits and their alarm, and the statistics of a run.
#include "core/app/MeterSession.h"
#include "core/app/SessionWatch.h"
#include "core/watch/Limits.h"
#include "core/watch/RunStatistics.h"

#include "TwoPassFigures.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>

#include <cmath>

#include <QTest>

// Checks four pieces of the watch code against fixed inputs: LimitWatch, which turns a stream of
// frames into alarm changes, and AlarmSpell, which words a raised alarm; RunStatistics, which
// builds figures, a histogram, and JSON and text forms, and FollowedStatistics, which keeps those
// figures up to date with a session's table; and DialLimitsOf and AlarmBandOf, which place limits
// and alarm bands on the dial at the range of the reading a MeterSession shows. Each data-driven
// slot has a matching _data slot that QTest runs first to fill its rows. These metatype
// declarations let the settings, states and optional bands travel through QTest columns.
Q_DECLARE_METATYPE(LimitSettings)
Q_DECLARE_METATYPE(AlarmState)
Q_DECLARE_METATYPE(std::optional<AlarmBand>)

namespace {

// A frame written as "VALUE@MS", "OL@MS" (an overload), "-@MS" (no number),
// with " UNIT" after it when it is not RPM.
LimitInput frameOf(const QString &text)
{
    // Splitting on the space gives the unit as a second part. For example, "5000@0 Hz" gives value
    // 5000 at 0 ms in Hz, and "1100@100" defaults to RPM.
    const QStringList parts = text.split(u' ');
    LimitInput input;
    input.unit = parts.size() > 1 ? parts[1] : QStringLiteral("RPM");
    // The text before '@' is the reading and the text after it is the time; a time that fails to
    // parse becomes 0.
    const QString value = parts[0].section(u'@', 0, 0);
    input.milliseconds = parts[0].section(u'@', 1).toLongLong();
    // An overload sets only the flag, and "-" leaves the value unset, so a frame can carry no
    // number at all.
    if (value == u"OL")
        input.overload = true;
    else if (value != u"-")
        input.value = value.toDouble();
    return input;
}

// Minimum and hysteresis default to 0, so most rows name only the limits. Inside TestWatch, an
// unqualified limits() would find the slot of the same name, so callers write ::limits to reach
// this helper.
LimitSettings limits(std::optional<double> upper, std::optional<double> lower, qint64 minimum = 0,
                     double hysteresis = 0)
{
    LimitSettings settings;
    settings.upper = upper;
    settings.lower = lower;
    settings.minimumMilliseconds = minimum;
    settings.hysteresis = hysteresis;
    return settings;
}

} // namespace

// QTest runs the private slots in the order they are declared, and each X_data slot supplies the
// rows for X.
class TestWatch : public QObject
{
    Q_OBJECT

private slots:
    void limits_data();
    void limits();
    void connectionLostWhileInAlarm();
    void theSpellKeepsTheFarthestReading_data();
    void theSpellKeepsTheFarthestReading();
    void statistics_data();
    void statistics();
    void statisticsAgreeWithATwoPassComputation();
    void followedStatisticsStartOverWhenTheTableChanges();
    void statisticsAsText();
    void statisticsTableReadsAtAGlance();
    void dialLimitsFollowTheRange_data();
    void dialLimitsFollowTheRange();
    void alarmBandAtAnyRange_data();
    void alarmBandAtAnyRange();
};

void TestWatch::limits_data()
{
    QTest::addColumn<LimitSettings>("settings");
    QTest::addColumn<QStringList>("frames");
    // Each change as "STATE@FRAME", FRAME counted from 0.
    QTest::addColumn<QStringList>("changes");
    // The frames of a row are written as one comma-separated string.
    const auto frames = [](const char *text) { return QString::fromLatin1(text).split(u','); };
    QTest::newRow("no limits") << LimitSettings{} << frames("5000@0,OL@100") << QStringList{};
    QTest::newRow("above and back") << ::limits(1000, {}) << frames("900@0,1001@100,1200@200,999@300")
                                    << QStringList{"above@1", "clear@3"};
    // A reading equal to a limit raises nothing, because only a value strictly beyond a limit
    // counts.
    QTest::newRow("on the limit is not beyond") << ::limits(1000, 500) << frames("1000@0,500@100") << QStringList{};
    QTest::newRow("chatter without hysteresis") << ::limits(1000, {}) << frames("1001@0,999@100,1001@200,999@300")
                                                << QStringList{"above@0", "clear@1", "above@2", "clear@3"};
    // With upper 1000 and hysteresis 50, 999, 951 and 950 all keep the alarm, and only 949 clears
    // it. The reading must fall strictly below 1000 − 50.
    QTest::newRow("chatter with hysteresis")
        << ::limits(1000, {}, 0, 50) << frames("1001@0,999@100,1001@200,951@300,950@400,949@500")
        << QStringList{"above@0", "clear@5"};
    // This mirrors the upper case: with lower 100 and hysteresis 10, readings of 105 and 110 keep
    // the alarm, and 111 (above 100 + 10) clears it.
    QTest::newRow("below with hysteresis")
        << ::limits({}, 100, 0, 10) << frames("99@0,105@100,110@200,111@300") << QStringList{"below@0", "clear@3"};
    // The 500 ms minimum means 1100@0 and 1200@300 raise nothing, and 900@400 resets the count. A
    // new spell starts at 500, and 1000 − 500 = 500 ms raises the alarm at frame 5, so reaching
    // the minimum exactly is enough.
    QTest::newRow("spike shorter than the minimum")
        << ::limits(1000, {}, 500) << frames("1100@0,1200@300,900@400,1100@500,1100@900,1100@1000")
        << QStringList{"above@5"};
    // The blank frame at 300 does not restart the count from 0, so 1100@500 reaches 500 ms and
    // raises. The blank at 600 keeps the alarm until 900 clears it.
    QTest::newRow("a blank frame neither clears nor resets")
        << ::limits(1000, {}, 500) << frames("1100@0,-@300,1100@500,-@600,900@700")
        << QStringList{"above@2", "clear@4"};
    QTest::newRow("overload is above") << ::limits(1000, {}) << frames("OL@0,OL@100,500@200")
                                       << QStringList{"above@0", "clear@2"};
    QTest::newRow("overload without an upper limit") << ::limits({}, 100) << frames("OL@0") << QStringList{};
    // A frame in another unit clears a raised alarm (frame 2), and the next RPM reading beyond the
    // limit raises it again.
    QTest::newRow("other units are not compared")
        << ::limits(1000, {}) << frames("5000@0 Hz,1100@100,5000@200 Hz,1100@300")
        << QStringList{"above@1", "clear@2", "above@3"};
    // One frame can bring two changes: leaving the upper side clears first, then the lower side
    // raises.
    QTest::newRow("a jump across clears and raises") << ::limits(1000, 100) << frames("1100@0,50@100,500@200")
                                                     << QStringList{"above@0", "clear@1", "below@1", "clear@2"};
    // With a 200 ms minimum, the lower alarm counts from 50@300, so it raises only at 50@500, two
    // frames after the clear.
    QTest::newRow("a jump across waits its own minimum")
        << ::limits(1000, 100, 200) << frames("1100@0,1100@200,50@300,50@400,50@500")
        << QStringList{"above@1", "clear@2", "below@4"};
    // A hysteresis wider than the band between the limits (an old settings
    // file): the other limit still takes the alarm over.
    QTest::newRow("a jump across a hysteresis wider than the band")
        << ::limits(100, 50, 0, 200) << frames("150@0,10@100,1@200") << QStringList{"above@0", "clear@1", "below@1"};
}

// Each change is recorded as its state name plus the index of the frame that caused it, in the
// same "STATE@FRAME" form as the expected column.
void TestWatch::limits()
{
    QFETCH(LimitSettings, settings);
    QFETCH(QStringList, frames);
    QFETCH(QStringList, changes);
    LimitWatch watch(settings);
    QStringList seen;
    for (qsizetype i = 0; i < frames.size(); ++i) {
        for (const AlarmChange &change : watch.feed(frameOf(frames[i])))
            seen << QStringLiteral("%1@%2").arg(AlarmStateName(change.state)).arg(i);
    }
    QCOMPARE(seen, changes);
}

// The cable lost while in alarm: the alarm stays until a reading is seen back
// inside; a value that was beyond, not yet for long enough, starts again.
void TestWatch::connectionLostWhileInAlarm()
{
    // With a 500 ms minimum, 1100@0 is beyond the limit but has not yet lasted long enough.
    LimitWatch watch(::limits(1000, {}, 500));
    QVERIFY(watch.feed(frameOf("1100@0")).isEmpty());
    watch.connectionLost();
    // After the lost connection, the count restarts here, so 600 ms since the first frame does not
    // raise.
    QVERIFY(watch.feed(frameOf("1100@600")).isEmpty()); // counting from here
    // At 1100 ms, 500 ms have passed since the restart at 600, so exactly one change (Above)
    // comes.
    QCOMPARE(watch.feed(frameOf("1100@1100")).size(), 1);
    watch.connectionLost();
    QCOMPARE(watch.state(), AlarmState::Above);
    // value(0) gives a default change if the list is empty, so this also fails cleanly when no
    // change comes.
    QCOMPARE(watch.feed(frameOf("900@5000")).value(0).state, AlarmState::Clear);
}

void TestWatch::statistics_data()
{
    QTest::addColumn<QStringList>("values"); // "0L" is an overload
    QTest::addColumn<QString>("expected");   // the RPM object, as --stats writes it
    // Both values fall in a single bin from 1000 to 2000. The spread is zero, so the deviation is
    // 0.
    QTest::newRow("one value") << QStringList{"1234.5", "1234.5"}
                               << R"({"count":2,"first":"t0","histogram":{"counts":[2],"start":1000,"width":1000},)"
                                  R"("last":"t1","max":1234.5,"mean":1234.5,"min":1234.5,"overloads":0,"std":0})";
    // The overloads count toward first and last (t0 and t3) but not toward count. The span of 10
    // at width 0.5 gives 21 bins, with 20 landing in the extra last bin at (20 − 10) / 0.5 = 20.
    // The deviation is the sample one: √((25 + 25) / 1) ≈ 7.071.
    QTest::newRow("overloads are not numbers")
        << QStringList{"0L", "10", "20", "0L"}
        << R"({"count":2,"first":"t0","histogram":{"counts":[1,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,1],"start":10,"width":0.5},)"
           R"("last":"t3","max":20,"mean":15,"min":10,"overloads":2,"std":7.0710678118654755})";
    // With no numbers, every figure is null and the histogram is empty, with start 0 and width 0.
    QTest::newRow("only overloads") << QStringList{"0L"}
                                    << R"({"count":0,"first":"t0","histogram":{"counts":[],"start":0,"width":0},)"
                                       R"("last":"t0","max":null,"mean":null,"min":null,"overloads":1,"std":null})";
    QStringList hundred;
    for (int i = 0; i < 100; ++i)
        hundred << QString::number(i);
    QString twos;
    for (int i = 0; i < 50; ++i)
        twos += QStringLiteral(",2");
    // The values 0 to 99 span 99, giving fifty bins of width 2 that each hold two values. The
    // sample deviation is √(100·101/12) ≈ 29.011.
    QTest::newRow("width 2 for a hundred")
        << hundred
        << QStringLiteral(R"({"count":100,"first":"t0","histogram":{"counts":[%1],"start":0,"width":2},)"
                          R"("last":"t99","max":99,"mean":49.5,"min":0,"overloads":0,"std":29.011491975882016})")
               .arg(twos.mid(1));
    // These are 41 bin counts: 0.1, 0.2 and 0.3 sit at bins 0, 20 and 40 of width 0.005.
    // Floating-point division must not push 0.2 or 0.3 into the bin below.
    QString decimal = QStringLiteral("1") + QStringLiteral(",0").repeated(19) + QStringLiteral(",1") +
                      QStringLiteral(",0").repeated(19) + QStringLiteral(",1");
    QTest::newRow("decimal edges are exact")
        << QStringList{"0.1", "0.2", "0.3"}
        << QStringLiteral(R"({"count":3,"first":"t0","histogram":{"counts":[%1],"start":0.1,"width":0.005},)"
                          R"("last":"t2","max":0.3,"mean":0.2,"min":0.1,"overloads":0,"std":0.09999999999999998})")
               .arg(decimal);
    // The span from −7 to 3 is 10, as in the overload row, so it gets the same 21 bins of width
    // 0.5 and the same deviation. The mean is −2.
    QTest::newRow("negative values")
        << QStringList{"-7", "3"}
        << R"({"count":2,"first":"t0","histogram":{"counts":[1,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,1],)"
           R"("start":-7,"width":0.5},"last":"t1","max":3,"mean":-2,"min":-7,)"
           R"("overloads":0,"std":7.0710678118654755})";
}

void TestWatch::statistics()
{
    QFETCH(QStringList, values);
    QFETCH(QString, expected);
    RunStatistics statistics;
    for (qsizetype i = 0; i < values.size(); ++i) {
        bool ok = false;
        // A text that does not parse as a number, such as "0L", is passed with no value.
        const double number = values[i].toDouble(&ok);
        statistics.add(values[i], ok ? std::optional(number) : std::nullopt, QStringLiteral("RPM"),
                       QStringLiteral("t%1").arg(i));
    }
    statistics.add(QStringLiteral("5"), 5.0, QStringLiteral("Hz"), QStringLiteral("x")); // another unit apart
    const QJsonObject all = QJsonDocument::fromJson(StatisticsJson(statistics)).object();
    // QJsonObject keeps its keys sorted, which is why the expected strings list the keys
    // alphabetically.
    QCOMPARE(QJsonDocument(all.value(QStringLiteral("RPM")).toObject()).toJson(QJsonDocument::Compact),
             expected.toUtf8());
    QCOMPARE(all.value(QStringLiteral("Hz")).toObject().value(QStringLiteral("count")).toInt(), 1);
}

// A hundred thousand values spread over a changing range: the running figures
// against two passes over the kept values, and every bin against a count of
// the values in it.
void TestWatch::statisticsAgreeWithATwoPassComputation()
{
    // The fixed seed makes the hundred thousand values the same on every run.
    QRandomGenerator random(42);
    RunStatistics statistics;
    QList<double> values;
    for (int i = 0; i < 100000; ++i) {
        // The first half lies in 3000–4000 and the second in 3000–23000, rounded to hundredths.
        // The histogram therefore has to widen its bins while the values arrive.
        const double value = std::round((i < 50000 ? 1000 : 20000) * random.generateDouble() * 100) / 100 + 3000;
        values << value;
        statistics.add(QString::number(value), value, QStringLiteral("RPM"), QString());
    }
    const UnitStatistics &s = statistics.byUnit().value(QStringLiteral("RPM"));
    const TwoPassFigures figures(values);
    QVERIFY(NearlyEqual(s.mean, figures.mean));
    QVERIFY(NearlyEqual(s.standardDeviation(), figures.std));
    QCOMPARE(s.minimum, *std::min_element(values.begin(), values.end()));
    QCOMPARE(s.maximum, *std::max_element(values.begin(), values.end()));

    const Histogram histogram = s.histogram();
    QVERIFY(histogram.counts.size() <= 50);
    QCOMPARE(histogram.width, 500.0); // 20000 over 50 bins: 500 is the first of 1, 2, 5 × 10^n that fits
    QList<qint64> counted(histogram.counts.size());
    // This indexes without a bounds check, so it relies on every value falling inside the bins the
    // histogram reports.
    for (const double v : values)
        ++counted[qsizetype(std::floor((v - histogram.start) / histogram.width))];
    QCOMPARE(histogram.counts, counted);
}

// Appended rows are counted a slice at a time; a cleared or replaced table
// is counted again from its first row.
void TestWatch::followedStatisticsStartOverWhenTheTableChanges()
{
    MeterSession session(QStringLiteral(","), 64);
    const auto append = [&session](const QString &value, const QString &unit) {
        // Each row carries a running row number, a time, the value text and the unit.
        session.cds1().append({qint32(session.cds1().rowCount() + 1), QStringLiteral("10:00:00"), value, unit});
    };
    for (int i = 0; i < 5; ++i)
        append(QStringLiteral("1%1,5").arg(i), QStringLiteral("RPM"));
    FollowedStatistics followed;
    // At most three rows are taken per call, and true means rows were counted.
    QVERIFY(followed.catchUp(session, 3));
    QCOMPARE(followed.figures().byUnit().value(QStringLiteral("RPM")).count, 3);
    QVERIFY(followed.catchUp(session, 3));
    QVERIFY(followed.caughtUp(session));
    // Once caught up, a further call counts nothing and returns false.
    QVERIFY(!followed.catchUp(session, 3));
    append(QStringLiteral("0L"), QStringLiteral("RPM"));
    append(QStringLiteral("7"), QStringLiteral("PCS"));
    QVERIFY(followed.catchUp(session, 100));
    const UnitStatistics rpm = followed.figures().byUnit().value(QStringLiteral("RPM"));
    // The overload row adds to overloads but not to count, so the mean of the five numbers stays
    // 12.5.
    QCOMPARE(rpm.count, 5);
    QCOMPARE(rpm.overloads, 1);
    QCOMPARE(rpm.mean, 12.5);
    QCOMPARE(followed.figures().byUnit().value(QStringLiteral("PCS")).count, 1);

    // Any change other than an append makes the next catchUp recount from the first row. That
    // leaves four RPM numbers after 10,5 is removed.
    session.cds1().removeRow(0); // any change but an append
    QVERIFY(followed.catchUp(session, 100));
    QCOMPARE(followed.figures().byUnit().value(QStringLiteral("RPM")).count, 4);
    session.cds1().clear();
    QVERIFY(followed.catchUp(session, 100));
    QVERIFY(followed.figures().byUnit().isEmpty());
}

// What the window's table shows: numbers with one decimal more than the
// readings, so they line up on the point; First and Last carry the day when
// it is known; an empty run reads as RPM counting nothing.
void TestWatch::statisticsTableReadsAtAGlance()
{
    RunStatistics statistics;
    // An empty run still yields one RPM column, and its numeric cells are blank.
    QCOMPARE(StatisticsTableOf(statistics, QStringLiteral(".")).units, QStringList{"RPM"});
    QCOMPARE(StatisticsText(statistics, QStringLiteral(".")).split(u'\n').mid(0, 9),
             (QStringList{"Unit\tRPM", "Count\t0", "Minimum\t", "Maximum\t", "Mean\t", "Std. dev.\t", "First\t",
                          "Last\t", "Overloads\t0"}));
    const QDate day(2026, 12, 11);
    // The readings have no decimals, so the table shows one decimal. The mean is 4797 / 3 =
    // 1599.0, and the sample deviation is √((199² + 198² + 1²) / 2) ≈ 198.5.
    statistics.add(QStringLiteral("01400"), 1400, QStringLiteral("RPM"), QStringLiteral("10:00:00"), day);
    // This middle reading has no day, but First and Last come from the first and third readings,
    // which carry days.
    statistics.add(QStringLiteral("01797"), 1797, QStringLiteral("RPM"), QStringLiteral("10:00:01"));
    statistics.add(QStringLiteral("01600"), 1600, QStringLiteral("RPM"), QStringLiteral("10:00:02"), day.addDays(1));
    const StatisticsTable table = StatisticsTableOf(statistics, QStringLiteral("."));
    QStringList column;
    // The first cell of each row is the RPM column, and the rows start at Count, not at the Unit
    // header.
    for (const QStringList &row : table.cells)
        column << row.first();
    QCOMPARE(column, (QStringList{"3", "1400.0", "1797.0", "1599.0", "198.5", "2026-12-11 10:00:00",
                                  "2026-12-12 10:00:02", "0"}));
}

void TestWatch::statisticsAsText()
{
    RunStatistics statistics;
    // The readings use a comma as the decimal point, matching the separator passed to
    // StatisticsText.
    statistics.add(QStringLiteral("1,5"), 1.5, QStringLiteral("RPM"), QStringLiteral("10:00:00"));
    statistics.add(QStringLiteral("2,5"), 2.5, QStringLiteral("RPM"), QStringLiteral("10:00:01"));
    // A unit with only an overload shows count 0, blank figures, and its time as both First and
    // Last.
    statistics.add(QStringLiteral("0L"), std::nullopt, QStringLiteral("PCS"), QStringLiteral("10:00:02"));
    const QStringList lines = StatisticsText(statistics, QStringLiteral(",")).split(u'\n');
    // RPM first whatever came first; the readings' decimals, one more for the
    // mean and the deviation.
    QCOMPARE(lines.mid(0, 11),
             (QStringList{"Unit\tRPM\tPCS", "Count\t2\t0", "Minimum\t1,50\t", "Maximum\t2,50\t", "Mean\t2,00\t",
                          "Std. dev.\t0,71\t", "First\t10:00:00\t10:00:02", "Last\t10:00:01\t10:00:02",
                          "Overloads\t0\t1", "", "Histogram RPM\tfrom\tto\tcount"}));
    // A line per bin, 0.05 wide from 1.5: the first and the last hold a value.
    const QStringList bins = lines.mid(11, lines.size() - 12);
    // The span of 1.0 at width 0.05 gives 21 bins, because 2.5 lands in an extra bin at index 20.
    QCOMPARE(bins.size(), 21);
    QCOMPARE(bins.first(), QStringLiteral("\t1,5\t1,55\t1"));
    // Bin edges are written without padding decimals, so "2" appears here and not "2,00".
    QCOMPARE(bins[10], QStringLiteral("\t2\t2,05\t0"));
    QCOMPARE(bins.last(), QStringLiteral("\t2,5\t2,55\t1"));
    QCOMPARE(lines.last(), QString());
}

// A limit's place on the dial is its value at the range of the reading shown;
// one off the scale has none.
void TestWatch::dialLimitsFollowTheRange_data()
{
    QTest::addColumn<QByteArray>("displayText");
    QTest::addColumn<std::optional<double>>("upper");
    QTest::addColumn<std::optional<double>>("lower");
    // Main digits right to left, the point, small digits, flags, "DA".
    QTest::newRow("1500 RPM: x 100") << QByteArray("005105000005"
                                                   "0201DA")
                                     << std::optional(190.0) << std::optional(90.0);
    QTest::newRow("150.0 RPM: x 10, the upper off the scale") << QByteArray("005104000005"
                                                                            "0201DA")
                                                              << std::optional<double>() << std::optional(900.0);
    QTest::newRow("no reading yet") << QByteArray() << std::optional<double>() << std::optional<double>();
    QTest::newRow("1500 PCS: limits in RPM have no place") << QByteArray("005105000005"
                                                                         "0203DA")
                                                           << std::optional<double>() << std::optional<double>();
}

// The band of a raised alarm: beyond the limit, clamped to the scale, at
// least kLeastAlarmBand wide.
void TestWatch::alarmBandAtAnyRange_data()
{
    QTest::addColumn<QByteArray>("displayText");
    QTest::addColumn<LimitSettings>("settings");
    QTest::addColumn<AlarmState>("state");
    QTest::addColumn<std::optional<AlarmBand>>("band");
    const QByteArray x100 = "005105000005"
                            "0201DA"; // 1500 RPM
    const QByteArray x10 = "005104000005"
                           "0201DA"; // 150.0 RPM
    const QByteArray small = "523003000005"
                             "0201DA"; // 3.25 RPM
    QTest::newRow("above, on the scale") << x100 << ::limits(1900, 900) << AlarmState::Above
                                         << std::optional(AlarmBand{190, 1000});
    QTest::newRow("below, on the scale") << x100 << ::limits(1900, 900) << AlarmState::Below
                                         << std::optional(AlarmBand{0, 90});
    // In this row and the next two, clamped bands end at 0 or 1000, and the bands at either end
    // are 40 wide.
    QTest::newRow("below a limit past the top: all of it")
        << small << ::limits(1900, 900) << AlarmState::Below << std::optional(AlarmBand{0, 1000});
    QTest::newRow("above a limit past the top: the top end")
        << x10 << ::limits(1900, 900) << AlarmState::Above << std::optional(AlarmBand{960, 1000});
    QTest::newRow("below a limit under the scale: the bottom end")
        << x100 << ::limits({}, -5) << AlarmState::Below << std::optional(AlarmBand{0, 40});
    // A clear state has no band at all.
    QTest::newRow("clear") << x100 << ::limits(1900, 900) << AlarmState::Clear << std::optional<AlarmBand>();
}

void TestWatch::alarmBandAtAnyRange()
{
    QFETCH(QByteArray, displayText);
    QFETCH(LimitSettings, settings);
    QFETCH(AlarmState, state);
    QFETCH(std::optional<AlarmBand>, band);
    MeterSession session(QStringLiteral("."), 64);
    // The display text must be accepted first, so the band is computed at the range of that
    // reading.
    QVERIFY(session.ShowData618(displayText));
    QCOMPARE(AlarmBandOf(settings, state, session), band);
}

void TestWatch::dialLimitsFollowTheRange()
{
    QFETCH(QByteArray, displayText);
    QFETCH(std::optional<double>, upper);
    QFETCH(std::optional<double>, lower);
    MeterSession session(QStringLiteral("."), 64);
    if (!displayText.isEmpty())
        QVERIFY(session.ShowData618(displayText));
    // Every row uses the same limits, 1900 and 900, so only the reading shown changes where they
    // fall.
    const DialLimits at = DialLimitsOf(::limits(1900, 900), session);
    QCOMPARE(at.upper, upper);
    QCOMPARE(at.lower, lower);
}

void TestWatch::theSpellKeepsTheFarthestReading_data()
{
    QTest::addColumn<int>("side");
    QTest::addColumn<QStringList>("readings"); // the raising one first; "0L" an overload, "x:" another unit
    QTest::addColumn<QString>("words");
    const int above = int(AlarmState::Above);
    const int below = int(AlarmState::Below);
    QTest::newRow("above: the highest") << above << QStringList{"150.00", "170.50", "160.00"}
                                        << "since 14:02:11, max 170.50";
    QTest::newRow("below: the lowest") << below << QStringList{"50.0", "40.0", "45.0"} << "since 14:02:11, min 40.0";
    QTest::newRow("an overload is farthest above")
        << above << QStringList{"150.00", "0L", "99999.99"} << "since 14:02:11, max 0L";
    QTest::newRow("another unit is not compared")
        << above << QStringList{"150.00", "x:900.00"} << "since 14:02:11, max 150.00";
    QTest::newRow("dashes are no reading") << below << QStringList{"50.0", "-"} << "since 14:02:11, min 50.0";
}

void TestWatch::theSpellKeepsTheFarthestReading()
{
    QFETCH(int, side);
    QFETCH(QStringList, readings);
    QFETCH(QString, words);
    const auto input = [](QString text) {
        LimitInput in;
        // An "x:" prefix switches the unit to PCS and is then removed, so the number is parsed
        // without it.
        in.unit = text.startsWith(u"x:") ? QStringLiteral("PCS") : QStringLiteral("RPM");
        text.remove(QStringLiteral("x:"));
        in.overload = text == u"0L";
        bool ok = false;
        const double value = text.toDouble(&ok);
        if (ok)
            in.value = value;
        // The decimals are counted after the point, so "170.50" keeps two and the spell echoes the
        // reading as written.
        const qsizetype point = text.indexOf(u'.');
        // A "-" gives neither a value nor an overload, and so is no reading for the spell.
        in.decimals = point < 0 ? 0 : int(text.size() - point - 1);
        return in;
    };
    AlarmSpell spell;
    // Before raised() is called there is nothing to say, and after cleared() the words are empty
    // again.
    QVERIFY(spell.words().isEmpty());
    spell.raised(AlarmState(side), input(readings.first()), QTime(14, 2, 11));
    for (const QString &reading : readings.mid(1))
        spell.reading(input(reading));
    QCOMPARE(spell.words(), words);
    spell.cleared();
    QVERIFY(spell.words().isEmpty());
}

// The tests need no GUI, so they run under a QCoreApplication.
QTEST_GUILESS_MAIN(TestWatch)
#include "tst_watch.moc"

#include "app/mx840-log/LogOptions.h"

#include <QTest>

// mx840-log's arguments, parsed in process: what each refusal says, and what
// a few accepted lines set.
class TestLogOptions : public QObject
{
    Q_OBJECT

private slots:
    void refusals_data();
    void refusals();
    void accepted();
    void helpHasTheUsageAndTheExitStatus();
};

void TestLogOptions::refusals_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("error");
    QTest::newRow("unknown") << QStringList{"--bogus"} << "unknown argument: --bogus";
    QTest::newRow("given twice") << QStringList{"--format", "csv", "--format", "csv"} << "--format may be given once";
    QTest::newRow("format missing") << QStringList{"--format"} << "--format is one of tsv, csv or jsonl, not \"\"";
    QTest::newRow("file name missing") << QStringList{"--device"} << "--device needs a file name";
    QTest::newRow("file name is an option") << QStringList{"--out", "--trace"} << "--out needs a file name";
    QTest::newRow("empty file name") << QStringList{"--open", ""} << "--open needs a file name, not an empty one";
    QTest::newRow("value missing") << QStringList{"--mqtt"} << "--mqtt needs a value";
    QTest::newRow("empty value") << QStringList{"--on-alarm", ""} << "--on-alarm needs a value";
    QTest::newRow("origin with a path")
        << QStringList{"--simulate", "--serve", "0", "--serve-origin", "http://a/b/"}
        << "--serve-origin needs SCHEME://HOST[:PORT] with no path, not \"http://a/b/\"";
    QTest::newRow("a serve name without serving") << QStringList{"--simulate", "--serve-name", "meter"}
                                                  << "--serve-name and --serve-origin say who may use --serve: give "
                                                     "it too";
    QTest::newRow("not a number") << QStringList{"--alarm-above", "x"} << "--alarm-above needs a number, not \"x\"";
    QTest::newRow("negative duration") << QStringList{"--alarm-for", "-1", "--alarm-above", "3"}
                                       << "--alarm-for needs a non-negative number, not \"-1\"";
    QTest::newRow("limit not offered") << QStringList{"--limit", "7"}
                                       << "--limit is one of 1000, 5000, 10000, 50000, 100000 or limitless, not \"7\"";
    QTest::newRow("two sources") << QStringList{"--simulate=x", "--replay", "y"}
                                 << "give one source: --cable, --simulate or --replay";
    QTest::newRow("replay= without a name") << QStringList{"--replay="} << "--replay needs a file name";
    QTest::newRow("alarm option alone") << QStringList{"--alarm-unit", "PCS"}
                                        << "--alarm-unit goes with --alarm-above or --alarm-below";
    QTest::newRow("rotation without dates") << QStringList{"--rotate", "daily", "--out", "x.xls"}
                                            << "--rotate needs date fields in the name of --out (such as --out "
                                               "'readings-%Y-%m-%d_%H-%M-%S.xls'), so that each table has a name "
                                               "of its own";
    QTest::newRow("serve, no port") << QStringList{"--simulate", "--serve", "abc"}
                                    << "--serve needs [ADDRESS:]PORT with a port from 0 (any free one) to 65535, "
                                       "not \"abc\"";
    QTest::newRow("serve, port too high") << QStringList{"--simulate", "--serve", "127.0.0.1:65536"}
                                          << "--serve needs [ADDRESS:]PORT with a port from 0 (any free one) to "
                                             "65535, not \"127.0.0.1:65536\"";
    QTest::newRow("serve, a host name") << QStringList{"--simulate", "--serve", "localhost:8840"}
                                        << "--serve needs a numeric address (127.0.0.1, 0.0.0.0, [::1]...), not "
                                           "\"localhost\"";
    QTest::newRow("serve, IPv6 bare") << QStringList{"--simulate", "--serve", "::1:8840"}
                                      << "--serve needs an IPv6 address in brackets ([::1]:PORT), not \"::1:8840\"";
    QTest::newRow("serve without a source")
        << QStringList{"--open", "a.xls", "--serve", "8840"} << "--serve shows what a run reads: give it with a source";
    QTest::newRow("modbus, no port") << QStringList{"--simulate", "--modbus", "plc"}
                                     << "--modbus needs [ADDRESS:]PORT with a port from 0 (any free one) to 65535, "
                                        "not \"plc\"";
    QTest::newRow("modbus without a source") << QStringList{"--open", "a.xls", "--modbus", "1502"}
                                             << "--modbus shows what a run reads: give it with a source";
}

void TestLogOptions::refusals()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, error);
    QString said;
    QVERIFY(!ParseLogOptions(arguments, &said));
    QCOMPARE(said, error);
}

void TestLogOptions::accepted()
{
    QString error;
    const std::optional<LogOptions> replay =
        ParseLogOptions({"--replay=r.txt", "--no-repeat", "--limit", "limitless", "--print", "--report", "data",
                         "--alarm-below", "5", "--alarm-for", "1.5", "--open", "a.xls", "--open", "b.xml"},
                        &error);
    QVERIFY2(replay, qPrintable(error));
    QCOMPARE(replay->source, LogOptions::Source::Replay);
    QCOMPARE(replay->file, QStringLiteral("r.txt"));
    QVERIFY(!replay->repeat);
    QCOMPARE(replay->limit, 10000000);
    QCOMPARE(replay->printQueue, QString()); // the next argument is an option: the default queue
    QCOMPARE(replay->limits.lower, 5.0);
    QCOMPARE(replay->limits.minimumMilliseconds, 1500);
    QCOMPARE(replay->open, QStringList({"a.xls", "b.xml"}));
    QVERIFY(!replay->serve && !replay->modbus); // nothing served unless asked
    const std::optional<LogOptions> plc = ParseLogOptions({"--simulate", "--modbus", "0.0.0.0:1502"}, &error);
    QVERIFY2(plc && plc->modbus, qPrintable(error));
    QCOMPARE(plc->modbus->address, QHostAddress(QStringLiteral("0.0.0.0")));
    QCOMPARE(plc->modbus->port, 1502);

    const std::optional<LogOptions> served = ParseLogOptions({"--simulate", "--serve", "[::1]:8840"}, &error);
    QVERIFY2(served && served->serve, qPrintable(error));
    QCOMPARE(served->serve->address, QHostAddress(QStringLiteral("::1")));
    QCOMPARE(served->serve->port, 8840);
    QCOMPARE(ParseLogOptions({"--simulate", "--serve", "9000"}, &error)->serve->address,
             QHostAddress(QHostAddress::LocalHost));
    const std::optional<LogOptions> gated = ParseLogOptions(
        {"--simulate", "--serve", "9000", "--serve-name", "meter.plant", "--serve-origin", "https://dash.example:8443"},
        &error);
    QVERIFY2(gated, qPrintable(error));
    QCOMPARE(gated->serveNames, QByteArrayList{"meter.plant"});
    QCOMPARE(gated->serveOrigins, QByteArrayList{"https://dash.example:8443"});
    // "%%" is a "%" in a plain name as in a dated one.
    QCOMPARE(ParseLogOptions({"--simulate", "--out", "a-%%.xls"}, &error)->out, QStringLiteral("a-%.xls"));

    const std::optional<LogOptions> conversion = ParseLogOptions({"--open", "a.xml", "--print", "lab"}, &error);
    QVERIFY(!conversion); // a queue without a report
    const std::optional<LogOptions> printed =
        ParseLogOptions({"--open", "a.xml", "--report", "both", "--print", "lab", "-h"}, &error);
    QVERIFY2(printed, qPrintable(error));
    QCOMPARE(printed->source, LogOptions::Source::None);
    QCOMPARE(printed->printQueue, QStringLiteral("lab"));
    QVERIFY(printed->help);
}

void TestLogOptions::helpHasTheUsageAndTheExitStatus()
{
    const QByteArray help = LogUsage();
    QVERIFY(help.startsWith("Usage: mx840-log [--cable | --simulate[=FILE] | --replay FILE] [OPTION]...\n"));
    QVERIFY(help.contains("\n  --rotate daily|hourly|ROWS  With date fields in TABLE"));
    QVERIFY(help.endsWith("not be reached, or did not acknowledge them before the end).\n"));
}

QTEST_GUILESS_MAIN(TestLogOptions)
#include "tst_logoptions.moc"

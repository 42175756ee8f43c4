/*
 * Tests two helpers for the log writer: ReadingNumber, which turns a meter's text into an optional
 * double using a chosen decimal separator, and RowLine, RowHeader and RowFormatOf, which write one
 * table row as TSV, CSV or JSON Lines. readingNumbers_data lists texts and separators with the
 * expected number, and readingNumbers runs each row. An invalid QVariant in a row means no number
 * should come back.
 */
#include "app/mx840-log/RowFormat.h"
#include "core/common/ReadingNumber.h"

#include <QTest>

class TestRowFormat : public QObject
{
    Q_OBJECT

private slots:
    void readingNumbers_data();
    void readingNumbers();
    void linesOfEachFormat();
};

void TestRowFormat::readingNumbers_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QVariant>("number"); // invalid: null
    QTest::newRow("point") << "1200.0"
                           << "." << QVariant(1200.0);
    // With "," as the separator the comma is the decimal point, not a thousands mark: "12,345"
    // reads as 12.345.
    QTest::newRow("comma") << "12,345"
                           << "," << QVariant(12.345);
    QTest::newRow("leading zeros") << "00521"
                                   << "." << QVariant(521.0);
    QTest::newRow("negative") << "-0.5"
                              << "." << QVariant(-0.5);
    // An empty separator still reads a point, so "3.5" gives 3.5.
    QTest::newRow("no separator given") << "3.5"
                                        << "" << QVariant(3.5);
    // The overload and underload texts "0L" and "L0" give no number.
    QTest::newRow("overload") << "0L"
                              << "." << QVariant();
    QTest::newRow("underload") << "L0"
                               << "." << QVariant();
    QTest::newRow("empty") << ""
                           << "." << QVariant();
    // A comma is refused when the separator is a point, so "12,5" gives nothing rather than 12 or
    // 125.
    QTest::newRow("comma, point separator") << "12,5"
                                            << "." << QVariant();
    // Only finite numbers come back: a value past the double range and "nan" both give none.
    QTest::newRow("infinite") << "1e999"
                              << "." << QVariant();
    QTest::newRow("not a number") << "nan"
                                  << "." << QVariant();
}

void TestRowFormat::readingNumbers()
{
    QFETCH(QString, text);
    QFETCH(QString, separator);
    QFETCH(QVariant, number);
    const std::optional<double> read = ReadingNumber(text, separator);
    // Presence is compared first, and the value is read only when there is one.
    QCOMPARE(read.has_value(), number.isValid());
    if (read)
        QCOMPARE(*read, number.toDouble());
}

void TestRowFormat::linesOfEachFormat()
{
    // The fields are No, Time, Value and Unit, the order of the CSV header below; the unit is
    // missing here.
    const ReadingTable::Row row{7, QStringLiteral("09:00:01"), QStringLiteral("12,5"), std::nullopt};
    // The offset of 3600 s shows in the JSON timestamp as +01:00, with the 250 ms kept.
    const QDateTime at(QDate(2026, 12, 10), QTime(9, 0, 1, 250), Qt::OffsetFromUTC, 3600);
    // TSV writes a missing field as NULL and leaves the comma inside the value untouched.
    QCOMPARE(RowLine(RowFormat::Tsv, row, at, QStringLiteral(",")), QByteArray("7\t09:00:01\t12,5\tNULL"));
    // CSV quotes "12,5" because it holds the field separator, and writes a missing unit as an
    // empty field.
    QCOMPARE(RowLine(RowFormat::Csv, row, at, QStringLiteral(",")), QByteArray("7,09:00:01,\"12,5\","));
    // JSONL keeps the text in Value and adds number, read with the given separator ("12,5" with
    // "," gives 12.5). Keys come in sorted order, capitals first.
    QCOMPARE(RowLine(RowFormat::Jsonl, row, at, QStringLiteral(",")),
             QByteArray(R"({"No":7,"Time":"09:00:01","Unit":null,"Value":"12,5","number":12.5,)"
                        R"("timestamp":"2026-12-10T09:00:01.250+01:00"})"));
    const QDateTime utc(QDate(2026, 12, 10), QTime(9, 0, 1), Qt::UTC);
    // A missing No or Time becomes null, "0L" keeps its text with a null number, and UTC shows as
    // +00:00 with .000.
    QVERIFY(RowLine(RowFormat::Jsonl, {std::nullopt, {}, QStringLiteral("0L"), {}}, utc, QStringLiteral("."))
                .contains(R"("No":null,"Time":null,"Unit":null,"Value":"0L","number":null,)"
                          R"("timestamp":"2026-12-10T09:00:01.000+00:00")"));
    // Only CSV has a header line; TSV and JSONL have none.
    QCOMPARE(RowHeader(RowFormat::Csv), std::optional<QByteArray>("No,Time,Value,Unit"));
    QVERIFY(!RowHeader(RowFormat::Tsv) && !RowHeader(RowFormat::Jsonl));
    // Names are matched in lowercase only, so "JSON" is not known.
    QCOMPARE(RowFormatOf(QStringLiteral("jsonl")), std::optional(RowFormat::Jsonl));
    QVERIFY(!RowFormatOf(QStringLiteral("JSON")));
}

QTEST_APPLESS_MAIN(TestRowFormat)
#include "tst_rowformat.moc"

/*
 * Qt Test suite for saving and opening reading tables. TableSave writes a ReadingTable either as
 * tab-separated text or as an XML data packet, choosing by TableLayoutOf on the path, and
 * TableLoad reads either layout back into a table. The anonymous-namespace helpers tableOf and
 * dump turn "No|Time|Value|Unit" strings into tables and back, so every expectation is a plain
 * list of strings. Jobs run whole through run(), or in slices through step() with progress(),
 * cancel() and errorString(). Several tests stop between steps to change the table, cancel the job
 * or measure how much was read. TextIdsByBytes is checked on its own against a std::map, and the
 * device, FIFO and file-size tests rely on POSIX calls.
 */
#include "core/recording/TableFiles.h"
#include "core/recording/TextIds.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <map>
#include <string>
#include <thread>

#include <sys/resource.h>
#include <sys/stat.h>

namespace {

// Header titles in the table's own column order, used wherever the order of the header is not what
// is being tested.
const QStringList DesignTitles{"No", "Time", "Value", "Unit"};

// A table as lines "No|Time|Value|Unit", with "~" for a null field and a
// trailing "*" for a row in the unchanged state.
QStringList dump(const ReadingTable &table)
{
    QStringList lines;
    for (qsizetype i = 0; i < table.rowCount(); ++i) {
        QStringList fields;
        for (int column = 0; column < 4; ++column)
            fields << table.text(i, column).value_or(QStringLiteral("~"));
        // Rows that are not marked inserted get a star, so a comparison also catches a row whose
        // state changed across a save and an open, e.g. "8|~|~|~*".
        lines << fields.join(u'|') + (table.row(i).inserted ? "" : "*");
    }
    return lines;
}

// Builds a table from dump-style lines. Each line must split into at least four fields; "~"
// becomes a null, and No goes through toInt. Rows are appended with four members only, and dump
// shows them without a star, so they count as inserted.
ReadingTable tableOf(const QStringList &lines)
{
    ReadingTable table(64);
    for (const QString &line : lines) {
        const QStringList f = line.split(u'|');
        // Only a lone "~" is null; an empty field stays an empty text, so "2|x||" has an empty
        // Unit rather than a null one.
        auto text = [](const QString &t) { return t == u"~" ? std::nullopt : std::optional<QString>(t); };
        table.append(
            {f[0] == u"~" ? std::nullopt : std::optional<qint32>(f[0].toInt()), text(f[1]), text(f[2]), text(f[3])});
    }
    return table;
}

// Runs a TableLoad over an in-memory QBuffer with an explicit layout, so the tests need neither a
// file nor a file name. The job takes ownership of the buffer. error receives errorString() even
// when the load succeeds, which lets readText check that it stays empty on success.
TableFileJob::Status load(ReadingTable &table, const QByteArray &bytes, TableLayout layout, QString *error = nullptr)
{
    auto buffer = std::make_unique<QBuffer>();
    buffer->setData(bytes);
    buffer->open(QIODevice::ReadOnly);
    TableLoad job(std::move(buffer), layout, table);
    const TableFileJob::Status status = job.run();
    if (error)
        *error = job.errorString();
    return status;
}

// Returns "<missing>" when the file cannot be opened, so a comparison against expected bytes fails
// visibly instead of matching an empty file.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// True only when the file opens and every byte is written.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The fixed start of every XML packet the save writes, up to the end of FIELDS. The two blanks
// after the declaration belong to the expected bytes, and each text field is declared with WIDTH
// 20. Tests append PARAMS and ROWDATA to it.
const QByteArray XmlHead = "<?xml version=\"1.0\" standalone=\"yes\"?>  <DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
                           "<FIELD attrname=\"No\" fieldtype=\"i4\"/><FIELD attrname=\"Time\" fieldtype=\"string\" "
                           "WIDTH=\"20\"/><FIELD attrname=\"Value\" fieldtype=\"string\" WIDTH=\"20\"/><FIELD "
                           "attrname=\"Unit\" fieldtype=\"string\" WIDTH=\"20\"/></FIELDS>";

} // namespace

// QTest runs the private slots in the order they are declared. All of them share one dir, so later
// tests overwrite names such as t.xls.
class TestTableFiles : public QObject
{
    Q_OBJECT

private slots:
    void layoutByExtension_data();
    void layoutByExtension();
    void textLayoutBytes();
    void xmlLayoutBytes();
    void roundTrips_data();
    void roundTrips();
    void readText_data();
    void readText();
    void readTextAppendsAndKeepsRowsBeforeAFailure();
    void readTextOfManyRowsKeepsEachRowsTexts();
    void textIdsTellKeysApartWhateverTheirHash();
    void readXml_data();
    void readXml();
    void refusedXml_data();
    void refusedXml();
    void refusedXmlKeepsTheTable();
    void entityBombFailsFast();
    void hostileXmlIsRefusedEarly_data();
    void hostileXmlIsRefusedEarly();
    void longChangeLogIsLeftOut();
    void xmlStepsAreBounded();
    void devicesAreWrittenIntoNotReplaced();
    void unreadableFiles();
    void failedSaveKeepsTheOldFile();
    void cancelledJobsChangeNothing();
    void readingsRecordedDuringAnOpenAreKept();

private:
    // Created once for the test object and removed with it. The test that checks which files a
    // folder holds uses a fresh local folder instead.
    QTemporaryDir dir;
};

// Only the last suffix of the file name decides, ignoring case. ".xml" in a folder name or before
// another suffix does not count, and every other name is text.
void TestTableFiles::layoutByExtension_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("xml");
    QTest::newRow("xml") << "/tmp/a.xml" << true;
    QTest::newRow("upper case") << "/tmp/a.XML" << true;
    QTest::newRow("xls") << "/tmp/a.xls" << false;
    QTest::newRow("csv") << "/tmp/a.csv" << false;
    QTest::newRow("no extension") << "/tmp/readings" << false;
    QTest::newRow("dot in a folder") << "/tmp/d.xml/readings" << false;
    QTest::newRow("xml not last") << "/tmp/a.xml.txt" << false;
}

void TestTableFiles::layoutByExtension()
{
    QFETCH(QString, name);
    QFETCH(bool, xml);
    // Compares a bool rather than the enum, so each row only says whether the layout is XML.
    QCOMPARE(TableLayoutOf(name) == TableLayout::Xml, xml);
}

// Header in the grid's order, rows always No Time Value Unit, "NULL" for an
// empty text or No, CR LF everywhere.
void TestTableFiles::textLayoutBytes()
{
    // The second row's Time has a leading blank, a tab and a control byte, its Value is null and
    // its Unit is an empty text. Both of those come out as NULL.
    const ReadingTable table = tableOf({"1|09:05:07|12.5|RPM", "2| \t09:05:08\x01 |~|", "~|09:05:09|7|Hz"});
    const QString path = dir.filePath("t.xls");
    QCOMPARE(TableSave(table, {"No", "Value", "Time", "Unit"}, path).run(), TableFileJob::Status::Done);
    // Row 2's Time is quoted because its blank and tab would otherwise split it into several
    // fields. The header follows the titles passed in, while the row fields do not move.
    QCOMPARE(readAll(path), QByteArray("No\tValue\tTime\tUnit\r\n"
                                       "1\t09:05:07\t12.5\tRPM\r\n"
                                       "2\t\" \t09:05:08\x01 \"\tNULL\tNULL\r\n"
                                       "NULL\t09:05:09\t7\tHz\r\n"));
    // TableRowLine gives the bytes the save writes for one row, here index 1, CR LF included.
    QCOMPARE(TableRowLine(table, 1), QByteArray("2\t\" \t09:05:08\x01 \"\tNULL\tNULL\r\n"));
    // A value that would not read back as one field is quoted (the meter's never are),
    // and so is the text NULL, which stands for an empty field unquoted.
    QCOMPARE(TableRowLine(tableOf({"3|a b|x\ty\r\nz|\"q\""}), 0),
             QByteArray("3\t\"a b\"\t\"x\ty\r\nz\"\t\"\"\"q\"\"\"\r\n"));
    // Only the exact text NULL is quoted, because only that would read back as an empty field;
    // "NULLS" stays bare and a null Unit is a bare NULL.
    QCOMPARE(TableRowLine(tableOf({"4|NULL|NULLS|~"}), 0), QByteArray("4\t\"NULL\"\tNULLS\tNULL\r\n"));

    // An empty table still gets its header line and nothing more, and the earlier file at the same
    // path is replaced.
    QCOMPARE(TableSave(ReadingTable(64), DesignTitles, path).run(), TableFileJob::Status::Done);
    QCOMPARE(readAll(path), QByteArray("No\tTime\tValue\tUnit\r\n"));
}

void TestTableFiles::xmlLayoutBytes()
{
    const QString path = dir.filePath("t.xml");
    QCOMPARE(TableSave(ReadingTable(64), DesignTitles, path).run(), TableFileJob::Status::Done);
    // An empty table writes an empty PARAMS element and an empty ROWDATA element.
    QCOMPARE(readAll(path), XmlHead + "<PARAMS/></METADATA><ROWDATA></ROWDATA></DATAPACKET>");

    // The second row has a null No, a Time made of all five XML-special characters, a Value
    // holding CR LF, a tab and a backslash, and a null Unit.
    ReadingTable table = tableOf({"1|09:05:07|12.5|RPM", "~|<&>'\"|a\r\nb\tc\\|~"});
    // The fifth member, false, makes this row one that was loaded and not changed.
    table.append({3, QStringLiteral("t"), std::nullopt, QStringLiteral(""), false}); // loaded unchanged
    QCOMPARE(TableSave(table, DesignTitles, path).run(), TableFileJob::Status::Done);
    // CHANGE_LOG holds one triple per inserted row, "1 0 4" and "2 0 4", and only inserted rows
    // carry RowState="4". Row 3 gets neither. A null field and an empty text are both left out as
    // attributes, as with row 3's Value and Unit. Line ends, tabs and backslashes are written as
    // decimal character references.
    const QByteArray saved = XmlHead + "<PARAMS CHANGE_LOG=\"1 0 4 2 0 4\"/></METADATA><ROWDATA>"
                                       "<ROW RowState=\"4\" No=\"1\" Time=\"09:05:07\" Value=\"12.5\" Unit=\"RPM\"/>"
                                       "<ROW RowState=\"4\" Time=\"&lt;&amp;&gt;&apos;&quot;\" "
                                       "Value=\"a&#013;&#010;b&#009;c&#092;\"/>"
                                       "<ROW No=\"3\" Time=\"t\"/></ROWDATA></DATAPACKET>";
    QCOMPARE(readAll(path), saved);

    // A character XML cannot carry: the save names the row and writes nothing.
    table.append({4, QStringLiteral("u"), QStringLiteral("\x01"), std::nullopt, false});
    TableSave refused(table, DesignTitles, path);
    QCOMPARE(refused.run(), TableFileJob::Status::Failed);
    // The message names the row counting from one, here the fourth row, and then the column.
    QVERIFY2(refused.errorString().startsWith("row 4: the Value"), qPrintable(refused.errorString()));
    // The file still holds the previous save's bytes, so a refused save writes nothing at all.
    QCOMPARE(readAll(path), saved);
}

void TestTableFiles::roundTrips_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("rows");
    // The rows include the smallest qint32 No and Value texts such as "0.000" and "OL", which must
    // survive as text.
    const QStringList recorded{"1|09:05:07|12.5|RPM", "2|09:05:08|0.000|m/min", "-2147483648|23:59:59|OL|Hz"};
    QTest::newRow("text") << "r.xls" << recorded;
    // Each of these values needs quoting in the text layout to come back as a single field.
    QTest::newRow("text with separators inside values") << "r.txt" << QStringList{"5|a b|x\ty\r\nz|\"q\" c"};
    QTest::newRow("xml") << "r.xml" << recorded;
    // The last row holds é as UTF-8 and a 21-character Unit. The XML layout keeps it whole, even
    // though the field is declared WIDTH 20.
    QTest::newRow("xml with nulls and odd texts")
        << "r.xml" << QStringList{"~|~|~|~", "5|a b|\"q\"|\\&<>", "7|\xC3\xA9t\xC3\xA9|x\ty|twenty-one-chars-long"};
    // What an XML table may hold survives the text layout too: no No, empty texts, the text NULL.
    QTest::newRow("text with nulls") << "r.xls" << QStringList{"~|~|~|~", "~|09:05:07|~|NULL", "8|\"NULL\"|x|y"};
    // A leading or trailing blank, a lone tab, a control byte and a CR all survive, because the
    // save quotes them.
    QTest::newRow("text with blanks around") << "r.xls" << QStringList{"9| a |\t|\x01b\r"};
}

// Record, save, open: the same rows; and saving what was opened gives the same bytes.
void TestTableFiles::roundTrips()
{
    QFETCH(QString, name);
    QFETCH(QStringList, rows);
    const ReadingTable table = tableOf(rows);
    const QString path = dir.filePath(name);
    QCOMPARE(TableSave(table, DesignTitles, path).run(), TableFileJob::Status::Done);
    ReadingTable opened(64);
    QCOMPARE(TableLoad(path, opened).run(), TableFileJob::Status::Done);
    // dump also compares the inserted state, so an open must return rows that tableOf made
    // inserted as inserted again.
    QCOMPARE(dump(opened), dump(table));
    const QString again = dir.filePath("again-" + name);
    QCOMPARE(TableSave(opened, DesignTitles, again).run(), TableFileJob::Status::Done);
    // Both names share their suffix, so the second save uses the same layout and must repeat the
    // first file byte for byte.
    QCOMPARE(readAll(again), readAll(path));
}

// Each row gives the bytes, the rows the table must hold afterwards and whether the open succeeds.
// On a failure, rows lists what stays in the table.
void TestTableFiles::readText_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<bool>("ok");
    QTest::newRow("empty file") << QByteArray() << QStringList() << true;
    QTest::newRow("header only") << QByteArray("No\tTime\tValue\tUnit\r\n") << QStringList() << true;
    // The first line is taken as the header whatever it holds, so the row "1 a b c" is lost.
    QTest::newRow("first line always dropped")
        << QByteArray("1\ta\tb\tc\r\n2\td\te\tf") << QStringList{"2|d|e|f"} << true;
    // A blank separates fields as well as a tab does, and fields missing at the end of a line are
    // null.
    QTest::newRow("LF, CR and CR LF") << QByteArray("h\n1 a\r2 b\r\n3 c\n")
                                      << QStringList{"1|a|~|~", "2|b|~|~", "3|c|~|~"} << true;
    // Worked: the leading tab and blank are skipped, "\t\t " counts as one separator and so does
    // "\x01\x1f ". The bare NULL gives a null, and the trailing blanks and the blank-only line
    // give nothing.
    QTest::newRow("runs of separators are one")
        << QByteArray("h\r\n\t 1\t\t a \x01\x1f b\tNULL  \r\n   \r\n") << QStringList{"1|a|b|~"} << true;
    // The blank in "m min" makes a fifth field. That fails the first data line, so no row is kept.
    QTest::newRow("a blank splits a value") << QByteArray("h\r\n1\t09:00\t1.5\tm min\r\n") << QStringList() << false;
    // A quoted "" reads as a null, and a doubled quote inside quotes reads as one quote.
    QTest::newRow("quotes") << QByteArray("h\n\"1\" \"a b\" \"say \"\"hi\"\"\" \"\"\n")
                            << QStringList{"1|a b|say \"hi\"|~"} << true;
    // A closing quote ends its field even with no separator after it.
    QTest::newRow("quote closes a field") << QByteArray("h\n1 \"a\"b\n") << QStringList{"1|a|b|~"} << true;
    QTest::newRow("line ends inside quotes")
        << QByteArray("h\n1 \"a\r\nb\" c\n2 d\n") << QStringList{"1|a\r\nb|c|~", "2|d|~|~"} << true;
    // A quote never closed would swallow the rest of the file: the rows before it stay.
    QTest::newRow("unclosed quote fails where it opened")
        << QByteArray("h\n0 x\n1 \"a b\n2 c\n3 d\n") << QStringList{"0|x|~|~"} << false;
    // Only the first 20 characters of a text are kept.
    QTest::newRow("texts cut to 20") << QByteArray("h\n1 123456789012345678901234\n")
                                     << QStringList{"1|12345678901234567890|~|~"} << true;
    // A plus sign is accepted and dropped.
    QTest::newRow("signs") << QByteArray("h\n+5 a\n-7 b\n") << QStringList{"5|a|~|~", "-7|b|~|~"} << true;
    // Reading stops at 1.5, so row 1 stays and row 3 is never read.
    QTest::newRow("No not whole") << QByteArray("h\n1 a\n1.5 b\n3 c\n") << QStringList{"1|a|~|~"} << false;
    // An XML packet is refused as text instead of having its first line dropped as a header.
    QTest::newRow("an XML table") << QByteArray("<?xml version=\"1.0\" standalone=\"yes\"?>  <DATAPACKET "
                                                "Version=\"2.0\"><ROWDATA><ROW No=\"1\"/></ROWDATA></DATAPACKET>")
                                  << QStringList() << false;
    QTest::newRow("two signs") << QByteArray("h\n+-5 a\n") << QStringList() << false;
    // 2147483648 is one more than the largest qint32.
    QTest::newRow("No too large") << QByteArray("h\n2147483648 a\n") << QStringList() << false;
    QTest::newRow("NULL is an empty field, \"NULL\" the text")
        << QByteArray("h\nNULL a NULL \"NULL\"\n") << QStringList{"~|a|~|NULL"} << true;
    // The four-field line is kept and the five-field line fails.
    QTest::newRow("five fields") << QByteArray("h\n1 a b c\n2 a b c d\n") << QStringList{"1|a|b|c"} << false;
    // The length is given because the literal holds a NUL byte.
    QTest::newRow("NUL byte") << QByteArray("h\n1 a\n2 \0b\n", 12) << QStringList{"1|a|~|~"} << false;
    // The byte order mark is dropped and é is decoded from UTF-8.
    QTest::newRow("UTF-8 with BOM") << QByteArray("\xEF\xBB\xBFh\n1 \xC3\xA9\n") << QStringList{"1|\xC3\xA9|~|~"}
                                    << true;
    const QString utf16Text = QStringLiteral("h\r\n1\t\u00e9\tNULL\r\n");
    QByteArray utf16("\xFF\xFE");
    // The bytes are the QString's UTF-16 code units in memory order, placed after an FF FE mark.
    utf16 += QByteArray(reinterpret_cast<const char *>(utf16Text.utf16()), utf16Text.size() * 2);
    QTest::newRow("UTF-16 with BOM") << utf16 << QStringList{"1|\xC3\xA9|~|~"} << true;
    // The same bytes without the mark are refused.
    QTest::newRow("UTF-16 without BOM") << utf16.sliced(2) << QStringList() << false;
    // A data packet under a text name, however it is encoded, is refused, not read as one header line.
    const QString packet = QStringLiteral("<?xml version=\"1.0\"?><DATAPACKET><ROWDATA><ROW No=\"1\"/></ROWDATA>"
                                          "</DATAPACKET>\r\n1 a\r\n");
    const QByteArray packet16(reinterpret_cast<const char *>(packet.utf16()), packet.size() * 2);
    QTest::newRow("XML in UTF-16 with BOM") << "\xFF\xFE" + packet16 << QStringList() << false;
    QTest::newRow("XML in UTF-16 without BOM") << packet16 << QStringList() << false;
    QTest::newRow("XML without declaration")
        << QByteArray(" \r\n<DATAPACKET Version=\"2.0\"><ROWDATA/></DATAPACKET>\n1 a\n") << QStringList() << false;
    // FF FE 00 00 is the UTF-32 little-endian byte order mark, which the text open refuses.
    QTest::newRow("UTF-32 with BOM") << QByteArray("\xFF\xFE\0\0h\0\0\0", 8) << QStringList() << false;
    // A megabyte-long field still gives one row, cut to 20 x's.
    QTest::newRow("1 MB field cut") << "h\n1 " + QByteArray(1 << 20, 'x') + "\n"
                                    << QStringList{"1|" + QString(20, u'x') + "|~|~"} << true;
    QTest::newRow("1 MB No") << "h\n" + QByteArray(1 << 20, '7') + " a\n" << QStringList() << false;
    // Replacing "xx" with "x " gives alternating x's and blanks, about half a million
    // one-character fields on one line.
    QTest::newRow("1 MB of fields") << "h\n" + QByteArray(1 << 20, 'x').replace("xx", "x ") + "\n"
                                    << QStringList() << false;
}

void TestTableFiles::readText()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, rows);
    QFETCH(bool, ok);
    ReadingTable table(64);
    QString error;
    QCOMPARE(load(table, bytes, TableLayout::Text, &error),
             ok ? TableFileJob::Status::Done : TableFileJob::Status::Failed);
    // The error text is empty exactly when the open succeeds.
    QCOMPARE(error.isEmpty(), ok);
    QCOMPARE(dump(table), rows);
}

// Opening a text file appends; the same file twice gives its rows twice; the
// rows before a failing line stay, the line itself does not.
void TestTableFiles::readTextAppendsAndKeepsRowsBeforeAFailure()
{
    ReadingTable table = tableOf({"1|a|b|c"});
    QCOMPARE(load(table, "h\n2 d e f\n", TableLayout::Text), TableFileJob::Status::Done);
    QCOMPARE(load(table, "h\n2 d e f\n", TableLayout::Text), TableFileJob::Status::Done);
    QCOMPARE(dump(table), (QStringList{"1|a|b|c", "2|d|e|f", "2|d|e|f"}));
    QString error;
    QCOMPARE(load(table, "h\n3 g\n4 h i j k\n5 l\n", TableLayout::Text, &error), TableFileJob::Status::Failed);
    QCOMPARE(error, QStringLiteral("line 3: more than four fields"));
    QCOMPARE(dump(table).last(), QStringLiteral("3|g|~|~"));
    QCOMPARE(table.rowCount(), 4);
    QCOMPARE(load(table, "h\n6 m\n7 \"n\n8 o\n", TableLayout::Text, &error), TableFileJob::Status::Failed);
    QCOMPARE(error, QStringLiteral("line 3: the quote that opens a field here is never closed"));
    QCOMPARE(dump(table).last(), QStringLiteral("6|m|~|~"));
    // 00 00 FE FF is the UTF-32 big-endian mark, and the error names that encoding.
    QCOMPARE(load(table, QByteArray("\0\0\xFE\xFF", 4), TableLayout::Text, &error), TableFileJob::Status::Failed);
    QVERIFY2(error.contains("UTF-32"), qPrintable(error));

    // Lines are counted whatever ends them, also inside a quoted field.
    ReadingTable other(64);
    QCOMPARE(load(other, "h\r3 g\r4 h i j k\r", TableLayout::Text, &error), TableFileJob::Status::Failed);
    QCOMPARE(error, QStringLiteral("line 3: more than four fields"));
    QCOMPARE(load(other, "h\r\n1 \"a\r\nb\"\r\n4 h i j k\r\n", TableLayout::Text, &error),
             TableFileJob::Status::Failed);
    QCOMPARE(error, QStringLiteral("line 4: more than four fields"));
}

// Many rows, whose texts are looked up a batch at a time: each row keeps its
// own texts (repeated, new, NULL or missing) in order, up to a failing line.
void TestTableFiles::readTextOfManyRowsKeepsEachRowsTexts()
{
    // A header separated by blanks is dropped like any other first line.
    QByteArray bytes = "No Time Value Unit\n";
    QStringList expected;
    for (int no = 1; no <= 300; ++no) {
        // Worked: Time is "10:" followed by no / 7 padded to two digits, so no 300 gives
        // "10:42:00" and many rows share a Time.
        const QString time = QStringLiteral("10:%1:00").arg(no / 7, 2, 10, QChar(u'0'));
        // Every 17th row has a null Value, every 13th repeats "5", and the rest use (no * 37) %
        // 101, e.g. no 1 gives "37".
        const QString value = no % 17 == 0 ? QString() : QString::number(no % 13 == 0 ? 5 : (no * 37) % 101);
        // Rows whose no % 50 is 0, 1 or 2 (1, 2, 50, 51, 52, 100, ...) use m/min, so both units
        // repeat.
        const QString unit = no % 50 < 3 ? QStringLiteral("m/min") : QStringLiteral("RPM");
        // Every 23rd row has only No and Time, so its Value and Unit are missing, not NULL.
        if (no % 23 == 0) {
            bytes += QStringLiteral("%1\t%2\r\n").arg(no).arg(time).toUtf8();
            expected << QStringLiteral("%1|%2|~|~").arg(no).arg(time);
            continue;
        }
        bytes +=
            QStringLiteral("%1\t%2\t%3\t%4\r\n").arg(no).arg(time, value.isEmpty() ? "NULL" : value, unit).toUtf8();
        expected << QStringLiteral("%1|%2|%3|%4").arg(no).arg(time, value.isEmpty() ? "~" : value, unit);
    }
    bytes += "x 10:99:00 1 RPM\n";
    ReadingTable table(64);
    QString error;
    QCOMPARE(load(table, bytes, TableLayout::Text, &error), TableFileJob::Status::Failed);
    QCOMPARE(error, QStringLiteral("line 302: \"x\" is not a whole number"));
    // All 300 rows before the failing line are kept, each with its own texts.
    QCOMPARE(dump(table), expected);
}

// Keys of every length around what a slot holds itself, keys that differ only
// by trailing zero bytes, and thousands more on a few hashes (long probe
// chains across the growth of the slots): each is found with its own id,
// against a plain map, and a key never inserted is not found.
void TestTableFiles::textIdsTellKeysApartWhateverTheirHash()
{
    std::map<std::string, quint32> reference;
    // Explicit lengths keep the embedded and trailing NUL bytes. The lengths 8 and 9, and 16 and
    // 17, sit on either side of the boundaries the test's comment refers to.
    for (const std::string &key : {std::string("AB"), std::string("AB\0", 3), std::string("AB\0\0", 4),
                                   std::string("12345678"), std::string("123456789"), std::string(8, '\0'),
                                   std::string("\0", 1), std::string(16, 'x'), std::string(17, 'x')})
        reference.emplace(key, quint32(reference.size() + 1));
    for (int i = 0; i < 5000; ++i)
        reference.emplace(std::to_string(i * 7919) + std::string(size_t(i % 20), ':'), quint32(reference.size() + 1));
    // There are only three hash values, all with the top four bits set, so thousands of keys share
    // one hash.
    const auto hashOf = [](const std::string &key) { return quint32(key.size() % 3) | 0xF0000000U; };

    TextIdsByBytes ids;
    // Keys are inserted in the map's sorted order, each with its reference id.
    for (const auto &[key, id] : reference)
        ids.insert(QByteArrayView(key.data(), qsizetype(key.size())), hashOf(key), id);
    for (const auto &[key, id] : reference)
        QCOMPARE(ids.find(QByteArrayView(key.data(), qsizetype(key.size())), hashOf(key)), std::optional<quint32>(id));
    // Each missing key shares its hash with present keys and differs from one of them by a single
    // byte or a trailing NUL.
    for (const std::string &missing : {std::string("AB\0\0\0", 5), std::string("A"), std::string(18, 'x'),
                                       std::string("1234567"), std::string(9, '\0')})
        QCOMPARE(ids.find(QByteArrayView(missing.data(), qsizetype(missing.size())), hashOf(missing)), std::nullopt);
}

void TestTableFiles::readXml_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("rows");
    const QByteArray fields = "<FIELDS><FIELD attrname=\"No\" fieldtype=\"i4\"/><FIELD attrname=\"Time\" "
                              "fieldtype=\"string\" WIDTH=\"20\"/><FIELD attrname=\"Value\" fieldtype=\"string\" "
                              "WIDTH=\"20\"/><FIELD attrname=\"Unit\" fieldtype=\"string\" WIDTH=\"20\"/></FIELDS>";
    // A packet with no declaration and an empty ROWDATA loads, leaving the table empty.
    QTest::newRow("empty") << QByteArray("<DATAPACKET Version=\"2.0\"><METADATA>" + fields +
                                         "<PARAMS/></METADATA><ROWDATA></ROWDATA></DATAPACKET>")
                           << QStringList();
    // The fields come in another order, an unknown Extra field is ignored, and a lower-case
    // "value" still fills Value. An i8 No and string.uni text are accepted, and Latin-1 \xE9
    // decodes to é. The row with RowState 4 loads as inserted, while the row without RowState, and
    // with no Time, loads unchanged and null.
    QTest::newRow("laid out, other attribute order, Latin-1")
        << QByteArray("<?xml version='1.0' encoding='ISO-8859-1'?>\n<!-- saved -->\n<DATAPACKET Version='2.0'>\n"
                      "  <METADATA>\n    <FIELDS>\n      <FIELD fieldtype='string' attrname='Unit' WIDTH='8'/>\n"
                      "      <FIELD attrname='Extra' fieldtype='bin.hex'/>\n"
                      "      <FIELD attrname='value' fieldtype='string.uni'/>\n"
                      "      <FIELD attrname='No' fieldtype='i8'/>\n      <FIELD attrname='Time' fieldtype='string'/>\n"
                      "    </FIELDS>\n    <PARAMS CHANGE_LOG='1 0 4' LCID='1033'/>\n  </METADATA>\n  <ROWDATA>\n"
                      "    <ROW Unit='\xE9' Extra='ff' value='1&#x41;' No='7' RowState='4'/>\n"
                      "    <ROW No='8'></ROW>\n  </ROWDATA>\n</DATAPACKET>\n")
        << QStringList{"7|~|1A|\xC3\xA9", "8|~|~|~*"};
    // Rows with RowState 2, 1 or 6 are dropped, while RowState 8 and no RowState both give
    // unchanged rows. An empty Time attribute reads as null.
    QTest::newRow("deleted and original rows are not rows")
        << QByteArray("<DATAPACKET><METADATA>" + fields +
                      "</METADATA><ROWDATA><ROW RowState=\"2\" No=\"1\"/><ROW RowState=\"1\" No=\"2\"/>"
                      "<ROW RowState=\"8\" No=\"3\"/><ROW RowState=\"6\" No=\"4\"/><ROW No=\"5\" Time=\"\"/>"
                      "</ROWDATA></DATAPACKET>")
        << QStringList{"3|~|~|~*", "5|~|~|~*"};
}

void TestTableFiles::readXml()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, rows);
    // The table starts with a row that no expectation contains, so an XML open replaces the
    // table's rows.
    ReadingTable table = tableOf({"99|old|row|x"});
    QString error;
    // QVERIFY2 prints the error text when the open fails.
    QVERIFY2(load(table, bytes, TableLayout::Xml, &error) == TableFileJob::Status::Done, qPrintable(error));
    QCOMPARE(dump(table), rows);
}

void TestTableFiles::refusedXml_data()
{
    QTest::addColumn<QByteArray>("bytes");
    const QByteArray field = "<FIELD attrname=\"%1\" fieldtype=\"%2\"/>";
    // Builds FIELDS with one FIELD per comma-separated type, named No, Time, Value and Unit in
    // that order, so fewer types leave the last fields out. No PARAMS is written.
    auto packet = [&](const QByteArray &types, const QByteArray &rows) {
        const QList<QByteArray> t = types.split(',');
        QByteArray fields;
        const char *names[4] = {"No", "Time", "Value", "Unit"};
        for (int i = 0; i < t.size(); ++i)
            fields += QByteArray(field).replace("%1", names[i]).replace("%2", t[i]);
        return "<DATAPACKET><METADATA><FIELDS>" + fields + "</FIELDS></METADATA><ROWDATA>" + rows +
               "</ROWDATA></DATAPACKET>";
    };
    QTest::newRow("empty file") << QByteArray();
    QTest::newRow("not XML") << QByteArray("No\tTime\tValue\tUnit\r\n1\ta\tb\tc\r\n");
    QTest::newRow("binary") << QByteArray("\x00\xFF\x13<\x01\x02", 6);
    QTest::newRow("other root") << QByteArray("<html><body/></html>");
    QTest::newRow("no ROWDATA") << QByteArray("<DATAPACKET><METADATA><FIELDS/></METADATA></DATAPACKET>");
    // The packet ends in the middle of an attribute.
    QTest::newRow("truncated") << packet("i4,string,string,string", "<ROW No=\"1\"/><ROW No=");
    QTest::newRow("missing field") << packet("i4,string,string", "");
    QTest::newRow("No not an integer type") << packet("string,string,string,string", "");
    QTest::newRow("Time not a text type") << packet("i4,r8,string,string", "");
    QTest::newRow("unknown type") << packet("i4,string,string,widget", "");
    QTest::newRow("No not whole") << packet("i4,string,string,string", "<ROW No=\"1.5\"/>");
    // i8 is an accepted type, but 4294967296 is still refused as a No.
    QTest::newRow("No too large") << packet("i8,string,string,string", "<ROW No=\"4294967296\"/>");
    QTest::newRow("RowState not a number") << packet("i4,string,string,string", "<ROW RowState=\"new\"/>");
    QTest::newRow("unexpected element") << packet("i4,string,string,string", "<COLUMN/>");
    QTest::newRow("element inside a ROW") << packet("i4,string,string,string", "<ROW No=\"1\"><ROW No=\"2\"/></ROW>");
    QTest::newRow("element inside a FIELD")
        << QByteArray("<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"No\" fieldtype=\"i4\"><X/></FIELD>");
    QTest::newRow("element inside PARAMS") << QByteArray("<DATAPACKET><METADATA><PARAMS><PARAMS/></PARAMS>");
    QTest::newRow("text in the packet") << packet("i4,string,string,string", "hello");
    // Any document type declaration is refused, even one declaring a plain internal entity.
    QTest::newRow("doctype") << QByteArray("<!DOCTYPE DATAPACKET [<!ENTITY u \"RPM\">]>") +
                                    packet("i4,string,string,string", "<ROW No=\"1\" Unit=\"&u;\"/>");
    QTest::newRow("external entity") << QByteArray("<!DOCTYPE d [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
                                                   "<DATAPACKET>&x;</DATAPACKET>");
    QTest::newRow("undeclared entity") << packet("i4,string,string,string", "<ROW No=\"1\" Unit=\"&u;\"/>");
    const QString utf16 = QStringLiteral("<DATAPACKET/>");
    // The bytes are QString's UTF-16 units in memory order, with no byte order mark and no
    // declaration.
    QTest::newRow("UTF-16 without declaration")
        << QByteArray(reinterpret_cast<const char *>(utf16.utf16()), utf16.size() * 2);
}

void TestTableFiles::refusedXml()
{
    QFETCH(QByteArray, bytes);
    ReadingTable table(64);
    QString error;
    QCOMPARE(load(table, bytes, TableLayout::Xml, &error), TableFileJob::Status::Failed);
    QVERIFY(!error.isEmpty());
    // A failed open adds no rows.
    QCOMPARE(table.rowCount(), 0);
}

// A refused XML file leaves the table with its rows, still taking new ones.
void TestTableFiles::refusedXmlKeepsTheTable()
{
    ReadingTable table = tableOf({"1|a|b|c"});
    // METADATA without FIELDS is enough to refuse the packet.
    QCOMPARE(load(table, "<DATAPACKET><METADATA/><ROWDATA><ROW No=\"5\"/></ROWDATA></DATAPACKET>", TableLayout::Xml),
             TableFileJob::Status::Failed);
    // The table still takes appended rows after the failed open.
    table.append({2, QStringLiteral("d"), std::nullopt, std::nullopt});
    QCOMPARE(dump(table), (QStringList{"1|a|b|c", "2|d|~|~"}));
}

// Ten levels of ten references each: refused at the declaration, nothing expanded.
void TestTableFiles::entityBombFailsFast()
{
    QByteArray bomb = "<?xml version=\"1.0\"?><!DOCTYPE DATAPACKET [<!ENTITY l0 \"lol\">";
    // Worked: l0 is "lol" and each further level holds ten references to the one before, so l9
    // would expand to 10^9 copies of "lol".
    for (int level = 1; level < 10; ++level) {
        bomb += "<!ENTITY l" + QByteArray::number(level) + " \"";
        for (int i = 0; i < 10; ++i)
            bomb += "&l" + QByteArray::number(level - 1) + ";";
        bomb += "\">";
    }
    bomb += "]><DATAPACKET><METADATA/><ROWDATA><ROW Time=\"&l9;\"/></ROWDATA></DATAPACKET>";
    ReadingTable table(64);
    auto buffer = std::make_unique<QBuffer>();
    buffer->setData(bomb);
    buffer->open(QIODevice::ReadOnly);
    TableLoad job(std::move(buffer), TableLayout::Xml, table);
    QCOMPARE(job.run(), TableFileJob::Status::Failed);
    // Refused for its declaration, before a single entity is expanded.
    QVERIFY2(job.errorString().contains(QStringLiteral("a document type declaration")), qPrintable(job.errorString()));
    // No row is added, not even the one referring to l9.
    QCOMPARE(table.rowCount(), 0);
}

// The start of a packet with its four fields, up to the rows.
const QByteArray PacketHead = "<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"No\" fieldtype=\"i4\"/>"
                              "<FIELD attrname=\"Time\" fieldtype=\"string\"/><FIELD attrname=\"Value\" "
                              "fieldtype=\"string\"/><FIELD attrname=\"Unit\" fieldtype=\"string\"/></FIELDS>"
                              "</METADATA><ROWDATA>";

// Builds one ROW with count attributes in all: No plus count - 1 empty ones named a1, a2 and so
// on.
QByteArray rowWithAttributes(int count)
{
    QByteArray row = "<ROW No=\"1\"";
    for (int i = 1; i < count; ++i)
        row += " a" + QByteArray::number(i) + "=\"\"";
    return row + "/>";
}

// Widens each byte to two bytes, with the zero high byte first or last, and adds no byte order
// mark. This is only right for ASCII and Latin-1 input.
QByteArray utf16(const QByteArray &latin1, bool bigEndian)
{
    QByteArray out;
    for (const char c : latin1)
        out += bigEndian ? QByteArray(1, '\0') + c : QByteArray(1, c) + '\0';
    return out;
}

// Attributes by the hundred thousand, or elements nested by the million: the
// reader stops at once, having read little of the file.
void TestTableFiles::hostileXmlIsRefusedEarly_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("error");
    // 200,000 attributes in a single ROW tag.
    const QByteArray many = PacketHead + rowWithAttributes(200000);
    const QString tooMany = QStringLiteral("an element with more than 256 attributes");
    QTest::newRow("200,000 attributes") << many << tooMany;
    QTest::newRow("UTF-16") << utf16(many, false) << tooMany;
    QTest::newRow("UTF-16, big-endian, with BOM") << "\xFE\xFF" + utf16(many, true) << tooMany;
    // The quote in the comment must not hide the tag that follows, which still triggers the
    // attribute error.
    QTest::newRow("behind a comment with a quote") << "<!-- it's -->" + many << tooMany;
    QTest::newRow("behind CDATA-like text in a comment") << "<!-- <![CDATA[ \" -->" + many << tooMany;
    QByteArray nested = PacketHead + "<ROW No=\"1\">";
    // Three million <a> tags nested under one ROW. The first of them is refused, because a ROW may
    // hold no element.
    for (int i = 0; i < 3000000; ++i)
        nested += "<a>";
    QTest::newRow("30 MB of nested elements") << nested << QStringLiteral("an element a inside an empty one");
    // One token the reader would hold whole: refused once it passes a megacharacter.
    const QString tooLong = QStringLiteral("a piece of the document longer than 1048576 characters");
    // 8 << 20 bytes, i.e. 8 MiB of x.
    const QByteArray huge(8 << 20, 'x');
    QTest::newRow("8 MB attribute value") << PacketHead + "<ROW No=\"1\" Value=\"" + huge + "\"/>" << tooLong;
    QTest::newRow("8 MB attribute value, UTF-16")
        << utf16(PacketHead + "<ROW No=\"1\" Value=\"" + huge + "\"/>", false) << tooLong;
    QTest::newRow("8 MB comment") << "<!--" + huge + "-->" + PacketHead << tooLong;
    QTest::newRow("8 MB of blanks") << PacketHead + QByteArray(8 << 20, ' ') << tooLong;
}

void TestTableFiles::hostileXmlIsRefusedEarly()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, error);
    auto buffer = std::make_unique<QBuffer>();
    // The raw pointer is kept before ownership moves to the job, so pos() can be read afterwards.
    QBuffer *source = buffer.get();
    buffer->setData(bytes);
    buffer->open(QIODevice::ReadOnly);
    ReadingTable table(64);
    TableLoad job(std::move(buffer), TableLayout::Xml, table);
    QCOMPARE(job.run(), TableFileJob::Status::Failed);
    QCOMPARE(job.errorString(), error);
    // Worked: a length error may read up to 3 << 20 bytes (3 MiB), and every other error must stop
    // within 256 KiB.
    const qint64 readAtMost = error.contains("longer than") ? 3 << 20 : 256 * 1024;
    QVERIFY2(source->pos() < readAtMost, qPrintable(QString::number(source->pos())));

    // As many attributes as a tag may have are taken.
    ReadingTable fine(64);
    // Exactly 256 attributes is the largest count accepted.
    QCOMPARE(load(fine, PacketHead + rowWithAttributes(256) + "</ROWDATA></DATAPACKET>", TableLayout::Xml),
             TableFileJob::Status::Done);
    QCOMPARE(fine.rowCount(), 1);
}

// The change log of a large table is the one token past the bound that is
// left out rather than refused.
void TestTableFiles::longChangeLogIsLeftOut()
{
    QByteArray logged = XmlHead + "<PARAMS CHANGE_LOG=\"";
    // Each entry "n 0 4 " is 7 to 12 bytes, so 300,000 of them pass the 2 MiB checked below.
    for (int row = 1; row <= 300000; ++row)
        logged += QByteArray::number(row) + " 0 4 ";
    logged += "\"/></METADATA><ROWDATA><ROW No=\"1\" Time=\"09:00:00\" Value=\"1.5\" Unit=\"RPM\"/>"
              "<ROW No=\"2\" Time=\"09:00:01\" Value=\"2.5\" Unit=\"RPM\"/></ROWDATA></DATAPACKET>";
    QVERIFY(logged.size() > (2 << 20));
    ReadingTable withLog(64);
    QCOMPARE(load(withLog, logged, TableLayout::Xml), TableFileJob::Status::Done);
    QCOMPARE(withLog.rowCount(), 2);
    // The second row, read after the skipped log, keeps its Value.
    QCOMPARE(withLog.row(1).Value, std::optional<QString>(QStringLiteral("2.5")));
}

// A step of a long XML open reads about a megabyte, however many tokens that is.
void TestTableFiles::xmlStepsAreBounded()
{
    QByteArray rows = PacketHead;
    while (rows.size() < 5 * 1024 * 1024)
        rows += rowWithAttributes(200);
    rows += "</ROWDATA></DATAPACKET>";
    auto buffer = std::make_unique<QBuffer>();
    buffer->setData(rows);
    buffer->open(QIODevice::ReadOnly);
    ReadingTable table(64);
    TableLoad job(std::move(buffer), TableLayout::Xml, table);
    QCOMPARE(job.step(), TableFileJob::Status::Running);
    // After a single step, progress stays under 2 MiB although the data is over 5 MiB.
    QVERIFY2(job.progress() < 2 * 1024 * 1024, qPrintable(QString::number(job.progress())));
    // run() goes on from where step() stopped, through to the end.
    QCOMPARE(job.run(), TableFileJob::Status::Done);
}

// A name that is a device or a FIFO is written into and stays what it was:
// /dev/null is never replaced by a regular file.
void TestTableFiles::devicesAreWrittenIntoNotReplaced()
{
    const ReadingTable table = tableOf({"1|09:05:07|12.5|RPM"});
    for (const QString name : {"/dev/null", "/dev/full"}) {
        TableSave job(table, DesignTitles, name);
        // /dev/full accepts the open, and its write fails with ENOSPC; the error text is the
        // system's message for that code.
        QCOMPARE(job.run(), name == u"/dev/null" ? TableFileJob::Status::Done : TableFileJob::Status::Failed);
        // Neither device is turned into a regular file.
        QVERIFY(!QFileInfo(name).isFile());
        if (name == u"/dev/full")
            QCOMPARE(job.errorString(), qt_error_string(ENOSPC));
    }
    const QString fifo = dir.filePath("fifo.xls");
    QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
    QByteArray received;
    // Opening a FIFO blocks until both ends are open, so the reader runs on its own thread while
    // the save runs, and is joined afterwards.
    std::thread reader([&] {
        QFile end(fifo);
        if (end.open(QIODevice::ReadOnly))
            received = end.readAll();
    });
    const TableFileJob::Status status = TableSave(table, DesignTitles, fifo).run();
    reader.join();
    QCOMPARE(status, TableFileJob::Status::Done);
    QCOMPARE(received, QByteArray("No\tTime\tValue\tUnit\r\n1\t09:05:07\t12.5\tRPM\r\n"));
    // The FIFO still exists and is still not a regular file.
    QVERIFY(QFileInfo(fifo).exists() && !QFileInfo(fifo).isFile());
}

void TestTableFiles::unreadableFiles()
{
    ReadingTable table = tableOf({"1|a|b|c"});
    for (const QString &name :
         {dir.filePath("missing.xls"), dir.filePath("missing.xml"), dir.path(), dir.path() + "/.xml"}) {
        // Creates the ".xml" directory before the fourth name is opened; repeating it on later
        // passes changes nothing.
        QDir().mkpath(dir.path() + "/.xml");
        // With only a path, the job picks its layout from the name.
        TableLoad job(name, table);
        QCOMPARE(job.run(), TableFileJob::Status::Failed);
        QVERIFY(!job.errorString().isEmpty());
    }
    // None of the failed opens touched the table's own row.
    QCOMPARE(table.rowCount(), 1);
}

// The old file survives a save that cannot create its file, and one that
// fails half-way (the file size limit stands in for a full disk).
void TestTableFiles::failedSaveKeepsTheOldFile()
{
    QStringList many;
    // 20,000 rows give files far larger than the 100,000-byte limit set below.
    for (int i = 1; i <= 20000; ++i)
        many << QStringLiteral("%1|09:05:07|%2|RPM").arg(i).arg(i * 0.5);
    const ReadingTable table = tableOf(many);
    QTemporaryDir folder;
    for (const QString &name : {QStringLiteral("old.xls"), QStringLiteral("old.xml")}) {
        const QString path = folder.filePath(name);
        QVERIFY(writeFile(path, "previous contents"));
        // SIGXFSZ is ignored so that passing the limit makes the write fail with EFBIG instead of
        // ending the process.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit saved{};
        getrlimit(RLIMIT_FSIZE, &saved);
        rlimit small = saved;
        small.rlim_cur = 100000;
        setrlimit(RLIMIT_FSIZE, &small);
        TableSave job(table, DesignTitles, path);
        const TableFileJob::Status status = job.run();
        // The limit is restored before any QCOMPARE, because a failing comparison returns and
        // would otherwise leave it in force.
        setrlimit(RLIMIT_FSIZE, &saved);
        QCOMPARE(status, TableFileJob::Status::Failed);
        QCOMPARE(job.errorString(), qt_error_string(EFBIG)); // the system's reason, not "Unknown error"
        QCOMPARE(readAll(path), QByteArray("previous contents"));
    }
    // A save into a folder that does not exist fails.
    QCOMPARE(TableSave(table, DesignTitles, folder.filePath("no/such/folder/x.xls")).run(),
             TableFileJob::Status::Failed);
    // The folder holds only the two old files, so no partial or temporary file is left behind.
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files), (QStringList{"old.xls", "old.xml"}));
}

void TestTableFiles::cancelledJobsChangeNothing()
{
    QStringList many;
    // 150,000 rows, so a save or an open takes many steps; Time repeats with a period of 977.
    for (int i = 1; i <= 150000; ++i)
        many << QStringLiteral("%1|t%2|v|u").arg(i).arg(i % 977);
    const ReadingTable big = tableOf(many);
    for (const QString &name : {QStringLiteral("c.xls"), QStringLiteral("c.xml")}) {
        const QString path = dir.filePath(name);
        QCOMPARE(TableSave(big, DesignTitles, path).run(), TableFileJob::Status::Done);
        const QByteArray saved = readAll(path);

        // Different titles, so a completed save would change the file.
        TableSave save(big, {"A", "B", "C", "D"}, path);
        QCOMPARE(save.step(), TableFileJob::Status::Running);
        save.cancel();
        QCOMPARE(save.status(), TableFileJob::Status::Cancelled);
        // A save cancelled after one step leaves the earlier file byte for byte.
        QCOMPARE(readAll(path), saved);

        ReadingTable table = tableOf({"1|a|b|c"});
        TableLoad open(path, table);
        QCOMPARE(open.step(), TableFileJob::Status::Running);
        QCOMPARE(open.step(), TableFileJob::Status::Running);
        // After two steps the open is part-way, neither at zero nor complete.
        QVERIFY(open.progress() > 0 && open.progress() < open.progressTotal());
        open.cancel();
        // Rows read before the cancel were never put into the table, for text as well as XML.
        QCOMPARE(dump(table), QStringList{"1|a|b|c"});
    }
}

// Readings recorded while an open runs come after the loaded rows, whether
// those are appended (text) or replace the table (XML).
void TestTableFiles::readingsRecordedDuringAnOpenAreKept()
{
    QStringList fileRows(70000, QStringLiteral("7|f|i|le")); // more than one slice of either layout
    // The last row differs, so the expectations can locate the end of the file's rows.
    fileRows.last() = QStringLiteral("8|f|i|le");
    for (const QString &name : {QStringLiteral("d.xls"), QStringLiteral("d.xml")}) {
        const QString path = dir.filePath(name);
        QCOMPARE(TableSave(tableOf(fileRows), DesignTitles, path).run(), TableFileJob::Status::Done);
        ReadingTable table = tableOf({"1|o|l|d"});
        TableLoad open(path, table);
        QCOMPARE(open.step(), TableFileJob::Status::Running);
        // A reading appended between steps, while the open is still running.
        table.append({2, QStringLiteral("n"), QStringLiteral("e"), QStringLiteral("w")});
        QCOMPARE(open.run(), TableFileJob::Status::Done);
        const QStringList rows = dump(table);
        const bool xml = name.endsWith(".xml");
        // For XML the old row is replaced and the new reading stays, giving one extra row. For
        // text the old row and the new reading both stay, giving two.
        QCOMPARE(rows.size(), fileRows.size() + (xml ? 1 : 2));
        QCOMPARE(rows.first(), xml ? QStringLiteral("7|f|i|le") : QStringLiteral("1|o|l|d"));
        // The new reading comes last, right after the file's final row.
        QCOMPARE(rows.mid(rows.size() - 2), (QStringList{"8|f|i|le", "2|n|e|w"}));
    }
}

// Creates no application object, since these tests need neither widgets nor an event loop.
QTEST_APPLESS_MAIN(TestTableFiles)
#include "tst_tablefiles.moc"

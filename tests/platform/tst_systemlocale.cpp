/*
 * Tests the locale helpers against locale files written into a temporary directory, never against
 * the machine's own. SystemLocaleName takes a category and a list of file paths and is expected to
 * return the name the first naming file sets, with LC_ALL over the category and the category over
 * LANG. DecimalSeparatorOfLocale and ShortDateOfLocale turn such a name into a separator or a
 * formatted date, so the last test chains the two. QTEST_APPLESS_MAIN runs the slots with no
 * application object.
 */
#include "platform/locale/SystemLocale.h"

#include <QLocale>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The QFile closes when it goes out of scope, so the bytes are on disk by the time the path is
// returned; a file that cannot be opened yields an empty path instead.
QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &text)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(text);
    return path;
}

} // namespace

class TestSystemLocale : public QObject
{
    Q_OBJECT

private slots:
    void readsTheSystemLocaleName_data();
    void readsTheSystemLocaleName();
    void decimalSeparatorOfLocale_data();
    void decimalSeparatorOfLocale();
    void shortDateOfLocale_data();
    void shortDateOfLocale();
    void ignoresTheUsersEnvironment();
};

void TestSystemLocale::readsTheSystemLocaleName_data()
{
    QTest::addColumn<QByteArray>("config");
    QTest::addColumn<QString>("name");
    QTest::newRow("LANG") << QByteArray("LANG=de_DE.UTF-8\n") << "de_DE.UTF-8";
    QTest::newRow("quoted") << QByteArray("LANG=\"fr_FR.UTF-8\"\n") << "fr_FR.UTF-8";
    QTest::newRow("LC_NUMERIC wins over LANG")
        << QByteArray("LANG=en_US.UTF-8\nLC_NUMERIC=de_DE.UTF-8\n") << "de_DE.UTF-8";
    QTest::newRow("LC_ALL wins") << QByteArray("LC_NUMERIC=de_DE\nLC_ALL=en_GB\n") << "en_GB";
    // The expected it_IT means lines starting with # and lines with no = are skipped, and blanks
    // around both key and value are trimmed.
    QTest::newRow("comments and junk") << QByteArray("# LANG=xx\n\njunk line\n  LANG = it_IT  \n") << "it_IT";
    QTest::newRow("nothing set") << QByteArray("# empty\n") << "";
    // The explicit size of 6 keeps the leading NUL byte in the array, which the char-pointer
    // constructor would stop at.
    QTest::newRow("binary junk") << QByteArray("\x00\xff\xfe=\x01\n", 6) << "";
}

void TestSystemLocale::readsTheSystemLocaleName()
{
    QFETCH(QByteArray, config);
    QFETCH(QString, name);
    QTemporaryDir dir;
    const QString path = writeFile(dir, QStringLiteral("locale"), config);
    // The category asked for is LC_NUMERIC, which is why the row setting both LC_NUMERIC and LANG
    // expects the LC_NUMERIC value.
    QCOMPARE(SystemLocaleName(QStringLiteral("LC_NUMERIC"), {path}), name);
}

void TestSystemLocale::decimalSeparatorOfLocale_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("separator");
    QTest::newRow("German") << "de_DE.UTF-8"
                            << ",";
    QTest::newRow("US English") << "en_US.UTF-8"
                                << ".";
    QTest::newRow("with modifier") << "fr_FR@euro"
                                   << ",";
    QTest::newRow("C") << "C.UTF-8"
                       << ".";
    QTest::newRow("POSIX") << "POSIX"
                           << ".";
    // An unknown or empty name gives an empty separator, whereas the short-date rows expect such
    // names to fall back to the C format.
    QTest::newRow("unknown name fails") << "xx_YY"
                                        << "";
    QTest::newRow("empty fails") << ""
                                 << "";
}

void TestSystemLocale::decimalSeparatorOfLocale()
{
    QFETCH(QString, locale);
    QFETCH(QString, separator);
    QCOMPARE(DecimalSeparatorOfLocale(locale), separator);
}

void TestSystemLocale::shortDateOfLocale_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("date");
    // As the locales write it (Qt 6.4's CLDR data), not as the code computes it.
    QTest::newRow("German") << "de_DE.UTF-8"
                            << "10.12.26";
    QTest::newRow("US English") << "en_US.UTF-8"
                                << "12/10/26";
    // The C library's %x
    QTest::newRow("none configured") << ""
                                     << "12/10/26";
    QTest::newRow("C") << "C"
                       << "12/10/26";
    QTest::newRow("POSIX") << "POSIX"
                           << "12/10/26";
    QTest::newRow("C.UTF-8") << "C.UTF-8"
                             << "12/10/26";
    QTest::newRow("unknown name") << "xx_YY"
                                  << "12/10/26";
}

void TestSystemLocale::shortDateOfLocale()
{
    QFETCH(QString, locale);
    QFETCH(QString, date);
    QCOMPARE(ShortDateOfLocale(locale, QDate(2026, 12, 10)), date);
    // Checked on every row: whatever the row's locale, the German date keeps its dots.
    QVERIFY(ShortDateOfLocale(QStringLiteral("de_DE.UTF-8"), QDate(2026, 12, 10)).contains(u'.'));
}

void TestSystemLocale::ignoresTheUsersEnvironment()
{
    // The system default locale uses a comma while the user's uses a point.
    QTemporaryDir dir;
    const QString path = writeFile(dir, QStringLiteral("locale"), "LANG=de_DE.UTF-8\n");
    // These settings last for the rest of the process; both name a locale whose separator is a
    // point, so the comma expected below can only have come from the file.
    qputenv("LC_ALL", "en_US.UTF-8");
    qputenv("LANG", "en_US.UTF-8");
    QCOMPARE(DecimalSeparatorOfLocale(SystemLocaleName(QStringLiteral("LC_NUMERIC"), {path})), QStringLiteral(","));
    // The first file that names a locale decides; a missing one is skipped.
    const QString second = writeFile(dir, QStringLiteral("second"), "LANG=en_US.UTF-8\n");
    // The missing path comes first and the German file comes before the US one, so de_DE.UTF-8
    // shows that the missing file was skipped and the earlier file was used.
    QCOMPARE(SystemLocaleName(QStringLiteral("LC_NUMERIC"), {dir.filePath(QStringLiteral("missing")), path, second}),
             QStringLiteral("de_DE.UTF-8"));
}

QTEST_APPLESS_MAIN(TestSystemLocale)
#include "tst_systemlocale.moc"

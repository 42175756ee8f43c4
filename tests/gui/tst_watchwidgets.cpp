// Limits and their alarm in the window, and the statistics window.
#include "AnsweringDialogs.h"
#include "TwoPassFigures.h"
#include "core/display/DialGeometry.h"
#include "core/recording/TableFiles.h"
#include "gui/app/FrmTest.h"
#include "gui/app/Windows.h"
#include "gui/chart/TrendChartView.h"
#include "gui/display/DialPanel.h"
#include "gui/display/DisplayController.h"
#include "gui/display/LcdLayout.h"
#include "gui/display/VirtualLcd.h"
#include "gui/share/ShareController.h"
#include "gui/share/ShareDialog.h"
#include "gui/watch/AlarmController.h"
#include "gui/watch/AlarmCue.h"
#include "gui/watch/AlarmHistoryWindow.h"
#include "gui/watch/LimitsDialog.h"
#include "gui/watch/StatisticsWindow.h"
#include "gui/widgets/AlarmColour.h"
#include "platform/hid/SimulatedHidPlatform.h"
#include "platform/web/ServeAddress.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QSpinBox>
#include <QTableWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocumentFragment>
#include <QTimer>

#include <memory>

// Registering AlarmSettings as a metatype lets QTest use it as a data column, as
// settingsThatMakeNoSenseReadAsUnset_data does with "expected".
Q_DECLARE_METATYPE(AlarmSettings)

namespace {

// How many pixels of `box` (all of the image by default) are the alarm's red.
int redPixels(const QImage &image, QRect box = {})
{
    // A default QRect is null, so leaving out the box counts the whole image.
    if (box.isNull())
        box = image.rect();
    int count = 0;
    // QRect's bottom() and right() are the last row and column inside the box, so both loops run
    // up to them inclusively: a 3×3 box at (x, y) covers x to x + 2.
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            count += image.pixelColor(x, y) == AlarmColour;
    return count;
}

// Only the two limits and the sound are set; every other field keeps AlarmSettings' default. A
// std::nullopt side has no limit on that side.
AlarmSettings limits(std::optional<double> upper, std::optional<double> lower, bool sound = true)
{
    AlarmSettings settings;
    settings.limits.upper = upper;
    settings.limits.lower = lower;
    settings.sound = sound;
    return settings;
}

// One HTTP request to 127.0.0.1:`port`: the answer's body, or the status line
// when it is not 200.
QByteArray httpGet(quint16 port, const QByteArray &path)
{
    // The server answers on this thread: the request is waited for with the
    // event loop running, until the server closes the connection.
    QTcpSocket socket;
    // Bytes pile up over as many readyRead signals as the server takes to send its whole answer.
    QByteArray answer;
    // The request goes out only once connected. "Connection: close" asks the server to close when
    // done, and that close is what ends the wait below.
    QObject::connect(&socket, &QTcpSocket::connected, [&] {
        socket.write("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    });
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] { answer += socket.readAll(); });
    // connectToHost returns at once; the connection and the answer come later, while the loop
    // below runs the event loop.
    socket.connectToHost(QHostAddress::LocalHost, port);
    QElapsedTimer waited;
    waited.start();
    // qWait keeps events flowing, so the server on this same thread can accept and answer. The
    // loop ends when the socket is closed or after 10 seconds, and whatever arrived by then is
    // parsed.
    while (socket.state() != QAbstractSocket::UnconnectedState && waited.elapsed() < 10000)
        QTest::qWait(10);
    // The body starts after the blank line that ends the headers.
    const qsizetype body = answer.indexOf("\r\n\r\n");
    // A non-200 answer, or one whose headers never ended, gives only its first line: a 401 answer
    // starts "HTTP/1.1 401", as sharedReadingFollowsTheWindow checks.
    if (!answer.startsWith("HTTP/1.1 200") || body < 0)
        return answer.left(answer.indexOf('\r'));
    // The + 4 skips the "\r\n\r\n" itself.
    return answer.mid(body + 4);
}

} // namespace

// Each test gets a fresh Windows on the shared simulated HID platform, with settings written under
// a temporary config folder, message boxes answered by `answers`, and beeps counted instead of
// sounded.
class TestWatchWidgets : public QObject
{
    Q_OBJECT

private slots:
    // Runs once, before any Windows exists, so every settings file of the run lands in the
    // temporary folder.
    void initTestCase();
    // Runs before each test; cleanup() runs after each.
    void init();
    void cleanup();
    // Each _data slot feeds its test one row at a time through QFETCH.
    void limitsDialogRefusesWhatIsNoLimit_data();
    void limitsDialogRefusesWhatIsNoLimit();
    void everyFieldReadsNumbersAlike_data();
    void everyFieldReadsNumbersAlike();
    void limitsAreKeptBetweenRuns();
    void limitsThatCannotBeKeptAreSaid();
    void settingsThatMakeNoSenseReadAsUnset_data();
    void settingsThatMakeNoSenseReadAsUnset();
    void alarmShowsAcrossTheBench();
    void withoutLimitsNothingIsRed();
    void theAlarmIsToldInWordsAndKept();
    void capturesAreNamedInTheHistory();
    void marksFollowTheUnitAndTheScale();
    void crowdedLimitsAreWrittenAndAlarmsMarked();
    void disconnectAndNewClearTheAlarm();
    void statisticsFollowTheRecording();
    void statisticsKeepTheirPlaceAndFit();
    void nothingIsSharedUnlessAsked();
    void sharedReadingFollowsTheWindow();
    void sharingThatCannotStartIsSaid();
    void shareDialogSaysWhereToOpenThePage();
    void shareDialogRefusesBadFields_data();
    void shareDialogRefusesBadFields();
    void modbusFollowsTheWindow();

private:
    // Valid only while `windows` is set: from init() to cleanup().
    TFrmTest &frm() { return *windows->FrmTest; }
    // A whole-number RPM reading through the display, as the meter sends it.
    void show(int rpm)
    {
        // rightJustified pads to five digits without cutting longer ones. For example, 1500 gives
        // "01500", and the reversal below makes it "00510". 99999 is the largest reading that
        // keeps the five-digit form.
        QByteArray digits = QByteArray::number(rpm).rightJustified(5, '0');
        std::reverse(digits.begin(), digits.end());
        // The reversed digits head a frame whose other characters are fixed, so only the value
        // changes from call to call.
        frm().displayController->ShowData618(digits + "5" + "00000" + "5" + "0201DA");
        // refreshNow() draws the new reading at once, so grabs and pictures taken right after show
        // it.
        frm().refreshNow();
    }
    QString lastLogLine() const
    {
        const QListWidget *log = windows->FrmTest->HistoryListBox;
        // Gives an empty string when the log is empty, so endsWith checks fail instead of reaching
        // past the list.
        return log->count() > 0 ? log->item(log->count() - 1)->text() : QString();
    }

    // It lives for the whole run and serves as XDG_CONFIG_HOME, so the program's settings file is
    // made inside it and removed with it.
    QTemporaryDir config;
    // It outlives each Windows, so a cable plugged in during a test stays plugged until it is
    // unplugged; disconnectAndNewClearTheAlarm unplugs its cable for this reason.
    SimulatedHidPlatform platform;
    // Made in init(), dropped in cleanup(); limitsAreKeptBetweenRuns also rebuilds it to start the
    // program anew.
    std::unique_ptr<Windows> windows;
    // Windows keeps its address, so it is reset by assignment, never replaced, and each message
    // box it answers adds a line to `shown`.
    AnsweringDialogs answers;
    // Raised by the beep installed in init(), once for each beep the alarm would sound.
    int beeps = 0;
};

void TestWatchWidgets::initTestCase()
{
    QVERIFY(config.isValid());
    // QSettings reads this variable on Linux, so ProgramSettings() resolves to
    // config/mx840/mx840.conf, as limitsAreKeptBetweenRuns checks.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
}

void TestWatchWidgets::init()
{
    // Cleared before Windows is made, so no box from the last test is counted in this one.
    answers = {};
    windows = std::make_unique<Windows>(platform, &answers);
    beeps = 0;
    // Replaces the sound with a counter, so tests can tell how many raises beeped.
    frm().alarmController->setBeep([this] { ++beeps; });
    frm().show();
    // Waiting for the window to be exposed means grabs paint real pixels.
    QVERIFY(QTest::qWaitForWindowExposed(&frm()));
}

void TestWatchWidgets::cleanup()
{
    // The windows go first, so nothing writes settings after they are cleared.
    windows.reset();
    // Clearing the file makes the next test start with no limits and no sharing.
    ProgramSettings().clear();
}

void TestWatchWidgets::limitsDialogRefusesWhatIsNoLimit_data()
{
    QTest::addColumn<QString>("upper");
    QTest::addColumn<QString>("lower");
    // An empty refusal means the entry is taken and no box is shown; otherwise it is the one box
    // expected.
    QTest::addColumn<QString>("refusal"); // empty: taken
    // The lower field holds a single space, so text made only of spaces counts as blank.
    QTest::newRow("both blank: no limits") << ""
                                           << " "
                                           << "";
    QTest::newRow("upper only") << "1900.5"
                                << ""
                                << "";
    // The letter O stands where zeros would be.
    QTest::newRow("upper not a number") << "19OO"
                                        << ""
                                        << "error: The upper limit is not a number: 19OO";
    QTest::newRow("lower not a number") << ""
                                        << "1.2.3"
                                        << "error: The lower limit is not a number: 1.2.3";
    // 1e999 is beyond the range of a double, so it is refused as not finite, with the same words
    // as text that is no number.
    QTest::newRow("upper not a finite number") << "1e999"
                                               << ""
                                               << "error: The upper limit is not a number: 1e999";
    // The upper limit must be strictly above the lower one: the next row refuses equal limits too.
    QTest::newRow("upper below lower") << "900"
                                       << "1900"
                                       << "error: The upper limit must be above the lower limit.";
    QTest::newRow("upper at lower") << "900"
                                    << "900"
                                    << "error: The upper limit must be above the lower limit.";
}

void TestWatchWidgets::limitsDialogRefusesWhatIsNoLimit()
{
    QFETCH(QString, upper);
    QFETCH(QString, lower);
    QFETCH(QString, refusal);
    LimitsDialog &dialog = frm().alarmController->dialog();
    // Filling 100 and 50 first means a blank field must clear the earlier limit, not keep it.
    dialog.fill(limits(100, 50));
    dialog.upper->setText(upper);
    dialog.lower->setText(lower);
    const std::optional<AlarmSettings> entered = dialog.entered();
    // A refused entry shows exactly one box; a taken one shows none.
    QCOMPARE(answers.shown, refusal.isEmpty() ? QStringList() : QStringList{refusal});
    QCOMPARE(entered.has_value(), refusal.isEmpty());
    if (entered) {
        // A blank upper field gives no limit; otherwise the text's number, for example 1900.5.
        QCOMPARE(entered->limits.upper, upper.trimmed().isEmpty() ? std::nullopt : std::optional(upper.toDouble()));
        // Every taken row leaves the lower field blank, so no lower limit may remain from the 50
        // filled in.
        QVERIFY(!entered->limits.lower);
    }
}

// The duration and the hysteresis are read as the limits are: a comma on a
// system that writes a point is no separator, never a group of digits.
void TestWatchWidgets::everyFieldReadsNumbersAlike_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("refusal"); // empty: taken
    // "20,5" must be refused outright, not read as 205 with the comma taken as a digit group.
    QTest::newRow("hysteresis with a comma") << "hysteresis"
                                             << "20,5"
                                             << "error: The hysteresis is not a number: 20,5";
    QTest::newRow("duration with a comma") << "seconds"
                                           << "2,5"
                                           << "error: The minimum duration is not a number: 2,5";
    QTest::newRow("upper with a comma") << "upper"
                                        << "1900,5"
                                        << "error: The upper limit is not a number: 1900,5";
    // 2.5 seconds is stored as 2500 milliseconds, as the test checks.
    QTest::newRow("duration with a point") << "seconds"
                                           << "2.5"
                                           << "";
    // A blank hysteresis is taken as 0.
    QTest::newRow("hysteresis blank") << "hysteresis"
                                      << ""
                                      << "";
    // The duration runs from 0 to 86400 seconds, one day, with both ends allowed: -1 and 86401 are
    // refused.
    QTest::newRow("negative duration") << "seconds"
                                       << "-1"
                                       << "error: The minimum duration is from 0 to 86400: -1";
    QTest::newRow("duration over a day") << "seconds"
                                         << "86401"
                                         << "error: The minimum duration is from 0 to 86400: 86401";
    // With limits of 1900 and 900 the distance is 1000, so 1000 itself is refused and 999.5 is the
    // largest tried that is taken.
    QTest::newRow("hysteresis across the limits")
        << "hysteresis"
        << "1000"
        << "error: The hysteresis must be less than the distance between the limits (1000).";
    QTest::newRow("hysteresis just inside") << "hysteresis"
                                            << "999.5"
                                            << "";
}

void TestWatchWidgets::everyFieldReadsNumbersAlike()
{
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(QString, refusal);
    LimitsDialog &dialog = frm().alarmController->dialog();
    // Limits of 1900 and 900 give the distance of 1000 that the hysteresis rows rely on.
    dialog.fill(limits(1900, 900));
    // The field is found by object name, so "upper", "seconds" and "hysteresis" must be the object
    // names of the dialog's line edits.
    dialog.findChild<QLineEdit *>(field)->setText(text);
    const std::optional<AlarmSettings> entered = dialog.entered();
    QCOMPARE(answers.shown, refusal.isEmpty() ? QStringList() : QStringList{refusal});
    QCOMPARE(entered.has_value(), refusal.isEmpty());
    // "duration with a point" is the only taken row for "seconds", so its 2.5 must come out as
    // 2500.
    if (entered && field == u"seconds")
        QCOMPARE(entered->limits.minimumMilliseconds, 2500);
    if (entered && field == u"hysteresis")
        QCOMPARE(entered->limits.hysteresis, text.isEmpty() ? 0.0 : 999.5);
}

// What the dialog takes is what the next start of the program has.
void TestWatchWidgets::limitsAreKeptBetweenRuns()
{
    LimitsDialog &dialog = frm().alarmController->dialog();
    QTemporaryDir captures;
    // Posted with no delay, the lambda runs only when the event loop next turns, after trigger()
    // has opened the dialog, so it fills in and accepts the dialog that is open.
    QTimer::singleShot(0, &dialog, [&dialog, &captures] {
        // The unit is chosen by its LCD name and kept under the meter's name PCS, as `expected`
        // shows.
        dialog.unit->setCurrentText(QStringLiteral("COUNT")); // PCS, as the LCD names it
        dialog.upper->setText(QStringLiteral("250"));
        dialog.lower->setText(QStringLiteral("12.5"));
        dialog.seconds->setText(QStringLiteral("1.5"));
        dialog.hysteresis->setText(QStringLiteral("2"));
        dialog.sound->setChecked(false);
        dialog.capture->setChecked(true);
        // The captures folder exists only until the end of this test.
        dialog.captureFolder->setText(captures.path());
        dialog.captureBefore->setValue(3);
        dialog.captureAfter->setValue(4);
        dialog.accept();
    });
    frm().LimitsAlarm->trigger();
    // Sound is off because the lambda cleared the sound box.
    AlarmSettings expected = limits(250, 12.5, false);
    expected.limits.unit = QStringLiteral("PCS");
    // The 1.5 seconds typed are kept as 1500 milliseconds.
    expected.limits.minimumMilliseconds = 1500;
    expected.limits.hysteresis = 2;
    expected.captureOn = true;
    expected.capture = {captures.path(), 3, 4};
    // The capture is turned on by the "capture" box alone, with the folder and times set beside
    // it.
    QVERIFY(frm().alarmController->capture());
    QCOMPARE(frm().alarmController->settings(), expected);

    // Destroying and rebuilding the windows reads the settings back from the file, as the next
    // start of the program would.
    windows.reset();
    windows = std::make_unique<Windows>(platform, &answers);
    QCOMPARE(frm().alarmController->settings(), expected);
    QVERIFY(QFile::exists(config.filePath(QStringLiteral("mx840/mx840.conf"))));

    // Cancelled: nothing changes.
    QTimer::singleShot(0, &frm().alarmController->dialog(), [this] {
        frm().alarmController->dialog().upper->setText(QStringLiteral("1"));
        frm().alarmController->dialog().reject();
    });
    frm().LimitsAlarm->trigger();
    QCOMPARE(frm().alarmController->settings(), expected);
}

// The limits still apply; the box says they will be gone at the next start.
void TestWatchWidgets::limitsThatCannotBeKeptAreSaid()
{
    const QString folder = config.filePath(QStringLiteral("mx840"));
    // The settings folder is removed and a file put in its place, so the settings file cannot be
    // written under it.
    QVERIFY(QDir(folder).removeRecursively());
    QFile blocker(folder); // a file where the settings' folder should be
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    LimitsDialog &dialog = frm().alarmController->dialog();
    QTimer::singleShot(0, &dialog, [&dialog] {
        dialog.upper->setText(QStringLiteral("1900"));
        dialog.accept();
    });
    frm().LimitsAlarm->trigger();
    // The file is removed as soon as the dialog has closed, so the next save can make the folder
    // again.
    QVERIFY(blocker.remove());
    // The refused save still leaves the new limit in force.
    QCOMPARE(frm().alarmController->settings().limits.upper, std::optional(1900.0));
    // The box names the settings file that could not be written.
    QCOMPARE(answers.shown, QStringList{QStringLiteral("error: The limits apply now but could not be kept for the "
                                                       "next start: %1 cannot be written.")
                                            .arg(ProgramSettings().fileName())});
    // Once the folder can be made again, the next save is kept and says nothing.
    answers = {};
    QTimer::singleShot(0, &dialog, [&dialog] {
        dialog.upper->setText(QStringLiteral("1800"));
        dialog.accept();
    });
    frm().LimitsAlarm->trigger();
    QCOMPARE(answers.shown, QStringList());
    // A fresh ProgramSettings reads from disk, so this shows the second save was written.
    QCOMPARE(LoadAlarmSettings(ProgramSettings()).limits.upper, std::optional(1800.0));
}

void TestWatchWidgets::settingsThatMakeNoSenseReadAsUnset_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<AlarmSettings>("expected");
    AlarmSettings lowerOnly;
    lowerOnly.limits.lower = 900;
    lowerOnly.sound = false;
    // The unreadable upper, the negative duration and the NaN hysteresis are each dropped alone;
    // the lower limit and the sound are still read.
    QTest::newRow("no numbers") << QByteArray("upper=abc\nlower=900\nseconds=-5\nhysteresis=nan\nsound=false\n")
                                << lowerOnly;
    // Limits in the wrong order are both dropped, which leaves the defaults.
    QTest::newRow("upper under lower") << QByteArray("upper=900\nlower=1900\n") << AlarmSettings();
    AlarmSettings longest;
    // 1e300 seconds is held to the day's 86400 seconds, which is 86,400,000 milliseconds.
    longest.limits.minimumMilliseconds = 86'400'000;
    longest.limits.unit = QStringLiteral("PCS");
    QTest::newRow("a day at most, a unit") << QByteArray("seconds=1e300\nunit=PCS\n") << longest;
    // The unit must be one the meter names; lowercase "rpm" is not one, so the default stays.
    QTest::newRow("a unit the meter never shows") << QByteArray("unit=rpm\n") << AlarmSettings();
    // Bytes that are no INI file at all read as every default.
    QTest::newRow("not even a group") << QByteArray("\x01\xff garbage") << AlarmSettings();
    AlarmSettings bounded;
    bounded.captureOn = true;
    // captureBefore 99999 is held to 3600, and captureAfter -4 is raised to 0.
    bounded.capture = {QStringLiteral("/somewhere"), 3600, 0};
    QTest::newRow("capture times out of bounds") << QByteArray("unit=RPM\ncaptureFolder=/somewhere\ncapture=true\n"
                                                               "captureBefore=99999\ncaptureAfter=-4\n")
                                                 << bounded;
    AlarmSettings noFolder;
    // Capture stays off with no folder, and the unreadable "x" leaves 10 seconds after.
    noFolder.capture.afterSeconds = 10;
    QTest::newRow("capture on without a folder") << QByteArray("unit=RPM\ncapture=true\ncaptureAfter=x\n") << noFolder;
}

void TestWatchWidgets::settingsThatMakeNoSenseReadAsUnset()
{
    QFETCH(QByteArray, file);
    QFETCH(AlarmSettings, expected);
    // A file of its own, apart from ProgramSettings, so only LoadAlarmSettings is exercised.
    QTemporaryDir dir;
    QFile ini(dir.filePath(QStringLiteral("mx840.conf")));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    // Rows that start with a limits key get a [limits] header before all their lines; the others
    // are written as they are, so "not even a group" has no group.
    ini.write(file.startsWith("upper") || file.startsWith("seconds") || file.startsWith("unit") ? "[limits]\n" + file
                                                                                                : file);
    ini.close();
    // It is read as INI whatever the platform's usual format is.
    QSettings settings(ini.fileName(), QSettings::IniFormat);
    QCOMPARE(LoadAlarmSettings(settings), expected);
}

// Read from the widgets' pictures: the LCD's digits and frame, the dial's
// ticks and band, the chart's lines; the beep and the event log.
void TestWatchWidgets::alarmShowsAcrossTheBench()
{
    frm().alarmController->setSettings(limits(1900, 900));
    show(1500);
    const DialGeometry &dial = frm().session.dial().geometry();
    // Grabs the dial and counts alarm red in the 3×3 square around the scale position,
    // beyondRadius pixels outside the scale's radius.
    const auto dialRedAt = [&](double position, int beyondRadius) {
        const QPoint at = dial.scalePoint(position, beyondRadius);
        return redPixels(frm().KD->KD1->grab().toImage(), QRect(at - QPoint(1, 1), QSize(3, 3)));
    };
    // The box runs from the left edge of the first main digit to the right edge of the fifth,
    // index 4, at the glyph's height, in LcdLayout's main-area coordinates.
    const QRect digits(LcdLayout::inMain({LcdLayout::MainDigitLefts[0], LcdLayout::MainDigitTop}),
                       QSize(LcdLayout::MainDigitLefts[4] + LcdLayout::MainGlyph.width() - LcdLayout::MainDigitLefts[0],
                             LcdLayout::MainGlyph.height()));
    // Limits set, no alarm: ticks at 1900 and 900 on the "x 100" scale and the
    // chart's lines, nothing else red.
    QCOMPARE(frm().alarmController->state(), AlarmState::Clear);
    // In the clear state the LCD panel has no red at all.
    QCOMPARE(redPixels(frm().Panel9->grab().toImage()), 0);
    // 190 and 90 on the "x 100" scale stand at the limits of 1900 and 900.
    QVERIFY(dialRedAt(190, 2) > 0);
    QVERIFY(dialRedAt(90, 2) > 0);
    // Position 500, well above 190, is where the band shows once raised; here it is still clear.
    QCOMPARE(dialRedAt(500, 3), 0);
    const QImage chart = frm().Chtshow->picture();
    // Two lines, each two pixels thick.
    QList<int> lineRows;
    for (int y = 0; y < chart.height(); ++y) {
        // A row counts as part of a limit line when more than a quarter of its width is alarm red.
        if (redPixels(chart, QRect(0, y, chart.width(), 1)) > chart.width() / 4)
            lineRows << y;
    }
    // Four rows because each of the two limits is drawn two pixels thick.
    QCOMPARE(lineRows.size(), 4);
    QCOMPARE(lineRows[1], lineRows[0] + 1);
    QCOMPARE(lineRows[3], lineRows[2] + 1);

    show(1950);
    // The limits are 1900 and 900, so 1950 raises the alarm above.
    QCOMPARE(frm().alarmController->state(), AlarmState::Above);
    QCOMPARE(beeps, 1);
    QVERIFY2(lastLogLine().endsWith(QStringLiteral("  alarm above: 1950 RPM")), qPrintable(lastLogLine()));
    const QImage lcd = frm().Panel9->grab().toImage();
    QCOMPARE(redPixels(lcd, digits), 0); // the digits keep their contrast: the frame says it
    // More red pixels in the top 8 rows than the LCD is wide means at least one full red row plus
    // more: the frame.
    QVERIFY(redPixels(lcd, QRect(0, 0, lcd.width(), 8)) > lcd.width());
    QVERIFY(dialRedAt(500, 3) > 0); // the band above 1900
    // Position 50 is below the lower tick, outside the band above 1900.
    QCOMPARE(dialRedAt(50, 3), 0);

    show(1960);
    // Only the change from clear to raised beeps; a further reading above does not.
    QCOMPARE(beeps, 1); // once, at the raise
    show(1500);
    QCOMPARE(frm().alarmController->state(), AlarmState::Clear);
    // The clear is logged with the reading that ended it.
    QVERIFY2(lastLogLine().endsWith(QStringLiteral("  alarm clear: 1500 RPM")), qPrintable(lastLogLine()));
    QCOMPARE(redPixels(frm().Panel9->grab().toImage()), 0);
    QCOMPARE(dialRedAt(500, 3), 0);

    // An overload is above any upper limit; it is logged as the LCD shows it.
    frm().displayController->ShowData618("GGLGG5000005"
                                         "0201DA");
    // No limit needed: an overload counts as above whatever upper limit is set.
    QCOMPARE(frm().alarmController->state(), AlarmState::Above);
    QVERIFY2(lastLogLine().endsWith(QStringLiteral("  alarm above: 0L RPM")), qPrintable(lastLogLine()));
    // The overload is a new raise after the clear, so it beeps again.
    QCOMPARE(beeps, 2);
    // Cleared again first, so the change of settings below starts from a clear state.
    show(1500);

    // Below, silently.
    frm().alarmController->setSettings(limits(1900, 900, false));
    show(800);
    // 800 is below 900; the beep count stays at 2 because sound is now off.
    QCOMPARE(frm().alarmController->state(), AlarmState::Below);
    QCOMPARE(beeps, 2);
    const QImage below = frm().Panel9->grab().toImage();
    QVERIFY(redPixels(below, QRect(0, 0, below.width(), 8)) > below.width()); // framed, the digits as ever
    QVERIFY2(lastLogLine().endsWith(QStringLiteral("  alarm below: 800 RPM")), qPrintable(lastLogLine()));
    // The limits taken away: the alarm clears and says so.
    frm().alarmController->setSettings(AlarmSettings());
    // Setting no limits while raised logs a clear with the last reading, 800.
    QVERIFY2(lastLogLine().endsWith(QStringLiteral("  alarm clear: 800 RPM")), qPrintable(lastLogLine()));
    frm().refreshNow();
    // The whole window is grabbed: no part of it may keep any alarm red.
    QCOMPARE(redPixels(frm().grab().toImage()), 0);
}

// Limits of 100 and 60 on the chart's 0 to 10,000 would make one red band
// on the axis: they are written at the top right instead. Each raise is a
// red line down the plot, each clear a grey one.
void TestWatchWidgets::crowdedLimitsAreWrittenAndAlarmsMarked()
{
    frm().alarmController->setSettings(limits(100, 60));
    // 80 is inside 60 to 100 and 150 is above it, so this makes one raise and one clear, ending
    // clear.
    for (const int rpm : {80, 80, 80, 150, 150, 150, 80, 80, 80})
        show(rpm);
    QCOMPARE(frm().alarmController->state(), AlarmState::Clear);
    const QImage chart = frm().Chtshow->picture();
    const QRect plot = frm().Chtshow->chart()->plotArea().toRect();
    int redRows = 0;
    // No row of the plot is more than a quarter red, so the close limits draw no band.
    for (int y = plot.top(); y <= plot.bottom(); ++y)
        redRows += redPixels(chart, QRect(plot.left(), y, plot.width(), 1)) > plot.width() / 4;
    QCOMPARE(redRows, 0); // no band
    // Text is smoothed: its pixels are reddish, not the alarm's colour itself.
    const auto writtenRed = [&plot](const QImage &image) {
        int count = 0;
        // Only the top 16 rows of the right third of the plot are searched: the place where the
        // limits are written.
        for (int y = plot.top(); y < plot.top() + 16; ++y)
            for (int x = plot.right() - plot.width() / 3; x < plot.right(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // Reddish means strong red with little green and blue, which catches smoothed text
                // that exact AlarmColour matching would miss.
                count += c.red() > 150 && c.green() < 110 && c.blue() < 110;
            }
        return count;
    };
    // More than 20 such pixels show text was written there.
    QVERIFY(writtenRed(chart) > 20);
    QList<int> markColumns;
    for (int x = plot.left(); x <= plot.right(); ++x) {
        // The first 20 rows below the plot's top are left out so the written limits are not taken
        // for a mark; a column counts when over half of the rest is red.
        if (redPixels(chart, QRect(x, plot.top() + 20, 1, plot.height() - 20)) > (plot.height() - 20) / 2)
            markColumns << x;
    }
    QCOMPARE(markColumns.size(), 1); // the raise
    const auto greyDots = [&](int x) {
        int dots = 0;
        for (int y = plot.top() + 20; y < plot.bottom(); ++y)
            dots += chart.pixelColor(x, y) == QColor(80, 80, 80);
        return dots;
    };
    int clearColumns = 0;
    // Only columns right of the raise are searched, and a quarter of the height is enough for the
    // clear's line, drawn in dots.
    for (int x = markColumns[0] + 1; x <= plot.right(); ++x)
        clearColumns += greyDots(x) > (plot.height() - 20) / 4;
    QCOMPARE(clearColumns, 1);

    // Limits apart on the axis are lines again, and nothing is written.
    frm().alarmController->setSettings(limits(6000, 3000));
    frm().refreshNow();
    const QImage apart = frm().Chtshow->picture();
    // With limits of 6000 and 3000 the lines stand apart on the axis, so no red text is written in
    // that corner.
    QCOMPARE(writtenRed(apart), 0);
}

// Limits in RPM mean nothing for a COUNT reading: no ticks, no lines. A
// raised alarm shows on the dial at any range, even with its limit off the
// scale.
void TestWatchWidgets::marksFollowTheUnitAndTheScale()
{
    frm().alarmController->setSettings(limits(1900, 900));
    frm().displayController->ShowData618("005105000005"
                                         "0203DA"); // 1500 PCS, x 100
    frm().refreshNow();
    // The LCD's COUNT unit reads as PCS in the session state.
    QCOMPARE(frm().session.state().ReadingUnit, QStringLiteral("PCS"));
    // RPM limits are not drawn for a PCS reading, so neither the dial nor the chart has any red.
    QCOMPARE(redPixels(frm().KD->KD1->grab().toImage()), 0);
    QCOMPARE(redPixels(frm().Chtshow->picture()), 0);

    frm().displayController->ShowData618("523003000005"
                                         "0201DA"); // 3.25 RPM, the lower limit far off the scale
    frm().refreshNow();
    QCOMPARE(frm().session.state().ReadingText, QStringLiteral("003.25"));
    // 3.25 RPM is below the lower limit of 900 even though 900 lies off this range's scale.
    QCOMPARE(frm().alarmController->state(), AlarmState::Below);
    const DialGeometry &dial = frm().session.dial().geometry();
    const QPoint middle = dial.scalePoint(500, 3);
    // The band still shows at the middle of the dial even though the limit is off the scale.
    QVERIFY(redPixels(frm().KD->KD1->grab().toImage(), QRect(middle - QPoint(1, 1), QSize(3, 3))) > 0);
    QVERIFY(redPixels(frm().Chtshow->picture()) > 0); // the lines, back with the unit
}

// A deliberate DISCONNECT and File > New end the alarm; it says so.
void TestWatchWidgets::disconnectAndNewClearTheAlarm()
{
    frm().alarmController->setSettings(limits(1900, 900, false));
    show(1950);
    QCOMPARE(frm().alarmController->state(), AlarmState::Above);
    // File > New clears the alarm on its own, not only the table.
    frm().New->trigger();
    QCOMPARE(frm().alarmController->state(), AlarmState::Clear);
    QVERIFY2(lastLogLine().contains(QStringLiteral("alarm clear")), qPrintable(lastLogLine()));
    frm().refreshNow();
    QCOMPARE(redPixels(frm().Panel9->grab().toImage()), 0);

    // The simulated platform reports the cable only after notifyChange().
    platform.plug(SimulatedHidPlatform::cable("/dev/sim/cable"));
    platform.notifyChange();
    // The device list fills in asynchronously, so QTRY waits for it.
    QTRY_COMPARE(frm().DevListBox->count(), 1);
    // Clicking the CONNECT panel connects, and the caption turns to DISCONNECT.
    QTest::mouseClick(frm().Panel2, Qt::LeftButton);
    QCOMPARE(frm().Panel2->caption(), QStringLiteral("DISCONNECT"));
    show(1960);
    QCOMPARE(frm().alarmController->state(), AlarmState::Above);
    QTest::mouseClick(frm().Panel2, Qt::LeftButton);
    QCOMPARE(frm().Panel2->caption(), QStringLiteral("CONNECT"));
    // The deliberate disconnect clears the alarm without any further reading.
    QCOMPARE(frm().alarmController->state(), AlarmState::Clear);
    frm().refreshNow();
    QCOMPARE(redPixels(frm().Panel9->grab().toImage()), 0);
    const QPoint middle = frm().session.dial().geometry().scalePoint(500, 3);
    QCOMPARE(redPixels(frm().KD->KD1->grab().toImage(), QRect(middle - QPoint(1, 1), QSize(3, 3))), 0);
    // Unplugged here because the platform is shared with every later test.
    platform.unplug("/dev/sim/cable");
    platform.notifyChange();
}

void TestWatchWidgets::withoutLimitsNothingIsRed()
{
    // 0, a mid value and 99999, the largest five-digit reading, all show no red while no limits
    // are set.
    for (const int rpm : {0, 1500, 99999})
        show(rpm);
    QCOMPARE(frm().alarmController->state(), AlarmState::Clear);
    QCOMPARE(redPixels(frm().grab().toImage()), 0);
    QCOMPARE(beeps, 0);
    QVERIFY(!frm().alarmController->cue().isVisible());
    // Without limits no history entry is ever made, not even a clear.
    QVERIFY(frm().alarmController->history().entries().empty());
}

// Not colour alone: the raised alarm in words left of CONNECT, and each
// raise and clear in the history, which copies as text.
void TestWatchWidgets::theAlarmIsToldInWordsAndKept()
{
    frm().alarmController->setSettings(limits(1900, 900, false));
    const AlarmCue &cue = frm().alarmController->cue();
    show(1500);
    QVERIFY(!cue.isVisible());
    // The cue's text is HTML, so it is turned into plain text before it is compared.
    const auto words = [&cue] { return QTextDocumentFragment::fromHtml(cue.text()).toPlainText(); };
    // The raise time is written as hours, minutes and seconds.
    const QRegularExpression since(QStringLiteral(" since \\d\\d:\\d\\d:\\d\\d, "));
    show(1950);
    QVERIFY(cue.isVisible());
    QVERIFY2(words().startsWith(QStringLiteral("ALARM ▲ above 1900 RPM since ")), qPrintable(words()));
    QVERIFY2(words().contains(since) && words().endsWith(QStringLiteral(", max 1950")), qPrintable(words()));
    show(1990);
    show(1920);
    // 1990 is the farthest above so far; 1920 after it leaves the max at 1990.
    QVERIFY2(words().endsWith(QStringLiteral(", max 1990")), qPrintable(words())); // the farthest so far
    QVERIFY(!cue.geometry().intersects(frm().Panel2->geometry()));
    QVERIFY(!cue.geometry().intersects(frm().Panel9->geometry()));
    QVERIFY(cue.fontMetrics().height() >= 20);                            // readable from the far side of a bench
    // The cue's preferred width fits in its width, so its words are shown whole.
    QVERIFY2(cue.sizeHint().width() <= cue.width(), qPrintable(words())); // whole
    show(1500);
    // The cue hides on the clear.
    QVERIFY(!cue.isVisible());
    show(800);
    show(850);
    QVERIFY2(words().startsWith(QStringLiteral("ALARM ▼ below 900 RPM since ")) &&
                 words().endsWith(QStringLiteral(", min 800")),
             qPrintable(words()));
    show(1000);

    QStringList seen;
    for (const AlarmHistoryEntry &entry : frm().alarmController->history().entries())
        seen << QStringList{entry.event, entry.value, entry.limit}.join(u'|');
    // The history keeps only raises and clears, each with the value that made it and the limit
    // crossed.
    const QStringList expected{"raised above|1950 RPM|1900 RPM", "cleared|1500 RPM|1900 RPM",
                               "raised below|800 RPM|900 RPM", "cleared|1000 RPM|900 RPM"};
    QCOMPARE(seen, expected);
    frm().AlarmHistoryT->trigger();
    AlarmHistoryWindow &window = frm().alarmController->historyWindow();
    QVERIFY(window.isVisible());
    QCOMPARE(window.entries->rowCount(), 4);
    // Row 2 is the third entry; column 1 holds the event, column 0 the time.
    QCOMPARE(window.entries->item(2, 1)->text(), QStringLiteral("raised below"));
    const int note = window.entries->columnCount() - 1; // reaches the right edge
    // Layout settles after the window is shown, so QTRY waits for the last column to reach the
    // viewport's right edge.
    QTRY_COMPARE(window.entries->columnViewportPosition(note) + window.entries->columnWidth(note),
                 window.entries->viewport()->width());
    show(1950);
    // 1950 raises again, and the open window gains the fifth row at once.
    QCOMPARE(window.entries->rowCount(), 5); // follows while open
    window.copyClick();
    const QStringList lines = QGuiApplication::clipboard()->text().split(u'\n', Qt::SkipEmptyParts);
    // Six lines: the header and the five entries.
    QCOMPARE(lines.size(), 6);
    QCOMPARE(lines[0], QStringLiteral("Time\tEvent\tValue\tLimit\tNote"));
    QVERIFY2(lines[1].contains(
                 QRegularExpression("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\traised above\t1950 RPM\t1900 RPM\t$")),
             qPrintable(lines[1]));
    window.close();
}

// With capture on, each excursion's rows go to a file the history names.
void TestWatchWidgets::capturesAreNamedInTheHistory()
{
    QTemporaryDir folder;
    AlarmSettings settings = limits(1900, 900, false);
    settings.captureOn = true;
    // No seconds kept before or after, so the file holds only the excursion and its clear, with
    // the row noted below.
    settings.capture = {folder.path(), 0, 0};
    frm().alarmController->setSettings(settings);
    show(1500);
    show(1950);
    show(1960);
    show(1500);
    const AlarmHistory &history = frm().alarmController->history();
    // The capture file is written in the background; the "captured" entry can take up to 5 seconds
    // to appear.
    QTRY_COMPARE_WITH_TIMEOUT(history.entries().back().event, QStringLiteral("captured"), 5000);
    // The entry's note holds the path of the file written.
    const QString file = history.entries().back().note;
    QCOMPARE(QFileInfo(file).path(), folder.path());
    ReadingTable rows(16);
    TableLoad load(file, rows);
    QCOMPARE(load.run(), SlicedJob::Status::Done);
    // The entry's value gives how many rows the file holds.
    QCOMPARE(history.entries().back().value, QStringLiteral("%1 rows").arg(rows.rowCount()));
    // The rows of the excursion and of the clear; the row before it only if
    // it came within the same millisecond as the raise.
    QStringList values;
    for (qsizetype row = 0; row < rows.rowCount(); ++row)
        values << *rows.row(row).Value;
    // Four rows happen only when the 1500 before the raise shares its millisecond; it is checked
    // and dropped.
    if (values.size() == 4)
        QCOMPARE(values.takeFirst(), QStringLiteral("01500"));
    QCOMPARE(values, (QStringList{"01950", "01960", "01500"}));

    // File > New during the next: the alarm clears, and the capture says the
    // table lost rows it was keeping.
    show(1970);
    frm().New->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(history.entries().back().event, QStringLiteral("captured"), 5000);
    // The emptied table ends the capture early, and its note says so.
    QVERIFY2(history.entries().back().note.contains(QStringLiteral("cut short: the table was emptied or replaced")),
             qPrintable(history.entries().back().note));
}

void TestWatchWidgets::statisticsFollowTheRecording()
{
    QList<double> values;
    for (int i = 0; i < 40; ++i) {
        // Readings from 1000 to 1299: for example i = 9 gives 1000 + 333 % 300 = 1033.
        const int rpm = 1000 + (i * 37) % 300;
        show(rpm);
        values << rpm;
    }
    frm().StatisticsT->trigger();
    StatisticsWindow &window = frm().statisticsWindow();
    QVERIFY(window.isVisible());
    const auto cell = [&window](int row) { return window.figures->item(row, 0)->text(); };
    const qsizetype rows = frm().session.cds1().rowCount();
    QCOMPARE(window.figures->horizontalHeaderItem(0)->text(), QStringLiteral("RPM"));
    QCOMPARE(cell(0), QString::number(rows));
    QList<double> recorded;
    for (qsizetype row = 0; row < rows; ++row)
        recorded << frm().session.cds1().row(row).Value->toDouble();
    // The recorded table matches every reading, in order, with none dropped or repeated.
    QCOMPARE(recorded, values); // every reading shown was recorded
    // Mean and deviation are worked out apart from the window, as the comparison figures.
    const TwoPassFigures figures(values);
    // Whole readings: the mean and the deviation to a tenth.
    QCOMPARE(cell(3), QString::number(figures.mean, 'f', 1));
    QCOMPARE(cell(4), QString::number(figures.std, 'f', 1));
    // The figures table takes no focus.
    QCOMPARE(window.figures->focusPolicy(), Qt::NoFocus);

    // Live: a new row shows at the next refresh.
    show(2000);
    // The window refreshes on its own, so QTRY waits for the count to grow.
    QTRY_COMPARE(cell(0), QString::number(rows + 1));
    QCOMPARE(cell(2), QStringLiteral("2000.0"));

    window.copyButton->click();
    const QString copied = QGuiApplication::clipboard()->text();
    // The copy is tab-separated, starting with the unit and the count of all the rows.
    QVERIFY2(copied.startsWith(QStringLiteral("Unit\tRPM\nCount\t%1\n").arg(rows + 1)), qPrintable(copied));
    QVERIFY(copied.contains(QStringLiteral("Histogram RPM\tfrom\tto\tcount\n")));

    frm().New->trigger(); // the table cleared: the figures start over
    // The count falls to 0 after File > New, with only the one column left.
    QTRY_COMPARE(cell(0), QStringLiteral("0"));
    QCOMPARE(window.figures->columnCount(), 1);
    window.close();
}

// With nothing set no port is opened, and the Tools menu offers it.
// Columns stay where they are as units come; the histogram's unit stays
// chosen over File > New; the window fits half a 1024×768 screen (a scale
// of 2); the histogram's count axis has round steps.
void TestWatchWidgets::statisticsKeepTheirPlaceAndFit()
{
    const auto showCount = [this] {
        frm().displayController->ShowData618("005105000005"
                                             "0203DA"); // 1500 PCS
        frm().refreshNow();
    };
    show(1500);
    frm().StatisticsT->trigger();
    StatisticsWindow &window = frm().statisticsWindow();
    QCOMPARE(window.figures->horizontalHeaderItem(0)->text(), QStringLiteral("RPM"));
    showCount();
    // follow() brings the window up to date at once instead of at the next refresh.
    window.follow();
    // A second unit adds a column to the right; the first column stays RPM.
    QCOMPARE(window.figures->columnCount(), 2);
    QCOMPARE(window.figures->horizontalHeaderItem(0)->text(), QStringLiteral("RPM"));
    QCOMPARE(window.figures->horizontalHeaderItem(1)->text(), QStringLiteral("COUNT")); // as the LCD names it
    window.histogramUnit->setCurrentText(QStringLiteral("COUNT"));

    frm().New->trigger();
    show(1500);
    window.follow();
    // After File > New only RPM is there, so the histogram shows it for the time being.
    QCOMPARE(window.histogramUnit->currentText(), QStringLiteral("RPM")); // all there is
    showCount();
    window.follow();
    // Once COUNT comes back, the earlier choice of it returns.
    QCOMPARE(window.histogramUnit->currentText(), QStringLiteral("COUNT")); // chosen again once back

    // 512 × 384 is half of 1024 × 768 each way.
    QVERIFY2(window.minimumSizeHint().width() <= 512 && window.minimumSizeHint().height() <= 384,
             qPrintable(
                 QStringLiteral("%1x%2").arg(window.minimumSizeHint().width()).arg(window.minimumSizeHint().height())));
    // It opens showing every figure, and a histogram of a readable height...
    QVERIFY2(window.figures->viewport()->height() >= window.figures->verticalHeader()->length(),
             qPrintable(QStringLiteral("%1 of %2")
                            .arg(window.figures->viewport()->height())
                            .arg(window.figures->verticalHeader()->length())));
    QVERIFY(window.histogram->height() >= 180);
    // ... and again at the size it was left at.
    window.resize(window.size() + QSize(40, 30));
    // The size the window is left at, after it grew by 40 × 30.
    const QSize left = window.size();
    window.close();
    frm().StatisticsT->trigger();
    // Reopened, the window comes back at the size it was left at.
    QCOMPARE(frm().statisticsWindow().size(), left);
    window.close();

    // The count axis steps by round numbers and goes past the largest count: 5 gives 0, 2, 4, 6,
    // and 630 gives steps of 200 up to 800.
    QCOMPARE(CountTicks(5), (QList<qint64>{0, 2, 4, 6}));
    QCOMPARE(CountTicks(630), (QList<qint64>{0, 200, 400, 600, 800}));
    // A count of 1 still gets two ticks, 0 and 1.
    QCOMPARE(CountTicks(1), (QList<qint64>{0, 1}));
}

void TestWatchWidgets::nothingIsSharedUnlessAsked()
{
    // Port 0 means no server is listening.
    QCOMPARE(frm().shareController->port(), 0);
    QVERIFY(!frm().shareController->settings().on);
    QCOMPARE(frm().ShareNetwork->text(), QStringLiteral("Share on the Network…"));
}

// The window's reading and alarm, served; kept for the next start.
void TestWatchWidgets::sharedReadingFollowsTheWindow()
{
    frm().alarmController->setSettings(limits(1900, {}));
    ShareSettings settings;
    settings.on = true;
    // Port 0 lets the system pick a free port; port() then gives the real one.
    settings.port = 0; // any free port
    frm().shareController->apply(settings);
    const quint16 port = frm().shareController->port();
    QVERIFY(port != 0);
    show(2000);
    const QJsonObject reading = QJsonDocument::fromJson(httpGet(port, "/api/reading")).object();
    // The value 2000 is above the 1900 limit, so the JSON gives the alarm's state as "above".
    QCOMPARE(reading[u"value"].toDouble(), 2000.0);
    QCOMPARE(reading[u"alarm"].toObject()[u"state"].toString(), QStringLiteral("above"));
    const QJsonObject stats = QJsonDocument::fromJson(httpGet(port, "/api/stats")).object();
    // One reading shown, so the RPM statistics count one.
    QCOMPARE(stats[u"RPM"].toObject()[u"count"].toInt(), 1);
    // Applying on also writes it to the settings, for the next start.
    QCOMPARE(LoadShareSettings(ProgramSettings()).on, true);

    ShareSettings withToken = settings;
    withToken.token = QStringLiteral("t0ken");
    frm().shareController->apply(withToken);
    // Each apply may change the port, so it is asked for again; without the token the answer is
    // 401.
    QVERIFY(httpGet(frm().shareController->port(), "/api/reading").startsWith("HTTP/1.1 401"));
    // The right token in the query gives the JSON body.
    QVERIFY(httpGet(frm().shareController->port(), "/api/reading?token=t0ken").startsWith("{"));
    const QFile::Permissions kept = QFileInfo(ProgramSettings().fileName()).permissions();
    // Group and others may not read the settings file, since it now holds the token.
    QVERIFY(!(kept & (QFileDevice::ReadGroup | QFileDevice::ReadOther))); // the token is the user's alone

    frm().shareController->apply(ShareSettings{});
    // Default settings stop the server, and the port reads 0 again.
    QCOMPARE(frm().shareController->port(), 0);
    QCOMPARE(answers.shown, QStringList());
}

void TestWatchWidgets::sharingThatCannotStartIsSaid()
{
    QTcpServer taken;
    // Holding the port makes the share's own listen fail.
    QVERIFY(taken.listen(QHostAddress::LocalHost));
    ShareSettings settings;
    settings.on = true;
    settings.port = taken.serverPort();
    frm().shareController->apply(settings);
    QCOMPARE(frm().shareController->port(), 0);
    // A share that cannot start is turned off in the settings as well.
    QVERIFY(!frm().shareController->settings().on);
    // Exactly one box is shown.
    QVERIFY2(answers.shown.size() == 1, qPrintable(answers.shown.join('|')));
    QVERIFY2(answers.shown.join('|').startsWith("error: The reading cannot be shared: cannot serve on 127.0.0.1:"),
             qPrintable(answers.shown.join('|')));
}

void TestWatchWidgets::shareDialogRefusesBadFields_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("refusal"); // empty: taken
    QTest::newRow("this computer") << "127.0.0.1"
                                   << "8840"
                                   << "";
    // "::" is taken as a numeric IPv6 address for every network.
    QTest::newRow("every network, IPv6") << "::"
                                         << "8840"
                                         << "";
    QTest::newRow("port not a number") << "127.0.0.1"
                                       << "88a0"
                                       << "error: The port must be a number from 1 to 65535: 88a0";
    QTest::newRow("port 0") << "127.0.0.1"
                            << "0"
                            << "error: The port must be a number from 1 to 65535: 0";
    // The web port is valid here: the test puts 70000 in the Modbus field only for this row.
    QTest::newRow("Modbus port too high") << "127.0.0.1"
                                          << "8840"
                                          << "error: The port must be a number from 1 to 65535: 70000";
    // Host names are refused; only numeric addresses are taken.
    QTest::newRow("a host name") << "localhost"
                                 << "8840"
                                 << "error: The address must be a numeric address such as 127.0.0.1 or 0.0.0.0: "
                                    "localhost";
}

// The page's addresses are links another device can open (every address of
// the machine for 0.0.0.0, none of them 0.0.0.0 itself), and a feature's
// fields are open only while it is on.
void TestWatchWidgets::shareDialogSaysWhereToOpenThePage()
{
    ShareDialog &dialog = frm().shareController->dialog();
    dialog.fill(ShareSettings{});
    // With sharing off, its fields and the Modbus port are closed.
    QVERIFY(!dialog.address->isEnabled() && !dialog.port->isEnabled() && !dialog.modbusPort->isEnabled());
    dialog.on->setChecked(true);
    dialog.modbusOn->setChecked(true);
    QVERIFY(dialog.address->isEnabled() && dialog.token->isEnabled() && dialog.modbusPort->isEnabled());
    dialog.address->setText(QStringLiteral("127.0.0.1"));
    dialog.port->setText(QStringLiteral("8840"));
    // The address is written as a link whose target and text are both the page's URL.
    QCOMPARE(dialog.where->text(), QStringLiteral("<a href=\"http://127.0.0.1:8840/\">http://127.0.0.1:8840/</a>"));
    // The link can be reached by keyboard as well as by mouse.
    QVERIFY(dialog.where->textInteractionFlags() & Qt::LinksAccessibleByKeyboard);
    dialog.address->setText(QStringLiteral("0.0.0.0"));
    const QStringList pages = PageAddresses(ServeAddress{QHostAddress::AnyIPv4, 8840});
    QVERIFY(pages.contains(QStringLiteral("http://127.0.0.1:8840/")));
    QVERIFY(!dialog.where->text().contains(u"0.0.0.0"));
    for (const QString &page : pages)
        QVERIFY2(dialog.where->text().contains(page), qPrintable(dialog.where->text()));
}

void TestWatchWidgets::shareDialogRefusesBadFields()
{
    QFETCH(QString, address);
    QFETCH(QString, port);
    QFETCH(QString, refusal);
    ShareDialog &dialog = frm().shareController->dialog();
    dialog.fill(ShareSettings{});
    dialog.on->setChecked(true);
    dialog.address->setText(address);
    dialog.port->setText(port);
    // 70000 goes in the Modbus field only for the row that expects its refusal; every other row
    // gets the valid 1502.
    dialog.modbusPort->setText(refusal.endsWith(u"70000") ? QStringLiteral("70000") : QStringLiteral("1502"));
    const std::optional<ShareSettings> entered = dialog.entered();
    QCOMPARE(entered.has_value(), refusal.isEmpty());
    // Each refusal is a single box; taken rows show none.
    QCOMPARE(answers.shown, refusal.isEmpty() ? QStringList() : QStringList{refusal});
}

// Modbus is off unless asked; asked for, a PLC reads the window's reading,
// its alarm and its frames, the setting is kept, and a port that cannot be
// had is said in one box and leaves it off.
void TestWatchWidgets::modbusFollowsTheWindow()
{
    // Modbus starts off, like the web page.
    QCOMPARE(frm().shareController->modbusPort(), 0);
    frm().alarmController->setSettings(limits(1900, {}));
    ShareSettings settings;
    settings.modbusOn = true;
    settings.modbusPort = 0; // any free port
    frm().shareController->apply(settings);
    const quint16 port = frm().shareController->modbusPort();
    QVERIFY(port != 0);
    QCOMPARE(frm().shareController->port(), 0); // the web page stays off
    QCOMPARE(LoadShareSettings(ProgramSettings()).modbusOn, true);
    show(2000);
    // Two readings shown, so the frame count below reads two.
    show(2000);

    QTcpSocket plc;
    plc.connectToHost(QHostAddress::LocalHost, port);
    // Connecting waits at most 5 seconds.
    QVERIFY(plc.waitForConnected(5000));
    plc.write(QByteArray::fromHex("00010000000601040000000a")); // registers 0 to 9
    // The Modbus TCP reply is a 9-byte header (7 bytes of MBAP, then the function code and a byte
    // count) and 20 bytes for the ten registers.
    QTRY_COMPARE(plc.bytesAvailable(), 29);
    // After the header, register n takes bytes 2n and 2n + 1, high byte first: register 7 is bytes
    // 14–15, register 8 bytes 16–17, register 9 bytes 18–19.
    const QByteArray words = plc.readAll().mid(9);
    QCOMPARE(words.left(4).toHex(), QByteArray("44fa0000")); // 2000.0 as float32
    QCOMPARE(words.mid(14, 2).toHex(), QByteArray("0001"));  // RPM
    // Byte 17 is register 8's low byte; both of its lowest bits must be set.
    QCOMPARE(quint8(words[17]) & 0x03, 0x03);                // connected, fresh
    // Byte 16 is register 8's high byte; its lowest bit is set for the alarm above 1900.
    QCOMPARE(quint8(words[16]) & 0x01, 0x01);                // the alarm above
    QCOMPARE(words.mid(18, 2).toHex(), QByteArray("0002"));  // two frames shown

    QTcpServer taken;
    QVERIFY(taken.listen(QHostAddress::LocalHost));
    settings.modbusPort = taken.serverPort();
    frm().shareController->apply(settings);
    // The port is taken, so Modbus stays off: modbusPort() reads 0 and the setting is turned off.
    QCOMPARE(frm().shareController->modbusPort(), 0);
    QVERIFY(!frm().shareController->settings().modbusOn);
    // The earlier apply showed no box, so this one failure makes exactly one.
    QVERIFY2(answers.shown.size() == 1 && answers.shown[0].startsWith("error: The reading cannot be served: cannot "
                                                                      "serve Modbus on 127.0.0.1:"),
             qPrintable(answers.shown.join('|')));
}

// QTEST_MAIN makes the application and runs each private slot in turn, with init() before and
// cleanup() after each.
QTEST_MAIN(TestWatchWidgets)
#include "tst_watchwidgets.moc"

/*
 * Checks LinkControl, which lists HID devices from a simulated platform and picks the cable. On
 * connect it writes the cable's feature report and starts a read thread whose reports reach the
 * session's Read618. A watchdog raises an alarm after silent ticks and later gives up. The Fixture
 * plugs a mouse and the given interfaces, then load() must run before anything else: it points the
 * window at the session, subscribes Boxes to the session's news, and builds the controller and
 * LinkControl on the platform. Hot-plugging is simulated with plug, unplug or replug followed by
 * notifyChange, which is when LinkControl sees the change. Results arrive through the read thread,
 * so those checks poll with QTRY_COMPARE.
 */
#include "core/app/MeterSession.h"
#include "core/link/LinkControl.h"
#include "core/link/MeterFrame.h"
#include "platform/hid/SimulatedHidPlatform.h"

#include <QTest>

#include <cerrno>
#include <functional>

namespace {

const QByteArray kCable = "/dev/sim/cable";

// Records the notices as the window's boxes and the event log's lines;
// `whileOpen` runs while a box is "open" (ticks go on).
struct Boxes
{
    QStringList shown;
    QStringList eventLog;
    std::function<void()> whileOpen;
    // Logged news goes to eventLog and Notice news to shown. While a notice is handled, whileOpen
    // runs to act as a modal box during which ticks continue. Other kinds are ignored.
    void hear(const SessionNews &news)
    {
        if (news.kind == SessionNews::Kind::Logged)
            eventLog << news.text;
        if (news.kind != SessionNews::Kind::Notice)
            return;
        shown << news.text;
        if (whileOpen)
            whileOpen();
    }
};

// The window's report handler: the session's Read618.
struct Window
{
    MeterSession *session = nullptr;
    int frames = 0;
    void Read618(THidDevice *, quint8 ReportID, const quint8 *Data, quint16 Size)
    {
        // Adds one for each report that completed a shown frame.
        frames += session->Read618(ReportID, Data, Size).frameShown;
    }
    void ReadProbe(THidDevice *, quint8, const quint8 *, quint16) {}
};

struct Fixture
{
    SimulatedHidPlatform platform;
    MeterSession session{QStringLiteral(".")};
    Boxes boxes;
    SessionOutlet::Subscription boxesHeard;
    Window window;
    std::unique_ptr<THidDeviceController> HidCtl;
    std::unique_ptr<LinkControl> link;

    explicit Fixture(const QList<SimulatedHidPlatform::Interface> &interfaces = {SimulatedHidPlatform::cable(kCable)})
    {
        // The mouse is plugged before any interface, and the tests expect it at list index 0 with
        // the first cable at index 1.
        platform.plug(SimulatedHidPlatform::otherDevice("/dev/sim/mouse", QStringLiteral("Mouse")));
        for (const SimulatedHidPlatform::Interface &interface : interfaces)
            platform.plug(interface);
    }
    LinkControl &load()
    {
        window.session = &session;
        // With 5 selected, connecting opens the cable; comPortsOpenNothing switches to 3 and no
        // feature report is written.
        session.state().PortSelection = 5;
        // The subscription is kept as a member, so it lasts as long as the fixture.
        boxesHeard = session.outlet().subscribe([this](const SessionNews &news) { boxes.hear(news); });
        // The controller sits on the platform and LinkControl takes it by reference, so it is
        // built first; wireEvents connects them afterwards.
        HidCtl = std::make_unique<THidDeviceController>(platform);
        link = std::make_unique<LinkControl>(session.linkSide(), *HidCtl,
                                             LinkControl::Handlers{THidDataEvent(&window, &Window::Read618),
                                                                   THidDataEvent(&window, &Window::ReadProbe)});
        link->wireEvents();
        return *link;
    }
    void sendFrame(const QByteArray &path = kCable)
    {
        // The LCD image of "01234" with its point at 3 reads as "012.34". Each report gets a
        // leading zero byte before it is queued on the device path.
        for (const QByteArray &report : SplitIntoReports(EncodeMeterFrame(LcdImageOf("01234", 3))))
            platform.pushReport(path, QByteArray(1, '\0') + report);
    }
    void ticks(int count)
    {
        for (int i = 0; i < count; ++i)
            link->watchdogTick();
    }
};

} // namespace

class TestLinkControl : public QObject
{
    Q_OBJECT

private slots:
    void deviceDisplayName_data();
    void deviceDisplayName();
    void cableSelection_data();
    void cableSelection();
    void connectConfiguresTheCableAndReads();
    void connectWithoutACable();
    void connectWithoutPermission();
    void comPortsOpenNothing();
    void watchdogAlarmsAfterThirtySilentTicks();
    void dataEndsTheAlarm();
    void watchdogGivesUpWithItsMessageModal();
    void unplugWhileConnected();
    void otherDevicesComingAndGoingKeepTheReading();
    void cableLostAndBackAreReported();
    void logLines();
    void troublesAreToldOnceUntilDataComes();
};

void TestLinkControl::deviceDisplayName_data()
{
    QTest::addColumn<QVariant>("product");
    QTest::addColumn<QVariant>("serial");
    QTest::addColumn<QString>("name");
    QTest::newRow("product") << QVariant("USB to Serial") << QVariant() << "USB to Serial";
    QTest::newRow("no product") << QVariant() << QVariant() << "Device VID=1234 PID=ABCD";
    QTest::newRow("serial appended") << QVariant("USB to Serial") << QVariant("0001") << "USB to Serial (Serial=0001)";
}

void TestLinkControl::deviceDisplayName()
{
    QFETCH(QVariant, product);
    QFETCH(QVariant, serial);
    QFETCH(QString, name);
    SimulatedHidPlatform::Interface cable = SimulatedHidPlatform::cable(kCable);
    // With no product string, the name falls back to VID and PID; a serial is added in parentheses
    // after the product.
    cable.attributes.ProductID = 0xABCD;
    cable.product = product.isValid() ? std::optional<QString>(product.toString()) : std::nullopt;
    cable.serial = serial.isValid() ? std::optional<QString>(serial.toString()) : std::nullopt;
    Fixture f({cable});
    LinkControl &link = f.load();
    // The mouse plus the cable.
    QCOMPARE(link.deviceList().size(), 2);
    QCOMPARE(link.deviceList()[1].text, name);
}

void TestLinkControl::cableSelection_data()
{
    QTest::addColumn<QList<SimulatedHidPlatform::Interface>>("interfaces");
    QTest::addColumn<int>("selected");
    QTest::newRow("one cable") << QList{SimulatedHidPlatform::cable(kCable)} << 1;
    // With two cables the later one is chosen. A cable with a serial suffix is not taken as the
    // cable, and no cable gives -1.
    QTest::newRow("two cables: the later")
        << QList{SimulatedHidPlatform::cable(kCable), SimulatedHidPlatform::cable("/dev/sim/cable2")} << 2;
    QTest::newRow("serial suffix is not the cable")
        << QList{SimulatedHidPlatform::cable(kCable, QStringLiteral("A1"))} << -1;
    QTest::newRow("no cable") << QList<SimulatedHidPlatform::Interface>{} << -1;
}

void TestLinkControl::cableSelection()
{
    QFETCH(QList<SimulatedHidPlatform::Interface>, interfaces);
    QFETCH(int, selected);
    Fixture f(interfaces);
    LinkControl &link = f.load();
    QCOMPARE(link.selection(), selected);
    // Every listed entry holds a device that has been checked out.
    for (const DevListEntry &entry : link.deviceList())
        QVERIFY(entry.device && entry.device->CheckedOut);
}

void TestLinkControl::connectConfiguresTheCableAndReads()
{
    Fixture f;
    LinkControl &link = f.load();
    // A nonzero count shows that connecting resets it to 0.
    f.session.state().ReportCount = 5;
    link.toggleConnection();
    // Connecting writes exactly this feature report once, and the event log shows it as spaced hex
    // bytes.
    QCOMPARE(f.platform.featureReports(kCable), QList<QByteArray>{QByteArray::fromHex("00600900000300000000")});
    QCOMPARE(f.boxes.eventLog.last(), QStringLiteral("00 60 09 00 00 03 00 00 00 00 "));
    QCOMPARE(link.connectCaption(), QStringLiteral("DISCONNECT"));
    QVERIFY(link.isReading());
    QVERIFY(!link.portsEnabled());
    QCOMPARE(f.session.state().ReportCount, 0);
    QVERIFY(!f.session.display().lcd.rsUSB.visible);
    QVERIFY(f.boxes.shown.isEmpty());

    f.sendFrame();
    QTRY_COMPARE(f.window.frames, 1);
    QCOMPARE(f.session.state().ReadingText, QStringLiteral("012.34"));

    link.toggleConnection(); // disconnect writes the feature report again
    QCOMPARE(link.connectCaption(), QStringLiteral("CONNECT"));
    QVERIFY(!link.isReading());
    QVERIFY(link.portsEnabled());
    QCOMPARE(f.platform.featureReports(kCable).size(), 2);
    QVERIFY(!link.deviceList()[1].device->ReadThread());
}

void TestLinkControl::connectWithoutACable()
{
    // The only interface has a serial suffix, so nothing is selected: connecting shows
    // NotConnectedMessage and leaves the caption at CONNECT.
    Fixture f({SimulatedHidPlatform::cable(kCable, QStringLiteral("A1"))});
    LinkControl &link = f.load();
    link.toggleConnection();
    QCOMPARE(f.boxes.shown, QStringList{LinkControl::NotConnectedMessage});
    QCOMPARE(link.connectCaption(), QStringLiteral("CONNECT"));
    QVERIFY(!link.isReading());
    QVERIFY(!link.portsEnabled()); // disabled all the same
}

void TestLinkControl::connectWithoutPermission()
{
    SimulatedHidPlatform::Interface cable = SimulatedHidPlatform::cable(kCable);
    cable.queryOnly = true; // EACCES on read-write opening
    Fixture f({cable});
    LinkControl &link = f.load();
    // A cable that can only be queried is still listed and selected; opening it for read and write
    // fails, and the permission box is shown with no feature report written.
    QCOMPARE(link.selection(), 1); // listed by name all the same
    link.toggleConnection();
    QCOMPARE(f.boxes.shown, QStringList{LinkControl::PermissionMessage});
    QCOMPARE(link.connectCaption(), QStringLiteral("CONNECT"));
    QVERIFY(f.platform.featureReports(kCable).isEmpty());
}

void TestLinkControl::comPortsOpenNothing()
{
    Fixture f;
    LinkControl &link = f.load();
    // With 3 selected, the caption toggles but no feature report is written and no box appears.
    f.session.state().PortSelection = 3;
    link.toggleConnection();
    QCOMPARE(link.connectCaption(), QStringLiteral("DISCONNECT"));
    QVERIFY(!link.portsEnabled());
    link.toggleConnection();
    QCOMPARE(link.connectCaption(), QStringLiteral("CONNECT"));
    QVERIFY(link.portsEnabled());
    QVERIFY(f.platform.featureReports(kCable).isEmpty());
    QVERIFY(f.boxes.shown.isEmpty());
}

void TestLinkControl::watchdogAlarmsAfterThirtySilentTicks()
{
    Fixture f;
    f.load();
    // Thirty silent ticks raise no alarm. The 31st starts flashing and counts one report; after
    // that WatchdogTicks stays at 30 while ReportCount rises by one per tick, reaching 6 after
    // five more.
    f.ticks(30);
    QCOMPARE(f.session.state().WatchdogTicks, 30);
    QVERIFY(!f.session.display().FlashTimeEnabled);
    QCOMPARE(f.session.state().ReportCount, 0);
    f.ticks(1);
    QVERIFY(f.session.display().FlashTimeEnabled);
    QCOMPARE(f.session.state().ReportCount, 1);
    f.ticks(5);
    QCOMPARE(f.session.state().WatchdogTicks, 30);
    QCOMPARE(f.session.state().ReportCount, 6);
}

void TestLinkControl::dataEndsTheAlarm()
{
    Fixture f;
    LinkControl &link = f.load();
    link.toggleConnection();
    f.ticks(40);
    QVERIFY(f.session.display().FlashTimeEnabled);
    f.sendFrame();
    QTRY_COMPARE(f.window.frames, 1);
    QCOMPARE(f.session.state().WatchdogTicks, 0);
    // The data-carrying reports reset the count, so only the closing report remains counted.
    QCOMPARE(f.session.state().ReportCount, 1); // the closing report
    QVERIFY(!f.session.display().FlashTimeEnabled);
    QVERIFY(f.session.display().lcd.LabelA.visible);
}

void TestLinkControl::watchdogGivesUpWithItsMessageModal()
{
    Fixture f;
    LinkControl &link = f.load();
    link.toggleConnection();
    THidDevice *cable = link.deviceList()[1].device.get();
    QVERIFY(cable->ReadThread());

    f.ticks(30);
    // For 8900 alarm ticks nothing is shown; the next one gives up.
    f.ticks(8900); // alarm ticks: the count reaches 8900
    QVERIFY(f.boxes.shown.isEmpty());
    int ticksWhileOpen = 0;
    // Here the link is already down and flashing has stopped. WatchdogTicks stands at 31 and keeps
    // counting through the ticks made while the box is open.
    f.boxes.whileOpen = [&] {
        // The box opens once the link has given up: nothing half done shows
        // behind it, and the ticks while it is open find the watchdog spent.
        QVERIFY(!link.isConnected());
        QVERIFY(!f.session.display().FlashTimeEnabled);
        QCOMPARE(f.session.state().WatchdogTicks, 31);
        f.ticks(3); // the box is modal; the watchdog ticks on
        ticksWhileOpen = 3;
        QVERIFY(!f.session.display().FlashTimeEnabled);
    };
    f.ticks(1); // the 8901st alarm tick gives up
    QCOMPARE(f.boxes.shown, QStringList{LinkControl::MeterNotReadyMessage});
    QCOMPARE(ticksWhileOpen, 3);
    // After giving up the link is disconnected, the read thread has stopped and the indicator
    // shows CONokN.
    QCOMPARE(f.session.state().WatchdogTicks, 31 + 3);
    QCOMPARE(f.session.state().ReportCount, 1);
    QVERIFY(!f.session.display().FlashTimeEnabled);
    QCOMPARE(link.connectCaption(), QStringLiteral("CONNECT"));
    QVERIFY(!link.isReading());
    QVERIFY(!cable->ReadThread());
    QVERIFY(f.session.indicator().CONokNVisible());

    // Spent: nothing more happens until data comes.
    f.boxes.whileOpen = nullptr;
    // Once spent, ticks only add to WatchdogTicks, from 34 to 134, and no further box appears.
    f.ticks(100);
    QCOMPARE(f.boxes.shown.size(), 1);
    QCOMPARE(f.session.state().WatchdogTicks, 134);
}

void TestLinkControl::unplugWhileConnected()
{
    Fixture f;
    LinkControl &link = f.load();
    link.toggleConnection();
    f.platform.unplug(kCable);
    f.platform.notifyChange();
    // Still "DISCONNECT" with USBCon down, and no handler on any device.
    QCOMPARE(link.connectCaption(), QStringLiteral("DISCONNECT"));
    QVERIFY(link.isReading());
    QCOMPARE(link.selection(), -1);
    QCOMPARE(link.deviceList().size(), 1);
    QVERIFY(!link.currentDevice());

    // The watchdog gives up on a device that no longer exists: no crash.
    f.ticks(30 + 8901);
    QCOMPARE(f.boxes.shown, QStringList{LinkControl::MeterNotReadyMessage});

    // Replugged: DISCONNECT then CONNECT reconnects to the new cable.
    f.platform.replug(kCable);
    f.platform.notifyChange();
    // The replugged cable is selected again, and one toggle from the given-up state opens it and
    // starts its reader.
    QCOMPARE(link.selection(), 1);
    link.toggleConnection();
    QCOMPARE(link.connectCaption(), QStringLiteral("DISCONNECT"));
    QVERIFY(link.deviceList()[1].device->ReadThread());
}

void TestLinkControl::otherDevicesComingAndGoingKeepTheReading()
{
    Fixture f;
    LinkControl &link = f.load();
    link.toggleConnection();
    const std::shared_ptr<THidDevice> cable = link.deviceList()[1].device;
    f.sendFrame();
    QTRY_COMPARE(f.window.frames, 1);

    // A mouse, then a second cable, plugged in beside it; then both unplugged.
    f.platform.plug(SimulatedHidPlatform::otherDevice("/dev/sim/pad", QStringLiteral("Pad")));
    f.platform.notifyChange();
    f.platform.plug(SimulatedHidPlatform::cable("/dev/sim/cable2"));
    f.platform.notifyChange();
    // Mouse, cable, pad and second cable. The selection stays on the cable being read, although a
    // fresh load with two cables would pick the later one.
    QCOMPARE(link.deviceList().size(), 4);
    QCOMPARE(link.deviceList()[link.selection()].device, cable); // still the cable being read
    f.sendFrame();
    QTRY_COMPARE(f.window.frames, 2);
    f.platform.unplug("/dev/sim/pad");
    f.platform.unplug("/dev/sim/cable2");
    f.platform.notifyChange();
    f.sendFrame();
    QTRY_COMPARE(f.window.frames, 3);
    QCOMPARE(link.currentDevice(), cable);
    QVERIFY(cable->ReadThread());
    QVERIFY(f.boxes.shown.isEmpty());

    link.toggleConnection(); // disconnecting stops the reader as ever
    QVERIFY(!cable->ReadThread());
}

void TestLinkControl::cableLostAndBackAreReported()
{
    Fixture f;
    LinkControl &link = f.load();
    QStringList events;
    // Records only CableLost and CableBack news, in order.
    const SessionOutlet::Subscription subscribed = f.session.outlet().subscribe([&](const SessionNews &news) {
        if (news.kind == SessionNews::Kind::CableLost)
            events << "lost";
        else if (news.kind == SessionNews::Kind::CableBack)
            events << "back";
    });
    link.toggleConnection();
    f.platform.plug(SimulatedHidPlatform::otherDevice("/dev/sim/pad", QStringLiteral("Pad")));
    f.platform.notifyChange();
    // Another device arriving while connected says nothing.
    QCOMPARE(events, QStringList());

    f.platform.unplug(kCable);
    f.platform.notifyChange();
    QCOMPARE(events, QStringList{"lost"});
    f.platform.unplug("/dev/sim/pad");
    f.platform.notifyChange();
    QCOMPARE(events, QStringList{"lost"}); // still waiting, nothing new to say

    f.platform.replug(kCable);
    f.platform.notifyChange();
    QCOMPARE(events, QStringList({"lost", "back"}));
    // Resuming succeeds and configures the replugged cable with one feature report.
    QVERIFY(link.resumeReading());
    QCOMPARE(f.platform.featureReports(kCable).size(), 1); // the new cable is configured
    f.sendFrame();
    QTRY_COMPARE(f.window.frames, 1);
    QCOMPARE(link.connectCaption(), QStringLiteral("DISCONNECT"));

    // Gone and back between two looks: both said at once.
    f.platform.unplug(kCable);
    f.platform.replug(kCable);
    f.platform.notifyChange();
    QCOMPARE(events, QStringList({"lost", "back", "lost", "back"}));

    // Once disconnected, a returning cable is nobody's business.
    link.toggleConnection();
    f.platform.unplug(kCable);
    f.platform.notifyChange();
    f.platform.replug(kCable);
    f.platform.notifyChange();
    QCOMPARE(events.size(), 4);
}

void TestLinkControl::logLines()
{
    Fixture f;
    LinkControl &link = f.load();
    f.platform.plug(SimulatedHidPlatform::otherDevice("/dev/sim/pad", QStringLiteral("Pad")));
    f.platform.notifyChange();
    QCOMPARE(f.boxes.eventLog.last(), QStringLiteral("Arrival of Pad"));
    f.platform.unplug("/dev/sim/pad");
    f.platform.notifyChange();
    QCOMPARE(f.boxes.eventLog.last(), QStringLiteral("Removal of Pad"));

    // A read error is logged as "READ ERROR: " with the system text and the code in hex, so EIO
    // gives "(5)" and 0x1F gives "(1F)".
    link.HidCtlDeviceDataError(nullptr, EIO);
    QCOMPARE(f.boxes.eventLog.last(), QStringLiteral("READ ERROR: %1 (5)").arg(qt_error_string(EIO)));
    link.HidCtlDeviceDataError(nullptr, 0x1F);
    QVERIFY(f.boxes.eventLog.last().endsWith(QStringLiteral(" (1F)")));
}

// What goes wrong with a connected cable is told, with its node, once until
// the cable delivers again; the window's boxes stay as they were.
void TestLinkControl::troublesAreToldOnceUntilDataComes()
{
    QStringList told;
    {
        // A cable whose descriptor declares no input report can never deliver.
        SimulatedHidPlatform::Interface mute = SimulatedHidPlatform::cable(kCable);
        mute.caps.InputReportByteLength = 0;
        Fixture f({mute});
        LinkControl &link = f.load();
        const SessionOutlet::Subscription subscribed = f.session.outlet().subscribe([&](const SessionNews &news) {
            if (news.kind == SessionNews::Kind::CableTrouble)
                told << news.text;
        });
        link.toggleConnection();
        // The trouble is told as soon as the connection opens, prefixed with the device path.
        QCOMPARE(told, QStringList{QString::fromLatin1(kCable) +
                                   ": its report descriptor declares no input report; no reading can arrive"});
        link.toggleConnection();
    }
    told.clear();
    SimulatedHidPlatform::Interface failing = SimulatedHidPlatform::cable(kCable);
    // The feature write fails on connect: one trouble is told, the link marks itself troubled, and
    // no box opens.
    failing.featureFails = true;
    Fixture f({failing});
    LinkControl &link = f.load();
    const SessionOutlet::Subscription subscribed = f.session.outlet().subscribe([&](const SessionNews &news) {
        if (news.kind == SessionNews::Kind::CableTrouble)
            told << news.text;
    });
    link.toggleConnection();
    QCOMPARE(told.size(), 1);
    QVERIFY2(told[0].startsWith(QString::fromLatin1(kCable) + ": the cable's settings could not be written: "),
             qPrintable(told[0]));
    QVERIFY(link.troubled());
    QVERIFY(f.boxes.shown.isEmpty());

    // The failure reaches LinkControl through the read thread, so the test polls for the second
    // message.
    f.platform.failNextRead(kCable, EIO);
    QTRY_COMPARE(told.size(), 2);
    QCOMPARE(told[1], QString::fromLatin1(kCable) + ": reading failed: " + qt_error_string(EIO));
    link.HidCtlDeviceDataError(link.deviceList()[1].device.get(), EIO); // the same again: not told twice
    QCOMPARE(told.size(), 2);
    // Data arriving clears the troubled state, so the same error is told again afterwards.
    link.dataArrived();
    QVERIFY(!link.troubled());
    link.HidCtlDeviceDataError(link.deviceList()[1].device.get(), EIO);
    QCOMPARE(told.size(), 3);
}

QTEST_GUILESS_MAIN(TestLinkControl)
#include "tst_linkcontrol.moc"

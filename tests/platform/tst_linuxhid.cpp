// The Linux HID backend end to end, against devices mocked by umockdev. Runs
// under umockdev-wrapper, which points libudev, sysfs and /dev at a testbed.
#include "MockedCable.h"

#include "core/hid/HidControllerClass.h"
#include "core/link/MeterFrame.h"
#include "platform/hid/LinuxHidPlatform.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>

#include <sys/inotify.h>

#include <csignal>

#include <unistd.h>

namespace {

using MockedCable::IoctlServer;

struct Events
{
    QStringList log;
    QList<QByteArray> reports;
    void onArrival(THidDevice *HidDev) { log << "arrival " + HidDev->ProductName(); }
    void onRemoval(THidDevice *HidDev) { log << "removal " + HidDev->ProductName(); }
    void onChange(QObject *) { log << "change"; }
    void onData(THidDevice *, quint8 ReportID, const quint8 *Data, quint16 Size)
    {
        reports << QByteArray(1, char(ReportID)) + QByteArray(reinterpret_cast<const char *>(Data), Size);
    }
};

QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(char(v));
    return out;
}

} // namespace

class TestLinuxHid : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void enumeratesTheCable();
    void writesTheFeatureReport();
    void readsReportsOnItsThread();
    void stopsWithinASlice();
    void followsHotPlug();
    void logKeepsTheCableThroughOtherDevicesAndReplugs();
    void logWaitsForACableNotYetPlugged();
    void logSaysWhatGoesWrongWithTheCable();
    void logNamesACableListedUnderAnotherName();
    void logListsTheInterfacesAndReadsTheChosenOne();
    void twoLogsReadTwoCablesSideBySide();

private:
    void sendFrame(const char *node, const char *digits = "01234");
    // Adds a USB HID interface with its hid parent and hidraw node.
    void addInterface(const char *usbName, const char *hidName, const char *rawName, const char *product,
                      const char *serial);
    THidDeviceController::CheckedOutDevice cable();

    UMockdevTestbed *testbed = nullptr;
    std::unique_ptr<IoctlServer> ioctls;
    std::unique_ptr<LinuxHidPlatform> platform;
    std::unique_ptr<THidDeviceController> controller;
    Events events;
};

void TestLinuxHid::initTestCase()
{
    if (!qEnvironmentVariable("LD_PRELOAD").contains(QStringLiteral("umockdev")))
        QFAIL("run this test under umockdev-wrapper");
}

void TestLinuxHid::addInterface(const char *usbName, const char *hidName, const char *rawName, const char *product,
                                const char *serial)
{
    QVERIFY(MockedCable::addInterface(testbed, usbName, hidName, rawName, product, serial));
}

void TestLinuxHid::init()
{
    testbed = umockdev_testbed_new();
    addInterface("usb1", "0003:1234:5678.0007", "hidraw0", "USB to Serial", "");
    ioctls = std::make_unique<IoctlServer>();
    QVERIFY(ioctls->attach(testbed, "/dev/hidraw0"));
    platform = std::make_unique<LinuxHidPlatform>();
    controller = std::make_unique<THidDeviceController>(*platform);
    events = {};
}

void TestLinuxHid::cleanup()
{
    controller.reset();
    platform.reset();
    ioctls.reset();
    g_object_unref(testbed);
}

THidDeviceController::CheckedOutDevice TestLinuxHid::cable()
{
    for (qsizetype i = 0; i < controller->DeviceList().size(); ++i) {
        if (controller->DeviceList()[i]->PnPInfo().DevicePath == "/dev/hidraw0")
            return controller->CheckOutAt(int(i));
    }
    return {};
}

void TestLinuxHid::enumeratesTheCable()
{
    QVERIFY(platform->HidBound());
    QCOMPARE(controller->DeviceList().size(), 1);
    auto device = cable();
    QVERIFY(device);
    QCOMPARE(device->PnPInfo().InstanceId, quint32(7));
    QCOMPARE(device->Attributes.VendorID, quint16(0x1234));
    QCOMPARE(device->Attributes.ProductID, quint16(0x5678));
    QCOMPARE(device->Attributes.VersionNumber, quint16(0x0112));
    QCOMPARE(device->ProductName(), QStringLiteral("USB to Serial"));
    QCOMPARE(device->SerialNumber(), QString());
    QCOMPARE(device->Capabilities().InputReportByteLength, quint16(9)); // report ID byte included
    QCOMPARE(device->Capabilities().FeatureReportByteLength, quint16(10));
    QVERIFY(device->ReadWriteAccess);
    device.reset();
}

void TestLinuxHid::writesTheFeatureReport()
{
    auto device = cable();
    const QByteArray feature = bytes({0x00, 0x60, 0x09, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00});
    QVERIFY(device->SendFeature(reinterpret_cast<const quint8 *>(feature.constData()), int(feature.size())));
    QCOMPARE(ioctls->features(), QList<QByteArray>{feature});
    device.reset();
}

void TestLinuxHid::readsReportsOnItsThread()
{
    auto device = cable();
    device->setOnData(THidDataEvent(&events, &Events::onData));
    QVERIFY(device->ReadThread());
    const int fd = umockdev_testbed_get_dev_fd(testbed, "/dev/hidraw0");
    QVERIFY(fd >= 0);
    const QList<QByteArray> sent{bytes({0xF7, 0x30, 0x37, 0x3B, 0x36, 0x30, 0x35, 0x3E}),
                                 bytes({0xF6, 0x30, 0x30, 0x30, 0x31, 0x0D, 0x0A, 0x00}),
                                 bytes({0xF0, 0, 0, 0, 0, 0, 0, 0})};
    // The pty keeps no report boundaries: one report at a time.
    for (const QByteArray &report : sent) {
        QCOMPARE(::write(fd, report.constData(), size_t(report.size())), ssize_t(report.size()));
        QTRY_COMPARE(events.reports.size(), sent.indexOf(report) + 1);
    }
    for (int i = 0; i < sent.size(); ++i)
        QCOMPARE(events.reports[i], QByteArray(1, '\0') + sent[i]);
    device.reset();
}

void TestLinuxHid::stopsWithinASlice()
{
    auto device = cable();
    device->setThreadSleepTime(10000);
    device->setOnData(THidDataEvent(&events, &Events::onData));
    QTest::qWait(100); // the thread is waiting for a report now
    QElapsedTimer stop;
    stop.start();
    device->setOnData({});
    // A stop does not wait out the 10-second slice: the wake-up ends it.
    QVERIFY2(stop.elapsed() < 5000, qPrintable(QString::number(stop.elapsed())));
    QVERIFY(!device->ReadThread());
    device.reset();
}

void TestLinuxHid::followsHotPlug()
{
    controller->OnArrival = THidPlugEvent(&events, &Events::onArrival);
    controller->OnRemoval = THidPlugEvent(&events, &Events::onRemoval);
    controller->setOnDeviceChange(TNotifyEvent(&events, &Events::onChange));
    QCOMPARE(events.log, QStringList{"change"});

    addInterface("usb2", "0003:1234:5678.0008", "hidraw1", "Second Cable", "SN42");
    umockdev_testbed_uevent(testbed, "/sys/devices/usb2/0003:1234:5678.0008/hidraw/hidraw1", "add");
    QTRY_COMPARE(events.log, QStringList({"change", "arrival Second Cable", "change"}));
    QCOMPARE(controller->DeviceList().last()->PnPInfo().InstanceId, quint32(8));

    umockdev_testbed_uevent(testbed, "/sys/devices/usb2/0003:1234:5678.0008/hidraw/hidraw1", "remove");
    umockdev_testbed_remove_device(testbed, "/sys/devices/usb2/0003:1234:5678.0008/hidraw/hidraw1");
    QTRY_VERIFY(events.log.contains(QStringLiteral("removal Second Cable")));
    QCOMPARE(controller->DeviceList().size(), 1);
}

// One frame of the meter, as the cable's reports, into the node's other end.
// The pty keeps no report boundaries, but every read takes one report's length.
void TestLinuxHid::sendFrame(const char *node, const char *digits)
{
    const int fd = umockdev_testbed_get_dev_fd(testbed, node);
    QVERIFY(fd >= 0);
    QList<QByteArray> reports = SplitIntoReports(EncodeMeterFrame(LcdImageOf(digits, 3)));
    reports.append(bytes({0xF0, 0, 0, 0, 0, 0, 0, 0}));
    for (const QByteArray &report : reports) {
        QCOMPARE(::write(fd, report.constData(), size_t(report.size())), ssize_t(report.size()));
        QTest::qWait(5);
    }
}

// mx840-log on the cable, end to end: a mouse plugged in beside it changes
// nothing; the cable unplugged is said and waited for, and once it is back
// it is configured again and the rows go on.
void TestLinuxHid::logKeepsTheCableThroughOtherDevicesAndReplugs()
{
    QProcess log;
    log.start(qEnvironmentVariable("MX840_LOG"), {QStringLiteral("--cable")});
    QVERIFY(log.waitForStarted());
    QTRY_COMPARE_WITH_TIMEOUT(ioctls->features().size(), 1, 10000); // connected
    QByteArray rows;
    QByteArray messages;
    const auto rowsSoFar = [&] {
        rows += log.readAllStandardOutput();
        return rows.count('\n');
    };
    const auto said = [&](const char *text) {
        messages += log.readAllStandardError();
        return messages.contains(text);
    };
    sendFrame("/dev/hidraw0");
    QTRY_COMPARE_WITH_TIMEOUT(rowsSoFar(), 1, 10000);

    // Only mx840-log looks at the devices from here on: each look reads every
    // device's report descriptor, so two opens of the mouse's are the
    // arrival's look and the second one a second later.
    controller.reset();
    addInterface("usb2", "0003:1234:5678.0008", "hidraw1", "Mouse", "");
    gchar *root = umockdev_testbed_get_root_dir(testbed);
    const QByteArray descriptor = QByteArray(root) + "/sys/devices/usb2/0003:1234:5678.0008/report_descriptor";
    g_free(root);
    const int looks = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    QVERIFY(looks >= 0 && ::inotify_add_watch(looks, descriptor.constData(), IN_OPEN) >= 0);
    int opened = 0;
    const auto lookedAt = [&] {
        alignas(inotify_event) char buffer[4096];
        for (ssize_t n; (n = ::read(looks, buffer, sizeof buffer)) > 0;) {
            for (ssize_t at = 0; at < n;
                 at += ssize_t(sizeof(inotify_event) + reinterpret_cast<const inotify_event *>(buffer + at)->len))
                ++opened;
        }
        return opened;
    };
    umockdev_testbed_uevent(testbed, "/sys/devices/usb2/0003:1234:5678.0008/hidraw/hidraw1", "add");
    QTRY_VERIFY_WITH_TIMEOUT(lookedAt() >= 2, 20000);
    ::close(looks);
    sendFrame("/dev/hidraw0");
    QTRY_COMPARE_WITH_TIMEOUT(rowsSoFar(), 2, 10000);

    umockdev_testbed_uevent(testbed, "/sys/devices/usb1/0003:1234:5678.0007/hidraw/hidraw0", "remove");
    umockdev_testbed_remove_device(testbed, "/sys/devices/usb1/0003:1234:5678.0007/hidraw/hidraw0");
    QTRY_VERIFY_WITH_TIMEOUT(said("the interface cable was removed"), 10000);
    QCOMPARE(log.state(), QProcess::Running);

    // Back under another node, as the kernel may give it; its ioctls are
    // answered from the moment it exists.
    IoctlServer replugged;
    QVERIFY(replugged.attach(testbed, "/dev/hidraw2"));
    addInterface("usb3", "0003:1234:5678.0009", "hidraw2", "USB to Serial", "");
    umockdev_testbed_uevent(testbed, "/sys/devices/usb3/0003:1234:5678.0009/hidraw/hidraw2", "add");
    QTRY_VERIFY_WITH_TIMEOUT(said("the interface cable is back"), 10000);
    QCOMPARE(replugged.features().size(), 1); // configured again
    sendFrame("/dev/hidraw2");
    QTRY_COMPARE_WITH_TIMEOUT(rowsSoFar(), 3, 10000);

    ::kill(pid_t(log.processId()), SIGTERM);
    QVERIFY(log.waitForFinished(10000));
    messages += log.readAllStandardError();
    QVERIFY2(log.exitCode() == 0, messages.constData());
    QVERIFY(rows.startsWith("1\t") && rows.contains("\n3\t"));
}

// A service started at boot before the cable is plugged in waits for it,
// says so once, and records when it comes; without --wait-for-cable the run
// ends at once with status 1.
void TestLinuxHid::logWaitsForACableNotYetPlugged()
{
    controller.reset();
    umockdev_testbed_uevent(testbed, "/sys/devices/usb1/0003:1234:5678.0007/hidraw/hidraw0", "remove");
    umockdev_testbed_remove_device(testbed, "/sys/devices/usb1/0003:1234:5678.0007/hidraw/hidraw0");
    QProcess impatient;
    impatient.start(qEnvironmentVariable("MX840_LOG"), {QStringLiteral("--cable")});
    QVERIFY(impatient.waitForFinished(10000));
    QCOMPARE(impatient.exitCode(), 1);

    QProcess log;
    log.start(qEnvironmentVariable("MX840_LOG"), {QStringLiteral("--cable"), QStringLiteral("--wait-for-cable")});
    QByteArray messages;
    const auto said = [&](const char *text) {
        messages += log.readAllStandardError();
        return messages.count(text);
    };
    QTRY_COMPARE_WITH_TIMEOUT(said("waiting for it (--wait-for-cable)"), 1, 10000);
    QCOMPARE(log.state(), QProcess::Running);

    IoctlServer plugged;
    QVERIFY(plugged.attach(testbed, "/dev/hidraw3"));
    addInterface("usb4", "0003:1234:5678.000a", "hidraw3", "USB to Serial", "");
    umockdev_testbed_uevent(testbed, "/sys/devices/usb4/0003:1234:5678.000a/hidraw/hidraw3", "add");
    QTRY_COMPARE_WITH_TIMEOUT(said("reading the interface cable at /dev/hidraw3"), 1, 10000);
    QCOMPARE(said("waiting for it"), 1);                            // said once, not once a second
    QTRY_COMPARE_WITH_TIMEOUT(plugged.features().size(), 1, 10000); // configured
    sendFrame("/dev/hidraw3");
    QByteArray rows;
    QTRY_VERIFY_WITH_TIMEOUT((rows += log.readAllStandardOutput()).startsWith("1\t"), 10000);
    ::kill(pid_t(log.processId()), SIGTERM);
    QVERIFY(log.waitForFinished(10000));
    QCOMPARE(log.exitCode(), 0);
}

// mx840-log says which cable it reads, a feature report the cable refuses,
// and a meter that falls silent and comes back; a run that ends while the
// cable is failing does not end with status 0.
void TestLinuxHid::logSaysWhatGoesWrongWithTheCable()
{
    ioctls->featureError = EIO;
    QProcess log;
    log.start(qEnvironmentVariable("MX840_LOG"), {QStringLiteral("--cable")});
    QVERIFY(log.waitForStarted());
    QByteArray messages;
    const auto said = [&](const QByteArray &text) {
        messages += log.readAllStandardError();
        return messages.contains(text);
    };
    QTRY_VERIFY_WITH_TIMEOUT(said("reading the interface cable at /dev/hidraw0"), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(
        said("/dev/hidraw0: the cable's settings could not be written: " + qt_error_string(EIO).toUtf8()), 10000);
    ::kill(pid_t(log.processId()), SIGINT);
    QVERIFY(log.waitForFinished(10000));
    messages += log.readAllStandardError();
    QCOMPARE(log.exitCode(), 1);
    QVERIFY2(messages.contains("the run ended while the interface cable was failing"), messages.constData());
    QVERIFY2(!messages.contains("not securely connected"), messages.constData());

    // Silent for 30 seconds, then data again: both said.
    ioctls->featureError = 0;
    messages.clear();
    log.start(qEnvironmentVariable("MX840_LOG"), {QStringLiteral("--cable")});
    QVERIFY(log.waitForStarted());
    QTRY_COMPARE_WITH_TIMEOUT(ioctls->features().size(), 1, 10000);
    sendFrame("/dev/hidraw0");
    QTRY_VERIFY_WITH_TIMEOUT(said("no data from the meter for 30 seconds"), 40000);
    sendFrame("/dev/hidraw0");
    QTRY_VERIFY_WITH_TIMEOUT(said("data from the meter again"), 10000);
    ::kill(pid_t(log.processId()), SIGTERM);
    QVERIFY(log.waitForFinished(10000));
    QCOMPARE(log.exitCode(), 0);
}

// A cable whose USB device gives a serial number is listed as
// "USB to Serial (Serial=...)", which the selection rule does not take: the
// message says what was found.
void TestLinuxHid::logNamesACableListedUnderAnotherName()
{
    umockdev_testbed_uevent(testbed, "/sys/devices/usb1/0003:1234:5678.0007/hidraw/hidraw0", "remove");
    umockdev_testbed_remove_device(testbed, "/sys/devices/usb1/0003:1234:5678.0007/hidraw/hidraw0");
    addInterface("usb2", "0003:1234:5678.0008", "hidraw1", "USB to Serial", "A1");
    QProcess log;
    log.start(qEnvironmentVariable("MX840_LOG"), {QStringLiteral("--cable")});
    QVERIFY(log.waitForFinished(20000));
    QCOMPARE(log.exitCode(), 1);
    const QByteArray err = log.readAllStandardError();
    QVERIFY2(err.contains("no interface cable \"USB to Serial\" found; found \"USB to Serial (Serial=A1)\" at "
                          "/dev/hidraw1"),
             err.constData());
}

// --list shows what is plugged in and which one a run would read; --device
// reads a cable listed under another name, and refuses what is not a cable.
void TestLinuxHid::logListsTheInterfacesAndReadsTheChosenOne()
{
    addInterface("usb2", "0003:1234:5678.0008", "hidraw1", "Mouse\tPro\u2028\u202e!", "");
    addInterface("usb3", "0003:1234:5678.0009", "hidraw2", "USB to Serial", "B2");
    const auto run = [](const QStringList &arguments) {
        QProcess log;
        log.start(qEnvironmentVariable("MX840_LOG"), arguments);
        log.waitForFinished(20000);
        return std::pair(log.exitCode(), log.readAllStandardOutput() + log.readAllStandardError());
    };
    const QByteArray listed = "/dev/hidraw0\t1234:5678\tUSB to Serial\t\t%1\n"
                              "/dev/hidraw1\t1234:5678\tMouse Pro  !\t\tno\n"
                              "/dev/hidraw2\t1234:5678\tUSB to Serial\tB2\t%2\n";
    QCOMPARE(run({"--list"}), std::pair(0, QString(listed).arg("yes", "no").toUtf8()));
    QCOMPARE(run({"--list", "--device", "/dev/hidraw2"}), std::pair(0, QString(listed).arg("no", "yes").toUtf8()));

    const QList<std::pair<QString, QByteArray>> refused{
        {"/dev/hidraw1", "--device /dev/hidraw1 is not the interface cable \"USB to Serial\": it is \"Mouse Pro  !\""},
        {"/dev/hidraw7", "--device /dev/hidraw7: " + qt_error_string(ENOENT).toUtf8()},
        {"/dev/null", "--device /dev/null is not a HID interface"}};
    for (const auto &[node, message] : refused) {
        const auto [status, said] = run({"--device", node});
        QCOMPARE(status, 1);
        QVERIFY2(said.contains(message), said.constData());
        QCOMPARE(said.count('\n'), 1); // the precise reason alone
    }

    IoctlServer second;
    QVERIFY(second.attach(testbed, "/dev/hidraw2"));
    QProcess log;
    log.start(qEnvironmentVariable("MX840_LOG"), {"--device", "/dev/hidraw2"});
    QTRY_COMPARE_WITH_TIMEOUT(second.features().size(), 1, 10000);
    QCOMPARE(ioctls->features().size(), 0); // the cable found by its name is left alone
    ::kill(pid_t(log.processId()), SIGTERM);
    QVERIFY(log.waitForFinished(10000));
    QCOMPARE(log.exitCode(), 0);
}

// Two runs, each with its own --device (one by a stable name), each print
// their own meter's readings and none of the other's.
void TestLinuxHid::twoLogsReadTwoCablesSideBySide()
{
    addInterface("usb2", "0003:1234:5678.0008", "hidraw1", "USB to Serial", "B2");
    // A stable name as a udev rule makes it: a relative link to the node.
    gchar *root = umockdev_testbed_get_root_dir(testbed);
    const QString dev = QString::fromUtf8(root) + "/dev";
    g_free(root);
    QVERIFY(QDir(dev).mkpath("mx840"));
    QVERIFY(QFile::link("../hidraw1", dev + "/mx840/right"));
    IoctlServer second;
    QVERIFY(second.attach(testbed, "/dev/hidraw1"));
    QProcess left;
    QProcess right;
    left.start(qEnvironmentVariable("MX840_LOG"), {"--device", "/dev/hidraw0"});
    right.start(qEnvironmentVariable("MX840_LOG"), {"--device", "/dev/mx840/right"});
    QTRY_COMPARE_WITH_TIMEOUT(ioctls->features().size(), 1, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(second.features().size(), 1, 10000);
    QByteArray leftRows;
    QByteArray rightRows;
    for (int i = 0; i < 3; ++i) {
        sendFrame("/dev/hidraw0", "01234");
        sendFrame("/dev/hidraw1", "05678");
    }
    QTRY_COMPARE_WITH_TIMEOUT((leftRows += left.readAllStandardOutput()).count('\n'), 3, 10000);
    QTRY_COMPARE_WITH_TIMEOUT((rightRows += right.readAllStandardOutput()).count('\n'), 3, 10000);
    for (QProcess *log : {&left, &right}) {
        ::kill(pid_t(log->processId()), SIGTERM);
        QVERIFY(log->waitForFinished(10000));
        QCOMPARE(log->exitCode(), 0);
    }
    leftRows += left.readAllStandardOutput();
    rightRows += right.readAllStandardOutput();
    QCOMPARE(leftRows.count("\t012.34\tRPM\n"), 3);
    QCOMPARE(rightRows.count("\t056.78\tRPM\n"), 3);
}

QTEST_GUILESS_MAIN(TestLinuxHid)
#include "tst_linuxhid.moc"

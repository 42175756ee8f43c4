/*
 * Tests THidDeviceController and THidDevice against a SimulatedHidPlatform that holds a mouse and,
 * unless told otherwise, a serial cable. Recorder is handed to the controller and devices as their
 * event handlers; it writes plug, change and error events into a log and keeps each data report
 * with the thread it arrived on. Fixture plugs the devices, builds the controller and checks
 * devices out by path. A device is read only while it is checked out, has read-write access and
 * has an OnData handler. Its reports go from the read thread through a HidHandOff and reach the
 * handler on the test's thread.
 */
#include "core/hid/HidControllerClass.h"
#include "platform/hid/SimulatedHidPlatform.h"
#include "platform/sim/MeterSimulator.h"

#include <QCoreApplication>
#include <QTest>
#include <QThread>

#include <cerrno>
#include <functional>

namespace {

// Paths the simulated platform knows. Tests find devices by comparing PnPInfo().DevicePath with
// these.
const QByteArray kCable = "/dev/sim/cable";
const QByteArray kMouse = "/dev/sim/mouse";

// Receives every event of the HID layer and logs it.
struct Recorder
{
    // Events in the order they came, so tests can compare exact sequences as well as look for one
    // entry.
    QStringList log;
    QList<QByteArray> reports;
    // The thread of each onData call, compared with the test's thread to show that delivery
    // happens there.
    QList<Qt::HANDLE> reportThreads;
    // Lets the enumerate test stop enumeration after the device at index 0.
    bool goOnAfterFirst = true;
    // Runs inside the delivery, so a test can act from within it: stop reading, or read
    // HidHandOff::servingReadTime().
    std::function<void()> afterReport; // runs inside the data callback

    static QString nameOf(THidDevice *device) { return QString::fromLatin1(device->PnPInfo().DevicePath); }

    void onArrival(THidDevice *HidDev) { log << "arrival " + nameOf(HidDev); }
    void onRemoval(THidDevice *HidDev) { log << "removal " + nameOf(HidDev); }
    void onUnplug(THidDevice *HidDev) { log << "unplug " + nameOf(HidDev); }
    void onChange(QObject *) { log << "change"; }
    bool onEnumerate(THidDevice *HidDev, int Idx)
    {
        log << QStringLiteral("enumerate %1 %2").arg(nameOf(HidDev)).arg(Idx);
        // Only index 0 can stop enumeration, by returning false; every later index goes on.
        return Idx == 0 ? goOnAfterFirst : true;
    }
    void onData(THidDevice *, quint8 ReportID, const quint8 *Data, quint16 Size)
    {
        // Puts the report ID back in front of the data, so the result equals what pushReport was
        // given: report({0, 1}) arrives as ID 0 and one data byte.
        reports << QByteArray(1, char(ReportID)) + QByteArray(reinterpret_cast<const char *>(Data), Size);
        reportThreads << QThread::currentThreadId();
        if (afterReport)
            afterReport();
    }
    // A handler with different code from onData, so sameCode can tell them apart and a second
    // device's reports stay out of reports.
    void otherData(THidDevice *, quint8, const quint8 *, quint16) { log << "other data"; }
    void onDataError(THidDevice *, quint32 Error) { log << QStringLiteral("error %1").arg(Error); }
    // An error handler other than onDataError, used to show that a device's own handler survives
    // the controller's being cleared.
    void otherDataError(THidDevice *, quint32) {}
};

// Builds a report from ints, each cut to one char. The first byte is the report ID.
QByteArray report(std::initializer_list<int> bytes)
{
    QByteArray r;
    for (int b : bytes)
        r.append(char(b));
    return r;
}

struct Fixture
{
    SimulatedHidPlatform platform;
    Recorder recorder;
    std::unique_ptr<THidDeviceController> controller;

    // The mouse is always plugged first, so it is index 0. Passing false leaves the cable out, so
    // its arrival can be tested.
    explicit Fixture(bool withCable = true)
    {
        platform.plug(SimulatedHidPlatform::otherDevice(kMouse, QStringLiteral("Mouse")));
        if (withCable)
            platform.plug(SimulatedHidPlatform::cable(kCable));
    }
    THidDeviceController &create(HidHandOff::Timing timing = {})
    {
        // The new controller is built before the old one is released. Tests that need a second
        // controller reset the first, because only one may exist at a time.
        controller = std::make_unique<THidDeviceController>(platform, nullptr, timing);
        return *controller;
    }
    THidDevice *device(const QByteArray &path) const
    {
        // A linear search by path that returns nullptr when the path is not listed, as happens
        // when a device could not be built.
        for (THidDevice *d : controller->DeviceList()) {
            if (d->PnPInfo().DevicePath == path)
                return d;
        }
        return nullptr;
    }
    THidDeviceController::CheckedOutDevice checkOut(const QByteArray &path)
    {
        // An unknown path gives index -1, which CheckOutAt refuses, so the checkout comes back
        // empty.
        return controller->CheckOutAt(int(controller->DeviceList().indexOf(device(path))));
    }
};

} // namespace

class TestHidController : public QObject
{
    Q_OBJECT

private slots:
    void callbacksCompareByCode();
    void devicesThatCannotBeBuilt_data();
    void devicesThatCannotBeBuilt();
    void serialNumber_data();
    void serialNumber();
    void threadSleepTime();
    void reportsReachTheGuiThreadInOrder();
    void readingStartsOnlyWhenHeldWithReadWriteAccess();
    void stoppingDeliversWhatWasHandedOver();
    void stoppingFromACallbackDropsTheRestOfTheBatch();
    void handOverIsBoundedInTime();
    void readErrorsAreReported();
    void longerBatchesKeepEachReportsReadTime();
    void theFileIsReadOnlyWhileReading();
    void checkInLeavesAFreshDevice();
    void secondControllerIsRefused();
    void missingLibraries_data();
    void missingLibraries();
    void enumerate_data();
    void enumerate();
    void checkOutRefusals();
    void aCheckOutOutlivesItsController();
    void deviceChangeNotifiesOnlyRealChanges();
    void unplugAndReplugACheckedOutDevice();
    void propagatedSettings();
};

void TestHidController::callbacksCompareByCode()
{
    Recorder a;
    Recorder b;
    // sameCode compares the member function, not the receiver. Two empty events are equal to each
    // other and are not assigned.
    const THidPlugEvent aArrival(&a, &Recorder::onArrival);
    QVERIFY(aArrival.sameCode(THidPlugEvent(&b, &Recorder::onArrival)));
    QVERIFY(!aArrival.sameCode(THidPlugEvent(&a, &Recorder::onRemoval)));
    QVERIFY(!aArrival.sameCode(THidPlugEvent()));
    QVERIFY(THidPlugEvent().sameCode(THidPlugEvent()));
    QVERIFY(!THidPlugEvent().assigned());
}

void TestHidController::devicesThatCannotBeBuilt_data()
{
    QTest::addColumn<int>("fault");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("listed");
    // fault picks the simulated failure. Open and attribute failures throw with the given message.
    // Query-only access builds a device without read-write access, and it stays listed.
    QTest::newRow("open fails") << 0 << "device cannot be opened" << false;
    QTest::newRow("attributes fail") << 1 << "device cannot be identified" << false;
    QTest::newRow("query-only access") << 2 << "" << true;
}

void TestHidController::devicesThatCannotBeBuilt()
{
    QFETCH(int, fault);
    QFETCH(QString, message);
    QFETCH(bool, listed);
    Fixture f;
    SimulatedHidPlatform::Interface &cable = f.platform.interface(kCable);
    cable.openFails = fault == 0;
    cable.attributesFail = fault == 1;
    cable.queryOnly = fault == 2;

    // A THidDevice built on its own needs the libraries bound by hand. They are unbound again
    // before create(), so the controller's binding is the only one left.
    f.platform.BindSetupApi();
    f.platform.BindHid();
    try {
        THidDevice device(std::make_unique<THidPnPInfo>(HidInterfaceInfo{9, kCable}), nullptr, f.platform);
        QVERIFY(message.isEmpty());
        QVERIFY(!device.ReadWriteAccess);
        QCOMPARE(device.Attributes.VendorID, quint16(0x1234));
    } catch (const EControllerError &error) {
        QCOMPARE(QString::fromLatin1(error.what()), message);
    }
    f.platform.UnbindHid();
    f.platform.UnbindSetupApi();

    // The controller's scan leaves out what cannot be built, without a word.
    f.create();
    // The cable is listed only in the query-only case. The mouse is listed in every row.
    QCOMPARE(bool(f.device(kCable)), listed);
    QVERIFY(f.device(kMouse));
}

void TestHidController::serialNumber_data()
{
    QTest::addColumn<QVariant>("serial");
    QTest::addColumn<bool>("answersWithLanguages");
    QTest::addColumn<QList<char16_t>>("languages");
    QTest::addColumn<QString>("expected");
    const QList<char16_t> english{0x0409};
    // A serial equal to, or starting with, the language list counts as none. An empty language
    // list gives no serial even when one exists. Two languages still read it.
    QTest::newRow("no serial") << QVariant() << false << english << "";
    QTest::newRow("a serial") << QVariant("A1B2") << false << english << "A1B2";
    QTest::newRow("serial is the language list") << QVariant() << true << english << "";
    QTest::newRow("serial starts like the list") << QVariant(QString(QChar(0x0409)) + "XY") << false << english << "";
    QTest::newRow("empty language list") << QVariant("A1B2") << false << QList<char16_t>{} << "";
    QTest::newRow("two languages") << QVariant("A1B2") << false << QList<char16_t>{0x0409, 0x0407} << "A1B2";
}

void TestHidController::serialNumber()
{
    QFETCH(QVariant, serial);
    QFETCH(bool, answersWithLanguages);
    QFETCH(QList<char16_t>, languages);
    QFETCH(QString, expected);
    Fixture f;
    SimulatedHidPlatform::Interface &cable = f.platform.interface(kCable);
    // An invalid QVariant means the simulated interface answers with no serial.
    cable.serial = serial.isValid() ? std::optional<QString>(serial.toString()) : std::nullopt;
    cable.serialIsLanguageList = answersWithLanguages;
    cable.languages = languages;
    f.create();
    auto device = f.checkOut(kCable);
    QCOMPARE(device->SerialNumber(), expected);
    QCOMPARE(device->ProductName(), QStringLiteral("USB to Serial"));
    QCOMPARE(device->Capabilities().InputReportByteLength, quint16(9));
    // Checks the device in while the Fixture's controller still exists.
    device.reset();
}

void TestHidController::threadSleepTime()
{
    Fixture f;
    f.create();
    THidDevice *device = f.device(kCable);
    // Each pair is the value set and the value read back. Values outside 10..10000 are ignored and
    // the previous value is kept: 5 and 20000 leave 100, and 9 and 10001 leave 10000.
    for (const auto &[value, kept] : std::initializer_list<std::pair<int, int>>{
             {5, 100}, {20000, 100}, {10, 10}, {10000, 10000}, {9, 10000}, {10001, 10000}}) {
        device->setThreadSleepTime(value);
        QCOMPARE(device->ThreadSleepTime(), kept);
    }
}

void TestHidController::reportsReachTheGuiThreadInOrder()
{
    Fixture f;
    f.create();
    auto device = f.checkOut(kCable);
    device->setOnData(THidDataEvent(&f.recorder, &Recorder::onData));
    // Giving OnData to a checked-out device is enough to start its read thread.
    QVERIFY(device->ReadThread());

    QList<QByteArray> sent;
    for (int i = 0; i < 50; ++i)
        sent << report({0, 0xF7, i, 2, 3, 4, 5, 6, 7});
    // A report that is only its ID byte has Size 0, and it is still delivered and compared.
    sent << report({0}); // only the report ID: Size 0
    for (const QByteArray &r : sent)
        f.platform.pushReport(kCable, r);
    // QTRY runs the event loop while it waits. That is where handed-over reports are served on
    // this thread.
    QTRY_COMPARE(f.recorder.reports.size(), sent.size());
    QCOMPARE(f.recorder.reports, sent);
    // Reads happen on the read thread, but every callback ran on the test's thread.
    for (Qt::HANDLE thread : f.recorder.reportThreads)
        QCOMPARE(thread, QThread::currentThreadId());
    device.reset();
}

void TestHidController::readingStartsOnlyWhenHeldWithReadWriteAccess()
{
    Fixture f;
    // The mouse gets no read-write access, so it can never start reading.
    f.platform.interface(kMouse).queryOnly = true;
    f.create();
    THidDevice *cable = f.device(kCable);
    cable->setOnData(THidDataEvent(&f.recorder, &Recorder::onData));
    QVERIFY(!cable->ReadThread()); // not checked out: stored only
    auto held = f.checkOut(kCable);
    QVERIFY(cable->ReadThread());

    auto mouse = f.checkOut(kMouse);
    QVERIFY(!mouse->ReadWriteAccess);
    mouse->setOnData(THidDataEvent(&f.recorder, &Recorder::onData));
    // Without read-write access the handler is stored, but no thread starts.
    QVERIFY(!mouse->ReadThread());
    mouse.reset();
    held.reset();
}

void TestHidController::stoppingDeliversWhatWasHandedOver()
{
    Fixture f;
    f.create();
    auto device = f.checkOut(kCable);
    device->setOnData(THidDataEvent(&f.recorder, &Recorder::onData));
    f.platform.pushReport(kCable, report({0, 1}));
    // Let the thread hand the report over, without serving it.
    for (int i = 0; i < 5000 && device->handOff().pending() == 0; ++i)
        QThread::msleep(1);
    QCOMPARE(device->handOff().pending(), size_t(1));
    QVERIFY(f.recorder.reports.isEmpty());
    // Clearing OnData stops the thread and delivers what was pending. The count is checked at
    // once, without QTRY.
    device->setOnData({});
    QVERIFY(!device->ReadThread());
    QCOMPARE(f.recorder.reports.size(), 1); // delivered when the thread has ended
    device.reset();
}

void TestHidController::stoppingFromACallbackDropsTheRestOfTheBatch()
{
    Fixture f;
    f.create();
    auto device = f.checkOut(kCable);
    // The first report stops reading from inside its own callback.
    f.recorder.afterReport = [&] { device->setOnData({}); };
    device->setOnData(THidDataEvent(&f.recorder, &Recorder::onData));
    for (int i = 0; i < 5; ++i)
        f.platform.pushReport(kCable, report({0, i}));
    // Only one of the five arrives. The rest of the batch is dropped, not delivered after the
    // stop.
    QTRY_COMPARE(f.recorder.reports.size(), 1);
    QVERIFY(!device->ReadThread());
    // A later report of another device, handed over the same way, has come:
    // anything of the batch still on its way would have come before it.
    auto mouse = f.checkOut(kMouse);
    mouse->setOnData(THidDataEvent(&f.recorder, &Recorder::otherData));
    // The mouse's report goes through the same hand-off later, so once it arrives, no cable report
    // can still be on its way.
    f.platform.pushReport(kMouse, report({0, 42}));
    QTRY_VERIFY(f.recorder.log.contains(QStringLiteral("other data")));
    QCOMPARE(f.recorder.reports.size(), 1);
    mouse.reset();
    device.reset();
}

// Reports read together are handed over together, and never later than
// MaxDelay after they were read, however long the read thread's wait slice;
// an error is handed over at once.
void TestHidController::handOverIsBoundedInTime()
{
    Fixture f;
    f.create();
    auto device = f.checkOut(kCable);
    // The error handler is set before reading starts, so the first failure is heard.
    device->OnDataError = THidDataErrorEvent(&f.recorder, &Recorder::onDataError);
    // The largest wait slice. Reports still arrive within 3 s, so the hand-over does not wait for
    // the slice to end.
    device->setThreadSleepTime(10000);
    device->setOnData(THidDataEvent(&f.recorder, &Recorder::onData));
    QList<QByteArray> sent;
    for (int i = 0; i < 5; ++i) {
        sent << report({0, i});
        f.platform.pushReport(kCable, sent.last());
    }
    QTRY_COMPARE_WITH_TIMEOUT(f.recorder.reports.size(), sent.size(), 3000);
    QCOMPARE(f.recorder.reports, sent);

    // One read fails with EIO. The error is reported within the same bound.
    f.platform.failNextRead(kCable, EIO);
    QTRY_VERIFY_WITH_TIMEOUT(f.recorder.log.contains(QStringLiteral("error %1").arg(EIO)), 3000);
    device.reset();
}

// A program without a screen lets reports gather longer: a lone report waits
// out the longer delay, and inside its delivery says when it was read.
void TestHidController::longerBatchesKeepEachReportsReadTime()
{
    using namespace std::chrono_literals;
    Fixture f;
    // A longer Timing than the default, passed to the controller's constructor.
    f.create({300ms, 400ms});
    auto device = f.checkOut(kCable);
    std::optional<HidHandOff::Clock::time_point> readAt;
    HidHandOff::Clock::time_point deliveredAt;
    f.recorder.afterReport = [&] {
        // servingReadTime has a value only during a delivery, so it is read here inside the
        // callback.
        readAt = HidHandOff::servingReadTime();
        deliveredAt = HidHandOff::Clock::now();
    };
    device->setOnData(THidDataEvent(&f.recorder, &Recorder::onData));
    const HidHandOff::Clock::time_point pushedAt = HidHandOff::Clock::now();
    f.platform.pushReport(kCable, report({0, 1}));
    QTRY_COMPARE_WITH_TIMEOUT(f.recorder.reports.size(), 1, 5000);
    QVERIFY(readAt.has_value());
    // The read time falls between the push and the delivery.
    QVERIFY(pushedAt <= *readAt && *readAt <= deliveredAt);
    // The delivery came at least 300 ms after the push, which shows the report was held back to
    // gather.
    QVERIFY(deliveredAt - pushedAt >= 300ms); // gathered, not handed over at once
    QVERIFY(!HidHandOff::servingReadTime());  // outside a delivery
    device.reset();
}

void TestHidController::readErrorsAreReported()
{
    Fixture f;
    f.create();
    auto device = f.checkOut(kCable);
    device->OnDataError = THidDataErrorEvent(&f.recorder, &Recorder::onDataError);
    device->setThreadSleepTime(10);
    device->setOnData(THidDataEvent(&f.recorder, &Recorder::onData));
    // One read fails with EIO. Reading goes on afterwards, as the next report shows.
    f.platform.failNextRead(kCable, EIO);
    QTRY_VERIFY(f.recorder.log.contains(QStringLiteral("error %1").arg(EIO)));
    f.platform.pushReport(kCable, report({0, 7})); // reading goes on
    QTRY_COMPARE(f.recorder.reports.size(), 1);

    // A read that cannot start is reported too, at most once a slice.
    f.platform.failReadStarts(kCable, EPERM);
    // A report pushed while read starts fail, so a read attempt is made and its EPERM is reported.
    f.platform.pushReport(kCable, report({0, 8}));
    QTRY_VERIFY(f.recorder.log.contains(QStringLiteral("error %1").arg(EPERM)));
    device.reset();
}

// Stopping closes the read file: nothing wakes for reports nobody reads, and
// the simulated meter, which talks only while its cable is read, falls silent.
void TestHidController::theFileIsReadOnlyWhileReading()
{
    Fixture f;
    f.create();
    // The simulated meter talks only while its cable has a reader.
    MeterSimulator meter(f.platform, kCable);
    meter.start();
    QVERIFY(!meter.talking());
    auto device = f.checkOut(kCable);
    device->setOnData(THidDataEvent(&f.recorder, &Recorder::onData));
    // readers counts the open read handles on the cable.
    QTRY_COMPARE(f.platform.readers(kCable), 1);
    QTRY_VERIFY(meter.talking());
    f.platform.pushReport(kCable, report({0, 1}));
    QTRY_COMPARE(f.recorder.reports.size(), 1);
    device->setOnData({});
    // Checked without QTRY: the handle closes as soon as OnData is cleared.
    QCOMPARE(f.platform.readers(kCable), 0);
    QTRY_VERIFY(!meter.talking());
    // Reading again opens the file again.
    device->setOnData(THidDataEvent(&f.recorder, &Recorder::onData));
    QTRY_COMPARE(f.platform.readers(kCable), 1);
    meter.stop();
    QVERIFY(!meter.talking());
    device.reset();
    // Checking the device in closes its read handle too.
    QCOMPARE(f.platform.readers(kCable), 0);
}

void TestHidController::checkInLeavesAFreshDevice()
{
    Fixture f;
    f.create();
    // The position is kept because check-in puts a new object at the same index.
    const qsizetype position = f.controller->DeviceList().indexOf(f.device(kCable));
    auto device = f.checkOut(kCable);
    device->setOnData(THidDataEvent(&f.recorder, &Recorder::onData));
    device->OnUnplug = THidPlugEvent(&f.recorder, &Recorder::onUnplug);
    device->setThreadSleepTime(20);
    QVERIFY(device->ReadThread());
    device.reset();

    // The new object at the same position keeps OnData, OnUnplug and the sleep time, but it is
    // neither checked out nor reading.
    THidDevice *fresh = f.controller->DeviceList().at(position);
    QCOMPARE(fresh->PnPInfo().DevicePath, kCable);
    QVERIFY(!fresh->CheckedOut);
    QVERIFY(!fresh->ReadThread());
    QVERIFY(fresh->OnData().sameCode(THidDataEvent(&f.recorder, &Recorder::onData)));
    QVERIFY(fresh->OnUnplug.sameCode(THidPlugEvent(&f.recorder, &Recorder::onUnplug)));
    QCOMPARE(fresh->ThreadSleepTime(), 20);

    // Checking out the fresh object starts its reading.
    auto again = f.controller->CheckOutAt(int(position));
    // CheckOutAt hands out the new object, not the one checked in.
    QCOMPARE(again.get(), fresh);
    QVERIFY(fresh->ReadThread());
    again.reset();
}

void TestHidController::secondControllerIsRefused()
{
    Fixture f;
    f.create();
    try {
        // The refused second controller leaves the first untouched: the libraries stay bound, the
        // use count stays 1, and DeviceChange still lists both devices.
        THidDeviceController second(f.platform);
        QFAIL("a second controller was built");
    } catch (const EControllerError &error) {
        QCOMPARE(QString::fromLatin1(error.what()),
                 QStringLiteral("Only one THidDeviceController allowed per program"));
    }
    QVERIFY(f.platform.HidBound());
    QCOMPARE(f.platform.setupApiUseCount(), 1);
    f.controller->DeviceChange();
    QCOMPARE(f.controller->DeviceList().size(), 2);
    // Releasing the controller unbinds the libraries and brings the count to 0, which lets a new
    // controller be built below.
    f.controller.reset();
    QCOMPARE(f.platform.setupApiUseCount(), 0);
    QVERIFY(!f.platform.HidBound());
    THidDeviceController again(f.platform); // the count went back
}

void TestHidController::missingLibraries_data()
{
    QTest::addColumn<bool>("setupApi");
    QTest::addColumn<bool>("hid");
    QTest::addColumn<bool>("enumeration");
    // Each row takes away one library, or makes enumeration fail.
    QTest::newRow("no enumeration library") << false << true << true;
    QTest::newRow("no HID library") << true << false << true;
    QTest::newRow("enumeration fails") << true << true << false;
}

void TestHidController::missingLibraries()
{
    QFETCH(bool, setupApi);
    QFETCH(bool, hid);
    QFETCH(bool, enumeration);
    Fixture f;
    f.platform.setupApiAvailable = setupApi;
    f.platform.hidAvailable = hid;
    f.platform.enumerationFails = !enumeration;
    THidDeviceController &controller = f.create();
    // The list is empty in every row. The platform is watched only when both libraries are
    // present.
    QVERIFY(controller.DeviceList().isEmpty());
    QCOMPARE(f.platform.watching(), setupApi && hid);
    QCOMPARE(controller.Enumerate(), 0);
    // setOnDeviceChange calls the new handler once at once, even with no libraries.
    controller.setOnDeviceChange(TNotifyEvent(&f.recorder, &Recorder::onChange));
    QCOMPARE(f.recorder.log, QStringList{"change"});
}

void TestHidController::enumerate_data()
{
    QTest::addColumn<bool>("handler");
    QTest::addColumn<bool>("goOnAfterFirst");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("calls");
    // count is what Enumerate returns and calls is how many times the handler ran. With stopping,
    // only the first device is seen.
    QTest::newRow("no handler") << false << true << 1 << 0;
    QTest::newRow("handler goes on") << true << true << 2 << 2;
    QTest::newRow("handler stops at the first") << true << false << 1 << 1;
}

void TestHidController::enumerate()
{
    QFETCH(bool, handler);
    QFETCH(bool, goOnAfterFirst);
    QFETCH(int, count);
    QFETCH(int, calls);
    Fixture f;
    f.recorder.goOnAfterFirst = goOnAfterFirst;
    THidDeviceController &controller = f.create();
    if (handler)
        controller.OnEnumerate = THidEnumerateEvent(&f.recorder, &Recorder::onEnumerate);
    QCOMPARE(controller.Enumerate(), count);
    QCOMPARE(f.recorder.log.size(), calls);
    if (calls > 0)
        QCOMPARE(f.recorder.log.first(), QStringLiteral("enumerate /dev/sim/mouse 0"));
}

void TestHidController::checkOutRefusals()
{
    Fixture f;
    THidDeviceController &controller = f.create();
    // With two devices, -1 and 2 are out of range. Index 1 is given once and refused while it is
    // held.
    QVERIFY(!controller.CheckOutAt(-1));
    QVERIFY(!controller.CheckOutAt(2));
    auto device = controller.CheckOutAt(1);
    QVERIFY(device);
    QVERIFY(!controller.CheckOutAt(1));
    device.reset();
}

// The controller gone, the device held is left to its holder: unplugged, no
// longer reading, and deleted when the holder lets go.
void TestHidController::aCheckOutOutlivesItsController()
{
    Fixture f;
    f.create();
    auto held = f.checkOut(kCable);
    held->setOnData(THidDataEvent(&f.recorder, &Recorder::onData));
    QTRY_COMPARE(f.platform.readers(kCable), 1);
    // Releasing the controller unplugs the held device and closes its read handle.
    f.controller.reset();
    QVERIFY(!held->PluggedIn);
    QCOMPARE(f.platform.readers(kCable), 0);
    held.reset();
    // Once the held device is released, a new controller can be built, and it lists both devices.
    f.create(); // the platform serves a controller again
    QCOMPARE(f.controller->DeviceList().size(), 2);
}

void TestHidController::deviceChangeNotifiesOnlyRealChanges()
{
    Fixture f(false);
    THidDeviceController &controller = f.create();
    // No handler is assigned yet, so nothing is logged.
    controller.DeviceChange(); // nothing assigned yet: nothing to call
    // Assigning calls the handler once at once: the first "change".
    controller.setOnDeviceChange(TNotifyEvent(&f.recorder, &Recorder::onChange));
    QCOMPARE(f.recorder.log, QStringList{"change"});
    controller.OnArrival = THidPlugEvent(&f.recorder, &Recorder::onArrival);
    controller.OnRemoval = THidPlugEvent(&f.recorder, &Recorder::onRemoval);

    controller.DeviceChange();                                                    // unchanged system
    controller.setOnDeviceChange(TNotifyEvent(&f.recorder, &Recorder::onChange)); // same code
    Recorder other;
    controller.setOnDeviceChange(TNotifyEvent(&other, &Recorder::onChange)); // same code, other receiver
    // A system with no change, and the same code set again even with another receiver, add nothing
    // to the log.
    QCOMPARE(f.recorder.log, QStringList{"change"});

    f.platform.plug(SimulatedHidPlatform::cable(kCable));
    f.platform.notifyChange();
    // A real arrival logs the arrival, then the change.
    QCOMPARE(f.recorder.log, QStringList({"change", "arrival /dev/sim/cable", "change"}));
}

void TestHidController::unplugAndReplugACheckedOutDevice()
{
    Fixture f;
    THidDeviceController &controller = f.create();
    controller.setOnDeviceUnplug(THidPlugEvent(&f.recorder, &Recorder::onUnplug));
    controller.setOnDeviceChange(TNotifyEvent(&f.recorder, &Recorder::onChange));
    controller.OnArrival = THidPlugEvent(&f.recorder, &Recorder::onArrival);
    controller.OnRemoval = THidPlugEvent(&f.recorder, &Recorder::onRemoval);
    auto held = f.checkOut(kCable);
    held->OnDataError = THidDataErrorEvent(&f.recorder, &Recorder::onDataError);
    held->setThreadSleepTime(10);
    held->setOnData(THidDataEvent(&f.recorder, &Recorder::onData));
    f.recorder.log.clear();

    f.platform.unplug(kCable);
    f.platform.notifyChange();
    // Unplugging a held device logs unplug, removal and change in that order. The device stays
    // listed while it is held.
    QCOMPARE(f.recorder.log.mid(0, 3), QStringList({"unplug /dev/sim/cable", "removal /dev/sim/cable", "change"}));
    QVERIFY(controller.DeviceList().contains(held.get()));
    QVERIFY(!held->PluggedIn);
    // Its reads fail now; they are reported, not fatal.
    QTRY_VERIFY(f.recorder.log.contains(QStringLiteral("error %1").arg(ENODEV)));

    // Still listed, so every change reports it removed again.
    f.recorder.log.clear();
    controller.DeviceChange();
    // Each DeviceChange reports the held, unplugged device as removed again.
    QCOMPARE(f.recorder.log.filter("removal"), QStringList{"removal /dev/sim/cable"});

    const THidDevice *given = held.get();
    held.reset();
    // Checking in the unplugged device takes it off the list, which leaves only the mouse.
    QCOMPARE(controller.DeviceList().size(), 1);

    f.recorder.log.clear();
    f.platform.replug(kCable);
    f.platform.notifyChange();
    QCOMPARE(f.recorder.log, QStringList({"arrival /dev/sim/cable", "change"}));
    // The replugged cable is a new object, not the one that was given out.
    QVERIFY(f.device(kCable) && f.device(kCable) != given);
}

void TestHidController::propagatedSettings()
{
    Fixture f;
    THidDeviceController &controller = f.create();
    THidDevice *mouse = f.device(kMouse);
    THidDevice *cable = f.device(kCable);
    mouse->setThreadSleepTime(30);
    controller.setDevThreadSleepTime(50);
    // The controller's time reaches the cable, which was left at its default, but not the mouse,
    // whose time was set on it.
    QCOMPARE(cable->ThreadSleepTime(), 50);
    QCOMPARE(mouse->ThreadSleepTime(), 30);

    controller.setOnDeviceDataError(THidDataErrorEvent(&f.recorder, &Recorder::onDataError));
    QVERIFY(cable->OnDataError.assigned());
    cable->OnDataError = THidDataErrorEvent(&f.recorder, &Recorder::otherDataError);
    // Clearing the controller's handler clears it on the mouse but not on the cable, which had
    // another handler.
    controller.setOnDeviceDataError(THidDataErrorEvent());
    QVERIFY(!mouse->OnDataError.assigned());
    QVERIFY(cable->OnDataError.assigned()); // it had another handler

    controller.setOnDeviceData(THidDataEvent(&f.recorder, &Recorder::otherData));
    QVERIFY(mouse->OnData().assigned());

    f.platform.plug(SimulatedHidPlatform::otherDevice("/dev/sim/keyboard", QStringLiteral("Keyboard")));
    // The error handler is set before the keyboard is listed, yet the keyboard gets none. The data
    // handler, set earlier, does reach it.
    controller.setOnDeviceDataError(THidDataErrorEvent(&f.recorder, &Recorder::onDataError));
    controller.DeviceChange();
    THidDevice *keyboard = f.device("/dev/sim/keyboard");
    QCOMPARE(keyboard->ThreadSleepTime(), 100);
    QVERIFY(!keyboard->OnDataError.assigned());
    QVERIFY(keyboard->OnData().sameCode(THidDataEvent(&f.recorder, &Recorder::otherData)));
    QCOMPARE(controller.Version(), QStringLiteral("1.0.22"));
    controller.setVersion(QStringLiteral("2.0"));
    // setVersion leaves Version at its fixed value.
    QCOMPARE(controller.Version(), QStringLiteral("1.0.22"));
}

QTEST_GUILESS_MAIN(TestHidController)
#include "tst_hidcontroller.moc"

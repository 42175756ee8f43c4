/*
 * Keeps a list of device objects in step with the platform's present HID interfaces and lends them
 * out. The constructor binds the platform libraries, claims the single controller slot, scans once
 * and subscribes DeviceChange to change notifications; the destructor undoes these steps in
 * reverse. DeviceChange compares a fresh scan with the list by InstanceId, marking and reporting
 * removals and appending arrivals. CheckOutAt returns a unique_ptr whose CheckIn deleter routes
 * the device back through checkIn, which swaps in a fresh object for the same interface. The
 * controller-level callback setters move every device still using the old callback onto the new
 * one.
 */
#include "core/hid/HidControllerClass.h"

#include <QtGlobal>

#include <algorithm>
#include <optional>

THidDeviceController::THidDeviceController(HidPlatform &hidPlatform, QObject *owner, HidHandOff::Timing batchTiming)
    : QObject(owner), platform(hidPlatform), timing(batchTiming)
{
    // The HID library is bound only after SetupApi binds. If HID stays unbound, scans return empty
    // and no change watch is installed.
    if (platform.BindSetupApi())
        platform.BindHid();
    if (!platform.claimController()) {
        // The refused instance leaves the bindings of the existing one in place.
        platform.UnbindSetupApi();
        throw EControllerError("Only one THidDeviceController allowed per program");
    }
    devices = ScanInterfaces();
    if (platform.HidBound())
        platform.watchDeviceChanges([this] { DeviceChange(); });
}

// A device still checked out is left to its holder, whose handle deletes it.
THidDeviceController::~THidDeviceController()
{
    onDeviceChange = {};
    onDeviceUnplug = {};
    OnEnumerate = {};
    if (platform.HidBound())
        platform.stopWatchingDeviceChanges();
    // The exchange empties the member list first. Objects that are not checked out die with the
    // temporary vector after the loop; released ones now belong to their holder, whose CheckIn
    // finds a null QPointer and deletes them.
    for (std::unique_ptr<THidDevice> &device : std::exchange(devices, {})) {
        device->Controller = nullptr;
        if (device->CheckedOut) {
            device->StopReading(); // its thread ends now, not when it next notices
            device->MarkUnplugged();
            (void)device.release();
        }
    }
    platform.UnbindHid();
    platform.UnbindSetupApi();
    platform.releaseController();
}

void THidDeviceController::CheckIn::operator()(THidDevice *device) const
{
    // The QPointer becomes null once the controller is destroyed.
    if (desk)
        desk->checkIn(device);
    else
        delete device;
}

QList<THidDevice *> THidDeviceController::DeviceList() const
{
    QList<THidDevice *> listed;
    listed.reserve(qsizetype(devices.size()));
    for (const std::unique_ptr<THidDevice> &device : devices)
        listed.append(device.get());
    return listed;
}

THidDeviceController::Devices::iterator THidDeviceController::find(const THidDevice *device)
{
    // Linear search by pointer identity; returns end() for an unlisted device.
    return std::find_if(devices.begin(), devices.end(),
                        [device](const std::unique_ptr<THidDevice> &listed) { return listed.get() == device; });
}

// The device stops reading and is closed; while its interface is present a
// fresh object for it takes its place, with its callbacks and pace. If the
// interface can no longer be opened, it simply leaves the list.
void THidDeviceController::checkIn(THidDevice *device)
{
    const Devices::iterator position = find(device);
    Q_ASSERT(position != devices.end());
    // The callbacks are copied before Close, which clears onData and OnUnplug.
    const THidDataEvent data = device->OnData();
    const THidPlugEvent unplug = device->OnUnplug;
    device->Close();
    if (!device->PluggedIn) {
        devices.erase(position);
        return;
    }
    try {
        // The new object reopens the interface. Assigning into *position destroys the old object;
        // if construction throws, the entry is erased instead.
        auto fresh = std::make_unique<THidDevice>(std::make_unique<THidPnPInfo>(device->PnPInfo()), this, platform);
        fresh->setOnData(data);
        fresh->OnUnplug = unplug;
        fresh->setThreadSleepTime(device->ThreadSleepTime());
        *position = std::move(fresh);
    } catch (const EControllerError &) {
        devices.erase(position);
    }
}

THidDeviceController::Devices THidDeviceController::ScanInterfaces()
{
    Devices scan;
    if (!platform.HidBound())
        return scan;
    // A failed query (nullopt) and an empty list both yield an empty scan.
    const std::optional<QList<HidInterfaceInfo>> present = platform.presentInterfaces();
    if (!present)
        return scan;
    for (const HidInterfaceInfo &info : *present) {
        try {
            scan.push_back(std::make_unique<THidDevice>(std::make_unique<THidPnPInfo>(info), this, platform));
        } catch (const EControllerError &) {
            // left out; tried again at the next scan
        }
    }
    return scan;
}

bool THidDeviceController::isPresent(const THidDevice &device, const Devices &scan)
{
    // Matches on InstanceId only, and never counts a device already marked unplugged.
    return device.PluggedIn &&
           std::any_of(scan.begin(), scan.end(), [&device](const std::unique_ptr<THidDevice> &found) {
               return found->PnPInfo().InstanceId == device.PnPInfo().InstanceId;
           });
}

void THidDeviceController::DeviceChange()
{
    Devices fresh = ScanInterfaces();
    bool changed = false;

    // Removals, from the last; a checked-out device stays listed until it is given back.
    for (std::size_t i = devices.size(); i-- > 0;) {
        THidDevice *device = devices[i].get();
        if (isPresent(*device, fresh))
            continue;
        device->MarkUnplugged();
        FireRemoval(device);
        if (!device->CheckedOut)
            devices.erase(devices.begin() + std::ptrdiff_t(i));
        changed = true;
    }

    // What is left of the scan is new.
    std::erase_if(fresh, [this](const std::unique_ptr<THidDevice> &candidate) {
        return std::any_of(devices.begin(), devices.end(), [&candidate](const std::unique_ptr<THidDevice> &d) {
            return d->PluggedIn && d->PnPInfo().InstanceId == candidate->PnPInfo().InstanceId;
        });
    });
    for (std::unique_ptr<THidDevice> &arrival : fresh) {
        THidDevice *device = arrival.get();
        // The arrival is listed before FireArrival, so the callback already sees it in DeviceList.
        devices.push_back(std::move(arrival));
        changed = true;
        FireArrival(device);
    }

    // Until setOnDeviceChange sets ChangeNotified, every call fires, even with nothing changed.
    if (changed || !ChangeNotified)
        FireDeviceChange();
}

int THidDeviceController::Enumerate()
{
    int count = 0;
    // The index passed on is the list index, unplugged entries included, so it matches CheckOutAt.
    // Only plugged-in devices are counted, and the one whose callback returns false still counts.
    for (std::size_t i = 0; i < devices.size(); ++i) {
        THidDevice *device = devices[i].get();
        if (!device->PluggedIn)
            continue;
        ++count;
        if (!FireEnumerate(device, int(i)))
            break;
    }
    return count;
}

THidDeviceController::CheckedOutDevice THidDeviceController::CheckOutAt(int index)
{
    // PluggedIn is not checked here. Failure returns an empty handle with a default CheckIn.
    if (index < 0 || std::size_t(index) >= devices.size() || devices[std::size_t(index)]->CheckedOut)
        return {};
    THidDevice *device = devices[std::size_t(index)].get();
    device->CheckedOut = true;
    device->StartReading();
    return CheckedOutDevice(device, CheckIn(this));
}

void THidDeviceController::FireArrival(THidDevice *device)
{
    if (!OnArrival)
        return;
    // InCallback lets CanAccess open handles during the callback without a check-out.
    device->InCallback = true;
    OnArrival(device);
    device->InCallback = false;
}

void THidDeviceController::FireRemoval(THidDevice *device)
{
    if (!OnRemoval)
        return;
    device->InCallback = true;
    OnRemoval(device);
    device->InCallback = false;
}

bool THidDeviceController::FireEnumerate(THidDevice *device, int index)
{
    // With no OnEnumerate set, Enumerate stops after the first plugged-in device and returns 1, or
    // 0 if there is none.
    if (!OnEnumerate)
        return false;
    device->InCallback = true;
    const bool goOn = OnEnumerate(device, index);
    device->InCallback = false;
    // Handles the callback opened are closed again unless it checked the device out.
    if (!device->CheckedOut) {
        device->CloseControl();
        device->CloseRead();
    }
    return goOn;
}

void THidDeviceController::FireDeviceChange()
{
    if (onDeviceChange)
        onDeviceChange(this);
}

void THidDeviceController::setDevThreadSleepTime(int milliseconds)
{
    // Only devices still on the old default follow it. For example, going from 100 to 50 moves a
    // device at 100 to 50 but leaves one at 200 alone.
    if (milliseconds == devThreadSleepTime)
        return;
    for (const std::unique_ptr<THidDevice> &device : devices) {
        if (device->ThreadSleepTime() == devThreadSleepTime)
            device->setThreadSleepTime(milliseconds);
    }
    devThreadSleepTime = milliseconds;
}

void THidDeviceController::setOnDeviceChange(const TNotifyEvent &callback)
{
    // Setting a callback runs DeviceChange immediately; because ChangeNotified is still false, it
    // fires once whatever the scan finds.
    if (callback.sameCode(onDeviceChange))
        return;
    onDeviceChange = callback;
    DeviceChange();
    ChangeNotified = true;
}

void THidDeviceController::setOnDeviceData(const THidDataEvent &callback)
{
    if (callback.sameCode(onDeviceData))
        return;
    for (const std::unique_ptr<THidDevice> &device : devices) {
        // Devices given their own data callback keep it; only those still on the controller's
        // previous one are switched.
        if (device->OnData().sameCode(onDeviceData))
            device->setOnData(callback);
    }
    onDeviceData = callback;
}

void THidDeviceController::setOnDeviceDataError(const THidDataErrorEvent &callback)
{
    if (callback.sameCode(onDeviceDataError))
        return;
    for (const std::unique_ptr<THidDevice> &device : devices) {
        if (device->OnDataError.sameCode(onDeviceDataError))
            device->OnDataError = callback;
    }
    onDeviceDataError = callback;
}

void THidDeviceController::setOnDeviceUnplug(const THidPlugEvent &callback)
{
    if (callback.sameCode(onDeviceUnplug))
        return;
    for (const std::unique_ptr<THidDevice> &device : devices) {
        if (device->OnUnplug.sameCode(onDeviceUnplug))
            device->OnUnplug = callback;
    }
    onDeviceUnplug = callback;
}

#pragma once

#include "core/common/SessionOutlet.h"
#include "core/hid/HidControllerClass.h"
#include "core/link/LinkSide.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class ConnectionIndicator;
class MeterDisplay;
struct ModuleState;

// One entry of the device list: its display name and the checked-out device.
// The device's check-out ends with the last holder of it (the entry, or the
// link while it reads through a device change).
struct DevListEntry
{
    QString text;
    std::shared_ptr<THidDevice> device;
};

// The main window's side of the USB link: the device list filled from the HID
// controller's events, the cable picked by its name, connecting and
// disconnecting with the cable's feature report, and the connection watchdog.
// The link's state is plain fields here; the window shows it on its controls
// (the window's handlers keep the controls' names). Everything the link has to
// say (its event-log lines, what the user must be told, what happens to the
// cable) goes to the session's outlet; what the user must be told is told
// once the change that raised it is complete, never in its middle.
class LinkControl
{
public:
    static const QString CableName;
    static const std::array<quint8, 10> FeatureReport; // report ID first: 2400 baud
    static const QString NotConnectedMessage;
    static const QString MeterNotReadyMessage;
    static const QString PortMessage;
    static const QString PermissionMessage;

    // The input-report handlers the link installs (none for a link that
    // only lists and chooses the cable).
    struct Handlers
    {
        THidDataEvent read618;
        THidDataEvent readProbe;
    };
    LinkControl(LinkSide session, THidDeviceController &HidCtl, Handlers handlers = {});
    ~LinkControl();
    LinkControl(const LinkControl &) = delete;
    LinkControl &operator=(const LinkControl &) = delete;

    // Assigns the controller's events in the order loading the window does;
    // assigning OnDeviceChange fills the device list and picks the cable.
    void wireEvents();

    // The user's connection: on, the cable is configured and read; off, it
    // is let go. toggleConnection() is the CONNECT button's.
    void connect();
    void disconnect();
    bool isConnected() const { return connected; }
    void toggleConnection();
    // The steps connecting takes, each also a control of its own: reading the
    // selected cable on or off, the diagnostic probe's handler as `probing`
    // says, the cable's feature report written.
    void toggleCableReading();
    void applyProbe();
    void configureCable();
    // One second of the connection watchdog.
    void watchdogTick();
    void HidCtlDeviceChange(QObject *Sender);
    bool HidCtlEnumerate(THidDevice *HidDev, int Idx);
    void HidCtlArrival(THidDevice *HidDev);
    void HidCtlRemoval(THidDevice *HidDev);
    void HidCtlDeviceDataError(THidDevice *HidDev, quint32 Error);
    static QString DeviceDisplayName(THidDevice *device);

    // Reconnects to the selected cable while still connected: writes its
    // feature report and reads it again. False when it cannot be read.
    bool resumeReading();

    // The news the link tells: after a device change, that the cable being
    // read has gone while connected (CableLost), and later that a cable is
    // listed again while still connected, until resumeReading succeeds
    // (CableBack); what goes wrong with the cable while connected
    // (CableTrouble), in a line naming its node and the system's reason: the
    // cable's settings not written, a read failing, a report descriptor with
    // no input report, each told once until the cable delivers again
    // (dataArrived()). The link only tells; the window or mx840-log decides.
    void dataArrived() { trouble.clear(); }
    // Whether a trouble was told and the cable has delivered nothing since.
    bool troubled() const { return !trouble.isEmpty(); }
    // The node of a device, as troubles name it.
    static QString NodeOf(const THidDevice *device);
    // Whether a device is an interface cable, whatever its serial number.
    static bool IsCable(THidDevice *device);
    // A path and the paths its links lead to, in order.
    static QStringList NodeNames(const QString &path);

    // The cable chosen by its node (a /dev/hidrawN path, or a stable name
    // that links to one, looked up again after every device change) instead
    // of by its name; empty: the last device listed under the cable's name.
    // Chosen before the events are wired.
    void chooseNode(const QString &node) { chosenNode = node; }
    const QString &chosen() const { return chosenNode; }

    // Whether the cable's reports go to the meter's handler.
    bool isReading() const { return reading; }
    // The caption of the CONNECT button: "DISCONNECT" while connected.
    QString connectCaption() const;
    // The port the port button steps to from the selected one; none while connected.
    std::optional<int> nextPortSelection() const;
    // Selects port `n` (1 to 4: COM1 to COM4, 5: USB).
    void selectPort(int n);
    // The selected port as the port button shows it: "COM1" .. "COM4" or "USB".
    QString portCaption() const;
    // Whether the ports may be chosen: not while connected.
    bool portsEnabled() const { return portsAvailable; }
    // The device list, and the entry selected in it (-1: none).
    const QList<DevListEntry> &deviceList() const { return devices; }
    int selection() const { return selectedIndex; }
    // The device the link uses, while its entry is listed.
    std::shared_ptr<THidDevice> currentDevice() const { return CurrentDevice.lock(); }

private:
    // Held by each step that may raise a notice; the outermost tells them
    // when it ends, with the link's state settled.
    class Change
    {
    public:
        explicit Change(LinkControl &changed);
        ~Change();
        Change(const Change &) = delete;
        Change &operator=(const Change &) = delete;

    private:
        LinkControl &link;
    };
    void notify(const QString &text);

    std::shared_ptr<THidDevice> selectedDevice() const;
    bool takeSelectedDevice();
    void log(const QString &line);
    void giveUp();
    std::shared_ptr<THidDevice> cableBeingRead() const;
    void selectCable();
    void reportCable(bool cableGone);
    void tellTrouble(const QString &what);
    enum class Reading { Nothing, Meter, Probe };
    void setReading(const std::shared_ptr<THidDevice> &device, Reading what);

    ModuleState &state;
    MeterDisplay &display;
    ConnectionIndicator &indicator;
    THidDeviceController &HidCtl;
    SessionOutlet &news;
    int changes = 0;            // steps under way
    QStringList pendingNotices; // raised by them
    THidDataEvent Read618;
    THidDataEvent ReadProbe;
    // During a device change: the cable whose reading goes on through it.
    std::shared_ptr<THidDevice> keptReader;
    bool cableLost = false;
    QString trouble; // the last trouble told
    // The device whose reports go to Read618, while they do.
    std::weak_ptr<THidDevice> meterReader;

    QString chosenNode;
    bool reading = false;
    bool probing = false; // never stays on
    // The user's connection. It stays on after the cable has gone, until the
    // user or the watchdog ends it.
    bool connected = false;
    bool portsAvailable = true;
    QList<DevListEntry> devices;
    int selectedIndex = -1;
    // The device the link uses; it belongs to its devices entry, so it
    // cannot dangle when the list is rebuilt.
    std::weak_ptr<THidDevice> CurrentDevice;
};

#pragma once

#include "core/common/SessionOutlet.h"

#include <QObject>
#include <QString>

#include <functional>

class Dialogs;
class LinkControl;

struct LinkControls;

// The link on the screen: the CONNECT panel, the hidden controls that hold the
// link's state (USBCon, ReadBtn, SetFeature, the device list and the event
// log), the ComSet menu with its port items and the port panel Panel1. Each
// handler goes to the link in core; what the link then holds is shown. The
// session's event-log lines go into the event log, and its notices into boxes.
class LinkController : public QObject
{
public:
    // `changed` asks the window for a repaint of what the link touched.
    LinkController(LinkControls &ui, LinkControl &link, SessionOutlet &news, Dialogs &dialogs,
                   std::function<void()> changed);

    void Panel2Click();
    void USBConClick();
    void ReadBtnClick();
    void SetFeatureClick();
    void ConTimerTimer();

    // Port selection
    void Panel1Click();
    void selectComPort(int n); // COM1Click .. COM4Click
    void USBClick();

    // Puts the link's state on its controls.
    void refresh();

private:
    LinkControls &ui;
    LinkControl &link;
    std::function<void()> changed;
    SessionOutlet::Subscription subscription;
};

/*
 * Binds the link's controls to LinkControl. Each click and each watchdog tick calls one
 * LinkControl operation, then refresh copies the resulting state onto Panel2's caption, the ComSet
 * menu's enabled state, USBCon's check and the device list, and finally calls the repaint
 * function. A subscription to the session outlet appends logged lines to the event log and shows
 * notices in information boxes. The port items clear the other COM items' checks, select their
 * port and recaption Panel1.
 */
#include "gui/link/LinkController.h"

#include "core/common/ModuleState.h"
#include "core/common/SessionOutlet.h"
#include "core/link/LinkControl.h"
#include "gui/link/LinkControls.h"
#include "gui/widgets/Dialogs.h"
#include "gui/widgets/Panel.h"

#include <QAction>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include <optional>
#include <utility>

LinkController::LinkController(LinkControls &controls, LinkControl &linkControl, SessionOutlet &outlet,
                               Dialogs &dialogs, std::function<void()> repaint)
    : ui(controls), link(linkControl), changed(std::move(repaint))
{
    subscription = outlet.subscribe([this, &dialogs](const SessionNews &told) {
        // Each logged line becomes the current row, so the log follows its newest entry. News of
        // any other kind is ignored.
        if (told.kind == SessionNews::Kind::Logged) {
            ui.HistoryListBox->addItem(told.text);
            ui.HistoryListBox->setCurrentRow(ui.HistoryListBox->count() - 1);
        } else if (told.kind == SessionNews::Kind::Notice) {
            dialogs.information(told.text);
        }
    });
    connect(ui.Panel2, &Panel::clicked, this, &LinkController::Panel2Click);
    connect(ui.SetFeature, &QPushButton::clicked, this, &LinkController::SetFeatureClick);
    connect(ui.Panel1, &Panel::clicked, this, &LinkController::Panel1Click);
    for (int n = 1; n <= 4; ++n)
        connect(ui.COMItems[size_t(n - 1)], &QAction::triggered, this, [this, n] { selectComPort(n); });
    connect(ui.USB, &QAction::triggered, this, &LinkController::USBClick);
    connect(ui.ConTimer, &QTimer::timeout, this, &LinkController::ConTimerTimer);
}

void LinkController::Panel2Click()
{
    link.toggleConnection();
    refresh();
}

void LinkController::USBConClick()
{
    link.toggleCableReading();
    refresh();
}

void LinkController::ReadBtnClick()
{
    link.applyProbe();
    refresh();
}

void LinkController::SetFeatureClick()
{
    link.configureCable();
    refresh();
}

void LinkController::ConTimerTimer()
{
    link.watchdogTick();
    refresh();
}

// The hidden controls are not seen, but the caption of Panel2, the ComSet menu
// and the LCD's state follow them.
void LinkController::refresh()
{
    ui.Panel2->setCaption(link.connectCaption());
    // The caption colour is reset to black on every refresh.
    ui.Panel2->setCaptionColor(Qt::black);
    ui.Comset->setEnabled(link.portsEnabled());
    ui.USBCon->setChecked(link.isReading());

    QStringList names;
    for (const DevListEntry &entry : link.deviceList())
        names << entry.text;
    QStringList shown;
    for (int i = 0; i < ui.DevListBox->count(); ++i)
        shown << ui.DevListBox->item(i)->text();
    // The list is rebuilt only when its texts differ, so an unchanged list keeps its items. The
    // current row is set on every refresh either way.
    if (shown != names) {
        ui.DevListBox->clear();
        ui.DevListBox->addItems(names);
    }
    ui.DevListBox->setCurrentRow(link.selection());
    changed();
}

// Steps the port selection on by clicking the next port's item, while not connected.
void LinkController::Panel1Click()
{
    // With no next selection nothing happens. Otherwise the item is triggered, so the same handler
    // as a menu click updates the check marks and Panel1. Ports::Usb maps to the USB item, and any
    // other number k maps to COMItems[k-1].
    if (const std::optional<int> next = link.nextPortSelection())
        (*next == Ports::Usb ? ui.USB : ui.COMItems[size_t(*next - 1)])->trigger();
}

// The port handlers run when their item is triggered (clicked); by then the
// checkable item has already toggled its own check mark.
void LinkController::selectComPort(int n)
{
    // Only the other COM items are unchecked. Item n keeps whatever check state its own trigger
    // left it in.
    for (int i = 1; i <= Ports::LastCom; ++i) {
        if (i != n)
            ui.COMItems[size_t(i - 1)]->setChecked(false);
    }
    link.selectPort(n);
    ui.Panel1->setCaption(link.portCaption());
}

void LinkController::USBClick()
{
    for (QAction *item : ui.COMItems)
        item->setChecked(false);
    link.selectPort(Ports::Usb);
    ui.Panel1->setCaption(link.portCaption());
}

/*
 * Builds the link's widgets. createPortMenu adds a ComSet menu to the menu bar with its action
 * hidden; the menu holds a COM submenu of four checkable items, a separator and a checkable USB
 * item. createStateHolders creates hidden widgets in the client area that only hold state, and
 * gives Panel1 a fixed geometry with the caption USB.
 */
#include "gui/link/LinkControls.h"

#include "gui/widgets/MenuItems.h"
#include "gui/widgets/Panel.h"

#include <QListWidget>
#include <QMenuBar>
#include <QToolButton>

void LinkControls::createPortMenu(QMenuBar *bar)
{
    Comset = bar->addMenu(QStringLiteral("ComSet"));
    Comset->setObjectName(QStringLiteral("Comset"));
    Comset->menuAction()->setVisible(false);
    COM = subMenu(Comset, QStringLiteral(" COM"), "COM");
    for (int n = 1; n <= 4; ++n) {
        const QString caption = QStringLiteral("COM%1").arg(n);
        // The caption "COM1".."COM4" also serves as the item's object name, converted to Latin-1.
        COMItems[size_t(n - 1)] = checkItem(COM, caption, caption.toLatin1().constData());
    }
    N4 = separator(Comset, "N4");
    USB = checkItem(Comset, QStringLiteral(" USB"), "USB");
}

void LinkControls::createStateHolders(QWidget *client)
{
    USBCon = new QToolButton(client);
    USBCon->setText(QStringLiteral("USB Connect"));
    USBCon->setCheckable(true);
    USBCon->hide();

    ReadBtn = new QToolButton(client);
    ReadBtn->setText(QStringLiteral("Read"));
    ReadBtn->hide();

    DevListBox = new QListWidget(client);
    DevListBox->hide();
    HistoryListBox = new QListWidget(client);
    HistoryListBox->hide();

    Panel1 = new Panel(client, Panel::Bevel::Lowered);
    Panel1->setCaption(QStringLiteral("USB"));
    Panel1->setCursor(Qt::PointingHandCursor);
    Panel1->setGeometry(24, 0, 89, 29);
    Panel1->hide();
}

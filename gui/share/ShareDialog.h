#pragma once

#include "gui/share/ShareSettings.h"

#include <QDialog>

#include <optional>

class Dialogs;
class QCheckBox;
class QLabel;
class QLineEdit;

// Tools > Share on the Network…: on or off, the address and port the page
// and API are served on, and a token every request must then carry; and
// Modbus TCP for PLCs, on or off, on the same address and a port of its own.
class ShareDialog : public QDialog
{
    Q_OBJECT
public:
    explicit ShareDialog(Dialogs &dialogs, QWidget *parent = nullptr);
    void fill(const ShareSettings &settings);
    // What the fields say, or nullopt with the reason told in a box.
    std::optional<ShareSettings> entered();
    // Closes the dialog only when the fields make sense.
    void accept() override;

    QCheckBox *on = nullptr;
    QLineEdit *address = nullptr;
    QLineEdit *port = nullptr;
    QLineEdit *token = nullptr;
    QLabel *where = nullptr; // the page's addresses as links, as the fields say them
    QCheckBox *modbusOn = nullptr;
    QLineEdit *modbusPort = nullptr;

private:
    void showWhere();
    std::optional<quint16> portIn(const QLineEdit &field);
    Dialogs &boxes;
};

/*
 * Builds the sharing dialog and moves ShareSettings in and out of it. fill puts settings into the
 * fields. showWhere runs on each edit of the address or port and on either check box; it enables
 * the fields that apply and lists the page addresses as links. entered reads the fields back and
 * checks them, telling the first problem in a box. accept goes through entered, so OK closes the
 * dialog only when the fields parse, and the caller reads entered again afterwards.
 */
#include "gui/share/ShareDialog.h"

#include "gui/widgets/Dialogs.h"
#include "platform/web/ServeAddress.h"

#include "gui/widgets/ButtonGlyphs.h"
#include <QCheckBox>

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHostInfo>
#include <QLabel>
#include <QLineEdit>

ShareDialog::ShareDialog(Dialogs &dialogs, QWidget *parent) : QDialog(parent), boxes(dialogs)
{
    setObjectName(QStringLiteral("ShareDialog"));
    setWindowTitle(QStringLiteral("Share on the Network"));
    on = new QCheckBox(QStringLiteral("Serve the reading as a web page and API"), this);
    address = new QLineEdit(this);
    address->setToolTip(QStringLiteral("127.0.0.1: this computer only; 0.0.0.0: every network it is on"));
    port = new QLineEdit(this);
    token = new QLineEdit(this);
    token->setPlaceholderText(QStringLiteral("none"));
    // The token shows as dots except while it is being edited.
    token->setEchoMode(QLineEdit::PasswordEchoOnEdit);
    where = new QLabel(this);
    // Links to copy or open, reached with Tab as with the mouse.
    where->setTextFormat(Qt::RichText);
    where->setTextInteractionFlags(Qt::TextBrowserInteraction | Qt::TextSelectableByKeyboard);
    where->setOpenExternalLinks(true);
    modbusOn = new QCheckBox(QStringLiteral("Serve the reading to PLCs over Modbus TCP (read-only, unit 1)"), this);
    modbusPort = new QLineEdit(this);
    modbusPort->setToolTip(QStringLiteral("502 needs privileges; 1502 does not"));
    // Object names let each field be found by name.
    modbusOn->setObjectName(QStringLiteral("modbusOn"));
    modbusPort->setObjectName(QStringLiteral("modbusPort"));
    on->setObjectName(QStringLiteral("on"));
    address->setObjectName(QStringLiteral("address"));
    port->setObjectName(QStringLiteral("port"));
    token->setObjectName(QStringLiteral("token"));

    auto *form = new QFormLayout(this);
    form->addRow(on);
    form->addRow(QStringLiteral("Address:"), address);
    form->addRow(QStringLiteral("Port:"), port);
    form->addRow(QStringLiteral("Token:"), token);
    form->addRow(QStringLiteral("Page:"), where);
    form->addRow(modbusOn);
    form->addRow(QStringLiteral("Modbus port:"), modbusPort);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    GiveGlyphs(*buttons);
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &ShareDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &ShareDialog::reject);
    // The token is left out because it does not change the addresses shown.
    for (QLineEdit *field : {address, port})
        connect(field, &QLineEdit::textChanged, this, &ShareDialog::showWhere);
    connect(on, &QCheckBox::toggled, this, &ShareDialog::showWhere);
    connect(modbusOn, &QCheckBox::toggled, this, &ShareDialog::showWhere);
}

void ShareDialog::fill(const ShareSettings &settings)
{
    on->setChecked(settings.on);
    address->setText(settings.address);
    port->setText(QString::number(settings.port));
    token->setText(settings.token);
    modbusOn->setChecked(settings.modbusOn);
    modbusPort->setText(QString::number(settings.modbusPort));
    // Called directly because setChecked with an unchanged state emits no toggled signal, so
    // enabling and links would otherwise keep their old look.
    showWhere();
}

void ShareDialog::showWhere()
{
    // Address, port and token follow the web check box only, and the Modbus port follows its own
    // box.
    for (QLineEdit *field : {address, port, token})
        field->setEnabled(on->isChecked());
    modbusPort->setEnabled(modbusOn->isChecked());
    QString error;
    const std::optional<ServeAddress> place =
        ParseServeAddress(JoinServeAddress(address->text().trimmed(), port->text().trimmed()), &error);
    // Web sharing off shows "not served". Sharing on with an address or port that does not parse
    // shows a dash. The texts are trimmed, as entered does.
    if (!on->isChecked() || !place) {
        where->setText(on->isChecked() ? QStringLiteral("—") : QStringLiteral("not served"));
        return;
    }
    QStringList links;
    // Each address is HTML-escaped and used both as the link's target and as its visible text.
    for (const QString &page : PageAddresses(*place))
        links << QStringLiteral("<a href=\"%1\">%1</a>").arg(page.toHtmlEscaped());
    where->setText(links.join(QStringLiteral("<br>")));
}

std::optional<ShareSettings> ShareDialog::entered()
{
    ShareSettings settings;
    settings.on = on->isChecked();
    settings.address = address->text().trimmed();
    settings.token = token->text();
    settings.modbusOn = modbusOn->isChecked();
    const std::optional<quint16> webPort = portIn(*port);
    // The Modbus port is read only when the web port is good, so at most one port box is shown.
    // Both ports are checked even when sharing is off.
    const std::optional<quint16> plcPort = webPort ? portIn(*modbusPort) : std::nullopt;
    if (!webPort || !plcPort)
        return std::nullopt;
    settings.port = *webPort;
    settings.modbusPort = *plcPort;
    QString error;
    // The address is checked together with the web port. The box names the address but does not
    // show the parser's error text.
    if (!ParseServeAddress(JoinServeAddress(settings.address, QString::number(settings.port)), &error)) {
        boxes.error(QStringLiteral("The address must be a numeric address such as 127.0.0.1 or 0.0.0.0: %1")
                        .arg(settings.address));
        return std::nullopt;
    }
    return settings;
}

std::optional<quint16> ShareDialog::portIn(const QLineEdit &field)
{
    bool ok = false;
    // Trimmed and read in base 10. "0" parses but fails the lower bound; "70000" fails the upper
    // one; "-5" and "abc" fail to parse. The box shows the untrimmed text.
    const uint number = field.text().trimmed().toUInt(&ok, 10);
    if (!ok || number < 1 || number > 65535) {
        boxes.error(QStringLiteral("The port must be a number from 1 to 65535: %1").arg(field.text()));
        return std::nullopt;
    }
    return quint16(number);
}

void ShareDialog::accept()
{
    // On bad fields entered has already shown its box, and the dialog stays open.
    if (entered())
        QDialog::accept();
}

/*
 * Explains why no cable was connected, and lists the HID interfaces. noCableMessage picks one of
 * three cases from the link's selection and chosen node, and hands the --device case to
 * chosenNodeMessage, which stats the node and matches it against the device list. hostPlatformFor
 * builds the real or the simulated platform and says the error when it cannot. listInterfaces
 * builds a link the way a run does and prints one tab-separated line for each device.
 */
#include "CableChoice.h"

#include "LogOptions.h"
#include "RunOutput.h"
#include "core/app/MeterSession.h"
#include "core/link/LinkControl.h"
#include "platform/HostPlatform.h"

#include <QFile>

#include <sys/stat.h>

#include <cerrno>

namespace {

QString hex4(quint16 value)
{
    // Four lower-case hex digits, zero-padded: 0x67b gives "067b".
    return QStringLiteral("%1").arg(value, 4, 16, QLatin1Char('0'));
}

// A string the device gives, on one line of one field, shown as it is
// stored: control characters, line and paragraph separators and the
// invisible format characters (bidirectional overrides among them) blanked.
QString field(QString text)
{
    for (QChar &c : text) {
        const QChar::Category category = c.category();
        // Each such character becomes one space, so the field keeps its length and cannot break
        // the line or reorder what follows it.
        if (category == QChar::Other_Control || category == QChar::Other_Format || category == QChar::Separator_Line ||
            category == QChar::Separator_Paragraph)
            c = u' ';
    }
    return text;
}

// Why the node given with --device was not taken: the system's reason it
// cannot be looked at, or what it is instead of a cable.
QString chosenNodeMessage(const LinkControl &link)
{
    const QString &node = link.chosen();
    struct stat status
    {};
    // A node that cannot be looked at gives the system's reason for stat's errno, for example a
    // missing path.
    if (::stat(QFile::encodeName(node).constData(), &status) != 0)
        return QStringLiteral("--device %1: %2").arg(node, qt_error_string(errno));
    // The node is compared through every name LinkControl::NodeNames gives it, so a stable link
    // name given with --device still matches the device it points to.
    const QStringList names = LinkControl::NodeNames(node);
    for (const DevListEntry &entry : link.deviceList()) {
        THidDevice *device = entry.device.get();
        if (device && names.contains(LinkControl::NodeOf(device)))
            return QStringLiteral("--device %1 is not the interface cable \"%2\": it is \"%3\" (%4:%5)")
                .arg(node, LinkControl::CableName, field(entry.text), hex4(device->Attributes.VendorID),
                     hex4(device->Attributes.ProductID));
    }
    // The node exists but no listed device has it.
    return QStringLiteral("--device %1 is not a HID interface found on this system (see mx840-log --list)").arg(node);
}

} // namespace

QString noCableMessage(const LinkControl &link)
{
    // No cable was selected but --device named a node: the reason is about that node.
    if (link.selection() < 0 && !link.chosen().isEmpty())
        return chosenNodeMessage(link);
    if (link.selection() < 0) {
        QStringList alike;
        for (const DevListEntry &entry : link.deviceList()) {
            // Entries whose text only starts with the cable name, such as one with a serial number
            // added, are offered as candidates for --device.
            if (entry.text.startsWith(LinkControl::CableName))
                alike << QStringLiteral("\"%1\" at %2").arg(entry.text, LinkControl::NodeOf(entry.device.get()));
        }
        QString message = QStringLiteral("no interface cable \"%1\" found").arg(LinkControl::CableName);
        if (!alike.isEmpty())
            message += QStringLiteral("; found %1, listed under another name (its serial number is part of it; "
                                      "choose it with --device)")
                           .arg(alike.join(QStringLiteral(", ")));
        return message;
    }
    const THidDevice *cable = link.deviceList()[link.selection()].device.get();
    // A stored open error gives the system's message; 0, or no device, is taken as the cable being
    // held by another program.
    const int why = cable ? cable->ReadWriteOpenError : 0;
    return QStringLiteral("the interface cable at %1 could not be opened: %2")
        .arg(LinkControl::NodeOf(cable), why ? qt_error_string(why) : QStringLiteral("it is held by another program"));
}

std::unique_ptr<HostPlatform> hostPlatformFor(const LogOptions &options)
{
    QString error;
    std::unique_ptr<HostPlatform> host =
        HostPlatform::create(options.source == LogOptions::Source::Simulated, options.file, &error);
    if (!host)
        say(error);
    return host;
}

int listInterfaces(const LogOptions &options)
{
    const std::unique_ptr<HostPlatform> host = hostPlatformFor(options);
    if (!host)
        return kExitBadInput;
    THidDeviceController HidCtl(host->hid());
    MeterSession session;
    // Nobody hears the link's news: listing says nothing of its own.
    LinkControl link(session.linkSide(), HidCtl);
    // The node is chosen before the events are wired, in the same order as a live run, so the
    // selection shown is the one such a run would make.
    link.chooseNode(options.device);
    link.wireEvents();
    LineOutput output;
    for (qsizetype i = 0; i < link.deviceList().size(); ++i) {
        THidDevice *device = link.deviceList()[i].device.get();
        // An entry with no device has no node or attributes to print.
        if (!device)
            continue;
        const QStringList fields{LinkControl::NodeOf(device),
                                 hex4(device->Attributes.VendorID) + u':' + hex4(device->Attributes.ProductID),
                                 field(device->ProductName()), field(device->SerialNumber()),
                                 i == link.selection() ? QStringLiteral("yes") : QStringLiteral("no")};
        // Lines are not flushed one by one; close flushes once, and a failed write gives
        // kExitOutput.
        output.print(fields.join(u'\t').toUtf8(), false);
    }
    return output.close() ? 0 : kExitOutput;
}

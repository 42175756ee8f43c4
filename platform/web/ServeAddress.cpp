/*
 * Reads, writes and expands the [ADDR:]PORT form of a listening address. ParseServeAddress splits
 * text at its last colon, strips IPv6 brackets and checks the port and then the address. text()
 * and JoinServeAddress write the same form back, bracketing IPv6. PageAddresses turns a wildcard
 * address into URLs built from this machine's own addresses.
 */
#include "ServeAddress.h"

#include <QNetworkInterface>

QString ServeAddress::text() const
{
    const QString host = address.protocol() == QAbstractSocket::IPv6Protocol
                             ? QStringLiteral("[%1]").arg(address.toString())
                             : address.toString();
    return QStringLiteral("%1:%2").arg(host).arg(port);
}

std::optional<ServeAddress> ParseServeAddress(const QString &text, QString *error)
{
    ServeAddress where;
    // The last colon is the port's colon even in "[::1]:8080". With no colon, colon is -1, so the
    // whole text is the port and the address keeps its LocalHost default.
    const qsizetype colon = text.lastIndexOf(u':');
    QString host = colon < 0 ? QString() : text.left(colon);
    const QString portText = text.mid(colon + 1);
    if (host.startsWith(u'[') && host.endsWith(u']')) {
        host = host.mid(1, host.size() - 2);
    } else if (host.contains(u':')) {
        *error = QStringLiteral("needs an IPv6 address in brackets ([::1]:PORT), not \"%1\"").arg(text);
        return std::nullopt;
    }
    bool ok = false;
    const uint port = portText.toUInt(&ok, 10);
    if (!ok || port > 65535) {
        *error =
            QStringLiteral("needs [ADDRESS:]PORT with a port from 0 (any free one) to 65535, not \"%1\"").arg(text);
        return std::nullopt;
    }
    where.port = quint16(port);
    // Only a given host is checked, so "[]:80" fails with an empty host.
    if (colon >= 0 && !where.address.setAddress(host)) {
        *error =
            QStringLiteral("needs a numeric address (127.0.0.1, 0.0.0.0, [::1]...), not \"%1\"").arg(text.left(colon));
        return std::nullopt;
    }
    return where;
}

QString JoinServeAddress(const QString &host, const QString &port)
{
    // For example, "::1" and "8080" give "[::1]:8080", while "[::1]" is kept as it is.
    const bool bare6 = host.contains(u':') && !host.startsWith(u'[');
    return (bare6 ? u'[' + host + u']' : host) + u':' + port;
}

// The addresses another device opens the page at: an address that means
// every interface (0.0.0.0, ::) is no address to open, so the machine's own
// addresses stand for it.
QStringList PageAddresses(const ServeAddress &place)
{
    if (place.address != QHostAddress::AnyIPv4 && place.address != QHostAddress::AnyIPv6 &&
        place.address != QHostAddress::Any)
        return {QStringLiteral("http://%1/").arg(place.text())};
    QStringList pages;
    for (const QHostAddress &own : QNetworkInterface::allAddresses()) {
        // A wildcard IPv6 address takes both families; otherwise only IPv4 addresses are listed.
        const bool sameFamily =
            place.address == QHostAddress::AnyIPv6 || own.protocol() == QAbstractSocket::IPv4Protocol;
        // Link-local and scoped addresses are skipped.
        if (!sameFamily || own.isLinkLocal() || !own.scopeId().isEmpty())
            continue;
        pages << QStringLiteral("http://%1/").arg(ServeAddress{own, place.port}.text());
    }
    return pages;
}

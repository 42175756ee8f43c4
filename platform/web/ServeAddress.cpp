#include "ServeAddress.h"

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
    if (colon >= 0 && !where.address.setAddress(host)) {
        *error =
            QStringLiteral("needs a numeric address (127.0.0.1, 0.0.0.0, [::1]...), not \"%1\"").arg(text.left(colon));
        return std::nullopt;
    }
    return where;
}

QString JoinServeAddress(const QString &host, const QString &port)
{
    const bool bare6 = host.contains(u':') && !host.startsWith(u'[');
    return (bare6 ? u'[' + host + u']' : host) + u':' + port;
}

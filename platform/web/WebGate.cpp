/*
 * Checks a request's Host, Origin and Authorization headers. hostAllowed strips the port and
 * accepts IP literals, "localhost", this machine's name or a configured name. originAllowed
 * accepts a listed origin, or http(s):// followed by the Host value, which must then pass
 * hostAllowed. BearerOf extracts the token.
 */
#include "WebGate.h"

#include <QHostAddress>
#include <QHostInfo>

namespace {

// "name:port", "[v6]:port", "[v6]" or "name" without the port.
QByteArray HostWithoutPort(const QByteArray &host)
{
    if (host.startsWith('[')) {
        const qsizetype close = host.indexOf(']');
        // An unclosed bracket such as "[::1" gives an empty name, which is refused.
        return close < 0 ? QByteArray() : host.mid(1, close - 1);
    }
    const qsizetype colon = host.indexOf(':');
    // An unbracketed "::1" gives an empty name here.
    return colon < 0 ? host : host.left(colon);
}

bool SameName(const QByteArray &a, const QByteArray &b)
{
    // An empty name never matches, even an empty local name.
    return !a.isEmpty() && a.compare(b, Qt::CaseInsensitive) == 0;
}

bool MachineName(const QByteArray &name)
{
    const QByteArray local = QHostInfo::localHostName().toUtf8();
    const QByteArray domain = QHostInfo::localDomainName().toUtf8();
    return SameName(name, local) || (!domain.isEmpty() && SameName(name, local + '.' + domain));
}

} // namespace

bool WebGate::hostAllowed(const QByteArray &host) const
{
    if (host.isEmpty())
        return true;
    const QByteArray name = HostWithoutPort(host.trimmed());
    if (name.isEmpty())
        return false;
    if (!QHostAddress(QString::fromLatin1(name)).isNull())
        return true;
    if (SameName(name, "localhost") || MachineName(name))
        return true;
    return std::any_of(names.begin(), names.end(), [&](const QByteArray &given) { return SameName(name, given); });
}

bool WebGate::originAllowed(const QByteArray &origin, const QByteArray &host) const
{
    if (origin.isEmpty())
        return true;
    for (const QByteArray &given : origins)
        if (SameName(origin, given))
            return true;
    for (const QByteArray &scheme : {QByteArray("http://"), QByteArray("https://")})
        if (origin.startsWith(scheme) && SameName(origin.mid(scheme.size()), host.trimmed()))
            return hostAllowed(host);
    return false;
}

QByteArray BearerOf(const QByteArray &authorization)
{
    const QByteArray field = authorization.trimmed();
    const qsizetype blank = field.indexOf(' ');
    // "Bearer abc" gives "abc", while "Basic x" or a field with no blank gives empty.
    if (blank < 0 || !SameName(field.left(blank), "Bearer"))
        return {};
    return field.mid(blank + 1).trimmed();
}

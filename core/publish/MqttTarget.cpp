#include "core/publish/MqttTarget.h"

#include <QUrl>

QString MqttTarget::broker() const
{
    const QString shownHost = host.contains(u':') ? u'[' + host + u']' : host; // an IPv6 address
    return QStringLiteral("%1:%2").arg(shownHost).arg(port);
}

std::optional<MqttTarget> ParseMqttUrl(const QString &url, QString *error)
{
    const QUrl parsed(url, QUrl::StrictMode);
    const auto refuse = [&](const QString &why) {
        *error = QStringLiteral("--mqtt %1: %2").arg(url, why);
        return std::nullopt;
    };
    const QString scheme = parsed.scheme();
    if (!parsed.isValid() || (scheme != u"mqtt" && scheme != u"mqtts"))
        return refuse(QStringLiteral("give mqtt://[user@]host[:port]/prefix or mqtts://…"));
    if (!parsed.password().isEmpty())
        return refuse(QStringLiteral("give the password in the environment variable MX840_MQTT_PASSWORD, "
                                     "not in the URL, where ps shows it"));
    if (parsed.host().isEmpty())
        return refuse(QStringLiteral("the URL names no host"));
    if (parsed.hasQuery() || parsed.hasFragment())
        return refuse(QStringLiteral("the URL has no place for a query or a fragment"));
    MqttTarget target;
    target.tls = scheme == u"mqtts";
    target.host = parsed.host();
    target.port = quint16(parsed.port(target.tls ? 8883 : 1883));
    if (target.port == 0)
        return refuse(QStringLiteral("port 0 is no port"));
    target.user = parsed.userName();
    QString prefix = parsed.path(QUrl::FullyDecoded).mid(1);
    while (prefix.endsWith(u'/'))
        prefix.chop(1);
    if (prefix.isEmpty())
        return refuse(QStringLiteral("give the topic prefix after the host, e.g. mqtt://host/plant/mx840"));
    if (prefix.contains(u'+') || prefix.contains(u'#') || prefix.contains(QChar(0)))
        return refuse(QStringLiteral("a topic prefix cannot hold the wildcards + and #"));
    target.prefix = prefix;
    return target;
}

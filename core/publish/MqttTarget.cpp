/*
 * Turns the --mqtt URL into an MqttTarget, or refuses it with a message naming the URL and the
 * reason: a scheme other than mqtt or mqtts, a password in the URL, no host, a query or fragment,
 * port 0, or a topic prefix a broker would not take. Messages show the URL with any possible
 * password cut out, and broker() names the broker as host:port.
 */
#include "core/publish/MqttTarget.h"

#include <QUrl>

namespace {

// The topics are the prefix and one of these; the longest counts against
// MQTT's 65,535-byte limit on a topic.
constexpr qsizetype kLongestSuffixBytes = sizeof("/reading") - 1;
// With the 8-byte suffix, a prefix may be at most 65,527 UTF-8 bytes long.
constexpr qsizetype kMostTopicBytes = 65535;

// The URL as a message may show it: whatever could be a password (from the
// first colon after "//" to the last "@") is left out.
QString withoutPassword(const QString &url)
{
    const qsizetype start = url.indexOf(QStringLiteral("//"));
    const qsizetype at = url.lastIndexOf(u'@');
    if (start < 0 || at < start)
        return url;
    const qsizetype colon = url.indexOf(u':', start);
    if (colon < 0 || colon > at)
        return url;
    return url.left(colon) + url.mid(at);
}

// Why a prefix cannot start a topic the broker takes from a client, or empty.
QString prefixFault(const QString &prefix)
{
    if (prefix.startsWith(u'$'))
        return QStringLiteral("topics starting with $ are the broker's own; give a prefix without it");
    if (prefix.contains(u'+') || prefix.contains(u'#'))
        return QStringLiteral("a topic prefix cannot hold the wildcards + and #");
    if (!prefix.isValidUtf16())
        return QStringLiteral("a topic prefix must be valid Unicode");
    for (const QChar c : prefix) {
        // Refuses C0 controls, DEL, the C1 controls (U+007F to U+009F) and non-characters. The
        // message names the first one found in at least four hex digits.
        if (c.unicode() < 0x20 || (c.unicode() >= 0x7f && c.unicode() <= 0x9f) || c.isNonCharacter())
            return QStringLiteral("a topic prefix cannot hold control characters or non-characters (U+%1)")
                .arg(QString::number(c.unicode(), 16).toUpper().rightJustified(4, u'0'));
    }
    // The length is counted in UTF-8 bytes, as MQTT measures topics, not in UTF-16 units.
    const qsizetype bytes = prefix.toUtf8().size();
    if (bytes + kLongestSuffixBytes > kMostTopicBytes)
        return QStringLiteral("the topic prefix is %1 bytes long; with \"/reading\" a topic is at most %2 bytes")
            .arg(bytes)
            .arg(kMostTopicBytes);
    return {};
}

} // namespace

QString MqttTarget::broker() const
{
    // An IPv6 address is put in brackets, so "::1" on port 1883 is shown as "[::1]:1883".
    const QString shownHost = host.contains(u':') ? u'[' + host + u']' : host; // an IPv6 address
    return QStringLiteral("%1:%2").arg(shownHost).arg(port);
}

std::optional<MqttTarget> ParseMqttUrl(const QString &url, QString *error)
{
    const QUrl parsed(url, QUrl::StrictMode);
    // Every refusal writes through `error`, so a caller must pass a non-null pointer.
    const auto refuse = [&](const QString &why) {
        *error = QStringLiteral("--mqtt %1: %2").arg(withoutPassword(url), why);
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
    // When the URL gives no port, mqtts takes 8883 and mqtt takes 1883.
    target.port = quint16(parsed.port(target.tls ? 8883 : 1883));
    if (target.port == 0)
        return refuse(QStringLiteral("port 0 is no port"));
    target.user = parsed.userName();
    // The prefix is the decoded path without its leading and trailing slashes: "/plant/mx840//"
    // gives "plant/mx840", while "/" alone leaves nothing and is refused.
    QString prefix = parsed.path(QUrl::FullyDecoded).mid(1);
    while (prefix.endsWith(u'/'))
        prefix.chop(1);
    if (prefix.isEmpty())
        return refuse(QStringLiteral("give the topic prefix after the host, e.g. mqtt://host/plant/mx840"));
    if (const QString fault = prefixFault(prefix); !fault.isEmpty())
        return refuse(fault);
    target.prefix = prefix;
    return target;
}

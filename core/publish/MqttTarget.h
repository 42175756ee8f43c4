#pragma once

#include <QString>

#include <optional>

// Where readings are published: an MQTT broker and the topic prefix, as a
// URL mqtt://[user@]host[:port]/prefix (mqtts:// for TLS). The password is
// never part of the URL: a command line is visible to every user (ps).
struct MqttTarget
{
    QString host;
    quint16 port = 0;
    QString user; // empty: no login
    QString prefix;
    bool tls = false;

    QString readingTopic() const { return prefix + QStringLiteral("/reading"); }
    QString statusTopic() const { return prefix + QStringLiteral("/status"); }
    QString alarmTopic() const { return prefix + QStringLiteral("/alarm"); }
    QString captureTopic() const { return prefix + QStringLiteral("/capture"); }
    QString runTopic() const { return prefix + QStringLiteral("/run"); }
    // host:port, as messages name the broker.
    QString broker() const;
};

// nullopt with `error` set when `url` is not such a URL.
std::optional<MqttTarget> ParseMqttUrl(const QString &url, QString *error);

#pragma once

#include "ServeAddress.h"
#include "WebGate.h"
#include "core/serve/WebAnswers.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

class MeterSession;

// The read-only web side of a session: the page, the JSON API, the
// Prometheus metrics and the live messages over a WebSocket, one subscriber
// of the session's outlet. Bounded: at most kMostClients connections and
// kMostClientsPerPeer from one address (the next is answered 503), requests
// of at most kMostRequestBytes that finish within kRequestSeconds of the
// connection or of their first byte, and a live client that leaves
// kMostWaitingBytes unread is dropped, one whose frames break the protocol
// (unmasked, too large) is closed with its code; none of it ever holds up
// the session.
// Requests under a host name it does not know (421) and live clients opened
// by another site's page (403) are refused.
class WebServer : public QObject
{
public:
    static constexpr int kMostClients = 64;
    static constexpr qint64 kMostRequestBytes = 64 * 1024;
    static constexpr qint64 kMostWaitingBytes = 1024 * 1024;
    static constexpr int kMostClientsPerPeer = kMostClients / 4;
    static constexpr int kRequestSeconds = 5;
    static constexpr int kIdleSeconds = 60;
    static constexpr std::chrono::milliseconds kWatchEvery{100};

    struct Settings
    {
        ServeAddress where;
        QByteArray token; // when set, every request must carry it
        WebGate gate{};
        // A live client that has not answered one ping by the next is dropped.
        std::chrono::milliseconds pingEvery = std::chrono::seconds(30);
    };
    WebServer(MeterSession &session, RunFigures &figures, Settings settings, QObject *parent = nullptr);
    ~WebServer() override;

    // Starts listening; false with the reason when the port cannot be had.
    // Until it follows, the API answers from the session as it stands.
    bool listen(QString *error);
    // Subscribes to the session's outlet: live clients hear the news from
    // now on (a frame's message carries the alarm as that frame left it).
    void follow();
    quint16 port() const;
    int liveClients() const;
    // Connections held, live clients among them.
    int connections() const;

private:
    class Front;
    std::unique_ptr<Front> front;
};

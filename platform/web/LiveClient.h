#pragma once

#include "core/serve/WebSocketFrames.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QTcpSocket>

#include <functional>

// One client of the live messages, on a connection the web server has
// switched to WebSocket frames and handed over. It answers the client's
// pings and close, checks every frame it sends (a fault closes the
// connection with its code), drops a client that leaves more than
// `mostUnsentBytes` unread, and tells the server once when it is no longer
// live, however that came; it deletes itself when the connection has ended.
class LiveClient : public QObject
{
public:
    static constexpr qsizetype kMostMessageBytes = 4096;

    LiveClient(QTcpSocket *connection, qint64 mostUnsent, std::function<void(LiveClient *)> whenGone, QObject *parent);
    ~LiveClient() override;

    // A frame made once for every client (WebSocketFrame).
    void sendFrame(const QByteArray &frame);
    // Sends a ping to be answered with the same payload; false when the one
    // before it was never answered (the client is then dropped, not pinged).
    bool ping(const QByteArray &payload);
    // Whether the bytes not yet taken by the connection (after handing over
    // what it takes at once) are within the bound; if not, the client is
    // dropped. A client's unsent bytes grow with what it sends too (each of
    // its pings is answered), so this is asked on a timer as well.
    bool keepsUp();
    // Ends the connection now, without a close frame.
    void abort();
    // The server is going: what is queued for the client and a close frame
    // (1001) are handed to the connection, which the system sends on once
    // this client is deleted.
    void sayGoingAway();

private:
    void readFrames();
    void closeWith(quint16 code, const QString &reason);
    void leave();

    QPointer<QTcpSocket> socket;
    qint64 mostUnsentBytes;
    std::function<void(LiveClient *)> leaves;
    WebSocketFrameCheck frames{kMostMessageBytes};
    QByteArray awaitedPong;
    bool pingAnswered = true;
    bool closing = false;
};

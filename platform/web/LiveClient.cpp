#include "LiveClient.h"

#include <QTimer>

#include <chrono>

#include <sys/socket.h>

namespace {

// A client that does not take our close frame within this is cut off.
constexpr std::chrono::seconds kClosingSeconds{5};

// Ends the connection at once with a reset. A plain close would leave what
// the system still holds for the client (megabytes on a fast link) to be
// sent on at the pace of a client that does not read, for minutes.
void cutOff(QTcpSocket *socket)
{
    const linger resetAtClose{1, 0};
    ::setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &resetAtClose, sizeof resetAtClose);
    socket->abort();
}

} // namespace

LiveClient::LiveClient(QTcpSocket *connection, qint64 mostUnsent, std::function<void(LiveClient *)> whenGone,
                       QObject *parent)
    : QObject(parent), socket(connection), mostUnsentBytes(mostUnsent), leaves(std::move(whenGone))
{
    socket->setParent(this);
    connect(socket, &QTcpSocket::readyRead, this, &LiveClient::readFrames);
    connect(socket, &QTcpSocket::disconnected, this, [this] {
        leave();
        deleteLater();
    });
}

LiveClient::~LiveClient()
{
    if (socket)
        socket->disconnect(this);
}

void LiveClient::sendFrame(const QByteArray &frame)
{
    if (!closing)
        socket->write(frame);
}

bool LiveClient::ping(const QByteArray &payload)
{
    if (!pingAnswered)
        return false;
    pingAnswered = false;
    awaitedPong = payload;
    sendFrame(WebSocketFrame(WebSocketOpcode::Ping, payload));
    return true;
}

// What the connection takes at once is not waiting: only what is left
// after handing it over counts against the client.
bool LiveClient::keepsUp()
{
    if (socket->bytesToWrite() <= mostUnsentBytes)
        return true;
    socket->flush();
    if (socket->bytesToWrite() <= mostUnsentBytes)
        return true;
    abort();
    return false;
}

void LiveClient::abort()
{
    leave();
    cutOff(socket);
}

void LiveClient::sayGoingAway()
{
    if (!closing)
        socket->write(WebSocketCloseFrame(WebSocketClose::kGoingAway, QStringLiteral("the run ended")));
    closing = true;
    socket->flush();
}

void LiveClient::readFrames()
{
    const WebSocketFrameCheck::Verdict verdict = frames.feed(socket->readAll());
    for (const WebSocketFrameCheck::Message &message : verdict.messages) {
        if (closing)
            return;
        switch (message.opcode) {
        case WebSocketOpcode::Ping: sendFrame(WebSocketFrame(WebSocketOpcode::Pong, message.payload)); break;
        case WebSocketOpcode::Pong:
            // Only the answer to our own last ping counts: a pong sent
            // unasked now and then must not keep a client that never reads.
            if (message.payload == awaitedPong)
                pingAnswered = true;
            break;
        case WebSocketOpcode::Close: closeWith(WebSocketClose::kNormal, {}); break;
        default: // what a client says is not listened to
            break;
        }
    }
    if (verdict.refusal)
        closeWith(verdict.refusal->code, verdict.refusal->why);
    else
        keepsUp();
}

// Our close frame, then the connection ends once it is sent (the server
// closes first, as the protocol has it).
void LiveClient::closeWith(quint16 code, const QString &reason)
{
    if (closing)
        return;
    socket->write(WebSocketCloseFrame(code, reason));
    closing = true;
    leave();
    socket->disconnectFromHost();
    QTimer::singleShot(kClosingSeconds, socket, [socket = socket] { cutOff(socket); });
}

void LiveClient::leave()
{
    if (auto told = std::exchange(leaves, nullptr))
        told(this);
}

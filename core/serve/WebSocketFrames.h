#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <optional>

// The server's side of a WebSocket connection (RFC 6455), as the live
// messages use it: frames out unmasked and whole, frames in checked as they
// come, the opening handshake answered.
enum class WebSocketOpcode : quint8 {
    Continuation = 0x0,
    Text = 0x1,
    Binary = 0x2,
    Close = 0x8,
    Ping = 0x9,
    Pong = 0xA
};

namespace WebSocketClose {
constexpr quint16 kNormal = 1000;
constexpr quint16 kGoingAway = 1001;
constexpr quint16 kProtocolError = 1002;
constexpr quint16 kTooBig = 1009;
} // namespace WebSocketClose

// One frame from the server: FIN set, no mask.
QByteArray WebSocketFrame(WebSocketOpcode opcode, QByteArrayView payload);
// A close frame with its code and a short reason (cut to what a control frame holds).
QByteArray WebSocketCloseFrame(quint16 code, const QString &reason = {});

// What is wrong with a request to open a live connection, given its
// Sec-WebSocket-Version and Sec-WebSocket-Key; nothing when it can be taken.
std::optional<QString> WebSocketOpeningFault(const QByteArray &version, const QByteArray &key);
// The answer that switches an opening request's connection to frames.
QByteArray WebSocketSwitchingAnswer(const QByteArray &key);

// A client's frames, checked as they come and gathered into whole messages;
// control frames pass as they arrive, even between the pieces of a message.
// Every frame must be masked, use no reserved bit or opcode, and keep to the
// sizes: a control frame within 125 bytes, a message within `mostBytes`.
// The first fault is final: it says the code and reason to close with.
class WebSocketFrameCheck
{
public:
    struct Message
    {
        WebSocketOpcode opcode = WebSocketOpcode::Text; // Text, Binary or a control frame's
        QByteArray payload;                             // unmasked
    };
    struct Refusal
    {
        quint16 code = WebSocketClose::kProtocolError;
        QString why;
    };
    struct Verdict
    {
        QList<Message> messages; // the whole messages and control frames, in order
        std::optional<Refusal> refusal;
    };

    explicit WebSocketFrameCheck(qsizetype mostMessageBytes) : mostBytes(mostMessageBytes) {}
    Verdict feed(QByteArrayView bytes);
    bool refused() const { return failed; }

private:
    struct Header
    {
        bool fin = false;
        WebSocketOpcode opcode = WebSocketOpcode::Continuation;
        qsizetype headerSize = 0;
        quint64 payloadSize = 0;
    };
    // The header at the front of `bytes`: nothing until it has all come.
    std::optional<Header> headerOf(QByteArrayView bytes, std::optional<Refusal> &fault) const;
    std::optional<Refusal> checkStart(quint8 first, quint8 second) const;
    std::optional<Refusal> take(const Header &header, QByteArray payload, QList<Message> &messages);

    qsizetype mostBytes;
    QByteArray pending;              // the start of a frame not yet whole
    bool messageOpen = false;        // a message's first piece came, not its last
    WebSocketOpcode messageOpcode{}; // and what it is
    QByteArray message;              // its pieces so far
    bool failed = false;
};

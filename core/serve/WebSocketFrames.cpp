/*
 * Turns a live connection into WebSocket traffic for the server side: it checks the opening
 * request, builds the switching answer, writes unmasked frames out, and reads the client's frames
 * in. WebSocketFrameCheck::feed is the only way in for incoming bytes. Each call joins them to any
 * partial frame kept in `pending`, reads one frame at a time through headerOf (which calls
 * checkStart), unmasks each whole payload, and hands it to take, which gathers fragmented messages
 * in `message`. The first refusal sets `failed`, and later feeds return an empty verdict.
 */
#include "core/serve/WebSocketFrames.h"

#include <QCryptographicHash>

namespace {

// The 7-bit length field holds sizes up to 125; kLength16 and kLength64 mark a 2- or 8-byte
// big-endian length after it.
constexpr quint8 kFin = 0x80;
constexpr quint8 kReservedBits = 0x70;
constexpr quint8 kMasked = 0x80;
constexpr quint8 kLength16 = 126;
constexpr quint8 kLength64 = 127;
constexpr qsizetype kMostControlPayload = 125;
constexpr qsizetype kMaskSize = 4;

bool isControl(WebSocketOpcode opcode)
{
    return quint8(opcode) >= 0x8;
}

bool knownOpcode(quint8 code)
{
    // Only 0x0–0x2 (data) and 0x8–0xA (control) are defined; the rest are reserved and refused.
    return code <= 0x2 || (code >= 0x8 && code <= 0xA);
}

// The codes an endpoint may send in a close frame: the defined ones that are
// not reserved for the endpoint's own use, and those for applications.
bool sendableCloseCode(quint16 code)
{
    // Leaves out 1004–1006 and 1012–2999, which a close frame on the wire may not carry.
    return (code >= 1000 && code <= 1003) || (code >= 1007 && code <= 1011) || (code >= 3000 && code <= 4999);
}

quint64 bigEndian(QByteArrayView bytes)
{
    quint64 value = 0;
    // Most significant byte first; for example, bytes 0x01 0x2C give 300.
    for (char byte : bytes)
        value = value << 8 | quint8(byte);
    return value;
}

WebSocketFrameCheck::Refusal protocolError(const char *why)
{
    return {WebSocketClose::kProtocolError, QString::fromLatin1(why)};
}

} // namespace

QByteArray WebSocketFrame(WebSocketOpcode opcode, QByteArrayView payload)
{
    QByteArray frame;
    // Ten bytes is the longest header an unmasked server frame needs: two, plus eight for the
    // length.
    frame.reserve(payload.size() + 10);
    frame.append(char(kFin | quint8(opcode)));
    const quint64 size = quint64(payload.size());
    // For example, a 300-byte payload takes the 16-bit form: 126, then 0x01 and 0x2C.
    if (size < kLength16) {
        frame.append(char(size));
    } else if (size <= 0xffff) {
        frame.append(char(kLength16));
        frame.append(char(size >> 8));
        frame.append(char(size & 0xff));
    } else {
        frame.append(char(kLength64));
        for (int shift = 56; shift >= 0; shift -= 8)
            frame.append(char((size >> shift) & 0xff));
    }
    frame.append(payload);
    return frame;
}

QByteArray WebSocketCloseFrame(quint16 code, const QString &reason)
{
    QByteArray payload;
    payload.append(char(code >> 8));
    payload.append(char(code & 0xff));
    // The code takes two bytes, so the reason is cut to 123 bytes of UTF-8 and the payload stays
    // within a control frame's 125.
    payload.append(reason.toUtf8().left(kMostControlPayload - 2));
    return WebSocketFrame(WebSocketOpcode::Close, payload);
}

std::optional<QString> WebSocketOpeningFault(const QByteArray &version, const QByteArray &key)
{
    if (version.trimmed() != "13")
        return QStringLiteral("live messages speak WebSocket version 13 (Sec-WebSocket-Version: 13)");
    // Bad base64 characters make the decoding fail rather than being skipped; 16 bytes is 24
    // base64 characters.
    const auto decoded = QByteArray::fromBase64Encoding(key.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != 16)
        return QStringLiteral("Sec-WebSocket-Key must be 16 bytes in base64");
    return std::nullopt;
}

QByteArray WebSocketSwitchingAnswer(const QByteArray &key)
{
    static const QByteArray kGuid = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
    // The accept value is the base64 SHA-1 of the key as sent (trimmed, not decoded) with the
    // protocol's fixed GUID appended; the client works out the same and compares.
    const QByteArray accept = QCryptographicHash::hash(key.trimmed() + kGuid, QCryptographicHash::Sha1).toBase64();
    return "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
           "Sec-WebSocket-Accept: " +
           accept + "\r\n\r\n";
}

std::optional<WebSocketFrameCheck::Refusal> WebSocketFrameCheck::checkStart(quint8 first, quint8 second) const
{
    // Reserved bits need an extension, and the switching answer agrees to none.
    if (first & kReservedBits)
        return protocolError("reserved bits set: no extension was agreed");
    if (!knownOpcode(first & 0x0f))
        return protocolError("an opcode WebSocket does not define");
    if (!(second & kMasked))
        return protocolError("a client's frames must be masked");
    // Control frames may not be split, and a length marker of 126 or 127 (an extended length) is
    // over 125 and refused.
    if (isControl(WebSocketOpcode(first & 0x0f)) && (!(first & kFin) || (second & 0x7f) > kMostControlPayload))
        return protocolError("a control frame must be whole and within 125 bytes");
    return std::nullopt;
}

std::optional<WebSocketFrameCheck::Header> WebSocketFrameCheck::headerOf(QByteArrayView bytes,
                                                                         std::optional<Refusal> &fault) const
{
    // Too few bytes yet: no header and no fault, so the caller waits for more.
    if (bytes.size() < 2)
        return std::nullopt;
    const quint8 first = quint8(bytes[0]);
    const quint8 second = quint8(bytes[1]);
    // The first two bytes are checked as soon as they arrive, so a bad frame is refused before its
    // length bytes come.
    if ((fault = checkStart(first, second)))
        return std::nullopt;
    Header header;
    header.fin = first & kFin;
    header.opcode = WebSocketOpcode(first & 0x0f);
    const quint8 length = second & 0x7f;
    const qsizetype lengthSize = length == kLength16 ? 2 : length == kLength64 ? 8 : 0;
    // The four mask bytes are counted in, since checkStart has already required every client frame
    // to be masked.
    header.headerSize = 2 + lengthSize + kMaskSize;
    if (bytes.size() < 2 + lengthSize)
        return std::nullopt;
    header.payloadSize = lengthSize == 0 ? length : bigEndian(bytes.sliced(2, lengthSize));
    // For a continuation, the room is what the message has left; with mostBytes 1000 and 700 bytes
    // gathered, a piece of 301 bytes is refused as too big before its payload arrives. Control
    // frames skip this check, since checkStart already limits them to 125.
    const quint64 room = quint64(mostBytes - (header.opcode == WebSocketOpcode::Continuation ? message.size() : 0));
    if (!isControl(header.opcode) && header.payloadSize > room) {
        fault = Refusal{WebSocketClose::kTooBig, QStringLiteral("a message may be at most %1 bytes").arg(mostBytes)};
        return std::nullopt;
    }
    if (bytes.size() < header.headerSize)
        return std::nullopt;
    return header;
}

std::optional<WebSocketFrameCheck::Refusal> WebSocketFrameCheck::take(const Header &header, QByteArray payload,
                                                                      QList<Message> &messages)
{
    if (isControl(header.opcode)) {
        // A close payload is either empty or a two-byte code plus reason, so a single byte can be
        // neither.
        if (header.opcode == WebSocketOpcode::Close && payload.size() == 1)
            return protocolError("a close frame's code takes two bytes");
        if (header.opcode == WebSocketOpcode::Close && payload.size() >= 2 &&
            !sendableCloseCode(quint16(bigEndian(QByteArrayView(payload).first(2)))))
            return protocolError("a close code no endpoint may send");
        // Control frames pass straight through and leave messageOpen alone, so they may come
        // between the pieces of a message.
        messages << Message{header.opcode, std::move(payload)};
        return std::nullopt;
    }
    const bool continuation = header.opcode == WebSocketOpcode::Continuation;
    // A continuation is valid only while a message is open, and a Text or Binary frame only while
    // none is.
    if (continuation != messageOpen)
        return protocolError(continuation ? "a continuation with no message begun"
                                          : "a new message before the last one ended");
    if (!continuation) {
        messageOpen = true;
        messageOpcode = header.opcode;
    }
    message += payload;
    if (header.fin) {
        // std::exchange hands over the gathered pieces and leaves `message` empty for the next
        // one.
        messages << Message{messageOpcode, std::exchange(message, {})};
        messageOpen = false;
    }
    return std::nullopt;
}

WebSocketFrameCheck::Verdict WebSocketFrameCheck::feed(QByteArrayView bytes)
{
    Verdict verdict;
    if (failed)
        return verdict;
    // What is left over is less than a frame: joining it to what came copies
    // little, and the frames are then read in place.
    const QByteArray joined = pending.isEmpty() ? QByteArray() : QByteArray(pending).append(bytes);
    const QByteArrayView data = pending.isEmpty() ? bytes : QByteArrayView(joined);
    qsizetype at = 0;
    while (at < data.size()) {
        const QByteArrayView rest = data.sliced(at);
        std::optional<Refusal> fault;
        const std::optional<Header> header = headerOf(rest, fault);
        // The frame is read only once its header and all payloadSize bytes are here.
        if (!fault && header && quint64(rest.size() - header->headerSize) >= header->payloadSize) {
            const QByteArrayView mask = rest.sliced(header->headerSize - kMaskSize, kMaskSize);
            QByteArray payload = rest.sliced(header->headerSize, qsizetype(header->payloadSize)).toByteArray();
            // Unmasking XORs each byte i with mask byte i % 4.
            for (qsizetype i = 0; i < payload.size(); ++i)
                payload[i] = char(payload[i] ^ mask[i % kMaskSize]);
            at += header->headerSize + qsizetype(header->payloadSize);
            fault = take(*header, std::move(payload), verdict.messages);
            if (!fault)
                continue;
        }
        // Whether the fault came from the header or from take, the connection is done: `pending`
        // is dropped and later feeds return nothing. Messages read earlier in this call still come
        // back alongside the refusal.
        if (fault) {
            failed = true;
            pending.clear();
            verdict.refusal = std::move(fault);
            return verdict;
        }
        break; // the frame has not all come
    }
    // Keeps the unread start of the next frame; this is empty when every byte was used.
    pending = data.sliced(at).toByteArray();
    return verdict;
}

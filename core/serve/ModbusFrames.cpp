/*
 * Cuts a Modbus TCP byte stream into whole requests and answers the ones that need no server. feed
 * keeps the partial frame between calls and checks each header as soon as its seven bytes are in.
 * Each completed frame goes to whole, which either builds an exception answer through answerWith
 * or leaves the frame for the server. Verdict::answers collects the answers made here.
 */
#include "core/serve/ModbusFrames.h"

#include <algorithm>

namespace {

constexpr quint8 kIllegalDataValue = 0x03;
constexpr quint8 kGatewayTargetFailed = 0x0B;
constexpr quint8 kExceptionFlag = 0x80;

// The read functions (coils, discrete inputs, holding and input registers)
// take a start and a count: four bytes of data.
bool malformedRead(const QByteArray &pdu)
{
    // The PDU holds at least the function code, since checkHeader refuses a length under 2. A read
    // needs function + start + count = 1 + 2 + 2 = 5 bytes; other functions are not judged here.
    const quint8 function = quint8(pdu[0]);
    return function >= 0x01 && function <= 0x04 && pdu.size() != 5;
}

QByteArray exceptionPdu(const QByteArray &pdu, quint8 code)
{
    // An exception answer repeats the function code with its high bit set, followed by the
    // exception code.
    const char exception[] = {char(quint8(pdu[0]) | kExceptionFlag), char(code)};
    return QByteArray(exception, sizeof exception);
}

} // namespace

QByteArray ModbusFrame::answerWith(const QByteArray &response) const
{
    // The length field counts the unit byte too, so a 3-byte response gives 4.
    const quint16 length = quint16(response.size() + 1);
    const char header[] = {char(transaction >> 8), char(transaction & 0xff), 0,         0,
                           char(length >> 8),      char(length & 0xff),      char(unit)};
    return QByteArray(header, sizeof header) + response;
}

QByteArrayList ModbusFrameCheck::Verdict::answers() const
{
    QByteArrayList given;
    for (const ModbusFrame &each : frames)
        if (!each.answer.isEmpty())
            given << each.answer;
    return given;
}

std::optional<QString> ModbusFrameCheck::checkHeader() const
{
    if (word(2) != 0)
        return QStringLiteral("protocol %1 is not Modbus").arg(word(2));
    if (word(4) < 2 || word(4) > kLongestLength)
        return QStringLiteral("a length of %1 bytes is no request's").arg(word(4));
    return std::nullopt;
}

ModbusFrame ModbusFrameCheck::whole() const
{
    ModbusFrame request;
    request.transaction = word(0);
    request.unit = quint8(frame[6]);
    request.pdu = frame.mid(kHeaderSize);
    if (!ours(request.unit))
        request.answer = request.answerWith(exceptionPdu(request.pdu, kGatewayTargetFailed));
    else if (malformedRead(request.pdu))
        request.answer = request.answerWith(exceptionPdu(request.pdu, kIllegalDataValue));
    return request;
}

ModbusFrameCheck::Verdict ModbusFrameCheck::feed(QByteArrayView bytes)
{
    Verdict verdict;
    qsizetype at = 0;
    while (at < bytes.size()) {
        // Before the header is complete only its missing bytes are taken, so the length is known
        // before any PDU byte is read. After that, bytes are taken only up to the frame's end, so
        // bytes of a following frame stay for the next pass of the loop.
        const qsizetype wanted = frameSize == 0 ? kHeaderSize - frame.size() : frameSize - frame.size();
        const qsizetype take = std::min<qsizetype>(wanted, bytes.size() - at);
        frame.append(bytes.sliced(at, take));
        at += take;
        if (frameSize == 0 && frame.size() == kHeaderSize) {
            if (std::optional<QString> why = checkHeader()) {
                // A refusal returns at once: frames completed earlier in this call are still in
                // the verdict, and the rest of the bytes is dropped.
                verdict.refusal = std::move(why);
                return verdict;
            }
            // The length counts the unit byte, which is the header's last byte; e.g. length 6
            // gives 7 - 1 + 6 = 12 bytes, a 5-byte read PDU after the header.
            frameSize = kHeaderSize - 1 + word(4);
        }
        if (frameSize != 0 && frame.size() == frameSize) {
            verdict.frames << whole();
            ++framesSeen;
            frame.clear();
            // Setting frameSize back to 0 makes the next bytes count as a new header.
            frameSize = 0;
        }
    }
    return verdict;
}

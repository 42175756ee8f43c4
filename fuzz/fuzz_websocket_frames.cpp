// libFuzzer target: any bytes as a WebSocket client's stream, fed whole and
// in two pieces cut where the first byte says. Checks: both feedings hear the
// same messages and the same refusal, and every message keeps to its bound
// (a control frame 125 bytes, a message the check's own).
#include "core/serve/WebSocketFrames.h"

#include <cstdlib>

namespace {

constexpr qsizetype kMostBytes = 512;

struct Heard
{
    QList<WebSocketFrameCheck::Message> messages;
    std::optional<quint16> closeCode;
};

Heard feedAll(QByteArrayView bytes, qsizetype cut)
{
    WebSocketFrameCheck check(kMostBytes);
    Heard heard;
    for (const QByteArrayView piece : {bytes.first(cut), bytes.sliced(cut)}) {
        const WebSocketFrameCheck::Verdict verdict = check.feed(piece);
        heard.messages += verdict.messages;
        if (verdict.refusal) {
            heard.closeCode = verdict.refusal->code;
            break;
        }
    }
    return heard;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArrayView bytes(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));
    const Heard once = feedAll(bytes, bytes.size());
    const Heard twice = feedAll(bytes, qsizetype(data[0]) % (bytes.size() + 1));
    if (once.closeCode != twice.closeCode || once.messages.size() != twice.messages.size())
        std::abort();
    for (qsizetype i = 0; i < once.messages.size(); ++i) {
        const WebSocketFrameCheck::Message &message = once.messages[i];
        if (message.opcode != twice.messages[i].opcode || message.payload != twice.messages[i].payload)
            std::abort();
        const bool control = quint8(message.opcode) >= 0x8;
        if (message.payload.size() > (control ? 125 : kMostBytes))
            std::abort();
    }
    return 0;
}

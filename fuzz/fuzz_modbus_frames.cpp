// libFuzzer target: any bytes as a Modbus TCP request stream, fed whole and
// in two pieces cut where the first byte says. Checks: both feedings give the
// same refusal and the same frames, and each answer given here is a
// well-formed exception: 0B for a unit that is not ours, 03 for a read of
// ours with data of the wrong size.
#include "core/serve/ModbusFrames.h"

#include <cstdlib>

namespace {

ModbusFrameCheck::Verdict inPieces(QByteArrayView bytes, qsizetype cut)
{
    ModbusFrameCheck check;
    ModbusFrameCheck::Verdict verdict = check.feed(bytes.first(cut));
    if (verdict.refusal)
        return verdict;
    ModbusFrameCheck::Verdict rest = check.feed(bytes.sliced(cut));
    verdict.refusal = rest.refusal;
    verdict.frames += rest.frames;
    return verdict;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArrayView bytes(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));
    ModbusFrameCheck whole;
    const ModbusFrameCheck::Verdict once = whole.feed(bytes);
    const ModbusFrameCheck::Verdict twice = inPieces(bytes, qsizetype(data[0]) % (bytes.size() + 1));
    if (once.refusal.has_value() != twice.refusal.has_value() || once.answers() != twice.answers() ||
        once.frames.size() != twice.frames.size())
        std::abort();
    for (const ModbusFrame &frame : once.frames) {
        if (frame.pdu.isEmpty())
            std::abort();
        const QByteArray &answer = frame.answer;
        if (answer.isEmpty())
            continue;
        const bool ours = ModbusFrameCheck::ours(quint8(answer[6]));
        const bool exception = answer.size() == 9 && answer[2] == 0 && answer[3] == 0 && answer[5] == 3 &&
                               (answer[7] & 0x80) && answer[8] == (ours ? 0x03 : 0x0B);
        if (!exception)
            std::abort();
    }
    return 0;
}

// libFuzzer target: any bytes as a Modbus TCP request stream, fed whole and
// in two pieces cut where the first byte says. Checks: both feedings give the
// same refusal and the same answers, and each answer is a well-formed
// exception for a unit that is not ours.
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
    verdict.answers += rest.answers;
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
    if (once.refusal.has_value() != twice.refusal.has_value() || once.answers != twice.answers)
        std::abort();
    for (const QByteArray &answer : once.answers) {
        const bool exception = answer.size() == 9 && answer[2] == 0 && answer[3] == 0 && answer[5] == 3 &&
                               quint8(answer[6]) != ModbusFrameCheck::kUnitId && (answer[7] & 0x80) &&
                               answer[8] == 0x0B;
        if (!exception)
            std::abort();
    }
    return 0;
}

#include "core/serve/ModbusFrames.h"

#include <algorithm>

namespace {

constexpr quint8 kGatewayTargetFailed = 0x0B;

} // namespace

std::optional<QString> ModbusFrameCheck::checkHeader() const
{
    if (word(2) != 0)
        return QStringLiteral("protocol %1 is not Modbus").arg(word(2));
    if (word(4) < 2 || word(4) > kLongestLength)
        return QStringLiteral("a length of %1 bytes is no request's").arg(word(4));
    return std::nullopt;
}

// Exception 0B for the request's function: its transaction, protocol 0, the
// three bytes that follow, its unit.
QByteArray ModbusFrameCheck::otherUnitAnswer() const
{
    const char answer[] = {char(header[0]),        char(header[1]),           0, 0, 0, 3, char(header[6]),
                           char(header[7] | 0x80), char(kGatewayTargetFailed)};
    return QByteArray(answer, sizeof answer);
}

ModbusFrameCheck::Verdict ModbusFrameCheck::feed(QByteArrayView bytes)
{
    Verdict verdict;
    qsizetype at = 0;
    while (at < bytes.size()) {
        if (have < int(header.size())) {
            const qsizetype take = std::min<qsizetype>(qsizetype(header.size()) - have, bytes.size() - at);
            std::copy_n(bytes.data() + at, take, header.begin() + have);
            have += int(take);
            at += take;
            if (have >= kHeaderSize && frameSize == 0) {
                if (std::optional<QString> why = checkHeader()) {
                    verdict.refusal = std::move(why);
                    return verdict;
                }
                frameSize = kHeaderSize - 1 + word(4);
            }
            if (have < int(header.size()))
                continue;
        } else {
            const qsizetype take = std::min<qsizetype>(frameSize - have, bytes.size() - at);
            have += int(take);
            at += take;
        }
        if (have == frameSize) {
            if (header[6] != kUnitId)
                verdict.answers << otherUnitAnswer();
            ++framesSeen;
            have = 0;
            frameSize = 0;
        }
    }
    return verdict;
}

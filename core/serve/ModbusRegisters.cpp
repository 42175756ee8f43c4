/*
 * Turns one ModbusReading into the 22-word register array. registersOf fills every address of the
 * map and writes each 32-bit value as two words through putHighFirst. It converts optional and
 * out-of-range inputs to fixed markers: NaN floats, the int32 minimum, or 65,535 seconds. statusOf
 * and unitCodeOf are also used on their own; statusOf packs the flags into one word by bit number.
 */
#include "core/serve/ModbusRegisters.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <utility>

namespace ModbusMap {

namespace {

constexpr qint32 kNoScaledValue = std::numeric_limits<qint32>::min();

quint32 floatWord(std::optional<double> value)
{
    // The double is narrowed to float, and the float's bits are copied unchanged into the word, so
    // a client that joins the two registers in the same order reads the IEEE value back.
    return std::bit_cast<quint32>(value ? float(*value) : std::numeric_limits<float>::quiet_NaN());
}

void putHighFirst(Registers &registers, quint16 at, quint32 word)
{
    registers[at] = quint16(word >> 16);
    registers[at + 1] = quint16(word & 0xFFFF);
}

// The value as a whole number of its last digit; none when it does not fit.
qint32 scaledValue(std::optional<double> value, int decimals)
{
    if (!value)
        return kNoScaledValue;
    // e.g. 12.34 with 2 decimals gives round(1234.0) = 1234.
    const double scaled = std::round(*value * std::pow(10.0, decimals));
    // The lowest int32 itself is excluded because it is the marker for no value.
    if (!(scaled > double(kNoScaledValue) && scaled <= double(std::numeric_limits<qint32>::max())))
        return kNoScaledValue; // NaN and infinities included
    return qint32(scaled);
}

qint16 rangeExponentOf(const QString &multiplier)
{
    static const std::pair<const char16_t *, qint16> kRanges[] = {
        {u"X 0.1", -1}, {u"X 1", 0}, {u"X 10", 1}, {u"X 100", 2}, {u"X 1000", 3}};
    for (const auto &[caption, exponent] : kRanges) {
        if (multiplier == caption)
            return exponent;
    }
    // A caption not in the table, the empty one included, counts as X 1.
    return 0;
}

quint16 wholeSeconds(std::optional<double> seconds)
{
    constexpr quint16 kMost = std::numeric_limits<quint16>::max();
    // Written as !(x >= 0) so that NaN gives 65,535, like a negative or missing value. Otherwise
    // the seconds are truncated, so 2.7 gives 2.
    if (!seconds || !(*seconds >= 0))
        return kMost;
    return quint16(std::min(std::floor(*seconds), double(kMost)));
}

quint32 saturated(qint64 count)
{
    // Negative counts become 0, and counts beyond 4,294,967,295 stay at that value.
    return quint32(std::clamp<qint64>(count, 0, std::numeric_limits<quint32>::max()));
}

} // namespace

quint16 unitCodeOf(const QString &unit)
{
    // The comparison is exact and case-sensitive, so "rpm" gives NoUnit.
    if (unit == u"RPM")
        return Rpm;
    if (unit == u"PCS" || unit == u"COUNT")
        return Count;
    return NoUnit;
}

quint16 statusOf(const ModbusReading &reading)
{
    const std::pair<StatusBit, bool> bits[] = {{Connected, reading.connected},
                                               {FrameFresh, reading.fresh},
                                               {Overload, reading.overload},
                                               {Hold, reading.hold},
                                               {Max, reading.maximum},
                                               {Min, reading.minimum},
                                               {Ave, reading.average},
                                               {LowBattery, reading.lowBattery},
                                               {AlarmAbove, reading.alarm == AlarmState::Above},
                                               {AlarmBelow, reading.alarm == AlarmState::Below},
                                               {Capturing, reading.capturing}};
    quint16 status = 0;
    // Bit n is 1 << n, so connected and fresh alone give 3.
    for (const auto &[bit, set] : bits)
        status |= set ? quint16(1U << bit) : quint16(0);
    return status;
}

Registers registersOf(const ModbusReading &reading)
{
    Registers registers{};
    const quint32 value = floatWord(reading.value);
    putHighFirst(registers, ValueFloat, value);
    // The same float bits in the opposite word order, for clients that expect the low word first.
    registers[ValueFloatLowFirst] = quint16(value & 0xFFFF);
    registers[ValueFloatLowFirst + 1] = quint16(value >> 16);
    putHighFirst(registers, ValueScaled, quint32(scaledValue(reading.value, reading.decimals)));
    // A negative decimal count is written as 0.
    registers[Decimals] = quint16(std::max(reading.decimals, 0));
    registers[UnitCode] = unitCodeOf(reading.unit);
    registers[Status] = statusOf(reading);
    // Keeps only the low 16 bits, so 70,000 frames read as 4,464.
    registers[FrameCounter] = quint16(reading.framesShown & 0xFFFF);
    putHighFirst(registers, RowsRecorded, saturated(reading.rowsRecorded));
    registers[SecondsSinceFrame] = wholeSeconds(reading.secondsSinceFrame);
    // Exponent -1 goes out as 0xFFFF, which a client reading int16 sees as -1.
    registers[RangeExponent] = quint16(rangeExponentOf(reading.rangeMultiplier));
    const std::optional<ModbusReading::Figures> &figures = reading.figures;
    // The count is written even when zero; minimum, maximum and mean are NaN unless at least one
    // number was counted.
    const bool counted = figures && figures->count > 0;
    putHighFirst(registers, UnitCount, saturated(figures ? figures->count : 0));
    putHighFirst(registers, UnitMinimum, floatWord(counted ? std::optional(figures->minimum) : std::nullopt));
    putHighFirst(registers, UnitMaximum, floatWord(counted ? std::optional(figures->maximum) : std::nullopt));
    putHighFirst(registers, UnitMean, floatWord(counted ? std::optional(figures->mean) : std::nullopt));
    return registers;
}

} // namespace ModbusMap

#pragma once

#include "core/watch/Limits.h"

#include <QString>

#include <array>
#include <optional>

// The reading as a PLC reads it over Modbus: what the registers are made of.
struct ModbusReading
{
    std::optional<double> value;             // none when the display shows no number
    int decimals = 0;                        // digits after the point
    QString unit;                            // as the session names it: RPM, PCS; empty before the first frame
    QString rangeMultiplier;                 // the dial's range, "X 0.1" to "X 1000"
    bool connected = false;                  // frames arrive (SessionLink::connected)
    bool fresh = false;                      // a frame within the last 2 s
    std::optional<double> secondsSinceFrame; // none before the first frame
    bool overload = false;
    bool hold = false;
    bool maximum = false;
    bool minimum = false;
    bool average = false;
    bool lowBattery = false;
    AlarmState alarm = AlarmState::Clear;
    bool capturing = false;
    quint64 framesShown = 0;
    qint64 rowsRecorded = 0;
    // The run's figures for the reading's unit, when it has any.
    struct Figures
    {
        qint64 count = 0;
        double minimum = 0;
        double maximum = 0;
        double mean = 0;
    };
    std::optional<Figures> figures;
};

// The register map, the same in both programs. Input registers (function 04)
// and holding registers (03) hold the same words; the status bits are also
// discrete inputs (02), bit n at address n. Words of 32-bit values are high
// word first unless said.
namespace ModbusMap {

enum Register : quint16 {
    ValueFloat = 0,         // 0-1: float32, NaN when there is no number
    ValueFloatLowFirst = 2, // 2-3: the same, low word first
    ValueScaled = 4,        // 4-5: int32, the value times 10^decimals; -2^31 when none
    Decimals = 6,
    UnitCode = 7,
    Status = 8,
    FrameCounter = 9,       // frames shown, modulo 65,536
    RowsRecorded = 10,      // 10-11: uint32, saturating
    SecondsSinceFrame = 12, // whole seconds, saturating at 65,535; 65,535 before the first frame
    RangeExponent = 13,     // int16: the range's multiplier as a power of ten (-1 for X 0.1)
    UnitCount = 14,         // 14-15: uint32, the run's numbers in the reading's unit
    UnitMinimum = 16,       // 16-17: float32, NaN while there are none
    UnitMaximum = 18,       // 18-19
    UnitMean = 20,          // 20-21
    RegisterCount = 22
};

enum StatusBit : quint16 {
    Connected = 0,
    FrameFresh = 1, // a frame within the last 2 s
    Overload = 2,
    Hold = 3,
    Max = 4,
    Min = 5,
    Ave = 6,
    LowBattery = 7,
    AlarmAbove = 8,
    AlarmBelow = 9,
    Capturing = 10,
    StatusBitCount = 11
};

// Unit codes: 0 none yet, 1 RPM, 2 COUNT (the meter's two units).
enum Unit : quint16 { NoUnit = 0, Rpm = 1, Count = 2 };

using Registers = std::array<quint16, RegisterCount>;

Registers registersOf(const ModbusReading &reading);
quint16 statusOf(const ModbusReading &reading);
quint16 unitCodeOf(const QString &unit);

} // namespace ModbusMap

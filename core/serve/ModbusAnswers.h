#pragma once

#include "core/serve/ModbusRegisters.h"

#include <functional>
#include <optional>

class MeterSession;
class RunFigures;

// What a Modbus server holds, from the session's state and its link.
class ModbusAnswers
{
public:
    // `capturing` says whether a triggered capture is open (never, without one).
    ModbusAnswers(MeterSession &session, RunFigures &figures, std::function<bool()> capturing);

    ModbusReading reading();
    ModbusMap::Registers registers() { return ModbusMap::registersOf(reading()); }

private:
    MeterSession &session;
    RunFigures &figures;
    std::function<bool()> capturing;
};

#pragma once

#include "core/common/SessionOutlet.h"
#include "core/serve/ModbusRegisters.h"

#include <functional>
#include <optional>

class MeterSession;
class RunFigures;

// What a Modbus server holds, from the session's state. It follows the
// session's outlet for what the state alone does not keep: how many frames
// were shown, when the last came, whether the cable went since.
class ModbusAnswers
{
public:
    // `capturing` says whether a triggered capture is open (never, without one).
    ModbusAnswers(MeterSession &session, RunFigures &figures, std::function<bool()> capturing);

    void hear(const SessionNews &news);
    ModbusReading reading();
    ModbusMap::Registers registers() { return ModbusMap::registersOf(reading()); }

    // For tests: milliseconds on a clock that only goes forward.
    std::function<qint64()> monotonic;

private:
    MeterSession &session;
    RunFigures &figures;
    std::function<bool()> capturing;
    std::optional<qint64> lastFrameAt;
    quint64 framesShown = 0;
    bool cableLost = false;
};

#pragma once

#include "core/serve/ModbusAnswers.h"
#include "platform/modbus/ModbusServer.h"
#include "platform/web/ServeAddress.h"

#include <functional>
#include <optional>

class MeterSession;
class RunFigures;

// A session's reading served over Modbus TCP: the server, and the registers
// it answers with, read from the session as each request comes.
class SessionModbus
{
public:
    // `capturing` says whether a triggered capture is open.
    SessionModbus(MeterSession &session, RunFigures &figures, std::function<bool()> capturing);
    SessionModbus(const SessionModbus &) = delete;
    SessionModbus &operator=(const SessionModbus &) = delete;

    // Why `where` cannot be served, when it cannot.
    std::optional<QString> listen(const ServeAddress &where);
    // Where it serves (the port taken, when 0 was asked for).
    ServeAddress address() const;
    const ModbusServer &server() const { return modbus; }

private:
    ModbusAnswers answers;
    ModbusServer modbus;
    ServeAddress served;
};

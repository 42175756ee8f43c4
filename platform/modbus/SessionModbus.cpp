/*
 * Binds a session's Modbus answers to a server. `answers` is declared, and so built, before
 * `modbus`, so the lambda the server calls at each request finds it built. listen prefixes any
 * failure with the address and records where it serves.
 */
#include "platform/modbus/SessionModbus.h"

SessionModbus::SessionModbus(MeterSession &meter, RunFigures &figures, std::function<bool()> capturing)
    : answers(meter, figures, std::move(capturing)), modbus([this] { return answers.registers(); })
{}

std::optional<QString> SessionModbus::listen(const ServeAddress &where)
{
    if (std::optional<QString> why = modbus.listen(where.address, where.port))
        return QStringLiteral("cannot serve Modbus on %1: %2").arg(where.text(), *why);
    served = where;
    served.port = modbus.port();
    return std::nullopt;
}

ServeAddress SessionModbus::address() const
{
    return served;
}

#pragma once

#include "core/serve/ModbusRegisters.h"

#include <QHostAddress>
#include <QObject>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class ReadOnlyModbusServer;
class ModbusConnections;

// The reading for PLCs: a read-only Modbus TCP server on the program's event
// loop (Qt's), unit id 1. Input registers (04) and holding registers (03)
// hold the register map, discrete inputs (02) its status bits, read from
// `registers` at each request; every other function is refused with the
// exception it calls for. Bounded: at most kMostConnections clients, an idle
// one closed after kIdleSeconds, one that leaves a request unfinished for
// kUnfinishedSeconds or lets kMostUnsent bytes of answers pile up aborted,
// and a stream that is not Modbus requests closed at its first bad header.
class ModbusServer : public QObject
{
    Q_OBJECT
public:
    static constexpr int kMostConnections = 32;
    static constexpr int kIdleSeconds = 60;
    static constexpr int kUnfinishedSeconds = 10;
    static constexpr qint64 kMostUnsent = 64 * 1024;

    using Registers = std::function<ModbusMap::Registers()>;
    explicit ModbusServer(Registers registers, QObject *parent = nullptr);
    ~ModbusServer() override;

    // Starts serving; why it cannot, when it cannot (the port taken, say).
    std::optional<QString> listen(const QHostAddress &address, quint16 port);
    // How long a client may stay silent before it is closed, for the clients
    // that connect from now on (kIdleSeconds unless set).
    void setIdleTime(std::chrono::milliseconds idle);
    // The port served on (the one taken, when 0 was asked for).
    quint16 port() const;
    int connectionCount() const;

private:
    std::unique_ptr<ReadOnlyModbusServer> server;
    ModbusConnections *connections = nullptr; // owned by the server
};

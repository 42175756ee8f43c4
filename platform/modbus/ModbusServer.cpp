#include "platform/modbus/ModbusServer.h"

#include "core/serve/ModbusFrames.h"

#include <QElapsedTimer>
#include <QModbusTcpServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <utility>

namespace {

bool readsRegisters(QModbusPdu::FunctionCode function)
{
    return function == QModbusPdu::ReadDiscreteInputs || function == QModbusPdu::ReadHoldingRegisters ||
           function == QModbusPdu::ReadInputRegisters;
}

} // namespace

// Qt's server with reads only, from the register map as it is at each request.
// The requests are cut from the stream and framed by us (so that units 0 and
// 255 reach it, and a malformed read is answered as one); Qt's server answers
// what they ask.
class ReadOnlyModbusServer : public QModbusTcpServer
{
public:
    QByteArray answer(const ModbusFrame &frame)
    {
        const QModbusRequest request(QModbusPdu::FunctionCode(quint8(frame.pdu[0])), frame.pdu.mid(1));
        const QModbusResponse response = processRequest(request);
        const quint8 function = quint8(response.functionCode()) | (response.isException() ? 0x80 : 0);
        return frame.answerWith(char(function) + response.data());
    }

    explicit ReadOnlyModbusServer(ModbusServer::Registers source) : registers(std::move(source))
    {
        setServerAddress(ModbusFrameCheck::kUnitId);
        QModbusDataUnitMap map;
        map.insert(QModbusDataUnit::DiscreteInputs, {QModbusDataUnit::DiscreteInputs, 0, ModbusMap::StatusBitCount});
        map.insert(QModbusDataUnit::InputRegisters, {QModbusDataUnit::InputRegisters, 0, ModbusMap::RegisterCount});
        map.insert(QModbusDataUnit::HoldingRegisters, {QModbusDataUnit::HoldingRegisters, 0, ModbusMap::RegisterCount});
        setMap(map);
    }

protected:
    QModbusResponse processRequest(const QModbusPdu &request) override
    {
        if (!readsRegisters(request.functionCode()))
            return QModbusExceptionResponse(request.functionCode(), QModbusExceptionResponse::IllegalFunction);
        return QModbusTcpServer::processRequest(request);
    }
    QModbusResponse processPrivateRequest(const QModbusPdu &request) override
    {
        return QModbusExceptionResponse(request.functionCode(), QModbusExceptionResponse::IllegalFunction);
    }
    bool readData(QModbusDataUnit *unit) const override
    {
        const bool bits = unit->registerType() == QModbusDataUnit::DiscreteInputs;
        const qsizetype size = bits ? qsizetype(ModbusMap::StatusBitCount) : qsizetype(ModbusMap::RegisterCount);
        const qsizetype first = unit->startAddress();
        const qsizetype count = unit->valueCount();
        if (first < 0 || count < 0 || first + count > size)
            return false;
        const ModbusMap::Registers words = registers();
        QList<quint16> values;
        values.reserve(count);
        for (qsizetype i = first; i < first + count; ++i)
            values << (bits ? quint16(words[ModbusMap::Status] >> i & 1) : words[size_t(i)]);
        unit->setValues(values);
        return true;
    }
    bool writeData(const QModbusDataUnit &) override { return false; }

private:
    ModbusServer::Registers registers;
};

// Closes a client that has sent nothing for kIdleSeconds. Hearing from it
// only notes the time: the timer is set again when it runs out early, not
// re-registered with the event loop at every request of a polling client.
class IdleWatch : public QObject
{
public:
    IdleWatch(QTcpSocket *socket, int idleMilliseconds) : QObject(socket)
    {
        timer.setSingleShot(true);
        connect(&timer, &QTimer::timeout, this, [this, socket, idleMilliseconds] {
            const qint64 quiet = lastHeard.elapsed();
            if (quiet >= idleMilliseconds)
                socket->disconnectFromHost();
            else
                timer.start(int(idleMilliseconds - quiet));
        });
        heard();
        timer.start(idleMilliseconds);
    }
    void heard() { lastHeard.start(); }

private:
    QTimer timer;
    QElapsedTimer lastHeard;
};

// Counts the clients and keeps each one within its bounds.
class ModbusConnections : public QObject, public QModbusTcpConnectionObserver
{
public:
    explicit ModbusConnections(ReadOnlyModbusServer &answering) : server(answering) {}
    int count = 0;
    int idleMilliseconds = ModbusServer::kIdleSeconds * 1000;

    bool acceptNewConnection(QTcpSocket *socket) override
    {
        if (count >= ModbusServer::kMostConnections)
            return false;
        ++count;
        sockets << socket;
        QObject::connect(socket, &QObject::destroyed, this, [this, socket] {
            --count;
            sockets.removeOne(socket);
        });
        guard(socket);
        return true;
    }

    // Qt's server frees a client's buffer when the client goes while the
    // server is there: the clients still connected go before it does.
    void closeAll()
    {
        for (QTcpSocket *socket : std::exchange(sockets, {})) {
            socket->abort();
            delete socket;
        }
    }

private:
    ReadOnlyModbusServer &server;
    QList<QTcpSocket *> sockets; // the clients connected

    // Connected before the server's own reading of the socket, so it takes
    // every byte first: Qt's server finds nothing left to read.
    void guard(QTcpSocket *socket) const
    {
        auto *check = new ModbusFrameCheck;
        QObject::connect(socket, &QObject::destroyed, [check] { delete check; });
        auto *idle = new IdleWatch(socket, idleMilliseconds);
        auto *unfinished = new QTimer(socket);
        unfinished->setSingleShot(true);
        QObject::connect(unfinished, &QTimer::timeout, socket, [socket] { socket->abort(); });
        ReadOnlyModbusServer &answering = server;
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, check, idle, unfinished, &answering] {
            idle->heard();
            const ModbusFrameCheck::Verdict verdict = check->feed(socket->readAll());
            if (verdict.refusal || socket->bytesToWrite() > ModbusServer::kMostUnsent) {
                socket->abort();
                return;
            }
            for (const ModbusFrame &frame : verdict.frames)
                socket->write(frame.answer.isEmpty() ? answering.answer(frame) : frame.answer);
            if (!check->midFrame())
                unfinished->stop();
            else if (!unfinished->isActive())
                unfinished->start(ModbusServer::kUnfinishedSeconds * 1000);
        });
    }
};

ModbusServer::ModbusServer(Registers registers, QObject *parent)
    : QObject(parent), server(std::make_unique<ReadOnlyModbusServer>(std::move(registers)))
{
    auto observer = std::make_unique<ModbusConnections>(*server);
    connections = observer.get();
    server->installConnectionObserver(observer.release()); // the server owns it
}

ModbusServer::~ModbusServer()
{
    connections->closeAll();
}

std::optional<QString> ModbusServer::listen(const QHostAddress &address, quint16 port)
{
    server->setConnectionParameter(QModbusDevice::NetworkAddressParameter, address.toString());
    server->setConnectionParameter(QModbusDevice::NetworkPortParameter, port);
    if (!server->connectDevice() || server->state() != QModbusDevice::ConnectedState)
        return server->errorString();
    return std::nullopt;
}

void ModbusServer::setIdleTime(std::chrono::milliseconds idle)
{
    connections->idleMilliseconds = int(idle.count());
}

quint16 ModbusServer::port() const
{
    const auto *tcp = server->findChild<QTcpServer *>();
    return tcp ? tcp->serverPort() : 0;
}

int ModbusServer::connectionCount() const
{
    return connections->count;
}

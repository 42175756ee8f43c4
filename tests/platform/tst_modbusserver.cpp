// The Modbus server with raw request frames from a plain TCP client: what each
// function answers, and the bounds a client meets.
#include "platform/modbus/ModbusServer.h"

#include <QElapsedTimer>
#include <QTcpSocket>
#include <QTest>

#include <memory>
#include <vector>

namespace {

// Words 0x0100 + i, and status bits 0, 2 and 10.
ModbusMap::Registers registers()
{
    ModbusMap::Registers words{};
    for (size_t i = 0; i < words.size(); ++i)
        words[i] = quint16(0x0100 + i);
    words[ModbusMap::Status] = 0b100'0000'0101;
    return words;
}

QByteArray wordsFrom(int first, int count)
{
    QByteArray bytes;
    for (int i = first; i < first + count; ++i)
        bytes += i == ModbusMap::Status ? QByteArray::fromHex("0405") : QByteArray::fromHex("01") + char(i);
    return bytes;
}

std::unique_ptr<QTcpSocket> connectedTo(quint16 port)
{
    auto socket = std::make_unique<QTcpSocket>();
    socket->connectToHost(QHostAddress::LocalHost, port);
    return socket->waitForConnected(5000) ? std::move(socket) : nullptr;
}

// What the server sends back to `request`, all of it by the time `size` bytes came.
QByteArray answerTo(QTcpSocket &socket, const QByteArray &request, qsizetype size)
{
    socket.write(request);
    if (!QTest::qWaitFor([&] { return socket.bytesAvailable() >= size; }, 5000))
        return "no answer: " + socket.readAll();
    return socket.readAll();
}

} // namespace

class TestModbusServer : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void functionsAnswer_data();
    void functionsAnswer();
    void clientsAreBounded();
    void onlySilentClientsAreClosed();

private:
    std::unique_ptr<ModbusServer> server;
};

void TestModbusServer::init()
{
    server = std::make_unique<ModbusServer>(registers);
    const std::optional<QString> why = server->listen(QHostAddress::LocalHost, 0);
    QVERIFY2(!why, qPrintable(why.value_or(QString())));
    QVERIFY(server->port() != 0);
}

void TestModbusServer::cleanup()
{
    server.reset();
}

void TestModbusServer::functionsAnswer_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("answer");
    const auto hex = [](const char *text) { return QByteArray::fromHex(text); };
    QTest::newRow("input registers") << hex("00010000000601040000000a") << hex("000100000017010414") + wordsFrom(0, 10);
    QTest::newRow("holding registers, the last")
        << hex("000200000006010300140002") << hex("000200000007010304") + wordsFrom(20, 2);
    QTest::newRow("discrete inputs") << hex("00030000000601020000000b") << hex("0003000000050102020504");
    QTest::newRow("past the map") << hex("000400000006010400150002") << hex("000400000003018402");
    QTest::newRow("bits past the map") << hex("00050000000601020000000c") << hex("000500000003018202");
    QTest::newRow("write a register") << hex("000600000006010600010005") << hex("000600000003018601");
    QTest::newRow("write registers") << hex("0007000000090110000000010200ff") << hex("000700000003019001");
    QTest::newRow("coils") << hex("000800000006010100000001") << hex("000800000003018101");
    QTest::newRow("diagnostics") << hex("000900000006010800000000") << hex("000900000003018801");
    QTest::newRow("device identification") << hex("000a00000005012b0e0100") << hex("000a0000000301ab01");
    // The device addressed directly: its answer carries the unit it was asked as.
    QTest::newRow("unit 0") << hex("000c00000006000400000002") << hex("000c00000007000404") + wordsFrom(0, 2);
    QTest::newRow("unit 255") << hex("000d00000006ff0400000002") << hex("000d00000007ff0404") + wordsFrom(0, 2);
    QTest::newRow("a read with one data byte") << hex("000e000000030104ff") << hex("000e00000003018403");
    QTest::newRow("another unit") << hex("000b00000006070400000001")
                                  << hex("000b000000030784"
                                         "0b");
}

// Reads give the map's words (the status as bits too), to unit 1 and to 0
// and 255; every other function, a read past the map or of the wrong size
// and another unit get the exception they call for.
void TestModbusServer::functionsAnswer()
{
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, answer);
    const std::unique_ptr<QTcpSocket> client = connectedTo(server->port());
    QVERIFY(client);
    QCOMPARE(answerTo(*client, request, answer.size()).toHex(), answer.toHex());
    // The connection stays for the next request.
    const QByteArray read = QByteArray::fromHex("00ff0000000601040008 0001");
    QCOMPARE(answerTo(*client, read, 11).toHex(), QByteArray::fromHex("00ff000000050104020405").toHex());
}

// At most 32 clients; one that is not Modbus, or leaves a request half sent,
// is let go; and the next good client is served.
void TestModbusServer::clientsAreBounded()
{
    std::vector<std::unique_ptr<QTcpSocket>> held;
    for (int i = 0; i < ModbusServer::kMostConnections; ++i) {
        held.push_back(connectedTo(server->port()));
        QVERIFY(held.back());
    }
    QTRY_COMPARE(server->connectionCount(), ModbusServer::kMostConnections);
    const std::unique_ptr<QTcpSocket> extra = connectedTo(server->port());
    QVERIFY(extra);
    QTRY_COMPARE(extra->state(), QAbstractSocket::UnconnectedState);
    held.clear();
    QTRY_COMPARE(server->connectionCount(), 0);

    const std::unique_ptr<QTcpSocket> notModbus = connectedTo(server->port());
    notModbus->write("GET / HTTP/1.1\r\nHost: x\r\n\r\n");
    QTRY_COMPARE(notModbus->state(), QAbstractSocket::UnconnectedState);

    const std::unique_ptr<QTcpSocket> halfSent = connectedTo(server->port());
    halfSent->write(QByteArray::fromHex("0001000000060104"));
    QTRY_COMPARE_WITH_TIMEOUT(halfSent->state(), QAbstractSocket::UnconnectedState,
                              (ModbusServer::kUnfinishedSeconds + 5) * 1000);

    const std::unique_ptr<QTcpSocket> good = connectedTo(server->port());
    QCOMPARE(answerTo(*good, QByteArray::fromHex("000100000006010400080001"), 11).toHex(),
             QByteArray::fromHex("000100000005010402"
                                 "0405")
                 .toHex());
}

// A client that keeps asking stays past the idle time; one that said nothing
// since its last request goes.
void TestModbusServer::onlySilentClientsAreClosed()
{
    server->setIdleTime(std::chrono::milliseconds(1000));
    const std::unique_ptr<QTcpSocket> polling = connectedTo(server->port());
    const std::unique_ptr<QTcpSocket> silent = connectedTo(server->port());
    QVERIFY(polling && silent);
    const QByteArray request = QByteArray::fromHex("000100000006010400080001");
    QCOMPARE(answerTo(*silent, request, 11).size(), 11);
    QElapsedTimer polled;
    polled.start();
    while (polled.elapsed() < 2500) {
        QCOMPARE(answerTo(*polling, request, 11).size(), 11);
        QTest::qWait(100);
    }
    QCOMPARE(silent->state(), QAbstractSocket::UnconnectedState);
    QCOMPARE(polling->state(), QAbstractSocket::ConnectedState);
    QTRY_COMPARE(polling->state(), QAbstractSocket::UnconnectedState);
}

QTEST_GUILESS_MAIN(TestModbusServer)
#include "tst_modbusserver.moc"

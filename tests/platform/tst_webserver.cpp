// The web server's hold on its clients: every way a connection or a live
// client can end gives its place back; one that answers pings stays, one
// that never reads is let go whatever it sends; who may ask at all.
#include "core/app/MeterSession.h"
#include "core/watch/RunStatistics.h"
#include "platform/web/WebServer.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>
#include <QWebSocket>

namespace {

class NoFigures : public RunFigures
{
public:
    const RunStatistics &statistics() override { return figures; }
    RunStatistics figures;
};

const QByteArray k1500Rpm = "005105000005"
                            "0201DA";

const QByteArray kUpgrade = "GET /api/live HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\n"
                            "Connection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                            "Sec-WebSocket-Version: 13\r\n";

// A client's frame, masked as a client's must be (with a key of zeros).
QByteArray ClientFrame(quint8 opcode, const QByteArray &payload)
{
    Q_ASSERT(payload.size() < 126);
    QByteArray frame;
    frame.append(char(0x80 | opcode));
    frame.append(char(0x80 | payload.size()));
    frame.append(4, '\0');
    return frame + payload;
}

// The frames a server sent after its 101 (unmasked, as a server's are), as
// opcode and payload; a frame not all come yet is left out.
QList<std::pair<quint8, QByteArray>> ServerFrames(const QByteArray &received)
{
    QList<std::pair<quint8, QByteArray>> frames;
    qsizetype at = received.indexOf("\r\n\r\n") + 4;
    while (at >= 4 && at + 2 <= received.size()) {
        qsizetype length = quint8(received[at + 1]) & 0x7f;
        qsizetype header = 2;
        if (length == 126 && at + 4 <= received.size()) {
            length = quint8(received[at + 2]) << 8 | quint8(received[at + 3]);
            header = 4;
        }
        if (at + header + length > received.size())
            break;
        frames.append({quint8(quint8(received[at]) & 0x0f), received.mid(at + header, length)});
        at += header + length;
    }
    return frames;
}

struct ServerUnderTest
{
    explicit ServerUnderTest(std::chrono::milliseconds pingEvery = std::chrono::seconds(30))
        : session(QStringLiteral("."), 64), server(session, figures, settingsPinging(pingEvery))
    {
        QString error;
        listening = server.listen(&error);
        server.follow();
    }
    static WebServer::Settings settingsPinging(std::chrono::milliseconds every)
    {
        WebServer::Settings settings;
        settings.pingEvery = every;
        return settings;
    }
    // A raw connection that has sent `request`; with `upgraded`, also read the 101.
    std::unique_ptr<QTcpSocket> connectWith(const QByteArray &request, bool upgraded = false)
    {
        auto socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(QHostAddress::LocalHost, server.port());
        if (!socket->waitForConnected(5000))
            return nullptr;
        socket->write(request);
        if (upgraded && !QTest::qWaitFor([&] { return socket->peek(12) == "HTTP/1.1 101"; }, 5000))
            return nullptr;
        return socket;
    }
    int answerTo(const QByteArray &path)
    {
        auto socket = connectWith("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
        if (!socket || !QTest::qWaitFor([&] { return socket->bytesAvailable() >= 12; }, 5000))
            return 0;
        return socket->read(12).mid(9).toInt();
    }

    MeterSession session;
    NoFigures figures;
    WebServer server;
    bool listening = false;
};

} // namespace

class TestWebServer : public QObject
{
    Q_OBJECT
private slots:
    void clientsThatStopAnsweringAreDropped();
    void everyWayOfLeavingGivesThePlaceBack_data();
    void everyWayOfLeavingGivesThePlaceBack();
    void aClientThatSendsAndNeverReadsIsBounded_data();
    void aClientThatSendsAndNeverReadsIsBounded();
    void aClientIsAnsweredOrClosedWithItsCode_data();
    void aClientIsAnsweredOrClosedWithItsCode();
    void whoMayAsk_data();
    void whoMayAsk();
    void aTokenWithBlanksAroundIsRefused();
    void theServerGoingHandsOverWhatWasQueued();
};

// More times than the server has places: one that is not given back shows
// as a refusal, and one freed too early as a crash under ASan.
void TestWebServer::everyWayOfLeavingGivesThePlaceBack_data()
{
    QTest::addColumn<QString>("way");
    for (const char *way :
         {"page request", "live, closed by the client", "live, aborted by the client", "live, closed by the server",
          "aborted mid-handshake", "upgrade refused", "upgrade answered, then aborted"})
        QTest::newRow(way) << QString::fromLatin1(way);
}

void TestWebServer::everyWayOfLeavingGivesThePlaceBack()
{
    QFETCH(QString, way);
    ServerUnderTest under;
    QVERIFY(under.listening);
    for (int time = 0; time < WebServer::kMostClients + 6; ++time) {
        if (way == u"page request") {
            QCOMPARE(under.answerTo("/api/reading"), 200);
        } else if (way.startsWith(u"live, ")) {
            QWebSocket client;
            QSignalSpy greeted(&client, &QWebSocket::textMessageReceived);
            client.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/api/live").arg(under.server.port())));
            QTRY_COMPARE(greeted.size(), 1);
            if (way.endsWith(u"client"))
                way.contains(u"closed") ? client.close() : client.abort();
            else
                client.sendTextMessage(QString(5000, u'x')); // past what a client may send
            QTRY_COMPARE(client.state(), QAbstractSocket::UnconnectedState);
        } else if (way == u"aborted mid-handshake") {
            auto socket = under.connectWith(kUpgrade.left(40));
            QVERIFY(socket && socket->flush());
            QTRY_COMPARE(under.server.connections(), 1);
            socket->abort();
        } else if (way == u"upgrade refused") {
            auto socket = under.connectWith(kUpgrade + "Origin: http://evil.example\r\n\r\n");
            QVERIFY(socket);
            QTRY_VERIFY(socket->peek(12) == "HTTP/1.1 403");
        } else {
            auto socket = under.connectWith(kUpgrade + "\r\n", true);
            QVERIFY(socket);
            socket->abort();
        }
        QTRY_COMPARE(under.server.connections(), 0);
    }
    QCOMPARE(under.server.liveClients(), 0);
    QCOMPARE(under.answerTo("/api/reading"), 200);
}

// Pings are answered by the server, so a client that sends them fast and
// never reads fills the server's memory unless its unsent bytes are looked
// at by themselves; a pong it sends unasked must not pass for an answer.
void TestWebServer::aClientThatSendsAndNeverReadsIsBounded_data()
{
    QTest::addColumn<bool>("flood");
    QTest::newRow("pings as fast as it can") << true;
    QTest::newRow("a pong unasked now and then") << false;
}

void TestWebServer::aClientThatSendsAndNeverReadsIsBounded()
{
    QFETCH(bool, flood);
    // The flood is met with no ping due: the bound alone has to end it.
    ServerUnderTest under(flood ? std::chrono::milliseconds(60000) : std::chrono::milliseconds(200));
    QVERIFY(under.listening);
    auto socket = under.connectWith(kUpgrade + "\r\n", true);
    QVERIFY(socket);
    socket->setReadBufferSize(1);
    QTRY_COMPARE(under.server.liveClients(), 1);
    const QByteArray ping = ClientFrame(0x9, QByteArray(125, 'p'));
    const QByteArray pong = ClientFrame(0xA, "1");
    QElapsedTimer sending;
    sending.start();
    while (under.server.liveClients() == 1 && sending.elapsed() < 20000) {
        if (flood) {
            if (socket->bytesToWrite() < 1024 * 1024)
                socket->write(ping.repeated(1000));
            QCoreApplication::processEvents();
        } else {
            socket->write(pong);
            QTest::qWait(50);
        }
    }
    QCOMPARE(under.server.liveClients(), 0);
}

void TestWebServer::aClientIsAnsweredOrClosedWithItsCode_data()
{
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<quint8>("lastOpcode");
    QTest::addColumn<QByteArray>("lastPayloadStart"); // a close frame's code
    QTest::addColumn<bool>("staysLive");
    QTest::newRow("a ping") << ClientFrame(0x9, "abc") << quint8(0xA) << QByteArray("abc") << true;
    QTest::newRow("a close") << ClientFrame(0x8, QByteArray::fromHex("03e8")) << quint8(0x8)
                             << QByteArray::fromHex("03e8") << false;
    QTest::newRow("an unmasked pong") << QByteArray::fromHex("8a00") << quint8(0x8) << QByteArray::fromHex("03ea")
                                      << false;
    QTest::newRow("an unmasked text after a good ping")
        << ClientFrame(0x9, "") + QByteArray::fromHex("810178") << quint8(0x8) << QByteArray::fromHex("03ea") << false;
    // Refused at its header: the 5000 bytes are never waited for.
    QTest::newRow("a message past what a client may send")
        << QByteArray::fromHex("81fe138800000000") << quint8(0x8) << QByteArray::fromHex("03f1") << false;
}

// A client's ping is answered and its close returned; a frame that breaks
// the protocol (an unmasked one above all) or its bounds closes the
// connection with the code that says why, and the place is given back.
void TestWebServer::aClientIsAnsweredOrClosedWithItsCode()
{
    QFETCH(QByteArray, sent);
    QFETCH(quint8, lastOpcode);
    QFETCH(QByteArray, lastPayloadStart);
    QFETCH(bool, staysLive);
    ServerUnderTest under;
    QVERIFY(under.listening);
    auto socket = under.connectWith(kUpgrade + "\r\n", true);
    QVERIFY(socket);
    QByteArray received;
    const auto heard = [&] {
        received += socket->readAll();
        return ServerFrames(received);
    };
    QTRY_COMPARE(heard().size(), 1); // the greeting
    QCOMPARE(heard().constFirst().first, quint8(0x1));
    socket->write(sent);
    QTRY_VERIFY(heard().size() >= 2 && heard().constLast().first == lastOpcode);
    QVERIFY2(heard().constLast().second.startsWith(lastPayloadStart), heard().constLast().second.toHex().constData());
    if (staysLive) { // and answers again
        socket->write(ClientFrame(0x9, "again"));
        QTRY_COMPARE(heard().constLast().second, QByteArray("again"));
        QCOMPARE(under.server.liveClients(), 1);
    } else {
        QTRY_COMPARE(socket->state(), QAbstractSocket::UnconnectedState);
        QCOMPARE(under.server.liveClients(), 0);
        QTRY_COMPARE(under.server.connections(), 0);
    }
}

void TestWebServer::whoMayAsk_data()
{
    QTest::addColumn<QByteArray>("host");
    QTest::addColumn<QByteArray>("origin");
    QTest::addColumn<bool>("hostAllowed");
    QTest::addColumn<bool>("originAllowed");
    QTest::newRow("an address, no origin") << QByteArray("127.0.0.1:8840") << QByteArray() << true << true;
    QTest::newRow("IPv6 in brackets") << QByteArray("[::1]:8840") << QByteArray("http://[::1]:8840") << true << true;
    QTest::newRow("localhost, its own page")
        << QByteArray("LOCALHOST:8840") << QByteArray("http://localhost:8840") << true << true;
    QTest::newRow("a name given") << QByteArray("meter.plant:80") << QByteArray("https://meter.plant:80") << true
                                  << true;
    QTest::newRow("no Host") << QByteArray() << QByteArray() << true << true;
    QTest::newRow("another site's name (rebinding)")
        << QByteArray("evil.example:8840") << QByteArray() << false << true;
    QTest::newRow("another site's page") << QByteArray("127.0.0.1:8840") << QByteArray("http://evil.example") << true
                                         << false;
    QTest::newRow("another port's page") << QByteArray("127.0.0.1:8840") << QByteArray("http://127.0.0.1:9000") << true
                                         << false;
    QTest::newRow("an origin given") << QByteArray("127.0.0.1:8840") << QByteArray("https://dash.example:8443") << true
                                     << true;
    QTest::newRow("a sandboxed page") << QByteArray("127.0.0.1:8840") << QByteArray("null") << true << false;
    QTest::newRow("a name that only starts like one")
        << QByteArray("meter.plant.evil.example") << QByteArray() << false << true;
}

void TestWebServer::whoMayAsk()
{
    QFETCH(QByteArray, host);
    QFETCH(QByteArray, origin);
    QFETCH(bool, hostAllowed);
    QFETCH(bool, originAllowed);
    const WebGate gate{{"meter.plant"}, {"https://dash.example:8443"}};
    QCOMPARE(gate.hostAllowed(host), hostAllowed);
    QCOMPARE(gate.originAllowed(origin, host), originAllowed);
    QCOMPARE(BearerOf("bearer  s3cret "), QByteArray("s3cret"));
    QCOMPARE(BearerOf("Basic s3cret"), QByteArray());
}

void TestWebServer::aTokenWithBlanksAroundIsRefused()
{
    MeterSession session(QStringLiteral("."), 64);
    NoFigures figures;
    WebServer::Settings settings;
    settings.token = " s3cret";
    WebServer server(session, figures, settings);
    QString error;
    QVERIFY(!server.listen(&error));
    QVERIFY2(error.contains(u"blank"), qPrintable(error));
}

void TestWebServer::clientsThatStopAnsweringAreDropped()
{
    MeterSession session(QStringLiteral("."), 64);
    NoFigures figures;
    WebServer::Settings settings;
    settings.pingEvery = std::chrono::milliseconds(200);
    WebServer server(session, figures, settings);
    QString error;
    QVERIFY2(server.listen(&error), qPrintable(error));
    server.follow();

    QWebSocket answering;
    QStringList heard;
    connect(&answering, &QWebSocket::textMessageReceived, this, [&heard](const QString &m) { heard << m; });
    answering.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/api/live").arg(server.port())));
    QTRY_COMPARE(heard.size(), 1); // the greeting

    QTcpSocket silent; // upgrades, then never reads a byte nor answers a ping
    silent.setReadBufferSize(1);
    silent.connectToHost(QHostAddress::LocalHost, server.port());
    QVERIFY(silent.waitForConnected(5000));
    silent.write("GET /api/live HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                 "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
    QTRY_COMPARE(server.liveClients(), 2);
    QTRY_COMPARE_WITH_TIMEOUT(server.liveClients(), 1, 5000);

    // The one that answers is still served: it hears the next frame.
    session.showText(k1500Rpm);
    QTRY_VERIFY(!heard.filter(QStringLiteral("\"type\":\"frame\"")).isEmpty());
    QCOMPARE(answering.state(), QAbstractSocket::ConnectedState);
}

// The run ends right after its last row: the frame queued for a client is
// still sent, then a close that says the server went (1001).
void TestWebServer::theServerGoingHandsOverWhatWasQueued()
{
    auto under = std::make_unique<ServerUnderTest>();
    QVERIFY(under->listening);
    QWebSocket client;
    QStringList heard;
    connect(&client, &QWebSocket::textMessageReceived, this, [&heard](const QString &m) { heard << m; });
    client.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/api/live").arg(under->server.port())));
    QTRY_COMPARE(heard.size(), 1); // the greeting

    under->session.showText(k1500Rpm);
    under.reset(); // with no turn of the event loop between
    QTRY_COMPARE(client.state(), QAbstractSocket::UnconnectedState);
    QCOMPARE(heard.filter(QStringLiteral("\"type\":\"frame\"")).size(), 1);
    QCOMPARE(client.closeCode(), QWebSocketProtocol::CloseCodeGoingAway);
}

QTEST_GUILESS_MAIN(TestWebServer)
#include "tst_webserver.moc"

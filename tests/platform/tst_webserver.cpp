// The web server's hold on live clients, with a short ping interval: one that
// answers pings stays, one that never reads is let go.
#include "core/app/MeterSession.h"
#include "core/watch/RunStatistics.h"
#include "platform/web/WebServer.h"

#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>
#include <QWebSocket>

namespace {

class NoFigures : public RunFigures
{
public:
    AlarmState alarmState() const override { return AlarmState::Clear; }
    LimitSettings limitSettings() const override { return {}; }
    const RunStatistics &statistics() override { return figures; }
    RunStatistics figures;
};

const QByteArray k1500Rpm = "005105000005"
                            "0201DA";

} // namespace

class TestWebServer : public QObject
{
    Q_OBJECT
private slots:
    void clientsThatStopAnsweringAreDropped();
};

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
    silent.write("GET /api/live HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                 "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
    QTRY_COMPARE(server.liveClients(), 2);
    QTRY_COMPARE_WITH_TIMEOUT(server.liveClients(), 1, 5000);

    // The one that answers is still served: it hears the next frame.
    session.showText(k1500Rpm);
    QTRY_VERIFY(!heard.filter(QStringLiteral("\"type\":\"frame\"")).isEmpty());
    QCOMPARE(answering.state(), QAbstractSocket::ConnectedState);
}

QTEST_GUILESS_MAIN(TestWebServer)
#include "tst_webserver.moc"

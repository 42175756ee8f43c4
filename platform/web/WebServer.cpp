#include "WebServer.h"

#include "core/app/MeterSession.h"

#include <QAbstractHttpServer>
#include <QFile>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QWebSocket>

namespace {

constexpr auto kPagePath = ":/web/page.html";

// Turns connections away past the bound, and keeps each admitted one to the
// rules of a request: small, and finished in time.
class GuardedTcpServer : public QTcpServer
{
public:
    explicit GuardedTcpServer(QObject *parent) : QTcpServer(parent) {}
    int clients = 0;
    QSet<QTcpSocket *> admitted;

protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto *socket = new QTcpSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        if (clients >= WebServer::kMostClients) {
            turnAway(socket);
            return;
        }
        ++clients;
        admitted.insert(socket);
        connect(socket, &QObject::destroyed, this, [this, socket] {
            --clients;
            admitted.remove(socket);
        });
        guard(socket);
        addPendingConnection(socket);
    }

private:
    static void turnAway(QTcpSocket *socket)
    {
        static const QByteArray busy = "the program serves as many clients as it can\n";
        socket->write("HTTP/1.1 503 Service Unavailable\r\nContent-Type: text/plain\r\nConnection: close\r\n"
                      "Content-Length: " +
                      QByteArray::number(busy.size()) + "\r\n\r\n" + busy);
        socket->disconnectFromHost();
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QTimer::singleShot(std::chrono::seconds(5), socket, [socket] {
            socket->abort();
            socket->deleteLater();
        });
    }

    // Counts what a client sends between answers: too much, or a request
    // still unfinished after kRequestSeconds, and the connection goes. One
    // idle for kIdleSeconds goes too.
    static void guard(QTcpSocket *socket)
    {
        auto *deadline = new QTimer(socket);
        deadline->setSingleShot(true);
        auto *idle = new QTimer(socket);
        idle->setSingleShot(true);
        idle->start(std::chrono::seconds(WebServer::kIdleSeconds));
        auto pending = std::make_shared<qint64>(0);
        const auto drop = [socket] {
            if (!socket->property("live").toBool())
                socket->abort();
        };
        connect(deadline, &QTimer::timeout, socket, drop);
        connect(idle, &QTimer::timeout, socket, drop);
        connect(socket, &QTcpSocket::readyRead, socket, [socket, deadline, idle, pending] {
            if (socket->property("live").toBool())
                return;
            if (*pending == 0)
                deadline->start(std::chrono::seconds(WebServer::kRequestSeconds));
            idle->start(std::chrono::seconds(WebServer::kIdleSeconds));
            *pending += socket->bytesAvailable();
            if (*pending > WebServer::kMostRequestBytes)
                socket->abort();
        });
        connect(socket, &QTcpSocket::bytesWritten, socket, [deadline, idle, pending] {
            *pending = 0;
            deadline->stop();
            idle->start(std::chrono::seconds(WebServer::kIdleSeconds));
        });
    }
};

QByteArray pageHtml()
{
    QFile page(QString::fromLatin1(kPagePath));
    return page.open(QIODevice::ReadOnly) ? page.readAll() : QByteArray();
}

QByteArray bearerOf(const QByteArray &authorization)
{
    static const QByteArray scheme = "Bearer ";
    return authorization.startsWith(scheme) ? authorization.mid(scheme.size()).trimmed() : QByteArray();
}

} // namespace

class WebServer::Front : public QAbstractHttpServer
{
public:
    Front(MeterSession &meter, RunFigures &figures, Settings given)
        : session(meter), answers(meter, figures), settings(std::move(given)), page(pageHtml())
    {
        connect(this, &QAbstractHttpServer::newWebSocketConnection, this, &Front::takeLiveClients);
        looks.setInterval(std::chrono::seconds(1));
        connect(&looks, &QTimer::timeout, this, [this] { send(answers.look()); });
        pings.setInterval(settings.pingEvery);
        connect(&pings, &QTimer::timeout, this, &Front::pingLiveClients);
    }
    ~Front() override
    {
        if (subscription != 0)
            session.outlet.unsubscribe(subscription);
        for (QWebSocket *client : live)
            delete client;
    }

    bool listen(QString *error)
    {
        tcp = new GuardedTcpServer(this);
        if (!tcp->listen(settings.where.address, settings.where.port)) {
            *error = QStringLiteral("cannot serve on %1: %2").arg(settings.where.text(), tcp->errorString());
            return false;
        }
        bind(tcp);
        looks.start();
        pings.start();
        return true;
    }
    void follow()
    {
        if (subscription == 0)
            subscription = session.outlet.subscribe([this](const SessionNews &news) { send(answers.hear(news)); });
    }
    quint16 port() const { return tcp ? tcp->serverPort() : 0; }
    int liveCount() const { return int(live.size()); }

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override
    {
        const QString path = request.url().path();
        const bool upgrade = request.value("Upgrade").compare("websocket", Qt::CaseInsensitive) == 0;
        const bool allowedHere = allowed(request.value("Authorization"), request.query());
        // Qt's server makes an upgrade a live client when it was handled
        // here without an answer, and only then: a refused one is answered
        // and left unhandled.
        if (upgrade && allowedHere && path == u"/api/live")
            return true;
        QHttpServerResponder responder = makeResponder(request, socket);
        // A HEAD gets the headers alone; a client that asks to close is let go once answered.
        const bool head = request.method() == QHttpServerRequest::Method::Head;
        const bool closing = request.value("Connection").compare("close", Qt::CaseInsensitive) == 0;
        const auto reply = [&](QHttpServerResponder::StatusCode status, const QByteArray &type,
                               const QByteArray &content, const Headers &extra) {
            respond(responder, status, type, content.size(), head ? QByteArray() : content, extra);
            if (closing)
                socket->disconnectFromHost(); // once what was written is sent
        };
        if (!allowedHere) {
            reply(QHttpServerResponder::StatusCode::Unauthorized, "text/plain",
                  "a token is needed: Authorization: Bearer TOKEN, or ?token=TOKEN\n",
                  {{"WWW-Authenticate", "Bearer"}});
            return !upgrade;
        }
        if (request.method() != QHttpServerRequest::Method::Get && !head) {
            reply(QHttpServerResponder::StatusCode::MethodNotAllowed, "text/plain",
                  "only GET: nothing here changes anything\n", {{"Allow", "GET, HEAD"}});
            return !upgrade;
        }
        if (upgrade) {
            reply(QHttpServerResponder::StatusCode::NotFound, "text/plain", "live messages come from /api/live\n", {});
            return false;
        }
        if (path == u"/" || path == u"/index.html") {
            reply(QHttpServerResponder::StatusCode::Ok, "text/html; charset=utf-8", page,
                  {{"Content-Security-Policy", "default-src 'none'; script-src 'unsafe-inline'; style-src "
                                               "'unsafe-inline'; connect-src 'self' ws: wss:; img-src data:"}});
            return true;
        }
        const WebAnswer answer = answers.answer(path, request.query());
        reply(QHttpServerResponder::StatusCode(answer.status), answer.contentType, answer.body, {});
        return true;
    }
    void missingHandler(const QHttpServerRequest &, QTcpSocket *) override {}

private:
    bool allowed(const QByteArray &authorization, const QUrlQuery &query) const
    {
        if (settings.token.isEmpty())
            return true;
        const QByteArray given = query.hasQueryItem(QStringLiteral("token"))
                                     ? query.queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded).toUtf8()
                                     : bearerOf(authorization);
        return SameToken(given, settings.token);
    }

    using Headers = QList<std::pair<QByteArray, QByteArray>>;
    static void respond(QHttpServerResponder &responder, QHttpServerResponder::StatusCode status,
                        const QByteArray &type, qsizetype length, const QByteArray &body, const Headers &extra)
    {
        responder.writeStatusLine(status);
        responder.writeHeader("Content-Type", type);
        responder.writeHeader("Content-Length", QByteArray::number(length));
        responder.writeHeader("Cache-Control", "no-store");
        responder.writeHeader("X-Content-Type-Options", "nosniff");
        for (const auto &[name, value] : extra)
            responder.writeHeader(name, value);
        responder.writeBody(body);
    }

    void takeLiveClients()
    {
        while (hasPendingWebSocketConnections()) {
            QWebSocket *client = nextPendingWebSocketConnection().release();
            markLive(client);
            client->setMaxAllowedIncomingFrameSize(4096);
            client->setMaxAllowedIncomingMessageSize(4096);
            live.push_back(client);
            connect(client, &QWebSocket::disconnected, this, [this, client] { forget(client); });
            connect(client, &QWebSocket::pong, client, [client] { client->setProperty("pinged", false); });
            client->sendTextMessage(QString::fromUtf8(answers.greeting()));
        }
    }

    // The socket under a live client is no longer held to a request's rules.
    void markLive(QWebSocket *client)
    {
        for (QTcpSocket *socket : std::as_const(tcp->admitted))
            if (socket->peerPort() == client->peerPort() && socket->peerAddress() == client->peerAddress())
                socket->setProperty("live", true);
    }

    void forget(QWebSocket *client)
    {
        const auto it = std::find(live.begin(), live.end(), client);
        if (it == live.end())
            return;
        live.erase(it);
        client->deleteLater();
    }

    // Every message to every live client; one that has left too much unread is dropped.
    // Every message to every live client, written out by the event loop in
    // one go; a client that has left too much unread is dropped.
    void send(const QByteArrayList &messages)
    {
        if (messages.isEmpty() || live.empty())
            return;
        QStringList texts;
        for (const QByteArray &message : messages)
            texts << QString::fromUtf8(message);
        for (QWebSocket *client : std::vector<QWebSocket *>(live)) {
            if (!keepsUp(client))
                continue;
            for (const QString &text : std::as_const(texts))
                client->sendTextMessage(text);
        }
    }

    // What the connection takes at once is not waiting: only what is left
    // after handing it over counts against the client.
    bool keepsUp(QWebSocket *client)
    {
        if (client->bytesToWrite() <= kMostWaitingBytes)
            return true;
        client->flush();
        if (client->bytesToWrite() <= kMostWaitingBytes)
            return true;
        forget(client);
        client->abort();
        return false;
    }

    // A client that has not answered the last ping by the next one is gone
    // (a cable pulled, a phone asleep): dropped, not left to fill its bound.
    void pingLiveClients()
    {
        for (QWebSocket *client : std::vector<QWebSocket *>(live)) {
            if (client->property("pinged").toBool()) {
                forget(client);
                client->abort();
                continue;
            }
            client->setProperty("pinged", true);
            client->ping();
        }
    }

    MeterSession &session;
    WebAnswers answers;
    Settings settings;
    QByteArray page;
    GuardedTcpServer *tcp = nullptr;
    std::vector<QWebSocket *> live;
    int subscription = 0;
    QTimer looks;
    QTimer pings;
};

WebServer::WebServer(MeterSession &session, RunFigures &figures, Settings settings, QObject *parent)
    : QObject(parent), front(std::make_unique<Front>(session, figures, std::move(settings)))
{}

WebServer::~WebServer() = default;

bool WebServer::listen(QString *error)
{
    return front->listen(error);
}

void WebServer::follow()
{
    front->follow();
}

quint16 WebServer::port() const
{
    return front->port();
}

int WebServer::liveClients() const
{
    return front->liveCount();
}

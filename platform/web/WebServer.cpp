#include "WebServer.h"

#include "core/app/MeterSession.h"

#include <QAbstractHttpServer>
#include <QFile>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QWebSocket>

namespace {

constexpr auto kPagePath = ":/web/page.html";

// Turns connections away past the bound (and past one peer's share of it),
// and keeps each admitted one to the rules of a request: small, and finished
// in time.
//
// The admitted sockets are held by weak pointers and counted while
// connected: a socket upgraded to a live client is disconnected from every
// signal by Qt's server and then owned by the live client, so no signal of
// its own can be relied on to say it went.
class GuardedTcpServer : public QTcpServer
{
public:
    explicit GuardedTcpServer(QObject *parent) : QTcpServer(parent) {}

    int clients()
    {
        forgetGone();
        return int(admitted.size());
    }

protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto *socket = new QTcpSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        forgetGone();
        if (int(admitted.size()) >= WebServer::kMostClients ||
            clientsFrom(socket->peerAddress()) >= WebServer::kMostClientsPerPeer) {
            turnAway(socket);
            return;
        }
        admitted.emplace_back(socket);
        guard(socket);
        addPendingConnection(socket);
    }

private:
    void forgetGone()
    {
        std::erase_if(admitted, [this](const QPointer<QTcpSocket> &socket) {
            if (!socket)
                return true;
            if (socket->state() != QAbstractSocket::UnconnectedState)
                return false;
            if (socket->parent() == this) // never handed on: ours to delete
                socket->deleteLater();
            return true;
        });
    }

    int clientsFrom(const QHostAddress &peer) const
    {
        return int(std::count_if(admitted.begin(), admitted.end(),
                                 [&](const QPointer<QTcpSocket> &socket) { return socket->peerAddress() == peer; }));
    }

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
    // not finished within kRequestSeconds of the connection or of its first
    // byte, and the connection goes. One idle for kIdleSeconds between
    // requests goes too. A live client is past these rules.
    static void guard(QTcpSocket *socket)
    {
        auto *deadline = new QTimer(socket);
        deadline->setSingleShot(true);
        deadline->start(std::chrono::seconds(WebServer::kRequestSeconds));
        auto *idle = new QTimer(socket);
        idle->setSingleShot(true);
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
            if (!deadline->isActive())
                deadline->start(std::chrono::seconds(WebServer::kRequestSeconds));
            idle->stop();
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

    std::vector<QPointer<QTcpSocket>> admitted;
};

QByteArray pageHtml()
{
    QFile page(QString::fromLatin1(kPagePath));
    return page.open(QIODevice::ReadOnly) ? page.readAll() : QByteArray();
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
        watch.setInterval(kWatchEvery);
        connect(&watch, &QTimer::timeout, this, [this] {
            for (QWebSocket *client : std::vector<QWebSocket *>(live))
                keepsUp(client);
        });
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
        if (settings.token != settings.token.trimmed()) {
            *error = QStringLiteral("the token begins or ends with a blank, which a client could not send: "
                                    "give it without");
            return false;
        }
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
    int connections() const { return tcp ? tcp->clients() : 0; }

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override
    {
        const QString path = request.url().path();
        const bool upgrade = request.value("Upgrade").compare("websocket", Qt::CaseInsensitive) == 0;
        const QByteArray host = request.value("Host");
        const bool hostKnown = settings.gate.hostAllowed(host);
        const bool originKnown = !upgrade || settings.gate.originAllowed(request.value("Origin"), host);
        const bool allowedHere = allowed(request.value("Authorization"), request.query());
        // Qt's server makes an upgrade a live client when it was handled
        // here without an answer, and only then: a refused one is answered
        // and left unhandled.
        if (upgrade && hostKnown && originKnown && allowedHere && path == u"/api/live") {
            socket->setProperty("live", true);
            return true;
        }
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
        if (!hostKnown) {
            reply(QHttpServerResponder::StatusCode::MisdirectedRequest, "text/plain",
                  "this server does not answer to that host name: use its address, or name it with "
                  "--serve-name\n",
                  {});
            return !upgrade;
        }
        if (!originKnown) {
            reply(QHttpServerResponder::StatusCode::Forbidden, "text/plain",
                  "the live messages are for pages of this server, or of an origin named with --serve-origin\n", {});
            return false;
        }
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
                                     : BearerOf(authorization);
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
            client->setMaxAllowedIncomingFrameSize(4096);
            client->setMaxAllowedIncomingMessageSize(4096);
            live.push_back(client);
            connect(client, &QWebSocket::disconnected, this, [this, client] { forget(client); });
            // Only the answer to our own last ping counts: a pong sent
            // unasked now and then must not keep a client that never reads.
            connect(client, &QWebSocket::pong, client, [client](quint64, const QByteArray &payload) {
                if (payload == client->property("ping").toByteArray())
                    client->setProperty("pinged", false);
            });
            client->sendTextMessage(QString::fromUtf8(answers.greeting()));
        }
        watchLiveClients();
    }

    // A client's unsent bytes grow whatever it sends too (each ping it sends
    // is answered), so they are looked at on a timer, not only when the
    // server sends; the timer runs while there are live clients.
    void watchLiveClients()
    {
        if (live.empty())
            watch.stop();
        else if (!watch.isActive())
            watch.start();
    }

    void forget(QWebSocket *client)
    {
        const auto it = std::find(live.begin(), live.end(), client);
        if (it == live.end())
            return;
        live.erase(it);
        client->deleteLater();
        watchLiveClients();
    }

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
            const QByteArray payload = QByteArray::number(++pingsSent);
            client->setProperty("pinged", true);
            client->setProperty("ping", payload);
            client->ping(payload);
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
    QTimer watch;
    quint64 pingsSent = 0;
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

int WebServer::connections() const
{
    return front->connections();
}

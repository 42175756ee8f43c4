#include "WebServer.h"

#include "LiveClient.h"
#include "core/app/MeterSession.h"
#include "core/serve/WebSocketFrames.h"

#include <QAbstractHttpServer>
#include <QFile>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QLoggingCategory>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr auto kPagePath = ":/web/page.html";

// Turns connections away past the bound (and past one peer's share of it),
// and keeps each admitted one to the rules of a request: small, and finished
// in time.
//
// The admitted sockets, and the live clients' connections adopted from
// them, are held by weak pointers and counted while connected.
class GuardedTcpServer : public QTcpServer
{
public:
    explicit GuardedTcpServer(QObject *parent) : QTcpServer(parent) {}

    int clients()
    {
        forgetGone();
        return int(admitted.size());
    }
    // Counts a connection that goes on outside Qt's server (a live client's).
    void adopt(QTcpSocket *connection) { admitted.emplace_back(connection); }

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
    // requests goes too.
    static void guard(QTcpSocket *socket)
    {
        auto *deadline = new QTimer(socket);
        deadline->setSingleShot(true);
        deadline->start(std::chrono::seconds(WebServer::kRequestSeconds));
        auto *idle = new QTimer(socket);
        idle->setSingleShot(true);
        auto pending = std::make_shared<qint64>(0);
        connect(deadline, &QTimer::timeout, socket, &QTcpSocket::abort);
        connect(idle, &QTimer::timeout, socket, &QTcpSocket::abort);
        connect(socket, &QTcpSocket::readyRead, socket, [socket, deadline, idle, pending] {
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

// Qt's server warns of every WebSocket opening it hands over unanswered,
// which is how each live client here opens: its warnings are not shown.
QLoggingCategory::CategoryFilter shownBefore = nullptr;

void hideHttpServerWarnings(QLoggingCategory *category)
{
    if (shownBefore)
        shownBefore(category);
    if (qstrcmp(category->categoryName(), "qt.httpserver") == 0)
        category->setEnabled(QtWarningMsg, false);
}

void QuietOpenings()
{
    static const bool once = [] {
        shownBefore = QLoggingCategory::installFilter(hideHttpServerWarnings);
        return true;
    }();
    Q_UNUSED(once);
}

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
        looks.setInterval(std::chrono::seconds(1));
        connect(&looks, &QTimer::timeout, this, [this] { send(answers.look()); });
        pings.setInterval(settings.pingEvery);
        connect(&pings, &QTimer::timeout, this, &Front::pingLiveClients);
        watch.setInterval(kWatchEvery);
        connect(&watch, &QTimer::timeout, this, [this] {
            for (LiveClient *client : std::vector<LiveClient *>(live))
                client->keepsUp();
        });
    }
    ~Front() override
    {
        for (LiveClient *client : std::exchange(live, {})) {
            client->sayGoingAway();
            delete client;
        }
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
        QuietOpenings();
        bind(tcp);
        looks.start();
        pings.start();
        return true;
    }
    void follow()
    {
        if (!subscription.active())
            subscription = session.outlet().subscribe([this](const SessionNews &news) { send(answers.hear(news)); });
    }
    quint16 port() const { return tcp ? tcp->serverPort() : 0; }
    int liveCount() const { return int(live.size()); }
    int connections() const { return tcp ? tcp->clients() : 0; }

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override
    {
        if (asksToOpen(request))
            return false; // for missingHandler
        if (std::optional<Answer> refused = refusal(request, false)) {
            reply(request, socket, *refused);
            return true;
        }
        const QString path = request.url().path();
        if (path == u"/" || path == u"/index.html") {
            reply(request, socket,
                  {QHttpServerResponder::StatusCode::Ok,
                   "text/html; charset=utf-8",
                   page,
                   {{"Content-Security-Policy", "default-src 'none'; script-src 'unsafe-inline'; style-src "
                                                "'unsafe-inline'; connect-src 'self' ws: wss:; img-src data:"}}});
            return true;
        }
        const WebAnswer answer = answers.answer(path, request.query());
        reply(request, socket, {QHttpServerResponder::StatusCode(answer.status), answer.contentType, answer.body, {}});
        return true;
    }
    // Every request to open a WebSocket is left unhandled and comes here,
    // since no one takes Qt's own WebSocket connections: the live messages
    // are framed by us (Qt's own took frames a client must not send). Qt
    // closes its socket after this; an opening taken goes on over a copy.
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override
    {
        if (std::optional<Answer> refused = refusal(request, true))
            reply(request, socket, *refused);
        else
            openLive(request.value("Sec-WebSocket-Key"), socket);
    }

private:
    using Headers = QList<std::pair<QByteArray, QByteArray>>;
    struct Answer
    {
        QHttpServerResponder::StatusCode status;
        QByteArray type;
        QByteArray content;
        Headers extra;
    };
    static Answer plain(QHttpServerResponder::StatusCode status, const QByteArray &text, Headers extra = {})
    {
        return {status, "text/plain", text, std::move(extra)};
    }

    static bool asksToOpen(const QHttpServerRequest &request)
    {
        return request.value("Upgrade").compare("websocket", Qt::CaseInsensitive) == 0;
    }
    static bool connectionUpgrades(const QByteArray &connection)
    {
        const QList<QByteArray> options = connection.split(',');
        return std::any_of(options.begin(), options.end(), [](const QByteArray &option) {
            return option.trimmed().compare("upgrade", Qt::CaseInsensitive) == 0;
        });
    }

    // Why a request is not given what it asks, checked in this order; an
    // opening is a request to open a live connection.
    std::optional<Answer> refusal(const QHttpServerRequest &request, bool opening) const
    {
        using Status = QHttpServerResponder::StatusCode;
        const QByteArray host = request.value("Host");
        if (!settings.gate.hostAllowed(host))
            return plain(Status::MisdirectedRequest, "this server does not answer to that host name: use its "
                                                     "address, or name it with --serve-name\n");
        if (opening && !settings.gate.originAllowed(request.value("Origin"), host))
            return plain(Status::Forbidden,
                         "the live messages are for pages of this server, or of an origin named with --serve-origin\n");
        if (!allowed(request.value("Authorization"), request.query()))
            return plain(Status::Unauthorized, "a token is needed: Authorization: Bearer TOKEN, or ?token=TOKEN\n",
                         {{"WWW-Authenticate", "Bearer"}});
        const auto method = request.method();
        if (method != QHttpServerRequest::Method::Get && (opening || method != QHttpServerRequest::Method::Head))
            return plain(Status::MethodNotAllowed, "only GET: nothing here changes anything\n",
                         {{"Allow", "GET, HEAD"}});
        if (!opening)
            return std::nullopt;
        if (!connectionUpgrades(request.value("Connection")))
            return plain(Status::BadRequest, "a live connection is opened with Connection: Upgrade\n");
        if (request.url().path() != u"/api/live")
            return plain(Status::NotFound, "live messages come from /api/live\n");
        if (std::optional<QString> fault =
                WebSocketOpeningFault(request.value("Sec-WebSocket-Version"), request.value("Sec-WebSocket-Key")))
            return plain(Status::BadRequest, fault->toUtf8() + '\n', {{"Sec-WebSocket-Version", "13"}});
        return std::nullopt;
    }

    bool allowed(const QByteArray &authorization, const QUrlQuery &query) const
    {
        if (settings.token.isEmpty())
            return true;
        const QByteArray given = query.hasQueryItem(QStringLiteral("token"))
                                     ? query.queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded).toUtf8()
                                     : BearerOf(authorization);
        return SameToken(given, settings.token);
    }

    // A HEAD gets the headers alone; a client that asks to close is let go once answered.
    void reply(const QHttpServerRequest &request, QTcpSocket *socket, const Answer &answer)
    {
        QHttpServerResponder responder = makeResponder(request, socket);
        const bool head = request.method() == QHttpServerRequest::Method::Head;
        responder.writeStatusLine(answer.status);
        responder.writeHeader("Content-Type", answer.type);
        responder.writeHeader("Content-Length", QByteArray::number(answer.content.size()));
        responder.writeHeader("Cache-Control", "no-store");
        responder.writeHeader("X-Content-Type-Options", "nosniff");
        for (const auto &[name, value] : answer.extra)
            responder.writeHeader(name, value);
        responder.writeBody(head ? QByteArray() : answer.content);
        if (request.value("Connection").compare("close", Qt::CaseInsensitive) == 0)
            socket->disconnectFromHost(); // once what was written is sent
    }

    // The connection goes on as a live client over a copy of Qt's socket
    // (the same connection, which outlives Qt closing its own descriptor).
    void openLive(const QByteArray &key, QTcpSocket *socket)
    {
        const int copy = ::fcntl(int(socket->socketDescriptor()), F_DUPFD_CLOEXEC, 0);
        if (copy < 0)
            return;
        auto *connection = new QTcpSocket;
        if (!connection->setSocketDescriptor(copy)) {
            ::close(copy);
            delete connection;
            return;
        }
        socket->abort(); // Qt's part in it ends here, whatever its server does next
        tcp->adopt(connection);
        auto *client = new LiveClient(
            connection, kMostWaitingBytes, [this](LiveClient *gone) { forget(gone); }, this);
        connection->write(WebSocketSwitchingAnswer(key));
        client->sendFrame(WebSocketFrame(WebSocketOpcode::Text, answers.greeting()));
        live.push_back(client);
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

    void forget(LiveClient *client)
    {
        std::erase(live, client);
        watchLiveClients();
    }

    // Every message to every live client, framed once and written out by
    // the event loop in one go; a client that has left too much unread is
    // dropped.
    void send(const QByteArrayList &messages)
    {
        if (messages.isEmpty() || live.empty())
            return;
        QByteArrayList frames;
        for (const QByteArray &message : messages)
            frames << WebSocketFrame(WebSocketOpcode::Text, message);
        for (LiveClient *client : std::vector<LiveClient *>(live)) {
            if (!client->keepsUp())
                continue;
            for (const QByteArray &frame : std::as_const(frames))
                client->sendFrame(frame);
        }
    }

    // A client that has not answered the last ping by the next one is gone
    // (a cable pulled, a phone asleep): dropped, not left to fill its bound.
    void pingLiveClients()
    {
        for (LiveClient *client : std::vector<LiveClient *>(live))
            if (!client->ping(QByteArray::number(++pingsSent)))
                client->abort();
    }

    MeterSession &session;
    WebAnswers answers;
    Settings settings;
    QByteArray page;
    GuardedTcpServer *tcp = nullptr;
    std::vector<LiveClient *> live;
    QTimer looks;
    QTimer pings;
    QTimer watch;
    quint64 pingsSent = 0;
    SessionOutlet::Subscription subscription; // last: the first to end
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

#include "platform/mqtt/MqttPublisher.h"

#include <mosquitto.h>

#include <QCoreApplication>
#include <QRandomGenerator>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>

namespace {

using Clock = std::chrono::steady_clock;

// Rows handed to the connection at a time, unacknowledged.
constexpr int kWindow = 100;
constexpr int kKeepAliveSeconds = 30;
constexpr int kMaxBackoffSeconds = 30;
// A connection not accepted within this time is given up and tried again.
constexpr auto kConnectTimeout = std::chrono::seconds(10);
constexpr auto kOfflineTimeout = std::chrono::seconds(2);

void initialiseLibrary()
{
    static const int initialised = mosquitto_lib_init();
    Q_UNUSED(initialised);
}

QByteArray clientId()
{
    return QByteArrayLiteral("mx840-log-") + QByteArray::number(QCoreApplication::applicationPid()) + '-' +
           QByteArray::number(QRandomGenerator::system()->generate(), 16);
}

} // namespace

MqttPublisher::MqttPublisher(Settings given) : settings(std::move(given))
{
    initialiseLibrary();
    mosq = mosquitto_new(clientId().constData(), true, this);
    wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (!mosq)
        return;
    const MqttTarget &target = settings.target;
    mosquitto_connect_callback_set(mosq, &MqttPublisher::onConnect);
    mosquitto_disconnect_callback_set(mosq, &MqttPublisher::onDisconnect);
    mosquitto_publish_callback_set(mosq, &MqttPublisher::onPublish);
    mosquitto_log_callback_set(mosq, &MqttPublisher::onLog);
    mosquitto_max_inflight_messages_set(mosq, kWindow + 1);
    const QByteArray status = target.statusTopic().toUtf8();
    mosquitto_will_set(mosq, status.constData(), 7, "offline", 1, true);
    if (!target.user.isEmpty()) {
        mosquitto_username_pw_set(mosq, target.user.toUtf8().constData(),
                                  settings.password.isEmpty() ? nullptr : settings.password.constData());
    }
    if (target.tls)
        mosquitto_int_option(mosq, MOSQ_OPT_TLS_USE_OS_CERTS, 1);
}

MqttPublisher::~MqttPublisher()
{
    {
        std::lock_guard lock(mutex);
        stopping = true;
    }
    wake();
    if (thread.joinable())
        thread.join();
    if (mosq)
        mosquitto_destroy(mosq);
    if (wakeFd >= 0)
        ::close(wakeFd);
}

bool MqttPublisher::start(std::chrono::milliseconds wait, QString *error)
{
    if (!mosq || wakeFd < 0) {
        *error = QStringLiteral("the MQTT client could not be set up: %1").arg(qt_error_string(errno));
        return false;
    }
    thread = std::thread([this] { run(); });
    std::unique_lock lock(mutex);
    changed.wait_for(lock, wait, [this] { return answered; });
    if (!refusal.isEmpty()) {
        *error = refusal;
        return false;
    }
    phase = Phase::Running;
    return true;
}

void MqttPublisher::publish(QByteArray payload)
{
    bool full = false;
    {
        std::lock_guard lock(mutex);
        if (qsizetype(waiting.size()) >= settings.queueLimit) {
            waiting.pop_front();
            full = droppedSinceTold++ == 0;
        }
        waiting.push_back(std::move(payload));
    }
    if (full)
        tell(QStringLiteral("the MQTT queue is full (%1 rows): the oldest rows are dropped until the broker is back")
                 .arg(settings.queueLimit));
    wake();
}

void MqttPublisher::setAlarm(QByteArray payload)
{
    {
        std::lock_guard lock(mutex);
        alarm = std::move(payload);
        alarmDue = true;
    }
    wake();
}

qsizetype MqttPublisher::finish(std::chrono::milliseconds stall)
{
    std::unique_lock lock(mutex);
    if (!thread.joinable())
        return qsizetype(waiting.size());
    // As long as the broker keeps acknowledging.
    for (qsizetype before = -1; before != acknowledgedRows;) {
        before = acknowledgedRows;
        if (changed.wait_for(lock, stall, [this] { return !connected || (waiting.empty() && inFlight.empty()); }))
            break;
    }
    phase = Phase::Finishing;
    lock.unlock();
    wake();
    lock.lock();
    changed.wait_for(lock, kOfflineTimeout, [this] { return offlineAcknowledged || !connected; });
    stopping = true;
    lock.unlock();
    wake();
    thread.join();
    lock.lock();
    if (droppedSinceTold > 0)
        tell(QStringLiteral("%1 rows were dropped from the full MQTT queue").arg(droppedSinceTold));
    return qsizetype(waiting.size() + inFlight.size());
}

void MqttPublisher::tell(const QString &news)
{
    if (settings.say)
        settings.say(news);
}

void MqttPublisher::wake()
{
    const quint64 one = 1;
    if (wakeFd >= 0) [[maybe_unused]]
        const ssize_t written = ::write(wakeFd, &one, sizeof one);
}

QString MqttPublisher::reasonOf(int rc)
{
    if (rc == MOSQ_ERR_ERRNO)
        return qt_error_string(errno);
    if (rc == MOSQ_ERR_TLS && !lastError.isEmpty()) // "OpenSSL Error[0]: error:…:SSL routines::certificate …"
        return QStringLiteral("the TLS handshake failed: %1").arg(lastError.section(QStringLiteral("::"), -1));
    return QString::fromUtf8(mosquitto_strerror(rc));
}

// The thread: connects, reconnects with a backoff from 1 to 30 seconds, and
// moves the rows into the connection while it stands.
void MqttPublisher::run()
{
    for (;;) {
        {
            std::lock_guard lock(mutex);
            if (stopping)
                break;
        }
        if (!socketUp && Clock::now() >= nextAttempt)
            socketUp = attemptConnection();
        if (socketUp)
            pump();
        else
            waitForEvents(
                int(std::chrono::duration_cast<std::chrono::milliseconds>(nextAttempt - Clock::now()).count()));
    }
    if (socketUp)
        mosquitto_disconnect(mosq);
}

bool MqttPublisher::attemptConnection()
{
    attemptStarted = Clock::now();
    lastError.clear();
    const QByteArray host = settings.target.host.toUtf8();
    const int rc = triedOnce ? mosquitto_reconnect_async(mosq)
                             : mosquitto_connect_async(mosq, host.constData(), settings.target.port, kKeepAliveSeconds);
    triedOnce = true;
    if (rc == MOSQ_ERR_SUCCESS)
        return true;
    lose(reasonOf(rc), rc == MOSQ_ERR_TLS);
    return false;
}

void MqttPublisher::waitForEvents(int milliseconds)
{
    pollfd fds[2] = {{wakeFd, POLLIN, 0}, {mosquitto_socket(mosq), POLLIN, 0}};
    const nfds_t count = socketUp && fds[1].fd >= 0 ? 2 : 1;
    if (count == 2 && mosquitto_want_write(mosq))
        fds[1].events |= POLLOUT;
    ::poll(fds, count, qBound(0, milliseconds, 1000));
    if (fds[0].revents & POLLIN) {
        quint64 value = 0;
        [[maybe_unused]] const ssize_t read = ::read(wakeFd, &value, sizeof value);
    }
    if (count == 2)
        socketEvents = fds[1].revents;
}

// One turn of the connection: rows in, the socket served, the keep-alive
// kept; a connection that fails is closed and tried again later.
void MqttPublisher::pump()
{
    sendWaiting();
    socketEvents = 0;
    waitForEvents(1000);
    int rc = MOSQ_ERR_SUCCESS;
    if (socketEvents & (POLLIN | POLLERR | POLLHUP))
        rc = mosquitto_loop_read(mosq, 1);
    if (rc == MOSQ_ERR_SUCCESS && mosquitto_want_write(mosq))
        rc = mosquitto_loop_write(mosq, 1);
    if (rc == MOSQ_ERR_SUCCESS)
        rc = mosquitto_loop_misc(mosq);
    const int failure = errno;
    bool up = false;
    bool finishing = false;
    {
        std::lock_guard lock(mutex);
        up = connected;
        finishing = phase == Phase::Finishing;
    }
    if (rc == MOSQ_ERR_SUCCESS && !up && Clock::now() - attemptStarted > kConnectTimeout) {
        mosquitto_disconnect(mosq);
        lose(QStringLiteral("no answer within %1 seconds").arg(kConnectTimeout.count()), false);
        return;
    }
    if (rc != MOSQ_ERR_SUCCESS) {
        errno = failure;
        const bool refused = !connackRefusal.isEmpty() || rc == MOSQ_ERR_TLS || rc == MOSQ_ERR_TLS_HANDSHAKE ||
                             rc == MOSQ_ERR_AUTH || rc == MOSQ_ERR_CONN_REFUSED;
        const QString reason = !connackRefusal.isEmpty() ? connackRefusal : reasonOf(rc);
        connackRefusal.clear();
        mosquitto_disconnect(mosq);
        lose(reason, refused);
        return;
    }
    const QByteArray status = settings.target.statusTopic().toUtf8();
    if (up && std::exchange(onlineDue, false))
        mosquitto_publish(mosq, nullptr, status.constData(), 6, "online", 1, true);
    publishAlarm(up);
    if (finishing && up && offlineMid < 0) {
        mosquitto_publish(mosq, &offlineMid, status.constData(), 7, "offline", 1, true);
    }
}

// The latest alarm state, retained; again after a reconnection if it changed
// meanwhile.
void MqttPublisher::publishAlarm(bool up)
{
    QByteArray payload;
    {
        std::lock_guard lock(mutex);
        if (!up || !alarmDue)
            return;
        payload = alarm;
        alarmDue = false;
    }
    const QByteArray topic = settings.target.alarmTopic().toUtf8();
    if (mosquitto_publish(mosq, nullptr, topic.constData(), int(payload.size()), payload.constData(), 1, true) !=
        MOSQ_ERR_SUCCESS) {
        std::lock_guard lock(mutex);
        alarmDue = true;
    }
}

void MqttPublisher::lose(const QString &reason, bool refused)
{
    socketUp = false;
    bool starting = false;
    {
        std::lock_guard lock(mutex);
        connected = false;
        starting = phase == Phase::Starting && !answered;
        if (starting) {
            answered = true;
            if (refused)
                refusal = QStringLiteral("the connection to the MQTT broker at %1 was refused: %2")
                              .arg(settings.target.broker(), reason);
        }
    }
    changed.notify_all();
    nextAttempt = Clock::now() + std::chrono::seconds(backoffSeconds);
    backoffSeconds = std::min(backoffSeconds * 2, kMaxBackoffSeconds);
    if (lostTold || (starting && refused))
        return;
    lostTold = true;
    if (!everConnected)
        tell(QStringLiteral("the MQTT broker at %1 cannot be reached: %2; recording goes on and the rows wait for it "
                            "(at most %3)")
                 .arg(settings.target.broker(), reason)
                 .arg(settings.queueLimit));
    else if (refused)
        tell(QStringLiteral("the connection to the MQTT broker at %1 was refused: %2; trying again")
                 .arg(settings.target.broker(), reason));
    else
        tell(QStringLiteral("the connection to the MQTT broker at %1 was lost: %2; reconnecting")
                 .arg(settings.target.broker(), reason));
}

// Hands rows to the connection, at most a window of them unacknowledged.
void MqttPublisher::sendWaiting()
{
    const QByteArray topic = settings.target.readingTopic().toUtf8();
    for (;;) {
        QByteArray payload;
        {
            std::lock_guard lock(mutex);
            if (!connected || waiting.empty() || inFlight.size() >= kWindow)
                return;
            payload = std::move(waiting.front());
            waiting.pop_front();
        }
        int mid = 0;
        const int rc =
            mosquitto_publish(mosq, &mid, topic.constData(), int(payload.size()), payload.constData(), 1, false);
        std::lock_guard lock(mutex);
        if (rc != MOSQ_ERR_SUCCESS) {
            waiting.push_front(std::move(payload)); // sent again once connected
            return;
        }
        inFlight.insert(mid);
    }
}

void MqttPublisher::onConnect(mosquitto *, void *self, int rc)
{
    auto *publisher = static_cast<MqttPublisher *>(self);
    if (rc != 0) {
        publisher->connackRefusal = QString::fromUtf8(mosquitto_connack_string(rc));
        return;
    }
    publisher->accepted();
}

void MqttPublisher::accepted()
{
    onlineDue = true; // published once out of the library's callback, which holds its locks
    qsizetype rowsWaiting = 0;
    qsizetype droppedMeanwhile = 0;
    {
        std::lock_guard lock(mutex);
        connected = true;
        answered = true;
        rowsWaiting = qsizetype(waiting.size() + inFlight.size());
        droppedMeanwhile = std::exchange(droppedSinceTold, 0);
    }
    changed.notify_all();
    backoffSeconds = 1;
    if (lostTold) {
        QString news =
            QStringLiteral("the connection to the MQTT broker at %1 is back; sending the %2 rows that waited")
                .arg(settings.target.broker())
                .arg(rowsWaiting);
        if (droppedMeanwhile > 0)
            news += QStringLiteral(" (%1 older rows were dropped from the full queue)").arg(droppedMeanwhile);
        tell(news);
    } else if (!everConnected) {
        tell(QStringLiteral("publishing to the MQTT broker at %1 under %2/")
                 .arg(settings.target.broker(), settings.target.prefix));
    }
    everConnected = true;
    lostTold = false;
}

void MqttPublisher::onDisconnect(mosquitto *, void *self, int)
{
    auto *publisher = static_cast<MqttPublisher *>(self);
    std::lock_guard lock(publisher->mutex);
    publisher->connected = false;
}

void MqttPublisher::onPublish(mosquitto *, void *self, int mid)
{
    auto *publisher = static_cast<MqttPublisher *>(self);
    {
        std::lock_guard lock(publisher->mutex);
        if (publisher->inFlight.erase(mid))
            ++publisher->acknowledgedRows;
        else if (mid == publisher->offlineMid)
            publisher->offlineAcknowledged = true;
    }
    publisher->changed.notify_all();
}

void MqttPublisher::onLog(mosquitto *, void *self, int level, const char *text)
{
    if (level == MOSQ_LOG_ERR && text)
        static_cast<MqttPublisher *>(self)->lastError = QString::fromUtf8(text);
}

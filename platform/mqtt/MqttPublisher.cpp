/*
 * Publishes a run's rows, alarm state and captures to an MQTT broker with libmosquitto, on a
 * thread of its own. publish, setAlarm and publishCapture queue data under `mutex` and wake that
 * thread through the `wakeFd` eventfd. run connects, polls the socket and drives the library's
 * read, write and housekeeping calls, whose callbacks run on that thread and record the broker's
 * answers. Rows go out at most kWindow unacknowledged. start waits for a first answer through
 * `answeredFd`; finish steps the phase through Draining, Finishing and Stopping, waiting on
 * `changed`, then joins the thread.
 */
#include "platform/mqtt/MqttPublisher.h"

#include <mosquitto.h>

#include <QCoreApplication>
#include <QDir>
#include <QRandomGenerator>
#include <QSysInfo>

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>

namespace {

using Clock = std::chrono::steady_clock;

// Rows handed to the connection at a time, unacknowledged.
constexpr int kWindow = 100;
// Past this count, publishCapture silently drops the oldest capture.
constexpr size_t kMostCapturesWaiting = 100;
constexpr int kKeepAliveSeconds = 30;
// lose doubles the wait after each failure, from 1 second up to this cap: 1, 2, 4, 8, 16, 30, 30.
constexpr int kMaxBackoffSeconds = 30;
// A connection not accepted within this time is given up and tried again.
constexpr auto kConnectTimeout = std::chrono::seconds(10);
// How long finish waits for the final "offline" to be acknowledged before it stops the thread.
constexpr auto kOfflineTimeout = std::chrono::seconds(2);

void initialiseLibrary()
{
    // A function-local static, so the library is initialised once per process; the result is
    // ignored.
    static const int initialised = mosquitto_lib_init();
    Q_UNUSED(initialised);
}

QByteArray clientId()
{
    // The process id and a random number in hex, so two runs on one machine, or a restarted one,
    // get distinct client ids.
    return QByteArrayLiteral("mx840-log-") + QByteArray::number(QCoreApplication::applicationPid()) + '-' +
           QByteArray::number(QRandomGenerator::system()->generate(), 16);
}

// The library opens its sockets (the pair it wakes its loop with, when made;
// the connection, at each connect) without close-on-exec: a command started
// meanwhile would keep the connection, and so the broker's last will, alive.
void closeOnExec(int fd)
{
    // Descriptors 0 to 2 are left alone, and so is any that has closed again by now (F_GETFD gives
    // -1).
    const int flags = fd > 2 ? ::fcntl(fd, F_GETFD) : -1;
    if (flags >= 0 && !(flags & FD_CLOEXEC))
        ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
}

// Every descriptor past the standard ones: the program's own already are,
// the library's pair has no accessor.
void closeOnExecAll()
{
    const QDir descriptors(QStringLiteral("/proc/self/fd"));
    for (const QString &name : descriptors.entryList(QDir::Files | QDir::System))
        closeOnExec(name.toInt());
}

void signalOnce(int fd)
{
    // An eventfd adds the value to its counter, so several signals before a read make one wake-up;
    // a -1 descriptor is skipped.
    const quint64 one = 1;
    if (fd >= 0) [[maybe_unused]]
        const ssize_t written = ::write(fd, &one, sizeof one);
}

// What another client sent, fit for a line of ours: printable and short.
QString printable(const QByteArray &bytes)
{
    // Cut to 120 bytes before decoding. Each non-printing character becomes '?', so another
    // client's payload cannot break the line it lands in.
    QString text = QString::fromUtf8(bytes.left(120));
    for (QChar &c : text) {
        if (!c.isPrint())
            c = u'?';
    }
    return text;
}

} // namespace

// Sets up the client but does not connect. Callbacks get `this` as user data. The will makes the
// broker publish a retained "offline" on the status topic if the connection dies without a
// disconnect. A failed mosquitto_new or eventfd is reported by start.
MqttPublisher::MqttPublisher(Settings given) : settings(std::move(given))
{
    initialiseLibrary();
    const QByteArray id = clientId();
    runId = id + '@' + QSysInfo::machineHostName().toUtf8();
    mosq = mosquitto_new(id.constData(), true, this);
    closeOnExecAll();
    wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    answeredFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (!mosq)
        return;
    const MqttTarget &target = settings.target;
    mosquitto_connect_callback_set(mosq, &MqttPublisher::onConnect);
    mosquitto_disconnect_callback_set(mosq, &MqttPublisher::onDisconnect);
    mosquitto_publish_callback_set(mosq, &MqttPublisher::onPublish);
    mosquitto_log_callback_set(mosq, &MqttPublisher::onLog);
    mosquitto_message_callback_set(mosq, &MqttPublisher::onMessage);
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

// Stopping is set under the lock and the thread then woken, so run leaves its loop at its next
// turn; the thread is joined before the client it uses is destroyed.
MqttPublisher::~MqttPublisher()
{
    {
        std::lock_guard lock(mutex);
        phase = Phase::Stopping;
    }
    wake();
    if (thread.joinable())
        thread.join();
    if (mosq)
        mosquitto_destroy(mosq);
    for (const int fd : {wakeFd, answeredFd}) {
        if (fd >= 0)
            ::close(fd);
    }
}

// Starts the thread and waits up to `wait` for the broker's first answer (accepted or lose signal
// `answeredFd`) or for `interrupt` to become readable. Only a refusal while starting fails it: a
// broker that is unreachable or silent leaves it true, and the rows wait for a connection.
bool MqttPublisher::start(std::chrono::milliseconds wait, int interrupt, QString *error)
{
    if (!mosq || wakeFd < 0 || answeredFd < 0) {
        *error = QStringLiteral("the MQTT client could not be set up: %1").arg(qt_error_string(errno));
        return false;
    }
    thread = std::thread([this] { run(); });
    pollfd watched[2] = {{answeredFd, POLLIN, 0}, {interrupt, POLLIN, 0}};
    const auto deadline = Clock::now() + wait;
    for (auto left = wait; left.count() > 0;
         left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now())) {
        // A poll cut short by a signal goes on with the time left; a timeout, an event or any
        // other error ends the wait.
        if (::poll(watched, interrupt >= 0 ? 2 : 1, int(left.count())) >= 0 || errno != EINTR)
            break;
    }
    std::unique_lock lock(mutex);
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
    bool idle = false;
    {
        std::lock_guard lock(mutex);
        // A full queue drops its oldest row, and only the first drop since the broker was last
        // back is told (accepted resets droppedSinceTold). With a limit of 3 and 3 rows waiting,
        // the count goes 0 → 1 and the message goes out; the next drop makes it 2 silently.
        if (waiting.size() >= settings.queueLimit) {
            waiting.pop();
            ++droppedRows;
            full = droppedSinceTold++ == 0;
        }
        // A thread with rows left to send, or without a connection, needs no
        // wake: it sends them as soon as it can.
        idle = broker == Broker::Accepted && waiting.empty();
        waiting.push(payload);
    }
    if (full)
        tell(QStringLiteral("the MQTT queue is full (%1 rows): the oldest rows are dropped until the broker is back")
                 .arg(settings.queueLimit));
    if (idle)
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

void MqttPublisher::publishCapture(QByteArray payload)
{
    {
        std::lock_guard lock(mutex);
        if (captures.size() >= kMostCapturesWaiting)
            captures.pop_front();
        captures.push_back(std::move(payload));
    }
    wake();
}

// Returns the rows that never reached the broker (queued, unacknowledged or dropped), at once when
// start never started the thread. Otherwise it drains while the broker makes progress, has
// "offline" published and acknowledged, then stops and joins the thread.
qsizetype MqttPublisher::finish(std::chrono::milliseconds stall)
{
    std::unique_lock lock(mutex);
    if (!thread.joinable())
        return waiting.size() + droppedRows;
    phase = Phase::Draining;
    lock.unlock();
    wake();
    lock.lock();
    // As long as something moves: the connection comes up (once), the broker
    // acknowledges rows. A connection tried at the end that fails ends it.
    const auto done = [this] { return waiting.empty() && inFlight.empty(); };
    const auto connected = [this] { return broker == Broker::Accepted; };
    bool reconnected = false;
    while (!done() && !(endAttemptFailed && !connected())) {
        const qsizetype before = acknowledgedRows;
        const bool wasConnected = connected();
        // Progress means all rows delivered, a new acknowledgement, the first connection to come
        // up during the drain, or the final attempt failing. Later connections do not count, so a
        // flapping link cannot hold finish forever.
        const auto moved = [&] {
            return done() || acknowledgedRows != before || (connected() && !wasConnected && !reconnected) ||
                   (endAttemptFailed && !connected());
        };
        // False means `stall` passed with nothing moving, and the rest stay undelivered.
        if (!changed.wait_for(lock, stall, moved))
            break;
        reconnected = reconnected || (connected() && !wasConnected);
    }
    phase = Phase::Finishing;
    lock.unlock();
    wake();
    lock.lock();
    // Finishing makes pump publish "offline"; this waits for its acknowledgement or for the
    // connection's end.
    changed.wait_for(lock, kOfflineTimeout, [this] { return offlineAcknowledged || broker != Broker::Accepted; });
    phase = Phase::Stopping;
    lock.unlock();
    wake();
    thread.join();
    lock.lock();
    // The total dropped since the broker was last back; the first of these drops was already told
    // when the queue filled.
    if (droppedSinceTold > 0)
        tell(QStringLiteral("%1 rows were dropped from the full MQTT queue").arg(droppedSinceTold));
    return waiting.size() + qsizetype(inFlight.size()) + droppedRows;
}

qsizetype MqttPublisher::acknowledged() const
{
    std::lock_guard lock(mutex);
    return acknowledgedRows;
}

QString MqttPublisher::lastFailure() const
{
    std::lock_guard lock(mutex);
    return broker == Broker::Accepted ? QString() : lastReason;
}

qsizetype MqttPublisher::rowsWaiting() const
{
    const std::lock_guard lock(mutex);
    return waiting.size() + qsizetype(inFlight.size());
}

qsizetype MqttPublisher::queuedBytes() const
{
    std::lock_guard lock(mutex);
    return waiting.heldBytes();
}

void MqttPublisher::tell(const QString &news)
{
    if (settings.say)
        settings.say(news);
}

void MqttPublisher::wake()
{
    signalOnce(wakeFd);
}

// Puts a library error code into words, reading errno as the failing call left it; pump saves and
// restores errno for this. For TLS, it keeps the text after the last "::" of the latest error line
// the library logged.
QString MqttPublisher::reasonOf(int rc)
{
    if (rc == MOSQ_ERR_ERRNO) // no errno: the other end closed the connection
        return errno ? qt_error_string(errno) : QStringLiteral("the connection was closed");
    if (rc == MOSQ_ERR_EAI) // the library leaves getaddrinfo's code in errno
        return QStringLiteral("the name %1 could not be looked up: %2")
            .arg(settings.target.host, QString::fromUtf8(gai_strerror(errno)));
    if (rc == MOSQ_ERR_TLS && !lastError.isEmpty()) // "OpenSSL Error[0]: error:…:SSL routines::certificate …"
        return QStringLiteral("the TLS handshake failed: %1").arg(lastError.section(QStringLiteral("::"), -1));
    return QString::fromUtf8(mosquitto_strerror(rc));
}

// The thread: connects, reconnects with a backoff from 1 to 30 seconds, and
// moves the rows into the connection while it stands.
void MqttPublisher::run()
{
    // Once the drain begins, a thread without a connection tries once right away instead of
    // waiting out its backoff. `socket` is used only on this thread, so it needs no lock.
    bool endAttempted = false;
    for (;;) {
        {
            std::lock_guard lock(mutex);
            if (phase == Phase::Stopping)
                break;
            // The end: try at once, whatever the backoff.
            if (phase >= Phase::Draining && !std::exchange(endAttempted, true) && socket != Socket::Open)
                nextAttempt = Clock::now();
        }
        if (socket != Socket::Open && Clock::now() >= nextAttempt)
            socket = attemptConnection() ? Socket::Open : Socket::Closed;
        if (socket == Socket::Open)
            pump();
        else
            waitForEvents(
                int(std::chrono::duration_cast<std::chrono::milliseconds>(nextAttempt - Clock::now()).count()));
    }
    if (socket == Socket::Open)
        mosquitto_disconnect(mosq);
}

bool MqttPublisher::attemptConnection()
{
    attemptStarted = Clock::now();
    lastError.clear();
    const QByteArray host = settings.target.host.toUtf8();
    // The first attempt gives host, port and keep-alive; later ones reconnect with what the
    // library kept. `socket` is read here, before it is set to Closed.
    const int rc = socket != Socket::Untried
                       ? mosquitto_reconnect_async(mosq)
                       : mosquitto_connect_async(mosq, host.constData(), settings.target.port, kKeepAliveSeconds);
    socket = Socket::Closed;
    if (rc == MOSQ_ERR_SUCCESS) {
        closeOnExec(mosquitto_socket(mosq));
        return true;
    }
    // A TLS failure counts as refused, so while starting it fails start.
    lose(reasonOf(rc), rc == MOSQ_ERR_TLS);
    return false;
}

// Sleeps until a wake(), socket work (readable, or writable when the library has bytes to send),
// or the end of the time. The time is bounded to 0–1000 ms: an overdue attempt's negative wait
// does not block, and a long backoff still rechecks the phase each second.
void MqttPublisher::waitForEvents(int milliseconds)
{
    pollfd fds[2] = {{wakeFd, POLLIN, 0}, {mosquitto_socket(mosq), POLLIN, 0}};
    const nfds_t count = socket == Socket::Open && fds[1].fd >= 0 ? 2 : 1;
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
    // Rows go first, so that this turn's write can carry them.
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
    // Saved at once because the lock and later calls may change errno, which reasonOf and hintFor
    // read.
    const int failure = errno;
    bool up = false;
    bool finishing = false;
    {
        std::lock_guard lock(mutex);
        up = broker == Broker::Accepted;
        finishing = phase >= Phase::Finishing;
    }
    // The socket is up but the broker has not accepted within kConnectTimeout: the attempt is
    // given up as a loss, not a refusal.
    if (rc == MOSQ_ERR_SUCCESS && !up && Clock::now() - attemptStarted > kConnectTimeout) {
        mosquitto_disconnect(mosq);
        lose(QStringLiteral("no answer within %1 seconds").arg(kConnectTimeout.count()), false);
        return;
    }
    if (rc != MOSQ_ERR_SUCCESS) {
        errno = failure;
        // A CONNACK refusal (kept by onConnect), or a TLS, authentication or refused-connection
        // code, counts as refused. The CONNACK text wins over the code's and is cleared for the
        // next attempt.
        const bool refused = !connackRefusal.isEmpty() || rc == MOSQ_ERR_TLS || rc == MOSQ_ERR_TLS_HANDSHAKE ||
                             rc == MOSQ_ERR_AUTH || rc == MOSQ_ERR_CONN_REFUSED;
        const QString reason = !connackRefusal.isEmpty() ? connackRefusal : reasonOf(rc) + hintFor(rc, up);
        connackRefusal.clear();
        mosquitto_disconnect(mosq);
        lose(reason, refused);
        return;
    }
    publishDue(up, finishing);
}

// A plain connection to a TLS listener is closed before any answer: say
// what is likely.
QString MqttPublisher::hintFor(int rc, bool answeredYet) const
{
    // Only when the broker never answered, TLS was not asked for, and the connection ended early:
    // lost, a protocol error, reset or closed.
    const bool closedEarly = rc == MOSQ_ERR_CONN_LOST || rc == MOSQ_ERR_PROTOCOL ||
                             (rc == MOSQ_ERR_ERRNO && (errno == ECONNRESET || !errno));
    if (answeredYet || settings.target.tls || !closedEarly)
        return {};
    return QStringLiteral(" (the broker closed the connection before answering: if port %1 is for TLS, give mqtts://)")
        .arg(settings.target.port);
}

// What is due on a connection that stands: the status, the subscriptions
// and the run id after each connection, the alarm, and "offline" at the end.
void MqttPublisher::publishDue(bool up, bool finishing)
{
    if (!up)
        return;
    const QByteArray status = settings.target.statusTopic().toUtf8();
    // The flags are set by accepted and heard, and std::exchange sends each once. No "online" goes
    // out once finishing, so it cannot follow "offline".
    if (std::exchange(onlineDue, false) && !finishing)
        mosquitto_publish(mosq, nullptr, status.constData(), 6, "online", 1, true);
    const QByteArray run = settings.target.runTopic().toUtf8();
    if (std::exchange(subscribeDue, false)) {
        mosquitto_subscribe(mosq, nullptr, status.constData(), 1);
        mosquitto_subscribe(mosq, nullptr, run.constData(), 1);
    }
    if (std::exchange(runIdDue, false))
        mosquitto_publish(mosq, nullptr, run.constData(), int(runId.size()), runId.constData(), 1, false);
    publishAlarm(up);
    publishCaptures(up);
    // offlineMid takes the message id, so "offline" goes out once and onPublish can match its
    // acknowledgement.
    if (finishing && offlineMid < 0)
        mosquitto_publish(mosq, &offlineMid, status.constData(), 7, "offline", 1, true);
}

void MqttPublisher::onMessage(mosquitto *, void *self, const mosquitto_message *message)
{
    if (!message || !message->topic)
        return;
    const QByteArray payload(static_cast<const char *>(message->payload), message->payloadlen);
    static_cast<MqttPublisher *>(self)->heard(QByteArray(message->topic), payload, message->retain);
}

// Another run on the prefix: its id on PREFIX/run, or its "offline" on the
// status while this run goes on.
void MqttPublisher::heard(const QByteArray &topic, const QByteArray &payload, bool retained)
{
    // An "offline" on this run's status, as a will or another run's end leaves it, would stand as
    // the retained state. "online" is sent again next turn unless this run is finishing.
    if (topic == settings.target.statusTopic().toUtf8() && payload == "offline") {
        std::lock_guard lock(mutex);
        if (phase < Phase::Finishing)
            onlineDue = true;
        return;
    }
    if (topic != settings.target.runTopic().toUtf8() || payload.isEmpty() || payload == runId || retained)
        return;
    runIdDue = true; // so that the other run hears of this one too
    // `peers` keeps the ids heard, so each other run is told of once.
    if (peers.insert(payload).second)
        tell(QStringLiteral("another run publishes under %1/ on the MQTT broker at %2 (%3): the rows of both "
                            "interleave on %1/reading; give each run a prefix of its own")
                 .arg(settings.target.prefix, settings.target.broker(), printable(payload)));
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
    // A refused publish leaves the alarm due, to be tried next turn.
    if (mosquitto_publish(mosq, nullptr, topic.constData(), int(payload.size()), payload.constData(), 1, true) !=
        MOSQ_ERR_SUCCESS) {
        std::lock_guard lock(mutex);
        alarmDue = true;
    }
}

void MqttPublisher::publishCaptures(bool up)
{
    const QByteArray topic = settings.target.captureTopic().toUtf8();
    while (up) {
        QByteArray payload;
        {
            std::lock_guard lock(mutex);
            if (captures.empty())
                return;
            payload = captures.front();
        }
        // The front is popped only after the library takes it, so a refused publish keeps it for
        // later.
        if (mosquitto_publish(mosq, nullptr, topic.constData(), int(payload.size()), payload.constData(), 1, false) !=
            MOSQ_ERR_SUCCESS)
            return; // tried again once connected
        std::lock_guard lock(mutex);
        captures.pop_front();
    }
}

void MqttPublisher::lose(const QString &reason, bool refused)
{
    socket = Socket::Closed;
    bool starting = false;
    {
        std::lock_guard lock(mutex);
        if (broker == Broker::Accepted)
            broker = Broker::Down;
        lastReason = reason;
        // A failure once the drain has begun tells finish to stop waiting for a connection.
        endAttemptFailed = endAttemptFailed || phase >= Phase::Draining;
        // While start waits with no answer yet, the failure is its answer, and a refusal also
        // becomes its error.
        starting = phase == Phase::Starting && broker == Broker::Unanswered;
        if (starting) {
            broker = Broker::Down; // cannot be reached, or refused: an answer to start()
            signalOnce(answeredFd);
            if (refused)
                refusal = QStringLiteral("the connection to the MQTT broker at %1 was refused: %2")
                              .arg(settings.target.broker(), reason);
        }
    }
    changed.notify_all();
    // With backoffSeconds at 4, the next attempt is 4 s away and the gap after it 8 s.
    nextAttempt = Clock::now() + std::chrono::seconds(backoffSeconds);
    backoffSeconds = std::min(backoffSeconds * 2, kMaxBackoffSeconds);
    // One message per outage: once Unreachable or Lost is told, failures are silent until accepted
    // sets Publishing. A refusal that start reports is not told again.
    if (told == Told::Unreachable || told == Told::Lost || (starting && refused))
        return;
    const bool everConnected = told == Told::Publishing;
    told = everConnected ? Told::Lost : Told::Unreachable;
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

// Hands rows to the connection, at most a window of them unacknowledged. A
// row leaves the queue once handed over, unless the queue dropped it meanwhile.
void MqttPublisher::sendWaiting()
{
    const QByteArray topic = settings.target.readingTopic().toUtf8();
    for (;;) {
        QByteArray payload;
        quint64 sequence = 0;
        {
            std::lock_guard lock(mutex);
            if (broker != Broker::Accepted || waiting.empty() || inFlight.size() >= kWindow)
                return;
            payload = waiting.front();
            sequence = waiting.frontSequence();
        }
        int mid = 0;
        const int rc =
            mosquitto_publish(mosq, &mid, topic.constData(), int(payload.size()), payload.constData(), 1, false);
        std::lock_guard lock(mutex);
        if (rc != MOSQ_ERR_SUCCESS)
            return; // sent again once connected
        inFlight.insert(mid);
        // The row is matched by sequence. If publish() dropped it while the library was being
        // called, the front is already the next one (7 taken, 8 now first), and that one stays to
        // be sent.
        if (!waiting.empty() && waiting.frontSequence() == sequence)
            waiting.pop();
    }
}

void MqttPublisher::onConnect(mosquitto *, void *self, int rc)
{
    auto *publisher = static_cast<MqttPublisher *>(self);
    // A non-zero code is a CONNACK refusal; its text is kept for pump to report.
    if (rc != 0) {
        publisher->connackRefusal = QString::fromUtf8(mosquitto_connack_string(rc));
        return;
    }
    publisher->accepted();
}

// Runs inside the library's read when the broker accepts. It marks what publishDue owes the new
// connection, answers a waiting start, and tells the news once.
void MqttPublisher::accepted()
{
    onlineDue = true; // published once out of the library's callback, which holds its locks
    qsizetype rowsWaiting = 0;
    qsizetype droppedMeanwhile = 0;
    subscribeDue = true;
    runIdDue = true;
    {
        std::lock_guard lock(mutex);
        if (std::exchange(broker, Broker::Accepted) == Broker::Unanswered)
            signalOnce(answeredFd);
        lastReason.clear();
        alarmDue = !alarm.isEmpty(); // again: a broker restarted without its store has lost it
        rowsWaiting = waiting.size() + qsizetype(inFlight.size());
        droppedMeanwhile = std::exchange(droppedSinceTold, 0);
    }
    changed.notify_all();
    backoffSeconds = 1;
    if (told == Told::Unreachable || told == Told::Lost) {
        QString news =
            QStringLiteral("the connection to the MQTT broker at %1 is back; sending the %2 rows that waited")
                .arg(settings.target.broker())
                .arg(rowsWaiting);
        if (droppedMeanwhile > 0)
            news += QStringLiteral(" (%1 older rows were dropped from the full queue)").arg(droppedMeanwhile);
        tell(news);
    } else if (told == Told::Nothing) {
        tell(QStringLiteral("publishing to the MQTT broker at %1 under %2/")
                 .arg(settings.target.broker(), settings.target.prefix));
    }
    told = Told::Publishing;
}

void MqttPublisher::onDisconnect(mosquitto *, void *self, int)
{
    auto *publisher = static_cast<MqttPublisher *>(self);
    std::lock_guard lock(publisher->mutex);
    if (publisher->broker == Broker::Accepted)
        publisher->broker = Broker::Down;
}

void MqttPublisher::onPublish(mosquitto *, void *self, int mid)
{
    auto *publisher = static_cast<MqttPublisher *>(self);
    {
        std::lock_guard lock(publisher->mutex);
        // A row's acknowledgement counts it as delivered; the "offline" one ends finish's last
        // wait.
        if (publisher->inFlight.erase(mid))
            ++publisher->acknowledgedRows;
        else if (mid == publisher->offlineMid)
            publisher->offlineAcknowledged = true;
    }
    publisher->changed.notify_all();
}

void MqttPublisher::onLog(mosquitto *, void *self, int level, const char *text)
{
    // Only error-level lines are kept, the latest winning; attemptConnection clears it first.
    if (level == MOSQ_LOG_ERR && text)
        static_cast<MqttPublisher *>(self)->lastError = QString::fromUtf8(text);
}

#pragma once

#include "core/publish/MqttTarget.h"
#include "core/publish/PayloadQueue.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

struct mosquitto;

// Publishes readings to an MQTT broker from a thread of its own, so that
// nothing that records ever waits for the network. Rows wait in a bounded
// queue while the broker cannot be reached and go out, in order, once it is
// back; each is QoS 1 and leaves the queue when the broker has acknowledged
// it. The status topic is "online" (retained) while publishing and "offline"
// after a clean end or, as the broker's last will, when the process dies.
//
// Several runs on one prefix: each says its run id on PREFIX/run (not
// retained) whenever it connects and listens there; a run that hears another
// run's id says so once and answers with its own, so both know. A run that
// hears "offline" on the status while it goes on says "online" again, so
// the status stays "online" while any run on the prefix lives.
class MqttPublisher
{
public:
    struct Settings
    {
        MqttTarget target;
        QByteArray password; // with target.user only
        qsizetype queueLimit = 1000000;
        std::function<void(const QString &)> say; // news, from the publisher's thread
    };
    explicit MqttPublisher(Settings settings);
    ~MqttPublisher();
    MqttPublisher(const MqttPublisher &) = delete;
    MqttPublisher &operator=(const MqttPublisher &) = delete;

    // Starts the thread and waits up to `wait` for the broker's first answer,
    // or until `interrupt` (a descriptor, or -1) becomes readable. The broker
    // refusing the login or the TLS handshake is an error (the reason in
    // `error`); a broker that cannot be reached is not: the rows wait for it.
    bool start(std::chrono::milliseconds wait, int interrupt, QString *error);

    // Any thread; takes a lock only the queue's own bookkeeping holds.
    void publish(QByteArray payload);
    // The alarm's state, published retained to PREFIX/alarm: the latest one
    // goes out once connected.
    void setAlarm(QByteArray payload);
    // A capture's event, published once (not retained) to PREFIX/capture
    // when connected; a few wait while the broker cannot be reached.
    void publishCapture(QByteArray payload);

    // Connects at once if it is not connected, and waits for the rows still
    // waiting to be acknowledged as long as something moves (the connection
    // comes up, the broker acknowledges rows) at least every `stall`; then
    // says "offline" and disconnects. The number of rows never published:
    // unacknowledged at the end, or dropped from the full queue.
    qsizetype finish(std::chrono::milliseconds stall);
    // The rows the broker has acknowledged.
    qsizetype acknowledged() const;
    // Why the broker could not be reached, when it could not at the end.
    QString lastFailure() const;
    // The bytes the rows waiting take, for a measure of the queue.
    qsizetype queuedBytes() const;
    // The rows not yet acknowledged: waiting, or handed to the connection.
    qsizetype rowsWaiting() const;

private:
    // The run's side, in order: start() waits for the broker's first answer;
    // the rows are published; finish() has begun (the broker is tried at once,
    // the rows drain); "offline" is due; the thread is to end.
    enum class Phase { Starting, Running, Draining, Finishing, Stopping };
    // The broker's side, as its answers say.
    enum class Broker { Unanswered, Accepted, Down };
    // The thread's: the library's socket.
    enum class Socket { Untried, Closed, Open };
    // The thread's: what the user was last told of the connection.
    enum class Told { Nothing, Publishing, Unreachable, Lost };
    void run();
    bool attemptConnection();
    void pump();
    void lose(const QString &reason, bool refused);
    void accepted();
    void publishAlarm(bool up);
    void publishCaptures(bool up);
    void publishDue(bool up, bool finishing);
    void sendWaiting();
    void waitForEvents(int milliseconds);
    void wake();
    QString reasonOf(int rc);
    void tell(const QString &news);
    static void onConnect(mosquitto *, void *self, int rc);
    static void onDisconnect(mosquitto *, void *self, int rc);
    static void onPublish(mosquitto *, void *self, int mid);
    static void onLog(mosquitto *, void *self, int level, const char *text);
    static void onMessage(mosquitto *, void *self, const struct mosquitto_message *message);
    void heard(const QByteArray &topic, const QByteArray &payload, bool retained);
    QString hintFor(int rc, bool answeredYet) const;

    Settings settings;
    mosquitto *mosq = nullptr;
    int wakeFd = -1;
    int answeredFd = -1; // readable once the broker first answered
    QByteArray runId;
    std::thread thread;

    mutable std::mutex mutex; // guards what follows, up to the thread's own state
    std::condition_variable changed;
    PayloadQueue waiting;   // not yet handed to the connection
    std::set<int> inFlight; // handed over, not yet acknowledged
    QByteArray alarm;       // the alarm state to publish, if any
    bool alarmDue = false;
    std::deque<QByteArray> captures; // capture events not yet handed to the connection
    qsizetype acknowledgedRows = 0;
    qsizetype droppedSinceTold = 0;
    qsizetype droppedRows = 0;
    Broker broker = Broker::Unanswered;
    QString refusal; // why the broker refused, at the start
    bool offlineAcknowledged = false;
    bool endAttemptFailed = false; // a connection tried once finish() began failed
    QString lastReason;            // why the last attempt failed; empty once connected
    Phase phase = Phase::Starting;

    // The thread's own.
    Socket socket = Socket::Untried;
    Told told = Told::Nothing;
    int offlineMid = -1;
    bool onlineDue = false;
    bool subscribeDue = false;
    bool runIdDue = false;
    std::set<QByteArray> peers; // other runs heard on the prefix
    short socketEvents = 0;
    QString connackRefusal;
    QString lastError; // the library's last error line (TLS reasons)
    int backoffSeconds = 1;
    std::chrono::steady_clock::time_point nextAttempt{};
    std::chrono::steady_clock::time_point attemptStarted{};
};

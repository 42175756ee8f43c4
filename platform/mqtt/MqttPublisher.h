#pragma once

#include "core/publish/MqttTarget.h"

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

    // Starts the thread and waits up to `wait` for the broker's first answer.
    // The broker refusing the login or the TLS handshake is an error (the
    // reason in `error`); a broker that cannot be reached is not: the rows
    // wait for it.
    bool start(std::chrono::milliseconds wait, QString *error);

    // Any thread; takes a lock only the queue's own bookkeeping holds.
    void publish(QByteArray payload);
    // The alarm's state, published retained to PREFIX/alarm: the latest one
    // goes out once connected.
    void setAlarm(QByteArray payload);

    // Waits for the rows still waiting to be acknowledged, while the broker is
    // connected and acknowledges one at least every `stall`; then says
    // "offline" and disconnects. The number of rows never acknowledged.
    qsizetype finish(std::chrono::milliseconds stall);

private:
    enum class Phase { Starting, Running, Finishing };
    void run();
    bool attemptConnection();
    void pump();
    void lose(const QString &reason, bool refused);
    void accepted();
    void publishAlarm(bool up);
    void sendWaiting();
    void waitForEvents(int milliseconds);
    void wake();
    QString reasonOf(int rc);
    void tell(const QString &news);
    static void onConnect(mosquitto *, void *self, int rc);
    static void onDisconnect(mosquitto *, void *self, int rc);
    static void onPublish(mosquitto *, void *self, int mid);
    static void onLog(mosquitto *, void *self, int level, const char *text);

    Settings settings;
    mosquitto *mosq = nullptr;
    int wakeFd = -1;
    std::thread thread;

    mutable std::mutex mutex; // guards what follows, up to the thread's own state
    std::condition_variable changed;
    std::deque<QByteArray> waiting; // not yet handed to the connection
    std::set<int> inFlight;         // handed over, not yet acknowledged
    QByteArray alarm;               // the alarm state to publish, if any
    bool alarmDue = false;
    qsizetype acknowledgedRows = 0;
    qsizetype droppedSinceTold = 0;
    bool connected = false;
    bool answered = false; // the broker accepted or refused, or cannot be reached
    QString refusal;       // why the broker refused, at the start
    bool stopping = false;
    bool offlineAcknowledged = false;
    Phase phase = Phase::Starting;

    // The thread's own.
    bool socketUp = false;
    bool everConnected = false;
    bool lostTold = false;
    bool triedOnce = false;
    int offlineMid = -1;
    bool onlineDue = false;
    short socketEvents = 0;
    QString connackRefusal;
    QString lastError; // the library's last error line (TLS reasons)
    int backoffSeconds = 1;
    std::chrono::steady_clock::time_point nextAttempt{};
    std::chrono::steady_clock::time_point attemptStarted{};
};

#pragma once

#include "core/chart/RunTrend.h"
#include "core/common/SessionOutlet.h"
#include "core/watch/Limits.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QJsonObject>
#include <QString>
#include <QUrlQuery>

#include <optional>
#include <vector>

class MeterSession;
class RunStatistics;

// What the web side reads that each program keeps its own way: the
// statistics of the run and the MQTT queue.
class RunFigures
{
public:
    virtual ~RunFigures() = default;
    // Up to date with the rows recorded so far.
    virtual const RunStatistics &statistics() = 0;
    // Rows waiting for the MQTT broker; none when the run does not publish.
    virtual std::optional<qsizetype> mqttRowsWaiting() const { return std::nullopt; }
};

// An answer to a request, before it is sent.
struct WebAnswer
{
    int status = 200;
    QByteArray contentType = "application/json";
    QByteArray body;
};

// What the web side answers, from the session's state: the API's JSON, the
// Prometheus metrics and the live messages. It follows the session's outlet
// for what the table alone does not keep: when each row was recorded; the
// session's link says whether frames arrive.
class WebAnswers
{
public:
    static constexpr qsizetype kMostRows = 10000;

    WebAnswers(MeterSession &session, RunFigures &figures);

    // An API request, by path and query: /api/reading, /api/stats,
    // /api/rows, /api/trend, /metrics. Anything else is 404; bad numbers 400.
    WebAnswer answer(const QString &path, const QUrlQuery &query);
    // Hears the session's news; the messages for the live clients, in order.
    QByteArrayList hear(const SessionNews &news);
    // A second's look at what no news tells (frames that stopped coming, an
    // alarm the window cleared): a message for each that changed.
    QByteArrayList look();
    // The first message a live client gets: the reading as it is.
    QByteArray greeting();

private:
    QJsonObject readingObject();
    QByteArray rows(const QUrlQuery &query, WebAnswer &answer);
    QByteArray trend(const QUrlQuery &query, WebAnswer &answer);
    QByteArray metrics();
    std::optional<double> secondsSinceFrame() const;
    void stamp(qsizetype row, qint64 readAt);
    QByteArray alarmMessage();
    QByteArray connectionMessage();

    MeterSession &session;
    RunFigures &figures;
    RunTrend runTrend;
    std::vector<qint64> stamps; // by row: ms since the epoch it was recorded at; 0 unknown
    quint64 stampsOfResets = 0;
    AlarmState toldAlarm = AlarmState::Clear;
    bool toldConnected = false;
};

// Whether `given` is `expected`, in a time that depends only on their lengths.
bool SameToken(const QByteArray &given, const QByteArray &expected);

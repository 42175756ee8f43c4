#pragma once

#include "core/common/SessionOutlet.h"
#include "core/watch/Capture.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

class CaptureFile;
class MeterSession;
struct AlarmChange;

// What became of one capture.
struct CaptureOutcome
{
    QString file; // where it went, or was meant to
    qsizetype rows = 0;
    std::optional<QDateTime> from; // the first and last row's recording time
    std::optional<QDateTime> to;
    QDateTime raisedAt;
    QStringList cutShort; // why rows the times ask for are missing
    QString error;        // why the file could not be written; empty once written
};

// The capture event as jsonl prints it and MQTT publishes it.
QByteArray CaptureEventJson(const CaptureOutcome &outcome);
// The same as one line for a person.
QString CaptureLine(const CaptureOutcome &outcome);
// Why captures cannot be written into `folder`, when they cannot.
std::optional<QString> CaptureFolderProblem(const QString &folder);

// Triggered capture on a session: a subscriber to its outlet that keeps the
// rows it records, told each change of the alarm by the alarm's owner, and
// that writes each capture into the folder as its rows come (on the disk
// each second), telling what became of it once it is complete. Rows
// and alarm changes are timed by `clock`, the run's clock, read once per
// frame: the row a frame recorded and the alarm change it caused share one
// time, however the clock moved between them.
class SessionCapture
{
public:
    using Told = std::function<void(const CaptureOutcome &)>;
    SessionCapture(MeterSession &session, const CaptureSettings &settings, std::function<qint64()> clock, Told told);
    ~SessionCapture();
    SessionCapture(const SessionCapture &) = delete;
    SessionCapture &operator=(const SessionCapture &) = delete;

    void alarmChanged(const AlarmChange &change);
    // The table was emptied to go on in the next file: its rows still count
    // as recorded for the before-time.
    void carryOver();
    // The run's clock moved on: a capture whose after-time has passed is
    // complete; the rows of the open one reach the disk.
    void poll();
    // The run ends: the open capture is complete with what it has.
    void end();

    bool capturing() const { return trigger.capturing(); }
    // How many captures could not be written.
    qsizetype failures() const { return failed; }

private:
    void heard(const SessionNews &news);
    void noticeEmptiedTable();
    void writeAsTheyCome();
    void begin(const QDateTime &raisedAt);
    void finish(const Capture &capture);
    qint64 frameTime();

    MeterSession &session;
    CaptureSettings settings;
    std::function<qint64()> clock;
    Told told;
    CaptureTrigger trigger;
    quint64 resetsSeen;
    std::optional<quint64> stampedFrame; // the frame `frameStamp` is the time of
    qint64 frameStamp = 0;
    qsizetype failed = 0;
    std::unique_ptr<CaptureFile> writing;     // the open capture's file
    qint64 flushedAt = 0;                     // on the run's clock
    QTimer poller;                            // the after-time ends even when no frame comes
    SessionOutlet::Subscription subscription; // last: the first to end
};

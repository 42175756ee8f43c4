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
// rows it records and follows the alarm's changes, and that writes each
// capture into the folder as its rows come (on the disk each second of the
// run's clock), telling what became of it once it is complete. Rows and
// changes are timed by when their frame was read, as the news says.
class SessionCapture
{
public:
    using Told = std::function<void(const CaptureOutcome &)>;
    SessionCapture(MeterSession &session, const CaptureSettings &settings, Told told);
    ~SessionCapture();
    SessionCapture(const SessionCapture &) = delete;
    SessionCapture &operator=(const SessionCapture &) = delete;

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

    MeterSession &session;
    CaptureSettings settings;
    Told told;
    CaptureTrigger trigger;
    quint64 resetsSeen;
    qsizetype failed = 0;
    std::unique_ptr<CaptureFile> writing;     // the open capture's file
    qint64 flushedAt = 0;                     // on the run's clock
    QTimer poller;                            // the after-time ends even when no frame comes
    SessionOutlet::Subscription subscription; // last: the first to end
};

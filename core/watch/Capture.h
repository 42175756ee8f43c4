#pragma once

#include "core/recording/ReadingTable.h"
#include "core/watch/Limits.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <deque>
#include <optional>
#include <vector>

// Triggered capture: the rows around every excursion of the alarm, from
// `before` seconds ahead of its raise to `after` seconds past its clear, kept
// apart for a file of their own. A raise within the after-time of the last
// clear goes on in the same capture.

// The longest before- or after-time, in seconds.
constexpr int kLongestCaptureSeconds = 3600;
// The most rows one capture holds (about three hours at the meter's fastest,
// some 20 MB until it is written): a capture that reaches it is complete,
// and one still raised goes on in the next at once, so that a stuck alarm
// neither fills the memory nor keeps its file from ever being written.
constexpr qsizetype kMostCaptureRows = 100000;

struct CaptureSettings
{
    QString folder; // empty: no capture
    int beforeSeconds = 10;
    int afterSeconds = 10;
    bool on() const { return !folder.isEmpty(); }
    bool operator==(const CaptureSettings &) const = default;
};

// A row as the capture keeps it: the table's row, and when it was recorded
// on the run's clock (the alarm's) and on the wall clock.
struct CapturedRow
{
    ReadingTable::Row row;
    qint64 milliseconds = 0;
    qint64 wallMilliseconds = 0; // since the epoch
};

// The rows of one excursion.
struct Capture
{
    QDateTime raisedAt;            // the first raise, on the wall clock
    std::vector<CapturedRow> rows; // those not yet taken by the capture's writer
    qsizetype rowCount = 0;        // all of them, taken or not
    QStringList cutShort;          // why rows the times ask for are missing; empty when none are
};

// Which rows belong to which capture, from the rows recorded and the alarm's
// changes, both on the run's clock. Knows nothing of files.
class CaptureTrigger
{
public:
    explicit CaptureTrigger(const CaptureSettings &settings);

    // Rows come in the order they were recorded. A row past the after-time
    // of a capture completes it first; a row recorded means the table has
    // room again.
    void rowRecorded(const CapturedRow &row);
    // A raise starts a capture with the rows of the before-time (or goes on
    // in the open one); a clear starts its after-time.
    void alarmChanged(AlarmState state, qint64 milliseconds, const QDateTime &wallTime);
    // The run's clock moved on to `milliseconds` without a row: a capture
    // whose after-time has passed is complete.
    void timePassed(qint64 milliseconds);
    // The rows recorded so far no longer are in the table (File > New, an
    // open): they leave the before-time; a capture that needed them says so.
    void tableEmptied(const QString &why, qint64 milliseconds);
    // Rows the capture asks for were not recorded (the table is full): said
    // in the open capture, or the next one to start.
    void rowsMissing(const QString &why);
    // The run ends: an open capture is complete with what it has.
    void end();

    bool capturing() const { return open; }
    // Completed captures, oldest first; they leave the trigger, with the rows
    // not taken from them while they were open.
    std::vector<Capture> takeComplete();
    // The open capture's rows so far, for a writer that writes them as they
    // come; they leave the trigger. Nothing when none is open.
    std::vector<CapturedRow> takeOpenRows();
    // When the open capture was raised; only while capturing().
    const QDateTime &openRaisedAt() const { return current.raisedAt; }

private:
    void complete();
    // The open capture is full: complete, and the excursion goes on in the next.
    void goOnInTheNext(const CapturedRow &last);
    void keepRecent(qint64 now);

    qint64 beforeMs;
    qint64 afterMs;
    std::deque<CapturedRow> recent; // the rows of the last before-time
    bool open = false;
    bool raised = false;
    qint64 clearedAt = 0; // while open and not raised
    Capture current;
    std::vector<Capture> done;
    std::optional<qint64> emptiedAt; // when the table last lost its rows, on the run's clock
    QString emptiedWhy;
    QString missingWhy; // for the next capture to start
};

// The capture's file name for a raise at `raisedAt`: "YYYY-MM-DD_HH-MM-SS.xls".
QString CaptureFileName(const QDateTime &raisedAt);

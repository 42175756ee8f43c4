#pragma once

#include "core/watch/Limits.h"

#include <QDateTime>
#include <QString>

#include <deque>

struct CaptureOutcome;

// What the alarm did during a run, for people to look back on: each raise
// and clear, and each capture's file.
struct AlarmHistoryEntry
{
    QDateTime at;
    QString event; // "raised above", "raised below", "cleared", "captured", "capture failed"
    QString value; // the reading as shown, with its unit
    QString limit; // the limit raised for (or cleared from), with its unit
    QString note;  // a capture's file, what cut it short, why it failed
};

class AlarmHistory
{
public:
    // The oldest entries go past this many, so that an alarm that comes and
    // goes all day cannot take the memory.
    static constexpr qsizetype kKept = 10000;

    void add(AlarmHistoryEntry entry);
    const std::deque<AlarmHistoryEntry> &entries() const { return kept; }
    qsizetype dropped() const { return droppedCount; }
    // Tab-separated lines with a header, for the clipboard.
    QString text() const;
    static const QStringList &columnTitles();

private:
    std::deque<AlarmHistoryEntry> kept;
    qsizetype droppedCount = 0;
};

// A raise or clear: `was` is the state before it, for the limit a clear
// leaves; `shown` the reading as the display shows it.
AlarmHistoryEntry AlarmEntry(const AlarmChange &change, AlarmState was, const LimitSettings &limits,
                             const QString &shown, const QDateTime &at);
AlarmHistoryEntry CaptureEntry(const CaptureOutcome &outcome, const QDateTime &at);

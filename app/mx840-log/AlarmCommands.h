#pragma once

#include "platform/process/ShellCommand.h"

#include <QByteArrayList>
#include <QString>

#include <chrono>
#include <deque>

// The --on-alarm command, run for every alarm change, one at a time and in
// the order of the changes: a change that comes while the command for an
// earlier one still runs waits for it. At most kMostWaiting changes wait;
// past that the oldest waiting one is skipped, which is said, so a command
// that hangs never makes the run start processes without bound.
class AlarmCommands
{
public:
    static constexpr qsizetype kMostWaiting = 100;

    explicit AlarmCommands(QString command);

    // A change, as the variables set for the command ("MX840_ALARM=above", …).
    void tell(const QByteArrayList &change);
    // Starts the next waiting change once the running command has ended.
    void poll();
    // At the end of the run: the waiting changes are run, as long as each
    // command ends within `stall` and no termination signal arrives; what
    // is left untold is said.
    void finish(std::chrono::milliseconds stall);

private:
    bool startNext();
    bool waitForTheRunningOne(std::chrono::milliseconds stall);

    QString command;
    QByteArrayList environment; // ours, without secrets
    ShellCommand running;
    std::deque<QByteArrayList> waiting;
    qsizetype skipped = 0;
    bool waitingTold = false;
};

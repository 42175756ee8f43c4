/*
 * Runs the alarm command once for each alarm change, one at a time and in order. tell queues the
 * change's variables, dropping the oldest and counting it in skipped once kMostWaiting already
 * wait, then calls poll, which starts the front change whenever nothing runs. startNext pops the
 * change whether or not its start succeeds, so a failed start loses that change without counting
 * it as skipped. At the end, finish waits on the running command's end descriptor and on the
 * termination signal descriptor, starting each next change, and then says how many changes never
 * ran.
 */
#include "AlarmCommands.h"

#include "Console.h"
#include "platform/signals/TerminationSignals.h"

#include "platform/process/ChildEnvironment.h"

#include <poll.h>

AlarmCommands::AlarmCommands(QString shellCommand) : command(std::move(shellCommand)), environment(ChildEnvironment())
{}

void AlarmCommands::tell(const QByteArrayList &change)
{
    if (qsizetype(waiting.size()) >= kMostWaiting) {
        waiting.pop_front();
        ++skipped;
    }
    waiting.push_back(change);
    // waitingTold is never reset, so this wait is said at most once in a run.
    if (running.running() && !std::exchange(waitingTold, true))
        say(QStringLiteral("--on-alarm: the command for an earlier change still runs; later changes wait for it "
                           "(at most %1)")
                .arg(kMostWaiting));
    poll();
}

void AlarmCommands::poll()
{
    while (!waiting.empty() && !running.running() && startNext()) {
    }
}

bool AlarmCommands::startNext()
{
    QString error;
    const bool started = running.start(command, environment + waiting.front(), &error);
    waiting.pop_front();
    if (!started)
        say(QStringLiteral("--on-alarm: the command could not be started: %1").arg(error));
    return started;
}

bool AlarmCommands::waitForTheRunningOne(std::chrono::milliseconds stall)
{
    pollfd watched[2] = {{running.endDescriptor(), POLLIN, 0}, {TerminationSignalDescriptor(), POLLIN, 0}};
    const nfds_t count = watched[1].fd >= 0 ? 2 : 1;
    int ready = 0;
    do
        ready = ::poll(watched, count, int(stall.count()));
    while (ready < 0 && errno == EINTR);
    // True only when the command ended within stall and no termination signal arrived; a timeout
    // gives 0 ready and so false.
    return ready > 0 && watched[0].revents && !(count == 2 && watched[1].revents);
}

void AlarmCommands::finish(std::chrono::milliseconds stall)
{
    while (!waiting.empty()) {
        if (running.running() && !waitForTheRunningOne(stall))
            break;
        poll();
    }
    const qsizetype untold = skipped + qsizetype(waiting.size());
    if (untold > 0)
        say(QStringLiteral("--on-alarm: the command was not run for %1 alarm changes: the command for an earlier "
                           "one was still running")
                .arg(untold));
}

#include "ReplayRun.h"

#include "RunOutput.h"
#include "core/app/MeterSession.h"
#include "core/link/ReplayFile.h"
#include "platform/signals/InterruptibleInput.h"
#include "platform/signals/TerminationSignals.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>

namespace {

// How long a replay that pours in holds a request to the servers at most;
// each look costs a few microseconds when nothing came.
constexpr qint64 kServeEveryMs = 2;

// Runs every step of the replay through the report path; the session's
// outlet prints, publishes and keeps what it records. False when a row could
// not be written.
bool feedSteps(ReplayReader &steps, Run &run, const bool &rowsSafe, qint64 &seconds)
{
    QElapsedTimer sinceServed;
    sinceServed.start();
    const bool serving = run.serving();
    while (!run.output.failed() && rowsSafe) {
        if (serving && sinceServed.elapsed() >= kServeEveryMs) {
            QCoreApplication::processEvents(); // the servers answer while the replay is read
            sinceServed.restart();
        }
        const std::optional<ReplayStep> step = steps.next();
        if (!step)
            break;
        if (step->kind == ReplayStep::Kind::Tick) {
            run.session.recordPolicy().sampleTick();
            ++seconds;
            continue;
        }
        if (!run.rotateIfDue())
            return false;
        const auto *data = reinterpret_cast<const quint8 *>(step->data.constData());
        run.session.Read618(step->reportId, data, quint16(step->data.size()));
        if (run.tableFailed())
            return false;
    }
    return rowsSafe;
}

} // namespace

int replay(const LogOptions &options)
{
    WatchTerminationSignals();
    InterruptibleInput file(options.file);
    if (!file.openInput())
        return fail(QStringLiteral("cannot read %1: %2").arg(options.file, file.errorString()), kExitBadInput);

    qint64 seconds = 0; // the replay's own clock: a second for every tick
    Run run(options);
    run.session.setClock([&seconds] { return ReadTime{seconds * 1000, QDateTime::currentMSecsSinceEpoch()}; });
    run.configure();
    if (const int status = run.prepare())
        return status;
    if (const int status = run.start(false))
        return status;
    // While the input keeps the run waiting, what it recorded is safe.
    bool rowsSafe = true;
    file.beforeWaiting = [&] {
        run.output.flush();
        rowsSafe = run.flushTable();
    };
    file.serveEventsWhileWaiting = run.serving();
    ReplayReader steps(file);
    if (!feedSteps(steps, run, rowsSafe, seconds))
        return run.finish(run.tableFailure());
    // Bad input leaves the --out file as it was.
    if (!steps.error().isEmpty())
        return run.abandon(fail(QStringLiteral("%1: %2").arg(options.file, steps.error()), kExitBadInput));
    if (file.failed())
        return run.abandon(
            fail(QStringLiteral("cannot read %1: %2").arg(options.file, file.errorString()), kExitBadInput));
    return run.finish(0);
}

int convert(const LogOptions &options)
{
    Run run(options);
    if (const int status = run.prepare())
        return status;
    return run.finish(0);
}

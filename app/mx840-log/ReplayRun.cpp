#include "ReplayRun.h"

#include "RunOutput.h"
#include "core/app/MeterSession.h"
#include "core/link/ReplayFile.h"
#include "platform/signals/InterruptibleInput.h"
#include "platform/signals/TerminationSignals.h"

namespace {

// Runs every step of the replay through the report path; the session's
// outlet prints, publishes and keeps what it records. False when a row could
// not be written.
bool feedSteps(ReplayReader &steps, MeterSession &session, LineOutput &output, RunOutputs &outputs,
               const bool &rowsSafe)
{
    qint64 seconds = 0; // the replay's own clock: a second for every tick
    while (!output.failed() && rowsSafe) {
        const std::optional<ReplayStep> step = steps.next();
        if (!step)
            break;
        if (step->kind == ReplayStep::Kind::Tick) {
            session.recordPolicy.sampleTick();
            ++seconds;
            continue;
        }
        if (!rotateTablesIfDue(session, outputs))
            return false;
        outputs.milliseconds = seconds * 1000;
        const auto *data = reinterpret_cast<const quint8 *>(step->data.constData());
        session.Read618(step->reportId, data, quint16(step->data.size()));
        if (outputs.tableFailed)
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

    MeterSession session;
    configure(session, options);
    RunOutputs outputs;
    LineOutput output;
    if (const int status = prepareRun(session, options, outputs, output))
        return status;
    if (const int status = startRecording(session, options, outputs))
        return status;
    RowPrinter rows(session, output, options.format);
    rows.publishTo(outputs.mqtt.get());
    if (!options.trace)
        rows.start(false);
    subscribeOutputs(session, options, outputs, output, rows);
    // While the input keeps the run waiting, what it recorded is safe.
    bool rowsSafe = true;
    file.beforeWaiting = [&] {
        output.flush();
        rowsSafe = !outputs.table || outputs.table->flush();
    };
    ReplayReader steps(file);
    if (!feedSteps(steps, session, output, outputs, rowsSafe))
        return finishRun(session, options, outputs, output, tableOutFailure(*outputs.table));
    // Bad input leaves the --out file as it was.
    if (!steps.error().isEmpty())
        return abandonRun(options, outputs,
                          fail(QStringLiteral("%1: %2").arg(options.file, steps.error()), kExitBadInput));
    if (file.failed())
        return abandonRun(
            options, outputs,
            fail(QStringLiteral("cannot read %1: %2").arg(options.file, file.errorString()), kExitBadInput));
    return finishRun(session, options, outputs, output, 0);
}

int convert(const LogOptions &options)
{
    MeterSession session;
    RunOutputs outputs;
    LineOutput output;
    if (const int status = prepareRun(session, options, outputs, output))
        return status;
    return finishRun(session, options, outputs, output, 0);
}

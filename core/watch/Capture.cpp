/*
 * Decides which recorded rows belong to which alarm excursion, on the run's clock. `recent` holds
 * a rolling before-time of rows. A raise opens `current`, seeded from that window, and rows then
 * go into it until a row or a timePassed call comes later than the after-time past the clear.
 * complete moves the capture into `done`, and takeComplete hands those over, oldest first. A
 * capture that reaches kMostCaptureRows is completed and a new one opened at once.
 */
#include "core/watch/Capture.h"

CaptureTrigger::CaptureTrigger(const CaptureSettings &settings)
    : beforeMs(qint64(settings.beforeSeconds) * 1000), afterMs(qint64(settings.afterSeconds) * 1000)
{}

void CaptureTrigger::rowRecorded(const CapturedRow &row)
{
    // Runs first, so a row past the after-time completes the capture instead of joining it.
    timePassed(row.milliseconds);
    // Until the next rowsMissing call, a capture that starts later gives no missing-rows reason.
    missingWhy.clear();
    if (open) {
        current.rows.push_back(row);
        // Counted in rowCount rather than rows.size(), since takeOpenRows empties `rows`; the
        // 100000th row still belongs to the capture that completes.
        if (++current.rowCount >= kMostCaptureRows)
            goOnInTheNext(row);
    }
    recent.push_back(row);
    keepRecent(row.milliseconds);
}

void CaptureTrigger::goOnInTheNext(const CapturedRow &last)
{
    // complete() resets `raised`, so the raised flag and an after-time already under way are saved
    // and restored for the capture that goes on.
    const bool stillRaised = raised;
    const qint64 cleared = clearedAt;
    current.cutShort << QStringLiteral("it holds %1 rows, the most a capture holds: the rows after them are in the "
                                       "next capture")
                            .arg(kMostCaptureRows);
    complete();
    open = true;
    raised = stillRaised;
    clearedAt = cleared;
    // The next capture takes the last row's wall time as its raise, so its file gets a name of its
    // own.
    current = Capture{QDateTime::fromMSecsSinceEpoch(last.wallMilliseconds),
                      {},
                      0,
                      {QStringLiteral("it goes on from the capture before, which held the most rows a capture "
                                      "holds")}};
}

void CaptureTrigger::keepRecent(qint64 now)
{
    // The window is measured from the newest row; with beforeMs 10000 and a row at 25000, rows
    // before 15000 are dropped.
    while (!recent.empty() && recent.front().milliseconds < now - beforeMs)
        recent.pop_front();
}

void CaptureTrigger::alarmChanged(AlarmState state, qint64 milliseconds, const QDateTime &wallTime)
{
    timePassed(milliseconds);
    if (state == AlarmState::Clear) {
        // Only a clear while a capture is raised starts its after-time; any other clear changes
        // nothing.
        if (open && raised) {
            raised = false;
            clearedAt = milliseconds;
        }
        return;
    }
    raised = true;
    if (open)
        return; // raised again within the after-time: the same capture goes on
    open = true;
    current = Capture{wallTime, {}, 0, {}};
    const qint64 from = milliseconds - beforeMs;
    // Filtered again, because the raise can come later than the last row that trimmed `recent`.
    for (const CapturedRow &row : recent) {
        if (row.milliseconds >= from)
            current.rows.push_back(row);
    }
    current.rowCount = qsizetype(current.rows.size());
    // The table was emptied within the before-time, so rows the capture asks for are gone.
    if (emptiedAt && *emptiedAt > from)
        current.cutShort << emptiedWhy;
    if (!missingWhy.isEmpty())
        current.cutShort << missingWhy;
}

void CaptureTrigger::timePassed(qint64 milliseconds)
{
    // Strictly later: with clearedAt 20000 and afterMs 10000, a row at 30000 still joins the
    // capture and 30001 completes it.
    if (open && !raised && milliseconds > clearedAt + afterMs)
        complete();
}

void CaptureTrigger::tableEmptied(const QString &why, qint64 milliseconds)
{
    recent.clear();
    emptiedAt = milliseconds;
    emptiedWhy = why;
    // The contains check keeps a repeated reason from being listed twice.
    if (open && !current.cutShort.contains(why))
        current.cutShort << why;
}

void CaptureTrigger::rowsMissing(const QString &why)
{
    missingWhy = why;
    if (open && !current.cutShort.contains(why))
        current.cutShort << why;
}

void CaptureTrigger::end()
{
    if (open)
        complete();
}

void CaptureTrigger::complete()
{
    done.push_back(std::move(current));
    current = {};
    open = false;
    raised = false;
}

std::vector<Capture> CaptureTrigger::takeComplete()
{
    std::vector<Capture> taken;
    taken.swap(done);
    return taken;
}

std::vector<CapturedRow> CaptureTrigger::takeOpenRows()
{
    std::vector<CapturedRow> taken;
    if (open)
        taken.swap(current.rows);
    return taken;
}

QString CaptureFileName(const QDateTime &raisedAt)
{
    return raisedAt.toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss")) + QStringLiteral(".xls");
}

/*
 * Reports what became of a capture, as a JSON event and as a line for a person, and checks whether
 * a folder can take captures. SessionCapture listens on the outlet and feeds the CaptureTrigger
 * recorded rows, shown frames, alarm changes and time. It writes each capture through one
 * CaptureFile at a time: completed captures first, then the open capture's new rows. A one-second
 * timer moves the trigger on when no frames come. The table's reset count is watched so that
 * emptying the table is noticed.
 */
#include "core/app/SessionCapture.h"

#include "core/app/CaptureFile.h"
#include "core/app/MeterSession.h"
#include "core/common/WholeFile.h"
#include "core/recording/RowJson.h"
#include "core/recording/TableSeries.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

constexpr int kPollMs = 1000;

// An absent time becomes JSON null, so the key is still present.
QJsonValue timestampOrNull(const std::optional<QDateTime> &at)
{
    return at ? QJsonValue(IsoTimestamp(*at)) : QJsonValue();
}

} // namespace

QByteArray CaptureEventJson(const CaptureOutcome &outcome)
{
    // "from" and "to" are always present, null when no row was timed; "cut" and "error" are added
    // only when they have something to say.
    QJsonObject event{{QStringLiteral("event"), QStringLiteral("capture")},
                      {QStringLiteral("file"), outcome.file},
                      {QStringLiteral("rows"), outcome.rows},
                      {QStringLiteral("from"), timestampOrNull(outcome.from)},
                      {QStringLiteral("to"), timestampOrNull(outcome.to)}};
    if (!outcome.cutShort.isEmpty())
        event.insert(QStringLiteral("cut"), QJsonArray::fromStringList(outcome.cutShort));
    if (!outcome.error.isEmpty())
        event.insert(QStringLiteral("error"), outcome.error);
    return QJsonDocument(event).toJson(QJsonDocument::Compact);
}

QString CaptureLine(const CaptureOutcome &outcome)
{
    const auto clock = [](const std::optional<QDateTime> &at) {
        // A missing time prints as "-".
        return at ? at->toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) : QStringLiteral("-");
    };
    // The row count gets its own arg call; the strings then fill the lowest remaining
    // placeholders, %2 onward, in order.
    QString line = outcome.error.isEmpty()
                       ? QStringLiteral("captured %1 rows (%2 to %3) in %4")
                             .arg(outcome.rows)
                             .arg(clock(outcome.from), clock(outcome.to), outcome.file)
                       : QStringLiteral("the capture of %1 rows (%2 to %3) could not be written to %4: %5")
                             .arg(outcome.rows)
                             .arg(clock(outcome.from), clock(outcome.to), outcome.file, outcome.error);
    if (!outcome.cutShort.isEmpty())
        line += QStringLiteral("; cut short: %1").arg(outcome.cutShort.join(QStringLiteral("; ")));
    return line;
}

std::optional<QString> CaptureFolderProblem(const QString &folder)
{
    const QFileInfo info(folder);
    // Checked in order: the folder exists, it is a folder, then a write test on a file name inside
    // it, whose reason is put in `why`.
    if (!info.exists())
        return QStringLiteral("the capture folder %1 does not exist").arg(folder);
    if (!info.isDir())
        return QStringLiteral("the capture folder %1 is not a folder").arg(folder);
    QString why;
    if (!WholeFile::canWrite(QDir(folder).filePath(QStringLiteral("capture.xls")), &why))
        return QStringLiteral("the capture folder %1 cannot be written: %2").arg(folder, why);
    return std::nullopt;
}

SessionCapture::SessionCapture(MeterSession &meter, const CaptureSettings &captureSettings, Told tell)
    : session(meter)
    , settings(captureSettings)
    , told(std::move(tell))
    , trigger(captureSettings)
    , resetsSeen(meter.cds1().resets())
{
    subscription = session.outlet().subscribe([this](const SessionNews &news) { heard(news); });
    // Polled every second so that an after-time can end while no frames arrive.
    poller.setInterval(kPollMs);
    QObject::connect(&poller, &QTimer::timeout, [this] { poll(); });
    poller.start();
}

SessionCapture::~SessionCapture()
{
    // The file is closed without going through finish, so no outcome is told for it.
    if (writing)
        writing->close(); // whatever it holds stays on the disk
}

void SessionCapture::noticeEmptiedTable()
{
    // A changed reset count is the only sign read here that the table was emptied or replaced.
    if (session.cds1().resets() == resetsSeen)
        return;
    resetsSeen = session.cds1().resets();
    trigger.tableEmptied(QStringLiteral("the table was emptied or replaced"), session.now().runMilliseconds);
}

void SessionCapture::heard(const SessionNews &news)
{
    using Kind = SessionNews::Kind;
    // Only these three kinds move the trigger; other news, such as a lost cable, is ignored here.
    if (news.kind != Kind::RowRecorded && news.kind != Kind::FrameShown && news.kind != Kind::AlarmChanged)
        return;
    // Checked before this news is fed, so the trigger learns of the emptying before any row from
    // the new table.
    noticeEmptiedTable();
    const qint64 frameTime = news.at.runMilliseconds;
    if (news.kind == Kind::RowRecorded) {
        trigger.rowRecorded({session.cds1().row(news.row), frameTime, news.at.wallMilliseconds});
    } else if (news.kind == Kind::FrameShown) {
        // The frame recorded no row, and the table is full. The trigger is told why the rows it
        // wants are missing.
        if (news.row < 0 && session.cds1().rowCount() >= session.state().RecordLimit)
            trigger.rowsMissing(
                QStringLiteral("the table holds its limit of %1 rows").arg(session.state().RecordLimit));
        // A shown frame moves the trigger's clock to the frame's read time.
        trigger.timePassed(frameTime);
    } else {
        trigger.alarmChanged(news.alarm.state, frameTime, QDateTime::fromMSecsSinceEpoch(news.at.wallMilliseconds));
    }
    // Every relevant news ends in writing, so new rows go out as they come.
    writeAsTheyCome();
}

void SessionCapture::carryOver()
{
    // Takes the deliberate emptying into the count, so noticeEmptiedTable does not report it.
    resetsSeen = session.cds1().resets();
}

void SessionCapture::poll()
{
    // Uses the run's clock now rather than a frame's time, because no frame may have come.
    trigger.timePassed(session.now().runMilliseconds);
    writeAsTheyCome();
}

void SessionCapture::end()
{
    // Writing after end lets the capture that end completed reach its file and be told.
    trigger.end();
    writeAsTheyCome();
}

// A capture completed since the last look may be the one being written, or
// one opened and completed in between; the open one's rows are added as they
// come.
void SessionCapture::writeAsTheyCome()
{
    // When a file is already open, the first completed capture continues it. Each completed
    // capture's file is closed before the next one is begun.
    for (const Capture &capture : trigger.takeComplete()) {
        if (!writing)
            begin(capture.raisedAt);
        for (const CapturedRow &row : capture.rows)
            writing->add(row);
        finish(capture);
    }
    if (!trigger.capturing())
        return;
    // The open capture gets a file as soon as it exists, even before it has rows.
    if (!writing)
        begin(trigger.openRaisedAt());
    for (const CapturedRow &row : trigger.takeOpenRows())
        writing->add(row);
    // Each second of the run's clock, however its frames come: a replay that
    // pours them in runs no timer until it waits.
    if (const qint64 now = session.now().runMilliseconds; now - flushedAt >= kPollMs) {
        writing->flush();
        flushedAt = now;
    }
}

// A second capture raised within the same second gets "-2", and so on; so
// does one named like the table the run is writing.
void SessionCapture::begin(const QDateTime &raisedAt)
{
    // A file is made even when the folder has a problem: refusing it keeps the name and the
    // reason, so the outcome still reports them.
    const QString name = FreeName(QDir(settings.folder).absoluteFilePath(CaptureFileName(raisedAt)));
    writing = std::make_unique<CaptureFile>();
    if (const std::optional<QString> problem = CaptureFolderProblem(settings.folder))
        writing->refuse(name, *problem);
    else
        writing->create(name);
}

void SessionCapture::finish(const Capture &capture)
{
    // Closed before its rows, times and error are read. It is reset afterwards, so the next
    // capture begins a new file.
    writing->close();
    CaptureOutcome outcome;
    outcome.file = writing->fileName();
    outcome.raisedAt = capture.raisedAt;
    outcome.rows = writing->rows();
    outcome.cutShort = capture.cutShort;
    if (const std::optional<qint64> first = writing->firstWallMilliseconds())
        outcome.from = QDateTime::fromMSecsSinceEpoch(*first);
    if (const std::optional<qint64> last = writing->lastWallMilliseconds())
        outcome.to = QDateTime::fromMSecsSinceEpoch(*last);
    outcome.error = writing->errorString();
    writing.reset();
    // Only outcomes that carry an error count as failures.
    if (!outcome.error.isEmpty())
        ++failed;
    // The callback may be empty; the outcome is then only counted.
    if (told)
        told(outcome);
}

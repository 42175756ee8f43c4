#include "core/app/SessionCapture.h"

#include "core/app/MeterSession.h"
#include "core/common/WholeFile.h"
#include "core/hid/HidHandOff.h"
#include "core/recording/RowJson.h"
#include "core/recording/TableFiles.h"
#include "core/recording/TableSeries.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

constexpr int kPollMs = 1000;

// The wall time of the report being handled: when it was read from the
// cable, however long its batch waited (now, for a replay).
qint64 readTime()
{
    return QDateTime::currentMSecsSinceEpoch() - HidHandOff::servingAgeMilliseconds();
}

QJsonValue timestampOrNull(const std::optional<QDateTime> &at)
{
    return at ? QJsonValue(IsoTimestamp(*at)) : QJsonValue();
}

} // namespace

QByteArray CaptureEventJson(const CaptureOutcome &outcome)
{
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
        return at ? at->toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) : QStringLiteral("-");
    };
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
    if (!info.exists())
        return QStringLiteral("the capture folder %1 does not exist").arg(folder);
    if (!info.isDir())
        return QStringLiteral("the capture folder %1 is not a folder").arg(folder);
    QString why;
    if (!WholeFile::canWrite(QDir(folder).filePath(QStringLiteral("capture.xls")), &why))
        return QStringLiteral("the capture folder %1 cannot be written: %2").arg(folder, why);
    return std::nullopt;
}

SessionCapture::SessionCapture(MeterSession &meter, const CaptureSettings &captureSettings,
                               std::function<qint64()> runClock, Told tell)
    : session(meter)
    , settings(captureSettings)
    , clock(std::move(runClock))
    , told(std::move(tell))
    , trigger(captureSettings)
    , resetsSeen(meter.cds1.resets())
{
    subscription = session.outlet.subscribe([this](const SessionNews &news) { heard(news); });
    poller.setInterval(kPollMs);
    QObject::connect(&poller, &QTimer::timeout, [this] { poll(); });
    poller.start();
}

SessionCapture::~SessionCapture()
{
    session.outlet.unsubscribe(subscription);
}

void SessionCapture::noticeEmptiedTable()
{
    if (session.cds1.resets() == resetsSeen)
        return;
    resetsSeen = session.cds1.resets();
    trigger.tableEmptied(QStringLiteral("the table was emptied or replaced"), clock());
}

void SessionCapture::heard(const SessionNews &news)
{
    noticeEmptiedTable();
    if (news.kind == SessionNews::Kind::RowRecorded) {
        trigger.rowRecorded({session.cds1.row(news.row), frameTime(), readTime()});
    } else if (news.kind == SessionNews::Kind::FrameShown) {
        if (news.row < 0 && session.cds1.rowCount() >= session.state.RecordLimit)
            trigger.rowsMissing(QStringLiteral("the table holds its limit of %1 rows").arg(session.state.RecordLimit));
        trigger.timePassed(frameTime());
    }
    writeComplete();
}

qint64 SessionCapture::frameTime()
{
    if (stampedFrame != session.framesShown()) {
        stampedFrame = session.framesShown();
        frameStamp = clock();
    }
    return frameStamp;
}

void SessionCapture::alarmChanged(const AlarmChange &change)
{
    noticeEmptiedTable();
    // The change comes of the frame last shown, whether or not this capture
    // has heard of that frame yet.
    trigger.alarmChanged(change.state, frameTime(), QDateTime::fromMSecsSinceEpoch(readTime()));
    writeComplete();
}

void SessionCapture::carryOver()
{
    resetsSeen = session.cds1.resets();
}

void SessionCapture::poll()
{
    trigger.timePassed(clock());
    writeComplete();
}

void SessionCapture::end()
{
    trigger.end();
    writeComplete();
}

void SessionCapture::writeComplete()
{
    for (const Capture &capture : trigger.takeComplete()) {
        const CaptureOutcome outcome = write(capture);
        if (!outcome.error.isEmpty())
            ++failed;
        if (told)
            told(outcome);
    }
}

CaptureOutcome SessionCapture::write(const Capture &capture) const
{
    CaptureOutcome outcome;
    outcome.raisedAt = capture.raisedAt;
    outcome.rows = qsizetype(capture.rows.size());
    outcome.cutShort = capture.cutShort;
    if (!capture.rows.empty()) {
        outcome.from = QDateTime::fromMSecsSinceEpoch(capture.rows.front().wallMilliseconds);
        outcome.to = QDateTime::fromMSecsSinceEpoch(capture.rows.back().wallMilliseconds);
    }
    // A second capture raised within the same second gets "-2", and so on;
    // so does one named like the table the run is writing.
    outcome.file = FreeName(QDir(settings.folder).absoluteFilePath(CaptureFileName(capture.raisedAt)));
    if (const std::optional<QString> problem = CaptureFolderProblem(settings.folder)) {
        outcome.error = *problem;
        return outcome;
    }
    ReadingTable table(qsizetype(capture.rows.size()) + 16);
    for (const CapturedRow &row : capture.rows)
        table.append(row.row);
    TableSave save(table, ReadingTable::FieldNames(), outcome.file);
    SlicedJob::Status status = SlicedJob::Status::Running;
    while (status == SlicedJob::Status::Running)
        status = save.step();
    if (status != SlicedJob::Status::Done)
        outcome.error = save.errorString();
    return outcome;
}

/*
 * Carries one meter frame from input report to news. Read618 turns reports into a display text,
 * stamps its time, shows it and tells the frame. showText does the same for a given text, using
 * the session clock only. ShowData618 updates the display and the trend axis, and records a row
 * unless hold is on. tellFrame then compares row counts to announce a recorded row, then the
 * frame, then each alarm change, all under the same time.
 */
#include "core/app/MeterSession.h"

#include "core/hid/HidHandOff.h"

#include <QDateTime>
#include <QElapsedTimer>

#include <chrono>
#include <memory>

MeterSession::MeterSession(const QString &sysDecimalSep, qsizetype expectedTexts)
    : decimalSep(sysDecimalSep), readings(expectedTexts)
{
    // Shared through a shared_ptr so the clock lambda keeps the timer alive when it is copied; run
    // time counts from construction.
    auto started = std::make_shared<QElapsedTimer>();
    started->start();
    clock = [started] { return ReadTime{started->elapsed(), QDateTime::currentMSecsSinceEpoch()}; };
    // The policy's clock reads frameRead, so frameRead must be set before ShowData618 records a
    // row, as both Read618 and showText do.
    policy.clock = [this] { return wall.at(frameRead.wallMilliseconds).time(); };
}

ReadTime MeterSession::readTimeOfFrame() const
{
    ReadTime at = clock();
    // When a hand-off read time is served, both times move back by the wait since the read; a
    // report read 30 ms ago is stamped 30 ms earlier.
    if (const std::optional<HidHandOff::Clock::time_point> readAt = HidHandOff::servingReadTime()) {
        const qint64 waited =
            std::chrono::duration_cast<std::chrono::milliseconds>(HidHandOff::Clock::now() - *readAt).count();
        at.runMilliseconds -= waited;
        at.wallMilliseconds -= waited;
    }
    return at;
}

MeterSession::InputReportOutcome MeterSession::Read618(quint8 ReportID, const quint8 *Data, quint16 Size)
{
    std::optional<QByteArray> text = reader.Read618(ReportID, Data, Size);
    if (!text)
        return {};
    displayText = std::move(*text);
    frameRead = readTimeOfFrame();
    // Taken before ShowData618, because recording may append a row and tellFrame tells a row by
    // the change in count.
    const qsizetype rowsBefore = readings.rowCount();
    InputReportOutcome outcome{true, ShowData618(displayText)};
    shown.FlashTimeEnabled = false;
    shown.ShowDigits(true);
    // Read618 tells every decoded frame, even one with no stroke; showText tells only frames that
    // gave a stroke.
    tellFrame(rowsBefore);
    return outcome;
}

std::optional<Dial::Stroke> MeterSession::showText(const QByteArray &text)
{
    frameRead = clock();
    const qsizetype rowsBefore = readings.rowCount();
    std::optional<Dial::Stroke> stroke = ShowData618(text);
    if (stroke)
        tellFrame(rowsBefore);
    return stroke;
}

void MeterSession::tellFrame(qsizetype rowsBefore)
{
    meterLink.frameShown();
    const QList<AlarmChange> changes = limits.feed(frameRead);
    // The new row is the last index, and -1 means none; 10 rows before and 11 after give 10.
    const qsizetype recorded = readings.rowCount() > rowsBefore ? readings.rowCount() - 1 : -1;
    if (recorded >= 0) {
        dates.recorded(readings, recorded, frameRead.wallMilliseconds);
        news.tell({SessionNews::Kind::RowRecorded, recorded, frameRead});
    }
    news.tell({SessionNews::Kind::FrameShown, recorded, frameRead});
    for (const AlarmChange &change : changes)
        news.tell({change, frameRead});
}

std::optional<Dial::Stroke> MeterSession::ShowData618(const QByteArray &text)
{
    const std::optional<Dial::Stroke> stroke = shown.ShowData618(text, decimalSep);
    if (!stroke)
        return stroke;
    trend.setLeftAxisRange(0, shown.range.ChartAxisMaximum);
    if (!shown.holdFlag)
        policy.INDataToTable(1);
    // The unit is compared after recording, so the trend is cleared by the first frame in a new
    // unit.
    if (moduleState.ReadingUnit != PreviousUnit)
        trend.clear();
    PreviousUnit = moduleState.ReadingUnit;
    return stroke;
}

#include "core/app/MeterSession.h"

#include "core/hid/HidHandOff.h"

#include <QDateTime>
#include <QElapsedTimer>

#include <chrono>
#include <memory>

MeterSession::MeterSession(const QString &sysDecimalSep, qsizetype expectedTexts)
    : SysDecimalSep(sysDecimalSep), cds1(expectedTexts)
{
    auto started = std::make_shared<QElapsedTimer>();
    started->start();
    clock = [started] { return ReadTime{started->elapsed(), QDateTime::currentMSecsSinceEpoch()}; };
    recordPolicy.clock = [this] { return wall.at(frameRead.wallMilliseconds).time(); };
}

ReadTime MeterSession::readTimeOfFrame() const
{
    ReadTime at = clock();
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
    const qsizetype rowsBefore = cds1.rowCount();
    InputReportOutcome outcome{true, ShowData618(displayText)};
    display.FlashTimeEnabled = false;
    display.ShowDigits(true);
    tellFrame(rowsBefore);
    return outcome;
}

std::optional<Dial::Stroke> MeterSession::showText(const QByteArray &text)
{
    frameRead = clock();
    const qsizetype rowsBefore = cds1.rowCount();
    std::optional<Dial::Stroke> stroke = ShowData618(text);
    if (stroke)
        tellFrame(rowsBefore);
    return stroke;
}

void MeterSession::tellFrame(qsizetype rowsBefore)
{
    link.frameShown();
    const QList<AlarmChange> changes = alarm.feed(frameRead);
    const qsizetype recorded = cds1.rowCount() > rowsBefore ? cds1.rowCount() - 1 : -1;
    if (recorded >= 0) {
        recordedDates.recorded(cds1, recorded, frameRead.wallMilliseconds);
        outlet.tell({SessionNews::Kind::RowRecorded, recorded, frameRead});
    }
    outlet.tell({SessionNews::Kind::FrameShown, recorded, frameRead});
    for (const AlarmChange &change : changes)
        outlet.tell({change, frameRead});
}

std::optional<Dial::Stroke> MeterSession::ShowData618(const QByteArray &text)
{
    const std::optional<Dial::Stroke> needle = display.ShowData618(text, SysDecimalSep);
    if (!needle)
        return needle;
    chart.setLeftAxisRange(0, display.range.ChartAxisMaximum);
    if (!display.holdFlag)
        recordPolicy.INDataToTable(1);
    if (state.ReadingUnit != PreviousUnit)
        chart.clear();
    PreviousUnit = state.ReadingUnit;
    return needle;
}

#include "core/app/MeterSession.h"

#include "core/hid/HidHandOff.h"

#include <QDateTime>

MeterSession::MeterSession(const QString &sysDecimalSep, qsizetype expectedTexts)
    : SysDecimalSep(sysDecimalSep), cds1(expectedTexts)
{}

MeterSession::InputReportOutcome MeterSession::Read618(quint8 ReportID, const quint8 *Data, quint16 Size)
{
    std::optional<QByteArray> text = reader.Read618(ReportID, Data, Size);
    if (!text)
        return {};
    displayText = std::move(*text);
    const qsizetype rowsBefore = cds1.rowCount();
    InputReportOutcome outcome{true, ShowData618(displayText)};
    display.FlashTimeEnabled = false;
    display.ShowDigits(true);
    tellFrame(rowsBefore);
    return outcome;
}

std::optional<Dial::Stroke> MeterSession::showText(const QByteArray &text)
{
    const qsizetype rowsBefore = cds1.rowCount();
    std::optional<Dial::Stroke> stroke = ShowData618(text);
    if (stroke)
        tellFrame(rowsBefore);
    return stroke;
}

void MeterSession::tellFrame(qsizetype rowsBefore)
{
    ++frames;
    const qsizetype recorded = cds1.rowCount() > rowsBefore ? cds1.rowCount() - 1 : -1;
    if (recorded >= 0) {
        recordedDates.recorded(cds1, recorded,
                               QDateTime::currentMSecsSinceEpoch() - HidHandOff::servingAgeMilliseconds());
        outlet.tell({SessionNews::Kind::RowRecorded, recorded});
    }
    outlet.tell({SessionNews::Kind::FrameShown, recorded});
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

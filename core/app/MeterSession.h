#pragma once

#include "core/app/SessionAlarm.h"
#include "core/app/SessionLink.h"
#include "core/chart/TrendChart.h"
#include "core/common/ModuleState.h"
#include "core/common/SessionOutlet.h"
#include "core/common/WallClock.h"
#include "core/display/ConnectionIndicator.h"
#include "core/display/Dial.h"
#include "core/display/MeterDisplay.h"
#include "core/link/InputReportReader.h"
#include "core/link/LinkSide.h"
#include "core/recording/ReadingTable.h"
#include "core/recording/RecordPolicy.h"
#include "core/recording/RecordedDates.h"

#include <QString>

#include <functional>
#include <optional>

// The core of the program, one per main window (or per mx840-log run): the
// module state and the objects that read and write it, wired together.
class MeterSession
{
public:
    // `expectedTexts` sizes the reading table's text pool (a recording run's
    // worth by default; a short-lived session, such as a fuzzing run's, few).
    explicit MeterSession(const QString &sysDecimalSep = QString(), qsizetype expectedTexts = 1 << 20);
    MeterSession(const MeterSession &) = delete;
    MeterSession &operator=(const MeterSession &) = delete;

    // The run's clock, now: real time by default (milliseconds since the
    // session began, and the wall clock); a replay sets its own.
    using Clock = std::function<ReadTime()>;
    void setClock(Clock runClock) { clock = std::move(runClock); }
    ReadTime now() const { return clock(); }

    // What one input report did on the display side.
    struct InputReportOutcome
    {
        bool frameShown = false;
        std::optional<Dial::Stroke> needle; // the dial's strokes, when the needle moved
    };

    // The input-report handler in effect while connected: a completed,
    // well-formed frame is shown, and the digit flashing ends. The outlet
    // hears of the row it recorded, then of the frame.
    InputReportOutcome Read618(quint8 ReportID, const quint8 *Data, quint16 Size);
    // Shows one display text, and what it means beyond the display: the
    // chart's left axis, a row for the record policy unless HOLD is lit, and
    // a new chart when the unit changed. The needle's strokes, or nothing for
    // an incomplete text.
    std::optional<Dial::Stroke> ShowData618(const QByteArray &displayText);
    // A display text shown as a frame would be (the window's pictures, tests):
    // the outlet hears of it when it was complete. The needle's strokes.
    std::optional<Dial::Stroke> showText(const QByteArray &displayText);
    // The last display text shown by Read618.
    const QByteArray &lastDisplayText() const { return displayText; }
    // The probe's input-report handler: the frame's text as hexadecimal
    // digits, once a frame is complete.
    std::optional<QByteArray> ReadProbe(quint8 ReportID, const quint8 *Data, quint16 Size)
    {
        return reader.ReadProbe(ReportID, Data, Size);
    }
    // What the cable's link changes and tells.
    LinkSide linkSide() { return {moduleState, shown, connection, news}; }

    // The parts of the session. The outside changes them through their own
    // operations; what only the session changes is read-only here.
    ModuleState &state() { return moduleState; }
    const ModuleState &state() const { return moduleState; }
    // The system's decimal separator, set once as the session starts.
    const QString &decimalSeparator() const { return decimalSep; }
    void setDecimalSeparator(const QString &separator) { decimalSep = separator; }
    ConnectionIndicator &indicator() { return connection; }
    const ConnectionIndicator &indicator() const { return connection; }
    TrendChart &chart() { return trend; }
    const TrendChart &chart() const { return trend; }
    // The reading table.
    ReadingTable &cds1() { return readings; }
    const ReadingTable &cds1() const { return readings; }
    // The day each row was recorded on.
    const RecordedDates &recordedDates() const { return dates; }
    RecordPolicy &recordPolicy() { return policy; }
    const RecordPolicy &recordPolicy() const { return policy; }
    Dial &dial() { return needle; }
    const Dial &dial() const { return needle; }
    MeterDisplay &display() { return shown; }
    const MeterDisplay &display() const { return shown; }
    // Where the outputs hear what happened.
    SessionOutlet &outlet() { return news; }
    // The limits on the current reading; changes are news on the outlet.
    SessionAlarm &alarm() { return limits; }
    const SessionAlarm &alarm() const { return limits; }
    // Whether frames arrive.
    const SessionLink &link() const { return meterLink; }
    // For tests: the real-time clock the link's freshness is measured on.
    void setMonotonicClock(std::function<qint64()> monotonic) { meterLink.monotonic = std::move(monotonic); }

private:
    // The unit of the last shown frame; a new unit starts a new chart.
    QString PreviousUnit;
    // When the frame being shown was read: now on the run's clock, less how
    // long it waited in the cable's hand-off.
    ReadTime readTimeOfFrame() const;
    // Tells the outlet of the row recorded since the table held `rowsBefore`
    // rows, if any, then of the frame, then of each change of the alarm.
    void tellFrame(qsizetype rowsBefore);

    ModuleState moduleState;
    QString decimalSep;
    ConnectionIndicator connection;
    TrendChart trend{moduleState};
    ReadingTable readings;
    RecordedDates dates;
    RecordPolicy policy{moduleState, readings, trend, decimalSep};
    Dial needle;
    MeterDisplay shown{moduleState, connection, needle};
    InputReportReader reader{moduleState, connection};
    SessionOutlet news;
    SessionAlarm limits{*this};
    SessionLink meterLink{news};

    QByteArray displayText;
    Clock clock;
    ReadTime frameRead;
    WallClock wall; // the recorded rows' Time
};

#include "gui/watch/AlarmController.h"

#include "core/app/MeterSession.h"
#include "core/app/SessionCapture.h"
#include "core/app/SessionWatch.h"
#include "gui/chart/TrendChartView.h"
#include "gui/display/DialPanel.h"
#include "gui/display/VirtualLcd.h"
#include "gui/watch/AlarmCue.h"
#include "gui/watch/AlarmHistoryWindow.h"
#include "gui/watch/LimitsDialog.h"
#include "gui/watch/WatchControls.h"
#include "gui/widgets/Dialogs.h"
#include "gui/widgets/RefreshScheduler.h"

#include <QAction>
#include <QApplication>
#include <QSettings>
#include <QTime>

namespace {

// The words of a raised alarm fill the bar left of CONNECT.
constexpr QRect kCueGeometry{2, 4, 470, 29};

// How far beyond the scale's circle a limit's tick reaches, inwards and out.
constexpr int kTickInside = -6;
constexpr int kTickOutside = 10;
// The stretch of the scale an alarm is for lies on the thick arc.
constexpr int kArcRadius = 3;

QPolygon arcBetween(const DialGeometry &geometry, double from, double to)
{
    QPolygon points;
    for (double position = from; position < to; position += 2)
        points << geometry.scalePoint(position, kArcRadius);
    points << geometry.scalePoint(to, kArcRadius);
    return points;
}

DialCanvas::LimitMarks marksFor(const DialGeometry &geometry, const DialLimits &at,
                                const std::optional<AlarmBand> &band)
{
    DialCanvas::LimitMarks marks;
    for (const std::optional<double> &position : {at.upper, at.lower}) {
        if (position)
            marks.ticks << QLine(geometry.scalePoint(*position, kTickInside),
                                 geometry.scalePoint(*position, kTickOutside));
    }
    if (band)
        marks.bands << arcBetween(geometry, band->from, band->to);
    return marks;
}

} // namespace

AlarmController::AlarmController(WatchControls &controls, Screen widgets, MeterSession &meterSession, Dialogs &dialogs,
                                 RefreshScheduler &refresher, std::function<void(const QString &)> logLine,
                                 QWidget *parentOfDialogs)
    : ui(controls)
    , screen(widgets)
    , session(meterSession)
    , boxes(dialogs)
    , log(std::move(logLine))
    , beep([] { QApplication::beep(); })
    , dialogParent(parentOfDialogs)
    , words(new AlarmCue(&widgets.bar))
{
    words->setGeometry(kCueGeometry);
    clock.start();
    setSettings(LoadAlarmSettings(ProgramSettings()));
    connect(ui.LimitsAlarm, &QAction::triggered, this, &AlarmController::LimitsAlarmClick);
    connect(ui.AlarmHistoryT, &QAction::triggered, this, &AlarmController::AlarmHistoryTClick);
    refresher.subscribe([this] { paint(); });
}

// A capture still open is written with what it has.
AlarmController::~AlarmController()
{
    if (capturing)
        capturing->end();
}

LimitsDialog &AlarmController::dialog()
{
    if (!limitsDialog)
        limitsDialog = new LimitsDialog(boxes, session.SysDecimalSep, dialogParent);
    return *limitsDialog;
}

AlarmHistoryWindow &AlarmController::historyWindow()
{
    if (!historyShown)
        historyShown = new AlarmHistoryWindow(events, dialogParent);
    return *historyShown;
}

void AlarmController::AlarmHistoryTClick()
{
    AlarmHistoryWindow &window = historyWindow();
    window.show();
    window.raise();
    window.activateWindow();
}

void AlarmController::LimitsAlarmClick()
{
    LimitsDialog &asked = dialog();
    asked.fill(alarm);
    if (asked.exec() != QDialog::Accepted)
        return;
    const std::optional<AlarmSettings> entered = asked.entered();
    if (!entered)
        return;
    setSettings(*entered);
    if (!SaveAlarmSettings(*ProgramSettingsToSave(), *entered))
        boxes.error(QStringLiteral("The limits apply now but could not be kept for the next start: %1 cannot be "
                                   "written.")
                        .arg(ProgramSettings().fileName()));
}

void AlarmController::setSettings(const AlarmSettings &settings)
{
    if (watch.state() != AlarmState::Clear)
        tell({AlarmState::Clear, ShownReading(session, clock.elapsed())});
    const bool captureChanged = settings.captureOn != alarm.captureOn || settings.capture != alarm.capture ||
                                settings.limits != alarm.limits || !capturing;
    alarm = settings;
    watch = LimitWatch(settings.limits);
    if (captureChanged)
        startCapture();
    paint();
}

// Capture follows the settings: an open capture is written before they change.
void AlarmController::startCapture()
{
    if (capturing)
        capturing->end();
    capturing.reset();
    if (!alarm.captureOn || !alarm.limits.set())
        return;
    capturing = std::make_unique<SessionCapture>(
        session, alarm.capture, [this] { return clock.elapsed(); },
        [this](const CaptureOutcome &outcome) { record(CaptureEntry(outcome, QDateTime::currentDateTime())); });
}

void AlarmController::record(AlarmHistoryEntry entry)
{
    events.add(std::move(entry));
    if (historyShown)
        historyShown->refresh();
}

void AlarmController::frameShown()
{
    if (!alarm.limits.set())
        return;
    const LimitInput shown = ShownReading(session, clock.elapsed());
    for (const AlarmChange &change : watch.feed(shown))
        tell(change);
    spell.reading(shown);
}

void AlarmController::clearAlarm()
{
    setSettings(alarm);
}

void AlarmController::connectionLost()
{
    watch.connectionLost();
}

void AlarmController::tell(const AlarmChange &change)
{
    // A reading that is no number (an overload, dashes) as the LCD shows it.
    const QString value = change.input.value ? AlarmValueText(change.input) : session.state.ReadingText;
    record(AlarmEntry(change, shownState, alarm.limits, value, QDateTime::currentDateTime()));
    shownState = change.state;
    session.chart.markAlarm(change.state != AlarmState::Clear);
    if (change.state == AlarmState::Clear)
        spell.cleared();
    else
        spell.raised(change.state, change.input, QTime::currentTime());
    if (capturing)
        capturing->alarmChanged(change);
    log(QStringLiteral("%1  alarm %2: %3 %4")
            .arg(QTime::currentTime().toString(QStringLiteral("hh:mm:ss")), AlarmStateName(change.state), value,
                 UnitShown(change.input.unit)));
    if (change.state != AlarmState::Clear && alarm.sound)
        beep();
}

// Brought up to date with the rest of the window; each widget repaints only
// when what it shows changed.
void AlarmController::paint()
{
    screen.lcd.setAlarm(watch.state() != AlarmState::Clear);
    words->show(watch.state(), alarm.limits, spell.words());
    const DialLimits at = DialLimitsOf(alarm.limits, session);
    screen.dial.setLimitMarks(marksFor(session.dial.geometry(), at, AlarmBandOf(alarm.limits, watch.state(), session)));
    ChartLimits shown;
    if (LimitsApplyToShownUnit(alarm.limits, session))
        shown = {alarm.limits.upper, alarm.limits.lower};
    screen.chart.setLimits(shown);
}

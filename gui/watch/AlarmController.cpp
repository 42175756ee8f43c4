/*
 * Connects the session's alarm to the window. It listens to session news: an alarm change goes to
 * the history, the chart, the words' spell and the event log, with a beep on a raise. A shown
 * frame updates how far a raised alarm has gone. paint runs on each refresh and after each
 * settings change, and redraws the LCD's alarm, the words, the dial's ticks and band, and the
 * chart's limits. Settings come from the program's settings at start and from the limits dialog
 * later, and decide whether a SessionCapture records excursions into the history.
 */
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
    // A point every 2 scale units, then the end point itself; for example, from 10 to 15 gives 10,
    // 12, 14, 15. When from is not below to, only the point at to is added.
    for (double position = from; position < to; position += 2)
        points << geometry.scalePoint(position, kArcRadius);
    points << geometry.scalePoint(to, kArcRadius);
    return points;
}

DialCanvas::LimitMarks marksFor(const DialGeometry &geometry, const DialLimits &at,
                                const std::optional<AlarmBand> &band)
{
    DialCanvas::LimitMarks marks;
    // Upper and lower each give a tick only when set, so there are zero to two ticks and at most
    // one band.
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
                                 RefreshScheduler &refresher, QWidget *parentOfDialogs)
    : ui(controls)
    , screen(widgets)
    , session(meterSession)
    , boxes(dialogs)
    , beep([] { QApplication::beep(); })
    , dialogParent(parentOfDialogs)
    , words(new AlarmCue(&widgets.bar))
{
    words->setGeometry(kCueGeometry);
    // heard runs for every piece of news; only alarm changes and shown frames are acted on.
    subscription = session.outlet().subscribe([this](const SessionNews &news) { heard(news); });
    // At this first call capturing is null, so setSettings always reaches startCapture.
    setSettings(LoadAlarmSettings(ProgramSettings()));
    connect(ui.LimitsAlarm, &QAction::triggered, this, &AlarmController::LimitsAlarmClick);
    connect(ui.AlarmHistoryT, &QAction::triggered, this, &AlarmController::AlarmHistoryTClick);
    // Redrawn on every refresh, along with the rest of the window.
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
        limitsDialog = new LimitsDialog(boxes, session.decimalSeparator(), dialogParent);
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
    // One window is reused; a second click only brings it forward.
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
    // entered can still fail after the dialog was accepted; then nothing changes.
    if (!entered)
        return;
    setSettings(*entered);
    // The new settings already apply, so a failed save only means they are lost at the next start;
    // the box names the settings file.
    if (!SaveAlarmSettings(*ProgramSettingsToSave(), *entered))
        boxes.error(QStringLiteral("The limits apply now but could not be kept for the next start: %1 cannot be "
                                   "written.")
                        .arg(ProgramSettings().fileName()));
}

AlarmState AlarmController::state() const
{
    return session.alarm().state();
}

void AlarmController::setSettings(const AlarmSettings &settings)
{
    // The !capturing term makes the first call start a capture. It also means that while capture
    // is off, every settings change reruns startCapture, which returns at once.
    const bool captureChanged = settings.captureOn != alarm.captureOn || settings.capture != alarm.capture ||
                                settings.limits != alarm.limits || !capturing;
    session.alarm().setLimits(settings.limits); // a raised alarm clears, held against the old limits
    alarm = settings;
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
    // Nothing is captured unless limits are set, even with capture on.
    if (!alarm.captureOn || !alarm.limits.set())
        return;
    capturing = std::make_unique<SessionCapture>(session, alarm.capture, [this](const CaptureOutcome &outcome) {
        // Each capture outcome is recorded with the time its callback runs.
        record(CaptureEntry(outcome, QDateTime::currentDateTime()));
    });
}

void AlarmController::record(AlarmHistoryEntry entry)
{
    events.add(std::move(entry));
    // The history window is refreshed only once it has been made.
    if (historyShown)
        historyShown->refresh();
}

// A raised alarm's words follow the farthest reading shown since.
void AlarmController::heard(const SessionNews &news)
{
    if (news.kind == SessionNews::Kind::AlarmChanged)
        tell(news.alarm, QDateTime::fromMSecsSinceEpoch(news.at.wallMilliseconds));
    else if (news.kind == SessionNews::Kind::FrameShown && alarm.limits.set())
        spell.reading(ShownReading(session, news.at.runMilliseconds));
}

void AlarmController::clearAlarm()
{
    session.alarm().clear();
    paint();
}

void AlarmController::tell(const AlarmChange &change, const QDateTime &at)
{
    // A reading that is no number (an overload, dashes) as the LCD shows it.
    const QString value = change.input.value ? AlarmValueText(change.input) : session.state().ReadingText;
    // The entry takes shownState before it is overwritten, so it holds the state before this
    // change as well as the new one.
    record(AlarmEntry(change, shownState, alarm.limits, value, at));
    shownState = change.state;
    session.chart().markAlarm(change.state != AlarmState::Clear);
    if (change.state == AlarmState::Clear)
        spell.cleared();
    else
        spell.raised(change.state, change.input, at.time());
    // A line of the form time, two spaces, "alarm", the state's name, a colon, then the value and
    // its unit.
    const QString line = QStringLiteral("%1  alarm %2: %3 %4")
                             .arg(at.time().toString(QStringLiteral("hh:mm:ss")), AlarmStateName(change.state), value,
                                  UnitShown(change.input.unit));
    session.outlet().tell({SessionNews::Kind::Logged, -1, line}); // for the event log
    // Only a raise, or a change between raised states, beeps, and only with sound on; a clear
    // never does.
    if (change.state != AlarmState::Clear && alarm.sound)
        beep();
}

// Brought up to date with the rest of the window; each widget repaints only
// when what it shows changed.
void AlarmController::paint()
{
    const AlarmState raised = session.alarm().state();
    // The LCD shows the alarm for any state but Clear.
    screen.lcd.setAlarm(raised != AlarmState::Clear);
    words->show(raised, alarm.limits, spell.words());
    const DialLimits at = DialLimitsOf(alarm.limits, session);
    screen.dial.setLimitMarks(marksFor(session.dial().geometry(), at, AlarmBandOf(alarm.limits, raised, session)));
    ChartLimits shown;
    // The chart shows limits only while they are in the unit shown; otherwise the empty
    // ChartLimits takes its lines away.
    if (LimitsApplyToShownUnit(alarm.limits, session))
        shown = {alarm.limits.upper, alarm.limits.lower};
    screen.chart.setLimits(shown);
}

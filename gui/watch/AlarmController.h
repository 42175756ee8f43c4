#pragma once

#include "core/app/AlarmHistory.h"
#include "core/common/SessionOutlet.h"
#include "gui/watch/AlarmSettings.h"

#include <QObject>

#include <functional>
#include <memory>

class AlarmCue;
class AlarmHistoryWindow;
class DialCanvas;
class SessionCapture;
class Dialogs;
class LimitsDialog;
class MeterSession;
class QWidget;
class RefreshScheduler;
class TrendChartView;
class VirtualLcd;
struct WatchControls;

// The limits and their alarm in the window: Tools > Limits and Alarm…, which
// sets the session's, and what shows its news — red digits and frame on
// the LCD, the alarm in words beside CONNECT, the limits on the dial and the
// chart while the reading is in their unit, the stretch of the dial's scale
// an alarm is raised for, a beep at the raise, and each raise and clear in
// Tools > Alarm History… and the event log. With capture on, the rows around
// each excursion go to a file of their own, named in the history.
class AlarmController : public QObject
{
public:
    struct Screen
    {
        VirtualLcd &lcd;
        DialCanvas &dial;
        TrendChartView &chart;
        QWidget &bar; // the client area: the words go left of CONNECT
    };
    // Each raise and clear goes to the event log as the session's Logged news.
    AlarmController(WatchControls &ui, Screen screen, MeterSession &session, Dialogs &dialogs,
                    RefreshScheduler &refresher, QWidget *dialogParent);
    ~AlarmController() override;

    void LimitsAlarmClick();
    void AlarmHistoryTClick();
    // A deliberate disconnect or a new table: a raised alarm clears, and says so.
    void clearAlarm();

    // New limits start a new watch: a raised alarm clears, and says so.
    void setSettings(const AlarmSettings &settings);
    const AlarmSettings &settings() const { return alarm; }
    AlarmState state() const;
    // For a test: what sounds the alarm (QApplication::beep by default).
    void setBeep(std::function<void()> sound) { beep = std::move(sound); }
    // The dialog and the history's window are made when first opened.
    LimitsDialog &dialog();
    const AlarmHistory &history() const { return events; }
    AlarmHistoryWindow &historyWindow();
    AlarmCue &cue() { return *words; }
    SessionCapture *capture() { return capturing.get(); }

private:
    void heard(const SessionNews &news);
    void tell(const AlarmChange &change, const QDateTime &at);
    void record(AlarmHistoryEntry entry);
    void startCapture();
    void paint();

    WatchControls &ui;
    Screen screen;
    MeterSession &session;
    Dialogs &boxes;
    std::function<void()> beep;
    AlarmSettings alarm;
    AlarmState shownState = AlarmState::Clear; // the last change told
    AlarmSpell spell;                          // since when the alarm raised now is, and how far it went
    QWidget *dialogParent;
    LimitsDialog *limitsDialog = nullptr;
    AlarmHistory events;
    AlarmHistoryWindow *historyShown = nullptr;
    AlarmCue *words;
    std::unique_ptr<SessionCapture> capturing; // none while capture is off
    SessionOutlet::Subscription subscription;  // last: the first to end
};

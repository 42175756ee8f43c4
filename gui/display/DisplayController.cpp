/*
 * Routes meter reports, display text and flash-timer ticks into the session, then onto the dial
 * and display widgets. Each input draws its needle stroke on the dial canvas at once and then asks
 * the refresh scheduler for a refresh. The widget updates happen in paint(): it copies the range
 * label, progress bar and connection state, and repaints the LCD only when its state differs from
 * the copy kept in painted. Each scheduled refresh also starts or stops the flash timer to match
 * the session's FlashTimeEnabled.
 */
#include "gui/display/DisplayController.h"

#include "core/app/MeterSession.h"
#include "gui/display/DialPanel.h"
#include "gui/display/DisplayControls.h"
#include "gui/display/VirtualLcd.h"
#include "gui/widgets/RefreshScheduler.h"

#include <QLabel>
#include <QProgressBar>
#include <QTimer>

DisplayController::DisplayController(DisplayControls &controls, MeterSession &meterSession,
                                     RefreshScheduler &refreshScheduler)
    : ui(controls), session(meterSession), refresher(refreshScheduler)
{
    ui.Panel9->setState(session.display().lcd);
    // Every input below ends in schedule(); the widgets themselves are updated only in this
    // subscribed paint().
    refresher.subscribe([this] { paint(); });
    connect(ui.FlashTime, &QTimer::timeout, this, &DisplayController::FlashTimeTimer);
}

void DisplayController::Read618(quint8 ReportID, const quint8 *Data, quint16 Size)
{
    const MeterSession::InputReportOutcome outcome = session.Read618(ReportID, Data, Size);
    applyNeedle(outcome.needle);
    scheduleRefresh();
}

void DisplayController::ShowData618(const QByteArray &displayText)
{
    applyNeedle(session.showText(displayText));
    scheduleRefresh();
}

void DisplayController::FlashTimeTimer()
{
    session.display().flashTick();
    scheduleRefresh();
}

void DisplayController::KDsetup()
{
    // drawScale whitens the whole canvas, so any needle drawn before is wiped with it.
    ui.KD->KD1->drawScale(session.dial().geometry(), session.state().DialScale);
}

void DisplayController::KDrun(int value)
{
    ui.KD->KD1->applyStroke(session.dial().KDrun(value));
}

// The needle is drawn on the canvas at once, in order, so that each stroke
// erases exactly the needle before it.
void DisplayController::applyNeedle(const std::optional<Dial::Stroke> &stroke)
{
    if (stroke)
        ui.KD->KD1->applyStroke(*stroke);
}

void DisplayController::scheduleRefresh()
{
    // The timer is touched only when its running state disagrees with FlashTimeEnabled, so a
    // running timer is not restarted, and its interval begun again, by every report.
    if (ui.FlashTime->isActive() != session.display().FlashTimeEnabled) {
        if (session.display().FlashTimeEnabled)
            ui.FlashTime->start();
        else
            ui.FlashTime->stop();
    }
    refresher.schedule();
}

void DisplayController::paint()
{
    const RangeIndicators &range = session.display().range;
    ui.KD->Labrate->setText(range.Labrate);
    ui.PBar2->setMaximum(range.PBar2Maximum);
    ui.PBar2->setValue(range.PBar2Position);
    ui.KD->connection->show(session.indicator().CONokVisible() ? ConnectionIcon::Shown::CONok
                                                               : ConnectionIcon::Shown::CONokN);
    // Reports come far more often than the display changes: the LCD is
    // repainted only when something on it did.
    if (session.display().lcd != painted) {
        painted = session.display().lcd;
        ui.Panel9->update();
    }
}

void DisplayController::updateLcd()
{
    // Repaints without comparing against painted, and leaves painted as it was.
    ui.Panel9->update();
}

void DisplayController::setAnnunciatorRowVisible(bool visible)
{
    ui.Panel9->setAnnunciatorRowVisible(visible);
}

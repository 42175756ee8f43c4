/*
 * Connects the record controls to the session's RecordPolicy and its reading table. The checkbox
 * and edit handlers write into the policy's settings, the RecordSet items set the state's
 * RecordLimit, and the clear commands show a warning, clear, and then refresh at once. syncGrid
 * runs on the window's scheduled refreshes, and whenever the model reports a change the grid
 * selects and scrolls to the newest row. An event filter restricts the interval edit to digits and
 * handles Ctrl+Delete in the grid.
 */
#include "gui/recording/RecordingController.h"

#include "core/app/MeterSession.h"
#include "gui/display/DisplayController.h"
#include "gui/display/VirtualLcd.h"
#include "gui/recording/ReadingGrid.h"
#include "gui/recording/ReadingTableModel.h"
#include "gui/recording/RecordingControls.h"
#include "gui/widgets/Commands.h"
#include "gui/widgets/Dialogs.h"
#include "gui/widgets/RefreshScheduler.h"

#include <QAction>
#include <QCheckBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTableView>
#include <QTimer>
#include <QToolButton>

#include <array>

RecordingController::RecordingController(RecordingControls &controls, MeterSession &meterSession, Dialogs &boxes,
                                         DisplayController &displayController, RefreshScheduler &refreshScheduler)
    : ui(controls), session(meterSession), dialogs(boxes), display(displayController), refresher(refreshScheduler)
{
    // This must come first: showTable creates DataSource1, which syncGrid and the scheduler's
    // second function read.
    ui.showTable(session.cds1());
    refresher.subscribeCapped([this] { syncGrid(); }, [this] { return ui.DataSource1->behind(); });
    ui.RecordSITime->installEventFilter(this); // the key filter
    ui.DBGrid1->installEventFilter(this);
    connect(ui.RepeatSet, &QCheckBox::toggled, this, &RecordingController::RepeatSetClick);
    connect(ui.RecordSI, &QCheckBox::toggled, this, &RecordingController::RecordSIClick);
    connect(ui.RecordSITime, &QLineEdit::textChanged, this, &RecordingController::RecordSITimeChange);
    clickTriggers(ui.SpeedButton2, ui.ClearR);
    connect(ui.ClearR, &QAction::triggered, this, &RecordingController::ClearRClick);
    connect(ui.storeDelete, &QAction::triggered, this, &RecordingController::SpeedButton9Click);
    // The RecordSet items, in the order of the limits they set.
    const std::array<QAction *, RecordPolicy::Limits.size()> items{ui.set1k,  ui.set5k,   ui.set10k,
                                                                   ui.set50k, ui.set100k, ui.setlimit};
    // Each lambda captures its own item and limit by value, so item i always sets Limits[i].
    for (size_t i = 0; i < items.size(); ++i)
        connect(items[i], &QAction::triggered, this,
                [this, item = items[i], limit = RecordPolicy::Limits[i]] { setLimitClick(item, limit); });
    connect(ui.SampInterTime, &QTimer::timeout, this, &RecordingController::SampInterTimeTimer);
}

void RecordingController::SampInterTimeTimer()
{
    session.recordPolicy().sampleTick();
}

void RecordingController::RepeatSetClick(bool on)
{
    session.recordPolicy().settings.RepeatSet = on;
}

void RecordingController::RecordSIClick(bool on)
{
    session.recordPolicy().settings.RecordSI = on;
}

void RecordingController::RecordSITimeChange()
{
    // The text is stored even when it does not convert. A non-empty message from intervalEdited is
    // shown in an error box.
    session.recordPolicy().settings.RecordSITime = ui.RecordSITime->text();
    const QString conversionError = session.recordPolicy().intervalEdited();
    if (!conversionError.isEmpty())
        dialogs.error(conversionError);
}

// The key filter of RecordSITime (digits and backspace only) and Ctrl+Delete
// in the grid.
bool RecordingController::eventFilter(QObject *watched, QEvent *event)
{
    // Anything other than a key press passes through to the watched widget.
    if (event->type() != QEvent::KeyPress)
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    if (watched == ui.RecordSITime) {
        const QString text = key->text();
        const bool character = !text.isEmpty();
        // Examples: "5" passes, and "a" is swallowed. Arrow and other keys with empty text are not
        // characters, so they pass and cursor movement still works. Backspace arrives as the
        // single character 8.
        const bool allowed = text.size() == 1 && (text[0].isDigit() || text[0] == QChar(8));
        return character && !allowed; // refused characters are swallowed
    }
    // The modifiers must be exactly Control, so Ctrl+Shift+Delete is not handled here.
    if (watched == ui.DBGrid1 && key->key() == Qt::Key_Delete && key->modifiers() == Qt::ControlModifier) {
        deleteSelectedRecord();
        return true;
    }
    return false;
}

void RecordingController::deleteSelectedRecord()
{
    const int row = ui.DBGrid1->currentIndex().row();
    // With no current index the row is -1, and nothing is asked or removed.
    if (row < 0 || !dialogs.confirm(QStringLiteral("Delete record?")))
        return;
    // The model is handed the function that removes row r from the session's table.
    ui.DataSource1->removeTableRow(row, [this](int r) { session.cds1().removeRow(r); });
}

void RecordingController::ClearRClick()
{
    session.display().hideSmallPoints();
    display.updateLcd();
    // The box has no cancel option, so the records are cleared once it closes.
    dialogs.information(QStringLiteral(" Warning:all Records will be deleted! "));
    session.recordPolicy().ClearAll();
    // The refresh happens now rather than being scheduled.
    refresher.refreshNow();
}

void RecordingController::SpeedButton9Click()
{
    dialogs.information(QStringLiteral(" Warning:all Store Records will be deleted! "));
    session.recordPolicy().clearTableOnly();
    refresher.refreshNow();
}

void RecordingController::setLimitClick(QAction *item, qint32 limit)
{
    session.state().RecordLimit = limit;
    // The check marks are kept exclusive by hand: only the clicked item stays checked.
    for (QAction *each : {ui.set1k, ui.set5k, ui.set10k, ui.set50k, ui.set100k, ui.setlimit})
        each->setChecked(each == item);
}

void RecordingController::syncGrid()
{
    if (ui.DataSource1->sync())
        showNewestRow();
}

void RecordingController::showNewestRow()
{
    const int newest = ui.DataSource1->rowCount() - 1;
    // With an empty table there is no row to select.
    if (newest < 0)
        return;
    ui.DBGrid1->selectRow(newest);
    ui.DBGrid1->scrollTo(ui.DataSource1->index(newest, 0));
}

QStringList RecordingController::gridTitles() const
{
    QStringList titles;
    const QHeaderView *header = ui.DBGrid1->horizontalHeader();
    // Visual positions are mapped to logical columns, so moved columns come out in screen order.
    // Example: after column 2 is dragged to the front, visual 0 gives logical 2's title.
    for (int visual = 0; visual < header->count(); ++visual)
        titles << ui.DataSource1->headerData(header->logicalIndex(visual), Qt::Horizontal).toString();
    return titles;
}

void RecordingController::selectRow(int row)
{
    ui.DBGrid1->selectRow(row);
}

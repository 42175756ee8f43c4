/*
 * Connects the window's table save and open commands to file dialogs, then runs each save or load
 * as a job with progress through Dialogs and reports how it ended. Every save path ends in
 * ExportTable, and the store panel's open ends in ImportTable; both work on the session's reading
 * table. After a text-layout file, RecordingController moves the grid to the last or newest row.
 */
#include "gui/recording/TableFilesController.h"

#include "core/app/MeterSession.h"
#include "core/recording/TableFiles.h"
#include "gui/recording/RecordingController.h"
#include "gui/recording/TableFilesControls.h"
#include "gui/widgets/Commands.h"
#include "gui/widgets/Dialogs.h"
#include "gui/widgets/RefreshScheduler.h"

#include <QAction>
#include <QToolButton>

TableFilesController::TableFilesController(TableFilesControls &controls, MeterSession &meterSession, Dialogs &boxes,
                                           RecordingController &recordingController, RefreshScheduler &refreshScheduler)
    : ui(controls), session(meterSession), dialogs(boxes), recording(recordingController), refresher(refreshScheduler)
{
    // File > Save As... is the command; Record > Save and the Save Data button
    // carry it out.
    clickTriggers(ui.SpeedButton1, ui.Save_as);
    // Record > Save only triggers Save As, so one handler serves the Save Data button, the menu
    // item and Save As itself.
    connect(ui.SaveR, &QAction::triggered, ui.Save_as, &QAction::trigger);
    connect(ui.Save_as, &QAction::triggered, this, &TableFilesController::Save_asClick);
    // The store panel's save clears the remembered file name before the dialog opens; its open
    // imports into the session's table with EmptyFirst false.
    connect(ui.storeSave, &QAction::triggered, this, &TableFilesController::SpeedButton8Click);
    connect(ui.storeOpen, &QAction::triggered, this, &TableFilesController::SpeedButton4Click);
}

void TableFilesController::Save_asClick()
{
    saveTableAs(false);
}

void TableFilesController::SpeedButton8Click()
{
    saveTableAs(true);
}

void TableFilesController::saveTableAs(bool forgetLastName)
{
    const QString file = dialogs.saveTableFile(forgetLastName);
    // An empty name means the dialog was cancelled, and nothing is written.
    if (!file.isEmpty())
        ExportTable(session.cds1(), file);
}

void TableFilesController::SpeedButton4Click()
{
    const QString file = dialogs.openTableFile();
    if (!file.isEmpty())
        ImportTable(file, session.cds1(), false);
}

void TableFilesController::ExportTable(const ReadingTable &Table, const QString &FileName)
{
    if (dialogs.refusesSpecialFile(FileName))
        return;
    // The grid's column titles are written into the file along with the table.
    TableSave job(Table, recording.gridTitles(), FileName);
    dialogs.runJob(QStringLiteral("Saving %1").arg(FileName), job);
    // The job decides which box, if any, reports the outcome; a None outcome shows nothing.
    const TableSave::Box box = job.outcomeBox();
    switch (box.kind) {
    case TableSave::Box::Kind::Information: dialogs.information(box.text); break;
    case TableSave::Box::Kind::Plain: dialogs.message(box.text); break;
    case TableSave::Box::Kind::Error: dialogs.error(box.text); break;
    case TableSave::Box::Kind::None: break;
    }
    // Only a text-layout save moves the cursor, and only when there is a row: with 5 rows, row 4
    // is selected.
    if (TableLayoutOf(FileName) == TableLayout::Text && Table.rowCount() > 0)
        recording.selectRow(int(Table.rowCount()) - 1); // the save leaves the cursor on the last row
}

void TableFilesController::ImportTable(const QString &FileName, ReadingTable &Table, bool EmptyFirst)
{
    if (dialogs.refusesSpecialFile(FileName))
        return;
    TableLoad job(FileName, Table, EmptyFirst);
    job.acceptRegularFilesOnly();
    if (dialogs.runJob(QStringLiteral("Opening %1").arg(FileName), job) == TableFileJob::Status::Failed)
        dialogs.error(TableLoad::failureMessage());
    // The refresh runs after a failed load too, so the grid shows whatever the table holds now.
    refresher.refreshNow();
    if (TableLayoutOf(FileName) == TableLayout::Text)
        recording.showNewestRow(); // rows were appended, also when readings were recorded meanwhile
}

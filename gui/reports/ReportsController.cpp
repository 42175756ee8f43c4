/*
 * Wires the window's print commands and the print style dialog to previews of the session's
 * reading table or of the store report, each shown through Dialogs. The data report first sets its
 * page count in the session's state. The graph and combined reports need a picture, chosen with
 * either of the dialog's "..." buttons and read again each time OK is pressed.
 */
#include "gui/reports/ReportsController.h"

#include "core/app/MeterSession.h"
#include "core/reports/ReportLayout.h"
#include "gui/reports/FrmPrint.h"
#include "gui/reports/ReportRenderer.h"
#include "gui/reports/ReportsControls.h"
#include "gui/widgets/Dialogs.h"

#include <QAction>
#include <QFileInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

#include <utility>

ReportsController::ReportsController(ReportsControls &ui, TFrmprint &dialog, MeterSession &meterSession, Dialogs &boxes,
                                     std::function<void()> repaintWindow)
    : Frmprint(dialog), session(meterSession), dialogs(boxes), repaint(std::move(repaintWindow))
{
    connect(ui.print, &QAction::triggered, this, &ReportsController::printClick);
    connect(ui.MajPrint, &QToolButton::clicked, this, &ReportsController::MajPrintClick);
    connect(ui.storeReport, &QAction::triggered, this, &ReportsController::SpeedButton7Click);
    connect(Frmprint.Button1, &QPushButton::clicked, this, &ReportsController::Button1Click);
    // Both buttons choose the same picture; the report chosen on OK decides whether it is used.
    connect(Frmprint.Button2, &QPushButton::clicked, this, &ReportsController::Button1Click);
    // OK closes the dialog once the report's preview is closed.
    connect(Frmprint.BitBtn1, &QPushButton::clicked, this, [this] {
        BitBtn1Click();
        Frmprint.accept();
    });
}

void ReportsController::printClick()
{
    Frmprint.exec();
}

void ReportsController::QuickRep1BeforePrint()
{
    session.state().DataReportPages = DataReportPages(session.cds1().rowCount());
}

void ReportsController::previewDataReport()
{
    // The page count is set before the report is built from the table.
    QuickRep1BeforePrint();
    dialogs.previewReport(*ReportOfTable(ReportStyle::Data, session.cds1()));
}

void ReportsController::MajPrintClick()
{
    previewDataReport();
    // The whole window is repainted once the preview is closed.
    repaint();
}

void ReportsController::SpeedButton7Click()
{
    dialogs.previewReport(*StoreReport());
}

void ReportsController::Button1Click()
{
    const QString file = dialogs.openPictureFile();
    // A cancelled chooser leaves the previous picture in place; a chosen one is stored as an
    // absolute path.
    if (!file.isEmpty())
        Frmprint.ReportPictureFile = QFileInfo(file).absoluteFilePath();
}

// The picture is read anew every time, so a file saved again since shows its
// new content; one that cannot be read is said, naming the file.
void ReportsController::BitBtn1Click()
{
    // Data Report needs no picture, so it is handled before the picture is checked.
    if (Frmprint.RadioButton1->isChecked()) {
        previewDataReport();
        return;
    }
    if (Frmprint.ReportPictureFile.isEmpty()) {
        dialogs.information(QStringLiteral(" Warning:Please select graph to print! "));
        return;
    }
    if (dialogs.refusesSpecialFile(Frmprint.ReportPictureFile))
        return;
    QString why;
    QImage picture = ReadReportPicture(Frmprint.ReportPictureFile, &why);
    if (picture.isNull()) {
        dialogs.error(QStringLiteral("Cannot read the picture %1: %2").arg(Frmprint.ReportPictureFile, why));
        return;
    }
    // Only Graph Report gives the graph style; Data+Graph, or no choice at all, gives both.
    const ReportStyle style = Frmprint.RadioButton2->isChecked() ? ReportStyle::Graph : ReportStyle::Both;
    dialogs.previewReport(*ReportOfTable(style, session.cds1(), std::move(picture)));
}

/*
 * Shows a report one page at a time in a scroll area, painting the page from the renderer whenever
 * it is drawn. The tool bar's buttons, page box and zoom box all go through showPage and setZoom
 * to updateView, which alone turns the page number and zoom into the boxes' values and the view's
 * scale and size. Printing and page setup first check that the print system answers, then use one
 * shared QPrinter to print either to a queue (QueuePrint) or into a file (ReportPrint). Saving
 * exports by the file's suffix (ReportExport), and every long job runs through Dialogs with
 * progress and Cancel.
 */
#include "gui/reports/ReportPreview.h"

#include "core/common/BackgroundJob.h"
#include "gui/reports/QueuePrint.h"
#include "gui/reports/ReportExport.h"
#include "gui/reports/ReportPrint.h"
#include "gui/reports/ReportRenderer.h"
#include "gui/widgets/Dialogs.h"
#include "gui/widgets/FileDialogs.h"
#include "platform/print/PrintQueue.h"

#include <QComboBox>
#include <QEvent>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace {

QToolButton *toolButton(QWidget *parent, const QString &text, const QString &hint)
{
    auto *button = new QToolButton(parent);
    button->setText(text);
    button->setToolTip(hint);
    return button;
}

// The printer the preview prints to, kept for the whole run as a report
// engine keeps its printer settings.
QPrinter &printer()
{
    // A function-local static is built on first use, so the printer, and the settings its dialogs
    // change, are shared by every preview until the program ends.
    static QPrinter shared(QPrinter::HighResolution);
    return shared;
}

// The preview's size: a page and its tools, but never more than 90 % of the
// screen it opens on (a dialog opens centred on its parent).
QSize fittingSize(const QWidget *parent)
{
    const QSize wanted(760, 900);
    const QScreen *screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return wanted;
    // The available area is scaled by 0.9: with 1366 by 728 available that is about 1229 by 655,
    // so the preview opens at 760 by 655.
    return wanted.boundedTo(screen->availableGeometry().size() * 0.9);
}

} // namespace

// One page, painted when it is shown, at the preview's zoom.
class ReportPreview::PageView : public QWidget
{
public:
    PageView(const ReportRenderer &renderer, QWidget *parent) : QWidget(parent), report(renderer) {}
    qint64 page = 1;
    double scale = 1; // device pixels of the page per screen pixel at 100 %

    QSize pageSize() const
    {
        // The unit is screen pixels per millimetre at the current scale: at 96 dpi and scale 1 it
        // is 96 / 25.4, about 3.78, so a width of 210 gives 794 pixels.
        const double unit = logicalDpiX() / 25.4 * scale;
        return QSize(qRound(ReportLayout::PageWidth * unit), qRound(ReportLayout::PageHeight * unit));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // The whole widget is filled first. The painter is then scaled, so the renderer paints in
        // its unscaled units and the zoom only stretches them.
        painter.fillRect(rect(), palette().dark());
        painter.scale(scale, scale);
        report.paintPage(painter, page);
    }

private:
    const ReportRenderer &report;
};

ReportPreview::ReportPreview(const ReportRenderer &renderer, Dialogs &boxes, QWidget *parent)
    : QDialog(parent), report(renderer), dialogs(boxes)
{
    setObjectName(QStringLiteral("ReportPreview"));
    setWindowTitle(QStringLiteral("Print Preview"));
    setModal(true);
    resize(fittingSize(parent));

    auto *bar = new QHBoxLayout;
    QToolButton *first = toolButton(this, QStringLiteral("|<"), QStringLiteral("First page"));
    QToolButton *previous = toolButton(this, QStringLiteral("<"), QStringLiteral("Previous page"));
    pageBox = new QSpinBox(this);
    // QSpinBox holds an int, so a longer report's range stops at INT_MAX, while ofPages still
    // shows the full count.
    pageBox->setRange(1, int(std::min<qint64>(report.pageCount(), INT_MAX)));
    pageBox->setObjectName(QStringLiteral("page"));
    ofPages = new QLabel(QStringLiteral("of %1").arg(report.pageCount()), this);
    QToolButton *next = toolButton(this, QStringLiteral(">"), QStringLiteral("Next page"));
    QToolButton *last = toolButton(this, QStringLiteral(">|"), QStringLiteral("Last page"));
    zoomBox = new QComboBox(this);
    zoomBox->addItems({QStringLiteral("Whole page"), QStringLiteral("Page width"), QStringLiteral("100 %")});
    zoomBox->setCurrentIndex(int(zoom));
    QToolButton *setup = toolButton(this, QStringLiteral("Page setup"), QStringLiteral("Paper and printer"));
    QToolButton *print = toolButton(this, QStringLiteral("Print"), QStringLiteral("Print the report"));
    QToolButton *save = toolButton(this, QStringLiteral("Save"), QStringLiteral("Save as PDF, HTML, text or CSV"));
    QToolButton *close = toolButton(this, QStringLiteral("Close"), QStringLiteral("Close the preview"));
    for (QWidget *w : std::initializer_list<QWidget *>{first, previous, pageBox, ofPages, next, last, zoomBox, setup,
                                                       print, save, close})
        bar->addWidget(w);
    bar->addStretch();

    scroll = new QScrollArea(this);
    scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    view = new PageView(report, scroll);
    scroll->setWidget(view);
    scroll->viewport()->installEventFilter(this); // the fitting zooms follow its size
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(scroll);

    connect(first, &QToolButton::clicked, this, [this] { showPage(1); });
    connect(previous, &QToolButton::clicked, this, [this] { showPage(page - 1); });
    connect(next, &QToolButton::clicked, this, [this] { showPage(page + 1); });
    connect(last, &QToolButton::clicked, this, [this] { showPage(report.pageCount()); });
    connect(pageBox, &QSpinBox::valueChanged, this, [this](int number) { showPage(number); });
    connect(zoomBox, &QComboBox::currentIndexChanged, this, [this](int index) { setZoom(Zoom(index)); });
    connect(setup, &QToolButton::clicked, this, &ReportPreview::pageSetup);
    connect(print, &QToolButton::clicked, this, &ReportPreview::printReport);
    connect(save, &QToolButton::clicked, this, &ReportPreview::saveReport);
    connect(close, &QToolButton::clicked, this, &QDialog::accept);
    updateView();
}

void ReportPreview::showPage(qint64 number)
{
    // Previous on page 1 asks for page 0 and stays on 1; Next on the last page stays there.
    page = std::clamp<qint64>(number, 1, report.pageCount());
    updateView();
}

bool ReportPreview::eventFilter(QObject *watched, QEvent *event)
{
    // At 100 % the scale does not depend on the viewport, so a resize changes nothing there; the
    // event still goes on to the base class.
    if (watched == scroll->viewport() && event->type() == QEvent::Resize && zoom != Zoom::Actual)
        updateView();
    return QDialog::eventFilter(watched, event);
}

void ReportPreview::setZoom(Zoom newZoom)
{
    zoom = newZoom;
    updateView();
}

void ReportPreview::updateView()
{
    // The blockers stop setValue and setCurrentIndex from emitting, which would call showPage or
    // setZoom back into this method.
    const QSignalBlocker pageBlocker(pageBox);
    pageBox->setValue(int(std::min<qint64>(page, INT_MAX)));
    const QSignalBlocker zoomBlocker(zoomBox);
    zoomBox->setCurrentIndex(int(zoom));
    const double actualWidth = ReportLayout::PageWidth * view->logicalDpiX() / 25.4;
    const double actualHeight = ReportLayout::PageHeight * view->logicalDpiY() / 25.4;
    // At 96 dpi, a 700 by 800 viewport against a 794 by 1123 page gives a scale of 0.71 for Whole
    // page (the height limits it) and 0.88 for Page width.
    const QSize room = scroll->viewport()->size();
    switch (zoom) {
    case Zoom::WholePage: view->scale = std::min(room.width() / actualWidth, room.height() / actualHeight); break;
    case Zoom::PageWidth: view->scale = room.width() / actualWidth; break;
    case Zoom::Actual: view->scale = 1; break;
    }
    // The 0.1 floor keeps a collapsed viewport from giving the page a zero size.
    view->scale = std::max(view->scale, 0.1);
    view->page = page;
    // The view is sized to the scaled page, so the scroll area scrolls whenever the page is larger
    // than the viewport, as it can be at 100 %.
    view->resize(view->pageSize());
    view->update();
}

// Qt's printer and its dialogs ask the print system for its queues on a
// connection nothing bounds: they are shown only once it has answered in time,
// asked on a thread of its own (the window keeps painting, Cancel works).
bool ReportPreview::printSystemAnswers()
{
    BackgroundJob asking([] {
        QString why;
        return PrintQueue::answers(&why) ? QString() : why;
    });
    const SlicedJob::Status asked = dialogs.runJob(QStringLiteral("Asking the print system"), asking);
    if (asked == SlicedJob::Status::Failed)
        dialogs.error(QStringLiteral("The report cannot be printed now: %1.").arg(asking.errorString()));
    // The result is true only when the print system answered. A cancelled ask returns false with
    // no message; a failed one also shows the reason.
    return asked == SlicedJob::Status::Done;
}

void ReportPreview::pageSetup()
{
    if (!printSystemAnswers())
        return;
    QPageSetupDialog dialog(&printer(), this);
    dialog.exec();
}

// Page by page, with the progress and Cancel: to a printer queue as one A4
// job, or straight into the file when the dialog prints to a file.
void ReportPreview::printReport()
{
    if (!printSystemAnswers())
        return;
    QPrintDialog dialog(&printer(), this);
    // The dialog's page range is limited to the report's pages, capped at INT_MAX as the page box
    // is.
    dialog.setMinMax(1, int(std::min<qint64>(report.pageCount(), INT_MAX)));
    if (dialog.exec() != QDialog::Accepted)
        return;
    QPrinter &target = printer();
    const bool range = target.printRange() == QPrinter::PageRange;
    const qint64 from = range ? target.fromPage() : 1;
    // Without a chosen page range, the whole report is printed, from page 1 to its last page.
    const qint64 to = range ? target.toPage() : report.pageCount();
    std::unique_ptr<SlicedJob> job;
    // NativeFormat means a real queue, printed by name with the dialog's copy count; any other
    // output format paints through the QPrinter itself.
    if (target.outputFormat() == QPrinter::NativeFormat)
        job = std::make_unique<QueuePrint>(report, target.printerName(), from, to, target.copyCount());
    else
        job = std::make_unique<ReportPrint>(report, target, from, to);
    if (dialogs.runJob(QStringLiteral("Printing"), *job) == SlicedJob::Status::Failed)
        dialogs.error(QStringLiteral("The report could not be printed: %1.").arg(job->errorString()));
}

void ReportPreview::saveReport()
{
    QFileDialog dialog(this, QStringLiteral("Save Report"), QString(),
                       QStringLiteral("PDF (*.pdf);;HTML (*.html);;Text (*.txt);;CSV (*.csv)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("pdf"));
    PrepareFileDialog(dialog);
    // A cancelled dialog, or one that returns no file, saves nothing.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString file = dialog.selectedFiles().first();
    if (dialogs.refusesSpecialFile(file))
        return;
    // The format comes from the name's suffix alone, not from the chosen filter, so any suffix
    // outside the four is refused here. With the default suffix set, a name typed without a suffix
    // gets .pdf.
    const std::optional<ReportExport::Format> format = ReportExport::FormatOf(file);
    if (!format) {
        dialogs.error(QStringLiteral("Save the report as .pdf, .html, .txt or .csv."));
        return;
    }
    ReportExport job(report, file, *format);
    if (dialogs.runJob(QStringLiteral("Saving %1").arg(file), job) == SlicedJob::Status::Failed)
        dialogs.error(QStringLiteral("Could not save the report to %1 (%2)").arg(file, job.errorString()));
}

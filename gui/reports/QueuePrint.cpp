#include "gui/reports/QueuePrint.h"

#include "gui/reports/ReportExport.h"
#include "gui/reports/ReportRenderer.h"
#include "platform/print/PrintQueue.h"

QueuePrint::QueuePrint(const ReportRenderer &report, const QString &queueName, qint64 from, qint64 to, int copyCount)
    : queue(queueName)
    , title(report.reportLayout().title)
    , copies(copyCount)
    , pdfName(spool.filePath(QStringLiteral("report.pdf")))
    , pages(std::make_unique<ReportExport>(report, pdfName, ReportExport::Format::Pdf, from, to))
{
    totalUnits = pages->progressTotal();
}

QueuePrint::~QueuePrint() = default;

SlicedJob::Status QueuePrint::step()
{
    if (state != Status::Running)
        return state;
    if (!spool.isValid())
        return fail(QStringLiteral("no temporary folder for the print: %1").arg(spool.errorString()));
    if (totalUnits == 0) { // an empty range: nothing to send
        state = Status::Done;
        return state;
    }
    const Status paged = pages->step();
    doneUnits = pages->progress();
    if (paged == Status::Running)
        return state;
    if (paged != Status::Done)
        return fail(pages->errorString());
    QString why;
    if (PrintQueue::submitPdf(queue, pdfName, title, copies, &why) == 0)
        return fail(why);
    state = Status::Done;
    return state;
}

void QueuePrint::cancel()
{
    if (state != Status::Running)
        return;
    pages->cancel();
    state = Status::Cancelled;
}

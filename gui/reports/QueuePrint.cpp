/*
 * Prints a page range of a report by stepping a PDF export to completion, then handing that file
 * to a submission running on a thread of its own. Each step() call advances only one of the two,
 * and the object's state follows whichever one is running.
 */
#include "gui/reports/QueuePrint.h"

#include "core/common/BackgroundJob.h"
#include "gui/reports/ReportExport.h"
#include "gui/reports/ReportRenderer.h"
#include "platform/print/PrintQueue.h"

QueuePrint::QueuePrint(const ReportRenderer &report, const QString &queueName, qint64 from, qint64 to, int copyCount)
    : queue(queueName)
    , title(report.reportLayout().title)
    , copies(copyCount)
    , spool(std::make_shared<QTemporaryDir>())
    , pdfName(spool->filePath(QStringLiteral("report.pdf")))
    , pages(std::make_unique<ReportExport>(report, pdfName, ReportExport::Format::Pdf, from, to))
{
    totalUnits = pages->progressTotal();
}

QueuePrint::~QueuePrint() = default;

SlicedJob::Status QueuePrint::step()
{
    // Once the state is Done, Failed or Cancelled, further steps only return that state.
    if (state != Status::Running)
        return state;
    if (!spool->isValid())
        return fail(QStringLiteral("no temporary folder for the print: %1").arg(spool->errorString()));
    if (totalUnits == 0) { // an empty range: nothing to send
        state = Status::Done;
        return state;
    }
    if (!sending) {
        const Status paged = pages->step();
        // Progress comes from the export alone; the submission adds no units.
        doneUnits = pages->progress();
        if (paged == Status::Running)
            return state;
        if (paged != Status::Done)
            return fail(pages->errorString());
        sending = std::make_unique<BackgroundJob>(
            [spool = spool, queue = queue, pdf = pdfName, title = title, copies = copies] {
                QString why;
                return PrintQueue::submitPdf(queue, pdf, title, copies, &why) == 0 ? why : QString();
            });
    }
    const Status sent = sending->step();
    if (sent == Status::Failed)
        return fail(sending->errorString());
    state = sent;
    return state;
}

void QueuePrint::cancel()
{
    if (state != Status::Running)
        return;
    pages->cancel();
    if (sending)
        sending->cancel();
    state = Status::Cancelled;
}

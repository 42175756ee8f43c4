#pragma once

#include "core/common/SlicedJob.h"

#include <QString>
#include <QTemporaryDir>

#include <memory>

class BackgroundJob;
class ReportExport;
class ReportRenderer;

// Prints pages `from` to `to` of a report on a system printer queue: the pages
// are exported to a PDF file, a few at a time as the PDF export does (not
// printed to a printer object, which would ask the print system for its
// default queue on a connection nothing bounds), and that
// file goes to the queue as one job on A4, unscaled, so that the sheet shows
// what the PDF export shows whatever the queue's paper and margins. A queue
// that refuses the job fails it with the print system's reason. The job is
// sent on a thread of its own: a print system that stops answering holds the
// print (30 seconds at most), not the window.
class QueuePrint : public SlicedJob
{
public:
    QueuePrint(const ReportRenderer &report, const QString &queue, qint64 from, qint64 to, int copies = 1);
    ~QueuePrint() override;
    Status step() override;
    void cancel() override;

private:
    QString queue;
    QString title;
    int copies;
    std::shared_ptr<QTemporaryDir> spool; // shared with the sending, which may outlive the job
    QString pdfName;
    std::unique_ptr<ReportExport> pages;
    std::unique_ptr<BackgroundJob> sending;
};

#pragma once

#include "core/common/SlicedJob.h"

#include <QPainter>

class QPagedPaintDevice;
class ReportRenderer;

// Prints pages `from` to `to` of a report on a printer or any paged device
// (a PDF writer), a few pages at a time so that a window can show the
// progress and offer to cancel; a cancelled print is aborted at a printer.
// The report is never held whole: each page goes out as it is painted.
class ReportPrint : public SlicedJob
{
public:
    ReportPrint(const ReportRenderer &report, QPagedPaintDevice &printer, qint64 from, qint64 to);
    ~ReportPrint() override;
    Status step() override;
    void cancel() override;

private:
    const ReportRenderer &report;
    QPagedPaintDevice &printer;
    QPainter painter;
    qint64 first;
    qint64 nextPage = 0; // 0: not begun
};

/*
 * Exports a page range of a rendered report to a file in slices. Each step() call writes up to 20
 * PDF pages or 200 pages of the other formats, opening the file on the first call and committing
 * it after the last. PDF pages are painted through a QPainter on a QPdfWriter over the file's
 * device. HTML, text and CSV pages come from the report's content as bytes, gathered for each
 * slice and written at once. A failure or a cancel discards the file.
 */
#include "gui/reports/ReportExport.h"

#include "gui/reports/ReportRenderer.h"

#include <QBuffer>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

namespace {

constexpr qint64 PagesPerSlice = 200;
constexpr qint64 PdfPagesPerSlice = 20;
constexpr int PdfResolution = 600;

QByteArray pngDataUrl(const QImage &picture)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    // The PNG bytes are base64-encoded behind the data URL prefix, so the HTML needs no separate
    // picture file.
    return "data:image/png;base64," + png.toBase64();
}

} // namespace

ReportExport::ReportExport(const ReportRenderer &renderer, const QString &fileName, Format fileFormat)
    : ReportExport(renderer, fileName, fileFormat, 1, renderer.pageCount())
{}

ReportExport::ReportExport(const ReportRenderer &renderer, const QString &fileName, Format fileFormat, qint64 from,
                           qint64 to)
    : report(renderer), format(fileFormat), file(fileName), first(std::max<qint64>(from, 1))
{
    // From 0 to 50 in a 30-page report gives first 1 and 30 units; from 40 onward gives 30 - 40 +
    // 1 = -9, which is kept at 0.
    totalUnits = std::max<qint64>(std::min(to, report.pageCount()) - first + 1, 0);
}

ReportExport::~ReportExport()
{
    cancel();
}

bool ReportExport::begin()
{
    if (!file.open())
        return false;
    if (format == Format::Pdf) {
        pdf = std::make_unique<QPdfWriter>(&file.device());
        pdf->setResolution(PdfResolution);
        pdf->setPageLayout(ReportRenderer::paper());
        pdf->setTitle(report.reportLayout().title);
        pdf->setCreator(QStringLiteral("MX840 Interface Software"));
        painter = std::make_unique<QPainter>();
        return painter->begin(pdf.get());
    }
    if (format == Format::Html) {
        if (!report.picture().isNull())
            pictureSource = pngDataUrl(report.picture());
        return file.write(report.reportContent().htmlStart());
    }
    return true;
}

bool ReportExport::paintPdfPage(qint64 number)
{
    // The writer already starts on a page, so only the pages after the first need a new one.
    if (number > first && !pdf->newPage())
        return false;
    report.paintPage(*painter, number);
    return !file.failed(); // the PDF writer itself does not stop at a failed write
}

void ReportExport::appendPage(QByteArray &out, qint64 number) const
{
    switch (format) {
    case Format::Html: out += report.reportContent().htmlPage(number, pictureSource); return;
    case Format::Text:
        // A form feed separates text pages, with none before the first page.
        if (number > first)
            out += '\f';
        out += report.reportContent().textPage(number);
        return;
    case Format::Csv: out += report.reportContent().csvPage(number); return;
    case Format::Pdf: return;
    }
}

// The pages of a slice: painted into the PDF, or gathered and written at once.
bool ReportExport::writePages(qint64 last)
{
    if (format == Format::Pdf) {
        for (; nextPage <= last; ++nextPage) {
            if (!paintPdfPage(nextPage))
                return false;
        }
        return true;
    }
    QByteArray pages;
    for (; nextPage <= last; ++nextPage)
        appendPage(pages, nextPage);
    return file.write(pages);
}

bool ReportExport::finish()
{
    // Ending the painter finishes the PDF, and both the writer and the painter are released before
    // the file is committed.
    if (painter && !painter->end())
        return false;
    painter.reset();
    pdf.reset();
    if (format == Format::Html && !file.write(ReportContent::htmlEnd()))
        return false;
    return file.commit();
}

SlicedJob::Status ReportExport::step()
{
    if (state != Status::Running)
        return state;
    if (nextPage == 0) {
        if (!begin())
            return fail(file.errorString());
        nextPage = first;
    }
    const qint64 end = first + totalUnits; // past the last page
    // With 45 PDF pages starting at page 1, end is 46 and the slices end at pages 20, 40 and 45.
    // An empty range writes nothing and goes straight to finish.
    const qint64 last = std::min(end - 1, nextPage - 1 + (format == Format::Pdf ? PdfPagesPerSlice : PagesPerSlice));
    if (!writePages(last)) {
        // The reason is read before cancel() discards the file.
        const QString why = file.errorString();
        cancel();
        return fail(why.isEmpty() ? QStringLiteral("the page could not be written") : why);
    }
    doneUnits = nextPage - first;
    if (nextPage < end)
        return state;
    if (!finish())
        return fail(file.errorString());
    state = Status::Done;
    return state;
}

void ReportExport::cancel()
{
    // An active painter is ended before it is destroyed. Only a running export turns Cancelled, so
    // a Done or Failed state stays as it is.
    if (painter && painter->isActive())
        painter->end();
    painter.reset();
    pdf.reset();
    file.discard();
    if (state == Status::Running)
        state = Status::Cancelled;
}

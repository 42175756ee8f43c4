/*
 * Keeps the chart's two series of points together with the lowest and highest point of each block
 * of points, pages them, and gives the view thinned points, axis ranges and alarm marks. append
 * feeds both the points and the block summaries that extremes reads, so pagePoints thins a page of
 * any size from whole-block summaries plus its ragged edges. Paging moves page, the button flags
 * and the shared FollowLastPage together. Every change bumps changes, so the view can tell when to
 * redraw. clear empties points, blocks and marks together, which keeps block i the summary of the
 * points starting at i times BlockSize.
 */
#include "core/chart/TrendChart.h"

#include "core/common/Messages.h"
#include "core/common/ModuleState.h"

#include <algorithm>
#include <cmath>

TrendChart::TrendChart(ModuleState &moduleState) : state(moduleState)
{
    // Starts both series with the placeholder point and picks the shown series from fillChecked.
    clear();
}

void TrendChart::clear()
{
    // The placeholder is a sample point at X 0: a random start of 0..999 plus
    // a random step of -125..124, as a magnitude.
    const int start = int(random.bounded(1000));
    const int step = int(random.bounded(250)) - 125;
    // abs keeps the placeholder non-negative: a start of 40 and a step of -100 give 60.
    const double placeholder = std::abs(start + step);
    marks.clear();
    // Both series get the same placeholder, so their X positions stay aligned.
    for (int series : {Area, Line}) {
        values[series].clear();
        blocks[series].clear();
        append(series, placeholder);
    }
    ShowSeries(Area);
    ShowSeries(fillChecked ? Area : Line);
}

void TrendChart::append(int series, double value)
{
    BlockList<double> &points = values[series];
    const qsizetype at = qsizetype(points.size());
    points.push_back(value);
    // A point at a multiple of BlockSize opens a new block whose low and high are that point, and
    // any other point joins the last block. With BlockSize 1024, point 2048 opens block 2 and
    // point 2049 is merged into it.
    if (at % BlockSize == 0)
        blocks[series].push_back({at, at});
    else
        merge(blocks[series].back(), series, at);
    ++changes;
}

void TrendChart::markAlarm(bool raised)
{
    // The mark sits at the last point of the shown series, or at 0 when that series is empty.
    // Points only grow until clear, so marks stay in x order.
    marks.push_back({std::max<qsizetype>(0, pointCount(shown) - 1), raised});
    ++changes;
}

std::vector<TrendChart::AlarmMark> TrendChart::pageAlarmMarks() const
{
    const PageRange range = pageRange();
    std::vector<AlarmMark> onPage;
    // The binary search needs marks sorted by x. The loop then stops at the first mark past the
    // page's end.
    const auto from = std::lower_bound(marks.begin(), marks.end(), range.first,
                                       [](const AlarmMark &mark, qsizetype x) { return mark.x < x; });
    for (auto it = from; it != marks.end() && it->x < range.first + range.count; ++it)
        onPage.push_back(*it);
    return onPage;
}

void TrendChart::merge(Extremes &into, int series, qsizetype at) const
{
    const BlockList<double> &points = values[series];
    // Strict comparisons keep the earlier position on ties.
    if (points[size_t(at)] < points[size_t(into.lowAt)])
        into.lowAt = at;
    if (points[size_t(at)] > points[size_t(into.highAt)])
        into.highAt = at;
}

// The lowest and highest points of [begin, end): whole blocks from their
// summaries, the ragged ends point by point.
TrendChart::Extremes TrendChart::extremes(int series, qsizetype begin, qsizetype end) const
{
    // begin itself is the starting candidate, so the result is never empty.
    Extremes found{begin, begin};
    qsizetype at = begin + 1;
    while (at < end) {
        // A block is taken whole only when it starts at at and lies fully inside the range. For
        // begin 1000 and end 3100, points 1001..1023 are read one by one, blocks 1 and 2 come from
        // their summaries, and 3072..3099 are read one by one.
        if (at % BlockSize == 0 && at + BlockSize <= end) {
            const Extremes &block = blocks[series][size_t(at / BlockSize)];
            merge(found, series, block.lowAt);
            merge(found, series, block.highAt);
            at += BlockSize;
        } else {
            merge(found, series, at);
            ++at;
        }
    }
    return found;
}

void TrendChart::setFill(bool checked)
{
    fillChecked = checked;
    ShowSeries(checked ? Area : Line);
}

QString TrendChart::pointsPerPageEdited(const QString &text)
{
    bool ok = false;
    const int points = text.toInt(&ok, 10);
    QString refusal;
    // A text that is not a base-10 integer is refused with its message. When the value is taken,
    // refusal stays empty.
    if (!ok)
        refusal = Messages::NotAnInteger(text);
    else
        setPointsPerPage(points, &refusal);
    return refusal;
}

bool TrendChart::setPointsPerPage(int points, QString *refusal)
{
    if (points < 0) {
        if (refusal)
            *refusal = QStringLiteral("MaxPointsPerPage must be >= 0");
        return false;
    }
    perPage = points;
    // A larger page size can leave fewer pages, so the current page is pulled back to the last
    // one.
    if (page > pageCount())
        page = pageCount();
    ++changes;
    return true;
}

int TrendChart::pageCount() const
{
    const qsizetype points = pointCount(shown);
    // Zero points per page means one page holding everything. Otherwise the count rounds up: 250
    // points at 100 per page give 3 pages.
    if (perPage == 0 || points == 0)
        return 1;
    return int((points + perPage - 1) / perPage);
}

void TrendChart::setCurrentPage(int value)
{
    // Clamped to 1..pageCount, so a request out of range lands on the nearest page.
    page = std::max(1, std::min(value, pageCount()));
    ++changes;
}

void TrendChart::firstPage()
{
    setCurrentPage(1);
    buttons.first = buttons.previous = false;
    buttons.next = buttons.last = true;
    // Every move except lastPage stops following the newest page in the shared state.
    state.FollowLastPage = false;
    showCurrentPage();
}

void TrendChart::previousPage()
{
    // On page 1 only the buttons change and the page stays.
    if (page == 1) {
        buttons.first = buttons.previous = false;
    } else {
        setCurrentPage(page - 1);
    }
    buttons.next = buttons.last = true;
    state.FollowLastPage = false;
    showCurrentPage();
}

void TrendChart::nextPage()
{
    if (page == pageCount()) {
        buttons.next = buttons.last = false;
    } else {
        setCurrentPage(page + 1);
    }
    buttons.first = buttons.previous = true;
    state.FollowLastPage = false;
    showCurrentPage();
}

void TrendChart::lastPage()
{
    setCurrentPage(pageCount());
    buttons.next = buttons.last = false;
    buttons.first = buttons.previous = true;
    // Going to the last page by hand turns following back on.
    state.FollowLastPage = true;
    showCurrentPage();
}

void TrendChart::followLastPage()
{
    // Leaves the buttons and FollowLastPage as they are.
    setCurrentPage(pageCount());
    showCurrentPage();
}

TrendChart::PageRange TrendChart::pageRange() const
{
    const qsizetype points = pointCount(shown);
    PageRange range;
    if (perPage == 0) {
        range.count = points;
    } else {
        // With perPage 100 on page 3 of 250 points, first is 200 and count is 50.
        range.first = std::min(points, qsizetype(page - 1) * perPage);
        range.count = std::min(points - range.first, qsizetype(perPage));
    }
    if (range.count == 0)
        return range;
    const double first = double(range.first);
    const double last = double(range.first + range.count - 1);
    // In that example axisMaximum is 200 + 49 * 100 / 50 = 298, close to where a full page would
    // end.
    range.axisMinimum = first;
    // A partly filled last page keeps the spacing of a full one.
    range.axisMaximum =
        perPage > 0 && range.count < perPage ? first + (last - first) * perPage / double(range.count) : last;
    return range;
}

std::vector<QPointF> TrendChart::pagePoints(int columns) const
{
    const PageRange range = pageRange();
    const BlockList<double> &series = values[shown];
    std::vector<QPointF> points;
    // At most two points per column are drawn anyway, so a page this small is returned point by
    // point.
    if (range.count <= 2 * qsizetype(std::max(columns, 1))) {
        points.reserve(size_t(range.count));
        for (qsizetype x = range.first; x < range.first + range.count; ++x)
            points.emplace_back(double(x), series[size_t(x)]);
        return points;
    }
    // Each column keeps its lowest and highest point, in X order.
    points.reserve(size_t(2 * columns));
    // Columns split the page evenly in fractional steps. For example, 10000 points in 100 columns
    // give 100 points per column, and column c covers first + 100c up to first + 100(c + 1).
    const double perColumn = double(range.count) / columns;
    for (int c = 0; c < columns; ++c) {
        const qsizetype begin = range.first + qsizetype(c * perColumn);
        const qsizetype end = std::min(range.first + range.count, range.first + qsizetype((c + 1) * perColumn));
        if (begin >= end)
            continue;
        const Extremes column = extremes(shown, begin, end);
        if (shown == Area) {
            points.emplace_back(double(column.highAt), series[size_t(column.highAt)]);
            continue;
        }
        const qsizetype lowX = column.lowAt;
        const qsizetype highX = column.highAt;
        // Low and high are added in X order so the line does not double back. When they are the
        // same point, only one is added.
        points.emplace_back(double(std::min(lowX, highX)), series[size_t(std::min(lowX, highX))]);
        if (lowX != highX)
            points.emplace_back(double(std::max(lowX, highX)), series[size_t(std::max(lowX, highX))]);
    }
    return points;
}

void TrendChart::setLeftAxisRange(int minimum, int maximum)
{
    // An unchanged range does not bump changes, so the view does not redraw.
    if (minimum == axisMinimum && maximum == axisMaximum)
        return;
    axisMinimum = minimum;
    axisMaximum = maximum;
    ++changes;
}

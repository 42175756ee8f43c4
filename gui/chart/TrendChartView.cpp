#include "gui/chart/TrendChartView.h"

#include "core/chart/AxisTicks.h"
#include "core/chart/TrendChart.h"
#include "gui/widgets/AlarmColour.h"
#include "gui/widgets/ButtonGlyphs.h"
#include "gui/widgets/Fonts.h"

#include <QAreaSeries>
#include <QCheckBox>
#include <QGraphicsItem>
#include <QGraphicsLayout>
#include <QGraphicsScene>
#include <QLineEdit>
#include <QLineSeries>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QValueAxis>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The room a bottom axis label takes with the gap to the next.
constexpr int PixelsPerLabel = 55;

// The chart's horizontal grid lines, major and minor, as laid out: the lines
// across the whole plot area among the chart's items (its left axis's; the
// bottom axis's line is not one, it is drawn with another pen).
QList<QGraphicsLineItem *> horizontalGridLines(QChart *chart, const QValueAxis *leftAxis)
{
    const QRectF plot = chart->plotArea();
    QList<QGraphicsLineItem *> found;
    QList<QGraphicsItem *> pending = chart->childItems();
    while (!pending.isEmpty()) {
        QGraphicsItem *item = pending.takeLast();
        pending.append(item->childItems());
        auto *grid = qgraphicsitem_cast<QGraphicsLineItem *>(item);
        if (!grid || !grid->isVisible())
            continue;
        if (grid->pen() != leftAxis->gridLinePen() && grid->pen() != leftAxis->minorGridLinePen())
            continue;
        const QLineF across(grid->mapToScene(grid->line().p1()), grid->mapToScene(grid->line().p2()));
        if (across.dy() == 0 && qAbs(across.x1() - plot.left()) <= 0.5 && qAbs(across.x2() - plot.right()) <= 0.5)
            found.append(grid);
    }
    return found;
}

// The left axis's line and its ticks, major and minor, each TickLength pixels
// long. Qt Charts draws ticks 4 and 2 pixels long and has no setting for
// their length, so its own are hidden (with the axis line) and these drawn
// instead, in the scene, where a saved picture of the chart has them too.
class LeftAxisTicks : public QGraphicsItem
{
public:
    static constexpr int TickLength = 3;

    LeftAxisTicks(QChart *owner, QValueAxis *leftAxis) : chart(owner), axis(leftAxis)
    {
        setZValue(100); // over the plot area's edge
    }
    QRectF boundingRect() const override
    {
        const QRectF plot = chart->plotArea();
        return {plot.left() - TickLength - 2, plot.top() - 1, TickLength + 3, plot.height() + 2};
    }
    void follow()
    {
        prepareGeometryChange();
        update();
    }
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *) override
    {
        const QRectF plot = chart->plotArea();
        if (plot.isEmpty())
            return;
        painter->setPen(axis->linePen());
        painter->setRenderHint(QPainter::Antialiasing, false);
        const qreal line = plot.left(); // over the plot area's edge, as the axis line was
        painter->drawLine(QPointF(line, plot.top()), QPointF(line, plot.bottom()));
        // A tick where each horizontal grid line, major or minor, meets the
        // axis: taken from the grid lines themselves, so that the two agree
        // to the pixel whatever rounding the chart applied to place them.
        for (const QGraphicsLineItem *grid : horizontalGridLines(chart, axis)) {
            const QPointF at = mapFromScene(QPointF(line, grid->mapToScene(grid->line().p1()).y()));
            painter->drawLine(QPointF(at.x() - TickLength, at.y()), QPointF(at.x() - 1, at.y()));
        }
    }

private:
    QChart *chart;
    QValueAxis *axis;
};

} // namespace

// The left axis's grid lines, major and minor, as pictures. A point recorded
// on the last page changes the bottom axis's scale, so the plot is painted
// again, but these lines stay where they are; drawn one by one (most dashed)
// they took a third of that paint. Each is kept as a picture of its own row
// (small pictures, so that Qt blends them without waking its helper
// threads); Qt Charts' own lines stay in place (the ticks are found on them)
// but transparent. The pictures are made again whenever the lines or where
// they fall within a pixel differ from what they show.
class TrendChartView::GridPicture : public QGraphicsItem
{
public:
    GridPicture(QChart *owner, const QValueAxis *leftAxis) : QGraphicsItem(owner), chart(owner), axis(leftAxis)
    {
        setZValue(2); // with the chart's own grid: over the plot's back wall, under the axes and series
    }
    QRectF boundingRect() const override { return mapRectFromScene(chart->plotArea().adjusted(-1, -1, 1, 1)); }
    void follow()
    {
        prepareGeometryChange();
        update();
    }
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *) override
    {
        QList<Line> lines;
        for (QGraphicsLineItem *grid : horizontalGridLines(chart, axis)) {
            grid->setOpacity(0); // drawn here instead
            const QLineF line = grid->line();
            lines.append({QLineF(mapFromItem(grid, line.p1()), mapFromItem(grid, line.p2())), grid->pen()});
        }
        const QTransform device = painter->deviceTransform();
        if (device.type() > QTransform::TxTranslate) { // scaled (a high-density screen): drawn as they are
            painter->setRenderHint(QPainter::Antialiasing, false);
            for (const Line &line : lines)
                line.draw(painter);
            return;
        }
        // Where the lines fall within a pixel; the rest of the way is whole pixels.
        const QPoint whole(int(std::floor(device.dx())), int(std::floor(device.dy())));
        const QTransform within = QTransform::fromTranslate(device.dx() - whole.x(), device.dy() - whole.y());
        if (lines != shown || within != shownWithin)
            makePictures(lines, within);
        const QTransform toItem = device.inverted();
        for (const Row &row : rows)
            painter->drawImage(toItem.map(QPointF(row.at + whole)), row.picture);
    }

private:
    struct Line
    {
        QLineF line;
        QPen pen;
        bool operator==(const Line &) const = default;
        void draw(QPainter *painter) const
        {
            painter->setPen(pen);
            painter->drawLine(line);
        }
    };
    struct Row
    {
        QImage picture;
        QPoint at; // on the device, less the whole pixels of the way there
    };
    // Each line drawn through the same transform less a whole number of
    // pixels, so that it falls on the pixels it would fall on drawn directly.
    void makePictures(const QList<Line> &lines, const QTransform &within)
    {
        rows.clear();
        for (const Line &line : lines) {
            const QRect area = within.mapRect(QRectF(line.line.p1(), line.line.p2()).normalized())
                                   .toAlignedRect()
                                   .adjusted(-1, -1, 1, 1);
            QImage picture(area.size(), QImage::Format_ARGB32_Premultiplied);
            picture.fill(Qt::transparent);
            QPainter painter(&picture);
            painter.setRenderHint(QPainter::Antialiasing, false);
            painter.setWorldTransform(within * QTransform::fromTranslate(-area.left(), -area.top()));
            line.draw(&painter);
            painter.end();
            rows.append({picture, area.topLeft()});
        }
        shown = lines;
        shownWithin = within;
    }

    QChart *chart;
    const QValueAxis *axis;
    QList<Row> rows;
    QList<Line> shown;
    QTransform shownWithin;
};

// The limits' lines and the alarm's marks, in the scene, so that a saved
// picture of the chart (and a graph report) shows them too. A limit whose
// line would fall within a few pixels of another's, of the plot's edge, or
// off the plot, is not drawn as a line, where two would merge into one band
// or hide in the axis: its value is written at the plot's top right instead.
class TrendChartView::AlarmLines : public QGraphicsItem
{
public:
    AlarmLines(QChart *owner, QAbstractSeries *onAxes) : chart(owner), series(onAxes) { setZValue(50); }
    void setLimits(const ChartLimits &given)
    {
        if (given == limits)
            return;
        limits = given;
        update();
    }
    void setMarks(const std::vector<TrendChart::AlarmMark> &given)
    {
        if (given == marks)
            return;
        marks = given;
        update();
    }
    QRectF boundingRect() const override { return chart->plotArea().adjusted(-1, -2, 1, 2); }
    void follow()
    {
        prepareGeometryChange();
        update();
    }
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *) override
    {
        const QRectF plot = chart->plotArea();
        if (plot.isEmpty())
            return;
        painter->setRenderHint(QPainter::Antialiasing, false);
        if (limits.upper || limits.lower)
            paintMarks(*painter, plot);
        paintLimits(*painter, plot);
    }

private:
    static constexpr qreal kCrowdedPixels = 6;

    qreal yOf(double value) const { return chart->mapToPosition(QPointF(0, value), series).y(); }

    void paintLimits(QPainter &painter, const QRectF &plot) const
    {
        const std::optional<qreal> upperY = limits.upper ? std::optional(yOf(*limits.upper)) : std::nullopt;
        const std::optional<qreal> lowerY = limits.lower ? std::optional(yOf(*limits.lower)) : std::nullopt;
        const auto crowded = [&](qreal y, const std::optional<qreal> &other) {
            return y < plot.top() + kCrowdedPixels || y > plot.bottom() - kCrowdedPixels ||
                   (other && std::abs(*other - y) < kCrowdedPixels);
        };
        QStringList written;
        painter.setPen(QPen(AlarmColour, 2, Qt::DashLine)); // 1 px dashes are too faint to see
        const auto place = [&](const std::optional<qreal> &y, const std::optional<qreal> &other,
                               const std::optional<double> &value, const QString &arrow) {
            if (!y)
                return;
            if (crowded(*y, other))
                written << arrow + u' ' + QString::number(*value);
            else
                painter.drawLine(QPointF(plot.left(), *y), QPointF(plot.right(), *y));
        };
        place(upperY, lowerY, limits.upper, QStringLiteral("\u25B2"));
        place(lowerY, upperY, limits.lower, QStringLiteral("\u25BC"));
        if (written.isEmpty())
            return;
        painter.setFont(arialPixels(10));
        const QString text = QStringLiteral("limits ") + written.join(QStringLiteral("  "));
        QRectF box = painter.fontMetrics().boundingRect(text).adjusted(-3, -1, 3, 1);
        box.moveTopRight(QPointF(plot.right() - 2, plot.top() + 2));
        painter.fillRect(box, Qt::white);
        painter.setPen(AlarmColour);
        painter.drawText(box, Qt::AlignCenter, text);
    }

    // A raise as a solid red line across the plot, a clear as a dotted grey one.
    void paintMarks(QPainter &painter, const QRectF &plot) const
    {
        for (const TrendChart::AlarmMark &mark : marks) {
            const qreal x = chart->mapToPosition(QPointF(double(mark.x), 0), series).x();
            if (x < plot.left() || x > plot.right())
                continue;
            painter.setPen(mark.raised ? QPen(AlarmColour, 1) : QPen(QColor(80, 80, 80), 1, Qt::DotLine));
            painter.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
        }
    }

    QChart *chart;
    QAbstractSeries *series;
    ChartLimits limits;
    std::vector<TrendChart::AlarmMark> marks;
};

TrendChartView::TrendChartView(QWidget *parent) : QChartView(parent)
{
    setObjectName(QStringLiteral("Chtshow"));
    setRubberBand(QChartView::NoRubberBand);
    setInteractive(false);
    setRenderHint(QPainter::Antialiasing, false);
    setFrameStyle(QFrame::Panel | QFrame::Sunken);

    QChart *chart = this->chart(); // the view's own chart (one given by setChart would leak it)
    chart->legend()->hide();
    chart->setTitle(QStringLiteral("  "));
    chart->setTitleFont(arialPixels(13));
    chart->setTitleBrush(Qt::black);
    QLinearGradient background(0, 0, 0, 1);
    background.setCoordinateMode(QGradient::ObjectBoundingMode);
    background.setColorAt(0, QColor(192, 192, 192)); // silver
    background.setColorAt(1, Qt::white);
    chart->setBackgroundBrush(background);
    chart->setBackgroundRoundness(0);
    chart->setPlotAreaBackgroundBrush(Qt::white); // the back wall
    chart->setPlotAreaBackgroundVisible(true);
    chart->setMargins(QMargins(4, 28, 4, 2)); // room for the buttons on top
    chart->layout()->setContentsMargins(0, 0, 0, 0);

    areaUpper = new QLineSeries(chart);
    Series2 = new QAreaSeries(areaUpper);
    Series2->setName(QStringLiteral("Series2"));
    Series2->setBrush(QColor(255, 255, 128));
    Series2->setPen(QPen(QColor(0, 128, 255), 1));
    Series1 = new QLineSeries;
    Series1->setName(QStringLiteral("Series1"));
    Series1->setPen(QPen(QColor(128, 255, 0), 1));
    chart->addSeries(Series2);
    chart->addSeries(Series1);

    axisY = new QValueAxis;
    axisY->setRange(0, 10000);
    axisY->setMinorTickCount(4);
    axisY->setLabelFormat(QStringLiteral("%d"));
    axisY->setLabelsFont(arialPixels(10));
    axisX = new QValueAxis;
    axisX->setTickType(QValueAxis::TicksDynamic); // placed by WholeNumberTicks on every refresh
    axisX->setLabelFormat(QStringLiteral("%d"));
    axisX->setLabelsFont(arialPixels(10));
    axisY->setLineVisible(false); // drawn by LeftAxisTicks, with its ticks
    chart->addAxis(axisY, Qt::AlignLeft);
    chart->addAxis(axisX, Qt::AlignBottom);
    for (QAbstractSeries *series : {static_cast<QAbstractSeries *>(Series2), static_cast<QAbstractSeries *>(Series1)}) {
        series->attachAxis(axisX);
        series->attachAxis(axisY);
    }

    auto *gridPicture = new GridPicture(chart, axisY);
    auto *leftTicks = new LeftAxisTicks(chart, axisY);
    scene()->addItem(leftTicks);
    alarmLines = new AlarmLines(chart, Series1);
    scene()->addItem(alarmLines);
    connect(chart, &QChart::plotAreaChanged, this, [gridPicture, leftTicks, this] {
        gridPicture->follow();
        leftTicks->follow();
        alarmLines->follow();
    });
    // The lines are transparent: their moves would not reach the screen.
    connect(axisY, &QValueAxis::rangeChanged, this, [gridPicture] { gridPicture->follow(); });

    Bevel1 = new QFrame(this);
    Bevel1->setFrameStyle(QFrame::Box | QFrame::Sunken);
    Bevel1->setGeometry(2, 2, 40, 20);
    BtFill = new QCheckBox(QStringLiteral("Fill"), this);
    BtFill->setToolTip(QStringLiteral("Graphic Fill"));
    BtFill->setChecked(true);
    BtFill->setGeometry(5, 4, 40, 18);
    Maxrecord = new QLineEdit(QStringLiteral("100"), this);
    Maxrecord->setGeometry(48, 3, 41, 21);
    BtSave = pictureButton(this, ButtonGlyphs::save(), QStringLiteral("Save  Active Graphic"), {141, 3, 35, 21});
    BtNew = pictureButton(this, ButtonGlyphs::remove(), QStringLiteral("Delete Graphic"), {175, 3, 35, 21});
    BtFirst = pictureButton(this, ButtonGlyphs::first(), QStringLiteral("First"), {211, 3, 25, 21});
    BTPrevious = pictureButton(this, ButtonGlyphs::previous(), QStringLiteral("Previous"), {235, 3, 25, 21});
    Bt10 = new QPushButton(QStringLiteral("1"), this);
    Bt10->setToolTip(QStringLiteral("Page No."));
    Bt10->setGeometry(259, 3, 25, 21);
    Bt10->setStyleSheet(QStringLiteral("color: blue; text-decoration: none"));
    BtNext = pictureButton(this, ButtonGlyphs::next(), QStringLiteral("Next"), {283, 3, 25, 21});
    BTlast = pictureButton(this, ButtonGlyphs::last(), QStringLiteral("last"), {311, 3, 25, 21});
    // Enlarge and restore take turns at one place, right of the page buttons
    // (at 288 the enlarge picture would cover the next-page button).
    TbFd = pictureButton(this, ButtonGlyphs::enlarge(), QStringLiteral("Graphic Enlarge"), {336, 4, 25, 25});
    TbSx = pictureButton(this, ButtonGlyphs::restore(), QStringLiteral("Graphic Restore"), {336, 4, 25, 25});
    TbFd->setCursor(Qt::ArrowCursor);
    TbSx->setCursor(Qt::ArrowCursor);
    TbSx->hide();
}

void TrendChartView::refresh(const TrendChart &trend)
{
    Plot plot;
    plot.columns = int(chart()->plotArea().width());
    plot.points = trend.pagePoints(qMax(1, plot.columns));
    plot.area = trend.visibleSeries() == TrendChart::Area;
    const TrendChart::PageRange range = trend.pageRange();
    plot.bottomMinimum = range.axisMinimum;
    plot.bottomMaximum = qMax(range.axisMaximum, range.axisMinimum + 1);
    plot.leftMinimum = trend.leftAxisMinimum();
    plot.leftMaximum = trend.leftAxisMaximum();
    plot.marks = trend.pageAlarmMarks();
    // Rows recorded while an earlier page is shown leave it as it is.
    if (plot != drawn)
        draw(plot);

    BtFirst->setEnabled(trend.buttons.first);
    BTPrevious->setEnabled(trend.buttons.previous);
    BtNext->setEnabled(trend.buttons.next);
    BTlast->setEnabled(trend.buttons.last);
    Bt10->setText(trend.pageCaption);
    if (BtFill->isChecked() != trend.fill())
        BtFill->setChecked(trend.fill());
}

void TrendChartView::draw(const Plot &plot)
{
    const QList<QPointF> shown(plot.points.begin(), plot.points.end());
    Series2->setVisible(plot.area);
    Series1->setVisible(!plot.area);
    if (plot.area) {
        areaUpper->replace(shown);
        Series1->clear();
    } else {
        Series1->replace(shown);
        areaUpper->clear();
    }
    axisX->setRange(plot.bottomMinimum, plot.bottomMaximum);
    const AxisTicks ticks =
        WholeNumberTicks(plot.bottomMinimum, plot.bottomMaximum, 1 + int(chart()->plotArea().width()) / PixelsPerLabel);
    axisX->setTickAnchor(ticks.anchor);
    axisX->setTickInterval(ticks.interval);
    axisY->setRange(plot.leftMinimum, plot.leftMaximum);
    alarmLines->setMarks(plot.marks);
    alarmLines->update(); // the axes may have moved under them
    drawn = plot;
}

void TrendChartView::setLimits(const ChartLimits &limits)
{
    alarmLines->setLimits(limits);
}

QImage TrendChartView::picture() const
{
    QImage image(size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    const_cast<QGraphicsScene *>(scene())->render(&painter, QRectF(image.rect()), sceneRect());
    return image;
}

/*
 * Draws a histogram widget and a statistics dialog that follows a MeterSession. On each timer tick
 * follow has FollowedStatistics count up to RowsPerRefresh more rows. Only when that changed
 * something does it call showFigures, which rebuilds the table, resyncs the unit combo box and
 * hands that unit's histogram to HistogramView. HistogramView repaints only when the bins differ.
 * The timer runs only while the window is shown, and Copy counts every remaining row before
 * copying.
 */
#include "gui/watch/StatisticsWindow.h"

#include "core/app/MeterSession.h"
#include "core/chart/AxisTicks.h"
#include "gui/watch/AlarmSettings.h"

#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

QList<qint64> CountTicks(qint64 tallest)
{
    // The interval WholeNumberTicks picks for about five ticks over 0..tallest, made whole and at
    // least 1; a tallest of 0 is treated as 1, so the range is never empty.
    const qint64 step =
        std::max<qint64>(1, qint64(WholeNumberTicks(0, double(std::max<qint64>(tallest, 1)), 5).interval));
    QList<qint64> ticks{0};
    // Ticks grow until one reaches tallest, so the last tick is the axis top: if the step is 20
    // and tallest is 73, the ticks are 0, 20, 40, 60, 80.
    while (ticks.last() < tallest)
        ticks << ticks.last() + step;
    return ticks;
}

HistogramView::HistogramView(QWidget *parent) : QWidget(parent)
{
    setMinimumSize(200, 110);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
}

void HistogramView::setHistogram(const Histogram &histogram, const QString &decimalSeparator)
{
    // Refresh ticks pass the same histogram again and again; an unchanged one skips the copy and
    // the repaint.
    if (histogram.counts == shown.counts && histogram.start == shown.start && histogram.width == shown.width)
        return;
    shown = histogram;
    separator = decimalSeparator;
    update();
}

void HistogramView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QFontMetrics metrics(font());
    const int textHeight = metrics.height();
    if (shown.counts.isEmpty()) {
        painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("No values recorded"));
        return;
    }
    const qint64 tallest = *std::max_element(shown.counts.cbegin(), shown.counts.cend());
    const QList<qint64> ticks = CountTicks(tallest);
    const qint64 top = ticks.last();
    // The top tick has the most digits, so its width plus a gap sizes the label column.
    const int labelWidth = metrics.horizontalAdvance(QString::number(top)) + 6;
    // Leaves room for one text line above, for the caption, and one below, for the range labels.
    const QRect plot = rect().adjusted(8 + labelWidth, textHeight + 6, -8, -textHeight - 6);
    if (plot.width() <= 0 || plot.height() <= 0)
        return;
    // Maps a count to a y linearly: 0 to the plot's bottom edge and the top tick to its top edge.
    const auto yOf = [&](qint64 count) { return plot.bottom() - double(plot.height()) * double(count) / double(top); };
    // The count axis: a label and a faint line at each tick.
    for (const qint64 tick : ticks) {
        const int y = int(std::lround(yOf(tick)));
        painter.setPen(QColor(220, 220, 220));
        painter.drawLine(plot.left(), y, plot.right(), y);
        painter.setPen(Qt::black);
        painter.drawLine(plot.left() - 3, y, plot.left(), y);
        painter.drawText(QRect(0, y - textHeight / 2, plot.left() - 5, textHeight), Qt::AlignRight | Qt::AlignVCenter,
                         QString::number(tick));
    }
    painter.drawLine(plot.bottomLeft(), plot.topLeft());
    painter.drawLine(plot.bottomLeft(), plot.bottomRight());
    const qsizetype bins = shown.counts.size();
    // The bars share the width equally: 300 pixels over 20 bins give 15 pixels each.
    const double barWidth = double(plot.width()) / double(bins);
    painter.setBrush(QColor(0, 128, 255));
    for (qsizetype bin = 0; bin < bins; ++bin) {
        const double y = yOf(shown.counts[bin]);
        painter.drawRect(QRectF(plot.left() + double(bin) * barWidth, y, barWidth, plot.bottom() - y));
    }
    const QString from = FigureText(shown.start, separator);
    // The right end is the last bin's upper edge: start 10, width 0.5 and 20 bins give 20.
    const QString to = FigureText(shown.start + double(bins) * shown.width, separator);
    const int below = plot.bottom() + 4;
    painter.drawText(QRect(plot.left(), below, plot.width(), textHeight), Qt::AlignLeft, from);
    painter.drawText(QRect(plot.left(), below, plot.width(), textHeight), Qt::AlignRight, to);
    painter.drawText(QRect(plot.left(), below, plot.width(), textHeight), Qt::AlignHCenter,
                     QStringLiteral("bins of %1").arg(FigureText(shown.width, separator)));
    painter.drawText(QRect(0, 2, width(), textHeight), Qt::AlignLeft, QStringLiteral(" rows per bin"));
}

StatisticsWindow::StatisticsWindow(const MeterSession &meterSession, QWidget *parent)
    : QDialog(parent), session(meterSession)
{
    setObjectName(QStringLiteral("StatisticsWindow"));
    setWindowTitle(QStringLiteral("Statistics"));
    figures = new QTableWidget(this);
    figures->setEditTriggers(QAbstractItemView::NoEditTriggers);
    figures->setSelectionMode(QAbstractItemView::NoSelection);
    figures->setFocusPolicy(Qt::NoFocus); // nothing to select, so no focus frame in a cell
    figures->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    histogramUnit = new QComboBox(this);
    histogram = new HistogramView(this);
    copyButton = new QPushButton(QStringLiteral("Copy"), this);
    closeButton = new QPushButton(QStringLiteral("Close"), this);

    auto *unitRow = new QHBoxLayout;
    unitRow->addWidget(new QLabel(QStringLiteral("Histogram of:"), this));
    unitRow->addWidget(histogramUnit, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(copyButton);
    buttons->addWidget(closeButton);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(figures, 3);
    layout->addLayout(unitRow);
    layout->addWidget(histogram, 2);
    layout->addLayout(buttons);

    connect(copyButton, &QPushButton::clicked, this, &StatisticsWindow::copyClick);
    connect(closeButton, &QPushButton::clicked, this, &QDialog::close);
    connect(histogramUnit, &QComboBox::currentIndexChanged, this, [this] {
        chosenUnit = histogramUnit->currentData().toString();
        showHistogram();
    });
    refreshTimer.setInterval(RefreshMilliseconds);
    connect(&refreshTimer, &QTimer::timeout, this, &StatisticsWindow::follow);
    // Filled at construction, so the table and the unit list exist before the first show and the
    // first tick.
    showFigures();
}

QSize StatisticsWindow::sizeHint() const
{
    // The table's full height is the header plus the combined height of all rows plus both frames,
    // so every figure shows without scrolling.
    const int table = figures->horizontalHeader()->sizeHint().height() + figures->verticalHeader()->length() +
                      2 * figures->frameWidth();
    const int histogramHint = std::max(histogram->sizeHint().height(), histogram->minimumHeight());
    QSize hint = QDialog::sizeHint();
    // Corrects the dialog's own hint by putting the table's full height in place of its hint and
    // HistogramHeight in place of the histogram's hint, then widens it to at least 420 pixels.
    hint.rheight() += table - figures->sizeHint().height() + HistogramHeight - histogramHint;
    return hint.expandedTo({420, 0});
}

// The window opens at the size it was left at, or at one that shows
// everything, and fits the screen it opens on, however large its fonts.
void StatisticsWindow::showEvent(QShowEvent *event)
{
    // std::exchange marks the window sized and returns the old flag. The remembered size, or the
    // hint, is therefore applied only on the first show, and later shows keep the current size.
    if (!std::exchange(sized, true)) {
        const QSize kept = ProgramSettings().value(QStringLiteral("statistics/size")).toSize();
        resize(kept.isValid() ? kept : sizeHint());
    }
    if (const QScreen *screen = this->screen())
        resize(size().boundedTo(screen->availableSize()));
    QDialog::showEvent(event);
    // Counts at once, so the figures are current without waiting for the first tick.
    follow();
    refreshTimer.start();
}

void StatisticsWindow::hideEvent(QHideEvent *event)
{
    // The size is remembered on each hide, and counting stops until the next show.
    ProgramSettings().setValue(QStringLiteral("statistics/size"), size());
    refreshTimer.stop();
    QDialog::hideEvent(event);
}

void StatisticsWindow::follow()
{
    if (statistics.catchUp(session, RowsPerRefresh))
        showFigures();
}

void StatisticsWindow::showFigures()
{
    const StatisticsTable table = StatisticsTableOf(statistics.figures(), session.decimalSeparator());
    figures->setRowCount(int(table.figures.size()));
    figures->setColumnCount(int(table.units.size()));
    figures->setVerticalHeaderLabels(table.figures);
    QStringList shownUnits;
    for (const QString &unit : table.units)
        shownUnits << UnitShown(unit);
    figures->setHorizontalHeaderLabels(shownUnits);
    for (int row = 0; row < table.figures.size(); ++row) {
        for (int unit = 0; unit < table.units.size(); ++unit) {
            QTableWidgetItem *cell = figures->item(row, unit);
            if (!cell) {
                cell = new QTableWidgetItem;
                cell->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
                figures->setItem(row, unit, cell);
            }
            cell->setText(table.cells[row][unit]);
        }
    }
    QStringList offered;
    for (int i = 0; i < histogramUnit->count(); ++i)
        offered << histogramUnit->itemData(i).toString();
    // Rebuilt only when the list of units changed, so most refreshes leave the combo box
    // untouched.
    if (offered != table.units) {
        // The unit chosen stays chosen while a new table has none of it yet.
        const QSignalBlocker quiet(histogramUnit);
        histogramUnit->clear();
        for (const QString &unit : table.units)
            histogramUnit->addItem(UnitShown(unit), unit);
        // indexOf gives -1 for a unit missing from the new table, which selects the first item.
        // chosenUnit itself is left as it is, so that unit is selected again once it reappears.
        histogramUnit->setCurrentIndex(std::max<int>(0, int(table.units.indexOf(chosenUnit))));
    }
    showHistogram();
}

void StatisticsWindow::showHistogram()
{
    const auto &units = statistics.figures().byUnit();
    const auto found = units.constFind(histogramUnit->currentData().toString());
    // A unit with no figures gets an empty Histogram, which HistogramView paints as No values
    // recorded.
    histogram->setHistogram(found == units.cend() ? Histogram() : found.value().histogram(),
                            session.decimalSeparator());
}

// Every row recorded so far, however many are still to be counted.
void StatisticsWindow::copyClick()
{
    // Repeats while catchUp reports a change, and stops at the first call that counts nothing
    // more.
    while (statistics.catchUp(session, RowsPerRefresh)) {
    }
    showFigures();
    QGuiApplication::clipboard()->setText(StatisticsText(statistics.figures(), session.decimalSeparator()));
}

#include "gui/watch/StatisticsWindow.h"

#include "core/app/MeterSession.h"

#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

HistogramView::HistogramView(QWidget *parent) : QWidget(parent)
{
    setMinimumSize(420, 170);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
}

void HistogramView::setHistogram(const Histogram &histogram, const QString &decimalSeparator)
{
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
    const QRect plot = rect().adjusted(8, textHeight + 6, -8, -textHeight - 6);
    painter.setPen(Qt::black);
    painter.drawLine(plot.bottomLeft(), plot.bottomRight());
    if (shown.counts.isEmpty() || plot.width() <= 0) {
        painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("No values recorded"));
        return;
    }
    const qint64 tallest = *std::max_element(shown.counts.cbegin(), shown.counts.cend());
    const qsizetype bins = shown.counts.size();
    const double barWidth = double(plot.width()) / double(bins);
    painter.setBrush(QColor(0, 128, 255));
    for (qsizetype bin = 0; bin < bins; ++bin) {
        const double height = tallest > 0 ? double(plot.height()) * double(shown.counts[bin]) / double(tallest) : 0;
        painter.drawRect(QRectF(plot.left() + double(bin) * barWidth, plot.bottom() - height, barWidth, height));
    }
    const QString from = FigureText(shown.start, separator);
    const QString to = FigureText(shown.start + double(bins) * shown.width, separator);
    const int below = plot.bottom() + 4;
    painter.drawText(QRect(plot.left(), below, plot.width(), textHeight), Qt::AlignLeft, from);
    painter.drawText(QRect(plot.left(), below, plot.width(), textHeight), Qt::AlignRight, to);
    painter.drawText(QRect(plot.left(), below, plot.width(), textHeight), Qt::AlignHCenter,
                     QStringLiteral("bins of %1").arg(FigureText(shown.width, separator)));
    painter.drawText(QRect(plot.left(), 2, plot.width(), textHeight), Qt::AlignLeft,
                     QStringLiteral("tallest: %1").arg(tallest));
}

StatisticsWindow::StatisticsWindow(const MeterSession &meterSession, QWidget *parent)
    : QDialog(parent), session(meterSession)
{
    setObjectName(QStringLiteral("StatisticsWindow"));
    setWindowTitle(QStringLiteral("Statistics"));
    figures = new QTableWidget(this);
    figures->setEditTriggers(QAbstractItemView::NoEditTriggers);
    figures->setSelectionMode(QAbstractItemView::NoSelection);
    figures->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    figures->setMinimumHeight(270);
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
    layout->addWidget(figures);
    layout->addLayout(unitRow);
    layout->addWidget(histogram, 1);
    layout->addLayout(buttons);

    connect(copyButton, &QPushButton::clicked, this, &StatisticsWindow::copyClick);
    connect(closeButton, &QPushButton::clicked, this, &QDialog::close);
    connect(histogramUnit, &QComboBox::currentTextChanged, this, &StatisticsWindow::showHistogram);
    refreshTimer.setInterval(RefreshMilliseconds);
    connect(&refreshTimer, &QTimer::timeout, this, &StatisticsWindow::follow);
    showFigures();
}

void StatisticsWindow::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    follow();
    refreshTimer.start();
}

void StatisticsWindow::hideEvent(QHideEvent *event)
{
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
    const StatisticsTable table = StatisticsTableOf(statistics.figures(), session.SysDecimalSep);
    figures->setRowCount(int(table.figures.size()));
    figures->setColumnCount(int(table.units.size()));
    figures->setVerticalHeaderLabels(table.figures);
    figures->setHorizontalHeaderLabels(table.units);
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
    const QString chosen = histogramUnit->currentText();
    QStringList offered;
    for (int i = 0; i < histogramUnit->count(); ++i)
        offered << histogramUnit->itemText(i);
    if (offered != table.units) {
        const QSignalBlocker quiet(histogramUnit);
        histogramUnit->clear();
        histogramUnit->addItems(table.units);
        histogramUnit->setCurrentIndex(std::max<int>(0, int(table.units.indexOf(chosen))));
    }
    showHistogram();
}

void StatisticsWindow::showHistogram()
{
    const auto &units = statistics.figures().byUnit();
    const auto found = units.constFind(histogramUnit->currentText());
    histogram->setHistogram(found == units.cend() ? Histogram() : found.value().histogram(), session.SysDecimalSep);
}

// Every row recorded so far, however many are still to be counted.
void StatisticsWindow::copyClick()
{
    while (statistics.catchUp(session, RowsPerRefresh)) {
    }
    showFigures();
    QGuiApplication::clipboard()->setText(StatisticsText(statistics.figures(), session.SysDecimalSep));
}

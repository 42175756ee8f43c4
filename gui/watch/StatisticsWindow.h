#pragma once

#include "core/app/SessionWatch.h"

#include <QDialog>
#include <QTimer>

class MeterSession;
class QComboBox;
class QPushButton;
class QTableWidget;

// The bars of one unit's histogram, with the range and the tallest count.
class HistogramView : public QWidget
{
public:
    explicit HistogramView(QWidget *parent = nullptr);
    void setHistogram(const Histogram &histogram, const QString &decimalSeparator);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Histogram shown;
    QString separator;
};

// Whole-number counts for the histogram's axis: 0, and a round step up to
// at least `tallest`.
QList<qint64> CountTicks(qint64 tallest);

// Tools > Statistics…: the figures of the recorded rows per unit and a unit's
// histogram, following the recording a few times a second while open (the
// rows recorded since are counted then, so the live path never waits), and
// Copy, which puts them on the clipboard as text.
class StatisticsWindow : public QDialog
{
    Q_OBJECT

public:
    explicit StatisticsWindow(const MeterSession &session, QWidget *parent = nullptr);

    // Counts what was recorded since, and shows it when anything changed.
    void follow();
    void copyClick();

    static constexpr int RefreshMilliseconds = 250;
    // Rows counted in one refresh: an opened table of millions is taken a
    // slice at a time, the window answering meanwhile.
    static constexpr qsizetype RowsPerRefresh = 200'000;

    QTableWidget *figures = nullptr;
    QComboBox *histogramUnit = nullptr;
    HistogramView *histogram = nullptr;
    QPushButton *copyButton = nullptr;
    QPushButton *closeButton = nullptr;

    // Every figure and a histogram of a readable height, without scrolling.
    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    static constexpr int HistogramHeight = 220;
    void showFigures();
    void showHistogram();

    const MeterSession &session;
    FollowedStatistics statistics;
    QString chosenUnit; // the histogram's, kept while the table has none of it
    QTimer refreshTimer;
    bool sized = false; // at its remembered size, or its hint, once
};

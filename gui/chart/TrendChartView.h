#pragma once

#include "core/chart/TrendChart.h"

#include <QChartView>
#include <QPointF>

#include <optional>
#include <vector>

class QAreaSeries;
class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QLineSeries;
class QPushButton;
class QToolButton;
class QValueAxis;

// The limits the chart shows, in the unit of the reading shown; none unset.
struct ChartLimits
{
    std::optional<double> upper;
    std::optional<double> lower;
    bool operator==(const ChartLimits &) const = default;
};

// The trend chart Chtshow: draws the current page of the visible series of the
// core chart, and holds the chart's own buttons.
class TrendChartView : public QChartView
{
    Q_OBJECT

public:
    explicit TrendChartView(QWidget *parent = nullptr);

    // Puts the chart's state on the screen: the visible series' current page
    // (at most two points per pixel column), the axes, the page buttons.
    void refresh(const TrendChart &chart);
    // The chart as a picture: background, axes and series, not the buttons.
    QImage picture() const;
    // A line across the plot at each limit set, or its value written where
    // lines would crowd; while one is set, the alarm's marks too.
    void setLimits(const ChartLimits &limits);

    QAreaSeries *Series2 = nullptr; // area
    QLineSeries *Series1 = nullptr; // line
    QCheckBox *BtFill = nullptr;
    QFrame *Bevel1 = nullptr;
    QLineEdit *Maxrecord = nullptr;
    QToolButton *BtSave = nullptr;
    QToolButton *BtNew = nullptr;
    QToolButton *BtFirst = nullptr;
    QToolButton *BTPrevious = nullptr;
    QPushButton *Bt10 = nullptr;
    QToolButton *BtNext = nullptr;
    QToolButton *BTlast = nullptr;
    QToolButton *TbFd = nullptr;
    QToolButton *TbSx = nullptr;

private:
    // What the plot shows: the same again is not drawn again.
    struct Plot
    {
        std::vector<QPointF> points;
        bool area = false;
        double bottomMinimum = 0;
        double bottomMaximum = 0;
        int columns = 0;
        std::vector<TrendChart::AlarmMark> marks;
        double leftMinimum = 0;
        double leftMaximum = 0;
        bool operator==(const Plot &) const = default;
    };
    void draw(const Plot &plot);
    std::optional<Plot> drawn;

    class GridPicture;
    class AlarmLines;
    AlarmLines *alarmLines = nullptr;
    QLineSeries *areaUpper = nullptr;
    QValueAxis *axisX = nullptr;
    QValueAxis *axisY = nullptr;
};

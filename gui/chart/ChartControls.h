#pragma once

class QAction;
class QMenu;
class QMenuBar;
class QWidget;
class TrendChartView;

// The trend chart and its Graph menu.
struct ChartControls
{
    TrendChartView *Chtshow = nullptr;
    QMenu *graphMenu = nullptr;
    QAction *Savepicture = nullptr;
    QMenu *Move = nullptr;
    QAction *FirstP = nullptr;
    QAction *NextP = nullptr;
    QAction *LastP = nullptr;
    QAction *PrivousP = nullptr;
    QAction *FillP = nullptr;
    QAction *ClearP = nullptr;

    // The chart in the client area, and the Graph menu on the menu bar.
    void createChart(QWidget *client);
    void createGraphMenu(QMenuBar *bar);
};

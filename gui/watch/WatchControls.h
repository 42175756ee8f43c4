#pragma once

class QAction;
class QMenu;

// The Tools menu: the limits with their alarm, and the run's statistics.
struct WatchControls
{
    QMenu *toolsMenu = nullptr;
    QAction *LimitsAlarm = nullptr;
    QAction *StatisticsT = nullptr;
};

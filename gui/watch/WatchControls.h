#pragma once

class QAction;
class QMenu;

// The limits with their alarm and its history, and the run's statistics:
// their entries in the window's Tools menu.
struct WatchControls
{
    QAction *LimitsAlarm = nullptr;
    QAction *StatisticsT = nullptr;
    QAction *AlarmHistoryT = nullptr;

    void createEntries(QMenu *tools);
};

/*
 * Adds the three Tools-menu entries, each an action named after its field, and keeps them for the
 * window to connect.
 */
#include "gui/watch/WatchControls.h"

#include "gui/widgets/MenuItems.h"

void WatchControls::createEntries(QMenu *tools)
{
    LimitsAlarm = menuItem(tools, QStringLiteral("Limits and Alarm…"), "LimitsAlarm");
    AlarmHistoryT = menuItem(tools, QStringLiteral("Alarm History…"), "AlarmHistoryT");
    StatisticsT = menuItem(tools, QStringLiteral("Statistics…"), "StatisticsT");
}

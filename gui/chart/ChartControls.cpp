/*
 * Builds the trend chart view in the client area, and the Graph menu with its GoTo submenu.
 */
#include "gui/chart/ChartControls.h"

#include "gui/chart/TrendChartView.h"
#include "gui/widgets/Fonts.h"
#include "gui/widgets/MenuItems.h"

#include <QMenuBar>

void ChartControls::createChart(QWidget *client)
{
    Chtshow = new TrendChartView(client);
    Chtshow->setFont(arialPixels(11, false));
}

void ChartControls::createGraphMenu(QMenuBar *bar)
{
    graphMenu = bar->addMenu(QStringLiteral("Graph"));
    Savepicture = menuItem(graphMenu, QStringLiteral(" Save Whole"), "Savepicture");
    Move = subMenu(graphMenu, QStringLiteral(" GoTo"), "Move");
    FirstP = menuItem(Move, QStringLiteral("First"), "FirstP");
    NextP = menuItem(Move, QStringLiteral("Next"), "NextP");
    LastP = menuItem(Move, QStringLiteral("Last"), "LastP");
    PrivousP = menuItem(Move, QStringLiteral("Privous"), "PrivousP");
    FillP = checkItem(graphMenu, QStringLiteral(" Fill"), "FillP");
    // This starts checked to match the view's Fill check box, which is also checked when it is
    // built, so the two agree before the first click.
    FillP->setChecked(true);
    ClearP = menuItem(graphMenu, QStringLiteral(" Clear"), "ClearP");
}

/*
 * Adds entries, checkable entries, separators and submenus to a menu, each given an object name so
 * the window's items can be found by it. Each returns what the menu made, which the menu owns;
 * checkItem is menuItem made checkable.
 */
#pragma once

#include <QAction>
#include <QLatin1String>
#include <QMenu>
#include <QString>

// Menu entries as the window's form makes them: each named after the program's
// name for it.

inline QAction *menuItem(QMenu *menu, const QString &caption, const char *objectName)
{
    QAction *action = menu->addAction(caption);
    action->setObjectName(QLatin1String(objectName));
    return action;
}

inline QAction *separator(QMenu *menu, const char *objectName)
{
    QAction *action = menu->addSeparator();
    action->setObjectName(QLatin1String(objectName));
    return action;
}

inline QAction *checkItem(QMenu *menu, const QString &caption, const char *objectName)
{
    QAction *action = menuItem(menu, caption, objectName);
    action->setCheckable(true);
    return action;
}

inline QMenu *subMenu(QMenu *menu, const QString &caption, const char *objectName)
{
    QMenu *sub = menu->addMenu(caption);
    sub->setObjectName(QLatin1String(objectName));
    return sub;
}

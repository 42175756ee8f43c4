/*
 * Adds the sharing entry to the given Tools menu and keeps its action.
 */
#include "gui/share/ShareControls.h"

#include "gui/widgets/MenuItems.h"

void ShareControls::createEntries(QMenu *tools)
{
    ShareNetwork = menuItem(tools, QStringLiteral("Share on the Network…"), "ShareNetwork");
}

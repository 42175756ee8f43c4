#pragma once

class QAction;
class QMenu;

// Sharing the reading on the network: its entry in the window's Tools menu.
struct ShareControls
{
    QAction *ShareNetwork = nullptr;

    void createEntries(QMenu *tools);
};

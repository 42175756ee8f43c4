#include "gui/recording/ReadingGrid.h"

#include <algorithm>
#include <utility>

void ReadingGrid::setModel(QAbstractItemModel *model)
{
    if (this->model())
        disconnect(this->model(), nullptr, this, nullptr);
    QTableView::setModel(model);
    everythingChanged();
    if (!model)
        return;
    connect(model, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex &parent, int first, int last) {
        if (!parent.isValid() && last == this->model()->rowCount() - 1)
            rowsAppended(first);
        else
            everythingChanged();
    });
    connect(model, &QAbstractItemModel::modelReset, this, &ReadingGrid::everythingChanged);
    connect(model, &QAbstractItemModel::layoutChanged, this, &ReadingGrid::everythingChanged);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &ReadingGrid::everythingChanged);
    connect(model, &QAbstractItemModel::rowsMoved, this, &ReadingGrid::everythingChanged);
    connect(model, &QAbstractItemModel::columnsInserted, this, &ReadingGrid::everythingChanged);
    connect(model, &QAbstractItemModel::columnsRemoved, this, &ReadingGrid::everythingChanged);
    connect(model, &QAbstractItemModel::columnsMoved, this, &ReadingGrid::everythingChanged);
}

void ReadingGrid::rowsAppended(int first)
{
    appendedFrom = appendedFrom ? std::min(*appendedFrom, first) : first;
}

void ReadingGrid::everythingChanged()
{
    wholeLayout = true;
}

// Qt lays the view out again after rows are inserted and repaints the whole
// viewport; rows added at the end move nothing, so only their place is
// painted, after the pixels are moved where the newest row is kept in sight.
void ReadingGrid::doItemsLayout()
{
    const std::optional<int> from = std::exchange(appendedFrom, std::nullopt);
    if (std::exchange(wholeLayout, false) || !from) {
        QTableView::doItemsLayout();
        return;
    }
    const QSize size = viewport()->size();
    const int offset = verticalOffset();
    updateGeometries();
    if (viewport()->size() != size) {
        viewport()->update(); // a scroll bar came or went
        return;
    }
    if (verticalOffset() != offset)
        viewport()->scroll(0, offset - verticalOffset()); // the newest row kept at the bottom
    const int last = model()->rowCount() - 1;
    const int top = rowViewportPosition(*from);
    const int bottom = rowViewportPosition(last) + rowHeight(last);
    viewport()->update(QRect(0, top, viewport()->width(), bottom - top).intersected(viewport()->rect()));
}

// Qt asks the display where the pointer is after every scroll, a round trip
// to the X server for each row recorded, to update what the pointer hovers;
// with the pointer elsewhere there is nothing to update.
void ReadingGrid::verticalScrollbarValueChanged(int value)
{
    if (viewport()->underMouse())
        QTableView::verticalScrollbarValueChanged(value);
}

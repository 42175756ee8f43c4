#include "gui/recording/ReadingGrid.h"

#include <QEvent>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>

#include <algorithm>
#include <optional>
#include <utility>

namespace {

// A scroll bar painted again only when it would look different. Each row
// recorded widens the range by one, which past some dozens of rows leaves the
// handle where it is; Qt repaints the bar for every change of range or value
// all the same (in Fusion a gradient down its groove, filled by helper
// threads woken for it).
class SteadyScrollBar : public QScrollBar
{
public:
    using QScrollBar::QScrollBar;

protected:
    void sliderChange(SliderChange change) override
    {
        if (change != SliderRangeChange && change != SliderValueChange) {
            QScrollBar::sliderChange(change);
            return;
        }
        // A row recorded widens the range, then moves the value back to the
        // end: the bar is judged once both are done, before the next paint.
        if (std::exchange(judgePending, true))
            return;
        QMetaObject::invokeMethod(
            this, [this] { judge(); }, Qt::QueuedConnection);
    }
    bool event(QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::Resize:
        case QEvent::StyleChange:
        case QEvent::FontChange:
        case QEvent::LayoutDirectionChange:
            shown.reset(); // Qt paints it all, as it then is
            break;
        default: break;
        }
        return QScrollBar::event(event);
    }

private:
    // What a change of range or value can change on the screen.
    struct Look
    {
        QRect handle;
        bool atMinimum;
        bool atMaximum;
        bool operator==(const Look &) const = default;
    };
    Look look() const
    {
        QStyleOptionSlider option;
        initStyleOption(&option);
        return {style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this),
                value() == minimum(), value() == maximum()};
    }
    void judge()
    {
        judgePending = false;
        const Look now = look();
        if (shown != now)
            update(); // all a change of range or value does in Qt's own
        shown = now;
    }
    std::optional<Look> shown; // on the screen, once the paints asked for are done
    bool judgePending = false;
};

} // namespace

ReadingGrid::ReadingGrid(QWidget *parent) : QTableView(parent)
{
    auto *bar = new SteadyScrollBar(Qt::Vertical);
    setVerticalScrollBar(bar);
    // What the item view had connected to the bar it made (the scroll area
    // reconnects only its own).
    connect(bar, &QScrollBar::actionTriggered, this, &ReadingGrid::verticalScrollbarAction);
    connect(bar, &QScrollBar::valueChanged, this, &ReadingGrid::verticalScrollbarValueChanged);
}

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

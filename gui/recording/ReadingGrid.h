#pragma once

#include <QTableView>

#include <optional>

// The recording grid: a table view that, when rows were only added at the end
// of its model, paints the new rows instead of its whole viewport, so that a
// row recorded while the newest is in sight costs a row's paint and the scroll
// to it a move of the pixels already there; its scroll bar is painted again
// only when it would look different.
class ReadingGrid : public QTableView
{
    Q_OBJECT

public:
    explicit ReadingGrid(QWidget *parent = nullptr);
    void setModel(QAbstractItemModel *model) override;
    void doItemsLayout() override;

protected:
    void verticalScrollbarValueChanged(int value) override;

private:
    void rowsAppended(int first);
    void everythingChanged();

    std::optional<int> appendedFrom; // the first row added since the last layout
    bool wholeLayout = true;         // something other than an append happened
};

/*
 * Builds the record menu's entries and binds the grid to the reading table.
 * createRecordMenuEntries adds a RecordSet submenu with one checkable item per RecordPolicy limit,
 * captioned with the number or "Limitless", followed by a Clear All item that starts hidden.
 * showTable wraps the table in a ReadingTableModel, sets it on DBGrid1 and fixes the widths of the
 * first four columns.
 */
#include "gui/recording/RecordingControls.h"

#include "core/recording/RecordPolicy.h"
#include "gui/recording/ReadingGrid.h"
#include "gui/recording/ReadingTableModel.h"
#include "gui/widgets/MenuItems.h"

#include <QTableView>

#include <array>

void RecordingControls::createRecordMenuEntries(QMenu *record)
{
    RecSet = subMenu(record, QStringLiteral(" RecordSet"), "RecSet");
    // Index i pairs the item pointer, its object name and Limits[i]; all three arrays are sized by
    // the number of limits.
    const std::array<QAction **, RecordPolicy::Limits.size()> items{&set1k,  &set5k,   &set10k,
                                                                    &set50k, &set100k, &setlimit};
    const std::array<const char *, RecordPolicy::Limits.size()> names{"set1k",  "set5k",   "set10k",
                                                                      "set50k", "set100k", "setlimit"};
    for (size_t i = 0; i < items.size(); ++i) {
        const qint32 limit = RecordPolicy::Limits[i];
        const QString caption = limit == RecordPolicy::Limitless ? QStringLiteral("Limitless") : QString::number(limit);
        *items[i] = checkItem(RecSet, caption, names[i]);
    }
    ClearR = menuItem(record, QStringLiteral(" Clear All"), "ClearR");
    ClearR->setVisible(false);
}

void RecordingControls::showTable(const ReadingTable &table)
{
    // The model is parented to DBGrid1, so Qt deletes it together with the grid.
    DataSource1 = new ReadingTableModel(table, DBGrid1);
    DBGrid1->setModel(DataSource1);
    // Widths are in pixels, for columns 0 to 3.
    DBGrid1->setColumnWidth(0, 57);
    DBGrid1->setColumnWidth(1, 64); // the grid's default column width
    DBGrid1->setColumnWidth(2, 81);
    DBGrid1->setColumnWidth(3, 80);
}

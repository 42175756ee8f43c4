/*
 * Keeps the local date of each recorded row as runs of consecutive rows recorded on one date,
 * which a lookup finds by binary search. A change in the table's reset count empties the runs at
 * the next record and makes every lookup fail until then.
 */
#include "core/recording/RecordedDates.h"

#include "core/recording/ReadingTable.h"

#include <QDateTime>

#include <algorithm>

void RecordedDates::recorded(const ReadingTable &table, qsizetype row, qint64 epochMilliseconds)
{
    if (table.resets() != resetsSeen) {
        stretches.clear();
        resetsSeen = table.resets();
    }
    if (epochMilliseconds >= todayEndsAt || today.isNull()) {
        today = QDateTime::fromMSecsSinceEpoch(epochMilliseconds).date();
        todayEndsAt = QDateTime(today.addDays(1), QTime(0, 0)).toMSecsSinceEpoch();
    }
    // Row 7 recorded on the date of run [3, 6] makes it [3, 7]; a gap in the rows or a new date
    // starts another run.
    if (!stretches.empty() && stretches.back().to == row - 1 && stretches.back().date == today)
        stretches.back().to = row;
    else
        stretches.push_back({row, row, today});
}

std::optional<QDate> RecordedDates::dateOf(const ReadingTable &table, qsizetype row) const
{
    if (table.resets() != resetsSeen)
        return std::nullopt;
    const auto after = std::upper_bound(stretches.cbegin(), stretches.cend(), row,
                                        [](qsizetype wanted, const Stretch &stretch) { return wanted < stretch.from; });
    if (after == stretches.cbegin() || std::prev(after)->to < row)
        return std::nullopt;
    return std::prev(after)->date;
}

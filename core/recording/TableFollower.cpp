/*
 * Tracks how far a caller has counted a reading table's rows. It hands out slices of new rows, and
 * starts the count over when the reset count changes or the table shrinks. It also caches the
 * number each Value text id parses to, and drops the cache whenever the count starts over.
 */
#include "TableFollower.h"

#include "core/common/ReadingNumber.h"

#include <algorithm>

bool TableFollower::caughtUp(const ReadingTable &table) const
{
    return started && resets == table.resets() && rows == table.rowCount();
}

std::optional<TableFollower::Slice> TableFollower::next(const ReadingTable &table, qsizetype budget)
{
    if (caughtUp(table))
        return std::nullopt;
    Slice slice;
    if (!started || resets != table.resets() || rows > table.rowCount()) {
        slice.startOver = true;
        rows = 0;
        resets = table.resets();
        started = true;
        forgetNumbers(); // a table cleared may give its ids to other texts
    }
    slice.from = rows;
    // With 10 rows counted, 25 in the table and a budget of 8, the slice is [10, 18); a budget of
    // 0 still gives one row.
    slice.to = rows + std::min(table.rowCount() - rows, std::max<qsizetype>(budget, 1));
    rows = slice.to;
    return slice;
}

void TableFollower::carryOver(const ReadingTable &table)
{
    rows = 0;
    resets = table.resets();
    forgetNumbers();
}

void TableFollower::forgetNumbers()
{
    numbers.clear();
    read.clear();
}

const std::optional<double> &TableFollower::numberOf(const ReadingTable &table, quint32 valueId)
{
    if (valueId >= numbers.size()) {
        const size_t size = std::max<size_t>(valueId + 1, size_t(table.textIdCount()));
        numbers.resize(size);
        read.resize(size);
    }
    if (!read[valueId]) {
        numbers[valueId] = valueId == 0 ? std::nullopt : ReadingNumber(table.textById(valueId), separator);
        read[valueId] = true;
    }
    return numbers[valueId];
}

/*
 * Summarises a reading table for a trend plot. catchUp walks new rows through a TableFollower into
 * blocks of kBlockRows rows. Each block keeps its minimum, maximum, first and last number, with
 * their offsets. trend splits the counted rows into columns. It fills a column from whole blocks
 * where a block fits inside it and holds one unit, and row by row elsewhere, keeping only rows in
 * the requested unit.
 */
#include "RunTrend.h"

#include <algorithm>

namespace {

void include(TrendColumn &column, double minimum, double maximum, double first, double last, qint64 count)
{
    // The first contribution sets first. Later ones only widen the range, and last is always
    // replaced, so contributions must come in row order.
    if (column.count == 0) {
        column.minimum = minimum;
        column.maximum = maximum;
        column.first = first;
    } else {
        column.minimum = std::min(column.minimum, minimum);
        column.maximum = std::max(column.maximum, maximum);
    }
    column.last = last;
    column.count += count;
}

// Column c holds the rows r with c <= r * width / rows < c + 1: the first is
// the ceiling of c * rows / width.
qsizetype firstRowOf(qsizetype column, qsizetype rows, qsizetype width)
{
    // With 10 rows in 4 columns the starts are 0, 3, 5 and 8, and the end is 10, so the columns
    // hold 3, 2, 3 and 2 rows.
    return (column * rows + width - 1) / width;
}

void mark(TrendEnd &end, qsizetype row, const ReadingTable &table)
{
    end.row = row;
    // Column 1 holds the time text; it is empty when absent.
    end.time = table.text(row, 1).value_or(QString());
}

} // namespace

bool RunTrend::caughtUp(const ReadingTable &table) const
{
    return follower.caughtUp(table);
}

bool RunTrend::catchUp(const ReadingTable &table, qsizetype budget)
{
    const std::optional<TableFollower::Slice> slice = follower.next(table, budget);
    if (!slice)
        return false;
    // The table changed other than by appending, so every block is rebuilt from slice->from.
    if (slice->startOver)
        blocks.clear();
    for (qsizetype row = slice->from; row < slice->to; ++row)
        summarise(table, row);
    return true;
}

void RunTrend::summarise(const ReadingTable &table, qsizetype row)
{
    const ReadingTable::RowIds ids = table.rowIds(row);
    // Blocks are pushed when the offset is 0, so rows must be summarised in order from the start
    // of a block.
    const auto offset = quint8(row % kBlockRows);
    if (offset == 0)
        blocks.push_back(Block{ids.unit});
    Block &block = blocks.back();
    // Differing text ids are compared by text, so two ids holding the same unit do not mark the
    // block mixed.
    if (ids.unit != block.unit && table.textById(ids.unit) != table.textById(block.unit))
        block.mixed = true;
    const std::optional<double> &number = follower.numberOf(table, ids.value);
    // A row without a number still takes its place in the block but adds nothing to its figures.
    if (!number)
        return;
    if (block.count == 0) {
        block.minimum = block.maximum = block.first = *number;
        block.firstAt = offset;
    }
    block.minimum = std::min(block.minimum, *number);
    block.maximum = std::max(block.maximum, *number);
    block.last = *number;
    block.lastAt = offset;
    ++block.count;
}

QString RunTrend::lastUnit(const ReadingTable &table) const
{
    const qsizetype counted = follower.counted();
    // Column 3 holds the unit text of the last counted row.
    return counted > 0 ? table.text(counted - 1, 3).value_or(QString()) : QString();
}

void RunTrend::addRow(const ReadingTable &table, qsizetype row, const QString &unit, TrendColumn &column, Trend &trend)
{
    const ReadingTable::RowIds ids = table.rowIds(row);
    // Rows in another unit are left out of this trend.
    if (table.textById(ids.unit) != unit)
        return;
    const std::optional<double> &number = follower.numberOf(table, ids.value);
    if (!number)
        return;
    include(column, *number, *number, *number, *number, 1);
    if (trend.first.row < 0)
        mark(trend.first, row, table);
    // Its time is read once, at the end of trend, rather than for every row.
    trend.last.row = row; // its time is read once, at the end
}

void RunTrend::addBlock(const Block &block, qsizetype blockStart, const ReadingTable &table, TrendColumn &column,
                        Trend &trend)
{
    // A block with no numbers, or in another unit, adds nothing.
    if (block.count == 0 || table.textById(block.unit) != trend.unit)
        return;
    include(column, block.minimum, block.maximum, block.first, block.last, block.count);
    if (trend.first.row < 0)
        mark(trend.first, blockStart + block.firstAt, table);
    trend.last.row = blockStart + block.lastAt;
}

Trend RunTrend::trend(const ReadingTable &table, int columns, const QString &unit)
{
    Trend trend;
    trend.unit = unit;
    const qsizetype counted = follower.counted();
    trend.rows = counted;
    // The column count is clamped to between 1 and kMostColumns.
    trend.columns.resize(size_t(std::clamp(columns, 1, kMostColumns)));
    const auto width = qsizetype(trend.columns.size());
    for (qsizetype c = 0; c < width; ++c) {
        TrendColumn &column = trend.columns[size_t(c)];
        const qsizetype end = firstRowOf(c + 1, counted, width);
        for (qsizetype row = firstRowOf(c, counted, width); row < end;) {
            const Block &block = blocks[size_t(row / kBlockRows)];
            // A whole block is used only when the row starts it, the block ends within this
            // column, and the block holds one unit. Otherwise rows are added one at a time.
            if (row % kBlockRows == 0 && row + kBlockRows <= end && !block.mixed) {
                addBlock(block, row, table, column, trend);
                row += kBlockRows;
            } else {
                addRow(table, row++, unit, column, trend);
            }
        }
    }
    // Reads the time of the last contributing row, now that it is known.
    if (trend.last.row >= 0)
        mark(trend.last, trend.last.row, table);
    return trend;
}

#pragma once

#include "core/recording/ReadingTable.h"
#include "core/recording/TableFollower.h"

#include <QString>

#include <optional>
#include <vector>

// The trend of a whole run in a few columns, each the minimum, maximum,
// first and last number of the rows it covers, so that no spike is lost
// however many rows a column stands for.
struct TrendColumn
{
    qint64 count = 0; // rows of the unit with a number; none: the column is empty
    double minimum = 0;
    double maximum = 0;
    double first = 0;
    double last = 0;
};

struct TrendEnd
{
    qsizetype row = -1; // index in the table; -1: none
    QString time;
};

struct Trend
{
    QString unit;
    qsizetype rows = 0; // of the table, every unit: column c holds the rows r with c ≤ r·W/rows < c+1
    std::vector<TrendColumn> columns;
    TrendEnd first; // the unit's first and last row with a number
    TrendEnd last;
};

// Follows a reading table as it grows and keeps a summary of every block of
// kBlockRows rows, so that a trend of ten million rows reads the summaries of
// whole blocks and only the rows at the columns' edges. Any other change to
// the table (cleared, opened, rows taken out) starts the summaries over.
class RunTrend
{
public:
    static constexpr qsizetype kBlockRows = 64;
    static constexpr int kMostColumns = 4096;

    explicit RunTrend(QString decimalSeparator) : follower(std::move(decimalSeparator)) {}

    // Summarises at most `budget` rows more; true when anything changed.
    bool catchUp(const ReadingTable &table, qsizetype budget);
    bool caughtUp(const ReadingTable &table) const;
    // The unit of the last row summarised: the one a trend is drawn in
    // unless another is asked for.
    QString lastUnit(const ReadingTable &table) const;
    // `columns` (1..kMostColumns) columns over the rows summarised, of the
    // rows in `unit`.
    Trend trend(const ReadingTable &table, int columns, const QString &unit);

private:
    struct Block
    {
        quint32 unit = 0;   // the text id of its rows' unit
        bool mixed = false; // rows of more than one unit: read row by row
        qint32 count = 0;   // rows with a number
        quint8 firstAt = 0; // offsets of the first and last of them
        quint8 lastAt = 0;
        double minimum = 0;
        double maximum = 0;
        double first = 0;
        double last = 0;
    };
    void summarise(const ReadingTable &table, qsizetype row);
    // Adds row `row` to `column` when it is in `unit` and has a number.
    void addRow(const ReadingTable &table, qsizetype row, const QString &unit, TrendColumn &column, Trend &trend);
    void addBlock(const Block &block, qsizetype blockStart, const ReadingTable &table, TrendColumn &column,
                  Trend &trend);

    TableFollower follower;
    std::vector<Block> blocks;
};

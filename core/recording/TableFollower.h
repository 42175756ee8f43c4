#pragma once

#include "core/recording/ReadingTable.h"

#include <QString>

#include <optional>
#include <vector>

// Follows a reading table as it grows, for whoever counts its rows a slice at
// a time: which rows are new since the last look, and whether the table
// changed in any other way (cleared, opened, rows taken out), so that the
// count starts over. Also the number each distinct Value text stands for,
// read once: a table repeats its readings endlessly.
class TableFollower
{
public:
    explicit TableFollower(QString decimalSeparator) : separator(std::move(decimalSeparator)) {}

    struct Slice
    {
        bool startOver = false; // count from nothing: the rows are [0, to)
        qsizetype from = 0;
        qsizetype to = 0;
    };
    bool caughtUp(const ReadingTable &table) const;
    // The rows to count next, at most `budget` (at least one); none when
    // caught up. Counting them is up to the caller; they count as counted.
    std::optional<Slice> next(const ReadingTable &table, qsizetype budget);
    // The table was emptied with every row counted: the count goes on with
    // the rows it records next.
    void carryOver(const ReadingTable &table);
    // How many rows have been counted.
    qsizetype counted() const { return rows; }

    const std::optional<double> &numberOf(const ReadingTable &table, quint32 valueId);

private:
    void forgetNumbers();

    QString separator;
    qsizetype rows = 0;
    quint64 resets = 0;
    bool started = false;
    std::vector<std::optional<double>> numbers; // by Value text id
    std::vector<bool> read;
};

#pragma once

#include <QDate>
#include <QtGlobal>

#include <optional>
#include <vector>

class ReadingTable;

// The date each recorded row of the table was recorded on: the table's Time
// has none. Kept as stretches of rows recorded one after another on one day,
// so a run of ten million rows costs a few entries; rows opened from a file
// have no date. Any change to the table other than an append forgets them.
class RecordedDates
{
public:
    // `row` was just recorded, at `epochMilliseconds`.
    void recorded(const ReadingTable &table, qsizetype row, qint64 epochMilliseconds);
    std::optional<QDate> dateOf(const ReadingTable &table, qsizetype row) const;

private:
    struct Stretch
    {
        qsizetype from; // rows [from, to]
        qsizetype to;
        QDate date;
    };
    std::vector<Stretch> stretches;
    quint64 resetsSeen = 0;
    QDate today;
    qint64 todayEndsAt = 0; // the next local midnight, so the date is worked out once a day
};

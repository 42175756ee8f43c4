#pragma once

#include "TableOut.h"
#include "core/recording/TableSeries.h"

#include <QDateTime>
#include <QString>

#include <memory>

class ReadingTable;
struct LogOptions;

// The --out tables of a run: one, or one after another with --rotate. A
// name with date fields is the time its table started, and never replaces a
// file ("-2", "-3"... are added); a plain name is replaced as a whole at the
// end, as a save replaces it. Before the run, the rows that runs which did
// not end left in their partial files are recovered.
class OutTables
{
public:
    explicit OutTables(const LogOptions &options);

    // Recovers dead runs' partial files and checks that the first table can
    // be written; false with the reason in errorString().
    bool prepare();
    // The first table, with the table's rows so far; says where it goes.
    bool start(const ReadingTable &table);
    // Whether the current table is closed before a row recorded at `now`.
    bool rotationDue(const QDateTime &now) const;
    // Whether --rotate was given: a table that is full goes on in the next.
    bool rotates() const { return rotation.every != TableRotation::Every::Never; }
    // Closes the current table whole, as at the end of a run...
    bool close(const ReadingTable &table);
    // ... and, once the table was emptied, starts the next, named for `now`.
    bool startNext(const ReadingTable &table, const QDateTime &now);

    void add(const ReadingTable &table, qsizetype row);
    bool flush() { return !running || current->flush(); }
    qsizetype pendingBytes() const { return running ? current->pendingBytes() : 0; }
    // After the run: the current table is saved, and the run says so.
    bool finish(const ReadingTable &table);
    void abandon();

    // The save's failure message with its reason, for the current table.
    QString failure() const;

private:
    QString nameFor(const QDateTime &when) const;
    bool open(const QDateTime &when);
    bool recoverDeadRuns();

    QString plainName; // without date fields
    DatedName dated;
    TableRotation rotation;
    std::unique_ptr<TableOut> current;
    QString currentName;
    QDateTime started;
    qint64 rowsInCurrent = 0;
    bool running = false; // the current table was started and not closed
    QString error;
};

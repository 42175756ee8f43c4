/*
 * Keeps the --out tables of a run, one at a time in `current`. open picks the name: the fixed
 * plain name, or the dated name for the given time passed through FreeName. It then makes a
 * TableOut and checks that the table can be written. recoverDeadRuns runs PartialRecovery on every
 * partial file that the name or the dated pattern can have. The calls go in order: prepare (open,
 * then recover), start, then add for each row, close with startNext when rotationDue, and finish
 * or abandon at the end. `error` keeps the first reason for failing, and failure reports it.
 */
#include "OutTables.h"

#include "Console.h"
#include "LogOptions.h"
#include "PartialRecovery.h"
#include "core/common/WholeFile.h"
#include "core/recording/ReadingTable.h"
#include "core/recording/TableFiles.h"
#include "platform/session/PrivateFolders.h"

#include <QDir>
#include <QFileInfo>

namespace {

QString absolute(const QString &name)
{
    return QFileInfo(name).absoluteFilePath();
}

} // namespace

// plainName is empty whenever the out name has date fields, so nameFor and recoverDeadRuns choose
// between the fixed name and the dated pattern by testing it.
OutTables::OutTables(const LogOptions &options)
    : plainName(options.outName.dated() ? QString() : options.out), dated(options.outName), rotation(options.rotate)
{}

QString OutTables::nameFor(const QDateTime &when) const
{
    if (!plainName.isEmpty())
        return plainName;
    return FreeName(dated.at(when));
}

bool OutTables::open(const QDateTime &when)
{
    // The name, start time, row count and TableOut are set before any check, so after a failed
    // open failure() still names the table that was refused.
    currentName = nameFor(when);
    started = when;
    rowsInCurrent = 0;
    current = std::make_unique<TableOut>(currentName);
    // A reason returned here becomes the error, and open fails before the writability check.
    if (const std::optional<QString> lost = LostWhenTheServiceStops(currentName)) {
        error = *lost;
        return false;
    }
    if (!current->canReplace()) {
        error = current->errorString();
        return false;
    }
    return true;
}

bool OutTables::recoverDeadRuns()
{
    QStringList partials;
    // A plain name has only its own partial file; a dated one matches every "<pattern>.partial" in
    // the folder, so tables with other dates are recovered too.
    if (!plainName.isEmpty()) {
        partials << TableOut::partialFileOf(plainName);
    } else {
        const QFileInfo pattern(dated.wildcard());
        const QDir folder(pattern.path());
        for (const QString &name : folder.entryList({pattern.fileName() + QStringLiteral(".partial")}, QDir::Files))
            partials << folder.filePath(name);
    }
    for (const QString &partial : partials) {
        // partialFileOf can give an empty name, as start shows when it reports no partial file.
        if (partial.isEmpty())
            continue;
        const PartialRecovery recovery = PartialRecovery::of(partial);
        // Only Failed stops the run; Held, NoFile, Empty, SetAside and Recovered go on, saying the
        // news when there is any.
        if (recovery.outcome == PartialRecovery::Outcome::Failed) {
            error = QStringLiteral("%1 holds the rows of an earlier run that did not end, and they could not be "
                                   "recovered: %2; move it away first")
                        .arg(partial, recovery.error);
            return false;
        }
        if (const QString news = recovery.news(partial); !news.isEmpty())
            say(news);
        // A partial file another run holds: the plain name is refused when
        // its own partial file is opened; a dated one names another table.
    }
    return true;
}

bool OutTables::prepare()
{
    // Recovery runs only after the first table has opened, and is skipped when open fails.
    return open(QDateTime::currentDateTime()) && recoverDeadRuns();
}

bool OutTables::start(const ReadingTable &table)
{
    if (!current->start(table)) {
        error = current->errorString();
        return false;
    }
    running = true;
    // The count starts at the rows the table already holds, since start writes them into this
    // table too.
    rowsInCurrent = table.rowCount();
    const QString partial = TableOut::partialFileOf(currentName);
    say(partial.isEmpty() ? QStringLiteral("recording into %1").arg(absolute(currentName))
                          : QStringLiteral("recording into %1 (each row on disk as it comes, in %2)")
                                .arg(absolute(currentName), absolute(partial)));
    return true;
}

bool OutTables::rotationDue(const QDateTime &now) const
{
    return rotation.due(started, rowsInCurrent, now);
}

bool OutTables::close(const ReadingTable &table)
{
    // Closing a table that is not running succeeds only when no error was kept, so a close after a
    // failure reports it again.
    if (!running)
        return error.isEmpty();
    // running is cleared before finish, so a failed finish is never attempted twice.
    running = false;
    if (!current->finish(table)) {
        error = current->errorString();
        return false;
    }
    say(QStringLiteral("%1 rows saved in %2").arg(table.rowCount()).arg(absolute(currentName)));
    return true;
}

bool OutTables::startNext(const ReadingTable &table, const QDateTime &now)
{
    // With a plain name the next table reuses the same name; a dated name takes `now`.
    return open(now) && start(table);
}

void OutTables::add(const ReadingTable &table, qsizetype row)
{
    if (!running)
        return;
    current->add(table, row);
    ++rowsInCurrent;
}

// A table that was never started (a conversion without a source) is saved
// from the table at once.
bool OutTables::finish(const ReadingTable &table)
{
    if (!current)
        return true; // abandoned
    // After an error, running stays false and close returns false.
    running = running || error.isEmpty();
    return close(table);
}

void OutTables::abandon()
{
    // The TableOut is released, so a later finish returns true and failure() falls back to
    // `error`.
    if (running)
        current->abandon();
    running = false;
    current.reset();
}

QString OutTables::failure() const
{
    // A kept error wins; otherwise the current TableOut's own message is used.
    const QString why = error.isEmpty() && current ? current->errorString() : error;
    return QStringLiteral("%1 (%2)").arg(TableSave::failureMessage(currentName), why);
}

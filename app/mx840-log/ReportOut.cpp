/*
 * Drives the external report engine. engine finds the program. prepare checks that it is
 * executable, builds the job arguments from the options and runs the engine once with --check.
 * write saves the table as a text file in a temporary folder and runs the engine again with
 * --table. runEngine adds the job arguments to each call, passes the engine's output lines on
 * through say, and turns a failure into one error message. write relies on the program and
 * jobArguments that prepare filled in.
 */
#include "ReportOut.h"

#include "Console.h"
#include "core/recording/ReadingTable.h"
#include "core/recording/TableFiles.h"
#include "platform/process/HelperProgram.h"
#include "platform/signals/TerminationSignals.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

QString styleName(ReportStyle style)
{
    switch (style) {
    case ReportStyle::Graph: return QStringLiteral("graph");
    case ReportStyle::Both: return QStringLiteral("both");
    // Data, and any style not named above, get "data".
    default: return QStringLiteral("data");
    }
}

QStringList jobArgumentsOf(const LogOptions &options)
{
    // options.report is dereferenced, so prepare needs --report to be set.
    QStringList arguments{QStringLiteral("--style"), styleName(*options.report)};
    if (!options.picture.isEmpty())
        arguments << QStringLiteral("--picture") << QFileInfo(options.picture).absoluteFilePath();
    if (!options.exportFile.isEmpty())
        arguments << QStringLiteral("--export") << QFileInfo(options.exportFile).absoluteFilePath();
    if (options.printQueue)
        arguments << QStringLiteral("--print=") + *options.printQueue;
    return arguments;
}

} // namespace

QString ReportOut::engine()
{
    // The engine is looked for first beside the running program. Otherwise the build-time path is
    // returned unchecked, since prepare tests that it is executable.
    const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/mx840-report");
    if (QFileInfo(beside).isExecutable())
        return beside;
    return QStringLiteral(MX840_REPORT_ENGINE);
}

std::optional<ReportOut> ReportOut::prepare(const LogOptions &options, QString *error, int *status)
{
    ReportOut out;
    out.program = engine();
    if (!QFileInfo(out.program).isExecutable()) {
        *error = QStringLiteral("--report needs the report engine %1, which is not installed: install the package "
                                "mx840 (the window), which brings it")
                     .arg(out.program);
        *status = kExitBadInput;
        return std::nullopt;
    }
    out.jobArguments = jobArgumentsOf(options);
    *status = kExitTableFile;
    if (!out.runEngine(QStringList{QStringLiteral("--check")}, error))
        return std::nullopt;
    return out;
}

bool ReportOut::write(const ReadingTable &table, QString *error) const
{
    // The engine reads the table from a text file of the run's own.
    const QTemporaryDir folder;
    const QString tableFile = folder.filePath(QStringLiteral("report-table.txt"));
    TableSave save(table, ReadingTable::FieldNames(), tableFile);
    // The validity test comes first, so the save is never run into a folder that was not made.
    if (!folder.isValid() || save.run() != TableFileJob::Status::Done) {
        *error = QStringLiteral("cannot hand the table to the report engine: %1")
                     .arg(folder.isValid() ? save.errorString() : folder.errorString());
        return false;
    }
    return runEngine(QStringList{QStringLiteral("--table"), tableFile}, error);
}

// The engine's messages are the run's: all but the last are said as they
// are, the last is the error.
bool ReportOut::runEngine(QStringList arguments, QString *error) const
{
    arguments += jobArguments;
    WatchTerminationSignals(); // passed on to the engine
    const HelperProgram::Result result = HelperProgram::run(program, arguments);
    if (!result.started) {
        *error = QStringLiteral("cannot run the report engine %1: %2").arg(program, result.error);
        return false;
    }
    // Empty lines are dropped before any are said or taken as the error.
    QStringList lines = result.output.split(u'\n', Qt::SkipEmptyParts);
    if (result.exitStatus == 0) {
        for (const QString &line : lines)
            say(line);
        return true;
    }
    // An interrupted engine's output is not passed on.
    if (result.interrupted) {
        *error = QStringLiteral("the report was not finished: interrupted by a signal");
        return false;
    }
    // Output "a\nb" with status 1 says "a" and makes "b" the error. With no output, the exit
    // status is used, or the helper's error when there is no status.
    const QString last = lines.isEmpty() ? QString() : lines.takeLast();
    for (const QString &line : lines)
        say(line);
    *error = !last.isEmpty() ? last
             : result.exitStatus >= 0
                 ? QStringLiteral("the report engine %1 failed with status %2").arg(program).arg(result.exitStatus)
                 : QStringLiteral("the report engine %1 failed: %2").arg(program, result.error);
    return false;
}

#pragma once

#include "LogOptions.h"

#include <QString>
#include <QStringList>

#include <optional>

class ReadingTable;

// The report that --report asks for, made of the table at the end of the run,
// exported (--export) and printed (--print) by the report engine, a program
// of the window's package built on the window's renderer: mx840-log itself
// draws nothing, so that it runs where no graphics library is installed.
class ReportOut
{
public:
    // Finds the engine and has it check at once that the report can be
    // made, so that a missing engine, a graph report without a picture or
    // with an unreadable one, or a queue that is unknown or takes no jobs
    // stops before the run starts. Otherwise `error` and `status` say why.
    static std::optional<ReportOut> prepare(const LogOptions &options, QString *error, int *status);
    bool write(const ReadingTable &table, QString *error) const;

    // Where the engine is looked for: beside mx840-log, then where the
    // window's package installs it.
    static QString engine();

private:
    bool runEngine(QStringList arguments, QString *error) const;

    QString program;
    QStringList jobArguments;
};

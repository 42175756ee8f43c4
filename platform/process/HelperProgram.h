#pragma once

#include <QString>
#include <QStringList>

// Runs a program of ours to its end and gives back what it said. Its standard
// input is /dev/null, its standard output and error are collected, and it
// holds none of the caller's other descriptors. A termination signal that
// reaches the caller while it waits (TerminationSignalDescriptor) is passed
// on to the program, which then ends its own way.
class HelperProgram
{
public:
    struct Result
    {
        bool started = false;
        bool interrupted = false; // a termination signal was passed on
        int exitStatus = -1;      // -1 when it did not end by exit()
        QString output;           // standard output and error, as it printed them
        QString error;            // why it could not be run or waited for
    };
    static Result run(const QString &program, const QStringList &arguments);
};

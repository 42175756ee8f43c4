#pragma once

#include <QByteArray>
#include <QString>

#include <cerrno>
#include <cstdio>

// How a run speaks: its exit statuses, messages on standard error, and the
// lines it prints on standard output.

constexpr int kExitNoLink = 1;
constexpr int kExitBadInput = 2;
constexpr int kExitTableFile = 3;
constexpr int kExitOutput = 4;
constexpr int kExitUnpublished = 5;

// A message on standard error; fail also gives the status to end with.
void say(const QString &message);
int fail(const QString &message, int status);

// Standard output, a line at a time. The first write that fails (a closed
// pipe, a full disk) is said with the system's message, and nothing more is
// printed.
class LineOutput
{
public:
    bool print(const QByteArray &line, bool flush)
    {
        if (broken)
            return false;
        errno = 0;
        const bool written = std::fwrite(line.constData(), 1, size_t(line.size()), stdout) == size_t(line.size()) &&
                             std::fputc('\n', stdout) != EOF && (!flush || std::fflush(stdout) == 0);
        return written || breaks();
    }
    bool close() { return flush(); }
    bool flush()
    {
        errno = 0;
        return broken || std::fflush(stdout) == 0 || breaks();
    }
    bool failed() const { return broken; }

private:
    bool breaks()
    {
        broken = true;
        say(QStringLiteral("cannot write to standard output: %1; printing stops")
                .arg(qt_error_string(errno ? errno : EIO)));
        return false;
    }
    bool broken = false;
};

#pragma once

#include <QByteArrayList>
#include <QString>

#include <sys/types.h>

// A command run through /bin/sh -c beside the program, never waited for by
// the program's own work. It holds none of the program's descriptors: its
// standard input is /dev/null, its standard output goes to the program's
// standard error (so nothing it prints mixes with the program's output), its
// standard error is the program's, and every other descriptor is closed. It
// runs in a process group of its own, with the signals' default handling.
class ShellCommand
{
public:
    ShellCommand() = default;
    ~ShellCommand();
    ShellCommand(ShellCommand &&other) noexcept;
    ShellCommand &operator=(ShellCommand &&other) noexcept;
    ShellCommand(const ShellCommand &) = delete;
    ShellCommand &operator=(const ShellCommand &) = delete;

    // Starts `command` with `environment` ("NAME=value" each) as its whole
    // environment; false with the system's reason in `error`.
    bool start(const QString &command, const QByteArrayList &environment, QString *error);
    // Whether it runs still; one that has ended is reaped.
    bool running();
    // Readable once the command has ended (a pidfd), or -1.
    int endDescriptor() const { return pidFd; }

private:
    void release();

    pid_t pid = -1;
    int pidFd = -1;
};

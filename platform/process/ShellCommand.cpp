#include "platform/process/ShellCommand.h"

#include <QFile>

#include <csignal>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

int pidFdOf(pid_t pid)
{
    return int(::syscall(SYS_pidfd_open, pid, 0)); // pidfds are close-on-exec
}

// What the child starts with: the default handling of every signal the
// program catches or ignores (a shell pipeline needs SIGPIPE), none blocked,
// and a process group of its own, so that a Ctrl+C meant for the run does
// not cut a notification short.
bool setUpShellAttributes(posix_spawnattr_t &attributes)
{
    sigset_t defaults;
    sigset_t none;
    sigemptyset(&defaults);
    for (const int signal : {SIGPIPE, SIGXFSZ, SIGINT, SIGTERM, SIGHUP, SIGCHLD, SIGQUIT})
        sigaddset(&defaults, signal);
    sigemptyset(&none);
    return posix_spawnattr_setsigdefault(&attributes, &defaults) == 0 &&
           posix_spawnattr_setsigmask(&attributes, &none) == 0 && posix_spawnattr_setpgroup(&attributes, 0) == 0 &&
           posix_spawnattr_setflags(&attributes,
                                    POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP) == 0;
}

bool setUpShellDescriptors(posix_spawn_file_actions_t &actions)
{
    return posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0) == 0 &&
           posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO) == 0 &&
           posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1) == 0;
}

} // namespace

ShellCommand::~ShellCommand()
{
    release();
}

ShellCommand::ShellCommand(ShellCommand &&other) noexcept
    : pid(std::exchange(other.pid, -1)), pidFd(std::exchange(other.pidFd, -1))
{}

ShellCommand &ShellCommand::operator=(ShellCommand &&other) noexcept
{
    if (this != &other) {
        release();
        pid = std::exchange(other.pid, -1);
        pidFd = std::exchange(other.pidFd, -1);
    }
    return *this;
}

// A command still running when the program lets go of it runs on; the
// system reaps it once the program has ended.
void ShellCommand::release()
{
    if (pidFd >= 0)
        ::close(pidFd);
    pidFd = -1;
    pid = -1;
}

bool ShellCommand::start(const QString &command, const QByteArrayList &environment, QString *error)
{
    release();
    const QByteArray script = command.toUtf8();
    const char *const arguments[] = {"sh", "-c", script.constData(), nullptr};
    std::vector<const char *> variables;
    for (const QByteArray &variable : environment)
        variables.push_back(variable.constData());
    variables.push_back(nullptr);

    posix_spawnattr_t attributes;
    posix_spawn_file_actions_t actions;
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_init(&actions);
    int rc = setUpShellAttributes(attributes) && setUpShellDescriptors(actions) ? 0 : errno;
    pid_t child = -1;
    if (rc == 0)
        rc = posix_spawn(&child, "/bin/sh", &actions, &attributes, const_cast<char *const *>(arguments),
                         const_cast<char *const *>(variables.data()));
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (rc != 0) {
        *error = qt_error_string(rc);
        return false;
    }
    pid = child;
    pidFd = pidFdOf(child);
    return true;
}

bool ShellCommand::running()
{
    if (pid < 0)
        return false;
    int status = 0;
    const pid_t reaped = ::waitpid(pid, &status, WNOHANG);
    if (reaped == 0)
        return true;
    release();
    return false;
}

/*
 * Starts a helper with posix_spawn and waits for it. run() makes a close-on-exec pipe, spawn()
 * builds argv and an environment without secrets and starts the child with the pipe's write end as
 * its standard output and error, collect() reads the read end until no writer holds it, and
 * waitpid() reaps the child. The parent closes its own write end right after spawning, or the read
 * would never see end of file. A termination signal seen while reading becomes one SIGTERM to the
 * child, and the pipe is still read until the child lets go of it.
 */
#include "platform/process/HelperProgram.h"

#include "platform/process/ChildEnvironment.h"

#include "platform/signals/TerminationSignals.h"

#include <QFile>

#include <cerrno>
#include <csignal>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The helper starts with the default handling of every signal, none blocked.
bool setUpHelperAttributes(posix_spawnattr_t &attributes)
{
    sigset_t defaults;
    sigset_t none;
    // SIGKILL and SIGSTOP are taken out, since their handling cannot be changed.
    sigfillset(&defaults);
    sigdelset(&defaults, SIGKILL);
    sigdelset(&defaults, SIGSTOP);
    sigemptyset(&none);
    return posix_spawnattr_setsigdefault(&attributes, &defaults) == 0 &&
           posix_spawnattr_setsigmask(&attributes, &none) == 0 &&
           posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK) == 0;
}

bool setUpHelperDescriptors(posix_spawn_file_actions_t &actions, int writeEnd)
{
    // dup2 gives 1 and 2 without close-on-exec, so they survive the exec while the pipe's own
    // ends, made close-on-exec, do not.
    return posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0) == 0 &&
           posix_spawn_file_actions_adddup2(&actions, writeEnd, STDOUT_FILENO) == 0 &&
           posix_spawn_file_actions_adddup2(&actions, writeEnd, STDERR_FILENO) == 0 &&
           posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1) == 0;
}

pid_t spawn(const QString &program, const QStringList &arguments, int writeEnd, int *rc)
{
    // argv and envp point into bytes and inherited, which must outlive the posix_spawn call.
    QByteArrayList bytes{QFile::encodeName(program)};
    for (const QString &argument : arguments)
        bytes << QFile::encodeName(argument);
    std::vector<char *> argv;
    for (QByteArray &argument : bytes)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    QByteArrayList inherited = ChildEnvironment();
    std::vector<char *> envp;
    for (QByteArray &variable : inherited)
        envp.push_back(variable.data());
    envp.push_back(nullptr);

    posix_spawnattr_t attributes;
    posix_spawn_file_actions_t actions;
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_init(&actions);
    *rc = setUpHelperAttributes(attributes) && setUpHelperDescriptors(actions, writeEnd) ? 0 : errno;
    pid_t child = -1;
    if (*rc == 0)
        *rc = posix_spawn(&child, bytes.first().constData(), &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    return *rc == 0 ? child : -1;
}

// Reads what the helper prints until it closes its end; a termination signal
// is passed on once. Whether one was.
bool collect(int readEnd, pid_t child, QByteArray *output)
{
    const int termination = TerminationSignalDescriptor();
    bool passedOn = false;
    for (;;) {
        pollfd fds[2] = {{readEnd, POLLIN, 0}, {termination, POLLIN, 0}};
        // After the SIGTERM, the signal descriptor is left out: nothing here takes its byte, so it
        // would stay readable and the poll would spin.
        const nfds_t count = termination >= 0 && !passedOn ? 2 : 1;
        if (::poll(fds, count, -1) < 0) {
            if (errno == EINTR)
                continue;
            return passedOn;
        }
        if (count == 2 && (fds[1].revents & POLLIN)) {
            ::kill(child, SIGTERM);
            passedOn = true;
        }
        // POLLHUP comes once the child and anything it left holding the pipe have closed it; reads
        // then drain what is buffered and end with 0.
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            char buffer[4096];
            const ssize_t n = ::read(readEnd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            // 0 is end of file, a negative other than EINTR a read error; both end the collection.
            if (n <= 0)
                return passedOn;
            output->append(buffer, n);
        }
    }
}

} // namespace

HelperProgram::Result HelperProgram::run(const QString &program, const QStringList &arguments)
{
    Result result;
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        result.error = qt_error_string(errno);
        return result;
    }
    int rc = 0;
    const pid_t child = spawn(program, arguments, ends[1], &rc);
    ::close(ends[1]);
    if (child < 0) {
        ::close(ends[0]);
        result.error = qt_error_string(rc);
        return result;
    }
    result.started = true;
    QByteArray output;
    result.interrupted = collect(ends[0], child, &output);
    ::close(ends[0]);
    int status = 0;
    // Retried on EINTR; the child is reaped even after a SIGTERM, so it is not left a zombie.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    result.output = QString::fromUtf8(output);
    // A helper ended by a signal keeps exitStatus -1 and gets the signal's number in error.
    if (WIFEXITED(status))
        result.exitStatus = WEXITSTATUS(status);
    else
        result.error = QStringLiteral("it ended by signal %1").arg(WTERMSIG(status));
    return result;
}

/*
 * Wraps a raw descriptor in a sequential QIODevice whose readData first waits in waitForInput, a
 * poll over the input and, when one is watched, the termination-signal descriptor. The first time
 * nothing is readable, beforeWaiting runs; later waits either block in poll or, with
 * serveEventsWhileWaiting, run the Qt event loop with notifiers on both descriptors. A signal
 * marks the device stopped, and every read after that returns 0, as at end of file.
 */
#include "platform/signals/InterruptibleInput.h"

#include "platform/signals/TerminationSignals.h"

#include <QCoreApplication>
#include <QFile>
#include <QSocketNotifier>

#include <cerrno>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

InterruptibleInput::InterruptibleInput(const QString &fileName) : name(fileName)
{}

InterruptibleInput::~InterruptibleInput()
{
    close();
}

bool InterruptibleInput::openInput()
{
    // Not blocking in open(): a FIFO with no writer yet is waited for in poll(),
    // where a signal can end the wait.
    fd = ::open(QFile::encodeName(name).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        setErrorString(qt_error_string(errno));
        return false;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return open(QIODevice::ReadOnly);
}

void InterruptibleInput::close()
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
    QIODevice::close();
}

// Runs the event loop until one of the descriptors can be read.
void InterruptibleInput::serveEventsUntilReadable(const pollfd *watched, nfds_t count)
{
    bool woken = false;
    std::vector<std::unique_ptr<QSocketNotifier>> notifiers;
    for (nfds_t i = 0; i < count; ++i) {
        notifiers.push_back(std::make_unique<QSocketNotifier>(watched[i].fd, QSocketNotifier::Read));
        QObject::connect(notifiers.back().get(), &QSocketNotifier::activated, [&woken] { woken = true; });
    }
    while (!woken)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

bool InterruptibleInput::waitForInput()
{
    pollfd watched[2] = {{fd, POLLIN, 0}, {TerminationSignalDescriptor(), POLLIN, 0}};
    const nfds_t count = watched[1].fd >= 0 ? 2 : 1;
    bool announced = false;
    for (;;) {
        // The first poll has a zero timeout, so beforeWaiting runs only when the input is not
        // ready; later polls block unless the event loop does the waiting.
        const int ready = ::poll(watched, count, announced && !serveEventsWhileWaiting ? -1 : 0);
        if (ready < 0 && errno != EINTR)
            return true; // the read says what is wrong
        if (count == 2 && (watched[1].revents & POLLIN)) {
            TakeTerminationSignals(); // the input ends as its end would
            return false;
        }
        // Any revents on the input, POLLHUP or POLLERR included, lets the read report the end or
        // the error.
        if (ready > 0 && watched[0].revents)
            return true;
        if (!announced && beforeWaiting)
            beforeWaiting();
        else if (announced && serveEventsWhileWaiting)
            serveEventsUntilReadable(watched, count);
        announced = true;
    }
}

qint64 InterruptibleInput::readData(char *data, qint64 maxSize)
{
    if (stopped || !waitForInput()) {
        stopped = true;
        return 0;
    }
    for (;;) {
        const ssize_t n = ::read(fd, data, size_t(maxSize));
        if (n >= 0)
            return n;
        if (errno != EINTR) {
            readFailed = true;
            setErrorString(qt_error_string(errno));
            return -1;
        }
    }
}

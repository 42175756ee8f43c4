#include "platform/print/PrintQueue.h"

#include "platform/modules/ModuleLoader.h"
#include "platform/signals/TerminationSignals.h"

#include <QFile>

#include <cups/cups.h>

#include <dlfcn.h>
#include <poll.h>

#include <chrono>
#include <memory>

namespace {

// The print system's client library, loaded the first time something is
// printed rather than at every start of the program: it brings a score of
// libraries of its own (encryption, Kerberos, service discovery).
struct CupsLibrary
{
    decltype(&::cupsServer) cupsServer = nullptr;
    decltype(&::ippPort) ippPort = nullptr;
    decltype(&::cupsEncryption) cupsEncryption = nullptr;
    decltype(&::httpConnect2) httpConnect2 = nullptr;
    decltype(&::httpClose) httpClose = nullptr;
    decltype(&::httpSetTimeout) httpSetTimeout = nullptr;
    decltype(&::cupsLastError) cupsLastError = nullptr;
    decltype(&::cupsLastErrorString) cupsLastErrorString = nullptr;
    decltype(&::cupsGetDests2) cupsGetDests2 = nullptr;
    decltype(&::cupsGetDest) cupsGetDest = nullptr;
    decltype(&::cupsCopyDest) cupsCopyDest = nullptr;
    decltype(&::cupsFreeDests) cupsFreeDests = nullptr;
    decltype(&::cupsGetOption) cupsGetOption = nullptr;
    decltype(&::cupsAddOption) cupsAddOption = nullptr;
    decltype(&::cupsFreeOptions) cupsFreeOptions = nullptr;
    decltype(&::cupsPrintFile2) cupsPrintFile2 = nullptr;
    QString loadError; // empty when every entry point was found

    static constexpr const char *FileName = "libcups.so.2";
};

#define MX840_BIND(name) ModuleBind(module, cups.name, #name, all)

CupsLibrary loadCups()
{
    CupsLibrary cups;
    ModuleHandle module = nullptr; // held for the rest of the run
    if (!ModuleOpen(module, CupsLibrary::FileName)) {
        cups.loadError =
            QStringLiteral("the print system's library cannot be loaded (%1)").arg(QString::fromLocal8Bit(dlerror()));
        return cups;
    }
    bool all = true;
    MX840_BIND(cupsServer);
    MX840_BIND(ippPort);
    MX840_BIND(cupsEncryption);
    MX840_BIND(httpConnect2);
    MX840_BIND(httpClose);
    MX840_BIND(httpSetTimeout);
    MX840_BIND(cupsLastError);
    MX840_BIND(cupsLastErrorString);
    MX840_BIND(cupsGetDests2);
    MX840_BIND(cupsGetDest);
    MX840_BIND(cupsCopyDest);
    MX840_BIND(cupsFreeDests);
    MX840_BIND(cupsGetOption);
    MX840_BIND(cupsAddOption);
    MX840_BIND(cupsFreeOptions);
    MX840_BIND(cupsPrintFile2);
    if (!all)
        cups.loadError = QStringLiteral("the print system's library %1 lacks what printing needs")
                             .arg(QLatin1String(CupsLibrary::FileName));
    return cups;
}

#undef MX840_BIND

// The library, or nothing with the reason.
const CupsLibrary *cupsLibrary(QString *why)
{
    static const CupsLibrary cups = loadCups();
    if (cups.loadError.isEmpty())
        return &cups;
    *why = cups.loadError;
    return nullptr;
}

using Clock = std::chrono::steady_clock;

// A stopped or hung print system must not hold the program: each use of it
// (a look at a queue, a job sent) gives up after this long in all.
std::chrono::seconds answerTime{30};
// How often a call that waits looks at the clock and for a termination signal.
constexpr double kWaitSlice = 0.25;

bool terminationSignalPending()
{
    pollfd watched{TerminationSignalDescriptor(), POLLIN, 0};
    return watched.fd >= 0 && ::poll(&watched, 1, 0) > 0 && (watched.revents & POLLIN);
}

// One use of the print system, on a connection of its own that is given up
// when the print system has not answered within answerTime, or when a
// termination signal arrives.
class PrintSystemTalk
{
public:
    explicit PrintSystemTalk(const CupsLibrary &library) : cups(library), deadline(Clock::now() + answerTime) {}
    ~PrintSystemTalk()
    {
        if (http)
            cups.httpClose(http);
    }
    PrintSystemTalk(const PrintSystemTalk &) = delete;
    PrintSystemTalk &operator=(const PrintSystemTalk &) = delete;

    // The connection, or null with the reason.
    http_t *connection(QString *why)
    {
        if (http)
            return http;
        http = cups.httpConnect2(cups.cupsServer(), cups.ippPort(), nullptr, AF_UNSPEC, cups.cupsEncryption(), 1, 5000,
                                 nullptr);
        if (!http) {
            *why = QStringLiteral("the print system at %1 cannot be reached (%2)")
                       .arg(address(), QString::fromUtf8(cups.cupsLastErrorString()));
            return nullptr;
        }
        cups.httpSetTimeout(http, kWaitSlice, &PrintSystemTalk::keepWaiting, this);
        return http;
    }
    // Why the print system's last call failed: the talk given up, or what
    // the print system said.
    QString failure() const
    {
        if (interrupted)
            return QStringLiteral("printing was interrupted by a signal while waiting for the print system at %1")
                .arg(address());
        if (timedOut)
            return QStringLiteral("the print system at %1 did not answer within %2 seconds")
                .arg(address())
                .arg(answerTime.count());
        return QString::fromUtf8(cups.cupsLastErrorString());
    }
    bool givenUp() const { return interrupted || timedOut; }

private:
    QString address() const
    {
        return QStringLiteral("%1:%2").arg(QString::fromUtf8(cups.cupsServer())).arg(cups.ippPort());
    }
    static int keepWaiting(http_t *, void *self)
    {
        auto *talk = static_cast<PrintSystemTalk *>(self);
        talk->interrupted = terminationSignalPending();
        talk->timedOut = !talk->interrupted && Clock::now() >= talk->deadline;
        return talk->givenUp() ? 0 : 1;
    }

    const CupsLibrary &cups;
    Clock::time_point deadline;
    http_t *http = nullptr;
    bool interrupted = false;
    bool timedOut = false;
};

struct DestinationFree
{
    void operator()(cups_dest_t *destination) const
    {
        QString ignored;
        cupsLibrary(&ignored)->cupsFreeDests(1, destination); // only made when the library is there
    }
};
using Destination = std::unique_ptr<cups_dest_t, DestinationFree>;

// The queue, or nothing with the reason. The queues are listed on the talk's
// own connection: a look-up by name would try the print system again on
// another, which no time limit covers.
Destination destinationOf(PrintSystemTalk &talk, const CupsLibrary &cups, const QString &name, QString *why)
{
    http_t *http = talk.connection(why);
    if (!http)
        return nullptr;
    const QByteArray utf8 = name.toUtf8();
    cups_dest_t *all = nullptr;
    const int count = cups.cupsGetDests2(http, &all);
    cups_dest_t *found = cups.cupsGetDest(name.isEmpty() ? nullptr : utf8.constData(), nullptr, count, all);
    cups_dest_t *copy = nullptr;
    if (found)
        cups.cupsCopyDest(found, 0, &copy);
    cups.cupsFreeDests(count, all);
    if (copy)
        return Destination(copy);
    const ipp_status_t status = cups.cupsLastError();
    if (talk.givenUp() || (status > IPP_STATUS_OK_EVENTS_COMPLETE && status != IPP_STATUS_ERROR_NOT_FOUND))
        *why = talk.failure(); // given up, or the print system refused us
    else
        *why = name.isEmpty() ? QStringLiteral("there is no default printer queue")
                              : QStringLiteral("there is no printer queue \"%1\"").arg(name);
    return nullptr;
}

} // namespace

void PrintQueue::setAnswerTime(std::chrono::seconds seconds)
{
    answerTime = seconds;
}

bool PrintQueue::answers(QString *why)
{
    QString unreachable;
    const CupsLibrary *library = cupsLibrary(&unreachable);
    if (!library)
        return true;
    PrintSystemTalk talk(*library);
    http_t *http = talk.connection(&unreachable);
    if (!http)
        return true;
    cups_dest_t *all = nullptr;
    library->cupsFreeDests(library->cupsGetDests2(http, &all), all);
    if (!talk.givenUp())
        return true;
    *why = talk.failure();
    return false;
}

bool PrintQueue::takesJobs(const QString &name, QString *why)
{
    const CupsLibrary *library = cupsLibrary(why);
    if (!library)
        return false;
    const CupsLibrary &cups = *library;
    PrintSystemTalk talk(cups);
    const Destination destination = destinationOf(talk, cups, name, why);
    if (!destination)
        return false;
    const char *accepting =
        cups.cupsGetOption("printer-is-accepting-jobs", destination->num_options, destination->options);
    if (accepting && qstrcmp(accepting, "false") == 0) {
        const char *message =
            cups.cupsGetOption("printer-state-message", destination->num_options, destination->options);
        *why = QStringLiteral("the queue \"%1\" is not accepting jobs%2")
                   .arg(QString::fromUtf8(destination->name),
                        message && *message ? QStringLiteral(" (%1)").arg(QString::fromUtf8(message)) : QString());
        return false;
    }
    return true;
}

int PrintQueue::submitPdf(const QString &name, const QString &pdf, const QString &title, int copies, QString *why)
{
    const CupsLibrary *library = cupsLibrary(why);
    if (!library)
        return 0;
    const CupsLibrary &cups = *library;
    PrintSystemTalk talk(cups);
    const Destination destination = destinationOf(talk, cups, name, why);
    if (!destination)
        return 0;
    // The pages are A4 already: no filter may fit them to another paper or
    // scale them to the printable area.
    cups_option_t *options = nullptr;
    int count = cups.cupsAddOption("media", "iso_a4_210x297mm", 0, &options);
    count = cups.cupsAddOption("print-scaling", "none", count, &options);
    count = cups.cupsAddOption("fit-to-page", "false", count, &options);
    count = cups.cupsAddOption("copies", QByteArray::number(qMax(copies, 1)).constData(), count, &options);
    const int job = cups.cupsPrintFile2(talk.connection(why), destination->name, QFile::encodeName(pdf).constData(),
                                        title.toUtf8().constData(), count, options);
    cups.cupsFreeOptions(count, options);
    if (job == 0)
        *why = talk.failure();
    return job;
}

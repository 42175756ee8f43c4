#include "LiveRun.h"

#include "CableChoice.h"
#include "RunOutput.h"
#include "core/app/MeterSession.h"
#include "core/app/StartUp.h"
#include "core/link/LinkControl.h"
#include "platform/HostPlatform.h"
#include "platform/signals/TerminationSignals.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include <memory>

namespace {

constexpr HidHandOff::Timing kHeadlessHandOff{std::chrono::milliseconds(200), std::chrono::milliseconds(250)};

// The link's notices (the window's boxes), as lines on standard error; none
// once the run is ending. While the cable is first looked for they are held:
// when none is found, the run says precisely why instead of the window's
// general box.
struct ConsoleNotices
{
    bool ending = false;
    bool holding = false;
    QStringList held;
    void hear(const SessionNews &news)
    {
        if (news.kind == SessionNews::Kind::Notice)
            tell(news.text);
    }
    void tell(const QString &text)
    {
        if (holding)
            held << text;
        else if (!ending)
            say(text);
    }
    void release(bool told)
    {
        holding = false;
        for (const QString &text : std::exchange(held, {})) {
            if (told)
                tell(text);
        }
    }
};

// Says when the connected meter falls silent, as the window's blinking
// digits do after 30 seconds, and when its data comes back.
class SilenceWatch
{
public:
    explicit SilenceWatch(const MeterSession &meter) : session(meter) {}
    void tick()
    {
        if (session.display().FlashTimeEnabled && !told) {
            told = true;
            say(QStringLiteral("no data from the meter for 30 seconds; is it on, and set to send?"));
        }
    }
    void dataArrived()
    {
        if (told && !session.display().FlashTimeEnabled) {
            told = false;
            say(QStringLiteral("data from the meter again"));
        }
    }

private:
    const MeterSession &session;
    bool told = false;
};

// The report handler of a live run: every line is flushed at once and every
// row is on the disk before the next report, so that a reader of the output
// (or a crash) loses nothing. A row or a line that cannot be written ends the run.
struct FramePrinter
{
    Run &run;
    LinkControl *link = nullptr;
    SilenceWatch *silence = nullptr;
    bool ending = false;
    void Read618(THidDevice *, quint8 ReportID, const quint8 *Data, quint16 Size)
    {
        if (ending)
            return; // reports still queued while the event loop ends
        link->dataArrived();
        if (!run.rotateIfDue())
            return end(run.tableFailure());
        run.session.Read618(ReportID, Data, Size);
        if (run.tableFailed())
            end(run.tableFailure());
        else if (run.output.failed())
            end(kExitOutput);
        silence->dataArrived();
    }
    void end(int status)
    {
        ending = true;
        QCoreApplication::exit(status);
    }
};

// Says what happens to the cable, and reconnects when it is back.
SessionOutlet::Subscription followCable(MeterSession &session, LinkControl &link)
{
    return session.outlet().subscribe([&link](const SessionNews &news) {
        switch (news.kind) {
        case SessionNews::Kind::CableLost:
            say(QStringLiteral("the interface cable was removed; waiting for it to come back"));
            break;
        case SessionNews::Kind::CableBack:
            if (link.resumeReading())
                say(QStringLiteral("the interface cable is back; recording goes on"));
            break;
        case SessionNews::Kind::CableTrouble: say(news.text); break;
        default: break;
        }
    });
}

// A cable not there yet (a service started at boot before it is plugged in)
// is looked for once a second until it can be read; false when the run was
// ended meanwhile.
bool waitForCable(LinkControl &link)
{
    QEventLoop waiting;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, &waiting, [&link, &waiting] {
        link.connect();
        if (link.isReading())
            waiting.exit(1);
    });
    look.start(StartUp::ConTimerMilliseconds);
    return waiting.exec() == 1; // a termination signal exits every loop with 0
}

} // namespace

int live(const LogOptions &options)
{
    const std::unique_ptr<HostPlatform> host = hostPlatformFor(options);
    if (!host)
        return kExitBadInput;
    HidPlatform &platform = host->hid();

    // Taken over before anything starts: a kill while starting up (waiting
    // for the MQTT broker, configuring the cable) ends the run as cleanly as
    // one later.
    QObject context;
    OnTerminationSignals(&context, [] { QCoreApplication::exit(0); });
    Run run(options);
    run.configure();
    if (const int status = run.prepare())
        return status;
    MeterSession &session = run.session;
    // No screen to keep within 100 ms of the meter: reports gather longer
    // and the main thread wakes a few times a second; each row still takes
    // the time its report was read.
    THidDeviceController HidCtl(platform, nullptr, kHeadlessHandOff);
    ConsoleNotices notices;
    const SessionOutlet::Subscription noticesHeard =
        session.outlet().subscribe([&notices](const SessionNews &news) { notices.hear(news); });
    SilenceWatch silence(session);
    FramePrinter printer{run};
    LinkControl link(session.linkSide(), HidCtl, {THidDataEvent(&printer, &FramePrinter::Read618), THidDataEvent()});
    printer.link = &link;
    printer.silence = &silence;
    link.chooseNode(options.device);
    const SessionOutlet::Subscription cableFollowed = followCable(session, link);
    notices.holding = true;
    link.wireEvents();
    link.connect();
    notices.release(link.isReading());
    if (!link.isReading()) {
        if (!options.waitForCable)
            return fail(noCableMessage(link), kExitNoLink);
        say(noCableMessage(link) + QStringLiteral(": waiting for it (--wait-for-cable)"));
        if (!waitForCable(link))
            return 0;
    }
    say(QStringLiteral("reading the interface cable at %1")
            .arg(LinkControl::NodeOf(link.deviceList()[link.selection()].device.get())));
    // Reports reach the printer only once the event loop runs.
    if (const int status = run.start(true)) {
        link.disconnect();
        return status;
    }

    // The window's two one-second timers (the watchdog, the sampling
    // interval's count-down) as one: one wakeup a second, not two.
    static_assert(StartUp::ConTimerMilliseconds == StartUp::SampInterTimeMilliseconds);
    QTimer secondTimer;
    QObject::connect(&secondTimer, &QTimer::timeout, &context, [&link, &silence, &session] {
        link.watchdogTick();
        silence.tick();
        session.recordPolicy().sampleTick();
        if (!link.isReading())
            QCoreApplication::exit(kExitNoLink); // the watchdog gave up
    });
    secondTimer.start(StartUp::ConTimerMilliseconds);
    int status = QCoreApplication::exec();
    notices.ending = true;
    if (status == 0 && link.troubled())
        status = fail(QStringLiteral("the run ended while the interface cable was failing"), kExitNoLink);
    if (link.isReading())
        link.disconnect(); // the read thread stops
    return run.finish(status);
}

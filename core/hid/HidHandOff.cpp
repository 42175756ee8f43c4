/*
 * Queues a read thread's reports and errors under one mutex and hands them, in order, to the sink
 * on the GUI thread when it is woken or calls serve(). post() refuses deliveries whose ticket is
 * not the one open() last issued, and decides when to raise the wake-up; dueIn() and wakeIfDue()
 * let the read thread raise it once the oldest waiting delivery reaches the most delay. serve(),
 * closeDelivering() and deliverAll() take the whole queue under the lock and run the sink outside
 * it, so a sink may post, close or reopen.
 */
#include "core/hid/HidHandOff.h"

#include "core/hid/HidPlatform.h"

#include <algorithm>
#include <utility>

namespace {

// The read time of the delivery the GUI thread is in, if any.
thread_local const HidHandOff::Delivery *servedNow = nullptr;

} // namespace

HidHandOff::HidHandOff(HidPlatform &platform, Sink deliver, Timing batchTiming)
    : sink(std::move(deliver)), timing(batchTiming), wakeUp(platform.wakeUpThisThread([this] { serve(); }))
{}

std::optional<HidHandOff::Clock::time_point> HidHandOff::servingReadTime()
{
    return servedNow ? std::optional(servedNow->readAt) : std::nullopt;
}

HidHandOff::~HidHandOff()
{
    *alive = false;
}

std::uint64_t HidHandOff::open()
{
    std::lock_guard lock(mutex);
    // Tickets start at 1 and only grow, so 0 means none is accepted and an ended thread's ticket
    // never matches again.
    accepted = ++lastTicket;
    return accepted;
}

void HidHandOff::close()
{
    std::lock_guard lock(mutex);
    accepted = 0;
    std::deque<Delivery> dropped = takeAll();
    for (Delivery &delivery : dropped)
        recycle(delivery);
}

void HidHandOff::closeDelivering()
{
    std::deque<Delivery> waiting;
    {
        std::lock_guard lock(mutex);
        accepted = 0;
        waiting = takeAll();
    }
    deliverAll(waiting);
}

void HidHandOff::postReport(std::uint64_t ticket, const quint8 *report, size_t length)
{
    post(ticket, 0, report, length);
}

void HidHandOff::postError(std::uint64_t ticket, quint32 error)
{
    post(ticket, error, nullptr, 0);
}

void HidHandOff::post(std::uint64_t ticket, quint32 error, const quint8 *report, size_t length)
{
    std::lock_guard lock(mutex);
    // A stale ticket, or a full queue, drops the delivery without waking anyone.
    if (ticket != accepted || queue.size() >= Capacity)
        return;
    Delivery &delivery = queue.emplace_back();
    delivery.error = error;
    if (!spare.empty()) {
        delivery.report = std::move(spare.back());
        spare.pop_back();
    }
    // For an error (null, length 0) this empties a reused buffer.
    delivery.report.assign(report, report + length);
    const Clock::time_point now = Clock::now();
    delivery.readAt = now;
    if (woken)
        return; // the GUI thread is on its way and takes this one too
    // Example with batchAge 50 ms: a report queued at t=0 starts the batch, one at t=30 waits, one
    // at t=55 wakes the GUI thread and all three go together.
    if (queue.size() == 1)
        firstQueued = now;
    if (error != 0 || now - firstQueued >= timing.batchAge)
        wakeGuiThread();
}

int HidHandOff::dueIn()
{
    std::lock_guard lock(mutex);
    if (queue.empty() || woken)
        return -1;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(firstQueued + timing.maxDelay - Clock::now());
    // Example: oldest queued at t=0, maxDelay 100 ms, now t=70 gives 30; past the deadline it
    // clamps to 0.
    return int(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
}

void HidHandOff::wakeIfDue()
{
    std::lock_guard lock(mutex);
    if (!queue.empty() && !woken && Clock::now() - firstQueued >= timing.maxDelay)
        wakeGuiThread();
}

void HidHandOff::wakeGuiThread()
{
    woken = true;
    if (wakeUp)
        wakeUp->raise();
}

bool HidHandOff::serve()
{
    std::deque<Delivery> waiting;
    {
        std::lock_guard lock(mutex);
        // Cleared before the queue is taken, so a post landing after this raises a new wake-up
        // instead of going unannounced.
        woken = false;
        waiting = takeAll();
    }
    if (waiting.empty())
        return false;
    deliverAll(waiting);
    return true;
}

size_t HidHandOff::pending()
{
    std::lock_guard lock(mutex);
    return queue.size();
}

std::deque<HidHandOff::Delivery> HidHandOff::takeAll()
{
    std::deque<Delivery> taken;
    taken.swap(queue);
    return taken;
}

void HidHandOff::recycle(Delivery &delivery)
{
    if (spare.size() < SpareBuffers)
        spare.push_back(std::move(delivery.report));
}

// A delivery may stop reading (or stop and start it again) from inside a
// callback: the rest of the batch, read before the stop, is then dropped. It
// may even destroy this object.
void HidHandOff::deliverAll(std::deque<Delivery> &deliveries)
{
    // A local copy, so the flag can still be read after a sink destroys this object.
    const std::shared_ptr<bool> stillAlive = alive;
    std::uint64_t ticket = 0;
    {
        std::lock_guard lock(mutex);
        // If a sink closes or reopens, accepted changes and the loop drops the rest of this batch.
        ticket = accepted;
    }
    ++servingDepth;
    // Restored after each delivery so servingReadTime() answers for an enclosing delivery again.
    const Delivery *outer = servedNow; // a delivery may serve another device's
    for (Delivery &delivery : deliveries) {
        servedNow = &delivery;
        sink(delivery);
        servedNow = outer;
        if (!*stillAlive)
            return;
        std::lock_guard lock(mutex);
        if (accepted != ticket)
            break;
        recycle(delivery);
    }
    --servingDepth;
}

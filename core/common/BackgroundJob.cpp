/*
 * Runs a call on a detached thread while step polls for its end, waiting at most stepWait each
 * time. The thread and the job each hold the shared state.
 */
#include "core/common/BackgroundJob.h"

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

struct BackgroundJob::Shared
{
    std::mutex lock;
    std::condition_variable ended;
    std::optional<QString> failure; // set when the call has ended
};

BackgroundJob::BackgroundJob(std::function<QString()> call, std::chrono::milliseconds wait)
    : shared(std::make_shared<Shared>()), stepWait(wait)
{
    // The thread captures its own copy of shared, so the lock and the result outlive a destroyed
    // job.
    std::thread([shared = shared, call = std::move(call)] {
        QString failure = call();
        const std::lock_guard<std::mutex> held(shared->lock);
        shared->failure = std::move(failure);
        shared->ended.notify_all();
    }).detach();
}

BackgroundJob::~BackgroundJob() = default;

SlicedJob::Status BackgroundJob::step()
{
    if (state != Status::Running)
        return state;
    std::unique_lock<std::mutex> held(shared->lock);
    // The job stays Running when the call has not ended within stepWait.
    if (!shared->ended.wait_for(held, stepWait, [this] { return shared->failure.has_value(); }))
        return state;
    // An empty text means success.
    if (!shared->failure->isEmpty())
        return fail(*shared->failure);
    state = Status::Done;
    return state;
}

void BackgroundJob::cancel()
{
    if (state == Status::Running)
        state = Status::Cancelled;
}

#pragma once

#include "core/common/SlicedJob.h"

#include <QString>

#include <chrono>
#include <functional>
#include <memory>

// A call that may wait long on something outside (a print system that
// stopped answering) made on a thread of its own, so that whoever steps it
// keeps its event loop: each step waits a moment at most. The call returns
// why it failed, or nothing. Cancelled or destroyed before the call ends,
// the job lets it end on its own: what the call and the job share is freed
// by whichever is last.
class BackgroundJob : public SlicedJob
{
public:
    explicit BackgroundJob(std::function<QString()> call,
                           std::chrono::milliseconds stepWait = std::chrono::milliseconds(20));
    ~BackgroundJob() override;
    Status step() override;
    void cancel() override;

private:
    struct Shared;
    std::shared_ptr<Shared> shared;
    std::chrono::milliseconds stepWait;
};

/*
 * Counts shown frames and keeps the monotonic time of the last one. Freshness is measured from it.
 * A CableLost heard on the outlet marks the link lost until the next frame.
 */
#include "core/app/SessionLink.h"

#include <QElapsedTimer>

#include <memory>

SessionLink::SessionLink(SessionOutlet &outlet)
{
    // The timer starts on its first call. Being shared, every copy of the function reads the same
    // timer.
    monotonic = [clock = std::make_shared<QElapsedTimer>()]() -> qint64 {
        if (!clock->isValid())
            clock->start();
        return clock->elapsed();
    };
    subscription = outlet.subscribe([this](const SessionNews &news) {
        if (news.kind == SessionNews::Kind::CableLost)
            cableLost = true;
    });
}

void SessionLink::frameShown()
{
    ++frames;
    lastFrameAt = monotonic();
    cableLost = false;
}

std::optional<qint64> SessionLink::millisecondsSinceFrame() const
{
    if (!lastFrameAt)
        return std::nullopt;
    return monotonic() - *lastFrameAt;
}

bool SessionLink::fresh() const
{
    const std::optional<qint64> since = millisecondsSinceFrame();
    return since && *since < kFreshFrameMilliseconds;
}

#pragma once

#include "core/common/SessionOutlet.h"

#include <QtGlobal>

#include <functional>
#include <optional>

// How long after its frame a reading still counts as live, in every place
// that says so: /api/reading's and /metrics' "connected", Modbus's fresh
// bit, and the web page, which is told it and dims an older reading.
constexpr qint64 kFreshFrameMilliseconds = 2000;

// What the session knows of its meter's link, the one place the outputs
// ask: how many frames were shown, how long ago the last was, whether it is
// fresh, and whether the cable was lost since. The session counts each frame
// before it tells the frame's news; a lost cable is heard on the outlet.
class SessionLink
{
public:
    explicit SessionLink(SessionOutlet &outlet);
    SessionLink(const SessionLink &) = delete;
    SessionLink &operator=(const SessionLink &) = delete;

    // The session showed a frame.
    void frameShown();

    quint64 framesShown() const { return frames; }
    // None before the first frame.
    std::optional<qint64> millisecondsSinceFrame() const;
    // A frame came within the last kFreshFrameMilliseconds.
    bool fresh() const;
    // Frames arrive: a fresh one, and the cable was not lost since. What the
    // web answers, the metrics and Modbus call connected.
    bool connected() const { return fresh() && !cableLost; }

    // Milliseconds on a clock that only goes forward (real time, also in a
    // replay, whose own clock stands still while its input waits); tests set it.
    std::function<qint64()> monotonic;

private:
    quint64 frames = 0;
    std::optional<qint64> lastFrameAt;
    bool cableLost = false;
    SessionOutlet::Subscription subscription; // last: the first to end
};

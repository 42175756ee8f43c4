#pragma once

#include "core/common/SessionOutlet.h"
#include "core/watch/Limits.h"

#include <QList>

class MeterSession;

// A session's alarm: its limits held against the current reading of every
// shown frame. The session feeds it each frame before it tells the frame's
// news, so every output finds the alarm as that frame left it, whatever
// order they subscribed in; the changes go out on the outlet as
// AlarmChanged news after the frame's. A lost cable is heard on the outlet.
class SessionAlarm
{
public:
    explicit SessionAlarm(MeterSession &session);
    SessionAlarm(const SessionAlarm &) = delete;
    SessionAlarm &operator=(const SessionAlarm &) = delete;

    AlarmState state() const { return watch.state(); }
    const LimitSettings &settings() const { return watch.settings(); }

    // New limits start a new watch: a raised alarm clears first, and is told.
    void setLimits(const LimitSettings &limits);
    // A deliberate disconnect or a new table: a raised alarm clears, and is told.
    void clear() { setLimits(watch.settings()); }

    // The changes the frame just shown makes, read `at` (none without limits).
    QList<AlarmChange> feed(const ReadTime &at);

private:
    void heard(const SessionNews &news);

    MeterSession &session;
    LimitWatch watch;
    SessionOutlet::Subscription subscription; // last: the first to end
};

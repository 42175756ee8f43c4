/*
 * Holds a LimitWatch against the session's shown reading. feed turns a frame into alarm changes,
 * but only once limits are set. setLimits replaces the watch and tells a clear when an alarm was
 * raised. A lost cable heard on the outlet is passed to the watch.
 */
#include "core/app/SessionAlarm.h"

#include "core/app/MeterSession.h"
#include "core/app/SessionWatch.h"

SessionAlarm::SessionAlarm(MeterSession &meter) : session(meter)
{
    subscription = session.outlet().subscribe([this](const SessionNews &news) { heard(news); });
}

void SessionAlarm::heard(const SessionNews &news)
{
    if (news.kind == SessionNews::Kind::CableLost)
        watch.connectionLost();
}

void SessionAlarm::setLimits(const LimitSettings &limits)
{
    // Read before the watch is replaced, because the replacement no longer holds the old state.
    const bool raised = watch.state() != AlarmState::Clear;
    watch = LimitWatch(limits);
    if (raised) {
        const ReadTime now = session.now();
        session.outlet().tell({AlarmChange{AlarmState::Clear, ShownReading(session, now.runMilliseconds)}, now});
    }
}

QList<AlarmChange> SessionAlarm::feed(const ReadTime &at)
{
    if (!watch.settings().set())
        return {};
    return watch.feed(ShownReading(session, at.runMilliseconds));
}

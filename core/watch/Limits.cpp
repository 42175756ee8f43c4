/*
 * Watches readings against upper and lower limits and turns them into alarm raises and clears.
 * LimitWatch keeps a raised `current` side and a `pending` side. The pending side must hold for
 * minimumMilliseconds before it is raised, and a raised side clears only once a reading comes back
 * inside by the hysteresis. The free functions put states, values and limits into text. AlarmSpell
 * follows one raise and keeps the reading farthest beyond its limit.
 */
#include "core/watch/Limits.h"

#include "core/common/ReadingNumber.h"

AlarmState LimitWatch::sideOf(const LimitInput &input) const
{
    // The upper limit is tested first, and an overload counts only when an upper limit is set.
    if (limits.upper && (input.overload || (input.value && *input.value > *limits.upper)))
        return AlarmState::Above;
    if (limits.lower && input.value && *input.value < *limits.lower)
        return AlarmState::Below;
    return AlarmState::Clear;
}

// Back inside by more than the hysteresis; a value beyond the other limit
// always leaves the raised side, whatever the hysteresis.
bool LimitWatch::backInside(const LimitInput &input) const
{
    // An overload or a blank reading never counts as being back inside.
    if (input.overload || !input.value)
        return false;
    const AlarmState side = sideOf(input);
    // A jump across: with current Above, a value under the lower limit clears at once.
    if (side != AlarmState::Clear && side != current)
        return true;
    if (current == AlarmState::Above)
        return *input.value < *limits.upper - limits.hysteresis;
    return *input.value > *limits.lower + limits.hysteresis;
}

QList<AlarmChange> LimitWatch::feed(const LimitInput &input)
{
    QList<AlarmChange> changes;
    if (!limits.set())
        return changes;
    // A frame in another unit cannot be compared, so a raised alarm clears and the wait for a
    // raise starts over.
    if (input.unit != limits.unit) {
        pending = AlarmState::Clear;
        if (current != AlarmState::Clear) {
            current = AlarmState::Clear;
            changes.append({AlarmState::Clear, input});
        }
        return changes;
    }
    if (!input.value && !input.overload)
        return changes; // nothing to compare: neither in nor out
    if (current != AlarmState::Clear) {
        if (!backInside(input))
            return changes;
        current = AlarmState::Clear;
        changes.append({AlarmState::Clear, input});
    }
    const AlarmState side = sideOf(input);
    // A new side restarts the wait; after a jump across, pending is Clear, so the other side's
    // wait starts at this frame.
    if (side != pending) {
        pending = side;
        pendingSince = input.milliseconds;
    }
    // With minimumMilliseconds 500 and the first frame above at 1000, nothing is raised at 1400
    // and the alarm is raised at 1500; with 0 it is raised on the first frame.
    if (pending != AlarmState::Clear && input.milliseconds - pendingSince >= limits.minimumMilliseconds) {
        current = pending;
        pending = AlarmState::Clear;
        changes.append({current, input});
    }
    return changes;
}

void LimitWatch::connectionLost()
{
    pending = AlarmState::Clear;
}

QString AlarmStateName(AlarmState state)
{
    switch (state) {
    case AlarmState::Above: return QStringLiteral("above");
    case AlarmState::Below: return QStringLiteral("below");
    case AlarmState::Clear: break;
    }
    return QStringLiteral("clear");
}

QString AlarmValueText(const LimitInput &input)
{
    if (!input.value)
        return {};
    // With decimals 2, 150 gives "150.00"; with decimals unknown, up to 15 significant digits are
    // used.
    return input.decimals >= 0 ? QString::number(*input.value, 'f', input.decimals)
                               : QString::number(*input.value, 'g', 15);
}

std::optional<double> LimitFor(AlarmState side, const LimitSettings &limits)
{
    return side == AlarmState::Above ? limits.upper : side == AlarmState::Below ? limits.lower : std::nullopt;
}

QString AlarmCueText(AlarmState state, const LimitSettings &limits)
{
    const std::optional<double> limit = LimitFor(state, limits);
    if (!limit)
        return {};
    return QStringLiteral("ALARM %1 %2 %3 %4")
        .arg(state == AlarmState::Above ? QStringLiteral("▲") : QStringLiteral("▼"), AlarmStateName(state),
             QString::number(*limit, 'g', 15), UnitShown(limits.unit));
}

void AlarmSpell::raised(AlarmState raisedSide, const LimitInput &input, const QTime &at)
{
    side = raisedSide;
    since = at;
    farthest = input;
}

void AlarmSpell::reading(const LimitInput &input)
{
    // Readings in another unit than the raise's are not compared.
    if (side == AlarmState::Clear || input.unit != farthest.unit)
        return;
    if (side == AlarmState::Above) {
        // Above: a kept overload stays farthest, a new overload replaces any number, and only a
        // strictly greater value replaces the kept one.
        if (farthest.overload ||
            (!input.overload && (!input.value || (farthest.value && *input.value <= *farthest.value))))
            return;
    } else if (!input.value || (farthest.value && *input.value >= *farthest.value)) {
        return;
    }
    farthest = input;
}

QString AlarmSpell::words() const
{
    if (side == AlarmState::Clear)
        return {};
    // An overload shows as the meter's overload text; a raise whose reading had no number gives
    // just the time.
    const QString value = farthest.overload ? kOverloadReading.toString() : AlarmValueText(farthest);
    const QString at = QStringLiteral("since %1").arg(since.toString(QStringLiteral("HH:mm:ss")));
    if (value.isEmpty())
        return at;
    return QStringLiteral("%1, %2 %3")
        .arg(at, side == AlarmState::Above ? QStringLiteral("max") : QStringLiteral("min"), value);
}

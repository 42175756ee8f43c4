#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QTime>

#include <optional>

// Limits on the current reading, and the alarm they raise: a plain state
// machine fed the current reading of every shown frame.

// The units the meter shows readings in, as the current reading names them.
inline const QStringList kLimitUnits{QStringLiteral("RPM"), QStringLiteral("PCS")};
// A unit as the LCD names it, on every screen: the table's PCS is "COUNT".
inline QString UnitShown(const QString &unit)
{
    return unit == u"PCS" ? QStringLiteral("COUNT") : unit;
}
// A unit given either way (as the table writes it, or as the LCD shows it),
// as the table writes it.
inline QString UnitNamed(const QString &name)
{
    return name == u"COUNT" ? QStringLiteral("PCS") : name;
}
// The longest minimum duration an alarm waits for, in seconds.
constexpr int kLongestAlarmDelaySeconds = 86400;

struct LimitSettings
{
    std::optional<double> upper;
    std::optional<double> lower;
    QString unit = QStringLiteral("RPM"); // only frames in this unit are compared
    qint64 minimumMilliseconds = 0;       // how long a value stays beyond a limit before the alarm
    double hysteresis = 0;                // how far back inside a value must come to clear it
    bool set() const { return upper.has_value() || lower.has_value(); }
    bool operator==(const LimitSettings &) const = default;
};

enum class AlarmState { Clear, Above, Below };

// The current reading of one shown frame.
struct LimitInput
{
    std::optional<double> value; // none: a reading that is no number (blank, dashes)
    bool overload = false;       // counts as above any upper limit
    QString unit;
    qint64 milliseconds = 0; // when it was shown, on a clock that only goes forward
    int decimals = -1;       // as the meter shows it; -1: not known
};

struct AlarmChange
{
    AlarmState state = AlarmState::Clear;
    LimitInput input; // the frame that changed it
    bool operator==(const AlarmChange &other) const
    {
        return state == other.state && input.value == other.input.value && input.overload == other.input.overload &&
               input.unit == other.input.unit;
    }
};

class LimitWatch
{
public:
    explicit LimitWatch(LimitSettings settings = {}) : limits(std::move(settings)) {}

    // The changes of the alarm this frame makes, in order: none, a raise, a
    // clear, or a clear and the other limit's raise (a jump across).
    QList<AlarmChange> feed(const LimitInput &input);
    // The cable or the meter went away: a value beyond a limit no longer
    // counts towards the minimum duration; a raised alarm stays raised, since
    // nothing has been seen back inside.
    void connectionLost();

    AlarmState state() const { return current; }
    const LimitSettings &settings() const { return limits; }

private:
    AlarmState sideOf(const LimitInput &input) const;
    bool backInside(const LimitInput &input) const;

    LimitSettings limits;
    AlarmState current = AlarmState::Clear;
    AlarmState pending = AlarmState::Clear; // beyond a limit, not yet for long enough
    qint64 pendingSince = 0;
};

// "above", "below" or "clear", as events and the environment name states.
QString AlarmStateName(AlarmState state);
// The compared value as a plain number; empty for a reading that is no
// number (an overload).
// The value with the reading's own decimals ("150.00", as the LCD and the
// table show it), the same on every screen and in every payload.
QString AlarmValueText(const LimitInput &input);
// The limit an alarm on `side` is raised for; none while clear.
std::optional<double> LimitFor(AlarmState side, const LimitSettings &limits);
// A raised alarm in words, "ALARM ▲ above 1900 RPM"; empty while clear.
QString AlarmCueText(AlarmState state, const LimitSettings &limits);

// How far the alarm raised now has gone: since when, on the wall clock, and
// the reading farthest beyond its limit so far (an overload is farthest
// above any).
class AlarmSpell
{
public:
    void raised(AlarmState side, const LimitInput &input, const QTime &at);
    // A reading shown while raised: kept when it is farther.
    void reading(const LimitInput &input);
    void cleared() { side = AlarmState::Clear; }
    // "since 14:02:11, max 1987.3"; empty while clear.
    QString words() const;

private:
    AlarmState side = AlarmState::Clear;
    QTime since;
    LimitInput farthest;
};

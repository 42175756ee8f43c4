#pragma once

#include <QDateTime>

// The local date and time, with the time zone's offset from UTC looked up
// once a second rather than on every reading of the clock: each look-up is
// a localtime(), which reads the zone's rules, and a run records up to ten
// rows a second. The offset is taken again at the first reading in each new
// second, so a change of the offset (summer time) shows within a second.
class WallClock
{
public:
    QDateTime now() { return at(QDateTime::currentMSecsSinceEpoch()); }
    // The local time at `epochMilliseconds` (readings go forward).
    QDateTime at(qint64 epochMilliseconds);

private:
    qint64 secondStart = -1; // the second the offset was taken for
    int offsetSeconds = 0;
};

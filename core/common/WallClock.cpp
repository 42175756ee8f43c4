/*
 * Gives local times, looking up the UTC offset again only when a reading falls in a new whole
 * second.
 */
#include "core/common/WallClock.h"

QDateTime WallClock::at(qint64 epochMilliseconds)
{
    const qint64 second = epochMilliseconds - epochMilliseconds % 1000;
    if (second != secondStart) {
        secondStart = second;
        offsetSeconds = QDateTime::fromMSecsSinceEpoch(epochMilliseconds).offsetFromUtc();
    }
    return QDateTime::fromMSecsSinceEpoch(epochMilliseconds, Qt::OffsetFromUTC, offsetSeconds);
}

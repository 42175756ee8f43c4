/*
 * Keeps a bounded log of alarm raises, clears and capture results, and turns it into tab-separated
 * text for copying. add appends to a deque and drops the oldest entry once kKept is passed,
 * counting the drop. text() writes the shared column titles, then one line per entry in the same
 * field order. AlarmEntry and CaptureEntry build an entry from an alarm change or from a capture's
 * outcome.
 */
#include "core/app/AlarmHistory.h"

#include "core/app/SessionCapture.h"

#include <QStringList>

void AlarmHistory::add(AlarmHistoryEntry entry)
{
    kept.push_back(std::move(entry));
    // At most one entry goes per add: the 10,001st add pops the first entry and dropped() becomes
    // 1.
    if (qsizetype(kept.size()) > kKept) {
        kept.pop_front();
        ++droppedCount;
    }
}

const QStringList &AlarmHistory::columnTitles()
{
    // Built once, on the first call; the order matches the fields text() writes for each entry.
    static const QStringList titles{QStringLiteral("Time"), QStringLiteral("Event"), QStringLiteral("Value"),
                                    QStringLiteral("Limit"), QStringLiteral("Note")};
    return titles;
}

QString AlarmHistory::text() const
{
    QString text = columnTitles().join(u'\t') + u'\n';
    for (const AlarmHistoryEntry &entry : kept)
        text += QStringList{entry.at.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")), entry.event, entry.value,
                            entry.limit, entry.note}
                    .join(u'\t') +
                u'\n';
    return text;
}

namespace {

QString withUnit(const QString &number, const QString &unit)
{
    // An empty number gives an empty text rather than a bare unit.
    return number.isEmpty() ? QString() : number + u' ' + UnitShown(unit);
}

QString limitText(AlarmState side, const LimitSettings &limits)
{
    // Empty when LimitFor has no limit for that side; 'g' with 15 digits prints 1900 as "1900" and
    // 1900.5 as "1900.5".
    const std::optional<double> limit = LimitFor(side, limits);
    return limit ? withUnit(QString::number(*limit, 'g', 15), limits.unit) : QString();
}

} // namespace

AlarmHistoryEntry AlarmEntry(const AlarmChange &change, AlarmState was, const LimitSettings &limits,
                             const QString &shown, const QDateTime &at)
{
    AlarmHistoryEntry entry;
    entry.at = at;
    entry.value = withUnit(shown, change.input.unit);
    // A clear carries state Clear, so the limit it names comes from `was`, the side it left; a
    // raise names the limit of the side it rose to.
    if (change.state == AlarmState::Clear) {
        entry.event = QStringLiteral("cleared");
        entry.limit = limitText(was, limits);
    } else {
        entry.event = QStringLiteral("raised %1").arg(AlarmStateName(change.state));
        entry.limit = limitText(change.state, limits);
    }
    return entry;
}

AlarmHistoryEntry CaptureEntry(const CaptureOutcome &outcome, const QDateTime &at)
{
    AlarmHistoryEntry entry;
    entry.at = at;
    entry.event = outcome.error.isEmpty() ? QStringLiteral("captured") : QStringLiteral("capture failed");
    entry.value = QStringLiteral("%1 rows").arg(outcome.rows);
    // The note is the file name, then the error, then the cut-short reasons, all joined by " — ";
    // file "a" with error "full" gives "a — full".
    QStringList note{outcome.file};
    if (!outcome.error.isEmpty())
        note << outcome.error;
    if (!outcome.cutShort.isEmpty())
        note << QStringLiteral("cut short: %1").arg(outcome.cutShort.join(QStringLiteral("; ")));
    entry.note = note.join(QStringLiteral(" — "));
    return entry;
}

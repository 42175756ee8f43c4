/*
 * Builds table file names from a pattern with date fields, matches them with a wildcard, reads the
 * --rotate setting, decides when a table is rotated, and finds a file name not yet taken.
 * DatedName::parse checks a pattern once. at() and wildcard() walk it again and rely on that
 * check, so their pattern must have come through parse.
 */
#include "core/recording/TableSeries.h"

#include <QFileInfo>

namespace {

// The fields a name may carry, with the width of what they give.
struct DateField
{
    QChar letter;
    const char *format; // QDateTime's
};

constexpr DateField kDateFields[] = {
    {u'Y', "yyyy"}, {u'm', "MM"}, {u'd', "dd"}, {u'H', "HH"}, {u'M', "mm"}, {u'S', "ss"},
};

// The moment the clock on the wall next shows a new hour, counted in real
// time: across a change to or from daylight saving time the hour that is
// skipped or shown twice still lasts an hour.
QDateTime nextHourAfter(const QDateTime &started)
{
    // A table started at 14:40:30 is 2430000 ms into the hour and gets 15:00:00.
    const qint64 intoTheHour = started.time().msecsSinceStartOfDay() % (3600 * 1000);
    return started.addMSecs(3600 * 1000 - intoTheHour);
}

const DateField *fieldOf(QChar letter)
{
    for (const DateField &field : kDateFields) {
        if (field.letter == letter)
            return &field;
    }
    return nullptr;
}

} // namespace

std::optional<DatedName> DatedName::parse(const QString &pattern, QString *error)
{
    DatedName name;
    name.pattern = pattern;
    // Without a slash lastIndexOf gives -1, so fileStart is 0 and the whole pattern is the file's
    // name.
    const qsizetype fileStart = pattern.lastIndexOf(u'/') + 1;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != u'%')
            continue;
        // A lone % at the end reads as a null letter and is refused as an unknown field.
        const QChar letter = i + 1 < pattern.size() ? pattern[i + 1] : QChar();
        if (letter == u'%') {
            // Skipping the second % keeps it from being read as the start of a field.
            ++i;
            continue;
        }
        if (!fieldOf(letter) && letter != u'j') {
            *error = QStringLiteral("\"%1\" in %2 is not a date field (the fields are %Y %m %d %H %M %S and %j; "
                                    "%% gives a %)")
                         .arg(pattern.mid(i, 2), pattern);
            return std::nullopt;
        }
        if (i < fileStart) {
            *error = QStringLiteral("the date fields of %1 belong in the file's name, not its folder").arg(pattern);
            return std::nullopt;
        }
        name.hasFields = true;
        ++i;
    }
    return name;
}

QString DatedName::at(const QDateTime &when) const
{
    QString name;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        // A trailing % is copied as it stands, in step with parse, which refuses it.
        if (pattern[i] != u'%' || i + 1 == pattern.size()) {
            name += pattern[i];
            continue;
        }
        const QChar letter = pattern[++i];
        if (letter == u'%')
            name += u'%';
        else if (letter == u'j')
            name += QStringLiteral("%1").arg(when.date().dayOfYear(), 3, 10, QLatin1Char('0'));
        else
            name += when.toString(QLatin1String(fieldOf(letter)->format));
    }
    return name;
}

QString DatedName::wildcard() const
{
    QString glob;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        if (c == u'%' && i + 1 < pattern.size()) {
            // Each field becomes * and %% becomes [%]. Glob characters in the literal text are
            // bracketed so they match only themselves: "%Y_[a].xls" gives "*_[[]a].xls".
            glob += pattern[++i] == u'%' ? QStringLiteral("[%]") : QStringLiteral("*");
        } else if (c == u'*' || c == u'?' || c == u'[') {
            glob += u'[' + c + u']';
        } else {
            glob += c;
        }
    }
    return glob;
}

std::optional<TableRotation> TableRotation::parse(const QString &text, QString *error)
{
    TableRotation rotation;
    if (text == u"daily") {
        rotation.every = Every::Day;
        return rotation;
    }
    if (text == u"hourly") {
        rotation.every = Every::Hour;
        return rotation;
    }
    bool number = false;
    rotation.rows = text.toLongLong(&number);
    if (!number || rotation.rows < 1 || text.startsWith(u'+')) {
        *error = QStringLiteral("--rotate is daily, hourly or a number of rows (1 or more), not \"%1\"").arg(text);
        return std::nullopt;
    }
    rotation.every = Every::Rows;
    return rotation;
}

bool TableRotation::due(const QDateTime &started, qint64 rowsInTable, const QDateTime &now) const
{
    switch (every) {
    // Calendar dates are compared, so a table started at 23:59 rotates a minute later.
    case Every::Day: return now.date() != started.date();
    case Every::Hour: return now >= nextHourAfter(started);
    // With rows set to 100, a table holding 100 rows is due, so the 101st reading goes into the
    // next table.
    case Every::Rows: return rowsInTable >= rows;
    case Every::Never: break;
    }
    return false;
}

namespace {

bool Taken(const QString &name)
{
    const QFileInfo file(name);
    const QFileInfo partial(name + QStringLiteral(".partial"));
    // A dangling symlink does not exist, but it still counts as taken, as does the .partial file
    // of a save in progress.
    return file.exists() || file.isSymLink() || partial.exists() || partial.isSymLink();
}

} // namespace

QString FreeName(const QString &name)
{
    QString candidate = name;
    // Numbering starts at 2: with a.xls and a-2.xls taken, the result is a-3.xls.
    for (int number = 2; Taken(candidate); ++number)
        candidate = NumberedName(name, number);
    return candidate;
}

QString NumberedName(const QString &name, int number)
{
    const QFileInfo info(name);
    const QString file = info.fileName();
    const qsizetype dot = file.lastIndexOf(u'.');
    // A leading dot stays in the stem, so ".xls" numbered 2 gives ".xls-2", and "a.b.xls" gives
    // "a.b-2.xls".
    const QString stem = dot > 0 ? file.left(dot) : file;
    const QString extension = dot > 0 ? file.mid(dot) : QString();
    // A name with no folder gets ".", so "a.xls" becomes "./a-2.xls".
    return info.path() + u'/' + stem + QStringLiteral("-%1").arg(number) + extension;
}

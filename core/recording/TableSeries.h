#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// The name of a table file that may carry the date and time it was started
// at: "%Y-%m-%d_%H-%M-%S.xls". The fields are strftime's %Y (year), %m
// (month), %d (day), %H (hour), %M (minute), %S (second) and %j (day of the
// year), and %% for a "%" itself; they belong in the file's name, not its
// folder.
class DatedName
{
public:
    // nullopt, with the reason in `error`, for an unknown field or a field
    // in the folder.
    static std::optional<DatedName> parse(const QString &pattern, QString *error);

    // Whether the name has any date field.
    bool dated() const { return hasFields; }
    // The name for a table started at `when`.
    QString at(const QDateTime &when) const;
    // A wildcard pattern (QDir's) matching every name at() can give.
    QString wildcard() const;

private:
    QString pattern;
    bool hasFields = false;
};

// "a.xls" numbered 2 is "a-2.xls": a name taken gets the next number.
QString NumberedName(const QString &name, int number);
// `name`, or the first numbered name after it, that neither a file nor a
// table still being written ("NAME.partial", renamed to NAME when it ends)
// holds: what one output of a run writes never replaces another's.
QString FreeName(const QString &name);

// When a long run closes its table and goes on in the next: --rotate daily,
// hourly, or every so many rows.
struct TableRotation
{
    enum class Every { Never, Day, Hour, Rows };
    Every every = Every::Never;
    qint64 rows = 0;

    // nullopt, with the reason in `error`, for a text that is none of them.
    static std::optional<TableRotation> parse(const QString &text, QString *error);
    // Whether a table started at `started` and holding `rowsInTable` rows is
    // closed before the row of `now` is added.
    bool due(const QDateTime &started, qint64 rowsInTable, const QDateTime &now) const;
};

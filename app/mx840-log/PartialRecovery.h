#pragma once

#include <QString>

// The rows of a run that did not end (killed, a power cut, the machine out
// of memory) are in its partial file, "TABLE.partial". When no run holds
// that file's lock any more, its whole rows become a complete table beside
// TABLE, named "TABLE-NAME.recovered-<time of its last row>.EXT" in TABLE's
// layout (so --open reads it), never replacing a file; a partial file that
// holds no row is removed. One that is not a regular file of ours, or whose
// lines are not a table's, is set aside whole as "TABLE.unreadable-<time>"
// and the run goes on.
struct PartialRecovery
{
    enum class Outcome { NoFile, Held, Recovered, Empty, SetAside, Failed };
    Outcome outcome = Outcome::NoFile;
    QString table; // the recovered table, or the name it was set aside under
    qint64 rows = 0;
    QString error; // why it failed, with the system's message; why it was set aside

    static PartialRecovery of(const QString &partial);
    // What the run says about it, or nothing.
    QString news(const QString &partial) const;
};

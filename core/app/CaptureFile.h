#pragma once

#include "core/watch/Capture.h"

#include <QByteArray>
#include <QString>

#include <optional>

// One capture's file, written as its rows come: made new under its name
// (never over another file, nor through a link), with the table's header,
// each row added reaching the disk by the next flush. A crash leaves the rows
// flushed before it, a readable table cut short; a capture never holds more
// than the rows between two flushes in memory.
class CaptureFile
{
public:
    CaptureFile() = default;
    ~CaptureFile();
    CaptureFile(const CaptureFile &) = delete;
    CaptureFile &operator=(const CaptureFile &) = delete;

    // Makes the file with its header; false with the reason when it cannot.
    bool create(const QString &name);
    // The file is not to be made, for the reason given: its rows are counted.
    void refuse(const QString &name, const QString &why);
    void add(const CapturedRow &row);
    // Puts the rows added so far on the disk. After a failure every row is
    // counted, none written.
    bool flush();
    // The last rows on the disk, the file closed; false when any row did not
    // reach it, or the file is no longer there. A file that failed keeps the
    // rows that reached it (the reason says how many), or goes when none did.
    bool close();

    const QString &fileName() const { return name; }
    qsizetype rows() const { return rowCount; }
    std::optional<qint64> firstWallMilliseconds() const { return first; }
    std::optional<qint64> lastWallMilliseconds() const { return last; }
    const QString &errorString() const { return error; }

private:
    bool writeWhole(const QByteArray &bytes);
    bool failWith(int errorNumber, const QString &what = {});

    QString name;
    int fd = -1;
    qint64 committed = 0; // bytes of whole lines in the file
    QByteArray pending;
    qsizetype pendingRows = 0;
    qsizetype rowsOnDisk = 0;
    qsizetype rowCount = 0;
    std::optional<qint64> first;
    std::optional<qint64> last;
    QString error;
};

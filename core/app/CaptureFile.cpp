/*
 * Writes one capture's rows to a new file as they arrive. create opens the file exclusively and
 * writes the header; add counts each row and buffers its line; flush appends what is buffered;
 * close flushes, checks that the file is still linked, closes it, then either removes a file with
 * no row on disk or notes how many rows reached it. The first error sticks and stops all further
 * writing, while rows are still counted and their times kept.
 */
#include "core/app/CaptureFile.h"

#include "core/common/LineAppend.h"
#include "core/recording/TableFiles.h"

#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

CaptureFile::~CaptureFile()
{
    if (fd >= 0)
        ::close(fd);
}

bool CaptureFile::failWith(int errorNumber, const QString &what)
{
    // Only the first error is kept; later failures still return false.
    if (error.isEmpty())
        error =
            what.isEmpty() ? qt_error_string(errorNumber) : what + QStringLiteral(": ") + qt_error_string(errorNumber);
    return false;
}

bool CaptureFile::create(const QString &fileName)
{
    name = fileName;
    // O_EXCL refuses an existing name and O_NOFOLLOW a symbolic link; on failure fd stays
    // negative, so add, flush and close write nothing.
    fd = ::open(QFile::encodeName(name).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
        return failWith(errno, name);
    return writeWhole(TableHeaderLine(ReadingTable::FieldNames()));
}

void CaptureFile::refuse(const QString &fileName, const QString &why)
{
    name = fileName;
    error = why;
}

void CaptureFile::add(const CapturedRow &row)
{
    ++rowCount;
    // first is set by the first row only, last by every row, so the times span rows that were
    // never written too.
    if (!first)
        first = row.wallMilliseconds;
    last = row.wallMilliseconds;
    if (fd < 0 || !error.isEmpty())
        return;
    // Each row goes through a one-row table so that its line has TableRowLine's form.
    ReadingTable one(4);
    one.append(row.row);
    pending += TableRowLine(one, 0);
    ++pendingRows;
}

bool CaptureFile::flush()
{
    // With no file or an earlier error, nothing is written; the result only says whether an error
    // is held.
    if (fd < 0 || !error.isEmpty())
        return error.isEmpty();
    if (pending.isEmpty())
        return true;
    const bool written = writeWhole(pending);
    if (written)
        rowsOnDisk += pendingRows;
    // Cleared even after a failed write, so the buffer never outgrows one flush's rows and those
    // rows are not retried.
    pending.clear();
    pendingRows = 0;
    return written;
}

bool CaptureFile::writeWhole(const QByteArray &bytes)
{
    // committed tells AppendWholeLines how many bytes of whole lines are already in the file, and
    // it advances only on success.
    if (const int failure = AppendWholeLines(fd, bytes, committed))
        return failWith(failure, name);
    committed += bytes.size();
    return true;
}

bool CaptureFile::close()
{
    if (fd < 0)
        return error.isEmpty();
    flush();
    // Removed while it was written (its folder taken away): the rows went nowhere.
    struct stat status
    {};
    // A link count of 0 means the file's last name went while it was open.
    if (::fstat(fd, &status) == 0 && status.st_nlink == 0 && error.isEmpty())
        error = QStringLiteral("%1 was removed while the capture was written").arg(name);
    const bool closed = ::close(fd) == 0;
    fd = -1;
    if (!closed)
        failWith(errno, name);
    if (error.isEmpty())
        return true;
    // What did reach the disk is kept, and said; a file without a row is not.
    if (rowsOnDisk == 0)
        QFile::remove(name);
    else
        error += QStringLiteral("; the first %1 rows are in the file").arg(rowsOnDisk);
    return false;
}

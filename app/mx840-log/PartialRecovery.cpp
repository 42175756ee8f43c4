#include "PartialRecovery.h"

#include "core/recording/ReadingTable.h"
#include "core/recording/TableFiles.h"

#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr qsizetype kPartialSuffix = 8; // ".partial"

// The file's whole lines, and how many there are: a write cut short by a
// crash leaves part of a line (or, after a power cut, zeros) behind the last
// one.
bool readWholeLines(int fd, QByteArray *whole, qint64 *lines)
{
    char buffer[1 << 16];
    QByteArray all;
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        all.append(buffer, n);
    }
    *whole = all.left(all.lastIndexOf('\n') + 1);
    *lines = whole->count('\n');
    return true;
}

// Whether the lines are a table's header and rows, as this program writes
// them: anything else (another program's file, a disk's garbage) is not
// turned into a table that Open would refuse.
bool readableAsRows(const QByteArray &lines)
{
    auto buffer = std::make_unique<QBuffer>();
    buffer->setData(lines);
    if (!buffer->open(QIODevice::ReadOnly))
        return false;
    ReadingTable table;
    return TableLoad(std::move(buffer), TableLayout::Text, table).run() == TableFileJob::Status::Done;
}

// "DIR/readings.xls" -> "DIR/readings.xls.unreadable-20261212-031500", with
// "-2", "-3"... for a name already taken.
QString unreadableName(const QString &target, const QDateTime &lastWrite, int attempt)
{
    return target + QStringLiteral(".unreadable-") + lastWrite.toString(QStringLiteral("yyyyMMdd-HHmmss")) +
           (attempt > 1 ? QStringLiteral("-%1").arg(attempt) : QString());
}

// "DIR/readings.xls" -> "DIR/readings.recovered-20261212-031500.xls", with
// "-2", "-3"... before the extension for a name already taken.
QString recoveredName(const QString &target, const QDateTime &lastWrite, int attempt)
{
    const QFileInfo info(target);
    const QString name = info.fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString stem = dot > 0 ? name.left(dot) : name;
    const QString extension = dot > 0 ? name.mid(dot) : QString();
    const QString tag = QStringLiteral(".recovered-") + lastWrite.toString(QStringLiteral("yyyyMMdd-HHmmss")) +
                        (attempt > 1 ? QStringLiteral("-%1").arg(attempt) : QString());
    return info.path() + u'/' + stem + tag + extension;
}

void syncFolderOf(const QString &file)
{
    const int folder =
        ::open(QFile::encodeName(QFileInfo(file).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
}

// A text table: the partial file itself, renamed where no file is.
bool moveText(const QString &partial, const QString &candidate, int *error)
{
    if (::renameat2(AT_FDCWD, QFile::encodeName(partial).constData(), AT_FDCWD,
                    QFile::encodeName(candidate).constData(), RENAME_NOREPLACE) == 0)
        return true;
    *error = errno;
    return false;
}

// An XML table: the partial file's rows, saved in the layout.
bool saveXml(const QString &partial, const QString &candidate, int *error, QString *why)
{
    if (QFileInfo::exists(candidate)) {
        *error = EEXIST;
        return false;
    }
    ReadingTable table;
    TableLoad load(partial, table);
    if (load.run() != TableFileJob::Status::Done) {
        *why = load.errorString();
        return false;
    }
    TableSave save(table, ReadingTable::FieldNames(), candidate);
    if (save.run() != TableFileJob::Status::Done) {
        *why = save.errorString();
        return false;
    }
    return QFile::remove(partial);
}

// The file (or the link) itself, renamed whole where no file is; its
// contents, or a link's target, untouched.
PartialRecovery setAside(const QString &partial, const QDateTime &lastWrite, const QString &why)
{
    PartialRecovery result;
    result.outcome = PartialRecovery::Outcome::Failed;
    result.error = why;
    const QString target = partial.chopped(kPartialSuffix);
    for (int attempt = 1; attempt < 1000; ++attempt) {
        const QString candidate = unreadableName(target, lastWrite, attempt);
        int error = 0;
        if (moveText(partial, candidate, &error)) {
            result.outcome = PartialRecovery::Outcome::SetAside;
            result.table = candidate;
            syncFolderOf(candidate);
            return result;
        }
        if (error != EEXIST) {
            result.error = why + QStringLiteral(", and it could not be set aside: ") + qt_error_string(error);
            return result;
        }
    }
    return result;
}

} // namespace

PartialRecovery PartialRecovery::of(const QString &partial)
{
    PartialRecovery result;
    const QByteArray name = QFile::encodeName(partial);
    // Only a regular file of ours is ever opened for writing: a link (to a
    // file of someone else's), a FIFO or a device is set aside as it is.
    struct stat link = {};
    if (::lstat(name.constData(), &link) != 0) {
        result.outcome = errno == ENOENT ? Outcome::NoFile : Outcome::Failed;
        result.error = qt_error_string(errno);
        return result;
    }
    const QDateTime linkChanged = QDateTime::fromSecsSinceEpoch(link.st_mtim.tv_sec);
    if (!S_ISREG(link.st_mode))
        return setAside(partial, linkChanged, QStringLiteral("it is not a regular file"));
    if (link.st_uid != ::geteuid())
        return setAside(partial, linkChanged, QStringLiteral("it belongs to another user"));
    const int fd = ::open(name.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        result.outcome = errno == ENOENT ? Outcome::NoFile : Outcome::Failed;
        result.error = qt_error_string(errno);
        return result;
    }
    // Held while it is recovered, so that two runs starting together do
    // not both take it.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        result.outcome = errno == EWOULDBLOCK ? Outcome::Held : Outcome::Failed;
        result.error = qt_error_string(errno);
        ::close(fd);
        return result;
    }
    struct stat status = {};
    QByteArray whole;
    qint64 lines = 0;
    if (::fstat(fd, &status) != 0 || status.st_ino != link.st_ino || !readWholeLines(fd, &whole, &lines)) {
        result.outcome = Outcome::Failed;
        result.error = qt_error_string(errno);
        ::close(fd);
        return result;
    }
    const QDateTime lastWrite = QDateTime::fromSecsSinceEpoch(status.st_mtim.tv_sec);
    if (lines > 0 && !readableAsRows(whole)) {
        ::close(fd);
        return setAside(partial, lastWrite, QStringLiteral("it cannot be read as rows"));
    }
    if (whole.size() < status.st_size && (::ftruncate(fd, whole.size()) != 0 || ::fdatasync(fd) != 0)) {
        result.outcome = Outcome::Failed;
        result.error = qt_error_string(errno);
        ::close(fd);
        return result;
    }
    result.rows = qMax<qint64>(lines - 1, 0); // the header
    if (result.rows == 0) {
        result.outcome = QFile::remove(partial) ? Outcome::Empty : Outcome::Failed;
        ::close(fd);
        return result;
    }
    const QString target = partial.chopped(kPartialSuffix);
    result.outcome = Outcome::Failed;
    for (int attempt = 1; attempt < 1000; ++attempt) {
        const QString candidate = recoveredName(target, lastWrite, attempt);
        int error = 0;
        QString why;
        const bool moved = TableLayoutOf(target) == TableLayout::Xml ? saveXml(partial, candidate, &error, &why)
                                                                     : moveText(partial, candidate, &error);
        if (moved) {
            result.outcome = Outcome::Recovered;
            result.table = candidate;
            syncFolderOf(candidate);
            break;
        }
        if (error != EEXIST) {
            result.error = why.isEmpty() ? qt_error_string(error) : why;
            break;
        }
    }
    ::close(fd);
    return result;
}

QString PartialRecovery::news(const QString &partial) const
{
    const QString absolute = QFileInfo(partial).absoluteFilePath();
    switch (outcome) {
    case Outcome::Recovered:
        return QStringLiteral("%1 held %2 rows of a run that did not end (killed, or the power was cut); "
                              "they are kept in %3")
            .arg(absolute)
            .arg(rows)
            .arg(QFileInfo(table).absoluteFilePath());
    case Outcome::Empty: return QStringLiteral("%1 held no rows of a run that did not end; removed").arg(absolute);
    case Outcome::SetAside:
        return QStringLiteral("%1 is not the rows of a run that did not end (%2): set aside whole as %3")
            .arg(absolute, error, QFileInfo(table).absoluteFilePath());
    default: return {};
    }
}

#include "platform/session/PrivateFolders.h"

#include <QFile>
#include <QFileInfo>

namespace {

// Mount points in /proc/self/mountinfo write a blank, a tab, a newline and
// a backslash as \ooo.
QByteArray unescaped(const QByteArray &field)
{
    QByteArray out;
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            bool ok = false;
            const int code = field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok) {
                out += char(code);
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    return out;
}

// The folder the file is in, with its links followed as far as it exists.
QByteArray folderOf(const QString &file)
{
    QString folder = QFileInfo(file).absolutePath();
    while (!QFileInfo::exists(folder) && folder != u"/")
        folder = QFileInfo(folder).path();
    return QFile::encodeName(QFileInfo(folder).canonicalFilePath());
}

bool contains(const QByteArray &mountPoint, const QByteArray &path)
{
    return mountPoint == "/" || path == mountPoint || path.startsWith(mountPoint + '/');
}

} // namespace

std::optional<QString> LostWhenTheServiceStops(const QString &file)
{
    QFile mounts(QStringLiteral("/proc/self/mountinfo"));
    if (!mounts.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray path = folderOf(file);
    // The last mount over the path is the one it is on.
    QByteArray root;
    QByteArray on;
    // Files in /proc have no size: read to the end, not by atEnd().
    for (const QByteArray &line : mounts.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() < 5)
            continue;
        const QByteArray mountPoint = unescaped(fields[4]);
        if (contains(mountPoint, path) && mountPoint.size() >= on.size()) {
            on = mountPoint;
            root = unescaped(fields[3]);
        }
    }
    if (!root.contains("/systemd-private-"))
        return std::nullopt;
    return QStringLiteral("%1 is in the service's private %2, which systemd removes when the service stops; "
                          "write into its state folder (/var/lib/mx840-log) instead")
        .arg(file, QFile::decodeName(on));
}

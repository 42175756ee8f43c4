/*
 * Finds the outputs of a run that would land on one file, or on a file the run reads. resolvedPath
 * gives each name its real path: symbolic links are followed and the folder is made canonical.
 * identityOf then stats that path into a FileIdentity. Two identities are compared by device and
 * inode when both files exist, and by path otherwise; a character device matches nothing.
 * ClashingOutputs first checks every pair of outputs, then every output against every input, and
 * returns the first clash as a message.
 */
#include "OutputFiles.h"

#include "LogOptions.h"
#include "TableOut.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>

#include <sys/stat.h>

namespace {

// A file as the system would reach it: symbolic links followed, the folder
// made canonical. A dangling link counts as the file it names, though a
// writer would replace the link itself: refusing such a pair loses nothing.
struct FileIdentity
{
    QString path;
    dev_t device = 0;
    ino_t inode = 0;
    bool exists = false;
    bool characterDevice = false; // a terminal, /dev/null: several outputs may share one

    bool operator==(const FileIdentity &other) const
    {
        // Character devices never clash, so --stats and --export may both be /dev/null.
        if (characterDevice || other.characterDevice)
            return false;
        // When either file is missing, the paths are compared, so two names for a file not yet
        // made still clash.
        return exists && other.exists ? device == other.device && inode == other.inode : path == other.path;
    }
};

QString resolvedPath(const QString &name)
{
    QFileInfo info(name);
    // The 40-hop cap stops a loop of links; the loop then leaves `info` on one of its links.
    for (int hops = 0; info.isSymLink() && hops < 40; ++hops)
        info = QFileInfo(info.symLinkTarget());
    // canonicalFilePath is empty when the folder does not exist, so the cleaned absolute path is
    // used instead.
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    return folder.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : folder + u'/' + info.fileName();
}

FileIdentity identityOf(const QString &name)
{
    // Only the path is set here; exists stays false unless stat succeeds.
    FileIdentity identity{resolvedPath(name)};
    struct stat status = {};
    if (::stat(QFile::encodeName(identity.path).constData(), &status) == 0) {
        identity.exists = true;
        identity.device = status.st_dev;
        identity.inode = status.st_ino;
        identity.characterDevice = S_ISCHR(status.st_mode);
    }
    return identity;
}

struct NamedFile
{
    QString what; // the option, as the message names it
    QString name;
    FileIdentity identity;
};

NamedFile named(const QString &what, const QString &name)
{
    return {what, name, identityOf(name)};
}

} // namespace

std::optional<QString> ClashingOutputs(const LogOptions &options)
{
    QList<NamedFile> outputs;
    if (!options.out.isEmpty()) {
        outputs << named(QStringLiteral("--out"), options.out);
        // The partial file counts as an output, so no other output may share it.
        if (const QString partial = TableOut::partialFileOf(options.out); !partial.isEmpty())
            outputs << named(QStringLiteral("the partial file of --out"), partial);
    }
    if (!options.statsFile.isEmpty())
        outputs << named(QStringLiteral("--stats"), options.statsFile);
    if (!options.exportFile.isEmpty())
        outputs << named(QStringLiteral("--export"), options.exportFile);
    // Each pair is checked once; three outputs give the pairs (0,1), (0,2) and (1,2).
    for (qsizetype i = 0; i < outputs.size(); ++i) {
        for (qsizetype j = i + 1; j < outputs.size(); ++j) {
            if (outputs[i].identity == outputs[j].identity)
                return QStringLiteral("%1 %2 and %3 %4 are the same file: give each output a file of its own")
                    .arg(outputs[i].what, outputs[i].name, outputs[j].what, outputs[j].name);
        }
    }
    // What the run reads stays as it was; only --out may extend an --open table.
    QList<NamedFile> inputs;
    for (const QString &name : options.open)
        inputs << named(QStringLiteral("--open"), name);
    // The file is named --replay input for a replay, and otherwise --simulate input when it is
    // given.
    if (options.source == LogOptions::Source::Replay || !options.file.isEmpty())
        inputs << named(options.source == LogOptions::Source::Replay ? QStringLiteral("--replay")
                                                                     : QStringLiteral("--simulate"),
                        options.file);
    if (!options.picture.isEmpty())
        inputs << named(QStringLiteral("--picture"), options.picture);
    for (const NamedFile &output : outputs) {
        for (const NamedFile &input : inputs) {
            if (output.what == u"--out" && input.what == u"--open")
                continue;
            // An input that does not exist is skipped, even when its path matches an output's.
            if (input.identity.exists && input.identity == output.identity)
                return QStringLiteral("%1 %2 would overwrite %3 %4, which the run reads")
                    .arg(output.what, output.name, input.what, input.name);
        }
    }
    return std::nullopt;
}

#include "CableChoice.h"
#include "LiveRun.h"
#include "LogOptions.h"
#include "OutputFiles.h"
#include "ReplayRun.h"
#include "RunOutput.h"
#include "platform/session/RuntimeFolder.h"
#include "platform/signals/TerminationSignals.h"

#include <QCoreApplication>
#include <QFile>

#include <csignal>
#include <cstdio>
#include <optional>

namespace {

// The arguments as text, or a message for one that does not survive the way
// back to bytes: a file name must reach the file system as it was given.
std::optional<QStringList> argumentsOf(int argc, char *argv[], QString *error)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i) {
        const QByteArray bytes(argv[i]);
        const QString text = QFile::decodeName(bytes);
        if (QFile::encodeName(text) != bytes) {
            QByteArray shown;
            for (const char c : bytes)
                shown += quint8(c) < 0x80 ? QByteArray(1, c) : "\\x" + QByteArray::number(quint8(c), 16);
            *error = QStringLiteral("the argument \"%1\" is not valid in the system's encoding (UTF-8); "
                                    "give file names that are")
                         .arg(QString::fromLatin1(shown));
            return std::nullopt;
        }
        arguments << text;
    }
    return arguments;
}

} // namespace

int main(int argc, char *argv[])
{
    RemoveTemporaryFilesOnTermination();
    // A closed pipe or a file size limit is an error to report, not a death.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    QString error;
    const std::optional<QStringList> arguments = argumentsOf(argc, argv, &error);
    std::optional<LogOptions> options = arguments ? ParseLogOptions(*arguments, &error) : std::nullopt;
    if (const std::optional<QString> clash = options ? ClashingOutputs(*options) : std::nullopt) {
        error = *clash;
        options.reset();
    }
    UsePrivateRuntimeFolder();
    const QCoreApplication application(argc, argv);
    if (!options) {
        say(error);
        std::fputs("Try 'mx840-log --help' for more information.\n", stderr);
        return kExitBadInput;
    }
    if (options->help) {
        std::fputs(LogUsage().constData(), stdout);
        return 0;
    }
    if (options->version) {
        std::puts("mx840-log " MX840_VERSION);
        return 0;
    }
    if (options->list)
        return listInterfaces(*options);
    switch (options->source) {
    case LogOptions::Source::Replay: return replay(*options);
    case LogOptions::Source::None: return convert(*options);
    default: return live(*options);
    }
}

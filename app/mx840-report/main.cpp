// The report engine of mx840-log: makes the report of a table file, exports
// it and prints it, with the window's renderer. mx840-log runs it once before
// a run (--check: can the report be made?) and once after (the report itself),
// so that mx840-log itself needs no graphics library.
#include "core/common/WholeFile.h"
#include "core/recording/ReadingTable.h"
#include "core/recording/TableFiles.h"
#include "gui/reports/QueuePrint.h"
#include "gui/reports/ReportExport.h"
#include "gui/reports/ReportRenderer.h"
#include "platform/print/PrintQueue.h"
#include "platform/session/RuntimeFolder.h"
#include "platform/session/SessionBus.h"
#include "platform/signals/TerminationSignals.h"

#include <QFile>
#include <QGuiApplication>
#include <QStringList>

#include <csignal>
#include <cstdio>
#include <optional>

namespace {

constexpr int kUsage = 2;
constexpr int kFailed = 3;

struct ReportJob
{
    bool check = false;
    ReportStyle style = ReportStyle::Data;
    QString table;
    QString picture;
    QString exportFile;
    std::optional<QString> printQueue;
};

int failWith(const QString &message, int status)
{
    std::fprintf(stderr, "%s\n", qPrintable(message));
    return status;
}

std::optional<ReportStyle> styleOf(const QString &name)
{
    if (name == u"data")
        return ReportStyle::Data;
    if (name == u"graph")
        return ReportStyle::Graph;
    if (name == u"both")
        return ReportStyle::Both;
    return std::nullopt;
}

std::optional<ReportJob> parse(const QStringList &arguments)
{
    ReportJob job;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        if (argument == u"--check") {
            job.check = true;
        } else if (argument.startsWith(u"--print=")) {
            job.printQueue = argument.mid(8);
        } else if (!hasValue) {
            return std::nullopt;
        } else if (argument == u"--style") {
            const std::optional<ReportStyle> style = styleOf(arguments[++i]);
            if (!style)
                return std::nullopt;
            job.style = *style;
        } else if (argument == u"--table") {
            job.table = arguments[++i];
        } else if (argument == u"--picture") {
            job.picture = arguments[++i];
        } else if (argument == u"--export") {
            job.exportFile = arguments[++i];
        } else {
            return std::nullopt;
        }
    }
    if (job.check == !job.table.isEmpty())
        return std::nullopt;
    if (!job.exportFile.isEmpty() && !ReportFileFormatOf(job.exportFile))
        return std::nullopt;
    return job;
}

// What can be known before the run: the export file can be written, the
// queue takes jobs, a graph report has a picture that can be read.
int check(const ReportJob &job, QImage *picture)
{
    QString why;
    if (!job.exportFile.isEmpty() && !WholeFile::canWrite(job.exportFile, &why))
        return failWith(QStringLiteral("cannot export the report to %1: %2").arg(job.exportFile, why), kFailed);
    if (job.printQueue && !PrintQueue::takesJobs(*job.printQueue, &why))
        return failWith(QStringLiteral("cannot print the report: %1").arg(why), kFailed);
    if (job.style == ReportStyle::Data)
        return 0;
    if (job.picture.isEmpty())
        return failWith(QStringLiteral(" Warning:Please select graph to print! "), kFailed);
    *picture = ReadReportPicture(job.picture, &why);
    if (picture->isNull())
        return failWith(QStringLiteral("cannot read the picture %1: %2").arg(job.picture, why), kFailed);
    return 0;
}

int write(const ReportJob &job, const QImage &picture)
{
    ReadingTable table;
    TableLoad load(job.table, table);
    if (load.run() != TableFileJob::Status::Done)
        return failWith(QStringLiteral("cannot read the table %1: %2").arg(job.table, load.errorString()), kFailed);
    const std::unique_ptr<ReportRenderer> report = ReportOfTable(job.style, table, picture);
    if (!job.exportFile.isEmpty()) {
        ReportExport out(*report, job.exportFile, *ReportFileFormatOf(job.exportFile));
        if (out.run() != SlicedJob::Status::Done)
            return failWith(QStringLiteral("cannot export the report to %1: %2").arg(job.exportFile, out.errorString()),
                            kFailed);
    }
    if (job.printQueue) {
        QueuePrint print(*report, *job.printQueue, 1, report->pageCount());
        if (print.run() != SlicedJob::Status::Done)
            return failWith(QStringLiteral("cannot print the report: %1").arg(print.errorString()), kFailed);
    }
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    // A signal ends the report at once, without the files it was writing.
    RemoveTemporaryFilesOnTermination();
    // A file size limit is an error to report, not a death.
    std::signal(SIGXFSZ, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);
    UsePrivateRuntimeFolder();
    DoNotAutolaunchSessionBus();
    // Painting a report needs fonts, so a GUI application, which is given
    // no screen: reports are painted off screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Read before Qt sees them: Qt takes some options (-style, -session...)
    // for itself.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QFile::decodeName(argv[i]);
    QGuiApplication application(argc, argv);
    const std::optional<ReportJob> job = parse(arguments);
    if (!job)
        return failWith(QStringLiteral("usage: mx840-report (--check | --table TABLE) --style data|graph|both "
                                       "[--picture FILE] [--export FILE] [--print=QUEUE]"),
                        kUsage);
    QImage picture;
    if (const int status = check(*job, &picture))
        return status;
    return job->check ? 0 : write(*job, picture);
}

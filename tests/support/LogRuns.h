/*
 * Helpers for tests that run the mx840-log program named by MX840_LOG and feed it replay files.
 * runLog starts the program and collects its exit code and both output streams. replayOf encodes
 * readings as meter frames written as input report lines, writeFile puts that text in a temporary
 * directory, and contents reads a result file back.
 */
#pragma once

#include "core/link/InputReportText.h"
#include "core/link/MeterFrame.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QProcess>
#include <QTemporaryDir>

#include <cmath>

// Runs of mx840-log (named by MX840_LOG) and the replays they read.

struct Run
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

inline Run runLog(const QStringList &arguments)
{
    QProcess process;
    process.start(qEnvironmentVariable("MX840_LOG"), arguments);
    if (!process.waitForStarted() || !process.waitForFinished(60000))
        return {-1, {}, "mx840-log did not run (MX840_LOG names it)"};
    // A crash counts as exit code -1, the same as a failure to start or a run longer than 60
    // seconds.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAllStandardOutput(),
            process.readAllStandardError()};
}

inline QByteArray contents(const QString &path)
{
    QFile file(path);
    // A missing or unreadable file gives an empty array.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline QString writeFile(const QTemporaryDir &dir, const QByteArray &text)
{
    const QString path = dir.filePath(QStringLiteral("replay.txt"));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(text);
    return path;
}

// A replay of frames showing `readings` (five digits, the point after the
// third), a tick after every third frame.
inline QByteArray replayOf(const QList<QByteArray> &readings)
{
    QByteArray replay;
    for (qsizetype i = 0; i < readings.size(); ++i) {
        for (const QByteArray &report : SplitIntoReports(EncodeMeterFrame(LcdImageOf(readings[i], 3))))
            replay +=
                InputReportText(0, reinterpret_cast<const quint8 *>(report.constData()), quint16(report.size())) + '\n';
        // With i % 3 == 2 the tick follows frames 3, 6 and 9, so a trailing partial group of
        // readings gets no tick.
        if (i % 3 == 2)
            replay += "tick\n";
    }
    return replay;
}

inline QList<QByteArray> wanderingReadings(int count)
{
    QList<QByteArray> readings;
    for (int i = 0; i < count; ++i) // 0.00 .. 199.99, crossing 10 and 100 back and forth
        readings << QByteArray::number(int(10000 + 9999 * std::sin(i * 0.37) + 500 * std::sin(i * 2.9)))
                        .rightJustified(5, '0');
    return readings;
}

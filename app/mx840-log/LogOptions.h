#pragma once

#include "RowFormat.h"
#include "core/app/StartUp.h"
#include "core/publish/MqttTarget.h"
#include "core/recording/TableSeries.h"
#include "core/reports/ReportLayout.h"
#include "core/watch/Capture.h"
#include "core/watch/Limits.h"
#include "platform/web/ServeAddress.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QString>
#include <QStringList>

#include <optional>

// What mx840-log was asked to do.
struct LogOptions
{
    // None: only table files are opened and saved.
    enum class Source { Cable, Simulated, Replay, None };
    Source source = Source::Cable;
    QString file;              // the replay file, or the file the simulated meter plays
    bool list = false;         // only list the HID interfaces found
    QString device;            // the cable's node; empty: the cable found by its name
    bool waitForCable = false; // a cable not there at the start is waited for
    bool trace = false;
    bool help = false;
    bool version = false;
    RowFormat format = RowFormat::Tsv; // of the rows printed
    // The record policy, as the window starts with it unless told otherwise.
    bool repeat = true;
    std::optional<QString> interval; // the sampling interval on, with this many seconds
    qint32 limit = StartUp::RecordLimit;
    // Table files: opened into the table before the source runs, in order; the
    // table saved at the end.
    QStringList open;
    QString out;
    DatedName outName;    // out, with its date fields
    TableRotation rotate; // when a long run goes on in the next table
    // A report of the table at the end, exported to a file, printed, or both.
    std::optional<ReportStyle> report;
    QString picture;
    QString exportFile;
    std::optional<QString> printQueue; // empty: the default queue
    // Every recorded row published to an MQTT broker, at most this many waiting.
    std::optional<MqttTarget> mqtt;
    qsizetype mqttQueue = 1000000;
    // Limits on the current reading: raises and clears are printed (and run
    // `onAlarm` through the shell); the statistics of the rows written at the end.
    LimitSettings limits;
    QString onAlarm;
    QString statsFile;
    // Triggered capture: the rows around each excursion in a file of their own.
    CaptureSettings capture;
    // The read-only web page and API, while the run lasts.
    std::optional<ServeAddress> serve;
    QByteArrayList serveNames;   // host names it is reached by, besides addresses
    QByteArrayList serveOrigins; // other sites whose pages may open the live feed
    std::optional<ServeAddress> modbus;
};

// The text of --help.
QByteArray LogUsage();

// nullopt with `error` set when the arguments (without the program name) are not understood.
std::optional<LogOptions> ParseLogOptions(const QStringList &arguments, QString *error);

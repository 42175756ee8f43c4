#pragma once

#include "Console.h"
#include "LogOptions.h"
#include "OutTables.h"
#include "ReportOut.h"
#include "RowFormat.h"
#include "RunWatch.h"
#include "core/app/MeterSession.h"
#include "core/app/SessionCapture.h"
#include "core/common/WallClock.h"
#include "platform/modbus/SessionModbus.h"
#include "platform/mqtt/MqttPublisher.h"
#include "platform/web/WebServer.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <memory>
#include <optional>

// What every kind of run shares: the printed rows, the table and report a
// run leaves behind, and the steps from its start to its end.

// Prints the rows a run records in the format asked for, each stamped with
// the moment its report was read (the row's Time).
class RowPrinter
{
public:
    RowPrinter(MeterSession &meter, LineOutput &lines, RowFormat rowFormat)
        : session(meter), output(lines), format(rowFormat)
    {}
    RowPrinter(const RowPrinter &) = delete;
    RowPrinter &operator=(const RowPrinter &) = delete;
    // The header line, for the formats that have one.
    void start(bool flush)
    {
        if (const std::optional<QByteArray> header = RowHeader(format))
            output.print(*header, flush);
    }
    // The news of a recorded row: it is printed (`print`) and published.
    void recorded(const SessionNews &news, bool print, bool flush)
    {
        const QDateTime recordedAt = wall.at(news.at.wallMilliseconds);
        const ReadingTable::Row row = session.cds1.row(news.row);
        if (print)
            output.print(RowLine(format, row, recordedAt, session.SysDecimalSep), flush);
        if (publisher)
            publisher->publish(RowLine(RowFormat::Jsonl, row, recordedAt, session.SysDecimalSep));
    }
    // Rows recorded go to `to` as well, as the JSON objects jsonl prints.
    void publishTo(MqttPublisher *to) { publisher = to; }

private:
    MeterSession &session;
    LineOutput &output;
    RowFormat format;
    WallClock wall;
    MqttPublisher *publisher = nullptr;
};

int tableOutFailure(const OutTables &out);

// What a run leaves behind besides its printed rows: the --out file and the report.
struct RunOutputs
{
    std::unique_ptr<OutTables> table;    // none without --out
    std::optional<ReportOut> report;     // none without --report
    std::unique_ptr<MqttPublisher> mqtt; // none without --mqtt
    std::unique_ptr<RunWatch> watch;
    std::unique_ptr<WebServer> web;          // none without --serve; reads the watch
    std::unique_ptr<SessionModbus> modbus;   // none without --modbus; reads the watch
    std::unique_ptr<SessionCapture> capture; // none without --capture
    bool live = false;                       // each line and row flushed as it comes
    bool tableFailed = false;                // a row could not be written to --out
};

// One run of mx840-log: the session, its outputs and their subscriptions to
// the session's outlet, and the end of the run. The sources (the cable, a
// replay, none) only open their input and feed reports to the session.
class Run
{
public:
    explicit Run(const LogOptions &options);
    Run(const Run &) = delete;
    Run &operator=(const Run &) = delete;

    // Starts the session as the window does, then sets the record policy up
    // as asked (a run with a source).
    void configure();
    // Before the run reads anything: the --open files loaded into the table,
    // in order, as the window's Open does; the outputs asked for, once it is
    // known they can be made (the --out file can be replaced, the report can
    // be made). Otherwise a status.
    int prepare();
    // Once the source is open: the --out table started, then the MQTT broker
    // told the run is "online", the header printed and the outputs
    // subscribed to the session's outlet in the order they act: a recorded
    // row is printed (unless --trace), published and counted; a shown frame
    // is traced (--trace), watched for the alarm, and its row goes to the
    // table, flushed at once in a `live` run and in batches otherwise.
    // Otherwise a status, with nothing left behind.
    int start(bool live);
    // Before a report that may record a row: a table that is due is closed
    // whole and the next one started with an empty table. False when either
    // failed (tableFailure() says it).
    bool rotateIfDue();
    // Whether a row could not be written to --out; tableFailure() says it.
    bool tableFailed() const { return outputs.tableFailed; }
    int tableFailure() const;
    // The end of every run: the table reaches the --out file, the report its
    // file, and the status says the first thing that went wrong.
    int finish(int status);
    // A run that ends without keeping its rows (bad input): the --out table
    // is left as it was, the broker hears the end. `status` is returned.
    int abandon(int status);

    const LogOptions &options;
    MeterSession session;
    LineOutput output;
    RunOutputs outputs;

private:
    RowPrinter rows;
    SessionOutlet::Subscription outputsFed; // last: the first to end
};

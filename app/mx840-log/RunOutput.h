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

// Prints what a run prints as the session tells it: each recorded row in
// the format asked for, stamped with the moment its report was read (the
// row's Time), or with --trace a line for each shown frame.
class RunPrinter
{
public:
    RunPrinter(MeterSession &meter, LineOutput &lines, const LogOptions &runOptions)
        : session(meter), output(lines), options(runOptions)
    {}
    RunPrinter(const RunPrinter &) = delete;
    RunPrinter &operator=(const RunPrinter &) = delete;
    // The header line, for the formats that have one; from then on the
    // session's news is printed, each line flushed at once in a `live` run.
    void start(bool live);

private:
    void recorded(const SessionNews &news);
    void traced(const SessionNews &news);

    MeterSession &session;
    LineOutput &output;
    const LogOptions &options;
    WallClock wall;
    bool flush = false;
    SessionOutlet::Subscription followed; // last: the first to end
};

// Publishes each recorded row to the broker as the JSON object jsonl prints.
class RowPublisher
{
public:
    RowPublisher(MeterSession &meter, MqttPublisher &to);
    RowPublisher(const RowPublisher &) = delete;
    RowPublisher &operator=(const RowPublisher &) = delete;

private:
    MeterSession &session;
    MqttPublisher &publisher;
    WallClock wall;
    SessionOutlet::Subscription followed; // last: the first to end
};

// The row of each shown frame that recorded one goes to the --out tables:
// written at once in a `live` run, in batches of about a megabyte otherwise
// (and whenever the input keeps the run waiting). After a row could not be
// written nothing more is.
class TableFeed
{
public:
    TableFeed(MeterSession &meter, OutTables &tables, bool live);
    TableFeed(const TableFeed &) = delete;
    TableFeed &operator=(const TableFeed &) = delete;
    bool failed() const { return rowFailed; }

private:
    void add(qsizetype row);

    const MeterSession &session;
    OutTables &out;
    const bool live;
    bool rowFailed = false;
    SessionOutlet::Subscription followed; // last: the first to end
};

// One run of mx840-log: the session and its outputs, each of which follows
// the session's outlet on its own, and the end of the run. The sources (the
// cable, a replay, none) only open their input and feed reports to the
// session.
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
    // be made), the watch of the alarm and the statistics, and the servers.
    // Otherwise a status.
    int prepare();
    // Once the source is open: the --out table started, then the MQTT broker
    // told the run is "online", the header printed and the outputs that
    // follow the rows started: a recorded row is printed (unless --trace),
    // published and counted; a shown frame is traced (--trace) and its row
    // goes to the table. Otherwise a status, with nothing left behind.
    int start(bool live);
    // Before a report that may record a row: a table that is due is closed
    // whole and the next one started with an empty table. False when either
    // failed (tableFailure() says it).
    bool rotateIfDue();
    // Whether a row could not be written to --out; tableFailure() says it.
    bool tableFailed() const { return tableFeed && tableFeed->failed(); }
    int tableFailure() const;
    // The rows recorded so far reach the --out file; false when they could not.
    bool flushTable() { return !table || table->flush(); }
    // Whether a web or Modbus server answers while the run reads.
    bool serving() const { return web || modbus; }
    // The end of every run: the table reaches the --out file, the report its
    // file, and the status says the first thing that went wrong.
    int finish(int status);
    // A run that ends without keeping its rows (bad input): the --out table
    // is left as it was, the broker hears the end. `status` is returned.
    int abandon(int status);

    const LogOptions &options;
    MeterSession session;
    LineOutput output;

private:
    int openTables();
    int prepareOutputs();
    int startModbus();
    int startServing();
    int startPublishing();
    void startCapture();
    int finishPublishing();
    bool finishCapture();

    std::unique_ptr<OutTables> table;    // none without --out
    std::optional<ReportOut> report;     // none without --report
    std::unique_ptr<MqttPublisher> mqtt; // none without --mqtt
    std::unique_ptr<RunWatch> watch;
    std::unique_ptr<WebServer> web;          // none without --serve
    std::unique_ptr<SessionModbus> modbus;   // none without --modbus
    std::unique_ptr<SessionCapture> capture; // none without --capture
    RunPrinter printer;
    std::unique_ptr<RowPublisher> rowPublisher; // none without --mqtt
    std::unique_ptr<TableFeed> tableFeed;       // none without --out
};

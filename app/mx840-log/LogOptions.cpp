/*
 * Turns the command line into LogOptions in two passes. readWords walks the arguments left to
 * right, finds each one in kOptions, refuses a second use of a once-only option, takes the value
 * the way the option's Takes says and hands it to the option's apply, which sets a field of
 * Parsing or refuses. combinationRefusal then weighs the options against each other in a fixed
 * order, and on the way may still set the source or rewrite the --out name. The same table, in the
 * same order, gives the --help text through LogUsage. The first refusal ends parsing, with its
 * reason left in the error.
 */
#include "LogOptions.h"

#include "core/recording/RecordPolicy.h"
#include "core/reports/ReportContent.h"

#include <cmath>

namespace {

// The head of --help. LogUsage follows it with every option's help in table order and then
// kUsageEnd, so a group heading shows only through the help text of the first option of its group.
const char kUsageIntro[] = "Usage: mx840-log [--cable | --simulate[=FILE] | --replay FILE] [OPTION]...\n"
                           "  or:  mx840-log --list [--device PATH]\n"
                           "  or:  mx840-log --open TABLE... [--out TABLE] [--report STYLE --export FILE]\n"
                           "  or:  mx840-log --open TABLE... --report STYLE --print [QUEUE]\n"
                           "\n"
                           "Records the meter's readings without a window, under the same record\n"
                           "policy as the window, and prints every recorded row: No, Time, Value and\n"
                           "Unit, separated by tabs unless --format says otherwise.\n"
                           "\n";

// The numbers here are the kExit constants of Console.h: 1 kExitNoLink, 2 kExitBadInput, 3
// kExitTableFile, 4 kExitOutput, 5 kExitUnpublished; a status that changes there has to change
// here too.
const char kUsageEnd[] = "\n"
                         "Exit status: 0 on success; 1 when no cable is found, it cannot be opened\n"
                         "(or the --device PATH is not a cable or cannot be looked at),\n"
                         "the meter stays silent until the link gives up, or the run ends while the\n"
                         "cable is failing; 2 for bad arguments (an option given twice, a file name\n"
                         "that is not valid UTF-8), a missing or unreadable file, or a malformed line\n"
                         "(the message names it);\n"
                         "3 when a table file cannot be opened (\"Failed to Load File!\") or saved,\n"
                         "the MQTT broker refuses the login or the TLS handshake at the start,\n"
                         "a row cannot be written (the run stops; every row written is kept), a\n"
                         "graph report has no picture or one that cannot be read (said before the\n"
                         "run starts), a printer queue is unknown or refuses the report, or a report\n"
                         "cannot be exported, or the --capture folder cannot be written (before\n"
                         "the run) or a capture could not be (the run goes on);\n"
                         "4 when standard output cannot be written (a closed pipe, a full disk):\n"
                         "printing stops, the run ends and the table is saved all the same;\n"
                         "5 when recorded rows were not published to the MQTT broker (it could\n"
                         "not be reached, or did not acknowledge them before the end).\n";

// What the options given so far have said.
struct Parsing
{
    // Filled one field at a time as each option applies; a field no option sets keeps the default
    // LogOptions gives it.
    LogOptions options;
    // Counted per word, not per option: "--simulate --simulate" counts 2 and is refused as two
    // sources although neither option is once-only. A count of 0 with --open given makes the run
    // sourceless.
    int sources = 0;   // --cable, --simulate and --replay given
    // Only once-only options are recorded here, spelled as typed; none of them takes NAME=VALUE,
    // so the spelling is exact. alarmRefusal and sharingRefusal look here to tell an option that
    // was given from a field left at its default.
    QStringList given; // the options that may be given once, as given
};

// How an option takes its value.
enum class Takes {
    // The value is an empty string and the index does not move.
    Nothing,
    // A missing next argument gives an empty value, which the option's apply then refuses with its
    // own message: a final "--format" gives: --format is one of tsv, csv or jsonl, not "". The
    // next argument is taken even when it starts with '-', so "--alarm-above -3" reads -3.
    Word,          // the next argument, empty when there is none
    // Refused with "needs a value" when there is no next argument; an empty string is taken and
    // left for apply to judge.
    Value,         // the next argument, which must be there
    NonEmptyValue, // the next argument, which must be there and not be empty
    FileName,      // the next argument, a file name (see fileNameAfter)
    // The next argument is taken unless it starts with '-'; otherwise the value is empty and that
    // argument is read next as an option of its own.
    OptionalWord,  // the next argument unless it is an option
};
// A once-only option is refused on its second appearance, checked against Parsing::given.
enum class Once { No, Yes };     // whether it may be given only once
// Only the option's first name is matched with '=' after it, and the value is everything after the
// first '='.
enum class Attached { No, Yes }; // whether it also takes its value as NAME=VALUE

// Sets the reason and returns false, so that an apply can refuse in a single return statement.
bool refuse(QString *error, const QString &why)
{
    *error = why;
    return false;
}

// The value of an option that takes a number: finite, and not negative where
// it is a duration or a distance.
enum class Sign { Any, NonNegative };
std::optional<double> numberOf(const QString &option, const QString &value, Sign sign, QString *error)
{
    bool ok = false;
    const double number = value.toDouble(&ok);
    const bool nonNegative = sign == Sign::NonNegative;
    if (!ok || !std::isfinite(number) || (nonNegative && number < 0)) {
        *error = QStringLiteral("%1 needs a%2 number, not \"%3\"")
                     .arg(option, nonNegative ? QStringLiteral(" non-negative") : QString(), value);
        return std::nullopt;
    }
    return number;
}

// A --limit: one of the record policy's limits, the last as "limitless".
std::optional<qint32> recordLimitOf(const QString &value)
{
    // Each limit is matched by its decimal text exactly as QString::number writes it, so "10000"
    // matches and "10,000" or "010000" do not. The Limitless entry is matched only by the word,
    // never by its number.
    for (const qint32 limit : RecordPolicy::Limits) {
        const bool named = limit == RecordPolicy::Limitless ? value == u"limitless" : value == QString::number(limit);
        if (named)
            return limit;
    }
    return std::nullopt;
}

// Where to serve, [ADDR:]PORT; the refusal names the option.
bool serveAddress(const QString &option, const QString &value, std::optional<ServeAddress> *where, QString *error)
{
    *where = ParseServeAddress(value, error);
    // ParseServeAddress puts its reason in error when it fails; the option name is put in front of
    // it, so a reason R for --modbus becomes "--modbus R".
    if (!*where)
        *error = QStringLiteral("%1 %2").arg(option, *error);
    return where->has_value();
}

// A capture's before- or after-time: whole seconds, 0 to an hour.
bool captureSeconds(const QString &option, const QString &value, int *seconds, QString *error)
{
    bool whole = false;
    const int number = value.toInt(&whole);
    // toInt refuses any fraction, so "1.5" is refused, as are "-1" and any number past
    // kLongestCaptureSeconds; 0 itself is accepted.
    if (!whole || number < 0 || number > kLongestCaptureSeconds)
        return refuse(error, QStringLiteral("%1 is a whole number of seconds from 0 to %2, not \"%3\"")
                                 .arg(option)
                                 .arg(kLongestCaptureSeconds)
                                 .arg(value));
    *seconds = number;
    return true;
}

// Every option: its spellings, how it takes its value, its lines in --help
// (with the heading of the group it opens), and what it sets.
struct Option
{
    // Every spelling is matched whole; only the first one is also matched as NAME=VALUE.
    QStringList names;
    Takes takes;
    Once once;
    Attached attached;
    // Added to the --help text as it stands, with its own indentation and line ends.
    const char *help;
    // Called after the value is taken, with the argument as typed and its value; returning false
    // with error set refuses the whole command line.
    bool (*apply)(Parsing &parsing, const QString &option, const QString &value, QString *error);
};

// The order matters twice: it is the order of --help, and optionNamed takes the first entry that
// matches.
const Option kOptions[] = {
    {{"--cable"},
     Takes::Nothing,
     Once::No,
     Attached::No,
     "Sources (by default the real cable; with --open and no source given, none):\n"
     "  --cable         Find the interface cable \"USB to Serial\", configure it\n"
     "                  and print readings as frames arrive, until interrupted\n"
     "                  (Ctrl+C, SIGTERM or SIGHUP end it cleanly, exit status\n"
     "                  0). A cable unplugged meanwhile is waited for: when it\n"
     "                  is back, the run goes on.\n",
     [](Parsing &p, const QString &, const QString &, QString *) {
         // The last source word sets the source, but each one is counted, so any second source is
         // refused later.
         p.options.source = LogOptions::Source::Cable;
         ++p.sources;
         return true;
     }},
    {{"--wait-for-cable"},
     Takes::Nothing,
     Once::Yes,
     Attached::No,
     "  --wait-for-cable  With --cable or --device: a cable not plugged in at\n"
     "                  the start is waited for, as one unplugged during the\n"
     "                  run is (said once); without it the run ends at once\n"
     "                  with status 1.\n",
     [](Parsing &p, const QString &, const QString &, QString *) {
         // Refused later, in cableRefusal, unless the source is the cable.
         p.options.waitForCable = true;
         return true;
     }},
    {{"--device"},
     Takes::FileName,
     Once::Yes,
     Attached::No,
     "  --device PATH   Read the cable at PATH (/dev/hidrawN, or a stable name\n"
     "                  a udev rule links to it, looked up again when the cable\n"
     "                  comes back) instead of the one found by its name; a\n"
     "                  cable whose name carries a serial number is read this\n"
     "                  way. Two runs, each with its own --device, read two\n"
     "                  meters.\n",
     [](Parsing &p, const QString &, const QString &value, QString *) {
         // As a FileName option, "--device --list" is refused as missing a file name instead of
         // taking --list as the path.
         p.options.device = value;
         return true;
     }},
    {{"--list"},
     Takes::Nothing,
     Once::No,
     Attached::No,
     "  --list          Print every HID interface found, one a line, separated\n"
     "                  by tabs: node, vendor:product (hexadecimal), product,\n"
     "                  serial number, and \"yes\" for the one a run with the\n"
     "                  same options would read as the cable, \"no\" for the\n"
     "                  others.\n",
     [](Parsing &p, const QString &, const QString &, QString *) {
         // Allowed with --simulate; refused later with --replay or with --open.
         p.options.list = true;
         return true;
     }},
    {{"--simulate"},
     Takes::Nothing,
     Once::No,
     Attached::Yes,
     "  --simulate      The same with a simulated cable and meter running a\n"
     "                  built-in scenario; --simulate=FILE plays a replay file\n"
     "                  at the meter's pace, in a loop.\n",
     [](Parsing &p, const QString &, const QString &value, QString *) {
         // Without "=FILE" the option takes Nothing, so the file is empty; "--simulate=" also
         // gives an empty file.
         p.options.source = LogOptions::Source::Simulated;
         p.options.file = value;
         ++p.sources;
         return true;
     }},
    {{"--replay"},
     Takes::FileName,
     Once::No,
     Attached::Yes,
     "  --replay FILE   Feed the reports of FILE through the report path as fast\n"
     "                  as they can be read, then end. FILE holds one report per\n"
     "                  line as the program logs it, e.g.\n"
     "                  \"R 00  F7 30 37 3B 36 30 35 3E\" (hexadecimal in either\n"
     "                  case, trailing blank optional), or the word \"tick\" for\n"
     "                  one second passing on the one-second timers. Lines\n"
     "                  starting with '#' and blank lines are skipped. A \"tick\"\n"
     "                  counts the sampling interval down. FILE may be a\n"
     "                  pipe (/dev/stdin, a FIFO): it is read to its end, or\n"
     "                  until Ctrl+C, SIGTERM or SIGHUP, which end it as its\n"
     "                  end would.\n",
     [](Parsing &p, const QString &, const QString &value, QString *) {
         // Either "--replay FILE" or "--replay=FILE"; "--replay=" passes here with an empty file
         // and is refused in combinationRefusal.
         p.options.source = LogOptions::Source::Replay;
         p.options.file = value;
         ++p.sources;
         return true;
     }},
    {{"--repeat"},
     Takes::Nothing,
     Once::No,
     Attached::No,
     "\n"
     "Record policy (as the window starts):\n"
     "  --repeat        Record unchanged readings again (the default).\n",
     [](Parsing &p, const QString &, const QString &, QString *) {
         // Not once-only: of --repeat and --no-repeat the last one given wins, so "--no-repeat
         // --repeat" records repeats.
         p.options.repeat = true;
         return true;
     }},
    {{"--no-repeat"},
     Takes::Nothing,
     Once::No,
     Attached::No,
     "  --no-repeat     Record a reading only when it differs from the last row.\n",
     [](Parsing &p, const QString &, const QString &, QString *) {
         p.options.repeat = false;
         return true;
     }},
    {{"--interval"},
     Takes::Value,
     Once::Yes,
     Attached::No,
     "  --interval N    Sampling interval on: a row at most every N seconds.\n",
     [](Parsing &p, const QString &, const QString &value, QString *error) {
         bool ok = false;
         // Checked only as a non-negative base-10 whole number: "0" passes, "1.5" and "-1" are
         // refused.
         const int seconds = value.toInt(&ok, 10);
         if (!ok || seconds < 0)
             return refuse(error, QStringLiteral("--interval needs a whole number of seconds, not \"%1\"").arg(value));
         // The text as given is kept, not the parsed number.
         p.options.interval = value;
         return true;
     }},
    {{"--limit"},
     Takes::Value,
     Once::Yes,
     Attached::No,
     "  --limit N       The most rows: 1000, 5000, 10000 (the default), 50000,\n"
     "                  100000 or limitless (ten million).\n",
     [](Parsing &p, const QString &, const QString &value, QString *error) {
         // Either "limitless" or the decimal text of one of the policy's limits.
         const std::optional<qint32> limit = recordLimitOf(value);
         if (!limit)
             return refuse(error, QStringLiteral("--limit is one of 1000, 5000, 10000, 50000, 100000 or limitless, "
                                                 "not \"%1\"")
                                      .arg(value));
         p.options.limit = *limit;
         return true;
     }},
    {{"--format"},
     Takes::Word,
     Once::Yes,
     Attached::No,
     "\n"
     "Printed rows (a line each, flushed at once in a live run):\n"
     "  --format tsv    No, Time, Value and Unit separated by tabs, NULL for an\n"
     "                  empty field (the default).\n"
     "  --format csv    A header line \"No,Time,Value,Unit\", then the rows,\n"
     "                  quoted as RFC 4180 wants (a value with a decimal comma\n"
     "                  is quoted).\n"
     "  --format jsonl  A JSON object per row: \"No\", \"Time\", \"Value\" and\n"
     "                  \"Unit\" as recorded, \"timestamp\", the moment of\n"
     "                  recording in ISO 8601 with the date and the UTC offset,\n"
     "                  and \"number\", the Value as a JSON number (null for an\n"
     "                  overload, 0L, or any value that is not a number).\n",
     [](Parsing &p, const QString &, const QString &value, QString *error) {
         // RowFormatOf decides which names are good; the empty word of a final --format is refused
         // here.
         const std::optional<RowFormat> format = RowFormatOf(value);
         if (!format)
             return refuse(error, QStringLiteral("--format is one of tsv, csv or jsonl, not \"%1\"").arg(value));
         p.options.format = *format;
         return true;
     }},
    {{"--trace"},
     Takes::Nothing,
     Once::No,
     Attached::No,
     "  --trace         Print, for every shown frame, these tab-separated fields:\n"
     "                  the display text (18 characters), the reading, the\n"
     "                  decimal point position, the unit, the dial multiplier,\n"
     "                  the progress bar's maximum and position, the needle value,\n"
     "                  the maximum of the chart's left axis, and the No of the row\n"
     "                  recorded for the frame, or \"-\".\n",
     [](Parsing &p, const QString &, const QString &, QString *) {
         // Given with a --format other than tsv, it is refused in printingRefusal.
         p.options.trace = true;
         return true;
     }},
    {{"--open"},
     Takes::FileName,
     Once::No,
     Attached::No,
     "\n"
     "Table files (as the window saves them, the layout by the extension):\n"
     "  --open TABLE    Load TABLE into the table before the source runs, as the\n"
     "                  window's Open does: a text file's rows are added, an XML\n"
     "                  file's rows replace the table. May be given more than once.\n"
     "                  A name ending in .xml is the XML data packet; any other,\n"
     "                  tab-separated text with a header line.\n",
     [](Parsing &p, const QString &, const QString &value, QString *) {
         // Each --open adds to the list, so the files load in the order they were given.
         p.options.open << value;
         return true;
     }},
    {{"--out"},
     Takes::FileName,
     Once::Yes,
     Attached::No,
     "  --out TABLE     Save the table to TABLE at the end of a replay, when a\n"
     "                  live run is interrupted, or at once when there is no\n"
     "                  source (mx840-log --open a.xml --out a.xls converts).\n"
     "                  TABLE is replaced as a whole: the new content is written\n"
     "                  beside it and takes its place only when complete, so\n"
     "                  TABLE's folder must be writable (checked before the\n"
     "                  run starts). In a live run or a replay every row goes,\n"
     "                  as it is recorded, to TABLE.partial beside it\n"
     "                  (tab-separated text, on disk before the next reading\n"
     "                  in a live run, whenever the input waits in a replay),\n"
     "                  which becomes TABLE at the end (or is removed once an\n"
     "                  XML TABLE is saved); after a crash it holds the rows.\n"
     "                  A TABLE that exists and is not a regular file (a device,\n"
     "                  a FIFO, /dev/stdout) is written into directly, never\n"
     "                  replaced; a live run streams its rows into it.\n"
     "                  TABLE may carry the date and time the table was started:\n"
     "                  %Y %m %d %H %M %S %j (%% for a %), in the file's name.\n"
     "                  Such a name never replaces a file: a name taken gets\n"
     "                  -2, -3... At the start, the rows of runs on TABLE that\n"
     "                  did not end (their .partial files, no longer written)\n"
     "                  are kept as NAME.recovered-TIME.EXT beside it, which is\n"
     "                  said.\n",
     [](Parsing &p, const QString &, const QString &value, QString *) {
         // Read for date fields, and possibly rewritten, in tablesRefusal.
         p.options.out = value;
         return true;
     }},
    {{"--rotate"},
     Takes::Word,
     Once::Yes,
     Attached::No,
     "  --rotate daily|hourly|ROWS  With date fields in TABLE: at the first\n"
     "                  row of a new day or hour, or once the table holds ROWS\n"
     "                  rows, close it whole and go on in the next, named from\n"
     "                  the time then; a table that reaches --limit goes on\n"
     "                  in the next too. No row is lost or written twice; each\n"
     "                  table is numbered from 1; --stats counts the whole\n"
     "                  run, a --report is of the last table.\n",
     [](Parsing &p, const QString &, const QString &value, QString *error) {
         // TableRotation::parse sets the reason itself, so false is returned without refuse.
         const std::optional<TableRotation> rotation = TableRotation::parse(value, error);
         if (!rotation)
             return false;
         p.options.rotate = *rotation;
         return true;
     }},
    {{"--mqtt"},
     Takes::Value,
     Once::Yes,
     Attached::No,
     "\n"
     "Publishing (every recorded row, as it is recorded):\n"
     "  --mqtt URL      Publish every recorded row to an MQTT broker, URL\n"
     "                  mqtt://[user@]host[:port]/prefix (port 1883), or\n"
     "                  mqtts://... for TLS (port 8883, the system's CAs): the\n"
     "                  JSON object --format jsonl prints, to PREFIX/reading,\n"
     "                  QoS 1, in order. PREFIX/status is \"online\" (retained)\n"
     "                  while the run lasts and \"offline\" after it, also when\n"
     "                  the process dies (the broker's last will). The password\n"
     "                  is read from the environment variable\n"
     "                  MX840_MQTT_PASSWORD, never from the command line. A\n"
     "                  broker that cannot be reached, at the start or later,\n"
     "                  is said and tried again (1 to 30 seconds apart) while\n"
     "                  the run records; the rows wait and are published, in\n"
     "                  order, once it is back; at the end it is tried at once,\n"
     "                  and the rows go out as long as the broker acknowledges\n"
     "                  some every 5 seconds. Rows not published by then are\n"
     "                  said with the reason, and the run ends with status 5.\n"
     "                  A broker that refuses the login or the TLS handshake at\n"
     "                  the start ends the run (status 3). The prefix may not\n"
     "                  start with $ (the broker's own topics) nor hold + #\n"
     "                  or control characters. PREFIX/alarm holds the run's\n"
     "                  alarm state from its start (\"clear\", or \"none\"\n"
     "                  without limits) to its end, retained, published again\n"
     "                  after every reconnection. Each run says its id on\n"
     "                  PREFIX/run when it connects; two runs on one prefix\n"
     "                  say so, and the status stays \"online\" while either\n"
     "                  lives: give each run a prefix of its own.\n",
     [](Parsing &p, const QString &, const QString &value, QString *error) {
         // ParseMqttUrl fills error when the URL is refused; whether the result holds a value
         // decides the outcome.
         p.options.mqtt = ParseMqttUrl(value, error);
         return p.options.mqtt.has_value();
     }},
    {{"--mqtt-queue"},
     Takes::Value,
     Once::Yes,
     Attached::No,
     "  --mqtt-queue N  The most rows waiting for the broker (1000000 by\n"
     "                  default, about 130 MB of memory: some 130 bytes a\n"
     "                  row); past it the oldest are dropped, which is said.\n",
     [](Parsing &p, const QString &, const QString &value, QString *error) {
         bool ok = false;
         // A base-10 whole number of at least 1: "0", "-5" and "1e6" are all refused.
         p.options.mqttQueue = value.toLongLong(&ok, 10);
         if (!ok || p.options.mqttQueue < 1)
             return refuse(error,
                           QStringLiteral("--mqtt-queue needs a number of rows, at least 1, not \"%1\"").arg(value));
         return true;
     }},
    {{"--serve"},
     Takes::Value,
     Once::Yes,
     Attached::No,
     "\n"
     "Serving (read-only, while the run lasts):\n"
     "  --serve [ADDR:]PORT\n"
     "                  A live web page of the reading, its alarm, the trend\n"
     "                  and the statistics of the run at http://ADDR:PORT/,\n"
     "                  and a JSON API: /api/reading (the last frame),\n"
     "                  /api/stats (what --stats writes),\n"
     "                  /api/rows?from=N&count=M (M rows as jsonl objects,\n"
     "                  at most 10000), /api/trend?columns=W&unit=U (W\n"
     "                  columns of min, max, first and last over the table,\n"
     "                  at most 4096), /metrics (Prometheus) and the\n"
     "                  WebSocket /api/live (a message per frame, row, alarm\n"
     "                  change and connection change). ADDR is 127.0.0.1\n"
     "                  unless given: 0.0.0.0 or an interface's address\n"
     "                  shares it ([::1] for IPv6); port 0 takes a free one.\n"
     "                  Read-only; at most 64 clients. With MX840_SERVE_TOKEN\n"
     "                  set in the environment, every request must carry it\n"
     "                  (Authorization: Bearer TOKEN, or ?token=TOKEN). A\n"
     "                  port that cannot be had ends the run before it starts\n"
     "                  (status 3).\n",
     [](Parsing &p, const QString &option, const QString &value, QString *error) {
         // The refusal message names the option as typed.
         return serveAddress(option, value, &p.options.serve, error);
     }},
    {{"--serve-name"},
     Takes::Value,
     Once::No,
     Attached::No,
     "  --serve-name NAME\n"
     "                  A host name the page is reached by (a DNS name of\n"
     "                  this machine). Requests are answered under an IP\n"
     "                  address, localhost, this machine's own name and the\n"
     "                  names given; any other Host is refused (421), so that\n"
     "                  no web site can read the API through a visitor's\n"
     "                  browser. May be given more than once.\n",
     [](Parsing &p, const QString &option, const QString &value, QString *error) {
         // Only an empty name, spaces and slashes are refused here, so "meter.local:8080" passes;
         // the name is kept as UTF-8 bytes.
         if (value.isEmpty() || value.contains(u' ') || value.contains(u'/'))
             return refuse(error, QStringLiteral("%1 needs a host name, not \"%2\"").arg(option, value));
         p.options.serveNames << value.toUtf8();
         return true;
     }},
    {{"--serve-origin"},
     Takes::Value,
     Once::No,
     Attached::No,
     "  --serve-origin ORIGIN\n"
     "                  A site (https://dashboard.example:8443) whose pages\n"
     "                  may open /api/live too. Only the page of the server\n"
     "                  itself may unless given; the upgrade of another is\n"
     "                  refused (403). May be given more than once.\n",
     [](Parsing &p, const QString &option, const QString &value, QString *error) {
         // One past the "://". When there is none, indexOf gives -1 and host is 2, but web is then
         // false and the origin is refused anyway.
         const qsizetype host = value.indexOf(QStringLiteral("://")) + 3;
         const bool web = value.startsWith(QStringLiteral("http://")) || value.startsWith(QStringLiteral("https://"));
         if (!web || host == value.size() || value.indexOf(u'/', host) >= 0)
             return refuse(error,
                           QStringLiteral("%1 needs SCHEME://HOST[:PORT] with no path, not \"%2\"").arg(option, value));
         p.options.serveOrigins << value.toUtf8();
         return true;
     }},
    {{"--modbus"},
     Takes::Value,
     Once::Yes,
     Attached::No,
     "  --modbus [ADDR:]PORT\n"
     "                  The reading for PLCs over Modbus TCP, read-only, unit\n"
     "                  id 1: input registers (function 04, mirrored as\n"
     "                  holding registers, 03) 0-1 the reading as float32,\n"
     "                  high word first (NaN for none), 2-3 the same low word\n"
     "                  first, 4-5 the reading times 10^decimals as int32\n"
     "                  (-2147483648 for none), 6 decimals, 7 unit (0 none,\n"
     "                  1 RPM, 2 COUNT), 8 status bits (0 connected, 1 a\n"
     "                  frame in the last 2 s, 2 overload, 3 HOLD, 4 MAX,\n"
     "                  5 MIN, 6 AVE, 7 battery symbol, 8 alarm above,\n"
     "                  9 alarm below, 10 capture open; also discrete inputs,\n"
     "                  function 02), 9 frames shown modulo 65536, 10-11\n"
     "                  rows recorded, 12 seconds since the last frame\n"
     "                  (65535 for none), 13 the range as a power of ten\n"
     "                  (int16), 14-15 count, 16-17 minimum, 18-19 maximum,\n"
     "                  20-21 mean of the run in the reading's unit (float32).\n"
     "                  Other functions: exception 01; past register 21:\n"
     "                  02; a read of the wrong size: 03. Unit ids 0 and 255\n"
     "                  are answered as 1; another: 0B. ADDR as for --serve (1502\n"
     "                  rather than 502, which needs privileges). At most 32\n"
     "                  clients; one silent for 60 s is closed, one that\n"
     "                  leaves a request unfinished for 10 s or sends what is\n"
     "                  not Modbus is cut off. A port that cannot be had ends\n"
     "                  the run before it starts (status 3).\n",
     [](Parsing &p, const QString &option, const QString &value, QString *error) {
         // The same parser and the same message form as --serve.
         return serveAddress(option, value, &p.options.modbus, error);
     }},
    {{"--alarm-above"},
     Takes::Word,
     Once::Yes,
     Attached::No,
     "\n"
     "Limits and statistics:\n"
     "  --alarm-above X  Raise an alarm when the current reading of a shown\n"
     "                  frame (in the --alarm-unit) is above X; an overload is\n"
     "                  above any X.\n",
     [](Parsing &p, const QString &option, const QString &value, QString *error) {
         // A bad or missing value leaves upper empty, and that emptiness is the result.
         p.options.limits.upper = numberOf(option, value, Sign::Any, error);
         return p.options.limits.upper.has_value();
     }},
    {{"--alarm-below"},
     Takes::Word,
     Once::Yes,
     Attached::No,
     "  --alarm-below Y  The same below Y.\n",
     [](Parsing &p, const QString &option, const QString &value, QString *error) {
         p.options.limits.lower = numberOf(option, value, Sign::Any, error);
         return p.options.limits.lower.has_value();
     }},
    {{"--alarm-unit"},
     Takes::NonEmptyValue,
     Once::Yes,
     Attached::No,
     "  --alarm-unit U  The unit the limits are in: RPM (the default) or PCS\n"
     "                  (COUNT, as the LCD names it, is the same);\n"
     "                  frames in the other unit are not compared, and a change\n"
     "                  to it clears the alarm.\n",
     [](Parsing &p, const QString &, const QString &value, QString *error) {
         // UnitNamed maps the word to a unit; the result must be one of kLimitUnits.
         p.options.limits.unit = UnitNamed(value);
         if (!kLimitUnits.contains(p.options.limits.unit))
             return refuse(error,
                           QStringLiteral("--alarm-unit is RPM, or PCS (also named COUNT), not \"%1\"").arg(value));
         return true;
     }},
    {{"--alarm-for"},
     Takes::Word,
     Once::Yes,
     Attached::No,
     "  --alarm-for S   Raise only when the reading has stayed beyond the limit\n"
     "                  for S seconds (0 by default, 86400 at most; a replay's\n"
     "                  \"tick\" lines are its seconds).\n",
     [](Parsing &p, const QString &option, const QString &value, QString *error) {
         // Non-negative, at most kLongestAlarmDelaySeconds, then rounded to the nearest whole
         // millisecond: "2.5" gives 2500 ms and "0.0004" rounds to 0.
         const std::optional<double> seconds = numberOf(option, value, Sign::NonNegative, error);
         if (!seconds)
             return false;
         if (*seconds > kLongestAlarmDelaySeconds)
             return refuse(error, QStringLiteral("--alarm-for is at most %1 seconds, not \"%2\"")
                                      .arg(kLongestAlarmDelaySeconds)
                                      .arg(value));
         p.options.limits.minimumMilliseconds = qint64(std::llround(*seconds * 1000));
         return true;
     }},
    {{"--alarm-hysteresis"},
     Takes::Word,
     Once::Yes,
     Attached::No,
     "  --alarm-hysteresis H  Clear only when the reading is back inside by\n"
     "                  more than H (0 by default); with both limits, H is less\n"
     "                  than their distance. A reading beyond the other limit\n"
     "                  always clears the alarm and counts towards its own.\n"
     "                  Each raise and clear is a JSON object, {\"event\":\"alarm\",\n"
     "                  \"state\":\"above\"|\"below\"|\"clear\", \"value\", \"unit\",\n"
     "                  \"time\", \"timestamp\"}: a line of its own with --format\n"
     "                  jsonl, on standard error otherwise; with --mqtt it is\n"
     "                  published, retained, to PREFIX/alarm.\n",
     [](Parsing &p, const QString &option, const QString &value, QString *error) {
         // Compared with the distance between the limits later, in alarmRefusal, once both limits
         // are known.
         const std::optional<double> distance = numberOf(option, value, Sign::NonNegative, error);
         if (!distance)
             return false;
         p.options.limits.hysteresis = *distance;
         return true;
     }},
    {{"--on-alarm"},
     Takes::NonEmptyValue,
     Once::Yes,
     Attached::No,
     "  --on-alarm COMMAND  Run COMMAND through /bin/sh -c on every raise and\n"
     "                  clear, beside the run, with MX840_ALARM (above, below or\n"
     "                  clear), MX840_VALUE, MX840_UNIT and MX840_TIME set (and\n"
     "                  every secret such as MX840_MQTT_PASSWORD removed). Its\n"
     "                  standard output and\n"
     "                  error go to mx840-log's standard error, never among the\n"
     "                  rows; it holds no other descriptor of the run. One\n"
     "                  command runs at a time, in the order of the changes: a\n"
     "                  change while one runs waits (at most 100 wait; past\n"
     "                  that the oldest is skipped). At the end the waiting\n"
     "                  ones run as long as each command ends within 5\n"
     "                  seconds; what was not run is said.\n",
     [](Parsing &p, const QString &, const QString &value, QString *) {
         // NonEmptyValue refuses an empty command; the command also needs a limit, which
         // alarmRefusal checks.
         p.options.onAlarm = value;
         return true;
     }},
    {{"--capture"},
     Takes::FileName,
     Once::Yes,
     Attached::No,
     "  --capture DIR   Triggered capture: each excursion of the alarm writes a\n"
     "                  table of its own into the folder DIR, named by the\n"
     "                  raise's date and time (YYYY-MM-DD_HH-MM-SS.xls, \"-2\"\n"
     "                  added for a second one within that second), holding the\n"
     "                  rows recorded from --capture-before seconds ahead of\n"
     "                  the raise to --capture-after seconds past the clear; a\n"
     "                  raise within the after-time goes on in the same file.\n"
     "                  A run that ends during a capture writes what it has;\n"
     "                  one that reaches 100000 rows is written and the\n"
     "                  excursion goes on in the next file.\n"
     "                  Each file is announced as {\"event\":\"capture\",\n"
     "                  \"file\", \"rows\", \"from\", \"to\"} (with \"cut\" when\n"
     "                  the table was emptied or full within those times, and\n"
     "                  \"error\" when the file could not be written), a line of\n"
     "                  its own with --format jsonl, on standard error otherwise;\n"
     "                  with --mqtt it is published to PREFIX/capture. A\n"
     "                  capture that could not be written makes the status 3\n"
     "                  (its rows are in the run's other outputs).\n",
     [](Parsing &p, const QString &, const QString &value, QString *) {
         // Needs a limit and a source, both checked in alarmRefusal.
         p.options.capture.folder = value;
         return true;
     }},
    {{"--capture-before"},
     Takes::Word,
     Once::Yes,
     Attached::No,
     "  --capture-before S  Seconds of rows ahead of the raise (10 by default,\n"
     "                  3600 at most).\n",
     [](Parsing &p, const QString &option, const QString &value, QString *error) {
         // When captureSeconds refuses, the field keeps its default.
         return captureSeconds(option, value, &p.options.capture.beforeSeconds, error);
     }},
    {{"--capture-after"},
     Takes::Word,
     Once::Yes,
     Attached::No,
     "  --capture-after S  Seconds of rows past the clear (10 by default, 3600\n"
     "                  at most).\n",
     [](Parsing &p, const QString &option, const QString &value, QString *error) {
         return captureSeconds(option, value, &p.options.capture.afterSeconds, error);
     }},
    {{"--stats"},
     Takes::FileName,
     Once::Yes,
     Attached::No,
     "  --stats FILE    At the end of the run (a signal included), write to FILE\n"
     "                  one JSON object keyed by unit: count, min, max, mean,\n"
     "                  std (sample), first and last Time, overloads, and a\n"
     "                  histogram (width 1, 2 or 5 x 10^n, at most 50 bins) of\n"
     "                  every recorded row's value, opened tables' rows too.\n"
     "                  FILE is replaced as a whole, as --out is; it must be a\n"
     "                  regular file (or a new name), not a FIFO or a device.\n",
     [](Parsing &p, const QString &, const QString &value, QString *) {
         p.options.statsFile = value;
         return true;
     }},
    {{"--report"},
     Takes::Word,
     Once::Yes,
     Attached::No,
     "\n"
     "Reports (of the table as it stands when --out would save it):\n"
     "  --report STYLE  The data report (STYLE data: the rows), the graph report\n"
     "                  (graph: a picture) or both in one (both), as the window\n"
     "                  prints them.\n",
     [](Parsing &p, const QString &, const QString &value, QString *error) {
         // Only the exact lower-case words are accepted; "Data" is refused.
         if (value == u"data")
             p.options.report = ReportStyle::Data;
         else if (value == u"graph")
             p.options.report = ReportStyle::Graph;
         else if (value == u"both")
             p.options.report = ReportStyle::Both;
         else
             return refuse(error, QStringLiteral("--report is one of data, graph or both, not \"%1\"").arg(value));
         return true;
     }},
    {{"--picture"},
     Takes::FileName,
     Once::Yes,
     Attached::No,
     "  --picture FILE  The picture of the graph reports (any image Qt reads,\n"
     "                  such as the chart saved as a bitmap).\n",
     [](Parsing &p, const QString &, const QString &value, QString *) {
         p.options.picture = value;
         return true;
     }},
    {{"--export"},
     Takes::FileName,
     Once::Yes,
     Attached::No,
     "  --export FILE   Write the report to FILE, the format by its extension:\n"
     "                  .pdf, .html, .txt or .csv.\n",
     [](Parsing &p, const QString &, const QString &value, QString *) {
         // Its extension is checked in printingRefusal, which also requires --report alongside it.
         p.options.exportFile = value;
         return true;
     }},
    {{"--print"},
     Takes::OptionalWord,
     Once::Yes,
     Attached::No,
     "  --print [QUEUE]  Print the report on the printer queue QUEUE (the\n"
     "                   system's default queue without it), on A4. The queue\n"
     "                   is looked at before the run and the report sent after\n"
     "                   it (after --mqtt has said offline); a print system that\n"
     "                   has not answered within 30 seconds, or a signal while\n"
     "                   waiting for it, gives up with status 3 and says which.\n",
     [](Parsing &p, const QString &, const QString &value, QString *) {
         // Without a queue word the value is empty but still set, so printingRefusal counts
         // --print as given; the help calls this case the system's default queue.
         p.options.printQueue = value;
         return true;
     }},
    {{"-h", "--help"},
     Takes::Nothing,
     Once::No,
     Attached::No,
     "\n"
     "  -h, --help      Show this text.\n",
     [](Parsing &p, const QString &, const QString &, QString *) {
         // --help and --version may each be given any number of times, and parsing goes on past
         // them.
         p.options.help = true;
         return true;
     }},
    {{"--version"},
     Takes::Nothing,
     Once::No,
     Attached::No,
     "  --version       Show the program's version.\n",
     [](Parsing &p, const QString &, const QString &, QString *) {
         p.options.version = true;
         return true;
     }},
};

const Option *optionNamed(const QString &argument)
{
    // Exact names first; then, for attached options, the first name followed by '=':
    // "--replay=r.txt" finds --replay, while "--replayx" finds nothing and is an unknown argument.
    for (const Option &option : kOptions) {
        if (option.names.contains(argument))
            return &option;
        if (option.attached == Attached::Yes && argument.startsWith(option.names.first() + u'='))
            return &option;
    }
    return nullptr;
}

// The value after an option that names a file: missing, empty, or another
// option (a file whose name starts with "--" is given as ./--name) is refused.
std::optional<QString> fileNameAfter(const QStringList &arguments, qsizetype &i, QString *error)
{
    const QString &option = arguments[i];
    // "--out -" passes, since a single dash is not "--"; "--out --x" and a final "--out" are
    // refused.
    if (i + 1 >= arguments.size() || arguments[i + 1].startsWith(u"--")) {
        *error = QStringLiteral("%1 needs a file name").arg(option);
        return std::nullopt;
    }
    if (arguments[i + 1].isEmpty()) {
        *error = QStringLiteral("%1 needs a file name, not an empty one").arg(option);
        return std::nullopt;
    }
    // Moves the index onto the file name.
    return arguments[++i];
}

// The value the option at `i` takes, moving `i` past it.
std::optional<QString> valueOf(const Option &option, const QStringList &arguments, qsizetype &i, QString *error)
{
    const QString &argument = arguments[i];
    // Everything after the first '=', with any later '=' kept: "--replay=a=b" gives "a=b". The
    // index does not move.
    if (option.attached == Attached::Yes && argument.contains(u'='))
        return argument.section(u'=', 1);
    const bool next = i + 1 < arguments.size();
    switch (option.takes) {
    case Takes::Nothing: return QString();
    // "--format --trace" takes "--trace" as the format, and apply then refuses it.
    case Takes::Word: return next ? arguments[++i] : QString();
    case Takes::Value:
    case Takes::NonEmptyValue:
        // An empty next argument is accepted for Value and refused for NonEmptyValue.
        if (!next || (option.takes == Takes::NonEmptyValue && arguments[i + 1].isEmpty())) {
            *error = QStringLiteral("%1 needs a value").arg(argument);
            return std::nullopt;
        }
        return arguments[++i];
    case Takes::FileName: return fileNameAfter(arguments, i, error);
    // "--print --version" leaves --version to be read next and prints on the default queue.
    case Takes::OptionalWord: return next && !arguments[i + 1].startsWith(u'-') ? arguments[++i] : QString();
    }
    return QString();
}

} // namespace

QByteArray LogUsage()
{
    // The intro, then each option's help in table order, then the end text.
    QByteArray usage(kUsageIntro);
    for (const Option &option : kOptions)
        usage += option.help;
    return usage + kUsageEnd;
}

namespace {

// Reads the words: each option known, given once where it may be, with its
// value, applied to `parsing`. False with the reason in `error`.
bool readWords(const QStringList &arguments, Parsing &parsing, QString *error)
{
    // valueOf moves i onto the last word it took, and the loop's ++i then steps past it.
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        const Option *option = optionNamed(argument);
        // Positional words, such as a bare file name, are unknown arguments too.
        if (!option) {
            *error = QStringLiteral("unknown argument: %1").arg(argument);
            return false;
        }
        if (option->once == Once::Yes) {
            // Checked and recorded before the value is read: "--limit 1000 --limit 5000" fails at
            // the second with "--limit may be given once".
            if (parsing.given.contains(argument)) {
                *error = QStringLiteral("%1 may be given once").arg(argument);
                return false;
            }
            parsing.given << argument;
        }
        const std::optional<QString> value = valueOf(*option, arguments, i, error);
        // The first failure stops parsing; valueOf or apply has already set the error.
        if (!value || !option->apply(parsing, argument, *value, error))
            return false;
    }
    return true;
}

// Why the words, each good on its own, do not go together; none when they do.
using Refusal = std::optional<QString>;

Refusal printingRefusal(const LogOptions &options)
{
    if (options.trace && options.format != RowFormat::Tsv)
        return QStringLiteral("--trace prints tab-separated lines: give it without --format");
    // --report needs --export or --print, and each of those needs --report: "--report data" alone
    // and "--export a.pdf" alone are both refused.
    if (options.report.has_value() != (!options.exportFile.isEmpty() || options.printQueue.has_value()))
        return QStringLiteral("--report and --export (or --print) go together");
    // ReportFileFormatOf decides by the extension, so "a.docx" is refused.
    if (!options.exportFile.isEmpty() && !ReportFileFormatOf(options.exportFile))
        return QStringLiteral("--export %1: the extension names the format: .pdf, .html, .txt or .csv")
            .arg(options.exportFile);
    return std::nullopt;
}

Refusal cableRefusal(const LogOptions &options)
{
    // This runs before combinationRefusal can set the source to None, so it sees the source as the
    // words left it.
    if (options.waitForCable && options.source != LogOptions::Source::Cable)
        return QStringLiteral("--wait-for-cable waits for the cable: give it without --simulate or --replay");
    if (!options.device.isEmpty() && options.source != LogOptions::Source::Cable)
        return QStringLiteral("--device chooses the cable: give it without --simulate or --replay");
    // --list with --simulate passes: the simulated platform is what gets listed.
    if (options.list && (options.source == LogOptions::Source::Replay || !options.open.isEmpty()))
        return QStringLiteral("--list lists the HID interfaces: give it alone, or with --device");
    return std::nullopt;
}

// Whether the options name something a run reads (not --list, not only --open).
bool readsASource(const LogOptions &options)
{
    // A run of --open alone, with source None, and a --list both read nothing.
    return options.source != LogOptions::Source::None && !options.list;
}

Refusal alarmRefusal(const LogOptions &options, const QStringList &given)
{
    // An option given without a limit is refused: "--on-alarm x" without --alarm-above or
    // --alarm-below names --on-alarm.
    for (const QString &option :
         QStringList{"--alarm-unit", "--alarm-for", "--alarm-hysteresis", "--on-alarm", "--capture"}) {
        if (given.contains(option) && !options.limits.set())
            return QStringLiteral("%1 goes with --alarm-above or --alarm-below").arg(option);
    }
    const LimitSettings &limits = options.limits;
    // Equal limits are refused too: below 100 and above 100.
    if (limits.upper && limits.lower && *limits.lower >= *limits.upper)
        return QStringLiteral("--alarm-below must be less than --alarm-above");
    // With above 100 and below 90 the distance is 10: a hysteresis of 10 is refused and 9.5
    // passes.
    if (limits.upper && limits.lower && limits.hysteresis >= *limits.upper - *limits.lower)
        return QStringLiteral("--alarm-hysteresis must be less than the distance between the limits (%1)")
            .arg(*limits.upper - *limits.lower);
    for (const QString &option : {QStringLiteral("--capture-before"), QStringLiteral("--capture-after")}) {
        if (given.contains(option) && !options.capture.on())
            return QStringLiteral("%1 goes with --capture").arg(option);
    }
    // --capture with --open alone, or with --list, is refused.
    if (options.capture.on() && !readsASource(options))
        return QStringLiteral("--capture keeps what a run records: give it with a source");
    return std::nullopt;
}

Refusal sharingRefusal(const LogOptions &options, const QStringList &given)
{
    // Given, not merely set: the default queue size does not count as given.
    if (given.contains(QStringLiteral("--mqtt-queue")) && !options.mqtt)
        return QStringLiteral("--mqtt-queue bounds the rows waiting for --mqtt: give both");
    if (options.mqtt && !readsASource(options))
        return QStringLiteral("--mqtt publishes the rows a run records: give it with a source");
    if (options.serve && !readsASource(options))
        return QStringLiteral("--serve shows what a run reads: give it with a source");
    // Names and origins only qualify --serve, so they need it.
    if ((!options.serveNames.isEmpty() || !options.serveOrigins.isEmpty()) && !options.serve)
        return QStringLiteral("--serve-name and --serve-origin say who may use --serve: give it too");
    if (options.modbus && !readsASource(options))
        return QStringLiteral("--modbus shows what a run reads: give it with a source");
    return std::nullopt;
}

// The --out name read for its date fields (kept in `outName`), and the
// rotation held against it.
Refusal tablesRefusal(LogOptions &options)
{
    if (!options.out.isEmpty()) {
        QString why;
        // Gives the name with its date fields, or the reason it cannot be read.
        const std::optional<DatedName> name = DatedName::parse(options.out, &why);
        if (!name)
            return QStringLiteral("--out: %1").arg(why);
        // Kept for rotation and later naming; a dated --out keeps its pattern as typed.
        options.outName = *name;
        if (!name->dated())
            options.out = name->at(QDateTime()); // "%%" is a "%" in a plain name too
    }
    // A plain --out, or none at all, cannot rotate.
    if (options.rotate.every != TableRotation::Every::Never && !options.outName.dated())
        return QStringLiteral("--rotate needs date fields in the name of --out (such as "
                              "--out 'readings-%Y-%m-%d_%H-%M-%S.xls'), so that each table has a name of its own");
    // "--rotate 20000 --limit 10000" is refused; a row count equal to the limit passes.
    if (options.rotate.every == TableRotation::Every::Rows && options.rotate.rows > options.limit)
        return QStringLiteral("--rotate %1 is more rows than the table holds (--limit %2)")
            .arg(options.rotate.rows)
            .arg(options.limit);
    return std::nullopt;
}

// Checks that the words go together, in the order their refusals are said;
// a run of --open files alone has no source.
Refusal combinationRefusal(Parsing &parsing)
{
    LogOptions &options = parsing.options;
    if (parsing.sources > 1)
        return QStringLiteral("give one source: --cable, --simulate or --replay");
    if (Refusal why = printingRefusal(options))
        return why;
    if (Refusal why = cableRefusal(options))
        return why;
    // Only when no source word was given; otherwise the source stays as set. This comes after
    // cableRefusal and before the alarm and sharing checks, which use readsASource.
    if (parsing.sources == 0 && !options.open.isEmpty())
        options.source = LogOptions::Source::None;
    if (Refusal why = alarmRefusal(options, parsing.given))
        return why;
    if (Refusal why = sharingRefusal(options, parsing.given))
        return why;
    // "--replay=" reaches this point with an empty file.
    if (options.source == LogOptions::Source::Replay && options.file.isEmpty())
        return QStringLiteral("--replay needs a file name");
    // Last, since it rewrites options.out and sets outName.
    return tablesRefusal(options);
}

} // namespace

std::optional<LogOptions> ParseLogOptions(const QStringList &arguments, QString *error)
{
    // The options on success; otherwise nullopt, with the first refusal in error.
    Parsing parsing;
    if (!readWords(arguments, parsing, error))
        return std::nullopt;
    if (const Refusal why = combinationRefusal(parsing)) {
        *error = *why;
        return std::nullopt;
    }
    return parsing.options;
}

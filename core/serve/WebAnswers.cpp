/*
 * Answers the web server's HTTP paths and builds the messages pushed to web page clients, all from
 * the meter session, its alarm and the run's figures. answer dispatches on the path to the JSON
 * reading, statistics, row and trend answers or the plain-text metrics; bad query numbers give 400
 * and unknown paths 404. hear is fed the session's news and returns the messages it calls for.
 * stamp keeps a wall-clock time per recorded row, tied to the table's reset count, so that rows
 * can carry the time they were read. alarmMessage and connectionMessage remember what was last
 * told and speak only on a change.
 */
#include "WebAnswers.h"

#include "core/app/MeterSession.h"
#include "core/common/ReadingNumber.h"
#include "core/recording/RowJson.h"
#include "core/watch/RunStatistics.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

namespace {

// Defaults used when the query leaves out count or columns.
constexpr qsizetype kDefaultRows = 100;
constexpr int kDefaultColumns = 600;

QByteArray compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QJsonValue orNull(const std::optional<double> &number)
{
    return number ? QJsonValue(*number) : QJsonValue(QJsonValue::Null);
}

// Sets the status on the answer and returns the JSON error body, so callers can return it directly
// as the body.
QByteArray refusal(WebAnswer &answer, int status, const QString &why)
{
    answer.status = status;
    return compact({{QStringLiteral("error"), why}});
}

// A whole number from the query: `fallback` when absent, nullopt (with the
// reason) when it is no number in [least, most].
std::optional<qint64> queryNumber(const QUrlQuery &query, const QString &name, qint64 least, qint64 most,
                                  qint64 fallback, QString *why)
{
    // Absence is not an error; a present but empty value fails toLongLong and is refused.
    if (!query.hasQueryItem(name))
        return fallback;
    const QString text = query.queryItemValue(name, QUrl::FullyDecoded);
    bool ok = false;
    const qint64 number = text.toLongLong(&ok, 10);
    // A number in range is returned; otherwise the reason is written, quoting at most the first 40
    // characters of the text.
    if (ok && number >= least && number <= most)
        return number;
    *why = QStringLiteral("%1 must be a whole number from %2 to %3, not \"%4\"")
               .arg(name)
               .arg(least)
               .arg(most)
               .arg(text.left(40));
    return std::nullopt;
}

QString digitsShown(const LcdState &lcd)
{
    // There are five digit places with four decimal points between them. A visible point i follows
    // digit i, and a hidden digit shows as a space, e.g. digits 1 2 3 4 5 with Point2 lit read
    // "12.345".
    const LcdControl *const digits[] = {&lcd.LabelA, &lcd.LabelB, &lcd.LabelC, &lcd.LabelD, &lcd.LabelE};
    const LcdControl *const points[] = {&lcd.Point1, &lcd.Point2, &lcd.Point3, &lcd.Point4};
    QString shown;
    for (size_t i = 0; i < std::size(digits); ++i) {
        shown += digits[i]->visible ? digits[i]->caption : QStringLiteral(" ");
        if (i < std::size(points) && points[i]->visible)
            shown += u'.';
    }
    return shown;
}

QString unitShown(const LcdState &lcd)
{
    // The RPM label wins when both are visible; with neither, the unit is empty.
    if (lcd.labrpm.visible)
        return lcd.labrpm.caption;
    return lcd.labcount.visible ? lcd.labcount.caption : QString();
}

QString alarmName(AlarmState state, const LimitSettings &limits)
{
    // Without limits set, the state is reported as none, whatever the alarm holds.
    return limits.set() ? AlarmStateName(state) : QStringLiteral("none");
}

QJsonValue trendEnd(const TrendEnd &end)
{
    // A negative row marks an end the trend does not have, and it becomes null.
    if (end.row < 0)
        return QJsonValue::Null;
    return QJsonObject{{QStringLiteral("row"), double(end.row)}, {QStringLiteral("Time"), end.time}};
}

QByteArray labelValue(const QString &text)
{
    QByteArray escaped;
    // Works byte by byte on the UTF-8 form: backslash and double quote get a backslash before
    // them, and a newline becomes the two characters \n.
    for (const char c : text.toUtf8()) {
        if (c == '\\' || c == '"')
            escaped += '\\';
        escaped += c == '\n' ? QByteArray("\\n") : QByteArray(1, c);
    }
    return escaped;
}

QByteArray metricNumber(double value)
{
    return QByteArray::number(value, 'g', QLocale::FloatingPointShortest);
}

// Writes the HELP and TYPE lines, then one line per sample with the name, its label set and the
// value. With no samples only the two comment lines appear.
void addMetric(QByteArray &text, const char *name, const char *type, const char *help,
               const QList<std::pair<QByteArray, double>> &samples)
{
    text += QByteArray("# HELP ") + name + ' ' + help + "\n# TYPE " + name + ' ' + type + '\n';
    for (const auto &[labels, value] : samples)
        text += name + labels + ' ' + metricNumber(value) + '\n';
}

} // namespace

// The trend keeps the session's decimal separator from construction on.
WebAnswers::WebAnswers(MeterSession &meter, RunFigures &runFigures)
    : session(meter), figures(runFigures), runTrend(meter.decimalSeparator())
{}

std::optional<double> WebAnswers::secondsSinceFrame() const
{
    const std::optional<qint64> since = session.link().millisecondsSinceFrame();
    return since ? std::optional(double(*since) / 1000.0) : std::nullopt;
}

QJsonObject WebAnswers::readingObject()
{
    const ModuleState &state = session.state();
    const LcdState &lcd = session.display().lcd;
    const LimitSettings limits = session.alarm().settings();
    const QString alarm = alarmName(session.alarm().state(), limits);
    return {{QStringLiteral("display"), digitsShown(lcd)},
            {QStringLiteral("displayUnit"), unitShown(lcd)},
            {QStringLiteral("reading"), state.ReadingText},
            {QStringLiteral("value"), orNull(ReadingNumber(state.ReadingText, session.decimalSeparator()))},
            {QStringLiteral("overload"), state.ReadingText == kOverloadReading},
            {QStringLiteral("unit"), state.ReadingUnit},
            {QStringLiteral("decimals"), ReadingDecimals(state.ReadingText, session.decimalSeparator())},
            {QStringLiteral("range"), session.display().range.Labrate},
            {QStringLiteral("annunciators"), QJsonObject{{QStringLiteral("HOLD"), lcd.NLabelHOLD.visible},
                                                         {QStringLiteral("MAX"), lcd.Nlabelmax.visible},
                                                         {QStringLiteral("MIN"), lcd.NLabelmin.visible},
                                                         {QStringLiteral("AVE"), lcd.NLabelavg.visible}}},
            {QStringLiteral("connected"), session.link().connected()},
            {QStringLiteral("secondsSinceFrame"), orNull(secondsSinceFrame())},
            {QStringLiteral("frames"), double(session.link().framesShown())},
            {QStringLiteral("rows"), double(session.cds1().rowCount())},
            {QStringLiteral("alarm"), QJsonObject{{QStringLiteral("state"), alarm},
                                                  {QStringLiteral("upper"), orNull(limits.upper)},
                                                  {QStringLiteral("lower"), orNull(limits.lower)},
                                                  {QStringLiteral("unit"), limits.unit}}}};
}

WebAnswer WebAnswers::answer(const QString &path, const QUrlQuery &query)
{
    WebAnswer answer;
    // Paths are compared whole; anything else, including a trailing slash, gets 404.
    if (path == u"/api/reading")
        answer.body = compact(readingObject());
    else if (path == u"/api/stats")
        answer.body = StatisticsJson(figures.statistics(), StatisticsTexts::Included);
    else if (path == u"/api/rows")
        answer.body = rows(query, answer);
    else if (path == u"/api/trend")
        answer.body = trend(query, answer);
    else if (path == u"/metrics") {
        // Only the metrics answer is plain text; the others keep the answer's default content
        // type.
        answer.contentType = "text/plain; version=0.0.4; charset=utf-8";
        answer.body = metrics();
    } else
        answer.body = refusal(answer, 404, QStringLiteral("no such page"));
    return answer;
}

QByteArray WebAnswers::rows(const QUrlQuery &query, WebAnswer &answer)
{
    const ReadingTable &table = session.cds1();
    QString why;
    const auto from = queryNumber(query, QStringLiteral("from"), 0, std::numeric_limits<qint32>::max(), 0, &why);
    // count is parsed only when from was valid, so `why` holds the first failure.
    const auto count =
        from ? queryNumber(query, QStringLiteral("count"), 0, kMostRows, kDefaultRows, &why) : std::nullopt;
    if (!from || !count)
        return refusal(answer, 400, why);
    // Stamps recorded under another reset count belong to rows that no longer exist. They are then
    // ignored, and every row goes out without a time.
    const bool stamped = stampsOfResets == table.resets();
    QJsonArray list;
    // A start past the end gives no rows; e.g. from 95 and count 100 on a table of 120 lists rows
    // 95 to 119.
    const qsizetype end = std::min<qsizetype>(table.rowCount(), *from + *count);
    for (qsizetype row = *from; row < end; ++row) {
        // A value of 0 means no stamp, both for an unstamped row and after a reset, and gives an
        // invalid QDateTime.
        const qint64 at = stamped && row < qsizetype(stamps.size()) ? stamps[size_t(row)] : 0;
        list.append(RowJsonObject(table.row(row), at ? QDateTime::fromMSecsSinceEpoch(at) : QDateTime(),
                                  session.decimalSeparator()));
    }
    return compact({{QStringLiteral("total"), double(table.rowCount())},
                    {QStringLiteral("from"), double(*from)},
                    {QStringLiteral("rows"), list}});
}

QByteArray WebAnswers::trend(const QUrlQuery &query, WebAnswer &answer)
{
    QString why;
    const auto columns =
        queryNumber(query, QStringLiteral("columns"), 1, RunTrend::kMostColumns, kDefaultColumns, &why);
    if (!columns)
        return refusal(answer, 400, why);
    const ReadingTable &table = session.cds1();
    // The trend is brought up to the table's current row count before it is asked for.
    runTrend.catchUp(table, table.rowCount());
    // A unit in the query is passed through UnitNamed; without one, the unit of the last row the
    // trend knows is used.
    const QString unit = query.hasQueryItem(QStringLiteral("unit"))
                             ? UnitNamed(query.queryItemValue(QStringLiteral("unit"), QUrl::FullyDecoded))
                             : runTrend.lastUnit(table);
    const Trend trend = runTrend.trend(table, int(*columns), unit);
    QJsonArray points;
    for (const TrendColumn &column : trend.columns)
        points.append(column.count == 0 ? QJsonValue(QJsonValue::Null)
                                        : QJsonArray{column.minimum, column.maximum, column.first, column.last});
    return compact({{QStringLiteral("unit"), trend.unit},
                    {QStringLiteral("rows"), double(trend.rows)},
                    {QStringLiteral("columns"), points},
                    {QStringLiteral("first"), trendEnd(trend.first)},
                    {QStringLiteral("last"), trendEnd(trend.last)}});
}

QByteArray WebAnswers::metrics()
{
    const ModuleState &state = session.state();
    QByteArray text;
    QList<std::pair<QByteArray, double>> reading;
    // The reading metric gets no sample when the reading is not a number, though its HELP and TYPE
    // lines still appear.
    if (const auto value = ReadingNumber(state.ReadingText, session.decimalSeparator()))
        reading.append({"{unit=\"" + labelValue(state.ReadingUnit) + "\"}", *value});
    addMetric(text, "mx840_reading", "gauge", "The reading the meter shows, by its unit.", reading);
    addMetric(text, "mx840_overload", "gauge", "1 while the meter shows an overload.",
              {{QByteArray(), state.ReadingText == kOverloadReading ? 1.0 : 0.0}});
    addMetric(text, "mx840_rows", "gauge", "Rows in the reading table.",
              {{QByteArray(), double(session.cds1().rowCount())}});
    addMetric(text, "mx840_frames_shown_total", "counter", "Frames shown since the program started.",
              {{QByteArray(), double(session.link().framesShown())}});
    const AlarmState alarm = session.alarm().state();
    const bool limited = session.alarm().settings().set();
    QList<std::pair<QByteArray, double>> alarms;
    // All three states always appear. At most the current one is 1, and none is 1 without limits.
    for (const AlarmState each : {AlarmState::Clear, AlarmState::Above, AlarmState::Below})
        alarms.append({"{state=\"" + AlarmStateName(each).toUtf8() + "\"}", limited && each == alarm ? 1.0 : 0.0});
    addMetric(text, "mx840_alarm", "gauge", "1 for the state the alarm is in; all 0 without limits.", alarms);
    addMetric(text, "mx840_connected", "gauge", "1 while frames arrive from the meter.",
              {{QByteArray(), session.link().connected() ? 1.0 : 0.0}});
    // Left out entirely before the first frame.
    if (const auto seconds = secondsSinceFrame())
        addMetric(text, "mx840_seconds_since_frame", "gauge", "Seconds since the last frame was shown.",
                  {{QByteArray(), *seconds}});
    // Written only when the figures give a count of waiting rows.
    if (const auto waiting = figures.mqttRowsWaiting())
        addMetric(text, "mx840_mqtt_rows_waiting", "gauge", "Rows waiting for the MQTT broker.",
                  {{QByteArray(), double(*waiting)}});
    return text;
}

void WebAnswers::stamp(qsizetype row, qint64 readAt)
{
    // A new reset count means the table was emptied since the last stamp, so the old stamps are
    // dropped before this row's stamp is kept.
    const quint64 resets = session.cds1().resets();
    if (resets != stampsOfResets) {
        stamps.clear();
        stampsOfResets = resets;
    }
    // Rows skipped in between are padded with 0, the mark for no stamp.
    if (row >= qsizetype(stamps.size()))
        stamps.resize(size_t(row) + 1, 0);
    stamps[size_t(row)] = readAt;
}

QByteArray WebAnswers::alarmMessage()
{
    const AlarmState state = session.alarm().state();
    // Returns nothing when the state is the one last told; otherwise the state is remembered and
    // told with the current reading and limits.
    if (state == toldAlarm)
        return {};
    toldAlarm = state;
    const LimitSettings limits = session.alarm().settings();
    return compact(
        {{QStringLiteral("type"), QStringLiteral("alarm")},
         {QStringLiteral("state"), alarmName(state, limits)},
         {QStringLiteral("value"), orNull(ReadingNumber(session.state().ReadingText, session.decimalSeparator()))},
         {QStringLiteral("unit"), session.state().ReadingUnit},
         {QStringLiteral("upper"), orNull(limits.upper)},
         {QStringLiteral("lower"), orNull(limits.lower)}});
}

QByteArray WebAnswers::connectionMessage()
{
    // Says something only when connected differs from the value last told.
    if (session.link().connected() == toldConnected)
        return {};
    toldConnected = session.link().connected();
    return compact(
        {{QStringLiteral("type"), QStringLiteral("connection")}, {QStringLiteral("connected"), toldConnected}});
}

QByteArrayList WebAnswers::hear(const SessionNews &news)
{
    QByteArrayList messages;
    switch (news.kind) {
    case SessionNews::Kind::RowRecorded:
        // Stamping first makes stamps long enough to index news.row below and puts the row's time
        // in the message. Row messages return without calling look.
        stamp(news.row, news.at.wallMilliseconds);
        messages << compact(
            {{QStringLiteral("type"), QStringLiteral("row")},
             {QStringLiteral("index"), double(news.row)},
             {QStringLiteral("row"),
              RowJsonObject(session.cds1().row(news.row), QDateTime::fromMSecsSinceEpoch(stamps[size_t(news.row)]),
                            session.decimalSeparator())}});
        return messages;
    case SessionNews::Kind::FrameShown:
        // A frame message carries the full reading object, and look then adds any alarm or
        // connection change.
        messages << compact({{QStringLiteral("type"), QStringLiteral("frame")},
                             {QStringLiteral("at"), double(news.at.wallMilliseconds)},
                             {QStringLiteral("reading"), readingObject()}});
        break;
    case SessionNews::Kind::CableLost:
    // Cable news makes no message of its own but still runs look, which reports a changed
    // connection state.
    case SessionNews::Kind::CableBack:
    case SessionNews::Kind::CableTrouble: break;
    case SessionNews::Kind::AlarmChanged: break; // the frame's message told it already
    case SessionNews::Kind::Notice:
    // Notice and Logged return before look, so no change is told on them.
    case SessionNews::Kind::Logged: return messages;
    }
    return messages + look();
}

QByteArrayList WebAnswers::look()
{
    QByteArrayList messages;
    // Both are called every time, alarm first, so each records its state; empty results are
    // dropped.
    for (QByteArray message : {alarmMessage(), connectionMessage()})
        if (!message.isEmpty())
            messages << message;
    return messages;
}

QByteArray WebAnswers::greeting()
{
    // freshSeconds lets the page dim a reading older than the shared freshness limit, 2 s.
    return compact({{QStringLiteral("type"), QStringLiteral("hello")},
                    {QStringLiteral("freshSeconds"), double(kFreshFrameMilliseconds) / 1000},
                    {QStringLiteral("reading"), readingObject()}});
}

// An empty expected token matches nothing. Otherwise every byte of `given` is compared, whatever
// differs earlier, and a length difference is kept in the first bit. The index wraps over
// `expected` so it stays within it when `given` is longer.
bool SameToken(const QByteArray &given, const QByteArray &expected)
{
    if (expected.isEmpty())
        return false;
    unsigned difference = given.size() == expected.size() ? 0 : 1;
    for (qsizetype i = 0; i < given.size(); ++i)
        difference |= unsigned(quint8(given[i]) ^ quint8(expected[i % expected.size()]));
    return difference == 0;
}

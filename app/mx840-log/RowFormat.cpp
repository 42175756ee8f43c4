/*
 * Maps a format name to a RowFormat and turns each recorded row into one output line. CSV starts
 * with a quoted header made from the table's field names, TSV writes NULL for an absent field, and
 * JSONL hands the whole row to RowJson together with its recording time.
 */
#include "RowFormat.h"

#include "core/common/Csv.h"
#include "core/recording/RowJson.h"

std::optional<RowFormat> RowFormatOf(const QString &name)
{
    // Names match exactly and case-sensitively; any other name gives nullopt.
    if (name == u"tsv")
        return RowFormat::Tsv;
    if (name == u"csv")
        return RowFormat::Csv;
    if (name == u"jsonl")
        return RowFormat::Jsonl;
    return std::nullopt;
}

std::optional<QByteArray> RowHeader(RowFormat format)
{
    if (format != RowFormat::Csv)
        return std::nullopt;
    QByteArrayList titles;
    for (const QString &title : ReadingTable::FieldNames())
        titles << CsvField(title);
    return titles.join(',');
}

QByteArray RowLine(RowFormat format, const ReadingTable::Row &row, const QDateTime &recordedAt,
                   const QString &decimalSeparator)
{
    if (format == RowFormat::Jsonl)
        return RowJson(row, recordedAt, decimalSeparator);
    // No is the only numeric field, so it is formatted here; the fields then go in the order No,
    // Time, Value, Unit, and an absent field becomes an empty CSV field but the text NULL in TSV.
    const std::optional<QString> no = row.No ? std::optional(QString::number(*row.No)) : std::nullopt;
    const std::optional<QString> fields[] = {no, row.Time, row.Value, row.Unit};
    QByteArrayList line;
    for (const std::optional<QString> &field : fields) {
        if (format == RowFormat::Csv)
            line << CsvField(field.value_or(QString()));
        else
            line << field.value_or(QStringLiteral("NULL")).toUtf8();
    }
    return line.join(format == RowFormat::Csv ? ',' : '\t');
}

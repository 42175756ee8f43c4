/*
 * Turns a table row into a JSON object: the four text fields are copied as they are or written as
 * null, and the object adds an ISO 8601 timestamp with its UTC offset and the Value parsed with
 * the given decimal separator. RowJson writes that same object compactly.
 */
#include "RowJson.h"

#include "core/common/ReadingNumber.h"

#include <QJsonDocument>

namespace {

QJsonValue jsonText(const std::optional<QString> &text)
{
    return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null);
}

} // namespace

QJsonObject RowJsonObject(const ReadingTable::Row &row, const QDateTime &recordedAt, const QString &decimalSeparator)
{
    // A row with a null Value gets a null "number" without any parsing.
    const std::optional<double> number = row.Value ? ReadingNumber(*row.Value, decimalSeparator) : std::nullopt;
    return QJsonObject{{QStringLiteral("No"), row.No ? QJsonValue(*row.No) : QJsonValue(QJsonValue::Null)},
                       {QStringLiteral("Time"), jsonText(row.Time)},
                       {QStringLiteral("Value"), jsonText(row.Value)},
                       {QStringLiteral("Unit"), jsonText(row.Unit)},
                       {QStringLiteral("timestamp"),
                        recordedAt.isValid() ? QJsonValue(IsoTimestamp(recordedAt)) : QJsonValue(QJsonValue::Null)},
                       {QStringLiteral("number"), number ? QJsonValue(*number) : QJsonValue(QJsonValue::Null)}};
}

QByteArray RowJson(const ReadingTable::Row &row, const QDateTime &recordedAt, const QString &decimalSeparator)
{
    return QJsonDocument(RowJsonObject(row, recordedAt, decimalSeparator)).toJson(QJsonDocument::Compact);
}

QString IsoTimestamp(const QDateTime &at)
{
    // Setting the offset the moment already has keeps the same instant but makes the offset part
    // of the written text.
    QDateTime withOffset = at;
    withOffset.setOffsetFromUtc(at.offsetFromUtc()); // so that the offset is written
    QString timestamp = withOffset.toString(Qt::ISODateWithMs);
    if (timestamp.endsWith(u'Z')) // Qt writes UTC as "Z"; older readers want the offset
        timestamp = timestamp.chopped(1) + QStringLiteral("+00:00");
    return timestamp;
}

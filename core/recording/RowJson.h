#pragma once

#include "core/recording/ReadingTable.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QString>

// A recorded row as a JSON object: the four fields as recorded (null for a
// null field), "timestamp", the moment of recording in ISO 8601 with the date
// and the UTC offset (null when it is not known: an invalid `recordedAt`), and
// "number", the Value as a JSON number, or null for an overload or any text
// that is not a number. `decimalSeparator` is the one the Value was recorded with.
QJsonObject RowJsonObject(const ReadingTable::Row &row, const QDateTime &recordedAt, const QString &decimalSeparator);
// The same object, compact.
QByteArray RowJson(const ReadingTable::Row &row, const QDateTime &recordedAt, const QString &decimalSeparator);

// A moment in ISO 8601 with milliseconds and the UTC offset ("+00:00", not "Z").
QString IsoTimestamp(const QDateTime &at);

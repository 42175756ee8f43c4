/*
 * Turns reading texts into numbers and counts their decimals, using the system separator or a
 * point.
 */
#include "core/common/ReadingNumber.h"

#include <cmath>

QString ReadingSeparator(const QString &sysDecimalSep)
{
    return sysDecimalSep.isEmpty() ? QStringLiteral(".") : sysDecimalSep;
}

std::optional<double> ReadingNumber(const QString &valueText, const QString &sysDecimalSep)
{
    QString plain = valueText;
    // For example, "12,5" with a comma separator becomes "12.5" and parses as 12.5, while "0L"
    // fails and gives nullopt.
    plain.replace(ReadingSeparator(sysDecimalSep), QStringLiteral("."));
    bool ok = false;
    const double number = plain.toDouble(&ok); // the C locale's form
    if (!ok || !std::isfinite(number))
        return std::nullopt;
    return number;
}

int ReadingDecimals(const QString &valueText, const QString &sysDecimalSep)
{
    const qsizetype point = valueText.indexOf(ReadingSeparator(sysDecimalSep));
    // For example, in "12,50" the separator is at index 2 and the size is 5, so there are 2
    // decimals.
    return point < 0 ? 0 : int(valueText.size() - point - 1);
}

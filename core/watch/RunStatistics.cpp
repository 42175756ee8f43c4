/*
 * Gathers per-unit figures over a run's rows and writes them as a table, as text and as JSON.
 * RunStatistics::add updates one UnitStatistics per unit: count, minimum, maximum, a Welford mean
 * and sum of squares, first and last times, and overloads. While every number so far is equal,
 * only onlyValue is kept. The first differing value starts three BinnedCounts families (widths 1,
 * 2 and 5 × 10^n), each kept at or under kFineBins bins by merging ten into one. A histogram
 * merges a copy further, down to at most kMostBins, and the narrowest of the three families is
 * shown.
 */
#include "core/watch/RunStatistics.h"

#include "core/common/ReadingNumber.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>

namespace {

// The most bins a shown histogram has; each family is coarsened on a copy until its span fits.
constexpr int kMostBins = 50;
// Indexes stay within what a double holds exactly, whatever a table file holds.
constexpr double kIndexBound = 9.0e15;

// Rounds toward negative infinity, unlike `/`, which truncates: floorDivide(-1, 10) is -((1 + 9) /
// 10) = -1, where -1 / 10 would be 0. Without it, negative bins would merge into the wrong wider
// bin. `by` must be positive.
qint64 floorDivide(qint64 index, qint64 by)
{
    return index >= 0 ? index / by : -((-index + by - 1) / by);
}

// mantissa × 10^exponent, computed so that 0.2 is 2 / 10 and not 2 × 0.1.
double scaled(double mantissa, int exponent)
{
    // A negative exponent divides by an exact power of ten rather than multiplying by an inexact
    // 10^-n: scaled(2, -1) is 2 / 10.
    return exponent < 0 ? mantissa / std::pow(10.0, -exponent) : mantissa * std::pow(10.0, exponent);
}

qint64 spanOf(const std::map<qint64, qint64> &bins)
{
    // Counts the empty bins between the lowest and highest index too: indexes 3 and 7 give 5. An
    // empty map gives 0.
    return bins.empty() ? 0 : bins.rbegin()->first - bins.begin()->first + 1;
}

std::map<qint64, qint64> coarsened(const std::map<qint64, qint64> &bins)
{
    // Each run of ten indexes becomes one: 0…9 to 0, 10…19 to 1, -10…-1 to -1. The width goes from
    // m × 10^n to m × 10^(n+1), so the old edges fall on the new ones.
    std::map<qint64, qint64> wider;
    for (const auto &[index, count] : bins)
        wider[floorDivide(index, 10)] += count;
    return wider;
}

} // namespace

double BinnedCounts::width() const
{
    return scaled(mantissa, exponent);
}

// value / width, as value × 10^-exponent / mantissa, taken as the whole number
// it is within rounding of: a reading of 0.3 belongs to the bin that starts
// at 0.3, not to the one below it.
qint64 BinnedCounts::indexOf(double value) const
{
    // A quotient within a relative 1e-9 of a whole number is snapped to it, so a value lying on a
    // bin edge is not floored into the bin below.
    double quotient = scaled(value, -exponent) / mantissa;
    const double nearest = std::round(quotient);
    if (std::abs(quotient - nearest) <= 1e-9 * std::max(1.0, std::abs(quotient)))
        quotient = nearest;
    // The clamp keeps the cast to qint64 defined for huge or infinite quotients.
    return qint64(std::clamp(std::floor(quotient), -kIndexBound, kIndexBound));
}

void BinnedCounts::begin(double low, double high)
{
    bins.clear();
    // Estimates n from the range. For low 0, high 10 and mantissa 1: 10 / 500 = 0.02, log10 ≈
    // -1.7, so n = -2. That gives indexes 0…1000, a span of 1001, so the loop raises n to -1 (span
    // 101). The caller only calls this once low < high.
    exponent = int(std::floor(std::log10((high - low) / kFineBins / mantissa)));
    while (indexOf(high) - indexOf(low) + 1 > kFineBins)
        ++exponent;
}

void BinnedCounts::add(double value, qint64 count)
{
    bins[indexOf(value)] += count;
    // Each coarsening divides the span by about ten, so this loops at most a few times.
    while (spanOf(bins) > kFineBins)
        coarsen();
}

void BinnedCounts::coarsen()
{
    bins = coarsened(bins);
    // The exponent moves with the bins so that indexOf keeps matching their width.
    ++exponent;
}

Histogram BinnedCounts::histogram(int most) const
{
    // Works on a copy so the fine bins stay intact for later rows.
    std::map<qint64, qint64> shown = bins;
    int shownExponent = exponent;
    while (spanOf(shown) > most) {
        shown = coarsened(shown);
        ++shownExponent;
    }
    Histogram histogram;
    if (shown.empty())
        return histogram;
    const qint64 first = shown.begin()->first;
    histogram.width = scaled(mantissa, shownExponent);
    // The first bin's lower edge: first index 3, mantissa 2, exponent 0 gives start 6 and the bin
    // [6, 8).
    histogram.start = scaled(double(first) * mantissa, shownExponent);
    // Sized to the span, so indexes with no values show as zero counts.
    histogram.counts.resize(spanOf(shown));
    for (const auto &[index, count] : shown)
        histogram.counts[index - first] = count;
    return histogram;
}

double UnitStatistics::standardDeviation() const
{
    // Sample deviation from the Welford sum: values 1 and 3 give a sum of 2 and √(2 / 1) ≈ 1.414.
    return count > 1 ? std::sqrt(sumOfSquares / double(count - 1)) : 0.0;
}

Histogram UnitStatistics::histogram() const
{
    if (count == 0)
        return {};
    if (onlyValue) {
        // One value, however often: one bin of its own order of magnitude.
        const double value = *onlyValue;
        // The bin is the value's power of ten. 37 gives width 10 and start 30; -0.25 gives width
        // 0.1 and start floor(-2.5) × 0.1 = -0.3.
        const int exponent = value == 0 ? 0 : int(std::floor(std::log10(std::abs(value))));
        const double width = scaled(1, exponent);
        return {width, std::floor(value / width) * width, {count}};
    }
    Histogram best;
    for (const BinnedCounts *family : {&ones, &twos, &fives}) {
        const Histogram candidate = family->histogram(kMostBins);
        // A strictly narrower width replaces the best, so on a tie the earlier family (ones before
        // twos before fives) stays.
        if (best.counts.isEmpty() || candidate.width < best.width)
            best = candidate;
    }
    return best;
}

namespace {

// Digits after the point (or comma) of a reading's text.
int decimalsOf(const QString &valueText)
{
    // Takes whichever of '.' and ',' comes last and counts the digits right after it: "12.345"
    // gives 3, "1,5 V" gives 1.
    const qsizetype point = std::max(valueText.lastIndexOf(u'.'), valueText.lastIndexOf(u','));
    if (point < 0)
        return 0;
    int digits = 0;
    for (qsizetype i = point + 1; i < valueText.size() && valueText[i].isDigit(); ++i)
        ++digits;
    return digits;
}

} // namespace

void RunStatistics::add(const QString &valueText, std::optional<double> number, const QString &unit,
                        const QString &time, std::optional<QDate> date)
{
    auto found = units.find(unit);
    if (found == units.end()) {
        found = units.insert(unit, UnitStatistics());
        // A unit goes into `order` once, on its first row, whatever kind that row is.
        order << unit;
    }
    UnitStatistics &unitStatistics = found.value();
    // Any row sets the times, even an overload or one without a number.
    if (unitStatistics.first.isEmpty()) {
        unitStatistics.first = time;
        unitStatistics.firstDate = date;
    }
    unitStatistics.last = time;
    unitStatistics.lastDate = date;
    if (QStringView(valueText).trimmed() == kOverloadReading) {
        ++unitStatistics.overloads;
        return;
    }
    // A missing, NaN or infinite number counts only toward the times.
    if (!number || !std::isfinite(*number))
        return;
    UnitStatistics &s = unitStatistics;
    s.decimals = std::max(s.decimals, decimalsOf(valueText));
    const double value = *number;
    if (s.count == 0) {
        s.minimum = s.maximum = value;
        s.onlyValue = value;
    }
    ++s.count;
    // Welford's update. Values 1 then 3: after 1 the mean is 1 and the sum 0; then delta = 2, mean
    // = 2 and sum += 2 × (3 − 2) = 2.
    const double delta = value - s.mean;
    s.mean += delta / double(s.count);
    s.sumOfSquares += delta * (value - s.mean);
    s.minimum = std::min(s.minimum, value);
    s.maximum = std::max(s.maximum, value);
    // A repeat of the only value so far changes nothing but the figures above.
    if (s.onlyValue && value == *s.onlyValue)
        return;
    // Now minimum < maximum, so the families can start on that range. They are seeded with the
    // count − 1 earlier copies of the repeated value, since count already includes this row.
    if (s.onlyValue) {
        for (BinnedCounts *family : {&s.ones, &s.twos, &s.fives}) {
            family->begin(s.minimum, s.maximum);
            family->add(*s.onlyValue, s.count - 1);
        }
        s.onlyValue.reset();
    }
    for (BinnedCounts *family : {&s.ones, &s.twos, &s.fives})
        family->add(value);
}

QByteArray StatisticsJson(const RunStatistics &statistics, StatisticsTexts texts)
{
    // The figures as the window writes them, for a page to show alike.
    static const QStringList keys{QStringLiteral("count"), QStringLiteral("min"),      QStringLiteral("max"),
                                  QStringLiteral("mean"),  QStringLiteral("std"),      QStringLiteral("first"),
                                  QStringLiteral("last"),  QStringLiteral("overloads")};
    // Laid out only when asked for: --stats writes the figures alone.
    const StatisticsTable shown =
        texts == StatisticsTexts::Included ? StatisticsTableOf(statistics, QStringLiteral(".")) : StatisticsTable();
    // Finds the unit's column in the laid-out table. Without texts the table is empty, the column
    // is -1 and the object stays empty.
    const auto textsOf = [&](const QString &unit) {
        QJsonObject written;
        const qsizetype column = shown.units.indexOf(unit);
        for (qsizetype row = 0; column >= 0 && row < keys.size(); ++row)
            written.insert(keys[row], shown.cells[row][column]);
        return written;
    };
    QJsonObject all;
    // Iterates the QMap, so units come sorted by name, not in arrival order.
    for (auto it = statistics.byUnit().cbegin(); it != statistics.byUnit().cend(); ++it) {
        const UnitStatistics &s = it.value();
        // With no numbers, the minimum, maximum, mean and deviation are written as JSON null
        // rather than as zeros.
        const bool any = s.count > 0;
        const Histogram histogram = s.histogram();
        QJsonArray counts;
        for (const qint64 count : histogram.counts)
            counts.append(double(count));
        QJsonObject figures{{QStringLiteral("count"), double(s.count)},
                            {QStringLiteral("min"), any ? QJsonValue(s.minimum) : QJsonValue()},
                            {QStringLiteral("max"), any ? QJsonValue(s.maximum) : QJsonValue()},
                            {QStringLiteral("mean"), any ? QJsonValue(s.mean) : QJsonValue()},
                            {QStringLiteral("std"), any ? QJsonValue(s.standardDeviation()) : QJsonValue()},
                            {QStringLiteral("first"), s.first},
                            {QStringLiteral("last"), s.last},
                            {QStringLiteral("overloads"), double(s.overloads)},
                            {QStringLiteral("histogram"), QJsonObject{{QStringLiteral("width"), histogram.width},
                                                                      {QStringLiteral("start"), histogram.start},
                                                                      {QStringLiteral("counts"), counts}}}};
        if (texts == StatisticsTexts::Included)
            figures.insert(QStringLiteral("texts"), textsOf(it.key()));
        all.insert(it.key(), figures);
    }
    return QJsonDocument(all).toJson(QJsonDocument::Compact);
}

QString FigureText(double value, const QString &decimalSeparator)
{
    // Writes up to ten significant digits, then puts the reading separator in place of '.'.
    return QString::number(value, 'g', 10).replace(u'.', ReadingSeparator(decimalSeparator));
}

namespace {

// `value` with `decimals` digits after the point.
QString fixedNumber(double value, int decimals, const QString &decimalSeparator)
{
    return QString::number(value, 'f', decimals).replace(u'.', ReadingSeparator(decimalSeparator));
}

// RPM first, then the units in the order their first rows came.
QStringList unitColumns(const RunStatistics &statistics)
{
    QStringList columns = statistics.unitsInOrder();
    const QString first = QStringLiteral("RPM");
    // A present RPM is moved to the front. RPM is added when absent only if no unit came at all;
    // other units without RPM show no RPM column.
    if (columns.removeOne(first) || columns.isEmpty())
        columns.prepend(first);
    return columns;
}

} // namespace

StatisticsTable StatisticsTableOf(const RunStatistics &statistics, const QString &decimalSeparator)
{
    StatisticsTable table;
    table.figures = {QStringLiteral("Count"), QStringLiteral("Minimum"),   QStringLiteral("Maximum"),
                     QStringLiteral("Mean"),  QStringLiteral("Std. dev."), QStringLiteral("First"),
                     QStringLiteral("Last"),  QStringLiteral("Overloads")};
    table.cells.resize(table.figures.size());
    const auto when = [](const QString &time, const std::optional<QDate> &date) {
        // A date is prefixed only when it is known and there is a time.
        return date && !time.isEmpty() ? date->toString(QStringLiteral("yyyy-MM-dd ")) + time : time;
    };
    table.units = unitColumns(statistics);
    for (const QString &unit : table.units) {
        // An RPM column with no rows reads from this default: count 0 and blank numbers.
        static const UnitStatistics none;
        const auto found = statistics.byUnit().constFind(unit);
        const UnitStatistics &s = found == statistics.byUnit().cend() ? none : found.value();
        const auto number = [&](double value) {
            // One decimal more than the readings: with "1.25" read, the minimum shows three
            // decimals.
            return s.count > 0 ? fixedNumber(value, s.decimals + 1, decimalSeparator) : QString();
        };
        const QStringList column{QString::number(s.count),
                                 number(s.minimum),
                                 number(s.maximum),
                                 number(s.mean),
                                 number(s.standardDeviation()),
                                 when(s.first, s.firstDate),
                                 when(s.last, s.lastDate),
                                 QString::number(s.overloads)};
        for (qsizetype row = 0; row < column.size(); ++row)
            table.cells[row] << column[row];
    }
    return table;
}

QString StatisticsText(const RunStatistics &statistics, const QString &decimalSeparator)
{
    const StatisticsTable table = StatisticsTableOf(statistics, decimalSeparator);
    QString text = QStringLiteral("Unit\t") + table.units.join(u'\t') + u'\n';
    for (qsizetype row = 0; row < table.figures.size(); ++row)
        text += table.figures[row] + u'\t' + table.cells[row].join(u'\t') + u'\n';
    for (auto it = statistics.byUnit().cbegin(); it != statistics.byUnit().cend(); ++it) {
        const Histogram histogram = it.value().histogram();
        // Units with no numbers have no histogram and are left out.
        if (histogram.counts.isEmpty())
            continue;
        text += QStringLiteral("\nHistogram %1\tfrom\tto\tcount\n").arg(it.key());
        for (qsizetype bin = 0; bin < histogram.counts.size(); ++bin) {
            // Each edge is computed from start rather than summed bin by bin, so rounding does not
            // accumulate.
            const double from = histogram.start + double(bin) * histogram.width;
            text += QStringLiteral("\t%1\t%2\t%3\n")
                        .arg(FigureText(from, decimalSeparator), FigureText(from + histogram.width, decimalSeparator))
                        .arg(histogram.counts[bin]);
        }
    }
    return text;
}

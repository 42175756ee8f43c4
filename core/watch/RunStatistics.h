#pragma once

#include <QDate>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <map>
#include <optional>

// The statistics of a run's recorded rows, per unit: O(1) for every row, and
// exact at ten million rows (the histogram's bins are counted, not guessed).

// Bins of width 1, 2 or 5 × 10^n, at most 50, covering the values.
struct Histogram
{
    double width = 0;
    double start = 0; // the lower edge of the first bin; a bin holds [edge, edge + width)
    QList<qint64> counts;
};

// Counts of the values in bins of one family of widths (mantissa × 10^n),
// kept fine enough that any coarser width of the family is a sum of them.
class BinnedCounts
{
public:
    explicit BinnedCounts(int widthMantissa = 1) : mantissa(widthMantissa) {}
    // Starts at the finest width that spans [low, high] in at most kFineBins.
    void begin(double low, double high);
    void add(double value, qint64 count = 1);
    // The finest width of the family that spans the values in at most `bins`.
    Histogram histogram(int bins) const;

    static constexpr int kFineBins = 500;

private:
    qint64 indexOf(double value) const;
    void coarsen();
    double width() const;

    int mantissa;
    int exponent = 0;
    std::map<qint64, qint64> bins; // by index: the bin [index × width, (index + 1) × width)
};

struct UnitStatistics
{
    qint64 count = 0; // the values that are numbers
    double minimum = 0;
    double maximum = 0;
    double mean = 0;
    double sumOfSquares = 0; // of the differences from the mean (Welford)
    QString first;           // the Time of the unit's first row, and of its last
    QString last;
    std::optional<QDate> firstDate; // the days they were recorded on, when known
    std::optional<QDate> lastDate;
    int decimals = 0; // the most digits after the point of any value
    qint64 overloads = 0;

    double standardDeviation() const; // sample (n − 1); 0 for one value
    Histogram histogram() const;

    // The first value, and how often it came, until a second one differs.
    std::optional<double> onlyValue;
    BinnedCounts ones{1}, twos{2}, fives{5};
};

class RunStatistics
{
public:
    // A recorded row: its Value text (an overload is "0L"), the number it
    // stands for if any, its Unit and its Time, and the day it was recorded
    // on when known.
    void add(const QString &valueText, std::optional<double> number, const QString &unit, const QString &time,
             std::optional<QDate> date = std::nullopt);
    void clear()
    {
        units.clear();
        order.clear();
    }
    const QMap<QString, UnitStatistics> &byUnit() const { return units; }

    // The units in the order their first rows came.
    const QStringList &unitsInOrder() const { return order; }

private:
    QMap<QString, UnitStatistics> units;
    QStringList order;
};

// Every unit's figures as one JSON object keyed by unit; with the texts,
// each unit also has "texts": its figures written as the window writes them
// (the readings' decimals and one more, dates with times), for a page.
enum class StatisticsTexts { Left, Included };
QByteArray StatisticsJson(const RunStatistics &statistics, StatisticsTexts texts = StatisticsTexts::Left);

// The figures as a table to read: a row per figure ("Count", "Minimum", …), a
// column per unit, RPM first and then in the order they came (an empty run
// has RPM alone, counting 0); numbers with `decimalSeparator`, blank where a
// unit has no value that is a number. The numbers have one decimal more
// than the readings have, all alike, so they line up on the point.
struct StatisticsTable
{
    QStringList units;
    QStringList figures;      // the rows' names
    QList<QStringList> cells; // by row, then by unit
};
StatisticsTable StatisticsTableOf(const RunStatistics &statistics, const QString &decimalSeparator);
// The table tab-separated, then each unit's histogram as lines of
// "from<TAB>to<TAB>count": what Copy puts on the clipboard.
QString StatisticsText(const RunStatistics &statistics, const QString &decimalSeparator);
// A number as the figures show it: up to ten significant digits.
QString FigureText(double value, const QString &decimalSeparator);

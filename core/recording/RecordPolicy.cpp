/*
 * Decides when the meter's current reading becomes a numbered row of the reading table and a point
 * on both trend chart series. With interval recording on, sampleTick() counts the countdown down
 * to zero, a reading is recorded only at zero, and the countdown is then reloaded from the
 * interval text. Unless repeats are allowed, a reading equal to the last recorded text is skipped,
 * and no row is added once the next number passes the record limit.
 */
#include "core/recording/RecordPolicy.h"

#include "core/chart/TrendChart.h"
#include "core/common/Messages.h"
#include "core/common/ModuleState.h"
#include "core/common/ReadingNumber.h"
#include "core/recording/ReadingTable.h"

RecordPolicy::RecordPolicy(ModuleState &moduleState, ReadingTable &readingTable, TrendChart &trendChart,
                           const QString &decimalSeparator)
    : state(moduleState), table(readingTable), chart(trendChart), separator(decimalSeparator)
{}

std::optional<qint32> RecordPolicy::ReloadValue(const QString &intervalText)
{
    // Empty text or a lone sign loads 0, so no reading waits on the countdown.
    if (intervalText.isEmpty() || intervalText == u"-" || intervalText == u"+")
        return 0;
    bool ok = false;
    const qint32 value = intervalText.toInt(&ok, 10);
    return ok ? std::optional<qint32>(value) : std::nullopt;
}

QString RecordPolicy::intervalEdited()
{
    if (const std::optional<qint32> value = ReloadValue(settings.RecordSITime)) {
        SampleCountdown = *value;
        return {};
    }
    // Text that is not a base-10 32-bit integer leaves the countdown as it was.
    return Messages::NotAnInteger(settings.RecordSITime);
}

void RecordPolicy::sampleTick()
{
    if (settings.RecordSI && SampleCountdown > 0)
        --SampleCountdown;
}

double RecordPolicy::ChartValue(const QString &readingText, const QString &decimalSeparator)
{
    // An overload is charted at 100000 and "L0" at 0; text that cannot be parsed also gives 0.
    if (readingText == kOverloadReading)
        return 100000.0;
    if (readingText == u"L0")
        return 0.0;
    return ReadingNumber(readingText, decimalSeparator).value_or(0.0);
}

bool RecordPolicy::full() const
{
    // With a limit of 100, the row numbered 100 is recorded, NextRecordNo then becomes 101, and
    // the table counts as full.
    return NextRecordNo > state.RecordLimit;
}

bool RecordPolicy::INDataToTable(int mode)
{
    if (mode != 1)
        return false;
    if (full())
        return false;
    if (settings.RecordSI && SampleCountdown != 0)
        return false;
    if (!settings.RepeatSet && state.ReadingText == LastRecordedText)
        return false;

    // A pasted interval that is not a number keeps the countdown as it was.
    if (const std::optional<qint32> reload = ReloadValue(settings.RecordSITime))
        SampleCountdown = *reload;
    const QString time = clock().toString(QStringLiteral("hh'%1'mm'%1'ss").arg(timeSeparator));
    table.append({NextRecordNo, time, state.ReadingText, state.ReadingUnit});
    ++NextRecordNo;
    LastRecordedText = state.ReadingText;

    // The line series first, then the page jump, then the area series: the
    // page count is taken between the two.
    const double value = ChartValue(state.ReadingText, separator);
    chart.append(TrendChart::Line, value);
    if (state.FollowLastPage)
        chart.followLastPage();
    chart.append(TrendChart::Area, value);
    return true;
}

void RecordPolicy::ClearAll()
{
    clearTableOnly();
    NextRecordNo = 1;
}

void RecordPolicy::clearTableOnly()
{
    // Clearing raises the table's reset count, which makes views that follow appends start over,
    // so an empty table is left alone.
    if (!table.isEmpty())
        table.clear();
}

// What watching a run costs: the limits fed every shown frame, and the
// statistics fed every recorded row, at ten million of each.
#include "core/app/MeterSession.h"
#include "core/app/SessionCapture.h"
#include "core/app/SessionWatch.h"
#include "core/app/StartUp.h"
#include "core/common/WallClock.h"
#include "core/watch/Limits.h"
#include "core/watch/RunStatistics.h"

#include "InputReportStreams.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QString>

#include <memory>
#include <vector>

namespace {

constexpr qint64 kInputs = 10'000'000;

// A shaft around 1500 RPM that crosses both limits now and then.
double readingAt(qint64 i)
{
    return 1500.0 + double((i * 7919) % 1201) - 600.0 + double(i % 997) / 10.0;
}

// One frame's feed, over ten million frames: a raise or a clear every few.
void BM_LimitsPerFrame(benchmark::State &state)
{
    LimitSettings settings;
    settings.upper = 1900;
    settings.lower = 1000;
    settings.minimumMilliseconds = 500;
    settings.hysteresis = 20;
    LimitInput input;
    input.unit = QStringLiteral("RPM");
    for (auto _ : state) {
        LimitWatch watch(settings);
        qint64 changes = 0;
        for (qint64 i = 0; i < kInputs; ++i) {
            input.value = readingAt(i / 8); // a reading holds for a few frames
            input.milliseconds = i * 100;
            changes += watch.feed(input).size();
        }
        benchmark::DoNotOptimize(changes);
    }
    state.SetItemsProcessed(state.iterations() * kInputs);
}
BENCHMARK(BM_LimitsPerFrame)->Unit(benchmark::kMillisecond)->Iterations(3);

// One row's figures, over ten million rows (the texts made beforehand, as the
// table holds them).
void BM_StatisticsPerRow(benchmark::State &state)
{
    std::vector<QString> texts;
    texts.reserve(1000);
    for (int i = 0; i < 1000; ++i)
        texts.push_back(QString::number(readingAt(i), 'f', 1));
    const QString unit = QStringLiteral("RPM");
    const QString time = QStringLiteral("12:00:00");
    for (auto _ : state) {
        RunStatistics statistics;
        for (qint64 i = 0; i < kInputs; ++i) {
            const qint64 k = (i * 7919) % 1000;
            statistics.add(texts[size_t(k)], readingAt(k) + double(i % 13), unit, time);
        }
        benchmark::DoNotOptimize(statistics.byUnit().first().histogram().counts.size());
    }
    state.SetItemsProcessed(state.iterations() * kInputs);
}
BENCHMARK(BM_StatisticsPerRow)->Unit(benchmark::kMillisecond)->Iterations(3);

// The window's count of a recorded table: each row read back from the table
// and its Value text turned into a number first.
void BM_TableRowsCounted(benchmark::State &state)
{
    MeterSession session(QStringLiteral("."));
    for (qint64 i = 0; i < kInputs; ++i)
        session.cds1().append({qint32(i + 1), QStringLiteral("12:00:00"), QString::number(readingAt(i % 1000), 'f', 1),
                               QStringLiteral("RPM")});
    for (auto _ : state) {
        FollowedStatistics followed;
        while (followed.catchUp(session, 200'000)) {
        }
        benchmark::DoNotOptimize(followed.figures().byUnit().first().count);
    }
    state.SetItemsProcessed(state.iterations() * kInputs);
}
BENCHMARK(BM_TableRowsCounted)->Unit(benchmark::kMillisecond)->Iterations(2);

// Display texts of a thousand readings around 1500 RPM, one decimal.
QList<QByteArray> displayTexts()
{
    ModuleState state;
    ConnectionIndicator indicator;
    InputReportReader reader{state, indicator};
    QList<QByteArray> texts;
    for (int i = 0; i < 1000; ++i) {
        const QByteArray digits = QByteArray::number(qRound(readingAt(i) * 10)).rightJustified(5, '0');
        texts += InputReportStreams::feed(reader, InputReportStreams::reportsFor(InputReportStreams::image(digits, 4)));
    }
    return texts;
}

// The capture subscriber on a session showing ten million frames, each
// recording a row (range 1), against the same session without it (range 0).
// The alarm rises every 600 rows and clears 90 rows later; the captures go
// to a folder that does not exist, so what is measured is keeping the rows,
// not the disk.
void BM_CapturePerRow(benchmark::State &state)
{
    const bool capturing = state.range(0) == 1;
    const QList<QByteArray> texts = displayTexts();
    const QString unit = QStringLiteral("RPM");
    for (auto _ : state) {
        state.PauseTiming();
        auto session = std::make_unique<MeterSession>(QStringLiteral("."));
        StartUp::Configure(*session, QStringLiteral("."), QStringLiteral(":"));
        session->state().RecordLimit = RecordPolicy::Limitless;
        qint64 clock = 0;
        session->setClock([&clock] { return ReadTime{clock, clock}; });
        std::unique_ptr<SessionCapture> capture;
        if (capturing)
            capture = std::make_unique<SessionCapture>(
                *session, CaptureSettings{QStringLiteral("/nonexistent"), 10, 10}, nullptr);
        state.ResumeTiming();
        for (qint64 i = 0; i < kInputs; ++i) {
            clock = i * 111; // nine rows a second
            session->showText(texts[qsizetype(i % texts.size())]);
            if (capture && i % 600 == 0)
                session->outlet().tell(
                    {AlarmChange{AlarmState::Above, LimitInput{1950.0, false, unit, clock}}, {clock, clock}});
            else if (capture && i % 600 == 90)
                session->outlet().tell(
                    {AlarmChange{AlarmState::Clear, LimitInput{1500.0, false, unit, clock}}, {clock, clock}});
        }
        state.PauseTiming();
        if (session->cds1().rowCount() < kInputs / 2)
            state.SkipWithError("the frames did not record rows");
        capture.reset();
        session.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kInputs);
}
BENCHMARK(BM_CapturePerRow)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

// The clock a recorded row takes its time from: the local time looked up on
// every reading (range 0, a localtime() each) or its zone once a second
// (range 1, WallClock).
void BM_RowClock(benchmark::State &state)
{
    WallClock wall;
    const bool cached = state.range(0) == 1;
    for (auto _ : state)
        benchmark::DoNotOptimize(cached ? wall.now().time() : QDateTime::currentDateTime().time());
}
BENCHMARK(BM_RowClock)->Arg(0)->Arg(1);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv); // the capture's timer wants an event dispatcher
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// What the web side's heavier answers cost on a long run: the trend of the
// whole table in 4,096 columns from its block summaries, and 10,000 rows as
// JSON, at 1 M and 10 M rows.
#include "core/app/MeterSession.h"
#include "core/serve/WebAnswers.h"
#include "core/watch/RunStatistics.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// A RunFigures whose statistics() hands back an empty RunStatistics, so that WebAnswers can be
// built without any run being watched.
class NoFigures : public RunFigures
{
public:
    const RunStatistics &statistics() override { return figures; }
    RunStatistics figures;
};

struct LongRun
{
    explicit LongRun(qsizetype rows)
    {
        // Row i gets number i + 1 and a value from 1000.5 to 9999.5 that steps by 37 modulo 9000;
        // for example, i = 1 gives "1037.5".
        for (qsizetype i = 0; i < rows; ++i)
            session.cds1().append({qint32(i + 1), QStringLiteral("10:00:00"),
                                   QString::number(1000 + (i * 37) % 9000) + QStringLiteral(".5"),
                                   QStringLiteral("RPM")});
        answers.answer(QStringLiteral("/api/trend"), QUrlQuery(QStringLiteral("columns=1"))); // summarised once
    }
    // The members are built in declaration order, so the session and the figures exist before
    // WebAnswers is given references to them.
    MeterSession session{QStringLiteral(".")};
    NoFigures figures;
    WebAnswers answers{session, figures};
};

LongRun &runOf(qsizetype rows)
{
    // One run is kept across the benchmarks and rebuilt only when the row count asked for differs
    // from the one it holds.
    static std::unique_ptr<LongRun> run;
    if (!run || run->session.cds1().rowCount() != rows)
        run = std::make_unique<LongRun>(rows);
    return *run;
}

void BM_Trend(benchmark::State &state)
{
    LongRun &run = runOf(state.range(0));
    const QUrlQuery query(QStringLiteral("columns=4096"));
    for (auto _ : state)
        benchmark::DoNotOptimize(run.answers.answer(QStringLiteral("/api/trend"), query).body);
}
BENCHMARK(BM_Trend)->Arg(1000000)->Arg(10000000)->Unit(benchmark::kMillisecond);

void BM_Rows(benchmark::State &state)
{
    LongRun &run = runOf(state.range(0));
    // Asks for the 10,000 rows from row 500,000, which lies inside the table only at the 1 M size,
    // the only size this benchmark is given.
    const QUrlQuery query(QStringLiteral("from=500000&count=10000"));
    for (auto _ : state)
        benchmark::DoNotOptimize(run.answers.answer(QStringLiteral("/api/rows"), query).body);
}
BENCHMARK(BM_Rows)->Arg(1000000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

// A call that waits on something outside runs beside whoever steps it: each
// step returns at once while the call waits, its failure is told, and a job
// given up before the call ends lets the call end safely on its own.
#include "core/common/BackgroundJob.h"

#include <QTest>

#include <future>

class TestBackgroundJob : public QObject
{
    Q_OBJECT
private slots:
    void stepsDoNotWaitForTheCall_data();
    void stepsDoNotWaitForTheCall();
    void aJobGivenUpLetsTheCallEnd();
};

void TestBackgroundJob::stepsDoNotWaitForTheCall_data()
{
    QTest::addColumn<QString>("failure");
    QTest::addColumn<int>("status");
    QTest::newRow("done") << QString() << int(SlicedJob::Status::Done);
    QTest::newRow("failed") << QStringLiteral("the print system did not answer") << int(SlicedJob::Status::Failed);
}

void TestBackgroundJob::stepsDoNotWaitForTheCall()
{
    QFETCH(QString, failure);
    QFETCH(int, status);
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    BackgroundJob job([released, failure] {
        released.wait();
        return failure;
    });
    for (int step = 0; step < 5; ++step) // the call is held: every step comes back without it
        QCOMPARE(job.step(), SlicedJob::Status::Running);
    release.set_value();
    QTRY_COMPARE(int(job.step()), status);
    QCOMPARE(job.errorString(), failure);
    QCOMPARE(int(job.step()), status); // and stays so
}

// Under ASan and TSan: the call's end writes what it shares with a job that
// is gone by then.
void TestBackgroundJob::aJobGivenUpLetsTheCallEnd()
{
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::promise<void> ended;
    std::future<void> callEnded = ended.get_future();
    {
        BackgroundJob job([released, &ended] {
            released.wait();
            ended.set_value();
            return QStringLiteral("too late");
        });
        job.cancel();
        QCOMPARE(job.step(), SlicedJob::Status::Cancelled);
    }
    release.set_value();
    QCOMPARE(callEnded.wait_for(std::chrono::seconds(10)), std::future_status::ready);
}

QTEST_GUILESS_MAIN(TestBackgroundJob)
#include "tst_backgroundjob.moc"

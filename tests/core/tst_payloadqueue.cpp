// The queue the MQTT rows wait in: strings back to back in blocks.
#include "core/publish/PayloadQueue.h"

#include <QTest>

class TestPayloadQueue : public QObject
{
    Q_OBJECT

private slots:
    void stringsComeOutAsTheyWentIn();
    void sequenceNumbersFollowThePops();
};

// Across block boundaries, empty strings and one larger than a block.
void TestPayloadQueue::stringsComeOutAsTheyWentIn()
{
    PayloadQueue queue;
    QByteArrayList pushed;
    // When i is a multiple of 35, such as 0 or 35, both parts are empty, so empty strings fall
    // between non-empty ones; the others repeat the number up to six times and may add three 'x'.
    for (int i = 0; i < 20000; ++i)
        pushed << QByteArray::number(i).repeated(i % 7) + QByteArray(i % 5 == 0 ? 0 : 3, 'x');
    // This string is twice kBlockBytes, so it cannot fit in any single block.
    pushed.insert(100, QByteArray(PayloadQueue::kBlockBytes * 2, 'b'));
    for (const QByteArray &bytes : pushed)
        queue.push(bytes);
    QCOMPARE(queue.size(), pushed.size());
    for (const QByteArray &bytes : pushed) {
        QVERIFY(!queue.empty());
        QCOMPARE(queue.front(), bytes);
        queue.pop();
    }
    QVERIFY(queue.empty());
    // Once everything is popped, heldBytes returns to 0 and a new push is readable at the front.
    QCOMPARE(queue.heldBytes(), 0);
    queue.push("again");
    QCOMPARE(queue.front(), QByteArray("again"));
}

void TestPayloadQueue::sequenceNumbersFollowThePops()
{
    PayloadQueue queue;
    for (const char *row : {"a", "b", "c"})
        queue.push(row);
    // frontSequence numbers pushes from 0 and advances with each pop, so after two pops the front
    // row "c" has sequence 2.
    QCOMPARE(queue.frontSequence(), 0u);
    queue.pop();
    queue.pop();
    QCOMPARE(queue.frontSequence(), 2u);
    QCOMPARE(queue.front(), QByteArray("c"));
    QCOMPARE(queue.size(), 1);
}

QTEST_GUILESS_MAIN(TestPayloadQueue)
#include "tst_payloadqueue.moc"

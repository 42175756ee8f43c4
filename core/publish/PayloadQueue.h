#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <cstring>
#include <deque>

// A first-in, first-out queue of byte strings kept back to back in large
// blocks: a queued string costs its bytes and a four-byte length, not an
// allocation of its own. Every string pushed gets the next sequence number,
// so a reader that let go of the lock can tell whether the front it read is
// still the front.
class PayloadQueue
{
public:
    static constexpr qsizetype kBlockBytes = 256 * 1024;

    qsizetype size() const { return count; }
    bool empty() const { return count == 0; }
    // The sequence number of the front string (the number of strings popped).
    quint64 frontSequence() const { return popped; }
    // Bytes held, blocks' unused tails included.
    qsizetype heldBytes() const
    {
        qsizetype held = 0;
        for (const QByteArray &block : blocks)
            held += block.capacity();
        return held;
    }

    void push(QByteArrayView bytes)
    {
        const quint32 length = quint32(bytes.size());
        if (blocks.empty() || blocks.back().size() + qsizetype(sizeof length) + bytes.size() > kBlockBytes) {
            blocks.emplace_back();
            blocks.back().reserve(qMax(kBlockBytes, qsizetype(sizeof length) + bytes.size()));
        }
        QByteArray &block = blocks.back();
        block.append(reinterpret_cast<const char *>(&length), sizeof length);
        block.append(bytes.data(), bytes.size());
        ++count;
    }

    QByteArray front() const
    {
        const QByteArray &block = blocks.front();
        return block.mid(offset + qsizetype(sizeof(quint32)), qsizetype(lengthAt(block, offset)));
    }

    void pop()
    {
        const QByteArray &block = blocks.front();
        offset += qsizetype(sizeof(quint32)) + qsizetype(lengthAt(block, offset));
        --count;
        ++popped;
        if (offset >= block.size()) {
            blocks.pop_front();
            offset = 0;
        }
    }

private:
    static quint32 lengthAt(const QByteArray &block, qsizetype at)
    {
        quint32 length = 0;
        std::memcpy(&length, block.constData() + at, sizeof length);
        return length;
    }

    std::deque<QByteArray> blocks;
    qsizetype offset = 0; // of the front string's length in the first block
    qsizetype count = 0;
    quint64 popped = 0;
};

#pragma once

#include "core/recording/ReadingTable.h"
#include "core/recording/TextKey.h"

#include <QByteArrayView>
#include <QString>

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Text ids by the bytes a text was read from, so that each distinct text is
// decoded and interned once. Open addressing over one array of 16-byte slots,
// which hold keys of up to 8 bytes (times, readings, units) themselves: a
// lookup of such a key touches one place in memory, and a longer key one
// more, in a buffer of keys. Small slots keep the array, which a large table
// grows to millions of, to half the memory (and page faults) of 32-byte ones.
class TextIdsByBytes
{
public:
    std::optional<quint32> find(QByteArrayView key, quint32 hash) const
    {
        if (buckets.empty())
            return std::nullopt;
        const Probe probe(key, hash);
        for (size_t i = home(hash);; i = (i + 1) & mask()) {
            const Slot &slot = buckets[i];
            if (slot.id == Slot::Empty)
                return std::nullopt;
            if (slot.tag == probe.tag && matches(slot, probe, key))
                return slot.id;
        }
    }
    void insert(QByteArrayView key, quint32 hash, quint32 id)
    {
        if ((count + 1) * 2 > buckets.size())
            grow();
        const Probe probe(key, hash);
        Slot slot{probe.tag, id, probe.shortKey};
        if (probe.isLong()) {
            slot.key = quint64(keys.size()) | quint64(key.size()) << 32;
            keys.append(key.data(), size_t(key.size()));
        }
        place(slot);
        ++count;
    }
    static quint32 hashOf(QByteArrayView key)
    {
        return quint32(qHash(TextKey<QByteArrayView>{key}, QHashSeed::globalSeed()));
    }
    // Where a look-up of `hash` reads first (nothing while there are no
    // slots), for a prefetch.
    const void *firstSlotOf(quint32 hash) const { return buckets.empty() ? nullptr : buckets.data() + home(hash); }

private:
    // A slot's tag is the low 28 bits of its key's hash, with the key's
    // length (0 to 8) or LongKey in the top 4: keys of different lengths never
    // match, so a short key can be compared as 8 bytes padded with zeros.
    static constexpr quint32 HashBits = (1U << 28) - 1;
    static constexpr int LengthShift = 28;
    static constexpr quint32 LongKey = 15;
    static constexpr qsizetype ShortKeyBytes = 8;
    struct Slot
    {
        static constexpr quint32 Empty = ~0U;
        quint32 tag = 0;
        quint32 id = Empty;
        quint64 key = 0; // a short key's bytes; a long key's offset in `keys` (low half) and length
    };
    static_assert(sizeof(Slot) == 16);
    struct Probe
    {
        Probe(QByteArrayView key, quint32 hash)
        {
            const bool fits = key.size() <= ShortKeyBytes;
            tag = (hash & HashBits) | (fits ? quint32(key.size()) : LongKey) << LengthShift;
            if (fits && !key.isEmpty())
                std::memcpy(&shortKey, key.data(), size_t(key.size()));
        }
        bool isLong() const { return tag >> LengthShift == LongKey; }
        quint32 tag;
        quint64 shortKey = 0;
    };
    size_t mask() const { return buckets.size() - 1; }
    size_t home(quint32 hash) const { return hash & HashBits & mask(); }
    bool matches(const Slot &slot, const Probe &probe, QByteArrayView key) const
    {
        if (!probe.isLong())
            return slot.key == probe.shortKey;
        const size_t length = size_t(slot.key >> 32);
        return length == size_t(key.size()) &&
               std::string_view(keys).substr(size_t(quint32(slot.key)), length) == std::string_view(key.data(), length);
    }
    void place(const Slot &slot)
    {
        size_t i = home(slot.tag);
        while (buckets[i].id != Slot::Empty)
            i = (i + 1) & mask();
        buckets[i] = slot;
    }
    void grow()
    {
        std::vector<Slot> old(std::max<size_t>(1024, buckets.size() * 2));
        old.swap(buckets);
        for (const Slot &slot : old) {
            if (slot.id != Slot::Empty)
                place(slot);
        }
    }

    std::vector<Slot> buckets;
    std::string keys;
    size_t count = 0;
};

// The texts of the rows being read, as ids of the table they go into. A text
// is decoded and interned the first time its bytes are seen; a column that
// repeats the text of the row before costs a comparison.
class StagedTexts
{
public:
    enum class Encoding { Utf8, Utf16 };
    StagedTexts(ReadingTable &into, Encoding encoding) : rows(into), utf16(encoding == Encoding::Utf16) {}

    quint32 idOf(int column, QByteArrayView bytes)
    {
        return lookUp(column, bytes, [bytes] { return TextIdsByBytes::hashOf(bytes); });
    }
    // The same, for bytes whose hash was taken (and prefetched) ahead.
    quint32 idOf(int column, QByteArrayView bytes, quint32 hash)
    {
        return lookUp(column, bytes, [hash] { return hash; });
    }
    static quint32 hashOf(QByteArrayView bytes) { return TextIdsByBytes::hashOf(bytes); }
    const void *firstSlotOf(quint32 hash) const { return idsByBytes.firstSlotOf(hash); }

private:
    template <typename Hash> quint32 lookUp(int column, QByteArrayView bytes, Hash &&hashOfBytes)
    {
        if (bytes.isEmpty())
            return 0;
        auto &[lastBytes, lastId] = lastText[size_t(column)];
        const std::string_view text(bytes.data(), size_t(bytes.size()));
        if (text == lastBytes)
            return lastId;
        const quint32 hash = hashOfBytes();
        std::optional<quint32> id = idsByBytes.find(bytes, hash);
        if (!id) {
            id = rows.addText(decode(bytes));
            idsByBytes.insert(bytes, hash, *id);
        }
        lastBytes = text;
        lastId = *id;
        return lastId;
    }

    QString decode(QByteArrayView bytes) const
    {
        if (!utf16)
            return QString::fromUtf8(bytes);
        return QString(reinterpret_cast<const QChar *>(bytes.data()), bytes.size() / qsizetype(sizeof(QChar)));
    }

    ReadingTable &rows;
    bool utf16;
    TextIdsByBytes idsByBytes;
    std::array<std::pair<std::string, quint32>, 4> lastText; // per column: units and times repeat row after row
};

#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <array>
#include <optional>

// A Modbus TCP request stream as it comes, checked frame by frame before the
// server reads it: each frame's header must name the Modbus protocol (0) and
// a length a request can have (a unit id, a function code, at most 252 bytes
// of data). Requests to another unit than ours are answered here, with the
// exception a gateway gives for a device it cannot reach.
class ModbusFrameCheck
{
public:
    static constexpr quint8 kUnitId = 1;
    static constexpr int kHeaderSize = 7;          // transaction, protocol, length, unit
    static constexpr quint16 kLongestLength = 254; // unit + function + 252 bytes

    struct Verdict
    {
        std::optional<QString> refusal; // why the connection is to be closed
        QList<QByteArray> answers;      // to send for requests the server will not answer
    };
    Verdict feed(QByteArrayView bytes);
    // Part of a frame has come and the rest has not.
    bool midFrame() const { return have > 0; }
    // Frames seen whole.
    qint64 frames() const { return framesSeen; }

private:
    std::optional<QString> checkHeader() const;
    quint16 word(int at) const { return quint16(quint16(header[size_t(at)]) << 8 | header[size_t(at + 1)]); }
    QByteArray otherUnitAnswer() const;

    std::array<quint8, kHeaderSize + 1> header{}; // and the function code
    int have = 0;                                 // bytes of the current frame seen
    int frameSize = 0;                            // its whole size, once its header is in
    qint64 framesSeen = 0;
};

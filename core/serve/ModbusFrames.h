#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <array>
#include <optional>

// One whole request: either answered here already, or for the server.
struct ModbusFrame
{
    quint16 transaction = 0;
    quint8 unit = 0;
    QByteArray pdu;    // the function code and its data
    QByteArray answer; // the whole answer, when it was given here

    // The server's answer, `response` being its PDU, framed for this request.
    QByteArray answerWith(const QByteArray &response) const;
};

// A Modbus TCP request stream as it comes, cut into frames and checked frame
// by frame: each frame's header must name the Modbus protocol (0) and a
// length a request can have (a unit id, a function code, at most 252 bytes
// of data). Our unit is 1, and 0 and 255 reach it too, as the Modbus TCP
// guide advises for a device addressed directly. Requests to another unit
// are answered here with the exception a gateway gives for a device it
// cannot reach, reads whose data has not the size of a read with exception
// 03 (the server could not tell their function).
class ModbusFrameCheck
{
public:
    static constexpr quint8 kUnitId = 1;
    static constexpr int kHeaderSize = 7;          // transaction, protocol, length, unit
    static constexpr quint16 kLongestLength = 254; // unit + function + 252 bytes

    struct Verdict
    {
        std::optional<QString> refusal; // why the connection is to be closed
        QList<ModbusFrame> frames;      // the requests that came whole, in order
        // The answers given here, in order (what tests look at).
        QByteArrayList answers() const;
    };
    Verdict feed(QByteArrayView bytes);
    // Part of a frame has come and the rest has not.
    bool midFrame() const { return !frame.isEmpty(); }
    // Frames seen whole.
    qint64 frames() const { return framesSeen; }

    static bool ours(quint8 unit) { return unit == kUnitId || unit == 0 || unit == 255; }

private:
    std::optional<QString> checkHeader() const;
    quint16 word(int at) const { return quint16(quint16(quint8(frame[at])) << 8 | quint8(frame[at + 1])); }
    ModbusFrame whole() const;

    QByteArray frame;  // the current frame's bytes so far
    int frameSize = 0; // its whole size, once its header is in
    qint64 framesSeen = 0;
};

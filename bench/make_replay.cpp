// Writes a replay file of N frames (default 1,000,000) of changing readings to
// standard output, in the form mx840-log --replay reads: each frame as the
// cable sends it, four data-carrying reports and one empty report, plus a
// "tick" line every nine frames (the meter sends about nine a second).
//
//   make_replay N                      changing readings
//   make_replay N EVERY LENGTH         50.00 RPM, and 150.00 RPM for LENGTH
//                                      frames every EVERY frames (excursions
//                                      for the triggered capture)
//   make_replay N EVERY LENGTH varying the same, each reading moving on by
//                                      0.01 (50.00-99.99, excursions
//                                      150.00-199.99), so that a stretch of
//                                      rows is told from another
#include "core/link/InputReportText.h"
#include "core/link/MeterFrame.h"

#include <cstdio>
#include <cstdlib>

namespace {

LcdImage changing(long i)
{
    const QByteArray digits = QByteArray::number(10000 + (i * 37) % 90000);
    return LcdImageOf(digits, int(4 - i % 4), "     ", 0, {1, quint8(i % 16), 0, 1});
}

} // namespace

int main(int argc, char *argv[])
{
    const long frames = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 1000000;
    const long every = argc > 3 ? std::strtol(argv[2], nullptr, 10) : 0;
    const long length = argc > 3 ? std::strtol(argv[3], nullptr, 10) : 0;
    const bool varying = argc > 4;
    for (long i = 0; i < frames; ++i) {
        const bool above = every > 0 && i % every < length;
        const QByteArray band = QByteArray(above ? "1" : "0") + QByteArray::number(5000 + i % 5000);
        const LcdImage lcd = every == 0 ? changing(i)
                             : varying  ? LcdImageOf(band, 3)
                                        : LcdImageOf(above ? "15000" : "05000", 3);
        for (const QByteArray &report : SplitIntoReports(EncodeMeterFrame(lcd, quint8(i % 16)))) {
            const QByteArray line =
                InputReportText(0, reinterpret_cast<const quint8 *>(report.constData()), quint16(report.size()));
            std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
            std::fputc('\n', stdout);
        }
        if (i % 9 == 8)
            std::fputs("tick\n", stdout);
    }
    return 0;
}

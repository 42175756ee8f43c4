#include "core/serve/ModbusAnswers.h"

#include "core/app/MeterSession.h"
#include "core/common/ReadingNumber.h"
#include "core/serve/WebAnswers.h"
#include "core/watch/RunStatistics.h"

#include <QElapsedTimer>

#include <memory>

ModbusAnswers::ModbusAnswers(MeterSession &meter, RunFigures &runFigures, std::function<bool()> captureOpen)
    : session(meter), figures(runFigures), capturing(std::move(captureOpen))
{
    monotonic = [clock = std::make_shared<QElapsedTimer>()]() -> qint64 {
        if (!clock->isValid())
            clock->start();
        return clock->elapsed();
    };
}

void ModbusAnswers::hear(const SessionNews &news)
{
    switch (news.kind) {
    case SessionNews::Kind::FrameShown:
        ++framesShown;
        lastFrameAt = monotonic();
        cableLost = false;
        break;
    case SessionNews::Kind::CableLost: cableLost = true; break;
    default: break;
    }
}

ModbusReading ModbusAnswers::reading()
{
    const ModuleState &state = session.state;
    const LcdState &lcd = session.display.lcd;
    ModbusReading reading;
    if (lastFrameAt) { // before the first frame the state holds no reading of the meter's
        reading.value = ReadingNumber(state.ReadingText, session.SysDecimalSep);
        reading.decimals = ReadingDecimals(state.ReadingText, session.SysDecimalSep);
    }
    reading.unit = state.ReadingUnit;
    reading.rangeMultiplier = session.display.range.Labrate;
    reading.connected = lastFrameAt && !cableLost;
    if (lastFrameAt)
        reading.secondsSinceFrame = double(monotonic() - *lastFrameAt) / 1000.0;
    reading.overload = state.ReadingText == kOverloadReading;
    reading.hold = lcd.NLabelHOLD.visible;
    reading.maximum = lcd.Nlabelmax.visible;
    reading.minimum = lcd.NLabelmin.visible;
    reading.average = lcd.NLabelavg.visible;
    reading.lowBattery = lcd.power.visible;
    reading.alarm = session.alarm.state();
    reading.capturing = capturing && capturing();
    reading.framesShown = framesShown;
    reading.rowsRecorded = session.cds1.rowCount();
    const auto &byUnit = figures.statistics().byUnit();
    if (const auto unit = byUnit.constFind(state.ReadingUnit); unit != byUnit.constEnd())
        reading.figures = ModbusReading::Figures{unit->count, unit->minimum, unit->maximum, unit->mean};
    return reading;
}

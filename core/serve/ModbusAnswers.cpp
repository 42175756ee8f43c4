/*
 * Gathers one ModbusReading each time reading is called, from the meter session, its link, its
 * alarm and the run's figures. registers turns that reading into the register map, so every Modbus
 * read sees the session as it is at that moment.
 */
#include "core/serve/ModbusAnswers.h"

#include "core/app/MeterSession.h"
#include "core/common/ReadingNumber.h"
#include "core/serve/WebAnswers.h"
#include "core/watch/RunStatistics.h"

ModbusAnswers::ModbusAnswers(MeterSession &meter, RunFigures &runFigures, std::function<bool()> captureOpen)
    : session(meter), figures(runFigures), capturing(std::move(captureOpen))
{}

ModbusReading ModbusAnswers::reading()
{
    const ModuleState &state = session.state();
    const LcdState &lcd = session.display().lcd;
    ModbusReading reading;
    const SessionLink &link = session.link();
    const std::optional<qint64> since = link.millisecondsSinceFrame();
    if (since) { // before the first frame the state holds no reading of the meter's
        reading.value = ReadingNumber(state.ReadingText, session.decimalSeparator());
        reading.decimals = ReadingDecimals(state.ReadingText, session.decimalSeparator());
    }
    reading.unit = state.ReadingUnit;
    reading.rangeMultiplier = session.display().range.Labrate;
    reading.connected = link.connected();
    reading.fresh = link.fresh();
    // Converts milliseconds to seconds, e.g. 1500 ms becomes 1.5; the field is left empty before
    // the first frame.
    if (since)
        reading.secondsSinceFrame = double(*since) / 1000.0;
    reading.overload = state.ReadingText == kOverloadReading;
    reading.hold = lcd.NLabelHOLD.visible;
    reading.maximum = lcd.Nlabelmax.visible;
    reading.minimum = lcd.NLabelmin.visible;
    reading.average = lcd.NLabelavg.visible;
    reading.lowBattery = lcd.power.visible;
    reading.alarm = session.alarm().state();
    // Without a capture callback the capturing bit stays false.
    reading.capturing = capturing && capturing();
    reading.framesShown = link.framesShown();
    reading.rowsRecorded = session.cds1().rowCount();
    const auto &byUnit = figures.statistics().byUnit();
    // Figures are filled only when the run's statistics hold an entry for the unit now read;
    // otherwise they stay empty and the register map writes NaN for them.
    if (const auto unit = byUnit.constFind(state.ReadingUnit); unit != byUnit.constEnd())
        reading.figures = ModbusReading::Figures{unit->count, unit->minimum, unit->maximum, unit->mean};
    return reading;
}

/*
 * Turns one decoded display text into the virtual LCD's state, the current reading with its range
 * indicators, and the dial needle's stroke. ShowData618 first hides the annunciators with
 * DispInit(0) and rejects incomplete texts. It then runs showDigitTexts (which also fills the
 * small display), showFlags, showDecimalPoint and showReading, in that order; showReading reads
 * the captions the first step left and writes the ModuleState fields. Text positions count from 1:
 * 1..5 are the main digits, 6 the main point, 7..11 the small digits, 12 the small point, 13..16
 * hex flag digits, and 17..18 "DA". Flashing toggles FlashPhase through flashTick, and ShowDigits
 * re-reads state.DecimalPosition.
 */
#include "core/display/MeterDisplay.h"

#include "core/common/ModuleState.h"
#include "core/common/ReadingNumber.h"
#include "core/display/ConnectionIndicator.h"
#include "core/display/CurrentReading.h"
#include "core/display/SegmentDecoder.h"

#include <array>

namespace {

// On overload, range selection uses 99999 in place of a parsed value, and the bar is set to
// 100000.
constexpr int kOverloadBarPosition = 100000;
constexpr int kOverloadValue = 99999;

// Display text positions count from 1.
char at(const QByteArray &text, int position)
{
    // Position 1 reads byte 0. Callers keep positions within 1..18, which ShowData618's length
    // check guarantees.
    return text.at(position - 1);
}

// A digit of the display text as a label shows it: unknown patterns as "0".
QString digitCaption(char c)
{
    // Any other character, 'L' included, passes through as a one-character caption.
    return c == 'G' ? QStringLiteral("0") : QString(QLatin1Char(c));
}

// Checks positions first..last inclusive; for example, 1..5 covers the main digits and 7..11 the
// small ones.
bool anyOverload(const QByteArray &text, int first, int last)
{
    for (int p = first; p <= last; ++p) {
        if (at(text, p) == 'L')
            return true;
    }
    return false;
}

// The overload display: "", "0", "@" (the letter L), "", "" from the left.
void showOverload(const std::array<LcdControl *, 5> &digits)
{
    const std::array<const char *, 5> captions{"", "0", "@", "", ""};
    for (int i = 0; i < 5; ++i)
        digits[i]->caption = QString::fromLatin1(captions[i]);
}

int flagDigit(const QByteArray &text, int position)
{
    // Takes the one-character slice at the 1-based position through HexNibbleValue; the callers
    // test only its low four bits.
    return HexNibbleValue(text.mid(position - 1, 1));
}

} // namespace

MeterDisplay::MeterDisplay(ModuleState &moduleState, ConnectionIndicator &connectionIndicator, Dial &theDial)
    : state(moduleState), indicator(connectionIndicator), dial(theDial)
{}

std::optional<Dial::Stroke> MeterDisplay::ShowData618(const QByteArray &displayText, const QString &sysDecimalSep)
{
    // These run before validation, so even a rejected text leaves the annunciators hidden, the USB
    // symbol shown and holdFlag cleared.
    indicator.showCONok();
    DispInit(0);
    lcd.rsUSB.visible = true;
    holdFlag = false;
    // Only a complete display text is shown (the decoder never makes another).
    if (displayText.size() < 18 || at(displayText, 17) != 'D' || at(displayText, 18) != 'A' ||
        at(displayText, 1) == 'A')
        return std::nullopt;

    // Order matters: showReading detects overload from these captions, "0" at index 1 and "@" at
    // index 2.
    const QStringList digitTexts = showDigitTexts(displayText);
    showFlags(displayText);
    showDecimalPoint(at(displayText, 6));
    return showReading(digitTexts, at(displayText, 6), ReadingSeparator(sysDecimalSep));
}

// Sets the digits of both displays and returns the main digits' texts, left to right.
QStringList MeterDisplay::showDigitTexts(const QByteArray &text)
{
    const std::array<LcdControl *, 5> mainDigits = lcd.mainDigits();
    if (anyOverload(text, 1, 5)) {
        // The small display keeps its digits; its points stay hidden.
        showOverload(mainDigits);
    } else {
        showSmallDisplay(text);
        for (int i = 0; i < 5; ++i)
            mainDigits[i]->caption = digitCaption(at(text, 5 - i)); // position 5 is the leftmost
    }
    QStringList texts;
    for (const LcdControl *digit : mainDigits)
        texts.append(digit->caption);
    return texts;
}

void MeterDisplay::showSmallDisplay(const QByteArray &text)
{
    const std::array<LcdControl *, 5> smallDigits = lcd.smallDigits();
    if (anyOverload(text, 7, 11)) {
        showOverload(smallDigits);
    } else {
        for (int i = 0; i < 5; ++i)
            smallDigits[i]->caption = digitCaption(at(text, 11 - i)); // position 11 is the leftmost
    }
    // Evaluated even when the small digits show overload. '1' lights T_Point5 and '4' lights
    // T_Point1; any other character leaves all four hidden.
    switch (at(text, 12)) {
    case '1': lcd.T_Point5.visible = true; break;
    case '2': lcd.T_Point3.visible = true; break;
    case '3': lcd.T_Point2.visible = true; break;
    case '4': lcd.T_Point1.visible = true; break;
    default: break;
    }
}

void MeterDisplay::showFlags(const QByteArray &text)
{
    const int power = flagDigit(text, 13);
    // Only bit 0 of this digit is used, and it lights four controls together.
    if (power & 1) {
        for (LcdControl *c : {&lcd.Label1, &lcd.pow1, &lcd.pow2, &lcd.pow3})
            c->visible = true;
    }

    const int symbols = flagDigit(text, 14);
    if (symbols & 1)
        lcd.LabelOFF.visible = true;
    if (symbols & 2)
        lcd.power.visible = true;
    // holdFlag was cleared on entry, so it reflects only this frame.
    if (symbols & 4) {
        lcd.NLabelHOLD.visible = true;
        holdFlag = true;
    }
    if (symbols & 8)
        lcd.T_dPoint2.visible = true;

    const int statistics = flagDigit(text, 15);
    const std::array<LcdControl *, 3> statisticLabels{&lcd.Nlabelmax, &lcd.NLabelmin, &lcd.NLabelavg};
    // Bit 0 is max, bit 1 min and bit 2 avg; any set bit also shows H_Time2. For example, 5 shows
    // max, avg and H_Time2.
    for (int bit = 0; bit < 3; ++bit) {
        if (statistics & (1 << bit)) {
            statisticLabels[bit]->visible = true;
            lcd.H_Time2.visible = true;
        }
    }

    // Units: COUNT is tested last, so it wins when both bits are set.
    const int units = flagDigit(text, 16);
    // With neither bit set, state.ReadingUnit keeps its previous value.
    if (units & 1) {
        lcd.labrpm.visible = true;
        state.ReadingUnit = QStringLiteral("RPM");
    }
    if (units & 2) {
        lcd.labcount.visible = true;
        state.ReadingUnit = QStringLiteral("PCS");
    }
}

void MeterDisplay::showDecimalPoint(char position)
{
    // '1' shows mainPoints()[0] and '4' shows [3]; any other character shows no point.
    if (position >= '1' && position <= '4')
        lcd.mainPoints()[position - '1']->visible = true;
}

// The current reading, its range, the needle, the chart axis and the bar.
Dial::Stroke MeterDisplay::showReading(const QStringList &digitTexts, char pointPosition, const QString &separator)
{
    // When ReadingTextFor gives nothing, ReadingText and DecimalPosition keep the previous frame's
    // values. DecimalPosition stores the digit's numeric value, for example '3' becomes 3.
    if (const std::optional<QString> text = ReadingTextFor(digitTexts, pointPosition, separator)) {
        state.ReadingText = *text;
        state.DecimalPosition = qint8(pointPosition - '0');
    }
    // The overload captions replace the text even when ReadingTextFor produced one.
    if (digitTexts[1] + digitTexts[2] == QStringLiteral("0@"))
        state.ReadingText = kOverloadReading.toString();

    const bool overload = state.ReadingText == kOverloadReading;
    const int value = overload ? kOverloadValue : ReadingWholePart(state.ReadingText, separator);
    const int magnitude = qAbs(value);
    const RangeBand band = RangeBandOf(magnitude);
    range.Labrate = band.multiplier;
    range.PBar2Maximum = band.barMaximum;
    range.NeedleFactor = band.factor;

    // On overload the needle gets 10 * DialScale (1000 for a DialScale of 100) instead of a value
    // scaled by band.factor.
    const int needleValue = overload ? 10 * state.DialScale : NeedleValueOf(state.ReadingText, separator, band.factor);
    const Dial::Stroke stroke = dial.KDrun(needleValue);

    // Only magnitudes above 10000 switch the axis; exactly 10000 keeps 10000.
    range.ChartAxisMaximum = magnitude > 10000 ? 100000 : 10000;
    // A zero reading still puts the bar at 1.
    range.PBar2Position = overload ? kOverloadBarPosition : qMax(magnitude, 1);
    return stroke;
}

void MeterDisplay::hideSmallPoints()
{
    lcd.T_Point2.visible = false;
    lcd.T_Point5.visible = false;
}

void MeterDisplay::DispInit(int mode)
{
    if (mode != 0)
        return;
    for (LcdControl *c : {&lcd.labcount,   &lcd.labrpm,    &lcd.Point1,    &lcd.Point2,    &lcd.Point3,  &lcd.Point4,
                          &lcd.T_Point1,   &lcd.T_Point2,  &lcd.T_Point3,  &lcd.T_Point5,  &lcd.power,   &lcd.T_dPoint2,
                          &lcd.NLabelHOLD, &lcd.Nlabelmax, &lcd.NLabelmin, &lcd.NLabelavg, &lcd.H_Time2, &lcd.Label1,
                          &lcd.pow1,       &lcd.pow2,      &lcd.pow3,      &lcd.LabelOFF})
        c->visible = false;
}

void MeterDisplay::ShowDigits(bool show)
{
    for (LcdControl *digit : lcd.mainDigits())
        digit->visible = show;
    const std::array<LcdControl *, 4> points = lcd.mainPoints();
    // Positions 1..4 toggle one point, 6 toggles all four, and any other value touches none.
    if (state.DecimalPosition >= 1 && state.DecimalPosition <= 4)
        points[state.DecimalPosition - 1]->visible = show;
    else if (state.DecimalPosition == 6) {
        for (LcdControl *point : points)
            point->visible = show;
    }
}

void MeterDisplay::flashTick()
{
    // The phase flips before use, so the first tick after construction shows the digits.
    FlashPhase = !FlashPhase;
    ShowDigits(FlashPhase);
}

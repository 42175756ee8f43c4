/*
 * Paints an LcdState onto a lowered panel. setState keeps only the state's address and asks for a
 * repaint, so the caller's state must stay alive while the widget may paint. paintEvent draws the
 * symbols first, then the small time display, the annunciator row and the main five digits with
 * their points, and the alarm frame last so that it lies over everything. Each control is drawn
 * only while its visible flag is set: digits get their segments from their caption, and labels are
 * drawn as bold Arial text. Every position comes from LcdLayout's constants.
 */
#include "gui/display/VirtualLcd.h"

#include "core/display/LcdState.h"
#include "gui/display/LcdLayout.h"
#include "gui/display/Pictures.h"
#include "gui/display/SevenSegment.h"
#include "gui/widgets/AlarmColour.h"
#include "gui/widgets/Fonts.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <array>

using namespace LcdLayout;

// Background reaches the screen through the palette that the constructor sets. Ink is the default
// colour of every segment, point, text and bar.
const QColor VirtualLcd::Background(198, 208, 188);
const QColor VirtualLcd::Ink(22, 26, 22);

namespace {

// A hidden digit draws nothing, so only the background shows in its place. A visible digit gets
// its segments looked up from its caption.
void drawDigitControl(QPainter &painter, const LcdControl &control, const QRectF &box,
                      const QColor &ink = VirtualLcd::Ink)
{
    if (control.visible)
        SevenSegment::drawDigit(painter, box, SevenSegment::segmentsOf(control.caption), ink);
}

void drawPointControl(QPainter &painter, const LcdControl &control, QPointF bottomLeft, qreal size,
                      const QColor &ink = VirtualLcd::Ink)
{
    if (control.visible)
        SevenSegment::drawPoint(painter, bottomLeft, size, ink);
}

// The text box is 80 pixels wide and six pixels taller than the font's pixel size, with the text
// aligned to its top left.
void drawText(QPainter &painter, const LcdControl &control, QPoint topLeft, int pixels)
{
    if (!control.visible)
        return;
    painter.setFont(arialPixels(pixels, true));
    painter.setPen(VirtualLcd::Ink);
    painter.drawText(QRect(topLeft, QSize(80, pixels + 6)), Qt::AlignLeft | Qt::AlignTop, control.caption);
}

} // namespace

// Auto-fill with the palette's Window colour paints the LCD background before anything else is
// drawn.
VirtualLcd::VirtualLcd(QWidget *parent) : Panel(parent, Bevel::Lowered)
{
    setObjectName(QStringLiteral("Panel9"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Background);
    setPalette(pal);
}

void VirtualLcd::setState(const LcdState &state)
{
    shown = &state;
    update();
}

void VirtualLcd::paintEvent(QPaintEvent *event)
{
    // Panel paints its bevel first, and until setState has been called nothing more is drawn.
    Panel::paintEvent(event);
    if (!shown)
        return;
    QPainter painter(this);
    paintSymbols(painter);
    paintSmallDisplay(painter);
    paintAnnunciators(painter);
    paintMainDisplay(painter);
    paintAlarmFrame(painter);
}

void VirtualLcd::setAlarm(bool raised)
{
    // Only a change of alarm state causes a repaint.
    if (alarm == raised)
        return;
    alarm = raised;
    update();
}

// Inside the bevel, so that the panel keeps its edges.
void VirtualLcd::paintAlarmFrame(QPainter &painter) const
{
    if (!alarm)
        return;
    constexpr int Width = 4;
    painter.setPen(QPen(AlarmColour, Width, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    painter.setBrush(Qt::NoBrush);
    // Example: Width is 4, so each side is inset by 4 pixels. The 4-pixel pen is centred on the
    // rectangle's edge, so it covers pixels 2 to 6 in from the widget edge and leaves the outer 2
    // pixels of the bevel untouched.
    painter.drawRect(QRectF(rect()).adjusted(2 + Width / 2.0, 2 + Width / 2.0, -2 - Width / 2.0, -2 - Width / 2.0));
}

void VirtualLcd::paintMainDisplay(QPainter &painter) const
{
    const std::array<const LcdControl *, 5> digits{&shown->LabelA, &shown->LabelB, &shown->LabelC, &shown->LabelD,
                                                   &shown->LabelE};
    const std::array<const LcdControl *, 4> points{&shown->Point1, &shown->Point2, &shown->Point3, &shown->Point4};
    const QColor &ink = Ink; // in an alarm too: the frame and the cue carry the colour
    for (int i = 0; i < 5; ++i) {
        const QPoint topLeft = inMain({MainDigitLefts[i], MainDigitTop});
        drawDigitControl(painter, *digits[i], QRectF(topLeft, MainGlyph), ink);
    }
    // This is the bottom edge of the digit boxes, measured from the same origin as MainDisplay, so
    // the points sit at the foot of the digits, one pixel right of their listed lefts.
    const int baseline = MainDisplay.y() + MainDigitTop + MainGlyph.height();
    for (int i = 0; i < 4; ++i)
        drawPointControl(painter, *points[i], QPointF(MainDisplay.x() + MainPointLefts[i] + 1, baseline), MainPointSize,
                         ink);
    drawText(painter, shown->labrpm, inMain(Rpm), 16);
    drawText(painter, shown->labcount, inMain(Count), 16);
}

void VirtualLcd::paintSmallDisplay(QPainter &painter) const
{
    const std::array<const LcdControl *, 5> digits{&shown->H_Time2, &shown->M_Time1, &shown->M_Time2, &shown->S_Time1,
                                                   &shown->S_Time2};
    const std::array<const LcdControl *, 4> points{&shown->T_Point1, &shown->T_Point2, &shown->T_Point3,
                                                   &shown->T_Point5};
    // Index i pairs the i-th digit (H_Time2, M_Time1, M_Time2, S_Time1, S_Time2) with
    // SmallDigitLefts[i].
    for (int i = 0; i < 5; ++i) {
        const QPoint topLeft = inSmall({SmallDigitLefts[i], SmallDigitTop});
        drawDigitControl(painter, *digits[i], QRectF(topLeft, SmallGlyph));
    }
    const int baseline = SmallDisplay.y() + SmallDigitTop + SmallGlyph.height();
    for (int i = 0; i < 4; ++i)
        drawPointControl(painter, *points[i], QPointF(SmallDisplay.x() + SmallPointLefts[i] + 3, baseline),
                         SmallPointSize);
    // The colon is two points, at one third and two thirds of the glyph height, with the lower one
    // shifted a pixel to the left.
    if (shown->T_dPoint2.visible) {
        const QPointF colon = inSmall(Colon) + QPointF(4, SmallDigitTop);
        const qreal third = SmallGlyph.height() / 3.0;
        SevenSegment::drawPoint(painter, colon + QPointF(0, third + SmallPointSize / 2.0), SmallPointSize, Ink);
        SevenSegment::drawPoint(painter, colon + QPointF(-1, 2 * third + SmallPointSize / 2.0), SmallPointSize, Ink);
    }
}

void VirtualLcd::setAnnunciatorRowVisible(bool visible)
{
    annunciatorRow = visible;
    update();
}

void VirtualLcd::paintAnnunciators(QPainter &painter) const
{
    // While the row is hidden, none of its five labels is drawn, whatever their own flags say.
    if (!annunciatorRow)
        return;
    const std::array<const LcdControl *, 5> labels{&shown->NLabelHOLD, &shown->Nlabelmax, &shown->NLabelmin,
                                                   &shown->NLabelavg, &shown->rsUSB};
    for (int i = 0; i < 5; ++i)
        drawText(painter, *labels[i], Annunciators + QPoint(AnnunciatorLefts[i], 6), 20);
}

void VirtualLcd::paintSymbols(QPainter &painter) const
{
    if (shown->power.visible)
        painter.drawPixmap(Battery, Pictures::battery());

    if (shown->LabelOFF.visible) {
        // In the part of the OFF box that the last small digit leaves free,
        // in the largest face that fits there.
        const int digitRight = SmallDisplay.x() + SmallDigitLefts.back() + SmallGlyph.width();
        // Example: if digitRight is 100 and Off.right() is 130, the free box starts at 102 and is
        // 29 wide, so it ends at 130, the OFF box's own right edge.
        const QRect free(digitRight + 2, Off.top(), Off.right() - digitRight - 1, Off.height());
        const QString off = QStringLiteral("OFF");
        QFont font = arialPixels(13, true);
        // The face shrinks one pixel at a time from 13 until "OFF" fits. It stops at 6 pixels and
        // is drawn at that size even if it is still too wide.
        while (font.pixelSize() > 6 && QFontMetrics(font).horizontalAdvance(off) > free.width())
            font.setPixelSize(font.pixelSize() - 1);
        painter.setFont(font);
        painter.setPen(Ink);
        painter.drawText(free, Qt::AlignCenter, off);
    }

    if (shown->Label1.visible) {
        // The power-level symbol: a plug whose prongs point at the level bars.
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(QPen(Ink, 2));
        painter.setBrush(Qt::NoBrush);
        // The plug ends three pixels before the first bar, so the bars stay three.
        const QRect r = PowerLevel;
        // The prong runs at top + 18, which is the middle of the plug body: the body starts at top
        // + 11 and is 14 high, and 11 + 7 = 18.
        painter.drawLine(r.left() + 2, r.top() + 18, r.left() + 8, r.top() + 18);
        painter.drawRoundedRect(QRect(r.left() + 8, r.top() + 11, 6, 14), 2, 2);
        painter.restore();
    }
    // Each of the three bars is filled from its own flag, independently of whether the plug symbol
    // is shown.
    const std::array<const LcdControl *, 3> bars{&shown->pow1, &shown->pow2, &shown->pow3};
    for (int i = 0; i < 3; ++i) {
        if (bars[i]->visible)
            painter.fillRect(PowerBars[i], Ink);
    }
}

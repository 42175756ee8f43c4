/*
 * Draws each button glyph at run time onto a 16 × 16 transparent pixmap and wraps it as an icon.
 * Every public glyph hands a drawing lambda to drawGlyph. The paging arrows share pointer, which
 * draws one left-pointing shape and mirrors it for the right-hand ones, and the size glyphs share
 * window. pictureButton and GiveGlyphs put the icons on tool buttons and on a dialog's OK and
 * Cancel.
 */
#include "gui/widgets/ButtonGlyphs.h"

#include <QDialogButtonBox>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>
#include <QToolButton>

#include <functional>

namespace {

QIcon drawGlyph(const std::function<void(QPainter &)> &draw)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    // Antialiasing off keeps the integer shapes on whole pixels, sharp at this size.
    painter.setRenderHint(QPainter::Antialiasing, false);
    draw(painter);
    return QIcon(pixmap);
}

// The dark blue shared by the arrows and the window frames.
const QColor GlyphInk(0, 0, 96);

// A triangle pointing left (to the previous); with `bar`, a bar before it (to
// the first). `mirrored` points it right (to the next, to the last).
QIcon pointer(bool bar, bool mirrored)
{
    return drawGlyph([=](QPainter &p) {
        if (mirrored) {
            // Translating by 15 and then scaling x by −1 maps x to 15 − x. The left-pointing
            // triangle (4,8),(10,2),(10,14) so becomes (11,8),(5,2),(5,14), pointing right on the
            // same 16-pixel grid.
            p.translate(15, 0);
            p.scale(-1, 1);
        }
        p.setPen(Qt::NoPen);
        p.setBrush(GlyphInk);
        // With a bar, the triangle moves two pixels right, clear of the bar at x 3 to 4.
        const int tip = bar ? 6 : 4;
        if (bar)
            p.drawRect(3, 3, 2, 10);
        p.drawPolygon(QPolygon({QPoint(tip, 8), QPoint(tip + 6, 2), QPoint(tip + 6, 14)}));
    });
}

// A window: a frame with a thick title bar.
void window(QPainter &p, const QRect &frame)
{
    p.setPen(GlyphInk);
    p.setBrush(Qt::white);
    p.drawRect(frame);
    // A pen-drawn rect covers width + 1 pixels, so the title bar is filled one wider to meet the
    // right edge; it lies three pixels thick over the top edge.
    p.fillRect(frame.left(), frame.top(), frame.width() + 1, 3, GlyphInk);
}

} // namespace

namespace ButtonGlyphs {

QIcon first()
{
    return pointer(true, false);
}

QIcon previous()
{
    return pointer(false, false);
}

QIcon next()
{
    return pointer(false, true);
}

QIcon last()
{
    return pointer(true, true);
}

QIcon ok()
{
    return drawGlyph([](QPainter &p) {
        p.setPen(QPen(QColor(0, 128, 0), 3));
        p.drawLine(2, 8, 6, 12);
        p.drawLine(6, 12, 13, 3);
    });
}

QIcon enlarge()
{
    return drawGlyph([](QPainter &p) { window(p, QRect(1, 2, 13, 11)); });
}

QIcon restore()
{
    return drawGlyph([](QPainter &p) {
        window(p, QRect(5, 1, 9, 8));
        // The back window is drawn first, so the front one covers its lower left.
        window(p, QRect(1, 6, 9, 8));
    });
}

QIcon save()
{
    return drawGlyph([](QPainter &p) {
        p.setPen(GlyphInk);
        p.setBrush(QColor(40, 70, 160));
        p.drawRect(1, 1, 13, 13);
        p.setBrush(Qt::white);
        p.drawRect(4, 1, 7, 5); // label
        p.setBrush(QColor(190, 190, 190));
        p.drawRect(4, 9, 7, 5); // shutter
    });
}

QIcon remove()
{
    return drawGlyph([](QPainter &p) {
        p.setPen(QPen(QColor(200, 0, 0), 2));
        p.drawLine(3, 3, 12, 12);
        p.drawLine(12, 3, 3, 12);
    });
}

QIcon open()
{
    return drawGlyph([](QPainter &p) {
        p.setPen(QColor(120, 90, 0));
        p.setBrush(QColor(240, 200, 80));
        p.drawRect(1, 4, 12, 9);
        p.drawRect(1, 2, 5, 2);
        QPainterPath flap;
        flap.moveTo(3, 7);
        flap.lineTo(15, 7);
        flap.lineTo(13, 13);
        flap.lineTo(1, 13);
        flap.closeSubpath();
        p.setBrush(QColor(250, 220, 120));
        p.drawPath(flap);
    });
}

QIcon print()
{
    return drawGlyph([](QPainter &p) {
        p.setPen(Qt::black);
        p.setBrush(Qt::white);
        p.drawRect(4, 1, 7, 5); // paper in
        p.setBrush(QColor(160, 160, 160));
        p.drawRect(1, 6, 13, 6); // body
        p.setBrush(Qt::white);
        p.drawRect(4, 10, 7, 5); // paper out
    });
}

QIcon close()
{
    return drawGlyph([](QPainter &p) {
        p.setPen(QColor(90, 60, 20));
        p.setBrush(QColor(170, 120, 60));
        p.drawRect(2, 1, 8, 14); // a door
        p.setPen(QPen(QColor(0, 120, 0), 2));
        p.drawLine(8, 8, 14, 8); // and the way out
        p.drawLine(11, 5, 14, 8);
        p.drawLine(11, 11, 14, 8);
    });
}

} // namespace ButtonGlyphs

QToolButton *pictureButton(QWidget *parent, const QIcon &glyph, const QString &hint, const QRect &geometry)
{
    auto *button = new QToolButton(parent);
    button->setIcon(glyph);
    button->setToolTip(hint);
    button->setAutoRaise(true);
    button->setGeometry(geometry);
    return button;
}

void GiveGlyphs(QDialogButtonBox &buttons)
{
    // A box without OK or Cancel is left as it is for that button.
    if (QPushButton *ok = buttons.button(QDialogButtonBox::Ok))
        ok->setIcon(ButtonGlyphs::ok());
    if (QPushButton *cancel = buttons.button(QDialogButtonBox::Cancel))
        cancel->setIcon(ButtonGlyphs::remove());
}

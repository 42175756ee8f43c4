#pragma once

#include "core/display/Dial.h"

#include <QFrame>
#include <QImage>

class DialGeometry;
class QLabel;

// The dial's picture KD1: a canvas that keeps whatever is drawn on it.
class DialCanvas : public QWidget
{
    Q_OBJECT

public:
    static constexpr QSize CanvasSize{365, 153}; // logical pixels
    explicit DialCanvas(QWidget *parent = nullptr);

    // Whitens the canvas and draws the scale: numbers, dots and the thick arc.
    void drawScale(const DialGeometry &geometry, int dialScale);
    // Erases the old needle in the panel colour, then draws the new one.
    void applyStroke(const Dial::Stroke &stroke);

    const QImage &image() const { return canvas; }

    // Drawn over the picture, never into it (the needle's strokes would wipe
    // them): a tick across the scale at each limit, and the stretches of the
    // scale an alarm is raised for.
    struct LimitMarks
    {
        QList<QLine> ticks;
        QList<QPolygon> bands;
        bool operator==(const LimitMarks &) const = default;
    };
    void setLimitMarks(const LimitMarks &marks);

    // A black dot (the 2 × 2 box stroked with `penWidth`) at each place, in
    // the canvas's logical pixels.
    static void drawDots(QImage &canvas, const QList<QPoint> &places, int penWidth);
    static void drawArcLine(QImage &canvas, const QList<QPoint> &places, int penWidth);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QRect marksArea() const;

    QImage canvas;
    LimitMarks limitMarks;
};

// The dial panel KD: white, with a raised outer and a lowered inner bevel; it
// holds the multiplier label, the canvas and the connection indicator.
// The connection indicator in the dial's corner: the green plug while frames
// arrive (the state CONok), the grey one otherwise (CONokN). One widget that
// paints its state, repainted only when the state changes, so that a state
// that comes and goes with every frame never shows and hides windows.
class ConnectionIcon : public QWidget
{
public:
    enum class Shown { CONok, CONokN };
    explicit ConnectionIcon(QWidget *parent);
    void show(Shown state);
    Shown shown() const { return current; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Shown current = Shown::CONokN;
    QPixmap arriving;
    QPixmap silent;
};

class DialPanel : public QFrame
{
    Q_OBJECT

public:
    explicit DialPanel(QWidget *parent = nullptr);

    QLabel *Labrate = nullptr;
    DialCanvas *KD1 = nullptr;
    ConnectionIcon *connection = nullptr;

protected:
    void paintEvent(QPaintEvent *event) override;
};

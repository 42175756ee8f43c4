#pragma once

#include "gui/widgets/Panel.h"

struct LcdState;

// The virtual LCD (Panel9): paints the LCD state it is given, nothing more
// (only its panel until it is given one).
class VirtualLcd : public Panel
{
    Q_OBJECT

public:
    explicit VirtualLcd(QWidget *parent = nullptr);
    void setState(const LcdState &state);

    // The annunciator row (Panel8) hides while the chart is enlarged over it.
    void setAnnunciatorRowVisible(bool visible);
    // While an alarm is raised the main digits and the frame are red.
    void setAlarm(bool raised);

    static const QColor Background;
    static const QColor Ink;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void paintMainDisplay(QPainter &painter) const;
    void paintSmallDisplay(QPainter &painter) const;
    void paintAnnunciators(QPainter &painter) const;
    void paintSymbols(QPainter &painter) const;

    void paintAlarmFrame(QPainter &painter) const;

    const LcdState *shown = nullptr;
    bool annunciatorRow = true;
    bool alarm = false;
};

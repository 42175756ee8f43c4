#include "gui/watch/AlarmCue.h"

#include "gui/widgets/AlarmColour.h"
#include "gui/widgets/Fonts.h"

AlarmCue::AlarmCue(QWidget *parent) : QLabel(parent)
{
    setObjectName(QStringLiteral("AlarmCue"));
    setFont(arialPixels(19, true));
    setAlignment(Qt::AlignCenter);
    // White words on the alarm's red, framed: they read as words in any
    // colour vision, and the frame stands out from the grey bar.
    setStyleSheet(
        QStringLiteral("QLabel { color: white; background: %1; border: 2px solid black; }").arg(AlarmColour.name()));
    setVisible(false);
}

void AlarmCue::show(AlarmState state, const LimitSettings &limits)
{
    const QString words = AlarmCueText(state, limits);
    if (words != text())
        setText(words);
    setVisible(!words.isEmpty());
}

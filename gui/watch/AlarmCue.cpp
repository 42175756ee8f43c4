#include "gui/watch/AlarmCue.h"

#include "gui/widgets/AlarmColour.h"
#include "gui/widgets/Fonts.h"

AlarmCue::AlarmCue(QWidget *parent) : QLabel(parent)
{
    setObjectName(QStringLiteral("AlarmCue"));
    setFont(arialPixels(19, true));
    setAlignment(Qt::AlignCenter);
    setTextFormat(Qt::RichText);
    // White words on the alarm's red, framed: they read as words in any
    // colour vision, and the frame stands out from the grey bar.
    setStyleSheet(
        QStringLiteral("QLabel { color: white; background: %1; border: 2px solid black; }").arg(AlarmColour.name()));
    setVisible(false);
}

void AlarmCue::show(AlarmState state, const LimitSettings &limits, const QString &spell)
{
    const QString words = AlarmCueText(state, limits);
    const QString shown = words.isEmpty() || spell.isEmpty()
                              ? words.toHtmlEscaped()
                              : QStringLiteral("%1 <span style=\"font-size: 13px; font-weight: normal\">%2</span>")
                                    .arg(words.toHtmlEscaped(), spell.toHtmlEscaped());
    if (shown != text())
        setText(shown);
    setVisible(!words.isEmpty());
}

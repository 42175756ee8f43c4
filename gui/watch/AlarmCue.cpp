#include "gui/watch/AlarmCue.h"

#include "gui/widgets/AlarmColour.h"
#include "gui/widgets/Fonts.h"

QString AlarmCueText(AlarmState state, const LimitSettings &limits)
{
    const std::optional<double> limit = state == AlarmState::Above   ? limits.upper
                                        : state == AlarmState::Below ? limits.lower
                                                                     : std::nullopt;
    if (!limit)
        return {};
    return QStringLiteral("ALARM %1 %2 %3 %4")
        .arg(state == AlarmState::Above ? QStringLiteral("▲") : QStringLiteral("▼"), AlarmStateName(state),
             QString::number(*limit, 'g', 15), LimitUnitShown(limits.unit));
}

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

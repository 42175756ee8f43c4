#pragma once

#include <QLabel>

#include "core/watch/Limits.h"

// The raised alarm in words beside the CONNECT button, "ALARM ▲ above 1900
// RPM", large enough to read across a bench (a cue that does not rest on
// colour alone), then since when and how far, smaller. Hidden while the
// alarm is clear, and without limits.
class AlarmCue : public QLabel
{
public:
    explicit AlarmCue(QWidget *parent);
    void show(AlarmState state, const LimitSettings &limits, const QString &spell);
};

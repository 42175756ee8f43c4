#pragma once

#include <QColor>

// What a raised alarm and the limits are drawn in, wherever they show.
inline const QColor AlarmColour{220, 0, 0};

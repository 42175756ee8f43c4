#pragma once

#include <QtGlobal>

// How long after its frame a reading still counts as live, in every place
// that says so: /api/reading's and /metrics' "connected", Modbus's fresh
// bit, and the web page, which is told it and dims an older reading.
constexpr qint64 kFreshFrameMilliseconds = 2000;

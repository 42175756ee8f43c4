#pragma once

#include "core/watch/Capture.h"
#include "core/watch/Limits.h"

#include <memory>

class QSettings;

// The limits, whether the alarm sounds and where its excursions are
// captured, as the window keeps them between runs.
struct AlarmSettings
{
    LimitSettings limits;
    bool sound = true;
    bool captureOn = false;  // off by default
    CaptureSettings capture; // its folder and times, kept while off too
    bool operator==(const AlarmSettings &) const = default;
};

// The program's settings file, in the standard place (~/.config/mx840/mx840.conf).
QSettings &ProgramSettings();
// A handle on the same file for one save: QSettings keeps the first error it
// meets for good, so through the shared one every save after a failed one
// would be said to fail as well.
std::unique_ptr<QSettings> ProgramSettingsToSave();

// What `settings` holds; anything missing or not a number reads as unset, and
// limits that contradict each other (the upper not above the lower) as none.
AlarmSettings LoadAlarmSettings(QSettings &settings);
// False when the settings could not be written.
bool SaveAlarmSettings(QSettings &settings, const AlarmSettings &alarm);

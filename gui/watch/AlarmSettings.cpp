/*
 * Reads and writes the alarm settings under the limits group of the program's shared settings
 * file. Loading checks each value on its own and clamps or drops it, so a file that is partly
 * missing or hand-edited still gives usable settings. Saving writes every key, removes the unset
 * limits, then syncs and reports the resulting status.
 */
#include "gui/watch/AlarmSettings.h"

#include <QSettings>

#include <cmath>

namespace {

const QString kGroup = QStringLiteral("limits");

// A missing key, text that is no number, and an infinity or NaN all read as unset.
std::optional<double> number(const QSettings &settings, const QString &key)
{
    bool ok = false;
    const double value = settings.value(key).toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// An unset limit removes its key, so the next load reads it back as unset rather than as a stored
// value.
void store(QSettings &settings, const QString &key, const std::optional<double> &value)
{
    if (value)
        settings.setValue(key, *value);
    else
        settings.remove(key);
}

} // namespace

QSettings &ProgramSettings()
{
    // A function-local static, created on the first call and shared by every later one.
    static QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("mx840"),
                              QStringLiteral("mx840"));
    return settings;
}

std::unique_ptr<QSettings> ProgramSettingsToSave()
{
    return std::make_unique<QSettings>(ProgramSettings().fileName(), ProgramSettings().format());
}

AlarmSettings LoadAlarmSettings(QSettings &settings)
{
    settings.beginGroup(kGroup);
    AlarmSettings alarm;
    LimitSettings &limits = alarm.limits;
    limits.upper = number(settings, QStringLiteral("upper"));
    limits.lower = number(settings, QStringLiteral("lower"));
    const QString unit = settings.value(QStringLiteral("unit")).toString();
    if (kLimitUnits.contains(unit)) // another text would never be compared
        limits.unit = unit;
    // Clamped to 0..kLongestAlarmDelaySeconds before conversion: a stored 2.5 becomes 2500 ms, and
    // a negative or missing value becomes 0.
    limits.minimumMilliseconds = qint64(std::llround(
        qBound(0.0, number(settings, QStringLiteral("seconds")).value_or(0), double(kLongestAlarmDelaySeconds)) *
        1000));
    limits.hysteresis = qMax(0.0, number(settings, QStringLiteral("hysteresis")).value_or(0));
    alarm.sound = settings.value(QStringLiteral("sound"), true).toBool();
    alarm.capture.folder = settings.value(QStringLiteral("captureFolder")).toString();
    // Capture stays off, whatever was stored, unless a folder is stored with it.
    alarm.captureOn = settings.value(QStringLiteral("capture"), false).toBool() && !alarm.capture.folder.isEmpty();
    // A missing key or text that is no integer keeps the CaptureSettings default; a number out of
    // range is clamped into 0..kLongestCaptureSeconds.
    const auto seconds = [&settings](const QString &key, int otherwise) {
        bool ok = false;
        const int value = settings.value(key, otherwise).toInt(&ok);
        return ok ? qBound(0, value, kLongestCaptureSeconds) : otherwise;
    };
    alarm.capture.beforeSeconds = seconds(QStringLiteral("captureBefore"), alarm.capture.beforeSeconds);
    alarm.capture.afterSeconds = seconds(QStringLiteral("captureAfter"), alarm.capture.afterSeconds);
    settings.endGroup();
    // Upper 5 with lower 5, or upper 3 with lower 5, drops both limits rather than keeping one
    // half of a contradictory pair.
    if (limits.upper && limits.lower && *limits.upper <= *limits.lower)
        limits.upper = limits.lower = std::nullopt;
    return alarm;
}

bool SaveAlarmSettings(QSettings &settings, const AlarmSettings &alarm)
{
    settings.beginGroup(kGroup);
    store(settings, QStringLiteral("upper"), alarm.limits.upper);
    store(settings, QStringLiteral("lower"), alarm.limits.lower);
    settings.setValue(QStringLiteral("unit"), alarm.limits.unit);
    settings.setValue(QStringLiteral("seconds"), double(alarm.limits.minimumMilliseconds) / 1000);
    settings.setValue(QStringLiteral("hysteresis"), alarm.limits.hysteresis);
    settings.setValue(QStringLiteral("sound"), alarm.sound);
    settings.setValue(QStringLiteral("capture"), alarm.captureOn);
    settings.setValue(QStringLiteral("captureFolder"), alarm.capture.folder);
    settings.setValue(QStringLiteral("captureBefore"), alarm.capture.beforeSeconds);
    settings.setValue(QStringLiteral("captureAfter"), alarm.capture.afterSeconds);
    settings.endGroup();
    // Synced before the status is read, so a failed write shows in the return value.
    settings.sync();
    return settings.status() == QSettings::NoError;
}

#pragma once

#include <QString>

class QSettings;

// Whether and where the window shares the reading, as kept between runs:
// off unless the user turned it on.
struct ShareSettings
{
    bool on = false;
    QString address = QStringLiteral("127.0.0.1");
    quint16 port = 8840;
    QString token;         // empty: none asked for
    bool modbusOn = false; // Modbus TCP for PLCs, on the same address
    quint16 modbusPort = 1502;
    bool operator==(const ShareSettings &) const = default;
};

ShareSettings LoadShareSettings(QSettings &settings);
// False when the settings could not be written.
bool SaveShareSettings(QSettings &settings, const ShareSettings &share);

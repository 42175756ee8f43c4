/*
 * Reads and writes ShareSettings in the share group of a QSettings store. A value that is missing
 * or out of range falls back to the struct's default. Saving syncs to disk and then limits the
 * file to its owner, because it holds the token.
 */
#include "gui/share/ShareSettings.h"

#include <QFile>
#include <QSettings>

namespace {

const QString kGroup = QStringLiteral("share");

// "8840" gives 8840, while "0", "70000" or "abc" give otherwise.
quint16 portOr(const QVariant &kept, quint16 otherwise)
{
    bool ok = false;
    const uint port = kept.toUInt(&ok);
    return ok && port >= 1 && port <= 65535 ? quint16(port) : otherwise;
}

} // namespace

ShareSettings LoadShareSettings(QSettings &settings)
{
    settings.beginGroup(kGroup);
    ShareSettings share;
    share.on = settings.value(QStringLiteral("on"), false).toBool();
    // A missing address falls back to the struct's default.
    share.address = settings.value(QStringLiteral("address"), share.address).toString();
    share.port = portOr(settings.value(QStringLiteral("port")), share.port);
    share.token = settings.value(QStringLiteral("token")).toString();
    share.modbusOn = settings.value(QStringLiteral("modbus"), false).toBool();
    share.modbusPort = portOr(settings.value(QStringLiteral("modbusPort")), share.modbusPort);
    settings.endGroup();
    return share;
}

bool SaveShareSettings(QSettings &settings, const ShareSettings &share)
{
    settings.beginGroup(kGroup);
    settings.setValue(QStringLiteral("on"), share.on);
    settings.setValue(QStringLiteral("address"), share.address);
    settings.setValue(QStringLiteral("port"), share.port);
    settings.setValue(QStringLiteral("token"), share.token);
    settings.setValue(QStringLiteral("modbus"), share.modbusOn);
    settings.setValue(QStringLiteral("modbusPort"), share.modbusPort);
    settings.endGroup();
    // The sync writes the file first, so it exists when its permissions are set.
    settings.sync();
    // The token lets a browser in: the file is its owner's alone.
    const bool private_ = QFile::setPermissions(settings.fileName(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // A write error or a failed permission change both count as not saved.
    return settings.status() == QSettings::NoError && private_;
}

#include "gui/share/ShareSettings.h"

#include <QFile>
#include <QSettings>

namespace {

const QString kGroup = QStringLiteral("share");

} // namespace

ShareSettings LoadShareSettings(QSettings &settings)
{
    settings.beginGroup(kGroup);
    ShareSettings share;
    share.on = settings.value(QStringLiteral("on"), false).toBool();
    share.address = settings.value(QStringLiteral("address"), share.address).toString();
    bool ok = false;
    const uint port = settings.value(QStringLiteral("port")).toUInt(&ok);
    if (ok && port >= 1 && port <= 65535)
        share.port = quint16(port);
    share.token = settings.value(QStringLiteral("token")).toString();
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
    settings.endGroup();
    settings.sync();
    // The token lets a browser in: the file is its owner's alone.
    const bool private_ = QFile::setPermissions(settings.fileName(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return settings.status() == QSettings::NoError && private_;
}

#pragma once

#include <QByteArrayList>

// The environment every program we start inherits: ours, less our secrets.
// A secret is any MX840_* variable whose name ends in _PASSWORD, _TOKEN,
// _SECRET or _KEY (MX840_MQTT_PASSWORD, MX840_SERVE_TOKEN, and those to
// come), so that a new one is kept from children without a list to update.
bool IsSecretVariable(const QByteArray &name);
// "NAME=value" each.
QByteArrayList ChildEnvironment();

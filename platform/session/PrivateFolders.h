#pragma once

#include <QString>

#include <optional>

// Why a file written at `file` would be lost when the service the program
// runs in stops: systemd gives a service with PrivateTmp (and every service
// with DynamicUser) a /tmp and /var/tmp of its own, removed at its stop.
// nullopt where the file is kept.
std::optional<QString> LostWhenTheServiceStops(const QString &file);

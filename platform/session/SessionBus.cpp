/*
 * Sets the session bus address to "disabled:" only when it is unset or empty.
 */
#include "platform/session/SessionBus.h"

#include <QtGlobal>

#include <cstdlib>

void DoNotAutolaunchSessionBus()
{
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        ::setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
}

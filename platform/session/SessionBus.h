#pragma once

// Where no session bus is named (a display reached over ssh, a virtual
// display), the D-Bus library would start a bus of its own for the display by
// running dbus-launch, a dozen attempts at each start. A desktop session
// always names its bus, so this says there is none instead, and nothing
// a desktop offers is lost. Leaves a named bus alone.
void DoNotAutolaunchSessionBus();

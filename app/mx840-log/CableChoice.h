#pragma once

#include <memory>

class HostPlatform;
class LinkControl;
struct LogOptions;

class QString;

// The platform the options ask for: the system's HID devices, or the
// simulated cable. Null, the reason said, when the simulated meter's file
// cannot be played.
std::unique_ptr<HostPlatform> hostPlatformFor(const LogOptions &options);

// Why no cable could be connected: none listed under the cable's name, the
// node given with --device is not a cable, or the cable cannot be opened.
QString noCableMessage(const LinkControl &link);

// Prints every HID interface found, one a line, tab-separated: node,
// vendor:product, product string, serial number and whether a run with the
// same options would take it as the cable ("yes" or "no").
int listInterfaces(const LogOptions &options);

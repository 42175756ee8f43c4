#pragma once

class ConnectionIndicator;
class MeterDisplay;
class SessionOutlet;
struct ModuleState;

// What of a session the link changes and tells: the state it sets, the
// display and indicator that show the link, and the outlet for its news.
struct LinkSide
{
    ModuleState &state;
    MeterDisplay &display;
    ConnectionIndicator &indicator;
    SessionOutlet &news;
};

#pragma once

#include "core/app/SessionWatch.h"
#include "core/serve/WebAnswers.h"
#include "gui/share/ShareSettings.h"

#include <QObject>

#include <memory>

class AlarmController;
class Dialogs;
class MeterSession;
class SessionModbus;
class ShareDialog;
class WebServer;
struct ShareControls;

// Tools > Share on the Network…: the web side of the window and its Modbus
// server, each serving while the settings say so. It reads the alarm from the window's alarm and keeps
// the statistics of the table itself.
class ShareController : public QObject, private RunFigures
{
public:
    ShareController(ShareControls &ui, MeterSession &session, AlarmController &alarm, Dialogs &dialogs,
                    QWidget *dialogParent);
    ~ShareController() override;
    void ShareNetworkClick();
    // Serves as `wanted` says, and keeps it; a port that cannot be had is
    // said in a box and the sharing stays off.
    void apply(const ShareSettings &wanted);
    const ShareSettings &settings() const { return share; }
    // The ports served on; 0 when not serving.
    quint16 port() const;
    quint16 modbusPort() const;
    ShareDialog &dialog(); // made when first opened

private:
    const RunStatistics &statistics() override;
    bool serve();
    bool serveModbus();

    MeterSession &session;
    AlarmController &alarm;
    Dialogs &boxes;
    ShareSettings share;
    FollowedStatistics figures;
    std::unique_ptr<WebServer> server;
    std::unique_ptr<SessionModbus> modbus;
    QWidget *dialogParent;
    ShareDialog *shareDialog = nullptr;
};

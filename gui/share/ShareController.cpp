/*
 * Owns the web server and the Modbus server that publish the session's reading, and the sharing
 * settings that say whether each runs. Settings are loaded at construction and each server is
 * started if its flag is on. A server that cannot start is reported in a box and its flag turned
 * off, so share tells what is actually served. The dialog, made on first use, hands new settings
 * to apply, which stops both servers, restarts them as asked and saves the result. Both servers
 * read the run's statistics through this object's private RunFigures side.
 */
#include "gui/share/ShareController.h"

#include "core/app/MeterSession.h"
#include "core/app/SessionCapture.h"
#include "gui/share/ShareControls.h"
#include "gui/share/ShareDialog.h"
#include "gui/watch/AlarmController.h"
#include "gui/widgets/Dialogs.h"
#include "platform/modbus/SessionModbus.h"
#include "platform/web/WebServer.h"

#include <QAction>
#include <QSettings>

#include <limits>

ShareController::ShareController(ShareControls &ui, MeterSession &meter, AlarmController &alarmController,
                                 Dialogs &dialogs, QWidget *parentOfDialogs)
    : session(meter)
    , alarm(alarmController)
    , boxes(dialogs)
    , share(LoadShareSettings(ProgramSettings()))
    , dialogParent(parentOfDialogs)
{
    connect(ui.ShareNetwork, &QAction::triggered, this, &ShareController::ShareNetworkClick);
    // A failed start turns the flag off in memory only; what is stored is left as it was until
    // apply saves.
    if (share.on && !serve())
        share.on = false;
    if (share.modbusOn && !serveModbus())
        share.modbusOn = false;
}

ShareController::~ShareController() = default;

ShareDialog &ShareController::dialog()
{
    // Made once and reused, with dialogParent as its Qt parent.
    if (!shareDialog)
        shareDialog = new ShareDialog(boxes, dialogParent);
    return *shareDialog;
}

void ShareController::ShareNetworkClick()
{
    ShareDialog &asked = dialog();
    asked.fill(share);
    if (asked.exec() != QDialog::Accepted)
        return;
    // The dialog's accept has already checked the fields. When entered still gives nullopt,
    // nothing changes.
    if (const std::optional<ShareSettings> wanted = asked.entered())
        apply(*wanted);
}

void ShareController::apply(const ShareSettings &wanted)
{
    // Both servers are dropped first, so their ports are released before the new ones listen, even
    // when the same port is asked for again.
    server.reset();
    modbus.reset();
    share = wanted;
    if (share.on && !serve())
        share.on = false;
    if (share.modbusOn && !serveModbus())
        share.modbusOn = false;
    // What is saved is share after the starts, so a server that could not start is kept as off for
    // the next run.
    if (!SaveShareSettings(*ProgramSettingsToSave(), share))
        boxes.error(QStringLiteral("The sharing settings could not be kept for the next start."));
}

bool ShareController::serve()
{
    QString error;
    const std::optional<ServeAddress> where =
        ParseServeAddress(JoinServeAddress(share.address, QString::number(share.port)), &error);
    if (!where) {
        boxes.error(QStringLiteral("The reading cannot be shared on %1: the address %2").arg(share.address, error));
        return false;
    }
    // The servers see only the RunFigures side of this object, whose statistics() is overridden
    // below.
    RunFigures &ours = *this; // what the web side reads of the window
    server = std::make_unique<WebServer>(session, ours, WebServer::Settings{*where, share.token.toUtf8()});
    // After a failed listen, server is reset so port() reads 0.
    if (!server->listen(&error)) {
        server.reset();
        boxes.error(QStringLiteral("The reading cannot be shared: %1").arg(error));
        return false;
    }
    server->follow();
    return true;
}

bool ShareController::serveModbus()
{
    QString error;
    const std::optional<ServeAddress> where =
        ParseServeAddress(JoinServeAddress(share.address, QString::number(share.modbusPort)), &error);
    if (!where) {
        boxes.error(
            QStringLiteral("The reading cannot be served over Modbus on %1: the address %2").arg(share.address, error));
        return false;
    }
    RunFigures &ours = *this;
    // The servers ask this each time they need it: true only while the alarm controller has a
    // capture and that capture is capturing.
    modbus = std::make_unique<SessionModbus>(session, ours, [this] {
        const SessionCapture *capture = alarm.capture();
        return capture && capture->capturing();
    });
    // SessionModbus::listen gives a reason on failure and nullopt on success, unlike
    // WebServer::listen, which returns false and fills error.
    if (const std::optional<QString> why = modbus->listen(*where)) {
        modbus.reset();
        boxes.error(QStringLiteral("The reading cannot be served: %1").arg(*why));
        return false;
    }
    return true;
}

quint16 ShareController::modbusPort() const
{
    // The port actually bound, read from the running server.
    return modbus ? modbus->address().port : 0;
}

quint16 ShareController::port() const
{
    return server ? server->port() : 0;
}

const RunStatistics &ShareController::statistics()
{
    // With the largest qsizetype as the limit, catchUp takes every pending row in one call before
    // the figures are read.
    figures.catchUp(session, std::numeric_limits<qsizetype>::max());
    return figures.figures();
}

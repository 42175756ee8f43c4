// The whole window on the simulated cable: CONNECT, frames from the simulated
// meter on the LCD and the dial, DISCONNECT.
#include "AnsweringDialogs.h"
#include "gui/app/FrmTest.h"
#include "gui/app/Windows.h"
#include "gui/display/DialPanel.h"
#include "gui/widgets/Panel.h"
#include "platform/hid/SimulatedHidPlatform.h"
#include "platform/sim/MeterSimulator.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

namespace {

const QByteArray kCable = "/dev/sim/cable";

} // namespace

class TestEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void connectShowsLiveReadings();
    void windowEndsCleanlyOnSignals();
    void noSessionBusIsStartedWhereNoneIsNamed();
};

void TestEndToEnd::connectShowsLiveReadings()
{
    SimulatedHidPlatform platform;
    platform.plug(SimulatedHidPlatform::otherDevice("/dev/sim/mouse", QStringLiteral("Mouse")));
    platform.plug(SimulatedHidPlatform::cable(kCable));
    MeterSimulator meter(platform, kCable);
    AnsweringDialogs answers;
    Windows windows(platform, &answers);
    TFrmTest &frm = *windows.FrmTest;
    frm.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frm));
    QCOMPARE(frm.DevListBox->count(), 2);
    QCOMPARE(frm.DevListBox->currentRow(), 1);

    // The meter waits for the cable's configuration.
    for (int i = 0; i < 20; ++i)
        meter.tick();
    QTest::mouseClick(frm.Panel2, Qt::LeftButton);
    QCOMPARE(frm.Panel2->caption(), QStringLiteral("DISCONNECT"));
    QCOMPARE(frm.HistoryListBox->currentItem()->text(), QStringLiteral("00 60 09 00 00 03 00 00 00 00 "));

    const QPoint startTip = frm.session.dial().LastNeedleTip;
    // Twelve frames: sixty reports, within what the cable buffers (a burst
    // beyond it would drop reports and splice frames, as a real buffer would).
    for (int i = 0; i < 5 * 12; ++i) {
        meter.tick();
        QCoreApplication::processEvents();
    }
    QTRY_VERIFY(frm.session.state().ReadingUnit == QStringLiteral("RPM"));
    QVERIFY(frm.session.state().ReadingText != QStringLiteral("00000"));
    QVERIFY(frm.session.dial().LastNeedleTip != startTip);
    frm.refreshNow();
    QVERIFY(frm.KD->connection->isVisibleTo(frm.KD));
    QVERIFY(answers.shown.isEmpty());

    // Another device plugged in meanwhile: the readings go on.
    platform.plug(SimulatedHidPlatform::otherDevice("/dev/sim/pad", QStringLiteral("Pad")));
    platform.notifyChange();
    const qsizetype rows = frm.session.cds1().rowCount();
    for (int i = 0; i < 5 * 4; ++i) {
        meter.tick();
        QCoreApplication::processEvents();
    }
    QTRY_VERIFY(frm.session.cds1().rowCount() > rows);
    QCOMPARE(frm.Panel2->caption(), QStringLiteral("DISCONNECT"));

    QTest::mouseClick(frm.Panel2, Qt::LeftButton);
    QCOMPARE(frm.Panel2->caption(), QStringLiteral("CONNECT"));
    QCOMPARE(platform.featureReports(kCable).size(), 2);
    QVERIFY(!frm.link->deviceList()[1].device->ReadThread());
}

// Whether process `pid` holds both ends of one pipe, as it does once it
// takes the termination signals over (its standard streams hold one end each).
bool holdsBothEndsOfAPipe(qint64 pid)
{
    QStringList pipes;
    for (const QFileInfo &fd : QDir(QStringLiteral("/proc/%1/fd").arg(pid)).entryInfoList(QDir::Files | QDir::System)) {
        const QString target = fd.symLinkTarget();
        if (target.contains(QStringLiteral("pipe:[")) && pipes.contains(target))
            return true;
        pipes << target;
    }
    return false;
}

// A logout or a kill closes the window as its close box does: the program
// ends normally instead of dying.
void TestEndToEnd::windowEndsCleanlyOnSignals()
{
    for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
        QProcess program;
        program.start(qEnvironmentVariable("MX840"), {QStringLiteral("--simulate")});
        QVERIFY(program.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(holdsBothEndsOfAPipe(program.processId()), 30000); // the signals' pipe
        QCOMPARE(program.state(), QProcess::Running);
        ::kill(pid_t(program.processId()), signal);
        QVERIFY(program.waitForFinished(10000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
    }
}

// Without a session bus named, the window on an X display neither starts one
// (through dbus-launch, found on the PATH) nor waits for it.
void TestEndToEnd::noSessionBusIsStartedWhereNoneIsNamed()
{
    QProcess server; // an X server of the test's own, which names its display
    server.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"),
                                          QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    QVERIFY2(server.waitForStarted(), "Xvfb is not installed");
    QTRY_VERIFY_WITH_TIMEOUT(server.canReadLine(), 30000);
    const QString display = u':' + QString::fromLatin1(server.readLine().trimmed());

    QTemporaryDir bin;
    const QString launcher = bin.filePath(QStringLiteral("dbus-launch"));
    const QString marker = bin.filePath(QStringLiteral("ran"));
    QFile script(launcher);
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write(QStringLiteral("#!/bin/sh\necho \"$@\" >> '%1'\nexit 1\n").arg(marker).toLocal8Bit());
    script.close();
    QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::ExeOwner));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    environment.insert(QStringLiteral("PATH"), bin.path() + u':' + environment.value(QStringLiteral("PATH")));
    environment.insert(QStringLiteral("DISPLAY"), display);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(qEnvironmentVariable("MX840"), {QStringLiteral("--simulate")});
    QVERIFY(program.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(holdsBothEndsOfAPipe(program.processId()), 30000);
    ::kill(pid_t(program.processId()), SIGTERM);
    QVERIFY(program.waitForFinished(10000));
    QCOMPARE(program.exitCode(), 0);
    QVERIFY2(!QFileInfo::exists(marker), "dbus-launch was run");
    server.terminate();
    QVERIFY(server.waitForFinished(10000));
}

QTEST_MAIN(TestEndToEnd)
#include "tst_endtoend.moc"

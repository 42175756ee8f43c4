#pragma once

#include "core/app/MeterSession.h"
#include "core/hid/HidControllerClass.h"
#include "core/link/LinkControl.h"
#include "gui/app/FrmTestUi.h"
#include "gui/app/QtDialogs.h"
#include "gui/widgets/RefreshScheduler.h"

#include <QMainWindow>
#include <QString>

#include <memory>

class ChartController;
class DisplayController;
class LinkController;
class RecordingController;
class ReportsController;
class TFrmprint;
class TFrmsearch;
class TFrmstore;
class StatisticsWindow;
class TableFilesController;
class AlarmController;
class ShareController;

// The main window, a switchboard. Its controls (FrmTestUi) keep the names the
// program uses for them. Each feature is a controller that takes its own
// controls' struct and connects them to its handlers:
//
//   the LCD, dial and blinking    DisplayController     gui/display
//   the link and the ports        LinkController        gui/link
//   recording and the grid        RecordingController   gui/recording
//   table files                   TableFilesController  gui/recording
//   the trend chart               ChartController       gui/chart
//   reports                       ReportsController     gui/reports
//   limits and the alarm          AlarmController       gui/watch
//   the reading on the network    ShareController       gui/share
//   the run's statistics          StatisticsWindow      gui/watch
//
// What stays here is what the window itself does: the live path from the
// link, the refresh every controller subscribes to, what crosses features (New,
// Open), the store and search windows once attached, and the program's end.
class TFrmTest : public QMainWindow, public FrmTestUi
{
    Q_OBJECT

public:
    // Modal boxes go through `dialogs` (a test answers them), or through Qt's.
    explicit TFrmTest(HidPlatform &hidPlatform, Dialogs *dialogs = nullptr, QWidget *parent = nullptr);
    ~TFrmTest() override;

    // The core of the program: the module state (session.state()) and the
    // objects that read and write it.
    MeterSession session;
    // The HID device controller and the link to the cable.
    std::unique_ptr<THidDeviceController> HidCtl;
    std::unique_ptr<LinkControl> link;

    // The features; the reports' controller exists once the print style dialog
    // is attached.
    std::unique_ptr<DisplayController> displayController;
    std::unique_ptr<LinkController> linkController;
    std::unique_ptr<RecordingController> recordingController;
    std::unique_ptr<TableFilesController> tableFilesController;
    std::unique_ptr<ChartController> chartController;
    std::unique_ptr<ReportsController> reportsController;
    std::unique_ptr<AlarmController> alarmController;
    std::unique_ptr<ShareController> shareController; // after what decides the alarm
    // A child window, opened by Tools > Statistics…; made when first opened.
    StatisticsWindow &statisticsWindow();

    // Input-report handlers; called on the GUI thread once per report.
    void Read618(THidDevice *HidDev, quint8 ReportID, const quint8 *Data, quint16 Size);
    void ReadProbe(THidDevice *HidDev, quint8 ReportID, const quint8 *Data, quint16 Size);

    // Puts the core's state on the screen now rather than at the next
    // bounded-rate refresh.
    void refreshNow();

    // Commands that cross features
    void NewClick();
    void clearAlarmWhenDisconnected();
    void OpenClick();

    // Reports; they act once the print style dialog is attached.
    void attachReports(TFrmprint &Frmprint);
    // The store window (SpeedButton5) and the search window (Record > Search).
    void attachStoreAndSearch(TFrmstore &Frmstore, TFrmsearch &Frmsearch);
    void SpeedButton5Click();
    void SearchRClick();
    void StatisticsTClick();

    // Shell handlers
    void miExitClick();
    void Panel3Click();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    StatisticsWindow *statistics = nullptr;
    void FormCreate();
    void connectHandlers();
    void centreOnDesktop();
    void endProgram();

    TFrmstore *storeWindow = nullptr;
    TFrmsearch *searchWindow = nullptr;
    RefreshScheduler refresher{this};
    QtDialogs qtDialogs{this};
    Dialogs &dialogs;
};

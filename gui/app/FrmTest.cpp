#include "gui/app/FrmTest.h"

#include "core/app/StartUp.h"
#include "gui/chart/ChartController.h"
#include "gui/chart/TrendChartView.h"
#include "gui/display/DialPanel.h"
#include "gui/display/DisplayController.h"
#include "gui/display/VirtualLcd.h"
#include "gui/link/LinkController.h"
#include "gui/recording/RecordingController.h"
#include "gui/recording/TableFilesController.h"
#include "gui/reports/ReportsController.h"
#include "gui/search/FrmSearch.h"
#include "gui/share/ShareController.h"
#include "gui/store/FrmStore.h"
#include "gui/watch/AlarmController.h"
#include "gui/watch/StatisticsWindow.h"
#include "gui/widgets/Commands.h"
#include "gui/widgets/Panel.h"
#include "gui/widgets/ProgramBadge.h"
#include "platform/locale/SystemLocale.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QTimer>
#include <QToolButton>

#include <memory>
#include <optional>

TFrmTest::TFrmTest(HidPlatform &hidPlatform, Dialogs *boxes, QWidget *parent)
    : QMainWindow(parent), dialogs(boxes ? *boxes : qtDialogs)
{
    setObjectName(QStringLiteral("FrmTest"));
    setWindowTitle(QStringLiteral("KX840 Interface Software Ver1.00"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setWindowIcon(ProgramIcon()); // the other windows, its children, show it too
    setupUi(this);

    // Loading the components: the controller scans, then its events are
    // wired, which fills the device list and picks the cable.
    HidCtl = std::make_unique<THidDeviceController>(hidPlatform);
    link = std::make_unique<LinkControl>(
        session.linkSide(), *HidCtl,
        LinkControl::Handlers{THidDataEvent(this, &TFrmTest::Read618), THidDataEvent(this, &TFrmTest::ReadProbe)});
    linkController = std::make_unique<LinkController>(*this, *link, session.outlet(), dialogs,
                                                      [this] { displayController->scheduleRefresh(); });
    link->wireEvents();

    // The display subscribes to the refresh first, then the grid, then the chart.
    displayController = std::make_unique<DisplayController>(*this, session, refresher);
    recordingController = std::make_unique<RecordingController>(*this, session, dialogs, *displayController, refresher);
    tableFilesController =
        std::make_unique<TableFilesController>(*this, session, dialogs, *recordingController, refresher);
    chartController = std::make_unique<ChartController>(*this, session, dialogs, *displayController, refresher);
    alarmController = std::make_unique<AlarmController>(
        *this, AlarmController::Screen{*Panel9, *KD->KD1, *Chtshow, *client}, session, dialogs, refresher, this);
    connectHandlers();
    shareController = std::make_unique<ShareController>(*this, session, *alarmController, dialogs, this);

    // The client area is fixed; the window is exactly the menu bar plus it.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    layout()->activate();
    FormCreate();
    linkController->refresh();
    refreshNow();
    centreOnDesktop();
}

// The link goes first: checking its devices in stops their read threads while
// the handlers they call still exist.
TFrmTest::~TFrmTest()
{
    link.reset();
    HidCtl.reset();
}

void TFrmTest::FormCreate()
{
    StartUp::Configure(session, SystemDecimalSeparator(), SystemTimeSeparator());
    set10k->setChecked(true);
    chartController->BtNewClick();
    displayController->KDsetup();
    displayController->KDrun(0);
    RepeatSet->setChecked(session.recordPolicy().settings.RepeatSet);
    setWindowTitle(QStringLiteral("MX840 Interface Software V2.01"));
}

// What crosses features, and the program's end; each feature connects its own
// controls.
void TFrmTest::connectHandlers()
{
    connect(New, &QAction::triggered, this, &TFrmTest::NewClick);
    clickTriggers(SpeedButton3, Open);
    connect(Open, &QAction::triggered, this, &TFrmTest::OpenClick);
    connect(Panel3, &Panel::clicked, this, &TFrmTest::Panel3Click);
    connect(miExit, &QAction::triggered, this, &TFrmTest::miExitClick);
    // The store window (SpeedButton5) and the search window (Record > Search)
    // open once attached; the store window's buttons are wired where all five
    // windows are known.
    connect(SpeedButton5, &QToolButton::clicked, this, &TFrmTest::SpeedButton5Click);
    connect(SearchR, &QAction::triggered, this, &TFrmTest::SearchRClick);
    // A deliberate disconnect ends what the alarm watched; a lost cable does not.
    connect(Panel2, &Panel::clicked, this, &TFrmTest::clearAlarmWhenDisconnected);
    connect(StatisticsT, &QAction::triggered, this, &TFrmTest::StatisticsTClick);
    ConTimer->start();
    SampInterTime->start();
}

void TFrmTest::centreOnDesktop()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    QRect frame = frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
}

// ---------------------------------------------------------------- the live path

void TFrmTest::Read618(THidDevice *, quint8 ReportID, const quint8 *Data, quint16 Size)
{
    displayController->Read618(ReportID, Data, Size);
}

void TFrmTest::ReadProbe(THidDevice *, quint8 ReportID, const quint8 *Data, quint16 Size)
{
    if (const std::optional<QByteArray> line = session.ReadProbe(ReportID, Data, Size))
        session.outlet().tell({SessionNews::Kind::Logged, -1, QString::fromLatin1(*line)});
}

void TFrmTest::refreshNow()
{
    refresher.refreshNow();
}

// ---------------------------------------------------------------- across features

void TFrmTest::NewClick()
{
    chartController->BtNewClick();
    recordingController->ClearRClick();
    alarmController->clearAlarm();
}

// After the link controller's own handler of the same click.
void TFrmTest::clearAlarmWhenDisconnected()
{
    if (!link->isReading())
        alarmController->clearAlarm();
}

void TFrmTest::OpenClick()
{
    tableFilesController->SpeedButton4Click();
    update();
}

// ---------------------------------------------------------------- other windows

void TFrmTest::attachReports(TFrmprint &Frmprint)
{
    reportsController = std::make_unique<ReportsController>(*this, Frmprint, session, dialogs, [this] { update(); });
}

void TFrmTest::attachStoreAndSearch(TFrmstore &Frmstore, TFrmsearch &Frmsearch)
{
    storeWindow = &Frmstore;
    searchWindow = &Frmsearch;
    searchWindow->setDialogs(dialogs);
}

void TFrmTest::SpeedButton5Click()
{
    if (storeWindow)
        storeWindow->exec();
}

void TFrmTest::SearchRClick()
{
    if (searchWindow)
        searchWindow->exec();
}

StatisticsWindow &TFrmTest::statisticsWindow()
{
    if (!statistics)
        statistics = new StatisticsWindow(session, this);
    return *statistics;
}

void TFrmTest::StatisticsTClick()
{
    StatisticsWindow &window = statisticsWindow();
    window.show();
    window.raise();
    window.activateWindow();
}

// ---------------------------------------------------------------- the end

void TFrmTest::miExitClick()
{
    endProgram();
}

void TFrmTest::Panel3Click()
{
    endProgram();
}

void TFrmTest::closeEvent(QCloseEvent *event)
{
    event->accept();
    endProgram();
}

// Ends the event loop. Recorded rows are discarded without asking.
void TFrmTest::endProgram()
{
    session.cds1().clear(); // closing the table discards its rows
    QCoreApplication::quit();
}

/*
 * Builds the main window's widgets at fixed pixel positions in a fixed-size client area, then the
 * never-seen store leftovers, the menu bar and three timers. setupUi runs these steps in a fixed
 * order. The client area must exist first, because the later steps parent their widgets on
 * `client`. The feature structs build their own parts (the chart, the Graph and Port menus, the
 * Tools entries) when called from here. Apart from the hidden store buttons, which trigger their
 * actions, nothing is connected here, and the timers are only given their intervals, not started.
 */
#include "gui/app/FrmTestUi.h"

#include "core/app/StartUp.h"
#include "core/display/Dial.h"
#include "core/store/Store.h"
#include "gui/chart/TrendChartView.h"
#include "gui/display/DialPanel.h"
#include "gui/display/VirtualLcd.h"
#include "gui/recording/ReadingGrid.h"
#include "gui/widgets/ButtonGlyphs.h"
#include "gui/widgets/Commands.h"
#include "gui/widgets/CompactCheckBoxStyle.h"
#include "gui/widgets/Fonts.h"
#include "gui/widgets/MenuItems.h"
#include "gui/widgets/Panel.h"

#include <QAction>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTimer>
#include <QToolButton>

namespace {

// A raised Panel styled as a push button, with a black caption in the given font and a
// pointing-hand cursor; it only looks clickable until a handler is connected to it.
Panel *buttonPanel(QWidget *parent, const QString &caption, const QFont &font, const QRect &geometry)
{
    auto *panel = new Panel(parent, Panel::Bevel::Raised);
    panel->setCaption(caption);
    panel->setFont(font);
    panel->setCaptionColor(Qt::black);
    panel->setCursor(Qt::PointingHandCursor);
    panel->setGeometry(geometry);
    return panel;
}

} // namespace

void FrmTestUi::setupUi(QMainWindow *window)
{
    // createClientArea sets `client`, which every later step uses as the parent.
    createClientArea(window);
    createHiddenControls(window);
    createMenus(window);
    createTimers(window);
}

void FrmTestUi::createClientArea(QMainWindow *window)
{
    client = new QWidget(window);
    client->setObjectName(QStringLiteral("client"));
    client->setFixedSize(ClientWidth, ClientHeight);
    QFont baseFont(QStringLiteral("MS Sans Serif"));
    baseFont.setPixelSize(11); // 8 points
    // Children that set no font of their own inherit this underlined 11-pixel font.
    baseFont.setUnderline(true);
    client->setFont(baseFont);
    window->setCentralWidget(client);

    // The two buttons sit side by side at the top right: CONNECT spans x 476 to 593, and EXIT
    // spans 596 to 683, inside the 687-pixel client width.
    Panel2 = buttonPanel(client, QStringLiteral("CONNECT"), arialPixels(16, true), {476, 4, 117, 29});
    Panel3 = buttonPanel(client, QStringLiteral("EXIT"), arialPixels(19, true), {596, 4, 87, 29});

    Panel9 = new VirtualLcd(client);
    Panel9->setGeometry(0, 34, 313, 205);

    PBar2 = new QProgressBar(client);
    PBar2->setObjectName(QStringLiteral("PBar2"));
    PBar2->setGeometry(2, 241, 311, 17);
    PBar2->setTextVisible(false);

    createRecordPanel();

    createGrid();

    KD = new DialPanel(client);
    // The dial's size comes from Dial::PanelSize, so only its top-left corner is fixed here.
    KD->setGeometry(QRect(QPoint(312, 34), Dial::PanelSize));

    // SetFeature can take the keyboard focus, but the chart covers it.
    SetFeature = new QPushButton(QStringLiteral("SetFeature"), client);
    SetFeature->setGeometry(330, 400, 75, 25);

    createChart(client);
    // The chart's geometry is set after createChart builds it; it spans x 314 to 685 and y 192 to
    // 489, which fits inside the 687 by 492 client area.
    Chtshow->setGeometry(314, 192, 371, 297);
}

// The columns are sized once recording gives the grid its table.
void FrmTestUi::createGrid()
{
    DBGrid1 = new ReadingGrid(client);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setGeometry(2, 288, 311, 201);
    DBGrid1->setFont(arialPixels(11, false));
    // Rows are selected whole and one at a time, and the cells cannot be edited.
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->setTabKeyNavigation(true);
    DBGrid1->verticalHeader()->hide();
    DBGrid1->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Rows keep a fixed height of 17 pixels, because the vertical header cannot be resized.
    DBGrid1->verticalHeader()->setDefaultSectionSize(17);
    QHeaderView *titles = DBGrid1->horizontalHeader();
    titles->setFont(arialPixels(13, false));
    // Column headers can be dragged to reorder the columns.
    titles->setSectionsMovable(true);
    titles->setHighlightSections(false);
}

void FrmTestUi::createRecordPanel()
{
    Panel7 = new Panel(client, Panel::Bevel::Lowered);
    Panel7->setGeometry(2, 256, 311, 31);
    Panel7->setAutoFillBackground(true); // over the bar's last two rows, as declared after it
    const QFont font = arialPoints(8);
    auto *checkBoxStyle = new CompactCheckBoxStyle;
    // Both check boxes share one style object. QWidget::setStyle does not take ownership, so
    // parenting the style to Panel7 makes Qt delete it with the panel.
    checkBoxStyle->setParent(Panel7);

    RepeatSet = new QCheckBox(QStringLiteral("Repeat"), Panel7);
    RepeatSet->setFont(font);
    RepeatSet->setToolTip(QStringLiteral("Repeage Record"));
    RepeatSet->setStyle(checkBoxStyle);
    RepeatSet->setGeometry(3, 5, 54, 20);

    RecordSI = new QCheckBox(QStringLiteral("Sampling Interval          'S"), Panel7);
    RecordSI->setFont(font);
    RecordSI->setStyle(checkBoxStyle);
    RecordSI->setGeometry(56, 4, 141, 21);

    // The edit lies over the run of blanks in the check box's caption.
    RecordSITime = new QLineEdit(QStringLiteral("10"), Panel7);
    RecordSITime->setFont(font);
    // The edit spans x 156 to 181, inside the check box's 56 to 197.
    RecordSITime->setGeometry(156, 4, 25, 22);

    // The buttons run left to right at x 198, 224, 250 and 276, each placed just past the previous
    // one.
    SpeedButton1 = pictureButton(Panel7, ButtonGlyphs::save(), QStringLiteral("Save Data"), {198, 4, 25, 21});
    SpeedButton2 = pictureButton(Panel7, ButtonGlyphs::remove(), QStringLiteral("Delete Data"), {224, 4, 25, 21});
    SpeedButton3 = pictureButton(Panel7, ButtonGlyphs::open(), QStringLiteral("Open Data"), {250, 4, 25, 21});
    MajPrint = pictureButton(Panel7, ButtonGlyphs::print(), QStringLiteral("Print Data"), {276, 4, 27, 21});
    // Store Data (x 282 to 307) overlaps Print Data (x 276 to 303), so it starts hidden.
    SpeedButton5 = pictureButton(Panel7, ButtonGlyphs::save(), QStringLiteral("Store Data"), {282, 4, 25, 21});
    SpeedButton5->hide();
}

void FrmTestUi::createHiddenControls(QMainWindow *window)
{
    createStateHolders(client);

    Label5 = new QLabel(client);
    Label5->hide();

    // Leftovers of a store panel, placed below the client area: never on screen.
    Label6 = new QLabel(QStringLiteral(" STORE DATA :"), client);
    Label6->setGeometry(4, 500, 80, 16);
    SpeedButton4 = pictureButton(client, ButtonGlyphs::open(), QString(), {90, 496, 25, 21});
    SpeedButton6 = pictureButton(client, ButtonGlyphs::print(), QString(), {116, 496, 25, 21});
    SpeedButton7 = pictureButton(client, ButtonGlyphs::print(), QString(), {142, 496, 25, 21});
    SpeedButton8 = pictureButton(client, ButtonGlyphs::save(), QString(), {168, 496, 25, 21});
    SpeedButton9 = pictureButton(client, ButtonGlyphs::remove(), QString(), {194, 496, 25, 21});
    SpeedButton8->setToolTip(QStringLiteral("Save Data"));
    SpeedButton9->setToolTip(QStringLiteral("Delete Data"));
    // Their commands, which the store window's buttons carry out too.
    storeOpen = new QAction(window);
    storeReport = new QAction(window);
    storeSave = new QAction(window);
    storeDelete = new QAction(window);
    // A click on each hidden button triggers its action, so whatever is connected to the action
    // runs for either source. SpeedButton6 gets no action.
    clickTriggers(SpeedButton4, storeOpen);
    clickTriggers(SpeedButton7, storeReport);
    clickTriggers(SpeedButton8, storeSave);
    clickTriggers(SpeedButton9, storeDelete);

    // The model starts with zero rows and six columns, named by the store's field names, and the
    // window owns it. DBGrid2 sits at y 520, below the 492-pixel client height.
    auto *storeColumns = new QStandardItemModel(0, 6, window);
    storeColumns->setHorizontalHeaderLabels(Store::FieldNames());
    DBGrid2 = new QTableView(client);
    DBGrid2->setModel(storeColumns);
    DBGrid2->setGeometry(2, 520, 441, 200);
}

void FrmTestUi::createMenus(QMainWindow *window)
{
    QMenuBar *MainMenu1 = window->menuBar();

    fileMenu = MainMenu1->addMenu(QStringLiteral("File"));
    New = menuItem(fileMenu, QStringLiteral("  New"), "New");
    Open = menuItem(fileMenu, QStringLiteral("  Open"), "Open");
    Save_as = menuItem(fileMenu, QStringLiteral("  Save As..."), "Save_as");
    N1 = separator(fileMenu, "N1");
    print = menuItem(fileMenu, QStringLiteral("  Print"), "print");
    N2 = separator(fileMenu, "N2");
    miExit = menuItem(fileMenu, QStringLiteral("   Exit"), "miExit");

    createPortMenu(MainMenu1);
    createGraphMenu(MainMenu1);

    recordMenu = MainMenu1->addMenu(QStringLiteral("Record"));
    SaveR = menuItem(recordMenu, QStringLiteral(" Save"), "SaveR");
    // These entries fall between Save and Search on the Record menu.
    createRecordMenuEntries(recordMenu);
    SearchR = menuItem(recordMenu, QStringLiteral(" Search"), "SearchR");
    // Search stays in the menu but hidden, so it is reached only through its action.
    SearchR->setVisible(false);

    // Each feature of the Tools menu adds its own entries.
    toolsMenu = MainMenu1->addMenu(QStringLiteral("Tools"));
    toolsMenu->setObjectName(QStringLiteral("toolsMenu"));
    WatchControls::createEntries(toolsMenu);
    ShareControls::createEntries(toolsMenu);

    aboutMenu = MainMenu1->addMenu(QStringLiteral("About"));
    // Hiding the menu's own action keeps the whole About menu off the bar. About2 is also hidden
    // on its own.
    aboutMenu->menuAction()->setVisible(false);
    HELP1 = menuItem(aboutMenu, QStringLiteral("  Help      F1"), "HELP1");
    N3 = separator(aboutMenu, "N3");
    About2 = menuItem(aboutMenu, QStringLiteral("  About..."), "About2");
    About2->setVisible(false);
}

void FrmTestUi::createTimers(QMainWindow *window)
{
    // The timers are parented to the window, so they are deleted with it. They are created
    // stopped, with their intervals taken from StartUp.
    ConTimer = new QTimer(window);
    ConTimer->setInterval(StartUp::ConTimerMilliseconds);
    SampInterTime = new QTimer(window);
    SampInterTime->setInterval(StartUp::SampInterTimeMilliseconds);
    FlashTime = new QTimer(window);
    FlashTime->setInterval(StartUp::FlashTimeMilliseconds);
}

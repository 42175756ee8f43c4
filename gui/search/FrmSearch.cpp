/*
 * Builds the fixed-size search window by hand. It holds a read-only grid over a model of the
 * query's rows, the condition radio buttons in two rows inside their frame, and Search and Cancel.
 * Search takes the first checked condition, if there is one, and runs the search with it. It then
 * empties the grid and, once the window has been given its dialogs, shows the outcome's text in an
 * error or information box.
 */
#include "gui/search/FrmSearch.h"

#include "gui/widgets/ButtonGlyphs.h"
#include "gui/widgets/Dialogs.h"
#include "gui/widgets/FixedDialog.h"
#include "gui/widgets/Fonts.h"

#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QTableView>

namespace {

constexpr int FrameWidth = 535;
constexpr int OptionColumns = 4;
constexpr int OptionTops[] = {17, 35};
constexpr int OptionHeight = 18;
constexpr int OptionMargin = 8;

// The conditions left to right in two rows of four columns: in the frame's
// face the seven captions do not fit in one row across it.
void layOutOptions(const std::array<QRadioButton *, Search::ConditionCount> &options)
{
    // For example, (535 - 2 * 8) / 4 = 129 by integer division, so option 5 lands in column 1 of
    // row 1 at x = 8 + 129 = 137, y = 35. OptionTops has two rows, so this layout holds up to
    // eight options.
    const int columnWidth = (FrameWidth - 2 * OptionMargin) / OptionColumns;
    for (int i = 0; i < int(options.size()); ++i) {
        options[size_t(i)]->setGeometry(OptionMargin + (i % OptionColumns) * columnWidth, OptionTops[i / OptionColumns],
                                        columnWidth, OptionHeight);
    }
}

} // namespace

TFrmsearch::TFrmsearch(QWidget *parent) : QDialog(parent)
{
    setUpFixedDialog(this, "Frmsearch", QStringLiteral("Search"), {541, 363});

    queryRows = new QStandardItemModel(this);
    DBGrid1 = new QTableView(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    // The grid is as wide as the condition frame below it.
    DBGrid1->setGeometry(0, 9, FrameWidth, 250);
    DBGrid1->setModel(queryRows);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);

    GroupBox1 = new QGroupBox(QStringLiteral("Condition"), this);
    GroupBox1->setGeometry(3, 264, FrameWidth, 55);
    GroupBox1->setFont(arialPixels(13, true));
    setTextColour(GroupBox1, WindowColours::Green);
    // Captions come in the order of Search::Conditions, so button i stands for condition i when
    // passed to Search::Run.
    for (int i = 0; i < Search::ConditionCount; ++i)
        conditions[size_t(i)] = new QRadioButton(Search::Conditions()[i], GroupBox1);
    layOutOptions(conditions);

    BitBtn1 = new QPushButton(QStringLiteral("&Search"), this);
    BitBtn1->setGeometry(66, 324, 85, 31);
    // Enter runs the search. Cancel is kept from being the auto default, so Enter never cancels
    // even when Cancel has focus.
    BitBtn1->setDefault(true);
    BitBtn2 = new QPushButton(ButtonGlyphs::remove(), QStringLiteral("Cancel"), this);
    BitBtn2->setGeometry(342, 324, 88, 31);
    BitBtn2->setAutoDefault(false);
    connect(BitBtn1, &QPushButton::clicked, this, &TFrmsearch::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject); // Esc does the same
}

void TFrmsearch::BitBtn1Click()
{
    std::optional<int> selected;
    // The loop stops at the first checked button. When none is checked, selected stays empty and
    // the search runs without a condition.
    for (int i = 0; i < Search::ConditionCount && !selected; ++i) {
        if (conditions[size_t(i)]->isChecked())
            selected = i;
    }
    const Search::Outcome outcome = Search::Run(Query1, selected);
    queryRows->removeRows(0, queryRows->rowCount()); // the query's rows: it holds none
    // Without setDialogs the search still runs and the grid is still emptied, but no box is shown.
    if (!boxes)
        return;
    switch (outcome.kind) {
    case Search::Outcome::Kind::Error: boxes->error(outcome.text); break;
    case Search::Outcome::Kind::NoRecords: boxes->information(outcome.text); break;
    // Rows needs no box.
    case Search::Outcome::Kind::Rows: break;
    }
}

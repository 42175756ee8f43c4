/*
 * Shows the alarm history as a read-only table, one row per entry, and Copy puts the history's own
 * text on the clipboard. The table grows in steps: refresh drops rows for entries the history has
 * let go of at its front, then appends only the entries past the rows already shown. This keeps
 * row i matched to entry i. Each show refreshes first; the constructor builds only the empty
 * table.
 */
#include "gui/watch/AlarmHistoryWindow.h"

#include "core/app/AlarmHistory.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>

AlarmHistoryWindow::AlarmHistoryWindow(const AlarmHistory &alarmHistory, QWidget *parent)
    : QDialog(parent), history(alarmHistory)
{
    setObjectName(QStringLiteral("AlarmHistoryWindow"));
    setWindowTitle(QStringLiteral("Alarm History"));
    // The column count and the header texts both come from columnTitles, so the five cells built
    // in refresh must match that list in number and order.
    entries = new QTableWidget(0, int(AlarmHistory::columnTitles().size()), this);
    entries->setHorizontalHeaderLabels(AlarmHistory::columnTitles());
    entries->setEditTriggers(QAbstractItemView::NoEditTriggers);
    entries->setSelectionBehavior(QAbstractItemView::SelectRows);
    entries->verticalHeader()->hide();
    // The note takes what the other columns, fitted to their texts, leave.
    entries->horizontalHeader()->setSectionResizeMode(entries->columnCount() - 1, QHeaderView::Stretch);
    copyButton = new QPushButton(QStringLiteral("Copy"), this);
    closeButton = new QPushButton(QStringLiteral("Close"), this);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(copyButton);
    buttons->addWidget(closeButton);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(entries, 1);
    layout->addLayout(buttons);
    connect(copyButton, &QPushButton::clicked, this, &AlarmHistoryWindow::copyClick);
    connect(closeButton, &QPushButton::clicked, this, &QDialog::close);
    resize(720, 300);
}

void AlarmHistoryWindow::showEvent(QShowEvent *event)
{
    refresh();
    // The dialog is shrunk, never grown, to the screen's available area, so the 720 by 300
    // starting size still fits a small screen.
    if (const QScreen *screen = this->screen())
        resize(size().boundedTo(screen->availableSize()));
    QDialog::showEvent(event);
}

void AlarmHistoryWindow::refresh()
{
    // Entries the history let go of leave the top.
    const qsizetype gone = history.dropped() - shownDropped;
    for (qsizetype i = 0; i < gone && entries->rowCount() > 0; ++i)
        entries->removeRow(0);
    shownDropped = history.dropped();
    const auto &all = history.entries();
    // Taken before any row is added: only an empty view, or one already scrolled to its bottom,
    // follows new rows, and one scrolled up stays where it is.
    const bool atEnd =
        entries->rowCount() == 0 || entries->verticalScrollBar()->value() == entries->verticalScrollBar()->maximum();
    for (qsizetype index = entries->rowCount(); index < qsizetype(all.size()); ++index) {
        const AlarmHistoryEntry &entry = all[size_t(index)];
        const int row = entries->rowCount();
        entries->insertRow(row);
        const QStringList cells{entry.at.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")), entry.event, entry.value,
                                entry.limit, entry.note};
        for (int column = 0; column < cells.size(); ++column)
            entries->setItem(row, column, new QTableWidgetItem(cells[column]));
    }
    for (int column = 0; column + 1 < entries->columnCount(); ++column)
        entries->resizeColumnToContents(column);
    if (atEnd)
        entries->scrollToBottom();
}

void AlarmHistoryWindow::copyClick()
{
    QGuiApplication::clipboard()->setText(history.text());
}

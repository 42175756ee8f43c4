#pragma once

#include <QDialog>

class AlarmHistory;
class QPushButton;
class QTableWidget;

// Tools > Alarm History…: every raise, clear and capture of the alarm since
// the program started, newest last; Copy puts them on the clipboard as
// tab-separated text.
class AlarmHistoryWindow : public QDialog
{
    Q_OBJECT

public:
    AlarmHistoryWindow(const AlarmHistory &history, QWidget *parent = nullptr);
    // Shows the entries added since.
    void refresh();
    void copyClick();

    QTableWidget *entries = nullptr;
    QPushButton *copyButton = nullptr;
    QPushButton *closeButton = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    const AlarmHistory &history;
    qsizetype shownDropped = 0;
};

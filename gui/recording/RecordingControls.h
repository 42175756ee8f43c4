#pragma once

class Panel;
class QAction;
class QCheckBox;
class QLineEdit;
class QMenu;
class ReadingGrid;
class QTimer;
class QToolButton;
class ReadingTable;
class ReadingTableModel;

// Recording's controls: the record panel, the grid and its model, the record
// limit menu, Clear All and the sampling interval's timer.
struct RecordingControls
{
    Panel *Panel7 = nullptr; // record panel
    QCheckBox *RepeatSet = nullptr;
    QCheckBox *RecordSI = nullptr;
    QLineEdit *RecordSITime = nullptr;
    QToolButton *SpeedButton2 = nullptr;
    QToolButton *SpeedButton9 = nullptr;
    ReadingGrid *DBGrid1 = nullptr;
    ReadingTableModel *DataSource1 = nullptr;
    QMenu *RecSet = nullptr;
    QAction *set1k = nullptr;
    QAction *set5k = nullptr;
    QAction *set10k = nullptr;
    QAction *set50k = nullptr;
    QAction *set100k = nullptr;
    QAction *setlimit = nullptr;
    QAction *ClearR = nullptr;
    QAction *storeDelete = nullptr; // the store panel's delete (SpeedButton9)
    QTimer *SampInterTime = nullptr;

    // RecordSet, one item per record limit, and the hidden Clear All, in the
    // Record menu.
    void createRecordMenuEntries(QMenu *record);
    // The grid shows `table`, its columns sized as the form has them.
    void showTable(const ReadingTable &table);
};

#pragma once

#include "gui/watch/AlarmSettings.h"

#include <QDialog>

#include <optional>

class Dialogs;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

// Tools > Limits and Alarm…: the unit, the two limits (blank for none), how
// long a value must stay beyond one, the hysteresis and the sound; and the
// triggered capture: a folder and the seconds kept before and after.
class LimitsDialog : public QDialog
{
    Q_OBJECT

public:
    // Boxes go through `dialogs`; every number
    // is read with the system's decimal separator (a point also does), and
    // anything else is refused with a box.
    LimitsDialog(Dialogs &dialogs, const QString &decimalSeparator, QWidget *parent = nullptr);

    void fill(const AlarmSettings &settings);
    // What the fields say, or nullopt with the reason told in a box.
    std::optional<AlarmSettings> entered();

    // Closes the dialog only when the fields make sense.
    void accept() override;

    QComboBox *unit = nullptr; // shows the units as the LCD names them
    QLineEdit *upper = nullptr;
    QLineEdit *lower = nullptr;
    QLineEdit *seconds = nullptr;    // blank: 0
    QLineEdit *hysteresis = nullptr; // blank: 0
    QCheckBox *sound = nullptr;
    QCheckBox *capture = nullptr;
    QLineEdit *captureFolder = nullptr;
    QPushButton *chooseFolder = nullptr;
    QSpinBox *captureBefore = nullptr;
    QSpinBox *captureAfter = nullptr;

private:
    void showUnit();
    void chooseCaptureFolder();
    std::optional<std::optional<double>> limitIn(const QLineEdit *field, const QString &name);
    std::optional<double> amountIn(const QLineEdit *field, const QString &name, double most);
    QString numberText(const std::optional<double> &value) const;

    Dialogs &boxes;
    QString separator;
    QList<QLabel *> unitLabels; // after each field in the unit
};

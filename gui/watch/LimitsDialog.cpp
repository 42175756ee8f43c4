/*
 * Edits AlarmSettings in a form. fill copies settings into the fields, entered parses and checks
 * them back, and accept keeps the dialog open until entered succeeds. Every typed number goes
 * through ReadingNumber with the dialog's separator. Each refusal shows one box through Dialogs
 * and stops the checking, so an attempt shows at most one box. The unit combo box displays
 * UnitShown texts but holds the unit names as item data, and fill and entered go by that data.
 */
#include "gui/watch/LimitsDialog.h"

#include "core/common/ReadingNumber.h"
#include "gui/widgets/Dialogs.h"

#include "core/app/SessionCapture.h"
#include "gui/widgets/ButtonGlyphs.h"
#include "gui/widgets/FileDialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include <cmath>

namespace {

// A field with its unit after it.
QWidget *withUnit(QWidget *parent, QLineEdit *field, QLabel *unit)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(field, 1);
    layout->addWidget(unit);
    // Each unit label is at least as wide as the text COUNT, so the fields in different rows line
    // up whatever unit is shown.
    unit->setMinimumWidth(unit->fontMetrics().horizontalAdvance(QStringLiteral("COUNT")));
    return row;
}

QLabel *explanation(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    QFont smaller = label->font();
    // The explanation is 90 percent of the label's own point size, which sets it apart from the
    // field labels.
    smaller.setPointSizeF(smaller.pointSizeF() * 0.9);
    label->setFont(smaller);
    return label;
}

} // namespace

LimitsDialog::LimitsDialog(Dialogs &dialogs, const QString &decimalSeparator, QWidget *parent)
    : QDialog(parent), boxes(dialogs), separator(ReadingSeparator(decimalSeparator))
{
    setObjectName(QStringLiteral("LimitsDialog"));
    setWindowTitle(QStringLiteral("Limits and Alarm"));
    unit = new QComboBox(this);
    for (const QString &name : kLimitUnits)
        unit->addItem(UnitShown(name), name);
    upper = new QLineEdit(this);
    lower = new QLineEdit(this);
    for (QLineEdit *field : {upper, lower})
        field->setPlaceholderText(QStringLiteral("none"));
    seconds = new QLineEdit(this);
    hysteresis = new QLineEdit(this);
    upper->setObjectName(QStringLiteral("upper"));
    lower->setObjectName(QStringLiteral("lower"));
    seconds->setObjectName(QStringLiteral("seconds"));
    hysteresis->setObjectName(QStringLiteral("hysteresis"));
    for (QLineEdit *field : {seconds, hysteresis})
        field->setPlaceholderText(QStringLiteral("0"));
    sound = new QCheckBox(QStringLiteral("Beep when an alarm is raised"), this);
    // These are the labels after the upper limit, lower limit and hysteresis, in that order;
    // showUnit keeps all three on the current unit.
    for (int i = 0; i < 3; ++i)
        unitLabels << new QLabel(this);

    capture = new QCheckBox(QStringLiteral("Capture each excursion in a file of its own"), this);
    capture->setObjectName(QStringLiteral("capture"));
    captureFolder = new QLineEdit(this);
    captureFolder->setObjectName(QStringLiteral("captureFolder"));
    captureFolder->setPlaceholderText(QStringLiteral("the folder the capture files go to"));
    chooseFolder = new QPushButton(QStringLiteral("Choose…"), this);
    captureBefore = new QSpinBox(this);
    captureAfter = new QSpinBox(this);
    for (QSpinBox *box : {captureBefore, captureAfter}) {
        box->setRange(0, kLongestCaptureSeconds);
        box->setSuffix(QStringLiteral(" s"));
    }
    auto *folderRow = new QHBoxLayout;
    folderRow->addWidget(captureFolder, 1);
    folderRow->addWidget(chooseFolder);

    auto *form = new QFormLayout(this);
    form->addRow(QStringLiteral("Unit:"), unit);
    form->addRow(QStringLiteral("Upper limit:"), withUnit(this, upper, unitLabels[0]));
    form->addRow(QStringLiteral("Lower limit:"), withUnit(this, lower, unitLabels[1]));
    form->addRow(QStringLiteral("Minimum duration:"), withUnit(this, seconds, new QLabel(QStringLiteral("s"), this)));
    form->addRow(QStringLiteral("Hysteresis:"), withUnit(this, hysteresis, unitLabels[2]));
    form->addRow(explanation(QStringLiteral("The minimum duration is how long a reading stays beyond a limit before "
                                            "the alarm is raised; the hysteresis, how far back inside the limit it "
                                            "must come before the alarm clears."),
                             this));
    form->addRow(sound);
    form->addRow(capture);
    form->addRow(QStringLiteral("Folder:"), folderRow);
    form->addRow(QStringLiteral("Keep before the raise:"), captureBefore);
    form->addRow(QStringLiteral("Keep after the clear:"), captureAfter);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    GiveGlyphs(*buttons);
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &LimitsDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &LimitsDialog::reject);
    connect(unit, &QComboBox::currentIndexChanged, this, &LimitsDialog::showUnit);
    connect(chooseFolder, &QPushButton::clicked, this, &LimitsDialog::chooseCaptureFolder);
    // Only these four widgets follow the capture box.
    for (QWidget *field : std::initializer_list<QWidget *>{captureFolder, chooseFolder, captureBefore, captureAfter})
        connect(capture, &QCheckBox::toggled, field, &QWidget::setEnabled);
    // The items were added before the currentIndexChanged connection, so the labels are filled
    // here for the first unit.
    showUnit();
}

void LimitsDialog::showUnit()
{
    for (QLabel *label : unitLabels)
        label->setText(unit->currentText());
}

void LimitsDialog::chooseCaptureFolder()
{
    QFileDialog chooser(this, QStringLiteral("Capture Folder"), captureFolder->text());
    PrepareFileDialog(chooser);
    chooser.setFileMode(QFileDialog::Directory);
    chooser.setOption(QFileDialog::ShowDirsOnly);
    // The folder text changes only when the chooser is accepted with a selection; cancelling keeps
    // what was typed.
    if (chooser.exec() == QDialog::Accepted && !chooser.selectedFiles().isEmpty())
        captureFolder->setText(chooser.selectedFiles().first());
}

QString LimitsDialog::numberText(const std::optional<double> &value) const
{
    // Up to 15 significant digits, with the point turned into the reading separator: with a comma,
    // 1900.5 becomes 1900,5. An unset value gives an empty field, which reads back as no limit.
    return value ? QString::number(*value, 'g', 15).replace(u'.', separator) : QString();
}

void LimitsDialog::fill(const AlarmSettings &settings)
{
    const LimitSettings &limits = settings.limits;
    // A unit outside kLimitUnits is added as an item of its own, so it stays selected and entered
    // writes it back unchanged.
    if (unit->findData(limits.unit) < 0)
        unit->addItem(limits.unit, limits.unit);
    unit->setCurrentIndex(unit->findData(limits.unit));
    upper->setText(numberText(limits.upper));
    lower->setText(numberText(limits.lower));
    seconds->setText(numberText(double(limits.minimumMilliseconds) / 1000));
    hysteresis->setText(numberText(limits.hysteresis));
    sound->setChecked(settings.sound);
    capture->setChecked(settings.captureOn);
    // setChecked emits toggled only when the state changes, so the enabled state is set here
    // directly to match captureOn.
    for (QWidget *field : std::initializer_list<QWidget *>{captureFolder, chooseFolder, captureBefore, captureAfter})
        field->setEnabled(settings.captureOn);
    captureFolder->setText(settings.capture.folder);
    captureBefore->setValue(settings.capture.beforeSeconds);
    captureAfter->setValue(settings.capture.afterSeconds);
    unit->setFocus(); // each opening starts at the top
}

// A blank field is no limit; anything else must be a number.
std::optional<std::optional<double>> LimitsDialog::limitIn(const QLineEdit *field, const QString &name)
{
    // The outer optional tells refusal and the inner one the limit. Blank text gives a filled
    // outer around an empty inner; bad text gives an empty outer after the box.
    const QString text = field->text().trimmed();
    if (text.isEmpty())
        return std::optional<double>();
    if (const std::optional<double> value = ReadingNumber(text, separator))
        return value;
    boxes.error(QStringLiteral("The %1 limit is not a number: %2").arg(name, text));
    return std::nullopt;
}

// A blank field is 0; anything else a number from 0 to `most`.
std::optional<double> LimitsDialog::amountIn(const QLineEdit *field, const QString &name, double most)
{
    const QString text = field->text().trimmed();
    if (text.isEmpty())
        return 0.0;
    const std::optional<double> value = ReadingNumber(text, separator);
    if (!value) {
        boxes.error(QStringLiteral("The %1 is not a number: %2").arg(name, text));
        return std::nullopt;
    }
    // Both bounds are inclusive: with a most of 60, both 0 and 60 pass and 60.5 is refused, and
    // the message shows most through numberText.
    if (*value < 0 || *value > most) {
        boxes.error(QStringLiteral("The %1 is from 0 to %2: %3").arg(name, numberText(most), text));
        return std::nullopt;
    }
    return value;
}

std::optional<AlarmSettings> LimitsDialog::entered()
{
    const auto upperLimit = limitIn(upper, QStringLiteral("upper"));
    if (!upperLimit)
        return std::nullopt;
    const auto lowerLimit = limitIn(lower, QStringLiteral("lower"));
    if (!lowerLimit)
        return std::nullopt;
    // The order is compared only when both limits are set, so one blank limit leaves the other
    // free. Equal limits are refused here, as they are dropped at load.
    if (*upperLimit && *lowerLimit && **upperLimit <= **lowerLimit) {
        boxes.error(QStringLiteral("The upper limit must be above the lower limit."));
        return std::nullopt;
    }
    const std::optional<double> delay =
        amountIn(seconds, QStringLiteral("minimum duration"), kLongestAlarmDelaySeconds);
    if (!delay)
        return std::nullopt;
    // Example: upper 1900 and lower 1500 give 400, so a hysteresis of 400 is refused and 399.5
    // accepted. With either limit blank the bound is HUGE_VAL, and amountIn refuses only
    // negatives.
    const double widest = *upperLimit && *lowerLimit ? **upperLimit - **lowerLimit : HUGE_VAL;
    const std::optional<double> margin = amountIn(hysteresis, QStringLiteral("hysteresis"), HUGE_VAL);
    if (!margin)
        return std::nullopt;
    if (*margin >= widest) {
        boxes.error(QStringLiteral("The hysteresis must be less than the distance between the limits (%1).")
                        .arg(numberText(widest)));
        return std::nullopt;
    }
    AlarmSettings settings;
    settings.limits.unit = unit->currentData().toString();
    settings.limits.upper = *upperLimit;
    settings.limits.lower = *lowerLimit;
    // Rounded to whole milliseconds: 1.25 s gives 1250.
    settings.limits.minimumMilliseconds = std::llround(*delay * 1000);
    settings.limits.hysteresis = *margin;
    settings.sound = sound->isChecked();
    settings.captureOn = capture->isChecked();
    // The folder and times are kept even while capture is off, as the settings store them.
    settings.capture = {captureFolder->text().trimmed(), captureBefore->value(), captureAfter->value()};
    // The folder is checked only with capture on. An empty folder gets its own message; any other
    // folder gets CaptureFolderProblem's text, if it reports one, and the focus moves to the
    // folder field.
    if (settings.captureOn) {
        const std::optional<QString> problem = settings.capture.folder.isEmpty()
                                                   ? QStringLiteral("Choose the folder the captures go into.")
                                                   : CaptureFolderProblem(settings.capture.folder);
        if (problem) {
            boxes.error(*problem);
            captureFolder->setFocus();
            return std::nullopt;
        }
    }
    return settings;
}

void LimitsDialog::accept()
{
    // A refused entry has already shown its box; the dialog stays open with the fields as typed.
    if (entered())
        QDialog::accept();
}

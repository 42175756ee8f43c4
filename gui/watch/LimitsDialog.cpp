#include "gui/watch/LimitsDialog.h"

#include "core/common/ReadingNumber.h"
#include "gui/widgets/Dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>

#include <cmath>

LimitsDialog::LimitsDialog(Dialogs &dialogs, const QString &decimalSeparator, QWidget *parent)
    : QDialog(parent), boxes(dialogs), separator(ReadingSeparator(decimalSeparator))
{
    setObjectName(QStringLiteral("LimitsDialog"));
    setWindowTitle(QStringLiteral("Limits and Alarm"));
    unit = new QComboBox(this);
    unit->addItems(kLimitUnits);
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
    sound = new QCheckBox(QStringLiteral("Beep when the alarm raises"), this);

    auto *form = new QFormLayout(this);
    form->addRow(QStringLiteral("Unit:"), unit);
    form->addRow(QStringLiteral("Upper limit:"), upper);
    form->addRow(QStringLiteral("Lower limit:"), lower);
    form->addRow(QStringLiteral("Minimum duration (s):"), seconds);
    form->addRow(QStringLiteral("Hysteresis:"), hysteresis);
    form->addRow(sound);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &LimitsDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &LimitsDialog::reject);
}

QString LimitsDialog::numberText(const std::optional<double> &value) const
{
    return value ? QString::number(*value, 'g', 15).replace(u'.', separator) : QString();
}

void LimitsDialog::fill(const AlarmSettings &settings)
{
    const LimitSettings &limits = settings.limits;
    if (unit->findText(limits.unit) < 0)
        unit->addItem(limits.unit);
    unit->setCurrentText(limits.unit);
    upper->setText(numberText(limits.upper));
    lower->setText(numberText(limits.lower));
    seconds->setText(numberText(double(limits.minimumMilliseconds) / 1000));
    hysteresis->setText(numberText(limits.hysteresis));
    sound->setChecked(settings.sound);
}

// A blank field is no limit; anything else must be a number.
std::optional<std::optional<double>> LimitsDialog::limitIn(const QLineEdit *field, const QString &name)
{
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
    if (*upperLimit && *lowerLimit && **upperLimit <= **lowerLimit) {
        boxes.error(QStringLiteral("The upper limit must be above the lower limit."));
        return std::nullopt;
    }
    const std::optional<double> delay =
        amountIn(seconds, QStringLiteral("minimum duration"), kLongestAlarmDelaySeconds);
    if (!delay)
        return std::nullopt;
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
    settings.limits.unit = unit->currentText();
    settings.limits.upper = *upperLimit;
    settings.limits.lower = *lowerLimit;
    settings.limits.minimumMilliseconds = std::llround(*delay * 1000);
    settings.limits.hysteresis = *margin;
    settings.sound = sound->isChecked();
    return settings;
}

void LimitsDialog::accept()
{
    if (entered())
        QDialog::accept();
}

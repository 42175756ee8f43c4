#include "gui/watch/LimitsDialog.h"

#include "core/common/ReadingNumber.h"
#include "gui/widgets/Dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLineEdit>

#include <cmath>

LimitsDialog::LimitsDialog(Dialogs *const &dialogs, const QString &decimalSeparator, QWidget *parent)
    : QDialog(parent), boxes(&dialogs), separator(ReadingSeparator(decimalSeparator))
{
    setObjectName(QStringLiteral("LimitsDialog"));
    setWindowTitle(QStringLiteral("Limits and Alarm"));
    unit = new QComboBox(this);
    unit->addItems({QStringLiteral("RPM"), QStringLiteral("PCS")});
    upper = new QLineEdit(this);
    lower = new QLineEdit(this);
    for (QLineEdit *field : {upper, lower})
        field->setPlaceholderText(QStringLiteral("none"));
    seconds = new QDoubleSpinBox(this);
    seconds->setRange(0, 3600);
    seconds->setDecimals(1);
    seconds->setSuffix(QStringLiteral(" s"));
    hysteresis = new QDoubleSpinBox(this);
    hysteresis->setRange(0, 100000);
    hysteresis->setDecimals(3);
    sound = new QCheckBox(QStringLiteral("Beep when the alarm raises"), this);

    auto *form = new QFormLayout(this);
    form->addRow(QStringLiteral("Unit:"), unit);
    form->addRow(QStringLiteral("Upper limit:"), upper);
    form->addRow(QStringLiteral("Lower limit:"), lower);
    form->addRow(QStringLiteral("Minimum duration:"), seconds);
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
    seconds->setValue(double(limits.minimumMilliseconds) / 1000);
    hysteresis->setValue(limits.hysteresis);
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
    (*boxes)->error(QStringLiteral("The %1 limit is not a number: %2").arg(name, text));
    return std::nullopt;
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
        (*boxes)->error(QStringLiteral("The upper limit must be above the lower limit."));
        return std::nullopt;
    }
    AlarmSettings settings;
    settings.limits.unit = unit->currentText();
    settings.limits.upper = *upperLimit;
    settings.limits.lower = *lowerLimit;
    settings.limits.minimumMilliseconds = std::llround(seconds->value() * 1000);
    settings.limits.hysteresis = hysteresis->value();
    settings.sound = sound->isChecked();
    return settings;
}

void LimitsDialog::accept()
{
    if (entered())
        QDialog::accept();
}

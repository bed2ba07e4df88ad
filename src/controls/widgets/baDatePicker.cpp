/*
 * Shows a date edit with an optional check box and converts its date to and from day numbers,
 * emitting Changed except while SetChecked or SetDate holds FSetting above zero.
 */
#include "controls/widgets/baDatePicker.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QHBoxLayout>

#include <cmath>

namespace {
// Day 0 of the day numbers; 1 January 1900 is day 2.
const QDate DatePickerBase(1899, 12, 30);
}

TDatePicker::TDatePicker(QWidget *AParent)
    : QWidget(AParent), FCheckBox(new QCheckBox(this)), FEdit(new QDateEdit(this))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(FCheckBox);
    layout->addWidget(FEdit, 1);
    FEdit->setCalendarPopup(true);
    FEdit->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    FCheckBox->hide();
    connect(FCheckBox, &QCheckBox::toggled, this, [this](bool AChecked) {
        FEdit->setEnabled(AChecked);
        if (FSetting == 0)
            Q_EMIT Changed();
    });
    connect(FEdit, &QDateEdit::dateChanged, this, [this] {
        if (FSetting == 0)
            Q_EMIT Changed();
    });
    setFocusProxy(FEdit);
}

bool TDatePicker::ShowCheckbox() const
{
    // Unlike isVisible(), this does not depend on whether the window is already shown.
    return !FCheckBox->isHidden();
}

void TDatePicker::SetShowCheckbox(bool AValue)
{
    FCheckBox->setVisible(AValue);
    FEdit->setEnabled(!AValue || FCheckBox->isChecked());
}

bool TDatePicker::Checked() const
{
    return !ShowCheckbox() || FCheckBox->isChecked();
}

void TDatePicker::SetChecked(bool AValue)
{
    ++FSetting;
    FCheckBox->setChecked(AValue);
    // The toggled handler follows the box even when it is hidden, and does not run when the state
    // is unchanged, so the edit is set again here.
    FEdit->setEnabled(!ShowCheckbox() || AValue);
    --FSetting;
}

TDateTime TDatePicker::Date() const
{
    return TDateTime(DatePickerBase.daysTo(FEdit->date()));
}

void TDatePicker::SetDate(TDateTime AValue)
{
    ++FSetting;
    // Rounding down drops the time: 45000.75 shows day 45000.
    FEdit->setDate(DatePickerBase.addDays(qint64(std::floor(AValue))));
    --FSetting;
}

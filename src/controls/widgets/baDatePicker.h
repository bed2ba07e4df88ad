#pragma once
// A date picker: a date edit with a drop-down calendar and, when asked, a
// check box in front of it; an unchecked box stands for no date.
#include "base/values/cuDateTime.h"

#include <QWidget>

class QCheckBox;
class QDateEdit;

class TDatePicker : public QWidget
{
    Q_OBJECT
public:
    explicit TDatePicker(QWidget *AParent = nullptr);

    bool ShowCheckbox() const;
    void SetShowCheckbox(bool AValue);
    // True without a check box.
    bool Checked() const;
    void SetChecked(bool AValue);
    // The day number of the shown date (no time).
    TDateTime Date() const;
    void SetDate(TDateTime AValue);

    QCheckBox *CheckBox() const { return FCheckBox; }
    QDateEdit *DateEdit() const { return FEdit; }

Q_SIGNALS:
    // The user changed the date or the check box.
    void Changed();

private:
    QCheckBox *FCheckBox;
    QDateEdit *FEdit;
    int FSetting = 0;
};

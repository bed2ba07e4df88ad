#pragma once
// The dialog that adds a numbered range of strict-report forms: the first
// number, the count (20 to start with) and the last number it gives. OK adds
// the forms, entered today, skipping the numbers that are there already; the
// skipped ones are listed afterwards. Bad input keeps the dialog open with
// its message and adds nothing.
#include "controls/layout/baWrappedForm.h"

#include <QStringList>

class TBSOTable;

class TMultiBSOForm : public TWrappedForm
{
public:
    // ABSOs nullptr: the forms table of the open database.
    explicit TMultiBSOForm(const QString &ACaption, TBSOTable *ABSOs = nullptr);

    TEditWrap *FirstEdit() const { return FEd1; }
    TEditWrap *CountEdit() const { return FEd2; }
    TEditWrap *LastEdit() const { return FEd3; }
    // The lines of the numbers skipped by the last OK.
    const QStringList &Skipped() const { return FSkipped; }

protected:
    void DoOK() override;

private:
    void UpdateLast();

    TBSOTable *FBSOs;
    TEditWrap *FEd1;
    TEditWrap *FEd2;
    TEditWrap *FEd3;
    QStringList FSkipped;
};

// Shows the dialog modally with the caption (the forms section's "Добавление
// набора БСО"); true when the forms were added. The skipped numbers are then
// shown in a list.
bool MultiBSOFormExecute(const QString &ACaption);

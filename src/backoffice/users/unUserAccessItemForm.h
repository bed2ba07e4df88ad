#pragma once
// The restriction dialog of one right of a user: own records only, a window
// of creation dates, an execution period around today and marks, each row
// only when the access item allows that restriction. The set is changed in
// place on OK only.
//
//   if (UserAccessItemFormExecute(u"Просмотр Заказы"_s, *item, item->ReadAddits))
//       …   // the set as edited
#include "base/process/cuEnum.h"
#include "controls/layout/baWrappedForm.h"
#include "engine/tables/unTlmTable.h"
#include "forms/binds/unBinds.h"

class TAccessItem;
class TTlmRefField;
class TTlmRefsField;

// The table that only binds the mark rows of the dialog: no records, three
// reference fields to the restricted table's marks (none without one).
class TUAITable : public TTlmTable
{
public:
    QString ClassName() const override { return QStringLiteral("TUAITable"); }
    // Made outside any database over the marks table (nullptr: no fields).
    void CreateIndependentEx(TTlmTable *AMarksTable);

    TTlmRefField *MarkOnly() const { return FMarkOnly; }
    TTlmRefField *ExceptMark() const { return FExceptMark; }
    TTlmRefsField *OrMarks() const { return FOrMarks; }

protected:
    void CreateFields() override;

private:
    TTlmTable *FUAIMarksTable = nullptr;
    TTlmRefField *FMarkOnly = nullptr;
    TTlmRefField *FExceptMark = nullptr;
    TTlmRefsField *FOrMarks = nullptr;
};

// The marks table of the first table of the database whose access item has
// that name and which has marks; nullptr when none.
TTlmTable *AccessItemMarksTable(const QString &AItemName);

class TUserAccessItemForm : public TWrappedForm
{
public:
    explicit TUserAccessItemForm(const QString &ACaption);
    ~TUserAccessItemForm() override;

    // Builds the rows the item offers from the set (kept, not owned).
    void Setup(TAccessItem &AItem, TAccessItemAddits &AAddits);

    // The rows, nullptr when not offered.
    TRadioButtonsWrap *OwnerOnlyRow() const { return FOwnerOnly; }
    TRadioButtonsWrap *CreateDateOnlyRow() const { return FCreateDateOnly; }
    TCheckBoxWrap *ExecutionPeriodRow() const { return FExecutionPeriod; }
    TEditWrap *ExecutionDaysBeforeRow() const { return FExecutionDaysBefore; }
    TEditWrap *ExecutionDaysAfterRow() const { return FExecutionDaysAfter; }
    TCustomWrap *MarkOnlyRow() const { return FMarkOnly; }
    TCustomWrap *ExceptMarkRow() const { return FExceptMark; }
    TCustomWrap *OrMarksRow() const { return FOrMarks; }
    TBinds &Binds() { return FBinds; }

protected:
    std::unique_ptr<TWrapper> CreateWrapper(QWidget *AParent, TWrapOptions AOptions) override;
    // Checks the mark rows, then writes every offered row into the set.
    void DoOK() override;
    void DoShow() override;

private:
    TAccessItemAddits *FAddits = nullptr;
    std::unique_ptr<TUAITable> FUAITable;
    TBinds FBinds;
    TRadioButtonsWrap *FOwnerOnly = nullptr;
    TRadioButtonsWrap *FCreateDateOnly = nullptr;
    TCheckBoxWrap *FExecutionPeriod = nullptr;
    TEditWrap *FExecutionDaysBefore = nullptr;
    TEditWrap *FExecutionDaysAfter = nullptr;
    TCustomWrap *FMarkOnly = nullptr;
    TCustomWrap *FExceptMark = nullptr;
    TCustomWrap *FOrMarks = nullptr;
};

// Shows the dialog modally; true on OK with AAddits changed.
bool UserAccessItemFormExecute(const QString &ACaption, TAccessItem &AItem,
                               TAccessItemAddits &AAddits);
// Tests replace the dialog; an empty function restores it.
using TUserAccessItemFormExecuteProc =
    std::function<bool(const QString &ACaption, TAccessItem &AItem, TAccessItemAddits &AAddits)>;
void SetUserAccessItemFormExecute(TUserAccessItemFormExecuteProc AProc);

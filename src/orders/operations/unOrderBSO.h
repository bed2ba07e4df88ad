#pragma once
// Strict-report forms (БСО) of an order, without windows: the rows of the
// order dialog's forms tab (which forms the order was given, for what sum),
// the free forms that may be added, the checks before saving and the writing
// back into the forms table; and the adding of a numbered range of forms.
//
//   TOrderBSOForms forms(bso);              // bso: the database's forms table
//   forms.Init(bso->OrderID());             // ResourceExecutionID for a resource order
//   forms.ShowValues({order});
//   ... the user adds and removes rows ...
//   forms.CheckValues(chain);               // raises with the message
//   forms.ApplyValues(chain);               // in the save's transaction
//   forms.ValuesApplied();                  // once that transaction is written
#include "base/values/cuID.h"
#include "base/values/cuMoney.h"
#include "engine/tables/unTlmTable.h"

#include <QStringList>

#include <functional>

class TBSOTable;
class TOrderBSOForms;
class TTlmCurrencyField;
class TTlmLookupField;
class TTlmRefField;

// The rows of the tab, in memory: the form, its sum and notes. Every change
// marks the owner changed and tells its OnDataChanged.
class TOrderBSOTable : public TTlmTable
{
public:
    TOrderBSOTable(TBSOTable *ABSOs, TOrderBSOForms *AOwner);
    QString ClassName() const override { return QStringLiteral("TOrderBSOTable"); }

    TTlmLookupField *BSO() const { return FBSO; }
    TTlmCurrencyField *Money() const { return FMoney; }

protected:
    void Create() override;
    void CreateFields() override;
    void DataChanged() override;

private:
    TBSOTable *FBSOs;
    TOrderBSOForms *FOwner;
    TTlmLookupField *FBSO = nullptr;
    TTlmCurrencyField *FMoney = nullptr;
};

class TOrderBSOForms
{
public:
    explicit TOrderBSOForms(TBSOTable *ABSOs);
    ~TOrderBSOForms();
    TOrderBSOForms(const TOrderBSOForms &) = delete;
    TOrderBSOForms &operator=(const TOrderBSOForms &) = delete;

    TBSOTable *BSOs() const { return FBSOs; }
    TOrderBSOTable *Table() const { return FTable; }
    // The forms table's link this tab writes: the order, or the resource
    // order.
    void Init(TTlmRefField *AOrderField) { FOrderField = AOrderField; }
    TTlmRefField *OrderField() const { return FOrderField; }
    // The forms linked to the orders when the rows were filled.
    const TIDs &SavedBSOs() const { return FSavedBSOs; }
    // The rows changed since they were filled (or since ValuesApplied).
    bool BSOChanged() const { return FBSOChanged; }
    void SetBSOChanged(bool AValue) { FBSOChanged = AValue; }

    // One row per form linked to one of the orders, with its sum (0 when it
    // has none) and notes; the changed flag is cleared.
    void ShowValues(const TIDs &AOrders);
    // The forms that may be added (those saved for these orders and not
    // listed again, and the forms neither written off nor linked to any
    // order and not listed), in table order, and the recommended one: the
    // earliest entered, then the smallest number (any case), then the first.
    // Empty when none is free.
    void GetFreeBSOs(TIDs &AFree, TID &ARecommended);
    // Appends a row for a form picked by the user; the first row asks
    // OnGetMoney for the sum. The form's notes come along.
    void AddBSO(const TID &ABSO);
    // Appends a row for the form with the sum (0: none), as the cancel
    // dialog's form for the penalty.
    void AddBSO(const TID &ABSO, TMoney AMoney);
    // Raises at the first row (in table order) whose form is listed twice,
    // written off or linked to an order not among AOrders.
    void CheckValues(const TIDs &AOrders);
    // Writes the rows into the forms table in the caller's transaction:
    // forms no longer listed lose employee, link, time and sum; listed forms
    // get the user's employee and the time now when they have none, the
    // first order when linked elsewhere, the row's sum and notes.
    void ApplyValues(const TIDs &AOrders);
    // After the transaction of ApplyValues was written: the listed forms
    // become the saved ones and the changed flag is cleared.
    void ValuesApplied();

    std::function<void()> OnDataChanged;
    // The sum of the first form added; starts at 0.
    std::function<void(TMoney &AMoney)> OnGetMoney;

private:
    friend class TOrderBSOTable;
    void TableDataChanged();
    TIDs ListedBSOs();
    void AppendRow(const TID &ABSO, TMoney AMoney, const TVariant &ANotes);

    TBSOTable *FBSOs;
    TOrderBSOTable *FTable = nullptr;
    TTlmRefField *FOrderField = nullptr;
    TIDs FSavedBSOs;
    bool FBSOChanged = false;
    int FDataChangedLock = 0;
};

// ---- a numbered range of forms

// The first number as the forms table keeps a typed number (upper case,
// without blanks).
QString MultiBSOTransformNumber(TBSOTable *ABSOs, const QString &AFirst);
// The last number of the range shown while typing: the series and the
// first number + count − 1 with at least six digits; empty while the first
// number or the count does not read, the count is below 1 or the range
// would pass 999999.
QString MultiBSOLastNumber(TBSOTable *ABSOs, const QString &AFirst, const QString &ACount);
// Adds the forms of the range, entered today, in the caller's transaction,
// and answers a line for every number that is there already (skipped). A
// bad first number, a count that is no whole number or not above 0, or a
// range passing 999999 raises before anything is added.
QStringList AddMultiBSO(TBSOTable *ABSOs, const QString &AFirst, const QString &ACount);

#pragma once
// The "БСО" tab of the order dialogs: the strict-report forms given to the
// order, in a grid whose add command picks one of the free forms; the tab
// fills from, checks against and writes back to the forms table. Its grid
// starts working when the tab is first shown. The order
// dialog makes it when module 512 is on and calls it as it fills, checks and
// saves:
//
//   auto *tab = new TOrderBSOSubForm(page);
//   tab->Init(bso->OrderID());         // ResourceExecutionID in a resource order's dialog
//   tab->ShowValues(chain);            // the order and its bound orders
//   tab->OnGetMoney = [&](TMoney &m) { m = price; };
//   ...
//   tab->CheckValues(chain);           // among the dialog's checks; raises the message
//   if (tab->BSOChanged() || isNew)
//       tab->ApplyValues(chain);       // inside the save's transaction
//   ...                                // the transaction is written
//   tab->ValuesApplied();
//
// Cancelling an order: GetFreeBSOs gives the cancel dialog its forms and the
// recommended one; the form it returns for the penalty goes in with
// AddPenaltyBSO.
#include "base/values/cuID.h"
#include "base/values/cuMoney.h"

#include <QWidget>

#include <functional>
#include <memory>

class TBSOTable;
class TGridSubForm;
class TOrderBSOForms;
class TTlmRefField;

class TOrderBSOSubForm : public QWidget
{
    Q_OBJECT
public:
    // ABSOs nullptr: the forms table of the open database.
    explicit TOrderBSOSubForm(QWidget *AParent = nullptr, TBSOTable *ABSOs = nullptr);
    ~TOrderBSOSubForm() override;

    TOrderBSOForms &Forms() const { return *FForms; }
    TGridSubForm *GridSubForm() const { return FGridSubForm; }

    void Init(TTlmRefField *AOrderField);
    void ShowValues(const TID &AOrder) { ShowValues(TIDs{AOrder}); }
    void ShowValues(const TIDs &AOrders);
    // Posts the grid's pending edit, then raises at the first bad row.
    void CheckValues(const TID &AOrder) { CheckValues(TIDs{AOrder}); }
    void CheckValues(const TIDs &AOrders);
    // The first order is the one newly listed forms are linked to.
    void ApplyValues(const TID &AOrder) { ApplyValues(TIDs{AOrder}); }
    void ApplyValues(const TIDs &AOrders);
    void ValuesApplied();
    bool BSOChanged() const;
    void GetFreeBSOs(TIDs &AFree, TID &ARecommended);
    void AddPenaltyBSO(const TID &ABSO, TMoney APenalty);

    // After every change of the rows.
    std::function<void()> OnDataChanged;
    // The sum of the first form added (starts at 0).
    std::function<void(TMoney &AMoney)> OnGetMoney;

    // The grid's add command: the select window over the free forms with the
    // recommended one chosen; a pick becomes a row the grid starts editing.
    void GridSubFormAdding(QObject *ASender, bool AIsDuplicate, bool &AHandled);

protected:
    void showEvent(QShowEvent *AEvent) override;

private:
    std::unique_ptr<TOrderBSOForms> FForms;
    TGridSubForm *FGridSubForm = nullptr;
};

// The select window "Выберите БСО" over the forms table (nullptr: the open
// database's), showing only AFree, with ABSO chosen first; true with the
// picked form in ABSO. Also the cancel dialog's choice of the form for the
// penalty.
bool SelectBSOFormExecute(const TIDs &AFree, TID &ABSO, TBSOTable *ABSOs = nullptr);
// Tests replace the window (an empty procedure puts it back).
using TSelectBSOFormExecuteProc =
    std::function<bool(TBSOTable *ABSOs, const TIDs &AFree, TID &ABSO)>;
void SetSelectBSOFormExecute(TSelectBSOFormExecuteProc AProc);

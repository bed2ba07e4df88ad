/*
 * Shows the forms of an order in a grid over the table that TOrderBSOForms keeps, and opens the
 * window that picks a free form. The filling, checking and writing calls go straight through to
 * FForms; what this code adds is the grid, its add command and the posting of an open edit before
 * a check. An add runs from the grid's OnAdding through GridSubFormAdding and SelectBSOFormExecute
 * to FForms->AddBSO, and ends with the new row being edited.
 */
#include "forms/bso/unOrderBSOSubForm.h"

#include "base/process/cuLog.h"
#include "engine/services/unGridFilters.h"
#include "forms/grid/unGridSubForm.h"
#include "forms/pickers/unGridForm.h"
#include "model/money/unBSOTable.h"
#include "orders/operations/unOrderBSO.h"

#include <QShowEvent>
#include <QVBoxLayout>

namespace
{

// A static inside the function is built on first use, so it exists however early
// SetSelectBSOFormExecute is called.
TSelectBSOFormExecuteProc &BSOSubFormSelectProc()
{
    static TSelectBSOFormExecuteProc proc;
    return proc;
}

TBSOTable *BSOSubFormTable(TBSOTable *ABSOs)
{
    return ABSOs ? ABSOs : dynamic_cast<TBSOTable *>(BSOTable);
}

} // namespace

TOrderBSOSubForm::TOrderBSOSubForm(QWidget *AParent, TBSOTable *ABSOs) : QWidget(AParent)
{
    TBSOTable *bso = BSOSubFormTable(ABSOs);
    FForms = std::make_unique<TOrderBSOForms>(bso);
    // The outer handler is tested at each call, so the dialog may assign OnDataChanged and
    // OnGetMoney after construction or leave them empty.
    FForms->OnDataChanged = [this] {
        if (OnDataChanged)
            OnDataChanged();
    };
    FForms->OnGetMoney = [this](TMoney &AMoney) {
        if (OnGetMoney)
            OnGetMoney(AMoney);
    };
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    FGridSubForm = new TGridSubForm(this);
    layout->addWidget(FGridSubForm);
    TGridCore &core = FGridSubForm->Core();
    core.Initialize(FForms->Table(),
                    {gfoHideAddCopyButton, gfoColumnAutoWidth, gfoNoHorzLinesForGroupedSort});
    core.SetReadOnly(!bso->UserHasWriteAccess());
    core.OnAdding = [this](QObject *ASender, bool AIsDuplicate, bool &AHandled) {
        GridSubFormAdding(ASender, AIsDuplicate, AHandled);
    };
}

void TOrderBSOSubForm::showEvent(QShowEvent *AEvent)
{
    QWidget::showEvent(AEvent);
    // Shown at its laid-out width, so that the description above the grid
    // takes the height its lines need there.
    FGridSubForm->SetFormShowing(true);
}

// FForms is a member and is destroyed before QWidget deletes its children, so without the explicit
// delete the grid would outlive the table.
TOrderBSOSubForm::~TOrderBSOSubForm()
{
    // The grid goes before the table it shows.
    delete FGridSubForm;
    FGridSubForm = nullptr;
}

void TOrderBSOSubForm::Init(TTlmRefField *AOrderField)
{
    FForms->Init(AOrderField);
}

void TOrderBSOSubForm::ShowValues(const TIDs &AOrders)
{
    FForms->ShowValues(AOrders);
}

void TOrderBSOSubForm::CheckValues(const TIDs &AOrders)
{
    // Without this a value still being typed would miss the check; ApplyValues does no posting of
    // its own.
    FGridSubForm->Core().Post();
    FForms->CheckValues(AOrders);
}

void TOrderBSOSubForm::ApplyValues(const TIDs &AOrders)
{
    FForms->ApplyValues(AOrders);
}

void TOrderBSOSubForm::ValuesApplied()
{
    FForms->ValuesApplied();
}

bool TOrderBSOSubForm::BSOChanged() const
{
    return FForms->BSOChanged();
}

void TOrderBSOSubForm::GetFreeBSOs(TIDs &AFree, TID &ARecommended)
{
    FForms->GetFreeBSOs(AFree, ARecommended);
}

void TOrderBSOSubForm::AddPenaltyBSO(const TID &ABSO, TMoney APenalty)
{
    FForms->AddBSO(ABSO, APenalty);
}

void TOrderBSOSubForm::GridSubFormAdding(QObject *, bool AIsDuplicate, bool &AHandled)
{
    if (AIsDuplicate)
        return;
    // Set before the window opens, so cancelling the choice also keeps the grid from going on with
    // its own add.
    AHandled = true;
    TIDs free;
    TID picked;
    // picked goes into the window as the recommended form and comes back as the user's choice.
    FForms->GetFreeBSOs(free, picked);
    if (!SelectBSOFormExecute(free, picked, FForms->BSOs()) || picked.isEmpty())
        return;
    FForms->AddBSO(picked);
    TGridCore &core = FGridSubForm->Core();
    core.SetSelectedIDs({FForms->Table()->Cur()});
    core.StartEditing();
}

bool SelectBSOFormExecute(const TIDs &AFree, TID &ABSO, TBSOTable *ABSOs)
{
    TBSOTable *bso = BSOSubFormTable(ABSOs);
    if (BSOSubFormSelectProc())
        return BSOSubFormSelectProc()(bso, AFree, ABSO);
    LogInfo(QStringLiteral("SelectBSOFormExecute"));
    TGridFormData data =
        TGridFormData::CreateForSelectForm(false, {gfoHideFastFilters, gfoHideHeaderFilters});
    // The list is captured by value, so the filter does not depend on the caller's AFree staying
    // alive.
    data.InitializingProc = [AFree](TGridSubForm *AGrid) {
        AGrid->Core().GridFilters().AddIDs(AFree, gfkInternal, agfmInclude, false);
    };
    return SelectRecordFormExecute(QStringLiteral("Выберите БСО"), bso, ABSO, &data);
}

void SetSelectBSOFormExecute(TSelectBSOFormExecuteProc AProc)
{
    BSOSubFormSelectProc() = std::move(AProc);
}

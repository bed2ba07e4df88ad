/*
 * Runs two cash sections: numbered forms, which can be written off and restored, and card slips
 * with their own dialog. The write-off command takes the single selected form, checks its links
 * under a read lock, asks the user and then changes the record inside a transaction. The slip
 * dialog is assembled from whichever optional fields the table has, and its payments tab is filled
 * only when first shown. Both views look up their global table through a checked cast and add
 * nothing when it is absent or inactive.
 */
#include "backoffice/sections/unBSOView.h"

#include "base/net/cuDateTimeObject.h"
#include "base/process/cuLayerImageIndexes.h"
#include "base/values/cuLocalization.h"
#include "base/process/cuLog.h"
#include "base/process/cuSystemUtils.h"
#include "backoffice/sections/unBackOfficeForms.h"
#include "controls/widgets/baPlatform.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/storage/unTlmCustomDataBase.h"
#include "engine/tables/unTlmTableLocks.h"
#include "engine/tables/unTlmUserSession.h"
#include "forms/binds/unRefsSubForm.h"
#include "forms/bso/unMultiBSOForm.h"
#include "forms/grid/unGridCore.h"
#include "forms/grid/unGridSubForm.h"
#include "forms/money/unPaymentsSubForm.h"
#include "model/money/unBSOTable.h"
#include "model/money/unCashRegisterTables.h"
#include "model/money/unCashboxTables.h"
#include "model/rights/unAccessItems.h"

#include <QLayout>
#include <QVBoxLayout>

namespace
{

constexpr int kBsoViewOrder = 320;
constexpr int kCposViewOrder = 315;
constexpr int kBsoModuleCashbox = 16;
constexpr int kBsoPaymentsImage = 168;
constexpr TLocalizedString sBsoAttention{u"Warning", u"Внимание"};

TBSOTable *BsoForms()
{
    auto *bsos = dynamic_cast<TBSOTable *>(BSOTable);
    return bsos && bsos->Active() ? bsos : nullptr;
}

TCPOSChecksTable *BsoChecks()
{
    auto *checks = dynamic_cast<TCPOSChecksTable *>(CPOSChecksTable);
    return checks && checks->Active() ? checks : nullptr;
}

// Answers an identifier only for a selection of exactly one row; no grid, no row or several rows
// give an empty one, which ToggleBSOCancelled ignores.
TID BsoSelected(QObject *ASender)
{
    TGridSubForm *grid = GridSubFormFromSender(ASender);
    const TIDs ids = grid ? grid->Core().SelectedIDs() : TIDs();
    return ids.size() == 1 ? ids.first() : TID();
}

} // namespace

// Writes the cancelled state into one form: who did it, when, and a default amount. It opens no
// transaction itself; ToggleBSOCancelled wraps it in one. An unknown identifier raises an
// exception before anything is edited.
void CancelBSO(TBSOTable *ABSOs, const TID &AForm)
{
    LogInfo(QStringLiteral("CancelBSO ") + AForm);
    ITlmUserSession *session = TableUserSession();
    // Without a session the employee is left empty and the form is still cancelled.
    const TID employee = session ? session->UserEmployee() : TID();
    TTableUpdateLock lock(ABSOs, true);
    ABSOs->Locate(AForm, etloRaiseException);
    ABSOs->Edit();
    ABSOs->Employee()->ID()->SetValue(employee);
    ABSOs->Cancelled()->SetValue(true);
    ABSOs->ProcessDateTime()->SetValueLocal(LocalDateTimeNow());
    // The amount is set to a default TMoney here, whereas RestoreBSO clears the field.
    ABSOs->Money()->SetValue(TMoney());
    ABSOs->Post();
}

// Clears the same four fields that CancelBSO writes. Keep the two in step: a field added to one
// and not to the other would survive a restore.
void RestoreBSO(TBSOTable *ABSOs, const TID &AForm)
{
    LogInfo(QStringLiteral("RestoreBSO ") + AForm);
    TTableUpdateLock lock(ABSOs, true);
    ABSOs->Locate(AForm, etloRaiseException);
    ABSOs->Edit();
    ABSOs->Employee()->Clear();
    ABSOs->Cancelled()->Clear();
    ABSOs->ProcessDateTime()->Clear();
    ABSOs->Money()->Clear();
    ABSOs->Post();
}

// Switches a form between cancelled and not cancelled after asking the user. An empty identifier,
// a missing table or a record that is no longer there ends it silently.
void ToggleBSOCancelled(TBSOTable *ABSOs, const TID &AForm)
{
    if (!ABSOs || AForm.isEmpty())
        return;
    bool linked = false;
    bool cancelled = false;
    QString name;
    {
        // The lock covers only this block. What the questions need is copied into locals, so the
        // table is not kept locked while a message box waits for the user.
        TTableReadLock lock(ABSOs);
        if (!ABSOs->Locate(AForm))
            return;
        // A form can have several order links, and one filled link is enough: with the second of
        // three set, linked turns true there and stays true.
        for (TTlmCustomRefField *link : ABSOs->Orders())
            linked = linked || !link->IsNull();
        cancelled = ABSOs->Cancelled()->Value();
        name = ABSOs->NameField()->Value();
    }
    const QString caption = LoadLocalizedString(sBsoAttention);
    // Tested ahead of both branches, so a form linked to an order can be neither cancelled nor
    // restored from this command.
    if (linked) {
        ShowMessageBox(QStringLiteral("Выбранный бланк привязан к заказу. Чтобы списать этот бланк, "
                                      "сначала зайдите в окно заказа и удалите бланк из перечня "
                                      "БСО заказа."),
                       caption, MB_OK | MB_ICONWARNING);
        return;
    }
    TTlmCustomDataBase *db = ABSOs->DataBase();
    // Takes the action as a function pointer so that both directions share one transaction frame.
    // An exception is passed on after EndTransaction, so the menu command's handler still receives
    // it.
    const auto run = [&](void (*AAction)(TBSOTable *, const TID &)) {
        db->BeginTransaction(etpNormal);
        try {
            AAction(ABSOs, AForm);
        } catch (...) {
            db->EndTransaction();
            throw;
        }
        db->EndTransaction();
    };
    // The state read under the lock picks both the question and the action; any answer other than
    // yes leaves the record untouched.
    if (cancelled) {
        if (ShowMessageBox(QStringLiteral("Бланк %1 уже списан. Отменить списание бланка?").arg(name),
                           caption, MB_YESNO | MB_ICONQUESTION) == IDYES)
            run(&RestoreBSO);
    } else if (ShowMessageBox(QStringLiteral("Действительно списать бланк %1?").arg(name), caption,
                              MB_YESNO | MB_ICONQUESTION) == IDYES) {
        run(&CancelBSO);
    }
}

// ---- the forms section

void TBSOView::FillAccessItems(TAccessItems &AItems)
{
    TView::FillAccessItems(AItems);
    if (TBSOTable *bsos = BsoForms())
        AItems.Add(bsos);
}

void TBSOView::CreateNodes()
{
    TView::CreateNodes();
    TBSOTable *bsos = BsoForms();
    if (!bsos)
        return;
    // The cell is found by its visible caption, so changing that text would move the forms into a
    // cell of their own.
    TViewCell *cell = Container()->Columns(0)->FindCell(QStringLiteral("Касса"));
    if (!cell)
        cell = Container()->Columns(0)->AddCell();
    TViewItem *item = cell->Add(bsos);
    item->AddCommand(
        QStringLiteral("Добавить набор"),
        QStringLiteral("Добавить множество бланков строгой отчетности, пронумеровав их по порядку..."),
        bsos->ImageIndex(),
        [](QObject *) {
            RunHandlingExceptions([] { MultiBSOFormExecute(QStringLiteral("Добавление набора БСО")); });
        },
        cpAfterAdd, coNeedWriteAccess);
    item->AddMenuItemCommand(
        QStringLiteral("Списать или отменить списание..."), -1,
        [](QObject *ASender) {
            // Table and selection are looked up when the command runs, not when the menu is built.
            // BsoForms may answer nullptr by then, which the called function accepts.
            RunHandlingExceptions([ASender] { ToggleBSOCancelled(BsoForms(), BsoSelected(ASender)); });
        },
        TCommandOptions(coNeedSingleSelected) | coNeedWriteAccess);
    AddNode(item);
}

// ---- the slip dialog

void TCPOSCheckForm::Build(TTlmTable *ATable)
{
    TWaitCursor wait;
    auto *checks = dynamic_cast<TCPOSChecksTable *>(ATable);
    if (!checks)
        throw Exception(QStringLiteral("Не задана таблица слипов"));
    Initialize(ATable);
    TWrapperDB *main = AddWrapper(QStringLiteral("Основное"), -1, 0, true)->Wrapper;
    if (checks->ProcessDateTime()) {
        AddField(main, checks->ProcessDateTime()->Date());
        AddField(main, checks->ProcessDateTime()->Time(), woContinuesRow);
    }
    if (checks->Employee())
        AddField(main, checks->Employee(), woWidthFull);
    AddField(main, checks->NameField(), woWidthHalf);
    if (checks->Device())
        AddField(main, checks->Device(), TWrapOptions(woContinuesRow) | woWidthFull);
    // The height is fixed only if the row really came out as a reference list with a sub-form;
    // otherwise the row keeps its own size.
    if (checks->Orders())
        if (auto *orders = dynamic_cast<TRefsSubFormWrap *>(
                AddFieldAsRefs(main, checks->Orders(), woWidthFull));
            orders && orders->RefsSubForm())
            orders->RefsSubForm()->setFixedHeight(80);
    AddField(main, checks->MoneyIn());
    AddField(main, checks->MoneyOut(), woContinuesRow);
    if (checks->Notes())
        AddFieldAsMemo(main, checks->Notes(), TWrapOptions(woWidthFull) | woHeightFull);
    if (checks->ReceiveDateTime()) {
        TWrapperDB *more =
            AddWrapper(QStringLiteral("Дополнительно"), StyleDependentImageIndex(169), 0, true)->Wrapper;
        AddField(more, checks->ReceiveDateTime()->Date());
        AddField(more, checks->ReceiveDateTime()->Time(), woContinuesRow);
    }
    TTlmCustomDataBase *db = checks->DataBase();
    auto *cashbox = dynamic_cast<TCashboxTable *>(CashboxTable);
    // The tab needs the module enabled and an active, readable cashbox table that has a link to
    // slips. PaymentsTabShow relies on these checks and casts the table without testing it again.
    if (db && db->EnabledModules().contains(kBsoModuleCashbox) && cashbox && cashbox->Active() &&
        cashbox->CPOSCheckID() && cashbox->UserHasReadAccess())
        FPaymentsTab = AddTab(QStringLiteral("Платежи"), kBsoPaymentsImage, 0,
                              [this](TEditFormTabObject *) { PaymentsTabShow(); },
                              [this](TEditFormTabObject *) {
                                  // The sub-form does not exist until the tab has been shown once.
                                  if (FPaymentsSubForm)
                                      FPaymentsSubForm->SetShowing(false);
                              });
}

void TCPOSCheckForm::PaymentsTabShow()
{
    // Built on the first showing and kept: later visits skip this block and only switch the
    // sub-form on again, so payments are not loaded through here a second time.
    if (!FPaymentsSubForm) {
        LogInfo(QStringLiteral("PaymentsTab.Showing"));
        FPaymentsSubForm = new TPaymentsSubForm(FPaymentsTab->Panel);
        InitTabFormMargins(FPaymentsSubForm);
        QLayout *layout = FPaymentsTab->Panel->layout();
        // A Qt widget holds one layout at a time, so an existing one is reused and a new one is
        // made only for a bare panel.
        if (!layout) {
            layout = new QVBoxLayout(FPaymentsTab->Panel);
            layout->setContentsMargins(0, 0, 0, 0);
        }
        layout->addWidget(FPaymentsSubForm);
        auto *cashbox = static_cast<TCashboxTable *>(CashboxTable);
        // Init binds the sub-form to the slip link, so it comes before the grid is captioned and
        // the values are shown.
        FPaymentsSubForm->Init(cashbox->CPOSCheckID());
        FPaymentsSubForm->GridSubForm()->Core().SetInfo(QStringLiteral("Слип – ") +
                                                        GetTabCaption(FPaymentsTab));
        // The record identifier is passed on only in editing mode; otherwise the sub-form opens
        // with no slip's payments loaded.
        if (Editing())
            FPaymentsSubForm->ShowValues(RecordID(), false, TMoney());
        LogInfo(QStringLiteral("PaymentsTab.Showed"));
    }
    FPaymentsSubForm->SetShowing(true);
}

bool CPOSCheckFormExecuteAddEx(TAddFormParams &AParams)
{
    LogInfo(QStringLiteral("CPOSCheckFormExecuteAddEx"));
    return BuildEditForm<TCPOSCheckForm>(AParams.Table)
        ->ExecuteAdd(AParams, QStringLiteral("Добавление слипа"));
}

bool CPOSCheckFormExecuteEdit(TEditFormParams &AParams)
{
    LogInfo(QStringLiteral("CPOSCheckFormExecuteEdit"));
    BuildEditForm<TCPOSCheckForm>(AParams.Table)->ExecuteEdit(AParams, QStringLiteral("Слип"));
    // As with acts, the result of the dialog is not reported to the caller.
    return false;
}

// ---- the slips section

void TCPOSView::FillAccessItems(TAccessItems &AItems)
{
    TView::FillAccessItems(AItems);
    TCPOSChecksTable *checks = BsoChecks();
    if (!checks)
        return;
    // This option offers the limit to a user's own records, which CreateNodes reads back as
    // OwnerOnly. The item is kept to serve as parent of the devices entry.
    TAccessItem *item = AItems.Add(checks, nullptr, nullptr, aioCanRestrictByRecordOwner);
    if (CPOSDevicesTable && CPOSDevicesTable->Active())
        AItems.Add(CPOSDevicesTable, item);
}

void TCPOSView::CreateNodes()
{
    TView::CreateNodes();
    TCPOSChecksTable *checks = BsoChecks();
    if (!checks)
        return;
    checks->SetAddFormExecute(&CPOSCheckFormExecuteAddEx);
    checks->SetEditFormExecute(&CPOSCheckFormExecuteEdit);
    ITlmUserSession *session = TableUserSession();
    // For a user limited to their own slips the employee column is hidden. If the reference has a
    // lookup field, that one is hidden in its place. Without a session no limit is read and the
    // column stays.
    if (const TAccessItemAddits *addits = session ? session->GetReadAccessItemAddits(checks) : nullptr;
        addits && addits->OwnerOnly && checks->Employee()) {
        if (TTlmField *shown = checks->Employee()->LookupField())
            shown->HideTheField();
        else
            checks->Employee()->HideTheField();
    }
    TViewCell *cell = Container()->Columns(0)->AddCell();
    TViewItem *item = cell->Add(checks);
    TViewNode *node = AddNode(item);
    // Devices share the slips' cell but hang under their node, matching the nesting in the access
    // list.
    if (CPOSDevicesTable && CPOSDevicesTable->Active())
        AddNode(cell->Add(CPOSDevicesTable), node);
}

void RegisterBSOViews()
{
    RegisterView(kCposViewOrder, ViewClassOf<TCPOSView>());
    RegisterView(kBsoViewOrder, ViewClassOf<TBSOView>());
}

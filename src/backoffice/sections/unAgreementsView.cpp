/*
 * Provides the agreements section and its dialog, whose contractor row is fixed as client or
 * partner while the form is built. The executors settle that choice first, from the initial values
 * when adding and from the stored record when editing, and pass it to Build. Build lays out the
 * rows and adds a tab for each related table the user may read. The state radio buttons also drive
 * the window icon, which is recomputed on each change and whenever values are shown or a new
 * record starts.
 */
#include "backoffice/sections/unAgreementsView.h"

#include "backoffice/sections/unBackOfficeForms.h"
#include "base/net/cuDateTimeObject.h"
#include "base/process/cuLog.h"
#include "base/process/cuSystemUtils.h"
#include "controls/images/baImageList.h"
#include "controls/layout/baWrapKinds.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/tables/unTlmTableLocks.h"
#include "forms/binds/unBinds.h"
#include "model/money/unActsTable.h"
#include "model/money/unAgreementsTable.h"
#include "model/money/unInvoicesTable.h"
#include "model/rights/unAccessItems.h"
#include "orders/tables/unOrdersTable.h"
#include "shell/unGlobal.h"

#include <QIcon>
#include <QPixmap>

namespace
{

constexpr int kAgvViewOrder = 548;

TAgreementsTable *AgvAgreements()
{
    auto *agreements = dynamic_cast<TAgreementsTable *>(AgreementsTable);
    return agreements && agreements->Active() ? agreements : nullptr;
}

// The null check comes first, so a table that was never created counts as unreadable.
bool AgvReadable(TTlmTable *ATable)
{
    return ATable && ATable->Active() && ATable->UserHasReadAccess();
}

} // namespace

void TAgreementForm::Build(TTlmTable *ATable, bool AContractorIsPartner)
{
    TWaitCursor wait;
    auto *agreements = dynamic_cast<TAgreementsTable *>(ATable);
    if (!agreements)
        throw Exception(QStringLiteral("Не задана таблица договоров"));
    // The choice holds for the life of the form: true binds the row below to PartnerID, false to
    // ClientID, and no later step swaps them.
    FContractorIsPartner = AContractorIsPartner;
    Initialize(ATable);
    TWrapperDB *main = AddWrapper(QStringLiteral("Основное"), -1, 0, true)->Wrapper;
    FNumber = AddField(main, agreements->Number());
    FDate = AddField(main, agreements->Date(), woContinuesRow);
    SetInitialControl(FNumber);
    FContractor = AddField(main, FContractorIsPartner ? agreements->PartnerID() : agreements->ClientID(),
                           woWidthFull);
    FState = AddEnumFieldAsRadio(main, agreements->State(), 0, woWidthFull);
    // The icon follows the selected button at once, before the record is saved.
    if (FState)
        FState->OnChange = [this](TCustomWrap *) { UpdateIcon(); };
    AddTemplatePrintButton(this, main);
    AddMarksAndNotesRows(main, agreements);
    AddUserDataFieldsTabs();

    // The help text goes to the last sub-table, so it must be set right after AddSubTableTab
    // appends one: with three sub-tables it lands on index 2.
    const auto tab = [this](const QString &ACaption, TTlmRefField *ALink, const QString &AInfo) {
        AddSubTableTab(ACaption, -1, ALink, {});
        SubTables(SubTableCount() - 1)->Info = AInfo;
    };
    // A tab needs both a readable table and its link field to the agreement; failing either, the
    // tab is left out and TabByCaption answers nullptr for it.
    TOrdersTable *orders = Orders();
    if (AgvReadable(orders) && orders->Agreement())
        tab(QStringLiteral("Заказы"), orders->Agreement(), QStringLiteral("Заказы по этому договору."));
    TInvoicesTable *invoices = InvoicesTable ? Invoices() : nullptr;
    if (AgvReadable(invoices) && invoices->Agreement())
        tab(QStringLiteral("Счета"), invoices->Agreement(),
            QStringLiteral("Счета, выставленные по этому договору."));
    TActsTable *acts = ActsTable ? Acts() : nullptr;
    if (AgvReadable(acts) && acts->Agreement())
        tab(QStringLiteral("Акты"), acts->Agreement(), QStringLiteral("Акты, связанные с этим договором."));
}

TEditFormTabObject *TAgreementForm::TabByCaption(const QString &ACaption) const
{
    // Captions are compared exactly, and the first match wins.
    for (int i = 0; i < TabCount(); ++i)
        if (GetTabCaption(Tabs(i)) == ACaption)
            return Tabs(i);
    return nullptr;
}

void TAgreementForm::UpdateIcon()
{
    if (!Global() || !FState)
        return;
    // A negative value means no button is selected; the icon is then that of asActive.
    const int state = FState->SelectedValue() < 0 ? int(asActive) : FState->SelectedValue();
    setWindowIcon(QIcon(QPixmap::fromImage(
        Global()->iml16()->Image(TAgreementsTable::GetImageIndexEx(state)))));
}

void TAgreementForm::DoShowValues(bool AIsRecordCopy)
{
    // The base fills the controls first, since the icon is taken from the radio buttons and not
    // from the table.
    TSimpleEditForm::DoShowValues(AIsRecordCopy);
    UpdateIcon();
}

void TAgreementForm::DoNewRecord()
{
    TSimpleEditForm::DoNewRecord();
    auto *agreements = static_cast<TAgreementsTable *>(Table());
    if (TBind *date = Binds()->Get(FDate))
        date->SetAsVariant(TVariant(double(LocalDateToday())));
    if (TBind *number = Binds()->Get(FNumber))
        number->SetAsVariant(TVariant(agreements->GenerateNextAgreementNumber()));
    // Comes last, so the icon reflects the state the new record starts with.
    UpdateIcon();
}

bool AgreementContractorIsPartner(const TAddFormParams &AParams)
{
    TAgreementsTable *agreements = AgvAgreements();
    // A partner's agreement is recognised by a non-empty initial value for PartnerID; without one
    // the dialog offers the client.
    return agreements && !VarToText(AParams.GetInitialValue(agreements->PartnerID())).isEmpty();
}

bool AgreementContractorIsPartner(const TEditFormParams &AParams)
{
    TAgreementsTable *agreements = AgvAgreements();
    if (!agreements)
        return false;
    // Locate moves the table's current row, and PartnerID is then read from that row, so both
    // happen under one lock. A record that is not found answers false, which means the client row.
    TTableReadLock lock(agreements);
    return agreements->Locate(AParams.RecordID) && !agreements->PartnerID()->Value().isEmpty();
}

bool AgreementFormExecuteAdd(TAddFormParams &AParams)
{
    LogInfo(QStringLiteral("AgreementFormExecuteAdd"));
    // The dialog gets its own copy of the parameters, so the caller's object is not reassigned by
    // it.
    TAddFormParams params = AParams;
    auto *form = new TAgreementForm();
    // Build throws when the table is not an agreements table; the form is deleted here before the
    // exception goes on. ExecuteAdd stays outside the try, so a form that has started running is
    // not deleted by this handler.
    try {
        form->Build(params.Table, AgreementContractorIsPartner(params));
    } catch (...) {
        delete form;
        throw;
    }
    return form->ExecuteAdd(params, QStringLiteral("Добавление договора"));
}

bool AgreementFormExecuteEdit(TEditFormParams &AParams)
{
    LogInfo(QStringLiteral("AgreementFormExecuteEdit"));
    auto *form = new TAgreementForm();
    try {
        form->Build(AParams.Table, AgreementContractorIsPartner(AParams));
    } catch (...) {
        delete form;
        throw;
    }
    form->ExecuteEdit(AParams, QStringLiteral("Договор"));
    return false;
}

void TAgreementsView::FillAccessItems(TAccessItems &AItems)
{
    TView::FillAccessItems(AItems);
    if (TAgreementsTable *agreements = AgvAgreements())
        AItems.Add(agreements);
}

void TAgreementsView::CreateNodes()
{
    TView::CreateNodes();
    TAgreementsTable *agreements = AgvAgreements();
    if (!agreements)
        return;
    // The executors sit on the shared table object, not on this view, so they apply wherever that
    // table's add and edit executors are used.
    agreements->SetAddFormExecute(&AgreementFormExecuteAdd);
    agreements->SetEditFormExecute(&AgreementFormExecuteEdit);
    TViewCell *cell = Container()->Columns(0)->AddCell();
    AddNodeBeforeOfficeNodes(this, cell->Add(agreements));
}

void RegisterAgreementsView()
{
    RegisterView(kAgvViewOrder, ViewClassOf<TAgreementsView>());
}

/*
 * Builds the sections for agents and for advertising campaigns, with the dialogs that add and edit
 * their records. Whom an agent stands for travels in the initial values of the add parameters: the
 * adding functions put the chosen identifier there, PromouterAddCaption reads it back for the
 * title, and the dialog itself has no row for it. Questions to the user and the showing of the add
 * dialog go through PromouterPickers, where they can be replaced. The CreateNodes methods install
 * the dialogs on the tables, so adding and editing through those tables lead back to the functions
 * here.
 */
#include "backoffice/promo/unPromoutersView.h"

#include "backoffice/sections/unBackOfficeForms.h"
#include "base/process/cuLog.h"
#include "base/process/cuSystemUtils.h"
#include "controls/widgets/baPlatform.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmPricesField.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/storage/unTlmCustomDataBase.h"
#include "engine/tables/unTlmTableLocks.h"
#include "engine/tables/unTlmUserSession.h"
#include "forms/binds/unBinds.h"
#include "forms/grid/unGridSubForm.h"
#include "forms/pickers/unGridForm.h"
#include "forms/pickers/unSelectClient.h"
#include "model/money/unAdvertisingCampaignsTable.h"
#include "model/money/unExpensesTables.h"
#include "model/persons/unPromoutersTable.h"
#include "model/rights/unAccessItems.h"
#include "orders/tables/unBookingTables.h"
#include "shell/main/unMainForm.h"
#include "shell/unFieldRows.h"

namespace
{

constexpr int kPvPromoutersOrder = 1200;
constexpr int kPvCampaignsOrder = 1150;
const QString kPvPrintItem = QStringLiteral("Promouters.Print");

// Null for a missing table, one of another class or an inactive one; the functions below treat
// these cases alike and do nothing.
TPromoutersTable *PvPromouters()
{
    auto *table = dynamic_cast<TPromoutersTable *>(PromoutersTable);
    return table && table->Active() ? table : nullptr;
}

TAdvertisingCampaignsTable *PvCampaigns()
{
    auto *table = dynamic_cast<TAdvertisingCampaignsTable *>(AdvertisingCampaignsTable);
    return table && table->Active() ? table : nullptr;
}

bool PvActive(TTlmField *AField)
{
    return AField && AField->Active();
}

bool PvTableActive(TTlmTable *ATable)
{
    return ATable && ATable->Active();
}

// The enabled modules are kept by the database, so a table that is null or has no database counts
// as having the module off.
bool PvModuleOn(TTlmTable *ATable, int AModule)
{
    TTlmCustomDataBase *db = ATable ? ATable->DataBase() : nullptr;
    return db && db->EnabledModules().contains(AModule);
}

// Without a user session the answer is true, as it is in god mode. Only a session that lacks the
// item gets false.
bool PvHasReadItem(const QString &AItem)
{
    ITlmUserSession *session = TableUserSession();
    return !session || session->GodMode() || session->HasReadAccessItem(AItem);
}

// The display name of a record of ATable, read under a read lock.
QString PvNameOf(TTlmTable *ATable, const TID &AID)
{
    if (!ATable || AID.isEmpty())
        return QString();
    // CurrentDisplayName reads whichever record Locate made current, so both calls stay under the
    // one lock. An identifier that isn't found gives an empty name.
    TTableReadLock lock(ATable);
    return ATable->Locate(AID) ? ATable->CurrentDisplayName() : QString();
}

// A role field the table doesn't have reads as an empty identifier, the same as a role that was
// not given.
TID PvInitial(const TAddFormParams &AParams, TTlmField *AField)
{
    return AField ? VarToText(AParams.GetInitialValue(AField)) : TID();
}

void PvSetInitial(TAddFormParams &AParams, TTlmField *AField, const TID &AID)
{
    // The earlier value is removed first, so the field is left with the new one alone.
    AParams.RemoveInitialValue(AField);
    AParams.AddInitialValue(AField, IDToVar(AID));
}

// Adds an agent for a role: a role already given keeps it, else APick asks.
bool PvAddForRole(TAddFormParams &AParams, TTlmRefField *ARole,
                  const std::function<bool(TID &)> &APick)
{
    TPromoutersTable *promouters = PvPromouters();
    if (!promouters || !ARole)
        return false;
    // Any of the four roles counts as given, not just ARole. If the parameters already name a
    // client and the partner function is called, no partner is asked for and the agent is added
    // for that client.
    bool given = false;
    for (TTlmField *f : {static_cast<TTlmField *>(promouters->EmployeeID()),
                         static_cast<TTlmField *>(promouters->ClientID()),
                         static_cast<TTlmField *>(promouters->PartnerID()),
                         static_cast<TTlmField *>(promouters->AdvertisingCampaignID())})
        given = given || !PvInitial(AParams, f).isEmpty();
    if (!given) {
        TID chosen;
        // A missing picker, a cancelled one and an empty choice all end the adding before the
        // parameters are changed.
        if (!APick || !APick(chosen) || chosen.isEmpty())
            return false;
        PvSetInitial(AParams, ARole, chosen);
    }
    // At least one role is set by now, so PromouterAddCaption will not ask for an employee on top
    // of it.
    return PromouterFormExecuteAdd(AParams);
}

TAddFormParams PvNewParams()
{
    return TAddFormParams(PromoutersTable);
}

} // namespace

TPromouterPickers &PromouterPickers()
{
    // There is one set of pickers, made on the first call and returned by reference: replacing a
    // member changes every later use. ShowAdd starts empty, which selects the real dialog.
    static TPromouterPickers pickers{
        [](TID &AID) { return SelectEmployee(AID); },
        [](TID &AID) { return SelectClient(AID); },
        [](TID &AID) { return SelectPartner(AID); },
        [](TID &AID) {
            // Without a campaigns table this answers false before a selection form is opened, and
            // the caller takes that as a cancelled choice.
            return AdvertisingCampaignsTable &&
                   SelectRecordFormExecute(QStringLiteral("Выберите рекламную кампанию"),
                                           AdvertisingCampaignsTable, AID, nullptr);
        },
        {}};
    return pickers;
}

// ---- the agent dialog

void TPromouterForm::Build(TTlmTable *ATable)
{
    TWaitCursor wait;
    auto *promouters = dynamic_cast<TPromoutersTable *>(ATable);
    // The typed table is needed for the fields below, so a wrong or null table is refused before
    // the form is initialized with it.
    if (!promouters)
        throw Exception(QStringLiteral("Не задана таблица агентов"));
    Initialize(ATable);
    TWrapperDB *main = AddWrapper(QStringLiteral("Основное"), -1, 0, true)->Wrapper;
    AddField(main, promouters->OrdersPriceNumber(), woWidthFull);
    AddFieldAsPrices(main, promouters->OrdersDiscount(), woWidthFull);
    AddHeaderLabel(main, QStringLiteral("Агентское вознаграждение"), woWidthFull);
    // The two salary fields belong to the booking variant of the agents table. With the plain
    // table the cast gives null and the reward heading is followed by SalaryOnSale alone; with the
    // booking one, each field still needs to be active to get a row.
    if (auto *booking = dynamic_cast<TBookingPromoutersTable *>(promouters)) {
        if (PvActive(booking->SalaryPercent()))
            AddFieldAsPrices(main, booking->SalaryPercent(), woWidthFull);
        if (PvActive(booking->SalaryFixed()))
            AddFieldAsPrices(main, booking->SalaryFixed(), woWidthFull);
    }
    AddField(main, promouters->SalaryOnSale(), woWidthFull);
    if (promouters->Notes())
        AddFieldAsMemo(main, promouters->Notes(), TWrapOptions(woWidthFull) | woHeightFull);
}

// Changes AParams as well as the caption: an employee picked here is stored as an initial value,
// and without that the new agent would be named in the title but not in the record.
bool PromouterAddCaption(TAddFormParams &AParams, QString &ACaption)
{
    TPromoutersTable *promouters = PvPromouters();
    if (!promouters)
        return false;
    TID employee = PvInitial(AParams, promouters->EmployeeID());
    const TID partner = PvInitial(AParams, promouters->PartnerID());
    const TID client = PvInitial(AParams, promouters->ClientID());
    const TID campaign = PvInitial(AParams, promouters->AdvertisingCampaignID());
    // The employee picker is the fallback for parameters that name nobody. One filled role of the
    // four is enough to skip it.
    if (employee.isEmpty() && partner.isEmpty() && client.isEmpty() && campaign.isEmpty()) {
        TID chosen;
        const auto &pick = PromouterPickers().Employee;
        if (!pick || !pick(chosen) || chosen.isEmpty())
            return false;
        employee = chosen;
        PvSetInitial(AParams, promouters->EmployeeID(), employee);
    }
    // The name is looked up in the table the role field refers to. A null field or a reference of
    // another kind gives null, for which PvNameOf returns an empty name.
    const auto tableOf = [](TTlmRefField *AField) {
        return AField ? dynamic_cast<TTlmTable *>(AField->RefTo()) : nullptr;
    };
    QString name;
    // The title names one role, in the order employee, partner, client, campaign. With both a
    // partner and a client given, for instance, the partner's name is shown.
    if (!employee.isEmpty())
        name = PvNameOf(tableOf(promouters->EmployeeID()), employee);
    else if (!partner.isEmpty())
        name = PvNameOf(tableOf(promouters->PartnerID()), partner);
    else if (!client.isEmpty())
        name = PvNameOf(tableOf(promouters->ClientID()), client);
    else
        name = PvNameOf(tableOf(promouters->AdvertisingCampaignID()), campaign);
    ACaption = QStringLiteral("Добавление агента ") + name;
    return true;
}

bool PromouterFormExecuteAdd(TAddFormParams &AParams)
{
    LogInfo(QStringLiteral("PromouterFormExecuteAdd"));
    // Works on a copy, so an employee picked for the title and whatever the dialog does to the
    // parameters don't reach the caller's object.
    TAddFormParams params = AParams;
    QString caption;
    if (!PromouterAddCaption(params, caption))
        return false;
    // The replacement gets the same completed parameters and title as the real dialog would, so
    // everything up to the showing is run either way.
    if (PromouterPickers().ShowAdd)
        return PromouterPickers().ShowAdd(params, caption);
    return BuildEditForm<TPromouterForm>(params.Table)->ExecuteAdd(params, caption);
}

bool PromouterFormExecuteEdit(TEditFormParams &AParams)
{
    LogInfo(QStringLiteral("PromouterFormExecuteEdit"));
    // PvNameOf has released its read lock by the time ExecuteEdit opens the dialog, so the table
    // isn't kept locked by it while the user edits.
    BuildEditForm<TPromouterForm>(AParams.Table)
        ->ExecuteEdit(AParams, QStringLiteral("Агент ") + PvNameOf(AParams.Table, AParams.RecordID));
    return false;
}

// Needs no picker of its own: with no role in the parameters PromouterAddCaption asks for an
// employee, and with one given it goes straight on.
bool AddEmployeePromouter(TAddFormParams &AParams)
{
    return PromouterFormExecuteAdd(AParams);
}

bool AddClientPromouter(TAddFormParams &AParams)
{
    TPromoutersTable *p = PvPromouters();
    return p && PvAddForRole(AParams, p->ClientID(), PromouterPickers().Client);
}

bool AddPartnerPromouter(TAddFormParams &AParams)
{
    TPromoutersTable *p = PvPromouters();
    return p && PvAddForRole(AParams, p->PartnerID(), PromouterPickers().Partner);
}

bool AddCampaignPromouter(TAddFormParams &AParams)
{
    TPromoutersTable *p = PvPromouters();
    return p && PvAddForRole(AParams, p->AdvertisingCampaignID(), PromouterPickers().Campaign);
}

// ---- the campaign dialog

void TAdvertisingCampaignForm::Build(TTlmTable *ATable)
{
    TWaitCursor wait;
    auto *campaigns = dynamic_cast<TAdvertisingCampaignsTable *>(ATable);
    if (!campaigns)
        throw Exception(QStringLiteral("Не задана таблица рекламных кампаний"));
    Initialize(ATable);
    TWrapperDB *main = AddWrapper(QStringLiteral("Основное"), -1, 0, true)->Wrapper;
    AddField(main, campaigns->NameField(), woWidthFull);
    // The row is kept because DoCheckValues reads the chosen parent from it.
    FParentAdvertisingCampaign = AddField(main, campaigns->ParentAdvertisingCampaign(), woWidthFull);
    AddMarksAndNotesRows(main, campaigns);

    auto *expenses = dynamic_cast<TAdvCampExpensesTable *>(AdvCampExpensesTable);
    // The tab needs an active expenses table, the user's read right to it and the reference field
    // that ties an expense to its campaign. Otherwise FExpensesTab stays null.
    if (PvTableActive(expenses) && expenses->UserHasReadAccess() && expenses->AdvCamp()) {
        FExpensesTab = AddSubTableTab(QStringLiteral("Расходы"), -1, expenses->AdvCamp(), {});
        // The last subtable is the one just added, so this has to follow AddSubTableTab directly.
        // The function looks for the section item when it is called, not while the form is built,
        // and gives null when there is no main window, no such item or no right to read it.
        SubTables(SubTableCount() - 1)->ViewItem = [expenses]() -> TViewItem * {
            TMainForm *main = MainForm();
            TViewItem *item =
                main && main->ViewsContainer() ? main->ViewsContainer()->FindItem(expenses) : nullptr;
            return item && item->HasReadAccess() ? item : nullptr;
        };
    }
    AddUserDataFieldsTabs();
    AddValidityTab(this, campaigns);
}

void TAdvertisingCampaignForm::DoCheckValues()
{
    TSimpleEditForm::DoCheckValues();
    // A campaign still being added can't be the ancestor of another one, so a loop is possible
    // only when an existing campaign is edited.
    if (!Editing() || !FParentAdvertisingCampaign)
        return;
    TBind *bind = Binds()->Get(FParentAdvertisingCampaign);
    // The parent is taken from the row and not from the stored record, since it is the unsaved
    // choice that has to be checked. An empty parent makes a top-level campaign, which can't close
    // a loop.
    const TID parent = bind ? VarToText(bind->AsVariant()) : TID();
    if (parent.isEmpty())
        return;
    TTableReadLock lock(Table());
    // The case this guards against: campaign B lies under A, and the user picks B as the parent of
    // A.
    Table()->CheckCycleParent(RecordID(), parent);
}

bool AdvertisingCampaignFormExecuteAdd(TAddFormParams &AParams)
{
    LogInfo(QStringLiteral("AdvertisingCampaignFormExecuteAdd"));
    return BuildEditForm<TAdvertisingCampaignForm>(AParams.Table)
        ->ExecuteAdd(AParams, QStringLiteral("Добавление рекламной кампании"));
}

bool AdvertisingCampaignFormExecuteEdit(TEditFormParams &AParams)
{
    LogInfo(QStringLiteral("AdvertisingCampaignFormExecuteEdit"));
    BuildEditForm<TAdvertisingCampaignForm>(AParams.Table)
        ->ExecuteEdit(AParams, QStringLiteral("Рекламная кампания"));
    return false;
}

// ---- the sections

void TPromoutersView::FillAccessItems(TAccessItems &AItems)
{
    TView::FillAccessItems(AItems);
    TPromoutersTable *promouters = PvPromouters();
    if (!promouters)
        return;
    TAccessItem *item = AItems.Add(promouters);
    // The print right is placed under the agents' own item. CreateNodes asks for it by the same
    // kPvPrintItem string, so both must go on using that constant.
    if (TAccessItem *print = AItems.AddReadFeature(kPvPrintItem, QStringLiteral("Печать или экспорт таблицы"),
                                                   promouters->ImageIndex());
        print && item)
        print->SetOwner(item);
}

void TPromoutersView::CreateNodes()
{
    TView::CreateNodes();
    TPromoutersTable *promouters = PvPromouters();
    if (!promouters)
        return;
    promouters->SetAddFormExecute(&PromouterFormExecuteAdd);
    promouters->SetEditFormExecute(&PromouterFormExecuteEdit);
    TViewCell *cell = Container()->Columns(2)->AddCell();
    TGridFormOptions options;
    // The print right is looked up once, while the section is built; a later change of rights does
    // not alter these options.
    if (!PvHasReadItem(kPvPrintItem))
        options.Include(gfoDisablePrint);
    TViewItem *item = cell->Add(promouters, options);
    // The handler outlives this method, so it captures the function pointer by value and nothing
    // local by reference. It makes new parameters for each run, so a role chosen in one run isn't
    // taken as given in the next.
    const auto command = [item](const QString &ACaption, const QString &AHint, int AImage,
                                bool (*AAdd)(TAddFormParams &)) {
        item->AddCommand(
            ACaption, AHint, AImage,
            [AAdd](QObject *) {
                RunHandlingExceptions([AAdd] {
                    TAddFormParams params = PvNewParams();
                    AAdd(params);
                });
            },
            cpAfterAdd, coNeedWriteAccess);
    };
    // The command bar draws from the large list.
    const auto imageOf = [](TTlmRefField *AField) {
        auto *table = AField ? dynamic_cast<TTlmTable *>(AField->RefTo()) : nullptr;
        // A role without a table gets -1 in place of an image index.
        return table ? table->ImageIndex40() : -1;
    };
    // The employee command is added without a condition, unlike the partner and client commands,
    // which need the table they refer to to be active.
    command(QStringLiteral("Сотрудник"), QStringLiteral("Добавить сотрудника в качестве агента..."),
            imageOf(promouters->EmployeeID()), &AddEmployeePromouter);
    const auto refActive = [](TTlmRefField *AField) {
        return AField && PvTableActive(dynamic_cast<TTlmTable *>(AField->RefTo()));
    };
    if (refActive(promouters->PartnerID()))
        command(QStringLiteral("Партнер"), QStringLiteral("Добавить партнера в качестве агента..."),
                imageOf(promouters->PartnerID()), &AddPartnerPromouter);
    if (refActive(promouters->ClientID()))
        command(QStringLiteral("Клиент"), QStringLiteral("Добавить клиента в качестве агента..."),
                imageOf(promouters->ClientID()), &AddClientPromouter);
    // For campaigns the enabled module decides, not the state of the table the field refers to.
    if (PvModuleOn(promouters, ModuleAdvertisingCampaigns))
        command(QStringLiteral("Рекламная кампания"),
                QStringLiteral("Добавить рекламную кампанию в качестве агента..."),
                imageOf(promouters->AdvertisingCampaignID()), &AddCampaignPromouter);
    TViewNode *node = AddNode(item);
    // Called last, when the commands and the node exist, so a derived section can build on all of
    // them.
    AfterCreateNodes(cell, item, node);
}

void TPromoutersView::AfterCreateNodes(TViewCell *, TViewItem *, TViewNode *) {}

void TAdvertisingCampaignsView::FillAccessItems(TAccessItems &AItems)
{
    TView::FillAccessItems(AItems);
    if (TAdvertisingCampaignsTable *campaigns = PvCampaigns())
        AItems.Add(campaigns);
}

void TAdvertisingCampaignsView::CreateNodes()
{
    TView::CreateNodes();
    TAdvertisingCampaignsTable *campaigns = PvCampaigns();
    if (!campaigns)
        return;
    campaigns->SetAddFormExecute(&AdvertisingCampaignFormExecuteAdd);
    campaigns->SetEditFormExecute(&AdvertisingCampaignFormExecuteEdit);
    // A campaign's expenses open in the expense dialog, the executors of the
    // expenses table, unless their own table has its own.
    if (TTlmTable *expenses = AdvCampExpensesTable) {
        if (!expenses->AddFormExecute())
            expenses->SetAddFormExecute([](TAddFormParams &AParams) {
                // The executor of the expenses table is looked up on each call and not copied now,
                // so it may be installed after this section is built. While there is none, the
                // answer is false and nothing opens.
                return ExpensesTable && ExpensesTable->AddFormExecute() &&
                       ExpensesTable->AddFormExecute()(AParams);
            });
        if (!expenses->EditFormExecute())
            expenses->SetEditFormExecute([](TEditFormParams &AParams) {
                return ExpensesTable && ExpensesTable->EditFormExecute() &&
                       ExpensesTable->EditFormExecute()(AParams);
            });
    }
    TViewCell *cell = Container()->Columns(2)->AddCell();
    AddNode(cell->Add(campaigns));
}

void RegisterPromoutersViews()
{
    RegisterView(kPvCampaignsOrder, ViewClassOf<TAdvertisingCampaignsView>());
    RegisterView(kPvPromoutersOrder, ViewClassOf<TPromoutersView>());
}

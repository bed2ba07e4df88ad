/*
 * Builds the table of agents on top of TCustomPersonRolesTable, which supplies the person
 * reference and role handling, and registers it with its module and trigger events. Field creation
 * is split: the advertising campaign joins the person fields, while price list, discount, pay and
 * notes come in CreateFields. The price list choices are taken from the PriceNumber field of
 * "Orders", at creation and again whenever the user data fields are updated. Giving a client the
 * agent role, or taking it away, fires an event for the current record.
 */
#include "model/persons/unPromoutersTable.h"

#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmPricesField.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/services/unTriggerEvents.h"
#include "model/money/unExpensesTables.h"
#include "model/settings/unModuleDescriptors.h"
#include "engine/tables/unTableLinks.h"

// Null until a table is created; registration passes the address of this variable, not its value.
TTlmTable *PromoutersTable = nullptr;

TPromoutersTable::TPromoutersTable()
{
    SetImageIndex(102);
    SetImageIndex40(63);
    SetTableCaption(QStringLiteral("Агенты"));
    SetTableDescription(QStringLiteral("Таблица содержит список агентов, приводящих клиентов."));
}

void TPromoutersTable::Create()
{
    NeedModule(ModulePromouters);
    SetTableUserAccessItemName(QStringLiteral("Promouters"));
    TCustomPersonRolesTable::Create();
}

// The campaign field is made here because GetPersonFields reads it without a null check, so it
// must exist before that method runs.
void TPromoutersTable::CreatePersonFields()
{
    TCustomPersonRolesTable::CreatePersonFields();
    FAdvertisingCampaignID =
        AddRefField(QStringLiteral("AdvertisingCampaignID"), QStringLiteral("Рекламная кампания"),
                    LinkedTable(this, QStringLiteral("AdvertisingCampaigns")), {foHidden});
    FAdvertisingCampaignID->SetMacro(QStringLiteral("ADVERTISIGNCAMPAIGN"));
    FAdvertisingCampaignID->NeedModule(ModuleAdvertisingCampaigns);
}

// Both lists grow by one entry at the same time, so they stay in step with each other. If the
// campaign reference has no table, or its table is not a TTlmCustomTable, the name entry is
// nullptr, and code that walks ANameFields has to expect that.
void TPromoutersTable::GetPersonFields(QList<TTlmRefField *> &ARefFields,
                                       QList<TTlmField *> &ANameFields)
{
    TCustomPersonRolesTable::GetPersonFields(ARefFields, ANameFields);
    ARefFields.append(FAdvertisingCampaignID);
    auto *campaigns = dynamic_cast<TTlmCustomTable *>(FAdvertisingCampaignID->RefTo());
    ANameFields.append(campaigns ? campaigns->NameField() : nullptr);
}

void TPromoutersTable::CreateFields()
{
    TCustomPersonRolesTable::CreateFields();
    FOrdersPriceNumber = AddEnumField(QStringLiteral("OrdersPriceNumber"), QStringLiteral("Прайс"));
    // The field must already exist, since the copy writes straight into its enum.
    CopyOrdersPriceNumbers();
    FOrdersDiscount = AddPricesField(
        this, QStringLiteral("OrdersDiscount"),
        QStringLiteral("Скидка клиентам от основной стоимости заказов"), pfmDays,
        {foPriceIsPercent});
    // A virtual call, so a derived table can put other pay fields in this place, between the
    // discount and the notes.
    CreatePayFields();
    AddNotesField();
}

void TPromoutersTable::CreatePayFields()
{
    FSalaryOnSale = AddBooleanField(
        QStringLiteral("SalaryOnSale"),
        QStringLiteral("Получение агентского вознаграждения в момент оформления заказа"));
}

// Does nothing when "Orders" is not available, has no PriceNumber field, or has one that is not an
// enum; the choices in FOrdersPriceNumber then stay as they were.
void TPromoutersTable::CopyOrdersPriceNumbers()
{
    TTlmTable *orders = LinkedTableOrInMaking(this, QStringLiteral("Orders"));
    auto *numbers =
        orders ? dynamic_cast<TTlmEnumField *>(orders->FieldByName(QStringLiteral("PriceNumber")))
               : nullptr;
    if (numbers)
        FOrdersPriceNumber->Enum().Assign(numbers->Enum());
}

void TPromoutersTable::UpdateUserDataFieldsMeta()
{
    TCustomPersonRolesTable::UpdateUserDataFieldsMeta();
    CopyOrdersPriceNumbers();
}

QString TPromoutersTable::RoleCaption()
{
    return QStringLiteral("Агент");
}

// Decides by table name: "Clients" gives true, "Orders" gives false, and so does a null table.
bool TPromoutersTable::IsRoleAccessibleForTable(TTlmTable *APersons)
{
    if (!APersons)
        return false;
    const QString name = APersons->TableName();
    return name == QLatin1String("Persons") || name == QLatin1String("Partners") ||
           name == QLatin1String("Clients");
}

// The base handles the new role first, so the event fires after that work, for the record that is
// current at that moment.
void TPromoutersTable::ClientRoleAdded()
{
    TCustomPersonRolesTable::ClientRoleAdded();
    CallTriggerForCurrent(TriggerClientPromouterAdded, tepkAutomatic);
}

void TPromoutersTable::ClientRoleDeleting()
{
    TCustomPersonRolesTable::ClientRoleDeleting();
    CallTriggerForCurrent(TriggerClientPromouterDeleted, tepkAutomatic);
}

void RegisterPromoutersTable()
{
    static bool registered = false;
    if (registered)
        return;
    // Set before the work below, so a repeated call leaves at the check above and adds no second
    // set of descriptors and events.
    registered = true;
    ModuleDescriptors().Add(0, ModulePromouters, 760, 102, QStringLiteral("Агенты"),
                            QStringLiteral("Партнеры, клиенты или собственные сотрудники, "
                                           "приводящие клиентов. Агенты указываются для каждого "
                                           "заказа."),
                            QStringLiteral("promouters"), {}, &PromoutersTable);
    TableDescriptors().Add(&PromoutersTable, TableCreatorOf<TPromoutersTable>(),
                           TTlmTableOptions(etoAllowImport) | etoSmallDictionary,
                           QStringLiteral("Promouters"), QStringLiteral("S9"));
    // Each event number must match the one passed to CallTriggerForCurrent in ClientRoleAdded and
    // ClientRoleDeleting.
    TriggerEvents()
        .Add(&PromoutersTable, TriggerClientPromouterAdded,
             QStringLiteral("Клиенту установлена роль агента"))
        .NeedModule(ModulePromouters);
    TriggerEvents()
        .Add(&PromoutersTable, TriggerClientPromouterDeleted,
             QStringLiteral("Клиенту снята роль агента"))
        .NeedModule(ModulePromouters);
}

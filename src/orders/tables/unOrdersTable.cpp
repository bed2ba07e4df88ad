/*
 * Implements the bases of the orders table: their fields, the values calculated from payments,
 * invoices and lines, and what happens when an order is posted, duplicated or deleted. Field
 * creation runs through overridable steps for the face, price and under parts, and most price
 * fields are calculated on demand from other tables, which may be missing or closed, leaving the
 * field empty. Payments, invoices and lines are gathered for the current order together with the
 * orders bound to it. State changes are found by comparing State with PrevState, which
 * SavePrevMarks fills, so that copy has to hold the earlier state until AfterPost has run. Default
 * times, the deposit mode, the web host and the installed procedures are shared by the whole
 * process.
 */
#include "orders/tables/unOrdersTable.h"

#include "base/process/cuApplicationSession.h"
#include "base/net/cuDateTimeObject.h"
#include "base/values/cuLocalization.h"
#include "base/process/cuLog.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmFieldCalc.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/services/unTriggerEvents.h"
#include "engine/tables/unMacros.h"
#include "engine/tables/unTableMacroRows.h"
#include "engine/tables/unTemplates.h"
#include "engine/tables/unTlmTableFacade.h"
#include "engine/tables/unTlmTableLocks.h"
#include "engine/tables/unTlmUserSession.h"
#include "model/money/unCashboxTables.h"
#include "model/money/unCustomInvoiceItemsTable.h"
#include "model/money/unInvoicesTable.h"
#include "model/settings/unGenTable.h"
#include "engine/fields/unLookupFields.h"
#include "model/settings/unModuleDescriptors.h"
#include "engine/tables/unTableLinks.h"
#include "orders/tables/unCustomJobsTable.h"
#include "orders/tables/unOrderLinesTables.h"
#include "orders/tables/unServicesTables.h"

#include <QSet>
#include <QUrl>

#include <random>

TTlmTable *OrdersTable = nullptr;

namespace
{

// These numbers go to NeedModule; a field that depends on several modules calls it once for each.
constexpr int kOrdModuleCashbox = 16;
constexpr int kOrdModuleInvoices = 16384;
constexpr int kOrdModuleClients = 16777216;
constexpr int kOrdModuleClientBalance = 47;
constexpr int kOrdModuleLoyaltyCards = 50;
constexpr int kOrdModuleAgreements = 16386;
constexpr int kOrdModuleWebBooking = 1;
constexpr int kOrdModuleWebPayments = 6;
constexpr int kOrdModuleFMSStaff = 257;
constexpr int kOrdMinInt = std::numeric_limits<qint32>::min();
constexpr int kOrdMaxInt = std::numeric_limits<qint32>::max();
constexpr TLocalizedString sOrdName{u"Name", u"Наименование"};

// Index 0 is the arrival and 1 the departure; no other index is valid. The values are fractions of
// a day, so the initial 0.5 means noon and 0.75 would be 18:00.
TDateTime &OrdDefaultTime(int AIndex)
{
    static TDateTime times[2] = {0.5, 0.5};
    return times[AIndex];
}

// OrdBalance reads this flag at each calculation. Whoever changes it must also reset the
// calculated balances, as UpdateUserDataFieldsMeta does, or cells calculated earlier keep the old
// sign.
bool &OrdDepositModeFlag()
{
    static bool flag = false;
    return flag;
}

// Empty until SetOrderJobsSummaryProc installs a procedure, so callers test it before the call.
// The same holds for the other procedures kept this way below. Being local statics, they exist as
// soon as a setter is first called, whatever the order of start-up.
TOrderJobsSummaryProc &OrdJobsSummaryProc()
{
    static TOrderJobsSummaryProc proc;
    return proc;
}

TOrderServicesSoldInDepotProc &OrdSoldInDepotProc()
{
    static TOrderServicesSoldInDepotProc proc;
    return proc;
}

// While the host is empty, CalcWebLink fills no links.
QString &OrdWebLinksHost()
{
    static QString host;
    return host;
}

// One generator for the run, seeded once: keys drawn one after another
// differ even within one tick of the clock.
std::mt19937 &OrdKeyGenerator()
{
    static std::mt19937 generator(std::random_device{}());
    return generator;
}

// Runs AProc on the Gen record (under its read lock) when there is one.
template <class F> void OrdWithGen(F &&AProc)
{
    TGenTable *gen = Gen();
    // On each early return AProc does not run, so callers set their result to a usable default
    // beforehand.
    if (!gen || !gen->Active())
        return;
    TTableReadLock lock(gen);
    if (gen->RecordCount() == 0)
        return;
    // The settings are read from the first record, which has to be made current before fields are
    // read.
    gen->SetCurrentRecordIndex(0);
    AProc(gen);
}

// Returns null for a missing table, one of another class and one that is not active alike, so a
// single check by the caller is enough.
TCashboxTable *OrdCashbox(const TTlmCustomTable *AFrom)
{
    auto *cashbox = dynamic_cast<TCashboxTable *>(LinkedTable(AFrom, QStringLiteral("Cashbox")));
    return cashbox && cashbox->Active() ? cashbox : nullptr;
}

// An order's balance: its price less what was paid for it, a side without a
// value counting as nothing and nothing where neither has one; the deposit
// mode turns it round.
std::optional<TMoney> OrdBalance(const std::optional<TMoney> &APrice, const std::optional<TMoney> &AReceived)
{
    if (!APrice && !AReceived)
        return std::nullopt;
    // Price 1000 with 300 received leaves 700 to pay, shown as -700 in the deposit mode. With no
    // price and 300 received the result is -300, or 300 in the deposit mode.
    const TMoney need = APrice.value_or(TMoney()) - AReceived.value_or(TMoney());
    return OrdDepositModeFlag() ? -need : need;
}

} // namespace

TDateTime OrdersDefaultArrivalTime()
{
    return OrdDefaultTime(0);
}

TDateTime OrdersDefaultDepartureTime()
{
    return OrdDefaultTime(1);
}

void SetOrdersDefaultTimes(TDateTime AArrival, TDateTime ADeparture)
{
    OrdDefaultTime(0) = AArrival;
    OrdDefaultTime(1) = ADeparture;
}

void SetOrderJobsSummaryProc(TOrderJobsSummaryProc AProc)
{
    OrdJobsSummaryProc() = std::move(AProc);
}

namespace
{

TOrderQRCodeImageProc &OrdQRCodeImageProc()
{
    static TOrderQRCodeImageProc proc;
    return proc;
}

} // namespace

void SetOrderQRCodeImageProc(TOrderQRCodeImageProc AProc)
{
    OrdQRCodeImageProc() = std::move(AProc);
}

// For account "demo" and order "A1" the text after the fixed prefix is "demo:A1". CalcWebLink
// builds the same global identifier for its links, so a change of the format has to be made in
// both places.
QString OrderQRCodeText(const QString &AAccount, const TID &AOrder)
{
    return QStringLiteral("Tellomar:") + AAccount + QLatin1Char(':') + AOrder;
}

void SetOrderServicesSoldInDepotProc(TOrderServicesSoldInDepotProc AProc)
{
    OrdSoldInDepotProc() = std::move(AProc);
}

QString OrderWebLinksHost()
{
    return OrdWebLinksHost();
}

void SetOrderWebLinksHost(const QString &AHost)
{
    OrdWebLinksHost() = AHost;
}

void TOrdersTable::UpdateCurrentOrderServicesSoldInDepot(bool AForceDelete)
{
    // Without an installed procedure this does nothing.
    if (const TOrderServicesSoldInDepotProc &proc = OrdSoldInDepotProc())
        proc(this, AForceDelete);
}

// ---------------------------------------------------------------- client places

int TClientToItemsAssocs::Add(const TID &AItem, int APlace)
{
    // No check for duplicates is made: adding the same pair twice stores it twice. The returned
    // index holds until an earlier entry is deleted.
    Assocs.append({AItem, APlace});
    return int(Assocs.size()) - 1;
}

void TClientToItemsAssocs::Delete(int AIndex)
{
    // The index must be an existing one; -1 from a failed search may not be passed on. Entries
    // after it move down by one.
    Assocs.removeAt(AIndex);
}

// Both the item and the place must match. IndexOfItem below ignores the place and gives the first
// entry of the item.
int TClientToItemsAssocs::IndexOf(const TID &AItem, int APlace) const
{
    for (int i = 0; i < Assocs.size(); ++i)
        if (Assocs[i].Item == AItem && Assocs[i].Place == APlace)
            return i;
    return -1;
}

int TClientToItemsAssocs::IndexOfItem(const TID &AItem) const
{
    for (int i = 0; i < Assocs.size(); ++i)
        if (Assocs[i].Item == AItem)
            return i;
    return -1;
}

QString TClientToItemsAssocs::ToText() const
{
    QStringList parts;
    // Place 0 is written without a suffix: item A with place 0 and item B with place 2 give
    // "A+B#2". FromText reads a missing suffix back as 0. Since "+" and "#" are the separators and
    // are not escaped, an identifier holding either would not survive the round trip.
    for (const TClientToItemAssoc &assoc : Assocs)
        parts.append(assoc.Place == 0
                         ? assoc.Item
                         : assoc.Item + QLatin1Char('#') + QString::number(assoc.Place));
    return parts.join(QLatin1Char('+'));
}

TClientToItemsAssocs TClientToItemsAssocs::FromText(const QString &AText)
{
    TClientToItemsAssocs result;
    // Splitting an empty text would give one empty part and so an entry with an empty item; the
    // early return gives an empty list instead.
    if (AText.isEmpty())
        return result;
    for (const QString &part : AText.split(QLatin1Char('+'))) {
        // The first "#" divides the part: "B#2" becomes item B, place 2. If the rest is not a
        // number, as in "B#x", the item is kept with place 0.
        const qsizetype hash = part.indexOf(QLatin1Char('#'));
        if (hash < 0) {
            result.Add(part, 0);
            continue;
        }
        bool ok = false;
        const int place = part.mid(hash + 1).toInt(&ok);
        result.Add(part.left(hash), ok ? place : 0);
    }
    return result;
}

// The cases are the values of TOrderLivingKind. The default serves the location use, kind 0, and
// any kind without a case of its own.
QString LivingKindCaption(int AKind)
{
    switch (AKind) {
    case 1:
        return QStringLiteral("Скидка");
    case 2:
        return QStringLiteral("Обеспечительный платеж");
    case 3:
        return QStringLiteral("Возврат обеспечительного платежа");
    case 22:
        return QStringLiteral("Агентское вознаграждение");
    default:
        return QStringLiteral("Использование позиции");
    }
}

// ---------------------------------------------------------------- first base

TCustomOrders1Table::TCustomOrders1Table()
{
    SetSelectRecordOnFirstShowing(srfsLastAdded);
    SetImageIndex40(42);
}

// Fixes the order in which the fields are made: name, face, price and under parts, then notes,
// creation moment, seller and editors. Derived tables add theirs by overriding the three Create
// steps. The creation moment has to exist before the default sorting at the end refers to it.
void TCustomOrders1Table::CreateFields()
{
    TTlmTable::CreateFields();
    FFullName = AddStringField(QStringLiteral("FullName"), LoadLocalizedString(sOrdName),
                               {foHideByDefault, foWidthLong});
    FFullName->SetMacro(QStringLiteral("NAME"));
    SetDisplayNameField(FFullName);
    CreateOrderFaceFields();
    CreateOrderPriceFields();
    CreateOrderUnderFields();
    AddNotesField();
    AddCreateDateTimeFields(QStringLiteral("Дата оформления"), QStringLiteral("Время оформления"));
    // The options are added to those the field already has, so nothing set by the base is lost.
    CreateDateTime()->Date()->SetOptions(
        CreateDateTime()->Date()->Options() +
        TTlmFieldOptions{foMinor, foRequired, foFilter, foShowInSelectForm});
    CreateDateTime()->Time()->SetOptions(CreateDateTime()->Time()->Options() +
                                         TTlmFieldOptions{foMinor, foRequired, foShowInSelectForm});
    // The seller's tables are made first, so that the seller fields are
    // lookups.
    TTlmTable *persons = LinkedTable(this, QStringLiteral("Persons"));
    LinkedTable(this, QStringLiteral("Partners"));
    if (persons)
        AddOwnerFields();
    // Either field may be missing, for one when there is no Persons table and AddOwnerFields was
    // not called.
    for (TTlmLookupField *owner : {OwnerEmployee(), OwnerPartner()})
        if (owner) {
            owner->ID()->SetOptions(owner->ID()->Options() + foFilter);
            owner->ID()->SetGroupingCaption(QStringLiteral("Реализатор"));
        }
    if (persons)
        AddEditorsField();
    SetSortFieldsByDefault({CreateDateTime()->Date(), CreateDateTime()->Time()});
}

void TCustomOrders1Table::BeforeAddCreateDateTimeFields(QString &ANamePrefix, QString &ADateCaption,
                                                        QString &ATimeCaption,
                                                        TTlmFieldOptions &AOptions)
{
    TTlmTable::BeforeAddCreateDateTimeFields(ANamePrefix, ADateCaption, ATimeCaption, AOptions);
    // Set after the base call, so this prefix wins over whatever the base put there. The overrides
    // below follow the same order for the seller's names and captions.
    ANamePrefix = QStringLiteral("Sale");
}

void TCustomOrders1Table::BeforeAddOwnerEmployeeField(QString &AName, QString &ACaption,
                                                      TTlmFieldOptions &AOptions)
{
    TTlmTable::BeforeAddOwnerEmployeeField(AName, ACaption, AOptions);
    AName = QStringLiteral("SaleEmployee");
    ACaption = QStringLiteral("Реализатор сотрудник");
}

void TCustomOrders1Table::BeforeAddOwnerPartnerField(QString &AName, QString &ACaption,
                                                     TTlmFieldOptions &AOptions)
{
    TTlmTable::BeforeAddOwnerPartnerField(AName, ACaption, AOptions);
    AName = QStringLiteral("SalePartner");
    ACaption = QStringLiteral("Реализатор партнер");
}

void TCustomOrders1Table::BeforeAddOwnerNameField(QString &AName, QString &ACaption,
                                                  TTlmFieldOptions &AOptions)
{
    TTlmTable::BeforeAddOwnerNameField(AName, ACaption, AOptions);
    ACaption = QStringLiteral("Реализатор");
    AOptions.Include(foMinor);
}

void TCustomOrders1Table::BeforeDelete()
{
    TTlmTable::BeforeDelete();
    // The event is raised before the delete, while the order is still current and its fields can
    // fill the message. Bulk operations and callers that set SkipDeleteProcessing raise none.
    if (!SkipDeleteProcessing && !LoadingDuplicatingOrImporting())
        CallTriggerForCurrent(TriggerOrderDeleting);
}

// When an existing order is edited and its seller is on the list of fictive creators, the seller
// is replaced by the employee of the current session. A new order is left out, since
// SetNewRecordValues has already put the user there.
void TCustomOrders1Table::BeforePost(qint32 AInsertingIndex, qint32 AEditingIndex)
{
    TTlmTable::BeforePost(AInsertingIndex, AEditingIndex);
    if (LoadingDuplicatingOrImporting() || AInsertingIndex >= 0 || AEditingIndex < 0 ||
        !Editors() || !OwnerEmployee())
        return;
    const TID seller = OwnerEmployee()->ID()->Value();
    if (seller.isEmpty())
        return;
    // Stays false when there is no settings record or the list field is missing or inactive, and
    // the seller is then kept.
    bool fictive = false;
    OrdWithGen([&](TGenTable *AGen) {
        if (TTlmRefsField *list = AGen->OrdersReplaceFictiveCreators(); list && list->Active())
            fictive = list->Value().contains(seller);
    });
    ITlmUserSession *session = TableUserSession();
    if (fictive && session)
        OwnerEmployee()->ID()->SetValue(session->UserEmployee());
}

void TCustomOrders1Table::SetNewRecordValues()
{
    TTlmTable::SetNewRecordValues();
    // Loaded and imported records bring their own seller, which must not be overwritten with the
    // current user.
    if (Loading() || Importing())
        return;
    ITlmUserSession *session = TableUserSession();
    if (!session)
        return;
    // A user without an employee leaves that field as it is, and the same goes for the partner
    // below; a user who has both fills both.
    if (OwnerEmployee() && !session->UserEmployee().isEmpty())
        OwnerEmployee()->ID()->SetValue(session->UserEmployee());
    if (OwnerPartner() && !session->UserPartner().isEmpty())
        OwnerPartner()->ID()->SetValue(session->UserPartner());
}

void TCustomOrders1Table::DeleteCurrentWithSubRecords(TTlmTableForEachOptions AOptions)
{
    // A counter and not a flag, so that a nested call does not end the outer one's mark when it
    // returns.
    ++FDeletingWithSubRecords;
    try {
        TTlmTable::DeleteCurrentWithSubRecords(AOptions);
    } catch (...) {
        // The mark is taken back before the exception goes on; otherwise the table would count as
        // deleting after one failed delete.
        --FDeletingWithSubRecords;
        throw;
    }
    --FDeletingWithSubRecords;
}

void TCustomOrders1Table::CurrentFillTriggerParams(TTriggerEventParams &AParams)
{
    TTlmTable::CurrentFillTriggerParams(AParams);
    AParams.SetFilesToAttachByRecordAttachedFiles(this, Cur());
}

// Lets a search that found clients also list their orders. It acts only for the Clients table,
// only when that search found something, and only if this table has a field of clients.
void TCustomOrders1Table::FacadeSubSearch(
    TTlmTable *ATable, const std::vector<std::unique_ptr<TFacadeSearchResultItem>> &ATableItems,
    std::vector<std::unique_ptr<TFacadeSearchResultItem>> &AAllItems)
{
    TTlmTable::FacadeSubSearch(ATable, ATableItems, AAllItems);
    auto *withClients = dynamic_cast<IOrdersWithClientsTable *>(this);
    TTlmCustomRefField *clients = withClients ? withClients->ClientsField() : nullptr;
    if (!ATable || ATable->TableName() != QStringLiteral("Clients") || ATableItems.empty() ||
        !clients)
        return;
    // Maps each found client to its display name, so the pass over the orders needs one lookup per
    // client and can show which client made the match.
    QHash<TID, QString> found;
    for (const auto &item : ATableItems)
        found.insert(item->ID(), item->DisplayName);
    // An order listed already (found by its own fields, or through another
    // client) is listed once.
    QSet<TID> listed;
    listed.reserve(qsizetype(AAllItems.size()));
    for (const auto &item : AAllItems)
        listed.insert(item->ID());
    // Both tables stay locked for the whole pass, the clients first and then the orders.
    TTableReadLock lock(ATable);
    TTableReadLock ordersLock(this);
    ForEachRead(
        [&] {
            if (listed.contains(Cur()))
                return;
            for (const TID &client : clients->GetIDs()) {
                auto hit = found.constFind(client);
                if (hit == found.constEnd())
                    continue;
                auto item = std::make_unique<TFacadeSearchResultItem>(Cur());
                item->ImageIndex = CurrentImageIndex();
                item->DisplayName = CurrentDisplayName();
                item->Field = clients;
                item->Found = *hit;
                AAllItems.push_back(std::move(item));
                // Leaves the function for this order alone, and the pass goes on with the next.
                // Stopping at the first hit lists an order with two found clients once, under the
                // first of them.
                return;
            }
        },
        feoNoSetWaitCursor);
}

// ---------------------------------------------------------------- second base

bool TCustomOrders2Table::DepositMode()
{
    return OrdDepositModeFlag();
}

// A template whose name the group already has is left untouched, so calling this again adds no
// duplicates. AModule 0 means that the template needs no module.
void AddOrderTemplates(TTemplateGroup *AGroup, const QStringList &AFileNames, int AModule)
{
    for (const QString &name : AFileNames)
        if (!AGroup->TemplateByName(name)) {
            TTemplate *added = AGroup->AddTemplate(name);
            if (AModule != 0)
                added->NeedModule(AModule);
        }
}

void TCustomOrders2Table::Create()
{
    // Without a database no templates are registered, but the table itself is still created.
    if (DataBase()) {
        AddOrderTemplates(
            Templates().NeedGroup(QStringLiteral("FMSHireNotify"),
                                  QStringLiteral("Уведомление о заключении трудового договора "
                                                 "для ФМС")),
            {QStringLiteral("FMSHireNotify.xls")}, kOrdModuleFMSStaff);
        AddOrderTemplates(
            Templates().NeedGroup(QStringLiteral("FMSDismissNotify"),
                                  QStringLiteral("Уведомление о расторжении трудового договора "
                                                 "для ФМС")),
            {QStringLiteral("FMSDismissNotify.xls")}, kOrdModuleFMSStaff);
    }
    TCustomOrders1Table::Create();
}

void TCustomOrders2Table::CreateFields()
{
    TCustomOrders1Table::CreateFields();
    // Copied after the base has run all the creation steps, so that states added to FState during
    // them are included. PrevState must know the same items, since CurrentOrderStateChanged looks
    // up the caption of the former state in it.
    FPrevState->Enum().Assign(FState->Enum());
}

// The key is read-only to the user and comes from GenerateNextOrderKey; its length from
// GetOrderKeyLength is also shown in the description.
void TCustomOrders2Table::CreateOrderFaceFields()
{
    TCustomOrders1Table::CreateOrderFaceFields();
    FKey = AddStringField(QStringLiteral("Key"), QStringLiteral("Номер заказа"),
                          {foReadOnly, foRequired, foKey, foFixed, foUseInFacadeSearch,
                           foShowInEditFormCaption, foWidthSmall, foShowInSelectForm});
    FKey->SetMacro(QStringLiteral("ORDERKEY"));
    FKey->SetDescription(QStringLiteral("%1-значный номер заказа генерируется случайным образом.")
                             .arg(GetOrderKeyLength()));
    FState = AddEnumField(QStringLiteral("State"), QStringLiteral("Статус"),
                          {foHideByDefault, foRequired, foFilter});
    FState->SetMacro(QStringLiteral("STATE"));
    FState->SetDescription(QStringLiteral("Текущий статус заказа."));
    // A working copy that is neither stored nor logged. SavePrevMarks fills it, and BeforePost and
    // AfterPost compare State against it.
    FPrevState = AddEnumField(QStringLiteral("PrevState"), QStringLiteral("Предыдущий статус"),
                              {foHideByDefault, foRequired, foNoLogChanges, foNoStore});
    FPrevState->SetMacro(QStringLiteral("STATE.PREV"));
    FPrevState->SetDescription(QStringLiteral("Предыдущий статус заказа. Значение актуально "
                                              "только для события об изменении статуса."));
    // Filled by BeforePost when an edit moves the order into the cancelled state.
    FCancelledOn = AddDateField(QStringLiteral("CancelledOn"), QStringLiteral("Дата отмены заказа"),
                                {foHideByDefault}, true);
    FCancelledOn->SetMacro(QStringLiteral("CANCELLEDON"));
}

// Creates the price, what was received and the balance, then the fields that answer from other
// tables: last payment, payments by way of paying, invoices, web links, services and line names.
// The calculation of each runs later and on demand, so a source table need not be open yet, just
// looked up again when the value is asked for.
void TCustomOrders2Table::CreateOrderPriceFields()
{
    TCustomOrders1Table::CreateOrderPriceFields();
    FPrice = AddCurrencyField(QStringLiteral("Price"), QStringLiteral("Стоимость"),
                              {foFooterSummary, foShowInSelectForm});
    FPrice->SetMacro(QStringLiteral("SUMM"));
    FPrice->SetDescription(QStringLiteral("Полная стоимость заказа."));
    FPriceReceived = AddCurrencyField(QStringLiteral("PriceReceived"), QStringLiteral("Оплачено"),
                                      {foFooterSummary, foTransactionDifference, foNoDuplicate,
                                       foPositiveNegativeColoring, foShowInSelectForm});
    FPriceReceived->SetMacro(QStringLiteral("SUMMRECEIVED"));
    FPriceReceived->SetDescription(QStringLiteral("Оплаченная клиентом сумма."));
    FPrevPriceReceived = AddCurrencyField(QStringLiteral("PrevPriceReceived"),
                                          QStringLiteral("Предыдущая оплаченная сумма"),
                                          {foHidden, foNoLogChanges, foNoStore});
    FPrevPriceReceived->SetMacro(QStringLiteral("SUMMRECEIVED.PREV"));
    FPrevPriceReceived->SetDescription(
        QStringLiteral("Значение актуально только для события об изменении оплаченной суммы."));
    // The caption follows the deposit mode at the time of creation. If the setting changes later,
    // UpdateUserDataFieldsMeta renames the field and recalculates it.
    FPriceNeed = AddCurrencyField(QStringLiteral("PriceNeed"),
                                  OrdDepositModeFlag() ? QStringLiteral("Баланс")
                                                       : QStringLiteral("К оплате"),
                                  {foFooterSummary});
    FPriceNeed->SetMacro(QStringLiteral("SUMMTOPAY"));
    FPriceNeed->SetDescription(QStringLiteral("Оставшаяся к оплате сумма."));
    // Each source is asked once whether it has a value (a footer calculates
    // every order's balance).
    FPriceNeed->InitCalcByEvent({FPriceReceived, FPrice}, [this] {
        const std::optional<TMoney> need =
            OrdBalance(FPrice->IsNull() ? std::nullopt : std::optional<TMoney>(FPrice->Value()),
                       FPriceReceived->IsNull() ? std::nullopt
                                                : std::optional<TMoney>(FPriceReceived->Value()));
        // With neither a price nor a payment the cell stays empty, which differs from a balance of
        // zero on a fully paid order.
        if (need)
            FPriceNeed->SetValue(*need);
    });
    // The same by row, for a footer's sum over many orders.
    FPriceNeed->CalcByEvent()->SetMoneyByRow(
        {FPrice, FPriceReceived}, [this](qint32 ARow) -> std::optional<TMoney> {
            // Reads the cells by row number and leaves the current record where it is. It ends in
            // the same OrdBalance as the calculation above, which keeps the footer equal to the
            // sum of the cells.
            const auto at = [ARow](TTlmCurrencyField *AField) {
                return AField->HasValueAt(ARow) ? std::optional<TMoney>(AField->ValueAt(ARow))
                                                : std::nullopt;
            };
            return OrdBalance(at(FPrice), at(FPriceReceived));
        });

    // The last payment, found in the cash box.
    const QString lastPayHint =
        QStringLiteral(" Используется последний платеж, находящийся в таблице Касса.");
    FLastPaySumm =
        AddCurrencyField(QStringLiteral("LastPaySumm"), QStringLiteral("Последний платеж"),
                         {foHideByDefault, foFooterSummary, foPositiveNegativeColoring});
    FLastPaySumm->SetMacro(QStringLiteral("LASTPAYSUMM"));
    FLastPaySumm->SetDescription(QStringLiteral("Сумма последнего платежа по этому заказу.") +
                                 lastPayHint);
    FLastPaySumm->NeedModule(kOrdModuleCashbox);
    FLastPayCashMode =
        AddEnumField(QStringLiteral("LastPayCashMode"),
                     QStringLiteral("Способ оплаты последнего платежа"), {foHideByDefault});
    TCashboxTable::FillCashModeEnum(FLastPayCashMode->Enum());
    FLastPayCashMode->SetMacro(QStringLiteral("LASTPAYCASHMODE"));
    FLastPayCashMode->SetDescription(
        QStringLiteral("Способ оплаты последнего платежа по этому заказу.") + lastPayHint);
    FLastPayCashMode->NeedModule(kOrdModuleCashbox);
    // The invoices refer to the orders: only invoices made already are
    // looked up (made now, they would find the orders still in making).
    const TLookupOrRef invoice = AddLookupOrRef(
        this, QStringLiteral("LastPayInvoice"), QStringLiteral("Счет последнего платежа"),
        {foHideByDefault}, ExistingTable(this, QStringLiteral("Invoices")));
    FLastPayInvoice = invoice.ID;
    FLastPayInvoice->SetMacro(QStringLiteral("LASTPAYINVOICE"));
    invoice.SetDescription(
        QStringLiteral("Счет, по которому выполнен последний платеж по этому заказу."));
    invoice.Cell->NeedModule(kOrdModuleCashbox);
    invoice.Cell->NeedModule(kOrdModuleInvoices);
    // The clients may still be in making when the orders create their fields, so such a table is
    // accepted here.
    const TLookupOrRef client =
        AddLookupOrRef(this, QStringLiteral("LastPayBalanceClient"),
                       QStringLiteral("Последний платеж с баланса клиента"), {foHideByDefault},
                       LinkedTableOrInMaking(this, QStringLiteral("Clients")));
    FLastPayBalanceClient = client.ID;
    FLastPayBalanceClient->SetMacro(QStringLiteral("LASTPAYBALANCECLIENT"));
    client.SetDescription(QStringLiteral("Клиент, с баланса которого выполнен последний платеж по "
                                         "этому заказу или осуществлен возврат на баланс."));
    for (int module : {kOrdModuleCashbox, kOrdModuleClients, kOrdModuleClientBalance})
        client.Cell->NeedModule(module);
    TTlmDateTimeFields *lastPay =
        AddDateTimeFields(QStringLiteral("LastPay"), QStringLiteral("Дата последнего платежа"),
                          QStringLiteral("Время последнего платежа"), {foHideByDefault});
    FLastPayDate = lastPay->Date();
    FLastPayTime = lastPay->Time();
    FLastPayDate->SetMacro(QStringLiteral("LASTPAYDATE"));
    FLastPayTime->SetMacro(QStringLiteral("LASTPAYTIME"));
    lastPay->NeedModule(kOrdModuleCashbox);
    // All six fields share one calculation: whichever is asked for first makes CalcLastPay fill
    // the others too, so they describe the same payment. No source fields are named, since the
    // values come from the cash box and not from this record.
    for (TTlmField *field :
         std::initializer_list<TTlmField *>{FLastPaySumm, FLastPayCashMode, FLastPayInvoice,
                                            FLastPayBalanceClient, FLastPayDate, FLastPayTime})
        field->InitCalcByEvent({}, [this] { CalcLastPay(); });

    // The payments of the cash box, in all and by the way of payment.
    const struct {
        // The member that receives the created field. In the rows below, Mode -1 stands for
        // payments of any kind, and Module 0 for no module beyond that of the cash box.
        TTlmCurrencyField *TCustomOrders2Table::*Field;
        const char *Name;
        const char *Caption;
        const char *Macro;
        const char *What;
        int Mode;
        int Module;
    } payments[] = {
        {&TCustomOrders2Table::FCashboxPayments, "CashboxPayments", "Сумма платежей по кассе",
         "CASHBOXPAYMENTS", "", -1, 0},
        {&TCustomOrders2Table::FCashboxPaymentsCash, "CashboxPaymentsCash", "Платежи наличными",
         "CASHBOXCASHPAYMENTS", " наличными", cmCash, 0},
        {&TCustomOrders2Table::FCashboxPaymentsCard, "CashboxPaymentsCard",
         "Платежи банковской картой", "CASHBOXCARDPAYMENTS", " банковской картой", cmCard, 0},
        {&TCustomOrders2Table::FCashboxPaymentsInvoice, "CashboxPaymentsInvoice",
         "Платежи на расчетный счет", "CASHBOXINVOICEPAYMENTS", " на расчетный счет",
         cmBankTransfer, 0},
        {&TCustomOrders2Table::FCashboxPaymentsBalance, "CashboxPaymentsBalance",
         "Платежи с баланса клиента", "CASHBOXBALANCEPAYMENTS", " с баланса клиента",
         cmClientBalance, kOrdModuleClientBalance},
        {&TCustomOrders2Table::FCashboxPaymentsLoyaltyCardScores,
         "CashboxPaymentsLoyaltyCardScores", "Платежи картой лояльности",
         "CASHBOXLOYALTYCARDSCORESPAYMENTS", " баллами с карты лояльности", cmLoyaltyCard,
         kOrdModuleLoyaltyCards},
    };
    for (const auto &payment : payments) {
        TTlmCurrencyField *field =
            AddCurrencyField(QString::fromLatin1(payment.Name), QString::fromUtf8(payment.Caption),
                             {foHideByDefault, foFooterSummary});
        field->SetMacro(QString::fromLatin1(payment.Macro));
        field->SetDescription(QStringLiteral("Сумма всех платежей%1 по этому заказу, находящихся "
                                             "в таблице Касса.")
                                  .arg(QString::fromUtf8(payment.What)));
        field->NeedModule(kOrdModuleCashbox);
        if (payment.Module)
            field->NeedModule(payment.Module);
        // Field and mode are copied into the calculation, because the table of payments is local
        // and gone by the time the calculation runs.
        const int mode = payment.Mode;
        field->InitCalcByEvent({}, [this, field, mode] {
            SetFieldSum(field, CalcCashboxPayments(GetCurrentAndBindedOrders(), mode));
        });
        this->*payment.Field = field;
    }

    const TLookupOrRef agreement =
        AddLookupOrRef(this, QStringLiteral("Agreement"), QStringLiteral("Договор"),
                       {foMinor, foWidthLonger}, LinkedTable(this, QStringLiteral("Agreements")));
    FAgreement = agreement.ID;
    FAgreement->SetMacro(QStringLiteral("AGREEMENT"));
    agreement.Cell->NeedModule(kOrdModuleAgreements);
    const TLookupArrOrRefs invoices = AddLookupArrOrRefs(
        this, QStringLiteral("Invoices"), QStringLiteral("Счета"), {foHideByDefault, foRefsUnique},
        ExistingTable(this, QStringLiteral("Invoices")));
    FInvoices = invoices.IDs;
    FInvoices->SetMacro(QStringLiteral("INVOICES"));
    invoices.Cell->NeedModule(kOrdModuleInvoices);
    FInvoices->InitCalcByEvent({}, [this] { CalcInvoices(); });

    FCancelLink =
        AddStringField(QStringLiteral("CancelLink"), QStringLiteral("Страница отмены заказа"),
                       {foHideByDefault, foWebAddress});
    FCancelLink->SetMacro(QStringLiteral("WEBCANCEL"));
    FCancelLink->NeedModule(kOrdModuleWebBooking);
    // The key is a source here because it goes into the cancel link, so a changed key gives a new
    // link. The two payment links below carry the identifier alone and name just that.
    FCancelLink->InitCalcByEvent({ID(), FKey}, [this] {
        CalcWebLink(FCancelLink, QStringLiteral("/tlmcommon/cancelorder/cancelorder.php?"), true);
    });
    FPrePayLink =
        AddStringField(QStringLiteral("PrePayLink"), QStringLiteral("Страница внесения предоплаты"),
                       {foHideByDefault, foWebAddress});
    FPrePayLink->SetMacro(QStringLiteral("PREPAYLINK"));
    FPrePayLink->NeedModule(kOrdModuleWebPayments);
    FPrePayLink->InitCalcByEvent({ID()}, [this] {
        CalcWebLink(FPrePayLink, QStringLiteral("/tlmpayment/paylink.php?kind=prepay&"), false);
    });
    FPayLink =
        AddStringField(QStringLiteral("PayLink"), QStringLiteral("Страница полной оплаты заказа"),
                       {foHideByDefault, foWebAddress});
    FPayLink->SetMacro(QStringLiteral("PAYLINK"));
    FPayLink->NeedModule(kOrdModuleWebPayments);
    FPayLink->InitCalcByEvent({ID()}, [this] {
        CalcWebLink(FPayLink, QStringLiteral("/tlmpayment/paylink.php?"), false);
    });

    // Only the link to the services is set up here. The values come from CalcServiceJobs, which
    // reads the lines of the order.
    const TLookupArrOrRefs serviceJobs = AddLookupArrOrRefs(
        this, QStringLiteral("ServiceJobs"), QStringLiteral("Заказанные услуги и товары"),
        {foHideByDefault, foRefsUnique}, LinkedTable(this, ServicesTableName()));
    FServiceJobs = serviceJobs.IDs;
    FServiceJobs->SetMacro(QStringLiteral("SERVICEJOBS"));
    serviceJobs.Cell->NeedModule(ModuleServices);
    FServiceJobs->InitCalcByEvent({}, [this] { CalcServiceJobs(); });
    FServicesPrice = AddCurrencyField(QStringLiteral("ServicesPrice"),
                                      QStringLiteral("Стоимость услуг и товаров"),
                                      {foHideByDefault, foFooterSummary});
    FServicesPrice->SetMacro(QStringLiteral("SERVICESSUMM"));
    FServicesPrice->SetDescription(
        QStringLiteral("Суммарная стоимость всех услуг и товаров в заказе."));
    FServicesPrice->NeedModule(ModuleServices);
    // FPrice is named as the source although the sum does not read it. The price calculation
    // writes the lines, so a new price is the sign that their sum has to be taken again.
    FServicesPrice->InitCalcByEvent({FPrice}, [this] {
        auto *services =
            dynamic_cast<TCustomJobsTable *>(ExistingTable(this, QStringLiteral("OrderServices")));
        if (services && services->Active())
            SetFieldSum(FServicesPrice, services->CalcSumm(GetCurrentAndBindedOrders()));
    });

    FJobNames =
        AddStringField(QStringLiteral("JobNames"),
                       QStringLiteral("Наименования всех компонентов заказа"), {foHideByDefault});
    FJobNames->SetMacro(QStringLiteral("JOBNAMES"));
    FJobNames->SetDescription(
        QStringLiteral("Наименования всех компонентов заказа одной строкой через запятую."));
    FJobCount =
        AddIntegerField(QStringLiteral("JobCount"), QStringLiteral("Число компонентов заказа"),
                        {foHideByDefault}, kOrdMinInt, kOrdMaxInt);
    FJobCount->SetMacro(QStringLiteral("JOBCOUNT"));
    FJobCount->SetDescription(QStringLiteral("Число компонентов заказа."));
    // Null for a table that is not a TOrdersTable. Both fields below then stay empty, as they do
    // without an installed summary procedure.
    auto *orders = dynamic_cast<TOrdersTable *>(this);
    FJobNames->InitCalcByEvent({}, [this, orders] {
        if (orders && OrdJobsSummaryProc())
            FJobNames->SetValue(OrdJobsSummaryProc()(orders).Names.join(QStringLiteral(", ")));
    });
    // Counts the same list that JobNames joins: lines A, B and C give "A, B, C" and 3.
    // ResetJobsCalculated has to drop both together.
    FJobCount->InitCalcByEvent({}, [this, orders] {
        if (orders && OrdJobsSummaryProc())
            FJobCount->SetValue(int(OrdJobsSummaryProc()(orders).Names.size()));
    });
}

void TCustomOrders2Table::CreateOrderUnderFields()
{
    TCustomOrders1Table::CreateOrderUnderFields();
    const TLookupOrRef card =
        AddLookupOrRef(this, QStringLiteral("LoyaltyCard"), QStringLiteral("Карта лояльности"),
                       {foMinor}, LinkedTable(this, QStringLiteral("LoyaltyCards")));
    FLoyaltyCard = card.ID;
    card.Cell->NeedModule(kOrdModuleLoyaltyCards);
}

// Calls AProc for each payment of the orders with that payment as the cash box's current record.
// Without an active cash box AProc is not called at all, so callers must be able to tell that case
// by their own starting values.
void TCustomOrders2Table::ForEachPaymentOf(const TIDs &AOrders,
                                           const std::function<void(TCashboxTable *)> &AProc)
{
    TCashboxTable *cashbox = OrdCashbox(this);
    if (!cashbox)
        return;
    // Covers both the row list and the loop, since the row numbers lose their meaning once the
    // table changes.
    TTableReadLock lock(cashbox);
    for (qint32 row : FPayments.Rows(cashbox, cashbox->Order(), AOrders)) {
        cashbox->SetCurrentRecordIndex(row);
        AProc(cashbox);
    }
}

TCashboxTable *TCustomOrders2Table::PaymentsByOrder(const QHash<TID, QList<qint32>> *&ARows)
{
    TCashboxTable *cashbox = OrdCashbox(this);
    // Points into the index kept in FPayments: the caller does not own it and should not hold it
    // beyond a change of the cash box. It is null exactly when the returned table is null. No lock
    // is taken here, so reading the rows is up to the caller's own lock.
    ARows = cashbox ? &FPayments.All(cashbox, cashbox->Order()) : nullptr;
    return cashbox;
}

void TCustomOrders2Table::CalcLastPay()
{
    qint32 last = -1;
    TDateTime lastMoment = 0;
    TCashboxTable *cashbox = nullptr;
    ForEachPaymentOf(GetCurrentAndBindedOrders(), [&](TCashboxTable *ACashbox) {
        cashbox = ACashbox;
        const TDateTime moment = ACashbox->CurrentDateTime();
        // The first payment is taken whatever its moment, so a zero moment counts too. After it
        // only a strictly later one wins: with row 5 at 10:00 and rows 7 and 9 both at 12:00, row
        // 7 is kept.
        if (last < 0 || moment > lastMoment) {
            last = ACashbox->CurrentRecordIndex();
            lastMoment = moment;
        }
    });
    // An order without payments, or no cash box at all, leaves the six fields empty. Past this
    // line the cashbox pointer is known to be set.
    if (last < 0)
        return;
    // The lock of the search ended with it and the current record stands on the last row visited,
    // so the lock is taken again and the found row made current.
    TTableReadLock lock(cashbox);
    cashbox->SetCurrentRecordIndex(last);
    FLastPaySumm->SetAsVariant(cashbox->Money()->AsVariant());
    FLastPayCashMode->SetAsVariant(cashbox->CashMode()->AsVariant());
    FLastPayInvoice->SetValue(cashbox->Invoice()->Value());
    // The cash box may have no client field; an empty identifier is set then.
    FLastPayBalanceClient->SetValue(cashbox->Client() ? cashbox->Client()->Value() : TID());
    FLastPayDate->SetAsVariant(cashbox->CreateDateTime()->Date()->AsVariant());
    FLastPayTime->SetAsVariant(cashbox->CreateDateTime()->Time()->AsVariant());
}

TNullableMoney TCustomOrders2Table::CalcCashboxPayments(const TIDs &AOrders, int ACashMode)
{
    TNullableMoney sum;
    ForEachPaymentOf(AOrders, [&](TCashboxTable *ACashbox) {
        // A negative mode takes each payment. The sum stays empty when no payment matched, so a
        // way of paying that was not used shows as blank and not as zero.
        if (ACashMode < 0 || ACashbox->CashMode()->Value() == ACashMode)
            AddFieldValue(sum, ACashbox->Money());
    });
    return sum;
}

void TCustomOrders2Table::CalcInvoices()
{
    auto *invoices =
        dynamic_cast<TInvoicesTable *>(ExistingTable(this, QStringLiteral("Invoices")));
    if (!invoices || !invoices->Active())
        return;
    QList<TTlmCustomRefField *> fields;
    // Invoices can have several fields that refer to orders of different tables. Only those
    // pointing at this table count, since an identifier from another one must not be compared with
    // ours.
    for (TTlmCustomRefField *field : invoices->Orders())
        if (field->RefTo() == this)
            fields.append(field);
    if (fields.isEmpty())
        return;
    const TIDs group = GetCurrentAndBindedOrders();
    TIDs found;
    TTableReadLock lock(invoices);
    invoices->ForEachRead(
        [&] {
            for (TTlmCustomRefField *field : fields)
                for (const TID &id : field->GetIDs())
                    if (group.contains(id)) {
                        found.append(invoices->Cur());
                        // Ends the work on this invoice and not the pass, so an invoice naming two
                        // orders of the group, or one order twice, is added once.
                        return;
                    }
        },
        feoNoSetWaitCursor);
    // Reached also when nothing was found, which sets an empty list. The early returns above leave
    // the field without a value.
    FInvoices->SetValue(found);
}

// The parameters are appended directly to APath, which therefore has to end in "?" or "&".
// AWithKey adds the order's key as a second parameter.
void TCustomOrders2Table::CalcWebLink(TTlmStringField *AField, const QString &APath, bool AWithKey)
{
    const QString host = OrdWebLinksHost();
    // Each of these conditions leaves the field empty, and so shows no half-built link: no host,
    // links switched off for the session, or a record without an identifier yet.
    if (host.isEmpty() || !ApplicationSession()->ShowWebLinks() || Cur().isEmpty())
        return;
    // The whole identifier and the key are encoded, so that an account name
    // with a blank, "&" or "#" neither breaks the link nor adds parameters.
    const QString account = DataBase() ? DataBase()->Account() : QString();
    // The same text as OrderQRCodeText gives. After encoding, its colons read %3A.
    const QString global = QStringLiteral("Tellomar:") + account + QLatin1Char(':') + Cur();
    QString link = QStringLiteral("https://") + host + APath + QStringLiteral("global_order_id=") +
                   QString::fromLatin1(QUrl::toPercentEncoding(global));
    if (AWithKey)
        link += QStringLiteral("&order_key=") +
                QString::fromLatin1(QUrl::toPercentEncoding(FKey->Value()));
    AField->SetValue(link);
}

// Collects the services of the group in line order, each once: lines for S1, S2 and S1 give S1 and
// S2. Lines without a service are passed over.
void TCustomOrders2Table::CalcServiceJobs()
{
    auto *lines = dynamic_cast<TCustomServiceJobsTable *>(
        ExistingTable(this, QStringLiteral("OrderServices")));
    if (!lines || !lines->Active())
        return;
    TIDs services;
    TTableReadLock lock(lines);
    for (qint32 row : lines->LinesOf(GetCurrentAndBindedOrders())) {
        lines->SetCurrentRecordIndex(row);
        const TID service = lines->Service()->Value();
        if (!service.isEmpty() && !services.contains(service))
            services.append(service);
    }
    FServiceJobs->SetValue(services);
}

// Draws a random key that is not in use and reserves it. The kept set of keys is built at the
// first call after a load, so later calls do not read the whole table again.
QString TCustomOrders2Table::GenerateNextOrderKey()
{
    const int length = GetOrderKeyLength();
    // Becomes ten to the power of the length: length 4 gives 10000 and keys from 0001 to 9999. The
    // product has to fit 64 bits, which holds up to a length of 18.
    qint64 limit = 1;
    for (int i = 0; i < length; ++i)
        limit *= 10;
    // The rows are read by number under the read lock, which leaves the current record alone. The
    // flag is set last, so a pass broken off by an exception is made again next time.
    if (!FKeyIndexBuilt) {
        TTableReadLock lock(this);
        TTlmField::PrepareWholePass({FKey});
        const qint32 count = RecordCount();
        FKeyIndex.clear();
        FKeyIndex.reserve(count);
        for (qint32 row = 0; row < count; ++row)
            FKeyIndex.insert(FKey->TextAt(row));
        FKeyIndexBuilt = true;
    }
    qint64 taken = 0;
    // The size is a cheap first test: with fewer keys than numbers, one must be free and nothing
    // is counted. Otherwise only keys of the present length count, as longer or shorter ones from
    // another setting block no number.
    if (qint64(FKeyIndex.size()) >= limit - 1)
        for (const QString &used : std::as_const(FKeyIndex))
            if (used.size() == length)
                ++taken;
    // With all numbers taken the drawing loop below would run forever, so the search ends here
    // with an error. For length 4 that is at 9999 keys.
    if (taken >= limit - 1)
        throw Exception(QStringLiteral("Все номера заказов заняты: новый номер заказа получить "
                                       "невозможно."));
    std::uniform_int_distribution<qint64> draw(1, limit - 1);
    QString key;
    // The number is padded with zeros to the full length, so 42 becomes "0042". A key in use is
    // drawn again, which takes more attempts as the numbers fill up.
    do
        key = QStringLiteral("%1").arg(draw(OrdKeyGenerator()), length, 10, QLatin1Char('0'));
    while (FKeyIndex.contains(key));
    // Taken at once, so that two keys drawn before the next post differ.
    FKeyIndex.insert(key);
    LogInfo(QStringLiteral("Orders.GenerateNextOrderKey ") + key);
    return key;
}

// The current order comes first, then those bound to it. Payments, invoices and services are
// gathered over this group, so bound orders show the values of the whole group. The current record
// must be a valid order.
TIDs TCustomOrders2Table::GetCurrentAndBindedOrders()
{
    TIDs ids{Cur()};
    ids += GetBindedOrdersForCurrent();
    return ids;
}

void TCustomOrders2Table::ResetJobsCalculated(const TID &AOrder)
{
    // Held during the whole method, since Locate moves the current record to the order being
    // reset.
    TTableUpdateLock lock(this, true);
    if (AOrder.isEmpty()) {
        FJobNames->ResetAllValuesCalculated();
        FJobCount->ResetAllValuesCalculated();
        return;
    }
    // An order no longer in the table has nothing to reset.
    if (!Locate(AOrder))
        return;
    FJobNames->ResetCurValueCalculated();
    FJobCount->ResetCurValueCalculated();
}

void TCustomOrders2Table::BeforePost(qint32 AInsertingIndex, qint32 AEditingIndex)
{
    TCustomOrders1Table::BeforePost(AInsertingIndex, AEditingIndex);
    if (LoadingDuplicatingOrImporting() || AInsertingIndex >= 0 || AEditingIndex < 0)
        return;
    // The date is set at the step into the cancelled state, so later edits of a cancelled order
    // keep the first date. Set before the post, it is stored together with the new state. An order
    // inserted as cancelled gets no date here, because inserts returned above.
    if (FState->Value() != FPrevState->Value() && FState->Value() == osCancelled)
        FCancelledOn->SetValue(LocalDateToday());
}

void TCustomOrders2Table::AfterLoad()
{
    TCustomOrders1Table::AfterLoad();
    // The loaded records may hold other keys. Dropping the flag is enough, as the next drawing
    // clears the set and fills it again.
    FKeyIndexBuilt = false;
}

void TCustomOrders2Table::AfterPost(qint32 AInsertingIndex, qint32 AEditingIndex)
{
    TCustomOrders1Table::AfterPost(AInsertingIndex, AEditingIndex);
    // A posted key stays taken until the next load, also when a later post
    // or a delete frees it: the kept keys only ever hold too many.
    if (FKeyIndexBuilt)
        FKeyIndex.insert(FKey->Value());
    // Stands after the key was noted, because a loaded or inserted order takes up its key as well,
    // while the state event below belongs to edits of existing orders.
    if (LoadingDuplicatingOrImporting() || AInsertingIndex >= 0 || AEditingIndex < 0)
        return;
    // FPrevState must still hold the state from before the edit; if it were refreshed before this
    // point, no change would be seen.
    if (FState->Value() != FPrevState->Value())
        CurrentOrderStateChanged();
}

// Raises the trigger event first and then informs the job tables. The former caption is copied to
// a string beforehand, so the macro does not read it from the field when the event is filled.
void TCustomOrders2Table::CurrentOrderStateChanged()
{
    const TEnumItem *prev = FPrevState->Enum().ItemByID(FPrevState->Value());
    const QString prevCaption = prev ? prev->Caption() : QString();
    CallTriggerForCurrent(
        TriggerOrderStateChanged, tepkAutomatic, [prev, prevCaption](TTriggerEventParams &AParams) {
            // The macro is added only if the former state is a known item; otherwise the message
            // goes out without it.
            if (prev)
                AParams.AddMacros()->Add(QStringLiteral("PREVSTATE"), prevCaption);
        });
    // Read once before the loop, so each table is given the same order even if a handler moves the
    // current record.
    const TID order = Cur();
    // Goes through all tables of the database and not just the order's own lines, so any table
    // derived from TCustomJobsTable is told, whichever orders it belongs to.
    if (TTlmCustomDataBase *db = DataBase())
        for (int i = 0; i < db->TableCount(); ++i)
            if (auto *jobs = dynamic_cast<TCustomJobsTable *>(db->Tables(i)))
                jobs->OrderStateChanged(order);
}

void TCustomOrders2Table::SavePrevMarks()
{
    TCustomOrders1Table::SavePrevMarks();
    if (LoadingDuplicatingOrImporting())
        return;
    // Copied as variants, so an empty value stays empty and is not turned into zero.
    FPrevState->SetAsVariant(FState->AsVariant());
    FPrevPriceReceived->SetAsVariant(FPriceReceived->AsVariant());
}

void TCustomOrders2Table::DuplicateFieldValue(TTlmField *AField, TVariant &AValue)
{
    TCustomOrders1Table::DuplicateFieldValue(AField, AValue);
    // The key identifies one order, so a copy gets a new one in place of the value the base
    // prepared. The generator reserves it at once, so several copies made in a row differ.
    if (AField == FKey)
        AValue = GenerateNextOrderKey();
}

void TCustomOrders2Table::UpdateUserDataFieldsMeta()
{
    TCustomOrders1Table::UpdateUserDataFieldsMeta();
    // Starts from the present mode, which stays in force without a settings record or without the
    // field. A field that exists but has no value switches the mode off.
    bool deposit = OrdDepositModeFlag();
    OrdWithGen([&](TGenTable *AGen) {
        if (TTlmBooleanField *mode = AGen->OrdersDepositMode())
            deposit = mode->HasValue() && mode->Value();
    });
    // Most calls bring no change; returning here avoids recalculating the balance of every order.
    if (deposit == OrdDepositModeFlag())
        return;
    // Set before the reset, because the recalculation reads the flag to choose the sign.
    OrdDepositModeFlag() = deposit;
    FPriceNeed->SetCaption(deposit ? QStringLiteral("Баланс") : QStringLiteral("К оплате"));
    FPriceNeed->ResetAllValuesCalculated();
}

void TCustomOrders2Table::CurrentFillMacros(TMacros *AMacros)
{
    TCustomOrders1Table::CurrentFillMacros(AMacros);
    // The picture and the row sets below are of no use as plain values, so that mode ends with
    // what the base filled.
    if (AMacros->FillMode() == mfmPlainValues)
        return;
    // The picture is made when the macro is asked for and not while filling. Without an installed
    // procedure it gives an empty string.
    AMacros->AddPictureCur(
        QStringLiteral("ORDERQRCODE"), this,
        QStringLiteral("QR-код для быстрого поиска заказа в мобильном приложении Tellomar"),
        [this]() -> QString {
            if (!OrdQRCodeImageProc())
                return QString();
            const QString account = DataBase() ? DataBase()->Account() : QString();
            return OrdQRCodeImageProc()(OrderQRCodeText(account, Cur()), 6);
        });
    // When the macros are merely being defined there is no order to speak of, so an empty
    // identifier is passed and the current record is not read.
    const TID order = AMacros->FillMode() != mfmDefine ? Cur() : TID();
    TCashboxTable *cashbox = OrdCashbox(this);
    TTlmRefField *source = nullptr;
    // The payments are offered only to a user who may read the cash box. Of its source fields the
    // one referring to this table is needed; without it the macro is not added.
    if (cashbox && cashbox->CheckReadAccess(false))
        for (TTlmRefField *field : cashbox->Sources())
            if (field->RefTo() == this)
                source = field;
    if (source)
        AMacros->AddRows(QStringLiteral("PAYMENTS"),
                         TTableMacroRows::CreateCur(
                             cashbox, order,
                             [cashbox, source](const TID &AOrder) {
                                 TIDs rows;
                                 // A full pass that takes payments of this very order. Bound
                                 // orders are not included, unlike in the payment fields and in
                                 // the service rows below.
                                 cashbox->ForEachRead(
                                     [&] {
                                         if (source->Value() == AOrder)
                                             rows.append(cashbox->Cur());
                                     },
                                     feoNoSetWaitCursor);
                                 return cashbox->SortIDs(rows);
                             },
                             false),
                         QStringLiteral("Платежи по этому заказу, находящиеся в таблице Касса"));
    auto *services = dynamic_cast<TCustomServiceJobsTable *>(
        ExistingTable(this, QStringLiteral("OrderServices")));
    if (services && services->Active() && services->CheckReadAccess(false))
        AMacros->AddRows(QStringLiteral("SRJOBS"),
                         TTableMacroRows::CreateCur(
                             services, order,
                             [this, services](const TID &AOrder) {
                                 // The group is worked out in its own block, so the lock on the
                                 // orders is released before the services are locked. An order
                                 // that cannot be found leaves the group empty.
                                 TIDs group;
                                 {
                                     TTableReadLock lock(this);
                                     if (Locate(AOrder))
                                         group = GetCurrentAndBindedOrders();
                                 }
                                 TIDs lines;
                                 TTableReadLock lock(services);
                                 // Rows come in table order and are turned into identifiers, which
                                 // SortIDs then arranges.
                                 for (qint32 row : services->LinesOf(group)) {
                                     services->SetCurrentRecordIndex(row);
                                     lines.append(services->Cur());
                                 }
                                 return services->SortIDs(lines);
                             },
                             false),
                         QStringLiteral("Услуги и товары в заказе"));
}

// ---------------------------------------------------------------- registration

void RegisterOrdersTable()
{
    // The registration may be asked for more than once; repeated entries in the descriptors,
    // events and modules are avoided by this flag.
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    TableDescriptors().Add(&OrdersTable, TableCreatorOf<TOrdersTable>(),
                           TTlmTableOptions(etoAllowTune) | etoUseMarksTable | etoUsePrevMarks |
                               etoArchiving | etoAttachedFiles | etoUseInFacadeSearch |
                               etoShowFacadeSearchFilterButton | etoUseAccessCanRestrictBy,
                           QStringLiteral("Orders"), QStringLiteral("O"));
    // The line tables refer to the orders, so registering the orders brings them along, and no
    // separate call is needed.
    RegisterOrderLinesTables();

    TTriggerEvents &events = TriggerEvents();
    const TTriggerEventOptions options =
        TTriggerEventOptions(meoMultiPersons) | meoServices | meoPrePayState | meoPayState;
    // Registered apart from the list below, since it is the one event here that also carries
    // meoRecordCreation.
    events.Add(&OrdersTable, TriggerOrderCreated, QStringLiteral("Создан заказ"),
               options | meoRecordCreation);
    const struct {
        int ID;
        const char *Caption;
    } orderEvents[] = {
        {TriggerOrderPeriodChanged, "Изменен период заказа"},
        {TriggerOrderPrePriceChanged, "Изменено значение требуемой предоплаты в заказе"},
        {TriggerOrderPriceReceivedChanged, "Изменена оплаченная сумма в заказе"},
        {TriggerOrderCashPayment, "Получена оплата наличными"},
        {TriggerOrderCardPayment, "Получена оплата по банковской карте"},
        {TriggerOrderBankPayment, "Получен безналичный перевод"},
        {TriggerOrderPrePaid, "Предоплата в заказе погашена"},
        {TriggerOrderPaid, "Заказ полностью оплачен"},
        {TriggerOrderStarted, "Заказ стартовал"},
        {TriggerOrderFinished, "Заказ завершился"},
        {TriggerOrderCancelled, "Заказ аннулирован"},
        {TriggerOrderDeleting, "Удаление заказа"},
        {TriggerOrderStateChanged, "Изменился статус заказа"},
    };
    // These events share the same options. One added to the list needs its identifier and caption
    // there and nothing more; the marks event after the loop stands alone because it takes no
    // options.
    for (const auto &event : orderEvents)
        events.Add(&OrdersTable, event.ID, QString::fromUtf8(event.Caption), options);
    events.Add(&OrdersTable, TriggerOrderMarksChanged, QStringLiteral("Изменились метки заказа"));

    TModuleDescriptors &modules = ModuleDescriptors();
    modules.Add(0, ModuleHourlyOrders, 240, 85, QStringLiteral("Почасовые заказы"),
                QStringLiteral("Поддержка почасовых заказов. Выбор не только даты начала и "
                               "окончания заказа, но и времени вплоть до минут."),
                QString(), {}, nullptr, [] {
                    // Tells whether the module is in use: one order with a time of arrival or
                    // departure is enough. Without an orders table the answer is no.
                    TOrdersTable *orders = Orders();
                    if (!orders)
                        return false;
                    bool used = false, stop = false;
                    orders->ForEachRead(
                        [&] {
                            // Setting stop ends the pass at the first such order, so the rest of
                            // the table is not read.
                            if (orders->TimeFrom()->HasValue() || orders->TimeTo()->HasValue())
                                used = stop = true;
                        },
                        feoNoSetWaitCursor, stop);
                    return used;
                });
    modules.Add(0, ModuleMonthlyOrders, 242, 85, QStringLiteral("Помесячные заказы"),
                QStringLiteral("Поддержка заказов, продолжительность которых измеряется "
                               "месяцами. Ввод помесячных прайсов."),
                QString(), {}, nullptr, [] {
                    TOrdersTable *orders = Orders();
                    if (!orders)
                        return false;
                    // Locate1 moves the current record, so the lock is held around it. One order
                    // whose time mode is 2 makes the module count as used.
                    TTableReadLock lock(orders);
                    return orders->Locate1(orders->TimeMode(), TVariant(2));
                });
    // This module and the next are registered without a check of use, unlike the two before them.
    modules.Add(0, ModuleDeposits, 250, 23, QStringLiteral("Залоги"),
                QStringLiteral("Учет обеспечительных платежей и материальных залогов. Например, "
                               "клиент должен оставлять определенную сумму или документы на "
                               "время бронирования. Для каждой позиции можно настроить сумму "
                               "обеспечительного платежа."),
                QString(), {});
    modules.Add(0, ModuleOrdersProlong, 970, 5, QStringLiteral("Автоматическое продление заказов"),
                QStringLiteral("Автоматическое продление заказов, которые близки к завершению. "
                               "Возможность задается для каждого заказа отдельно."),
                QStringLiteral("ordersprolong"), {});
}

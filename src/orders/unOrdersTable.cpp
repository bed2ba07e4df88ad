/*
 * Builds the orders table in three layers of classes and answers questions about the current
 * order, such as its period, its linked parts and its guests. CreateFields of the first layer
 * fixes the sequence of face, price and under-fields; the deeper layers override these steps, call
 * the inherited one first and then add their own. Calculated fields get lambdas that read other
 * fields of the current record when they run. The period methods work on the record the table
 * stands on, so the caller has to locate the order first. A change of data marks the figures other
 * tables derive from orders for recalculation.
 */
#include "orders/unOrdersTable.h"

#include "base/cuLocalization.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/tables/unTlmTableLocks.h"
#include "model/persons/unBuildingsTables.h"
#include "model/persons/unClientsTable.h"
#include "model/persons/unCustomPersonsTable.h"
#include "model/persons/unEmployeesTables.h"
#include "model/settings/unLookupFields.h"
#include "model/settings/unRoomsTables.h"
#include "model/settings/unTableLinks.h"

#include <cmath>

TTlmTable *OrdersTable = nullptr;

namespace
{

constexpr int kWebBooking = 1;
constexpr int kChannelManager = 2048;
constexpr int kHourly = 32768;
constexpr int kAutoProlong = 32775;
constexpr int kClients = 16777216;
constexpr int kPartners = 32;
constexpr int kBuildings = 128;
constexpr int kAdvertisingCampaigns = 590;
constexpr int kPromouters = 8388607;
constexpr qint32 kOrdersMinInt = std::numeric_limits<qint32>::min();
constexpr qint32 kOrdersMaxInt = std::numeric_limits<qint32>::max();
constexpr TLocalizedString sOrdersName{u"Name", u"Наименование"};
constexpr TLocalizedString sOrdersOrders{u"Orders", u"Заказы"};
constexpr TLocalizedString sClients{u"Clients", u"Клиенты"};

// Times are fractions of a day, so 0.5 is noon. Index 0 is the arrival and 1 the departure; no
// other index is allowed, as nothing checks it.
TDateTime &DefaultTime(int AIndex)
{
    static TDateTime times[2] = {0.5, 0.5};
    return times[AIndex];
}

} // namespace

TDateTime OrdersDefaultArrivalTime()
{
    return DefaultTime(0);
}

TDateTime OrdersDefaultDepartureTime()
{
    return DefaultTime(1);
}

// CurrentPeriod reads these times on each call, so a change shows in periods computed afterwards,
// also for existing orders that have no time of their own.
void SetOrdersDefaultTimes(TDateTime AArrival, TDateTime ADeparture)
{
    DefaultTime(0) = AArrival;
    DefaultTime(1) = ADeparture;
}

// ---------------------------------------------------------------- bases

TCustomOrders1Table::TCustomOrders1Table()
{
    SetSelectRecordOnFirstShowing(srfsLastAdded);
    SetImageIndex40(42);
}

void TCustomOrders1Table::CreateFields()
{
    TTlmTable::CreateFields();
    FFullName = AddStringField(QStringLiteral("FullName"), LoadLocalizedString(sOrdersName),
                               {foHideByDefault, foWidthLong});
    FFullName->SetMacro(QStringLiteral("NAME"));
    SetDisplayNameField(FFullName);
    // The three steps must keep this sequence: the under-fields of TOrdersTable use the locations
    // field, which its face step creates.
    CreateOrderFaceFields();
    CreateOrderPriceFields();
    CreateOrderUnderFields();
    AddNotesField();
    AddCreateDateTimeFields(QStringLiteral("Дата оформления"), QStringLiteral("Время оформления"));
    // The options are added to those the fields already have, so nothing set by the inherited code
    // is lost.
    CreateDateTime()->Date()->SetOptions(CreateDateTime()->Date()->Options() +
                                         TTlmFieldOptions{foMinor, foRequired, foFilter,
                                                          foShowInSelectForm});
    CreateDateTime()->Time()->SetOptions(CreateDateTime()->Time()->Options() +
                                         TTlmFieldOptions{foMinor, foRequired, foShowInSelectForm});
    // The seller's tables are made first, so that the seller fields are
    // lookups.
    TTlmTable *persons = LinkedTable(this, QStringLiteral("Persons"));
    // Called only for its effect of making the table; the result is not needed.
    LinkedTable(this, QStringLiteral("Partners"));
    if (persons)
        AddOwnerFields();
    // Either field can be missing, for example when there is no persons table and AddOwnerFields
    // was not called. The shared grouping caption puts employee and partner sellers under one
    // heading.
    for (TTlmLookupField *owner : {OwnerEmployee(), OwnerPartner()})
        if (owner) {
            owner->ID()->SetOptions(owner->ID()->Options() + foFilter);
            owner->ID()->SetGroupingCaption(QStringLiteral("Реализатор"));
        }
    if (persons)
        AddEditorsField();
    // Date comes before time, so orders made on one day are sorted by their time. Both fields have
    // to exist by now.
    SetSortFieldsByDefault({CreateDateTime()->Date(), CreateDateTime()->Time()});
}

void TCustomOrders1Table::BeforeAddCreateDateTimeFields(QString &ANamePrefix,
                                                         QString &ADateCaption,
                                                         QString &ATimeCaption,
                                                         TTlmFieldOptions &AOptions)
{
    TTlmTable::BeforeAddCreateDateTimeFields(ANamePrefix, ADateCaption, ATimeCaption, AOptions);
    // Set after the inherited call, which may fill in its own prefix; the captions are left as
    // they come.
    ANamePrefix = QStringLiteral("Sale");
}

void TCustomOrders1Table::BeforeAddOwnerEmployeeField(QString &AName, QString &ACaption,
                                                       TTlmFieldOptions &AOptions)
{
    TTlmTable::BeforeAddOwnerEmployeeField(AName, ACaption, AOptions);
    // The inherited call runs first so that these values replace its own; the options it chose are
    // kept.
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
    // Only the caption and one option change here; the field keeps the inherited name.
    ACaption = QStringLiteral("Реализатор");
    AOptions.Include(foMinor);
}

void TCustomOrders2Table::CreateOrderFaceFields()
{
    TCustomOrders1Table::CreateOrderFaceFields();
    FKey = AddStringField(QStringLiteral("Key"), QStringLiteral("Номер заказа"),
                          {foReadOnly, foRequired, foKey, foFixed, foUseInFacadeSearch,
                           foShowInEditFormCaption, foWidthSmall, foShowInSelectForm});
    FKey->SetMacro(QStringLiteral("ORDERKEY"));
    // The key length is put into the description when the field is created, so the text does not
    // follow a later change of it.
    FKey->SetDescription(QStringLiteral("%1-значный номер заказа генерируется случайным образом.")
                             .arg(GetOrderKeyLength()));
    // The enumeration is left empty here; each derived table adds the states it supports.
    FState = AddEnumField(QStringLiteral("State"), QStringLiteral("Статус"),
                          {foHideByDefault, foRequired, foFilter});
    FState->SetMacro(QStringLiteral("STATE"));
    FState->SetDescription(QStringLiteral("Текущий статус заказа."));
}

void TCustomOrders2Table::CreateOrderPriceFields()
{
    TCustomOrders1Table::CreateOrderPriceFields();
    FPrice = AddCurrencyField(QStringLiteral("Price"), QStringLiteral("Стоимость"),
                              {foFooterSummary, foShowInSelectForm});
    FPrice->SetMacro(QStringLiteral("SUMM"));
    FPrice->SetDescription(QStringLiteral("Полная стоимость заказа."));
    // Kept as a separate amount beside the full price, each with its own footer total.
    FPriceReceived = AddCurrencyField(QStringLiteral("PriceReceived"), QStringLiteral("Оплачено"),
                                      {foFooterSummary, foTransactionDifference, foNoDuplicate,
                                       foPositiveNegativeColoring, foShowInSelectForm});
    FPriceReceived->SetMacro(QStringLiteral("SUMMRECEIVED"));
    FPriceReceived->SetDescription(QStringLiteral("Оплаченная клиентом сумма."));
}

// ---------------------------------------------------------------- orders

TOrdersTable::TOrdersTable()
{
    SetImageIndex(42);
    SetTableCaption(LoadLocalizedString(sOrdersOrders));
    SetTableDescription(QStringLiteral("Таблица содержит данные об использовании апартаментов: "
                                       "бронирования, проживание гостей, оплата."));
    SetFacadeSearchOrder(100);
}

void TOrdersTable::CreateOrderFaceFields()
{
    TCustomOrders2Table::CreateOrderFaceFields();
    // The states first: a table made while the orders are being made copies
    // them.
    TEnum &states = State()->Enum();
    states.Add(osTemporary, 150, QStringLiteral("Временный заказ")).NeedModule(kWebBooking);
    // Either of the two modules is enough for this state, while the temporary one above needs web
    // booking itself.
    states.Add(osUnprocessed, 74, QStringLiteral("Необработанный заказ"))
        .NeedAnyModule({kWebBooking, kChannelManager});
    states.Add(osReserved, 57, QStringLiteral("Бронь"));
    states.Add(osLiving, 42, QStringLiteral("Проживание"));
    states.Add(osDeparted, 64, QStringLiteral("Выезд"));
    states.Add(osCancelled, 63, QStringLiteral("Аннулированный"));
    states.Add(osRepair, 52, QStringLiteral("Ремонт"));

    FDateFrom = AddDateField(
        QStringLiteral("DateFrom"), QStringLiteral("Дата заезда"),
        {foRequired, foFilter, foDateFuture, foDateIsPeriodStart, foShowInSelectForm}, true);
    FDateFrom->SetMacro(QStringLiteral("DATEFROM"));
    FTimeFrom = AddTimeField(QStringLiteral("TimeFrom"), QStringLiteral("Время заезда"), {foMinor});
    FTimeFrom->SetMacro(QStringLiteral("TIMEFROM"));
    FTimeFrom->NeedModule(kHourly);
    // Unlike the arrival date, the departure date is not marked as required.
    FDateTo =
        AddDateField(QStringLiteral("DateTo"), QStringLiteral("Дата выезда"),
                     {foFilter, foDateFuture, foDateIsPeriodFinish, foShowInSelectForm}, true);
    FDateTo->SetMacro(QStringLiteral("DATETO"));
    FTimeTo = AddTimeField(QStringLiteral("TimeTo"), QStringLiteral("Время выезда"), {foMinor});
    FTimeTo->SetMacro(QStringLiteral("TIMETO"));
    FTimeTo->NeedModule(kHourly);
    FDays = AddIntegerField(QStringLiteral("Days"), QStringLiteral("Число дней в заказе"),
                            {foHideByDefault, foFooterSummary}, kOrdersMinInt, kOrdersMaxInt);
    FDays->SetMacro(QStringLiteral("ORDERDAYS"));
    FDays->SetDescription(QStringLiteral("Число дней в заказе (с учетом других частей заказа, "
                                         "если заказ разделен на части)."));
    // Sums the days of the order and of all parts linked to it, so each part of a divided order
    // shows the same total. The lambda reads the locations and the link fields, which are created
    // further on, so it can run only once all fields exist.
    FDays->InitCalcByEvent({FDateFrom, FDateTo}, [this] {
        int days = 0;
        GetCurrentAndBindedOrdersEx(nullptr, &days);
        FDays->SetValue(days);
    });

    // One field holds several locations of an order. CurrentOrderKind tests it for null, and the
    // calculated branch below takes its first identifier.
    FLocations = AddRefsField(QStringLiteral("RoomID"), QStringLiteral("Позиции"),
                              LinkedTable(this, QStringLiteral("Rooms")),
                              {foHidden, foForceLogChanges, foFilter});
    FLocations->SetMacro(QStringLiteral("OBJECTIDS"));
    FClients = AddRefsField(QStringLiteral("Clients"), LoadLocalizedString(sClients),
                            LinkedTableOrInMaking(this, QStringLiteral("Clients")),
                            {foHidden, foForceLogChanges});
    FClients->SetMacro(QStringLiteral("CLIENTIDS"));
    FClients->NeedModule(kClients);

    FPriceNumber = AddEnumField(QStringLiteral("PriceNumber"), QStringLiteral("Прайс"),
                                {foMinor, foRequired});
    FPriceNumber->SetMacro(QStringLiteral("PRICENUMBER"));
    TEnum &numbers = FPriceNumber->Enum();
    // These numbers are what the price methods of TOrderTariffs take: -1 gives no price there, and
    // those from 10 up are answered by the rooms table.
    numbers.Add(-1, -1, QStringLiteral("Ручной расчет"));
    numbers.Add(0, -1, QStringLiteral("Основной прайс"));
    // Number 1 is not offered: the main list is 0 and the others start at 2, so the caption shows
    // the stored number.
    for (int n = 2; n <= 5; ++n)
        numbers.Add(n, -1, QStringLiteral("Прайс %1").arg(n));
    numbers.Add(10, -1, QStringLiteral("Интернет-прайс")).NeedModule(kWebBooking);
    numbers.Add(11, -1, QStringLiteral("Канал-менеджер основной прайс")).NeedModule(kChannelManager);
    numbers.Add(12, -1, QStringLiteral("Канал-менеджер прайс 2")).NeedModule(kChannelManager);
    numbers.Add(13, -1, QStringLiteral("Канал-менеджер прайс 3")).NeedModule(kChannelManager);
}

void TOrdersTable::CreateOrderUnderFields()
{
    TCustomOrders2Table::CreateOrderUnderFields();
    // Makes one hidden reference per kind of agent. They share a grouping caption, and the visible
    // name is worked out from them in FPromoName. Captions are converted from UTF-8 because they
    // hold Cyrillic text; names and macros are plain Latin.
    const auto agent = [this](const char *AName, const char *ACaption, const char *AMacro,
                              TTlmTable *ARefTo, std::initializer_list<int> AModules) {
        TTlmRefField *field = AddRefField(QString::fromLatin1(AName), QString::fromUtf8(ACaption),
                                          ARefTo, {foHidden, foFilter});
        field->SetMacro(QString::fromLatin1(AMacro));
        field->SetGroupingCaption(QStringLiteral("Агент"));
        for (int module : AModules)
            field->NeedModule(module);
        return field;
    };
    FPromoEmployeeID = agent("PromoEmployeeID", "Агент сотрудник", "PROMOEMPLOYEEID",
                             LinkedTable(this, QStringLiteral("Persons")), {kPromouters});
    FPromoPartnerID = agent("PartnerID", "Агент партнер", "PROMOPATNERID",
                            LinkedTable(this, QStringLiteral("Partners")), {kPartners, kPromouters});
    FPromoClientID = agent("PromoClientID", "Агент клиент", "PROMOCLIENTID",
                           LinkedTableOrInMaking(this, QStringLiteral("Clients")),
                           {kClients, kPromouters});
    FPromoAdvertisingCampaignID =
        agent("PromoAdvertisingCampaignID", "Агент рекламная кампания", "PROMOADVERTISINGCAMPAING",
              LinkedTable(this, QStringLiteral("AdvertisingCampaigns")),
              {kAdvertisingCampaigns, kPromouters});
    FPromoName = AddStringField(QStringLiteral("PromoName"), QStringLiteral("Агент"),
                                {foReadOnly, foShowInSelectForm});
    FPromoName->SetMacro(QStringLiteral("PROMOUTER"));
    FPromoName->NeedModule(kPromouters);
    FPromoName->InitCalcByEvent(
        {FPromoEmployeeID, FPromoPartnerID, FPromoClientID, FPromoAdvertisingCampaignID}, [this] {
            // The first reference that is set decides, in the order employee, partner, client,
            // campaign. The search ends there even if its table is missing, in which case no name
            // is set. With no agent at all the value is not set either.
            for (TTlmRefField *ref : {FPromoEmployeeID, FPromoPartnerID, FPromoClientID,
                                      FPromoAdvertisingCampaignID}) {
                if (ref->IsNull())
                    continue;
                if (auto *table = dynamic_cast<TTlmTable *>(ref->RefTo()))
                    FPromoName->SetValue(table->DisplayNameByID(ref->Value()));
                return;
            }
        });
    FAutoProlong = AddBooleanField(QStringLiteral("AutoProlong"),
                                   QStringLiteral("Продлять автоматически"), {foHideByDefault});
    FAutoProlong->NeedModule(kAutoProlong);
    // Both links point to orders in this same table and join the parts of a divided order into a
    // chain. GetCurrentAndBindedOrdersEx follows them in both directions.
    FBindFromOrderID =
        AddRefField(QStringLiteral("BindFromOrderID"), QString(), this, {foHidden, foNoDuplicate});
    FBindToOrderID =
        AddRefField(QStringLiteral("BindToOrderID"), QString(), this, {foHidden, foNoDuplicate});
    FIsFirstPart = AddBooleanField(QStringLiteral("IsFirstPart"), QStringLiteral("Начало заказа"),
                                   {foHideByDefault, foFilter});
    FIsFirstPart->SetMacro(QStringLiteral("ISFIRSTPART"));
    FIsFirstPart->InitCalcByEvent({FBindToOrderID}, [this] {
        if (FBindToOrderID->IsNull())
            FIsFirstPart->SetValue(true);
    });
    const TLookupOrRef filial =
        AddLookupOrRef(this, QStringLiteral("FilialByItem"), QStringLiteral("Расчетный филиал"),
                       {foHideByDefault}, LinkedTable(this, QStringLiteral("Buildings")));
    // The module condition goes on the visible cell, while the rest of the setup and the stored
    // pointer concern the identifier.
    filial.Cell->NeedModule(kBuildings);
    FFilialByItem = filial.ID;
    FFilialByItem->SetMacro(QStringLiteral("FILIALBYITEM"));
    FFilialByItem->SetDescription(QStringLiteral(
        "Рассчитывается на основе того, к какому филиалу относится первая позиция заказе в данный "
        "момент."));
    // Only the first location counts, so an order with rooms in two branches belongs to the branch
    // of the first one. Without locations, or without a branch field in the rooms table, no value
    // is set.
    FFilialByItem->InitCalcByEvent({FLocations}, [this] {
        const TID first = FLocations->GetFirstID();
        auto *rooms = dynamic_cast<TRoomsTable *>(FLocations->RefTo());
        if (!first.isEmpty() && rooms && rooms->Filial())
            FFilialByItem->SetValue(rooms->GetItemFilial(first));
    });
    AddUserDataFields(QStringLiteral("86"));
}

// Collects the current order and its linked parts by moving the table along the links. The result
// lists the current order first, then those reached through FBindFromOrderID, then those through
// FBindToOrderID. Either output pointer may be null.
TIDs TOrdersTable::GetCurrentAndBindedOrdersEx(TDateTimePeriod *APeriod, int *ADays)
{
    TIDs ids;
    TDateTimePeriod joint;
    int days = 0;
    const auto visit = [&] {
        const TID id = Cur();
        // An order already collected stops the walk, so links that form a circle cannot loop
        // forever: from A to B and back to A ends at the second A.
        if (ids.contains(id))
            return false;
        ids.append(id);
        const TDateTimePeriod period = CurrentPeriod();
        // A zero start or finish of the joint period means that none has been taken yet. After
        // that the period only widens.
        if (joint.Start == 0 || (period.Start != 0 && period.Start < joint.Start))
            joint.Start = period.Start;
        if (joint.Finish == 0 || period.Finish > joint.Finish)
            joint.Finish = period.Finish;
        // Times of day are cut off before subtracting: a part from day 10.5 to day 12.5 counts 2
        // days.
        days += int(std::floor(period.Finish) - std::floor(period.Start));
        return true;
    };
    {
        // The walk moves the current record, so it runs under the lock, whose scope ends before
        // the results are handed out.
        TTableReadLock lock(this);
        visit();
        const TID self = Cur();
        for (TTlmRefField *link : {FBindFromOrderID, FBindToOrderID}) {
            // Each direction has to start from the original order again, since the walk before it
            // may have ended on another one.
            Locate(self);
            // Stops at an empty link, at an order that cannot be located, or at one already
            // visited. The link is read from the record just located, so the check of visit must
            // come before the step.
            for (TID next = link->Value(); !next.isEmpty() && Locate(next) && visit();
                 next = link->Value()) {
            }
        }
    }
    if (APeriod)
        *APeriod = joint;
    // The count is never below 1, so an order that begins and ends on one day counts as one day.
    // Parts of 3 and 2 days give 5.
    if (ADays)
        *ADays = std::max(days, 1);
    return ids;
}

TIDs TOrdersTable::GetCurrentAndBindedOrders()
{
    return GetCurrentAndBindedOrdersEx(nullptr, nullptr);
}

// Resets the calculated figures that other tables take from orders, so that they are worked out
// anew. A new figure based on orders has to be added here, or it would keep its old value after a
// change.
void TOrdersTable::DataChanged()
{
    TCustomOrders2Table::DataChanged();
    auto *clients = dynamic_cast<TClientsTable *>(ExistingTable(this, QStringLiteral("Clients")));
    if (clients && clients->Active()) {
        // Notifications are held back while the fields are reset one by one. The unlock below has
        // to be reached on each path, so no return may be put in between.
        clients->LockNotifies();
        for (TTlmField *field :
             {static_cast<TTlmField *>(clients->OrdersPrice()), static_cast<TTlmField *>(clients->OrdersPriceReceived()),
              static_cast<TTlmField *>(clients->OrdersReservedCount()),
              static_cast<TTlmField *>(clients->OrdersActiveCount()),
              static_cast<TTlmField *>(clients->OrdersFinishedCount()),
              static_cast<TTlmField *>(clients->OrdersCancelledCount()),
              static_cast<TTlmField *>(clients->MinusDate())})
            field->ResetAllValuesCalculated();
        clients->UnlockNotifies();
    }
    if (auto *employees =
            dynamic_cast<TEmployeesTable *>(ExistingTable(this, QStringLiteral("Persons"))))
        employees->ResetOrderFiguresCalculated();
    // The branches table is touched only if it exists and is active, like the clients table above.
    auto *buildings = dynamic_cast<TFilialsTable *>(ExistingTable(this, QStringLiteral("Buildings")));
    if (buildings && buildings->Active())
        buildings->OrderValuesByMACRO1()->ResetAllValuesCalculated();
}

int TOrdersTable::CurrentOrderKind()
{
    // An order without any location has kind 5, all others have 0. CurrentPeriod depends on this.
    return FLocations->IsNull() ? 5 : 0;
}

TDateTimePeriod TOrdersTable::CurrentPeriod()
{
    TDateTimePeriod period;
    period.Start = FDateFrom->Value();
    // Without a location the period is a single point at the start date: the finish equals the
    // start, and the departure date and both times are ignored.
    if (CurrentOrderKind() == 5) {
        period.Finish = period.Start;
        return period;
    }
    period.Finish = FDateTo->Value();
    // An order's own time wins. Otherwise an open end takes the default time, while an end linked
    // to another part takes noon, so that neighbouring parts meet whatever the defaults are. With
    // an arrival default of 14:00, a linked part starting on day 12 begins at 12.5.
    if (FTimeFrom->HasValue())
        period.Start += FTimeFrom->Value();
    else
        period.Start += FBindFromOrderID->IsNull() ? OrdersDefaultArrivalTime() : 0.5;
    if (FTimeTo->HasValue())
        period.Finish += FTimeTo->Value();
    else
        period.Finish += FBindToOrderID->IsNull() ? OrdersDefaultDepartureTime() : 0.5;
    return period;
}

// Counts the guests of the current order by gender. The three results always add up to the number
// of clients in the order.
void TOrdersTable::CurrentOrderGender(int &AMen, int &AWomen, int &AOthers)
{
    AMen = AWomen = AOthers = 0;
    const TIDs clients = FClients->Value();
    auto *persons = dynamic_cast<TCustomPersonsTable *>(FClients->RefTo());
    // Without a persons table the gender cannot be read, so all clients are counted as others.
    if (!persons) {
        AOthers = int(clients.size());
        return;
    }
    TTableReadLock lock(persons);
    for (const TID &client : clients) {
        // A client that is not found is given gender 0 and still counted, which keeps the sum
        // complete.
        const int gender = persons->Locate(client) ? persons->Gender()->Value() : 0;
        if (gender == GenderMale)
            ++AMen;
        else if (gender == GenderFemale)
            ++AWomen;
        else
            ++AOthers;
    }
}

void RegisterOrdersTable()
{
    static bool registered = false;
    if (registered)
        return;
    // Set before the table is added, so that a repeated call does nothing.
    registered = true;
    TableDescriptors().Add(&OrdersTable, TableCreatorOf<TOrdersTable>(),
                           TTlmTableOptions(etoAllowTune) | etoUseMarksTable | etoUsePrevMarks |
                               etoArchiving | etoAttachedFiles | etoUseInFacadeSearch |
                               etoShowFacadeSearchFilterButton | etoUseAccessCanRestrictBy,
                           QStringLiteral("Orders"), QStringLiteral("O"));
}

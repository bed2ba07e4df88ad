/*
 * Works out what one worker or partner earns from bookings and adds it to the works being
 * gathered. DoExecute runs the base filler first, then finds out whose accrual it is from the type
 * of the stored details table, and walks the orders and, for a partner, the rooms. A candidate
 * passes the same gates on the way: its date lies in the period, CanAddWork accepts it and the
 * stored details do not hold it already; the amount is calculated after that. The calculations
 * read the current record of the walked table, so nothing may move it between the checks and
 * AddWork.
 */
#include "orders/pricing/unBookingCalcsWorksFiller.h"

#include "base/values/cuDateTime.h"
#include "base/net/cuDateTimeObject.h"
#include "base/process/cuProgress.h"
#include "engine/fields/unLookupFields.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/storage/unTlmCustomDataBase.h"
#include "engine/tables/unTlmTableLocks.h"
#include "model/money/unCalcsDetailsTables.h"
#include "base/process/cuLog.h"
#include "model/persons/unClientsTable.h"
#include "model/persons/unPartnersTable.h"
#include "model/settings/unRoomsTables.h"
#include "orders/tables/unOrderCreateTaxTable.h"
#include "orders/tables/unOrderLinesTables.h"
#include "orders/tables/unOrdersTable.h"
#include "orders/tables/unServicesTables.h"

#include <memory>
#include <vector>

namespace
{

// Takes null as well, so a table the program does not have counts as closed and callers need one
// test for both.
bool BcwActive(TTlmTable *ATable)
{
    return ATable && ATable->Active();
}

// Read locks on the tables that exist, released together.
class BcwReadLocks
{
public:
    // Closed and missing tables are passed over, which lets DoExecute hand in its whole list
    // unchecked.
    void Add(TTlmTable *ATable)
    {
        if (BcwActive(ATable))
            FLocks.push_back(std::make_unique<TTableReadLock>(ATable));
    }
    // Popping from the back releases the locks in the reverse order of taking them; a vector left
    // to itself promises no order for destroying its elements.
    ~BcwReadLocks()
    {
        while (!FLocks.empty())
            FLocks.pop_back();
    }

private:
    std::vector<std::unique_ptr<TTableReadLock>> FLocks;
};

// Gives -1 for a missing time, so that it stays apart from midnight, whose time of day is 0.
TDateTime BcwTimeOrNone(TTlmDateTimeFields *AFields)
{
    return AFields->Time()->IsNull() ? -1 : AFields->Time()->Value();
}

} // namespace

// Counts every record but touches the progress at each 256th: 255 & 255 is 255 and returns at
// once, 256 & 255 is 0 and reports. False tells the caller to end its walk.
bool TBookingCalcsWorksFiller::Ping(const QString &AStatus)
{
    ++FProgressPosition;
    if ((FProgressPosition & 255) != 0)
        return true;
    TProgress::SetProgress(AStatus, FProgressPosition, FProgressCount);
    return TProgress::Ping();
}

// LocateTaxForCurrentOrder and CalcSalaryForCurrentOrder get no order passed in and rely on the
// one the loop stands on. An order without a creation date, without a fitting rate or with an
// empty pay gives no work.
void TBookingCalcsWorksFiller::FillFromOrders()
{
    TOrdersTable *orders = Orders();
    auto *rates = OrderCreateTax();
    if (!BcwActive(orders) || !BcwActive(rates))
        return;
    LogInfo(QStringLiteral("FillFromOrders.Begin"));
    const QString status = QStringLiteral("Расчет оплаты за оформленные заказы...");
    TProgress::SetProgress(status);
    // Both locks last until the method returns: the loop steps through the orders and looks for a
    // rate again for each of them.
    TTableReadLock ratesLock(rates);
    TTableReadLock ordersLock(orders);
    TTlmField *owner = orders->OwnerEmployee() ? orders->OwnerEmployee()->ID() : nullptr;
    if (!owner)
        return;
    TCustomCalcsDetailsTable *works = Works();
    TCustomCalcsDetailsTable *stored = CalcsDetailsTable();
    const int count = orders->RecordCount();
    int position = 0;
    for (orders->First(); !orders->Eof(); orders->Next(), ++position) {
        if ((position & 255) == 0) {
            TProgress::SetProgress(status, position, count);
            // Leaves the loop rather than the method, so the closing log line is still written;
            // the works added so far stay.
            if (!TProgress::Ping())
                break;
        }
        // Compared as text because the owner's ID is held as a plain TTlmField here.
        if (owner->AsVariant().ToText() != Worker())
            continue;
        const int state = orders->State()->Value();
        // This choice of states differs from BookingFillFromOrders: reserved and cancelled orders
        // pass here and repairs do not, there it is the other way round.
        if (state == osTemporary || state == osRepair)
            continue;
        TTlmDateTimeFields *created = orders->CreateDateTime();
        if (!created || created->Date()->IsNull() || !InPeriod(created->Date()->Value()))
            continue;
        const TID order = orders->Cur();
        // Asks about the works being gathered, by their own Order field; the next check asks the
        // same of the stored details, so the two take fields of different tables.
        if (!CanAddWork(cdkOrderCreation, {works->Order()}, {IDToVar(order)}))
            continue;
        if (SettledElsewhere(cdkOrderCreation, {stored->Order()}, {IDToVar(order)}, true))
            continue;
        if (!rates->LocateTaxForCurrentOrder(WorkerMarks()))
            continue;
        QString details;
        const TVariant pay = rates->CalcSalaryForCurrentOrder(&details);
        if (pay.IsEmpty())
            continue;
        AddWork(cdkOrderCreation, created->Date()->Value(), pay, details, TVariant(1),
                {IDToVar(order)}, {works->Order()}, BcwTimeOrNone(created));
    }
    LogInfo(QStringLiteral("FillFromOrders.End"));
}

// The base run goes before the flags and lists below are set, so an override it may call must not
// depend on them; FillFromOrders uses none of them.
void TBookingCalcsWorksFiller::DoExecute()
{
    TCalcsWorksFiller::DoExecute();
    // The type of the stored table decides whose accrual this is. With any other table both flags
    // stay false, and then neither agent, service nor room works are added.
    FIsEmployee = dynamic_cast<TSalaryDetailsTable *>(CalcsDetailsTable()) != nullptr;
    FIsPartner = dynamic_cast<TPartnerCalcsDetailsTable *>(CalcsDetailsTable()) != nullptr;
    // Emptied first, so that a run for an employee, or with the services or rooms closed, does not
    // go on with the lists of an earlier run.
    FPartnerServices.clear();
    FPartnerItems.clear();
    if (FIsPartner) {
        if (BcwActive(ServicesTable))
            FPartnerServices = GetPartnerServices(Worker());
        if (BcwActive(RoomsTable))
            FPartnerItems = GetPartnerItems(Worker());
    }
    // The sets answer whether a line's service or room is the partner's; the lists are kept beside
    // them for their order, which UsedInCurrentOrder gives back.
    FPartnerServiceSet = QSet<TID>(FPartnerServices.begin(), FPartnerServices.end());
    FPartnerItemSet = QSet<TID>(FPartnerItems.begin(), FPartnerItems.end());
    if (Cancelled())
        return;
    TProgress::SetProgress(QStringLiteral("Загрузка данных..."));
    BcwReadLocks locks;
    // The list may hold nulls, which Add passes over. The cast is needed because a braced list in
    // a range-for must have elements of one type.
    for (TTlmTable *table : {ClientsTable, RoomsTable, OrdersTable, OrderLivingTable,
                             OrderServicesTable, static_cast<TTlmTable *>(CalcsDetailsTable())})
        locks.Add(table);
    // One total for both walks, as FProgressPosition is not reset between the orders and the
    // rooms.
    FProgressCount = (BcwActive(OrdersTable) ? Orders()->RecordCount() : 0) +
                     (BcwActive(RoomsTable) ? Rooms()->RecordCount() : 0);
    FProgressPosition = 1;
    if (BcwActive(OrdersTable))
        BookingFillFromOrders();
    // An interrupted order walk simply returns, so cancelling is asked about once more before the
    // rooms are started.
    if (!Cancelled() && FIsPartner && BcwActive(RoomsTable))
        BookingFillFromRooms();
}

// The caller passes the same two lists for order after order, so they are emptied before any early
// return; otherwise the previous order's services would be paid again.
void TBookingCalcsWorksFiller::UsedInCurrentOrder(TIDs &AServices, TIDs &AItems)
{
    AServices.clear();
    AItems.clear();
    if (FPartnerServiceSet.isEmpty() && FPartnerItemSet.isEmpty())
        return;
    const TIDs orderIDs = Orders()->GetCurrentAndBindedOrders();
    QSet<TID> services, items;
    auto *serviceLines = static_cast<TOrderServicesTable *>(OrderServicesTable);
    if (!FPartnerServiceSet.isEmpty() && BcwActive(serviceLines)) {
        TTableReadLock lock(serviceLines);
        // LinesOf gives record indexes and not IDs, hence SetCurrentRecordIndex instead of Locate.
        for (const qint32 row : serviceLines->LinesOf(orderIDs)) {
            serviceLines->SetCurrentRecordIndex(row);
            const TID service = serviceLines->Service()->Value();
            if (FPartnerServiceSet.contains(service))
                services.insert(service);
        }
    }
    TOrderLivingTable *living = OrderLiving();
    if (!FPartnerItemSet.isEmpty() && BcwActive(living)) {
        TTableReadLock lock(living);
        for (const qint32 row : living->LinesOf(orderIDs)) {
            living->SetCurrentRecordIndex(row);
            const TID item = living->LocationID()->Value();
            if (FPartnerItemSet.contains(item))
                items.insert(item);
        }
    }
    // Most orders use none of the partner's rooms or services.
    if (!services.isEmpty())
        for (const TID &service : FPartnerServices)
            if (services.contains(service))
                AServices.append(service);
    // Goes through the partner's list because a QSet has no fixed order: with the list A, B, C and
    // the found set C, A the result is A, C.
    if (!items.isEmpty())
        for (const TID &item : FPartnerItems)
            if (items.contains(item))
                AItems.append(item);
}

// One order can give an agent's work and, for a partner, a work for each of his services and each
// of his rooms in it. These works share the three fields of valueFields, so every AddWork here
// passes three values in the order order, service, item, with an empty one where it does not
// apply.
void TBookingCalcsWorksFiller::BookingFillFromOrders()
{
    TOrdersTable *orders = Orders();
    TCustomCalcsDetailsTable *works = Works();
    // These casts are unchecked: both tables must really be TBookingCalcsDetailsTable, since
    // Service and Item are read through them.
    auto *stored = static_cast<TBookingCalcsDetailsTable *>(CalcsDetailsTable());
    auto *worksEx = static_cast<TBookingCalcsDetailsTable *>(works);
    TTlmCustomDataBase *db = orders->DataBase();
    const bool agents = db && db->EnabledModules().contains(ModuleAgentsPromouters);
    // Null when the accrual is neither an employee's nor a partner's, which turns the agent's part
    // below off.
    TTlmRefField *promo = FIsEmployee ? orders->PromoEmployeeID()
                          : FIsPartner ? orders->PromoPartnerID()
                                       : nullptr;
    const QString status = QStringLiteral("Расчет по заказам...");
    const TTlmFieldDynArray valueFields{works->Order(), worksEx->Service(), worksEx->Item()};
    TIDs usedServices, usedItems;
    for (orders->First(); !orders->Eof(); orders->Next()) {
        // Called before any order is skipped, so the position moves with the walk and not with the
        // works found.
        if (!Ping(status))
            return;
        const int state = orders->State()->Value();
        if (state == osReserved || state == osCancelled || state == osUnprocessed ||
            state == osTemporary)
            continue;
        TTlmDateTimeFields *created = orders->CreateDateTime();
        if (!created || created->Date()->IsNull() || !InPeriod(created->Date()->Value()))
            continue;
        const TID order = orders->Cur();
        const TDateTime date = created->Date()->Value();
        const TDateTime time = BcwTimeOrNone(created);
        const TVariant orderValue = IDToVar(order);
        if (agents && promo && !promo->IsNull() && promo->Value() == Worker() &&
            CanAddWork(cdkAgent, {works->Order()}, {orderValue}) &&
            !SettledElsewhere(cdkAgent, {stored->Order()}, {orderValue}, true)) {
            QString details;
            TVariant fee;
            CalcOrderPromouterSalary(details, fee);
            AddWork(cdkAgent, date, fee, details, TVariant(1), {orderValue, TVariant(), TVariant()},
                    valueFields, time);
        }
        if (!FIsPartner)
            continue;
        UsedInCurrentOrder(usedServices, usedItems);
        for (const TID &service : usedServices) {
            const TVariant serviceValue = IDToVar(service);
            // Order and service together are the key: two services in one order make two works,
            // and so does one service in two orders.
            if (!CanAddWork(cdkServicesInOrders, {works->Order(), worksEx->Service()},
                            {orderValue, serviceValue}) ||
                !stored->GetAccrueExcept(cdkServicesInOrders, {stored->Order(), stored->Service()},
                                         {orderValue, serviceValue}, Worker(), EditingAccrue())
                     .isEmpty())
                continue;
            TVariant count, result;
            QString details;
            // The amount and the count are used only when the calculation answers true; otherwise
            // the service gives no work for this order.
            if (CalcOrderServicePartnerPayment(service, count, details, result))
                AddWork(cdkServicesInOrders, date, result, details, count,
                        {orderValue, serviceValue, TVariant()}, valueFields, time);
        }
        for (const TID &item : usedItems) {
            const TVariant itemValue = IDToVar(item);
            if (!CanAddWork(cdkItemsInOrders, {works->Order(), worksEx->Item()},
                            {orderValue, itemValue}) ||
                !stored->GetAccrueExcept(cdkItemsInOrders, {stored->Order(), stored->Item()},
                                         {orderValue, itemValue}, Worker(), EditingAccrue())
                     .isEmpty())
                continue;
            TVariant count, result;
            QString details;
            if (CalcOrderItemPartnerPayment(item, count, details, result))
                AddWork(cdkItemsInOrders, date, result, details, count,
                        {orderValue, TVariant(), itemValue}, valueFields, time);
        }
    }
}

// Adds a work per room and day, from the room's first actual day to its last or to today,
// whichever comes first, both ends included. With a start on the 10th, an end on the 14th and
// today the 12th, the days are the 10th, 11th and 12th.
void TBookingCalcsWorksFiller::BookingFillFromRooms()
{
    TRoomsTable *rooms = Rooms();
    auto *works = static_cast<TBookingCalcsDetailsTable *>(Works());
    auto *stored = static_cast<TBookingCalcsDetailsTable *>(CalcsDetailsTable());
    if (!rooms->Partner())
        return;
    // Read once, so the end of the range stays the same for every room even when the run passes
    // midnight.
    const TDateTime today = LocalDateToday();
    const QString status = QStringLiteral("Расчет по позициям...");
    for (rooms->First(); !rooms->Eof(); rooms->Next()) {
        if (!Ping(status))
            return;
        if (rooms->Partner()->IsNull() || rooms->Partner()->Value() != Worker())
            continue;
        // Without a start there is no first day to count from, so the room is passed over; a
        // missing end merely means up to today.
        if (!rooms->ActualFrom() || rooms->ActualFrom()->IsNull())
            continue;
        TDateTime last = today;
        if (rooms->ActualTo() && !rooms->ActualTo()->IsNull())
            last = qMin(last, DateOf(rooms->ActualTo()->Value()));
        const TID item = rooms->Cur();
        const TVariant itemValue = IDToVar(item);
        // DateOf drops the time of day. A start of 10.75 would otherwise step through 11.75 and
        // 12.75 to 13.75 and miss day 14.
        for (TDateTime day = DateOf(rooms->ActualFrom()->Value()); day <= last; day += 1) {
            if (!InPeriod(day))
                continue;
            const TVariant dayValue(day);
            if (!CanAddWork(cdkItemsPerDay, {works->Item(), works->ItemDate()},
                            {itemValue, dayValue}))
                continue;
            if (!stored->GetAccrueExcept(cdkItemsPerDay, {stored->Item(), stored->ItemDate()},
                                         {itemValue, dayValue}, Worker(), EditingAccrue())
                     .isEmpty())
                continue;
            QString details;
            TVariant pay;
            GetItemPartnerDaySalary(details, pay, day);
            AddWork(cdkItemsPerDay, day, pay, details, TVariant(), {itemValue, dayValue},
                    {works->Item(), works->ItemDate()});
        }
    }
}

void RegisterBookingCalcsWorksFiller()
{
    // Each call makes a new filler that the caller owns; the factory captures nothing, so it can
    // be called at any later time.
    CalcsWorksFillerClass() = [](const TID &AEditingAccrue, TCustomCalcsDetailsTable *AWorks,
                                 TCustomCalcsDetailsTable *ACalcsDetailsTable, const TID &AWorker,
                                 const TDatePeriod &APeriod, bool AExpectedSalary) {
        return std::unique_ptr<TCalcsWorksFiller>(new TBookingCalcsWorksFiller(
            AEditingAccrue, AWorks, ACalcsDetailsTable, AWorker, APeriod, AExpectedSalary));
    };
}

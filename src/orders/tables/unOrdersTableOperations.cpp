// The operations of the Orders table: the period and the chain of bound
// parts of an order, its hooks on post, delete and edit, the record of
// changed locations for the channel manager, the rights on orders and their
// look.
#include "orders/tables/unOrdersTable.h"

#include "base/net/cuDateTimeObject.h"
#include "base/process/cuApplicationSession.h"
#include "base/values/cuFormatSettings.h"
#include "base/process/cuLog.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/services/unRecordSaveConflict.h"
#include "engine/tables/unTlmTableLocks.h"
#include "engine/tables/unTlmUserSession.h"
#include "model/money/unCustomInvoiceItemsTable.h"
#include "model/persons/unBuildingsTables.h"
#include "model/persons/unClientsTable.h"
#include "model/persons/unCustomPersonsTable.h"
#include "model/persons/unEmployeesTables.h"
#include "model/persons/unTravelLineTables.h"
#include "model/settings/unGenTable.h"
#include "model/settings/unGeneralValues.h"
#include "model/settings/unRoomsTables.h"
#include "engine/tables/unTableLinks.h"

#include <QTime>

#include <algorithm>
#include <cmath>

namespace
{

// "HH:MM" or "HH:MM:SS" as a time; 12:00 otherwise.
TDateTime OrdOpTimeValue(const QString &AText)
{
    // "14:00" fits the first format; "14:00:30" fails it and fits the second. Spaces around the
    // text do not matter.
    for (const char *format : {"H:mm", "H:mm:ss"}) {
        const QTime time = QTime::fromString(AText.trimmed(), QString::fromLatin1(format));
        if (time.isValid())
            return TimeFromQTime(time);
    }
    // TDateTime counts in days, so half a day is 12:00.
    return 0.5;
}

const QString OrdOpDeleteAdvice =
    QStringLiteral("\r\n\r\nДля удаления заказа обратитесь к администратору программы");

// Lets a rights check end with a single return: the caller either gets false or, with ARaise, an
// exception whose text ends with the advice above.
bool OrdOpRefuse(bool ARaise, const QString &AText)
{
    if (ARaise)
        throw Exception(AText + OrdOpDeleteAdvice);
    return false;
}

} // namespace

// ---------------------------------------------------------------- period and chain

int TOrdersTable::CurrentOrderKind()
{
    // Kind 5 is an order without locations. CurrentPeriod gives it no length, and the hooks below
    // record no changed locations for it.
    return FLocations->IsNull() ? 5 : 0;
}

TDateTimePeriod TOrdersTable::CurrentPeriod()
{
    TDateTimePeriod period;
    period.Start = FDateFrom->Value();
    // Without a location the period is the bare start date: the end date and both times are
    // ignored.
    if (CurrentOrderKind() == 5) {
        period.Finish = period.Start;
        return period;
    }
    // A time entered in the order wins. Otherwise an outer end of the stay takes the default
    // arrival or departure time, while an end bound to another part takes 12:00. So if one part
    // ends on day 103 and the next starts that day, both meet at 103.5 with neither gap nor
    // overlap.
    period.Finish = FDateTo->Value();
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

// Comes before PeriodAt in a pass by row. It refuses when one of the seven fields holds an
// unreadable value, and the caller then has to do without the periods by row.
bool TOrdersTable::PreparePeriodsByRow()
{
    const TTlmFieldDynArray fields{FDateFrom, FDateTo,    FTimeFrom,       FTimeTo,
                                   FLocations, FBindFromOrderID, FBindToOrderID};
    for (const TTlmField *field : fields)
        if (field->HasUnreadableValues())
            return false;
    TTlmField::PrepareWholePass(fields);
    return true;
}

// Reads by row index and leaves the current record where it is. The two methods must be changed
// together, or the same order would get different periods depending on which one is asked.
TDateTimePeriod TOrdersTable::PeriodAt(qint32 ARow) const
{
    // CurrentPeriod's rule, by row.
    TDateTimePeriod period;
    period.Start = FDateFrom->ValueAt(ARow);
    if (FLocations->IsEmptyAt(ARow)) {
        period.Finish = period.Start;
        return period;
    }
    period.Finish = FDateTo->ValueAt(ARow);
    if (FTimeFrom->HasValueAt(ARow))
        period.Start += FTimeFrom->ValueAt(ARow);
    else
        period.Start += FBindFromOrderID->IsEmptyAt(ARow) ? OrdersDefaultArrivalTime() : 0.5;
    if (FTimeTo->HasValueAt(ARow))
        period.Finish += FTimeTo->ValueAt(ARow);
    else
        period.Finish += FBindToOrderID->IsEmptyAt(ARow) ? OrdersDefaultDepartureTime() : 0.5;
    return period;
}

// On success the index in APeriods is the row number, so the vector is good only until rows are
// added, removed or moved. On refusal APeriods is left untouched.
bool TOrdersTable::PeriodsByRow(std::vector<TDateTimePeriod> &APeriods)
{
    if (!PreparePeriodsByRow())
        return false;
    const qint32 count = RecordCount();
    APeriods.resize(size_t(std::max(count, 0)));
    for (qint32 row = 0; row < count; ++row)
        APeriods[size_t(row)] = PeriodAt(row);
    return true;
}

// Gives the kept periods while they still hold, otherwise computes and keeps new ones; null means
// that the values could not be read by row. The vector is shared between callers, so writing to it
// changes what the others see.
std::shared_ptr<std::vector<TDateTimePeriod>> TOrdersTable::SharedPeriodsByRow()
{
    if (auto kept = std::const_pointer_cast<std::vector<TDateTimePeriod>>(KeptPeriodsByRow()))
        return kept;
    auto periods = std::make_shared<std::vector<TDateTimePeriod>>();
    if (!PeriodsByRow(*periods))
        return nullptr;
    KeepPeriodsByRow(periods);
    return periods;
}

void TOrdersTable::KeepPeriodsByRow(const std::shared_ptr<std::vector<TDateTimePeriod>> &APeriods)
{
    // (Only while the table can tell whether anything changed.)
    const int version = KeptReadsVersion();
    // A negative version means that changes cannot be noticed, so nothing is kept. A vector of
    // another length than the table is refused too, since its indexes would not match the rows.
    if (version < 0 || !APeriods || APeriods->size() != size_t(std::max(RecordCount(), 0)))
        return;
    // The default times are kept along with the version because they are worked into the periods:
    // a new default changes the result without any change to the orders.
    FKeptPeriods = {APeriods, version, RecordCount(), OrdersDefaultArrivalTime(),
                    OrdersDefaultDepartureTime()};
}

std::shared_ptr<const std::vector<TDateTimePeriod>> TOrdersTable::KeptPeriodsByRow()
{
    const int version = KeptReadsVersion();
    if (version < 0 || version != FKeptPeriods.Version || RecordCount() != FKeptPeriods.Count ||
        OrdersDefaultArrivalTime() != FKeptPeriods.Arrival ||
        OrdersDefaultDepartureTime() != FKeptPeriods.Departure)
        return nullptr;
    // The table holds only a weak reference, so the periods last as long as some caller keeps the
    // shared pointer. After that they are computed again.
    auto kept = FKeptPeriods.Periods.lock();
    if (!kept || kept->size() != size_t(std::max(FKeptPeriods.Count, 0)))
        return nullptr;
    return kept;
}

// Starts at the current order, follows the "from" bindings to their end, returns, and follows the
// "to" bindings. For a stay A-B-C with B current the result is B, A, C, or A, C without the
// current one. Period, days and locations are filled only when asked for.
TIDs TOrdersTable::GetBindedOrdersForCurrentEx(TDateTimePeriod *APeriod, int *ADays,
                                               bool AIncludeCurrent, TIDs *ALocations)
{
    TIDs ids;
    TDateTimePeriod joint;
    int days = 0;
    if (ALocations)
        ALocations->clear();
    // An order already collected is not visited again, so that a cycle of
    // bindings in stored data ends the walk.
    const auto visit = [&] {
        const TID id = Cur();
        if (ids.contains(id))
            return false;
        ids.append(id);
        if (APeriod || ADays) {
            const TDateTimePeriod period = CurrentPeriod();
            // A zero start or finish counts as not set yet. The first part sets the joint bounds,
            // later ones only widen them, and a part without a start date cannot pull the start
            // down to zero.
            if (joint.Start == 0 || (period.Start != 0 && period.Start < joint.Start))
                joint.Start = period.Start;
            if (joint.Finish == 0 || period.Finish > joint.Finish)
                joint.Finish = period.Finish;
            // Days are counted by date, whatever the hours: 100.58 to 103.5 gives 103 - 100 = 3.
            // The parts are added up, so a gap between them is not counted.
            days += int(std::floor(period.Finish) - std::floor(period.Start));
        }
        if (ALocations)
            *ALocations += FLocations->Value();
        return true;
    };
    {
        // The walk moves the current record, hence the lock around it. Callers such as
        // CurrentFillMacros go on reading the current order afterwards.
        TTableReadLock lock(this);
        const TID self = Cur();
        // Without the current order its ID still goes in as a guard, so that a binding leading
        // back to it ends the walk. It is taken out again at the end, which relies on its being
        // first.
        if (AIncludeCurrent)
            visit();
        else
            ids.append(self);
        for (TTlmRefField *link : {FBindFromOrderID, FBindToOrderID}) {
            // The first walk ends on another part, so the second must be brought back to the
            // starting order.
            Locate(self);
            // Stops at an empty binding, at an order that is not in the table, or at one already
            // collected. Locate must come before visit, which reads the current record.
            for (TID next = link->Value(); !next.isEmpty() && Locate(next) && visit();
                 next = link->Value()) {
            }
        }
        if (!AIncludeCurrent)
            ids.removeFirst();
    }
    if (APeriod)
        *APeriod = joint;
    // A stay that begins and ends on one date counts as 1 day. Without the current order the plain
    // sum is returned, which may be 0.
    if (ADays)
        *ADays = AIncludeCurrent ? std::max(days, 1) : days;
    return ids;
}

TIDs TOrdersTable::GetCurrentAndBindedOrdersEx(TDateTimePeriod *APeriod, int *ADays,
                                               TIDs *ALocations)
{
    return GetBindedOrdersForCurrentEx(APeriod, ADays, true, ALocations);
}

// Looks for the order that took the place of AGone, using the values read from it earlier, since
// its record may be gone. A candidate has the same external ID and key but another modification
// mark. One with the same dates is preferred, then the first found; an empty ID means none.
TID TOrdersTable::ReplacementOf(const TID &AGone, const TRecordReadValues &ARead)
{
    const TVariant *external = ARead.Value(FExternalSystemID);
    const TVariant *key = ARead.Value(Key());
    // An empty external ID would match unrelated orders that have none either, so the search is
    // not started.
    if (!external || !key || VarToText(*external).isEmpty())
        return {};
    const TVariant *from = ARead.Value(FDateFrom);
    const TVariant *to = ARead.Value(FDateTo);
    // Made of a later version of the reservation: an order of the version
    // read (another part of the same stay, left when the gone one was
    // deleted at the desk) stands for nothing.
    const TVariant *version = ARead.Value(FExternalSystemModified);
    TTableReadLock lock(this);
    TID first, sameDates;
    for (qint32 row = FExternalSystemID->IndexOf(*external, 0); row >= 0;
         row = FExternalSystemID->IndexOf(*external, row + 1)) {
        SetCurrentRecordIndex(row);
        // If the modification mark was not among the values read, that test is dropped and the
        // external ID and key decide.
        if (Cur() == AGone || Key()->AsVariant() != *key ||
            (version && FExternalSystemModified->AsVariant() == *version))
            continue;
        if (first.isEmpty())
            first = Cur();
        if (sameDates.isEmpty() && from && to && FDateFrom->AsVariant() == *from &&
            FDateTo->AsVariant() == *to)
            sameDates = Cur();
    }
    const TID replacement = sameDates.isEmpty() ? first : sameDates;
    if (!replacement.isEmpty())
        LogInfo(QStringLiteral("Orders.ReplacementOf ") + AGone + u' ' + replacement);
    return replacement;
}

TIDs TOrdersTable::GetBindedOrdersForCurrent()
{
    // An order without bindings is answered at once, without the walk. The current order is not
    // part of the result.
    if (FBindFromOrderID->IsNull() && FBindToOrderID->IsNull())
        return {};
    return GetBindedOrdersForCurrentEx(nullptr, nullptr, false);
}

TIDs TOrdersTable::GetCurrentAndBindedOrders()
{
    return TCustomOrders2Table::GetCurrentAndBindedOrders();
}

void TOrdersTable::CurrentOrderGender(int &AMen, int &AWomen, int &AOthers)
{
    AMen = AWomen = AOthers = 0;
    const TIDs clients = FClients->Value();
    auto *persons = dynamic_cast<TCustomPersonsTable *>(FClients->RefTo());
    // Without a persons table the genders cannot be known, and the clients are all counted as
    // others.
    if (!persons) {
        AOthers = int(clients.size());
        return;
    }
    TTableReadLock lock(persons);
    for (const TID &client : clients) {
        // A client missing from the table gets gender 0. Whatever is neither of the two constants
        // goes to AOthers, so the three counts add up to the number of clients.
        const int gender = persons->Locate(client) ? persons->Gender()->Value() : 0;
        if (gender == GenderMale)
            ++AMen;
        else if (gender == GenderFemale)
            ++AWomen;
        else
            ++AOthers;
    }
}

int TOrdersTable::GetImageIndexEx(int AState)
{
    switch (AState) {
    case osReserved:
        return 57;
    case osRepair:
        return 52;
    case osCancelled:
        return 63;
    case osDeparted:
        return 64;
    case osUnprocessed:
        return 74;
    case osTemporary:
        return 150;
    default:
        return 42;
    }
}

int TOrdersTable::CurrentImageIndex()
{
    return GetImageIndexEx(State()->Value());
}

// The full delta goes to each part and is not divided: 100 on a stay of three parts raises the
// price of all three by 100. This fits StayWideFields, where these amounts stand for the whole
// stay. A zero delta leaves its field alone.
void TOrdersTable::ChangeValuesForOrderAndBindedOrders(const TID &AOrder, TMoney APriceDelta,
                                                       TMoney APriceReceivedDelta)
{
    TTableUpdateLock lock(this, true);
    if (!Locate(AOrder))
        return;
    // The IDs are collected before the first edit, and each order is located anew, because the
    // current record must be the right one when Edit is called.
    for (const TID &id : GetCurrentAndBindedOrders()) {
        if (!Locate(id))
            continue;
        Edit();
        if (APriceDelta != TMoney())
            Price()->SetValue(MoneyOrZero(Price()) + APriceDelta);
        if (APriceReceivedDelta != TMoney())
            PriceReceived()->SetValue(MoneyOrZero(PriceReceived()) + APriceReceivedDelta);
        Post();
    }
}

void TOrdersTable::IncreazePriceForOrderAndBindedOrders(const TID &AOrder, TMoney ADelta)
{
    ChangeValuesForOrderAndBindedOrders(AOrder, ADelta, TMoney());
}

void TOrdersTable::IncreazePriceReceivedForOrderAndBindedOrders(const TID &AOrder, TMoney ADelta)
{
    ChangeValuesForOrderAndBindedOrders(AOrder, TMoney(), ADelta);
}

// ---------------------------------------------------------------- hooks

void TOrdersTable::DataChanged()
{
    TCustomOrders2Table::DataChanged();
    // The post and delete hooks only adjust the tallies; the count is compared and the listener
    // told here.
    UpdateUnprocessedCount();
    auto *clients = dynamic_cast<TClientsTable *>(ExistingTable(this, QStringLiteral("Clients")));
    if (clients && clients->Active()) {
        // The figures of the clients table depend on the orders, so they are marked for
        // recalculation. The notifications are held back during the resets and must be released
        // after the last one.
        clients->LockNotifies();
        for (TTlmField *field : std::initializer_list<TTlmField *>{
                 clients->OrdersPrice(), clients->OrdersPriceReceived(),
                 clients->OrdersReservedCount(), clients->OrdersActiveCount(),
                 clients->OrdersFinishedCount(), clients->OrdersCancelledCount(),
                 clients->MinusDate()})
            field->ResetAllValuesCalculated();
        clients->UnlockNotifies();
    }
    if (auto *employees =
            dynamic_cast<TEmployeesTable *>(ExistingTable(this, QStringLiteral("Persons"))))
        employees->ResetOrderFiguresCalculated();
    auto *buildings =
        dynamic_cast<TFilialsTable *>(ExistingTable(this, QStringLiteral("Buildings")));
    if (buildings && buildings->Active())
        buildings->OrderValuesByMACRO1()->ResetAllValuesCalculated();
}

void TOrdersTable::AfterPost(qint32 AInsertingIndex, qint32 AEditingIndex)
{
    TCustomOrders2Table::AfterPost(AInsertingIndex, AEditingIndex);
    // The index that is not negative tells which operation took place; an insert takes precedence
    // over an edit.
    const bool inserted = AInsertingIndex >= 0;
    const bool edited = !inserted && AEditingIndex >= 0;
    const int state = State()->Value();
    const int prevState = PrevState()->Value();
    // The depot is touched only when the order enters or leaves a sold state. An edit from one
    // sold state to another changes nothing there.
    if (!LoadingDuplicatingOrImporting() &&
        ((inserted && StateIsSold(state)) ||
         (edited && StateIsSold(state) != StateIsSold(prevState))))
        UpdateCurrentOrderServicesSoldInDepot(false);
    // Loading the data files records nothing; the count is taken afresh.
    if (Loading())
        FUnprocessedStale = true;
    else if (FWatchUnprocessedCount)
        NoteCurrentUnprocessed();
    // From here on come the records for the channel manager, which concern only live changes to
    // orders with a location.
    if (Loading() || CurrentOrderKind() == 5)
        return;
    // Only the step into the cancelled state counts, so saving an already cancelled order again
    // does not queue it twice.
    if (FWatchLastCancelledOrders && edited && prevState != osCancelled && state == osCancelled &&
        !FExternalSystemID->Value().isEmpty() && IsTravelLineIdentifier(FExternalSystemID->Value()))
        OrdersTravelLineIdentifierCancelled(FExternalSystemID->Value());
    if (!FWatchLastChangedLocationsAndPeriod)
        return;
    const TDateTimePeriod period = CurrentPeriod();
    // FSavedLocations and FSavedPeriod come from BeforeEdit. If locations, state and period are
    // all as before, the edit did not alter what is occupied.
    if (edited && IDsToCommaText(FLocations->Value()) == FSavedLocations && state == prevState &&
        period.Equal(FSavedPeriod))
        return;
    // Both the old and the new place are recorded: an order moved from room A to room B frees A
    // and takes B. A new order has only the second record.
    if (edited)
        RecordChangedLocations(FSavedLocations, FSavedPeriod);
    RecordChangedLocations(IDsToCommaText(FLocations->Value()), period);
}

void TOrdersTable::BeforeDelete()
{
    TCustomOrders2Table::BeforeDelete();
    // Done before the deletion, while the order and its values can still be read.
    if (!LoadingDuplicatingOrImporting())
        UpdateCurrentOrderServicesSoldInDepot(true);
    // Loading the data files records nothing.
    if (Loading()) {
        FUnprocessedStale = true;
        return;
    }
    // The ID is put aside because AfterDelete can no longer read it from the record.
    if (FWatchUnprocessedCount)
        FDeletingOrder = ID()->Value();
    const int state = State()->Value();
    // An order that is already cancelled is skipped here and in the next step, as deleting it
    // frees nothing.
    if (FWatchLastCancelledOrders && state != osCancelled && !FExternalSystemID->Value().isEmpty())
        OrdersTravelLineIdentifierCancelled(FExternalSystemID->Value());
    if (FWatchLastChangedLocationsAndPeriod && state != osCancelled && CurrentOrderKind() != 5)
        RecordChangedLocations(IDsToCommaText(FLocations->Value()), CurrentPeriod());
}

void TOrdersTable::AfterDelete()
{
    TCustomOrders2Table::AfterDelete();
    // Empty when the count is not watched or the deletion was part of loading; then there is
    // nothing to forget.
    if (!FDeletingOrder.isEmpty())
        ForgetUnprocessed(FDeletingOrder);
    FDeletingOrder.clear();
}

void TOrdersTable::AfterLoad()
{
    TCustomOrders2Table::AfterLoad();
    // The tallies are not rebuilt here: the next UpdateUnprocessedCount does it, if the count is
    // watched.
    FUnprocessedStale = true;
}

void TOrdersTable::BeforeEdit()
{
    TCustomOrders2Table::BeforeEdit();
    // Keeps the state before the edit for the comparison in AfterPost, where the old values would
    // otherwise be lost.
    if ((FWatchLastCancelledOrders || FWatchLastChangedLocationsAndPeriod) &&
        CurrentOrderKind() != 5) {
        FSavedLocations = IDsToCommaText(FLocations->Value());
        FSavedPeriod = CurrentPeriod();
    }
}

void TOrdersTable::CurrentMarksChanged()
{
    TCustomOrders2Table::CurrentMarksChanged();
    CallTriggerForCurrent(TriggerOrderMarksChanged);
}

void TOrdersTable::CurrentFillTriggerParams(TTriggerEventParams &AParams)
{
    TCustomOrders2Table::CurrentFillTriggerParams(AParams);
    AParams.FPersonsTable = dynamic_cast<TTlmTable *>(FClients->RefTo());
    AParams.FPersons = FClients->Value();
    AParams.FPromouterEmployee = FPromoEmployeeID->Value();
    AParams.FPromouterPartner = FPromoPartnerID->Value();
    AParams.FPromouterClient = FPromoClientID->Value();
}

void TOrdersTable::UpdateUserDataFieldsMeta()
{
    TCustomOrders2Table::UpdateUserDataFieldsMeta();
    TGeneralValuesTable *values = GeneralValues();
    if (!values || !values->Active())
        return;
    // Text that is no time gives 12:00. A change of either default also makes the kept periods
    // invalid, since KeptPeriodsByRow compares both.
    SetOrdersDefaultTimes(OrdOpTimeValue(values->GetValues(QStringLiteral("40"))),
                          OrdOpTimeValue(values->GetValues(QStringLiteral("41"))));
    // The keys follow the position in the list, not the price number: number 0 takes key 81,
    // number 2 takes 82 and number 5 takes 85.
    const int numbers[] = {0, 2, 3, 4, 5};
    for (int i = 0; i < 5; ++i)
        if (TEnumItem *item = FPriceNumber->Enum().ItemByID(numbers[i]))
            item->SetCustomCaption(values->GetValues(QString::number(81 + i)));
}

// ---------------------------------------------------------------- changed locations

void TOrdersTable::RecordChangedLocations(const QString &ALocationsText,
                                          const TDateTimePeriod &APeriod)
{
    for (const TID &location : CommaTextToIDs(ALocationsText))
        OrderLocationChanged(location, APeriod);
}

void TOrdersTable::OrderLocationChanged(const TID &ALocation, const TDateTimePeriod &APeriod)
{
    LogInfo(QStringLiteral("Orders.OrderChangedT %1 %2 %3")
                .arg(ALocation, DateTimeToStr(APeriod.Start), DateTimeToStr(APeriod.Finish)));
    // The range is whole dates with a day added at both ends: 100.58 to 103.5 is recorded as 99 to
    // 104.
    AppendChangedLocation(ALocation, DateOf(APeriod.Start) - 1, DateOf(APeriod.Finish) + 1);
}

void TOrdersTable::AppendChangedLocation(const TID &ALocation, TDateTime AFrom, TDateTime ATo)
{
    LogInfo(QStringLiteral("Orders.OrderChanged %1 %2 %3")
                .arg(ALocation, DateToStr(AFrom), DateToStr(ATo)));
    FLastChanged.Add(ALocation, AFrom, ATo);
}

void TOrdersTable::OrdersAllLocationsAndAllPeriodChanged()
{
    // Replaces whatever was recorded so far. If the rooms table is absent or inactive, the record
    // stays empty.
    FLastChanged.Clear();
    const TDateTime from = TDateTimeObject::Instance().GMTDate();
    // One year and one day from the GMT date. This range goes straight to AppendChangedLocation,
    // without the extra day at both ends.
    const TDateTime to = IncMonths(from + 1, 12);
    TRoomsTable *rooms = Rooms();
    if (!rooms || !rooms->Active())
        return;
    TIDs actual;
    bool stop = false;
    rooms->ForEachRead(
        [&] {
            if (rooms->CurrentIsActualOnPeriod(from, to))
                actual.append(rooms->ID()->Value());
        },
        feoNoSetWaitCursor, stop);
    // The rooms are collected during the pass and recorded after it.
    for (const TID &room : actual)
        AppendChangedLocation(room, from, to);
}

void TOrdersTable::ResetLastChangedLocationsAndPeriod()
{
    LogInfo(QStringLiteral("Orders.ResetLastChangedLocationsAndPeriod"));
    FLastChanged.Clear();
}

void TOrdersTable::OrdersTravelLineIdentifierCancelled(const QString &AIdentifier)
{
    TTravelLineCancellationsTable *queue = TravelLineCancellations();
    // Without a queue the cancellation is only logged, not kept for later.
    if (!queue) {
        LogWarning(QStringLiteral("Orders.TravelLineCancelled.NoQueue ") + AIdentifier);
        return;
    }
    LogInfo(QStringLiteral("Orders.TravelLineCancelled ") + AIdentifier);
    TApplicationSession *session = ApplicationSession();
    // The key and the modification mark are read from the current record, so the cancelled order
    // must still be current when this is called.
    queue->Add(AIdentifier, Key()->Value(), FExternalSystemModified->Value(),
               session ? session->MachineID() : QString());
}

// The three lists run in parallel, so AFrom and ATo need an entry for each entry of AItems. All
// three are replaced by the united result, which may have another length.
void TOrdersTable::UniteItemOnPeriods(TIDs &AItems, QList<TDateTime> &AFrom, QList<TDateTime> &ATo)
{
    TChangedLocations united;
    for (qsizetype i = 0; i < AItems.size(); ++i)
        united.Add(AItems[i], AFrom[i], ATo[i]);
    AItems = united.Locations();
    AFrom = united.From();
    ATo = united.To();
}

// ---------------------------------------------------------------- unprocessed orders

void TOrdersTable::NoteCurrentUnprocessed()
{
    const TID order = ID()->Value();
    // Forgetting the order first makes the call repeatable: a second post does not count it twice,
    // and an order that is no longer unprocessed drops out.
    ForgetUnprocessed(order);
    if (State()->Value() != osUnprocessed || !CurrentCheckReadAccess(this, false))
        return;
    const QString key = Key()->Value();
    // One map remembers the key under which the order was counted, the other how many orders share
    // a key. The figure shown is the number of keys, so two unprocessed parts with the same key
    // count as one.
    FUnprocessedOrders.insert(order, key);
    ++FUnprocessedKeys[key];
}

void TOrdersTable::ForgetUnprocessed(const TID &AOrder)
{
    const auto found = FUnprocessedOrders.constFind(AOrder);
    if (found == FUnprocessedOrders.constEnd())
        return;
    // The key noted earlier is used, not the order's present one, which may have changed or be
    // gone. A key is removed with its last order, because the size of the map is the count.
    const auto key = FUnprocessedKeys.find(found.value());
    if (key != FUnprocessedKeys.end() && --key.value() <= 0)
        FUnprocessedKeys.erase(key);
    FUnprocessedOrders.erase(found);
}

void TOrdersTable::CountUnprocessedAfresh()
{
    FUnprocessedOrders.clear();
    FUnprocessedKeys.clear();
    bool stop = false;
    ForEachRead(
        [&] {
            // Tested before the call only to spare other orders the lookup; NoteCurrentUnprocessed
            // tests the state again, along with the read access.
            if (State()->Value() == osUnprocessed)
                NoteCurrentUnprocessed();
        },
        feoNoSetWaitCursor, stop);
    FUnprocessedStale = false;
}

void TOrdersTable::SetWatchUnprocessedCount(bool AValue)
{
    FWatchUnprocessedCount = AValue;
    if (!AValue || !Active())
        return;
    CountUnprocessedAfresh();
    // The count is set here without calling OnUnprocessedCountChange; only later changes are
    // reported.
    FUnprocessedCount = int(FUnprocessedKeys.size());
}

void TOrdersTable::UpdateUnprocessedCount()
{
    if (!FWatchUnprocessedCount)
        return;
    // A recount happens only after loading. Otherwise the tallies kept by the hooks are used as
    // they are.
    if (FUnprocessedStale)
        CountUnprocessedAfresh();
    const int count = int(FUnprocessedKeys.size());
    if (count == FUnprocessedCount)
        return;
    // Stored before the call, so a listener that leads back here finds the count unchanged and is
    // not called again.
    FUnprocessedCount = count;
    if (OnUnprocessedCountChange)
        OnUnprocessedCountChange(this);
}

// ---------------------------------------------------------------- rights and look

bool TOrdersTable::AccessByPeriod(const TAccessItemAddits &AAddits)
{
    if (!AAddits.ExecutionPeriod)
        return true;
    const TDateTime today = LocalDateToday();
    const TDateTimePeriod period = CurrentPeriod();
    // Both limits are included. For an order from day 100 to day 103, with 2 days before and 1
    // after, access holds from day 98 to day 104.
    return DateOf(period.Start) - AAddits.ExecutionDaysBefore <= today &&
           today <= DateOf(period.Finish) + AAddits.ExecutionDaysAfter;
}

bool TOrdersTable::CurrentReadAccessByPeriod(const TAccessItemAddits &AAddits)
{
    return AccessByPeriod(AAddits);
}

bool TOrdersTable::CurrentWriteAccessByPeriod(const TAccessItemAddits &AAddits)
{
    return AccessByPeriod(AAddits);
}

bool TOrdersTable::CurrentCheckDeleteAccessEx(bool ARaise)
{
    ITlmUserSession *session = TableUserSession();
    // Without a user session, or in its GodMode, no rights are asked. After that the first right
    // found missing decides which refusal the user sees.
    if (!session || session->GodMode())
        return true;
    if (!session->HasWriteAccessItem(QStringLiteral("Orders.Delete")))
        return OrdOpRefuse(ARaise, QStringLiteral("У вас нет прав на удаление заказов."));
    // The amount matters only to a user without this right, and any sum received above zero is
    // enough to refuse.
    if (!session->HasWriteAccessItem(QStringLiteral("Orders.DeletePaid")) &&
        MoneyOrZero(PriceReceived()) > TMoney())
        return OrdOpRefuse(ARaise, QStringLiteral("У вас нет прав на удаление заказов, которые "
                                                  "оплачены полностью или частично."));
    if (!session->HasWriteAccessItem(QStringLiteral("Orders.DeleteFinished")) &&
        State()->Value() == osDeparted)
        return OrdOpRefuse(ARaise,
                           QStringLiteral("У вас нет прав на удаление завершенных заказов."));
    return true;
}

bool TOrdersTable::CanSelectCurrentInMatrix()
{
    return State()->Value() != osCancelled && !FLocations->IsNull();
}

// The fields whose value stands for the whole stay and is repeated in its parts, so a footer must
// not add it up part by part. The set is filled on first use; absent fields are left out.
const QSet<TTlmField *> &TOrdersTable::StayWideFields()
{
    if (FStayWideFields.isEmpty())
        for (TTlmField *field : std::initializer_list<TTlmField *>{
                 Price(), PriceReceived(), PriceNeed(), FPrePrice, LastPaySumm(),
                 CashboxPayments(), CashboxPaymentsCash(), CashboxPaymentsCard(),
                 CashboxPaymentsInvoice(), CashboxPaymentsBalance(),
                 CashboxPaymentsLoyaltyCardScores(), ServicesPrice(), FPriceLiving,
                 FPricePreLiving, FPriceDiscount, FPriceSubDiscount, FPriceDeposit,
                 FPriceDepositWithBack, FPriceWithoutDeposit, FPricePromoSalary, FPriceCustoms,
                 FDays})
            if (field)
                FStayWideFields.insert(field);
    return FStayWideFields;
}

TID TOrdersTable::CurrentFooterGroup(TTlmField *AField)
{
    if (FBindFromOrderID->IsNull() && FBindToOrderID->IsNull())
        return {};
    if (!StayWideFields().contains(AField))
        return {};
    const TIDs stay = GetCurrentAndBindedOrders();
    // The smallest ID of the stay names the group, so its parts give the same answer whichever of
    // them is current. For parts B, A, C that is A.
    return stay.isEmpty() ? TID() : *std::min_element(stay.cbegin(), stay.cend());
}

bool TOrdersTable::HasFooterGroups(TTlmField *AField)
{
    return StayWideFields().contains(AField);
}

bool TOrdersTable::PrepareFooterGroupRows()
{
    // An unreadable value fails only the record that reads it: asked record
    // by record then.
    if (FBindFromOrderID->HasUnreadableValues() || FBindToOrderID->HasUnreadableValues())
        return false;
    TTlmField::PrepareWholePass({FBindFromOrderID, FBindToOrderID});
    return true;
}

// Tells by row, without moving the current record, whether CurrentFooterGroup could give a group
// at all. PrepareFooterGroupRows has to succeed first.
bool TOrdersTable::FooterGroupPossibleAt(qint32 ARow)
{
    return !FBindFromOrderID->IsEmptyAt(ARow) || !FBindToOrderID->IsEmptyAt(ARow);
}

TTlmTableColoring TOrdersTable::CurrentColoring(TTlmField *AField)
{
    // The temporary state is tested first, so such an order keeps its look whether paid or not. Of
    // the others, those not paid in full are marked as important.
    if (State()->Value() == osTemporary)
        return tclBack;
    if (FFullPriceReceived->Value())
        return TCustomOrders2Table::CurrentColoring(AField);
    return tclImportant;
}

QString TOrdersTable::CurrentFileCellsMeta()
{
    TGenTable *gen = Gen();
    if (!gen || !gen->Active() || !gen->OrderFileCells())
        return QString();
    TTableReadLock lock(gen);
    // The setting is read from the first record, so the table must have one before the index is
    // set to 0.
    if (gen->RecordCount() == 0)
        return QString();
    gen->SetCurrentRecordIndex(0);
    return gen->OrderFileCells()->Value();
}

// ---------------------------------------------------------------- occupied locations

void TOrdersTable::DeleteOccupiedLocations(TIDs &ALocations, const TDateTimePeriod &APeriod)
{
    if (ALocations.isEmpty())
        return;
    const TDateTime firstDate = DateOf(APeriod.Start);
    const TDateTime lastDate = DateOf(APeriod.Finish);
    bool stop = false;
    ForEachRead(
        [&] {
            // Cheap tests by date come first, so that the locations and the exact period are
            // worked out only for orders that may overlap.
            if (FDateFrom->IsNull() || FDateFrom->Value() > lastDate ||
                State()->Value() == osCancelled)
                return;
            TDateTime dateTo = 0;
            TDateTime occupiedTo = 0;
            // The spare day keeps this rough test by date from dropping an order that the exact
            // test below has to judge.
            if (!CurrentDateTo(dateTo, occupiedTo) || occupiedTo + 1 < firstDate)
                return;
            const TIDs locations = FLocations->Value();
            if (std::none_of(locations.begin(), locations.end(),
                             [&](const TID &ALocation) { return ALocations.contains(ALocation); }))
                return;
            TDateTimePeriod period = CurrentPeriod();
            // The location may stay occupied after the guest leaves. With dateTo 103 and
            // occupiedTo 104, a finish of 103.5 becomes 104.5.
            period.Finish += occupiedTo - dateTo;
            // Periods that only touch do not clash: an order ending at 103.5 leaves the location
            // free for a period starting at 103.5.
            if (period.Start >= APeriod.Finish || period.Finish <= APeriod.Start)
                return;
            for (const TID &location : locations)
                ALocations.removeAll(location);
            // Once no location is left, the remaining orders cannot change the result.
            stop = ALocations.isEmpty();
        },
        feoNoSetWaitCursor, stop);
}

/*
 * Supplies what reports share: exact rounding, sums that respect null, the choice of records for a
 * period, and base tables with one row per order or with totals of orders. The walks lock a source
 * table, move its current record and read the fields through it. The stays collected by
 * RoomBookedDays are an input to the choice of rooms and of their types and buildings, so they are
 * computed first. Totals gather identifiers in TReportRowRefs during the walk, and DoBuildEnd
 * writes them to the rows.
 */
#include "reports/unReportTables.h"

#include "base/process/cuProgress.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/services/unMarksTable.h"
#include "engine/tables/unTlmRecordAccess.h"
#include "engine/tables/unTlmTableLocks.h"
#include "model/persons/unBuildingsTables.h"
#include "model/persons/unClientsTable.h"
#include "model/settings/unRoomsTables.h"
#include "orders/tables/unOrdersTable.h"

#include <QSet>

#include <cmath>

// ---------------------------------------------------------------- arithmetic

namespace
{

// N / D to the nearest integer, halves to even (D > 0).
qint64 RtDivHalfEven(__int128 N, __int128 D)
{
    // Division truncates toward zero and the remainder takes the sign of N, so a negative
    // remainder rounds away from zero by lowering q. Thus 5 / 2 stays 2, 7 / 2 becomes 4 and -7 /
    // 2 becomes -4.
    __int128 q = N / D;
    __int128 r = N % D;
    if (r < 0) {
        r = -r;
        const __int128 twice = 2 * r;
        if (twice > D || (twice == D && (q & 1) != 0))
            --q;
    } else {
        const __int128 twice = 2 * r;
        if (twice > D || (twice == D && (q & 1) != 0))
            ++q;
    }
    // The quotient has to fit 64 bits, whatever the width of N.
    return qint64(q);
}

} // namespace

namespace
{

QString &RtBuildStatus()
{
    // One text for the whole process; it stays until SetReportBuildStatus replaces it, and an
    // empty one gives way to the default in ReportProgress.
    static QString status;
    return status;
}

} // namespace

// A position outside 0 to ACount - 1 shows nothing, but the ping still runs and its answer is
// returned; build loops stop on false.
bool ReportProgress(qint64 APosition, qint64 ACount)
{
    if (ACount > 0 && APosition >= 0 && APosition < ACount) {
        // Counts beyond an int scaled down together.
        int position = int(APosition), count = int(ACount);
        if (ACount > std::numeric_limits<int>::max()) {
            position = int(APosition / 1024);
            // The added 1 keeps the position below the count: 2999999999 of 3000000000 becomes
            // 2929687 of 2929688.
            count = int(ACount / 1024) + 1;
        }
        const QString &status = RtBuildStatus();
        TProgress::SetProgressCounted(
            status.isEmpty() ? QStringLiteral("Построение отчета...") : status, position, count);
    }
    return TTlmTable::ProgressPing();
}

void SetReportBuildStatus(const QString &AStatus)
{
    RtBuildStatus() = AStatus;
}

TMoney ReportMoneyDiv(TMoney AValue, qint64 ADivisor)
{
    // A divisor below 1 is taken as 1, so dividing by zero items returns the value unchanged.
    return TMoney::FromRaw(RtDivHalfEven(AValue.Raw(), std::max<qint64>(1, ADivisor)));
}

TMoney ReportMoneyMulDiv(TMoney AValue, qint64 ANumerator, qint64 ADenominator)
{
    if (ADenominator == 0)
        return TMoney();
    // Widened before the multiplication, so the product of two 64-bit numbers can't overflow.
    __int128 n = __int128(AValue.Raw()) * ANumerator;
    __int128 d = ADenominator;
    // RtDivHalfEven needs a positive divisor, so the sign moves to the numerator.
    if (d < 0) {
        n = -n;
        d = -d;
    }
    return TMoney::FromRaw(RtDivHalfEven(n, d));
}

qint64 ReportRoundDiv(qint64 ANumerator, qint64 ADenominator)
{
    // A zero denominator gives 0, so a ratio over nothing needs no test by the caller.
    if (ADenominator == 0)
        return 0;
    __int128 n = ANumerator;
    __int128 d = ADenominator;
    // The sign moves up as above: 5 / -2 becomes -5 / 2, which rounds to the even -2.
    if (d < 0) {
        n = -n;
        d = -d;
    }
    return RtDivHalfEven(n, d);
}

void AddReportMoney(TTlmCurrencyField *AField, TMoney AValue)
{
    // Adding zero leaves a null field null, so a cell without amounts stays empty instead of
    // showing 0.
    if (AValue == TMoney())
        return;
    AField->SetValue(AField->IsNull() ? AValue : AField->Value() + AValue);
}

void AddReportInteger(TTlmIntegerField *AField, qint64 AValue)
{
    if (AValue == 0)
        return;
    // The sum is made in 64 bits but stored in 32, so the total has to fit a qint32. As with
    // money, zero is skipped and null starts from 0.
    AField->SetValue(qint32((AField->IsNull() ? 0 : AField->Value()) + AValue));
}

TTlmStringField *LookupName(const TLookupOrRef &ALookup)
{
    // Null when there is no lookup; PresentFields can take such a result as it is.
    return ALookup.Lookup ? ALookup.Lookup->Name() : nullptr;
}

TTlmStringField *LookupNames(const TLookupArrOrRefs &ALookup)
{
    return ALookup.Lookup ? ALookup.Lookup->Names() : nullptr;
}

void SetLookupMacro(const TLookupOrRef &ALookup, const QString &AMacro)
{
    if (ALookup.Lookup)
        ALookup.Lookup->Name()->SetMacro(AMacro);
}

void SetLookupMacro(const TLookupArrOrRefs &ALookup, const QString &AMacro)
{
    if (ALookup.Lookup)
        ALookup.Lookup->Names()->SetMacro(AMacro);
}

TTlmFieldDynArray PresentFields(std::initializer_list<TTlmField *> AFields)
{
    // Keeps the given order and drops nulls, so a list of sort fields can name fields the table
    // may not have.
    TTlmFieldDynArray fields;
    for (TTlmField *field : AFields)
        if (field)
            fields.append(field);
    return fields;
}

TTlmIntegerField *AddUnboundedIntegerField(TTlmTable *ATable, const QString &AName,
                                           const QString &ACaption, TTlmFieldOptions AOptions)
{
    // The limits passed are those of qint32 itself, so negative values are within them too.
    return ATable->AddIntegerField(AName, ACaption, AOptions, std::numeric_limits<qint32>::min(),
                                   std::numeric_limits<qint32>::max());
}

TTlmIntegerField *AddIDCountField(TTlmTable *ATable, const QString &AName, const QString &ACaption,
                                  TTlmRefsField *AIDs)
{
    TTlmIntegerField *count = AddUnboundedIntegerField(ATable, AName, ACaption, {foFooterSummary});
    count->InitCalcByEvent({AIDs}, [count, AIDs] {
        const TIDs ids = AIDs->Value();
        // An empty list leaves the count null, not 0; calculations built on a count have to test
        // IsNull first.
        if (!ids.isEmpty())
            count->SetValue(qint32(ids.size()));
    });
    return count;
}

// Identifiers come in table order; a null or inactive table gives an empty list.
TIDs RecordsActualOnPeriod(TTlmTable *ATable, const TDatePeriod &APeriod, bool AReadable)
{
    TIDs ids;
    if (!ATable || !ATable->Active())
        return ids;
    TTableReadLock lock(ATable);
    for (qint32 row = 0; row < ATable->RecordCount(); ++row) {
        ATable->SetCurrentRecordIndex(row);
        // Read access is asked only with AReadable, and only for a record already found actual in
        // the period.
        if (ATable->CurrentIsActualOnPeriod(APeriod.Start, APeriod.Finish) &&
            (!AReadable || CurrentCheckReadAccess(ATable, false)))
            ids.append(ATable->Cur());
    }
    return ids;
}

// Returns the map LocateKeyedRow works with. An identifier given twice gets two rows, and the map
// keeps the later one.
QHash<TID, qint32> AppendKeyRows(TTlmTable *ATable, TTlmRefField *AKey, const TIDs &AIDs)
{
    QHash<TID, qint32> rows;
    for (const TID &id : AIDs) {
        ATable->Append();
        AKey->SetValue(id);
        ATable->Post();
        // The index is taken after Post, when the row has its place.
        rows.insert(id, ATable->CurrentRecordIndex());
    }
    return rows;
}

// The map stores record indexes, so it holds only while the rows keep their positions. On a
// missing key the current record doesn't move.
bool LocateKeyedRow(TTlmTable *ATable, const QHash<TID, qint32> &ARows, const TID &AKey)
{
    const auto found = ARows.constFind(AKey);
    if (found == ARows.cend())
        return false;
    ATable->SetCurrentRecordIndex(*found);
    return true;
}

// ---------------------------------------------------------------- orders

bool IsOrderCounted(TOrdersTable *AOrders, bool AWithBookings, bool AWithBindedParts)
{
    // An order bound to another one is out, whatever its state, unless bound parts are asked for.
    if (!AWithBindedParts && !AOrders->BindFromOrderID()->IsNull())
        return false;
    // Living and departed orders count in any case, reserved and unprocessed ones only with
    // bookings, and other states, cancelled included, do not.
    switch (AOrders->State()->Value()) {
    case osLiving:
    case osDeparted:
        return true;
    case osReserved:
    case osUnprocessed:
        return AWithBookings;
    default:
        return false;
    }
}

// Maps a room to the first and last day of its stays over all orders that aren't cancelled, then
// passes these days up to the items that own the room. Gaps between stays are not kept.
TRoomBookedDays RoomBookedDays()
{
    TRoomBookedDays days;
    TOrdersTable *orders = Orders();
    if (!orders || !orders->Active())
        return days;
    {
        // The inner block releases the orders before the rooms are locked below.
        TTableReadLock lock(orders);
        TTlmRefsField *locations = orders->Locations();
        const qint32 count = orders->RecordCount();
        for (qint32 row = 0; row < count; ++row) {
            orders->SetCurrentRecordIndex(row);
            if (locations->IsNull() || orders->DateFrom()->IsNull() ||
                orders->State()->Value() == osCancelled)
                continue;
            const TDateTime first = DateOf(orders->DateFrom()->Value());
            // The departure day is no day of the stay.
            const TDateTime last = orders->DateTo()->IsNull()
                                       ? first
                                       : std::max(first, DateOf(orders->DateTo()->Value()) - 1);
            for (const TID &room : locations->Value()) {
                auto found = days.find(room);
                // Later stays only widen the span: days 1 to 3 and 10 to 12 become 1 to 12.
                if (found == days.end())
                    days.insert(room, {first, last});
                else
                    *found = {std::min(found->Start, first), std::max(found->Finish, last)};
            }
        }
    }
    // An owner exists while its items do.
    TRoomsTable *rooms = Rooms();
    if (days.isEmpty() || !rooms || !rooms->Active())
        return days;
    TTableReadLock lock(rooms);
    // Links an item to its direct owner; items without one are left out, which ends the climb
    // below.
    QHash<TID, TID> owners;
    for (qint32 row = 0; row < rooms->RecordCount(); ++row) {
        rooms->SetCurrentRecordIndex(row);
        const TID owner = rooms->OwnerItem()->ID()->Value();
        if (!owner.isEmpty())
            owners.insert(rooms->Cur(), owner);
    }
    if (owners.isEmpty())
        return days;
    // The loop inserts owners into days, so it runs over a copy: its iterators stay valid and only
    // spans that came from orders are passed up.
    const TRoomBookedDays booked = days;
    for (auto it = booked.cbegin(); it != booked.cend(); ++it) {
        TID owner = owners.value(it.key());
        // With A owned by B and B by C, the stay of A widens B, then C. The depth limit ends the
        // climb when owners form a ring: two items owning each other stop after two steps.
        for (int depth = 0; !owner.isEmpty() && depth < owners.size(); ++depth) {
            auto found = days.find(owner);
            if (found == days.end())
                days.insert(owner, *it);
            else
                *found = {std::min(found->Start, it->Start), std::max(found->Finish, it->Finish)};
            owner = owners.value(owner);
        }
    }
    return days;
}

// An empty AFilial accepts the rooms of every filial. The booked days go into the period test, so
// they have to be collected beforehand.
TIDs RoomsCountedInPeriod(const TDatePeriod &APeriod, const TRoomBookedDays &ABooked,
                          bool AReadable, const TID &AFilial)
{
    TIDs ids;
    TRoomsTable *rooms = Rooms();
    if (!rooms || !rooms->Active())
        return ids;
    TTableReadLock lock(rooms);
    for (qint32 row = 0; row < rooms->RecordCount(); ++row) {
        rooms->SetCurrentRecordIndex(row);
        if ((AFilial.isEmpty() || rooms->Filial()->Value() == AFilial) &&
            RoomCountsOnPeriod(rooms, &ABooked, APeriod) &&
            (!AReadable || CurrentCheckReadAccess(rooms, false)))
            ids.append(rooms->Cur());
    }
    return ids;
}

// Picks a record of ATable for either of two reasons: it is actual in the period itself, or a
// counted room refers to it through AKeyOf. The second keeps a type or building whose own dates
// miss the period while its rooms still count.
TIDs RoomKeysInPeriod(TTlmTable *ATable, const TDatePeriod &APeriod, const TRoomBookedDays &ABooked,
                      const std::function<TID(TRoomsTable *ARooms)> &AKeyOf, const TID &AFilial)
{
    TIDs ids;
    if (!ATable || !ATable->Active())
        return ids;
    // The keys are collected first and the rooms' lock is released before ATable is locked.
    QSet<TID> ofRooms;
    if (TRoomsTable *rooms = Rooms(); rooms && rooms->Active()) {
        TTableReadLock lock(rooms);
        for (qint32 row = 0; row < rooms->RecordCount(); ++row) {
            rooms->SetCurrentRecordIndex(row);
            // Only rooms the user may read contribute keys; an empty key is ignored.
            if ((AFilial.isEmpty() || rooms->Filial()->Value() == AFilial) &&
                RoomCountsOnPeriod(rooms, &ABooked, APeriod) &&
                CurrentCheckReadAccess(rooms, false))
                if (const TID key = AKeyOf(rooms); !key.isEmpty())
                    ofRooms.insert(key);
        }
    }
    TTableReadLock lock(ATable);
    // Walking ATable, not the key set, gives table order without duplicates and leaves out keys
    // that have no record there.
    for (qint32 row = 0; row < ATable->RecordCount(); ++row) {
        ATable->SetCurrentRecordIndex(row);
        if (ATable->CurrentIsActualOnPeriod(APeriod.Start, APeriod.Finish) ||
            ofRooms.contains(ATable->Cur()))
            ids.append(ATable->Cur());
    }
    return ids;
}

TIDs RoomTypesInPeriod(const TDatePeriod &APeriod, const TRoomBookedDays &ABooked,
                       const TID &AFilial)
{
    return RoomKeysInPeriod(
        RoomTypesTable, APeriod, ABooked,
        [](TRoomsTable *ARooms) {
            // Without a room type field the key is empty, so the types are chosen by their own
            // dates alone.
            return ARooms->RoomType() ? ARooms->RoomType()->ID()->Value() : TID();
        },
        AFilial);
}

TIDs RoomFilialsInPeriod(const TDatePeriod &APeriod, const TRoomBookedDays &ABooked)
{
    return RoomKeysInPeriod(BuildingsTable, APeriod, ABooked,
                            [](TRoomsTable *ARooms) { return ARooms->Filial()->Value(); });
}

TDateTimePeriod GetOrderPeriod(TOrdersTable *AOrders)
{
    TDateTimePeriod period;
    period.Start = AOrders->DateFrom()->Value();
    period.Finish = AOrders->DateTo()->Value();
    // An order without an end, or with an end equal to its start, takes one day, so the period is
    // never empty for it: 5 to 5 becomes 5 to 6.
    if (AOrders->DateTo()->IsNull() || period.Finish == period.Start)
        period.Finish = period.Start + 1;
    return period;
}

bool OrderIntersects(const TDateTimePeriod &AOrderPeriod, const TDatePeriod &APeriod)
{
    // The order's start may equal the period's last date, but its finish must lie past the first:
    // an order from 5 to 10 meets the period 1 to 5 and misses 10 to 15. An end of 0 leaves that
    // side open.
    return (APeriod.Finish == 0 || AOrderPeriod.Start <= APeriod.Finish) &&
           (APeriod.Start == 0 || AOrderPeriod.Finish > APeriod.Start);
}

int OrderPeriodDays(const TDateTimePeriod &AOrderPeriod)
{
    // Whole days, at least one: from 5.5 to 8.25 is 2.75 and gives 2. The small addend keeps a
    // difference that falls just short of a whole number through rounding from losing a day.
    return std::max(1, int(std::floor(AOrderPeriod.Finish - AOrderPeriod.Start + 1e-9)));
}

// Looks a room up once per object and then answers from FPlaces; a room listed twice is added
// twice.
int TRoomPlaces::Sum(const TIDs &ARooms)
{
    int sum = 0;
    TRoomsTable *rooms = Rooms();
    for (const TID &room : ARooms) {
        auto found = FPlaces.constFind(room);
        if (found == FPlaces.cend()) {
            // A room that isn't found, or has no places set, is remembered as 0. The same happens
            // while the rooms table is inactive, and that 0 stays for the life of the object.
            int places = 0;
            if (rooms && rooms->Active()) {
                TTableReadLock lock(rooms);
                if (rooms->Locate(room) && !rooms->Places()->IsNull())
                    places = rooms->Places()->Value();
            }
            found = FPlaces.insert(room, places);
        }
        sum += *found;
    }
    return sum;
}

int SumPlaces(const TIDs &ARooms)
{
    // The cache lives for this call only; repeated sums gain from keeping one TRoomPlaces.
    TRoomPlaces places;
    return places.Sum(ARooms);
}

// ---------------------------------------------------------------- sectors

void TSectorCalculator::Build()
{
    // The three lists run in parallel, one index per sector, so they are cleared together here and
    // extended together in AddSector.
    FNames.clear();
    FValues.clear();
    FColors.clear();
}

void TSectorCalculator::AddSector(const QString &AName, TColor AColor, double AValue)
{
    FNames.append(AName);
    FColors.append(AColor);
    FValues.append(AValue);
}

// ---------------------------------------------------------------- one row per order

void TCustomOrdersReportTable::Create()
{
    TTlmReportTable::Create();
    if (OrdersTable)
        SetImageIndex(OrdersTable->ImageIndex());
}

void TCustomOrdersReportTable::CreateFields()
{
    TTlmReportTable::CreateFields();
    // May be null; captions then fall back to fixed texts, so the fields exist either way.
    TOrdersTable *orders = Orders();
    FOrderName = AddStringField(QStringLiteral("OrderName"), QStringLiteral("Заказ"),
                                {foFixed, foWidthLong});
    FOrderState = AddEnumField(QStringLiteral("OrderState"),
                               orders ? orders->State()->Caption() : QStringLiteral("Статус"),
                               {foHideByDefault, foRequired, foFilter});
    // Takes over the enumeration of the order's state, so the values copied later have the same
    // meaning here.
    if (orders)
        FOrderState->Enum().Assign(orders->State()->Enum());
    FOrderMarks = AddLookupArrOrRefs(this, QStringLiteral("OrderMarks"), QStringLiteral("Метки"),
                                    {foMinor, foFilter}, orders ? orders->MarksTable() : nullptr);
    FOrderColoring =
        AddUnboundedIntegerField(this, QStringLiteral("OrderColoring"), QString(), {foHidden});
    FOrderImageIndex =
        AddUnboundedIntegerField(this, QStringLiteral("OrderImageIndex"), QString(), {foHidden});
    FClients = AddLookupArrOrRefs(this, QStringLiteral("Clients"),
                                 orders ? orders->Clients()->Caption() : QStringLiteral("Клиенты"),
                                 {}, ClientsTable);
    const auto money = [&](const char *AName, TTlmCurrencyField *ASource,
                           TTlmFieldOptions AOptions) {
        // Without a source field the name itself serves as the caption.
        return AddCurrencyField(QString::fromLatin1(AName),
                                ASource ? ASource->Caption() : QString::fromLatin1(AName),
                                AOptions);
    };
    FPrice = money("Price", orders ? orders->Price() : nullptr, {foFooterSummary});
    FPriceReceived =
        money("PriceReceived", orders ? orders->PriceReceived() : nullptr, {foFooterSummary});
    FPriceNeed = money("PriceNeed", orders ? orders->PriceNeed() : nullptr,
                       {foFooterSummary, foPositiveNegativeColoring});
    FPriceNeed->InitCalcByEvent({FPrice, FPriceReceived}, [this] {
        // Price minus received, a null side counting as zero: 100 and 30 give 70, 100 and 120 give
        // -20. A settled order leaves the field null.
        const TMoney need = (FPrice->IsNull() ? TMoney() : FPrice->Value()) -
                            (FPriceReceived->IsNull() ? TMoney() : FPriceReceived->Value());
        if (need != TMoney())
            FPriceNeed->SetValue(need);
    });
    CreateExtraFields();
    FIsFirstPart = AddBooleanField(
        QStringLiteral("IsFirstPart"),
        orders ? orders->IsFirstPart()->Caption() : QStringLiteral("Первая часть"),
        {foHideByDefault, foFilter});
    FOrderNotes = AddMemoField(QStringLiteral("OrderNotes"),
                               orders && orders->Notes() ? orders->Notes()->Caption()
                                                         : QStringLiteral("Примечание"));
    FOrderCreateDateTime = AddDateTimeFields(
        QStringLiteral("OrderCreate"),
        orders ? orders->CreateDateTime()->Date()->Caption() : QStringLiteral("Дата продажи"),
        orders ? orders->CreateDateTime()->Time()->Caption() : QStringLiteral("Время продажи"),
        {foMinor});
    SetSortFieldsByDefault({FOrderCreateDateTime->Date(), FOrderCreateDateTime->Time()});
}

void TCustomOrdersReportTable::DoBuild()
{
    TOrdersTable *orders = Orders();
    if (!orders || !orders->Active())
        return;
    TTableReadLock lock(orders);
    const qint32 count = orders->RecordCount();
    for (qint32 row = 0; row < count; ++row) {
        orders->SetCurrentRecordIndex(row);
        const TDateTime created = orders->CreateDateTime()->Date()->Value();
        // Only a known creation date can rule an order out; one without it goes on to the next
        // test.
        if (created != 0 && !FOnCreatePeriod.Contains(created))
            continue;
        if (!FOnExecutePeriod.IsFullInifinity()) {
            const TDatePeriod stay = orders->CurrentPeriod().ToDatePeriod();
            // Both ends are inclusive and 0 means no limit: for the period 10 to 20 a stay ending
            // on 10 is kept, one ending on 9 is skipped.
            if ((FOnExecutePeriod.Finish != 0 && stay.Start > FOnExecutePeriod.Finish) ||
                (FOnExecutePeriod.Start != 0 && stay.Finish < FOnExecutePeriod.Start))
                continue;
        }
        // The row takes the order's own identifier, so the two can be matched directly.
        AppendWithID(orders->Cur());
        SetCurrentOrderValues(orders);
        Post();
        // Asked after Post, so a stopped build leaves no row half filled.
        if (!ReportProgress(row, count))
            break;
    }
}

void TCustomOrdersReportTable::SetCurrentOrderPriceReceived(TOrdersTable *AOrders)
{
    FPriceReceived->Copy(AOrders->PriceReceived());
}

void TCustomOrdersReportTable::SetCurrentOrderValues(TOrdersTable *AOrders)
{
    FOrderName->SetValue(AOrders->CurrentDisplayName());
    FOrderState->SetValue(AOrders->State()->Value());
    // A table without a marks field gives an empty list.
    FOrderMarks.IDs->SetValue(AOrders->Marks() ? AOrders->Marks()->Value() : TIDs());
    // Colour and image are stored with the row, so drawing it later doesn't need the order to be
    // current.
    FOrderColoring->SetValue(AOrders->CurrentColoring(nullptr));
    FOrderImageIndex->SetValue(AOrders->CurrentImageIndex());
    FClients.IDs->SetValue(AOrders->Clients()->Value());
    FPrice->Copy(AOrders->Price());
    SetCurrentOrderPriceReceived(AOrders);
    FIsFirstPart->SetValue(AOrders->IsFirstPart()->Value());
    if (AOrders->Notes())
        FOrderNotes->Copy(AOrders->Notes());
    FOrderCreateDateTime->Copy(AOrders->CreateDateTime());
}

int TCustomOrdersReportTable::CurrentImageIndex()
{
    // A row without a stored image shows that of the table.
    return FOrderImageIndex->IsNull() ? ImageIndex() : FOrderImageIndex->Value();
}

TTlmTableColoring TCustomOrdersReportTable::CurrentColoring(TTlmField *)
{
    return TTlmTableColoring(FOrderColoring->IsNull() ? 0 : FOrderColoring->Value());
}

void TCustomOrdersReportTable::CurrentColoringAttribs(TTlmField *AField,
                                                      TTlmTableColoringAttribs &AAttribs)
{
    // The base attributes come first, and the style of the order's marks is applied over them;
    // without marks they stay as they are.
    TTlmReportTable::CurrentColoringAttribs(AField, AAttribs);
    const TIDs marks = FOrderMarks.IDs->Value();
    if (marks.isEmpty())
        return;
    if (TMarksTable *table = MarksTableOf(Orders())) {
        TMarksStyle style;
        table->GetMarksStyle(marks, style);
        style.ApplyFor(AAttribs);
    }
}

// ---------------------------------------------------------------- totals of orders

void TCustomOrdersTotalReportTable::CreateFields()
{
    TTlmReportTable::CreateFields();
    CreateKeyFields();
    FOrders = AddRefsField(QStringLiteral("Orders"), QString(), OrdersTable, {foHidden});
    FOrderCount = AddIDCountField(this, QStringLiteral("OrderCount"), QStringLiteral("Число заказов"),
                                  FOrders);
    FOrderCount->SetMacro(QStringLiteral("ORDERCOUNT"));
    FOrdersPrice = AddCurrencyField(QStringLiteral("OrdersPrice"),
                                    QStringLiteral("Стоимость заказов"), {foFooterSummary});
    FOrdersPrice->SetMacro(QStringLiteral("ORDERSSUMM"));
    FOrdersPriceReceived =
        AddCurrencyField(QStringLiteral("OrdersPriceReceived"), QStringLiteral("Оплачено по заказам"),
                         {foFooterSummary, foPositiveNegativeColoring});
    FOrdersPriceReceived->SetMacro(QStringLiteral("ORDERSPSUMMRECEIVED"));
}

void TCustomOrdersTotalReportTable::AddCurrentOrder(TOrdersTable *AOrders)
{
    // The row must be current and in edit. An order already listed in it returns here, so its
    // amounts count once per row: an order of 100 met twice adds 100.
    if (!FRowOrders.Add(this, FOrders, AOrders->Cur(), true))
        return;
    if (!AOrders->Price()->IsNull())
        AddReportMoney(FOrdersPrice, AOrders->Price()->Value());
    if (!AOrders->PriceReceived()->IsNull())
        AddReportMoney(FOrdersPriceReceived, AOrders->PriceReceived()->Value());
}

void TCustomOrdersTotalReportTable::DoBuildEnd(bool AFinished)
{
    TTlmReportTable::DoBuildEnd(AFinished);
    // The sums were written during the walk; the identifiers, and the order count computed from
    // them, follow only now.
    FRowOrders.BuildEnded(this, AFinished);
}

// ---------------------------------------------------------------- identifiers per row

bool TReportRowRefs::Add(TTlmTable *ATable, TTlmRefsField *AField, const TID &AID, bool AUnique)
{
    // The list belongs to the row that is current in ATable, so the caller makes the target row
    // current first.
    const TID row = ATable->Cur();
    auto found = FRows.find(row);
    if (found == FRows.end()) {
        found = FRows.insert(row, {});
        // The hash has no order, so rows are also listed as they are first met, for BuildEnded to
        // write them in that order.
        FRowOrder.append(row);
    }
    // A row holds one list per field, which lets several fields, such as incoming and answered
    // calls, share one object.
    TList *list = nullptr;
    for (TList &each : *found)
        if (each.Field == AField)
            list = &each;
    if (!list) {
        // What the row held before its first identifier here stays its own.
        TList made;
        made.Field = AField;
        made.IDs = AField->Value();
        // Met is kept up only for unique adding, so a field is to be used with the same AUnique
        // throughout a build.
        if (AUnique)
            made.Met = QSet<TID>(made.IDs.cbegin(), made.IDs.cend());
        found->append(std::move(made));
        list = &found->last();
    }
    if (AUnique) {
        // False tells the caller that the identifier was there already and nothing was added.
        if (list->Met.contains(AID))
            return false;
        list->Met.insert(AID);
    }
    list->IDs.append(AID);
    return true;
}

void TReportRowRefs::BuildEnded(TTlmTable *ATable, bool AFinished)
{
    QHash<TID, QList<TList>> rows;
    TIDs order;
    // The members are emptied before anything else, so a finished and an abandoned build alike
    // leave the object ready for the next one.
    rows.swap(FRows);
    order.swap(FRowOrder);
    if (!AFinished)
        return;
    for (const TID &row : order) {
        const auto lists = rows.constFind(row);
        // A row that can no longer be located is passed over, and its list is dropped.
        if (lists == rows.cend() || !ATable->Locate(row))
            continue;
        ATable->Edit();
        // All lists of a row are written within one edit, so it is posted once.
        for (const TList &list : *lists)
            list.Field->SetValue(list.IDs);
        ATable->Post();
    }
}

// No field and a null field both give no value, which keeps absent apart from an actual zero.
std::optional<TMoney> ReportOptionalMoney(TTlmCurrencyField *AField)
{
    if (!AField || AField->IsNull())
        return std::nullopt;
    return AField->Value();
}

std::optional<double> ReportOptionalFloat(TTlmFloatField *AField)
{
    // The same rule as for money, so 0.0 is returned only when it is stored.
    if (!AField || AField->IsNull())
        return std::nullopt;
    return AField->Value();
}

std::optional<int> ReportOptionalPercent(TTlmPercentField *AField)
{
    // An unset percent, as of a row without calls, gives no value instead of 0.
    if (!AField || AField->IsNull())
        return std::nullopt;
    return AField->Value();
}

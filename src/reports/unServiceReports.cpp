/*
 * Builds four report tables from one shared walk over the service lines of orders. A descendant's
 * DoBuild appends its key rows and then calls the base build, which works out the part of each
 * line that falls in the report period and passes it to the virtual SetReportValues. That override
 * makes the matching row current with LocateKeyRow, and AddReportValues adds to the totals of the
 * current row. The totals sit in a vector indexed by row number, so the rows must stay as they are
 * until the base build has written them to the fields.
 */
#include "reports/unServiceReports.h"

#include "base/process/cuProgress.h"
#include "base/values/cuLocalization.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/services/unMarksTable.h"
#include "engine/tables/unTlmRecordAccess.h"
#include "engine/tables/unTlmTableLocks.h"
#include "model/settings/unRoomsTables.h"
#include "orders/tables/unOrderLinesTables.h"
#include "orders/tables/unOrdersTable.h"
#include "orders/tables/unServicesTables.h"

#include <QSet>

#include <limits>
#include <optional>

namespace
{

const TLocalizedString sSrCount{u"Count", u"Количество"};
const TLocalizedString sSrMarks{u"Marks", u"Метки"};
const TLocalizedString sSrMeasure{u"Measure", u"Единица измерения"};

// Null unless the global table is a TServicesTable and active, so callers need only one test.
TServicesTable *SrServices()
{
    auto *services = dynamic_cast<TServicesTable *>(ServicesTable);
    return services && services->Active() ? services : nullptr;
}

// Lines of orders in any other state are left out of the reports.
bool SrStateCounts(int AState)
{
    return AState == osReserved || AState == osLiving || AState == osDeparted ||
           AState == osUnprocessed;
}

// The received share of an amount of an order.
TMoney SrReceivedShare(TMoney AAmount, TMoney APrice, TMoney AReceived)
{
    // The result is AAmount * AReceived / APrice: 300 in an order priced 1000 with 250 received
    // gives 75. A zero price returns here, before it could become the divisor.
    if (AReceived == TMoney() || APrice == TMoney())
        return TMoney();
    // A fully paid order gives the amount back unchanged, with no division that could round it.
    if (AReceived == APrice)
        return AAmount;
    return ReportMoneyMulDiv(AAmount, AReceived.Raw(), APrice.Raw());
}

} // namespace

// Totals of one report row, gathered in memory during the walk. The flags tell a total that was
// never added to from one whose additions cancelled out: 5 and then -5 leaves 0 with the flag set,
// and that 0 is written, while an untouched field is not written at all.
struct TCustomServiceReportTable::TRowValues {
    // Orders keeps the identifiers in the order they were met; OrderSet holds the same ones for a
    // quick duplicate test.
    TIDs Orders;
    QSet<TID> OrderSet;
    double Count = 0;
    bool HasCount = false;
    TMoney Price;
    bool HasPrice = false;
    TMoney PriceReceived;
    bool HasPriceReceived = false;
};

// ---------------------------------------------------------------- the base

void TCustomServiceReportTable::CreateFields()
{
    // The key fields come after the inherited ones and before the values. FOrders must exist
    // before FOrderCount, which is made over it.
    TTlmReportTable::CreateFields();
    CreateKeyFields();
    FCount = AddFloatField(QStringLiteral("Count"), LoadLocalizedString(sSrCount), {foFooterSummary});
    FCount->SetMacro(QStringLiteral("COUNT"));
    FOrders = AddRefsField(QStringLiteral("Orders"), QString(), OrdersTable, {foHidden});
    // Has no footer sum, unlike the count and the money: one order may stand in several rows, so
    // the row numbers need not add up to the number of orders.
    FOrderCount = AddIDCountField(this, QStringLiteral("OrderCount"), QStringLiteral("Число заказов"),
                                  FOrders);
    FOrderCount->SetMacro(QStringLiteral("ORDERCOUNT"));
    FPrice = AddCurrencyField(QStringLiteral("Price"), QStringLiteral("Начислено"), {foFooterSummary});
    FPrice->SetMacro(QStringLiteral("AMOUNT"));
    FPriceReceived = AddCurrencyField(QStringLiteral("PriceReceived"), QStringLiteral("Оплачено"),
                                      {foFooterSummary, foPositiveNegativeColoring});
    FPriceReceived->SetMacro(QStringLiteral("AMOUNTRECEIVED"));
}

// Hashes the rows by their key values when a key field is first asked for in a build. Both the
// indexing and a hit move the current record, which AddReportValues works on, so after a miss the
// caller must add nothing. If two rows held the same key, the later one would be found.
bool TCustomServiceReportTable::LocateKeyRow(TTlmRefField *AKey, const TID &AValue)
{
    auto rows = FKeyRows.find(AKey);
    if (rows == FKeyRows.end()) {
        rows = FKeyRows.insert(AKey, {});
        for (qint32 row = 0; row < RecordCount(); ++row) {
            SetCurrentRecordIndex(row);
            rows->insert(AKey->Value(), row);
        }
    }
    const auto found = rows->constFind(AValue);
    if (found == rows->cend())
        return false;
    SetCurrentRecordIndex(*found);
    return true;
}

// Works on the current row, so it must follow a successful LocateKeyRow. Outside a base build
// FValues is null and the call does nothing.
void TCustomServiceReportTable::AddReportValues(const TServiceReportPoint &, const TID &AOrder,
                                                double ACount, TMoney APrice,
                                                TMoney APriceReceived)
{
    const qint32 row = CurrentRecordIndex();
    if (!FValues || row < 0 || size_t(row) >= FValues->size())
        return;
    TRowValues &values = (*FValues)[size_t(row)];
    // An order can reach the same row several times, by its lines and by its items, but is listed
    // once.
    if (!AOrder.isEmpty() && !values.OrderSet.contains(AOrder)) {
        values.OrderSet.insert(AOrder);
        values.Orders.append(AOrder);
    }
    if (ACount != 0) {
        values.Count += ACount;
        values.HasCount = true;
    }
    if (APrice != TMoney()) {
        values.Price += APrice;
        values.HasPrice = true;
    }
    if (APriceReceived != TMoney()) {
        values.PriceReceived += APriceReceived;
        values.HasPriceReceived = true;
    }
}

// Adds everything up in memory and then writes each touched row with a single Edit and Post. The
// vector is sized from the rows present now, so descendants append theirs before calling this.
// Without active orders and lines it returns early and leaves the rows as appended.
void TCustomServiceReportTable::DoBuild()
{
    // Row numbers hashed in an earlier build need not fit the rows appended for this one.
    FKeyRows.clear();
    std::vector<TRowValues> values(static_cast<size_t>(RecordCount()));
    FValues = &values;
    // FValues points at a local vector; this destructor clears it on every way out, the early
    // return below included.
    struct TValuesScope {
        std::vector<TRowValues> *&Values;
        ~TValuesScope() { Values = nullptr; }
    } scope{FValues};

    TRoomsTable *rooms = Rooms();
    TOrdersTable *orders = Orders();
    TServicesTable *services = SrServices();
    auto *lines = dynamic_cast<TCustomServiceJobsTable *>(OrderServicesTable);
    if (!orders || !orders->Active() || !lines || !lines->Active())
        return;
    // Finish of the report period is its last day, while a stay ends on the day after its last
    // counted one. With a period of 1 to 10 and a stay of 10 to 12, the widened period 1 to 11
    // overlaps the stay from 10 to 11, one day. A Finish of 0 means no end and is left alone.
    TDatePeriod widened = FOnPeriod;
    if (widened.Finish != 0)
        widened.Finish += 1;

    // Rooms and services are optional, so each is locked only when usable. The services are read
    // during the walk by the SetReportValues of the marks table.
    std::optional<TTableReadLock> roomsLock, servicesLock;
    if (rooms && rooms->Active())
        roomsLock.emplace(rooms);
    else
        rooms = nullptr;
    TTableReadLock ordersLock(orders);
    if (services)
        servicesLock.emplace(services);
    TTableReadLock linesLock(lines);

    // Each item once: its category, or not readable.
    struct TItemFace {
        bool Taken = false;
        TID Type;
    };
    QHash<TID, TItemFace> items;
    const qint32 count = lines->RecordCount();
    for (qint32 row = 0; row < count; ++row) {
        // Progress is reported every 64 lines. A false answer ends the walk, yet the totals
        // gathered so far are still written below.
        if ((row & 63) == 0 && !ReportProgress(row, count))
            break;
        lines->SetCurrentRecordIndex(row);
        // Locate makes the line's order current, so the access check and the state test must come
        // after it.
        if (!orders->Locate(lines->Order()->Value()) || !CurrentCheckReadAccess(orders, false) ||
            !SrStateCounts(orders->State()->Value()))
            continue;
        TDatePeriod stay{orders->DateFrom()->Value(), orders->DateTo()->Value()};
        // An order with no end date, or one ending on its first day, counts as one day; otherwise
        // its overlap with the period would be empty.
        if (orders->DateTo()->IsNull() || stay.Finish == stay.Start)
            stay.Finish = stay.Start + 1;
        // A bound of 0 is open. A stay may start on the report's last day, but one that ends on
        // its first day is out: for a period from 5, a stay of 3 to 5 is skipped.
        if (!((FOnPeriod.Finish == 0 || stay.Start <= FOnPeriod.Finish) &&
              (FOnPeriod.Start == 0 || stay.Finish > FOnPeriod.Start)))
            continue;
        const TDatePeriod within = stay.Intersection(widened);
        if (within.IsEmpty())
            continue;
        const qint64 orderDays = std::max<qint64>(1, stay.DayCount());
        const qint64 periodDays = within.DayCount();
        const TMoney price = orders->Price()->IsNull() ? TMoney() : orders->Price()->Value();
        const TMoney received =
            orders->PriceReceived()->IsNull() ? TMoney() : orders->PriceReceived()->Value();
        const TMoney summ = lines->Summ()->IsNull() ? TMoney() : lines->Summ()->Value();
        // An unset count or number of times stands for 1, so a count of 3 with no times gives 3.
        const double lineCount = (lines->Count()->IsNull() ? 1.0 : lines->Count()->Value()) *
                                 (lines->Times()->IsNull() ? 1.0 : lines->Times()->Value());
        const TID order = orders->Cur();
        TServiceReportPoint point;
        point.Service = lines->Service()->Value();
        const TIDs locations = orders->Locations()->Value();
        // Nothing is prorated here, however few of the order's days lie in the period. Item and
        // ItemType stay empty, by which the two item tables recognise the point and drop it.
        if (locations.isEmpty()) {
            SetReportValues(point, order, lineCount, summ, SrReceivedShare(summ, price, received));
            continue;
        }
        const qint64 n = locations.size();
        // A line of 900 in an order of 3 days with 2 items, 2 of the days within the period: 300 a
        // day, 150 a day per item, so a share of 300 for each item. A line count of 3 becomes 3 /
        // 3 * 2 / 2 = 1 for each item.
        TMoney perDay = ReportMoneyDiv(summ, orderDays);
        if (n >= 2)
            perDay = ReportMoneyDiv(perDay, n);
        const TMoney share = TMoney::FromRaw(perDay.Raw() * periodDays);
        const TMoney receivedShare = SrReceivedShare(share, price, received);
        const double countShare = lineCount / double(orderDays) * double(periodDays) / double(n);
        for (const TID &location : locations) {
            auto face = items.constFind(location);
            if (face == items.cend()) {
                TItemFace made;
                // An item that is missing or not readable is remembered with Taken false, so later
                // lines do not look it up again. Without a usable rooms table no item is taken.
                if (rooms && rooms->Locate(location) && CurrentCheckReadAccess(rooms, false)) {
                    made.Taken = true;
                    made.Type = rooms->RoomType() ? rooms->RoomType()->ID()->Value() : TID();
                }
                face = items.insert(location, made);
            }
            // The share of such an item is dropped and not handed to the others, as n still counts
            // it.
            if (!face->Taken)
                continue;
            point.Item = location;
            point.ItemType = face->Type;
            SetReportValues(point, order, countShare, share, receivedShare);
        }
    }

    // Rows that nothing was added to are skipped and stay in the report with these fields unset.
    for (qint32 row = 0; row < qint32(values.size()); ++row) {
        const TRowValues &value = values[size_t(row)];
        if (value.Orders.isEmpty() && !value.HasCount && !value.HasPrice && !value.HasPriceReceived)
            continue;
        SetCurrentRecordIndex(row);
        Edit();
        if (!value.Orders.isEmpty())
            FOrders->SetValue(value.Orders);
        if (value.HasCount)
            FCount->SetValue(value.Count);
        if (value.HasPrice)
            FPrice->SetValue(value.Price);
        if (value.HasPriceReceived)
            FPriceReceived->SetValue(value.PriceReceived);
        Post();
    }
}

// ---------------------------------------------------------------- by service

void TServiceReportTable::Create()
{
    TCustomServiceReportTable::Create();
    SetTableCaption(QStringLiteral("Услуги и товары"));
    if (ServicesTable)
        SetImageIndex(ServicesTable->ImageIndex());
}

void TServiceReportTable::CreateKeyFields()
{
    auto *services = dynamic_cast<TServicesTable *>(ServicesTable);
    FService = AddLookupOrRef(this, QStringLiteral("Service"), QStringLiteral("Услуга или товар"),
                              {foRequired, foKey}, ServicesTable);
    SetLookupMacro(FService, QStringLiteral("SERVICE"));
    // Hidden copy of the service's picture number, filled in DoBuild so that CurrentImageIndex can
    // read it from the row.
    FServiceImageIndex =
        AddUnboundedIntegerField(this, QStringLiteral("ServiceImageIndex"), QString(), {foHidden});
    FServiceMarks = AddLookupArrOrRefs(this, QStringLiteral("ServiceMarks"), LoadLocalizedString(sSrMarks),
                                      {foMinor, foFilter},
                                      services ? services->MarksTable() : nullptr);
    SetLookupMacro(FServiceMarks, QStringLiteral("SERVICEMARKS"));
    // Without a services table there is nothing to look the measure up in, so a plain string field
    // takes its place and the column and its macro exist either way.
    if (services)
        FMeasure = AddLookupStringField(QStringLiteral("Measure"), LoadLocalizedString(sSrMeasure),
                                        {foWidthSmall, foAlignCenter}, FService.ID,
                                        services->Measure());
    else
        FMeasure = AddStringField(QStringLiteral("Measure"), LoadLocalizedString(sSrMeasure),
                                  {foWidthSmall, foAlignCenter});
    FMeasure->SetMacro(QStringLiteral("MEASURE"));
    SetSortFieldsByDefault(PresentFields({LookupName(FService)}));
}

// Appends a row for each readable service that is actual on the period, sold or not; lines of
// other services find no row later and are left out. The lock ends with its block, before the base
// build takes its own.
void TServiceReportTable::DoBuild()
{
    if (TServicesTable *services = SrServices()) {
        TTableReadLock lock(services);
        for (qint32 row = 0; row < services->RecordCount(); ++row) {
            services->SetCurrentRecordIndex(row);
            if (!CurrentCheckReadAccess(services, false) ||
                !services->CurrentIsActualOnPeriod(FOnPeriod.Start, FOnPeriod.Finish))
                continue;
            Append();
            FService.ID->SetValue(services->Cur());
            FServiceImageIndex->SetValue(services->CurrentImageIndex());
            FServiceMarks.IDs->SetValue(services->Marks() ? services->Marks()->Value() : TIDs());
            Post();
        }
    }
    TCustomServiceReportTable::DoBuild();
}

int TServiceReportTable::CurrentImageIndex()
{
    return FServiceImageIndex->IsNull() ? ImageIndex() : FServiceImageIndex->Value();
}

void TServiceReportTable::CurrentColoringAttribs(TTlmField *AField,
                                                 TTlmTableColoringAttribs &AAttribs)
{
    TCustomServiceReportTable::CurrentColoringAttribs(AField, AAttribs);
    // The marks are the row's own copy, so only their style is fetched from the marks table. A row
    // without marks keeps the inherited attributes.
    const TIDs marks = FServiceMarks.IDs->Value();
    if (marks.isEmpty())
        return;
    if (TMarksTable *table = MarksTableOf(dynamic_cast<TTlmTable *>(ServicesTable))) {
        TMarksStyle style;
        table->GetMarksStyle(marks, style);
        style.ApplyFor(AAttribs);
    }
}

// The shares of an order's items meet in one row here: two items with 300 each add 600 to the
// service.
void TServiceReportTable::SetReportValues(const TServiceReportPoint &APoint, const TID &AOrder,
                                          double ACount, TMoney APrice, TMoney APriceReceived)
{
    if (LocateKeyRow(FService.ID, APoint.Service))
        AddReportValues(APoint, AOrder, ACount, APrice, APriceReceived);
}

// ---------------------------------------------------------------- by service mark

void TServiceMarksReportTable::Create()
{
    TCustomServiceReportTable::Create();
    SetTableCaption(QStringLiteral("Метки услуг и товаров"));
    if (auto *services = dynamic_cast<TServicesTable *>(ServicesTable); services && services->MarksTable())
        SetImageIndex(services->MarksTable()->ImageIndex());
}

void TServiceMarksReportTable::CreateKeyFields()
{
    auto *services = dynamic_cast<TServicesTable *>(ServicesTable);
    FServiceMark = AddLookupOrRef(this, QStringLiteral("ServiceMark"), QStringLiteral("Метка"), {foKey},
                                  services ? services->MarksTable() : nullptr);
    SetLookupMacro(FServiceMark, QStringLiteral("SERVICEMARK"));
    SetSortFieldsByDefault(PresentFields({LookupName(FServiceMark)}));
}

void TServiceMarksReportTable::DoBuild()
{
    // The cache of marks by service holds for one build only, so marks changed since the last one
    // are read anew.
    FServiceMarksOf.clear();
    TServicesTable *services = SrServices();
    AppendKeyRows(this, FServiceMark.ID,
                  RecordsActualOnPeriod(services ? services->MarksTable() : nullptr, FOnPeriod, false));
    TCustomServiceReportTable::DoBuild();
}

// A service with two marks adds its full values to both rows, so the rows together can exceed what
// was sold; a service without marks adds to none.
void TServiceMarksReportTable::SetReportValues(const TServiceReportPoint &APoint,
                                               const TID &AOrder, double ACount, TMoney APrice,
                                               TMoney APriceReceived)
{
    auto marks = FServiceMarksOf.constFind(APoint.Service);
    if (marks == FServiceMarksOf.cend()) {
        // A service that cannot be found is cached with an empty list too, which spares another
        // search on its next line.
        TIDs found;
        if (TServicesTable *services = SrServices(); services && services->Locate(APoint.Service) &&
                                                     services->Marks())
            found = services->Marks()->Value();
        marks = FServiceMarksOf.insert(APoint.Service, found);
    }
    for (const TID &mark : *marks)
        if (LocateKeyRow(FServiceMark.ID, mark))
            AddReportValues(APoint, AOrder, ACount, APrice, APriceReceived);
}

// ---------------------------------------------------------------- by item

void TServiceInItemReportTable::Create()
{
    TCustomServiceReportTable::Create();
    SetTableCaption(QStringLiteral("Услуги и товары в позициях"));
    if (RoomsTable)
        SetImageIndex(RoomsTable->ImageIndex());
}

void TServiceInItemReportTable::CreateKeyFields()
{
    FRoom = AddLookupOrRef(this, QStringLiteral("Room"), QStringLiteral("Позиция"), {foRequired, foKey},
                           RoomsTable);
    SetLookupMacro(FRoom, QStringLiteral("ITEM"));
    // Rows are found by FRoom alone; the category is filled beside it from the item's record.
    FRoomType = AddLookupOrRef(this, QStringLiteral("RoomType"), QStringLiteral("Категория"), {foFilter},
                               RoomTypesTable);
    SetLookupMacro(FRoomType, QStringLiteral("ITEMTYPE"));
    SetSortFieldsByDefault(PresentFields({LookupName(FRoom)}));
}

void TServiceInItemReportTable::DoBuild()
{
    if (TRoomsTable *rooms = Rooms(); rooms && rooms->Active()) {
        // Taken once and passed to the period test of each item in the loop.
        const TRoomBookedDays booked = RoomBookedDays();
        TTableReadLock lock(rooms);
        for (qint32 row = 0; row < rooms->RecordCount(); ++row) {
            rooms->SetCurrentRecordIndex(row);
            if (!RoomCountsOnPeriod(rooms, &booked, FOnPeriod) ||
                !CurrentCheckReadAccess(rooms, false))
                continue;
            Append();
            FRoom.ID->SetValue(rooms->Cur());
            if (rooms->RoomType())
                FRoomType.ID->SetValue(rooms->RoomType()->ID()->Value());
            Post();
        }
    }
    TCustomServiceReportTable::DoBuild();
}

void TServiceInItemReportTable::SetReportValues(const TServiceReportPoint &APoint,
                                                const TID &AOrder, double ACount, TMoney APrice,
                                                TMoney APriceReceived)
{
    // Orders without items never get a row here, so this table can total less than the one by
    // service.
    if (!APoint.Item.isEmpty() && LocateKeyRow(FRoom.ID, APoint.Item))
        AddReportValues(APoint, AOrder, ACount, APrice, APriceReceived);
}

// ---------------------------------------------------------------- by item category

void TServiceInItemTypeReportTable::Create()
{
    TCustomServiceReportTable::Create();
    SetTableCaption(QStringLiteral("Услуги и товары в категориях позиций"));
    if (RoomTypesTable)
        SetImageIndex(RoomTypesTable->ImageIndex());
}

void TServiceInItemTypeReportTable::CreateKeyFields()
{
    FRoomType = AddLookupOrRef(this, QStringLiteral("RoomType"), QStringLiteral("Категория"),
                               {foRequired, foKey}, RoomTypesTable);
    SetLookupMacro(FRoomType, QStringLiteral("ITEMTYPE"));
    SetSortFieldsByDefault(PresentFields({LookupName(FRoomType)}));
}

void TServiceInItemTypeReportTable::DoBuild()
{
    // One row for each category that RoomTypesInPeriod returns; points of other categories find no
    // row and are left out.
    AppendKeyRows(this, FRoomType.ID, RoomTypesInPeriod(FOnPeriod, RoomBookedDays()));
    TCustomServiceReportTable::DoBuild();
}

void TServiceInItemTypeReportTable::SetReportValues(const TServiceReportPoint &APoint,
                                                    const TID &AOrder, double ACount, TMoney APrice,
                                                    TMoney APriceReceived)
{
    // Items of one category add up in its row: two with 300 each give 600, while their order is
    // listed once. An item without a category has an empty ItemType and is skipped.
    if (!APoint.ItemType.isEmpty() && LocateKeyRow(FRoomType.ID, APoint.ItemType))
        AddReportValues(APoint, AOrder, ACount, APrice, APriceReceived);
}

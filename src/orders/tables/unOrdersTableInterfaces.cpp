// What the Orders table answers through the order interfaces.
#include "orders/tables/unOrdersTable.h"

#include "base/values/cuFormatSettings.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmFieldCalc.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/tables/unTlmTableLocks.h"
#include "model/money/unCustomInvoiceItemsTable.h"
#include "model/settings/unRoomsTables.h"
#include "engine/tables/unTableLinks.h"
#include "orders/tables/unCustomJobsTable.h"
#include "orders/tables/unItemOrdersTable.h"
#include "orders/tables/unOrderLinesTables.h"
#include "orders/operations/unOrderMacroRows.h"

#include <QTime>

#include <cmath>

namespace
{

// An end of a line's period: the date, and its time when hourly orders are
// on and the time is not the default one of that end.
QString OrdIfEndText(TDateTime AValue, TDateTime ADefaultTime, bool AHourly)
{
    QString text = DateToStr(AValue);
    // TDateTime counts days, so the difference is scaled to minutes and the time counts as
    // non-default from half a minute on. Rounding noise in the fraction therefore never prints a
    // time, while one minute off the default does.
    if (AHourly && std::abs(TimeOf(AValue) - ADefaultTime) * MinsPerDay >= 0.5)
        text += u' ' + QTimeFromDateTime(AValue).toString(QStringLiteral("hh:mm"));
    return text;
}

} // namespace

// Besides answering, this records the key: an unseen display text is appended and false comes
// back, so the same key asked about again with the same list gives true. Without a key field the
// list is left alone.
bool TOrdersTable::CurrentKeyInList(QStringList &AList)
{
    TTlmField *key = KeyField();
    if (!key)
        return false;
    const QString text = key->AsDisplayText();
    if (AList.contains(text))
        return true;
    AList.append(text);
    return false;
}

bool TOrdersTable::CurrentIsCancelled()
{
    return State()->Value() == osCancelled;
}

// An unprocessed order satisfies both this test and CurrentIsOpen, while a temporary one satisfies
// only this one.
bool TOrdersTable::CurrentIsTemporaryOrUnprocessed()
{
    const int state = State()->Value();
    return state == osUnprocessed || state == osTemporary;
}

bool TOrdersTable::CurrentIsOpen()
{
    const int state = State()->Value();
    return state == osReserved || state == osLiving || state == osUnprocessed;
}

bool TOrdersTable::CurrentDateFrom(TDateTime &ADateFrom)
{
    if (FDateFrom->IsNull())
        return false;
    ADateFrom = FDateFrom->Value();
    return true;
}

// Gives two ends: the stored one, and the one up to which the place counts as taken. When the end
// date is null, it returns false and leaves both arguments unwritten.
bool TOrdersTable::CurrentDateTo(TDateTime &ADateTo, TDateTime &AOccupiedTo)
{
    if (FDateTo->IsNull())
        return false;
    ADateTo = FDateTo->Value();
    AOccupiedTo = ADateTo;
    const int state = State()->Value();
    // Only an order still in play extends its occupied end: auto-prolong must be active and set,
    // the state neither cancelled nor departed, and the order not bound to another. Otherwise
    // AOccupiedTo stays equal to ADateTo.
    if (FAutoProlong->Active() && FAutoProlong->Value() && state != osCancelled &&
        state != osDeparted && FBindToOrderID->IsNull())
        AOccupiedTo = AutoProlongedFinish(ADateTo, AutoProlongFinishBuffer());
    return true;
}

TTlmField *TOrdersTable::KeyField()
{
    return Key();
}

TTlmCustomRefField *TOrdersTable::PromoPartnerField()
{
    // Stored as "PartnerID".
    return FPromoPartnerID;
}

TTlmDateField *TOrdersTable::CreateDateField()
{
    return CreateDateTime() ? CreateDateTime()->Date() : nullptr;
}

TTlmCustomRefField *TOrdersTable::ClientsField()
{
    return FClients;
}

TTlmCurrencyField *TOrdersTable::PriceField()
{
    return Price();
}

TTlmCurrencyField *TOrdersTable::PriceReceivedField()
{
    return PriceReceived();
}

// Works out the period of the line ALines stands on, borrowing the exact ends of AJoint wherever
// the dates coincide. With a joint period from the 1st 15:00 to the 5th 11:00, a line from the 3rd
// for 2 days starts on the 3rd at the default arrival time and finishes on the 5th at 11:00.
TDateTimePeriod TOrdersTable::CurrentLinePeriod(TOrderLivingTable *ALines,
                                                const TDateTimePeriod &AJoint)
{
    TDateTimePeriod period;
    const TDateTime from =
        ALines->FromDate()->IsNull() ? AJoint.Start : ALines->FromDate()->Value();
    period.Start = DateOf(from) != DateOf(AJoint.Start) ? DateOf(from) + OrdersDefaultArrivalTime()
                                                        : AJoint.Start;
    // Times is rounded to a whole number, with a null taken as 0, which leaves the computed finish
    // equal to the start.
    const double times = ALines->Times()->IsNull() ? 0 : std::nearbyint(ALines->Times()->Value());
    // The mode sets the unit of Times: 2 is months, 1 is hours, anything else is days. Hours are
    // divided by 24 because a TDateTime unit is one day, so 36 hours add 1.5.
    switch (ALines->TimeMode()->Value()) {
    case 2:
        period.Finish = IncMonths(period.Start, int(times));
        break;
    case 1:
        period.Finish = period.Start + times / 24;
        break;
    default:
        period.Finish = period.Start + times;
    }
    // Only the date of the computed finish is kept; its time is replaced by that of the joint
    // finish or by the default departure time.
    if (DateOf(period.Finish) != DateOf(AJoint.Finish))
        period.Finish = DateOf(period.Finish) + OrdersDefaultDepartureTime();
    else
        period.Finish = AJoint.Finish;
    return period;
}

// Adds one invoice row per living line of the current order, and none when the lines table is
// absent or inactive.
void TOrdersTable::FillLivingInvoiceItems(TCustomInvoiceItemsTable *AItems, bool ADetailed)
{
    auto *lines =
        dynamic_cast<TOrderLivingTable *>(LinkedTable(this, QStringLiteral("OrderLiving")));
    if (!lines || !lines->Active())
        return;
    TDateTimePeriod joint;
    GetCurrentAndBindedOrdersEx(&joint, nullptr);
    const TID order = Cur();
    const bool hourly = FTimeFrom->ActiveByModules();
    TRoomsTable *rooms = Rooms();
    // Declared outside the condition so that the lock, once taken, lasts until the method returns
    // and covers the Locate calls in the loop.
    std::optional<TTableReadLock> roomsLock;
    if (rooms && rooms->Active())
        roomsLock.emplace(rooms);
    TTableUpdateLock itemsLock(AItems, false);
    TTableReadLock linesLock(lines);
    bool stop = false;
    lines->ForEachRead(
        [&] {
            // The walk goes over the lines table as a whole, so lines of other orders are skipped
            // here, before a row is appended.
            if (lines->OrderID()->Value() != order)
                return;
            AItems->Append();
            AItems->Key()->SetValue(order);
            // The order of the checks matters: a discount or agent fee line keeps its fixed name
            // even if it has a custom one.
            const int kind = lines->LivingKind()->Value();
            if (kind == olkDiscount) {
                AItems->Kind()->SetValue(iikDiscount);
                AItems->Name()->SetValue(QStringLiteral("Скидка"));
            } else if (kind == olkPromoSalary) {
                AItems->Kind()->SetValue(iikAgentFee);
                AItems->Name()->SetValue(QStringLiteral("Агентское вознаграждение"));
            } else if (!lines->CustomName()->Value().isEmpty()) {
                AItems->Kind()->SetValue(iikSpecial);
                AItems->Name()->SetValue(lines->CustomName()->Value());
            } else {
                AItems->Kind()->SetValue(iikMain);
                const int timeMode = lines->TimeMode()->Value();
                // The measure has to be set before the name is built, because the detailed name
                // reads it back from the row.
                if (kind == olkLocation)
                    AItems->Measure()->SetValue(timeMode == 1   ? QStringLiteral("ч.")
                                                : timeMode == 2 ? QStringLiteral("мес.")
                                                                : QStringLiteral("сут."));
                QString name;
                if (rooms && rooms->Active() && rooms->Locate(lines->LocationID()->Value())) {
                    name = rooms->NameField()->Value();
                    const bool counted = !lines->Count()->IsNull() && lines->Count()->Value() != 1;
                    const bool timed = !lines->Times()->IsNull() && lines->Times()->Value() != 1;
                    // The multiplication is spelled out only when both factors are present and
                    // differ from 1: 2 and 3 with a daily line give "(2 x 3 сут.)".
                    if (ADetailed && counted && timed)
                        name += QStringLiteral(" (%1 x %2 %3)")
                                    .arg(OrderCountText(lines->Count()->Value()),
                                         OrderCountText(lines->Times()->Value()),
                                         AItems->Measure()->Value());
                    // From here the name grows at the front, so the detailed text ends up as
                    // payment phrase, branch, room type, room name, quantities, period. Moving a
                    // step changes that order.
                    if (!rooms->RoomType()->ID()->IsNull()) {
                        const QString type = rooms->RoomType()->Name()->Value();
                        name = type + u' ' + name;
                        AItems->UniteName()->SetValue(type);
                    }
                    if (ADetailed && rooms->Filial()->Active() && !rooms->Filial()->IsNull())
                        name = rooms->Filial()->AsDisplayText() + u' ' + name;
                    if (ADetailed) {
                        const TDateTimePeriod period = CurrentLinePeriod(lines, joint);
                        name += QStringLiteral(" с ") +
                                OrdIfEndText(period.Start, OrdersDefaultArrivalTime(), hourly) +
                                QStringLiteral(" по ") +
                                OrdIfEndText(period.Finish, OrdersDefaultDepartureTime(), hourly);
                        name = QStringLiteral("Оплата за проживание в ") + name;
                    }
                } else
                    name = RecordNotFoundText();
                AItems->Name()->SetValue(name);
                QString sort = name;
                // Year, month, day with leading zeros makes text order match date order for rows
                // with equal names; 3 June 2024 adds "_20240603".
                if (!lines->FromDate()->IsNull())
                    sort += u'_' + QDateFromDate(lines->FromDate()->Value())
                                       .toString(QStringLiteral("yyyyMMdd"));
                AItems->Sort()->SetValue(sort);
            }
            // The quantity is count multiplied by times, so 2 rooms for 3 days give 6. A null
            // times leaves the count alone, and a null count leaves the quantity unset. Times is
            // not rounded here, unlike in CurrentLinePeriod.
            if (!lines->Count()->IsNull()) {
                double count = lines->Count()->Value();
                if (!lines->Times()->IsNull())
                    count *= lines->Times()->Value();
                AItems->Count()->SetValue(count);
            }
            AItems->Price()->Copy(lines->Price());
            AItems->DiscountPercent()->Copy(lines->Discount());
            AItems->Post();
        },
        feoNoSetWaitCursor, stop);
}

// Collects the rows in a fixed sequence: living, then resources, then services. A source that is
// absent or inactive adds nothing and does not stop the others.
void TOrdersTable::CurrentFillInvoiceItems(TCustomInvoiceItemsTable *AItems, bool ADetailed)
{
    FillLivingInvoiceItems(AItems, ADetailed);
    const TID order = Cur();
    auto *resources = dynamic_cast<TCustomItemOrdersTable *>(
        ExistingTable(this, QStringLiteral("ResourceExecution")));
    // The resources table must also implement the invoice interface to take part; a null from the
    // first cast stays null through this one.
    auto *resourcesInvoices = dynamic_cast<IOrdersWithInvoicesTable *>(resources);
    if (resources && resourcesInvoices && resources->Active()) {
        TTableReadLock lock(resources);
        bool stop = false;
        resources->ForEachRead(
            [&] {
                // The interface call works on the current resource row, so it is made inside the
                // walk, once for each row of this order.
                if (resources->OrderID()->Value() == order)
                    resourcesInvoices->CurrentFillInvoiceItems(AItems, ADetailed);
            },
            feoNoSetWaitCursor, stop);
    }
    auto *services =
        dynamic_cast<TCustomServiceJobsTable *>(LinkedTable(this, QStringLiteral("OrderServices")));
    if (services && services->Active())
        services->FillInvoiceItems(services->Order(), Cur(), AItems);
}

void TOrdersTable::CurrentGetInvoicesParams(TOrdersWithInvoicesParams &AParams)
{
    AParams.Period = CurrentPeriod();
    // Both flags come from the start time field, so times are used at both ends or at neither.
    AParams.UseTimeFrom = AParams.UseTimeTo = FTimeFrom->ActiveByModules();
    // What the order books: its rooms by name.
    AParams.Item = FLocationNames->AsDisplayText();
    AParams.LivingSumm = MoneyOrZero(FPriceLiving);
    AParams.TotalSumm = MoneyOrZero(PriceField());
}

/*
 * Holds the state of one item order while it is edited and writes it to the order, its service
 * lines and the cashbox. The price is the sum of a calculation table with one main line, derived
 * from the interval, item and price mode, and one line per service. NewRecord or ShowValues starts
 * the model and releases one calculation lock. A save runs CheckValues, ApplyValues on the order's
 * current record, AfterApply with that record's id, and then Committed. AfterApply notes what it
 * wrote in FPending, and Committed takes this over into the model, so that the next save does not
 * write it twice.
 */
#include "orders/resources/unResourceOrderModel.h"

#include "base/formulas/cuVariant.h"
#include "base/net/cuDateTimeObject.h"
#include "base/process/cuExceptions.h"
#include "base/values/cuFormatSettings.h"
#include "base/values/cuLocalization.h"
#include "base/values/cuPeriods.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmPricesField.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/storage/unTlmDataBase.h"
#include "engine/tables/unTlmTableLocks.h"
#include "model/money/unCashboxTables.h"
#include "orders/form/unOrderFormRules.h"
#include "orders/pricing/unOrderPriceRule.h"
#include "orders/resources/unResourcesTables.h"
#include "orders/tables/unCustomJobsTable.h"
#include "orders/tables/unOrdersTable.h"
#include "orders/tables/unServicesTables.h"

#include <cmath>

namespace ResourceOrder
{

namespace
{

constexpr TLocalizedString sRoName{u"Name", u"Наименование"};
constexpr TLocalizedString sRoCount{u"Count", u"Количество"};

// The time of a "hh:nn" text, raising the parser's error for any other text.
TDateTime RoTime(const QString &AText)
{
    TDateTime time = 0;
    if (!TryOrderTimeText(AText, time))
        throw EConvertError(QStringLiteral("'%1' не является правильным временем").arg(AText));
    return time;
}

// Null counts as zero, so lines without a price or sum can be added up.
TMoney RoMoney(TTlmField *AField)
{
    const TVariant v = AField->AsVariant();
    return v.IsNull() ? TMoney() : v.ToMoney();
}

} // namespace

// The times replace any time part of the dates: the 10th at 14:00 to the 12th at 12:00 gives 46
// hours. On false AText is empty and AHours is not to be used.
bool GetLength(TDateTime ADateFrom, const QString &ATimeFrom, TDateTime ADateTo,
               const QString &ATimeTo, double &AHours, QString &AText)
{
    AHours = 0;
    AText.clear();
    TDateTime from = 0, to = 0;
    if (!TryOrderTimeText(ATimeFrom, from) || !TryOrderTimeText(ATimeTo, to))
        return false;
    if (!TryGetPeriodHours({DateOf(ADateFrom) + from, DateOf(ADateTo) + to}, AHours))
        return false;
    AText = HoursToText(AHours);
    return true;
}

// Counts the months begun, at least one. From 15 January to 15 March the steps reach 15 February
// and 15 March, giving 2; to 16 March a third step is needed. The cap ends the loop for dates very
// far apart.
int MonthSteps(TDateTime AFromDate, TDateTime AToDate)
{
    const TDateTime end = DateOf(AToDate);
    TDateTime step = DateOf(AFromDate);
    int count = 0;
    do {
        step = IncMonths(step, 1);
        ++count;
    } while (step < end && count < 100000);
    return std::max(count, 1);
}

// Begun days count as whole ones: 46 hours give 2, 49 hours give 3. The small subtraction keeps an
// exact 48 hours, stored as slightly more than 2 days, from becoming 3. Hours are returned
// unrounded.
double MainLineCount(int APriceMode, double AHours, TDateTime AFromDate, TDateTime AToDate)
{
    switch (APriceMode) {
    case rpmMonth: return MonthSteps(AFromDate, AToDate);
    case rpmDay: return std::ceil(AHours / 24 - 1e-9);
    default: return AHours;
    }
}

// Both comparisons are strict, so an order ending at 12:00 and one starting at 12:00 do not
// overlap.
bool IntervalsOverlap(TDateTime AStart1, TDateTime AEnd1, TDateTime AStart2, TDateTime AEnd2)
{
    return AStart1 < AEnd2 && AEnd1 > AStart2;
}

// ---------------------------------------------------------------- calculation table

TOrderCalcFormTable::TOrderCalcFormTable(TCustomServiceJobsTable *AServiceLines)
    : FServiceLines(AServiceLines)
{
}

void TOrderCalcFormTable::CreateFields()
{
    TTlmTable::CreateFields();
    FMode = AddIntegerField(QStringLiteral("Mode"), QString(), {foHidden}, 0, 10);
    FServiceID = AddRefField(QStringLiteral("ServiceID"), QString(), ServicesTable, {foHidden});
    FUseInDepot = AddBooleanField(QStringLiteral("UseInDepot"), QString(), {foHidden});
    FDepotInstances = AddBooleanField(QStringLiteral("DepotInstances"), QString(), {foHidden});
    FName = AddStringField(QStringLiteral("Name"), LoadLocalizedString(sRoName), {foWidthLonger});
    FPrice = AddCurrencyField(QStringLiteral("Price"), QStringLiteral("Цена"));
    FCount = AddFloatField(QStringLiteral("Count"), LoadLocalizedString(sRoCount));
    FDiscount = AddPercentField(QStringLiteral("Discount"), QStringLiteral("Скидка"));
    FSumm = AddCurrencyField(QStringLiteral("Summ"), QStringLiteral("Сумма"), {foReadOnly});
    // The sum follows its three source fields, so code that fills a line sets only price, count
    // and discount.
    FSumm->InitCalcByEvent({FPrice, FCount, FDiscount}, [this] {
        FSumm->SetAsVariant(CalcDiscountedAmount(FPrice, FCount, nullptr, FDiscount));
    });
    // Without a service lines table this field stays null, so code that may run in that case has
    // to test it first, as DeleteLine does.
    if (FServiceLines)
        FExistingServicesID = AddRefField(QStringLiteral("ExistingServicesID"), QString(),
                                          FServiceLines, {foHidden});
    SetSortFieldsByDefault({FMode});
}

// ---------------------------------------------------------------- the model

TItemOrderModel::TItemOrderModel(TResourcesTable *AItems, TResourceExecutionsTable *AOrders,
                                 TCustomServiceJobsTable *AServiceLines)
    : FItems(AItems), FOrders(AOrders), FServiceLines(AServiceLines),
      FCalc(std::make_unique<TOrderCalcFormTable>(AServiceLines))
{
    FCalc->CreateIndependent({});
}

TItemOrderModel::~TItemOrderModel() = default;

void TItemOrderModel::Changed()
{
    if (OnChanged)
        OnChanged();
}

bool TItemOrderModel::Length(double &AHours, QString &AText) const
{
    return GetLength(DateFrom, TimeFrom, DateTo, TimeTo, AHours, AText);
}

QString TItemOrderModel::Caption() const
{
    double hours = 0;
    QString text;
    return QStringLiteral("Заказ, продолжительность ") +
           (Length(hours, text) ? text : QStringLiteral("???"));
}

// Moves the current record of FItems, on which the price calls in UpdateMainLine then work; the
// caller holds the read lock around both.
bool TItemOrderModel::LocateItem()
{
    return FItems && !Item.isEmpty() && FItems->Locate(Item);
}

// Replaces the main line with a new one priced afresh. A price or discount typed into the old line
// is not carried over. With an invalid interval or no item there is no main line, and the total is
// that of the services.
void TItemOrderModel::UpdateMainLine()
{
    // While the lock is held, setting the fields one after another does not price a half-filled
    // order or replace a stored price.
    if (CalcLockCount > 0)
        return;
    TTableUpdateLock lock(FCalc.get(), false);
    TIDs main;
    // The ids are collected first and deleted afterwards, so the table does not change under the
    // walk.
    FCalc->ForEachRead([&] {
        if (FCalc->Mode()->Value() == rlmMain)
            main.append(FCalc->Cur());
    }, feoNoSetWaitCursor);
    FCalc->DeleteRecords(main, feoNoSetWaitCursor);
    double hours = 0;
    QString text;
    if (Length(hours, text) && FItems) {
        TTableReadLock itemsLock(FItems);
        if (LocateItem()) {
            // RoTime cannot raise here, because Length has already parsed the same two texts.
            const TDateTime from = DateOf(DateFrom) + RoTime(TimeFrom);
            const TDateTime to = DateOf(DateTo) + RoTime(TimeTo);
            QString name;
            TVariant price;
            switch (PriceMode) {
            case rpmMonth:
                name = MonthsMainName;
                price = FItems->ActualPricePerMonthForCurrent(from, to, DateOf(DateFrom));
                break;
            case rpmHour:
                name = HoursMainName;
                price = FItems->ActualPricePerHourForCurrent(from, to, DateOf(DateFrom));
                break;
            default:
                name = DaysMainName;
                price = FItems->ActualPricePerDayForCurrent(from, to, DateOf(DateFrom));
                break;
            }
            FCalc->Append();
            FCalc->Mode()->SetValue(rlmMain);
            FCalc->Name()->SetValue(name);
            FCalc->Price()->SetAsVariant(price);
            FCalc->Count()->SetValue(MainLineCount(PriceMode, hours, DateFrom, DateTo));
            FCalc->Post();
        }
    }
    UpdatePrice();
}

// Works both totals out anew from the lines and the payment list, so it can be called any number
// of times. PriceReceivedPrev, the money of earlier saves, is left alone.
void TItemOrderModel::UpdatePrice()
{
    TMoney total;
    {
        // The inner block ends the read lock before OnPriceChanged runs, so the handler does not
        // work under it.
        TTableReadLock lock(FCalc.get());
        FCalc->ForEachRead([&] { total += RoMoney(FCalc->Summ()); }, feoNoSetWaitCursor);
    }
    Price = total;
    PriceReceivedNow = TMoney();
    for (const TMoneyTransaction &t : std::as_const(MoneyTransactions))
        PriceReceivedNow += t.Money;
    if (OnPriceChanged)
        OnPriceChanged();
}

// Starts a new order from the interval and item already set.
void TItemOrderModel::NewRecord()
{
    Appending = true;
    PriceReceivedPrev = TMoney();
    double hours = 0;
    QString text;
    // A booking of 22 hours keeps its price mode, one of 24 hours switches to days.
    if (Length(hours, text) && hours > 23)
        PriceMode = rpmDay;
    // Released before UpdateMainLine, which would otherwise return without making the line.
    if (CalcLockCount > 0)
        --CalcLockCount;
    UpdateMainLine();
}

// Loads the current record of FOrders, which the caller must have located. The main line is built
// from the stored values and not through UpdateMainLine, so opening an order does not reprice it.
void TItemOrderModel::ShowValues()
{
    Appending = false;
    TResourceExecutionsTable *o = FOrders;
    WasAttachedToOrder = o->OrderID()->Value();
    // Kept as the state before editing; AfterApply compares the new target and sum with it to see
    // whether a stay has to be settled again.
    WasAttachedToOrderSumm = WasAttachedToOrder.isEmpty() ? TMoney() : RoMoney(o->Summ());
    Item = o->Resource()->Value();
    DateFrom = o->DateFrom()->Value();
    DateTo = o->DateTo()->Value();
    TimeFrom = OrderTimeText(o->TimeFrom()->Value());
    TimeTo = OrderTimeText(o->TimeTo()->Value());
    const int mode = o->PriceMode()->IsNull() ? rpmDay : o->PriceMode()->Value();
    // A stored 0 means hours, 2 months and any other number days; ApplyValues writes the matching
    // numbers back.
    PriceMode = mode == 0 ? rpmHour : mode == 2 ? rpmMonth : rpmDay;
    {
        TTableUpdateLock lock(FCalc.get(), false);
        FCalc->DeleteRecords(FCalc->CollectAll(), feoNoSetWaitCursor);
        double hours = 0;
        QString text;
        const bool length = Length(hours, text);
        FCalc->Append();
        FCalc->Mode()->SetValue(rlmMain);
        FCalc->Name()->SetValue(PriceMode == rpmHour    ? HoursMainName
                                : PriceMode == rpmMonth ? MonthsMainName
                                                        : DaysMainName);
        FCalc->Price()->SetAsVariant(o->Price()->AsVariant());
        // An interval that cannot be measured leaves the count empty, but the line keeps its price
        // and discount.
        if (length)
            FCalc->Count()->SetValue(MainLineCount(PriceMode, hours, DateFrom, DateTo));
        FCalc->Discount()->SetAsVariant(o->Discount()->AsVariant());
        FCalc->Post();
    }
    const TID record = o->Cur();
    // Either a stay or a client carries the order. The other id is cleared, so nothing remains
    // from an order shown before.
    if (o->OrderID()->Value().isEmpty()) {
        ChargeToOrder = false;
        Client = o->ClientID()->Value();
        AttachToOrder.clear();
    } else {
        ChargeToOrder = true;
        AttachToOrder = o->OrderID()->Value();
        Client.clear();
    }
    // When the table is missing or of another type the cast gives null, and the lines load without
    // name and depot flags.
    auto *services = dynamic_cast<TServicesTable *>(ServicesTable);
    if (FServiceLines) {
        TTableReadLock linesLock(FServiceLines);
        TTableUpdateLock lock(FCalc.get(), false);
        FServiceLines->ForEachRead([&] {
            if (FServiceLines->Order()->Value() != record)
                return;
            FCalc->Append();
            FCalc->Mode()->SetValue(rlmService);
            const TID service = FServiceLines->Service()->Value();
            FCalc->ServiceID()->SetValue(service);
            if (services) {
                TTableReadLock servicesLock(services);
                if (services->Locate(service)) {
                    FCalc->UseInDepot()->SetValue(services->UseInDepot()->Value());
                    FCalc->DepotInstances()->SetValue(services->DepotInstances()->Value());
                    FCalc->Name()->SetValue(services->CurrentDisplayName());
                }
            }
            FCalc->Price()->SetAsVariant(FServiceLines->Price()->AsVariant());
            FCalc->Count()->SetAsVariant(FServiceLines->Count()->AsVariant());
            FCalc->Discount()->SetAsVariant(FServiceLines->DiscountPercent()->AsVariant());
            // Ties the line to its stored record, so that AfterApply edits that record and does
            // not append a second one.
            FCalc->ExistingServicesID()->SetValue(FServiceLines->Cur());
            FCalc->Post();
        }, feoNoSetWaitCursor);
    }
    PriceReceivedPrev = RoMoney(o->SummReceived());
    UpdatePrice();
    // Released last, after the stored price, count and lines are in place.
    if (CalcLockCount > 0)
        --CalcLockCount;
}

// Judges the current line of the calculation table. The count of the main line comes from the
// interval and is therefore fixed, while a service's count may be typed. Price and discount depend
// on the right for both kinds of line.
bool TItemOrderModel::CanEditCell(TTlmField *AField, bool APricesRight)
{
    if (AField == FCalc->Name() || AField == FCalc->Summ())
        return false;
    const bool main = FCalc->Mode()->Value() == rlmMain;
    if (AField == FCalc->Count())
        return !main;
    if (AField == FCalc->Price() || AField == FCalc->Discount())
        return APricesRight;
    return true;
}

// Adds one line per service found, with a count of 1; ids that cannot be located are skipped. The
// same service given twice makes two lines.
void TItemOrderModel::AddServices(const TIDs &AServices)
{
    auto *services = dynamic_cast<TServicesTable *>(ServicesTable);
    if (!services || AServices.isEmpty())
        return;
    // OnChanged fires before the lines exist; a handler that needs the new total should use
    // OnPriceChanged, which follows at the end.
    Changed();
    {
        TTableReadLock servicesLock(services);
        TTableUpdateLock lock(FCalc.get(), false);
        for (const TID &service : AServices) {
            if (!services->Locate(service))
                continue;
            FCalc->Append();
            FCalc->Mode()->SetValue(rlmService);
            FCalc->ServiceID()->SetValue(service);
            FCalc->UseInDepot()->SetValue(services->UseInDepot()->Value());
            FCalc->DepotInstances()->SetValue(services->DepotInstances()->Value());
            FCalc->Name()->SetValue(services->CurrentDisplayName());
            // Only a fixed price is known before the user types one.
            if (services->PriceMode()->Value() == 3)
                FCalc->Price()->SetAsVariant(services->Price()->GetAsValueOnDate(DateOf(DateFrom)));
            FCalc->Count()->SetValue(1.0);
            FCalc->Post();
        }
    }
    UpdatePrice();
}

// Removes a service line; the main line and unknown ids are refused with false and nothing
// changes. The stored record stays until the next save.
bool TItemOrderModel::DeleteLine(const TID &ALine)
{
    TTableUpdateLock lock(FCalc.get(), false);
    if (!FCalc->Locate(ALine) || FCalc->Mode()->Value() != rlmService)
        return false;
    // Only a line that is already stored is noted for deletion; one added since the last save
    // simply disappears. Depot services go on a second list as well, because their sale has to be
    // cancelled too.
    if (FCalc->ExistingServicesID()) {
        const TID existing = FCalc->ExistingServicesID()->Value();
        if (!existing.isEmpty()) {
            DeletedExistingServices.append(existing);
            if (FCalc->UseInDepot()->Value())
                DeletedExistingServicesDepotInstances.append(existing);
        }
    }
    FCalc->DeleteRecords({ALine}, feoNoSetWaitCursor);
    Changed();
    UpdatePrice();
    return true;
}

// Raises an exception for an error and aborts when the user declines a question. It writes
// nothing, so the form can be corrected and checked again.
void TItemOrderModel::CheckValues(const TID &AEditedRecord, const TItemOrderQuestions &AQuestions)
{
    const TDateTime start = DateOf(DateFrom) + RoTime(TimeFrom);
    const TDateTime end = DateOf(DateTo) + RoTime(TimeTo);
    if (start >= end)
        throw Exception(QStringLiteral(
            "Интервал задан неверно, время окончания должно быть позже времени начала"));
    // Without a Confirm callback the answer counts as no, so a doubtful order is stopped.
    auto ask = [&](const QString &AText) {
        return AQuestions.Confirm && AQuestions.Confirm(AText + QStringLiteral("\r\n\r\nПродолжить?"));
    };
    // Asked for new orders only. At 15:00 an order for today from 14:00 to 16:00 passes without a
    // question, but one that ended at 15:00 or began yesterday does not.
    if (Appending && (DateOf(DateFrom) < LocalDateToday() || end <= LocalDateTimeNow()) &&
        !ask(QStringLiteral("Вы создаете заказ, который начинается в прошедшее время.")))
        Abort();
    {
        TTableReadLock lock(FOrders);
        bool stop = false;
        FOrders->ForEachRead(
            [&] {
                // The walk is not broken off, so after the first overlap the remaining records
                // return here at once. The edited order is left out, as it would overlap with
                // itself.
                if (stop || FOrders->Cur() == AEditedRecord || FOrders->Resource()->Value() != Item)
                    return;
                const TDateTime s = FOrders->DateFrom()->Value() + FOrders->TimeFrom()->Value();
                const TDateTime e = FOrders->DateTo()->Value() + FOrders->TimeTo()->Value();
                if (!IntervalsOverlap(s, e, start, end))
                    return;
                stop = true;
            },
            feoNoSetWaitCursor);
        if (stop &&
            !ask(QStringLiteral("Интервал у этого заказа пересекается с интервалом другого "
                                "заказа.\r\nЭто допустимо только в том случае, если вы "
                                "собираетесь подкорректировать интервал другого заказа.")))
            Abort();
    }
    if (ChargeToOrder && AttachToOrder.isEmpty())
        throw Exception(QStringLiteral("Нужно выбрать заказ проживания"));
}

// Copies the model into the current record of FOrders, which must already be open for editing, and
// leaves posting to the caller. The service lines and payments follow in AfterApply, which needs
// the order's id.
void TItemOrderModel::ApplyValues(const TID &AUserEmployee, const TID &AUserPartner)
{
    TResourceExecutionsTable *o = FOrders;
    if (Appending) {
        // The owners are set on new orders only, so a later edit by someone else does not change
        // them. A table without these fields is accepted.
        if (TTlmField *employee = o->FieldByName(QStringLiteral("OwnerEmployee")))
            employee->SetAsVariant(TVariant(AUserEmployee));
        if (TTlmField *partner = o->FieldByName(QStringLiteral("OwnerPartner")))
            partner->SetAsVariant(TVariant(AUserPartner));
    }
    o->Resource()->SetValue(Item);
    o->DateFrom()->SetValue(DateOf(DateFrom));
    o->DateTo()->SetValue(DateOf(DateTo));
    o->TimeFrom()->SetValue(RoTime(TimeFrom));
    o->TimeTo()->SetValue(RoTime(TimeTo));
    o->PriceNumber()->SetAsVariant(TVariant(0));
    o->PriceMode()->SetValue(PriceMode == rpmMonth ? 2 : PriceMode == rpmDay ? 1 : 0);
    bool main = false;
    {
        TTableReadLock lock(FCalc.get());
        FCalc->ForEachRead([&] {
            if (main || FCalc->Mode()->Value() != rlmMain)
                return;
            main = true;
            o->Price()->SetAsVariant(FCalc->Price()->AsVariant());
            o->Discount()->SetAsVariant(FCalc->Discount()->AsVariant());
        }, feoNoSetWaitCursor);
    }
    // Without a main line the old price and discount must go, or the record would show a price
    // that is not part of its sum.
    if (!main) {
        o->Price()->Clear();
        o->Discount()->Clear();
    }
    // This is the total of all lines, services included, while the price field above holds the
    // main line's price alone.
    o->Summ()->SetValue(Price);
    if (ChargeToOrder) {
        o->OrderID()->SetValue(AttachToOrder);
        o->ClientID()->Clear();
    } else {
        o->ClientID()->SetValue(Client);
        o->OrderID()->Clear();
    }
    // Added to what the record holds: 500 received before and 200 now give 700. With nothing paid
    // now the field is left untouched, so a Null stays Null.
    if (PriceReceivedNow != TMoney())
        o->SummReceived()->SetValue(RoMoney(o->SummReceived()) + PriceReceivedNow);
}

// Writes what depends on the posted order. The model's own lists and totals stay as they are until
// Committed, so a save that fails here leaves them for another attempt.
void TItemOrderModel::AfterApply(const TID &ARecord)
{
    FPending = {};
    // The service lines.
    if (FServiceLines) {
        TTableUpdateLock lock(FServiceLines, false);
        if (!DeletedExistingServices.isEmpty()) {
            // The depot sales are cancelled first, while the service lines whose ids they are
            // looked up by still exist.
            if (!DeletedExistingServicesDepotInstances.isEmpty())
                if (auto *depot = dynamic_cast<TBookingDepotInstsTable *>(DepotInstsTable);
                    depot && depot->Active())
                    depot->CancelSaleByResourceServices(DeletedExistingServicesDepotInstances);
            TIDs existing;
            // Lines that no longer exist are passed over.
            for (const TID &id : std::as_const(DeletedExistingServices))
                if (FServiceLines->Locate(id))
                    existing.append(id);
            FServiceLines->DeleteRecords(existing, feoNoSetWaitCursor);
        }
        TTableReadLock calcLock(FCalc.get());
        FCalc->ForEachRead([&] {
            if (FCalc->Mode()->Value() != rlmService)
                return;
            const TID existing = FCalc->ExistingServicesID()->Value();
            // A line whose stored record has gone meanwhile is written as a new one.
            if (!existing.isEmpty() && FServiceLines->Locate(existing)) {
                FServiceLines->Edit();
            } else {
                FServiceLines->Append();
                // Pairs the calculation line with its new record; the link itself is set in
                // Committed, once the record is there to stay.
                FPending.NewLines.append({FCalc->Cur(), FServiceLines->Cur()});
            }
            FServiceLines->Order()->SetValue(ARecord);
            FServiceLines->Service()->SetValue(FCalc->ServiceID()->Value());
            FServiceLines->Price()->SetAsVariant(FCalc->Price()->AsVariant());
            FServiceLines->Count()->SetAsVariant(FCalc->Count()->AsVariant());
            FServiceLines->DiscountPercent()->SetAsVariant(FCalc->Discount()->AsVariant());
            FServiceLines->Post();
        }, feoNoSetWaitCursor);
    }
    // The payments.
    if (!MoneyTransactions.isEmpty()) {
        auto *cashbox = dynamic_cast<TCashboxTable *>(CashboxTable);
        // Raises an exception instead of skipping, since the amount received on the order already
        // includes these payments.
        if (!cashbox || !cashbox->Active())
            throw Exception(QStringLiteral("Касса недоступна: оплата не может быть записана"));
        TTableUpdateLock lock(cashbox, false);
        for (const TMoneyTransaction &t : std::as_const(MoneyTransactions)) {
            // A payment from the client's balance makes two entries: one takes the money off the
            // balance, the other pays the order like any payment.
            if (t.CashMode == cmClientBalance)
                cashbox->AddBalancePopForPayment(t);
            cashbox->AddOrderPayment(t, TID(), ARecord, TID());
        }
        // Committed removes this many payments from the front of the list.
        FPending.PaymentsRecorded = int(MoneyTransactions.size());
    }
    // The charge to an accommodation order.
    TTableUpdateLock lock(FOrders, false);
    // The steps above may have moved the current record, and the sum below must come from this
    // order.
    FOrders->Locate(ARecord, etloRaiseException);
    const TID target = ChargeToOrder ? AttachToOrder : TID();
    const TMoney summ = RoMoney(FOrders->Summ());
    FPending.AttachedTo = WasAttachedToOrder;
    FPending.AttachedSumm = WasAttachedToOrderSumm;
    // Moving the order from stay A to stay B settles both; a changed sum on the same stay settles
    // that one once. With neither changed, no stay is touched.
    if (target != WasAttachedToOrder || summ != WasAttachedToOrderSumm) {
        TOrdersTable *orders = ::Orders();
        // A missing orders table matters only when a stay is involved before or after.
        if (!orders && (!WasAttachedToOrder.isEmpty() || !target.isEmpty()))
            throw Exception(QStringLiteral("Таблица заказов недоступна"));
        // The stays charged before and now cost what their lines do, this
        // order's sum among them or not.
        SettleOrderPriceOf(orders, WasAttachedToOrder);
        if (target != WasAttachedToOrder)
            SettleOrderPriceOf(orders, target);
        FPending.AttachedTo = target;
        FPending.AttachedSumm = target.isEmpty() ? TMoney() : summ;
    }
    // Located again because settling the stays may have moved to other records, and the next call
    // works on the current one.
    FOrders->Locate(ARecord, etloRaiseException);
    FOrders->UpdateCurrentOrderServicesSoldInDepot(false);
    // Set at the very end: if anything above raises, Committed finds it clear and does nothing.
    FPending.Saved = true;
}

// To be called once the save is final. It makes the model match the stored data, so the form can
// stay open and save again as an edit of the same order.
void TItemOrderModel::Committed()
{
    if (!FPending.Saved)
        return;
    Appending = false;
    DeletedExistingServices.clear();
    DeletedExistingServicesDepotInstances.clear();
    {
        TTableUpdateLock lock(FCalc.get(), false);
        for (const auto &[line, record] : std::as_const(FPending.NewLines))
            if (FCalc->Locate(line)) {
                // From now on these lines know their stored records; without this the next save
                // would append them a second time.
                FCalc->Edit();
                FCalc->ExistingServicesID()->SetValue(record);
                FCalc->Post();
            }
    }
    // Recorded payments leave the list, or the next save would enter them in the cashbox again.
    // Their money moves to the amount received before.
    if (FPending.PaymentsRecorded > 0) {
        PriceReceivedPrev += PriceReceivedNow;
        MoneyTransactions.erase(MoneyTransactions.begin(),
                                MoneyTransactions.begin() + FPending.PaymentsRecorded);
        PriceReceivedNow = TMoney();
    }
    // The new state to compare with, so a further save without changes does not settle the stay
    // again.
    WasAttachedToOrder = FPending.AttachedTo;
    WasAttachedToOrderSumm = FPending.AttachedSumm;
    FPending = {};
    UpdatePrice();
}

// Proposes the client only when the order is not charged to a stay. The item text, with the
// interval as typed in the form, is filled for a prepayment alone; otherwise it stays empty.
TItemOrderModel::TInvoiceDefaults TItemOrderModel::InvoiceDefaults(bool AIsPrePrice,
                                                                   const QString &AItemText) const
{
    TInvoiceDefaults d;
    if (!ChargeToOrder && !Client.isEmpty())
        d.Clients << Client;
    if (AIsPrePrice)
        d.PrePriceItem = QStringLiteral("Предоплата за ") + AItemText + QStringLiteral(" с ") +
                         DateToStr(DateFrom) + u' ' + TimeFrom + QStringLiteral(" по ") +
                         DateToStr(DateTo) + u' ' + TimeTo;
    return d;
}

// Proposes the amount PriceNeed() gives but does not store the payment; it counts once it is
// passed to AddPayment.
TMoneyTransaction TItemOrderModel::NewPayment(int ADefaultCashMode) const
{
    TMoneyTransaction t = TMoneyTransaction::Create();
    t.CashMode = ADefaultCashMode;
    t.Money = PriceNeed();
    return t;
}

// The payment stays in memory until AfterApply enters it in the cashbox. The totals are updated
// first, so the OnChanged handler already sees the new received amount.
void TItemOrderModel::AddPayment(const TMoneyTransaction &ATransaction)
{
    MoneyTransactions.append(ATransaction);
    UpdatePrice();
    Changed();
}

} // namespace ResourceOrder

/*
 * Builds the fields shared by tables that book one item for a period and keeps their derived
 * values up to date. Calculated fields name earlier fields as their sources, so the order of
 * creation matters. The start and end fields feed CurrentPeriod(), which gives the billing count,
 * the duration text and the invoice period. The total and the received sum feed the amount still
 * due and the paid flag, and that flag decides how a record is coloured. The order interfaces are
 * answered from the same fields, read on the current record.
 */
#include "orders/tables/unItemOrdersTable.h"

#include "base/net/cuDateTimeObject.h"
#include "base/values/cuLocalization.h"
#include "engine/tables/unMacros.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmFieldCalc.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "model/money/unCustomInvoiceItemsTable.h"
#include "engine/tables/unTableLinks.h"

#include <QDate>

#include <cmath>
#include <limits>

namespace
{

constexpr TLocalizedString sItemOrdersName{u"Name", u"Наименование"};

// The text field of another table that shows its records: AFieldName when it
// has one, else its display-name field.
TTlmCustomStringField *ShownField(TTlmTable *ATable, const QString &AFieldName)
{
    // LinkedTable results are passed in unchecked, so a missing table has to end here as "no
    // field".
    if (!ATable)
        return nullptr;
    // The cast fails both for a missing field and for one that is not text; either way the
    // display-name field is used.
    if (auto *field = dynamic_cast<TTlmCustomStringField *>(ATable->FieldByName(AFieldName)))
        return field;
    return ATable->DisplayNameField();
}

} // namespace

bool CountForPriceModeOfPeriod(const TDateTimePeriod &APeriod, int APriceMode, double &ACount)
{
    double hours = 0;
    // On failure ACount keeps whatever the caller had in it, so the result must be tested before
    // the count is used.
    if (!TryGetPeriodHours(APeriod, hours))
        return false;
    switch (APriceMode) {
    case ipmDays:
        // A begun day counts as a whole one: 48 hours give 2, 49 hours give 2.04 and so 3.
        ACount = std::ceil(hours / 24);
        break;
    case ipmMonths: {
        // Months are counted on dates alone; the times of day are dropped, so a later hour on the
        // end date adds no month.
        const QDate to = QDateFromDate(DateOf(APeriod.Finish));
        QDate step = QDateFromDate(DateOf(APeriod.Start));
        int months = 0;
        // The step is taken before the test, which makes 1 the least result. From 15 January to 15
        // March the steps land on 15 February and 15 March, giving 2; an end on 16 March needs one
        // more step and gives 3.
        do {
            step = step.addMonths(1);
            ++months;
        } while (step < to);
        ACount = months;
        break;
    }
    default:
        // Hours are also the fallback for a mode outside the enum. With the default rounding mode
        // 2.5 becomes 2 and 3.5 becomes 4.
        ACount = std::nearbyint(hours);
        break;
    }
    return true;
}

void TCustomItemOrdersTable::Create()
{
    // The base goes first because the sort list below copies field pointers, which are null until
    // the face fields have been made.
    TCustomOrders1Table::Create();
    TTlmFieldDynArray sort{FDateFrom, FTimeFrom};
    if (CreateDateTime())
        sort << CreateDateTime()->Date() << CreateDateTime()->Time();
    SetSortFieldsByDefault(sort);
}

TTlmStringField *TCustomItemOrdersTable::OrderFullName()
{
    // An existing text field is returned untouched, so its macro and display role are left as they
    // were. This also makes repeated calls return the one field instead of adding a second.
    if (auto *field = dynamic_cast<TTlmStringField *>(FieldByName(QStringLiteral("FullName"))))
        return field;
    TTlmStringField *field = AddStringField(QStringLiteral("FullName"), LoadLocalizedString(sItemOrdersName),
                                            {foHideByDefault, foWidthLong});
    field->SetMacro(QStringLiteral("NAME"));
    SetDisplayNameField(field);
    return field;
}

void TCustomItemOrdersTable::CreateOrderFaceFields()
{
    OrderFullName();
    TCustomOrders1Table::CreateOrderFaceFields();
    const TTlmFieldOptions dateOptions{foRequired, foFilter, foDateFuture, foShowInSelectForm};
    const TTlmFieldOptions timeOptions{foRequired, foShowInSelectForm};
    FDateFrom = AddDateField(QStringLiteral("DateFrom"), QStringLiteral("Дата начала"), dateOptions,
                             true);
    FDateFrom->SetMacro(QStringLiteral("DATEFROM"));
    FTimeFrom = AddTimeField(QStringLiteral("TimeFrom"), QStringLiteral("Время начала"), timeOptions);
    FTimeFrom->SetMacro(QStringLiteral("TIMEFROM"));
    FDateTo = AddDateField(QStringLiteral("DateTo"), QStringLiteral("Дата окончания"), dateOptions,
                           true);
    FDateTo->SetMacro(QStringLiteral("DATETO"));
    FTimeTo = AddTimeField(QStringLiteral("TimeTo"), QStringLiteral("Время окончания"), timeOptions);
    FTimeTo->SetMacro(QStringLiteral("TIMETO"));
    // Both hooks run when the date and time fields are ready but the price, sum, order and client
    // fields are still null. A descendant may build on the former here, not on the latter.
    CreateItemFields();
    CreateItemAdditFields();

    // The Orders table may be absent, so each later look into it tests the pointer first.
    TTlmTable *orders = LinkedTable(this, QStringLiteral("Orders"));
    FPriceNumber = AddEnumField(QStringLiteral("PriceNumber"), QStringLiteral("Прайс"),
                                {foHideByDefault, foRequired});
    // The choices are copied from the Orders table, so a price number means the same in both
    // tables. Without that field there the copy is skipped.
    if (auto *numbers = orders ? dynamic_cast<TTlmEnumField *>(
                                     orders->FieldByName(QStringLiteral("PriceNumber")))
                               : nullptr)
        FPriceNumber->Enum().Assign(numbers->Enum());
    FPrice = AddCurrencyField(QStringLiteral("Price"), QString(), {foHidden});
    // The stored name speaks of a day price, but the value is a TItemOrderPriceMode with three
    // cases; CalcCountForPriceMode() hands it on as such.
    FPriceMode = AddIntegerField(QStringLiteral("UsePricePerDay"), QString(),
                                 {foHidden, foRequired}, 0, 0);
    const TTlmFieldDynArray periodFields{FDateFrom, FTimeFrom, FDateTo, FTimeTo};
    FCountForPriceMode = AddFloatField(QStringLiteral("CountForPriceMode"), QString(), {foHidden});
    // The price mode is a source along with the period, since the same 49 hours count as 49, 3 or
    // 1 depending on it.
    FCountForPriceMode->InitCalcByEvent(periodFields + TTlmFieldDynArray{FPriceMode},
                                        [this] { CalcCountForPriceMode(); });
    FCountStr = AddStringField(QStringLiteral("CountStr"), QStringLiteral("Продолжительность"));
    // The text depends on the period only. When no hours can be had from it, no value is set.
    FCountStr->InitCalcByEvent(periodFields, [this] {
        double hours = 0;
        if (TryGetPeriodHours(CurrentPeriod(), hours))
            FCountStr->SetValue(HoursToText(hours));
    });
    FDiscount = AddPercentField(QStringLiteral("Discount"), QString(), {foHidden});
    FSumm = AddCurrencyField(QStringLiteral("Summ"), QStringLiteral("Стоимость"),
                             {foFooterSummary, foShowInSelectForm});
    FSumm->SetMacro(QStringLiteral("SUMM"));
    FSumm->SetDescription(QStringLiteral("Полная стоимость заказа."));
    FSummReceived =
        AddCurrencyField(QStringLiteral("SummReceived"), QStringLiteral("Оплачено"),
                         {foFooterSummary, foTransactionDifference, foShowInSelectForm});
    FSummReceived->SetMacro(QStringLiteral("SUMMRECEIVED"));
    FSummReceived->SetDescription(QStringLiteral("Оплаченная клиентом сумма."));
    FPriceNeed = AddCurrencyField(QStringLiteral("PriceNeed"), QStringLiteral("К оплате"),
                                  {foHideByDefault, foFooterSummary});
    FPriceNeed->SetMacro(QStringLiteral("SUMMTOPAY"));
    FPriceNeed->SetDescription(QStringLiteral("Оставшаяся к оплате сумма."));
    // With both sums empty nothing is set, rather than a zero. Otherwise an empty side counts as
    // zero: 5000 less 2000 leaves 3000, and 500 received with no total gives -500.
    FPriceNeed->InitCalcByEvent({FSumm, FSummReceived}, [this] {
        if (FSumm->HasValue() || FSummReceived->HasValue())
            FPriceNeed->SetValue(MoneyOrZero(FSumm) - MoneyOrZero(FSummReceived));
    });
    FOrderID =
        AddRefField(QStringLiteral("OrderID"), QStringLiteral("Проживание"), orders, {foHidden});
    TTlmTable *clients = LinkedTable(this, QStringLiteral("Clients"));
    FClientID =
        AddRefField(QStringLiteral("ClientID"), QStringLiteral("Заказчик"), clients, {foHidden});
    // The two lists run in parallel: a key and its shown field are added together or not at all,
    // so equal positions always belong together.
    TTlmCustomRefFieldDynArray keys;
    TTlmCustomStringFieldDynArray values;
    if (TTlmCustomStringField *orderName = ShownField(orders, QStringLiteral("FullName"))) {
        keys << FOrderID;
        values << orderName;
    }
    if (TTlmCustomStringField *clientName = ShownField(clients, QString())) {
        keys << FClientID;
        values << clientName;
    }
    if (!keys.isEmpty())
        AddMultiLookupStringField(QStringLiteral("OrderOrClient"), QStringLiteral("Заказчик"),
                                  {foReadOnly, foShowInSelectForm}, keys, values);
    if (auto *key = orders ? dynamic_cast<TTlmCustomStringField *>(
                                 orders->FieldByName(QStringLiteral("Key")))
                           : nullptr)
        AddLookupStringField(QStringLiteral("OrderKey"), QStringLiteral("Привязано к заказу"),
                             {foHideByDefault}, FOrderID, key);
    FFullPriceReceived = AddBooleanField(QStringLiteral("FullPriceReceived"),
                                         QStringLiteral("Оплачен"), {foHideByDefault, foFilter});
    // The order reference is a source too, because binding or unbinding an order changes the flag
    // without touching the sums. For an unbound record 3000 of 3000 is paid, 3500 of 3000 is not,
    // and two empty sums compare as equal zeros.
    FFullPriceReceived->InitCalcByEvent({FOrderID, FSumm, FSummReceived}, [this] {
        // The bound order carries the payment; an overpayment is no full payment.
        FFullPriceReceived->SetValue(!FOrderID->IsNull() ||
                                     MoneyOrZero(FSummReceived) == MoneyOrZero(FSumm));
    });
}

void TCustomItemOrdersTable::CreateFields()
{
    // The base must have run before the test below, which asks whether it already made the
    // creation date and time.
    TCustomOrders1Table::CreateFields();
    // The sale date and time of the order base, where it has none yet.
    if (!CreateDateTime())
        AddCreateDateTimeFields();
}

void TCustomItemOrdersTable::BeforeAddCreateDateTimeFields(QString &ANamePrefix,
                                                           QString &ADateCaption,
                                                           QString &ATimeCaption,
                                                           TTlmFieldOptions &AOptions)
{
    // The prefix and captions replace what was passed in, while the options are added to the given
    // ones.
    ANamePrefix = QStringLiteral("Sale");
    ADateCaption = QStringLiteral("Дата оформления");
    ATimeCaption = QStringLiteral("Время оформления");
    AOptions = AOptions + TTlmFieldOptions{foMinor, foRequired, foShowInSelectForm};
}

void TCustomItemOrdersTable::CalcCountForPriceMode()
{
    double count = 0;
    // A period that yields no count sets nothing, so no made-up zero gets into the field.
    if (CountForPriceModeOfPeriod(CurrentPeriod(), FPriceMode->Value(), count))
        FCountForPriceMode->SetValue(count);
}

TDateTimePeriod TCustomItemOrdersTable::CurrentPeriod()
{
    return {FDateFrom->Value() + FTimeFrom->Value(), FDateTo->Value() + FTimeTo->Value()};
}

TTlmTableColoring TCustomItemOrdersTable::CurrentColoring(TTlmField *AField)
{
    // An overpaid record has the flag off as well and is marked like an unpaid one. The mark
    // ignores AField, so it applies to whichever field is asked about.
    if (FFullPriceReceived->Value())
        return TCustomOrders1Table::CurrentColoring(AField);
    return tclImportant;
}

void TCustomItemOrdersTable::CurrentFillMacros(TMacros *AMacros)
{
    TCustomOrders1Table::CurrentFillMacros(AMacros);
    // These records have no key of their own (KeyField() returns null), so the macro is defined
    // with an empty text.
    AMacros->Add(QStringLiteral("ORDERKEY"), QString());
}

bool TCustomItemOrdersTable::CurrentIsOpen()
{
    // Only the date is compared, so an order that started earlier today still counts as open. One
    // without a start date does not.
    return FDateFrom->HasValue() && FDateFrom->Value() >= LocalDateToday();
}

bool TCustomItemOrdersTable::CurrentDateFrom(TDateTime &ADateFrom)
{
    if (FDateFrom->IsNull())
        return false;
    // The plain date goes out, without TimeFrom; callers needing the exact moment use
    // CurrentPeriod(). On false the argument is left unchanged.
    ADateFrom = FDateFrom->Value();
    return true;
}

bool TCustomItemOrdersTable::CurrentDateTo(TDateTime &ADateTo, TDateTime &AOccupiedTo)
{
    if (FDateTo->IsNull())
        return false;
    ADateTo = FDateTo->Value();
    AOccupiedTo = ADateTo;
    return true;
}

TTlmDateField *TCustomItemOrdersTable::CreateDateField()
{
    return CreateDateTime() ? CreateDateTime()->Date() : nullptr;
}

TTlmCustomRefField *TCustomItemOrdersTable::ClientsField()
{
    return FClientID;
}

void TCustomItemOrdersTable::CurrentGetInvoicesParams(TOrdersWithInvoicesParams &AParams)
{
    // CurrentPeriod() includes the times of day, hence both time flags. The item name is filled
    // only when an item is set and its table is active; otherwise AParams.Item stays as the caller
    // left it.
    AParams.Period = CurrentPeriod();
    AParams.UseTimeFrom = true;
    AParams.UseTimeTo = true;
    // What the order books: its resource by name.
    if (TTlmRefField *item = GetItem(); item && !item->IsNull())
        if (auto *items = dynamic_cast<TTlmTable *>(item->RefTo()); items && items->Active())
            AParams.Item = items->DisplayNameByID(item->Value());
}

QString TCustomItemOrdersTable::CurrentItemName()
{
    // This base version gives the reference's raw value, or an empty text when the descendant has
    // no item field. A readable name needs an override.
    TTlmRefField *item = GetItem();
    return item ? item->Value() : QString();
}

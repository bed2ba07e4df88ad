/*
 * Counts and totals the orders that belong to a record of another table, as decided by a callback
 * the owner supplies. Each of the three fields of a group is calculated by the same event, which
 * walks the orders table once and stores all three results. The period cell builds four groups
 * over one callback and wraps three of them with a test on the sale date. The callback takes no
 * arguments, so it relies on the orders table standing on the order being judged. Stored results
 * stay until a reset call clears them.
 */
#include "model/persons/unTlmOrderStatsFields.h"

#include "base/values/cuDateTime.h"
#include "base/net/cuDateTimeObject.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmFieldCalc.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/tables/unTlmTableLocks.h"
#include "model/persons/unOrderFigures.h"
#include "engine/tables/unTableLinks.h"

#include <QDate>

namespace
{

constexpr qint32 kOrderStatsFieldsMinInt = std::numeric_limits<qint32>::min();
constexpr qint32 kOrderStatsFieldsMaxInt = std::numeric_limits<qint32>::max();

// Two dates lie in the same month, year included, exactly when their month starts are equal. Day 1
// is taken before months are subtracted, so month lengths play no part: 31 March with one month
// back becomes 1 March, then 1 February.
TDateTime MonthStart(TDateTime ADate, int AMonthsBack)
{
    const QDate date = QDateFromDate(ADate);
    return DateFromQDate(QDate(date.year(), date.month(), 1).addMonths(-AMonthsBack));
}

// Accepts when the owner accepts and the order's sale date passes the test.
TTlmOrderStatsFieldsAcceptCurrentOrder
WithSaleDate(TTlmCustomFieldsContainer *AOwner, TTlmOrderStatsFieldsAcceptCurrentOrder AAccept,
             std::function<bool(TDateTime ASaleDate, TDateTime AToday)> ATest)
{
    // The owner's table is found once and captured, while the orders table is looked up by name on
    // each call, so it is not needed while the cells are being built.
    auto *table = dynamic_cast<TTlmTable *>(AOwner->GetOwnerTable());
    return [table, AAccept, ATest]() {
        // The owner's test runs first, so the sale date is read just for orders that belong to the
        // record.
        if (!AAccept())
            return false;
        TTlmTable *orders = ExistingTable(table, QStringLiteral("Orders"));
        const TOrderFigureFields f(orders);
        // An order without a sale date enters none of the three dated groups, though the overall
        // group still counts it.
        if (!f.SaleDate || f.SaleDate->IsNull())
            return false;
        // DateOf drops the time of day, so a sale at 15:30 today compares equal to today's date.
        return ATest(DateOf(f.SaleDate->Value()), LocalDateToday());
    };
}

} // namespace

TTlmOrderStatsFields::TTlmOrderStatsFields(TTlmCustomFieldsContainer *AOwner,
                                           TTlmOrderStatsFieldsAcceptCurrentOrder AAccept,
                                           const TTlmFieldOptions &AOptions,
                                           const QString &AMacroPrefix,
                                           const QString &ACaptionPrefix,
                                           const QString &ANamePrefix)
    : TTlmCustomDataCell(AOwner), FAccept(std::move(AAccept))
{
    FCount = AddIntegerField(ANamePrefix + QStringLiteral("Count"),
                             ACaptionPrefix + QStringLiteral("Количество"), AOptions, kOrderStatsFieldsMinInt,
                             kOrderStatsFieldsMaxInt);
    FCount->SetMacro(AMacroPrefix + QStringLiteral("COUNT"));
    FPrice = AddCurrencyField(ANamePrefix + QStringLiteral("Price"),
                              ACaptionPrefix + QStringLiteral("Стоимость"), AOptions);
    FPrice->SetMacro(AMacroPrefix + QStringLiteral("SUMM"));
    FPriceReceived = AddCurrencyField(ANamePrefix + QStringLiteral("PriceReceived"),
                                      ACaptionPrefix + QStringLiteral("Оплачено"), AOptions);
    FPriceReceived->SetMacro(AMacroPrefix + QStringLiteral("SUMMRECEIVED"));
    // The handler captures its own field, so that Calc knows which one was asked for. The casts
    // give the list one element type.
    for (TTlmField *field : {static_cast<TTlmField *>(FCount), static_cast<TTlmField *>(FPrice),
                             static_cast<TTlmField *>(FPriceReceived)})
        field->InitCalcByEvent({}, [this, field] { Calc(field); });
}

void TTlmOrderStatsFields::Calc(TTlmField *AField)
{
    auto *table = dynamic_cast<TTlmTable *>(Table());
    TTlmTable *orders = ExistingTable(table, QStringLiteral("Orders"));
    qint32 count = 0;
    TNullableMoney price, received;
    // If the orders table is absent or not active the walk is skipped: the count becomes 0 and
    // both sums stay empty.
    if (orders && orders->Active()) {
        const TOrderFigureFields f(orders);
        TTableReadLock lock(orders);
        orders->ForEachRead(
            [&] {
                if (!FAccept())
                    return;
                ++count;
                // An order without a price still counts: prices 100, none and 50 give a count of 3
                // and a sum of 150.
                if (f.Price && !f.Price->IsNull())
                    price.Add(f.Price->Value());
                if (f.PriceReceived && !f.PriceReceived->IsNull())
                    received.Add(f.PriceReceived->Value());
            },
            {});
    }
    // One pass gives all three: the two not asked for are kept as computed.
    const qint32 index = table->CurrentRecordIndex();
    const auto store = [&](TTlmField *AField2, const TVariant &AValue) {
        // Marked first, so that storing does not compute it again.
        if (AField2 != AField)
            AField2->Calc()->SetCalculated(index, true);
        AField2->SetAsVariant(AValue);
    };
    // The count is stored even when it is 0, but a sum to which nothing was added is stored as an
    // empty value, which keeps it apart from a true total of zero.
    store(FCount, TVariant(count));
    store(FPrice, price.HasValue ? TVariant(price.Value) : TVariant());
    store(FPriceReceived, received.HasValue ? TVariant(received.Value) : TVariant());
}

void TTlmOrderStatsFields::ResetAllValuesCalculated()
{
    FCount->ResetAllValuesCalculated();
    FPrice->ResetAllValuesCalculated();
    FPriceReceived->ResetAllValuesCalculated();
}

// The groups overlap and must not be added up: a sale made today enters the overall, this month's
// and today's groups.
TTlmPeriodOrderStatsFields::TTlmPeriodOrderStatsFields(
    TTlmCustomFieldsContainer *AOwner, TTlmOrderStatsFieldsAcceptCurrentOrder AAccept,
    const TTlmFieldOptions &AOptions, const QString &AMacroPrefix, const QString &ACaptionPrefix,
    const QString &ANamePrefix)
    : TTlmCustomDataCell(AOwner)
{
    FOrders = new TTlmOrderStatsFields(this, AAccept, AOptions, AMacroPrefix + QStringLiteral("ORDERS."),
                                       ACaptionPrefix + QStringLiteral("Все: "),
                                       ANamePrefix + QStringLiteral("Orders"));
    FOrdersThisMonth = new TTlmOrderStatsFields(
        this,
        WithSaleDate(this, AAccept,
                     [](TDateTime ASale, TDateTime AToday) {
                         // The whole calendar month matches, including sale dates later than
                         // today.
                         return MonthStart(ASale, 0) == MonthStart(AToday, 0);
                     }),
        AOptions, AMacroPrefix + QStringLiteral("ORDERSTHISMONTH."),
        ACaptionPrefix + QStringLiteral("В этом месяце: "),
        ANamePrefix + QStringLiteral("OrdersThisMonth"));
    FOrdersPrevMonth = new TTlmOrderStatsFields(
        this,
        WithSaleDate(this, AAccept,
                     [](TDateTime ASale, TDateTime AToday) {
                         // The year turns over correctly: for 15 January 2025 the right side is 1
                         // December 2024.
                         return MonthStart(ASale, 0) == MonthStart(AToday, 1);
                     }),
        AOptions, AMacroPrefix + QStringLiteral("ORDERSPREVMONTH."),
        ACaptionPrefix + QStringLiteral("В прошлом месяце: "),
        ANamePrefix + QStringLiteral("OrdersPrevMonth"));
    FOrdersToday = new TTlmOrderStatsFields(
        this,
        WithSaleDate(this, AAccept,
                     [](TDateTime ASale, TDateTime AToday) { return ASale == AToday; }),
        AOptions, AMacroPrefix + QStringLiteral("ORDERSTODAY."),
        ACaptionPrefix + QStringLiteral("Сегодня: "), ANamePrefix + QStringLiteral("OrdersToday"));
}

void TTlmPeriodOrderStatsFields::ResetAllValuesCalculated()
{
    for (TTlmOrderStatsFields *group : {FOrders, FOrdersThisMonth, FOrdersPrevMonth, FOrdersToday})
        group->ResetAllValuesCalculated();
}

/*
 * Builds the client, returning-client and partner reports by scanning the clients and orders
 * tables. FillTotalsByClients first appends a row per readable client and remembers its index by
 * ID. It then sums the accommodation of each order, pools those sums by order number, and adds
 * every counted order to the rows of its guests. The returning-client table comes last, because it
 * is derived from the order counts written before. FillCalcPartners needs one pass over the
 * orders, with rows keyed by partner. All of this works by moving the current record of the
 * tables, so a field accessor reads whatever row was selected last.
 */
#include "reports/analytics/unAnalyticsClients.h"

#include "base/process/cuProgress.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/tables/unTlmRecordAccess.h"
#include "engine/tables/unTlmTableLocks.h"
#include "model/persons/unClientsTable.h"
#include "model/persons/unPartnersTable.h"
#include "orders/tables/unOrderLinesTables.h"
#include "orders/tables/unOrdersTable.h"

#include <cmath>

namespace
{

constexpr int kClClientsImage = 24;
constexpr int kClPartnersImage = 29;

// The accommodation of one order before and after its discounts.
struct TClOrderAddit {
    // May be empty; such an order is not pooled with others.
    QString OrderKey;
    // Sum of count × price × times over the order's unnamed accommodation lines.
    TMoney PriceWithoutDiscount;
    // Sum of CurrentSumm over the same lines, where a line without a value adds nothing.
    TMoney PriceWithDiscount;
};

// Gives null both when the global table is of another type and when it is inactive, so callers
// need a single test.
TClientsTable *ClClients()
{
    auto *clients = dynamic_cast<TClientsTable *>(ClientsTable);
    return clients && clients->Active() ? clients : nullptr;
}

// Counts day boundaries rather than elapsed hours: from 10.6 to 12.4 the floors are 10 and 12,
// which makes 2 days. Arrival and departure on the same day give 0, which is raised to 1.
qint64 ClOrderDays(TOrdersTable *AOrders)
{
    const qint64 days = qint64(std::floor(AOrders->DateTo()->Value())) -
                        qint64(std::floor(AOrders->DateFrom()->Value()));
    return std::max<qint64>(1, days);
}

// A null field counts as zero, so the first addition turns a blank cell into a number. It is
// called between Edit and Post of the current row.
void ClAddFloat(TTlmFloatField *AField, double AValue)
{
    AField->SetValue((AField->IsNull() ? 0 : AField->Value()) + AValue);
}

} // namespace

namespace Analytics
{

// ---------------------------------------------------------------- clients

void TTotalsByClientsTable::Create()
{
    TTlmReportTable::Create();
    SetTableCaption(QStringLiteral("Подробности по клиентам"));
    SetImageIndex(kClClientsImage);
}

void TTotalsByClientsTable::CreateFields()
{
    TTlmReportTable::CreateFields();
    // Only captions are borrowed from the clients table here, so it need not be active; a failed
    // cast or an absent field falls back to the fixed text.
    TClientsTable *clients = dynamic_cast<TClientsTable *>(ClientsTable);
    FClient = AddLookupOrRef(this, QStringLiteral("Client"), QStringLiteral("Клиент"), {foRequired},
                             ClientsTable);
    // Hidden as a column, but still offered as a filter and read by CurrentImageIndex for the
    // row's icon.
    FIsCompany = AddBooleanField(QStringLiteral("IsCompany"),
                                 clients && clients->IsCompany() ? clients->IsCompany()->Caption()
                                                                 : QStringLiteral("Организация"),
                                 {foHidden, foFilter});
    FBlackList = AddBooleanField(QStringLiteral("BlackList"),
                                 clients && clients->BlackList() ? clients->BlackList()->Caption()
                                                                 : QStringLiteral("В черном списке"),
                                 {foHidden, foFilter});
    FOrders = AddUnboundedIntegerField(this, QStringLiteral("Orders"),
                                       QStringLiteral("Число заказов"), {foFooterSummary});
    FDays = AddFloatField(QStringLiteral("Days"), QStringLiteral("Число дней"), {foFooterSummary});
    FPriceWithoutDiscount = AddCurrencyField(QStringLiteral("PriceWithoutDiscount"),
                                             QStringLiteral("Заказ без скидки"), {foFooterSummary});
    FPriceDiscount = AddCurrencyField(QStringLiteral("PriceDiscount"),
                                      QStringLiteral("Скидка на заказ"), {foFooterSummary});
    FPriceWithDiscount = AddCurrencyField(QStringLiteral("PriceWithDiscount"),
                                          QStringLiteral("Фактическая стоимость заказа"),
                                          {foFooterSummary});
}

// The company icon is shown only while the companies field is active in the clients table. The
// flag stored in the row is ignored otherwise.
int TTotalsByClientsTable::CurrentImageIndex()
{
    TClientsTable *clients = dynamic_cast<TClientsTable *>(ClientsTable);
    const bool companies = clients && clients->IsCompany() && clients->IsCompany()->Active();
    return TClientsTable::GetImageIndexEx(companies && FIsCompany->Value(), FBlackList->Value());
}

void TTotalsByClientsSummTable::Create()
{
    TTlmReportTable::Create();
    SetTableCaption(QStringLiteral("Возвратные клиенты"));
    SetImageIndex(kClClientsImage);
}

void TTotalsByClientsSummTable::CreateFields()
{
    TTlmReportTable::CreateFields();
    FText = AddStringField(QStringLiteral("Text"), QStringLiteral("Параметр"));
    FCount = AddUnboundedIntegerField(this, QStringLiteral("Count"), QStringLiteral("Число клиентов"),
                                      {foFooterSummary});
    // Has no footer total, unlike the count, and stays null in the row of clients without orders.
    FPercent = AddPercentField(QStringLiteral("Percent"),
                               QStringLiteral("Процент от общего числа клиентов, имеющих заказы"));
}

// On cancellation the result has Cancelled set and the tables keep what was written so far. The
// summary table is then still empty, since it is filled only after the last pass over the orders.
TClientsGenders FillTotalsByClients(TTotalsByClientsTable *ATable,
                                    TTotalsByClientsSummTable *ASumm, bool AWithBookings)
{
    TClientsGenders genders;
    TTableUpdateLock update(ATable, false);
    TTableUpdateLock summUpdate(ASumm, false);
    ATable->Clear();
    ASumm->Clear();
    TClientsTable *clients = ClClients();
    TOrdersTable *orders = Orders();
    // Both tables are already cleared at this point, so an inactive source leaves empty reports
    // and zero counters instead of old rows.
    if (!clients || !orders || !orders->Active())
        return genders;

    genders.WithCompanies = clients->IsCompany() && clients->IsCompany()->Active();
    // Client ID to row index in ATable; valid as long as the rows are neither moved nor removed.
    QHash<TID, qint32> rows;
    {
        TTableReadLock lock(clients);
        for (qint32 row = 0; row < clients->RecordCount(); ++row) {
            clients->SetCurrentRecordIndex(row);
            TProgress::Ping();
            if (TProgress::Cancelled()) {
                genders.Cancelled = true;
                return genders;
            }
            // An unreadable client gets no row and no place in the gender counts, and later passes
            // skip him as a guest because his ID is missing from the map.
            if (!CurrentCheckReadAccess(clients, false))
                continue;
            const bool company = clients->IsCompany() && clients->IsCompany()->Value();
            ATable->Append();
            ATable->Client().ID->SetValue(clients->Cur());
            ATable->IsCompany()->SetValue(company);
            ATable->BlackList()->SetValue(clients->BlackList() && clients->BlackList()->Value());
            ATable->Post();
            rows.insert(clients->Cur(), ATable->CurrentRecordIndex());
            // Companies are tested before gender, so a company with a gender filled in is not
            // counted as a person. With the companies field off, a record still flagged as a
            // company goes to NoData.
            if (company)
                ++(genders.WithCompanies ? genders.Companies : genders.NoData);
            else if (clients->Gender() && clients->Gender()->Value() == 1)
                ++genders.Men;
            else if (clients->Gender() && clients->Gender()->Value() == 2)
                ++genders.Women;
            else
                ++genders.NoData;
        }
    }

    // Held until the function returns, because row numbers of the orders table are stored below
    // and reused by the later loops.
    TTableReadLock ordersLock(orders);
    // The accommodation of every order, then summed by order number.
    const qint32 orderCount = orders->RecordCount();
    // Order ID to row number, which is also the index into addits.
    QHash<TID, qint32> orderRows;
    orderRows.reserve(orderCount);
    std::vector<TClOrderAddit> addits;
    addits.resize(size_t(orderCount));
    // Takes all orders, counted or not, so that a part skipped in the last pass still brings its
    // accommodation to the shared number.
    for (qint32 row = 0; row < orderCount; ++row) {
        orders->SetCurrentRecordIndex(row);
        orderRows.insert(orders->Cur(), row);
        addits[size_t(row)].OrderKey = orders->Key()->Value();
    }
    if (auto *living = OrderLiving(); living && living->Active()) {
        TTableReadLock lock(living);
        for (qint32 row = 0; row < living->RecordCount(); ++row) {
            living->SetCurrentRecordIndex(row);
            // Lines with a custom name are kept out of both sums.
            if (!living->CustomName()->Value().isEmpty())
                continue;
            const auto found = orderRows.constFind(living->OrderID()->Value());
            if (found == orderRows.cend())
                continue;
            TClOrderAddit &addit = addits[size_t(*found)];
            // A missing count or price makes the product zero, while missing times mean once. For
            // example 2 × 1500 with times 3 gives 9000, and with times null 3000.
            const double count = living->Count()->IsNull() ? 0 : living->Count()->Value();
            const double times = living->Times()->IsNull() ? 1 : living->Times()->Value();
            const double price = living->Price()->IsNull() ? 0 : living->Price()->Value().ToDouble();
            addit.PriceWithoutDiscount += TMoney::FromDouble(count * price * times);
            const TNullableMoney summ = living->CurrentSumm();
            if (summ.HasValue)
                addit.PriceWithDiscount += summ.Value;
        }
    }
    // Orders without a number are kept out, or they would all be pooled under the same empty key.
    QHash<QString, QPair<TMoney, TMoney>> byKey;
    for (const TClOrderAddit &addit : addits)
        if (!addit.OrderKey.isEmpty()) {
            auto &sums = byKey[addit.OrderKey];
            sums.first += addit.PriceWithoutDiscount;
            sums.second += addit.PriceWithDiscount;
        }

    for (qint32 row = 0; row < orderCount; ++row) {
        ReportProgress(row, orderCount);
        orders->SetCurrentRecordIndex(row);
        const TIDs guests = orders->Clients()->Value();
        // The guest check also keeps the divisions below from having a zero divisor.
        if (IsOrderCounted(orders, AWithBookings, false) && !guests.isEmpty()) {
            const TClOrderAddit &own = addits[size_t(row)];
            // An order without a number is taken alone.
            const QPair<TMoney, TMoney> sums =
                own.OrderKey.isEmpty()
                    ? qMakePair(own.PriceWithoutDiscount, own.PriceWithDiscount)
                    : byKey.value(own.OrderKey);
            // Each guest gets the same quotient: 9000 for two guests is 4500 each. A remainder of
            // the division is not handed to anyone.
            const TMoney without = ReportMoneyDiv(sums.first, guests.size());
            const TMoney with = ReportMoneyDiv(sums.second, guests.size());
            // Days are not shared: two guests staying 3 days get 3 days each.
            const qint64 days = ClOrderDays(orders);
            for (const TID &guest : guests) {
                // Selects the guest's row for the Edit below. The share of a guest without a row
                // is dropped, not spread over the others.
                if (!LocateKeyedRow(ATable, rows, guest))
                    continue;
                ATable->Edit();
                AddReportInteger(ATable->Orders(), 1);
                ClAddFloat(ATable->Days(), double(days));
                ATable->PriceWithoutDiscount()->SetValue(
                    (ATable->PriceWithoutDiscount()->IsNull() ? TMoney()
                                                              : ATable->PriceWithoutDiscount()->Value()) +
                    without);
                ATable->PriceWithDiscount()->SetValue(
                    (ATable->PriceWithDiscount()->IsNull() ? TMoney()
                                                           : ATable->PriceWithDiscount()->Value()) +
                    with);
                // Taken from the two shares just added, so the discount column follows the
                // difference of the other two.
                AddReportMoney(ATable->PriceDiscount(), without - with);
                ATable->Post();
            }
        }
        TProgress::Ping();
        if (TProgress::Cancelled()) {
            genders.Cancelled = true;
            return genders;
        }
    }

    // The returning clients.
    const QStringList texts{QStringLiteral("Нет заказов"), QStringLiteral("Один заказ"),
                            QStringLiteral("Два заказа"), QStringLiteral("Три и более заказов")};
    // Indexed by the number of orders and parallel to texts; the last bucket takes three and more,
    // so 7 orders land in bucket 3.
    qint64 counts[4] = {0, 0, 0, 0};
    qint64 withOrders = 0;
    for (qint32 row = 0; row < ATable->RecordCount(); ++row) {
        ATable->SetCurrentRecordIndex(row);
        // Null means that no counted order reached this client.
        const int n = ATable->Orders()->IsNull() ? 0 : ATable->Orders()->Value();
        ++counts[std::min(n, 3)];
        if (n > 0)
            ++withOrders;
    }
    for (int i = 0; i < 4; ++i) {
        ASumm->Append();
        ASumm->Text()->SetValue(texts[i]);
        ASumm->Count()->SetValue(qint32(counts[i]));
        // The base is the clients with orders, so the first row gets no percentage: 2 of 8 such
        // clients give 200 / 8 = 25. Each row is rounded by itself, so three equal thirds show 33
        // each and add up to 99.
        if (i > 0 && withOrders > 0)
            ASumm->Percent()->SetValue(qint32(ReportRoundDiv(counts[i] * 100, withOrders)));
        ASumm->Post();
    }
    return genders;
}

// ---------------------------------------------------------------- partners

void TCalcPartnersTable::Create()
{
    TTlmReportTable::Create();
    SetTableCaption(QStringLiteral("Подробности"));
    SetImageIndex(kClPartnersImage);
}

void TCalcPartnersTable::CreateFields()
{
    TTlmReportTable::CreateFields();
    FPartner = AddLookupOrRef(this, QStringLiteral("Partner"), QStringLiteral("Партнер"),
                              {foRequired}, PartnersTable);
    FOrders = AddUnboundedIntegerField(this, QStringLiteral("Orders"), QStringLiteral("Заказы"),
                                       {foFooterSummary});
    FDays = AddFloatField(QStringLiteral("Days"), QStringLiteral("Число дней"), {foFooterSummary});
    FMoney = AddCurrencyField(QStringLiteral("Money"), QStringLiteral("Стоимость заказов"),
                              {foFooterSummary});
}

int TCalcPartnersTable::CurrentImageIndex()
{
    // The argument is fixed, so the icon does not depend on the current row.
    return TPartnersTable::GetImageIndexEx(false);
}

bool FillCalcPartners(TCalcPartnersTable *ATable, const TDatePeriod &APeriod, bool AWithBookings)
{
    TTableUpdateLock update(ATable, false);
    ATable->Clear();
    TOrdersTable *orders = Orders();
    // An inactive source is not a cancellation, so the result is true with an empty table.
    if (!PartnersTable || !PartnersTable->Active() || !orders || !orders->Active())
        return true;
    TIDs partners;
    for (const TTlmRecordName &name : PartnersTable->NamesAll())
        partners.append(name.ID);
    // Rows exist before any order is read, so partners without orders stay in the report with
    // blank totals.
    const QHash<TID, qint32> rows = AppendKeyRows(ATable, ATable->Partner().ID, partners);

    TTableReadLock lock(orders);
    for (qint32 row = 0; row < orders->RecordCount(); ++row) {
        orders->SetCurrentRecordIndex(row);
        const TDateTime from = std::floor(orders->DateFrom()->Value());
        const TDateTime to = std::floor(orders->DateTo()->Value());
        // A zero bound is open. Arrival on the last day counts, departure on the first does not:
        // for a period of 10 to 20, a stay of 20–22 is in and one of 7–10 is out. The locate call
        // comes last because it selects the row edited below.
        if (!orders->PromoPartnerID()->IsNull() && IsOrderCounted(orders, AWithBookings, true) &&
            (APeriod.Finish == 0 || from <= APeriod.Finish) &&
            (APeriod.Start == 0 || to > APeriod.Start) && CurrentCheckReadAccess(orders, false) &&
            LocateKeyedRow(ATable, rows, orders->PromoPartnerID()->Value())) {
            ATable->Edit();
            ClAddFloat(ATable->Days(), double(ClOrderDays(orders)));
            // A part bound to another order adds its days only. A stay in parts of 3 and 4 days,
            // both overlapping the period, gives 7 days and one order.
            if (orders->BindFromOrderID()->IsNull()) {
                AddReportInteger(ATable->Orders(), 1);
                ATable->Money()->SetValue(
                    (ATable->Money()->IsNull() ? TMoney() : ATable->Money()->Value()) +
                    orders->Price()->Value());
            }
            ATable->Post();
        }
        TProgress::Ping();
        // Rows filled so far keep their partial totals, and the locks are released by their
        // destructors.
        if (TProgress::Cancelled())
            return false;
    }
    return true;
}

} // namespace Analytics

// The reports that total orders by a key: promo codes (each order once per
// code, discounts per line), agents (one row per combination of the four
// references, named after the first) with their pies, and every client with
// shared order totals and the five charts' sectors.
#include "ReportsFixture.h"

#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/storage/unColumns.h"
#include "engine/tables/unTlmTableLocks.h"
#include "model/persons/unClientsTable.h"
#include "orders/tables/unOrderLinesTables.h"
#include "reports/unOrderTotalsReports.h"

#include <gtest/gtest.h>

namespace
{

// Gives -1 for a null field, so that a missing sum fails a comparison with zero as well as with a
// real total.
double OttMoney(TTlmCurrencyField *AField)
{
    return AField->IsNull() ? -1 : AField->Value().ToDouble();
}

// A page with the rows of the totals reports and a first table.
class OrderTotalsTestPage : public ReportsTestPage,
                            public IReportPageItems,
                            public IIncludeCancelledReportPage,
                            public IClientsReportPage
{
public:
    // The table the sector calculators take their rows from. The page doesn't own it: a test
    // points it at a built table before building a calculator, and that table must live until the
    // calculator is done.
    TTlmReportTable *First = nullptr;
    bool Cancelled = false;
    int Mode = crmAll;
    TTlmReportTable *FirstItemTable() const override { return First; }
    bool IncludeCancelled() const override { return Cancelled; }
    int ClientsMode() const override { return Mode; }
};

class OrderTotalsReportsTest : public ::testing::Test
{
protected:
    ReportsDataBase db;
    OrderTotalsTestPage page;
    TID room = db.AddRoom({QStringLiteral("101")});
    // The cast is unchecked, so it relies on the global table really being of this class.
    TCustomPromoCodeJobsTable *lines = static_cast<TCustomPromoCodeJobsTable *>(OrderPromoCodesTable);

    TID AddCode(const QString &AName, const TID &AOwner = {})
    {
        auto *codes = static_cast<TPromoCodesTable *>(PromoCodesTable);
        return db.In(codes, [&] {
            codes->NameField()->SetValue(AName);
            codes->OwnerClient()->SetValue(AOwner);
        });
    }
    // Discounts are passed as negative sums, while the report shows them as positive ones. With a
    // count of 1 the price and the sum of the line are equal.
    TID AddCodeLine(const TID &AOrder, const TID &ACode, double ASumm)
    {
        return db.In(lines, [&] {
            lines->Order()->SetValue(AOrder);
            lines->PromoCode()->SetValue(ACode);
            lines->Count()->SetValue(1);
            lines->Price()->SetValue(TMoney::FromDouble(ASumm));
            lines->Summ()->SetValue(TMoney::FromDouble(ASumm));
        });
    }
    // Half of the price is always paid, so an order of 1000 must show 500 received. ABindFrom
    // makes the order a continuation of another one; left empty, the order stands alone.
    TID Order(TDateTime AFrom, TDateTime ATo, double APrice, int AState = osLiving,
              const TIDs &AClients = {}, const TID &ABindFrom = {})
    {
        ReportsDataBase::Order order{{room}, AFrom, ATo, AState, AClients, APrice, APrice / 2};
        order.BindFrom = ABindFrom;
        return db.AddOrder(order);
    }
    // Both periods get the same value before Build, so a test has a single range to reason about
    // whichever of the two a report uses.
    template <class T> std::unique_ptr<T> Build(const TDatePeriod &APeriod)
    {
        auto table = std::make_unique<T>();
        table->CreateIndependentEx(&page, etoNoCancel);
        table->FOnPeriod = APeriod;
        table->FOnExecutePeriod = APeriod;
        table->Build();
        return table;
    }
};

TEST_F(OrderTotalsReportsTest, PromoCodesCountAnOrderOnceAndSumItsDiscounts)
{
    const TDateTime mar1 = EncodeDate(2026, 3, 1);
    const TID spring = AddCode(QStringLiteral("ВЕСНА"));
    const TID gone = AddCode(QStringLiteral("УШЕДШИЙ"));
    // The only order expected under this code at first: two lines of 100 and 50 must add up to a
    // discount of 150, while its price of 1000 counts once.
    const TID order = Order(mar1 + 2, mar1 + 4, 1000);
    AddCodeLine(order, spring, -100);
    AddCodeLine(order, spring, -50);
    // Left out until the page asks for cancelled orders; then it brings the count to 2 and the
    // discount to 150 + 40 = 190.
    const TID cancelled = Order(mar1 + 2, mar1 + 3, 400, osCancelled);
    AddCodeLine(cancelled, spring, -40);
    // An order in this state stays out of both builds: its 10 is in neither 150 nor 190.
    AddCodeLine(Order(mar1 + 2, mar1 + 3, 300, osRepair), spring, -10);
    AddCodeLine(Order(mar1 - 3, mar1, 700), spring, -70); // ends on the period's first day
    AddCodeLine(Order(mar1 + 5, mar1 + 5, 200), gone, -20); // one day, no night
    // The code is deleted after its line was written, so the line refers to a record that is gone.
    // Its row must still appear, with the discount of 20. Locate comes first because Delete works
    // on the current record.
    db.BeginTransaction(etpNormal);
    ASSERT_TRUE(PromoCodesTable->Locate(gone));
    PromoCodesTable->Delete();
    db.EndTransaction();

    const TDatePeriod period{mar1, mar1 + 30};
    auto table = Build<TPromoCodeReportTable>(period);
    TTableReadLock lock(table.get());
    ASSERT_EQ(table->RecordCount(), 2);
    ASSERT_TRUE(table->Locate(spring));
    EXPECT_EQ(table->OrderIDs()->Value(), TIDs{order});
    EXPECT_EQ(table->OrderCount()->Value(), 1);
    EXPECT_EQ(OttMoney(table->OrdersPrice()), 1000);
    EXPECT_EQ(OttMoney(table->OrdersPriceReceived()), 500);
    EXPECT_EQ(OttMoney(table->PromoDiscount()), 150);
    ASSERT_TRUE(table->Locate(gone));
    EXPECT_EQ(table->PromoCode().ID->Value(), gone);
    EXPECT_TRUE(table->OwnerClient().ID->IsNull());
    EXPECT_EQ(OttMoney(table->PromoDiscount()), 20);

    page.Cancelled = true;
    auto withCancelled = Build<TPromoCodeReportTable>(period);
    TTableReadLock cancelledLock(withCancelled.get());
    ASSERT_TRUE(withCancelled->Locate(spring));
    EXPECT_EQ(withCancelled->OrderCount()->Value(), 2);
    EXPECT_EQ(OttMoney(withCancelled->PromoDiscount()), 190);
}

TEST_F(OrderTotalsReportsTest, AgentsRowsByTheirFourReferences)
{
    const TID olga =
        db.In(PersonsTable, [&] { PersonsTable->NameField()->SetValue(QStringLiteral("Ольга")); });
    const TID partner =
        db.In(PartnersTable, [&] { PartnersTable->NameField()->SetValue(QStringLiteral("Тур")); });
    const TDateTime day = EncodeDate(2026, 3, 10);
    // Sets the references in a transaction of its own, after the order was added, because Order
    // has no parameters for them. An empty id leaves that reference unset.
    const auto agent = [&](const TID &AOrder, const TID &AEmployee, const TID &APartner) {
        db.BeginTransaction(etpNormal);
        EditRecord(db.orders, AOrder, [&] {
            db.orders->PromoEmployeeID()->SetValue(AEmployee);
            db.orders->PromoPartnerID()->SetValue(APartner);
        });
        db.EndTransaction();
    };
    agent(Order(day, day + 2, 100), olga, {});
    agent(Order(day - 2, day, 40), olga, {}); // ends on the period's first day
    // The same employee with a partner is another combination and needs a row of its own, though
    // its name is the same.
    agent(Order(day + 1, day + 3, 200), olga, partner);
    // Shares its combination with the order above, so including cancelled orders later changes
    // that row but adds none.
    agent(Order(day + 2, day + 2, 60, osCancelled), olga, partner);
    Order(day + 2, day + 2, 10); // a one-day order on the period's last day, no agent
    // Has no agent either; if it were counted, the row without an agent would show 15 instead of
    // 10.
    Order(day, day + 1, 5, osTemporary);

    auto table = Build<TPromouterReportTable>({day, day + 2});
    QMap<QString, double> byName;
    {
        TTableReadLock lock(table.get());
        for (qint32 row = 0; row < table->RecordCount(); ++row) {
            table->SetCurrentRecordIndex(row);
            // Two rows carry the employee's name, and QMap::insert replaces the value of an equal
            // key. The plus sign marks the row with a partner and keeps both.
            byName.insert(table->Name()->Value() +
                              (table->PromoPartnerID()->IsNull() ? QString() : QStringLiteral("+")),
                          OttMoney(table->OrdersPrice()));
        }
    }
    EXPECT_EQ(byName, (QMap<QString, double>{{QStringLiteral("Ольга"), 100},
                                             {QStringLiteral("Ольга+"), 200},
                                             {QStringLiteral("Без агента"), 10}}));
    // Must be set before the calculators are built, as they reach the table through the page.
    page.First = table.get();
    TOrderCountSectorCalculator counts(&page);
    counts.Build();
    EXPECT_EQ(counts.Count(), 3);
    EXPECT_TRUE(counts.Names().contains(QStringLiteral("Без агента")));
    // The row without an agent has to come with its caption, not as a nameless sector.
    EXPECT_FALSE(counts.Names().contains(QString()));
    TOrdersPriceSectorCalculator prices(&page);
    prices.Build();
    double sum = 0;
    for (double value : prices.Values())
        sum += value;
    // 100 + 200 + 10; whole numbers of this size are exact in a double, so comparing for equality
    // is fine here.
    EXPECT_EQ(sum, 310);

    page.Cancelled = true;
    auto withCancelled = Build<TPromouterReportTable>({day, day + 2});
    EXPECT_EQ(withCancelled->RecordCount(), 3);
}

// A row gathering thousands of orders holds each of them once, its figures
// as the orders' own records give them, and its list of orders is written
// once: the text store of the column keeps no list per order met (a hotel's
// year of orders made such a store outgrow 2 GiB).
TEST_F(OrderTotalsReportsTest, AgentRowsOfThousandsOfOrdersAgreeWithTheOrders)
{
    const TID olga =
        db.In(PersonsTable, [&] { PersonsTable->NameField()->SetValue(QStringLiteral("Ольга")); });
    const TDateTime day = EncodeDate(2026, 3, 10);
    constexpr int count = 3000;
    // One transaction for all the records rather than one for each, as db.In would need a call per
    // order.
    db.BeginTransaction(etpNormal);
    for (int i = 0; i < count; ++i)
        AddRecord(db.orders, [&] {
            db.orders->State()->SetValue(osLiving);
            // Starts fall on the three days of the period in turn, so every order lies in it and
            // the expected figures can be taken from the whole table.
            db.orders->DateFrom()->SetValue(day + i % 3);
            db.orders->DateTo()->SetValue(day + i % 3 + 1);
            db.orders->Locations()->SetValue(TIDs{room});
            db.orders->Price()->SetValue(TMoney::FromInt(100 + i));
            // Every fourth order has no received sum at all, which checks that a null adds nothing
            // to the total.
            if (i % 4 != 0)
                db.orders->PriceReceived()->SetValue(TMoney::FromInt(50 + i % 7));
            // A third of the orders, 1000, go to the employee; the other 2000 gather in the row
            // without an agent.
            if (i % 3 == 0)
                db.orders->PromoEmployeeID()->SetValue(olga);
        });
    db.EndTransaction();

    struct Figures {
        qint32 Count = 0;
        TMoney Price;
        TMoney Received;
    };
    // Keyed by the employee's id, where the null id stands for the orders without an agent. One
    // key per row is enough here because no other reference is set.
    QMap<TID, Figures> expected, built;
    {
        TTableReadLock lock(db.orders);
        for (qint32 row = 0; row < db.orders->RecordCount(); ++row) {
            db.orders->SetCurrentRecordIndex(row);
            Figures &figures = expected[db.orders->PromoEmployeeID()->Value()];
            ++figures.Count;
            figures.Price += db.orders->Price()->Value();
            if (!db.orders->PriceReceived()->IsNull())
                figures.Received += db.orders->PriceReceived()->Value();
        }
    }
    auto table = Build<TPromouterReportTable>({day, day + 2});
    TTableReadLock lock(table.get());
    for (qint32 row = 0; row < table->RecordCount(); ++row) {
        table->SetCurrentRecordIndex(row);
        const TIDs orders = table->OrderIDs()->Value();
        // A set drops repeated ids, so equal sizes mean that no order is listed twice.
        EXPECT_EQ(QSet<TID>(orders.cbegin(), orders.cend()).size(), orders.size());
        EXPECT_EQ(table->OrderCount()->Value(), orders.size());
        // A second row for the same employee would overwrite the first here and show up as a
        // mismatch below.
        built[table->PromoEmployeeID()->Value()] = {table->OrderCount()->Value(),
                                                    table->OrdersPrice()->Value(),
                                                    table->OrdersPriceReceived()->Value()};
    }
    EXPECT_EQ(expected.size(), 2);
    // QMap returns its keys sorted, so the order of the report's rows doesn't matter.
    EXPECT_EQ(built.keys(), expected.keys());
    for (auto figures = expected.cbegin(); figures != expected.cend(); ++figures) {
        const Figures got = built.value(figures.key());
        EXPECT_EQ(got.Count, figures->Count) << figures.key().toStdString();
        EXPECT_EQ(got.Price, figures->Price) << figures.key().toStdString();
        EXPECT_EQ(got.Received, figures->Received) << figures.key().toStdString();
    }
    auto *store = dynamic_cast<TStringColumn *>(table->OrderIDs()->Values());
    ASSERT_NE(store, nullptr);
    // With two rows at most three entries are allowed, however many orders were gathered.
    EXPECT_LE(store->EntryCount(), quint32(table->RecordCount() + 1));
}

TEST_F(OrderTotalsReportsTest, ClientsShareTheirOrdersAndFillTheCharts)
{
    auto *clients = static_cast<TClientsTable *>(ClientsTable);
    const auto client = [&](const QString &AName, int AGender, TDateTime ABirthday, bool ACompany) {
        return db.In(clients, [&] {
            clients->NameField()->SetValue(AName);
            clients->ActualFrom()->SetValue(EncodeDate(2026, 3, 1));
            // The field itself may be absent from the table, so the pointer is tested before use;
            // the same goes for IsCompany.
            if (clients->Gender())
                clients->Gender()->SetValue(AGender);
            // Zero means that no birthday is known, and the field is left null.
            if (ABirthday != 0)
                clients->Birthday()->SetValue(ABirthday);
            if (ACompany && clients->IsCompany())
                clients->IsCompany()->SetValue(true);
        });
    };
    const TID anna = client(QStringLiteral("Анна"), 2, EncodeDate(1926, 1, 1), false);   // 100
    const TID boris = client(QStringLiteral("Борис"), 1, EncodeDate(1921, 6, 1), false); // 104
    const TID vera = client(QStringLiteral("Вера"), 2, 0, false);
    const TID firm = client(QStringLiteral("Фирма"), 0, 0, true);
    // The only client without an order, and the one aged 26 in the age chart.
    client(QStringLiteral("Гость"), 0, EncodeDate(2000, 1, 1), false);
    const TDateTime day = EncodeDate(2026, 3, 5);
    const TID shared = Order(day, day + 1, 100, osLiving, {anna, boris, vera});
    Order(day + 1, day + 2, 60, osLiving, {anna}, shared); // a continuation adds nothing
    Order(day, day + 1, 30, osCancelled, {firm});          // every state counts

    auto table = Build<TClientReportTable>({EncodeDate(2026, 3, 1), EncodeDate(2026, 3, 31)});
    {
        TTableReadLock lock(table.get());
        ASSERT_EQ(table->RecordCount(), 5);
        ASSERT_TRUE(table->Locate(anna));
        EXPECT_EQ(table->OrdersCount()->Value(), 1);
        // Raw money counts ten-thousandths: 100 / 3 = 33.3333 is 333333. Half of the price is
        // paid, and 50 / 3 = 16.6667 rounds up to 166667.
        EXPECT_EQ(table->OrdersPrice()->Value(), TMoney::FromRaw(333333));
        EXPECT_EQ(table->OrdersPriceReceived()->Value(), TMoney::FromRaw(166667));
    }
    page.First = table.get();
    TGenderClientsSectorCalculator gender(&page);
    gender.Build();
    // The values add up to four of the five clients, so one client has no part in this chart.
    EXPECT_EQ(gender.Values(), (QList<double>{1, 2, 1}));
    TAgeClientsSectorCalculator ages(&page);
    ages.Build();
    // One sector for each age from 0 to 99 and a last one for 100 and over, which takes the
    // clients of 100 and 104. The index is the age itself.
    ASSERT_EQ(ages.Count(), 101);
    EXPECT_EQ(ages.Names().last(), QStringLiteral("100+"));
    EXPECT_EQ(ages.Values().last(), 2);
    EXPECT_EQ(ages.Values()[26], 1);
    EXPECT_EQ(ages.Colors()[10], TColor(0x359CF3));
    EXPECT_EQ(ages.Colors()[40], TColor(0xA36644));
    TCompanyClientsSectorCalculator companies(&page);
    companies.Build();
    EXPECT_EQ(companies.Values(), (QList<double>{4, 1}));
    TBackClientsSectorCalculator back(&page);
    back.Build();
    // One client has no orders and four have one each. The continuation doesn't move its client to
    // the next sector, and the cancelled order counts for the company.
    EXPECT_EQ(back.Values(), (QList<double>{1, 4, 0, 0, 0}));

    page.Mode = crmInOrders;
    auto inOrders = Build<TClientReportTable>({EncodeDate(2026, 3, 1), EncodeDate(2026, 3, 31)});
    // The client without orders drops out, leaving four of the five.
    EXPECT_EQ(inOrders->RecordCount(), 4);
    // Open at both ends every readable client has a row, with or without ActualFrom.
    page.Mode = crmAll;
    auto open = Build<TClientReportTable>({});
    EXPECT_EQ(open->RecordCount(), 5);
}

} // namespace

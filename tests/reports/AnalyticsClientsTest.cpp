// The clients and partners tables of the analytics section: an order's
// accommodation shared by its guests, the returning clients, the genders,
// and the orders partners brought.
#include "ReportsFixture.h"

#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/tables/unTlmTableLocks.h"
#include "model/persons/unClientsTable.h"
#include "reports/analytics/unAnalyticsClients.h"

#include <gtest/gtest.h>

#include <map>

namespace Analytics
{
namespace
{

// Fills the client and partner report tables from orders made in a test database and compares
// whole rows with amounts worked out by hand. Each test adds clients or partners, then orders and
// their accommodation lines, and only then calls the fill function, which reads those records and
// writes the report table. Rows are turned into short strings in which an empty money field shows
// as a dash, so one comparison covers every column, and an empty amount stays distinct from a zero
// one.
QString AcText(TTlmCurrencyField *AField)
{
    return AField->IsNull() ? QStringLiteral("-")
                            : QString::number(AField->Value().ToDouble(), 'f', 2);
}

class AnalyticsClientsTest : public ::testing::Test
{
protected:
    // The database is declared first because the initialisers below use it. Members are built in
    // this order and destroyed in reverse, so the report tables go before the database does.
    ReportsDataBase db;
    TID standard = db.AddType(QStringLiteral("Стандарт"));
    TID r1 = db.AddRoom({QStringLiteral("101"), {}, standard});
    std::unique_ptr<TTotalsByClientsTable> clients = Make<TTotalsByClientsTable>();
    std::unique_ptr<TTotalsByClientsSummTable> summ = Make<TTotalsByClientsSummTable>();

    // Static, so that the member initialisers above can call it without touching a half-built
    // fixture. The table belongs to the caller.
    template <class T> static std::unique_ptr<T> Make()
    {
        auto table = std::make_unique<T>();
        table->CreateIndependentEx(nullptr, etoNoCancel);
        return table;
    }
    // The tests below show the gender codes at work: 1 is counted as a man, 2 as a woman and 0 as
    // no data.
    TID Client(const QString &AName, int AGender, bool ACompany = false)
    {
        auto *table = static_cast<TClientsTable *>(ClientsTable);
        return db.In(table, [&] {
            table->NameField()->SetValue(AName);
            table->Gender()->SetValue(AGender);
            // The company field may be absent from the table, in which case ACompany has no
            // effect.
            if (table->IsCompany())
                table->IsCompany()->SetValue(ACompany);
        });
    }
    // The client rows as client -> "orders/days/without/discount/with".
    std::map<TID, QString> Rows()
    {
        std::map<TID, QString> rows;
        TTableReadLock lock(clients.get());
        for (qint32 row = 0; row < clients->RecordCount(); ++row) {
            clients->SetCurrentRecordIndex(row);
            // The map is keyed by client, so the order of the report's rows does not matter. Two
            // rows for one client would collapse into the later one. Empty counts are shown as 0,
            // unlike empty money.
            rows[clients->Client().ID->Value()] =
                QStringLiteral("%1/%2/%3/%4/%5")
                    .arg(clients->Orders()->IsNull() ? 0 : clients->Orders()->Value())
                    .arg(clients->Days()->IsNull() ? 0 : clients->Days()->Value())
                    .arg(AcText(clients->PriceWithoutDiscount()), AcText(clients->PriceDiscount()),
                         AcText(clients->PriceWithDiscount()));
        }
        return rows;
    }
};

TEST_F(AnalyticsClientsTest, ThreeGuestsShareTheAccommodationAndItsDiscount)
{
    const TID a = Client(QStringLiteral("Иванов"), 1);
    const TID b = Client(QStringLiteral("Петрова"), 2);
    const TID c = Client(QStringLiteral("Сидоров"), 0);
    const TID order =
        db.AddOrder({{r1}, ChessToday, ChessToday + 3, osLiving, {a, b, c}, 7500, 0, "A-1"});
    // The two unnamed lines make 2000 * 3 + 1000 * 3 = 9000, and the 50 % discount on the second
    // takes off 1500. The named line of 5000 does not enter the shares. Split among three guests,
    // this gives 3000 before the discount, 500 of discount and 2500 after it.
    db.AddLiving(order, r1, 2000, 3);
    db.AddLiving(order, r1, 1000, 3, {}, 50);
    db.AddLiving(order, r1, 5000, 1, QStringLiteral("Особое"));
    const TClientsGenders genders = FillTotalsByClients(clients.get(), summ.get(), true);
    const QString share = QStringLiteral("1/3/3000.00/500.00/2500.00");
    const std::map<TID, QString> expected{{a, share}, {b, share}, {c, share}};
    EXPECT_EQ(Rows(), expected);
    EXPECT_EQ(genders.Men, 1);
    EXPECT_EQ(genders.Women, 1);
    EXPECT_EQ(genders.NoData, 1);
    // The total includes the client whose gender is not known.
    EXPECT_EQ(genders.Total(), 3);
}

TEST_F(AnalyticsClientsTest, AContinuationReachesTheGuestsThroughItsFirstPart)
{
    const TID a = Client(QStringLiteral("Иванов"), 1);
    const TID first = db.AddOrder({{r1}, ChessToday, ChessToday + 2, osLiving, {a}, 0, 0, "K-7"});
    // The last argument links this order to the first part; the two together are one stay.
    const TID second = db.AddOrder({{r1}, ChessToday + 2, ChessToday + 5, osLiving, {a}, 0, 0,
                                    "K-7", 1, first});
    db.AddLiving(first, r1, 1000, 2);
    db.AddLiving(second, r1, 1000, 3);
    // A booking without guests and a cancelled order count for nobody.
    db.AddOrder({{r1}, ChessToday + 9, ChessToday + 10, osReserved});
    db.AddOrder({{r1}, ChessToday + 9, ChessToday + 10, osCancelled, {a}});
    FillTotalsByClients(clients.get(), summ.get(), true);
    // The stay counts as one order, and its days are the 2 of the first part, while the money
    // takes the lines of both parts: 1000 * 2 + 1000 * 3 = 5000. No line has a discount, so that
    // column is empty and not zero.
    EXPECT_EQ(Rows().at(a), QStringLiteral("1/2/5000.00/-/5000.00"));
}

TEST_F(AnalyticsClientsTest, ReturningClientsArePercentsOfThoseWithOrders)
{
    const TID a = Client(QStringLiteral("А"), 1);
    const TID b = Client(QStringLiteral("Б"), 1);
    Client(QStringLiteral("В"), 2);
    // The starts are three days apart and each stay lasts one night, so the three orders never
    // overlap in the single room.
    for (int i = 0; i < 3; ++i)
        db.AddOrder({{r1}, ChessToday + 3 * i, ChessToday + 3 * i + 1, osDeparted, {a}});
    db.AddOrder({{r1}, ChessToday + 20, ChessToday + 21, osLiving, {b}});
    FillTotalsByClients(clients.get(), summ.get(), true);
    QStringList rows;
    TTableReadLock lock(summ.get());
    for (qint32 row = 0; row < summ->RecordCount(); ++row) {
        summ->SetCurrentRecordIndex(row);
        // An empty percent is shown as -1, which keeps it apart from a real 0 in the row for two
        // orders.
        rows << QStringLiteral("%1 %2 %3")
                    .arg(summ->Text()->Value())
                    .arg(summ->Count()->Value())
                    .arg(summ->Percent()->IsNull() ? -1 : summ->Percent()->Value());
    }
    // Two of the three clients have orders, so one client is 1 / 2 = 50 %. The client without
    // orders is outside that base, and the first row therefore has a count but no percent.
    EXPECT_EQ(rows, (QStringList{"Нет заказов 1 -1", "Один заказ 1 50", "Два заказа 0 0",
                                 "Три и более заказов 1 50"}));
}

TEST_F(AnalyticsClientsTest, ACompanyCountsApartOnlyWithItsField)
{
    Client(QStringLiteral("ООО «Волна»"), 0, true);
    const TClientsGenders genders = FillTotalsByClients(clients.get(), summ.get(), true);
    auto *table = static_cast<TClientsTable *>(ClientsTable);
    // Whether the field exists and is active depends on the table's setup, so the expectations
    // follow it. Without the field the company falls among those with no gender data.
    const bool field = table->IsCompany() && table->IsCompany()->Active();
    EXPECT_EQ(genders.WithCompanies, field);
    EXPECT_EQ(genders.Companies, field ? 1 : 0);
    EXPECT_EQ(genders.NoData, field ? 0 : 1);
}

TEST_F(AnalyticsClientsTest, APartnerTakesAllDaysOfAnOrderOverlappingThePeriod)
{
    const TID agency = db.In(PartnersTable, [&] {
        PartnersTable->NameField()->SetAsVariant(TVariant(QStringLiteral("Агентство")));
    });
    const TID idle = db.In(PartnersTable, [&] {
        PartnersTable->NameField()->SetAsVariant(TVariant(QStringLiteral("Бюро")));
    });
    const TDateTime mar1 = ChessToday - 9;
    const TID order = db.AddOrder({{r1}, mar1 - 4, mar1 + 4, osLiving, {}, 8000}); // 25th to 5th
    const TID part = db.AddOrder({{r1}, mar1 + 4, mar1 + 6, osLiving, {}, 1000, 0, {}, 1, order});
    db.AddOrder({{r1}, mar1 + 12, mar1 + 14, osLiving, {}, 900}); // after the period
    const TID late = db.AddOrder({{r1}, mar1 + 12, mar1 + 14, osLiving, {}, 900});
    // The partner is set by editing orders that already exist, with all three edits inside one
    // transaction that is closed before the report is filled.
    db.BeginTransaction(etpNormal);
    for (const TID &id : {order, part, late})
        EditRecord(db.orders, id, [&] { db.orders->PromoPartnerID()->SetValue(agency); });
    db.EndTransaction();
    auto partners = std::make_unique<TCalcPartnersTable>();
    partners->CreateIndependentEx(nullptr, etoNoCancel);
    ASSERT_TRUE(FillCalcPartners(partners.get(), {mar1, mar1 + 9}, true));
    TTableReadLock lock(partners.get());
    // The partner without orders has a row too. The late order adds none and changes none, as it
    // starts on mar1 + 12 and the period ends on mar1 + 9.
    ASSERT_EQ(partners->RecordCount(), 2);
    partners->SetCurrentRecordIndex(0);
    EXPECT_EQ(partners->Partner().ID->Value(), agency);
    EXPECT_EQ(partners->Orders()->Value(), 1);
    // The first part began four days before the period, yet all its 8 days count, and the
    // continuation adds 2.
    EXPECT_DOUBLE_EQ(partners->Days()->Value(), 8 + 2);
    // Only the first part's price of 8000 is taken; the 1000 of the continuation is left out.
    EXPECT_EQ(AcText(partners->Money()), QStringLiteral("8000.00"));
    partners->SetCurrentRecordIndex(1);
    EXPECT_EQ(partners->Partner().ID->Value(), idle);
    // A partner without orders has empty fields here, not zeros.
    EXPECT_TRUE(partners->Orders()->IsNull());
    EXPECT_TRUE(partners->Money()->IsNull());
}

} // namespace
} // namespace Analytics

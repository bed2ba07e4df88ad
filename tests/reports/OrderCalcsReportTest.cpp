// The orders report: groups of split orders, the kinds and names of lines,
// the received money spread over the lines, the resource-use orders without
// an order, and the pie of cancelled orders.
#include "ReportsFixture.h"

#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/tables/unTlmTableLocks.h"
#include "reports/unOrderCalcsReport.h"

#include <gtest/gtest.h>

namespace
{

class OrderCalcsReportTest : public ::testing::Test
{
protected:
    ReportsDataBase db;
    TID room = db.AddRoom({QStringLiteral("101")});
    TID room2 = db.AddRoom({QStringLiteral("102")});
    const TDatePeriod month{ChessToday - 9, ChessToday + 21};

    // "kind|name|order|summ|received" per row, in table order.
    QStringList Rows(TOrderCalcsReportTable *ATable)
    {
        QStringList rows;
        TTableReadLock lock(ATable);
        const auto money = [](TTlmCurrencyField *AField) {
            return AField->IsNull() ? QStringLiteral("-") : AField->Value().ToString();
        };
        for (ATable->First(); !ATable->Eof(); ATable->Next())
            rows << QString::number(ATable->Kind()->Value()) + u'|' + ATable->Name()->Value() + u'|' +
                        (ATable->Order().ID->Value() == first ? QStringLiteral("A")
                         : ATable->Order().ID->IsNull()       ? QStringLiteral("-")
                                                                 : QStringLiteral("?")) +
                        u'|' + money(ATable->Summ()) + u'|' + money(ATable->SummReceived());
        return rows;
    }
    TID first;
};

TEST_F(OrderCalcsReportTest, ASplitOrderIsOneGroupAndItsLinesComeOnce)
{
    first = db.AddOrder({{room}, ChessToday, ChessToday + 2, osLiving, {}, 500, 0});
    const TID second = db.AddOrder({{room2}, ChessToday + 2, ChessToday + 4, osLiving, {}, 500, 0, {},
                                    1, first});
    db.AddLiving(first, room, 100, 2);
    db.AddLiving(second, room2, 150, 2);
    auto table = BuildReport<TOrderCalcsReportTable>(0, month);
    EXPECT_EQ(Rows(table.get()), (QStringList{"0|* Заказ|A|200|-", "0|* Заказ|A|300|-"}));
    TTableReadLock lock(table.get());
    table->First();
    EXPECT_EQ(table->DateFrom()->Value(), ChessToday);
    EXPECT_EQ(table->DateTo()->Value(), ChessToday + 4);
    EXPECT_TRUE(table->ExecutionBindedToOrder()->Value());

    // A part created in the period whose first part was not still brings the
    // whole order.
    db.SetCreated(first, ChessToday - 40);
    auto later = BuildReport<TOrderCalcsReportTable>(0, month);
    TTableReadLock laterLock(later.get());
    ASSERT_EQ(later->RecordCount(), 2);
    later->First();
    EXPECT_EQ(later->Order().ID->Value(), second);
    EXPECT_EQ(later->DateFrom()->Value(), ChessToday);
}

// The order column names each row's own order: a plain order, both parts
// of a split one, and the later part alone when only it was created in the
// period; every line of a group the same.
TEST_F(OrderCalcsReportTest, EveryRowNamesItsOwnOrder)
{
    first = db.AddOrder({{room}, ChessToday, ChessToday + 2, osLiving, {}, 500, 0});
    const TID second = db.AddOrder({{room2}, ChessToday + 2, ChessToday + 4, osLiving, {}, 500, 0, {},
                                    1, first});
    const TID plain = db.AddOrder({{room2}, ChessToday + 5, ChessToday + 6, osReserved, {}, 80, 0});
    db.AddLiving(first, room, 100, 2);
    db.AddLiving(second, room2, 150, 2);
    db.AddLiving(plain, room2, 80, 1);
    db.AddLiving(plain, {}, 20, 1, QStringLiteral("Поздний выезд"));
    const auto names = [&](const TDatePeriod &APeriod) {
        auto table = BuildReport<TOrderCalcsReportTable>(0, APeriod);
        QStringList shown;
        TTableReadLock lock(table.get());
        TTableReadLock ordersLock(db.orders);
        for (table->First(); !table->Eof(); table->Next()) {
            const TID order = table->Order().ID->Value();
            EXPECT_TRUE(db.orders->Locate(order));
            EXPECT_FALSE(db.orders->FullName()->Value().isEmpty());
            EXPECT_EQ(table->Order().Lookup->Name()->Value(), db.orders->FullName()->Value());
            shown << (order == first ? QStringLiteral("first")
                      : order == second ? QStringLiteral("second")
                      : order == plain  ? QStringLiteral("plain")
                                        : order);
        }
        shown.sort();
        return shown;
    };
    EXPECT_EQ(names(month), (QStringList{"first", "first", "plain", "plain"}));
    db.SetCreated(first, ChessToday - 40);
    EXPECT_EQ(names(month), (QStringList{"plain", "plain", "second", "second"}));
}

TEST_F(OrderCalcsReportTest, AnOrderLineAndAnOwnLineHaveTheirKindsAndImages)
{
    first = db.AddOrder({{room}, ChessToday, ChessToday + 2, osLiving, {}, 250, 250});
    db.AddLiving(first, room, 100, 2);
    db.AddLiving(first, {}, 50, 1, QStringLiteral("Поздний выезд"));
    auto table = BuildReport<TOrderCalcsReportTable>(0, month);
    EXPECT_EQ(Rows(table.get()),
              (QStringList{"0|* Заказ|A|200|200", "1|Поздний выезд|A|50|50"}));
    TTableReadLock lock(table.get());
    table->First();
    EXPECT_EQ(table->CurrentImageIndex(), db.orders->ImageIndex());
    table->Next();
    EXPECT_EQ(table->CurrentImageIndex(), -1);
}

TEST_F(OrderCalcsReportTest, ReceivedMoneyGoesToTheLinesInKindOrder)
{
    const TID breakfast = db.AddService(QStringLiteral("Завтрак"), {}, 0);
    struct Case {
        double Received;
        QStringList Rows;
    } cases[] = {
        // Overpaid: every line fully paid.
        {1000, {"0|* Заказ|A|300|300", "1|Скидка|A|-50|-50", "2|Завтрак|A|100|100"}},
        // A negative line adds its amount to what the others receive.
        {200, {"0|* Заказ|A|300|250", "1|Скидка|A|-50|-50", "2|Завтрак|A|100|-"}},
        // Nothing paid: the lines stay as they came.
        {0, {"1|Скидка|A|-50|-", "0|* Заказ|A|300|-", "2|Завтрак|A|100|-"}},
    };
    for (const Case &c : cases) {
        first = db.AddOrder({{room}, ChessToday, ChessToday + 3, osLiving, {}, 350, c.Received});
        db.AddServiceLine(first, breakfast, 100, 1, 100);
        db.AddLiving(first, {}, -50, 1, QStringLiteral("Скидка"));
        db.AddLiving(first, room, 100, 3);
        auto table = BuildReport<TOrderCalcsReportTable>(0, month);
        QStringList rows = Rows(table.get());
        rows.removeIf([](const QString &ARow) { return !ARow.contains(u"|A|"); });
        EXPECT_EQ(rows, c.Rows) << c.Received;
        db.SetCreated(first, ChessToday - 100);
    }
}

TEST_F(OrderCalcsReportTest, LinesOfOneKindArePaidInTheirOrder)
{
    TOrderData group;
    group.PriceReceived = TMoney::FromInt(150);
    group.AddItem(ockSpecial, QStringLiteral("второе"), TMoney::FromInt(100), {}, 1.0,
                  TMoney::FromInt(100));
    group.AddItem(ockOrder, QStringLiteral("первое"), TMoney::FromInt(100), {}, 1.0,
                  TMoney::FromInt(100));
    group.AddItem(ockOrder, QStringLiteral("третье"), TMoney::FromInt(100), {}, 1.0,
                  TMoney::FromInt(100));
    group.AddItem(ockOrder, QStringLiteral("без суммы"), std::nullopt, {}, 1.0, std::nullopt);
    group.CalcReceivedPrices();
    QStringList paid;
    for (const auto &item : group.Items)
        paid << item.Name + u'=' +
                    (item.SummReceived ? item.SummReceived->ToString() : QStringLiteral("-"));
    EXPECT_EQ(paid, (QStringList{"первое=100", "третье=50", "без суммы=-", "второе=-"}));
}

TEST_F(OrderCalcsReportTest, AResourceUseWithoutAnOrderComesOnceAndLast)
{
    first = db.AddOrder({{room}, ChessToday, ChessToday + 1, osReserved, {}, 100});
    db.AddLiving(first, room, 100, 1);
    const TID parking = db.AddExecution({}, ChessToday + 0.5, ChessToday + 1.5);
    db.BeginTransaction(etpNormal);
    EditRecord(db.executions, parking, [&] {
        db.executions->Summ()->SetValue(TMoney::FromInt(70));
        db.executions->SummReceived()->SetValue(TMoney::FromInt(30));
    });
    db.EndTransaction();
    const TID attached = db.AddExecution(first, ChessToday + 0.5, ChessToday + 0.75);
    Q_UNUSED(attached);
    auto table = BuildReport<TOrderCalcsReportTable>(0, month);
    const QStringList rows = Rows(table.get());
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0], "0|* Заказ|A|100|-");
    EXPECT_TRUE(rows[1].startsWith(QStringLiteral("3|"))) << qPrintable(rows[1]);
    EXPECT_TRUE(rows[1].contains(QStringLiteral("|A|")));
    EXPECT_TRUE(rows[2].startsWith(QStringLiteral("3|"))) << qPrintable(rows[2]);
    EXPECT_TRUE(rows[2].endsWith(QStringLiteral("|-|70|30"))) << qPrintable(rows[2]);
    TTableReadLock lock(table.get());
    table->Last();
    EXPECT_EQ(table->State()->Value(), int(osLiving));
    EXPECT_EQ(table->ResourceExecutionID()->Value(), parking);
    EXPECT_FALSE(table->ExecutionBindedToOrder()->Value());
}

TEST_F(OrderCalcsReportTest, ThePieCountsCancelledAndCarriedOutOrdersOfThePeriod)
{
    ReportsTestPage page;
    page.OnPeriod = month;
    TCancelledOrdersSectorCalculator pie(&page);
    pie.Build();
    EXPECT_EQ(pie.Names(), (QStringList{"Исполнены", "Аннулированны"}));
    EXPECT_EQ(pie.Values(), (QList<double>{0, 0}));
    const TID a = db.AddOrder({{room}, ChessToday, ChessToday + 1});
    db.AddOrder({{room}, ChessToday + 1, ChessToday + 2, osLiving, {}, 0, 0, {}, 1, a});
    db.AddOrder({{room2}, ChessToday, ChessToday + 1, osCancelled});
    const TID old = db.AddOrder({{room2}, ChessToday + 2, ChessToday + 3, osCancelled});
    db.SetCreated(old, ChessToday - 60);
    pie.Build();
    EXPECT_EQ(pie.Values(), (QList<double>{1, 1}));
    EXPECT_EQ(pie.Colors(), (QList<TColor>{SectorDefaultColor, SectorDefaultColor}));
}

TEST_F(OrderCalcsReportTest, ATableOnAPageOfAnotherKindStopsTheBuild)
{
    QObject notAPage;
    TCancelledOrdersSectorCalculator pie(&notAPage);
    EXPECT_THROW(pie.Build(), Exception);
}

} // namespace

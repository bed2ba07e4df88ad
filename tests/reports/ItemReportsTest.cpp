// The items report: the money of an order spread over its items and days by
// the cost mode, days of use and repair, orders and clients, the items'
// expenses, and the rows per item, category, set of marks and branch.
#include "ReportsFixture.h"

#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/tables/unTlmTableLocks.h"
#include "reports/unItemReports.h"

#include <gtest/gtest.h>

namespace
{

// A page handed to BuildReport so that a test can choose the cost mode: the report asks through
// ItemCostMode, and the answer is whatever Mode holds at that moment. Set Mode before the report
// is built.
class ItemReportsPage : public ReportsTestPage, public IItemReportPage
{
public:
    int Mode = icmItemOnly;
    int ItemCostMode() const override { return Mode; }
};

class ItemReportsTest : public ::testing::Test
{
protected:
    ReportsDataBase db;
    // These members are initialised in the order they are declared, so db has to stand first, and
    // the category and the building before the rooms that refer to them.
    TID standard = db.AddType(QStringLiteral("Стандарт"));
    TID north = db.AddBuilding(QStringLiteral("Север"));
    TID r1 = db.AddRoom({QStringLiteral("101"), north, standard});
    // Belongs to no building, unlike r1, which is why the branch report at the end has a single
    // row.
    TID r2 = db.AddRoom({QStringLiteral("102"), {}, standard});
    // Starts nine days back, so an order can begin before the period and still reach into it.
    const TDatePeriod month{ChessToday - 9, ChessToday + 21};

    // "worked/repaired accrued/received" of the row of a room.
    static QString Row(TItemReportTable *ATable, const TID &ARoom)
    {
        // The lock lasts until the return, so it also covers the reading in Values. A room without
        // a row gives a text that matches no expected value, and the comparison then fails with a
        // readable message.
        TTableReadLock lock(ATable);
        if (!ATable->Locate1(ATable->Room().ID, TVariant(ARoom)))
            return QStringLiteral("no row");
        return Values(ATable);
    }
    // Reads the current row and takes no lock itself: the caller holds the read lock and has
    // already moved to the row. The parameter is the common base type, so the item, category,
    // marks and branch tables can all be passed.
    static QString Values(TCustomItemReportTable *ATable)
    {
        const auto integer = [](TTlmIntegerField *AField) {
            // An empty field prints as a dash, which keeps "nothing recorded" apart from a real
            // zero.
            return AField->IsNull() ? QStringLiteral("-") : QString::number(AField->Value());
        };
        const auto money = [](TTlmCurrencyField *AField) {
            return AField->IsNull() ? QStringLiteral("-") : AField->Value().ToString();
        };
        return integer(ATable->WorkDays()) + u'/' + integer(ATable->RepairDays()) + u' ' +
               money(ATable->AveMoney()) + u'/' + money(ATable->AveMoneyReceived());
    }
};

TEST_F(ItemReportsTest, TheCostModeDecidesWhatAnItemEarns)
{
    const TID breakfast = db.AddService(QStringLiteral("Завтрак"), {}, 0);
    const TID order = db.AddOrder({{r1, r2}, ChessToday, ChessToday + 10, osLiving, {}, 1800, 900});
    // The lines below add up to the price: 1000 + 500 + 100 + 200 = 1800. With 900 paid, every
    // received amount is half of the accrued one.
    db.AddLiving(order, r1, 100, 10);
    db.AddLiving(order, r2, 50, 10);
    // Names no room, so no item owns it; the cost mode decides whether its 100 is shared out as 50
    // and 50.
    db.AddLiving(order, {}, 100, 1, QStringLiteral("Уборка"));
    db.AddServiceLine(order, breakfast, 200, 1, 200);
    struct Case {
        int Mode;
        const char *First;
        const char *Second;
    } cases[] = {
        // The item's own lines; the payments in proportion.
        {icmItemOnly, "10/- 1000/500", "10/- 500/250"},
        // Also half the line "Особое" each.
        {icmWithSpecial, "10/- 1050/525", "10/- 550/275"},
        // Also half the services each: the whole order is given out.
        {icmWholeCalc, "10/- 1150/575", "10/- 650/325"},
    };
    for (const Case &c : cases) {
        ItemReportsPage page;
        page.Mode = c.Mode;
        auto table = BuildReport<TItemReportTable>(0, month, &page);
        EXPECT_EQ(Row(table.get(), r1), QString::fromLatin1(c.First)) << c.Mode;
        EXPECT_EQ(Row(table.get(), r2), QString::fromLatin1(c.Second)) << c.Mode;
    }
}

TEST_F(ItemReportsTest, AnOrderWithoutPriceSpreadsItsPaymentsOverItsDays)
{
    // With a price of 0 there is no proportion to split the payment by. The 300 still lands on the
    // three days of the stay, while the accrued money stays empty.
    db.AddOrder({{r1}, ChessToday, ChessToday + 3, osDeparted, {}, 0, 300});
    auto table = BuildReport<TItemReportTable>(0, month);
    EXPECT_EQ(Row(table.get(), r1), "3/- -/300");
}

TEST_F(ItemReportsTest, AnOrderFromBeforeThePeriodCountsItsDaysWithinIt)
{
    // Of the ten days only those from ChessToday - 9 to ChessToday - 6 fall within the period, as
    // the day of departure isn't counted: 4 days at 100 make 400 of the 1000, accrued and received
    // alike.
    const TID order = db.AddOrder({{r1}, ChessToday - 15, ChessToday - 5, osLiving, {}, 1000, 1000});
    db.AddLiving(order, r1, 100, 10);
    auto table = BuildReport<TItemReportTable>(0, month);
    EXPECT_EQ(Row(table.get(), r1), "4/- 400/400");
}

TEST_F(ItemReportsTest, ARepairShowsRepairDaysAndNoMoney)
{
    const TID order = db.AddOrder({{r2}, ChessToday, ChessToday + 4, osRepair, {}, 400, 400});
    db.AddLiving(order, r2, 100, 4);
    // The cancelled and the reserved order both lie within the period and carry money, yet add
    // neither days nor amounts to the row.
    db.AddOrder({{r2}, ChessToday + 5, ChessToday + 7, osCancelled, {}, 200, 200});
    db.AddOrder({{r2}, ChessToday + 8, ChessToday + 9, osReserved, {}, 200, 200});
    auto table = BuildReport<TItemReportTable>(0, month);
    EXPECT_EQ(Row(table.get(), r2), "-/4 -/-");
    TTableReadLock lock(table.get());
    ASSERT_TRUE(table->Locate1(table->Room().ID, TVariant(r2)));
    // The repair isn't listed among the item's orders either.
    EXPECT_TRUE(table->OrderIDs()->IsNull());
}

TEST_F(ItemReportsTest, OrdersClientsAndExpensesOfAnItem)
{
    const TID ivanov = db.AddClient(QStringLiteral("Иванов"));
    const TID petrov = db.AddClient(QStringLiteral("Петров"));
    const TID first = db.AddOrder({{r1}, ChessToday, ChessToday + 2, osLiving, {ivanov, petrov}, 200});
    db.AddLiving(first, r1, 100, 2);
    const TID second = db.AddOrder({{r1}, ChessToday + 3, ChessToday + 4, osLiving, {ivanov}, 100});
    db.AddLiving(second, r1, 100, 1);
    const TID water = db.AddExpenseType(QStringLiteral("Вода"));
    db.AddExpense(db.itemExpenses, ChessToday + 1, 70, water, r1);
    db.AddExpense(db.itemExpenses, ChessToday - 30, 500, water, r1); // before the period
    auto table = BuildReport<TItemReportTable>(0, month);
    TTableReadLock lock(table.get());
    ASSERT_TRUE(table->Locate1(table->Room().ID, TVariant(r1)));
    EXPECT_EQ(table->OrderIDs()->Value(), (TIDs{first, second}));
    EXPECT_EQ(table->OrdersCount()->Value(), 2);
    // The first client is in both orders but is listed and counted once.
    EXPECT_EQ(table->ClientIDs()->Value(), (TIDs{ivanov, petrov}));
    EXPECT_EQ(table->ClientsCount()->Value(), 2);
    EXPECT_EQ(table->Expense()->Expenses()->Value(), TMoney::FromInt(70));
    // Accrued 200 + 100 less the 70 spent within the period; the earlier 500 must not reduce it.
    EXPECT_EQ(table->Profit()->Value(), TMoney::FromInt(230));
    EXPECT_EQ(table->ItemDayCount()->Value(), 21);
}

TEST_F(ItemReportsTest, CategoriesMarksAndBranchesGatherTheirItems)
{
    TTlmTable *marks = db.rooms->MarksTable();
    ASSERT_NE(marks, nullptr);
    const TID sea = db.In(marks, [&] { marks->NameField()->SetValue(QStringLiteral("Вид на море")); });
    db.BeginTransaction(etpNormal);
    // Only r1 gets the mark, so r2 falls into the row with the empty set.
    EditRecord(db.rooms, r1, [&] { db.rooms->Marks()->SetValue({sea}); });
    db.EndTransaction();
    const TID order = db.AddOrder({{r1, r2}, ChessToday, ChessToday + 2, osLiving, {}, 300, 300});
    db.AddLiving(order, r1, 100, 2);
    db.AddLiving(order, r2, 50, 2);

    auto types = BuildReport<TItemTypeReportTable>(0, month);
    {
        // Each block releases its read lock before the next report is built.
        TTableReadLock lock(types.get());
        ASSERT_TRUE(types->Locate1(types->RoomType().ID, TVariant(standard)));
        // Both rooms share the category, so their days and money add up: 2 + 2 days, 200 + 100.
        EXPECT_EQ(Values(types.get()), "4/- 300/300");
    }
    auto byMarks = BuildReport<TItemMarksReportTable>(0, month);
    {
        TTableReadLock lock(byMarks.get());
        ASSERT_EQ(byMarks->RecordCount(), 2);
        QStringList rows;
        for (byMarks->First(); !byMarks->Eof(); byMarks->Next())
            rows << IDsToCommaText(byMarks->Marks().IDs->Value()) + u':' + Values(byMarks.get());
        rows.sort();
        // The mark's identifier is random: it may sort before the empty one.
        QStringList expected{":2/- 100/100", sea + QStringLiteral(":2/- 200/200")};
        expected.sort();
        EXPECT_EQ(rows, expected);
    }
    auto branches = BuildReport<TItemFilialReportTable>(0, month);
    {
        TTableReadLock lock(branches.get());
        // Only r1 has a building; r2 makes no row of its own, and its 100 appears nowhere here.
        ASSERT_EQ(branches->RecordCount(), 1);
        branches->First();
        EXPECT_EQ(branches->Filial().ID->Value(), north);
        EXPECT_EQ(Values(branches.get()), "2/- 200/200");
    }
}

} // namespace

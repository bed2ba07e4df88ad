// The orders summary of the analytics section: the lines of every group of
// bound orders with the received money spread over them, and the resources
// used without an order.
#include "ReportsFixture.h"

#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/tables/unTlmTableLocks.h"
#include "reports/analytics/unAnalyticsOrders.h"

#include <gtest/gtest.h>

namespace Analytics
{
namespace
{

// Checks how received money is shared among the lines of an order and how those lines become rows
// of the orders report. The first test works on a bare TOrderData group and needs no database. The
// others add orders, lines and resources to a test database, fill a fresh report table and read it
// row by row. Empty amounts are written as a dash in both parts, because a line that got no money
// is expected to be empty and not zero.
QString AoMoney(const std::optional<TMoney> &AValue)
{
    return AValue ? QString::number(AValue->ToDouble(), 'f', 2) : QStringLiteral("-");
}

QString AoField(TTlmCurrencyField *AField)
{
    return AField->IsNull() ? QStringLiteral("-")
                            : QString::number(AField->Value().ToDouble(), 'f', 2);
}

TEST(AnalyticsReceivedPrices, RefundsComeFirstThenLinesByKindUntilTheMoneyIsSpent)
{
    struct Case {
        const char *Name;
        double Received;
        QList<QPair<int, double>> Lines; // kind, amount
        QStringList Expected;            // received per line in the order added
    };
    // In the second case the refund of -500 is settled first, which leaves 1000 + 500 = 1500 to
    // spread. The first line takes its 700 and the service gets the remaining 800 of its 1000;
    // together 700 - 500 + 800 is the 1000 received.
    const QList<Case> cases = {
        {"order before service", 6000, {{odkService, 2000}, {odkOrder, 8000}}, {"-", "6000.00"}},
        {"a refund spreads more", 1000, {{odkOrder, 700}, {odkOrder, -500}, {odkService, 1000}},
         {"700.00", "-500.00", "800.00"}},
        {"nothing received", 0, {{odkOrder, 700}}, {"-"}},
        {"one kind keeps its order", 500, {{odkSpecial, 300}, {odkSpecial, 300}},
         {"300.00", "200.00"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        TOrderData group;
        // With nothing received the field is left unset instead of being given a zero.
        if (c.Received != 0)
            group.PriceReceived = TMoney::FromDouble(c.Received);
        // The amount's text doubles as the name of the line, which lets the line be found again
        // after the sort.
        for (const auto &[kind, amount] : c.Lines)
            group.AddItem(kind, QString::number(amount), {}, {}, {}, 0, 0, std::nullopt, 1.0,
                          std::nullopt, TMoney::FromDouble(amount));
        // Remember each line by its amount and kind: the sort moves them.
        QList<QPair<int, QString>> before;
        for (const TOrderDataItem &item : group.Items)
            before << qMakePair(item.Kind, item.Name);
        group.CalcReceivedPrices();
        QStringList received;
        // Marks the items already matched, so that two lines equal in kind and amount, as in the
        // last case, are not both matched to the same item.
        QList<bool> taken(group.Items.size(), false);
        for (const auto &[kind, name] : before)
            for (size_t i = 0; i < group.Items.size(); ++i)
                if (!taken[qsizetype(i)] && group.Items[i].Kind == kind &&
                    group.Items[i].Name == name) {
                    taken[qsizetype(i)] = true;
                    received << AoMoney(group.Items[i].SummReceived);
                    break;
                }
        EXPECT_EQ(received, c.Expected);
    }
}

class AnalyticsOrdersTest : public ::testing::Test
{
protected:
    // The members below are added to this database as they are initialised, so it has to come
    // first.
    ReportsDataBase db;
    TID standard = db.AddType(QStringLiteral("Стандарт"));
    TID r1 = db.AddRoom({QStringLiteral("101"), {}, standard});
    TID breakfast = db.AddService(QStringLiteral("Завтрак"), QStringLiteral("З"), 0);

    std::unique_ptr<TOrdersReportTable> Fill()
    {
        auto table = std::make_unique<TOrdersReportTable>();
        table->CreateIndependentEx(nullptr, etoNoCancel);
        // EXPECT is used because the function returns a value, and googletest's ASSERT macros work
        // only in functions returning void.
        EXPECT_TRUE(FillOrdersReport(table.get()));
        return table;
    }
    // The rows as "name|kind|summ|received|to pay".
    static QStringList Rows(TOrdersReportTable *ATable)
    {
        // The rows keep the table's order, so the tests that compare this list also check the
        // sorting.
        QStringList rows;
        TTableReadLock lock(ATable);
        for (qint32 row = 0; row < ATable->RecordCount(); ++row) {
            ATable->SetCurrentRecordIndex(row);
            rows << QStringLiteral("%1|%2|%3|%4|%5")
                        .arg(ATable->Name()->Value())
                        .arg(ATable->Kind()->Value())
                        .arg(AoField(ATable->Summ()), AoField(ATable->SummReceived()),
                             AoField(ATable->SummToPay()));
        }
        return rows;
    }
};

TEST_F(AnalyticsOrdersTest, TheReceivedMoneyGoesToTheStayBeforeTheService)
{
    const TID order = db.AddOrder({{r1}, ChessToday, ChessToday + 4, osLiving, {}, 10000, 6000});
    // The service is added before the accommodation on purpose: the expected rows have the stay
    // first all the same.
    db.AddServiceLine(order, breakfast, 1000, 2, 2000);
    db.AddLiving(order, r1, 2000, 4);
    auto table = Fill();
    // The stay costs 2000 * 4 = 8000 and takes all 6000 received, leaving 2000 to pay. Nothing is
    // left for the service, so its received sum is empty and its whole 2000 is still to be paid.
    EXPECT_EQ(Rows(table.get()),
              (QStringList{"* Заказ|0|8000.00|6000.00|2000.00", "Завтрак|2|2000.00|-|2000.00"}));
}

TEST_F(AnalyticsOrdersTest, AnEmptyTimesCountsOnceAndBoundOrdersAreOneGroup)
{
    const TID first = db.AddOrder({{r1}, ChessToday, ChessToday + 2, osLiving});
    const TID second = db.AddOrder({{r1}, ChessToday + 2, ChessToday + 5, osLiving, {}, 0, 0, {},
                                    1, first});
    const TID line = db.AddLiving(second, r1, 500, 3, QStringLiteral("Доплата"));
    db.BeginTransaction(etpNormal);
    // The field is emptied after the line has been added. An empty value then counts as one time,
    // so the count stays 3 * 1 and the sum is 3 * 500 = 1500.
    EditRecord(db.living, line, [&] { db.living->Times()->Clear(); });
    db.EndTransaction();
    auto table = Fill();
    TTableReadLock lock(table.get());
    ASSERT_EQ(table->RecordCount(), 1);
    table->SetCurrentRecordIndex(0);
    EXPECT_EQ(table->Kind()->Value(), odkSpecial);
    EXPECT_DOUBLE_EQ(table->Count()->Value(), 3);
    // The line belongs to the second part, but the row carries the ID of the first order and the
    // dates of the whole group, from the start of the first part to the end of the second.
    EXPECT_EQ(table->Order().ID->Value(), first);
    EXPECT_EQ(table->DateFrom()->Value(), ChessToday);
    EXPECT_EQ(table->DateTo()->Value(), ChessToday + 5);
    EXPECT_TRUE(table->ExecutionBindedToOrder()->Value());
    EXPECT_EQ(AoField(table->Summ()), QStringLiteral("1500.00"));
}

TEST_F(AnalyticsOrdersTest, AResourceKeepsItsDatesAndOneWithoutAnOrderComesLast)
{
    const TID order = db.AddOrder({{r1}, ChessToday, ChessToday + 5, osDeparted});
    // The half days put both ends at noon. The row is expected to carry the bare dates, and those
    // of the resource itself rather than the five days of its order.
    db.AddExecution(order, ChessToday + 1 + 0.5, ChessToday + 2 + 0.5);
    db.AddExecution({}, ChessToday + 3, ChessToday + 4);
    auto table = Fill();
    TTableReadLock lock(table.get());
    // The order has no lines of its own, so the two rows come from the two resources.
    ASSERT_EQ(table->RecordCount(), 2);
    table->SetCurrentRecordIndex(0);
    EXPECT_EQ(table->Kind()->Value(), odkResource);
    EXPECT_EQ(table->DateFrom()->Value(), ChessToday + 1);
    EXPECT_EQ(table->DateTo()->Value(), ChessToday + 2);
    EXPECT_EQ(table->State()->Value(), osDeparted);
    EXPECT_TRUE(table->ExecutionBindedToOrder()->Value());
    table->SetCurrentRecordIndex(1);
    EXPECT_EQ(table->Kind()->Value(), odkResource);
    // With no order to take a state from, the row shows osLiving; the row above has the osDeparted
    // of its order.
    EXPECT_EQ(table->State()->Value(), osLiving);
    EXPECT_FALSE(table->ExecutionBindedToOrder()->Value());
    EXPECT_EQ(table->DateFrom()->Value(), ChessToday + 3);
    EXPECT_EQ(table->CurrentImageIndex(), 55);
}

} // namespace
} // namespace Analytics

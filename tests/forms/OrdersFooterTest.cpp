// The orders grid's footer: a stay split into parts carries its whole money
// on every part, and the totals count it once, as the cash box does; the
// balance's sum made by row is the one its orders give record by record.
#include "../orders/BusinessFixture.h"
#include "GridFixture.h"

#include "base/values/cuMoneyText.h"
#include "engine/fields/unTlmFieldCalc.h"
#include "forms/grid/unGridColumns.h"
#include "forms/grid/unGridCore.h"
#include "forms/grid/unGridSubForm.h"
#include "forms/grid/unGridTreeView.h"

#include <QApplication>
#include <QRandomGenerator>
#include <QSet>

#include <gtest/gtest.h>

#include <optional>

namespace
{

// One plain order and a stay split into three parts, each part paid in the
// cash box.
void AddSplitStayAndPayments(BusinessDataBase &db)
{
    const TID guest = db.AddClient(QStringLiteral("Петров"));
    // One plain order and a stay split into three parts.
    const TID plain = db.AddOrder({{guest}, 45721, 45723, osLiving, 4000, 1500});
    const TID third = db.AddOrder({{guest}, 45729, 45731, osLiving, 9000, 6000});
    const TID second = db.AddOrder({{guest}, 45726, 45729, osLiving, 9000, 6000, {}, third});
    const TID first = db.AddOrder({{guest}, 45724, 45726, osLiving, 9000, 6000, {}, second});
    db.InTransaction([&] {
        EditRecord(db.orders, second,
                   [&] { db.orders->BindFromOrderID()->SetValue(first); });
        EditRecord(db.orders, third,
                   [&] { db.orders->BindFromOrderID()->SetValue(second); });
        return TID();
    });
    // What the cash box holds: the payments, each on the part it paid.
    for (const auto &[order, money] :
         {std::pair{plain, 1500}, std::pair{first, 4000}, std::pair{third, 2000}})
        db.InTransaction([&] {
            return AddRecord(db.cashbox, [&] {
                db.cashbox->Order()->SetValue(order);
                db.cashbox->Money()->SetValue(TMoney::FromInt(money));
            });
        });
}

} // namespace

TEST(OrdersFooter, ASplitStayCountsOncePerStay)
{
    BusinessDataBase db;
    AddSplitStayAndPayments(db);
    TMoney cash;
    {
        TTableReadLock lock(db.cashbox);
        db.cashbox->ForEachRead([&] { cash += db.cashbox->Money()->Value(); }, feoNoSetWaitCursor);
    }
    const TMoney prices = TMoney::FromInt(4000 + 9000);

    TGridCore grid;
    ShowGrid(grid, db.orders);
    const struct {
        TTlmField *Field;
        TMoney Expected;
    } columns[] = {{db.orders->PriceReceived(), cash},
                   {db.orders->Price(), prices},
                   {db.orders->PriceNeed(), prices - cash}};
    for (const auto &c : columns) {
        TGridColumn *column = grid.FieldToColumn(c.Field);
        ASSERT_NE(column, nullptr) << c.Field->FieldName().toStdString();
        const QString expected = CurrToDisplayStr(c.Expected, false, true);
        const auto digits = [](QString AText) {
            return AText.remove(u' ').remove(QChar(0x00A0));
        };
        EXPECT_TRUE(digits(grid.FooterText(column)).startsWith(QString::number(c.Expected.Trunc())))
            << c.Field->FieldName().toStdString() << ": " << grid.FooterText(column).toStdString();
        EXPECT_TRUE(grid.FooterSummary(column).contains(expected))
            << grid.FooterSummary(column).toStdString();
    }
}

// The footer under the grid reads every column's sum over the rows once for
// all its columns: each text is the one the column's own sum gives.
TEST(OrdersFooter, TheFooterShowsEachColumnsOwnSum)
{
    BusinessDataBase db;
    AddSplitStayAndPayments(db);
    TGridSubForm form;
    form.resize(1400, 300);
    TGridCore &core = form.Core();
    core.InitializeEx({}, db.orders, {gfoWaitForRecordsFilled}, {}, {}, {});
    form.SetFormShowing(true);
    form.show();
    QApplication::processEvents();
    TGridFooter *footer = form.Footer();
    ASSERT_TRUE(footer->isVisible());
    // Each stay's money once: 4,000 and 9,000 priced, 7,500 paid.
    const struct {
        TTlmField *Field;
        qint64 Expected;
    } money[] = {{db.orders->PriceReceived(), 7500},
                 {db.orders->Price(), 13000},
                 {db.orders->PriceNeed(), 5500}};
    for (const auto &m : money) {
        const int index = core.Model().ColumnIndex(core.FieldToColumn(m.Field));
        ASSERT_GE(index, 0) << m.Field->FieldName().toStdString();
        QString digits = footer->Text(index);
        digits.remove(u' ').remove(QChar(0x00A0));
        EXPECT_TRUE(digits.startsWith(QString::number(m.Expected)))
            << m.Field->FieldName().toStdString() << ": " << footer->Text(index).toStdString();
    }
    int sums = 0;
    for (int i = 0; i < core.Model().ColumnCount(); ++i) {
        TGridColumn *column = core.Model().Columns(i);
        if (!column->Visible || !column->Data.SummaryItem)
            continue;
        EXPECT_EQ(footer->Text(i).toStdString(), core.FooterText(column).toStdString())
            << column->Data.Field->FieldName().toStdString();
        sums += footer->Text(i).isEmpty() ? 0 : 1;
    }
    EXPECT_GE(sums, 3);
}

namespace
{

// The balance's footer sum over the grid's rows as reading each record
// gives it: every shown order's balance computed at the record, a stay's
// parts once (the first in the grid's order).
TMoney OrdersBalanceReadAtRecords(TGridCore &AGrid, TOrdersTable *AOrders, int &ACount)
{
    TMoney sum;
    ACount = 0;
    QSet<TID> stays;
    for (TGridNode *n : AGrid.Model().NodesInOrder())
        AGrid.Model().WithRecord(n->RecordIndex, [&] {
            if (const TID stay = AOrders->CurrentFooterGroup(AOrders->PriceNeed());
                !stay.isEmpty()) {
                if (stays.contains(stay))
                    return;
                stays.insert(stay);
            }
            if (AOrders->PriceNeed()->IsNull())
                return;
            sum += AOrders->PriceNeed()->Value();
            ++ACount;
        });
    return sum;
}

// The setting that turns the orders' "К оплате" into their "Баланс".
void OrdersSetDepositMode(BusinessDataBase &ADb, bool ADeposit)
{
    TGenTable *gen = Gen();
    ADb.InTransaction([&] {
        gen->BeginUpdate();
        if (gen->Locate(GenRecordID))
            gen->Edit();
        else
            gen->AppendWithID(GenRecordID);
        gen->OrdersDepositMode()->SetValue(ADeposit);
        gen->Post();
        gen->EndUpdate(false);
        return TID();
    });
    ADb.orders->UpdateUserDataFieldsMeta();
}

} // namespace

// The balance ("К оплате", "Баланс") is the price less the money received.
// Its footer sum takes each order not yet computed from the two columns by
// row: the same value each order gives when read at its record, for orders
// with either money missing, none, negative amounts and kopecks, stays split
// into parts, rows the filter hides, both modes of the balance, and with
// none, some or all of the orders' balances computed before.
TEST(OrdersFooter, TheBalanceSummedByRowIsWhatEachOrderReadsAsItsBalance)
{
    BusinessDataBase db;
    TOrdersTable *orders = db.orders;
    const TID guest = db.AddClient(QStringLiteral("Петров"));
    QRandomGenerator random(126);
    const auto money = [&]() -> std::optional<TMoney> {
        if (random.bounded(5) == 0)
            return std::nullopt;
        return TMoney::FromRaw((qint64(random.bounded(4000000)) - 1000000) * 100);
    };
    TID previous;
    for (int i = 0; i < 400; ++i) {
        // About one order in four continues the stay of the one before.
        const bool part = !previous.isEmpty() && random.bounded(4) == 0;
        const int state = random.bounded(3) == 0 ? osReserved : osLiving;
        const TID id = db.AddOrder({{guest}, 45721.0 + i, 45722.0 + i, state});
        db.InTransaction([&] {
            EditRecord(orders, id, [&] {
                for (TTlmCurrencyField *field : {orders->Price(), orders->PriceReceived()}) {
                    if (const std::optional<TMoney> value = money())
                        field->SetValue(*value);
                    else
                        field->Clear();
                }
                if (part)
                    orders->BindFromOrderID()->SetValue(previous);
            });
            if (part)
                EditRecord(orders, previous,
                           [&] { orders->BindToOrderID()->SetValue(id); });
            return TID();
        });
        previous = id;
    }
    TTlmFieldCalcByEvent *calc = orders->PriceNeed()->CalcByEvent();
    ASSERT_NE(calc, nullptr);

    TGridCore grid;
    ShowGrid(grid, orders);
    grid.GridFilters().Add(orders->State(), osLiving, gfkUser);
    grid.Fill(false);
    TGridColumn *column = grid.FieldToColumn(orders->PriceNeed());
    ASSERT_NE(column, nullptr);
    int checked = 0, empty = 0, negative = 0, grouped = 0;
    for (const bool deposit : {false, true}) {
        OrdersSetDepositMode(db, deposit);
        ASSERT_EQ(TCustomOrders2Table::DepositMode(), deposit);
        for (const int computedBefore : {0, 3, 1}) { // none, one in three, all
            SCOPED_TRACE(testing::Message() << "deposit " << deposit << ", computed before "
                                            << computedBefore);
            orders->PriceNeed()->ResetAllValuesCalculated();
            if (computedBefore > 0)
                for (qint32 row = 0; row < orders->RecordCount(); row += computedBefore)
                    grid.Model().WithRecord(row, [&] { orders->PriceNeed()->IsNull(); });
            {
                TTableReadLock read(orders);
                ASSERT_TRUE(calc->MoneyByRowReady());
            }
            // The footer first: the balances not computed stay so.
            const auto computed = [&] {
                std::vector<char> result;
                for (qint32 row = 0; row < orders->RecordCount(); ++row)
                    result.push_back(calc->Calculated(row) ? 1 : 0);
                return result;
            };
            const std::vector<char> before = computed();
            const QString footer = grid.FooterText(column);
            EXPECT_TRUE(computed() == before) << "the footer computed no balance";
            // Each order's balance by row against the one read at its record.
            std::vector<std::optional<TMoney>> byRow;
            {
                TTableReadLock read(orders);
                for (qint32 row = 0; row < orders->RecordCount(); ++row)
                    byRow.push_back(calc->Calculated(row) ? std::nullopt
                                                          : calc->MoneyByRow(row));
            }
            for (qint32 row = 0; row < orders->RecordCount(); ++row) {
                if (calc->Calculated(row))
                    continue;
                grid.Model().WithRecord(row, [&] {
                    const std::optional<TMoney> read =
                        orders->PriceNeed()->IsNull()
                            ? std::nullopt
                            : std::optional<TMoney>(orders->PriceNeed()->Value());
                    EXPECT_EQ(byRow[size_t(row)].has_value(), read.has_value()) << "row " << row;
                    if (read && byRow[size_t(row)]) {
                        EXPECT_EQ(byRow[size_t(row)]->Raw(), read->Raw()) << "row " << row;
                    }
                    ++checked;
                    empty += read ? 0 : 1;
                    negative += read && read->Raw() < 0 ? 1 : 0;
                    grouped += orders->CurrentFooterGroup(orders->PriceNeed()).isEmpty() ? 0 : 1;
                });
            }
            // And the sums: the footer's, the one read at the records, the
            // footer's again over balances all computed.
            int count = 0;
            const TMoney sum = OrdersBalanceReadAtRecords(grid, orders, count);
            EXPECT_EQ(footer, FooterMoneyText(*column, sum, count));
            EXPECT_TRUE(calc->AllCalculated());
            EXPECT_EQ(grid.FooterText(column), footer);
        }
    }
    OrdersSetDepositMode(db, false);
    // The table held what the cases are about.
    EXPECT_GT(checked, 1000);
    EXPECT_GT(empty, 20);
    EXPECT_GT(negative, 100);
    EXPECT_GT(grouped, 100);
    EXPECT_LT(grid.Model().NodesInOrder().size(), orders->RecordCount()) << "the filter hides some";
}

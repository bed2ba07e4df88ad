// The orders grid's footer: a stay split into parts carries its whole money
// on every part, and the totals count it once, as the cash box does.
#include "../orders/BusinessFixture.h"
#include "GridFixture.h"

#include "base/values/cuMoneyText.h"
#include "forms/grid/unGridCore.h"
#include "forms/grid/unGridSubForm.h"
#include "forms/grid/unGridTreeView.h"

#include <QApplication>

#include <gtest/gtest.h>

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

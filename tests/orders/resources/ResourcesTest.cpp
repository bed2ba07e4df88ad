// Resources: prices from the resource or its category, the stock that
// follows the goods of resource orders, and the invoice lines of a resource
// order.
#include "../BookingFixture.h"

#include "engine/fields/unTlmPricesField.h"
#include "model/money/unCustomInvoiceItemsTable.h"
#include "orders/pricing/unPrices.h"

#include <gtest/gtest.h>

namespace
{

// Adds nothing to the invoice items table; it only gives db.Add a type to create for the invoice
// test below.
class ResourcesInvoiceLinesTable : public TCustomInvoiceItemsTable
{
};

class ResourcesTest : public ::testing::Test
{
protected:
    BookingDataBase db;

    // Adding works because a TDateTime keeps days in its whole part and the time of day in its
    // fraction: At(1, 10) is 10:00 on the day after BookingToday.
    TDateTime At(int ADay, int AHour) { return BookingToday + ADay + EncodeTime(AHour, 0); }

    // Stores a price as its own row, keyed by the table and field it belongs to and by the
    // record's ID, so one helper prices both categories and resources. The start date lies ten
    // days before BookingToday, so the price is already in force when the test asks for it.
    void AddPrice(TTlmTable *ATable, TTlmField *AField, const TID &AID, double AValue)
    {
        TPricesTableDateItem item;
        item.Value = TVariant(AValue);
        db.AddIn(db.prices, [&] {
            db.prices->TableAndFieldName()->SetValue(
                TPricesTable::GetTableAndFieldName(ATable, AField));
            db.prices->ValueActualFrom()->SetValue(BookingToday - 10);
            db.prices->RefID()->SetValue(AID);
            db.prices->PeriodValues()->SetValue(item.AsPackedString());
        });
    }
};

} // namespace

TEST_F(ResourcesTest, TheCategorysPriceWhenTheResourceHasNone)
{
    const TID baths = db.AddIn(db.types, [&] { db.types->NameField()->SetValue(QStringLiteral("Бани")); });
    AddPrice(db.types, db.types->PricePerHour(), baths, 500);
    const TID sauna = db.AddResource(QStringLiteral("Сауна"), baths);
    const TID pool = db.AddResource(QStringLiteral("Бассейн"));
    const TID hall = db.AddResource(QStringLiteral("Зал"), baths);
    AddPrice(db.resources, db.resources->PricePerHour(), hall, 800);
    struct Case {
        TID Resource;
        TVariant Expected;
    };
    // The sauna has no price of its own and takes 500 from its category. The pool has neither a
    // price nor a category, so its result is null rather than 0. The hall is in the same category,
    // but its own 800 wins over the 500.
    const Case cases[] = {
        {sauna, TVariant(500.0)},
        {pool, TVariant()},
        {hall, TVariant(800.0)},
    };
    for (const Case &c : cases) {
        // The price methods work on the table's current record, so the lock is held from the
        // Locate until both prices are read.
        TTableReadLock lock(db.resources);
        db.resources->Locate(c.Resource);
        EXPECT_EQ(db.resources->ActualPricePerHourForCurrent(BookingToday, BookingToday,
                                                             BookingToday),
                  c.Expected);
        // No daily price was added for a resource or a category, and the hourly price must not
        // stand in for it.
        EXPECT_TRUE(
            db.resources->ActualPricePerDayForCurrent(BookingToday, BookingToday, BookingToday)
                .IsNull());
    }
}

TEST_F(ResourcesTest, AddingAResourceOrderSellsItsCountedGoods)
{
    const TID beer = db.AddService(QStringLiteral("Пиво"));
    const TID towel = db.AddService(QStringLiteral("Полотенце"), BookingDataBase::ByInstances);
    const TID massage = db.AddService(QStringLiteral("Массаж"), BookingDataBase::NotKept);
    db.AddLot(beer, 10);
    db.AddLot(towel, 1);
    const TID sauna = db.AddResource(QStringLiteral("Сауна"));

    // The order and its lines are saved together, as the order dialog does.
    TID order;
    db.InTransaction([&] {
        TResourceExecutionsTable *t = db.executions;
        t->BeginUpdate();
        t->Append();
        t->Resource()->SetValue(sauna);
        db.SetPeriod(At(1, 10), At(1, 12));
        t->PriceMode()->SetValue(ipmHours);
        // The ID is taken before Post because the lines below need it while the order is still
        // being appended.
        order = t->Cur();
        db.AddLine(order, beer, 4, 150);
        db.AddLine(order, towel, 1, 100);
        db.AddLine(order, massage, 1, 2000);
        t->Post();
        t->EndUpdate();
        return order;
    });
    // Each string gives an instance's count, state, sale price and line, with "-" for none. The
    // lot of 10 is split: 6 stay free in state 0, and 4 are sold in state 1 at 150 each.
    EXPECT_EQ(db.Stock(beer), QStringList({"6 0 - -", "4 1 150 line"}));
    // The towel is kept by instances, so a line with only a count leaves it unsold: nothing says
    // which towel was taken.
    EXPECT_EQ(db.Stock(towel), QStringList({"1 0 - -"}));
    {
        TTableReadLock lock(db.depot);
        db.depot->Last();
        // The goods are dated BookingToday, although the order itself starts a day later.
        EXPECT_EQ(db.depot->ProcessDate()->Value(), BookingToday);
    }

    // An edit through the table alone leaves the stock alone.
    TResourceExecutionsTable *t = db.executions;
    db.InTransaction([&] {
        EditRecord(t, order, [&] { t->Places()->SetValue(6); });
        return TID();
    });
    EXPECT_EQ(db.Stock(beer), QStringList({"6 0 - -", "4 1 150 line"}));

    // Deleting the order returns its goods.
    db.InTransaction([&] {
        t->BeginUpdate();
        t->Locate(order);
        t->Delete();
        t->EndUpdate();
        return TID();
    });
    // The returned goods lose their price and line but are not merged back: the lot stays in
    // pieces of 6 and 4.
    EXPECT_EQ(db.Stock(beer), QStringList({"6 0 - -", "4 0 - -"}));
}

TEST_F(ResourcesTest, TheUpdateFollowsTheLines)
{
    const TID beer = db.AddService(QStringLiteral("Пиво"));
    db.AddLot(beer, 10);
    const TID order = db.AddExecution(db.AddResource(QStringLiteral("Сауна")), At(1, 10),
                                      At(1, 12), ipmHours);
    const TID line = db.AddLine(order, beer, 3, 100);
    TResourceExecutionsTable *t = db.executions;
    // Brings the stock in line with the order's current lines. The method works on the current
    // record, so the order is located first, under a read lock and inside the transaction that
    // saves the stock changes.
    const auto update = [&] {
        db.InTransaction([&] {
            TTableReadLock lock(t);
            t->Locate(order);
            t->UpdateCurrentOrderServicesSoldInDepot(false);
            return TID();
        });
    };
    update();
    EXPECT_EQ(db.Stock(beer), QStringList({"7 0 - -", "3 1 100 line"}));
    // A discount changes the unit price: the same count is sold again.
    db.InTransaction([&] {
        EditRecord(db.lines, line, [&] { db.lines->DiscountFixed()->SetValue(TMoney::FromInt(30)); });
        return TID();
    });
    update();
    // The line now costs 3 * 100 - 30 = 270, which is 90 for each of the 3 units.
    EXPECT_EQ(db.Stock(beer), QStringList({"7 0 - -", "3 1 90 line"}));
    // A count of 0 cancels the line's sale.
    db.InTransaction([&] {
        EditRecord(db.lines, line, [&] { db.lines->Count()->SetValue(0); });
        return TID();
    });
    update();
    EXPECT_EQ(db.Stock(beer), QStringList({"7 0 - -", "3 0 - -"}));
}

TEST_F(ResourcesTest, TheInvoiceLinesOfAResourceOrder)
{
    const TID beer = db.AddService(QStringLiteral("Пиво"));
    const TID sauna = db.AddResource(QStringLiteral("Сауна"));
    // The period is two days and one hour, and the started third day counts in full: 3 days at
    // 3000 make the 9000 expected below.
    const TID order = db.AddExecution(sauna, At(1, 10), At(3, 11), ipmDays, 3000);
    db.AddLine(order, beer, 2, 150);
    ResourcesInvoiceLinesTable *items = db.Add<ResourcesInvoiceLinesTable>(QStringLiteral("Items"), QStringLiteral("V1"));
    // Paired with the DecRefCount at the end, so the reference is held while the lines are filled
    // and read.
    items->IncRefCount();
    {
        TResourceExecutionsTable *t = db.executions;
        TTableReadLock lock(t);
        t->Locate(order);
        static_cast<IOrdersWithInvoicesTable *>(t)->CurrentFillInvoiceItems(items, true);
    }
    // One line for the resource itself, then one for the beer. The checks below rely on this
    // order, and the ASSERT stops the test before they read a missing line.
    ASSERT_EQ(items->RecordCount(), 2);
    items->First();
    EXPECT_EQ(items->Key()->Value(), order);
    EXPECT_EQ(items->Kind()->Value(), iikMain);
    // UniteName holds the bare resource name, while Name also spells out the period.
    EXPECT_EQ(items->UniteName()->Value(), QStringLiteral("Сауна"));
    EXPECT_EQ(items->Name()->Value(),
              QStringLiteral("Сауна с 10:00 02.01.2024 по 11:00 04.01.2024"));
    EXPECT_EQ(items->Measure()->Value(), QStringLiteral("сут."));
    EXPECT_EQ(items->Count()->Value(), 3);
    EXPECT_EQ(items->Summ()->Value(), TMoney::FromInt(9000));
    items->Next();
    EXPECT_EQ(items->Kind()->Value(), iikService);
    EXPECT_EQ(items->Name()->Value(), QStringLiteral("Пиво"));
    EXPECT_EQ(items->Measure()->Value(), QStringLiteral("шт."));
    EXPECT_EQ(items->ReceiptObjectType()->Value(), 4);
    EXPECT_EQ(items->Summ()->Value(), TMoney::FromInt(300));
    items->DecRefCount();
}

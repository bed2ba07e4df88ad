// The item picker's table: prices for the period and which items are busy.
#include "../OrderFormFixture.h"

#include "orders/tables/unFormItemsTable.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{

// A picker owns a TFormItemsTable that is created outside the database and filled from it by Fill,
// according to the period, the edited order and the items already taken. Free then walks the
// filled table and returns the names of the free items, sorted so that record order does not
// matter. Since the walk moves the current record, the tests call Locate before they read the
// colouring or a price. Each set of parameters gets a picker of its own.
struct FitPicker {
    std::unique_ptr<TFormItemsTable> Table = std::make_unique<TFormItemsTable>();
    FitPicker() { Table->CreateIndependent({}); }
    // The free items by name.
    QStringList Free()
    {
        QStringList result;
        for (Table->First(); !Table->Eof(); Table->Next())
            if (Table->IsFree()->Value())
                result << Table->Location()->Name()->Value();
        result.sort();
        return result;
    }
};

} // namespace

TEST(FormItemsTable, BusyByOpenOrdersNeverByTheEditedOneCancelledOrFinished)
{
    OrderFormDataBase db;
    const TID a = db.AddRoom(QStringLiteral("A")), b = db.AddRoom(QStringLiteral("B")),
              c = db.AddRoom(QStringLiteral("C")), d = db.AddRoom(QStringLiteral("D"));
    // D has an order in the period like B, but this flag keeps it free all the same.
    db.EditIn(db.rooms, d, [&] { db.rooms->AlwaysFree()->SetValue(true); });
    const TID edited = db.AddOrder({{a}});
    db.AddOrder({{b}});
    db.AddOrder({{c}, OrderFormToday, OrderFormToday + 1, -1, -1, osCancelled});
    db.AddOrder({{c}, OrderFormToday, OrderFormToday + 1, -1, -1, osDeparted});
    db.AddOrder({{d}});
    TFormItemsParams params;
    params.Period = {OrderFormToday + 0.5, OrderFormToday + 1.5};
    // The order on A is the one being edited, so it must not block its own room.
    params.EditedOrder = edited;
    FitPicker picker;
    picker.Table->Fill(params);
    EXPECT_EQ(picker.Table->RecordCount(), 4);
    EXPECT_EQ(picker.Free(), QStringList({"A", "C", "D"}));
    picker.Table->Locate(b);
    // Without a field the colouring is that of the whole row: a busy item is marked, a free one is
    // not.
    EXPECT_EQ(picker.Table->CurrentColoring(nullptr), tclImportant);
    picker.Table->Locate(a);
    EXPECT_EQ(picker.Table->CurrentColoring(nullptr), tclNone);

    // Adding to the list: the items it holds count as taken.
    FitPicker adding;
    // The edited order is still set, so A is missing below purely because it is in this list.
    params.TakenItems = {a};
    adding.Table->Fill(params);
    EXPECT_EQ(adding.Free(), QStringList({"C", "D"}));
    // Another period: nothing is busy.
    FitPicker later;
    params.Period = {OrderFormToday + 5.5, OrderFormToday + 6.5};
    params.TakenItems.clear();
    later.Table->Fill(params);
    EXPECT_EQ(later.Free(), QStringList({"A", "B", "C", "D"}));
}

TEST(FormItemsTable, PriceCaptionAndValueFollowTheTimeUnitGenderColumnWhenUsed)
{
    OrderFormDataBase db;
    const TID a = db.AddRoom(QStringLiteral("A"));
    db.SetDayPrice(a, 2500);
    TFormItemsParams params;
    params.Period = {OrderFormToday + 0.5, OrderFormToday + 2.5};
    FitPicker daily;
    daily.Table->Fill(params);
    ASSERT_TRUE(daily.Table->Locate(a));
    // The period lasts two days, but the price stays that of one day, 2500 and not 5000.
    EXPECT_EQ(daily.Table->PricePerTime()->Value(), TMoney::FromDouble(2500));
    EXPECT_EQ(daily.Table->PricePerTime()->Caption(), QStringLiteral("Цена за сутки"));
    EXPECT_FALSE(daily.Table->GenderModeUsed());

    // One room with a gender is enough to turn the column on; the picker filled before has
    // reported it as unused.
    db.AddRoom(QStringLiteral("Ж"), 2, gmFemale);
    FitPicker hourly;
    params.TimeMode = otmHours;
    hourly.Table->Fill(params);
    EXPECT_EQ(hourly.Table->PricePerTime()->Caption(), QStringLiteral("Цена за час"));
    EXPECT_TRUE(hourly.Table->GenderModeUsed());
}

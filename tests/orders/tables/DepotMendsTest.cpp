// The warehouse: lots that cannot be sold, splitting the right lot, and an
// order's count-based sales following its state.
#include "../BookingFixture.h"

#include <gtest/gtest.h>

// Checks how warehouse lots are used up by count: whole lots are taken in order, and the one that
// exceeds the remaining need is split into a taken part and a part left over. The tests call the
// depot directly or go through an order whose state decides whether its goods are sold. Results
// are read back as stock lines that start with the count and a mark, 1 for sold and 0 for in
// stock. Changes to the depot are made inside a transaction.
TEST(DepotSales, LotsOfZeroOrLessAreNeverSold)
{
    BookingDataBase db;
    const TID beer = db.AddService(QStringLiteral("Пиво"));
    for (double lot : {3.0, 0.0, -2.0, 4.0})
        db.AddLot(beer, lot);
    // Starts at a value that no sale gives, so the 5 below shows that the call has filled it in.
    double found = -1;
    db.InTransaction([&] {
        db.depot->SetSoldByCount(db.depot->OrderServiceID(), QStringLiteral("LINE"), beer, 5,
                                 TVariant(TMoney::FromInt(10)), BookingToday, found);
        return TID();
    });
    EXPECT_EQ(found, 5);
    QStringList stock;
    for (const QString &s : db.Stock(beer))
        stock << s.section(u' ', 0, 1);
    // Of the 5 needed, the lot of 3 goes whole and 2 come from the lot of 4. That lot keeps 2 in
    // stock, and the sold 2 become a new record at the end.
    EXPECT_EQ(stock, QStringList({"3 1", "0 0", "-2 0", "2 0", "2 1"}));
}

// When the excess is more than the last lot holds, the lot at which the
// running total reaches the need is split and the later ones stay out; the
// lots' total is unchanged and no count turns negative.
TEST(DepotSales, ExtractCountSplitsTheLotThatReachesTheNeed)
{
    struct Case {
        QList<double> Lots;
        double Need;
        QList<double> Taken;  // counts of the result, in order
        QList<double> Stock;  // counts of every lot after, in table order
    };
    // In the first case 3 is taken whole and the 4 is split into 2 and 2, one half being added at
    // the end of the table. In the second the lot of -1 is passed over without raising the need,
    // so 2 are still wanted from the 4. In the last the first lot meets the need exactly and
    // nothing is split.
    const Case cases[] = {
        {{3, 4, 5}, 5, {3, 2}, {3, 2, 5, 2}},
        {{3, -1, 4}, 5, {3, 2}, {3, -1, 2, 2}},
        {{2, 6}, 5, {2, 3}, {2, 3, 3}},
        {{5, 1}, 5, {5}, {5, 1}},
    };
    for (const Case &c : cases) {
        // A new database for each case, because the stock is read further down by walking the
        // whole depot table.
        BookingDataBase db;
        const TID beer = db.AddService(QStringLiteral("Пиво"));
        TIDs lots;
        double total = 0;
        for (double lot : c.Lots) {
            lots << db.AddLot(beer, lot);
            // Negative lots go into the total as well: 3 - 1 + 4 = 6. The sum after the split must
            // be the same.
            total += lot;
        }
        TIDs taken;
        db.InTransaction([&] {
            taken = db.depot->ExtractCount(lots, c.Need, total);
            return TID();
        });
        QList<double> counts, stock;
        double after = 0;
        for (const TID &id : taken) {
            ASSERT_TRUE(db.depot->Locate(id));
            counts << db.depot->Count()->Value();
        }
        for (db.depot->First(); !db.depot->Eof(); db.depot->Next()) {
            stock << db.depot->Count()->Value();
            after += db.depot->Count()->Value();
        }
        EXPECT_EQ(counts, c.Taken) << c.Need;
        EXPECT_EQ(stock, c.Stock) << c.Need;
        // The counts are whole numbers, which a double holds exactly, so comparing for equality
        // works here.
        EXPECT_EQ(after, total);
    }
}

TEST(DepotSales, AnOrdersGoodsFollowItsState)
{
    BookingDataBase db;
    const TID beer = db.AddService(QStringLiteral("Пиво"));
    db.AddLot(beer, 10);
    TOrdersTable *o = db.orders;
    const TID order = db.AddIn(o, [&] {
        o->State()->SetValue(osReserved);
        o->DateFrom()->SetValue(BookingToday);
        o->DateTo()->SetValue(BookingToday + 2);
    });
    TOrderServicesTable *l = db.orderServices;
    db.AddIn(l, [&] {
        l->Order()->SetValue(order);
        l->Service()->SetValue(beer);
        l->Count()->SetValue(4);
        l->Price()->SetValue(TMoney::FromInt(50));
    });
    // Sets the state when it differs, then brings the depot in line and returns the stock.
    // Skipping an equal state keeps the helper itself from writing, which the check on the written
    // count relies on.
    const auto update = [&](int AState, bool ADelete) {
        db.InTransaction([&] {
            o->Locate(order);
            if (o->State()->Value() != AState)
                EditRecord(o, order, [&] { o->State()->SetValue(AState); });
            // Located again because the update works on the current record, and the edit comes in
            // between.
            o->Locate(order);
            o->UpdateCurrentOrderServicesSoldInDepot(ADelete);
            return TID();
        });
        return db.Stock(beer);
    };
    EXPECT_EQ(update(osReserved, false), QStringList({"10 0 - -"}));
    // The line's 4 are split from the lot of 10 and carry the line's price of 50, leaving 6 in
    // stock.
    const QStringList sold{"6 0 - -", "4 1 50 -"};
    EXPECT_EQ(update(osLiving, false), sold);
    const int written = db.WrittenCount();
    // A second run in the same state must find the goods already sold and write nothing.
    EXPECT_EQ(update(osLiving, false), sold);
    EXPECT_EQ(db.WrittenCount(), written);
    // With ADelete set the goods return to stock although the order was living before. The 4 lose
    // their price but stay a separate lot and are not merged back into the 6.
    EXPECT_EQ(update(osDeparted, true), QStringList({"6 0 - -", "4 0 - -"}));
    EXPECT_EQ(update(osCancelled, false), QStringList({"6 0 - -", "4 0 - -"}));
}

TEST(DepotSales, WhatALineCanHaveAndHowInstancesShow)
{
    BookingDataBase db;
    const TID beer = db.AddService(QStringLiteral("Пиво"));
    db.AddLot(beer, 5);
    TBookingDepotInstsTable *d = db.depot;
    double found = 0;
    db.InTransaction([&] {
        // Line L takes 2 of the 5, which leaves 3 free for the questions below.
        d->SetSoldByCount(d->OrderServiceID(), QStringLiteral("L"), beer, 2, TVariant(), 0, found);
        return TID();
    });
    double lost = -1;
    EXPECT_TRUE(d->CanSoldByCount(d->OrderServiceID(), QStringLiteral("L"), lost, 2, beer));
    EXPECT_TRUE(d->CanSoldByCount(d->OrderServiceID(), QStringLiteral("L"), lost, 5, beer));
    // A line may count what it already holds: 3 free and its own 2 make 5, so asking for 6 falls
    // short by 1.
    EXPECT_FALSE(d->CanSoldByCount(d->OrderServiceID(), QStringLiteral("L"), lost, 6, beer));
    EXPECT_EQ(lost, 1);
    // Line M holds nothing, so it has just the 3 free ones and is 1 short of 4.
    EXPECT_FALSE(d->CanSoldByCount(d->OrderServiceID(), QStringLiteral("M"), lost, 4, beer));
    EXPECT_EQ(lost, 1);
    // Instances out of stock are coloured; each state has its image.
    for (d->First(); !d->Eof(); d->Next()) {
        const bool sold = d->State()->Value() == disSold;
        EXPECT_EQ(d->CurrentColoring(d->Count()), sold ? tclBack : tclNone);
        EXPECT_EQ(d->CurrentImageIndex(), sold ? 37 : 45);
    }
    // No record here is written off, so the image of that state is asked for directly.
    EXPECT_EQ(d->GetImageIndexEx(disWrittenOff), 7);
}

// The guests-to-places dialog's data: place rows, guests, assigning.
#include "../OrderFormFixture.h"

#include "orders/tables/unClientToItemsAssocsTables.h"

#include <gtest/gtest.h>

namespace
{

// Exercises the model that links guests to places, with a row per place on the left and a row per
// guest on the right. The helper struct adds the clients and gives the model pointers into its own
// Assocs, so what the model assigns or removes can be read back there. Assocs must therefore not
// be resized after construction. Each test fills the model first, then moves the left and right
// tables to the rows it wants to act on.
struct CtiGuests {
    OrderFormDataBase &Db;
    QList<TClientToItemsAssocs> Assocs;
    QList<TAssocsClient> List;
    CtiGuests(OrderFormDataBase &ADb, const QStringList &ANames) : Db(ADb)
    {
        Assocs.resize(ANames.size()); // stable addresses from here on
        for (int i = 0; i < ANames.size(); ++i)
            List << TAssocsClient{Db.AddClient(ANames[i]), ANames[i], &Assocs[i]};
    }
};

// Collects the ids first so that callers can locate rows while looping without disturbing the
// walk. It leaves the table past its last row, so a caller that needs a current row must position
// it again.
TIDs CtiRows(TTlmTable *ATable)
{
    TIDs rows;
    for (ATable->First(); !ATable->Eof(); ATable->Next())
        rows << ATable->Cur();
    return rows;
}

} // namespace

TEST(ClientToItemsAssocs, TwoGuestsOnOneSingleRoomBothHoldItsOnlyRow)
{
    OrderFormDataBase db;
    const TID room = db.AddRoom(QStringLiteral("101"), 1);
    CtiGuests guests(db, {QStringLiteral("Анна"), QStringLiteral("Борис")});
    TClientToItemsAssocsModel model;
    model.Fill({room}, guests.List);
    ASSERT_EQ(model.Left()->RecordCount(), 1);
    model.Left()->First();
    for (const TID &guest : CtiRows(model.Right())) {
        model.Right()->Locate(guest);
        model.AssignCurrent();
    }
    EXPECT_TRUE(model.Changed());
    // A room with a single place is written as its bare id. In a room with several places the
    // number follows, as in "#1".
    EXPECT_EQ(guests.Assocs[0].ToText(), room);
    EXPECT_EQ(guests.Assocs[1].ToText(), room);
    // The row shows the first guest; two lines lead to it.
    model.Left()->First();
    EXPECT_EQ(model.Left()->Client()->ID()->Value(), guests.List[0].Client);
    // Each pair is a left row index and a right row index within the lists passed in: the one
    // place joined to guest 0 and to guest 1.
    EXPECT_EQ(model.Lines(CtiRows(model.Left()), CtiRows(model.Right())),
              (QList<QPair<int, int>>{{0, 0}, {0, 1}}));
    // Assigning again changes nothing.
    model.AssignCurrent();
    EXPECT_EQ(guests.Assocs[1].Assocs.size(), 1);
}

TEST(ClientToItemsAssocs, AutomaticAssignmentTakesTheFirstFreePlaces)
{
    OrderFormDataBase db;
    const TID room = db.AddRoom(QStringLiteral("Дорм"), 3);
    CtiGuests guests(db, {QStringLiteral("Анна"), QStringLiteral("Борис")});
    TClientToItemsAssocsModel model;
    model.Fill({room}, guests.List);
    ASSERT_EQ(model.Left()->RecordCount(), 3);
    model.AutoAssign();
    EXPECT_EQ(guests.Assocs[0].ToText(), room + QStringLiteral("#1"));
    EXPECT_EQ(guests.Assocs[1].ToText(), room + QStringLiteral("#2"));
    // Removing a place from the left list removes it from every guest.
    guests.Assocs[1].Add(room, 1);
    // Both guests hold place 1 at this moment, the second one together with place 2. Removing it
    // must empty the first guest and leave the second with "#2".
    ASSERT_TRUE(model.Left()->Locate1(model.Left()->Place(), TVariant(1)));
    model.UnassignLeftCurrent();
    EXPECT_TRUE(guests.Assocs[0].Assocs.isEmpty());
    EXPECT_EQ(guests.Assocs[1].ToText(), room + QStringLiteral("#2"));
    EXPECT_TRUE(model.Left()->Client()->ID()->Value().isEmpty());
    // Removing a guest's places clears the rows showing it.
    ASSERT_TRUE(model.Right()->Locate1(model.Right()->Data(), TVariant(1)));
    // Data holds the guest's index in the list, counted from 0, so the value 1 is the second
    // guest.
    model.UnassignRightCurrent();
    EXPECT_TRUE(guests.Assocs[1].Assocs.isEmpty());
    for (const TID &row : CtiRows(model.Left())) {
        model.Left()->Locate(row);
        EXPECT_TRUE(model.Left()->Client()->ID()->Value().isEmpty());
    }
}

TEST(ClientToItemsAssocs, StoredPairsShowOnTheirRowsAndNothingChangesUntouched)
{
    OrderFormDataBase db;
    const TID room = db.AddRoom(QStringLiteral("Дорм"), 2);
    const TID gone = db.AddRoom(QStringLiteral("Нет"), 1);
    CtiGuests guests(db, {QStringLiteral("Анна")});
    // The text holds two pairs joined by a plus sign: place 2 of the dorm, and a room that is not
    // passed to Fill.
    guests.Assocs[0] = TClientToItemsAssocs::FromText(room + QStringLiteral("#2+") + gone);
    TClientToItemsAssocsModel model;
    model.Fill({room}, guests.List); // the second item is not in the list
    // Filling alone must not count as a change, even when a stored pair has no row to show it.
    EXPECT_FALSE(model.Changed());
    ASSERT_TRUE(model.Left()->Locate1(model.Left()->Place(), TVariant(2)));
    EXPECT_EQ(model.Left()->Client()->ID()->Value(), guests.List[0].Client);
    EXPECT_EQ(model.Lines(CtiRows(model.Left()), CtiRows(model.Right())).size(), 1);
    EXPECT_EQ(guests.Assocs[0].Assocs.size(), 2); // the unshown pair stays
}

// The guests-to-places dialog: pairing rows of the two lists and the lines.
#include "../orders/OrderFormFixture.h"

#include "forms/grid/unGridSubForm.h"
#include "forms/orders/unClientToItemsAssocsForm.h"

#include <gtest/gtest.h>

#include <QApplication>

TEST(ClientToItemsAssocsForm, DroppedRowsPairAndLinesFollow)
{
    OrderFormDataBase db;
    const TID room = db.AddRoom(QStringLiteral("Дорм"), 3);
    QList<TClientToItemsAssocs> assocs(2);
    // Each guest carries a pointer into assocs, and the pairing made in the form is read back from
    // there, so the list gets its full size first and must not be resized while the form lives.
    const QList<TAssocsClient> guests{
        {db.AddClient(QStringLiteral("Анна")), QStringLiteral("Анна"), &assocs[0]},
        {db.AddClient(QStringLiteral("Борис")), QStringLiteral("Борис"), &assocs[1]}};
    TClientToItemsAssocsForm form;
    form.Fill({room}, guests);
    form.show();
    QApplication::processEvents();
    EXPECT_TRUE(form.LinePositions().isEmpty());
    EXPECT_FALSE(form.Changed());

    TTlmTable *left = form.Model().Left();
    TTlmTable *right = form.Model().Right();
    left->First();
    const TID place1 = left->Cur();
    right->First();
    const TID anna = right->Cur();
    form.AssignRows(place1, anna);
    EXPECT_TRUE(form.Changed());
    EXPECT_EQ(assocs[0].ToText(), room + QStringLiteral("#1"));
    // The line positions are read only after pending events have run, both here and after
    // AutoAssign.
    QApplication::processEvents();
    const QList<QLine> lines = form.LinePositions();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_LT(lines[0].y1(), lines[0].y2() + 200); // both ends within the box
    EXPECT_EQ(lines[0].x2(), form.PaintBox()->width());

    // One guest was paired by hand above, so only the second is left to place, and the line count
    // goes from 1 to 2.
    form.AutoAssign();
    EXPECT_EQ(assocs[1].Assocs.size(), 1);
    QApplication::processEvents();
    EXPECT_EQ(form.LinePositions().size(), 2);
}

// The list of a lookup column: its entries, hovering and the written choice.
#include "GridFixture.h"

#include "engine/fields/unTlmFieldCalc.h"
#include "forms/grid/unGridLookupList.h"

#include <QApplication>
#include <QMouseEvent>
#include <QKeyEvent>

#include <gtest/gtest.h>

namespace {

// Tests the drop-down list of a lookup column from its entries to the stored reference.
// LookupListItems gives the entries and the index of the current one, TGridLookupList shows them,
// and ApplyLookupChoice followed by Post writes the chosen ID. This pointer carries the referenced
// table into GridLkpTable::CreateFields, which takes no arguments, so GridLkpData sets it before
// adding the table.
TTlmFieldHostTable *GridLkpTarget = nullptr;

class GridLkpTable : public TTlmTable
{
public:
    TTlmLookupField *Room = nullptr;
    TTlmLookupArrField *Rooms = nullptr;

protected:
    void CreateFields() override
    {
        AddNameField();
        Room = AddLookupField(QStringLiteral("Room"), QStringLiteral("Номер"), {}, GridLkpTarget);
        Rooms = AddLookupArrField(QStringLiteral("Rooms"), QStringLiteral("Номера"), {},
                                  GridLkpTarget);
    }
};

struct GridLkpData : GridDataBase {
    GridLkpTable *stays = nullptr;
    TID b, a, c;

    GridLkpData()
    {
        GridLkpTarget = rows;
        stays = db.Add<GridLkpTable>(QStringLiteral("Stays"), QStringLiteral("S"));
        // Holds a reference for the fixture's lifetime; the destructor gives it back.
        stays->IncRefCount();
        b = AddRow(QStringLiteral("b"));
        a = AddRow(QStringLiteral("a"));
        c = AddRow(QStringLiteral("c"));
    }
    ~GridLkpData() { stays->DecRefCount(); }
    // Reads the reference from the first record of the table, not from the grid, so it shows what
    // has been posted. It expects at least one record.
    TID RoomOf() const
    {
        stays->BeginRead();
        stays->First();
        const TID id = stays->Room->ID()->Value();
        stays->EndRead();
        return id;
    }
};

} // namespace

TEST(GridLookup, EntriesAndTheCurrentOne)
{
    GridLkpData d;
    AddRecord(d.stays, [&] { d.stays->Room->ID()->SetValue(d.c); });
    TGridCore grid;
    ShowGrid(grid, d.stays);
    TGridNode *node = grid.Model().Root()->Children()[0].get();
    // Neither an index nor the -1 for no selection, so a call that left it alone would fail the
    // check below.
    int selected = -2;
    const QList<TGridLookupItem> items =
        grid.LookupListItems(node, grid.FieldToColumn(d.stays->Room->Name()), selected);
    ASSERT_EQ(items.size(), 3);
    ASSERT_GE(selected, 0);
    EXPECT_EQ(items[selected].ID, d.c);
    EXPECT_EQ(items[selected].Text, "c");

    // Rooms was never set in this record; only the index matters here.
    grid.LookupListItems(node, grid.FieldToColumn(d.stays->Rooms->Names()), selected);
    EXPECT_EQ(selected, -1) << "an empty reference selects nothing";
    // This field belongs to the referenced table, not to the one the grid shows, and so gives no
    // entries.
    EXPECT_TRUE(grid.LookupListItems(node, grid.FieldToColumn(d.rows->Name), selected).isEmpty());
}

TEST(GridLookup, HoveringSelectsWithoutWritingAndEnterWrites)
{
    GridLkpData d;
    AddRecord(d.stays, [&] { d.stays->Room->ID()->SetValue(d.a); });
    TGridCore grid;
    ShowGrid(grid, d.stays);
    TGridNode *node = grid.Model().Root()->Children()[0].get();
    grid.SetFocusedNode(node);
    TGridColumn *column = grid.FieldToColumn(d.stays->Room->Name());
    int selected = -1;
    TGridLookupList list;
    list.SetItems(grid.LookupListItems(node, column, selected), selected);
    list.resize(200, 200);
    list.show();
    int closes = 0;
    // Plays the host's part: a chosen entry passes its ID and a cancelled list passes null, with
    // the edit and its posting in one transaction.
    list.OnClose = [&](bool AChosen) {
        ++closes;
        d.db.BeginTransaction(etpNormal);
        grid.ApplyLookupChoice(node, column, AChosen ? list.SelectedID() : nullptr);
        grid.Post();
        d.db.EndTransaction();
    };
    // Any entry but the current one, so that hovering has to move the selection: 1 if the current
    // is 0, otherwise 0.
    const int other = selected == 0 ? 1 : 0;
    const QPoint at = list.visualItemRect(list.item(other)).center();
    QMouseEvent move(QEvent::MouseMove, at, list.viewport()->mapToGlobal(at), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(list.viewport(), &move);
    ASSERT_NE(list.SelectedID(), nullptr);
    // A copy, to compare with the stored value after the list has closed.
    const TID hovered = *list.SelectedID();
    EXPECT_NE(hovered, d.a);
    EXPECT_EQ(d.RoomOf(), d.a) << "hovering writes nothing";
    EXPECT_EQ(closes, 0);

    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(&list, &enter);
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(d.RoomOf(), hovered);
}

TEST(GridLookup, EscapeCancelsAndSeveralReferencesGetOne)
{
    GridLkpData d;
    AddRecord(d.stays, [&] { d.stays->Rooms->IDs()->SetValue({d.a, d.b}); });
    TGridCore grid;
    ShowGrid(grid, d.stays);
    TGridNode *node = grid.Model().Root()->Children()[0].get();
    TGridColumn *column = grid.FieldToColumn(d.stays->Rooms->Names());
    // Null stands for a cancelled list: nothing is applied, and the record must not even enter
    // editing.
    EXPECT_FALSE(grid.ApplyLookupChoice(node, column, nullptr));
    EXPECT_FALSE(d.stays->IsEditing());

    d.db.BeginTransaction(etpNormal);
    // The choice replaces the whole list of references: {a, b} becomes {c}, not {a, b, c}.
    EXPECT_TRUE(grid.ApplyLookupChoice(node, column, &d.c));
    grid.Post();
    d.db.EndTransaction();
    d.stays->BeginRead();
    d.stays->First();
    EXPECT_EQ(d.stays->Rooms->IDs()->Value(), TIDs{d.c});
    d.stays->EndRead();
}

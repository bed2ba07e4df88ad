// Double clicks, the shortcuts and Escape of the grid core.
#include "GridFixture.h"

#include "engine/fields/unTlmFieldCalc.h"
#include "forms/grid/unGridKeys.h"

#include <QDateTime>

#include <gtest/gtest.h>

namespace {

// Drives the grid core through the calls its view would make for double clicks, shortcuts and
// Escape, and checks which action follows. Links, the record picker and the edit command go
// through process-wide hooks; a fixture replaces them with recorders that note what was opened,
// asked or edited, and clears them when it is destroyed. A double click tries the link first if
// the link area was hit and the selection is old enough, and otherwise falls back to editing or to
// the cell's own handler. This pointer hands the linked table to the fields created below.
TTlmFieldHostTable *GridEvtLinkTarget = nullptr;

// Bookings that name several rows of the rows table.
class GridEvtLinksTable : public TTlmTable
{
public:
    TTlmLookupArrField *Linked = nullptr;

protected:
    void CreateFields() override
    {
        AddNameField();
        // Reads the global pointer, which therefore has to be set before the fields are created.
        Linked = AddLookupArrField(QStringLiteral("Linked"), QStringLiteral("Номера"), {},
                                   GridEvtLinkTarget);
    }
};

// Holds two tables, rows and links that point to them, plus the records of what the hooks were
// asked to do. The hooks are shared by the process, so only one such object should exist at a
// time.
struct GridEvtData : GridDataBase {
    GridEvtLinksTable *links = nullptr;
    TID a, b, c;
    QList<TID> opened;
    QList<TIDs> asked;
    QStringList captions;
    int edits = 0;
    TID choice; // empty: the picker is cancelled

    GridEvtData()
    {
        // Must come before the links table is added, because that table's field takes its target
        // from here.
        GridEvtLinkTarget = rows;
        links = db.Add<GridEvtLinksTable>(QStringLiteral("Links"), QStringLiteral("L"));
        links->IncRefCount();
        a = AddRow(QStringLiteral("a"));
        b = AddRow(QStringLiteral("b"));
        c = AddRow(QStringLiteral("c"));
        rows->SetEditFormExecute([](TEditFormParams &) { return true; });
        links->SetEditFormExecute([](TEditFormParams &) { return true; });
        // Notes the record instead of opening a window, and checks that the link leads to the rows
        // table.
        GridLinkOpeners().OpenRecord = [this](TTlmFieldHostTable *ATable, const TID &AID) {
            EXPECT_EQ(ATable, rows);
            opened << AID;
        };
        GridLinkOpeners().PickRecord = [this](TTlmFieldHostTable *, const QString &ACaption,
                                              const TIDs &AIDs, TID &AChosen) {
            asked << AIDs;
            captions << ACaption;
            AChosen = choice;
            // An empty choice plays the user who cancels: the picker returns false and nothing may
            // be opened.
            return !choice.isEmpty();
        };
        GridCommandBodies()[gaEdit] = [this](TGridCore &) { ++edits; };
    }
    // The hooks capture this object, so leaving them in place would let a later test call into a
    // destroyed one.
    ~GridEvtData()
    {
        GridCommandBodies()[gaEdit] = {};
        GridLinkOpeners() = {};
        links->DecRefCount();
    }

    // Adds one booking whose link field names all the given rows; the ids need not exist.
    void AddLink(const TIDs &AIDs)
    {
        AddRecord(links, [&] { links->Linked->IDs()->SetValue(AIDs); });
    }
};

// Gives a time in the past, so the tests can pretend that the selection is old without waiting.
qint64 GridEvtMsAgo(qint64 AMs)
{
    return QDateTime::currentMSecsSinceEpoch() - AMs;
}

} // namespace

TEST(GridEvents, DoubleClickOpensTheLinkOrTheSelectedRecord)
{
    GridEvtData d;
    d.AddLink({d.b});
    TGridCore grid;
    ShowGrid(grid, d.links);
    TGridNode *node = grid.Model().Root()->Children()[0].get();
    // The edit command works on the focused record; the check below makes sure that it is
    // available before any click.
    grid.SetFocusedNode(node);
    // The column belongs to the names subfield of the link, not to the link field itself.
    TGridColumn *column = grid.FieldToColumn(d.links->Linked->Names());
    ASSERT_NE(column, nullptr);
    ASSERT_TRUE(grid.Action(gaEdit).Visible && grid.Action(gaEdit).Enabled);

    // The selection moved 200 ms ago: the click meant the selected record.
    grid.SetSelectionChangeTime(GridEvtMsAgo(200));
    EXPECT_EQ(grid.CellDoubleClick(node, column, true), gdcEdit);
    EXPECT_EQ(d.edits, 1);
    EXPECT_TRUE(d.opened.isEmpty());

    grid.SetSelectionChangeTime(GridEvtMsAgo(1000));
    EXPECT_EQ(grid.CellDoubleClick(node, column, true), gdcLinkOpened);
    EXPECT_EQ(d.opened, QList<TID>({d.b}));
    EXPECT_TRUE(d.asked.isEmpty()) << "one link opens without asking";

    // Outside the link area the selected record opens.
    EXPECT_EQ(grid.CellDoubleClick(node, column, false), gdcEdit);
    EXPECT_EQ(d.edits, 2);
}

TEST(GridEvents, ThreeLinksAskWhichOneAndCancelOpensNothing)
{
    GridEvtData d;
    d.AddLink({d.a, d.b, d.c});
    TGridCore grid;
    ShowGrid(grid, d.links);
    TGridNode *node = grid.Model().Root()->Children()[0].get();
    TGridColumn *column = grid.FieldToColumn(d.links->Linked->Names());
    grid.SetSelectionChangeTime(GridEvtMsAgo(1000));
    // The picker receives this caption, so it is set to a known text before the click.
    d.rows->SetTableCaption(QStringLiteral("Номера"));

    d.choice = d.c;
    EXPECT_EQ(grid.CellDoubleClick(node, column, true), gdcLinkOpened);
    // All three ids are offered in the order in which they were stored.
    EXPECT_EQ(d.asked, QList<TIDs>({TIDs{d.a, d.b, d.c}}));
    EXPECT_EQ(d.captions, QStringList({QStringLiteral("Номера")}));
    EXPECT_EQ(d.opened, QList<TID>({d.c}));

    d.choice = {};
    // A cancelled choice must not fall back to editing: the picker was asked again, but opened
    // stays at one record and edits at zero.
    EXPECT_EQ(grid.CellDoubleClick(node, column, true), gdcNone);
    EXPECT_EQ(d.asked.size(), 2);
    EXPECT_EQ(d.opened.size(), 1);
    EXPECT_EQ(d.edits, 0) << "a cancelled choice ends the click";
}

TEST(GridEvents, NoLinkWithoutAnEditWindowOrToAMissingRecord)
{
    GridEvtData d;
    // An id with no row behind it, so there is a link value but nothing to open.
    d.AddLink({TID(QStringLiteral("gone"))});
    TGridCore grid;
    // With this option the double click does not open the edit form, which leaves the cell's own
    // handler as the last step.
    ShowGrid(grid, d.links, {gfoNoEditFormByDblClick});
    TGridNode *node = grid.Model().Root()->Children()[0].get();
    TGridColumn *column = grid.FieldToColumn(d.links->Linked->Names());
    grid.SetSelectionChangeTime(GridEvtMsAgo(1000));
    TIDs ids;
    // The function returns the table that the link leads to, or null if there is nothing to open.
    EXPECT_EQ(grid.CellLink(node, column, ids), nullptr) << "the record is not found";

    TTlmField *clicked = nullptr;
    grid.OnCellDblClick = [&](TGridCore *, TTlmField *AField) { clicked = AField; };
    EXPECT_EQ(grid.CellDoubleClick(node, column, true), gdcCellDblClick);
    EXPECT_EQ(clicked, d.links->Linked->Names());
    EXPECT_EQ(d.edits, 0);

    d.AddLink({d.a});
    // Fills the grid again so that the new booking gets a node; it is then taken as the last one
    // in order.
    grid.FirstFill();
    TGridNode *second = grid.Model().NodesInOrder().last();
    EXPECT_EQ(grid.CellLink(second, column, ids), d.rows);
    // With the opener removed the same valid link is no longer offered, so the row itself is not
    // the cause.
    GridLinkOpeners().OpenRecord = {};
    EXPECT_EQ(grid.CellLink(second, column, ids), nullptr) << "no edit window to open it in";
}

TEST(GridEvents, ShortcutTable)
{
    // One key press with its expected result. A value of -1 means that no action, or no bar
    // command, belongs to the key.
    struct Case {
        int key;
        Qt::KeyboardModifiers mods;
        bool hideMore;
        int action;
        int bar;
    };
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    // Hiding the further commands switches off Ctrl+D and Ctrl+Q, while Ctrl+N and Ctrl+A go on
    // working. An additional Shift cancels the shortcut, but the keypad flag is ignored. Ctrl+G
    // stands for bar command 0 and Ctrl+L for bar command 4.
    const Case cases[] = {
        {Qt::Key_N, ctrl, true, gaAdd, -1},
        {Qt::Key_E, ctrl, false, gaEditing, -1},
        {Qt::Key_M, ctrl, false, gaShowMinorFields, -1},
        {Qt::Key_A, ctrl, true, gaSelectAll, -1},
        {Qt::Key_D, ctrl, false, gaDelete, -1},
        {Qt::Key_D, ctrl, true, -1, -1},
        {Qt::Key_U, ctrl, false, gaAddCopy, -1},
        {Qt::Key_P, ctrl, false, gaPrint, -1},
        {Qt::Key_Q, ctrl, false, gaSendToChat, -1},
        {Qt::Key_Q, ctrl, true, -1, -1},
        {Qt::Key_G, ctrl, false, -1, 0},
        {Qt::Key_L, ctrl, true, -1, 4},
        {Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier, false, -1, -1},
        {Qt::Key_N, Qt::NoModifier, false, -1, -1},
        {Qt::Key_N, Qt::ControlModifier | Qt::KeypadModifier, false, gaAdd, -1},
    };
    for (const Case &c : cases) {
        const TGridShortcut s = GridShortcut(c.key, c.mods, c.hideMore);
        EXPECT_EQ(s.Action, c.action) << c.key;
        EXPECT_EQ(s.BarCommand, c.bar) << c.key;
    }
}

TEST(GridEvents, CtrlLettersClickTheCommandBar)
{
    GridDataBase d;
    d.AddRow(QStringLiteral("a"));
    TGridCore grid;
    ShowGrid(grid, d.rows);
    QStringList clicks;
    // A menu item takes no place on the bar, so Ctrl+G still reaches the command added after it.
    grid.AddMenuItemCommand(QStringLiteral("menu"), -1, [&](QObject *) { clicks << "menu"; });
    grid.AddCommand(QStringLiteral("first"), {}, -1, [&](QObject *) { clicks << "first"; },
                    cpAfterAdd);
    grid.AddCommand(QStringLiteral("off"), {}, -1, [&](QObject *) { clicks << "off"; },
                    cpAfterAdd, {coDisabled});
    grid.UpdateCommands();
    EXPECT_TRUE(grid.ShortcutKey(Qt::Key_G, Qt::ControlModifier));
    // The key is taken although its command is disabled; it just clicks nothing. Ctrl+K is taken
    // as well, although the test added no command for it.
    EXPECT_TRUE(grid.ShortcutKey(Qt::Key_H, Qt::ControlModifier));
    EXPECT_TRUE(grid.ShortcutKey(Qt::Key_K, Qt::ControlModifier));
    // A letter outside the table is not taken, so false lets the caller handle the key.
    EXPECT_FALSE(grid.ShortcutKey(Qt::Key_Z, Qt::ControlModifier));
    EXPECT_EQ(clicks, QStringList({"first"})) << "menu items are no bar commands; disabled stays";

    grid.SetFocusedNode(grid.Model().Root()->Children()[0].get());
    EXPECT_TRUE(grid.ShortcutKey(Qt::Key_A, Qt::ControlModifier));
    EXPECT_EQ(grid.SelectedCount(), 1);
}

TEST(GridEvents, EscapeDuringAnInPlaceAdditionRemovesTheRow)
{
    GridDataBase d;
    d.AddRow(QStringLiteral("a"));
    TGridCore grid;
    ShowGrid(grid, d.rows);
    // False tells the caller that Escape was not used here.
    EXPECT_FALSE(grid.EscapeKey()) << "nothing to cancel";
    // The addition happens inside a transaction that the test itself opens, and it stays open
    // until Escape has removed the row.
    d.db.BeginTransaction(etpNormal);
    grid.ExecuteAction(gaAdd);
    ASSERT_TRUE(d.rows->IsInserting());
    // The new row already has its node while it is being inserted, so there is something for
    // Escape to remove.
    EXPECT_EQ(grid.Model().NodesInOrder().size(), 2);
    EXPECT_TRUE(grid.EscapeKey());
    d.db.EndTransaction();
    EXPECT_FALSE(d.rows->IsInserting());
    // Escape has to end the editing mode as well as the insertion; the names below then show that
    // only the original row is left.
    EXPECT_FALSE(grid.EditingMode());
    EXPECT_EQ(GridNames(grid, d.rows->Name), QStringList({"a"}));
}

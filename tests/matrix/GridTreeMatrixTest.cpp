// The grid matrix (cells, focus, keys) and the tree matrix (nodes, order,
// expanding, paths).
#include "MatrixTestUtil.h"
#include "matrix/unTreeMatrix.h"

#include <QKeyEvent>

#include <gtest/gtest.h>

namespace {

// Checks how a grid matrix turns pixels, mouse presses and keys into a focused cell, and how the
// tree matrix turns nodes into rows. Tests call the handlers directly on a matrix owned by a host
// and read the resulting state back. The tree gets its rows from its nodes: AddNode places a node
// among its siblings, and expanding or collapsing changes which nodes have a row. The two node
// classes here differ only in type and class name, which is enough to test ordering, searching and
// paths.
class TRoomNode : public TMatrixNode
{
public:
    using TMatrixNode::TMatrixNode;
    QString ClassName() const override { return QStringLiteral("TRoomNode"); }
};

class TPlaceNode : public TMatrixNode
{
public:
    using TMatrixNode::TMatrixNode;
    // This text becomes part of the node's path, so changing it would break the path expected in
    // FindNodesAndPaths.
    QString ClassName() const override { return QStringLiteral("TPlaceNode"); }
};

void Key(TCustomMatrix *AMatrix, int AKey)
{
    int key = AKey;
    AMatrix->ClientKeyDown(key, Qt::NoModifier);
}

TEST(GridMatrix, TableRangeFocusAndPositions)
{
    TMatrixHost<TGridMatrix> host;
    TGridMatrix *m = host.Matrix;
    // The result tells whether anything changed: the same values given again return false.
    EXPECT_TRUE(m->SetTableRange(100, 40, 10, 5, 20, 22));
    EXPECT_FALSE(m->SetTableRange(100, 40, 10, 5, 20, 22));
    // Ten columns of 20 pixels make 200, and five rows of 22 make 110.
    EXPECT_EQ(m->RangeWidth(), 200);
    EXPECT_EQ(m->RangeHeight(), 110);
    // The flag chooses strict lookup: with true a position outside the range gives -1, with false
    // it is clamped to the nearest row or column.
    EXPECT_EQ(m->PosToRow(500, true), -1);
    EXPECT_EQ(m->PosToRow(500, false), 4);
    EXPECT_EQ(m->PosToCol(-5, false), 0);
    EXPECT_EQ(m->PosToCol(-5, true), -1);
    EXPECT_EQ(m->PosToCol(39, true), 1);

    // A press below the last row focuses the last row.
    m->ClientMouseDown(Qt::LeftButton, {}, 45, 500);
    // 45 / 20 gives column 2. The y of 500 lies past the 110 pixels of rows and is clamped to row
    // 4.
    EXPECT_EQ(m->FocusedCol(), 2);
    EXPECT_EQ(m->FocusedRow(), 4);
    // While the button is held the arrows do not move the focus.
    Key(m, Qt::Key_Up);
    EXPECT_EQ(m->FocusedRow(), 4);
    // The release has to come first, since arrow keys are ignored while the button is down.
    m->ClientMouseUp(Qt::LeftButton, {}, 45, 500);
    Key(m, Qt::Key_Down); // already the last row
    EXPECT_EQ(m->FocusedRow(), 4);
    Key(m, Qt::Key_Up);
    EXPECT_EQ(m->FocusedRow(), 3);
    Key(m, Qt::Key_End);
    // Home and End move along the columns and leave the row alone; Right on the last column
    // neither wraps nor moves on.
    EXPECT_EQ(m->FocusedCol(), 9);
    Key(m, Qt::Key_Right);
    EXPECT_EQ(m->FocusedCol(), 9);
    Key(m, Qt::Key_Home);
    EXPECT_EQ(m->FocusedCol(), 0);

    // Fewer rows move the focus onto the last one; none leave no focused row.
    m->SetRowCount(2);
    EXPECT_EQ(m->FocusedRow(), 1);
    m->SetRowCount(0);
    EXPECT_EQ(m->FocusedRow(), -1);
    EXPECT_FALSE(m->HasFocused());
    m->SetColCount(0);
    Key(m, Qt::Key_End);
    // With no columns there is nothing for End to reach, so the focused column is -1, just as the
    // row is.
    EXPECT_EQ(m->FocusedCol(), -1);
}

TEST(GridMatrix, ASelectedLayerHidesTheFocusFrameAndAKeyShowsIt)
{
    TMatrixHost<TGridMatrix> host;
    TGridMatrix *m = host.Matrix;
    m->SetTableRange(100, 40, 10, 5, 20, 22);
    auto *layer = new TLayer;
    layer->SetBoundsRect(QRect(0, 0, 20, 21));
    layer->SetLayers(m->Layers());
    layer->SetSelected(true);
    // The options are bit flags, so only the frame bit is tested and other bits may be set.
    EXPECT_FALSE(m->GridPaintOptions() & gpoFrameFocusedCell);
    Key(m, Qt::Key_Left);
    EXPECT_TRUE(m->GridPaintOptions() & gpoFrameFocusedCell);
}

struct TTreeFixture {
    // The row count is given as 0 because the nodes supply the rows.
    TTreeFixture() { Host.Matrix->SetTableRange(130, 40, 10, 0, 20, 22); }
    TTreeMatrix *M() { return Host.Matrix; }
    // Walks the direct subs of the owner, or of the root when the owner is null. It follows
    // sibling links and not rows, so nodes under a collapsed owner are listed too.
    QStringList Captions(TMatrixNode *AOwner = nullptr)
    {
        QStringList list;
        for (TNode *n = (AOwner ? AOwner : M()->Nodes())->FirstSub(); n; n = n->NextSibling())
            list << static_cast<TMatrixNode *>(n)->Caption();
        return list;
    }
    TMatrixHost<TTreeMatrix> Host;
};

TEST(TreeMatrix, SortKeysOrderSiblingsAndEqualKeysKeepTheirOrder)
{
    TTreeFixture f;
    f.M()->BeginNodesUpdate();
    f.M()->AddNode(nullptr, {}, false, QStringLiteral("b"), QString(), QStringLiteral("B"));
    f.M()->AddNode(nullptr, {}, false, QStringLiteral("a1"), QString(), QStringLiteral("A"));
    f.M()->AddNode(nullptr, {}, false, QStringLiteral("a2"), QString(), QStringLiteral("A"));
    f.M()->EndNodesUpdate();
    // The keys are B, A, A in the order of adding. Both A nodes go before b, and a1 stays ahead of
    // a2 because it was added first.
    EXPECT_EQ(f.Captions(), QStringList({"a1", "a2", "b"}));
    EXPECT_EQ(f.M()->RowCount(), 3);
}

TEST(TreeMatrix, NodesOfDifferentClassesCompareTheirCaptionsNaturally)
{
    TTreeFixture f;
    f.M()->AddNode(nullptr, MatrixNodeClassOf<TRoomNode>(), false, QStringLiteral("Room 10"),
                   QString(), QStringLiteral("z"));
    f.M()->AddNode(nullptr, MatrixNodeClassOf<TPlaceNode>(), false, QStringLiteral("Room 9"),
                   QString(), QStringLiteral("a"));
    // Character by character "Room 10" would come first, since 1 sorts before 9; compared as
    // numbers, 9 precedes 10.
    EXPECT_EQ(f.Captions(), QStringList({"Room 9", "Room 10"}));
    // A category of another class stays before a new node, whatever the captions.
    TMatrixNode *category =
        f.M()->AddNode(f.M()->Nodes(), {}, true, QStringLiteral("Я"), QString(), QString());
    f.M()->AddNode(category, {}, true, QStringLiteral("Я"), QString(), QString());
    f.M()->AddNode(category, MatrixNodeClassOf<TRoomNode>(), false, QStringLiteral("A"),
                   QString(), QStringLiteral("a"));
    // By caption the Latin "A" would sort before the Cyrillic "Я", so only the category rule
    // explains this order.
    EXPECT_EQ(f.Captions(category), QStringList({"Я", "A"}));
}

TEST(TreeMatrix, ExpandingCollapsingAndTheCorner)
{
    TTreeFixture f;
    TTreeMatrix *m = f.M();
    m->BeginNodesUpdate();
    TMatrixNode *floor1 = m->AddNode(nullptr, {}, true, "Этаж 1", "F1", "1");
    TMatrixNode *floor2 = m->AddNode(nullptr, {}, true, "Этаж 2", "F2", "2");
    for (int i = 1; i <= 3; ++i) {
        m->AddNode(floor1, MatrixNodeClassOf<TRoomNode>(), false, QString("10%1").arg(i),
                   QString("R1%1").arg(i), QString::number(i));
        m->AddNode(floor2, MatrixNodeClassOf<TRoomNode>(), false, QString("20%1").arg(i),
                   QString("R2%1").arg(i), QString::number(i));
    }
    m->EndNodesUpdate();
    EXPECT_EQ(m->RowCount(), 2); // categories start collapsed
    floor1->SetExpanded(true);
    EXPECT_EQ(m->RowCount(), 5);
    // Floor 1 takes row 0 and its rooms rows 1 to 3, which pushes floor 2 from row 1 to row 4.
    EXPECT_EQ(m->VisibleNodes(4), floor2);
    EXPECT_EQ(floor2->RowIndex(), 4);
    floor1->SetExpanded(false);
    EXPECT_EQ(m->RowCount(), 2);
    EXPECT_EQ(floor2->RowIndex(), 1);

    // The corner: everything collapsed expands all; again collapses all.
    m->CornerMouseDown(Qt::LeftButton, {}, 5, 5);
    // Two floors and six rooms make 8 rows.
    EXPECT_EQ(m->RowCount(), 8);
    m->CornerMouseDown(Qt::LeftButton, {}, 5, 5);
    EXPECT_EQ(m->RowCount(), 2);

    // A click on a row header with subs toggles it.
    m->LeftFixedMouseDown(Qt::LeftButton, {}, 10, 22 + 5);
    EXPECT_TRUE(floor2->Expanded());
    EXPECT_EQ(m->RowCount(), 5);
}

TEST(TreeMatrix, FindNodesAndPaths)
{
    TTreeFixture f;
    TTreeMatrix *m = f.M();
    TMatrixNode *floor = m->AddNode(nullptr, {}, true, "Этаж 1", "F1", "1");
    TMatrixNode *room = m->AddNode(floor, MatrixNodeClassOf<TRoomNode>(), false, "101", "R1", "1");
    TMatrixNode *place =
        m->AddNode(room, MatrixNodeClassOf<TPlaceNode>(), false, "Место 1", "P1", "1");
    // The flag decides whether the search goes below the direct subs. The place lies under the
    // room, so only the deep search from the floor finds it.
    EXPECT_EQ(m->FindNodeEx(floor, false, {}, "P1", QString()), nullptr);
    EXPECT_EQ(m->FindNodeEx(floor, true, {}, "P1", QString()), place);
    // An empty class, id or caption puts no limit on the search, so here the caption alone
    // decides.
    EXPECT_EQ(m->FindNode({}, QString(), "101"), room);
    EXPECT_EQ(m->FindNode(MatrixNodeClassOf<TPlaceNode>(), "R1", QString()), nullptr);
    // A class also matches the classes derived from it: the room is found as a TMatrixNode, but
    // not as a TPlaceNode.
    EXPECT_EQ(m->FindNode(MatrixNodeClassOf<TMatrixNode>(), "R1", QString()), room);

    // Each level adds caption, class name and id, joined by dots, from the root down. The root's
    // caption and id are empty, which gives the leading dot and the double dot before the floor.
    EXPECT_EQ(place->Path(), QStringLiteral(
                                 ".TMatrixNode..Этаж 1.TMatrixNode.F1.101.TRoomNode.R1.Место "
                                 "1.TPlaceNode.P1"));
    EXPECT_TRUE(room->Path().startsWith(QLatin1Char('.')));

    QStringList collapsed;
    m->GetCollapsedNodes(collapsed);
    // Not only categories are listed: the room counts because it has a sub and is not expanded.
    // The place has no subs and is left out.
    EXPECT_EQ(collapsed, QStringList({floor->Path(), room->Path()}));
    // After a refill the same rows have the same paths.
    floor->Clear();
    TMatrixNode *again = m->AddNode(floor, MatrixNodeClassOf<TRoomNode>(), false, "101", "R1", "1");
    // Collapsed nodes are remembered as path text, not as pointers, so the list stays usable after
    // the nodes are replaced. The new room matches by caption, class and id although it has no
    // subs yet.
    EXPECT_TRUE(m->WasNodeCollapsed(collapsed, again));
    EXPECT_FALSE(m->WasNodeCollapsed(collapsed, nullptr));
}

} // namespace

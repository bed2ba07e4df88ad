/*
 * Checks a tree view whose nodes carry a check state, a bold mark and an enabled flag. Tree builds
 * a shown view with five nodes and collects the nodes passed to OnClickCheck, while UserToggle and
 * Key play the user's part. Changes made through the view's setters apply silently and also work
 * on disabled nodes. A user's change first has to pass the rules for disabled nodes, may spread to
 * the other selected ones, and then raises OnClickCheck. Events are sent synchronously, so results
 * can be read straight after.
 */
#include "controls/widgets/baPlatform.h"
#include "controls/widgets/baTreeViewEx.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

namespace
{

// The view owns the items, so the raw pointers in Nodes, Child and Clicked are valid only as long
// as View lives.
struct Tree {
    Tree()
    {
        View.resize(200, 300);
        View.SetCheckboxes(true);
        for (const char *name : {"one", "two", "three", "four"}) {
            auto *node = new QTreeWidgetItem(&View, QStringList{QString::fromUtf8(name)});
            Nodes.append(node);
        }
        // The child hangs under the first node, so the order from top to bottom is one, child,
        // two, three, four.
        Child = new QTreeWidgetItem(Nodes[0], QStringList{QStringLiteral("child")});
        View.OnClickCheck = [this](TTreeViewEx *, QTreeWidgetItem *ANode) {
            Clicked.append(ANode);
        };
        View.show();
        // Lets the pending show and layout events run, so that row rectangles and the viewport
        // size are settled before a test uses them.
        QApplication::processEvents();
    }
    // What the view's check box does on a click: the item's check state changes.
    void UserToggle(QTreeWidgetItem *ANode)
    {
        // Writes to the item instead of calling SetNodeChecked, because the view treats a change
        // arriving this way as the user's and applies the rules for users to it.
        ANode->setCheckState(0, ANode->checkState(0) == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    }
    void Key(int AKey, Qt::KeyboardModifiers AMods = Qt::NoModifier)
    {
        QKeyEvent e(QEvent::KeyPress, AKey, AMods);
        QApplication::sendEvent(&View, &e);
    }
    TTreeViewEx View;
    QList<QTreeWidgetItem *> Nodes;
    QTreeWidgetItem *Child;
    QList<QTreeWidgetItem *> Clicked;
};

} // namespace

// The view keeps its own state for each node beside Qt's check role. Hidden and none both leave
// the role empty, yet GetNodeState tells them apart, and turning check boxes off clears the role
// while the states stay. Turning them on again rebuilds the roles from those states.
TEST(TreeViewEx, StatesLiveInTheNodesWhateverTheLook)
{
    Tree t;
    EXPECT_EQ(t.View.GetNodeState(t.Child), cbsUnchecked); // new nodes start unchecked
    EXPECT_EQ(t.Nodes[1]->checkState(0), Qt::Unchecked);
    t.View.SetNodeChecked(t.Nodes[1], true);
    t.View.SetNodeState(t.Nodes[2], cbsHidden);
    t.View.SetNodeState(t.Nodes[3], cbsNone);
    t.View.SetNodeBold(t.Nodes[1], true);
    EXPECT_TRUE(t.Clicked.isEmpty()); // code raises no check click
    EXPECT_EQ(t.View.CheckedCount(), 1);
    EXPECT_EQ(t.Nodes[1]->checkState(0), Qt::Checked);
    EXPECT_FALSE(t.Nodes[2]->data(0, Qt::CheckStateRole).isValid()); // no visible box
    EXPECT_FALSE(t.Nodes[3]->data(0, Qt::CheckStateRole).isValid());

    t.View.SetCheckboxes(false);
    EXPECT_FALSE(t.Nodes[1]->data(0, Qt::CheckStateRole).isValid());
    t.View.SetCheckboxes(true);
    struct Want {
        QTreeWidgetItem *Node;
        TTVCheckBoxState State;
        bool Bold;
    };
    // None of these values may change through switching the check boxes off and on.
    for (const Want &w : {Want{t.Nodes[0], cbsUnchecked, false}, Want{t.Nodes[1], cbsChecked, true},
                          Want{t.Nodes[2], cbsHidden, false}, Want{t.Nodes[3], cbsNone, false}}) {
        EXPECT_EQ(t.View.GetNodeState(w.Node), w.State) << w.Node->text(0).toStdString();
        EXPECT_EQ(t.View.GetNodeBold(w.Node), w.Bold) << w.Node->text(0).toStdString();
    }
    EXPECT_EQ(t.Nodes[1]->checkState(0), Qt::Checked);

    // Saved states go back in node order, as far as both lists go.
    const QList<TNodeSaveState> saved = t.View.SaveNodeStates();
    // The child counts as well: four top nodes and one child make five.
    ASSERT_EQ(saved.size(), 5);
    t.View.SetNodeChecked(t.Nodes[1], false);
    t.View.SetNodeBold(t.Nodes[1], false);
    // Three entries are just enough to reach Nodes[1], because the child takes the second place. A
    // list cut to two would leave it unchecked.
    t.View.RestoreNodeStates(saved.mid(0, 3)); // one, child, two
    EXPECT_TRUE(t.View.GetNodeChecked(t.Nodes[1]));
    EXPECT_TRUE(t.View.GetNodeBold(t.Nodes[1]));
}

// Without the option, a user's toggle of a disabled node is undone and raises no click; with it,
// the toggle stands and raises one.
TEST(TreeViewEx, UsersCannotCheckDisabledNodes)
{
    struct Case {
        bool CheckingForDisabled;
        bool Checked;
        int Clicks;
    };
    for (const Case &c : {Case{false, false, 0}, Case{true, true, 1}}) {
        Tree t;
        t.View.SetOptionsEx(c.CheckingForDisabled ? TTreeViewOptionsEx(tvoCheckingForDisabled)
                                                  : TTreeViewOptionsEx());
        t.View.SetNodeEnabled(t.Nodes[1], false);
        t.UserToggle(t.Nodes[1]);
        EXPECT_EQ(t.View.GetNodeChecked(t.Nodes[1]), c.Checked);
        // The item's own mark is compared as well, since a refused toggle has already changed it
        // and the view must set it back to match the stored state.
        EXPECT_EQ(t.Nodes[1]->checkState(0), c.Checked ? Qt::Checked : Qt::Unchecked);
        EXPECT_EQ(t.Clicked.size(), c.Clicks);
        t.View.setCurrentItem(t.Nodes[1]);
        t.Key(Qt::Key_Space);
        // Both rows end unchecked, for different reasons: without the option the space key is
        // refused and the node stays as it was, with it the key clears the mark set by the toggle.
        EXPECT_EQ(t.View.GetNodeChecked(t.Nodes[1]), false);
        // Code still checks it.
        t.View.SetNodeChecked(t.Nodes[1], true);
        EXPECT_TRUE(t.View.GetNodeChecked(t.Nodes[1]));
    }
}

// Spreading needs both the option and a selection mode that allows several nodes. Disabled nodes
// are passed over unless tvoCheckingForDisabled is set too, and the unselected Nodes[1] stays
// unchecked in every row.
TEST(TreeViewEx, CheckingASelectedNodeChecksTheOtherSelectedOnes)
{
    struct Case {
        TTreeViewOptionsEx Options;
        QAbstractItemView::SelectionMode Mode;
        bool OthersChecked, DisabledChecked;
    };
    const Case cases[] = {
        {tvoSetCheckedToAllSelected, QAbstractItemView::ExtendedSelection, true, false},
        {tvoSetCheckedToAllSelected | tvoCheckingForDisabled, QAbstractItemView::ExtendedSelection,
         true, true},
        {{}, QAbstractItemView::ExtendedSelection, false, false},
        {tvoSetCheckedToAllSelected, QAbstractItemView::SingleSelection, false, false},
    };
    for (const Case &c : cases) {
        Tree t;
        t.View.SetOptionsEx(c.Options);
        t.View.setSelectionMode(c.Mode);
        t.View.SetNodeEnabled(t.Nodes[3], false);
        for (int i : {0, 2, 3})
            t.Nodes[i]->setSelected(true);
        t.UserToggle(t.Nodes[0]);
        EXPECT_TRUE(t.View.GetNodeChecked(t.Nodes[0]));
        EXPECT_EQ(t.View.GetNodeChecked(t.Nodes[2]), c.OthersChecked);
        EXPECT_EQ(t.View.GetNodeChecked(t.Nodes[3]), c.DisabledChecked);
        EXPECT_FALSE(t.View.GetNodeChecked(t.Nodes[1])); // not selected
        // The other nodes follow silently; only the node the user toggled is reported, so a
        // handler has to look up the rest itself.
        ASSERT_EQ(t.Clicked.size(), 1);
        EXPECT_EQ(t.Clicked[0], t.Nodes[0]);
    }
}

// Space toggles, while Ctrl+T sets the mark and Ctrl+U clears it, both only with
// tvoExtendedKeyCombinations.
TEST(TreeViewEx, KeysCheckTheSelectedNode)
{
    Tree t;
    t.View.setCurrentItem(t.Nodes[2]);
    t.Key(Qt::Key_Space);
    EXPECT_TRUE(t.View.GetNodeChecked(t.Nodes[2]));
    t.Key(Qt::Key_Space);
    EXPECT_FALSE(t.View.GetNodeChecked(t.Nodes[2]));
    EXPECT_EQ(t.Clicked.size(), 2);

    t.Key(Qt::Key_T, Qt::ControlModifier); // without the option
    EXPECT_FALSE(t.View.GetNodeChecked(t.Nodes[2]));
    t.View.SetOptionsEx(tvoExtendedKeyCombinations);
    t.Key(Qt::Key_T, Qt::ControlModifier);
    EXPECT_TRUE(t.View.GetNodeChecked(t.Nodes[2]));
    t.Key(Qt::Key_T, Qt::ControlModifier);
    EXPECT_TRUE(t.View.GetNodeChecked(t.Nodes[2]));
    t.Key(Qt::Key_U, Qt::ControlModifier);
    EXPECT_FALSE(t.View.GetNodeChecked(t.Nodes[2]));
    // Two clicks come from the space key, two from Ctrl+T and one from Ctrl+U. The second Ctrl+T
    // counts although the node was already checked; the one sent without the option does not.
    EXPECT_EQ(t.Clicked.size(), 5);
}

TEST(TreeViewEx, DoubleClicksOnNodesOnlyAndHints)
{
    Tree t;
    int doubleClicks = 0;
    t.View.OnDblClick = [&](TTreeViewEx *) { ++doubleClicks; };
    // Sends a press before the double click, because Qt's item views compare the double-clicked
    // item with the one pressed last. The events go to the viewport, which is where an item view
    // receives its mouse input.
    auto dbl = [&](QPoint APos) {
        QMouseEvent press(QEvent::MouseButtonPress, APos, t.View.viewport()->mapToGlobal(APos),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(t.View.viewport(), &press);
        QMouseEvent e(QEvent::MouseButtonDblClick, APos, t.View.viewport()->mapToGlobal(APos),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(t.View.viewport(), &e);
    };
    const QRect row = t.View.visualItemRect(t.Nodes[3]);
    dbl(QPoint(row.center().x(), t.View.viewport()->height() - 3)); // below the last node
    EXPECT_EQ(doubleClicks, 0);
    dbl(row.center());
    EXPECT_EQ(doubleClicks, 1);
    EXPECT_EQ(t.View.currentItem(), t.Nodes[3]);

    // The handler returns its text through the ATip reference, and that text becomes the hint.
    t.View.OnInfoTip = [](TTreeViewEx *, QTreeWidgetItem *ANode, QString &ATip) {
        ATip = QStringLiteral("about ") + ANode->text(0);
    };
    THintInfo info;
    QPoint at;
    ASSERT_TRUE(t.View.GetNodeHint(row.center(), info, at));
    EXPECT_EQ(info.HintStr, QStringLiteral("about four"));
    // GetNodeHint takes a point in viewport coordinates but answers in screen coordinates. If the
    // row began at (100, 200) on the screen, the hint would go to (112, 216), and the cursor
    // rectangle would cover the row.
    const QPoint topLeft = t.View.viewport()->mapToGlobal(row.topLeft());
    EXPECT_EQ(info.CursorRect, QRect(topLeft, row.size()));
    EXPECT_EQ(at, topLeft + QPoint(12, 16));
    // Over the empty space below the last node there is no hint, even with a handler set.
    EXPECT_FALSE(t.View.GetNodeHint(QPoint(5, t.View.viewport()->height() - 3), info, at));
}

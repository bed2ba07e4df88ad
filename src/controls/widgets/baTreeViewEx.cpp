/*
 * Extends Qt's tree widget with check states of its own, bold and disabled nodes, and hints
 * supplied by a handler. A node's state lives in CheckStateRole, and ShowState mirrors it into
 * Qt's check role, which draws the box. A user's click travels the other way: Qt changes its role,
 * ItemChanged copies the value back and CheckClick reports it. FManualState separates the two
 * directions, so code that writes to nodes holds a TManualState meanwhile. Keys skip ItemChanged
 * and call CheckClick themselves.
 */
#include "controls/widgets/baTreeViewEx.h"

#include "controls/paint/baColors.h"
#include "controls/widgets/baPlatform.h"

#include <QApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QScreen>
#include <QToolTip>
#include <QTreeWidgetItemIterator>

namespace
{

// How far below a rectangle's top a hint stands: the height of the pointer.
constexpr int CursorHeight = 16;

// Sets a value as code does, so that the change is not taken for a user's.
class TManualState
{
public:
    // The old value is kept and put back rather than cleared, because the guards nest:
    // SetNodeState holds one while ShowState takes another, and the flag must stay set until the
    // outer one ends.
    explicit TManualState(bool &AFlag) : FFlag(AFlag), FOld(AFlag) { FFlag = true; }
    ~TManualState() { FFlag = FOld; }

private:
    bool &FFlag;
    bool FOld;
};

} // namespace

TTreeViewEx::TTreeViewEx(QWidget *AParent) : QTreeWidget(AParent)
{
    setHeaderHidden(true);
    setColumnCount(1);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The selection stays visible without the focus.
    QPalette p = palette();
    for (QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
        p.setColor(QPalette::Inactive, role, p.color(QPalette::Active, role));
    setPalette(p);
    // itemChanged also fires for fonts, colours, flags and data set by code, which is why
    // ItemChanged filters so strictly.
    connect(this, &QTreeWidget::itemChanged, this, &TTreeViewEx::ItemChanged);
    connect(model(), &QAbstractItemModel::rowsInserted, this, &TTreeViewEx::RowsInserted);
}

QList<QTreeWidgetItem *> TTreeViewEx::AllNodes() const
{
    QList<QTreeWidgetItem *> nodes;
    // Walks parents before their children. SaveNodeStates and RestoreNodeStates rely on this fixed
    // order. The iterator takes a non-const tree, hence the cast; nothing is modified.
    for (QTreeWidgetItemIterator it(const_cast<TTreeViewEx *>(this)); *it; ++it)
        nodes.append(*it);
    return nodes;
}

void TTreeViewEx::SetCheckboxes(bool AValue)
{
    if (FCheckboxes == AValue)
        return;
    FCheckboxes = AValue;
    // ShowState touches Qt's role and flags but not the stored state, so states survive switching
    // the boxes off and on.
    for (QTreeWidgetItem *node : AllNodes())
        ShowState(node);
}

TTVCheckBoxState TTreeViewEx::GetNodeState(const QTreeWidgetItem *ANode) const
{
    // A node without a stored state reads as 0, and the mask keeps the result within 0 to 3.
    return TTVCheckBoxState(ANode->data(0, CheckStateRole).toInt() & 3);
}

void TTreeViewEx::SetNodeState(QTreeWidgetItem *ANode, TTVCheckBoxState AValue)
{
    // The isValid test matters for the value 0: a node that has never had a state reads as 0 too,
    // yet the first assignment must still be stored.
    if (GetNodeState(ANode) == AValue && ANode->data(0, CheckStateRole).isValid())
        return;
    TManualState manual(FManualState);
    ANode->setData(0, CheckStateRole, int(AValue));
    ShowState(ANode);
}

bool TTreeViewEx::GetNodeChecked(const QTreeWidgetItem *ANode) const
{
    return GetNodeState(ANode) == cbsChecked;
}

void TTreeViewEx::SetNodeChecked(QTreeWidgetItem *ANode, bool AValue)
{
    SetNodeState(ANode, AValue ? cbsChecked : cbsUnchecked);
}

bool TTreeViewEx::GetNodeBold(const QTreeWidgetItem *ANode) const
{
    return ANode->font(0).bold();
}

void TTreeViewEx::SetNodeBold(QTreeWidgetItem *ANode, bool AValue)
{
    if (GetNodeBold(ANode) == AValue)
        return;
    TManualState manual(FManualState);
    QFont font = ANode->font(0);
    font.setBold(AValue);
    ANode->setFont(0, font);
}

bool TTreeViewEx::GetNodeEnabled(const QTreeWidgetItem *ANode) const
{
    // A node on which the role was never set counts as enabled.
    return ANode->data(0, NodeEnabledRole).toBool() || !ANode->data(0, NodeEnabledRole).isValid();
}

void TTreeViewEx::SetNodeEnabled(QTreeWidgetItem *ANode, bool AValue)
{
    TManualState manual(FManualState);
    ANode->setData(0, NodeEnabledRole, AValue);
    // An empty variant removes the node's own colour, so the palette applies again. The item flags
    // are not touched: a disabled node can still be selected, and the refusal to check it comes
    // from CanBeChecked.
    if (AValue)
        ANode->setData(0, Qt::ForegroundRole, QVariant());
    else
        ANode->setForeground(0, ToQColor(clGrayText));
}

bool TTreeViewEx::CanBeChecked(const QTreeWidgetItem *ANode) const
{
    return (FOptionsEx & tvoCheckingForDisabled) || GetNodeEnabled(ANode);
}

int TTreeViewEx::CheckedCount() const
{
    int count = 0;
    for (const QTreeWidgetItem *node : AllNodes())
        if (GetNodeChecked(node))
            ++count;
    return count;
}

QList<TNodeSaveState> TTreeViewEx::SaveNodeStates() const
{
    QList<TNodeSaveState> states;
    for (const QTreeWidgetItem *node : AllNodes())
        states.append({GetNodeBold(node), GetNodeState(node)});
    return states;
}

void TTreeViewEx::RestoreNodeStates(const QList<TNodeSaveState> &AStates)
{
    const QList<QTreeWidgetItem *> nodes = AllNodes();
    // States are matched by position, not by node, so the tree must have the same nodes in the
    // same order as when they were saved. With differing counts the surplus on either side is
    // ignored.
    for (qsizetype i = 0; i < qMin(nodes.size(), AStates.size()); ++i) {
        SetNodeBold(nodes[i], AStates[i].Bold);
        SetNodeState(nodes[i], AStates[i].CheckState);
    }
}

void TTreeViewEx::ShowState(QTreeWidgetItem *ANode)
{
    TManualState manual(FManualState);
    const TTVCheckBoxState state = GetNodeState(ANode);
    // The two plain states get a box; the remaining values take it away, as Qt draws none once its
    // check role is empty.
    if (FCheckboxes && (state == cbsUnchecked || state == cbsChecked)) {
        ANode->setFlags(ANode->flags() | Qt::ItemIsUserCheckable);
        ANode->setCheckState(0, state == cbsChecked ? Qt::Checked : Qt::Unchecked);
    } else {
        ANode->setFlags(ANode->flags() & ~Qt::ItemIsUserCheckable);
        ANode->setData(0, Qt::CheckStateRole, QVariant());
    }
}

void TTreeViewEx::RowsInserted(const QModelIndex &AParent, int AFirst, int ALast)
{
    if (!FCheckboxes)
        return;
    // Gives null for the invalid index that stands for the root, and the rows are then top-level
    // items.
    QTreeWidgetItem *parent = itemFromIndex(AParent);
    for (int row = AFirst; row <= ALast; ++row) {
        QTreeWidgetItem *node = parent ? parent->child(row) : topLevelItem(row);
        if (!node)
            continue;
        // A node may arrive with children already attached, and the signal names just the top
        // rows. The list grows while it is walked by index, which reaches each descendant.
        QList<QTreeWidgetItem *> subtree{node};
        for (qsizetype i = 0; i < subtree.size(); ++i) {
            for (int c = 0; c < subtree[i]->childCount(); ++c)
                subtree.append(subtree[i]->child(c));
            // A state set before insertion is kept.
            if (!subtree[i]->data(0, CheckStateRole).isValid())
                SetNodeState(subtree[i], cbsUnchecked);
        }
    }
}

void TTreeViewEx::ItemChanged(QTreeWidgetItem *ANode, int AColumn)
{
    if (FManualState || AColumn != 0 || !FCheckboxes)
        return;
    const QVariant shown = ANode->data(0, Qt::CheckStateRole);
    if (!shown.isValid())
        return;
    // Qt's partly checked value would count as unchecked here.
    const TTVCheckBoxState wanted = shown.toInt() == Qt::Checked ? cbsChecked : cbsUnchecked;
    // Changes of text, font or colour end here, since the box still agrees with the stored state.
    if (wanted == GetNodeState(ANode))
        return;
    if (!CanBeChecked(ANode)) {
        ShowState(ANode); // refused: the user cannot check a disabled node
        return;
    }
    {
        // The guard's block closes before CheckClick, so the OnClickCheck handler runs with the
        // flag back at its former value.
        TManualState manual(FManualState);
        ANode->setData(0, CheckStateRole, int(wanted));
    }
    CheckClick(ANode);
}

void TTreeViewEx::CheckClick(QTreeWidgetItem *ANode)
{
    if (selectionMode() != QAbstractItemView::SingleSelection &&
        selectionMode() != QAbstractItemView::NoSelection &&
        (FOptionsEx & tvoSetCheckedToAllSelected) && ANode->isSelected()) {
        const bool checked = GetNodeChecked(ANode);
        // The other nodes are set through SetNodeChecked, whose guard keeps ItemChanged quiet:
        // with three nodes selected, one click changes up to three states but calls OnClickCheck
        // once, for the clicked node.
        for (QTreeWidgetItem *other : selectedItems())
            if (other != ANode && CanBeChecked(other))
                SetNodeChecked(other, checked);
    }
    if (OnClickCheck)
        OnClickCheck(this, ANode);
}

void TTreeViewEx::keyPressEvent(QKeyEvent *AEvent)
{
    QTreeWidgetItem *node = currentItem();
    if (FCheckboxes && node) {
        // The keypad bit is dropped so that it does not spoil the comparisons with exact
        // modifiers.
        const Qt::KeyboardModifiers mods = AEvent->modifiers() & ~Qt::KeypadModifier;
        if (AEvent->key() == Qt::Key_Space && mods == Qt::NoModifier) {
            if (CanBeChecked(node)) {
                SetNodeChecked(node, !GetNodeChecked(node));
                CheckClick(node);
            }
            // The key is consumed even when the node refuses; passed on, it would reach Qt's own
            // handling of Space.
            AEvent->accept();
            return;
        }
        if ((FOptionsEx & tvoExtendedKeyCombinations) && mods == Qt::ControlModifier &&
            (AEvent->key() == Qt::Key_T || AEvent->key() == Qt::Key_U)) {
            if (CanBeChecked(node)) {
                // Ctrl+T checks and Ctrl+U unchecks. CheckClick follows even if the node had that
                // state already, so that the rest of the selection is brought into line.
                SetNodeChecked(node, AEvent->key() == Qt::Key_T);
                CheckClick(node);
            }
            AEvent->accept();
            return;
        }
    }
    QTreeWidget::keyPressEvent(AEvent);
}

void TTreeViewEx::mousePressEvent(QMouseEvent *AEvent)
{
    QTreeWidget::mousePressEvent(AEvent);
    // Looked up after Qt's handling, which may have changed the selection or, through connected
    // slots, the tree.
    if (QTreeWidgetItem *node = itemAt(AEvent->position().toPoint()); node && !node->isSelected())
        setCurrentItem(node);
}

void TTreeViewEx::mouseDoubleClickEvent(QMouseEvent *AEvent)
{
    QTreeWidget::mouseDoubleClickEvent(AEvent);
    if (itemAt(AEvent->position().toPoint()) && OnDblClick)
        OnDblClick(this);
}

void TTreeViewEx::DoInfoTip(QTreeWidgetItem *ANode, QString &AInfoTip)
{
    if (OnInfoTip)
        OnInfoTip(this, ANode, AInfoTip);
}

bool TTreeViewEx::GetNodeHint(const QPoint &AViewportPos, THintInfo &AInfo, QPoint &AHintPos)
{
    QTreeWidgetItem *node = itemAt(AViewportPos);
    if (!node)
        return false;
    QString text = node->text(0);
    // The handler starts from the node's caption and may replace it; emptying it suppresses the
    // hint.
    DoInfoTip(node, text);
    if (text.isEmpty())
        return false;
    AInfo.HintStr = text;
    QRect rect = visualItemRect(node);
    // With row selection the hint belongs to the full width of the row, not just to the caption.
    if (FRowSelect) {
        rect.setLeft(0);
        rect.setRight(viewport()->width() - 1);
    }
    const QPoint global = viewport()->mapToGlobal(AViewportPos);
    AHintPos = global + QPoint(0, CursorHeight);
    if (rect.contains(AViewportPos)) {
        const QRect screenRect(viewport()->mapToGlobal(rect.topLeft()), rect.size());
        AInfo.CursorRect = screenRect;
        // Inside the node the hint is tied to the node, not to the pointer: a node at 100,200 on
        // the screen gets it at 112,216.
        AHintPos = QPoint(screenRect.left() + 12, screenRect.top() + CursorHeight);
    }
    AInfo.CursorPos = global;
    const QScreen *s = screen();
    AInfo.HintMaxWidth = s ? s->geometry().width() / 2 : 0;
    return true;
}

bool TTreeViewEx::viewportEvent(QEvent *AEvent)
{
    if (AEvent->type() == QEvent::ToolTip && OnInfoTip) {
        const auto *help = static_cast<QHelpEvent *>(AEvent);
        THintInfo info;
        QPoint at;
        if (GetNodeHint(help->pos(), info, at))
            QToolTip::showText(at, info.HintStr, viewport(),
                               info.CursorRect.isNull()
                                   ? QRect()
                                   : QRect(viewport()->mapFromGlobal(info.CursorRect.topLeft()),
                                           info.CursorRect.size()));
        else
            QToolTip::hideText();
        // Reported as handled even without a hint, so Qt does not go on to show a tooltip of its
        // own.
        return true;
    }
    return QTreeWidget::viewportEvent(AEvent);
}

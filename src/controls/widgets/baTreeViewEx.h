#pragma once
// The tree view of the toolkit: nodes with a check box of four states, bold
// nodes, disabled nodes that the user cannot check, checking of all selected
// nodes at once and node hints. The states live in the nodes' item data, so
// they outlast any change of the view's look.
#include <QFlags>
#include <QTreeWidget>

#include <functional>

struct THintInfo;

// The check box of a node.
enum TTVCheckBoxState {
    cbsNone = 0, // no check box
    cbsUnchecked = 1,
    cbsChecked = 2,
    cbsHidden = 3, // a state without a visible box
};

enum TTreeViewOptionEx {
    tvoSetCheckedToAllSelected = 0x1, // checking a selected node checks all selected nodes alike
    tvoCheckingForDisabled = 0x2,     // disabled nodes may be checked
    tvoExtendedKeyCombinations = 0x4, // Ctrl+T checks and Ctrl+U unchecks the selected node
};
Q_DECLARE_FLAGS(TTreeViewOptionsEx, TTreeViewOptionEx)
Q_DECLARE_OPERATORS_FOR_FLAGS(TTreeViewOptionsEx)

struct TNodeSaveState {
    bool Bold = false;
    TTVCheckBoxState CheckState = cbsNone;
};

class TTreeViewEx : public QTreeWidget
{
    Q_OBJECT
public:
    using TTVCheckedEvent = std::function<void(TTreeViewEx *ASender, QTreeWidgetItem *ANode)>;
    using TTVInfoTipEvent =
        std::function<void(TTreeViewEx *ASender, QTreeWidgetItem *ANode, QString &AInfoTip)>;
    using TTVNotifyEvent = std::function<void(TTreeViewEx *ASender)>;

    // The item data roles of the state and of a disabled node (column 0).
    static constexpr int CheckStateRole = Qt::UserRole + 0x100;
    static constexpr int NodeEnabledRole = Qt::UserRole + 0x101;

    explicit TTreeViewEx(QWidget *AParent = nullptr);

    // Nodes added while check boxes are on start unchecked.
    bool Checkboxes() const { return FCheckboxes; }
    void SetCheckboxes(bool AValue);
    TTreeViewOptionsEx OptionsEx() const { return FOptionsEx; }
    void SetOptionsEx(TTreeViewOptionsEx AValue) { FOptionsEx = AValue; }
    // Hints and their rectangles cover the whole row rather than the node's text.
    bool RowSelect() const { return FRowSelect; }
    void SetRowSelect(bool AValue) { FRowSelect = AValue; }

    TTVCheckBoxState GetNodeState(const QTreeWidgetItem *ANode) const;
    // Sets the state as code does: no check click follows.
    void SetNodeState(QTreeWidgetItem *ANode, TTVCheckBoxState AValue);
    bool GetNodeChecked(const QTreeWidgetItem *ANode) const;
    void SetNodeChecked(QTreeWidgetItem *ANode, bool AValue);
    bool GetNodeBold(const QTreeWidgetItem *ANode) const;
    void SetNodeBold(QTreeWidgetItem *ANode, bool AValue);
    // A disabled node is greyed and cannot be checked by the user (unless
    // tvoCheckingForDisabled).
    bool GetNodeEnabled(const QTreeWidgetItem *ANode) const;
    void SetNodeEnabled(QTreeWidgetItem *ANode, bool AValue);
    // tvoCheckingForDisabled, or the node is enabled.
    bool CanBeChecked(const QTreeWidgetItem *ANode) const;
    int CheckedCount() const;

    // The bold flag and state of every node, in node order, and back.
    QList<TNodeSaveState> SaveNodeStates() const;
    void RestoreNodeStates(const QList<TNodeSaveState> &AStates);

    // What follows a user's change of a node's check box: with multi-selection
    // and tvoSetCheckedToAllSelected the other selected nodes that can be
    // checked take the node's checked state; then OnClickCheck.
    void CheckClick(QTreeWidgetItem *ANode);

    // The hint for a point of the viewport: the node's text, which DoInfoTip
    // may change; false when there is no node or no text. Inside the node's
    // rectangle the hint keeps to that rectangle (screen coordinates) and
    // stands 12 pixels right of its left edge and one cursor height below its
    // top, at most half the screen wide.
    bool GetNodeHint(const QPoint &AViewportPos, THintInfo &AInfo, QPoint &AHintPos);

    TTVCheckedEvent OnClickCheck;
    TTVInfoTipEvent OnInfoTip;
    TTVNotifyEvent OnDblClick;

protected:
    virtual void DoInfoTip(QTreeWidgetItem *ANode, QString &AInfoTip);
    bool viewportEvent(QEvent *AEvent) override;
    void keyPressEvent(QKeyEvent *AEvent) override;
    void mousePressEvent(QMouseEvent *AEvent) override;
    void mouseDoubleClickEvent(QMouseEvent *AEvent) override;

private:
    // Shows the state as the item's check box.
    void ShowState(QTreeWidgetItem *ANode);
    void ItemChanged(QTreeWidgetItem *ANode, int AColumn);
    void RowsInserted(const QModelIndex &AParent, int AFirst, int ALast);
    QList<QTreeWidgetItem *> AllNodes() const;

    bool FCheckboxes = false;
    bool FManualState = false;
    bool FRowSelect = false;
    TTreeViewOptionsEx FOptionsEx;
};

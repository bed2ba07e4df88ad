#pragma once
// The section tree's decisions as plain code: which entries the tree shows
// (sections the user may read whose modules are on, with the user-defined
// views of their tables under them; a section that is not shown passes its
// children to its nearest shown ancestor), the remembered expanded entries
// and the remembered width, and the back and forward lists.
#include "base/values/cuID.h"
#include "controls/paint/baColors.h"

#include <QList>
#include <QPair>
#include <QString>

#include <functional>

class TViewNode;
class TNode;

struct TTreeSheetEntry {
    TViewNode *ViewNode = nullptr;
    TID TunedTable;       // a user-defined view; empty for a section
    TColor TunedFontColor = clNone;
    QString Caption;
    int ImageIndex = -1;
    int Owner = -1;       // the entry of the enclosing shown section, -1 at the top
    int Level = 0;
    bool HasSubs = false;
    bool Expanded = false;
};

// A user-defined view the tree may show under its base table's section.
struct TTreeSheetView {
    TID ID;
    QString Name;
    TColor Color = clNone;
    const void *BaseTable = nullptr;
};

// The entries, depth-first in node order. AShown decides per node; a node's
// caption gets "[" + its view's registry order + "] " in service mode
// (AOrderPrefix non-null). Views are placed under the first shown section
// whose item names their base table as tuned-tables root, each once, in
// the order given (sort them by name first).
QList<TTreeSheetEntry> BuildTreeSheetEntries(
    const TNode *ARoot, const std::function<bool(const TViewNode *)> &AShown,
    const QList<TTreeSheetView> &AViews, const std::function<int(const TViewNode *)> &AOrderPrefix);
// Sorts views by name without regard to case, ties by identifier.
void SortTreeSheetViews(QList<TTreeSheetView> &AViews);

// "ExpandedNodes": "." + each expanded position + "." ("." + "1.3." for 1 and 3).
QString ExpandedNodesText(const QList<TTreeSheetEntry> &AEntries);
void ReadExpandedNodes(const QString &AText, QList<TTreeSheetEntry> &AEntries);
// An entry is visible when every owner above it is expanded.
bool TreeSheetEntryVisible(const QList<TTreeSheetEntry> &AEntries, int AIndex);

// "TreeWidth" clamped to 30 .. 500.
int ClampTreeWidth(int AWidth);

// The back and forward lists of (tuned table, node) pairs.
using TTreeSheetPlace = QPair<TID, TViewNode *>;
class TTreeSheetHistory
{
public:
    // A new place chosen by the user: the old one (when any) goes on the back
    // list, the forward list empties. Nothing when the place is the same.
    bool Visit(const TTreeSheetPlace &AFrom, const TTreeSheetPlace &ATo);
    bool CanGoBack() const { return !FBack.isEmpty(); }
    bool CanGoForward() const { return !FForward.isEmpty(); }
    TTreeSheetPlace GoBack(const TTreeSheetPlace &ACurrent);
    TTreeSheetPlace GoForward(const TTreeSheetPlace &ACurrent);
    int BackCount() const { return int(FBack.size()); }
    int ForwardCount() const { return int(FForward.size()); }

private:
    QList<TTreeSheetPlace> FBack;
    QList<TTreeSheetPlace> FForward;
};

/*
 * Turns the section nodes into one flat list and answers questions about it. An entry points to
 * its owner by list index and is added after that owner, so visibility and expansion need no tree
 * of their own. BuildTreeSheetEntries makes the list, and the text functions carry its expanded
 * flags to and from a string by position. The history class keeps two lists that places move
 * between.
 */
#include "shell/sheets/unTreeSheetRules.h"

#include "base/knots/cuNode.h"
#include "shell/unViews.h"

#include <algorithm>

namespace
{

// Appends the shown nodes under AParent with their views and subsections. AUsed is shared by the
// whole recursion, which is how a view placed once is skipped later.
void AddTreeSheetNodes(const TNode *AParent, int AOwner, int ALevel,
                       const std::function<bool(const TViewNode *)> &AShown,
                       const QList<TTreeSheetView> &AViews, QList<bool> &AUsed,
                       const std::function<int(const TViewNode *)> &AOrderPrefix,
                       QList<TTreeSheetEntry> &AEntries)
{
    for (TNode *n = AParent->FirstSub(); n; n = n->NextSibling()) {
        auto *node = static_cast<TViewNode *>(n);
        if (!AShown(node)) {
            // Owner and level pass through unchanged: under a shown section at index 0, level 0, a
            // hidden child's own child gets owner 0 and level 1.
            AddTreeSheetNodes(node, AOwner, ALevel, AShown, AViews, AUsed, AOrderPrefix, AEntries);
            continue;
        }
        TTreeSheetEntry entry;
        entry.ViewNode = node;
        entry.Caption = node->Item()->Caption();
        if (AOrderPrefix)
            entry.Caption = QStringLiteral("[%1] ").arg(AOrderPrefix(node)) + entry.Caption;
        entry.ImageIndex = node->Item()->ImageIndex16();
        entry.Owner = AOwner;
        entry.Level = ALevel;
        // The index is kept instead of a reference because later appends can reallocate the list.
        const int index = int(AEntries.size());
        AEntries << entry;
        if (AOwner >= 0)
            AEntries[AOwner].HasSubs = true;
        if (const void *root = node->Item()->TunedTablesRootTable()) {
            for (qsizetype i = 0; i < AViews.size(); ++i) {
                if (AUsed[i] || AViews[i].BaseTable != root)
                    continue;
                AUsed[i] = true;
                TTreeSheetEntry view;
                view.ViewNode = node;
                view.TunedTable = AViews[i].ID;
                view.TunedFontColor = AViews[i].Color;
                view.Caption = AViews[i].Name;
                view.Owner = index;
                view.Level = ALevel + 1;
                AEntries[index].HasSubs = true;
                AEntries << view;
            }
        }
        // Runs after the views, so they precede the subsections of the same section.
        AddTreeSheetNodes(node, index, ALevel + 1, AShown, AViews, AUsed, AOrderPrefix, AEntries);
    }
}

} // namespace

QList<TTreeSheetEntry> BuildTreeSheetEntries(
    const TNode *ARoot, const std::function<bool(const TViewNode *)> &AShown,
    const QList<TTreeSheetView> &AViews, const std::function<int(const TViewNode *)> &AOrderPrefix)
{
    QList<TTreeSheetEntry> entries;
    if (!ARoot)
        return entries;
    QList<bool> used(AViews.size(), false);
    AddTreeSheetNodes(ARoot, -1, 0, AShown, AViews, used, AOrderPrefix, entries);
    return entries;
}

void SortTreeSheetViews(QList<TTreeSheetView> &AViews)
{
    std::stable_sort(AViews.begin(), AViews.end(),
                     [](const TTreeSheetView &A, const TTreeSheetView &B) {
                         const int c = A.Name.compare(B.Name, Qt::CaseInsensitive);
                         return c != 0 ? c < 0 : A.ID < B.ID;
                     });
}

QString ExpandedNodesText(const QList<TTreeSheetEntry> &AEntries)
{
    QString text;
    for (qsizetype i = 0; i < AEntries.size(); ++i)
        if (AEntries[i].Expanded)
            text += QLatin1Char('.') + QString::number(i);
    return text + QLatin1Char('.');
}

void ReadExpandedNodes(const QString &AText, QList<TTreeSheetEntry> &AEntries)
{
    // The dots on both sides keep position 1 from matching inside ".12.". An entry that has no
    // subs stays collapsed whatever the text says.
    for (qsizetype i = 0; i < AEntries.size(); ++i)
        AEntries[i].Expanded =
            AEntries[i].HasSubs && AText.contains(QLatin1Char('.') + QString::number(i) +
                                                  QLatin1Char('.'));
}

bool TreeSheetEntryVisible(const QList<TTreeSheetEntry> &AEntries, int AIndex)
{
    // The entry's own flag plays no part. An owner's index is smaller than its entry's, so the
    // walk ends at -1.
    for (int owner = AEntries[AIndex].Owner; owner >= 0; owner = AEntries[owner].Owner)
        if (!AEntries[owner].Expanded)
            return false;
    return true;
}

int ClampTreeWidth(int AWidth)
{
    return std::clamp(AWidth, 30, 500);
}

bool TTreeSheetHistory::Visit(const TTreeSheetPlace &AFrom, const TTreeSheetPlace &ATo)
{
    if (AFrom == ATo)
        return false;
    if (AFrom.second)
        FBack << AFrom;
    FForward.clear();
    return true;
}

// Needs CanGoBack, since takeLast must not run on an empty list. With A, B behind and C current,
// it returns B and puts C at the front of the forward list.
TTreeSheetPlace TTreeSheetHistory::GoBack(const TTreeSheetPlace &ACurrent)
{
    FForward.prepend(ACurrent);
    return FBack.takeLast();
}

TTreeSheetPlace TTreeSheetHistory::GoForward(const TTreeSheetPlace &ACurrent)
{
    FBack << ACurrent;
    return FForward.takeFirst();
}

/*
 * Keeps a tree of nodes and flattens it into the rows of a grid matrix. Nodes hang under a hidden
 * root; NodesChanged walks the expanded branches, fills the row list and gives each shown node its
 * index, and painting, mouse handling and hints then go from a pixel position to a row and on to
 * its node. Adding, sorting or destroying nodes does not refresh that list by itself, so such
 * changes belong between BeginNodesUpdate and EndNodesUpdate, whose outermost end rebuilds once. A
 * destroyed node leaves a null slot until the next rebuild, which is why code reading the list
 * tests for null.
 */
#include "unTreeMatrix.h"

#include "base/values/cuTextUtils.h"
#include "controls/images/baImageList.h"

#include <algorithm>
#include <typeinfo>
#include <vector>

// ------------------------------------------------------------------- TMatrixNode

TMatrixNode::TMatrixNode(TTreeMatrix *AMatrix) : FMatrix(AMatrix) {}

TMatrixNode::~TMatrixNode()
{
    // Subs first, while this node can still tell the matrix about them.
    ClearSub();
    if (FMatrix)
        FMatrix->NodeDestroying(this);
}

TColor TMatrixNode::FontColor() const
{
    if (FCustomFontColor != clDefault)
        return FCustomFontColor;
    if (FIsCategory)
        return ColorToRGB(clGrayText);
    return FMatrix ? FMatrix->FontColor() : ColorToRGB(clWindowText);
}

// Falls back to FontColor, so the sub-caption of a category turns grey along with its caption.
TColor TMatrixNode::SubCaptionFontColor() const
{
    return FCustomSubCaptionFontColor != clDefault ? FCustomSubCaptionFontColor : FontColor();
}

void TMatrixNode::SetExpanded(bool AValue)
{
    if (FExpanded == AValue)
        return;
    FExpanded = AValue;
    // Inside a bracket only the flag changes, and EndNodesUpdate brings the rows up to date.
    if (FMatrix && !FMatrix->NodesUpdating())
        FMatrix->NodesChanged();
}

// The node's own expanded flag plays no part: a collapsed node is still visible itself, only its
// subs are not.
bool TMatrixNode::Visible() const
{
    for (const TMatrixNode *n = MatrixOwner(); n; n = n->MatrixOwner())
        if (!n->FExpanded)
            return false;
    return true;
}

// Outside a bracket each owner that was collapsed causes its own rebuild of the rows; open a
// bracket around the call when the nesting is deep.
void TMatrixNode::ExpandOwners()
{
    for (TMatrixNode *n = MatrixOwner(); n; n = n->MatrixOwner())
        n->SetExpanded(true);
}

QString TMatrixNode::Path() const
{
    QStringList parts;
    // The walk includes the root. With the root's caption and data empty, a plain node "A" with
    // data "1" below it gives ".TMatrixNode..A.TMatrixNode.1". Changing a caption changes the path
    // of the node and of everything beneath it.
    for (const TMatrixNode *n = this; n; n = n->MatrixOwner())
        parts.prepend(n->FCaption + QLatin1Char('.') + n->ClassName() + QLatin1Char('.') + n->FData);
    return parts.join(QLatin1Char('.'));
}

// ------------------------------------------------------------------- TTreeMatrix

TTreeMatrix::TTreeMatrix() = default;

TTreeMatrix::~TTreeMatrix()
{
    // Set before the root is deleted: each node's destructor calls NodeDestroying, which must then
    // return without touching rows or layers.
    FDestroying = true;
    FVisibleNodes.clear();
    delete FNodes;
}

void TTreeMatrix::Create()
{
    TGridMatrix::Create();
    FNodes = new TMatrixNode(this);
    // The root never becomes a row, but Visible climbs up to it, so a collapsed root would make
    // every node count as hidden. The field is written directly to avoid a rebuild here.
    FNodes->FExpanded = true;
    Layers()->RowKeysInRect = [this](const QRect &ARect, std::vector<const void *> &AKeys) {
        // Rows crossing the rectangle and one on either side (a layer may
        // reach a little into the next row).
        int first = 0, last = -1;
        // With rows of 20 pixels, a rectangle at 45 and 10 high lies in row 2; widened to 25..75
        // it yields rows 1 to 3.
        RowsInRange(ARect.top() - CellHeight(), ARect.top() + ARect.height() + CellHeight(), first,
                    last);
        for (int row = first; row <= last; ++row)
            if (TMatrixNode *node = FVisibleNodes[size_t(row)])
                AKeys.push_back(node);
    };
}

void TTreeMatrix::RowsInRange(int ATop, int ABottom, int &AFirst, int &ALast) const
{
    const int count = int(FVisibleNodes.size());
    // Also keeps the divisions below from dividing by zero.
    if (CellHeight() <= 0 || count == 0) {
        AFirst = 0;
        ALast = -1;
        return;
    }
    AFirst = std::max(ATop / CellHeight() - (ATop < 0 ? 1 : 0), 0);
    // The bottom is exclusive: with rows of 20 pixels, 40..60 gives row 2 alone, as 59 / 20 is 2.
    ALast = std::min((ABottom - 1) / CellHeight(), count - 1);
}

void TTreeMatrix::NodeDestroying(TMatrixNode *ANode)
{
    if (FDestroying)
        return;
    // The slot is emptied, not erased, so the indices of the other nodes still match their slots
    // until NodesChanged runs.
    if (ANode->FRowIndex >= 0 && ANode->FRowIndex < int(FVisibleNodes.size()) &&
        FVisibleNodes[size_t(ANode->FRowIndex)] == ANode)
        FVisibleNodes[size_t(ANode->FRowIndex)] = nullptr;
    // The layers bound to the row go with it (they would point at nothing).
    std::vector<TLayer *> bound;
    // The node's address is the key, the same one RowKeysInRect hands out. The layers are gathered
    // in a separate list before any of them is deleted.
    Layers()->LayersOfKey(ANode, bound);
    if (bound.empty())
        return;
    Layers()->BeginUpdate();
    for (TLayer *layer : bound)
        delete layer;
    Layers()->EndUpdate();
}

// A null owner means the root. The new node has row index -1 until the rows are rebuilt, which
// this method leaves to the caller.
TMatrixNode *TTreeMatrix::AddNode(TMatrixNode *AOwner, TMatrixNodeClass ANodeClass,
                                  bool AIsCategory, const QString &ACaption, const QString &AData,
                                  const QString &ASort, bool AAppend)
{
    if (!AOwner)
        AOwner = FNodes;
    TMatrixNode *node = ANodeClass.Create ? ANodeClass.Create(this) : new TMatrixNode(this);
    node->FIsCategory = AIsCategory;
    if (AIsCategory)
        node->FFontStyle = fsItalic;
    // Copied once: a later SetFontStyle does not reach the sub-caption.
    node->FSubCaptionFontStyle = node->FFontStyle;
    node->FCaption = ACaption;
    node->FData = AData;
    node->FSort = ASort;
    TNode *before = nullptr;
    // CompareNodes reads the class, sort key and caption, so these are set before the scan. With
    // "101" and "103" present, "102" stops at "103" and goes before it; a node that compares equal
    // goes after its equals. The scan is linear for each node added, which AAppend avoids.
    if (!AAppend)
        for (TNode *sub = AOwner->FirstSub(); sub; sub = sub->NextSibling())
            if (CompareNodes(static_cast<TMatrixNode *>(sub), node) > 0) {
                before = sub;
                break;
            }
    node->SetLocation(AOwner, before);
    return node;
}

void TTreeMatrix::SortSubs(TMatrixNode *AOwner)
{
    // The pointers are copied first, because moving nodes while following NextSibling would
    // disturb the walk.
    std::vector<TMatrixNode *> subs;
    for (TNode *sub = AOwner->FirstSub(); sub; sub = sub->NextSibling())
        subs.push_back(static_cast<TMatrixNode *>(sub));
    // A later node goes before an earlier one only where the earlier one
    // compares after it, as AddNode places it.
    std::stable_sort(subs.begin(), subs.end(), [this](const TMatrixNode *A, const TMatrixNode *B) {
        return CompareNodes(B, A) > 0;
    });
    // A null position means last, so moving each node to the end in sorted order leaves the whole
    // list sorted.
    for (TMatrixNode *sub : subs)
        sub->SetLocation(AOwner, nullptr);
}

int TTreeMatrix::CompareNodes(const TMatrixNode *AExisting, const TMatrixNode *ANew) const
{
    // The exact class counts here, not the category flag: a category and a plain row of the same
    // class are compared by their keys.
    const bool sameClass = typeid(*AExisting) == typeid(*ANew);
    if (sameClass) {
        // Sort keys compare as plain text, so "10" comes before "9"; equal keys leave the decision
        // to the captions.
        const int c = QString::compare(AExisting->Sort(), ANew->Sort(), Qt::CaseSensitive);
        if (c != 0)
            return c;
    } else if (AExisting->IsCategory()) {
        // A negative result lets AddNode scan on, so a new node of another class lands after the
        // existing category.
        return -1;
    }
    return CompareTextNumeric(AExisting->Caption(), ANew->Caption());
}

void TTreeMatrix::BeginNodesUpdate()
{
    ++FNodesUpdateLockCount;
}

void TTreeMatrix::EndNodesUpdate()
{
    // Nested brackets rebuild only at the outermost end, and an end without a begin is ignored.
    if (FNodesUpdateLockCount > 0 && --FNodesUpdateLockCount == 0)
        NodesChanged();
}

TMatrixNode *TTreeMatrix::FindNode(TMatrixNodeClass ANodeClass, const QString &AData,
                                   const QString &ACaption) const
{
    return FindNodeEx(FNodes, true, ANodeClass, AData, ACaption);
}

// Searches depth first and returns the first match; the owner itself is not tested.
TMatrixNode *TTreeMatrix::FindNodeEx(TMatrixNode *AOwner, bool AReqursively,
                                     TMatrixNodeClass ANodeClass, const QString &AData,
                                     const QString &ACaption) const
{
    if (!AOwner)
        return nullptr;
    for (TNode *sub = AOwner->FirstSub(); sub; sub = sub->NextSibling()) {
        auto *node = static_cast<TMatrixNode *>(sub);
        const bool classFits = !ANodeClass.IsOf || ANodeClass.IsOf(node);
        // Non-empty data decides alone and the caption is ignored; the caption counts only when no
        // data is given.
        const bool keyFits = AData.isEmpty() ? node->Caption() == ACaption : node->Data() == AData;
        if (classFits && keyFits)
            return node;
        if (AReqursively)
            if (TMatrixNode *found = FindNodeEx(node, true, ANodeClass, AData, ACaption))
                return found;
    }
    return nullptr;
}

TMatrixNode *TTreeMatrix::VisibleNodes(int AIndex) const
{
    return AIndex >= 0 && AIndex < int(FVisibleNodes.size()) ? FVisibleNodes[size_t(AIndex)]
                                                             : nullptr;
}

void TTreeMatrix::SetExpandCollapseImages(TImageList *AValue)
{
    if (FExpandCollapseImages == AValue)
        return;
    FExpandCollapseImages = AValue;
    Invalidate(true, false, false);
}

void TTreeMatrix::GetCollapsedNodes(QStringList &AList) const
{
    for (TNode *n = FNodes->FirstSub(); n; n = n->NextAbsolute()) {
        // NextAbsolute can run on past the root's branch, so the walk stops at the first node the
        // root does not own.
        if (!FNodes->IsOwnerOf(n))
            break;
        auto *node = static_cast<TMatrixNode *>(n);
        if (node->HasSubs() && !node->Expanded())
            AList.append(node->Path());
    }
}

// Compares paths, not pointers, so a list taken earlier also fits nodes created anew with the same
// captions, classes and data.
bool TTreeMatrix::WasNodeCollapsed(const QStringList &ACollapsed, const TMatrixNode *ANode) const
{
    return ANode && ACollapsed.contains(ANode->Path());
}

void TTreeMatrix::GetNodeHint(TMatrixNode *ANode, QString &AHint)
{
    AHint = ANode->Hint().isEmpty() ? ANode->Caption() : ANode->Hint();
}

void TTreeMatrix::AddVisible(TMatrixNode *ANode)
{
    for (TNode *sub = ANode->FirstSub(); sub; sub = sub->NextSibling()) {
        auto *node = static_cast<TMatrixNode *>(sub);
        // The index is taken just before the push, so it equals the slot. If A has subs B and C
        // and is followed by D, the rows are A 0, B 1, C 2, D 3; with A collapsed, D becomes 1.
        node->FRowIndex = int(FVisibleNodes.size());
        FVisibleNodes.push_back(node);
        if (node->Expanded() && node->HasSubs())
            AddVisible(node);
    }
}

void TTreeMatrix::NodesChanged()
{
    // Old indices are cleared first, or nodes now under a collapsed owner would keep a row they no
    // longer have.
    for (TMatrixNode *node : FVisibleNodes)
        if (node)
            node->FRowIndex = -1;
    FVisibleNodes.clear();
    AddVisible(FNodes);
    // Comes after the refill, so the count always describes the new list.
    SetRowCount(int(FVisibleNodes.size()));
    Invalidate(true, false, true);
}

void TTreeMatrix::PaintLeftFixedFront(TCanvasOver32 &ACanvas, const QRect &APageRect)
{
    TGridMatrix::PaintLeftFixedFront(ACanvas, APageRect);
    const QRect clip = ACanvas.ClipRect();
    int first = 0, last = -1;
    RowsInRange(clip.top(), clip.top() + clip.height(), first, last);
    last = std::min(last, RowCount() - 1);
    for (int row = first; row <= last; ++row) {
        TMatrixNode *node = FVisibleNodes[size_t(row)];
        if (!node)
            continue;
        const QRect r(APageRect.left(), RowTop(row), APageRect.width() - 1, CellHeight());
        if (ACanvas.RectVisible(r))
            PaintNode(ACanvas, r, node);
    }
}

void TTreeMatrix::PaintNode(TCanvasOver32 &ACanvas, const QRect &ARect, TMatrixNode *ANode)
{
    const int top = ARect.top();
    const int bottom = RectBottom(ARect);
    const int right = RectRight(ARect);
    QRect text = ARect;
    // Each level indents by 16 pixels: level 1 starts at the left edge, level 3 at 32.
    text.setLeft(ARect.left() + int(ANode->Level() - 1) * 16);
    const TFontStyles savedStyle = ACanvas.Font().Style();
    const int row = ANode->RowIndex();
    const bool horz = GridPaintOptions() & gpoHorzLines;
    // A focused category row is left unshaded, and its category neighbours omit the line they
    // share with it.
    if (ANode->IsCategory() && row != FocusedRow()) {
        if (horz) {
            if (FocusedRow() != row - 1)
                ACanvas.Line(ARect.left(), top - 1, right, top - 1, HorzLinesColor());
            if (FocusedRow() != row + 1)
                ACanvas.Line(ARect.left(), bottom - 1, right, bottom - 1, HorzLinesColor());
        }
        // With lines on, the fill stops one pixel short to keep the bottom line just drawn.
        ACanvas.Rectangle(RectFromBounds(ARect.left(), top, right, horz ? bottom - 1 : bottom),
                          clNone, CategoriesColor());
    }
    if (FExpandCollapseImages) {
        if (ANode->IsCategory() || ANode->HasSubs())
            ACanvas.DrawImage(text.left() + 5,
                              top + (CellHeight() - FExpandCollapseImages->Height()) / 2 + 1,
                              FExpandCollapseImages, ANode->Expanded() ? 1 : 0);
        // The space is taken even when no image was drawn, so captions of one level line up.
        text.setLeft(text.left() + FExpandCollapseImages->Width() + 5);
    }
    // An image taller than the row is left out and takes no space.
    if (ANode->Images() && ANode->ImageIndex() >= 0 &&
        CellHeight() >= ANode->Images()->Height()) {
        text.setLeft(text.left() + 5);
        ACanvas.DrawImage(text.left(), top + (CellHeight() - ANode->Images()->Height()) / 2,
                          ANode->Images(), ANode->ImageIndex());
        text.setLeft(text.left() + ANode->Images()->Width());
    }
    ACanvas.Font().SetStyle(savedStyle | ANode->FontStyle());
    ACanvas.Font().SetColor(ANode->FontColor());
    ACanvas.TextRect(ANode->Caption(), text, ctoLeft | ctoVCenter | ctoEndEllipsis, 5, 0);
    if (!ANode->SubCaption().isEmpty()) {
        // Measured while the caption's font style is still set. A caption 60 pixels wide puts the
        // sub-caption at 5 + 60 + 15 = 80.
        const int x = 5 + ACanvas.TextWidth(ANode->Caption()) + 15;
        ACanvas.Font().SetStyle(savedStyle | ANode->SubCaptionFontStyle());
        ACanvas.Font().SetColor(ANode->SubCaptionFontColor());
        ACanvas.TextRect(ANode->SubCaption(), text, ctoLeft | ctoVCenter | ctoEndEllipsis, x, 0);
    }
    // The canvas font is shared by the rows painted after this one, so a category's italic must
    // not carry over.
    ACanvas.Font().SetStyle(savedStyle);
    ACanvas.Font().SetColor(FontColor());
}

void TTreeMatrix::PaintClientBack(TCanvasOver32 &ACanvas, const QRect &APageRect)
{
    TGridMatrix::PaintClientBack(ACanvas, APageRect);
    const QRect clip = ACanvas.ClipRect();
    int first = 0, last = -1;
    RowsInRange(clip.top(), clip.top() + clip.height(), first, last);
    for (int row = first; row <= last; ++row) {
        TMatrixNode *node = FVisibleNodes[size_t(row)];
        // Shaded after the inherited background, or that would cover it; the row's last pixel line
        // stays free.
        if (node && node->IsCategory())
            ACanvas.Rectangle(RectFromBounds(APageRect.left(), RowTop(row), RectRight(APageRect),
                                             RowTop(row) + CellHeight() - 1),
                              clNone, CategoriesColor());
    }
}

void TTreeMatrix::LeftFixedMouseDown(Qt::MouseButton AButton, TMatrixShift AShift, int X, int Y)
{
    TGridMatrix::LeftFixedMouseDown(AButton, AShift, X, Y);
    if (AButton != Qt::LeftButton)
        return;
    // A position outside the rows gives a null node and the click does nothing more.
    if (TMatrixNode *node = VisibleNodes(PosToRow(Y, true)))
        if (node->HasSubs())
            node->SetExpanded(!node->Expanded());
}

void TTreeMatrix::LeftFixedMouseMove(TMatrixShift AShift, int X, int Y)
{
    TGridMatrix::LeftFixedMouseMove(AShift, X, Y);
    TMatrixNode *node = VisibleNodes(PosToRow(Y, true));
    if (node && (node->IsCategory() || node->HasSubs()))
        LeftFixedControl()->viewport()->setCursor(Qt::PointingHandCursor);
}

void TTreeMatrix::LeftFixedShowHint(THintInfo &AHintInfo)
{
    const int row = PosToRow(AHintInfo.CursorPos.y(), true);
    TMatrixNode *node = VisibleNodes(row);
    if (!node)
        return;
    GetNodeHint(node, AHintInfo.HintStr);
    AHintInfo.CursorRect = QRect(0, RowTop(row), LeftFixedWidth(), CellHeight());
}

void TTreeMatrix::CornerMouseDown(Qt::MouseButton AButton, TMatrixShift AShift, int X, int Y)
{
    TGridMatrix::CornerMouseDown(AButton, AShift, X, Y);
    if (AButton != Qt::LeftButton)
        return;
    bool anyExpanded = false;
    // Only the top level decides: if one of its nodes is open, everything collapses, otherwise
    // everything expands, deeper nodes included. It is settled before the loop below changes any
    // flag.
    for (TNode *sub = FNodes->FirstSub(); sub && !anyExpanded; sub = sub->NextSibling()) {
        auto *node = static_cast<TMatrixNode *>(sub);
        anyExpanded = node->HasSubs() && node->Expanded();
    }
    // Without the bracket each changed node would rebuild all the rows.
    BeginNodesUpdate();
    for (TNode *n = FNodes->FirstSub(); n && FNodes->IsOwnerOf(n); n = n->NextAbsolute()) {
        auto *node = static_cast<TMatrixNode *>(n);
        if (node->HasSubs())
            node->SetExpanded(!anyExpanded);
    }
    EndNodesUpdate();
}

void TTreeMatrix::PanelMouseMove(TMatrixShift AShift, int X, int Y)
{
    TGridMatrix::PanelMouseMove(AShift, X, Y);
    if (X < LeftFixedWidth() && Y < TopFixedHeight())
        PanelControl()->setCursor(Qt::PointingHandCursor);
    else
        PanelControl()->unsetCursor();
}

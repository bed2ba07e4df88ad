/*
 * Keeps a stack of rectangular layers in paint order and finds those in an area for painting and
 * hit tests. TLayers owns its layers and deletes them, while a layer joins or leaves through
 * SetLayers. Layers report changed areas and selection to the list; between BeginUpdate and
 * EndUpdate the areas merge into one and the selection notice waits for the end. Layers with an
 * index key sit in one bucket per key, sorted again only when a query meets a dirty one; the rest
 * are candidates for every area query. FItems stays ascending by FZ, which the binary searches
 * rely on.
 */
#include "unLayers.h"

#include "base/process/cuUpdateScope.h"
#include "unCanvasOver32.h"

#include <algorithm>
#include <climits>

namespace {
quint64 LayBoundsUpdates = 0;
} // namespace

// ------------------------------------------------------------------------ TLayer

TLayer::TLayer() = default;

TLayer::~TLayer()
{
    // Leaving the list here keeps it from holding a freed pointer. The list clears FLayers before
    // it deletes a layer itself, which makes this call do nothing.
    SetLayers(nullptr);
}

bool TLayer::DoHitTest(int X, int Y) const
{
    return !FBoundsRect.isEmpty() && FBoundsRect.contains(X, Y);
}

void TLayer::DoPaint(TCanvasOver32 &) {}

void TLayer::SelectionChanged()
{
    // Within an update nothing is sent, as the last EndUpdate sends one notice in any case.
    if (FLayers && FLayers->FUpdateLockCount == 0)
        FLayers->SelectionNotify();
}

bool TLayer::IsVisibleOnCanvas(const TCanvasOver32 &ACanvas) const
{
    return ACanvas.RectVisible(FPaintingRect);
}

// The span covers both rectangles, so the index finds a layer for hit tests as well as for
// painting: bounds 10 to 30 and painting 8 to 35 give 8 to 35. The right end is exclusive.
void TLayer::GetIndexExtent(int &ALeft, int &ARight) const
{
    ALeft = FBoundsRect.left();
    ARight = FBoundsRect.left() + FBoundsRect.width();
    if (!FPaintingRect.isEmpty()) {
        ALeft = std::min(ALeft, FPaintingRect.left());
        ARight = std::max(ARight, FPaintingRect.left() + FPaintingRect.width());
    }
}

void TLayer::SetBoundsRect(const QRect &AValue)
{
    if (FBoundsRect == AValue)
        return;
    FBoundsRect = AValue;
    const QRect painting = GetPaintingBounds();
    if (painting != FPaintingRect) {
        const QRect old = FPaintingRect;
        FPaintingRect = painting;
        // The old area goes along with the new one, so the place the layer left is repainted too.
        Invalidate(false, old);
    }
    // The index span depends on the bounds as well, so the bucket is marked even when the painting
    // area stayed the same.
    if (FLayers)
        FLayers->IndexDirty(this);
}

int TLayer::LayerIndex() const
{
    return FLayers ? FLayers->IndexOf(this) : -1;
}

void TLayer::SetLayers(TLayers *AValue)
{
    if (FLayers == AValue)
        return;
    if (TLayers *old = FLayers) {
        const bool visible = FVisible;
        // Remove must run while FLayers still points to the old list, because IndexOf answers -1
        // for a layer of another list. The area left behind is then reported to the old list
        // directly, since Invalidate does nothing without FLayers.
        old->Remove(this);
        FLayers = nullptr;
        if (visible && !FPaintingRect.isEmpty())
            old->AreaChanged(FPaintingRect);
    }
    if (AValue) {
        FLayers = AValue;
        AValue->Append(this);
        Invalidate(false);
    }
}

void TLayer::SetSelected(bool AValue)
{
    if (FSelected == AValue)
        return;
    // While a layer is in a list, its flag and its entry in the list's FSelected go together, so
    // the search on deselecting finds it. A layer without a list only keeps the flag, and Append
    // enters it later.
    if (FLayers) {
        auto &list = FLayers->FSelected;
        if (AValue)
            list.push_back(this);
        else
            list.erase(std::find(list.begin(), list.end(), this));
    }
    FSelected = AValue;
    SelectionChanged();
}

void TLayer::SetVisible(bool AValue)
{
    if (FVisible == AValue)
        return;
    FVisible = AValue;
    // Forced, because a layer just hidden would otherwise be skipped and stay on the screen.
    Invalidate(true);
}

void TLayer::Invalidate(bool AForce, const QRect &ARect)
{
    if (!FLayers || (!FVisible && !AForce))
        return;
    QRect area = FPaintingRect;
    if (!ARect.isEmpty())
        area = FPaintingRect.isEmpty() ? ARect : (ARect | FPaintingRect);
    if (!area.isEmpty())
        FLayers->AreaChanged(area);
}

void TLayer::SetIndexKey(const void *AKey)
{
    if (FIndexKey == AKey)
        return;
    // The old bucket is found through the present key, so the layer must leave it before the key
    // changes.
    if (FLayers)
        FLayers->IndexRemove(this);
    FIndexKey = AKey;
    if (FLayers)
        FLayers->IndexAdd(this);
}

void TLayer::IndexExtentChanged()
{
    if (FLayers)
        FLayers->IndexDirty(this);
}

// ----------------------------------------------------------------------- TLayers

TLayers::TLayers(void *AOwner) : FOwner(AOwner) {}

TLayers::~TLayers()
{
    ++FUpdateLockCount; // no notices from a list that goes away
    for (TLayer *layer : FItems) {
        // With FLayers cleared, the layer's destructor does not call back into Remove and change
        // FItems during this loop.
        layer->FLayers = nullptr;
        delete layer;
    }
}

void TLayers::DoAreaChanged(const QRect &) {}

void TLayers::DoSelectionChanged()
{
    // One notice recomputes the flag of every layer, so changes to many layers belong within one
    // update.
    for (TLayer *layer : FItems)
        layer->FNeedPaintSelected = layer->CalcNeedPaintSelected();
}

void TLayers::SelectionNotify()
{
    DoSelectionChanged();
}

void TLayers::BeginUpdate()
{
    ++FUpdateLockCount;
}

void TLayers::EndUpdate()
{
    if (FUpdateLockCount > 0)
        --FUpdateLockCount;
    if (FUpdateLockCount != 0)
        return;
    if (FHasChangedRect) {
        // The stored area is cleared before the call, so areas reported from within DoAreaChanged
        // start a new one and are not lost.
        const QRect area = FChangedRect;
        FHasChangedRect = false;
        FChangedRect = QRect();
        DoAreaChanged(area);
    }
    // Tested again because DoAreaChanged may have opened an update of its own, whose end then
    // sends the notice.
    if (FUpdateLockCount == 0)
        SelectionNotify();
}

namespace {
// Whether AOuter holds AInner as QRect::contains tells, without its call for
// valid rectangles (a range fill asks once for every layer it moves).
inline bool LayersRectHolds(const QRect &AOuter, const QRect &AInner)
{
    if (AOuter.isValid() && AInner.isValid())
        return AOuter.left() <= AInner.left() && AInner.right() <= AOuter.right() &&
               AOuter.top() <= AInner.top() && AInner.bottom() <= AOuter.bottom();
    return AOuter.contains(AInner);
}
} // namespace

void TLayers::AreaChanged(const QRect &ARect)
{
    // Within an update an area already covered changes nothing (a range
    // fill moves every layer within the board).
    if (FUpdateLockCount > 0 && FHasChangedRect && LayersRectHolds(FChangedRect, ARect))
        return;
    // The union is one bounding rectangle: areas 0 to 10 and 90 to 100 together repaint 0 to 100.
    FChangedRect = FHasChangedRect ? (FChangedRect | ARect) : ARect;
    FHasChangedRect = true;
    if (FUpdateLockCount > 0)
        return;
    const QRect area = FChangedRect;
    FHasChangedRect = false;
    FChangedRect = QRect();
    DoAreaChanged(area);
}

void TLayers::Clear()
{
    BeginUpdate();
    // Every layer leaves at once: the areas they covered are repainted
    // together, the selection empties, and they are freed bottom first.
    std::vector<TLayer *> items;
    // The list is already empty while the layers go, so code called in between does not meet a
    // half-freed one.
    items.swap(FItems);
    for (TLayer *layer : items)
        if (layer->FVisible && !layer->FPaintingRect.isEmpty())
            AreaChanged(layer->FPaintingRect);
    FSelected.clear();
    FUnindexed.clear();
    FIndex.clear();
    for (TLayer *layer : items) {
        layer->FLayers = nullptr;
        delete layer;
    }
    EndUpdate();
}

void TLayers::DeleteWhere(const std::function<bool(const TLayer *)> &AWhich)
{
    // TakeWhere has closed its update by the time it returns, so the notices are out before the
    // first layer is freed.
    for (TLayer *layer : TakeWhere(AWhich))
        delete layer;
}

// The layers taken belong to the caller afterwards. AWhich is asked once per layer before anything
// changes, and both parts keep their order, so FItems stays ascending by FZ. When nothing matches,
// no notice is sent.
std::vector<TLayer *> TLayers::TakeWhere(const std::function<bool(const TLayer *)> &AWhich)
{
    std::vector<TLayer *> kept, gone;
    kept.reserve(FItems.size());
    for (TLayer *layer : FItems)
        (AWhich(layer) ? gone : kept).push_back(layer);
    if (gone.empty())
        return gone;
    const TUpdateScope update(*this);
    FItems.swap(kept);
    // A layer leaving is known by its list being gone.
    for (TLayer *layer : gone) {
        if (layer->FVisible && !layer->FPaintingRect.isEmpty())
            AreaChanged(layer->FPaintingRect);
        layer->FLayers = nullptr;
    }
    const auto left = [](const TLayer *ALayer) { return ALayer->FLayers == nullptr; };
    std::erase_if(FSelected, left);
    std::erase_if(FUnindexed, left);
    for (auto it = FIndex.begin(); it != FIndex.end();) {
        // The bucket's arrays of ends run parallel to Items, so taking out an entry makes them
        // stale until the next rebuild.
        if (std::erase_if(it->second.Items, left) > 0)
            it->second.Dirty = true;
        if (it->second.Items.empty())
            it = FIndex.erase(it);
        else
            ++it;
    }
    for (TLayer *layer : gone) {
        // Cleared so that a layer put into a list again does not enter its selection through
        // Append.
        layer->FSelected = false;
        layer->FNeedPaintSelected = false;
    }
    return gone;
}

// AItems holds the list's layers in their new order, bottom first. FZ is numbered again from 1 and
// FNextZ follows the last, so the next layer appended lands on top. Buckets need no change, being
// sorted by left ends, while FUnindexed is kept by FZ.
void TLayers::SetOrder(std::vector<TLayer *> AItems)
{
    quint64 z = 0;
    for (TLayer *layer : AItems)
        layer->FZ = ++z;
    FItems = std::move(AItems);
    FNextZ = z + 1;
    std::sort(FUnindexed.begin(), FUnindexed.end(),
              [](const TLayer *A, const TLayer *B) { return A->FZ < B->FZ; });
}

int TLayers::IndexOf(const TLayer *ALayer) const
{
    if (!ALayer || ALayer->FLayers != this)
        return -1;
    // Removals leave gaps in FZ, so the position is searched for: among 2, 5 and 9 the layer with
    // 5 has index 1.
    const auto it = std::lower_bound(FItems.begin(), FItems.end(), ALayer->FZ,
                                     [](const TLayer *L, quint64 Z) { return L->FZ < Z; });
    return it != FItems.end() && *it == ALayer ? int(it - FItems.begin()) : -1;
}

void TLayers::Append(TLayer *ALayer)
{
    // FNextZ is above every FZ in the list, so adding at the end keeps the order.
    ALayer->FZ = FNextZ++;
    FItems.push_back(ALayer);
    if (ALayer->FSelected)
        FSelected.push_back(ALayer);
    IndexAdd(ALayer);
}

void TLayers::Remove(TLayer *ALayer)
{
    if (ALayer->FSelected)
        FSelected.erase(std::find(FSelected.begin(), FSelected.end(), ALayer));
    const int index = IndexOf(ALayer);
    if (index >= 0)
        FItems.erase(FItems.begin() + index);
    IndexRemove(ALayer);
    // The owner may keep the layers painted selected: it hears that one left.
    if ((ALayer->FSelected || ALayer->FNeedPaintSelected) && FUpdateLockCount == 0)
        SelectionNotify();
}

void TLayers::IndexAdd(TLayer *ALayer)
{
    // Layers without a key are inserted by FZ, which lets LayersInRect use FUnindexed as it is. A
    // layer with a key just goes to the end of its bucket, and the next query sorts it in.
    if (!ALayer->FIndexKey) {
        const auto it = std::lower_bound(FUnindexed.begin(), FUnindexed.end(), ALayer->FZ,
                                         [](const TLayer *L, quint64 Z) { return L->FZ < Z; });
        FUnindexed.insert(it, ALayer);
        return;
    }
    TBucket &bucket = FIndex[ALayer->FIndexKey];
    bucket.Items.push_back(ALayer);
    bucket.Dirty = true;
}

void TLayers::IndexRemove(TLayer *ALayer)
{
    if (!ALayer->FIndexKey) {
        const auto it = std::find(FUnindexed.begin(), FUnindexed.end(), ALayer);
        if (it != FUnindexed.end())
            FUnindexed.erase(it);
        return;
    }
    const auto found = FIndex.find(ALayer->FIndexKey);
    if (found == FIndex.end())
        return;
    auto &items = found->second.Items;
    const auto it = std::find(items.begin(), items.end(), ALayer);
    if (it != items.end())
        items.erase(it);
    found->second.Dirty = true;
    // An empty bucket is dropped, so the index does not collect keys that no longer have layers.
    if (items.empty())
        FIndex.erase(found);
}

void TLayers::IndexDirty(const TLayer *ALayer)
{
    if (!ALayer->FIndexKey)
        return;
    const auto found = FIndex.find(ALayer->FIndexKey);
    if (found != FIndex.end())
        found->second.Dirty = true;
}

void TLayers::Rebuild(TBucket &ABucket) const
{
    struct TEntry {
        int Left = 0;
        int Right = 0;
        TLayer *Item = nullptr;
    };
    const size_t n = ABucket.Items.size();
    std::vector<TEntry> entries(n);
    for (size_t i = 0; i < n; ++i) {
        entries[i].Item = ABucket.Items[i];
        entries[i].Item->GetIndexExtent(entries[i].Left, entries[i].Right);
    }
    // Stably by the left ends. The entries of the last rebuild come first,
    // still in order (extents follow the axis, which keeps order), and the
    // layers added since after them: those are sorted and merged in, which
    // orders all as a stable sort of the whole list does.
    const auto byLeft = [](const TEntry &A, const TEntry &B) { return A.Left < B.Left; };
    const auto sorted = std::is_sorted_until(entries.begin(), entries.end(), byLeft);
    if (sorted != entries.end()) {
        std::stable_sort(sorted, entries.end(), byLeft);
        std::inplace_merge(entries.begin(), sorted, entries.end(), byLeft);
    }
    ABucket.Left.resize(n);
    ABucket.Right.resize(n);
    ABucket.MaxRight.resize(n);
    // MaxRight holds the largest right end up to each entry: spans 0 to 50, 10 to 20 and 30 to 40
    // give 50, 50, 50. It never falls along the bucket, which lets CollectKey stop early.
    int maxRight = INT_MIN;
    for (size_t i = 0; i < n; ++i) {
        ABucket.Items[i] = entries[i].Item;
        ABucket.Left[i] = entries[i].Left;
        ABucket.Right[i] = entries[i].Right;
        maxRight = std::max(maxRight, entries[i].Right);
        ABucket.MaxRight[i] = maxRight;
    }
    ABucket.Dirty = false;
}

// Adds to ALayers without clearing it, from the highest left end down, so a caller that needs
// paint order sorts afterwards. Spans that only touch the asked range do not count.
void TLayers::CollectKey(const void *AKey, int ALeft, int ARight,
                         std::vector<TLayer *> &ALayers) const
{
    const auto found = FIndex.find(AKey);
    if (found == FIndex.end())
        return;
    TBucket &bucket = found->second;
    if (bucket.Dirty)
        Rebuild(bucket);
    // Entries starting before ARight, walked back while the running largest
    // end still reaches ALeft.
    auto i = std::lower_bound(bucket.Left.begin(), bucket.Left.end(), ARight) - bucket.Left.begin();
    // With spans 0 to 50, 10 to 20 and 30 to 40, a query for 45 to 60 walks all three and takes
    // the first, while one for 55 to 60 stops at once because 50 does not reach 55.
    while (--i >= 0 && bucket.MaxRight[size_t(i)] > ALeft)
        if (bucket.Right[size_t(i)] > ALeft)
            ALayers.push_back(bucket.Items[size_t(i)]);
}

void TLayers::LayersOfKey(const void *AKey, int ALeft, int ARight,
                          std::vector<TLayer *> &ALayers) const
{
    CollectKey(AKey, ALeft, ARight, ALayers);
}

void TLayers::LayersOfKey(const void *AKey, std::vector<TLayer *> &ALayers) const
{
    // Copies the bucket as it stands, without a rebuild, so the order may be unsorted when it is
    // dirty.
    const auto found = FIndex.find(AKey);
    if (found != FIndex.end())
        ALayers.insert(ALayers.end(), found->second.Items.begin(), found->second.Items.end());
}

// Gives candidates only, in paint order: without RowKeysInRect these are all layers, and those
// without a key come along whatever the area. Callers still test each one.
void TLayers::LayersInRect(const QRect &ARect, std::vector<TLayer *> &ALayers) const
{
    ALayers.clear();
    if (!RowKeysInRect) {
        ALayers = FItems;
        return;
    }
    std::vector<const void *> keys;
    RowKeysInRect(ARect, keys);
    ALayers = FUnindexed;
    const size_t unindexed = ALayers.size();
    for (const void *key : keys)
        CollectKey(key, ARect.left(), ARect.left() + ARect.width(), ALayers);
    // CollectKey delivers by left end, so paint order has to be restored; FUnindexed alone is
    // already in order.
    if (ALayers.size() > unindexed || keys.size() > 1)
        std::sort(ALayers.begin(), ALayers.end(),
                  [](const TLayer *A, const TLayer *B) { return A->FZ < B->FZ; });
}

TLayer *TLayers::HitTest(int X, int Y, bool AMouse, int ADownFromIndex) const
{
    if (FItems.empty())
        return nullptr;
    quint64 startZ = FItems.back()->FZ;
    // The search starts at the layer with this index and skips those above it; an index outside
    // the list means from the top.
    if (ADownFromIndex >= 0 && ADownFromIndex < Count())
        startZ = FItems[size_t(ADownFromIndex)]->FZ;
    std::vector<TLayer *> candidates;
    LayersInRect(QRect(X, Y, 1, 1), candidates);
    // Candidates ascend by FZ, so walking backwards finds the topmost hit first.
    for (auto it = candidates.rbegin(); it != candidates.rend(); ++it) {
        TLayer *layer = *it;
        if (layer->FZ > startZ || !layer->FVisible || (AMouse && layer->FMouseTransparent))
            continue;
        if (layer->HitTest(X, Y))
            return layer;
    }
    return nullptr;
}

void TLayers::Paint(TCanvasOver32 &ACanvas)
{
    std::vector<TLayer *> candidates;
    LayersInRect(ACanvas.PaintingRect(), candidates);
    // Bottom first, so that upper layers cover lower ones.
    for (TLayer *layer : candidates)
        if (layer->FVisible && layer->IsVisibleOnCanvas(ACanvas))
            layer->Paint(ACanvas);
}

void TLayers::SelectAll(bool ASelect)
{
    const TUpdateScope update(*this);
    if (ASelect) {
        for (TLayer *layer : FItems)
            layer->SetSelected(true);
    } else {
        // A copy is needed, since each SetSelected(false) erases from FSelected during the loop.
        const std::vector<TLayer *> selected = FSelected;
        for (TLayer *layer : selected)
            layer->SetSelected(false);
    }
}

// --------------------------------------------------------- TCustomRowBindedLayer

void TCustomRowBindedLayer::UpdateBoundsRect()
{
    // Counts calls over all layers together, including those that leave the rectangle unchanged.
    ++LayBoundsUpdates;
    SetBoundsRect(CalcBoundsRect());
}

quint64 TCustomRowBindedLayer::BoundsUpdateCount()
{
    return LayBoundsUpdates;
}

void TCustomRowBindedLayer::SetNode(TMatrixNode *ANode)
{
    FNode = ANode;
    // The node serves as the index key, so the layer moves to that node's bucket, or to the layers
    // without a key for a null node. The bounds stay as they are until UpdateBoundsRect runs.
    SetIndexKey(ANode);
}

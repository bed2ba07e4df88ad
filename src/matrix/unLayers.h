#pragma once
// Layers: everything that lies on a matrix's grid (a booking bar, a cleaning
// mark, a shift) is a hit-testable, selectable rectangle in page coordinates
// that paints itself on the matrix canvas. The list keeps its layers in
// z-order (index 0 at the bottom), paints them, finds the layer under a
// point, keeps the selected layers in the order they were selected and
// collects the areas that need repainting; during an update bracket one area
// and one selection notice reach the owner.
//
// So that painting and hit tests visit only what lies in a rectangle, layers
// bound to a row are indexed per row by their x extent (sorted starts with
// the running largest end); the owner tells the list which rows a rectangle
// crosses (RowKeysInRect). Without that every layer is looked at.
#include <QRect>
#include <QString>

#include <functional>
#include <unordered_map>
#include <vector>

class TCanvasOver32;
class TCustomRowBindedLayer;
class TLayers;
class TMatrixNode;

class TLayer
{
public:
    TLayer();
    // Leaves its list.
    virtual ~TLayer();
    TLayer(const TLayer &) = delete;
    TLayer &operator=(const TLayer &) = delete;

    virtual bool CalcNeedPaintSelected() const { return FSelected; }
    // The area the layer occupies on screen; by default its bounds.
    virtual QRect GetPaintingBounds() const { return FBoundsRect; }
    // Left and top edges inside, right and bottom edges outside.
    virtual bool DoHitTest(int X, int Y) const;
    virtual void DoPaint(TCanvasOver32 &ACanvas);
    virtual QString Hint() const { return {}; }
    virtual void SelectionChanged();
    virtual bool IsVisibleOnCanvas(const TCanvasOver32 &ACanvas) const;
    // The x extent the list indexes the layer by: every page x the layer may
    // paint on or be hit at (by default its bounds and its painting area).
    virtual void GetIndexExtent(int &ALeft, int &ARight) const;
    // The layer as one bound to a row (nullptr when it is not), for the
    // passes over every layer at a relayout.
    virtual TCustomRowBindedLayer *AsRowBinded() { return nullptr; }

    bool HitTest(int X, int Y) const { return DoHitTest(X, Y); }
    void Paint(TCanvasOver32 &ACanvas) { DoPaint(ACanvas); }

    QRect BoundsRect() const { return FBoundsRect; }
    void SetBoundsRect(const QRect &AValue);
    QRect PaintingRect() const { return FPaintingRect; }
    // The position in the list (-1 without a list).
    int LayerIndex() const;
    TLayers *Layers() const { return FLayers; }
    void SetLayers(TLayers *AValue);
    bool MouseTransparent() const { return FMouseTransparent; }
    void SetMouseTransparent(bool AValue) { FMouseTransparent = AValue; }
    bool NeedPaintSelected() const { return FNeedPaintSelected; }
    bool Selected() const { return FSelected; }
    void SetSelected(bool AValue);
    bool Visible() const { return FVisible; }
    void SetVisible(bool AValue);

    // Repaints the painting area (united with ARect when that is not empty);
    // an invisible layer only when forced.
    void Invalidate(bool AForce, const QRect &ARect = QRect());

protected:
    // The row key the list indexes the layer under (none: looked at always).
    void SetIndexKey(const void *AKey);
    // The extent changed in a way the bounds do not show.
    void IndexExtentChanged();

private:
    friend class TLayers;
    TLayers *FLayers = nullptr;
    QRect FBoundsRect;
    QRect FPaintingRect;
    bool FMouseTransparent = false;
    bool FSelected = false;
    bool FNeedPaintSelected = false;
    bool FVisible = true;
    quint64 FZ = 0;                 // z-order: later joins lie higher
    const void *FIndexKey = nullptr; // the row the layer is indexed under
};

class TLayers
{
public:
    explicit TLayers(void *AOwner = nullptr);
    // Frees every layer.
    virtual ~TLayers();
    TLayers(const TLayers &) = delete;
    TLayers &operator=(const TLayers &) = delete;

    virtual void DoAreaChanged(const QRect &ARect);
    // Refreshes every layer's NeedPaintSelected.
    virtual void DoSelectionChanged();

    void *Owner() const { return FOwner; }
    void BeginUpdate();
    void EndUpdate();
    bool Updating() const { return FUpdateLockCount > 0; }
    // Frees every layer (one repaint area, one selection notice).
    void Clear();
    // Frees the layers AWhich names, in one pass (one repaint area, one
    // selection notice); the others keep their order.
    void DeleteWhere(const std::function<bool(const TLayer *)> &AWhich);
    // The same, but the layers leave unselected and are handed over, not
    // freed: the caller owns them (and may put them back with SetLayers).
    std::vector<TLayer *> TakeWhere(const std::function<bool(const TLayer *)> &AWhich);
    // Puts the list's layers (AItems holds each of them once) in that
    // order, bottom to top (the list takes AItems over).
    void SetOrder(std::vector<TLayer *> AItems);
    int Count() const { return int(FItems.size()); }
    TLayer *Items(int AIndex) const { return FItems[size_t(AIndex)]; }
    int IndexOf(const TLayer *ALayer) const;
    // The layer selected first among those still selected, or nullptr.
    TLayer *Selected() const { return FSelected.empty() ? nullptr : FSelected.front(); }
    const std::vector<TLayer *> &SelectedList() const { return FSelected; }
    // From ADownFromIndex (negative: the top) downward, the first visible layer
    // hit at (X, Y); mouse-transparent ones are skipped when AMouse.
    TLayer *HitTest(int X, int Y, bool AMouse, int ADownFromIndex = -1) const;
    // Bottom to top, every visible layer that the canvas shows.
    void Paint(TCanvasOver32 &ACanvas);
    void SelectAll(bool ASelect);
    void Unselect() { SelectAll(false); }

    // The row keys whose layers may reach the rectangle (their rows cross it
    // or lie next to it). Unset: every layer is a candidate.
    std::function<void(const QRect &ARect, std::vector<const void *> &AKeys)> RowKeysInRect;
    // The layers that may reach ARect, bottom to top (a superset: callers
    // test the layers themselves).
    void LayersInRect(const QRect &ARect, std::vector<TLayer *> &ALayers) const;
    // The layers indexed under AKey whose x extent reaches [ALeft, ARight).
    void LayersOfKey(const void *AKey, int ALeft, int ARight, std::vector<TLayer *> &ALayers) const;
    // Every layer indexed under AKey.
    void LayersOfKey(const void *AKey, std::vector<TLayer *> &ALayers) const;

private:
    friend class TLayer;
    struct TBucket {
        std::vector<TLayer *> Items; // sorted by Left once rebuilt
        std::vector<int> Left;
        std::vector<int> Right;
        std::vector<int> MaxRight; // the largest right end up to each entry
        bool Dirty = false;
    };
    void AreaChanged(const QRect &ARect);
    void Append(TLayer *ALayer);
    void Remove(TLayer *ALayer);
    void IndexAdd(TLayer *ALayer);
    void IndexRemove(TLayer *ALayer);
    void IndexDirty(const TLayer *ALayer);
    void Rebuild(TBucket &ABucket) const;
    void CollectKey(const void *AKey, int ALeft, int ARight, std::vector<TLayer *> &ALayers) const;
    void SelectionNotify();

    void *FOwner;
    std::vector<TLayer *> FItems; // z-order, FZ ascending
    std::vector<TLayer *> FSelected;
    int FUpdateLockCount = 0;
    bool FHasChangedRect = false;
    QRect FChangedRect;
    quint64 FNextZ = 1;
    std::vector<TLayer *> FUnindexed; // layers without a row key, z-order
    mutable std::unordered_map<const void *, TBucket> FIndex;
};

// A layer that lies on one row of a tree matrix.
class TCustomRowBindedLayer : public TLayer
{
public:
    TMatrixNode *Node() const { return FNode; }
    TCustomRowBindedLayer *AsRowBinded() override { return this; }
    virtual QRect CalcBoundsRect() const = 0;
    // Bounds := CalcBoundsRect (counted: BoundsUpdateCount).
    void UpdateBoundsRect();
    // How many times row-bound layers recomputed their bounds in this run.
    static quint64 BoundsUpdateCount();

protected:
    void SetNode(TMatrixNode *ANode);

private:
    TMatrixNode *FNode = nullptr;
};

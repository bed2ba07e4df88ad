/*
 * Runs the booking bars of a date matrix: adding them, selecting all bars of one order together,
 * finding overlaps and animating the selection frame. A press or Enter hit-tests the layer list
 * and selects by order and exact class, and the list's selection notice rebuilds FPaintedSelected,
 * which the timer tick and the header painting then read. Overlap queries share one search through
 * the row index, covering a bar's row, its owners and its subs. When the rows change, the bars are
 * shown, hidden and moved to match, unless the refresh lock is held.
 */
#include "unOrderMatrix.h"

#include "base/process/cuUpdateScope.h"

#include <QTimer>

TOrderMatrix::TOrderMatrix() = default;

TOrderMatrix::~TOrderMatrix()
{
    // Stopped first because FPaintedSelected, which a tick reads, is declared after the timer and
    // so destroyed before it.
    if (FSelectionTimer)
        FSelectionTimer->stop();
}

void TOrderMatrix::Create()
{
    TDateMatrix::Create();
    FSelectionTimer = std::make_unique<QTimer>();
    // With the panel control as context, the connection ends when that control is destroyed.
    QObject::connect(FSelectionTimer.get(), &QTimer::timeout, PanelControl(),
                     [this] { SelectionTimerTick(); });
    // Assigned directly: SetSelectionStyle would return early when the setting equals the initial
    // ossMoveDash, and the timer would never start.
    FSelectionStyle = OrderSelectionStyle();
    UpdateTimer();
}

void TOrderMatrix::UpdateTimer()
{
    if (!FSelectionTimer)
        return;
    // Starting a running timer restarts it with the new interval. The dash steps every 110 ms, so
    // its 7 phases take 770 ms; a blink has 2 phases of 330 ms. Solid styles need no ticks.
    switch (FSelectionStyle) {
    case ossMoveDash:
        FSelectionTimer->start(110);
        break;
    case ossBlink1:
    case ossBlink2:
        FSelectionTimer->start(330);
        break;
    default:
        FSelectionTimer->stop();
        break;
    }
}

void TOrderMatrix::SetSelectionStyle(TOrderSelectionStyle AValue)
{
    if (FSelectionStyle == AValue)
        return;
    FSelectionStyle = AValue;
    // The phase ranges differ: a dash offset of 5 would lie outside a blink's 0 to 1.
    FSelectionTimerOffset = 0;
    UpdateTimer();
    Invalidate(false, false, true);
}

void TOrderMatrix::SelectionTimerTick()
{
    // The phase stands still while the client control is hidden, and a direct call does nothing
    // when the timer is stopped.
    if (!FSelectionTimer || !FSelectionTimer->isActive() || !ClientControl() ||
        !ClientControl()->isVisible())
        return;
    FSelectionTimerOffset = (FSelectionTimerOffset + 1) % (FSelectionStyle == ossMoveDash ? 7 : 2);
    QRect area;
    for (const TLayer *layer : FPaintedSelected)
        area |= layer->BoundsRect();
    if (area.isEmpty())
        return;
    // The frame may reach beyond the bounds, so the area grows by its thickness on each side.
    const int n = OrderSelectionFrameWidth(FSelectionStyle);
    ClientControl()->InvalidateRect(area.adjusted(-n, -n, n, n));
}

void TOrderMatrix::SetImages(TImageList *AValue)
{
    if (FImages == AValue)
        return;
    FImages = AValue;
    Invalidate(false, false, true);
}

TID TOrderMatrix::SelectedOrder() const
{
    // Only the layer selected first counts. With no selection the cast yields nullptr, and the
    // result is an empty TID.
    if (const auto *layer = dynamic_cast<const TCustomOrderLayer *>(Layers()->Selected()))
        return layer->Order();
    return {};
}

TCustomOrderLayer *TOrderMatrix::AddOrderLayer(const TID &AOrder, TMatrixNode *ANode,
                                               const TDateTimePeriod &APeriod,
                                               TOrderLayerClass AOrderLayerClass)
{
    // The layer list frees its layers, so the returned pointer is not the caller's to delete.
    TCustomOrderLayer *layer =
        AOrderLayerClass.Create ? AOrderLayerClass.Create() : new TCustomOrderLayer;
    layer->SetOrder(AOrder);
    layer->SetLayers(Layers());
    layer->SetPosition(ANode, APeriod);
    return layer;
}

// An empty order only clears the selection. Classes are compared exactly, so bars of a derived
// class stay unselected, and the match is what makes the static_cast valid.
void TOrderMatrix::SelectOrder(TOrderLayerClass AOrderLayerClass, const TID &AOrder)
{
    const std::type_info &type =
        AOrderLayerClass.Type ? *AOrderLayerClass.Type : typeid(TCustomOrderLayer);
    TLayers *layers = Layers();
    const TUpdateScope update(layers);
    layers->Unselect();
    if (!AOrder.isEmpty())
        for (int i = 0; i < layers->Count(); ++i) {
            TLayer *layer = layers->Items(i);
            if (typeid(*layer) != type)
                continue;
            if (static_cast<TCustomOrderLayer *>(layer)->Order() == AOrder)
                layer->SetSelected(true);
        }
}

std::vector<TCustomOrderLayer *>
TOrderMatrix::FindIntersectedOrderLayers(TCustomOrderLayer *ATest) const
{
    // Only the test bar's own row is asked here; bars found on unchecked rows are still returned.
    const TMatrixNode *node = ATest ? ATest->Node() : nullptr;
    if (!node || node->NoCheckIntersection())
        return {};
    return OverlappingOrderLayers(ATest);
}

bool TOrderMatrix::ShowsOverlap(TCustomOrderLayer *ATest) const
{
    // Asked for every bar of a fill: the lists are kept between calls.
    std::vector<TCustomOrderLayer *> &found = FOverlapFound;
    found.clear();
    CollectOverlapping(ATest, found);
    // This also covers a null test bar or one without a row, so Node() below is not null.
    if (found.empty())
        return false;
    if (!ATest->Node()->NoCheckIntersection())
        return true;
    return std::any_of(found.begin(), found.end(), [](const TCustomOrderLayer *ALayer) {
        return !ALayer->Node()->NoCheckIntersection();
    });
}

std::vector<TCustomOrderLayer *>
TOrderMatrix::OverlappingOrderLayers(TCustomOrderLayer *ATest) const
{
    std::vector<TCustomOrderLayer *> result;
    CollectOverlapping(ATest, result);
    return result;
}

void TOrderMatrix::CollectOverlapping(TCustomOrderLayer *ATest,
                                      std::vector<TCustomOrderLayer *> &AResult) const
{
    TMatrixNode *node = ATest ? ATest->Node() : nullptr;
    if (!node)
        return;
    const TDateTimePeriod period = ATest->Period();
    // Bars that overlap in time reach the x range of the test bar's period
    // (the extents cover at least from the start's x to the finish's x - 1).
    const int left = DateTimeToPos(period.Start, false) - 2;
    const int right = DateTimeToPos(period.Finish, false) + 1;
    std::vector<TLayer *> &candidates = FOverlapCandidates;
    candidates.clear();
    // The row, its owners and every sub below it (keys are the row nodes).
    for (TNode *n = node; n; n = n->Owner())
        Layers()->LayersOfKey(static_cast<TMatrixNode *>(n), left, right, candidates);
    // The walk goes on in tree order and ends at the first node outside the subtree.
    for (TNode *n = node->FirstSub(); n && node->IsOwnerOf(n); n = n->NextAbsolute())
        Layers()->LayersOfKey(static_cast<TMatrixNode *>(n), left, right, candidates);
    const std::type_info &type = typeid(*ATest);
    for (TLayer *layer : candidates) {
        if (layer == ATest || typeid(*layer) != type)
            continue;
        auto *other = static_cast<TCustomOrderLayer *>(layer);
        // Periods that merely touch do not overlap: 10:00-12:00 and 12:00-14:00 fail because 12:00
        // < 12:00 is false.
        if (other->Period().Start < period.Finish && other->Period().Finish > period.Start)
            AResult.push_back(other);
    }
}

void TOrderMatrix::SetRedColorForIntersectedOrderLayers(TCustomOrderLayer *ATest)
{
    const std::vector<TCustomOrderLayer *> found = FindIntersectedOrderLayers(ATest);
    if (found.empty())
        return;
    const TColor red = OrderColorRed();
    const TColor pen = DarkenOrderColor(red);
    ATest->SetBrushColor(red);
    ATest->SetPenColor(pen);
    // Both sides are coloured, so a bar on an unchecked row still turns red when the bar it
    // overlaps is tested.
    for (TCustomOrderLayer *layer : found) {
        layer->SetBrushColor(red);
        layer->SetPenColor(pen);
    }
}

void TOrderMatrix::ClientMouseDown(Qt::MouseButton AButton, TMatrixShift AShift, int X, int Y)
{
    TDateMatrix::ClientMouseDown(AButton, AShift, X, Y);
    TLayers *layers = Layers();
    int start = -1;
    // The search starts just below the selected bar, so repeated clicks go down a stack. With bars
    // of different orders at 2, 5 and 7 and 7 selected, it starts at 6 and finds 5, then 2; after
    // that nothing is left below and the second search finds 7 again. A selected bar at index 0
    // gives -1, which already means the top. Other buttons take the topmost bar.
    if (AButton == Qt::LeftButton && layers->Selected())
        start = layers->Selected()->LayerIndex() - 1;
    TLayer *hit = layers->HitTest(X, Y, true, start);
    if (!hit && start >= 0)
        hit = layers->HitTest(X, Y, true, -1);
    auto *order = dynamic_cast<TCustomOrderLayer *>(hit);
    // The second press of a double click on the bars the first one selected
    // leaves them selected: selecting them again would repaint the board
    // just before the order's window opens over it.
    if (!order || !AShift.Double || !OrderSelected({nullptr, &typeid(*order)}, order->Order())) {
        layers->Unselect();
        if (!order)
            return;
        SelectOrder({nullptr, &typeid(*order)}, order->Order());
    }
    if (AButton == Qt::LeftButton && AShift.Double)
        ExecuteOrderLayer(order);
}

bool TOrderMatrix::OrderSelected(TOrderLayerClass AOrderLayerClass, const TID &AOrder) const
{
    const std::type_info &type =
        AOrderLayerClass.Type ? *AOrderLayerClass.Type : typeid(TCustomOrderLayer);
    TLayers *layers = Layers();
    const std::vector<TLayer *> &selected = layers->SelectedList();
    if (AOrder.isEmpty() || selected.empty())
        return false;
    // Once every selected layer is known to match, equal counts prove that no bar of the order is
    // missing: 2 selected out of 3 gives false.
    for (TLayer *layer : selected)
        if (typeid(*layer) != type || static_cast<TCustomOrderLayer *>(layer)->Order() != AOrder)
            return false;
    size_t bars = 0;
    for (int i = 0; i < layers->Count(); ++i) {
        TLayer *layer = layers->Items(i);
        if (typeid(*layer) == type && static_cast<TCustomOrderLayer *>(layer)->Order() == AOrder)
            ++bars;
    }
    return bars == selected.size();
}

void TOrderMatrix::ClientKeyDown(int &AKey, Qt::KeyboardModifiers AShift)
{
    // Kept because the base class receives AKey by reference and may change it.
    const int key = AKey;
    TDateMatrix::ClientKeyDown(AKey, AShift);
    if ((key != Qt::Key_Return && key != Qt::Key_Enter) || !HasFocused())
        return;
    AKey = 0;
    Layers()->Unselect();
    const QRect cell = CellRect(FocusedCol(), FocusedRow());
    // Tested at the cell's centre, so a bar that covers only the cell's edge is not found. Unlike
    // a click, Enter takes the topmost bar and does not cycle.
    auto *order = dynamic_cast<TCustomOrderLayer *>(
        Layers()->HitTest(cell.center().x(), cell.center().y(), true, -1));
    if (!order)
        return;
    SelectOrder({nullptr, &typeid(*order)}, order->Order());
    ExecuteOrderLayer(order);
}

void TOrderMatrix::SelectionDone()
{
    TDateMatrix::SelectionDone();
    Layers()->Unselect();
}

bool TOrderMatrix::CanSelectRow(int ARow) const
{
    const TMatrixNode *node = VisibleNodes(ARow);
    return TDateMatrix::CanSelectRow(ARow) && node && !node->IsCategory();
}

void TOrderMatrix::LayersSelectionChanged()
{
    // The entries are plain pointers that are not owned, so the list must be rebuilt before it is
    // read again once a layer in it has been freed.
    FPaintedSelected.clear();
    TLayers *layers = Layers();
    for (int i = 0; i < layers->Count(); ++i)
        if (layers->Items(i)->NeedPaintSelected())
            FPaintedSelected.push_back(layers->Items(i));
    TDateMatrix::LayersSelectionChanged();
    Invalidate(false, true, false);
}

void TOrderMatrix::PaintTopFixedBack(TCanvasOver32 &ACanvas, const QRect &APageRect)
{
    TDateMatrix::PaintTopFixedBack(ACanvas, APageRect);
    // Drawn after the base so that it lies on top: a strip 2 pixels high along the header's lower
    // edge marks the x range of each selected bar.
    for (const TLayer *layer : FPaintedSelected)
        if (layer->Visible())
            ACanvas.Rectangle(RectFromBounds(layer->BoundsRect().left(), RectBottom(APageRect) - 2,
                                             RectRight(layer->BoundsRect()),
                                             RectBottom(APageRect)),
                              clNone, clMenuHighlight, 90);
}

void TOrderMatrix::NodesChanged()
{
    TDateMatrix::NodesChanged();
    // Releasing the lock only lowers the count; the bars catch up at the next call made without
    // it.
    if (FRefreshOrderLayersLockCount > 0)
        return;
    TLayers *layers = Layers();
    const TUpdateScope update(layers);
    for (int i = 0; i < layers->Count(); ++i) {
        TCustomRowBindedLayer *layer = layers->Items(i)->AsRowBinded();
        if (!layer)
            continue;
        // A layer without a node, or whose row has a negative index, is hidden and keeps its old
        // bounds until its row shows again.
        const bool visible = layer->Node() && layer->Node()->RowIndex() >= 0;
        layer->SetVisible(visible);
        if (visible)
            layer->UpdateBoundsRect();
    }
}

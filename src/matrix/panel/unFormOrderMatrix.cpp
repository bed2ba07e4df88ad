// The matrix of the panel: filling rows and bars, the section's menus, the
// range moving when the user scrolls to an end.
#include "unOrderMatrixSubForm.h"

#include "base/process/cuLog.h"
#include "base/process/cuSystemUtils.h"

#include <QCursor>
#include <QMenu>
#include <QScrollBar>

TFormOrderMatrix::TFormOrderMatrix() = default;
TFormOrderMatrix::~TFormOrderMatrix() = default;

// Turning the flag off keeps the rows and bars already shown. Turning it on fills them when AFill
// asks for it, or when FillWhenOn was called in the meantime and left FFillSkipped set; otherwise
// the old contents stand.
void TFormOrderMatrix::SetFillFromDataBase(bool AValue, bool AFill)
{
    if (FFillFromDataBase == AValue)
        return;
    FFillFromDataBase = AValue;
    if (AValue && (AFill || FFillSkipped))
        FillMatrix();
}

// While filling is off the request is kept in FFillSkipped. SetFillFromDataBase(true) carries it
// out later, and FillMatrix clears it.
void TFormOrderMatrix::FillWhenOn()
{
    if (FFillFromDataBase)
        FillMatrix();
    else
        FFillSkipped = true;
}

namespace {

// The selected bar's exact class and order, to be selected again after a refill.
struct TFomSelected {
    const std::type_info *Type = nullptr;
    TID Order;
};

TFomSelected FomSelected(TLayers *ALayers)
{
    TFomSelected result;
    // Any other kind of layer, or no selection, leaves Type null, and the fills then have nothing
    // to select again.
    if (auto *bar = dynamic_cast<TCustomOrderLayer *>(ALayers->Selected())) {
        result.Type = &typeid(*bar);
        result.Order = bar->Order();
    }
    return result;
}

} // namespace

// Rebuilds rows and bars. Each BeginUpdate and lock is closed on the exception path too, as an
// unbalanced count would leave the layers frozen. OnFilled runs after the last EndUpdate, so it
// meets the finished matrix.
void TFormOrderMatrix::FillMatrix()
{
    TWaitCursor wait;
    FFillSkipped = false;
    // The bars go first, at once (freeing the rows would free them row by
    // row); the selection is taken before and given back after.
    const TFomSelected selected = FomSelected(Layers());
    Layers()->BeginUpdate();
    try {
        Layers()->Clear();
        // The rows change while there are no bars, so refreshing the order layers is held back
        // until DoFillLayers makes them anew on the final rows.
        BeginRefreshOrderLayersLock();
        try {
            FillNodes();
        } catch (...) {
            EndRefreshOrderLayersLock();
            throw;
        }
        EndRefreshOrderLayersLock();
        LogInfo(QStringLiteral("Matrix.FillLayers"));
        ++FFillLayersCount;
        DoFillLayers();
        if (selected.Type)
            SelectOrder({nullptr, selected.Type}, selected.Order);
    } catch (...) {
        Layers()->EndUpdate();
        throw;
    }
    Layers()->EndUpdate();
    if (OnFilled)
        OnFilled();
}

// Refills the bars on the rows as they are. Unlike FillMatrix it leaves FFillSkipped alone and
// does not call OnFilled.
void TFormOrderMatrix::FillLayers()
{
    LogInfo(QStringLiteral("Matrix.FillLayers"));
    ++FFillLayersCount;
    TLayers *layers = Layers();
    layers->BeginUpdate();
    try {
        const TFomSelected selected = FomSelected(layers);
        layers->Clear();
        DoFillLayers();
        if (selected.Type)
            SelectOrder({nullptr, selected.Type}, selected.Order);
    } catch (...) {
        layers->EndUpdate();
        throw;
    }
    layers->EndUpdate();
}

// Frame of the partial fills. It refuses while filling is off or a full fill is still owed, since
// there is no complete content to add to. False also comes from AFill itself; UpdateRange answers
// a false FillRange with FillWhenOn.
bool TFormOrderMatrix::KeepingSelection(const std::function<bool()> &AFill)
{
    if (!FFillFromDataBase || FFillSkipped)
        return false;
    const TFomSelected selected = FomSelected(Layers());
    // Kept for comparing addresses and not to be dereferenced later: AFill may free this bar.
    const TLayer *was = Layers()->Selected();
    Layers()->BeginUpdate();
    bool done = false;
    try {
        done = AFill();
        // (A selected bar that stayed keeps its order's bars selected.)
        if (done && selected.Type && Layers()->Selected() != was)
            SelectOrder({nullptr, selected.Type}, selected.Order);
    } catch (...) {
        Layers()->EndUpdate();
        throw;
    }
    Layers()->EndUpdate();
    return done;
}

bool TFormOrderMatrix::FillRange()
{
    if (!KeepingSelection([this] { return DoFillRange(); }))
        return false;
    ++FFillRangeCount;
    if (OnFilled)
        OnFilled();
    return true;
}

// Refills the bars of the given rows. False means the partial way was not taken; OnFilled is not
// called here, unlike in FillRange.
bool TFormOrderMatrix::RefillRecords(const QList<qint32> &ARows)
{
    if (!KeepingSelection([&] { return DoRefillRecords(ARows); }))
        return false;
    ++FRefillRecordsCount;
    return true;
}

void TFormOrderMatrix::FillNodes()
{
    LogInfo(QStringLiteral("Matrix.FillNodes"));
    ++FFillNodesCount;
    // The focus is kept by row number, not by the row's object, which Clear() does away with. With
    // row 7 focused and 5 rows after the refill, row 4 gets the focus.
    const int focused = FocusedRow();
    QStringList collapsed;
    BeginNodesUpdate();
    try {
        // Must be read before Clear(), because the collapsed state lives in the nodes; DoFillNodes
        // gets the list to restore it.
        GetCollapsedNodes(collapsed);
        Nodes()->Clear();
        DoFillNodes(collapsed);
    } catch (...) {
        EndNodesUpdate();
        throw;
    }
    EndNodesUpdate();
    if (focused >= 0 && RowCount() > 0)
        SetFocusedRow(std::min(focused, RowCount() - 1));
}

void TFormOrderMatrix::ClientMouseDown(Qt::MouseButton AButton, TMatrixShift AShift, int X, int Y)
{
    TOrderMatrix::ClientMouseDown(AButton, AShift, X, Y);
    if (AButton != Qt::RightButton || !FForm || !FForm->CellPopupMenu() ||
        FForm->CellPopupMenu()->isEmpty())
        return;
    SetGridPaintOptions(GridPaintOptions() | gpoFrameFocusedCell);
    FForm->CellPopupMenu()->popup(QCursor::pos());
}

void TFormOrderMatrix::LeftFixedMouseDown(Qt::MouseButton AButton, TMatrixShift AShift, int X,
                                          int Y)
{
    TOrderMatrix::LeftFixedMouseDown(AButton, AShift, X, Y);
    if (AButton == Qt::RightButton && FForm && FForm->LeftFixedPopupMenu() &&
        !FForm->LeftFixedPopupMenu()->isEmpty())
        FForm->LeftFixedPopupMenu()->popup(QCursor::pos());
}

void TFormOrderMatrix::TopFixedMouseDown(Qt::MouseButton AButton, TMatrixShift AShift, int X,
                                         int Y)
{
    TOrderMatrix::TopFixedMouseDown(AButton, AShift, X, Y);
    if (AButton == Qt::RightButton && FForm && FForm->TopFixedPopupMenu() &&
        !FForm->TopFixedPopupMenu()->isEmpty())
        FForm->TopFixedPopupMenu()->popup(QCursor::pos());
}

// Does nothing while UpdateRange runs: that method moves the scroll position itself, and reacting
// to it here would start another range change inside the first.
void TFormOrderMatrix::CheckRangeEnd()
{
    if (!FForm || FForm->UpdatingRange())
        return;
    // Scrolled fully to an end of a range wider than the screen: the range
    // moves around the present centre.
    const int screen = ScreenWidth();
    if (RangeWidth() > screen && screen > 0 &&
        (ScrollLeft() <= 0 || ScrollLeft() + screen >= RangeWidth())) {
        // Widening to whole months or days can give the same start again; then the axis has not
        // moved and no repaint is needed.
        const TDateTime start = MinDateTime();
        FForm->ScrollToDateTime(CenterDateTime(), 0);
        if (MinDateTime() != start)
            Invalidate(true, true, true);
    }
}

void TFormOrderMatrix::Scrolled()
{
    TOrderMatrix::Scrolled();
    if (!FForm)
        return;
    // While the scroll bar is dragged the range waits for its release.
    if (!ClientControl()->horizontalScrollBar()->isSliderDown())
        CheckRangeEnd();
    FForm->FollowCenter();
}

// Checks the range end without asking about the slider, so a range change that Scrolled put off
// during a drag is made up for here.
void TFormOrderMatrix::DoAfterScroll()
{
    TOrderMatrix::DoAfterScroll();
    CheckRangeEnd();
    if (FForm)
        FForm->FollowCenter();
}

void TFormOrderMatrix::Resized()
{
    TOrderMatrix::Resized();
    if (FForm)
        FForm->FollowCenter();
}

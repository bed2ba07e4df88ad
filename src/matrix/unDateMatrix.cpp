/*
 * Keeps layers, selection and shading aligned with a time axis through one pair of conversions,
 * DateTimeToPos and PosToDateTime, which rest on the minimum date-time, the step in days and the
 * cell width. When one of these changes, the row-bound layers must recompute their bounds, so
 * SetDateRange and CellSizeChanged both call UpdateRowBindedLayers, which a layers remake can
 * postpone. A press arms a selection, a move to the right starts it, and the release either
 * reports it or drops it. Painting reads the same state in two passes, back and front.
 */
#include "unDateMatrix.h"

#include "base/net/cuDateTimeObject.h"
#include "base/process/cuUpdateScope.h"

#include <QApplication>

#include <QDate>

#include <cmath>

// --------------------------------------------------------------- the row layers

namespace {
// Null when there is no node, when the node has no matrix, or when its matrix is not a date
// matrix; the layers then take an empty rectangle as their bounds.
TDateMatrix *DmxDateMatrixOf(const TMatrixNode *ANode)
{
    TTreeMatrix *matrix = ANode ? ANode->Matrix() : nullptr;
    return matrix ? matrix->AsDateMatrix() : nullptr;
}
} // namespace

void TTimePointLayer::SetPosition(TMatrixNode *ANode, TDateTime ADateTime)
{
    // The node goes in first, because the bounds are computed from its row and its matrix.
    SetNode(ANode);
    FDateTime = ADateTime;
    UpdateBoundsRect();
}

TDateMatrix *TTimePointLayer::DateMatrix() const
{
    return DmxDateMatrixOf(Node());
}

QRect TTimePointLayer::CalcBoundsRect() const
{
    const TDateMatrix *matrix = DateMatrix();
    if (!matrix)
        return {};
    // A moment outside the axis is drawn at the nearer edge: one before the minimum gives x 0, one
    // after the end gives RangeWidth. Periods are not clamped this way.
    const int x = std::clamp(matrix->DateTimeToPos(FDateTime, false), 0, matrix->RangeWidth());
    const int top = matrix->RowTop(Node()->RowIndex());
    return QRect(x, top, 0, matrix->CellHeight());
}

void TTimePeriodLayer::SetPosition(TMatrixNode *ANode, const TDateTimePeriod &APeriod)
{
    SetNode(ANode);
    FPeriod = APeriod;
    UpdateBoundsRect();
}

TDateMatrix *TTimePeriodLayer::DateMatrix() const
{
    return DmxDateMatrixOf(Node());
}

QRect TTimePeriodLayer::CalcBoundsRect() const
{
    const TDateMatrix *matrix = DateMatrix();
    if (!matrix)
        return {};
    const int left = matrix->DateTimeToPos(FPeriod.Start, false);
    // With day columns 24 pixels wide, a period from day 1 to day 3 runs from 24 to 71, which
    // leaves a pixel before the next bar. A period of no length at 24 still ends at 28, so it can
    // be seen and hit.
    const int right = std::max(matrix->DateTimeToPos(FPeriod.Finish, false) - 1, left + 4);
    const int top = matrix->RowTop(Node()->RowIndex());
    return RectFromBounds(left, top, right, top + matrix->CellHeight() - 1);
}

// ------------------------------------------------------------------- TDateMatrix

TDateMatrix::TDateMatrix() = default;
TDateMatrix::~TDateMatrix() = default;

void TDateMatrix::Create()
{
    TTreeMatrix::Create();
    FStep = 1;
    FSelectionRow = -1;
    FCurrentYear = QDateFromDate(LocalDateToday()).year();
}

TDateTime TDateMatrix::CalcStepFromKind(TDateMatrixStepKind AStepKind, TDateTime ACustomStep)
{
    switch (AStepKind) {
    case skHourPerCol:
        return 1.0 / 24;
    case skDayPerCol:
        return 1;
    case skWeekPerCol:
        return 7;
    default:
        return ACustomStep;
    }
}

bool TDateMatrix::SetDateRange(TDateMatrixStepKind AStepKind, TDateTime AMinDateTime,
                               TDateTime ACustomStep)
{
    // ACustomStep counts only for skCustom; for the other kinds a different value is not a change.
    if (AMinDateTime == FMinDateTime && AStepKind == FStepKind &&
        (AStepKind != skCustom || ACustomStep == FStep))
        return false;
    FMinDateTime = AMinDateTime;
    FStepKind = AStepKind;
    FStep = CalcStepFromKind(AStepKind, ACustomStep);
    // The layers are laid out with the new axis before DateRangeChanged runs, unless a remake
    // holds the layout off.
    UpdateRowBindedLayers(false);
    DateRangeChanged();
    Invalidate(false, true, true);
    return true;
}

void TDateMatrix::CellSizeChanged()
{
    TTreeMatrix::CellSizeChanged();
    UpdateRowBindedLayers(false);
}

void TDateMatrix::UpdateRowBindedLayers(bool AVisibleOnly)
{
    TLayers *layers = Layers();
    if (!layers)
        return;
    // During a remake the request is only noted. AVisibleOnly is not kept, so the postponed layout
    // covers hidden layers too.
    if (FLayersRemakeCount > 0) {
        FLayersLayoutHeldOff = true;
        return;
    }
    const TUpdateScope update(layers);
    for (int i = 0; i < layers->Count(); ++i)
        if (TCustomRowBindedLayer *layer = layers->Items(i)->AsRowBinded())
            if (!AVisibleOnly || layer->Visible())
                layer->UpdateBoundsRect();
}

void TDateMatrix::EndLayersRemake(bool ARemade)
{
    // Remakes may nest: only the outermost end acts, and its ARemade decides. The note is cleared
    // even when the layers were made again, since their new bounds already use the current axis.
    if (--FLayersRemakeCount > 0 || !FLayersLayoutHeldOff)
        return;
    FLayersLayoutHeldOff = false;
    if (!ARemade)
        UpdateRowBindedLayers(false);
}

int TDateMatrix::DateTimeToPos(TDateTime ADateTime, bool AShiftToRange) const
{
    if (AShiftToRange) {
        if (ADateTime < FMinDateTime)
            return -1;
        // The finish itself is not caught here; the formula below places it at the right edge.
        if (ADateTime > Period().Finish)
            return RangeWidth();
    }
    if (FStep <= 0)
        return 0;
    // With hour columns 20 pixels wide, a moment 1.5 hours after the minimum gives 1.5 * 20 = 30.
    // The clamp comes before the cast because converting a double outside the range of int is
    // undefined.
    const double x = (ADateTime - FMinDateTime) / FStep * CellWidth();
    return int(std::nearbyint(std::clamp(x, -1e9, 1e9)));
}

TDateTime TDateMatrix::PosToDateTime(int X, bool AShiftToRange) const
{
    if (AShiftToRange) {
        if (X <= 0)
            return FMinDateTime;
        if (X >= RangeWidth())
            return Period().Finish;
    }
    if (CellWidth() <= 0)
        return FMinDateTime;
    return double(X) / CellWidth() * FStep + FMinDateTime;
}

TDateTime TDateMatrix::PosToSnappedDateTime(int X, bool ASnapToBorder, bool ASnapToHalf) const
{
    const TDateTime t = PosToDateTime(X, true);
    // c is the left edge of the column under X and s its length. With both snaps a day column
    // splits at its quarters: before 06:00 gives its start, from 06:00 to 18:00 noon, and from
    // 18:00 the next midnight. With the border alone the split is at noon; with the half alone the
    // result is the middle wherever X lies in the column.
    const TDateTime c = ColLeftDateTime(PosToCol(X, false));
    const TDateTime s = FStep;
    if (ASnapToBorder && ASnapToHalf) {
        if (t < c + s / 4)
            return c;
        return t < c + 3 * s / 4 ? c + s / 2 : c + s;
    }
    if (ASnapToBorder)
        return t < c + s / 2 ? c : c + s;
    if (ASnapToHalf)
        return c + s / 2;
    return t;
}

TDateTime TDateMatrix::PosToSelectionDateTime(int X) const
{
    return PosToSnappedDateTime(X, FSelectionOptions & soSnapToCellBorder,
                                FSelectionOptions & soSnapToCellHalf);
}

TDateTime TDateMatrix::CenterDateTime() const
{
    // Without columns or a cell width there is no axis to read, and 0 stands for no date.
    if (ColCount() == 0 || CellWidth() <= 0)
        return 0;
    return PosToDateTime(ScrollLeft() + ScreenWidth() / 2, false);
}

void TDateMatrix::SetCenterDateTime(TDateTime AValue)
{
    SetScrollLeft(DateTimeToPos(AValue, false) - ScreenWidth() / 2);
}

void TDateMatrix::SetDatePaintOptions(TDateMatrixDatePaintOptions AValue)
{
    if (FDatePaintOptions == AValue)
        return;
    FDatePaintOptions = AValue;
    Invalidate(false, true, true);
}

void TDateMatrix::SetMarker(const TDateTimePeriod &APeriod)
{
    if (FMarker.Start == APeriod.Start && FMarker.Finish == APeriod.Finish)
        return;
    FMarker = APeriod;
    Invalidate(false, true, true);
}

void TDateMatrix::SetSelection(const TDateTimePeriod &APeriod, int ARow)
{
    if (FSelection.Start == APeriod.Start && FSelection.Finish == APeriod.Finish &&
        FSelectionRow == ARow)
        return;
    FSelection = APeriod;
    FSelectionRow = ARow;
    // The new period and row are already stored here, so an override can read them through
    // Selection() and SelectionRow().
    PeriodSelectionChanged();
    Invalidate(false, true, true);
}

bool TDateMatrix::CanSelectRow(int) const
{
    return FSelectionOptions & soAllowSelect;
}

void TDateMatrix::DoSetFocusedCell(int ACol, int ARow)
{
    // A selection in progress keeps the focus on its row.
    TTreeMatrix::DoSetFocusedCell(ACol, FSelecting ? FSelectionRow : ARow);
}

void TDateMatrix::ClientMouseDown(Qt::MouseButton AButton, TMatrixShift AShift, int X, int Y)
{
    TTreeMatrix::ClientMouseDown(AButton, AShift, X, Y);
    FDownPos = QPoint(X, Y);
    FWatchSelecting = false;
    if (AButton != Qt::LeftButton)
        return;
    // Cleared before Unselect, which sets the row to -1: while FSelecting is on, DoSetFocusedCell
    // would direct the focus to that row.
    FSelecting = false;
    Unselect();
    // Read after the inherited call, so that it reflects any focus change made by the press.
    FDownRow = FocusedRow();
    if (!AShift.Double && HasFocused() && CanSelectRow(FocusedRow()))
        FWatchSelecting = true;
}

void TDateMatrix::ClientMouseMove(TMatrixShift AShift, int X, int Y)
{
    // The selection starts on the row pressed, before the focus follows the
    // mouse (it then stays on that row).
    if (FWatchSelecting && X - FDownPos.x() > QApplication::startDragDistance() && FDownRow >= 0 &&
        CanSelectRow(FDownRow)) {
        FWatchSelecting = false;
        FSelecting = true;
        FSelectionRow = FDownRow;
    }
    TTreeMatrix::ClientMouseMove(AShift, X, Y);
    // Only the start demands a move to the right. Dragging back past the press point later gives a
    // finish before the start; such a period is not painted and is dropped on release.
    if (FSelecting)
        SetSelection({PosToSelectionDateTime(FDownPos.x()), PosToSelectionDateTime(X)},
                     FSelectionRow);
}

void TDateMatrix::ClientMouseUp(Qt::MouseButton AButton, TMatrixShift AShift, int X, int Y)
{
    TTreeMatrix::ClientMouseUp(AButton, AShift, X, Y);
    if (FSelecting) {
        // Cleared before SelectionDone, so that an override sees Selecting() as false.
        FSelecting = false;
        if (FSelection.Finish > FSelection.Start)
            SelectionDone();
        else
            Unselect();
        // The focus frame is hidden while selecting, so the client area is repainted to bring it
        // back.
        Invalidate(false, false, true);
    }
    FWatchSelecting = false;
}

void TDateMatrix::CancelMode()
{
    TTreeMatrix::CancelMode();
    FWatchSelecting = false;
    // Only a selection still being dragged is dropped; a finished one stays.
    if (FSelecting) {
        FSelecting = false;
        Unselect();
    }
}

void TDateMatrix::ClientShowHint(THintInfo &AHintInfo)
{
    if (!FSelecting)
        TTreeMatrix::ClientShowHint(AHintInfo);
}

void TDateMatrix::LeftFixedMouseDown(Qt::MouseButton AButton, TMatrixShift AShift, int X, int Y)
{
    TTreeMatrix::LeftFixedMouseDown(AButton, AShift, X, Y);
    Unselect();
}

void TDateMatrix::TopFixedMouseDown(Qt::MouseButton AButton, TMatrixShift AShift, int X, int Y)
{
    TTreeMatrix::TopFixedMouseDown(AButton, AShift, X, Y);
    Unselect();
}

// ------------------------------------------------------------- the client area

void TDateMatrix::PaintClientBack(TCanvasOver32 &ACanvas, const QRect &APageRect)
{
    const TDateTime finish = Period().Finish;
    const TColor shade = DarkenColor(ClientColor(), 5);
    const QRect clip = ACanvas.ClipRect();
    // Both ends are shifted to the range, so a span that starts before the minimum is cut at the
    // left edge and one past the end at RangeWidth. Spans outside the clip are skipped.
    auto fill = [&](TDateTime AFrom, TDateTime ATo) {
        const int x1 = DateTimeToPos(AFrom, true);
        const int x2 = DateTimeToPos(ATo, true);
        if (x2 > clip.left() && x1 < RectRight(clip))
            ACanvas.Rectangle(RectFromBounds(x1, APageRect.top(), x2, RectBottom(APageRect)),
                              clNone, shade);
    };
    if (FDatePaintOptions & dpoDarkNight) {
        const TDateTime day = std::floor(FMinDateTime);
        // The loop below starts at 22:00 of the first day, so the early hours of that day need a
        // fill of their own. Each later night is one span of 10 hours across midnight.
        fill(day, day + 8.0 / 24);
        for (TDateTime s = day + 22.0 / 24; s < finish; s += 1)
            fill(s, s + 10.0 / 24);
    }
    if (FDatePaintOptions & dpoDarkWeekend) {
        const TDateTime day = std::floor(FMinDateTime);
        // dayOfWeek is 1 for Monday. For a minimum on a Sunday, monday is six days earlier and the
        // first weekend starts the day before the minimum; the fill cuts it, and the Sunday is
        // still shaded.
        const TDateTime monday = day - (QDateFromDate(day).dayOfWeek() - 1);
        for (TDateTime s = monday + 5; s < finish; s += 7)
            fill(s, s + 2);
    }
    TTreeMatrix::PaintClientBack(ACanvas, APageRect);
    int first = 0, last = -1;
    RowsInRange(clip.top(), RectBottom(clip), first, last);
    for (int row = first; row <= last; ++row) {
        const auto *node = dynamic_cast<const TMatrixNodeWithActualPeriod *>(VisibleNodes(row));
        // A finish of 0 means the row has no end date, so its grid runs to the edge.
        if (!node || node->ActualPeriod().Finish == 0)
            continue;
        // Painted after the shading and the inherited back, this covers both from one day after
        // the finish. A finish on day 10 keeps the grid up to day 11.
        const int x = DateTimeToPos(node->ActualPeriod().Finish + 1, true);
        ACanvas.Rectangle(RectFromBounds(x, RowTop(row), RectRight(APageRect),
                                         RowTop(row) + CellHeight() - 1),
                          clNone, ClientColor());
    }
    PaintMarker(ACanvas, APageRect);
    if (FStepKind != skWeekPerCol)
        PaintBoundaries(ACanvas, APageRect, DarkenColor(ClientColor(), 35));
}

void TDateMatrix::PaintMarker(TCanvasOver32 &ACanvas, const QRect &APageRect)
{
    // Negated so that an empty or reversed period is left out as well as an unset one.
    if (!(FMarker.Finish > FMarker.Start))
        return;
    ACanvas.Rectangle(RectFromBounds(DateTimeToPos(FMarker.Start, true) - 1, APageRect.top() - 1,
                                     DateTimeToPos(FMarker.Finish, true), RectBottom(APageRect)),
                      DarkenColor(0x0000FFFF, 40), 0x0000FFFF, 15);
}

void TDateMatrix::PaintClientFront(TCanvasOver32 &ACanvas, const QRect &APageRect)
{
    TTreeMatrix::PaintClientFront(ACanvas, APageRect);
    PaintMarker(ACanvas, APageRect);
    if (FSelectionRow < 0 || !(FSelection.Finish > FSelection.Start))
        return;
    const int top = RowTop(FSelectionRow);
    // The ends are not shifted to the range, so a selection reaching beyond the axis keeps its
    // true width.
    const QRect r = RectFromBounds(DateTimeToPos(FSelection.Start, false), top - 1,
                                   DateTimeToPos(FSelection.Finish, false), top + CellHeight());
    ACanvas.Rectangle(r, DarkenColor(clMenuHighlight, 10), clMenuHighlight, 90);
    double hours = 0;
    // Without a length in hours the selection keeps its frame and only the label is left out.
    if (!TryGetPeriodHours(FSelection, hours))
        return;
    const QString text = HoursToText(hours);
    // The label is drawn only when it fits with its margin of 2 pixels, so a narrow selection
    // shows no cut text.
    if (ACanvas.TextWidth(text) + 2 < r.width()) {
        ACanvas.Font().SetColor(FontColor());
        ACanvas.TextRect(text, r, ctoRight | ctoVCenter, 2, 0);
    }
}

/*
 * Turns pixel positions into cells, keeps one focused cell and paints the grid lines, the focus
 * frame and the header bands. Every change of counts or cell sizes goes through SetTableRange,
 * which sets the pixel range and pulls the focus back inside it. Mouse and key handlers turn their
 * input into a column and row and pass them to SetFocusedCell, which ends in the virtual
 * DoSetFocusedCell. The frame option in FGridPaintOptions follows the input: a mouse press in the
 * client area clears it, and a key press there sets it.
 */
#include "unGridMatrix.h"

TGridMatrix::TGridMatrix() = default;
TGridMatrix::~TGridMatrix() = default;

bool TGridMatrix::SetTableRange(int ALeftFixedWidth, int ATopFixedHeight, int AColCount,
                                int ARowCount, int ACellWidth, int ACellHeight)
{
    if (ALeftFixedWidth == LeftFixedWidth() && ATopFixedHeight == TopFixedHeight() &&
        AColCount == FColCount && ARowCount == FRowCount && ACellWidth == FCellWidth &&
        ACellHeight == FCellHeight)
        return false;
    const bool cellSizeChanged = ACellWidth != FCellWidth || ACellHeight != FCellHeight;
    // The fields are stored before SetRange, so code that it sets off already reads the new counts
    // and sizes.
    FColCount = AColCount;
    FRowCount = ARowCount;
    FCellWidth = ACellWidth;
    FCellHeight = ACellHeight;
    SetRange(ALeftFixedWidth, ATopFixedHeight, AColCount * ACellWidth, ARowCount * ACellHeight);
    // A negative count is raised to zero first, since as size_t it would become a huge size. New
    // entries are null, and those cut off are dropped without being freed.
    FColObjects.resize(size_t(std::max(AColCount, 0)));
    FRowObjects.resize(size_t(std::max(ARowCount, 0)));
    // With the focus on column 9, a cut to 5 columns gives 4 and a cut to none gives -1. The
    // fields are written directly here, without a call of FocusedCellChanged.
    FFocusedCol = std::min(FFocusedCol, FColCount - 1);
    FFocusedRow = std::min(FFocusedRow, FRowCount - 1);
    if (cellSizeChanged)
        CellSizeChanged();
    Invalidate(true, true, true);
    return true;
}

void TGridMatrix::SetColCount(int AValue)
{
    SetTableRange(LeftFixedWidth(), TopFixedHeight(), AValue, FRowCount, FCellWidth, FCellHeight);
}

void TGridMatrix::SetRowCount(int AValue)
{
    SetTableRange(LeftFixedWidth(), TopFixedHeight(), FColCount, AValue, FCellWidth, FCellHeight);
}

void TGridMatrix::SetCellWidth(int AValue)
{
    SetTableRange(LeftFixedWidth(), TopFixedHeight(), FColCount, FRowCount, AValue, FCellHeight);
}

void TGridMatrix::SetCellHeight(int AValue)
{
    SetTableRange(LeftFixedWidth(), TopFixedHeight(), FColCount, FRowCount, FCellWidth, AValue);
}

// With five columns of 20, X 45 gives 2; X 130 gives 4, or -1 with AExisting; X -3 gives 0, or -1
// with AExisting. The test of FCellWidth guards the division.
int TGridMatrix::PosToCol(int X, bool AExisting) const
{
    if (X >= 0 && X < RangeWidth() && FCellWidth > 0)
        return X / FCellWidth;
    if (X >= RangeWidth() && X >= 0)
        return AExisting ? -1 : FColCount - 1;
    return (AExisting || FColCount == 0) ? -1 : 0;
}

int TGridMatrix::PosToRow(int Y, bool AExisting) const
{
    if (Y >= 0 && Y < RangeHeight() && FCellHeight > 0)
        return Y / FCellHeight;
    if (Y >= RangeHeight() && Y >= 0)
        return AExisting ? -1 : FRowCount - 1;
    return (AExisting || FRowCount == 0) ? -1 : 0;
}

void TGridMatrix::SetGridPaintOptions(TGridMatrixGridPaintOptions AValue)
{
    if (FGridPaintOptions == AValue)
        return;
    FGridPaintOptions = AValue;
    Invalidate(false, false, true);
}

void TGridMatrix::SetFocusFrame(bool AValue)
{
    // The flag is changed in a copy, so SetGridPaintOptions can compare it with the present
    // options and repaint only on a difference.
    TGridMatrixGridPaintOptions options = FGridPaintOptions;
    options.setFlag(gpoFrameFocusedCell, AValue);
    SetGridPaintOptions(options);
}

// The indexes are stored as given, without clamping, so callers pass existing ones or -1. Both
// fields are set before FocusedCellChanged, so an override there reads the new cell.
void TGridMatrix::DoSetFocusedCell(int ACol, int ARow)
{
    if (ACol == FFocusedCol && ARow == FFocusedRow)
        return;
    const bool rowChanged = ARow != FFocusedRow;
    const bool colChanged = ACol != FFocusedCol;
    FFocusedCol = ACol;
    FFocusedRow = ARow;
    if (ACol >= 0 && ARow >= 0)
        MakeRectVisible(CellRect(ACol, ARow));
    FocusedCellChanged();
    // The left header shows the focused row and the top header the focused column, so each is
    // repainted only when its own index changed.
    Invalidate(rowChanged, colChanged, true);
}

void TGridMatrix::ClientMouseDown(Qt::MouseButton AButton, TMatrixShift AShift, int X, int Y)
{
    TCustomMatrix::ClientMouseDown(AButton, AShift, X, Y);
    SetFocusFrame(false);
    // With AExisting false a press beyond the last cell focuses the nearest one.
    SetFocusedCell(PosToCol(X, false), PosToRow(Y, false));
    // Only a left press that is not a double click starts a drag; until the release or CancelMode,
    // mouse moves then carry the focus along.
    FFocusMoving = AButton == Qt::LeftButton && !AShift.Double;
}

void TGridMatrix::ClientMouseMove(TMatrixShift AShift, int X, int Y)
{
    TCustomMatrix::ClientMouseMove(AShift, X, Y);
    if (FFocusMoving)
        SetFocusedCell(PosToCol(X, false), PosToRow(Y, false));
}

void TGridMatrix::ClientMouseUp(Qt::MouseButton AButton, TMatrixShift AShift, int X, int Y)
{
    TCustomMatrix::ClientMouseUp(AButton, AShift, X, Y);
    FFocusMoving = false;
}

void TGridMatrix::CancelMode()
{
    TCustomMatrix::CancelMode();
    FFocusMoving = false;
}

void TGridMatrix::LeftFixedMouseDown(Qt::MouseButton AButton, TMatrixShift AShift, int X, int Y)
{
    TCustomMatrix::LeftFixedMouseDown(AButton, AShift, X, Y);
    // A header press moves one index and keeps the other, here the column.
    SetFocusedCell(FFocusedCol, PosToRow(Y, false));
}

void TGridMatrix::TopFixedMouseDown(Qt::MouseButton AButton, TMatrixShift AShift, int X, int Y)
{
    TCustomMatrix::TopFixedMouseDown(AButton, AShift, X, Y);
    SetFocusedCell(PosToCol(X, false), FFocusedRow);
}

// A handled key is set to 0, which keeps it from the inherited handler; this holds for an arrow at
// the edge as well, where the focus stays. During a drag or with Ctrl held, keys go to the
// inherited handler untouched.
void TGridMatrix::ClientKeyDown(int &AKey, Qt::KeyboardModifiers AShift)
{
    SetFocusFrame(true);
    if (!FFocusMoving && !(AShift & Qt::ControlModifier)) {
        switch (AKey) {
        case Qt::Key_End:
            SetFocusedCol(FColCount - 1);
            AKey = 0;
            break;
        case Qt::Key_Home:
            // Unlike End, which gives -1 in an empty grid, Home would name a column that does not
            // exist, hence the check.
            if (FColCount > 0)
                SetFocusedCol(0);
            AKey = 0;
            break;
        case Qt::Key_Left:
            if (FFocusedCol > 0)
                SetFocusedCol(FFocusedCol - 1);
            AKey = 0;
            break;
        case Qt::Key_Right:
            if (FFocusedCol < FColCount - 1)
                SetFocusedCol(FFocusedCol + 1);
            AKey = 0;
            break;
        case Qt::Key_Up:
            if (FFocusedRow > 0)
                SetFocusedRow(FFocusedRow - 1);
            AKey = 0;
            break;
        case Qt::Key_Down:
            if (FFocusedRow < FRowCount - 1)
                SetFocusedRow(FFocusedRow + 1);
            AKey = 0;
            break;
        default:
            break;
        }
    }
    if (AKey != 0)
        TCustomMatrix::ClientKeyDown(AKey, AShift);
}

void TGridMatrix::LayersSelectionChanged()
{
    TCustomMatrix::LayersSelectionChanged();
    // The focus frame gives way to a selected layer and returns when none is selected.
    SetFocusFrame(Layers()->Selected() == nullptr);
}

void TGridMatrix::PaintClientBack(TCanvasOver32 &ACanvas, const QRect &APageRect)
{
    TCustomMatrix::PaintClientBack(ACanvas, APageRect);
    // Moving the rectangle left by half a cell puts the lines mid-column: with width 20 they fall
    // on 9, 29 and so on, instead of 19 and 39. Full lines are drawn later, over these.
    if (FGridPaintOptions & gpoHalfLines)
        ACanvas.VertLines(APageRect.translated(-(FCellWidth / 2), 0), FCellWidth,
                          MiddleLinesColor());
    if (FGridPaintOptions & gpoVertLines)
        ACanvas.VertLines(APageRect, FCellWidth, VertLinesColor());
    if (FGridPaintOptions & gpoHorzLines)
        ACanvas.HorzLines(APageRect, FCellHeight, HorzLinesColor());
}

void TGridMatrix::PaintClientFront(TCanvasOver32 &ACanvas, const QRect &APageRect)
{
    TCustomMatrix::PaintClientFront(ACanvas, APageRect);
    if ((FGridPaintOptions & gpoFrameFocusedCell) && HasFocused() && FocusFrameShown())
        PaintFocusedCell(ACanvas);
}

void TGridMatrix::PaintFocusedCell(TCanvasOver32 &ACanvas)
{
    QRect r = CellRect(FFocusedCol, FFocusedRow);
    // The frame grows over the grid line of the cell before it: column 2 of width 20 starts at 40,
    // and its frame at 39. The first row and column have no such line.
    if ((FGridPaintOptions & gpoHorzLines) && FFocusedRow > 0)
        r.setTop(r.top() - 1);
    if ((FGridPaintOptions & gpoVertLines) && FFocusedCol > 0)
        r.setLeft(r.left() - 1);
    ACanvas.DrawFocusRect(r);
}

void TGridMatrix::PaintLeftFixedBack(TCanvasOver32 &ACanvas, const QRect &APageRect)
{
    TCustomMatrix::PaintLeftFixedBack(ACanvas, APageRect);
    // The band starts on the line of the row above and ends on the row's own: row 3 of height 20
    // covers 59 to 79. Starting one pixel left of the page keeps the left border out of sight.
    if (FFocusedRow >= 0)
        ACanvas.Rectangle(QRect(APageRect.left() - 1, RowTop(FFocusedRow) - 1,
                                APageRect.width() + 1, FCellHeight + 1),
                          clMenuHighlight, clMenuHighlight, 50);
}

void TGridMatrix::PaintTopFixedBack(TCanvasOver32 &ACanvas, const QRect &APageRect)
{
    TCustomMatrix::PaintTopFixedBack(ACanvas, APageRect);
    if (FFocusedCol >= 0)
        ACanvas.Rectangle(QRect(ColLeft(FFocusedCol) - 1, APageRect.top() - 1, FCellWidth + 1,
                                APageRect.height() + 1),
                          clMenuHighlight, clMenuHighlight, 50);
}

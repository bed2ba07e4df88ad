#pragma once
// The matrix as a grid of equal cells: columns of one width and rows of one
// height in the client area, grid lines on the last pixel of every column
// and row, and a focused cell that follows the mouse and the arrow keys and
// is echoed as a highlighted band in the row and column headers.
#include "unCustomMatrix.h"

#include <vector>

enum TGridMatrixGridPaintOption {
    gpoHorzLines = 1 << 0,
    gpoVertLines = 1 << 1,
    gpoHalfLines = 1 << 2, // an extra vertical line in the middle of every column
    gpoFrameFocusedCell = 1 << 3,
};
Q_DECLARE_FLAGS(TGridMatrixGridPaintOptions, TGridMatrixGridPaintOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TGridMatrixGridPaintOptions)

class TGridMatrix : public TCustomMatrix
{
public:
    TGridMatrix();
    ~TGridMatrix() override;

    // False (and nothing else) when all six values are the present ones.
    bool SetTableRange(int ALeftFixedWidth, int ATopFixedHeight, int AColCount, int ARowCount,
                       int ACellWidth, int ACellHeight);
    int ColCount() const { return FColCount; }
    void SetColCount(int AValue);
    int RowCount() const { return FRowCount; }
    void SetRowCount(int AValue);
    int CellWidth() const { return FCellWidth; }
    void SetCellWidth(int AValue);
    int CellHeight() const { return FCellHeight; }
    void SetCellHeight(int AValue);

    int ColLeft(int ACol) const { return ACol * FCellWidth; }
    int RowTop(int ARow) const { return ARow * FCellHeight; }
    QRect CellRect(int ACol, int ARow) const
    {
        return QRect(ColLeft(ACol), RowTop(ARow), FCellWidth, FCellHeight);
    }
    // The column under X; outside the range -1 when AExisting, else the
    // nearest column (-1 when there are none).
    int PosToCol(int X, bool AExisting) const;
    int PosToRow(int Y, bool AExisting) const;

    void SetFocusedCell(int ACol, int ARow) { DoSetFocusedCell(ACol, ARow); }
    int FocusedCol() const { return FFocusedCol; }
    void SetFocusedCol(int AValue) { SetFocusedCell(AValue, FFocusedRow); }
    int FocusedRow() const { return FFocusedRow; }
    void SetFocusedRow(int AValue) { SetFocusedCell(FFocusedCol, AValue); }
    bool HasFocused() const { return FFocusedCol >= 0 && FFocusedRow >= 0; }
    bool FocusMoving() const { return FFocusMoving; }

    TGridMatrixGridPaintOptions GridPaintOptions() const { return FGridPaintOptions; }
    void SetGridPaintOptions(TGridMatrixGridPaintOptions AValue);

    TColor HorzLinesColor() const { return DarkenColor(ClientColor(), 20); }
    TColor VertLinesColor() const { return DarkenColor(ClientColor(), 20); }
    TColor MiddleLinesColor() const { return DarkenColor(ClientColor(), 10); }

    // The caller's objects of each column and row (kept at one per column/row).
    std::vector<void *> &ColObjects() { return FColObjects; }
    std::vector<void *> &RowObjects() { return FRowObjects; }

    virtual void DoSetFocusedCell(int ACol, int ARow);
    virtual void FocusedCellChanged() {}
    virtual void PaintFocusedCell(TCanvasOver32 &ACanvas);

    void ClientMouseDown(Qt::MouseButton AButton, TMatrixShift AShift, int X, int Y) override;
    void ClientMouseMove(TMatrixShift AShift, int X, int Y) override;
    void ClientMouseUp(Qt::MouseButton AButton, TMatrixShift AShift, int X, int Y) override;
    void CancelMode() override;
    void LeftFixedMouseDown(Qt::MouseButton AButton, TMatrixShift AShift, int X, int Y) override;
    void TopFixedMouseDown(Qt::MouseButton AButton, TMatrixShift AShift, int X, int Y) override;
    void ClientKeyDown(int &AKey, Qt::KeyboardModifiers AShift) override;
    void LayersSelectionChanged() override;
    void PaintClientBack(TCanvasOver32 &ACanvas, const QRect &APageRect) override;
    void PaintClientFront(TCanvasOver32 &ACanvas, const QRect &APageRect) override;
    void PaintLeftFixedBack(TCanvasOver32 &ACanvas, const QRect &APageRect) override;
    void PaintTopFixedBack(TCanvasOver32 &ACanvas, const QRect &APageRect) override;

protected:
    // Whether focus frames are drawn now (the date matrix hides it while a
    // period is being selected).
    virtual bool FocusFrameShown() const { return true; }
    // The cell sizes changed (bounds that depend on them are recomputed).
    virtual void CellSizeChanged() {}

private:
    void SetFocusFrame(bool AValue);

    int FColCount = 0;
    int FRowCount = 0;
    int FCellWidth = 0;
    int FCellHeight = 0;
    TGridMatrixGridPaintOptions FGridPaintOptions = gpoHorzLines | gpoVertLines |
                                                     gpoFrameFocusedCell;
    std::vector<void *> FColObjects;
    std::vector<void *> FRowObjects;
    int FFocusedCol = -1;
    int FFocusedRow = -1;
    bool FFocusMoving = false;
};

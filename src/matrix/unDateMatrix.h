#pragma once
// The columns of the tree matrix as a time axis: every column is one step of
// time (an hour, a day, a week or a custom length) from a minimum date-time;
// x positions and date-times convert into each other; the top row shows a
// calendar header, the client area nights, weekends, day or month boundaries
// and a marker period; the user selects a period on one row by dragging to
// the right. Two row-bound layers place things on the axis: a moment
// (TTimePointLayer) and a period (TTimePeriodLayer, the base of the booking
// bars).
#include "unTreeMatrix.h"

#include "base/values/cuPeriods.h"

enum TDateMatrixStepKind { skCustom, skHourPerCol, skDayPerCol, skWeekPerCol };

enum TDateMatrixDatePaintOption {
    dpoCurrentYear = 1 << 0,   // always show the year in the band labels
    dpoDayOfTheWeek = 1 << 1,  // day names in the header
    dpoDarkNight = 1 << 2,     // shade nights (22:00 to 08:00)
    dpoDarkWeekend = 1 << 3,   // shade Saturdays and Sundays
    dpoHourOddOnly = 1 << 4,   // label only odd hours
    dpoHourMinutes = 1 << 5,   // hour labels with ":00"
    dpoDayEvenOnly = 1 << 6,   // label only even days
    dpoDayFourthOnly = 1 << 7, // label only days 2, 6, 10, ...
};
Q_DECLARE_FLAGS(TDateMatrixDatePaintOptions, TDateMatrixDatePaintOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TDateMatrixDatePaintOptions)

enum TDateMatrixSelectionOption {
    soAllowSelect = 1 << 0,
    soSnapToCellBorder = 1 << 1,
    soSnapToCellHalf = 1 << 2,
};
Q_DECLARE_FLAGS(TDateMatrixSelectionOptions, TDateMatrixSelectionOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TDateMatrixSelectionOptions)

class TDateMatrix;

// The header label of an hour column: false for none (midnight, and even
// hours with dpoHourOddOnly); ANight for the grey hours before 9 and after 21.
bool DateMatrixHourLabel(int AHour, TDateMatrixDatePaintOptions AOptions, QString &ALabel,
                         bool &ANight);

// A row whose resource exists only up to a date: the grid ends one day
// after the period's finish.
class TMatrixNodeWithActualPeriod : public TMatrixNode
{
public:
    using TMatrixNode::TMatrixNode;
    QString ClassName() const override { return QStringLiteral("TMatrixNodeWithActualPeriod"); }
    const TDateTimePeriod &ActualPeriod() const { return FActualPeriod; }
    void SetActualPeriod(const TDateTimePeriod &AValue) { FActualPeriod = AValue; }

private:
    TDateTimePeriod FActualPeriod;
};

// A moment on a row: zero width (never hit by the mouse), the row's height.
class TTimePointLayer : public TCustomRowBindedLayer
{
public:
    TDateTime DateTime() const { return FDateTime; }
    void SetPosition(TMatrixNode *ANode, TDateTime ADateTime);
    QRect CalcBoundsRect() const override;

protected:
    TDateMatrix *DateMatrix() const;

private:
    TDateTime FDateTime = 0;
};

// A period on a row: from the x of its start to one pixel before the x of
// its finish, at least 4 pixels wide, leaving the row's grid line free.
class TTimePeriodLayer : public TCustomRowBindedLayer
{
public:
    const TDateTimePeriod &Period() const { return FPeriod; }
    void SetPosition(TMatrixNode *ANode, const TDateTimePeriod &APeriod);
    QRect CalcBoundsRect() const override;

protected:
    TDateMatrix *DateMatrix() const;

private:
    TDateTimePeriod FPeriod;
};

class TDateMatrix : public TTreeMatrix
{
public:
    TDateMatrix();
    ~TDateMatrix() override;
    TDateMatrix *AsDateMatrix() override { return this; }

    // The step of a kind, in days (the custom one for skCustom).
    static TDateTime CalcStepFromKind(TDateMatrixStepKind AStepKind, TDateTime ACustomStep);
    // False (and nothing else) when nothing changes. The column count is set
    // apart (ColCount).
    bool SetDateRange(TDateMatrixStepKind AStepKind, TDateTime AMinDateTime,
                      TDateTime ACustomStep = 0);
    // Rounded to the nearest pixel (halves to even); with AShiftToRange -1
    // before the minimum and RangeWidth after the end.
    int DateTimeToPos(TDateTime ADateTime, bool AShiftToRange) const;
    TDateTime PosToDateTime(int X, bool AShiftToRange) const;
    TDateTime ColLeftDateTime(int ACol) const { return ACol * FStep + FMinDateTime; }
    // The nearest of the column's edges and middle the options allow.
    TDateTime PosToSnappedDateTime(int X, bool ASnapToBorder, bool ASnapToHalf) const;

    TDateTime MinDateTime() const { return FMinDateTime; }
    TDateTime Step() const { return FStep; }
    TDateMatrixStepKind StepKind() const { return FStepKind; }
    TDateTimePeriod Period() const { return {FMinDateTime, FMinDateTime + ColCount() * FStep}; }
    TDateTime CenterDateTime() const;
    void SetCenterDateTime(TDateTime AValue);
    TDateMatrixDatePaintOptions DatePaintOptions() const { return FDatePaintOptions; }
    void SetDatePaintOptions(TDateMatrixDatePaintOptions AValue);
    const TDateTimePeriod &Marker() const { return FMarker; }
    void SetMarker(const TDateTimePeriod &APeriod);
    TDateMatrixSelectionOptions SelectionOptions() const { return FSelectionOptions; }
    void SetSelectionOptions(TDateMatrixSelectionOptions AValue) { FSelectionOptions = AValue; }
    const TDateTimePeriod &Selection() const { return FSelection; }
    int SelectionRow() const { return FSelectionRow; }
    bool HasSelection() const { return FSelectionRow >= 0; }
    void SetSelection(const TDateTimePeriod &APeriod, int ARow);
    void Unselect() { SetSelection(TDateTimePeriod(), -1); }
    bool Selecting() const { return FSelecting; }
    int CurrentYear() const { return FCurrentYear; }

    virtual bool CanSelectRow(int ARow) const;
    virtual void DateRangeChanged() {}
    virtual void SelectionDone() {}
    virtual void PeriodSelectionChanged() {}
    virtual TDateTime PosToSelectionDateTime(int X) const;

    void DoSetFocusedCell(int ACol, int ARow) override;
    void ClientMouseDown(Qt::MouseButton AButton, TMatrixShift AShift, int X, int Y) override;
    void ClientMouseMove(TMatrixShift AShift, int X, int Y) override;
    void ClientMouseUp(Qt::MouseButton AButton, TMatrixShift AShift, int X, int Y) override;
    void CancelMode() override;
    void ClientShowHint(THintInfo &AHintInfo) override;
    void LeftFixedMouseDown(Qt::MouseButton AButton, TMatrixShift AShift, int X, int Y) override;
    void TopFixedMouseDown(Qt::MouseButton AButton, TMatrixShift AShift, int X, int Y) override;
    void PaintClientBack(TCanvasOver32 &ACanvas, const QRect &APageRect) override;
    void PaintClientFront(TCanvasOver32 &ACanvas, const QRect &APageRect) override;
    void PaintTopFixedBack(TCanvasOver32 &ACanvas, const QRect &APageRect) override;
    void PaintTopFixedFront(TCanvasOver32 &ACanvas, const QRect &APageRect) override;

    // Recomputes the bounds of every row-bound layer (a new time axis or
    // cell size); with AVisibleOnly only of those visible.
    void UpdateRowBindedLayers(bool AVisibleOnly);
    // Between the two the layout of the row-bound layers is held off (a new
    // time axis or cell size is noted); the end applies it, unless the
    // caller makes the layers again at once (ARemade).
    void BeginLayersRemake() { ++FLayersRemakeCount; }
    void EndLayersRemake(bool ARemade);
    // The first boundary after the minimum (a midnight for hours, the first
    // of a month for days and weeks) and the one after a boundary; 0 for
    // skCustom.
    TDateTime FirstBoundary() const;
    TDateTime NextBoundary(TDateTime ABoundary) const;

protected:
    void Create() override;
    bool FocusFrameShown() const override { return !FSelecting; }
    void CellSizeChanged() override;
    void PaintMarker(TCanvasOver32 &ACanvas, const QRect &APageRect);
    void PaintBoundaries(TCanvasOver32 &ACanvas, const QRect &APageRect, TColor AColor);
    void PaintHeaderTexts(TCanvasOver32 &ACanvas, const QRect &APageRect);

private:
    TDateTime FMinDateTime = 0;
    TDateTime FStep = 1;
    TDateMatrixStepKind FStepKind = skCustom;
    TDateMatrixDatePaintOptions FDatePaintOptions;
    TDateTimePeriod FMarker;
    TDateMatrixSelectionOptions FSelectionOptions;
    TDateTimePeriod FSelection;
    int FSelectionRow = -1;
    QPoint FDownPos;
    int FDownRow = -1; // the focused row at the press
    bool FWatchSelecting = false;
    bool FSelecting = false;
    int FCurrentYear = 0;
    int FLayersRemakeCount = 0;
    bool FLayersLayoutHeldOff = false;
};

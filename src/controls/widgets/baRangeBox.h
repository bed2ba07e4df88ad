#pragma once
// The range box: a scrollable view of a large virtual page. The owner says how
// big the page is; the box shows the part at the current scroll position,
// paints in page coordinates through a double buffer, keeps its scroll bars
// and an optional caret in step, and scrolls by scroll bars, wheel, keys and
// by dragging the page with a mouse button (the pointer disappears and the
// page follows the mouse). Page coordinates have (0, 0) at the page's top
// left; screen coordinates are the view's; screen = page - ScreenPos.
//
// Also TPlaceBox, a bordered control that paints through a buffer and hands
// painting to events, and TPanelEx, a bordered panel painted with a
// background.
#include "controls/widgets/baBorderedControl.h"
#include "controls/paint/baCanvas.h"
#include "controls/paint/baPainterStyles.h"

#include <QAbstractScrollArea>
#include <QFlags>

#include <functional>

// (sender, painter, rectangle to paint): drawing straight on the painter.
using TPBPaintDCEvent = std::function<void(QObject *ASender, QPainter &ADC, const QRect &ARect)>;
// (sender, canvas, rectangle to paint).
using TPBPaintEvent = std::function<void(QObject *ASender, TCanvas &ACanvas, const QRect &ARect)>;

// Calls OnPaintDC, then OnPaint on a canvas over the same painter with AFont.
void DispatchBoxPaint(QObject *ASender, QPainter &APainter, const QRect &ARect, const QFont &AFont,
                      const TPBPaintDCEvent &AOnPaintDC, const TPBPaintEvent &AOnPaint);

class TPlaceBox : public TBorderedControl
{
    Q_OBJECT
public:
    explicit TPlaceBox(QWidget *AParent = nullptr);

    TPBPaintEvent OnPaint;
    TPBPaintDCEvent OnPaintDC;

protected:
    void paintEvent(QPaintEvent *AEvent) override;
    // Paints ARect of the client area (on the buffer).
    virtual void PaintArea(QPainter &ADC, const QRect &ARect);
    virtual void DoPaint(QPainter &ADC, const QRect &ARect);
};

enum TRangeBoxClipping { rbcCenter, rbcTopLeft, rbcClip, rbcFree };

enum TRangeBoxOption {
    rboLeftBtnMove = 1 << 0,
    rboRightBtnMove = 1 << 1,
    rboWantArrows = 1 << 2,
    rboWantTab = 1 << 3,
    rboResizeCenter = 1 << 4,
    rboKeysMoveHorz = 1 << 5,
    rboKeysMoveVert = 1 << 6,
    rboCtrlKeysMoveHorz = 1 << 7,
    rboCtrlKeysMoveVert = 1 << 8,
    rboNotBuffered = 1 << 9,
    rboScrollFullRepaint = 1 << 10,
    rboShowPageRect = 1 << 11,
    rboDisableNoScrollHorz = 1 << 12,
    rboDisableNoScrollVert = 1 << 13,
    rboNoWheel = 1 << 14,
};
Q_DECLARE_FLAGS(TRangeBoxOptions, TRangeBoxOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TRangeBoxOptions)

enum TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };

// The smallest and largest scroll position of one axis.
struct TRangeBoxAxisRange {
    int Min = 0;
    int Max = 0;
};
// For a page of length APage shown on AScreen pixels with ASpacing around it.
TRangeBoxAxisRange RangeBoxAxisRange(int APage, int AScreen, int ASpacing,
                                     TRangeBoxClipping AClipping);

class TRangeBox;
using TRangeBoxEvent = std::function<void(TRangeBox *ASender)>;
// (sender, button, modifiers, point in page coordinates).
using TRangeBoxMouseEvent =
    std::function<void(TRangeBox *ASender, Qt::MouseButton AButton,
                       Qt::KeyboardModifiers AModifiers, const QPoint &APagePos)>;

class TRangeBox : public QAbstractScrollArea
{
    Q_OBJECT
public:
    explicit TRangeBox(QWidget *AParent = nullptr);
    ~TRangeBox() override;

    TRangeBoxClipping Clipping() const { return FClipping; }
    void SetClipping(TRangeBoxClipping AValue);
    TRangeBoxOptions Options() const { return FOptions; }
    void SetOptions(TRangeBoxOptions AValue);
    TScrollStyle ScrollBars() const { return FScrollBars; }
    void SetScrollBars(TScrollStyle AValue);
    int Spacing() const { return FSpacing; }
    void SetSpacing(int AValue);

    QPoint PageSize() const { return FPageSize; }
    // Negative parts are taken as 0.
    void SetPageSize(QPoint AValue);
    QPoint ScreenPos() const { return FScreenPos; }
    // Clamps each coordinate into its axis range, then scrolls.
    void SetScreenPos(QPoint AValue);
    QRect PageRect() const { return QRect(QPoint(0, 0), QSize(FPageSize.x(), FPageSize.y())); }
    // The size of the view (without frame and scroll bars).
    QSize ScreenSize() const;
    // The visible part, in page coordinates.
    QRect ScreenRect() const { return QRect(FScreenPos, ScreenSize()); }
    QPoint CenteredPoint() const;
    void SetCenteredPoint(QPoint AValue);
    // In page coordinates; an empty rectangle shows no caret.
    QRect CaretRect() const { return FCaretRect; }
    void SetCaretRect(const QRect &AValue);
    // The caret shown now, in screen coordinates (empty when none).
    QRect CurrentCaretRect() const { return FCurrentCaretRect; }
    bool MouseMoving() const { return FMouseMoving; }

    QPoint PageToScreen(QPoint APagePos) const { return APagePos - FScreenPos; }
    QRect PageToScreen(const QRect &APageRect) const { return APageRect.translated(-FScreenPos); }
    QPoint ScreenToPage(QPoint AScreenPos) const { return AScreenPos + FScreenPos; }
    QRect ScreenToPage(const QRect &AScreenRect) const
    {
        return AScreenRect.translated(FScreenPos);
    }
    void MoveScreen(int DX, int DY) { SetScreenPos(FScreenPos + QPoint(DX, DY)); }
    // Scrolls as little as possible to show the rectangle (page coordinates);
    // for one larger than the view its left or top edge wins.
    void MakeRectVisible(const QRect &ARect);
    // Repaints a rectangle given in page coordinates.
    void InvalidateRect(const QRect &ARect);
    // Starts dragging the page by code.
    void BeginMouseMoving();
    // The mouse capture was taken away: disarms the buttons and ends dragging.
    void CancelMode(QObject *ACancelModeSender = nullptr);

    TRangeBoxEvent OnScrolling;
    TRangeBoxEvent OnScrolled;
    TRangeBoxEvent OnAfterScroll;
    std::function<void(TRangeBox *ASender, QObject *ACancelModeSender)> OnCancelMode;
    TRangeBoxMouseEvent OnMouseDown;
    TRangeBoxMouseEvent OnMouseUp;
    TRangeBoxMouseEvent OnMouseMove;
    TPBPaintEvent OnPaint;
    TPBPaintDCEvent OnPaintDC;

protected:
    // The drawing, in page coordinates: the page rectangle with
    // rboShowPageRect, then the paint events.
    virtual void DoPaint(QPainter &ADC, const QRect &APageRect);
    virtual void DoCancelMode(QObject *ACancelModeSender);
    // Mouse events in page coordinates.
    virtual void MouseDown(Qt::MouseButton AButton, Qt::KeyboardModifiers AModifiers, QPoint APos);
    virtual void MouseUp(Qt::MouseButton AButton, Qt::KeyboardModifiers AModifiers, QPoint APos);
    virtual void MouseMove(Qt::KeyboardModifiers AModifiers, QPoint APos);

    void paintEvent(QPaintEvent *AEvent) override;
    void resizeEvent(QResizeEvent *AEvent) override;
    void wheelEvent(QWheelEvent *AEvent) override;
    void keyPressEvent(QKeyEvent *AEvent) override;
    void mousePressEvent(QMouseEvent *AEvent) override;
    void mouseMoveEvent(QMouseEvent *AEvent) override;
    void mouseReleaseEvent(QMouseEvent *AEvent) override;
    void mouseDoubleClickEvent(QMouseEvent *AEvent) override;
    void contextMenuEvent(QContextMenuEvent *AEvent) override;
    void focusInEvent(QFocusEvent *AEvent) override;
    void focusOutEvent(QFocusEvent *AEvent) override;
    void hideEvent(QHideEvent *AEvent) override;
    bool focusNextPrevChild(bool ANext) override;
    // The box scrolls itself in SetScreenPos.
    void scrollContentsBy(int, int) override {}
    bool eventFilter(QObject *AWatched, QEvent *AEvent) override;

private:
    void UpdateScrollBars();
    void SetBarValues();
    void UpdateCaret();
    void BarMoved();
    void FocusOnAction();
    void EndMouseMoving();
    QPoint ViewCentre() const;

    TRangeBoxClipping FClipping = rbcCenter;
    TRangeBoxOptions FOptions;
    QPoint FPageSize{100, 100};
    QPoint FScreenPos;
    QRect FCaretRect;
    QRect FCurrentCaretRect;
    TScrollStyle FScrollBars = ssNone;
    int FSpacing = 0;
    QSize FSavedSize;
    bool FHorzBar = false;
    bool FVertBar = false;
    bool FSettingBars = false;
    bool FMouseMoving = false;
    bool FLeftClicking = false;
    bool FRightClicking = false;
    QPoint FPressPos;       // where a drag button went down (screen)
    QPoint FSavedCursorPos; // the pointer position to restore (global)
};

// A bordered panel painted with a background, then by OnPaint.
class TPanelEx : public TBorderedControl
{
    Q_OBJECT
public:
    explicit TPanelEx(QWidget *AParent = nullptr);

    TBackground &Background() { return FBackground; }
    void SetBackground(const TBackground &AValue) { FBackground.Assign(AValue); }

    std::function<void(QObject *ASender, TCanvas &ACanvas, const QRect &ARect)> OnPaint;

protected:
    void paintEvent(QPaintEvent *AEvent) override;

private:
    TBackground FBackground;
};

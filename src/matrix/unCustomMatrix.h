#pragma once
// The base of every matrix control (the booking chessboard, the resource
// matrix, the work schedule): a plain object that builds a panel in a
// container and places three unbuffered range boxes on it: the left fixed
// column (row headers), the top fixed row (column headers) and the client
// area (cells and layers). It owns the canvas and the layer list, keeps the
// three boxes scrolled together, routes mouse, key, hint and paint events of
// each box to virtual operations of its own (positions in the box's page
// coordinates) and paints every area in a fixed order. Cells, rows and dates
// come with the descendants.
//
//   auto *matrix = new TOrderMatrix;
//   matrix->CreateEx(container);   // builds the panel, then Create()
//   ...
//   delete matrix;                 // the owner frees it
#include "unCanvasOver32.h"
#include "unLayers.h"

#include "controls/widgets/baPlatform.h"
#include "controls/widgets/baRangeBox.h"

#include <QFlags>
#include <QPointer>
#include <QWidget>

#include <memory>

class TCustomMatrix;

// What the matrix gets of a mouse event besides the button and the position.
struct TMatrixShift {
    Qt::KeyboardModifiers Modifiers;
    bool Double = false; // the press of a double click
};


enum TMatrixOption { moResizeLeft = 1 };
Q_DECLARE_FLAGS(TMatrixOptions, TMatrixOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TMatrixOptions)

enum class TMatrixArea { Left, Top, Client };

class TMatrixPanel : public QWidget
{
    Q_OBJECT
public:
    TMatrixPanel(TCustomMatrix *AMatrix, QWidget *AParent);
    TCustomMatrix *Matrix() const { return FMatrix; }

protected:
    void paintEvent(QPaintEvent *AEvent) override;
    void mousePressEvent(QMouseEvent *AEvent) override;
    void mouseMoveEvent(QMouseEvent *AEvent) override;
    void resizeEvent(QResizeEvent *AEvent) override;

private:
    TCustomMatrix *FMatrix;
};

class TMatrixRangeBox : public TRangeBox
{
    Q_OBJECT
public:
    TMatrixRangeBox(TCustomMatrix *AMatrix, TMatrixArea AArea, QWidget *AParent);
    TCustomMatrix *Matrix() const { return FMatrix; }
    TMatrixArea Area() const { return FArea; }
    // The hint at a point of the view (screen coordinates of the box), as
    // the box would show it (lines at most a third of the screen wide), its
    // position and rectangle in page coordinates; empty text: none.
    THintInfo HintAt(const QPoint &AScreenPos);

protected:
    bool viewportEvent(QEvent *AEvent) override;
    void keyPressEvent(QKeyEvent *AEvent) override;
    void mouseDoubleClickEvent(QMouseEvent *AEvent) override;
    void MouseDown(Qt::MouseButton AButton, Qt::KeyboardModifiers AModifiers, QPoint APos) override;
    void DoCancelMode(QObject *ACancelModeSender) override;
    virtual bool HintAllowed() const { return !MouseMoving(); }

    TCustomMatrix *FMatrix;
    TMatrixArea FArea;
    bool FDoubleClick = false;
};

// The left column: with moResizeLeft its right edge is a grip that resizes it.
class TLeftRangeBox : public TMatrixRangeBox
{
    Q_OBJECT
public:
    TLeftRangeBox(TCustomMatrix *AMatrix, QWidget *AParent);
    bool Resizing() const { return FResizing; }

    static constexpr int GripWidth = 6;
    static constexpr int MinWidth = 20;
    static constexpr int MaxWidth = 400;

protected:
    void MouseDown(Qt::MouseButton AButton, Qt::KeyboardModifiers AModifiers, QPoint APos) override;
    void MouseMove(Qt::KeyboardModifiers AModifiers, QPoint APos) override;
    void MouseUp(Qt::MouseButton AButton, Qt::KeyboardModifiers AModifiers, QPoint APos) override;
    void DoCancelMode(QObject *ACancelModeSender) override;
    bool HintAllowed() const override;

private:
    void EndResizing();

    bool FResizing = false;
    int FResizingSavedDelta = 0;
    bool FResizeChanged = false;
};

// The list every matrix makes: repaint areas and selection notices go to it.
class TLayersEx : public TLayers
{
public:
    explicit TLayersEx(TCustomMatrix *AMatrix);
    void DoAreaChanged(const QRect &ARect) override;
    void DoSelectionChanged() override;

private:
    TCustomMatrix *FMatrix;
};

class TCustomMatrix
{
public:
    TCustomMatrix();
    // Frees the boxes, the canvas, the layers, then the panel.
    virtual ~TCustomMatrix();
    TCustomMatrix(const TCustomMatrix &) = delete;
    TCustomMatrix &operator=(const TCustomMatrix &) = delete;

    // Builds the panel in AContainer (filling it), then runs Create().
    void CreateEx(QWidget *AContainer);

    void Invalidate(bool ALeftFixed, bool ATopFixed, bool AClient);
    void MakeRectVisible(const QRect &ARect);
    void SetScrollPos(int ALeft, int ATop);
    int ScrollLeft() const;
    void SetScrollLeft(int AValue) { SetScrollPos(AValue, ScrollTop()); }
    int ScrollTop() const;
    void SetScrollTop(int AValue) { SetScrollPos(ScrollLeft(), AValue); }
    // Paints one area's page rectangle into ADC (shifted to page coordinates
    // of that area); DX, DY shift the output left and up.
    void Paint(bool ALeftFixed, bool ATopFixed, bool AClient, QPainter &ADC, int DX, int DY,
               const QRect &ARect);
    void SetRange(int ALeftFixedWidth, int ATopFixedHeight, int ARangeWidth, int ARangeHeight);

    int LeftFixedWidth() const;
    int TopFixedHeight() const;
    int RangeWidth() const;
    int RangeHeight() const;
    int ScreenWidth() const;
    int ScreenHeight() const;

    TColor ClientColor() const;
    TColor FixedColor() const;
    TColor FixedLineColor() const;
    TColor FontColor() const;
    QFont Font() const;

    TLayers *Layers() const { return FLayers.get(); }
    TCanvasOver32 &Canvas() { return FCanvas; }
    TMatrixOptions Options() const { return FOptions; }
    void SetOptions(TMatrixOptions AValue) { FOptions = AValue; }
    TMatrixPanel *PanelControl() const { return FPanel; }
    TLeftRangeBox *LeftFixedControl() const { return FLeftFixed; }
    TMatrixRangeBox *TopFixedControl() const { return FTopFixed; }
    TMatrixRangeBox *ClientControl() const { return FClient; }

    std::function<void(TCustomMatrix *ASender)> OnLayersSelectionChanged;
    std::function<void(QObject *ASender)> OnLeftFixedResize;

    // The virtual operations; positions are page coordinates of the box.
    virtual void DoAfterScroll() {}
    virtual void ClientMouseDown(Qt::MouseButton, TMatrixShift, int, int) {}
    virtual void ClientMouseMove(TMatrixShift, int, int) {}
    virtual void ClientMouseUp(Qt::MouseButton, TMatrixShift, int, int) {}
    // The hint of the top layer under the position (mouse-transparent ones
    // included), valid over that layer's bounds.
    virtual void ClientShowHint(THintInfo &AHintInfo);
    virtual void CancelMode() {}
    // Repaints the whole client area.
    virtual void LayersAreaChanged(const QRect &ARect);
    // Repaints the client area and tells OnLayersSelectionChanged.
    virtual void LayersSelectionChanged();
    // Focuses the client area.
    virtual void LeftFixedMouseDown(Qt::MouseButton AButton, TMatrixShift AShift, int X, int Y);
    virtual void LeftFixedMouseMove(TMatrixShift, int, int) {}
    virtual void LeftFixedMouseUp(Qt::MouseButton, TMatrixShift, int, int) {}
    virtual void LeftFixedShowHint(THintInfo &) {}
    // Ctrl+C: the selected layer's hint to the clipboard, or clears it. A
    // handled key is set to 0.
    virtual void ClientKeyDown(int &AKey, Qt::KeyboardModifiers AShift);
    virtual void PaintClientBack(TCanvasOver32 &, const QRect &) {}
    virtual void PaintClientFront(TCanvasOver32 &, const QRect &) {}
    virtual void PaintLeftFixedBack(TCanvasOver32 &ACanvas, const QRect &APageRect);
    virtual void PaintLeftFixedFront(TCanvasOver32 &, const QRect &) {}
    virtual void PaintTopFixedBack(TCanvasOver32 &ACanvas, const QRect &APageRect);
    virtual void PaintTopFixedFront(TCanvasOver32 &, const QRect &) {}
    virtual void Resized() {}
    virtual void Scrolled() {}
    // Focuses the client area.
    virtual void TopFixedMouseDown(Qt::MouseButton AButton, TMatrixShift AShift, int X, int Y);
    virtual void TopFixedMouseMove(TMatrixShift, int, int) {}
    virtual void TopFixedMouseUp(Qt::MouseButton, TMatrixShift, int, int) {}
    virtual void TopFixedShowHint(THintInfo &) {}
    // A press in the corner above the left column and left of the top row.
    virtual void CornerMouseDown(Qt::MouseButton, TMatrixShift, int, int) {}
    virtual void PanelMouseMove(TMatrixShift, int, int) {}

    // The panel's own painting (frame, fixed colour, corner lines).
    void PaintPanel(QPainter &ADC);
    // Redoes the layout of the three boxes.
    void UpdateLayout();

protected:
    // Builds the canvas, the layer list, the boxes and the first layout;
    // descendants call the inherited Create first.
    virtual void Create();
    void FocusClient();

private:
    void ClientScrolled();
    void LeftScrolled();
    void BindBox(TMatrixRangeBox *ABox);

    QPointer<TMatrixPanel> FPanel;
    TLeftRangeBox *FLeftFixed = nullptr;
    TMatrixRangeBox *FTopFixed = nullptr;
    TMatrixRangeBox *FClient = nullptr;
    TCanvasOver32 FCanvas;
    std::unique_ptr<TLayers> FLayers;
    TMatrixOptions FOptions;
    int FScrollLockCount = 0;
};

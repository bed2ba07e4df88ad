#pragma once
// The date matrix that carries bookings: each order (or shift, or job) is one
// or more bars (TCustomOrderLayer) on the rows of the resources it uses, over
// its period. A click or Enter selects every bar of one order; repeated
// clicks cycle through stacked bars; bars of one class that overlap on a row
// or on a related row (an owner or a sub) are found and painted in the
// overlap colour; selected bars get an animated or solid frame. TImageLayer
// puts a small image at a moment on a row (cleaning marks).
//
// The order colours and the selection style are program display settings
// (GlobalSettings(), section "Settings" of the program's settings file).
#include "unDateMatrix.h"

#include "base/process/cuApplicationSession.h"
#include "base/values/cuID.h"

#include <QStaticText>

#include <algorithm>

#include <memory>
#include <typeinfo>
#include <vector>

class QTimer;
class TOrderMatrix;

enum TOrderSelectionStyle { ossSolid1, ossSolid2, ossSolid3, ossMoveDash, ossBlink1, ossBlink2 };

// The frame thickness of a selection style.
int OrderSelectionFrameWidth(TOrderSelectionStyle AStyle);

// The matrix-wide order colours and selection style (the settings' values).
inline TColor OrderColorGreen() { return GlobalSettings().OrderColorGreen; }
inline TColor OrderColorYellow() { return GlobalSettings().OrderColorYellow; }
inline TColor OrderColorBrown() { return GlobalSettings().OrderColorBrown; }
inline TColor OrderColorRed() { return GlobalSettings().OrderColorRed; }
inline TColor OrderColorGray() { return GlobalSettings().OrderColorGray; }
inline TColor OrderColorUnexecuted() { return GlobalSettings().OrderColorUnexecuted; }
inline TColor OrderSelectionColor() { return GlobalSettings().OrderSelectionColor; }
inline TOrderSelectionStyle OrderSelectionStyle()
{
    return TOrderSelectionStyle(std::clamp(GlobalSettings().OrderSelectionStyle, 0, 5));
}

class TCustomOrderLayer : public TTimePeriodLayer
{
public:
    TCustomOrderLayer();
    ~TCustomOrderLayer() override;
    // Bars come and go by the thousand with a zoom or a range move: they
    // live in blocks of huge pages, and a bar's memory is kept for the next
    // bar of its size (see unOrderMatrixLayers.cpp).
    static void *operator new(size_t ASize);
    static void operator delete(void *AData, size_t ASize);

    const TID &Order() const { return FOrder; }
    void SetOrder(const TID &AValue) { FOrder = AValue; }
    TColor BrushColor() const { return FBrushColor; }
    void SetBrushColor(TColor AValue);
    TColor PenColor() const { return FPenColor; }
    void SetPenColor(TColor AValue);
    quint8 Alpha() const { return FAlpha; }
    void SetAlpha(quint8 AValue);
    const QString &Text() const { return FText; }
    void SetText(const QString &AValue);
    int ImageIndex() const { return FImageIndex; }
    // (The image widens the extent the layers' index keeps.)
    void SetImageIndex(int AValue)
    {
        if (FImageIndex == AValue)
            return;
        FImageIndex = AValue;
        IndexExtentChanged();
    }
    double Unexecuted() const { return FUnexecuted; }
    void SetUnexecuted(double AValue) { FUnexecuted = AValue; }
    int TextRightLimit() const { return FTextRightLimit; }
    void SetTextRightLimit(int AValue);
    TColor MarkColor() const { return FMarkColor; }
    void SetMarkColor(TColor AValue);

    TOrderMatrix *OrderMatrix() const;

    virtual void GetPaintColors(const QRect &ARect, TColor &APenColor, TColor &ABrushColor);
    virtual bool GetKeepTextInView() const { return false; }
    virtual int GetLeftIndent() const { return 0; }
    virtual int GetRightIndent() const { return 0; }
    virtual void PaintBody(TCanvasOver32 &ACanvas);
    virtual void PaintText(TCanvasOver32 &ACanvas);
    virtual void PaintImage(TCanvasOver32 &ACanvas, const QRect &ARect, int &X);
    virtual void PaintTextLine(TCanvasOver32 &ACanvas, const QRect &ARect, int &X);
    virtual void PaintBodyRect(TCanvasOver32 &ACanvas, const QRect &ARect, TColor APenColor,
                               TColor ABrushColor, quint8 AAlpha);

    void DoPaint(TCanvasOver32 &ACanvas) override;
    bool IsVisibleOnCanvas(const TCanvasOver32 &ACanvas) const override;
    void GetIndexExtent(int &ALeft, int &ARight) const override;

    // The selection frame as the matrix's style and phase draw it.
    void PaintSelection(TCanvasOver32 &ACanvas);

private:
    // The bounds extended by the image and the caption's grey tail.
    QRect PaintExtent() const;
    // The caption laid out for AWidth pixels: only the characters that reach
    // into them (laid out again only when that start of the text changes;
    // the widths of the starts measured are kept until the text or the
    // font changes, so that a new width, as at a zoom, measures few; the
    // canvas keeps the widths and layouts of the starts for every bar).
    const QStaticText &Caption(TCanvasOver32 &ACanvas, int AWidth);

    TID FOrder;
    QString FText;
    double FUnexecuted = 0;
    TColor FBrushColor = clSilver;
    TColor FPenColor = clGray;
    int FImageIndex = -1;
    int FTextRightLimit = 0;
    TColor FMarkColor = clNone;
    quint8 FAlpha = 180;
    struct TCaption {
        QStaticText Text;
        qsizetype Length = -1; // the characters Text holds
        QFont Font;
        std::vector<int> Advances; // per start of the text; -1 until measured
    };
    std::unique_ptr<TCaption> FCaption;
};

// An order layer class as a value: makes a layer of the class and names the
// exact class. Empty: TCustomOrderLayer.
struct TOrderLayerClass {
    TCustomOrderLayer *(*Create)() = nullptr;
    const std::type_info *Type = nullptr;
};
template <class T> TOrderLayerClass OrderLayerClassOf()
{
    return {[]() -> TCustomOrderLayer * { return new T; }, &typeid(T)};
}

// A small image at a moment on a row, a quarter row below the middle.
class TImageLayer : public TTimePointLayer
{
public:
    int ImageIndex() const { return FImageIndex; }
    void SetImageIndex(int AValue);
    // The list of the matrix until one is set.
    TImageList *Images() const;
    void SetImages(TImageList *AValue);
    QRect CalcBoundsRect() const override;
    void DoPaint(TCanvasOver32 &ACanvas) override;

private:
    int FImageIndex = -1;
    TImageList *FImages = nullptr;
};

class TOrderMatrix : public TDateMatrix
{
public:
    TOrderMatrix();
    ~TOrderMatrix() override;
    TOrderMatrix *AsOrderMatrix() override { return this; }

    // The order of the list's selected layer when that is an order layer.
    TID SelectedOrder() const;
    TOrderSelectionStyle SelectionStyle() const { return FSelectionStyle; }
    void SetSelectionStyle(TOrderSelectionStyle AValue);
    int SelectionTimerOffset() const { return FSelectionTimerOffset; }
    QTimer *SelectionTimer() const { return FSelectionTimer.get(); }
    // One tick of the selection animation (the timer's handler).
    void SelectionTimerTick();
    // The 16-pixel images of the bars (the program's list, set by the panel).
    TImageList *Images() const { return FImages; }
    void SetImages(TImageList *AValue);
    // While above 0, row changes do not reposition the bars.
    void BeginRefreshOrderLayersLock() { ++FRefreshOrderLayersLockCount; }
    void EndRefreshOrderLayersLock() { --FRefreshOrderLayersLockCount; }

    TCustomOrderLayer *AddOrderLayer(const TID &AOrder, TMatrixNode *ANode,
                                     const TDateTimePeriod &APeriod,
                                     TOrderLayerClass AOrderLayerClass = {});
    // Selects every layer of exactly that class showing the order (one notice).
    void SelectOrder(TOrderLayerClass AOrderLayerClass, const TID &AOrder);
    // Whether the selection is exactly what SelectOrder would make of it.
    bool OrderSelected(TOrderLayerClass AOrderLayerClass, const TID &AOrder) const;
    // The bars of exactly the test bar's class, other than it, on its row or
    // an owner or sub of it, whose periods overlap its own; empty when its
    // row is not checked.
    std::vector<TCustomOrderLayer *> FindIntersectedOrderLayers(TCustomOrderLayer *ATest) const;
    // The same whether or not its row is checked.
    std::vector<TCustomOrderLayer *> OverlappingOrderLayers(TCustomOrderLayer *ATest) const;
    // Whether the bar ends in the overlap colours once SetRedColorFor-
    // IntersectedOrderLayers ran for every bar of its class: it overlaps
    // such a bar, and its own row or that bar's row is checked.
    bool ShowsOverlap(TCustomOrderLayer *ATest) const;
    // The test bar and those overlapping it get the overlap colours.
    void SetRedColorForIntersectedOrderLayers(TCustomOrderLayer *ATest);
    static TColor DarkenOrderColor(TColor AColor) { return DarkenColor(AColor, 55); }
    // The layers painted selected now.
    const std::vector<TLayer *> &PaintedSelected() const { return FPaintedSelected; }

    virtual void ExecuteOrderLayer(TCustomOrderLayer *) {}

    void ClientMouseDown(Qt::MouseButton AButton, TMatrixShift AShift, int X, int Y) override;
    void ClientKeyDown(int &AKey, Qt::KeyboardModifiers AShift) override;
    void SelectionDone() override;
    bool CanSelectRow(int ARow) const override;
    void LayersSelectionChanged() override;
    void PaintTopFixedBack(TCanvasOver32 &ACanvas, const QRect &APageRect) override;
    void NodesChanged() override;

protected:
    void Create() override;

private:
    void UpdateTimer();
    // OverlappingOrderLayers into AResult (appended).
    void CollectOverlapping(TCustomOrderLayer *ATest, std::vector<TCustomOrderLayer *> &AResult) const;

    std::unique_ptr<QTimer> FSelectionTimer;
    int FSelectionTimerOffset = 0;
    TOrderSelectionStyle FSelectionStyle = ossMoveDash;
    int FRefreshOrderLayersLockCount = 0;
    TImageList *FImages = nullptr;
    std::vector<TLayer *> FPaintedSelected;
    mutable std::vector<TLayer *> FOverlapCandidates;
    mutable std::vector<TCustomOrderLayer *> FOverlapFound;
};

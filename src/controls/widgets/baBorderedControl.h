#pragma once
// The base of the toolkit's owner-drawn controls and three small helpers:
// a double buffer for painting part of a control, a waiter that reports when
// a pop-up menu closes, and the search for the form that holds a component.
#include "controls/paint/baColors.h"
#include "controls/widgets/baPlatform.h"

#include <QImage>
#include <QMargins>
#include <QMenu>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QPainter;

enum TBorderStyle { bsNone, bsSingle, bsTheme };

enum TBevelKind { bkNone, bkTile, bkSoft, bkFlat };
enum TBevelCut { bvNone, bvLowered, bvRaised, bvSpace };

// (sender, may the hint show, the hint about to be shown).
using TBCHintEvent = std::function<void(QObject *ASender, bool &ACanShow, THintInfo &AHintInfo)>;

class TBorderedControl : public QWidget
{
    Q_OBJECT
public:
    explicit TBorderedControl(QWidget *AParent = nullptr);

    TBorderStyle BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TBorderStyle AValue);
    int BorderWidth() const { return FBorderWidth; }
    void SetBorderWidth(int AValue);
    TBevelKind BevelKind() const { return FBevelKind; }
    void SetBevelKind(TBevelKind AValue);
    TBevelCut BevelInner() const { return FBevelInner; }
    void SetBevelInner(TBevelCut AValue);
    TBevelCut BevelOuter() const { return FBevelOuter; }
    void SetBevelOuter(TBevelCut AValue);
    int BevelWidth() const { return FBevelWidth; }
    void SetBevelWidth(int AValue);
    // The bevel edges, as TEdges bits (1 left, 2 top, 4 right, 8 bottom).
    int BevelEdges() const { return FBevelEdges; }
    void SetBevelEdges(int AValue);
    TAlign Align() const { return FAlign; }
    void SetAlign(TAlign AValue) { FAlign = AValue; }

    // The control's colour; with ParentColor the colour of the container.
    TColor Color() const;
    void SetColor(TColor AValue);
    bool ParentColor() const { return FParentColor; }
    void SetParentColor(bool AValue);

    // The area inside the border and bevels, in widget coordinates.
    QRect ClientRect() const { return contentsRect(); }
    int ClientWidth() const { return contentsRect().width(); }
    int ClientHeight() const { return contentsRect().height(); }
    // The width of the border and bevels on each side.
    QMargins NonClientMargins() const;

    virtual void DoShowHint(bool &ACanShow, THintInfo &AHintInfo);
    // Repaints a rectangle of the control.
    virtual void InvalidateRect(const QRect &ARect);

    TBCHintEvent OnShowHint;

protected:
    bool event(QEvent *AEvent) override;
    void paintEvent(QPaintEvent *AEvent) override;
    // Draws the border and bevels; descendants paint their client area after it.
    void PaintNonClient(QPainter &APainter) const;
    virtual void BorderChanged();

private:
    void UpdateMargins();

    TBorderStyle FBorderStyle = bsNone;
    int FBorderWidth = 0;
    TBevelKind FBevelKind = bkNone;
    TBevelCut FBevelInner = bvRaised;
    TBevelCut FBevelOuter = bvLowered;
    int FBevelWidth = 1;
    int FBevelEdges = 15;
    TAlign FAlign = alNone;
    TColor FColor = clBtnFace;
    bool FParentColor = false;
};

// A double buffer for painting a rectangle of a control: drawing on DC() in
// the control's coordinates lands in the buffer, which is copied to the
// control when the buffer painter is destroyed.
class TBufPainter
{
public:
    TBufPainter(QPainter &AControlPainter, const QRect &ALargeRect);
    ~TBufPainter();
    TBufPainter(const TBufPainter &) = delete;
    TBufPainter &operator=(const TBufPainter &) = delete;

    QPainter &DC() { return *FDC; }
    // The buffered rectangle: the painter's clip box within the large rectangle.
    const QRect &PaintingRect() const { return FRect; }

private:
    QPainter &FControlPainter;
    QRect FRect;
    QImage FMemBitmap;
    std::unique_ptr<QPainter> FDC;
};

// Shows a pop-up menu and calls FOnClose once when the menu goes away.
class TPopupMenuWaiter
{
public:
    // The caller's tag, typically the button that opened the menu.
    void *FData = nullptr;
    QPointer<QMenu> FMenu;
    std::function<void(TPopupMenuWaiter *ASender)> FOnClose;

    // Shows FMenu at the screen point and returns when it has been closed.
    void Popup(int X, int Y);

private:
    void Closed();
    bool FClosedCalled = false;
};

// The form (top-level window) that holds a component, the component itself
// excluded; nullptr when there is none.
QWidget *FindOwnerForm(QObject *AComponent);

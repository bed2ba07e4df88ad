/*
 * Draws a control's border and bevels and keeps Qt's contents margins equal to the room they take,
 * so the client area is what remains inside. A setter that alters the frame ends in UpdateMargins,
 * which sets the margins, tells descendants through BorderChanged and asks for a repaint;
 * PaintNonClient then draws from the same fields, from the outside inwards. The other helpers
 * stand alone: a buffer that copies itself to the control when destroyed, a waiter that reports a
 * menu's closing once per Popup, and a search up the chain of owners.
 */
#include "controls/widgets/baBorderedControl.h"

#include "controls/paint/baCanvas.h"
#include "controls/paint/baThemes.h"

#include <QApplication>
#include <QHelpEvent>
#include <QMenu>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QToolTip>

// ---------------------------------------------------------------- TBorderedControl

TBorderedControl::TBorderedControl(QWidget *AParent) : QWidget(AParent) {}

void TBorderedControl::SetBorderStyle(TBorderStyle AValue)
{
    if (FBorderStyle == AValue)
        return;
    FBorderStyle = AValue;
    UpdateMargins();
}

void TBorderedControl::SetBorderWidth(int AValue)
{
    if (FBorderWidth == AValue || AValue < 0)
        return;
    FBorderWidth = AValue;
    UpdateMargins();
}

void TBorderedControl::SetBevelKind(TBevelKind AValue)
{
    if (FBevelKind == AValue)
        return;
    FBevelKind = AValue;
    UpdateMargins();
}

void TBorderedControl::SetBevelInner(TBevelCut AValue)
{
    if (FBevelInner == AValue)
        return;
    FBevelInner = AValue;
    UpdateMargins();
}

void TBorderedControl::SetBevelOuter(TBevelCut AValue)
{
    if (FBevelOuter == AValue)
        return;
    FBevelOuter = AValue;
    UpdateMargins();
}

void TBorderedControl::SetBevelWidth(int AValue)
{
    if (FBevelWidth == AValue || AValue < 1)
        return;
    FBevelWidth = AValue;
    UpdateMargins();
}

void TBorderedControl::SetBevelEdges(int AValue)
{
    // Bits beyond the four edges are dropped before comparing, so 31 counts as 15 and changes
    // nothing when 15 is already set.
    AValue &= 15;
    if (FBevelEdges == AValue)
        return;
    FBevelEdges = AValue;
    UpdateMargins();
}

// Adds up the room per side: 2 for a border of either style, the border width, and the bevels
// where the side's bit is set. With bsSingle, border width 1 and two cuts of width 1, a side takes
// 2 + 1 + 2 = 5; without bit 2 the top takes 3. A bvSpace cut takes room like a drawn one.
// PaintNonClient has to use up the same 2 pixels and cuts, or the frame and the client area would
// part.
QMargins TBorderedControl::NonClientMargins() const
{
    const int border = FBorderStyle == bsNone ? 0 : 2;
    int bevel = 0;
    if (FBevelKind != bkNone)
        bevel =
            (FBevelInner != bvNone ? FBevelWidth : 0) + (FBevelOuter != bvNone ? FBevelWidth : 0);
    auto side = [&](int bit) { return border + FBorderWidth + ((FBevelEdges & bit) ? bevel : 0); };
    return QMargins(side(1), side(2), side(4), side(8));
}

void TBorderedControl::UpdateMargins()
{
    // The margins come first because an override of BorderChanged may lay out its contents by
    // ClientRect.
    setContentsMargins(NonClientMargins());
    BorderChanged();
    update();
}

void TBorderedControl::BorderChanged() {}

// With ParentColor the question climbs through bordered parents until one has its own colour; a
// plain parent widget answers from its palette. Without a parent the control's own colour serves.
TColor TBorderedControl::Color() const
{
    if (!FParentColor)
        return FColor;
    if (auto *parent = qobject_cast<TBorderedControl *>(parentWidget()))
        return parent->Color();
    if (QWidget *parent = parentWidget())
        return FromQColor(parent->palette().color(parent->backgroundRole()));
    return FColor;
}

void TBorderedControl::SetColor(TColor AValue)
{
    // Giving a colour ends the inheriting from the parent, even when the colour equals the stored
    // one.
    FParentColor = false;
    if (FColor == AValue)
        return;
    FColor = AValue;
    update();
}

void TBorderedControl::SetParentColor(bool AValue)
{
    if (FParentColor == AValue)
        return;
    FParentColor = AValue;
    update();
}

void TBorderedControl::DoShowHint(bool &ACanShow, THintInfo &AHintInfo)
{
    if (OnShowHint)
        OnShowHint(this, ACanShow, AHintInfo);
}

void TBorderedControl::InvalidateRect(const QRect &ARect)
{
    update(ARect);
}

bool TBorderedControl::event(QEvent *AEvent)
{
    if (AEvent->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(AEvent);
        bool canShow = true;
        THintInfo info;
        // The widget's own tooltip is the starting text; DoShowHint may replace it, narrow the
        // rectangle in which the tip stays up, or refuse the hint.
        info.HintStr = toolTip();
        info.CursorRect = rect();
        info.CursorPos = help->pos();
        DoShowHint(canShow, info);
        if (canShow && !info.HintStr.isEmpty())
            QToolTip::showText(help->globalPos(), info.HintStr, this, info.CursorRect);
        else
            QToolTip::hideText();
        // True also when no hint is shown, as QWidget would otherwise bring up the plain tooltip
        // that was just refused.
        return true;
    }
    return QWidget::event(AEvent);
}

void TBorderedControl::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    PaintNonClient(painter);
}

void TBorderedControl::PaintNonClient(QPainter &APainter) const
{
    const TCanvas canvas(&APainter);
    QRect r = rect();
    if (FBorderStyle != bsNone) {
        // Without a widget application there is no style to ask, and a themed border falls back to
        // the drawn edges.
        QStyle *style = qobject_cast<QApplication *>(QCoreApplication::instance())
                            ? QApplication::style()
                            : nullptr;
        if (FBorderStyle == bsTheme && StyleServicesEnabled() && style) {
            QStyleOptionFrame opt;
            opt.initFrom(this);
            opt.rect = r;
            opt.lineWidth = 2;
            opt.state |= QStyle::State_Sunken;
            style->drawPrimitive(QStyle::PE_Frame, &opt, &APainter, this);
            // The themed frame is 2 pixels wide, as NonClientMargins counts it, so the bevels
            // start right inside.
            r = r.marginsRemoved(QMargins(2, 2, 2, 2));
        } else {
            DrawEdgeBorder(canvas, r, ebSunkenOuter, 15);
            DrawEdgeBorder(canvas, r, ebSunkenInner, 15);
        }
    }
    if (FBevelKind != bkNone) {
        // Draws one cut, a ring for each pixel of the bevel width, with r carried on from ring to
        // ring. A flat bevel takes the shadow colour for lowered and raised cuts alike; bkTile and
        // bkSoft are drawn the same way.
        auto cut = [&](TBevelCut ACut, bool AOuter) {
            for (int i = 0; i < FBevelWidth; ++i) {
                if (ACut == bvNone)
                    return;
                if (ACut == bvSpace || FBevelKind == bkFlat) {
                    if (ACut == bvSpace)
                        DrawEdgeLines(canvas, r, clNone, clNone, FBevelEdges);
                    else
                        DrawEdgeLines(canvas, r, clBtnShadow, clBtnShadow, FBevelEdges);
                } else if (ACut == bvLowered) {
                    DrawEdgeBorder(canvas, r, AOuter ? ebSunkenOuter : ebSunkenInner, FBevelEdges);
                } else {
                    DrawEdgeBorder(canvas, r, AOuter ? ebRaisedOuter : ebRaisedInner, FBevelEdges);
                }
            }
        };
        cut(FBevelOuter, true);
        cut(FBevelInner, false);
    }
}

// ---------------------------------------------------------------- TBufPainter

TBufPainter::TBufPainter(QPainter &AControlPainter, const QRect &ALargeRect)
    : FControlPainter(AControlPainter)
{
    QRect clip;
    if (AControlPainter.hasClipping())
        clip = AControlPainter.clipBoundingRect().toAlignedRect();
    else if (AControlPainter.device())
        clip = QRect(0, 0, AControlPainter.device()->width(), AControlPainter.device()->height());
    // A clip of 100 x 50 at (0, 0) and a large rectangle of 100 x 100 at (80, 10) leave a buffer
    // of 20 x 40 at (80, 10).
    FRect = clip.intersected(ALargeRect);
    // At least one pixel each way, since a painter cannot work on a null image, even if there is
    // nothing to paint.
    FMemBitmap = QImage(std::max(FRect.width(), 1), std::max(FRect.height(), 1),
                        QImage::Format_ARGB32_Premultiplied);
    FMemBitmap.fill(Qt::transparent);
    FDC = std::make_unique<QPainter>(&FMemBitmap);
    // Shifts the origin so that the control's point FRect.topLeft() falls on the buffer's pixel
    // (0, 0).
    FDC->translate(-FRect.x(), -FRect.y());
}

TBufPainter::~TBufPainter()
{
    // The buffer's painter must have finished before the image is read.
    FDC.reset();
    if (FRect.isEmpty())
        return;
    FControlPainter.save();
    // Source mode replaces the pixels instead of blending, so parts of the buffer left undrawn
    // arrive as transparent ones. Whoever draws on DC() has to cover the whole rectangle.
    FControlPainter.setCompositionMode(QPainter::CompositionMode_Source);
    FControlPainter.drawImage(FRect.topLeft(), FMemBitmap);
    FControlPainter.restore();
}

// ---------------------------------------------------------------- TPopupMenuWaiter

void TPopupMenuWaiter::Closed()
{
    // Both the menu's signal and the end of Popup come here; the first one reports.
    if (FClosedCalled)
        return;
    FClosedCalled = true;
    if (!FOnClose)
        return;
    // An exception must not travel through Qt's signal code, from which this may be called.
    try {
        FOnClose(this);
    } catch (...) {
        ApplicationHandleException();
    }
}

void TPopupMenuWaiter::Popup(int X, int Y)
{
    if (!FMenu)
        return;
    FClosedCalled = false;
    // The hook lives for this call only, also when showing the menu raises.
    struct Hook {
        QMetaObject::Connection Connection;
        ~Hook() { QObject::disconnect(Connection); }
    } hook{QObject::connect(FMenu.data(), &QMenu::aboutToHide, [this] { Closed(); })};
    ShowPopupMenu(FMenu, QPoint(X, Y));
    // Reports the end also when the menu never sent aboutToHide, for example because it was not
    // shown.
    Closed();
}

// ---------------------------------------------------------------- FindOwnerForm

QWidget *FindOwnerForm(QObject *AComponent)
{
    if (!AComponent)
        return nullptr;
    // Owners that are no widgets are passed over, and so are widgets that are not windows of their
    // own.
    for (QObject *owner = AComponent->parent(); owner; owner = owner->parent())
        if (auto *w = qobject_cast<QWidget *>(owner); w && w->isWindow())
            return w;
    return nullptr;
}

// The button bar: layout, scrolling, painting, mouse, keyboard and hints.
#include "controls/widgets/baButtonsControl.h"

#include "controls/paint/baThemes.h"

#include <QApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QToolTip>
#include <QWindow>

#include <climits>

TCustomButtonsControl::TCustomButtonsControl(QWidget *AParent)
    : TBorderedControl(AParent), FButtons(std::make_unique<TDifButtons>(this))
{
    FParentBackground = StyleServicesEnabled();
    // The attribute promises Qt that painting covers the whole widget, which does not hold while
    // the parent's background shows through.
    setAttribute(Qt::WA_OpaquePaintEvent, !FParentBackground);
    // Without tracking, mouse moves would arrive only while a mouse button is held, too late for
    // the hot button.
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
    FBackground.OnChange = [this](TBackground *) { update(); };
    resize(185, 41);
}

TCustomButtonsControl::~TCustomButtonsControl()
{
    // From here on the bar is being taken apart, and a late change of the background must not ask
    // it to repaint.
    FBackground.OnChange = nullptr;
    // The painter may outlive the bar, and a link left behind would call a destroyed object.
    if (FPainter)
        FPainter->Notifier()->UnregisterLink(
            TNotifier::Link(this, &TCustomButtonsControl::PainterNotify));
    FPainter = nullptr;
    FHotButton = FFocusedButton = FLastDropDownMenuButton = nullptr;
    // The pointers to buttons are emptied first. reset() clears FButtons before it deletes the
    // collection, so ValidButton answers nullptr if it is asked while the buttons go.
    FButtons.reset();
}

std::unique_ptr<TDifButton> TCustomButtonsControl::CreateButton(TDifButtons *ACollection)
{
    return std::make_unique<TDifButton>(ACollection);
}

// Turns a remembered pointer into one that can be used: it is looked up in the collection, and a
// button no longer there gives nullptr.
TDifButton *TCustomButtonsControl::ValidButton(TDifButton *AButton) const
{
    return AButton && FButtons && FButtons->IndexOf(AButton) >= 0 ? AButton : nullptr;
}

// ---------------------------------------------------------------- properties

void TCustomButtonsControl::SetPainter(TPainter *AValue)
{
    if (FPainter == AValue)
        return;
    RelinkNotifier(FPainter, AValue, TNotifier::Link(this, &TCustomButtonsControl::PainterNotify));
    if (MeasureButtons())
        Rearrange();
    update();
}

void TCustomButtonsControl::PainterNotify(TNotifier *, TNotify *AFirst)
{
    // A call without a first notification means that the painter is going away, so the bar lets go
    // of it.
    if (!AFirst) {
        SetPainter(nullptr);
        return;
    }
    // The batch is merged into one set of flags, so several changes cost one measuring and one
    // repaint. A resize flag leads to a new layout only if some button's size really differs.
    const int flags = TNotifier::BatchFlags(AFirst);
    if ((flags & cfResize) && MeasureButtons())
        Rearrange();
    if (flags & cfRepaint)
        update();
}

void TCustomButtonsControl::SetScrollPainter(TPainter *AValue)
{
    FScrollPainter = AValue;
    // The arrows are made on first need and may not exist yet; MakeArrow gives later ones the
    // stored painter.
    for (TUserWinButton *arrow : {FButtonPrev, FButtonNext})
        if (arrow)
            arrow->SetPainter(AValue);
}

void TCustomButtonsControl::SetSpacing(int AValue)
{
    if (FSpacing == AValue)
        return;
    FSpacing = AValue;
    Rearrange();
}

void TCustomButtonsControl::SetPadding(const QMargins &AValue)
{
    if (FPadding == AValue)
        return;
    FPadding = AValue;
    Rearrange();
    // Rearrange stops early when no button moved, yet the bar's size may still be due for a
    // change: raising the right padding from 0 to 4 leaves the buttons in place but widens a bar
    // with automatic width by 4.
    if (FAutoSize)
        AdjustBarSize();
}

void TCustomButtonsControl::SetDirection(TButtonsDirection AValue)
{
    if (FDirection == AValue)
        return;
    FDirection = AValue;
    Rearrange();
    // Repeated here because Rearrange skips the arrows when the buttons stay where they were,
    // while the new direction may need them shown, hidden or turned.
    UpdateScrollArrows();
}

void TCustomButtonsControl::SetOptions(TButtonsControlOptions AValue)
{
    if (FOptions == AValue)
        return;
    // The exclusive or leaves just the options that differ, so a layout or a repaint is asked for
    // when one of its own options was switched on or off.
    const TButtonsControlOptions changed = FOptions ^ AValue;
    FOptions = AValue;
    if (changed & (bcoButtonsStretched | bcoEqualWidths))
        Rearrange();
    if (changed &
        (bcoSizeGrip | bcoEmptySeparators | bcoPaintSpacingAsSeparator | bcoCheckedEmptySpacing))
        update();
    // Automatic size follows from the two options and is overwritten at each change of options.
    // This comes last, so the bar is fitted to the layout made above.
    SetAutoSize(AValue & (bcoAutoWidth | bcoAutoHeight));
}

void TCustomButtonsControl::SetAutoSize(bool AValue)
{
    FAutoSize = AValue;
    if (AValue)
        AdjustBarSize();
}

void TCustomButtonsControl::SetParentBackground(bool AValue)
{
    FParentBackground = AValue;
    FParentBackgroundSet = true;
    setAttribute(Qt::WA_OpaquePaintEvent, !AValue);
    update();
}

// The old button is told that the mouse has left before the new one hears that it has come, so two
// buttons are not hot at once. FHotButton already holds the new button when that one is told.
// nullptr leaves no button hot.
void TCustomButtonsControl::SetHotButton(TDifButton *AValue)
{
    if (FHotButton == AValue)
        return;
    if (FHotButton)
        FHotButton->PainterClient()->MouseMove(false);
    FHotButton = AValue;
    if (FHotButton)
        FHotButton->PainterClient()->MouseMove(true);
}

void TCustomButtonsControl::SetFocusedButton(TDifButton *AValue)
{
    if (FFocusedButton == AValue)
        return;
    if (FFocusedButton)
        FFocusedButton->PainterClient()->SetFocused(false);
    FFocusedButton = AValue;
    if (FFocusedButton)
        FFocusedButton->PainterClient()->SetFocused(true);
}

// Clears the fields directly and not through SetHotButton or SetFocusedButton, which would still
// call the painter client of a button that is on its way out.
void TCustomButtonsControl::ButtonRemoving(TDifButton *AButton)
{
    if (FHotButton == AButton)
        FHotButton = nullptr;
    if (FLastDropDownMenuButton == AButton)
        FLastDropDownMenuButton = nullptr;
    if (FFocusedButton == AButton)
        FFocusedButton = nullptr;
}

// ---------------------------------------------------------------- measuring and layout

void TCustomButtonsControl::CalcButtonSize(TDifButton *AButton, QPoint &ASize)
{
    // A hidden button measures 0 x 0, so showing or hiding one counts as a change of size and
    // leads to a new layout.
    if (!AButton->Visible()) {
        ASize = QPoint(0, 0);
        return;
    }
    int w = AButton->Width(), h = AButton->Height();
    if (AButton->Style() == bsSeparator) {
        // A width or height of 0 means not set: a separator then takes 8, other buttons ask their
        // painter client for the missing dimension.
        if (w == 0)
            w = 8;
        if (h == 0)
            h = 8;
    } else if (w == 0 || h == 0) {
        // This canvas has no painter behind it and serves for measuring only; it needs the bar's
        // font for the text to come out at the width it is painted with.
        TCanvas canvas;
        canvas.Font.SetQFont(font());
        AButton->PainterClient()->CalcSize(canvas, w == 0, h == 0, 0, INT_MAX, w, h);
    }
    // Limits of 0 are not set. The maximum is applied after the minimum and wins when they
    // conflict: minimum 50 and maximum 40 give 40.
    if (AButton->MinWidth() != 0)
        w = std::max(w, AButton->MinWidth());
    if (AButton->MaxWidth() != 0)
        w = std::min(w, AButton->MaxWidth());
    if (AButton->MinHeight() != 0)
        h = std::max(h, AButton->MinHeight());
    if (AButton->MaxHeight() != 0)
        h = std::min(h, AButton->MaxHeight());
    ASize = QPoint(w, h);
}

// Measures the whole collection, without stopping at the first difference, because Arrange reads
// the stored size of each visible button. The answer tells the caller whether a new layout is
// needed.
bool TCustomButtonsControl::MeasureButtons()
{
    bool changed = false;
    for (int i = 0; i < FButtons->Count(); ++i) {
        TDifButton *b = FButtons->Items(i);
        QPoint size;
        CalcButtonSize(b, size);
        changed |= size != b->FOriginalSize;
        b->FOriginalSize = size;
    }
    return changed;
}

// With an item, that button alone is measured, and the others move only if its size changed. With
// nullptr the collection itself may have changed, so the layout is made again in any case.
void TCustomButtonsControl::ButtonsChanged(TDifButton *AItem)
{
    if (AItem) {
        QPoint size;
        CalcButtonSize(AItem, size);
        const bool changed = size != AItem->FOriginalSize;
        AItem->FOriginalSize = size;
        if (changed)
            Rearrange();
        // Comes after the layout so that the button's new place is repainted.
        InvalidateButton(AItem);
        return;
    }
    MeasureButtons();
    Rearrange();
    update();
}

// Gives the visible buttons their bounds from the sizes measured before, and answers whether some
// bounds changed. It measures nothing itself, so a stale FOriginalSize gives a stale layout.
bool TCustomButtonsControl::Arrange()
{
    // An empty bar counts as changed, so Rearrange goes on to fit the bar and hide the arrows
    // after the last button is gone.
    if (FButtons->Count() == 0)
        return true;
    int fixedTotal = 0, flexibleSum = 0, flexibleCount = 0, maxWidth = 0, maxHeight = 0;
    // Flexible buttons are those whose width was measured and not set; the stretched directions
    // scale these and leave fixed ones and separators alone.
    auto flexible = [](const TDifButton *b) {
        return b->Style() != bsSeparator && b->Width() == 0;
    };
    for (int i = 0; i < FButtons->Count(); ++i) {
        const TDifButton *b = FButtons->Items(i);
        if (!b->Visible())
            continue;
        const QPoint size = b->FOriginalSize;
        if (flexible(b)) {
            flexibleSum += size.x();
            ++flexibleCount;
        } else {
            fixedTotal += size.x();
        }
        maxWidth = std::max(maxWidth, size.x());
        maxHeight = std::max(maxHeight, size.y());
    }
    if (maxWidth == 0 && maxHeight == 0)
        return false;

    const QRect area = ClientRect().marginsRemoved(FPadding);
    const int areaRight = RectRight(area), areaBottom = RectBottom(area);
    const TAlign align = Align();
    // A bar that takes its width from its buttons has no edge of its own to wrap or stretch at.
    // Wrapping is therefore allowed without automatic size, or where the alignment fixes the
    // width.
    const bool wrapAllowed = !FAutoSize || align == alTop || align == alBottom || align == alClient;
    const bool vertical = IsVertical();
    const bool stretched = FDirection == bdHorzAutoStretched || FDirection == bdHorzAllStretched;
    int x = area.x(), y = area.y();
    // Scrolling shifts the starting point back, so buttons scrolled out get bounds before the area
    // and the rest follow.
    if (FDirection == bdHorzScrollable)
        x -= FScrollOffset;
    else if (FDirection == bdVertScrollable)
        y -= FScrollOffset;
    // Applies only while there is room to spare: buttons of 120 in an area from 0 to 200 start at
    // 80. If they do not fit, they start at the left as usual.
    if (FOptions.testFlag(bcoButtonsAlignRight) &&
        (FDirection == bdHorz || FDirection == bdHorzAutoStretched) &&
        fixedTotal + flexibleSum < area.width())
        x = areaRight - flexibleSum - fixedTotal;
    // bdHorzAutoStretched only narrows buttons that do not fit, bdHorzAllStretched also widens
    // them. With an area of 300, fixed widths of 50 and flexible ones of 400, the scale is 250 /
    // 400 = 0.625. The test of flexibleSum keeps the division from meeting a zero.
    double scale = 1;
    if (flexibleSum > 0 &&
        ((FDirection == bdHorzAutoStretched && area.width() < flexibleSum + fixedTotal) ||
         FDirection == bdHorzAllStretched))
        scale = double(area.width() - fixedTotal) / double(flexibleSum);

    const TDifButton *lastItem = FButtons->Items(FButtons->Count() - 1);
    bool changed = false;
    bool firstInRow = true;
    for (int i = 0; i < FButtons->Count(); ++i) {
        TDifButton *b = FButtons->Items(i);
        if (!b->Visible())
            continue;
        int w = b->FOriginalSize.x();
        const int h = b->FOriginalSize.y();
        if (!stretched) {
            if (FOptions.testFlag(bcoButtonsStretched) && vertical &&
                !FOptions.testFlag(bcoAutoWidth)) {
                w = areaRight - x;
            } else if (FDirection == bdHorzLastStretched && wrapAllowed && b == lastItem) {
                w = std::max(w, areaRight - x);
            } else if (b->Style() == bsSeparator && vertical) {
                // In a vertical bar a separator spans the widest button, not its own 8 pixels.
                w = maxWidth;
            } else if (FOptions.testFlag(bcoButtonsStretched)) {
                w = std::max(area.width(), maxWidth);
            }
        } else if (flexible(b) && scale != 1) {
            // With the numbers above a button of 100 gets 62.5, rounded half to even to 62; equal
            // widths share 250 among four buttons as 62 each, and the whole-number division leaves
            // the remainder unused.
            w = FOptions.testFlag(bcoEqualWidths) ? (area.width() - fixedTotal) / flexibleCount
                                                  : RoundHalfEven(scale * w);
        }
        int height;
        if (FOptions.testFlag(bcoButtonsStretched) && !vertical && FDirection != bdHorzWrapable &&
            !FOptions.testFlag(bcoAutoHeight))
            height = std::max(areaBottom - y, h);
        else
            height = vertical ? h : maxHeight;
        // In an area of 100 with spacing 5, buttons 40 wide go to 0 and 45; the third would end at
        // 130 and moves to the next row, lower by the greatest height plus 5. The very first
        // button stays even if it is wider than the area, or an empty row would come before it.
        if (FDirection == bdHorzWrapable && wrapAllowed && x + w > areaRight && !firstInRow) {
            x = area.x();
            y += maxHeight + FSpacing;
        }
        QRect bounds(x, y, w, height);
        // The handler may alter the bounds, and the buttons after this one follow, as the next
        // position is taken from the result.
        if (OnButtonBoundsRect)
            OnButtonBoundsRect(this, b, bounds);
        if (bounds != b->FBoundsRect) {
            b->FBoundsRect = bounds;
            changed = true;
        }
        firstInRow = false;
        if (vertical)
            y = RectBottom(bounds) + FSpacing;
        else
            x = RectRight(bounds) + FSpacing;
    }
    return changed;
}

// The common way to a new layout. Stopping when nothing moved also ends the circle in which
// AdjustBarSize resizes the bar and resizeEvent calls back here. The owner is told last, when
// bounds, size and arrows are settled.
void TCustomButtonsControl::Rearrange()
{
    if (!Arrange())
        return;
    if (FAutoSize)
        AdjustBarSize();
    UpdateScrollArrows();
    update();
    DoArrangeButtons();
}

QRect TCustomButtonsControl::ButtonsExtent() const
{
    QRect extent;
    // The first visible button sets the extent; starting from an empty rectangle would draw the
    // point (0, 0) into it.
    bool any = false;
    for (int i = 0; i < FButtons->Count(); ++i) {
        const TDifButton *b = FButtons->Items(i);
        if (!b->Visible())
            continue;
        const QRect r = b->BoundsRect();
        if (!any) {
            extent = r;
            any = true;
        } else {
            extent = RectFromBounds(std::min(extent.x(), r.x()), std::min(extent.y(), r.y()),
                                    std::max(RectRight(extent), RectRight(r)),
                                    std::max(RectBottom(extent), RectBottom(r)));
        }
    }
    return extent;
}

// Changes only the dimensions that the options make automatic and the alignment leaves free; the
// others keep the values passed in. An extent of 100 with paddings of 2 and frame sides of 2 gives
// 108. Without visible buttons 20 stands in for the extent, so the bar does not shrink to nothing.
void TCustomButtonsControl::CanAutoSize(int &ANewWidth, int &ANewHeight) const
{
    const TAlign align = Align();
    if (align == alClient)
        return;
    const QRect extent = ButtonsExtent();
    const bool any = extent.width() > 0 || extent.height() > 0;
    const int extentWidth = any ? extent.width() : 20;
    const int extentHeight = any ? extent.height() : 20;
    // The border (both bordered styles), the border width and the bevels.
    const QMargins nonClient = NonClientMargins();
    if (FOptions.testFlag(bcoAutoWidth) && (align == alNone || align == alLeft || align == alRight))
        ANewWidth =
            FPadding.left() + extentWidth + FPadding.right() + nonClient.left() + nonClient.right();
    if (FOptions.testFlag(bcoAutoHeight) &&
        (align == alNone || align == alTop || align == alBottom))
        ANewHeight = FPadding.top() + extentHeight + FPadding.bottom() + nonClient.top() +
                     nonClient.bottom();
}

void TCustomButtonsControl::AdjustBarSize()
{
    int w = width(), h = height();
    CanAutoSize(w, h);
    if (w != width() || h != height())
        resize(w, h);
}

void TCustomButtonsControl::BorderChanged()
{
    // The client area moved inside the control: the buttons move with it.
    Rearrange();
    // A change on the right or bottom side moves no button, so Rearrange may have stopped before
    // fitting the size.
    if (FAutoSize)
        AdjustBarSize();
}

void TCustomButtonsControl::resizeEvent(QResizeEvent *AEvent)
{
    TBorderedControl::resizeEvent(AEvent);
    const bool vertical = IsVertical();
    const bool stretched = FOptions.testFlag(bcoButtonsStretched);
    // Names the layouts that depend on the bar's own size; for the others the buttons stay put and
    // the work is spared.
    if (OnButtonBoundsRect || FOptions.testFlag(bcoButtonsAlignRight) ||
        FDirection == bdHorzWrapable || FDirection == bdHorzAutoStretched ||
        FDirection == bdHorzAllStretched || FDirection == bdHorzLastStretched ||
        (stretched && vertical && !FOptions.testFlag(bcoAutoWidth)) ||
        (stretched && !vertical && FDirection != bdHorzWrapable &&
         !FOptions.testFlag(bcoAutoHeight)))
        Rearrange();
    // Setting the same offset again brings it within the limit for the new size: a bar made wider
    // scrolls back instead of showing a gap at the end.
    SetScrollOffset(FScrollOffset);
    UpdateScrollArrows();
}

void TCustomButtonsControl::changeEvent(QEvent *AEvent)
{
    TBorderedControl::changeEvent(AEvent);
    if (AEvent->type() == QEvent::EnabledChange)
        update();
    else if (AEvent->type() == QEvent::FontChange && MeasureButtons())
        Rearrange();
}

// ---------------------------------------------------------------- scrolling

void TCustomButtonsControl::SetScrollOffset(int AValue)
{
    int limit = 0;
    const QRect extent = ButtonsExtent();
    if (IsVertical())
        limit = extent.height() + FPadding.top() + FPadding.bottom() - ClientHeight();
    else
        limit = extent.width() + FPadding.left() + FPadding.right() - ClientWidth();
    // With an extent of 300, paddings of 2 and a client width of 200 the limit is 104, so a
    // request for 150 becomes 104. When everything fits the limit is negative and the offset
    // becomes 0.
    AValue = AValue < 0 ? 0 : std::min(AValue, std::max(limit, 0));
    if (AValue == FScrollOffset)
        return;
    FScrollOffset = AValue;
    Rearrange();
    UpdateScrollArrows();
}

TUserWinButton *TCustomButtonsControl::MakeArrow(bool APrevious)
{
    auto *arrow = new TUserWinButton(this);
    arrow->SetTabStop(false);
    arrow->SetPainter(FScrollPainter);
    arrow->SetOptions(boTransparent);
    // A click moves by two thirds of the visible length, 200 in a client area of 300, so some
    // buttons stay in sight. The direction is read at the click, as the arrow is kept when it
    // changes, and SetScrollOffset stops the move at either end.
    arrow->OnClick = [this, APrevious](QObject *) {
        const int page = (IsVertical() ? ClientHeight() : ClientWidth()) * 2 / 3;
        SetScrollOffset(FScrollOffset + (APrevious ? -page : page));
    };
    return arrow;
}

void TCustomButtonsControl::UpdateScrollArrows()
{
    bool showPrevious = false, showNext = false;
    const QRect client = ClientRect();
    // Moved into client coordinates, so the extent can be compared with the padding whatever the
    // frame's width.
    const QRect extent = ButtonsExtent().translated(-client.topLeft());
    const bool vertical = IsVertical();
    if (IsScrollable() && FButtons->Count() > 0 && (extent.width() > 0 || extent.height() > 0)) {
        if (vertical) {
            // An arrow shows when buttons reach past the padding on its side, which means there is
            // something to scroll to.
            showPrevious = extent.y() < FPadding.top();
            showNext = RectBottom(extent) > client.height() - FPadding.bottom();
        } else {
            showPrevious = extent.x() < FPadding.left();
            showNext = RectRight(extent) > client.width() - FPadding.right();
        }
    }
    auto place = [&](TUserWinButton *&AArrow, bool AShow, bool APrevious) {
        if (!AShow) {
            if (AArrow)
                AArrow->hide();
            return;
        }
        // An arrow is made when first needed and afterwards only hidden, so place sets its sign
        // and position anew at each showing.
        if (!AArrow)
            AArrow = MakeArrow(APrevious);
        QPoint pos;
        if (vertical) {
            pos = QPoint((client.width() - 16) / 2, APrevious ? 0 : client.height() - 16);
            AArrow->SetSignAt(spCenter, APrevious ? saArrowUp : saArrowDown);
        } else {
            pos = QPoint(APrevious ? 0 : client.width() - 16, (client.height() - 16) / 2);
            AArrow->SetSignAt(spCenter, APrevious ? saArrowLeft : saArrowRight);
        }
        AArrow->setGeometry(QRect(client.topLeft() + pos, QSize(16, 16)));
        AArrow->show();
    };
    place(FButtonPrev, showPrevious, true);
    place(FButtonNext, showNext, false);
}

void TCustomButtonsControl::InvalidateButton(TDifButton *AButton)
{
    QRect r = AButton->BoundsRect();
    // Whether the lines in the spacing are drawn depends on the checked state of the buttons
    // beside it, so the spacing around the button is repainted too.
    if (FOptions.testFlag(bcoCheckedEmptySpacing))
        r = r.marginsAdded(QMargins(FSpacing, FSpacing, FSpacing, FSpacing));
    InvalidateRect(r);
}

// ---------------------------------------------------------------- painting

void TCustomButtonsControl::DrawSeparatorLine(TCanvas &ACanvas, QRect ARect) const
{
    // Two pixels are kept free on each side, so a band of 4 or less draws nothing. A separator 8
    // wide at x = 0 leaves 2 to 6 and puts its line at 3.
    ARect = ARect.marginsRemoved(QMargins(2, 2, 2, 2));
    if (ARect.isEmpty())
        return;
    const bool themed = StyleServicesEnabled();
    if (IsVertical()) {
        const int y = ARect.y() + ARect.height() / 2 - 1;
        QRect line = RectFromBounds(ARect.x(), y, RectRight(ARect), RectBottom(ARect));
        if (themed)
            ACanvas.Line({line.x(), y}, {RectRight(line), y}, clBtnShadow);
        else {
            // Without themes two edges, one sunken and one raised, make the groove; edge bit 2 is
            // the top side, and bit 1 below is the left one.
            DrawEdgeBorder(ACanvas, line, ebSunkenOuter, 2);
            DrawEdgeBorder(ACanvas, line, ebRaisedInner, 2);
        }
    } else {
        const int x = ARect.x() + ARect.width() / 2 - 1;
        QRect line = RectFromBounds(x, ARect.y(), RectRight(ARect), RectBottom(ARect));
        if (themed)
            ACanvas.Line({x, line.y()}, {x, RectBottom(line)}, clBtnShadow);
        else {
            DrawEdgeBorder(ACanvas, line, ebSunkenOuter, 1);
            DrawEdgeBorder(ACanvas, line, ebRaisedInner, 1);
        }
    }
}

QRect TCustomButtonsControl::SizeGripRect() const
{
    if (!FOptions.testFlag(bcoSizeGrip))
        return QRect();
    const QWidget *form = window();
    // No grip where dragging could not resize the window: the bar is the window itself, or the
    // form has a fixed size or is maximised.
    if (!form || form == this || form->minimumSize() == form->maximumSize() || form->isMaximized())
        return QRect();
    // The bar's bottom right corner must coincide with the form's, or the grip would appear in the
    // middle of the window.
    if (mapTo(form, QPoint(width(), height())) != QPoint(form->width(), form->height()))
        return QRect();
    const int w = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    return QRect(width() - w, height() - w, w, w);
}

void TCustomButtonsControl::paintEvent(QPaintEvent *AEvent)
{
    QPainter painter(this);
    PaintNonClient(painter);
    TCanvas canvas(&painter);
    canvas.Font.SetQFont(font());
    FBackground.DrawBackground(canvas, ClientRect(), FParentBackground ? clNone : Color(), false,
                               nullptr, {});
    const QRect clip = AEvent->rect();
    const bool spacingLines = FSpacing > 0 && FOptions.testFlag(bcoPaintSpacingAsSeparator) &&
                              !FOptions.testFlag(bcoEmptySeparators);
    const bool checkedEmpty = FOptions.testFlag(bcoCheckedEmptySpacing);
    // Unchecked buttons are painted in the first pass and checked ones in the second, so that a
    // checked button lies on top where bounds overlap.
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < FButtons->Count(); ++i) {
            TDifButton *b = FButtons->Items(i);
            if (!b->Visible() || b->Checked() != (pass == 1))
                continue;
            const QRect bounds = b->BoundsRect();
            if (bounds.intersects(clip)) {
                if (b->Style() != bsSeparator)
                    b->PainterClient()->Draw(canvas, bounds);
                else if (!FOptions.testFlag(bcoEmptySeparators))
                    DrawSeparatorLine(canvas, bounds);
            }
            // Stands outside the clip test above, because the spacing after a button may need
            // painting when the button itself does not. With bcoCheckedEmptySpacing the spacing on
            // both sides of a checked button stays empty.
            if (!spacingLines || (checkedEmpty && b->Checked()))
                continue;
            TDifButton *next = FButtons->GetNext(AllDifStyles, true, b, true);
            if (!next || (checkedEmpty && next->Checked()))
                continue;
            const QRect band =
                IsVertical() ? QRect(bounds.x(), RectBottom(bounds), bounds.width(), FSpacing)
                             : QRect(RectRight(bounds), bounds.y(), FSpacing, bounds.height());
            DrawSeparatorLine(canvas, band);
        }
    }
    // The grip is painted last and so lies over buttons that reach into the corner.
    const QRect grip = SizeGripRect();
    if (!grip.isEmpty())
        DrawThemedElement(canvas, TThemedElementDetails{TThemedElement::StatusGripper}, grip);
}

// ---------------------------------------------------------------- TButtonsControl

void TButtonsControl::DoArrangeButtons()
{
    // Called at the end of Rearrange, so the handler finds the final bounds; a layout that moved
    // nothing is not reported.
    if (OnArrangeButtons)
        OnArrangeButtons(this);
}

void TButtonsControl::DoButtonClick(TDifButton *AButton)
{
    if (OnButtonClick)
        OnButtonClick(this, AButton);
}

void TButtonsControl::DoGetButtonHint(TDifButton *AButton, QString &AHintStr)
{
    // The handler may rewrite the text in place; without a handler the caller's text stands.
    if (OnGetButtonHint)
        OnGetButtonHint(this, AButton, AHintStr);
}

/*
 * Implements side panels that a bar along one edge resizes, collapses and expands. The free
 * functions turn alignment, options and expanded state into bar, button and arrow geometry, and
 * painting, margins and hit testing share them, so what is drawn and what reacts agree. A mouse
 * press in the frame is classified by HitTest and then either toggles SetExpanded or starts a drag
 * that ends in SetAxisSize. The expanded flag feeds the bar thickness and the minimum size, so it
 * has to change before sizes are computed. The content margins are recomputed through FrameChanged
 * whenever the bar's thickness or side may change.
 */
#include "controls/widgets/baSplitBox.h"

#include "controls/paint/baCanvas.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

// ------------------------------------------------------------------ geometry

TSplitBarSide SplitBarSide(TAlign AAlign)
{
    switch (AAlign) {
    case alTop:
        return sbsBottom;
    case alBottom:
        return sbsTop;
    case alRight:
        return sbsLeft;
    default:
        // alLeft lands here: a panel docked left faces the form with its right edge.
        return sbsRight;
    }
}

bool SplitBoxVertical(TAlign AAlign)
{
    return AAlign != alLeft && AAlign != alRight;
}

int SplitBarThickness(TSplitOptions AOptions, bool AExpanded, TAlign AAlign,
                      const QMargins &ABackgroundBorders)
{
    // With a button and no borders the bar is 6 pixels expanded and 8 collapsed; background
    // borders of 1 pixel on both sides make that 8 and 10.
    int thickness = (AOptions & soNoButton) ? 4 : 6;
    if (!AExpanded)
        thickness += 2;
    if (SplitBoxVertical(AAlign))
        thickness += ABackgroundBorders.top() + ABackgroundBorders.bottom();
    else
        thickness += ABackgroundBorders.left() + ABackgroundBorders.right();
    return thickness;
}

QRect SplitBarRect(QSize ASize, TAlign AAlign, int AThickness)
{
    const int w = ASize.width();
    const int h = ASize.height();
    switch (SplitBarSide(AAlign)) {
    case sbsLeft:
        return QRect(0, 0, AThickness, h);
    case sbsTop:
        return QRect(0, 0, w, AThickness);
    case sbsBottom:
        return QRect(0, h - AThickness, w, AThickness);
    default:
        return QRect(w - AThickness, 0, AThickness, h);
    }
}

QRect SplitButtonRect(const QRect &ABarRect, TAlign AAlign, TSplitOptions AOptions)
{
    if (AOptions & soNoButton)
        return QRect();
    // The length test and the centring use the bar's long axis. A bar 105 pixels tall puts the
    // button at offset (105 - 50) / 2 = 27, so it covers rows 27 to 76.
    if (!SplitBoxVertical(AAlign)) {
        if (ABarRect.height() <= 50)
            return QRect();
        return QRect(ABarRect.x(), ABarRect.y() + (ABarRect.height() - 50) / 2, ABarRect.width(),
                     50);
    }
    if (ABarRect.width() <= 50)
        return QRect();
    return QRect(ABarRect.x() + (ABarRect.width() - 50) / 2, ABarRect.y(), 50, ABarRect.height());
}

TSplitArrow SplitArrowDirection(TAlign AAlign, bool AExpanded)
{
    if (!SplitBoxVertical(AAlign)) {
        // The arrow points the way the bar will travel when clicked: an expanded left panel shows
        // left because its right edge moves left, a collapsed one shows right.
        const bool left = (AAlign == alLeft && AExpanded) || (AAlign == alRight && !AExpanded);
        return left ? saLeft : saRight;
    }
    const bool up = AAlign == alTop ? AExpanded : !AExpanded;
    return up ? saUp : saDown;
}

// ----------------------------------------------------------- TCustomExpandBox

TCustomExpandBox::TCustomExpandBox(QWidget *AParent) : TBorderedControl(AParent)
{
    resize(105, 105);
}

int TCustomExpandBox::AxisSize() const
{
    return Vertical() ? height() : width();
}

void TCustomExpandBox::ApplyAxisSize(int AValue)
{
    // The box keeps its size along the axis also inside a layout.
    if (Vertical())
        setFixedHeight(AValue);
    else
        setFixedWidth(AValue);
}

void TCustomExpandBox::SetAxisSize(int AValue)
{
    // The lower limit is virtual and depends on the state, so a caller may pass too small a value,
    // even a negative one, and gets the limit instead.
    ApplyAxisSize(std::max(AValue, GetCollapsedSize()));
}

void TCustomExpandBox::SetAlign(TAlign AValue)
{
    if (AValue == Align())
        return;
    TBorderedControl::SetAlign(AValue);
    // ApplyAxisSize has fixed the minimum and maximum along the old axis. Both limits are released
    // first, otherwise going from left to top would leave the box fixed in width as well as in
    // height.
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    AlignChanged();
    // AxisSize now reads the new axis, so the box is fixed at the extent it currently has there.
    ApplyAxisSize(AxisSize());
}

void TCustomExpandBox::SetExpanded(bool AValue)
{
    if (FExpanded == AValue)
        return;
    // The flag goes first because GetCollapsedSize may depend on it: TSplitBox answers 30 while
    // expanded and the button's thickness while collapsed. A left panel 105 wide with a button
    // saves 105, shrinks to 8 and later returns to 105.
    FExpanded = AValue;
    if (!AValue)
        FSavedSize = AxisSize();
    // The saved size is checked against the limit here, on the way out, since SetExpandedSize
    // stores it unchecked while the box is collapsed.
    ApplyAxisSize(AValue ? std::max(FSavedSize, GetCollapsedSize()) : GetCollapsedSize());
    // Comes last, so that overrides and the OnCollapse and OnExpand handlers find the new flag and
    // the new size in place.
    ExpandedChanged();
}

int TCustomExpandBox::ExpandedSize() const
{
    return FExpanded ? AxisSize() : FSavedSize;
}

void TCustomExpandBox::SetExpandedSize(int AValue)
{
    if (!FExpanded)
        FSavedSize = AValue;
    else
        SetAxisSize(AValue);
}

void TCustomExpandBox::ExpandedChanged()
{
    if (FExpanded)
        DoExpand();
    else
        DoCollapse();
}

void TCustomExpandBox::DoCollapse()
{
    if (OnCollapse)
        OnCollapse(this);
}

void TCustomExpandBox::DoExpand()
{
    if (OnExpand)
        OnExpand(this);
}

// -------------------------------------------------------- TCustomExpandableBox

TCustomExpandableBox::TCustomExpandableBox(QWidget *AParent) : TCustomExpandBox(AParent)
{
    // Moves must arrive without a pressed button too, or the cursor could not change over the bar.
    setMouseTracking(true);
    // Qt no longer clears the background before painting, so paintEvent has to fill the client
    // area and PaintFrame the bar.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TCustomExpandableBox::FrameChanged()
{
    // Layouts and contentsRect follow these margins, and InFrame is derived from contentsRect, so
    // stale margins would misplace the mouse area as well as the children.
    setContentsMargins(NonClientMargins() + GetFrameSizes());
    update();
}

void TCustomExpandableBox::BorderChanged()
{
    FrameChanged();
}

int TCustomExpandableBox::GetCollapsedSize() const
{
    const QRect button = GetButtonRect();
    return Vertical() ? button.height() : button.width();
}

void TCustomExpandableBox::ExpandedChanged()
{
    // Children are hidden so that they don't show through the collapsed strip. Dialogs and other
    // top-level windows owned by the box are left alone.
    for (QObject *child : children())
        if (auto *w = qobject_cast<QWidget *>(child); w && !w->isWindow())
            w->setVisible(Expanded());
    update();
    // Collapsing changes the bar's thickness, for example from 6 to 8, and the margins have to
    // follow before the handlers run.
    FrameChanged();
    TCustomExpandBox::ExpandedChanged();
}

TSplitHitTest TCustomExpandableBox::HitTest(QPoint APos)
{
    FHitTest = DoHitTest(APos);
    return FHitTest;
}

TSplitHitTest TCustomExpandableBox::DoHitTest(QPoint APos) const
{
    return InFrame(APos) ? shtBorder : shtClient;
}

bool TCustomExpandableBox::InFrame(QPoint APos) const
{
    return rect().contains(APos) && !contentsRect().contains(APos);
}

void TCustomExpandableBox::ResizeByBar(int ANewSize)
{
    SetAxisSize(ANewSize);
}

void TCustomExpandableBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    TCanvas canvas(&painter);
    canvas.FillRect(contentsRect(), Color());
    PaintFrame(painter);
}

void TCustomExpandableBox::resizeEvent(QResizeEvent *AEvent)
{
    TCustomExpandBox::resizeEvent(AEvent);
    update();
}

void TCustomExpandableBox::mousePressEvent(QMouseEvent *AEvent)
{
    const QPoint pos = AEvent->position().toPoint();
    // Clicks in the client area and other buttons keep the default handling; the frame takes left
    // clicks of an enabled box.
    if (AEvent->button() != Qt::LeftButton || !isEnabled() || !InFrame(pos)) {
        TCustomExpandBox::mousePressEvent(AEvent);
        return;
    }
    switch (HitTest(pos)) {
    case shtCollapseButton:
        SetExpanded(false);
        break;
    case shtExpandButton:
        SetExpanded(true);
        break;
    case shtSizeEdge:
        FResizing = true;
        // Global coordinates are used because a box docked right or at the bottom moves under the
        // pointer while it is resized, which would distort widget coordinates.
        FResizeStart = AEvent->globalPosition().toPoint();
        FResizeStartSize = AxisSize();
        break;
    default:
        break;
    }
    AEvent->accept();
}

void TCustomExpandableBox::mouseMoveEvent(QMouseEvent *AEvent)
{
    if (FResizing) {
        const QPoint delta = AEvent->globalPosition().toPoint() - FResizeStart;
        int grow = 0;
        // Movement towards the form enlarges the panel. With the bar on the left, a drag 20 pixels
        // to the left gives delta.x() = -20 and grow = 20, so a start size of 105 asks for 125.
        switch (SplitBarSide(Align())) {
        case sbsRight:
            grow = delta.x();
            break;
        case sbsLeft:
            grow = -delta.x();
            break;
        case sbsBottom:
            grow = delta.y();
            break;
        case sbsTop:
            grow = -delta.y();
            break;
        }
        // The new size is counted from the start of the drag, not from the last move, so clamped
        // or refused steps don't add up to an offset between pointer and bar.
        ResizeByBar(FResizeStartSize + grow);
        return;
    }
    const QPoint pos = AEvent->position().toPoint();
    FMouseInNC = InFrame(pos);
    if (HitTest(pos) == shtSizeEdge)
        setCursor(Vertical() ? Qt::SizeVerCursor : Qt::SizeHorCursor);
    else
        unsetCursor();
    TCustomExpandBox::mouseMoveEvent(AEvent);
}

void TCustomExpandableBox::mouseReleaseEvent(QMouseEvent *AEvent)
{
    FResizing = false;
    TCustomExpandBox::mouseReleaseEvent(AEvent);
}

void TCustomExpandableBox::mouseDoubleClickEvent(QMouseEvent *AEvent)
{
    const QPoint pos = AEvent->position().toPoint();
    // The first click of a double click on the button has acted already.
    if (AEvent->button() == Qt::LeftButton && isEnabled() && InFrame(pos)) {
        // Qt delivers press, release, double click, so the button has toggled the box on the
        // press. Toggling again here would undo that; elsewhere in the frame the double click
        // itself toggles.
        const TSplitHitTest hit = HitTest(pos);
        if (hit != shtCollapseButton && hit != shtExpandButton)
            SetExpanded(!Expanded());
        AEvent->accept();
        return;
    }
    TCustomExpandBox::mouseDoubleClickEvent(AEvent);
}

void TCustomExpandableBox::leaveEvent(QEvent *AEvent)
{
    FMouseInNC = false;
    FHitTest = shtClient;
    // During a drag the pointer may run ahead of the bar, and the sizing cursor stays until the
    // drag is over.
    if (!FResizing)
        unsetCursor();
    TCustomExpandBox::leaveEvent(AEvent);
}

// -------------------------------------------------------------------- TSplitBox

TSplitBox::TSplitBox(QWidget *AParent) : TCustomExpandableBox(AParent)
{
    SetAlign(alLeft);
    FBackground.OnChange = [this](TBackground *) { FrameChanged(); };
    // GetFrameSizes is pure virtual in the base class, so the first margins are set here, where
    // the override and its background exist.
    FrameChanged();
}

void TSplitBox::SetOptions(TSplitOptions AValue)
{
    if (FOptions == AValue)
        return;
    FOptions = AValue;
    // soNoButton changes the thickness from 6 to 4, so the margins have to be set again.
    FrameChanged();
}

int TSplitBox::BarThickness() const
{
    return SplitBarThickness(FOptions, Expanded(), Align(), FBackground.BorderSizes());
}

QRect TSplitBox::BarRect() const
{
    return SplitBarRect(size(), Align(), BarThickness());
}

QMargins TSplitBox::GetFrameSizes() const
{
    const int t = BarThickness();
    switch (SplitBarSide(Align())) {
    case sbsLeft:
        return QMargins(t, 0, 0, 0);
    case sbsTop:
        return QMargins(0, t, 0, 0);
    case sbsBottom:
        return QMargins(0, 0, 0, t);
    default:
        return QMargins(0, 0, t, 0);
    }
}

QRect TSplitBox::GetButtonRect() const
{
    return SplitButtonRect(BarRect(), Align(), FOptions);
}

int TSplitBox::GetCollapsedSize() const
{
    return Expanded() ? 30 : TCustomExpandableBox::GetCollapsedSize();
}

TSplitHitTest TSplitBox::DoHitTest(QPoint APos) const
{
    // The button lies inside the bar, so it is tested first; the other way round it would be taken
    // for the sizing edge.
    const QRect button = GetButtonRect();
    if (!button.isEmpty() && button.contains(APos))
        return Expanded() ? shtCollapseButton : shtExpandButton;
    // A collapsed bar cannot be dragged; it gives shtBorder, on which a double click still expands
    // the box.
    if (BarRect().contains(APos))
        return (FOptions & soNoMouseResize) || !Expanded() ? shtBorder : shtSizeEdge;
    return TCustomExpandableBox::DoHitTest(APos);
}

void TSplitBox::ResizeByBar(int ANewSize)
{
    bool resize = true;
    if (OnCanResize)
        OnCanResize(this, ANewSize, resize);
    if (resize)
        SetAxisSize(ANewSize);
}

QMargins TSplitBox::BordersAcrossBar() const
{
    const QMargins b = FBackground.BorderSizes();
    return Vertical() ? QMargins(0, b.top(), 0, b.bottom()) : QMargins(b.left(), 0, b.right(), 0);
}

// The seven-point double chevron in ABox pointing AArrow.
static QPolygon ArrowPolyline(const QRect &ABox, TSplitArrow AArrow)
{
    const int l = ABox.left();
    const int t = ABox.top();
    // QRect's right and bottom are the last pixels inside. The line runs to the tip and back one
    // pixel further in, which thickens the stroke. A 3 x 6 box at 0,0 pointing left gives 2,0 -
    // 0,3 - 2,5 - 2,4 - 1,3 - 2,1 - 2,0.
    const int r = ABox.right();
    const int b = ABox.bottom();
    const int mx = l + ABox.width() / 2;
    const int my = t + ABox.height() / 2;
    switch (AArrow) {
    case saLeft:
        return QPolygon({{r, t}, {l, my}, {r, b}, {r, b - 1}, {l + 1, my}, {r, t + 1}, {r, t}});
    case saRight:
        return QPolygon({{l, t}, {r, my}, {l, b}, {l, b - 1}, {r - 1, my}, {l, t + 1}, {l, t}});
    case saUp:
        return QPolygon({{l, b}, {mx, t}, {r, b}, {r - 1, b}, {mx, t + 1}, {l + 1, b}, {l, b}});
    default:
        return QPolygon({{l, t}, {mx, b}, {r, t}, {r - 1, t}, {mx, b - 1}, {l + 1, t}, {l, t}});
    }
}

void TSplitBox::PaintFrame(QPainter &APainter)
{
    TCanvas canvas(&APainter);
    const QRect bar = BarRect();
    // A transparent background would leave old pixels in the bar, as the widget is painted
    // opaquely.
    if (FBackground.Transparent())
        canvas.FillRect(bar, Color());
    FBackground.DrawBackground(canvas, bar, Color(), false, nullptr, {});
    const QRect button = GetButtonRect();
    if (button.isEmpty())
        return;
    const QRect inner = button.marginsRemoved(BordersAcrossBar());
    const bool across = !Vertical();
    // An expanded bar has 6 pixels inside its borders, which gives w = 3 and an arrow box of 3 x
    // 6; a collapsed one has 8 and gives 5 x 10.
    const int w = (across ? inner.width() : inner.height()) - 3;
    if (w <= 0)
        return;
    const QSize boxSize = across ? QSize(w, 2 * w) : QSize(2 * w, w);
    const QRect box(inner.x() + (inner.width() - boxSize.width()) / 2,
                    inner.y() + (inner.height() - boxSize.height()) / 2, boxSize.width(),
                    boxSize.height());
    APainter.save();
    APainter.setRenderHint(QPainter::Antialiasing, false);
    APainter.setPen(ToQColor(clBtnText));
    APainter.drawPolyline(ArrowPolyline(box, SplitArrowDirection(Align(), Expanded())));
    APainter.restore();
    // Grip: three dots on each side of the arrow, on the button's centre line.
    auto dot = [&](int X, int Y) {
        canvas.SetPixel(X, Y, clBtnHighlight);
        canvas.SetPixel(X + 1, Y, clBtnShadow);
        canvas.SetPixel(X, Y + 1, clBtnShadow);
        canvas.SetPixel(X + 1, Y + 1, clBtnShadow);
    };
    // A dot is 2 x 2 pixels, hence the 1 taken off: in a bar 6 wide the dots take columns 2 and 3.
    const QPoint centre(button.x() + button.width() / 2 - 1, button.y() + button.height() / 2 - 1);
    // The - 1 on the far side evens out the dot's own size, leaving 5 free pixels between arrow
    // and first dot on both sides. In an expanded 50-pixel button the arrow takes rows 22 to 27
    // and the outermost dots rows 1 to 2 and 47 to 48.
    for (const int d : {7, 14, 21}) {
        if (across) {
            dot(centre.x(), box.top() - d);
            dot(centre.x(), box.bottom() + d - 1);
        } else {
            dot(box.left() - d, centre.y());
            dot(box.right() + d - 1, centre.y());
        }
    }
}

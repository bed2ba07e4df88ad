/*
 * Shows widgets that leave their painting to events: a scrollable view of a virtual page, a
 * buffered box and a panel with a background. The view's scrolling by bar, wheel, key, drag or
 * code ends in SetScreenPos, which clamps the position, shifts the picture and brings bars and
 * caret in line. Changes of page, spacing, clipping or widget size go through UpdateScrollBars,
 * which picks the bars, sets their ranges and clamps again. FSettingBars keeps the box's own bar
 * updates from coming back as scrolling.
 */
#include "controls/widgets/baRangeBox.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QWheelEvent>

#include <algorithm>
#include <cstdlib>

// Both handlers draw on one painter and nothing is restored between them, so painter state left by
// AOnPaintDC is not undone here before AOnPaint.
void DispatchBoxPaint(QObject *ASender, QPainter &APainter, const QRect &ARect, const QFont &AFont,
                      const TPBPaintDCEvent &AOnPaintDC, const TPBPaintEvent &AOnPaint)
{
    if (AOnPaintDC)
        AOnPaintDC(ASender, APainter, ARect);
    if (AOnPaint) {
        TCanvas canvas(&APainter);
        canvas.Font.SetQFont(AFont);
        AOnPaint(ASender, canvas, ARect);
    }
}

// ------------------------------------------------------------------- TPlaceBox

TPlaceBox::TPlaceBox(QWidget *AParent) : TBorderedControl(AParent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(185, 105);
}

// The border goes straight to the widget, the client area through the buffer. PaintArea and
// DoPaint are virtual, so a subclass can replace the drawing at either step.
void TPlaceBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    PaintNonClient(painter);
    TBufPainter buffer(painter, ClientRect());
    PaintArea(buffer.DC(), buffer.PaintingRect());
}

void TPlaceBox::PaintArea(QPainter &ADC, const QRect &ARect)
{
    DoPaint(ADC, ARect);
}

void TPlaceBox::DoPaint(QPainter &ADC, const QRect &ARect)
{
    DispatchBoxPaint(this, ADC, ARect, font(), OnPaintDC, OnPaint);
}

// -------------------------------------------------------------------- TRangeBox

TRangeBoxAxisRange RangeBoxAxisRange(int APage, int AScreen, int ASpacing,
                                     TRangeBoxClipping AClipping)
{
    // The page may leave the view until ASpacing pixels of it are left. Page 100, screen 300 and
    // spacing 10 give -290 to 90: at -290 the page starts at screen pixel 290, at 90 its last 10
    // pixels remain.
    if (AClipping == rbcFree)
        return {ASpacing - AScreen, std::max(APage - ASpacing, ASpacing - AScreen)};
    // Page 500, screen 300 and spacing 10 give -10 to 210. At an exact fit both ends are -ASpacing
    // and nothing scrolls.
    if (APage + 2 * ASpacing >= AScreen)
        return {-ASpacing, APage - AScreen + ASpacing};
    // The page is smaller than the screen. For page 100, screen 300 and spacing 10, rbcTopLeft
    // fixes the position at -10, rbcClip allows -190 to -10, and centring fixes it at -100, with
    // 100 pixels free on either side.
    switch (AClipping) {
    case rbcTopLeft:
        return {-ASpacing, -ASpacing};
    case rbcClip:
        return {APage - AScreen + ASpacing, -ASpacing};
    default:
        return {(APage - AScreen) / 2, (APage - AScreen) / 2};
    }
}

TRangeBox::TRangeBox(QWidget *AParent) : QAbstractScrollArea(AParent)
{
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::ClickFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    for (QScrollBar *bar : {horizontalScrollBar(), verticalScrollBar()}) {
        bar->setSingleStep(10);
        connect(bar, &QScrollBar::valueChanged, this, [this] { BarMoved(); });
        connect(bar, &QScrollBar::actionTriggered, this, [this] { FocusOnAction(); });
        bar->installEventFilter(this);
    }
    resize(185, 105);
    FSavedSize = size();
    UpdateScrollBars();
}

TRangeBox::~TRangeBox() = default;

void TRangeBox::SetClipping(TRangeBoxClipping AValue)
{
    if (FClipping == AValue)
        return;
    FClipping = AValue;
    UpdateScrollBars();
}

void TRangeBox::SetOptions(TRangeBoxOptions AValue)
{
    const TRangeBoxOptions changed = FOptions ^ AValue;
    FOptions = AValue;
    if (changed & (rboDisableNoScrollHorz | rboDisableNoScrollVert))
        UpdateScrollBars();
    if (changed & (rboNotBuffered | rboShowPageRect))
        viewport()->update();
}

void TRangeBox::SetScrollBars(TScrollStyle AValue)
{
    if (FScrollBars == AValue)
        return;
    FScrollBars = AValue;
    UpdateScrollBars();
}

void TRangeBox::SetSpacing(int AValue)
{
    if (FSpacing == AValue)
        return;
    FSpacing = AValue;
    UpdateScrollBars();
}

void TRangeBox::SetPageSize(QPoint AValue)
{
    // Clamped before the comparison, so a negative size matches a stored 0 and causes no update.
    AValue = QPoint(std::max(AValue.x(), 0), std::max(AValue.y(), 0));
    if (FPageSize == AValue)
        return;
    FPageSize = AValue;
    UpdateScrollBars();
}

// Worked out from the bar flags, not from the viewport's real size, because UpdateScrollBars tries
// bar layouts that Qt has not applied yet.
QSize TRangeBox::ScreenSize() const
{
    const QRect client = contentsRect();
    const int extent = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    return QSize(std::max(client.width() - (FVertBar ? extent : 0), 0),
                 std::max(client.height() - (FHorzBar ? extent : 0), 0));
}

QPoint TRangeBox::CenteredPoint() const
{
    const QSize s = ScreenSize();
    return FScreenPos + QPoint(s.width() / 2, s.height() / 2);
}

void TRangeBox::SetCenteredPoint(QPoint AValue)
{
    const QSize s = ScreenSize();
    SetScreenPos(AValue - QPoint(s.width() / 2, s.height() / 2));
}

void TRangeBox::SetScreenPos(QPoint AValue)
{
    const QSize s = ScreenSize();
    const TRangeBoxAxisRange rx = RangeBoxAxisRange(FPageSize.x(), s.width(), FSpacing, FClipping);
    const TRangeBoxAxisRange ry = RangeBoxAxisRange(FPageSize.y(), s.height(), FSpacing, FClipping);
    const QPoint p(std::min(std::max(AValue.x(), rx.Min), rx.Max),
                   std::min(std::max(AValue.y(), ry.Min), ry.Max));
    // Pushing against an edge is clamped to the present position and ends here, without events.
    if (p == FScreenPos)
        return;
    if (OnScrolling)
        OnScrolling(this);
    // Old minus new, as the picture moves against the position: going from 10 to 30 gives -20 and
    // shifts the pixels 20 to the left.
    const QPoint delta = FScreenPos - p;
    FScreenPos = p;
    if ((FOptions & rboScrollFullRepaint) || !isVisible())
        viewport()->update();
    else
        viewport()->scroll(delta.x(), delta.y());
    SetBarValues();
    UpdateCaret();
    if (OnScrolled)
        OnScrolled(this);
}

void TRangeBox::UpdateScrollBars()
{
    const bool allowHorz = FScrollBars == ssBoth || FScrollBars == ssHorizontal;
    const bool allowVert = FScrollBars == ssBoth || FScrollBars == ssVertical;
    // A bar that appears narrows the view, which may make the other appear.
    bool horz = false;
    bool vert = false;
    // With contents of 300 by 300, bars 17 wide, a page of 290 by 400 and no spacing, the first
    // pass finds the vertical bar, the second sees a width of 283 and adds the horizontal one, and
    // the third confirms both.
    for (int pass = 0; pass < 3; ++pass) {
        FHorzBar = horz;
        FVertBar = vert;
        const QSize s = ScreenSize();
        const TRangeBoxAxisRange rx =
            RangeBoxAxisRange(FPageSize.x(), s.width(), FSpacing, FClipping);
        const TRangeBoxAxisRange ry =
            RangeBoxAxisRange(FPageSize.y(), s.height(), FSpacing, FClipping);
        const bool newHorz = allowHorz && (rx.Max > rx.Min || (FOptions & rboDisableNoScrollHorz));
        const bool newVert = allowVert && (ry.Max > ry.Min || (FOptions & rboDisableNoScrollVert));
        if (newHorz == horz && newVert == vert)
            break;
        horz = newHorz;
        vert = newVert;
    }
    FHorzBar = horz;
    FVertBar = vert;
    setHorizontalScrollBarPolicy(horz ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(vert ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    const QSize s = ScreenSize();
    const TRangeBoxAxisRange rx = RangeBoxAxisRange(FPageSize.x(), s.width(), FSpacing, FClipping);
    const TRangeBoxAxisRange ry = RangeBoxAxisRange(FPageSize.y(), s.height(), FSpacing, FClipping);
    // setRange can change a bar's value; without the flag BarMoved would take that for scrolling
    // by the user.
    FSettingBars = true;
    horizontalScrollBar()->setRange(rx.Min, std::max(rx.Max, rx.Min));
    horizontalScrollBar()->setPageStep(std::max(s.width(), 1));
    horizontalScrollBar()->setEnabled(rx.Max > rx.Min);
    verticalScrollBar()->setRange(ry.Min, std::max(ry.Max, ry.Min));
    verticalScrollBar()->setPageStep(std::max(s.height(), 1));
    verticalScrollBar()->setEnabled(ry.Max > ry.Min);
    FSettingBars = false;
    // Clamps the old position to the new ranges. If it still fits, SetScreenPos returns early,
    // hence the explicit calls after it.
    SetScreenPos(FScreenPos);
    SetBarValues();
    UpdateCaret();
    viewport()->update();
}

void TRangeBox::SetBarValues()
{
    FSettingBars = true;
    horizontalScrollBar()->setValue(FScreenPos.x());
    verticalScrollBar()->setValue(FScreenPos.y());
    FSettingBars = false;
}

void TRangeBox::BarMoved()
{
    if (FSettingBars)
        return;
    SetScreenPos(QPoint(FHorzBar ? horizontalScrollBar()->value() : FScreenPos.x(),
                        FVertBar ? verticalScrollBar()->value() : FScreenPos.y()));
}

// The constructor's ClickFocus lacks the TabFocus bit, so using a bar focuses the box only once a
// policy with that bit is set.
void TRangeBox::FocusOnAction()
{
    if ((focusPolicy() & Qt::TabFocus) && !hasFocus())
        setFocus(Qt::OtherFocusReason);
}

void TRangeBox::MakeRectVisible(const QRect &ARect)
{
    const QSize s = ScreenSize();
    // The far edge goes first so that the near edge can overrule it. From position 0 on a screen
    // of 100, the span 150 to 180 gives 80; the span 150 to 300 gives 200, then 150.
    auto axis = [](int APos, int AScreen, int ANear, int AFar) {
        if (AFar > APos + AScreen)
            APos = AFar - AScreen;
        if (ANear < APos)
            APos = ANear;
        return APos;
    };
    SetScreenPos(QPoint(axis(FScreenPos.x(), s.width(), ARect.x(), RectRight(ARect)),
                        axis(FScreenPos.y(), s.height(), ARect.y(), RectBottom(ARect))));
}

void TRangeBox::InvalidateRect(const QRect &ARect)
{
    viewport()->update(PageToScreen(ARect));
}

void TRangeBox::SetCaretRect(const QRect &AValue)
{
    if (FCaretRect == AValue)
        return;
    FCaretRect = AValue;
    UpdateCaret();
}

void TRangeBox::UpdateCaret()
{
    // Both the old and the new place are repainted, one to remove the caret and one to draw it.
    const QRect shown = hasFocus() && !FCaretRect.isEmpty() ? PageToScreen(FCaretRect) : QRect();
    if (shown == FCurrentCaretRect)
        return;
    viewport()->update(FCurrentCaretRect);
    FCurrentCaretRect = shown;
    viewport()->update(shown);
}

void TRangeBox::DoPaint(QPainter &ADC, const QRect &APageRect)
{
    if (FOptions & rboShowPageRect) {
        TCanvas canvas(&ADC);
        canvas.DrawFocusRect(PageRect().adjusted(-1, -1, 1, 1));
    }
    DispatchBoxPaint(this, ADC, APageRect, font(), OnPaintDC, OnPaint);
}

void TRangeBox::paintEvent(QPaintEvent *AEvent)
{
    QPainter painter(viewport());
    // The fill is in screen coordinates, the handlers draw in page coordinates: with
    // FScreenPos.x() at 30, page point 50 lands on screen pixel 20.
    auto draw = [this](QPainter &ADC, const QRect &AScreenRect) {
        ADC.fillRect(AScreenRect, palette().color(viewport()->backgroundRole()));
        ADC.save();
        ADC.translate(-FScreenPos);
        DoPaint(ADC, ScreenToPage(AScreenRect));
        ADC.restore();
    };
    if (FOptions & rboNotBuffered) {
        draw(painter, AEvent->rect());
    } else {
        TBufPainter buffer(painter, AEvent->rect());
        draw(buffer.DC(), buffer.PaintingRect());
    }
    // XOR with white inverts the pixels below. It relies on the page having just been redrawn
    // there, since a second XOR would erase the caret.
    if (!FCurrentCaretRect.isEmpty()) {
        painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        painter.fillRect(FCurrentCaretRect, Qt::white);
    }
}

void TRangeBox::resizeEvent(QResizeEvent *AEvent)
{
    QAbstractScrollArea::resizeEvent(AEvent);
    UpdateScrollBars();
    // A bar that appears resizes the viewport but not the widget, and must not shift the page.
    // From 400 to 300 wide the position moves by 50, so the centre stays: 200 before, 50 + 150
    // after.
    if (size() != FSavedSize && (FOptions & rboResizeCenter))
        MoveScreen((FSavedSize.width() - width()) / 2, (FSavedSize.height() - height()) / 2);
    FSavedSize = size();
}

void TRangeBox::wheelEvent(QWheelEvent *AEvent)
{
    if (FOptions & rboNoWheel) {
        AEvent->ignore();
        return;
    }
    const int delta = AEvent->angleDelta().y();
    // A delta of 240 gives 2 steps, 52 pixels upwards. A delta under 120 counts as one step by its
    // sign, and 0 moves nothing.
    const int steps = delta / 120 != 0 ? delta / 120 : (delta > 0) - (delta < 0);
    MoveScreen(0, -steps * 26);
    AEvent->accept();
}

void TRangeBox::keyPressEvent(QKeyEvent *AEvent)
{
    // Keys do not scroll during a drag. A key without a move is ignored below and so passes on to
    // the parent.
    if (!FMouseMoving) {
        const bool ctrl = AEvent->modifiers() & Qt::ControlModifier;
        const bool horz =
            (FOptions & rboKeysMoveHorz) || ((FOptions & rboCtrlKeysMoveHorz) && ctrl);
        const bool vert =
            (FOptions & rboKeysMoveVert) || ((FOptions & rboCtrlKeysMoveVert) && ctrl);
        QPoint move;
        switch (AEvent->key()) {
        case Qt::Key_Left:
            move = horz ? QPoint(-12, 0) : QPoint();
            break;
        case Qt::Key_Right:
            move = horz ? QPoint(12, 0) : QPoint();
            break;
        case Qt::Key_Up:
            move = vert ? QPoint(0, -12) : QPoint();
            break;
        case Qt::Key_Down:
            move = vert ? QPoint(0, 12) : QPoint();
            break;
        default:
            break;
        }
        if (!move.isNull()) {
            MoveScreen(move.x(), move.y());
            AEvent->accept();
            return;
        }
    }
    AEvent->ignore();
}

// Returning false tells Qt that the focus did not move, so Tab arrives at keyPressEvent.
bool TRangeBox::focusNextPrevChild(bool ANext)
{
    if (FOptions & rboWantTab)
        return false;
    return QAbstractScrollArea::focusNextPrevChild(ANext);
}

// The pointer is put back here and the drag offset is measured from here; two different points
// would make the page drift.
QPoint TRangeBox::ViewCentre() const
{
    const QSize s = ScreenSize();
    return QPoint(s.width() / 2, s.height() / 2);
}

void TRangeBox::MouseDown(Qt::MouseButton AButton, Qt::KeyboardModifiers AModifiers, QPoint APos)
{
    if (OnMouseDown)
        OnMouseDown(this, AButton, AModifiers, APos);
}

void TRangeBox::MouseUp(Qt::MouseButton AButton, Qt::KeyboardModifiers AModifiers, QPoint APos)
{
    if (OnMouseUp)
        OnMouseUp(this, AButton, AModifiers, APos);
}

void TRangeBox::MouseMove(Qt::KeyboardModifiers AModifiers, QPoint APos)
{
    if (OnMouseMove)
        OnMouseMove(this, Qt::NoButton, AModifiers, APos);
}

// A press that arms a drag is not reported to MouseDown; mouseMoveEvent decides whether it becomes
// one. Presses during a drag are dropped.
void TRangeBox::mousePressEvent(QMouseEvent *AEvent)
{
    if (FMouseMoving)
        return;
    if (focusPolicy() != Qt::NoFocus)
        setFocus(Qt::MouseFocusReason);
    const Qt::MouseButton button = AEvent->button();
    if (button == Qt::LeftButton && (FOptions & rboLeftBtnMove)) {
        FLeftClicking = true;
        FPressPos = AEvent->position().toPoint();
        return;
    }
    if (button == Qt::RightButton && (FOptions & rboRightBtnMove)) {
        FRightClicking = true;
        FPressPos = AEvent->position().toPoint();
        return;
    }
    MouseDown(button, AEvent->modifiers(), ScreenToPage(AEvent->position().toPoint()));
}

// Qt sends this in place of the second press, which must also arm a drag or reach OnMouseDown.
void TRangeBox::mouseDoubleClickEvent(QMouseEvent *AEvent)
{
    mousePressEvent(AEvent);
}

void TRangeBox::BeginMouseMoving()
{
    if (FMouseMoving)
        return;
    // Tracking is needed because a drag begun by code has no button down. The pointer position is
    // saved before the jump to the centre, for EndMouseMoving to restore.
    FMouseMoving = true;
    viewport()->setCursor(Qt::BlankCursor);
    viewport()->setMouseTracking(true);
    FSavedCursorPos = QCursor::pos();
    QCursor::setPos(viewport()->mapToGlobal(ViewCentre()));
}

void TRangeBox::EndMouseMoving()
{
    if (!FMouseMoving)
        return;
    FMouseMoving = false;
    viewport()->setMouseTracking(false);
    QCursor::setPos(FSavedCursorPos);
    viewport()->unsetCursor();
}

void TRangeBox::mouseMoveEvent(QMouseEvent *AEvent)
{
    const QPoint pos = AEvent->position().toPoint();
    if (FMouseMoving) {
        // The page follows the mouse; the pointer goes back to the centre.
        const QPoint offset = pos - ViewCentre();
        if (!offset.isNull()) {
            // With the pointer 5 pixels right of the centre, the position drops by 5 and the page
            // moves right by 5. The move event caused by putting the pointer back has no offset
            // and stops at the test above.
            MoveScreen(-offset.x(), -offset.y());
            QCursor::setPos(viewport()->mapToGlobal(ViewCentre()));
            viewport()->repaint();
        }
        return;
    }
    if (FLeftClicking || FRightClicking) {
        const int threshold = QApplication::startDragDistance();
        if (std::abs(pos.x() - FPressPos.x()) >= threshold ||
            std::abs(pos.y() - FPressPos.y()) >= threshold)
            BeginMouseMoving();
        return;
    }
    MouseMove(AEvent->modifiers(), ScreenToPage(pos));
}

void TRangeBox::mouseReleaseEvent(QMouseEvent *AEvent)
{
    const Qt::MouseButton button = AEvent->button();
    // Read before the flags are cleared: a press kept from MouseDown has its release kept from
    // MouseUp too.
    const bool armed = (button == Qt::LeftButton && FLeftClicking) ||
                       (button == Qt::RightButton && FRightClicking);
    if (button == Qt::LeftButton)
        FLeftClicking = false;
    else if (button == Qt::RightButton)
        FRightClicking = false;
    if (FMouseMoving) {
        EndMouseMoving();
        return;
    }
    if (armed) {
        // A right click that did not drag still opens the context menu.
        if (button == Qt::RightButton) {
            QContextMenuEvent menu(QContextMenuEvent::Mouse, AEvent->position().toPoint(),
                                   AEvent->globalPosition().toPoint(), AEvent->modifiers());
            QAbstractScrollArea::contextMenuEvent(&menu);
        }
        return;
    }
    MouseUp(button, AEvent->modifiers(), ScreenToPage(AEvent->position().toPoint()));
}

void TRangeBox::contextMenuEvent(QContextMenuEvent *AEvent)
{
    // No menu while the page is dragged or a drag button is down.
    if (FMouseMoving || FRightClicking || FLeftClicking) {
        // Accepting keeps the event from the parent. Where the menu event comes with the press,
        // FRightClicking is already set.
        AEvent->accept();
        return;
    }
    QAbstractScrollArea::contextMenuEvent(AEvent);
}

void TRangeBox::CancelMode(QObject *ACancelModeSender)
{
    // Cleared first, so a later move cannot start the drag again.
    FLeftClicking = false;
    FRightClicking = false;
    EndMouseMoving();
    DoCancelMode(ACancelModeSender);
}

void TRangeBox::DoCancelMode(QObject *ACancelModeSender)
{
    if (OnCancelMode)
        OnCancelMode(this, ACancelModeSender);
}

void TRangeBox::focusInEvent(QFocusEvent *AEvent)
{
    QAbstractScrollArea::focusInEvent(AEvent);
    UpdateCaret();
}

void TRangeBox::focusOutEvent(QFocusEvent *AEvent)
{
    QAbstractScrollArea::focusOutEvent(AEvent);
    UpdateCaret();
    const Qt::FocusReason reason = AEvent->reason();
    // A popup or another window may swallow the button's release; focus moving within the window
    // does not cancel.
    if ((reason == Qt::PopupFocusReason || reason == Qt::ActiveWindowFocusReason) &&
        (FMouseMoving || FLeftClicking || FRightClicking))
        CancelMode(nullptr);
}

void TRangeBox::hideEvent(QHideEvent *AEvent)
{
    QAbstractScrollArea::hideEvent(AEvent);
    if (FMouseMoving || FLeftClicking || FRightClicking)
        CancelMode(nullptr);
}

// The filter sees the release before the bar handles it. OnAfterScroll fires even if nothing
// moved, but not after scrolling by wheel or keys.
bool TRangeBox::eventFilter(QObject *AWatched, QEvent *AEvent)
{
    if (AEvent->type() == QEvent::MouseButtonRelease &&
        (AWatched == horizontalScrollBar() || AWatched == verticalScrollBar()) && OnAfterScroll)
        OnAfterScroll(this);
    return QAbstractScrollArea::eventFilter(AWatched, AEvent);
}

// --------------------------------------------------------------------- TPanelEx

TPanelEx::TPanelEx(QWidget *AParent) : TBorderedControl(AParent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(185, 41);
    FBackground.OnChange = [this](TBackground *) { update(); };
}

void TPanelEx::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    PaintNonClient(painter);
    TCanvas canvas(&painter);
    // OnPaint draws over the background on this canvas, so the widget's font is set first.
    canvas.Font.SetQFont(font());
    const QRect client = ClientRect();
    FBackground.DrawBackground(canvas, client, Color(), false, nullptr, {});
    if (OnPaint)
        OnPaint(this, canvas, client);
}

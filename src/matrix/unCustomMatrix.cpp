/*
 * Builds a matrix control out of one panel and three scrolling boxes: a client, a left part that
 * shares its rows and a top part that shares its columns. The boxes translate Qt events into calls
 * on TCustomMatrix, which draws the part concerned on the shared FCanvas and lets the layers
 * answer for hints and copying. Sizes are kept only as the page sizes of the boxes; SetRange
 * writes them and UpdateLayout places the boxes to match. The client's scroll position leads, and
 * FScrollLockCount keeps the parts from answering each other's moves. CreateEx has to run before
 * SetRange or the scrolling calls, which use the boxes without a test.
 */
#include "unCustomMatrix.h"

#include "base/process/cuSystemUtils.h"

#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QScroller>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>

namespace {
constexpr int CmxHintHideTimeout = 5000;

TMatrixShift CmxShift(Qt::KeyboardModifiers AModifiers, bool ADouble = false)
{
    return TMatrixShift{AModifiers, ADouble};
}

// The text broken at word boundaries into lines no wider than AMaxWidth (a
// word wider than that stands on a line of its own).
QString CmxWrapHint(const QString &AText, const QFont &AFont, int AMaxWidth)
{
    const QFontMetrics fm(AFont);
    // A limit of zero or less means no limit. A text that fits as a whole comes back unchanged.
    if (AMaxWidth <= 0 || fm.horizontalAdvance(AText) <= AMaxWidth)
        return AText;
    QStringList lines;
    // Line breaks already in the text stay: each paragraph is wrapped by itself, and an empty one
    // splits into a single empty word, so it still yields an empty line.
    for (const QString &paragraph : AText.split(QLatin1Char('\n'))) {
        QString line;
        for (const QString &word : paragraph.split(QLatin1Char(' '))) {
            const QString candidate = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
            if (!line.isEmpty() && fm.horizontalAdvance(candidate) > AMaxWidth) {
                lines << line;
                line = word;
            } else {
                line = candidate;
            }
        }
        // The last line of a paragraph is still pending when its words run out.
        lines << line;
    }
    return lines.join(QLatin1Char('\n'));
}
} // namespace

// ------------------------------------------------------------------ TMatrixPanel

TMatrixPanel::TMatrixPanel(TCustomMatrix *AMatrix, QWidget *AParent)
    : QWidget(AParent), FMatrix(AMatrix)
{
    // Qt does not erase the background with this attribute, so PaintPanel has to cover the whole
    // panel, which its rectangle over rect() does.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    // TCustomMatrix::Font returns this font, and Paint gives it to the canvas.
    setFont(QApplication::font());
}

void TMatrixPanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    FMatrix->PaintPanel(painter);
}

void TMatrixPanel::mousePressEvent(QMouseEvent *AEvent)
{
    const QPoint p = AEvent->position().toPoint();
    // The panel's own presses count only in the corner above the left part and beside the top
    // part. With a left width of 100 and a top height of 20, (99, 19) is inside and (100, 19) is
    // not.
    if (p.x() < FMatrix->LeftFixedWidth() && p.y() < FMatrix->TopFixedHeight())
        FMatrix->CornerMouseDown(AEvent->button(), CmxShift(AEvent->modifiers()), p.x(), p.y());
}

void TMatrixPanel::mouseMoveEvent(QMouseEvent *AEvent)
{
    const QPoint p = AEvent->position().toPoint();
    FMatrix->PanelMouseMove(CmxShift(AEvent->modifiers()), p.x(), p.y());
}

void TMatrixPanel::resizeEvent(QResizeEvent *AEvent)
{
    QWidget::resizeEvent(AEvent);
    // The boxes are placed first, so Resized already sees the new sizes. UpdateLayout returns at
    // once while the client does not exist yet.
    FMatrix->UpdateLayout();
    FMatrix->Resized();
}

// --------------------------------------------------------------- TMatrixRangeBox

TMatrixRangeBox::TMatrixRangeBox(TCustomMatrix *AMatrix, TMatrixArea AArea, QWidget *AParent)
    : TRangeBox(AParent), FMatrix(AMatrix), FArea(AArea)
{
}

// Collects the hint for a viewport position: the matrix method for this box's area fills in the
// text and rectangle, in page coordinates, and the text is then wrapped. When hints are not
// allowed, no handler is asked.
THintInfo TMatrixRangeBox::HintAt(const QPoint &AScreenPos)
{
    THintInfo info;
    info.CursorPos = ScreenToPage(AScreenPos);
    if (const QScreen *screen = this->screen())
        info.HintMaxWidth = screen->geometry().width() / 3;
    if (!HintAllowed())
        return info;
    switch (FArea) {
    case TMatrixArea::Client:
        FMatrix->ClientShowHint(info);
        break;
    case TMatrixArea::Left:
        FMatrix->LeftFixedShowHint(info);
        break;
    case TMatrixArea::Top:
        FMatrix->TopFixedShowHint(info);
        break;
    }
    // Measured in the tooltip's own font, the one the text is shown in. The limit is read after
    // the handler ran, since the handler gets the info by reference and may change it.
    info.HintStr = CmxWrapHint(info.HintStr, QToolTip::font(), info.HintMaxWidth);
    return info;
}

bool TMatrixRangeBox::viewportEvent(QEvent *AEvent)
{
    if (AEvent->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(AEvent);
        const THintInfo info = HintAt(help->pos());
        if (info.HintStr.isEmpty()) {
            QToolTip::hideText();
        } else {
            // Qt hides a tooltip once the mouse leaves the given rectangle, which must be in
            // viewport coordinates, hence the conversion from the page. An empty rectangle ties
            // the tooltip to no area.
            const QRect area = info.CursorRect.isEmpty() ? QRect() : PageToScreen(info.CursorRect);
            QToolTip::showText(help->globalPos(), info.HintStr, viewport(), area,
                               CmxHintHideTimeout);
        }
        // The event counts as handled even without a hint, so the base class does not process it
        // as well.
        return true;
    }
    return TRangeBox::viewportEvent(AEvent);
}

void TMatrixRangeBox::keyPressEvent(QKeyEvent *AEvent)
{
    if (FArea == TMatrixArea::Client) {
        // The handler gets the key by reference and sets it to 0 to report it as used. Any other
        // result sends the unchanged event on to the range box, so altering the key to another
        // value has no effect there.
        int key = AEvent->key();
        FMatrix->ClientKeyDown(key, AEvent->modifiers());
        if (key == 0) {
            AEvent->accept();
            return;
        }
    }
    TRangeBox::keyPressEvent(AEvent);
}

void TMatrixRangeBox::mouseDoubleClickEvent(QMouseEvent *AEvent)
{
    // A MouseDown called while the base class handles this event reads the flag and passes the
    // press on as a double one. It is cleared right after, so the next press is a single one
    // again.
    FDoubleClick = true;
    TRangeBox::mouseDoubleClickEvent(AEvent);
    FDoubleClick = false;
}

void TMatrixRangeBox::MouseDown(Qt::MouseButton AButton, Qt::KeyboardModifiers AModifiers,
                                QPoint APos)
{
    const TMatrixShift shift = CmxShift(AModifiers, FDoubleClick);
    switch (FArea) {
    case TMatrixArea::Client:
        FMatrix->ClientMouseDown(AButton, shift, APos.x(), APos.y());
        break;
    case TMatrixArea::Left:
        FMatrix->LeftFixedMouseDown(AButton, shift, APos.x(), APos.y());
        break;
    case TMatrixArea::Top:
        FMatrix->TopFixedMouseDown(AButton, shift, APos.x(), APos.y());
        break;
    }
}

void TMatrixRangeBox::DoCancelMode(QObject *ACancelModeSender)
{
    // The box ends its own state first; then the matrix is told, whichever of the three boxes was
    // cancelled.
    TRangeBox::DoCancelMode(ACancelModeSender);
    FMatrix->CancelMode();
}

// ----------------------------------------------------------------- TLeftRangeBox

TLeftRangeBox::TLeftRangeBox(TCustomMatrix *AMatrix, QWidget *AParent)
    : TMatrixRangeBox(AMatrix, TMatrixArea::Left, AParent)
{
    // Without tracking, moves arrive only with a button held, and the split cursor over the grip
    // would not show before a press.
    viewport()->setMouseTracking(true);
}

// A left press within GripWidth of the right edge starts a resize, which MouseMove carries on and
// EndResizing finishes. Any other press goes the usual way to LeftFixedMouseDown.
void TLeftRangeBox::MouseDown(Qt::MouseButton AButton, Qt::KeyboardModifiers AModifiers,
                              QPoint APos)
{
    const int width = FMatrix->LeftFixedWidth();
    if ((FMatrix->Options() & moResizeLeft) && AButton == Qt::LeftButton &&
        APos.x() >= width - GripWidth) {
        // The early return skips LeftFixedMouseDown, which otherwise gives the client the focus,
        // so it is done here.
        QWidget *client = FMatrix->ClientControl();
        if (client && client->focusPolicy() != Qt::NoFocus && client->isEnabled())
            client->setFocus(Qt::MouseFocusReason);
        FResizing = true;
        FResizeChanged = false;
        // Keeps the distance from the mouse to the edge, so the edge does not jump at the first
        // move. With a width of 100 and a press at 98 the delta is 2; a move to 118 then gives
        // 120, before the limits apply.
        FResizingSavedDelta = width - APos.x();
        viewport()->setCursor(Qt::SplitHCursor);
        SetRestoredCursor(Qt::SplitHCursor); // a running wait cursor stays
        return;
    }
    TMatrixRangeBox::MouseDown(AButton, AModifiers, APos);
}

void TLeftRangeBox::MouseMove(Qt::KeyboardModifiers AModifiers, QPoint APos)
{
    if (FResizing) {
        const int width = std::clamp(APos.x() + FResizingSavedDelta, int(MinWidth), int(MaxWidth));
        // Only a real change lays out the matrix anew and marks the resize as changed, so a mere
        // click on the grip does not call OnLeftFixedResize. The mark stays even if the edge is
        // dragged back to where it began.
        if (width != FMatrix->LeftFixedWidth()) {
            FMatrix->SetRange(width, FMatrix->TopFixedHeight(), FMatrix->RangeWidth(),
                              FMatrix->RangeHeight());
            FResizeChanged = true;
        }
        return;
    }
    if ((FMatrix->Options() & moResizeLeft) && APos.x() >= FMatrix->LeftFixedWidth() - GripWidth)
        viewport()->setCursor(Qt::SplitHCursor);
    else
        viewport()->unsetCursor();
    FMatrix->LeftFixedMouseMove(CmxShift(AModifiers), APos.x(), APos.y());
}

void TLeftRangeBox::MouseUp(Qt::MouseButton AButton, Qt::KeyboardModifiers AModifiers, QPoint APos)
{
    // The release that ends a resize is not passed on, just as its press never reached
    // LeftFixedMouseDown.
    if (FResizing) {
        EndResizing();
        return;
    }
    FMatrix->LeftFixedMouseUp(AButton, CmxShift(AModifiers), APos.x(), APos.y());
}

void TLeftRangeBox::DoCancelMode(QObject *ACancelModeSender)
{
    // A cancelled resize keeps the width reached so far, and the handler still hears of it if the
    // width changed.
    if (FResizing)
        EndResizing();
    TMatrixRangeBox::DoCancelMode(ACancelModeSender);
}

bool TLeftRangeBox::HintAllowed() const
{
    return !FResizing && TMatrixRangeBox::HintAllowed();
}

void TLeftRangeBox::EndResizing()
{
    FResizing = false;
    viewport()->unsetCursor();
    SetRestoredCursor(Qt::ArrowCursor);
    if (FResizeChanged) {
        // Cleared before the call, as FResizing is, so a handler that leads back here finds the
        // resize over and is not called twice.
        FResizeChanged = false;
        if (FMatrix->OnLeftFixedResize)
            FMatrix->OnLeftFixedResize(this);
    }
}

// --------------------------------------------------------------------- TLayersEx

TLayersEx::TLayersEx(TCustomMatrix *AMatrix) : TLayers(AMatrix), FMatrix(AMatrix) {}

void TLayersEx::DoAreaChanged(const QRect &ARect)
{
    FMatrix->LayersAreaChanged(ARect);
}

void TLayersEx::DoSelectionChanged()
{
    TLayers::DoSelectionChanged();
    FMatrix->LayersSelectionChanged();
}

// ----------------------------------------------------------------- TCustomMatrix

TCustomMatrix::TCustomMatrix() = default;

TCustomMatrix::~TCustomMatrix()
{
    // The layers go while the boxes still exist, because their notifications lead to Invalidate,
    // which reaches the boxes.
    FLayers.reset();
    delete FPanel.data(); // the boxes are its children
}

// Makes the panel and then, through Create, the boxes as its children. A container without a
// layout gets one with no margins; an existing layout has the panel added to it. Without a
// container the panel has no parent.
void TCustomMatrix::CreateEx(QWidget *AContainer)
{
    FPanel = new TMatrixPanel(this, AContainer);
    if (AContainer) {
        if (!AContainer->layout()) {
            auto *layout = new QVBoxLayout(AContainer);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->setSpacing(0);
        }
        AContainer->layout()->addWidget(FPanel);
    }
    Create();
}

void TCustomMatrix::BindBox(TMatrixRangeBox *ABox)
{
    ABox->SetClipping(rbcTopLeft);
    ABox->OnPaintDC = [this, ABox](QObject *, QPainter &ADC, const QRect &ARect) {
        // Exactly one of the three flags is true, the one for the box's own area.
        Paint(ABox->Area() == TMatrixArea::Left, ABox->Area() == TMatrixArea::Top,
              ABox->Area() == TMatrixArea::Client, ADC, 0, 0, ARect);
    };
    // Moves and releases over the left part are not routed here: TLeftRangeBox reports them
    // itself, once it knows they do not belong to a resize.
    ABox->OnMouseMove = [this, ABox](TRangeBox *, Qt::MouseButton, Qt::KeyboardModifiers AMod,
                                     const QPoint &APos) {
        if (ABox->Area() == TMatrixArea::Client)
            ClientMouseMove(CmxShift(AMod), APos.x(), APos.y());
        else if (ABox->Area() == TMatrixArea::Top)
            TopFixedMouseMove(CmxShift(AMod), APos.x(), APos.y());
    };
    ABox->OnMouseUp = [this, ABox](TRangeBox *, Qt::MouseButton AButton,
                                   Qt::KeyboardModifiers AMod, const QPoint &APos) {
        if (ABox->Area() == TMatrixArea::Client)
            ClientMouseUp(AButton, CmxShift(AMod), APos.x(), APos.y());
        else if (ABox->Area() == TMatrixArea::Top)
            TopFixedMouseUp(AButton, CmxShift(AMod), APos.x(), APos.y());
    };
}

void TCustomMatrix::Create()
{
    // Made before the boxes, since Paint, ClientShowHint and ClientKeyDown use the layers without
    // a test.
    FLayers = std::make_unique<TLayersEx>(this);

    FLeftFixed = new TLeftRangeBox(this, FPanel);
    FLeftFixed->SetOptions(rboNotBuffered);
    FLeftFixed->setFocusPolicy(Qt::NoFocus);
    FLeftFixed->OnAfterScroll = [this](TRangeBox *) { DoAfterScroll(); };
    FLeftFixed->OnScrolled = [this](TRangeBox *) { LeftScrolled(); };
    BindBox(FLeftFixed);

    FTopFixed = new TMatrixRangeBox(this, TMatrixArea::Top, FPanel);
    // This part gets no scroll callbacks: it follows the client and does not lead it, unlike the
    // left part, whose scrolling moves the client.
    FTopFixed->SetOptions(rboNotBuffered | rboNoWheel);
    FTopFixed->setFocusPolicy(Qt::NoFocus);
    BindBox(FTopFixed);

    FClient = new TMatrixRangeBox(this, TMatrixArea::Client, FPanel);
    FClient->SetOptions(rboNotBuffered | rboResizeCenter | rboCtrlKeysMoveHorz |
                        rboCtrlKeysMoveVert | rboScrollFullRepaint);
    FClient->SetScrollBars(ssBoth);
    // The client is the only box that takes the focus; presses on the fixed parts hand it over
    // through FocusClient.
    FClient->setFocusPolicy(Qt::StrongFocus);
    FClient->viewport()->setMouseTracking(true);
    FClient->OnAfterScroll = [this](TRangeBox *) { DoAfterScroll(); };
    FClient->OnScrolled = [this](TRangeBox *) { ClientScrolled(); };
    BindBox(FClient);
    // Touch: one finger pans either way, with inertia.
    QScroller::grabGesture(FClient->viewport(), QScroller::TouchGesture);

    // The cast gives the list one element type, as the left box is of a derived class. All pages
    // start empty until SetRange is called.
    for (TMatrixRangeBox *box : {static_cast<TMatrixRangeBox *>(FLeftFixed), FTopFixed, FClient})
        box->SetPageSize(QPoint(0, 0));
    UpdateLayout();
}

void TCustomMatrix::FocusClient()
{
    if (FClient && FClient->focusPolicy() != Qt::NoFocus && FClient->isEnabled())
        FClient->setFocus(Qt::MouseFocusReason);
}

void TCustomMatrix::ClientScrolled()
{
    if (FScrollLockCount > 0 || !FLeftFixed || !FTopFixed || !FClient)
        return;
    // With the client at (40, 200) the left part goes to (0, 200) and the top part to (40, 0). If
    // the left part reports that move, LeftScrolled returns at once because of the lock. Scrolled
    // is called after the lock is released, with all parts in line.
    ++FScrollLockCount;
    FLeftFixed->SetScreenPos(QPoint(0, FClient->ScreenPos().y()));
    FTopFixed->SetScreenPos(QPoint(FClient->ScreenPos().x(), 0));
    --FScrollLockCount;
    Scrolled();
}

void TCustomMatrix::LeftScrolled()
{
    if (FScrollLockCount > 0 || !FLeftFixed || !FTopFixed || !FClient)
        return;
    ++FScrollLockCount;
    // Only the vertical position is taken over and the client keeps its horizontal one, so the top
    // part needs no move.
    FClient->SetScreenPos(QPoint(FClient->ScreenPos().x(), FLeftFixed->ScreenPos().y()));
    --FScrollLockCount;
    Scrolled();
}

void TCustomMatrix::Invalidate(bool ALeftFixed, bool ATopFixed, bool AClient)
{
    if (ALeftFixed && FLeftFixed)
        FLeftFixed->viewport()->update();
    if (ATopFixed && FTopFixed)
        FTopFixed->viewport()->update();
    if (AClient && FClient)
        FClient->viewport()->update();
}

void TCustomMatrix::MakeRectVisible(const QRect &ARect)
{
    FClient->MakeRectVisible(ARect);
}

void TCustomMatrix::SetScrollPos(int ALeft, int ATop)
{
    FClient->SetScreenPos(QPoint(ALeft, ATop));
}

int TCustomMatrix::ScrollLeft() const
{
    return FClient->ScreenPos().x();
}

int TCustomMatrix::ScrollTop() const
{
    return FClient->ScreenPos().y();
}

int TCustomMatrix::LeftFixedWidth() const
{
    // The page sizes are the only record of the dimensions, so this and the getters below read
    // them from the boxes and give 0 before Create.
    return FLeftFixed ? FLeftFixed->PageSize().x() : 0;
}

int TCustomMatrix::TopFixedHeight() const
{
    return FTopFixed ? FTopFixed->PageSize().y() : 0;
}

int TCustomMatrix::RangeWidth() const
{
    return FClient ? FClient->PageSize().x() : 0;
}

int TCustomMatrix::RangeHeight() const
{
    return FClient ? FClient->PageSize().y() : 0;
}

int TCustomMatrix::ScreenWidth() const
{
    return FClient ? FClient->ScreenSize().width() : 0;
}

int TCustomMatrix::ScreenHeight() const
{
    return FClient ? FClient->ScreenSize().height() : 0;
}

TColor TCustomMatrix::ClientColor() const
{
    return ColorToRGB(clWindow);
}

TColor TCustomMatrix::FixedColor() const
{
    // Taken from ClientColor, as the line colour is, so both follow if that colour changes.
    return DarkenColor(ClientColor(), 5);
}

TColor TCustomMatrix::FixedLineColor() const
{
    return DarkenColor(ClientColor(), 50);
}

TColor TCustomMatrix::FontColor() const
{
    return ColorToRGB(clWindowText);
}

QFont TCustomMatrix::Font() const
{
    return FPanel ? FPanel->font() : QApplication::font();
}

// Both fixed parts share a dimension with the client, which lets one scroll position serve two
// boxes. SetRange(100, 20, 800, 600) makes the left page 100 by 600, the top page 800 by 20 and
// the client page 800 by 600.
void TCustomMatrix::SetRange(int ALeftFixedWidth, int ATopFixedHeight, int ARangeWidth,
                             int ARangeHeight)
{
    FLeftFixed->SetPageSize(QPoint(ALeftFixedWidth, ARangeHeight));
    FTopFixed->SetPageSize(QPoint(ARangeWidth, ATopFixedHeight));
    FClient->SetPageSize(QPoint(ARangeWidth, ARangeHeight));
    UpdateLayout();
}

void TCustomMatrix::UpdateLayout()
{
    if (!FPanel || !FClient)
        return;
    const int left = LeftFixedWidth();
    const int top = TopFixedHeight();
    // One pixel on every outer side stays free for the panel's frame. In a panel of 400 by 300
    // with fixed sizes 100 and 20, the client starts at (101, 21) and measures 298 by 278, leaving
    // column 399 and row 299. In a panel too small for that the size stops at 0.
    FClient->setGeometry(left + 1, top + 1, std::max(FPanel->width() - left - 2, 0),
                         std::max(FPanel->height() - top - 2, 0));
    // Read only after the client has its new geometry, because the fixed parts are made as long as
    // the area it shows.
    const QSize screen = FClient->ScreenSize();
    FLeftFixed->setGeometry(1, top + 1, left, screen.height());
    FTopFixed->setGeometry(left + 1, 1, screen.width(), top);
    // A resize of the client may have moved it (keeping its centre) while the
    // fixed parts still had their old sizes: they follow it now.
    ++FScrollLockCount;
    FLeftFixed->SetScreenPos(QPoint(0, FClient->ScreenPos().y()));
    FTopFixed->SetScreenPos(QPoint(FClient->ScreenPos().x(), 0));
    --FScrollLockCount;
    FPanel->update();
}

void TCustomMatrix::PaintPanel(QPainter &ADC)
{
    TCanvas canvas(&ADC);
    canvas.PenColor = clWindowFrame;
    canvas.BrushColor = FixedColor();
    canvas.Rectangle(FPanel->rect());
    // Closes off the corner along its last column and row. With fixed sizes 100 and 20 these are
    // column 100 and row 20, in line with the last column of the left box and the last row of the
    // top box, which both start at 1. An empty matrix gets no lines.
    if (RangeWidth() > 0 || RangeHeight() > 0) {
        const int left = LeftFixedWidth();
        const int top = TopFixedHeight();
        canvas.Line(QPoint(left, 1), QPoint(left, top), FixedLineColor());
        canvas.Line(QPoint(left, top), QPoint(0, top), FixedLineColor());
    }
}

// Paints one part: the client if asked for, else the left part, else the top part. ARect is in
// page coordinates, and DX and DY shift the output left and up.
void TCustomMatrix::Paint(bool ALeftFixed, bool ATopFixed, bool AClient, QPainter &ADC, int DX,
                          int DY, const QRect &ARect)
{
    if (ARect.isEmpty())
        return;
    TMatrixRangeBox *box = AClient ? FClient : (ALeftFixed ? FLeftFixed : FTopFixed);
    if (!box)
        return;
    ADC.save();
    if (DX != 0 || DY != 0)
        ADC.translate(-DX, -DY);
    const qreal ratio = ADC.device() ? ADC.device()->devicePixelRatioF() : 1.0;
    // The background in the part's colour from the start (not the window
    // colour painted over).
    FCanvas.BeginPaint(box->ScreenRect(), ARect, ratio, AClient ? ClientColor() : FixedColor());
    try {
        // Set again for each paint, because the three parts share the canvas and earlier drawing
        // may have left another font or colour in it.
        FCanvas.Font().SetQFont(Font());
        FCanvas.Font().SetColor(FontColor());
        if (AClient) {
            // The order decides what covers what: the background, then the layers, then the front.
            const QRect page = FClient->PageRect();
            PaintClientBack(FCanvas, page);
            FLayers->Paint(FCanvas);
            PaintClientFront(FCanvas, page);
        } else {
            if (ALeftFixed) {
                const QRect page = FLeftFixed->PageRect();
                PaintLeftFixedBack(FCanvas, page);
                PaintLeftFixedFront(FCanvas, page);
            } else {
                const QRect page = FTopFixed->PageRect();
                PaintTopFixedBack(FCanvas, page);
                PaintTopFixedFront(FCanvas, page);
            }
        }
    } catch (...) {
        // The canvas is reused, so a failed paint has to be ended too before the exception goes
        // on. Whatever was drawn until then is still copied, and the restore matches the save
        // above.
        FCanvas.EndPaint(ADC);
        ADC.restore();
        throw;
    }
    FCanvas.EndPaint(ADC);
    ADC.restore();
}

void TCustomMatrix::ClientShowHint(THintInfo &AHintInfo)
{
    TLayer *layer = FLayers->HitTest(AHintInfo.CursorPos.x(), AHintInfo.CursorPos.y(), false);
    // With no layer at the position the hint stays as it came, and the box hides its tooltip if
    // the text is empty.
    if (!layer)
        return;
    AHintInfo.HintStr = layer->Hint();
    AHintInfo.CursorRect = layer->BoundsRect();
}

void TCustomMatrix::LayersAreaChanged(const QRect &)
{
    // The whole client is repainted, whatever rectangle changed.
    Invalidate(false, false, true);
}

void TCustomMatrix::LayersSelectionChanged()
{
    Invalidate(false, false, true);
    if (OnLayersSelectionChanged)
        OnLayersSelectionChanged(this);
}

void TCustomMatrix::LeftFixedMouseDown(Qt::MouseButton, TMatrixShift, int, int)
{
    // The fixed parts cannot take the focus, so a press there gives it to the client, whose keys
    // then work.
    FocusClient();
}

void TCustomMatrix::TopFixedMouseDown(Qt::MouseButton, TMatrixShift, int, int)
{
    FocusClient();
}

void TCustomMatrix::ClientKeyDown(int &AKey, Qt::KeyboardModifiers AShift)
{
    // Ctrl+C copies the hint of the selected layer, also with further modifiers held. Without a
    // selection the clipboard is emptied. The key counts as used either way.
    if (AKey == Qt::Key_C && (AShift & Qt::ControlModifier)) {
        QClipboard *clipboard = QGuiApplication::clipboard();
        if (TLayer *layer = FLayers->Selected())
            clipboard->setText(layer->Hint());
        else
            clipboard->clear();
        AKey = 0;
    }
}

void TCustomMatrix::PaintLeftFixedBack(TCanvasOver32 &ACanvas, const QRect &APageRect)
{
    const int right = RectRight(APageRect) - 1;
    const int bottom = RectBottom(APageRect) - 1;
    // The line runs to the end of the clip rectangle and not of the page, so the edge continues
    // below the last row when the page is shorter than the view. On a page 100 wide starting at 0
    // it stands on column 99.
    ACanvas.Line(right, APageRect.top(), right, RectBottom(ACanvas.ClipRect()), FixedLineColor());
    ACanvas.Line(APageRect.left(), bottom, right, bottom, FixedLineColor());
}

void TCustomMatrix::PaintTopFixedBack(TCanvasOver32 &ACanvas, const QRect &APageRect)
{
    const int right = RectRight(APageRect) - 1;
    const int bottom = RectBottom(APageRect) - 1;
    // A line leaves out its end point, so ending at RectRight still draws the last column. Here
    // both lines stay within the page, and nothing is drawn to the right of it.
    ACanvas.Line(APageRect.left(), bottom, RectRight(APageRect), bottom, FixedLineColor());
    ACanvas.Line(right, APageRect.top(), right, RectBottom(APageRect), FixedLineColor());
}

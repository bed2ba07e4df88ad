/*
 * Provides a title bar made of widgets and the resizing of a window that has no system frame.
 * Setters store what is shown and then repaint or call UpdateLayout, which places the window
 * buttons, the user button, the main button and the tab strip from their current sizes. Presses on
 * the bar are handed to the window system as a move or a resize. TFramelessFrame does the same for
 * the borders of the window itself, and both rely on FramelessHitEdges to tell which edge was hit.
 */
#include "unTitleBar.h"

#include "controls/images/baImageList.h"
#include "controls/images/umLayerImages.h"
#include "controls/paint/baColors.h"
#include "controls/paint/baStyledPainter.h"
#include "controls/widgets/baUserButtons.h"
#include "shell/unGlobal.h"
#include "unMainButton.h"
#include "unMainStyles.h"

#include <QFontDatabase>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

#include <algorithm>

namespace {

constexpr int kUserButtonRightGap = 12;
// The tab strip's height while none is set.
constexpr int kDefaultStripHeight = 34;

} // namespace

// ---------------------------------------------------------------- buttons

TTitleButton::TTitleButton(int AImageIndex, bool AClose, QWidget *AParent)
    : QAbstractButton(AParent), FImageIndex(AImageIndex), FClose(AClose)
{
    setFixedSize(Width, Height);
    // Hover events make Qt repaint the button when the mouse enters or leaves, which paintEvent
    // needs to show the hot fill.
    setAttribute(Qt::WA_Hover);
    // A click on a window button must not take the keyboard focus from the widget being worked in.
    setFocusPolicy(Qt::NoFocus);
}

void TTitleButton::SetImageIndex(int AValue)
{
    if (FImageIndex == AValue)
        return;
    FImageIndex = AValue;
    update();
}

void TTitleButton::SetFillColor(TColor AValue)
{
    FFillColor = AValue;
    update();
}

void TTitleButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // isDown keeps the button hot while it is held pressed.
    const bool hot = underMouse() || isDown();
    TColor fill = FFillColor;
    if (hot)
        fill = FClose ? TColor(2368754) : clHighlight;
    painter.fillRect(rect(), ToQColor(fill));
    // With no global object or no picture, only the fill is drawn.
    TGlobal *global = Global();
    if (!global || FImageIndex < 0)
        return;
    // On a dark fill the light variant of the picture; the close button's
    // picture keeps its colours.
    int index = FImageIndex;
    // Relies on msGray and msDark being the highest style numbers. The light picture's index stays
    // local, so FImageIndex remains valid for any style and a change of style shows at the next
    // paint.
    if (ActiveMainStyle() >= msGray && !FClose)
        index = LayerImages16().AddStyleDependent(FImageIndex);
    TImageList *images = global->iml16();
    images->Draw(painter, (width() - images->Width()) / 2, (height() - images->Height()) / 2, index);
}

// ---------------------------------------------------------------- title bar

TTitleBar::TTitleBar(QWidget *AParent) : QWidget(AParent)
{
    setObjectName(QStringLiteral("pnTop"));
    // Tells Qt not to clear the background first, so paintEvent has to fill the whole bar.
    setAttribute(Qt::WA_OpaquePaintEvent);
    FMainButton = new TMainButton(this);
    FMainButton->setObjectName(QStringLiteral("btMain"));
    FMinimize = new TTitleButton(ImageMinimize, false, this);
    FMaximize = new TTitleButton(ImageMaximize, false, this);
    FClose = new TTitleButton(ImageClose, true, this);
    FMinimize->setObjectName(QStringLiteral("btMinimize"));
    FMaximize->setObjectName(QStringLiteral("btMaximize"));
    FClose->setObjectName(QStringLiteral("btClose"));
    FUserButton = new TUserWinButton(this);
    FUserButton->setObjectName(QStringLiteral("btUser"));
    FUserButton->SetOptions(boAutoWidth | boAutoHeight | boTransparent);
    FUserButton->SetTabStop(false);
    if (TGlobal *global = Global())
        FUserButton->SetPainter(global->LinkPainter);
    // Stays hidden until it is shown from outside; TabStripRightPadding reserves room for it only
    // from then on.
    FUserButton->setVisible(false);
    // Delivers moves without a pressed button, which the resize cursors in mouseMoveEvent depend
    // on.
    setMouseTracking(true);
    setMinimumHeight(sizeHint().height());
    UpdateLayout();
}

QSize TTitleBar::sizeHint() const
{
    return QSize(800, TTitleButton::Height + StripHeight());
}

int TTitleBar::StripHeight() const
{
    // A strip without tabs yet asks for less than its tabs will need.
    const int tabs = fontMetrics().height() + 16;
    // The largest of the strip's own wish, the room for a line of text plus 16, and the default
    // wins, so the bar does not shrink while the strip is still empty.
    if (FTabStrip)
        return std::max({FTabStrip->sizeHint().height(), tabs, kDefaultStripHeight});
    return qMax(tabs, kDefaultStripHeight);
}

// Qt hides a widget when its parent changes, so a strip that comes from another parent has to be
// shown afterwards. With nullptr the bar goes back to the height it has without a strip.
void TTitleBar::SetTabStrip(QWidget *AStrip)
{
    FTabStrip = AStrip;
    if (AStrip)
        AStrip->setParent(this);
    setFixedHeight(sizeHint().height());
    UpdateLayout();
}

int TTitleBar::TabStripRightPadding() const
{
    const int buttons = 3 * TTitleButton::Width;
    // isHidden tells only whether the button itself was hidden, so the answer is also right before
    // the window is shown, when isVisible would be false. The 24 leave 12 pixels between strip and
    // button and 12 to the right edge.
    return !FUserButton->isHidden() ? qMax(buttons, FUserButton->width() + 24) : buttons;
}

void TTitleBar::SetTitle(const QString &AValue)
{
    if (FTitle == AValue)
        return;
    FTitle = AValue;
    update();
}

void TTitleBar::SetUserCaption(const QString &ACaption)
{
    FUserButton->SetCaption(ACaption);
    // The button has to take its new width before the layout, which works out the strip's width
    // from it.
    FUserButton->AdjustButtonSize();
    UpdateLayout();
}

void TTitleBar::SetUserMenu(QMenu *AMenu)
{
    FUserButton->SetDropdownMenu(AMenu);
}

void TTitleBar::UpdateAttribs(int AStyle, bool AActive, bool AMaximized)
{
    FStyle = AStyle;
    FFillColor = TitleFillColor(AStyle, AActive);
    // The window buttons paint their own background, so they need the bar's fill as well.
    for (TTitleButton *button : {FMinimize, FMaximize, FClose})
        button->SetFillColor(FFillColor);
    FMaximize->SetImageIndex(AMaximized ? ImageRestore : ImageMaximize);
    update();
}

void TTitleBar::SetEdgeColor(TColor AValue)
{
    FEdgeColor = AValue;
    update();
}

// Safe to repeat at any time: each position is worked out afresh from the current sizes.
void TTitleBar::UpdateLayout()
{
    const int wanted = sizeHint().height();
    // Changing the height can lead back here through resizeEvent; the nested call finds the height
    // already right, so it goes no deeper.
    if (height() != wanted || minimumHeight() != wanted)
        setFixedHeight(wanted);
    const int h = height();
    // The main button centred vertically, as far from the left as from the top.
    const int mainTop = (h - TMainButton::Size) / 2;
    FMainButton->move(mainTop + 1, mainTop);
    int x = width();
    // Placed from the right edge inwards, which puts the close button outermost.
    for (TTitleButton *button : {FClose, FMaximize, FMinimize}) {
        x -= TTitleButton::Width;
        button->move(x, 0);
        button->raise();
    }
    FUserButton->AdjustButtonSize();
    // Four pixels above the bottom, but never higher than the first row below the window buttons.
    const int userTop = qMax(FClose->geometry().bottom() + 1, h - FUserButton->height() - 4);
    FUserButton->move(width() - kUserButtonRightGap - FUserButton->width(), userTop);
    FUserButton->raise();
    if (FTabStrip) {
        const int stripHeight = StripHeight();
        const int left = FMainButton->geometry().right() + 8;
        // The strip sits on the bar's bottom edge and fills what the main button and the right
        // padding leave. In a very narrow window its width stops at 0.
        FTabStrip->setGeometry(left, h - stripHeight,
                               qMax(0, width() - left - TabStripRightPadding()), stripHeight);
        // Kept below its siblings, so the buttons stay visible and clickable where they overlap
        // it.
        FTabStrip->lower();
    }
}

void TTitleBar::resizeEvent(QResizeEvent *AEvent)
{
    QWidget::resizeEvent(AEvent);
    UpdateLayout();
}

void TTitleBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), ToQColor(FFillColor));
    painter.setPen(ToQColor(FEdgeColor));
    painter.drawLine(0, height() - 1, width(), height() - 1);
    if (!FMainButton->HasCustomImage()) {
        const QRect button = FMainButton->geometry();
        const qreal shadow = TMainButton::ShadowSize;
        // Drawn by the bar because a child cannot paint outside its own area. The halves go from a
        // pixel's index to its middle, and the last 1 lowers the shadow by a pixel.
        DrawMainButtonShadow(painter, QRectF(button.center().x() + 0.5 - shadow / 2,
                                             button.center().y() + 0.5 - shadow / 2 + 1, shadow,
                                             shadow));
    }
    if (FTitle.isEmpty())
        return;
    QFont font = QFontDatabase::systemFont(QFontDatabase::TitleFont);
    painter.setFont(font);
    painter.setPen(ToQColor(TitleTextColor(FStyle, FFillColor)));
    // With a visible strip the title is centred in the part above it, otherwise in the whole bar.
    const bool strip = FTabStrip && FTabStrip->isVisible();
    const QRect area = strip ? QRect(0, 1, width(), FTabStrip->y()) : rect();
    // Centred in the bar, clear of the buttons at either side.
    const int margin = qMax(FMainButton->geometry().right() + 8, 3 * TTitleButton::Width + 8);
    const QRect text = area.adjusted(margin, 0, -margin, 0);
    painter.drawText(text, Qt::AlignCenter,
                     painter.fontMetrics().elidedText(FTitle, Qt::ElideRight, text.width()));
}

// Gives the edges to resize for a point of the bar, or none when the window has a system frame, is
// maximized or fills the screen. A hit on the left or right edge alone also gives none, so a press
// there moves the window.
Qt::Edges TTitleBar::TopEdgesAt(const QPoint &APoint) const
{
    QWidget *top = window();
    if (top == this || !(top->windowFlags() & Qt::FramelessWindowHint) || top->isMaximized() ||
        top->isFullScreen())
        return {};
    const Qt::Edges edges = FramelessHitEdges(top->size(), mapTo(top, APoint), TFramelessFrame::Border);
    return edges & Qt::TopEdge ? edges : Qt::Edges();
}

void TTitleBar::mousePressEvent(QMouseEvent *AEvent)
{
    if (AEvent->button() == Qt::LeftButton)
        if (QWindow *handle = window()->windowHandle()) {
            const Qt::Edges edges = TopEdgesAt(AEvent->position().toPoint());
            // Both calls return false where the platform cannot do it, and the press then gets
            // Qt's normal handling.
            if (edges ? handle->startSystemResize(edges) : handle->startSystemMove()) {
                AEvent->accept();
                return;
            }
        }
    QWidget::mousePressEvent(AEvent);
}

void TTitleBar::mouseMoveEvent(QMouseEvent *AEvent)
{
    const Qt::Edges edges = TopEdgesAt(AEvent->position().toPoint());
    // TopEdgesAt returns either nothing or a set with the top edge in it, so after this test a
    // left or right edge means a corner.
    if (edges == Qt::TopEdge)
        setCursor(Qt::SizeVerCursor);
    else if (edges & Qt::LeftEdge)
        setCursor(Qt::SizeFDiagCursor);
    else if (edges & Qt::RightEdge)
        setCursor(Qt::SizeBDiagCursor);
    else
        unsetCursor();
    QWidget::mouseMoveEvent(AEvent);
}

void TTitleBar::mouseDoubleClickEvent(QMouseEvent *AEvent)
{
    if (AEvent->button() == Qt::LeftButton) {
        Q_EMIT DoubleClicked();
        AEvent->accept();
        return;
    }
    QWidget::mouseDoubleClickEvent(AEvent);
}

// ---------------------------------------------------------------- frame

Qt::Edges FramelessHitEdges(const QSize &ASize, const QPoint &APoint, int ABorder)
{
    Qt::Edges edges;
    const int x = APoint.x(), y = APoint.y();
    if (x < 0 || y < 0 || x >= ASize.width() || y >= ASize.height())
        return edges;
    if (y < ABorder) {
        edges |= Qt::TopEdge;
        if (x < 2 * ABorder)
            edges |= Qt::LeftEdge;
        else if (x >= ASize.width() - 2 * ABorder)
            edges |= Qt::RightEdge;
        // Returning here means the top edge is never combined with the bottom one, even in a
        // window lower than two borders.
        return edges;
    }
    if (x < ABorder)
        edges |= Qt::LeftEdge;
    else if (x >= ASize.width() - ABorder)
        edges |= Qt::RightEdge;
    if (y >= ASize.height() - ABorder)
        edges |= Qt::BottomEdge;
    return edges;
}

// The window is also the parent, so the filter is deleted with it. Tracking is switched on to get
// moves without a pressed button.
TFramelessFrame::TFramelessFrame(QWidget *AWindow) : QObject(AWindow), FWindow(AWindow)
{
    AWindow->setMouseTracking(true);
    AWindow->installEventFilter(this);
}

bool TFramelessFrame::eventFilter(QObject *AWatched, QEvent *AEvent)
{
    // A maximized or full-screen window has no edges to drag, so its events pass through
    // untouched.
    if (AWatched != FWindow || FWindow->isMaximized() || FWindow->isFullScreen())
        return QObject::eventFilter(AWatched, AEvent);
    switch (AEvent->type()) {
    case QEvent::MouseMove: {
        const auto *mouse = static_cast<QMouseEvent *>(AEvent);
        const Qt::Edges edges =
            FramelessHitEdges(FWindow->size(), mouse->position().toPoint(), Border);
        // Corners are compared as whole sets before the single edges, because the bit tests below
        // would match a corner too.
        if (edges == (Qt::TopEdge | Qt::LeftEdge) || edges == (Qt::BottomEdge | Qt::RightEdge))
            FWindow->setCursor(Qt::SizeFDiagCursor);
        else if (edges == (Qt::TopEdge | Qt::RightEdge) || edges == (Qt::BottomEdge | Qt::LeftEdge))
            FWindow->setCursor(Qt::SizeBDiagCursor);
        else if (edges & (Qt::LeftEdge | Qt::RightEdge))
            FWindow->setCursor(Qt::SizeHorCursor);
        else if (edges & (Qt::TopEdge | Qt::BottomEdge))
            FWindow->setCursor(Qt::SizeVerCursor);
        else
            FWindow->unsetCursor();
        break;
    }
    case QEvent::Leave:
        FWindow->unsetCursor();
        break;
    case QEvent::MouseButtonPress: {
        const auto *mouse = static_cast<QMouseEvent *>(AEvent);
        const Qt::Edges edges =
            FramelessHitEdges(FWindow->size(), mouse->position().toPoint(), Border);
        // The press is swallowed only when the system has really started a resize; otherwise the
        // window handles it as usual.
        if (mouse->button() == Qt::LeftButton && edges && FWindow->windowHandle() &&
            FWindow->windowHandle()->startSystemResize(edges))
            return true;
        break;
    }
    default:
        break;
    }
    return QObject::eventFilter(AWatched, AEvent);
}

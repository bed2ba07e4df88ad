// The range box: scroll ranges, positions, scrolling input, dragging, painting.
#include "controls/widgets/baRangeBox.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QWheelEvent>

namespace
{

// Positions are the page coordinate at the view's edge, so a negative one leaves a gap before the
// page. A page too big for the view runs from -Spacing to Page + Spacing - Screen: 1000 + 10 - 300
// = 710.
TEST(RangeBoxTest, AxisRangeByClipping)
{
    // For a page of 100 that fits into 300, rbcCenter pins it at (100 - 300) / 2 = -100 and
    // rbcTopLeft at -Spacing. rbcClip lets it move between both edges, from 100 + 8 - 300 = -192
    // to -8. rbcFree lets it leave until 8 pixels remain in view, from 8 - 300 = -292 to 100 - 8 =
    // 92.
    const struct {
        int Page, Screen, Spacing;
        TRangeBoxClipping Clipping;
        int Min, Max;
    } cases[] = {
        {1000, 300, 10, rbcCenter, -10, 710}, // does not fit: any clipping
        {1000, 300, 10, rbcTopLeft, -10, 710}, {100, 300, 0, rbcCenter, -100, -100},
        {100, 300, 8, rbcTopLeft, -8, -8},     {100, 300, 8, rbcClip, -192, -8},
        {100, 300, 8, rbcFree, -292, 92},      {1000, 300, 8, rbcFree, -292, 992},
        {284, 300, 8, rbcCenter, -8, -8}, // exactly fits with its spacing
    };
    for (const auto &c : cases) {
        const TRangeBoxAxisRange r = RangeBoxAxisRange(c.Page, c.Screen, c.Spacing, c.Clipping);
        EXPECT_EQ(r.Min, c.Min) << c.Page << " " << c.Clipping;
        EXPECT_EQ(r.Max, c.Max) << c.Page << " " << c.Clipping;
    }
}

struct TRangeBoxBox {
    // The expected numbers in the tests below rest on this view of 300 × 200.
    explicit TRangeBoxBox(QSize ASize = {300, 200}) { Box.resize(ASize); }
    TRangeBox Box;
};

TEST(RangeBoxTest, ScreenPosIsClampedIntoTheRange)
{
    // A page that fits has a single allowed position per axis, whatever is written: centred, (100
    // - 300) / 2 = -100 and (100 - 200) / 2 = -50. In the wide-page rows only the horizontal axis
    // has room to move.
    const struct {
        QPoint Page;
        TRangeBoxClipping Clipping;
        int Spacing;
        QPoint Written, Expected;
    } cases[] = {
        {{100, 100}, rbcCenter, 0, {500, -300}, {-100, -50}},
        {{100, 100}, rbcCenter, 0, {0, 0}, {-100, -50}},
        {{100, 100}, rbcTopLeft, 8, {40, 40}, {-8, -8}},
        {{1000, 100}, rbcTopLeft, 10, {5000, 0}, {710, -10}},
        {{1000, 100}, rbcTopLeft, 10, {-50, 0}, {-10, -10}},
    };
    for (const auto &c : cases) {
        TRangeBoxBox t;
        t.Box.SetClipping(c.Clipping);
        t.Box.SetSpacing(c.Spacing);
        t.Box.SetPageSize(c.Page);
        // Written last, because clipping, spacing and page size together decide the range the
        // position is clamped to.
        t.Box.SetScreenPos(c.Written);
        EXPECT_EQ(t.Box.ScreenPos(), c.Expected);
        // The two conversions are opposite shifts by the position: at -100 the page's left edge
        // appears at screen x 100.
        EXPECT_EQ(t.Box.PageToScreen(QPoint(0, 0)), -c.Expected);
        EXPECT_EQ(t.Box.ScreenToPage(QPoint(0, 0)), c.Expected);
    }
}

TEST(RangeBoxTest, NegativePageSizeIsTakenAsZero)
{
    TRangeBoxBox t;
    // Each axis is treated on its own; the valid height is kept.
    t.Box.SetPageSize({-5, 40});
    EXPECT_EQ(t.Box.PageSize(), QPoint(0, 40));
}

TEST(RangeBoxTest, MakeRectVisibleScrollsAsLittleAsPossible)
{
    // The view shows 300 × 200 page pixels from Start. The second row needs 350 + 20 - 300 = 70 to
    // bring the right edge in, the last one 450 + 100 - 200 = 350 for the bottom edge. An axis
    // already in view does not move, as with y in the third row.
    const struct {
        QPoint Start;
        QRect Rect;
        QPoint Expected;
    } cases[] = {
        {{0, 0}, {50, 50, 20, 20}, {0, 0}},           // already visible
        {{0, 0}, {350, 0, 20, 20}, {70, 0}},          // right edge to the view's right
        {{500, 500}, {100, 520, 20, 20}, {100, 500}}, // left edge to the view's left
        {{0, 0}, {100, 0, 500, 20}, {100, 0}},        // wider than the view: the left wins
        {{0, 0}, {0, 450, 20, 100}, {0, 350}},
    };
    for (const auto &c : cases) {
        TRangeBoxBox t;
        t.Box.SetClipping(rbcTopLeft);
        t.Box.SetPageSize({2000, 2000});
        t.Box.SetScreenPos(c.Start);
        t.Box.MakeRectVisible(c.Rect);
        EXPECT_EQ(t.Box.ScreenPos(), c.Expected);
    }
}

TEST(RangeBoxTest, WheelKeysAndScrollBarStepByTheirAmounts)
{
    TRangeBoxBox t;
    // Bars and page size are set before the table below is built, because its last row reads
    // ScreenSize() at that moment and needs the width that remains beside the vertical bar.
    t.Box.SetScrollBars(ssBoth);
    t.Box.SetPageSize({2000, 2000});
    t.Box.SetClipping(rbcTopLeft);
    // A negative delta turns the wheel towards the user and so moves the view down the page, to a
    // larger position.
    auto wheel = [&](int ADelta) {
        QWheelEvent e(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, ADelta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        // Wheel events go to the viewport, as Qt delivers them for a scroll area, while keys go to
        // the box itself.
        QApplication::sendEvent(t.Box.viewport(), &e);
    };
    auto key = [&](int AKey, Qt::KeyboardModifiers AMods = Qt::NoModifier) {
        QKeyEvent e(QEvent::KeyPress, AKey, AMods);
        QApplication::sendEvent(&t.Box, &e);
    };
    // Each input has its own step: 26 pixels for a wheel notch, 12 for an arrow key, 10 for a bar
    // line and the visible width for a bar page. Keys act only with the option for their axis, and
    // the Ctrl option needs the modifier held.
    const struct {
        const char *Name;
        TRangeBoxOptions Options;
        std::function<void()> Act;
        QPoint Moved;
    } cases[] = {
        {"wheel down", {}, [&] { wheel(-120); }, {0, 26}},
        {"wheel up", {}, [&] { wheel(120); }, {0, -26}},
        {"no wheel", rboNoWheel, [&] { wheel(-120); }, {0, 0}},
        {"arrow down", rboKeysMoveVert, [&] { key(Qt::Key_Down); }, {0, 12}},
        {"arrow right without the option", rboKeysMoveVert, [&] { key(Qt::Key_Right); }, {0, 0}},
        {"ctrl arrow right",
         rboCtrlKeysMoveHorz,
         [&] { key(Qt::Key_Right, Qt::ControlModifier); },
         {12, 0}},
        {"arrow right without ctrl", rboCtrlKeysMoveHorz, [&] { key(Qt::Key_Right); }, {0, 0}},
        {"bar line",
         {},
         [&] { t.Box.verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd); },
         {0, 10}},
        {"bar page",
         {},
         [&] { t.Box.horizontalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd); },
         {t.Box.ScreenSize().width(), 0}},
    };
    for (const auto &c : cases) {
        t.Box.SetOptions(c.Options);
        // Every case starts afresh from the middle of the range, where no step can be cut short by
        // an end.
        t.Box.SetScreenPos({500, 500});
        c.Act();
        EXPECT_EQ(t.Box.ScreenPos() - QPoint(500, 500), c.Moved) << c.Name;
    }
}

TEST(RangeBoxTest, ScrollBarsShowWhenThereIsSomethingToScroll)
{
    const struct {
        QPoint Page;
        TRangeBoxOptions Options;
        bool Horz, Vert, VertEnabled;
    } cases[] = {
        {{100, 100}, {}, false, false, false},
        {{100, 1000}, {}, false, true, true},
        {{1000, 1000}, {}, true, true, true},
        {{100, 100}, rboDisableNoScrollVert, false, true, false},
    };
    for (const auto &c : cases) {
        TRangeBoxBox t;
        t.Box.SetScrollBars(ssBoth);
        t.Box.SetOptions(c.Options);
        t.Box.SetPageSize(c.Page);
        // The policy is read instead of the visibility, because the box is never shown and its
        // bars would count as invisible in any case.
        EXPECT_EQ(t.Box.horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOn, c.Horz);
        EXPECT_EQ(t.Box.verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn, c.Vert);
        // With rboDisableNoScrollVert the bar keeps its place when there is nothing to scroll, but
        // is disabled.
        EXPECT_EQ(t.Box.verticalScrollBar()->isEnabled(), c.VertEnabled);
        const int extent = t.Box.style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        // A vertical bar takes from the width and a horizontal one from the height.
        EXPECT_EQ(t.Box.ScreenSize(),
                  QSize(300 - (c.Vert ? extent : 0), 200 - (c.Horz ? extent : 0)));
    }
}

TEST(RangeBoxTest, ResizeCenterKeepsTheViewCentre)
{
    TRangeBoxBox t;
    t.Box.SetOptions(rboResizeCenter);
    t.Box.SetPageSize({2000, 2000});
    // Qt holds back resize events of a hidden widget until it is shown, so the box must be visible
    // for the resize below to reach it at once.
    t.Box.show();
    t.Box.SetScreenPos({500, 500});
    t.Box.resize(400, 200);
    // The centre was at 500 + 300 / 2 = 650; with the new width of 400 the left edge must be at
    // 650 - 200 = 450. The height is unchanged, and so is y.
    EXPECT_EQ(t.Box.ScreenPos(), QPoint(450, 500));
}

void RangeBoxMouse(QWidget *AWidget, QEvent::Type AType, QPoint APos, Qt::MouseButton AButton)
{
    // Follows Qt's convention: buttons() holds the state after the event, so it is empty on
    // release, and a move has no button() of its own, only the held one in buttons().
    const Qt::MouseButtons buttons =
        AType == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(AButton);
    QMouseEvent e(AType, APos, AWidget->mapToGlobal(APos),
                  AType == QEvent::MouseMove ? Qt::NoButton : AButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(AWidget, &e);
}

TEST(RangeBoxTest, DragButtonsScrollThePageAndSendNoMouseEvents)
{
    TRangeBoxBox t;
    t.Box.SetOptions(rboLeftBtnMove);
    t.Box.SetClipping(rbcTopLeft);
    t.Box.SetPageSize({2000, 2000});
    t.Box.SetScreenPos({500, 500});
    QStringList events;
    t.Box.OnMouseDown = [&](TRangeBox *, Qt::MouseButton, Qt::KeyboardModifiers, QPoint P) {
        events.append(QStringLiteral("down %1,%2").arg(P.x()).arg(P.y()));
    };
    t.Box.OnMouseUp = [&](TRangeBox *, Qt::MouseButton, Qt::KeyboardModifiers, QPoint P) {
        events.append(QStringLiteral("up %1,%2").arg(P.x()).arg(P.y()));
    };
    QWidget *view = t.Box.viewport();
    // A drag button pressed and released without moving far enough: nothing.
    RangeBoxMouse(view, QEvent::MouseButtonPress, {100, 100}, Qt::LeftButton);
    // One pixel is taken to be less than the platform's drag distance, so the press has not become
    // a drag.
    RangeBoxMouse(view, QEvent::MouseMove, {101, 100}, Qt::LeftButton);
    RangeBoxMouse(view, QEvent::MouseButtonRelease, {101, 100}, Qt::LeftButton);
    EXPECT_TRUE(events.isEmpty());
    EXPECT_FALSE(t.Box.MouseMoving());
    // Beyond the threshold the page follows the mouse from the view's centre.
    RangeBoxMouse(view, QEvent::MouseButtonPress, {100, 100}, Qt::LeftButton);
    // Exactly the drag distance is already enough to start.
    RangeBoxMouse(view, QEvent::MouseMove, {100 + QApplication::startDragDistance(), 100}, Qt::LeftButton);
    EXPECT_TRUE(t.Box.MouseMoving());
    const QPoint centre(150, 100);
    RangeBoxMouse(view, QEvent::MouseMove, centre + QPoint(5, 7), Qt::LeftButton);
    // Moving the mouse 5 right and 7 down from the centre pulls the page along, so the position
    // falls to 500 - 5 and 500 - 7. The move that started the drag adds nothing.
    EXPECT_EQ(t.Box.ScreenPos(), QPoint(495, 493));
    RangeBoxMouse(view, QEvent::MouseButtonRelease, centre, Qt::LeftButton);
    EXPECT_FALSE(t.Box.MouseMoving());
    EXPECT_TRUE(events.isEmpty());
    // Other buttons go out in page coordinates.
    RangeBoxMouse(view, QEvent::MouseButtonPress, {10, 20}, Qt::RightButton);
    RangeBoxMouse(view, QEvent::MouseButtonRelease, {10, 20}, Qt::RightButton);
    // The position is still 495, 493 after the drag, so the view point 10, 20 is page point 505,
    // 513.
    EXPECT_EQ(events, QStringList({"down 505,513", "up 505,513"}));
}

TEST(RangeBoxTest, CancelModeEndsDragging)
{
    TRangeBoxBox t;
    t.Box.SetPageSize({2000, 2000});
    int cancels = 0;
    t.Box.OnCancelMode = [&](TRangeBox *, QObject *) { ++cancels; };
    // Dragging can also be started from code, with no button pressed.
    t.Box.BeginMouseMoving();
    EXPECT_TRUE(t.Box.MouseMoving());
    t.Box.CancelMode();
    EXPECT_FALSE(t.Box.MouseMoving());
    // The handler is told once, in addition to the drag being ended.
    EXPECT_EQ(cancels, 1);
}

TEST(RangeBoxTest, HandlersPaintInPageCoordinates)
{
    // Painting through a buffer and directly must give the same picture and the same rectangle.
    for (const bool buffered : {true, false}) {
        TRangeBoxBox t;
        t.Box.SetOptions(buffered ? TRangeBoxOptions() : TRangeBoxOptions(rboNotBuffered));
        t.Box.SetPageSize({100, 100});
        QRect painted;
        t.Box.OnPaint = [&](QObject *, TCanvas &ACanvas, const QRect &ARect) {
            painted = ARect;
            ACanvas.FillRect(QRect(0, 0, 100, 100), clRed);
        };
        // grab() paints the viewport into a pixmap at once, even though the box was never shown.
        const QImage image = t.Box.viewport()->grab().toImage();
        // The 100 × 100 page is centred in the view, its corner at screen 100, 50. The handler
        // gets the whole view in page coordinates, which therefore starts at -100, -50.
        EXPECT_EQ(painted, QRect(-100, -50, 300, 200));
        // On screen the page covers x 100 to 199 and y 50 to 149. The points checked are one
        // inside, one just left of it, its last pixel and one just right of that.
        EXPECT_EQ(image.pixelColor(150, 100), QColor(Qt::red));
        EXPECT_NE(image.pixelColor(99, 100), QColor(Qt::red));
        EXPECT_EQ(image.pixelColor(199, 149), QColor(Qt::red)) << buffered;
        EXPECT_NE(image.pixelColor(200, 149), QColor(Qt::red));
    }
}

TEST(RangeBoxTest, ScrollingTellsBeforeAndAfter)
{
    TRangeBoxBox t;
    t.Box.SetPageSize({1000, 1000});
    t.Box.SetClipping(rbcTopLeft);
    QStringList log;
    t.Box.OnScrolling = [&](TRangeBox *B) { log.append(QString::number(B->ScreenPos().y())); };
    t.Box.OnScrolled = [&](TRangeBox *B) { log.append(QString::number(B->ScreenPos().y())); };
    t.Box.MoveScreen(0, 30);
    t.Box.MoveScreen(0, -1000); // to 0
    t.Box.MoveScreen(0, -5);    // clamped: no change, no events
    // Both handlers log the position they see: OnScrolling still finds the old one and OnScrolled
    // the new one. The first move thus gives 0 and 30, the second 30 and 0.
    EXPECT_EQ(log, QStringList({"0", "30", "30", "0"}));
}

TEST(RangeBoxTest, PanelPaintsItsBackground)
{
    TPanelEx panel;
    panel.resize(40, 20);
    panel.Background().SetFillKind(fkSolid);
    panel.Background().SetFillColor(clBlue);
    const QImage image = panel.grab().toImage();
    EXPECT_EQ(image.pixelColor(20, 10), QColor(Qt::blue));
}

} // namespace

namespace
{

TEST(RangeBoxTest, CaretFollowsScrollingAndFocus)
{
    QWidget window;
    window.resize(400, 300);
    // Declared after the window, so box and edit are destroyed first and the window does not try
    // to delete these stack objects as its children.
    TRangeBox box(&window);
    QLineEdit other(&window);
    box.resize(300, 200);
    box.SetClipping(rbcTopLeft);
    box.SetPageSize({1000, 1000});
    window.show();
    // Keyboard focus is given only within the active window; without this the hasFocus() check
    // below could fail.
    QApplication::setActiveWindow(&window);
    // Given in page coordinates and remembered while the box has no focus, so the caret appears as
    // soon as focus comes.
    box.SetCaretRect(QRect(40, 50, 2, 16));
    EXPECT_TRUE(box.CurrentCaretRect().isEmpty()); // no focus yet
    box.setFocus();
    ASSERT_TRUE(box.hasFocus());
    EXPECT_EQ(box.CurrentCaretRect(), QRect(40, 50, 2, 16));
    box.MoveScreen(10, 20);
    // The position went from 0, 0 to 10, 20, so the caret moves to 40 - 10 and 50 - 20 on screen.
    EXPECT_EQ(box.CurrentCaretRect(), QRect(30, 30, 2, 16));
    other.setFocus();
    EXPECT_TRUE(box.CurrentCaretRect().isEmpty());
    box.setFocus();
    // An empty rectangle removes the caret even while the box has the focus.
    box.SetCaretRect(QRect());
    EXPECT_TRUE(box.CurrentCaretRect().isEmpty());
}

} // namespace

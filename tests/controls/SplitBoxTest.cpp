// Expandable and split boxes: bar geometry, collapsing, resizing by the bar.
#include "controls/widgets/baSplitBox.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>

namespace
{

// The rows follow one sum: 6 with a button or 4 without, 2 more when collapsed, plus the two
// borders that lie across the bar. For alTop with borders 1, 2, 1, 2 that is 6 + 2 + 2 = 10, for
// alLeft 6 + 1 + 1 = 8. The bar sits on the side facing away from the alignment, and alNone
// behaves like alLeft.
TEST(SplitBoxTest, BarThicknessAndSide)
{
    const struct {
        TSplitOptions Options;
        bool Expanded;
        TAlign Align;
        QMargins Borders;
        int Thickness;
        TSplitBarSide Side;
    } cases[] = {
        {{}, true, alLeft, {}, 6, sbsRight},
        {{}, false, alLeft, {}, 8, sbsRight},
        {soNoButton, true, alRight, {}, 4, sbsLeft},
        {soNoButton, false, alRight, {}, 6, sbsLeft},
        {{}, true, alTop, {1, 2, 1, 2}, 10, sbsBottom}, // top and bottom borders count
        {{}, true, alBottom, {1, 2, 1, 2}, 10, sbsTop},
        {{}, true, alLeft, {1, 2, 1, 2}, 8, sbsRight}, // left and right borders count
        {{}, true, alNone, {}, 6, sbsRight},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(SplitBarThickness(c.Options, c.Expanded, c.Align, c.Borders), c.Thickness)
            << c.Align;
        EXPECT_EQ(SplitBarSide(c.Align), c.Side) << c.Align;
    }
}

// The button is centred along the bar: (300 - 50) / 2 = 125, and (400 - 50) / 2 = 175 for the
// horizontal bar. At length 51 the integer division gives offset 0. A bar of exactly 50 is not
// longer than the button, so it gets an empty rectangle, as does soNoButton.
TEST(SplitBoxTest, ButtonIsA50PixelPieceInTheMiddleOfALongerBar)
{
    const struct {
        QRect Bar;
        TAlign Align;
        TSplitOptions Options;
        QRect Button;
    } cases[] = {
        {{194, 0, 6, 300}, alLeft, {}, {194, 125, 6, 50}},
        {{194, 0, 6, 51}, alLeft, {}, {194, 0, 6, 50}},
        {{194, 0, 6, 50}, alLeft, {}, QRect()},
        {{194, 0, 6, 300}, alLeft, soNoButton, QRect()},
        {{0, 94, 400, 6}, alTop, {}, {175, 94, 50, 6}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SplitButtonRect(c.Bar, c.Align, c.Options), c.Button) << c.Bar.height();
}

// An expanded box points toward the side it is aligned to, where it would shrink; a collapsed one
// points the opposite way.
TEST(SplitBoxTest, ArrowPointsTheWayTheBoxWouldGo)
{
    const struct {
        TAlign Align;
        bool Expanded;
        TSplitArrow Arrow;
    } cases[] = {
        {alLeft, true, saLeft},   {alLeft, false, saRight}, {alRight, true, saRight},
        {alRight, false, saLeft}, {alTop, true, saUp},      {alTop, false, saDown},
        {alBottom, true, saDown}, {alBottom, false, saUp},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SplitArrowDirection(c.Align, c.Expanded), c.Arrow) << c.Align << c.Expanded;
}

// Gives the box the same real and remembered width, 200, so that collapsing and expanding start
// from a known state. The alignment is left at its default, which puts the bar on the right.
struct TSplitBoxBox {
    TSplitBoxBox()
    {
        Box.resize(200, 300);
        Box.SetExpandedSize(200);
    }
    TSplitBox Box;
};

TEST(SplitBoxTest, CollapsingALeftBoxLeavesTheBarAndExpandingRestoresTheWidth)
{
    TSplitBoxBox t;
    auto *child = new QLabel(QStringLiteral("Список"), &t.Box);
    QStringList events;
    t.Box.OnCollapse = [&](TCustomExpandBox *) { events.append("collapse"); };
    t.Box.OnExpand = [&](TCustomExpandBox *) { events.append("expand"); };
    // The right margin equals the bar's thickness, which keeps child widgets off the bar; it grows
    // from 6 to 8 on collapsing.
    EXPECT_EQ(t.Box.contentsMargins(), QMargins(0, 0, 6, 0));
    t.Box.SetExpanded(false);
    EXPECT_EQ(t.Box.width(), 8);
    EXPECT_EQ(t.Box.ExpandedSize(), 200);
    // isHidden() is used because the box itself is not shown here, so isVisible() would be false
    // for the child in either state.
    EXPECT_TRUE(child->isHidden());
    EXPECT_EQ(t.Box.contentsMargins(), QMargins(0, 0, 8, 0));
    // A new expanded size while collapsed shows nothing until expanding.
    t.Box.SetExpandedSize(300);
    EXPECT_EQ(t.Box.width(), 8);
    t.Box.SetExpanded(true);
    EXPECT_EQ(t.Box.width(), 300);
    EXPECT_FALSE(child->isHidden());
    // Changing the expanded size raised neither event; each real change of state raised its own
    // once.
    EXPECT_EQ(events, QStringList({"collapse", "expand"}));
}

// The thickness still follows the sum, 4 + 2 = 6 when collapsed, yet the width becomes 0. The
// collapsed width therefore cannot be taken from BarThickness() alone when there is no button.
TEST(SplitBoxTest, WithoutButtonTheBarIsThinnerAndCollapsesToNothing)
{
    TSplitBoxBox t;
    t.Box.SetOptions(soNoButton);
    EXPECT_EQ(t.Box.BarThickness(), 4);
    EXPECT_TRUE(t.Box.GetButtonRect().isEmpty());
    t.Box.SetExpanded(false);
    EXPECT_EQ(t.Box.BarThickness(), 6);
    EXPECT_EQ(t.Box.width(), 0);
}

TEST(SplitBoxTest, TopBoxCollapsesItsHeight)
{
    TSplitBox box;
    box.SetAlign(alTop);
    box.resize(400, 120);
    box.SetExpandedSize(120);
    box.SetExpanded(false);
    EXPECT_EQ(box.height(), 8);
    EXPECT_EQ(box.width(), 400);
    box.SetExpanded(true);
    EXPECT_EQ(box.height(), 120);
}

// Delivers the event synchronously, so the result can be checked right after the call. As in real
// Qt events, a move names no button as its cause, and a release no longer lists the left button as
// held. APos is in widget coordinates and may lie outside the widget, as in a drag.
void SplitBoxMouse(QWidget *AWidget, QEvent::Type AType, QPoint APos)
{
    QMouseEvent e(AType, APos, AWidget->mapToGlobal(APos),
                  AType == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                  AType == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                  Qt::NoModifier);
    QApplication::sendEvent(AWidget, &e);
}

// The expanded bar covers x 194 to 199 and its button y 125 to 174, so (197, 150) hits the button
// and (197, 10) the rest of the bar. That rest is a size edge only while the box is expanded and
// mouse resizing is allowed; otherwise it is plain border. A collapsed box is 8 wide, hence x = 4.
TEST(SplitBoxTest, HitTestOfTheBar)
{
    TSplitBoxBox t;
    const struct {
        TSplitOptions Options;
        bool Expanded;
        QPoint Pos; // for an expanded box 200 x 300
        TSplitHitTest Hit;
    } cases[] = {
        {{}, true, {197, 150}, shtCollapseButton},     {{}, true, {197, 10}, shtSizeEdge},
        {soNoMouseResize, true, {197, 10}, shtBorder}, {{}, true, {100, 10}, shtClient},
        {{}, false, {4, 150}, shtExpandButton},        {{}, false, {4, 10}, shtBorder},
    };
    for (const auto &c : cases) {
        t.Box.SetOptions(c.Options);
        t.Box.SetExpanded(c.Expanded);
        EXPECT_EQ(t.Box.HitTest(c.Pos), c.Hit) << c.Pos.x() << "," << c.Pos.y();
    }
}

// The drag works by distance from the press: 197 to 247 adds 50 to the width of 200. Moving to
// -500 would give a negative width, so it stops at 30.
TEST(SplitBoxTest, TheBarResizesTheBoxDownTo30AndTheButtonToggles)
{
    TSplitBoxBox t;
    int asked = -1;
    t.Box.OnCanResize = [&](TSplitBox *, int &ASize, bool &) { asked = ASize; };
    SplitBoxMouse(&t.Box, QEvent::MouseButtonPress, {197, 10});
    SplitBoxMouse(&t.Box, QEvent::MouseMove, {247, 10});
    EXPECT_EQ(t.Box.width(), 250);
    EXPECT_EQ(asked, 250);
    SplitBoxMouse(&t.Box, QEvent::MouseMove, {-500, 10});
    EXPECT_EQ(t.Box.width(), 30);
    SplitBoxMouse(&t.Box, QEvent::MouseButtonRelease, {-500, 10});
    // The button in the middle of the bar collapses and expands.
    SplitBoxMouse(&t.Box, QEvent::MouseButtonPress, {27, 150});
    // At width 30 the bar covers x 24 to 29, so the press at 27 hit the button. The toggle happens
    // on the press, without waiting for the release.
    EXPECT_FALSE(t.Box.Expanded());
    EXPECT_EQ(t.Box.width(), 8);
    SplitBoxMouse(&t.Box, QEvent::MouseButtonRelease, {4, 150});
    SplitBoxMouse(&t.Box, QEvent::MouseButtonPress, {4, 150});
    EXPECT_TRUE(t.Box.Expanded());
    // Expanding returns to 30, not to the first 200, so dragging also updates the remembered size.
    EXPECT_EQ(t.Box.width(), 30);
    // A collapsed bar does not resize.
    t.Box.SetExpanded(false);
    SplitBoxMouse(&t.Box, QEvent::MouseButtonPress, {4, 10});
    SplitBoxMouse(&t.Box, QEvent::MouseMove, {100, 10});
    EXPECT_EQ(t.Box.width(), 8);
}

// (197, 10) lies on the bar but above the button, so nothing but the fill is drawn there; (100,
// 10) lies in the client area, which the bar's background must not reach.
TEST(SplitBoxTest, BarIsPaintedWithTheBackground)
{
    TSplitBoxBox t;
    t.Box.Background().SetFillKind(fkSolid);
    t.Box.Background().SetFillColor(clLime);
    const QImage image = t.Box.grab().toImage();
    EXPECT_EQ(image.pixelColor(197, 10), QColor(Qt::green));
    EXPECT_NE(image.pixelColor(100, 10), QColor(Qt::green));
}

} // namespace

/*
 * Exercises buffered painting under a clip, the waiter that reports a popup menu's close, and the
 * border arithmetic of a control. The menu is never really opened: a replaced popup handler stands
 * in for it and decides whether the menu announces its hiding. That handler and the application's
 * exception handler are shared state, so they are put back at the end of the test.
 */
#include "ControlsTestUtil.h"
#include "controls/widgets/baBorderedControl.h"

#include <gtest/gtest.h>

#include <QMenu>

TEST(BufPainter, CopiesItsBufferBackAndAnEmptyRectangleChangesNothing)
{
    QImage image = FilledImage(20, 20);
    {
        QPainter p(&image);
        p.setClipRect(QRect(0, 0, 10, 10));
        {
            // The requested rectangle runs past the clip, which ends at 9, so only 5..9 remains in
            // each direction.
            TBufPainter buffer(p, QRect(5, 5, 20, 20));
            EXPECT_EQ(buffer.PaintingRect(), QRect(5, 5, 5, 5));
            buffer.DC().fillRect(QRect(0, 0, 20, 20), Qt::green); // control coordinates
        }
        {
            // Nothing of this rectangle is inside the clip, yet DC() must still accept drawing
            // calls.
            TBufPainter outside(p, QRect(12, 12, 4, 4));
            EXPECT_TRUE(outside.PaintingRect().isEmpty());
            outside.DC().fillRect(QRect(0, 0, 20, 20), Qt::red);
        }
    }
    EXPECT_EQ(Pixel(image, 5, 5), QColor(Qt::green));
    // Pixels 5 and 9 are the first and last painted ones; 4 and 10 lie just outside and keep the
    // magenta of the fill.
    EXPECT_EQ(Pixel(image, 9, 9), QColor(Qt::green));
    EXPECT_EQ(Pixel(image, 4, 4), QColor(Qt::magenta));
    EXPECT_EQ(Pixel(image, 10, 10), QColor(Qt::magenta));
    EXPECT_EQ(Pixel(image, 13, 13), QColor(Qt::magenta));
}

TEST(PopupMenuWaiter, ReportsTheCloseOnceAndSurvivesAFailingHandler)
{
    QMenu menu;
    menu.addAction(QStringLiteral("Пункт"));
    QPoint shownAt;
    // The signal is emitted inside the handler, so the close is reported before Popup returns.
    TPopupMenuHandler old = SetPopupMenuHandler([&](QMenu *AMenu, const QPoint &APos) {
        shownAt = APos;
        Q_EMIT AMenu->aboutToHide(); // the menu closes
    });
    int closes = 0;
    int handled = 0;
    TApplicationExceptionHandler oldHandler =
        SetApplicationExceptionHandler([&](const std::exception_ptr &) { ++handled; });
    {
        TPopupMenuWaiter waiter;
        waiter.FMenu = &menu;
        waiter.FOnClose = [&](TPopupMenuWaiter *) {
            ++closes;
            // The exception must end up in the application's handler and not leave Popup. The
            // count is raised first, so both counters reach 1.
            throw std::runtime_error("close handler failed");
        };
        waiter.Popup(30, 40);
    }
    EXPECT_EQ(shownAt, QPoint(30, 40));
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(handled, 1);
    // The hook is gone once Popup returned.
    Q_EMIT menu.aboutToHide();
    EXPECT_EQ(closes, 1);

    // A menu that goes away without hiding still reports the close.
    SetPopupMenuHandler([](QMenu *, const QPoint &) {});
    // This handler emits nothing, so the second close has to come from the waiter itself.
    TPopupMenuWaiter waiter;
    waiter.FMenu = &menu;
    waiter.FOnClose = [&](TPopupMenuWaiter *) { ++closes; };
    waiter.Popup(0, 0);
    EXPECT_EQ(closes, 2);
    SetPopupMenuHandler(old);
    // The replaced handler refers to a local counter and must not outlive the test.
    SetApplicationExceptionHandler(oldHandler);
}

TEST(BorderedControl, FindOwnerFormAndBorders)
{
    QWidget form;
    QWidget frame(&form);
    TBorderedControl control(&frame);
    // The search climbs past the frame to the top window; a top window has no owner of its own.
    EXPECT_EQ(FindOwnerForm(&control), &form);
    EXPECT_EQ(FindOwnerForm(&form), nullptr);

    control.resize(50, 30);
    control.SetBorderStyle(bsSingle);
    // The single border takes 2 on every side: 50 - 4 = 46 and 30 - 4 = 26.
    EXPECT_EQ(control.ClientRect(), QRect(2, 2, 46, 26));
    control.SetBorderWidth(1);
    control.SetBevelKind(bkTile);
    control.SetBevelEdges(2);
    // Each side has 2 for the border style and 1 for the border width. The bevel adds its 2 pixels
    // to the one chosen edge, the top: 2 + 1 + 2 = 5.
    EXPECT_EQ(control.NonClientMargins(), QMargins(3, 5, 3, 3));
}

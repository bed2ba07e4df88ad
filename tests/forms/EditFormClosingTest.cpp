// Every way of closing a record window (Esc, Cancel, its X, OK) takes the
// same path: the window is unregistered from the session and freed, so
// that nothing hidden is left to block the program's closing.
#include "../orders/MessageBoxRecorder.h"
#include "OrderFormWindow.h"

#include "shell/unUserSessionForms.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>

namespace
{

void EfcSettle()
{
    for (int round = 0; round < 4; ++round) {
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace

TEST(EditFormClosing, EveryWayOfClosingFreesTheWindowAndLeavesNothingOpen)
{
    OrderFormDataBase db;
    MessageBoxRecorder boxes;
    const TID room = db.AddRoom(QStringLiteral("101"));
    db.SetDayPrice(room, 1000);
    const TID order = OrderFormWindow::NewSaved(room);
    EfcSettle();
    ASSERT_EQ(UserSessionFormCount(), 0);

    enum Way { Escape, Cancel, CloseBox, OK };
    for (Way way : {Escape, Cancel, CloseBox, OK}) {
        OrderFormWindow dialog = OrderFormWindow::Edit(order);
        ASSERT_NE(dialog.Form, nullptr) << way;
        QPointer<TEditForm> window = dialog.Window();
        EfcSettle();
        ASSERT_TRUE(window && window->isVisible()) << way;
        EXPECT_EQ(UserSessionFormCount(), 1) << way;
        switch (way) {
        case Escape: {
            // Esc where the user types: in the focused control, passed on
            // to the window.
            QWidget *target = QApplication::focusWidget();
            if (!target || target->window() != window)
                target = window;
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(target, &press);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(target, &release);
            break;
        }
        case Cancel:
            window->CancelButton()->click();
            break;
        case CloseBox:
            window->close();
            break;
        case OK:
            window->OKButton()->click();
            break;
        }
        EfcSettle();
        EXPECT_TRUE(window.isNull()) << way << ": the window is freed, not only hidden";
        EXPECT_TRUE(dialog.Form.isNull()) << way;
        EXPECT_EQ(UserSessionFormCount(), 0) << way;
        // What the main window asks before it closes.
        EXPECT_TRUE(CloseUserSessionForms(false)) << way;
        EXPECT_TRUE(boxes.Texts.isEmpty()) << way;
    }
    // Opened again: one window.
    OrderFormWindow again = OrderFormWindow::Edit(order);
    EfcSettle();
    EXPECT_EQ(UserSessionFormCount(), 1);
}

/*
 * Runs progress sessions through the static TProgress calls and looks at the real window they
 * bring up: its layout, its modality and the ways to cancel. The fixture connects TProgress to a
 * TProgressWindow and to a clock that moves only when a test moves it. A session goes from Show
 * through SetProgress to Hide, and the form is fetched anew from Window in each session because
 * Hide does away with it.
 */
#include "base/process/cuProgress.h"
#include "controls/widgets/baProgressForm.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

namespace
{

class ProgressFormTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TProgress::SetWindowHandler(&Window);
        TProgress::SetTickCountSource([this] { return Now; });
    }
    void TearDown() override
    {
        // The session ends while its window handler is still connected. The handler and the clock
        // are then disconnected because both refer to this fixture, which is destroyed after each
        // test while TProgress's static state lives on.
        TProgress::Hide();
        TProgress::SetWindowHandler(nullptr);
        TProgress::SetTickCountSource({});
    }
    TProgressWindow Window;
    // The session's clock: the window is told at most every update interval.
    qint64 Now = 1000;
};

} // namespace

TEST_F(ProgressFormTest, WindowBlocksTheOthersWithoutGreyingThem)
{
    QWidget main;
    main.show();
    TProgress::Show(QStringLiteral("Компоновка"), poNoInformCancelled);
    TProgress::SetProgress(QStringLiteral("Сохранение..."));
    TProgressForm *form = Window.Form();
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->size(), QSize(304, 107));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Компоновка"));
    EXPECT_EQ(form->Label()->text(), QStringLiteral("Сохранение..."));
    EXPECT_TRUE(form->ProgressBar()->isHidden());
    // The options lack poAllowCancel, so no button is created at all.
    EXPECT_EQ(form->CancelButton(), nullptr);
    // The others take no input, yet are drawn as they are.
    EXPECT_EQ(QApplication::activeModalWidget(), form);
    EXPECT_TRUE(main.isEnabled());

    // Without this step the next progress call would fall within the update interval and might not
    // reach the window.
    Now += ProgressUpdateMs;
    TProgress::SetProgress(QString(), 4, 10);
    EXPECT_FALSE(form->ProgressBar()->isHidden());
    EXPECT_EQ(form->ProgressBar()->geometry(), QRect(22, 68, 260, 19));
    // Position 4 of 10 counts as the fifth step, so the bar shows 5 and the label 50%.
    EXPECT_EQ(form->ProgressBar()->value(), 5);
    EXPECT_EQ(form->Label()->text(), QStringLiteral("50%"));
    // QRect::bottom() is the last row inside the rectangle, hence the extra 1: row 78 in a form
    // 107 high.
    EXPECT_EQ(form->Label()->geometry().bottom(), 107 - 28 - 1);

    TProgress::Hide();
    EXPECT_EQ(Window.Form(), nullptr);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(main.isEnabled());
}

TEST_F(ProgressFormTest, OverTheActiveWindowTheCancelButtonAndEscapeWork)
{
    // The window shown over the active one (its owner) was disabled with it:
    // greyed, deaf to Escape.
    QWidget main;
    main.show();
    QApplication::setActiveWindow(&main);
    for (const bool byButton : {true, false}) {
        SCOPED_TRACE(byButton);
        TProgress::Show(QStringLiteral("Построение отчета..."),
                        TProgressOptions(poAllowCancel) | poNoInformCancelled);
        TProgress::SetProgress(QStringLiteral("Построение отчета..."));
        TProgressForm *form = Window.Form();
        ASSERT_NE(form, nullptr);
        EXPECT_TRUE(form->isEnabled());
        EXPECT_TRUE(form->Label()->isEnabled());
        ASSERT_NE(form->CancelButton(), nullptr);
        EXPECT_EQ(form->CancelButton()->text(), QStringLiteral("Отмена"));
        EXPECT_TRUE(form->CancelButton()->isVisible());
        EXPECT_TRUE(form->rect().contains(form->CancelButton()->geometry()));
        if (byButton) {
            form->CancelButton()->click(); // nothing when disabled
        } else {
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            // Sent straight to the form, so the result does not depend on which widget has the
            // keyboard focus.
            QApplication::sendEvent(form, &escape);
        }
        // Ping() answers whether the work may go on, so false means that the cancel was taken in.
        EXPECT_FALSE(TProgress::Ping());
        TProgress::Hide();
    }
}

TEST_F(ProgressFormTest, EscapeAndCloseCancelOnlyWhenAllowed)
{
    for (bool allow : {false, true}) {
        SCOPED_TRACE(allow);
        TProgress::Show(QString(), poNoInformCancelled | (allow ? TProgressOptions(poAllowCancel)
                                                                : TProgressOptions()));
        TProgress::SetProgress(QStringLiteral("..."));
        TProgressForm *form = Window.Form();
        ASSERT_NE(form, nullptr);
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(form, &escape);
        // Checked before close(), so that Escape alone accounts for the result.
        EXPECT_EQ(TProgress::Ping(), !allow);
        form->close();
        EXPECT_TRUE(form->isVisible()); // the window stays until Hide
        EXPECT_EQ(TProgress::Cancelled(), allow);
        TProgress::Hide();
    }
}

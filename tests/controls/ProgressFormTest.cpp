#include "base/process/cuProgress.h"
#include "controls/widgets/baProgressForm.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>

namespace
{

class ProgressFormTest : public ::testing::Test
{
protected:
    void SetUp() override { TProgress::SetWindowHandler(&Window); }
    void TearDown() override
    {
        TProgress::Hide();
        TProgress::SetWindowHandler(nullptr);
    }
    TProgressWindow Window;
};

} // namespace

TEST_F(ProgressFormTest, WindowDisablesTheOthersWhileShown)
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
    EXPECT_FALSE(main.isEnabled());

    TProgress::SetProgress(QString(), 4, 10);
    EXPECT_FALSE(form->ProgressBar()->isHidden());
    EXPECT_EQ(form->ProgressBar()->geometry(), QRect(22, 68, 260, 19));
    EXPECT_EQ(form->ProgressBar()->value(), 5);
    EXPECT_EQ(form->Label()->text(), QStringLiteral("50%"));
    EXPECT_EQ(form->Label()->geometry().bottom(), 107 - 28 - 1);

    TProgress::Hide();
    EXPECT_EQ(Window.Form(), nullptr);
    EXPECT_TRUE(main.isEnabled());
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
        EXPECT_EQ(TProgress::Ping(), !allow);
        form->close();
        EXPECT_TRUE(form->isVisible()); // the window stays until Hide
        EXPECT_EQ(TProgress::Cancelled(), allow);
        TProgress::Hide();
    }
}

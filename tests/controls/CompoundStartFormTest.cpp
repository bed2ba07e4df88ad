/*
 * Checks a dialog that confirms itself after a countdown unless the user does something first. The
 * countdown is driven by calling its tick directly, so no test waits for real seconds. The modal
 * function is tested with zero-delay timers, started before the call, that operate the dialog from
 * inside its own event loop.
 */
#include "controls/widgets/baCompoundStartForm.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>

TEST(CompoundStartFormTest, SixtyOneSecondsWithoutInputConfirm)
{
    TCompoundStartForm form;
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Обслуживание базы данных"));
    EXPECT_EQ(form.OKButton()->text(), QStringLiteral("OK (60)"));
    EXPECT_EQ(form.Timer()->interval(), 1000);
    // The label goes from 60 down to 0 in sixty ticks without closing the dialog; only the next
    // tick, at 0, accepts it.
    for (int second = 1; second <= 60; ++second)
        form.Tick();
    EXPECT_EQ(form.OKButton()->text(), QStringLiteral("OK (0)"));
    EXPECT_EQ(form.result(), 0);
    form.Tick();
    EXPECT_EQ(form.result(), QDialog::Accepted);
}

TEST(CompoundStartFormTest, InputStopsTheCountdown)
{
    struct Case {
        const char *name;
        std::function<void(TCompoundStartForm &)> act;
        bool optionsShown;
    };
    const Case cases[] = {
        {"a press on the dialog",
         [](TCompoundStartForm &AForm) {
             QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(2, 2),
                               Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
             QApplication::sendEvent(&AForm, &press);
         },
         false},
        {"more options", [](TCompoundStartForm &AForm) { AForm.MoreButton()->click(); }, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TCompoundStartForm form;
        // A child of a hidden dialog never reports itself visible, so the visibility checks below
        // need the dialog shown.
        form.show();
        form.Tick();
        c.act(form);
        EXPECT_FALSE(form.CountingDown());
        EXPECT_EQ(form.OKButton()->text(), QStringLiteral("OK"));
        // More than the 61 ticks that would confirm a running countdown, so a stopped one must
        // ignore them.
        for (int second = 0; second < 70; ++second)
            form.Tick();
        EXPECT_EQ(form.result(), 0);
        EXPECT_EQ(form.ForceSaveAllDataFiles()->isVisible(), c.optionsShown);
        EXPECT_EQ(form.MoreButton()->isVisible(), !c.optionsShown);
    }
}

TEST(CompoundStartFormTest, OptionsGoBackOnOK)
{
    bool force = false, accept = true;
    // Has to be queued before the modal call, which blocks until the dialog closes.
    QTimer::singleShot(0, [] {
        auto *form = qobject_cast<TCompoundStartForm *>(QApplication::activeModalWidget());
        ASSERT_NE(form, nullptr);
        EXPECT_FALSE(form->KeepLastTransactions()->isEnabled());
        EXPECT_TRUE(form->AcceptFutureTransactions()->isChecked());
        form->MoreButton()->click();
        form->ForceSaveAllDataFiles()->setChecked(true);
        form->AcceptFutureTransactions()->setChecked(false);
        form->OKButton()->click();
    });
    // Both flags are passed by reference: they set the initial check boxes and receive the choice
    // on OK.
    EXPECT_TRUE(CompoundStartFormExecute(true, force, accept));
    EXPECT_TRUE(force);
    EXPECT_FALSE(accept);

    QTimer::singleShot(0, [] {
        auto *form = qobject_cast<TCompoundStartForm *>(QApplication::activeModalWidget());
        ASSERT_NE(form, nullptr);
        form->CancelButton()->click();
    });
    EXPECT_FALSE(CompoundStartFormExecute(true, force, accept));
}

// Wrapped dialogs: the footer rule, OK handling, Escape and the memo dialogs.
#include "controls/images/baImageList.h"
#include "controls/layout/baWrappedForm.h"

#include "base/process/cuExceptions.h"
#include "base/process/cuSystemUtils.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

namespace
{

// Runs AAction once the modal loop started by the caller is running.
void WhenModal(std::function<void(QWidget *)> AAction)
{
    // The zero-delay timer fires when an event loop next runs, so this has to be called before the
    // blocking call that opens the dialog; the action then runs inside that call's nested loop.
    // ASSERT_NE returns from the lambda alone, so without a modal widget the action is skipped.
    QTimer::singleShot(0, [AAction] {
        QWidget *modal = QApplication::activeModalWidget();
        ASSERT_NE(modal, nullptr);
        AAction(modal);
    });
}

void PressEscape(QWidget *AWidget)
{
    // sendEvent delivers synchronously and takes no ownership, so a stack event is enough and the
    // key has been handled when this function returns.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(AWidget, &press);
}

TEST(WrappedFormTest, FooterButtonsKeepToTheBottomEdge)
{
    const struct {
        bool OKCancel;
        int PaddingBottom;
    } cases[] = {{true, 8 + 25 + 8}, {false, 8 + 25 + 8}};
    for (const auto &c : cases) {
        TWrappedForm form(QStringLiteral("Проверка"), 400, 170);
        c.OKCancel ? form.AddFooterWithOKCancelButtons() : form.AddFooterWithCloseButton();
        form.Show();
        ASSERT_EQ(form.Form()->width(), 400);
        // The buttons end 8 pixels above the form's lower edge. QRect::bottom() is top + height -
        // 1, hence the + 1 in the comparisons below.
        const int bottom = form.Form()->height() - 8;
        if (c.OKCancel) {
            QPushButton *ok = form.OKButton()->Button();
            QPushButton *cancel = form.CancelButton()->Button();
            EXPECT_EQ(ok->width(), 89);
            EXPECT_EQ(cancel->width(), 89);
            // The pair is centred with a gap of 8: 89 + 8 + 89 = 186, so OK starts at (400 - 186)
            // / 2 = 107 and Cancel at 107 + 89 + 8 = 204.
            EXPECT_EQ(ok->x(), 107);
            EXPECT_EQ(cancel->x(), 204);
            EXPECT_EQ(ok->geometry().bottom() + 1, bottom);
            EXPECT_EQ(cancel->y(), ok->y());
        } else {
            QPushButton *close = form.CloseButton()->Button();
            // A lone Close button is not centred but sits 8 pixels from the right edge.
            EXPECT_EQ(close->x(), 400 - close->width() - 8);
            EXPECT_EQ(close->geometry().bottom() + 1, bottom);
        }
        EXPECT_EQ(form.Wrapper()->PaddingBottom(), c.PaddingBottom);
        // A resize moves them along.
        form.Form()->resize(500, 200);
        QPushButton *last =
            c.OKCancel ? form.CancelButton()->Button() : form.CloseButton()->Button();
        // At the new height of 200 the lower edge must be at 192, without another call to Show.
        EXPECT_EQ(last->geometry().bottom() + 1, 200 - 8);
    }
}

TEST(WrappedFormTest, WithoutFooterTheBottomPaddingIs8AndContentStartsAtThePaddings)
{
    for (const bool large : {false, true}) {
        TWrappedForm form(QStringLiteral("Без кнопок"), 300, 100,
                          large ? TWrappedFormOptions(wfoLargePaddings) : TWrappedFormOptions());
        TPanelWrap *panel = form.Wrapper()->AddPanel(10, 10);
        form.Show();
        EXPECT_EQ(form.Wrapper()->PaddingBottom(), 8);
        // Large paddings move the content by 8 both ways, from (8, 16) to (16, 24), while the
        // bottom padding stays 8 in both passes.
        EXPECT_EQ(panel->Panel()->pos(), large ? QPoint(16, 24) : QPoint(8, 16));
    }
}

// Rejects the first OK and accepts the second, so one dialog covers both outcomes.
class TCheckingForm : public TWrappedForm
{
public:
    TCheckingForm() : TWrappedForm(QStringLiteral("Ввод"), 400, 170)
    {
        AddFooterWithOKCancelButtons();
    }
    int Attempts = 0;

protected:
    void DoOK() override
    {
        // The count goes up before the throw, so the failed attempt is counted too and the next
        // call gets through.
        if (++Attempts == 1)
            throw Exception(QStringLiteral("Введите значение"));
    }
};

TEST(WrappedFormTest, AFailingOKCheckKeepsTheDialogOpen)
{
    QStringList errors;
    // The handler captures the local list by reference, so the old handler has to be put back
    // before the test returns.
    auto old = SetApplicationExceptionHandler([&](const std::exception_ptr &E) {
        try {
            // An exception_ptr cannot be inspected directly; rethrowing it gives access to the
            // message. A type other than Exception would leave the handler.
            std::rethrow_exception(E);
        } catch (const Exception &X) {
            errors.append(X.Message());
        }
    });
    TCheckingForm form;
    WhenModal([&](QWidget *) {
        // click() returns after DoOK has thrown and the error has been handled, so the next line
        // sees the dialog's state after a failed check. The second click passes the check and ends
        // ShowModal with mrOk.
        form.OKButton()->Button()->click();
        EXPECT_TRUE(form.Form()->isVisible());
        form.OKButton()->Button()->click();
    });
    EXPECT_EQ(form.ShowModal(), mrOk);
    EXPECT_EQ(form.Attempts, 2);
    EXPECT_EQ(errors, QStringList{QStringLiteral("Введите значение")});
    SetApplicationExceptionHandler(old);
}

TEST(WrappedFormTest, EscapeCancelsFromAnEditAndClosesFromAMemo)
{
    for (const bool inMemo : {false, true}) {
        SCOPED_TRACE(inMemo);
        TWrappedForm form(QStringLiteral("Escape"), 400, 300);
        TComboBoxEditableWrap *edit = form.Wrapper()->AddComboBoxEditable(QStringLiteral("Имя"));
        TMemoWrap *memo = form.Wrapper()->AddMemo(QStringLiteral("Текст"));
        form.AddFooterWithOKCancelButtons();
        // The cast gives both branches of the conditional a common type; two unrelated wrap
        // pointers would not compile.
        form.SetInitialControl(inMemo ? static_cast<TCustomWrap *>(memo) : edit);
        WhenModal([&](QWidget *) {
            QWidget *focus = form.InitialControl()->GetControl();
            EXPECT_EQ(form.Form()->focusWidget(), focus);
            PressEscape(focus);
        });
        // Both starting points must give mrCancel, although a memo could have kept the key for
        // itself.
        EXPECT_EQ(form.ShowModal(), mrCancel);
    }
}

TEST(WrappedFormTest, CaptionImageComesFromTheListOrIsCleared)
{
    TImageList images(16, 16);
    QImage red(16, 16, QImage::Format_ARGB32);
    red.fill(Qt::red);
    images.Add(red);
    TWrappedForm form(QStringLiteral("Значок"), 200, 100);
    form.SetCaptionImage(&images, 0);
    EXPECT_FALSE(form.Form()->windowIcon().isNull());
    // An index of -1 must remove the icon set just above, not leave it in place.
    form.SetCaptionImage(&images, -1);
    EXPECT_TRUE(form.Form()->windowIcon().isNull());
}

// Replaces the system UI so that cursor changes can be counted; MessageBox answers IDOK at once
// and so cannot block a test.
class TCursorRecorder : public TSystemUIHandler
{
public:
    TCursor ScreenCursor() override { return FCursor; }
    void SetScreenCursor(TCursor ACursor) override
    {
        FCursor = ACursor;
        // Putting the normal cursor back also comes through here, so just the switches to the wait
        // cursor are counted.
        if (ACursor == Qt::WaitCursor)
            ++WaitShown;
    }
    int MessageBox(const QString &, const QString &, int) override { return IDOK; }
    int WaitShown = 0;

private:
    TCursor FCursor = Qt::ArrowCursor;
};

TEST(WrappedFormTest, LongMemoListsShowTheWaitCursorWhileFilling)
{
    TCursorRecorder recorder;
    SetSystemUIHandler(&recorder);
    // The two sizes lie on either side of the limit: 1000 lines still fill without the wait
    // cursor, 1001 show it once.
    for (const int lines : {1000, 1001}) {
        recorder.WaitShown = 0;
        TMemoForm form(QStringLiteral("Журнал"), false, QString(), nullptr);
        QStringList list;
        for (int i = 0; i < lines; ++i)
            list.append(QString::number(i));
        form.FillMemo(list);
        EXPECT_EQ(form.Memo()->Lines().size(), lines);
        EXPECT_EQ(recorder.WaitShown, lines > 1000 ? 1 : 0) << lines;
    }
    // The recorder is a local, so it is unregistered before it is destroyed.
    SetSystemUIHandler(nullptr);
}

TEST(WrappedFormTest, EditMemoFormGivesBackTheLinesOnOKOnly)
{
    for (const bool ok : {true, false}) {
        QStringList lines{"один", "два"};
        // EditMemoForm creates its dialog itself and blocks until it closes, so the edit and the
        // click are queued first and find their widgets through the modal window.
        WhenModal([ok](QWidget *AModal) {
            auto *memo = AModal->findChild<QPlainTextEdit *>();
            ASSERT_NE(memo, nullptr);
            EXPECT_FALSE(memo->isReadOnly());
            memo->setPlainText(QStringLiteral("три\nчетыре"));
            const QString caption = ok ? QStringLiteral("OK") : QStringLiteral("Отмена");
            for (QPushButton *b : AModal->findChildren<QPushButton *>())
                if (b->text() == caption)
                    b->click();
        });
        EXPECT_EQ(EditMemoForm(QStringLiteral("Правка"), QStringLiteral("Строки"), lines), ok);
        // The memo text is replaced in both passes, so the old lines after a cancel show that
        // edits reach the caller's list on OK alone.
        EXPECT_EQ(lines, ok ? QStringList({"три", "четыре"}) : QStringList({"один", "два"}));
    }
}

TEST(WrappedFormTest, EditStringFormGivesBackTheTextOnOKOnly)
{
    for (const bool ok : {true, false}) {
        QString value = QStringLiteral("старое");
        WhenModal([ok](QWidget *AModal) {
            auto *edit = AModal->findChild<QLineEdit *>();
            ASSERT_NE(edit, nullptr);
            EXPECT_EQ(AModal->focusWidget(), edit);
            EXPECT_EQ(edit->text(), QStringLiteral("старое"));
            edit->setText(QStringLiteral("новое"));
            // Both endings go through keys sent to the edit, Return to accept and Escape to
            // cancel, with no button involved.
            if (ok) {
                QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
                QApplication::sendEvent(edit, &enter);
            } else {
                PressEscape(edit);
            }
        });
        EXPECT_EQ(EditStringForm(QStringLiteral("Имя"), QStringLiteral("Название"), value), ok);
        EXPECT_EQ(value, ok ? QStringLiteral("новое") : QStringLiteral("старое"));
    }
}

TEST(WrappedFormTest, AsyncMemoViewerReturnsAtOnceAndFreesItselfWhenClosed)
{
    TMemoFormParams params;
    params.Options = mfoAsync | mfoScrollLastLine;
    ShowMemoForm(QStringLiteral("Просмотр"), QStringLiteral("Лог"), {"a", "b"}, &params);
    TWrappedVclForm *viewer = nullptr;
    // The viewer is looked up among the top-level widgets, since the test has no pointer to it;
    // hidden forms are skipped.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *f = qobject_cast<TWrappedVclForm *>(w); f && f->isVisible())
            viewer = f;
    ASSERT_NE(viewer, nullptr);
    // QPointer turns null when the form is destroyed, so it can be tested after the deletion,
    // which the raw pointer could not.
    QPointer<TWrappedVclForm> guard(viewer);
    auto *memo = viewer->findChild<QPlainTextEdit *>();
    ASSERT_NE(memo, nullptr);
    EXPECT_TRUE(memo->isReadOnly());
    for (QPushButton *b : viewer->findChildren<QPushButton *>())
        if (b->text() == QStringLiteral("Закрыть"))
            b->click();
    // Deletion may wait for the event loop, so up to five passes are allowed, stopping as soon as
    // the form is gone.
    for (int i = 0; i < 5 && guard; ++i)
        QCoreApplication::processEvents();
    EXPECT_TRUE(guard.isNull());
}

} // namespace

// The non-field rows of record dialogs: buttons, hyperlinks, passwords, date
// and time edits, headings, expandable groups and the copy button.
#include "ShellFixture.h"
#include "controls/widgets/baComEdit.h"
#include "controls/widgets/baShellUtils.h"
#include "controls/paint/baStyledPainter.h"
#include "controls/widgets/baUserButtons.h"
#include "controls/layout/baWrapper.h"
#include "shell/unFieldRows.h"
#include "shell/unPopupForms.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>

#include <gtest/gtest.h>

namespace {

// A dialog-like page holding a root wrapper.
struct Page {
    Page()
    {
        window.resize(500, 400);
        // The root wrapper lays its rows out on the window, without a scroll box.
        wrapper = std::make_unique<TWrapper>(&window, woNoScrollBox);
    }
    QWidget window;
    // Declared after window and so destroyed before it: the wrapper goes while the widget it was
    // built on still exists.
    std::unique_ptr<TWrapper> wrapper;
};

// Records what the shell is asked to open.
struct ShellRecorder {
    ShellRecorder()
    {
        // Replaces the opening of files and links with a recorder, so a test starts no mail client
        // or browser. Only the target is kept; the other two arguments are ignored. The lambda
        // holds this object's address, so the destructor must clear the hook.
        SetShellExecute([this](const QString &AFile, const QString &, const QString &) {
            Opened.append(AFile);
            return 42;
        });
    }
    ~ShellRecorder() { SetShellExecute({}); }
    QStringList Opened;
};

} // namespace

TEST(FieldRows, HyperlinksOpenMailOrWebAddressesOrRunTheirHandler)
{
    GlobalFixture f;
    ShellRecorder shell;
    Page page;
    THyperlinkWrap *mail = AddHyperlink(page.wrapper.get(), "info@example.com", {}, {}, {});
    THyperlinkWrap *web = AddHyperlink(page.wrapper.get(), "example.com", "Сайт", {}, {});
    THyperlinkWrap *program = AddHyperlink(page.wrapper.get(), "/usr/bin/xterm", {}, {}, {});
    int handled = 0;
    // The same mail address as the first link, but with a handler: the click must raise handled
    // and add nothing to the shell's list, so a handler replaces the opening.
    THyperlinkWrap *custom =
        AddHyperlink(page.wrapper.get(), "info@example.com", {}, {}, {}, [&](QObject *) { ++handled; });
    page.wrapper->Render();
    EXPECT_EQ(mail->Button()->Caption(), "info@example.com");
    EXPECT_EQ(web->Button()->Caption(), "Сайт");
    EXPECT_EQ(web->Button()->Painter(), static_cast<TPainter *>(f.global().WebLinkPainter));
    mail->Click();
    web->Click();
    custom->Click();
    EXPECT_EQ(shell.Opened, QStringList({"mailto:info@example.com", "https://example.com"}));
    EXPECT_EQ(handled, 1);
    // A path to a program is never run (a message says why).
    program->Click();
    EXPECT_EQ(shell.Opened.size(), 2);
}

TEST(FieldRows, PasswordImageTogglesShowing)
{
    GlobalFixture f;
    Page page;
    TPasswordWrap *password = AddPassword(page.wrapper.get(), "Пароль");
    int changes = 0;
    password->OnPasswordShowingChange = [&](QObject *) { ++changes; };
    EXPECT_FALSE(password->PasswordShowing());
    EXPECT_EQ(password->Edit()->ImageIndex(), 199);
    EXPECT_EQ(password->Edit()->echoMode(), QLineEdit::Password);
    // Calls the image's handler directly, as no mouse event is simulated. One call must switch the
    // flag, the picture and the echo mode together.
    password->Edit()->OnImageClick(password->Edit());
    EXPECT_TRUE(password->PasswordShowing());
    EXPECT_EQ(password->Edit()->ImageIndex(), 200);
    EXPECT_EQ(password->Edit()->echoMode(), QLineEdit::Normal);
    // Showing is already true, so the count stays at the 1 made by the image click.
    password->SetPasswordShowing(true); // no change, no event
    EXPECT_EQ(changes, 1);
}

TEST(FieldRows, DateAndTimeEditsHaveTheirWidthsAndMasks)
{
    GlobalFixture f;
    Page page;
    TEditWrap *date = AddDateEdit(page.wrapper.get(), "С");
    TEditWrap *time = AddTimeEdit(page.wrapper.get(), "В", woContinuesRow);
    page.wrapper->Render();
    EXPECT_EQ(date->Edit()->width(), 150);
    EXPECT_EQ(time->Edit()->width(), 70);
    EXPECT_EQ(date->EditMask(), DateEditMask);
    EXPECT_EQ(time->EditMask(), HourEditMask);
    EXPECT_EQ(time->Items().size(), 24);
}

// The groups are nested to show that a value opens each group around it: the checkbox sits in
// inner, inner sits in outer, and the separate dates group must not be affected.
TEST(FieldRows, ExpandGroupsOpenAroundRowsWithValues)
{
    GlobalFixture f;
    Page page;
    TExpandWrap *outer = AddExpand(page.wrapper.get(), "Дополнительно");
    TExpandWrap *inner = AddExpand(outer, "Ещё");
    TCheckBoxWrap *check = inner->AddCheckBox("Флажок");
    TExpandWrap *dates = AddExpand(page.wrapper.get(), "Даты");
    AddDateEdit(dates, "Дата");
    page.wrapper->Render();
    EXPECT_FALSE(outer->Expanded());
    EXPECT_FALSE(outer->Panel()->isVisibleTo(&page.window));
    // Nothing is filled in yet, so this first pass must leave the groups closed.
    ExpandGroupsWithValues(page.wrapper.get());
    EXPECT_FALSE(outer->Expanded());
    // One checked box two levels down is enough for the next pass to open both inner and outer.
    check->SetChecked(true);
    ExpandGroupsWithValues(page.wrapper.get());
    EXPECT_TRUE(outer->Expanded());
    EXPECT_TRUE(inner->Expanded());
    EXPECT_FALSE(dates->Expanded()); // only the empty mask
    EXPECT_TRUE(outer->Panel()->isVisibleTo(&page.window));
    // The panel lies below the expander, 12 pixels apart.
    EXPECT_EQ(outer->Panel()->y(), outer->Button()->geometry().bottom() + 1 + 12);
    // A click on the expander closes the group again.
    outer->Button()->Click();
    EXPECT_FALSE(outer->Expanded());
}

TEST(FieldRows, HeadingAndCopyButton)
{
    GlobalFixture f;
    Page page;
    TLabelWrap *label = AddHeaderLabel(page.wrapper.get(), "Код: 12345");
    // The copy button is given the label itself, and the click below must put that label's full
    // text on the clipboard, prefix included.
    TButtonWrap *copy = AddCopyButton(page.wrapper.get(), label, woContinuesRow);
    page.wrapper->Render();
    EXPECT_EQ(label->MarginBottom(), 12);
    EXPECT_TRUE(label->Label()->wordWrap());
    EXPECT_EQ(copy->Button()->size(), QSize(18, 18));
    EXPECT_EQ(copy->Button()->ImageIndex(), 81);
    EXPECT_EQ(copy->Button()->toolTip(), "Копировать");
    copy->Click();
    EXPECT_EQ(QApplication::clipboard()->text(), "Код: 12345");
}

TEST(FieldRows, ButtonsTakeTheirPainterAndWidth)
{
    GlobalFixture f;
    Page page;
    int clicks = 0;
    TButtonWrap *button = AddButton(page.wrapper.get(), "Выполнить", 9, nullptr, "Подсказка", {},
                                    {}, [&](QObject *) { ++clicks; });
    // Passes an empty handler and is never clicked; only its painter and options are checked.
    TButtonWrap *large =
        AddLargeButton(page.wrapper.get(), "Большая", 0, nullptr, {}, {}, woContinuesRow, {});
    page.wrapper->Render();
    EXPECT_EQ(button->Button()->Painter(), static_cast<TPainter *>(f.global().StdButtonPainter));
    EXPECT_EQ(large->Button()->Painter(), static_cast<TPainter *>(f.global().LargeButtonPainter));
    EXPECT_EQ(large->Button()->Options(), boAutoWidth | boAutoHeight | boTransparent);
    EXPECT_EQ(button->Button()->toolTip(), "Подсказка");
    EXPECT_GE(button->GetWidth(), 40);
    button->Click();
    EXPECT_EQ(clicks, 1);
}

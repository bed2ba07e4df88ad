// The wizard: button geometry, navigation and history, Escape, page areas.
#include "controls/layout/baWizard.h"

#include "base/process/cuExceptions.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>

namespace
{

// A wizard form with pages A -> B -> C.
struct TWizardForm {
    // Each page gets a line edit, which gives the Escape test a focusable child to send the key
    // to. The links must be set before Loaded or Execute, which start from the start page.
    TWizardForm()
    {
        for (TWizardPage *&p : Pages) {
            p = new TWizardPage(&Form, &Wizard);
            new QLineEdit(p);
        }
        Pages[0]->SetNextPage(Pages[1]);
        Pages[1]->SetNextPage(Pages[2]);
        Wizard.SetStartPage(Pages[0]);
    }
    // Form comes before Wizard because the wizard's initializer takes its address; in reverse
    // order of destruction the wizard goes first.
    QDialog Form;
    TWizard Wizard{&Form};
    TWizardPage *Pages[3];
};

// Buttons are laid out from the right edge of the 545 wide pages: Cancel ends at 448 + 89 = 537, 8
// short of it, and Next ends at 351 + 89 = 440, 8 before Cancel. Back touches Next, since 262 + 89
// = 351. Below the pages, 9 + 25 + 9 makes the extra 43 of the form.
TEST(WizardTest, ButtonsStandAtTheRightOfThePagesWidth)
{
    TWizardForm f;
    f.Wizard.Loaded();
    // Next and Done share one place, which works because only one of them is shown at a time.
    const struct {
        QPushButton *Button;
        int Left;
    } cases[] = {{f.Wizard.BackButton(), 262},
                 {f.Wizard.NextButton(), 351},
                 {f.Wizard.DoneButton(), 351},
                 {f.Wizard.CancelButton(), 448}};
    for (const auto &c : cases) {
        ASSERT_NE(c.Button, nullptr);
        EXPECT_EQ(c.Button->geometry(), QRect(c.Left, 347 + 9, 89, 25))
            << c.Button->text().toStdString();
    }
    EXPECT_EQ(f.Form.size(), QSize(545, 347 + 43));
    EXPECT_EQ(f.Wizard.ActivePage(), f.Pages[0]);
    EXPECT_EQ(f.Pages[0]->geometry(), QRect(0, 0, 545, 347));
    EXPECT_FALSE(f.Pages[1]->isVisibleTo(&f.Form));
}

TEST(WizardTest, NavigationKeepsTheHistoryAndShowsDoneOnTheLastPage)
{
    enum TAction { Next, Back };
    const struct {
        const char *Name;
        // Puts wpoSkipHistory on the middle page. Next, Next, Back then leads from page 2 straight
        // to page 0, where the history is empty and Back is disabled.
        bool SkipMiddle;
        std::vector<TAction> Actions;
        int Page;         // active page after the actions
        bool BackEnabled; // and the button states there
        bool NextShown;
    } cases[] = {
        {"start", false, {}, 0, false, true},
        {"next", false, {Next}, 1, true, true},
        {"last page shows Done", false, {Next, Next}, 2, true, false},
        {"back", false, {Next, Next, Back}, 1, true, true},
        {"a page that skips history is passed over by Back",
         true,
         {Next, Next, Back},
         0,
         false,
         true},
        {"back at the start does nothing", false, {Back}, 0, false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        TWizardForm f;
        if (c.SkipMiddle)
            f.Pages[1]->SetOptions(wpoSkipHistory);
        f.Wizard.Execute();
        for (TAction a : c.Actions)
            a == Next ? f.Wizard.NextButtonClick() : f.Wizard.BackButtonClick();
        EXPECT_EQ(f.Wizard.ActivePage(), f.Pages[c.Page]);
        EXPECT_EQ(f.Wizard.BackButton()->isEnabled(), c.BackEnabled);
        // isHidden reads the button's own flag, so the check holds even while the form is not on
        // screen.
        EXPECT_EQ(!f.Wizard.NextButton()->isHidden(), c.NextShown);
        EXPECT_EQ(!f.Wizard.DoneButton()->isHidden(), !c.NextShown);
        // Only the active page is shown.
        for (TWizardPage *p : f.Pages)
            EXPECT_EQ(p->isVisibleTo(&f.Form), p == f.Pages[c.Page]);
    }
}

// OnBeforeNext can veto the step by throwing. The page must not change and no history entry may be
// left, or Back would be enabled on the start page.
TEST(WizardTest, AFailingBeforeNextKeepsThePageAndTheHistory)
{
    TWizardForm f;
    f.Pages[0]->OnBeforeNext = [](TWizardPage *) { throw Exception(QStringLiteral("Нет имени")); };
    f.Wizard.Execute();
    // A direct call lets the exception out to the caller; the button's click below has to catch
    // it, because exceptions must not pass through Qt's event code.
    EXPECT_THROW(f.Wizard.NextButtonClick(), Exception);
    EXPECT_EQ(f.Wizard.ActivePage(), f.Pages[0]);
    EXPECT_EQ(f.Wizard.HistoryCount(), 0);
    // Through the button the error goes to the application's handler.
    int reported = 0;
    auto old = SetApplicationExceptionHandler([&](const std::exception_ptr &) { ++reported; });
    f.Wizard.NextButton()->click();
    SetApplicationExceptionHandler(old);
    EXPECT_EQ(reported, 1);
    EXPECT_EQ(f.Wizard.ActivePage(), f.Pages[0]);
}

TEST(WizardTest, SkipFirstPageStopsWhenNextIsDisabled)
{
    // With Next enabled the wizard moves on to page 1 at once, and the skipped page enters the
    // history, so Back is enabled. With Next disabled it stays on page 0, where the handler's wish
    // for an enabled Back is overruled.
    for (const bool nextEnabled : {true, false}) {
        TWizardForm f;
        f.Wizard.SetOptions(woSkipFirstPage);
        f.Wizard.OnGetButtonsState = [&](TWizard *, TWizardButtonState &ABack,
                                         TWizardButtonState &ANext, TWizardButtonState &,
                                         TWizardButtonState &) {
            ANext.Enabled = nextEnabled;
            ABack.Enabled = true; // never honoured without history
        };
        f.Wizard.Loaded();
        EXPECT_EQ(f.Wizard.ActivePage(), f.Pages[nextEnabled ? 1 : 0]);
        EXPECT_EQ(f.Wizard.BackButton()->isEnabled(), nextEnabled);
    }
}

// On the start page Escape closes the form with mrCancel; on a later page the form stays open.
TEST(WizardTest, EscapeCancelsOnTheStartPageOnly)
{
    for (const bool onStart : {true, false}) {
        TWizardForm f;
        f.Wizard.Execute();
        if (!onStart)
            f.Wizard.NextButtonClick();
        f.Form.show();
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        // The key goes to the line edit, which does not use Escape, so Qt passes it up through the
        // parents until something handles it.
        QApplication::sendEvent(f.Wizard.ActivePage()->findChild<QLineEdit *>(), &escape);
        EXPECT_EQ(f.Form.isVisible(), !onStart);
        if (onStart) {
            EXPECT_EQ(f.Form.result(), mrCancel);
        }
    }
}

// Done runs OnBeforeNext of the last page just as Next does on the others, so a page's check
// cannot be bypassed there. It is asked once, at Done, not on arriving at the page.
TEST(WizardTest, DoneAsksThePageAndEndsWithOK)
{
    TWizardForm f;
    int asked = 0;
    f.Pages[2]->OnBeforeNext = [&](TWizardPage *) { ++asked; };
    f.Wizard.Execute();
    f.Form.show();
    f.Wizard.NextButtonClick();
    f.Wizard.NextButtonClick();
    f.Wizard.DoneButton()->click();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(f.Form.result(), mrOk);
    EXPECT_FALSE(f.Form.isVisible());
}

TEST(WizardTest, LinksToFreedPagesAreCleared)
{
    TWizardForm f;
    // A page linked to itself would make Next go round in place, so the call keeps the old link to
    // page 1.
    f.Pages[0]->SetNextPage(f.Pages[0]); // ignored
    EXPECT_EQ(f.Pages[0]->NextPage(), f.Pages[1]);
    delete f.Pages[1];
    EXPECT_EQ(f.Pages[0]->NextPage(), nullptr);
}

// Margins are taken from the 545 by 347 page. A headed page gives 48 to 497 across and 71 to 337
// down, a half page 175 to 538 and 79 to 337.
TEST(WizardTest, ContentAreaPerPageKind)
{
    TWizardForm f;
    const struct {
        TWizardPageKind Kind;
        QRect Area; // left, top, right, bottom as exclusive bounds
    } cases[] = {
        {pkHeaded, RectFromBounds(48, 56 + 15, 545 - 48, 347 - 10)},
        {pkHalf, RectFromBounds(160 + 15, 64 + 15, 545 - 7, 347 - 10)},
        {pkCustom, RectFromBounds(15, 15, 545 - 7, 347 - 10)},
    };
    for (const auto &c : cases) {
        f.Pages[0]->SetPageKind(c.Kind);
        EXPECT_EQ(f.Pages[0]->ContentRect(), c.Area) << c.Kind;
        EXPECT_EQ(f.Pages[0]->Color(), c.Kind == pkHeaded ? clBtnFace : clWhite);
    }
}

TEST(WizardTest, PagesPaintTheirBandAndBottomBevel)
{
    TWizardForm f;
    const struct {
        TWizardPageKind Kind;
        // The point is chosen outside the content area: x = 10 lies left of the half page's
        // content at 175, and y = 20 above the headed page's content at 71.
        QPoint BandPoint;
        QColor Band;
    } cases[] = {
        {pkHalf, {10, 200}, QColor(0x83, 0xAD, 0xFC)},
        {pkHeaded, {300, 20}, ToQColor(clWindow)},
    };
    for (const auto &c : cases) {
        TWizardPage *page = f.Pages[0];
        page->SetPageKind(c.Kind);
        QImage image(page->size(), QImage::Format_RGB32);
        image.fill(Qt::magenta);
        page->render(&image);
        EXPECT_EQ(image.pixelColor(c.BandPoint), c.Band) << c.Kind;
        EXPECT_EQ(image.pixelColor(300, page->height() - 2), ToQColor(clBtnShadow));
        EXPECT_EQ(image.pixelColor(300, page->height() - 1), ToQColor(clBtnHighlight));
    }
}

TEST(WizardTest, ScaleAndPagesSizeResizeThePages)
{
    TWizardForm f;
    f.Wizard.SetPagesWidth(600);
    EXPECT_EQ(f.Pages[2]->width(), 600);
    // The scale also applies to the width set before: 600 * 3 / 2 = 900.
    f.Wizard.SetScale(3, 2);
    EXPECT_EQ(f.Pages[0]->size(), QSize(900, 521)); // 347 * 1.5 = 520.5
    f.Wizard.Execute();
    // 585 is the whole unscaled height times the scale, (347 + 43) * 1.5. Adding a separately
    // rounded button area to 521 could come out one pixel off.
    EXPECT_EQ(f.Form.size(), QSize(900, 585));
}

} // namespace

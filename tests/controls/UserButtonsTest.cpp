/*
 * Drives the user buttons with synthesized Qt events and checks their state, their look and the
 * handlers they call. The helpers send mouse, key, enter and leave events straight to a widget, so
 * its event handlers have run before the next line checks anything. Two keyboard tests tell the
 * windowed buttons by hand where the focus is, which needs no active window; the last test goes
 * through real focus changes. Application-wide handlers are swapped in for a single test and put
 * back before its locals go, because the lambdas capture those locals by reference.
 */
#include "ControlsTestUtil.h"
#include "controls/widgets/baActions.h"
#include "controls/paint/baStyledPainter.h"
#include "controls/widgets/baUserButtons.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>

namespace
{

void UserButtonsSendMouse(QWidget *AWidget, QEvent::Type AType, QPoint APos,
               Qt::MouseButton AButton = Qt::LeftButton)
{
    // Qt reports the buttons still held after the event: a release leaves none, while a press or a
    // move keeps the left one down, so a move here is a drag.
    const Qt::MouseButtons buttons =
        AType == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
    // Qt expects a move to name no button as its cause, hence NoButton whatever AButton says.
    QMouseEvent e(AType, APos, AWidget->mapToGlobal(APos),
                  AType == QEvent::MouseMove ? Qt::NoButton : AButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(AWidget, &e);
}

void ClickAt(QWidget *AWidget, QPoint APos = QPoint(2, 2))
{
    UserButtonsSendMouse(AWidget, QEvent::MouseButtonPress, APos);
    UserButtonsSendMouse(AWidget, QEvent::MouseButtonRelease, APos);
}

// Sends a press without a release. AText is given apart from AKey so that a Cyrillic character can
// arrive with Key_unknown, as a test of matching by text needs.
void UserButtonsSendKey(QWidget *AWidget, int AKey, Qt::KeyboardModifiers AMods = Qt::NoModifier,
             const QString &AText = QString())
{
    QKeyEvent e(QEvent::KeyPress, AKey, AMods, AText);
    QApplication::sendEvent(AWidget, &e);
}

void Enter(QWidget *AWidget, bool AIn)
{
    if (AIn) {
        QEnterEvent e(QPointF(1, 1), QPointF(1, 1), AWidget->mapToGlobal(QPointF(1, 1)));
        QApplication::sendEvent(AWidget, &e);
    } else {
        QEvent e(QEvent::Leave);
        QApplication::sendEvent(AWidget, &e);
    }
}

// Tells every windowed user button of a window which control took the focus.
void FocusMovedTo(QWidget *AForm, QWidget *AFocus)
{
    // findChildren searches the whole tree below AForm, so buttons nested in panels are told too.
    for (TCustomUserWinButton *b : AForm->findChildren<TCustomUserWinButton *>())
        b->FocusChanged(AFocus);
}

} // namespace

// A group keeps one button down unless boAllowAllUp is set. The index counts only within a class
// family: the windowed button also has index 1, yet clicking b leaves it checked.
TEST(UserButton, GroupsKeepOneButtonDown)
{
    QWidget parent;
    TUserButton a(&parent), b(&parent), c(&parent), other(&parent);
    TUserWinButton windowed(&parent); // another class family: another group space
    for (TButtonControl *x : std::initializer_list<TButtonControl *>{&a, &b, &c, &windowed})
        x->SetGroupIndex(1);
    other.SetGroupIndex(2);
    other.SetChecked(true);
    windowed.SetChecked(true);

    a.SetChecked(true);
    ClickAt(&b);
    EXPECT_FALSE(a.Checked());
    EXPECT_TRUE(b.Checked());
    EXPECT_TRUE(other.Checked());
    EXPECT_TRUE(windowed.Checked());
    ClickAt(&b); // a checked button of a group stays down
    EXPECT_TRUE(b.Checked());
    // Code is bound by the same rule as a click: the last button down in a group cannot be raised.
    b.SetChecked(false);
    EXPECT_TRUE(b.Checked());

    // Set on c but read back from b, and it is b that may then be clicked up.
    c.SetOptions(boAllowAllUp); // the whole group shares it
    EXPECT_TRUE(b.Options().testFlag(boAllowAllUp));
    ClickAt(&b);
    EXPECT_FALSE(b.Checked());

    TUserButton single(&parent);
    single.SetChecked(true); // no group: never checked
    EXPECT_FALSE(single.Checked());
}

// A press arms the click, and a release elsewhere must drop it without leaving the pressed look
// behind. The later click brings the count to 1, which shows that the button still works.
TEST(UserButton, LeavingBeforeReleaseFiresNoClick)
{
    QWidget parent;
    TUserButton button(&parent);
    int clicks = 0;
    button.OnClick = [&](QObject *) { ++clicks; };
    Enter(&button, true);
    UserButtonsSendMouse(&button, QEvent::MouseButtonPress, {3, 3});
    EXPECT_EQ(button.PainterClient()->State(), TPainterClientStates(psPressed | psHot));
    // Move and release both come at x = 40 before any Leave event, so the position has to cancel
    // the click.
    UserButtonsSendMouse(&button, QEvent::MouseMove, {40, 3});
    UserButtonsSendMouse(&button, QEvent::MouseButtonRelease, {40, 3});
    Enter(&button, false);
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(button.PainterClient()->State(), TPainterClientStates());
    Enter(&button, true);
    ClickAt(&button);
    EXPECT_EQ(clicks, 1);
}

// Automatic size follows the content but obeys the widget's limits: the long caption is cut to the
// maximum of 50. Painter and styler are declared before the button and so outlive it.
TEST(UserButton, AutoWidthStaysWithinTheMaximum)
{
    ClassicLook classic;
    TPushStyler styler;
    TStyledPainter painter;
    painter.SetStyler(&styler);
    QWidget parent;
    TUserButton button(&parent);
    button.SetPainter(&painter);
    button.setMaximumWidth(50);
    button.SetCaption(QStringLiteral("Очень длинная надпись на кнопке"));
    button.SetOptions(boAutoWidth | boAutoHeight);
    EXPECT_EQ(button.width(), 50);
    button.SetCaption(QStringLiteral(""));
    EXPECT_EQ(button.width(), 10); // nothing to show: 10 pixels
    EXPECT_EQ(button.height(), 10);
    // The minimum of 15 would lift the empty width of 10, but the image asks for 16, so 16 is the
    // result.
    button.setMinimumWidth(15);
    button.SetImageIndex(0);
    EXPECT_EQ(button.width(), 16);
    EXPECT_EQ(button.height(), 16);
}

// The partner link runs both ways: one call sets it on a and b, and clearing it from either side
// must clear both ends.
TEST(UserButton, PartnersShowTheHotLookTogether)
{
    QWidget parent;
    TUserButton a(&parent), b(&parent);
    a.SetPartnerButton(&b);
    EXPECT_EQ(b.PartnerButton(), &a);
    Enter(&a, true);
    EXPECT_TRUE(b.PainterClient()->State().testFlag(psHot));
    Enter(&a, false);
    EXPECT_FALSE(b.PainterClient()->State().testFlag(psHot));
    a.SetPartnerButton(&a); // itself counts as none
    EXPECT_EQ(a.PartnerButton(), nullptr);
    EXPECT_EQ(b.PartnerButton(), nullptr);
    {
        TUserButton c(&parent);
        // Destroying c at the end of the block has to reset the link in a, which would otherwise
        // point to a dead button.
        c.SetPartnerButton(&a);
    }
    EXPECT_EQ(a.PartnerButton(), nullptr);
}

TEST(UserButton, DropDownMenuOpensBelowOrToTheRight)
{
    QWidget parent;
    parent.resize(200, 100);
    TUserButton button(&parent);
    // A position other than the origin makes a menu point that was not mapped from the button
    // itself show up as wrong.
    button.move(10, 20);
    QMenu menu;
    menu.addAction(QStringLiteral("Пункт"));
    button.SetDropdownMenu(&menu);
    QPoint shownAt;
    // The handler takes the place of a real popup and only records the point. The setter returns
    // the previous handler, which is restored at the end because this lambda refers to locals.
    TPopupMenuHandler old =
        SetPopupMenuHandler([&](QMenu *, const QPoint &APos) { shownAt = APos; });
    int clicks = 0;
    button.OnClick = [&](QObject *) { ++clicks; };
    button.Click();
    EXPECT_EQ(shownAt, button.mapToGlobal(QPoint(0, button.height())));
    // The menu carries the button that opened it in a dynamic property, so menu code can find its
    // source.
    EXPECT_EQ(menu.property("PopupComponent").value<QObject *>(), &button);
    // With the sign at the right and its arrow pointing right, the menu opens at the top right
    // corner instead of the bottom left. Both clicks also reach OnClick, hence the count of 2.
    button.SetSignAt(spRight, saArrowRight);
    button.Click();
    EXPECT_EQ(shownAt, button.mapToGlobal(QPoint(button.width(), 0)));
    EXPECT_EQ(clicks, 2);
    SetPopupMenuHandler(old);
}

// An exception from OnClick goes to the application handler and does not leave Click. The press
// without a release keeps psPressed set on purpose, so the test can see that the failing click
// clears it.
TEST(UserButton, AFailingClickHandlerReleasesThePressedLook)
{
    QWidget parent;
    TUserButton button(&parent);
    int handled = 0;
    TApplicationExceptionHandler old =
        SetApplicationExceptionHandler([&](const std::exception_ptr &) { ++handled; });
    button.OnClick = [](QObject *) { throw std::runtime_error("click failed"); };
    Enter(&button, true);
    UserButtonsSendMouse(&button, QEvent::MouseButtonPress, {2, 2});
    button.Click();
    EXPECT_EQ(handled, 1);
    EXPECT_FALSE(button.PainterClient()->State().testFlag(psPressed));
    SetApplicationExceptionHandler(old);
}

// An action supplies caption, image and group when it is assigned, and its later enabling and
// disabling reaches the button. It is declared after the button and is therefore destroyed while
// the button still exists.
TEST(UserButton, ActionsGiveCaptionImageGroupAndExecution)
{
    QWidget parent;
    TUserButton button(&parent);
    TCustomAction action(QStringLiteral("&Печать"));
    action.SetImageIndex(5);
    action.SetGroupIndex(3);
    int triggered = 0;
    QObject::connect(&action, &QAction::triggered, [&] { ++triggered; });
    button.SetAction(&action);
    EXPECT_EQ(button.Caption(), QStringLiteral("&Печать"));
    EXPECT_EQ(button.ImageIndex(), 5);
    EXPECT_EQ(button.GroupIndex(), 3);
    action.setEnabled(false);
    EXPECT_FALSE(button.isEnabled());
    action.setEnabled(true);
    button.Click();
    EXPECT_EQ(triggered, 1);
    int own = 0;
    // With OnClick set, Click calls only the handler: own becomes 1 and triggered stays at 1.
    button.OnClick = [&](QObject *) { ++own; }; // an own handler wins
    button.Click();
    EXPECT_EQ(own, 1);
    EXPECT_EQ(triggered, 1);
}

// Dialog keys sent to an edit or a button must end up at the right button of the form. The order
// of names in clicks shows which button answered and that nothing else fired.
TEST(UserWinButton, EnterAndEscapeReachTheDefaultAndCancelButtons)
{
    QWidget form;
    QLineEdit edit(&form);
    TUserWinButton ok(&form), cancel(&form), other(&form);
    ok.SetCaption(QStringLiteral("&ОК"));
    ok.SetDefault(true);
    cancel.SetCancel(true);
    QStringList clicks;
    ok.OnClick = [&](QObject *) { clicks << "ok"; };
    cancel.OnClick = [&](QObject *) { clicks << "cancel"; };
    other.OnClick = [&](QObject *) { clicks << "other"; };
    EXPECT_TRUE(ok.PainterClient()->Defaulted());
    EXPECT_FALSE(other.PainterClient()->Defaulted());

    FocusMovedTo(&form, &edit);
    UserButtonsSendKey(&edit, Qt::Key_Return);
    UserButtonsSendKey(&edit, Qt::Key_Escape);
    UserButtonsSendKey(&edit, Qt::Key_Return, Qt::ShiftModifier); // not a dialog key
    EXPECT_EQ(clicks, QStringList({"ok", "cancel"}));

    // While another windowed user button has the focus, Enter clicks that one.
    clicks.clear();
    // The focused button takes over the default role from ok, and gives it back once the focus
    // moves to a control that is no such button.
    FocusMovedTo(&form, &other);
    EXPECT_FALSE(ok.PainterClient()->Defaulted());
    EXPECT_TRUE(other.PainterClient()->Defaulted());
    UserButtonsSendKey(&other, Qt::Key_Return);
    // Sent to the edit, yet it clicks other: the target follows the last FocusChanged call, not
    // the widget that received the key. Keypad Enter counts although it carries a modifier.
    UserButtonsSendKey(&edit, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(clicks, QStringList({"other", "other"}));

    // Accelerators: the caption's marked character.
    clicks.clear();
    // The caption "&ОК" marks the Cyrillic О. Alt with the small letter and the plain capital both
    // match, so case does not matter; Control blocks the match, and so does typing into an edit.
    UserButtonsSendKey(&other, Qt::Key_unknown, Qt::AltModifier, QStringLiteral("о"));
    UserButtonsSendKey(&other, Qt::Key_unknown, Qt::NoModifier, QStringLiteral("О"));
    UserButtonsSendKey(&other, Qt::Key_unknown, Qt::ControlModifier, QStringLiteral("о"));
    UserButtonsSendKey(&edit, Qt::Key_unknown, Qt::NoModifier, QStringLiteral("о")); // typed into the edit
    EXPECT_EQ(clicks, QStringList({"ok", "ok"}));

    // A disabled default button does not take Enter.
    clicks.clear();
    FocusMovedTo(&form, &edit);
    // Enter is then lost: it does not fall through to another button.
    ok.setEnabled(false);
    UserButtonsSendKey(&edit, Qt::Key_Return);
    EXPECT_TRUE(clicks.isEmpty());
}

TEST(UserWinButton, FocusFrameOnlyAfterKeyboardFocusOfAClickedButton)
{
    QWidget form;
    QLineEdit edit(&form);
    TUserWinButton button(&form);
    // Never clicked: the focus frame stays off even for keyboard focus.
    FocusMovedTo(&form, &button);
    EXPECT_FALSE(button.PainterClient()->Focused());
    EXPECT_EQ(button.PainterClient()->QueryDrawFlags(), TPainterDrawFlags(pdfNoFocusFrame));
    // A click focuses it by mouse; a later keyboard focus shows the frame.
    FocusMovedTo(&form, &edit);
    UserButtonsSendMouse(&button, QEvent::MouseButtonPress, {2, 2});
    UserButtonsSendMouse(&button, QEvent::MouseButtonRelease, {2, 2});
    // The focus has to leave and return, because the press itself gave focus by mouse and that
    // shows no frame.
    FocusMovedTo(&form, &edit);
    FocusMovedTo(&form, &button);
    EXPECT_TRUE(button.PainterClient()->Focused());
    EXPECT_EQ(button.PainterClient()->QueryDrawFlags(), TPainterDrawFlags());
}

TEST(UserWinButton, ModalResultClosesTheDialog)
{
    QDialog dialog;
    TUserWinButton ok(&dialog), plain(&dialog);
    ok.SetModalResult(mrOk);
    // The value -1 differs from mrOk and from QDialog's initial 0, so any result written by the
    // plain button would show.
    dialog.setResult(-1);
    plain.Click();
    EXPECT_EQ(dialog.result(), -1);
    ok.Click();
    EXPECT_EQ(dialog.result(), mrOk);
}

TEST(UserWinButton, PaintsThroughItsPainter)
{
    ClassicLook classic;
    TStaticStyler styler;
    styler.Style().SetFillKind(fkSolid);
    styler.Style().SetFillColor(clBlue);
    styler.Style().SetEdgeOuter(ekSolid);
    styler.Style().SetEdgeColor(clRed);
    TStyledPainter painter;
    painter.SetStyler(&styler);
    QWidget form;
    TUserWinButton button(&form);
    button.resize(30, 20);
    button.SetPainter(&painter);
    QImage image(30, 20, QImage::Format_RGB32);
    // Magenta is used by neither look, so a pixel the button failed to paint stands out.
    image.fill(Qt::magenta);
    button.render(&image);
    EXPECT_EQ(Pixel(image, 0, 0), QColor(Qt::red));
    EXPECT_EQ(Pixel(image, 29, 19), QColor(Qt::red));
    EXPECT_EQ(Pixel(image, 15, 10), QColor(Qt::blue));

    // A painter that goes away leaves the fallback look.
    painter.SetStyler(nullptr);
    // Filling again wipes the blue and red, so the black and white below can only come from the
    // fallback look.
    image.fill(Qt::magenta);
    button.render(&image);
    EXPECT_EQ(Pixel(image, 0, 0), QColor(Qt::black));
    EXPECT_EQ(Pixel(image, 15, 10), QColor(Qt::white));
}

TEST(UserWinButton, RealFocusChangesReachTheButtons)
{
    QWidget form;
    QLineEdit edit(&form);
    TUserWinButton ok(&form), other(&form);
    ok.SetDefault(true);
    form.show();
    // Qt delivers focus changes only within the active window; without this the setFocus calls
    // would not reach the buttons.
    QApplication::setActiveWindow(&form);
    other.setFocus(Qt::TabFocusReason);
    EXPECT_FALSE(ok.PainterClient()->Defaulted());
    EXPECT_TRUE(other.PainterClient()->Defaulted());
    edit.setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(ok.PainterClient()->Defaulted());
    EXPECT_FALSE(other.PainterClient()->Defaulted());
    // A mouse press focuses the button without the focus frame.
    UserButtonsSendMouse(&other, QEvent::MouseButtonPress, {2, 2});
    EXPECT_TRUE(other.hasFocus());
    EXPECT_FALSE(other.PainterClient()->Focused());
    UserButtonsSendMouse(&other, QEvent::MouseButtonRelease, {2, 2});
    // By now the button has been clicked, so coming back to it with Tab turns the frame on.
    edit.setFocus(Qt::TabFocusReason);
    other.setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(other.PainterClient()->Focused());
}

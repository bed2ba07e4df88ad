/*
 * Drives a button bar through layout, automatic size, scrolling, checking, input, hints and
 * painting. Each test builds its bar on a BarFixture, adds buttons and compares the resulting
 * rectangles or states with values worked out by hand. Mouse, key and tooltip events are sent
 * synchronously, so their effect can be read on the next line. Rectangles are in the bar's own
 * coordinates, with any border and padding already counted in.
 */
#include "ControlsTestUtil.h"
#include "controls/widgets/baActions.h"
#include "controls/widgets/baButtonsControl.h"
#include "controls/paint/baStyledPainter.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>

namespace
{

// Member order matters: destruction runs backwards, so the form and its bar go before the painter
// and styler they use.
struct BarFixture {
    ClassicLook Classic;
    TPushStyler Styler;
    TStyledPainter Painter;
    QWidget Form;
    // Owned by Form as its Qt child, so it is not deleted here.
    TButtonsControl *Bar;

    BarFixture(int AWidth = 200, int AHeight = 60)
    {
        Painter.SetStyler(&Styler);
        Form.resize(400, 300);
        Bar = new TButtonsControl(&Form);
        Bar->setGeometry(0, 0, AWidth, AHeight);
        Bar->SetPainter(&Painter);
    }
    // A button of a fixed size.
    TDifButton *Add(int AWidth, int AHeight = 20)
    {
        TDifButton *b = Bar->Buttons().Add();
        b->SetWidth(AWidth);
        b->SetHeight(AHeight);
        return b;
    }
    // A button measured by the painter (an image: 16 x 16), raised to a minimum width.
    TDifButton *AddFlexible(int AMinWidth)
    {
        TDifButton *b = Bar->Buttons().Add();
        b->SetImageIndex(0);
        b->SetMinWidth(AMinWidth);
        return b;
    }
    std::vector<QRect> Bounds() const
    {
        std::vector<QRect> result;
        for (int i = 0; i < Bar->Buttons().Count(); ++i)
            result.push_back(Bar->Buttons().Items(i)->BoundsRect());
        return result;
    }
};

// Qt's convention is that a move has no button of its own, and the buttons argument gives what is
// held after the event. That is why Release passes NoButton.
void ButtonsControlSendMouse(QWidget *AWidget, QEvent::Type AType, QPoint APos, Qt::MouseButtons AButtons)
{
    QMouseEvent e(AType, APos, AWidget->mapToGlobal(APos),
                  AType == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, AButtons,
                  Qt::NoModifier);
    QApplication::sendEvent(AWidget, &e);
}

void Press(QWidget *W, QPoint P)
{
    ButtonsControlSendMouse(W, QEvent::MouseButtonPress, P, Qt::LeftButton);
}
void Release(QWidget *W, QPoint P)
{
    ButtonsControlSendMouse(W, QEvent::MouseButtonRelease, P, Qt::NoButton);
}
// ADown separates a drag with the left button held from plain hovering; the bar treats the two
// differently.
void Move(QWidget *W, QPoint P, bool ADown)
{
    ButtonsControlSendMouse(W, QEvent::MouseMove, P, ADown ? Qt::MouseButtons(Qt::LeftButton) : Qt::NoButton);
}

void ButtonsControlSendKey(QWidget *AWidget, int AKey, Qt::KeyboardModifiers AMods = Qt::NoModifier)
{
    QKeyEvent e(QEvent::KeyPress, AKey, AMods);
    QApplication::sendEvent(AWidget, &e);
}

} // namespace

TEST(ButtonsControl, ArrangesInEveryDirection)
{
    struct Case {
        TButtonsDirection Direction;
        int Width;
        // Padding puts the first button at (2, 3). With spacing 1 the next ones start at 2 + 30 +
        // 1 = 33 and 33 + 40 + 1 = 74. Stretching the last gives 200 - 4 - 74 = 122. In the 100
        // wide bar the third would end at 124, past 96, so it wraps to y = 3 + 20 + 1 = 24.
        std::vector<QRect> Expected;
    } cases[] = {
        {bdHorz, 200, {{2, 3, 30, 20}, {33, 3, 40, 20}, {74, 3, 50, 20}}},
        {bdHorzScrollable, 200, {{2, 3, 30, 20}, {33, 3, 40, 20}, {74, 3, 50, 20}}},
        {bdHorzWrapable, 100, {{2, 3, 30, 20}, {33, 3, 40, 20}, {2, 24, 50, 20}}},
        {bdHorzAutoStretched, 200, {{2, 3, 30, 20}, {33, 3, 40, 20}, {74, 3, 50, 20}}},
        {bdHorzAllStretched, 200, {{2, 3, 30, 20}, {33, 3, 40, 20}, {74, 3, 50, 20}}},
        {bdHorzLastStretched, 200, {{2, 3, 30, 20}, {33, 3, 40, 20}, {74, 3, 122, 20}}},
        {bdVert, 200, {{2, 3, 30, 20}, {2, 24, 40, 10}, {2, 35, 50, 20}}},
        {bdVertScrollable, 200, {{2, 3, 30, 20}, {2, 24, 40, 10}, {2, 35, 50, 20}}},
    };
    for (const Case &c : cases) {
        BarFixture f(c.Width, 80);
        f.Bar->SetPadding(QMargins(2, 3, 4, 5));
        f.Bar->SetSpacing(1);
        f.Add(30);
        // Lower than its neighbours on purpose: a row raises it to 20, while a column keeps 10 and
        // so puts the third button at 24 + 10 + 1 = 35.
        f.Add(40, 10);
        f.Add(50);
        // These buttons have fixed widths, so the all-stretched and auto-stretched directions find
        // nothing to scale and match the plain row.
        f.Bar->SetDirection(c.Direction);
        std::vector<QRect> expected = c.Expected;
        if (c.Direction != bdVert && c.Direction != bdVertScrollable)
            expected[1].setHeight(20); // rows take the largest height
        EXPECT_EQ(f.Bounds(), expected) << int(c.Direction);
    }
}

TEST(ButtonsControl, StretchedRowsScaleTheMeasuredButtons)
{
    struct Case {
        TButtonsDirection Direction;
        TButtonsControlOptions Options;
        int Width;
        // Rounding keeps the total: 20 * 164 / 60 gives 55 and 40 * 164 / 60 gives 109, together
        // 164. With equal widths each flexible button gets half, 82. In the 60 wide bar the area
        // is 54, which leaves 24 to share, 8 and 16 or 12 each.
        std::vector<int> Widths;
    } cases[] = {
        // Area 194: fixed 30, flexible 20 + 40 scaled by 164 / 60.
        {bdHorzAllStretched, {}, 200, {55, 30, 109}},
        {bdHorzAllStretched, bcoEqualWidths, 200, {82, 30, 82}},
        {bdHorzAutoStretched, {}, 200, {20, 30, 40}}, // they fit: unchanged
        {bdHorzAutoStretched, {}, 60, {8, 30, 16}},   // 24 / 60 of their width
        {bdHorzAutoStretched, bcoEqualWidths, 60, {12, 30, 12}},
    };
    for (const Case &c : cases) {
        BarFixture f(c.Width, 40);
        f.Bar->SetPadding(QMargins(2, 0, 4, 0));
        // The minimum raises the measured width to 20 but does not limit shrinking: the narrow bar
        // takes this button down to 8.
        f.AddFlexible(20);
        f.Add(30);
        f.AddFlexible(40);
        f.Bar->SetOptions(c.Options);
        f.Bar->SetDirection(c.Direction);
        std::vector<int> widths;
        for (const QRect &r : f.Bounds())
            widths.push_back(r.width());
        EXPECT_EQ(widths, c.Widths) << int(c.Direction) << "/" << c.Width;
    }
}

TEST(ButtonsControl, WrappingSeparatorsAndInvisibleButtons)
{
    BarFixture f(100, 80);
    f.Bar->SetSpacing(2);
    f.Add(150); // wider than the bar: stays alone on the first row
    f.Add(30);
    f.Add(30);
    f.Bar->SetDirection(bdHorzWrapable);
    // The oversized button leaves no empty row before it. The second row starts at 20 + 2 = 22,
    // and its second button at 30 + 2 = 32.
    EXPECT_EQ(f.Bounds(), std::vector<QRect>({{0, 0, 150, 20}, {0, 22, 30, 20}, {32, 22, 30, 20}}));

    // A separator with width 0 is 8 wide; in a vertical bar as wide as the widest.
    BarFixture v;
    v.Add(30);
    TDifButton *separator = v.Bar->Buttons().AddSeparator();
    v.Add(50);
    EXPECT_EQ(separator->OriginalSize(), QPoint(8, 8));
    // In a row the separator keeps its width of 8 and takes the row's height; in a column it is
    // the other way round.
    EXPECT_EQ(separator->BoundsRect(), QRect(30, 0, 8, 20));
    v.Bar->SetDirection(bdVert);
    EXPECT_EQ(separator->BoundsRect(), QRect(0, 20, 50, 8));

    // The last item stretches only while it is visible.
    BarFixture l;
    l.Add(30);
    TDifButton *last = l.Add(40);
    l.Bar->SetDirection(bdHorzLastStretched);
    // The rest of the default width: 200 - 30 = 170.
    EXPECT_EQ(last->BoundsRect().width(), 170);
    // Hiding it does not hand the stretch on: the first button keeps 30 although it is now the
    // last one visible.
    last->SetVisible(false);
    EXPECT_EQ(l.Bar->Buttons().Items(0)->BoundsRect().width(), 30);
}

TEST(ButtonsControl, AutoSizeFollowsThePaddingAndTheButtons)
{
    BarFixture f;
    f.Bar->SetPadding(QMargins(1, 2, 3, 4));
    f.Bar->SetOptions(bcoAutoWidth | bcoAutoHeight);
    // Padding comes on top of the 20: 1 + 20 + 3 = 24 and 2 + 20 + 4 = 26.
    EXPECT_EQ(f.Bar->size(), QSize(24, 26)); // no buttons: 20 on each automatic side
    f.Add(30);
    // The higher of the two buttons sets the height, 25.
    f.Add(40, 25);
    EXPECT_EQ(f.Bar->size(), QSize(1 + 70 + 3, 2 + 25 + 4));
    f.Bar->SetBorderStyle(bsSingle);
    EXPECT_EQ(f.Bar->size(), QSize(74 + 4, 31 + 4));
    // The border moves the buttons as well as enlarging the bar: 2 of border plus the left and top
    // padding.
    EXPECT_EQ(f.Bar->Buttons().Items(0)->BoundsRect().topLeft(), QPoint(2 + 1, 2 + 2));
    // The themed border takes the same room, and the bar makes room for it too.
    f.Bar->SetBorderStyle(bsTheme);
    EXPECT_EQ(f.Bar->size(), QSize(74 + 4, 31 + 4));
    f.Bar->SetBorderStyle(bsNone);
    f.Bar->SetBorderWidth(3);
    f.Bar->SetBevelKind(bkTile); // inner and outer bevel, one pixel each
    // The border width counts on both sides, 2 * 3 = 6, and so do the two bevel pixels, 2 * 2 = 4.
    EXPECT_EQ(f.Bar->size(), QSize(74 + 6 + 4, 31 + 6 + 4));
}

TEST(ButtonsControl, ScrollsByTheArrowsWithinTheExtent)
{
    BarFixture f(100, 30);
    f.Bar->SetDirection(bdHorzScrollable);
    for (int i = 0; i < 5; ++i)
        f.Add(50);
    // Stops the test here if there is no button, since the following lines dereference it.
    ASSERT_NE(f.Bar->ButtonNext(), nullptr);
    EXPECT_FALSE(f.Bar->ButtonNext()->isHidden());
    // At offset 0 the back arrow may be absent or just hidden; both are accepted.
    EXPECT_TRUE(f.Bar->ButtonPrev() == nullptr || f.Bar->ButtonPrev()->isHidden());
    // The arrow sits at the far end, 100 - 16 = 84, and is centred across the bar, (30 - 16) / 2 =
    // 7.
    EXPECT_EQ(f.Bar->ButtonNext()->geometry(), QRect(84, 7, 16, 16));
    EXPECT_EQ(f.Bar->ButtonNext()->SignAt(spCenter), saArrowRight);

    f.Bar->ButtonNext()->Click(); // two thirds of the width
    // 100 * 2 / 3 is cut down to 66, and the buttons move left by the same amount.
    EXPECT_EQ(f.Bar->ScrollOffset(), 66);
    EXPECT_EQ(f.Bar->Buttons().Items(0)->BoundsRect().x(), -66);
    ASSERT_NE(f.Bar->ButtonPrev(), nullptr);
    EXPECT_FALSE(f.Bar->ButtonPrev()->isHidden());

    f.Bar->SetScrollOffset(1000); // clamped to the extent
    // Five buttons of 50 make 250, of which 100 are visible, so the offset ends at 150 and the
    // forward arrow disappears.
    EXPECT_EQ(f.Bar->ScrollOffset(), 150);
    EXPECT_TRUE(f.Bar->ButtonNext()->isHidden());
    f.Bar->ButtonPrev()->Click();
    // One step back from the end: 150 - 66 = 84.
    EXPECT_EQ(f.Bar->ScrollOffset(), 84);
    f.Bar->SetScrollOffset(-5);
    EXPECT_EQ(f.Bar->ScrollOffset(), 0);

    // A vertical bar scrolls up and down.
    BarFixture v(40, 100);
    v.Bar->SetDirection(bdVertScrollable);
    for (int i = 0; i < 4; ++i)
        v.Add(30, 40);
    ASSERT_NE(v.Bar->ButtonNext(), nullptr);
    EXPECT_EQ(v.Bar->ButtonNext()->geometry(), QRect(12, 84, 16, 16));
    EXPECT_EQ(v.Bar->ButtonNext()->SignAt(spCenter), saArrowDown);
    v.Bar->SetScrollOffset(1000);
    // Four buttons of 40 make 160, less the 100 visible.
    EXPECT_EQ(v.Bar->ScrollOffset(), 60);
}

TEST(ButtonsControl, GroupsAndActions)
{
    BarFixture f;
    TDifButton *a = f.Add(20), *b = f.Add(20), *c = f.Add(20);
    TCustomAction action(QStringLiteral("Фильтр"));
    action.setCheckable(true);
    action.SetGroupIndex(1);
    // Linking hands the action's caption and group index to the button, which puts a in the same
    // group as b.
    a->SetAction(&action);
    EXPECT_EQ(a->Caption(), QStringLiteral("Фильтр"));
    EXPECT_EQ(a->GroupIndex(), 1);
    b->SetGroupIndex(1);
    // A group of its own, to show that clicks in group 1 leave it checked.
    c->SetGroupIndex(2);
    c->SetChecked(true);

    a->Click(); // the action runs and checks itself, and the button with it
    EXPECT_TRUE(action.isChecked());
    EXPECT_TRUE(a->Checked());
    b->Click();
    EXPECT_TRUE(b->Checked());
    EXPECT_FALSE(a->Checked());
    EXPECT_FALSE(action.isChecked()); // a linked custom action is unchecked too
    EXPECT_TRUE(c->Checked());
    b->Click();
    EXPECT_TRUE(b->Checked()); // no AllowAllUp: stays down
    a->SetAllowAllUp(true);    // shared by the whole group
    EXPECT_TRUE(b->AllowAllUp());
    b->Click();
    EXPECT_FALSE(b->Checked());

    TDifButton *plain = f.Add(20);
    plain->SetChecked(true);
    // A button outside any group cannot be checked; the call is ignored.
    EXPECT_FALSE(plain->Checked());
    plain->SetEnabled(false);
    int clicks = 0;
    plain->OnClick = [&](TDifButton *) { ++clicks; };
    // Click does nothing on a disabled button, even when called from code.
    plain->Click();
    EXPECT_EQ(clicks, 0);

    // Action changes follow while the button shows the action's value.
    action.setText(QStringLiteral("Отбор"));
    EXPECT_EQ(a->Caption(), QStringLiteral("Отбор"));
    // From here the caption differs from the action's text, which cuts the link for this property:
    // the next setText no longer reaches the button.
    a->SetCaption(QStringLiteral("Своё"));
    action.setText(QStringLiteral("Ещё"));
    EXPECT_EQ(a->Caption(), QStringLiteral("Своё"));
}

TEST(ButtonsControl, SizeLimitsKeepMinimumBelowMaximum)
{
    BarFixture f;
    TDifButton *b = f.AddFlexible(0);
    b->SetMinWidth(40);
    // The setter called last wins and moves the other limit: the minimum goes from 40 to 30.
    b->SetMaxWidth(30); // pulls the minimum down
    EXPECT_EQ(b->MinWidth(), 30);
    b->SetMinHeight(50); // pushes the maximum up
    // The minimum of 50 is pulled down to 20; the next call then raises the maximum to 25.
    b->SetMaxHeight(20);
    EXPECT_EQ(b->MinHeight(), 20);
    b->SetMinHeight(25);
    EXPECT_EQ(b->MaxHeight(), 25);
    // Both ranges have closed to a single value, so the 16 x 16 image has no say in the size.
    EXPECT_EQ(b->OriginalSize(), QPoint(30, 25));
}

TEST(ButtonsControl, MouseClicksHotButtonsAndDropDownMenus)
{
    BarFixture f;
    // The first button covers x 0..29 and the second 30..59, so the points at 5 and 35 hit one
    // each.
    TDifButton *a = f.Add(30), *b = f.Add(30);
    QStringList clicks;
    f.Bar->OnButtonClick = [&](QObject *, TDifButton *AButton) {
        clicks << QString::number(AButton->Index());
    };
    Move(f.Bar, {5, 5}, false);
    EXPECT_EQ(f.Bar->HotButton(), a);
    Press(f.Bar, {5, 5});
    Release(f.Bar, {5, 5});
    EXPECT_EQ(clicks, QStringList({"0"}));

    // Leaving the button before releasing fires nothing.
    Press(f.Bar, {5, 5});
    Move(f.Bar, {35, 5}, true);
    Release(f.Bar, {35, 5});
    EXPECT_EQ(clicks, QStringList({"0"}));
    // The release outside must also clear the pressed look, not merely skip the click.
    EXPECT_EQ(a->State(), TPainterClientStates());
    Move(f.Bar, {35, 5}, false);
    EXPECT_EQ(f.Bar->HotButton(), b);
    EXPECT_EQ(a->State(), TPainterClientStates());

    QMenu menu;
    menu.addAction(QStringLiteral("Пункт"));
    b->SetDropdownMenu(&menu);
    b->SetStyle(bsButtonWithDropDown);
    EXPECT_EQ(b->PainterClient()->GetSignAt(spRight), saArrowDown);
    QPoint shownAt;
    bool modeWhileShown = false;
    // The menu opens on the press, and this handler closes it at once, so Press returns with
    // everything finished. The dropdown mode has to be read in here because it is off again
    // afterwards.
    TPopupMenuHandler old = SetPopupMenuHandler([&](QMenu *AMenu, const QPoint &APos) {
        shownAt = APos;
        modeWhileShown = f.Bar->DropdownMode();
        Q_EMIT AMenu->aboutToHide();
    });
    Press(f.Bar, {35, 5});
    SetPopupMenuHandler(old);
    EXPECT_TRUE(modeWhileShown);
    // The menu hangs from the button's lower left corner, (30, 20) in the bar, passed in screen
    // coordinates.
    EXPECT_EQ(shownAt, f.Bar->mapToGlobal(QPoint(30, 20)));
    EXPECT_FALSE(f.Bar->DropdownMode());
    EXPECT_EQ(f.Bar->LastDropDownMenuButton(), b);
    // Closing leaves no button hot or pressed; only LastDropDownMenuButton still remembers which
    // one opened the menu.
    EXPECT_EQ(f.Bar->HotButton(), nullptr);
    EXPECT_EQ(b->State(), TPainterClientStates());
}

TEST(ButtonsControl, KeyboardMovesTheFocusedButton)
{
    BarFixture f;
    f.Bar->SetTabStop(true);
    TDifButton *a = f.Add(20);
    // The separator and the hidden button below stand in the way on purpose: arrow keys have to
    // step over both.
    f.Bar->Buttons().AddSeparator();
    TDifButton *b = f.Add(20);
    TDifButton *hidden = f.Add(20);
    hidden->SetVisible(false);
    TDifButton *c = f.Add(20);
    f.Form.show();
    QApplication::setActiveWindow(&f.Form);
    // setFocus does nothing on a widget that already has the focus. Clearing it first makes sure
    // that a focus event with the Tab reason arrives.
    f.Bar->clearFocus();
    f.Bar->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(f.Bar->FocusedButton(), a);
    EXPECT_TRUE(a->PainterClient()->Focused());
    EXPECT_FALSE(f.Bar->EnteredByMouse());
    ButtonsControlSendKey(f.Bar, Qt::Key_Right);
    EXPECT_EQ(f.Bar->FocusedButton(), b);
    // In a horizontal bar Down moves forward just like Right.
    ButtonsControlSendKey(f.Bar, Qt::Key_Down);
    EXPECT_EQ(f.Bar->FocusedButton(), c);
    ButtonsControlSendKey(f.Bar, Qt::Key_Right); // nothing further: stays
    EXPECT_EQ(f.Bar->FocusedButton(), c);
    ButtonsControlSendKey(f.Bar, Qt::Key_Home);
    EXPECT_EQ(f.Bar->FocusedButton(), a);
    ButtonsControlSendKey(f.Bar, Qt::Key_End);
    EXPECT_EQ(f.Bar->FocusedButton(), c);
    int clicks = 0;
    c->OnClick = [&](TDifButton *) { ++clicks; };
    ButtonsControlSendKey(f.Bar, Qt::Key_Return);
    ButtonsControlSendKey(f.Bar, Qt::Key_Space);
    // Return and Space click once each, and the click goes to the focused button.
    EXPECT_EQ(clicks, 2);
    EXPECT_FALSE(a->PainterClient()->Focused());
}

TEST(ButtonsControl, HintsComeFromTheButtonUnderThePointer)
{
    BarFixture f;
    TDifButton *a = f.Add(30), *b = f.Add(30);
    a->SetHint(QStringLiteral("Добавить запись"));
    b->SetCaption(QStringLiteral("&Удалить"));
    // Kept between calls, so a stale text would show: the empty result for the second button
    // proves that the handler ran again and was given an empty hint.
    THintInfo shown;
    f.Bar->OnShowHint = [&](QObject *, bool &, THintInfo &AInfo) { shown = AInfo; };
    auto hintAt = [&](QPoint APos) {
        QHelpEvent e(QEvent::ToolTip, APos, f.Bar->mapToGlobal(APos));
        QApplication::sendEvent(f.Bar, &e);
        return shown.HintStr;
    };
    EXPECT_EQ(hintAt({5, 5}), QStringLiteral("Добавить запись"));
    EXPECT_EQ(shown.CursorRect, a->BoundsRect());
    // A caption alone gives no hint until the option below allows it.
    EXPECT_EQ(hintAt({35, 5}), QString());
    f.Bar->SetOptions(bcoAllowHintsFromCaptions);
    // The mnemonic mark is removed from a caption used as a hint.
    EXPECT_EQ(hintAt({35, 5}), QStringLiteral("Удалить"));
    // Runs after the text has been chosen, so it can extend the caption's hint.
    f.Bar->OnGetButtonHint = [](QObject *, TDifButton *, QString &AHint) { AHint += "!"; };
    EXPECT_EQ(hintAt({35, 5}), QStringLiteral("Удалить!"));
}

TEST(ButtonsControl, PaintsButtonsSeparatorsAndSpacing)
{
    BarFixture f(100, 20);
    f.Bar->Background().SetFillKind(fkSolid);
    f.Bar->Background().SetFillColor(clWhite);
    f.Styler.Styles().Adapt().SetFillKind(fkSolid);
    f.Styler.Styles().Adapt().SetFillColor(clBlue);
    f.Styler.Styles().Checked().SetFillKind(fkSolid);
    f.Styler.Styles().Checked().SetFillColor(clRed);
    // The first button covers 0..19, the gap 20..25 and the second button 26..45.
    f.Bar->SetSpacing(6);
    f.Bar->SetOptions(bcoPaintSpacingAsSeparator);
    TDifButton *a = f.Add(20), *b = f.Add(20);
    a->SetGroupIndex(1);
    // The second button needs a group to be checkable, and a different one so that the two stay
    // independent.
    b->SetGroupIndex(2);
    auto render = [&] {
        QImage image(100, 20, QImage::Format_RGB32);
        // A colour that no style uses, so an unpainted pixel would stand out.
        image.fill(Qt::magenta);
        f.Bar->render(&image);
        return image;
    };
    QImage image = render();
    EXPECT_EQ(Pixel(image, 10, 10), QColor(Qt::blue));
    // The spacing band 20..26 shrunk by 2: an etched line at 22 and 23.
    EXPECT_EQ(Pixel(image, 22, 10), ToQColor(clBtnShadow));
    EXPECT_EQ(Pixel(image, 23, 10), ToQColor(clBtnHighlight));
    // Past the last button only the bar's background shows.
    EXPECT_EQ(Pixel(image, 60, 10), QColor(Qt::white));

    b->SetChecked(true);
    f.Bar->SetOptions(bcoPaintSpacingAsSeparator | bcoCheckedEmptySpacing);
    image = render();
    EXPECT_EQ(Pixel(image, 30, 10), QColor(Qt::red));
    EXPECT_EQ(Pixel(image, 22, 10), QColor(Qt::white)); // no line next to a checked button
}

TEST(ButtonsControl, SizeGripOnlyInTheCornerOfASizeableForm)
{
    BarFixture f;
    f.Form.resize(300, 200);
    // The bar's lower right corner meets the form's: 100 + 200 = 300 and 160 + 40 = 200.
    f.Bar->setGeometry(100, 160, 200, 40);
    EXPECT_TRUE(f.Bar->SizeGripRect().isEmpty()); // not asked for
    f.Bar->SetOptions(bcoSizeGrip);
    const QRect grip = f.Bar->SizeGripRect();
    EXPECT_FALSE(grip.isEmpty());
    EXPECT_EQ(grip.bottomRight(), QPoint(199, 39));
    // Ten pixels to the left the bar ends at 290, no longer in the corner, and the grip goes.
    f.Bar->setGeometry(90, 160, 200, 40);
    EXPECT_TRUE(f.Bar->SizeGripRect().isEmpty());
    // Back in the corner first, so that only the fixed size can explain the missing grip.
    f.Bar->setGeometry(100, 160, 200, 40);
    f.Form.setFixedSize(300, 200);
    EXPECT_TRUE(f.Bar->SizeGripRect().isEmpty());
}

TEST(ButtonsControl, RemovedButtonsLeaveNoDanglingReferences)
{
    BarFixture f;
    TDifButton *a = f.Add(30);
    f.Add(30);
    // Makes the bar hold a reference to the button that is about to be deleted.
    Move(f.Bar, {5, 5}, false);
    EXPECT_EQ(f.Bar->HotButton(), a);
    f.Bar->Buttons().Delete(0);
    EXPECT_EQ(f.Bar->HotButton(), nullptr);
    EXPECT_EQ(f.Bar->Buttons().Items(0)->BoundsRect().x(), 0);
    // Grows from the one remaining button by adding new ones; a negative count is taken as zero
    // and removes them all.
    f.Bar->Buttons().SetCount(4);
    EXPECT_EQ(f.Bar->Buttons().Count(), 4);
    f.Bar->Buttons().SetCount(-1);
    EXPECT_EQ(f.Bar->Buttons().Count(), 0);
    // Arranging an empty bar must still succeed.
    EXPECT_TRUE(f.Bar->Arrange());
}

/*
 * Checks the combo edit on two levels: its rule functions are called directly with tables of
 * inputs and wanted results, and live controls are driven with synthetic key and mouse events. The
 * tests of the drop-down list build a shown form with a focused edit, send events through small
 * helpers, then read back the text, caret, list rows and callback counters. Those helpers deliver
 * events synchronously, so the outcome can be read on the next line, while a focus change is
 * followed by a run of the event loop. The masked-edit tests at the end find their click points by
 * asking Qt where each pixel puts the caret.
 */
#include "controls/widgets/baComEdit.h"
#include "controls/images/baImageList.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>

namespace
{

// Sends a full press and release. AAccepted receives the state of the press alone, which tells
// whether the control used the key or left it for others, such as a dialog's default button.
void Key(QWidget *AWidget, int AKey, Qt::KeyboardModifiers AMods = Qt::NoModifier,
         const QString &AText = QString(), bool *AAccepted = nullptr)
{
    QKeyEvent press(QEvent::KeyPress, AKey, AMods, AText);
    // A Qt event starts out accepted, so without this a key that no handler touched would look as
    // if the control had taken it.
    press.setAccepted(false);
    QApplication::sendEvent(AWidget, &press);
    if (AAccepted)
        *AAccepted = press.isAccepted();
    QKeyEvent release(QEvent::KeyRelease, AKey, AMods, AText);
    QApplication::sendEvent(AWidget, &release);
}

void Type(QWidget *AWidget, const QString &AText)
{
    // Qt's key codes for Latin letters equal the upper-case character codes, while the event's
    // text carries the character as typed: 'p' is sent as the key P with the text "p".
    for (QChar c : AText)
        Key(AWidget, c.toUpper().unicode(), Qt::NoModifier, QString(c));
}

void ComEditMouse(QWidget *AWidget, QEvent::Type AType, QPoint APos)
{
    // The buttons argument is the state after the event, so a release reports no button held,
    // although the button that caused it is still named as the left one.
    QMouseEvent e(AType, APos, AWidget->mapToGlobal(APos), Qt::LeftButton,
                  AType == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                  Qt::NoModifier);
    QApplication::sendEvent(AWidget, &e);
}

void Click(QWidget *AWidget, QPoint APos)
{
    ComEditMouse(AWidget, QEvent::MouseButtonPress, APos);
    ComEditMouse(AWidget, QEvent::MouseButtonRelease, APos);
}

QStringList Rows(const TComEdit &AEdit)
{
    QStringList rows;
    // The list pointer may be null, so it is tested in the loop condition; an edit without a list
    // gives no rows instead of a crash.
    for (int i = 0; AEdit.PopupList() && i < AEdit.PopupList()->count(); ++i)
        rows << AEdit.PopupList()->item(i)->text();
    return rows;
}

// A shown form with a focused combo edit and a second control.
struct Form {
    // Both edits are created before the window is shown, so they appear with it. A widget has the
    // focus only in an active window, hence the activation before setFocus and the run of the
    // event loop that lets both take effect.
    Form()
    {
        Window.resize(300, 200);
        Edit = new TComEdit(&Window);
        Edit->setGeometry(10, 10, 150, 24);
        Other = new QLineEdit(&Window);
        Other->setGeometry(10, 60, 150, 24);
        Window.show();
        Window.activateWindow();
        Edit->setFocus();
        QApplication::processEvents();
    }
    // Owns both edits as their parent, so the two pointers below are valid as long as the form is
    // and must not be deleted.
    QWidget Window;
    TComEdit *Edit;
    QLineEdit *Other;
};

} // namespace

TEST(ComEditRules, Filtering)
{
    const QStringList items{"Apple", "Apricot", "apex", "Banana"};
    struct Case {
        const char *Text;
        TComEditItemsFilterMethod Method;
        // Matching anywhere in the item also drops the case check: "AP" then finds all three
        // ap-items, while at the start of the item "Ap" finds Apple and Apricot and "ap" finds
        // only apex.
        bool Substring;
        // Positions in the unfiltered items, in their order, and not rows of the shortened list.
        QList<int> Want;
        bool Close;
        int Row;
    };
    const Case cases[] = {
        {"Ap", ifmByText, false, {0, 1}, false, 0},
        {"ap", ifmByText, false, {2}, false, 0},
        {"AP", ifmByText, true, {0, 1, 2}, false, 0},
        {"an", ifmByText, true, {3}, false, 0},
        {"", ifmByText, false, {0, 1, 2, 3}, false, 0},
        {"apricot", ifmByText, true, {1}, false, 0},
        {"Apricot", ifmByText, false, {1}, true, 0}, // the only item equals the text
        {"x", ifmByText, false, {}, true, 0},
        {"x", ifmNone, false, {0, 1, 2, 3}, false, 0},
        {"banana", ifmNone, false, {0, 1, 2, 3}, false, 3}, // the row ignores case
        {"Ap", ifmByTypingWord, false, {0, 1}, false, 0},
        {"APPLE", ifmByText, true, {0}, false, 0}, // equal only ignoring case: stays
    };
    for (const Case &c : cases) {
        const TComEditFilter f =
            FilterComEditItems(items, QString::fromUtf8(c.Text), c.Method, c.Substring);
        EXPECT_EQ(f.Indexes, c.Want) << c.Text;
        EXPECT_EQ(f.Close, c.Close) << c.Text;
        // The row is compared only for a list that stays open, so the 0 in the closing cases of
        // the table has no meaning.
        if (!f.Close) {
            EXPECT_EQ(f.SelectedRow, c.Row) << c.Text;
        }
    }
}

TEST(ComEditRules, WordsStepsRowsAndPlaces)
{
    struct WordCase {
        const char *Text;
        int Caret, Start, End;
    };
    // Start is the first character of the word and End is one past its last. A caret on either
    // edge still belongs to the word, so 4 and 7 both give "two" (4 to 7). Between the two spaces
    // of "one  three" there is no word, and the span is empty at the caret.
    for (const WordCase &c : std::initializer_list<WordCase>{
             {"one two three", 5, 4, 7},
             {"one two three", 4, 4, 7},
             {"one two three", 7, 4, 7},
             {"one two three", 0, 0, 3},
             {"one  three", 4, 4, 4},
             {"", 0, 0, 0},
         }) {
        const TTextSpan s = WordAtCaret(QString::fromUtf8(c.Text), c.Caret);
        EXPECT_EQ(s.Start, c.Start) << c.Text << c.Caret;
        EXPECT_EQ(s.End, c.End) << c.Text << c.Caret;
    }

    const QStringList items{"a", "b", "c"};
    // The current item is found ignoring case, so "B" steps down to row 2. Stepping stops at both
    // ends without wrapping, a text that is not among the items goes to row 0 in either direction,
    // and an empty list gives -1.
    EXPECT_EQ(StepComEditItem(items, "B", true), 2);
    EXPECT_EQ(StepComEditItem(items, "c", true), 2);
    EXPECT_EQ(StepComEditItem(items, "b", false), 0);
    EXPECT_EQ(StepComEditItem(items, "a", false), 0);
    EXPECT_EQ(StepComEditItem(items, "zz", true), 0);
    EXPECT_EQ(StepComEditItem(items, "zz", false), 0);
    EXPECT_EQ(StepComEditItem({}, "a", true), -1);

    // The arguments are the count of all items, the count left by the filter, and whether the
    // height follows the filter. With 40 items of which 3 are left, the list keeps its maximum of
    // 12 rows, or shrinks to 3 when it follows.
    EXPECT_EQ(ComEditRowsShown(40, 3, false), 12);
    EXPECT_EQ(ComEditRowsShown(40, 3, true), 3);
    EXPECT_EQ(ComEditRowsShown(5, 5, false), 5);
    EXPECT_EQ(ComEditRowsShown(0, 0, false), 0);

    const QRect screen(0, 0, 800, 600);
    struct PlaceCase {
        QRect Edit;
        QSize List;
        QRect Want;
    };
    // The list overlaps the last pixel row of the edit when it opens below: 100 + 24 - 1 = 123.
    // For the edit at 376 that gives 399, and 399 + 200 = 599 fits a screen 600 high, but 399 +
    // 202 = 601 does not, so the list moves up to 376 - 202 = 174. Above, it is cut at the top of
    // the screen: only 150 of 500 pixels remain over an edit at 150.
    for (const PlaceCase &c : std::initializer_list<PlaceCase>{
             {{100, 100, 150, 24}, {150, 200}, {100, 123, 150, 200}}, // below
             {{100, 500, 150, 24}, {150, 200}, {100, 300, 150, 200}}, // above
             {{100, 150, 150, 24}, {150, 500}, {100, 0, 150, 150}},   // clipped above
             {{100, 376, 150, 24}, {150, 202}, {100, 174, 150, 202}},
             {{100, 376, 150, 24}, {150, 200}, {100, 399, 150, 200}}, // just fits
         })
        EXPECT_EQ(PlaceComEditList(c.Edit, c.List, screen), c.Want) << c.Edit.top();
}

TEST(ComEditRules, EditMasksBecomeInputMasks)
{
    struct Case {
        const char *Mask, *Want;
    };
    // The two mask languages use the digits the other way round: an edit mask's 0 (required digit)
    // becomes Qt's 9, and its 9 (optional digit) becomes Qt's 0. The leading '!' is dropped, '/'
    // turns into a dot, and "<>" becomes Qt's '!', which ends case conversion. Letters that are
    // plain text in an edit mask but special to Qt, such as N and D, must come out escaped. The
    // blank character follows the last semicolon, and an empty mask stays entirely empty.
    const Case cases[] = {
        {"!99/99/0000;1;_", "00.00.9999;_"},
        {"00:00;1;_", "99:99;_"},
        {"000-000; ", "999-999;_"},
        {"000-000;0;*", "999-999;*"},
        {"LlAaCc#", "AaNnXx#;_"},
        {">L<l<>c", ">A<a!x;_"},
        {"\\A\\00", "\\A\\09;_"},
        {"+7 (000) 000-00-00;1;_", "+7 (999) 999-99-99;_"},
        {"ND_0", "\\N\\D 9;_"},
        {"", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(EditMaskToInputMask(QString::fromUtf8(c.Mask)).toStdString(), c.Want) << c.Mask;

    TComEdit edit;
    // The edit keeps the mask as it was given next to the converted one, so reading the property
    // back does not return Qt's form.
    edit.SetEditMask(QStringLiteral("!99/99/0000;1;_"));
    EXPECT_EQ(edit.inputMask(), QStringLiteral("00.00.9999;_"));
    EXPECT_EQ(edit.EditMask(), QStringLiteral("!99/99/0000;1;_"));
}

TEST(ComEdit, TypingOpensTheFilteredListAndEnterTakesTheRow)
{
    Form f;
    TComEdit &e = *f.Edit;
    e.SetItems({"Apple", "Apricot", "Banana"});
    e.SetOptions(eoDropDownByTyping);
    int selectedIndex = -1, closed = 0;
    // The callback receives the chosen text by reference before it reaches the edit, so what it
    // appends is part of the result: "Apricot" arrives as "Apricot!".
    e.OnDropDownItemSelected = [&](TCustomComEdit *, QString &AText, int AIndex) {
        selectedIndex = AIndex;
        AText += QStringLiteral("!");
    };
    e.OnCloseUp = [&](TCustomComEdit *) { ++closed; };

    Type(&e, QStringLiteral("Ap"));
    ASSERT_TRUE(e.DroppedDown());
    EXPECT_EQ(Rows(e), (QStringList{"Apple", "Apricot"}));
    EXPECT_EQ(e.PopupList()->currentRow(), 0);
    EXPECT_TRUE(e.hasFocus()); // the list never takes the focus
    EXPECT_TRUE(e.PopupList()->isWindow());
    Key(&e, Qt::Key_Down); // goes to the list
    EXPECT_EQ(e.PopupList()->currentRow(), 1);
    EXPECT_EQ(e.text(), QStringLiteral("Ap"));
    bool accepted = false;
    // The list must accept this Enter; otherwise the same key press would go on to the dialog and
    // trigger its default button while the user is only choosing a row.
    Key(&e, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"), &accepted);
    EXPECT_TRUE(accepted);
    EXPECT_FALSE(e.DroppedDown());
    EXPECT_EQ(selectedIndex, 1);
    EXPECT_EQ(e.text(), QStringLiteral("Apricot!"));
    EXPECT_EQ(e.selectedText(), e.text());
    EXPECT_EQ(closed, 1);

    // Enter with the list closed is left to the dialog.
    Key(&e, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"), &accepted);
    EXPECT_FALSE(accepted);
}

TEST(ComEdit, TheFilterOpensAndClosesTheList)
{
    Form f;
    TComEdit &e = *f.Edit;
    e.SetItems({"Apple", "Banana"});
    e.SetOptions(eoDropDownByTyping);
    // "B" alone matches Banana and opens the list; the "x" after it leaves no match and closes it
    // again, so only the state after both keys is checked.
    Type(&e, QStringLiteral("Bx"));
    EXPECT_FALSE(e.DroppedDown()); // no item starts with the text
    e.clear();
    Type(&e, QStringLiteral("Banan"));
    ASSERT_TRUE(e.DroppedDown());
    EXPECT_EQ(Rows(e), QStringList{"Banana"});
    Type(&e, QStringLiteral("a")); // the only item left equals the text
    EXPECT_FALSE(e.DroppedDown());
    EXPECT_EQ(e.text(), QStringLiteral("Banana"));

    e.clear();
    Type(&e, QStringLiteral("B"));
    ASSERT_TRUE(e.DroppedDown());
    Type(&e, QStringLiteral("z")); // the last matching item disappears
    EXPECT_FALSE(e.DroppedDown());
}

TEST(ComEdit, DelayedTypingFiresOnceAfterThePause)
{
    Form f;
    TComEdit &e = *f.Edit;
    int fired = 0;
    e.OnDelayedTyping = [&](TCustomComEdit *) { ++fired; };
    Type(&e, QStringLiteral("abc"));
    // The timer is made when it is first needed, so the pointer is checked before use.
    ASSERT_NE(e.DelayedTypingTimer(), nullptr);
    EXPECT_TRUE(e.DelayedTypingTimer()->isActive());
    EXPECT_EQ(e.DelayedTypingTimer()->interval(), 550);
    EXPECT_EQ(fired, 0);
    // Calls the timer's handler directly instead of waiting 550 ms. The handler has to stop the
    // timer as well, or the callback would come again after each further interval.
    e.DelayedTypingTimerTimer();
    EXPECT_EQ(fired, 1);
    EXPECT_FALSE(e.DelayedTypingTimer()->isActive());

    // Enter is not typing, nor is text set by code after it.
    Key(&e, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    e.setText(QStringLiteral("set by code"));
    EXPECT_FALSE(e.DelayedTypingTimer()->isActive());
}

TEST(ComEdit, TheButtonShowsEveryItemWithTheTextsRowSelected)
{
    Form f;
    TComEdit &e = *f.Edit;
    QStringList items;
    // Numbers are padded to two digits, so "item 3" is the start of exactly ten items, 30 to 39,
    // and does not match "item 03".
    for (int i = 0; i < 40; ++i)
        items << QStringLiteral("item %1").arg(i, 2, 10, QLatin1Char('0'));
    e.SetItems(items);
    e.SetEditKind(ekDropDownItems);
    e.setText(QStringLiteral("ITEM 07"));
    ASSERT_TRUE(e.ButtonVisible());
    Click(&e, e.ButtonRect().center());
    ASSERT_TRUE(e.DroppedDown());
    EXPECT_EQ(e.PopupList()->count(), 40);
    EXPECT_EQ(e.PopupList()->currentRow(), 7);
    // Repeats the control's own row height, the font's height plus 2 pixels; the two must change
    // together. The frame is counted on both sides.
    const int rowHeight = QFontMetrics(e.font()).height() + 2;
    const int frame = 2 * e.PopupList()->frameWidth();
    EXPECT_EQ(e.PopupList()->height(), 12 * rowHeight + frame);
    EXPECT_EQ(e.PopupList()->width(), e.width() + frame);
    EXPECT_EQ(e.PopupList()->geometry().top(), e.mapToGlobal(QPoint(0, 0)).y() + e.height() - 1);

    // Typing filters: the height stays at 12 rows unless it follows the items.
    e.setCursorPosition(int(e.text().size()));
    // While the list is open, text set by code filters it as well. Ten items match here, yet the
    // height stays at 12 rows because it is based on all 40 items.
    e.setText(QStringLiteral("item 3"));
    EXPECT_EQ(e.PopupList()->count(), 0 + 10);
    e.setText(QStringLiteral("item 0"));
    EXPECT_EQ(e.PopupList()->height(), 12 * rowHeight + frame);
    e.SetOptions(eoDropDownAutoHeight);
    e.setText(QStringLiteral("item 3"));
    // Ten items match again, and with the automatic height on, the list now shrinks to exactly 10
    // rows.
    e.setText(QStringLiteral("item 1"));
    EXPECT_EQ(e.PopupList()->height(), 10 * rowHeight + frame);

    Click(&e, e.ButtonRect().center()); // the button closes it again, without a choice
    EXPECT_FALSE(e.DroppedDown());
    EXPECT_EQ(e.text(), QStringLiteral("item 1"));
}

TEST(ComEdit, ChoosingByTypingWordReplacesTheWordOnly)
{
    Form f;
    TComEdit &e = *f.Edit;
    e.SetItems({"two", "twelve", "ten"});
    e.SetItemsFilterMethod(ifmByTypingWord);
    e.setText(QStringLiteral("one tw three"));
    // setText leaves the caret at the end, so it is placed afterwards. Position 5 lies inside "tw"
    // (4 to 6), and that word alone is the filter: two and twelve match, ten does not.
    e.setCursorPosition(5);
    e.DropDown(ifmByTypingWord);
    ASSERT_TRUE(e.DroppedDown());
    EXPECT_EQ(Rows(e), (QStringList{"two", "twelve"}));
    e.PopupList()->setCurrentRow(1);
    // Closing with true takes the selected row. The word from 4 to 6 is replaced by the six
    // letters of "twelve", which puts the caret at 4 + 6 = 10, right behind the new word.
    e.CloseUp(true);
    EXPECT_EQ(e.text(), QStringLiteral("one twelve three"));
    EXPECT_EQ(e.cursorPosition(), 10);
}

TEST(ComEdit, KeysWithTheListClosed)
{
    Form f;
    TComEdit &e = *f.Edit;
    e.SetItems({"a", "b", "c"});
    e.SetOptions(eoCollapsedSelectByArrows | eoDropDownByF4 | eoNoSelectAllByDropDownChoice);
    int typed = 0;
    e.OnDelayedTyping = [&](TCustomComEdit *) { ++typed; };
    e.setText(QStringLiteral("B"));
    // With the list closed the arrows change the text itself, one item at a time. "B" is found
    // ignoring case and gives way to "c"; the option against selecting all leaves the caret at the
    // end with nothing selected.
    Key(&e, Qt::Key_Down);
    EXPECT_EQ(e.text(), QStringLiteral("c"));
    EXPECT_EQ(e.cursorPosition(), 1);
    EXPECT_FALSE(e.hasSelectedText());
    Key(&e, Qt::Key_Down);
    EXPECT_EQ(e.text(), QStringLiteral("c"));
    // Three steps up from "c" give b, a and a again, since the first item is the end of the way.
    Key(&e, Qt::Key_Up);
    Key(&e, Qt::Key_Up);
    Key(&e, Qt::Key_Up);
    EXPECT_EQ(e.text(), QStringLiteral("a"));
    // Text changed by the arrows does not count as typing. The timer may not exist at all at this
    // point, so the pointer is tested first.
    EXPECT_FALSE(e.DelayedTypingTimer() && e.DelayedTypingTimer()->isActive());

    Key(&e, Qt::Key_F4);
    EXPECT_TRUE(e.DroppedDown());
    // Alt+Down switches the list: it closes the one F4 opened and opens it again on the next
    // press. Escape then closes it without touching the text.
    Key(&e, Qt::Key_Down, Qt::AltModifier);
    EXPECT_FALSE(e.DroppedDown());
    Key(&e, Qt::Key_Down, Qt::AltModifier);
    EXPECT_TRUE(e.DroppedDown());
    Key(&e, Qt::Key_Escape);
    EXPECT_FALSE(e.DroppedDown());
    EXPECT_EQ(e.text(), QStringLiteral("a"));

    int clicks = 0;
    e.OnButtonClick = [&](TCustomComEdit *) { ++clicks; };
    // With an ellipsis button there is no list to open, so F4 and Ctrl+Enter each count as one
    // click on the button.
    e.SetEditKind(ekEllipsis);
    Key(&e, Qt::Key_F4);
    EXPECT_FALSE(e.DroppedDown());
    Key(&e, Qt::Key_Return, Qt::ControlModifier, QStringLiteral("\r"));
    EXPECT_EQ(clicks, 2);
}

TEST(ComEdit, ClicksElsewhereAndFocusLossCloseWithoutAChoice)
{
    Form f;
    TComEdit &e = *f.Edit;
    e.SetItems({"one", "two"});
    e.setText(QStringLiteral("x"));
    // Opening by code does not filter by the text: the list appears although "x" matches neither
    // item.
    e.SetDroppedDown(true);
    ASSERT_TRUE(e.DroppedDown());
    Click(f.Other, QPoint(2, 2));
    EXPECT_FALSE(e.DroppedDown());
    EXPECT_EQ(e.text(), QStringLiteral("x"));

    e.setFocus();
    e.SetDroppedDown(true);
    // An item view handles the mouse in its viewport, and visualItemRect is given in viewport
    // coordinates, so the click has to go there and not to the list widget.
    Click(e.PopupList()->viewport(),
          e.PopupList()->visualItemRect(e.PopupList()->item(1)).center());
    EXPECT_FALSE(e.DroppedDown()); // a click in the list takes its row
    EXPECT_EQ(e.text(), QStringLiteral("two"));

    e.SetDroppedDown(true);
    f.Other->setFocus();
    QApplication::processEvents();
    EXPECT_FALSE(e.DroppedDown());
    EXPECT_EQ(e.text(), QStringLiteral("two"));
}

TEST(ComEdit, ImageAndButtonTakeTheirMargins)
{
    Form f;
    TComEdit &e = *f.Edit;
    TImageList images(16, 16);
    images.Add(QImage(16, 16, QImage::Format_ARGB32));
    // The image takes a square place as wide as the edit's image area is high, but at least 18
    // pixels.
    const int side = qMax(e.ImageRect().height(), 18);
    e.SetImages(&images);
    EXPECT_EQ(e.textMargins(), QMargins(0, 0, 0, 0)); // no image index yet
    e.SetImageIndex(0);
    EXPECT_EQ(e.textMargins().left(), side);
    int imageClicks = 0;
    e.OnImageClick = [&](TCustomComEdit *) { ++imageClicks; };
    Click(&e, e.ImageRect().center());
    EXPECT_EQ(imageClicks, 1);

    // With both on the right, the button is outermost and the image ends one pixel before it, so
    // the right margin is the sum of the two. The button is hidden only while the edit has no
    // focus; without it the margin shrinks to the image's part.
    e.SetOptions(eoImageRight | eoHideButton);
    e.SetEditKind(ekEllipsis);
    EXPECT_TRUE(e.ButtonVisible()); // focused
    EXPECT_EQ(e.textMargins(), QMargins(0, 0, e.ButtonWidth() + side, 0));
    EXPECT_EQ(e.ImageRect().right(), e.ButtonRect().left() - 1);
    f.Other->setFocus();
    QApplication::processEvents();
    EXPECT_FALSE(e.ButtonVisible());
    EXPECT_EQ(e.textMargins(), QMargins(0, 0, side, 0));
    {
        // This list dies while the edit still uses it. The edit has to forget it and give the
        // margin back, or its next paint would use a dangling pointer.
        TImageList gone(16, 16);
        e.SetImages(&gone);
    }
    EXPECT_EQ(e.Images(), nullptr);
    EXPECT_EQ(e.textMargins(), QMargins(0, 0, 0, 0));
}

TEST(ComEdit, ItemsAreFilledOnFirstUse)
{
    TComEdit e;
    int asked = 0;
    // The callback itself calls Items(), so the edit must mark the items as initialised before
    // calling it; otherwise each call would ask again without end.
    e.OnInitItems = [&](TCustomComEdit *ASender) {
        ++asked;
        static_cast<TComEdit *>(ASender)->Items() << QStringLiteral("x");
    };
    EXPECT_EQ(e.Items().size(), 1);
    EXPECT_EQ(e.Items().size(), 1);
    EXPECT_EQ(asked, 1);
    TComEdit copied;
    copied.OnInitItems = [&](TCustomComEdit *) { ++asked; };
    // Setting the items counts as filling them, so the callback is not asked later and cannot add
    // to them.
    copied.SetItems({"a"});
    EXPECT_EQ(copied.Items(), QStringList{"a"});
    EXPECT_EQ(asked, 1);
}

// Where a click into a masked edit leaves the caret, by the place the click
// fell on: there within what was typed, past a literal onto the place after
// it, and beyond what was typed on the first free place.
TEST(ComEditRules, AClickOnALiteralGoesOnToTheNextPlace)
{
    // Clicked and Want are positions in the shown text, literals included. In "+7 (921) 555-12-34"
    // a click at 7 hits the bracket and passes the space too, which gives 9, and a click at 0
    // passes four literals to 4. There the 7 is a literal, while in the mask with "\\+9" it fills
    // a place, so a click at 0 stops at 1. In "31.12.____" a click at 8 falls back to 6, the first
    // free place.
    const struct {
        const char *EditMask, *Shown;
        int Clicked, Want;
    } cases[] = {
        {"!00\\.00\\.0000;1;_", "31.12.1980", 0, 0},
        {"!00\\.00\\.0000;1;_", "31.12.1980", 1, 1},
        {"!00\\.00\\.0000;1;_", "31.12.1980", 2, 3},
        {"!00\\.00\\.0000;1;_", "31.12.1980", 4, 4},
        {"!00\\.00\\.0000;1;_", "31.12.1980", 5, 6},
        {"!00\\.00\\.0000;1;_", "31.12.1980", 6, 6},
        {"!00\\.00\\.0000;1;_", "31.12.1980", 10, 10},
        {"!00\\.00\\.0000;1;_", "31.12.____", 5, 6},
        {"!00\\.00\\.0000;1;_", "31.12.____", 8, 6},
        {"!00\\.00\\.0000;1;_", "__.__.____", 5, 0},
        {"!90:00;1;_", "12:30", 2, 3},
        {"!90:00;1;_", "12:30", 5, 5},
        {"!00\\.00\\.0000 90:00;1;_", "31.12.1980 12:30", 10, 11},
        {"!00\\.00\\.0000 90:00;1;_", "31.12.1980 12:30", 13, 14},
        {"!\\(999\\)000-00-00;1;_", "(921)555-12-34", 0, 1},
        {"!\\(999\\)000-00-00;1;_", "(921)555-12-34", 4, 5},
        {"!\\(999\\)000-00-00;1;_", "(921)555-12-34", 8, 9},
        {"!\\(999\\)000-00-00;1;_", "(921)555-12-34", 14, 14},
        {"!\\+9\\(999\\)000-00-00;1;_", "+7(921)555-12-34", 0, 1},
        {"000\\-000\\-000 00;1;_", "123-456-789 01", 11, 12},
        {"+7 (000) 000-00-00;1;_", "+7 (921) 555-12-34", 0, 4},
        {"+7 (000) 000-00-00;1;_", "+7 (921) 555-12-34", 3, 4},
        {"+7 (000) 000-00-00;1;_", "+7 (921) 555-12-34", 7, 9},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MaskedClickCaret(EditMaskToInputMask(QString::fromUtf8(c.EditMask)),
                                   QString::fromUtf8(c.Shown), c.Clicked),
                  c.Want)
            << c.EditMask << " " << c.Shown << " at " << c.Clicked;
}

namespace
{

// The first x within the edit where a click puts Qt's caret at APlace, and
// the last (the left half of the character at APlace ends there).
int ComEditFirstX(QLineEdit &AEdit, int APlace)
{
    for (int x = 0; x < AEdit.width(); ++x)
        if (AEdit.cursorPositionAt(QPoint(x, AEdit.height() / 2)) == APlace)
            return x;
    // No visible pixel leads to that place, for example when the text is wider than the edit. The
    // caller checks for this before clicking.
    return -1;
}
int ComEditLastX(QLineEdit &AEdit, int APlace)
{
    for (int x = AEdit.width() - 1; x >= 0; --x)
        if (AEdit.cursorPositionAt(QPoint(x, AEdit.height() / 2)) == APlace)
            return x;
    return -1;
}

// Every literal of a filled masked edit clicked on its left and right half,
// the caret first at the text's start and at its end (Qt moves its caret
// off a literal toward where it came from): the caret stands on the place
// after the literal and a digit typed lands there.
void ComEditClickEveryLiteral(QLineEdit &AEdit, const QString &AFilled)
{
    const QString input = AEdit.inputMask();
    // A digit counts as a place and anything else as a literal, so this helper suits only masks
    // whose literals contain no digits.
    for (int p = 0; p < AFilled.size(); ++p) {
        if (AFilled[p].isDigit())
            continue;
        int next = p + 1;
        while (next < AFilled.size() && !AFilled[next].isDigit())
            ++next;
        // A literal at the very end has no place after it to go to.
        if (next >= AFilled.size())
            continue;
        for (const bool rightHalf : {false, true})
            for (const int before : {0, int(AFilled.size())}) {
                SCOPED_TRACE(input.toStdString() + " literal at " + std::to_string(p) +
                             (rightHalf ? " right half" : " left half") + " caret before at " +
                             std::to_string(before));
                // The text is set anew for each click, since the digit typed in the previous round
                // changed it; the click point is searched only after that.
                AEdit.setText(AFilled);
                AEdit.setCursorPosition(before);
                // Qt puts the caret before a character clicked on its left half and behind it on
                // the right half. So the last x that gives p lies on the left half of the literal,
                // and the first x that gives p + 1 on its right half.
                const int x = rightHalf ? ComEditFirstX(AEdit, p + 1) : ComEditLastX(AEdit, p);
                // A fatal assertion leaves only this helper: the rest of this mask is skipped and
                // the calling test goes on with the next one.
                ASSERT_GE(x, 0);
                QTest::mouseClick(&AEdit, Qt::LeftButton, Qt::NoModifier,
                                  QPoint(x, AEdit.height() / 2));
                EXPECT_EQ(AEdit.cursorPosition(), next);
                // The digit has to differ from the one already there, or overwriting it would not
                // show in the text.
                const QChar digit = AFilled[next] == u'7' ? u'4' : u'7';
                QTest::keyClicks(&AEdit, QString(digit));
                QString want = AFilled;
                want[next] = digit;
                EXPECT_EQ(AEdit.text().toStdString(), want.toStdString());
            }
    }
}

} // namespace

// A click on a literal of a filled masked edit (the dot before a date's year,
// a phone's bracket) puts the caret on the digit after it, however the
// caret stood before: typing 1975 over 31.12.1980 after a click on the dot
// before the year writes the year, not 31.11.9750.
TEST(ComEdit, AClickOnALiteralPutsTheCaretOnTheNextDigit)
{
    const struct {
        const char *EditMask, *Filled;
    } masks[] = {
        {"!00\\.00\\.0000;1;_", "31.12.1980"},
        {"!90:00;1;_", "12:30"},
        {"!00\\.00\\.0000 90:00;1;_", "31.12.1980 12:30"},
        {"!\\(999\\)000-00-00;1;_", "(921)555-12-34"},
        {"!\\+9\\(999\\)000-00-00;1;_", "+7(921)555-12-34"},
        {"000\\-000\\-000 00;1;_", "123-456-789 01"},
    };
    Form f;
    // Wide enough to show the longest text without scrolling, which the search for click points
    // relies on.
    f.Edit->resize(260, 24);
    for (const auto &m : masks) {
        f.Edit->SetEditMask(QString::fromUtf8(m.EditMask));
        ComEditClickEveryLiteral(*f.Edit, QString::fromUtf8(m.Filled));
    }
    f.Edit->SetEditMask({});

    // A plain line edit with a mask and the combo edit's click.
    QLineEdit *plain = f.Other;
    plain->resize(260, 24);
    // Installed once, before a mask is set: the click follows whatever input mask the edit has at
    // that moment. The masks below are in Qt's own form and need no conversion.
    InstallMaskedClickCaret(plain);
    const struct {
        const char *InputMask, *Filled;
    } plainMasks[] = {{"99:99", "12:30"}, {"00.00.0000", "31.12.1980"}};
    for (const auto &m : plainMasks) {
        plain->setInputMask(QString::fromUtf8(m.InputMask));
        ComEditClickEveryLiteral(*plain, QString::fromUtf8(m.Filled));
    }

    // Typed over as the receptionist does: the year goes into the year.
    f.Edit->SetEditMask(QStringLiteral("!00\\.00\\.0000;1;_"));
    for (const char *year : {"1975", "2001"}) {
        f.Edit->setText(QStringLiteral("31.12.1980"));
        // The caret starts at the end and the click falls on the left half of the dot at 5. The
        // four digits then fill places 6 to 9 and leave the day and month as they were.
        f.Edit->setCursorPosition(10);
        QTest::mouseClick(f.Edit, Qt::LeftButton, Qt::NoModifier,
                          QPoint(ComEditLastX(*f.Edit, 5), f.Edit->height() / 2));
        QTest::keyClicks(f.Edit, QString::fromUtf8(year));
        EXPECT_EQ(f.Edit->text(), QStringLiteral("31.12.") + QString::fromUtf8(year));
    }
}

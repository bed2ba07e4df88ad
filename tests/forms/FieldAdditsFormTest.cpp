// The extras dialog of a field: reading and writing the "Addits" knot, the
// main value by phone format, rows added and deleted, the emptied phone edit
// and the question on closing.
#include "base/knots/cuKnot.h"
#include "controls/widgets/baComEdit.h"
#include "controls/widgets/baPlatform.h"
#include "forms/pickers/unFieldAdditsForm.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// The Notes of the root belong to the main value, which itself is not in the text. The items are
// the extra rows: one number with a country code and a comment, one without either.
const QString AdditsThree = QStringLiteral(
    "<Addits Notes=\"мобильный\"><Item Value=\"+7(912)345-67-89\" Notes=\"работа\"/>"
    "<Item Value=\"(343)222-33-44\" Notes=\"\"/></Addits>");

// Sends a key's press and release straight to the widget. sendEvent returns after the event is
// handled, so events on the stack are enough.
void AdditsType(QWidget *AWidget, int AKey)
{
    // Digit keys carry their character, as an edit inserts the text of the event: Key_0 + 7 gives
    // "7". Other keys, such as Backspace, carry none.
    const QString text =
        AKey >= Qt::Key_0 && AKey <= Qt::Key_9 ? QString(QChar(u'0' + (AKey - Qt::Key_0))) : QString();
    QKeyEvent press(QEvent::KeyPress, AKey, Qt::NoModifier, text);
    QApplication::sendEvent(AWidget, &press);
    QKeyEvent release(QEvent::KeyRelease, AKey, Qt::NoModifier);
    QApplication::sendEvent(AWidget, &release);
}

TEST(FieldAddits, TheDocumentRoundTrips)
{
    const TFieldAdditsDocument document = ReadFieldAdditsText(AdditsThree);
    EXPECT_EQ(document.MainNotes, QStringLiteral("мобильный"));
    ASSERT_EQ(document.Items.size(), 2);
    EXPECT_EQ(document.Items[0].Value, QStringLiteral("+7(912)345-67-89"));
    EXPECT_EQ(document.Items[1].Notes, QString());
    // An empty comment is still written; an empty main comment is not.
    TKnot knot;
    // The text is read back into a knot because a missing parameter and an empty one would both
    // read as an empty comment; HasParam tells them apart.
    knot.SetAsText(FieldAdditsText({}, {{QStringLiteral("1"), QString()}}));
    EXPECT_FALSE(knot.HasParam(QStringLiteral("Notes")));
    ASSERT_NE(knot.FirstKnot(), nullptr);
    EXPECT_TRUE(knot.FirstKnot()->HasParam(QStringLiteral("Notes")));
    // With no main comment and no rows the result is an empty string, not an empty knot.
    EXPECT_EQ(FieldAdditsText({}, {}), QString());
    // Not a knot: no rows; children of any name count.
    EXPECT_TRUE(ReadFieldAdditsText(QStringLiteral("junk")).Items.isEmpty());
    // The root is called A and its child B, so the row is found by its place and not by its name.
    EXPECT_EQ(ReadFieldAdditsText(QStringLiteral("<A><B Value=\"x\"/></A>")).Items.size(), 1);
}

TEST(FieldAddits, MainValueByFormat)
{
    // The short format gives bare digits, the extended one keeps the masked text. A mask without
    // digits counts as empty in both. Free text is kept whole if it has a digit, as "доб. 12", and
    // dropped if it has none.
    const struct {
        const char *Text;
        TPhoneFormat Format;
        const char *Value;
    } cases[] = {
        {"(912)345-67-89", pfRussiaShort, "9123456789"},
        {"()--", pfRussiaShort, ""},
        {"+7(912)345-67-89", pfExt, "+7(912)345-67-89"},
        {"+()--", pfExt, ""},
        {"звонить вечером", pfFree, ""},
        {"доб. 12", pfFree, "доб. 12"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FieldAdditsMainValue(QString::fromUtf8(c.Text), c.Format),
                  QString::fromUtf8(c.Value))
            << c.Text;
}

TEST(FieldAddits, ShortMainPhoneGivesDigitsExtrasTheirMaskedText)
{
    TFieldAdditsForm form;
    form.Initialize(fakPhone, false, QStringLiteral("Телефоны"), AdditsThree,
                    QStringLiteral("9123456789"), pfRussiaShort, QStringLiteral("Номер телефона"));
    // One row for the main value and two for the items of the text.
    ASSERT_EQ(form.Items().size(), 3u);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Телефоны"));
    EXPECT_EQ(form.Items()[0].ValueEdit->text(), QStringLiteral("(912)345-67-89"));
    // The text stores no formats, so each extra row takes its own from the look of its number:
    // "+7(912)..." gives pfExt, "(343)..." gives pfRussiaShort.
    EXPECT_EQ(form.Items()[1].PhoneFormat, pfExt);
    EXPECT_EQ(form.Items()[2].PhoneFormat, pfRussiaShort);
    EXPECT_EQ(form.Items()[0].NotesEdit->text(), QStringLiteral("мобильный"));
    // Filling the rows while loading must not count as the user's change, or closing an untouched
    // dialog would ask to save.
    EXPECT_FALSE(form.Changed());
    QString text, value;
    // The start value differs from the expected pfRussiaShort, so the check proves that GetResult
    // sets the format.
    TPhoneFormat format = pfFree;
    form.GetResult(text, value, format);
    EXPECT_EQ(value, QStringLiteral("9123456789"));
    EXPECT_EQ(format, pfRussiaShort);
    const TFieldAdditsDocument document = ReadFieldAdditsText(text);
    EXPECT_EQ(document.MainNotes, QStringLiteral("мобильный"));
    ASSERT_EQ(document.Items.size(), 2);
    // Extras keep their masked text, unlike the main value, because the mask is what their format
    // is read from the next time.
    EXPECT_EQ(document.Items[0].Value, QStringLiteral("+7(912)345-67-89"));
    EXPECT_EQ(document.Items[1].Value, QStringLiteral("(343)222-33-44"));
    EXPECT_EQ(document.Items[1].Notes, QString());
}

TEST(FieldAddits, DeletingEveryRowGivesNothing)
{
    TFieldAdditsForm form;
    form.Initialize(fakPhone, false, QStringLiteral("Телефоны"), AdditsThree,
                    QStringLiteral("9123456789"), pfRussiaShort, QStringLiteral("Номер телефона"));
    // The first row's delete makes the next row the main value.
    form.DeleteItem(0);
    QString text, value;
    TPhoneFormat format = pfRussiaShort;
    form.GetResult(text, value, format);
    // The row that moves up keeps its own format, so the main value is now the masked text and no
    // longer bare digits.
    EXPECT_EQ(format, pfExt);
    EXPECT_EQ(value, QStringLiteral("+7(912)345-67-89"));
    EXPECT_TRUE(form.Changed());
    // The rows after a deleted one move down, so deleting index 0 again and again empties the
    // list.
    while (!form.Items().empty())
        form.DeleteItem(0);
    form.GetResult(text, value, format);
    // The variables still hold the number and pfExt from the call above, so these checks also show
    // that an empty form overwrites them.
    EXPECT_EQ(value, QString());
    EXPECT_EQ(format, pfFree);
    EXPECT_EQ(text, QString());
}

TEST(FieldAddits, BackspaceUntilNoDigitEmptiesThePhone)
{
    TFieldAdditsForm form;
    // Even without any value the form opens with one row for the main value, so the added row has
    // index 1.
    form.Initialize(fakPhone, false, QStringLiteral("Телефоны"), {}, {}, pfRussiaShort,
                    QStringLiteral("Номер телефона"));
    form.AddClick();
    ASSERT_EQ(form.Items().size(), 2u);
    TComEdit *edit = form.Items()[1].ValueEdit;
    EXPECT_EQ(form.Items()[1].PhoneFormat, pfRussiaShort);
    edit->setFocus();
    for (int key : {Qt::Key_1, Qt::Key_2})
        AdditsType(edit, key);
    // Digits fill the mask from the left and its other signs stay: after 1 and 2 the row reads
    // "(12)--".
    EXPECT_EQ(form.RowText(1), QStringLiteral("(12)--"));
    AdditsType(edit, Qt::Key_Backspace);
    EXPECT_EQ(form.RowText(1), QStringLiteral("(1)--"));
    AdditsType(edit, Qt::Key_Backspace);
    // When the last digit goes, the row reads as empty and not as the bare mask "()--".
    EXPECT_EQ(form.RowText(1), QString());
    EXPECT_FALSE(edit->text().contains(u'1'));
    QString text, value;
    TPhoneFormat format = pfFree;
    form.GetResult(text, value, format);
    const TFieldAdditsDocument document = ReadFieldAdditsText(text);
    // The single item is the added row: it is stored although its value is empty, and the main row
    // is not among the items.
    ASSERT_EQ(document.Items.size(), 1);
    EXPECT_EQ(document.Items[0].Value, QString());
}

TEST(FieldAddits, ChoosingAFormatKeepsTheNumber)
{
    TFieldAdditsForm form;
    form.Initialize(fakPhone, false, QStringLiteral("Телефоны"), {}, QStringLiteral("9123456789"),
                    pfRussiaShort, QStringLiteral("Номер телефона"));
    TComEdit *edit = form.Items()[0].ValueEdit;
    EXPECT_EQ(edit->Items().size(), 5);
    EXPECT_EQ(edit->Items().last(), QStringLiteral("(свободная форма)"));
    // The format's enum value also serves as its index in the drop-down list, here and in the call
    // that follows.
    QString item = edit->Items()[pfFree];
    // A choice from the list is played in two steps: the handler gets the chosen item, then the
    // edit takes whatever the handler left in it. The edit must end up with the number, not with
    // the format's name.
    edit->OnDropDownItemSelected(edit, item, pfFree);
    edit->setText(item);
    EXPECT_EQ(form.Items()[0].PhoneFormat, pfFree);
    EXPECT_EQ(edit->text(), QStringLiteral("(912)345-67-89"));
    item = edit->Items()[pfRussiaShort];
    edit->OnDropDownItemSelected(edit, item, pfRussiaShort);
    edit->setText(item);
    EXPECT_EQ(edit->text(), QStringLiteral("(912)345-67-89"));
}

TEST(FieldAddits, ClosingAfterChangesAsks)
{
    // The Result of -1 in the Cancel row is a filler: the form stays open there and its result is
    // not checked.
    const struct {
        int Answer;
        bool Closed;
        int Result;
    } cases[] = {{mrYes, true, QDialog::Accepted},
                 {mrNo, true, QDialog::Rejected},
                 {mrCancel, false, -1}};
    for (const auto &c : cases) {
        TFieldAdditsForm form;
        form.Initialize(fakOther, false, QStringLiteral("Адреса"), {}, QStringLiteral("a"),
                        pfFree, QStringLiteral("Адрес"));
        QStringList asked;
        form.SetPromptSaveOnExit([&](const QString &AText) {
            asked << AText;
            return c.Answer;
        });
        // The form must really be shown, because the test tells a closed form from an open one by
        // isVisible.
        form.show();
        form.Items()[0].NotesEdit->setText(QStringLiteral("дом"));
        ASSERT_TRUE(form.Changed());
        form.close();
        EXPECT_EQ(asked, QStringList({"Сохранить изменения?"})) << c.Answer;
        EXPECT_EQ(form.isVisible(), !c.Closed) << c.Answer;
        if (c.Closed) {
            EXPECT_EQ(form.result(), c.Result) << c.Answer;
        }
        // After Cancel the form is still open with its changes. hide() puts it away without the
        // question that another close() would ask.
        form.hide();
    }
    // Without changes nothing is asked.
    TFieldAdditsForm form;
    form.Initialize(fakOther, false, QStringLiteral("Адреса"), {}, {}, pfFree, QString());
    bool asked = false;
    // The flag alone decides the test; the returned mrYes would matter only if the question were
    // wrongly asked.
    form.SetPromptSaveOnExit([&](const QString &) {
        asked = true;
        return mrYes;
    });
    form.show();
    form.close();
    EXPECT_FALSE(asked);
}

TEST(FieldAddits, ReadOnlyLocksOnlyTheMainValueAndAdding)
{
    TFieldAdditsForm form;
    // The second argument, false in the other tests, makes the form read-only.
    form.Initialize(fakPhone, true, QStringLiteral("Телефоны"), AdditsThree,
                    QStringLiteral("9123456789"), pfRussiaShort, QStringLiteral("Номер телефона"));
    EXPECT_TRUE(form.Items()[0].ValueEdit->isReadOnly());
    EXPECT_FALSE(form.Items()[1].ValueEdit->isReadOnly());
    // The main row is locked only in part: its number is fixed, while its comment can still be
    // changed.
    EXPECT_FALSE(form.Items()[0].NotesEdit->isReadOnly());
    EXPECT_FALSE(form.AddButton()->isEnabled());
}

} // namespace

// The dialogs of tariffs and formulas as windows: what they show and how
// their commands end.
#include "base/formulas/cuFormula.h"
#include "base/knots/cuKnot.h"
#include "base/values/cuDateTime.h"
#include "forms/pickers/unSelectRecordForm.h"
#include "forms/prices/unFormulaForm.h"
#include "forms/prices/unPricesForm.h"
#include "forms/prices/unPricesValueItemForm.h"
#include "shell/unPostProc.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

// Packs a single price the way a packet carries it, so the same helper serves as input for
// ShowValues and as the expected text of a result.
QString DlgTestFlat(double AValue)
{
    TPricesTableDateItem item;
    item.Value = TVariant(AValue);
    return item.AsPackedString();
}

// Stands in for typing: setText alone does not emit textEdited in Qt, and the signal is what tells
// the form about a user's edit.
void DlgTestType(QLineEdit *AEdit, const QString &AText)
{
    AEdit->setText(AText);
    Q_EMIT AEdit->textEdited(AText);
}

} // namespace

TEST(PricesFormDialog, ShowsPeriodsAndWritesEditsBack)
{
    TPricesForm form(QStringLiteral("Тарифы"));
    form.Initialize(pfmDays, {foPriceSpecialConditions});
    // A packet gives only the start of each period. The end is derived from the next start, so the
    // first period runs to 31 May, the day before 1 June.
    form.ShowValues({{EncodeDate(2024, 3, 1), DlgTestFlat(100)},
                     {EncodeDate(2024, 6, 1), DlgTestFlat(200)}});
    ASSERT_EQ(form.PeriodsList()->count(), 2);
    EXPECT_EQ(form.PeriodsList()->item(0)->text(), QStringLiteral("1 марта 2024  –  31 мая 2024"));
    form.SelectPeriod(0);
    EXPECT_EQ(form.ValueEdit(0)->text(), QStringLiteral("100"));
    // Selecting a period fills the edits, which must not count as a change, or closing an
    // untouched form would ask to save.
    EXPECT_FALSE(form.Model().Changed());
    // The decimal comma is accepted, and the value reaches the model as the number 150.5 while
    // typing, with no OK needed.
    DlgTestType(form.ValueEdit(0), QStringLiteral("150,5"));
    EXPECT_TRUE(form.Model().Changed());
    EXPECT_EQ(form.Model().Periods(0)->Value, TVariant(150.5));
    // Without conditions the expander stands in for the list.
    EXPECT_FALSE(form.MoreParamsButton()->isHidden());
    EXPECT_TRUE(form.ItemsList()->isHidden());
    // The condition is added to the model behind the form's back, so the period is selected again
    // to make the form show it.
    form.Model().Periods(0)->AddValueItem()->Value = TVariant(5.0);
    form.SelectPeriod(0);
    EXPECT_TRUE(form.MoreParamsButton()->isHidden());
    EXPECT_EQ(form.ItemsList()->count(), 1);

    // No signal is emitted by hand here, since setChecked itself emits toggled. The box switches
    // the period to weekly prices and swaps the flat panel for the week panel.
    form.WeekBox()->setChecked(true);
    EXPECT_TRUE(form.Model().Periods(0)->Week);
    EXPECT_TRUE(form.FlatPanel()->isHidden());
    EXPECT_FALSE(form.WeekPanel()->isHidden());
}

TEST(PricesFormDialog, CopyChecksButDoesNotAcceptTheValues)
{
    TPricesForm form(QStringLiteral("Тарифы"));
    form.Initialize(pfmDays, {});
    form.ShowValues({{EncodeDate(2024, 3, 1), DlgTestFlat(100)}});
    form.CopyClick();
    EXPECT_FALSE(form.Applyed());
    TKnot knot;
    // The clipboard holds the values as the text of a knot, so parsing it back proves more than
    // comparing strings would.
    knot.SetAsText(QApplication::clipboard()->text());
    EXPECT_EQ(knot.Name(), QStringLiteral("Prices"));

    // Cancel after a copy asks nothing (nothing changed) and returns nothing.
    int prompts = 0;
    // The answer would be No, but the test expects the question not to be asked. The counter is
    // what shows that.
    form.SetPromptSaveOnExit([&](const QString &) {
        ++prompts;
        return int(mrNo);
    });
    form.Show();
    form.Form()->reject();
    EXPECT_FALSE(form.Applyed());
    EXPECT_EQ(prompts, 0);
}

TEST(PricesFormDialog, AnEmptyPacketOpensWithA2010PeriodAndRefusesOKWithoutAValue)
{
    TPricesForm form(QStringLiteral("Тарифы"));
    form.Initialize(pfmDays, {});
    form.ShowValues({});
    form.Show();
    // The period is made by the form itself, so the user has something to fill in. It does not
    // count as a change, though its value is still missing.
    ASSERT_EQ(form.Model().PeriodCount(), 1);
    EXPECT_EQ(form.Model().Periods(0)->ActualFrom, EncodeDate(2010, 1, 1));
    EXPECT_FALSE(form.Model().Changed());
    form.OKClick(); // "Значение нужно задать" goes to the exception handler
    EXPECT_FALSE(form.Applyed());
    // A refused OK leaves the window open with its contents, so the value can be typed and OK
    // pressed again on the same form.
    EXPECT_TRUE(form.Form()->isVisible());
    DlgTestType(form.ValueEdit(0), QStringLiteral("700"));
    form.OKClick();
    EXPECT_TRUE(form.Applyed());
    EXPECT_EQ(form.ResultPacket().size(), 1);
    EXPECT_EQ(form.ResultPacket()[0].PeriodValues, DlgTestFlat(700));
}

TEST(PricesFormDialog, ClosingChangedValuesAsksToSave)
{
    struct Case {
        int Answer;
        bool Closed;
        bool Applyed;
    };
    // Cancel keeps the window open, No closes it and drops the edits, and Yes closes it with the
    // values accepted.
    const Case cases[] = {{mrCancel, false, false}, {mrNo, true, false}, {mrYes, true, true}};
    for (const Case &c : cases) {
        // Each answer gets a new form, as a closed or accepted one would carry its state into the
        // next case.
        TPricesForm form(QStringLiteral("Тарифы"));
        form.Initialize(pfmDays, {});
        form.ShowValues({{EncodeDate(2024, 3, 1), DlgTestFlat(100)}});
        form.Show();
        form.SelectPeriod(0);
        DlgTestType(form.ValueEdit(0), QStringLiteral("300"));
        int prompts = 0;
        form.SetPromptSaveOnExit([&](const QString &AMessage) {
            EXPECT_EQ(AMessage, QStringLiteral("Сохранить изменения?"));
            ++prompts;
            return c.Answer;
        });
        // Rejecting the dialog is the way the window is dismissed without OK, and the question is
        // asked before it closes.
        form.Form()->reject();
        EXPECT_EQ(prompts, 1);
        EXPECT_EQ(!form.Form()->isVisible(), c.Closed) << c.Answer;
        EXPECT_EQ(form.Applyed(), c.Applyed) << c.Answer;
        // After Cancel the window is still visible, so it is hidden directly, without going
        // through the question again.
        form.Form()->hide();
    }
}

TEST(PricesFormDialog, DatesComeFromTheDateDialog)
{
    TPricesForm form(QStringLiteral("Тарифы"));
    form.Initialize(pfmDays, {});
    form.ShowValues({{EncodeDate(2024, 5, 1), DlgTestFlat(100)}});
    QStringList asked;
    // The callback holds this variable by reference, so assigning to it later changes what the
    // next command is told.
    TDateTime answer = EncodeDate(2024, 5, 10);
    form.SetAskDate([&](const QString &ACaption, const QString &, TDateTime &ADate) {
        asked << ACaption;
        ADate = answer;
        return true;
    });
    // One day is cut out of the period that starts on 1 May. This gives 1 to 9 May, 10 May alone
    // and the rest from 11 May, and the new day at index 1 is selected.
    form.AddOneDayClick();
    EXPECT_EQ(form.PeriodsList()->count(), 3);
    EXPECT_EQ(form.SelectedPeriod(), 1);
    answer = EncodeDate(2024, 4, 1);
    form.SelectPeriod(2);
    form.EditDateClick(); // 11 May moves before 1 May
    // The periods stay sorted by date, so the edited one moves from index 2 to 0, and the
    // selection follows it there.
    EXPECT_EQ(form.SelectedPeriod(), 0);
    // The callback still answers 1 April, where the moved period already starts, and the list
    // grows to four all the same.
    form.AddPeriodClick(true);
    EXPECT_EQ(form.PeriodsList()->count(), 4);
    EXPECT_EQ(asked, QStringList({QStringLiteral("Добавление"), QStringLiteral("Изменение даты"),
                                  QStringLiteral("Добавление периода")}));
    form.DeletePeriodClick();
    EXPECT_EQ(form.PeriodsList()->count(), 3);
}

TEST(PricesValueItemDialog, MonthsShowNoWeekdayOrDayNumberAndRefusedInputKeepsTheItem)
{
    TPricesTableValueItem item;
    item.Pieces = 4;
    // Both dialogs are opened on the same item and differ only in the mode, so the hidden panels
    // come from the months mode and not from the data.
    TPricesValueItemForm months(QStringLiteral("Правка значения"), pfmMonths, &item);
    EXPECT_FALSE(months.Panels().WeekDays);
    EXPECT_FALSE(months.Panels().PieceIndex);

    TPricesValueItemForm days(QStringLiteral("Правка значения"), pfmDays, &item);
    TPricesValueItemInput input = days.Input();
    EXPECT_EQ(input.MoreThanPieces, QStringLiteral("4"));
    // A range from 3 to 3 is refused, while 3 to 4 is accepted further down. The input also
    // changes the pieces from 4 to 9, and the item must keep 4: nothing is written unless the
    // whole input passes.
    input.PieceIndexFrom = QStringLiteral("3");
    input.PieceIndexTo = QStringLiteral("3");
    input.MoreThanPieces = QStringLiteral("9");
    input.Value = QStringLiteral("10");
    days.SetInput(input);
    days.OKClick();
    EXPECT_EQ(item.Pieces, 4);
    input.PieceIndexTo = QStringLiteral("4");
    // SetInput replaces all the fields at once, so only the corrected end differs from the refused
    // attempt.
    days.SetInput(input);
    days.OKClick();
    EXPECT_EQ(item.Pieces, 9);
    EXPECT_EQ(item.PieceIndexTo, 4);
}

TEST(FormulaFormDialog, ReadOnlyDisablesOKAndAsksNothing)
{
    TCustomFormula formula;
    formula.SetFormula(QStringLiteral("1+2"));
    TFormulaForm form(QStringLiteral("Формула"), &formula);
    form.SetReadOnly(true);
    int prompts = 0;
    form.SetPromptSaveOnExit([&](const QString &) {
        ++prompts;
        return int(mrYes);
    });
    form.Show();
    EXPECT_FALSE(form.OKButton()->Enabled());
    // Inserting from code gets past the editor's read-only state, which stops only the user's
    // typing. That makes the form changed, so the missing question is due to read-only mode and
    // not to a lack of changes.
    form.Editor()->insertPlainText(QStringLiteral("+3"));
    EXPECT_TRUE(form.Changed());
    form.Form()->reject();
    EXPECT_EQ(prompts, 0);
    EXPECT_FALSE(form.Applyed());
}

TEST(FormulaFormDialog, TypingShowsDotsUntilTheDeferredCheck)
{
    // No record picker, whatever an earlier test registered.
    SetSelectRecordFormExecute({});
    TCustomFormula formula;
    TFormulaForm form(QStringLiteral("Формула"), &formula);
    form.Show();
    EXPECT_EQ(form.CheckLabel()->text(), QStringLiteral("Не задана формула"));
    // Timers are counted from here because others may already be running; only the difference
    // belongs to this form.
    const int timers = PostProcTimerCount();
    form.Editor()->insertPlainText(QStringLiteral("1"));
    EXPECT_EQ(form.CheckLabel()->text(), QStringLiteral("..."));
    EXPECT_EQ(PostProcTimerCount(), timers + 1);
    form.Editor()->insertPlainText(QStringLiteral("+"));
    EXPECT_EQ(PostProcTimerCount(), timers + 1); // one check per burst
    // Runs the check at once, so the test does not wait for the timer. "1+" is incomplete and gets
    // a message, whereas "1+2" below gives an empty label.
    form.CheckNow();
    EXPECT_FALSE(form.CheckLabel()->text().isEmpty());
    EXPECT_NE(form.CheckLabel()->text(), QStringLiteral("..."));
    form.Editor()->insertPlainText(QStringLiteral("2"));
    EXPECT_EQ(form.CheckLabel()->text(), QStringLiteral("..."));
    form.CheckNow();
    EXPECT_EQ(form.CheckLabel()->text(), QString());
    // By the time the check has run, the editor's text is in the formula object that was passed
    // in.
    EXPECT_EQ(formula.Formula(), QStringLiteral("1+2"));
    // The link command waits for the record picker.
    EXPECT_FALSE(form.InsertLinkButton()->CustomVisible());
    form.Form()->hide();
}

TEST(FormulaFormDialog, FunctionsAreInsertedWithTheCaretAfterTheBracket)
{
    TCustomFormula formula;
    TFormulaForm form(QStringLiteral("Формула"), &formula);
    // The argument count decides the separators: at least three arguments need two semicolons
    // between the brackets.
    TFaFunctionClass three;
    three.Data.Name = QStringLiteral("ЕСЛИ");
    three.Data.MinArgs = 3;
    three.Data.MaxArgs = 3;
    form.Editor()->setPlainText(QStringLiteral("1+X"));
    QTextCursor cursor = form.Editor()->textCursor();
    // Positions lie between characters, so 2 to 3 covers just the X. The editor hands out a copy
    // of its cursor, so the selection takes effect only when the cursor is set back.
    cursor.setPosition(2);
    cursor.setPosition(3, QTextCursor::KeepAnchor); // "X" selected
    form.Editor()->setTextCursor(cursor);
    form.InsertFunction(three);
    // The inserted text replaces the selection. "1+ЕСЛИ" takes positions 0 to 5, the opening
    // bracket is at 6 and the closing one at 9. The caret at 7 is therefore right after the
    // opening bracket, where the first argument goes.
    EXPECT_EQ(form.Editor()->toPlainText(), QStringLiteral("1+ЕСЛИ(;;)"));
    EXPECT_EQ(form.Editor()->textCursor().position(), 7);
    EXPECT_EQ(form.Editor()->MarkedBrackets(), qMakePair(6, 9));
}

TEST(FormulaFormDialog, ThePickerFiltersAndAnswersOnlyFunctions)
{
    TInsertFormulaFunctionForm form(QStringLiteral("Вставка функции"), nullptr);
    ASSERT_NE(form.SelectedFunction(), nullptr);
    // These are the keys of ЕСЛИ pressed with the Latin layout on. The search finds the function
    // anyway, while Filter keeps the text as typed.
    form.SearchEdit()->setText(QStringLiteral("tckb"));
    // Called directly so that the list is up to date before it is inspected.
    form.Refilter();
    EXPECT_EQ(form.Filter(), QStringLiteral("tckb"));
    ASSERT_NE(form.SelectedFunction(), nullptr);
    bool found = false;
    // The tree has two levels, categories with functions below them, so only the children are
    // searched.
    for (int i = 0; i < form.Tree()->topLevelItemCount(); ++i)
        for (int j = 0; j < form.Tree()->topLevelItem(i)->childCount(); ++j)
            found = found || form.Tree()->topLevelItem(i)->child(j)->text(0) == "ЕСЛИ";
    EXPECT_TRUE(found);
    EXPECT_TRUE(form.Description()->toPlainText().startsWith(QStringLiteral("Функция: ")));
    form.Tree()->setCurrentItem(form.Tree()->topLevelItem(0)); // a category
    // A category is no answer: the selected function turns null and the description is emptied, so
    // callers must check for null.
    EXPECT_EQ(form.SelectedFunction(), nullptr);
    EXPECT_TRUE(form.Description()->toPlainText().isEmpty());
}

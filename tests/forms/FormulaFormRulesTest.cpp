// The formula editor's rules: the check state, insertion, the picker and the
// links tree.
#include "base/formulas/cuFormula.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/tables/unTlmTableLocks.h"
#include "forms/prices/unFormulaFormRules.h"
#include "forms/prices/unFormulaLinksTable.h"

#include <gtest/gtest.h>

namespace {

// Checks the logic behind the formula editor without opening a window. The tests feed plain texts,
// made-up function classes and link names to the rule functions and compare the texts, positions
// and rows that come back. The helper here describes a function by its name, argument bounds and
// kind, which is what the insertion and call texts depend on. Positions in a text count from 0,
// and a caret position lies between two characters.
TFaFunctionClass FrmRulesTestClass(const QString &AName, int AMin, int AMax,
                                   TFaMethodKind AKind = fmkFunction)
{
    // The other fields keep their defaults, so tests that need a description or examples add them
    // to the result.
    TFaFunctionClass result;
    result.Data.Name = AName;
    result.Data.MinArgs = AMin;
    result.Data.MaxArgs = AMax;
    result.Kind = AKind;
    return result;
}

} // namespace

TEST(FormulaFormRules, TheCheckRunsOncePerBurstAndShowsTheError)
{
    TFormulaCheckState state;
    TCustomFormula formula;
    // True means that a check has to be scheduled. It comes back only for the first key since the
    // last check, so a burst of typing leads to one check.
    EXPECT_TRUE(state.TextChanged()); // the first key asks for the check
    EXPECT_EQ(state.Label(), QStringLiteral("..."));
    EXPECT_FALSE(state.TextChanged()); // further keys of the burst do not
    EXPECT_EQ(state.Label(), QStringLiteral("..."));
    // An empty answer means the formula is correct. The text is trimmed before it is stored, as
    // the next line shows.
    EXPECT_EQ(state.Check(formula, QStringLiteral("  1+2 \n")), QString());
    EXPECT_EQ(formula.Formula(), QStringLiteral("1+2"));
    EXPECT_TRUE(state.TextChanged()); // a key after the check asks again
    EXPECT_EQ(state.Label(), QStringLiteral("..."));
    // An empty text counts as an error with its own message and is not passed as a correct
    // formula.
    EXPECT_EQ(state.Check(formula, QString()), QStringLiteral("Не задана формула"));
    // Only the presence of an error is checked, not its wording.
    EXPECT_FALSE(state.Check(formula, QStringLiteral("1+(")).isEmpty());
    // Checking does not clear the mark that the user has edited the text.
    EXPECT_TRUE(state.Changed());
}

TEST(FormulaFormRules, FunctionsAreInsertedWithTheirMandatorySeparators)
{
    // Caret is where the cursor should stand in the inserted text, counted from the start of the
    // insertion.
    struct Case {
        TFaFunctionClass Class;
        QString Text;
        int Caret;
    };
    // Three mandatory arguments need two separators, and the caret goes behind the bracket: 4
    // letters and "(" make 5. A function with no arguments gets no brackets, so its caret stands
    // after the 7 letters of the name. An operator is inserted as its bare sign.
    const Case cases[] = {
        {FrmRulesTestClass("ЕСЛИ", 3, 3), "ЕСЛИ(;;)", 5},
        {FrmRulesTestClass("ABS", 1, 1), "ABS()", 4},
        {FrmRulesTestClass("СЕГОДНЯ", 0, 0), "СЕГОДНЯ", 7},
        {FrmRulesTestClass("+", 2, 2, fmkPlusMinus), "+", 1},
    };
    for (const Case &c : cases) {
        const TFormulaInsertion insertion = FormulaFunctionInsertion(c.Class);
        EXPECT_EQ(insertion.Text, c.Text);
        EXPECT_EQ(insertion.Caret, c.Caret) << c.Text.toStdString();
    }
}

TEST(FormulaFormRules, CallFormsNameMandatoryAndOptionalArguments)
{
    // With no upper limit, two optional arguments are shown as a sample and dots stand for the
    // rest.
    EXPECT_EQ(FormulaFunctionCallText(FrmRulesTestClass("СУММ", 1, FaAnyArgs)),
              QStringLiteral("СУММ( A; [B; C]; ... )"));
    EXPECT_EQ(FormulaFunctionCallText(FrmRulesTestClass("ОКРУГЛ", 1, 2)),
              QStringLiteral("ОКРУГЛ( A; [B] )"));
    // When nothing is mandatory, the square bracket opens before the first argument.
    EXPECT_EQ(FormulaFunctionCallText(FrmRulesTestClass("F", 0, 2)),
              QStringLiteral("F( [A; B] )"));
    EXPECT_EQ(FormulaFunctionCallText(FrmRulesTestClass("СЕГОДНЯ", 0, 0)),
              QStringLiteral("СЕГОДНЯ"));
    // Operators are written between their arguments, without brackets.
    EXPECT_EQ(FormulaFunctionCallText(FrmRulesTestClass("*", 2, 2, fmkMulDiv)),
              QStringLiteral("A * B"));

    TFaFunctionClass withExamples = FrmRulesTestClass("F", 1, 1);
    withExamples.Data.Description = QStringLiteral("Описание");
    // The examples are calculated when the description is built, so the second one yields an error
    // text where the result would be.
    withExamples.Data.Examples = {QStringLiteral("1+2"), QStringLiteral("1/0")};
    const QString text = FormulaFunctionDescription(withExamples);
    // The beginning is compared up to the second result and the end with the error text, so the
    // two checks together cover both examples.
    EXPECT_TRUE(text.startsWith(QStringLiteral("Функция: F( A )\n\nОписание\n\nПример: 1+2\n"
                                               "Результат: 3\n\nПример: 1/0\nРезультат: ")));
    EXPECT_TRUE(text.endsWith(FormulaDivisionByZeroText()));
}

TEST(FormulaFormRules, ThePickerFindsWordsTypedInTheWrongLayout)
{
    // The real function list is used here, not made-up classes.
    const TFaFunctionList &list = FormulaFunctions();
    const QList<TFormulaPickerCategory> all = FormulaPickerCategories(list, QString());
    ASSERT_FALSE(all.isEmpty());
    EXPECT_EQ(all.first().Caption, QStringLiteral("Общие"));
    // Bare signs are kept out of the picker, whatever the category.
    for (const TFormulaPickerCategory &category : all)
        for (const TFaFunctionClass *item : category.Functions)
            EXPECT_NE(item->Kind, fmkSign);

    // "ЕСЛИ" typed on a Latin layout is "tckb".
    auto contains = [](const QList<TFormulaPickerCategory> &ACategories, const QString &AName) {
        for (const TFormulaPickerCategory &category : ACategories)
            for (const TFaFunctionClass *item : category.Functions)
                if (item->Data.Name == AName)
                    return true;
        return false;
    };
    // Stops the test if the unfiltered list lacks the function, since the searches below would
    // then prove nothing.
    ASSERT_TRUE(contains(all, QStringLiteral("ЕСЛИ")));
    // The search ignores case.
    EXPECT_TRUE(contains(FormulaPickerCategories(list, QStringLiteral("если")),
                         QStringLiteral("ЕСЛИ")));
    // The keys t, c, k and b carry the letters е, с, л and и on a Russian keyboard.
    EXPECT_TRUE(contains(FormulaPickerCategories(list, QStringLiteral("tckb")),
                         QStringLiteral("ЕСЛИ")));
    // Categories left without a match are dropped, so a failed search gives an empty list and not
    // a list of empty groups.
    EXPECT_TRUE(FormulaPickerCategories(list, QStringLiteral("qqqzzzxxx")).isEmpty());
}

TEST(FormulaFormRules, GroupPathsBecomeSharedNestedGroups)
{
    // The character with code 1 separates the parts of a link name: the name, its description,
    // then the groups from the outermost inwards.
    const QChar s(1);
    const QStringList names{
        QStringLiteral("A") + s + "Первое" + s + "Гости" + s + "Документы",
        QStringLiteral("B") + s + "Второе" + s + "Гости" + s + "Документы",
        QStringLiteral("C") + s + "Третье",
    };
    const QList<TFormulaLinkRow> rows = FormulaLinkRows(names);
    // Two shared groups and three links make 5 rows. The test stops on another count, because the
    // lines below index the rows directly.
    ASSERT_EQ(rows.size(), 5);
    EXPECT_TRUE(rows[0].IsGroup);
    EXPECT_EQ(rows[0].Name, QStringLiteral("Гости"));
    EXPECT_EQ(rows[0].ParentID, 0);
    EXPECT_TRUE(rows[1].IsGroup);
    EXPECT_EQ(rows[1].Name, QStringLiteral("Документы"));
    // A group comes before its contents, so the parent id refers to a row already listed.
    EXPECT_EQ(rows[1].ParentID, rows[0].ID);
    // The name is wrapped in braces, the form in which a formula refers to it.
    EXPECT_EQ(rows[2].Name, QStringLiteral("{A}"));
    EXPECT_EQ(rows[2].Description, QStringLiteral("Первое"));
    EXPECT_EQ(rows[2].ParentID, rows[1].ID);
    EXPECT_EQ(rows[3].Name, QStringLiteral("{B}"));
    // The second link with the same path joins the existing group and does not create another.
    EXPECT_EQ(rows[3].ParentID, rows[1].ID);
    // A link without a path stays at the top level, where the parent id is 0.
    EXPECT_FALSE(rows[4].IsGroup);
    EXPECT_EQ(rows[4].ParentID, 0);
}

TEST(FormulaFormRules, TheLinksTableHoldsTheNestedGroups)
{
    const QChar s(1);
    TLinksTable table;
    table.CreateFromLinkNames({QStringLiteral("A") + s + "Первое" + s + "Гости" + s + "Документы",
                               QStringLiteral("B") + s + "Второе" + s + "Гости" + s + "Документы"});
    // Two groups and two links, in the same order as the rows of the previous test.
    ASSERT_EQ(table.RecordCount(), 4);
    // Held to the end of the test, as reading fields through the current record needs the table
    // locked.
    TTableReadLock lock(&table);
    // Collects the ids by position, so the parent ids can be compared without knowing their
    // values.
    QList<TID> ids;
    for (int i = 0; i < table.RecordCount(); ++i) {
        table.SetCurrentRecordIndex(i);
        ids << table.Cur();
    }
    table.SetCurrentRecordIndex(1);
    EXPECT_TRUE(table.IsGroup()->Value());
    // The inner group at position 1 points to the outer one at position 0.
    EXPECT_EQ(table.ParentID()->Value(), ids[0]);
    table.SetCurrentRecordIndex(3);
    EXPECT_FALSE(table.IsGroup()->Value());
    EXPECT_EQ(table.NameField()->Value(), QStringLiteral("{B}"));
    EXPECT_EQ(table.Description()->Value(), QStringLiteral("Второе"));
    EXPECT_EQ(table.ParentID()->Value(), ids[1]);
}

TEST(FormulaFormRules, TheBracketAtTheCaretAndItsPartner)
{
    struct Case {
        QString Text;
        int Caret;
        bool Found;
        // Match is -1 when the bracket has no partner; when Found is false, neither number is
        // compared.
        int Bracket, Match;
    };
    // A bracket counts on either side of the caret: at 5 the one before it, at index 4, is taken,
    // and at 7 the one after it, at index 7. In the fourth text the bracket at index 2 is inside
    // quotes, so the partner is at 4.
    const Case cases[] = {
        {"ЕСЛИ(1;(2);3)", 5, true, 4, 12},  // after "("
        {"ЕСЛИ(1;(2);3)", 13, true, 12, 4}, // after the last ")"
        {"ЕСЛИ(1;(2);3)", 7, true, 7, 9},   // at "(" of "(2)"
        {"(\")\")", 1, true, 0, 4},         // a bracket in a literal does not count
        {"(1", 0, true, 0, -1},
        {"12", 1, false, 0, 0},
    };
    for (const Case &c : cases) {
        int bracket = 0, match = 0;
        // Finding a bracket without a partner still counts as found, as the case "(1" shows.
        ASSERT_EQ(FormulaBracketsAtCaret(c.Text, c.Caret, bracket, match), c.Found)
            << c.Text.toStdString();
        if (!c.Found)
            continue;
        EXPECT_EQ(bracket, c.Bracket) << c.Text.toStdString();
        EXPECT_EQ(match, c.Match) << c.Text.toStdString();
    }
}

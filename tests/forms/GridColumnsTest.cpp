// Columns: display texts, widths, validation, the natural sort and the
// rebuild of the columns.
#include "GridFixture.h"
#include "base/process/cuApplicationSession.h"
#include "engine/fields/unTlmDateFields.h"

#include <gtest/gtest.h>

namespace {

// Checks what grid columns show and when they exist. The first tests call the text, validation and
// width functions directly; the others show a grid over a small table, then sort it, toggle fields
// or change session settings and look the columns up by field. A column can be freed by a rebuild,
// so a lookup may return null and a kept pointer is good only as long as its column stays. Tests
// that change the application session put the former value back at the end.
TEST(GridColumns, DurationTexts)
{
    // Hours appear only from 3600 seconds on and are not wrapped into days: 90000 / 3600 = 25.
    const struct {
        qint64 Seconds;
        const char *Text;
    } cases[] = {{0, "00:00"}, {59, "00:59"}, {3599, "59:59"}, {3600, "1:00:00"},
                 {3661, "1:01:01"}, {90000, "25:00:00"}};
    for (const auto &c : cases)
        EXPECT_EQ(SecondsColumnText(c.Seconds), QString::fromLatin1(c.Text)) << c.Seconds;
}

TEST(GridColumns, ValidationMessages)
{
    // The validators return the message to show; an empty string means that the text is accepted.
    EXPECT_EQ(FloatColumnValidate(QStringLiteral("abc")),
              QStringLiteral("Не удается преобразовать текст \"abc\" в число"));
    EXPECT_EQ(IntegerColumnValidate(QStringLiteral("1,5")),
              QStringLiteral("Не удается преобразовать текст \"1,5\" в целое число"));
    // The comma is the decimal separator here, so the text refused above as a whole number is a
    // valid fraction.
    EXPECT_TRUE(FloatColumnValidate(QStringLiteral("1,5")).isEmpty());
    EXPECT_TRUE(IntegerColumnValidate(QStringLiteral("12")).isEmpty());
    // An empty cell is valid, so a user can clear a number.
    EXPECT_TRUE(IntegerColumnValidate({}).isEmpty());
}

TEST(GridColumns, MemoOnOneLineAndCut)
{
    // A CR LF pair becomes one space, not two, and a lone CR or LF also becomes one.
    EXPECT_EQ(GridMemoText(QStringLiteral("a\r\nb\rc\nd"), false, false), QStringLiteral("a b c d"));
    EXPECT_EQ(GridMemoText(QStringLiteral("a\r\nb"), true, true), QStringLiteral("a\r\nb"));
    const QString long3000(3000, QLatin1Char('x'));
    const QString cut = GridMemoText(long3000, false, true);
    // The cut keeps 2047 characters and adds three dots: 2047 + 3 = 2050.
    EXPECT_EQ(cut.size(), 2050);
    EXPECT_TRUE(cut.endsWith(QStringLiteral("x...")));
    // Without the last flag a long text stays whole.
    EXPECT_EQ(GridMemoText(long3000, false, false).size(), 3000);
    EXPECT_EQ(GridCellHint(QString(300, QLatin1Char('h'))).size(), 258);
}

TEST(GridColumns, DefaultWidths)
{
    // Each field is recorded together with its expected width while it is created, so the list
    // cannot get out of step with the fields.
    struct WidthTable : public TTlmTable {
        QList<QPair<TTlmField *, int>> Expected;
        void CreateFields() override
        {
            auto add = [&](TTlmField *AField, int AWidth) { Expected.append({AField, AWidth}); };
            add(AddStringField(QStringLiteral("S1"), {}, {foWidthShort}), 45);
            add(AddStringField(QStringLiteral("S2"), {}, {foWidthSmall}), 70);
            add(AddStringField(QStringLiteral("S3"), {}, {foWidthSmaller}), 85);
            add(AddStringField(QStringLiteral("S4"), {}, {foWidthLonger}), 180);
            add(AddStringField(QStringLiteral("S5"), {}, {foWidthLong}), 380);
            add(AddStringField(QStringLiteral("S6"), {}, {foWidthLongest}), 560);
            add(AddStringField(QStringLiteral("S7"), {}, {foWidthSuperLong}), 1000);
            // Without a width option a string column gets the same 180 as with foWidthLonger.
            add(AddStringField(QStringLiteral("S8"), {}), 180);
            add(AddPhoneField(QStringLiteral("P"), {}), 120);
            add(AddIntegerField(QStringLiteral("I"), {}, {}, 0, 10), 70);
            add(AddFloatField(QStringLiteral("F"), {}), 70);
            add(AddEnumField(QStringLiteral("E"), {}), 150);
            add(AddPercentField(QStringLiteral("Pc"), {}), 50);
            add(AddColorField(QStringLiteral("C"), {}), 50);
            add(AddBooleanField(QStringLiteral("B"), {}), 50);
            add(AddDateField(QStringLiteral("D"), {}), 98);
            // The option for seconds widens the time column from 54 to 72.
            add(AddTimeField(QStringLiteral("T1"), {}, {foTimeFieldUseSeconds}), 72);
            add(AddTimeField(QStringLiteral("T2"), {}), 54);
            // The option asks for cents by itself, so this column is wide although the session
            // setting is off; the next one follows the setting.
            add(AddCurrencyField(QStringLiteral("M1"), {}, {foForceShowCurrencyCents}), 110);
            add(AddCurrencyField(QStringLiteral("M2"), {}), 90);
        }
    };
    // The setting is shared by the whole process, so it is remembered here and restored at the end
    // for the tests that follow.
    const bool cents = ApplicationSession()->ShowCurrencyCents();
    ApplicationSession()->SetShowCurrencyCents(false);
    FakeDataBase db;
    auto *t = db.Add<WidthTable>(QStringLiteral("Widths"), QStringLiteral("W"));
    for (const auto &e : t->Expected)
        EXPECT_EQ(DefaultColumnWidth(e.first), e.second) << e.first->FieldName().toStdString();
    ApplicationSession()->SetShowCurrencyCents(cents);
}

TEST(GridColumns, NaturalOrderOfTexts)
{
    GridDataBase d;
    // Compared character by character these would sort as "10", "1a", "2". The natural order
    // compares the leading digits as numbers: 1, 2, 10.
    for (const char *name : {"2", "10", "1a"})
        d.AddRow(QString::fromLatin1(name));
    TGridCore grid;
    ShowGrid(grid, d.rows);
    grid.Model().SetColumnSort(grid.FieldToColumn(d.rows->Name), gsoAscending, false);
    EXPECT_EQ(GridNames(grid, d.rows->Name), QStringList({"1a", "2", "10"}));
    grid.Model().SetColumnSort(grid.FieldToColumn(d.rows->Name), gsoDescending, false);
    EXPECT_EQ(GridNames(grid, d.rows->Name), QStringList({"10", "2", "1a"}));
}

TEST(GridColumns, CellTextsByKind)
{
    GridDataBase d;
    AddRecord(d.rows, [&] {
        d.rows->Name->SetValue(QStringLiteral("a"));
        d.rows->Number->SetValue(1234567);
        d.rows->Seconds->SetValue(90000);
    });
    TGridCore grid;
    ShowGrid(grid, d.rows);
    TGridNode *node = grid.Model().Root()->Children().front().get();
    EXPECT_EQ(grid.Model().CellText(node, grid.FieldToColumn(d.rows->Seconds)),
              QStringLiteral("25:00:00"));
    // Compared with the helper's result, so the test does not depend on which character groups the
    // digits.
    EXPECT_EQ(grid.Model().CellText(node, grid.FieldToColumn(d.rows->Number)),
              IntToGroupedStr(1234567));
}

TEST(GridColumns, SortedMinorColumnIsHiddenNotFreed)
{
    GridDataBase d;
    d.AddRow(QStringLiteral("a"));
    TGridCore grid;
    ShowGrid(grid, d.rows);
    ASSERT_EQ(grid.FieldToColumn(d.rows->Extra), nullptr) << "minor fields start hidden";
    // This action is a toggle: the first call shows the minor fields and the second one below
    // hides them again.
    grid.ExecuteAction(gaShowMinorFields);
    TGridColumn *extra = grid.FieldToColumn(d.rows->Extra);
    ASSERT_NE(extra, nullptr);
    EXPECT_TRUE(extra->Visible);
    // The sort is what keeps the column: the rows are still ordered by it, so hiding must not free
    // it.
    grid.Model().SetColumnSort(extra, gsoAscending, false);
    grid.ExecuteAction(gaShowMinorFields);
    // Compares the pointers, so a column freed and created anew would normally be noticed.
    ASSERT_EQ(grid.FieldToColumn(d.rows->Extra), extra) << "a sorted column stays";
    EXPECT_FALSE(extra->Visible);
    EXPECT_TRUE(extra->Sorted());
    // Unsorted, the next rebuild frees it.
    grid.Model().SetColumnSort(extra, gsoNone, false);
    // The old pointer must not be used after this call, so the check below looks the column up by
    // its field.
    grid.UpdateColumns(false);
    EXPECT_EQ(grid.FieldToColumn(d.rows->Extra), nullptr);
}

TEST(GridColumns, VisibleColumnKeepsItsWidth)
{
    GridDataBase d;
    TGridCore grid;
    ShowGrid(grid, d.rows);
    TGridColumn *number = grid.FieldToColumn(d.rows->Number);
    ASSERT_NE(number, nullptr);
    EXPECT_EQ(number->Width, 70);
    // A width that differs from the default 70, so a rebuild that reset it would show.
    number->Width = 133;
    grid.ExecuteAction(gaShowMinorFields);
    EXPECT_EQ(number->Width, 133);
    TGridColumn *extra = grid.FieldToColumn(d.rows->Extra);
    ASSERT_NE(extra, nullptr);
    EXPECT_EQ(extra->Width, 180) << "a column first shown gets the default width";
}

TEST(GridColumns, FooterSumsShownNodes)
{
    GridDataBase d;
    for (int i = 1; i <= 3; ++i)
        AddRecord(d.rows, [&] {
            // The amounts are 100, 200 and 300, which makes the 600 expected in the footer.
            d.rows->Name->SetValue(QString::number(i));
            d.rows->Amount->SetValue(TMoney::FromInt(i * 100));
        });
    TGridCore grid;
    ShowGrid(grid, d.rows);
    TGridColumn *amount = grid.FieldToColumn(d.rows->Amount);
    ASSERT_NE(amount, nullptr);
    ASSERT_TRUE(amount->Data.SummaryItem);
    EXPECT_TRUE(grid.ColumnsHaveFooter());
    // Only the beginning is compared, so anything shown after the number does not matter.
    EXPECT_TRUE(grid.FooterText(amount).startsWith(IntToGroupedStr(600)))
        << grid.FooterText(amount).toStdString();
}

TEST(GridColumns, LowLevelModeChangedWhileHiddenRebuildsOnShowing)
{
    GridDataBase d;
    const bool lowLevel = ApplicationSession()->LowLevelMode();
    ApplicationSession()->SetLowLevelMode(false);
    TGridCore grid;
    ShowGrid(grid, d.rows);
    EXPECT_EQ(grid.FieldToColumn(d.rows->Tech), nullptr);
    grid.SetFormShowing(false);
    // Changed while the grid is not showing; the new column is expected only after the next line
    // shows it again.
    ApplicationSession()->SetLowLevelMode(true);
    grid.SetFormShowing(true);
    ASSERT_NE(grid.FieldToColumn(d.rows->Tech), nullptr);
    EXPECT_TRUE(grid.FieldToColumn(d.rows->Tech)->Visible);
    EXPECT_TRUE(grid.EditingMode()) << "the low-level mode edits in place";
    // While shown, at once.
    ApplicationSession()->SetLowLevelMode(false);
    // A grid that is already showing has to be told about the change, since no later showing would
    // trigger the rebuild.
    grid.SettingsChange();
    EXPECT_EQ(grid.FieldToColumn(d.rows->Tech), nullptr);
    ApplicationSession()->SetLowLevelMode(lowLevel);
}

TEST(GridColumns, FieldHiddenByTheCallbackStaysHidden)
{
    GridDataBase d;
    TGridCore grid;
    grid.InitializeEx({}, d.rows, {gfoWaitForRecordsFilled},
                      [&](TTlmField *AField, bool &AShow) {
                          // The callback can only be seen to take fields away here; the others
                          // keep the value they came with.
                          if (AField == d.rows->Number)
                              AShow = false;
                      },
                      {}, {});
    grid.SetFormShowing(true);
    EXPECT_EQ(grid.FieldToColumn(d.rows->Number), nullptr);
    grid.ExecuteAction(gaShowMinorFields);
    EXPECT_EQ(grid.FieldToColumn(d.rows->Number), nullptr);
    // The minor field appears, which proves that the rebuild ran and still left out the refused
    // field.
    EXPECT_NE(grid.FieldToColumn(d.rows->Extra), nullptr);
}

} // namespace

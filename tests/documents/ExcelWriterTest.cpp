// The writer of spreadsheets: column names, the buffer, and templates filled
// in a real LibreOffice (the area loaded, row conditions, condition blocks,
// blocks of rows with their cell rules) and sheets written from code, with
// their fitted columns, font, page break and orientation read back from the
// saved files.
#include "OfficeTestSuite.h"

#include "documents/office/unOpenOffice.h"
#include "documents/office/unOpenOfficePages.h"
#include "documents/office/unOpenOfficeSheets.h"
#include "documents/unExcelWriter.h"

#include <gtest/gtest.h>

namespace {

// A block of rows over a list of records (field to value); EndRead hands
// back the rules it was given.
class EwTestRows : public TMacroRows
{
public:
    explicit EwTestRows(QList<QMap<QString, QString>> ARecords, TMacroCellRules ARules = {})
        : FRecords(std::move(ARecords)), FRules(std::move(ARules))
    {
    }
    // An empty record list is at its end from the start, which is how the tests make an empty
    // block.
    bool Eof() override { return FIndex >= FRecords.size(); }
    void GetFieldNames(QStringList &ANames, QStringList *ACaptions) override
    {
        // The base class adds its own names first, so A and B extend that list and do not replace
        // it.
        TMacroRows::GetFieldNames(ANames, ACaptions);
        ANames << QStringLiteral("A") << QStringLiteral("B");
    }
    QString GetValue(const QString &AFieldName) override
    {
        // A field the record lacks, or a read past the last record, goes to the base class.
        if (FIndex < FRecords.size() && FRecords[FIndex].contains(AFieldName))
            return FRecords[FIndex].value(AFieldName);
        return TMacroRows::GetValue(AFieldName);
    }
    void EndRead(TMacroCellRules *ARules) override
    {
        // The caller may pass null when it does not want the rules.
        if (ARules)
            *ARules = FRules;
    }

private:
    QList<QMap<QString, QString>> FRecords;
    TMacroCellRules FRules;
};

QMap<QString, QString> EwRecord(const QString &A, const QString &B)
{
    return {{QStringLiteral("A"), A}, {QStringLiteral("B"), B}};
}

struct ExcelWriterFixture : OfficeDocumentTest
{
    std::unique_ptr<TExcelWriter> Make(const QString &ATemplate = {})
    {
        // Without a template the writer starts from a new document, as the tests that write sheets
        // from code need.
        auto writer = std::make_unique<TExcelWriter>(ewmLibreOpenOfficeCalc, ATemplate);
        writer->SetShowAtFinish(false);
        return writer;
    }
    QString Sheets(const QList<QList<QStringList>> &ASheets)
    {
        // The counter gives each template a file name of its own, so a second call in one test
        // does not overwrite a file that a writer may still have open.
        return WriteFlatSheets(dir.path() + QStringLiteral("/template%1.fods").arg(++count), ASheets);
    }
    int count = 0;
};

} // namespace

TEST(ExcelWriterNames, ColumnNamesAndIndexes)
{
    const struct
    {
        int Index;
        // The pairs sit at the edges of the numbering: 26 is the last single letter, 27 the first
        // pair, and 702 = 26 * 26 + 26 the last pair.
        const char *Name;
    } cases[] = {{1, "A"}, {26, "Z"}, {27, "AA"}, {52, "AZ"}, {53, "BA"}, {702, "ZZ"}};
    for (const auto &c : cases) {
        EXPECT_EQ(TExcelWriter::ColName(c.Index), QString::fromLatin1(c.Name)) << c.Index;
        EXPECT_EQ(TExcelWriter::ColIndex(QString::fromLatin1(c.Name)), c.Index) << c.Name;
    }
    EXPECT_EQ(TExcelWriter::ColIndex(QString()), 1);
    // ColIndex answers 1 for an empty name and for three letters, while ColName still produces
    // "AAA" for 703. The two are therefore inverse to each other only up to 702.
    EXPECT_EQ(TExcelWriter::ColIndex(QStringLiteral("AAA")), 1);
    EXPECT_EQ(TExcelWriter::ColName(703), QStringLiteral("AAA"));
    // The column comes first and both numbers count from 1.
    EXPECT_EQ(TExcelWriter::CellName(3, 7), QStringLiteral("C7"));
}

TEST(ExcelWriterNames, EmptyValuesNeverGrowTheBuffer)
{
    TExcelWriterBuffer buffer;
    // A null and an empty text are both ignored outside the current size, so the buffer stays at 0
    // by 0.
    buffer.SetValue(3, 4, TVariant());
    buffer.SetValue(2, 2, TVariant(QString()));
    EXPECT_EQ(buffer.ColCount(), 0);
    EXPECT_EQ(buffer.RecordCount(), 0);
    // The size reaches to the furthest filled cell: column 2, row 3 gives 2 columns and 3 records.
    buffer.SetValue(2, 3, TVariant(QStringLiteral("x")));
    EXPECT_EQ(buffer.ColCount(), 2);
    EXPECT_EQ(buffer.RecordCount(), 3);
    buffer.SetValue(5, 5, TVariant());
    EXPECT_EQ(buffer.RecordCount(), 3);
    // Inside the current size a null does count: it clears the cell, and the size is left alone.
    buffer.SetValue(2, 3, TVariant());
    EXPECT_TRUE(buffer.Value(2, 3).IsNull());
    // Reading outside the buffer gives a null value rather than an error.
    EXPECT_TRUE(buffer.Value(9, 9).IsNull());
    buffer.InsertRecord(1);
    EXPECT_EQ(buffer.RecordCount(), 4);
    // Record 7 lies beyond the four that exist, so the deletion changes nothing.
    buffer.DeleteRecord(7);
    EXPECT_EQ(buffer.RecordCount(), 4);
}

TEST_F(ExcelWriterFixture, AMergedLastCellCountsItsWholeAreaAndOnly250By500CellsLoad)
{
    // The merged cell starts at B5 and covers 3 by 3 cells, so the used area ends at column 2 + 2
    // = 4 and row 5 + 2 = 7.
    auto writer = Make(Sheets({{{"{A}"}, {}, {}, {}, {"", "@3x3:конец"}}}));
    EXPECT_EQ(writer->UsedCols(), 4);
    EXPECT_EQ(writer->UsedRows(), 7);
    EXPECT_EQ(writer->GetCellText(2, 5), QStringLiteral("конец"));
    EXPECT_TRUE(writer->MacroExists(QStringLiteral("{A}")));

    // A sheet used beyond column 250 and row 500.
    auto *calc = Open<TOOCalc>();
    TOOCalcSheet *sheet = calc->Sheets()->GetSheet(0);
    // Cell indexes here count from 0, so (249, 499) is column 250, row 500, the last cell that
    // loads. The next two lie one step past the column limit and one past the row limit.
    sheet->GetCell(249, 499)->SetAsText(QStringLiteral("{NEAR}"));
    sheet->GetCell(250, 10)->SetAsText(QStringLiteral("{RIGHT}"));
    sheet->GetCell(10, 500)->SetAsText(QStringLiteral("{BELOW}"));
    const QString big = dir.path() + QStringLiteral("/big.ods");
    calc->SaveDocument(big, QString());
    auto large = Make(big);
    // The used area is cut to the limits, although the file itself reaches further.
    EXPECT_EQ(large->UsedCols(), 250);
    EXPECT_EQ(large->UsedRows(), 500);
    EXPECT_TRUE(large->MacroExists(QStringLiteral("{NEAR}")));
    EXPECT_FALSE(large->MacroExists(QStringLiteral("{RIGHT}")));
    EXPECT_FALSE(large->MacroExists(QStringLiteral("{BELOW}")));
}

TEST_F(ExcelWriterFixture, RowConditionsAndConditionBlocks)
{
    // With A equal to 1, the first condition holds and just its macro text disappears, leaving
    // "остаток". The second fails and takes its whole row with it, "c" included. A condition
    // without an expression is left in the text as it stands.
    auto writer = Make(Sheets({{{"Шапка"},
                                {"{СТРОКАЕСЛИ({A}=\"1\")}остаток", "b"},
                                {"{СТРОКАЕСЛИ({A}=\"2\")}удаляется", "c"},
                                {"{СТРОКАЕСЛИ()}пусто"},
                                {"итог", "{ЕСЛИ({A}=\"1\")}да{ИНАЧЕ}нет{КОНЕЦЕСЛИ}!"}}}));
    writer->Macros()->Add(QStringLiteral("A"), QStringLiteral("1"));
    writer->ReplaceMacros();
    EXPECT_EQ(SheetTexts(writer->OpenOffice()),
              (QList<QStringList>{{QStringLiteral("Шапка"), QString()},
                                  {QStringLiteral("остаток"), QStringLiteral("b")},
                                  {QStringLiteral("{СТРОКАЕСЛИ()}пусто"), QString()},
                                  {QStringLiteral("итог"), QStringLiteral("да!")}}));
    // Five template rows less the one deleted; the writer's own count has to follow the sheet.
    EXPECT_EQ(writer->UsedRows(), 4);
}

TEST_F(ExcelWriterFixture, RowBlocksMoveTheRowsBelowAndWriteEachCellOnce)
{
    // Three records turn one template row into three, and the empty block removes its row, so five
    // rows become 5 + 2 - 1 = 6. The rows below each block move accordingly.
    auto writer = Make(Sheets({{{"Номер", "Имя"},
                                {"{R.#}", "{R.A} ({R.B})"},
                                {"Итого", "{COUNT(R)}"},
                                {"{E.A}", "пустой блок"},
                                {"конец"}}}));
    writer->Macros()->AddRows(
        QStringLiteral("R"), std::make_unique<EwTestRows>(QList<QMap<QString, QString>>{
                                 EwRecord(QStringLiteral("a1"), QStringLiteral("b1")),
                                 EwRecord(QStringLiteral("a2"), QStringLiteral("b2")),
                                 EwRecord(QStringLiteral("a3"), QStringLiteral("b3"))}));
    writer->Macros()->AddRows(QStringLiteral("E"), std::make_unique<EwTestRows>(QList<QMap<QString, QString>>{}));
    // Created after the writer has loaded its template, so the recorded calls are those of the
    // replacement.
    RecordingBridge spy;
    writer->ReplaceMacros();
    EXPECT_EQ(SheetTexts(writer->OpenOffice()),
              (QList<QStringList>{{QStringLiteral("Номер"), QStringLiteral("Имя")},
                                  {QStringLiteral("1"), QStringLiteral("a1 (b1)")},
                                  {QStringLiteral("2"), QStringLiteral("a2 (b2)")},
                                  {QStringLiteral("3"), QStringLiteral("a3 (b3)")},
                                  {QStringLiteral("Итого"), QStringLiteral("3")},
                                  {QStringLiteral("конец"), QString()}}));
    // The template row's cell with two macros is written once, whole; the
    // copies go as one array.
    QStringList written;
    for (const auto &call : spy.CallsOf(QStringLiteral("SetString")))
        written << call.Args[0].AsString();
    EXPECT_EQ(written.count(QStringLiteral("a1 (b1)")), 1);
    // A half-filled text would mean that the cell was written once per macro.
    EXPECT_FALSE(written.contains(QStringLiteral("a1 ({R.B})")));
    EXPECT_EQ(spy.CallsOf(QStringLiteral("SetDataArray")).size(), 1u);
    EXPECT_EQ(writer->UsedRows(), 6);
    // The writer's own copy of the cells must have moved together with the sheet: the third record
    // stands in row 4.
    EXPECT_EQ(writer->GetCellText(2, 4), QStringLiteral("a3 (b3)"));
}

TEST_F(ExcelWriterFixture, AValueHoldingMacroTextIsPrintedOnceAsItIs)
{
    // The values themselves contain the names of macros that exist. A second pass over the filled
    // cells would turn "Ivan {INN}" into "Ivan 7701234567"; the last row shows that the same macro
    // is replaced when the template holds it.
    auto writer = Make(Sheets({{{"Гость", "{CLIENT}"}, {"{R.A}", "{R.B}"}, {"ИНН", "{INN}"}}}));
    writer->Macros()->AddRows(
        QStringLiteral("R"),
        std::make_unique<EwTestRows>(QList<QMap<QString, QString>>{
            EwRecord(QStringLiteral("{INN}"), QStringLiteral("{R.A}"))}));
    writer->Macros()->Add(QStringLiteral("CLIENT"), QStringLiteral("Ivan {INN}"));
    writer->Macros()->Add(QStringLiteral("INN"), QStringLiteral("7701234567"));
    writer->ReplaceMacros();
    EXPECT_EQ(SheetTexts(writer->OpenOffice()),
              (QList<QStringList>{{QStringLiteral("Гость"), QStringLiteral("Ivan {INN}")},
                                  {QStringLiteral("{INN}"), QStringLiteral("{R.A}")},
                                  {QStringLiteral("ИНН"), QStringLiteral("7701234567")}}));
}

TEST_F(ExcelWriterFixture, CellRulesMergeAndJoinTheTexts)
{
    TMacroCellRule rule;
    // The points give column and row from 1. The rule runs from B2 back to A2, and the joined text
    // must still land in the left cell.
    rule.Cell = QPoint(2, 2);
    rule.FarCell = QPoint(1, 2);
    rule.MergeMode = mcrmmUnionTexts;
    rule.AddFontStyle = mcfsBold;
    // Two texts are joined as "A, B"; when the left one is empty, the result is "B" with no
    // leading separator.
    for (const auto &[a, expected] : {std::pair{QStringLiteral("A"), QStringLiteral("A, B")},
                                      std::pair{QString(), QStringLiteral("B")}}) {
        auto writer = Make(Sheets({{{"Шапка"}, {"{R.A}", "{R.B}"}}}));
        writer->Macros()->AddRows(QStringLiteral("R"),
                                  std::make_unique<EwTestRows>(
                                      QList<QMap<QString, QString>>{EwRecord(a, QStringLiteral("B"))},
                                      TMacroCellRules{rule}));
        writer->ReplaceMacros();
        TOOCalcSheet *sheet = writer->OpenOfficeSheet();
        EXPECT_EQ(sheet->GetCell(0, 1)->AsText(), expected);
        // The merge, the bold weight and the left alignment are read from the sheet, and the
        // joined text from the writer's own cells as well.
        EXPECT_TRUE(sheet->GetCellRangeByName(QStringLiteral("A2:B2"))->Merge());
        EXPECT_EQ(sheet->GetCell(0, 1)->Font()->Weight(), 150);
        EXPECT_EQ(sheet->GetCell(0, 1)->HoriAlignment(), ohaLeft);
        EXPECT_EQ(writer->GetCellText(1, 2), expected);
    }
}

TEST_F(ExcelWriterFixture, SheetsWrittenFromCode)
{
    auto writer = Make();
    EXPECT_EQ(writer->SheetCount(), 1);
    writer->Put(TVariant(QStringLiteral("Номер")));
    writer->NextCol();
    writer->Put(TVariant(42));
    writer->NextRow(true);
    // The column is given explicitly, so the text goes to C2 whatever the active column is.
    writer->Put(3, TVariant(QStringLiteral("третья")));
    // The three letters are written one per cell with one column left free between them, in
    // columns 1, 3 and 5, so the active column ends at 7.
    writer->PutStringCharToCell(QStringLiteral("A"), 4, QStringLiteral("ИНН"), 1);
    EXPECT_EQ(writer->ActiveCol(), 7);
    writer->SetActiveCol(1);
    writer->SetActiveRow(1);
    // The new row 2 receives the values of row 1, which is why 42 is found again in B2. What stood
    // in rows 2 and 4 is now in rows 3 and 5.
    writer->InsertRowAfter(true);
    // Joins the active cell A1 with one cell to its right; the number in B1 can still be read
    // after the merge.
    writer->MergeCellRight(1);
    writer->SetRangeFontStyle(1, 1, 2, 1, wfsBold | wfsItalic);
    writer->SetRangeFontSize(1, 1, 1, 1, 14, false);
    // The flag makes the size relative to the current one: 14 set just before plus 2 gives the 16
    // checked below.
    writer->SetCellFontSize(2, true);
    writer->SetRangeFontName(1, 1, 1, 1, QStringLiteral("DejaVu Sans"));
    writer->SetRangeAlignment(1, 1, 2, 1, eaCenter);
    TOOCalcSheet *sheet = writer->OpenOfficeSheet();
    EXPECT_EQ(sheet->GetCell(1, 0)->AsNumber(), 42.0);
    EXPECT_EQ(sheet->GetCell(1, 1)->AsText(), QStringLiteral("42"));
    EXPECT_EQ(sheet->GetCell(2, 2)->AsText(), QStringLiteral("третья"));
    EXPECT_EQ(sheet->GetCell(0, 4)->AsText(), QStringLiteral("И"));
    EXPECT_EQ(sheet->GetCell(2, 4)->AsText(), QStringLiteral("Н"));
    EXPECT_EQ(sheet->GetCell(4, 4)->AsText(), QStringLiteral("Н"));
    EXPECT_TRUE(sheet->GetCellRangeByName(QStringLiteral("A1:B1"))->Merge());
    TOOCharProperties *font = sheet->GetCell(0, 0)->Font();
    EXPECT_EQ(font->Weight(), 150);
    EXPECT_EQ(font->Posture(), ofpItalic);
    EXPECT_EQ(font->Height(), 16);
    EXPECT_EQ(font->FontName(), QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(sheet->GetCell(0, 0)->HoriAlignment(), ohaCenter);
    // The writer answers from its own cells, counted from 1, and keeps the value as a number.
    EXPECT_EQ(writer->GetCellValues(2, 1).ToInteger(), 42);

    writer->SetActiveRow(2);
    // Deleting row 2 steps back to row 1 and pulls the rows below up, so the text from C3 is now
    // in C2, both in the sheet and in the writer's cells.
    writer->DeleteRow();
    EXPECT_EQ(writer->ActiveRow(), 1);
    EXPECT_EQ(sheet->GetCell(2, 1)->AsText(), QStringLiteral("третья"));
    EXPECT_EQ(writer->GetCellText(3, 2), QStringLiteral("третья"));

    // GoToMacro empties the macro's cell and stands there.
    writer->SetCellText(2, 6, QStringLiteral("здесь {MARK}"));
    EXPECT_TRUE(writer->GoToMacro(QStringLiteral("MARK")));
    EXPECT_EQ(writer->ActiveCol(), 2);
    EXPECT_EQ(writer->ActiveRow(), 6);
    EXPECT_TRUE(sheet->GetCell(1, 5)->AsText().isEmpty());
    // The first call emptied the cell, so there is no such macro left to find.
    EXPECT_FALSE(writer->GoToMacro(QStringLiteral("MARK")));
}

TEST_F(ExcelWriterFixture, FittedColumnsTheTablesFontAPageBreakAndLandscapeAreSaved)
{
    // The same steps run for both file formats, because each has to keep the widths, font, break
    // and orientation.
    for (const QString &name : {QStringLiteral("/sheet.xls"), QStringLiteral("/sheet.ods")}) {
        SCOPED_TRACE(name.toStdString());
        const QString file = dir.path() + name;
        {
            // The writer lives in an inner block, so it is gone before the saved file is opened
            // again.
            auto writer = Make();
            for (int row = 1; row <= 6; ++row) {
                writer->Put(1, TVariant(row));
                writer->Put(2, TVariant(QStringLiteral("Проживание в двухместном номере с видом на море")));
                writer->NextRow(true);
            }
            writer->TableSetTextFormatting({QStringLiteral("DejaVu Serif"), 14});
            // Fitted after the texts and the font are in place, since the width a text needs
            // depends on both.
            writer->TableAutoFit();
            // NewPage puts the break before the active row, so row 4 is chosen here and index 3
            // carries the mark when rows are counted from 0.
            writer->SetActiveRow(4);
            writer->NewPage();
            writer->SetLandscapeOrientation();
            writer->SaveToFile(file);
        }
        auto *calc = Open<TOOCalc>(file);
        TOOCalcSheet *sheet = calc->Sheets()->GetSheet(0);
        // Column C was left at the default width: A fits "1", B the long text.
        const int a = sheet->Columns()->GetColumns(0, 0)->Width();
        const int b = sheet->Columns()->GetColumns(1, 1)->Width();
        const int c = sheet->Columns()->GetColumns(2, 2)->Width();
        // The untouched column C is the yardstick: A must have shrunk below it and B grown to more
        // than twice its width, so no fixed widths are needed.
        EXPECT_LT(a, c);
        EXPECT_GT(b, 2 * c);
        // The last row written, 6 counted from 1, shows that the font covers the table to its end.
        TOOCharProperties *font = sheet->GetCell(1, 5)->Font();
        EXPECT_EQ(font->FontName(), QStringLiteral("DejaVu Serif"));
        EXPECT_EQ(font->Height(), 14);
        EXPECT_EQ(sheet->GetCell(0, 0)->Font()->FontName(), QStringLiteral("DejaVu Serif"));
        // A manual break before row 4 alone.
        const auto manual = [&](int ARow) {
            return OOToBool(OOGet(sheet->Rows()->GetRow(ARow)->RowColObj(), "IsManualPageBreak"));
        };
        EXPECT_TRUE(manual(3));
        EXPECT_FALSE(manual(2));
        EXPECT_FALSE(manual(4));
        TOOCalcPageStyle *page = calc->PageStyles()->GetStyleByName(sheet->PageStyle());
        EXPECT_TRUE(page->Landscape());
        // The landscape flag does not swap the page's sides by itself, so the width and height are
        // compared as well.
        EXPECT_GT(page->Width(), page->Height());
    }
}

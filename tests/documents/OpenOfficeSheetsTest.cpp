// Sheets, cells, ranges, rows and columns of spreadsheets, and the tables of
// text documents with their cells, against a real LibreOffice.
#include "OfficeTestSuite.h"
#include "documents/office/unOpenOffice.h"

#include <gtest/gtest.h>

using OfficeSheetsFixture = OfficeDocumentTest;

// A sheet hands out one cell object and rebinds it on each GetCell, so a pointer kept from an
// earlier call speaks for whichever cell was asked for last. Code that needs two cells must read
// or write the first before asking for the second.
TEST_F(OfficeSheetsFixture, TwoGetCellCallsGiveOneObjectBoundToTheSecondCell)
{
    TOOCalcSheet *sheet = Open<TOOCalc>()->Sheets()->GetSheet(0);
    TOOCalcCell *first = sheet->GetCell(0, 0);
    first->SetAsText(QStringLiteral("A1"));
    EXPECT_TRUE(first->IsNewCell());
    TOOCalcCell *second = sheet->GetCell(1, 2);
    EXPECT_EQ(first, second);
    EXPECT_TRUE(second->IsNewCell());
    // Written through the older pointer, the number still lands in column 1, row 2, because both
    // pointers are the same object; A1 keeps its text, as the reads below show.
    first->SetAsNumber(12.5);
    EXPECT_EQ(sheet->GetCell(1, 2)->AsNumber(), 12.5);
    // The same cell again is no new cell; its text cursor stays.
    EXPECT_FALSE(sheet->GetCell(1, 2)->IsNewCell());
    EXPECT_EQ(sheet->GetCell(0, 0)->AsText(), QStringLiteral("A1"));
    EXPECT_EQ(sheet->GetCell(0, 0)->DataType(), odtText);
    EXPECT_EQ(sheet->GetCell(5, 5)->DataType(), odtEmpty);
    // The address is held by value, so both fields come from one read. GetCell takes the column
    // first and then the row, both counted from 0.
    const TOpenRangeAddress address = sheet->GetCell(1, 2)->Address();
    EXPECT_EQ(address.StartColumn, 1);
    EXPECT_EQ(address.StartRow, 2);
}

TEST_F(OfficeSheetsFixture, CellNameNamesACellOrARangeOfTheDocument)
{
    auto *calc = Open<TOOCalc>();
    TOOCalcSheet *sheet = calc->Sheets()->GetSheet(0);
    RecordingBridge spy;
    sheet->GetCell(1, 2)->SetCellName(QStringLiteral("Одна"));
    sheet->GetCellRangeByName(QStringLiteral("B3:D7"))->SetCellName(QStringLiteral("Много"));
    // The arguments follow UNO's addNewByName: the name, the content as text, the base position,
    // the type. Hence Args[1] is the address and Args[2] the cell address structure.
    const auto added = spy.CallsOf(QStringLiteral("AddNewByName"));
    ASSERT_EQ(added.size(), 2u);
    EXPECT_EQ(added[0].Args[1].AsString(), QStringLiteral("B3"));
    EXPECT_EQ(added[1].Args[1].AsString(), QStringLiteral("B3:D7"));
    // The base position is the range's top left cell counted from 0: B3 gives column 1 and row 2.
    EXPECT_EQ(OOToInteger(added[1].Args[2].AsStruct().Member(QStringLiteral("Column"))), 1);
    EXPECT_EQ(OOToInteger(added[1].Args[2].AsStruct().Member(QStringLiteral("Row"))), 2);
    // Asked of the document's own NamedRanges, so the names are proved to have arrived there and
    // not only to have been sent.
    const TOOValue names = OOGet(calc->Document(), "NamedRanges");
    EXPECT_TRUE(OOToBool(OOCall(names, "HasByName", {QStringLiteral("Одна")})));
    EXPECT_TRUE(OOToBool(OOCall(names, "HasByName", {QStringLiteral("Много")})));
}

TEST_F(OfficeSheetsFixture, SheetsByIndexNameAndTheActiveOne)
{
    const QString file = WriteFlatSheets(dir.path() + QStringLiteral("/three.fods"), {{{"a"}}, {{"b"}}, {{"c"}}},
                                         {QStringLiteral("Один"), QStringLiteral("Два"), QStringLiteral("Три")});
    auto *calc = Open<TOOCalc>(file);
    TOOCalcSheets *sheets = calc->Sheets();
    EXPECT_EQ(sheets->Count(), 3);
    TOOCalcSheet *sheet = sheets->GetSheet(0);
    // The UNO object is kept apart from the wrapper, since the wrapper itself is what gets rebound
    // and could not show a change by its pointer.
    const TOOObject bound = sheet->SheetObj().AsObject();
    // The same sheet again keeps the binding; another one rebinds.
    EXPECT_EQ(sheets->GetSheet(0)->SheetObj().AsObject(), bound);
    EXPECT_EQ(sheets->GetSheet(2)->Name(), QStringLiteral("Три"));
    // The pointer from GetSheet(0) now stands for the third sheet: GetSheet(2) rebound the same
    // wrapper, so its index below is 2.
    EXPECT_NE(sheet->SheetObj().AsObject(), bound);
    EXPECT_EQ(sheet->SheetIndex(), 2);
    // Getting a sheet does not activate it: after GetSheet(2) the first one is still active.
    EXPECT_EQ(sheets->ActiveByIndex(), 0);
    sheets->SetActiveByName(QStringLiteral("Два"));
    EXPECT_EQ(sheets->ActiveByIndex(), 1);
    EXPECT_EQ(sheets->ActiveByName(), QStringLiteral("Два"));
    EXPECT_EQ(sheets->Active()->GetCell(0, 0)->AsText(), QStringLiteral("b"));
    sheets->SetActiveByIndex(2);
    EXPECT_EQ(sheets->ActiveByName(), QStringLiteral("Три"));

    // A sheet of another document, named as none of these: -1.
    auto *other = Open<TOOCalc>();
    TOOCalcSheet *foreign = other->Sheets()->GetSheet(0);
    foreign->SetName(QStringLiteral("Чужой"));
    TOOCalcSheet unknown;
    // Bound by hand to the first document but to the second document's sheet, a pair GetSheet
    // would not give, so that the search for the index finds no match.
    unknown.Bind(calc->Document(), foreign->SheetObj());
    EXPECT_EQ(unknown.SheetIndex(), -1);
}

TEST_F(OfficeSheetsFixture, UsedAreaRowsNotesAndRangeProperties)
{
    TOOCalcSheet *sheet = Open<TOOCalc>()->Sheets()->GetSheet(0);
    // Two opposite corners, C5 and A1, are enough to span the used area; its end column and row
    // are inclusive, here 2 and 4.
    sheet->GetCell(2, 4)->SetAsText(QStringLiteral("край"));
    sheet->GetCell(0, 0)->SetAsText(QStringLiteral("верх"));
    TOpenRangeAddress used = sheet->UsedArea();
    EXPECT_EQ(used.StartColumn, 0);
    EXPECT_EQ(used.StartRow, 0);
    EXPECT_EQ(used.EndColumn, 2);
    EXPECT_EQ(used.EndRow, 4);

    // Rows: a count of 0 does nothing; one row at 1 moves the rest down.
    sheet->Rows()->Insert(1, 0);
    sheet->Rows()->Insert(1, 1);
    EXPECT_EQ(sheet->GetCell(2, 5)->AsText(), QStringLiteral("край"));
    sheet->Rows()->Delete(0, 0);
    // Deleting row 0 takes the text in A1 with it and moves the rest up, so the corner text goes
    // from row 5 back to row 4 and the used area ends there again.
    sheet->Rows()->Delete(0, 1);
    EXPECT_EQ(sheet->GetCell(2, 4)->AsText(), QStringLiteral("край"));
    EXPECT_EQ(sheet->UsedArea().EndRow, 4);

    TOOCalcCell *cell = sheet->GetCell(1, 1);
    // A cell without a note reads as the word "null", not as an empty string; callers have to
    // compare with that word.
    EXPECT_EQ(cell->Annotation(), QStringLiteral("null"));
    cell->SetAnnotation(QStringLiteral("Заметка"));
    EXPECT_EQ(sheet->GetCell(1, 1)->Annotation(), QStringLiteral("Заметка"));
    EXPECT_EQ(sheet->GetCell(0, 1)->Annotation(), QStringLiteral("null"));

    TOOCalcCellRange *range = sheet->GetCellRangeByName(QStringLiteral("B2:C3"));
    EXPECT_FALSE(range->Merge());
    range->SetMerge(true);
    EXPECT_TRUE(sheet->GetCellRangeByName(QStringLiteral("B2:C3"))->Merge());
    range->SetHoriAlignment(ohaCenter);
    range->SetVertAlignment(ovaBottom);
    range->SetTextWrap(true);
    EXPECT_EQ(range->HoriAlignment(), ohaCenter);
    EXPECT_EQ(range->VertAlignment(), ovaBottom);
    EXPECT_TRUE(range->TextWrap());
    range->Font()->SetWeight(150);
    // Cell (1, 1) is B2, the top left cell of the range, so a font set on the range is seen
    // through the cell.
    EXPECT_EQ(sheet->GetCell(1, 1)->Font()->Weight(), 150);
    EXPECT_GT(range->MaxSortFieldsCount(), 0);
    EXPECT_EQ(sheet->SelectedCellRange().Sheet, 0);
}

TEST_F(OfficeSheetsFixture, ArraysAndTextsAsTheSheetShowsThem)
{
    TOOCalcSheet *sheet = Open<TOOCalc>()->Sheets()->GetSheet(0);
    TOOCalcCellRange *range = sheet->GetCellRangeByName(QStringLiteral("A1:B2"));
    // The outer sequence holds rows and the inner ones the cells of a row: 2.5 goes to B1 and 10.0
    // to B2. The shape matches the two by two range.
    range->SetAsArray(TOOValue(TOOValue::TSequence{TOOValue(TOOValue::TSequence{QStringLiteral("x"), 2.5}),
                                                   TOOValue(TOOValue::TSequence{QStringLiteral(""), 10.0})}));
    EXPECT_EQ(sheet->GetCell(0, 0)->AsText(), QStringLiteral("x"));
    EXPECT_EQ(sheet->GetCell(1, 1)->AsNumber(), 10.0);
    sheet->GetCell(0, 2)->SetAsFormula(QStringLiteral("=B1*2"));
    EXPECT_EQ(sheet->GetCell(0, 2)->DataType(), odtFormula);
    // B1 holds 2.5 from the array above, so the formula gives 5.0; the cell's type stays formula
    // although its value reads as a number.
    EXPECT_EQ(sheet->GetCell(0, 2)->AsNumber(), 5.0);
    // The arguments are the last column and the last row, both inclusive: 1 and 2 give three rows
    // of two texts each.
    const QList<QStringList> texts = sheet->Texts(1, 2);
    ASSERT_EQ(texts.size(), 3);
    // The expected text of 2.5 is taken from the cell, not spelled out, since the decimal
    // separator shown depends on the locale.
    EXPECT_EQ(texts[0], (QStringList{QStringLiteral("x"), sheet->GetCell(1, 0)->AsText()}));
    EXPECT_EQ(texts[1][0], QString());
    EXPECT_EQ(texts[2][0], sheet->GetCell(0, 2)->AsText());
}

// --- text tables ---

using OfficeTablesFixture = OfficeDocumentTest;

TEST_F(OfficeTablesFixture, InsertWantsAWriterCursorAndKeepsTheSuitesName)
{
    auto *writer = Open<TOOWriter>();
    TOOTables *tables = writer->Tables();
    TOOCalcSheet *sheet = Open<TOOCalc>()->Sheets()->GetSheet(0);
    try {
        // The cursor is a real one but belongs to a spreadsheet. Insert must refuse it before
        // touching the document, which the count of 0 after the catch confirms.
        tables->Insert(2, 2, QString(), sheet->GetCell(0, 0)->TextCursor());
        ADD_FAILURE() << "a spreadsheet cell's cursor";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Cursor must be a Writer property."));
    }
    EXPECT_EQ(tables->Count(), 0);
    // Columns come before rows: 3 and 5 make a table of five rows and three columns. No name is
    // given here, and the table still ends up with one.
    tables->Insert(3, 5, QString(), writer->ModelCursor());
    tables->Insert(2, 2, QStringLiteral("Итоги"), writer->ModelCursor());
    ASSERT_EQ(tables->Count(), 2);
    TOOTable *table = tables->GetTable(0);
    EXPECT_FALSE(table->Name().isEmpty());
    EXPECT_EQ(table->Rows()->Count(), 5);
    EXPECT_EQ(table->Columns()->Count(), 3);
    EXPECT_EQ(tables->GetTable(1)->Name(), QStringLiteral("Итоги"));
}

TEST_F(OfficeTablesFixture, CellsAndRangesGetCursorsMadeForTheirNames)
{
    auto *writer = Open<TOOWriter>();
    writer->Tables()->Insert(3, 5, QString(), writer->ModelCursor());
    TOOTable *table = writer->Tables()->GetTable(0);
    RecordingBridge spy;
    // Column 2 and row 4, counted from 0, become the name "C5": the third letter, and the row plus
    // one.
    TOOWriterCell *cell = table->GetCell(2, 4);
    ASSERT_EQ(spy.CallsOf(QStringLiteral("CreateCursorByCellName")).size(), 1u);
    EXPECT_EQ(spy.CallsOf(QStringLiteral("CreateCursorByCellName"))[0].Args[0].AsString(), QStringLiteral("C5"));
    EXPECT_EQ(cell->RangeName(), QStringLiteral("C5"));
    cell->SetAsText(QStringLiteral("угол"));
    EXPECT_EQ(table->GetCell(2, 4)->AsText(), QStringLiteral("угол"));

    // Cleared so that the counts below cover the range alone and not the cursor already made for
    // C5.
    spy.Calls.clear();
    // The corners go as start column, start row, end column, end row, so this is the first row,
    // A1:C1.
    TOOWriterCellRange *range = table->GetCellRange(0, 0, 2, 0);
    ASSERT_EQ(spy.CallsOf(QStringLiteral("CreateCursorByCellName")).size(), 1u);
    EXPECT_EQ(spy.CallsOf(QStringLiteral("CreateCursorByCellName"))[0].Args[0].AsString(), QStringLiteral("A1:C1"));
    const auto moved = spy.CallsOf(QStringLiteral("GotoCellByName"));
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_EQ(moved[0].Args[0].AsString(), QStringLiteral("C1"));
    // The second argument of gotoCellByName is UNO's expand flag. With true the cursor selects up
    // to C1; with false it would just move there, and the font below would miss the other cells.
    EXPECT_TRUE(moved[0].Args[1].AsBool());
    EXPECT_EQ(range->RangeName(), QStringLiteral("A1:C1"));
    // The font goes through the cursor over the whole range.
    range->Font()->SetWeight(150);
    EXPECT_EQ(table->GetCell(1, 0)->Font()->Weight(), 150);
    // B2 lies under the range and keeps its weight of 100, so the change did not spread to the
    // whole table.
    EXPECT_EQ(table->GetCell(1, 1)->Font()->Weight(), 100);
    range->SetAsArray(TOOValue(TOOValue::TSequence{
        TOOValue(TOOValue::TSequence{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")})}));
    EXPECT_EQ(table->GetCell(2, 0)->AsText(), QStringLiteral("c"));
    // Nothing merged A2:B2 before, so true is not a state set earlier and read back, as it is for
    // the sheet's range after SetMerge.
    EXPECT_TRUE(table->GetCellRange(0, 1, 1, 1)->Merge());
}

TEST_F(OfficeTablesFixture, RowsColumnsAndTheTableCursor)
{
    auto *writer = Open<TOOWriter>();
    writer->Tables()->Insert(3, 2, QString(), writer->ModelCursor());
    TOOTable *table = writer->Tables()->GetTable(0);
    // A row with two column separators has three columns.
    EXPECT_EQ(table->Rows()->GetRow(0)->ColumnCount(), 3);
    table->Rows()->Insert(1, 0);
    // Two rows join the two the table began with, making 4; the single deletion further down
    // leaves 3. The calls with a count of 0 change nothing.
    table->Rows()->Insert(1, 2);
    EXPECT_EQ(table->Rows()->Count(), 4);
    table->Rows()->Delete(0, 0);
    table->Rows()->Delete(0, 1);
    EXPECT_EQ(table->Rows()->Count(), 3);

    RecordingBridge spy;
    // The table creates its cursor on the first request and keeps it: two requests give one
    // pointer and one creation call.
    TOOTextTableCursor *first = table->TextTableCursor();
    TOOTextTableCursor *again = table->TextTableCursor();
    EXPECT_EQ(first, again);
    EXPECT_EQ(spy.CallsOf(QStringLiteral("CreateCursorByCellName")).size(), 1u);
    // Renaming the table drops the kept cursor, so the next request creates another and the total
    // rises to 2. The result of that request is ignored, as only the creation matters.
    table->SetName(QStringLiteral("Новое"));
    table->TextTableCursor();
    EXPECT_EQ(spy.CallsOf(QStringLiteral("CreateCursorByCellName")).size(), 2u);
    EXPECT_EQ(table->TextTableCursor()->RangeName(), QStringLiteral("A1"));

    table->SetHoriOrient(ofhoFull);
    EXPECT_EQ(table->HoriOrient(), ofhoFull);
    table->SetRepeatHeadline(true);
    EXPECT_TRUE(table->RepeatHeadline());
}

/*
 * Reaches the text tables of a Writer document through calls on the suite's own objects. The
 * collection fetches a table by index and binds its single table wrapper to it. That wrapper in
 * turn binds its row, column, cell, range, border and margin wrappers to the table when they are
 * asked for. The wrappers own no table content, so a pointer handed out earlier follows the latest
 * binding. Cells and ranges carry two objects: the cell object for content and a table cursor for
 * font, paragraph, name and merging.
 */
#include "documents/office/unOpenOfficeTables.h"

#include "documents/office/unOpenOffice.h"

// --- rows and columns ---

int TOOWriterTableRow::ColumnCount() const
{
    const TOOValue separators = OOGet(FRowObj, "TableColumnSeparators");
    // Separators stand between columns, so two of them mean three columns. A row that yields no
    // sequence counts as one column.
    return separators.Kind() == TOOValue::TKind::Sequence ? int(separators.AsSequence().size()) + 1 : 1;
}

TOOWriterTableRows::TOOWriterTableRows() : FRow(std::make_unique<TOOWriterTableRow>()) {}

TOOWriterTableRows::~TOOWriterTableRows() = default;

void TOOWriterTableRows::Clear()
{
    FParentTableObj = {};
    FRow->Clear();
}

int TOOWriterTableRows::Count() const
{
    return OOToInteger(OOGet(OOCall(FParentTableObj, "GetRows"), "Count"));
}

void TOOWriterTableRows::Insert(int AIndex, int ACount)
{
    // A count of zero or less never reaches the suite.
    if (ACount > 0)
        OOCall(OOCall(FParentTableObj, "GetRows"), "InsertByIndex", {AIndex, ACount});
}

void TOOWriterTableRows::Delete(int AIndex, int ACount)
{
    if (ACount > 0)
        OOCall(OOCall(FParentTableObj, "GetRows"), "RemoveByIndex", {AIndex, ACount});
}

TOOWriterTableRow *TOOWriterTableRows::GetRow(int AIndex)
{
    FRow->SetRowObj(OOCall(OOCall(FParentTableObj, "GetRows"), "GetByIndex", {AIndex}));
    return FRow.get();
}

int TOOWriterTableColumns::Count() const
{
    return OOToInteger(OOGet(OOCall(FParentTableObj, "GetColumns"), "Count"));
}

// --- cells ---

void TOOWriterBaseCell::Clear()
{
    TOOBaseCell::Clear();
    FTTCursor = {};
}

TOOCharProperties *TOOWriterBaseCell::GetFont()
{
    // Character formatting goes through the table cursor, not the cell object, so SetTTCursor must
    // have run for the current cell first.
    FFont->SetCharPropertiesObj(FTTCursor);
    return FFont.get();
}

TOOParaProperties *TOOWriterBaseCell::GetPara()
{
    FPara->SetParaPropertiesObj(FTTCursor);
    return FPara.get();
}

QString TOOWriterBaseCell::RangeName() const
{
    return OOToString(OOCall(FTTCursor, "GetRangeName"));
}

bool TOOWriterBaseCell::Merge()
{
    return OOToBool(OOCall(FTTCursor, "MergeRange"));
}

TOOValue TOOWriterCellRange::AsArray() const
{
    return OOCall(FCellObj, "GetDataArray");
}

void TOOWriterCellRange::SetAsArray(const TOOValue &AValue)
{
    // The suite expects an array with the same number of rows and columns as the range.
    OOCall(FCellObj, "SetDataArray", {AValue});
}

// --- TOOTable ---

TOOTable::TOOTable()
    : FRows(std::make_unique<TOOWriterTableRows>()), FColumns(std::make_unique<TOOWriterTableColumns>()),
      FCell(std::make_unique<TOOWriterCell>()), FCellRange(std::make_unique<TOOWriterCellRange>()),
      FTableBorder(std::make_unique<TOOTableBorder>()), FTextTableCursor(std::make_unique<TOOTextTableCursor>()),
      FMargin(std::make_unique<TOOMargin>())
{
}

TOOTable::~TOOTable() = default;

void TOOTable::Clear()
{
    FOldName.clear();
    FTableObj = {};
    FDocument = {};
    FRows->Clear();
    FColumns->Clear();
    FCell->Clear();
    FCellRange->Clear();
    FTableBorder->Clear();
    FTextTableCursor->Clear();
    FMargin->Clear();
}

void TOOTable::Bind(const TOOValue &ADocument, const TOOValue &ATable)
{
    // The part wrappers keep their old binding here; each is bound to the new table by its own
    // accessor.
    FDocument = ADocument;
    FTableObj = ATable;
}

QString TOOTable::Name() const
{
    return OOToString(OOCall(FTableObj, "GetName"));
}

void TOOTable::SetName(const QString &AValue)
{
    // Forgetting the name makes the next TextTableCursor call start a new cursor at A1.
    FOldName.clear();
    OOCall(FTableObj, "SetName", {AValue});
}

TOOWriterTableRows *TOOTable::Rows()
{
    FRows->SetParentTableObj(FTableObj);
    return FRows.get();
}

TOOWriterTableColumns *TOOTable::Columns()
{
    FColumns->SetParentTableObj(FTableObj);
    return FColumns.get();
}

TOOTableBorder *TOOTable::TableBorder()
{
    FTableBorder->SetTableBorderObj(FTableObj);
    return FTableBorder.get();
}

TOOMargin *TOOTable::Margin()
{
    FMargin->SetMarginObj(FTableObj);
    return FMargin.get();
}

TOOTextTableCursor *TOOTable::TextTableCursor()
{
    const QString name = Name();
    // While the name stays the same the cursor is kept, and with it the position and selection it
    // had reached.
    if (FOldName != name || FTextTableCursor->CursorObj().IsEmpty()) {
        FTextTableCursor->SetCursorObj(OOCall(FTableObj, "CreateCursorByCellName", {QStringLiteral("A1")}));
        FOldName = name;
    }
    FTextTableCursor->SetDocument(FDocument);
    return FTextTableCursor.get();
}

TOOWriterCell *TOOTable::GetCell(int ACol, int ARow)
{
    FCell->SetCellObj(OOCall(FTableObj, "GetCellByPosition", {ACol, ARow}));
    // Both calls must mean the same cell: column 1, row 2 by position is B3 by name.
    FCell->SetTTCursor(OOCall(FTableObj, "CreateCursorByCellName", {ColRowToCellName(ACol, ARow)}));
    return FCell.get();
}

TOOWriterCellRange *TOOTable::GetCellRange(int AStartCol, int AStartRow, int AEndCol, int AEndRow)
{
    FCellRange->SetCellObj(OOCall(FTableObj, "GetCellRangeByPosition", {AStartCol, AStartRow, AEndCol, AEndRow}));
    const QString start = ColRowToCellName(AStartCol, AStartRow);
    const QString end = ColRowToCellName(AEndCol, AEndRow);
    const TOOValue cursor = OOCall(FTableObj, "CreateCursorByCellName", {QString(start + QLatin1Char(':') + end)});
    // The true extends the selection up to the end cell, so Font, Para and Merge act on the whole
    // range.
    OOCall(cursor, "GotoCellByName", {end, true});
    FCellRange->SetTTCursor(cursor);
    return FCellRange.get();
}

// --- TOOTables ---

TOOTables::TOOTables() : FTable(std::make_unique<TOOTable>()) {}

TOOTables::~TOOTables() = default;

void TOOTables::Clear()
{
    FDocument = {};
    FTable->Clear();
}

int TOOTables::Count() const
{
    return OOToInteger(OOGet(OOCall(FDocument, "GetTextTables"), "Count"));
}

TOOTable *TOOTables::GetTable(int AIndex)
{
    FTable->Bind(FDocument, OOCall(OOCall(FDocument, "GetTextTables"), "GetByIndex", {AIndex}));
    return FTable.get();
}

void TOOTables::Insert(int ACols, int ARows, const QString &ATableName, TOOBaseCursor *ACursor)
{
    // Checked before anything is created, so a null or foreign cursor leaves the document
    // unchanged.
    if (!ACursor || ACursor->CursorType() != octWriter)
        throw Exception(QStringLiteral("Cursor must be a Writer property."));
    const TOOValue table = OOCall(FDocument, "CreateInstance", {QStringLiteral("com.sun.star.text.TextTable")});
    // The suite takes rows first, the reverse of this method: 3 columns and 2 rows are passed as
    // 2, 3. A table must be initialized before it is inserted.
    OOCall(table, "Initialize", {ARows, ACols});
    // With false the table is inserted without replacing the text the cursor spans. An empty
    // ATableName leaves the name to the suite.
    OOCall(OOCall(FDocument, "GetText"), "InsertTextContent", {ACursor->CursorObj(), table, false});
    if (!ATableName.isEmpty())
        OOCall(table, "SetName", {ATableName});
}

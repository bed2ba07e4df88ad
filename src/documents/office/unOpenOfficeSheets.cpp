/*
 * Drives the sheets, cells, ranges, rows and columns of an open spreadsheet by calling methods of
 * the suite's own objects. Control runs downwards: the sheet list binds its one sheet wrapper, the
 * sheet binds its cell, range, row or column wrapper, and a cell binds its font, paragraph and
 * border helpers. The wrappers are reused, so a result must be used before the next request of the
 * same kind points it elsewhere. Sheets are matched by name, and cells by absolute name and
 * position, to decide whether objects already made can be kept.
 */
#include "documents/office/unOpenOfficeSheets.h"

#include "documents/office/unOpenOffice.h"

namespace {

int OOSheetsMember(const TOOValue &AStruct, const char *AName)
{
    // A value that is not a struct raises here, so a call that gave no address cannot pass as row
    // or column 0.
    if (AStruct.Kind() != TOOValue::TKind::Struct)
        throw EVariantError();
    return OOToInteger(AStruct.AsStruct().Member(QString::fromLatin1(AName)));
}

// A struct property's member, the property read anew.
int OOSheetsPropertyMember(const TOOValue &AObject, const char *AProperty, const char *AMember)
{
    return OOSheetsMember(OOGet(AObject, AProperty), AMember);
}

// A range address of the suite (a "CellRangeAddress").
TOpenRangeAddress OOSheetsAddress(const TOOValue &AStruct)
{
    // The initialiser goes by position, so this order must match the order of the fields in
    // TOpenRangeAddress.
    return {OOSheetsMember(AStruct, "Sheet"), OOSheetsMember(AStruct, "StartColumn"),
            OOSheetsMember(AStruct, "StartRow"), OOSheetsMember(AStruct, "EndColumn"),
            OOSheetsMember(AStruct, "EndRow")};
}

QString OOSheetsName(const TOOValue &ASheet)
{
    return OOToString(OOCall(ASheet, "GetName"));
}

} // namespace

// --- TOOBaseCell ---

TOOBaseCell::TOOBaseCell()
    : FFont(std::make_unique<TOOCharProperties>()), FPara(std::make_unique<TOOParaProperties>()),
      FBorder(std::make_unique<TOOBorder>())
{
}

TOOBaseCell::~TOOBaseCell() = default;

// Unbinds the helpers but keeps them alive, so pointers handed out earlier still point to
// existing, though unbound, objects.
void TOOBaseCell::Clear()
{
    FCellObj = {};
    FFont->Clear();
    FPara->Clear();
    FBorder->Clear();
}

// Like GetFont() and GetPara(), binds its helper anew on each call, because the cell wrapper may
// have moved to another cell since the last one. The helper stays owned by the wrapper.
TOOBorder *TOOBaseCell::Border()
{
    FBorder->SetBorderObj(FCellObj);
    return FBorder.get();
}

TOOCharProperties *TOOBaseCell::GetFont()
{
    FFont->SetCharPropertiesObj(FCellObj);
    return FFont.get();
}

TOOParaProperties *TOOBaseCell::GetPara()
{
    FPara->SetParaPropertiesObj(FCellObj);
    return FPara.get();
}

TOpenDT TOOBaseCell::DataType() const
{
    // The suite's number is cast as it stands, so TOpenDT must follow its cell content types: 0
    // empty, 1 value, 2 text, 3 formula.
    return TOpenDT(quint8(OOToInteger(OOCall(FCellObj, "GetType"))));
}

QString TOOBaseCell::AsText() const
{
    return OOToString(OOCall(FCellObj, "GetString"));
}

// Stores the string as text without interpreting it: "=A1" stays the three characters.
// SetAsFormula() is the one that parses its input.
void TOOBaseCell::SetAsText(const QString &AValue)
{
    OOCall(FCellObj, "SetString", {AValue});
}

double TOOBaseCell::AsNumber() const
{
    // A cell that holds text reads as 0, so check DataType() where that matters.
    return OOToDouble(OOCall(FCellObj, "GetValue"));
}

void TOOBaseCell::SetAsNumber(double AValue)
{
    OOCall(FCellObj, "SetValue", {AValue});
}

QString TOOBaseCell::AsFormula() const
{
    return OOToString(OOCall(FCellObj, "GetFormula"));
}

void TOOBaseCell::SetAsFormula(const QString &AValue)
{
    // Parsed as if typed in: "=A1+1" becomes a formula and "12" a number.
    OOCall(FCellObj, "SetFormula", {AValue});
}

// --- TOOCalcBaseCell ---

void TOOCalcBaseCell::Clear()
{
    TOOBaseCell::Clear();
    FDocument = {};
    FParentSheetObj = {};
}

// Only stores the three handles. The sheet is needed for annotations and the document for named
// ranges and text cursors.
void TOOCalcBaseCell::Bind(const TOOValue &ADocument, const TOOValue &ASheet, const TOOValue &ACell)
{
    FCellObj = ACell;
    FParentSheetObj = ASheet;
    FDocument = ADocument;
}

// Adds a named range to the document for the bound cells. The content is one cell name for a
// single cell, or both corners joined by a colon for a wider range. The start cell goes along as
// the base position against which relative references are resolved, and the final 0 gives the name
// no special type.
void TOOCalcBaseCell::SetCellName(const QString &AName)
{
    const TOpenRangeAddress range = Address();
    TOOStruct start = OOStruct("com.sun.star.table.CellAddress");
    start.SetMember(QStringLiteral("Sheet"), TOOValue(range.Sheet));
    start.SetMember(QStringLiteral("Column"), TOOValue(range.StartColumn));
    start.SetMember(QStringLiteral("Row"), TOOValue(range.StartRow));
    QString content = ColRowToCellName(range.StartColumn, range.StartRow);
    if (range.StartColumn != range.EndColumn || range.StartRow != range.EndRow)
        content += QLatin1Char(':') + ColRowToCellName(range.EndColumn, range.EndRow);
    OOCall(OOGet(FDocument, "NamedRanges"), "AddNewByName", {AName, content, TOOValue(std::move(start)), 0});
}

bool TOOCalcBaseCell::Merge() const
{
    return OOToBool(OOCall(FCellObj, "GetIsMerged"));
}

void TOOCalcBaseCell::SetMerge(bool AValue)
{
    OOCall(FCellObj, "Merge", {AValue});
}

// Indexes count from 0 and both ends are included: B2:C4 on the first sheet gives sheet 0, columns
// 1 to 2 and rows 1 to 3.
TOpenRangeAddress TOOCalcBaseCell::Address() const
{
    return OOSheetsAddress(OOCall(FCellObj, "GetRangeAddress"));
}

// --- TOOCalcCell ---

TOOCalcCell::TOOCalcCell() : FTextCursor(std::make_unique<TOOBaseTextCursor>()) {}

TOOCalcCell::~TOOCalcCell() = default;

// This and the three methods after it give 1/100 mm, measured on the sheet; each call asks the
// office again, so a changed column width shows at once.
int TOOCalcCell::Left() const
{
    return OOSheetsPropertyMember(FCellObj, "Position", "X");
}

int TOOCalcCell::Top() const
{
    return OOSheetsPropertyMember(FCellObj, "Position", "Y");
}

int TOOCalcCell::Width() const
{
    return OOSheetsPropertyMember(FCellObj, "Size", "Width");
}

int TOOCalcCell::Height() const
{
    return OOSheetsPropertyMember(FCellObj, "Size", "Height");
}

TOOBaseTextCursor *TOOCalcCell::TextCursor()
{
    FTextCursor->SetDocument(FDocument);
    // Makes a cursor only when GetCell() marked the cell as new or none exists yet. Asking for the
    // same cell again thus keeps the cursor and the place it stands at.
    if (FIsNewCell || FTextCursor->CursorObj().IsEmpty())
        FTextCursor->SetCursorObj(OOCall(OOCall(FCellObj, "GetText"), "CreateTextCursor"));
    return FTextCursor.get();
}

// Searches the sheet's annotations for one at this cell's address. Without a match the result is
// the text "null", which callers must tell apart from the empty string of an annotation with no
// text.
QString TOOCalcCell::Annotation() const
{
    QString result = QStringLiteral("null");
    const TOOValue notes = OOCall(FParentSheetObj, "GetAnnotations");
    const TOOValue address = OOCall(FCellObj, "GetCellAddress");
    const int count = OOToInteger(OOGet(notes, "Count"));
    for (int i = 0; i < count; ++i) {
        const TOOValue note = OOCall(notes, "GetByIndex", {i});
        const TOOValue position = OOCall(note, "GetPosition");
        // Sheet, column and row must all agree. The loop runs on after a match, so the last match
        // would win.
        if (OOSheetsMember(position, "Sheet") == OOSheetsMember(address, "Sheet")
            && OOSheetsMember(position, "Column") == OOSheetsMember(address, "Column")
            && OOSheetsMember(position, "Row") == OOSheetsMember(address, "Row"))
            result = OOToString(OOCall(note, "GetString"));
    }
    return result;
}

void TOOCalcCell::SetAnnotation(const QString &AValue)
{
    const TOOValue address = OOCall(FCellObj, "GetCellAddress");
    const TOOValue notes = OOCall(FParentSheetObj, "GetAnnotations");
    // Builds a fresh address from the three members of the cell's own one; the loop relies on
    // source and target naming them alike.
    TOOStruct where = OOStruct("com.sun.star.table.CellAddress");
    for (const char *member : {"Sheet", "Column", "Row"})
        where.SetMember(QString::fromLatin1(member), TOOValue(OOSheetsMember(address, member)));
    OOCall(notes, "InsertNew", {TOOValue(std::move(where)), AValue});
}

// --- TOOCalcCellRange ---

TOOCalcCellRange::TOOCalcCellRange() : FTableBorder(std::make_unique<TOOTableBorder>()) {}

TOOCalcCellRange::~TOOCalcCellRange() = default;

void TOOCalcCellRange::Clear()
{
    TOOCalcBaseCell::Clear();
    FTableBorder->Clear();
}

// Covers the range as a whole, outer edges and inner lines, whereas Border() works on the
// properties of the cells.
TOOTableBorder *TOOCalcCellRange::TableBorder()
{
    FTableBorder->SetTableBorderObj(FCellObj);
    return FTableBorder.get();
}

TOOValue TOOCalcCellRange::AsArray() const
{
    return OOCall(FCellObj, "GetDataArray");
}

// Takes a sequence of rows, each a sequence of cell values, of exactly the range's shape: B2:C4
// needs three rows of two values.
void TOOCalcCellRange::SetAsArray(const TOOValue &AValue)
{
    OOCall(FCellObj, "SetDataArray", {AValue});
}

// Has the same layout as AsArray(), but each entry is the text of a formula or constant.
TOOValue TOOCalcCellRange::AsFormulaArray() const
{
    return OOCall(FCellObj, "GetFormulaArray");
}

void TOOCalcCellRange::SetAsFormulaArray(const TOOValue &AValue)
{
    OOCall(FCellObj, "SetFormulaArray", {AValue});
}

// Looks for the entry "MaxFieldCount" in the sort descriptor, a list of name and value structs.
// Gives 0 when the answer is not a list or has no such entry.
int TOOCalcCellRange::MaxSortFieldsCount() const
{
    const TOOValue descriptor = OOCall(FCellObj, "CreateSortDescriptor");
    if (descriptor.Kind() != TOOValue::TKind::Sequence)
        return 0;
    for (const TOOValue &entry : descriptor.AsSequence())
        if (entry.Kind() == TOOValue::TKind::Struct
            && OOToString(entry.AsStruct().Member(QStringLiteral("Name"))) == QLatin1String("MaxFieldCount"))
            return OOToInteger(entry.AsStruct().Member(QStringLiteral("Value")));
    return 0;
}

// --- rows and columns ---

TOOCalcColumns::TOOCalcColumns() : FColumn(std::make_unique<TOOCalcColumn>()) {}

TOOCalcColumns::~TOOCalcColumns() = default;

void TOOCalcColumns::Clear()
{
    FParentSheetObj = {};
    FColumn->Clear();
}

TOOCalcColumn *TOOCalcColumns::GetColumns(int AFirst, int ALast)
{
    // The arguments are left, top, right and bottom. Row 0 is enough to reach the columns, so
    // columns 2 to 4 come from the range 2, 0, 4, 0; both ends are included.
    const TOOValue range = OOCall(FParentSheetObj, "GetCellRangeByPosition", {AFirst, 0, ALast, 0});
    FColumn->SetRowColObj(OOCall(range, "GetColumns"));
    return FColumn.get();
}

TOOCalcRows::TOOCalcRows() : FRow(std::make_unique<TOOCalcRow>()) {}

TOOCalcRows::~TOOCalcRows() = default;

void TOOCalcRows::Clear()
{
    FParentSheetObj = {};
    FRow->Clear();
}

TOOCalcRow *TOOCalcRows::GetRow(int AIndex)
{
    FRow->SetRowColObj(OOCall(OOCall(FParentSheetObj, "GetRows"), "GetByIndex", {AIndex}));
    return FRow.get();
}

void TOOCalcRows::Insert(int AIndex, int ACount)
{
    // A count of 0 or less does nothing. Insert(2, 3) puts empty rows at 2 to 4 and moves the old
    // row 2 to 5.
    if (ACount > 0)
        OOCall(OOCall(FParentSheetObj, "GetRows"), "InsertByIndex", {AIndex, ACount});
}

void TOOCalcRows::Delete(int AIndex, int ACount)
{
    // Delete(2, 3) removes rows 2 to 4, and the old row 5 becomes row 2; the same guard as in
    // Insert() applies.
    if (ACount > 0)
        OOCall(OOCall(FParentSheetObj, "GetRows"), "RemoveByIndex", {AIndex, ACount});
}

// --- TOOCalcSheet ---

TOOCalcSheet::TOOCalcSheet()
    : FColumns(std::make_unique<TOOCalcColumns>()), FRows(std::make_unique<TOOCalcRows>()),
      FCell(std::make_unique<TOOCalcCell>()), FCellRange(std::make_unique<TOOCalcCellRange>())
{
}

TOOCalcSheet::~TOOCalcSheet() = default;

// Passes on to each child, because they hold handles of their own that would otherwise keep
// pointing into the old document.
void TOOCalcSheet::Clear()
{
    FSheetObj = {};
    FDocument = {};
    FColumns->Clear();
    FRows->Clear();
    FCell->Clear();
    FCellRange->Clear();
    FTextShapes->Clear();
    FLineShapes->Clear();
    FGraphicShapes->Clear();
    FEllipseShapes->Clear();
    FRectangleShapes->Clear();
    FMeasureShapes->Clear();
    FBarCharts->Clear();
    FLineCharts->Clear();
    FPieCharts->Clear();
    FAreaCharts->Clear();
}

// Changes only the sheet's own handles; the children receive them when they are asked for, as in
// Columns() or GetCell().
void TOOCalcSheet::Bind(const TOOValue &ADocument, const TOOValue &ASheet)
{
    FDocument = ADocument;
    FSheetObj = ASheet;
}

QString TOOCalcSheet::Name() const
{
    return OOSheetsName(FSheetObj);
}

void TOOCalcSheet::SetName(const QString &AValue)
{
    OOCall(FSheetObj, "SetName", {AValue});
}

bool TOOCalcSheet::RepeatTitleColumns() const
{
    return OOToBool(OOCall(FSheetObj, "GetPrintTitleColumns"));
}

void TOOCalcSheet::SetRepeatTitleColumns(bool AValue)
{
    OOCall(FSheetObj, "SetPrintTitleColumns", {AValue});
}

bool TOOCalcSheet::RepeatTitleRows() const
{
    return OOToBool(OOCall(FSheetObj, "GetPrintTitleRows"));
}

void TOOCalcSheet::SetRepeatTitleRows(bool AValue)
{
    OOCall(FSheetObj, "SetPrintTitleRows", {AValue});
}

TOOCalcColumns *TOOCalcSheet::Columns()
{
    FColumns->SetParentSheetObj(FSheetObj);
    return FColumns.get();
}

TOOCalcRows *TOOCalcSheet::Rows()
{
    FRows->SetParentSheetObj(FSheetObj);
    return FRows.get();
}

// Finds the place by comparing names, which are unique within a document. The result is -1 when
// there are no sheets or none has this name.
int TOOCalcSheet::SheetIndex() const
{
    const TOOValue sheets = OOCall(FDocument, "GetSheets");
    const int count = OOToInteger(OOGet(sheets, "Count"));
    if (count == 0)
        return -1;
    const QString name = Name();
    for (int i = 0; i < count; ++i)
        if (OOSheetsName(OOCall(sheets, "GetByIndex", {i})) == name)
            return i;
    return -1;
}

// Moves a cursor to each end of the used area in turn. The argument false moves it without
// extending its range, so at each stop it covers the end cell alone.
TOpenRangeAddress TOOCalcSheet::UsedArea() const
{
    const TOOValue cursor = OOCall(FSheetObj, "CreateCursor");
    TOpenRangeAddress result;
    OOCall(cursor, "GotoStartOfUsedArea", {false});
    result.Sheet = OOSheetsMember(OOCall(cursor, "GetRangeAddress"), "Sheet");
    result.StartColumn = OOSheetsMember(OOCall(cursor, "GetRangeAddress"), "StartColumn");
    result.StartRow = OOSheetsMember(OOCall(cursor, "GetRangeAddress"), "StartRow");
    // Comes after the start values are read, since the same cursor is moved and its earlier place
    // is lost.
    OOCall(cursor, "GotoEndOfUsedArea", {false});
    result.EndColumn = OOSheetsMember(OOCall(cursor, "GetRangeAddress"), "EndColumn");
    result.EndRow = OOSheetsMember(OOCall(cursor, "GetRangeAddress"), "EndRow");
    return result;
}

TOpenRangeAddress TOOCalcSheet::SelectedCellRange() const
{
    TOpenRangeAddress result;
    // A selection such as a drawing or several separate ranges has no single range address, and
    // the calls then raise.
    try {
        const TOOValue address = OOCall(OOCall(FDocument, "GetCurrentSelection"), "GetRangeAddress");
        result.Sheet = OOSheetsMember(address, "Sheet");
        result.StartColumn = OOSheetsMember(address, "StartColumn");
        result.StartRow = OOSheetsMember(address, "StartRow");
        result.EndColumn = OOSheetsMember(address, "EndColumn");
        result.EndRow = OOSheetsMember(address, "EndRow");
    } catch (const Exception &) {
        // Marks the result as no range. The other members may be partly filled, so callers must
        // test Sheet first.
        result.Sheet = -1;
    }
    return result;
}

TOOCalcCell *TOOCalcSheet::GetCell(int ACol, int ARow)
{
    // Where the wrapper pointed before: another name or place makes the cell new.
    QString oldName;
    int oldX = -1;
    int oldY = -1;
    // The old name and position must be read before Bind() below replaces the handle. On the very
    // first call the name stays empty and the position -1, so the cell counts as new.
    if (!FCell->CellObj().IsEmpty()) {
        oldName = OOReadString(FCell->CellObj(), "AbsoluteName");
        if (!oldName.isEmpty()) {
            oldX = OOSheetsPropertyMember(FCell->CellObj(), "Position", "X");
            oldY = OOSheetsPropertyMember(FCell->CellObj(), "Position", "Y");
        }
    }
    const TOOValue cell = OOCall(FSheetObj, "GetCellByPosition", {ACol, ARow});
    FCell->Bind(FDocument, FSheetObj, cell);
    const QString name = OOReadString(cell, "AbsoluteName");
    const TOOValue position = OOGet(cell, "Position");
    // Decides whether TextCursor() makes a new cursor. The position is compared too, since a cell
    // can keep its name while its place changes, for instance after a row above grew taller.
    FCell->SetIsNewCell(name != oldName || OOSheetsMember(position, "X") != oldX
                        || OOSheetsMember(position, "Y") != oldY);
    return FCell.get();
}

TOOCalcCellRange *TOOCalcSheet::GetCellRangeByName(const QString &ACellRangeName)
{
    FCellRange->Bind(FDocument, FSheetObj, OOCall(FSheetObj, "GetCellRangeByName", {ACellRangeName}));
    return FCellRange.get();
}

// Gives the cells from the top left up to and including the given column and row as text, one list
// per row. AEndColumn 2 and AEndRow 9 give ten rows of three texts.
QList<QStringList> TOOCalcSheet::Texts(int AEndColumn, int AEndRow)
{
    QList<QStringList> result;
    // Negative ends are raised to 0, so the range has at least the first cell.
    const TOOValue range =
        OOCall(FSheetObj, "GetCellRangeByPosition", {0, 0, std::max(AEndColumn, 0), std::max(AEndRow, 0)});
    // Fetches the values in one call; only the cells that are neither text nor empty cost further
    // calls below.
    const TOOValue data = OOCall(range, "GetDataArray");
    if (data.Kind() != TOOValue::TKind::Sequence)
        return result;
    const TOOValue::TSequence &rows = data.AsSequence();
    for (int r = 0; r < int(rows.size()); ++r) {
        QStringList texts;
        if (rows[size_t(r)].Kind() == TOOValue::TKind::Sequence) {
            const TOOValue::TSequence &cells = rows[size_t(r)].AsSequence();
            for (int c = 0; c < int(cells.size()); ++c) {
                const TOOValue &value = cells[size_t(c)];
                // A number (or a date) reads as the sheet formats it.
                if (value.Kind() == TOOValue::TKind::String)
                    texts << value.AsString();
                else if (value.IsEmpty())
                    texts << QString();
                else
                    texts << OOToString(OOCall(OOCall(range, "GetCellByPosition", {c, r}), "GetString"));
            }
        }
        // Added even when the row brought no cells, so that list index and sheet row stay equal.
        result << texts;
    }
    return result;
}

// --- TOOCalcSheets ---

TOOCalcSheets::TOOCalcSheets() : FSheet(std::make_unique<TOOCalcSheet>()) {}

TOOCalcSheets::~TOOCalcSheets() = default;

// Also clears the sheet wrapper, and through it the cells, shapes and charts below.
void TOOCalcSheets::Clear()
{
    FDocument = {};
    FSheet->Clear();
}

int TOOCalcSheets::Count() const
{
    return OOToInteger(OOGet(OOCall(FDocument, "GetSheets"), "Count"));
}

// Used by both GetSheet() and Active(), so both return the same wrapper and the later call decides
// which sheet it shows.
TOOCalcSheet *TOOCalcSheets::BindSheet(const TOOValue &ASheet)
{
    // A sheet of the bound one's name keeps the binding and so its objects.
    if (FSheet->SheetObj().IsEmpty() || OOSheetsName(FSheet->SheetObj()) != OOSheetsName(ASheet))
        FSheet->SetSheetObj(ASheet);
    // Passes the sheet its own handle, already chosen above, so that in either case the current
    // document is set.
    FSheet->Bind(FDocument, FSheet->SheetObj());
    return FSheet.get();
}

TOOCalcSheet *TOOCalcSheets::GetSheet(int AIndex)
{
    return BindSheet(OOCall(OOCall(FDocument, "GetSheets"), "GetByIndex", {AIndex}));
}

TOOCalcSheet *TOOCalcSheets::Active()
{
    return BindSheet(OOCall(OOCall(FDocument, "GetCurrentController"), "GetActiveSheet"));
}

// Matches the name of the controller's active sheet against the list, as the sheet itself offers
// no index; -1 if no name agrees.
int TOOCalcSheets::ActiveByIndex() const
{
    const TOOValue sheets = OOCall(FDocument, "GetSheets");
    const QString active = OOSheetsName(OOCall(OOCall(FDocument, "GetCurrentController"), "GetActiveSheet"));
    const int count = OOToInteger(OOGet(sheets, "Count"));
    for (int i = 0; i < count; ++i)
        if (OOSheetsName(OOCall(sheets, "GetByIndex", {i})) == active)
            return i;
    return -1;
}

void TOOCalcSheets::SetActiveByIndex(int AIndex)
{
    // The controller wants a sheet object, so the index is first turned into one; the change is
    // visible in the document's window.
    OOCall(OOCall(FDocument, "GetCurrentController"), "SetActiveSheet",
           {OOCall(OOCall(FDocument, "GetSheets"), "GetByIndex", {AIndex})});
}

QString TOOCalcSheets::ActiveByName() const
{
    return OOSheetsName(OOCall(OOCall(FDocument, "GetCurrentController"), "GetActiveSheet"));
}

void TOOCalcSheets::SetActiveByName(const QString &AName)
{
    // Same as SetActiveByIndex(), except that the sheet is looked up by its name.
    OOCall(OOCall(FDocument, "GetCurrentController"), "SetActiveSheet",
           {OOCall(OOCall(FDocument, "GetSheets"), "GetByName", {AName})});
}

/*
 * Builds a workbook through the office suite while a buffer in memory mirrors the values of the
 * active sheet. LoadSheet fills the buffer and the used area. From then on reads and macro
 * searches use the buffer alone, and a change has to reach both the sheet and the buffer or the
 * two drift apart. Put, the row operations, the cell formatting and the template filling share one
 * cursor, and the filling moves it. The loops over a template run to FUsedCols and FUsedRows, so
 * whatever widens or shortens the sheet has to keep these counts right. HasDocument guards the
 * operations when no document was opened.
 */
#include "documents/unExcelWriter.h"

#include "base/process/cuApplicationSession.h"
#include "base/process/cuExceptions.h"
#include "base/process/cuLog.h"
#include "base/process/cuProgress.h"
#include "documents/office/unOpenOffice.h"
#include "documents/office/unOpenOfficePages.h"
#include "documents/office/unOpenOfficeSheets.h"

#include <QSet>

namespace {

// Text of a buffered cell for the suite: the value's text, "" for Null.
TOOValue EwCellText(const TVariant &AValue)
{
    // Numbers go as their text here too, unlike in SetCellValues, which hands them over as
    // numbers.
    return TOOValue(VarToText(AValue));
}

} // namespace

TExcelWriterMode DefaultExcelWriterMode()
{
    // The setting only adds a log line: the mode returned is the same either way.
    if (GlobalSettings().PrintEngine == 1)
        LogInfo(QStringLiteral("DefaultExcelWriterMode: Microsoft Office is unavailable, the office suite is used"));
    return ewmLibreOpenOfficeCalc;
}

// --- TExcelWriterBuffer ---

TVariant TExcelWriterBuffer::Value(int ACol, int ARow) const
{
    // Checking against FColCount is enough for the column, because every record is kept exactly
    // that long.
    if (ACol < 1 || ARow < 1 || ARow > RecordCount() || ACol > FColCount)
        return {};
    return FRecords[size_t(ARow - 1)][size_t(ACol - 1)];
}

// Keeps the records rectangular, which Value relies on. Writing column 5, row 3 into an empty
// buffer leaves three records of five cells each, all Null but the last cell of the last record.
void TExcelWriterBuffer::SetValue(int ACol, int ARow, const TVariant &AValue)
{
    if (ACol < 1 || ARow < 1)
        return;
    // Emptying must not grow the buffer: a cell outside it already reads as Null.
    if (AValue.IsEmpty()) {
        if (ARow <= RecordCount() && ACol <= FColCount)
            FRecords[size_t(ARow - 1)][size_t(ACol - 1)] = TVariant();
        return;
    }
    // The old records are widened before new ones are added, so that the new ones are created with
    // the final width.
    if (ACol > FColCount) {
        FColCount = ACol;
        for (auto &record : FRecords)
            record.resize(size_t(FColCount));
    }
    while (RecordCount() < ARow)
        FRecords.emplace_back(size_t(FColCount));
    FRecords[size_t(ARow - 1)][size_t(ACol - 1)] = AValue;
}

// A record may be inserted right after the last one, but not further. With 3 records, row 4
// appends and row 5 is ignored, since the rows past the end read as Null anyway.
void TExcelWriterBuffer::InsertRecord(int ARow)
{
    if (ARow >= 1 && ARow <= RecordCount() + 1)
        FRecords.insert(FRecords.begin() + (ARow - 1), std::vector<TVariant>(size_t(FColCount)));
}

// A row past the end is ignored, as the sheet may have more rows than the buffer. The column count
// stays, even when the last record goes.
void TExcelWriterBuffer::DeleteRecord(int ARow)
{
    if (ARow >= 1 && ARow <= RecordCount())
        FRecords.erase(FRecords.begin() + (ARow - 1));
}

void TExcelWriterBuffer::Clear()
{
    FRecords.clear();
    FColCount = 0;
}

// --- construction and end ---

TExcelWriter::TExcelWriter(TExcelWriterMode AMode, const QString &ATemplateFileName)
{
    LogInfo(QStringLiteral("ExcelWriter ") + QString::number(int(AMode)) + QLatin1Char(' ') + ATemplateFileName);
    if (AMode == ewmMSExcel)
        LogInfo(QStringLiteral("ExcelWriter: Microsoft Excel is unavailable, the office suite is used"));
    // The document is held locally until it is known to stay. When opening fails, FOpenOffice
    // remains null and HasDocument answers false from then on.
    auto office = std::make_unique<TOOCalc>();
    if (!OpenOfficeWriterDocument(*office, ATemplateFileName))
        return;
    // A cancel may have come while the suite was opening the file. The destructor finishes only
    // what FOpenOffice holds, so the document is closed here by hand.
    if (!TProgress::Ping()) {
        office->CloseDocument();
        return;
    }
    // The member has to be set before the first sheet is loaded, because LoadSheet reaches the
    // document through it.
    FOpenOffice = std::move(office);
    try {
        // The views are not updated while the workbook is built.
        FOpenOffice->SetScreenUpdating(false);
        // Called directly, since SetActiveSheetIndex(0) would do nothing: the index is 0 from the
        // start.
        LoadSheet(0);
    } catch (...) {
        // The document is the writer's own until it is shown: it goes.
        FOpenOfficeSheet = nullptr;
        // The destructor does not run for an object whose constructor throws, so this is the only
        // place that can close the document.
        FOpenOffice->CloseDocument();
        throw;
    }
}

TExcelWriter::~TExcelWriter()
{
    LogInfo(QStringLiteral("ExcelWriter.Destroy.Begin"));
    FBuffer.Clear();
    // Screen updating goes back on before the document is shown. An exception must not leave a
    // destructor, so a failure is logged and the finishing below still runs.
    try {
        if (HasDocument() && !FOpenOffice->ScreenUpdating())
            FOpenOffice->SetScreenUpdating(true);
    } catch (const std::exception &E) {
        LogErrorEx(QStringLiteral("ExcelWriter.Destroy"), E);
    }
    // Only FOpenOffice is tested, not HasDocument, so the document is finished even when no sheet
    // is loaded.
    if (FOpenOffice)
        FinishOfficeWriterDocument(*FOpenOffice, ShowAtFinish(), QStringLiteral("ExcelWriter.Destroy"));
    LogInfo(QStringLiteral("ExcelWriter.Destroy.End"));
}

// A document, a loaded sheet and a live document object are all needed, since the operations use
// the sheet pointer without testing it again.
bool TExcelWriter::HasDocument() const
{
    return FOpenOffice && FOpenOfficeSheet && !FOpenOffice->Document().IsEmpty();
}

int TExcelWriter::SheetCount() const
{
    return HasDocument() ? FOpenOffice->Sheets()->Count() : 0;
}

// Selecting the current index again keeps the cursor and the buffer. To force a reload, LoadSheet
// is called directly.
void TExcelWriter::SetActiveSheetIndex(int AValue)
{
    if (AValue != FActiveSheetIndex && HasDocument())
        LoadSheet(AValue);
}

// Makes a sheet the active one: measures its used area, puts the cursor on A1 and reads its texts
// into a fresh buffer. It tests nothing itself, so the caller makes sure that FOpenOffice is set.
void TExcelWriter::LoadSheet(int AIndex)
{
    LogInfo(QStringLiteral("SetActiveSheetIndex.Begin ") + QString::number(AIndex));
    FActiveSheetIndex = AIndex;
    FOpenOfficeSheet = FOpenOffice->Sheets()->GetSheet(AIndex);
    // The suite counts columns and rows from 0 and the writer from 1, hence the + 1 on each end.
    const TOpenRangeAddress used = FOpenOfficeSheet->UsedArea();
    FUsedCols = used.EndColumn + 1;
    FUsedRows = used.EndRow + 1;
    // A merged last cell counts with its whole area.
    const TOOValue last = OOCall(FOpenOfficeSheet->SheetObj(), "GetCellByPosition", {used.EndColumn, used.EndRow});
    const TOOValue area = OOCall(FOpenOfficeSheet->SheetObj(), "CreateCursorByRange", {last});
    OOCall(area, "CollapseToMergedArea");
    const TOOValue merged = OOCall(area, "GetRangeAddress");
    FUsedCols = std::max(FUsedCols, OOToInteger(merged.AsStruct().Member(QStringLiteral("EndColumn"))) + 1);
    FUsedRows = std::max(FUsedRows, OOToInteger(merged.AsStruct().Member(QStringLiteral("EndRow"))) + 1);
    // What lies past the limits is not loaded, so macros there are not found. The counts can still
    // grow beyond the limits later, through GrowUsed.
    FUsedCols = std::min(FUsedCols, MaxLoadCols);
    FUsedRows = std::min(FUsedRows, MaxLoadRows);
    FActiveCol = 1;
    FActiveRow = 1;
    FBuffer.Clear();
    LogInfo(QStringLiteral("ExcelValues.Load"));
    const QList<QStringList> texts = FOpenOfficeSheet->Texts(FUsedCols - 1, FUsedRows - 1);
    // Empty cells are skipped, so the buffer can end before FUsedRows and FUsedCols; Value gives
    // Null there. Everything loaded is text, even where the sheet holds a number.
    for (int r = 0; r < int(texts.size()); ++r)
        for (int c = 0; c < int(texts[r].size()); ++c)
            if (!texts[r][c].isEmpty())
                FBuffer.SetValue(c + 1, r + 1, TVariant(texts[r][c]));
    LogInfo(QStringLiteral("SetActiveSheetIndex.End"));
}

// --- addressing ---

void TExcelWriter::NextRow(bool AResetCol)
{
    ++FActiveRow;
    if (AResetCol)
        FActiveCol = 1;
}

// Expects capital Latin letters, whose codes begin at 65 for A. "BM" gives 2 * 26 + 13 = 65.
int TExcelWriter::ColIndex(const QString &AColName)
{
    if (AColName.size() == 1)
        return AColName[0].unicode() - 64;
    if (AColName.size() == 2)
        return (AColName[0].unicode() - 64) * 26 + (AColName[1].unicode() - 64);
    return 1;
}

// Letters are digits from 1 to 26 with no zero, hence the n - 1 in both places. 53 gives A, then
// 52 / 26 = 2 gives B in front: "BA". 703 gives "AAA", and 0 or less an empty name.
QString TExcelWriter::ColName(int ACol)
{
    QString name;
    for (int n = ACol; n > 0; n = (n - 1) / 26)
        name.prepend(QChar(u'A' + (n - 1) % 26));
    return name;
}

QString TExcelWriter::CellName(int ACol, int ARow)
{
    return ColName(ACol) + QString::number(ARow);
}

QString TExcelWriter::RangeName(int ACol1, int ARow1, int ACol2, int ARow2) const
{
    return CellName(ACol1, ARow1) + QLatin1Char(':') + CellName(ACol2, ARow2);
}

// Only ever raises the counts; the row deletions lower FUsedRows themselves. A cell left uncounted
// would be missed by the macro loops and by TableAutoFit.
void TExcelWriter::GrowUsed(int ACol, int ARow)
{
    FUsedCols = std::max(FUsedCols, ACol);
    FUsedRows = std::max(FUsedRows, ARow);
}

// --- values ---

void TExcelWriter::Put(const TVariant &AValue)
{
    SetCellValues(FActiveCol, FActiveRow, AValue);
}

void TExcelWriter::Put(int ACol, const TVariant &AValue)
{
    FActiveCol = ACol;
    Put(AValue);
}

void TExcelWriter::Put(const QString &AColName, int ARow, const TVariant &AValue)
{
    FActiveCol = ColIndex(AColName);
    FActiveRow = ARow;
    Put(AValue);
}

// The one way a single value reaches both the sheet and the buffer. The used area grows even for a
// Null value, although the buffer does not.
void TExcelWriter::SetCellValues(int ACol, int ARow, const TVariant &AValue)
{
    if (!HasDocument())
        return;
    // The cell straight from the sheet: the sheet's cell wrapper would read
    // where it stood before, which a write has no use for.
    const TOOValue cell = OOCall(FOpenOfficeSheet->SheetObj(), "GetCellByPosition", {ACol - 1, ARow - 1});
    // The numeric types all go through ToFloat. Any other type is written as the text VarToText
    // gives.
    switch (AValue.Type()) {
    case TVarType::Integer:
    case TVarType::Int64:
    case TVarType::Float:
    case TVarType::Money: OOCall(cell, "SetValue", {AValue.ToFloat()}); break;
    default: OOCall(cell, "SetString", {VarToText(AValue)}); break;
    }
    FBuffer.SetValue(ACol, ARow, AValue);
    GrowUsed(ACol, ARow);
}

void TExcelWriter::SetCellText(int ACol, int ARow, const QString &AValue)
{
    // The value stays text whatever it looks like: "42" is written with SetString, not as a
    // number.
    SetCellValues(ACol, ARow, AValue.isEmpty() ? TVariant() : TVariant(AValue));
}

void TExcelWriter::PutStringCharToCell(const QString &AFromColName, int ARow, const QString &AText,
                                       int ASkipCellsBetweenChars)
{
    FActiveCol = ColIndex(AFromColName);
    FActiveRow = ARow;
    // The step is ASkipCellsBetweenChars + 1 columns. From W (23) with 3 skipped, the characters
    // land in W, AA and AE (23, 27, 31), and the cursor ends one step past the last one.
    for (const QChar c : AText) {
        Put(TVariant(QString(c)));
        FActiveCol += ASkipCellsBetweenChars + 1;
    }
}

// --- rows and merges ---

void TExcelWriter::WriteRowsText(int ACol, int AFirstRow, int ALastRow)
{
    // An empty span of rows is a normal call: FillRowBlock passes one when the block had a single
    // record.
    if (ALastRow < AFirstRow || ACol > FUsedCols)
        return;
    // One inner sequence per row and one value per column from ACol to FUsedCols, so the array has
    // exactly the shape of the range named below.
    TOOValue::TSequence data;
    for (int row = AFirstRow; row <= ALastRow; ++row) {
        TOOValue::TSequence cells;
        for (int col = ACol; col <= FUsedCols; ++col)
            cells.push_back(EwCellText(FBuffer.Value(col, row)));
        data.push_back(TOOValue(std::move(cells)));
    }
    FOpenOfficeSheet->GetCellRangeByName(RangeName(ACol, AFirstRow, FUsedCols, ALastRow))
        ->SetAsArray(TOOValue(std::move(data)));
}

void TExcelWriter::InsertRowAfter(bool ACopyContent)
{
    if (!HasDocument())
        return;
    const int newRow = FActiveRow + 1;
    // The buffer is completed first, because WriteRowsText takes the copied texts from it once the
    // sheet has its new row.
    FBuffer.InsertRecord(newRow);
    if (ACopyContent)
        for (int col = FActiveCol; col <= FUsedCols; ++col)
            FBuffer.SetValue(col, newRow, FBuffer.Value(col, FActiveRow));
    // The index counts from 0: with row 5 active, newRow is 6 and the row goes in at index 5,
    // right below the active one.
    FOpenOfficeSheet->Rows()->Insert(newRow - 1, 1);
    ++FUsedRows;
    if (ACopyContent)
        WriteRowsText(FActiveCol, newRow, newRow);
}

void TExcelWriter::DeleteRow()
{
    if (!HasDocument())
        return;
    FOpenOfficeSheet->Rows()->Delete(FActiveRow - 1, 1);
    // The same row must leave both sides, or every row below would be read one off.
    FBuffer.DeleteRecord(FActiveRow);
    if (FActiveRow > 1)
        --FActiveRow;
    --FUsedRows;
}

// The arguments count the cells added to the active one: MergeCell(2, 0) on C5 merges C5:E5. The
// cursor stays on the first cell.
void TExcelWriter::MergeCell(int ARightAdd, int ABottomAdd)
{
    if (!HasDocument())
        return;
    const int col2 = FActiveCol + ARightAdd;
    const int row2 = FActiveRow + ABottomAdd;
    FOpenOfficeSheet->GetCellRangeByName(RangeName(FActiveCol, FActiveRow, col2, row2))->SetMerge(true);
    // The suite shows the first cell's value: the cells off the first row
    // and column are empty now.
    for (int row = FActiveRow + 1; row <= row2; ++row)
        for (int col = FActiveCol + 1; col <= col2; ++col)
            FBuffer.SetValue(col, row, TVariant());
    GrowUsed(col2, row2);
}

// --- formatting ---

void TExcelWriter::SetRangeAlignment(int ACol1, int ARow1, int ACol2, int ARow2, TExcelAlignment AAlignment)
{
    if (!HasDocument())
        return;
    // Indexed by TExcelAlignment, so the order must follow that enum. Its last value, eaJustify,
    // is shown as left.
    static const TOpenHA alignments[] = {ohaLeft, ohaCenter, ohaRight, ohaLeft};
    FOpenOfficeSheet->GetCellRangeByName(RangeName(ACol1, ARow1, ACol2, ARow2))->SetHoriAlignment(alignments[AAlignment]);
    // The corners may come in either order, so the larger column and row are counted.
    GrowUsed(std::max(ACol1, ACol2), std::max(ARow1, ARow2));
}

void TExcelWriter::SetCellAlignment(TExcelAlignment AAlignment)
{
    SetRangeAlignment(FActiveCol, FActiveRow, FActiveCol, FActiveRow, AAlignment);
}

void TExcelWriter::SetRangeFontName(int ACol1, int ARow1, int ACol2, int ARow2, const QString &AFontName)
{
    if (!HasDocument())
        return;
    FOpenOfficeSheet->GetCellRangeByName(RangeName(ACol1, ARow1, ACol2, ARow2))->Font()->SetFontName(AFontName);
    GrowUsed(std::max(ACol1, ACol2), std::max(ARow1, ARow2));
}

void TExcelWriter::SetRangeFontSize(int ACol1, int ARow1, int ACol2, int ARow2, float AFontSize, bool AFontSizeInc)
{
    if (!HasDocument())
        return;
    TOOCharProperties *font = FOpenOfficeSheet->GetCellRangeByName(RangeName(ACol1, ARow1, ACol2, ARow2))->Font();
    // Sizes are whole numbers here: 10.5 becomes 11. As an increment the rounded size is added to
    // the current height, and a negative one makes the text smaller.
    const int size = qRound(AFontSize);
    font->SetHeight(AFontSizeInc ? font->Height() + size : size);
    GrowUsed(std::max(ACol1, ACol2), std::max(ARow1, ARow2));
}

void TExcelWriter::SetCellFontSize(float AFontSize, bool AFontSizeInc)
{
    SetRangeFontSize(FActiveCol, FActiveRow, FActiveCol, FActiveRow, AFontSize, AFontSizeInc);
}

// Sets all four properties each time, so a flag left out switches its property off. To add a style
// to what a cell has, pass the old flags as well.
void TExcelWriter::SetRangeFontStyle(int ACol1, int ARow1, int ACol2, int ARow2, TOfficeFontStyles AFontStyle)
{
    if (!HasDocument())
        return;
    TOOCharProperties *font = FOpenOfficeSheet->GetCellRangeByName(RangeName(ACol1, ARow1, ACol2, ARow2))->Font();
    font->SetWeight(AFontStyle.testFlag(wfsBold) ? 150 : 100);
    font->SetPosture(AFontStyle.testFlag(wfsItalic) ? ofpItalic : ofpNone);
    font->SetUnderline(AFontStyle.testFlag(wfsUnderline) ? ofuSingle : ofuNone);
    font->SetStrikeout(AFontStyle.testFlag(wfsStrikeOut) ? ofsSingle : ofsNone);
    GrowUsed(std::max(ACol1, ACol2), std::max(ARow1, ARow2));
}

void TExcelWriter::SetCellFontStyle(TOfficeFontStyles AFontStyle)
{
    SetRangeFontStyle(FActiveCol, FActiveRow, FActiveCol, FActiveRow, AFontStyle);
}

void TExcelWriter::TableAutoFit()
{
    LogInfo(QStringLiteral("ExcelWriter.TableAutoFit.Begin"));
    if (HasDocument() && FUsedCols > 0)
        FOpenOfficeSheet->Columns()->GetColumns(0, FUsedCols - 1)->SetOptimalWidth(true);
    LogInfo(QStringLiteral("ExcelWriter.TableAutoFit.End"));
}

void TExcelWriter::TableSetTextFormatting(const TOfficeWriterTextFormatting &AFormatting)
{
    LogInfo(QStringLiteral("ExcelWriter.TableSetTextFormatting"));
    if (!HasDocument() || FUsedCols < 1 || FUsedRows < 1)
        return;
    if (!AFormatting.FontName.isEmpty())
        SetRangeFontName(1, 1, FUsedCols, FUsedRows, AFormatting.FontName);
    if (AFormatting.FontSize > 0)
        SetRangeFontSize(1, 1, FUsedCols, FUsedRows, AFormatting.FontSize, false);
}

void TExcelWriter::NewPage()
{
    LogInfo(QStringLiteral("ExcelWriter.NewPage"));
    // The first row starts the first page anyway.
    if (HasDocument() && FActiveRow > 1)
        FOpenOfficeSheet->Rows()->GetRow(FActiveRow - 1)->SetIsStartOfNewPage(true);
}

void TExcelWriter::SetLandscapeOrientation()
{
    LogInfo(QStringLiteral("ExcelWriter.SetLandscapeOrientation"));
    // Orientation belongs to the page style and not to the sheet, so other sheets using the same
    // style turn with it.
    if (HasDocument())
        FOpenOffice->PageStyles()->GetStyleByName(FOpenOfficeSheet->PageStyle())->SetLandscape(true);
}

void TExcelWriter::SendToPrinter()
{
    LogInfo(QStringLiteral("ExcelWriter.SendToPrinter"));
}

// --- filling templates ---

bool TExcelWriter::MacroExists(const QString &AText)
{
    // Looks through the buffer alone, without a call to the suite. AText is searched as given, so
    // a caller wanting a whole macro passes the braces too, as GoToMacro does.
    for (int row = 1; row <= FBuffer.RecordCount(); ++row)
        for (int col = 1; col <= FBuffer.ColCount(); ++col) {
            const TVariant value = FBuffer.Value(col, row);
            if (value.Type() == TVarType::Text && value.AsText().contains(AText))
                return true;
        }
    return false;
}

void TExcelWriter::ProcessConditions()
{
    if (!HasDocument())
        return;
    TOfficeWriter::ProcessConditions();
    const qsizetype prefix = MacroRowIfMarker.size();
    // Row conditions, bottom up: the rows still to visit keep their places.
    for (int row = FUsedRows; row >= 1; --row) {
        // A row condition counts only at the very start of the text in column 1. One that is not
        // closed or is empty leaves the row as it is.
        const QString text = GetCellText(1, row);
        if (!text.startsWith(MacroRowIfMarker))
            continue;
        const qsizetype close = text.indexOf(MacroCloseMarker, prefix);
        if (close < 0)
            continue;
        const QString condition = text.mid(prefix, close - prefix);
        if (condition.isEmpty())
            continue;
        if (Macros()->IsTrueCondition(condition)) {
            // A true condition leaves only what follows the closing marker; if nothing follows,
            // the cell is emptied.
            SetCellText(1, row, text.mid(close + MacroCloseMarker.size()));
        } else {
            // DeleteRow works on the active row, so the cursor is moved there, and the caller does
            // not get its old place back.
            FActiveCol = 1;
            FActiveRow = row;
            DeleteRow();
        }
    }
    // Condition blocks inside cells.
    for (int row = 1; row <= FUsedRows; ++row)
        for (int col = 1; col <= FUsedCols; ++col) {
            const QString text = GetCellText(col, row);
            if (!text.contains(MacroIfMarker))
                continue;
            // The blocks are cut out of a copy through three callbacks: find a text from a
            // position, read a span, remove a span. Spans run from AStart up to but not including
            // AEnd. The cell is then written once, and only if something was removed.
            QString copy = text;
            Macros()->ProcessConditions(
                [&](int AStart, const QString &AWhat) { return int(copy.indexOf(AWhat, AStart)); },
                [&](int AStart, int AEnd) { return copy.mid(AStart, AEnd - AStart); },
                [&](int AStart, int AEnd) { copy.remove(AStart, AEnd - AStart); });
            if (copy != text)
                SetCellText(col, row, copy);
        }
}

void TExcelWriter::ReplaceText(const QString &AMacroText, const QString &AValue)
{
    if (!HasDocument())
        return;
    for (int row = 1; row <= FUsedRows; ++row)
        for (int col = 1; col <= FUsedCols; ++col) {
            QString text = GetCellText(col, row);
            // Cells without the macro are not rewritten: that would cost a call to the suite each
            // and turn their numbers into text.
            if (!text.contains(AMacroText))
                continue;
            text.replace(AMacroText, AValue);
            SetCellText(col, row, text);
        }
}

bool TExcelWriter::GoToMacro(const QString &AName, TOfficeWriterTextFormatting *AFormatting)
{
    // The formatting is only reset to its defaults; nothing is read from the cell into it.
    if (AFormatting)
        *AFormatting = {};
    const QString macro = QLatin1Char('{') + AName + QLatin1Char('}');
    if (!HasDocument() || !MacroExists(macro))
        return false;
    for (int row = 1; row <= FUsedRows; ++row)
        for (int col = 1; col <= FUsedCols; ++col)
            if (GetCellText(col, row).contains(macro)) {
                // The search goes on after a match: every cell holding the macro is emptied, other
                // text included, and the cursor ends on the last one.
                FActiveCol = col;
                FActiveRow = row;
                SetCellValues(col, row, TVariant());
            }
    return true;
}

void TExcelWriter::FillRows(TMacro *AMacro, TMacroRows *ARows, const QStringList &AFieldNames)
{
    if (!HasDocument() || AFieldNames.isEmpty())
        return;
    const QString name = AMacro->Name();
    // The opening part common to all fields of the macro: for the name "Goods" it is "{Goods.".
    // One cell containing it makes the row a template.
    const QString key = QLatin1Char('{') + name + QLatin1Char('.');
    int row = 1;
    // FUsedRows is read anew on each pass, as a block changes it. The search continues below a
    // filled block, so values that happen to look like macros are not filled again.
    while (row <= FUsedRows) {
        bool block = false;
        for (int col = 1; col <= FUsedCols && !block; ++col)
            block = GetCellText(col, row).contains(key);
        row = block ? FillRowBlock(row, name, ARows, AFieldNames) : row + 1;
    }
}

QList<int> TExcelWriter::FillRowMacros(int ARow, const QString &AName, TMacroRows *ARows,
                                       const QStringList &AFieldNames)
{
    // Works on the buffer only. The sheet gets the result from FillRowBlock, which needs the
    // returned columns to know what to write.
    QList<int> changed;
    for (int col = 1; col <= FUsedCols; ++col) {
        QString text = GetCellText(col, ARow);
        if (text.isEmpty())
            continue;
        bool replaced = false;
        for (const QString &field : AFieldNames) {
            const QString macro = QLatin1Char('{') + AName + QLatin1Char('.') + field + QLatin1Char('}');
            if (!text.contains(field) || !text.contains(macro))
                continue;
            text.replace(macro, MacroRowValue(ARows, col, ARow, field));
            replaced = true;
            // With no opening brace left no macro can remain, so the other fields need no try.
            if (!text.contains(QLatin1Char('{')))
                break;
        }
        if (replaced) {
            FBuffer.SetValue(col, ARow, TVariant(text));
            changed.append(col);
        }
    }
    return changed;
}

int TExcelWriter::FillRowBlock(int ARow, const QString &AName, TMacroRows *ARows, const QStringList &AFieldNames)
{
    // The block is filled in the buffer first, as row by row: a copy of the
    // template below it, the template row filled, the copy next. The sheet
    // then gets the same rows in a few calls: the copies inserted at once,
    // the template row's filled cells, the copies' texts as one array.
    FActiveCol = 1;
    FActiveRow = ARow;
    int count = 0;
    QList<int> templateCells;
    TMacroCellRules rules;
    ARows->BeginRead();
    try {
        ARows->First();
        // With a template in row 5 and 3 records, rows 5 to 7 are filled and the cursor ends on
        // the spare template in row 8. A cancel stops between records: the rows filled so far are
        // still written below.
        while (!ARows->Eof() && TProgress::Ping()) {
            const int copy = FActiveRow + 1;
            FBuffer.InsertRecord(copy);
            for (int col = FActiveCol; col <= FUsedCols; ++col)
                FBuffer.SetValue(col, copy, FBuffer.Value(col, FActiveRow));
            ++FUsedRows;
            const QList<int> changed = FillRowMacros(FActiveRow, AName, ARows, AFieldNames);
            // The first record is filled into the template row itself. Its changed cells are all
            // the sheet needs there, since the others already show the right content.
            if (count == 0)
                templateCells = changed;
            ++count;
            ARows->Next();
            NextRow(true);
        }
    } catch (...) {
        // Reading is ended on this path as well, and without taking the rules, since there are no
        // rows to apply them to.
        ARows->EndRead();
        // Nothing of the block reached the sheet: the buffer reads it again.
        LoadSheet(FActiveSheetIndex);
        throw;
    }
    ARows->EndRead(&rules);
    // The last copy is an unfilled template: it goes (with no records, the
    // template row itself).
    FBuffer.DeleteRecord(FActiveRow);
    if (FActiveRow > 1)
        --FActiveRow;
    // The loop added one row per record, but the template row was already counted: 3 records make
    // 2 more rows.
    --FUsedRows;
    if (count == 0) {
        FOpenOfficeSheet->Rows()->Delete(ARow - 1, 1);
    } else {
        // Index ARow counted from 0 is the row right below the template. The template row is the
        // first record, so one row fewer than the records is inserted.
        if (count > 1)
            FOpenOfficeSheet->Rows()->Insert(ARow, count - 1);
        for (const int col : std::as_const(templateCells))
            SetCellValues(col, ARow, FBuffer.Value(col, ARow));
        WriteRowsText(1, ARow + 1, ARow + count - 1);
    }
    // The rules name cells of the finished block, so they wait until its rows are in the sheet.
    ApplyCellRules(rules);
    // The first row below the block. With no records that is ARow itself, as the next row has
    // moved up into it.
    return ARow + count;
}

void TExcelWriter::ApplyCellRules(const TMacroCellRules &ARules)
{
    const int row = FActiveRow;
    // Goes from the last rule to the first, so that text a later rule joins into its far cell is
    // there when an earlier rule reads that cell.
    for (qsizetype i = ARules.size() - 1; i >= 0; --i) {
        const TMacroCellRule &rule = ARules[i];
        QPoint target = rule.Cell;
        if (rule.MergeMode != mcrmmNone && rule.FarCell != rule.Cell) {
            // Both texts are read before the merge, because MergeCell empties buffered cells of
            // the area.
            const QString own = GetCellText(rule.Cell.x(), rule.Cell.y());
            const QString far = GetCellText(rule.FarCell.x(), rule.FarCell.y());
            FActiveCol = rule.FarCell.x();
            FActiveRow = rule.FarCell.y();
            // The merge starts at the far cell, which has to be the upper left one. For a cell in
            // column 3, row 8 and a far cell in column 3, row 6, this is MergeCell(0, 2), which
            // merges C6:C8.
            MergeCell(rule.Cell.x() - rule.FarCell.x(), rule.Cell.y() - rule.FarCell.y());
            SetCellAlignment(eaLeft);
            QString text;
            switch (rule.MergeMode) {
            case mcrmmUseFarText: text = far; break;
            case mcrmmUseThisText: text = own; break;
            default:
                // Both texts are kept: "A" and "B" give "A, B". If one is empty, the other stands
                // alone without the comma.
                text = !far.isEmpty() && !own.isEmpty() ? far + QStringLiteral(", ") + own
                       : far.isEmpty()                  ? own
                                                        : far;
                break;
            }
            SetCellText(rule.FarCell.x(), rule.FarCell.y(), text);
            // After a merge the formatting below goes to the first cell of the merged area.
            target = rule.FarCell;
        }
        FActiveCol = target.x();
        FActiveRow = target.y();
        if (rule.AlignLeft)
            SetCellAlignment(eaLeft);
        else if (rule.AlignCenter)
            SetCellAlignment(eaCenter);
        else if (rule.AlignRight)
            SetCellAlignment(eaRight);
        // A size of 0 leaves the font as it is. FontSizeInc decides whether the size is added to
        // the current one or replaces it.
        if (rule.FontSize != 0)
            SetCellFontSize(rule.FontSize, rule.FontSizeInc != 0);
        if (rule.AddFontStyle != 0)
            SetCellFontStyle(TOfficeFontStyles(rule.AddFontStyle));
    }
    // The merges and formats moved the cursor, so it goes back to column 1 of the row where the
    // block ended.
    FActiveCol = 1;
    FActiveRow = row;
}

void TExcelWriter::SaveToFile(const QString &AFileName)
{
    LogInfo(QStringLiteral("ExcelWriter.SaveToFile"));
    if (HasDocument())
        FOpenOffice->SaveDocument(AFileName, QString());
}

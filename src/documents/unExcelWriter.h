#pragma once
// The writer of spreadsheets, over the office suite's spreadsheet document.
// It opens a template (or a new workbook), keeps a cursor of active sheet,
// column and row, and mirrors the values of the active sheet in a buffer, so
// that macros are found and rewritten without asking the suite. Cells are
// numbered from 1, columns also named by letters (A..Z, AA..ZZ).
//
//   TExcelWriter writer(DefaultExcelWriterMode(), QString());
//   writer.Put("Номер");
//   writer.NextCol();
//   writer.Put(TVariant(42));
//   writer.NextRow(true);
//
// Without Microsoft Excel the Excel mode works through the suite as well; what
// only Excel did (the fast mode) does nothing.
#include "base/formulas/cuVariant.h"
#include "documents/unOfficeWriter.h"

#include <memory>
#include <vector>

class TOOCalc;
class TOOCalcSheet;

enum TExcelWriterMode { ewmMSExcel, ewmLibreOpenOfficeCalc };
enum TExcelAlignment { eaLeft, eaCenter, eaRight, eaJustify };

// The suite: "PrintEngine" 1 (Excel) is logged as unavailable.
TExcelWriterMode DefaultExcelWriterMode();

// The values of the active sheet: column c and row r (from 1) of the sheet.
class TExcelWriterBuffer
{
public:
    int ColCount() const { return FColCount; }
    int RecordCount() const { return int(FRecords.size()); }
    // Null outside the buffer.
    TVariant Value(int ACol, int ARow) const;
    // An empty or Null value only empties a cell the buffer has; any other
    // value grows the buffer to hold its cell.
    void SetValue(int ACol, int ARow, const TVariant &AValue);
    // An empty record at ARow, when the buffer reaches there.
    void InsertRecord(int ARow);
    void DeleteRecord(int ARow);
    void Clear();

private:
    std::vector<std::vector<TVariant>> FRecords;
    int FColCount = 0;
};

class TExcelWriter : public TOfficeWriter
{
public:
    // The area of a sheet loaded into the buffer, at most.
    static constexpr int MaxLoadCols = 250;
    static constexpr int MaxLoadRows = 500;

    // Connects to the suite, opens a copy of the template (a new workbook
    // without one) and loads its first sheet. Raises "LibreOffice/OpenOffice
    // не установлен или установленная версия не поддерживает автоматизацию"
    // when the suite cannot be reached. A cancel in the progress window
    // leaves a writer without a document, on which every operation does
    // nothing.
    TExcelWriter(TExcelWriterMode AMode, const QString &ATemplateFileName);
    // Shows the document (ShowAtFinish) or closes it unsaved.
    ~TExcelWriter() override;

    TOOCalc *OpenOffice() const { return FOpenOffice.get(); }
    TOOCalcSheet *OpenOfficeSheet() const { return FOpenOfficeSheet; }
    bool HasDocument() const;
    // Saves the workbook in the form its extension names (".xls" by default).
    void SaveToFile(const QString &AFileName);
    const TExcelWriterBuffer &Buffer() const { return FBuffer; }

    int ActiveCol() const { return FActiveCol; }
    void SetActiveCol(int AValue) { FActiveCol = AValue; }
    int ActiveRow() const { return FActiveRow; }
    void SetActiveRow(int AValue) { FActiveRow = AValue; }
    int ActiveSheetIndex() const { return FActiveSheetIndex; }
    // Another index selects that sheet and loads it (the cursor goes to A1).
    void SetActiveSheetIndex(int AValue);
    int SheetCount() const;
    int UsedCols() const { return FUsedCols; }
    int UsedRows() const { return FUsedRows; }

    void NextCol() { ++FActiveCol; }
    void NextRow(bool AResetCol);
    // "A" 1, "Z" 26, "AA" 27, "AZ" 52; any other length 1.
    static int ColIndex(const QString &AColName);
    // The inverse; three letters past 702.
    static QString ColName(int ACol);
    // "C7" for column 3, row 7.
    static QString CellName(int ACol, int ARow);

    // Values: into the active cell, into a column of the active row, or into
    // a named cell; the active cell becomes the one written.
    void Put(const TVariant &AValue);
    void Put(int ACol, const TVariant &AValue);
    void Put(const QString &AColName, int ARow, const TVariant &AValue);
    // Numbers as numbers, anything else as text (Null empties the cell).
    void SetCellValues(int ACol, int ARow, const TVariant &AValue);
    TVariant GetCellValues(int ACol, int ARow) const { return FBuffer.Value(ACol, ARow); }
    // An empty text empties the cell.
    void SetCellText(int ACol, int ARow, const QString &AValue);
    QString GetCellText(int ACol, int ARow) const { return VarToText(FBuffer.Value(ACol, ARow)); }
    // One character per cell from the named column on, ASkipCellsBetweenChars
    // cells left out between them.
    void PutStringCharToCell(const QString &AFromColName, int ARow, const QString &AText,
                             int ASkipCellsBetweenChars);

    // A row below the active one, with the active row's values from the
    // active column on when asked; the cursor stays.
    void InsertRowAfter(bool ACopyContent);
    // Deletes the active row; the cursor goes one row up (not above 1).
    void DeleteRow();
    void MergeCell(int ARightAdd, int ABottomAdd);
    void MergeCellRight(int AAdd) { MergeCell(AAdd, 0); }

    void SetRangeAlignment(int ACol1, int ARow1, int ACol2, int ARow2, TExcelAlignment AAlignment);
    void SetCellAlignment(TExcelAlignment AAlignment);
    void SetRangeFontName(int ACol1, int ARow1, int ACol2, int ARow2, const QString &AFontName);
    void SetRangeFontSize(int ACol1, int ARow1, int ACol2, int ARow2, float AFontSize, bool AFontSizeInc);
    void SetCellFontSize(float AFontSize, bool AFontSizeInc);
    void SetRangeFontStyle(int ACol1, int ARow1, int ACol2, int ARow2, TOfficeFontStyles AFontStyle);
    void SetCellFontStyle(TOfficeFontStyles AFontStyle);
    // The sheet taken as the table: its used columns fitted to their
    // contents; its used cells given the font name (when one is given) and
    // size (when above 0).
    void TableAutoFit();
    void TableSetTextFormatting(const TOfficeWriterTextFormatting &AFormatting);
    // The active row starts a new printed page.
    void NewPage();
    // The active sheet's pages turn to landscape.
    void SetLandscapeOrientation();

    bool MacroExists(const QString &AText) override;
    TMacrosTarget Target() override { return mtExcel; }
    void ProcessConditions() override;
    // Pictures are not put into spreadsheets: the macro's text stays.
    void ReplacePicture(const QString &, const QString &) override {}
    void FillRows(TMacro *AMacro, TMacroRows *ARows, const QStringList &AFieldNames) override;
    void ReplaceText(const QString &AMacroText, const QString &AValue) override;
    bool GoToMacro(const QString &AName, TOfficeWriterTextFormatting *AFormatting = nullptr) override;
    // Spreadsheets are not printed from here: one log line.
    void SendToPrinter() override;

private:
    void LoadSheet(int AIndex);
    void GrowUsed(int ACol, int ARow);
    // The range of two corners as the suite names it ("B3:D7").
    QString RangeName(int ACol1, int ARow1, int ACol2, int ARow2) const;
    // Writes the texts of the rows as one array from the column on.
    void WriteRowsText(int ACol, int AFirstRow, int ALastRow);
    int FillRowBlock(int ARow, const QString &AName, TMacroRows *ARows, const QStringList &AFieldNames);
    // The macros of the record in a row's buffered cells; the columns changed.
    QList<int> FillRowMacros(int ARow, const QString &AName, TMacroRows *ARows, const QStringList &AFieldNames);
    void ApplyCellRules(const TMacroCellRules &ARules);

    std::unique_ptr<TOOCalc> FOpenOffice;
    TOOCalcSheet *FOpenOfficeSheet = nullptr;
    TExcelWriterBuffer FBuffer;
    int FActiveSheetIndex = 0;
    int FActiveCol = 1;
    int FActiveRow = 1;
    int FUsedCols = 0;
    int FUsedRows = 0;
};

#pragma once
// How a grid prints: the table print of its records with the columns the
// user ticks (a word-processor or spreadsheet document with a title, a header
// row and a totals line), the simple word-processor table other dialogs add
// to their documents, and the print of the selected records into a template
// of the table's group (one document, a page or a document per record).
//
//   RegisterGridPrint();                 // the grid's "Печать..." and templates
//   GridPrintRecords(grid.Core());       // what "Печать..." runs
//
// The cells of a record are built without the office suite
// (GridPrintCell), so that the texts and numbers a printout gets are tested
// and measured on their own.
#include "base/values/cuID.h"
#include "base/formulas/cuVariant.h"
#include "engine/fields/unTlmTypes.h"
#include "engine/fields/unTlmFieldsContainer.h"
#include "engine/tables/unTemplates.h"

#include <QString>
#include <QStringList>

#include <functional>

class TExcelWriter;
class TGridCore;
class TTlmBooleanField;
class TTlmField;
class TTlmTable;
class TWordWriter;

// ---- the print settings of the program ("Settings")

// "PrintView": 0 the word processor, 1 the spreadsheet.
bool GridPrintToSpreadsheet();
// A nominal font size at the "PrintFontSize" setting.
int GridPrintSize(int ANominalSize);
// The display options of printed cells: native numbers with
// "PrintCurrencyMode" 2, or 0 when a spreadsheet gets them.
TTlmDisplayValueOptions GridPrintDisplayOptions(int ACurrencyMode, bool ASpreadsheet);

// ---- the parts of a table print, without the office suite

// A column caption as the header row shows it: longer than 32 characters,
// its first 30 and "...".
QString GridPrintHeaderCaption(const QString &ACaption);
// The word processor turns the page for 9 and more visible columns.
bool GridPrintLandscape(int AVisibleColumns);
// The spreadsheet title spans the title cell and this many more.
int GridPrintTitleMergeCount(int ATickedColumns);

// One cell of the current record: the text the word processor gets with
// its alignment, and the value the spreadsheet gets (a number for a
// number shown natively, else the text, kept as text).
struct TGridPrintCell {
    QString Text;
    TVariant Value;
    TAlignment Alignment = taLeftJustify;
};
TGridPrintCell GridPrintCell(TTlmField *AField, TTlmDisplayValueOptions AOptions);

// The columns a grid offers to print: every active field the user may read,
// neither hidden nor low-level (unless the grid is in the low-level mode);
// those with a column are preselected, "Notes" only when a shown record has
// a note; the totals field is the last offered one with foPrintTotal.
struct TGridPrintColumns {
    TTlmFieldDynArray Offered;
    TTlmFieldDynArray Preselected;
    TTlmField *TotalsField = nullptr;
    bool AnyNotes = false;
};
TGridPrintColumns GridPrintColumns(TGridCore &AGrid);
// The key under which the print dialog remembers the ticked columns.
QString GridPrintStoreKey(TGridCore &AGrid);
// The title of the printout: the grid's caption ("GridSubForm" counts as
// empty).
QString GridPrintTitle(const TGridCore &AGrid);

// ---- the writers' parts, also for other printouts

// A word-processor table of the fields' captions (bold) and ARowCount more
// rows; the write position ends in the header's first cell.
void GridPrintRecordsAddTable(TWordWriter *AWord, const TTlmFieldDynArray &AFields, int ARowCount,
                              bool AWidthToPage, bool ABorders);
// The captions into the active spreadsheet row, bold.
void GridPrintRecordsBeginTable(TExcelWriter *AExcel, const TTlmFieldDynArray &AFields);
// The current record's fields into the current row of either writer or both.
void GridPrintRecordsPrintCurrent(TWordWriter *AWord, TExcelWriter *AExcel,
                                  const TTlmFieldDynArray &AFields);

// ---- the commands

// The table print of the grid's records ("Печать...", Ctrl+P).
void GridPrintRecords(TGridCore &AGrid);
// Its document, once the columns are chosen: the shown records with AFields,
// the totals of ATotalsField (none when nullptr), sent to the printer when
// AForcePrint.
void GridPrintRecordsWrite(TGridCore &AGrid, const TTlmFieldDynArray &AFields,
                           TTlmField *ATotalsField, bool AForcePrint);
// Appends a word-processor table of the grid's records to AWord: the flagged
// records of the whole table (ACheckedOnly), the selected ones, or all shown.
using TGridPrintFieldToShowProc = std::function<void(TTlmField *AField, bool &AShow)>;
void GridPrintRecordsSimple(TGridCore &AGrid, TWordWriter *AWord, bool ASelectedOnly,
                            TTlmBooleanField *ACheckedOnly,
                            const TGridPrintFieldToShowProc &AFieldToShow = {});
// The selected records into the template file: asks the print options and,
// for several records, the mode.
void GridPrintByTemplate(TGridCore &AGrid, const QString &ATemplateFile);

// The filler of the single-document mode: the table's current record and
// the rows macro "RECORDS" over the remembered records.
class TGridTableMacrosFiller : public TMacrosFiller
{
public:
    TGridTableMacrosFiller(TTlmTable *ATable, const TIDs &ARecords)
        : TMacrosFiller(ATable), FRecords(ARecords)
    {
    }
    void FillMacros(TMacros *AMacros) override;
    // The rows macro "RECORDS" alone (not in the plain-values mode).
    void AddRecordsRows(TMacros *AMacros);

private:
    TIDs FRecords;
};

// Installs the grid's print command and its print-by-template menu.
void RegisterGridPrint();

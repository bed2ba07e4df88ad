/*
 * Prints a grid in two ways: as a table of its records, built in a Word or spreadsheet writer, or
 * through a document template filled with the macros of the selected records. Both post the
 * pending edit first, ask their questions before the progress appears, and then read the records
 * by moving the table's current record under a read lock. GridPrintRecords chooses the columns and
 * GridPrintRecordsWrite produces the document, while GridPrintRecordsSimple adds a table to a
 * writer that its caller owns. GridPrintByTemplate makes one document, one page run or one file
 * per record. RegisterGridPrint connects both ways to the grid's commands and menus.
 */
#include "forms/print/unGridPrint.h"

#include "base/process/cuApplicationSession.h"
#include "base/process/cuLog.h"
#include "base/process/cuProgress.h"
#include "base/process/cuSystemUtils.h"
#include "base/values/cuLocalization.h"
#include "base/values/cuMoneyText.h"
#include "base/values/cuTextUtils.h"
#include "controls/images/baImageList.h"
#include "documents/unExcelWriter.h"
#include "documents/unWordWriter.h"
#include "engine/fields/unTlmField.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/tables/unTableMacroRows.h"
#include "engine/tables/unTlmPeriodTables.h"
#include "engine/tables/unTlmTable.h"
#include "engine/tables/unTlmTableLocks.h"
#include "forms/grid/unGridCore.h"
#include "forms/print/unPrintByTemplate.h"
#include "forms/print/unPrintForm.h"
#include "shell/unGlobal.h"

#include <QFileInfo>

namespace
{

constexpr TLocalizedString sGpContinue{u"Continue?", u"Продолжить?"};
constexpr TLocalizedString sGpConfirmation{u"Confirmation", u"Подтверждение"};
constexpr TLocalizedString sGpSelectedRecords{u"Selected records", u"Выделенные записи"};
constexpr int kGpProgressImage = 149;

// Shows the progress at once and with a cancel button; the loops below notice the cancel through
// Ping and Cancelled. Each caller has to hide it again, also when an exception passes.
void GpShowProgress(const QString &AStatus)
{
    TProgress::Show(QString(), TProgressOptions(poAllowCancel | poShowImmediately),
                    Global() ? Global()->iml16() : nullptr, kGpProgressImage);
    TProgress::SetProgress(AStatus);
}

TWordAlignment GpWordAlignment(TAlignment AAlignment)
{
    switch (AAlignment) {
    case taRightJustify: return waRight;
    case taCenter: return waCenter;
    default: return waLeft;
    }
}

// Judges by the extension alone, in any letter case; the file is not opened.
bool GpIsSpreadsheetFile(const QString &AFileName)
{
    const QString ext = QFileInfo(AFileName).suffix().toLower();
    return ext == QLatin1String("xls") || ext == QLatin1String("xlsx");
}

// One record's document, the table's current record: the group's
// (FillTemplateRecord); the record's macros unless the group writes its
// documents itself; in the single-document mode the rows of the selected
// records (ARecords); the host's. False when the progress was cancelled.
bool GpFillRecord(TGridCore &AGrid, TTemplateGroup *AGroup, TOfficeWriter *AWriter,
                  const TID &ARecord, const TIDs &ARecords)
{
    TTlmTable *table = AGrid.Table();
    const bool ownDocument = bool(TemplateRecordWriter(AGroup));
    return FillTemplateRecord(AWriter, AGroup, ARecord, [&](TMacros *AMacros) {
        TGridTableMacrosFiller filler(table, ARecords);
        // The qualified call bypasses the filler's override, which would add the RECORDS rows as
        // well. They are added on their own below, so that they also come when the group writes
        // its own document, and do not come twice.
        if (!ownDocument)
            filler.TMacrosFiller::FillMacros(AMacros);
        // The list is empty when each record gets its own pages or file, and then no rows are
        // added.
        if (!ARecords.isEmpty())
            filler.AddRecordsRows(AMacros);
        // The host comes last, when the macros of the record and the rows are already there.
        if (AGrid.OnFillMacros)
            AGrid.OnFillMacros(&AGrid, AMacros);
    });
}

} // namespace

// ---------------------------------------------------------------- settings

bool GridPrintToSpreadsheet()
{
    return GlobalSettings().PrintView == 1;
}

int GridPrintSize(int ANominalSize)
{
    return ScaleByPrintFontSize(ANominalSize);
}

TTlmDisplayValueOptions GridPrintDisplayOptions(int ACurrencyMode, bool ASpreadsheet)
{
    // Mode 2 gives plain numbers everywhere and mode 0 only in a spreadsheet, where they can be
    // calculated with. Any other mode keeps the formatted text in both.
    if (ACurrencyMode == 2 || (ACurrencyMode == 0 && ASpreadsheet))
        return dvoNativeNumbers;
    return {};
}

// ---------------------------------------------------------------- parts

QString GridPrintHeaderCaption(const QString &ACaption)
{
    // Captions of up to 32 characters stay whole. A longer one is cut to at most 30 plus three
    // dots, so the result never exceeds 33.
    if (ACaption.size() > 32)
        return LeftWholeChars(ACaption, 30) + QStringLiteral("...");
    return ACaption;
}

bool GridPrintLandscape(int AVisibleColumns)
{
    return AVisibleColumns >= 9;
}

int GridPrintTitleMergeCount(int ATickedColumns)
{
    // The count leaves out the first column, so 8 ticked columns give 7. The floor of 4 keeps a
    // long title from being squeezed into a narrow table: 2 columns give 4, not 1.
    return std::max(ATickedColumns - 1, 4);
}

TGridPrintCell GridPrintCell(TTlmField *AField, TTlmDisplayValueOptions AOptions)
{
    TGridPrintCell cell;
    cell.Text = AField->AsDisplayText(AOptions);
    cell.Alignment = AField->Alignment();
    // An empty text leaves Value unset; GridPrintRecordsPrintCurrent skips such a cell and only
    // moves on.
    if (cell.Text.isEmpty())
        return cell;
    // A number shown natively goes to the spreadsheet as a number; any other
    // text stays text there ("007" too).
    if (AOptions.testFlag(dvoNativeNumbers) &&
        !dynamic_cast<TTlmCustomStringBasedField *>(AField)) {
        // A native number has no digit groups; its decimal separator is the
        // regional comma.
        QString text = cell.Text;
        text.replace(u',', u'.');
        bool number = false;
        const double value = text.toDouble(&number);
        if (number) {
            cell.Value = TVariant(value);
            return cell;
        }
    }
    cell.Value = TVariant(cell.Text);
    return cell;
}

// Finds the columns to offer, those ticked at first and the field to total. Looking for notes
// moves the table's current record, so a caller cannot count on the record that was current
// before.
TGridPrintColumns GridPrintColumns(TGridCore &AGrid)
{
    TGridPrintColumns result;
    TTlmTable *table = AGrid.Table();
    TTlmField *notes = table->FieldByName(QStringLiteral("Notes"));
    if (notes) {
        TTableReadLock lock(table);
        for (TGridNode *n : AGrid.Model().NodesInOrder()) {
            if (!AGrid.Model().IsValidNode(n))
                continue;
            table->SetCurrentRecordIndex(n->RecordIndex);
            // One filled note is enough, so the scan stops at the first.
            if (!notes->AsDisplayText().isEmpty()) {
                result.AnyNotes = true;
                break;
            }
        }
    }
    const bool lowLevel = AGrid.LowLevelMode();
    for (int i = 0; i < table->FieldCount(); ++i) {
        TTlmField *f = table->Fields(i);
        // A field that is inactive, not readable by the user or hidden is not offered; a low-level
        // one is offered only in the grid's low-level mode.
        if (!f->Active() || !f->UserHasReadAccess() || f->Options().Contains(foHidden) ||
            (f->Options().Contains(foLowLevel) && !lowLevel))
            continue;
        result.Offered.append(f);
        // The notes column is offered in any case but ticked only when some record has a note, so
        // an empty column does not take up width by default.
        if (AGrid.FieldToColumn(f) && (f != notes || result.AnyNotes))
            result.Preselected.append(f);
        // With several such fields the last one wins. The total does not depend on the user
        // ticking its column.
        if (f->Options().Contains(foPrintTotal))
            result.TotalsField = f;
    }
    return result;
}

// The name under which the print dialog keeps its choices. The order of the tests matters: the
// grid's own name goes first, and a report is recognised before the test for independent tables,
// which answers an empty key.
QString GridPrintStoreKey(TGridCore &AGrid)
{
    if (!AGrid.PrintStoreName.isEmpty())
        return AGrid.PrintStoreName;
    TTlmTable *table = AGrid.Table();
    // Reports are told apart by class name without its first letter, so a class TSales would give
    // "Sales".
    if (dynamic_cast<TTlmReportTable *>(table))
        return table->ClassName().mid(1);
    if (table->GetIsIndependent())
        return {};
    // A tuned grid gets a key of its own, apart from that of the plain table.
    if (!AGrid.TunedTable().isEmpty())
        return table->TableName() + AGrid.TunedTable();
    return table->TableName();
}

QString GridPrintTitle(const TGridCore &AGrid)
{
    // A caption with exactly this text counts as no title.
    return AGrid.Caption == QLatin1String("GridSubForm") ? QString() : AGrid.Caption;
}

// ---------------------------------------------------------------- writers' parts

void GridPrintRecordsAddTable(TWordWriter *AWord, const TTlmFieldDynArray &AFields, int ARowCount,
                              bool AWidthToPage, bool ABorders)
{
    // One row more than the records, for the captions.
    AWord->WriteTable(int(AFields.size()), ARowCount + 1, AWidthToPage, ABorders);
    for (TTlmField *f : AFields) {
        AWord->Write(GridPrintHeaderCaption(f->Caption()), wfsBold, AWord->Color());
        AWord->NextCol();
    }
    // Goes back to the first cell, so the caller's NextRow leads from the caption row to the first
    // record's row.
    AWord->EnterCell(1, 1);
}

void GridPrintRecordsBeginTable(TExcelWriter *AExcel, const TTlmFieldDynArray &AFields)
{
    // Writes the captions by cell address, with columns counted from 1, and in full length, unlike
    // the Word table. The caller moves on to the next row.
    const int row = AExcel->ActiveRow();
    for (qsizetype i = 0; i < AFields.size(); ++i)
        AExcel->SetCellText(int(i) + 1, row, AFields[i]->Caption());
    // Without fields the range would run from column 1 to column 0, so it is skipped.
    if (!AFields.isEmpty())
        AExcel->SetRangeFontStyle(1, row, int(AFields.size()), row, wfsBold);
}

// Writes one row from the table's current record, which the caller has to set first. Either writer
// may be null; moving to the next row is left to the caller.
void GridPrintRecordsPrintCurrent(TWordWriter *AWord, TExcelWriter *AExcel,
                                  const TTlmFieldDynArray &AFields)
{
    const TTlmDisplayValueOptions options =
        GridPrintDisplayOptions(GlobalSettings().PrintCurrencyMode, AExcel != nullptr);
    for (TTlmField *f : AFields) {
        const TGridPrintCell cell = GridPrintCell(f, options);
        // An empty cell is not written, but NextCol below still runs, so the following values stay
        // under their captions.
        if (!cell.Text.isEmpty()) {
            if (AWord) {
                AWord->SetAlignment(GpWordAlignment(cell.Alignment));
                AWord->Write(cell.Text);
            }
            if (AExcel)
                AExcel->Put(cell.Value);
        }
        if (AWord)
            AWord->NextCol();
        if (AExcel)
            AExcel->NextCol();
        // Leaves a wide row early after a cancel. Visible is asked first because a caller may
        // print without showing the progress.
        if (TProgress::Visible() && TProgress::Cancelled())
            return;
    }
}

// ---------------------------------------------------------------- the table print

void GridPrintRecords(TGridCore &AGrid)
{
    TTlmTable *table = AGrid.Table();
    LogInfo(QStringLiteral("GridSubForm.") + table->TableName() +
            QStringLiteral(".PrintRecords.Begin"));
    // Stores the edit in progress first, so the counted and printed records include it.
    AGrid.Post();
    const int nodeCount = AGrid.Model().NodeCount();
    // A table without records is still printed, with its captions alone, if the user confirms.
    if (nodeCount == 0 &&
        ShowMessageBox(QStringLiteral("На печать не пойдет ни одной записи таблицы.") +
                           QStringLiteral("\r\n\r\n") + LoadLocalizedString(sGpContinue),
                       LoadLocalizedString(sGpConfirmation),
                       MB_YESNO | MB_ICONWARNING) != IDYES)
        return;
    const TGridPrintColumns columns = GridPrintColumns(AGrid);
    TPrintItems offered, ticked;
    for (qsizetype i = 0; i < columns.Offered.size(); ++i) {
        // Each item carries its index in columns.Offered. This is how the ticked items are turned
        // back into fields after the dialog, whatever their order or caption.
        offered.append({columns.Offered[i]->Caption(), qint64(i)});
        if (columns.Preselected.contains(columns.Offered[i]))
            ticked.append(offered.last());
    }
    const bool spreadsheet = GridPrintToSpreadsheet();
    bool forcePrint = false;
    if (!ItemsPrintFormExecute(GridPrintStoreKey(AGrid), QStringLiteral("Печать таблицы"),
                               QStringLiteral("Столбцы"), AGrid.ResetFilterShown(), !spreadsheet,
                               offered, ticked, forcePrint))
        return;
    TTlmFieldDynArray fields;
    // The fields follow the order of the ticked items as the dialog leaves it, not that of the
    // table.
    for (const TPrintItem &item : std::as_const(ticked))
        fields.append(columns.Offered[item.Value]);
    GridPrintRecordsWrite(AGrid, fields, columns.TotalsField, forcePrint);
}

// Writes the table with the given fields and an optional total. It asks nothing, so the choices
// must be made before the call. A null ATotalsField means no total line.
void GridPrintRecordsWrite(TGridCore &AGrid, const TTlmFieldDynArray &fields,
                           TTlmField *ATotalsField, bool forcePrint)
{
    TTlmTable *table = AGrid.Table();
    const int nodeCount = AGrid.Model().NodeCount();
    const bool spreadsheet = GridPrintToSpreadsheet();
    struct {
        TTlmField *TotalsField;
    } columns{ATotalsField};
    GpShowProgress(QStringLiteral("Печать таблицы..."));
    // Exactly one of the two writers gets created, and the code below takes a null word to mean
    // the spreadsheet. Both are declared outside the try, so after an exception they are destroyed
    // only once the progress is hidden.
    std::unique_ptr<TWordWriter> word;
    std::unique_ptr<TExcelWriter> excel;
    bool cancelled = false;
    try {
        const QString fontName = GlobalSettings().PrintFontName;
        if (spreadsheet)
            excel = std::make_unique<TExcelWriter>(DefaultExcelWriterMode(), QString());
        else
            word = std::make_unique<TWordWriter>(DefaultWordWriterMode(), QString(), QString());
        // The orientation follows the number of columns visible in the grid: 9 or more turn the
        // page to landscape.
        int visible = 0;
        for (int i = 0; i < AGrid.Model().ColumnCount(); ++i)
            visible += AGrid.Model().Columns(i)->Visible ? 1 : 0;
        if (word) {
            if (GridPrintLandscape(visible))
                word->SetLandscapeOrientation();
            if (!fontName.isEmpty())
                word->SetFontName(fontName);
        } else if (GridPrintLandscape(visible)) {
            excel->SetLandscapeOrientation();
        }
        // Calls the host at each stage with both writers, one of them null, so it can add its own
        // content at the current position. After a cancel the stages after the table and after the
        // total are not reached.
        auto fire = [&](TGridPrintStage AStage) {
            if (AGrid.OnPrint)
                AGrid.OnPrint(&AGrid, word.get(), excel.get(), 0, AStage);
        };
        fire(gpsBeforeTitle);
        const QString title = GridPrintTitle(AGrid);
        if (word) {
            if (!title.isEmpty()) {
                word->SetSize(GridPrintSize(20));
                word->Writeln(title);
            }
            word->SetSize(GridPrintSize(12));
        } else {
            // The cells are merged before the title is put in, so that a long title can spread
            // over the columns.
            excel->MergeCellRight(GridPrintTitleMergeCount(int(fields.size())));
            excel->SetCellFontSize(GridPrintSize(20), false);
            excel->Put(TVariant(title));
            excel->NextRow(true);
            // The second step leaves an empty row between title and table.
            excel->NextRow(true);
        }
        fire(gpsAfterTitle);
        if (word) {
            GridPrintRecordsAddTable(word.get(), fields, nodeCount, false, true);
            word->NextRow(true);
        } else {
            GridPrintRecordsBeginTable(excel.get(), fields);
            excel->NextRow(true);
        }
        TVariant total;
        TMoney moneyTotal;
        double numberTotal = 0;
        bool moneyKind = false;
        {
            // The lock covers just the loop over the records, not the formatting and printing
            // after it.
            TTableReadLock lock(table);
            int position = 0;
            for (TGridNode *n : AGrid.Model().NodesInOrder()) {
                // Updates the bar on each fourth node only. The position also counts the nodes
                // skipped below, so it keeps in step with nodeCount.
                if (position % 4 == 0)
                    TProgress::SetProgress(position, nodeCount);
                ++position;
                if (!AGrid.Model().IsValidNode(n))
                    continue;
                table->SetCurrentRecordIndex(n->RecordIndex);
                GridPrintRecordsPrintCurrent(word.get(), excel.get(), fields);
                if (word)
                    word->NextRow(true);
                else
                    excel->NextRow(true);
                if (columns.TotalsField) {
                    // Money is added up as TMoney and other values as double, so amounts do not
                    // pick up binary rounding errors; null values add nothing. The current record
                    // is still the one just printed.
                    const TVariant v = columns.TotalsField->AsVariant();
                    if (v.Type() == TVarType::Money) {
                        moneyKind = true;
                        moneyTotal += v.ToMoney();
                    } else if (!v.IsNull()) {
                        numberTotal += v.ToFloat();
                    }
                }
                // A cancel leaves the loop with the rows written so far; the widths, the total and
                // the printer are then skipped.
                if (!TProgress::Ping()) {
                    cancelled = true;
                    break;
                }
            }
        }
        if (!cancelled) {
            TProgress::SetProgress(nodeCount, nodeCount);
            if (word) {
                word->TableSetFontSize(GridPrintSize(10));
                word->TableAutoFit();
                word->ExitTable();
            } else {
                // The widths fit the texts in the print font.
                if (!fontName.isEmpty())
                    excel->TableSetTextFormatting({fontName, 0});
                excel->TableAutoFit();
            }
            fire(gpsAfterTable);
            if (columns.TotalsField) {
                // A single money value is enough to take the money sum. With no values at all the
                // total is the number 0.
                total = moneyKind ? TVariant(moneyTotal) : TVariant(numberTotal);
                const QString text =
                    QStringLiteral("Итого:  ") + columns.TotalsField->AsSummaryValue(total);
                if (word) {
                    word->Writeln();
                    word->Write(text);
                } else {
                    excel->NextRow(true);
                    excel->Put(TVariant(text));
                    excel->NextRow(true);
                }
            }
            fire(gpsAfterTotal);
        }
        // The rows written since as well.
        if (excel && !fontName.isEmpty())
            excel->TableSetTextFormatting({fontName, 0});
        // A cancelled print is not sent to the printer. SetShowAtFinish comes before the sending,
        // as a document meant for paper should not open on the screen.
        if (forcePrint && !cancelled) {
            TOfficeWriter *writer = word ? static_cast<TOfficeWriter *>(word.get()) : excel.get();
            writer->SetShowAtFinish(false);
            writer->SendToPrinter();
        }
        // The writers are destroyed while the progress is still visible, not at the end of the
        // function.
        word.reset();
        excel.reset();
    } catch (...) {
        // Without this an exception would leave the progress standing on the screen.
        TProgress::Hide();
        throw;
    }
    TProgress::Hide();
    LogInfo(QStringLiteral("GridSubForm.") + table->TableName() +
            QStringLiteral(".PrintRecords.End"));
}

// Adds the records to a document the caller has begun. It shows no progress and posts no edit
// itself. When ACheckedOnly is given it decides alone which records are printed, and ASelectedOnly
// has no effect.
void GridPrintRecordsSimple(TGridCore &AGrid, TWordWriter *AWord, bool ASelectedOnly,
                            TTlmBooleanField *ACheckedOnly,
                            const TGridPrintFieldToShowProc &AFieldToShow)
{
    TTlmTable *table = AGrid.Table();
    TTlmFieldDynArray fields;
    for (int i = 0; i < table->FieldCount(); ++i) {
        TTlmField *f = table->Fields(i);
        const TGridColumn *column = AGrid.FieldToColumn(f);
        // A field with a grid column follows that column's visibility. One without a column is
        // judged by its access and options.
        bool show = column ? column->Visible
                           : f->Active() && f->UserHasReadAccess() &&
                                 !f->Options().Contains(foHidden) &&
                                 !f->Options().Contains(foHideByDefault) &&
                                 !f->Options().Contains(foLowLevel);
        // The caller's procedure gets the default in show and has the last word on it, in either
        // direction.
        if (AFieldToShow)
            AFieldToShow(f, show);
        if (show)
            fields.append(f);
    }
    const QList<TGridNode *> nodes = AGrid.Model().NodesInOrder();
    QList<TGridNode *> selected;
    if (ASelectedOnly)
        selected = AGrid.SelectedNodes();
    int rowCount = 0;
    // The Word table is created with its number of rows, so the checked records have to be counted
    // in a pass of their own beforehand.
    if (ACheckedOnly) {
        TTableReadLock lock(table);
        table->ForEachRead([&] { rowCount += ACheckedOnly->Value() ? 1 : 0; }, feoNoSetWaitCursor);
    } else {
        rowCount = ASelectedOnly ? AGrid.SelectedCount() : int(nodes.size());
    }
    GridPrintRecordsAddTable(AWord, fields, rowCount, false, true);
    AWord->NextRow(true);
    {
        TTableReadLock lock(table);
        for (TGridNode *n : nodes) {
            if (!AGrid.Model().IsValidNode(n))
                continue;
            // Must come before the test below, since ACheckedOnly->Value() reads the current
            // record.
            table->SetCurrentRecordIndex(n->RecordIndex);
            if (ACheckedOnly ? !ACheckedOnly->Value() : ASelectedOnly && !selected.contains(n))
                continue;
            GridPrintRecordsPrintCurrent(AWord, nullptr, fields);
            AWord->NextRow(true);
            if (!TProgress::Ping())
                return;
        }
    }
    AWord->TableSetFontSize(GridPrintSize(10));
    AWord->TableAutoFit();
    AWord->ExitTable();
}

// ---------------------------------------------------------------- print by template

void TGridTableMacrosFiller::FillMacros(TMacros *AMacros)
{
    TMacrosFiller::FillMacros(AMacros);
    AddRecordsRows(AMacros);
}

void TGridTableMacrosFiller::AddRecordsRows(TMacros *AMacros)
{
    // Plain values have no place for repeated rows, and without a table there is nothing to take
    // them from.
    if (AMacros->FillMode() == mfmPlainValues || !Table())
        return;
    AMacros->AddRows(QStringLiteral("RECORDS"),
                     std::make_unique<TTableMacroRows>(Table(), FRecords, false),
                     LoadLocalizedString(sGpSelectedRecords));
}

// Prints the selected records by a template. Without a selection, or when one of the dialogs is
// closed without OK, nothing is produced.
void GridPrintByTemplate(TGridCore &AGrid, const QString &ATemplateFile)
{
    AGrid.Post();
    // Read after Post, so the selection is taken once the edit has been stored.
    const TIDs ids = AGrid.SelectedIDs();
    if (ids.isEmpty())
        return;
    LogInfo(QStringLiteral("GridSubForm.PrintByTemplate.Begin ") + ATemplateFile);
    TTlmTable *table = AGrid.Table();
    const QString caption = QFileInfo(ATemplateFile).completeBaseName();
    const QString file = Templates().DecodeUserTemplateFile(ATemplateFile);
    bool forcePrint = false;
    if (!PrintFormExecute(QStringLiteral("Печать ") + caption, false, forcePrint))
        return;
    // A single record needs no question and stays in this mode; the second dialog comes up only
    // for two or more.
    TPrintMultiMode mode = pmmSingle;
    if (ids.size() > 1 &&
        !PrintMultiFormExecute(QStringLiteral("Печать ") + IntToGroupedStr(ids.size()) +
                                   QStringLiteral(" записей"),
                               !GpIsSpreadsheetFile(ATemplateFile), mode))
        return;
    TTemplateGroup *group = Templates().GroupByName(table->TableTemplateGroupName());
    const QString status = caption + QStringLiteral("...");
    GpShowProgress(status);
    // Shared by the three modes: without forcePrint, or after a cancel, the writer keeps its
    // normal finish.
    auto printAtOnce = [&](TOfficeWriter *AWriter) {
        if (forcePrint && !TProgress::Cancelled()) {
            AWriter->SetShowAtFinish(false);
            AWriter->SendToPrinter();
        }
    };
    try {
        switch (mode) {
        case pmmSingle: {
            std::unique_ptr<TOfficeWriter> writer = CreateOfficeWriter(file);
            // Becomes false only when filling was cancelled, and then the macros are not replaced.
            bool filled = true;
            {
                TTableReadLock lock(table);
                // One document for the whole selection: the first record supplies the single
                // macros, and all the ids go along for the RECORDS rows.
                if (table->Locate(ids.first()))
                    filled = GpFillRecord(AGrid, group, writer.get(), ids.first(), ids);
            }
            if (filled)
                writer->ReplaceMacros(true, status);
            printAtOnce(writer.get());
            break;
        }
        case pmmPages: {
            TWordWriter writer(DefaultWordWriterMode(), QString(), QString());
            for (qsizetype i = 0; i < ids.size(); ++i) {
                if (!TProgress::Ping())
                    break;
                TProgress::SetProgress(int(i), int(ids.size()));
                // Each copy of the template is appended at the end of the same document, with a
                // page break after it except for the last.
                writer.MoveEndOfDocumentContent();
                writer.WriteDocument(file);
                if (i + 1 < ids.size())
                    writer.NewPage();
                {
                    TTableReadLock lock(table);
                    if (!table->Locate(ids[i]))
                        continue;
                    // This break leaves the loop over the records, as the block around it only
                    // limits the lock.
                    if (!GpFillRecord(AGrid, group, &writer, ids[i], {}))
                        break;
                }
                // Replaced record by record, before the next copy comes in, so that each copy gets
                // its own values. Clearing then keeps one record's macros from showing up in the
                // next.
                writer.ReplaceMacros();
                writer.ClearMacros();
            }
            printAtOnce(&writer);
            break;
        }
        case pmmFiles:
            for (qsizetype i = 0; i < ids.size(); ++i) {
                if (!TProgress::Ping())
                    break;
                TProgress::SetProgress(int(i), int(ids.size()));
                // A new writer for each record, destroyed at the end of its pass, so each document
                // is finished before the next one starts.
                std::unique_ptr<TOfficeWriter> writer = CreateOfficeWriter(file);
                {
                    TTableReadLock lock(table);
                    // A record that can no longer be found is passed over and the others are still
                    // printed.
                    if (!table->Locate(ids[i]))
                        continue;
                    if (!GpFillRecord(AGrid, group, writer.get(), ids[i], {}))
                        break;
                }
                writer->ReplaceMacros();
                // Inside the loop, as here each record has its own document to send.
                printAtOnce(writer.get());
            }
            break;
        }
    } catch (...) {
        TProgress::Hide();
        throw;
    }
    TProgress::Hide();
    LogInfo(QStringLiteral("GridSubForm.PrintByTemplate.End"));
}

// ---------------------------------------------------------------- registration

void RegisterGridPrint()
{
    // Has to run before the grid's print command and template menu can reach this code.
    GridCommandBodies()[gaPrint] = &GridPrintRecords;
    GridMoreHooks().FillPrintByTemplateMenu = [](TGridCore &AGrid, QMenu *AMenu) {
        TTemplateGroup *group =
            Templates().GroupByName(AGrid.Table()->TableTemplateGroupName());
        // The callback keeps a pointer to the grid for when a template is picked, so the grid must
        // live as long as the menu entries.
        TGridCore *grid = &AGrid;
        return FillPrintByTemplateMenu(AMenu, nullptr, group, false,
                                       [grid](const QString &AFile) {
                                           GridPrintByTemplate(*grid, AFile);
                                       });
    };
}

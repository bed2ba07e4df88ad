/*
 * Writes cash box data into text documents as tables. Both paths end in WriteCashboxTextTable,
 * which takes plain texts: PrintCashboxPaymentsTable brings the rows of CashboxPaymentsTableRows,
 * and FillCashboxTotalsDocument first replaces the macros and then writes up to four lists
 * collected by CashboxListTexts. The totals have to be updated beforehand, as this code reads the
 * in-memory tables as they stand.
 */
#include "forms/money/unCashboxDocuments.h"

#include "base/process/cuLog.h"
#include "base/process/cuProgress.h"
#include "base/values/cuMoneyText.h"
#include "documents/office/unOpenOffice.h"
#include "documents/office/unOpenOfficeTables.h"
#include "documents/unWordWriter.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/tables/unTlmTableLocks.h"
#include "forms/money/unCashboxTotals.h"
#include "forms/money/unPaymentsFormTable.h"
#include "model/money/unCashboxTables.h"

namespace
{

constexpr float kCdTotalsFontSize = 8;
const QString kCdRestNote = QStringLiteral("(в кассе отсутствует запись об оплате)");

bool CdShownByDefault(TTlmField *AField)
{
    // An inactive field is out whatever its options; for an active one a single flag of the five
    // is enough to leave it out.
    if (!AField->Active())
        return false;
    const TTlmFieldOptions &o = AField->Options();
    return !o.Contains(foHidden) && !o.Contains(foHideByDefault) && !o.Contains(foTuned) &&
           !o.Contains(foLowLevel) && !o.Contains(foMinor);
}

// Writes one table at a macro of the document, when the document holds it.
void CdTableAtMacro(TWordWriter *AWord, const QString &AMacro,
                    const std::function<TCashboxTextTable()> &ATexts)
{
    if (!AWord->GoToMacro(AMacro))
        return;
    LogInfo(QStringLiteral("CashboxTotals.Print ") + AMacro);
    // The writer's setting is put back on both ways out, also when collecting the texts or writing
    // them throws.
    const bool autoMove = AWord->AutoMoveCursor();
    AWord->SetAutoMoveCursor(false);
    try {
        // The reports are wide: a smaller print.
        WriteCashboxTextTable(AWord, ATexts(), kCdTotalsFontSize);
    } catch (...) {
        AWord->SetAutoMoveCursor(autoMove);
        throw;
    }
    AWord->SetAutoMoveCursor(autoMove);
}

} // namespace

void WriteCashboxTextTable(TWordWriter *AWord, const TCashboxTextTable &ATable, float AFontSize)
{
    const int columns = int(ATable.Header.size());
    if (!AWord->HasDocument() || columns == 0)
        return;
    const int rows = int(ATable.Rows.size()) + 1;
    AWord->WriteTable(columns, rows, true, true);
    TOOValue::TSequence data;
    data.reserve(size_t(rows));
    const auto addRow = [&](const QStringList &ACells) {
        TOOValue::TSequence cells;
        cells.reserve(size_t(columns));
        // The header sets the width: with four captions a row of two texts gets two empty cells,
        // and texts past the fourth are dropped. Each row of the array thus matches the range
        // below.
        for (int col = 0; col < columns; ++col)
            cells.push_back(TOOValue(col < ACells.size() ? ACells[col] : QString()));
        data.push_back(TOOValue(std::move(cells)));
    };
    addRow(ATable.Header);
    for (const QStringList &row : ATable.Rows)
        addRow(row);
    // Both corners are inclusive and count from 0: four columns and two data rows give the range
    // 0,0 to 3,2.
    AWord->OpenOfficeTable()
        ->GetCellRange(0, 0, columns - 1, rows - 1)
        ->SetAsArray(TOOValue(std::move(data)));
    if (AFontSize > 0)
        AWord->TableSetFontSize(AFontSize);
    AWord->ExitTable();
}

TCashboxTextTable CashboxListTexts(TTlmTable *ATable, const QList<TTlmField *> &AOmit)
{
    TCashboxTextTable result;
    QList<TTlmField *> fields;
    for (int i = 0; i < ATable->FieldCount(); ++i) {
        TTlmField *field = ATable->Fields(i);
        if (CdShownByDefault(field) && !AOmit.contains(field)) {
            fields << field;
            result.Header << field->Caption();
        }
    }
    TTableReadLock lock(ATable);
    ATable->ForEachRead(
        [&] {
            QStringList row;
            row.reserve(fields.size());
            for (TTlmField *field : std::as_const(fields))
                row << field->AsDisplayText();
            result.Rows << row;
        },
        {});
    return result;
}

void PrintCashboxPaymentsTable(TWordWriter *AWord, TTlmCustomRefField *AFindField,
                               const TIDs &AIDs, TMoney ASumm)
{
    auto *cashbox = dynamic_cast<TCashboxTable *>(CashboxTable);
    if (!AWord || !AWord->HasDocument() || !cashbox || !cashbox->Active() || !AFindField)
        return;
    const TCashboxPaymentsTableRows found =
        CashboxPaymentsTableRows(cashbox, AFindField, AIDs, ASumm);
    TCashboxTextTable table;
    table.Header = found.Header;
    // The amount has to stand in the third cell, under the money caption; the note takes the place
    // of the way of payment.
    if (found.HasRest)
        table.Rows << QStringList{QString(), QString(), CurrToDisplayStr(found.Rest, true, false),
                                  kCdRestNote};
    table.Rows << found.Rows;
    WriteCashboxTextTable(AWord, table);
    // Column 2, row 1 is the amount of the rest row, just below the header. The writer has already
    // left the table at this point, hence the null check.
    if (found.HasRest && AWord->OpenOfficeTable())
        AWord->OpenOfficeTable()->GetCell(2, 1)->Para()->SetHoriAlignment(ophRight);
}

bool FillCashboxTotalsDocument(TWordWriter *AWord, const TCashboxTotals &ATotals)
{
    // The table macros are looked up after this replacement, so FillMacros must not define a macro
    // with one of their names.
    ATotals.FillMacros(AWord->Macros());
    // A cancel during the replacement shows at the first table's check.
    AWord->ReplaceMacros(true, QStringLiteral("Итого по кассе..."));
    TPaymentsFormTable *payments = ATotals.Payments();
    // Functions instead of ready tables: a list is read when its macro has been found, and not at
    // all otherwise.
    const struct {
        const char16_t *Macro;
        std::function<TCashboxTextTable()> Texts;
    } tables[] = {
        {u"OPERATIONSTABLE", [&] { return CashboxListTexts(ATotals.ByOperation()); }},
        {u"SUBTYPESTABLE", [&] { return CashboxListTexts(ATotals.BySubtype()); }},
        {u"DETAILSTABLE", [&] { return CashboxListTexts(payments, {payments->Source()}); }},
        {u"DETAILSSOURCETABLE", [&] { return CashboxListTexts(payments); }},
    };
    for (int i = 0; i < 4; ++i) {
        // Cancelling at i = 1 leaves the operations table written, if its macro was there, and the
        // other three not. The fourth table is written without asking.
        if (i < 3 && !TProgress::Ping())
            return false;
        CdTableAtMacro(AWord, QString::fromUtf16(tables[i].Macro), tables[i].Texts);
    }
    return true;
}

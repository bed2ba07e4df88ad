/*
 * Adds up expense records into report rows, or lists them singly. One walk in the base class reads
 * the expense tables and sends those of the period through LocateRow, where a descendant picks or
 * makes the row; the walk then adds the sum and posts. So LocateRow must leave its row open for
 * editing, and the walk closes it. The by-date and by-type tables keep an index of rows between
 * calls, emptied before the walk, and afterwards add rows for steps or types that had no expenses.
 */
#include "reports/unExpensesReports.h"

#include "base/values/cuLocalization.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/storage/unTlmCustomDataBase.h"
#include "engine/tables/unTlmRecordAccess.h"
#include "engine/tables/unTlmTableLocks.h"
#include "model/money/unExpensesTables.h"

#include <QList>

namespace
{

const TLocalizedString sErDate{u"Date", u"Дата"};
constexpr int kErDateImage = 62;

// The expense tables of the database that are on and readable, in the
// database's order.
QList<TCustomExpensesTable *> ErExpenseTables()
{
    QList<TCustomExpensesTable *> result;
    // Whichever of the three tables exists serves only to reach the database; with none of them
    // the list is empty and the reports get no expenses.
    TTlmTable *any = ExpensesTable ? ExpensesTable
                     : ItemExpensesTable ? ItemExpensesTable
                                         : AdvCampExpensesTable;
    TTlmCustomDataBase *db = any ? any->DataBase() : nullptr;
    if (!db)
        return result;
    for (int i = 0; i < db->TableCount(); ++i)
        if (auto *table = dynamic_cast<TCustomExpensesTable *>(db->Tables(i));
            table && table->Active() && table->CheckReadAccess(false))
            result << table;
    return result;
}

} // namespace

// ---------------------------------------------------------------- the walk

void TCustomExpensesReportTable::CreateFields()
{
    TTlmReportTable::CreateFields();
    // Runs before Amount is added, so the key columns stand first; FAmount is not set yet when a
    // descendant's CreateKeyFields runs.
    CreateKeyFields();
    FAmount = AddCurrencyField(QStringLiteral("Amount"), QStringLiteral("Сумма"),
                               {foFooterSummary, foPositiveNegativeColoring,
                                foColoringValueInverted});
}

TLookupOrRef TCustomExpensesReportTable::AddExpenseTypeField(TTlmFieldOptions AOptions)
{
    return AddLookupOrRef(this, QStringLiteral("Type"), QStringLiteral("Вид расхода"), AOptions,
                          ExpenseTypesTable);
}

void TCustomExpensesReportTable::DoBuild()
{
    for (TCustomExpensesTable *expenses : ErExpenseTables()) {
        // Held for the whole walk of a table, since the loop moves that table's current record and
        // reads through it.
        TTableReadLock lock(expenses);
        const qint32 count = expenses->RecordCount();
        for (qint32 row = 0; row < count; ++row) {
            // Progress is reported at rows 0, 64, 128 and so on. A refusal ends the walk over the
            // remaining tables too, but a descendant's DoBuild still goes on with its closing
            // steps.
            if ((row & 63) == 0 && !ReportProgress(row, count))
                return;
            expenses->SetCurrentRecordIndex(row);
            TDateTime moment = 0;
            if (!expenses->GetDateTimeForCurrent(moment))
                continue;
            // The time is cut off before the period test, so an expense at 18:30 is judged and
            // filed by its day alone.
            const TDateTime day = DateOf(moment);
            if (!FOnPeriod.Contains(day))
                continue;
            // Called only after the date checks, as it may create a row; a rejected expense must
            // leave no trace.
            LocateRow(expenses->ExpenseType()->Value(), day);
            // An empty Amount counts as zero: sums of 100 and 50 on one row give 100, then 150. An
            // expense without a sum still gets its row but leaves Amount as it was.
            if (!expenses->Summ()->IsNull())
                FAmount->SetValue((FAmount->IsNull() ? TMoney() : FAmount->Value()) +
                                  expenses->Summ()->Value());
            Post();
        }
    }
}

// ---------------------------------------------------------------- by date

void TExpensesByDateReportTable::Create()
{
    TCustomExpensesReportTable::Create();
    SetTableCaption(QStringLiteral("Даты"));
    SetImageIndex(kErDateImage);
}

void TExpensesByDateReportTable::CreateKeyFields()
{
    FDate = AddDateField(QStringLiteral("Date"), LoadLocalizedString(sErDate),
                         {foRequired, foKey, foFixed, foFilter}, true);
    FDate->SetMacro(QStringLiteral("DATE"));
    // FRows finds and fills rows through this field, so it has to be set before a build.
    FRows.SetDateField(FDate);
    SetSortFieldsByDefault({FDate});
}

void TExpensesByDateReportTable::DoBuild()
{
    FRows.Clear();
    TCustomExpensesReportTable::DoBuild();
    // Has to follow the walk: it adds the steps of the period that no expense reached.
    FRows.Complete(FOnPeriod);
}

void TExpensesByDateReportTable::LocateRow(const TID &, TDateTime ADate)
{
    FRows.EditRow(ADate);
}

// ---------------------------------------------------------------- by type

void TExpensesByTypeReportTable::Create()
{
    TCustomExpensesReportTable::Create();
    SetTableCaption(QStringLiteral("Операции"));
    if (ExpenseTypesTable)
        SetImageIndex(ExpenseTypesTable->ImageIndex());
}

void TExpensesByTypeReportTable::CreateKeyFields()
{
    FExpenseType = AddExpenseTypeField({foKey, foFixed});
    SetSortFieldsByDefault(PresentFields({LookupName(FExpenseType)}));
}

void TExpensesByTypeReportTable::DoBuild()
{
    FRows.clear();
    TCustomExpensesReportTable::DoBuild();
    // Types in use during the period but without expenses get a row with an empty Amount. The
    // check against FRows keeps a type already met from getting a second row.
    for (const TID &type : RecordsActualOnPeriod(ExpenseTypesTable, FOnPeriod, false))
        if (!FRows.contains(type))
            FRows.insert(type, AppendKeyRows(this, FExpenseType.ID, {type}).value(type));
}

// Expenses of types A, B, A make two rows: the third call finds the first row again through FRows.
// A new row's index is stored at once for that purpose.
void TExpensesByTypeReportTable::LocateRow(const TID &AType, TDateTime)
{
    if (LocateKeyedRow(this, FRows, AType)) {
        Edit();
        return;
    }
    FRows.insert(AType, AppendKeyRows(this, FExpenseType.ID, {AType}).value(AType));
    Edit();
}

// ---------------------------------------------------------------- one by one

void TAllExpensesReportTable::Create()
{
    TCustomExpensesReportTable::Create();
    SetTableCaption(QStringLiteral("Все расходы"));
    if (ExpensesTable)
        SetImageIndex(ExpensesTable->ImageIndex());
}

void TAllExpensesReportTable::CreateKeyFields()
{
    // Neither field here is a key, because several expenses may share both date and type.
    FDate = AddDateField(QStringLiteral("Date"), LoadLocalizedString(sErDate),
                         {foRequired, foFilter}, true);
    FExpenseType = AddExpenseTypeField({foFilter});
    SetSortFieldsByDefault({FDate});
}

void TAllExpensesReportTable::LocateRow(const TID &AType, TDateTime ADate)
{
    // Each expense opens a row of its own, left unposted so that the walk can still write Amount
    // into it.
    Append();
    FDate->SetValue(ADate);
    FExpenseType.ID->SetValue(AType);
}

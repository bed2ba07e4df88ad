/*
 * Presents the records of a table as rows of a macro block, each row answering field names with
 * the macros its record fills. The common base lists names, sums columns and keeps the macros of
 * the current record; its descendants decide which table is read and how the walk moves. One walks
 * a list of identifiers, given or fetched late through a procedure, and the other walks a whole
 * report built on first need. A walk runs BeginRead, First, then Next until Eof, then EndRead, and
 * the table's cursor has to follow the row index for values to belong to the row.
 */
#include "engine/tables/unTableMacroRows.h"

#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/tables/unTlmPeriodTables.h"
#include "engine/tables/unTlmTable.h"
#include "engine/tables/unTlmTableLocks.h"

TCustomTableMacroRows::~TCustomTableMacroRows() = default;

TMacrosTarget TCustomTableMacroRows::OwnerTarget() const
{
    TMacros *macros = OwnerMacros();
    return macros ? macros->Target() : mtGeneral;
}

// Rows that belong to no macro set count as defining, and in that state LoadRecords does not call
// the records procedure.
TMacrosFillMode TCustomTableMacroRows::OwnerFillMode() const
{
    TMacros *macros = OwnerMacros();
    return macros ? macros->FillMode() : mfmDefine;
}

void TCustomTableMacroRows::BeginRead()
{
    GetTable()->BeginRead();
}

void TCustomTableMacroRows::EndRead(TMacroCellRules *)
{
    GetTable()->EndRead();
}

void TCustomTableMacroRows::GetFieldNames(QStringList &ANames, QStringList *ACaptions)
{
    TMacroRows::GetFieldNames(ANames, ACaptions);
    GetTableMacroNames(GetTable(), QString(), ACaptions, ANames);
}

void TCustomTableMacroRows::GetTableMacroNames(TTlmTable *ATable, const QString &APrefix,
                                               QStringList *ACaptions, QStringList &ANames)
{
    // A scratch set collects the names, so the owner's macros stay untouched; each mode other than
    // mfmDefine is read here as plain values.
    TMacros macros(OwnerTarget(), OwnerFillMode() == mfmDefine ? mfmDefine : mfmPlainValues,
                   true);
    ATable->BeginRead();
    try {
        if (!ATable->IsEmpty()) {
            ATable->First();
            ATable->CurrentFillMacros(&macros);
        }
    } catch (...) {
        ATable->EndRead();
        throw;
    }
    ATable->EndRead();
    for (int i = 0; i < macros.Count(); ++i) {
        TMacro *macro = macros.Macros(i);
        // GetMacroValue passes over macros with a value object too, so such a name would be
        // offered without a value behind it.
        if (macro->ValueObject() || macro->Options().testFlag(moDeprecated))
            continue;
        // Name and caption are appended together, which keeps both lists in step when the caller
        // wants captions.
        ANames << APrefix + macro->Name();
        if (ACaptions)
            *ACaptions << macro->Description();
    }
}

bool TCustomTableMacroRows::CanSumm(const QString &AFieldName)
{
    TTlmField *field = GetTable()->FieldByMacro(AFieldName);
    return field && field->Active() && field->UserHasReadAccess() &&
           field->Options().Contains(foFooterSummary);
}

QString TCustomTableMacroRows::GetSumm(const QString &AFieldName)
{
    TTlmField *field = GetTable()->FieldByMacro(AFieldName);
    if (!field)
        return QString();
    auto *money = dynamic_cast<TTlmCurrencyField *>(field);
    auto *number = dynamic_cast<TTlmCustomFloatField *>(field);
    auto *integer = dynamic_cast<TTlmCustomIntegerField *>(field);
    auto *boolean = dynamic_cast<TTlmBooleanField *>(field);
    bool any = false;
    TMoney moneySum;
    double floatSum = 0;
    qint64 integerSum = 0;
    // The walk goes through the virtual First and Next, so the descendant moves the table and the
    // field reads the row's record. Booleans are counted: true, false, true gives 2. Other kinds
    // skip nulls, so 5, null, 7 gives 12.
    for (First(); !Eof(); Next()) {
        if (boolean) {
            integerSum += boolean->Value() ? 1 : 0;
            any = true;
        } else if (!field->IsNull()) {
            if (money)
                moneySum += money->Value();
            else if (number)
                floatSum += number->Value();
            else if (integer)
                integerSum += integer->Value();
            any = true;
        }
    }
    TVariant sum;
    // Without a counted row the sum stays an empty TVariant, which keeps "no value" apart from a
    // real zero such as 10 and -10.
    if (any) {
        if (money)
            sum = TVariant(moneySum.ToDouble());
        else if (number)
            sum = TVariant(floatSum);
        else
            sum = TVariant(integerSum);
    }
    return field->AsSummaryValue(sum, TTlmDisplayValueOptions(dvoNoSkipEmpty) | dvoMacroValue);
}

bool TCustomTableMacroRows::GetMacroValue(const QString &AFieldName, QString &AValue)
{
    TTlmTable *table = GetTable();
    const TID record = table->Cur();
    // The filled macros are kept for one table and record, so a row with ten fields runs
    // CurrentFillMacros once, not ten times. Moving to another record drops them.
    if (FCachedMacros && (FCachedForTable != table || FCachedForRecord != record))
        FCachedMacros.reset();
    if (!FCachedMacros) {
        FCachedMacros = std::make_unique<TMacros>(OwnerTarget(), OwnerFillMode());
        FCachedForTable = table;
        FCachedForRecord = record;
        table->CurrentFillMacros(FCachedMacros.get());
    }
    for (int i = 0; i < FCachedMacros->Count(); ++i) {
        TMacro *macro = FCachedMacros->Macros(i);
        if (!macro->ValueObject() && macro->Name() == AFieldName) {
            AValue = macro->Value();
            return true;
        }
    }
    return false;
}

TTableMacroRows::TTableMacroRows(TTlmTable *ATable, const TIDs &AIDs, bool AOwnTable)
    : FTable(ATable), FOwnTable(AOwnTable), FIDs(AIDs)
{
}

TTableMacroRows::~TTableMacroRows()
{
    if (FOwnTable)
        delete FTable;
}

// Stores just the owner and the procedure; the identifier list stays empty, and Eof true, until
// LoadRecords runs.
std::unique_ptr<TTableMacroRows> TTableMacroRows::CreateCur(TTlmTable *ATable,
                                                            const TID &ARecordsOwner,
                                                            TTableMacroRowsGetRecordsProc AProc,
                                                            bool AOwnTable)
{
    auto rows = std::make_unique<TTableMacroRows>(ATable, TIDs(), AOwnTable);
    rows->FRecordsOwner = ARecordsOwner;
    rows->FOnGetRecords = std::move(AProc);
    return rows;
}

void TTableMacroRows::LoadRecords()
{
    if (!FOnGetRecords || OwnerFillMode() == mfmDefine)
        return;
    // The procedure is taken out of the field before it is called, so a nested call or an
    // exception cannot make it run again. The explicit nullptr is needed because a moved-from
    // std::function has no specified state.
    TTableMacroRowsGetRecordsProc proc = std::move(FOnGetRecords);
    FOnGetRecords = nullptr;
    FIDs = proc(FRecordsOwner);
}

void TTableMacroRows::BeginRead()
{
    // The identifiers have to be there before First looks at the list.
    LoadRecords();
    TCustomTableMacroRows::BeginRead();
}

void TTableMacroRows::First()
{
    TCustomTableMacroRows::First();
    FRecordLocated = !FIDs.isEmpty() && FTable->Locate(FIDs.first());
}

void TTableMacroRows::Next()
{
    TCustomTableMacroRows::Next();
    // FIndex is read after the base has moved on: with two identifiers, index 1 locates the
    // second, and index 2 fails the size test before the list is touched. A record that cannot be
    // located still takes up a row, but its values come from the base GetValue.
    FRecordLocated = FIndex < FIDs.size() && FTable->Locate(FIDs[FIndex]);
}

QString TTableMacroRows::GetValue(const QString &AFieldName)
{
    QString value;
    if (FRecordLocated && GetMacroValue(AFieldName, value))
        return value;
    return TCustomTableMacroRows::GetValue(AFieldName);
}

void TTableMacroRows::GetTableMacroNames(TTlmTable *ATable, const QString &APrefix,
                                         QStringList *ACaptions, QStringList &ANames)
{
    // Names can be asked for without BeginRead, so the records are loaded here as well.
    LoadRecords();
    TCustomTableMacroRows::GetTableMacroNames(ATable, APrefix, ACaptions, ANames);
}

TReportTableMacroRows::TReportTableMacroRows(TTlmTableCreator AReportTableClass, TDateTime AOnDate,
                                             const TDatePeriod &AOnPeriod,
                                             const TDatePeriod &AOnCreatePeriod,
                                             const TDatePeriod &AOnExecutePeriod)
    : FReportTableClass(AReportTableClass), FOnDate(AOnDate), FOnPeriod(AOnPeriod),
      FOnCreatePeriod(AOnCreatePeriod), FOnExecutePeriod(AOnExecutePeriod)
{
}

TReportTableMacroRows::~TReportTableMacroRows() = default;

// The other methods reach the report through here, so whichever is called first builds it and
// later calls reuse it.
TTlmTable *TReportTableMacroRows::GetTable()
{
    if (!FTable) {
        // The unique_ptr frees the new table if the cast fails; it lets go once the report pointer
        // is known to be good.
        std::unique_ptr<TTlmTable> made(FReportTableClass());
        auto *report = dynamic_cast<TTlmReportTable *>(made.get());
        if (!report)
            throw Exception(QStringLiteral("TReportTableMacroRows: not a report table"));
        made.release();
        FTable.reset(report);
        FTable->CreateIndependentEx(nullptr, etoNoCancel);
        // The date and periods are handed over before Build, so that they are in place when the
        // report is built.
        FTable->FOnDate = FOnDate;
        FTable->FOnPeriod = FOnPeriod;
        FTable->FOnCreatePeriod = FOnCreatePeriod;
        FTable->FOnExecutePeriod = FOnExecutePeriod;
        FTable->Build();
    }
    return FTable.get();
}

bool TReportTableMacroRows::Eof()
{
    return GetTable()->Eof();
}

void TReportTableMacroRows::First()
{
    // The base keeps the row index and the table keeps its own cursor, so both are moved in First
    // and in Next.
    TCustomTableMacroRows::First();
    GetTable()->First();
}

void TReportTableMacroRows::Next()
{
    TCustomTableMacroRows::Next();
    GetTable()->Next();
}

QString TReportTableMacroRows::GetValue(const QString &AFieldName)
{
    QString value;
    // Past the last record there is no row to read macros from, so the base answers instead.
    if (!GetTable()->Eof() && GetMacroValue(AFieldName, value))
        return value;
    return TCustomTableMacroRows::GetValue(AFieldName);
}

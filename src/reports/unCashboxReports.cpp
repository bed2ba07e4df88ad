/*
 * Sums the records of a money table, the cash box or the budget, into rows by date, by operation,
 * by subtype, and by operation with columns per subtype. The common build walks the records of the
 * period, lets AddMoney choose the rows, gathers the sums in memory and writes them at the end.
 * The date table also works out running balances and keeps opening and closing totals per
 * operation and subtype. The operation and subtype tables read those totals through the report
 * page, so the date table has to be built before them. The budget variants replace just the source
 * table.
 */
#include "reports/unCashboxReports.h"

#include "base/net/cuDateTimeObject.h"
#include "base/values/cuLocalization.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/tables/unTlmTableLocks.h"
#include "model/money/unBudgetTable.h"
#include "model/money/unCashboxDictionaries.h"
#include "model/money/unCashboxTables.h"

#include <algorithm>

namespace
{

const TLocalizedString sCrDate{u"Date", u"Дата"};
constexpr int kCrDateImage = 62;
// The subtype's ID is appended to these prefixes to form the column names. The group without
// subtypes has an empty ID, so its names are the bare prefixes.
const QString kCrSubtypeIn = QStringLiteral("SubtypeIn_");
const QString kCrSubtypeOut = QStringLiteral("SubtypeOut_");
const QString kCrSubtypeResult = QStringLiteral("SubtypeResult_");

TCustomCashboxTable *CrActive(TTlmTable *ATable)
{
    // A missing table, one of another type and an inactive one all give null, so the builds need a
    // single check.
    auto *money = dynamic_cast<TCustomCashboxTable *>(ATable);
    return money && money->Active() ? money : nullptr;
}

TMoney CrValue(TTlmCurrencyField *AField)
{
    // An empty field counts as zero. Code that has to tell empty from zero checks IsNull itself,
    // as CrInitSum does.
    return AField->IsNull() ? TMoney() : AField->Value();
}

// A field computed as A + B + C (or A − B) when any of them is set.
void CrInitSum(TTlmCurrencyField *AField, const QList<TTlmCurrencyField *> &APlus,
               TTlmCurrencyField *AMinus = nullptr)
{
    TTlmFieldDynArray sources(APlus.cbegin(), APlus.cend());
    if (AMinus)
        sources.append(AMinus);
    // The list is captured by value because callers pass a temporary one; a reference would dangle
    // by the time the handler runs.
    AField->InitCalcByEvent(sources, [AField, APlus, AMinus] {
        bool any = AMinus && !AMinus->IsNull();
        // Starts from the negated subtrahend and adds the rest. With 100 in and 30 out it goes
        // from -30 to 70; with 30 out alone the result is -30.
        TMoney sum = AMinus ? -CrValue(AMinus) : TMoney();
        for (TTlmCurrencyField *field : APlus) {
            any = any || !field->IsNull();
            sum += CrValue(field);
        }
        // With no source set, nothing is written, so a row without money shows an empty cell and
        // not a zero.
        if (any)
            AField->SetValue(sum);
    });
}

// The subtypes of the current record: its own, or the empty one.
TIDs CrSubtypesOf(TCustomCashboxTable *AMoney)
{
    TIDs subtypes = AMoney->Subtypes() ? AMoney->Subtypes()->Value() : TIDs();
    // The empty ID acts as a key of its own, so a record without subtypes is still counted, under
    // the row or column for no subtype.
    if (subtypes.isEmpty())
        subtypes.append(TID());
    return subtypes;
}

TID CrOperationOf(TCustomCashboxTable *AMoney)
{
    return AMoney->Operation() ? AMoney->Operation()->Value() : TID();
}

void CrAdd(QHash<TID, TMoney> &AList, const TID &AKey, TMoney AValue)
{
    // The first addition creates the entry from zero. The entry remains even if the sums cancel
    // out, so a key with records can be told from a key without them.
    AList[AKey] += AValue;
}

// The operations actual in the period; for the budget only those used in it.
TIDs CrOperations(const TDatePeriod &APeriod, TCustomCashboxTable *AMoney)
{
    TIDs ids = RecordsActualOnPeriod(CashboxOperationsTable, APeriod, false);
    auto *operations = dynamic_cast<TCashboxOperationsTable *>(CashboxOperationsTable);
    // The filter applies to the budget. For the cash box, or without an operations table, the list
    // goes back unfiltered.
    if (!dynamic_cast<TBudgetTable *>(AMoney) || !operations)
        return ids;
    TTableReadLock lock(operations);
    TIDs used;
    for (const TID &id : ids)
        if (operations->Locate(id) && operations->UseInBudget()->Value())
            used.append(id);
    return used;
}

// Shared by the two tables that have operations as rows, so the key column has the same name,
// caption and options in both.
TLookupOrRef CrAddOperationField(TTlmReportTable *ATable)
{
    return AddLookupOrRef(ATable, QStringLiteral("DeletionType"), QStringLiteral("Операция"),
                          {foKey, foFixed}, CashboxOperationsTable);
}

// Walks the counted records of a money table; false when cancelled.
template <class F>
bool CrWalk(TCustomCashboxTable *AMoney, const TDatePeriod &APeriod, F &&AProc)
{
    TTableReadLock lock(AMoney);
    // An unlimited period also lets undated records through, and the callback then receives 0 as
    // the date. A limited period drops them.
    const bool open = APeriod.IsFullInifinity();
    const qint32 count = AMoney->RecordCount();
    for (qint32 row = 0; row < count; ++row) {
        // Progress is reported on rows 0, 64, 128 and so on, which keeps its cost low. A cancel is
        // therefore noticed with a delay of up to 63 records.
        if ((row & 63) == 0 && !ReportProgress(row, count))
            return false;
        // The callback reads its data from the current record of the table, so the record is
        // selected before the call.
        AMoney->SetCurrentRecordIndex(row);
        const TDateTime date = AMoney->CreateDateTime()->Date()->Value();
        if (open || (date != 0 && APeriod.Contains(date)))
            AProc(date);
    }
    return true;
}

} // namespace

int CashboxPayKind(int ACashMode)
{
    // Translates the stored cash mode into the index of the In, Out and Result columns. An unknown
    // mode gives -1, which callers must check before using it as an index.
    switch (ACashMode) {
    case 0:
        return cpkCash;
    case 1:
        return cpkInvoice;
    case 2:
        return cpkCard;
    default:
        return -1;
    }
}

TIDs MoneyOperationIDs(TCustomCashboxTable *AMoney, const TDatePeriod &APeriod, bool AIncoming,
                       bool AOutgoing, const std::optional<TID> &ASubtype,
                       const std::optional<TID> &AOperation)
{
    TIDs ids;
    if (!AMoney || !AMoney->Active())
        return ids;
    TTableReadLock lock(AMoney);
    for (qint32 row = 0; row < AMoney->RecordCount(); ++row) {
        AMoney->SetCurrentRecordIndex(row);
        const TDateTime date = AMoney->CreateDateTime()->Date()->Value();
        // The same date rule as in CrWalk, so a list of records matches the figures built for the
        // same period.
        if (!APeriod.IsFullInifinity() && (date == 0 || !APeriod.Contains(date)))
            continue;
        const TMoney money = CrValue(AMoney->Money());
        // The flags exclude by sign. With AOutgoing off, -50 is dropped while 50 stays. A zero sum
        // has no direction and passes whatever the flags are.
        if ((!AIncoming && money > TMoney()) || (!AOutgoing && money < TMoney()))
            continue;
        // No value means that operations are not filtered. A value holding the empty ID is a real
        // condition and selects the records without an operation.
        if (AOperation && CrOperationOf(AMoney) != *AOperation)
            continue;
        if (ASubtype) {
            const TIDs subtypes = AMoney->Subtypes() ? AMoney->Subtypes()->Value() : TIDs();
            // An empty ID asks for records without subtypes. Otherwise it is enough that the
            // requested subtype is among those of the record.
            if (ASubtype->isEmpty() ? !subtypes.isEmpty() : !subtypes.contains(*ASubtype))
                continue;
        }
        ids.append(AMoney->Cur());
    }
    return ids;
}

// ---------------------------------------------------------------- the base

TCustomCashboxTable *TCustomCashboxReportTable::GetMoneyTable() const
{
    // The source is chosen in this one method, and the builds ask for it each time. The budget
    // tables override it to reuse the same code on other data.
    return CrActive(CashboxTable);
}

void TCustomCashboxReportTable::CreateFields()
{
    TTlmReportTable::CreateFields();
    // The key columns are supplied by the derived class and created first, so they stand before
    // the money columns.
    CreateKeyFields();
    const auto money = [this](const char *AName, const char *ACaption, TTlmFieldOptions AOptions) {
        return AddCurrencyField(QString::fromLatin1(AName), QString::fromUtf8(ACaption), AOptions);
    };
    const TTlmFieldOptions in{foMinor, foFooterSummary, foPositiveNegativeColoring};
    // Expenses are kept as positive amounts, see AddToRow, so their colouring is inverted compared
    // with income.
    const TTlmFieldOptions out{foMinor, foFooterSummary, foPositiveNegativeColoring,
                               foColoringValueInverted};
    FIn[cpkCash] = money("CashIn", "Приход наличные", in);
    FIn[cpkCard] = money("CardIn", "Приход банковские карты", in);
    FIn[cpkInvoice] = money("InvoiceIn", "Приход безналичные переводы", in);
    FTotalIn = money("TotalIn", "Итого приход", {foFooterSummary});
    FOut[cpkCash] = money("CashOut", "Расход наличные",
                          {foMinor, foFooterSummary, foPositiveNegativeColoring,
                           foColoringValueInverted, foSeparatorBefore});
    FOut[cpkCard] = money("CardOut", "Расход банковские карты", out);
    FOut[cpkInvoice] = money("InvoiceOut", "Расход безналичные переводы", out);
    FTotalOut = money("TotalOut", "Итого расход", {foFooterSummary});
    FResult[cpkCash] =
        money("CashResult", "Выручка наличные", {foMinor, foFooterSummary, foSeparatorBefore});
    FResult[cpkCard] = money("CardResult", "Выручка банковские карты", {foMinor, foFooterSummary});
    FResult[cpkInvoice] =
        money("InvoiceResult", "Выручка безналичные переводы", {foMinor, foFooterSummary});
    FTotalResult = money("TotalResult", "Итого выручка", {foFooterSummary, foSeparatorBefore});
    // The build writes just the In and Out columns; the rest follows through these chained sums.
    // Cash in 100, card in 50 and cash out 30 give a total income of 150, a total expense of 30, a
    // cash result of 70 and a total result of 120.
    CrInitSum(FTotalIn, {FIn[0], FIn[1], FIn[2]});
    CrInitSum(FTotalOut, {FOut[0], FOut[1], FOut[2]});
    for (int kind = 0; kind < 3; ++kind)
        CrInitSum(FResult[size_t(kind)], {FIn[size_t(kind)]}, FOut[size_t(kind)]);
    CrInitSum(FTotalResult, {FTotalIn}, FTotalOut);
}

bool TCustomCashboxReportTable::Counts(TDateTime ADate) const
{
    // The same rule as in CrWalk: an undated record counts only for an unlimited period.
    return FOnPeriod.IsFullInifinity() || (ADate != 0 && FOnPeriod.Contains(ADate));
}

void TCustomCashboxReportTable::AddToRow(qint32 ARow, int ACashMode, TMoney AMoney)
{
    const int kind = CashboxPayKind(ACashMode);
    // Money with an unknown mode has no column, and a negative row means that there is no row to
    // add to.
    if (kind < 0 || ARow < 0)
        return;
    // Rows appear while the records are walked, so the sums grow with them. The index here is the
    // record index in the report table, which must not change before DoBuild has written the sums.
    if (size_t(ARow) >= FSums.size())
        FSums.resize(size_t(ARow) + 1);
    TSums &sums = FSums[size_t(ARow)];
    // A zero sum counts as income. The flag is set apart from the sum, so a column whose money
    // adds up to zero is still written as 0.
    if (AMoney >= TMoney()) {
        sums.In[size_t(kind)] += AMoney;
        sums.HasIn[size_t(kind)] = true;
    } else {
        // Subtracting a negative sum stores the expense as a positive one: -30 adds 30 to Out.
        sums.Out[size_t(kind)] -= AMoney;
        sums.HasOut[size_t(kind)] = true;
    }
}

void TCustomCashboxReportTable::DoBuild()
{
    FSums.clear();
    TCustomCashboxTable *money = GetMoneyTable();
    if (!money)
        return;
    // The walk collects sums in memory, and the rows are filled in one go afterwards. This way a
    // row is edited and posted once, however many records fall on it.
    CrWalk(money, FOnPeriod, [&](TDateTime) { AddMoney(money); });
    for (size_t row = 0; row < FSums.size(); ++row) {
        const TSums &sums = FSums[row];
        // Growing FSums may leave entries that received no money. Their rows are not touched, so
        // their cells stay empty.
        if (std::none_of(sums.HasIn.cbegin(), sums.HasIn.cend(), [](bool b) { return b; }) &&
            std::none_of(sums.HasOut.cbegin(), sums.HasOut.cend(), [](bool b) { return b; }))
            continue;
        SetCurrentRecordIndex(qint32(row));
        Edit();
        for (size_t kind = 0; kind < 3; ++kind) {
            if (sums.HasIn[kind])
                FIn[kind]->SetValue(sums.In[kind]);
            if (sums.HasOut[kind])
                FOut[kind]->SetValue(sums.Out[kind]);
        }
        Post();
    }
    FSums.clear();
}

// ---------------------------------------------------------------- by date

void TCashboxReportByDateTable::Create()
{
    TCustomCashboxReportTable::Create();
    SetTableCaption(QStringLiteral("Даты"));
    SetImageIndex(kCrDateImage);
}

void TCashboxReportByDateTable::CreateKeyFields()
{
    FDate = AddDateField(QStringLiteral("Date"), LoadLocalizedString(sCrDate),
                         {foRequired, foKey, foFixed, foFilter}, true);
    FDate->SetMacro(QStringLiteral("DATE"));
    // The row helper gets its key field here, before AddMoney asks it for the row of a date.
    FRows.SetDateField(FDate);
    SetSortFieldsByDefault({FDate});
}

void TCashboxReportByDateTable::CreateFields()
{
    TCustomCashboxReportTable::CreateFields();
    const auto money = [this](const char *AName, const char *ACaption, TTlmFieldOptions AOptions) {
        return AddCurrencyField(QString::fromLatin1(AName), QString::fromUtf8(ACaption), AOptions);
    };
    const TTlmFieldOptions minor{foMinor, foFooterSummary, foPositiveNegativeColoring};
    // The balance columns have no calculation of their own, because a balance depends on the rows
    // of earlier dates. SetBalances writes them after the rows are complete.
    FStart[cpkCash] = money("StartCash", "Остаток наличные на начало",
                            {foMinor, foFooterSummary, foPositiveNegativeColoring,
                             foSeparatorBefore});
    FStart[cpkCard] = money("StartCard", "Остаток банковские карты на начало", minor);
    FStart[cpkInvoice] = money("StartInvoice", "Остаток безналичные переводы на начало", minor);
    FStartTotal = money("StartTotal", "Остаток на начало", {});
    FFinish[cpkCash] = money("FinishCash", "Остаток наличные на конец",
                             {foMinor, foFooterSummary, foPositiveNegativeColoring,
                              foSeparatorBefore});
    FFinish[cpkCard] = money("FinishCard", "Остаток банковские карты на конец", minor);
    FFinish[cpkInvoice] = money("FinishInvoice", "Остаток безналичные переводы на конец", minor);
    FFinishTotal = money("FinishTotal", "Остаток на конец", {});
}

void TCashboxReportByDateTable::AddMoney(TCustomCashboxTable *AMoney)
{
    const TDateTime date = AMoney->CreateDateTime()->Date()->Value();
    // A record without a date has no row to go to. Such records arrive here only with an unlimited
    // period, as CrWalk drops them otherwise.
    if (date == 0)
        return;
    const TMoney money = CrValue(AMoney->Money());
    AddToRow(FRows.Row(date), AMoney->CashMode()->Value(), money);
    // During the walk the finish totals hold just the turnover of the period. SetBalances later
    // adds the money from before the start, which turns them into closing totals.
    CrAdd(FFinishByOperations, CrOperationOf(AMoney), money);
    for (const TID &subtype : CrSubtypesOf(AMoney))
        CrAdd(FFinishBySubtypes, subtype, money);
}

void TCashboxReportByDateTable::DoBuild()
{
    // AddMoney and SetBalances add to these totals, so leftovers of an earlier build would be
    // counted twice. The balances come last because they read the In and Out columns that the base
    // build has written.
    FRows.Clear();
    FStartByOperations.clear();
    FFinishByOperations.clear();
    FStartBySubtypes.clear();
    FFinishBySubtypes.clear();
    TCustomCashboxReportTable::DoBuild();
    FRows.Complete(FOnPeriod);
    SetBalances();
}

void TCashboxReportByDateTable::SetBalances()
{
    // The rows up to today, by date.
    const TDateTime today = LocalDateToday();
    // Pairs of date and row index, so that sorting puts the dates in order while the index still
    // leads back to the record. The rows themselves may stand in another order.
    QList<QPair<TDateTime, qint32>> rows;
    for (qint32 row = 0; row < RecordCount(); ++row) {
        SetCurrentRecordIndex(row);
        // Rows with a later date get no balance, so their start and finish cells stay empty.
        if (FDate->Value() <= today)
            rows.append({FDate->Value(), row});
    }
    if (rows.isEmpty())
        return;
    std::sort(rows.begin(), rows.end());

    // Everything before the report's start (before the first row without
    // one), the cash box's cash counts aside.
    const TDateTime before = FOnPeriod.Start != 0 ? FOnPeriod.Start : rows.first().first;
    std::array<TMoney, 3> balance{};
    if (TCustomCashboxTable *money = GetMoneyTable()) {
        auto *cashbox = dynamic_cast<TCashboxTable *>(money);
        TTableReadLock lock(money);
        for (qint32 row = 0; row < money->RecordCount(); ++row) {
            money->SetCurrentRecordIndex(row);
            const TDateTime date = money->CreateDateTime()->Date()->Value();
            // Records from the start onwards are left out here because the walk has already
            // counted them. The cast gives null for the budget, so the Exam check applies to the
            // cash box alone.
            if (date == 0 || date >= before || (cashbox && cashbox->Exam()->Value()))
                continue;
            const TMoney value = CrValue(money->Money());
            const int kind = CashboxPayKind(money->CashMode()->Value());
            if (kind >= 0)
                balance[size_t(kind)] += value;
            const TID operation = CrOperationOf(money);
            // Earlier money belongs to both totals. With 500 before the start, then 200 in and 50
            // out during the period, the start total is 500 and the finish total 500 + 150 = 650.
            CrAdd(FStartByOperations, operation, value);
            CrAdd(FFinishByOperations, operation, value);
            for (const TID &subtype : CrSubtypesOf(money)) {
                CrAdd(FStartBySubtypes, subtype, value);
                CrAdd(FFinishBySubtypes, subtype, value);
            }
        }
    }

    // Carries the balance from date to date, which is why the rows must be sorted. An opening 500
    // with 200 in and 50 out finishes at 650, and 650 is the start of the next row. A date without
    // money passes the balance on unchanged.
    for (const auto &[date, row] : rows) {
        SetCurrentRecordIndex(row);
        Edit();
        // The start total is written before the loop below, which turns the balance into the
        // closing one; the finish total is written after it.
        FStartTotal->SetValue(balance[0] + balance[1] + balance[2]);
        for (size_t kind = 0; kind < 3; ++kind) {
            FStart[kind]->SetValue(balance[kind]);
            balance[kind] += CrValue(In(int(kind))) - CrValue(Out(int(kind)));
            FFinish[kind]->SetValue(balance[kind]);
        }
        FFinishTotal->SetValue(balance[0] + balance[1] + balance[2]);
        Post();
    }
}

// ---------------------------------------------------------------- by a key

void TCustomCashboxKeyReportTable::CreateFields()
{
    TCustomCashboxReportTable::CreateFields();
    FStartTotal = AddCurrencyField(QStringLiteral("StartTotal"), QStringLiteral("Остаток на начало"),
                                   {foFooterSummary, foSeparatorBefore});
    FFinishTotal = AddCurrencyField(QStringLiteral("FinishTotal"), QStringLiteral("Остаток на конец"),
                                    {foFooterSummary});
}

qint32 TCustomCashboxKeyReportTable::KeyRow(const TID &AKey)
{
    // Remembers the row of a key, so a key gets one row however often it occurs. The empty ID is a
    // key like the others and collects money without an operation or subtype.
    const auto found = FKeyRows.constFind(AKey);
    if (found != FKeyRows.cend())
        return *found;
    const qint32 row = AppendKeyRows(this, KeyField(), {AKey}).value(AKey);
    FKeyRows.insert(AKey, row);
    return row;
}

void TCustomCashboxKeyReportTable::DoBuild()
{
    FKeyRows.clear();
    TCustomCashboxReportTable::DoBuild();
    // Adds rows for keys that are actual in the period but had no money. Keys met during the walk
    // are found in the cache and not added again.
    for (const TID &key : ActualKeys())
        KeyRow(key);
    // The opening and closing totals belong to the date table of the same page. Without that page
    // or table the rows keep their turnover and show no balances.
    auto *page = ReportPageAs<ICashboxReportPage>(ReportSubForm());
    TCashboxReportByDateTable *dates = page ? page->CashboxDateTable() : nullptr;
    if (!dates)
        return;
    const QHash<TID, TMoney> &starts = StartTotals(dates);
    const QHash<TID, TMoney> &finishes = FinishTotals(dates);
    for (auto it = FKeyRows.cbegin(); it != FKeyRows.cend(); ++it) {
        const auto start = starts.constFind(it.key());
        const auto finish = finishes.constFind(it.key());
        // A key missing from both lists has no money in them, so its balance cells stay empty
        // instead of showing zero.
        if (start == starts.cend() && finish == finishes.cend())
            continue;
        SetCurrentRecordIndex(it.value());
        Edit();
        if (start != starts.cend())
            FStartTotal->SetValue(*start);
        if (finish != finishes.cend())
            FFinishTotal->SetValue(*finish);
        Post();
    }
}

// ---------------------------------------------------------------- by operation

void TCashboxReportByOperationTable::Create()
{
    TCustomCashboxKeyReportTable::Create();
    SetTableCaption(QStringLiteral("Операции"));
    if (CashboxOperationsTable)
        SetImageIndex(CashboxOperationsTable->ImageIndex());
}

void TCashboxReportByOperationTable::CreateKeyFields()
{
    FOperation = CrAddOperationField(this);
    SetSortFieldsByDefault(PresentFields({LookupName(FOperation)}));
}

void TCashboxReportByOperationTable::AddMoney(TCustomCashboxTable *AMoney)
{
    AddToRow(KeyRow(CrOperationOf(AMoney)), AMoney->CashMode()->Value(),
             CrValue(AMoney->Money()));
}

TIDs TCashboxReportByOperationTable::ActualKeys() const
{
    // The source table is passed along because the budget narrows the list of operations.
    return CrOperations(FOnPeriod, GetMoneyTable());
}

const QHash<TID, TMoney> &
TCashboxReportByOperationTable::StartTotals(TCashboxReportByDateTable *ADates) const
{
    return ADates->StartByOperations();
}

const QHash<TID, TMoney> &
TCashboxReportByOperationTable::FinishTotals(TCashboxReportByDateTable *ADates) const
{
    return ADates->FinishByOperations();
}

// ---------------------------------------------------------------- by subtype

void TCashboxReportBySubtypeTable::Create()
{
    TCustomCashboxKeyReportTable::Create();
    SetTableCaption(QStringLiteral("Подвиды операций"));
    if (CashboxSubtypesTable)
        SetImageIndex(CashboxSubtypesTable->ImageIndex());
}

void TCashboxReportBySubtypeTable::CreateKeyFields()
{
    FSubtype = AddLookupOrRef(this, QStringLiteral("Subtype"), QStringLiteral("Подвид операции"),
                              {foKey, foFixed}, CashboxSubtypesTable);
    SetSortFieldsByDefault(PresentFields({LookupName(FSubtype)}));
}

void TCashboxReportBySubtypeTable::AddMoney(TCustomCashboxTable *AMoney)
{
    const TMoney money = CrValue(AMoney->Money());
    // A record with several subtypes is counted in full for each of them: 100 with two subtypes
    // adds 100 to both rows. The rows may therefore add up to more than the money moved.
    for (const TID &subtype : CrSubtypesOf(AMoney))
        AddToRow(KeyRow(subtype), AMoney->CashMode()->Value(), money);
}

TIDs TCashboxReportBySubtypeTable::ActualKeys() const
{
    // Unlike the operations, the subtypes are not narrowed for the budget.
    return RecordsActualOnPeriod(CashboxSubtypesTable, FOnPeriod, false);
}

const QHash<TID, TMoney> &
TCashboxReportBySubtypeTable::StartTotals(TCashboxReportByDateTable *ADates) const
{
    return ADates->StartBySubtypes();
}

const QHash<TID, TMoney> &
TCashboxReportBySubtypeTable::FinishTotals(TCashboxReportByDateTable *ADates) const
{
    return ADates->FinishBySubtypes();
}

// ---------------------------------------------------------------- operations on subtypes

TCustomCashboxTable *TCashboxOperationOnSubtypesReportTable::GetMoneyTable() const
{
    // This table builds on the plain report table and has a build of its own, so it needs its own
    // choice of the source.
    return CrActive(CashboxTable);
}

void TCashboxOperationOnSubtypesReportTable::Create()
{
    TTlmReportTable::Create();
    SetTableCaption(QStringLiteral("Операции на подвиды"));
    if (CashboxOperationsTable)
        SetImageIndex(CashboxOperationsTable->ImageIndex());
}

void TCashboxOperationOnSubtypesReportTable::CreateFields()
{
    TTlmReportTable::CreateFields();
    FOperation = CrAddOperationField(this);
    SetSortFieldsByDefault(PresentFields({LookupName(FOperation)}));

    // The groups: without subtypes, then the subtypes actual today by name.
    QList<QPair<QString, TID>> named;
    // The columns depend on the subtypes found when the fields are created, and on today's date,
    // not on the period of the report.
    if (auto *subtypes = dynamic_cast<TTlmTable *>(CashboxSubtypesTable);
        subtypes && subtypes->Active()) {
        const TDateTime today = LocalDateToday();
        TTableReadLock lock(subtypes);
        for (qint32 row = 0; row < subtypes->RecordCount(); ++row) {
            subtypes->SetCurrentRecordIndex(row);
            if (subtypes->CurrentIsActualOnPeriod(today, today))
                named.append({subtypes->CurrentDisplayName(), subtypes->Cur()});
        }
    }
    // Names are compared by the rules of the user's language. The stable sort keeps subtypes with
    // equal names in table order.
    std::stable_sort(named.begin(), named.end(),
                     [](const auto &A, const auto &B) { return A.first.localeAwareCompare(B.first) < 0; });
    // Added after the sort so that the group without subtypes comes first.
    named.prepend({QString(), TID()});
    const int image = CashboxSubtypesTable ? CashboxSubtypesTable->ImageIndex() : -1;
    for (const auto &[name, id] : named) {
        const bool none = id.isEmpty();
        const QString caption = none ? QStringLiteral("Без подвидов") : name;
        TTlmCurrencyField *in = AddCurrencyField(
            kCrSubtypeIn + id, caption + QStringLiteral(" - приход"),
            {foMinor, foFooterSummary, foPositiveNegativeColoring});
        TTlmCurrencyField *out = AddCurrencyField(
            kCrSubtypeOut + id, caption + QStringLiteral(" - расход"),
            {foMinor, foFooterSummary, foPositiveNegativeColoring, foColoringValueInverted});
        TTlmCurrencyField *result =
            AddCurrencyField(kCrSubtypeResult + id, caption, {foFooterSummary});
        if (!none)
            for (TTlmCurrencyField *field : {in, out, result})
                field->SetImageIndex(image);
        // The hash gives the position of a subtype in the parallel lists below. They must grow
        // together, because one group number is used for all of them.
        FGroups.insert(id, int(FGroupSubtypes.size()));
        FGroupSubtypes.append(id);
        FSubtypeIn << in;
        FSubtypeOut << out;
        FSubtypeResult << result;
    }
}

TTlmCurrencyField *
TCashboxOperationOnSubtypesReportTable::GroupField(const QList<TTlmCurrencyField *> &AFields,
                                                   const TID &ASubtype) const
{
    // A subtype without columns gives null, so the caller must check the result.
    const int group = FGroups.value(ASubtype, -1);
    return group < 0 ? nullptr : AFields[group];
}

void TCashboxOperationOnSubtypesReportTable::DoBuild()
{
    TCustomCashboxTable *money = GetMoneyTable();
    if (!money)
        return;
    struct TGroupSums {
        TMoney In, Out, Result;
        bool HasIn = false, HasOut = false;
    };
    QHash<TID, qint32> rows;
    std::vector<std::vector<TGroupSums>> sums;
    const auto rowOf = [&](const TID &AOperation) {
        auto found = rows.constFind(AOperation);
        if (found != rows.cend())
            return *found;
        const qint32 row = AppendKeyRows(this, FOperation.ID, {AOperation}).value(AOperation);
        rows.insert(AOperation, row);
        // The new row also gets its sums, one entry per column group, so the walk can index them
        // directly. Rows already known skip this and keep what they have gathered.
        if (size_t(row) >= sums.size())
            sums.resize(size_t(row) + 1);
        sums[size_t(row)].resize(FGroupSubtypes.size());
        return row;
    };
    const bool done = CrWalk(money, FOnPeriod, [&](TDateTime) {
        const TMoney value = CrValue(money->Money());
        // The row is requested before the check for zero, so an operation whose records are all
        // zero still gets a row, though without sums.
        const qint32 row = rowOf(CrOperationOf(money));
        if (value == TMoney())
            return;
        for (const TID &subtype : CrSubtypesOf(money)) {
            const int group = FGroups.value(subtype, -1);
            // Money on a subtype that has no columns is left out of this table.
            if (group < 0)
                continue;
            TGroupSums &group_ = sums[size_t(row)][size_t(group)];
            if (value > TMoney()) {
                group_.In += value;
                group_.HasIn = true;
            } else {
                // Out grows as a positive amount while Result keeps the sign. Records of 100 and
                // -30 give In 100, Out 30 and Result 70.
                group_.Out -= value;
                group_.HasOut = true;
            }
            group_.Result += value;
        }
    });
    // After a cancel the sums cover only part of the records, so none are written; the rows
    // created so far remain.
    if (!done)
        return;
    // Adds the operations that had no records in the walk. The returned row is not needed, as
    // there is no money to put into it.
    for (const TID &operation : CrOperations(FOnPeriod, money))
        rowOf(operation);
    for (size_t row = 0; row < sums.size(); ++row) {
        const auto &groups = sums[row];
        // Also true for a row without entries, so gaps and operations without money are passed
        // over and their cells stay empty.
        if (std::none_of(groups.cbegin(), groups.cend(),
                         [](const TGroupSums &G) { return G.HasIn || G.HasOut; }))
            continue;
        SetCurrentRecordIndex(qint32(row));
        Edit();
        for (size_t group = 0; group < groups.size(); ++group) {
            const TGroupSums &value = groups[group];
            if (value.HasIn)
                FSubtypeIn[qsizetype(group)]->SetValue(value.In);
            if (value.HasOut)
                FSubtypeOut[qsizetype(group)]->SetValue(value.Out);
            if (value.HasIn || value.HasOut)
                FSubtypeResult[qsizetype(group)]->SetValue(value.Result);
        }
        Post();
    }
}

// ---------------------------------------------------------------- the budget

TCustomCashboxTable *TBudgetReportByDateTable::GetMoneyTable() const
{
    // From here on the reports are the same as for the cash box, but read the budget. Without an
    // active budget table the source is null and the builds have no records to add.
    return CrActive(BudgetTable);
}

TCustomCashboxTable *TBudgetReportByOperationTable::GetMoneyTable() const
{
    // CrOperations recognises the budget by the type of this table, so the override also limits
    // the added rows to operations marked for use in the budget.
    return CrActive(BudgetTable);
}

TCustomCashboxTable *TBudgetReportBySubtypeTable::GetMoneyTable() const
{
    return CrActive(BudgetTable);
}

TCustomCashboxTable *TBudgetOperationOnSubtypesReportTable::GetMoneyTable() const
{
    // The build hands this table to CrOperations as well, so operations without records are added
    // here only if they are marked for the budget.
    return CrActive(BudgetTable);
}

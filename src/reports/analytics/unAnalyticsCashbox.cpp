/*
 * Sums the movements of the cash box into five report tables that share the same money columns and
 * differ in their key columns. The base table asks its descendant for the key columns through
 * CreateKeyFields, then adds twelve money columns: six are stored, and the totals and results are
 * calculated from them. FillCashboxReport needs tables built by TCashboxReportTables; it reads the
 * cash box once, gathers the sums in maps and writes rows only after the pass. Rows of the by-date
 * tables come from the keys met in the movements, while rows of the operation and subtype tables
 * are appended beforehand and then edited.
 */
#include "reports/analytics/unAnalyticsCashbox.h"

#include "base/process/cuProgress.h"
#include "base/values/cuLocalization.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/tables/unTlmTableLocks.h"
#include "model/money/unCashboxTables.h"

#include <QMap>

#include <array>
#include <cmath>

namespace
{

const TLocalizedString sAcDate{u"Date", u"Дата"};
constexpr int kAcByDateImage = 23;
// Sizes the arrays of TAcSums and bounds the kinds FillCashboxReport accepts. InField and OutField
// answer for 0 to 2 only, so raising this without extending both switches would make Write go
// through a null field.
constexpr int kAcPaymentKinds = 3;

// The sums of one row: per payment kind the income and the expense, each
// with whether anything was added (a field stays empty otherwise).
struct TAcSums {
    // Indexed by the payment kind as the cash box stores it, not by the order of the report
    // columns.
    std::array<TMoney, kAcPaymentKinds> In{};
    std::array<TMoney, kAcPaymentKinds> Out{};
    std::array<bool, kAcPaymentKinds> HasIn{};
    std::array<bool, kAcPaymentKinds> HasOut{};

    // The sign of the amount picks the direction. AKind is not checked here, so the caller must
    // keep it within 0 to 2. For example, 500 and then -200 of kind 0 give In[0] = 500 and Out[0]
    // = 200.
    void Add(int AKind, TMoney AMoney)
    {
        // A zero amount counts as income, so it yields an income of 0 rather than an empty field.
        if (AMoney >= TMoney()) {
            In[size_t(AKind)] = In[size_t(AKind)] + AMoney;
            HasIn[size_t(AKind)] = true;
        } else {
            // Subtracting the negative amount keeps expenses positive, which is what the result
            // columns expect when they subtract them.
            Out[size_t(AKind)] = Out[size_t(AKind)] - AMoney;
            HasOut[size_t(AKind)] = true;
        }
    }
    // Into the fields of the row being appended or edited.
    void Write(Analytics::TCustomCashboxReportTable *ATable) const
    {
        // Kinds without a flag are skipped rather than written as 0, because the calculated sums
        // tell an empty field from a zero one.
        for (int kind = 0; kind < kAcPaymentKinds; ++kind) {
            if (HasIn[size_t(kind)])
                ATable->InField(kind)->SetValue(In[size_t(kind)]);
            if (HasOut[size_t(kind)])
                ATable->OutField(kind)->SetValue(Out[size_t(kind)]);
        }
    }
};

// A sum of money fields; empty while all of them are.
void AcInitSum(TTlmCurrencyField *AResult, std::initializer_list<TTlmCurrencyField *> APlus,
               std::initializer_list<TTlmCurrencyField *> AMinus)
{
    TTlmFieldDynArray sources;
    for (TTlmCurrencyField *field : APlus)
        sources.append(field);
    for (TTlmCurrencyField *field : AMinus)
        sources.append(field);
    // The callback runs after this call has ended, when the arrays behind the initializer lists
    // are gone, so it captures these copies instead.
    const QList<TTlmCurrencyField *> plus(APlus);
    const QList<TTlmCurrencyField *> minus(AMinus);
    AResult->InitCalcByEvent(sources, [AResult, plus, minus] {
        // Separates a sum that comes to 0 from having nothing to sum: income 300 with expense 300
        // gives a result of 0, while two empty fields set no value at all.
        bool any = false;
        TMoney sum;
        for (TTlmCurrencyField *field : plus)
            if (!field->IsNull()) {
                any = true;
                sum = sum + field->Value();
            }
        for (TTlmCurrencyField *field : minus)
            if (!field->IsNull()) {
                any = true;
                sum = sum - field->Value();
            }
        if (any)
            AResult->SetValue(sum);
    });
}

// Takes the name and caption of the cash box's own operation field when that field exists, so the
// report column matches it; otherwise the defaults below apply. The cast also yields null when
// CashboxTable is null.
TLookupOrRef AcAddOperation(TTlmTable *ATable, TTlmFieldOptions AOptions)
{
    QString name = QStringLiteral("Operation");
    QString caption = QStringLiteral("Операция");
    if (auto *cashbox = dynamic_cast<TCustomCashboxTable *>(CashboxTable);
        cashbox && cashbox->Operation()) {
        name = cashbox->Operation()->FieldName();
        caption = cashbox->Operation()->Caption();
    }
    return AddLookupOrRef(ATable, name, caption, AOptions, CashboxOperationsTable);
}

// A movement holds a list of subtypes, but a report row stands for one of them, so this is a
// single reference under a fixed name.
TLookupOrRef AcAddSubtype(TTlmTable *ATable, TTlmFieldOptions AOptions)
{
    return AddLookupOrRef(ATable, QStringLiteral("Subtype"), QStringLiteral("Подвид операции"),
                          AOptions, CashboxSubtypesTable);
}

void AcSetImage(TTlmTable *ATable, TTlmTable *ASource)
{
    if (ASource)
        ATable->SetImageIndex(ASource->ImageIndex());
}

} // namespace

namespace Analytics
{

// The order of the Add calls matters: the key fields come before the money, and the calculated
// fields are wired up last.
void TCustomCashboxReportTable::CreateFields()
{
    TTlmReportTable::CreateFields();
    CreateKeyFields();
    FCashIn = AddCurrencyField(QStringLiteral("CashIn"), QStringLiteral("Приход наличные"),
                               {foFooterSummary});
    FCardIn = AddCurrencyField(QStringLiteral("CardIn"), QStringLiteral("Приход банковские карты"),
                               {foFooterSummary});
    FInvoiceIn = AddCurrencyField(QStringLiteral("InvoiceIn"),
                                  QStringLiteral("Приход безналичные переводы"), {foFooterSummary});
    FTotalIn = AddCurrencyField(QStringLiteral("TotalIn"), QStringLiteral("Итого приход"),
                                {foFooterSummary});
    FCashOut = AddCurrencyField(QStringLiteral("CashOut"), QStringLiteral("Расход наличные"),
                                {foFooterSummary, foSeparatorBefore});
    FCardOut = AddCurrencyField(QStringLiteral("CardOut"),
                                QStringLiteral("Расход банковские карты"), {foFooterSummary});
    FInvoiceOut = AddCurrencyField(QStringLiteral("InvoiceOut"),
                                   QStringLiteral("Расход безналичные переводы"),
                                   {foFooterSummary});
    FTotalOut = AddCurrencyField(QStringLiteral("TotalOut"), QStringLiteral("Итого расход"),
                                 {foFooterSummary});
    FCashResult = AddCurrencyField(QStringLiteral("CashResult"), QStringLiteral("Выручка наличные"),
                                   {foFooterSummary, foSeparatorBefore});
    FCardResult = AddCurrencyField(QStringLiteral("CardResult"),
                                   QStringLiteral("Выручка банковские карты"), {foFooterSummary});
    FInvoiceResult = AddCurrencyField(QStringLiteral("InvoiceResult"),
                                      QStringLiteral("Выручка безналичные переводы"),
                                      {foFooterSummary});
    FTotalResult = AddCurrencyField(QStringLiteral("TotalResult"), QStringLiteral("Итого выручка"),
                                    {foFooterSummary, foSeparatorBefore});
    // These calls copy the field pointers, so all the fields must exist by now. The overall result
    // is taken from the six stored fields and not from the other calculated ones, so it does not
    // depend on the order of calculation. With CashIn 1000, CardIn 500 and CashOut 300, TotalIn is
    // 1500, TotalOut 300, CashResult 700, CardResult 500 and TotalResult 1200, while InvoiceResult
    // stays empty.
    AcInitSum(FTotalIn, {FCashIn, FCardIn, FInvoiceIn}, {});
    AcInitSum(FTotalOut, {FCashOut, FCardOut, FInvoiceOut}, {});
    AcInitSum(FCashResult, {FCashIn}, {FCashOut});
    AcInitSum(FCardResult, {FCardIn}, {FCardOut});
    AcInitSum(FInvoiceResult, {FInvoiceIn}, {FInvoiceOut});
    AcInitSum(FTotalResult, {FCashIn, FCardIn, FInvoiceIn}, {FCashOut, FCardOut, FInvoiceOut});
}

// Kind 1 is the transfer and kind 2 the card, although the card column is created before the
// transfer column. Other kinds give null, which Write does not check for.
TTlmCurrencyField *TCustomCashboxReportTable::InField(int ACashMode) const
{
    switch (ACashMode) {
    case 0:
        return FCashIn;
    case 1:
        return FInvoiceIn;
    case 2:
        return FCardIn;
    default:
        return nullptr;
    }
}

// Must map the kinds exactly as InField does, or a result column would subtract the expense of one
// payment kind from the income of another.
TTlmCurrencyField *TCustomCashboxReportTable::OutField(int ACashMode) const
{
    switch (ACashMode) {
    case 0:
        return FCashOut;
    case 1:
        return FInvoiceOut;
    case 2:
        return FCardOut;
    default:
        return nullptr;
    }
}

// The date is the whole shift day that FillCashboxReport computes, not the calendar date of a
// movement.
void TCustomCashboxReportByDateTable::CreateKeyFields()
{
    FDate = AddDateField(QStringLiteral("Date"), LoadLocalizedString(sAcDate),
                         {foRequired, foFixed, foFilter}, true);
}

void TCashboxReportByDateTable::Create()
{
    TCustomCashboxReportByDateTable::Create();
    SetTableCaption(QStringLiteral("Касса по сменам"));
    SetImageIndex(kAcByDateImage);
}

void TCashboxReportByDateByOperationTable::Create()
{
    TCustomCashboxReportByDateTable::Create();
    SetTableCaption(QStringLiteral("Операции по сменам"));
    AcSetImage(this, CashboxOperationsTable);
}

// The inherited call comes first so that the date column precedes the operation.
void TCashboxReportByDateByOperationTable::CreateKeyFields()
{
    TCustomCashboxReportByDateTable::CreateKeyFields();
    FOperation = AcAddOperation(this, {foFixed, foFilter});
}

void TCashboxReportByDateBySubtypeTable::Create()
{
    TCustomCashboxReportByDateTable::Create();
    SetTableCaption(QStringLiteral("Подвиды операций по сменам"));
    AcSetImage(this, CashboxSubtypesTable);
}

// As with operations, the date key is added before the subtype.
void TCashboxReportByDateBySubtypeTable::CreateKeyFields()
{
    TCustomCashboxReportByDateTable::CreateKeyFields();
    FSubtype = AcAddSubtype(this, {foFixed, foFilter});
}

void TCashboxReportByOperationTable::Create()
{
    TCustomCashboxReportTable::Create();
    SetTableCaption(QStringLiteral("Операции"));
    AcSetImage(this, CashboxOperationsTable);
}

// The operation is the only key here, so a row covers the whole period.
void TCashboxReportByOperationTable::CreateKeyFields()
{
    FOperation = AcAddOperation(this, {foFixed});
}

void TCashboxReportBySubtypeTable::Create()
{
    TCustomCashboxReportTable::Create();
    SetTableCaption(QStringLiteral("Подвиды операций"));
    AcSetImage(this, CashboxSubtypesTable);
}

void TCashboxReportBySubtypeTable::CreateKeyFields()
{
    FSubtype = AcAddSubtype(this, {foFixed});
}

TCashboxReportTables::TCashboxReportTables()
    : ByDate(std::make_unique<TCashboxReportByDateTable>()),
      ByDateByOperation(std::make_unique<TCashboxReportByDateByOperationTable>()),
      ByDateBySubtype(std::make_unique<TCashboxReportByDateBySubtypeTable>()),
      ByOperation(std::make_unique<TCashboxReportByOperationTable>()),
      BySubtype(std::make_unique<TCashboxReportBySubtypeTable>())
{
    // The list type is spelled out because the five pointers have different classes and a common
    // element type could not be deduced.
    for (TTlmReportTable *table :
         std::initializer_list<TTlmReportTable *>{ByDate.get(), ByDateByOperation.get(),
                                                  ByDateBySubtype.get(), ByOperation.get(),
                                                  BySubtype.get()})
        table->CreateIndependentEx(nullptr, etoNoCancel);
}

TCashboxReportTables::~TCashboxReportTables() = default;

// Dates count days and the shift start is a fraction of a day. With a start of 8.0 / 24 and the
// period 100 to 102, the moments run from 100.333 to 103.333, so the night after day 102 is still
// covered.
TDateTimePeriod CashboxShiftMoments(TDateTime AShiftStart, const TDatePeriod &APeriod)
{
    TDateTimePeriod moments;
    // 0 means an open end and must stay 0; adding the shift start would turn it into a real bound.
    if (APeriod.Start != 0)
        moments.Start = APeriod.Start + AShiftStart;
    if (APeriod.Finish != 0)
        moments.Finish = APeriod.Finish + 1 + AShiftStart;
    return moments;
}

// With a shift start of 08:00 (28800 s), the moment 100.25 is 06:00 (21600 s) and gives day 99,
// while 100.5 gives day 100. A moment exactly at the start belongs to the new day, and a shift
// start of 0 gives the plain date.
TDateTime CashboxShiftDay(TDateTime AMoment, TDateTime AShiftStart)
{
    const TDateTime day = std::floor(AMoment);
    // Compared in whole seconds, away from the float noise of a time of day.
    const qint64 time = std::llround((AMoment - day) * 86400);
    const qint64 shift = std::llround(AShiftStart * 86400);
    return time < shift ? day - 1 : day;
}

bool FillCashboxReport(TCashboxReportTables &ATables, TDateTime AShiftStart,
                       const TDatePeriod &APeriod)
{
    const TDateTimePeriod moments = CashboxShiftMoments(AShiftStart, APeriod);
    // The five locks are scoped objects, so they hold until the function leaves by any of its
    // returns.
    TTableUpdateLock byDate(ATables.ByDate.get(), false);
    TTableUpdateLock byDateOperation(ATables.ByDateByOperation.get(), false);
    TTableUpdateLock byDateSubtype(ATables.ByDateBySubtype.get(), false);
    TTableUpdateLock byOperation(ATables.ByOperation.get(), false);
    TTableUpdateLock bySubtype(ATables.BySubtype.get(), false);
    // Clearing comes before the check of the cash box, so an early return leaves no sums of an
    // earlier fill behind.
    for (TTlmTable *table :
         std::initializer_list<TTlmTable *>{ATables.ByDate.get(), ATables.ByDateByOperation.get(),
                                            ATables.ByDateBySubtype.get(),
                                            ATables.ByOperation.get(), ATables.BySubtype.get()})
        table->Clear();

    // The days the moments touch, for the dictionaries actual in them.
    TDatePeriod days;
    // The finish moment is exclusive, hence the ceiling less one. For the moments 100.333 to
    // 103.333 the days are 100 to 103, since the last shift runs into day 103; with a midnight
    // start, 100 to 103 gives 100 to 102.
    days.Start = moments.Start == 0 ? 0 : std::floor(moments.Start);
    days.Finish = moments.Finish == 0 ? 0 : std::ceil(moments.Finish) - 1;
    // The empty identifier added to the list makes the row for movements without an operation. The
    // returned hash serves twice: to decide which operations are summed and to find their rows
    // again afterwards.
    QHash<TID, qint32> operationRows = AppendKeyRows(
        ATables.ByOperation.get(), ATables.ByOperation->Operation().ID,
        RecordsActualOnPeriod(CashboxOperationsTable, days, false) << TID());
    QHash<TID, qint32> subtypeRows =
        AppendKeyRows(ATables.BySubtype.get(), ATables.BySubtype->Subtype().ID,
                      RecordsActualOnPeriod(CashboxSubtypesTable, days, false) << TID());

    // With no active cash box the fill still counts as complete: the operation and subtype rows
    // stand without sums and the by-date tables stay empty.
    auto *cashbox = dynamic_cast<TCustomCashboxTable *>(CashboxTable);
    if (!cashbox || !cashbox->Active())
        return true;
    // The maps keep their keys sorted, so the rows of the by-date tables are appended in day
    // order, then by identifier. The two hashes need no order because their rows already exist.
    QMap<qint64, TAcSums> sumsByDate;
    QMap<QPair<qint64, TID>, TAcSums> sumsByDateOperation;
    QMap<QPair<qint64, TID>, TAcSums> sumsByDateSubtype;
    QHash<TID, TAcSums> sumsByOperation;
    QHash<TID, TAcSums> sumsBySubtype;
    bool cancelled = false;
    {
        // The lock lives only in this block, so the cash box is released before the report rows
        // are written.
        TTableReadLock lock(cashbox);
        const qint32 count = cashbox->RecordCount();
        // Stands in for an empty subtype list, so that the loops below run once and the amount
        // lands under the empty identifier.
        const TIDs noSubtype{TID()};
        for (qint32 row = 0; row < count; ++row) {
            if (row % 64 == 0)
                ReportProgress(row, count);
            // The field values read below come from the current record, so this must precede them.
            cashbox->SetCurrentRecordIndex(row);
            const TDateTime moment = cashbox->CreateDateTime()->Value();
            const int kind = cashbox->CashMode()->Value();
            // The test of the kind protects the array indexing in TAcSums::Add and keeps InField
            // and OutField from returning null in Write.
            if ((moments.Start == 0 || moment >= moments.Start) &&
                (moments.Finish == 0 || moment < moments.Finish) && kind >= 0 &&
                kind < kAcPaymentKinds) {
                const TMoney money = cashbox->Money()->Value();
                const qint64 day = qint64(CashboxShiftDay(moment, AShiftStart));
                const TID operation = cashbox->Operation()->Value();
                TIDs subtypes = cashbox->Subtypes()->Value();
                if (subtypes.isEmpty())
                    subtypes = noSubtype;
                // The day sum takes the amount once, but the subtype sums take it once per
                // subtype: a movement of 1000 with two subtypes adds 1000 to its day and 2000
                // across the subtype rows.
                sumsByDate[day].Add(kind, money);
                sumsByDateOperation[qMakePair(day, operation)].Add(kind, money);
                for (const TID &subtype : subtypes)
                    sumsByDateSubtype[qMakePair(day, subtype)].Add(kind, money);
                // An operation without a row prepared above is left out of this table, though its
                // money still counts in the by-date tables.
                if (operationRows.contains(operation))
                    sumsByOperation[operation].Add(kind, money);
                for (const TID &subtype : subtypes)
                    if (subtypeRows.contains(subtype))
                        sumsBySubtype[subtype].Add(kind, money);
            }
            // Runs for rows outside the period too, so a long stretch of skipped movements can
            // still be cancelled.
            TProgress::Ping();
            if (TProgress::Cancelled()) {
                cancelled = true;
                break;
            }
        }
    }
    // Also reached after a cancel, so the tables then show the sums of the movements read so far.
    for (auto it = sumsByDate.cbegin(); it != sumsByDate.cend(); ++it) {
        ATables.ByDate->Append();
        ATables.ByDate->Date()->SetValue(TDateTime(it.key()));
        it.value().Write(ATables.ByDate.get());
        ATables.ByDate->Post();
    }
    for (auto it = sumsByDateOperation.cbegin(); it != sumsByDateOperation.cend(); ++it) {
        ATables.ByDateByOperation->Append();
        ATables.ByDateByOperation->Date()->SetValue(TDateTime(it.key().first));
        ATables.ByDateByOperation->Operation().ID->SetValue(it.key().second);
        it.value().Write(ATables.ByDateByOperation.get());
        ATables.ByDateByOperation->Post();
    }
    for (auto it = sumsByDateSubtype.cbegin(); it != sumsByDateSubtype.cend(); ++it) {
        ATables.ByDateBySubtype->Append();
        ATables.ByDateBySubtype->Date()->SetValue(TDateTime(it.key().first));
        ATables.ByDateBySubtype->Subtype().ID->SetValue(it.key().second);
        it.value().Write(ATables.ByDateBySubtype.get());
        ATables.ByDateBySubtype->Post();
    }
    // Edits the rows prepared earlier; those whose operation had no movements keep empty money
    // fields.
    for (auto it = sumsByOperation.cbegin(); it != sumsByOperation.cend(); ++it)
        if (LocateKeyedRow(ATables.ByOperation.get(), operationRows, it.key())) {
            ATables.ByOperation->Edit();
            it.value().Write(ATables.ByOperation.get());
            ATables.ByOperation->Post();
        }
    // The same for subtypes, with movements that have none going to the row of the empty
    // identifier.
    for (auto it = sumsBySubtype.cbegin(); it != sumsBySubtype.cend(); ++it)
        if (LocateKeyedRow(ATables.BySubtype.get(), subtypeRows, it.key())) {
            ATables.BySubtype->Edit();
            it.value().Write(ATables.BySubtype.get());
            ATables.BySubtype->Post();
        }
    return !cancelled;
}

} // namespace Analytics

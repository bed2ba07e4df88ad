/*
 * Computes the cash box's figures for a shift, for the shown records and for a set of sources, and
 * records a cash count. TCashboxTotals::Update is the centre: in one pass over the cash box it
 * sums the payments of the shift in memory by operation and by subtype, then posts them to two
 * report tables, besides a list of the payments themselves. Groups and FillMacros work on what the
 * last Update left, so Update has to run before them. CashboxPrintTexts and
 * CashboxPaymentsTableRows read the cash box directly and do not depend on the totals.
 */
#include "forms/money/unCashboxTotals.h"

#include "base/net/cuDateTimeObject.h"
#include "base/process/cuExceptions.h"
#include "base/files/cuIniFile.h"
#include "base/process/cuLog.h"
#include "base/values/cuMoneyText.h"
#include "base/process/cuSystemUtils.h"
#include "engine/fields/unLookupFields.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/tables/unMacros.h"
#include "engine/tables/unTlmTableLocks.h"
#include "engine/tables/unTlmUserSession.h"
#include "model/money/unCashboxDictionaries.h"
#include "model/money/unCashboxTables.h"
#include "forms/money/unPaymentsFormTable.h"
#include "shell/unGlobal.h"

#include <QDateTime>
#include <QHash>
#include <QTime>

#include <algorithm>

namespace
{

// Index i means the same column in the names, the captions, the enum below and FMoney, so a change
// of order has to be made in all of them. The names are also what MoneyByName looks for.
const char16_t *const kCtMoneyNames[12] = {u"CashIn",     u"CardIn",     u"InvoiceIn",
                                           u"TotalIn",    u"CashOut",    u"CardOut",
                                           u"InvoiceOut", u"TotalOut",   u"CashResult",
                                           u"CardResult", u"InvoiceResult", u"TotalResult"};
const char16_t *const kCtMoneyCaptions[12] = {
    u"Приход наличные", u"Приход банковские карты", u"Приход безналичные переводы", u"Приход",
    u"Расход наличные", u"Расход банковские карты", u"Расход безналичные переводы", u"Расход",
    u"Итого наличные",  u"Итого банковские карты",  u"Итого безналичные переводы",  u"Итого"};
enum : int {
    kCtCashIn,
    kCtCardIn,
    kCtInvoiceIn,
    kCtTotalIn,
    kCtCashOut,
    kCtCardOut,
    kCtInvoiceOut,
    kCtTotalOut,
    kCtCashResult,
    kCtCardResult,
    kCtInvoiceResult,
    kCtTotalResult,
};

TDateTime CtTimeOf(const QString &AText)
{
    // A text in neither form gives 0.0, which is midnight. The values are parts of a day: 09:00 is
    // 0.375.
    QTime time = QTime::fromString(AText.trimmed(), QStringLiteral("H:mm"));
    if (!time.isValid())
        time = QTime::fromString(AText.trimmed(), QStringLiteral("H:mm:ss"));
    return time.isValid() ? TimeFromQTime(time) : 0.0;
}

QString CtMoneyText(TMoney AValue)
{
    return CurrToDisplayStr(AValue, true, false);
}

// The column (0 cash, 1 card, 2 transfer) of a way of payment in the reports;
// -1 for the ways the reports leave out.
int CtReportColumn(int ACashMode)
{
    switch (ACashMode) {
    case cmCash:
        return 0;
    case cmCard:
        return 1;
    case cmBankTransfer:
        return 2;
    default:
        return -1;
    }
}

} // namespace

// ---------------------------------------------------------------- the shift

TCashboxShift CashboxShift(int AFromDay, const QString &AFromTime, int AToDay,
                           const QString &AToTime, TDateTime AToday)
{
    TCashboxShift shift;
    // Day 1 means the day before AToday, any other value AToday itself, which has to come without
    // a time part. From day 1 at 09:00 to day 0 at 09:00 gives AToday - 0.625 and AToday + 0.375,
    // a full day. The order of the ends is not checked; Update finds no payment when From is not
    // before To.
    shift.From = AToday - (AFromDay == 1 ? 1 : 0) + CtTimeOf(AFromTime);
    shift.To = AToday - (AToDay == 1 ? 1 : 0) + CtTimeOf(AToTime);
    return shift;
}

QString CashboxTotalsTimeSetting(bool AFrom)
{
    const QString def = QStringLiteral("09:00");
    TGlobal *global = Global();
    if (!global)
        return def;
    return global->IniFile().ReadString(QStringLiteral("Settings"),
                                        AFrom ? QStringLiteral("CashboxTotalsTimeFrom")
                                              : QStringLiteral("CashboxTotalsTimeTo"),
                                        def);
}

void StoreCashboxTotalsTimeSetting(bool AFrom, const QString &AValue)
{
    if (TGlobal *global = Global())
        global->IniFile().WriteString(QStringLiteral("Settings"),
                                      AFrom ? QStringLiteral("CashboxTotalsTimeFrom")
                                            : QStringLiteral("CashboxTotalsTimeTo"),
                                      AValue);
}

// ---------------------------------------------------------------- the reports

TCashboxReportTable::TCashboxReportTable(TCashboxReportKind AKind) : FKind(AKind) {}

void TCashboxReportTable::CreateFields()
{
    auto *cashbox = dynamic_cast<TCashboxTable *>(CashboxTable);
    if (FKind == crkByOperation) {
        QString caption = QStringLiteral("Операция");
        // The heading follows the caption that the cash box gives its own operation field; the
        // word above is used when there is no cash box or the field is not part of a lookup.
        if (cashbox && cashbox->Operation())
            if (auto *lookup = dynamic_cast<TTlmLookupField *>(cashbox->Operation()->Owner()))
                caption = lookup->Name()->Caption();
        FKey = AddLookupOrRef(this, QStringLiteral("Operation"), caption, {},
                              CashboxOperationsTable)
                   .ID;
    } else {
        FKey = AddLookupOrRef(this, QStringLiteral("Subtypes"), QStringLiteral("Подвид операции"),
                              {}, CashboxSubtypesTable)
                   .ID;
    }
    for (int i = 0; i < 12; ++i)
        FMoney[i] = AddCurrencyField(QString::fromUtf16(kCtMoneyNames[i]),
                                     QString::fromUtf16(kCtMoneyCaptions[i]), {foFooterSummary});
    if (auto *lookup = dynamic_cast<TTlmLookupField *>(FKey->Owner()))
        SetSortFieldsByDefault({lookup->Name()});
}

TTlmCurrencyField *TCashboxReportTable::MoneyByName(const QString &AName) const
{
    for (int i = 0; i < 12; ++i)
        if (AName == QString::fromUtf16(kCtMoneyNames[i]))
            return FMoney[i];
    return nullptr;
}

void TCashboxReportTable::CurrentCalcResults()
{
    auto sum = [&](std::initializer_list<int> APlus, std::initializer_list<int> AMinus, int ATo) {
        // Tells an empty result from a zero one: 500 in and 500 out give 0, while a result without
        // any source value is cleared.
        bool any = false;
        TMoney total;
        for (int i : APlus)
            if (!FMoney[i]->IsNull()) {
                any = true;
                total += FMoney[i]->Value();
            }
        for (int i : AMinus)
            if (!FMoney[i]->IsNull()) {
                any = true;
                total -= FMoney[i]->Value();
            }
        if (any)
            FMoney[ATo]->SetValue(total);
        else
            FMoney[ATo]->Clear();
    };
    sum({kCtCashIn, kCtCardIn, kCtInvoiceIn}, {}, kCtTotalIn);
    sum({kCtCashOut, kCtCardOut, kCtInvoiceOut}, {}, kCtTotalOut);
    sum({kCtCashIn}, {kCtCashOut}, kCtCashResult);
    sum({kCtCardIn}, {kCtCardOut}, kCtCardResult);
    sum({kCtInvoiceIn}, {kCtInvoiceOut}, kCtInvoiceResult);
    // Taken from the six base columns, not from the totals above, so it does not depend on their
    // order. Cash 500 and card 300 in, cash 200 out: total in 800, total out 200, cash result 300,
    // card result 300, transfer result empty, total 600.
    sum({kCtCashIn, kCtCardIn, kCtInvoiceIn}, {kCtCashOut, kCtCardOut, kCtInvoiceOut},
        kCtTotalResult);
}

// ---------------------------------------------------------------- the totals

TCashboxTotals::TCashboxTotals()
    : FPayments(std::make_unique<TPaymentsFormTable>(pftTotals)),
      FByOperation(std::make_unique<TCashboxReportTable>(crkByOperation)),
      FBySubtype(std::make_unique<TCashboxReportTable>(crkBySubtype))
{
    for (TTlmTable *table : {static_cast<TTlmTable *>(FPayments.get()),
                             static_cast<TTlmTable *>(FByOperation.get()),
                             static_cast<TTlmTable *>(FBySubtype.get())}) {
        table->CreateIndependent({});
        table->UpdateActiveByModules();
    }
}

TCashboxTotals::~TCashboxTotals() = default;

// Rebuilds all three tables from nothing, so it can be called again for another shift. Without a
// cash box the reports still get their rows, with no sums, and the payments list stays empty.
void TCashboxTotals::Update(const TCashboxShift &AShift)
{
    FShift = AShift;
    TWaitCursor wait;
    auto *cashbox = dynamic_cast<TCashboxTable *>(CashboxTable);
    TMoney cash, diff;
    // This amount does not depend on the shift, which TotalCash is not given. cash and diff are
    // needed for the call and not used further.
    FCashFromLastExam = TMoney();
    if (cashbox)
        cashbox->TotalCash(nullptr, cash, FCashFromLastExam, diff);
    TTableUpdateLock paymentsLock(FPayments.get(), false);
    TTableUpdateLock operationsLock(FByOperation.get(), false);
    TTableUpdateLock subtypesLock(FBySubtype.get(), false);
    FPayments->Clear();
    FByOperation->Clear();
    FBySubtype->Clear();
    // One row per dictionary record actual today, then the row of none; the
    // rows are filled in memory and posted once.
    struct TRow {
        // Slots 0 to 2 are income in cash, card and transfer, 3 to 5 the expense in the same
        // order. Has keeps a sum of 0 apart from no payment.
        TMoney Sums[6];
        bool Has[6] = {};
    };
    QList<TID> operationKeys, subtypeKeys;
    auto collect = [](TTlmTable *ADictionary, QList<TID> &AKeys) {
        if (!ADictionary || !ADictionary->Active())
            return;
        bool stop = false;
        // Today's date decides, not the shift's, so a record no longer actual has no row even in
        // the totals of an older shift.
        ADictionary->ForEachRead([&] { AKeys << ADictionary->Cur(); }, {}, stop,
                                 LocalDateToday());
    };
    collect(CashboxOperationsTable, operationKeys);
    collect(CashboxSubtypesTable, subtypeKeys);
    operationKeys << TID();
    subtypeKeys << TID();
    QHash<TID, TRow> operations, subtypes;
    for (const TID &key : operationKeys)
        operations.insert(key, TRow{});
    for (const TID &key : subtypeKeys)
        subtypes.insert(key, TRow{});
    if (cashbox) {
        // Held until the payments are appended too: taken stores row numbers, which would not be
        // reliable if the records changed in between.
        TTableReadLock lock(cashbox);
        TTlmDateTimeFields *moment = cashbox->CreateDateTime();
        TTlmFieldDynArray fields{moment->Date(),        moment->Time(),       cashbox->Exam(),
                                 cashbox->CashMode(),   cashbox->Money(),     cashbox->Operation(),
                                 cashbox->Subtypes()};
        TTlmField::PrepareWholePass(fields);
        const qint32 count = cashbox->RecordCount();
        QList<qint32> taken;
        for (qint32 row = 0; row < count; ++row) {
            const TDateTime when =
                moment->Date()->ValueAt(row) + moment->Time()->ValueAt(row);
            // The start belongs to the shift and the end does not, so a payment at exactly 09:00
            // falls in just one of two adjoining shifts, the later. Cash counts (Exam) are left
            // out.
            if (when < AShift.From || when >= AShift.To || cashbox->Exam()->ValueAt(row))
                continue;
            // Noted before the way of payment is looked at, so the payments list also holds those
            // the reports leave out, and its totals can differ from theirs.
            taken << row;
            const int column = CtReportColumn(
                cashbox->CashMode()->HasValueAt(row) ? cashbox->CashMode()->ValueAt(row) : cmCash);
            if (column < 0)
                continue;
            const TMoney money = cashbox->Money()->ValueAt(row);
            // A card payment of -250 has column 1, so 250 goes to slot 4. Zero counts as income
            // and marks its slot as used.
            const int slot = money >= TMoney() ? column : column + 3;
            const TMoney amount = money >= TMoney() ? money : -money;
            auto add = [&](TRow &ARow) {
                ARow.Sums[slot] += amount;
                ARow.Has[slot] = true;
            };
            // A payment whose operation has no row is missing from this report but stays in the
            // payments list.
            if (auto it = operations.find(cashbox->Operation()->TextAt(row)); it != operations.end())
                add(*it);
            const QString subtypesText = cashbox->Subtypes()->TextAt(row);
            if (subtypesText.isEmpty()) {
                // The empty key was inserted above, so operator[] finds its row and does not
                // create one that post would miss.
                add(subtypes[TID()]);
            } else {
                // The full amount goes to each subtype found: 100 with two subtypes adds 100 to
                // both rows, so the column sums to 200 and can exceed the report by operation.
                for (const TID &subtype : CommaTextToIDs(subtypesText))
                    if (auto it = subtypes.find(subtype); it != subtypes.end())
                        add(*it);
            }
        }
        for (qint32 row : taken)
            FPayments->AppendFrom(cashbox, row);
    }
    auto post = [](TCashboxReportTable *ATable, const QList<TID> &AKeys,
                   const QHash<TID, TRow> &ARows) {
        // The six sums in the table's column order: cash, card, transfer.
        const int columns[6] = {kCtCashIn, kCtCardIn, kCtInvoiceIn,
                                kCtCashOut, kCtCardOut, kCtInvoiceOut};
        // Goes by the key list because a QHash has no fixed order; the rows follow the dictionary
        // as it was read, with the row of none last.
        for (const TID &key : AKeys) {
            const TRow &row = ARows[key];
            ATable->Append();
            ATable->Key()->SetValue(key);
            for (int i = 0; i < 6; ++i)
                if (row.Has[i])
                    ATable->Money(columns[i])->SetValue(row.Sums[i]);
            // Needs the six sums above and has to run before Post, as it writes to the same
            // record.
            ATable->CurrentCalcResults();
            ATable->Post();
        }
    };
    post(FByOperation.get(), operationKeys, operations);
    post(FBySubtype.get(), subtypeKeys, subtypes);
}

TCashboxTotalsGroups TCashboxTotals::Groups() const
{
    TCashboxTotalsGroups groups;
    TTableReadLock lock(FPayments.get());
    FPayments->ForEachRead(
        [&] {
            const int mode = FPayments->CashMode()->IsNull() ? cmCash : FPayments->CashMode()->Value();
            // Card is 1, transfer 2, and everything else, an empty way included, 0. Unlike in the
            // reports, no way of payment is left out.
            const int group = mode == cmCard ? 1 : mode == cmBankTransfer ? 2 : 0;
            // A payment without an amount still counts. The sums keep their sign: 500 and -200 in
            // cash give a count of 2 and a sum of 300.
            ++groups.Count[group];
            if (!FPayments->Money()->IsNull())
                groups.Summ[group] += FPayments->Money()->Value();
        },
        {});
    return groups;
}

void TCashboxTotals::FillMacros(TMacros *AMacros) const
{
    const TCashboxTotalsGroups groups = Groups();
    AMacros->AddDate(QString(), QStringLiteral("FROM"), DateOf(FShift.From));
    AMacros->AddDate(QString(), QStringLiteral("TO"), DateOf(FShift.To));
    AMacros->Add(QStringLiteral("TIMEFROM"),
                 QTimeFromDateTime(FShift.From).toString(QStringLiteral("HH:mm")));
    AMacros->Add(QStringLiteral("TIMETO"),
                 QTimeFromDateTime(FShift.To).toString(QStringLiteral("HH:mm")));
    AMacros->Add(QStringLiteral("CASHSUMM"), CurrToDisplayStr(FCashFromLastExam, false, false));
    AMacros->Add(QStringLiteral("CASHSUMMTEXT"), CurrToWords(FCashFromLastExam));
    AMacros->Add(QStringLiteral("OPCOUNT"), groups.TotalCount());
    AMacros->Add(QStringLiteral("OPSUMM"), CurrToDisplayStr(groups.TotalSumm(), false, false));
    // The order has to match the group numbers in Groups. It gives names such as OPCOUNTCASH and
    // OPSUMMCARD.
    const QString suffixes[3] = {QStringLiteral("CASH"), QStringLiteral("CARD"),
                                 QStringLiteral("INVOICE")};
    for (int i = 0; i < 3; ++i) {
        AMacros->Add(QStringLiteral("OPCOUNT") + suffixes[i], groups.Count[i]);
        AMacros->Add(QStringLiteral("OPSUMM") + suffixes[i],
                     CurrToDisplayStr(groups.Summ[i], false, false));
    }
}

// ---------------------------------------------------------------- the cash count

void CashboxRecordExam(TCashboxTable *ACashbox, bool AOther, const QString &ATyped,
                       const QString &AComment, TMoney AExpected)
{
    LogInfo(QStringLiteral("CashboxExamForm.OK"));
    TMoney real = AExpected;
    if (AOther) {
        real = TextToCurr(ATyped);
        // Thrown before AddExam, so a negative amount records nothing. Zero is accepted.
        if (real < TMoney())
            throw Exception(QStringLiteral("Сумма не должна быть отрицательной"));
    }
    QString comment = AComment;
    // Cuts spaces, tabs and line breaks from the end only; a comment of nothing else becomes
    // empty.
    while (!comment.isEmpty() && comment.back().unicode() <= 32)
        comment.chop(1);
    ITlmUserSession *session = TableUserSession();
    ACashbox->AddExam(session ? session->UserEmployee() : TID(),
                      session ? session->UserPartner() : TID(), AExpected, real, comment);
}

// ---------------------------------------------------------------- printed totals

QStringList TCashboxPrintTexts::WordParagraphs() const
{
    return {QString(), Cash, QString(), Heading, QString(), Summ, QString(),
            Lines[0],  Lines[1], Lines[2]};
}

QStringList TCashboxPrintTexts::ExcelRows() const
{
    QString cash = Cash;
    // Cash contains line breaks; they become spaces here so that it fills one row. Working on a
    // copy leaves the member as it is for WordParagraphs.
    cash.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    return {cash, Heading, Summ, Lines[0], Lines[1], Lines[2]};
}

TCashboxPrintTexts CashboxPrintTexts(TCashboxTable *ACashbox, const TIDs &AShownRecords,
                                     TDateTime ADate, bool AExamModule)
{
    TWaitCursor wait;
    TMoney income[3], expense[3];
    int incomeCount[3] = {}, expenseCount[3] = {};
    {
        TTableReadLock lock(ACashbox);
        for (const TID &id : AShownRecords) {
            // Locate makes the record current, and the reads below rely on that. An ID that is not
            // found is skipped before a field is read.
            if (!ACashbox->Locate(id) || ACashbox->Exam()->Value())
                continue;
            // ADate of 0 means no limit; otherwise just the day is compared.
            if (ADate != 0 && DateOf(ACashbox->CurrentDateTime()) != DateOf(ADate))
                continue;
            const int mode = ACashbox->CashMode()->IsNull() ? cmCash : ACashbox->CashMode()->Value();
            // Here everything but cash and card is put with the transfers.
            const int group = mode == cmCash ? 0 : mode == cmCard ? 1 : 2;
            const TMoney money = ACashbox->Money()->IsNull() ? TMoney() : ACashbox->Money()->Value();
            if (money > TMoney()) {
                income[group] += money;
                ++incomeCount[group];
            } else if (money < TMoney()) {
                // Subtracting the negative amount keeps the expense positive: -200 is stored as
                // 200. A zero or empty amount counts in neither direction.
                expense[group] -= money;
                ++expenseCount[group];
            }
        }
    }
    TMoney cash, fromExam, diff;
    // Covers more than the shown records: neither their list nor ADate is passed to it.
    ACashbox->TotalCash(nullptr, cash, fromExam, diff);
    TCashboxPrintTexts texts;
    if (AExamModule)
        texts.Cash = CtMoneyText(fromExam) + QStringLiteral(" в кассе на данный момент.") +
                     QStringLiteral("\r\n") +
                     QStringLiteral("Указанная сумма подсчитана с последней сверки и не включает "
                                    "оплаты банковскими картами и безналичные переводы. Сквозная "
                                    "сумма: ") +
                     CtMoneyText(cash) + QStringLiteral("\r\n") +
                     QStringLiteral("Сумма за смену (разница с последней сверки): ") +
                     CtMoneyText(diff);
    else
        texts.Cash = CtMoneyText(fromExam) + QStringLiteral(" в кассе на данный момент.") +
                     QStringLiteral("\r\n") +
                     QStringLiteral("Указанная сумма не включает оплаты банковскими картами и "
                                    "безналичные переводы.");
    texts.Heading = QStringLiteral("Итоги по выведенным записям:");
    TMoney net;
    for (int i = 0; i < 3; ++i)
        net += income[i] - expense[i];
    texts.Summ = QStringLiteral("Сумма: ") + CtMoneyText(net);
    const QString prefixes[3] = {QStringLiteral("Наличными: "),
                                 QStringLiteral("Банковскими картами: "),
                                 QStringLiteral("Безналичными переводами: ")};
    // Income of 500 in 2 payments and expense of 200 in 1 give 300 up front, then 500 for 2 and
    // 200 for 1.
    for (int i = 0; i < 3; ++i)
        texts.Lines[i] = prefixes[i] + CtMoneyText(income[i] - expense[i]) +
                         QStringLiteral(" (приход ") + CtMoneyText(income[i]) +
                         QStringLiteral(" за ") + QString::number(incomeCount[i]) +
                         QStringLiteral(" операций, расход ") + CtMoneyText(expense[i]) +
                         QStringLiteral(" за ") + QString::number(expenseCount[i]) +
                         QStringLiteral(" операций).");
    return texts;
}

// ---------------------------------------------------------------- payments of sources

TCashboxPaymentsTableRows CashboxPaymentsTableRows(TCashboxTable *ACashbox,
                                                   TTlmCustomRefField *AFindField,
                                                   const TIDs &AIDs, TMoney ASumm)
{
    TCashboxPaymentsTableRows result;
    TTlmDateTimeFields *moment = ACashbox->CreateDateTime();
    // The rows below use the same four columns, and PrintCashboxPaymentsTable counts on the amount
    // being the third.
    result.Header = {moment->Date()->Caption(), moment->Time()->Caption(),
                     ACashbox->Money()->Caption(), ACashbox->CashMode()->Caption()};
    TTableReadLock lock(ACashbox);
    struct TFound {
        QString Key;
        qint32 Row;
    };
    QList<TFound> found;
    TMoney rest = ASumm;
    for (qint32 row : CashboxSourceIndex().Rows(ACashbox, AFindField, AIDs)) {
        ACashbox->SetCurrentRecordIndex(row);
        // Fixed width with the largest unit first, so comparing the texts compares the moments,
        // down to the second.
        found << TFound{QDateTimeFromDateTime(ACashbox->CurrentDateTime())
                            .toString(QStringLiteral("yyyyMMddHHmmss")),
                        row};
        if (!ACashbox->Money()->IsNull())
            rest -= ACashbox->Money()->Value();
    }
    // Payments of the same second keep the order in which the index gave them.
    std::stable_sort(found.begin(), found.end(),
                     [](const TFound &A, const TFound &B) { return A.Key < B.Key; });
    // 1000 asked and payments of 600 and 300 leave 100. An excess shows as well: 1200 paid leaves
    // -200. A negative payment raises the rest.
    result.HasRest = rest != TMoney();
    result.Rest = rest;
    for (const TFound &f : found) {
        ACashbox->SetCurrentRecordIndex(f.Row);
        result.Rows << QStringList{moment->Date()->AsDisplayText(), moment->Time()->AsDisplayText(),
                                   ACashbox->Money()->AsDisplayText(),
                                   ACashbox->CashMode()->AsDisplayText()};
    }
    return result;
}

#pragma once
// The cash count and the shift totals without a window: the shift's window of
// time, the sums of the cash box's movements by way of payment, operation and
// subtype, the list of the movements, the macros of the printed totals, the
// texts printed under the cash box's grid, the table of an order's payments
// for documents, and the recording of a cash count.
//
//   TCashboxTotals totals;
//   totals.Update(CashboxShift(1, "09:00", 0, "09:00", LocalDateToday()));
//   totals.ByOperation()   // one row per operation actual today, then "none"
#include "base/values/cuDateTime.h"
#include "base/values/cuID.h"
#include "base/values/cuMoney.h"
#include "engine/tables/unTlmTable.h"

#include <QString>
#include <QStringList>

#include <memory>

class TCashboxTable;
class TMacros;
class TPaymentsFormTable;
class TTlmCurrencyField;

// ---- the shift

struct TCashboxShift {
    TDateTime From = 0;
    TDateTime To = 0; // exclusive
};
// Days: 0 "Сегодня", 1 "Вчера". A time that does not read as "hh:nn" counts
// as 00:00.
TCashboxShift CashboxShift(int AFromDay, const QString &AFromTime, int AToDay,
                           const QString &AToTime, TDateTime AToday);
// The program-wide settings of the shift's times ("Settings" section,
// "CashboxTotalsTimeFrom" and "CashboxTotalsTimeTo", "09:00" by default).
QString CashboxTotalsTimeSetting(bool AFrom);
void StoreCashboxTotalsTimeSetting(bool AFrom, const QString &AValue);

// ---- the report tables

enum TCashboxReportKind { crkByOperation, crkBySubtype };

// A row per operation (or subtype) with income, expense and results by way of
// payment. The totals and results are computed from the six sums and stay
// empty while all of their inputs are.
class TCashboxReportTable : public TTlmTable
{
public:
    explicit TCashboxReportTable(TCashboxReportKind AKind);
    QString ClassName() const override { return QStringLiteral("TCustomCashboxReportTable"); }

    TTlmRefField *Key() const { return FKey; }
    // "CashIn", "CardIn", "InvoiceIn", "TotalIn", "CashOut", "CardOut",
    // "InvoiceOut", "TotalOut", "CashResult", "CardResult", "InvoiceResult",
    // "TotalResult".
    TTlmCurrencyField *Money(int AIndex) const { return FMoney[AIndex]; }
    TTlmCurrencyField *MoneyByName(const QString &AName) const;
    // The results of the current record from its six sums.
    void CurrentCalcResults();

protected:
    void CreateFields() override;

private:
    TCashboxReportKind FKind;
    TTlmRefField *FKey = nullptr;
    TTlmCurrencyField *FMoney[12] = {};
};

// ---- the totals

// Counts and sums of the listed movements by group, as the printed totals
// give them: cash (mode 0 and every mode but card and transfer), card,
// transfer.
struct TCashboxTotalsGroups {
    int Count[3] = {};
    TMoney Summ[3];
    int TotalCount() const { return Count[0] + Count[1] + Count[2]; }
    TMoney TotalSumm() const { return Summ[0] + Summ[1] + Summ[2]; }
};

class TCashboxTotals
{
public:
    TCashboxTotals();
    ~TCashboxTotals();
    TCashboxTotals(const TCashboxTotals &) = delete;
    TCashboxTotals &operator=(const TCashboxTotals &) = delete;

    // Recomputes everything for the shift.
    void Update(const TCashboxShift &AShift);
    const TCashboxShift &Shift() const { return FShift; }
    // The cash since the last cash count (as Update found it).
    TMoney CashFromLastExam() const { return FCashFromLastExam; }

    TPaymentsFormTable *Payments() const { return FPayments.get(); }
    TCashboxReportTable *ByOperation() const { return FByOperation.get(); }
    TCashboxReportTable *BySubtype() const { return FBySubtype.get(); }

    TCashboxTotalsGroups Groups() const;
    // The macros of the printed totals.
    void FillMacros(TMacros *AMacros) const;

private:
    TCashboxShift FShift;
    TMoney FCashFromLastExam;
    std::unique_ptr<TPaymentsFormTable> FPayments;
    std::unique_ptr<TCashboxReportTable> FByOperation;
    std::unique_ptr<TCashboxReportTable> FBySubtype;
};

// ---- the cash count

// Records a cash count: the counted amount (ATyped, when AOther) or the
// expected one; raises "Сумма не должна быть отрицательной" for a negative
// typed amount and the number error of a text that is no amount.
void CashboxRecordExam(TCashboxTable *ACashbox, bool AOther, const QString &ATyped,
                       const QString &AComment, TMoney AExpected);

// ---- texts printed under the cash box's grid

// The totals of the shown records (cash counts skipped; with a date, only
// that day's): the cash text (with line breaks), the heading, "Сумма: ..."
// and the lines of cash, card and transfers (every other mode).
struct TCashboxPrintTexts {
    QString Cash;
    QString Heading;
    QString Summ;
    QString Lines[3];
    // As the word document gets them: paragraphs, empty ones between.
    QStringList WordParagraphs() const;
    // As the spreadsheet gets them: six rows, line breaks as blanks.
    QStringList ExcelRows() const;
};
TCashboxPrintTexts CashboxPrintTexts(TCashboxTable *ACashbox, const TIDs &AShownRecords,
                                     TDateTime ADate, bool AExamModule);

// ---- the payments of sources as a document table

// The rows of a document table of the cash box's payments of the sources: a
// header of the creation date, time, amount and way-of-payment captions, a
// first row for the rest of ASumm not found in the cash box ("(в кассе
// отсутствует запись об оплате)"), then one row per payment in date and time
// order.
struct TCashboxPaymentsTableRows {
    QStringList Header;
    bool HasRest = false;
    TMoney Rest;
    QList<QStringList> Rows;
};
TCashboxPaymentsTableRows CashboxPaymentsTableRows(TCashboxTable *ACashbox,
                                                   TTlmCustomRefField *AFindField,
                                                   const TIDs &AIDs, TMoney ASumm);

#pragma once
// The cash-box tables of the analytics page "Касса": the movements of a
// period summed by payment kind (cash, bank card, cashless transfer) and
// direction, grouped by shift day, by shift day and operation, by shift day
// and operation subtype, by operation and by subtype. A shift day starts at
// the time of day the user gives, so late takings count to the day before.
// In the namespace Analytics (other report units have a cash-box report
// base of the same name).
//
//   Analytics::TCashboxReportTables tables;   // the five, made independent
//   Analytics::FillCashboxReport(tables, 8.0 / 24, {first, last});
#include "reports/unReportTables.h"

#include <memory>

class TTlmDateField;

namespace Analytics
{

// The income, expense and result money of a row by payment kind; the key
// fields of a descendant come first.
class TCustomCashboxReportTable : public TTlmReportTable
{
public:
    QString ClassName() const override { return QStringLiteral("TCustomCashboxReportTable"); }

    TTlmCurrencyField *CashIn() const { return FCashIn; }
    TTlmCurrencyField *CardIn() const { return FCardIn; }
    TTlmCurrencyField *InvoiceIn() const { return FInvoiceIn; }
    TTlmCurrencyField *TotalIn() const { return FTotalIn; }
    TTlmCurrencyField *CashOut() const { return FCashOut; }
    TTlmCurrencyField *CardOut() const { return FCardOut; }
    TTlmCurrencyField *InvoiceOut() const { return FInvoiceOut; }
    TTlmCurrencyField *TotalOut() const { return FTotalOut; }
    TTlmCurrencyField *CashResult() const { return FCashResult; }
    TTlmCurrencyField *CardResult() const { return FCardResult; }
    TTlmCurrencyField *InvoiceResult() const { return FInvoiceResult; }
    TTlmCurrencyField *TotalResult() const { return FTotalResult; }
    // The income field of a payment kind (0 cash, 1 transfer, 2 card).
    TTlmCurrencyField *InField(int ACashMode) const;
    TTlmCurrencyField *OutField(int ACashMode) const;

protected:
    void CreateFields() override;
    virtual void CreateKeyFields() {}

private:
    TTlmCurrencyField *FCashIn = nullptr;
    TTlmCurrencyField *FCardIn = nullptr;
    TTlmCurrencyField *FInvoiceIn = nullptr;
    TTlmCurrencyField *FTotalIn = nullptr;
    TTlmCurrencyField *FCashOut = nullptr;
    TTlmCurrencyField *FCardOut = nullptr;
    TTlmCurrencyField *FInvoiceOut = nullptr;
    TTlmCurrencyField *FTotalOut = nullptr;
    TTlmCurrencyField *FCashResult = nullptr;
    TTlmCurrencyField *FCardResult = nullptr;
    TTlmCurrencyField *FInvoiceResult = nullptr;
    TTlmCurrencyField *FTotalResult = nullptr;
};

class TCustomCashboxReportByDateTable : public TCustomCashboxReportTable
{
public:
    QString ClassName() const override { return QStringLiteral("TCustomCashboxReportByDateTable"); }
    TTlmDateField *Date() const { return FDate; }

protected:
    void CreateKeyFields() override;

private:
    TTlmDateField *FDate = nullptr;
};

class TCashboxReportByDateTable : public TCustomCashboxReportByDateTable
{
public:
    QString ClassName() const override { return QStringLiteral("TCashboxReportByDateTable"); }

protected:
    void Create() override;
};

class TCashboxReportByDateByOperationTable : public TCustomCashboxReportByDateTable
{
public:
    QString ClassName() const override
    {
        return QStringLiteral("TCashboxReportByDateByOperationTable");
    }
    const TLookupOrRef &Operation() const { return FOperation; }

protected:
    void Create() override;
    void CreateKeyFields() override;

private:
    TLookupOrRef FOperation;
};

class TCashboxReportByDateBySubtypeTable : public TCustomCashboxReportByDateTable
{
public:
    QString ClassName() const override
    {
        return QStringLiteral("TCashboxReportByDateBySubtypeTable");
    }
    const TLookupOrRef &Subtype() const { return FSubtype; }

protected:
    void Create() override;
    void CreateKeyFields() override;

private:
    TLookupOrRef FSubtype;
};

class TCashboxReportByOperationTable : public TCustomCashboxReportTable
{
public:
    QString ClassName() const override { return QStringLiteral("TCashboxReportByOperationTable"); }
    const TLookupOrRef &Operation() const { return FOperation; }

protected:
    void Create() override;
    void CreateKeyFields() override;

private:
    TLookupOrRef FOperation;
};

class TCashboxReportBySubtypeTable : public TCustomCashboxReportTable
{
public:
    QString ClassName() const override { return QStringLiteral("TCashboxReportBySubtypeTable"); }
    const TLookupOrRef &Subtype() const { return FSubtype; }

protected:
    void Create() override;
    void CreateKeyFields() override;

private:
    TLookupOrRef FSubtype;
};

// The five tables of the page, made independent on construction.
struct TCashboxReportTables {
    TCashboxReportTables();
    ~TCashboxReportTables();
    std::unique_ptr<TCashboxReportByDateTable> ByDate;
    std::unique_ptr<TCashboxReportByDateByOperationTable> ByDateByOperation;
    std::unique_ptr<TCashboxReportByDateBySubtypeTable> ByDateBySubtype;
    std::unique_ptr<TCashboxReportByOperationTable> ByOperation;
    std::unique_ptr<TCashboxReportBySubtypeTable> BySubtype;
};

// The moments a period of shift days covers: from its first day at the
// shift start up to, not including, the shift start after its last day
// (open ends stay 0).
TDateTimePeriod CashboxShiftMoments(TDateTime AShiftStart, const TDatePeriod &APeriod);
// The shift day of a moment: its date, a day earlier before the shift start.
TDateTime CashboxShiftDay(TDateTime AMoment, TDateTime AShiftStart);

// Clears and fills the five tables from the movements of the cash box in
// the shift days of the period. The operation and subtype tables get a row
// per operation and subtype actual in the period and one without; a
// movement with several subtypes adds its whole amount under each. False
// when the progress was cancelled (what was added stays).
bool FillCashboxReport(TCashboxReportTables &ATables, TDateTime AShiftStart,
                       const TDatePeriod &APeriod);

} // namespace Analytics

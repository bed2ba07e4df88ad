#pragma once
// The cash-box and budget reports ("Касса", "Бюджет"): money in and out by
// payment kind (cash, bank card, cashless transfer) per date step with the
// opening and closing balances of each step, per operation, per operation
// subtype, and as an operation-by-subtype matrix. The same classes read the
// cash box or, in their budget descendants, the budget.
//
// A record counts by the date of its creation. The opening balance of the
// first row is all money before the report's start (before the first row
// when the period has no start); the cash box's cash counts stay out of it.
// Rows after today get no balances. The operation and subtype tables take
// their balances from the page's date table (ICashboxReportPage), which is
// built first.
#include "reports/unReportStepRows.h"
#include "reports/unReportTables.h"

#include <array>
#include <optional>
#include <vector>

class TCustomCashboxTable;
class TCashboxReportByDateTable;
class TTlmDateField;

// Payment kinds in the order of the report's columns.
enum TCashboxPayKind { cpkCash, cpkCard, cpkInvoice };
// The column kind of a record's CashMode (0 cash, 1 cashless, 2 card); -1
// for other ways of payment.
int CashboxPayKind(int ACashMode);

// What the operation and subtype tables read of their page: the date table
// the page built before them (nullptr when there is none).
class ICashboxReportPage
{
public:
    virtual ~ICashboxReportPage() = default;
    virtual TCashboxReportByDateTable *CashboxDateTable() const = 0;
};

// The records of a money table a drill-down shows: created within the period
// (open ends unbounded); incoming (money above 0) and outgoing (below 0) as
// asked; with ASubtype only those of that subtype (without subtypes for the
// empty one), with AOperation likewise.
TIDs MoneyOperationIDs(TCustomCashboxTable *AMoney, const TDatePeriod &APeriod, bool AIncoming,
                       bool AOutgoing, const std::optional<TID> &ASubtype,
                       const std::optional<TID> &AOperation);

// In, out and result per payment kind, with their totals.
class TCustomCashboxReportTable : public TTlmReportTable
{
public:
    QString ClassName() const override { return QStringLiteral("TCustomCashboxReportTable"); }

    TTlmCurrencyField *In(int AKind) const { return FIn[size_t(AKind)]; }
    TTlmCurrencyField *Out(int AKind) const { return FOut[size_t(AKind)]; }
    TTlmCurrencyField *Result(int AKind) const { return FResult[size_t(AKind)]; }
    TTlmCurrencyField *TotalIn() const { return FTotalIn; }
    TTlmCurrencyField *TotalOut() const { return FTotalOut; }
    TTlmCurrencyField *TotalResult() const { return FTotalResult; }

    // The cash box here; the budget in the budget descendants (nullptr when
    // missing or off).
    virtual TCustomCashboxTable *GetMoneyTable() const;

protected:
    void CreateFields() override;
    // Walks the counted records (AddMoney on each) and writes the sums.
    void DoBuild() override;
    // Adds the current record of the money table to its row(s) by AddToRow.
    virtual void AddMoney(TCustomCashboxTable *AMoney) = 0;
    virtual void CreateKeyFields() = 0;
    // A signed amount into the in/out pair of its kind on a row.
    void AddToRow(qint32 ARow, int ACashMode, TMoney AMoney);
    // Whether a record counts in the report period.
    bool Counts(TDateTime ADate) const;

private:
    struct TSums {
        std::array<TMoney, 3> In{}, Out{};
        std::array<bool, 3> HasIn{}, HasOut{};
    };
    std::array<TTlmCurrencyField *, 3> FIn{}, FOut{}, FResult{};
    TTlmCurrencyField *FTotalIn = nullptr;
    TTlmCurrencyField *FTotalOut = nullptr;
    TTlmCurrencyField *FTotalResult = nullptr;
    std::vector<TSums> FSums;
};

class TCashboxReportByDateTable : public TCustomCashboxReportTable
{
public:
    QString ClassName() const override { return QStringLiteral("TCashboxReportByDateTable"); }

    TTlmDateField *Date() const { return FDate; }
    TTlmCurrencyField *Start(int AKind) const { return FStart[size_t(AKind)]; }
    TTlmCurrencyField *Finish(int AKind) const { return FFinish[size_t(AKind)]; }
    TTlmCurrencyField *StartTotal() const { return FStartTotal; }
    TTlmCurrencyField *FinishTotal() const { return FFinishTotal; }
    // The span of dates the last build saw, widened by the report period.
    const TDatePeriod &ProcessedPeriod() const { return FRows.Processed(); }
    // Money by operation and by subtype (the empty key: without subtypes)
    // before the first balanced row, and that plus the report period's.
    const QHash<TID, TMoney> &StartByOperations() const { return FStartByOperations; }
    const QHash<TID, TMoney> &FinishByOperations() const { return FFinishByOperations; }
    const QHash<TID, TMoney> &StartBySubtypes() const { return FStartBySubtypes; }
    const QHash<TID, TMoney> &FinishBySubtypes() const { return FFinishBySubtypes; }

protected:
    void Create() override;
    void CreateFields() override;
    void CreateKeyFields() override;
    void DoBuild() override;
    void AddMoney(TCustomCashboxTable *AMoney) override;

private:
    void SetBalances();

    TTlmDateField *FDate = nullptr;
    std::array<TTlmCurrencyField *, 3> FStart{}, FFinish{};
    TTlmCurrencyField *FStartTotal = nullptr;
    TTlmCurrencyField *FFinishTotal = nullptr;
    TReportStepRows FRows{this};
    QHash<TID, TMoney> FStartByOperations, FFinishByOperations;
    QHash<TID, TMoney> FStartBySubtypes, FFinishBySubtypes;
};

// Rows keyed by one reference, with the opening and closing totals the
// page's date table keeps for their keys.
class TCustomCashboxKeyReportTable : public TCustomCashboxReportTable
{
public:
    QString ClassName() const override { return QStringLiteral("TCustomCashboxKeyReportTable"); }
    TTlmCurrencyField *StartTotal() const { return FStartTotal; }
    TTlmCurrencyField *FinishTotal() const { return FFinishTotal; }

protected:
    void CreateFields() override;
    void DoBuild() override;
    // The key's reference field.
    virtual TTlmRefField *KeyField() const = 0;
    // The keys that get a row even without money in the period.
    virtual TIDs ActualKeys() const = 0;
    // The date table's totals for the keys.
    virtual const QHash<TID, TMoney> &StartTotals(TCashboxReportByDateTable *ADates) const = 0;
    virtual const QHash<TID, TMoney> &FinishTotals(TCashboxReportByDateTable *ADates) const = 0;
    // The row of a key, appended when missing.
    qint32 KeyRow(const TID &AKey);

private:
    TTlmCurrencyField *FStartTotal = nullptr;
    TTlmCurrencyField *FFinishTotal = nullptr;
    QHash<TID, qint32> FKeyRows;
};

class TCashboxReportByOperationTable : public TCustomCashboxKeyReportTable
{
public:
    QString ClassName() const override { return QStringLiteral("TCashboxReportByOperationTable"); }
    const TLookupOrRef &Operation() const { return FOperation; }

protected:
    void Create() override;
    void CreateKeyFields() override;
    void AddMoney(TCustomCashboxTable *AMoney) override;
    TTlmRefField *KeyField() const override { return FOperation.ID; }
    TIDs ActualKeys() const override;
    const QHash<TID, TMoney> &StartTotals(TCashboxReportByDateTable *ADates) const override;
    const QHash<TID, TMoney> &FinishTotals(TCashboxReportByDateTable *ADates) const override;

private:
    TLookupOrRef FOperation;
};

class TCashboxReportBySubtypeTable : public TCustomCashboxKeyReportTable
{
public:
    QString ClassName() const override { return QStringLiteral("TCashboxReportBySubtypeTable"); }
    const TLookupOrRef &Subtype() const { return FSubtype; }

protected:
    void Create() override;
    void CreateKeyFields() override;
    void AddMoney(TCustomCashboxTable *AMoney) override;
    TTlmRefField *KeyField() const override { return FSubtype.ID; }
    TIDs ActualKeys() const override;
    const QHash<TID, TMoney> &StartTotals(TCashboxReportByDateTable *ADates) const override;
    const QHash<TID, TMoney> &FinishTotals(TCashboxReportByDateTable *ADates) const override;

private:
    TLookupOrRef FSubtype;
};

// One row per operation, one column group (in, out, result) for the money
// without subtypes and one per subtype actual today, by name.
class TCashboxOperationOnSubtypesReportTable : public TTlmReportTable
{
public:
    QString ClassName() const override
    {
        return QStringLiteral("TCashboxOperationOnSubtypesReportTable");
    }
    const TLookupOrRef &Operation() const { return FOperation; }
    // The subtypes of the column groups, the empty one first.
    const TIDs &GroupSubtypes() const { return FGroupSubtypes; }
    // A group's fields (nullptr when the subtype has no group).
    TTlmCurrencyField *SubtypeIn(const TID &ASubtype) const { return GroupField(FSubtypeIn, ASubtype); }
    TTlmCurrencyField *SubtypeOut(const TID &ASubtype) const
    {
        return GroupField(FSubtypeOut, ASubtype);
    }
    TTlmCurrencyField *SubtypeResult(const TID &ASubtype) const
    {
        return GroupField(FSubtypeResult, ASubtype);
    }
    virtual TCustomCashboxTable *GetMoneyTable() const;

protected:
    void Create() override;
    void CreateFields() override;
    void DoBuild() override;

private:
    TTlmCurrencyField *GroupField(const QList<TTlmCurrencyField *> &AFields,
                                  const TID &ASubtype) const;

    TLookupOrRef FOperation;
    TIDs FGroupSubtypes;
    QHash<TID, int> FGroups;
    QList<TTlmCurrencyField *> FSubtypeIn, FSubtypeOut, FSubtypeResult;
};

// The budget's tables: the same over the budget.
class TBudgetReportByDateTable : public TCashboxReportByDateTable
{
public:
    QString ClassName() const override { return QStringLiteral("TBudgetReportByDateTable"); }
    TCustomCashboxTable *GetMoneyTable() const override;
};

class TBudgetReportByOperationTable : public TCashboxReportByOperationTable
{
public:
    QString ClassName() const override { return QStringLiteral("TBudgetReportByOperationTable"); }
    TCustomCashboxTable *GetMoneyTable() const override;
};

class TBudgetReportBySubtypeTable : public TCashboxReportBySubtypeTable
{
public:
    QString ClassName() const override { return QStringLiteral("TBudgetReportBySubtypeTable"); }
    TCustomCashboxTable *GetMoneyTable() const override;
};

class TBudgetOperationOnSubtypesReportTable : public TCashboxOperationOnSubtypesReportTable
{
public:
    QString ClassName() const override
    {
        return QStringLiteral("TBudgetOperationOnSubtypesReportTable");
    }
    TCustomCashboxTable *GetMoneyTable() const override;
};

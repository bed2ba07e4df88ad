#pragma once
// The expenses report ("Расходы"): the expenses of every expense table of
// the database (general, of items, of advertising campaigns) summed by date
// step and by expense type, and listed one by one. An expense counts by the
// day of its date and time; the time of day plays no part.
#include "reports/unReportStepRows.h"
#include "reports/unReportTables.h"

class TTlmDateField;

class TCustomExpensesReportTable : public TTlmReportTable
{
public:
    QString ClassName() const override { return QStringLiteral("TCustomExpensesReportTable"); }
    TTlmCurrencyField *Amount() const { return FAmount; }

protected:
    void CreateFields() override;
    void DoBuild() override;
    // The key fields, first of all; none here.
    virtual void CreateKeyFields() {}
    // The row an expense of the type and date belongs to, current and in
    // edit or being appended.
    virtual void LocateRow(const TID &AType, TDateTime ADate) = 0;
    // The expense-type key (shown by name when the table is there).
    TLookupOrRef AddExpenseTypeField(TTlmFieldOptions AOptions);

private:
    TTlmCurrencyField *FAmount = nullptr;
};

class TExpensesByDateReportTable : public TCustomExpensesReportTable
{
public:
    QString ClassName() const override { return QStringLiteral("TExpensesByDateReportTable"); }
    TTlmDateField *Date() const { return FDate; }

protected:
    void Create() override;
    void CreateKeyFields() override;
    void DoBuild() override;
    void LocateRow(const TID &AType, TDateTime ADate) override;

private:
    TTlmDateField *FDate = nullptr;
    TReportStepRows FRows{this};
};

class TExpensesByTypeReportTable : public TCustomExpensesReportTable
{
public:
    QString ClassName() const override { return QStringLiteral("TExpensesByTypeReportTable"); }
    const TLookupOrRef &ExpenseType() const { return FExpenseType; }

protected:
    void Create() override;
    void CreateKeyFields() override;
    void DoBuild() override;
    void LocateRow(const TID &AType, TDateTime ADate) override;

private:
    TLookupOrRef FExpenseType;
    QHash<TID, qint32> FRows;
};

class TAllExpensesReportTable : public TCustomExpensesReportTable
{
public:
    QString ClassName() const override { return QStringLiteral("TAllExpensesReportTable"); }
    TTlmDateField *Date() const { return FDate; }
    const TLookupOrRef &ExpenseType() const { return FExpenseType; }

protected:
    void Create() override;
    void CreateKeyFields() override;
    void LocateRow(const TID &AType, TDateTime ADate) override;

private:
    TTlmDateField *FDate = nullptr;
    TLookupOrRef FExpenseType;
};

#pragma once
// Intermediate table classes that many tables derive from:
// - TTlmTableWithPeriodRecords: records valid from a date to a date
//   ("ActualFrom", "ActualTo") with a comment ("Notes"); the class's own
//   fields come between them (CreateGeneralFields).
// - TTlmTableWithNamedPeriodRecords: the same with a "Name", sorted by it.
// - TCustomTaxTable: rule rows that compute a value for a record of another
//   table (the links table) by formulas: a condition that weighs whether the
//   row applies, a result and an optional text explaining the calculation.
// - TTlmReportTable: an in-memory table a report builds for a date, periods
//   and a period step.
// And GetMinDataFileDate, the earliest data-file date of a table's records.
#include "base/values/cuPeriods.h"
#include "engine/tables/unTlmTable.h"

class QObject;
class TTlmEnumField;

class TTlmTableWithPeriodRecords : public TTlmTable
{
public:
    QString ClassName() const override { return QStringLiteral("TTlmTableWithPeriodRecords"); }

protected:
    // "ActualFrom" and "ActualTo", then CreateGeneralFields, then "Notes".
    void CreateFields() override;
    // The class's own fields; empty here.
    virtual void CreateGeneralFields() {}
};

class TTlmTableWithNamedPeriodRecords : public TTlmTableWithPeriodRecords
{
public:
    QString ClassName() const override { return QStringLiteral("TTlmTableWithNamedPeriodRecords"); }

protected:
    // "Name", the default sort order.
    void CreateGeneralFields() override;
};

class TTlmFormulaField;

class TCustomTaxTable : public TTlmTableWithPeriodRecords
{
public:
    TCustomTaxTable();
    QString ClassName() const override { return QStringLiteral("TCustomTaxTable"); }

    TTlmDateField *ExecuteFrom() const { return FExecuteFrom; }
    TTlmDateField *ExecuteTo() const { return FExecuteTo; }
    TTlmEnumField *ExecutePeriodMode() const { return FExecutePeriodMode; }
    TTlmFormulaField *ConditionFormula() const { return FConditionFormula; }
    TTlmFormulaField *ResultFormula() const { return FResultFormula; }
    TTlmFormulaField *ResultDetailsFormula() const { return FResultDetailsFormula; }
    TTlmField *ExecuteWeekDays() const { return FExecuteWeekDays; }

    // The weight of the current row for the links table's current record: the
    // condition formula's value as an integer (Booleans 1 and 0); 0 means the
    // row does not apply. A formula that cannot be parsed or linked, or fails
    // while calculating, is logged and gives 0; other errors are raised.
    int CurrentConditionMet(TTlmFieldHostTable *ALinksTable);
    // The result formula's value as a number rounded to two decimals (null
    // without a value or on a formula error, which is logged); with ADetails
    // also the details formula's text when that formula is set.
    void CurrentCalcResult(TTlmFieldHostTable *ALinksTable, TVariant &AResult,
                           QString *ADetails = nullptr);
    // False without a result formula; otherwise the result for the record of
    // the links table with that identifier (null when it is not found).
    bool CalcResultForRecord(TTlmTable *ALinksTable, const TID &AID, TVariant &AResult,
                             QString *ADetails = nullptr);

protected:
    void CreateGeneralFields() override;
    // Empty; called in this order by CreateGeneralFields.
    virtual void CreateConditionFields() {}
    virtual void CreateResultFields() {}
    // "ConditionFormula".
    void AddConditionFormulaField(TTlmFieldHostTable *ALinksTable);
    // "Formula" and, with AWithDetails, "ResultDetailsFormula".
    void AddResultFormulaFields(TTlmFieldHostTable *ALinksTable, bool AWithDetails);

    void BeforeAddActualFromField(QString &ACaption, TTlmFieldOptions &AOptions) override;
    void BeforeAddActualToField(QString &ACaption, TTlmFieldOptions &AOptions) override;

    TTlmDateField *FExecuteFrom = nullptr;
    TTlmDateField *FExecuteTo = nullptr;
    TTlmEnumField *FExecutePeriodMode = nullptr;
    TTlmFormulaField *FConditionFormula = nullptr;
    TTlmFormulaField *FResultFormula = nullptr;
    TTlmFormulaField *FResultDetailsFormula = nullptr;
    TTlmField *FExecuteWeekDays = nullptr;
};

// The step of a report's periods.
enum TReportPeriodStep { rpsDay, rpsWeek, rpsMonth, rpsQuarter, rpsHalfYear, rpsYear };

class TTlmReportTable : public TTlmTable
{
public:
    QString ClassName() const override { return QStringLiteral("TTlmReportTable"); }

    // An independent table owned by a report window part; usually with
    // etoNoCancel, so that building writes no transaction.
    void CreateIndependentEx(QObject *AReportSubForm, TTlmTableOptions AOptions);
    QObject *ReportSubForm() const { return FReportSubForm; }

    // Clears the table and fills it (DoBuild) inside one update.
    void Build();
    // The start of the step that holds the date (day: the date itself).
    TDateTime DateToStepDate(TDateTime ADate) const;
    // The date one step later (months keep the day where the month allows).
    TDateTime IncDateByPeriodStep(TDateTime ADate) const;

    TDateTime FOnDate = 0;
    QString FOnTime;
    TDatePeriod FOnPeriod;
    TDatePeriod FOnCreatePeriod;
    TDatePeriod FOnExecutePeriod;
    TReportPeriodStep FPeriodStep = rpsDay;

protected:
    // Fills the table; empty here.
    virtual void DoBuild() {}
    // Called within the build's update once DoBuild returned (AFinished,
    // also after a cancelled walk) or threw (the exception goes on after
    // it): a table that gathered values in memory while filling writes them
    // here, or drops them; empty here.
    virtual void DoBuildEnd(bool /*AFinished*/) {}

private:
    QObject *FReportSubForm = nullptr;
};

// The smallest non-zero data-file date over the table's records in memory;
// 0 when there is none.
TDateTime GetMinDataFileDate(TTlmTable *ATable);

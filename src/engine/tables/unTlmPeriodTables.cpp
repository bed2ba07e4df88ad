/*
 * Builds the field sets of tables whose records hold for a period, works out the formulas of tax
 * rule rows, and runs a report's filling inside one update. Field creation passes down a chain:
 * CreateFields adds the dates, calls the virtual CreateGeneralFields and ends with the notes, so a
 * subclass's own fields land in between. The formula methods read the current row of the tax table
 * and the current record of the links table, so both must be positioned first; CalcResultForRecord
 * positions the links table itself. Formula errors end in the log and an empty result, while other
 * exceptions go on to the caller.
 */
#include "engine/tables/unTlmPeriodTables.h"

#include "base/process/cuLog.h"
#include "base/values/cuLocalization.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmFormulaField.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/tables/unTlmTableLocks.h"

#include <QDateTime>
#include <cmath>

namespace
{

constexpr TLocalizedString sConditionFormula{u"Condition formula", u"Формула условия"};
constexpr TLocalizedString sResultFormula{u"Result formula", u"Формула результата"};
constexpr TLocalizedString sResultDetailsFormula{u"Details text formula",
                                                 u"Формула формирования строки сведений"};

const QString ConditionLogName =
    QStringLiteral("TaxTable.CalcConditionFormulaValueForCurrentLinksTableRecord");
const QString ResultLogName =
    QStringLiteral("TaxTable.CalcResultFormulaValueForCurrentLinksTableRecord");
const QString DetailsLogName =
    QStringLiteral("TaxTable.CalcResultDetailsFormulaValueForCurrentLinksTableRecord");

// The value of the formula in AField's current text against the links
// table's current record; false (logged) when it cannot be parsed, linked or
// calculated. Errors that are not formula errors pass on.
bool CalcFormulaField(TTlmFormulaField *AField, TTlmFieldHostTable *ALinksTable,
                      const QString &ALogName, TVariant &AValue)
{
    // An empty text means that no formula was given, so this way out writes nothing to the log.
    const QString text = AField->Value();
    if (text.isEmpty())
        return false;
    TTlmTableFormula *formula = AField->GetFormulaObject(ALinksTable);
    // Parse and link errors are kept in the formula object rather than thrown, so they have to be
    // asked for before CalcValue.
    if (!formula->ParseError().isEmpty() || !formula->LinkError().isEmpty()) {
        LogError(formula->Error());
        return false;
    }
    // AValue is assigned on success alone; after false it still holds what the caller put there.
    try {
        AValue = formula->CalcValue();
    } catch (const EFormula &E) {
        LogErrorEx(ALogName, E);
        return false;
    } catch (const std::exception &E) {
        LogException(E);
        throw;
    }
    return true;
}

} // namespace

// ---- TTlmTableWithPeriodRecords

void TTlmTableWithPeriodRecords::CreateFields()
{
    AddActualPeriodFields();
    CreateGeneralFields();
    AddNotesField();
}

void TTlmTableWithNamedPeriodRecords::CreateGeneralFields()
{
    TTlmTableWithPeriodRecords::CreateGeneralFields();
    TTlmStringField *name = AddNameField();
    // The sort needs the field object, so it is set after AddNameField has returned it.
    SetSortFieldsByDefault({name});
}

// ---- TCustomTaxTable

TCustomTaxTable::TCustomTaxTable()
{
    SetImageIndex(84);
}

void TCustomTaxTable::CreateGeneralFields()
{
    TTlmTableWithPeriodRecords::CreateGeneralFields();
    CreateConditionFields();
    CreateResultFields();
    SetSortFieldsByDefault({ActualFrom()});
}

void TCustomTaxTable::BeforeAddActualFromField(QString &ACaption, TTlmFieldOptions &AOptions)
{
    // AddActualPeriodField puts foHideByDefault into the options before it calls this hook; it is
    // taken out here, before the field is made from them.
    AOptions = AOptions - foHideByDefault + TTlmFieldOptions{foFilter, foShowInSelectForm};
}

void TCustomTaxTable::BeforeAddActualToField(QString &ACaption, TTlmFieldOptions &AOptions)
{
    AOptions = AOptions - foHideByDefault + foShowInSelectForm;
}

void TCustomTaxTable::AddConditionFormulaField(TTlmFieldHostTable *ALinksTable)
{
    FConditionFormula = AddFormulaField(this, QStringLiteral("ConditionFormula"),
                                        LoadLocalizedString(sConditionFormula), ALinksTable,
                                        {foWidthLonger, foUniFormWidthFull});
    FConditionFormula->SetDescription(QStringLiteral(
        "Если формула указана, то она должна возвращать число: вес соответствия этой записи "
        "условиям."));
}

void TCustomTaxTable::AddResultFormulaFields(TTlmFieldHostTable *ALinksTable, bool AWithDetails)
{
    FResultFormula =
        AddFormulaField(this, QStringLiteral("Formula"), LoadLocalizedString(sResultFormula),
                        ALinksTable, {foWidthLonger, foUniFormWidthFull});
    FResultFormula->SetDescription(QStringLiteral(
        "Если формула указана, то в качестве значения этой записи будет использоваться "
        "результат, возвращаемый этой формулой."));
    // Without details FResultDetailsFormula stays null, which CurrentCalcResult takes as "no
    // details wanted".
    if (!AWithDetails)
        return;
    FResultDetailsFormula = AddFormulaField(this, QStringLiteral("ResultDetailsFormula"),
                                            LoadLocalizedString(sResultDetailsFormula), ALinksTable,
                                            {foWidthLonger, foUniFormWidthFull});
    FResultDetailsFormula->SetDescription(QStringLiteral(
        "Формула, которая возвращает строку для поля \"Сведения\", чтобы можно было понять "
        "детали расчета. Например, ее результатом может быть строка \"1000+350*0.3\"."));
}

// A missing field, an empty condition text and a failed formula give the same 0, so a caller
// cannot tell them apart by the result.
int TCustomTaxTable::CurrentConditionMet(TTlmFieldHostTable *ALinksTable)
{
    TVariant value;
    if (!FConditionFormula ||
        !CalcFormulaField(FConditionFormula, ALinksTable, ConditionLogName, value))
        return 0;
    // The conversion happens after CalcFormulaField has returned, outside its handlers, so it
    // needs its own catch for a value that is not a number.
    try {
        return FaVarToInt(value);
    } catch (const EFormula &E) {
        LogErrorEx(ConditionLogName, E);
        return 0;
    }
}

void TCustomTaxTable::CurrentCalcResult(TTlmFieldHostTable *ALinksTable, TVariant &AResult,
                                        QString *ADetails)
{
    // The result is reset first, so each failure below leaves null and not the value of an earlier
    // row.
    AResult = TVariant();
    TVariant value;
    if (FResultFormula && CalcFormulaField(FResultFormula, ALinksTable, ResultLogName, value) &&
        !value.IsNull()) {
        try {
            // Rounds halves away from zero: 0.125 becomes 12.5, then 13, then 0.13, and -0.125
            // becomes -0.13.
            AResult = std::round(FaVarToFloat(value) * 100) / 100;
        } catch (const EFormula &E) {
            LogErrorEx(ResultLogName, E);
        }
    }
    // Without a details formula the caller's text is left untouched; with one it is cleared first,
    // so a failed calculation leaves it empty.
    if (!ADetails || !FResultDetailsFormula || FResultDetailsFormula->Value().isEmpty())
        return;
    ADetails->clear();
    if (CalcFormulaField(FResultDetailsFormula, ALinksTable, DetailsLogName, value))
        *ADetails = FaVarToStr(value);
}

bool TCustomTaxTable::CalcResultForRecord(TTlmTable *ALinksTable, const TID &AID, TVariant &AResult,
                                          QString *ADetails)
{
    // This reads the formula of the tax table's current row. False leaves AResult as it was,
    // whereas true with a null AResult means that there is a formula but no value.
    if (!FResultFormula || FResultFormula->Value().isEmpty())
        return false;
    AResult = TVariant();
    if (AID.isEmpty() || !ALinksTable)
        return true;
    // The lock spans both Locate and the calculation, because the formula reads whichever record
    // is current.
    TTableReadLock lock(ALinksTable);
    if (ALinksTable->Locate(AID))
        CurrentCalcResult(ALinksTable, AResult, ADetails);
    return true;
}

// ---- TTlmReportTable

void TTlmReportTable::CreateIndependentEx(QObject *AReportSubForm, TTlmTableOptions AOptions)
{
    // Set before the table is created, so that ReportSubForm already answers while
    // CreateIndependent runs.
    FReportSubForm = AReportSubForm;
    CreateIndependent(AOptions);
}

void TTlmReportTable::Build()
{
    BeginUpdate();
    try {
        Clear();
        // The inner try covers DoBuild alone: if DoBuildEnd(true) itself throws, it is not called
        // a second time with false. The outer one pairs BeginUpdate with EndUpdate on each way
        // out.
        try {
            DoBuild();
        } catch (...) {
            DoBuildEnd(false);
            throw;
        }
        DoBuildEnd(true);
    } catch (...) {
        EndUpdate(true);
        throw;
    }
    EndUpdate(true);
}

TDateTime TTlmReportTable::DateToStepDate(TDateTime ADate) const
{
    if (FPeriodStep == rpsDay)
        return ADate;
    const QDate date = QDateFromDate(ADate);
    switch (FPeriodStep) {
    case rpsWeek:
        // Qt counts Monday as 1, so a Wednesday (3) goes back two days to the Monday of its week.
        return DateFromQDate(date.addDays(1 - date.dayOfWeek()));
    case rpsMonth:
        return EncodeDate(date.year(), date.month(), 1);
    case rpsQuarter:
        // Integer division finds the quarter: August gives (8 - 1) / 3 = 2, then 2 * 3 + 1 = 7, so
        // July 1.
        return EncodeDate(date.year(), (date.month() - 1) / 3 * 3 + 1, 1);
    case rpsHalfYear:
        return EncodeDate(date.year(), date.month() <= 6 ? 1 : 7, 1);
    default:
        return EncodeDate(date.year(), 1, 1);
    }
}

TDateTime TTlmReportTable::IncDateByPeriodStep(TDateTime ADate) const
{
    // Applied to a date from DateToStepDate, this gives the start of the next step, so a report
    // can walk its periods with the two together.
    switch (FPeriodStep) {
    case rpsDay:
        return ADate + 1;
    case rpsWeek:
        return ADate + 7;
    case rpsMonth:
        return IncMonths(ADate, 1);
    case rpsQuarter:
        return IncMonths(ADate, 3);
    case rpsHalfYear:
        return IncMonths(ADate, 6);
    default:
        return IncMonths(ADate, 12);
    }
}

// ---- data-file dates

TDateTime GetMinDataFileDate(TTlmTable *ATable)
{
    TDateTime result = 0;
    ATable->ForEachRead(
        [&] {
            const TDateTime date = ATable->CurrentDataFileDate();
            // Zero stands for "nothing found yet", so the first dated record is taken whatever its
            // date, and records without a date are passed over.
            if (date != 0 && (result == 0 || date < result))
                result = date;
        },
        TTlmTableForEachOptions(feoNoSetWaitCursor));
    return result;
}

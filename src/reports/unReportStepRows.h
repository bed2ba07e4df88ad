#pragma once
// The rows of a report table keyed by the first date of their step (day,
// week, month…): a walk makes the row of a date's step current, widening the
// span of dates it saw; the completion widens that span by the report
// period's set ends and appends an empty row for every step of the span
// without one, so that a chart shows the gaps.
#include "base/values/cuPeriods.h"

#include <QHash>

class TTlmDateField;
class TTlmReportTable;

class TReportStepRows
{
public:
    explicit TReportStepRows(TTlmReportTable *ATable) : FTable(ATable) {}
    // The key field of the rows (set once the table's fields exist).
    void SetDateField(TTlmDateField *ADate) { FDate = ADate; }

    // Forgets the rows and the span (the table is cleared by its build).
    void Clear();
    // Widens the span of dates seen.
    void Widen(TDateTime ADate);
    // The row of the step holding ADate, appended (posted, with that step's
    // date) when missing; the span widens to ADate.
    qint32 Row(TDateTime ADate);
    // The row of the step holding ADate current and in edit, appended with
    // that step's date when missing; the span widens to ADate.
    void EditRow(TDateTime ADate);
    // Widens the span by the period's set ends (not by the report's bounds,
    // ReportMinDate and ReportMaxDate, which an empty end of the page's
    // period becomes: "Все данные" spans the data); when both ends of the
    // span are set, appends a posted row for every step date from the step
    // of its start to its finish that has none.
    void Complete(const TDatePeriod &APeriod);
    const TDatePeriod &Processed() const { return FProcessed; }
    // The row of a step date; -1 when there is none.
    qint32 RowOf(TDateTime AStepDate) const { return FRows.value(AStepDate, -1); }

private:
    TTlmReportTable *FTable;
    TTlmDateField *FDate = nullptr;
    TDatePeriod FProcessed;
    QHash<TDateTime, qint32> FRows;
};

/*
 * Keeps one row per date step, as a hash from step date to record index, together with the span of
 * dates met, where 0 means an unset end. A build calls Clear, then EditRow for each dated item,
 * then Complete to fill the gaps.
 */
#include "reports/unReportStepRows.h"

#include "engine/fields/unTlmDateFields.h"
#include "engine/tables/unTlmPeriodTables.h"
#include "reports/unReportTables.h"

void TReportStepRows::Clear()
{
    FProcessed = {};
    FRows.clear();
}

void TReportStepRows::Widen(TDateTime ADate)
{
    if (FProcessed.Start == 0 || ADate < FProcessed.Start)
        FProcessed.Start = ADate;
    if (FProcessed.Finish == 0 || ADate > FProcessed.Finish)
        FProcessed.Finish = ADate;
}

qint32 TReportStepRows::Row(TDateTime ADate)
{
    Widen(ADate);
    const TDateTime step = FTable->DateToStepDate(ADate);
    qint32 row = RowOf(step);
    if (row < 0) {
        FTable->Append();
        FDate->SetValue(step);
        FTable->Post();
        // Read after Post; later lookups of the step rely on this index.
        row = FTable->CurrentRecordIndex();
        FRows.insert(step, row);
    }
    return row;
}

void TReportStepRows::EditRow(TDateTime ADate)
{
    FTable->SetCurrentRecordIndex(Row(ADate));
    FTable->Edit();
}

void TReportStepRows::Complete(const TDatePeriod &APeriod)
{
    // The page's bounds of an empty end ("Все данные") stand for no end: the
    // span is then the data's own, not a hundred years of empty steps.
    const TDateTime start = APeriod.Start == ReportMinDate ? 0 : APeriod.Start;
    const TDateTime finish = APeriod.Finish == ReportMaxDate ? 0 : APeriod.Finish;
    if (start != 0 && (FProcessed.Start == 0 || start < FProcessed.Start))
        FProcessed.Start = start;
    if (finish != 0 && (FProcessed.Finish == 0 || finish > FProcessed.Finish))
        FProcessed.Finish = finish;
    if (FProcessed.Start == 0 || FProcessed.Finish == 0)
        return;
    // Starts the loop on a step date, as the keys are: by months, 15 March to 10 May checks 1
    // March, 1 April and 1 May.
    FProcessed.Start = FTable->DateToStepDate(FProcessed.Start);
    for (TDateTime step = FProcessed.Start; step <= FProcessed.Finish;
         step = FTable->IncDateByPeriodStep(step)) {
        if (RowOf(step) < 0)
            Row(step);
    }
}

/*
 * Keeps two replaceable procedures, one per kind of picker, and forwards calls to them, so callers
 * need not depend on the forms behind them. Until a procedure is set, its call returns false and
 * leaves the identifiers unchanged.
 */
#include "forms/pickers/unSelectRecordForm.h"

namespace {

TSelectRecordFormExecuteProc &SelRecFormProc()
{
    // A local static is made on first use, so the setter also works during static initialisation.
    static TSelectRecordFormExecuteProc proc;
    return proc;
}

TRecordsPickerProc &SelRecFormRecordsProc()
{
    static TRecordsPickerProc proc;
    return proc;
}

} // namespace

void SetSelectRecordFormExecute(TSelectRecordFormExecuteProc AProc)
{
    SelRecFormProc() = std::move(AProc);
}

bool SelectRecordFormAvailable()
{
    return bool(SelRecFormProc());
}

bool SelectRecordFormExecute(const QString &ACaption, TTlmTable *ATable, TID &AID, int AMinWidth)
{
    return SelRecFormProc() ? SelRecFormProc()(ACaption, ATable, AID, AMinWidth) : false;
}

void SetRecordsPickerExecute(TRecordsPickerProc AProc)
{
    SelRecFormRecordsProc() = std::move(AProc);
}

bool RecordsPickerExecute(const QString &ACaption, TTlmTable *ATable, TIDs &AIDs, bool AMultiple,
                          const TGridFormData &AData)
{
    return SelRecFormRecordsProc() ? SelRecFormRecordsProc()(ACaption, ATable, AIDs, AMultiple, AData)
                                   : false;
}

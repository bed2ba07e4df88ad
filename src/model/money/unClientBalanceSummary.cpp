/*
 * Sums one client's money movements in a single pass over the cash box table, giving the balance
 * before a period and at its end. Missing fields, an inactive table or an empty client give a
 * default summary.
 */
#include "model/money/unClientBalanceSummary.h"

#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/tables/unTlmTableLocks.h"
#include "model/money/unCashboxTables.h"

TClientBalanceSummary ClientBalanceSummary(TCashboxTable *ACashbox, const TID &AClient,
                                           const TDatePeriod &APeriod)
{
    TClientBalanceSummary result;
    if (!ACashbox || !ACashbox->Active() || AClient.isEmpty() || !ACashbox->Client() ||
        !ACashbox->CreateDateTime())
        return result;
    TTlmDateField *created = ACashbox->CreateDateTime()->Date();
    TTableReadLock lock(ACashbox);
    for (ACashbox->First(); !ACashbox->Eof(); ACashbox->Next()) {
        if (ACashbox->Client()->Value() != AClient || !ACashbox->CurrentInClientBalance())
            continue;
        const TMoney money = ACashbox->Money()->IsNull() ? TMoney() : ACashbox->Money()->Value();
        // An undated movement gets day 0, so it falls before any start.
        const TDateTime day = created->IsNull() ? 0 : DateOf(created->Value());
        if (APeriod.Start != 0 && day < DateOf(APeriod.Start))
            result.Initial += money;
        // Tested separately from Initial, so earlier movements count in both: +100 on 1 May and
        // -30 on 10 May, for 5 to 31 May, give Initial 100 and Final 70.
        if (APeriod.Finish == 0 || day <= DateOf(APeriod.Finish))
            result.Final += money;
    }
    return result;
}

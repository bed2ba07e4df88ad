#pragma once
// The balance summary of a client's card: the current balance and, for a
// period, the balance at its start and at its end, summed over the client's
// balance movements (`TCashboxTable::CurrentInClientBalance`) by their creation
// date.
#include "base/values/cuMoney.h"
#include "base/values/cuPeriods.h"
#include "base/values/cuID.h"

class TCashboxTable;

struct TClientBalanceSummary {
    TMoney Initial; // movements created before the period's start (0 without a start)
    TMoney Final;   // movements created not after its finish (all without a finish)
};

TClientBalanceSummary ClientBalanceSummary(TCashboxTable *ACashbox, const TID &AClient,
                                           const TDatePeriod &APeriod);

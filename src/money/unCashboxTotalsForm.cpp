/*
 * Two form entry points that show nothing; one returns false.
 */
#include "money/unCashboxView.h"

bool CashboxExamFormExecute()
{
    return false;
}

void CashboxTotalsFormExecute(const QString &)
{
}

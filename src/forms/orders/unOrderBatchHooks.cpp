/*
 * Keeps one shared set of batch-command hooks, built on first call.
 */
#include "forms/orders/unOrderBatchHooks.h"

TOrderBatchHooks &OrderBatchHooks()
{
    static TOrderBatchHooks hooks;
    return hooks;
}

/*
 * Hands out one set of hooks, created on the first call and shared by all callers.
 */
#include "forms/records/unItemsSectionHooks.h"

TItemsSectionHooks &ItemsSectionHooks()
{
    static TItemsSectionHooks hooks;
    return hooks;
}

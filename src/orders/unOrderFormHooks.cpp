/*
 * Each accessor returns a reference to one function-local static, so what is assigned through it
 * stays for later callers.
 */
#include "unOrderFormHooks.h"

TOrderFormExecuteAddEx &OrderFormExecuteAddExHook()
{
    static TOrderFormExecuteAddEx hook;
    return hook;
}

TAddFormExecute &OrderFormExecuteAddHook()
{
    static TAddFormExecute hook;
    return hook;
}

TEditFormExecute &OrderFormExecuteEditHook()
{
    static TEditFormExecute hook;
    return hook;
}

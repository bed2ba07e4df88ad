#include "unOrderFormHooks.h"

TOrderFormExecuteAddEx &OrderFormExecuteAddExHook()
{
    static TOrderFormExecuteAddEx hook;
    return hook;
}

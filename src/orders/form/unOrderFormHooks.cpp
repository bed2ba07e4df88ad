/*
 * Keeps the replaceable executors of the order and resource-use dialogs. Each accessor returns a
 * reference to its own function-local static, made empty at the first call, so a unit may install
 * its executor during static initialisation in any order.
 */
#include "orders/form/unOrderFormHooks.h"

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

TAddFormExecute &ResourceExecutionFormExecuteAddHook()
{
    static TAddFormExecute hook;
    return hook;
}

TEditFormExecute &ResourceExecutionFormExecuteEditHook()
{
    static TEditFormExecute hook;
    return hook;
}

TResourceExecutionFormExecuteAddEx &ResourceExecutionFormExecuteAddExHook()
{
    static TResourceExecutionFormExecuteAddEx hook;
    return hook;
}

/* A library of the host tests that lacks "Init" and exports only "Done". */
#include "TellomarPlugin.h"

#include <stddef.h>

TLM_PLUGIN_EXPORT const char *Done(void)
{
    return NULL;
}

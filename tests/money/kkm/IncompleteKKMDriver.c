/* A driver library of the bridge tests that lacks most required exports. */
#include "TellomarCashRegister.h"

#include <stddef.h>

TELLOMAR_KKM_EXPORT void CreateDriver(void)
{
}

TELLOMAR_KKM_EXPORT void FreeDriver(void)
{
}

TELLOMAR_KKM_EXPORT void GetResult(int32_t *Code, const char **Text)
{
    *Code = 0;
    *Text = NULL;
}

#include "backoffice/unBackOffice.h"

#include "backoffice/unUsersView.h"

void RegisterBackOffice()
{
    RegisterUsersView();
}

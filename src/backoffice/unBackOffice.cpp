#include "backoffice/unBackOffice.h"

#include "backoffice/unPromoCodesView.h"
#include "backoffice/unQRCodeScannerView.h"
#include "backoffice/unSelectServices.h"
#include "backoffice/unServicesView.h"
#include "backoffice/unTasksView.h"
#include "backoffice/unUsersView.h"

void RegisterBackOffice()
{
    RegisterServicesView();
    RegisterTasksView();
    RegisterUsersView();
    RegisterQRCodeScannerView();
    RegisterPromoCodesView();
    InstallSelectServices();
}

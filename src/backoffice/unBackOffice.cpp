#include "backoffice/unBackOffice.h"

#include "backoffice/unExpensesView.h"
#include "backoffice/unQRCodeScannerView.h"
#include "backoffice/unSelectServices.h"
#include "backoffice/unServicesView.h"
#include "backoffice/unTaskProcessor.h"
#include "backoffice/unTasksView.h"
#include "backoffice/unUsersView.h"

void RegisterBackOffice()
{
    RegisterServicesView();
    RegisterTasksView();
    RegisterTaskProcessor();
    RegisterExpensesView();
    RegisterUsersView();
    RegisterQRCodeScannerView();
    InstallSelectServices();
}

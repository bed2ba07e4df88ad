#include "backoffice/unBackOffice.h"

#include "backoffice/unPersonDocumentLimitsWatchView.h"
#include "backoffice/unQRCodeScannerView.h"
#include "backoffice/unSelectServices.h"
#include "backoffice/unServicesView.h"
#include "backoffice/unSummarySubForm.h"
#include "backoffice/unTasksView.h"
#include "backoffice/unUsersView.h"

void RegisterBackOffice()
{
    // The start page first, so that the section tree opens on it.
    RegisterSummaryView();
    RegisterServicesView();
    RegisterTasksView();
    RegisterUsersView();
    RegisterQRCodeScannerView();
    RegisterPersonDocumentLimitsWatchView();
    InstallSelectServices();
}

#include "backoffice/unBackOffice.h"

#include "backoffice/unCleaningForms.h"
#include "backoffice/unCleaningView.h"
#include "backoffice/unActsView.h"
#include "backoffice/unAgreementsView.h"
#include "backoffice/unBSOView.h"
#include "backoffice/unLoyaltyCardsView.h"
#include "backoffice/unPromoutersView.h"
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
    RegisterCleaningView();
    InstallChessboardCleaningCommands();
    RegisterPromoutersViews();
    RegisterLoyaltyCardsView();
    RegisterActsView();
    RegisterAgreementsView();
    RegisterBSOViews();
    RegisterPromoCodesView();
    InstallSelectServices();
}

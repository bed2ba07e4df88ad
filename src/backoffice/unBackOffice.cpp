/*
 * Connects the back-office sections to the rest of the program at start, by calling each section's
 * registration and then filling the hooks of the rooms section. It keeps no state of its own: the
 * registrations and hooks live in the modules it calls. Apart from the start page, which has to
 * come first, the calls here do not pass results to one another.
 */
#include "backoffice/unBackOffice.h"

#include "backoffice/unCleaningForms.h"
#include "backoffice/unCleaningView.h"
#include "backoffice/unActsView.h"
#include "backoffice/unAgreementsView.h"
#include "backoffice/unBSOView.h"
#include "backoffice/unLoyaltyCardsView.h"
#include "backoffice/unPromoutersView.h"
#include "backoffice/unPromoCodesView.h"
#include "backoffice/unAddItemsForm.h"
#include "backoffice/unFilialsView.h"
#include "backoffice/unItemForms.h"
#include "backoffice/unItemPositionsView.h"
#include "backoffice/unPersonDocumentLimitsWatchView.h"
#include "backoffice/unQRCodeScannerView.h"
#include "backoffice/unSelectServices.h"
#include "backoffice/unServicesView.h"
#include "backoffice/unSummarySubForm.h"
#include "backoffice/unExpensesView.h"
#include "backoffice/unTaskProcessor.h"
#include "backoffice/unTasksView.h"
#include "backoffice/unUsersView.h"
#include "forms/records/unItemsSectionHooks.h"

void RegisterBackOffice()
{
    // The start page first, so that the section tree opens on it.
    RegisterSummaryView();
    RegisterServicesView();
    RegisterTasksView();
    RegisterTaskProcessor();
    RegisterExpensesView();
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
    RegisterPersonDocumentLimitsWatchView();
    InstallSelectServices();
    RegisterFilialsView();
    RegisterItemPositionsView();
    // The rooms section's dialogs and wizard.
    TItemsSectionHooks &items = ItemsSectionHooks();
    items.ItemAdd = &ItemFormExecuteAdd;
    items.ItemEdit = &ItemFormExecuteEdit;
    items.ItemTypeAdd = &ItemTypeFormExecuteAdd;
    items.ItemTypeEdit = &ItemTypeFormExecuteEdit;
    items.AddItems = &AddItemsFormExecute;
}

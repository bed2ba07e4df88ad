/*
 * Connects the back-office sections to the rest of the program in one pass. RegisterBackOffice is
 * a flat sequence of calls into the sections' own units, without conditions or a result, so an
 * exception in one call leaves the later ones undone. After the registrations it fills a shared
 * hooks object with the dialogs of the rooms section.
 */
#include "backoffice/sections/unBackOffice.h"

#include "backoffice/rooms/unCleaningForms.h"
#include "backoffice/rooms/unCleaningView.h"
#include "backoffice/sections/unActsView.h"
#include "backoffice/sections/unAgreementsView.h"
#include "backoffice/sections/unBSOView.h"
#include "backoffice/promo/unLoyaltyCardsView.h"
#include "backoffice/promo/unPromoutersView.h"
#include "backoffice/promo/unPromoCodesView.h"
#include "backoffice/rooms/unAddItemsForm.h"
#include "backoffice/rooms/unFilialsView.h"
#include "backoffice/rooms/unItemForms.h"
#include "backoffice/rooms/unItemPositionsView.h"
#include "backoffice/sections/unPersonDocumentLimitsWatchView.h"
#include "backoffice/users/unQRCodeScannerView.h"
#include "backoffice/services/unSelectServices.h"
#include "backoffice/services/unServicesView.h"
#include "backoffice/sections/unSummarySubForm.h"
#include "backoffice/expenses/unExpensesView.h"
#include "backoffice/tasks/unTaskProcessor.h"
#include "backoffice/tasks/unTasksView.h"
#include "backoffice/users/unUsersView.h"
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
    // ItemsSectionHooks returns a reference, so these assignments reach the shared object; a local
    // copy would lose them when the function ends. Storing plain function pointers lets a caller
    // open the dialogs without including their headers.
    items.ItemAdd = &ItemFormExecuteAdd;
    items.ItemEdit = &ItemFormExecuteEdit;
    items.ItemTypeAdd = &ItemTypeFormExecuteAdd;
    items.ItemTypeEdit = &ItemTypeFormExecuteEdit;
    items.AddItems = &AddItemsFormExecute;
}

/*
 * Ties the start-page sheets to the main window. RegisterSheetForms fills two hooks for questions
 * to the database thread and stores one creator for each page kind; a creator receives the main
 * form, builds its sheet in the page area and wires the sheet's events. Those events travel back
 * through SheetFormsNavigate, which opens an item, or SheetFormsSearch, which changes what the
 * sheet's own tab shows.
 */
#include "forms/sheets/unSheetForms.h"

#include "forms/sheets/unAboutSheetSubForm.h"
#include "forms/sheets/unFilesSheetSubForm.h"
#include "forms/sheets/unMacroListSheetSubForm.h"
#include "forms/sheets/unSelfCheckSheetSubForm.h"
#include "forms/sheets/unSearchResultSheetSubForm.h"
#include "forms/sheets/unViewsSheetSubForm.h"
#include "engine/storage/unDBServerProcessor.h"
#include "shell/main/unMainForm.h"
#include "shell/unDBServerView.h"
#include "shell/unDataBaseAccounts.h"
#include "sync/unDBServerThread.h"

namespace
{

// The main window's navigation of a start-page sheet.
TSheetSubFormNavigateEvent SheetFormsNavigate(TMainForm *AMainForm)
{
    // The main form is captured as a plain pointer, so it must outlive every sheet that holds this
    // handler. The sender is ignored.
    return [AMainForm](QObject *, bool ANewTab, bool ABkTab, TViewItem *AItem,
                       const TID &ATunedTable, const TID &ARecord, bool AAllowEditFormExecute) {
        // NavigateToItem takes the record before the tuned table, the reverse of the event. Both
        // are TID, so swapping them would still compile.
        AMainForm->NavigateToItem(ANewTab, AAllowEditFormExecute, ARecord, ATunedTable, AItem,
                                  ABkTab);
    };
}

// A search typed on a sheet opens in the sheet's own tab; no text brings the
// sections back.
void SheetFormsSearch(TMainForm *AMainForm, QWidget *APage, const QString &AText)
{
    // The page finds its sheet through the main form; when it belongs to none, the request is
    // dropped.
    TFacadeSheet *sheet = FacadeSheetOfForm(AMainForm, APage);
    if (!sheet)
        return;
    if (AText.isEmpty())
        sheet->NavigateViews();
    else
        sheet->NavigateSearchResult(AText);
}

} // namespace

void RegisterSheetForms()
{
    // The self-check's synchronisation item asks the running thread's
    // processor (none running: synchronised).
    SelfCheckSynchronisedHook() = [] { return CheckDataBaseUpdatesSynchronized(false); };
    // The about page asks the running thread for a new-version check on its
    // next round (no thread: nothing to ask).
    AboutNewVersionCheckHook() = [] { DBServerAddChecks(dbstcnAppNewVersion); };
    SetFacadePageCreator(fpkViews, [](TMainForm *AMainForm) -> QWidget * {
        auto *sheet = new TViewsSheetSubForm(AMainForm->PageArea());
        sheet->Initialize(AMainForm->ViewsContainer());
        sheet->OnNavigate = SheetFormsNavigate(AMainForm);
        // The sheet stores this handler and passes itself, which is how SheetFormsSearch finds the
        // right tab.
        sheet->OnSearch = [AMainForm, sheet](QObject *, const QString &AText) {
            SheetFormsSearch(AMainForm, sheet, AText);
        };
        return sheet;
    });
    SetFacadePageCreator(fpkSearchResult, [](TMainForm *AMainForm) -> QWidget * {
        auto *sheet = new TSearchResultSheetSubForm(AMainForm->PageArea());
        sheet->Initialize(AMainForm->ViewsContainer());
        sheet->OnNavigate = SheetFormsNavigate(AMainForm);
        // Going back is a search with an empty text, the case in which SheetFormsSearch calls
        // NavigateViews.
        sheet->OnBack = [AMainForm, sheet](QObject *) {
            SheetFormsSearch(AMainForm, sheet, QString());
        };
        return sheet;
    });
    SetFacadePageCreator(fpkAbout, [](TMainForm *AMainForm) -> QWidget * {
        auto *sheet = new TAboutSheetSubForm(AMainForm->PageArea());
        TDataBaseAccount *account = AMainForm->Account();
        // The account name is handed over only with a database open and an account on this host
        // kind; otherwise the sheet is returned without one.
        if (AMainForm->DataBase() && account && account->ServerHost() == rhBrinmoor)
            sheet->SetOnlineAccount(account->KeyInfo().Server.Account);
        return sheet;
    });
    SetFacadePageCreator(fpkWhatsNew, [](TMainForm *AMainForm) -> QWidget * {
        return new TWhatsNewSheetSubForm(AMainForm->PageArea());
    });
    SetFacadePageCreator(fpkMacroList, [](TMainForm *AMainForm) -> QWidget * {
        return new TMacroListSheetSubForm(AMainForm->PageArea());
    });
    SetFacadePageCreator(fpkSelfCheck, [](TMainForm *AMainForm) -> QWidget * {
        TDataBaseAccount *account = AMainForm->Account();
        // Both are required before the page is built: the account is dereferenced below, and the
        // page borrows its settings file, so the account must outlive the page.
        if (!account || !AMainForm->DataBase())
            return nullptr;
        return new TSelfCheckSheetSubForm(&account->IniFile(), account->ServerHost() != rhLocal,
                                          AMainForm->PageArea());
    });
    SetFacadePageCreator(fpkFiles, [](TMainForm *AMainForm) -> QWidget * {
        return new TFilesSheetSubForm(AMainForm->PageArea());
    });
}

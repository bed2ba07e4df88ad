/*
 * Implements one tab of the main window and the page it shows. A navigation makes a form under the
 * main window's page area and hands it to ApplyForm, which swaps it in for the old page and
 * notifies the main window; when no form can be made, the tab keeps its page. Some kinds of page
 * come from creators registered by kind, which NavigateInstalled looks up. Going back and forward
 * is passed on to the form itself. A page deletes its form if it owns it, at once or after the
 * running calls have returned.
 */
#include "shell/main/unFacadeSheets.h"

#include "base/values/cuLocalization.h"
#include "base/process/cuLog.h"
#include "controls/layout/baEmbeddedForm.h"
#include "engine/tables/unTlmTableLocks.h"
#include "engine/fields/unTlmStringFields.h"
#include "model/settings/unTunedTables.h"
#include "shell/main/unMainForm.h"
#include "shell/sheets/unLoginSheetSubForm.h"
#include "shell/sheets/unTreeSheetSubForm.h"
#include "shell/unTabFormInterfaces.h"
#include "shell/unGlobal.h"
#include "shell/unViews.h"

#include <QHash>

namespace
{

constexpr TLocalizedString sLoginCaption{u"Login", u"Вход"};
constexpr TLocalizedString sTreeCaption{u"All", u"Все разделы"};
constexpr TLocalizedString sUserCaption{u"User profile", u"Профиль"};
constexpr TLocalizedString sSelfCheckCaption{u"Security and stability",
                                             u"Безопасность и стабильность"};
constexpr TLocalizedString sViewsCaption{u"New Tab", u"Новая вкладка"};
constexpr TLocalizedString sSearchResultCaption{u"Search result", u"Результат поиска"};
// The search picture of the 16-pixel list (the search boxes show it too).
constexpr int kSearchResultImage = 35;
constexpr TLocalizedString sTunedTableNotFound{u"User view not found",
                                               u"Пользовательское представление не найдено"};
constexpr int kUserSheetImage = 3;
constexpr TLocalizedString sAboutCaption{u"About %1", u"О программе %1"};
constexpr TLocalizedString sWhatsNewCaption{u"What's New", u"Что нового"};
constexpr int kMacroListImage = 141;

// Built on the first call, so a creator registered during static initialization already finds the
// map.
QHash<int, TFacadePageCreator> &FacadePageCreators()
{
    static QHash<int, TFacadePageCreator> creators;
    return creators;
}

} // namespace

// ------------------------------------------------------------------ the page

TFacadeForm::~TFacadeForm()
{
    // A form that is not owned, such as the user sheet, is left as it is, not even hidden.
    if (!FOwnsForm || !FForm)
        return;
    // Hidden first because deleteLater keeps the widget alive until the event loop gets to it.
    FForm->hide();
    // A page replaced by a navigation, and the login sheet whose login ends
    // its own tab, may be on the call stack: they go once it has unwound.
    // Other pages go at once, before the database they show.
    if (FDeferDelete || FKind == fpkLogin)
        FForm->deleteLater();
    else
        delete FForm.data();
}

// ----------------------------------------------------------------- the sheet

TFacadeSheet::TFacadeSheet(TMainForm *AMainForm) : FMainForm(AMainForm) {}

TFacadeSheet::~TFacadeSheet()
{
    // The main window is told while the page still exists; the page then goes before the sheet's
    // other members.
    FMainForm->SheetDestroying(this);
    FForm.reset();
}

void TFacadeSheet::SetPinned(bool AValue)
{
    FPinned = AValue;
    FMainForm->SheetFormApplied(this);
}

// With AOwnsForm set, the page takes over AForm. It must not be the owned form already shown here,
// since the old page would delete it after the swap.
void TFacadeSheet::ApplyForm(QWidget *AForm, const QString &ACaption, int AImageIndex,
                             TFacadePageKind AKind, bool AOwnsForm, const TID &ATunedTable)
{
    LogInfo(QStringLiteral("Sheet.ApplyForm ") + ACaption);
    auto form = std::make_unique<TFacadeForm>(this);
    form->FForm = AForm;
    form->FOwnsForm = AOwnsForm;
    form->FCaption = ACaption;
    form->FImageIndex = AImageIndex;
    form->FKind = AKind;
    form->FTunedTable = ATunedTable;
    if (AForm && AForm->parentWidget() != FMainForm->PageArea())
        AForm->setParent(FMainForm->PageArea());
    // The old page stays in this local until the method returns, so its form outlives the swap and
    // the main window's update. The mark must be set before then, as the destructor reads it.
    std::unique_ptr<TFacadeForm> old = std::move(FForm);
    if (old)
        old->FDeferDelete = true;
    FForm = std::move(form);
    FMainForm->SheetFormApplied(this);
}

void TFacadeSheet::SetFormCaption(const QString &ACaption)
{
    if (!FForm || FForm->FCaption == ACaption)
        return;
    FForm->FCaption = ACaption;
    if (FForm->FForm)
        FForm->FForm->setWindowTitle(ACaption);
    FMainForm->SheetFormApplied(this);
}

// An item's form class wins over its table, and a caption passed in wins over their own. The field
// to show, the skip flag and the ID limit matter just for the grid built from a table.
void TFacadeSheet::Navigate(TViewItem *AItem, const QString &ACaption,
                            const TViewFieldToShowProc &AFieldToShow,
                            bool ASkipSelectRecordOnFirstShowing, const TIDs *ALimitToIDs)
{
    QWidget *form = nullptr;
    QString caption = ACaption;
    if (AItem->FormClass()) {
        form = AItem->FormClass()();
        PlaceEmbeddedForm(form, FMainForm->PageArea(), false, false);
        if (caption.isEmpty())
            caption = AItem->Caption();
    } else if (AItem->Table()) {
        TViewGridFormParams params;
        params.FieldToShow = AFieldToShow;
        params.SkipSelectRecordOnFirstShowing = ASkipSelectRecordOnFirstShowing;
        // Null means no limit; a pointer to an empty list still turns the limit on, with no IDs in
        // it.
        if (ALimitToIDs) {
            params.LimitToIDs = true;
            params.IDs = *ALimitToIDs;
        }
        form = CreateViewGridForm(AItem, FMainForm->PageArea(), params);
        if (caption.isEmpty())
            caption = AItem->Table()->TableCaption();
    }
    if (!form)
        return;
    form->setWindowTitle(caption);
    ApplyForm(form, caption, AItem->ImageIndex16(), fpkSection);
    // Runs last, so the procedure finds the form already titled and installed as the tab's page.
    if (AItem->InitializeProc())
        AItem->InitializeProc()(form);
}

void TFacadeSheet::NavigateLogin(const QString &ALogin)
{
    auto *sheet = new TLoginSheetSubForm(FMainForm->PageArea());
    sheet->hide();
    sheet->Initialize(ALogin);
    // The callback captures the main window and not this sheet, since a login may end the tab
    // while the call is running.
    TMainForm *main = FMainForm;
    sheet->OnLogin = [main](QObject *, TDataBaseAccount *AAccount, const QString &ALoginText,
                            const QString &APassword) {
        main->TrySetWorkingMode(AAccount, ALoginText, APassword);
    };
    ApplyForm(sheet, LoadLocalizedString(sLoginCaption), -1, fpkLogin);
    sheet->FocusPassword();
}

void TFacadeSheet::NavigateTree()
{
    auto *sheet = new TTreeSheetSubForm(FMainForm->PageArea());
    sheet->hide();
    sheet->Initialize(FMainForm->ViewsContainer());
    TMainForm *main = FMainForm;
    sheet->OnNavigate = [main](QObject *, bool ANewTab, bool ABkTab, TViewItem *AItem,
                               const TID &ATunedTable, const TID &ARecord,
                               bool AAllowEditFormExecute) {
        // The order differs from the callback's: the record comes before the tuned table, and the
        // edit flag before ABkTab. The swapped arguments share a type, so the compiler would not
        // catch a mix-up.
        main->NavigateToItem(ANewTab, AAllowEditFormExecute, ARecord, ATunedTable, AItem, ABkTab);
    };
    ApplyForm(sheet, LoadLocalizedString(sTreeCaption), -1, fpkTree);
}

void TFacadeSheet::NavigateUser()
{
    // The final false keeps the page from owning the sheet, which therefore survives when another
    // page replaces it.
    ApplyForm(FMainForm->UserSheet(), LoadLocalizedString(sUserCaption), kUserSheetImage, fpkUser,
              false);
}

QWidget *TFacadeSheet::NavigateInstalled(TFacadePageKind AKind, const QString &ACaption,
                                         int AImageIndex,
                                         const std::function<void(QWidget *)> &APrepare)
{
    // value() yields an empty function for an unregistered kind and adds no entry to the map.
    const TFacadePageCreator creator = FacadePageCreators().value(int(AKind));
    QWidget *sheet = creator ? creator(FMainForm) : nullptr;
    if (!sheet)
        return nullptr;
    sheet->setParent(FMainForm->PageArea());
    sheet->hide();
    // Until ApplyForm the raw pointer belongs to this method, so a failed preparation must delete
    // the sheet before the exception goes on. The tab still has its old page then.
    if (APrepare) {
        try {
            APrepare(sheet);
        } catch (...) {
            delete sheet;
            throw;
        }
    }
    ApplyForm(sheet, ACaption, AImageIndex, AKind);
    return sheet;
}

void TFacadeSheet::NavigateSelfCheck()
{
    NavigateInstalled(fpkSelfCheck, LoadLocalizedString(sSelfCheckCaption));
}

void TFacadeSheet::NavigateViews()
{
    NavigateInstalled(fpkViews, LoadLocalizedString(sViewsCaption));
}

void TFacadeSheet::NavigateAbout()
{
    NavigateInstalled(fpkAbout, FormatLocalizedString(sAboutCaption, {ProductName}));
}

void TFacadeSheet::NavigateWhatsNew()
{
    NavigateInstalled(fpkWhatsNew, LoadLocalizedString(sWhatsNewCaption));
}

void TFacadeSheet::NavigateMacroList(const QString &ACaption, TTemplateGroup *ATemplateGroup)
{
    NavigateInstalled(fpkMacroList, ACaption, kMacroListImage, [ATemplateGroup](QWidget *ASheet) {
        // A page class that does not implement the interface is still shown, but without its
        // template group.
        if (auto *page = dynamic_cast<IMacroListPage *>(ASheet))
            page->InitializeMacroList(ATemplateGroup);
    });
}

void TFacadeSheet::NavigateFiles(const QString &ACaption, int AImageIndex, quint32 APanelOptions,
                                 const QString &AInfo, const QString &ARootCaption,
                                 const QString &ARootPath)
{
    // Capturing by reference holds because the preparation runs before NavigateInstalled returns.
    NavigateInstalled(fpkFiles, ACaption, AImageIndex, [&](QWidget *ASheet) {
        if (auto *page = dynamic_cast<IFilesPage *>(ASheet))
            page->InitializeFiles(ARootPath, ARootCaption, AInfo, APanelOptions);
    });
}

void TFacadeSheet::NavigateSearchResult(const QString &ASearchText)
{
    QWidget *sheet = NavigateInstalled(fpkSearchResult, LoadLocalizedString(sSearchResultCaption),
                                       kSearchResultImage);
    // The search starts once the page is installed. Casting a null sheet gives null, so a missing
    // page needs no test of its own; an empty text just opens the page.
    if (auto *search = dynamic_cast<ISearchPage *>(sheet); search && !ASearchText.isEmpty())
        search->SearchFor(ASearchText);
}

void TFacadeSheet::NavigateTunedTable(const TID &ATunedTable, bool ASkipSelectRecordOnFirstShowing)
{
    auto *tuned = static_cast<TTunedTablesTable *>(TunedTablesTable);
    QString caption;
    TTlmTable *base = nullptr;
    int image = -1;
    {
        // Locate sets the current record that the reads below depend on, so they share one lock.
        // The results are copied out, and the form is built with the lock released.
        TTableReadLock lock(tuned);
        if (!tuned->Locate(ATunedTable))
            throw Exception(LoadLocalizedString(sTunedTableNotFound));
        base = tuned->CurrentBasedOnTable();
        // An unknown ID throws, but a view without a base table quietly leaves the tab as it was.
        if (!base)
            return;
        caption = TunedTablePageCaption(tuned->NameField()->Value(), base->TableCaption());
        image = tuned->CurrentImageIndex();
    }
    TViewsContainer *views = FMainForm->ViewsContainer();
    // The item may be null here, so the parameters also carry the base table itself.
    TViewItem *item = views ? views->FindItem(base) : nullptr;
    TViewGridFormParams params;
    params.TunedTable = ATunedTable;
    params.Table = base;
    params.SkipSelectRecordOnFirstShowing = ASkipSelectRecordOnFirstShowing;
    QWidget *form = CreateViewGridForm(item, FMainForm->PageArea(), params);
    if (!form)
        return;
    form->setWindowTitle(caption);
    ApplyForm(form, caption, image, fpkTunedTable, true, ATunedTable);
}

bool TFacadeSheet::CanNextForm() const
{
    auto *history = FForm ? TabFormInterface<ITabFormHistory>(FForm->Form()) : nullptr;
    return history && history->CanGoForward();
}

bool TFacadeSheet::CanPrevForm() const
{
    auto *history = FForm ? TabFormInterface<ITabFormHistory>(FForm->Form()) : nullptr;
    return history && history->CanGoBack();
}

void TFacadeSheet::NextForm()
{
    // A true answer proves that the page and its history interface exist, so the pointer is used
    // without another test.
    if (CanNextForm())
        TabFormInterface<ITabFormHistory>(FForm->Form())->GoForward();
}

void TFacadeSheet::PrevForm()
{
    if (CanPrevForm())
        TabFormInterface<ITabFormHistory>(FForm->Form())->GoBack();
}

QString TunedTablePageCaption(const QString &AName, const QString &ABaseTableCaption)
{
    // A view "Arrivals" based on "Bookings" gives "Arrivals – Bookings".
    return AName + QStringLiteral(" – ") + ABaseTableCaption;
}

// A second creator for a kind replaces the first; an empty one withdraws it, and
// FacadePageInstalled then returns false.
void SetFacadePageCreator(TFacadePageKind AKind, TFacadePageCreator ACreator)
{
    if (ACreator)
        FacadePageCreators().insert(int(AKind), std::move(ACreator));
    else
        FacadePageCreators().remove(int(AKind));
}

bool FacadePageInstalled(TFacadePageKind AKind)
{
    return FacadePageCreators().contains(int(AKind));
}

TFacadeSheet *FacadeSheetOfForm(TMainForm *AMainForm, const QWidget *AForm)
{
    // A null argument ends the loop before its first pass; otherwise a null AForm could match a
    // page that has no form. The match is by the page's own form, so a widget inside it is not
    // found.
    for (int i = 0; AMainForm && AForm && i < AMainForm->GetSheetCount(); ++i) {
        TFacadeSheet *sheet = AMainForm->GetSheets(i);
        if (sheet && sheet->Form() && sheet->Form()->Form() == AForm)
            return sheet;
    }
    return nullptr;
}

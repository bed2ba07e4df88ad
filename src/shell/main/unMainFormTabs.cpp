// The tabs of the main window: sheets and their pages, the tab commands, the
// active page, back and forward, and showing a table, a record or the
// occupancy matrix.
#include "shell/main/unMainForm.h"

#include "controls/widgets/baActions.h"
#include "shell/chrome/unMainStatusBar.h"

#include "base/values/cuLocalization.h"
#include "base/process/cuLog.h"
#include "base/process/cuSystemUtils.h"
#include "controls/widgets/baButtonsControl.h"
#include "engine/fields/unTlmStringFields.h"
#include "controls/images/baImageList.h"
#include "engine/tables/unTlmTableLocks.h"
#include "engine/tables/unTlmTableReference.h"
#include "engine/tables/unTlmUserSession.h"
#include "model/settings/unTunedTables.h"
#include "shell/main/unMainTabBar.h"
#include "shell/sheets/unUserSheetSubForm.h"
#include "shell/unGlobal.h"
#include "shell/unTabFormInterfaces.h"
#include "shell/unUserSessionForms.h"
#include "shell/unViews.h"

#include <QLabel>
#include <QMenu>
#include <QToolButton>

namespace
{

constexpr TLocalizedString sMatrixSection{u"Matrix", u"Сводка"};
constexpr TLocalizedString sTableNotFound{u"Table not found: %1",
                                          u"Таблица не найдена для просмотра: %1"};
constexpr TLocalizedString sNoTableAccess{u"You have no access to view %1",
                                          u"У вас нет прав на просмотр таблицы %1"};

// Holds the tab-change lock of the main window while it lives.
class TTabChangeLock
{
public:
    // A counter rather than a flag lets locks nest: TabChanged stays ignored until the outermost
    // lock is gone.
    explicit TTabChangeLock(int &ACount) : FCount(ACount) { ++FCount; }
    ~TTabChangeLock() { --FCount; }

private:
    int &FCount;
};

// Gives log lines a name for a page: its object name, or its class name when that is empty.
QString TabsPageIdentity(const TFacadeForm *AForm)
{
    if (!AForm || !AForm->Form())
        return QStringLiteral("nil");
    const QString name = AForm->Form()->objectName();
    return name.isEmpty() ? QString::fromLatin1(AForm->Form()->metaObject()->className()) : name;
}

} // namespace

// ------------------------------------------------------------------ sheets

TFacadeSheet *TMainForm::AddTabSheet(bool AActivate, bool ACheckTabsVisibility)
{
    auto *sheet = new TFacadeSheet(this);
    sheet->SetLocation(FSheets.get(), nullptr);
    {
        // A tab strip makes its first tab current by itself and signals it. The lock keeps
        // TabChanged from activating the new sheet before AActivate has been considered.
        TTabChangeLock lock(FTabChangeLockCount);
        LogInfo(QStringLiteral("AddTab %1 %2").arg(int(AActivate)).arg(int(ACheckTabsVisibility)));
        FTabs->AddSheetTab(sheet, QString());
    }
    if (AActivate)
        SetActiveSheet(sheet);
    // The tab panel stays hidden in login mode, whatever the caller asks for.
    if (ACheckTabsVisibility && FAppMode != amLogin)
        FTabsPanel->setVisible(true);
    return sheet;
}

TFacadeSheet *TMainForm::NeedTabSheet(bool ANewTab, bool ABkTab)
{
    // ABkTab matters just when a sheet has to be created; with an active sheet and ANewTab false,
    // the active one is reused even if ABkTab is set.
    if (ANewTab || !FActiveSheet)
        return AddTabSheet(!ABkTab, true);
    return FActiveSheet;
}

int TMainForm::GetSheetCount() const
{
    return FTabs->count();
}

TFacadeSheet *TMainForm::GetSheets(int AIndex) const
{
    return FTabs->SheetAt(AIndex);
}

void TMainForm::SheetDestroying(TFacadeSheet *ASheet)
{
    // The sheet is deactivated while its page can still be reached, so the page is hidden and its
    // callbacks are cleared before it goes.
    if (FActiveSheet == ASheet)
        SetActiveSheet(nullptr);
    const int index = FTabs->IndexOfSheet(ASheet);
    if (index >= 0) {
        // Removing a tab can move the strip's current index. The lock ends with this block, so the
        // test below sees whether an outer caller, such as ClearTabsAndForms, still holds one; in
        // that case no neighbouring sheet is activated.
        TTabChangeLock lock(FTabChangeLockCount);
        FTabs->removeTab(index);
    }
    // The strip may have moved to another tab: the window follows it.
    if (!FActiveSheet && FTabChangeLockCount == 0 && FTabs->currentIndex() >= 0)
        SetActiveSheet(FTabs->SheetAt(FTabs->currentIndex()));
}

void TMainForm::SheetFormApplied(TFacadeSheet *ASheet)
{
    const int index = FTabs->IndexOfSheet(ASheet);
    if (index >= 0) {
        TFacadeForm *form = ASheet->Form();
        // Brings the tab in line with the page its sheet now holds. An ampersand in a caption
        // would otherwise be taken as a shortcut mark. Without a page the tab gets an empty text
        // and image index -1.
        FTabs->setTabText(index, form ? EscapeMnemonics(form->Caption()) : QString());
        FTabs->SetTabImageIndex(index, form ? form->ImageIndex() : -1);
        FTabs->SetTabPinned(index, ASheet->Pinned());
    }
    // For a background sheet the tab alone changes; the visible page is left as it is.
    if (ASheet == FActiveSheet)
        SetActiveTabForm(ASheet->Form());
}

void TMainForm::SetActiveSheet(TFacadeSheet *ASheet)
{
    // This also ends any call that comes back with the sheet already active.
    if (ASheet == FActiveSheet)
        return;
    LogInfo(QStringLiteral("SetActiveSheet ") +
            (ASheet ? TabsPageIdentity(ASheet->Form()) : QStringLiteral("nil")));
    // The member is set before the strip is moved, and the strip moves under the lock, so
    // TabChanged does not start a second activation from within this one.
    FActiveSheet = ASheet;
    const int index = ASheet ? FTabs->IndexOfSheet(ASheet) : -1;
    if (index >= 0 && FTabs->currentIndex() != index) {
        TTabChangeLock lock(FTabChangeLockCount);
        FTabs->setCurrentIndex(index);
    }
    SetActiveTabForm(ASheet ? ASheet->Form() : nullptr);
}

void TMainForm::SetActiveTabForm(TFacadeForm *AForm)
{
    // Sheets and pages are compared separately: switching sheets or applying a new page to the
    // active sheet both end up here, and the work is done when the page really differs.
    if (AForm == FActiveTabForm)
        return;
    LogInfo(QStringLiteral("SetActiveTabForm ") + TabsPageIdentity(AForm) +
            (AForm ? QStringLiteral(" ") + AForm->Caption() : QString()));
    QWidget *oldForm = FActiveTabForm ? FActiveTabForm->Form() : nullptr;
    QWidget *newForm = AForm ? AForm->Form() : nullptr;
    FActiveTabForm = AForm;
    if (newForm != oldForm) {
        if (newForm) {
            // The new page is placed beneath the old one, sized and shown, and the old one is
            // hidden afterwards, so the page area is never left bare between the two.
            newForm->lower();
            // Before the first layout the area is empty and the page keeps its own size;
            // LayoutPages sets the geometry once there is room.
            if (!FPageArea->rect().isEmpty())
                newForm->setGeometry(FPageArea->rect());
            ShowTabForm(newForm);
        }
        if (oldForm)
            HideTabForm(oldForm);
        UpdateStatusText();
    }
    UpdateNavigationButtons();
    // A newly shown page could cover the navigation buttons, so they are brought back to the top,
    // except while loading.
    if (FAppMode != amLoading)
        FNavigation->raise();
    // Focus goes to the next widget in the focus chain if it lies inside the page, and otherwise
    // to the page itself. The fpkWhatsNew page and a hidden window leave the focus where it was.
    if (newForm && (!AForm || AForm->Kind() != fpkWhatsNew) && isVisible()) {
        if (QWidget *first = newForm->nextInFocusChain(); first && newForm->isAncestorOf(first))
            first->setFocus();
        else
            newForm->setFocus();
    }
}

void TMainForm::ShowTabForm(QWidget *AForm)
{
    LogInfo(QStringLiteral("ShowTabForm.Begin"));
    AForm->setVisible(true);
    // Each interface is optional, and a page that lacks one skips that step. The callbacks belong
    // to the page being shown, so its changes reach the buttons and the status bar.
    if (auto *page = TabFormInterface<ITabForm>(AForm))
        page->SetFormShowing(true);
    if (auto *history = TabFormInterface<ITabFormHistory>(AForm))
        history->SetOnUpdateNavigationButtons([this](QObject *) { UpdateNavigationButtons(); });
    if (auto *status = TabFormInterface<ITabFormStatus>(AForm))
        status->SetOnFormStatusChange([this](QObject *) { UpdateStatusText(); });
    LogInfo(QStringLiteral("ShowTabForm.End"));
}

void TMainForm::HideTabForm(QWidget *AForm)
{
    LogInfo(QStringLiteral("HideTabForm.Begin"));
    // Undoes ShowTabForm step by step. Clearing the callbacks keeps a hidden page from refreshing
    // the window on behalf of the visible one, and leaves it no lambda holding this window.
    AForm->setVisible(false);
    if (auto *page = TabFormInterface<ITabForm>(AForm))
        page->SetFormShowing(false);
    if (auto *history = TabFormInterface<ITabFormHistory>(AForm))
        history->SetOnUpdateNavigationButtons({});
    if (auto *status = TabFormInterface<ITabFormStatus>(AForm))
        status->SetOnFormStatusChange({});
    LogInfo(QStringLiteral("HideTabForm.End"));
}

void TMainForm::LayoutPages()
{
    // Hidden pages are not resized here; they get the current geometry when SetActiveTabForm shows
    // them.
    if (FActiveTabForm && FActiveTabForm->Form() && !FPageArea->rect().isEmpty())
        FActiveTabForm->Form()->setGeometry(FPageArea->rect());
    if (FFormImagePanel)
        FFormImagePanel->setGeometry(FPageArea->rect());
}

void TMainForm::UpdateNavigationButtons()
{
    const bool canForward = FActiveSheet && FActiveSheet->CanNextForm();
    const bool canBack = FActiveSheet && FActiveSheet->CanPrevForm();
    acNextForm->setVisible(canForward);
    acNextForm->setEnabled(canForward);
    // When going forward is possible, the back button stays visible even if disabled, so the pair
    // keeps its shape. With back alone possible, just that button is shown; with neither, both are
    // hidden.
    if (canForward) {
        acPrevForm->setVisible(true);
        acPrevForm->setEnabled(canBack);
    } else {
        acPrevForm->setVisible(canBack);
        acPrevForm->setEnabled(canBack);
    }
    const bool login = FActiveTabForm && FActiveTabForm->Kind() == fpkLogin;
    // The login page never offers navigation, even if its sheet has a history.
    FNavigation->setVisible((canForward || canBack) && FActiveTabForm && !login);
    if (FNavigation->isVisible())
        FNavigation->raise();
    // Tells the page how much of its top left corner the buttons take. The height is at least 32:
    // buttons 20 high give 32, and buttons 30 high give 36.
    if (auto *history = FActiveTabForm ? TabFormInterface<ITabFormHistory>(FActiveTabForm->Form())
                                       : nullptr)
        history->SetFreeTopLeftArea(FNavigation->x() + FNavigation->width(),
                                    qMax(32, FNavigation->height() + 6));
}

void TMainForm::UpdateStatusText()
{
    auto *status = FActiveTabForm ? TabFormInterface<ITabFormStatus>(FActiveTabForm->Form())
                                  : nullptr;
    // A page without a status clears the text, so nothing remains from the page before it.
    FStatusBar->SetStatusText(status ? status->GetFormStatus() : QString());
}

void TMainForm::TabChanged(int AIndex)
{
    LogInfo(QStringLiteral("MainForm.TabsActiveTabChanged"));
    // Changes made by the window itself run under a lock and stop here; a change of the strip
    // without a lock goes on to become the active sheet.
    if (FTabChangeLockCount > 0)
        return;
    SetActiveSheet(FTabs->SheetAt(AIndex));
}

void TMainForm::ClearTabsAndForms(bool AKeepWhatsNew)
{
    LogInfo(QStringLiteral("ClearTabsAndForms.Begin"));
    TWaitCursor wait;
    // Hides the active page first. The lock below then lasts through all the deletions, so
    // SheetDestroying does not activate the remaining sheets one after another.
    SetActiveSheet(nullptr);
    {
        TTabChangeLock lock(FTabChangeLockCount);
        // Counting down keeps the indexes still to be visited valid when tabs disappear. A kept
        // fpkWhatsNew sheet retains its tab but is not active afterwards.
        for (int i = FTabs->count() - 1; i >= 0; --i) {
            TFacadeSheet *sheet = FTabs->SheetAt(i);
            if (AKeepWhatsNew && sheet && sheet->Form() && sheet->Form()->Kind() == fpkWhatsNew)
                continue;
            delete sheet;
        }
    }
    // UserSheet makes a new one on the next request.
    delete FUserSheetSubForm.data();
    LogInfo(QStringLiteral("ClearTabsAndForms.End"));
}

QWidget *TMainForm::UserSheet()
{
    // Created on the first request and then shared. It starts hidden, and reports password changes
    // through SetPasswordChanging.
    if (!FUserSheetSubForm) {
        auto *sheet = new TUserSheetSubForm(FPageArea);
        sheet->hide();
        sheet->OnPasswordChanging = [this](bool AValue) { SetPasswordChanging(AValue); };
        FUserSheetSubForm = sheet;
    }
    return FUserSheetSubForm;
}

// ------------------------------------------------------------ tab commands

void TMainForm::ActivateNextTab(bool AForward)
{
    if (!FTabsPanel->isVisible() || FTabs->count() == 0 || FTabs->currentIndex() < 0)
        return;
    // Only the strip is moved, without a lock, so that TabChanged activates the sheet.
    FTabs->setCurrentIndex(NextTabIndex(FTabs->currentIndex(), FTabs->count(), AForward));
}

void TMainForm::NewTab()
{
    LogInfo(QStringLiteral("MainForm.NewTabExecute"));
    // Without an installed fpkViews page the new sheet would have nothing to show, so no tab is
    // added.
    if (!FTabsPanel->isVisible() || !FAddTabButton->isVisible() ||
        !FacadePageInstalled(fpkViews))
        return;
    AddTabSheet(true, true)->NavigateViews();
}

void TMainForm::CloseActiveTab()
{
    LogInfo(QStringLiteral("MainForm.CloseTabExecute"));
    if (!FTabsPanel->isVisible() || !FActiveSheet)
        return;
    const int index = FTabs->IndexOfSheet(FActiveSheet);
    if (!FTabs->TabClosable(index))
        return;
    TFacadeSheet *sheet = FActiveSheet;
    // FActiveSheet is cleared first, hence the separate pointer for the deletion.
    SetActiveSheet(nullptr);
    delete sheet;
}

void TMainForm::TabCloseRequested(int AIndex)
{
    LogInfo(QStringLiteral("MainForm.TabsButtonCloseTabClick"));
    TFacadeSheet *sheet = FTabs->SheetAt(AIndex);
    // The index may name a background tab, so the active sheet is dropped only if it is the one
    // being closed.
    if (!sheet || sheet->Pinned())
        return;
    if (sheet == FActiveSheet)
        SetActiveSheet(nullptr);
    LogInfo(QStringLiteral("MainForm.Sheet.Free"));
    delete sheet;
}

void TMainForm::CloseTabs(bool AOnlyRight)
{
    LogInfo(QStringLiteral("MainForm.CloseTabsExecute"));
    TWaitCursor wait;
    const int active = FActiveSheet ? FTabs->IndexOfSheet(FActiveSheet) : -1;
    const QList<int> indexes = TabsToClose(FTabs->count(), active, AOnlyRight,
                                           [this](int AIndex) { return FTabs->TabClosable(AIndex); });
    // The lock covers the whole deletion and keeps the active sheet unchanged while tabs around it
    // vanish.
    TTabChangeLock lock(FTabChangeLockCount);
    QList<TFacadeSheet *> sheets;
    // Indexes are turned into pointers before the first deletion, because removing tabs shifts the
    // positions.
    for (int index : indexes)
        sheets << FTabs->SheetAt(index);
    for (TFacadeSheet *sheet : sheets)
        delete sheet;
}

void TMainForm::UpdateTabsPopup()
{
    const int active = FActiveSheet ? FTabs->IndexOfSheet(FActiveSheet) : -1;
    acCloseTab->setEnabled(active >= 0 && FTabs->TabClosable(active));
    // With 4 tabs and the last one active (index 3), 3 < 3 fails and there is nothing to the right
    // to close.
    acCloseRightTabs->setEnabled(active >= 0 && active < FTabs->count() - 1);
    acCloseOtherTabs->setEnabled(FTabs->count() >= 2);
}

void TMainForm::TabsContextMenu(const QPoint &APos)
{
    // The commands are refreshed just before the menu opens, as their state depends on the tabs at
    // that moment.
    UpdateTabsPopup();
    pmTabs->popup(APos);
}

// ------------------------------------------------------- showing a table

void TMainForm::NavigateToItem(bool ANewTab, bool AAllowEditFormExecute, const TID &AID,
                               const TID &ATunedTable, TViewItem *AItem, bool ABkTab)
{
    // A user-defined view may come without a section.
    if (!AItem && ATunedTable.isEmpty())
        return;
    // An item with its own procedure takes over completely: no sheet is prepared, and the
    // identifier and AAllowEditFormExecute are not used.
    if (AItem && AItem->Proc()) {
        AItem->Proc()(ANewTab, ABkTab);
        return;
    }
    TTlmTable *table = AItem ? AItem->Table() : nullptr;
    // A single record is first offered to the matrix or its edit form, but not when a new or
    // background tab was asked for. If neither shows it, navigation continues in a sheet.
    if (table && !AID.isEmpty() && !ANewTab && !ABkTab &&
        ShowInMatrix(table, AID, {}, false, false, AAllowEditFormExecute))
        return;
    TFacadeSheet *sheet = NeedTabSheet(ANewTab, ABkTab);
    bool skip = false;
    // Declared outside the block so that the table reference lasts until navigation is finished,
    // not just until the record is located.
    std::unique_ptr<TTableReference> reference;
    if (table && !AID.isEmpty()) {
        reference = std::make_unique<TTableReference>(table);
        skip = table->Locate(AID);
    }
    // A user-defined view takes precedence over the item when both are given.
    if (!ATunedTable.isEmpty())
        sheet->NavigateTunedTable(ATunedTable, skip);
    else
        sheet->Navigate(AItem, {}, {}, skip);
}

TViewItem *TMainForm::ShowTableItem(TTlmTable *ATable) const
{
    // Throws rather than returning null. Callers look the item up before adding a tab, so a
    // missing table or missing read access leaves no empty tab behind.
    TViewItem *item = FViewsContainer ? FViewsContainer->FindItem(ATable) : nullptr;
    if (!item)
        throw Exception(FormatLocalizedString(sTableNotFound, {ATable->TableCaption()}));
    if (!item->HasReadAccess())
        throw Exception(FormatLocalizedString(sNoTableAccess, {ATable->TableCaption()}));
    return item;
}

QWidget *TMainForm::ShowTable(TTlmTable *ATable, const TID &AID, const QString &ACaption,
                              const TViewFieldToShowProc &AFieldToShow)
{
    TViewItem *item = ShowTableItem(ATable);
    TFacadeSheet *sheet = AddTabSheet(true, true);
    TTableReference reference(ATable);
    // The record is located before navigating, and the last argument tells the sheet that an
    // identifier was given.
    if (!AID.isEmpty())
        ATable->Locate(AID);
    sheet->Navigate(item, ACaption, AFieldToShow, !AID.isEmpty());
    return sheet->Form() ? sheet->Form()->Form() : nullptr;
}

QWidget *TMainForm::ShowTableFiltered(TTlmTable *ATable, const TIDs &AIDs, const QString &ACaption,
                                      const TViewFieldToShowProc &AFieldToShow)
{
    TViewItem *item = ShowTableItem(ATable);
    TFacadeSheet *sheet = AddTabSheet(true, true);
    TTableReference reference(ATable);
    // No record is located here; the set of identifiers is handed over by address instead.
    sheet->Navigate(item, ACaption, AFieldToShow, false, &AIDs);
    return sheet->Form() ? sheet->Form()->Form() : nullptr;
}

ITabFormMatrix *TMainForm::ShowMatrix(bool ANewTab, bool ABkTab)
{
    // The matrix is found by its section name in the current language, so sMatrixSection must
    // match the name in the views container. The result is null if the section is missing or the
    // page lacks the matrix interface.
    TViewItem *item =
        FViewsContainer ? FViewsContainer->FindItem(LoadLocalizedString(sMatrixSection)) : nullptr;
    if (!item)
        return nullptr;
    TFacadeSheet *sheet = NeedTabSheet(ANewTab, ABkTab);
    sheet->Navigate(item);
    return sheet->Form() ? TabFormInterface<ITabFormMatrix>(sheet->Form()->Form()) : nullptr;
}

bool TMainForm::ShowInMatrix(TTlmTable *ATable, const TID &AID, const TID &AItem, bool ANewTab,
                             bool ABkTab, bool AAllowEditFormExecute)
{
    bool shown = false;
    {
        // The lock covers locating the record and showing it, as both use the table's current
        // record. It is released before an edit form is opened.
        TTableReadLock lock(ATable);
        if (ATable->Locate(AID) && ATable->CanSelectCurrentInMatrix())
            if (ITabFormMatrix *matrix = ShowMatrix(ANewTab, ABkTab))
                shown = matrix->ShowRecord(ATable, AItem);
    }
    // The edit form is the fallback when the matrix did not show the record, provided that the
    // caller allows it and the table has one.
    if (shown || !AAllowEditFormExecute || !ATable->EditFormExecute())
        return shown;
    TEditFormParams params(ATable, AID);
    // A form already open for this record is brought to the front instead of opening a second one.
    if (QWidget *open = FindUserSessionEditForm(params)) {
        open->show();
        open->raise();
        open->activateWindow();
    } else {
        ATable->EditFormExecute()(params);
    }
    return true;
}

// ------------------------------------------------- user-defined views

void TMainForm::TunedTablesNotify(TItfObject *, NativeInt ANotify, NativeInt AParam1, NativeInt)
{
    // Changes that touch neither records nor data cannot alter a caption, so they are filtered out
    // before the tabs are walked.
    if (ANotify != TlmTableNotifyChanges ||
        !(TTlmTableChanges::fromInt(quint32(AParam1)) &
          (etcRecordCount | etcCurrentRecordData | etcData)))
        return;
    auto *tuned = static_cast<TTunedTablesTable *>(TunedTablesTable);
    // Locate moves the table's current record and the name and base table are then read from it,
    // so one lock spans the loop.
    TTableReadLock lock(tuned);
    for (int i = 0; i < FTabs->count(); ++i) {
        TFacadeSheet *sheet = FTabs->SheetAt(i);
        TFacadeForm *form = sheet ? sheet->Form() : nullptr;
        if (!form || form->Kind() != fpkTunedTable || !tuned->Locate(form->TunedTable()))
            continue;
        // If the base table cannot be determined, the page keeps the caption it has.
        if (TTlmTable *base = tuned->CurrentBasedOnTable())
            sheet->SetFormCaption(
                TunedTablePageCaption(tuned->NameField()->Value(), base->TableCaption()));
    }
}

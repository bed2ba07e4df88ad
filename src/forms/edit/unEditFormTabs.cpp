// The record window: its tabs and their panels, the layout, the sub-table,
// user-defined field, Files and History tabs, and files dropped on it.
#include "forms/edit/unEditForm.h"

#include "base/process/cuLog.h"
#include "controls/paint/baColors.h"
#include "controls/widgets/baActions.h"
#include "controls/widgets/baChromeTabs.h"
#include "controls/widgets/baUserButtons.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/fields/unTlmUserDataFields.h"
#include "engine/services/unGridFilters.h"
#include "engine/tables/unTlmCustomTable.h"
#include "engine/tables/unTlmTable.h"
#include "engine/tables/unTlmTableLocks.h"
#include "engine/tables/unTlmUserSession.h"
#include "forms/edit/unEditFormRules.h"
#include "forms/grid/unGridSubForm.h"
#include "forms/records/unUserDataFieldsSubForm.h"
#include "model/settings/unGeneralValues.h"
#include "shell/unTabFormInterfaces.h"
#include "shell/main/unMainForm.h"
#include "shell/unViews.h"

#include <QCoreApplication>
#include <QDropEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// The fill of the tab panels: the button face lightened by 15.
QColor EditFormPanelColor()
{
    return ToQColor(DarkenedButtonFace(ColorToRGB(clBtnFace), -15));
}

// Passes the showing state to panels that implement ITabForm; other panels, and a null one, are
// skipped.
void EditFormShowing(QWidget *APanel, bool AShowing)
{
    if (auto *tabForm = dynamic_cast<ITabForm *>(APanel))
        tabForm->SetFormShowing(AShowing);
}
} // namespace

// ---- tabs

TEditFormTabObject *TEditForm::AddTab(const QString &ACaption, int AImageIndex, int AMinWidth,
                                      TEditFormTabEvent AOnTabShow, TEditFormTabEvent AOnTabHide)
{
    // The width only grows: from 609, a minimum of 0 changes nothing and one of 700 makes it 700.
    FInitialTabSize.setWidth(std::max(FInitialTabSize.width(), AMinWidth));
    auto tab = std::make_unique<TEditFormTabObject>();
    tab->Panel = new QWidget(this);
    // A plain child widget does not paint its Window colour by itself, so the palette set below
    // would not show without this.
    tab->Panel->setAutoFillBackground(true);
    QPalette palette = tab->Panel->palette();
    palette.setColor(QPalette::Window, EditFormPanelColor());
    tab->Panel->setPalette(palette);
    auto *layout = new QVBoxLayout(tab->Panel);
    layout->setContentsMargins(0, 0, 0, 0);
    // Tested before the tab is stored, so only the first panel starts visible. SetActiveTab relies
    // on this, as it finds the old tab by its panel not being hidden.
    tab->Panel->setVisible(FTabs.empty());
    tab->OnShow = std::move(AOnTabShow);
    tab->OnHide = std::move(AOnTabHide);
    // FTabs owns the tab; the raw pointer stays good when the vector grows, because only the
    // unique_ptr moves.
    TEditFormTabObject *result = tab.get();
    FTabs.push_back(std::move(tab));
    {
        // Inserting a tab can change the strip's current index, which must not be taken for a tab
        // switch while the tab is half made.
        const QSignalBlocker blocker(FChromeTabs);
        FChromeTabs->addTab(QString());
    }
    // Must follow both insertions: the caption is set by index, and a tab's place in FTabs has to
    // equal its place in the strip.
    SetTabCaption(result, ACaption, AImageIndex);
    // The first tab is activated by hand, since SetActiveTab would find its panel already visible
    // and return without calling OnShow. OnShow thus runs before the caller has the tab, when
    // members set afterwards, such as Wrapper, are still empty.
    if (FTabs.size() == 1) {
        FActiveTab = result;
        const QSignalBlocker blocker(FChromeTabs);
        FChromeTabs->setCurrentIndex(0);
        if (result->OnShow)
            result->OnShow(result);
    }
    if (FTrackResize)
        LayoutControls();
    return result;
}

TEditFormTabObject *TEditForm::AddTab(const QString &ACaption, QWidget *ASource, int AImageIndex,
                                      int AMinWidth, TEditFormTabEvent AOnTabShow,
                                      TEditFormTabEvent AOnTabHide)
{
    // Read before the layout resizes the source. The width is a maximum over the tabs, while the
    // height is simply replaced, so the last source added decides it.
    FInitialTabSize.setWidth(std::max(FInitialTabSize.width(), ASource->width()));
    FInitialTabSize.setHeight(ASource->height());
    FDesignedTabHeight = true;
    TEditFormTabObject *tab =
        AddTab(ACaption, AImageIndex, AMinWidth, std::move(AOnTabShow), std::move(AOnTabHide));
    if (auto *frame = qobject_cast<QFrame *>(ASource))
        frame->setFrameShape(QFrame::NoFrame);
    // The parent comes first because InitTabFormMargins finds the layout through it. setParent
    // also hides the widget, hence the show() afterwards.
    ASource->setParent(tab->Panel);
    InitTabFormMargins(ASource);
    ASource->show();
    return tab;
}

void TEditForm::InitTabFormMargins(QWidget *ATabForm)
{
    const int u = EditFormSpacingUnit;
    // With unit 7 the margins are 14 left, 7 above, 14 right and 14 below. A widget without a
    // parent, or whose parent has no box layout, is left alone; one already in the layout is not
    // added twice.
    if (auto *layout = qobject_cast<QBoxLayout *>(ATabForm->parentWidget()
                                                      ? ATabForm->parentWidget()->layout()
                                                      : nullptr)) {
        layout->setContentsMargins(2 * u, u, 2 * u, 2 * u);
        if (layout->indexOf(ATabForm) < 0)
            layout->addWidget(ATabForm);
    }
}

TEditFormTabObject *TEditForm::AddWrapper(const QString &ACaption, int AImageIndex, int AMinWidth,
                                          bool APaddings, TEditFormTabEvent AOnTabShow,
                                          TEditFormTabEvent AOnTabHide)
{
    TEditFormTabObject *tab =
        AddTab(ACaption, AImageIndex, AMinWidth, std::move(AOnTabShow), std::move(AOnTabHide));
    tab->Wrapper = AddWrapper(tab->Panel, APaddings);
    return tab;
}

TWrapperDB *TEditForm::AddWrapper(QWidget *AParent, bool APaddings, TWrapOptions AOptions)
{
    // The wrappers of all tabs work on the form's one set of binds.
    auto *wrapper = new TWrapperDB(AParent, FBinds.get(), AOptions);
    if (APaddings) {
        const int padding = 2 * EditFormSpacingUnit;
        wrapper->SetPaddingLeft(padding);
        wrapper->SetPaddingTop(padding);
        wrapper->SetPaddingRight(padding);
        wrapper->SetPaddingBottom(padding);
    }
    // FWrapper is the wrapper made last, while FWrappers keeps them all so that LayoutControls can
    // render each again.
    FWrapper = wrapper;
    FWrappers.push_back(wrapper);
    return wrapper;
}

int TEditForm::TabIndexOf(TEditFormTabObject *ATab) const
{
    // The result also serves as the index in the strip. A null or foreign tab gives -1.
    for (size_t i = 0; i < FTabs.size(); ++i)
        if (FTabs[i].get() == ATab)
            return int(i);
    return -1;
}

QString TEditForm::GetTabCaption(TEditFormTabObject *ATab) const
{
    // Trimming turns the single blank that SetTabCaption writes for an empty caption back into an
    // empty text.
    return CaptionShownText(FChromeTabs->tabText(TabIndexOf(ATab))).trimmed();
}

void TEditForm::SetTabCaption(TEditFormTabObject *ATab, const QString &ACaption, int AImageIndex)
{
    const int index = TabIndexOf(ATab);
    // Escaping keeps an & in the caption from being read as a shortcut mark.
    FChromeTabs->setTabText(index, ACaption.isEmpty() ? QStringLiteral(" ") : EscapeMnemonics(ACaption));
    FChromeTabs->SetTabImageIndex(index, AImageIndex);
    // The whole name also where the strip has no room for it.
    FChromeTabs->setTabToolTip(index, ACaption);
}

void TEditForm::SetTabVisible(TEditFormTabObject *ATab, bool AVisible)
{
    FChromeTabs->setTabVisible(TabIndexOf(ATab), AVisible);
}

bool TEditForm::TabVisible(TEditFormTabObject *ATab) const
{
    return FChromeTabs->isTabVisible(TabIndexOf(ATab));
}

void TEditForm::SetActiveTab(TEditFormTabObject *ATab)
{
    Log(QStringLiteral(".SetActiveTab ") + QString::number(TabIndexOf(ATab)));
    TEditFormTabObject *old = nullptr;
    // isHidden() rather than isVisible(), because a panel counts as not visible until the window
    // itself is shown, and the old tab would then be missed.
    for (const auto &tab : FTabs)
        if (!tab->Panel->isHidden())
            old = tab.get();
    // Choosing the tab already shown ends here, so its OnShow and OnHide do not run again.
    if (!ATab || old == ATab)
        return;
    if (old && old->OnHide)
        old->OnHide(old);
    // Set between the two handlers, so the new tab's OnShow already finds itself active. That
    // handler may build the tab's content, which is why the panel is shown only after it.
    FActiveTab = ATab;
    if (ATab->OnShow)
        ATab->OnShow(ATab);
    {
        // The strip follows the form here; its signal would otherwise report the change back as a
        // new switch.
        const QSignalBlocker blocker(FChromeTabs);
        FChromeTabs->setCurrentIndex(TabIndexOf(ATab));
    }
    // The new panel appears before the old one goes, so the content area is never left empty.
    ATab->Panel->show();
    if (old)
        old->Panel->hide();
}

int TEditForm::ActiveTabIndex() const
{
    return TabIndexOf(FActiveTab);
}

void TEditForm::SetActiveTabIndex(int AIndex)
{
    Log(QStringLiteral(".SetActiveTabIndex ") + QString::number(AIndex));
    if (AIndex >= 0 && AIndex < TabCount())
        SetActiveTab(Tabs(AIndex));
}

void TEditForm::TabBarChanged(int AIndex)
{
    // A tab bar reports -1 when it has no current tab.
    if (AIndex < 0 || AIndex >= TabCount())
        return;
    Log(QStringLiteral(".ActiveTabChanged"));
    SetActiveTab(Tabs(AIndex));
    // Done after the switch, when the new panel is shown and its controls can take the focus.
    if (QWidget *first = FirstTabControl(FActiveTab->Panel))
        first->setFocus();
    if (FTrackResize)
        for (TWrapperDB *wrapper : FWrappers)
            wrapper->Render(true);
}

void TEditForm::SetTabsVisible(bool AValue)
{
    if (AValue == FTabsVisible)
        return;
    FTabsVisible = AValue;
    FChromeTabs->setVisible(AValue);
    LayoutControls();
}

void TEditForm::SetBottomPanel(QWidget *APanel)
{
    if (APanel == FBottomPanel)
        return;
    // A missing panel counts as 0 high: replacing one of 40 by one of 60 grows the window by 20,
    // and taking that away shrinks it by 60, so the tab area keeps its height.
    const int grow = (APanel ? APanel->height() : 0) - (FBottomPanel ? FBottomPanel->height() : 0);
    FBottomPanel = APanel;
    if (APanel) {
        APanel->setParent(this);
        APanel->show();
    }
    if (!isMaximized() && FFormState == efsShowing)
        resize(width(), height() + grow);
    // Needed even without a resize, for instance in a maximized window, where the tab area has to
    // give way to the panel.
    LayoutControls();
}

void TEditForm::ApplyLook()
{
    InitChromeTabsLookAndFeel(FChromeTabs);
    for (const auto &tab : FTabs) {
        // AddTab stored the colour in each panel's own palette, so a change of look has to write
        // it again.
        QPalette palette = tab->Panel->palette();
        palette.setColor(QPalette::Window, EditFormPanelColor());
        tab->Panel->setPalette(palette);
    }
    update();
}

// ---- layout

void TEditForm::LayoutControls()
{
    // Resizes can arrive before the strip exists.
    if (!FChromeTabs)
        return;
    // The hint and not the current height, which is itself set from this value below.
    const int stripHeight = FChromeTabs->sizeHint().height();
    const TEditFormLayout layout = EditFormLayout(
        size(), EditFormSpacingUnit, FTabsVisible, stripHeight,
        FBottomPanel ? FBottomPanel->height() : 0, FOK->size(), FCancel->size(), FMore->size());
    FChromeTabs->setGeometry(layout.Strip);
    // Hidden panels are placed too, so that switching tabs needs no new layout.
    for (const auto &tab : FTabs)
        tab->Panel->setGeometry(layout.Content);
    if (FBottomPanel)
        FBottomPanel->setGeometry(layout.Bottom);
    FOK->setGeometry(layout.OK);
    FCancel->setGeometry(layout.Cancel);
    // Rendered after the panels have their new size, as the wrappers lie on them.
    for (TWrapperDB *wrapper : FWrappers)
        wrapper->Render(true);
    // While hidden, the button keeps its old place; it needs another layout once it is shown.
    if (!FMore->isHidden())
        FMore->setGeometry(layout.More);
    // The line drawn in paintEvent depends on where the panels end, so it must be drawn again.
    update();
}

void TEditForm::resizeEvent(QResizeEvent *AEvent)
{
    TBaseForm::resizeEvent(AEvent);
    if (FTrackResize)
        LayoutControls();
}

void TEditForm::paintEvent(QPaintEvent *AEvent)
{
    TBaseForm::paintEvent(AEvent);
    // Without a tab there is no panel to take the line's height from.
    if (FTabs.empty())
        return;
    QPainter painter(this);
    painter.setPen(ToQColor(DarkenedButtonFace(ColorToRGB(clBtnFace), 25)));
    // QRect::bottom() is the last row inside the panel: a top of 37 and a height of 598 give 634,
    // so the line lies on row 635, just below.
    const int y = FTabs.front()->Panel->geometry().bottom() + 1;
    painter.drawLine(0, y, width(), y);
}

// ---- sub-tables

TEditFormTabObject *TEditForm::AddSubTableTab(const QString &ACaption, int AImageIndex,
                                              TTlmCustomRefField *ASubTableField,
                                              std::function<void(TGridSubForm *)> AInitProc,
                                              std::function<void(TGridSubForm *, TID &)> ARecordProc,
                                              TEditFormTabObject *ATab)
{
    Log(QStringLiteral(".CreateSubTable ") + ASubTableField->FieldName());
    auto subTable = std::make_unique<TEditFormSubTable>();
    subTable->SubTableField = ASubTableField;
    subTable->InitProc = std::move(AInitProc);
    subTable->RecordProc = std::move(ARecordProc);
    // The handlers capture this pointer, which stays good because FSubTables owns the object and
    // only its unique_ptr moves. The grid itself is made by SubTableShow when the tab is first
    // shown.
    TEditFormSubTable *sub = subTable.get();
    FSubTables.push_back(std::move(subTable));
    auto show = [this, sub](TEditFormTabObject *ASender) { SubTableShow(sub, ASender); };
    auto hide = [sub](TEditFormTabObject *) {
        if (sub->GridSubForm)
            sub->GridSubForm->SetFormShowing(false);
    };
    if (ATab) {
        // A tab passed in loses its former handlers and keeps its caption and image.
        ATab->OnShow = show;
        ATab->OnHide = hide;
        return ATab;
    }
    // A tab of records is named after their table.
    QString caption = ACaption;
    if (auto *table = dynamic_cast<TTlmCustomTable *>(ASubTableField->Table());
        caption.isEmpty() && table)
        caption = table->TableCaption();
    return AddTab(caption, AImageIndex, 0, show, hide);
}

void TEditForm::SubTableShow(TEditFormSubTable *ASubTable, TEditFormTabObject *ATab)
{
    Log(QStringLiteral(".SubTableTabShow"));
    // The grid is built once, on first showing. HiddenFields, ViewItem, Info and Options are read
    // only then, so later changes to them do not reach it.
    if (!ASubTable->GridSubForm) {
        auto *grid = new TGridSubForm(ATab->Panel);
        ASubTable->GridSubForm = grid;
        InitTabFormMargins(grid);
        // Fields and values are matched lists of one entry; SubTableRefreshFilter writes the
        // record's ID into the value before the grid is shown.
        grid->Core().AddingInitialValuesFields = {ASubTable->SubTableField};
        grid->Core().AddingInitialValues = {TVariant(QString())};
        if (auto *table = dynamic_cast<TTlmTable *>(ASubTable->SubTableField->Table())) {
            // The link names the edited record on every line: its column goes.
            TTlmFieldDynArray hidden = ASubTable->HiddenFields;
            hidden.append(ASubTable->SubTableField);
            // The list is captured by value, so the filter does not depend on this block. It only
            // ever turns AShow off. The cast limits the owner match to data cells; fields that
            // share another kind of owner are not hidden together.
            const auto fieldToShow = [hidden](TTlmField *AField, bool &AShow) {
                // A hidden reference takes the shown name of its lookup with
                // it (the fields of one lookup group).
                for (TTlmField *h : hidden)
                    if (h == AField ||
                        (h->Owner() == AField->Owner() &&
                         dynamic_cast<TTlmCustomDataCell *>(h->Owner())))
                        AShow = false;
            };
            // A section's item is used only if it shows this very table; otherwise the grid is set
            // up from Info and the table.
            TViewItem *item = ASubTable->ViewItem ? ASubTable->ViewItem() : nullptr;
            if (item && item->Table() == table)
                grid->Core().Initialize(item, fieldToShow, {}, ASubTable->Options, {});
            else
                grid->Core().InitializeEx(ASubTable->Info, table, ASubTable->Options, fieldToShow,
                                          {}, {});
        }
        // A sub-record can be added only once the edited record is stored;
        // then the section's own adding, when the grid took one.
        grid->Core().OnAdding = [this, sectionAdding = grid->Core().OnAdding](
                                    QObject *ASender, bool ADuplicate, bool &AHandled) {
            // The capture took the earlier handler before OnAdding was overwritten, so that
            // handler is passed on to and not lost.
            NeedRecordExisting();
            if (sectionAdding)
                sectionAdding(ASender, ADuplicate, AHandled);
        };
        // Runs after the columns and OnAdding are set, so it can still adjust them. An OnAdding
        // assigned in it replaces the record check above unless it calls the former one.
        if (ASubTable->InitProc)
            ASubTable->InitProc(grid);
        grid->Core().SetSkipSelectRecordOnFirstShowing(true);
        // Before show(), so that the grid does not appear with the lines of other records.
        SubTableRefreshFilter(ASubTable);
        grid->show();
    }
    ASubTable->GridSubForm->SetFormShowing(true);
}

void TEditForm::SubTableRefreshFilter(TEditFormSubTable *ASubTable)
{
    TGridSubForm *grid = ASubTable->GridSubForm;
    // A grid not built yet gets its filter from SubTableShow.
    if (!grid)
        return;
    TGridFilters &filters = grid->Core().GridFilters();
    filters.BeginUpdate();
    try {
        // The loop ends only because deleting a filter takes it out of the list. Just the internal
        // filters on this field go; other kinds stay.
        while (TGridFilter *old = filters.Find(ASubTable->SubTableField, {gfkInternal}))
            delete old;
        // RecordProc works on a copy, so it can point the grid at another record without touching
        // FRecordID.
        TID value = FRecordID;
        if (ASubTable->RecordProc)
            ASubTable->RecordProc(grid, value);
        filters.Add(ASubTable->SubTableField, value, gfkInternal, agfmInclude);
        // The same value as the filter's, so a line added in the grid also falls within it.
        grid->Core().AddingInitialValues = {TVariant(value)};
    } catch (...) {
        // BeginUpdate must be matched on failure too, or the filters would stay in their updating
        // state.
        filters.EndUpdate();
        throw;
    }
    filters.EndUpdate();
}

// ---- user-defined fields, files and history

void TEditForm::AddUserDataFieldsTabs()
{
    Log(QStringLiteral(".AddUserDataFieldsTabs"));
    TTlmUserDataFields *cells = FTable->UserDataFields();
    TGeneralValuesTable *values = GeneralValues();
    if (!cells || !values)
        return;
    const QString scheme = values->GetValues(cells->GeneralValuesMeta());
    TTlmUserDataFieldsMeta meta;
    meta.SetAsText(scheme);
    if (meta.IsEmpty())
        return;
    // Positions are sorted, not the tabs, because the panel's Init needs the index within meta.
    // Weights 10, 0 and 5 give the order 1, 2, 0.
    QList<int> order;
    for (int i = 0; i < meta.Tabs.size(); ++i)
        order << i;
    std::stable_sort(order.begin(), order.end(), [&](int A, int B) {
        return UserDataTabSortKey(meta.Tabs[A].SortWeight, meta.Tabs[A].Caption) <
               UserDataTabSortKey(meta.Tabs[B].SortWeight, meta.Tabs[B].Caption);
    });
    for (const int i : std::as_const(order)) {
        const QString &caption = meta.Tabs[i].Caption;
        // A tab without a caption gets image 166 to be told by.
        TEditFormTabObject *tab = AddTab(caption, caption.isEmpty() ? 166 : -1, 0);
        auto *panel = new TUserDataFieldsSubForm(tab->Panel);
        panel->Init(FBinds.get(), cells, i, meta);
        tab->Panel->layout()->addWidget(panel);
        tab->Wrapper = panel->ReleaseWrapper();
        // This wrapper was not made by AddWrapper, so it is listed here by hand; LayoutControls
        // would not render it otherwise.
        FWrappers.push_back(panel->Wrapper());
        FUserDataFieldsSubForms << panel;
    }
}

void TEditForm::AddFilesTab()
{
    if (FFilesTab || !EditFormHooks().FilesPanel || !FTable->HasOption(etoAttachedFiles) ||
        FViewParams.Options & efoNoFiles)
        return;
    ITlmUserSession *session = TableUserSession();
    // A missing session does not hold the tab back; only one without read access does.
    if (session && !session->HasReadAccessItem(QStringLiteral("FileServer")))
        return;
    FFilesTab = AddTab(QStringLiteral("Файлы"), 165, 0, [this](TEditFormTabObject *ATab) { FilesTabShow(ATab); },
                       [this](TEditFormTabObject *) {
                           // The panel is missing until the tab is first shown, and also when the
                           // hook made none.
                           if (FFilesSubForm)
                               EditFormShowing(FFilesSubForm, false);
                       });
}

void TEditForm::FilesTabShow(TEditFormTabObject *ATab)
{
    if (!FFilesSubForm) {
        FFilesSubForm = EditFormHooks().FilesPanel(this, ATab->Panel);
        // The member stays null, so the next showing asks the hook again.
        if (!FFilesSubForm)
            return;
        // Qt passes over widgets that do not accept drops, so without this the drags forwarded by
        // the window would not reach the panel.
        FFilesSubForm->setAcceptDrops(true);
        InitTabFormMargins(FFilesSubForm);
        FFilesSubForm->show();
    }
    EditFormShowing(FFilesSubForm, true);
}

void TEditForm::AddHistoryTab()
{
    if (FHistoryTab || !EditFormHooks().HistoryPanel)
        return;
    FHistoryTab = AddTab(QStringLiteral("История"), 161, 0,
                         [this](TEditFormTabObject *ATab) { HistoryTabShow(ATab); },
                         [this](TEditFormTabObject *) {
                             if (FHistorySubForm)
                                 EditFormShowing(FHistorySubForm, false);
                         });
}

void TEditForm::HistoryTabShow(TEditFormTabObject *ATab)
{
    if (!FHistorySubForm) {
        TIDs ids;
        // The hook reads the table at its current record, so the lock spans both Locate and the
        // call. It is released before the panel is made.
        if (EditFormHooks().BindedOrders) {
            TTableReadLock lock(FTable);
            if (FTable->Locate(FRecordID))
                ids = EditFormHooks().BindedOrders(FTable);
        }
        // The record's own ID is added last in every case, so the list is not empty even when
        // Locate fails or there is no such hook.
        ids << FRecordID;
        FHistorySubForm = EditFormHooks().HistoryPanel(this, ATab->Panel, FTable, ids);
        if (!FHistorySubForm)
            return;
        InitTabFormMargins(FHistorySubForm);
        FHistorySubForm->show();
    }
    EditFormShowing(FHistorySubForm, true);
}

// ---- files dropped on the window

namespace {
// Hands a drag event to the files panel; an event the panel leaves comes
// back up to the window, which then refuses it.
template <class E> void EditFormForwardDrop(QWidget *APanel, bool &AForwarding, E *AEvent)
{
    // The flag is set while the panel has the event. When the panel leaves it, Qt offers it to the
    // parents up to this window, whose handler would send it down again without end; the second
    // arrival is refused here.
    if (!APanel || AForwarding) {
        AEvent->ignore();
        return;
    }
    AForwarding = true;
    QCoreApplication::sendEvent(APanel, AEvent);
    AForwarding = false;
}
} // namespace

void TEditForm::dragEnterEvent(QDragEnterEvent *AEvent)
{
    // While an event is being forwarded this is its way back up, so the tab must not be switched
    // again.
    if (!FFilesTab || FForwardingDrop) {
        AEvent->ignore();
        return;
    }
    // The Files tab comes forward (its panel made) and takes the drop.
    SetActiveTab(FFilesTab);
    // SetActiveTab had FilesTabShow make the panel; if the hook gave none, the pointer is null and
    // the drag is refused.
    EditFormForwardDrop(FFilesSubForm, FForwardingDrop, AEvent);
}

void TEditForm::dragMoveEvent(QDragMoveEvent *AEvent)
{
    EditFormForwardDrop(FFilesSubForm, FForwardingDrop, AEvent);
}

void TEditForm::dragLeaveEvent(QDragLeaveEvent *AEvent)
{
    EditFormForwardDrop(FFilesSubForm, FForwardingDrop, AEvent);
}

void TEditForm::dropEvent(QDropEvent *AEvent)
{
    EditFormForwardDrop(FFilesSubForm, FForwardingDrop, AEvent);
}

std::function<TViewItem *()> EditFormSectionItem(TTlmTable *ATable)
{
    // The item is looked up at each call, not when the function is made, so the main window may
    // come later. A null result makes SubTableShow set up the grid from the table instead.
    return [ATable]() -> TViewItem * {
        TMainForm *main = MainForm();
        if (!main || !main->ViewsContainer())
            return nullptr;
        TViewItem *item = main->ViewsContainer()->FindItem(ATable);
        return item && item->HasReadAccess() ? item : nullptr;
    };
}

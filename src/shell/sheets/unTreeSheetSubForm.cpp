/*
 * Shows the section tree on the left and the form of the chosen section or view beside it.
 * FillTree builds FEntries from the views container and the user-defined views, and RebuildButtons
 * makes one button per entry with the same index. Clicks, history and refills meet in
 * SetActiveNode, which finds or creates the form for FActivePlace, swaps it in and reports the
 * change. SetFormShowing fills the tree on first show and listens to the table of views only while
 * the sheet shows. Initialize has to come before that first show, because FillTree takes its nodes
 * from the container.
 */
#include "shell/sheets/unTreeSheetSubForm.h"

#include "base/files/cuIniFile.h"
#include "base/process/cuApplicationSession.h"
#include "base/process/cuLog.h"
#include "base/process/cuUpdateScope.h"
#include "base/values/cuLocalization.h"
#include "controls/images/baImageList.h"
#include "controls/paint/baCanvas.h"
#include "controls/paint/baStyledPainter.h"
#include "controls/paint/baStylers.h"
#include "controls/widgets/baButtonsControl.h"
#include "controls/widgets/baSplitBox.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/storage/unTlmDataBase.h"
#include "engine/tables/unTlmTableLocks.h"
#include "engine/tables/unTlmUserSession.h"
#include "model/settings/unTunedTables.h"
#include "shell/unGlobal.h"
#include "shell/unPostProc.h"
#include "shell/unViews.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace
{

constexpr TLocalizedString sChooseSection{u"Choose a section on the left.",
                                          u"Выберите подраздел слева."};
constexpr TLocalizedString sOpenNewTab{u"Open in new tab", u"Открыть в новой вкладке"};
constexpr TLocalizedString sOpenBkTab{u"Open in background tab", u"Открыть в фоновой вкладке"};
constexpr TLocalizedString sExpandAll{u"Expand all", u"Развернуть все"};
constexpr TLocalizedString sCollapseAll{u"Collapse all", u"Свернуть все"};

// Section and key names in the database's ini file. FillTree, ReadTreeWidth and WriteSettings
// share them, so renaming one makes the values already stored under it unreachable.
const QString kTreeSettings = QStringLiteral("Settings");
const QString kExpandedNodes = QStringLiteral("ExpandedNodes");
const QString kTreeWidth = QStringLiteral("TreeWidth");
// Width until ReadTreeWidth runs, and its default when the ini file holds none.
constexpr int kInitialTreeWidth = 257;
// An index into the iml40 images; the two glyph numbers below index iml16.
constexpr int kEmptyImage = 98;
constexpr int kCollapsedGlyph = 190;
constexpr int kExpandedGlyph = 191;

// Null when no database is active or it is of another type, so callers check the result.
TTlmDataBase *TreeDataBase()
{
    return dynamic_cast<TTlmDataBase *>(ActiveDataBase());
}

// The settings belong to the active database, so without one there is nowhere to read or write
// them.
TIniFile *TreeIniFile()
{
    TTlmDataBase *db = TreeDataBase();
    return db ? db->IniFile() : nullptr;
}

// No session counts as no service mode.
bool TreeGodMode()
{
    ITlmUserSession *session = TableUserSession();
    return session && session->GodMode();
}

} // namespace

TTreeSheetSubForm::TTreeSheetSubForm(QWidget *AParent) : QWidget(AParent)
{
    setObjectName(QStringLiteral("TreeSheetSubForm"));
    CreateControls();
}

// Dropping the active node first tells its form that it no longer shows and hides it.
// SetFormShowing then saves the settings and releases the table; it finds no active form to tell
// again.
TTreeSheetSubForm::~TTreeSheetSubForm()
{
    SetActiveNode(nullptr, {}, true, false);
    if (FFormShowing)
        SetFormShowing(false);
}

// Builds the controls without entries; those come with the first FillTree. The scroll area sits in
// the split box, while the forms and the empty panel are children of the sheet itself, placed by
// LayoutContent.
void TTreeSheetSubForm::CreateControls()
{
    FSplit = new TSplitBox(this);
    FSplit->setObjectName(QStringLiteral("sbTree"));
    FSplit->SetExpandedSize(kInitialTreeWidth);
    FSplit->resize(kInitialTreeWidth, height());
    // The filter sees the split box resize, which is how the content follows when the user drags
    // the tree's edge.
    FSplit->installEventFilter(this);
    auto *splitLayout = new QVBoxLayout(FSplit);
    splitLayout->setContentsMargins(0, 0, 0, 0);
    FScroll = new QScrollArea(FSplit);
    FScroll->setFrameShape(QFrame::NoFrame);
    FScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The bar sizes its own height; the scroll box only gives its width.
    FScroll->setWidgetResizable(false);
    splitLayout->addWidget(FScroll);

    FStyler = new TPushStyler(this);
    FStyler->SetMode(smThemeToolBtn);
    TFont font;
    font.SetQFont(QApplication::font());
    font.SetSize(QApplication::font().pointSize() + 1);
    FStyler->SetFont(font);
    FStyler->Styles().Focused().SetOptions(psoFocusRect);
    FPainter = new TStyledPainter(this);
    FPainter->SetImages(Global()->iml16());
    FPainter->SetImagesWidth(16);
    FPainter->SetImagesHeight(16);
    FPainter->SetStyler(FStyler);
    // The left padding of 24 leaves room for the 16-pixel expand glyph that OnAfterDraw puts 3
    // pixels from the edge.
    FPainter->SetPadding(QMargins(24, 8, 4, 8));
    FPainter->SetSpacing(5);
    FPainter->SetAlignKind(akBegin);

    FButtons = new TButtonsControl(FScroll);
    FButtons->setObjectName(QStringLiteral("bcTree"));
    FButtons->SetDirection(bdVert);
    FButtons->SetOptions(bcoButtonsStretched | bcoAutoHeight | bcoAllowHintsFromCaptions);
    FButtons->SetPainter(FPainter);
    FButtons->SetTabStop(true);
    FButtons->installEventFilter(this);
    FScroll->setWidget(FButtons);

    // Captions and images move right by one button height per level; an
    // entry with subs draws its expand glyph in front.
    FButtons->OnCustomDrawCaption = [this](QObject *, TDifButton *AButton, TCanvas &,
                                           QRect &ARect, QString &, bool &) {
        // For example, at level 2 with buttons 32 high the caption moves 64 pixels right. The
        // image handler below must use the same shift or the two come apart.
        const int entry = EntryOfButton(AButton);
        if (entry >= 0)
            ARect.translate(FEntries[entry].Level * AButton->BoundsRect().height(), 0);
    };
    FButtons->OnCustomDrawImage = [this](QObject *, TDifButton *AButton, TCanvas &, QRect &ARect,
                                         int, bool &) {
        const int entry = EntryOfButton(AButton);
        if (entry >= 0)
            ARect.translate(FEntries[entry].Level * AButton->BoundsRect().height(), 0);
    };
    FButtons->OnAfterDraw = [this](QObject *, TDifButton *AButton, TCanvas &ACanvas) {
        const int entry = EntryOfButton(AButton);
        if (entry < 0 || !FEntries[entry].HasSubs)
            return;
        const QRect r = AButton->BoundsRect();
        // eventFilter repeats this formula to find clicks on the glyph, so both must change
        // together.
        const int x = r.left() + FEntries[entry].Level * r.height() + 3;
        const int y = r.top() + (r.height() - 16) / 2;
        Global()->iml16()->Draw(*ACanvas.Painter(), x, y,
                                FEntries[entry].Expanded ? kExpandedGlyph : kCollapsedGlyph);
    };

    FEmpty = new QWidget(this);
    FEmpty->setObjectName(QStringLiteral("pnEmptyCategory"));
    auto *emptyLayout = new QHBoxLayout(FEmpty);
    auto *emptyImage = new QLabel(FEmpty);
    emptyImage->setPixmap(QPixmap::fromImage(Global()->iml40()->Image(kEmptyImage)));
    emptyLayout->addWidget(emptyImage);
    auto *emptyText = new QLabel(LoadLocalizedString(sChooseSection), FEmpty);
    emptyLayout->addWidget(emptyText);
    FEmpty->adjustSize();
    FEmpty->setVisible(false);

    FMenu = new QMenu(this);
    FMenu->setObjectName(QStringLiteral("pmTree"));
}

// Stores the container that FillTree reads. The rest runs in service mode only and adds the
// missing items before the tree is first built.
void TTreeSheetSubForm::Initialize(TViewsContainer *AViewsContainer)
{
    FViewsContainer = AViewsContainer;
    FSplit->setProperty("TabOrder", 1000);
    if (!FViewsContainer || !TreeGodMode())
        return;
    // Service mode: every table without a section gets one.
    TTlmDataBase *db = TreeDataBase();
    if (!db)
        return;
    for (int i = 0; i < db->TableCount(); ++i) {
        TTlmTable *table = db->Tables(i);
        // The search keeps a table that already has an item from getting a second one.
        if (!FViewsContainer->FindItem(table))
            FViewsContainer->AdminCell()->Add(table, {}, {});
    }
}

// ------------------------------------------------------------------ filling

void TTreeSheetSubForm::FillTree()
{
    // Kept so the same place can be selected again once the entries and buttons are new.
    const TTreeSheetPlace remembered = FActivePlace;
    TIniFile *ini = TreeIniFile();
    // New entries start collapsed and take their state from the ini file below, so the current
    // state has to be stored first. On the first fill there are no entries, and the text from the
    // last session is left alone.
    if (!FEntries.isEmpty() && ini)
        ini->WriteString(kTreeSettings, kExpandedNodes, ExpandedNodesText(FEntries));
    auto *tuned = static_cast<TTunedTablesTable *>(TunedTablesTable);
    QList<TTreeSheetView> views;
    if (tuned) {
        // Noted before the rows are read, so a later change gives a different version and
        // SetFormShowing can tell that a refill is due.
        FSeenTunedVersion = tuned->TableVersion();
        ITlmUserSession *session = TableUserSession();
        TTableReadLock lock(tuned);
        tuned->ForEachRead(
            [&] {
                // Rows the user may not access or that are not marked for the tree are left out.
                if (!tuned->CheckCurrentAccessible() || !tuned->ShowInTree()->Value())
                    return;
                TTlmTable *base = tuned->CurrentBasedOnTable();
                // Without a session the read access check is skipped, but the base table must
                // still exist and be active.
                if (!base || !base->Active() || (session && !session->HasReadAccess(base)))
                    return;
                views << TTreeSheetView{tuned->Cur(), tuned->CurrentDisplayName(),
                                        tuned->Color()->Value(), base};
            },
            {});
    }
    // The builder keeps the order it is given, so sorting has to come before it.
    SortTreeSheetViews(views);
    const TIntegerDynArray modules =
        TreeDataBase() ? TreeDataBase()->EnabledModules() : TIntegerDynArray();
    // A node without an item must be refused here, because the builder uses the item of a shown
    // node unchecked. Its children are still visited.
    auto shown = [&](const TViewNode *ANode) {
        TViewItem *item = ANode->Item();
        return item && item->HasReadAccess() &&
               item->ModuleDepending().ActiveForEnabledModules(modules);
    };
    // Left empty outside service mode, which the builder takes as no prefix. A node without a view
    // or descriptor gets 0.
    std::function<int(const TViewNode *)> prefix;
    if (TreeGodMode())
        prefix = [](const TViewNode *ANode) {
            return ANode->View() && ANode->View()->Descriptor() ? ANode->View()->Descriptor()->Order
                                                                : 0;
        };
    FEntries = BuildTreeSheetEntries(FViewsContainer ? FViewsContainer->Nodes() : nullptr, shown,
                                     views, prefix);
    // With a single entry there is nothing to choose, so the tree goes and LayoutContent gives its
    // width to the form.
    FSplit->setVisible(FEntries.size() != 1);
    // Has to precede RebuildButtons, which hides buttons according to these flags.
    if (ini)
        ReadExpandedNodes(ini->ReadString(kTreeSettings, kExpandedNodes, {}), FEntries);
    RebuildButtons();
    // The change is forced because the place may be the same while the new buttons have no checked
    // one yet. With no remembered place the first entry is opened.
    if (remembered.second)
        SetActiveNode(remembered.second, remembered.first, true, true);
    else if (!FEntries.isEmpty())
        SetActiveNode(FEntries.first().ViewNode, FEntries.first().TunedTable, true, true);
    LayoutContent();
}

// Button i stands for entry i, in both its position and its tag. SetActiveNode and
// SetEntryExpanded go by position, EntryOfButton by tag, so no button may be left out, even for a
// hidden entry.
void TTreeSheetSubForm::RebuildButtons()
{
    TDifButtons &buttons = FButtons->Buttons();
    {
        const TUpdateScope update(buttons);
        buttons.Clear();
        for (int i = 0; i < FEntries.size(); ++i) {
            TDifButton *button = buttons.Add();
            button->SetCaption(FEntries[i].Caption);
            button->SetImageIndex(FEntries[i].ImageIndex);
            button->SetGroupIndex(1);
            button->SetTag(i);
            button->OnClick = [this](TDifButton *AButton) { ButtonClicked(AButton); };
        }
    }
    UpdateButtonsVisibility();
}

// Buttons under a collapsed owner are hidden, not removed, so the indexes stay matched to the
// entries.
void TTreeSheetSubForm::UpdateButtonsVisibility()
{
    TDifButtons &buttons = FButtons->Buttons();
    {
        const TUpdateScope update(buttons);
        for (int i = 0; i < buttons.Count() && i < FEntries.size(); ++i)
            buttons.Items(i)->SetVisible(TreeSheetEntryVisible(FEntries, i));
    }
    FButtons->update();
}

// Returns -1 for no button or a tag outside the list. The range check matters while FEntries is
// already replaced and the old buttons still stand.
int TTreeSheetSubForm::EntryOfButton(const TDifButton *AButton) const
{
    if (!AButton)
        return -1;
    const int entry = int(AButton->Tag());
    return entry >= 0 && entry < FEntries.size() ? entry : -1;
}

// Does nothing for a bad index or an entry without subs. The button's bounds are read after the
// visibility update, as showing or hiding others can move it.
void TTreeSheetSubForm::SetEntryExpanded(int AIndex, bool AValue)
{
    if (AIndex < 0 || AIndex >= FEntries.size() || !FEntries[AIndex].HasSubs)
        return;
    FEntries[AIndex].Expanded = AValue;
    UpdateButtonsVisibility();
    if (TDifButton *button = FButtons->Buttons().Items(AIndex))
        FScroll->ensureVisible(0, button->BoundsRect().top(), 0, 0);
}

// Entries without subs keep their flag off, so their positions do not get into the stored text.
void TTreeSheetSubForm::SetAllExpanded(bool AValue)
{
    for (TTreeSheetEntry &entry : FEntries)
        if (entry.HasSubs)
            entry.Expanded = AValue;
    UpdateButtonsVisibility();
}

// --------------------------------------------------------- the active node

QWidget *TTreeSheetSubForm::FormOf(const TTreeSheetPlace &APlace, bool AMake)
{
    // Forms are cached by the pair of view and node, so a section and each of its views have
    // separate forms. A hidden form stays in the cache and comes back as it was.
    if (!APlace.second)
        return nullptr;
    for (const TCachedForm &cached : std::as_const(FForms))
        if (cached.Place == APlace)
            return cached.Form;
    if (!AMake)
        return nullptr;
    TCachedForm cached;
    cached.Place = APlace;
    cached.Made = true;
    cached.Form = APlace.second->CreateForm(this, APlace.first);
    // The sheet places its forms beside the tree itself (LayoutContent): a
    // filling layout would spread a form over the tree as soon as anything
    // in it asks for a new layout.
    if (cached.Form && layout())
        layout()->removeWidget(cached.Form);
    // A null form is cached too, so CreateForm is not called again for a place that has none.
    FForms << cached;
    return cached.Form;
}

// Null when no place is active or its cached form is null. The answer depends on FActivePlace, so
// it changes as soon as that is assigned.
QWidget *TTreeSheetSubForm::ActiveForm() const
{
    for (const TCachedForm &cached : FForms)
        if (cached.Place == FActivePlace)
            return cached.Form;
    return nullptr;
}

// Makes a place active. AManageNavigation records the move in the history; AForceChanged runs
// everything even for the same place, as FillTree needs after a rebuild. A null node leaves no
// button checked and no form shown.
void TTreeSheetSubForm::SetActiveNode(TViewNode *ANode, const TID &ATunedTable,
                                      bool AManageNavigation, bool AForceChanged)
{
    TTreeSheetPlace place(ATunedTable, ANode);
    if (place == FActivePlace && !AForceChanged)
        return;
    LogInfo(QStringLiteral("SetActiveNode.Begin"));
    // A forced refresh of the same place is not a move, so it must not empty the forward list.
    if (AManageNavigation && ANode && place != FActivePlace)
        FHistory.Visit(FActivePlace, place);
    // The button of the pair; a view that is gone falls back to its section.
    int found = -1;
    for (int i = 0; i < FEntries.size() && found < 0; ++i)
        if (FEntries[i].ViewNode == ANode && FEntries[i].TunedTable == ATunedTable)
            found = i;
    if (found < 0 && ANode && !ATunedTable.isEmpty()) {
        for (int i = 0; i < FEntries.size() && found < 0; ++i)
            if (FEntries[i].ViewNode == ANode && FEntries[i].TunedTable.isEmpty())
                found = i;
        // Clearing the view makes the form below that of the section, in step with the button that
        // gets checked.
        if (found >= 0)
            place.first.clear();
    }
    TDifButtons &buttons = FButtons->Buttons();
    // With found at -1 this unchecks all of them.
    for (int i = 0; i < buttons.Count(); ++i)
        buttons.Items(i)->SetChecked(i == found);
    FButtons->SetFocusedButton(found >= 0 ? buttons.Items(found) : nullptr);

    // The old form is looked up before FActivePlace changes; afterwards ActiveForm would return
    // the new one.
    QWidget *oldForm = ActiveForm();
    QWidget *newForm = FormOf(place, true);
    FActivePlace = place;
    if (newForm) {
        FEmpty->setVisible(false);
        LogInfo(QStringLiteral("SetActiveNode ") + ANode->Item()->Caption() + u' ' + place.first);
        // The new form takes its place before it is shown, so it does not appear at a wrong size
        // first. Without an old form LayoutContent does it, which works because FActivePlace is
        // already set.
        if (oldForm)
            newForm->setGeometry(oldForm->geometry());
        else
            LayoutContent();
        // Puts the form at the bottom of the stacking order, so the tree stays above it.
        newForm->lower();
        newForm->show();
        newForm->update();
        // The form gets the sheet's own state, so one opened while the sheet is hidden is not told
        // that it shows.
        if (auto *page = TabFormInterface<ITabForm>(newForm))
            page->SetFormShowing(FFormShowing);
        // Status changes of the form are passed on as the sheet's own.
        if (auto *status = TabFormInterface<ITabFormStatus>(newForm))
            status->SetOnFormStatusChange([this](QObject *) {
                if (FOnFormStatusChange)
                    FOnFormStatusChange(this);
            });
    } else {
        // The hint to choose a section makes sense only when there are entries to choose from.
        FEmpty->setVisible(!FEntries.isEmpty());
    }
    // On a forced refresh both are the same form, which must not be unhooked and hidden. Otherwise
    // the old form loses its callback, so a hidden form cannot report status for the sheet.
    if (oldForm && oldForm != newForm) {
        if (auto *status = TabFormInterface<ITabFormStatus>(oldForm))
            status->SetOnFormStatusChange({});
        if (auto *page = TabFormInterface<ITabForm>(oldForm))
            page->SetFormShowing(false);
        oldForm->hide();
    }
    LayoutContent();
    FireEvents();
    LogInfo(QStringLiteral("SetActiveNode.End"));
}

// Called at the end of SetActiveNode, when the history, the active place and the forms already
// agree.
void TTreeSheetSubForm::FireEvents()
{
    if (FOnUpdateNavigationButtons)
        FOnUpdateNavigationButtons(this);
    if (FOnFormStatusChange)
        FOnFormStatusChange(this);
}

void TTreeSheetSubForm::ButtonClicked(TDifButton *AButton)
{
    const int entry = EntryOfButton(AButton);
    if (entry < 0)
        return;
    FButtons->setFocus();
    // The scroll position is put back afterwards, so the list stays where the user clicked.
    const int scroll = FScroll->verticalScrollBar()->value();
    SetActiveNode(FEntries[entry].ViewNode, FEntries[entry].TunedTable, true, false);
    FScroll->verticalScrollBar()->setValue(scroll);
}

void TTreeSheetSubForm::GoBack()
{
    if (!FHistory.CanGoBack())
        return;
    const TTreeSheetPlace place = FHistory.GoBack(FActivePlace);
    // The history has already moved both places, so navigation is not managed here; Visit would
    // empty the forward list just extended.
    SetActiveNode(place.second, place.first, false, false);
}

void TTreeSheetSubForm::GoForward()
{
    if (!FHistory.CanGoForward())
        return;
    const TTreeSheetPlace place = FHistory.GoForward(FActivePlace);
    // As in GoBack, a recorded visit would drop the remaining forward places.
    SetActiveNode(place.second, place.first, false, false);
}

void TTreeSheetSubForm::SetFreeTopLeftArea(int, int AHeight)
{
    // The tree starts 14 pixels below the reserved area: a height of 30 gives a top margin of 44.
    // The content is not moved down.
    FTopMargin = AHeight + 14;
    LayoutContent();
}

// --------------------------------------------------------------- showing

void TTreeSheetSubForm::SetFormShowing(bool AValue)
{
    // Filling, listening and saving happen only on a real change of state, while the active form
    // is told on each call.
    if (AValue != FFormShowing) {
        const TItfNotifyEvent listener =
            TItfNotifyEvent::Method(this, &TTreeSheetSubForm::TunedTablesNotify);
        if (AValue) {
            if (TunedTablesTable) {
                // The reference is held for as long as the listener is registered. FTableHeld
                // remembers that both were taken, so hiding releases only what showing acquired.
                TunedTablesTable->IncRefCount();
                TunedTablesTable->RegisterListener(listener);
                FTableHeld = true;
            }
            FFormShowing = true;
            // Changes made while the sheet was hidden were not heard, so later shows compare table
            // versions and refill only on a difference. Without the table there is nothing to
            // compare and the tree is filled each time.
            if (!FShownBefore) {
                FShownBefore = true;
                FillTree();
                ReadTreeWidth();
            } else if (!TunedTablesTable ||
                       static_cast<TTlmTable *>(TunedTablesTable)->TableVersion() !=
                           FSeenTunedVersion) {
                FillTree();
            }
        } else {
            // A silent session leaves the stored settings as they are.
            if (!ApplicationSession()->Silent())
                WriteSettings();
            FFormShowing = false;
            if (FTableHeld && TunedTablesTable) {
                // The listener goes first, while the sheet still holds its reference to the table.
                TunedTablesTable->UnregisterListener(listener);
                TunedTablesTable->DecRefCount();
            }
            FTableHeld = false;
        }
    }
    if (QWidget *form = ActiveForm())
        if (auto *page = TabFormInterface<ITabForm>(form))
            page->SetFormShowing(AValue);
}

void TTreeSheetSubForm::ReadTreeWidth()
{
    TIniFile *ini = TreeIniFile();
    if (!ini)
        return;
    // A missing value keeps the current width. A stored 1000 becomes 500 and a stored 5 becomes
    // 30.
    const int width =
        ClampTreeWidth(ini->ReadInteger(kTreeSettings, kTreeWidth, FSplit->ExpandedSize()));
    FSplit->SetExpandedSize(width);
    LayoutContent();
}

void TTreeSheetSubForm::WriteSettings()
{
    TIniFile *ini = TreeIniFile();
    if (!ini)
        return;
    const TUpdateScope update(ini);
    ini->WriteInteger(kTreeSettings, kTreeWidth, FSplit->ExpandedSize());
    // An empty tree has no expanded state, and writing it would replace the remembered positions
    // with a lone dot.
    if (!FEntries.isEmpty())
        ini->WriteString(kTreeSettings, kExpandedNodes, ExpandedNodesText(FEntries));
}

void TTreeSheetSubForm::TunedTablesNotify(TItfObject *, NativeInt ANotify, NativeInt AParam1,
                                          NativeInt)
{
    // AParam1 carries a set of change flags. Only changes to the number or content of records can
    // alter the views in the tree.
    if (ANotify != TlmTableNotifyChanges ||
        !(TTlmTableChanges::fromInt(quint32(AParam1)) &
          (etcRecordCount | etcCurrentRecordData | etcData)))
        return;
    // The refill is handed to PostProc instead of running inside the table's notification, since
    // FillTree locks and reads that same table.
    PostProc(this, 55, QByteArrayLiteral("TTreeSheetSubForm.FillTree"),
             [this](QObject *) { FillTree(); });
}

// --------------------------------------------------------------- layout

void TTreeSheetSubForm::resizeEvent(QResizeEvent *AEvent)
{
    QWidget::resizeEvent(AEvent);
    LayoutContent();
}

void TTreeSheetSubForm::LayoutContent()
{
    // isVisibleTo asks whether the tree would show once the sheet does, so the width is right even
    // before the sheet appears.
    const int treeWidth = FSplit->isVisibleTo(this) ? FSplit->width() : 0;
    FSplit->setGeometry(0, FTopMargin, FSplit->width(), qMax(0, height() - FTopMargin));
    // In a sheet 1000 wide with a tree of 257, the form starts at x 257 and is 743 wide. It uses
    // the full height, unlike the tree.
    const QRect content(treeWidth, 0, qMax(0, width() - treeWidth), height());
    if (QWidget *form = ActiveForm())
        form->setGeometry(content);
    // The panel's own height serves as the unit: 48 high beside a tree of 257, it goes to x 305, y
    // 96.
    FEmpty->move(FEmpty->height() + treeWidth, 2 * FEmpty->height());
    // The scroll area does not resize its widget, so the buttons' width is set here and follows
    // the viewport.
    FButtons->setFixedWidth(FScroll->viewport()->width());
}

bool TTreeSheetSubForm::eventFilter(QObject *AWatched, QEvent *AEvent)
{
    if (AWatched == FSplit && AEvent->type() == QEvent::Resize) {
        LayoutContent();
        // False lets the split box handle its own resize as well.
        return false;
    }
    if (AWatched != FButtons)
        return QWidget::eventFilter(AWatched, AEvent);
    switch (AEvent->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(AEvent);
        const QPoint pos = mouse->position().toPoint();
        TDifButton *button = FButtons->Buttons().ButtonAtPos(pos, true, true);
        const int entry = EntryOfButton(button);
        if (mouse->button() == Qt::LeftButton && entry >= 0 && FEntries[entry].HasSubs) {
            const QRect r = button->BoundsRect();
            const int glyph = r.left() + FEntries[entry].Level * r.height() + 3;
            // The area is a little wider than the drawn glyph. At level 1 with a button 32 high
            // and left edge 0, the glyph starts at 35 and x from 34 to 58 toggles.
            if (pos.x() >= glyph - 1 && pos.x() < glyph + 16 + 8) {
                SetEntryExpanded(entry, !FEntries[entry].Expanded);
                // The press ends here, so expanding a section does not also open it.
                return true;
            }
        }
        if (mouse->button() == Qt::RightButton) {
            // The button may be null when the click is beside the entries; the menu then has only
            // the two commands for the whole tree.
            ShowContextMenu(button, mouse->globalPosition().toPoint());
            return true;
        }
        break;
    }
    case QEvent::MouseButtonDblClick:
        // A double click moves the focus into the form. The focus chain can lead out of a form
        // that has no children in it, hence the ancestor check.
        if (QWidget *form = ActiveForm()) {
            if (QWidget *first = form->nextInFocusChain(); first && form->isAncestorOf(first))
                first->setFocus();
        }
        return true;
    default:
        break;
    }
    return QWidget::eventFilter(AWatched, AEvent);
}

void TTreeSheetSubForm::ShowContextMenu(TDifButton *AButton, const QPoint &AGlobalPos)
{
    // One menu object is reused, so the actions of the last entry must go first.
    FMenu->clear();
    const int entry = EntryOfButton(AButton);
    if (entry >= 0) {
        // A copy, because popup returns at once and FillTree may replace FEntries before the user
        // picks an action.
        const TTreeSheetEntry target = FEntries[entry];
        auto open = [this, target](bool ABkTab) {
            if (OnNavigate)
                OnNavigate(this, true, ABkTab, target.ViewNode->Item(), target.TunedTable, {},
                           false);
        };
        FMenu->addAction(LoadLocalizedString(sOpenNewTab), this, [open] { open(false); });
        FMenu->addAction(LoadLocalizedString(sOpenBkTab), this, [open] { open(true); });
        FMenu->addSeparator();
    }
    FMenu->addAction(LoadLocalizedString(sExpandAll), this, [this] { SetAllExpanded(true); });
    FMenu->addAction(LoadLocalizedString(sCollapseAll), this, [this] { SetAllExpanded(false); });
    FMenu->popup(AGlobalPos);
}

// ----------------------------------------------------- passed interfaces

QString TTreeSheetSubForm::GetFormStatus()
{
    // A form that does not offer the status interface gives an empty text.
    auto *status = TabFormInterface<ITabFormStatus>(ActiveForm());
    return status ? status->GetFormStatus() : QString();
}

// Goes to the active form alone, if it supports ITabFormSettings; cached hidden forms get nothing
// from here. The methods below work the same way with their own interfaces.
void TTreeSheetSubForm::SettingsChange()
{
    if (auto *settings = TabFormInterface<ITabFormSettings>(ActiveForm()))
        settings->SettingsChange();
}

void TTreeSheetSubForm::Cancel()
{
    if (auto *editing = TabFormInterface<ITabFormEditing>(ActiveForm()))
        editing->Cancel();
}

void TTreeSheetSubForm::Post()
{
    if (auto *editing = TabFormInterface<ITabFormEditing>(ActiveForm()))
        editing->Post();
}

void TTreeSheetSubForm::TodayChange()
{
    if (auto *dates = TabFormInterface<ITabFormDateTimeChange>(ActiveForm()))
        dates->TodayChange();
}

void TTreeSheetSubForm::MinutesChange()
{
    if (auto *dates = TabFormInterface<ITabFormDateTimeChange>(ActiveForm()))
        dates->MinutesChange();
}

/*
 * Builds the widgets around one TGridCore and keeps them in step with it: an info bar, a top panel
 * with command bar and search box, a filter reset bar, the list with its fixed band, and a footer.
 * The constructor makes the widgets and hooks the core's and the list's callbacks, but the command
 * bar waits for the first SetFormShowing(true), when BuildCommandBar reads the added commands and
 * the action states. After that ApplyCommands copies the core's states onto the buttons and menu
 * items already made, and LayoutTopPanel places the top panel's parts by hand. A command's
 * position in the core's Commands is also its index in FCommandControls and FCommandButtons, so
 * commands have to be added before the first showing.
 */
#include "forms/grid/unGridSubForm.h"
#include "forms/grid/unFastFiltersBar.h"

#include "base/values/cuLocalization.h"
#include "controls/widgets/baButtonsControl.h"
#include "controls/images/baImageList.h"
#include "controls/paint/baStyledPainter.h"
#include "controls/widgets/baUserButtons.h"
#include "engine/services/unGridFilters.h"
#include "engine/tables/unTlmTable.h"
#include "engine/tables/unTlmTableLocks.h"
#include "forms/grid/unGridDelegates.h"
#include "forms/grid/unGridModel.h"
#include "forms/grid/unGridKeys.h"
#include "forms/grid/unGridTreeView.h"
#include "shell/unGlobal.h"

#include <QMenu>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QLineEdit>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr TLocalizedString sGridFormResetFilter{
    u"Click here to reset filter and show all records.",
    u"Нажмите здесь, чтобы сбросить фильтр и увидеть все записи."};
// The search box: its distance from the command bar, the least width it keeps.
constexpr int SearchBoxGap = 12;
constexpr int SearchBoxMinWidth = 160;
// The top panel's height with a command bar of one row of large buttons.
constexpr int TopPanelLeastHeight = 58;
constexpr TLocalizedString sGridFormMore{u"More Features", u"Дополнительные возможности"};
constexpr TLocalizedString sGridFormAdditional{u"Additional", u"Дополнительно"};

// Gives an empty icon when there is no global object, the index is negative or the list has no
// image, so callers can pass an index unchecked and test isNull.
QIcon GridFormIcon16(int AIndex)
{
    TGlobal *global = Global();
    if (!global || AIndex < 0)
        return {};
    const QImage image = global->iml16()->Image(AIndex);
    return image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image));
}

// The search box's keys: Enter is swallowed, Escape empties the box, Up and
// Down move through the records.
class GridSubFormSearchKeys : public QObject
{
public:
    // The box is the filter's QObject parent and deletes it; the core is only borrowed.
    GridSubFormSearchKeys(TGridCore *ACore, QLineEdit *ABox) : QObject(ABox), FCore(ACore), FBox(ABox) {}

protected:
    bool eventFilter(QObject *AWatched, QEvent *AEvent) override
    {
        // Other events, key releases among them, go on to the box. The casts to QKeyEvent below
        // rely on this test.
        if (AEvent->type() != QEvent::KeyPress)
            return QObject::eventFilter(AWatched, AEvent);
        switch (static_cast<QKeyEvent *>(AEvent)->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // True stops the event here, so the box emits no returnPressed and a surrounding
            // dialog does not take Enter for its default button.
            return true;
        case Qt::Key_Escape:
            // Clearing emits textChanged, and that handler also empties the core's search text.
            // With the event swallowed, Escape does not close a dialog around the grid.
            FBox->clear();
            return true;
        case Qt::Key_Up:
            FCore->SelectPrevRecord();
            return true;
        case Qt::Key_Down:
            FCore->SelectNextRecord();
            return true;
        default:
            break;
        }
        // The grid's shortcuts work from the box too; Ctrl+A stays the box's
        // own (select its text).
        auto *key = static_cast<QKeyEvent *>(AEvent);
        const TGridShortcut shortcut = GridShortcut(key->key(), key->modifiers(), false);
        // Plain typing yields neither an action nor a bar command and stays with the box. A
        // shortcut the core declines (ShortcutKey returns false) goes to the box as well. The test
        // for A looks at the key alone, so A with other modifiers is also left to the box.
        if ((shortcut.Action >= 0 || shortcut.BarCommand >= 0) && key->key() != Qt::Key_A &&
            FCore->ShortcutKey(key->key(), key->modifiers()))
            return true;
        return QObject::eventFilter(AWatched, AEvent);
    }

private:
    TGridCore *FCore;
    QLineEdit *FBox;
};

} // namespace

// Links box and core both ways: typing goes through textChanged to SetSearchText, and a change
// made in the core comes back through OnSearchTextChange. Needs FTopPanel and FCore to exist.
void TGridSubForm::CreateSearchBox()
{
    FTextFilter = new QLineEdit(FTopPanel);
    FTextFilter->setObjectName(QStringLiteral("ceTextFilter"));
    // The left edge and width are provisional, since LayoutTopPanel replaces them; the top of 6
    // and the height stay and also determine the panel's height when there is no command bar.
    FTextFilter->setGeometry(0, 6, 200, FTextFilter->sizeHint().height());
    FTextFilterImage =
        FTextFilter->addAction(GridFormIcon16(SearchBoxImage), QLineEdit::TrailingPosition);
    connect(FTextFilterImage, &QAction::triggered, FTextFilter, &QLineEdit::clear);
    FTextFilter->installEventFilter(new GridSubFormSearchKeys(FCore.get(), FTextFilter));
    connect(FTextFilter, &QLineEdit::textChanged, this, [this](const QString &AText) {
        UpdateSearchBoxImage();
        FCore->SetSearchText(AText);
    });
    // A reset or a saved view sets the text: the box shows it.
    FCore->OnSearchTextChange = [this](QObject *) {
        // The comparison ends the round trip: after typing, the texts are already equal. Calling
        // setText regardless would move the cursor to the end and drop the undo history while the
        // user types.
        if (FTextFilter->text() != FCore->SearchText())
            FTextFilter->setText(FCore->SearchText());
    };
}

void TGridSubForm::UpdateSearchBoxImage()
{
    FTextFilterImage->setIcon(
        GridFormIcon16(FTextFilter->text().isEmpty() ? SearchBoxImage : SearchBoxClearImage));
}

// The core comes first because the views, the search box and the callbacks take it. Widgets join
// the vertical layout in the order they appear on screen, from the info bar down to the footer.
TGridSubForm::TGridSubForm(QWidget *AParent) : QWidget(AParent)
{
    FCore = std::make_unique<TGridCore>();
    FCore->SetListenerHolder(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    TGlobal *global = Global();

    FInfo = new TUserButton(this);
    FInfo->SetOptions(boAutoHeight);
    if (global)
        FInfo->SetPainter(global->InfoPainter);
    // Stays hidden until there is a text to show; the first showing and OnInfoChanged decide that
    // from the core's Info.
    FInfo->setVisible(false);
    layout->addWidget(FInfo);

    FTopPanel = new QWidget(this);
    FTopPanel->setFixedHeight(TopPanelLeastHeight);
    FCommandBar = new TButtonsControl(FTopPanel);
    FCommandBar->move(0, 3);
    FCommandBar->SetOptions(bcoAutoWidth | bcoAutoHeight);
    FCommandBar->SetAutoSize(true);
    if (global)
        FCommandBar->SetPainter(global->LargeButtonPainter);
    layout->addWidget(FTopPanel);
    FCommandBar->setObjectName(QStringLiteral("bc1"));
    CreateSearchBox();
    FCore->FastFiltersBar().SetContainer(FTopPanel);

    FResetFilter = new TUserButton(this);
    FResetFilter->setFixedHeight(31);
    FResetFilter->SetCaption(LoadLocalizedString(sGridFormResetFilter));
    if (global)
        FResetFilter->SetPainter(global->OrangeBarPainter);
    FResetFilter->setVisible(false);
    layout->addWidget(FResetFilter);

    FTreeList = new TGridTreeView(FCore.get(), this);
    FTreeList->setItemDelegate(new TGridItemDelegate(FCore.get(), FTreeList));
    QFont font = FTreeList->font();
    font.setPointSizeF(font.pointSizeF() + 1);
    FTreeList->setFont(font);
    // The fixed band stands left of the grid.
    auto *views = new QHBoxLayout;
    views->setContentsMargins(0, 0, 0, 0);
    views->setSpacing(0);
    auto *fixed = new TGridFixedView(FCore.get(), FTreeList, this);
    FTreeList->SetFixedView(fixed);
    views->addWidget(fixed);
    // Stretch 1 gives the spare width to the list, while the fixed band keeps the width it asks
    // for.
    views->addWidget(FTreeList, 1);
    layout->addLayout(views, 1);
    FFooter = new TGridFooter(FCore.get(), FTreeList, this);
    FFooter->setVisible(false);
    FTreeList->SetFooter(FFooter);
    layout->addWidget(FFooter);

    // The form is the menu's parent, and FromSender depends on that to climb from a menu item to
    // its grid.
    FMoreMenu = new QMenu(this);
    FTreeList->OnCommandsChanged = [this] { ApplyCommands(); };
    FTreeList->OnResetFilterVisible = [this](bool AVisible) { FResetFilter->setVisible(AVisible); };
    // A saved view's description changed.
    FTreeList->OnInfoChanged = [this] {
        FInfo->SetCaption(FCore->Info());
        // Visibility is set before the height is fitted, because FitInfoHeight does nothing for a
        // hidden bar.
        FInfo->setVisible(!FCore->Info().isEmpty());
        FitInfoHeight();
    };
    FResetFilter->OnClick = [this](auto *) { FCore->ResetFilterClick(); };
    FCore->Model().OnImage = [](int AIndex) -> QVariant {
        const QIcon icon = GridFormIcon16(AIndex);
        // A missing picture becomes an invalid QVariant, which in Qt's models means no data, and
        // not an empty icon.
        return icon.isNull() ? QVariant() : QVariant(icon);
    };
    FTreeList->OnFindKey = [this] {
        // The second test also covers a hidden top panel around the box. False tells the list that
        // the key was not used.
        if (FTextFilter->isHidden() || !FTextFilter->isVisibleTo(this))
            return false;
        FTextFilter->selectAll();
        FTextFilter->setFocus();
        return true;
    };
    FCore->OnFocusColumn = [this](TGridColumn *AColumn) {
        const int column = FCore->Model().ColumnIndex(AColumn);
        // Keeps the current row and changes only the column. A column the model does not show
        // gives a negative index and leaves the current cell alone; the list takes the focus in
        // both cases.
        if (column >= 0)
            FTreeList->setCurrentIndex(FTreeList->currentIndex().siblingAtColumn(column));
        FTreeList->setFocus();
    };
}

// Members are destroyed before the QWidget base deletes its children, so views left to the base
// would outlive FCore and the model inside it. That is why they are deleted here by hand, after
// the core has let go of its view.
TGridSubForm::~TGridSubForm()
{
    FCore->SetFormShowing(false);
    FCore->SetView(nullptr);
    // The views go before the model and the selection they show.
    delete FFooter;
    TGridFixedView *fixed = FTreeList->FixedView();
    // The list forgets the fixed band before the band is deleted, so it holds no dangling pointer
    // while it is still alive.
    FTreeList->SetFixedView(nullptr);
    delete fixed;
    delete FTreeList;
}

void TGridSubForm::SetOnFormStatusChange(TTabFormNotifyEvent AValue)
{
    FCore->OnFormStatusChange = std::move(AValue);
}

// Does nothing when the state is unchanged. The first showing fills the info bar and tells the
// core where it stands, then switches the core, then builds the command bar; later showings only
// switch the core and reapply the columns.
void TGridSubForm::SetFormShowing(bool AValue)
{
    if (AValue == FCore->FormShowing())
        return;
    if (AValue && !FCore->FormShowed()) {
        // The info bar, the table's images and whether the grid is in a
        // dialog are known now.
        FInfo->SetCaption(FCore->Info());
        FInfo->setVisible(!FCore->Info().isEmpty());
        FitInfoHeight();
        QWidget *top = window();
        // The main window is recognised by a dynamic property; on a window without it the property
        // is an invalid QVariant, which reads as false.
        FCore->SetInMainWindow(top && top->property("TellomarMainWindow").toBool());
    }
    FCore->SetFormShowing(AValue);
    // The bar is built once. Hiding the form and showing it again reuses the same buttons, so a
    // command added after this point gets neither a button nor a menu item here.
    if (AValue && !FCommandBarBuilt) {
        FCommandBarBuilt = true;
        BuildCommandBar();
        ApplyCommands();
    }
    FTreeList->ApplyColumns();
}

QObject *TGridSubForm::Commands(int AIndex) const
{
    // Before the first showing the vector is empty, so each index gives nullptr.
    return AIndex >= 0 && AIndex < int(FCommandControls.size()) ? FCommandControls[size_t(AIndex)]
                                                                 : nullptr;
}

TDifButton *TGridSubForm::ActionButton(TGridAction AAction) const
{
    return FActionButtons[AAction];
}

TDifButton *TGridSubForm::AddActionButton(TGridAction AAction)
{
    const TGridActionText text = GridActionText(AAction);
    TDifButton *b = FCommandBar->Buttons().Add();
    b->SetCaption(text.Caption);
    b->SetHint(text.Hint);
    b->SetImageIndex(text.ImageIndex);
    // Only these two buttons get a group, and each its own number, so the pressed state of one is
    // not tied to the other's.
    if (AAction == gaEditing || AAction == gaShowMinorFields) {
        b->SetAllowAllUp(true);
        b->SetGroupIndex(AAction == gaEditing ? 1 : 2);
    }
    b->OnClick = [this, AAction](TDifButton *) {
        FCore->ExecuteAction(AAction);
        // The action may have changed what is visible, enabled or checked, so the states are
        // copied again right after it.
        ApplyCommands();
    };
    // A filled slot means the button exists: ApplyCommands updates only such buttons, and
    // UpdateLoadArchivesButton uses it to avoid adding a second one.
    FActionButtons[AAction] = b;
    return b;
}

void TGridSubForm::AddSeparator(bool AVisible)
{
    TDifButton *s = FCommandBar->Buttons().AddSeparator();
    s->SetVisible(AVisible);
}

// AIndex is the position in the core's Commands, and BuildCommandBar must have sized both vectors
// before the call. The command's options can put a separator on either side of the button.
TDifButton *TGridSubForm::AddCommandButton(int AIndex)
{
    const TCommand &c = FCore->Commands()[size_t(AIndex)];
    if (c.Options.testFlag(coLeftSeparator))
        AddSeparator();
    TDifButton *b = FCommandBar->Buttons().Add();
    b->SetCaption(c.Caption);
    b->SetImageIndex(c.ImageIndex);
    b->SetDropdownMenu(c.DropDownMenu);
    // Image 15 is the picture of the "more" button; a command that uses it keeps the button's
    // default style even with a menu attached.
    if (c.DropDownMenu && c.ImageIndex != 15)
        b->SetStyle(bsButtonWithDropDown);
    b->SetHint(FCore->CommandHintText(AIndex, false));
    b->SetTag(AIndex);
    // A bar command has no QAction, so this plain object is what its handler receives as the
    // sender. The form is its parent, so FromSender finds the grid from it in one step.
    auto *control = new QObject(this);
    control->setObjectName(QStringLiteral("GridCommand%1").arg(AIndex));
    b->OnClick = [this, AIndex, control](TDifButton *) {
        FCore->CommandClick(AIndex, control);
        // Focus returns to the list after the command, unless the handler hid the form or another
        // window, such as one it opened, is now active.
        if (FCore->FormShowing() && window()->isActiveWindow())
            FTreeList->setFocus();
    };
    FCommandControls[size_t(AIndex)] = control;
    FCommandButtons[size_t(AIndex)] = b;
    if (c.Options.testFlag(coRightSeparator))
        AddSeparator();
    return b;
}

// Fills the bar from left to right: commands before Add, Add, commands after it, Edit or the
// editing toggle, commands after that, the "more" button, a separator, the minor-fields toggle and
// the commands after "more". An action not visible now gets no button or menu item, and
// ApplyCommands cannot create one later; only the archive button can still be added.
void TGridSubForm::BuildCommandBar()
{
    const TGridFormOptions o = FCore->Options();
    std::vector<TCommand> &commands = FCore->Commands();
    FCommandControls.assign(commands.size(), nullptr);
    FCommandButtons.assign(commands.size(), nullptr);
    // The panel goes only when there are no commands and all eight parts are hidden by options.
    // With no commands and seven of the eight options set, it stays for the one part left.
    const bool panel =
        !commands.empty() ||
        !(o.Contains(gfoHideAddButton) && o.Contains(gfoHideEditButton) &&
          o.Contains(gfoHideDeleteButton) && o.Contains(gfoHideMoreCommandsButton) &&
          o.Contains(gfoHideShowMinorFieldsButton) && o.Contains(gfoHideLoadArchivesButton) &&
          o.Contains(gfoHideSearchBox) && o.Contains(gfoHideFastFilters));
    FTopPanel->setVisible(panel);
    if (!panel)
        return;
    // Commands of one place keep the order they were added in, and each passes its index in the
    // whole list, not its rank within the place.
    auto addPlace = [&](TCommandPlace APlace) {
        for (size_t i = 0; i < commands.size(); ++i)
            if (commands[i].Place == APlace)
                AddCommandButton(int(i));
    };
    addPlace(cpBeforeAdd);
    if (FCore->Action(gaAdd).Visible)
        AddActionButton(gaAdd);
    addPlace(cpAfterAdd);
    // Edit wins: the editing toggle gets a button only if Edit is not visible at this moment.
    if (FCore->Action(gaEdit).Visible)
        AddActionButton(gaEdit);
    else if (FCore->Action(gaEditing).Visible)
        AddActionButton(gaEditing);
    addPlace(cpAfterEdit);
    // The "more" menu: the menu-item commands, then the standard items that
    // have a body.
    for (size_t i = 0; i < commands.size(); ++i) {
        if (commands[i].Place != cpMenuItem)
            continue;
        QAction *a = FMoreMenu->addAction(GridFormIcon16(commands[i].ImageIndex),
                                          FCore->CommandHintText(int(i), true));
        const int index = int(i);
        // The item itself is passed as the sender; its parent is the menu and the menu's parent is
        // the form, so FromSender reaches the grid.
        connect(a, &QAction::triggered, this, [this, index, a] { FCore->CommandClick(index, a); });
        FCommandControls[i] = a;
    }
    // The standard items in their groups (-1 a separator; the menu drops
    // the separators that would stand next to each other or at an edge).
    constexpr int sep = -1;
    static const int mainItems[] = {sep,     gaAddCopy,   gaImport, gaUniteSelectedRecords,
                                    sep,     gaDelete,    sep,      gaEditTuned,
                                    gaSendToChat /* the "Дополнительно" submenu */,
                                    sep,     gaPrint};
    static const int additionalItems[] = {
        gaSendToChat,      sep,         gaFiles,          gaMarksTable,     sep,
        gaFieldList,       gaCreateTunedTable, gaSaveTunedTable, sep,   gaInvertSelection,
        gaSelectAll,       gaHideSelected,     gaHideUnselected, gaInvertFilter, sep,
        gaSortByDefault,   sep,         gaCallTrigger,    gaArchive};
    auto addItems = [this](QMenu *AMenu, const int *AFirst, const int *ALast) {
        for (const int *item = AFirst; item != ALast; ++item) {
            if (*item == sep) {
                AMenu->addSeparator();
                continue;
            }
            const auto action = TGridAction(*item);
            if (!FCore->Action(action).Visible)
                continue;
            const TGridActionText text = GridActionText(action);
            QAction *a = AMenu->addAction(GridFormIcon16(text.ImageIndex), text.Caption);
            connect(a, &QAction::triggered, this,
                    [this, action] { FCore->ExecuteAction(action); });
            FMenuActions[action] = a;
        }
    };
    for (const int &item : mainItems) {
        if (item != gaSendToChat) {
            // The address of the array element and the one after it form a range of a single item,
            // so the lambda serves both this loop and the whole submenu.
            addItems(FMoreMenu, &item, &item + 1);
            continue;
        }
        bool any = false;
        for (int a : additionalItems)
            any = any || (a != sep && FCore->Action(TGridAction(a)).Visible);
        // The submenu is made only if at least one of its actions is visible, so the menu never
        // offers an empty one.
        if (any)
            addItems(FMoreMenu->addMenu(LoadLocalizedString(sGridFormAdditional)),
                     std::begin(additionalItems), std::end(additionalItems));
    }
    // After the print item: the templates of the table's group.
    FTemplateActions.clear();
    // Templates need a print action that is visible and enabled at this moment, a template group
    // on the table and an installed hook.
    if (FCore->Action(gaPrint).Visible && FCore->Action(gaPrint).Enabled &&
        !FCore->Table()->TableTemplateGroupName().isEmpty() &&
        GridMoreHooks().FillPrintByTemplateMenu) {
        QAction *afterPrint = FMoreMenu->addSeparator();
        afterPrint->setObjectName(QStringLiteral("miAfterPrint"));
        FTemplateActions = GridMoreHooks().FillPrintByTemplateMenu(*FCore, FMoreMenu);
        // The separator had to be added before the hook filled the menu, so it is taken out again
        // if no template came.
        if (FTemplateActions.isEmpty())
            FMoreMenu->removeAction(afterPrint);
    }
    // QMenu::isEmpty ignores separators and hidden items, so a menu of bare separators gets no
    // button.
    if (!o.Contains(gfoHideMoreCommandsButton) && !FMoreMenu->isEmpty()) {
        TDifButton *more = FCommandBar->Buttons().Add();
        more->SetCaption(QStringLiteral(" "));
        more->SetImageIndex(15);
        more->SetHint(LoadLocalizedString(sGridFormMore));
        more->SetDropdownMenu(FMoreMenu);
        more->SetStyle(bsDropDown);
    }
    bool afterMore = false;
    for (const TCommand &c : commands)
        afterMore = afterMore || c.Place == cpAfterMore;
    const bool minor = FCore->Action(gaShowMinorFields).Visible;
    const bool archives =
        FCore->Table()->HasOption(etoArchiving) && !o.Contains(gfoHideLoadArchivesButton);
    // Archives are left out on purpose: their button comes later, if at all. With archives as the
    // only reason, the separator is created hidden, and UpdateLoadArchivesButton shows it once
    // that button is there.
    FSeparatorNeeded = minor || afterMore;
    if (FCommandBar->Buttons().Count() > 0 && (afterMore || minor || archives)) {
        FSeparatorButton = FCommandBar->Buttons().AddSeparator();
        FSeparatorButton->SetVisible(FSeparatorNeeded);
    }
    if (minor)
        AddActionButton(gaShowMinorFields);
    addPlace(cpAfterMore);
    // LayoutTopPanel treats a hidden bar as absent and lets the search box start at the left edge.
    if (FCommandBar->Buttons().Count() == 0)
        FCommandBar->setVisible(false);
    LayoutTopPanel();
}

void TGridSubForm::UpdateLoadArchivesButton()
{
    const bool visible = FCore->Action(gaLoadArchives).Visible;
    // The button comes when the command first shows, at the bar's end.
    if (visible && !FActionButtons[gaLoadArchives] && FCommandBarBuilt &&
        !FCommandBar->isHidden() && FCommandBar->Buttons().Count() > 0)
        AddActionButton(gaLoadArchives);
    // Shown permanently if the minor-fields toggle or commands follow it, otherwise only while the
    // archive button exists and its action is visible.
    if (FSeparatorButton)
        FSeparatorButton->SetVisible(FSeparatorNeeded ||
                                     (visible && FActionButtons[gaLoadArchives]));
}

// Can run before the bar is built: the slots are then null and the command vectors empty, so the
// loops change nothing.
void TGridSubForm::ApplyCommands()
{
    // Goes first, so that an archive button created here gets its state from the loop below in the
    // same pass.
    UpdateLoadArchivesButton();
    for (int a = 0; a < GridActionCount; ++a) {
        const TGridActionState &s = FCore->Action(TGridAction(a));
        if (TDifButton *b = FActionButtons[size_t(a)]) {
            b->SetVisible(s.Visible);
            b->SetEnabled(s.Enabled);
            b->SetChecked(s.Checked);
        }
        if (QAction *m = FMenuActions[size_t(a)]) {
            m->setVisible(s.Visible);
            m->setEnabled(s.Enabled);
        }
    }
    // The template items have no action state of their own; they follow whether at least one
    // record is selected.
    const bool anySelected = FCore->SelectedCount() > 0;
    for (QAction *a : std::as_const(FTemplateActions))
        a->setEnabled(anySelected);
    // Bounded by both sizes, since the core's list may have grown after the bar was built.
    for (size_t i = 0; i < FCore->Commands().size() && i < FCommandControls.size(); ++i) {
        const TGridActionState &s = FCore->CommandState(int(i));
        // The cast picks out the menu items: a bar command's control is a plain QObject and gives
        // nullptr. Bar commands are updated through FCommandButtons instead, where menu items have
        // a null slot.
        if (auto *a = qobject_cast<QAction *>(FCommandControls[i])) {
            a->setVisible(s.Visible);
            a->setEnabled(s.Enabled);
        }
        if (i < FCommandButtons.size() && FCommandButtons[i]) {
            FCommandButtons[i]->SetVisible(s.Visible);
            FCommandButtons[i]->SetEnabled(s.Enabled);
        }
    }
    LayoutTopPanel();
}

void TGridSubForm::LayoutTopPanel()
{
    // isHidden: the form itself may not be on the screen yet.
    if (FTopPanel->isHidden() && FCommandBarBuilt)
        return;
    const TGridFormOptions o = FCore->Options();
    const bool bar = !FCommandBar->isHidden() && FCommandBar->Buttons().Count() > 0;
    const bool search = !o.Contains(gfoHideSearchBox);
    const bool fast = !o.Contains(gfoHideFastFilters);
    FTextFilter->setVisible(search);
    // The box's height plus its top margin repeated below: a box 22 high at y 6 needs 34.
    const int box = FTextFilter->height() + 2 * FTextFilter->y();
    // The panel follows the bar's height (its buttons may wrap into rows
    // and back).
    if (bar)
        FTopPanel->setFixedHeight(
            std::max(TopPanelLeastHeight, FCommandBar->geometry().bottom() + 1));
    // Without a bar the panel shrinks to its contents: with a 34-pixel box area and the fast
    // filters it is 54 high, with the fast filters alone 20.
    if (!bar && (search || fast))
        FTopPanel->setFixedHeight((search ? box : 0) + (fast ? 20 : 0));
    // The box takes the width right of the command bar; the host's layout
    // learns when the bar needs another width.
    int left = bar ? FCommandBar->geometry().right() + 1 + SearchBoxGap : 0;
    const int need = TopPanelWidth();
    // updateGeometry makes the host lay out again, and the resize from that leads back here;
    // telling it only about a changed width lets the cycle settle.
    if (need != FTopPanelWidth) {
        FTopPanelWidth = need;
        updateGeometry();
    }
    // Leaves the box 50 pixels even if it then covers the end of the bar: in a panel 300 wide, a
    // left edge of 290 becomes 250.
    left = qMin(left, FTopPanel->width() - 50);
    FTextFilter->setGeometry(left, FTextFilter->y(), qMax(0, FTopPanel->width() - left),
                             FTextFilter->height());
    // Comes last because it needs the panel's final height.
    FCore->FastFiltersBar().SetBottom(FTopPanel->height());
}

int TGridSubForm::TopPanelWidth() const
{
    if (FTopPanel->isHidden() || FCommandBar->isHidden() || FCommandBar->Buttons().Count() == 0)
        return 0;
    const bool search = !FCore->Options().Contains(gfoHideSearchBox);
    // QRect::right() is the last pixel inside the rectangle, hence the 1. A bar ending at pixel
    // 399 gives 400, and with the search box's gap and least width the result is 572.
    int right = FCommandBar->geometry().right() + 1;
    if (FCommandBar->Direction() == bdHorzWrapable) {
        // A bar that wraps needs room for its widest button only.
        int widest = 0;
        for (int i = 0; i < FCommandBar->Buttons().Count(); ++i)
            if (const TDifButton *b = FCommandBar->Buttons().Items(i); b->Visible())
                widest = std::max(widest, b->OriginalSize().x());
        // The present width of a wrapping bar depends on the space it was given; reporting it as
        // the minimum would keep the form from narrowing and the buttons from wrapping. With the
        // bar at x 0, a widest button of 90 and paddings of 4 and 4, this gives 98.
        right = FCommandBar->x() + widest + FCommandBar->Padding().left() +
                FCommandBar->Padding().right();
    }
    return right + (search ? SearchBoxGap + SearchBoxMinWidth : 0);
}

QSize TGridSubForm::minimumSizeHint() const
{
    QSize size = QWidget::minimumSizeHint();
    // Before the bar is built only the layout's own hint counts. LayoutTopPanel calls
    // updateGeometry when the needed width changes, which makes the host's layout ask again.
    if (FCommandBarBuilt)
        size.setWidth(qMax(size.width(), TopPanelWidth()));
    return size;
}

// The layout keeps the height the info's text needs at the form's width,
// less what the owner keeps for its own controls at the info's right.
void TGridSubForm::FitInfoHeight()
{
    if (FInfo->isHidden())
        return;
    // Never below 50: a form 400 wide with 380 reserved would leave 20 and gets 50.
    const int infoWidth = std::max(width() - FInfoReservedWidth, 50);
    // The last call fixed the height, so both limits are released first; otherwise the button
    // could not take a new height. The width is set before AdjustButtonSize because the height of
    // the text depends on it, and the result is then fixed for the layout.
    FInfo->setMinimumHeight(0);
    FInfo->setMaximumHeight(QWIDGETSIZE_MAX);
    FInfo->setMaximumWidth(FInfoReservedWidth > 0 ? infoWidth : QWIDGETSIZE_MAX);
    FInfo->resize(infoWidth, FInfo->height());
    FInfo->AdjustButtonSize();
    FInfo->setFixedHeight(FInfo->height());
}

void TGridSubForm::resizeEvent(QResizeEvent *AEvent)
{
    QWidget::resizeEvent(AEvent);
    // The text's height depends on the width alone, and before the first showing the info has not
    // been filled in.
    if (AEvent->size().width() != AEvent->oldSize().width() && FCore->FormShowed())
        FitInfoHeight();
    if (FCommandBarBuilt)
        LayoutTopPanel();
}

// Climbs the QObject parents and returns the first grid met, the sender itself included. An item
// of the "more" menu's submenu goes from action to submenu to menu to form. A null sender, or one
// outside a grid, gives nullptr.
TGridSubForm *TGridSubForm::FromSender(QObject *ASender)
{
    QObject *o = ASender;
    if (auto *menu = qobject_cast<QMenu *>(o))
        o = menu->parent();
    else if (auto *action = qobject_cast<QAction *>(o))
        o = action->parent();
    while (o) {
        if (auto *grid = qobject_cast<TGridSubForm *>(o))
            return grid;
        o = o->parent();
    }
    return nullptr;
}

TGridSubForm *GridSubFormFromSender(QObject *ASender)
{
    return TGridSubForm::FromSender(ASender);
}

bool GridFieldCellClicked(TGridSubForm *AGrid, QObject *AWatched, QEvent *AEvent,
                          TTlmField *AField, TID &AID)
{
    // Only events of the viewport count, since indexAt below expects the mouse position in
    // viewport coordinates.
    if (!AGrid || !AGrid->TreeList() || AWatched != AGrid->TreeList()->viewport() ||
        AEvent->type() != QEvent::MouseButtonRelease)
        return false;
    auto *mouse = static_cast<QMouseEvent *>(AEvent);
    const QModelIndex index = AGrid->TreeList()->indexAt(mouse->position().toPoint());
    // A click beside the rows gives an invalid index, whose data is an empty QVariant; the pointer
    // is then null and the test below rejects it.
    auto *column = static_cast<TGridColumn *>(index.data(TGridModel::ColumnRole).value<void *>());
    if (mouse->button() != Qt::LeftButton || !column || column->Data.Field != AField)
        return false;
    TTlmTable *table = AGrid->Core().Table();
    // Held until the return, so the record chosen by index and the identifier read from it belong
    // together.
    TTableReadLock lock(table);
    // The table's current record stays on the clicked row after the call.
    table->SetCurrentRecordIndex(index.data(TGridModel::RecordIndexRole).toInt());
    AID = table->Cur();
    // A record without an identifier counts as no click; AID has been overwritten with the empty
    // value by then.
    return !AID.isEmpty();
}

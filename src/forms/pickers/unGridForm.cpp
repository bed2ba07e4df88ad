/*
 * Shows a table's records in a modal dialog, for choosing one or several of them or just for
 * looking, and plugs these dialogs into the hooks other modules call. An execute function makes
 * the form, calls Initialize to set up the grid and the buttons, states what to select, and runs
 * exec. The size and the selection are applied in showEvent, so Initialize has to come before the
 * form is shown. Each button closes the form with its own result code, and the execute function
 * turns that code into chosen identifiers, a newly added record or no choice. The registration at
 * the end connects import, filters, deletion and record picking to the grids.
 */
#include "forms/pickers/unGridForm.h"
#include "forms/print/unGridPrint.h"
#include "forms/pickers/unGridMoreCommands.h"

#include "shell/unViews.h"

#include "base/net/cuDateTimeObject.h"
#include "base/values/cuLocalization.h"
#include "base/process/cuLog.h"
#include "controls/widgets/baButtonsControl.h"
#include "controls/images/baImageList.h"
#include "controls/widgets/baPlatform.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/services/unGridFilters.h"
#include "engine/storage/unTlmCustomDataBase.h"
#include "engine/tables/unTlmTable.h"
#include "engine/tables/unTlmTableLocks.h"
#include "forms/pickers/unDeleteRecordForm.h"
#include "forms/pickers/unFilterPopupForm.h"
#include "forms/grid/unGridCore.h"
#include "forms/grid/unGridSubForm.h"
#include "forms/grid/unGridTreeView.h"
#include "forms/pickers/unImportForm.h"
#include "forms/pickers/unSelectRecordForm.h"
#include "model/persons/unCustomPersonsTable.h"
#include "shell/unGlobal.h"
#include "shell/unViews.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindowStateChangeEvent>

namespace {

constexpr TLocalizedString sGrdFormNew{u"Create new record", u"Создать новую запись"};
constexpr TLocalizedString sGrdFormIndividual{u"Individual", u"Физ. лицо"};
constexpr TLocalizedString sGrdFormLegal{u"Legal", u"Юр. лицо"};
constexpr TLocalizedString sGrdFormCancel{u"Cancel", u"Отмена"};
constexpr TLocalizedString sGrdFormClose{u"Close", u"Закрыть"};
constexpr TLocalizedString sGrdFormSelected{u"%1 selected", u"Выделено: %1"};
constexpr TLocalizedString sGrdFormSelectAll{u"Select All", u"Выделить в&се"};
constexpr TLocalizedString sGrdFormSelectAllHint{u"Select all records", u"Выделить все записи"};
constexpr int GrdFormCompaniesModule = 8192;
constexpr int GrdFormSelectAllImage = 97;

// Whether a column of the marks or notes kind has anything to show: a record
// with a value, actual today, that the user may read.
bool GrdFormColumnInUse(TTlmTable *ATable, TTlmField *AField)
{
    bool found = false;
    TTableReadLock lock(ATable);
    ATable->ForEachRead(
        [&] {
            // The null test comes first, so the access check is spared for records without a
            // value.
            if (!AField->IsNull() && ATable->CurrentCheckReadAccessEx())
                found = true;
        },
        feoNoSetWaitCursor, found, LocalDateToday());
    return found;
}

} // namespace

void TBaseForm::changeEvent(QEvent *AEvent)
{
    if (AEvent->type() == QEvent::WindowStateChange && isModal() &&
        (windowState() & Qt::WindowMinimized)) {
        setWindowState(windowState() & ~Qt::WindowMinimized);
        for (QWidget *top : QApplication::topLevelWidgets())
            if (top->isVisible())
                top->showMinimized();
    }
    QDialog::changeEvent(AEvent);
}

// Builds the tool row, the grid and the button panel, with the buttons for every mode; Initialize
// later shows those the mode needs. The buttons do no work of their own beyond done(code), and the
// execute functions switch on that code.
TGridForm::TGridForm(QWidget *AParent) : TBaseForm(AParent)
{
    resize(665, 515);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 0);
    layout->setSpacing(0);
    FGridSubForm = new TGridSubForm(this);
    layout->addWidget(FGridSubForm, 1);
    // This panel has no layout: resizeEvent places its label and buttons by hand.
    FPn1 = new QWidget(this);
    FPn1->setFixedHeight(41);
    layout->addWidget(FPn1);
    FLbSelectedCount = new QLabel(FPn1);
    FLbSelectedCount->setToolTip(
        QStringLiteral("Можно выбрать несколько записей, удерживая Ctrl или Shift"));
    FLbSelectedCount->hide();
    FBtOK = new QPushButton(QStringLiteral("OK"), FPn1);
    FBtOK->setDefault(true);
    FBtCancel = new QPushButton(LoadLocalizedString(sGrdFormCancel), FPn1);
    FBtClose = new QPushButton(LoadLocalizedString(sGrdFormClose), FPn1);
    for (QPushButton *b : {FBtOK, FBtCancel, FBtClose})
        b->setFixedSize(89, 25);
    connect(FBtOK, &QPushButton::clicked, this, [this] { done(mrOk); });
    connect(FBtCancel, &QPushButton::clicked, this, [this] { done(mrCancel); });
    connect(FBtClose, &QPushButton::clicked, this, [this] { done(mrClose); });
    // The add-new button and the kind buttons make a row of their own above
    // the list, at its right: they cover none of its search box, filters or
    // info.
    FPnTools = new QWidget(this);
    auto *tools = new QHBoxLayout(FPnTools);
    tools->setContentsMargins(0, 0, 0, 8);
    tools->setSpacing(12);
    tools->addStretch(1);
    FRb1 = new QRadioButton(LoadLocalizedString(sGrdFormIndividual), FPnTools);
    FRb2 = new QRadioButton(LoadLocalizedString(sGrdFormLegal), FPnTools);
    FRb1->setChecked(true);
    FBtNew = new QPushButton(LoadLocalizedString(sGrdFormNew), FPnTools);
    FBtNew->setFixedSize(233, 25);
    // mrYes asks the execute function to add a record. That happens after this window has closed,
    // while the form object still exists and can supply the search text and the chosen kind.
    connect(FBtNew, &QPushButton::clicked, this, [this] { done(mrYes); });
    for (QWidget *w : {static_cast<QWidget *>(FRb1), static_cast<QWidget *>(FRb2),
                       static_cast<QWidget *>(FBtNew)})
        tools->addWidget(w);
    // Built last but inserted at index 0, which puts the row above the grid.
    layout->insertWidget(0, FPnTools);
    // The clicked signal comes from the user's action and not from setChecked, so checking a
    // button in code adds no filter.
    connect(FRb1, &QRadioButton::clicked, this, [this] { CompanyFilterClick(); });
    connect(FRb2, &QRadioButton::clicked, this, [this] { CompanyFilterClick(); });
    // The picker decides what Escape does in its search box too (an empty
    // box lets the window close).
    if (FGridSubForm->SearchBox())
        FGridSubForm->SearchBox()->installEventFilter(this);
    // A double click acts as OK where OK is offered. In a viewing form OK is hidden, so nothing is
    // accepted here.
    connect(FGridSubForm->TreeList(), &QAbstractItemView::doubleClicked, this, [this] {
        if (FBtOK->isVisible() && FBtOK->isEnabled())
            FBtOK->click();
    });
}

TGridForm::~TGridForm()
{
    // Pairs with SetFormShowing(true) in Initialize. The grid is a child widget, destroyed later
    // by the base destructor, so it is still alive here.
    FGridSubForm->SetFormShowing(false);
}

QString TGridForm::GetStatusText()
{
    return LoadLocalizedString(sGrdFormSelected).arg(FGridSubForm->Core().SelectedCount());
}

// Prepares the form for one table and must run before the form is shown, because showEvent, Escape
// handling and the kind filter use FTable. The caller's hooks run in a fixed order: FieldToShow is
// handed to the grid's initialization, InitializingProc runs right after it, and InitializedProc
// runs last, when the buttons are set.
void TGridForm::Initialize(const QString &ACaption, TTlmTable *ATable, bool AShowAddNewButton,
                           bool AShowSelectAllCommand, const TGridFormData &AData)
{
    setWindowTitle(ACaption);
    FTable = ATable;
    FData = AData;
    FMinWidth = AData.MinWidth;
    FMaxWidth = AData.MaxWidth;
    const TGridFormOptions options = AData.Options;
    TTlmField *hiddenMarks = nullptr;
    TTlmField *hiddenNotes = nullptr;
    // The option and the field are tested before the records are scanned, so the scan costs
    // nothing when the option is off.
    if (options.Contains(gfoAutoHideMarksColumn) && ATable->Marks() &&
        !GrdFormColumnInUse(ATable, ATable->Marks()))
        hiddenMarks = ATable->Marks();
    if (options.Contains(gfoAutoHideNotesColumn) && ATable->Notes() &&
        !GrdFormColumnInUse(ATable, ATable->Notes()))
        hiddenNotes = ATable->Notes();
    TGridCore &core = FGridSubForm->Core();
    const TGridSubFormFieldToShowProc fieldToShow = AData.FieldToShow;
    // The callback captures by value, so it stays valid if the grid keeps it after this call. A
    // column hidden as unused never reaches the caller's FieldToShow, which therefore cannot bring
    // it back.
    core.InitializeEx(AData.Info, ATable, TGridFormOptions(gfoWaitForRecordsFilled) + options,
                      [=](TTlmField *AField, bool &AShow) {
                          if (AField == hiddenMarks || AField == hiddenNotes)
                              AShow = false;
                          else if (fieldToShow)
                              fieldToShow(AField, AShow);
                      },
                      {}, {});
    // Selecting makes the grid read-only unless gfoForceEditing is given; a viewing form gets
    // false here. InitializingProc comes next and can override this, as the list of referring
    // records does.
    core.SetReadOnly(options.Contains(gfoSelectForm) && !options.Contains(gfoForceEditing));
    if (AData.InitializingProc)
        AData.InitializingProc(FGridSubForm);
    if (AShowSelectAllCommand)
        core.AddCommand(LoadLocalizedString(sGrdFormSelectAll),
                        LoadLocalizedString(sGrdFormSelectAllHint), GrdFormSelectAllImage,
                        [this](QObject *) { FGridSubForm->Core().SelectAll(); }, cpBeforeAdd);
    FPnTools->setVisible(AShowAddNewButton);
    // Without write access the button stays visible but disabled.
    if (AShowAddNewButton)
        FBtNew->setEnabled(ATable->UserHasWriteAccess());
    // The kind buttons need a persons table whose database has the companies module enabled. They
    // sit inside FPnTools, so they also stay hidden whenever the add-new button is not offered.
    const bool companies = dynamic_cast<TCustomExtPersonsTable *>(ATable) && ATable->DataBase() &&
                           ATable->DataBase()->EnabledModules().contains(GrdFormCompaniesModule);
    FRb1->setVisible(companies);
    FRb2->setVisible(companies);
    FLbSelectedCount->setVisible(options.Contains(gfoSelectForm) &&
                                 !options.Contains(gfoNoMultiSelect));
    // A viewing form has Close alone; a selecting form has OK and Cancel instead.
    FBtClose->setVisible(!options.Contains(gfoSelectForm));
    FBtOK->setVisible(options.Contains(gfoSelectForm));
    FBtCancel->setVisible(options.Contains(gfoSelectForm));
    // This replaces an OnSelect handler set by InitializingProc. InitializedProc runs later and
    // could replace this one, but then the OK button and the count would stop following the
    // selection.
    core.OnSelect = [this](QObject *) { UpdateSelection(); };
    FGridSubForm->SetFormShowing(true);
    if (AData.InitializedProc)
        AData.InitializedProc(FGridSubForm);
}

// Sizes the window to its columns and records, places it, then applies the requested selection.
// Selecting comes after the resize, so that scrolling to the current record works with the final
// height.
void TGridForm::showEvent(QShowEvent *AEvent)
{
    TGridCore &core = FGridSubForm->Core();
    if (Global() && FTable->ImageIndex() >= 0)
        setWindowIcon(QIcon(QPixmap::fromImage(Global()->iml16()->Image(FTable->ImageIndex()))));
    int visibleColumns = 0;
    QHeaderView *header = FGridSubForm->TreeList()->header();
    for (int i = 0; i < header->count(); ++i)
        if (!header->isSectionHidden(i))
            ++visibleColumns;
    // Column headers only for more than one column.
    header->setVisible(visibleColumns > 1);
    // The columns' own widths, each at least as wide as its caption: fitted
    // columns have been squeezed to the window's width before it is sized.
    int columns = 0;
    // Sums the visible columns, taking the larger of set and least width. Columns of width 120 and
    // 200 with least widths 150 and 90 count as 150 + 200 = 350. A header section beyond the
    // model's columns counts with its present size.
    for (int i = 0; i < header->count(); ++i)
        if (!header->isSectionHidden(i))
            columns += i < core.Model().ColumnCount()
                           ? qMax(core.Model().Columns(i)->Width,
                                  FGridSubForm->TreeList()->ColumnLeastWidth(i))
                           : header->sectionSize(i);
    const QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    const int screenWidth = screen ? screen->availableGeometry().width() : 1920;
    // isVisibleTo asks about the bar's own state within the grid, whether or not the window is on
    // the screen yet.
    const bool topPanel = FGridSubForm->CommandBar() &&
                          FGridSubForm->CommandBar()->parentWidget()->isVisibleTo(FGridSubForm);
    int records = 0;
    {
        // The lock covers the count alone and is released before the window is resized.
        TTableReadLock lock(FTable);
        records = FTable->RecordCount();
    }
    const QSize area = screen ? screen->availableGeometry().size() : QSize(1920, 1080);
    // resize() sets the size without the window frame, while the available area has to hold the
    // frame too. With an area 1080 high and a frame of 40, the content may be at most 1040 high.
    const QSize frame = frameGeometry().size() - geometry().size();
    resize(GridFormWidth(columns, 0, FPnTools->isVisibleTo(this) ? FBtNew->width() : 0, FMinWidth,
                         FMaxWidth, screenWidth),
           qMin(GridFormHeight(records, topPanel), area.height() - frame.height()));
    // It placed itself for the size it had before: on the screen again, over
    // its owner.
    PlaceWindowOnScreen(this);
    if (FNeedSelectOnShow) {
        // A given list wins over the first-record flag. An empty list without the flag is passed
        // on as it is, which is how gfoNoInitialSelected asks for no selection.
        if (FIDsToSelect.isEmpty() && FSelectFirstRecord)
            core.SelectFirstRecord();
        else
            core.SetSelectedIDs(FIDsToSelect);
    }
    core.MakeCurrentVisible();
    // Called directly because the count, the OK button and the default button must be right even
    // when the lines above reported no selection change.
    UpdateSelection();
    TBaseForm::showEvent(AEvent);
}

// Centres OK and Cancel as a pair, shifted 8 to the right, and puts Close at the right edge. For a
// panel 649 wide, OK is at (649 - 178 - 8) / 2 + 8 = 239, Cancel at 239 + 97 = 336 and Close at
// 649 - 97 = 552; the count label gets the 231 left of OK. The 89 and 25 repeat the fixed button
// size set in the constructor and must change with it.
void TGridForm::resizeEvent(QResizeEvent *AEvent)
{
    TBaseForm::resizeEvent(AEvent);
    const int gap = 8;
    const int w = FPn1->width();
    const int top = (FPn1->height() - 25) / 2;
    FBtOK->move((w - 2 * 89 - gap) / 2 + 8, top);
    FBtCancel->move(FBtOK->x() + 89 + gap, top);
    FBtClose->move(w - 89 - gap, top);
    FLbSelectedCount->setGeometry(0, top, qMax(0, FBtOK->x() - 8), 25);
}

// Brings the count, the OK button and the default button in line with the grid's selection. It
// runs on every OnSelect and once from showEvent.
void TGridForm::UpdateSelection()
{
    TGridCore &core = FGridSubForm->Core();
    if (FLbSelectedCount->isVisibleTo(this))
        FLbSelectedCount->setText(GetStatusText());
    FBtOK->setEnabled(GridFormOKEnabled(core.Options(), core.SelectedCount()));
    // Read after OK has been updated above. While nothing can be accepted and adding is offered,
    // Enter belongs to the add-new button; otherwise it goes back to OK.
    const bool newDefault = FPnTools->isVisibleTo(this) && !FBtOK->isEnabled();
    FBtNew->setDefault(newDefault);
    FBtOK->setDefault(!newDefault);
}

QString TGridForm::SearchText() const
{
    return FGridSubForm->SearchBox() ? FGridSubForm->SearchBox()->text() : QString();
}

// Does one thing per press: cancels an edit, clears the search box or closes the form. Both the
// form's own key handler and the search box filter come here, so Escape acts alike wherever the
// focus is.
void TGridForm::EscapePressed()
{
    QLineEdit *box = FGridSubForm->SearchBox();
    const bool searchWithText = box && box->hasFocus() && !box->text().isEmpty();
    switch (GridFormEscapeAction(FTable->IsEditing() || FTable->IsInserting(), searchWithText)) {
    case gfeCancelEdit:
        FGridSubForm->Core().Cancel();
        break;
    case gfeClearSearch:
        // box is used without a null check, so this action may be returned only when
        // searchWithText is true.
        box->clear();
        break;
    case gfeClose:
        // Closes a viewing form too, whose Cancel button is hidden.
        done(mrCancel);
        break;
    }
}

void TGridForm::keyPressEvent(QKeyEvent *AEvent)
{
    if (AEvent->key() != Qt::Key_Escape) {
        TBaseForm::keyPressEvent(AEvent);
        return;
    }
    // Escape is kept from the base class, since QDialog would reject the dialog at once, even with
    // an edit in progress or text in the search box.
    EscapePressed();
    AEvent->accept();
}

bool TGridForm::eventFilter(QObject *AWatched, QEvent *AEvent)
{
    if (AWatched == FGridSubForm->SearchBox() && AEvent->type() == QEvent::KeyPress) {
        switch (static_cast<QKeyEvent *>(AEvent)->key()) {
        case Qt::Key_Escape:
            EscapePressed();
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Typed a name, chose the record with the arrows: Enter takes it.
            if (FBtOK->isVisible() && FBtOK->isEnabled())
                FBtOK->click();
            // Enter is consumed even when OK cannot be clicked. Otherwise it would go on to the
            // dialog and press the default button, which may be the add-new one.
            return true;
        default:
            break;
        }
    }
    return TBaseForm::eventFilter(AWatched, AEvent);
}

// Both kind buttons lead here. An existing user filter on the company field is changed in place
// and a new one is added only when none is found, so switching back and forth does not pile up
// contradicting conditions.
void TGridForm::CompanyFilterClick()
{
    auto *persons = dynamic_cast<TCustomExtPersonsTable *>(FTable);
    if (!persons || !persons->IsCompany())
        return;
    TGridFilters &filters = FGridSubForm->Core().GridFilters();
    // FRb2 checked filters for true, FRb1 for false.
    const bool company = FRb2->isChecked();
    for (TGridFilter *f = static_cast<TGridFilter *>(filters.FirstSub()); f;
         f = static_cast<TGridFilter *>(f->NextSibling()))
        if (f->Kind() == gfkUser && f->Field() == persons->IsCompany())
            if (auto *b = dynamic_cast<TBooleanGridFilter *>(f)) {
                b->SetValue(company);
                return;
            }
    filters.Add(persons->IsCompany(), company, gfkUser);
}

namespace {

// The window made from the data's class.
std::unique_ptr<TGridForm> GrdFormMake(const TGridFormData &AData)
{
    // The class's function returns a bare pointer, which the unique_ptr takes over.
    if (AData.GridFormClass)
        return std::unique_ptr<TGridForm>(AData.GridFormClass());
    // The form has a parent and a unique_ptr. The pointer deletes it first, and Qt then removes it
    // from the parent's children, so it is not deleted twice.
    return std::make_unique<TGridForm>(QApplication::activeWindow());
}

// What the window selects when shown: the given records, nothing, or the
// grid's own first choice.
void GrdFormSelectOnShow(TGridForm &AForm, const TGridFormData &AData, const TIDs &AIDs)
{
    if (!AIDs.isEmpty())
        AForm.SetNeedSelectOnShow(AIDs);
    else if (AData.Options.Contains(gfoNoInitialSelected))
        AForm.SetNeedSelectOnShow({});
    else
        AForm.SetSelectFirstRecord(true);
}

// The identifier of the record just added: the table's current one.
TID GrdFormAddedID(TTlmTable *ATable)
{
    // Relies on the add form leaving the new record current, so it has to be called straight after
    // a successful add, before anything moves the table.
    TTableReadLock lock(ATable);
    return ATable->Cur();
}

} // namespace

// Returns true when AID holds the user's choice, be it a selected or a newly added record. On
// cancel, or when adding fails, AID keeps its value and the result is false.
bool SelectRecordFormExecute(const QString &ACaption, TTlmTable *ATable, TID &AID,
                             const TGridFormData *AData)
{
    LogInfo(QStringLiteral("SelectRecordFormExecute.Begin ") + ATable->TableName());
    const TGridFormData data = AData ? *AData : TGridFormData::CreateForSelectForm(false);
    std::unique_ptr<TGridForm> form = GrdFormMake(data);
    form->Initialize(ACaption, ATable, GridFormShowsAddNew(data, ATable), false, data);
    // An empty identifier becomes an empty list, not a list with one empty entry, so that the
    // choice of the first record can apply.
    GrdFormSelectOnShow(*form, data, AID.isEmpty() ? TIDs() : TIDs{AID});
    bool result = false;
    switch (form->exec()) {
    case mrOk: {
        const TIDs ids = form->GridSubForm()->Core().SelectedIDs();
        // OK with an empty selection would clear AID and still return true.
        AID = ids.isEmpty() ? TID() : ids.first();
        LogInfo(QStringLiteral("SelectRecordFormExecute.Result ") + AID);
        result = true;
        break;
    }
    case mrYes:
        LogInfo(QStringLiteral("SelectRecordFormExecute.AddNew"));
        if (AddRecordFormExecute(data, ATable, form->SearchText(),
                                 form->CompanyButton()->isChecked())) {
            AID = GrdFormAddedID(ATable);
            result = true;
        }
        break;
    default:
        LogInfo(QStringLiteral("SelectRecordFormExecute.None"));
        break;
    }
    LogInfo(QStringLiteral("SelectRecordFormExecute.End"));
    return result;
}

// The version for several records: OK replaces AIDs with the whole selection, while cancelling
// leaves the list as it was.
bool SelectRecordsFormExecute(const QString &ACaption, TTlmTable *ATable, TIDs &AIDs,
                              bool AShowSelectAllCommand, const TGridFormData *AData)
{
    LogInfo(QStringLiteral("SelectRecordFormExecutes.Begin ") + ATable->TableName());
    const TGridFormData data = AData ? *AData : TGridFormData::CreateForSelectForm(true);
    std::unique_ptr<TGridForm> form = GrdFormMake(data);
    form->Initialize(ACaption, ATable, GridFormShowsAddNew(data, ATable), AShowSelectAllCommand,
                     data);
    GrdFormSelectOnShow(*form, data, AIDs);
    bool result = false;
    switch (form->exec()) {
    case mrOk:
        AIDs = form->GridSubForm()->Core().SelectedIDs();
        LogInfo(QStringLiteral("SelectRecordsFormExecute.Result ") + IDsToCommaText(AIDs));
        result = true;
        break;
    case mrYes:
        LogInfo(QStringLiteral("SelectRecordsFormExecute.AddNew"));
        if (AddRecordFormExecute(data, ATable, form->SearchText(),
                                 form->CompanyButton()->isChecked())) {
            // The new record replaces the list; the identifiers passed in are not kept beside it.
            AIDs = {GrdFormAddedID(ATable)};
            result = true;
        }
        break;
    default:
        LogInfo(QStringLiteral("SelectRecordsFormExecute.None"));
        break;
    }
    LogInfo(QStringLiteral("SelectRecordsFormExecute.End"));
    return result;
}

void GridFormExecute(const QString &ACaption, TTlmTable *ATable, const TGridFormData *AData)
{
    const TGridFormData data = AData ? *AData : TGridFormData::CreateForGridForm({});
    std::unique_ptr<TGridForm> form = GrdFormMake(data);
    form->Initialize(ACaption, ATable, false, false, data);
    form->exec();
}

// Lets the user choose among the given records alone. A host table that is not a TTlmTable gives
// false without opening a window.
bool PickRecordAmong(TTlmFieldHostTable *ATable, const QString &ACaption, const TIDs &AIDs,
                     TID &AChosen)
{
    auto *table = dynamic_cast<TTlmTable *>(ATable);
    if (!table)
        return false;
    TGridFormData data = TGridFormData::CreateForSelectForm(false);
    // The identifiers are captured by value and added as an internal filter, apart from the user
    // filters such as the one CompanyFilterClick manages.
    data.InitializingProc = [AIDs](TGridSubForm *AGrid) {
        AGrid->Core().GridFilters().AddIDs(AIDs, gfkInternal, agfmInclude, false);
    };
    return SelectRecordFormExecute(ACaption, table, AChosen, &data);
}

// Posts the pending edit before importing. A handler in OnImporting may do the whole import by
// setting handled; if it leaves that false, the standard import form follows.
void GridImportCommand(TGridCore &AGrid)
{
    AGrid.Post();
    if (AGrid.OnImporting) {
        bool handled = false;
        AGrid.OnImporting(&AGrid, handled);
        if (handled)
            return;
    }
    TIDs added;
    if (ImportFormExecute(TImportFormParams::Create(AGrid.Table()), added))
        GridShowImportedRecords(AGrid, added);
}

// Drops the user filters, which could hide the new records, and then filters by the imported ones.
// AAdded is passed by value because it may be cut short below.
void GridShowImportedRecords(TGridCore &AGrid, TIDs AAdded)
{
    AGrid.ResetUserFilters();
    AGrid.GridFilters().AddIDs(AAdded, gfkUser, agfmInclude, false);
    // Trimmed after the filter was added: three records imported into a single-selection grid are
    // all listed, but only the first is selected.
    if (!AGrid.MultiSelect() && AAdded.size() > 1)
        AAdded = {AAdded.first()};
    AGrid.SetSelectedIDs(AAdded);
}

// Fills the hooks through which other code reaches these windows, so it has to run before any of
// those hooks is used.
void RegisterGridForms()
{
    InstallFastFiltersPopup();
    GridColumnFilterPopup() = [](TGridCore &AGrid, TGridColumn *AColumn, QWidget *AOwner,
                                 const QPoint &AGlobal, const std::function<void()> &AOnHiding) {
        PopupColumnFilter(AGrid, AColumn, AOwner, AGlobal, AOnHiding);
    };
    // The grids of the sections and of the user-defined views.
    SetViewGridFormCreator([](TViewItem *AItem, QWidget *AParent,
                              const TViewGridFormParams &AParams) -> QWidget * {
        // The unique_ptr guards the grid until release() hands it to the caller; a parent, if
        // given, owns it as a child widget.
        auto grid = std::make_unique<TGridSubForm>(AParent);
        grid->hide();
        if (AItem)
            grid->Core().Initialize(AItem, AParams.FieldToShow, AParams.TunedTable, {}, {});
        else
            grid->Core().Initialize(AParams.Table, {}, AParams.FieldToShow, AParams.TunedTable);
        grid->Core().SetSkipSelectRecordOnFirstShowing(AParams.SkipSelectRecordOnFirstShowing);
        // The flag decides, not the list's size, so an empty list can still be applied as a limit.
        if (AParams.LimitToIDs)
            grid->Core().GridFilters().AddIDs(AParams.IDs, gfkInternal, agfmInclude, false);
        grid->Core().SetInMainWindow(true);
        return grid.release();
    });
    GridCommandBodies()[gaImport] = &GridImportCommand;
    RegisterGridPrint();
    RegisterGridMoreCommands();
    GridDeleteRecordForm() = &DeleteRecordFormExecute;
    GridLinkOpeners().PickRecord = &PickRecordAmong;
    SetSelectRecordFormExecute(
        [](const QString &ACaption, TTlmTable *ATable, TID &AID, int AMinWidth) {
            TGridFormData data = TGridFormData::CreateForSelectForm(false);
            data.MinWidth = AMinWidth;
            return SelectRecordFormExecute(ACaption, ATable, AID, &data);
        });
    // Adapts one hook to both choosing functions. With A and B passed in and AMultiple false, the
    // window opens on A; choosing C leaves just C in AIDs, and cancelling leaves A and B.
    SetRecordsPickerExecute([](const QString &ACaption, TTlmTable *ATable, TIDs &AIDs,
                               bool AMultiple, const TGridFormData &AData) {
        if (AMultiple)
            return SelectRecordsFormExecute(ACaption, ATable, AIDs, false, &AData);
        TID id = AIDs.isEmpty() ? TID() : AIDs.first();
        if (!SelectRecordFormExecute(ACaption, ATable, id, &AData))
            return false;
        AIDs = id.isEmpty() ? TIDs() : TIDs{id};
        return true;
    });
    SetDeleteRecordShowLinks([](TRecordLinksTable *ALinks) {
        TGridFormData data = TGridFormData::CreateForGridForm(
            {gfoHideAddButton, gfoHideEditButton, gfoHideDeleteButton, gfoHideSearchBox,
             gfoHideFooter, gfoColumnAutoWidth});
        data.Info = QStringLiteral("Обнаружены следующие записи, ссылающиеся на удаляемую запись.");
        data.MinWidth = 800;
        // A double click opens the referring record.
        data.InitializingProc = [ALinks](TGridSubForm *AGrid) {
            // Set in InitializingProc because Initialize has by then made this viewing form
            // editable; an earlier setting would be overwritten.
            AGrid->Core().SetReadOnly(true);
            // ALinks is captured as a bare pointer, which must stay valid until GridFormExecute
            // returns, that is, until the window is closed.
            AGrid->Core().OnCellDblClick = [ALinks](TGridCore *, TTlmField *) {
                ALinks->OpenCurrentLink();
            };
        };
        GridFormExecute(QStringLiteral("Ссылающиеся записи"), ALinks, &data);
    });
}

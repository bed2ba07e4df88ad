/*
 * Shows a modal window with a grid of one table's fields and routes adding, editing, deleting and
 * picking them to helper routines. The grid runs on a table of its own, filled from the based-on
 * table, so commands change the based-on table or its stored scheme rather than the rows shown.
 * Those changes come back as notifications, which post a rebuild that refills the list and
 * restores the selection. Initialize has to run after construction and before exec, since it
 * creates the table that the grid and the commands read. In selection mode the window ends with
 * mrOk and a list of record identifiers.
 */
#include "forms/records/unTunedFieldsForm.h"

#include "base/process/cuLog.h"
#include "base/process/cuSystemUtils.h"
#include "base/values/cuLocalization.h"
#include "controls/images/baImageList.h"
#include "controls/widgets/baPlatform.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/services/unUserDataScheme.h"
#include "engine/storage/unTlmCustomDataBase.h"
#include "engine/tables/unTlmTableLocks.h"
#include "engine/tables/unTlmUserSession.h"
#include "forms/edit/unEditFormOnce.h"
#include "forms/grid/unGridSubForm.h"
#include "forms/grid/unGridTreeView.h"
#include "forms/records/unUserDataFieldForm.h"
#include "forms/records/unUserDataFieldsSchemeForm.h"
#include "model/settings/unGenTable.h"
#include "model/settings/unTunedTables.h"
#include "shell/unGlobal.h"
#include "shell/unPostProc.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace
{

constexpr TLocalizedString sTunedFieldsClose{u"Close", u"Закрыть"};
constexpr TLocalizedString sTunedFieldsWarning{u"Warning", u"Внимание"};
// The commands show their captions only: no image of the bar suits them.
constexpr int TunedFieldsUserDataImage = -1;
constexpr int TunedFieldsCalculatedImage = -1;
constexpr int TunedFieldsSchemeImage = -1;
const QString TunedFieldsCellCaption = QStringLiteral("Поле, хранящее пользовательские данные");

// Changing the registry's commands needs the write right of the settings.
bool TunedFieldsMayChange()
{
    // The settings table decides when it exists. Otherwise the session's right to "GeneralValues"
    // does, and with no session at all changes are allowed.
    if (GenTable)
        return GenTable->UserHasWriteAccess();
    ITlmUserSession *session = TableUserSession();
    return !session || session->HasWriteAccessItem(QStringLiteral("GeneralValues"));
}

void TunedFieldsWarn(const QString &AText)
{
    ShowMessageBox(AText, LoadLocalizedString(sTunedFieldsWarning), MB_ICONWARNING);
}

} // namespace

// The function-local static is created on the first call, so a unit can install its procedures at
// any point of start-up. Both members start out empty, so callers test them before calling.
TTunedFieldFormProcs &TunedFieldFormProcs()
{
    static TTunedFieldFormProcs procs;
    return procs;
}

TTunedFieldsForm::TTunedFieldsForm(QWidget *AParent) : TBaseForm(AParent)
{
    resize(620, 520);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 0);
    layout->setSpacing(0);
    FGridSubForm = new TGridSubForm(this);
    layout->addWidget(FGridSubForm, 1);
    FPn1 = new QWidget(this);
    auto *buttons = new QHBoxLayout(FPn1);
    buttons->setContentsMargins(0, 8, 0, 8);
    buttons->addStretch(1);
    FBtAdd = new QPushButton(QStringLiteral("Добавить выбранные поля"), FPn1);
    FBtAdd->setDefault(true);
    FBtClose = new QPushButton(LoadLocalizedString(sTunedFieldsClose), FPn1);
    for (QPushButton *button : {FBtAdd, FBtClose}) {
        button->setMinimumWidth(89);
        buttons->addWidget(button);
    }
    layout->addWidget(FPn1);
    // Exceptions are handled inside the slot because they must not travel through Qt's event
    // dispatch.
    connect(FBtAdd, &QPushButton::clicked, this, [this] {
        try {
            AddClick();
        } catch (...) {
            ApplicationHandleException();
        }
    });
    connect(FBtClose, &QPushButton::clicked, this, [this] { done(mrClose); });
    // A focused line edit gets its key presses before this window does, so keyPressEvent alone
    // would not see an Escape typed there first.
    FSearchBox = FGridSubForm->SearchBox();
    if (FSearchBox)
        FSearchBox->installEventFilter(this);
}

// The grid works on the raw pointer of FTable. Members are destroyed after this body but before
// QWidget deletes its children, so without the explicit delete the grid would outlive its table.
TTunedFieldsForm::~TTunedFieldsForm()
{
    FGridSubForm->SetFormShowing(false);
    // The search box sends events while the grid is freed: none reach this
    // window any more.
    if (FSearchBox)
        FSearchBox->removeEventFilter(this);
    FSearchBox = nullptr;
    delete FGridSubForm;
    FGridSubForm = nullptr;
}

// The listening starts first, then the table is filled and handed to the grid, and the commands
// and handlers follow. The button state is set last because it reads the grid's selection.
void TTunedFieldsForm::Initialize(const QString &ACaption, const QString &AHint, TTlmTable *ATable,
                                  bool ASelectMode)
{
    LogInfo(QStringLiteral("TunedFieldsForm.Initialize.Begin"));
    FSelectMode = ASelectMode;
    FBasedOnListening.Listen(ATable, TItfNotifyEvent::Method(this, &TTunedFieldsForm::TableNotify));
    setWindowTitle(ACaption + QStringLiteral(": ") + ATable->TableCaption());
    if (Global() && ATable->ImageIndex() >= 0)
        setWindowIcon(QIcon(QPixmap::fromImage(Global()->iml16()->Image(ATable->ImageIndex()))));
    FTable = std::make_unique<TTunedFieldsTableEx>(ATable);
    FTable->CreateIndependent(etoSmallDictionary);
    FTable->Fill(false);

    TGridCore &grid = FGridSubForm->Core();
    // The hint above the grid takes its height from the grid's width now.
    FGridSubForm->resize(width() - 16, FGridSubForm->height());
    grid.InitializeEx(AHint, FTable.get(),
                      {gfoHideAddButton, gfoColumnAutoWidth, gfoKeepHiddenSelected,
                       gfoNoEditFormByDblClick, gfoWaitForRecordsFilled},
                      {}, {}, {});
    const bool mayChange = TunedFieldsMayChange();
    // A table without user-data fields keeps the two commands that deal with them, but disabled.
    // The calculated-field command depends on the write right only.
    const bool userData = ATable->UserDataFields() != nullptr;
    auto options = [](bool AEnabled) {
        return IfThenCommandOptions(AEnabled, {}, coDisabled);
    };
    FUserDataCommand = grid.AddCommand(
        QStringLiteral("Пользовательские данные"),
        QStringLiteral("Добавить поле для хранения данных..."), TunedFieldsUserDataImage,
        [this](QObject *) { AddUserDataField(); }, cpBeforeAdd, options(mayChange && userData));
    // Without an installed Add procedure the command is not created, and its index stays -1.
    if (TunedFieldFormProcs().Add)
        FCalculatedCommand = grid.AddCommand(
            QStringLiteral("Расчетное поле"),
            QStringLiteral("Добавить поле, значение которого рассчитывается по формуле..."),
            TunedFieldsCalculatedImage, [this](QObject *) { AddCalculatedField(); }, cpBeforeAdd,
            options(mayChange));
    FSchemeCommand = grid.AddCommand(
        QStringLiteral("Настроить пользовательские"),
        QStringLiteral("Настроить порядок полей для хранения данных..."), TunedFieldsSchemeImage,
        [this](QObject *) { SetupScheme(); }, cpBeforeAdd, options(mayChange && userData));
    // The event is marked as handled even when nothing is selected. With several rows selected
    // only the first is edited.
    grid.OnEditing = [this](QObject *, bool &AHandled) {
        AHandled = true;
        const TIDs ids = FGridSubForm->Core().SelectedIDs();
        if (!ids.isEmpty())
            EditRow(ids.first());
    };
    // In selection mode a double click stands for the add button and never edits. Testing the
    // button's state keeps both ways under the same condition.
    grid.OnCellDblClick = [this](TGridCore *, TTlmField *) {
        try {
            if (FSelectMode) {
                if (FBtAdd->isEnabled())
                    AddClick();
                return;
            }
            const TIDs ids = FGridSubForm->Core().SelectedIDs();
            if (!ids.isEmpty())
                EditRow(ids.first());
        } catch (...) {
            ApplicationHandleException();
        }
    };
    // Deletion takes two steps: this handler narrows the list to the rows that may go, and
    // OnDeleting then removes them through TunedFieldsDeleteRows.
    grid.OnBeforeDeleting = [this](QObject *, TIDs &ARows) {
        ARows = TunedFieldsDeletableRows(FTable.get(), ARows);
    };
    grid.OnDeleting = [this](QObject *, const TIDs &ARows, bool &AHandled) {
        AHandled = true;
        TunedFieldsDeleteRows(FTable.get(), ARows);
    };
    grid.OnSelect = [this](QObject *) { UpdateAddButton(); };
    // Outside selection mode the button is hidden, but UpdateAddButton still sets its state, so no
    // caller has to check the mode.
    FBtAdd->setVisible(ASelectMode);
    FGridSubForm->SetFormShowing(true);
    UpdateAddButton();
    LogInfo(QStringLiteral("TunedFieldsForm.Initialize.End"));
}

void TTunedFieldsForm::UpdateAddButton()
{
    FBtAdd->setEnabled(FGridSubForm->Core().SelectedCount() > 0);
}

// ---- the list follows the table's fields

void TTunedFieldsForm::TableNotify(TItfObject *, NativeInt ANotify, NativeInt AParam1, NativeInt)
{
    // The first parameter is read as change flags only for the general change notification. Of
    // those changes only field attributes matter, so changes to the table's data do not refill the
    // list.
    const bool fields =
        ANotify == TlmTableNotifyFieldsChanged ||
        (ANotify == TlmTableNotifyChanges &&
         TTlmTableChanges::fromInt(quint32(AParam1)).testFlag(etcFieldAttribs));
    // After the change is done, not inside it.
    if (fields)
        PostProc(this, 0, this, &TTunedFieldsForm::DelayedRebuild);
}

// This runs from a posted call, with no caller left to catch an exception, so it is handled here.
void TTunedFieldsForm::DelayedRebuild(QObject *)
{
    try {
        Rebuild();
    } catch (...) {
        ApplicationHandleException();
    }
}

// Gives an empty identifier for a null node or one that is no longer in the model. The identifier
// is read inside WithRecord, where FTable stands on the node's record.
TID TTunedFieldsForm::NodeID(TGridNode *ANode)
{
    TGridCore &grid = FGridSubForm->Core();
    TID id;
    if (ANode && grid.Model().IsValidNode(ANode))
        grid.Model().WithRecord(ANode->RecordIndex, [&] { id = FTable->Cur(); });
    return id;
}

TTunedFieldsGridState TTunedFieldsForm::GridState()
{
    TGridCore &grid = FGridSubForm->Core();
    TTunedFieldsGridState state;
    state.AllIDs = grid.VisibleIDs();
    state.Selected = grid.SelectedIDs();
    state.Focused = NodeID(grid.FocusedNode());
    // The neighbours follow the order shown: with rows A, B, C and B focused they are A and C, and
    // with A focused the previous one is empty. If the focused row is not among the visible ones,
    // both stay empty.
    const qsizetype at = state.AllIDs.indexOf(state.Focused);
    if (at >= 0) {
        state.FocusedPrevious = at > 0 ? state.AllIDs[at - 1] : TID();
        state.FocusedNext = at + 1 < state.AllIDs.size() ? state.AllIDs[at + 1] : TID();
    }
    if (grid.View())
        state.Top = NodeID(grid.Model().NodeOf(grid.View()->TopIndex()));
    return state;
}

// The state has to be taken before the refill, because the nodes refer to records by index and
// those indexes belong to the old contents. The table is filled before the grid, which builds its
// rows from it.
void TTunedFieldsForm::Rebuild()
{
    LogInfo(QStringLiteral("TunedFieldsForm.FillFields.Begin"));
    ++FRebuildCount;
    TGridCore &grid = FGridSubForm->Core();
    const TTunedFieldsGridState before = GridState();
    FTable->Fill(false);
    grid.Fill(false);
    LogInfo(QStringLiteral("TunedFieldsForm.FillFields.RestoreSelection"));
    const TTunedFieldsReselection after = TunedFieldsReselect(before, grid.VisibleIDs());
    // Locate makes the former top row the current record, whose index then leads to its node. A
    // row without a node leaves the scroll position as the refill set it.
    if (!after.Top.isEmpty() && grid.View() && FTable->Locate(after.Top))
        if (TGridNode *top = grid.FindNodeByRecordIndex(FTable->CurrentRecordIndex()))
            grid.View()->SetTopIndex(grid.Model().IndexOf(top));
    // The focused row goes last: the grid focuses the last of the list.
    TIDs selected = after.Selected;
    // With A, B, C selected and A focused, the list becomes B, C, A. Removing the identifier first
    // keeps it from appearing twice.
    selected.removeAll(after.Focused);
    if (!after.Focused.isEmpty())
        selected.append(after.Focused);
    grid.SetSelectedIDs(selected);
    UpdateAddButton();
    LogInfo(QStringLiteral("TunedFieldsForm.FillFields.End"));
}

// ---- the commands

void TTunedFieldsForm::AddUserDataField()
{
    // The scheme is edited in a local variable and stored only after the dialog is confirmed, so
    // cancelling changes nothing. A negative cell means that all cells are taken.
    TTlmUserDataFieldsMeta meta = ReadUserDataScheme(BasedOnTable());
    int cell = UserDataLowestFreeCell(meta);
    if (cell < 0) {
        TunedFieldsWarn(TunedFieldsNoFreeCellText());
        return;
    }
    if (UserDataFieldFormExecute(
            QStringLiteral("Добавление поля для хранения пользовательских данных"), true, meta,
            cell))
        StoreUserDataScheme(BasedOnTable(), meta);
}

void TTunedFieldsForm::AddCalculatedField()
{
    const auto &add = TunedFieldFormProcs().Add;
    TID id;
    if (!add || !add(BasedOnTable(), tfkCalculated, id))
        return;
    // The rebuild that follows selects it as a new row; until then, too.
    FGridSubForm->Core().SetSelectedIDs({id});
}

void TTunedFieldsForm::SetupScheme()
{
    TTlmUserDataFieldsMeta meta = ReadUserDataScheme(BasedOnTable());
    QList<QPair<int, int>> moves;
    if (!UserDataFieldsSchemeFormExecute(QStringLiteral("Настройка пользовательских полей"), meta,
                                         &moves))
        return;
    // The new scheme is stored before the cells are moved. Each pair holds a cell's former and new
    // index, and a cancelled dialog reaches neither step.
    StoreUserDataScheme(BasedOnTable(), meta);
    for (const auto &[former, cell] : std::as_const(moves))
        TunedFieldsMoveCell(BasedOnTable(), former, cell);
}

// The three values are copied under the read lock, which ends with the inner block, so it is not
// held while a dialog waits for the user. A row that has gone meanwhile is ignored.
void TTunedFieldsForm::EditRow(const TID &ARow)
{
    int kind = tfkStandard;
    int cell = -1;
    bool external = false;
    {
        TTableReadLock lock(FTable.get());
        if (!FTable->Locate(ARow))
            return;
        kind = FTable->Kind()->Value();
        cell = FTable->UserDataFieldIndex()->Value();
        external = FTable->IsExternalTableField()->Value();
    }
    // An external table's field is refused whatever its kind, so this test comes before those for
    // user-data and calculated fields.
    if (external || kind == tfkStandard) {
        TunedFieldsWarn(QStringLiteral("Базовое поле нельзя изменить"));
        return;
    }
    if (kind == tfkUserData) {
        TTlmUserDataFieldsMeta meta = ReadUserDataScheme(BasedOnTable());
        // Cells run from 0 to ItemCount - 1; a record with an index outside that range opens no
        // dialog.
        if (cell < 0 || cell >= TTlmUserDataFieldsMeta::ItemCount)
            return;
        // Keeps the index from before the dialog, so that TunedFieldsMoveCell gets both the old
        // and the new one.
        const int former = cell;
        if (UserDataFieldFormExecute(TunedFieldsCellCaption, false, meta, cell)) {
            StoreUserDataScheme(BasedOnTable(), meta);
            TunedFieldsMoveCell(BasedOnTable(), former, cell);
        }
        return;
    }
    // What remains is edited as a record of "TunedFields", looked up by name in the based-on
    // table's database. If the database, the table or the edit procedure is absent, nothing opens.
    const TEditFormExecute &edit = TunedFieldFormProcs().Edit;
    TTlmCustomDataBase *db = BasedOnTable()->DataBase();
    auto *tuned = db ? dynamic_cast<TTlmTable *>(db->TableByName(QStringLiteral("TunedFields")))
                     : nullptr;
    if (edit && tuned)
        ExecuteEditFormOnce(edit, TEditFormParams(tuned, ARow));
}

void TTunedFieldsForm::AddClick()
{
    const TIDs selected = FGridSubForm->Core().SelectedIDs();
    if (selected.isEmpty())
        return;
    // The grid's rows are turned into field records before the window closes.
    // TunedFieldsFormExecuteSelect reads them once exec has returned.
    FSelectedRecords = TunedFieldsSelectedRecords(FTable.get(), selected);
    done(mrOk);
}

// ---- keys

void TTunedFieldsForm::EscapePressed()
{
    QLineEdit *search = FGridSubForm->SearchBox();
    if (search && search->hasFocus() && !search->text().isEmpty()) {
        search->clear();
        return;
    }
    done(mrCancel);
}

void TTunedFieldsForm::keyPressEvent(QKeyEvent *AEvent)
{
    if (AEvent->key() == Qt::Key_Escape && AEvent->modifiers() == Qt::NoModifier) {
        EscapePressed();
        return;
    }
    TBaseForm::keyPressEvent(AEvent);
}

// Returning true consumes the Escape, so neither the search box nor keyPressEvent handles it a
// second time. Escape with a modifier passes through.
bool TTunedFieldsForm::eventFilter(QObject *AWatched, QEvent *AEvent)
{
    if (FSearchBox && AWatched == FSearchBox && AEvent->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(AEvent);
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
            EscapePressed();
            return true;
        }
    }
    return TBaseForm::eventFilter(AWatched, AEvent);
}

// ---- the routines

void TunedFieldsFormExecute(const QString &ACaption, const QString &AHint, TTlmTable *ATable)
{
    TTunedFieldsForm form;
    form.Initialize(ACaption, AHint, ATable, false);
    form.exec();
}

bool TunedFieldsFormExecuteSelect(const QString &ACaption, const QString &AHint, TTlmTable *ATable,
                                  TIDs &AIDs)
{
    TTunedFieldsForm form;
    form.Initialize(ACaption, AHint, ATable, true);
    // Any result other than mrOk leaves the caller's list untouched. The records are copied out
    // while the form still exists.
    if (form.exec() != mrOk)
        return false;
    AIDs = form.SelectedRecords();
    return true;
}

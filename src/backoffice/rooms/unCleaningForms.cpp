/*
 * Leads the user from a chessboard command to the cleaning plan of one date, through two modal
 * dialogs run in turn. The first dialog takes a date and either a new batch or the moment of an
 * existing one, and that choice fixes the mode of the second for its whole life. For a new batch,
 * the assignments are edited in a table owned by the dialog and reach the cleaning table only
 * through Save(). For an existing batch, the dialog lists unfinished tasks and marks the chosen
 * ones done, with nothing left to save on closing. Questions, notices and pickers first look for a
 * replacement in a shared set of hooks and otherwise show the normal windows.
 */
#include "backoffice/rooms/unCleaningForms.h"

#include "backoffice/rooms/unLocationsCleaningTable.h"
#include "base/net/cuDateTimeObject.h"
#include "base/process/cuApplicationSession.h"
#include "base/process/cuExceptions.h"
#include "base/process/cuLog.h"
#include "base/process/cuProgress.h"
#include "base/process/cuSystemUtils.h"
#include "base/values/cuFormatSettings.h"
#include "base/values/cuLocalization.h"
#include "base/values/cuPeriods.h"
#include "controls/images/baImageList.h"
#include "controls/images/umProgramIcons.h"
#include "controls/paint/baButtonTexts.h"
#include "controls/paint/baStyledPainter.h"
#include "controls/widgets/baComEdit.h"
#include "controls/widgets/baPlatform.h"
#include "controls/widgets/baUserButtons.h"
#include "documents/unWordWriter.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/tables/unTlmTableLocks.h"
#include "forms/grid/unGridModel.h"
#include "forms/grid/unGridSubForm.h"
#include "forms/pickers/unGridForm.h"
#include "forms/print/unGridPrint.h"
#include "matrix/chessboard/unMatrixSubForm.h"
#include "model/persons/unCleaningTables.h"
#include "model/settings/unItemsTree.h"
#include "shell/unGlobal.h"
#include "shell/unPopupForms.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace
{

const QString kCfSeparator = QStringLiteral("--------------------");
// The cleaning image of the 16-pixel list.
constexpr int kCfImage = 72;

// Tells how an entry of the left-hand list picks rows. The occupied filter is kept apart in its
// own role, so it can be combined with a mode: "Все занятые" is fsmAll with the occupied flag set.
enum TFastSelectMode { fsmAll, fsmCleaningZone, fsmCleaningType, fsmAnyCleaningType };
constexpr int kCfModeRole = Qt::UserRole;
constexpr int kCfOccupiedRole = Qt::UserRole + 1;
constexpr int kCfIDRole = Qt::UserRole + 2;
// Has the same number as kCfModeRole without a clash, because the two belong to different lists:
// this one to the batches of the mode dialog, the other to the selection entries of the cleaning
// dialog.
constexpr int kCfMomentRole = Qt::UserRole;

QIcon CfFormIcon()
{
    return QIcon(ProgramIconFile(pis16, kCfImage));
}

// A green check mark, drawn sharp at the usual pixel ratios.
QIcon CfReadyIcon()
{
    QIcon icon;
    // Each pass draws the same mark in a 40 by 40 logical square on a pixmap of a different
    // density. At ratio 1.5 the pixmap has 60 by 60 pixels, yet the points stay as written because
    // the painter works in logical units once the ratio is set.
    for (const qreal ratio : {1.0, 1.5, 2.0, 3.0}) {
        QPixmap pixmap(QSize(40, 40) * ratio);
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(0x27, 0xae, 0x60), 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPolyline(QPolygonF({QPointF(8, 21), QPointF(16, 29), QPointF(32, 11)}));
        // The painter has to let go of the pixmap before it is copied into the icon.
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

// Answers true only for Yes. With ADefaultNo the second button, No, gets the initial focus, so a
// bare Enter does not confirm. An installed hook receives the same flag and decides instead of the
// message box.
bool CfConfirm(const QString &AQuestion, bool ADefaultNo)
{
    if (const auto &confirm = CleaningFormHooks().Confirm)
        return confirm(AQuestion, ADefaultNo);
    return ShowMessageBox(AQuestion, QStringLiteral("Подтверждение"),
                          MB_YESNO | MB_ICONWARNING | (ADefaultNo ? MB_DEFBUTTON2 : 0)) == IDYES;
}

void CfInform(const QString &AText)
{
    if (const auto &inform = CleaningFormHooks().Inform)
        inform(AText);
    else
        ShowMessageBox(AText, QString(), MB_OK | MB_ICONINFORMATION);
}

// AKinds works both ways: what it holds on entry is handed to the picker as the starting choice,
// and the caller reads the result from it. False means the caller must stop without changing
// anything.
bool CfPickKinds(const QString &ACaption, TIDs &AKinds)
{
    if (const auto &pick = CleaningFormHooks().PickKinds)
        return pick(ACaption, AKinds);
    return SelectRecordsFormExecute(ACaption, CleaningTypesTable, AKinds, true, nullptr);
}

// A null table stays null through the cast, so callers have to test the result before using it.
TCleaningTable *CfCleaning()
{
    return static_cast<TCleaningTable *>(CleaningTable);
}

} // namespace

// The one set of hooks for the whole program, created on the first call and returned by reference,
// so an assignment through it affects every later dialog. A hook left empty means the ordinary
// window is used.
TCleaningFormHooks &CleaningFormHooks()
{
    static TCleaningFormHooks hooks;
    return hooks;
}

// ---------------------------------------------------------------- the mode dialog

TCleaningModeForm::TCleaningModeForm(QWidget *AParent) : QDialog(AParent)
{
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setWindowIcon(CfFormIcon());
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(8);
    layout->addWidget(new QLabel(QStringLiteral("Дата"), this));
    ceDate = new TComEdit(this);
    SetupDateEdit(ceDate);
    IncFontSizeIfParentFont(ceDate);
    ceDate->setMaximumWidth(180);
    layout->addWidget(ceDate);
    layout->addSpacing(4);
    layout->addWidget(new QLabel(QStringLiteral("Назначение уборки"), this));
    lbx1 = new QListWidget(this);
    IncFontSizeIfParentFont(lbx1);
    lbx1->setMinimumSize(300, 160);
    layout->addWidget(lbx1, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btOK = new QPushButton(LoadLocalizedString(sButtonOK), this);
    btOK->setDefault(true);
    btCancel = new QPushButton(LoadLocalizedString(sButtonCancel), this);
    buttons->addWidget(btOK);
    buttons->addWidget(btCancel);
    layout->addLayout(buttons);

    // Every keystroke in the date box rebuilds the list, so the batches offered always belong to
    // the date now typed.
    connect(ceDate, &QLineEdit::textChanged, this, [this] { Refill(); });
    connect(lbx1, &QListWidget::currentRowChanged, this,
            [this](int ARow) { btOK->setEnabled(ARow >= 0); });
    connect(lbx1, &QListWidget::itemDoubleClicked, this, [this] {
        if (btOK->isEnabled())
            OKClick();
    });
    connect(btOK, &QPushButton::clicked, this, [this] { OKClick(); });
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Rebuilds the batches for the typed date. Text that is not yet a valid date leaves the list empty
// and OK disabled, without an error message, since this runs in the middle of typing.
void TCleaningModeForm::Refill()
{
    lbx1->clear();
    TDateTime date = 0;
    if (TryTextToDate(ceDate->text(), date)) {
        TCleaningTable *cleaning = CfCleaning();
        // Write access to the cleaning table is passed along as a condition for the entries;
        // without the table it counts as no access.
        for (const TCleaningModeEntry &entry :
             CleaningModeEntries(cleaning, date, cleaning && cleaning->UserHasWriteAccess())) {
            auto *item = new QListWidgetItem(entry.Caption, lbx1);
            // Only an existing batch carries its moment. The missing value is what marks the new
            // batch entry, and NewBatchChosen() relies on it.
            if (!entry.NewBatch)
                item->setData(kCfMomentRole, entry.SetDateTime);
        }
    }
    lbx1->setCurrentRow(lbx1->count() > 0 ? 0 : -1);
    // Set directly as well, because currentRowChanged is not sent when the row stays the same, for
    // example -1 before and after filling an empty list.
    btOK->setEnabled(lbx1->currentRow() >= 0);
}

bool TCleaningModeForm::NewBatchChosen() const
{
    const QListWidgetItem *item = lbx1->currentItem();
    return item && !item->data(kCfMomentRole).isValid();
}

// Answers 0 both for no selection and for the new batch entry, so ask NewBatchChosen() first to
// tell them apart.
TDateTime TCleaningModeForm::ChosenSetDateTime() const
{
    const QListWidgetItem *item = lbx1->currentItem();
    return item ? item->data(kCfMomentRole).toDouble() : 0;
}

void TCleaningModeForm::OKClick()
{
    RunHandlingExceptions([this] {
        // TextToDate raises on bad text, and then accept() is not reached: the error is shown and
        // the dialog stays open. The date is kept in a field so that the caller can read it after
        // exec().
        FTypedDate = TextToDate(ceDate->text());
        accept();
    });
}

// ADate is the starting date on entry and the chosen one on success; on cancel none of the three
// arguments is touched. A new batch gets the current local time as its moment, while an existing
// one keeps its stored moment, which identifies the tasks to show.
bool CleaningModeFormExecute(const QString &ACaption, TDateTime &ADate, bool &ASetMode,
                             TDateTime &ASetDateTime)
{
    LogInfo(QStringLiteral("CleaningModeFormExecute"));
    TCleaningModeForm form(QApplication::activeWindow());
    form.setWindowTitle(ACaption);
    form.ceDate->setText(DateToText(ADate));
    // setText() sends textChanged only when the text really changes, so the list is filled
    // explicitly for the case where the box already held this date.
    form.Refill();
    if (form.exec() != QDialog::Accepted)
        return false;
    ADate = form.TypedDate();
    ASetMode = form.NewBatchChosen();
    ASetDateTime = ASetMode ? LocalDateTimeNow() : form.ChosenSetDateTime();
    return true;
}

// ---------------------------------------------------------------- the cleaning dialog

TCleaningForm::TCleaningForm(bool ASetMode, TDateTime ADate, TDateTime ASetDateTime, QWidget *AParent)
    : QDialog(AParent), FSetMode(ASetMode), FDate(DateOf(ADate)), FSetDateTime(ASetDateTime)
{
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::WindowMaximizeButtonHint);
    setWindowIcon(CfFormIcon());
    setMinimumSize(200, 100);
    resize(900, 600);
    setWindowTitle(QStringLiteral("Уборка на %1").arg(DateToStr(FDate)));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    btInfo = new TUserButton(this);
    btInfo->SetOptions(boAutoHeight);
    // The painter belongs to the global object, which may be absent; the button then keeps its own
    // look.
    if (Global())
        btInfo->SetPainter(Global()->InfoPainter);
    btInfo->SetCaption(
        FSetMode ? QStringLiteral("Выберите группу из списка или выберите места уборки, удерживая "
                                  "клавиши Ctrl или Shift. Затем нажмите Назначить.")
                 : QStringLiteral("Показаны невыполненные задания уборки. Чтобы отметить уборку "
                                  "выполненной, выберите места уборки и нажмите Выполнено."));
    layout->addWidget(btInfo);

    auto *split = new QSplitter(Qt::Horizontal, this);
    split->setChildrenCollapsible(false);
    layout->addWidget(split, 1);
    auto *pnLeft = new QWidget(split);
    auto *left = new QVBoxLayout(pnLeft);
    left->setContentsMargins(8, 8, 4, 8);
    left->addWidget(new QLabel(QStringLiteral("Выделить"), pnLeft));
    lbxSelect = new QListWidget(pnLeft);
    IncFontSizeIfParentFont(lbxSelect);
    left->addWidget(lbxSelect, 1);
    auto *pnClient = new QWidget(split);
    auto *client = new QVBoxLayout(pnClient);
    client->setContentsMargins(4, 4, 4, 0);
    client->setSpacing(2);
    auto *tbr1 = new QToolBar(pnClient);
    tbr1->setIconSize(QSize(40, 40));
    tbr1->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // A tool bar shows and hides its widgets through their actions.
    QHash<QToolButton *, QAction *> actions;
    const auto tool = [tbr1, &actions](const QString &AText, const QString &AHint, TProgramIconSet ASet,
                             int AIndex) {
        auto *button = new QToolButton(tbr1);
        button->setText(AText);
        button->setToolTip(AHint);
        button->setIcon(QIcon(ProgramIconFile(ASet, AIndex)));
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setAutoRaise(true);
        actions.insert(button, tbr1->addWidget(button));
        return button;
    };
    tbSet = tool(QStringLiteral(" Назначить "),
                 QStringLiteral("Назначить задание уборки для выбранных записей..."), pis40, 55);
    tbUnset = tool(QStringLiteral(" Снять "),
                   QStringLiteral("Отменить задание уборки для выбранных записей..."), pis40, 45);
    tbReady = tool(QStringLiteral(" Выполнено "), QStringLiteral("Уборка выполнена..."), pis16, 40);
    // Replaces the icon that the helper has just set from the image list with the drawn check
    // mark.
    tbReady->setIcon(CfReadyIcon());
    tbr1->addSeparator();
    tbPrint = tool(QStringLiteral(" Распечатать выделенные "),
                   QStringLiteral("Печать выделенных записей"), pis40, 6);
    client->addWidget(tbr1);
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    split->setSizes({270, 630});

    auto *pn1 = new QWidget(this);
    auto *bottom = new QHBoxLayout(pn1);
    bottom->setContentsMargins(12, 8, 12, 10);
    lbSelectedCount = new QLabel(pn1);
    bottom->addWidget(lbSelectedCount);
    bottom->addStretch(1);
    btOK = new QPushButton(LoadLocalizedString(sButtonOK), pn1);
    btOK->setDefault(true);
    btCancel = new QPushButton(LoadLocalizedString(sButtonCancel), pn1);
    bottom->addWidget(btOK);
    bottom->addWidget(btCancel);
    bottom->addStretch(1);
    btClose = new QPushButton(LoadLocalizedString(sButtonClose), pn1);
    bottom->addWidget(btClose);
    layout->addWidget(pn1);

    // Each mode keeps its own commands. Assigning has Назначить, Снять, OK and Cancel, since its
    // changes wait for saving; marking done has Выполнено and a lone Close button. AskToClose()
    // also reads the hidden state of OK.
    if (FSetMode) {
        actions[tbReady]->setVisible(false);
        btClose->hide();
    } else {
        actions[tbSet]->setVisible(false);
        actions[tbUnset]->setVisible(false);
        btOK->hide();
        btCancel->hide();
    }

    FItemsTree = std::make_unique<TItemsTree>();
    FItemsTreeNextDay = std::make_unique<TItemsTree>();
    FTable = std::make_unique<TLocationsCleaningTable>();
    FTable->CreateIndependentEx(FDate);
    FGridSubForm = new TGridSubForm(pnClient);
    client->addWidget(FGridSubForm, 1);
    TGridCore &grid = FGridSubForm->Core();
    grid.Initialize(FTable.get(),
                    {gfoHideAddButton, gfoHideEditButton, gfoHideDeleteButton,
                     gfoHideMoreCommandsButton, gfoHideShowMinorFieldsButton,
                     gfoHideLoadArchivesButton, gfoHideSearchBox, gfoHideFastFilters,
                     gfoHideHeaderFilters, gfoHideFooter, gfoForceEditing, gfoColumnAutoWidth,
                     gfoNoEditFormByDblClick});
    // Cells are not typed into. Assignments change only through a double click or the tool bar,
    // which edit the table directly and keep FChanged up to date.
    grid.SetReadOnly(true);
    grid.Caption = windowTitle();
    // The handler runs inside the grid's event, so exceptions are caught here and shown rather
    // than passing through Qt's event loop.
    grid.OnCellDblClick = [this](TGridCore *, TTlmField *AField) {
        RunHandlingExceptions([&] { CellDoubleClick(AField); });
    };
    grid.OnSelect = [this](QObject *) { SelectionChanged(); };
    FGridSubForm->SetFormShowing(true);

    connect(lbxSelect, &QListWidget::itemClicked, this,
            [this](QListWidgetItem *AItem) { ChooseSelectEntry(lbxSelect->row(AItem)); });
    connect(tbSet, &QToolButton::clicked, this, [this] { RunHandlingExceptions([this] { Process(true); }); });
    connect(tbUnset, &QToolButton::clicked, this, [this] { RunHandlingExceptions([this] { Process(false); }); });
    connect(tbReady, &QToolButton::clicked, this, [this] { RunHandlingExceptions([this] { MarkReady(); }); });
    connect(tbPrint, &QToolButton::clicked, this, [this] { RunHandlingExceptions([this] { Print(); }); });
    connect(btOK, &QPushButton::clicked, this, [this] {
        RunHandlingExceptions([this] {
            Save();
            FClosing = true;
            accept();
        });
    });
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Goes straight to done() and so skips the question in reject(). The button is visible only in
    // the mode that has nothing waiting to be saved.
    connect(btClose, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });

    // The list must be filled before the table, because FillTable() ends by applying the list's
    // last entry.
    FillSelectList();
    FillTable();
    // Filling is not an edit by the user, so closing right after opening asks nothing.
    FChanged = false;
}

// Left to itself, the grid would be deleted as a child widget by the QWidget destructor, which
// runs after the members are gone, and so would outlive the table it shows.
TCleaningForm::~TCleaningForm()
{
    // The grid goes before the plan it shows, the plan before the trees.
    delete FGridSubForm;
    FGridSubForm = nullptr;
    FTable.reset();
}

// Builds the entries in groups split by separator rows, with two entries per zone: all its places
// and only the occupied ones. Two listed zones and three kinds give 2 + 1 + 4 + 1 + 3 + 1 + 1 = 13
// rows. The "any cleaning" entry must stay last, as FillTable() finds it by position.
void TCleaningForm::FillSelectList()
{
    lbxSelect->clear();
    const auto entry = [this](const QString &AText, int AMode, bool AOccupied, const TID &AID) {
        auto *item = new QListWidgetItem(AText, lbxSelect);
        item->setData(kCfModeRole, AMode);
        item->setData(kCfOccupiedRole, AOccupied);
        item->setData(kCfIDRole, AID);
    };
    const auto separator = [this] { lbxSelect->addItem(kCfSeparator); };
    entry(QStringLiteral("Все"), fsmAll, false, TID());
    entry(QStringLiteral("Все занятые"), fsmAll, true, TID());
    // The records of a dictionary by display name.
    const auto sorted = [](TTlmTable *ATable, const std::function<bool()> &AWanted) {
        QList<std::pair<QString, TID>> list;
        if (!ATable || !ATable->Active())
            return list;
        TTableReadLock lock(ATable);
        for (qint32 row = 0; row < ATable->RecordCount(); ++row) {
            ATable->SetCurrentRecordIndex(row);
            if (AWanted())
                list.append({ATable->CurrentDisplayName(), ATable->Cur()});
        }
        std::stable_sort(list.begin(), list.end(), [](const auto &A, const auto &B) {
            return QString::localeAwareCompare(A.first, B.first) < 0;
        });
        return list;
    };
    auto *zones = static_cast<TCleaningZonesTable *>(CleaningZonesTable);
    if (zones && zones->Active() && zones->RecordCount() > 0) {
        separator();
        // Zones flagged Independent are left out of the choice.
        for (const auto &[name, id] : sorted(zones, [zones] { return !zones->Independent()->Value(); })) {
            entry(name, fsmCleaningZone, false, id);
            entry(name + QStringLiteral(" (занятые)"), fsmCleaningZone, true, id);
        }
    }
    separator();
    TTlmTable *types = CleaningTypesTable;
    // Only kinds in force on the date of the plan are offered, not those in force today.
    for (const auto &[name, id] :
         sorted(types, [this, types] { return types->CurrentIsActualOnDate(false, FDate); }))
        entry(QStringLiteral("Где назначено ") + name, fsmCleaningType, false, id);
    separator();
    entry(QStringLiteral("Где назначена какая-либо уборка"), fsmAnyCleaningType, false, TID());
}

void TCleaningForm::FillTable()
{
    {
        TWaitCursor wait;
        FillLocationsCleaningTable(FTable.get(), *FItemsTree, *FItemsTreeNextDay, FSetMode,
                                   FSetDateTime);
    }
    // Starts with the places that have some cleaning assigned already selected, so the commands
    // have a selection to work on at once.
    ChooseSelectEntry(lbxSelect->count() - 1);
}

// Turns a list entry into a grid selection. A row outside the list does nothing, and a separator,
// which has no mode stored, becomes the current row but leaves the grid's selection alone.
void TCleaningForm::ChooseSelectEntry(int ARow)
{
    QListWidgetItem *item = lbxSelect->item(ARow);
    if (!item)
        return;
    lbxSelect->setCurrentRow(ARow);
    if (!item->data(kCfModeRole).isValid())
        return;
    const int mode = item->data(kCfModeRole).toInt();
    const bool occupied = item->data(kCfOccupiedRole).toBool();
    const TID id = item->data(kCfIDRole).toString();
    // While the counter is above zero, select events from the grid refresh the count label but do
    // not clear the list. It is a counter rather than a flag so that such sections can nest.
    ++FSelectLockCount;
    TGridCore &grid = FGridSubForm->Core();
    if (mode == fsmAll && !occupied) {
        grid.SelectAll();
    } else {
        grid.ResetUserFilters();
        TIDs ids;
        TLocationsCleaningTable *plan = FTable.get();
        TTableReadLock lock(plan);
        for (qint32 row = 0; row < plan->RecordCount(); ++row) {
            plan->SetCurrentRecordIndex(row);
            // Occupancy is tested before the mode, so an occupied zone entry needs both
            // conditions, and "Все занятые" needs this one alone because match starts as true.
            if (occupied && !plan->CurrentIsOccupied())
                continue;
            bool match = true;
            if (mode == fsmCleaningZone)
                match = plan->CleaningZone()->Value() == id;
            else if (mode == fsmCleaningType) {
                // Each kind of cleaning has its own pair of fields in the plan, found by index. A
                // negative index means the plan has no field for that kind, so no row matches.
                const int flag = plan->FlagIndexByCleaningType(id);
                match = flag >= 0 && plan->Flags()[flag].CleaningSet->Value();
            } else if (mode == fsmAnyCleaningType)
                match = plan->CurrentHasCleaningSet();
            if (match)
                ids.append(plan->Cur());
        }
        grid.SetSelectedIDs(ids);
    }
    --FSelectLockCount;
    SelectionChanged();
}

// Runs for the grid's own select events and directly after selections made by code. The null test
// lets it show 0 when there is no grid.
void TCleaningForm::SelectionChanged()
{
    if (FSelectLockCount == 0)
        lbxSelect->clearSelection();
    lbSelectedCount->setText(
        QStringLiteral("Выбрано: %1").arg(FGridSubForm ? FGridSubForm->Core().SelectedCount() : 0));
}

// Restores a selection by identifiers, which remain valid when records have been edited or
// reordered, unlike row numbers.
void TCleaningForm::SelectRows(const TIDs &AIDs)
{
    ++FSelectLockCount;
    FGridSubForm->Core().SetSelectedIDs(AIDs);
    --FSelectLockCount;
    SelectionChanged();
}

// Switches one assignment on or off in place. The field under the cursor is matched by pointer
// against the assignment fields, so a double click in another column does nothing, and neither
// does one on a row without a record.
void TCleaningForm::CellDoubleClick(TTlmField *AField)
{
    if (!FSetMode)
        return;
    TGridNode *node = FGridSubForm->Core().FocusedNode();
    if (!node || node->RecordIndex < 0)
        return;
    for (const TLocationsCleaningTable::TFlag &flag : FTable->Flags()) {
        if (flag.CleaningSet != AField)
            continue;
        TTableUpdateLock lock(FTable.get(), true);
        FTable->SetCurrentRecordIndex(node->RecordIndex);
        // A task already done keeps its assignment; it cannot be withdrawn by a double click.
        if (flag.CleaningReady->Value())
            return;
        FTable->Edit();
        flag.CleaningSet->SetValue(!flag.CleaningSet->Value());
        FTable->Post();
        FChanged = true;
        return;
    }
}

// Sets or clears every chosen kind on every selected row. With 3 rows and 2 kinds that is up to 6
// edits, each posted separately. Only the dialog's own table changes here, so Cancel can still
// drop it all.
void TCleaningForm::Process(bool ASet)
{
    if (ASet && FDate < LocalDateToday() &&
        !CfConfirm(QStringLiteral("Действительно назначить уборку на прошлую дату?"), false))
        return;
    const TIDs rows = FGridSubForm->Core().SelectedIDs();
    if (rows.isEmpty())
        throw Exception(QStringLiteral("Выберите места уборки"));
    TIDs kinds;
    if (!CfPickKinds(ASet ? QStringLiteral("Выберите виды уборки для назначения")
                          : QStringLiteral("Выберите виды уборки для снятия"),
                     kinds))
        return;
    {
        TTableUpdateLock lock(FTable.get(), true);
        for (const TID &row : rows) {
            // Rows no longer found and kinds without a field in the plan are passed over, and the
            // rest are still processed.
            if (!FTable->Locate(row))
                continue;
            for (const TID &kind : kinds) {
                const int flag = FTable->FlagIndexByCleaningType(kind);
                if (flag < 0)
                    continue;
                FTable->Edit();
                FTable->Flags()[flag].CleaningSet->SetValue(ASet);
                FTable->Post();
                FChanged = true;
            }
        }
    }
    // Done after the update lock has been released, so the user keeps the same rows and can apply
    // another command to them.
    SelectRows(rows);
}

// Marks tasks of the selected rows as done. Confirmation is asked for a future date with No as the
// default, whereas assigning to a past date defaults to Yes. Cancelling any of the pickers leaves
// before anything is marked.
void TCleaningForm::MarkReady()
{
    if (FDate > LocalDateToday() &&
        !CfConfirm(QStringLiteral("Действительно уборка выполнена на будущую дату?"), true))
        return;
    const TIDs rows = FGridSubForm->Core().SelectedIDs();
    if (rows.isEmpty())
        throw Exception(QStringLiteral("Выберите места уборки"));
    TIDs kinds;
    // All kinds are ticked in advance, so the usual case of everything being done needs only a
    // confirmation.
    if (TTlmTable *types = CleaningTypesTable) {
        TTableReadLock lock(types);
        for (qint32 row = 0; row < types->RecordCount(); ++row) {
            types->SetCurrentRecordIndex(row);
            kinds.append(types->Cur());
        }
    }
    if (!CfPickKinds(QStringLiteral("Уборка выполнена"), kinds))
        return;
    TID person;
    auto *cleaners = static_cast<TCleanersTable *>(CleanersTable);
    // The cleaner is asked for only when the dictionary has records. Otherwise, or when the picker
    // is accepted with no cleaner, the person stays empty and the tasks are marked without one.
    if (cleaners && cleaners->Active() && cleaners->RecordCount() > 0) {
        TID cleaner;
        const auto &pick = CleaningFormHooks().PickCleaner;
        if (!(pick ? pick(cleaner)
                   : SelectRecordFormExecute(QStringLiteral("Горничная"), cleaners, cleaner, nullptr)))
            return;
        person = cleaner.isEmpty() ? TID() : cleaners->GetPersonIDByID(cleaner);
    }
    const int count = MarkCleaningsReady(FTable.get(), rows, kinds, person);
    if (count > 0) {
        // The flags are rebuilt from the cleaning table for this batch's moment, so that the grid
        // shows what is now left. The old flags must go first, and the selection is then put back.
        FTable->ClearFlags();
        FTable->FillFlagsFromCleaning(ckAutomatic, false, FSetDateTime);
        SelectRows(rows);
    }
    CfInform(QStringLiteral("Выполнено заданий: %1").arg(count));
}

void WriteCleaningSheet(TWordWriter *AWord, TGridCore &AGrid, TDateTime ADate)
{
    const QString font = GlobalSettings().PrintFontName;
    // With no font in the settings the writer keeps its own default.
    if (!font.isEmpty())
        AWord->SetFontName(font);
    AWord->SetSize(float(ScaleByPrintFontSize(20)));
    AWord->Writeln(QStringLiteral("Уборка на ") + DateToStr(ADate));
    AWord->SetSize(float(ScaleByPrintFontSize(12)));
    GridPrintRecordsSimple(AGrid, AWord, true, nullptr);
}

void TCleaningForm::Print()
{
    LogInfo(QStringLiteral("CleaningForm.Print"));
    TProgressSession progress(QStringLiteral("Печать заданий уборки..."),
                              TProgressOptions(poAllowCancel) | poShowImmediately);
    TProgress::SetProgress(QStringLiteral("Печать заданий уборки..."));
    TWordWriter writer(DefaultWordWriterMode(), QString(), QString());
    // If the progress session answers false, nothing is written to the document.
    if (TProgress::Ping())
        WriteCleaningSheet(&writer, FGridSubForm->Core(), FDate);
}

// Moves the assignments to the cleaning table under the batch's moment. FChanged is reset last, so
// a failure in the writing leaves the changes marked as unsaved. In the other mode only the mark
// is reset.
void TCleaningForm::Save()
{
    if (FSetMode)
        FTable->ApplyFlagsToCleaning(FSetDateTime);
    FChanged = false;
}

// Answers whether the dialog may close. It asks only when assignments are unsaved and OK is
// available; FClosing stops a second question once closing has been decided.
bool TCleaningForm::AskToClose()
{
    if (FClosing || !FChanged || !FSetMode || btOK->isHidden() || !btOK->isEnabled())
        return true;
    const QString message = QStringLiteral("Сохранить изменения?");
    const auto &prompt = CleaningFormHooks().PromptSave;
    const int answer = prompt ? prompt(message) : TGlobal::PromptSaveOnExit(message);
    if (answer == mrCancel)
        return false;
    if (answer == mrYes) {
        bool saved = false;
        RunHandlingExceptions([&] {
            Save();
            saved = true;
        });
        // Saving failed and the error has been shown, so the dialog stays open with the edits
        // intact.
        if (!saved)
            return false;
        FClosing = true;
        // Leaves a note for reject(), which reads the result and ends the dialog as accepted,
        // although the user closed it by Cancel, Esc or the title bar.
        setResult(QDialog::Accepted);
    }
    return true;
}

void TCleaningForm::reject()
{
    if (!AskToClose())
        return;
    FClosing = true;
    if (result() == QDialog::Accepted)
        QDialog::accept();
    else
        QDialog::reject();
}

// QDialog's handler calls reject() for a visible dialog. FClosing is set beforehand so that this
// second pass goes straight through without asking again.
void TCleaningForm::closeEvent(QCloseEvent *AEvent)
{
    if (!AskToClose()) {
        AEvent->ignore();
        return;
    }
    FClosing = true;
    QDialog::closeEvent(AEvent);
}

void TCleaningForm::showEvent(QShowEvent *AEvent)
{
    QDialog::showEvent(AEvent);
    btInfo->resize(std::max(width(), 50), btInfo->height());
    btInfo->AdjustButtonSize();
    btInfo->setFixedHeight(btInfo->height());
}

void TCleaningForm::resizeEvent(QResizeEvent *AEvent)
{
    QDialog::resizeEvent(AEvent);
    // The height fixed by the previous pass has to be released first, or the hint button could not
    // grow when a narrower window wraps its text onto more lines, nor shrink again when widened.
    btInfo->setMinimumHeight(0);
    btInfo->setMaximumHeight(QWIDGETSIZE_MAX);
    btInfo->resize(std::max(width(), 50), btInfo->height());
    btInfo->AdjustButtonSize();
    btInfo->setFixedHeight(btInfo->height());
}

// Raises when no kinds of cleaning are defined, since the plan would have nothing to assign.
// Otherwise it answers true however the dialog was closed, so the caller refreshes even after
// Close, when tasks may have been marked done.
bool CleaningFormExecute(bool ASetMode, TDateTime ADate, TDateTime ASetDateTime)
{
    LogInfo(QStringLiteral("CleaningFormExecute"));
    TTlmTable *types = CleaningTypesTable;
    if (!types || !types->Active() || types->RecordCount() == 0)
        throw Exception(QStringLiteral("Виды уборки не определены. Предварительно определите виды в "
                                       "таблице Уборка - подтаблица Виды"));
    TCleaningForm form(ASetMode, ADate, ASetDateTime, QApplication::activeWindow());
    form.exec();
    return true;
}

// Registers the two commands once; later calls do nothing.
void InstallChessboardCleaningCommands()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    // ADate is taken by value because the mode dialog may change it: the command's date is only a
    // suggestion, and the cleaning dialog opens on the one the user settled on.
    const auto run = [](TMatrixSubForm *APage, TDateTime ADate) {
        bool setMode = false;
        TDateTime moment = 0;
        if (!CleaningModeFormExecute(QStringLiteral("Уборка"), ADate, setMode, moment))
            return;
        if (CleaningFormExecute(setMode, ADate, moment))
            if (TOrderMatrixEx *matrix = APage ? APage->Matrix() : nullptr)
                matrix->FillLayers();
    };
    auto &bodies = ChessboardCommandBodies();
    bodies[cbcCleaning] = [run](TMatrixSubForm *APage) {
        RunHandlingExceptions([&] { run(APage, LocalDateToday()); });
    };
    bodies[cbcCleaningOnDate] = [run](TMatrixSubForm *APage) {
        TOrderMatrixEx *matrix = APage ? APage->Matrix() : nullptr;
        if (!matrix || matrix->FocusedCol() < 0)
            return;
        // A column can begin at some hour within a day, so the time part is cut off to give the
        // plan a whole date.
        const TDateTime date = DateOf(matrix->ColLeftDateTime(matrix->FocusedCol()));
        RunHandlingExceptions([&] { run(APage, date); });
    };
}

/*
 * Lets the user edit the conditions for picking rooms on the chessboard and supplies the test of
 * which rooms hold given inventory. MatrixFilterFormExecute builds the form, LoadSpec copies the
 * conditions into the controls, and SaveSpec copies them back after OK, so a cancelled form leaves
 * the caller's filter as it was. OKClick validates first, and SaveSpec relies on that when it
 * converts the text. List rows carry their record identifier, and inventory rows also their kind,
 * as item data. RegisterMatrixFilterForm connects both services to the chessboard's hooks.
 */
#include "matrix/chessboard/unMatrixFilterForm.h"
#include "shell/unPopupForms.h"

#include "base/net/cuDateTimeObject.h"
#include "base/process/cuExceptions.h"
#include "base/values/cuDateTime.h"
#include "base/values/cuMoneyText.h"
#include "base/values/cuTextUtils.h"
#include "controls/widgets/baPlatform.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/tables/unTlmTableLocks.h"
#include "forms/pickers/unSelectRecordForm.h"
#include "matrix/chessboard/unMatrixSubForm.h"
#include "matrix/chessboard/unOrderMatrixEx.h"
#include "matrix/panel/unOrderMatrixSubForm.h"
#include "model/persons/unBuildingsTables.h"
#include "model/settings/unInventoryTables.h"
#include "model/settings/unRoomsTables.h"
#include "shell/unGlobal.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace
{

// List items keep the record identifier under this role and the inventory kind under the next; the
// visible text is never used to find a record.
constexpr int MffIDRole = Qt::UserRole;
constexpr int MffKindRole = Qt::UserRole + 1;
const QString MffAll = QStringLiteral("(Все)");

bool MffTableOn(TTlmTable *ATable)
{
    return ATable && ATable->Active();
}

// An empty identifier matches the row that has none, which is the "(Все)" row at the top. An
// unknown identifier gives -1, which as a current row means no row at all, and SaveSpec then
// stores no condition.
int MffIndexOfID(const QListWidget *AList, const TID &AID)
{
    for (int i = 0; i < AList->count(); ++i) {
        const QListWidgetItem *item = AList->item(i);
        const TID id = item->data(MffIDRole).toString();
        if (AID.isEmpty() ? id.isEmpty() : id == AID)
            return i;
    }
    return -1;
}

QListWidgetItem *MffAddEntry(QListWidget *AList, const QString &AText, const TID &AID, int AKind)
{
    // Passing the list to the constructor appends the item and makes the list its owner.
    auto *item = new QListWidgetItem(AText, AList);
    // Data left unset reads back as an empty string or 0, so an empty identifier or kind 0 needs
    // no entry.
    if (!AID.isEmpty())
        item->setData(MffIDRole, AID);
    if (AKind)
        item->setData(MffKindRole, AKind);
    return item;
}

// The name of a record, its identifier when it is gone.
QString MffDisplayName(TTlmTable *ATable, const TID &AID)
{
    if (!MffTableOn(ATable))
        return AID;
    // Held while the name is read, so the lookup is not mixed with a change to the table.
    TTableReadLock lock(ATable);
    const QString name = ATable->DisplayNameByID(AID);
    return name.isEmpty() ? AID : name;
}

} // namespace

// Builds the controls, fills the fixed lists and hides what the enabled modules do not offer. It
// sets no conditions and does not adjust which fields are enabled; LoadSpec does both and has to
// be called before the form is shown.
TMatrixFilterForm::TMatrixFilterForm(QWidget *AParent) : TBaseForm(AParent)
{
    setFont(QApplication::font());
    setWindowTitle(QStringLiteral("Подбор апартаментов"));
    setModal(true);

    auto *main = new QHBoxLayout(this);
    main->setContentsMargins(16, 16, 16, 16);
    main->setSpacing(16);
    im1 = new QLabel(this);
    im1->setPixmap(ProgramIconSet(pis40, 21).pixmap(40, 40));
    im1->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    main->addWidget(im1, 0, Qt::AlignTop);

    auto *column = new QVBoxLayout;
    column->setSpacing(8);
    main->addLayout(column, 1);

    // The period, the places and the room type.
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(8);
    cbNeedFree = new QCheckBox(QStringLiteral("Свободно"), this);
    dtpFreeFrom = new TDateEdit(this);
    dtpFreeTo = new TDateEdit(this);
    // The width is measured from a sample text in the edit's own font, so it follows the font of
    // the application.
    for (TDateEdit *edit : {dtpFreeFrom, dtpFreeTo})
        edit->setFixedWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("00.00.00000")) + 44);
    lb8 = new QLabel(QStringLiteral("–"), this);
    auto *period = new QHBoxLayout;
    period->addWidget(dtpFreeFrom);
    period->addWidget(lb8);
    period->addWidget(dtpFreeTo);
    period->addStretch(1);
    grid->addWidget(cbNeedFree, 0, 0);
    grid->addLayout(period, 0, 1);

    cbPlaces = new QCheckBox(QStringLiteral("Число мест от"), this);
    edPlaces = new QLineEdit(this);
    // Lets digits through and nothing else, but an empty field passes too, so CheckInput converts
    // the text once more on OK.
    edPlaces->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edPlaces));
    edPlaces->setMaximumWidth(80);
    grid->addWidget(cbPlaces, 1, 0);
    grid->addWidget(edPlaces, 1, 1, Qt::AlignLeft);

    cbGenderModeC = new QCheckBox(QStringLiteral("Тип"), this);
    cbGenderMode = new QComboBox(this);
    grid->addWidget(cbGenderModeC, 2, 0);
    grid->addWidget(cbGenderMode, 2, 1, Qt::AlignLeft);
    grid->setColumnStretch(1, 1);
    column->addLayout(grid);
    for (QWidget *w : {static_cast<QWidget *>(dtpFreeFrom), static_cast<QWidget *>(dtpFreeTo),
                       static_cast<QWidget *>(edPlaces), static_cast<QWidget *>(cbGenderMode)})
        IncFontSizeIfParentFont(w);

    // The lists: category, building, inventory.
    auto *lists = new QHBoxLayout;
    lists->setSpacing(12);
    // Creates a caption over a list and stores both through the references given. The box is
    // returned so that the inventory column can get its buttons below the list.
    const auto addList = [&](QLabel *&ALabel, QListWidget *&AList, const QString &ACaption) {
        auto *box = new QVBoxLayout;
        box->setSpacing(4);
        ALabel = new QLabel(ACaption, this);
        AList = new QListWidget(this);
        AList->setMinimumSize(180, 200);
        box->addWidget(ALabel);
        box->addWidget(AList, 1);
        lists->addLayout(box, 1);
        return box;
    };
    // The category caption never changes, so its label needs no member; the parent form owns it.
    QLabel *itemTypeLabel = nullptr;
    addList(itemTypeLabel, lbxItemType, QStringLiteral("Категория"));
    addList(lbFilial, lbxFilial, QString());
    QVBoxLayout *inventoryBox = addList(lbInventory, lbxInventory, QString());
    auto *inventoryButtons = new QHBoxLayout;
    btInventoryTypeAdd = new QPushButton(QStringLiteral("+"), this);
    btInventoryTypeAdd->setToolTip(QStringLiteral("Добавить категорию"));
    btInventoryAdd = new QPushButton(QStringLiteral("+"), this);
    btInventoryAdd->setToolTip(QStringLiteral("Добавить"));
    btInventoryDelete = new QPushButton(QStringLiteral("-"), this);
    btInventoryDelete->setToolTip(QStringLiteral("Удалить"));
    for (QPushButton *b : {btInventoryTypeAdd, btInventoryAdd, btInventoryDelete}) {
        // Push buttons in a dialog are auto-default, so Enter could press one of these while it
        // has the focus. Turning that off leaves Enter to OK.
        b->setAutoDefault(false);
        inventoryButtons->addWidget(b);
    }
    inventoryButtons->addStretch(1);
    inventoryBox->addLayout(inventoryButtons);
    column->addLayout(lists, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btOK = new QPushButton(QStringLiteral("OK"), this);
    btOK->setDefault(true);
    btCancel = new QPushButton(QStringLiteral("Отмена"), this);
    btCancel->setAutoDefault(false);
    for (QPushButton *b : {btOK, btCancel}) {
        b->setMinimumWidth(96);
        buttons->addWidget(b);
    }
    column->addLayout(buttons);

    // The room types, without the automatic one.
    if (TRoomsTable *rooms = Rooms(); rooms && rooms->GenderMode()) {
        TEnum &modes = rooms->GenderMode()->Enum();
        for (int i = 0; i < modes.Count(); ++i) {
            const TEnumItem &item = modes.Items(i);
            // Inactive values and unions of several types are left out as well. The enum ID goes
            // along as item data, since the position in the box differs from the ID once an item
            // is skipped.
            if (item.Active() && !item.IsUnion() && item.ID() != gmAutomatic)
                cbGenderMode->addItem(item.Caption(), item.ID());
        }
    }
    if (cbGenderMode->count() > 0)
        cbGenderMode->setCurrentIndex(0);

    // Without the module or the field the building list is hidden and stays without rows. SaveSpec
    // then finds no current row and stores an empty building.
    if (MatrixModuleEnabled(ModuleBuildings) && Rooms() && Rooms()->Filial()) {
        lbFilial->setText(Rooms()->Filial()->Caption());
        FillNames(lbxFilial, BuildingsTable);
    } else {
        lbFilial->hide();
        lbxFilial->hide();
    }
    FillNames(lbxItemType, RoomTypesTable);
    // The hidden inventory list is still filled by LoadSpec and read by SaveSpec, so inventory
    // conditions already in the filter survive an OK.
    if (MatrixModuleEnabled(ModuleInventory) && MffTableOn(RoomInventoryTable)) {
        lbInventory->setText(RoomInventoryTable->TableCaption());
    } else {
        for (QWidget *w : {static_cast<QWidget *>(lbInventory), static_cast<QWidget *>(lbxInventory),
                           static_cast<QWidget *>(btInventoryTypeAdd),
                           static_cast<QWidget *>(btInventoryAdd),
                           static_cast<QWidget *>(btInventoryDelete)})
            w->hide();
    }

    connect(cbNeedFree, &QCheckBox::toggled, this, [this] { UpdateEnabled(); });
    connect(cbPlaces, &QCheckBox::toggled, this, [this] { UpdateEnabled(); });
    connect(cbGenderModeC, &QCheckBox::toggled, this, [this] { UpdateEnabled(); });
    // Moving the start can push the finish. LoadSpec blocks this signal while it sets the start
    // itself.
    connect(dtpFreeFrom, &TDateEdit::dateChanged, this, [this] { FreeFromChanged(); });
    connect(btInventoryTypeAdd, &QPushButton::clicked, this, [this] { PickInventory(ikType); });
    connect(btInventoryAdd, &QPushButton::clicked, this, [this] { PickInventory(ikItem); });
    connect(btInventoryDelete, &QPushButton::clicked, this, [this] { DeleteInventory(); });
    connect(btOK, &QPushButton::clicked, this, [this] { OKClick(); });
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Replaces the contents of the list with the names valid today, sorted, under a first row for no
// restriction. With an inactive table that first row is the whole list.
void TMatrixFilterForm::FillNames(QListWidget *AList, TTlmTable *ATable)
{
    AList->clear();
    if (MffTableOn(ATable)) {
        TTlmRecordNames names;
        {
            // The names are copied out under the lock; sorting and filling the list work on the
            // copy after it is released.
            TTableReadLock lock(ATable);
            ATable->FillNames(names, true, LocalDateToday());
        }
        // A stable sort keeps records with equal names in the order in which the table gave them.
        std::stable_sort(names.begin(), names.end(),
                         [](const TTlmRecordName &A, const TTlmRecordName &B) {
                             return CompareTextNumeric(A.Name, B.Name) < 0;
                         });
        for (const TTlmRecordName &name : names)
            MffAddEntry(AList, name.Name, name.ID, 0);
    }
    // Inserted after the sort, so it is at row 0 whatever the names are. SaveSpec depends on this
    // position when it treats rows below 1 as no condition.
    AList->insertItem(0, MffAll);
    AList->setCurrentRow(0);
}

// Sets every control from the filter, and the inventory list is cleared first, so nothing is left
// of an earlier load. It ends with UpdateEnabled because setting a check box to the state it
// already has sends no signal.
void TMatrixFilterForm::LoadSpec(const TMatrixFilterSpec &ASpec)
{
    lbxFilial->setCurrentRow(MffIndexOfID(lbxFilial, ASpec.Filial));
    lbxItemType->setCurrentRow(MffIndexOfID(lbxItemType, ASpec.ItemType));
    cbNeedFree->setChecked(ASpec.NeedFree);
    {
        // The finish follows the start only when the user moves the start.
        const QSignalBlocker block(dtpFreeFrom);
        dtpFreeFrom->setDate(QDateFromDate(ASpec.FreeFromDate));
    }
    dtpFreeTo->setDate(QDateFromDate(ASpec.FreeToDate));
    cbPlaces->setChecked(ASpec.Places);
    edPlaces->setText(QString::number(ASpec.MinPlaces));
    // A mode of -1 stands for no condition on the type; SaveSpec writes the same value back when
    // the box is unchecked.
    cbGenderModeC->setChecked(ASpec.GenderMode != -1);
    const int mode = cbGenderMode->findData(ASpec.GenderMode);
    // A mode the box does not offer, -1 included, falls back to the first entry, so that checking
    // the condition later starts from a valid choice. An empty box gets -1.
    cbGenderMode->setCurrentIndex(mode >= 0 ? mode : (cbGenderMode->count() > 0 ? 0 : -1));
    lbxInventory->clear();
    for (const TID &id : ASpec.InventoryTypes)
        MffAddEntry(lbxInventory, MffDisplayName(InventoryTypesTable, id), id, ikType);
    for (const TID &id : ASpec.Inventory)
        MffAddEntry(lbxInventory, MffDisplayName(InventoryTable, id), id, ikItem);
    UpdateEnabled();
}

// Enables the inputs whose condition is checked. Disabled inputs keep their values, so unchecking
// and checking again brings them back.
void TMatrixFilterForm::UpdateEnabled()
{
    const bool free = cbNeedFree->isChecked();
    dtpFreeFrom->setEnabled(free);
    dtpFreeTo->setEnabled(free);
    lb8->setEnabled(free);
    edPlaces->setEnabled(cbPlaces->isChecked());
    cbGenderMode->setEnabled(cbGenderModeC->isChecked());
}

void TMatrixFilterForm::FreeFromChanged()
{
    // Keeps at least one night in the period. With a finish on the 12th, a start moved to the 10th
    // changes nothing, while a start moved to the 12th or later, say the 14th, sets the finish to
    // the 15th.
    if (dtpFreeFrom->date() >= dtpFreeTo->date())
        dtpFreeTo->setDate(dtpFreeFrom->date().addDays(1));
}

// Adds a type or an item to the list and makes it current. An empty identifier, as from a picker
// that chose nothing, is ignored.
void TMatrixFilterForm::AddInventory(TInventoryKind AKind, const TID &AID)
{
    if (AID.isEmpty())
        return;
    // Looks through both kinds at once; an identifier already listed is made current instead of
    // being added twice.
    for (int i = 0; i < lbxInventory->count(); ++i)
        if (lbxInventory->item(i)->data(MffIDRole).toString() == AID) {
            lbxInventory->setCurrentRow(i);
            return;
        }
    TTlmTable *table = AKind == ikType ? InventoryTypesTable : InventoryTable;
    lbxInventory->setCurrentItem(MffAddEntry(lbxInventory, MffDisplayName(table, AID), AID, AKind));
}

void TMatrixFilterForm::DeleteInventory()
{
    // The current item can be unselected, so both are tested, and nothing the user does not see
    // marked is removed. Deleting a QListWidgetItem also takes it out of its list.
    if (QListWidgetItem *item = lbxInventory->currentItem(); item && item->isSelected())
        delete item;
}

// Kind chooses both the table to pick from and the mark the new row gets, which later decides the
// list SaveSpec puts it in.
void TMatrixFilterForm::PickInventory(TInventoryKind AKind)
{
    TTlmTable *table = AKind == ikType ? InventoryTypesTable : InventoryTable;
    if (!MffTableOn(table))
        return;
    TID id;
    if (SelectRecordFormExecute(table->TableCaption(), table, id))
        AddInventory(AKind, id);
}

// Raises on the first wrong input and changes nothing.
void TMatrixFilterForm::CheckInput() const
{
    // Tested even when the free condition is off, because SaveSpec stores both dates in either
    // case. Equal dates are refused too: the 10th to the 10th contains no night.
    if (dtpFreeTo->date() <= dtpFreeFrom->date())
        throw Exception(QStringLiteral(
            "Период задан неверно, дата окончания должна быть позже даты начала"));
    if (cbPlaces->isChecked())
        (void)TextToInt(edPlaces->text());
}

// Closes the form with acceptance when the input passes. Otherwise the error is reported and the
// form stays open with what was entered.
void TMatrixFilterForm::OKClick()
{
    try {
        CheckInput();
    } catch (...) {
        // Handled here because an exception must not travel out through Qt's signal delivery.
        ApplicationHandleException();
        return;
    }
    accept();
}

// Expects input that CheckInput has passed, as the place count is converted again without a catch.
void TMatrixFilterForm::SaveSpec(TMatrixFilterSpec &ASpec) const
{
    const auto selectedID = [](const QListWidget *AList) {
        const int row = AList->currentRow();
        // A row below 1 is either no row (-1) or "(Все)" (0), and both give an empty identifier. A
        // current row that is not selected counts as no choice as well.
        return row < 1 || !AList->item(row)->isSelected() ? TID()
                                                          : AList->item(row)->data(MffIDRole).toString();
    };
    ASpec.Filial = selectedID(lbxFilial);
    ASpec.ItemType = selectedID(lbxItemType);
    ASpec.NeedFree = cbNeedFree->isChecked();
    ASpec.FreeFromDate = DateFromQDate(dtpFreeFrom->date());
    ASpec.FreeToDate = DateFromQDate(dtpFreeTo->date());
    ASpec.Places = cbPlaces->isChecked();
    // With the condition off the former minimum stays in the filter, so the form shows it again
    // next time.
    if (ASpec.Places)
        ASpec.MinPlaces = TextToInt(edPlaces->text());
    ASpec.GenderMode = cbGenderModeC->isChecked() && cbGenderMode->currentIndex() >= 0
                           ? cbGenderMode->currentData().toInt()
                           : -1;
    // Both lists are emptied first and rebuilt from the rows, split by their kind, so removed rows
    // disappear from the filter.
    ASpec.InventoryTypes.clear();
    ASpec.Inventory.clear();
    for (int i = 0; i < lbxInventory->count(); ++i) {
        const QListWidgetItem *item = lbxInventory->item(i);
        const TID id = item->data(MffIDRole).toString();
        if (item->data(MffKindRole).toInt() == ikType)
            ASpec.InventoryTypes.append(id);
        else
            ASpec.Inventory.append(id);
    }
}

// Answers true when the user confirmed, and just then is the filter changed.
bool MatrixFilterFormExecute(TMatrixFilterSpec &ASpec)
{
    TMatrixFilterForm form(QApplication::activeWindow());
    form.LoadSpec(ASpec);
    if (form.exec() != QDialog::Accepted)
        return false;
    form.SaveSpec(ASpec);
    return true;
}

void RegisterMatrixFilterForm()
{
    MatrixFilterFormExecuteHook() = &MatrixFilterFormExecute;
    // Builds the index once per request and returns a test that can be asked about many rooms
    // without reading the tables again. The test shares ownership of the index and holds its own
    // copies of the wanted types and items, so it stays usable after this call has returned. It
    // answers from the moment of the build; later inventory changes need a new request.
    ChessboardHooks().RoomHoldsInventory = [](const TIDs &ATypes, const TIDs &AItems) {
        auto index = std::make_shared<TRoomInventoryIndex>();
        index->Build(InventoryTable, RoomInventoryTable);
        return TChessboardHooks::TRoomInventoryTest(
            [index, ATypes, AItems](const TID &ARoom) { return index->Holds(ARoom, ATypes, AItems); });
    };
}

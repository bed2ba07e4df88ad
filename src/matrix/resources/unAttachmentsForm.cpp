/*
 * Shows and changes the resource orders charged to one booking and its bound orders, through a
 * modal dialog over a private table. Prepare reads the booking and must run before the dialog is
 * executed; FillList copies the matching resource orders into the private table, and runs again
 * after an order is added, edited or deleted. The copied rows carry the ID of the real order,
 * which the edit, delete and show commands act on. Deleting also reprices the booking in the same
 * transaction. The outcome goes back to the chessboard as two flags, through a hook set at
 * registration.
 */
#include "matrix/resources/unAttachmentsForm.h"

#include "base/net/cuDateTimeObject.h"
#include "base/process/cuSystemUtils.h"
#include "base/values/cuDateTime.h"
#include "base/values/cuLocalization.h"
#include "controls/widgets/baPlatform.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/storage/unTlmAtomicSave.h"
#include "engine/tables/unTlmRecordAccess.h"
#include "engine/tables/unTlmTableLocks.h"
#include "forms/edit/unEditFormOnce.h"
#include "forms/grid/unGridColumns.h"
#include "forms/grid/unGridCore.h"
#include "forms/grid/unGridSubForm.h"
#include "forms/grid/unGridTreeView.h"
#include "forms/pickers/unSelectRecordForm.h"
#include "matrix/chessboard/unOrderMatrixEx.h"
#include "matrix/resources/unResourceMatrix.h"
#include "model/money/unCustomInvoiceItemsTable.h"
#include "orders/form/unOrderFormHooks.h"
#include "orders/pricing/unOrderPriceRule.h"
#include "orders/resources/unResourcesTables.h"
#include "orders/tables/unOrdersTable.h"
#include "shell/unDateForms.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSet>
#include <QVBoxLayout>

#include <cmath>

namespace
{

constexpr TLocalizedString sAfName{u"Name", u"Наименование"};
constexpr TLocalizedString sAfWarning{u"Warning", u"Внимание"};
constexpr int kAfModuleParking = 4;

bool AfActive(TTlmTable *ATable)
{
    return ATable && ATable->Active();
}

// Gives null when the global table is unset or of another type, so callers test the result before
// using it.
TResourceExecutionsTable *AfExecutions()
{
    return dynamic_cast<TResourceExecutionsTable *>(ResourceExecutionTable);
}

int AfMinutes(TDateTime ATime)
{
    // Times are fractions of a day, so 0.5 becomes 720 minutes. Rounding hides floating-point
    // noise when two times are compared, and the remainder wraps the end of the day: 23:59:40
    // rounds to 1440 and becomes 0.
    return int(std::lround(TimeOf(ATime) * 24 * 60)) % (24 * 60);
}

} // namespace

namespace ResourceMatrix
{

// ------------------------------------------------------------------ the table

TAttachmentsTable::TAttachmentsTable()
{
    CreateIndependent(etoNoDataBaseDependent);
    SetImageIndex(0);
    // The destructor gives this reference back, so the two calls must stay paired.
    IncRefCount();
}

TAttachmentsTable::~TAttachmentsTable()
{
    DecRefCount();
}

// The two hidden fields serve the code and not the user: IsResource selects the row's image, and
// ItemOrderID leads from a copied row back to the real order in ResourceExecutionTable.
void TAttachmentsTable::CreateFields()
{
    TTlmTable::CreateFields();
    FIsResource = AddBooleanField(QStringLiteral("IsResource"), QString(), {foHidden});
    FItemOrderID = AddRefField(QStringLiteral("ItemOrderID"), QString(), ResourceExecutionTable, {foHidden});
    FItemName = AddStringField(QStringLiteral("Item"), LoadLocalizedString(sAfName));
    FDateFrom = AddDateField(QStringLiteral("DateFrom"), QStringLiteral("Дата начала"), {foWidthLonger});
    FTimeFrom = AddTimeField(QStringLiteral("TimeFrom"), QStringLiteral("Время начала"));
    FDateTo = AddDateField(QStringLiteral("DateTo"), QStringLiteral("Дата окончания"), {foWidthLonger});
    FTimeTo = AddTimeField(QStringLiteral("TimeTo"), QStringLiteral("Время окончания"));
    FSumm = AddCurrencyField(QStringLiteral("Summ"), QStringLiteral("Стоимость"));
}

int TAttachmentsTable::CurrentImageIndex()
{
    return FIsResource->Value() ? 55 : 60;
}

// ------------------------------------------------------------------ rules

TIDs FreeResources(TTlmTable *AItems, TTlmTable *AItemOrders, const TDateTimePeriod &APeriod)
{
    TIDs result;
    if (!AfActive(AItems))
        return result;
    {
        TTableReadLock lock(AItems);
        // Whether a resource is actual is asked by whole dates, while the overlap with orders
        // below uses the full date and time.
        const TDateTime from = DateOf(APeriod.Start), to = DateOf(APeriod.Finish);
        for (qint32 row = 0; row < AItems->RecordCount(); ++row) {
            AItems->SetCurrentRecordIndex(row);
            if (AItems->CurrentIsActualOnPeriod(from, to))
                result << AItems->Cur();
        }
    }
    auto *orders = dynamic_cast<TCustomItemOrdersTable *>(AItemOrders);
    // Without an open item-order table nothing is known to be busy, so all the actual resources
    // are returned.
    if (!AfActive(orders) || result.isEmpty())
        return result;
    // The set shrinks as busy resources are met, and the scan stops early once it is empty. The
    // list keeps the order of the resources table for the result.
    QSet<TID> free(result.cbegin(), result.cend());
    {
        TTableReadLock lock(orders);
        TTlmRefField *item = orders->GetItem();
        for (qint32 row = 0; row < orders->RecordCount() && !free.isEmpty(); ++row) {
            orders->SetCurrentRecordIndex(row);
            const TID id = item->Value();
            if (!free.contains(id))
                continue;
            const TDateTimePeriod span = orders->CurrentPeriod();
            // Both comparisons are strict, so an order that only touches the period does not
            // clash: one ending on 5 May at 12:00 leaves the resource free for a period starting
            // at that moment.
            if (span.Start < APeriod.Finish && span.Finish > APeriod.Start)
                free.remove(id);
        }
    }
    result.erase(std::remove_if(result.begin(), result.end(),
                                [&](const TID &AID) { return !free.contains(AID); }),
                 result.end());
    return result;
}

// Bookings are collected before the deletion, because a deleted item order can no longer tell its
// booking, and priced after it, so that the price follows the remaining lines. If either table is
// inactive no booking is collected, yet ADelete still runs. An exception from ADelete skips the
// pricing.
void DeleteItemOrdersOfBookings(const TIDs &AItemOrders, const std::function<void()> &ADelete)
{
    TResourceExecutionsTable *executions = AfExecutions();
    TOrdersTable *orders = Orders();
    TIDs bookings;
    if (AfActive(executions) && AfActive(orders)) {
        TTableReadLock lock(executions);
        // Item orders that are not found or have no booking are passed over. A booking shared by
        // several item orders is listed once and so priced once.
        for (const TID &id : AItemOrders)
            if (executions->Locate(id) && !executions->OrderID()->IsNull() &&
                !bookings.contains(executions->OrderID()->Value()))
                bookings.append(executions->OrderID()->Value());
    }
    ADelete();
    for (const TID &booking : std::as_const(bookings))
        SettleOrderPriceOf(orders, booking);
}

// The lookup runs inside the transaction too and reports through found; for a missing order the
// lambda returns early, so nothing is deleted or priced.
bool DeleteAttachedItemOrder(const TID &AItemOrder)
{
    TResourceExecutionsTable *executions = AfExecutions();
    if (!AfActive(executions))
        return false;
    bool found = false;
    RunAtomicTransaction(executions->DataBase(), etpNormal, [&] {
        {
            TTableReadLock lock(executions);
            found = executions->Locate(AItemOrder);
        }
        if (!found)
            return;
        DeleteItemOrdersOfBookings({AItemOrder}, [&] {
            // The read lock of the first lookup is gone by now, so the record is located again
            // under the update lock. The deletion works on the current record, and the raising
            // option stops it if the order has disappeared in between. Write access is checked on
            // that same record.
            TTableUpdateLock lock(executions, true);
            executions->Locate(AItemOrder, TTlmTableLocateOptions(etloRaiseException));
            CurrentCheckWriteAccess(executions, true);
            executions->DeleteWithSubRecords();
        });
    });
    return found;
}

// ------------------------------------------------------------------ the dialog

TAttachmentsForm::TAttachmentsForm(const TID &AOrder, QWidget *AParent)
    : TBaseForm(AParent), FOrder(AOrder), FTable(std::make_unique<TAttachmentsTable>())
{
    setFont(QApplication::font());
    setModal(true);
    // Affects only the window title; both modules must be enabled for it to mention parking.
    const bool parking = MatrixModuleEnabled(ModuleResources) && MatrixModuleEnabled(kAfModuleParking);
    // The parking buttons are left out: what they are to attach is not settled.
    setWindowTitle(parking ? QStringLiteral("Ресурсы и парковка, привязанные к заказу проживания")
                           : QStringLiteral("Ресурсы, привязанные к заказу проживания"));
    resize(840, 420);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(8);
    ed1 = new QLineEdit(this);
    ed1->setReadOnly(true);
    ed1->setToolTip(QStringLiteral("Дважды щелкните для просмотра свойств"));
    ed1->installEventFilter(this);
    layout->addWidget(ed1);

    pn1 = new QWidget(this);
    auto *gridLayout = new QVBoxLayout(pn1);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    FGridSubForm = new TGridSubForm(pn1);
    gridLayout->addWidget(FGridSubForm);
    layout->addWidget(pn1, 1);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addWidget(new QLabel(QStringLiteral("Занять ресурс:"), this));
    btAddResource = new QPushButton(QStringLiteral("Весь период"), this);
    btAddResource->setToolTip(QStringLiteral("Занять ресурс на весь период проживания..."));
    btAddResourcePeriod = new QPushButton(QStringLiteral("Выбрать период"), this);
    btAddResourcePeriod->setToolTip(QStringLiteral("Занять ресурс на особый период..."));
    btAddResourceMatrix = new QPushButton(QStringLiteral("На сводке"), this);
    btAddResourceMatrix->setToolTip(QStringLiteral("Занять ресурс, выбрав на сводке по ресурсам..."));
    // Push buttons in a Qt dialog are auto-default, so Enter would press the focused one. With
    // that switched off, Enter goes to btClose, the default button.
    for (QPushButton *b : {btAddResource, btAddResourcePeriod, btAddResourceMatrix}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    buttons->addStretch(1);
    btClose = new QPushButton(QStringLiteral("Закрыть"), this);
    btClose->setDefault(true);
    btClose->setMinimumWidth(96);
    buttons->addWidget(btClose);
    layout->addLayout(buttons);

    pm1 = new QMenu(this);
    miEdit = pm1->addAction(QStringLiteral("Открыть..."));
    miDelete = pm1->addAction(QStringLiteral("Удалить"));
    pm1->addSeparator();
    miShowInTable = pm1->addAction(QStringLiteral("Показать в таблице"));
    // The commands are enabled afresh at each opening, since the focused row may have changed.
    connect(pm1, &QMenu::aboutToShow, this, [this] { UpdateMenu(); });

    // Wraps a member function into a slot that runs under RunHandlingExceptions, because Qt does
    // not support exceptions leaving a slot.
    const auto handled = [this](void (TAttachmentsForm::*AProc)()) {
        return [this, AProc] { RunHandlingExceptions([this, AProc] { (this->*AProc)(); }); };
    };
    connect(btAddResource, &QPushButton::clicked, this, handled(&TAttachmentsForm::AddResourceClick));
    connect(btAddResourcePeriod, &QPushButton::clicked, this,
            handled(&TAttachmentsForm::AddResourcePeriodClick));
    connect(btAddResourceMatrix, &QPushButton::clicked, this,
            handled(&TAttachmentsForm::AddResourceMatrixClick));
    connect(btClose, &QPushButton::clicked, this, &QDialog::accept);
    connect(miEdit, &QAction::triggered, this, handled(&TAttachmentsForm::EditClick));
    connect(miDelete, &QAction::triggered, this, handled(&TAttachmentsForm::DeleteClick));
    connect(miShowInTable, &QAction::triggered, this, handled(&TAttachmentsForm::ShowInTableClick));

    // The grid's own commands are hidden so that changes go through the dialog's buttons and menu,
    // which act on the real orders and not on the copied rows. Multiple selection is off because
    // the commands take a single row, and the built-in double click gives way to OnCellDblClick
    // below.
    FGridSubForm->Core().Initialize(
        FTable.get(),
        {gfoHideAddButton, gfoHideEditButton, gfoHideDeleteButton, gfoHideMoreCommandsButton,
         gfoHideShowMinorFieldsButton, gfoHideFastFilters, gfoHideHeaderFilters,
         gfoNoMultiSelect, gfoNoEditFormByDblClick});
    FGridSubForm->Core().SetReadOnly(true);
    FGridSubForm->Core().OnCellDblClick = [this](TGridCore *, TTlmField *) {
        RunHandlingExceptions([this] { EditClick(); });
    };
    if (TGridTreeView *view = FGridSubForm->TreeList()) {
        // Qt emits customContextMenuRequested only under this policy. For a scroll area the
        // position is in viewport coordinates, hence the mapping through the viewport.
        view->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(view, &QWidget::customContextMenuRequested, this,
                [this, view](const QPoint &APos) { pm1->popup(view->viewport()->mapToGlobal(APos)); });
    }
}

// FTable is a member and is destroyed before the QWidget base deletes the child widgets, so
// without the explicit delete the grid would outlive its table. SetFormShowing(false) is the
// counterpart of the call in Prepare.
TAttachmentsForm::~TAttachmentsForm()
{
    // The grid goes before the table it shows.
    if (FGridSubForm) {
        FGridSubForm->SetFormShowing(false);
        delete FGridSubForm;
        FGridSubForm = nullptr;
    }
}

bool TAttachmentsForm::eventFilter(QObject *AWatched, QEvent *AEvent)
{
    if (AWatched == ed1 && AEvent->type() == QEvent::MouseButtonDblClick) {
        TOrdersTable *orders = Orders();
        if (FOrderFound && orders && orders->EditFormExecute())
            RunHandlingExceptions([&] {
                ExecuteEditFormOnce(orders->EditFormExecute(), TEditFormParams(orders, FOrder));
            });
        // The double click is consumed even when no form was opened, so the line edit does not go
        // on to select a word.
        return true;
    }
    return TBaseForm::eventFilter(AWatched, AEvent);
}

// Runs after construction and before exec. Until the order is found here, FOrderFound stays false,
// and AttachItem and the double click on ed1 open nothing.
void TAttachmentsForm::Prepare()
{
    TResourceExecutionsTable *executions = AfExecutions();
    const bool canWrite = executions && executions->UserHasWriteAccess();
    for (QPushButton *b : {btAddResource, btAddResourcePeriod, btAddResourceMatrix})
        b->setEnabled(canWrite);
    TOrdersTable *orders = Orders();
    if (AfActive(orders)) {
        TTableReadLock lock(orders);
        if (orders->Locate(FOrder)) {
            FOrderFound = true;
            ed1->setText(orders->CurrentDisplayName());
            TDateTimePeriod joint;
            FBindedOrders = orders->GetBindedOrdersForCurrentEx(&joint, nullptr, false);
            // CurrentPeriod reads the current record, so the order is located again instead of
            // relying on where the call above leaves the table.
            orders->Locate(FOrder);
            FPeriod = orders->CurrentPeriod();
            if (!FBindedOrders.isEmpty()) {
                // A zero bound counts as not set; taken as a start it would win the minimum. With
                // the order on 3 to 7 May and joint on 1 to 5 May, FPeriod becomes 1 to 7 May.
                if (joint.Start != 0)
                    FPeriod.Start = std::min(FPeriod.Start, joint.Start);
                if (joint.Finish != 0)
                    FPeriod.Finish = std::max(FPeriod.Finish, joint.Finish);
            }
        }
    }
    FillList();
    FGridSubForm->SetFormShowing(true);
}

// Rebuilds the list from scratch in one pass over the resource orders, keeping those charged to
// FOrder or to one of FBindedOrders. With the resource module off or the table inactive, the list
// ends up empty and the time columns hidden.
void TAttachmentsForm::FillList()
{
    TResourceExecutionsTable *executions = AfExecutions();
    const int arrival = AfMinutes(OrdersDefaultArrivalTime());
    const int departure = AfMinutes(OrdersDefaultDepartureTime());
    bool showTimes = false;
    {
        TTableUpdateLock update(FTable.get(), false);
        FTable->Clear();
        if (MatrixModuleEnabled(ModuleResources) && AfActive(executions)) {
            TTableReadLock lock(executions);
            for (qint32 row = 0; row < executions->RecordCount(); ++row) {
                executions->SetCurrentRecordIndex(row);
                const TID order = executions->OrderID()->Value();
                // An empty reference means that the resource order is charged to no booking.
                if (order.isEmpty() || (order != FOrder && !FBindedOrders.contains(order)))
                    continue;
                FTable->Append();
                FTable->IsResource()->SetValue(true);
                FTable->ItemOrderID()->SetValue(executions->Cur());
                FTable->ItemName()->SetValue(executions->CurrentItemName());
                FTable->DateFrom()->SetValue(executions->DateFrom()->Value());
                FTable->TimeFrom()->SetValue(executions->TimeFrom()->Value());
                FTable->DateTo()->SetValue(executions->DateTo()->Value());
                FTable->TimeTo()->SetValue(executions->TimeTo()->Value());
                FTable->Summ()->SetValue(MoneyOrZero(executions->Summ()));
                FTable->Post();
                // One row that departs from the default times is enough to show both time columns.
                // With defaults of 14:00 and 12:00, a row from 14:00 to 12:00 leaves them hidden,
                // and one from 10:00 to 12:00 shows them.
                if (AfMinutes(executions->TimeFrom()->Value()) != arrival ||
                    AfMinutes(executions->TimeTo()->Value()) != departure)
                    showTimes = true;
            }
        }
    }
    FShowTimes = showTimes;
    // A field may have no column in the grid, hence the test. ApplyColumns comes after the loop so
    // that the view gets both changes at once.
    for (TTlmField *field : {static_cast<TTlmField *>(FTable->TimeFrom()),
                             static_cast<TTlmField *>(FTable->TimeTo())})
        if (TGridColumn *column = FGridSubForm->Core().FieldToColumn(field))
            column->Visible = showTimes;
    if (TGridTreeView *view = FGridSubForm->TreeList())
        view->ApplyColumns();
}

// The grid selects rows of FTable, so the selected ID is not that of a resource order; the row is
// located and its ItemOrderID returned. Callers must test for an empty result, which also covers a
// row that is gone.
TID TAttachmentsForm::FocusedItemOrder() const
{
    const TIDs selected = FGridSubForm->Core().SelectedIDs();
    if (selected.isEmpty())
        return {};
    TTableReadLock lock(FTable.get());
    if (!FTable->Locate(selected.first()) || !FTable->IsResource()->Value())
        return {};
    return FTable->ItemOrderID()->Value();
}

// Expects AttachItem to have filled FFreeItems for the period; with an empty list every resource
// would be marked. Busy resources are marked but not filtered out, so one can still be picked.
// AItem is assigned only when the result is true.
bool TAttachmentsForm::SelectItemFormExecute(TID &AItem)
{
    TTlmTable *resources = ResourcesTable;
    if (!AfActive(resources))
        return false;
    TGridFormData data = TGridFormData::CreateForSelectForm(false);
    const QSet<TID> free(FFreeItems.cbegin(), FFreeItems.cend());
    // The set is captured by value, so the callbacks own their copy and do not depend on this
    // local or on later changes of FFreeItems.
    data.InitializingProc = [free](TGridSubForm *AGrid) {
        AGrid->Core().OnGetCellOptions = [free](TGridCore *ACore, TTlmField *,
                                                TGridSubFormGetCellOptions &AOptions) {
            if (!free.contains(ACore->Table()->Cur()))
                AOptions.Style = gcsImportant;
        };
    };
    TIDs ids;
    if (!RecordsPickerExecute(QStringLiteral("Выберите ресурс"), resources, ids, false, data) ||
        ids.isEmpty())
        return false;
    AItem = ids.first();
    return true;
}

// FFreeItems is filled only while the picker and the add form are in use, and is cleared after an
// exception too, so a later call never sees the free resources of another period. Cancelling
// either form leaves the list and FHasChanges as they were.
bool TAttachmentsForm::AttachItem(const TDateTimePeriod &APeriod)
{
    TResourceExecutionsTable *executions = AfExecutions();
    const auto &add = ResourceExecutionFormExecuteAddExHook();
    if (!FOrderFound || !executions || !add)
        return false;
    {
        // The block ends the wait cursor before the picker opens.
        TWaitCursor wait;
        FFreeItems = FreeResources(ResourcesTable, executions, APeriod);
    }
    bool saved = false;
    try {
        TID item;
        if (SelectItemFormExecute(item)) {
            TAddFormParams params(executions);
            params.ModalMode = true;
            if (add(params, item, APeriod, FOrder)) {
                saved = true;
                FillList();
                FHasChanges = true;
            }
        }
    } catch (...) {
        FFreeItems.clear();
        throw;
    }
    FFreeItems.clear();
    return saved;
}

void TAttachmentsForm::AddResourceClick()
{
    // FPeriod also spans the bound orders, so it may be longer than the stay of FOrder alone.
    AttachItem(FPeriod);
}

void TAttachmentsForm::AddResourcePeriodClick()
{
    const TDateTime today = LocalDateToday();
    TDatePeriod period = FOrderFound ? TDatePeriod{DateOf(FPeriod.Start), DateOf(FPeriod.Finish)}
                                     : TDatePeriod{today, today + 1};
    if (!DatePeriodFormExecute(QStringLiteral("Выберите период"), period))
        return;
    // The form gives dates only, so the default times are added. With arrival at 14:00 and
    // departure at 12:00, choosing 3 to 5 May attaches from 3 May 14:00 to 5 May 12:00.
    AttachItem({period.Start + OrdersDefaultArrivalTime(), period.Finish + OrdersDefaultDepartureTime()});
}

void TAttachmentsForm::AddResourceMatrixClick()
{
    const auto &show = ResourceMatrixHooks().ShowSection;
    QWidget *page = show ? show(ResourceMatrixCaption) : nullptr;
    auto *matrix = dynamic_cast<TResourceMatrixSubForm *>(page);
    if (!matrix)
        return;
    // The order is handed to the matrix before the dialog closes, and it has to close because a
    // modal dialog blocks the matrix. Without a matrix page the dialog stays open.
    matrix->SetAutoAttachToOrder(FOrder);
    accept();
}

void TAttachmentsForm::UpdateMenu()
{
    const TID focused = FocusedItemOrder();
    TResourceExecutionsTable *executions = AfExecutions();
    miEdit->setEnabled(!focused.isEmpty());
    // Deleting needs write access on top of a focused row, while the other two commands need the
    // row only.
    miDelete->setEnabled(!focused.isEmpty() && executions && executions->UserHasWriteAccess());
    miShowInTable->setEnabled(miEdit->isEnabled());
}

void TAttachmentsForm::EditClick()
{
    const TID focused = FocusedItemOrder();
    TResourceExecutionsTable *executions = AfExecutions();
    if (focused.isEmpty() || !executions || !executions->UserHasReadAccess() ||
        !executions->EditFormExecute())
        return;
    // The form may have changed any of the copied values, so the list is read again when it
    // reports success.
    if (ExecuteEditFormOnce(executions->EditFormExecute(), TEditFormParams(executions, focused))) {
        FillList();
        FHasChanges = true;
    }
}

void TAttachmentsForm::DeleteClick()
{
    const TID focused = FocusedItemOrder();
    if (focused.isEmpty())
        return;
    if (ShowMessageBox(QStringLiteral("Действительно удалить запись?"), LoadLocalizedString(sAfWarning),
                       MB_OKCANCEL | MB_ICONWARNING) != IDOK)
        return;
    // False means that the order was not found; the list and FHasChanges then stay as they are.
    if (DeleteAttachedItemOrder(focused)) {
        FillList();
        FHasChanges = true;
    }
}

void TAttachmentsForm::ShowInTableClick()
{
    const TID focused = FocusedItemOrder();
    TResourceExecutionsTable *executions = AfExecutions();
    if (focused.isEmpty() || !executions)
        return;
    {
        // Confirms that the order still exists before the dialog closes; if it does not, the flag
        // stays false and the dialog remains open.
        TTableReadLock lock(executions);
        if (!executions->Locate(focused))
            return;
    }
    FResourceShowInTable = true;
    accept();
}

TAttachmentsResult AttachmentsFormExecute(const TID &AOrder)
{
    TAttachmentsForm form(AOrder, QApplication::activeWindow());
    form.Prepare();
    form.exec();
    // The result comes from the form's flags and not from exec, so changes are reported whichever
    // way the dialog was closed.
    return {form.HasChanges(), form.ResourceShowInTable()};
}

} // namespace ResourceMatrix

// Translates the dialog's result into the hook's own type, where ShowInTable becomes
// ShowResourceOrders. Calling it again merely assigns the same handler.
void RegisterResourceMatrix()
{
    ChessboardHooks().AttachmentsFormExecute = [](const TID &AOrder) {
        const ResourceMatrix::TAttachmentsResult result = ResourceMatrix::AttachmentsFormExecute(AOrder);
        TChessboardHooks::TAttachmentsResult answer;
        answer.Changed = result.HasChanges;
        answer.ShowResourceOrders = result.ShowInTable;
        return answer;
    };
}

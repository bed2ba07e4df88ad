/*
 * Builds the orders section of the main window and connects it to the rest of the program.
 * RegisterOrdersView registers the view class and fills global hooks that look up the main window
 * when they are called. The view declares its access rights, and CreateNodes then places the
 * chessboard, the orders grid, the dictionary grids and the resource pages, skipping tables that
 * are absent or inactive. Grid commands hand the selected IDs to OrdersBatch or to hooks installed
 * by other modules. The notice about unprocessed orders is tied to a callback in the shared orders
 * table, which the destructor has to detach.
 */
#include "unOrdersView.h"
#include "matrix/chessboard/unChessboardPrintCommands.h"

#include "base/process/cuApplicationSession.h"
#include "base/net/cuDateTimeObject.h"
#include "base/values/cuLocalization.h"
#include "controls/widgets/baPlatform.h"
#include "engine/tables/unAddFormParams.h"
#include "forms/grid/unGridCore.h"
#include "forms/grid/unGridSubForm.h"
#include "engine/tables/unTlmTableLocks.h"
#include "engine/tables/unTlmTableReference.h"
#include "engine/tables/unTlmUserSession.h"
#include "engine/services/unGridFilters.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "forms/orders/unOrderBatchHooks.h"
#include "forms/records/unItemsSectionHooks.h"

#include <QTimer>
#include "forms/orders/unOrderForm.h"
#include "matrix/chessboard/unChessboardCommands.h"
#include "matrix/chessboard/unMatrixFilterForm.h"
#include "matrix/chessboard/unMatrixSubForm.h"
#include "matrix/chessboard/unOrdersBatch.h"
#include "matrix/printouts/unMatrixPrintouts.h"
#include "matrix/printouts/unMatrixReportTables.h"
#include "matrix/resources/unAttachmentsForm.h"
#include "matrix/resources/unResourceMatrix.h"
#include "model/money/unCashboxTables.h"
#include "model/rights/unAccessItems.h"
#include "model/settings/unInventoryTables.h"
#include "model/settings/unRoomsTables.h"
#include "orders/pricing/unOrderCalcTable.h"
#include "orders/tables/unOrdersTable.h"
#include "orders/resources/unResourcesTables.h"
#include "orders/tables/unServicesTables.h"
#include "forms/channels/unTravelLineView.h"
#include "shell/main/unFacadeSheets.h"
#include "shell/main/unMainForm.h"
#include "shell/unDateForms.h"
#include "shell/unNotifyItems.h"

namespace {

constexpr TLocalizedString sOvMatrix{u"Matrix", u"Сводка"};
// Registered in FillAccessItems and tested in CreateNodes. The shared constant keeps the two in
// step; a different spelling in one of them would test a right nobody can be given.
const QString OvMatrixRight = QStringLiteral("All.Matrix");
const QString OvResourceMatrixRight = QStringLiteral("All.ResourceMatrix");
// The features list in FillAccessItems spells this name out again, so a change here must be
// repeated there.
const QString OvResourceDeleteRight = QStringLiteral("ResourceExecution.Delete");
// Orders for services and goods.
constexpr int OvModuleServiceOrders = 0x20000;
// The modules bringing orders from outside: web booking, channel manager.
constexpr int OvModuleWebBooking = 1;
constexpr int OvModuleChannelManager = 2048;
// The barcode scanner.
constexpr int OvModuleBarcode = 19;

// Without a user session the answer is yes, so nothing is hidden when there is no user to check.
bool OvHasReadAccessItem(const QString &AItemName)
{
    ITlmUserSession *session = TableUserSession();
    return !session || session->HasReadAccessItem(AItemName);
}

// The write counterpart follows the same rule: no session means the right is granted.
bool OvHasWriteAccessItem(const QString &AItemName)
{
    ITlmUserSession *session = TableUserSession();
    return !session || session->HasWriteAccessItem(AItemName);
}

// Treats a missing table and an inactive one alike, so callers can leave out the matching pages
// and rights with one test.
bool OvActive(TTlmTable *ATable)
{
    return ATable && ATable->Active();
}

// A batch command of the orders grid over its selection, which it keeps.
TNotifyEvent OvOnSelection(void (*AWork)(TOrdersTable *, const TIDs &))
{
    // The closure keeps only a plain function pointer; the grid and the orders table are looked up
    // on each call, so nothing captured here can outlive its object.
    return [AWork](QObject *ASender) {
        TGridSubForm *grid = GridSubFormFromSender(ASender);
        TOrdersTable *orders = Orders();
        if (!grid || !orders)
            return;
        // Taken before the work starts, because the commands change records and the grid's
        // selection may not survive that.
        const TIDs selected = grid->Core().SelectedIDs();
        try {
            AWork(orders, selected);
        } catch (...) {
            // Restored on failure too, so the user still has the same orders selected after the
            // error message. The exception goes on to the caller.
            grid->Core().SetSelectedIDs(selected);
            throw;
        }
        grid->Core().SetSelectedIDs(selected);
    };
}

void OvProlong(TOrdersTable *AOrders, const TIDs &AIDs)
{
    // ADate works in both directions: it arrives holding the default end and leaves holding the
    // chosen one. A false result from the dialog cancels the prolonging before any order is
    // changed.
    OrdersBatch::ProlongOrders(AOrders, AIDs, [](TDateTime &ADate) {
        return DateFormExecute(QStringLiteral("Продление заказов"),
                               QStringLiteral("Выберите новую дату завершения"), ADate);
    });
}

void OvRecalculate(TOrdersTable *AOrders, const TIDs &AIDs)
{
    OrdersBatch::RecalculateOrders(AOrders, AIDs);
}

void OvFinish(TOrdersTable *AOrders, const TIDs &AIDs)
{
    OrdersBatch::FinishOrders(AOrders, AIDs);
}

} // namespace

// Adds the base view's items first, then the features of each active table. A feature is made a
// child of its table's item through SetOwner; when Add gives no item, the feature is still
// registered, only without an owner.
void TForms::FillAccessItems(TAccessItems &AItems)
{
    TView::FillAccessItems(AItems);
    AItems.AddReadFeature(OvMatrixRight, LoadLocalizedString(sOvMatrix), 16);
    // The first column holds the keys by which rights are looked up, not texts for the user. For
    // instance, CreateOrdersNode tests "Orders.ExtMultiPay", so renaming it here alone would cut
    // that test off from its feature.
    const struct {
        const char16_t *Name;
        const char16_t *Caption;
        int Image;
    } orderFeatures[] = {
        {u"Orders.DateFrom", u"Изменение даты начала для предоплаченных", 53},
        {u"Orders.DateTo", u"Изменение даты окончания для предоплаченных", 53},
        {u"Orders.RemoveItems", u"Удаление основных позиций из предоплаченных", 53},
        {u"Orders.Prices", u"Изменение цен", 84},
        {u"Orders.Discounts", u"Изменение скидок", 84},
        {u"Orders.Cancel", u"Аннулирование предоплаченных заказов", 1},
        {u"Orders.Delete", u"Удаление заказов", 1},
        {u"Orders.DeletePaid", u"Удаление предоплаченных заказов", 1},
        {u"Orders.DeleteFinished", u"Удаление завершенных заказов", 1},
        {u"Orders.ExtMultiPay", u"Массовая оплата заказов", 23},
    };
    if (OvActive(OrdersTable)) {
        TAccessItem *orders = AItems.Add(OrdersTable);
        for (const auto &f : orderFeatures) {
            TAccessItem *feature = AItems.AddWriteFeature(QString::fromUtf16(f.Name),
                                                          QString::fromUtf16(f.Caption), f.Image);
            if (orders)
                feature->SetOwner(orders);
        }
    }
    if (OvActive(RoomsTable)) {
        TAccessItem *rooms = AItems.Add(RoomsTable);
        TAccessItem *prices = AItems.AddWriteFeature(QStringLiteral("Items.Prices"),
                                                     QStringLiteral("Изменение цен"), 84);
        if (rooms)
            prices->SetOwner(rooms);
        // The right to change barcodes is offered only where the scanner module is enabled.
        if (MatrixModuleEnabled(OvModuleBarcode)) {
            TAccessItem *barcode = AItems.AddWriteFeature(
                QStringLiteral("Items.Barcode"), QStringLiteral("Изменение штрихкода"), 98);
            if (rooms)
                barcode->SetOwner(rooms);
        }
    }
    AItems.Add(RoomInventoryTable);
    // Everything below belongs to the resource orders. An item that does not depend on them must
    // be added above this return.
    if (!OvActive(ResourceExecutionTable))
        return;
    AItems.AddReadFeature(OvResourceMatrixRight, ResourceMatrixCaption, 16);
    TAccessItem *executions = AItems.Add(ResourceExecutionTable);
    const struct {
        const char16_t *Name;
        const char16_t *Caption;
        int Image;
    } features[] = {
        {u"ResourceExecution.Periods", u"Изменение ресурса, периода времени", 53},
        {u"ResourceExecution.Prices", u"Изменение цен, скидок", 84},
        {u"ResourceExecution.Delete", u"Удаление заказов", 1},
    };
    for (const auto &f : features) {
        TAccessItem *feature = AItems.AddWriteFeature(QString::fromUtf16(f.Name),
                                                      QString::fromUtf16(f.Caption), f.Image);
        if (executions)
            feature->SetOwner(executions);
    }
    AItems.Add(ResourcesTable);
}

// The chessboard, the orders grid and the resource pages share one cell of the first column, while
// the dictionaries get cells of their own in the third.
void TForms::CreateNodes()
{
    TView::CreateNodes();
    TViewCell *cell = Container()->Columns(0)->AddCell();
    AddNode(cell->Add(FormClassOf<TMatrixSubForm>(), LoadLocalizedString(sOvMatrix), 16, 68,
                      OvHasReadAccessItem(OvMatrixRight)));
    CreateOrdersNode(cell);
    CreateUnprocessedOrdersNotice();
    CreateDictionaryNodes();
    TTlmTable *executions = ResourceExecutionTable;
    // Leaves only the resource pages out; the nodes made above stay. New nodes unrelated to
    // resources belong before this test.
    if (!OvActive(executions))
        return;
    // The resource matrix, and beside it the grid of the resource-use orders.
    TViewItem *matrix = cell->Add(FormClassOf<TResourceMatrixSubForm>(), ResourceMatrixCaption, 16, 68,
                                  OvHasReadAccessItem(OvResourceMatrixRight));
    matrix->ModuleDepending().NeedModule(ModuleResources);
    // Kept because the grid of resource orders is added beneath this node at the end.
    TViewNode *node = AddNode(matrix);
    TGridFormOptions options;
    if (!OvHasWriteAccessItem(OvResourceDeleteRight))
        options.Include(gfoHideDeleteButton);
    TViewItem *grid = cell->Add(executions, options);
    grid->SetSiblingTo(matrix);
    // Takes the deletion over from the grid: DeleteItemOrdersOfBookings gets the real deletion as
    // a callback. The callback refers to AIDs and core by reference, so it must run before this
    // handler returns.
    grid->OnDeleting = [](QObject *ASender, const TIDs &AIDs, bool &AHandled) {
        auto *core = qobject_cast<TGridCore *>(ASender);
        if (!core)
            return;
        AHandled = true;
        ResourceMatrix::DeleteItemOrdersOfBookings(AIDs, [&] { core->DeleteRecordsReal(AIDs); });
    };
    AddNode(grid, node);
}

// Adds the orders grid with its deletion handler and commands. Commands that depend on a module or
// a hook are decided once, here, so a hook installed later does not add its command.
void TForms::CreateOrdersNode(TViewCell *ACell)
{
    TOrdersTable *orders = Orders();
    if (!OvActive(orders))
        return;
    // A user who reads only his own orders need not see whose they are.
    if (ITlmUserSession *session = TableUserSession(); session && orders->OwnerName())
        if (const TAccessItemAddits *addits = session->GetReadAccessItemAddits(orders);
            addits && addits->OwnerOnly)
            orders->OwnerName()->HideTheField();
    TViewItem *grid = ACell->Add(orders);
    // A part of a split order goes alone (the chain closing over it) or with
    // all its parts, as the user chooses; the whole deletion is one piece.
    grid->OnDeleting = [](QObject *ASender, const TIDs &AIDs, bool &AHandled) {
        auto *core = qobject_cast<TGridCore *>(ASender);
        TOrdersTable *table = Orders();
        if (!core || !table || AIDs.isEmpty())
            return;
        TID current;
        {
            // The braces limit the lock to reading the current record. It is released before
            // DeleteOrders, which may wait for the user's answer.
            TTableReadLock lock(table);
            current = table->Cur();
        }
        // Settles which order may raise the question about split parts. With 7 current and 7 and 9
        // selected it is 7; with 7 current and only 3 selected it is 3; with 3 and 5 selected it
        // stays empty, as neither stands out.
        if (!AIDs.contains(current))
            current = AIDs.size() == 1 ? AIDs.first() : TID();
        // Set before the call, so a cancelled question also counts as handled and the grid does
        // not go on to delete the orders itself.
        AHandled = true;
        OrdersBatch::DeleteOrders(table, current, [&] { core->DeleteRecordsReal(AIDs); });
    };
    if (MatrixModuleEnabled(OvModuleServiceOrders)) {
        grid->AddCommand(
            QStringLiteral("Услуги и товары"), QStringLiteral("Добавить заказ на услуги и товары..."),
            0,
            [](QObject *) {
                // Rights are checked at the click. A missing services table does not block the
                // command, but one that exists must be readable.
                TOrdersTable *table = Orders();
                TTlmTable *services = ServicesTable;
                if (!table || !table->UserHasWriteAccess() ||
                    (services && !services->UserHasReadAccess()))
                    return;
                TAddFormParams params(table);
                // Today is passed as both ends of the period, so the new order starts out covering
                // a single day.
                const TDateTime today = LocalDateToday();
                OrderFormExecuteAddEx(params, 5, {}, false, {today, today});
            },
            cpAfterAdd, TCommandOptions(coNeedWriteAccess));
    }
    // Shared by the three batch commands: they need at least one selected order and write access.
    const TCommandOptions batch = TCommandOptions(coNeedAnySelected) | coNeedWriteAccess;
    grid->AddMenuItemCommand(QStringLiteral("Продлить заказы..."), -1, OvOnSelection(&OvProlong),
                             batch);
    grid->AddMenuItemCommand(QStringLiteral("Обновить расчет..."), 9,
                             OvOnSelection(&OvRecalculate), batch);
    grid->AddMenuItemCommand(QStringLiteral("Завершить заказы..."), -1, OvOnSelection(&OvFinish),
                             batch);
    // One payment spread over the selected orders, and one invoice for them,
    // once the money windows have installed them.
    const TOrderBatchHooks &money = OrderBatchHooks();
    TTlmTable *cashbox = CashboxTable;
    // The command needs the hook, an active cashbox and write access to it. Without the
    // "Orders.ExtMultiPay" right it is still added, but disabled.
    if (money.MultiPay && OvActive(cashbox) && cashbox->UserHasWriteAccess())
        grid->AddCommand(
            QStringLiteral("Оплата"), QStringLiteral("Оплатить выделенные заказы..."), 10,
            [](QObject *ASender) {
                TGridSubForm *selection = GridSubFormFromSender(ASender);
                const TIDs selected = selection ? selection->Core().SelectedIDs() : TIDs();
                // The hook is tested again because the click comes long after the command was
                // added, and calling an empty std::function would throw.
                if (selected.isEmpty() || !OrderBatchHooks().MultiPay)
                    return;
                const TIDs paid = OrderBatchHooks().MultiPay(selected);
                // Selects the orders MultiPay returned, or restores the old selection when it
                // returned none. With 1, 2 and 3 selected, a result of 1 and 3 leaves those two
                // selected.
                selection->Core().SetSelectedIDs(paid.isEmpty() ? selected : paid);
            },
            cpAfterMore,
            OvHasWriteAccessItem(QStringLiteral("Orders.ExtMultiPay"))
                ? TCommandOptions(coNeedAnySelected)
                : TCommandOptions(coNeedAnySelected) | coDisabled);
    // InvoicesAvailable is optional: when it is not installed, invoices count as available and
    // AddInvoice alone decides.
    if (money.AddInvoice && (!money.InvoicesAvailable || money.InvoicesAvailable()))
        grid->AddMenuItemCommand(
            QStringLiteral("Выставить счет..."), -1,
            [](QObject *ASender) {
                TGridSubForm *selection = GridSubFormFromSender(ASender);
                const TIDs selected = selection ? selection->Core().SelectedIDs() : TIDs();
                if (!selected.isEmpty() && OrderBatchHooks().AddInvoice)
                    OrderBatchHooks().AddInvoice(selected);
            },
            TCommandOptions(coNeedAnySelected));
    AddNode(grid);
}

TForms::~TForms()
{
    TOrdersTable *orders = Orders();
    // A set notice means this view installed the table's callback. The callback captures this, and
    // the table can outlive the view, so it must be cleared here or a later count change would
    // call into a destroyed object.
    if (orders && FOrdersUnprocessedCountNotifyItem) {
        orders->OnUnprocessedCountChange = {};
        orders->SetWatchUnprocessedCount(false);
    }
    // The notice goes with the bar when the bar went first.
    if (FOrdersUnprocessedCountNotifyItem && Container() && Container()->NotifyItems()) {
        TNotifyItems *items = Container()->NotifyItems();
        // The pointer is only compared with the bar's own items and deleted on a match, so a
        // notice the bar no longer holds is not deleted a second time.
        for (int i = 0; i < items->ItemCount(); ++i)
            if (items->Items(i) == FOrdersUnprocessedCountNotifyItem) {
                delete FOrdersUnprocessedCountNotifyItem;
                // Deleting an item may change the list being walked, so the loop must not go on.
                break;
            }
    }
}

// Sets up the notice, its click and the table's callback together. An early return creates none of
// them, and the other methods recognise that by the notice field.
void TForms::CreateUnprocessedOrdersNotice()
{
    TOrdersTable *orders = Orders();
    if (!OvActive(orders) || !orders->UserHasReadAccess() || !Container()->NotifyItems())
        return;
    // Either module is enough; only with both disabled is there no notice.
    if (!MatrixModuleEnabled(OvModuleWebBooking) && !MatrixModuleEnabled(OvModuleChannelManager))
        return;
    FOrdersUnprocessedCountNotifyItem = Container()->NotifyItems()->Add();
    FOrdersUnprocessedCountNotifyItem->SetVisible(false);
    FOrdersUnprocessedCountNotifyItem->SetBlink(true);
    FOrdersUnprocessedCountNotifyItem->SetImageIndex(74);
    FOrdersUnprocessedCountNotifyItem->SetHint(QStringLiteral("Есть необработанные заказы"));
    // ShowUnprocessedOrders can throw, so the click runs it through the exception handling wrapper
    // and does not let the error out into the event code.
    FOrdersUnprocessedCountNotifyItem->SetOnExecute(
        [this](TNotifyItem *) { RunHandlingExceptions([this] { ShowUnprocessedOrders(); }); });
    // The callback is in place before watching starts, so a change reported from then on is not
    // lost.
    orders->OnUnprocessedCountChange = [this](TOrdersTable *) { OrdersUnprocessedCountChanged(); };
    orders->SetWatchUnprocessedCount(true);
    // Shows orders already waiting when the section opens, without depending on a later change to
    // trigger the callback.
    OrdersUnprocessedCountChanged();
}

void TForms::OrdersUnprocessedCountChanged()
{
    TOrdersTable *orders = Orders();
    if (!FOrdersUnprocessedCountNotifyItem || !orders)
        return;
    // A count of 3 shows the notice with 3. A count of 0 only hides it, leaving the old number on
    // the hidden item until the next positive count replaces it.
    const int count = orders->UnprocessedCount();
    if (count > 0)
        FOrdersUnprocessedCountNotifyItem->SetCount(count);
    FOrdersUnprocessedCountNotifyItem->SetVisible(count > 0);
}

// Finds one unprocessed order, opens the orders grid on it and then narrows the grid to that
// state.
void TForms::ShowUnprocessedOrders()
{
    TOrdersTable *orders = Orders();
    TMainForm *main = MainForm();
    if (!orders || !main)
        return;
    TTableReference reference(orders);
    TID first;
    {
        // Covers the scan only and is released before the window is opened below.
        TTableReadLock lock(orders);
        bool stop = false;
        orders->ForEachRead(
            [&] {
                // State and Cur both refer to the record the loop stands on, so the ID must be
                // taken inside the callback. Setting stop ends the scan at the first match.
                if (orders->State()->Value() == osUnprocessed) {
                    first = orders->Cur();
                    stop = true;
                }
            },
            feoNoSetWaitCursor, stop);
    }
    // The last such order may have been dealt with since the notice appeared; then no window is
    // opened.
    if (first.isEmpty())
        return;
    auto *grid = dynamic_cast<TGridSubForm *>(
        main->ShowTable(orders, first, QStringLiteral("Необработанные заказы")));
    // If the form shown is not a grid, the table stays open without the filter.
    if (!grid)
        return;
    TGridFilters &filters = grid->Core().GridFilters();
    // Each BeginUpdate needs its EndUpdate, also when Add throws; otherwise the filters would stay
    // in the middle of an update.
    filters.BeginUpdate();
    try {
        filters.Add(orders->State(), int(osUnprocessed), gfkInternal);
    } catch (...) {
        filters.EndUpdate();
        throw;
    }
    filters.EndUpdate();
}

void TForms::FirstTimer()
{
    TView::FirstTimer();
    // The order dialog's lines, ready before its first opening.
    TOrdersTable *orders = Orders();
    ITlmUserSession *session = TableUserSession();
    // As with the rights helpers, a missing session does not restrict reading. A user who may not
    // read orders gets no reading ahead.
    if (!orders || !orders->Active() || (session && !session->HasReadAccess(orders)))
        return;
    // (A first load changes no record the chessboards' bars read: the next
    // zoom or range move keeps them.)
    ReadOrderLinesAhead(orders);
}

void TForms::SeldomTimer()
{
    TView::SeldomTimer();
    TOrdersTable *orders = Orders();
    // The check is made on each run of the timer, so only a workstation chosen for this job goes
    // on to cancel orders. The current time is passed as local time, which the job expects.
    if (OrdersBatch::CancelsTemporaryOrders(orders, ApplicationSession()->MachineID()))
        OrdersBatch::CancelTemporaryOrders(orders, LocalDateTimeNow());
}

void TForms::InstallItemsExecutors()
{
    // The room and category dialogs, once the back office has given them.
    const TItemsSectionHooks &hooks = ItemsSectionHooks();
    // The two dialogs are replaced as a pair. If only one hook is given, the table keeps both of
    // its own, so adding and editing do not come from different places.
    if (RoomsTable && hooks.ItemAdd && hooks.ItemEdit) {
        RoomsTable->SetAddFormExecute(hooks.ItemAdd);
        RoomsTable->SetEditFormExecute(hooks.ItemEdit);
    }
    if (RoomTypesTable && hooks.ItemTypeAdd && hooks.ItemTypeEdit) {
        RoomTypesTable->SetAddFormExecute(hooks.ItemTypeAdd);
        RoomTypesTable->SetEditFormExecute(hooks.ItemTypeEdit);
    }
}

void TForms::CreateDictionaryNodes()
{
    // What a room holds, with the kinds and categories of inventory; the
    // resources with their types. Each in the third column, the second table
    // under the first.
    const auto group = [this](TTlmTable *AMain,
                              std::initializer_list<TTlmTable *> AUnder) -> TViewItem * {
        // An inactive main table drops the whole group: the tables under it are not shown either,
        // even if they are active. Callers must expect a null result.
        if (!OvActive(AMain))
            return nullptr;
        TViewCell *cell = Container()->Columns(2)->AddCell();
        TViewItem *main = cell->Add(AMain);
        TViewNode *node = AddNode(main);
        // Links the lower tables in a chain. For inventory, InventoryTypesTable becomes a sibling
        // of InventoryTable; if InventoryTable is inactive it is skipped and InventoryTypesTable
        // starts the chain. Both hang under the main table's node.
        TViewItem *previous = nullptr;
        for (TTlmTable *table : AUnder) {
            if (!OvActive(table))
                continue;
            TViewItem *item = cell->Add(table);
            if (previous)
                item->SetSiblingTo(previous);
            AddNode(item, node);
            previous = item;
        }
        return main;
    };
    // Runs before the groups, so the room and category dialogs are set by the time their grids are
    // created.
    InstallItemsExecutors();
    TViewItem *rooms = group(RoomsTable, {RoomTypesTable});
    if (rooms && ItemsSectionHooks().AddItems)
        rooms->AddCommand(
            QStringLiteral("Добавить через мастер"),
            QStringLiteral("Добавить множество позиций, используя мастер..."), 0,
            [](QObject *ASender) {
                // Filled by the wizard. When it returns false, the grid is neither refilled nor
                // given a new selection.
                TIDs added;
                if (!ItemsSectionHooks().AddItems ||
                    !ItemsSectionHooks().AddItems(QStringLiteral("Добавление позиций"), added))
                    return;
                // The grid shows the new rooms at once, so that all of them
                // can be selected, and selects them again once the refills
                // their changes posted have run.
                if (TGridSubForm *grid = GridSubFormFromSender(ASender); grid && !added.isEmpty()) {
                    grid->Core().Fill(false);
                    grid->Core().SetSelectedIDs(added);
                    // The grid is the timer's context object, so Qt drops the call if the grid is
                    // destroyed within the 150 milliseconds. The list is captured by value because
                    // the local one is gone by then.
                    QTimer::singleShot(150, grid, [grid, added] { grid->Core().SetSelectedIDs(added); });
                }
            },
            cpAfterAdd, TCommandOptions(coNeedWriteAccess));
    group(RoomInventoryTable, {InventoryTable, InventoryTypesTable});
    group(ResourcesTable, {ResourceTypesTable});
}

// The closures installed here capture nothing and find the main window at each call, so they can
// be registered before it exists and do nothing while there is none.
void RegisterOrdersView()
{
    RegisterView(10, ViewClassOf<TForms>());
    // The chessboard's link to the rooms, and its resources, open their
    // sections in the main window.
    OrderMatrixShowTableHook() = [](TTlmTable *ATable, const TID &AID, bool ATest) {
        // With ATest set, the hook only answers whether a section for the table exists and opens
        // nothing. Without it, the table is also shown at AID. A table without a section gives
        // false either way.
        TMainForm *main = MainForm();
        TViewsContainer *views = main ? main->ViewsContainer() : nullptr;
        if (!views || !views->FindItem(ATable))
            return false;
        if (!ATest)
            main->ShowTable(ATable, AID);
        return true;
    };
    // The order dialog shows its order on the chessboard.
    OrderFormHooks().ShowInMatrix = [](const TID &AOrder, const TID &AItem) {
        if (TMainForm *main = MainForm())
            main->ShowInMatrix(OrdersTable, AOrder, AItem, true, false, false);
    };
    // The resource matrix and the attachments of a booking move between the
    // two pages on the first sheet.
    ResourceMatrix::ResourceMatrixHooks().ShowSection = [](const QString &ACaption) -> QWidget * {
        TMainForm *main = MainForm();
        TViewsContainer *views = main ? main->ViewsContainer() : nullptr;
        TViewItem *item = views ? views->FindItem(ACaption) : nullptr;
        // Null tells the caller that the page could not be shown, either because no item has that
        // caption or because no sheet is open to hold it.
        if (!item || main->GetSheetCount() == 0)
            return nullptr;
        TFacadeSheet *sheet = main->GetSheets(0);
        main->SetActiveSheet(sheet);
        sheet->Navigate(item);
        // Read only after Navigate, so the widget returned belongs to the page just opened.
        return sheet->Form() ? sheet->Form()->Form() : nullptr;
    };
    RegisterMatrixFilterForm();
    RegisterResourceMatrix();
    InstallChessboardCommands();
    // The services and goods of a day.
    ChessboardCommandBodies()[cbcPrintServicesOnDate] = [](TMatrixSubForm *APage) {
        // Column 0 is valid and a negative number means no column has the focus. DateOf drops the
        // time, so a column starting on 5 May at 14:00 prints the services of 5 May.
        TOrderMatrixEx *matrix = APage ? APage->Matrix() : nullptr;
        if (matrix && matrix->FocusedCol() >= 0)
            PrintMatrixServices(DateOf(matrix->ColLeftDateTime(matrix->FocusedCol())));
    };
    ChessboardCommandBodies()[cbcPrintServices] = [](TMatrixSubForm *) {
        // Serves as the dialog's default and receives the user's choice; cancelling prints
        // nothing.
        TDateTime date = LocalDateToday();
        if (DateFormExecute(QStringLiteral("Печать услуг и товаров"), QStringLiteral("Выберите дату."), date))
            PrintMatrixServices(date);
    };
    InstallChessboardPrintCommands();
    // The channel manager's import, as the section's timers run it.
    ChessboardCommandBodies()[cbcChannelManagerSync] = [](TMatrixSubForm *) {
        // Does nothing while no channel manager view is running.
        if (TTravelLineView *view = TTravelLineView::Running())
            view->ChannelManagerSync();
    };
    RegisterMatrixReportTables();
}

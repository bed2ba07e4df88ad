/*
 * Shows resource-use orders as bars over time, one row per resource, and lets the user add, open,
 * print or list them. The page widget owns the toolbar, the cell menu and the matrix panel; the
 * matrix fills its rows first and then its bars, because a bar needs the row of its resource.
 * Showing the page starts table listening and database filling, and hiding it stops both. A
 * booking id may be left in the matrix beforehand: the next order is attached to it, after which
 * the id is cleared and the chessboard section is requested.
 */
#include "matrix/resources/unResourceMatrix.h"

#include "base/net/cuDateTimeObject.h"
#include "base/process/cuApplicationSession.h"
#include "base/values/cuDateTime.h"
#include "base/values/cuLocalization.h"
#include "controls/widgets/baPlatform.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/tables/unTlmRecordAccess.h"
#include "engine/tables/unTlmTableLocks.h"
#include "forms/edit/unEditFormOnce.h"
#include "matrix/printouts/unMatrixPrintouts.h"
#include "model/money/unCustomInvoiceItemsTable.h"
#include "model/persons/unClientsTable.h"
#include "orders/form/unOrderFormHooks.h"
#include "orders/resources/unResourcesTables.h"
#include "orders/tables/unOrdersTable.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QToolBar>
#include <QVBoxLayout>

#include <cmath>

const QString ResourceMatrixCaption = QStringLiteral("Сводка по ресурсам");

namespace
{

constexpr TLocalizedString sRmChessboard{u"Matrix", u"Сводка"};

bool RmActive(TTlmTable *ATable)
{
    return ATable && ATable->Active();
}

TResourceExecutionsTable *RmExecutions()
{
    return dynamic_cast<TResourceExecutionsTable *>(ResourceExecutionTable);
}

// Rounds to whole minutes, as a time stored as a fraction of a day is seldom exact: 0.4375 gives
// 630 minutes and "10:30". The modulo turns 1440, reached by rounding in the last half minute of a
// day, into "00:00" and not "24:00".
QString RmTime(TDateTime AValue)
{
    const int minutes = int(std::lround(TimeOf(AValue) * 24 * 60)) % (24 * 60);
    return QString::asprintf("%02d:%02d", minutes / 60, minutes % 60);
}

} // namespace

namespace ResourceMatrix
{

// The function-local static is built on the first call, so hooks can be set from another file's
// start-up code whatever the initialisation order.
TResourceMatrixHooks &ResourceMatrixHooks()
{
    static TResourceMatrixHooks hooks;
    return hooks;
}

double ResourceBarUnexecuted(int AMode, bool AFullPriceReceived, TMoney ASumm, TMoney AReceived)
{
    // Tested before the price, so a fully paid order with a price of 0 gives 0 and not 1.
    if (AMode == 3 || AFullPriceReceived)
        return 0;
    // Catching the zero price here also keeps the division below from dividing by zero.
    if (AMode == 1 || ASumm == TMoney() || ASumm < AReceived)
        return 1;
    // A price of 1000 with 250 received gives 0.75; equal sums give 0.
    return 1 - AReceived.ToDouble() / ASumm.ToDouble();
}

// Empty text or notes leave no bullet or blank line behind. The notes are set apart by an empty
// line and carry no bullet.
QString ResourceBarHint(const TDateTimePeriod &APeriod, const QString &AText, const QString &ANotes)
{
    QString hint = QStringLiteral("• %1 %2 – %3 %4")
                       .arg(RmTime(APeriod.Start), DateToText(DateOf(APeriod.Start)),
                            RmTime(APeriod.Finish), DateToText(DateOf(APeriod.Finish)));
    if (!AText.isEmpty())
        hint += QStringLiteral("\r\n• ") + AText;
    if (!ANotes.isEmpty())
        hint += QStringLiteral("\r\n\r\n") + ANotes;
    return hint;
}

QString TOrderLayer::Hint() const
{
    return ResourceBarHint(Period(), Text(), FNotes);
}

TOrderMatrixEx::TOrderMatrixEx()
{
    // The flags are added to the options the base class already has, so its own selection
    // behaviour stays.
    SetSelectionOptions(SelectionOptions() | soSnapToCellBorder | soSnapToCellHalf);
}

// Finds the row whether the resource sits under a type group or at the top level, as DoFillNodes
// creates both layouts. The class passed to the search is what makes the static_cast valid.
TMatrixNodeLeaf *TOrderMatrixEx::LeafNode(const TID &AResource) const
{
    return static_cast<TMatrixNodeLeaf *>(
        FindNodeEx(Nodes(), true, MatrixNodeClassOf<TMatrixNodeLeaf>(), AResource, QString()));
}

// Builds the rows in a single pass over the resources. Type groups are created on demand, when the
// first resource of a type turns up, so a type with no resource in the shown period gets no row.
void TOrderMatrixEx::DoFillNodes(const QStringList &ACollapsed)
{
    TFormOrderMatrix::DoFillNodes(ACollapsed);
    auto *resources = dynamic_cast<TResourcesTable *>(ResourcesTable);
    if (!RmActive(resources))
        return;
    TTlmTable *types = ResourceTypesTable;
    // With no active or filled types table the rows form a flat list, even if resources carry a
    // type id.
    const bool useTypes = RmActive(types) && types->RecordCount() > 0;
    const TDateTimePeriod shown = Period();
    const TDateTime from = DateOf(shown.Start), to = DateOf(shown.Finish);
    TTableReadLock lock(resources);
    for (qint32 row = 0; row < resources->RecordCount(); ++row) {
        resources->SetCurrentRecordIndex(row);
        // Resources are tested by whole days, so one that is actual during part of the shown
        // period should not be cut by the time of day.
        if (!resources->CurrentIsActualOnPeriod(from, to))
            continue;
        TMatrixNode *parent = nullptr;
        const TID type = resources->ResourceType()->Value();
        if (useTypes && !type.isEmpty()) {
            // A group made for an earlier resource of the same type is reused; without this lookup
            // two resources of one type would produce two groups.
            parent = FindNodeEx(Nodes(), false, MatrixNodeClassOf<TMatrixNodeCategory>(), type, QString());
            if (!parent) {
                QString caption;
                {
                    // The inner scope releases the types lock as soon as the name is read, before
                    // the row is added.
                    TTableReadLock typesLock(types);
                    caption = types->DisplayNameByID(type);
                }
                // A type without a display name is captioned with its id, so the group does not
                // appear blank. The expanded state comes from ACollapsed, which carries the user's
                // collapsed groups over a refill.
                parent = AddNode(nullptr, MatrixNodeClassOf<TMatrixNodeCategory>(), true,
                                 caption.isEmpty() ? type : caption, type, QString());
                parent->SetExpanded(!WasNodeCollapsed(ACollapsed, parent));
            }
        }
        const QString name = resources->NameField()->Value();
        auto *leaf = static_cast<TMatrixNodeLeaf *>(
            AddNode(parent, MatrixNodeClassOf<TMatrixNodeLeaf>(), false, name, resources->Cur(), QString()));
        leaf->SetHint(name);
        // A missing date field is passed as 0 for that end of the period.
        leaf->SetActualPeriod({resources->ActualFrom() ? resources->ActualFrom()->Value() : 0,
                               resources->ActualTo() ? resources->ActualTo()->Value() : 0});
    }
}

// Adds a bar for each order that overlaps the shown period and whose resource has a row.
// DoFillNodes must therefore have run before, or the orders would find no row and be skipped.
void TOrderMatrixEx::DoFillLayers()
{
    TFormOrderMatrix::DoFillLayers();
    TResourceExecutionsTable *executions = RmExecutions();
    if (!RmActive(executions) || !executions->UserHasReadAccess())
        return;
    TOrdersTable *orders = Orders();
    const TDateTimePeriod shown = Period();
    const int mode = GlobalSettings().OrderLayerUnexecutedFull;
    const TColor brush = OrderColorGreen();
    TTableReadLock lock(executions);
    // The lock is optional because the orders table may be absent or inactive. It also serves
    // below as the sign that the table can be searched.
    std::optional<TTableReadLock> ordersLock;
    if (RmActive(orders))
        ordersLock.emplace(orders);
    for (qint32 row = 0; row < executions->RecordCount(); ++row) {
        executions->SetCurrentRecordIndex(row);
        const TDateTimePeriod period = executions->CurrentPeriod();
        // Periods that merely touch do not overlap: an order that finishes at 00:00 on the first
        // shown day is left out.
        if (period.Finish <= shown.Start || period.Start >= shown.Finish)
            continue;
        TMatrixNodeLeaf *leaf = LeafNode(executions->Resource()->Value());
        if (!leaf)
            continue;
        auto *bar = static_cast<TOrderLayer *>(
            AddOrderLayer(executions->Cur(), leaf, period, OrderLayerClassOf<TOrderLayer>()));
        bar->SetBrushColor(brush);
        bar->SetPenColor(DarkenOrderColor(brush));
        bar->FPrice = MoneyOrZero(executions->Summ());
        bar->FPriceReceived = MoneyOrZero(executions->SummReceived());
        bar->FNotes = executions->Notes() ? executions->Notes()->Value() : QString();
        QString text;
        const TID order = executions->OrderID()->Value();
        // An order without a booking shows its own client text and its unpaid share. One charged
        // to a booking shows the booking's clients and gets no unpaid share here.
        if (order.isEmpty()) {
            bar->SetImageIndex(66);
            if (TTlmField *field = executions->FieldByName(QStringLiteral("OrderOrClient")))
                text = field->AsDisplayText();
            bar->SetUnexecuted(ResourceBarUnexecuted(mode, executions->FullPriceReceived()->Value(),
                                                     bar->FPrice, bar->FPriceReceived));
        } else {
            bar->SetImageIndex(65);
            // Testing the lock first keeps Locate from being called on a null orders table. If the
            // booking is not found, the text stays empty.
            if (ordersLock && orders->Locate(order))
                text = orders->ClientNames()->Value();
        }
        // The places go in front of the client text, so "2" and "Smith" become "2 Smith".
        if (executions->Places() && !executions->Places()->IsNull())
            text = executions->Places()->AsDisplayText() + QLatin1Char(' ') + text;
        bar->SetText(text);
        SetRedColorForIntersectedOrderLayers(bar);
    }
}

void TOrderMatrixEx::OrderAdded()
{
    TResourceExecutionsTable *executions = RmExecutions();
    // The bars are rebuilt before the selection, since the new order has no bar to select until
    // then.
    FillLayers();
    if (executions)
        SelectOrder(OrderLayerClassOf<TOrderLayer>(), executions->Cur());
    if (FAutoAttachToOrder.isEmpty())
        return;
    // The booking id serves one order. It is cleared before the section changes, and also when no
    // ShowSection hook is set, so a later order is not attached by mistake.
    FAutoAttachToOrder.clear();
    if (const auto &show = ResourceMatrixHooks().ShowSection)
        show(LoadLocalizedString(sRmChessboard));
}

void TOrderMatrixEx::SelectionDone()
{
    TFormOrderMatrix::SelectionDone();
    // The period and the row are read before Unselect, which drops the selection they come from.
    const TDateTimePeriod period = Selection();
    auto *leaf = dynamic_cast<TMatrixNodeLeaf *>(VisibleNodes(FocusedRow()));
    Unselect();
    TResourceExecutionsTable *executions = RmExecutions();
    const auto &add = ResourceExecutionFormExecuteAddExHook();
    // A type group fails the cast to a resource row, so selecting on it adds nothing; nor does an
    // empty period.
    if (!leaf || !executions || !add || period.Finish <= period.Start)
        return;
    TAddFormParams params(executions);
    params.ModalMode = true;
    // The pending booking id is passed even when empty. OrderAdded runs after the form reports
    // success, so a cancelled form keeps the id for the next attempt.
    if (add(params, leaf->Data(), period, FAutoAttachToOrder))
        OrderAdded();
}

void TOrderMatrixEx::ExecuteOrderLayer(TCustomOrderLayer *ALayer)
{
    TFormOrderMatrix::ExecuteOrderLayer(ALayer);
    TResourceExecutionsTable *executions = RmExecutions();
    // Bars of another class are left to the base handling above.
    if (dynamic_cast<TOrderLayer *>(ALayer) && executions && executions->EditFormExecute())
        ExecuteEditFormOnce(executions->EditFormExecute(), TEditFormParams(executions, ALayer->Order()));
}

} // namespace ResourceMatrix


// ------------------------------------------------------------------ the page

TResourceMatrixSubForm::TResourceMatrixSubForm(QWidget *AParent) : QWidget(AParent)
{
    setWindowTitle(ResourceMatrixCaption);
    setFont(QApplication::font());
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    TResourceExecutionsTable *executions = RmExecutions();
    // Write access is read once here: it sets the add button and is also passed to the matrix
    // panel.
    const bool canWrite = executions && executions->UserHasWriteAccess();

    tbr1 = new QToolBar(this);
    tbr1->setIconSize(QSize(40, 40));
    tbr1->setToolButtonStyle(Qt::ToolButtonIconOnly);
    const auto tool = [&](const QString &AHint, int AImage) {
        auto *action = new QAction(ProgramIconSet(pis40, AImage), AHint, this);
        action->setToolTip(AHint);
        tbr1->addAction(action);
        if (QWidget *w = tbr1->widgetForAction(action))
            w->setFixedSize(55, 46);
        return action;
    };
    tbAddOrder = tool(QStringLiteral("Добавить заказ..."), 0);
    tbAddOrder->setEnabled(canWrite);
    tbr1->addSeparator();
    tbPrint = tool(QStringLiteral("Печать заказов..."), 6);
    // Exceptions are handled inside the slot, because Qt does not support letting them pass
    // through its event loop.
    connect(tbAddOrder, &QAction::triggered, this, [this] { RunHandlingExceptions([this] { AddOrderClick(); }); });
    connect(tbPrint, &QAction::triggered, this, [this] { RunHandlingExceptions([this] { PrintClick(); }); });

    pm1 = new QMenu(this);
    miEdit = pm1->addAction(ProgramIconSet(pis16, 55), QStringLiteral("Открыть..."));
    pm1->setDefaultAction(miEdit);
    pm1->addSeparator();
    miShowInTable = pm1->addAction(ProgramIconSet(pis16, 35), QStringLiteral("Показать в таблице"));
    connect(pm1, &QMenu::aboutToShow, this, [this] { UpdateCellMenu(); });
    connect(miEdit, &QAction::triggered, this, [this] {
        // A selected layer implies a matrix, since SelectedLayer gets it through Matrix(), so the
        // pointer needs no test of its own.
        if (ResourceMatrix::TOrderLayer *layer = SelectedLayer())
            Matrix()->ExecuteOrderLayer(layer);
    });
    connect(miShowInTable, &QAction::triggered, this, [this] {
        ResourceMatrix::TOrderLayer *layer = SelectedLayer();
        // The check comes before the call because the hook is invoked directly, without a test for
        // an empty function.
        if (layer && OrderMatrixCanShowTable(ResourceExecutionTable))
            OrderMatrixShowTableHook()(ResourceExecutionTable, layer->Order(), false);
    });

    FForm = new TOrderMatrixSubForm(this);
    layout->addWidget(FForm, 1);
    // The toolbar must exist by now, as it is handed to the panel. The matrix class named here is
    // what the cast in Matrix() relies on.
    FForm->Initialize(QStringLiteral("ResourceMatrix"), MatrixClassOf<ResourceMatrix::TOrderMatrixEx>(), true,
                      canWrite, dmsMiddleDayPerCol, tbr1, QStringLiteral("Добавить ресурсы"),
                      ResourcesTable);
    FForm->SetCellPopupMenu(pm1);
    const TDateTime today = LocalDateToday();
    // On 15 March 2026 the months offered run from March 2025 to March 2027.
    FForm->FillMonths({IncMonths(today, -12), IncMonths(today, 12)});
}

TResourceMatrixSubForm::~TResourceMatrixSubForm()
{
    // Unregisters the table listeners, which capture this, while the members and the child panel
    // still exist. Nothing happens if the page is already hidden.
    SetFormShowing(false);
}

ResourceMatrix::TOrderMatrixEx *TResourceMatrixSubForm::Matrix() const
{
    return FForm ? static_cast<ResourceMatrix::TOrderMatrixEx *>(FForm->Matrix()) : nullptr;
}

ResourceMatrix::TOrderLayer *TResourceMatrixSubForm::SelectedLayer() const
{
    ResourceMatrix::TOrderMatrixEx *matrix = Matrix();
    return matrix && matrix->Layers() ? dynamic_cast<ResourceMatrix::TOrderLayer *>(matrix->Layers()->Selected())
                                      : nullptr;
}

void TResourceMatrixSubForm::SetAutoAttachToOrder(const TID &AOrder)
{
    if (ResourceMatrix::TOrderMatrixEx *matrix = Matrix())
        matrix->SetAutoAttachToOrder(AOrder);
}

void TResourceMatrixSubForm::UpdateCellMenu()
{
    const bool selected = SelectedLayer() != nullptr;
    miEdit->setEnabled(selected);
    miShowInTable->setEnabled(miEdit->isEnabled());
}

void TResourceMatrixSubForm::AddOrderClick()
{
    // Unlike a selection on the matrix, the button gives the form no resource or period; a pending
    // booking is the one value filled in beforehand.
    TResourceExecutionsTable *executions = RmExecutions();
    ResourceMatrix::TOrderMatrixEx *matrix = Matrix();
    const auto &add = ResourceExecutionFormExecuteAddHook();
    if (!executions || !matrix || !add)
        return;
    TAddFormParams params(executions);
    params.ModalMode = true;
    if (!matrix->AutoAttachToOrder().isEmpty())
        params.AddInitialValue(executions->OrderID(), TVariant(matrix->AutoAttachToOrder()));
    if (add(params))
        matrix->OrderAdded();
}

void TResourceMatrixSubForm::PrintClick()
{
    PrintItemOrders(QStringLiteral("Ресурсы"), QStringLiteral("Ресурс"), ResourcesTable,
                    ResourceExecutionTable);
}

void TResourceMatrixSubForm::SettingsChange()
{
    if (ResourceMatrix::TOrderMatrixEx *matrix = Matrix()) {
        // The unpaid shares are worked out while the bars are filled, from a global setting, so a
        // repaint alone would keep the old ones.
        matrix->FillLayers();
        matrix->Invalidate(true, true, true);
    }
    FForm->SettingsChange();
}

void TResourceMatrixSubForm::TodayChange()
{
    FForm->TodayChange();
}

void TResourceMatrixSubForm::MinutesChange()
{
    FForm->MinutesChange();
}

void TResourceMatrixSubForm::TableNotify(TItfObject *ASender, NativeInt ANotify, NativeInt AParam1)
{
    PostMatrixPageRefill(
        this, ASender, ANotify, AParam1, ResourcesTable, QStringLiteral("Resources"),
        [this]() -> TFormOrderMatrix * { return FFormShowing ? Matrix() : nullptr; },
        [this] { UpdateCreateRowsLink(); });
}

void TResourceMatrixSubForm::ListenTables(bool AListen)
{
    const auto listener = [this](TTlmTable *ATable) {
        // Unregistering builds a new event object, so the match rests on the owner and the table
        // given here. Both uses must go through this lambda.
        return TItfNotifyEvent::Make(this, quintptr(ATable),
                                     [this](TItfObject *S, NativeInt N, NativeInt P1, NativeInt) {
                                         TableNotify(S, N, P1);
                                     });
    };
    if (!AListen) {
        // Works from the tables recorded at registration and not from the global pointers, so each
        // reference taken is given back to the same table.
        for (TTlmTable *table : std::as_const(FListened)) {
            table->UnregisterListener(listener(table));
            table->DecRefCount();
        }
        FListened.clear();
        return;
    }
    for (TTlmTable *table : {ResourcesTable, ResourceExecutionTable, OrdersTable, ClientsTable}) {
        // Skipping tables already in the list lets a repeated call pick up newly active ones
        // without a second registration or reference.
        if (!RmActive(table) || FListened.contains(table))
            continue;
        FListened << table;
        table->IncRefCount();
        table->RegisterListener(listener(table));
    }
}

void TResourceMatrixSubForm::SetFormShowing(bool AValue)
{
    if (FFormShowing == AValue)
        return;
    // Set before the calls below, because UpdateCreateRowsLink and the refill callback read it.
    FFormShowing = AValue;
    ResourceMatrix::TOrderMatrixEx *matrix = Matrix();
    if (AValue) {
        // Listening starts before filling, so a change made right after the fill is still noticed.
        ListenTables(true);
        if (matrix)
            matrix->SetFillFromDataBase(true);
        UpdateCreateRowsLink();
        return;
    }
    if (matrix) {
        // Leaving the page drops a pending booking; otherwise an order made on a later visit would
        // be charged to it.
        matrix->SetAutoAttachToOrder(TID());
        matrix->SetFillFromDataBase(false);
    }
    ListenTables(false);
}

void TResourceMatrixSubForm::UpdateCreateRowsLink()
{
    ResourceMatrix::TOrderMatrixEx *matrix = Matrix();
    // The link depends on the current row count, so this must be called again after the rows are
    // refilled.
    FForm->SetCreateRowsVisible(FFormShowing && matrix && matrix->RowCount() == 0);
}

/*
 * Builds a page of two stacked grids, stock per good above and that good's receipts below, and
 * runs the dialogs that add, move and edit receipts. A change of selection in the stock grid sets
 * an internal service filter on the lower grid and records in FInstances whether the good is kept
 * by instance or by count; the visible columns and the count question in Move depend on that flag.
 * The commands gather answers and leave the record changes to AddDepotReceipt, RefineDepotCount
 * and ProcessDepotInsts. A function set in DepotFormHooks takes the place of the matching dialog.
 */
#include "backoffice/services/unDepotSubForm.h"

#include "backoffice/services/unDepotAct.h"
#include "backoffice/services/unDepotStock.h"
#include "base/net/cuDateTimeObject.h"
#include "base/process/cuLog.h"
#include "base/process/cuSystemUtils.h"
#include "base/process/cuUpdateScope.h"
#include "controls/layout/baWrappedForm.h"
#include "controls/paint/baStyledPainter.h"
#include "controls/widgets/baComEdit.h"
#include "controls/widgets/baPlatform.h"
#include "controls/widgets/baUserButtons.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/services/unGridFilters.h"
#include "engine/tables/unTlmTableLocks.h"
#include "engine/tables/unTlmUserSession.h"
#include "forms/binds/unWrapperDB.h"
#include "forms/edit/unEditForm.h"
#include "forms/grid/unGridColumns.h"
#include "forms/grid/unGridCore.h"
#include "forms/grid/unGridModel.h"
#include "forms/grid/unGridSubForm.h"
#include "forms/pickers/unGridForm.h"
#include "model/persons/unEmployeesTables.h"
#include "orders/tables/unServicesTables.h"
#include "shell/unGlobal.h"
#include "shell/unInputQueries.h"

#include <QSplitter>
#include <QVBoxLayout>

#include <cmath>

namespace
{

constexpr int kDpRecountImage = 9;
constexpr int kDpIssueImage = 1;
// The moves' pictures in the grid's menu (the small list).
constexpr int kDpWriteOffImage = 32;
constexpr int kDpReturnToSupplierImage = 34;
constexpr int kDpReturnFromEmployeeImage = 48;
// Shared by both cancelling moves.
constexpr int kDpUndoImage = 51;

// Gives null when ServicesTable is unset or is of another class, as dynamic_cast does in either
// case.
TServicesTable *DpServices()
{
    return dynamic_cast<TServicesTable *>(ServicesTable);
}

// Without a user session there are no rights to ask about, so writing is allowed; otherwise the
// session decides for the given table.
bool DpMayWrite(TTlmTable *ATable)
{
    ITlmUserSession *session = TableUserSession();
    return !session || session->HasWriteAccess(ATable);
}

// Any answer of the message box other than IDYES counts as a refusal. A set Confirm hook decides
// alone and the box is not shown.
bool DpConfirm(const QString &AQuestion)
{
    if (const auto &confirm = DepotFormHooks().Confirm)
        return confirm(AQuestion);
    return ShowMessageBox(AQuestion, QStringLiteral("Подтверждение"), MB_YESNO | MB_ICONQUESTION) ==
           IDYES;
}

void DpShowMessages(const QStringList &AMessages)
{
    // A move without remarks stays silent; this comes before the hook test, so the hook is not
    // called with an empty list either.
    if (AMessages.isEmpty())
        return;
    if (const auto &show = DepotFormHooks().ShowMessages) {
        show(AMessages);
        return;
    }
    ShowMemoForm(QStringLiteral("Перемещение товара"),
                 QStringLiteral("Обработка выполнена, но при этом были обнаружены ошибки или "
                                "предупреждения."),
                 AMessages);
}

// Changes only the column's flag. The caller has to announce the change through ColumnsChanged
// afterwards, as StockSelectionChanged does once for its whole set. A null field, or one without a
// column in the grid, is skipped.
void DpSetColumnVisible(TGridCore &AGrid, TTlmField *AField, bool AVisible)
{
    if (TGridColumn *column = AField ? AGrid.FieldToColumn(AField) : nullptr)
        column->Visible = AVisible;
}

} // namespace

TDepotFormHooks &DepotFormHooks()
{
    // A function-local static, created on the first call. All callers share the one object, so a
    // hook set through the returned reference stays in force until it is replaced.
    static TDepotFormHooks hooks;
    return hooks;
}

// ---------------------------------------------------------------- the page

TDepotSubForm::TDepotSubForm(QWidget *AParent) : QWidget(AParent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    btInfo = new TUserButton(this);
    btInfo->SetOptions(boAutoHeight);
    // Without a Global object the button keeps its default painter.
    if (Global())
        btInfo->SetPainter(Global()->InfoPainter);
    btInfo->SetCaption(QStringLiteral("Информация о приходе и расходе товара. Расчет текущих остатков."));
    layout->addWidget(btInfo);
    spl1 = new QSplitter(Qt::Vertical, this);
    // Keeps either grid from being dragged down to zero height.
    spl1->setChildrenCollapsible(false);
    layout->addWidget(spl1, 1);
    // Needs spl1, which becomes the parent of both grids.
    CreateGrids();
}

// The height that fits the caption depends on the page's width, so each resize has to work it out
// again.
void TDepotSubForm::FitInfoHeight()
{
    FitUserButtonHeight(btInfo, width());
}

void TDepotSubForm::resizeEvent(QResizeEvent *AEvent)
{
    QWidget::resizeEvent(AEvent);
    FitInfoHeight();
}

// FStock is a member and is destroyed right after this body, while QWidget deletes its remaining
// children only later, in the base destructor. Without the explicit deletes the stock grid would
// outlive the table it was initialized with.
TDepotSubForm::~TDepotSubForm()
{
    // The grids go before the stock table they show.
    delete FStockGridSubForm;
    delete FDepotInstsGridSubForm;
}

// Looks the global table up on each call instead of keeping a pointer, and gives null when it is
// unset or of another class.
TDepotInstsTable *TDepotSubForm::Insts() const
{
    return dynamic_cast<TDepotInstsTable *>(DepotInstsTable);
}

// Runs once, from the constructor. The stock grid is created first and so takes index 0 in the
// splitter, which the stretch factors at the end rely on. The service filter comes last because it
// belongs to the receipts grid.
void TDepotSubForm::CreateGrids()
{
    FStock = std::make_unique<TDepotStockTable>();
    FStock->CreateIndependentEx(DpServices());
    FStockGridSubForm = new TGridSubForm(spl1);
    TGridCore &stock = FStockGridSubForm->Core();
    // Stock rows are results of counting, so the buttons for adding, editing and deleting are
    // hidden. With gfoNoMultiSelect at most one good is selected, which is why other methods just
    // take the first selected ID.
    stock.Initialize(FStock.get(), {gfoHideAddButton, gfoHideEditButton, gfoHideDeleteButton,
                                    gfoColumnAutoWidth, gfoNoHorzLinesForGroupedSort,
                                    gfoNoMultiSelect});
    stock.AddCommand(QStringLiteral("Обновить"), QStringLiteral("Обновить информацию по остаткам..."),
                     kDpRecountImage,
                     [this](QObject *) { RunHandlingExceptions([this] { Recount(); }); }, cpBeforeAdd);
    // The double-clicked count column chooses the filter for the receipts below: held by
    // employees, lying in the depot, or both. Other columns do nothing.
    stock.OnCellDblClick = [this](TGridCore *, TTlmField *AField) {
        RunHandlingExceptions([&] {
            if (AField == FStock->CountEmployee())
                StockCellDblClick(true, false);
            else if (AField == FStock->CountDepot())
                StockCellDblClick(false, true);
            else if (AField == FStock->CountTotal())
                StockCellDblClick(false, false);
        });
    };
    stock.OnSelect = [this](QObject *) { StockSelectionChanged(); };

    TDepotInstsTable *insts = Insts();
    FDepotInstsGridSubForm = new TGridSubForm(spl1);
    TGridCore &grid = FDepotInstsGridSubForm->Core();
    // The good can appear under the field named "Service" as well as under Service(). Both columns
    // are hidden, since the lower grid is filtered to one good and they would repeat it in each
    // row.
    TTlmField *serviceName = insts ? insts->FieldByName(QStringLiteral("Service")) : nullptr;
    grid.Initialize(insts, {gfoHideAddCopyButton}, [insts, serviceName](TTlmField *AField, bool &AShow) {
        if (AField == insts->Service() || (serviceName && AField == serviceName))
            AShow = false;
    });
    grid.SetReadOnly(!DpMayWrite(insts));
    // AHandled is set ahead of the work, so the grid's own way of adding stays out however
    // AddReceipt ends, be it a cancel or an exception.
    grid.OnAdding = [this](QObject *, bool, bool &AHandled) {
        AHandled = true;
        RunHandlingExceptions([this] { AddReceipt(); });
    };
    if (DpMayWrite(insts)) {
        // Makes a handler for one kind of move. AMove is captured by value because the handler
        // fires long after this function has returned.
        auto move = [this](int AMove) {
            return [this, AMove](QObject *) { RunHandlingExceptions([&] { Move(AMove); }); };
        };
        grid.AddCommand(QStringLiteral("Выдать сотруднику"),
                        QStringLiteral("Выдать выбранные позиции сотруднику..."), kDpIssueImage,
                        move(dmIssue), cpAfterMore, coNeedAnySelected);
        grid.AddMenuItemCommand(QStringLiteral("Списать..."), kDpWriteOffImage, move(dmWriteOff),
                                coNeedAnySelected);
        grid.AddMenuItemCommand(QStringLiteral("Вернуть поставщику..."), kDpReturnToSupplierImage,
                                move(dmReturnToSupplier), coNeedAnySelected);
        grid.AddMenuItemCommand(QStringLiteral("Вернуть от сотрудника..."),
                                kDpReturnFromEmployeeImage, move(dmReturnFromEmployee),
                                coNeedAnySelected);
        grid.AddMenuItemCommand(QStringLiteral("Отменить списание..."), kDpUndoImage,
                                move(dmCancelWriteOff), coNeedAnySelected);
        grid.AddMenuItemCommand(QStringLiteral("Отменить возврат поставщику..."), kDpUndoImage,
                                move(dmCancelReturn), coNeedAnySelected);
    }
    // Starts with an empty ID; StockSelectionChanged puts the selected good in later. The kind
    // gfkInternal sets it apart from the gfkUser filters that StockCellDblClick removes and
    // replaces.
    if (insts)
        FServiceGridFilter = dynamic_cast<TRefGridFilter *>(
            grid.GridFilters().Add(insts->Service(), TID(), gfkInternal));
    if (FOnFormStatusChange)
        grid.OnFormStatusChange = FOnFormStatusChange;
    // The receipts grid gets the larger share of spare height, at 1 to 2.
    spl1->setStretchFactor(0, 1);
    spl1->setStretchFactor(1, 2);
}

// A repeated call with the same value returns at once. On showing, the stock is refilled if needed
// before the grids are told, so they open on current figures.
void TDepotSubForm::SetFormShowing(bool AValue)
{
    if (FFormShowing == AValue)
        return;
    FFormShowing = AValue;
    TServicesTable *services = DpServices();
    // Refills only when the services table has changed since the last fill. FStockVersion starts
    // at -1, so a first show at version 7 fills and stores 7, a later show still at 7 skips the
    // work, and one at 8 fills again.
    if (AValue && services && FStockVersion != services->TableVersion()) {
        FStock->FillStock(LocalDateToday());
        FStockVersion = services->TableVersion();
    }
    FStockGridSubForm->SetFormShowing(AValue);
    FDepotInstsGridSubForm->SetFormShowing(AValue);
    // Brings the service filter, FInstances and the columns in line with the selection the stock
    // grid has now.
    if (AValue)
        StockSelectionChanged();
}

QString TDepotSubForm::GetFormStatus()
{
    return FDepotInstsGridSubForm ? FDepotInstsGridSubForm->GetFormStatus() : QString();
}

TTabFormNotifyEvent TDepotSubForm::GetOnFormStatusChange()
{
    return FOnFormStatusChange;
}

// The page keeps its own copy for GetOnFormStatusChange and passes the handler on to the receipts
// grid, whose status is the one the page reports.
void TDepotSubForm::SetOnFormStatusChange(TTabFormNotifyEvent AValue)
{
    FOnFormStatusChange = AValue;
    if (FDepotInstsGridSubForm)
        FDepotInstsGridSubForm->SetOnFormStatusChange(AValue);
}

void TDepotSubForm::SettingsChange()
{
    if (FStockGridSubForm)
        FStockGridSubForm->SettingsChange();
    if (FDepotInstsGridSubForm)
        FDepotInstsGridSubForm->SettingsChange();
}

// Counts from the receipts table, unlike SetFormShowing, which fills the stock for today's date.
// FStockVersion is left as it was, so the next show judges a refill as before.
void TDepotSubForm::Recount()
{
    LogInfo(QStringLiteral("Depot.Recount"));
    TWaitCursor wait;
    FStock->Recount(Insts());
}

// Replaces the user's filters with "in stock" plus a test on the employee. AEmployee keeps
// receipts that have an employee, ADepot those without one, and with both false the employee
// doesn't matter. If both were true, AEmployee would win.
void TDepotSubForm::StockCellDblClick(bool AEmployee, bool ADepot)
{
    TDepotInstsTable *insts = Insts();
    if (!insts)
        return;
    TGridFilters &filters = FDepotInstsGridSubForm->Core().GridFilters();
    // Groups the removal and the additions into one update, so the grid need not refresh on each
    // half-built set of filters.
    const TUpdateScope update(filters);
    filters.DeleteUserFilters();
    filters.Add(insts->State(), int(disInStock), gfkUser);
    if (AEmployee)
        filters.AddNotEmpty(insts->Employee(), gfkUser);
    else if (ADepot)
        filters.AddEmpty(insts->Employee(), gfkUser);
}

void TDepotSubForm::StockSelectionChanged()
{
    // OnSelect is connected before the service filter exists, so a selection event during
    // construction ends here. The filter is created only if the receipts table was found, so this
    // test also covers the uses of insts below.
    if (!FStock || !FServiceGridFilter)
        return;
    // The default when no good is selected or its record can't be located: the columns for goods
    // kept by instance are shown.
    FInstances = true;
    TID service;
    {
        TTableReadLock lock(FStock.get());
        const TIDs selected = FStockGridSubForm->Core().SelectedIDs();
        service = selected.isEmpty() ? TID() : selected.first();
    }
    FServiceGridFilter->SetID(service);
    TServicesTable *services = DpServices();
    if (!service.isEmpty() && services) {
        // Locate moves the table's current record and DepotInstances() is read from it, so the
        // lock has to span both.
        TTableReadLock lock(services);
        if (services->Locate(service))
            FInstances = services->DepotInstances()->Value();
    }
    TDepotInstsTable *insts = Insts();
    TGridCore &grid = FDepotInstsGridSubForm->Core();
    // A good kept by instance shows its number; a good kept by count shows the count and the two
    // prices instead.
    DpSetColumnVisible(grid, insts->NumName(), FInstances);
    DpSetColumnVisible(grid, insts->Count(), !FInstances);
    DpSetColumnVisible(grid, insts->SourcePrice(), !FInstances);
    DpSetColumnVisible(grid, insts->ProcessPrice(), !FInstances);
    // The flags set above take effect only now. The model is told first and then the view, which
    // may not exist yet.
    grid.Model().ColumnsChanged();
    if (grid.View())
        grid.View()->ColumnsChanged();
}

void TDepotSubForm::AddReceipt()
{
    // An empty stock table is reported as an error, while a mere lack of selection below ends
    // quietly.
    if (FStock->IsEmpty())
        throw Exception(sDepotNoStock);
    const TIDs selected = FStockGridSubForm->Core().SelectedIDs();
    if (selected.isEmpty())
        return;
    const TID service = selected.first();
    QString name;
    if (TServicesTable *services = DpServices()) {
        TTableReadLock lock(services);
        if (services->Locate(service))
            name = services->CurrentDisplayName();
    }
    TIDs added;
    // On success the new receipts become the selection in the lower grid. After a cancel the old
    // selection stays.
    if (DepotAddFormExecute(QStringLiteral("Добавление ") + name, service, added))
        FDepotInstsGridSubForm->Core().SetSelectedIDs(added);
}

// Runs one move on the selected receipts: the employee for an issue, the count for goods kept by
// count, then a confirmation or a price, and at last ProcessDepotInsts. A refused question ends
// the method before that call. The number must be a value of TDepotMove, since it is cast
// unchecked.
void TDepotSubForm::Move(int AMove)
{
    TDepotInstsTable *insts = Insts();
    if (!insts)
        return;
    TIDs ids = FDepotInstsGridSubForm->Core().SelectedIDs();
    if (ids.isEmpty())
        return;
    const TDepotMove move = TDepotMove(AMove);
    TID employee;
    // Only an issue needs an employee; the other moves pass an empty ID on. An accepted dialog
    // with nobody chosen counts as a refusal.
    if (move == dmIssue) {
        const auto &pick = DepotFormHooks().PickEmployee;
        if (!(pick ? pick(employee)
                   : SelectRecordFormExecute(QStringLiteral("Выдача товара сотруднику"), PersonsTable,
                                             employee, nullptr)) ||
            employee.isEmpty())
            return;
    }
    // A good by count: the count to move, a part of the selection split off.
    if (!FInstances) {
        // The selection's total is both the proposed count and the upper limit, so accepting it
        // unchanged moves everything selected.
        const double total = DepotInstsTotalCount(insts, ids);
        double count = total;
        const auto &ask = DepotFormHooks().AskCount;
        const double least = 0.0001;
        if (!(ask ? ask(count, total)
                  : FloatInputQuery(QStringLiteral("Количество"), QStringLiteral("Уточните количество товара"),
                                    count, &least, &total)))
            return;
        // Counts are doubles, so equality is tested with a tolerance. With a total of 5, an answer
        // of 5 keeps ids as they are, while 3 differs by 2 and RefineDepotCount supplies the IDs
        // to move instead.
        if (std::fabs(count - total) > 1e-9)
            ids = RefineDepotCount(insts, ids, count);
    }
    // Filled in only for a return to the supplier; the other moves hand over the default value.
    TMoney price;
    switch (move) {
    case dmWriteOff:
        if (!DpConfirm(QStringLiteral("Действительно списать выбранные товары?")))
            return;
        break;
    case dmReturnToSupplier: {
        const auto &ask = DepotFormHooks().AskPrice;
        if (!(ask ? ask(price)
                  : CurrencyInputQuery(QStringLiteral("Возврат поставщику"),
                                       QStringLiteral("Цена за единицу товара"), price)))
            return;
        break;
    }
    case dmReturnFromEmployee:
        if (!DpConfirm(QStringLiteral("Действительно вернуть выбранные товары?")))
            return;
        break;
    case dmCancelWriteOff:
        if (!DpConfirm(QStringLiteral("Действительно отменить списание выбранных товаров?")))
            return;
        break;
    case dmCancelReturn:
        if (!DpConfirm(QStringLiteral("Действительно отменить возврат поставщику выбранных товаров?")))
            return;
        break;
    // No further question: the employee dialog above already gave the chance to back out.
    case dmIssue:
        break;
    }
    const TDepotMoveResult result =
        ProcessDepotInsts(insts, ids, move, employee, price, LocalDateToday());
    DpShowMessages(result.Messages);
    // The selection is set before printing because the act receives the grid and not the list of
    // IDs. When no record changed, no act is printed.
    if (move == dmIssue && !result.Changed.isEmpty()) {
        FDepotInstsGridSubForm->Core().SetSelectedIDs(result.Changed);
        PrintDepotIssueAct(FDepotInstsGridSubForm->Core(), employee);
    }
}

// ---------------------------------------------------------------- the receipt dialog

namespace
{

// The dialog for one receipt. Call Build before ShowModal, and read Added after OK. Whether the
// good is kept by instance decides the layout: a first number with a computed last number, or just
// a count.
class TDepotAddForm : public TWrappedForm
{
public:
    TDepotAddForm(const QString &ACaption, const TID &AService)
        : TWrappedForm(ACaption, 520, 200, TWrappedFormOptions(wfoLargePaddings)), FService(AService)
    {
    }
    ~TDepotAddForm() override
    {
        // The wrapper was given the address of FBinds and belongs to the base class, which is
        // destroyed after this class's members. Both are emptied here, while FBinds is still
        // alive.
        FBinds.Clear();
        Wrapper()->Clear(true);
    }

    // Reads the good's measure and its way of being kept, then creates the inputs. If the good
    // can't be located, the measure stays empty and the layout is the one for goods kept by count.
    void Build()
    {
        TDepotInstsTable *insts = dynamic_cast<TDepotInstsTable *>(DepotInstsTable);
        QString measure;
        if (TServicesTable *services = DpServices()) {
            TTableReadLock lock(services);
            if (services->Locate(FService)) {
                measure = services->Measure()->AsVariant().ToText();
                FDepotInstances = services->DepotInstances()->Value();
            }
        }
        TWrapper *rows = Wrapper();
        if (FDepotInstances)
            FName = rows->AddEdit(QStringLiteral("Начальный номер"));
        FCount = rows->AddEdit(QStringLiteral("Количество"), TWrapOptions(woContinuesRow), measure);
        FCount->SetWidth(100);
        FCount->SetValue(QStringLiteral("1"));
        FCount->Edit()->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        if (FDepotInstances) {
            FNameLast = rows->AddEdit(QStringLiteral("Конечный номер"), TWrapOptions(woContinuesRow));
            FNameLast->SetReadOnly(true);
            // One handler serves both inputs, since the last number depends on the first number
            // and on the count. It is attached after the count was preset to 1, so the preset
            // doesn't trigger it.
            const TWrapEvent update = [this](TCustomWrap *) {
                FNameLast->SetValue(DepotLastNumber(FName->Value().trimmed(), FCount->Value()));
            };
            FName->OnChange = update;
            FCount->OnChange = update;
        }
        if (insts) {
            // Without a partner field in use FPartner stays null; the date then starts a row of
            // its own, and BindValue gives an empty value for the partner.
            if (insts->SourcePartner() && insts->SourcePartner()->Active())
                FPartner = AddField(rows, insts->SourcePartner(), woWidthHalf);
            FDate = AddField(rows, insts->SourceDate(), FPartner ? TWrapOptions(woContinuesRow) : TWrapOptions());
            FSourcePrice = AddField(rows, insts->SourcePrice());
            rows->AddLabel(QStringLiteral(" за единицу"), TWrapOptions(woContinuesRow));
        }
        // Comes after the AddField calls, so the binds of the partner, date and price exist by
        // now.
        FBinds.NewRecord();
        SetInitialControl(FName ? static_cast<TCustomWrap *>(FName) : FCount);
        AddFooterWithOKCancelButtons();
    }

    TIDs Added() const { return FAddedInsts; }

protected:
    std::unique_ptr<TWrapper> CreateWrapper(QWidget *AParent, TWrapOptions AOptions) override
    {
        // A TWrapperDB ties the fields added in Build to FBinds, which is where DoOK reads them
        // back.
        return std::make_unique<TWrapperDB>(AParent, &FBinds, AOptions | woChangeParentHeight);
    }
    void DoShow() override { Wrapper()->Render(true); }
    // Both checks come before AddDepotReceipt, so an exception from either leaves the receipt
    // unwritten. Notes don't undo anything: they are shown once AddDepotReceipt has returned.
    void DoOK() override
    {
        LogInfo(QStringLiteral("DepotAddForm.OK"));
        TDepotReceipt receipt;
        receipt.Service = FService;
        receipt.Instances = FDepotInstances;
        receipt.Count = CheckDepotCount(FCount->Value(), FDepotInstances);
        FBinds.CheckValues();
        // Goods kept by count have no number input, so their first number is empty.
        receipt.FirstNumber = FName ? FName->Value().trimmed() : QString();
        receipt.SourcePartner = BindValue(FPartner).ToText();
        receipt.SourceDate = BindValue(FDate);
        receipt.SourcePrice = BindValue(FSourcePrice);
        QStringList notes;
        FAddedInsts =
            AddDepotReceipt(dynamic_cast<TDepotInstsTable *>(DepotInstsTable), receipt, notes);
        if (!notes.isEmpty())
            ShowMemoForm(QStringLiteral("Внимание"),
                         QStringLiteral("При добавлении были обнаружены следующие замечания:"), notes);
    }

private:
    // Accepts a null control, as for a partner field that was not created, and returns an empty
    // variant for it.
    TVariant BindValue(TCustomWrap *AWrap)
    {
        TBind *bind = AWrap ? FBinds.Get(AWrap) : nullptr;
        return bind ? bind->AsVariant() : TVariant();
    }

    TID FService;
    bool FDepotInstances = false;
    TBinds FBinds;
    TEditWrap *FName = nullptr;
    TEditWrap *FNameLast = nullptr;
    TEditWrap *FCount = nullptr;
    TCustomWrap *FPartner = nullptr;
    TCustomWrap *FDate = nullptr;
    TCustomWrap *FSourcePrice = nullptr;
    // Empty until DoOK has run AddDepotReceipt.
    TIDs FAddedInsts;
};

} // namespace

// AAddedInsts is written only after OK, so a cancelled dialog leaves the caller's list alone. A
// set AddForm hook answers for the whole dialog.
bool DepotAddFormExecute(const QString &ACaption, const TID &AService, TIDs &AAddedInsts)
{
    LogInfo(QStringLiteral("DepotAddForm.Execute"));
    if (const auto &add = DepotFormHooks().AddForm)
        return add(ACaption, AService, AAddedInsts);
    TDepotAddForm form(ACaption, AService);
    form.Build();
    if (form.ShowModal() != mrOk)
        return false;
    AAddedInsts = form.Added();
    return true;
}

// ---------------------------------------------------------------- the record dialog

bool DepotInstFormExecuteAdd(TAddFormParams &)
{
    return false;
}

// Finds out how the good is kept, then builds the matching form: the number for goods kept by
// instance, the count for the others.
bool DepotInstFormExecuteEdit(TEditFormParams &AParams)
{
    LogInfo(QStringLiteral("DepotInstFormExecuteEdit"));
    auto *insts = dynamic_cast<TDepotInstsTable *>(DepotInstsTable);
    if (!insts)
        return false;
    bool instances = false;
    {
        // The receipt's service is read from its current record and then located in the services
        // table, so both locks are held until the flag is known. If a lookup fails, the flag stays
        // false and the form has the count.
        TTableReadLock lock(insts);
        TTableReadLock servicesLock(ServicesTable);
        if (insts->Locate(AParams.RecordID) && ServicesTable &&
            ServicesTable->Locate(insts->Service()->Value()))
            if (auto *services = DpServices())
                instances = services->DepotInstances()->Value();
    }
    auto *form = new TSimpleEditForm();
    try {
        TWaitCursor wait;
        form->Initialize(insts);
        TWrapperDB *main = form->AddWrapper(QStringLiteral("Основное"), -1, 0, true)->Wrapper;
        if (instances)
            AddField(main, insts->NumName());
        AddField(main, insts->Employee(), woWidthHalf);
        AddField(main, insts->EmployeeDeliveryDate(), woContinuesRow);
        main->AddLabel(QStringLiteral("Поставка"));
        if (insts->SourcePartner()->Active())
            AddField(main, insts->SourcePartner(), woWidthHalf);
        AddField(main, insts->SourceDate(), woContinuesRow);
        AddField(main, insts->SourcePrice());
        if (!instances)
            AddField(main, insts->Count());
        main->AddLabel(QStringLiteral("Реализация"));
        AddField(main, insts->ProcessDate());
        AddField(main, insts->ProcessPrice(), woContinuesRow);
        // The sale fields may be absent as well as inactive, hence the null test before Active().
        if (insts->SaleEmployeeID() && insts->SaleEmployeeID()->Active())
            AddField(main, insts->SaleEmployeeID(), woWidthHalf);
        if (insts->SalePartnerID() && insts->SalePartnerID()->Active())
            AddField(main, insts->SalePartnerID(), woContinuesRow);
        AddFieldAsMemo(main, insts->Notes(), TWrapOptions(woWidthFull) | woHeightFull);
        form->ExecuteEdit(AParams, QStringLiteral("Товар на складе"));
    } catch (...) {
        // If filling or running the form throws, it is deleted here before the exception goes on
        // to the caller.
        delete form;
        throw;
    }
    return false;
}

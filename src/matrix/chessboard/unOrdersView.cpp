#include "unOrdersView.h"

#include "base/cuLocalization.h"
#include "engine/tables/unTlmUserSession.h"
#include "forms/orders/unOrderForm.h"
#include "matrix/chessboard/unMatrixFilterForm.h"
#include "matrix/chessboard/unMatrixSubForm.h"
#include "matrix/printouts/unMatrixPrintouts.h"
#include "matrix/resources/unAttachmentsForm.h"
#include "matrix/resources/unResourceMatrix.h"
#include "model/rights/unAccessItems.h"
#include "model/settings/unInventoryTables.h"
#include "orders/unOrdersTable.h"
#include "orders/unResourcesTables.h"
#include "shell/main/unFacadeSheets.h"
#include "shell/main/unMainForm.h"
#include "shell/unDateForms.h"

namespace {

constexpr TLocalizedString sOvMatrix{u"Matrix", u"Сводка"};
const QString OvMatrixRight = QStringLiteral("All.Matrix");
const QString OvResourceMatrixRight = QStringLiteral("All.ResourceMatrix");
const QString OvResourceDeleteRight = QStringLiteral("ResourceExecution.Delete");

bool OvHasReadAccessItem(const QString &AItemName)
{
    ITlmUserSession *session = TableUserSession();
    return !session || session->HasReadAccessItem(AItemName);
}

bool OvHasWriteAccessItem(const QString &AItemName)
{
    ITlmUserSession *session = TableUserSession();
    return !session || session->HasWriteAccessItem(AItemName);
}

bool OvActive(TTlmTable *ATable)
{
    return ATable && ATable->Active();
}

} // namespace

void TForms::FillAccessItems(TAccessItems &AItems)
{
    TView::FillAccessItems(AItems);
    AItems.AddReadFeature(OvMatrixRight, LoadLocalizedString(sOvMatrix), 16);
    AItems.Add(RoomInventoryTable);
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

void TForms::CreateNodes()
{
    TView::CreateNodes();
    TViewCell *cell = Container()->Columns(0)->AddCell();
    AddNode(cell->Add(FormClassOf<TMatrixSubForm>(), LoadLocalizedString(sOvMatrix), 16, 68,
                      OvHasReadAccessItem(OvMatrixRight)));
    CreateDictionaryNodes();
    TTlmTable *executions = ResourceExecutionTable;
    if (!OvActive(executions))
        return;
    // The resource matrix, and beside it the grid of the resource-use orders.
    TViewItem *matrix = cell->Add(FormClassOf<TResourceMatrixSubForm>(), ResourceMatrixCaption, 16, 68,
                                  OvHasReadAccessItem(OvResourceMatrixRight));
    matrix->ModuleDepending().NeedModule(ModuleResources);
    TViewNode *node = AddNode(matrix);
    TGridFormOptions options;
    if (!OvHasWriteAccessItem(OvResourceDeleteRight))
        options.Include(gfoHideDeleteButton);
    TViewItem *grid = cell->Add(executions, options);
    grid->SetSiblingTo(matrix);
    grid->OnDeleting = [](QObject *, const TIDs &AIDs, bool &) {
        ResourceMatrix::LowerPricesOfAttachedItemOrders(AIDs);
    };
    AddNode(grid, node);
}

void TForms::CreateDictionaryNodes()
{
    // What a room holds, with the kinds and categories of inventory; the
    // resources with their types. Each in the third column, the second table
    // under the first.
    const auto group = [this](TTlmTable *AMain, std::initializer_list<TTlmTable *> AUnder) {
        if (!OvActive(AMain))
            return;
        TViewCell *cell = Container()->Columns(2)->AddCell();
        TViewItem *main = cell->Add(AMain);
        TViewNode *node = AddNode(main);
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
    };
    group(RoomInventoryTable, {InventoryTable, InventoryTypesTable});
    group(ResourcesTable, {ResourceTypesTable});
}

void RegisterOrdersView()
{
    RegisterView(10, ViewClassOf<TForms>());
    // The chessboard's link to the rooms, and its resources, open their
    // sections in the main window.
    OrderMatrixShowTableHook() = [](TTlmTable *ATable, const TID &AID, bool ATest) {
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
        if (!item || main->GetSheetCount() == 0)
            return nullptr;
        TFacadeSheet *sheet = main->GetSheets(0);
        main->SetActiveSheet(sheet);
        sheet->Navigate(item);
        return sheet->Form() ? sheet->Form()->Form() : nullptr;
    };
    RegisterMatrixFilterForm();
    RegisterResourceMatrix();
    // The services and goods of a day.
    ChessboardCommandBodies()[cbcPrintServicesOnDate] = [](TMatrixSubForm *APage) {
        TOrderMatrixEx *matrix = APage ? APage->Matrix() : nullptr;
        if (matrix && matrix->FocusedCol() >= 0)
            PrintMatrixServices(DateOf(matrix->ColLeftDateTime(matrix->FocusedCol())));
    };
    ChessboardCommandBodies()[cbcPrintServices] = [](TMatrixSubForm *) {
        TDateTime date = LocalDateToday();
        if (DateFormExecute(QStringLiteral("Печать услуг и товаров"), QStringLiteral("Выберите дату."), date))
            PrintMatrixServices(date);
    };
}

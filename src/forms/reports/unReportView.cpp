/*
 * Builds report pages into the report cell of the application's views. Each view's CreateNodes
 * finds or makes one shared reports node and adds page items under it; each item carries an init
 * procedure that later receives the opened page and gives it its parameter rows, grids, charts and
 * pies. Double-click handlers hung on some grids read the focused row's references and hand them
 * to the main form as a filtered section. A few exported functions give other report views the
 * same page and grid helpers, and one registration function enters the views.
 */
#include "forms/reports/unReportView.h"

#include "base/process/cuLog.h"
#include "base/values/cuLocalization.h"
#include "controls/layout/baWrapKinds.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/tables/unTlmTableLocks.h"
#include "engine/tables/unTlmUserSession.h"
#include "forms/binds/unBinds.h"
#include "forms/binds/unRefBinds.h"
#include "forms/binds/unWrapperDB.h"
#include "forms/grid/unGridCore.h"
#include "forms/grid/unGridModel.h"
#include "forms/grid/unGridSubForm.h"
#include "forms/reports/unMoneyReportViews.h"
#include "forms/reports/unSectionReportViews.h"
#include "model/money/unCashboxTables.h"
#include "model/persons/unBuildingsTables.h"
#include "model/persons/unClientsTable.h"
#include "model/rights/unAccessItems.h"
#include "model/settings/unModuleDescriptors.h"
#include "model/settings/unRoomsTables.h"
#include "orders/tables/unOrdersTable.h"
#include "reports/unOrderCalcsReport.h"
#include "reports/unServiceReports.h"
#include "shell/main/unMainForm.h"

namespace
{

const TLocalizedString sRvReports{u"Reports", u"Отчеты"};
const TLocalizedString sRvOrders{u"Orders", u"Заказы"};

// One string serves both sides of the access check: FillAccessItems offers it as a feature and
// RvMayRead asks the session for it. If the two differed, granting the feature would not open the
// pages.
const QString kRvRight = QStringLiteral("All.Analytics");
constexpr int kRvImage16 = 28;
constexpr int kRvReportViewOrder = 9900;
constexpr int kRvServicesViewOrder = 9930;

bool RvMayRead()
{
    // Without a session reading is allowed, and the null test must come first because the other
    // two calls go through the pointer. God mode passes without the right.
    ITlmUserSession *session = TableUserSession();
    return !session || session->GodMode() || session->HasReadAccessItem(kRvRight);
}

// A report page item under the reports node, its page set up by AInit.
TViewItem *RvAddPage(TView *AView, TViewNode *AReports, TFormClass AFormClass,
                     const QString &ACaption,
                     std::function<void(TReportSubForm *APage)> AInit)
{
    // Leaves the view item options at their default; a page that needs its own options has to call
    // AddReportPage directly.
    return AddReportPage(AView, AReports, AFormClass, ACaption, std::move(AInit));
}

// The references of the focused row of a grid.
TIDs RvFocusedRefs(TGridCore *AGrid, TTlmRefsField *AField)
{
    TGridNode *node = AGrid->FocusedNode();
    TTlmTable *table = AGrid->Table();
    // A focused node may stand for no record, its RecordIndex being negative; it then yields an
    // empty list just as a missing node or table does. AField itself is not tested, so callers
    // must pass a field.
    if (!node || !table || node->RecordIndex < 0)
        return {};
    // The field reads whatever record is current in the table, so moving to the row and reading
    // the value have to happen under the same lock.
    TTableReadLock lock(table);
    table->SetCurrentRecordIndex(node->RecordIndex);
    return AField->Value();
}

QString RvFocusedText(TGridCore *AGrid, TTlmField *AField)
{
    TGridNode *node = AGrid->FocusedNode();
    TTlmTable *table = AGrid->Table();
    if (!node || !table || node->RecordIndex < 0 || !AField)
        return {};
    TTableReadLock lock(table);
    table->SetCurrentRecordIndex(node->RecordIndex);
    // The text is produced before the lock goes out of scope, so the current record cannot be read
    // after the lock is released.
    return AField->AsDisplayText();
}

// Opens the section of ATable with the records of the focused row.
void RvShowRecords(TTlmTable *ATable, const TIDs &AIDs, const QString &ACaption)
{
    // An empty list stops here, so a double click on a row without references opens nothing
    // instead of a section with an empty filter.
    if (AIDs.isEmpty() || !ATable)
        return;
    if (TMainForm *main = MainForm())
        main->ShowTableFiltered(ATable, AIDs, ACaption);
}

// A double click on the orders (or clients) count of an item row opens
// those records.
TGridReportInitProc RvItemsDrillDown()
{
    return [](TGridSubForm *AGrid) {
        // The handler captures nothing and asks the grid for its table at each click. Every build
        // puts a new table in a new grid, so a table pointer kept from an earlier build would be
        // left dangling.
        AGrid->Core().OnCellDblClick = [](TGridCore *ACore, TTlmField *AField) {
            RunHandlingExceptions([&] {
                auto *table = dynamic_cast<TCustomItemReportTable *>(ACore->Table());
                if (!table || !AField)
                    return;
                // Columns are told apart by field identity, not by name; a double click on any
                // column other than the two counts falls through and does nothing.
                if (AField == table->OrdersCount())
                    RvShowRecords(OrdersTable, RvFocusedRefs(ACore, table->OrderIDs()), {});
                else if (AField == table->ClientsCount())
                    RvShowRecords(ClientsTable, RvFocusedRefs(ACore, table->ClientIDs()), {});
            });
        };
    };
}

// A double click on the order count of a services row opens its orders,
// captioned "Заказы с " and the row's name.
TGridReportInitProc RvServicesDrillDown(std::function<TTlmField *(TTlmTable *)> ANameField)
{
    // ANameField is captured by value in both lambdas because they run long after this function
    // has returned. It gets the table of the clicked grid and picks the field whose text ends the
    // caption.
    return [ANameField](TGridSubForm *AGrid) {
        AGrid->Core().OnCellDblClick = [ANameField](TGridCore *ACore, TTlmField *AField) {
            RunHandlingExceptions([&] {
                auto *table = dynamic_cast<TCustomServiceReportTable *>(ACore->Table());
                if (!table || AField != table->OrderCount())
                    return;
                // Both helpers take the lock on their own, one after the other. For a row named
                // "Завтрак" the caption becomes "Заказы с Завтрак"; a null name field would leave
                // just the prefix.
                RvShowRecords(OrdersTable, RvFocusedRefs(ACore, table->OrderIDs()),
                              QStringLiteral("Заказы с ") +
                                  RvFocusedText(ACore, ANameField(table)));
            });
        };
    };
}

} // namespace

// ---------------------------------------------------------------- pages

TID TReportSubForm1::ReportFilial() const
{
    // A page may have no such row, since its init procedure adds it conditionally; the result is
    // then a default TID, the same as when the bind found is of another kind.
    if (!FFilial || !Binds())
        return TID();
    auto *bind = dynamic_cast<TRefInEditBind *>(Binds()->Get(FFilial));
    return bind ? bind->SelectedRecord() : TID();
}

int TReportSubForm3::ItemCostMode() const
{
    // Falls back to icmItemOnly twice: when the page has no mode row, and when the row reports a
    // negative value such as -1. Callers therefore never get a negative mode from the row.
    const int mode = FMode ? FMode->SelectedValue() : icmItemOnly;
    return mode < 0 ? icmItemOnly : mode;
}

// ---------------------------------------------------------------- views

TViewItem *AddReportPage(TView *AView, TViewNode *ANode, TFormClass AFormClass,
                         const QString &ACaption, std::function<void(TReportSubForm *APage)> AInit,
                         TViewItemOptions AOptions)
{
    // The right is evaluated once, at the moment the item is added, and passed in as a plain bool.
    TViewItem *item = AView->Container()->ReportCell()->Add(AFormClass, ACaption, kRvImage16, -1,
                                                            RvMayRead(), AOptions);
    // Caption and procedure are stored in the lambda because it runs only when the page opens. The
    // cast is unchecked, so AFormClass must be TReportSubForm or a descendant. The caption is set
    // before AInit, which may still replace it.
    item->SetInitializeProc([ACaption, AInit = std::move(AInit)](QWidget *AForm) {
        auto *page = static_cast<TReportSubForm *>(AForm);
        page->SetCaption(ACaption);
        AInit(page);
    });
    AView->AddNode(item, ANode);
    return item;
}

// Empty when no data row is focused. Moves the table's current record as a side effect.
TIDs ReportFocusedRefs(TGridCore *AGrid, TTlmRefsField *AField)
{
    return RvFocusedRefs(AGrid, AField);
}

QString ReportFocusedText(TGridCore *AGrid, TTlmField *AField)
{
    return RvFocusedText(AGrid, AField);
}

// Returns -1 without a focused node or table, but may also pass on a node's own negative index, so
// test for less than zero rather than for -1.
qint32 ReportFocusedRow(TGridCore *AGrid)
{
    TGridNode *node = AGrid->FocusedNode();
    return node && AGrid->Table() ? node->RecordIndex : -1;
}

void ShowReportRecords(TTlmTable *ATable, const TIDs &AIDs, const QString &ACaption)
{
    RvShowRecords(ATable, AIDs, ACaption);
}

// The first view to call this creates the node from the cell's first item, and later calls find
// it, whichever view comes first. The search goes by localized caption, so it matches only while
// the node's caption equals sRvReports in the current language.
TViewNode *ReportsNode(TView *AView)
{
    TViewsContainer *container = AView->Container();
    TViewCell *cell = container->ReportCell();
    if (TViewNode *node = container->FindNode(LoadLocalizedString(sRvReports)))
        return node;
    return AView->AddNode(cell->Items(0));
}

void TReportView::FillAccessItems(TAccessItems &AItems)
{
    TView::FillAccessItems(AItems);
    AItems.AddReadFeature(kRvRight, QStringLiteral("Аналитика"), kRvImage16);
}

void TReportView::CreateNodes()
{
    TView::CreateNodes();
    TViewNode *reports = ReportsNode(this);

    RvAddPage(this, reports, FormClassOf<TReportSubForm>(), QStringLiteral("Сегодня"),
              [](TReportSubForm *APage) {
                  APage->Initialize(QStringLiteral("Краткая сводка на сегодня."), rsfoOnDate);
                  APage->AddGrid(TableCreatorOf<TItemTypesOnDateReportTable>());
                  // Tested inside the init procedure, so it is the state of the table when the
                  // page opens that decides, not its state when the nodes were made.
                  if (CashboxTable && CashboxTable->Active())
                      APage->AddGrid(TableCreatorOf<TCashboxOnDateReportTable>());
              });

    RvAddPage(this, reports, FormClassOf<TReportSubForm1>(), QStringLiteral("Общее по дням"),
              [](TReportSubForm *APage) {
                  auto *page = static_cast<TReportSubForm1 *>(APage);
                  // The options combine to 4 | 32 = 36, the period row and the step row. The inner
                  // procedure adds the filial row only when the rooms table and its filial field
                  // are both active; ReportFilial copes with a page that lacks it.
                  page->Initialize(
                      QStringLiteral("Общая аналитика по всем данным на каждый день за период."),
                      TReportSubFormOptions(rsfoOnPeriod) | rsfoPeriodStep,
                      [page](TReportSubForm *, TWrapperDB *AWrapper) {
                          TRoomsTable *rooms = Rooms();
                          if (rooms && rooms->Active() && rooms->Filial()->Active())
                              page->SetFilialRow(AddFieldAsRef(AWrapper, rooms->Filial()));
                      });
                  // The grid must be added before its chart: items commit in the order added, and
                  // the chart reads the rows of this grid's table when it commits.
                  TGridReportItem *days = page->AddGrid(TableCreatorOf<TDayReportTable>());
                  page->AddChart(QStringLiteral("Процент загрузки"), days, {},
                                 QStringLiteral("Percent"), QStringLiteral("Date"));
                  page->AddGrid(TableCreatorOf<TMonthDaysReportTable>());
              });

    RvAddPage(this, reports, FormClassOf<TReportSubForm>(), LoadLocalizedString(sRvOrders),
              [](TReportSubForm *APage) {
                  APage->Initialize(
                      QStringLiteral("Аналитика по заказам, оформленным в заданный период."),
                      rsfoOnPeriod);
                  APage->AddGrid(TableCreatorOf<TOrderCalcsReportTable>());
                  // Unlike a chart, a pie needs no source grid: its calculator computes the
                  // sectors itself, so its place among the items is free.
                  APage->AddPie(QStringLiteral("Аннулированные"),
                                SectorCalculatorClassOf<TCancelledOrdersSectorCalculator>());
              });

    RvAddPage(this, reports, FormClassOf<TReportSubForm3>(), QStringLiteral("Позиции"),
              [](TReportSubForm *APage) {
                  auto *page = static_cast<TReportSubForm3 *>(APage);
                  page->Initialize(
                      QStringLiteral("Аналитика по позициям. Поступления средств за заказы "
                                     "равномерно распределены на периоды заказов."),
                      rsfoOnPeriod, [page](TReportSubForm *, TWrapperDB *AWrapper) {
                          AWrapper->AddLabel(
                              QStringLiteral("Для расчета стоимости позиции использовать:"),
                              woWidthFull);
                          // Captions and values are matched by position, so a new mode has to be
                          // inserted at the same place in both lists.
                          TRadioButtonsWrap *mode = AWrapper->AddRadioButtons(
                              {QStringLiteral("Только стоимость за позицию"),
                               QStringLiteral("Стоимость позиции, включая все записи \"Особое\""),
                               QStringLiteral("Все записи в расчете заказа")},
                              {icmItemOnly, icmWithSpecial, icmWholeCalc}, 1);
                          // Preselects a mode so that the first build already has a definite one
                          // for ItemCostMode to return.
                          mode->SetSelectedValue(icmItemOnly);
                          page->SetModeRow(mode);
                      });
                  // The handler holds no state of a particular grid, so one copy can serve all
                  // three. The filial grid below is added without it and gets no drill-down here.
                  const TGridReportInitProc drill = RvItemsDrillDown();
                  page->AddGrid(TableCreatorOf<TItemReportTable>(), drill);
                  page->AddGrid(TableCreatorOf<TItemTypeReportTable>(), drill);
                  page->AddGrid(TableCreatorOf<TItemMarksReportTable>(), drill);
                  if (BuildingsTable && BuildingsTable->Active())
                      page->AddGrid(TableCreatorOf<TItemFilialReportTable>());
              });
}

void TServicesReportView::CreateNodes()
{
    TView::CreateNodes();
    TViewNode *reports = ReportsNode(this);
    TViewItem *item = RvAddPage(
        this, reports, FormClassOf<TReportSubForm>(), QStringLiteral("Услуги и товары"),
        [](TReportSubForm *APage) {
            APage->Initialize(QStringLiteral("Аналитика по реализации услуг и товаров."),
                              rsfoOnPeriod);
            // The cast inside the name procedure relies on the table class given in the same
            // AddGrid call; the drill-down checks only the common base, so change the two
            // together.
            APage->AddGrid(TableCreatorOf<TServiceReportTable>(),
                           RvServicesDrillDown([](TTlmTable *ATable) -> TTlmField * {
                               return LookupName(
                                   static_cast<TServiceReportTable *>(ATable)->Service());
                           }));
            APage->AddGrid(TableCreatorOf<TServiceMarksReportTable>(),
                           RvServicesDrillDown([](TTlmTable *ATable) -> TTlmField * {
                               return LookupName(
                                   static_cast<TServiceMarksReportTable *>(ATable)->ServiceMark());
                           }));
            APage->AddGrid(TableCreatorOf<TServiceInItemReportTable>());
            APage->AddGrid(TableCreatorOf<TServiceInItemTypeReportTable>());
        });
    // Ties this one item to the services module, while the reports node it hangs under stays
    // independent of it.
    item->ModuleDepending().NeedModule(ModuleServices);
}

// The two views here are registered under 9900 and 9930; the money and section reports register
// their own through the calls that follow.
void RegisterReportViews()
{
    RegisterView(kRvReportViewOrder, ViewClassOf<TReportView>());
    RegisterView(kRvServicesViewOrder, ViewClassOf<TServicesReportView>());
    RegisterMoneyReportViews();
    RegisterSectionReportViews();
}

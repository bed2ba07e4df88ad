/*
 * Fills the cash-box, budget and expenses report pages and turns a double-clicked grid cell into
 * the money records behind it. The views' CreateNodes hand AddReportPage a function for each page;
 * for the cash box and the budget it calls an instance of MrCashboxPage, which lays out a date
 * grid, the charts drawn from it and three more grids. Those four grids share one double-click
 * handler. It positions the table under a read lock, lets CashboxCellRecords translate the current
 * record and the clicked field into record IDs, and shows them once the lock is released.
 */
#include "forms/reports/unMoneyReportViews.h"

#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/tables/unTlmTableLocks.h"
#include "forms/grid/unGridCore.h"
#include "forms/grid/unGridSubForm.h"
#include "forms/reports/unReportView.h"
#include "model/money/unBudgetTable.h"
#include "model/money/unCashboxTables.h"
#include "model/money/unExpensesTables.h"
#include "reports/unExpensesReports.h"

namespace
{

constexpr int kMrCashboxViewOrder = 9910;
constexpr int kMrExpensesViewOrder = 9920;

// A double click on a cash-box or budget grid opens its money records.
TGridReportInitProc MrMoneyDrillDown()
{
    // The lambda captures nothing, so one initializer can serve several grids; the handler finds
    // its table and row through the core it is called with.
    return [](TGridSubForm *AGrid) {
        AGrid->Core().OnCellDblClick = [](TGridCore *ACore, TTlmField *AField) {
            RunHandlingExceptions([&] {
                auto *table = dynamic_cast<TTlmReportTable *>(ACore->Table());
                // A negative row means there is no row to open, and it must be ruled out before it
                // reaches SetCurrentRecordIndex.
                const qint32 row = ReportFocusedRow(ACore);
                if (!table || !AField || row < 0)
                    return;
                TIDs ids;
                TCustomCashboxTable *money = nullptr;
                {
                    // The lock spans both the move to the clicked row and the reading of its
                    // fields, because CashboxCellRecords works on the table's current record. The
                    // results go into locals declared outside the block, so ShowReportRecords runs
                    // without the lock.
                    TTableReadLock lock(table);
                    table->SetCurrentRecordIndex(row);
                    // A sub form without the IReportPage interface yields a default TDatePeriod.
                    // The date tables do not use this argument; the other kinds pass it on to
                    // MoneyOperationIDs.
                    auto *page = dynamic_cast<IReportPage *>(table->ReportSubForm());
                    if (!CashboxCellRecords(table, AField,
                                            page ? page->BuiltOnPeriod() : TDatePeriod(), ids))
                        return;
                    if (auto *base = dynamic_cast<TCustomCashboxReportTable *>(table))
                        money = base->GetMoneyTable();
                    else if (auto *matrix =
                                 dynamic_cast<TCashboxOperationOnSubtypesReportTable *>(table))
                        money = matrix->GetMoneyTable();
                }
                // True from CashboxCellRecords does not promise that ids has entries: an empty
                // list still gets here and is passed on.
                if (money)
                    ShowReportRecords(money, ids, {});
            });
        };
    };
}

// A page of the cash box or the budget with its date table first.
template <class TDates, class TOperations, class TSubtypes, class TMatrix>
void MrCashboxPage(TReportSubForm *APage, const QString &AInfo, bool ACashbox)
{
    APage->Initialize(AInfo, TReportSubFormOptions(rsfoOnPeriod) | rsfoPeriodStep);
    const TGridReportInitProc drill = MrMoneyDrillDown();
    // Keep this the first item added: CashboxDateTable looks at item 0 alone, and the charts below
    // take this grid as their source.
    TGridReportItem *dates = APage->AddGrid(TableCreatorOf<TDates>(), drill);
    const QString date = QStringLiteral("Date");
    const QStringList totals{QStringLiteral("TotalIn"), QStringLiteral("TotalOut"),
                             QStringLiteral("TotalResult")};
    if (ACashbox) {
        APage->AddChart(QStringLiteral("График по способам оплаты"), dates, crioBars, {},
                        {QStringLiteral("CashIn"), QStringLiteral("CardIn"),
                         QStringLiteral("InvoiceIn")},
                        date);
        APage->AddChart(QStringLiteral("График приходы"), dates, crioBars,
                        QStringLiteral("TotalIn"), date);
        APage->AddChart(QStringLiteral("График приходы и расходы"), dates, crioBars, {}, totals,
                        date);
    } else {
        APage->AddChart(QStringLiteral("График"), dates, crioBars, {}, totals, date);
    }
    APage->AddGrid(TableCreatorOf<TOperations>(), drill);
    APage->AddGrid(TableCreatorOf<TSubtypes>(), drill);
    APage->AddGrid(TableCreatorOf<TMatrix>(), drill);
}

} // namespace

TCashboxReportByDateTable *TCashboxReportSubForm::CashboxDateTable() const
{
    if (ItemCount() == 0)
        return nullptr;
    auto *grid = dynamic_cast<TGridReportItem *>(Items(0));
    // A first item that is not a grid, or a grid over another kind of table, gives nullptr just as
    // an empty page does, so callers must check the result.
    return grid ? dynamic_cast<TCashboxReportByDateTable *>(grid->Table()) : nullptr;
}

bool CashboxCellRecords(TTlmReportTable *ATable, TTlmField *AField,
                        const TDatePeriod &AReportPeriod, TIDs &AIDs)
{
    // The kinds of table are tried in turn. The first three do not look at AField, so every column
    // of a row leads to the same records. The caller must already have made the wanted record
    // current. AIDs is left untouched when the result is false.
    if (auto *dates = dynamic_cast<TCashboxReportByDateTable *>(ATable)) {
        const TDateTime start = dates->Date()->Value();
        if (start == 0)
            return false;
        // The row's own step sets the period here, not AReportPeriod. Its last day is the start of
        // the next step less one: with a step of a month, a row of 1 March covers 1 March to 31
        // March.
        AIDs = MoneyOperationIDs(dates->GetMoneyTable(),
                                 {start, dates->IncDateByPeriodStep(start) - 1}, true, true, {}, {});
        return true;
    }
    if (auto *operations = dynamic_cast<TCashboxReportByOperationTable *>(ATable)) {
        AIDs = MoneyOperationIDs(operations->GetMoneyTable(), AReportPeriod, true, true, {},
                                 operations->Operation().ID->Value());
        return true;
    }
    if (auto *subtypes = dynamic_cast<TCashboxReportBySubtypeTable *>(ATable)) {
        AIDs = MoneyOperationIDs(subtypes->GetMoneyTable(), AReportPeriod, true, true,
                                 subtypes->Subtype().ID->Value(), {});
        return true;
    }
    auto *matrix = dynamic_cast<TCashboxOperationOnSubtypesReportTable *>(ATable);
    if (!matrix)
        return false;
    // In the matrix the row gives the operation and the column gives the subtype, so the clicked
    // field is compared with the three fields of each subtype until one matches.
    for (const TID &subtype : matrix->GroupSubtypes()) {
        const bool in = AField == matrix->SubtypeIn(subtype);
        const bool out = AField == matrix->SubtypeOut(subtype);
        if (!in && !out && AField != matrix->SubtypeResult(subtype))
            continue;
        // The two flags ask for income and expenses. The income column gives true and false, the
        // expenses column false and true, and the result column, being neither, gives true and
        // true.
        AIDs = MoneyOperationIDs(matrix->GetMoneyTable(), AReportPeriod, !out, !in, subtype,
                                 matrix->Operation().ID->Value());
        return true;
    }
    // Reached when the clicked column belongs to no subtype.
    return false;
}

void TCashboxReportView::CreateNodes()
{
    TView::CreateNodes();
    TViewNode *reports = ReportsNode(this);
    TViewItem *cashbox = AddReportPage(
        this, reports, FormClassOf<TCashboxReportSubForm>(), QStringLiteral("Касса"),
        [](TReportSubForm *APage) {
            MrCashboxPage<TCashboxReportByDateTable, TCashboxReportByOperationTable,
                          TCashboxReportBySubtypeTable, TCashboxOperationOnSubtypesReportTable>(
                APage,
                QStringLiteral("Приход и расход средств по датам и операциям. Отчет строится на "
                               "основе кассы."),
                true);
        });
    cashbox->ModuleDepending().NeedModule(ModuleCashbox);
    TViewItem *budget = AddReportPage(
        this, reports, FormClassOf<TCashboxReportSubForm>(), QStringLiteral("Бюджет"),
        [](TReportSubForm *APage) {
            MrCashboxPage<TBudgetReportByDateTable, TBudgetReportByOperationTable,
                          TBudgetReportBySubtypeTable, TBudgetOperationOnSubtypesReportTable>(
                APage,
                QStringLiteral("Приход и расход средств по датам и операциям. Отчет строится на "
                               "основе бюджета."),
                false);
        });
    budget->ModuleDepending().NeedModule(ModuleBudget);
}

void TExpensesReportView::CreateNodes()
{
    TView::CreateNodes();
    TViewItem *item = AddReportPage(
        this, ReportsNode(this), FormClassOf<TReportSubForm>(), QStringLiteral("Расходы"),
        [](TReportSubForm *APage) {
            APage->Initialize(QStringLiteral("Расход по датам и видам."),
                              TReportSubFormOptions(rsfoOnPeriod) | rsfoPeriodStep);
            // The grids of this page are added without the drill-down initializer, so they do not
            // get its double-click handler.
            TGridReportItem *dates = APage->AddGrid(TableCreatorOf<TExpensesByDateReportTable>());
            APage->AddChart(QStringLiteral("График"), dates, {}, QStringLiteral("Amount"),
                            QStringLiteral("Date"));
            APage->AddGrid(TableCreatorOf<TExpensesByTypeReportTable>());
            APage->AddGrid(TableCreatorOf<TAllExpensesReportTable>());
        });
    item->ModuleDepending().NeedModule(ModuleExpenses);
}

void RegisterMoneyReportViews()
{
    RegisterView(kMrCashboxViewOrder, ViewClassOf<TCashboxReportView>());
    RegisterView(kMrExpensesViewOrder, ViewClassOf<TExpensesReportView>());
}

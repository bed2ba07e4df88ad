// The money report pages in the main window on the demo database: "Касса",
// "Бюджет" and "Расходы" stand under "Отчеты", build their tabs, and the
// cash-box grids open the cash box limited to a row's records.
#include "ReportPagesFixture.h"

#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmFloatFields.h"
#include "forms/money/unCashboxView.h"
#include "forms/reports/unMoneyReportViews.h"
#include "model/money/unCashboxTables.h"
#include "reports/unCashboxReports.h"

#include <gtest/gtest.h>

namespace
{

// The reports with the sections their drill-downs open.
void RpmRegister()
{
    // The shared registration brings the report pages and the orders section. The cash box is
    // added because the double-click test below has to open it, and the budget view is added
    // beside it.
    RpRegister();
    RegisterCashboxView();
    RegisterBudgetView();
}

// Hands RpmRegister to the fixture in place of the default RpRegister, which by itself does not
// call the cash box and budget registrations.
class ReportPagesMoney : public ReportPages
{
protected:
    ReportPagesMoney() : ReportPages(&RpmRegister) {}
};

TEST_F(ReportPagesMoney, CashboxPageBuildsItsTabsAndOpensARowsRecords)
{
    TReportSubForm *cashbox = Build(QStringLiteral("Касса"));
    ASSERT_NE(cashbox, nullptr);
    EXPECT_EQ(TabTexts(cashbox),
              (QStringList{"Параметры построения отчета", "Даты", "График по способам оплаты",
                           "График приходы", "График приходы и расходы", "Операции",
                           "Подвиды операций", "Операции на подвиды"}));
    // Items are numbered without the parameters tab, so item 0 is the grid on tab 1, "Даты".
    auto *grid = static_cast<TGridReportItem *>(cashbox->Items(0));
    auto *dates = static_cast<TCashboxReportByDateTable *>(grid->Table());
    // FocusRow makes each row the table's current record before asking, so the lambda can read
    // TotalIn directly. Rows with a null total are passed over, since the row needs records to
    // open.
    ASSERT_TRUE(FocusRow(grid->GridSubForm(), [&] { return !dates->TotalIn()->IsNull(); }));
    TIDs expected;
    {
        // FocusRow's lock ended when it returned, so the current record is set to the focused row
        // again under a new one. The block releases this lock before the double-click runs the
        // page's handler.
        TTableReadLock lock(dates);
        dates->SetCurrentRecordIndex(ReportFocusedRow(&grid->GridSubForm()->Core()));
        // The expected ids are asked for the same row and column that is double-clicked below, so
        // the check does not depend on fixed demo ids.
        ASSERT_TRUE(CashboxCellRecords(dates, dates->TotalIn(), {}, expected));
    }
    ASSERT_FALSE(expected.isEmpty());
    ASSERT_NE(DoubleClick(grid->GridSubForm(), dates->TotalIn()), nullptr);
    // Both lists are sorted because only the set of records matters here, not the order in which
    // the grid shows them.
    EXPECT_EQ(Sorted(ActiveGridIDs()), Sorted(expected));

    TReportSubForm *budget = Build(QStringLiteral("Бюджет"));
    ASSERT_NE(budget, nullptr);
    EXPECT_EQ(TabTexts(budget), (QStringList{"Параметры построения отчета", "Даты", "График",
                                             "Операции", "Подвиды операций",
                                             "Операции на подвиды"}));
}

TEST_F(ReportPagesMoney, ExpensesPageBuildsItsTabs)
{
    TReportSubForm *expenses = Build(QStringLiteral("Расходы"));
    ASSERT_NE(expenses, nullptr);
    EXPECT_EQ(TabTexts(expenses), (QStringList{"Параметры построения отчета", "Даты", "График",
                                               "Операции", "Все расходы"}));
}

TEST_F(ReportPagesMoney, Pictures)
{
    // The tab number is added to each name, so the cash box page gives report_cashbox_0 for its
    // parameters up to report_cashbox_7 for its last tab. The pages keep their default period.
    TakePictures({{QStringLiteral("Касса"), QStringLiteral("report_cashbox")},
                  {QStringLiteral("Бюджет"), QStringLiteral("report_budget")},
                  {QStringLiteral("Расходы"), QStringLiteral("report_expenses")}});
}

} // namespace

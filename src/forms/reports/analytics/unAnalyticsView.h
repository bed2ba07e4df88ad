#pragma once
// The analytics section: the header "Аналитика" in a new cell of the fourth
// column with its pages under it, each an older report page whose build
// method fills one of the view's tables and shows it in the page's grids
// and charts. Every item is read by the right "All.Analytics" (the report
// view registers it). Every build fills tables of its own, which the page
// keeps while its grids show them.
//
//   RegisterAnalyticsView();   // at start, with the other views
#include "reports/analytics/unAnalyticsCashbox.h"
#include "reports/analytics/unAnalyticsClients.h"
#include "reports/analytics/unAnalyticsItems.h"
#include "reports/analytics/unAnalyticsOccupancy.h"
#include "reports/analytics/unAnalyticsOrders.h"
#include "shell/unViews.h"

#include <memory>

namespace Analytics
{

class TReportOldSubForm;

// The tables of a page's build (made anew by every build, kept by the page
// whose grids show them); nullptr where the page has none.
struct TAnalyticsTables {
    std::unique_ptr<TTotalsByDateTable> TotalsByDate;
    std::unique_ptr<TItemsStateTable> ItemsState;
    std::unique_ptr<TItemsStateTotalsTable> ItemsStateTotals;
    std::unique_ptr<TCashboxReportTables> Cashbox;
    std::unique_ptr<TOrdersReportTable> OrdersReport;
    std::unique_ptr<TPeriodsReportTable> PeriodsReport;
    std::unique_ptr<TTotalsByClientsTable> TotalsByClients;
    std::unique_ptr<TTotalsByClientsSummTable> TotalsByClientsSumm;
    std::unique_ptr<TCalcPartnersTable> CalcPartners;
    std::unique_ptr<TTotalsByItemTable> TotalsByItem;
    std::unique_ptr<TTotalsByItemTypeTable> TotalsByItemType;
    std::unique_ptr<TTotalsByServiceTable> TotalsByService;
    std::unique_ptr<TTotalsByServiceInRoomTable> TotalsByServiceInRoom;
    std::unique_ptr<TTotalsByServiceInRoomTypeTable> TotalsByServiceInRoomType;
};

// The shift start typed on the page "Касса" as a time of day; "Время задано
// неверно" (Exception) unless it is a time from "00:00" to "23:59".
TDateTime ReadShiftStart(const QString &AText);

class TAnalyticsView : public TView
{
public:
    TAnalyticsView();
    ~TAnalyticsView() override;
    void CreateNodes() override;

    // The header item and its node (after CreateNodes).
    TViewItem *HeaderItem() const { return FHeaderItem; }

    // The build methods of the pages.
    void BuildPeriodPage(TReportOldSubForm *APage);
    void BuildItemsStatePage(TReportOldSubForm *APage);
    void BuildMonthsPage(TReportOldSubForm *APage);
    void BuildOrdersPage(TReportOldSubForm *APage);
    void BuildCashboxPage(TReportOldSubForm *APage);
    void BuildClientsPage(TReportOldSubForm *APage);
    void BuildItemsPage(TReportOldSubForm *APage);
    void BuildServicesPage(TReportOldSubForm *APage);
    void BuildPartnersPage(TReportOldSubForm *APage);

    // The tables of the last build.
    TAnalyticsTables &Tables() const { return *FTables; }
    const std::shared_ptr<TAnalyticsTables> &SharedTables() const { return FTables; }

private:
    // A new set of tables for a page's build, kept by the page.
    std::shared_ptr<TAnalyticsTables> NewTables(TReportOldSubForm *APage);

    std::shared_ptr<TAnalyticsTables> FTables;
    TViewItem *FHeaderItem = nullptr;
};

} // namespace Analytics

// Registers the view (order 10000), once.
void RegisterAnalyticsView();

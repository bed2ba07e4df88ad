// The analytics section in the main window on a fresh demo database: the
// header "Аналитика" with its pages in order, each opened from the section
// tree and built (charts filled, grids shown, printing on); the pictures
// show every page built.
#include "DemoWindowFixture.h"
#include "ScreenshotSaver.h"

#include "forms/grid/unGridCore.h"
#include "forms/grid/unGridSubForm.h"
#include "forms/reports/analytics/unAnalyticsView.h"
#include "forms/reports/analytics/unReportOldSubForm.h"
#include "forms/reports/unReportView.h"
#include "matrix/chessboard/unOrdersView.h"
#include "model/money/unCustomCashboxTable.h"
#include "model/money/unSalaryTables.h"
#include "model/persons/unClientsTable.h"
#include "model/settings/unModuleDescriptors.h"
#include "shell/sheets/unTreeSheetSubForm.h"

#include <QAction>
#include <QApplication>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QLegend>
#include "controls/widgets/baComEdit.h"
#include <QScrollArea>
#include <QValueAxis>

#include <algorithm>
#include <ranges>

#include <gtest/gtest.h>

namespace Analytics
{
namespace
{

// Passed to the fixture's constructor, so that the demo window knows the order, report and
// analytics views.
void ApRegister()
{
    RegisterOrdersView();
    RegisterReportViews();
    RegisterAnalyticsView();
}

// Each test runs on its own instance and so on its own window. Open brings a page up by its
// caption, and Build refreshes it as well. Both return null after recording a failure, so a test
// checks the pointer with ASSERT_NE before using it.
class AnalyticsPages : public ::testing::Test, public DemoWindowFixture
{
protected:
    // Lets the events queued while the window was set up run before a test looks at it.
    AnalyticsPages() : DemoWindowFixture(&ApRegister) { QApplication::processEvents(); }

    TViewNode *Header() { return Window.ViewsContainer()->FindNode(QStringLiteral("Аналитика")); }
    // Searches only the direct children of the section's header. A missing header and an unknown
    // caption both give null.
    TViewNode *PageNode(const QString &ACaption)
    {
        TViewNode *header = Header();
        for (TNode *sub = header ? header->FirstSub() : nullptr; sub; sub = sub->NextSibling())
            if (auto *node = static_cast<TViewNode *>(sub); node->Item()->Caption() == ACaption)
                return node;
        return nullptr;
    }
    TReportOldSubForm *Open(const QString &ACaption)
    {
        TViewNode *node = PageNode(ACaption);
        // The fatal ASSERT macros work only in functions returning void, so the helper records the
        // failure with EXPECT and then returns null by hand.
        EXPECT_NE(node, nullptr) << ACaption.toStdString();
        if (!node)
            return nullptr;
        Window.NavigateToItem(true, false, {}, {}, node->Item(), false);
        QApplication::processEvents();
        QWidget *form = Window.ActiveTabForm() ? Window.ActiveTabForm()->Form() : nullptr;
        auto *page = dynamic_cast<TReportOldSubForm *>(form);
        // The page may be the tab's form itself or stand inside a tree sheet; in that case the
        // sheet's active form is the page.
        if (!page)
            if (auto *tree = dynamic_cast<TTreeSheetSubForm *>(form))
                page = dynamic_cast<TReportOldSubForm *>(tree->ActiveForm());
        EXPECT_NE(page, nullptr) << ACaption.toStdString();
        return page;
    }
    TReportOldSubForm *Build(const QString &ACaption)
    {
        TReportOldSubForm *page = Open(ACaption);
        if (!page)
            return nullptr;
        // The refresh goes through the page's own action, as a user would start it. The events are
        // then processed so that the results are in place for the caller.
        page->RefreshAction()->trigger();
        QApplication::processEvents();
        return page;
    }
    // Adds up the series of all charts on the page, not the charts: two charts with one and two
    // series give 3. Items that are not charts, such as grids, are skipped by the cast.
    static int SeriesCount(TReportOldSubForm *APage)
    {
        int count = 0;
        for (int i = 0; i < APage->ItemCount(); ++i)
            if (auto *chart = dynamic_cast<TChartReportItem *>(APage->Items(i)))
                count += int(chart->Chart()->series().size());
        return count;
    }

    ScreenshotSaver Shots;
};

TEST_F(AnalyticsPages, TheSectionHoldsItsPagesInOrderAndEachBuilds)
{
    TViewNode *header = Header();
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->Item()->ImageIndex40(), 46);
    QStringList captions;
    for (TNode *sub = header->FirstSub(); sub; sub = sub->NextSibling())
        captions << static_cast<TViewNode *>(sub)->Item()->Caption();
    // Comparing the whole list catches a missing page, an extra one and a changed order alike.
    EXPECT_EQ(captions, (QStringList{"За период", "Статус позиций", "По месяцам", "Заказы", "Касса", "Клиенты",
                            "Позиции", "Услуги и товары", "Партнеры"}));
    // Each page of a module stands only while its module is on.
    const QList<QPair<QString, int>> modules = {{QStringLiteral("Касса"), ModuleCashbox},
                                                {QStringLiteral("Клиенты"), ModuleClients},
                                                {QStringLiteral("Услуги и товары"), ModuleServices},
                                                {QStringLiteral("Партнеры"), ModulePartners}};
    // The list must hold exactly this one module; a further dependency would fail as well.
    for (const auto &[caption, module] : modules)
        EXPECT_EQ(PageNode(caption)->Item()->ModuleDepending().Need(), TIntegerDynArray{module})
            << caption.toStdString();
    // The counterpart: a page that belongs to no module has an empty list.
    EXPECT_TRUE(PageNode(QStringLiteral("За период"))->Item()->ModuleDepending().Need().isEmpty());

    for (const QString &caption : captions) {
        // Adds the caption to each failure message from this pass, since the checks below are the
        // same for every page.
        SCOPED_TRACE(caption.toStdString());
        TReportOldSubForm *page = Build(caption);
        ASSERT_NE(page, nullptr);
        EXPECT_TRUE(page->PrintAction()->isEnabled());
        for (int i = 0; i < page->ItemCount(); ++i)
            if (auto *grid = dynamic_cast<TGridReportItem *>(page->Items(i))) {
                ASSERT_NE(grid->GridSubForm(), nullptr);
                // isVisibleTo asks whether the grid would show once the page does, so the check
                // does not depend on the page being on screen.
                EXPECT_TRUE(grid->GridSubForm()->isVisibleTo(page));
                EXPECT_NE(grid->GridSubForm()->Core().Table(), nullptr);
            }
    }
    // The demo's stays fill the curves of the period and the month bars.
    EXPECT_GT(SeriesCount(Build(QStringLiteral("За период"))), 0);
    EXPECT_GT(SeriesCount(Build(QStringLiteral("По месяцам"))), 0);
    // The exact numbers are sums over all charts of a page. Adding a chart or a series to one of
    // these pages means changing its number here.
    EXPECT_EQ(SeriesCount(Build(QStringLiteral("Клиенты"))), 1);
    EXPECT_EQ(SeriesCount(Build(QStringLiteral("Партнеры"))), 3);
    EXPECT_EQ(SeriesCount(Build(QStringLiteral("Позиции"))), 3);
    EXPECT_EQ(SeriesCount(Build(QStringLiteral("Услуги и товары"))), 3);
}

TEST_F(AnalyticsPages, TheItemStateFollowsItsDateInTheCaption)
{
    TReportOldSubForm *page = Open(QStringLiteral("Статус позиций"));
    ASSERT_NE(page, nullptr);
    // value(0) gives null for an empty list instead of failing on the index, and the assertion
    // below then reports it.
    auto *date = qobject_cast<TComEdit *>(page->ParamControls().value(0));
    ASSERT_NE(date, nullptr);
    date->setText(QStringLiteral("15.01.2026"));
    page->RefreshAction()->trigger();
    // Read right after the trigger without processing events, so the refresh has to set the
    // caption before it returns.
    EXPECT_EQ(page->Items(0)->Caption(), QStringLiteral("Статус позиций на 15.01.2026"));
    // The second date shows that a refresh renews a caption already set, and that the visible
    // label follows it.
    date->setText(QStringLiteral("01.02.2026"));
    page->RefreshAction()->trigger();
    EXPECT_EQ(page->Items(0)->Caption(), QStringLiteral("Статус позиций на 01.02.2026"));
    EXPECT_EQ(page->Items(0)->Label()->text(), QStringLiteral("Статус позиций на 01.02.2026"));
}

// The occupancy bars of "Позиции" say their percents above them, and every
// chart of the page keeps its caption above it and its legend off its plot.
TEST_F(AnalyticsPages, TheItemsOccupancyBarsCarryTheirPercents)
{
    TReportOldSubForm *page = Build(QStringLiteral("Позиции"));
    ASSERT_NE(page, nullptr);
    // The checks below compare positions, so the window gets a fixed size, and the events are
    // processed to let the layout settle first.
    Window.resize(1280, 800);
    QApplication::processEvents();
    // Stays null if no chart has the expected caption or that chart has no bars; the assertion
    // after the loop reports both.
    QAbstractBarSeries *occupancy = nullptr;
    for (int i = 0; i < page->ItemCount(); ++i) {
        auto *chart = dynamic_cast<TChartReportItem *>(page->Items(i));
        if (!chart)
            continue;
        SCOPED_TRACE(chart->Caption().toStdString());
        ASSERT_NE(chart->ChartView(), nullptr);
        ASSERT_NE(chart->Label(), nullptr);
        // y grows downwards, and QRect's bottom() is top + height - 1: a label at y 0 with height
        // 20 ends at 19, so a chart view starting at 20 passes.
        EXPECT_LE(chart->Label()->geometry().bottom(), chart->ChartView()->geometry().top());
        // Legend geometry and plot area are both in the chart's coordinates, so they can be
        // compared directly.
        EXPECT_FALSE(chart->Chart()->legend()->geometry().intersects(chart->Chart()->plotArea()));
        if (chart->Caption() == QStringLiteral("Средняя занятость"))
            for (QAbstractSeries *series : chart->Chart()->series())
                if (auto *bars = qobject_cast<QAbstractBarSeries *>(series))
                    occupancy = bars;
    }
    ASSERT_NE(occupancy, nullptr);
    ASSERT_FALSE(occupancy->barSets().isEmpty());
    EXPECT_GT(occupancy->barSets().first()->count(), 0);
    EXPECT_TRUE(occupancy->isLabelsVisible());
    EXPECT_EQ(occupancy->labelsPosition(), QAbstractBarSeries::LabelsOutsideEnd);
    // Qt puts the bar's value in place of "@value", so a bar of 45 is labelled "45 %".
    EXPECT_EQ(occupancy->labelsFormat(), QStringLiteral("@value %"));
    // The highest bar leaves room for its value between its top and the
    // axis' top, the axis still ticked from 0 by twenty.
    qreal top = 0;
    // Only the first bar set is measured. Starting from 0, top stays 0 when every bar is empty,
    // and the headroom check then passes with any maximum from 0 up.
    for (QBarSet *set = occupancy->barSets().first(); int i : std::views::iota(0, set->count()))
        top = std::max(top, set->at(i));
    const QList<QAbstractAxis *> axes = occupancy->attachedAxes();
    // The value axis is looked up by its side, so the test does not depend on the order of the
    // attached axes.
    const auto left = std::find_if(axes.begin(), axes.end(), [](QAbstractAxis *AAxis) {
        return AAxis->alignment() == Qt::AlignLeft;
    });
    // Must come before the iterator is dereferenced below.
    ASSERT_NE(left, axes.end());
    auto *percent = qobject_cast<QValueAxis *>(*left);
    ASSERT_NE(percent, nullptr);
    EXPECT_EQ(percent->min(), 0);
    // At least 5 percent of headroom: a highest bar of 80 needs an axis up to 84 or more.
    EXPECT_GE(percent->max(), top * 1.05);
    EXPECT_EQ(percent->tickInterval(), 20);
}

// Apart from checking that every page opens, this test only produces pictures. Each page gives one
// under its plain name, one for each chart and one of its end, such as "analytics_items",
// "analytics_items_chart1" and "analytics_items_end".
TEST_F(AnalyticsPages, Pictures)
{
    // The first text must match the caption in the section tree, because Build finds the page by
    // it; the second is the base of the picture names.
    const QList<QPair<QString, QString>> pages = {
        {QStringLiteral("За период"), QStringLiteral("analytics_period")},
        {QStringLiteral("Статус позиций"), QStringLiteral("analytics_items_state")},
        {QStringLiteral("По месяцам"), QStringLiteral("analytics_months")},
        {QStringLiteral("Заказы"), QStringLiteral("analytics_orders")},
        {QStringLiteral("Касса"), QStringLiteral("analytics_cashbox")},
        {QStringLiteral("Клиенты"), QStringLiteral("analytics_clients")},
        {QStringLiteral("Позиции"), QStringLiteral("analytics_items")},
        {QStringLiteral("Услуги и товары"), QStringLiteral("analytics_services")},
        {QStringLiteral("Партнеры"), QStringLiteral("analytics_partners")}};
    // The section among the others of a new tab's sheet.
    Window.NewTab();
    QApplication::processEvents();
    Shots.Save(&Window, QStringLiteral("analytics_sections"));
    for (const auto &[caption, name] : pages) {
        TReportOldSubForm *page = Build(caption);
        ASSERT_NE(page, nullptr);
        Shots.Save(&Window, name);
        // Each chart of the page in its turn, from its caption down.
        int chartNo = 0;
        for (int i = 0; i < page->ItemCount(); ++i)
            if (auto *chart = dynamic_cast<TChartReportItem *>(page->Items(i)); chart && chart->ChartView()) {
                QWidget *label = chart->Label();
                QWidget *view = chart->ChartView();
                // The order of the two scrolls matters. This one brings the lower edge of the
                // chart into view, the next one the top of its caption. When both do not fit, the
                // later call wins and the caption is in the picture.
                page->ScrollBox()->ensureVisible(0, view->y() + view->height(), 0, 0);
                page->ScrollBox()->ensureVisible(0, label ? label->y() : view->y(), 0, 0);
                QApplication::processEvents();
                // Only charts with a view raise the number, so the pictures count from 1 without
                // gaps even where grids stand between the charts.
                Shots.Save(&Window, name + QStringLiteral("_chart%1").arg(++chartNo));
            }
        // Further down the page: its grids.
        page->ScrollBox()->ensureVisible(0, page->StackHost()->height(), 0, 0);
        // Lets the scrolled page be laid out and painted before the last picture is taken.
        QApplication::processEvents();
        Shots.Save(&Window, name + QStringLiteral("_end"));
    }
}

} // namespace
} // namespace Analytics

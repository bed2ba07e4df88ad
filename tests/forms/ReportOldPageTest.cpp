// The analytics pages' page without the main window: its items laid out
// after a build (an only grid filling the page, a short grid among others
// cut to its rows), the information bar, the parameter rows, a failing
// build, and the shift start the cash page reads.
#include "../reports/ReportsFixture.h"

#include "base/process/cuExceptions.h"
#include "base/process/cuProgress.h"
#include "controls/widgets/baButtonsControl.h"
#include "controls/widgets/baComEdit.h"
#include "controls/widgets/baUserButtons.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/services/unGridFilters.h"
#include "forms/grid/unFastFiltersBar.h"
#include "forms/grid/unGridCore.h"
#include "forms/grid/unGridSubForm.h"
#include "forms/grid/unGridTreeView.h"
#include "forms/reports/analytics/unAnalyticsSeries.h"
#include "forms/reports/analytics/unAnalyticsView.h"
#include "forms/reports/analytics/unReportOldSubForm.h"
#include "forms/reports/unReportCharts.h"

#include <QAction>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QLabel>
#include <QLineSeries>
#include <QPointer>
#include <QScrollArea>
#include <QValueAxis>

#include <gtest/gtest.h>

namespace Analytics
{
namespace
{

// The bar sets of a chart's bar series.
QList<QBarSet *> AsBarSetsOf(QChart *AChart)
{
    // Stops at the first bar series and ignores later ones. With no bar series the list is empty,
    // so callers check its size or take value(0), which is then null.
    for (QAbstractSeries *series : AChart->series())
        if (auto *bars = qobject_cast<QBarSeries *>(series))
            return bars->barSets();
    return {};
}

// Holds a report page, the tables its grids show and the reports database. The page is declared
// last, so it is destroyed first and its grids never outlive the tables or the database.
class ReportOldPageTest : public ::testing::Test
{
protected:
    ReportsDataBase db;
    // The tables outlive the page whose grids show them.
    std::vector<std::unique_ptr<TItemsStateTotalsTable>> tables;
    std::unique_ptr<TReportOldSubForm> page = std::make_unique<TReportOldSubForm>();

    // A table of ARows rows shown in the grid of item AIndex.
    void ShowRows(TReportOldSubForm *APage, int AIndex, int ARows)
    {
        // The table is made on its own, without a database, and each row gets its number as text
        // so that the rows differ.
        auto table = std::make_unique<TItemsStateTotalsTable>();
        table->CreateIndependentEx(nullptr, etoNoCancel);
        table->BeginUpdate();
        for (int row = 0; row < ARows; ++row) {
            table->Append();
            table->ItemsText()->SetValue(QString::number(row));
            table->Post();
        }
        table->EndUpdate();
        // The cast is unchecked: AIndex has to be the position of an item added with AddGrid.
        auto *grid = static_cast<TGridReportItem *>(APage->Items(AIndex));
        grid->GridSubForm()->Core().Initialize(table.get(), {gfoHideAddButton});
        // The grid was given a bare pointer, so the table moves into the fixture to stay alive
        // after this method returns. Tables of earlier builds stay there too, since their grids
        // may still be shown.
        tables.push_back(std::move(table));
    }
    void Show()
    {
        // A fixed size and a shown page give the layout real geometry to work with; the tests call
        // this after adding their items and before the first build.
        page->resize(900, 700);
        page->show();
        page->SetFormShowing(true);
    }
};

TEST_F(ReportOldPageTest, AnOnlyGridFillsThePageAndTheInformationBarHidesWithoutText)
{
    // Initialize only stores the build function; it runs on a refresh. That is why the callback
    // can use item 0 although the grid is added on the next line, and why printing stays off until
    // the refresh below.
    page->Initialize(QString(), [this](TReportOldSubForm *APage) { ShowRows(APage, 0, 2); });
    page->AddGrid(QStringLiteral("Заказы"));
    Show();
    EXPECT_FALSE(page->InfoButton()->isVisibleTo(page.get()));
    EXPECT_FALSE(page->PrintAction()->isEnabled());
    page->RefreshAction()->trigger();
    EXPECT_TRUE(page->PrintAction()->isEnabled());
    EXPECT_FALSE(page->ScrollBox()->isVisibleTo(page.get()));
    TGridSubForm *grid = static_cast<TGridReportItem *>(page->Items(0))->GridSubForm();
    ASSERT_NE(grid, nullptr);
    // As the only item, the grid is a direct child of the page and the scroll box is hidden, so
    // the grid can take the whole space.
    EXPECT_EQ(grid->parentWidget(), page.get());
    EXPECT_TRUE(grid->isVisibleTo(page.get()));
    EXPECT_TRUE(grid->Core().ReadOnly());
}

TEST_F(ReportOldPageTest, AShortGridAmongOthersIsCutToFourRowsItsBarAnd80)
{
    page->Initialize(QStringLiteral("Сводка."), [this](TReportOldSubForm *APage) {
        // The chart is item 0, so the grids are items 1 and 2, in the order of the Add calls
        // below.
        ShowRows(APage, 1, 2);
        ShowRows(APage, 2, 40);
    });
    page->AddChart(QStringLiteral("График"), 300);
    page->AddGrid(QStringLiteral("Короткая"));
    page->AddGrid(QStringLiteral("Длинная"));
    Show();
    EXPECT_TRUE(page->InfoButton()->isVisibleTo(page.get()));
    page->RefreshAction()->trigger();
    EXPECT_TRUE(page->ScrollBox()->isVisibleTo(page.get()));
    TGridSubForm *shortGrid = static_cast<TGridReportItem *>(page->Items(1))->GridSubForm();
    TGridSubForm *longGrid = static_cast<TGridReportItem *>(page->Items(2))->GridSubForm();
    const int rowHeight = shortGrid->TreeList()->sizeHintForRow(0);
    // The expected height is a multiple of the row height, so a view that cannot measure its first
    // row has to stop the test here.
    ASSERT_GT(rowHeight, 0);
    // The command bar adds to the height only while it is shown in the grid.
    const int bar = shortGrid->CommandBar()->isVisibleTo(shortGrid)
                        ? shortGrid->CommandBar()->sizeHint().height()
                        : 0;
    // The grid has two rows but is given room for four, the smallest height it is cut to. With
    // rows of 20 pixels and no bar that makes 4 * 20 + 80 = 160.
    EXPECT_EQ(shortGrid->height(), 4 * rowHeight + bar + 80);
    // Forty rows would be higher than the grid already is.
    EXPECT_EQ(longGrid->height(), 400);
    EXPECT_EQ(static_cast<TChartReportItem *>(page->Items(0))->ChartView()->height(), 300);
}

TEST_F(ReportOldPageTest, TheParameterPanelIsItsRowsAndEightPixels)
{
    page->Initialize(QString(), {});
    // Controls are added between BeginWriteControls and EndWriteControls; positions and the
    // panel's height are read after the closing call.
    TControlsWriter *writer = page->BeginWriteControls();
    TComEdit *first = writer->AddEdit(QStringLiteral("Первое"), 60);
    TComEdit *second = writer->AddEdit(QString(), 80);
    writer->Writeln();
    TComEdit *third = writer->AddDateEdit(QStringLiteral("Дата"), 120);
    page->EndWriteControls();
    EXPECT_EQ(first->geometry().topLeft(), QPoint(8, 8));
    // Left margin 8, the first edit's width 60 and a gap of 8 put the second edit at 76.
    EXPECT_EQ(second->x(), 8 + 60 + 8);
    EXPECT_EQ(first->toolTip(), QStringLiteral("Первое"));
    EXPECT_TRUE(second->toolTip().isEmpty());
    // Writeln starts a new row, 8 pixels below the first, so the date edit goes back under the
    // other two.
    EXPECT_EQ(third->y(), 8 + first->height() + 8);
    // The panel ends 8 pixels under its last row. With edits 24 high that is 8 + 24 + 8 + 24 + 8 =
    // 72.
    EXPECT_EQ(page->ParamsPanel()->height(), third->y() + third->height() + 8);
    EXPECT_EQ(page->ParamControls(), (QList<QWidget *>{first, second, third}));
    EXPECT_EQ(first->font().pointSizeF(), page->font().pointSizeF() + 1);
}

TEST_F(ReportOldPageTest, AFailingBuildPassesItsErrorOnAndLeavesPrintingOff)
{
    page->Initialize(QString(), [](TReportOldSubForm *) {
        throw Exception(QStringLiteral("Время задано неверно"));
    });
    page->AddGrid(QStringLiteral("Касса"));
    Show();
    // A try block is used instead of EXPECT_THROW because the message matters too: it has to reach
    // the caller unchanged.
    try {
        page->Refresh();
        FAIL() << "no error";
    } catch (const Exception &AError) {
        EXPECT_EQ(AError.Message(), QStringLiteral("Время задано неверно"));
    }
    // No build has succeeded yet, so there is nothing to print. After a good build a later failure
    // leaves printing on, as ACancelledOrFailedBuildLeavesThePageAsItWas shows.
    EXPECT_FALSE(page->PrintAction()->isEnabled());
}

TEST_F(ReportOldPageTest, ACancelledOrFailedBuildLeavesThePageAsItWas)
{
    // The build fills a chart and a grid, then, while told so, is cancelled
    // (the user's "Отмена" at a ping) or fails.
    enum { bmFill, bmCancel, bmFail } mode = bmFill;
    int rows = 3;
    // mode and rows are captured by reference, so each Refresh runs the same build with other
    // settings. The chart and the grid are filled before the cancel or the throw, so there is a
    // complete set of new content for the page to drop.
    page->Initialize(QString(), [&](TReportOldSubForm *APage) {
        // The first bar's height is the row count, which lets the test tell by its value which
        // build the chart belongs to.
        SetAnalyticsBars(static_cast<TChartReportItem *>(APage->Items(0))->Chart(),
                         {QStringLiteral("Январь"), QStringLiteral("Февраль")},
                         {{QStringLiteral("Заказы"), AnalyticsRgb(0x4466A3), {qreal(rows), 1}}},
                         false);
        ShowRows(APage, 1, rows);
        if (mode == bmCancel)
            TProgress::Cancel();
        if (mode == bmFail)
            throw Exception(QStringLiteral("Не удалось"));
    });
    page->AddChart(QStringLiteral("Заказы"), 300);
    page->AddGrid(QStringLiteral("Подробности"));
    Show();
    page->Refresh();
    ASSERT_TRUE(page->PrintAction()->isEnabled());
    auto *chart = static_cast<TChartReportItem *>(page->Items(0));
    auto *grid = static_cast<TGridReportItem *>(page->Items(1));
    // The pointers are kept to check identity later: after a dropped build the page must show the
    // same objects, not equal copies.
    QChart *shownChart = chart->Chart();
    TGridSubForm *shownGrid = grid->GridSubForm();
    QLabel *shownLabel = chart->Label();
    ASSERT_NE(shownGrid, nullptr);
    EXPECT_EQ(shownGrid->Core().VisibleIDs().size(), 3);
    for (const auto failing : {bmCancel, bmFail}) {
        SCOPED_TRACE(int(failing));
        mode = failing;
        rows = 7;
        // Refresh handles a cancel itself and returns normally, while a failure is passed on to
        // the caller. The page has to end up in the same state either way.
        if (failing == bmFail)
            EXPECT_THROW(page->Refresh(), Exception);
        else
            EXPECT_NO_THROW(page->Refresh());
        EXPECT_EQ(chart->Chart(), shownChart);
        EXPECT_EQ(chart->Label(), shownLabel);
        EXPECT_EQ(grid->GridSubForm(), shownGrid);
        EXPECT_TRUE(shownGrid->isVisible());
        EXPECT_TRUE(chart->ChartView()->isVisible());
        EXPECT_EQ(shownGrid->Core().VisibleIDs().size(), 3);
        // Still 3 from the first build, although the dropped one drew 7.
        EXPECT_DOUBLE_EQ(AsBarSetsOf(shownChart).value(0)->at(0), 3);
        EXPECT_TRUE(page->PrintAction()->isEnabled());
        EXPECT_FALSE(TProgress::Visible());
        // The controls of the dropped build are gone.
        EXPECT_EQ(page->StackHost()->findChildren<QChartView *>().size(), 1);
    }
    mode = bmFill;
    page->Refresh();
    // A successful build replaces the grid by a new one. The old pointer serves here as an address
    // to compare and is not followed.
    EXPECT_NE(grid->GridSubForm(), shownGrid);
    EXPECT_EQ(grid->GridSubForm()->Core().VisibleIDs().size(), 7);
    EXPECT_EQ(page->StackHost()->findChildren<QChartView *>().size(), 1);
}

// What a build's grid shows, kept by the page, outlives that grid: a new
// build lets the last one's grids go first (they still read their tables'
// columns), and only then what they showed.
TEST_F(ReportOldPageTest, ANewBuildLetsTheLastGridsGoBeforeTheirTables)
{
    // Keeps a table together with a weak pointer to the grid that shows it. QPointer becomes null
    // when the grid is destroyed, so a grid still found in the destructor means that the table was
    // about to go first. The destructor body runs before the Table member is freed.
    struct Shown {
        QPointer<TGridSubForm> Grid;
        int *GridsAliveAtEnd = nullptr;
        std::unique_ptr<TItemsStateTotalsTable> Table;
        ~Shown()
        {
            if (Grid)
                ++*GridsAliveAtEnd;
        }
    };
    int gridsAliveAtEnd = 0;
    page->Initialize(QString(), [&](TReportOldSubForm *APage) {
        // The build's own pointer ends with the lambda; KeepShown is what keeps the table alive
        // while its grid is on the page.
        auto shown = std::make_shared<Shown>();
        shown->GridsAliveAtEnd = &gridsAliveAtEnd;
        shown->Table = std::make_unique<TItemsStateTotalsTable>();
        shown->Table->CreateIndependentEx(nullptr, etoNoCancel);
        auto *grid = static_cast<TGridReportItem *>(APage->Items(0));
        grid->GridSubForm()->Core().Initialize(shown->Table.get(), {gfoHideAddButton});
        shown->Grid = grid->GridSubForm();
        APage->KeepShown(shown);
    });
    page->AddGrid(QStringLiteral("Подробности"));
    Show();
    // One build replaces nothing. The second and third each let an earlier grid and table go,
    // which is where a wrong order would raise the counter.
    for (int build = 0; build < 3; ++build)
        page->Refresh();
    EXPECT_EQ(gridsAliveAtEnd, 0);
}

QList<QBarSet *> AsBarSets(QChart *AChart)
{
    return AsBarSetsOf(AChart);
}

TEST_F(ReportOldPageTest, AThousandItemsLeaveTheItemChartsEmpty)
{
    // The second count is the limit itself, which already leaves the item charts empty: bars are
    // drawn only below it.
    for (int count : {3, AnalyticsItemChartLimit}) {
        SCOPED_TRACE(count);
        TTotalsByItemTable items;
        items.CreateIndependentEx(nullptr, etoNoCancel);
        TTotalsByItemTypeTable types;
        types.CreateIndependentEx(nullptr, etoNoCancel);
        items.BeginUpdate();
        for (int i = 0; i < count; ++i) {
            items.Append();
            items.WorkDays()->SetValue(5);
            items.PriceReceived()->SetValue(TMoney::FromInt(100));
            items.Post();
        }
        items.EndUpdate();
        types.BeginUpdate();
        types.Append();
        types.PriceReceived()->SetValue(TMoney::FromInt(300));
        types.Post();
        types.EndUpdate();
        TTotalsByItemFill fill;
        // Both ends count, so the period has ten days. Five work days of ten give the 50 percent
        // expected below.
        fill.Period = {ChessToday - 9, ChessToday};
        fill.EarliestStart = ChessToday - 9;
        QChart money, occupancy, categories;
        AddItemsSeries(&money, &occupancy, &categories, &items, &types, fill);
        const QList<QBarSet *> moneySets = AsBarSets(&money);
        const QList<QBarSet *> occupancySets = AsBarSets(&occupancy);
        // A chart without bars still has its bar set, so the limit shows up as a count of 0 and
        // not as a missing series.
        ASSERT_EQ(moneySets.size(), 1);
        ASSERT_EQ(occupancySets.size(), 1);
        const bool drawn = count < AnalyticsItemChartLimit;
        EXPECT_EQ(moneySets[0]->count(), drawn ? count : 0);
        EXPECT_EQ(BarSetColor(moneySets[0]), ChartColor(AnalyticsRgb(0xF14C14)));
        if (drawn) {
            // Five work days out of ten.
            EXPECT_DOUBLE_EQ(occupancySets[0]->at(0), 50);
        }
        // The categories come from the types table, which has a single row of 300, so the limit on
        // items does not touch this chart.
        EXPECT_EQ(AsBarSets(&categories).value(0)->count(), 1);
        EXPECT_DOUBLE_EQ(AsBarSets(&categories).value(0)->at(0), 300);
    }
}

TEST_F(ReportOldPageTest, ThePeriodCurvesHaveTheTodayLineOnlyWithStaysAroundToday)
{
    const TID type = db.AddType(QStringLiteral("Стандарт"));
    const TID room = db.AddRoom({QStringLiteral("101"), {}, type});
    TTotalsByDateTable days;
    days.CreateIndependentEx(nullptr, etoNoCancel);
    QChart occupancy, load;
    // The today line is the line without a name.
    const auto todayLines = [](QChart *AChart) {
        int lines = 0;
        for (QAbstractSeries *series : AChart->series())
            if (series->type() == QAbstractSeries::SeriesTypeLine && series->name().isEmpty())
                ++lines;
        return lines;
    };
    // With no orders the curves are still there, four series in all, but the today line is left
    // out.
    AddTotalsByDateSeries(&occupancy, &load, &days, FillTotalsByDate(&days, {}));
    EXPECT_EQ(todayLines(&occupancy), 0);
    EXPECT_EQ(occupancy.series().size(), 4);
    // The stay begins two days before today and ends two days after, so today lies inside it. Its
    // nights start on days -2, -1, 0 and +1, and day +2 is the departure: five points on the
    // curve.
    db.AddOrder({{room}, ChessToday - 2, ChessToday + 2, osLiving, {}, 400, 400});
    // Uses the same table and charts again. There is one today line and the first series has the
    // new five points, so the call replaces what it drew before instead of adding to it.
    AddTotalsByDateSeries(&occupancy, &load, &days, FillTotalsByDate(&days, {}));
    EXPECT_EQ(todayLines(&occupancy), 1);
    EXPECT_EQ(todayLines(&load), 1);
    auto *locations = qobject_cast<QLineSeries *>(occupancy.series().value(0));
    ASSERT_NE(locations, nullptr);
    EXPECT_EQ(locations->name(), QStringLiteral("Занято апартаментов"));
    EXPECT_EQ(locations->count(), 5); // four nights and the departure day
    EXPECT_EQ(locations->color(), ChartColor(AnalyticsRgb(0x2CA02C)));
}

TEST_F(ReportOldPageTest, ThePeriodIsTheFirstDateFilterElseEveryDate)
{
    page->Initialize(QString(), {});
    EXPECT_TRUE(page->GetFilterByDateInterval().Equal(GetPeriodByKind(TPeriodKind(1), false, {})));
    TPopItem *item = page->FastFiltersBar()->AddDate(QStringLiteral("Период"), true, false, false);
    // An added date item without a filter changes nothing: the page still answers with its default
    // period.
    EXPECT_TRUE(page->GetFilterByDateInterval().Equal(GetPeriodByKind(TPeriodKind(1), false, {})));
    auto *filter = new TDateGridFilter(gfkInternal);
    filter->SetCustomPeriod({ChessToday - 9, ChessToday});
    item->ApplyFilter(filter);
    EXPECT_TRUE(page->GetFilterByDateInterval().Equal({ChessToday - 9, ChessToday}));
    // Resetting the item takes its period away, and the page returns to the same default as before
    // the filter.
    item->Reset();
    EXPECT_TRUE(page->GetFilterByDateInterval().Equal(GetPeriodByKind(TPeriodKind(1), false, {})));
}

// Percent bars carry their values above them, with room over the highest,
// until there are too many of them to read; counts carry none.
TEST(AnalyticsBarValues, PercentBarsCarryTheirValuesWhileFew)
{
    struct TCase {
        int Bars;
        TAnalyticsBarValues Values;
        bool Labelled;
    };
    // The limit itself is still labelled and one bar more is not. Counts and money stay unlabelled
    // even with three bars, so both the kind and the number decide.
    for (const TCase &test : {TCase{3, abvPercent, true}, TCase{AnalyticsBarValuesLimit, abvPercent, true},
                              TCase{AnalyticsBarValuesLimit + 1, abvPercent, false},
                              TCase{3, abvCount, false}, TCase{3, abvMoney, false}}) {
        SCOPED_TRACE(testing::Message() << test.Bars << " bars, kind " << int(test.Values));
        QChart chart;
        QStringList labels;
        QList<qreal> values;
        for (int i = 0; i < test.Bars; ++i) {
            labels << QString::number(i + 1);
            // The first bar is the highest at 100; the others are a third of it, a value with
            // endless decimals that shows why the labels need a set precision.
            values << (i == 0 ? 100 : 100.0 / 3);
        }
        SetAnalyticsBars(&chart, labels, {{QStringLiteral("Средняя занятость"), AnalyticsRgb(0x1F4EBF), values}},
                         test.Values);
        ASSERT_EQ(chart.series().size(), 1);
        auto *bars = qobject_cast<QBarSeries *>(chart.series().first());
        ASSERT_NE(bars, nullptr);
        EXPECT_EQ(bars->isLabelsVisible(), test.Labelled);
        if (test.Labelled) {
            EXPECT_EQ(bars->labelsPosition(), QAbstractBarSeries::LabelsOutsideEnd);
            EXPECT_EQ(bars->labelsFormat(), QStringLiteral("@value %"));
            // The precision counts significant digits, so a third of 100 reads as 33.3 and not as
            // 33.333.
            EXPECT_EQ(bars->labelsPrecision(), 3);
        }
        auto *left = qobject_cast<QValueAxis *>(chart.axes(Qt::Vertical).value(0));
        ASSERT_NE(left, nullptr);
        EXPECT_EQ(left->min(), 0);
        // Labels stand above the bars, so the axis leaves a tenth of the highest value free: 100
        // becomes 110. Without labels the axis ends at the highest bar.
        if (test.Labelled)
            EXPECT_DOUBLE_EQ(left->max(), 110);
        else
            EXPECT_EQ(left->max(), 100);
    }
}

TEST(AnalyticsShiftStart, OnlyATimeOfDayIsAShiftStart)
{
    // The result is a fraction of a day: 08:00 is 8 / 24, about 0.333, and 23:59 is 1439 of 1440
    // minutes.
    EXPECT_DOUBLE_EQ(ReadShiftStart(QStringLiteral("08:00")), 8.0 / 24);
    EXPECT_DOUBLE_EQ(ReadShiftStart(QStringLiteral("00:00")), 0);
    EXPECT_DOUBLE_EQ(ReadShiftStart(QStringLiteral("23:59")), (23 * 60 + 59) / 1440.0);
    // Midnight is accepted as 00:00 and not as 24:00. Empty text, a bare colon and 75 minutes are
    // errors too, raised as exceptions instead of being read as 0, which is itself a valid shift
    // start.
    for (const QString &bad : {QStringLiteral("24:00"), QString(), QStringLiteral(":"),
                               QStringLiteral("7:75")})
        EXPECT_THROW(ReadShiftStart(bad), Exception) << bad.toStdString();
}

} // namespace
} // namespace Analytics

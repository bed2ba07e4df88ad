// The report page and its items without the main window: the rows and the
// built values, the quick periods, the tabs, the build with its errors, and
// the charts read back from their QChart (series, points, axes, colours).
#include "../reports/ReportsFixture.h"

#include "base/process/cuProgress.h"
#include "controls/layout/baWrapEdits.h"
#include "controls/widgets/baChromeTabs.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/tables/unTlmTableLocks.h"
#include "forms/grid/unGridCore.h"
#include "forms/grid/unGridSubForm.h"
#include "forms/reports/unReportCharts.h"
#include "forms/reports/unReportSubForm.h"
#include "forms/reports/unReportView.h"
#include "reports/unDayReports.h"
#include "reports/unOrderCalcsReport.h"

#include <QApplication>
#include <QBarSeries>
#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QLineSeries>
#include <QMenu>
#include <QPieSeries>
#include <QPieSlice>
#include <QRegularExpression>
#include <QStackedBarSeries>
#include <QValueAxis>

#include <gtest/gtest.h>

namespace
{

// A table of dates with seven counts, a sum and a percent, one row per day
// from today (or From days off it) on, the row of the first day last, so
// that a chart must order them; every value 0 while Zero.
class ChartSourceTable : public TTlmReportTable
{
public:
    // These statics are shared by every instance, because the page makes its tables itself through
    // TableCreatorOf and a test has no object to set beforehand. They outlive a test, so whoever
    // changes them puts back 3, 0 and false.
    static inline int Days = 3;
    static inline int From = 0;
    static inline bool Zero = false;
    TTlmDateField *Date = nullptr;
    QList<TTlmIntegerField *> Counts;
    TTlmCurrencyField *Money = nullptr;
    TTlmPercentField *Percent = nullptr;

protected:
    void Create() override
    {
        TTlmReportTable::Create();
        SetTableCaption(QStringLiteral("Источник"));
    }
    // The fields belong to one instance and are made after the base class has made its own. The
    // names given here, Count1 to Count7, Money and Percent, are the ones the tests pass to
    // AddChart as strings, so both must change together.
    void CreateFields() override
    {
        TTlmReportTable::CreateFields();
        Date = AddDateField(QStringLiteral("Date"), QStringLiteral("Дата"));
        for (int i = 1; i <= 7; ++i)
            Counts << AddUnboundedIntegerField(this, QStringLiteral("Count%1").arg(i),
                                               QStringLiteral("Число %1").arg(i));
        Money = AddCurrencyField(QStringLiteral("Money"), QStringLiteral("Сумма"));
        Percent = AddPercentField(QStringLiteral("Percent"), QStringLiteral("Процент"));
    }
    void DoBuild() override
    {
        const int times = Zero ? 0 : 1;
        // Counting down puts the latest date first. With Days at 3 the rows are today + 2, today +
        // 1 and today; with Days at 0 no row is added at all, which is how a test gets an empty
        // table.
        for (int day = Days - 1; day >= 0; --day) {
            Append();
            Date->SetValue(ChessToday + From + day);
            // The value grows with both the day and the field, so a swapped row or column shows.
            // Count2 on the third day is 3 * 2 = 6.
            for (int i = 0; i < Counts.size(); ++i)
                Counts[i]->SetValue(times * (day + 1) * (i + 1));
            // Money runs 100, 200, 300 and so on by day, so 400 days reach 40000, the axis top one
            // of the tests expects.
            Money->SetValue(TMoney::FromInt(times * 100 * (day + 1)));
            // The first day is 0 even when Zero is off, and the percent passes 100 from the fifth
            // day on, where it is 30 * 4 = 120. Three days stay at 60 or below.
            Percent->SetValue(times * 30 * day);
            Post();
        }
    }
};

// A table whose build fails, or walks its rows and is cancelled half way
// (the user's "Отмена" as the walk pings), while told so.
class FailingTable : public TTlmReportTable
{
public:
    // Shared by all instances like the switches of the source table. Fail starts as true, so a
    // test that wants this table to build must clear it first and set it again when done.
    static inline bool Fail = true;
    static inline bool Cancel = false;
    static inline int Rows = 2;

protected:
    void CreateFields() override { TTlmReportTable::CreateFields(), AddNameField(); }
    void DoBuild() override
    {
        // The throw comes before the first Append, so a failing build leaves no row of its own
        // behind.
        if (Fail)
            throw Exception(QStringLiteral("Не удалось"));
        for (int i = 0; i < Rows; ++i) {
            Append();
            NameField()->SetValue(QStringLiteral("Строка %1").arg(i));
            Post();
            // The cancel is raised after the row is posted and just before the progress call that
            // should notice it. With Rows at 8 it comes at index 4, when five rows stand and three
            // are still to come, so a partly filled table exists at that moment.
            if (Cancel && i == Rows / 2)
                TProgress::Cancel();
            if (!ReportProgress(i, Rows))
                return;
        }
    }
};

// Sectors with a colour of their own, one without, and an empty name.
class ColouredSectors : public TSectorCalculator
{
public:
    using TSectorCalculator::TSectorCalculator;
    // Build reads the indexes 0 to 2 without a check, so a test must assign at least three values.
    // They are read again at each build, which lets a test change them between two refreshes.
    static inline QList<double> Values{3, 1, 0};
    void Build() override
    {
        TSectorCalculator::Build();
        AddSector(QStringLiteral("Первый"), SectorDefaultColor, Values[0]);
        // The colour number holds blue in its high byte and red in its low one, so 0x0000FF is
        // red, as the bar and pie checks expect.
        AddSector(QString(), 0x0000FF, Values[1]);
        AddSector(QStringLiteral("Третий"), SectorDefaultColor, Values[2]);
    }
};

class ReportPageTest : public ::testing::Test
{
protected:
    ReportsDataBase db;
    // Declared after the database, so it is destroyed before it: members go in reverse order, and
    // the page's tables never outlive the database object they were built beside.
    std::unique_ptr<TReportSubForm> page = std::make_unique<TReportSubForm>();

    // The tabs do not exist until the page is shown. The fixed size matters as well, since the
    // number of date labels an axis can hold depends on the width of the chart.
    void Show()
    {
        page->resize(900, 600);
        page->SetFormShowing(true);
    }
    // The index counts the items of every kind in the order they were added, so with one grid
    // first the first chart is item 1. The cast is unchecked: the item must be a chart, not a
    // grid.
    QChart *ChartOf(int AItem) { return static_cast<TCustomChartReportItem *>(page->Items(AItem))->Chart(); }
    // The texts the chart of item AItem draws (axis labels among them), with
    // its tab shown so that the chart is laid out.
    QStringList DrawnTextsOf(int AItem)
    {
        page->show();
        // Tab 0 holds the build parameters, so item n sits on tab n + 1.
        page->Tabs()->setCurrentIndex(AItem + 1);
        // Several rounds, because handling the events of one round can post more of them, as a
        // layout followed by a repaint does.
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
        QStringList texts;
        for (QGraphicsItem *item : ChartOf(AItem)->scene()->items())
            if (auto *text = dynamic_cast<QGraphicsTextItem *>(item))
                texts << text->toPlainText();
        return texts;
    }
    // The curves of a chart (the today line has no name).
    QList<QLineSeries *> CurvesOf(QChart *AChart)
    {
        QList<QLineSeries *> curves;
        for (QLineSeries *line : SeriesOf<QLineSeries>(AChart))
            if (!line->name().isEmpty())
                curves << line;
        return curves;
    }
    // Keeps the order in which the series were added to the chart. QBarSeries and
    // QStackedBarSeries are siblings under one base class, so asking for one does not return the
    // other.
    template <class T> QList<T *> SeriesOf(QChart *AChart)
    {
        QList<T *> result;
        for (QAbstractSeries *series : AChart->series())
            if (auto *typed = qobject_cast<T *>(series))
                result << typed;
        return result;
    }
};

// Only the date row is asked for, so the period edits are null and the build must manage without
// them. A missing row gives an infinite period, unlike a row left empty, which gives the report
// bounds.
TEST_F(ReportPageTest, APageWithoutPeriodRowsBuildsWithEmptyPeriods)
{
    page->Initialize(QStringLiteral("Сводка."), rsfoOnDate);
    EXPECT_EQ(page->OnDateEdit()->Value(), QStringLiteral("10.03.2026"));
    EXPECT_EQ(page->OnPeriodStartEdit(), nullptr);
    page->Refresh();
    EXPECT_EQ(page->BuiltOnDate(), ChessToday);
    EXPECT_TRUE(page->BuiltOnPeriod().IsFullInifinity());
    EXPECT_TRUE(page->BuiltOnCreatePeriod().IsFullInifinity());
    EXPECT_TRUE(page->BuiltOnExecutePeriod().IsFullInifinity());
    // The title starts from the caption, which is not set here, hence the leading space. The text
    // given to Initialize does not appear in it.
    EXPECT_EQ(page->ReportTitle(), QStringLiteral(" на 10.03.2026"));
}

TEST_F(ReportPageTest, PeriodEndsFallBackToTheReportBounds)
{
    page->SetCaption(QStringLiteral("Заказы"));
    page->Initialize({}, TReportSubFormOptions(rsfoOnPeriod) | rsfoOnCreatePeriod | rsfoOnExecutePeriod |
                             rsfoOnTime);
    // The current month, the same, and an open execution period.
    EXPECT_EQ(page->OnPeriodStartEdit()->Value(), QStringLiteral("01.03.2026"));
    EXPECT_EQ(page->OnPeriodFinishEdit()->Value(), QStringLiteral("31.03.2026"));
    EXPECT_EQ(page->OnCreatePeriodStartEdit()->Value(), QStringLiteral("01.03.2026"));
    // A masked date edit may hand back its dots with no digits, so the dots are taken out before
    // the test for emptiness.
    EXPECT_TRUE(page->OnExecutePeriodStartEdit()->Value().trimmed().remove(u'.').isEmpty());
    page->OnPeriodStartEdit()->SetValue(QStringLiteral("20.03.2026"));
    // The finish now lies before the start. The start is kept and the finish is the end that gives
    // way, so the period becomes 20.03.2026 to the last report date rather than being swapped or
    // refused.
    page->OnPeriodFinishEdit()->SetValue(QStringLiteral("10.03.2026"));
    page->Refresh();
    EXPECT_EQ(page->BuiltOnPeriod().Start, EncodeDate(2026, 3, 20));
    EXPECT_EQ(page->BuiltOnPeriod().Finish, ReportMaxDate);
    EXPECT_EQ(page->BuiltOnExecutePeriod().Start, ReportMinDate);
    EXPECT_EQ(page->BuiltOnExecutePeriod().Finish, ReportMaxDate);
    // The parts follow a fixed order: time, main period, creation period, execution period. Bounds
    // that were filled in for empty ends are written out like dates the user typed.
    EXPECT_EQ(page->ReportTitle(),
              QStringLiteral("Заказы 12:00 с 20.03.2026 по 31.12.2099 с 01.03.2026 по 31.03.2026 "
                             "исполнение с 01.01.2000 по 31.12.2099"));
}

TEST_F(ReportPageTest, TheQuickPeriodMenuIsFilledOnceForEveryPeriodRow)
{
    page->Initialize({}, TReportSubFormOptions(rsfoOnPeriod) | rsfoOnCreatePeriod | rsfoOnExecutePeriod);
    // Each period row has a button of its own, while all of them open the one menu checked below.
    // A menu filled again for each row would list every caption three times.
    ASSERT_EQ(page->PeriodButtons().size(), 3);
    QStringList captions;
    for (QAction *action : page->PeriodMenu()->actions())
        captions << (action->isSeparator() ? QStringLiteral("-") : action->text());
    // The order is part of the check: periods that lie in the past or reach back from today stand
    // above the separator, the current ones below it.
    EXPECT_EQ(captions, (QStringList{"Все данные", "В прошлом году", "В прошлом месяце",
                                     "Последние 30 дней", "Последние 10 дней", "На прошлой неделе",
                                     "Сегодня, вчера и позавчера", "Сегодня и вчера", "Вчера",
                                     "Позавчера", "-", "Сегодня", "На этой неделе", "В этом месяце",
                                     "В этом году"}));
    TEditWrap *start = page->OnCreatePeriodStartEdit();
    TEditWrap *finish = page->OnCreatePeriodFinishEdit();
    // The row is named by its start edit alone, and the method finds the finish edit that goes
    // with it. Code 30 sets both ends to today.
    page->ChooseQuickPeriod(start, 30);
    EXPECT_EQ(start->Value(), QStringLiteral("10.03.2026"));
    EXPECT_EQ(finish->Value(), QStringLiteral("10.03.2026"));
    // The main period keeps its month, which shows that the choice touched only the row it was
    // made for.
    EXPECT_EQ(page->OnPeriodStartEdit()->Value(), QStringLiteral("01.03.2026"));
    // Code 1 opens the row completely. The effect is read after a build, where the open ends
    // appear as the report bounds.
    page->ChooseQuickPeriod(start, 1);
    page->Refresh();
    EXPECT_EQ(page->BuiltOnCreatePeriod().Start, ReportMinDate);
    EXPECT_EQ(page->BuiltOnCreatePeriod().Finish, ReportMaxDate);
    page->ClearPeriod(page->OnPeriodStartEdit());
    page->Refresh();
    EXPECT_EQ(page->BuiltOnPeriod().Start, ReportMinDate);
    EXPECT_EQ(page->BuiltOnPeriod().Finish, ReportMaxDate);
}

TEST_F(ReportPageTest, PrintingWaitsForABuildAndTabsFollowTheItems)
{
    page->Initialize({}, rsfoOnPeriod);
    TGridReportItem *grid = page->AddGrid(TableCreatorOf<ChartSourceTable>());
    page->AddChart(QStringLiteral("Суммы"), grid, {}, QStringLiteral("Money"), QStringLiteral("Date"));
    // Printing needs built data, so the button stays disabled until a Refresh has gone through.
    EXPECT_FALSE(page->PrintButton()->CustomEnabled());
    EXPECT_EQ(page->Tabs(), nullptr);
    Show();
    ASSERT_NE(page->Tabs(), nullptr);
    // One tab for the parameters and one for each of the two items. The grid's tab takes its text
    // from the caption of the table, the chart's from the name given to AddChart.
    EXPECT_EQ(page->Tabs()->count(), 3);
    EXPECT_EQ(page->Tabs()->tabText(0), QStringLiteral("Параметры построения отчета"));
    EXPECT_EQ(page->Tabs()->tabText(1), QStringLiteral("Источник"));
    EXPECT_EQ(page->Tabs()->tabText(2), QStringLiteral("Суммы"));
    EXPECT_EQ(page->ActivePanel(), page->MainPanel());
    EXPECT_EQ(page->GetFormStatus(), QString());
    // Printing before a build does nothing.
    page->Print();
    int statusChanges = 0;
    page->SetOnFormStatusChange([&](QObject *) { ++statusChanges; });
    page->Refresh();
    EXPECT_TRUE(page->PrintButton()->CustomEnabled());
    // A build that succeeds leaves the parameters and moves to the first item, so the active panel
    // changes with the tab.
    EXPECT_EQ(page->Tabs()->currentIndex(), 1);
    EXPECT_EQ(page->ActivePanel(), page->Items(0)->Panel());
    // The exact number of notifications is left open; what counts is that the owner hears of the
    // new status at least once.
    EXPECT_GT(statusChanges, 0);
    EXPECT_FALSE(page->GetFormStatus().isEmpty());
    // The table is read under a read lock, as everywhere in these tests, and the lock is held to
    // the end of the test.
    TTableReadLock lock(grid->Table());
    EXPECT_EQ(grid->Table()->RecordCount(), 3);
    // The page hands its own period to the table before building, here the current month that the
    // edits start with.
    EXPECT_EQ(grid->Table()->FOnPeriod.Start, EncodeDate(2026, 3, 1));
}

TEST_F(ReportPageTest, ItemsAddedAfterThePageShowsGetTheirTabs)
{
    // The main window shows a section's page before its set-up adds items.
    Show();
    page->Initialize({}, rsfoOnPeriod);
    TGridReportItem *grid = page->AddGrid(TableCreatorOf<ChartSourceTable>());
    page->AddChart(QStringLiteral("Суммы"), grid, {}, QStringLiteral("Money"), QStringLiteral("Date"));
    // The tab control already exists at this point, so adding an item must extend it. The check
    // stops the test on failure because the later steps rely on those tabs.
    ASSERT_EQ(page->Tabs()->count(), 3);
    EXPECT_EQ(page->Tabs()->tabText(1), QStringLiteral("Источник"));
    page->Refresh();
    EXPECT_EQ(page->Tabs()->currentIndex(), 1);
    EXPECT_FALSE(ChartOf(1)->series().isEmpty());
}

TEST_F(ReportPageTest, AFailedOrCancelledBuildLeavesThePageAsItWas)
{
    page->Initialize({}, rsfoOnPeriod);
    TGridReportItem *first = page->AddGrid(TableCreatorOf<ChartSourceTable>());
    page->AddChart(QStringLiteral("Суммы"), first, {}, QStringLiteral("Money"),
                   QStringLiteral("Date"));
    // The failing table comes after one that builds without trouble and before the pie. New rows
    // for the first table therefore exist already when the build breaks off, and the page must not
    // show them.
    TGridReportItem *second = page->AddGrid(TableCreatorOf<FailingTable>());
    page->AddPie(QStringLiteral("Доли"), SectorCalculatorClassOf<ColouredSectors>());
    Show();
    // Before any build: a failure leaves the page unbuilt.
    FailingTable::Fail = true;
    EXPECT_THROW(page->Refresh(), Exception);
    EXPECT_FALSE(page->PrintButton()->CustomEnabled());
    EXPECT_EQ(page->Tabs()->currentIndex(), 0);
    {
        TTableReadLock lock(first->Table());
        // The first table had built its three rows before the second one threw, yet the table on
        // the page is still empty.
        EXPECT_EQ(first->Table()->RecordCount(), 0);
    }

    // A build of three and two rows.
    FailingTable::Fail = false;
    FailingTable::Cancel = false;
    FailingTable::Rows = 2;
    ColouredSectors::Values = {3, 1, 0};
    ChartSourceTable::Days = 3;
    page->Refresh();
    ASSERT_TRUE(page->PrintButton()->CustomEnabled());
    const TDatePeriod built = page->BuiltOnPeriod();
    // The addresses are kept as well as the contents, since an abandoned build must leave the same
    // table and grid objects in place, not equal copies.
    TTlmReportTable *shownFirst = first->Table();
    TTlmReportTable *shownSecond = second->Table();
    TGridSubForm *shownGrid = second->GridSubForm();
    // Puts what the page shows into one string: rows of both tables, series of the chart, slices
    // of the pie (-1 without a pie series) and rows visible in the second grid. Both locks are
    // taken anew on each call and released on return, so no lock is held during a Refresh.
    const auto state = [&] {
        QStringList texts;
        TTableReadLock firstLock(first->Table());
        TTableReadLock secondLock(second->Table());
        texts
            << QString::number(first->Table()->RecordCount())
            << QString::number(second->Table()->RecordCount())
            << QString::number(
                   static_cast<TCustomChartReportItem *>(page->Items(1))->Chart()->series().size())
            << QString::number(SeriesOf<QPieSeries>(ChartOf(3)).value(0)
                                   ? SeriesOf<QPieSeries>(ChartOf(3))[0]->count()
                                   : -1)
            << QString::number(second->GridSubForm()->Core().VisibleIDs().size());
        return texts.join(u'/');
    };
    const QString before = state();
    // Three and two rows; two series, being the money curve and the today line; three slices, as a
    // sector of zero still counts while others have a value; two visible rows.
    EXPECT_EQ(before, QStringLiteral("3/2/2/3/2"));

    // Another period whose build the user cancels half way, and another
    // whose second table fails: the page shows the last build still.
    page->OnPeriodStartEdit()->SetValue(QStringLiteral("01.04.2026"));
    // Every input is changed, so anything that leaked from an abandoned build would alter the
    // string: the first number would become 5 and the number of slices 0.
    ChartSourceTable::Days = 5;
    ColouredSectors::Values = {0, 0, 0};
    FailingTable::Rows = 8;
    // The cancelled round comes first, then the failing one. Cancelling is the user's choice and
    // ends Refresh quietly, while a failure reaches the caller as an exception.
    for (const bool fail : {false, true}) {
        SCOPED_TRACE(fail);
        FailingTable::Cancel = !fail;
        FailingTable::Fail = fail;
        if (fail)
            EXPECT_THROW(page->Refresh(), Exception);
        else
            EXPECT_NO_THROW(page->Refresh());
        EXPECT_EQ(state(), before);
        EXPECT_EQ(first->Table(), shownFirst);
        EXPECT_EQ(second->Table(), shownSecond);
        EXPECT_EQ(second->GridSubForm(), shownGrid);
        // The built period is that of the data on show, not of the edits, which hold 01.04.2026 by
        // now.
        EXPECT_EQ(page->BuiltOnPeriod().Start, built.Start);
        EXPECT_EQ(page->BuiltOnPeriod().Finish, built.Finish);
        EXPECT_TRUE(page->PrintButton()->CustomEnabled());
        // The progress display has to be gone on both ways out, including the one through an
        // exception.
        EXPECT_FALSE(TProgress::Visible());
    }

    // Built through, the page shows the new rows.
    FailingTable::Fail = false;
    FailingTable::Cancel = false;
    page->Refresh();
    // The pie gives 0 and not -1: with only zeros its series stays on the chart but has no slices.
    EXPECT_EQ(state(), QStringLiteral("5/8/2/0/8"));
    EXPECT_EQ(ChartNoDataText(ChartOf(3)), QStringLiteral("Нет данных"));
    EXPECT_EQ(page->BuiltOnPeriod().Start, EncodeDate(2026, 4, 1));
    // The statics go back to their defaults, because the tests that follow in the same process
    // build from them.
    FailingTable::Rows = 2;
    FailingTable::Fail = true;
    ChartSourceTable::Days = 3;
    ColouredSectors::Values = {3, 1, 0};
}

// The day table depends on the kind of page that holds it. The plain page has to refuse with an
// exception, while TReportSubForm1 builds the same table with the same options.
TEST_F(ReportPageTest, ADayTableOnAPageOfAnotherKindStopsTheBuild)
{
    page->Initialize({}, rsfoOnPeriod);
    page->AddGrid(TableCreatorOf<TDayReportTable>());
    Show();
    EXPECT_THROW(page->Refresh(), Exception);
    TReportSubForm1 days;
    days.Initialize({}, rsfoOnPeriod);
    days.AddGrid(TableCreatorOf<TDayReportTable>());
    days.SetFormShowing(true);
    EXPECT_NO_THROW(days.Refresh());
    // With nothing chosen the page gives the empty identifier, and the build goes through with it.
    EXPECT_EQ(days.ReportFilial(), TID());
}

TEST_F(ReportPageTest, ACurveChartFollowsItsRowsInDateOrderWithTheTodayLine)
{
    page->Initialize({}, rsfoOnPeriod);
    TGridReportItem *grid = page->AddGrid(TableCreatorOf<ChartSourceTable>());
    page->AddChart(QStringLiteral("Суммы"), grid, {}, QStringLiteral("Money"), QStringLiteral("Date"));
    page->AddChart(QStringLiteral("Загрузка"), grid, {}, QStringLiteral("Percent"), QStringLiteral("Date"));
    Show();
    page->Refresh();
    QChart *money = ChartOf(1);
    const QList<QLineSeries *> curves = CurvesOf(money);
    ASSERT_EQ(curves.size(), 1);
    EXPECT_EQ(curves[0]->name(), QStringLiteral("Сумма"));
    ASSERT_EQ(curves[0]->count(), 3);
    // The row of today is the last one in the table but the first point of the curve, so the chart
    // has sorted by date: 100 today, 300 two days later.
    EXPECT_EQ(curves[0]->at(0), QPointF(ChartDateX(ChessToday), 100));
    EXPECT_EQ(curves[0]->at(2), QPointF(ChartDateX(ChessToday + 2), 300));
    // This number has equal red and blue bytes, so it reads the same in either byte order.
    EXPECT_EQ(curves[0]->pen().color(), ChartColor(0x8B008B));
    // A single curve needs no legend; the chart with seven curves in the palette test does show
    // one.
    EXPECT_FALSE(money->legend()->isVisible());
    QValueAxis *left = ChartLeftAxis(money);
    ASSERT_NE(left, nullptr);
    EXPECT_EQ(left->min(), 0);
    EXPECT_TRUE(left->labelFormat().endsWith(QStringLiteral(" ₽"))) << qPrintable(left->labelFormat());
    // The today line: from 0 to the axis' top, olive and dotted.
    QList<QLineSeries *> lines;
    // The today line is an ordinary line series and is told from the curves by its empty name.
    for (QLineSeries *line : SeriesOf<QLineSeries>(money))
        if (line->name().isEmpty())
            lines << line;
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0]->at(0), QPointF(ChartDateX(ChessToday), 0));
    // The line ends at the axis maximum itself, not at the largest value, so it crosses the whole
    // plot even when the top was rounded up.
    EXPECT_EQ(lines[0]->at(1), QPointF(ChartDateX(ChessToday), left->max()));
    EXPECT_GE(left->max(), 300);
    EXPECT_EQ(lines[0]->pen().style(), Qt::DotLine);
    EXPECT_EQ(lines[0]->pen().color(), ChartColor(ChartTodayLineColor));

    QValueAxis *percent = ChartLeftAxis(ChartOf(2));
    ASSERT_NE(percent, nullptr);
    EXPECT_EQ(percent->min(), 0);
    // The values reach only 60, yet the axis runs to 100: a percent axis has that as its least
    // top.
    EXPECT_EQ(percent->max(), 100);
    EXPECT_TRUE(percent->labelFormat().contains(u'%'));

    // The labels as drawn keep the currency sign and the percent sign as
    // written (a printf format turned "₽" into "?" and needed "%%").
    const QStringList moneyTexts = DrawnTextsOf(1);
    EXPECT_TRUE(moneyTexts.contains(QStringLiteral("0 ₽"))) << qPrintable(moneyTexts.join(u'|'));
    // No drawn text at all may hold a question mark, whichever axis or title it belongs to.
    EXPECT_TRUE(std::none_of(moneyTexts.begin(), moneyTexts.end(),
                             [](const QString &text) { return text.contains(u'?'); }))
        << qPrintable(moneyTexts.join(u'|'));
    const QStringList percentTexts = DrawnTextsOf(2);
    EXPECT_TRUE(percentTexts.contains(QStringLiteral("100 %"))) << qPrintable(percentTexts.join(u'|'));
    EXPECT_FALSE(percentTexts.contains(QStringLiteral("100 %%")));
}

TEST_F(ReportPageTest, PalettesStartAgainAfterFourBarsAndSixCurves)
{
    page->Initialize({}, rsfoOnPeriod);
    TGridReportItem *grid = page->AddGrid(TableCreatorOf<ChartSourceTable>());
    QStringList fields;
    for (int i = 1; i <= 7; ++i)
        fields << QStringLiteral("Count%1").arg(i);
    // One caption is given for seven fields. The first curve takes it and the others fall back to
    // the captions of their fields, so the second is called "Число 2".
    page->AddChart(QStringLiteral("Кривые"), grid, {}, {QStringLiteral("Первое")}, fields,
                   QStringLiteral("Date"));
    page->AddChart(QStringLiteral("Столбцы"), grid, crioBars, {}, fields.mid(0, 5),
                   QStringLiteral("Date"));
    Show();
    page->Refresh();
    const QList<QLineSeries *> curves = CurvesOf(ChartOf(1));
    ASSERT_EQ(curves.size(), 7);
    EXPECT_EQ(curves[0]->name(), QStringLiteral("Первое"));
    EXPECT_EQ(curves[1]->name(), QStringLiteral("Число 2"));
    // The curve palette has six colours, so the seventh curve, index 6, takes the colour of index
    // 0 again, while index 5 still has one of its own.
    EXPECT_EQ(curves[6]->pen().color(), curves[0]->pen().color());
    EXPECT_NE(curves[5]->pen().color(), curves[0]->pen().color());
    EXPECT_TRUE(ChartOf(1)->legend()->isVisible());
    const QList<QBarSeries *> bars = SeriesOf<QBarSeries>(ChartOf(2));
    ASSERT_EQ(bars.size(), 1);
    const QList<QBarSet *> sets = bars[0]->barSets();
    ASSERT_EQ(sets.size(), 5);
    EXPECT_EQ(BarSetColor(sets[0]), ChartColor(ChartBarPaletteColor(0)));
    // The bar palette has four colours, so the fifth set, index 4, starts it again.
    EXPECT_EQ(BarSetColor(sets[4]), BarSetColor(sets[0]));
    EXPECT_NE(BarSetColor(sets[3]), BarSetColor(sets[0]));
    ASSERT_EQ(sets[0]->count(), 3);
    EXPECT_EQ(sets[0]->at(0), 1);
    // The second field on the third day, 3 * 2; together with the check above it shows that fields
    // become sets and days become places.
    EXPECT_EQ(sets[1]->at(2), 6);
}

TEST_F(ReportPageTest, BarsTakeTheSectorColoursAndPiesTheirShares)
{
    page->Initialize({}, rsfoOnPeriod);
    // These items compute their own data, so no grid comes first and the bar chart is item 0, the
    // pie item 1.
    page->AddBar(QStringLiteral("Столбцы"), SectorCalculatorClassOf<ColouredSectors>());
    page->AddPie(QStringLiteral("Доли"), SectorCalculatorClassOf<ColouredSectors>());
    Show();
    ColouredSectors::Values = {3, 1, 0};
    page->Refresh();
    const QList<QStackedBarSeries *> bars = SeriesOf<QStackedBarSeries>(ChartOf(0));
    ASSERT_EQ(bars.size(), 1);
    ASSERT_EQ(bars[0]->barSets().size(), 3);
    EXPECT_EQ(BarSetColor(bars[0]->barSets()[0]), ChartColor(ChartDefaultBarColor));
    EXPECT_EQ(BarSetColor(bars[0]->barSets()[0]), QColor(0x44, 0x66, 0xA3));
    EXPECT_EQ(BarSetColor(bars[0]->barSets()[1]), QColor(Qt::red));
    // Each sector is a set of its own, with its value at its own index and 0 at the others. That
    // lets every bar have its own colour while all of them stand in one stacked series.
    EXPECT_EQ(bars[0]->barSets()[1]->at(1), 1);
    EXPECT_EQ(bars[0]->barSets()[1]->at(0), 0);
    // Small counts: one label per whole number, none repeated.
    QStringList numbers;
    // Only texts that parse as whole numbers are collected, which leaves out the sector names and
    // would leave out a label such as 0.5.
    for (const QString &text : DrawnTextsOf(0)) {
        bool number = false;
        text.toInt(&number);
        if (number)
            numbers << text;
    }
    EXPECT_EQ(numbers.size(), QSet<QString>(numbers.begin(), numbers.end()).size())
        << qPrintable(numbers.join(u'|'));
    EXPECT_TRUE(numbers.contains(QStringLiteral("2")) && numbers.contains(QStringLiteral("3")))
        << qPrintable(numbers.join(u'|'));
    const QList<QPieSeries *> pies = SeriesOf<QPieSeries>(ChartOf(1));
    ASSERT_EQ(pies.size(), 1);
    QStringList labels;
    for (QPieSlice *slice : pies[0]->slices())
        labels << slice->label();
    // The shares are taken from the total of 4: 3 gives 75% and 1 gives 25%. The sector without a
    // name starts with its number, with no stray dash, and the zero sector keeps its slice.
    EXPECT_EQ(labels, (QStringList{"Первый – 3 – 75%", "1 – 25%", "Третий – 0 – 0%"}));
    EXPECT_EQ(pies[0]->slices()[1]->color(), QColor(Qt::red));

    // Only zeros: the bars and the pie say there is nothing, as an empty
    // chart does, rather than an axis from 0 to 1 without a bar.
    ColouredSectors::Values = {0, 0, 0};
    page->Refresh();
    const QList<QPieSeries *> empty = SeriesOf<QPieSeries>(ChartOf(1));
    ASSERT_EQ(empty.size(), 1);
    EXPECT_EQ(empty[0]->count(), 0);
    EXPECT_EQ(ChartNoDataText(ChartOf(1)), QStringLiteral("Нет данных"));
    EXPECT_EQ(ChartNoDataText(ChartOf(0)), QStringLiteral("Нет данных"));
    // A value again: the text goes.
    ColouredSectors::Values = {3, 1, 0};
    page->Refresh();
    EXPECT_EQ(ChartNoDataText(ChartOf(0)), QString());
    EXPECT_EQ(ChartNoDataText(ChartOf(1)), QString());
}

TEST_F(ReportPageTest, ChartsReadAtAnyLengthAndSayWhenTheyAreEmpty)
{
    page->Initialize({}, rsfoOnPeriod);
    TGridReportItem *grid = page->AddGrid(TableCreatorOf<ChartSourceTable>());
    page->AddChart(QStringLiteral("Столбцы"), grid, crioBars, QStringLiteral("Money"),
                   QStringLiteral("Date"));
    page->AddChart(QStringLiteral("Кривая"), grid, {}, QStringLiteral("Percent"),
                   QStringLiteral("Date"));
    Show();
    // A year and more by day.
    ChartSourceTable::Days = 400;
    page->Refresh();
    // Reading the texts also shows the tab and lets the chart lay itself out, so it must come
    // before the plot area is measured below.
    const QStringList texts = DrawnTextsOf(1);
    QChart *bars = ChartOf(1);
    auto *axis = qobject_cast<QCategoryAxis *>(bars->axes(Qt::Horizontal).value(0));
    ASSERT_NE(axis, nullptr);
    const QStringList labels = ChartIndexAxisLabels(axis);
    // As many dates as fit the plot's width, each whole, none cut.
    const qreal room = bars->plotArea().width();
    const QFontMetricsF metrics(axis->labelsFont());
    // Dates are written with ten characters, so the width of this sample stands for any label.
    // Zeros serve as the pattern because digits usually share one width.
    const qreal each = metrics.horizontalAdvance(QStringLiteral("00.00.0000"));
    EXPECT_GT(labels.size(), 3);
    EXPECT_LT(labels.size(), 400);
    EXPECT_LE(labels.size() * each, room);
    for (const QString &label : labels)
        EXPECT_EQ(label.size(), 10) << label.toStdString();
    // The character 0x2026 is the ellipsis that a chart puts at the end of a label it had to
    // shorten.
    EXPECT_TRUE(std::none_of(texts.begin(), texts.end(), [](const QString &text) {
        return text.contains(QChar(0x2026));
    })) << qPrintable(texts.join(u'|'));
    // A narrower chart shows fewer.
    page->resize(450, 600);
    QApplication::processEvents();
    // The axis pointer from before the resize is used again: the chart relabels the axis it has
    // instead of making another.
    const QStringList narrow = ChartIndexAxisLabels(axis);
    EXPECT_LT(narrow.size(), labels.size());
    EXPECT_LE(narrow.size() * each, bars->plotArea().width());
    page->resize(900, 600);
    // Every bar stands: a set of the 400 values.
    const QList<QBarSeries *> series = SeriesOf<QBarSeries>(bars);
    ASSERT_EQ(series.size(), 1);
    EXPECT_EQ(series[0]->barSets().value(0)->count(), 400);
    // The values from 0 to a rounded top, digits grouped, the currency after.
    QValueAxis *left = ChartLeftAxis(bars);
    ASSERT_NE(left, nullptr);
    EXPECT_EQ(left->min(), 0);
    EXPECT_EQ(left->max(), 40000);
    // The sign between the thousands may be a plain, a no-break or a narrow no-break space,
    // depending on the locale data, so all three are accepted.
    const QRegularExpression grouped(QStringLiteral("^40[\\s\\x{00A0}\\x{202F}]000 ₽$"));
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [&](const QString &text) {
        return grouped.match(text).hasMatch();
    })) << qPrintable(texts.join(u'|'));
    // A percent above 100 widens its axis rather than cutting the curve.
    QValueAxis *percent = ChartLeftAxis(ChartOf(2));
    ASSERT_NE(percent, nullptr);
    int top = 0;
    {
        auto *source = static_cast<ChartSourceTable *>(grid->Table());
        TTableReadLock lock(source);
        // The largest percent is read from the table itself: 399 * 30 = 11970 for the last of the
        // 400 days. The lock covers the whole walk.
        for (source->First(); !source->Eof(); source->Next())
            top = std::max(top, source->Percent->Value());
    }
    EXPECT_GT(top, 100);
    EXPECT_GE(percent->max(), top);
    // The widened top is rounded to a multiple of 20, so the labels stay round numbers.
    EXPECT_EQ(int(percent->max()) % 20, 0);
    EXPECT_EQ(ChartNoDataText(bars), QString());

    // No rows: both charts say so; and rows whose every value is 0, too.
    ChartSourceTable::Days = 0;
    page->Refresh();
    EXPECT_EQ(ChartNoDataText(ChartOf(1)), QStringLiteral("Нет данных"));
    EXPECT_EQ(ChartNoDataText(ChartOf(2)), QStringLiteral("Нет данных"));
    ChartSourceTable::Days = 3;
    ChartSourceTable::Zero = true;
    page->Refresh();
    // The switch is read only while the table builds, so it can be put back before the checks.
    ChartSourceTable::Zero = false;
    EXPECT_EQ(ChartNoDataText(ChartOf(1)), QStringLiteral("Нет данных"));
    EXPECT_EQ(ChartNoDataText(ChartOf(2)), QStringLiteral("Нет данных"));
}

// Over bars by day the today line stands at the edge between yesterday's
// place and today's, crossing no bar, however many sets stand side by side.
TEST_F(ReportPageTest, TheTodayLineOverBarsStandsBetweenTheDays)
{
    page->Initialize({}, rsfoOnPeriod);
    TGridReportItem *grid = page->AddGrid(TableCreatorOf<ChartSourceTable>());
    page->AddChart(QStringLiteral("Один"), grid, crioBars, QStringLiteral("Money"),
                   QStringLiteral("Date"));
    page->AddChart(QStringLiteral("Три"), grid, crioBars, {},
                   {QStringLiteral("Count1"), QStringLiteral("Count2"), QStringLiteral("Count3")},
                   QStringLiteral("Date"));
    Show();
    // Today is the third of five days.
    ChartSourceTable::From = -2;
    ChartSourceTable::Days = 5;
    page->Refresh();
    // The statics are put back before the checks, as a failing ASSERT leaves the test at once and
    // would pass the shifted dates on to the next one.
    ChartSourceTable::From = 0;
    ChartSourceTable::Days = 3;
    for (int item : {1, 2}) {
        QChart *chart = ChartOf(item);
        QList<QLineSeries *> lines = SeriesOf<QLineSeries>(chart);
        ASSERT_EQ(lines.size(), 1) << item;
        const qreal x = lines[0]->at(0).x();
        // The bars stand at the indexes 0 to 4 and today is index 2, so the edge between yesterday
        // and today is (1 + 2) / 2 = 1.5.
        EXPECT_EQ(x, 1.5) << item;
        EXPECT_EQ(lines[0]->at(1).x(), x) << item;
        const QList<QBarSeries *> bars = SeriesOf<QBarSeries>(chart);
        ASSERT_EQ(bars.size(), 1) << item;
        ASSERT_EQ(bars[0]->barSets().value(0)->count(), 5);
        // The sets of a day share the day's bar width around its index.
        const qreal half = bars[0]->barWidth() / 2;
        // A bar covers its day's index plus and minus half the width. The line at 1.5 touches
        // neither neighbour as long as the width is at most 1.
        for (int day = 0; day < 5; ++day)
            EXPECT_TRUE(x <= day - half || x >= day + half) << item << " " << day;
    }
}

TEST(ReportChartSteps, AboutFiveWholeStepsUpToTheTop)
{
    // A fifth of the top is rounded up to a round whole step: 6 gives 1.2 and so 2, 12.5 gives 2.5
    // and so 5, 40 gives 8 and so 10, while 125000 gives exactly 25000. Tops of 0 and 0.5 still
    // get 1, so the step is never zero or a fraction.
    const std::pair<qreal, qreal> cases[] = {{0, 1},    {3, 1},   {5, 1},     {6, 2},
                                             {12.5, 5}, {40, 10}, {125000, 25000}, {0.5, 1}};
    for (const auto &[top, step] : cases)
        EXPECT_EQ(ChartTickStep(top), step) << top;
}

TEST(ReportPieLabels, SharesRoundToTwoDecimalsHalvesAwayFromZero)
{
    // 1 of 160 is exactly 0.625%, a true half at the third decimal. Rounding halves to the even
    // digit would give 0,62 instead.
    EXPECT_EQ(PieSliceLabel(QStringLiteral("А"), 1, 160), QStringLiteral("А – 1 – 0,63%"));
    EXPECT_EQ(PieSliceLabel(QStringLiteral("Б"), 1, 3), QStringLiteral("Б – 1 – 33,33%"));
    // Trailing zeros are dropped, so a quarter is 25% and not 25,00%, and numbers take a decimal
    // comma. An empty name leaves out its dash as well.
    EXPECT_EQ(PieSliceLabel(QString(), 2.5, 10), QStringLiteral("2,5 – 25%"));
}

} // namespace

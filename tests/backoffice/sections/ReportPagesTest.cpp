// The report pages in the main window on a fresh demo database: every page
// under "Отчеты" opens from the section tree, builds, shows a tab per item
// and drills down from its counts into the orders section; the pictures
// show every tab built.
#include "ReportPagesFixture.h"

#include "controls/widgets/baChromeTabs.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/storage/unTlmAtomicSave.h"
#include "engine/tables/unTableLinks.h"
#include "engine/tables/unTlmTableLocks.h"
#include "forms/grid/unGridColumns.h"
#include "forms/grid/unGridCore.h"
#include "forms/grid/unGridHitTest.h"
#include "forms/grid/unGridModel.h"
#include "forms/grid/unGridSubForm.h"
#include "forms/grid/unGridTreeView.h"
#include "forms/reports/unReportView.h"
#include "matrix/chessboard/unOrdersView.h"
#include "orders/tables/unOrderLinesTables.h"
#include "orders/tables/unOrdersTable.h"
#include "orders/tables/unServicesTables.h"
#include "reports/unItemReports.h"
#include "reports/unServiceReports.h"
#include "shell/sheets/unTreeSheetSubForm.h"

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QHeaderView>

#include <gtest/gtest.h>

namespace
{

TEST_F(ReportPages, EveryPageStandsUnderReportsAndBuildsItsTabs)
{
    // Checked before the walk, because the loop below reads its first child without testing for
    // null.
    TViewNode *reports = Window.ViewsContainer()->FindNode(QStringLiteral("Отчеты"));
    ASSERT_NE(reports, nullptr);
    QStringList captions;
    // Goes through the direct children only; pages nested deeper would not be collected.
    for (TNode *sub = reports->FirstSub(); sub; sub = sub->NextSibling())
        captions << static_cast<TViewNode *>(sub)->Item()->Caption();
    // Looks for each caption separately, so further pages under the node and a different order are
    // accepted. The joined list in the message shows what was found instead.
    for (const char16_t *caption : {u"Сегодня", u"Общее по дням", u"Заказы", u"Позиции",
                                    u"Услуги и товары"})
        EXPECT_TRUE(captions.contains(QString::fromUtf16(caption))) << captions.join(u',').toStdString();
    TReportSubForm *days = Build(QStringLiteral("Общее по дням"));
    ASSERT_NE(days, nullptr);
    EXPECT_EQ(TabTexts(days), (QStringList{"Параметры построения отчета",
                                           "Заселение апартаментов и поступление средств",
                                           "Процент загрузки", "Сводка на месяц"}));
    // Build does not choose a tab itself, so index 1 shows that the refresh moved the page from
    // its parameters to the first result.
    EXPECT_EQ(days->Tabs()->currentIndex(), 1);
    EXPECT_TRUE(days->PrintButton()->CustomEnabled());
    // Item 1 stands on tab 2, "Процент загрузки", because the parameters tab has no item. A chart
    // without series would mean the build drew nothing.
    auto *chart = static_cast<TChartReportItem *>(days->Items(1));
    EXPECT_FALSE(chart->Chart()->series().isEmpty());
    TReportSubForm *orders = Build(QStringLiteral("Заказы"));
    ASSERT_NE(orders, nullptr);
    EXPECT_EQ(TabTexts(orders),
              (QStringList{"Параметры построения отчета", "Расчет в заказах", "Аннулированные"}));
}

TEST_F(ReportPages, CountsOfItemsAndServicesOpenTheirOrders)
{
    // Uses the whole data range, so that a row with orders can be found whatever the default
    // period covers.
    TReportSubForm *items = Build(QStringLiteral("Позиции"), true);
    ASSERT_NE(items, nullptr);
    auto *grid = static_cast<TGridReportItem *>(items->Items(0));
    auto *table = static_cast<TCustomItemReportTable *>(grid->Table());
    TIDs ids;
    // On success ids holds at least one order, which the sale added further down relies on when it
    // takes the first.
    ASSERT_TRUE(FocusRowWithRefs(grid->GridSubForm(), table->OrderIDs(), ids));
    // Remembers the form in front, because a drill-down is recognised by another form becoming
    // active.
    QWidget *before = Window.ActiveTabForm()->Form();
    grid->GridSubForm()->Core().OnCellDblClick(&grid->GridSubForm()->Core(), table->OrdersCount());
    QApplication::processEvents();
    ASSERT_NE(Window.ActiveTabForm()->Form(), before);
    // ActiveGridIDs waits before reading, since the opened grid may not be filled as soon as its
    // tab appears.
    TIDs shown = ActiveGridIDs();
    std::sort(shown.begin(), shown.end());
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(shown, ids);

    // A breakfast sold with the first of those orders.
    auto *lines = static_cast<TOrderServicesTable *>(OrderServicesTable);
    // The service and the order line are written in one transaction. The service is posted first
    // because the line stores its id, and ids was sorted above, so the line goes to the order with
    // the lowest id.
    RunAtomicTransaction(Window.DataBase(), etpNormal, [&] {
        const TID breakfast = AppendPosted(ServicesTable, [&] {
            ServicesTable->NameField()->SetAsVariant(TVariant(QStringLiteral("Завтрак")));
        });
        AppendPosted(lines, [&] {
            lines->Order()->SetValue(ids.first());
            lines->Service()->SetValue(breakfast);
            lines->Count()->SetValue(2);
            lines->Summ()->SetValue(TMoney::FromInt(600));
        });
    });
    // Built after the sale, so that the refresh inside Build reads the new line and at least one
    // service has an order behind it.
    TReportSubForm *services = Build(QStringLiteral("Услуги и товары"), true);
    ASSERT_NE(services, nullptr);
    auto *serviceGrid = static_cast<TGridReportItem *>(services->Items(0));
    auto *serviceTable = static_cast<TCustomServiceReportTable *>(serviceGrid->Table());
    // Replaces the item page's ids with those of the first service row that has orders. That row
    // need not be the breakfast, so the check below relies on the row's own ids and not on the new
    // sale.
    ASSERT_TRUE(FocusRowWithRefs(serviceGrid->GridSubForm(), serviceTable->OrderIDs(), ids));
    // Another column does nothing; the count opens the orders.
    before = Window.ActiveTabForm()->Form();
    serviceGrid->GridSubForm()->Core().OnCellDblClick(&serviceGrid->GridSubForm()->Core(),
                                                      serviceTable->Price());
    EXPECT_EQ(Window.ActiveTabForm()->Form(), before);
    // The row focused before is still the focused one, as the price column opened nothing, so this
    // opens the orders of the same service.
    serviceGrid->GridSubForm()->Core().OnCellDblClick(&serviceGrid->GridSubForm()->Core(),
                                                      serviceTable->OrderCount());
    QApplication::processEvents();
    ASSERT_NE(Window.ActiveTabForm()->Form(), before);
    shown = ActiveGridIDs();
    std::sort(shown.begin(), shown.end());
    // Has to be sorted again, because the earlier sort was of the item page's ids and the list has
    // been refilled since.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(shown, ids);
}

TEST_F(ReportPages, TabAndColumnCaptionsAreReadWhole)
{
    // The pages are built on the whole data range, and each is checked in two passes: first its
    // tabs, then the column headers of its grids.
    for (const char16_t *caption : {u"Сегодня", u"Общее по дням", u"Заказы", u"Позиции",
                                    u"Услуги и товары"}) {
        TReportSubForm *page = Build(QString::fromUtf16(caption), true);
        ASSERT_NE(page, nullptr);
        for (int tab = 0; tab < page->Tabs()->count(); ++tab) {
            // Makes the tab current and lets pending events run, so the caption is checked with
            // the tab bar laid out for that selection.
            page->Tabs()->setCurrentIndex(tab);
            QApplication::processEvents();
            EXPECT_FALSE(page->Tabs()->TabCaptionCut(tab))
                << page->Tabs()->tabText(tab).toStdString();
            // Every tab, a chart's too, has its picture.
            EXPECT_GE(page->Tabs()->TabImageIndex(tab), 0) << page->Tabs()->tabText(tab).toStdString();
        }
        for (int i = 0; i < page->ItemCount(); ++i) {
            // Charts fail this cast and are skipped, since they have no columns to measure.
            auto *grid = dynamic_cast<TGridReportItem *>(page->Items(i));
            if (!grid)
                continue;
            TGridTreeView *view = grid->GridSubForm()->TreeList();
            TGridModel &model = grid->GridSubForm()->Core().Model();
            // Text is measured in the header's own font, because the width a caption takes depends
            // on it.
            const QFontMetrics header(view->header()->font());
            for (int c = 0; c < model.ColumnCount(); ++c) {
                const TGridColumn *column = model.Columns(c);
                // A hidden column has no header to read. The index c still counts it, as model and
                // view share the same column numbers.
                if (!column->Visible)
                    continue;
                const QTreeView *shown = view;
                // Columns of band 1 are shown by the separate fixed view when the grid has one, so
                // their width must be read there and not from the main view.
                if (column->Band == 1 && view->FixedView())
                    shown = view->FixedView();
                // The label's margins, the sort mark and the filter button.
                EXPECT_GE(shown->columnWidth(c), header.horizontalAdvance(column->Header) + 8 + 22 +
                                                    GridHeaderButtonWidth)
                    << column->Header.toStdString();
            }
        }
    }
}

TEST_F(ReportPages, EveryGridsFooterSumsItsShownRowsWithAPeriodSet)
{
    // Every page under "Отчеты" built for its default period (this month,
    // or today for a page of a date), each grid shown on its tab: the footer
    // under a column reads the sum (or the average) of the rows the grid
    // shows, taken from their values.
    TViewNode *reports = Window.ViewsContainer()->FindNode(QStringLiteral("Отчеты"));
    ASSERT_NE(reports, nullptr);
    // The captions are gathered before the first page opens, so building pages does not happen in
    // the middle of the walk over the tree.
    QStringList captions;
    for (TNode *sub = reports->FirstSub(); sub; sub = sub->NextSibling())
        captions << static_cast<TViewNode *>(sub)->Item()->Caption();
    // Counts the footers compared and those with a total other than zero. Grids and columns are
    // skipped below for several reasons, and these counts show that enough of them were really
    // checked.
    int columns = 0, filled = 0;
    for (const QString &caption : captions) {
        // The files' pages need a store the demo has not.
        if (caption.contains(QStringLiteral("файлов")))
            continue;
        TReportSubForm *page = Build(caption);
        ASSERT_NE(page, nullptr);
        for (int i = 0; i < page->ItemCount(); ++i) {
            // Only grids have footers, so charts are passed over, but i still counts them to keep
            // items and tabs in step.
            auto *item = dynamic_cast<TGridReportItem *>(page->Items(i));
            if (!item)
                continue;
            // Item i stands on tab i + 1, after the parameters tab. The tab has to be current
            // first, because a widget on a tab that is not shown reports itself as not visible and
            // the footer check below would skip the grid.
            page->Tabs()->setCurrentIndex(i + 1);
            Pump(100);
            TGridCore &core = item->GridSubForm()->Core();
            TGridFooter *footer = item->GridSubForm()->Footer();
            TTlmTable *table = core.Table();
            if (!footer || !footer->isVisible())
                continue;
            // Takes the ids the grid shows and not the table's records, so a record the grid
            // leaves out does not enter the expected sum.
            const TIDs shown = core.VisibleIDs();
            // Held for the whole column loop, because Locate moves the table's current record and
            // the fields are read from it.
            TTableReadLock lock(table);
            for (int c = 0; c < core.Model().ColumnCount(); ++c) {
                TGridColumn *column = core.Model().Columns(c);
                TTlmField *field = column->Data.Field;
                // Leaves columns that are visible, have a summary of some kind and are bound to a
                // field the values can be read from.
                if (!column->Visible || !column->Data.SummaryItem ||
                    column->Data.SummaryItem->Kind == gskNone || !field)
                    continue;
                // Adds page, grid and column to a failure message, as the checks inside the loops
                // would otherwise not tell which footer differs.
                SCOPED_TRACE(QString(caption + u'/' + item->Caption() + u'/' + column->Header)
                                 .toStdString());
                TMoney money;
                double number = 0;
                int count = 0;
                for (const TID &id : shown) {
                    // Makes the row current, which is what the field's value is then read from. A
                    // shown id that the table does not have ends the test.
                    ASSERT_TRUE(table->Locate(id));
                    const TVariant value = field->AsVariant();
                    // Empty values count neither in the sum nor in the number of rows. Values of
                    // 10, null and 20 give a sum of 30 and a count of 2, so an average is taken
                    // over the filled rows only.
                    if (value.IsNull())
                        continue;
                    ++count;
                    // Money is added up as TMoney and other values as double, so one of the two
                    // totals stays at zero for a column whose values share a type.
                    if (value.Type() == TVarType::Money)
                        money += value.AsMoney();
                    else
                        number += value.ToFloat();
                }
                // Decided by the field's class and not by the values read, so a money column with
                // no filled rows still gets the money form of the footer text.
                const bool isMoney = dynamic_cast<TTlmCurrencyField *>(field) != nullptr;
                const QString expected = isMoney ? FooterMoneyText(*column, money, count)
                                                 : FooterSummaryText(*column, number, count);
                EXPECT_EQ(footer->Text(c), expected);
                ++columns;
                // Either total may be the one in use. A column whose sum comes to zero is still
                // compared, but does not count as filled.
                if (money != TMoney() || number != 0)
                    ++filled;
            }
        }
    }
    // The demo's month has money, stays and counts in most of them.
    EXPECT_GT(columns, 60);
    EXPECT_GT(filled, 30);
}

TEST_F(ReportPages, Pictures)
{
    // These pages are built for their default period, and the second part of each pair is the
    // start of the picture's file name.
    const QList<QPair<QString, QString>> pages = {
        {QStringLiteral("Сегодня"), QStringLiteral("report_today")},
        {QStringLiteral("Общее по дням"), QStringLiteral("report_days")},
        {QStringLiteral("Заказы"), QStringLiteral("report_orders")},
        {QStringLiteral("Позиции"), QStringLiteral("report_items")},
        {QStringLiteral("Услуги и товары"), QStringLiteral("report_services")}};
    for (const auto &[caption, name] : pages) {
        TReportSubForm *page = Build(caption);
        ASSERT_NE(page, nullptr);
        // Tab 0 is included, so the parameters are pictured too. "Общее по дням" with its four
        // tabs gives report_days_0 to report_days_3.
        for (int tab = 0; tab < page->Tabs()->count(); ++tab) {
            page->Tabs()->setCurrentIndex(tab);
            // Lets the newly chosen tab be laid out and painted before the window is saved;
            // otherwise the picture could still show the previous one.
            QApplication::processEvents();
            Shots.Save(&Window, QStringLiteral("%1_%2").arg(name).arg(tab));
        }
    }
}

} // namespace

// The order report pages in the main window on the demo database:
// "Промокоды", "Агенты", "Клиенты" and "Раскладка по заказам" stand under
// "Отчеты", build their tabs, and the counts of promo codes and agents open
// their orders.
#include "ReportPagesFixture.h"

#include "base/process/cuLog.h"
#include "forms/reports/unSectionReportViews.h"
#include "reports/unOrderTotalsReports.h"
#include "shell/unFieldRows.h"

#include <QChart>

#include <gtest/gtest.h>

namespace
{

using ReportPagesSections = ReportPages;

// The alias gives these tests a suite name of their own while they run on the plain ReportPages
// fixture with its default registration.
TEST_F(ReportPagesSections, OrderTotalsPagesBuildAndOpenTheirOrders)
{
    // The second argument chooses "Все данные" before the page is refreshed, so the rows do not
    // depend on which orders fall in the default period.
    TReportSubForm *agents = Build(QStringLiteral("Агенты"), true);
    ASSERT_NE(agents, nullptr);
    EXPECT_EQ(TabTexts(agents), (QStringList{"Параметры построения отчета", "Агенты",
                                             "Число заказов", "Стоимость заказов"}));
    auto *grid = static_cast<TGridReportItem *>(agents->Items(0));
    auto *table = static_cast<TPromouterReportTable *>(grid->Table());
    TIDs ids;
    // Finds the first row with orders behind it and copies their ids out, so they can be compared
    // after the focus has moved to another tab.
    ASSERT_TRUE(FocusRowWithRefs(grid->GridSubForm(), table->OrderIDs(), ids));
    // Only the count column drills down. A null result means the active form stayed the same, so
    // the report page is still in front for the next double-click.
    EXPECT_EQ(DoubleClick(grid->GridSubForm(), table->OrdersPrice()), nullptr);
    ASSERT_NE(DoubleClick(grid->GridSubForm(), table->OrderCount()), nullptr);
    EXPECT_EQ(Sorted(ActiveGridIDs()), Sorted(ids));
    // The demo's orders name no agent.
    EXPECT_EQ(Window.ActiveTabForm()->Caption(), QStringLiteral("Заказы без агента"));
    // Item 1 is the chart on tab 2, "Число заказов". It must have one sector for each row of the
    // agents grid, whose table is read here again although the orders tab is now in front.
    auto *pie = static_cast<TPieReportItem *>(agents->Items(1));
    EXPECT_EQ(pie->SectorCalculator()->Count(), table->RecordCount());

    TReportSubForm *codes = Build(QStringLiteral("Промокоды"), true);
    ASSERT_NE(codes, nullptr);
    EXPECT_EQ(TabTexts(codes), (QStringList{"Параметры построения отчета", "Промокоды"}));
    // The cast is unchecked and relies on the promo code page being this class. It is needed to
    // reach the row for cancelled orders.
    auto *page = static_cast<TOrderTotalsReportSubForm *>(codes);
    ASSERT_NE(page->IncludeCancelledRow(), nullptr);

    TReportSubForm *clients = Build(QStringLiteral("Клиенты"), true);
    ASSERT_NE(clients, nullptr);
    // Only the presence of these four tabs is checked, so the page may have others and their order
    // is free.
    const QStringList tabs = TabTexts(clients);
    for (const char16_t *tab : {u"Каждый клиент", u"Пол", u"Возраст", u"Возвратные клиенты"})
        EXPECT_TRUE(tabs.contains(QString::fromUtf16(tab))) << tabs.join(u',').toStdString();
    // The item is taken from the end by count, so items added before it do not shift the check.
    // The cast needs the last item to be a sector report.
    auto *back = static_cast<TCustomSectorReportItem *>(clients->Items(clients->ItemCount() - 1));
    double sum = 0;
    for (double value : back->SectorCalculator()->Values())
        sum += value;
    // The sectors must split the clients of the first grid without loss or overlap: sectors of 3
    // and 7, for example, need a grid of 10 rows. Comparing doubles exactly works here as long as
    // the values are whole counts.
    EXPECT_EQ(sum, static_cast<TGridReportItem *>(clients->Items(0))->Table()->RecordCount());
}

TEST_F(ReportPagesSections, OrdersLayoutShowsAColumnGroupPerService)
{
    TReportSubForm *layout = Build(QStringLiteral("Раскладка по заказам"), true);
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(TabTexts(layout), (QStringList{"Параметры построения отчета", "Раскладка по заказам"}));
    auto *page = static_cast<TOrderMatrixReportSubForm *>(layout);
    ASSERT_NE(page->PaymentsFromPeriodOnlyRow(), nullptr);
    auto *table = static_cast<TOrderMatrixReportTable *>(
        static_cast<TGridReportItem *>(layout->Items(0))->Table());
    EXPECT_GT(table->RecordCount(), 0);
    // The table has a fixed number of service columns, and only as many as there are services are
    // in use. With 3 services, columns 0 to 2 must be visible and those from 3 on hidden; with
    // more services than columns, none may be hidden.
    const int shown = std::min<int>(TOrderMatrixReportTable::MaxServiceColumns,
                                    int(table->Services().size()));
    for (int column = 0; column < TOrderMatrixReportTable::MaxServiceColumns; ++column)
        EXPECT_EQ(table->ServiceSumm(column)->Options().Contains(foHidden), column >= shown)
            << column;
}

TEST_F(ReportPagesSections, FilesPagesStandUnderReportsAndBuild)
{
    TReportSubForm *counts = Build(QStringLiteral("Добавления файлов по датам"), true);
    ASSERT_NE(counts, nullptr);
    EXPECT_EQ(TabTexts(counts), (QStringList{"Параметры построения отчета", "Файлы на дату",
                                             "Количество"}));
    // The demo has no file store: building says so, with where to set one,
    // and the page stays usable.
    const QString noStore = QStringLiteral(
        "Не задан файловый сервер. Укажите его в окне «Администрирование базы данных» на вкладке "
        "«Файлы» («Использовать внешний файловый сервер»).");
    // Declared outside the try block because Build throws before it can return the page, so the
    // pointer has to be found afterwards.
    TReportSubForm *existence = nullptr;
    try {
        Build(QStringLiteral("Существование файлов"));
        // Reached only when Build does not throw. Without this line a build that went through
        // would pass unnoticed.
        ADD_FAILURE() << "the build found a store";
    } catch (const std::exception &E) {
        EXPECT_EQ(ExceptionText(E), noStore);
    }
    // The page stays open after the exception, so it is looked up as Build does it: first as the
    // tab's own form, then as the active form inside a tree sheet.
    existence = dynamic_cast<TReportSubForm *>(Window.ActiveTabForm()->Form());
    if (auto *tree = dynamic_cast<TTreeSheetSubForm *>(Window.ActiveTabForm()->Form()); !existence && tree)
        existence = dynamic_cast<TReportSubForm *>(tree->ActiveForm());
    ASSERT_NE(existence, nullptr);
    EXPECT_EQ(TabTexts(existence), (QStringList{"Параметры построения отчета", "Файлы"}));
    // The page's own button: the user reads it in a box, and the window
    // runs on with the page as it was.
    Boxes.Texts.clear();
    // Texts was cleared just before, so the list compared below holds only what this click showed:
    // exactly one box with the same message. Unlike the direct call in Build, the click lets no
    // exception through to the test.
    existence->RefreshButton()->Click();
    QApplication::processEvents();
    EXPECT_EQ(Boxes.Texts, QStringList{noStore});
    EXPECT_EQ(Window.AppMode(), amWorking);
    // Tab 0 holds the parameters, so a failed build must not move the user to an empty result tab.
    EXPECT_EQ(existence->Tabs()->currentIndex(), 0);
    auto *grid = static_cast<TGridReportItem *>(existence->Items(0))->GridSubForm();
    // The commands are read from the grid although nothing was built, which shows they do not
    // depend on a successful build.
    QStringList commands;
    for (const auto &command : grid->Core().Commands())
        commands << command.Caption;
    for (const char16_t *caption : {u"Создать записи", u"Удалить записи", u"Удалить файлы"})
        EXPECT_TRUE(commands.contains(QString::fromUtf16(caption)));
}

TEST_F(ReportPagesSections, Pictures)
{
    // "Существование файлов" is left out because its build throws without a file store, which
    // would end the test before the pictures were done.
    TakePictures({{QStringLiteral("Промокоды"), QStringLiteral("report_promocodes")},
                  {QStringLiteral("Агенты"), QStringLiteral("report_agents")},
                  {QStringLiteral("Клиенты"), QStringLiteral("report_clients")},
                  {QStringLiteral("Раскладка по заказам"), QStringLiteral("report_layout")},
                  {QStringLiteral("Добавления файлов по датам"), QStringLiteral("report_file_counts")}},
                 true);
}

} // namespace

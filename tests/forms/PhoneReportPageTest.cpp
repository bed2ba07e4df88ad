// The page "Звонки" without the main window: its tabs, the calls of a day
// built into the date grid and the chart, and its pictures.
#include "../common/Screenshots.h"
#include "../reports/ReportsFixture.h"

#include "controls/widgets/baChromeTabs.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/tables/unTlmTableLocks.h"
#include "forms/reports/unSectionReportViews.h"
#include "reports/unPhoneReports.h"

#include <QApplication>
#include <QBarSeries>
#include <QChart>
#include <QDir>

#include <gtest/gtest.h>

namespace
{

// Builds the report page on a small set of calls before each test. The page is refreshed only
// after it has been shown, and events run after both steps, so the tests find finished tabs,
// tables and charts.
class PhoneReportPageTest : public ::testing::Test
{
protected:
    ReportsDataBase db;
    // Declared after the database, so the page is destroyed while the tables it reads still exist.
    std::unique_ptr<TReportSubForm> page = std::make_unique<TReportSubForm>();

    void SetUp() override
    {
        const TDateTime day = ChessToday - 2;
        for (int i = 0; i < 5; ++i)
            db.In(db.calls, [&] {
                // Spreads five calls over three days, two, two and one. For i = 4 the date is day
                // - 1 and the time 0.44 of a day, about 10:34.
                db.calls->DateTime()->SetValueLocal(day - i % 3 + 0.4 + i * 0.01);
                db.calls->Incoming()->SetValue(i % 2 == 0);
                db.calls->Answered()->SetValue(i != 4);
                db.calls->Duration()->SetValue(30 * (i + 1));
                // Gives two operators, 100 for even and 101 for odd calls.
                db.calls->UserAccount()->SetValue(QStringLiteral("10%1").arg(i % 2));
            });
        page->SetCaption(QStringLiteral("Звонки"));
        InitPhoneReportPage(page.get());
        page->resize(1000, 640);
        page->SetFormShowing(true);
        page->show();
        QApplication::processEvents();
        page->Refresh();
        QApplication::processEvents();
    }
};

TEST_F(PhoneReportPageTest, BuildsItsTabsFromTheCalls)
{
    QStringList tabs;
    for (int i = 0; i < page->Tabs()->count(); ++i)
        tabs << page->Tabs()->tabText(i);
    EXPECT_EQ(tabs, (QStringList{"Параметры построения отчета", "Даты", "Входящие и исходящие",
                                 "Операторы", "Метки звонков"}));
    // The static casts rely on the order of the items: the date grid is first and the chart
    // second.
    auto *dates = static_cast<TPhoneByDateReportTable *>(
        static_cast<TGridReportItem *>(page->Items(0))->Table());
    qint64 calls = 0;
    // Held while the loop moves the table's current record and reads its fields.
    TTableReadLock lock(dates);
    for (qint32 row = 0; row < dates->RecordCount(); ++row) {
        dates->SetCurrentRecordIndex(row);
        calls += dates->Count()->IsNull() ? 0 : dates->Count()->Value();
    }
    // The sum over all days equals the number of calls added, so no call is lost or counted twice.
    EXPECT_EQ(calls, 5);
    QChart *chart = static_cast<TChartReportItem *>(page->Items(1))->Chart();
    EXPECT_FALSE(chart->series().isEmpty());
}

TEST_F(PhoneReportPageTest, Pictures)
{
    for (int tab = 0; tab < page->Tabs()->count(); ++tab) {
        page->Tabs()->setCurrentIndex(tab);
        // The new tab has to be laid out and painted before its picture is taken.
        QApplication::processEvents();
        SaveScreenshot(page.get(), QStringLiteral("report_calls_%1").arg(tab),
                       QDir::temp().filePath(QStringLiteral("tellomar-report-pictures")));
    }
}

} // namespace

// An analytics page printed into a real LibreOffice text document and read
// back: the title, an empty paragraph, then the items one empty paragraph
// apart, a chart as its picture and a grid as its table.
#include "../reports/ReportsFixture.h"
#include "OfficeTestSuite.h"
#include "WordWriterReadBack.h"

#include "documents/office/unOpenOffice.h"
#include "documents/office/unOpenOfficeFrames.h"
#include "documents/office/unOpenOfficeTables.h"
#include "documents/unWordWriter.h"
#include "forms/reports/analytics/unAnalyticsView.h"
#include "forms/reports/analytics/unReportOldSubForm.h"

#include <QAction>

#include <gtest/gtest.h>

namespace Analytics
{
namespace
{

struct AnalyticsPrintOfficeTest : OfficeDocumentTest
{
    ReportsDataBase db;
};

TEST_F(AnalyticsPrintOfficeTest, ThreeItemsPrintOneEmptyParagraphApartAfterTheTitle)
{
    const TID standard = db.AddType(QStringLiteral("Стандарт"));
    const TID room = db.AddRoom({QStringLiteral("101"), {}, standard});
    db.AddOrder({{room}, ChessToday - 1, ChessToday + 1, osLiving, {}, 2000, 1000});
    TAnalyticsTables tables;
    tables.TotalsByDate = std::make_unique<TTotalsByDateTable>();
    tables.TotalsByDate->CreateIndependentEx(nullptr, etoNoCancel);
    TReportOldSubForm page;
    page.SetCaption(QStringLiteral("За период"));
    page.Initialize(QString(), [&](TReportOldSubForm *APage) {
        FillTotalsByDate(tables.TotalsByDate.get(), {});
        auto *grid = static_cast<TGridReportItem *>(APage->Items(2));
        grid->GridSubForm()->Core().Initialize(tables.TotalsByDate.get(), {gfoHideAddButton});
    });
    page.AddChart(QStringLiteral("Заселение апартаментов и поступление средств"), 300);
    page.AddChart(QStringLiteral("Загрузка апартаментов"), 300);
    page.AddGrid(QStringLiteral("Подробности"));
    page.resize(900, 700);
    page.SetFormShowing(true);
    page.RefreshAction()->trigger();
    ASSERT_TRUE(page.PrintAction()->isEnabled());

    TWordWriter word(wwmLibreOpenOfficeWriter, QString(), QString());
    word.SetShowAtFinish(false);
    page.WriteReport(&word);
    const QString body = WriterBodyText(word);
    SCOPED_TRACE(body.left(400).toStdString());
    // A picture stands in a paragraph of its own after its caption.
    EXPECT_TRUE(body.startsWith(QStringLiteral(
        "За период\n\nЗаселение апартаментов и поступление средств\n")));
    EXPECT_TRUE(body.contains(QStringLiteral("\n\nЗагрузка апартаментов\n")));
    EXPECT_TRUE(body.contains(QStringLiteral("\n\nПодробности\n")));
    EXPECT_EQ(word.OpenOffice()->GraphicFrames()->Count(), 2);
    ASSERT_EQ(word.OpenOffice()->Tables()->Count(), 1);
    const QStringList rows = TextTableRows(word.OpenOffice(), 0);
    ASSERT_EQ(rows.size(), 4); // the heading, the two nights and the day of departure
    EXPECT_TRUE(rows[0].startsWith(QStringLiteral("Дата|Занято апартаментов|"))) << qPrintable(rows[0]);
}

} // namespace
} // namespace Analytics

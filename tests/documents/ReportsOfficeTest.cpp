// The reports against a real LibreOffice: the day summary's "Matrix"
// template filled with the report tables' row blocks and the horizontal
// category table, and a report page printed with its title, its grids and a
// picture per chart, each read back from the document.
#include "../reports/ReportsFixture.h"
#include "OfficeTestSuite.h"
#include "WordWriterReadBack.h"
#include "controls/layout/baWrapEdits.h"

#include "documents/office/unOpenOffice.h"
#include "documents/office/unOpenOfficeFrames.h"
#include "documents/office/unOpenOfficeTables.h"
#include "documents/unExcelWriter.h"
#include "documents/unWordWriter.h"
#include "forms/reports/unReportView.h"
#include "matrix/printouts/unMatrixDayPrint.h"
#include "matrix/printouts/unMatrixReportTables.h"
#include "reports/unDayReports.h"

#include <gtest/gtest.h>

namespace
{

struct ReportsOfficeTest : OfficeDocumentTest
{
    ReportsDataBase db;
    TID standard = db.AddType(QStringLiteral("Стандарт"));
    TID lux = db.AddType(QStringLiteral("Люкс"));

    // Two standard rooms and a suite; the first standard room is taken from
    // yesterday to tomorrow for 2,000.00, the suite today only for 900.00.
    void Occupy()
    {
        const TID r101 = db.AddRoom({QStringLiteral("101"), {}, standard});
        db.AddRoom({QStringLiteral("102"), {}, standard});
        const TID r201 = db.AddRoom({QStringLiteral("201"), {}, lux});
        const TID first = db.AddOrder({{r101}, ChessToday - 1, ChessToday + 1, osLiving, {}, 2000});
        const TID second = db.AddOrder({{r201}, ChessToday, ChessToday + 1, osReserved, {}, 900});
        db.AddLiving(first, r101, 1000, 2);
        db.AddLiving(second, r201, 900, 1);
    }
};

TEST_F(ReportsOfficeTest, TheDaySummaryFillsTheReportRowsAndTheCategoryTable)
{
    RegisterMatrixReportTables();
    Occupy();
    const QString file = WriteFlatSheets(
        dir.path() + QStringLiteral("/day.fods"),
        {{{QStringLiteral("{DAYREPORT.DATE}"), QStringLiteral("{DAYREPORT.OCCUPIEDITEMS}"),
           QStringLiteral("{DAYREPORT.ITEMCOUNT}"), QStringLiteral("{DAYREPORT.AVEAMOUNT}")},
          {QStringLiteral("{ITEMTYPESHORZREPORT}")}}});
    TExcelWriter excel(ewmLibreOpenOfficeCalc, file);
    excel.SetShowAtFinish(false);
    FillMatrixMacros(excel.Macros(), ChessToday);
    excel.ReplaceMacros(false);
    ASSERT_TRUE(excel.GoToMacro(QStringLiteral("ITEMTYPESHORZREPORT")));
    ASSERT_TRUE(bool(ItemTypesOnDateHook()));
    WriteItemsTypesHorzReport(&excel, excel.ActiveCol(), excel.ActiveRow(),
                              ItemTypesOnDateHook()(ChessToday));
    QList<QStringList> texts = SheetTexts(excel.OpenOffice(), 0);
    for (QStringList &row : texts)
        for (QString &cell : row)
            cell.remove(QChar(0xA0)); // the thousands' separator
    QStringList shown;
    for (const QStringList &row : texts)
        shown << row.mid(0, 4).join(u'|');
    SCOPED_TRACE(shown.join(u'\n').toStdString());
    ASSERT_GE(texts.size(), 7);
    // The month of the summary's date: the days with data, in date order,
    // the departure's day with the items only. (Rooms and categories exist
    // from 10 March, the day they were made; on the ninth the room taken
    // counts, as it is occupied.)
    EXPECT_EQ(texts[0].mid(0, 4), (QStringList{"09.03.2026", "1", "1", "1000"}));
    EXPECT_EQ(texts[1].mid(0, 4), (QStringList{"10.03.2026", "2", "3", "1900"}));
    EXPECT_EQ(texts[2].mid(0, 4), (QStringList{"11.03.2026", "", "3", "0"}));
    // The categories of the date, sorted by name, and their total.
    EXPECT_EQ(texts[3].mid(0, 4), (QStringList{"", "Люкс", "Стандарт", "Итого"}));
    EXPECT_EQ(texts[4].mid(0, 4), (QStringList{"Всего", "1", "2", "3"}));
    EXPECT_EQ(texts[5].mid(0, 4), (QStringList{"Занято", "1", "1", "2"}));
    EXPECT_EQ(texts[6].mid(0, 4), (QStringList{"Начислено", "900", "1000", "1900"}));
}

TEST_F(ReportsOfficeTest, APrintedPageHasItsTitleGridRowsAndAPicturePerChart)
{
    Occupy();
    TReportSubForm1 page;
    page.SetCaption(QStringLiteral("Общее по дням"));
    page.Initialize({}, TReportSubFormOptions(rsfoOnPeriod) | rsfoPeriodStep);
    // From the day the rooms and categories were made.
    page.OnPeriodStartEdit()->SetValue(QStringLiteral("10.03.2026"));
    TGridReportItem *days = page.AddGrid(TableCreatorOf<TDayReportTable>());
    page.AddChart(QStringLiteral("Процент загрузки"), days, {}, QStringLiteral("Percent"),
                  QStringLiteral("Date"));
    page.AddGrid(TableCreatorOf<TMonthDaysReportTable>());
    page.resize(900, 600);
    page.SetFormShowing(true);
    page.Refresh();
    TWordWriter word(wwmLibreOpenOfficeWriter, QString(), QString());
    word.SetShowAtFinish(false);
    page.WriteReport(&word);
    const QString body = WriterBodyText(word);
    EXPECT_TRUE(body.startsWith(QStringLiteral("Общее по дням с 10.03.2026 по 31.03.2026\n")))
        << qPrintable(body.left(200));
    EXPECT_TRUE(body.contains(QStringLiteral("Заселение апартаментов и поступление средств")));
    EXPECT_TRUE(body.contains(QStringLiteral("Процент загрузки")));
    EXPECT_TRUE(body.contains(QStringLiteral("Сводка на месяц")));
    EXPECT_EQ(word.OpenOffice()->GraphicFrames()->Count(), 1);
    ASSERT_EQ(word.OpenOffice()->Tables()->Count(), 2);
    const QStringList rows = TextTableRows(word.OpenOffice(), 0);
    SCOPED_TRACE(rows.join(u'\n').toStdString());
    ASSERT_EQ(rows.size(), 3); // the heading and two days
    EXPECT_TRUE(rows[0].startsWith(QStringLiteral("Дата|Число позиций|Занято позиций|")))
        << qPrintable(rows[0]);
    EXPECT_TRUE(rows[1].startsWith(QStringLiteral("10.03.2026|3|2|"))) << qPrintable(rows[1]);
    EXPECT_TRUE(rows[2].startsWith(QStringLiteral("11.03.2026|3||"))) << qPrintable(rows[2]);
    QString money = rows[1];
    money.removeIf([](QChar AChar) { return AChar.isSpace(); });
    EXPECT_TRUE(money.contains(QStringLiteral("|1||1900|"))) << qPrintable(rows[1]);
    const QStringList month = TextTableRows(word.OpenOffice(), 1);
    ASSERT_GE(month.size(), 2);
    // The categories from the tenth: two standard rooms, one suite; on the
    // ninth the standard room taken, none of it free.
    EXPECT_TRUE(month.join(u'\n').contains(QStringLiteral("Стандарт|||||||||0|1|2|2|")))
        << qPrintable(month.join(u'\n'));
    EXPECT_TRUE(month.join(u'\n').contains(QStringLiteral("Люкс||||||||||0|1|1|")))
        << qPrintable(month.join(u'\n'));
}

} // namespace

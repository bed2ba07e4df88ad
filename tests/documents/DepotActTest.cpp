// The warehouse's issue act against a real LibreOffice: the shipped template
// filled with the issued records as the records grid shows them, read back
// from the saved PDF.
#include "../backoffice/DepotFixture.h"
#include "OfficeTestSuite.h"

#include "backoffice/services/unDepotAct.h"
#include "backoffice/services/unDepotStock.h"
#include "base/values/cuFormatSettings.h"
#include "documents/unWordWriter.h"
#include "forms/grid/unGridCore.h"

#include <QFile>

#include <gtest/gtest.h>

// Three towels are put in stock, two are issued to an employee, and the act is filled from a grid
// in which those two are selected. The grid is the link between the depot table and the writer:
// the act takes its rows from the selection, so the grid must be initialised and the selection set
// before the act is filled. The result is checked in the exported PDF.
TEST_F(OfficeDocumentTest, TheShippedIssueActListsTheIssuedRecords)
{
    DepotDataBase db;
    const TID towel = db.AddService(QStringLiteral("Полотенце"), DepotDataBase::ByInstances);
    const TID anna = db.AddEmployee(QStringLiteral("Смирнова Анна"));
    const TID a = db.AddLot(towel, 1, {}, disInStock, QStringLiteral("П-017"));
    const TID b = db.AddLot(towel, 1, {}, disInStock, QStringLiteral("П-018"));
    // The third towel stays in stock and its id is not kept; its number must be absent from the
    // act.
    db.AddLot(towel, 1, {}, disInStock, QStringLiteral("П-019"));
    db.InTransaction([&] {
        ProcessDepotInsts(db.depot, {a, b}, dmIssue, anna, TMoney(), DepotToday);
        // InTransaction expects an id from its callback; nothing here needs one, so an empty id is
        // returned.
        return TID();
    });
    TGridCore grid;
    grid.InitializeEx({}, db.depot, {gfoWaitForRecordsFilled}, {}, {}, {});
    grid.SetFormShowing(true);
    grid.SetSelectedIDs({a, b});
    // With a wrong selection the later text checks would mislead, so the test stops here.
    ASSERT_EQ(grid.SelectedCount(), 2);

    const QString shipped = QStringLiteral(TELLOMAR_TEMPLATES_DIR "/Depot.doc");
    ASSERT_TRUE(QFile::exists(shipped));
    TWordWriter writer(wwmLibreOpenOfficeWriter, shipped, QString());
    writer.SetShowAtFinish(false);
    ASSERT_TRUE(FillDepotIssueAct(&writer, grid, anna));
    EXPECT_EQ(writer.OpenOffice()->Tables()->Count(), 1);
    // The path is given without an extension, and the file is then read as "act.pdf".
    writer.SaveToPDF(dir.path() + QStringLiteral("/act"));
    const QString text = PdfText(dir.path() + QStringLiteral("/act.pdf"));
    EXPECT_TRUE(text.contains(QStringLiteral("Акт выдачи товара со склада"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Сотрудник: Смирнова Анна"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Дата: ") + DateToStr(DepotToday))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("П-017")));
    EXPECT_TRUE(text.contains(QStringLiteral("П-018")));
    EXPECT_FALSE(text.contains(QStringLiteral("П-019"))) << "only the issued records";
    EXPECT_TRUE(text.contains(QStringLiteral("Всего позиций: 2")));
    EXPECT_FALSE(text.contains(QLatin1Char('{'))) << text.toStdString();
}

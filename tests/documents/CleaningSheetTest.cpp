// The printed cleaning plan against a real LibreOffice: the heading with the
// date and the selected places with their kinds, read back from the PDF.
#include "../backoffice/CleaningFixture.h"
#include "OfficeTestSuite.h"

#include "backoffice/rooms/unCleaningForms.h"
#include "base/values/cuFormatSettings.h"
#include "documents/unWordWriter.h"
#include "forms/grid/unGridCore.h"

#include <gtest/gtest.h>

// Sets up two places in one zone, selects one of them in a grid over the day's plan, writes the
// sheet from that grid and reads the PDF's text. The sheet must follow the grid's selection and
// not the whole plan.
TEST_F(OfficeDocumentTest, TheCleaningSheetListsTheSelectedPlacesOfTheDate)
{
    CleaningDataBase db;
    const TID zone = db.AddZone(QStringLiteral("Этаж 1"));
    const TID kind = db.AddCleaningType(QStringLiteral("Генеральная"), 3);
    const TID a = db.AddZoneRoom(QStringLiteral("Номер 101"), zone);
    db.AddZoneRoom(QStringLiteral("Номер 102"), zone);
    db.AddZoneCleaning(ChessToday, zone, a, kind);
    CleaningPlan plan(ChessToday);
    TGridCore grid;
    grid.InitializeEx({}, &plan.plan, {gfoWaitForRecordsFilled}, {}, {}, {});
    grid.SetFormShowing(true);
    // The plan's row id is the place's id with "0" in front. The count is checked next, so that
    // the sheet is not written from an empty selection.
    grid.SetSelectedIDs({QStringLiteral("0") + a});
    ASSERT_EQ(grid.SelectedCount(), 1);

    TWordWriter writer(wwmLibreOpenOfficeWriter, QString(), QString());
    writer.SetShowAtFinish(false);
    WriteCleaningSheet(&writer, grid, ChessToday);
    // Given without an extension; the result is plan.pdf.
    writer.SaveToPDF(dir.path() + QStringLiteral("/plan"));
    const QString text = PdfText(dir.path() + QStringLiteral("/plan.pdf"));
    EXPECT_TRUE(text.contains(QStringLiteral("Уборка на ") + DateToStr(ChessToday))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Место уборки"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Генеральная"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Номер 101")));
    // Room 102 is in the same zone and plan, so its absence shows that the selection was applied.
    EXPECT_FALSE(text.contains(QStringLiteral("Номер 102"))) << "only the selected places";
}

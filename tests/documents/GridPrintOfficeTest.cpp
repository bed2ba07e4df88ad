// A grid's table print through a real LibreOffice, read back from the
// documents: the word processor's landscape page for 9 columns, the header
// captions cut to 30 characters, money as formatted text and the totals
// line; the spreadsheet's title merged over 5 cells for 2 columns, money as
// numbers and "007" kept as text; its landscape page for 9 columns, the
// columns fitted to their texts in the print font.
#include "OfficeTestSuite.h"

#include "base/process/cuApplicationSession.h"
#include "base/files/cuIniFile.h"
#include "documents/office/unOpenOffice.h"
#include "documents/office/unOpenOfficePages.h"
#include "documents/office/unOpenOfficeSheets.h"
#include "documents/office/unOpenOfficeTables.h"
#include "documents/unExcelWriter.h"
#include "documents/unWordWriter.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "forms/grid/unGridCore.h"
#include "forms/print/unGridPrint.h"
#include "forms/print/unPrintForm.h"
#include "../engine/TlmTableFixture.h"


#include <gtest/gtest.h>

namespace
{

// A table of nine columns, kept in Columns in the order they are added, so the tests can pick them
// by index: 0 is the code, 1 the amount, 2 the column with the long caption.
class GpoTable : public TTlmTable
{
public:
    TTlmFieldDynArray Columns;

protected:
    void CreateFields() override
    {
        Columns << AddStringField(QStringLiteral("Code"), QStringLiteral("Код"));
        Columns << AddCurrencyField(QStringLiteral("Amount"), QStringLiteral("Сумма"), {foPrintTotal});
        // Forty letters, ten more than the print keeps of a caption.
        Columns << AddStringField(QStringLiteral("Long"), QString(40, QChar(u'Д')));
        // Six plain columns, 3 to 8, bring the count to nine, at which the page turns to
        // landscape.
        for (int i = 3; i < 9; ++i)
            Columns << AddStringField(QStringLiteral("F%1").arg(i), QStringLiteral("Поле %1").arg(i));
    }
};

// The grid prints from a table with two records. Global settings are process-wide, so a copy is
// taken when the fixture is built and put back in TearDown.
struct GridPrintOfficeFixture : OfficeDocumentTest {
    FakeDataBase db;
    GpoTable *table = nullptr;
    TGridCore grid;
    TGlobalSettings saved = GlobalSettings();

    void SetUp() override
    {
        OfficeDocumentTest::SetUp();
        table = db.Add<GpoTable>(QStringLiteral("GpoRows"), QStringLiteral("G"));
        // This reference is given back in TearDown; the two calls have to stay paired.
        table->IncRefCount();
        // The code "007" would lose its zeros if it were treated as a number, and the amounts add
        // up to 1334.5.
        for (const auto &[code, amount] : {std::pair{"007", 1234.5}, std::pair{"12", 100.0}})
            AddRecord(table, [&] {
                table->Columns[0]->SetAsVariant(TVariant(QString::fromLatin1(code)));
                table->Columns[1]->SetAsVariant(TVariant(TMoney::FromDouble(amount)));
            });
        // The grid is set up after the records are added and is marked as showing before a test
        // prints.
        grid.InitializeEx({}, table, TGridFormOptions(gfoWaitForRecordsFilled), {}, {}, {});
        grid.SetFormShowing(true);
        grid.Caption = QStringLiteral("Список");
        // These are set here so that the outcome does not depend on the settings the process
        // started with.
        GlobalSettings().PrintConfirm = 0;
        GlobalSettings().PrintCurrencyMode = 0;
    }
    void TearDown() override
    {
        // The settings go back before the base class cleans up, so a changed view or font does not
        // reach the tests that follow.
        GlobalSettings() = saved;
        table->DecRefCount();
        OfficeDocumentTest::TearDown();
    }
    // Prints the columns of those indexes (all when empty), the totals of
    // the amount.
    void Print(const QList<int> &AColumns)
    {
        // The fields follow the table's order whatever the order of the indexes: an empty list
        // gives nine columns, {0, 1} gives two. The total is taken of the amount in both cases.
        TTlmFieldDynArray fields;
        for (int i = 0; i < table->Columns.size(); ++i)
            if (AColumns.isEmpty() || AColumns.contains(i))
                fields << table->Columns[i];
        GridPrintRecordsWrite(grid, fields, table->Columns[1], false);
    }
};

} // namespace

TEST_F(GridPrintOfficeFixture, TheTextDocumentTurnsForNineColumnsAndCutsLongCaptions)
{
    bool landscape = false;
    QStringList rows;
    QString body;
    // The document is looked at from inside the print, through the writer handed to the callback.
    // Results are copied into locals and checked after Print; if the last stage never came, their
    // starting values would fail the checks.
    grid.OnPrint = [&](QObject *, TWordWriter *AWord, TExcelWriter *AExcel, TDateTime,
                       TGridPrintStage AStage) {
        ASSERT_NE(AWord, nullptr);
        EXPECT_EQ(AExcel, nullptr);
        // Earlier stages are passed over, since the table and the totals line are complete after
        // the total.
        if (AStage != gpsAfterTotal)
            return;
        AWord->SetShowAtFinish(false);
        landscape = AWord->OpenOffice()->PageStyles()->GetStyleByName("Standard")->Landscape();
        TOOTable *t = AWord->OpenOffice()->Tables()->GetTable(0);
        for (int row = 0; row < t->Rows()->Count(); ++row) {
            QStringList cells;
            // Three columns are enough here: the code, the amount and the long caption.
            for (int col = 0; col < 3; ++col)
                cells << t->GetCell(col, row)->AsText();
            rows << cells.join(u'|');
        }
        body = AllText(AWord->OpenOffice());
    };
    // View 0 prints to the word processor and 1 to the spreadsheet; the null checks in the
    // callbacks hold each test to its program.
    GlobalSettings().PrintView = 0;
    Print({});
    EXPECT_TRUE(landscape);
    // One header and two records. The totals line is not a row of the table, so it is looked for
    // in the body text.
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0], "Код|Сумма|" + QString(30, QChar(u'Д')) + "...");
    // Money as the grid shows it (digit groups, decimal comma), not as a number.
    EXPECT_TRUE(rows[1].startsWith("007|1")) << rows[1].toStdString();
    // The number is checked in two pieces, "1" and "234,5", which leaves open which character
    // separates the digit groups.
    EXPECT_TRUE(rows[1].contains("234,5")) << rows[1].toStdString();
    EXPECT_TRUE(body.startsWith("Список")) << body.toStdString();
    EXPECT_TRUE(body.contains("Итого:  1")) << body.toStdString();
    // The sum is 1234.5 + 100 = 1334.5, again checked on both sides of the group separator.
    EXPECT_TRUE(body.contains("334,5")) << body.toStdString();
}

TEST_F(GridPrintOfficeFixture, TheSpreadsheetMergesItsTitleAndKeepsTextsAsTexts)
{
    bool merged = false;
    QString code, title;
    double amount = 0;
    grid.OnPrint = [&](QObject *, TWordWriter *AWord, TExcelWriter *AExcel, TDateTime,
                       TGridPrintStage AStage) {
        ASSERT_NE(AExcel, nullptr);
        EXPECT_EQ(AWord, nullptr);
        if (AStage != gpsAfterTotal)
            return;
        AExcel->SetShowAtFinish(false);
        TOOCalcSheet *sheet = AExcel->OpenOfficeSheet();
        // The title spans five cells although two columns are printed, so its width does not
        // follow the table's.
        merged = sheet->GetCellRangeByName(QStringLiteral("A1:E1"))->Merge();
        title = sheet->GetCell(0, 0)->AsText();
        // Cells are addressed by column and then row, both from zero: (0, 3) is A4, the code of
        // the first record, and (1, 3) is its amount.
        code = sheet->GetCell(0, 3)->AsText();
        amount = sheet->GetCell(1, 3)->AsNumber();
    };
    GlobalSettings().PrintView = 1;
    Print({0, 1});
    EXPECT_TRUE(merged);
    EXPECT_EQ(title, "Список");
    EXPECT_EQ(code, "007");
    // Reading the cell as a number shows that the amount was stored as a value and not as
    // formatted text.
    EXPECT_DOUBLE_EQ(amount, 1234.5);
}

TEST_F(GridPrintOfficeFixture, TheSpreadsheetTurnsForNineColumnsFitsThemAndTakesThePrintFont)
{
    bool landscape = false;
    int codeWidth = 0, longWidth = 0, plainWidth = 0;
    QString titleFont, cellFont;
    grid.OnPrint = [&](QObject *, TWordWriter *, TExcelWriter *AExcel, TDateTime,
                       TGridPrintStage AStage) {
        ASSERT_NE(AExcel, nullptr);
        if (AStage != gpsAfterTotal)
            return;
        AExcel->SetShowAtFinish(false);
        TOOCalcSheet *sheet = AExcel->OpenOfficeSheet();
        // The page style is found by the name the sheet itself gives, since the landscape setting
        // belongs to the style and not to the sheet.
        landscape = AExcel->OpenOffice()->PageStyles()->GetStyleByName(sheet->PageStyle())->Landscape();
        codeWidth = sheet->Columns()->GetColumns(0, 0)->Width();
        longWidth = sheet->Columns()->GetColumns(2, 2)->Width();
        // The printed columns end at index 8, so column 12 is untouched and serves as the measure
        // for the other two widths.
        plainWidth = sheet->Columns()->GetColumns(12, 12)->Width();
        titleFont = sheet->GetCell(0, 0)->Font()->FontName();
        cellFont = sheet->GetCell(0, 3)->Font()->FontName();
    };
    GlobalSettings().PrintView = 1;
    // The font has to be set before Print, and it must reach the title as well as the cells of the
    // records.
    GlobalSettings().PrintFontName = QStringLiteral("DejaVu Serif");
    Print({});
    EXPECT_TRUE(landscape);
    // The caption of 30 letters and "..." against "Код" and the codes; a
    // column past the table keeps the default width.
    EXPECT_LT(codeWidth, plainWidth);
    EXPECT_GT(longWidth, 2 * plainWidth);
    EXPECT_EQ(titleFont, "DejaVu Serif");
    EXPECT_EQ(cellFont, "DejaVu Serif");
}

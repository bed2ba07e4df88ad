// The order matrix panel: scales, the range moving at the ends, middle
// lines, row heights and left width kept in the account's settings, the
// month list, and a refill keeping what the user collapsed and selected.
#include "ChessboardTestUtil.h"

#include "base/files/cuIniFile.h"
#include "controls/images/umProgramIcons.h"
#include "controls/widgets/baComEdit.h"

#include <QComboBox>
#include <QPainter>
#include "shell/unPopupForms.h"
#include <QSlider>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(OrderMatrixPanel, FittedRowHeightAndFontSize)
{
    EXPECT_EQ(OrderMatrixFitRowHeight(300, 100), 8);
    EXPECT_EQ(OrderMatrixFitRowHeight(300, 2), 50);
    EXPECT_EQ(OrderMatrixFitRowHeight(300, 0), 50);
    EXPECT_EQ(OrderMatrixFitRowHeight(300, 15), 20);
    EXPECT_EQ(OrderMatrixFontSizeForRowHeight(8), 7);
    EXPECT_EQ(OrderMatrixFontSizeForRowHeight(10), 7);
    EXPECT_EQ(OrderMatrixFontSizeForRowHeight(20), 9);
    EXPECT_EQ(OrderMatrixFontSizeForRowHeight(22), 10);
}

// A button's icon asked again is the one first made, and each icon, with or
// without a small one over its corner, is its own: at every pixel ratio it
// is drawn as the program's icon files draw it.
TEST(OrderMatrixPanel, ButtonIconsAreMadeOnceAndEachIsItsOwn)
{
    struct TCase {
        TProgramIconSet Set;
        int Index;
        int Over16;
    };
    const TCase cases[] = {
        {pis40, 0, -1}, {pis40, 0, 45}, {pis40, 45, -1}, {pis16, 4, -1}, {pis40, 12, -1}};
    for (const TCase &c : cases)
        for (const qreal ratio : {1.0, 2.0}) {
            QImage own = ProgramIcon(c.Set, c.Index, ratio);
            if (c.Over16 >= 0) {
                QPainter p(&own);
                const int side = ProgramIconSize(c.Set);
                p.drawImage(QPointF(side - 16, side - 16), ProgramIcon(pis16, c.Over16, ratio));
            }
            const QIcon first = ProgramIconSet(c.Set, c.Index, c.Over16);
            const QIcon again = ProgramIconSet(c.Set, c.Index, c.Over16);
            const QSize side(ProgramIconSize(c.Set), ProgramIconSize(c.Set));
            const QImage want = own.convertToFormat(QImage::Format_ARGB32_Premultiplied);
            const QImage firstDrawn = first.pixmap(side, ratio)
                                          .toImage()
                                          .convertToFormat(QImage::Format_ARGB32_Premultiplied);
            EXPECT_EQ(firstDrawn, want)
                << c.Set << ' ' << c.Index << ' ' << c.Over16 << ' ' << ratio;
            EXPECT_EQ(again.cacheKey(), first.cacheKey()) << c.Set << ' ' << c.Index;
        }
    EXPECT_NE(ProgramIconSet(pis40, 0).cacheKey(), ProgramIconSet(pis40, 0, 45).cacheKey());
}

struct OrderMatrixPanelPage : ::testing::Test {
    ChessboardDataBase db;
    QTemporaryDir dir;
    std::unique_ptr<TIniFile> ini;
    void SetUp() override
    {
        ini = std::make_unique<TIniFile>(dir.filePath(QStringLiteral("State.ini")));
        SetOrderMatrixAccountIniFile(ini.get());
    }
    void TearDown() override
    {
        SetOrderMatrixAccountIniFile(nullptr);
        GlobalSettings().MiddleVertLines = false;
    }
};

TEST_F(OrderMatrixPanelPage, WithoutHoursTheScaleStopsAtWideDays)
{
    TChessPage page;
    TOrderMatrixSubForm *panel = page.Page->Form();
    EXPECT_EQ(panel->ScaleBar()->maximum(), 4);
    panel->SetScale(dmsWideDayPerCol);
    panel->ScaleUp();
    EXPECT_EQ(panel->Scale(), dmsWideDayPerCol);
    panel->SetScale(dmsWideHourPerCol);
    EXPECT_EQ(panel->Scale(), dmsWideDayPerCol);
    EXPECT_EQ(page.Matrix()->CellWidth(), 48);
}

// On a narrow page (800 logical pixels, a 1600-pixel screen at scale 2) the
// period navigation keeps its arrows and a readable month: the section's
// search box and commands give way first.
TEST_F(OrderMatrixPanelPage, ANarrowPageKeepsThePeriodNavigation)
{
    TChessPage page(QSize(800, 500));
    TOrderMatrixSubForm *panel = page.Page->Form();
    QComboBox *months = panel->MonthList();
    EXPECT_TRUE(panel->EarlierBar()->isVisible());
    EXPECT_TRUE(panel->LaterBar()->isVisible());
    const int longest = months->fontMetrics().horizontalAdvance(QStringLiteral("Сентябрь 2026"));
    EXPECT_GE(months->width(), longest);
    // Nothing overlaps: arrows, month, then the section's controls.
    EXPECT_LE(panel->LaterBar()->geometry().right(),
              page.Page->SearchBox()->parentWidget()->geometry().left());
}

TEST_F(OrderMatrixPanelPage, HourScalesShowTheDatePickerAndKeepTheCentre)
{
    db.Modules.append(0x8000);
    TChessPage page;
    TOrderMatrixSubForm *panel = page.Page->Form();
    EXPECT_EQ(panel->ScaleBar()->maximum(), 8);
    const TDateTime centre = page.Matrix()->CenterDateTime();
    panel->SetScale(dmsMiddleHourPerCol);
    EXPECT_TRUE(panel->MonthList()->isHidden());
    EXPECT_FALSE(panel->DatePicker()->isHidden());
    EXPECT_EQ(page.Matrix()->StepKind(), skHourPerCol);
    EXPECT_NEAR(page.Matrix()->CenterDateTime(), centre, 1.0 / 24);
    // Earlier: one day back, centred at noon.
    panel->GoEarlier();
    EXPECT_NEAR(page.Matrix()->CenterDateTime(), DateOf(centre) - 1 + 0.5, 1.0 / 24);
}

TEST_F(OrderMatrixPanelPage, MiddleLinesOnlyAtTheWiderScales)
{
    db.Modules.append(0x8000);
    GlobalSettings().MiddleVertLines = true;
    TChessPage page;
    const bool expected[DateMatrixScaleCount] = {false, false, true, true, true,
                                                 false, false, true, true};
    for (int s = 0; s < DateMatrixScaleCount; ++s) {
        page.Page->Form()->SetScale(TDateMatrixScale(s));
        EXPECT_EQ(bool(page.Matrix()->GridPaintOptions() & gpoHalfLines), expected[s]) << s;
    }
}

TEST_F(OrderMatrixPanelPage, ScrollingToAnEndMovesTheRangeAndRefillsOnlyThen)
{
    db.AddRoom({QStringLiteral("101")});
    TChessPage page;
    TOrderMatrixEx *m = page.Matrix();
    const TDateTime start = m->MinDateTime();
    const int fills = m->FillNodesCount(), ranged = m->FillRangeCount();
    m->SetScrollLeft(m->RangeWidth());
    EXPECT_GT(m->MinDateTime(), start);
    // The rows stay; the bars of the new days are made.
    EXPECT_EQ(m->FillRangeCount(), ranged + 1);
    EXPECT_EQ(m->FillNodesCount(), fills);
    EXPECT_LT(m->ScrollLeft() + m->ScreenWidth(), m->RangeWidth());
    // The same centre again: neither range nor geometry change, no refill.
    page.Page->Form()->ScrollToDateTime(m->CenterDateTime(), 0);
    EXPECT_EQ(m->FillRangeCount(), ranged + 1);
    EXPECT_EQ(m->FillNodesCount(), fills);
}

TEST_F(OrderMatrixPanelPage, RowHeightAndLeftWidthLiveInTheAccountSettings)
{
    ini->WriteInteger(QStringLiteral("Matrix"), QStringLiteral("RowSize"), 34);
    ini->WriteInteger(QStringLiteral("Matrix"), QStringLiteral("LeftFixedWidth"), 180);
    TChessPage page;
    TOrderMatrixEx *m = page.Matrix();
    EXPECT_EQ(m->CellHeight(), 34);
    EXPECT_EQ(m->LeftFixedWidth(), 180);
    EXPECT_EQ(m->Font().pointSize(), 10);
    page.Page->Form()->SetRowHeight(16);
    EXPECT_EQ(m->CellHeight(), 16);
    EXPECT_EQ(m->Font().pointSize(), 9);
    EXPECT_EQ(ini->ReadInteger(QStringLiteral("Matrix"), QStringLiteral("RowSize"), 0), 16);
    m->SetTableRange(200, m->TopFixedHeight(), m->ColCount(), m->RowCount(), m->CellWidth(),
                     m->CellHeight());
    page.Page->Form()->LeftFixedResized();
    EXPECT_EQ(ini->ReadInteger(QStringLiteral("Matrix"), QStringLiteral("LeftFixedWidth"), 0), 200);
    // Fitting two rows into the view gives the largest height.
    db.AddRoom({QStringLiteral("101")});
    db.AddRoom({QStringLiteral("102")});
    m->FillMatrix();
    page.Page->Form()->FitRowHeight();
    EXPECT_EQ(m->CellHeight(), 50);
}

TEST_F(OrderMatrixPanelPage, TheMonthListRunsToTheSameMonthNextYear)
{
    TChessPage page;
    TOrderMatrixSubForm *panel = page.Page->Form();
    panel->FillMonths({EncodeDate(2026, 3, 5), EncodeDate(2026, 5, 20)});
    QComboBox *list = panel->MonthList();
    ASSERT_EQ(list->count(), 15);
    EXPECT_EQ(list->itemText(0), QStringLiteral(" Март"));
    EXPECT_EQ(list->itemData(0).toInt(), 2026 * 65536 + 3);
    EXPECT_EQ(list->itemText(9), QStringLiteral(" Декабрь"));
    EXPECT_EQ(list->itemText(10), QStringLiteral(" Январь  2027"));
    EXPECT_EQ(list->itemText(14), QStringLiteral(" Май  2027"));
    // Choosing a month centres its 16th and focuses its first day.
    panel->ShowMonth(2026 * 65536 + 4);
    EXPECT_NEAR(page.Matrix()->CenterDateTime(), EncodeDate(2026, 4, 16), 1);
    EXPECT_EQ(list->currentIndex(), 1);
}

TEST_F(OrderMatrixPanelPage, ARefillKeepsCollapsedGroupsAndTheSelectedOrder)
{
    const TID a = db.AddBuilding(QStringLiteral("А"));
    const TID b = db.AddBuilding(QStringLiteral("Б"));
    db.AddRoom({QStringLiteral("101"), a});
    const TID room = db.AddRoom({QStringLiteral("201"), b});
    const TID order = db.AddOrder({{room}, ChessToday, ChessToday + 3});
    TChessPage page;
    TOrderMatrixEx *m = page.Matrix();
    m->FindNode(MatrixNodeClassOf<TMatrixNodeFilial>(), a, {})->SetExpanded(false);
    m->SelectOrder(OrderLayerClassOf<TOrderLayer>(), order);
    m->FillMatrix();
    EXPECT_EQ(page.Rows(), (QStringList{"А", "Б", "  201"}));
    ASSERT_TRUE(page.Bar(order));
    EXPECT_TRUE(page.Bar(order)->Selected());
    EXPECT_EQ(m->SelectedOrder(), order);
}

} // namespace

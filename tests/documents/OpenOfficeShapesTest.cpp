// Drawing shapes and charts of spreadsheet sheets, against a real LibreOffice.
#include "OfficeTestSuite.h"
#include "documents/office/unOpenOffice.h"

#include <gtest/gtest.h>

using OfficeShapesFixture = OfficeDocumentTest;

// What each chart and shape kind makes public.
template <class T> concept ShapesTestPerspective = requires(T c) { c.Perspective(); };
// A concept is true when the call compiles from outside the class, so a member that is missing and
// one that is not public both count as absent.
template <class T> concept ShapesTestPercent = requires(T c) { c.Percent(); };
template <class T> concept ShapesTestVertical = requires(T c) { c.Vertical(); };
template <class T> concept ShapesTestDeep = requires(T c) { c.Deep(); };
template <class T> concept ShapesTestSpline = requires(T c) { c.SplineType(); };
template <class T> concept ShapesTestFill = requires(T s) { s.Fill(); };
template <class T> concept ShapesTestLine = requires(T s) { s.Line(); };
// These checks run at compile time. Making one of these members public in a chart kind that should
// not offer it stops the build and not just a test.
static_assert(!ShapesTestPerspective<TOOPieChart> && !ShapesTestPercent<TOOPieChart>);
static_assert(!ShapesTestVertical<TOOPieChart> && !ShapesTestDeep<TOOPieChart>);
static_assert(!ShapesTestVertical<TOOLineChart> && !ShapesTestDeep<TOOLineChart>);
static_assert(ShapesTestVertical<TOOBarChart> && ShapesTestDeep<TOOBarChart> && ShapesTestPercent<TOOBarChart>);
static_assert(ShapesTestSpline<TOOLineChart> && ShapesTestPerspective<TOOLineChart> && !ShapesTestSpline<TOOBarChart>);
// A line has no area to fill, and a picture offers no line settings; the rectangle below has both.
static_assert(!ShapesTestFill<TOOLineShape> && !ShapesTestLine<TOOGraphicShape>);
static_assert(ShapesTestFill<TOORectangleShape> && ShapesTestLine<TOORectangleShape>);

TEST_F(OfficeShapesFixture, EachShapeCollectionCountsItsOwnKind)
{
    TOOCalcSheet *sheet = Open<TOOCalc>()->Sheets()->GetSheet(0);
    EXPECT_EQ(sheet->RectangleShapes()->Count(), 0);
    EXPECT_EQ(sheet->TextShapes()->Count(), 0);
    // The numbers are left, top, width and height: the second rectangle, at 4000 with width 2000,
    // is read back that way below.
    sheet->RectangleShapes()->Append(1000, 1000, 2000, 1000, QStringLiteral("Первый"));
    sheet->RectangleShapes()->Append(4000, 1000, 2000, 1000, {});
    sheet->EllipseShapes()->Append(1000, 3000, 2000, 2000, QStringLiteral("Круг"));
    // Three shapes lie on the same draw page, and the collections share them out by kind: two
    // rectangles, one ellipse, no text.
    EXPECT_EQ(sheet->RectangleShapes()->Count(), 2);
    EXPECT_EQ(sheet->EllipseShapes()->Count(), 1);
    EXPECT_EQ(sheet->TextShapes()->Count(), 0);
    // The base class bound to the same page counts 0 although three shapes are there, since it
    // stands for no kind of its own.
    TOOBaseShapes none;
    none.Bind(sheet->Document(), OOGet(sheet->SheetObj(), "DrawPage"));
    EXPECT_EQ(none.Count(), 0);

    // Names are looked up across kinds: the ellipse collection finds a rectangle's name. The next
    // line shows that a name already in use is refused.
    EXPECT_TRUE(sheet->EllipseShapes()->IsExist(QStringLiteral("Первый")));
    EXPECT_THROW(sheet->EllipseShapes()->Append(0, 0, 10, 10, QStringLiteral("Круг")), Exception);
    // Index 1 counts within the rectangles, in the order they were appended, so this is the
    // unnamed one.
    TOORectangleShape *second = sheet->RectangleShapes()->GetRectangleShape(1);
    EXPECT_EQ(second->Position().X, 4000);
    EXPECT_EQ(second->Size().Width, 2000);
    second->SetPosition({5000, 1500});
    EXPECT_EQ(second->Position().Y, 1500);
    EXPECT_EQ(sheet->EllipseShapes()->GetEllipseShapeByName(QStringLiteral("Круг"))->ShapeType(),
              QStringLiteral("com.sun.star.drawing.EllipseShape"));
    // Fetching by name is stricter than IsExist: the ellipse's name exists on the page but is
    // refused here, because the caller would get a wrapper of the wrong kind.
    EXPECT_THROW(sheet->RectangleShapes()->GetRectangleShapeByName(QStringLiteral("Круг")), Exception);
    // With two rectangles the valid indexes are 0 and 1, so 2 is the first one out of range.
    EXPECT_THROW(sheet->RectangleShapes()->GetRectangleShape(2), Exception);
}

TEST_F(OfficeShapesFixture, FillAndGradientColoursSwapRedAndBlue)
{
    TOOCalcSheet *sheet = Open<TOOCalc>()->Sheets()->GetSheet(0);
    sheet->RectangleShapes()->Append(1000, 1000, 2000, 1000, QStringLiteral("Рамка"));
    TOORectangleShape *shape = sheet->RectangleShapes()->GetRectangleShapeByName(QStringLiteral("Рамка"));
    // Red sits in the lowest byte of a TColor and in the highest of the suite's 24-bit colour, so
    // 0x0000FF has to go out as 0xFF0000.
    const TColor red = 0x0000FF;
    TOpenGradient gradient;
    gradient.Style = osgsRadial;
    gradient.StartColor = red;
    // Green is the middle byte, which the swap leaves alone, so this value is the same on both
    // sides.
    gradient.EndColor = 0x00FF00;
    // Angles are in tenths of a degree: 450 is 45 degrees, and the 300 in the hatch below is 30.
    gradient.Angle = 450;
    gradient.StartIntensity = 100;
    gradient.EndIntensity = 100;
    TOpenHatch hatch{oshsDouble, red, 50, 300};
    {
        // Looking at the values sent matters here: if neither writing nor reading swapped the
        // bytes, the read-back checks after this block would still pass.
        RecordingBridge spy;
        shape->Fill()->SetColor(red);
        shape->Fill()->SetGradient(gradient);
        shape->Fill()->SetHatch(hatch);
        const auto colour = spy.CallsOf(QStringLiteral("Set:FillColor"));
        ASSERT_EQ(colour.size(), 1u);
        EXPECT_EQ(OOToInteger(colour[0].Args[0]), 0xFF0000);
        const auto sent = spy.CallsOf(QStringLiteral("Set:FillGradient"));
        ASSERT_EQ(sent.size(), 1u);
        const TOOStruct &g = sent[0].Args[0].AsStruct();
        EXPECT_EQ(OOToInteger(g.Member(QStringLiteral("StartColor"))), 0xFF0000);
        EXPECT_EQ(g.Names.front(), QStringLiteral("Style"));
        const auto hatches = spy.CallsOf(QStringLiteral("Set:FillHatch"));
        ASSERT_EQ(hatches.size(), 1u);
        EXPECT_EQ(OOToInteger(hatches[0].Args[0].AsStruct().Member(QStringLiteral("Color"))), 0xFF0000);
    }
    // Reading must undo the swap made when writing, for the plain colour as well as for those
    // inside the gradient and the hatch.
    EXPECT_EQ(shape->Fill()->Color(), red);
    const TOpenGradient back = shape->Fill()->Gradient();
    EXPECT_EQ(back.Style, osgsRadial);
    EXPECT_EQ(back.StartColor, red);
    EXPECT_EQ(back.EndColor, 0x00FF00);
    EXPECT_EQ(back.Angle, 450);
    EXPECT_EQ(shape->Fill()->Hatch().Color, red);
    EXPECT_EQ(shape->Fill()->Hatch().Angle, 300);
    // The fifth value, 300, is the dash length read back on the next line. It differs from the dot
    // length of 100 and the distance of 150, so mixed-up members would show.
    shape->Line()->SetDash({osdsRound, 2, 100, 1, 300, 150});
    EXPECT_EQ(shape->Line()->Dash().DashLen, 300);
    EXPECT_EQ(shape->Line()->Dash().Style, osdsRound);
    // For a shape that is not turned, the matrix holds the width in the first row's first column
    // and the left edge in its third: 2000 and 1000, as given to Append.
    const TOpenMatrix matrix = shape->Transformation();
    // The suite keeps the size one unit larger in the matrix.
    EXPECT_NEAR(matrix.L1.C1, 2000, 1.5);
    EXPECT_NEAR(matrix.L1.C3, 1000, 1.5);
    EXPECT_DOUBLE_EQ(matrix.L3.C3, 1);
}

TEST_F(OfficeShapesFixture, ATextCursorIsMadeAgainOnlyForAnotherShape)
{
    TOOCalcSheet *sheet = Open<TOOCalc>()->Sheets()->GetSheet(0);
    sheet->RectangleShapes()->Append(1000, 1000, 3000, 1000, QStringLiteral("Один"));
    sheet->RectangleShapes()->Append(1000, 3000, 3000, 1000, QStringLiteral("Два"));
    TOORectangleShape *shape = sheet->RectangleShapes()->GetRectangleShapeByName(QStringLiteral("Один"));
    // Recording starts before the cursor is first asked for, so its creation is part of the counts
    // below.
    RecordingBridge spy;
    TOOBaseTextCursor *cursor = shape->Text()->Cursor();
    const TOOObject first = cursor->CursorObj().AsObject();
    // Asking again gives the same suite object, and the next line confirms that CreateTextCursor
    // was called once for both requests.
    EXPECT_EQ(shape->Text()->Cursor()->CursorObj().AsObject(), first);
    EXPECT_EQ(spy.CallsOf(QStringLiteral("CreateTextCursor")).size(), 1u);
    cursor->SetText(QStringLiteral("Надпись"));
    // Reads the text from the shape's own object, which shows that the cursor writes into this
    // shape.
    EXPECT_EQ(OOToString(OOCall(shape->ShapeObj(), "GetString")), QStringLiteral("Надпись"));
    sheet->RectangleShapes()->GetRectangleShapeByName(QStringLiteral("Два"))->Text()->Cursor();
    // The count runs on from the first shape: one cursor for that one and one for the second make
    // 2.
    EXPECT_EQ(spy.CallsOf(QStringLiteral("CreateTextCursor")).size(), 2u);
}

TEST_F(OfficeShapesFixture, ChartCollectionsCountTheirDiagramKind)
{
    auto *calc = Open<TOOCalc>();
    TOOCalcSheet *sheet = calc->Sheets()->GetSheet(0);
    EXPECT_EQ(sheet->BarCharts()->Count(), 0);
    // Fills four rows: labels in the first column and 5, 15, 25 and 35 in the second.
    for (int row = 0; row < 4; ++row) {
        sheet->GetCell(0, row)->SetAsText(QStringLiteral("Ряд %1").arg(row));
        sheet->GetCell(1, row)->SetAsNumber(row * 10 + 5);
    }
    // Sheet 0, from column 0, row 0 to column 1, row 3: exactly the eight cells filled above.
    const TOpenRangeAddresses data{{0, 0, 0, 1, 3}};
    sheet->BarCharts()->Append(QStringLiteral("Столбцы"), {500, 3000, 8000, 6000}, data, false, true);
    sheet->PieCharts()->Append(QStringLiteral("Круг"), {9000, 3000, 8000, 6000}, data, false, true);
    // Both charts are on the same sheet and use the same data, so the diagram kind is what
    // separates the counts. Lines and areas stay at 0.
    EXPECT_EQ(sheet->BarCharts()->Count(), 1);
    EXPECT_EQ(sheet->PieCharts()->Count(), 1);
    EXPECT_EQ(sheet->LineCharts()->Count(), 0);
    EXPECT_EQ(sheet->AreaCharts()->Count(), 0);
    // As with shapes, a name is found whatever the chart's kind, and a new bar chart may not take
    // the name of the pie.
    EXPECT_TRUE(sheet->AreaCharts()->IsExist(QStringLiteral("Круг")));
    EXPECT_THROW(sheet->BarCharts()->Append(QStringLiteral("Круг"), {0, 0, 100, 100}, data, false, false),
                 Exception);

    TOOBarChart *bar = sheet->BarCharts()->GetBarChart(0);
    bar->SetVertical(true);
    EXPECT_TRUE(bar->Vertical());
    // The wrapper's Vertical is the reverse of the diagram's: setting true here stores false
    // there. Code that reads the suite's property directly has to turn it round.
    EXPECT_FALSE(OOReadBool(OOCall(bar->Obj(), "GetDiagram"), "Vertical"));
    // The title is switched on before its text is set, so there is a title object for the text to
    // go to.
    bar->SetHasMainTitle(true);
    bar->MainTitle()->SetText(QStringLiteral("Выручка"));
    // Fetches the chart again, by name this time, and finds the title set through the one fetched
    // by index.
    EXPECT_EQ(sheet->BarCharts()->GetBarChartByName(QStringLiteral("Столбцы"))->MainTitle()->Text(),
              QStringLiteral("Выручка"));
    EXPECT_EQ(sheet->PieCharts()->GetPieChartByName(QStringLiteral("Круг"))->DiagramType(),
              QStringLiteral("com.sun.star.chart.PieDiagram"));
    // The name exists, as the check on the area charts showed, but it belongs to a pie, so
    // fetching it as a line chart raises an error.
    EXPECT_THROW(sheet->LineCharts()->GetLineChartByName(QStringLiteral("Круг")), Exception);

    // Comes last because the checks above still need the pie chart. Removing it by name must leave
    // the bar chart in place.
    sheet->PieCharts()->Delete(QStringLiteral("Круг"));
    EXPECT_EQ(sheet->PieCharts()->Count(), 0);
    EXPECT_EQ(sheet->BarCharts()->Count(), 1);
}

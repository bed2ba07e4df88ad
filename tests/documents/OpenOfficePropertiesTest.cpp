// Character and paragraph properties, margins and table borders against a
// real LibreOffice: the conversions at the edge (colours, rounding,
// enumerations), the grid border's lines and the change notices, read back
// from the saved file.
#include "OfficeTestSuite.h"

#include <QFileInfo>

using OfficePropsFixture = OfficeDocumentTest;

namespace {

// A document with one 2×2 table whose every line is drawn.
const char *const OfficePropsTable =
    "<table:table table:name=\"Grid\" table:style-name=\"G\"><table:table-column table:number-columns-repeated=\"2\"/>"
    "<table:table-row><table:table-cell table:style-name=\"C\"><text:p>1</text:p></table:table-cell>"
    "<table:table-cell table:style-name=\"C\"><text:p>2</text:p></table:table-cell></table:table-row>"
    "<table:table-row><table:table-cell table:style-name=\"C\"><text:p>3</text:p></table:table-cell>"
    "<table:table-cell table:style-name=\"C\"><text:p>4</text:p></table:table-cell></table:table-row>"
    "</table:table>";
// The style names G and C are the ones the table above refers to. Style C gives a cell a border on
// its four sides, and the cells share it, so the lines between them are drawn as well as the outer
// ones.
const char *const OfficePropsTableStyles =
    "<style:style style:name=\"G\" style:family=\"table\"><style:table-properties style:width=\"10cm\"/></style:style>"
    "<style:style style:name=\"C\" style:family=\"table-cell\">"
    "<style:table-cell-properties fo:border=\"0.5pt solid #000000\"/></style:style>";

} // namespace

TEST_F(OfficePropsFixture, FontPropertiesConvertAtTheEdgeAndReachTheFile)
{
    auto *writer = Open<TOOWriter>();
    TOOModelCursor *cursor = writer->ModelCursor();
    cursor->SetText(QStringLiteral("Жирный курсив"));
    TOOCharProperties *font = cursor->Font();
    // A system colour's high byte is dropped; red and blue swap places.
    font->SetColor(TColor(0xFF123456));
    // Dropping FF leaves 12 34 56, and swapping the outer bytes gives 56 34 12. This reads the
    // suite's own property, past the wrapper; the next line reads through the wrapper, which must
    // swap back.
    EXPECT_EQ(OOToInteger(OOGet(cursor->CursorObj(), "CharColor")), 0x563412);
    EXPECT_EQ(font->Color(), 0x123456);
    // The weight is a percentage in which 150 stands for bold, the word looked for in the saved
    // file below.
    font->SetWeight(150);
    font->SetPosture(ofpItalic);
    font->SetUnderline(ofuSingle);
    font->SetFontName(QStringLiteral("DejaVu Serif"));
    EXPECT_EQ(font->Weight(), 150);
    EXPECT_EQ(font->Posture(), ofpItalic);
    EXPECT_EQ(font->Underline(), ofuSingle);
    // Heights read as whole points, halves to even.
    const struct
    {
        // 10.5 lies midway between 10 and 11 and goes to the even 10, where rounding halves up
        // would give 11. 11.5 goes to 12 under both rules, and 12.4 is an ordinary case.
        double Points;
        int Read;
    } heights[] = {{10.5, 10}, {11.5, 12}, {12.4, 12}};
    for (const auto &h : heights) {
        // Written straight to the cursor object, so that the fractional height reaches the suite
        // as it is and the wrapper's reading alone is under test.
        OOSet(cursor->CursorObj(), "CharHeight", h.Points);
        EXPECT_EQ(font->Height(), h.Read) << h.Points;
    }
    // Set after the loop, because the last height written there would otherwise be the one saved.
    font->SetHeight(14);
    const QString file = dir.file(QStringLiteral("font.odt"));
    writer->SaveDocument(file, QString());
    const QString content = QString::fromUtf8(UnzipPart(file, QStringLiteral("content.xml")));
    // The file writes colours as red, green, blue, so 563412 is the suite's value. The same colour
    // is 0x123456 in the wrapper's order, with red in the lowest byte.
    EXPECT_TRUE(content.contains(QStringLiteral("fo:color=\"#563412\""))) << content.toStdString();
    EXPECT_TRUE(content.contains(QStringLiteral("fo:font-weight=\"bold\"")));
    EXPECT_TRUE(content.contains(QStringLiteral("fo:font-style=\"italic\"")));
    EXPECT_TRUE(content.contains(QStringLiteral("style:text-underline-style=\"solid\"")));
    EXPECT_TRUE(content.contains(QStringLiteral("fo:font-size=\"14pt\"")));
}

TEST_F(OfficePropsFixture, ParagraphChangesReachTheCursorsEvents)
{
    auto *writer = Open<TOOWriter>();
    TOOModelCursor *cursor = writer->ModelCursor();
    // The handlers below hold references to these two counters, so the counters must outlive the
    // changes made through the cursor.
    int paraChanges = 0, fontChanges = 0;
    cursor->SetOnParaChange([&](TOOBase *ASender) {
        // The sender is the cursor, even when the change was made through its margin or border
        // object.
        EXPECT_EQ(ASender, cursor);
        ++paraChanges;
    });
    cursor->SetOnFontChange([&](TOOBase *) { ++fontChanges; });
    // Four writes by three routes: the paragraph itself, its margin, and its border twice, once
    // for a line and once for a distance. They add up to the four notices expected below.
    cursor->Para()->SetHoriAlignment(ophCenter);
    cursor->Para()->Margin()->SetLeft(1000);
    cursor->Para()->Border()->SetLeft(MakeBorderLine(0, 0, 20, 0));
    cursor->Para()->Border()->SetLeftDistance(150);
    // A font change goes to the other handler and must leave the paragraph counter alone.
    cursor->Font()->SetHeight(12);
    EXPECT_EQ(paraChanges, 4);
    EXPECT_EQ(cursor->Para()->Border()->LeftDistance(), 150);
    EXPECT_EQ(fontChanges, 1);
    EXPECT_EQ(cursor->Para()->HoriAlignment(), ophCenter);
    EXPECT_EQ(cursor->Para()->Margin()->Left(), 1000);
    // The margin object is kept and handed out again, so asking for it twice gives the same
    // pointer.
    EXPECT_EQ(cursor->Para()->Margin(), cursor->Para()->Margin());
    // Proportional spacing of 150 percent. This is also the fifth paragraph change, which the last
    // count in the test includes.
    cursor->Para()->SetLineSpacing({olsProp, 150});
    EXPECT_EQ(cursor->Para()->LineSpacing().Height, 150);
    // A failing write notifies nobody.
    EXPECT_THROW(cursor->Para()->SetStyleName(QStringLiteral("No such style at all")), EOleException);
    // Four earlier changes and the line spacing make 5. The notice is sent after the write, so the
    // exception from the unknown style skips it.
    EXPECT_EQ(paraChanges, 5);
}

TEST_F(OfficePropsFixture, SetAllDrawsTheChosenLinesAndRemovesTheOthers)
{
    auto *writer = Open<TOOWriter>(WriteFlatText(dir.file(QStringLiteral("grid.fodt")),
                                                 QString::fromLatin1(OfficePropsTable),
                                                 QString::fromLatin1(OfficePropsTableStyles)));
    TOOTableBorder border;
    border.SetTableBorderObj(writer->Tables()->GetTable(0)->TableObj());
    // The inner line must be there at the start, or finding it gone after SetAll would prove
    // nothing.
    ASSERT_GT(border.Horizontal().OuterLineWidth, 0);
    // The third argument is the outer line's width, the 10 read back below. Red and blue are equal
    // in this grey, so this test does not show whether they are swapped.
    const TOpenBorderLine line = MakeBorderLine(0xC0C0C0, 0, 10, 50);

    // otbOuter gives the line to the four edges and also clears the two inner lines, rather than
    // leaving them as they were.
    border.SetAll(line, otbOuter);
    // Widths come back through the suite's twips: within 1/100 mm.
    EXPECT_NEAR(border.Left().OuterLineWidth, 10, 1);
    EXPECT_NEAR(border.Bottom().OuterLineWidth, 10, 1);
    EXPECT_EQ(border.Top().Color, 0xC0C0C0);
    EXPECT_EQ(border.Horizontal().OuterLineWidth, 0);
    EXPECT_EQ(border.Vertical().OuterLineWidth, 0);
    const QString outer = dir.file(QStringLiteral("outer.odt"));
    writer->SaveDocument(outer, QString());
    const QString outerXml = QString::fromUtf8(UnzipPart(outer, QStringLiteral("content.xml")));
    // The first cell keeps its left and top line and loses its right one.
    EXPECT_TRUE(outerXml.contains(QStringLiteral("fo:border-right=\"none\""))) << outerXml.toStdString();
    EXPECT_TRUE(outerXml.contains(QStringLiteral("#c0c0c0")));

    border.SetAll(line, otbNone);
    // A removed line reads back equal to a default-built one, in colour and widths alike, so the
    // whole structure can be compared.
    for (const TOpenBorderLine &edge : {border.Left(), border.Right(), border.Top(), border.Bottom(),
                                         border.Horizontal(), border.Vertical()})
        EXPECT_EQ(edge, TOpenBorderLine());
    const QString none = dir.file(QStringLiteral("none.odt"));
    writer->SaveDocument(none, QString());
    const QString noneXml = QString::fromUtf8(UnzipPart(none, QStringLiteral("content.xml")));
    // The style of a drawn border contains the word "solid", so its absence from the whole part
    // shows that no cell kept a line.
    EXPECT_FALSE(noneXml.contains(QStringLiteral("solid"))) << noneXml.toStdString();
}

TEST_F(OfficePropsFixture, WritingOneLineLeavesTheOtherFive)
{
    auto *writer = Open<TOOWriter>(WriteFlatText(dir.file(QStringLiteral("grid.fodt")),
                                                 QString::fromLatin1(OfficePropsTable),
                                                 QString::fromLatin1(OfficePropsTableStyles)));
    TOOTableBorder border;
    border.SetTableBorderObj(writer->Tables()->GetTable(0)->TableObj());
    // Starts with six equal lines whose colour and width both differ from the one written next, so
    // a line changed by mistake would show in either value.
    border.SetAll(MakeBorderLine(0x0000FF, 0, 35, 0), otbOuterHoriVert);
    // The suite's API keeps a table's lines together in one TableBorder structure. Setting one
    // line must therefore carry the other five through unchanged.
    border.SetLeft(MakeBorderLine(0x00FF00, 0, 10, 0));
    EXPECT_EQ(border.Left().Color, 0x00FF00);
    EXPECT_NEAR(border.Left().OuterLineWidth, 10, 1);
    for (const TOpenBorderLine &edge :
         {border.Right(), border.Top(), border.Bottom(), border.Horizontal(), border.Vertical()}) {
        // Colours must match exactly, while widths may be one unit off after the suite's own
        // conversion.
        EXPECT_EQ(edge.Color, 0x0000FF);
        EXPECT_NEAR(edge.OuterLineWidth, 35, 1);
    }
}

/*
 * Looks up, creates and removes the charts of a sheet and points the reusable wrapper objects at
 * them. A collection bound to a sheet picks charts by comparing their diagram type with FDType; a
 * chart bound to the document found there then fetches titles, legend, rows and points from it on
 * request. Bind has to come before any lookup. Wrappers are made once, in the constructors, so a
 * pointer handed out earlier follows the latest binding.
 */
#include "documents/office/unOpenOfficeCharts.h"

// --- titles and legend ---

TOOBaseChartObj::TOOBaseChartObj()
    : FFont(std::make_unique<TOOCharProperties>()), FLine(std::make_unique<TOOBaseShLine>())
{
}

TOOBaseChartObj::~TOOBaseChartObj() = default;

void TOOBaseChartObj::Clear()
{
    FObj = {};
    FFont->Clear();
    FLine->Clear();
}

// SetObj leaves the font wrapper alone, so it is bound here. After binding to another title, call
// Font again before using the earlier pointer.
TOOCharProperties *TOOBaseChartObj::Font()
{
    FFont->SetCharPropertiesObj(FObj);
    return FFont.get();
}

TOOBaseShLine *TOOBaseChartObj::Line()
{
    FLine->SetObj(FObj);
    return FLine.get();
}

// --- data points and rows ---

TOOChartDataPoint::TOOChartDataPoint()
    : FFont(std::make_unique<TOOCharProperties>()), FLine(std::make_unique<TOOBaseShLine>()),
      FFill(std::make_unique<TOOShFill>())
{
}

TOOChartDataPoint::~TOOChartDataPoint() = default;

void TOOChartDataPoint::Clear()
{
    FObj = {};
    FLine->Clear();
    FFont->Clear();
    FFill->Clear();
}

TOOCharProperties *TOOChartDataPoint::Font()
{
    FFont->SetCharPropertiesObj(FObj);
    return FFont.get();
}

TOOBaseShLine *TOOChartDataPoint::Line()
{
    FLine->SetObj(FObj);
    return FLine.get();
}

// Font, line and fill all get the same object: the suite keeps these formats as properties of the
// point itself.
TOOShFill *TOOChartDataPoint::Fill()
{
    FFill->SetObj(FObj);
    return FFill.get();
}

TOOChartDataRow::TOOChartDataRow() : FDataPoint(std::make_unique<TOOChartDataPoint>()) {}

TOOChartDataRow::~TOOChartDataRow() = default;

void TOOChartDataRow::Clear()
{
    FDataPoint->Clear();
    FObj = {};
}

// Hands the row's property set to the point wrapper, so a caption or symbol set through it applies
// to the whole row.
TOOChartDataPoint *TOOChartDataRow::DataPoints()
{
    FDataPoint->SetObj(FObj);
    return FDataPoint.get();
}

// --- charts ---

TOOBaseChart::TOOBaseChart() : TOOBaseChart("") {}

TOOBaseChart::TOOBaseChart(const char *AType)
    : FDType(QString::fromLatin1(AType)), FMainTitle(std::make_unique<TOOChartTitle>()),
      FSubTitle(std::make_unique<TOOChartTitle>()), FLegend(std::make_unique<TOOChartLegend>()),
      FDataRow(std::make_unique<TOOChartDataRow>()), FDataPoint(std::make_unique<TOOChartDataPoint>())
{
}

TOOBaseChart::~TOOBaseChart() = default;

// FDType stays, because it belongs to the class and not to the binding.
void TOOBaseChart::Clear()
{
    FDocument = {};
    FObj = {};
    FMainTitle->Clear();
    FSubTitle->Clear();
    FLegend->Clear();
    FDataRow->Clear();
    FDataPoint->Clear();
}

// Titles, legend, row and point are not moved here; each one follows when its getter is called
// next.
void TOOBaseChart::Bind(const TOOValue &ADocument, const TOOValue &AChartDocument)
{
    FDocument = ADocument;
    FObj = AChartDocument;
}

TOOChartTitle *TOOBaseChart::MainTitle()
{
    FMainTitle->SetObj(OOCall(FObj, "GetTitle"));
    return FMainTitle.get();
}

TOOChartTitle *TOOBaseChart::SubTitle()
{
    FSubTitle->SetObj(OOCall(FObj, "GetSubTitle"));
    return FSubTitle.get();
}

TOOChartLegend *TOOBaseChart::Legend()
{
    FLegend->SetObj(OOCall(FObj, "GetLegend"));
    return FLegend.get();
}

// After GetDataRow(0) and GetDataRow(1) both results are one pointer, describing row 1.
TOOChartDataRow *TOOBaseChart::GetDataRow(int AIndex)
{
    FDataRow->SetObj(OOCall(Diagram(), "GetDataRowProperties", {AIndex}));
    return FDataRow.get();
}

// The suite takes the point first and the row second: GetDataPoint(1, 4) calls
// GetDataPointProperties with 4, 1.
TOOChartDataPoint *TOOBaseChart::GetDataPoint(int ADataRow, int APointIndex)
{
    FDataPoint->SetObj(OOCall(Diagram(), "GetDataPointProperties", {APointIndex, ADataRow}));
    return FDataPoint.get();
}

// The service name serves twice: lookups compare it with a chart's diagram type, and Append
// creates the diagram from it.
TOOBarChart::TOOBarChart() : TOOBaseChart("com.sun.star.chart.BarDiagram") {}
TOOLineChart::TOOLineChart() : TOOBaseChart("com.sun.star.chart.LineDiagram") {}
TOOPieChart::TOOPieChart() : TOOBaseChart("com.sun.star.chart.PieDiagram") {}
TOOAreaChart::TOOAreaChart() : TOOBaseChart("com.sun.star.chart.AreaDiagram") {}

// --- collections ---

namespace {

// Expects the chart document (EmbeddedObject), not the entry of the sheet's chart list.
TOOValue ChartsDiagramTypeOf(const TOOValue &AChartDocument)
{
    return OOCall(OOCall(AChartDocument, "GetDiagram"), "GetDiagramType");
}

} // namespace

TOOBaseCharts::TOOBaseCharts() : TOOBaseCharts("") {}

TOOBaseCharts::TOOBaseCharts(const char *AType) : FDType(QString::fromLatin1(AType)) {}

TOOBaseCharts::~TOOBaseCharts() = default;

void TOOBaseCharts::Clear()
{
    FDocument = {};
    FSheetObj = {};
}

void TOOBaseCharts::Bind(const TOOValue &ADocument, const TOOValue &ASheet)
{
    FDocument = ADocument;
    FSheetObj = ASheet;
}

// The sheet keeps all kinds in one list. With bar, line, bar on it, the bar collection counts 2;
// an empty list gives last = -1 and no pass of the loop.
int TOOBaseCharts::Count() const
{
    const int last = OOToInteger(OOCall(OOCall(FSheetObj, "GetCharts"), "GetCount")) - 1;
    int count = 0;
    for (int i = 0; i <= last; ++i) {
        const TOOValue chart = OOCall(OOCall(FSheetObj, "GetCharts"), "GetByIndex", {i});
        if (OOToString(ChartsDiagramTypeOf(OOGet(chart, "EmbeddedObject"))) == FDType)
            ++count;
    }
    return count;
}

// AIndex counts charts of this kind only. With bar, line, bar, index 1 of the bar collection
// passes the first bar (seen becomes 1), skips the line and returns the third chart. A negative
// index never enters the loop and ends in the exception, like one past the last match.
TOOValue TOOBaseCharts::ChartAt(int AIndex) const
{
    const TOOValue charts = OOCall(FSheetObj, "GetCharts");
    const int total = OOToInteger(OOCall(charts, "GetCount"));
    int seen = 0;
    for (int i = 0; i < total && AIndex >= 0; ++i) {
        TOOValue document = OOGet(OOCall(charts, "GetByIndex", {i}), "EmbeddedObject");
        if (OOToString(ChartsDiagramTypeOf(document)) != FDType)
            continue;
        if (seen++ == AIndex)
            return document;
    }
    throw Exception(QStringLiteral("Chart index out of bounds."));
}

// A chart of that name but of another kind counts as not found, which keeps a bar wrapper off a
// pie diagram.
TOOValue TOOBaseCharts::ChartNamed(const QString &AChartName) const
{
    const TOOValue charts = OOCall(FSheetObj, "GetCharts");
    if (OOToBool(OOCall(charts, "HasByName", {AChartName}))) {
        TOOValue document = OOGet(OOCall(charts, "GetByName", {AChartName}), "EmbeddedObject");
        if (OOToString(ChartsDiagramTypeOf(document)) == FDType)
            return document;
    }
    throw Exception(QStringLiteral("Chart with specified name not found."));
}

// Tests the name across the whole sheet, whatever the kind, so true does not promise that
// ChartNamed finds it.
bool TOOBaseCharts::IsExist(const QString &AChartName) const
{
    return OOToBool(OOCall(OOCall(FSheetObj, "GetCharts"), "HasByName", {AChartName}));
}

// Adds the chart first and settles its kind afterwards, through the document embedded in it. No
// wrapper is bound to the new chart; fetch it by name.
void TOOBaseCharts::Append(const QString &AChartName, const TOpenRect &ARect,
                           const TOpenRangeAddresses &ARangeAddresses, bool AColHeaders, bool ARowHeaders)
{
    const TOOValue charts = OOCall(FSheetObj, "GetCharts");
    if (OOToBool(OOCall(charts, "HasByName", {AChartName})))
        throw Exception(QStringLiteral("Chart with specified name is already exists."));
    TOOStruct rect = OOStruct("com.sun.star.awt.Rectangle");
    rect.SetMember(QStringLiteral("X"), TOOValue(ARect.X));
    rect.SetMember(QStringLiteral("Y"), TOOValue(ARect.Y));
    rect.SetMember(QStringLiteral("Width"), TOOValue(ARect.Width));
    rect.SetMember(QStringLiteral("Height"), TOOValue(ARect.Height));
    TOOValue::TSequence ranges;
    // Numbers pass unchanged, in the suite's counting from 0 with the end included: A1:B5 on the
    // first sheet is sheet 0, columns 0 to 1, rows 0 to 4.
    for (const TOpenRangeAddress &range : ARangeAddresses) {
        TOOStruct address = OOStruct("com.sun.star.table.CellRangeAddress");
        address.SetMember(QStringLiteral("Sheet"), TOOValue(range.Sheet));
        address.SetMember(QStringLiteral("StartColumn"), TOOValue(range.StartColumn));
        address.SetMember(QStringLiteral("StartRow"), TOOValue(range.StartRow));
        address.SetMember(QStringLiteral("EndColumn"), TOOValue(range.EndColumn));
        address.SetMember(QStringLiteral("EndRow"), TOOValue(range.EndRow));
        ranges.push_back(TOOValue(std::move(address)));
    }
    // AColHeaders takes captions from the top row of the ranges, ARowHeaders from their left
    // column.
    OOCall(charts, "AddNewByName",
           {AChartName, TOOValue(std::move(rect)), TOOValue(std::move(ranges)), AColHeaders, ARowHeaders});
    // A new chart is a bar chart; another kind gets its own diagram.
    if (FDType.isEmpty())
        return;
    const TOOValue document = OOGet(OOCall(charts, "GetByName", {AChartName}), "EmbeddedObject");
    // The chart document itself creates the diagram it will hold. A bar collection normally finds
    // the types equal and keeps the diagram as added.
    if (OOToString(ChartsDiagramTypeOf(document)) != FDType)
        OOCall(document, "SetDiagram", {OOCall(document, "CreateInstance", {FDType})});
}

// The name alone decides, not the kind; a missing name raises before anything is removed.
void TOOBaseCharts::Delete(const QString &AChartName)
{
    const TOOValue charts = OOCall(FSheetObj, "GetCharts");
    if (!OOToBool(OOCall(charts, "HasByName", {AChartName})))
        throw Exception(QStringLiteral("Chart with specified name not found."));
    OOCall(charts, "RemoveByName", {AChartName});
}

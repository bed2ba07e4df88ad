/*
 * Turns typed calls into property reads and writes on the suite's chart objects, with next to no
 * state kept on this side. The path runs from a collection bound to a sheet, through a lookup by
 * index or name, to the one chart wrapper it owns, and from there to the chart document or its
 * diagram. The diagram type string ties the two class families together: a chart class sets it,
 * and its collection copies it to filter the sheet's charts. Asking a collection for a second
 * chart re-points the first result, so finish with one chart before fetching the next.
 */
#pragma once
// Charts embedded in a spreadsheet sheet: one collection and one chart class
// per diagram kind (bar, line, pie, area), a chart's titles and legend, and
// the formatting of its data rows and points. A sheet owns one collection of
// each kind; a collection owns one chart object and binds it to the chart
// document asked for. Diagram properties are read and written on the
// diagram the chart document gives at that moment.
//
//   TOOBarCharts *bars = sheet->BarCharts();
//   bars->Append("Выручка", {500, 500, 12000, 8000}, {range}, true, false);
//   bars->GetBarChartByName("Выручка")->SetVertical(true);
#include "documents/office/unOpenOfficeShapes.h"

#include <vector>

// Append copies the four fields unchanged into the suite's Rectangle, so X and Y are the top left
// corner on the sheet.
struct TOpenRect
{
    int X = 0;
    int Y = 0;
    int Width = 0;
    int Height = 0;
};

using TOpenRangeAddresses = std::vector<TOpenRangeAddress>;

// These enums go to the suite as ordinals, so the order of the names is part of the contract:
// olpTop is written as 2. Inserting or sorting names would change the meaning of what is read and
// written.
enum TOpenCLP : quint8 { olpNone, olpLeft, olpTop, olpRight, olpBottom };
// osptNone (0) joins the points with straight lines; the other two draw curves.
enum TOpenSPT : quint8 { osptNone, osptCubic, osptBSpline };
enum TOpenCDS : quint8 { ocdsRows, ocdsColumns };
// The numbers run from 0 (odlpAvoidOverlap) to 12 (odlpNearOrigin); from odlpTop (2) to
// odlpTopRight (9) they go counterclockwise around the point.
enum TOpenDLP : quint8 {
    odlpAvoidOverlap, odlpCenter, odlpTop, odlpTopLeft, odlpLeft, odlpBottomLeft, odlpBottom,
    odlpBottomRight, odlpRight, odlpTopRight, odlpInside, odlpOutside, odlpNearOrigin
};
enum TOpenCST : quint8 { ocstRectangularSolid, ocstCylinder, ocstCone, ocstPyramid };

// A title or the legend of a chart.
class TOOBaseChartObj : public TOOBase
{
public:
    TOOBaseChartObj();
    ~TOOBaseChartObj() override;
    void Clear() override;
    const TOOValue &Obj() const { return FObj; }
    void SetObj(const TOOValue &AObject) { FObj = AObject; }

    // Titles and legends are placed like shapes, through the same helpers as the drawing shapes.
    TOpenPoint Position() const { return OOShapePosition(FObj); }
    void SetPosition(const TOpenPoint &AValue) { OOSetShapePosition(FObj, AValue); }
    TOOCharProperties *Font();
    TOOBaseShLine *Line();

protected:
    // The title or legend in the suite; derived classes read and write its properties directly.
    TOOValue FObj;

private:
    std::unique_ptr<TOOCharProperties> FFont;
    std::unique_ptr<TOOBaseShLine> FLine;
};

class TOOChartTitle : public TOOBaseChartObj
{
public:
    QString Text() const { return OOReadString(FObj, "String"); }
    void SetText(const QString &AValue) { OOWriteString(FObj, "String", AValue); }
    // TextRotation counts hundredths of a degree: 9000 is a quarter turn.
    int Rotation() const { return OOReadInteger(FObj, "TextRotation"); }
    void SetRotation(int AValue) { OOWriteInteger(FObj, "TextRotation", AValue); }
};

class TOOChartLegend : public TOOBaseChartObj
{
public:
    TOpenCLP Alignment() const { return OOReadEnum<TOpenCLP>(FObj, "Alignment"); }
    void SetAlignment(TOpenCLP AValue) { OOWriteOrdinal(FObj, "Alignment", AValue); }
};

// One data point, or a whole data row through its DataPoints.
class TOOChartDataPoint
{
public:
    TOOChartDataPoint();
    ~TOOChartDataPoint();
    void Clear();
    const TOOValue &Obj() const { return FObj; }
    void SetObj(const TOOValue &AObject) { FObj = AObject; }

    TOOCharProperties *Font();
    TOOBaseShLine *Line();
    TOOShFill *Fill();
    // A sum of the suite's ChartDataCaption flags: VALUE (1) and TEXT (4) together give 5. Writing
    // replaces the whole set, so to add a flag, combine it with the value read.
    int DataCaption() const { return OOReadInteger(FObj, "DataCaption"); }
    void SetDataCaption(int AValue) { OOWriteInteger(FObj, "DataCaption", AValue); }
    QString LabelSeparator() const { return OOReadString(FObj, "LabelSeparator"); }
    void SetLabelSeparator(const QString &AValue) { OOWriteString(FObj, "LabelSeparator", AValue); }
    int NumberFormat() const { return OOReadInteger(FObj, "NumberFormat"); }
    void SetNumberFormat(int AValue) { OOWriteInteger(FObj, "NumberFormat", AValue); }
    // Percentages in a label have a format key of their own, so changing it leaves the format of
    // plain values as it is.
    int PercentNumberFormat() const { return OOReadInteger(FObj, "PercentageNumberFormat"); }
    void SetPercentNumberFormat(int AValue) { OOWriteInteger(FObj, "PercentageNumberFormat", AValue); }
    TOpenDLP LabelPlacement() const { return OOReadEnum<TOpenDLP>(FObj, "LabelPlacement"); }
    void SetLabelPlacement(TOpenDLP AValue) { OOWriteOrdinal(FObj, "LabelPlacement", AValue); }
    int LabelRotation() const { return OOReadInteger(FObj, "TextRotation"); }
    void SetLabelRotation(int AValue) { OOWriteInteger(FObj, "TextRotation", AValue); }
    // Not only a symbol's number: the suite uses negative values for special cases such as no
    // symbol or an automatic one.
    int SymbolType() const { return OOReadInteger(FObj, "SymbolType"); }
    void SetSymbolType(int AValue) { OOWriteInteger(FObj, "SymbolType", AValue); }
    // How far a pie segment is pulled out of the centre, in percent of the radius; of use in pie
    // charts only.
    int SegmentOffset() const { return OOReadInteger(FObj, "SegmentOffset"); }
    void SetSegmentOffset(int AValue) { OOWriteInteger(FObj, "SegmentOffset", AValue); }
    // The body drawn for a bar, which shows only in a three-dimensional chart.
    TOpenCST Bar3DType() const { return OOReadEnum<TOpenCST>(FObj, "SolidType"); }
    void SetBar3DType(TOpenCST AValue) { OOWriteOrdinal(FObj, "SolidType", AValue); }

private:
    TOOValue FObj;
    std::unique_ptr<TOOCharProperties> FFont;
    std::unique_ptr<TOOBaseShLine> FLine;
    std::unique_ptr<TOOShFill> FFill;
};

// Holds the property set of one row. It has no formatting calls of its own; they are made through
// DataPoints, which wraps the same set.
class TOOChartDataRow
{
public:
    TOOChartDataRow();
    ~TOOChartDataRow();
    void Clear();
    const TOOValue &Obj() const { return FObj; }
    void SetObj(const TOOValue &AObject) { FObj = AObject; }
    // The row's own properties, through a data point bound to the row.
    TOOChartDataPoint *DataPoints();

private:
    TOOValue FObj;
    std::unique_ptr<TOOChartDataPoint> FDataPoint;
};

// A chart of one diagram kind, bound to the chart document; the kinds make
// public the diagram properties they have.
class TOOBaseChart : public TOOBase
{
public:
    // Leaves the kind empty; the concrete charts use the protected constructor instead.
    TOOBaseChart();
    ~TOOBaseChart() override;
    void Clear() override;
    // ADocument is the spreadsheet document, kept for Document(); the chart's own calls work on
    // AChartDocument.
    void Bind(const TOOValue &ADocument, const TOOValue &AChartDocument);
    const QString &DType() const { return FDType; }
    const TOOValue &Document() const { return FDocument; }
    const TOOValue &Obj() const { return FObj; }

    // These switches decide whether a title or legend is shown. Set them true before formatting
    // the object that MainTitle, SubTitle or Legend returns.
    bool HasMainTitle() const { return OOReadBool(FObj, "HasMainTitle"); }
    void SetHasMainTitle(bool AValue) { OOWriteBool(FObj, "HasMainTitle", AValue); }
    bool HasSubTitle() const { return OOReadBool(FObj, "HasSubTitle"); }
    void SetHasSubTitle(bool AValue) { OOWriteBool(FObj, "HasSubTitle", AValue); }
    bool HasLegend() const { return OOReadBool(FObj, "HasLegend"); }
    void SetHasLegend(bool AValue) { OOWriteBool(FObj, "HasLegend", AValue); }
    TOOChartTitle *MainTitle();
    TOOChartTitle *SubTitle();
    TOOChartLegend *Legend();
    // The type the suite reports for the bound chart, whereas DType is the one the class was built
    // for. The typed collections bind a chart only when the two agree.
    QString DiagramType() const { return OOToString(OOCall(Diagram(), "GetDiagramType")); }
    // The default for the whole diagram, with the same flags as a data point's DataCaption.
    int DataCaption() const { return OOReadInteger(Diagram(), "DataCaption"); }
    void SetDataCaption(int AValue) { OOWriteInteger(Diagram(), "DataCaption", AValue); }
    // Tells whether a data series is a row or a column of the source range, and so what the row
    // index of GetDataRow counts. With ocdsColumns, index 0 is the first data column.
    TOpenCDS DataSource() const { return OOReadEnum<TOpenCDS>(Diagram(), "DataRowSource"); }
    void SetDataSource(TOpenCDS AValue) { OOWriteOrdinal(Diagram(), "DataRowSource", AValue); }

    // The data row of that index (from 0), and one point of a row.
    TOOChartDataRow *GetDataRow(int AIndex);
    // The row comes first and the point second, both from 0.
    TOOChartDataPoint *GetDataPoint(int ADataRow, int APointIndex);

protected:
    explicit TOOBaseChart(const char *AType);
    // Fetched anew for each property, because SetDiagram can replace the diagram of a chart
    // document and a stored one would then be the old one. The price is an extra call to the suite
    // per property; keep that in mind in loops.
    TOOValue Diagram() const { return OOCall(FObj, "GetDiagram"); }

    // Protected from here on, since not every diagram kind has all of these properties. A concrete
    // chart publishes its own with using declarations, so they can't be called through a
    // TOOBaseChart pointer.
    bool Dim3D() const { return OOReadBool(Diagram(), "Dim3D"); }
    void SetDim3D(bool AValue) { OOWriteBool(Diagram(), "Dim3D", AValue); }
    int Perspective() const { return OOReadInteger(Diagram(), "Perspective"); }
    void SetPerspective(int AValue) { OOWriteInteger(Diagram(), "Perspective", AValue); }
    int RotationHorizontal() const { return OOReadInteger(Diagram(), "RotationHorizontal"); }
    void SetRotationHorizontal(int AValue) { OOWriteInteger(Diagram(), "RotationHorizontal", AValue); }
    int RotationVertical() const { return OOReadInteger(Diagram(), "RotationVertical"); }
    void SetRotationVertical(int AValue) { OOWriteInteger(Diagram(), "RotationVertical", AValue); }
    // Stacks the series and scales each category to 100 percent: values 1 and 3 fill 25 and 75
    // percent.
    bool Percent() const { return OOReadBool(Diagram(), "Percent"); }
    void SetPercent(bool AValue) { OOWriteBool(Diagram(), "Percent", AValue); }
    bool Stacked() const { return OOReadBool(Diagram(), "Stacked"); }
    void SetStacked(bool AValue) { OOWriteBool(Diagram(), "Stacked", AValue); }
    // Stored inverted: a vertical chart has the diagram's Vertical false.
    bool Vertical() const { return !OOReadBool(Diagram(), "Vertical"); }
    // SetVertical(true) writes false, and Vertical() turns that false back into true. Change both
    // inversions together or neither.
    void SetVertical(bool AValue) { OOWriteBool(Diagram(), "Vertical", !AValue); }
    // Places the series one behind another, which takes a three-dimensional chart (Dim3D).
    bool Deep() const { return OOReadBool(Diagram(), "Deep"); }
    void SetDeep(bool AValue) { OOWriteBool(Diagram(), "Deep", AValue); }
    int SymbolType() const { return OOReadInteger(Diagram(), "SymbolType"); }
    void SetSymbolType(int AValue) { OOWriteInteger(Diagram(), "SymbolType", AValue); }
    TOpenSize SymbolSize() const { return OOReadSize(Diagram(), "SymbolSize"); }
    void SetSymbolSize(const TOpenSize &AValue) { OOWriteSize(Diagram(), "SymbolSize", AValue); }
    bool ShowLines() const { return OOReadBool(Diagram(), "Lines"); }
    void SetShowLines(bool AValue) { OOWriteBool(Diagram(), "Lines", AValue); }
    TOpenSPT SplineType() const { return OOReadEnum<TOpenSPT>(Diagram(), "SplineType"); }
    void SetSplineType(TOpenSPT AValue) { OOWriteOrdinal(Diagram(), "SplineType", AValue); }
    // Order and resolution of the spline matter only while SplineType is not osptNone.
    int SplineOrder() const { return OOReadInteger(Diagram(), "SplineOrder"); }
    void SetSplineOrder(int AValue) { OOWriteInteger(Diagram(), "SplineOrder", AValue); }
    int SplineResolution() const { return OOReadInteger(Diagram(), "SplineResolution"); }
    void SetSplineResolution(int AValue) { OOWriteInteger(Diagram(), "SplineResolution", AValue); }

    // Set at construction and kept by Clear, so a cleared chart can be bound again to one of the
    // same kind.
    QString FDType;
    TOOValue FDocument;
    // The chart document, the source of titles, legend and diagram; empty until Bind and after
    // Clear.
    TOOValue FObj;

private:
    std::unique_ptr<TOOChartTitle> FMainTitle;
    std::unique_ptr<TOOChartTitle> FSubTitle;
    std::unique_ptr<TOOChartLegend> FLegend;
    std::unique_ptr<TOOChartDataRow> FDataRow;
    // Apart from the point inside FDataRow, so formatting a whole row doesn't re-point the result
    // of GetDataPoint.
    std::unique_ptr<TOOChartDataPoint> FDataPoint;
};

// The using declarations are grouped by which kinds share them; this group goes into all four
// charts. The macros are undefined after the last chart class, so declare a new kind before that.
#define TELLOMAR_CHART_COMMON                                                                                \
    using TOOBaseChart::Dim3D;                                                                               \
    using TOOBaseChart::SetDim3D;                                                                            \
    using TOOBaseChart::RotationHorizontal;                                                                  \
    using TOOBaseChart::SetRotationHorizontal;                                                               \
    using TOOBaseChart::RotationVertical;                                                                    \
    using TOOBaseChart::SetRotationVertical;                                                                 \
    using TOOBaseChart::Stacked;                                                                             \
    using TOOBaseChart::SetStacked;
// For bar, line and area charts; the pie chart goes without it.
#define TELLOMAR_CHART_PERSPECTIVE                                                                           \
    using TOOBaseChart::Perspective;                                                                         \
    using TOOBaseChart::SetPerspective;                                                                      \
    using TOOBaseChart::Percent;                                                                             \
    using TOOBaseChart::SetPercent;
// For bar and area charts only.
#define TELLOMAR_CHART_DEEP                                                                                  \
    using TOOBaseChart::Vertical;                                                                            \
    using TOOBaseChart::SetVertical;                                                                         \
    using TOOBaseChart::Deep;                                                                                \
    using TOOBaseChart::SetDeep;

class TOOBarChart : public TOOBaseChart
{
public:
    TOOBarChart();
    TELLOMAR_CHART_COMMON
    TELLOMAR_CHART_PERSPECTIVE
    TELLOMAR_CHART_DEEP
};

// Has the symbol, line and spline properties that the other kinds keep hidden, but neither
// Vertical nor Deep.
class TOOLineChart : public TOOBaseChart
{
public:
    TOOLineChart();
    TELLOMAR_CHART_COMMON
    TELLOMAR_CHART_PERSPECTIVE
    using TOOBaseChart::SymbolType;
    using TOOBaseChart::SetSymbolType;
    using TOOBaseChart::SymbolSize;
    using TOOBaseChart::SetSymbolSize;
    using TOOBaseChart::ShowLines;
    using TOOBaseChart::SetShowLines;
    using TOOBaseChart::SplineType;
    using TOOBaseChart::SetSplineType;
    using TOOBaseChart::SplineOrder;
    using TOOBaseChart::SetSplineOrder;
    using TOOBaseChart::SplineResolution;
    using TOOBaseChart::SetSplineResolution;
};

// Takes the common group alone, so Percent or Perspective on a pie chart doesn't compile.
class TOOPieChart : public TOOBaseChart
{
public:
    TOOPieChart();
    TELLOMAR_CHART_COMMON
};

class TOOAreaChart : public TOOBaseChart
{
public:
    TOOAreaChart();
    TELLOMAR_CHART_COMMON
    TELLOMAR_CHART_PERSPECTIVE
    TELLOMAR_CHART_DEEP
};

#undef TELLOMAR_CHART_COMMON
#undef TELLOMAR_CHART_PERSPECTIVE
#undef TELLOMAR_CHART_DEEP

// The charts of one diagram kind on a sheet.
class TOOBaseCharts : public TOOBase
{
public:
    TOOBaseCharts();
    ~TOOBaseCharts() override;
    void Clear() override;
    // Needed before any lookup. The typed collection binds its chart only when one is asked for,
    // so a chart fetched earlier still refers to the former sheet until then.
    void Bind(const TOOValue &ADocument, const TOOValue &ASheet);
    const TOOValue &Document() const { return FDocument; }
    const TOOValue &SheetObj() const { return FSheetObj; }

    // The charts of this diagram kind on the sheet.
    int Count() const;
    // A new chart of this kind over the ranges, placed in the rectangle
    // (1/100 mm). Raises "Chart with specified name is already exists.".
    void Append(const QString &AChartName, const TOpenRect &ARect, const TOpenRangeAddresses &ARangeAddresses,
                bool AColHeaders, bool ARowHeaders);
    // Raises "Chart with specified name not found." when the sheet has no chart of that name.
    void Delete(const QString &AChartName);
    bool IsExist(const QString &AChartName) const;

protected:
    explicit TOOBaseCharts(const char *AType);
    // The chart document of the AIndex-th chart of this kind, or of the
    // chart of that name. Raise "Chart index out of bounds." and "Chart with
    // specified name not found.".
    TOOValue ChartAt(int AIndex) const;
    TOOValue ChartNamed(const QString &AChartName) const;

    // The filter of every lookup here. While it is empty, Append leaves a new chart with the
    // diagram the suite gave it.
    QString FDType;
    TOOValue FDocument;
    TOOValue FSheetObj;
};

// Adds the typed chart to the untyped lookups of the base. TChart needs a default constructor,
// DType, Bind and Clear, which a class derived from TOOBaseChart has.
template <class TChart>
class TOOCharts : public TOOBaseCharts
{
public:
    // The base is built before FChart exists, so it starts with an empty type, which is then
    // copied from the chart. That way the service name is written once, in the chart's
    // constructor.
    TOOCharts() : TOOBaseCharts(nullptr), FChart(std::make_unique<TChart>()) { FDType = FChart->DType(); }
    void Clear() override
    {
        TOOBaseCharts::Clear();
        FChart->Clear();
    }

protected:
    // ChartAt runs before Bind, so when it raises for a bad index the wrapper keeps its former
    // chart.
    TChart *ItemAt(int AIndex)
    {
        FChart->Bind(FDocument, ChartAt(AIndex));
        return FChart.get();
    }
    TChart *ItemNamed(const QString &AChartName)
    {
        FChart->Bind(FDocument, ChartNamed(AChartName));
        return FChart.get();
    }

private:
    // The single wrapper behind both getters, owned here: callers must not delete it, and it dies
    // with the collection.
    std::unique_ptr<TChart> FChart;
};

// Builds the names by pasting: BarChart gives the class TOOBarCharts with GetBarChart and
// GetBarChartByName. The chart class TOOBarChart must be declared already.
#define TELLOMAR_CHARTS(Kind)                                                                                \
    class TOO##Kind##s : public TOOCharts<TOO##Kind>                                                        \
    {                                                                                                        \
    public:                                                                                                  \
        TOO##Kind *Get##Kind(int AIndex) { return ItemAt(AIndex); }                                          \
        TOO##Kind *Get##Kind##ByName(const QString &AChartName) { return ItemNamed(AChartName); }            \
    };

// A new kind takes a chart class whose constructor passes its diagram service name, and one more
// line here.
TELLOMAR_CHARTS(BarChart)
TELLOMAR_CHARTS(LineChart)
TELLOMAR_CHARTS(PieChart)
TELLOMAR_CHARTS(AreaChart)

#undef TELLOMAR_CHARTS

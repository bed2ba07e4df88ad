/*
 * Reads, changes and creates drawing shapes on a page of an office document. Compound values such
 * as points, dashes, gradients and matrices cross over as the suite's structs, which the helpers
 * at the top build and take apart. A shape lends out its line, text, shadow and fill groups and
 * points them at its own office object on each request. A collection must first be bound to a
 * document and a draw page; it keeps no list of shapes, but walks the page on each call and picks
 * by type name.
 */
#include "documents/office/unOpenOfficeShapes.h"

#include <QFileInfo>

namespace {

// The struct a property or method gave, read once.
TOOStruct ShapesStructOf(const TOOValue &AValue)
{
    // Stops a value of another kind before a member is asked for, so the readers below need no
    // check of their own.
    if (AValue.Kind() != TOOValue::TKind::Struct)
        throw EVariantError();
    return AValue.AsStruct();
}

int ShapesInt(const TOOStruct &AStruct, const char *AMember)
{
    return OOToInteger(AStruct.Member(QString::fromLatin1(AMember)));
}

TOpenPoint ShapesPointOf(const TOOValue &AValue)
{
    // Held in a local so that X and Y come from one answer of the suite instead of two calls.
    const TOOStruct point = ShapesStructOf(AValue);
    return {ShapesInt(point, "X"), ShapesInt(point, "Y")};
}

TOOValue ShapesPointStruct(const TOpenPoint &AValue)
{
    TOOStruct point = OOStruct("com.sun.star.awt.Point");
    point.SetMember(QStringLiteral("X"), TOOValue(AValue.X));
    point.SetMember(QStringLiteral("Y"), TOOValue(AValue.Y));
    return TOOValue(std::move(point));
}

TOOValue ShapesSizeStruct(const TOpenSize &AValue)
{
    TOOStruct size = OOStruct("com.sun.star.awt.Size");
    size.SetMember(QStringLiteral("Width"), TOOValue(AValue.Width));
    size.SetMember(QStringLiteral("Height"), TOOValue(AValue.Height));
    return TOOValue(std::move(size));
}

// The order is that of L1 to L3 and C1 to C3 in the records: index 0 in these arrays must stay the
// first line or column, since the transformation code pairs them by position.
const char *const ShapesLineNames[] = {"Line1", "Line2", "Line3"};
const char *const ShapesColumnNames[] = {"Column1", "Column2", "Column3"};

} // namespace

TOpenPoint OOReadPoint(const TOOValue &AObject, const char *AName)
{
    return ShapesPointOf(OOGet(AObject, AName));
}

void OOWritePoint(const TOOValue &AObject, const char *AName, const TOpenPoint &AValue)
{
    OOSet(AObject, AName, ShapesPointStruct(AValue));
}

TOpenPoint OOShapePosition(const TOOValue &AShape)
{
    // Position and size of a shape are reached by method calls, not as properties, hence a
    // function beside OOReadPoint.
    return ShapesPointOf(OOCall(AShape, "GetPosition"));
}

void OOSetShapePosition(const TOOValue &AShape, const TOpenPoint &AValue)
{
    OOCall(AShape, "SetPosition", {ShapesPointStruct(AValue)});
}

// --- the line group ---

TOpenLineDash TOOBaseShLine::Dash() const
{
    const TOOStruct dash = ShapesStructOf(OOGet(FObj, "LineDash"));
    // Filled by position, so the order of the calls must match the member order of TOpenLineDash.
    // Swapping two of the numbers would compile and mix up dots and dashes.
    return {TOpenSDS(ShapesInt(dash, "Style")), ShapesInt(dash, "Dots"), ShapesInt(dash, "DotLen"),
            ShapesInt(dash, "Dashes"), ShapesInt(dash, "DashLen"), ShapesInt(dash, "Distance")};
}

void TOOBaseShLine::SetDash(const TOpenLineDash &AValue)
{
    TOOStruct dash = OOStruct("com.sun.star.drawing.LineDash");
    dash.SetMember(QStringLiteral("Style"), TOOValue(int(AValue.Style)));
    dash.SetMember(QStringLiteral("Dots"), TOOValue(AValue.Dots));
    dash.SetMember(QStringLiteral("DotLen"), TOOValue(AValue.DotLen));
    dash.SetMember(QStringLiteral("Dashes"), TOOValue(AValue.Dashes));
    dash.SetMember(QStringLiteral("DashLen"), TOOValue(AValue.DashLen));
    dash.SetMember(QStringLiteral("Distance"), TOOValue(AValue.Distance));
    OOSet(FObj, "LineDash", TOOValue(std::move(dash)));
}

// --- the text group ---

TOOShText::TOOShText() : FCursor(std::make_unique<TOOBaseTextCursor>()) {}

TOOShText::~TOOShText() = default;

void TOOShText::Clear()
{
    // The remembered name and type go together with the cursor, so nothing of the former shape is
    // left for Cursor() to compare with.
    FOldName.clear();
    FOldSType.clear();
    FObj = {};
    FCursor->Clear();
}

TOOBaseTextCursor *TOOShText::Cursor()
{
    const QString name = OOReadString(FObj, "Name");
    const QString type = OOToString(OOCall(FObj, "GetShapeType"));
    if (FOldName == name && FOldSType == type && !FCursor->CursorObj().IsEmpty())
        return FCursor.get();
    // Dropped before the new one is requested. If the creation below throws, the cursor stays
    // empty and the next call tries again, whatever name and type are remembered.
    FCursor->SetCursorObj({});
    FCursor->SetCursorObj(OOCall(OOCall(FObj, "GetText"), "CreateTextCursor"));
    // Remembered after the cursor has been made, so these never describe a cursor that could not
    // be created.
    FOldName = name;
    FOldSType = type;
    return FCursor.get();
}

// --- the fill group ---

// Gradient and hatch colours swap red and blue like every other colour.
TOpenGradient TOOShFill::ReadGradient(const char *AName) const
{
    // Fetched once for all ten members; AName selects which gradient property of the shape is
    // meant.
    const TOOStruct g = ShapesStructOf(OOGet(FObj, AName));
    TOpenGradient result;
    result.Style = TOpenSGS(ShapesInt(g, "Style"));
    result.StartColor = OOColorFromSuite(ShapesInt(g, "StartColor"));
    result.EndColor = OOColorFromSuite(ShapesInt(g, "EndColor"));
    result.Angle = ShapesInt(g, "Angle");
    result.Border = ShapesInt(g, "Border");
    result.XOffset = ShapesInt(g, "XOffset");
    result.YOffset = ShapesInt(g, "YOffset");
    result.StartIntensity = ShapesInt(g, "StartIntensity");
    result.EndIntensity = ShapesInt(g, "EndIntensity");
    result.StepCount = ShapesInt(g, "StepCount");
    return result;
}

void TOOShFill::WriteGradient(const char *AName, const TOpenGradient &AValue)
{
    TOOStruct g = OOStruct("com.sun.star.awt.Gradient");
    g.SetMember(QStringLiteral("Style"), TOOValue(int(AValue.Style)));
    // The swap of red and blue has to mirror the one in ReadGradient, or a gradient read and
    // written back would change its colours: a TColor of 0x0000FF goes out as 0xFF0000.
    g.SetMember(QStringLiteral("StartColor"), TOOValue(int(OOColorToSuite(AValue.StartColor))));
    g.SetMember(QStringLiteral("EndColor"), TOOValue(int(OOColorToSuite(AValue.EndColor))));
    g.SetMember(QStringLiteral("Angle"), TOOValue(AValue.Angle));
    g.SetMember(QStringLiteral("Border"), TOOValue(AValue.Border));
    g.SetMember(QStringLiteral("XOffset"), TOOValue(AValue.XOffset));
    g.SetMember(QStringLiteral("YOffset"), TOOValue(AValue.YOffset));
    g.SetMember(QStringLiteral("StartIntensity"), TOOValue(AValue.StartIntensity));
    g.SetMember(QStringLiteral("EndIntensity"), TOOValue(AValue.EndIntensity));
    g.SetMember(QStringLiteral("StepCount"), TOOValue(AValue.StepCount));
    OOSet(FObj, AName, TOOValue(std::move(g)));
}

TOpenHatch TOOShFill::Hatch() const
{
    const TOOStruct h = ShapesStructOf(OOGet(FObj, "FillHatch"));
    // Filled by position like the dash, with the colour second.
    return {TOpenSHS(ShapesInt(h, "Style")), OOColorFromSuite(ShapesInt(h, "Color")), ShapesInt(h, "Distance"),
            ShapesInt(h, "Angle")};
}

void TOOShFill::SetHatch(const TOpenHatch &AValue)
{
    TOOStruct h = OOStruct("com.sun.star.drawing.Hatch");
    h.SetMember(QStringLiteral("Style"), TOOValue(int(AValue.Style)));
    h.SetMember(QStringLiteral("Color"), TOOValue(int(OOColorToSuite(AValue.Color))));
    h.SetMember(QStringLiteral("Distance"), TOOValue(AValue.Distance));
    h.SetMember(QStringLiteral("Angle"), TOOValue(AValue.Angle));
    OOSet(FObj, "FillHatch", TOOValue(std::move(h)));
}

// --- shapes ---

TOOBaseShape::TOOBaseShape() : TOOBaseShape("None") {}

TOOBaseShape::TOOBaseShape(const char *AType)
    : FSType(QString::fromLatin1(AType)), FLine(std::make_unique<TOOShLine>()),
      FText(std::make_unique<TOOShText>()), FShadow(std::make_unique<TOOShShadow>()),
      FFill(std::make_unique<TOOShFill>())
{
}

TOOBaseShape::~TOOBaseShape()
{
    FFill.reset();
    FShadow.reset();
    FText.reset();
    FLine.reset();
}

// The groups have bindings of their own, so clearing the shape alone would leave them on the old
// object. They are emptied, not destroyed, and pointers lent out before remain valid.
void TOOBaseShape::Clear()
{
    FShapeObj = {};
    FLine->Clear();
    FText->Clear();
    FShadow->Clear();
    FFill->Clear();
}

TOpenSize TOOBaseShape::Size() const
{
    const TOOStruct size = ShapesStructOf(OOCall(FShapeObj, "GetSize"));
    return {ShapesInt(size, "Width"), ShapesInt(size, "Height")};
}

void TOOBaseShape::SetSize(const TOpenSize &AValue)
{
    OOCall(FShapeObj, "SetSize", {ShapesSizeStruct(AValue)});
}

TOpenMatrix TOOBaseShape::Transformation() const
{
    const TOOStruct matrix = ShapesStructOf(OOGet(FShapeObj, "Transformation"));
    TOpenLine *lines[] = {nullptr, nullptr, nullptr};
    TOpenMatrix result;
    // Lets the loop reach the named members by index: i = 0 and j = 2 read Column3 of Line1 into
    // result.L1.C3.
    lines[0] = &result.L1;
    lines[1] = &result.L2;
    lines[2] = &result.L3;
    for (int i = 0; i < 3; ++i) {
        const TOOStruct line = ShapesStructOf(matrix.Member(QString::fromLatin1(ShapesLineNames[i])));
        // The columns are doubles and are not rounded, since scale and rotation factors are mostly
        // fractions.
        double *columns[] = {&lines[i]->C1, &lines[i]->C2, &lines[i]->C3};
        for (int j = 0; j < 3; ++j)
            *columns[j] = OOToDouble(line.Member(QString::fromLatin1(ShapesColumnNames[j])));
    }
    return result;
}

void TOOBaseShape::SetTransformation(const TOpenMatrix &AValue)
{
    TOOStruct matrix = OOStruct("com.sun.star.drawing.HomogenMatrix3");
    const TOpenLine *lines[] = {&AValue.L1, &AValue.L2, &AValue.L3};
    for (int i = 0; i < 3; ++i) {
        const QString lineName = QString::fromLatin1(ShapesLineNames[i]);
        // The line struct comes out of the new matrix, so its type need not be named here. Once
        // filled it has to be put back with SetMember below.
        TOOStruct line = ShapesStructOf(matrix.Member(lineName));
        const double columns[] = {lines[i]->C1, lines[i]->C2, lines[i]->C3};
        for (int j = 0; j < 3; ++j)
            line.SetMember(QString::fromLatin1(ShapesColumnNames[j]), TOOValue(columns[j]));
        matrix.SetMember(lineName, TOOValue(std::move(line)));
    }
    OOSet(FShapeObj, "Transformation", TOOValue(std::move(matrix)));
}

TOOShLine *TOOBaseShape::Line()
{
    // Bound anew on each call, so the group follows a change of FShapeObj. The same holds for the
    // three accessors after it.
    FLine->SetObj(FShapeObj);
    return FLine.get();
}

TOOShText *TOOBaseShape::Text()
{
    FText->SetObj(FShapeObj);
    return FText.get();
}

TOOShShadow *TOOBaseShape::Shadow()
{
    FShadow->SetObj(FShapeObj);
    return FShadow.get();
}

TOOShFill *TOOBaseShape::Fill()
{
    FFill->SetObj(FShapeObj);
    return FFill.get();
}

TOOTextShape::TOOTextShape() : TOOBaseShape("com.sun.star.drawing.TextShape") {}
TOOLineShape::TOOLineShape() : TOOBaseShape("com.sun.star.drawing.LineShape") {}
TOOGraphicShape::TOOGraphicShape() : TOOBaseShape("com.sun.star.drawing.GraphicObjectShape") {}
TOOEllipseShape::TOOEllipseShape() : TOOBaseShape("com.sun.star.drawing.EllipseShape") {}
TOORectangleShape::TOORectangleShape() : TOOBaseShape("com.sun.star.drawing.RectangleShape") {}
TOOMeasureShape::TOOMeasureShape() : TOOBaseShape("com.sun.star.drawing.MeasureShape") {}

TOOValue OOGraphicOfFile(const QString &AFileName)
{
    // False for a directory as well as for a missing path, so both end here before the suite is
    // contacted.
    if (!QFileInfo(AFileName).isFile())
        throw Exception(QStringLiteral("File not found."));
    const TOOValue manager = OOServiceManager();
    const TOOValue provider =
        OOCall(manager, "CreateInstance", {QStringLiteral("com.sun.star.graphic.GraphicProvider")});
    const TOOValue props(TOOValue::TSequence{
        MakePropertyValue(manager, QStringLiteral("URL"), MakeFileURL(AFileName))});
    const TOOValue descriptor = OOCall(provider, "QueryGraphicDescriptor", {props});
    // 0 is the suite's number for an empty graphic, meaning that it did not recognise the format.
    // Asking the descriptor first avoids loading a file that cannot be used.
    if (OOToInteger(OOCall(descriptor, "GetPropertyValue", {QStringLiteral("GraphicType")})) == 0)
        throw Exception(QStringLiteral("File format not support."));
    return OOCall(provider, "QueryGraphic", {props});
}

void TOOGraphicShape::LoadFromFile(const QString &AFileName)
{
    // The graphic is loaded before the property is set, so if loading throws, the shape keeps the
    // picture it had.
    OOSet(FShapeObj, "Graphic", OOGraphicOfFile(AFileName));
}

// --- collections ---

TOOBaseShapes::TOOBaseShapes() : TOOBaseShapes("None") {}

TOOBaseShapes::TOOBaseShapes(const char *AType) : FSType(QString::fromLatin1(AType)) {}

TOOBaseShapes::~TOOBaseShapes() = default;

void TOOBaseShapes::Clear()
{
    FDocument = {};
    FDrawPageObj = {};
}

void TOOBaseShapes::Bind(const TOOValue &ADocument, const TOOValue &ADrawPage)
{
    // Both are needed: the document creates new shapes, and the page holds and lists them.
    FDocument = ADocument;
    FDrawPageObj = ADrawPage;
}

int TOOBaseShapes::Count() const
{
    // An empty page gives -1, so the loop does not run and the result is 0.
    const int last = OOToInteger(OOCall(FDrawPageObj, "GetCount")) - 1;
    int count = 0;
    for (int i = 0; i <= last; ++i)
        if (OOToString(OOCall(OOCall(FDrawPageObj, "GetByIndex", {i}), "GetShapeType")) == FSType)
            ++count;
    return count;
}

// AIndex counts from 0 among shapes of this type, not among everything on the page. With text,
// line, text on the page and a text collection, index 1 gives the third shape.
TOOValue TOOBaseShapes::ShapeAt(int AIndex) const
{
    const int total = OOToInteger(OOCall(FDrawPageObj, "GetCount"));
    int seen = 0;
    // A negative index keeps the loop from starting and so ends in the same exception as one that
    // is too large.
    for (int i = 0; i < total && AIndex >= 0; ++i) {
        TOOValue shape = OOCall(FDrawPageObj, "GetByIndex", {i});
        if (OOToString(OOCall(shape, "GetShapeType")) != FSType)
            continue;
        if (seen++ == AIndex)
            return shape;
    }
    throw Exception(QStringLiteral("Shape index out of bounds."));
}

TOOValue TOOBaseShapes::ShapeNamed(const QString &AShapeName) const
{
    const int total = OOToInteger(OOCall(FDrawPageObj, "GetCount"));
    for (int i = 0; i < total; ++i) {
        TOOValue shape = OOCall(FDrawPageObj, "GetByIndex", {i});
        // The first match in page order wins. The type is compared first, which saves reading the
        // names of other shapes.
        if (OOToString(OOCall(shape, "GetShapeType")) == FSType && OOReadString(shape, "Name") == AShapeName)
            return shape;
    }
    throw Exception(QStringLiteral("Shape with specified name not found."));
}

bool TOOBaseShapes::IsExist(const QString &AShapeName) const
{
    const int total = OOToInteger(OOCall(FDrawPageObj, "GetCount"));
    // Looks at shapes of all types, unlike ShapeNamed. A name held by a rectangle is therefore
    // found from an ellipse collection too, although ShapeNamed would throw there.
    for (int i = 0; i < total; ++i)
        if (OOReadString(OOCall(FDrawPageObj, "GetByIndex", {i}), "Name") == AShapeName)
            return true;
    return false;
}

void TOOBaseShapes::Append(int AX, int AY, int AWidth, int AHeight, const QString &AShapeName)
{
    // Checked before anything is created, so a name already in use leaves the page as it was.
    // Unnamed shapes skip the test, and there may be several of them.
    if (!AShapeName.isEmpty() && IsExist(AShapeName))
        throw Exception(QStringLiteral("Shape with specified name is already exists."));
    const TOOValue shape = OOCall(FDocument, "CreateInstance", {FSType});
    // Creation by the document does not yet place the shape; it belongs to the drawing once the
    // page has taken it. Position, size and name are then set on the placed shape.
    OOCall(FDrawPageObj, "Add", {shape});
    OOSetShapePosition(shape, {AX, AY});
    OOCall(shape, "SetSize", {ShapesSizeStruct({AWidth, AHeight})});
    if (!AShapeName.isEmpty())
        OOWriteString(shape, "Name", AShapeName);
}

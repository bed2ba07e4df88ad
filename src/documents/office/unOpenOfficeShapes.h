/*
 * Wraps office drawing shapes in typed objects that hold handles instead of copies: a getter reads
 * a named property of the bound office object and a setter writes it straight back. A collection
 * looks up an office shape, binds its one item to it and returns that item; the item offers line,
 * text, shadow and fill through group objects with a handle of their own. Binding must therefore
 * come before reading or writing, and a pointer kept from an earlier lookup shows the shape that
 * was asked for last. Macros generate the plain property pairs and one collection class per kind.
 */
#pragma once
// Drawing shapes on the draw page of a spreadsheet sheet: text, line,
// graphic, ellipse, rectangle and measure shapes with their line, text,
// shadow and fill groups, and one collection per kind. A sheet owns one
// collection of each kind and binds it to its draw page when it hands it out;
// a collection owns one item and binds it to the shape asked for.
//
//   TOORectangleShapes *boxes = sheet->RectangleShapes();
//   boxes->Append(1000, 1000, 3000, 2000, "Рамка");
//   boxes->GetRectangleShapeByName("Рамка")->Fill()->SetColor(clRed);
#include "documents/office/unOpenOfficeCursors.h"

#include <memory>

// A place on the draw page in whole units of 1/100 mm, so X = 1000 lies one centimetre from the
// left.
struct TOpenPoint
{
    int X = 0;
    int Y = 0;
};

// The enums used by the property pairs below go through OOReadEnum and OOWriteOrdinal with no
// table in between, so the order of their enumerators must follow the suite's own values. For
// example oslsDash is 2 and osfsHatch is 3; sorting a list or inserting in its middle would shift
// the later values for reads and writes alike.
enum TOpenSLS : quint8 { oslsNone, oslsSolid, oslsDash };
enum TOpenSDS : quint8 { osdsRect, osdsRound, osdsRectRelative, osdsRoundRelative };
enum TOpenSLJ : quint8 { osljNone, osljMiddle, osljBevel, osljMiter, osljRound };
enum TOpenSTF : quint8 { ostfNone, ostfProportional, ostfAllLines, ostfResizeAttr };
enum TOpenSHA : quint8 { oshaLeft, oshaCenter, oshaRight, oshaBlock };
enum TOpenSVA : quint8 { osvaTop, osvaCenter, osvaBottom, osvaBlock };
enum TOpenSAD : quint8 { osadLeft, osadRight, osadUp, osadDown };
enum TOpenSAK : quint8 { osakNone, osakBlink, osakScroll, osakAlternate, osakSlide };
enum TOpenSFS : quint8 { osfsNone, osfsSolid, osfsGradient, osfsHatch, osfsBitmap };
enum TOpenSGS : quint8 { osgsLinear, osgsAxial, osgsRadial, osgsElliptical, osgsSquare, osgsRect };
enum TOpenSHS : quint8 { oshsSingle, oshsDouble, oshsTriple };
enum TOpenSCK : quint8 { osckFull, osckSection, osckCut, osckArc };
enum TOpenSMK : quint8 { osmkStandard, osmkRadius };
enum TOpenSMH : quint8 { osmhAuto, osmhLeftOutside, osmhInside, osmhRightOutside };
enum TOpenSMV : quint8 { osmvAuto, osmvEast, osmvBreakedLine, osmvWest, osmvCentered };

// One repeating pattern: Dots marks of DotLen, then Dashes marks of DashLen, with Distance after
// each mark. One dot of 50 and one dash of 200 with a distance of 50 repeat after 50 + 50 + 200 +
// 50 = 350 units. It shows only on a line whose style is oslsDash.
struct TOpenLineDash
{
    TOpenSDS Style = osdsRect;
    int Dots = 0;
    int DotLen = 0;
    int Dashes = 0;
    int DashLen = 0;
    int Distance = 0;
};

// Colours are TColor values like every other colour of the layer.
struct TOpenGradient
{
    TOpenSGS Style = osgsLinear;
    TColor StartColor = 0;
    TColor EndColor = 0;
    int Angle = 0;
    int Border = 0;
    int XOffset = 0;
    int YOffset = 0;
    // In the suite both intensities are percentages of the colours' brightness, and 0 turns a
    // colour black, so a gradient built from these defaults needs them set, usually to 100.
    int StartIntensity = 0;
    int EndIntensity = 0;
    int StepCount = 0;
};

// Parallel lines, crossed once or twice more for the double and triple styles; visible only while
// the fill style is osfsHatch.
struct TOpenHatch
{
    TOpenSHS Style = oshsSingle;
    TColor Color = 0;
    int Distance = 0;
    int Angle = 0;
};

struct TOpenLine
{
    double C1 = 0;
    double C2 = 0;
    double C3 = 0;
};

struct TOpenMatrix
{
    TOpenLine L1;
    TOpenLine L2;
    TOpenLine L3;
};

// Point-valued properties and the methods GetPosition / SetPosition and
// GetSize / SetSize of a shape.
TOpenPoint OOReadPoint(const TOOValue &AObject, const char *AName);
// Writes the point as a whole. To move a shape in one direction, read the point, change the one
// member and write it back; a fresh TOpenPoint would reset the other member to 0.
void OOWritePoint(const TOOValue &AObject, const char *AName, const TOpenPoint &AValue);
TOpenPoint OOShapePosition(const TOOValue &AShape);
void OOSetShapePosition(const TOOValue &AShape, const TOpenPoint &AValue);
// The picture of a file, for a shape's or frame's Graphic. Raises "File not
// found." and "File format not support.".
TOOValue OOGraphicOfFile(const QString &AFileName);

// A group of properties of one office object (shape, chart part); none
// notifies.
class TOOShapeGroup : public TOOBase
{
public:
    const TOOValue &Obj() const { return FObj; }
    // Stores the handle and reads nothing, so the getters speak of the new object from the next
    // call on.
    void SetObj(const TOOValue &AObject) { FObj = AObject; }
    // Drops the handle only; the office object keeps its properties.
    void Clear() override { FObj = {}; }

protected:
    TOOValue FObj;
};

// The line of a shape or of a chart part.
class TOOBaseShLine : public TOOShapeGroup
{
public:
    TColor Color() const { return OOReadColor(FObj, "LineColor"); }
    void SetColor(TColor AValue) { OOWriteColor(FObj, "LineColor", AValue); }
    // In 1/100 mm. The suite draws width 0 as the thinnest line it can, so hiding a line takes the
    // style oslsNone.
    int Width() const { return OOReadInteger(FObj, "LineWidth"); }
    void SetWidth(int AValue) { OOWriteInteger(FObj, "LineWidth", AValue); }
    // A percentage: 0 is opaque and 100 invisible.
    int Transparence() const { return OOReadInteger(FObj, "LineTransparence"); }
    void SetTransparence(int AValue) { OOWriteInteger(FObj, "LineTransparence", AValue); }
    TOpenSLS Style() const { return OOReadEnum<TOpenSLS>(FObj, "LineStyle"); }
    void SetStyle(TOpenSLS AValue) { OOWriteOrdinal(FObj, "LineStyle", AValue); }
    TOpenLineDash Dash() const;
    void SetDash(const TOpenLineDash &AValue);
    // Refers to a dash pattern by its name in the document, where Dash() carries the figures
    // themselves.
    QString DashName() const { return OOReadString(FObj, "LineDashName"); }
    void SetDashName(const QString &AValue) { OOWriteString(FObj, "LineDashName", AValue); }
    TOpenSLJ Joint() const { return OOReadEnum<TOpenSLJ>(FObj, "LineJoint"); }
    void SetJoint(TOpenSLJ AValue) { OOWriteOrdinal(FObj, "LineJoint", AValue); }
};

// The line of a shape, with its arrow heads.
class TOOShLine : public TOOBaseShLine
{
public:
    QString StartName() const { return OOReadString(FObj, "LineStartName"); }
    void SetStartName(const QString &AValue) { OOWriteString(FObj, "LineStartName", AValue); }
    QString EndName() const { return OOReadString(FObj, "LineEndName"); }
    void SetEndName(const QString &AValue) { OOWriteString(FObj, "LineEndName", AValue); }
    // True centres the arrow head on the line's end point instead of letting its tip end there.
    bool StartCenter() const { return OOReadBool(FObj, "LineStartCenter"); }
    void SetStartCenter(bool AValue) { OOWriteBool(FObj, "LineStartCenter", AValue); }
    bool EndCenter() const { return OOReadBool(FObj, "LineEndCenter"); }
    void SetEndCenter(bool AValue) { OOWriteBool(FObj, "LineEndCenter", AValue); }
    int StartWidth() const { return OOReadInteger(FObj, "LineStartWidth"); }
    void SetStartWidth(int AValue) { OOWriteInteger(FObj, "LineStartWidth", AValue); }
    int EndWidth() const { return OOReadInteger(FObj, "LineEndWidth"); }
    void SetEndWidth(int AValue) { OOWriteInteger(FObj, "LineEndWidth", AValue); }
};

// Makes the getter and setter of one property: TELLOMAR_SHAPE_BOOL(Enable, "Shadow") gives
// Enable() and SetEnable(bool) on the property "Shadow". The bodies use FObj, so the macro belongs
// in classes derived from TOOShapeGroup. These helper macros are undefined at the end of the
// header to keep them out of the files that include it.
#define TELLOMAR_SHAPE_BOOL(Name, Property)                                                                  \
    bool Name() const { return OOReadBool(FObj, Property); }                                                 \
    void Set##Name(bool AValue) { OOWriteBool(FObj, Property, AValue); }
#define TELLOMAR_SHAPE_INT(Name, Property)                                                                   \
    int Name() const { return OOReadInteger(FObj, Property); }                                               \
    void Set##Name(int AValue) { OOWriteInteger(FObj, Property, AValue); }
// Takes the enum type first; the setter passes the enumerator on as its ordinal, so the type's
// order has to match the property's values.
#define TELLOMAR_SHAPE_ENUM(Type, Name, Property)                                                            \
    Type Name() const { return OOReadEnum<Type>(FObj, Property); }                                           \
    void Set##Name(Type AValue) { OOWriteOrdinal(FObj, Property, AValue); }

// The text of a shape, with a cursor in it.
class TOOShText : public TOOShapeGroup
{
public:
    TOOShText();
    ~TOOShText() override;
    void Clear() override;

    // The distances and frame limits are lengths in 1/100 mm and the animation delay is in
    // milliseconds; the pairs pass them through unconverted. The animation settings matter only
    // while AnimationKind is not osakNone.
    TELLOMAR_SHAPE_BOOL(AutoGrowWidth, "TextAutoGrowWidth")
    TELLOMAR_SHAPE_BOOL(AutoGrowHeight, "TextAutoGrowHeight")
    TELLOMAR_SHAPE_BOOL(ContourFrame, "TextContourFrame")
    TELLOMAR_SHAPE_ENUM(TOpenSTF, FitToSize, "TextFitToSize")
    TELLOMAR_SHAPE_ENUM(TOpenSHA, HoriAlignment, "TextHorizontalAdjust")
    TELLOMAR_SHAPE_ENUM(TOpenSVA, VertAlignment, "TextVerticalAdjust")
    TELLOMAR_SHAPE_INT(LeftDistance, "TextLeftDistance")
    TELLOMAR_SHAPE_INT(RightDistance, "TextRightDistance")
    TELLOMAR_SHAPE_INT(UpperDistance, "TextUpperDistance")
    TELLOMAR_SHAPE_INT(LowerDistance, "TextLowerDistance")
    TELLOMAR_SHAPE_INT(MinimumFrameWidth, "TextMinimumFrameWidth")
    TELLOMAR_SHAPE_INT(MinimumFrameHeight, "TextMinimumFrameHeight")
    TELLOMAR_SHAPE_INT(MaximumFrameWidth, "TextMaximumFrameWidth")
    TELLOMAR_SHAPE_INT(MaximumFrameHeight, "TextMaximumFrameHeight")
    TELLOMAR_SHAPE_INT(AnimationAmount, "TextAnimationAmount")
    TELLOMAR_SHAPE_INT(AnimationCount, "TextAnimationCount")
    TELLOMAR_SHAPE_INT(AnimationDelay, "TextAnimationDelay")
    TELLOMAR_SHAPE_ENUM(TOpenSAD, AnimationDirection, "TextAnimationDirection")
    TELLOMAR_SHAPE_ENUM(TOpenSAK, AnimationKind, "TextAnimationKind")
    TELLOMAR_SHAPE_BOOL(AnimationStartInside, "TextAnimationStartInside")
    TELLOMAR_SHAPE_BOOL(AnimationStopInside, "TextAnimationStopInside")

    // A cursor in the shape's text, made again only when the bound shape's
    // name or kind changed. Its document is not set.
    TOOBaseTextCursor *Cursor();

private:
    // Owned by the group: a caller of Cursor() must not delete the pointer or keep it longer than
    // the group.
    std::unique_ptr<TOOBaseTextCursor> FCursor;
    // Name and kind of the shape the cursor belongs to, the two values that decide whether it can
    // be used again.
    QString FOldName;
    QString FOldSType;
};

// The shadow is drawn only while Enable is true. The distances are offsets from the shape,
// positive to the right and downwards, so 300 and 300 put it 3 mm below and to the right.
class TOOShShadow : public TOOShapeGroup
{
public:
    TELLOMAR_SHAPE_BOOL(Enable, "Shadow")
    TColor Color() const { return OOReadColor(FObj, "ShadowColor"); }
    void SetColor(TColor AValue) { OOWriteColor(FObj, "ShadowColor", AValue); }
    TELLOMAR_SHAPE_INT(Transparence, "ShadowTransparence")
    TELLOMAR_SHAPE_INT(XDistance, "ShadowXDistance")
    TELLOMAR_SHAPE_INT(YDistance, "ShadowYDistance")
};

// Style decides which of the other settings is seen: a gradient or hatch can be set at any time
// but shows only under osfsGradient or osfsHatch, and Color shows under osfsSolid.
class TOOShFill : public TOOShapeGroup
{
public:
    TELLOMAR_SHAPE_ENUM(TOpenSFS, Style, "FillStyle")
    TColor Color() const { return OOReadColor(FObj, "FillColor"); }
    void SetColor(TColor AValue) { OOWriteColor(FObj, "FillColor", AValue); }
    TELLOMAR_SHAPE_INT(Transparence, "FillTransparence")
    QString TransparenceGradientName() const { return OOReadString(FObj, "FillTransparenceGradientName"); }
    void SetTransparenceGradientName(const QString &AValue)
    {
        OOWriteString(FObj, "FillTransparenceGradientName", AValue);
    }
    // Uses the same struct as the colour gradient, but in the suite the grey level of its two
    // colours stands for the degree of transparency and is not painted.
    TOpenGradient TransparenceGradient() const { return ReadGradient("FillTransparenceGradient"); }
    void SetTransparenceGradient(const TOpenGradient &AValue) { WriteGradient("FillTransparenceGradient", AValue); }
    QString GradientName() const { return OOReadString(FObj, "FillGradientName"); }
    void SetGradientName(const QString &AValue) { OOWriteString(FObj, "FillGradientName", AValue); }
    TOpenGradient Gradient() const { return ReadGradient("FillGradient"); }
    void SetGradient(const TOpenGradient &AValue) { WriteGradient("FillGradient", AValue); }
    QString HatchName() const { return OOReadString(FObj, "FillHatchName"); }
    void SetHatchName(const QString &AValue) { OOWriteString(FObj, "FillHatchName", AValue); }
    TOpenHatch Hatch() const;
    void SetHatch(const TOpenHatch &AValue);
    // Matters for a hatch: true paints the fill colour behind its lines.
    TELLOMAR_SHAPE_BOOL(Background, "FillBackground")

private:
    // Shared by the colour and the transparency gradient, which differ only in the property name
    // handed in.
    TOpenGradient ReadGradient(const char *AName) const;
    void WriteGradient(const char *AName, const TOpenGradient &AValue);
};

// A shape of one kind; unbound until its collection hands it out. The kinds
// make public the groups and properties they have.
class TOOBaseShape : public TOOBase
{
public:
    TOOBaseShape();
    ~TOOBaseShape() override;
    void Clear() override;
    // The kind this wrapper was built for, known even while it is unbound. ShapeType() instead
    // asks the bound office shape and so needs one.
    const QString &SType() const { return FSType; }
    const TOOValue &ShapeObj() const { return FShapeObj; }
    // Only swaps the handle; the collections call it on each lookup.
    void SetShapeObj(const TOOValue &AShape) { FShapeObj = AShape; }

    QString ShapeType() const { return OOToString(OOCall(FShapeObj, "GetShapeType")); }
    QString Name() const { return OOReadString(FShapeObj, "Name"); }
    void SetName(const QString &AValue) { OOWriteString(FShapeObj, "Name", AValue); }
    TOpenPoint Position() const { return OOShapePosition(FShapeObj); }
    void SetPosition(const TOpenPoint &AValue) { OOSetShapePosition(FShapeObj, AValue); }
    bool PositionProtect() const { return OOReadBool(FShapeObj, "MoveProtect"); }
    void SetPositionProtect(bool AValue) { OOWriteBool(FShapeObj, "MoveProtect", AValue); }
    TOpenSize Size() const;
    void SetSize(const TOpenSize &AValue);
    bool SizeProtect() const { return OOReadBool(FShapeObj, "SizeProtect"); }
    void SetSizeProtect(bool AValue) { OOWriteBool(FShapeObj, "SizeProtect", AValue); }
    bool Printable() const { return OOReadBool(FShapeObj, "Printable"); }
    void SetPrintable(bool AValue) { OOWriteBool(FShapeObj, "Printable", AValue); }
    // Covers place, size, rotation and shear in one matrix, so writing it also changes what
    // Position() and Size() read afterwards.
    TOpenMatrix Transformation() const;
    void SetTransformation(const TOpenMatrix &AValue);

protected:
    explicit TOOBaseShape(const char *AType);
    // These four are protected so that a kind can open just the groups its office shape has, by a
    // using declaration. A new kind must list its groups that way or callers cannot reach them.
    // The returned objects belong to the shape wrapper.
    TOOShLine *Line();
    TOOShText *Text();
    TOOShShadow *Shadow();
    TOOShFill *Fill();

    QString FSType;
    TOOValue FShapeObj;

private:
    std::unique_ptr<TOOShLine> FLine;
    std::unique_ptr<TOOShText> FText;
    std::unique_ptr<TOOShShadow> FShadow;
    std::unique_ptr<TOOShFill> FFill;
};

// The counterpart of the group macros for properties of the shape itself: the bodies use
// FShapeObj, so they belong in classes derived from TOOBaseShape.
#define TELLOMAR_SHAPE_OWN_INT(Name, Property)                                                               \
    int Name() const { return OOReadInteger(FShapeObj, Property); }                                          \
    void Set##Name(int AValue) { OOWriteInteger(FShapeObj, Property, AValue); }
#define TELLOMAR_SHAPE_OWN_BOOL(Name, Property)                                                              \
    bool Name() const { return OOReadBool(FShapeObj, Property); }                                            \
    void Set##Name(bool AValue) { OOWriteBool(FShapeObj, Property, AValue); }
#define TELLOMAR_SHAPE_OWN_ENUM(Type, Name, Property)                                                        \
    Type Name() const { return OOReadEnum<Type>(FShapeObj, Property); }                                      \
    void Set##Name(Type AValue) { OOWriteOrdinal(FShapeObj, Property, AValue); }

class TOOTextShape : public TOOBaseShape
{
public:
    TOOTextShape();
    using TOOBaseShape::Fill;
    using TOOBaseShape::Line;
    using TOOBaseShape::Shadow;
    using TOOBaseShape::Text;
    TELLOMAR_SHAPE_OWN_INT(CornerRadius, "CornerRadius")
};

// Leaves Fill() protected, since a line encloses no area to fill.
class TOOLineShape : public TOOBaseShape
{
public:
    TOOLineShape();
    using TOOBaseShape::Line;
    using TOOBaseShape::Shadow;
    using TOOBaseShape::Text;
};

class TOOGraphicShape : public TOOBaseShape
{
public:
    TOOGraphicShape();
    using TOOBaseShape::Shadow;
    using TOOBaseShape::Text;
    // The property is spelled "Transparency" here, unlike "FillTransparence" and
    // "LineTransparence" in the groups; the strings must stay as the suite spells them.
    TELLOMAR_SHAPE_OWN_INT(Transparence, "Transparency")
    TELLOMAR_SHAPE_OWN_INT(AdjustLuminance, "AdjustLuminance")
    TELLOMAR_SHAPE_OWN_INT(AdjustContrast, "AdjustContrast")
    TELLOMAR_SHAPE_OWN_INT(AdjustRed, "AdjustRed")
    TELLOMAR_SHAPE_OWN_INT(AdjustGreen, "AdjustGreen")
    TELLOMAR_SHAPE_OWN_INT(AdjustBlue, "AdjustBlue")
    double Gamma() const { return OOToDouble(OOGet(FShapeObj, "Gamma")); }
    // Written out by hand because the macros cover whole numbers, booleans and enums but not
    // doubles.
    void SetGamma(double AValue) { OOSet(FShapeObj, "Gamma", TOOValue(AValue)); }
    TELLOMAR_SHAPE_OWN_ENUM(TOpenCR, ColorMode, "ColorMode")
    // Loads the picture of the file into the shape. Raises "File not found."
    // and "File format not support." (the shape's picture stays).
    void LoadFromFile(const QString &AFileName);
};

class TOOEllipseShape : public TOOBaseShape
{
public:
    TOOEllipseShape();
    using TOOBaseShape::Fill;
    using TOOBaseShape::Line;
    using TOOBaseShape::Shadow;
    using TOOBaseShape::Text;
    // Kind chooses between the full ellipse and a part of it; the two angles count only for a
    // part. They are in hundredths of a degree, so osckSection from 0 to 9000 is a quarter pie.
    TELLOMAR_SHAPE_OWN_ENUM(TOpenSCK, Kind, "CircleKind")
    TELLOMAR_SHAPE_OWN_INT(StartAngle, "CircleStartAngle")
    TELLOMAR_SHAPE_OWN_INT(EndAngle, "CircleEndAngle")
};

class TOORectangleShape : public TOOBaseShape
{
public:
    TOORectangleShape();
    using TOOBaseShape::Fill;
    using TOOBaseShape::Line;
    using TOOBaseShape::Shadow;
    using TOOBaseShape::Text;
    TELLOMAR_SHAPE_OWN_INT(CornerRadius, "CornerRadius")
};

// A dimension line between two points that is labelled with its length. The points are written
// separately, each as a whole, and angles such as TextFixedAngle are in hundredths of a degree.
class TOOMeasureShape : public TOOBaseShape
{
public:
    TOOMeasureShape();
    using TOOBaseShape::Line;
    using TOOBaseShape::Shadow;
    using TOOBaseShape::Text;
    TOpenPoint StartPosition() const { return OOReadPoint(FShapeObj, "StartPosition"); }
    void SetStartPosition(const TOpenPoint &AValue) { OOWritePoint(FShapeObj, "StartPosition", AValue); }
    TOpenPoint EndPosition() const { return OOReadPoint(FShapeObj, "EndPosition"); }
    void SetEndPosition(const TOpenPoint &AValue) { OOWritePoint(FShapeObj, "EndPosition", AValue); }
    TELLOMAR_SHAPE_OWN_BOOL(BelowReferenceEdge, "MeasureBelowReferenceEdge")
    TELLOMAR_SHAPE_OWN_INT(HelpLine1Length, "MeasureHelpLine1Length")
    TELLOMAR_SHAPE_OWN_INT(HelpLine2Length, "MeasureHelpLine2Length")
    TELLOMAR_SHAPE_OWN_INT(HelpLineDistance, "MeasureHelpLineDistance")
    TELLOMAR_SHAPE_OWN_INT(HelpLineOverhang, "MeasureHelpLineOverhang")
    TELLOMAR_SHAPE_OWN_ENUM(TOpenSMK, Kind, "MeasureKind")
    TELLOMAR_SHAPE_OWN_INT(LineDistance, "MeasureLineDistance")
    TELLOMAR_SHAPE_OWN_INT(Overhang, "MeasureOverhang")
    TELLOMAR_SHAPE_OWN_BOOL(ShowUnit, "MeasureShowUnit")
    TELLOMAR_SHAPE_OWN_BOOL(TextAutoAngle, "MeasureTextAutoAngle")
    TELLOMAR_SHAPE_OWN_INT(TextAutoAngleView, "MeasureTextAutoAngleView")
    TELLOMAR_SHAPE_OWN_INT(TextFixedAngle, "MeasureTextFixedAngle")
    TELLOMAR_SHAPE_OWN_ENUM(TOpenSMH, TextHorizontalPosition, "MeasureTextHorizontalPosition")
    TELLOMAR_SHAPE_OWN_ENUM(TOpenSMV, TextVerticalPosition, "MeasureTextVerticalPosition")
    TELLOMAR_SHAPE_OWN_BOOL(TextIsFixedAngle, "MeasureTextIsFixedAngle")
    TELLOMAR_SHAPE_OWN_BOOL(TextRotate90, "MeasureTextRotate90")
    TELLOMAR_SHAPE_OWN_BOOL(TextUpsideDown, "MeasureTextUpsideDown")
    TELLOMAR_SHAPE_OWN_INT(DecimalPlaces, "MeasureDecimalPlaces")
};

// The shapes of one kind on a sheet's draw page.
class TOOBaseShapes : public TOOBase
{
public:
    TOOBaseShapes();
    ~TOOBaseShapes() override;
    void Clear() override;
    // Supplies both handles because in the suite a new shape is created by the document and then
    // added to the draw page.
    void Bind(const TOOValue &ADocument, const TOOValue &ADrawPage);
    const TOOValue &Document() const { return FDocument; }
    const TOOValue &DrawPageObj() const { return FDrawPageObj; }

    // The shapes of this kind on the page.
    int Count() const;
    // A new shape of this kind at that place (1/100 mm), named when the name
    // is not empty. Raises "Shape with specified name is already exists."
    // for a name a shape of the page has.
    void Append(int AX, int AY, int AWidth, int AHeight, const QString &AShapeName);
    bool IsExist(const QString &AShapeName) const;

protected:
    explicit TOOBaseShapes(const char *AType);
    // The office shape: the AIndex-th one of this kind, or the one of that
    // name among this kind. Raise "Shape index out of bounds." and "Shape
    // with specified name not found.".
    TOOValue ShapeAt(int AIndex) const;
    TOOValue ShapeNamed(const QString &AShapeName) const;

    // The kind that this collection counts, creates and looks up.
    QString FSType;
    TOOValue FDocument;
    TOOValue FDrawPageObj;
};

// Adds the typed item to the untyped lookups of TOOBaseShapes. There is one item per collection:
// after a = ItemAt(0) and b = ItemAt(1), a and b are the same pointer and both show shape 1. Work
// with two shapes of a kind must finish with the first before asking for the second.
template <class TShape>
class TOOShapes : public TOOBaseShapes
{
public:
    // FItem does not exist yet while the base constructor runs, so the base gets nullptr and the
    // kind is copied from the item in the body. That way the kind is stated once, in the shape
    // class.
    TOOShapes() : TOOBaseShapes(nullptr), FItem(std::make_unique<TShape>()) { FSType = FItem->SType(); }
    void Clear() override
    {
        TOOBaseShapes::Clear();
        FItem->Clear();
    }

protected:
    TShape *ItemAt(int AIndex)
    {
        // The lookup runs before the item is touched, so when it raises, the item stays bound to
        // the shape it had.
        FItem->SetShapeObj(ShapeAt(AIndex));
        return FItem.get();
    }
    TShape *ItemNamed(const QString &AShapeName)
    {
        FItem->SetShapeObj(ShapeNamed(AShapeName));
        return FItem.get();
    }

private:
    std::unique_ptr<TShape> FItem;
};

// TELLOMAR_SHAPES(RectangleShape) yields the class TOORectangleShapes with
// GetRectangleShape(index) and GetRectangleShapeByName(name). The shape class TOORectangleShape
// must be defined first, since the base template creates one.
#define TELLOMAR_SHAPES(Kind)                                                                                \
    class TOO##Kind##s : public TOOShapes<TOO##Kind>                                                        \
    {                                                                                                        \
    public:                                                                                                  \
        TOO##Kind *Get##Kind(int AIndex) { return ItemAt(AIndex); }                                          \
        TOO##Kind *Get##Kind##ByName(const QString &AShapeName) { return ItemNamed(AShapeName); }            \
    };

TELLOMAR_SHAPES(TextShape)
TELLOMAR_SHAPES(LineShape)
TELLOMAR_SHAPES(GraphicShape)
TELLOMAR_SHAPES(EllipseShape)
TELLOMAR_SHAPES(RectangleShape)
TELLOMAR_SHAPES(MeasureShape)

#undef TELLOMAR_SHAPES
#undef TELLOMAR_SHAPE_OWN_INT
#undef TELLOMAR_SHAPE_OWN_BOOL
#undef TELLOMAR_SHAPE_OWN_ENUM
#undef TELLOMAR_SHAPE_BOOL
#undef TELLOMAR_SHAPE_INT
#undef TELLOMAR_SHAPE_ENUM

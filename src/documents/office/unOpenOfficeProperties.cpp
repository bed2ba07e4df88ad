/*
 * Translates between this program's plain types and the suite's values, for properties that are
 * reached by name. Reads fetch the property and convert it, and struct reads raise EVariantError
 * if it holds something else. Writes build a whole new struct and set it at once, because changing
 * a member of a fetched struct alters only the copy. The paragraph class adds a change report
 * after its writes, and the table border class adds flags that tell the suite which lines to take
 * over.
 */
#include "documents/office/unOpenOfficeProperties.h"

// This and the simple functions below only join property access to a conversion; how a value of
// another kind is treated is decided by the OOTo function used.
int OOReadInteger(const TOOValue &AObject, const char *AName)
{
    return OOToInteger(OOGet(AObject, AName));
}

void OOWriteInteger(const TOOValue &AObject, const char *AName, int AValue)
{
    OOSet(AObject, AName, TOOValue(AValue));
}

bool OOReadBool(const TOOValue &AObject, const char *AName)
{
    return OOToBool(OOGet(AObject, AName));
}

void OOWriteBool(const TOOValue &AObject, const char *AName, bool AValue)
{
    // Wrapped as a boolean and not as a number, since the suite's properties are typed.
    OOSet(AObject, AName, TOOValue(AValue));
}

QString OOReadString(const TOOValue &AObject, const char *AName)
{
    return OOToString(OOGet(AObject, AName));
}

void OOWriteString(const TOOValue &AObject, const char *AName, const QString &AValue)
{
    OOSet(AObject, AName, TOOValue(AValue));
}

TColor OOReadColor(const TOOValue &AObject, const char *AName)
{
    // The suite and TColor store colours differently, so each colour read here has to pass through
    // this conversion, and each one written through its reverse.
    return OOColorFromSuite(OOToInteger(OOGet(AObject, AName)));
}

void OOWriteColor(const TOOValue &AObject, const char *AName, TColor AValue)
{
    // The cast to int matches the suite's colour properties, which are signed 32-bit numbers.
    OOSet(AObject, AName, TOOValue(int(OOColorToSuite(AValue))));
}

quint8 OOReadOrdinal(const TOOValue &AObject, const char *AName)
{
    // Only the low 8 bits are kept, so 256 would become 0 and -1 would become 255.
    return quint8(OOToInteger(OOGet(AObject, AName)));
}

// The value is sent as a plain number, without the name of an enumeration type.
void OOWriteOrdinal(const TOOValue &AObject, const char *AName, int AOrdinal)
{
    OOSet(AObject, AName, TOOValue(AOrdinal));
}

// Widths go over unchanged, but the distance depends on the inner line: inner 0, outer 35 and
// distance 20 is sent with distance 0, while inner 10 keeps the 20.
TOOValue OOBorderLineStruct(const TOpenBorderLine &ALine)
{
    TOOStruct line = OOStruct("com.sun.star.table.BorderLine");
    line.SetMember(QStringLiteral("Color"), TOOValue(int(OOColorToSuite(ALine.Color))));
    line.SetMember(QStringLiteral("InnerLineWidth"), TOOValue(ALine.InnerLineWidth));
    line.SetMember(QStringLiteral("OuterLineWidth"), TOOValue(ALine.OuterLineWidth));
    // A line without an inner line is a single line: the suite drops a
    // single line that comes with a distance between its two lines.
    line.SetMember(QStringLiteral("LineDistance"), TOOValue(ALine.InnerLineWidth > 0 ? ALine.LineDistance : 0));
    return TOOValue(std::move(line));
}

TOpenBorderLine OOBorderLineOf(const TOOValue &AStruct)
{
    // Works on a struct already in hand, so all four fields come from the same state, unlike in
    // OOReadBorderLine, which reads the property again for each.
    if (AStruct.Kind() != TOOValue::TKind::Struct)
        throw EVariantError();
    const TOOStruct &s = AStruct.AsStruct();
    TOpenBorderLine line;
    line.Color = OOColorFromSuite(OOToInteger(s.Member(QStringLiteral("Color"))));
    line.InnerLineWidth = OOToInteger(s.Member(QStringLiteral("InnerLineWidth")));
    line.OuterLineWidth = OOToInteger(s.Member(QStringLiteral("OuterLineWidth")));
    line.LineDistance = OOToInteger(s.Member(QStringLiteral("LineDistance")));
    return line;
}

namespace {

// A member of a struct property, read anew.
const TOOValue OOPropsMember(const TOOValue &AObject, const char *AName, const char *AMember)
{
    // The fetched value ends with this function, so the member is returned as a copy; a reference
    // to it would dangle.
    const TOOValue value = OOGet(AObject, AName);
    if (value.Kind() != TOOValue::TKind::Struct)
        throw EVariantError();
    return value.AsStruct().Member(QString::fromLatin1(AMember));
}

} // namespace

TOpenBorderLine OOReadBorderLine(const TOOValue &AObject, const char *AName)
{
    // One read of the property per field.
    TOpenBorderLine line;
    line.Color = OOColorFromSuite(OOToInteger(OOPropsMember(AObject, AName, "Color")));
    line.InnerLineWidth = OOToInteger(OOPropsMember(AObject, AName, "InnerLineWidth"));
    line.OuterLineWidth = OOToInteger(OOPropsMember(AObject, AName, "OuterLineWidth"));
    line.LineDistance = OOToInteger(OOPropsMember(AObject, AName, "LineDistance"));
    return line;
}

// The whole line is replaced, and what is read later may differ from ALine, because a line without
// an inner width is sent with distance 0.
void OOWriteBorderLine(const TOOValue &AObject, const char *AName, const TOpenBorderLine &ALine)
{
    OOSet(AObject, AName, OOBorderLineStruct(ALine));
}

TOpenShadowFormat OOReadShadowFormat(const TOOValue &AObject, const char *AName)
{
    // One read serves all four fields here, so they belong to the same state of the property.
    const TOOValue value = OOGet(AObject, AName);
    if (value.Kind() != TOOValue::TKind::Struct)
        throw EVariantError();
    const TOOStruct &s = value.AsStruct();
    TOpenShadowFormat result;
    // The number is cut to a byte and cast, so the order of the TOpenSF values has to follow the
    // suite's.
    result.Location = TOpenSF(quint8(OOToInteger(s.Member(QStringLiteral("Location")))));
    result.ShadowWidth = OOToInteger(s.Member(QStringLiteral("ShadowWidth")));
    result.IsTransparent = OOToBool(s.Member(QStringLiteral("IsTransparent")));
    result.Color = OOColorFromSuite(OOToInteger(s.Member(QStringLiteral("Color"))));
    return result;
}

void OOWriteShadowFormat(const TOOValue &AObject, const char *AName, const TOpenShadowFormat &AValue)
{
    TOOStruct shadow = OOStruct("com.sun.star.table.ShadowFormat");
    // Sent as a number, the reverse of the cast in OOReadShadowFormat.
    shadow.SetMember(QStringLiteral("Location"), TOOValue(int(AValue.Location)));
    shadow.SetMember(QStringLiteral("ShadowWidth"), TOOValue(AValue.ShadowWidth));
    shadow.SetMember(QStringLiteral("IsTransparent"), TOOValue(AValue.IsTransparent));
    shadow.SetMember(QStringLiteral("Color"), TOOValue(int(OOColorToSuite(AValue.Color))));
    OOSet(AObject, AName, TOOValue(std::move(shadow)));
}

TOpenSize OOReadSize(const TOOValue &AObject, const char *AName)
{
    // A braced list is evaluated from left to right, so the width is read first and the height in
    // a second read.
    return {OOToInteger(OOPropsMember(AObject, AName, "Width")),
            OOToInteger(OOPropsMember(AObject, AName, "Height"))};
}

void OOWriteSize(const TOOValue &AObject, const char *AName, const TOpenSize &AValue)
{
    // Both sides travel in one struct, so the object never has the new width with the old height.
    TOOStruct size = OOStruct("com.sun.star.awt.Size");
    size.SetMember(QStringLiteral("Width"), TOOValue(AValue.Width));
    size.SetMember(QStringLiteral("Height"), TOOValue(AValue.Height));
    OOSet(AObject, AName, TOOValue(std::move(size)));
}

// --- TOOParaProperties ---

TOOParaProperties::TOOParaProperties()
    : FParaMargin(std::make_unique<TOOParaMargin>()), FBorder(std::make_unique<TOOBorderDistance>())
{
    // A change of the margin or the border distances is a change of the
    // paragraph.
    FParaMargin->SetOnChange([this](TOOBase *) { Changed(); });
    // Both handlers capture this, so the helpers must not outlive the paragraph object; owning
    // them through unique pointers ensures that.
    FBorder->SetOnChange([this](TOOBase *) { Changed(); });
}

TOOParaProperties::~TOOParaProperties() = default;

void TOOParaProperties::Clear()
{
    // The helpers are cleared but not destroyed, so pointers from Margin() and Border() stay
    // valid; calling those methods again binds them to the next paragraph.
    FParaPropertiesObj = {};
    FParaMargin->Clear();
    FBorder->Clear();
}

TOOParaMargin *TOOParaProperties::Margin()
{
    // Bound on each call, so the helper follows FParaPropertiesObj. Changes that it reports reach
    // Changed() through the handler set in the constructor.
    FParaMargin->SetMarginObj(FParaPropertiesObj);
    return FParaMargin.get();
}

TOOBorderDistance *TOOParaProperties::Border()
{
    FBorder->SetBorderObj(FParaPropertiesObj);
    return FBorder.get();
}

TOpenLineSpacing TOOParaProperties::LineSpacing() const
{
    TOpenLineSpacing result;
    // Mode and height come from two separate reads of the property; the mode is cut to a byte
    // before the cast.
    result.Mode = TOpenLS(quint8(OOToInteger(OOPropsMember(FParaPropertiesObj, "ParaLineSpacing", "Mode"))));
    result.Height = OOToInteger(OOPropsMember(FParaPropertiesObj, "ParaLineSpacing", "Height"));
    return result;
}

// The mode decides what the height means: a percentage for proportional spacing, where 150 is one
// and a half lines, and otherwise a length. That is why the two are always written together.
void TOOParaProperties::SetLineSpacing(const TOpenLineSpacing &AValue)
{
    TOOStruct spacing = OOStruct("com.sun.star.style.LineSpacing");
    spacing.SetMember(QStringLiteral("Mode"), TOOValue(int(AValue.Mode)));
    spacing.SetMember(QStringLiteral("Height"), TOOValue(AValue.Height));
    OOSet(FParaPropertiesObj, "ParaLineSpacing", TOOValue(std::move(spacing)));
    // Comes after the write, so a write that raises an exception reports no change.
    Changed();
}

TOpenDropCapFormat TOOParaProperties::DropCapFormat() const
{
    TOpenDropCapFormat result;
    result.Lines = OOToInteger(OOPropsMember(FParaPropertiesObj, "DropCapFormat", "Lines"));
    result.Count = OOToInteger(OOPropsMember(FParaPropertiesObj, "DropCapFormat", "Count"));
    result.Distance = OOToInteger(OOPropsMember(FParaPropertiesObj, "DropCapFormat", "Distance"));
    return result;
}

// All three numbers are replaced. To change only the number of lines, start from DropCapFormat()
// and keep its other two fields.
void TOOParaProperties::SetDropCapFormat(const TOpenDropCapFormat &AValue)
{
    TOOStruct format = OOStruct("com.sun.star.style.DropCapFormat");
    format.SetMember(QStringLiteral("Lines"), TOOValue(AValue.Lines));
    format.SetMember(QStringLiteral("Count"), TOOValue(AValue.Count));
    format.SetMember(QStringLiteral("Distance"), TOOValue(AValue.Distance));
    OOSet(FParaPropertiesObj, "DropCapFormat", TOOValue(std::move(format)));
    Changed();
}

void TOOParaProperties::SetShadowFormat(const TOpenShadowFormat &AValue)
{
    OOWriteShadowFormat(FParaPropertiesObj, "ShadowFormat", AValue);
    // OOWriteShadowFormat is shared with the page styles and reports nothing, so the change has to
    // be reported here.
    Changed();
}

// --- TOOTableBorder ---

TOpenBorderLine TOOTableBorder::Line(const char *AMember) const
{
    // Each field from a fresh read of TableBorder.
    TOpenBorderLine line;
    // Goes down two levels: for the colour of "TopLine" it reads TableBorder, takes its TopLine
    // and then that struct's Color. The number is extracted within the one expression, while the
    // temporary copy still exists.
    const auto field = [&](const char *AField) {
        return OOToInteger(OOPropsMember(FTableBorderObj, "TableBorder", AMember)
                               .AsStruct()
                               .Member(QString::fromLatin1(AField)));
    };
    line.Color = OOColorFromSuite(field("Color"));
    line.InnerLineWidth = field("InnerLineWidth");
    line.OuterLineWidth = field("OuterLineWidth");
    line.LineDistance = field("LineDistance");
    return line;
}

// For "TopLine" this sets IsTopLineValid to true and the other five flags to false. AMember must
// be spelt exactly as in the list, or no flag is true and the suite takes over no line.
void TOOTableBorder::SetLine(const char *AMember, const TOpenBorderLine &AValue)
{
    static const char *const lines[] = {"LeftLine", "RightLine", "TopLine", "BottomLine",
                                        "HorizontalLine", "VerticalLine"};
    TOOStruct border = OOStruct("com.sun.star.table.TableBorder");
    border.SetMember(QString::fromLatin1(AMember), OOBorderLineStruct(AValue));
    // Only the written line is valid; the suite keeps the others.
    for (const char *line : lines)
        border.SetMember(QStringLiteral("Is") + QString::fromLatin1(line) + QStringLiteral("Valid"),
                         TOOValue(qstrcmp(line, AMember) == 0));
    // The distance is not set here, so it is marked as not valid and the table keeps its own.
    border.SetMember(QStringLiteral("IsDistanceValid"), TOOValue(false));
    OOSet(FTableBorderObj, "TableBorder", TOOValue(std::move(border)));
}

// Replaces all six lines in one write. otbNone empties them all; any other choice draws the four
// outer lines, and otbOuterHori, otbOuterVert and otbOuterHoriVert add the inner horizontal lines,
// the vertical ones or both.
void TOOTableBorder::SetAll(const TOpenBorderLine &AValue, TOpenTB ALines)
{
    TOOStruct border = OOStruct("com.sun.star.table.TableBorder");
    const TOOValue drawn = OOBorderLineStruct(AValue);
    // Stands for "no line" and is made from a default TOpenBorderLine.
    const TOOValue empty = OOBorderLineStruct(TOpenBorderLine());
    const TOOValue &outline = ALines == otbNone ? empty : drawn;
    border.SetMember(QStringLiteral("LeftLine"), outline);
    border.SetMember(QStringLiteral("RightLine"), outline);
    border.SetMember(QStringLiteral("TopLine"), outline);
    border.SetMember(QStringLiteral("BottomLine"), outline);
    border.SetMember(QStringLiteral("HorizontalLine"),
                     ALines == otbOuterHori || ALines == otbOuterHoriVert ? drawn : empty);
    border.SetMember(QStringLiteral("VerticalLine"),
                     ALines == otbOuterVert || ALines == otbOuterHoriVert ? drawn : empty);
    // The empty lines are marked as valid too. Otherwise the suite would keep the old ones, and
    // otbNone would remove nothing.
    for (const char *valid : {"IsLeftLineValid", "IsRightLineValid", "IsTopLineValid", "IsBottomLineValid",
                              "IsHorizontalLineValid", "IsVerticalLineValid"})
        border.SetMember(QString::fromLatin1(valid), TOOValue(true));
    // As in SetLine, the distance between border and content is left as the table has it.
    border.SetMember(QStringLiteral("IsDistanceValid"), TOOValue(false));
    OOSet(FTableBorderObj, "TableBorder", TOOValue(std::move(border)));
}

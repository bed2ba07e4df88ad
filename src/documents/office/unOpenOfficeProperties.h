/*
 * Turns the formatting of office suite objects into typed getters and setters. A group stores no
 * formatting itself: a getter typically hands the bound object and a property name to one of the
 * free OORead functions, and a setter hands them with the value to the matching OOWrite function
 * and then raises the change notice. An object has to be bound before the accessors are of use;
 * binding and clearing raise no notice. The paragraph group also owns a margin group and a border
 * group, which carry bindings and notices of their own.
 */
#pragma once
// Groups of properties of an object in an office document: characters (the
// font), paragraphs, the margins of a page style, table or frame, the edges
// of a border, border distances, and the grid border of a table or range.
// Each group is bound by its owner to the owner's office object whenever the
// owner hands it out, and reads and writes that object's properties anew on
// every access. Writes notify the owner through OnChange (not the table
// border).
#include "documents/office/unOfficeConnection.h"
#include "documents/office/unOpenOfficeTypes.h"

#include <memory>

// Reading and writing one property of an office object, with the layer's
// conversions: integers rounded half to even, Booleans, strings, colours with
// red and blue swapped, enumerations by their number.
int OOReadInteger(const TOOValue &AObject, const char *AName);
// The write functions know nothing of the groups and raise no notice. Code that calls them
// directly for an object bound to a group has to tell the group's listener itself.
void OOWriteInteger(const TOOValue &AObject, const char *AName, int AValue);
bool OOReadBool(const TOOValue &AObject, const char *AName);
void OOWriteBool(const TOOValue &AObject, const char *AName, bool AValue);
QString OOReadString(const TOOValue &AObject, const char *AName);
void OOWriteString(const TOOValue &AObject, const char *AName, const QString &AValue);
// Red and blue trade places because TColor keeps red in the low byte while the suite keeps it in
// the third. Pure red is 0x0000FF as a TColor and 0xFF0000 in the suite; green stays where it is.
TColor OOReadColor(const TOOValue &AObject, const char *AName);
void OOWriteColor(const TOOValue &AObject, const char *AName, TColor AValue);
// The low byte of the number read, taken as the enumeration's number.
quint8 OOReadOrdinal(const TOOValue &AObject, const char *AName);
// Takes a whole int, whereas OOReadOrdinal gives back one byte, so a number comes back unchanged
// if it lies in 0 to 255.
void OOWriteOrdinal(const TOOValue &AObject, const char *AName, int AOrdinal);
// The cast does not check that the number names a member of E. A stored 258 has the low byte 2 and
// comes back as E(2), so code that switches over the result needs a branch for other values.
template <class E>
E OOReadEnum(const TOOValue &AObject, const char *AName)
{
    return E(OOReadOrdinal(AObject, AName));
}

// Struct-valued properties: written as one new struct of the suite's type,
// members in the record's order; read member by member (ShadowFormat once).
TOOValue OOBorderLineStruct(const TOpenBorderLine &ALine);
// The way back from OOBorderLineStruct. It takes the struct itself rather than an object and a
// property name, so it also serves lines that are members of another struct.
TOpenBorderLine OOBorderLineOf(const TOOValue &AStruct);
TOpenBorderLine OOReadBorderLine(const TOOValue &AObject, const char *AName);
// Replaces the whole line. To change one member, such as the colour, read the line first, alter
// the record and write it back; members left at their defaults would otherwise overwrite what the
// object had.
void OOWriteBorderLine(const TOOValue &AObject, const char *AName, const TOpenBorderLine &ALine);
TOpenShadowFormat OOReadShadowFormat(const TOOValue &AObject, const char *AName);
void OOWriteShadowFormat(const TOOValue &AObject, const char *AName, const TOpenShadowFormat &AValue);
TOpenSize OOReadSize(const TOOValue &AObject, const char *AName);
// Width and height travel together in one struct, so changing one of them means passing the
// current value of the other as well.
void OOWriteSize(const TOOValue &AObject, const char *AName, const TOpenSize &AValue);

// A group bound to one office object, with a change notice.
class TOOPropertyGroup : public TOOBase
{
public:
    const TOONotifyEvent &OnChange() const { return FOnChange; }
    // Holds one handler: a second call replaces the first, and an empty event turns the notice
    // off. The binding to the office object is not affected.
    void SetOnChange(TOONotifyEvent AEvent) { FOnChange = std::move(AEvent); }

protected:
    // Calls OnChange with this object as sender.
    void Changed()
    {
        // A group without a handler is normal and works silently. The handler runs inside the
        // setter, before it returns, and a handler that writes through the same group is called
        // again for that write.
        if (FOnChange)
            FOnChange(this);
    }

private:
    // Survives Clear in the groups below that define it here, so an owner can unbind and rebind a
    // group without setting the handler again.
    TOONotifyEvent FOnChange;
};

// Character properties of a cursor, cell or range.
class TOOCharProperties : public TOOPropertyGroup
{
public:
    const TOOValue &CharPropertiesObj() const { return FCharPropertiesObj; }
    // Only switches the target of later reads and writes. The formatting of the former object is
    // neither carried over nor changed.
    void SetCharPropertiesObj(const TOOValue &AObject) { FCharPropertiesObj = AObject; }
    // Lets go of the office object; the document keeps its formatting and the listener is not
    // told. Bind again before using the accessors.
    void Clear() override { FCharPropertiesObj = {}; }

    QString FontName() const { return Str("CharFontName"); }
    // Like the other setters of this class, it writes at once and then notifies. Setting a name, a
    // height and a weight therefore makes three writes and three notices.
    void SetFontName(const QString &AValue) { SetStr("CharFontName", AValue); }
    QString FontStyleName() const { return Str("CharFontStyleName"); }
    void SetFontStyleName(const QString &AValue) { SetStr("CharFontStyleName", AValue); }
    TColor Color() const { return OOReadColor(FCharPropertiesObj, "CharColor"); }
    // Colours bypass SetInt, which would write the number without swapping red and blue. For that
    // reason the colour setters have to call Changed themselves.
    void SetColor(TColor AValue) { OOWriteColor(FCharPropertiesObj, "CharColor", AValue); Changed(); }
    int Escapement() const { return Int("CharEscapement"); }
    void SetEscapement(int AValue) { SetInt("CharEscapement", AValue); }
    // Whole points.
    int Height() const { return Int("CharHeight"); }
    // Because the getter rounds halves to even, a stored height of 10.5 reads as 10 and one of
    // 11.5 as 12. Writing back what was read can therefore change a fractional height.
    void SetHeight(int AValue) { SetInt("CharHeight", AValue); }
    TOpenFU Underline() const { return OOReadEnum<TOpenFU>(FCharPropertiesObj, "CharUnderline"); }
    // Enumerations need no write helper of their own: the value converts to int and goes through
    // SetInt, while the getter has to cast the number back through OOReadEnum.
    void SetUnderline(TOpenFU AValue) { SetInt("CharUnderline", AValue); }
    // 100 normal, 150 bold.
    int Weight() const { return Int("CharWeight"); }
    void SetWeight(int AValue) { SetInt("CharWeight", AValue); }
    TOpenFP Posture() const { return OOReadEnum<TOpenFP>(FCharPropertiesObj, "CharPosture"); }
    void SetPosture(TOpenFP AValue) { SetInt("CharPosture", AValue); }
    bool AutoKerning() const { return Bool("CharAutoKerning"); }
    void SetAutoKerning(bool AValue) { SetBool("CharAutoKerning", AValue); }
    TColor BackColor() const { return OOReadColor(FCharPropertiesObj, "CharBackColor"); }
    void SetBackColor(TColor AValue) { OOWriteColor(FCharPropertiesObj, "CharBackColor", AValue); Changed(); }
    bool BackColorTransparent() const { return Bool("CharBackTransparent"); }
    // Transparency is a property apart from the colour, so the colour read by BackColor does not
    // by itself tell whether a background is painted.
    void SetBackColorTransparent(bool AValue) { SetBool("CharBackTransparent", AValue); }
    TOpenCM CaseMap() const { return OOReadEnum<TOpenCM>(FCharPropertiesObj, "CharCaseMap"); }
    void SetCaseMap(TOpenCM AValue) { SetInt("CharCaseMap", AValue); }
    bool CrossedOut() const { return Bool("CharCrossedOut"); }
    void SetCrossedOut(bool AValue) { SetBool("CharCrossedOut", AValue); }
    bool Flash() const { return Bool("CharFlash"); }
    void SetFlash(bool AValue) { SetBool("CharFlash", AValue); }
    TOpenFS Strikeout() const { return OOReadEnum<TOpenFS>(FCharPropertiesObj, "CharStrikeout"); }
    void SetStrikeout(TOpenFS AValue) { SetInt("CharStrikeout", AValue); }
    bool WordMode() const { return Bool("CharWordMode"); }
    void SetWordMode(bool AValue) { SetBool("CharWordMode", AValue); }
    int Kerning() const { return Int("CharKerning"); }
    void SetKerning(int AValue) { SetInt("CharKerning", AValue); }
    bool KeepTogether() const { return Bool("CharKeepTogether"); }
    void SetKeepTogether(bool AValue) { SetBool("CharKeepTogether", AValue); }
    bool NoLineBreak() const { return Bool("CharNoLineBreak"); }
    void SetNoLineBreak(bool AValue) { SetBool("CharNoLineBreak", AValue); }
    bool Shadowed() const { return Bool("CharShadowed"); }
    void SetShadowed(bool AValue) { SetBool("CharShadowed", AValue); }
    QString StyleName() const { return Str("CharStyleName"); }
    void SetStyleName(const QString &AValue) { SetStr("CharStyleName", AValue); }
    bool Contoured() const { return Bool("CharContoured"); }
    void SetContoured(bool AValue) { SetBool("CharContoured", AValue); }
    bool CombineIsOn() const { return Bool("CharCombineIsOn"); }
    void SetCombineIsOn(bool AValue) { SetBool("CharCombineIsOn", AValue); }
    QString CombinePrefix() const { return Str("CharCombinePrefix"); }
    void SetCombinePrefix(const QString &AValue) { SetStr("CharCombinePrefix", AValue); }
    QString CombineSuffix() const { return Str("CharCombineSuffix"); }
    void SetCombineSuffix(const QString &AValue) { SetStr("CharCombineSuffix", AValue); }
    TOpenFE Emphasis() const { return OOReadEnum<TOpenFE>(FCharPropertiesObj, "CharEmphasis"); }
    void SetEmphasis(TOpenFE AValue) { SetInt("CharEmphasis", AValue); }
    TOpenFR Relief() const { return OOReadEnum<TOpenFR>(FCharPropertiesObj, "CharRelief"); }
    void SetRelief(TOpenFR AValue) { SetInt("CharRelief", AValue); }
    int Rotation() const { return Int("CharRotation"); }
    void SetRotation(int AValue) { SetInt("CharRotation", AValue); }
    bool RotationIsFitToLine() const { return Bool("CharRotationIsFitToLine"); }
    void SetRotationIsFitToLine(bool AValue) { SetBool("CharRotationIsFitToLine", AValue); }
    int ScaleWidth() const { return Int("CharScaleWidth"); }
    void SetScaleWidth(int AValue) { SetInt("CharScaleWidth", AValue); }
    int EscapementHeight() const { return Int("CharEscapementHeight"); }
    // Goes together with Escapement: one shifts the characters off the baseline, the other sets
    // their size relative to the font. They are separate writes with a notice each, so a listener
    // sees the state between them.
    void SetEscapementHeight(int AValue) { SetInt("CharEscapementHeight", AValue); }
    bool NoHyphenation() const { return Bool("CharNoHyphenation"); }
    void SetNoHyphenation(bool AValue) { SetBool("CharNoHyphenation", AValue); }
    TColor UnderlineColor() const { return OOReadColor(FCharPropertiesObj, "CharUnderlineColor"); }
    void SetUnderlineColor(TColor AValue) { OOWriteColor(FCharPropertiesObj, "CharUnderlineColor", AValue); Changed(); }
    bool UnderlineHasColor() const { return Bool("CharUnderlineHasColor"); }
    // Decides whether the suite uses UnderlineColor. While it is false the underline follows the
    // text colour, so a custom colour takes both setters.
    void SetUnderlineHasColor(bool AValue) { SetBool("CharUnderlineHasColor", AValue); }
    bool Hidden() const { return Bool("CharHidden"); }
    void SetHidden(bool AValue) { SetBool("CharHidden", AValue); }

private:
    // The helpers down to SetStr fix the object to the bound one, so the accessors above need to
    // give a property name and nothing else.
    int Int(const char *AName) const { return OOReadInteger(FCharPropertiesObj, AName); }
    bool Bool(const char *AName) const { return OOReadBool(FCharPropertiesObj, AName); }
    QString Str(const char *AName) const { return OOReadString(FCharPropertiesObj, AName); }
    // The write comes before the notice so that a handler reading the property back meets the new
    // value. If the write throws, Changed is not reached and the listener hears nothing.
    void SetInt(const char *AName, int AValue) { OOWriteInteger(FCharPropertiesObj, AName, AValue); Changed(); }
    void SetBool(const char *AName, bool AValue) { OOWriteBool(FCharPropertiesObj, AName, AValue); Changed(); }
    void SetStr(const char *AName, const QString &AValue) { OOWriteString(FCharPropertiesObj, AName, AValue); Changed(); }

    // The binding, and the sole data of this class. No property value is cached beside it, so
    // changes made in the document by other means show up at the next read.
    TOOValue FCharPropertiesObj;
};

// The four margins of a page style, text table or frame.
class TOOMargin : public TOOPropertyGroup
{
public:
    const TOOValue &MarginObj() const { return FMarginObj; }
    // Any object with the properties LeftMargin, RightMargin, TopMargin and BottomMargin will do,
    // which is why one class serves page styles, tables and frames.
    void SetMarginObj(const TOOValue &AObject) { FMarginObj = AObject; }
    void Clear() override { FMarginObj = {}; }

    int Left() const { return OOReadInteger(FMarginObj, "LeftMargin"); }
    // Margins are in the suite's unit, hundredths of a millimetre: 2000 stands for 2 cm. No
    // conversion takes place here beyond the rounding on reading.
    void SetLeft(int AValue) { Write("LeftMargin", AValue); }
    int Right() const { return OOReadInteger(FMarginObj, "RightMargin"); }
    void SetRight(int AValue) { Write("RightMargin", AValue); }
    int Top() const { return OOReadInteger(FMarginObj, "TopMargin"); }
    void SetTop(int AValue) { Write("TopMargin", AValue); }
    int Bottom() const { return OOReadInteger(FMarginObj, "BottomMargin"); }
    void SetBottom(int AValue) { Write("BottomMargin", AValue); }

private:
    // Joins the write and the notice for all four sides, so a new setter that goes through it
    // cannot forget the notice.
    void Write(const char *AName, int AValue) { OOWriteInteger(FMarginObj, AName, AValue); Changed(); }
    TOOValue FMarginObj;
};

// The four margins of a paragraph.
class TOOParaMargin : public TOOPropertyGroup
{
public:
    const TOOValue &MarginObj() const { return FMarginObj; }
    // Paragraph margins have names with the prefix "Para", so an object bound here must have
    // ParaLeftMargin and the like. An object meant for TOOMargin does not fit in general, although
    // the two classes look alike.
    void SetMarginObj(const TOOValue &AObject) { FMarginObj = AObject; }
    void Clear() override { FMarginObj = {}; }

    int Left() const { return OOReadInteger(FMarginObj, "ParaLeftMargin"); }
    // Sets the margin of the paragraph as a whole. The extra indent of its first line is a
    // different property, reached through FirstLineIndent of the paragraph group.
    void SetLeft(int AValue) { Write("ParaLeftMargin", AValue); }
    int Right() const { return OOReadInteger(FMarginObj, "ParaRightMargin"); }
    void SetRight(int AValue) { Write("ParaRightMargin", AValue); }
    int Top() const { return OOReadInteger(FMarginObj, "ParaTopMargin"); }
    void SetTop(int AValue) { Write("ParaTopMargin", AValue); }
    int Bottom() const { return OOReadInteger(FMarginObj, "ParaBottomMargin"); }
    void SetBottom(int AValue) { Write("ParaBottomMargin", AValue); }

private:
    void Write(const char *AName, int AValue) { OOWriteInteger(FMarginObj, AName, AValue); Changed(); }
    TOOValue FMarginObj;
};

// The four edges of a cell's, paragraph's or frame's border.
class TOOBorder : public TOOPropertyGroup
{
public:
    const TOOValue &BorderObj() const { return FBorderObj; }
    // The derived distance classes share this binding, so lines and distances go to the same
    // object after one call.
    void SetBorderObj(const TOOValue &AObject) { FBorderObj = AObject; }
    void Clear() override { FBorderObj = {}; }

    TOpenBorderLine Left() const { return OOReadBorderLine(FBorderObj, "LeftBorder"); }
    // An edge is written as a complete line, and the other three edges are left alone. Drawing a
    // full box takes four calls and raises four notices.
    void SetLeft(const TOpenBorderLine &AValue) { WriteLine("LeftBorder", AValue); }
    TOpenBorderLine Right() const { return OOReadBorderLine(FBorderObj, "RightBorder"); }
    void SetRight(const TOpenBorderLine &AValue) { WriteLine("RightBorder", AValue); }
    TOpenBorderLine Top() const { return OOReadBorderLine(FBorderObj, "TopBorder"); }
    void SetTop(const TOpenBorderLine &AValue) { WriteLine("TopBorder", AValue); }
    TOpenBorderLine Bottom() const { return OOReadBorderLine(FBorderObj, "BottomBorder"); }
    void SetBottom(const TOpenBorderLine &AValue) { WriteLine("BottomBorder", AValue); }

protected:
    // Protected, like WriteInteger, because the bound object is private: derived classes write
    // through these two and so keep the rule that a write is followed by a notice.
    void WriteLine(const char *AName, const TOpenBorderLine &AValue)
    {
        OOWriteBorderLine(FBorderObj, AName, AValue);
        Changed();
    }
    // Not used by the edges themselves, which are structs. It is here for derived classes with
    // whole-number properties on the same object, such as the distances below.
    void WriteInteger(const char *AName, int AValue)
    {
        OOWriteInteger(FBorderObj, AName, AValue);
        Changed();
    }

private:
    // Derived classes read it through BorderObj() and cannot replace it except through
    // SetBorderObj.
    TOOValue FBorderObj;
};

// A border with the distances of the content from its edges: a paragraph's
// text or a page style's content (the suite names them "LeftBorderDistance"
// and so on for both).
class TOOBorderDistance : public TOOBorder
{
public:
    int LeftDistance() const { return OOReadInteger(BorderObj(), "LeftBorderDistance"); }
    // The distance is a plain number beside the edge's line struct, so setting a line leaves its
    // distance as it was, and the reverse.
    void SetLeftDistance(int AValue) { WriteInteger("LeftBorderDistance", AValue); }
    int RightDistance() const { return OOReadInteger(BorderObj(), "RightBorderDistance"); }
    void SetRightDistance(int AValue) { WriteInteger("RightBorderDistance", AValue); }
    int TopDistance() const { return OOReadInteger(BorderObj(), "TopBorderDistance"); }
    void SetTopDistance(int AValue) { WriteInteger("TopBorderDistance", AValue); }
    int BottomDistance() const { return OOReadInteger(BorderObj(), "BottomBorderDistance"); }
    void SetBottomDistance(int AValue) { WriteInteger("BottomBorderDistance", AValue); }
};

// A page style's border with the distances of the page's content.
class TOOHeaderBorderDistance : public TOOBorderDistance
{
};

// Paragraph properties of a cursor, cell or range.
class TOOParaProperties : public TOOPropertyGroup
{
public:
    TOOParaProperties();
    ~TOOParaProperties() override;
    const TOOValue &ParaPropertiesObj() const { return FParaPropertiesObj; }
    // Rebinds this group alone. The margin and border groups have bindings of their own, so call
    // Margin() and Border() again afterwards instead of going on with pointers obtained before.
    void SetParaPropertiesObj(const TOOValue &AObject) { FParaPropertiesObj = AObject; }
    void Clear() override;

    TOpenPHA HoriAlignment() const { return OOReadEnum<TOpenPHA>(FParaPropertiesObj, "ParaAdjust"); }
    void SetHoriAlignment(TOpenPHA AValue) { SetInt("ParaAdjust", AValue); }
    TOpenPVA VertAlignment() const { return OOReadEnum<TOpenPVA>(FParaPropertiesObj, "ParaVertAlignment"); }
    void SetVertAlignment(TOpenPVA AValue) { SetInt("ParaVertAlignment", AValue); }
    TOpenPHA LastLineAlignment() const { return OOReadEnum<TOpenPHA>(FParaPropertiesObj, "ParaLastLineAdjust"); }
    // Uses the same enumeration as HoriAlignment, since the suite numbers both properties alike.
    // It matters for the last line of justified text.
    void SetLastLineAlignment(TOpenPHA AValue) { SetInt("ParaLastLineAdjust", AValue); }
    TOpenLineSpacing LineSpacing() const;
    void SetLineSpacing(const TOpenLineSpacing &AValue);
    TColor BackColor() const { return OOReadColor(FParaPropertiesObj, "ParaBackColor"); }
    // Written out rather than passed to SetInt for the sake of the red and blue swap, and so with
    // its own call of Changed.
    void SetBackColor(TColor AValue) { OOWriteColor(FParaPropertiesObj, "ParaBackColor", AValue); Changed(); }
    bool BackColorTransparent() const { return Bool("ParaBackTransparent"); }
    void SetBackColorTransparent(bool AValue) { SetBool("ParaBackTransparent", AValue); }
    int FirstLineIndent() const { return Int("ParaFirstLineIndent"); }
    // Counted from the paragraph's left margin; a negative value gives a hanging indent. With a
    // left margin of 1000 and an indent of -500 the first line starts at 500.
    void SetFirstLineIndent(int AValue) { SetInt("ParaFirstLineIndent", AValue); }
    bool IsAutoFirstLineIndent() const { return Bool("ParaIsAutoFirstLineIndent"); }
    void SetIsAutoFirstLineIndent(bool AValue) { SetBool("ParaIsAutoFirstLineIndent", AValue); }
    bool ExpandSingleWord() const { return Bool("ParaExpandSingleWord"); }
    void SetExpandSingleWord(bool AValue) { SetBool("ParaExpandSingleWord", AValue); }
    // The paragraph's margins, bound to the same office object.
    TOOParaMargin *Margin();
    bool LineNumberCount() const { return Bool("ParaLineNumberCount"); }
    void SetLineNumberCount(bool AValue) { SetBool("ParaLineNumberCount", AValue); }
    int LineNumberStartValue() const { return Int("ParaLineNumberStartValue"); }
    void SetLineNumberStartValue(int AValue) { SetInt("ParaLineNumberStartValue", AValue); }
    QString PageDescName() const { return Str("PageDescName"); }
    // Naming a page style here makes the suite start a new page with that style before the
    // paragraph, so this is more than a label.
    void SetPageDescName(const QString &AValue) { SetStr("PageDescName", AValue); }
    int PageNumberOffset() const { return Int("PageNumberOffset"); }
    void SetPageNumberOffset(int AValue) { SetInt("PageNumberOffset", AValue); }
    bool RegisterModeActive() const { return Bool("ParaRegisterModeActive"); }
    void SetRegisterModeActive(bool AValue) { SetBool("ParaRegisterModeActive", AValue); }
    QString StyleName() const { return Str("ParaStyleName"); }
    void SetStyleName(const QString &AValue) { SetStr("ParaStyleName", AValue); }
    // Has no setter, as it reports the page style in force at this place. To change the style, use
    // SetPageDescName.
    QString PageStyleName() const { return Str("PageStyleName"); }
    TOpenDropCapFormat DropCapFormat() const;
    void SetDropCapFormat(const TOpenDropCapFormat &AValue);
    bool DropCapWholeWord() const { return Bool("DropCapWholeWord"); }
    void SetDropCapWholeWord(bool AValue) { SetBool("DropCapWholeWord", AValue); }
    QString DropCapCharStyleName() const { return Str("DropCapCharStyleName"); }
    void SetDropCapCharStyleName(const QString &AValue) { SetStr("DropCapCharStyleName", AValue); }
    bool KeepTogether() const { return Bool("ParaKeepTogether"); }
    void SetKeepTogether(bool AValue) { SetBool("ParaKeepTogether", AValue); }
    bool Split() const { return Bool("ParaSplit"); }
    void SetSplit(bool AValue) { SetBool("ParaSplit", AValue); }
    int NumberingLevel() const { return Int("NumberingLevel"); }
    void SetNumberingLevel(int AValue) { SetInt("NumberingLevel", AValue); }
    int NumberingStartValue() const { return Int("NumberingStartValue"); }
    // Counts when the numbering restarts at this paragraph, so it is set together with
    // IsNumberingRestart.
    void SetNumberingStartValue(int AValue) { SetInt("NumberingStartValue", AValue); }
    bool IsNumberingRestart() const { return Bool("ParaIsNumberingRestart"); }
    void SetIsNumberingRestart(bool AValue) { SetBool("ParaIsNumberingRestart", AValue); }
    QString NumberingStyleName() const { return Str("NumberingStyleName"); }
    void SetNumberingStyleName(const QString &AValue) { SetStr("NumberingStyleName", AValue); }
    int Orphans() const { return Int("ParaOrphans"); }
    void SetOrphans(int AValue) { SetInt("ParaOrphans", AValue); }
    int Widows() const { return Int("ParaWidows"); }
    void SetWidows(int AValue) { SetInt("ParaWidows", AValue); }
    TOpenShadowFormat ShadowFormat() const { return OOReadShadowFormat(FParaPropertiesObj, "ShadowFormat"); }
    void SetShadowFormat(const TOpenShadowFormat &AValue);
    // The paragraph's border and distances, bound to the same office object.
    TOOBorderDistance *Border();
    int BorderDistance() const { return Int("BorderDistance"); }
    // One number for the distance as a whole, beside the four separate ones reached through
    // Border(). Both lead to the same object, so the later write decides.
    void SetBorderDistance(int AValue) { SetInt("BorderDistance", AValue); }
    TOpenBT BreakType() const { return OOReadEnum<TOpenBT>(FParaPropertiesObj, "BreakType"); }
    void SetBreakType(TOpenBT AValue) { SetInt("BreakType", AValue); }
    bool IsHyphenation() const { return Bool("ParaIsHyphenation"); }
    void SetIsHyphenation(bool AValue) { SetBool("ParaIsHyphenation", AValue); }
    int HyphenationMaxHyphens() const { return Int("ParaHyphenationMaxHyphens"); }
    // This and the two limits after it have an effect while IsHyphenation is true; setting them
    // does not switch hyphenation on.
    void SetHyphenationMaxHyphens(int AValue) { SetInt("ParaHyphenationMaxHyphens", AValue); }
    int HyphenationMaxLeadingChars() const { return Int("ParaHyphenationMaxLeadingChars"); }
    void SetHyphenationMaxLeadingChars(int AValue) { SetInt("ParaHyphenationMaxLeadingChars", AValue); }
    int HyphenationMaxTrailingChars() const { return Int("ParaHyphenationMaxTrailingChars"); }
    void SetHyphenationMaxTrailingChars(int AValue) { SetInt("ParaHyphenationMaxTrailingChars", AValue); }
    bool IsConnectBorder() const { return Bool("ParaIsConnectBorder"); }
    void SetIsConnectBorder(bool AValue) { SetBool("ParaIsConnectBorder", AValue); }

private:
    int Int(const char *AName) const { return OOReadInteger(FParaPropertiesObj, AName); }
    bool Bool(const char *AName) const { return OOReadBool(FParaPropertiesObj, AName); }
    QString Str(const char *AName) const { return OOReadString(FParaPropertiesObj, AName); }
    // Same order as in the character group: first the write, then the notice, which is skipped if
    // the write throws.
    void SetInt(const char *AName, int AValue) { OOWriteInteger(FParaPropertiesObj, AName, AValue); Changed(); }
    void SetBool(const char *AName, bool AValue) { OOWriteBool(FParaPropertiesObj, AName, AValue); Changed(); }
    void SetStr(const char *AName, const QString &AValue) { OOWriteString(FParaPropertiesObj, AName, AValue); Changed(); }

    // Owned here; Margin() lends a plain pointer that callers must not delete and must not keep
    // beyond the life of this object.
    std::unique_ptr<TOOParaMargin> FParaMargin;
    TOOValue FParaPropertiesObj;
    // Owned and lent in the same way as the margins. A write through it raises the notice of the
    // border group, whose handler is separate from the one set on this object.
    std::unique_ptr<TOOBorderDistance> FBorder;
};

// The grid border of a text table or a spreadsheet range: the lines of the
// struct property TableBorder. Writes notify nobody.
class TOOTableBorder : public TOOBase
{
public:
    const TOOValue &TableBorderObj() const { return FTableBorderObj; }
    // Expects the object that has the TableBorder property, that is the table or range, and not
    // the struct itself.
    void SetTableBorderObj(const TOOValue &AObject) { FTableBorderObj = AObject; }
    void Clear() override { FTableBorderObj = {}; }

    TOpenBorderLine Left() const { return Line("LeftLine"); }
    // Names here are members of the struct ("LeftLine"), unlike TOOBorder, where an edge is a
    // property of the object ("LeftBorder"). The two sets of names are not interchangeable.
    void SetLeft(const TOpenBorderLine &AValue) { SetLine("LeftLine", AValue); }
    TOpenBorderLine Right() const { return Line("RightLine"); }
    void SetRight(const TOpenBorderLine &AValue) { SetLine("RightLine", AValue); }
    TOpenBorderLine Top() const { return Line("TopLine"); }
    void SetTop(const TOpenBorderLine &AValue) { SetLine("TopLine", AValue); }
    TOpenBorderLine Bottom() const { return Line("BottomLine"); }
    void SetBottom(const TOpenBorderLine &AValue) { SetLine("BottomLine", AValue); }
    TOpenBorderLine Horizontal() const { return Line("HorizontalLine"); }
    // Stands for the inner lines between rows, as Vertical does for those between columns; the
    // outer edges are the four sides above.
    void SetHorizontal(const TOpenBorderLine &AValue) { SetLine("HorizontalLine", AValue); }
    TOpenBorderLine Vertical() const { return Line("VerticalLine"); }
    void SetVertical(const TOpenBorderLine &AValue) { SetLine("VerticalLine", AValue); }

    // Writes the whole grid at once: the outline (unless otbNone), the inner
    // horizontal and vertical lines as ALines says; the others become empty.
    void SetAll(const TOpenBorderLine &AValue, TOpenTB ALines);

private:
    TOpenBorderLine Line(const char *AMember) const;
    // No call of Changed follows, as the class does not derive from TOOPropertyGroup. An owner
    // that has to know of a change must track it on its own.
    void SetLine(const char *AMember, const TOpenBorderLine &AValue);

    // Refers to the owner of the struct rather than to a copy of the grid.
    TOOValue FTableBorderObj;
};

/*
 * Property access here is live: a getter reads the bound frame object at the moment of the call
 * and a setter writes straight to it, with no copy of the values kept in the wrapper. The usual
 * path is to give a collection its document, append or look up a frame, then work on the returned
 * item. The base frame carries what both kinds have in common, and the derived ones add a text
 * cursor or the picture settings. Suite property names are plain strings, so a misspelt one is not
 * caught when compiling.
 */
#pragma once
// Frames of a text document: text frames with their own text and graphic
// objects holding a picture, with their two collections. Each collection owns
// one item wrapper and binds it to the frame asked for; a caller keeps the
// returned item only until the next request.
#include "documents/office/unOpenOfficeCursors.h"

// Works on whatever Bind() last supplied. An accessor called before Bind() or after Clear() has an
// empty FFrameObj to work on.
class TOOBaseFrame : public TOOBase
{
public:
    TOOBaseFrame();
    ~TOOBaseFrame() override;
    void Clear() override;
    // Replaces document and frame together; both must belong to each other, since the text frame
    // passes FDocument on to its cursor.
    void Bind(const TOOValue &ADocument, const TOOValue &AFrame);
    const TOOValue &Document() const { return FDocument; }
    const TOOValue &FrameObj() const { return FFrameObj; }

    QString Name() const;
    // Virtual because a text frame must also drop its remembered cursor name when renamed,
    // including through a base pointer.
    virtual void SetName(const QString &AValue);
    // The suite's interface counts lengths in hundredths of a millimetre, so 2540 is one inch.
    // This class does no conversion.
    int Width() const { return OOReadInteger(FFrameObj, "Width"); }
    void SetWidth(int AValue) { OOWriteInteger(FFrameObj, "Width", AValue); }
    int Height() const { return OOReadInteger(FFrameObj, "Height"); }
    void SetHeight(int AValue) { OOWriteInteger(FFrameObj, "Height", AValue); }
    // A percentage in the suite, unlike Width, which is a length.
    int RelativeWidth() const { return OOReadInteger(FFrameObj, "RelativeWidth"); }
    void SetRelativeWidth(int AValue) { OOWriteInteger(FFrameObj, "RelativeWidth", AValue); }
    int RelativeHeight() const { return OOReadInteger(FFrameObj, "RelativeHeight"); }
    void SetRelativeHeight(int AValue) { OOWriteInteger(FFrameObj, "RelativeHeight", AValue); }
    TColor BackColor() const { return OOReadColor(FFrameObj, "BackColor"); }
    void SetBackColor(TColor AValue) { OOWriteColor(FFrameObj, "BackColor", AValue); }
    // A flag separate from BackColor in the suite; setting one here does not write the other.
    bool BackColorTransparent() const { return OOReadBool(FFrameObj, "BackTransparent"); }
    void SetBackColorTransparent(bool AValue) { OOWriteBool(FFrameObj, "BackTransparent", AValue); }
    // The returned object belongs to this frame and is pointed at the current frame object on each
    // call. Do not delete it or keep it beyond the frame's life.
    TOOMargin *Margin();
    TOOBorder *Border();
    int Distance() const { return OOReadInteger(FFrameObj, "Distance"); }
    void SetDistance(int AValue) { OOWriteInteger(FFrameObj, "Distance", AValue); }
    bool ContentProtected() const { return OOReadBool(FFrameObj, "ContentProtected"); }
    void SetContentProtected(bool AValue) { OOWriteBool(FFrameObj, "ContentProtected", AValue); }
    bool PositionProtected() const { return OOReadBool(FFrameObj, "PositionProtected"); }
    void SetPositionProtected(bool AValue) { OOWriteBool(FFrameObj, "PositionProtected", AValue); }
    bool SizeProtected() const { return OOReadBool(FFrameObj, "SizeProtected"); }
    void SetSizeProtected(bool AValue) { OOWriteBool(FFrameObj, "SizeProtected", AValue); }
    bool SyncWidthToHeight() const { return OOReadBool(FFrameObj, "IsSyncWidthToHeight"); }
    void SetSyncWidthToHeight(bool AValue) { OOWriteBool(FFrameObj, "IsSyncWidthToHeight", AValue); }
    bool SyncHeightToWidth() const { return OOReadBool(FFrameObj, "IsSyncHeightToWidth"); }
    void SetSyncHeightToWidth(bool AValue) { OOWriteBool(FFrameObj, "IsSyncHeightToWidth", AValue); }
    bool Opaque() const { return OOReadBool(FFrameObj, "Opaque"); }
    void SetOpaque(bool AValue) { OOWriteBool(FFrameObj, "Opaque", AValue); }
    bool PageToggle() const { return OOReadBool(FFrameObj, "PageToggle"); }
    void SetPageToggle(bool AValue) { OOWriteBool(FFrameObj, "PageToggle", AValue); }
    bool Print() const { return OOReadBool(FFrameObj, "Print"); }
    void SetPrint(bool AValue) { OOWriteBool(FFrameObj, "Print", AValue); }
    // Returned by value, so changing the result does not alter the frame. To change one field,
    // read the format, modify it and write it back.
    TOpenShadowFormat ShadowFormat() const { return OOReadShadowFormat(FFrameObj, "ShadowFormat"); }
    void SetShadowFormat(const TOpenShadowFormat &AValue) { OOWriteShadowFormat(FFrameObj, "ShadowFormat", AValue); }
    // The value is passed as an ordinal, so the numbering of the enumerators has to agree with the
    // suite's; reordering them would silently change the wrapping.
    TOpenFSR Surround() const { return OOReadEnum<TOpenFSR>(FFrameObj, "Surround"); }
    void SetSurround(TOpenFSR AValue) { OOWriteOrdinal(FFrameObj, "Surround", AValue); }
    TOpenFHO HoriOrient() const { return OOReadEnum<TOpenFHO>(FFrameObj, "HoriOrient"); }
    void SetHoriOrient(TOpenFHO AValue) { OOWriteOrdinal(FFrameObj, "HoriOrient", AValue); }
    // This offset takes effect when HoriOrient is the suite's "none" setting; with an alignment
    // such as centred the suite works out the position itself.
    int HoriOrientPosition() const { return OOReadInteger(FFrameObj, "HoriOrientPosition"); }
    void SetHoriOrientPosition(int AValue) { OOWriteInteger(FFrameObj, "HoriOrientPosition", AValue); }
    // Names the area that the horizontal alignment or offset is measured from, so the same offset
    // gives another place on the page when this changes.
    TOpenRO HoriOrientRelation() const { return OOReadEnum<TOpenRO>(FFrameObj, "HoriOrientRelation"); }
    void SetHoriOrientRelation(TOpenRO AValue) { OOWriteOrdinal(FFrameObj, "HoriOrientRelation", AValue); }
    TOpenFVO VertOrient() const { return OOReadEnum<TOpenFVO>(FFrameObj, "VertOrient"); }
    void SetVertOrient(TOpenFVO AValue) { OOWriteOrdinal(FFrameObj, "VertOrient", AValue); }
    // The vertical counterpart of HoriOrientPosition, with the same dependence on VertOrient.
    int VertOrientPosition() const { return OOReadInteger(FFrameObj, "VertOrientPosition"); }
    void SetVertOrientPosition(int AValue) { OOWriteInteger(FFrameObj, "VertOrientPosition", AValue); }
    TOpenRO VertOrientRelation() const { return OOReadEnum<TOpenRO>(FFrameObj, "VertOrientRelation"); }
    void SetVertOrientRelation(TOpenRO AValue) { OOWriteOrdinal(FFrameObj, "VertOrientRelation", AValue); }

protected:
    // Kept beside the frame object because the cursor of a text frame needs the document too.
    TOOValue FDocument;
    std::unique_ptr<TOOMargin> FMargin;
    // The one handle all property accessors go through; protected so that the derived frames can
    // add their own properties on it.
    TOOValue FFrameObj;
    std::unique_ptr<TOOBorder> FBorder;
};

// Adds access to the text inside the frame. The cursor is kept between calls, so its position
// survives as long as the remembered name matches.
class TOOTextFrame : public TOOBaseFrame
{
public:
    TOOTextFrame();
    ~TOOTextFrame() override;
    // Extends the base version, which knows nothing of the cursor or the remembered name.
    void Clear() override;
    void SetName(const QString &AValue) override;

    bool AutoHeight() const { return OOReadBool(FFrameObj, "FrameIsAutomaticHeight"); }
    void SetAutoHeight(bool AValue) { OOWriteBool(FFrameObj, "FrameIsAutomaticHeight", AValue); }
    // A cursor in the frame's text, made again when the bound frame (by name)
    // changed.
    TOOModelCursor *ModelCursor();

private:
    // Owned here and reused for successive frames: the wrapper stays the same while the suite
    // cursor inside it is exchanged. Handlers set on it therefore stay in place.
    std::unique_ptr<TOOModelCursor> FModelCursor;
    // The name of the frame the cursor was made for. Empty means that the next ModelCursor() must
    // create one; SetName() and Clear() rely on this.
    QString FOldName;
};

// Adds the picture and its display settings. The adjustments below are properties of the frame, so
// setting them does not change the picture's file.
class TOOGraphicFrame : public TOOBaseFrame
{
public:
    bool SurroundContour() const { return OOReadBool(FFrameObj, "SurroundContour"); }
    void SetSurroundContour(bool AValue) { OOWriteBool(FFrameObj, "SurroundContour", AValue); }
    // Refines SurroundContour: it matters when text follows the picture's contour.
    bool ContourOutside() const { return OOReadBool(FFrameObj, "ContourOutside"); }
    void SetContourOutside(bool AValue) { OOWriteBool(FFrameObj, "ContourOutside", AValue); }
    // Positive values cut from a side and negative ones add space, in the suite's length unit. A
    // Left of 500 hides the leftmost 5 mm.
    TOpenGraphicCrop Crop() const;
    void SetCrop(const TOpenGraphicCrop &AValue);
    bool HoriMirroredOnEvenPages() const { return OOReadBool(FFrameObj, "HoriMirroredOnEvenPages"); }
    void SetHoriMirroredOnEvenPages(bool AValue) { OOWriteBool(FFrameObj, "HoriMirroredOnEvenPages", AValue); }
    bool HoriMirroredOnOddPages() const { return OOReadBool(FFrameObj, "HoriMirroredOnOddPages"); }
    void SetHoriMirroredOnOddPages(bool AValue) { OOWriteBool(FFrameObj, "HoriMirroredOnOddPages", AValue); }
    bool VertMirrored() const { return OOReadBool(FFrameObj, "VertMirrored"); }
    void SetVertMirrored(bool AValue) { OOWriteBool(FFrameObj, "VertMirrored", AValue); }
    TOpenSize ActualSize() const { return OOReadSize(FFrameObj, "ActualSize"); }
    void SetActualSize(const TOpenSize &AValue) { OOWriteSize(FFrameObj, "ActualSize", AValue); }
    int AdjustLuminance() const { return OOReadInteger(FFrameObj, "AdjustLuminance"); }
    void SetAdjustLuminance(int AValue) { OOWriteInteger(FFrameObj, "AdjustLuminance", AValue); }
    int AdjustContrast() const { return OOReadInteger(FFrameObj, "AdjustContrast"); }
    void SetAdjustContrast(int AValue) { OOWriteInteger(FFrameObj, "AdjustContrast", AValue); }
    int AdjustRed() const { return OOReadInteger(FFrameObj, "AdjustRed"); }
    void SetAdjustRed(int AValue) { OOWriteInteger(FFrameObj, "AdjustRed", AValue); }
    int AdjustGreen() const { return OOReadInteger(FFrameObj, "AdjustGreen"); }
    void SetAdjustGreen(int AValue) { OOWriteInteger(FFrameObj, "AdjustGreen", AValue); }
    int AdjustBlue() const { return OOReadInteger(FFrameObj, "AdjustBlue"); }
    void SetAdjustBlue(int AValue) { OOWriteInteger(FFrameObj, "AdjustBlue", AValue); }
    // Uses the general OOGet and OOToDouble because the value has a fraction; the integer helpers
    // used for the neighbouring settings would not fit a gamma of 1.8.
    double Gamma() const { return OOToDouble(OOGet(FFrameObj, "Gamma")); }
    void SetGamma(double AValue) { OOSet(FFrameObj, "Gamma", TOOValue(AValue)); }
    bool IsInverted() const { return OOReadBool(FFrameObj, "GraphicIsInverted"); }
    void SetIsInverted(bool AValue) { OOWriteBool(FFrameObj, "GraphicIsInverted", AValue); }
    int Transparency() const { return OOReadInteger(FFrameObj, "Transparency"); }
    void SetTransparency(int AValue) { OOWriteInteger(FFrameObj, "Transparency", AValue); }
    TOpenCR ColorMode() const { return OOReadEnum<TOpenCR>(FFrameObj, "GraphicColorMode"); }
    void SetColorMode(TOpenCR AValue) { OOWriteOrdinal(FFrameObj, "GraphicColorMode", AValue); }

    // Loads the picture of the file into the frame. Raises "File not found."
    // and "File format not support." (the frame's picture stays).
    void LoadFromFile(const QString &AFileName);
};

// What both frame collections share: the document's collection of that kind
// (by its getter), names, counting and inserting.
class TOOFrameCollection : public TOOBase
{
public:
    const TOOValue &Document() const { return FDocument; }
    // Stores the document without rebinding the item wrapper; an item returned before still refers
    // to its old document until the next lookup or Clear().
    void SetDocument(const TOOValue &ADocument) { FDocument = ADocument; }
    // Asked from the suite on every call, so frames added or removed elsewhere are counted. Valid
    // indexes for the lookups run from 0 to Count() - 1.
    int Count() const;

protected:
    // The pointer is stored, not the characters, so the getter name must outlive the collection.
    // The derived classes pass string literals, which do.
    explicit TOOFrameCollection(const char *AGetter) : FGetter(AGetter) {}
    // Fetched anew for each use, so a changed FDocument takes effect at once and no stale
    // collection has to be reset.
    TOOValue Collection() const { return OOCall(FDocument, FGetter); }
    // Looks in this collection's kind alone, whereas Insert() checks pictures and text frames. If
    // a picture is called "Logo", the text frames report no such name, yet appending a text frame
    // "Logo" raises.
    bool HasName(const QString &AName) const;
    // A new object of the service at the cursor, named when the name is not
    // empty, after the checks of the cursor and the name.
    void Insert(const char *AService, const QString &AName, TOOBaseCursor *ACursor);

    TOOValue FDocument;

private:
    // The document method that returns the collection; it is what tells text frames from pictures
    // in the shared code.
    const char *FGetter;
};

class TOOTextFrames : public TOOFrameCollection
{
public:
    TOOTextFrames();
    ~TOOTextFrames() override;
    void Clear() override;

    // A new empty text frame at the cursor, named when the name is not empty.
    void Append(const QString &ATextFrameName, TOOBaseCursor *ACursor);
    // A false result does not guarantee that Append() accepts the name, since a picture may
    // already have it.
    bool IsExist(const QString &ATextFrameName) const { return HasName(ATextFrameName); }
    // The result stays owned by the collection. To work with two frames in turn, look each one up
    // again before using it.
    TOOTextFrame *GetTextFrame(int AIndex);
    TOOTextFrame *GetTextFrameByName(const QString &ATextFrameName);

private:
    // Shared by both lookups, by index and by name, so a call to either one redirects it.
    std::unique_ptr<TOOTextFrame> FTextFrame;
};

class TOOGraphicFrames : public TOOFrameCollection
{
public:
    TOOGraphicFrames();
    ~TOOGraphicFrames() override;
    // Empties the item wrapper as well, so a pointer still held by a caller stays valid but has no
    // frame behind it.
    void Clear() override;

    // A new empty graphic object at the cursor (which it replaces), named
    // when the name is not empty. Raises "Cursor must be a Writer property."
    // for a cursor outside a text document and "Frame with specified name is
    // already exists." for a name any frame or picture has.
    void Append(const QString &AGraphicFrameName, TOOBaseCursor *ACursor);
    bool IsExist(const QString &AGraphicFrameName) const { return HasName(AGraphicFrameName); }
    // Returns the shared item; for a frame just appended, looking it up by name is more direct,
    // because Append() returns nothing.
    TOOGraphicFrame *GetGraphicFrame(int AIndex);
    TOOGraphicFrame *GetGraphicFrameByName(const QString &AGraphicFrameName);

private:
    // Created once in the constructor and kept until the collection is destroyed, which sets the
    // lifetime of the returned pointers.
    std::unique_ptr<TOOGraphicFrame> FGraphicFrame;
};

/*
 * Frame wrappers keep the suite's frame object and reach its name, margins, border, text and
 * picture through it. A collection looks a frame up in the document, binds its single item wrapper
 * to it and hands out that wrapper. New frames of both kinds go through one insert routine, which
 * checks the cursor and the name before it touches the document. The text frame additionally keeps
 * a cursor into its text, remembered by the frame's name, so that repeated requests continue with
 * the same cursor.
 */
#include "documents/office/unOpenOfficeFrames.h"
#include "documents/office/unOpenOfficeShapes.h"

#include <QFileInfo>

// --- TOOBaseFrame ---

TOOBaseFrame::TOOBaseFrame()
    : FMargin(std::make_unique<TOOMargin>()), FBorder(std::make_unique<TOOBorder>())
{
}

TOOBaseFrame::~TOOBaseFrame() = default;

void TOOBaseFrame::Clear()
{
    // Lets go of the frame and the document and empties the two helpers, which hold their own
    // reference to the frame object once they have been requested.
    FFrameObj = {};
    FDocument = {};
    FMargin->Clear();
    FBorder->Clear();
}

void TOOBaseFrame::Bind(const TOOValue &ADocument, const TOOValue &AFrame)
{
    // Margin and border are not rebound here; that happens in Margin() and Border(), so fetch them
    // again after a new Bind().
    FDocument = ADocument;
    FFrameObj = AFrame;
}

QString TOOBaseFrame::Name() const
{
    return OOToString(OOCall(FFrameObj, "GetName"));
}

void TOOBaseFrame::SetName(const QString &AValue)
{
    OOCall(FFrameObj, "SetName", {AValue});
}

TOOMargin *TOOBaseFrame::Margin()
{
    FMargin->SetMarginObj(FFrameObj);
    return FMargin.get();
}

TOOBorder *TOOBaseFrame::Border()
{
    FBorder->SetBorderObj(FFrameObj);
    return FBorder.get();
}

// --- TOOTextFrame ---

TOOTextFrame::TOOTextFrame() : FModelCursor(std::make_unique<TOOModelCursor>()) {}

TOOTextFrame::~TOOTextFrame() = default;

void TOOTextFrame::Clear()
{
    // The remembered name goes together with the cursor. If it stayed, ModelCursor() could take
    // the emptied cursor for a current one when a frame of that name is bound next.
    TOOBaseFrame::Clear();
    FOldName.clear();
    FModelCursor->Clear();
}

void TOOTextFrame::SetName(const QString &AValue)
{
    // Forgetting the name first makes the next ModelCursor() create a new cursor, even if the new
    // name equals the old one or the rename raises.
    FOldName.clear();
    TOOBaseFrame::SetName(AValue);
}

TOOModelCursor *TOOTextFrame::ModelCursor()
{
    const QString name = Name();
    // With "Frame1" remembered and "Frame2" bound, a new cursor is made; with "Frame1" bound
    // again, the existing one is returned at the position it was left. The empty test covers the
    // first call and unnamed frames, where two empty names would otherwise compare as equal.
    if (FOldName != name || FOldName.isEmpty()) {
        FModelCursor->SetCursorObj({});
        FModelCursor->SetCursorObj(OOCall(OOCall(FFrameObj, "GetText"), "CreateTextCursor"));
        // Stored after the cursor exists, so if creating it raises, the next call for this frame
        // tries again.
        FOldName = name;
    }
    // Set on every call, since Bind() may have replaced the document while the cursor was kept.
    FModelCursor->SetDocument(FDocument);
    return FModelCursor.get();
}

// --- TOOGraphicFrame ---

TOpenGraphicCrop TOOGraphicFrame::Crop() const
{
    // Reads the whole structure from the frame for each member, so one Crop() asks the suite four
    // times. A property that holds no structure, as on an unsuitable object, raises EVariantError
    // instead of giving zeros.
    const auto member = [this](const char *AName) {
        const TOOValue crop = OOGet(FFrameObj, "GraphicCrop");
        if (crop.Kind() != TOOValue::TKind::Struct)
            throw EVariantError();
        return OOToInteger(crop.AsStruct().Member(QString::fromLatin1(AName)));
    };
    // The values are matched by position, so this order has to follow the fields of
    // TOpenGraphicCrop.
    return {member("Top"), member("Bottom"), member("Left"), member("Right")};
}

void TOOGraphicFrame::SetCrop(const TOpenGraphicCrop &AValue)
{
    // The suite takes the crop as one structure, so all four sides are written together. To change
    // one side, read Crop(), alter that field and pass the result back.
    TOOStruct crop = OOStruct("com.sun.star.text.GraphicCrop");
    crop.SetMember(QStringLiteral("Top"), TOOValue(AValue.Top));
    crop.SetMember(QStringLiteral("Bottom"), TOOValue(AValue.Bottom));
    crop.SetMember(QStringLiteral("Left"), TOOValue(AValue.Left));
    crop.SetMember(QStringLiteral("Right"), TOOValue(AValue.Right));
    OOSet(FFrameObj, "GraphicCrop", TOOValue(std::move(crop)));
}

void TOOGraphicFrame::LoadFromFile(const QString &AFileName)
{
    // The file is read before the frame is touched; if that raises, the present picture is still
    // in place.
    const TOOValue graphic = OOGraphicOfFile(AFileName);
    if (!OOGet(FFrameObj, "Graphic").IsEmpty())
        OOSet(FFrameObj, "Graphic", TOOValue());
    OOSet(FFrameObj, "Graphic", graphic);
}

// --- collections ---

int TOOFrameCollection::Count() const
{
    return OOToInteger(OOGet(Collection(), "Count"));
}

bool TOOFrameCollection::HasName(const QString &AName) const
{
    return OOToBool(OOCall(Collection(), "HasByName", {AName}));
}

void TOOFrameCollection::Insert(const char *AService, const QString &AName, TOOBaseCursor *ACursor)
{
    // The null test comes first because the type is read through the pointer. Cursors of type
    // octOther, such as a table cursor, are refused.
    if (!ACursor || ACursor->CursorType() != octWriter)
        throw Exception(QStringLiteral("Cursor must be a Writer property."));
    // The name must be free among the pictures and the text frames; empty is free.
    if (!AName.isEmpty()
        && (OOToBool(OOCall(OOCall(FDocument, "GetGraphicObjects"), "HasByName", {AName}))
            || OOToBool(OOCall(OOCall(FDocument, "GetTextFrames"), "HasByName", {AName}))))
        throw Exception(QStringLiteral("Frame with specified name is already exists."));
    const TOOValue object = OOCall(FDocument, "CreateInstance", {QString::fromLatin1(AService)});
    const TOOValue &cursor = ACursor->CursorObj();
    // The text is taken from the cursor itself, so the object lands in the text the cursor belongs
    // to. The final true lets the object take the place of whatever the cursor spans.
    OOCall(OOCall(cursor, "GetText"), "InsertTextContent", {cursor, object, true});
    if (!AName.isEmpty())
        OOCall(object, "SetName", {AName});
}

TOOTextFrames::TOOTextFrames() : TOOFrameCollection("GetTextFrames"), FTextFrame(std::make_unique<TOOTextFrame>()) {}

TOOTextFrames::~TOOTextFrames() = default;

void TOOTextFrames::Clear()
{
    FDocument = {};
    FTextFrame->Clear();
}

void TOOTextFrames::Append(const QString &ATextFrameName, TOOBaseCursor *ACursor)
{
    Insert("com.sun.star.text.TextFrame", ATextFrameName, ACursor);
}

TOOTextFrame *TOOTextFrames::GetTextFrame(int AIndex)
{
    // Rebinding changes what earlier returned pointers show, because they all point to this one
    // wrapper.
    FTextFrame->Bind(FDocument, OOCall(Collection(), "GetByIndex", {AIndex}));
    return FTextFrame.get();
}

TOOTextFrame *TOOTextFrames::GetTextFrameByName(const QString &ATextFrameName)
{
    FTextFrame->Bind(FDocument, OOCall(Collection(), "GetByName", {ATextFrameName}));
    return FTextFrame.get();
}

TOOGraphicFrames::TOOGraphicFrames()
    : TOOFrameCollection("GetGraphicObjects"), FGraphicFrame(std::make_unique<TOOGraphicFrame>())
{
}

TOOGraphicFrames::~TOOGraphicFrames() = default;

void TOOGraphicFrames::Clear()
{
    FDocument = {};
    FGraphicFrame->Clear();
}

void TOOGraphicFrames::Append(const QString &AGraphicFrameName, TOOBaseCursor *ACursor)
{
    Insert("com.sun.star.text.TextGraphicObject", AGraphicFrameName, ACursor);
}

TOOGraphicFrame *TOOGraphicFrames::GetGraphicFrame(int AIndex)
{
    FGraphicFrame->Bind(FDocument, OOCall(Collection(), "GetByIndex", {AIndex}));
    return FGraphicFrame.get();
}

TOOGraphicFrame *TOOGraphicFrames::GetGraphicFrameByName(const QString &AGraphicFrameName)
{
    FGraphicFrame->Bind(FDocument, OOCall(Collection(), "GetByName", {AGraphicFrameName}));
    return FGraphicFrame.get();
}

/*
 * Each cursor class wraps a cursor object of the office suite and turns method calls into named
 * calls and property accesses on it through the OOCall, OORead and OOWrite helpers. The shared
 * base also owns one font and one paragraph wrapper, points them at the current cursor when they
 * are asked for, and passes their change events on to its own listeners. A wrapper has to be bound
 * to a suite object before its members mean anything. The bookmark collection works the same way,
 * with a single item wrapper that is rebound on every request.
 */
#include "documents/office/unOpenOfficeCursors.h"

// --- TOOBaseCursor ---

TOOBaseCursor::TOOBaseCursor(TOpenCT AType)
    : FCursorType(AType), FFont(std::make_unique<TOOCharProperties>()),
      FPara(std::make_unique<TOOParaProperties>())
{
    // The handler looks up FOnFontChange when the event arrives, so a listener set after
    // construction is still called. Capturing this is sound because FFont belongs to this object
    // and ends with it.
    FFont->SetOnChange([this](TOOBase *ASender) { FontChanged(ASender); });
    FPara->SetOnChange([this](TOOBase *ASender) { ParaChanged(ASender); });
}

TOOBaseCursor::~TOOBaseCursor() = default;

void TOOBaseCursor::Clear()
{
    // Releases the suite's objects but leaves the cursor type and the registered event handlers,
    // so the wrapper can be bound again without setting them anew.
    FCursorObj = {};
    FDocument = {};
    FFont->Clear();
    FPara->Clear();
}

TOOCharProperties *TOOBaseCursor::Font()
{
    // SetCursorObj() merely stores the new cursor, so the font wrapper is brought up to date here.
    // A pointer kept from an earlier call stays on the old cursor until Font() is called again.
    FFont->SetCharPropertiesObj(FCursorObj);
    return FFont.get();
}

TOOParaProperties *TOOBaseCursor::Para()
{
    FPara->SetParaPropertiesObj(FCursorObj);
    return FPara.get();
}

void TOOBaseCursor::GotoStart(bool AExpand)
{
    OOCall(FCursorObj, "GotoStart", {AExpand});
}

void TOOBaseCursor::GotoEnd(bool AExpand)
{
    OOCall(FCursorObj, "GotoEnd", {AExpand});
}

void TOOBaseCursor::FontChanged(TOOBase *)
{
    if (FOnFontChange)
        FOnFontChange(this);
}

void TOOBaseCursor::ParaChanged(TOOBase *)
{
    if (FOnParaChange)
        FOnParaChange(this);
}

// --- TOOBaseTextCursor ---

QString TOOBaseTextCursor::Text() const
{
    return OOToString(OOCall(FCursorObj, "GetString"));
}

void TOOBaseTextCursor::SetText(const QString &AText)
{
    OOCall(FCursorObj, "SetString", {AText});
    // Fires after the suite has taken the text, so a listener that calls Text() reads the new
    // content.
    if (FOnTextChange)
        FOnTextChange(this);
}

void TOOBaseTextCursor::CollapseToStart()
{
    OOCall(FCursorObj, "CollapseToStart");
}

void TOOBaseTextCursor::CollapseToEnd()
{
    OOCall(FCursorObj, "CollapseToEnd");
}

void TOOBaseTextCursor::GotoEnd(bool AExpand)
{
    OOCall(FCursorObj, "GotoEnd", {AExpand});
    if (!AExpand)
        OOCall(FCursorObj, "CollapseToEnd");
}

// --- the other cursors ---

QString TOOTextTableCursor::RangeName() const
{
    return OOToString(OOCall(FCursorObj, "GetRangeName"));
}

TOpenBT TOOTextCursor::BreakType() const
{
    return OOReadEnum<TOpenBT>(FCursorObj, "BreakType");
}

void TOOTextCursor::SetBreakType(TOpenBT AValue)
{
    OOWriteOrdinal(FCursorObj, "BreakType", AValue);
}

TOOModelCursor::TOOModelCursor()
{
    FFont->SetOnChange([this](TOOBase *ASender) { FontChanged(ASender); });
}

void TOOModelCursor::GotoFoundRange(const TOOValue &ARange)
{
    // The old cursor is replaced, not moved, because a suite cursor is tied to the text that
    // created it and the range may lie in another one, such as a frame's.
    FCursorObj = OOCall(OOCall(ARange, "GetText"), "CreateTextCursor");
    // The order matters: the first move sets the anchor, the second stretches from it. For a range
    // over characters 5 to 9 the cursor collapses at 5, then expands to 9.
    OOCall(FCursorObj, "GotoRange", {OOCall(ARange, "GetStart"), false});
    OOCall(FCursorObj, "GotoRange", {OOCall(ARange, "GetEnd"), true});
}

int TOOViewCursor::PageNumber() const
{
    return OOToInteger(OOCall(FCursorObj, "GetPage"));
}

QString TOOViewCursor::PageStyleName() const
{
    return OOReadString(FCursorObj, "PageStyleName");
}

void TOOViewCursor::SetPageStyleName(const QString &AValue)
{
    OOWriteString(FCursorObj, "PageDescName", AValue);
}

// --- bookmarks ---

void TOOBookmark::Clear()
{
    FBookmarkObj = {};
    FDocument = {};
}

void TOOBookmark::Bind(const TOOValue &ADocument, const TOOValue &ABookmark)
{
    FDocument = ADocument;
    FBookmarkObj = ABookmark;
}

QString TOOBookmark::Name() const
{
    return OOToString(OOCall(FBookmarkObj, "GetName"));
}

void TOOBookmark::SetName(const QString &AValue)
{
    OOCall(FBookmarkObj, "SetName", {AValue});
}

TOOBookmarks::TOOBookmarks() : FBookmark(std::make_unique<TOOBookmark>()) {}

TOOBookmarks::~TOOBookmarks() = default;

void TOOBookmarks::Clear()
{
    FDocument = {};
    FBookmark->Clear();
}

int TOOBookmarks::Count() const
{
    return OOToInteger(OOGet(OOCall(FDocument, "GetBookmarks"), "Count"));
}

TOOBookmark *TOOBookmarks::GetBookmark(int AIndex)
{
    // Requests share one wrapper: after GetBookmark(0) and GetBookmark(1) both returned pointers
    // are equal and refer to bookmark 1.
    FBookmark->Bind(FDocument, OOCall(OOCall(FDocument, "GetBookmarks"), "GetByIndex", {AIndex}));
    return FBookmark.get();
}

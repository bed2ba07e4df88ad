#pragma once
// Cursors of office documents (a plain text cursor, a text-table cursor, the
// model and view cursors of a text document) and the document's bookmarks.
// Through a cursor the caller moves in the text, reads and writes text at it
// and reaches the character and paragraph properties under it.
#include "documents/office/unOpenOfficeProperties.h"

class TOOBaseCursor : public TOOBase
{
public:
    ~TOOBaseCursor() override;
    void Clear() override;

    const TOOValue &Document() const { return FDocument; }
    void SetDocument(const TOOValue &ADocument) { FDocument = ADocument; }
    // The suite's cursor; writing binds this wrapper to another one.
    const TOOValue &CursorObj() const { return FCursorObj; }
    void SetCursorObj(const TOOValue &ACursor) { FCursorObj = ACursor; }
    TOpenCT CursorType() const { return FCursorType; }
    // The character and paragraph properties of the text under the cursor.
    TOOCharProperties *Font();
    TOOParaProperties *Para();

    void GotoStart(bool AExpand);
    virtual void GotoEnd(bool AExpand);

    const TOONotifyEvent &OnFontChange() const { return FOnFontChange; }
    void SetOnFontChange(TOONotifyEvent AEvent) { FOnFontChange = std::move(AEvent); }
    const TOONotifyEvent &OnParaChange() const { return FOnParaChange; }
    void SetOnParaChange(TOONotifyEvent AEvent) { FOnParaChange = std::move(AEvent); }

protected:
    explicit TOOBaseCursor(TOpenCT AType);
    void FontChanged(TOOBase *ASender);
    void ParaChanged(TOOBase *ASender);

    TOOValue FDocument;
    TOpenCT FCursorType;
    TOOValue FCursorObj;
    std::unique_ptr<TOOCharProperties> FFont;
    std::unique_ptr<TOOParaProperties> FPara;
    TOONotifyEvent FOnFontChange;
    TOONotifyEvent FOnParaChange;
};

// A cursor in text: a spreadsheet cell's or a shape's (type octOther).
class TOOBaseTextCursor : public TOOBaseCursor
{
public:
    TOOBaseTextCursor() : TOOBaseCursor(octOther) {}

    // The text the cursor spans; writing replaces it and fires OnTextChange.
    QString Text() const;
    void SetText(const QString &AText);
    void CollapseToStart();
    void CollapseToEnd();
    // With AExpand false the cursor also collapses at the end.
    void GotoEnd(bool AExpand) override;

    const TOONotifyEvent &OnTextChange() const { return FOnTextChange; }
    void SetOnTextChange(TOONotifyEvent AEvent) { FOnTextChange = std::move(AEvent); }

protected:
    explicit TOOBaseTextCursor(TOpenCT AType) : TOOBaseCursor(AType) {}

private:
    TOONotifyEvent FOnTextChange;
};

// A cursor over the cells of a text table.
class TOOTextTableCursor : public TOOBaseCursor
{
public:
    TOOTextTableCursor() : TOOBaseCursor(octOther) {}
    // "B2" or "A1:C3".
    QString RangeName() const;
};

// A cursor in the text of a text document (type octWriter: it may insert
// tables and pictures).
class TOOTextCursor : public TOOBaseTextCursor
{
public:
    TOOTextCursor() : TOOBaseTextCursor(octWriter) {}
    TOpenBT BreakType() const;
    void SetBreakType(TOpenBT AValue);
};

// The text document's cursor that is not shown: all writing goes through it.
class TOOModelCursor : public TOOTextCursor
{
public:
    TOOModelCursor();
    TOpenWH WriterHFType() const { return FWriterHFType; }
    // Binds to a new cursor of the range's text spanning exactly the range.
    void GotoFoundRange(const TOOValue &ARange);

private:
    TOpenWH FWriterHFType = owhNone;
};

// The document's visible cursor.
class TOOViewCursor : public TOOTextCursor
{
public:
    int PageNumber() const;
    // Reading gives the page style in force at the cursor; writing sets the
    // page style that starts there.
    QString PageStyleName() const;
    void SetPageStyleName(const QString &AValue);
};

class TOOBookmark : public TOOBase
{
public:
    void Clear() override;
    void Bind(const TOOValue &ADocument, const TOOValue &ABookmark);
    const TOOValue &BookmarkObj() const { return FBookmarkObj; }
    QString Name() const;
    void SetName(const QString &AValue);

private:
    TOOValue FDocument;
    TOOValue FBookmarkObj;
};

class TOOBookmarks : public TOOBase
{
public:
    TOOBookmarks();
    ~TOOBookmarks() override;
    void Clear() override;
    const TOOValue &Document() const { return FDocument; }
    void SetDocument(const TOOValue &ADocument) { FDocument = ADocument; }

    int Count() const;
    // The one bookmark wrapper, bound to the bookmark at that index (from 0).
    TOOBookmark *GetBookmark(int AIndex);

private:
    TOOValue FDocument;
    std::unique_ptr<TOOBookmark> FBookmark;
};

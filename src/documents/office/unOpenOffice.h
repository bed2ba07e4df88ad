#pragma once
// The office layer's documents: a connection to the suite with one document,
// the spreadsheet document TOOCalc and the text document TOOWriter. A caller
// creates a document object, connects (Connect := true), opens a document
// (new, a file, or a file the suite has open already), works on it and then
// shows it (Visible := true) or closes it (CloseDocument); freeing the object
// closes nothing.
//
// Every wrapper the documents hand out is one object per kind, bound anew on
// each access: keep it only until the next call on its owner.
#include "documents/office/unOpenOfficeFrames.h"
#include "documents/office/unOpenOfficePages.h"
#include "documents/office/unOpenOfficeTables.h"

#include <QStringList>

// An object the document hands out bound to itself, with no operation of its
// own besides Clear.
class TOODocumentHolder : public TOOBase
{
public:
    void Clear() override { FDocument = {}; }
    const TOOValue &Document() const { return FDocument; }
    void SetDocument(const TOOValue &ADocument) { FDocument = ADocument; }

private:
    TOOValue FDocument;
};

class TOONumberFormats : public TOODocumentHolder
{
};

class TOOGlobalLocale : public TOODocumentHolder
{
};

class TOpenOffice : public TOOBase
{
public:
    ~TOpenOffice() override;
    // Drops the document (the desktop stays).
    void Clear() override;

    // Reads true while a desktop of the suite is held. Writing true reaches
    // the suite (or starts it) and takes a new desktop; failing leaves it
    // false. Writing false only clears: the desktop stays.
    bool Connect() const;
    void SetConnect(bool AValue);

    // Opens the file (an empty name: a new document). A file the suite has
    // open already is bound as it is.
    virtual void OpenDocument(const QString &AFileName, TOpenOM AOpenMode, TOpenMM AMacro);
    // Binds the document of that file if the suite has it open.
    bool ConnectTo(const QString &AFileName);
    virtual void SaveDocument(const QString &AFileName, const QString &AFileType) = 0;
    // Exports to PDF, adding ".pdf" unless the name ends so (any letter case).
    virtual void ExportToPDF(const QString &AFileName);
    // Closes the document; with no window of the suite left, ends the suite.
    void CloseDocument();

    bool Visible() const;
    void SetVisible(bool AValue);
    bool Modified() const;
    void SetModified(bool AValue);
    TOONumberFormats *NumberFormats();
    TOOGlobalLocale *GlobalLocale();
    TOpenLocale DocLocale() const;
    void SetDocLocale(const TOpenLocale &AValue);

    const TOOValue &Desktop() const { return FDesktop; }
    const TOOValue &Document() const { return FDocument; }
    const QString &NewName() const { return FNewName; }
    const QString &ProgType() const { return FProgType; }

protected:
    TOpenOffice(QString ANewName, QString AProgType);

    // One rule of SaveDocument: a file type or extension chooses the filter.
    struct TSaveRule
    {
        const char *FileType;
        QStringList Extensions;
        const char *Filter;
        const char *Extension;
    };
    // Stores the document as the rules choose, starting from the default
    // filter and extension; a later matching rule wins.
    void StoreDocument(const QString &AFileName, const QString &AFileType, const char *ADefaultFilter,
                       const char *ADefaultExtension, const std::vector<TSaveRule> &ARules);

    QString FNewName;
    QString FProgType;
    std::unique_ptr<TOONumberFormats> FNumberFormats;
    std::unique_ptr<TOOGlobalLocale> FLocale;
    TOOValue FDesktop;
    TOOValue FDocument;
};

// A spreadsheet document.
class TOOCalc : public TOpenOffice
{
public:
    TOOCalc();
    ~TOOCalc() override;
    void Clear() override;

    // Saves as ODF (".ods", the default), Excel 97 ("Excel97", ".xls") or CSV
    // ("CSV", ".csv").
    void SaveDocument(const QString &AFileName, const QString &AFileType) override;
    bool ScreenUpdating() const { return FScreenUpdating; }
    void SetScreenUpdating(bool AValue);
    // Settings of the suite (not of the document).
    bool ExpandReferences() const;
    void SetExpandReferences(bool AValue);
    bool ExtendFormat() const;
    void SetExtendFormat(bool AValue);
    TOOCalcPageStyles *PageStyles();
    TOOCalcPrinter *Printer();
    TOOCalcSheets *Sheets();

private:
    QString FSearchString;
    TOpenSP FSearchParam;
    bool FScreenUpdating = false;
    std::unique_ptr<TOOCalcPageStyles> FPageStyles;
    std::unique_ptr<TOOCalcPrinter> FPrinter;
    std::unique_ptr<TOOCalcSheets> FSheets;
};

// A text document.
class TOOWriter : public TOpenOffice
{
public:
    TOOWriter();
    ~TOOWriter() override;
    void Clear() override;

    // Opens as the base does, then binds the model cursor (a text cursor of
    // the document's text) and the view cursor, both at the end of the text.
    void OpenDocument(const QString &AFileName, TOpenOM AOpenMode, TOpenMM AMacro) override;
    // Saves as ODF (".odt", the default), Word 97 ("Word97", ".doc") or HTML
    // ("HTML", ".htm", ".html").
    void SaveDocument(const QString &AFileName, const QString &AFileType) override;
    // Inserts the file's text at the model cursor, at the end, or on a new
    // page at the end.
    void InsertDocument(const QString &AFileName, TOpenIP AInsertPosition);
    // Finds the first occurrence; the model cursor then spans it. Not found:
    // false, and the model cursor stays.
    bool FindFirst(const QString &ASearchString, TOpenSP AParam);
    // Replaces every occurrence (an empty replacement removes them).
    void ReplaceAll(const QString &ASearchString, const QString &AReplaceString, TOpenRP AParam);
    // Fits the table's column widths to their content. The view cursor then
    // leaves the table downwards, as far as it can (one step per row at most).
    void AutoFitTable(TOOTable *ATable);
    int PageCount() const;

    TOOTables *Tables();
    TOOModelCursor *ModelCursor();
    TOOViewCursor *ViewCursor();
    TOOBookmarks *Bookmarks();
    TOOWriterPageStyles *PageStyles();
    TOOWriterPrinter *Printer();
    TOOTextFrames *TextFrames();
    TOOGraphicFrames *GraphicFrames();

    // The last search descriptor and the last range found.
    const TOOValue &SearchDescriptor() const { return FSD; }
    const TOOValue &FoundRange() const { return FSF; }

private:
    TOOValue FSD;
    TOOValue FSF;
    std::unique_ptr<TOOTables> FTables;
    std::unique_ptr<TOOModelCursor> FModelCursor;
    std::unique_ptr<TOOViewCursor> FViewCursor;
    std::unique_ptr<TOOWriterPageStyles> FPageStyles;
    std::unique_ptr<TOOBookmarks> FBookmarks;
    std::unique_ptr<TOOTextFrames> FTextFrames;
    std::unique_ptr<TOOGraphicFrames> FGraphicFrames;
    std::unique_ptr<TOOWriterPrinter> FPrinter;
};

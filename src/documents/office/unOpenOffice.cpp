/*
 * Drives Writer and Calc documents of the office suite by name through OOCall, OOGet and OOSet.
 * TOpenOffice holds the desktop, reached by SetConnect, and the current document, set by
 * OpenDocument; TOOCalc and TOOWriter add what their kind of document needs. A caller connects,
 * checks Connect, opens, works, saves and closes, in that order, since the document calls raise on
 * an empty object. Helper objects such as tables, sheets, cursors and printers live as long as
 * their owner and are handed the current document when their accessor is called. Clear lets go of
 * the document side but keeps the desktop, so that another document can be opened on the same
 * connection.
 */
#include "documents/office/unOpenOffice.h"

#include <QFileInfo>
#include <QThread>
#include <QUrl>

// --- free functions ---

TOOValue MakePropertyValue(const TOOValue &, const QString &AName, const TOOValue &AValue)
{
    TOOStruct value = OOStruct("com.sun.star.beans.PropertyValue");
    value.SetMember(QStringLiteral("Name"), AName);
    value.SetMember(QStringLiteral("Value"), AValue);
    return TOOValue(std::move(value));
}

QString MakeFileURL(const QString &AFileName)
{
    // A relative name is taken against the working directory, and the file need not exist. Links
    // are not resolved, so one file reached by two paths gives two URLs.
    return QUrl::fromLocalFile(QFileInfo(AFileName).absoluteFilePath()).toString(QUrl::FullyEncoded);
}

TOpenBorderLine MakeBorderLine(TColor AColor, int AInnerLineWidth, int AOuterLineWidth, int ALineDistance)
{
    return {AColor, AInnerLineWidth, AOuterLineWidth, ALineDistance};
}

QString ColRowToCellName(int ACol, int ARow)
{
    // The first letter counts whole groups of 26, less one because a single letter covers the
    // first group: column 27 gives 27 / 26 - 1 = 0, "A", then 27 % 26 = 1, "B", so "AB". Two
    // letters reach as far as column 701, "ZZ". Rows are shown from 1, hence the added one.
    QString letters;
    if (ACol >= 26)
        letters += QChar(u'A' + ACol / 26 - 1);
    letters += QChar(u'A' + ACol % 26);
    return letters + QString::number(ARow + 1);
}

namespace {

// The extension of a file name with its dot, upper-cased ("" for none).
QString OOExtension(const QString &AFileName)
{
    // Only the part after the last dot counts: "a.tar.gz" gives ".GZ". The upper case lets the
    // save rules match whatever case the user typed.
    const QString suffix = QFileInfo(AFileName).suffix();
    return suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix.toUpper();
}

// A document URL the suite reports, in the form MakeFileURL gives.
QString OONormalURL(const QString &AURL)
{
    // Decoding to a local path and encoding again removes differences in how characters were
    // escaped, so that ConnectTo can compare plain strings. A URL that is not a local file comes
    // back unchanged.
    const QUrl url(AURL);
    return url.isLocalFile() ? MakeFileURL(url.toLocalFile()) : AURL;
}

TOOValue OOStoreProperties(const TOOValue &AManager, const QString &AFilter)
{
    // With Overwrite set, a file already at the target is replaced without a question, so a caller
    // that wants to ask the user must do so before saving.
    return TOOValue(TOOValue::TSequence{MakePropertyValue(AManager, QStringLiteral("FilterName"), AFilter),
                                        MakePropertyValue(AManager, QStringLiteral("Overwrite"), true)});
}

} // namespace

// --- TOpenOffice ---

TOpenOffice::TOpenOffice(QString ANewName, QString AProgType)
    : FNewName(std::move(ANewName)), FProgType(std::move(AProgType)),
      FNumberFormats(std::make_unique<TOONumberFormats>()), FLocale(std::make_unique<TOOGlobalLocale>())
{
}

TOpenOffice::~TOpenOffice() = default;

void TOpenOffice::Clear()
{
    // FDesktop is left alone here: the connection outlives the document. The subclasses override
    // this to empty their own helpers too and call this one first.
    FDocument = {};
    FNumberFormats->Clear();
    FLocale->Clear();
}

bool TOpenOffice::Connect() const
{
    return !FDesktop.IsEmpty();
}

void TOpenOffice::SetConnect(bool AValue)
{
    if (!AValue) {
        Clear();
        return;
    }
    // Emptied before the attempt, so that a failure leaves Connect false instead of an old desktop
    // in place. Failure to reach the suite or to create the desktop is not raised: the caller has
    // to ask Connect afterwards.
    FDesktop = {};
    const TOOObject manager = OfficeConnectServiceManager();
    if (!manager)
        return;
    try {
        FDesktop = OOCall(TOOValue(manager), "CreateInstance", {QStringLiteral("com.sun.star.frame.Desktop")});
    } catch (const Exception &) {
        FDesktop = {};
    }
}

void TOpenOffice::OpenDocument(const QString &AFileName, TOpenOM AOpenMode, TOpenMM AMacro)
{
    // A document that is already open is taken over as it stands: the open mode and the macro mode
    // are not applied to it, and its title is not changed. An empty name skips the search and
    // makes a new document from FNewName.
    if (!AFileName.isEmpty() && ConnectTo(AFileName))
        return;
    const TOOValue manager = OOServiceManager();
    const QString url = AFileName.isEmpty() ? FNewName : MakeFileURL(AFileName);
    const TOOValue props(TOOValue::TSequence{
        MakePropertyValue(manager, QStringLiteral("Hidden"), AOpenMode.testFlag(oomHidden)),
        MakePropertyValue(manager, QStringLiteral("AsTemplate"), AOpenMode.testFlag(oomAsTemplate)),
        MakePropertyValue(manager, QStringLiteral("ReadOnly"), AOpenMode.testFlag(oomReadOnly)),
        // The suite reads the mode as a 16-bit number.
        MakePropertyValue(manager, QStringLiteral("MacroExecutionMode"), TOOEnum{QStringLiteral("short"), AMacro})});
    // A document opened before the user's eyes is theirs should the
    // program die.
    const bool shown = !AOpenMode.testFlag(oomHidden);
    if (shown)
        OfficeDocumentShown();
    // The "_blank" target asks for a new frame, so the document does not replace one that is open.
    // If the load gives back nothing, writing the title below raises EVariantError, and the caller
    // does not go on with an empty document.
    FDocument = OOCall(FDesktop, "LoadComponentFromURL", {url, QStringLiteral("_blank"), 0, props});
    if (shown)
        OfficeDocumentShown();
    OOSet(FDocument, "Title", QStringLiteral("New Document"));
}

bool TOpenOffice::ConnectTo(const QString &AFileName)
{
    static const struct
    {
        const char *ProgType;
        const char *Service;
    } kinds[] = {{"writer", "com.sun.star.text.TextDocument"}, {"calc", "com.sun.star.sheet.SpreadsheetDocument"}};
    // Both sides are compared in upper case, so names that differ only in case count as the same
    // document, on file systems that tell them apart as well.
    const QString wanted = MakeFileURL(AFileName).toUpper();
    const TOOValue components = OOCall(OOCall(FDesktop, "GetComponents"), "CreateEnumeration");
    while (OOToBool(OOCall(components, "HasMoreElements"))) {
        const TOOValue component = OOCall(components, "NextElement");
        for (const auto &kind : kinds) {
            // The program type is tested first, so the suite is asked about one service per
            // component, and a component of another kind is passed over before its URL is read. A
            // Calc object thus does not take over a Writer document.
            if (FProgType != QLatin1String(kind.ProgType)
                || !OOToBool(OOCall(component, "SupportsService", {QString::fromLatin1(kind.Service)})))
                continue;
            if (OONormalURL(OOToString(OOGet(component, "URL"))).toUpper() == wanted) {
                // The document is set only on a match; without one, FDocument keeps what it held
                // before.
                FDocument = component;
                return true;
            }
        }
    }
    return false;
}

void TOpenOffice::StoreDocument(const QString &AFileName, const QString &AFileType, const char *ADefaultFilter,
                                const char *ADefaultExtension, const std::vector<TSaveRule> &ARules)
{
    const TOOValue manager = OOServiceManager();
    QString filter = QString::fromLatin1(ADefaultFilter);
    QString extension = QString::fromLatin1(ADefaultExtension);
    const QString ext = OOExtension(AFileName);
    // A rule matches by the type name or by the file's extension, and the loop runs on after a
    // match, so the last matching rule decides. With no match the defaults stay.
    for (const TSaveRule &rule : ARules)
        if (AFileType == QLatin1String(rule.FileType) || rule.Extensions.contains(ext)) {
            filter = QString::fromLatin1(rule.Filter);
            extension = QString::fromLatin1(rule.Extension);
        }
    QString name = AFileName;
    // The extension is appended, not exchanged: "report.txt" saved as type "CSV" becomes
    // "report.txt.csv", while "report.CSV" keeps its name because the comparison ignores case.
    if (ext != extension.toUpper())
        name += extension;
    // StoreAsURL makes the new file the document's own location, so a later ConnectTo finds it
    // under this name. ExportToPDF uses StoreToURL instead, which writes a copy and leaves the
    // location as it was.
    OOCall(FDocument, "StoreAsURL", {MakeFileURL(name), OOStoreProperties(manager, filter)});
}

void TOpenOffice::ExportToPDF(const QString &AFileName)
{
    const TOOValue manager = OOServiceManager();
    // The program type doubles as the start of the filter name: "writer" gives "writer_pdf_Export"
    // and "calc" gives "calc_pdf_Export". Changing FProgType would therefore break the export as
    // well as ConnectTo.
    const QString filter = FProgType + QStringLiteral("_pdf_Export");
    QString name = AFileName;
    if (OOExtension(AFileName) != QLatin1String(".PDF"))
        name += QStringLiteral(".pdf");
    OOCall(FDocument, "StoreToURL", {MakeFileURL(name), OOStoreProperties(manager, filter)});
}

void TOpenOffice::CloseDocument()
{
    // The argument hands over ownership: should something in the suite object to the closing, that
    // party has to close the document later. An objection is raised as an error, and the lines
    // below do not run.
    OOCall(FDocument, "Close", {true});
    Clear();
    // The suite is ended only when no frame is left. The hidden document of the warm-up has a
    // frame too, so while it is held the count stays above zero and the desktop remains usable for
    // the next document.
    if (OOToInteger(OOGet(OOGet(FDesktop, "Frames"), "Count")) == 0) {
        OOCall(FDesktop, "Terminate");
        SetConnect(false);
        // SetConnect(false) clears the document side only, so the desktop of the ended suite has
        // to be emptied here for Connect to give false.
        FDesktop = {};
    }
}

bool TOpenOffice::Visible() const
{
    const TOOValue window =
        OOCall(OOCall(OOCall(FDocument, "GetCurrentController"), "GetFrame"), "GetContainerWindow");
    // Visibility is judged by the window's size: one side other than zero is enough, so 800 by 0
    // counts as visible and 0 by 0 does not. An answer that is not a struct counts as hidden.
    const TOOValue rect = OOCall(window, "getPosSize");
    if (rect.Kind() != TOOValue::TKind::Struct)
        return false;
    return OOToInteger(rect.AsStruct().Member(QStringLiteral("Width"))) != 0
           || OOToInteger(rect.AsStruct().Member(QStringLiteral("Height"))) != 0;
}

void TOpenOffice::SetVisible(bool AValue)
{
    const TOOValue window =
        OOCall(OOCall(OOCall(FDocument, "GetCurrentController"), "GetFrame"), "GetContainerWindow");
    if (AValue)
        OfficeDocumentShown();
    OOCall(window, "SetVisible", {AValue});
    if (AValue)
        OfficeDocumentShown();
}

bool TOpenOffice::Modified() const
{
    return OOToBool(OOCall(FDocument, "IsModified"));
}

void TOpenOffice::SetModified(bool AValue)
{
    OOCall(FDocument, "SetModified", {AValue});
}

TOONumberFormats *TOpenOffice::NumberFormats()
{
    // The helper is bound again on each call, because the document may have changed since the last
    // one. Callers should ask for it again after opening or closing a document rather than keep
    // the pointer, which stays owned by this object.
    FNumberFormats->SetDocument(FDocument);
    return FNumberFormats.get();
}

TOOGlobalLocale *TOpenOffice::GlobalLocale()
{
    FLocale->SetDocument(FDocument);
    return FLocale.get();
}

TOpenLocale TOpenOffice::DocLocale() const
{
    const auto member = [this](const char *AName) {
        // The locale is read from the suite anew for each of the three members. A value that is
        // not a struct raises EVariantError, so the caller does not receive a half-filled locale.
        const TOOValue locale = OOGet(FDocument, "CharLocale");
        if (locale.Kind() != TOOValue::TKind::Struct)
            throw EVariantError();
        return OOToString(locale.AsStruct().Member(QString::fromLatin1(AName)));
    };
    return {member("Language"), member("Country"), member("Variant")};
}

void TOpenOffice::SetDocLocale(const TOpenLocale &AValue)
{
    // A complete struct is built and written in one go; changing a member of a struct that was
    // read would alter only the local copy.
    TOOStruct locale = OOStruct("com.sun.star.lang.Locale");
    locale.SetMember(QStringLiteral("Language"), AValue.Language);
    locale.SetMember(QStringLiteral("Country"), AValue.Country);
    locale.SetMember(QStringLiteral("Variant"), AValue.Variant);
    OOSet(FDocument, "CharLocale", TOOValue(std::move(locale)));
}

// --- TOOCalc ---

TOOCalc::TOOCalc()
    : TOpenOffice(QStringLiteral("private:factory/scalc"), QStringLiteral("calc")),
      FPageStyles(std::make_unique<TOOCalcPageStyles>()), FPrinter(std::make_unique<TOOCalcPrinter>()),
      FSheets(std::make_unique<TOOCalcSheets>())
{
}

TOOCalc::~TOOCalc() = default;

void TOOCalc::Clear()
{
    TOpenOffice::Clear();
    FPageStyles->Clear();
    FPrinter->Clear();
    FSheets->Clear();
}

void TOOCalc::SaveDocument(const QString &AFileName, const QString &AFileType)
{
    StoreDocument(AFileName, AFileType, "calc8", ".ods",
                  {{"Excel97", {QStringLiteral(".XLS")}, "MS Excel 97", ".xls"},
                   {"Calc", {QStringLiteral(".ODS")}, "calc8", ".ods"},
                   {"CSV", {QStringLiteral(".CSV")}, "Text - txt - csv (StarCalc)", ".csv"}});
}

void TOOCalc::SetScreenUpdating(bool AValue)
{
    // The suite counts these locks, and FScreenUpdating is not consulted first, so calls must come
    // in pairs: two calls with false need two with true before the screen updates again. The field
    // is set last and keeps its value if a call raises.
    if (AValue) {
        OOCall(FDocument, "UnLockControllers");
        OOCall(FDocument, "RemoveActionLock");
    } else {
        OOCall(FDocument, "LockControllers");
        OOCall(FDocument, "AddActionLock");
    }
    FScreenUpdating = AValue;
}

namespace {

TOOValue OOGlobalSheetSettings()
{
    // These settings belong to the whole suite, not to one document: a change made through one
    // TOOCalc shows in the others. They need a suite that has been reached, but no open document.
    return OOCall(OOServiceManager(), "CreateInstance", {QStringLiteral("com.sun.star.sheet.GlobalSheetSettings")});
}

} // namespace

bool TOOCalc::ExpandReferences() const
{
    return OOReadBool(OOGlobalSheetSettings(), "ExpandReferences");
}

void TOOCalc::SetExpandReferences(bool AValue)
{
    OOWriteBool(OOGlobalSheetSettings(), "ExpandReferences", AValue);
}

bool TOOCalc::ExtendFormat() const
{
    return OOReadBool(OOGlobalSheetSettings(), "ExtendFormat");
}

void TOOCalc::SetExtendFormat(bool AValue)
{
    OOWriteBool(OOGlobalSheetSettings(), "ExtendFormat", AValue);
}

TOOCalcPageStyles *TOOCalc::PageStyles()
{
    FPageStyles->SetDocument(FDocument);
    return FPageStyles.get();
}

TOOCalcPrinter *TOOCalc::Printer()
{
    FPrinter->SetDocument(FDocument);
    return FPrinter.get();
}

TOOCalcSheets *TOOCalc::Sheets()
{
    FSheets->SetDocument(FDocument);
    return FSheets.get();
}

// --- TOOWriter ---

TOOWriter::TOOWriter()
    : TOpenOffice(QStringLiteral("private:factory/swriter"), QStringLiteral("writer")),
      FTables(std::make_unique<TOOTables>()), FModelCursor(std::make_unique<TOOModelCursor>()),
      FViewCursor(std::make_unique<TOOViewCursor>()), FPageStyles(std::make_unique<TOOWriterPageStyles>()),
      FBookmarks(std::make_unique<TOOBookmarks>()), FTextFrames(std::make_unique<TOOTextFrames>()),
      FGraphicFrames(std::make_unique<TOOGraphicFrames>()), FPrinter(std::make_unique<TOOWriterPrinter>())
{
}

TOOWriter::~TOOWriter()
{
    FSD = {};
}

void TOOWriter::Clear()
{
    TOpenOffice::Clear();
    FSD = {};
    FSF = {};
    FTables->Clear();
    FModelCursor->Clear();
    FViewCursor->Clear();
    FPageStyles->Clear();
    FBookmarks->Clear();
    FTextFrames->Clear();
    FGraphicFrames->Clear();
    FPrinter->Clear();
}

void TOOWriter::OpenDocument(const QString &AFileName, TOpenOM AOpenMode, TOpenMM AMacro)
{
    TOpenOffice::OpenDocument(AFileName, AOpenMode, AMacro);
    // Search results belong to the document they came from, so they are dropped before the cursors
    // are replaced. This part runs also when the base class took over a document that was already
    // open.
    FSD = {};
    FSF = {};
    FModelCursor->SetCursorObj(OOCall(OOCall(FDocument, "GetText"), "CreateTextCursor"));
    FViewCursor->SetCursorObj(OOCall(OOCall(FDocument, "GetCurrentController"), "GetViewCursor"));
    // False moves the cursor without selecting, so both cursors start at the end of the text,
    // where new content is appended.
    OOCall(FViewCursor->CursorObj(), "GotoEnd", {false});
    OOCall(FModelCursor->CursorObj(), "GotoEnd", {false});
}

void TOOWriter::SaveDocument(const QString &AFileName, const QString &AFileType)
{
    StoreDocument(AFileName, AFileType, "writer8", ".odt",
                  {{"Word97", {QStringLiteral(".DOC")}, "MS Word 97", ".doc"},
                   {"Writer", {QStringLiteral(".ODT")}, "writer8", ".odt"},
                   {"HTML", {QStringLiteral(".HTM"), QStringLiteral(".HTML")}, "HTML (StarWriter)", ".html"},
                   {"RTF", {QStringLiteral(".RTF")}, "Rich Text Format", ".rtf"}});
}

void TOOWriter::InsertDocument(const QString &AFileName, TOpenIP AInsertPosition)
{
    const QString url = MakeFileURL(AFileName);
    TOOModelCursor *cursor = ModelCursor();
    // Any other position leaves the cursor where it is and inserts there. For a new page, the
    // break is set on the paragraph at the end before the insertion.
    if (AInsertPosition == oipEnd) {
        cursor->GotoEnd(false);
    } else if (AInsertPosition == oipEndNewPage) {
        cursor->GotoEnd(false);
        cursor->SetBreakType(obtPageBefore);
        cursor->GotoEnd(false);
    }
    OOCall(cursor->CursorObj(), "InsertDocumentFromURL", {url, TOOValue(TOOValue::TSequence())});
}

bool TOOWriter::FindFirst(const QString &ASearchString, TOpenSP AParam)
{
    // Both are emptied first, so that an error on the way leaves no result of an earlier search
    // behind.
    FSD = {};
    FSF = {};
    FSD = OOCall(FDocument, "CreateSearchDescriptor");
    OOSet(FSD, "SearchString", ASearchString);
    OOSet(FSD, "SearchBackwards", AParam.testFlag(ospBackwards));
    OOSet(FSD, "SearchCaseSensitive", AParam.testFlag(ospCaseSensitive));
    OOSet(FSD, "SearchWords", AParam.testFlag(ospWholeWords));
    OOSet(FSD, "SearchRegularExpression", AParam.testFlag(ospRegExp));
    FSF = OOCall(FDocument, "FindFirst", {FSD});
    if (FSF.IsEmpty())
        return false;
    try {
        FModelCursor->GotoFoundRange(FSF);
    } catch (const Exception &) {
        // The text is found all the same.
    }
    return true;
}

void TOOWriter::ReplaceAll(const QString &ASearchString, const QString &AReplaceString, TOpenRP AParam)
{
    // The descriptor is local, so the state kept by FindFirst is left as it was.
    const TOOValue descriptor = OOCall(FDocument, "CreateReplaceDescriptor");
    OOSet(descriptor, "SearchString", ASearchString);
    OOSet(descriptor, "ReplaceString", AReplaceString);
    OOSet(descriptor, "SearchWords", AParam.testFlag(orpWholeWords));
    OOSet(descriptor, "SearchCaseSensitive", AParam.testFlag(orpCaseSensitive));
    OOCall(FDocument, "ReplaceAll", {descriptor});
}

void TOOWriter::AutoFitTable(TOOTable *ATable)
{
    const TOOValue controller = OOCall(FDocument, "GetCurrentController");
    // The dispatched command works on the current selection of the frame, so the table has to be
    // selected before it is sent. The view cursor comes from OpenDocument, which must have run.
    OOCall(controller, "Select", {ATable->TableObj()});
    const TOOValue &view = FViewCursor->CursorObj();
    OOCall(view, "GotoEnd", {true});
    OOCall(view, "GotoEnd", {true});
    const TOOValue manager = OOServiceManager();
    const TOOValue helper = OOCall(manager, "CreateInstance", {QStringLiteral("com.sun.star.frame.DispatchHelper")});
    const TOOValue args(TOOValue::TSequence{TOOValue(OOStruct("com.sun.star.beans.PropertyValue"))});
    OOCall(helper, "ExecuteDispatch",
           {OOCall(controller, "GetFrame"), QStringLiteral(".uno:SetOptimalColumnWidth"), QString(), 0, args});
    // Holds the calling thread for half a second, after the command is sent and before the cursor
    // leaves the table it works on.
    QThread::msleep(500);
    // Down out of the table: a table that ends the document leaves the
    // cursor nowhere to go, so it stops when it cannot move, and after one
    // step per row at most.
    int steps = ATable->Rows()->Count();
    while (steps-- > 0 && !OOGet(view, "TextTable").IsEmpty())
        if (!OOToBool(OOCall(view, "GoDown", {1, false})))
            break;
}

int TOOWriter::PageCount() const
{
    // The document is refreshed before the count is read, which comes from the controller and not
    // from the document itself.
    OOCall(FDocument, "Refresh");
    return OOToInteger(OOGet(OOCall(FDocument, "GetCurrentController"), "PageCount"));
}

TOOTables *TOOWriter::Tables()
{
    FTables->SetDocument(FDocument);
    return FTables.get();
}

TOOModelCursor *TOOWriter::ModelCursor()
{
    FModelCursor->SetDocument(FDocument);
    return FModelCursor.get();
}

TOOViewCursor *TOOWriter::ViewCursor()
{
    FViewCursor->SetDocument(FDocument);
    return FViewCursor.get();
}

TOOBookmarks *TOOWriter::Bookmarks()
{
    FBookmarks->SetDocument(FDocument);
    return FBookmarks.get();
}

TOOWriterPageStyles *TOOWriter::PageStyles()
{
    FPageStyles->SetDocument(FDocument);
    return FPageStyles.get();
}

TOOWriterPrinter *TOOWriter::Printer()
{
    FPrinter->SetDocument(FDocument);
    return FPrinter.get();
}

TOOTextFrames *TOOWriter::TextFrames()
{
    FTextFrames->SetDocument(FDocument);
    return FTextFrames.get();
}

TOOGraphicFrames *TOOWriter::GraphicFrames()
{
    FGraphicFrames->SetDocument(FDocument);
    return FGraphicFrames.get();
}

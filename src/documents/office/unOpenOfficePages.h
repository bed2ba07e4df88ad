/*
 * Gives page styles and printers a typed face over suite objects that are reached by property
 * name. A collection holds the document and one style wrapper, and each lookup binds that wrapper
 * to the style found; the Calc and text collections differ only in the wrapper type given to the
 * template. Style accessors go straight to the bound object and store nothing here, while the
 * printer keeps its job options in fields until Print. The document must therefore be set before a
 * lookup or a print, and a style must be bound before its properties are used.
 */
#pragma once
// Page styles and printers of office documents. A printer prints the
// document with chosen copies, pages, collation and output file, and reads
// and changes the suite's printer settings (and a text document's page print
// settings). A page style reads and writes its size and orientation,
// background, shadow, header and footer.
#include "documents/office/unOpenOfficeCursors.h"

// The part shared by Calc and text page styles. Its constructor is protected, so it is created
// only through a derived class, and one object serves many styles in turn through Bind.
class TOOPageStyle : public TOOBase
{
public:
    ~TOOPageStyle() override;
    void Clear() override;
    // Has to come before the accessors, which otherwise work on an empty value. The page style
    // collections call it on every lookup.
    void Bind(const TOOValue &ADocument, const TOOValue &AStyle);
    const TOOValue &StyleObj() const { return FStyleObj; }

    QString Name() const;
    // Raises "Specified page style is the default style." for a style that is
    // not user-defined.
    void SetName(const QString &AValue);
    // Asked of the suite on each call; SetName uses it to refuse styles that come with the suite.
    bool IsUserDefined() const;
    bool IsInUse() const;
    // Lengths pass through unconverted in the suite's unit, 1/100 mm, so an A4 portrait page is
    // 21000 wide.
    int Width() const { return Int("Width"); }
    // Writes this side alone. The orientation flag stays as it is, so use SetLandscape to turn a
    // page.
    void SetWidth(int AValue) { SetInt("Width", AValue); }
    int Height() const { return Int("Height"); }
    void SetHeight(int AValue) { SetInt("Height", AValue); }
    // Costs two reads of the property, one for each side, and raises EVariantError if the value is
    // not a struct.
    TOpenSize Size() const { return OOReadSize(FStyleObj, "Size"); }
    // Sends both sides in one write but does not touch IsLandscape.
    void SetSize(const TOpenSize &AValue) { OOWriteSize(FStyleObj, "Size", AValue); }
    bool Landscape() const { return Bool("IsLandscape"); }
    // Swaps width and height when the orientation changes.
    void SetLandscape(bool AValue);
    TColor BackColor() const { return OOReadColor(FStyleObj, "BackColor"); }
    void SetBackColor(TColor AValue) { OOWriteColor(FStyleObj, "BackColor", AValue); }
    // A property apart from the colour: writing BackColor does not change this flag, and writing
    // the flag does not change the colour.
    bool BackColorTransparent() const { return Bool("BackTransparent"); }
    void SetBackColorTransparent(bool AValue) { SetBool("BackTransparent", AValue); }
    TOpenPL PageStyleLayout() const { return OOReadEnum<TOpenPL>(FStyleObj, "PageStyleLayout"); }
    // Written as a plain number, so the order of the TOpenPL values has to agree with the suite's
    // own numbering.
    void SetPageStyleLayout(TOpenPL AValue) { OOWriteOrdinal(FStyleObj, "PageStyleLayout", AValue); }
    int Distance() const { return Int("Distance"); }
    void SetDistance(int AValue) { SetInt("Distance", AValue); }
    TOpenShadowFormat ShadowFormat() const { return OOReadShadowFormat(FStyleObj, "ShadowFormat"); }
    // Replaces location, width, transparency and colour together. To change one of them, read the
    // format, alter that field and write it back.
    void SetShadowFormat(const TOpenShadowFormat &AValue) { OOWriteShadowFormat(FStyleObj, "ShadowFormat", AValue); }

    // The header accessors repeat the page's pattern with "Header" in front of the property name.
    // These names are plain strings, so a misspelt one is not caught when compiling.
    TColor HeaderBackColor() const { return OOReadColor(FStyleObj, "HeaderBackColor"); }
    void SetHeaderBackColor(TColor AValue) { OOWriteColor(FStyleObj, "HeaderBackColor", AValue); }
    bool HeaderBackColorTransparent() const { return Bool("HeaderBackTransparent"); }
    void SetHeaderBackColorTransparent(bool AValue) { SetBool("HeaderBackTransparent", AValue); }
    int HeaderLeftMargin() const { return Int("HeaderLeftMargin"); }
    void SetHeaderLeftMargin(int AValue) { SetInt("HeaderLeftMargin", AValue); }
    int HeaderRightMargin() const { return Int("HeaderRightMargin"); }
    void SetHeaderRightMargin(int AValue) { SetInt("HeaderRightMargin", AValue); }
    // Reads the property four times, once for each field of the line, and raises EVariantError if
    // it is not a struct.
    TOpenBorderLine HeaderLeftBorder() const { return OOReadBorderLine(FStyleObj, "HeaderLeftBorder"); }
    // The distance between the two lines is sent as 0 when the inner width is 0, so a later read
    // may differ from what was passed.
    void SetHeaderLeftBorder(const TOpenBorderLine &AValue) { OOWriteBorderLine(FStyleObj, "HeaderLeftBorder", AValue); }
    TOpenBorderLine HeaderRightBorder() const { return OOReadBorderLine(FStyleObj, "HeaderRightBorder"); }
    void SetHeaderRightBorder(const TOpenBorderLine &AValue) { OOWriteBorderLine(FStyleObj, "HeaderRightBorder", AValue); }
    TOpenBorderLine HeaderTopBorder() const { return OOReadBorderLine(FStyleObj, "HeaderTopBorder"); }
    void SetHeaderTopBorder(const TOpenBorderLine &AValue) { OOWriteBorderLine(FStyleObj, "HeaderTopBorder", AValue); }
    TOpenBorderLine HeaderBottomBorder() const { return OOReadBorderLine(FStyleObj, "HeaderBottomBorder"); }
    void SetHeaderBottomBorder(const TOpenBorderLine &AValue) { OOWriteBorderLine(FStyleObj, "HeaderBottomBorder", AValue); }
    int HeaderLeftDistance() const { return Int("HeaderLeftDistance"); }
    void SetHeaderLeftDistance(int AValue) { SetInt("HeaderLeftDistance", AValue); }
    int HeaderRightDistance() const { return Int("HeaderRightDistance"); }
    void SetHeaderRightDistance(int AValue) { SetInt("HeaderRightDistance", AValue); }
    int HeaderTopDistance() const { return Int("HeaderTopDistance"); }
    void SetHeaderTopDistance(int AValue) { SetInt("HeaderTopDistance", AValue); }
    int HeaderBottomDistance() const { return Int("HeaderBottomDistance"); }
    void SetHeaderBottomDistance(int AValue) { SetInt("HeaderBottomDistance", AValue); }
    int HeaderDistance() const { return Int("HeaderDistance"); }
    void SetHeaderDistance(int AValue) { SetInt("HeaderDistance", AValue); }
    int HeaderBodyDistance() const { return Int("HeaderBodyDistance"); }
    void SetHeaderBodyDistance(int AValue) { SetInt("HeaderBodyDistance", AValue); }
    TOpenShadowFormat HeaderShadowFormat() const { return OOReadShadowFormat(FStyleObj, "HeaderShadowFormat"); }
    void SetHeaderShadowFormat(const TOpenShadowFormat &AValue) { OOWriteShadowFormat(FStyleObj, "HeaderShadowFormat", AValue); }
    int HeaderHeight() const { return Int("HeaderHeight"); }
    void SetHeaderHeight(int AValue) { SetInt("HeaderHeight", AValue); }
    // When on, the suite lets the header grow with its content, so the height read later may
    // differ from the one set.
    bool HeaderIsDynamicHeight() const { return Bool("HeaderIsDynamicHeight"); }
    void SetHeaderIsDynamicHeight(bool AValue) { SetBool("HeaderIsDynamicHeight", AValue); }
    // When on, left and right pages show the same header.
    bool HeaderIsShared() const { return Bool("HeaderIsShared"); }
    void SetHeaderIsShared(bool AValue) { SetBool("HeaderIsShared", AValue); }
    // The suite shows a header, and applies its other properties, only while this is on, so switch
    // it on before setting them.
    bool HeaderIsOn() const { return Bool("HeaderIsOn"); }
    void SetHeaderIsOn(bool AValue) { SetBool("HeaderIsOn", AValue); }

    // The footer accessors mirror those of the header one by one; a change to how one group works
    // usually belongs in the other as well.
    TColor FooterBackColor() const { return OOReadColor(FStyleObj, "FooterBackColor"); }
    void SetFooterBackColor(TColor AValue) { OOWriteColor(FStyleObj, "FooterBackColor", AValue); }
    bool FooterBackColorTransparent() const { return Bool("FooterBackTransparent"); }
    void SetFooterBackColorTransparent(bool AValue) { SetBool("FooterBackTransparent", AValue); }
    int FooterLeftMargin() const { return Int("FooterLeftMargin"); }
    void SetFooterLeftMargin(int AValue) { SetInt("FooterLeftMargin", AValue); }
    int FooterRightMargin() const { return Int("FooterRightMargin"); }
    void SetFooterRightMargin(int AValue) { SetInt("FooterRightMargin", AValue); }
    TOpenBorderLine FooterLeftBorder() const { return OOReadBorderLine(FStyleObj, "FooterLeftBorder"); }
    void SetFooterLeftBorder(const TOpenBorderLine &AValue) { OOWriteBorderLine(FStyleObj, "FooterLeftBorder", AValue); }
    TOpenBorderLine FooterRightBorder() const { return OOReadBorderLine(FStyleObj, "FooterRightBorder"); }
    void SetFooterRightBorder(const TOpenBorderLine &AValue) { OOWriteBorderLine(FStyleObj, "FooterRightBorder", AValue); }
    // Border lines of the footer follow the same rules as those of the header, including the
    // distance sent as 0 for a single line.
    TOpenBorderLine FooterTopBorder() const { return OOReadBorderLine(FStyleObj, "FooterTopBorder"); }
    void SetFooterTopBorder(const TOpenBorderLine &AValue) { OOWriteBorderLine(FStyleObj, "FooterTopBorder", AValue); }
    TOpenBorderLine FooterBottomBorder() const { return OOReadBorderLine(FStyleObj, "FooterBottomBorder"); }
    void SetFooterBottomBorder(const TOpenBorderLine &AValue) { OOWriteBorderLine(FStyleObj, "FooterBottomBorder", AValue); }
    int FooterLeftDistance() const { return Int("FooterLeftDistance"); }
    void SetFooterLeftDistance(int AValue) { SetInt("FooterLeftDistance", AValue); }
    int FooterRightDistance() const { return Int("FooterRightDistance"); }
    void SetFooterRightDistance(int AValue) { SetInt("FooterRightDistance", AValue); }
    int FooterTopDistance() const { return Int("FooterTopDistance"); }
    void SetFooterTopDistance(int AValue) { SetInt("FooterTopDistance", AValue); }
    int FooterBottomDistance() const { return Int("FooterBottomDistance"); }
    void SetFooterBottomDistance(int AValue) { SetInt("FooterBottomDistance", AValue); }
    int FooterDistance() const { return Int("FooterDistance"); }
    void SetFooterDistance(int AValue) { SetInt("FooterDistance", AValue); }
    int FooterBodyDistance() const { return Int("FooterBodyDistance"); }
    void SetFooterBodyDistance(int AValue) { SetInt("FooterBodyDistance", AValue); }
    TOpenShadowFormat FooterShadowFormat() const { return OOReadShadowFormat(FStyleObj, "FooterShadowFormat"); }
    void SetFooterShadowFormat(const TOpenShadowFormat &AValue) { OOWriteShadowFormat(FStyleObj, "FooterShadowFormat", AValue); }
    int FooterHeight() const { return Int("FooterHeight"); }
    void SetFooterHeight(int AValue) { SetInt("FooterHeight", AValue); }
    bool FooterIsDynamicHeight() const { return Bool("FooterIsDynamicHeight"); }
    void SetFooterIsDynamicHeight(bool AValue) { SetBool("FooterIsDynamicHeight", AValue); }
    bool FooterIsShared() const { return Bool("FooterIsShared"); }
    void SetFooterIsShared(bool AValue) { SetBool("FooterIsShared", AValue); }
    // Independent of HeaderIsOn: a page can have a footer without a header.
    bool FooterIsOn() const { return Bool("FooterIsOn"); }
    void SetFooterIsOn(bool AValue) { SetBool("FooterIsOn", AValue); }

    // The page's border and distances, and its margins, bound to the style.
    TOOHeaderBorderDistance *Border();
    // The helper belongs to this object and must not be deleted. It is the same one on each call,
    // aimed at the style bound at that moment, so call this again after a new lookup.
    TOOMargin *Margin();

protected:
    TOOPageStyle();
    // These four shorthands fix the object to FStyleObj, so the accessors above need only the
    // property name. The setters change the suite's object and leave the fields here as they are.
    int Int(const char *AName) const { return OOReadInteger(FStyleObj, AName); }
    bool Bool(const char *AName) const { return OOReadBool(FStyleObj, AName); }
    void SetInt(const char *AName, int AValue) { OOWriteInteger(FStyleObj, AName, AValue); }
    void SetBool(const char *AName, bool AValue) { OOWriteBool(FStyleObj, AName, AValue); }

    // Set by Bind together with the style; the accessors of this class work through FStyleObj
    // alone.
    TOOValue FDocument;
    TOOValue FStyleObj;
    // Both helpers are made in the constructor and live as long as the style, so Border() and
    // Margin() have no null case.
    std::unique_ptr<TOOHeaderBorderDistance> FBorder;
    std::unique_ptr<TOOMargin> FMargin;
};

// Adds the print settings of sheets and the way header and footer changes get back to the style:
// the model cursor reports a text or font change, and the held content is then written to the
// property that its cursor type selects.
class TOOCalcPageStyle : public TOOPageStyle
{
public:
    TOOCalcPageStyle();
    ~TOOCalcPageStyle() override;
    void Clear() override;

    // A percentage, whereas the ScaleToPages properties below are numbers of pages. Setting one
    // here does not reset the others.
    int PageScale() const { return Int("PageScale"); }
    void SetPageScale(int AValue) { SetInt("PageScale", AValue); }
    int ScaleToPages() const { return Int("ScaleToPages"); }
    void SetScaleToPages(int AValue) { SetInt("ScaleToPages", AValue); }
    int ScaleToPagesX() const { return Int("ScaleToPagesX"); }
    void SetScaleToPagesX(int AValue) { SetInt("ScaleToPagesX", AValue); }
    int ScaleToPagesY() const { return Int("ScaleToPagesY"); }
    void SetScaleToPagesY(int AValue) { SetInt("ScaleToPagesY", AValue); }
    int FirstPageNumber() const { return Int("FirstPageNumber"); }
    void SetFirstPageNumber(int AValue) { SetInt("FirstPageNumber", AValue); }
    bool CenterHorizontally() const { return Bool("CenterHorizontally"); }
    void SetCenterHorizontally(bool AValue) { SetBool("CenterHorizontally", AValue); }
    bool CenterVertically() const { return Bool("CenterVertically"); }
    void SetCenterVertically(bool AValue) { SetBool("CenterVertically", AValue); }
    bool PrintAnnotations() const { return Bool("PrintAnnotations"); }
    void SetPrintAnnotations(bool AValue) { SetBool("PrintAnnotations", AValue); }
    bool PrintGrid() const { return Bool("PrintGrid"); }
    void SetPrintGrid(bool AValue) { SetBool("PrintGrid", AValue); }
    bool PrintHeaders() const { return Bool("PrintHeaders"); }
    void SetPrintHeaders(bool AValue) { SetBool("PrintHeaders", AValue); }
    bool PrintCharts() const { return Bool("PrintCharts"); }
    void SetPrintCharts(bool AValue) { SetBool("PrintCharts", AValue); }
    bool PrintObjects() const { return Bool("PrintObjects"); }
    void SetPrintObjects(bool AValue) { SetBool("PrintObjects", AValue); }
    bool PrintDrawing() const { return Bool("PrintDrawing"); }
    void SetPrintDrawing(bool AValue) { SetBool("PrintDrawing", AValue); }
    bool PrintFormulas() const { return Bool("PrintFormulas"); }
    void SetPrintFormulas(bool AValue) { SetBool("PrintFormulas", AValue); }
    bool PrintZeroValues() const { return Bool("PrintZeroValues"); }
    void SetPrintZeroValues(bool AValue) { SetBool("PrintZeroValues", AValue); }
    // When true, pages are printed from top to bottom first and then to the right; otherwise from
    // left to right first.
    bool PrintDownFirst() const { return Bool("PrintDownFirst"); }
    void SetPrintDownFirst(bool AValue) { SetBool("PrintDownFirst", AValue); }

    // Stores the held header or footer region's content back into the style
    // (the model cursor's change handler); with no region held it does nothing.
    void StoreHeaderFooterContent(TOOBase *ASender);

private:
    // Its change handlers point back to this object, so the cursor must not outlive it.
    std::unique_ptr<TOOModelCursor> FModelCursor;
    // Tells which region FOldContent was taken from and so which property it returns to. The two
    // must change together, as StoreHeaderFooterContent writes nothing unless both are set.
    TOpenCH FOldCursorType = ochNone;
    TOOValue FOldContent;
};

// Differs from the Calc style in having no handlers that write header or footer content back.
class TOOWriterPageStyle : public TOOPageStyle
{
public:
    TOOWriterPageStyle();
    ~TOOWriterPageStyle() override;
    void Clear() override;

private:
    std::unique_ptr<TOOModelCursor> FModelCursor;
    TOpenWH FOldCursorType = owhNone;
};

// The document's page styles.
class TOOPageStyles : public TOOBase
{
public:
    // Drops the document only; the template below extends this to the style wrapper.
    void Clear() override { FDocument = {}; }
    const TOOValue &Document() const { return FDocument; }
    // Does not touch the style wrapper, which stays bound to a style of the earlier document until
    // the next lookup.
    void SetDocument(const TOOValue &ADocument) { FDocument = ADocument; }
    // Indexes for GetStyle run from 0 to one less than this.
    int Count() const;

protected:
    TOOPageStyles() = default;
    // The family "PageStyles" of the document's style families.
    TOOValue Family() const;

    TOOValue FDocument;
};

// Adds the lookups, typed for one kind of style. TStyle must have a default constructor, Clear and
// a Bind that takes the document and the style.
template <class TStyle>
class TOOPageStylesOf : public TOOPageStyles
{
public:
    TOOPageStylesOf() : FStyle(std::make_unique<TStyle>()) {}
    void Clear() override
    {
        TOOPageStyles::Clear();
        FStyle->Clear();
    }
    // The one page style wrapper, bound to the style at the index or of the
    // name ("Standard" is the default page style of a text document).
    TStyle *GetStyle(int AIndex)
    {
        // The same wrapper is returned every time: after GetStyle(0) and then GetStyle(1), both
        // pointers show style 1. Copy the values out first when comparing two styles.
        FStyle->Bind(FDocument, OOCall(Family(), "GetByIndex", {AIndex}));
        return FStyle.get();
    }
    TStyle *GetStyleByName(const QString &AName)
    {
        // The suite is asked before Bind runs, so if that call raises an exception the wrapper
        // keeps its former style.
        FStyle->Bind(FDocument, OOCall(Family(), "GetByName", {AName}));
        return FStyle.get();
    }

private:
    // Owned here; callers get a plain pointer that is valid only as long as the collection.
    std::unique_ptr<TStyle> FStyle;
};

// Spreadsheet documents: lookups give a wrapper with the sheet print settings.
class TOOCalcPageStyles : public TOOPageStylesOf<TOOCalcPageStyle>
{
};
// Text documents: lookups give a wrapper without the sheet print settings.
class TOOWriterPageStyles : public TOOPageStylesOf<TOOWriterPageStyle>
{
};

// The document's printer. The count, output file, collation and pages are
// kept here until Print passes those chosen.
class TOOPrinter : public TOOBase
{
public:
    // Only the document is dropped. Copy count, file name, collation and pages stay and apply to
    // the next document.
    void Clear() override { FDocument = {}; }
    const TOOValue &Document() const { return FDocument; }
    void SetDocument(const TOOValue &ADocument) { FDocument = ADocument; }

    // Starts at 1 and stays positive, because the setter raises an error before it stores a
    // smaller number.
    int CopyCount() const { return FCopyCount; }
    // Raises "CopyCount property must be greater then 0." below 1.
    void SetCopyCount(int AValue);
    // The output file as a file URL.
    const QString &FileName() const { return FFileName; }
    // Converts the name at once with MakeFileURL, so FileName() gives back the URL and not the
    // text passed in.
    void SetFileName(const QString &AValue);
    bool Collate() const { return FCollate; }
    // Takes effect only if Print is called with optCollate.
    void SetCollate(bool AValue) { FCollate = AValue; }
    // A page range text ("1-3;5"), passed as it is.
    const QString &Pages() const { return FPages; }
    void SetPages(const QString &AValue) { FPages = AValue; }
    // Prints with the chosen options, in the order CopyCount, FileName,
    // Collate, Pages.
    void Print(TOpenPT AOptions);

    // The suite's printer settings.
    QString Name() const { return OOToString(GetNamedValue(QStringLiteral("Name"))); }
    // Reads the whole settings array and writes it back. If there is no entry of this name, the
    // array goes back unchanged and no error is raised.
    void SetName(const QString &AValue) { SetNamedValue(QStringLiteral("Name"), AValue); }
    // The number is cut to its low 8 bits before it becomes an enumeration value, so 256 would
    // read as 0.
    TOpenPF PaperFormat() const { return TOpenPF(quint8(OOToInteger(GetNamedValue(QStringLiteral("PaperFormat"))))); }
    // Passed as a number; SetNamedValue turns it back into the suite's enumeration type if the
    // present entry is one.
    void SetPaperFormat(TOpenPF AValue) { SetNamedValue(QStringLiteral("PaperFormat"), int(AValue)); }
    TOpenPO PaperOrientation() const { return TOpenPO(quint8(OOToInteger(GetNamedValue(QStringLiteral("PaperOrientation"))))); }
    void SetPaperOrientation(TOpenPO AValue) { SetNamedValue(QStringLiteral("PaperOrientation"), int(AValue)); }
    // Gives 0 by 0 when the settings hold no paper size.
    TOpenSize PaperSize() const;
    // Does nothing when the settings have no PaperSize entry: none is added, and nothing is sent.
    void SetPaperSize(const TOpenSize &AValue);
    // Has no setter, as this is a state that the suite reports.
    bool IsBusy() const { return OOToBool(GetNamedValue(QStringLiteral("IsBusy"))); }

protected:
    // The value of the first entry of that name (letter case ignored) of the
    // document's printer settings, or of its page print settings.
    TOOValue GetNamedValue(const QString &AName, bool APagePrint = false) const;
    // Sets the first such entry (an enumeration keeps its type) and gives the
    // whole array back to the document.
    void SetNamedValue(const QString &AName, const TOOValue &AValue, bool APagePrint = false);

    TOOValue FDocument;
    int FCopyCount = 1;
    // Empty until SetFileName is called, and sent only with optFileName.
    QString FFileName;
    bool FCollate = false;
    QString FPages;
};

// Adds nothing to the base, since page print settings belong to text documents.
class TOOCalcPrinter : public TOOPrinter
{
};

// A text document's printer, with its page print settings.
class TOOWriterPrinter : public TOOPrinter
{
public:
    // This and the accessors below work on the page print settings, a different array from the
    // printer settings of the base class. Each setter is a full read and write of that array, so
    // setting four margins makes four round trips.
    int LeftMargin() const { return PageInt("LeftMargin"); }
    void SetLeftMargin(int AValue) { SetPage("LeftMargin", AValue); }
    int RightMargin() const { return PageInt("RightMargin"); }
    void SetRightMargin(int AValue) { SetPage("RightMargin", AValue); }
    int TopMargin() const { return PageInt("TopMargin"); }
    void SetTopMargin(int AValue) { SetPage("TopMargin", AValue); }
    int BottomMargin() const { return PageInt("BottomMargin"); }
    void SetBottomMargin(int AValue) { SetPage("BottomMargin", AValue); }
    int HoriMargin() const { return PageInt("HoriMargin"); }
    void SetHoriMargin(int AValue) { SetPage("HoriMargin", AValue); }
    int VertMargin() const { return PageInt("VertMargin"); }
    void SetVertMargin(int AValue) { SetPage("VertMargin", AValue); }
    // Together with PageColumns this tells how many document pages share one sheet: 2 rows and 2
    // columns put 4 pages on it.
    int PageRows() const { return PageInt("PageRows"); }
    void SetPageRows(int AValue) { SetPage("PageRows", AValue); }
    int PageColumns() const { return PageInt("PageColumns"); }
    void SetPageColumns(int AValue) { SetPage("PageColumns", AValue); }
    // Unlike the page style's property of this name, changing it swaps no sizes.
    bool Landscape() const { return OOToBool(GetNamedValue(QStringLiteral("IsLandscape"), true)); }
    void SetLandscape(bool AValue) { SetNamedValue(QStringLiteral("IsLandscape"), AValue, true); }

private:
    // The true argument selects the page print settings; without it the name would be looked up
    // among the printer settings.
    int PageInt(const char *AName) const { return OOToInteger(GetNamedValue(QString::fromLatin1(AName), true)); }
    void SetPage(const char *AName, int AValue) { SetNamedValue(QString::fromLatin1(AName), AValue, true); }
};

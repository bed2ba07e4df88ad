/*
 * Passes page style and printer requests on to the office suite, addressing its methods and
 * properties by name, so a style's size or orientation is asked for anew at each call. A style
 * wrapper works on whatever object Bind last gave it, and hands that object to its border and
 * margin helpers on request. The printer keeps the job options in fields until Print sends them,
 * but changes a printer setting by reading the whole settings array, editing one entry and giving
 * the array back.
 */
#include "documents/office/unOpenOfficePages.h"

// --- TOOPageStyle ---

TOOPageStyle::TOOPageStyle()
    : FBorder(std::make_unique<TOOHeaderBorderDistance>()), FMargin(std::make_unique<TOOMargin>())
{
}

TOOPageStyle::~TOOPageStyle() = default;

// The border and margin helpers are cleared, not destroyed, so pointers got from Border() and
// Margin() stay valid but have to be fetched again after the next Bind.
void TOOPageStyle::Clear()
{
    FStyleObj = {};
    FDocument = {};
    FBorder->Clear();
    FMargin->Clear();
}

// Redirects the same wrapper to another style. The helpers are left alone here; Border() and
// Margin() pass them the new style when next called.
void TOOPageStyle::Bind(const TOOValue &ADocument, const TOOValue &AStyle)
{
    FDocument = ADocument;
    FStyleObj = AStyle;
}

QString TOOPageStyle::Name() const
{
    return OOToString(OOCall(FStyleObj, "GetName"));
}

void TOOPageStyle::SetName(const QString &AValue)
{
    // The suite is asked before the rename goes out, so a refused style keeps its name.
    if (!IsUserDefined())
        throw Exception(QStringLiteral("Specified page style is the default style."));
    OOCall(FStyleObj, "SetName", {AValue});
}

bool TOOPageStyle::IsUserDefined() const
{
    return OOToBool(OOCall(FStyleObj, "IsUserDefined"));
}

bool TOOPageStyle::IsInUse() const
{
    return OOToBool(OOCall(FStyleObj, "IsInUse"));
}

void TOOPageStyle::SetLandscape(bool AValue)
{
    // Without this return, setting the present orientation again would still swap the sides and
    // turn the page round.
    if (Landscape() == AValue)
        return;
    // Both sides are read before either is written. A 21000 by 29700 page becomes 29700 by 21000;
    // reading the width after SetWidth would give 29700 for both.
    const int width = Width();
    const int height = Height();
    SetWidth(height);
    SetHeight(width);
    SetBool("IsLandscape", AValue);
}

TOOHeaderBorderDistance *TOOPageStyle::Border()
{
    FBorder->SetBorderObj(FStyleObj);
    return FBorder.get();
}

TOOMargin *TOOPageStyle::Margin()
{
    FMargin->SetMarginObj(FStyleObj);
    return FMargin.get();
}

// --- the two kinds of page style ---

TOOCalcPageStyle::TOOCalcPageStyle() : FModelCursor(std::make_unique<TOOModelCursor>())
{
    // Both handlers capture this, which holds as long as the cursor is owned by this object. Text
    // and font changes alike end in storing the region.
    FModelCursor->SetOnTextChange([this](TOOBase *ASender) { StoreHeaderFooterContent(ASender); });
    FModelCursor->SetOnFontChange([this](TOOBase *ASender) { StoreHeaderFooterContent(ASender); });
}

TOOCalcPageStyle::~TOOCalcPageStyle() = default;

void TOOCalcPageStyle::Clear()
{
    TOOPageStyle::Clear();
    // With the held content emptied first, a change reported while the cursor is being cleared
    // would find nothing to store.
    FOldCursorType = ochNone;
    FOldContent = {};
    FModelCursor->Clear();
}

void TOOCalcPageStyle::StoreHeaderFooterContent(TOOBase *)
{
    if (FOldContent.IsEmpty())
        return;
    const char *property = nullptr;
    // The range tests rely on each region's TOpenCH values lying together, from its Left to its
    // Right one. Reordering that enumeration would send content to the wrong property.
    if (FOldCursorType >= ochLeftPageHeaderLeft && FOldCursorType <= ochLeftPageHeaderRight)
        property = "LeftPageHeaderContent";
    else if (FOldCursorType >= ochRightPageHeaderLeft && FOldCursorType <= ochRightPageHeaderRight)
        property = "RightPageHeaderContent";
    else if (FOldCursorType >= ochLeftPageFooterLeft && FOldCursorType <= ochLeftPageFooterRight)
        property = "LeftPageFooterContent";
    else if (FOldCursorType >= ochRightPageFooterLeft && FOldCursorType <= ochRightPageFooterRight)
        property = "RightPageFooterContent";
    // A cursor type outside the four ranges leaves the pointer null, and nothing is written.
    if (property)
        OOSet(FStyleObj, property, FOldContent);
}

// No change handlers are set, so unlike the Calc style nothing is written back from here.
TOOWriterPageStyle::TOOWriterPageStyle() : FModelCursor(std::make_unique<TOOModelCursor>()) {}

TOOWriterPageStyle::~TOOWriterPageStyle() = default;

void TOOWriterPageStyle::Clear()
{
    TOOPageStyle::Clear();
    FOldCursorType = owhNone;
    FModelCursor->Clear();
}

// --- collections ---

TOOValue TOOPageStyles::Family() const
{
    return OOCall(OOGet(FDocument, "StyleFamilies"), "GetByName", {QStringLiteral("PageStyles")});
}

int TOOPageStyles::Count() const
{
    return OOToInteger(OOGet(Family(), "Count"));
}

// --- TOOPrinter ---

void TOOPrinter::SetCopyCount(int AValue)
{
    if (AValue <= 0)
        throw ERangeError(QStringLiteral("CopyCount property must be greater then 0."));
    FCopyCount = AValue;
}

void TOOPrinter::SetFileName(const QString &AValue)
{
    FFileName = MakeFileURL(AValue);
}

// An option whose flag is missing is not sent, even if its field was set. With optCopyCount and
// optPages, a count of 2 and pages "1-3", the list holds just CopyCount=2 and Pages="1-3".
void TOOPrinter::Print(TOpenPT AOptions)
{
    const TOOValue manager = OOServiceManager();
    TOOValue::TSequence props;
    if (AOptions.testFlag(optCopyCount))
        props.push_back(MakePropertyValue(manager, QStringLiteral("CopyCount"), FCopyCount));
    if (AOptions.testFlag(optFileName))
        props.push_back(MakePropertyValue(manager, QStringLiteral("FileName"), FFileName));
    if (AOptions.testFlag(optCollate))
        props.push_back(MakePropertyValue(manager, QStringLiteral("Collate"), FCollate));
    if (AOptions.testFlag(optPages))
        props.push_back(MakePropertyValue(manager, QStringLiteral("Pages"), FPages));
    // The list is wrapped as one value, because Print takes a single argument: the array of
    // properties.
    OOCall(FDocument, "Print", {TOOValue(std::move(props))});
}

namespace {

// Must stay paired with the setter names chosen in SetNamedValue, or one array would overwrite the
// other.
const char *OOPagesGetter(bool APagePrint)
{
    return APagePrint ? "GetPagePrintSettings" : "GetPrinter";
}

// The index of the first entry of that name (letter case ignored), or -1.
int OOPagesFind(const TOOValue::TSequence &AEntries, const QString &AName)
{
    for (size_t i = 0; i < AEntries.size(); ++i) {
        const TOOValue &entry = AEntries[i];
        if (entry.Kind() == TOOValue::TKind::Struct
            && OOToString(entry.AsStruct().Member(QStringLiteral("Name"))).compare(AName, Qt::CaseInsensitive) == 0)
            return int(i);
    }
    return -1;
}

// Anything but a sequence counts as an empty list, so a lookup in it ends as not found.
TOOValue::TSequence OOPagesEntries(const TOOValue &AValue)
{
    return AValue.Kind() == TOOValue::TKind::Sequence ? AValue.AsSequence() : TOOValue::TSequence();
}

} // namespace

TOOValue TOOPrinter::GetNamedValue(const QString &AName, bool APagePrint) const
{
    const TOOValue::TSequence entries = OOPagesEntries(OOCall(FDocument, OOPagesGetter(APagePrint)));
    const int i = OOPagesFind(entries, AName);
    // The sign is tested before the cast, since -1 as a size_t would be a huge index.
    return i < 0 ? TOOValue() : entries[size_t(i)].AsStruct().Member(QStringLiteral("Value"));
}

void TOOPrinter::SetNamedValue(const QString &AName, const TOOValue &AValue, bool APagePrint)
{
    TOOValue::TSequence entries = OOPagesEntries(OOCall(FDocument, OOPagesGetter(APagePrint)));
    const int i = OOPagesFind(entries, AName);
    if (i >= 0) {
        // A reference into the list, so SetMember changes the entry that is sent back below.
        TOOStruct &entry = entries[size_t(i)].AsStruct();
        const TOOValue &old = entry.Member(QStringLiteral("Value"));
        // An enumeration goes back as the suite's type with the new number.
        if (old.Kind() == TOOValue::TKind::Enum)
            entry.SetMember(QStringLiteral("Value"), TOOEnum{old.AsEnum().TypeName, OOToInteger(AValue)});
        else
            entry.SetMember(QStringLiteral("Value"), AValue);
    }
    OOCall(FDocument, APagePrint ? "SetPagePrintSettings" : "SetPrinter", {TOOValue(std::move(entries))});
}

TOpenSize TOOPrinter::PaperSize() const
{
    // Each side is looked up separately, and is 0 if the setting is missing or is not a struct.
    const auto member = [this](const char *AName) {
        const TOOValue size = GetNamedValue(QStringLiteral("PaperSize"));
        return size.Kind() == TOOValue::TKind::Struct
                   ? OOToInteger(size.AsStruct().Member(QString::fromLatin1(AName)))
                   : 0;
    };
    return {member("Width"), member("Height")};
}

void TOOPrinter::SetPaperSize(const TOpenSize &AValue)
{
    TOOValue::TSequence entries = OOPagesEntries(OOCall(FDocument, "GetPrinter"));
    for (TOOValue &entry : entries) {
        // Letter case counts in this comparison, unlike in OOPagesFind.
        if (entry.Kind() != TOOValue::TKind::Struct
            || OOToString(entry.AsStruct().Member(QStringLiteral("Name"))) != QLatin1String("PaperSize"))
            continue;
        // Working on the present value keeps its struct type; a new Size is made only if there is
        // no struct yet.
        TOOValue size = entry.AsStruct().Member(QStringLiteral("Value"));
        if (size.Kind() != TOOValue::TKind::Struct)
            size = TOOValue(OOStruct("com.sun.star.awt.Size"));
        size.AsStruct().SetMember(QStringLiteral("Width"), AValue.Width);
        size.AsStruct().SetMember(QStringLiteral("Height"), AValue.Height);
        entry.AsStruct().SetMember(QStringLiteral("Value"), std::move(size));
        OOCall(FDocument, "SetPrinter", {TOOValue(std::move(entries))});
        // Only the first match is changed, and the list has been moved from by now, so the loop
        // must not go on.
        return;
    }
}

// Page styles and printers against a real LibreOffice: the options passed to
// Print and the file it writes, the layer's own errors, orientation, and the
// printer settings.
#include "OfficeTestSuite.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>

using OfficePagesFixture = OfficeDocumentTest;

namespace {

// The first length of that attribute in an ODF part, in millimetres.
double OdfLengthMM(const QString &AXml, const QString &AAttribute)
{
    // AAttribute goes into the pattern as it stands, so it must not hold characters that are
    // special in a regular expression. Units other than in, cm and mm do not match.
    const QRegularExpression re(AAttribute + QStringLiteral("=\"([0-9.]+)(in|cm|mm)\""));
    const QRegularExpressionMatch m = re.match(AXml);
    // -1 cannot be mistaken for a page length, so a missing attribute makes the EXPECT_NEAR of the
    // caller fail.
    if (!m.hasMatch())
        return -1;
    const double value = m.captured(1).toDouble();
    const QString unit = m.captured(2);
    // For example, 29.7cm gives 29.7 * 10 = 297, and 11in gives 11 * 25.4 = 279.4. A value in mm
    // is returned unchanged.
    return unit == QLatin1String("in") ? value * 25.4 : unit == QLatin1String("cm") ? value * 10 : value;
}

} // namespace

// Uses no fixture and opens no document: the copy count and the file name are held by the printer
// object itself, so both can be checked without the suite.
TEST(OfficePrinterFields, CopyCountBelowOneIsRefusedAndTheFileNameBecomesAURL)
{
    TOOWriterPrinter printer;
    EXPECT_EQ(printer.CopyCount(), 1);
    // 0 is the nearest value below the allowed range, and -3 stands for the negative ones.
    for (int count : {0, -3}) {
        try {
            printer.SetCopyCount(count);
            FAIL() << "no error";
        } catch (const ERangeError &e) {
            EXPECT_EQ(e.Message(), QStringLiteral("CopyCount property must be greater then 0."));
        }
    }
    // The check comes before the assignment, so both refused values leave the initial count of 1
    // in place.
    EXPECT_EQ(printer.CopyCount(), 1);
    // The path is turned into a file URL when it is set: the slashes stay, and the space in "a b"
    // becomes %20.
    printer.SetFileName(QStringLiteral("/tmp/Out/a b.prn"));
    EXPECT_EQ(printer.FileName(), QStringLiteral("file:///tmp/Out/a%20b.prn"));
}

TEST_F(OfficePagesFixture, PrintPassesTheChosenOptionsInOrderAndWritesTheFile)
{
    auto *writer = Open<TOOWriter>();
    writer->ModelCursor()->SetText(QStringLiteral("Printed page"));
    TOOWriterPrinter *printer = writer->Printer();
    {
        // The inner block ends this spy, with its swallowed call, before the real print job below.
        RecordingBridge spy;
        // The name is given in lower case here, while CallsOf below is asked for "Print". A
        // swallowed call is still recorded, as the next check shows.
        spy.Swallow << QStringLiteral("print");
        printer->Print({});
        ASSERT_EQ(spy.CallsOf(QStringLiteral("Print")).size(), 1u);
        // With no option chosen, Print still passes its argument, as an empty sequence. The copy
        // count of 1 that the printer already holds is not sent, because its flag is missing.
        EXPECT_TRUE(spy.CallsOf(QStringLiteral("Print"))[0].Args[0].AsSequence().empty());
    }
    // The space in the name makes the file URL differ from the plain path by more than its prefix.
    const QString output = dir.file(QStringLiteral("out put.ps"));
    printer->SetCopyCount(2);
    printer->SetFileName(output);
    printer->SetCollate(true);
    printer->SetPages(QStringLiteral("1"));
    RecordingBridge spy;
    // A value that was set travels only when its flag is in this set, so the four setters above
    // are matched by four flags.
    printer->Print(optCopyCount | optFileName | optCollate | optPages);
    const TOOValue options = spy.CallsOf(QStringLiteral("Print"))[0].Args[0];
    // Comparing lists checks the order too: the names must come as CopyCount, FileName, Collate,
    // Pages, with nothing between or after them.
    EXPECT_EQ(PropertyNames(options), (QStringList{QStringLiteral("CopyCount"), QStringLiteral("FileName"),
                                                   QStringLiteral("Collate"), QStringLiteral("Pages")}));
    EXPECT_EQ(OOToInteger(PropertyOf(options, QStringLiteral("CopyCount"))), 2);
    EXPECT_EQ(OOToString(PropertyOf(options, QStringLiteral("FileName"))), MakeFileURL(output));
    // The suite prints in the background (a bound for a machine however
    // busy).
    const QDeadlineTimer deadline(120000);
    // Both conditions are needed. A missing or empty file has size 0, and a file that already has
    // bytes may be unfinished while the printer is busy. QFileInfo is built anew on each pass
    // because it caches what it has read.
    while (!deadline.hasExpired() && (QFileInfo(output).size() == 0 || printer->IsBusy()))
        QThread::msleep(100);
    QFile printed(output);
    ASSERT_TRUE(printed.open(QIODevice::ReadOnly));
    const QByteArray bytes = printed.readAll();
    // Either PostScript or PDF is accepted, told apart from other output by the first bytes of the
    // file.
    EXPECT_TRUE(bytes.startsWith("%!PS") || bytes.startsWith("%PDF")) << bytes.left(20).toStdString();
}

TEST_F(OfficePagesFixture, LandscapeSwapsWidthAndHeightOnce)
{
    auto *writer = Open<TOOWriter>();
    TOOWriterPageStyles *styles = writer->PageStyles();
    EXPECT_GE(styles->Count(), 1);
    TOOWriterPageStyle *style = styles->GetStyleByName(QStringLiteral("Standard"));
    // A4 upright in 1/100 mm, set outright so that the test does not depend on the page size a new
    // document starts with.
    style->SetSize({21000, 29700});
    // Keeps the values as read back, not the nominal ones. SetLandscape swaps what it reads, so
    // the exact comparisons below need these numbers, which may be one unit off 21000 and 29700.
    const int width = style->Width(), height = style->Height();
    // Lengths come back through the suite's twips: within 1/100 mm.
    EXPECT_NEAR(width, 21000, 1);
    EXPECT_NEAR(height, 29700, 1);
    {
        RecordingBridge spy;
        style->SetLandscape(true);
        const auto widths = spy.CallsOf(QStringLiteral("Set:Width"));
        const auto heights = spy.CallsOf(QStringLiteral("Set:Height"));
        ASSERT_EQ(widths.size(), 1u);
        ASSERT_EQ(heights.size(), 1u);
        // The old height goes out as the new width and the old width as the new height, with one
        // write for each. Both must be read before the first write, or one value would overwrite
        // the other.
        EXPECT_EQ(OOToInteger(widths[0].Args[0]), height);
        EXPECT_EQ(OOToInteger(heights[0].Args[0]), width);
    }
    EXPECT_NEAR(style->Width(), 29700, 1);
    EXPECT_NEAR(style->Height(), 21000, 1);
    EXPECT_TRUE(style->Landscape());
    RecordingBridge spy;
    style->SetLandscape(true);
    // A second call reads IsLandscape and stops there. Without that test the swap would run again
    // and turn 29700 x 21000 back into an upright page that is marked as landscape.
    EXPECT_EQ(spy.Members(), QStringList{QStringLiteral("Get:IsLandscape")});
    style->Margin()->SetLeft(1500);
    EXPECT_NEAR(style->Margin()->Left(), 1500, 1);
    const QString file = dir.file(QStringLiteral("landscape.odt"));
    writer->SaveDocument(file, QString());
    const QString styleXml = QString::fromUtf8(UnzipPart(file, QStringLiteral("styles.xml")));
    // 29700 hundredths of a millimetre are 297.0 mm. The margin of 0.1 mm takes in the rounding of
    // the unit the file is written in.
    EXPECT_NEAR(OdfLengthMM(styleXml, QStringLiteral("fo:page-width")), 297.0, 0.1);
    EXPECT_NEAR(OdfLengthMM(styleXml, QStringLiteral("fo:page-height")), 210.0, 0.1);
    EXPECT_TRUE(styleXml.contains(QStringLiteral("style:print-orientation=\"landscape\"")));
}

TEST_F(OfficePagesFixture, OnlyUserDefinedPageStylesTakeANewName)
{
    auto *writer = Open<TOOWriter>();
    TOOWriterPageStyle *style = writer->PageStyles()->GetStyleByName(QStringLiteral("Standard"));
    // Standard comes with the suite, which is why the renaming below is refused with the layer's
    // own message.
    EXPECT_FALSE(style->IsUserDefined());
    try {
        style->SetName(QStringLiteral("Другой"));
        FAIL() << "no error";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Specified page style is the default style."));
    }
    EXPECT_EQ(style->Name(), QStringLiteral("Standard"));
    // A page style of the user's own.
    const TOOValue own = OOCall(writer->Document(), "CreateInstance", {QStringLiteral("com.sun.star.style.PageStyle")});
    // Taken before the insertion, so the test does not rely on how many page styles a new document
    // has.
    const int count = writer->PageStyles()->Count();
    OOCall(OOCall(OOGet(writer->Document(), "StyleFamilies"), "GetByName", {QStringLiteral("PageStyles")}),
           "InsertByName", {QStringLiteral("Бланк"), own});
    // The wrapper sees a style that was inserted behind its back, so its count follows the
    // document and is not a remembered number.
    EXPECT_EQ(writer->PageStyles()->Count(), count + 1);
    style = writer->PageStyles()->GetStyleByName(QStringLiteral("Бланк"));
    style->SetName(QStringLiteral("Бланк счёта"));
    EXPECT_EQ(style->Name(), QStringLiteral("Бланк счёта"));
}

TEST_F(OfficePagesFixture, PrinterSettingsAreFoundWhateverTheirLetterCase)
{
    auto *writer = Open<TOOWriter>();
    TOOWriterPrinter *printer = writer->Printer();
    EXPECT_FALSE(printer->IsBusy());
    // This pair of lines goes to the suite itself. The prepared answer set further down would hide
    // it, so it has to come first.
    printer->SetPaperOrientation(opoLandscape);
    EXPECT_EQ(printer->PaperOrientation(), opoLandscape);
    // A settings array whose names are in other letter cases.
    RecordingBridge spy;
    // From here on, getprinter is answered by this function with an array of one entry, whose name
    // is in capitals. The key is given in lower case, like the one in Swallow above.
    spy.Answers[QStringLiteral("getprinter")] = [](const TOOObject &, const std::vector<TOOValue> &) {
        TOOStruct entry = OOStruct("com.sun.star.beans.PropertyValue");
        entry.SetMember(QStringLiteral("Name"), QStringLiteral("NAME"));
        entry.SetMember(QStringLiteral("Value"), QStringLiteral("Office printer"));
        return TOOValue(TOOValue::TSequence{TOOValue(entry)});
    };
    // The entry is called NAME, so a comparison that minds the letter case would miss it and not
    // return this text.
    EXPECT_EQ(printer->Name(), QStringLiteral("Office printer"));
    EXPECT_EQ(printer->PaperFormat(), opfA3); // no entry reads as 0
}

// Message bodies through the word processor: the cleaning of its HTML
// (macro names split by tags, pictures inlined) and, against a real
// LibreOffice, RTF and documents converted to HTML once per text and RTF
// bodies filled with macros.
#include "OfficeTestSuite.h"

#include "documents/unRichEditUtils.h"
#include "engine/tables/unMacros.h"

#include <QBuffer>
#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

TEST(RichEditUtils, MacroNamesSplitByTagsAreRebuiltOthersAreNot)
{
    struct Case {
        QString In;
        QString Out;
    };
    const QList<Case> cases{
        {QStringLiteral("<p>{<span lang=ru>CLIENT</span>.<span>NAME</span>}</p>"),
         QStringLiteral("<p>{CLIENT.NAME}</p>")},
        {QStringLiteral("{OR<b>DER</b>}"), QStringLiteral("{ORDER}")},
        {QStringLiteral("{A\r\nB}"), QStringLiteral("{AB}")},
        {QStringLiteral("{NAME}"), QStringLiteral("{NAME}")},
        // Cyrillic letters and digits end the scan: left alone.
        {QStringLiteral("{<span>ИМЯ</span>}"), QStringLiteral("{<span>ИМЯ</span>}")},
        {QStringLiteral("{<span>ROOM1</span>}"), QStringLiteral("{<span>ROOM1</span>}")},
        // The scan ends at the blank; the last "}" before it marks the end.
        {QStringLiteral("{A<i>}</i> x}"), QStringLiteral("{A}</i> x}")},
        {QStringLiteral("{<span>A</span>} and {<b>B</b>}"), QStringLiteral("{A} and {B}")},
        {QStringLiteral("no braces"), QStringLiteral("no braces")},
        {QStringLiteral("{<span"), QStringLiteral("{<span")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(RebuildSplitMacroNames(c.In), c.Out) << c.In.toStdString();
}

TEST(RichEditUtils, CleaningDropsTheSectionClassAndInlinesKnownPictures)
{
    const QString html = QStringLiteral(
        "<div class=WordSection1><img src=\"a.png\"><v:imagedata src=\"a.png\">"
        "<img src='b.gif' alt=x><img src=\"http://x/c.png\"></div>");
    const QString cleaned = CleanConvertedHTML(html, [](const QString &AName) {
        return AName == QLatin1String("a.png") || AName == QLatin1String("b.gif")
                   ? QStringLiteral("data:image/png;base64,AA==")
                   : QString();
    });
    EXPECT_EQ(cleaned, QStringLiteral("<div><img src=\"data:image/png;base64,AA==\">"
                                      "<v:imagedata src=\"a.png\">"
                                      "<img src='data:image/png;base64,AA==' alt=x>"
                                      "<img src=\"http://x/c.png\"></div>"));
}

namespace
{

// A small RTF body with a macro and a Cyrillic word (\uN escapes).
const QString RichEditBody = QStringLiteral(
    "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs24 "
    "\\u1047?\\u1076?\\u1088?\\u1072?\\u1074?\\u1089?\\u1090?\\u1074?\\u1091?\\u1081?\\u1090?\\u1077?, "
    "\\{GUEST\\}!\\par}");

} // namespace

struct RichEditConversion : OfficeDocumentTest
{
};

TEST_F(RichEditConversion, TheSameRTFBodyIsConvertedOnlyOnce)
{
    const int before = ConvertedDocumentsCount();
    const QString html = ConvertRTFToHTML(RichEditBody);
    EXPECT_TRUE(html.contains(QStringLiteral("Здравствуйте")));
    EXPECT_TRUE(html.contains(QStringLiteral("{GUEST}")));
    EXPECT_EQ(ConvertedDocumentsCount(), before + 1);
    EXPECT_EQ(ConvertRTFToHTML(RichEditBody), html);
    EXPECT_EQ(ConvertedDocumentsCount(), before + 1);
    // Another text is converted again.
    QString other = RichEditBody;
    other.replace(QStringLiteral("GUEST"), QStringLiteral("ROOM"));
    EXPECT_TRUE(ConvertRTFToHTML(other).contains(QStringLiteral("{ROOM}")));
    EXPECT_EQ(ConvertedDocumentsCount(), before + 2);
}

TEST_F(RichEditConversion, ADocumentWithAPictureGivesHTMLWithTheDataAddress)
{
    // A document with a picture: the HTML export writes the picture beside
    // the HTML file, and the conversion inlines it.
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(image.save(&buffer, "PNG"));
    }
    const QString file = dir.path() + QStringLiteral("/letter.rtf");
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0 Sum \\{SUM\\}\\par "
                "{\\pict\\pngblip\\picw4\\pich4\\picwgoal600\\pichgoal600 " +
                png.toHex() + "}\\par}");
    }
    const QString html = ConvertDocumentFileToHTML(file);
    EXPECT_TRUE(html.contains(QStringLiteral("Sum {SUM}")));
    EXPECT_TRUE(html.contains(QStringLiteral("src=\"data:image/"))) << html.toStdString();
}

TEST_F(RichEditConversion, AnRTFBodyIsFilledWithMacrosAndStaysRTF)
{
    TMacros macros(mtWord, mfmAll);
    macros.Add(QStringLiteral("GUEST"), QStringLiteral("Анна"));
    const QString filled = TRichEditUtils::ReplaceMacros(RichEditBody, &macros);
    EXPECT_TRUE(filled.startsWith(QStringLiteral("{\\rtf")));
    EXPECT_FALSE(filled.contains(QStringLiteral("GUEST")));
    const QString html = ConvertRTFToHTML(filled);
    EXPECT_TRUE(html.contains(QStringLiteral("Здравствуйте, Анна!"))) << html.toStdString();
}

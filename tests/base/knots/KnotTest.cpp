/*
 * Exercises the knot tree from both ends: trees built in code are written as text and compared
 * with exact strings, and texts or bytes are parsed and compared through the tree's own readers.
 * Round-trip tests join the two ways, so a change to the writer's encoding or the parser's
 * decoding shows up as a value that no longer comes back. Many tests walk a local table of cases
 * and print the failing input with the message. The code and line writers, the number and date
 * conversions and the loading and saving of encoded bytes are checked alongside. Each test makes
 * its own knots, and the parsing ones mostly go through one small helper.
 */
#include "TestFolder.h"
#include "base/knots/cuKnot.h"
#include "base/process/cuExceptions.h"
#include "base/values/cuCodeWriter.h"
#include "base/values/cuDateTime.h"
#include "base/values/cuLocalization.h"

#include <QBuffer>
#include <QFile>
#include <QStringEncoder>

#include <climits>
#include <cmath>
#include <cstdlib>

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>

namespace
{

// The writer ends the text with this pair even under nsNoReturns, so a one-line document still
// needs it appended to the expected text.
const QString CRLF = QStringLiteral("\r\n");

// Returns the knot for invalid text as well, so callers ask InvalidStructure() themselves. The
// caller owns the tree, and pointers taken from it with FindKnot and the like last only as long as
// the returned object.
std::unique_ptr<TKnot> Parse(const QString &AText, TKnotStyles ATreeStyle = {})
{
    auto knot = std::make_unique<TKnot>();
    // The style has to be in place before the text is read, because nsEmptyIsValid changes the
    // parser's verdict and not just the later writing.
    knot->SetTreeStyle(ATreeStyle);
    knot->SetAsText(AText);
    return knot;
}

} // namespace

// ------------------------------------------------------------ the text form

TEST(KnotText, WorkedExampleIsWrittenExactly)
{
    // Covers the forms an element can take: with children it spans several lines, with a value it
    // stays on one line, and with neither it closes itself. Children are indented by one tab, and
    // lines end in CR LF.
    TKnot data(QStringLiteral("Data"));
    data.WriteStr(QStringLiteral("A"), QStringLiteral("1"));
    data.AddKnot(QStringLiteral("Item"))->SetKnotValue(QStringLiteral("x y"));
    data.AddKnot(QStringLiteral("End"));
    EXPECT_EQ(data.AsText(), QStringLiteral("<Data A=\"1\">\r\n\t<Item>x y</Item>\r\n\t<End/>\r\n"
                                            "</Data>\r\n"));

    // Writing the parsed tree again must give the same text, which holds only if the tabs and line
    // ends between the tags are not taken for a value of Data.
    auto back = Parse(data.AsText());
    EXPECT_FALSE(back->InvalidStructure());
    EXPECT_EQ(back->Name(), QStringLiteral("Data"));
    EXPECT_EQ(back->ReadStr(QStringLiteral("A")), QStringLiteral("1"));
    EXPECT_EQ(back->FindKnot(QStringLiteral("Item"))->KnotValue(), QStringLiteral("x y"));
    EXPECT_TRUE(back->FindKnot(QStringLiteral("End"))->IsEmpty());
    EXPECT_EQ(back->AsText(), data.AsText());
}

TEST(KnotText, NamelessKnotHasNoText)
{
    // A parameter alone does not make the knot writable: without a name there is no tag to put it
    // in, and the result is empty rather than a broken element.
    TKnot knot;
    knot.WriteStr(QStringLiteral("A"), QStringLiteral("1"));
    EXPECT_EQ(knot.AsText(), QString());
}

TEST(KnotText, StylesShapeTheLines)
{
    struct Case {
        TKnotStyles RootStyle;
        // Set on the second child alone, to show that a style can shape a single element. With
        // nsContinueRow, b stays on the row of a, while the line end after b is still written.
        TKnotStyles SecondChildIncluded;
        QString Expected;
    } cases[] = {
        {{}, {}, "<r>\r\n\t<a/>\r\n\t<b/>\r\n</r>\r\n"},
        {nsNoReturns, {}, "<r><a/><b/></r>\r\n"},
        {nsNoIndents, {}, "<r>\r\n<a/>\r\n<b/>\r\n</r>\r\n"},
        {{}, nsContinueRow, "<r>\r\n\t<a/><b/>\r\n</r>\r\n"},
    };
    for (const Case &c : cases) {
        TKnot root(QStringLiteral("r"));
        root.SetTreeStyle(c.RootStyle);
        root.AddKnot(QStringLiteral("a"));
        // The empty set in the first three rows adds nothing, so there b follows the style of the
        // tree.
        root.AddKnot(QStringLiteral("b"))->SetCustomIncludedStyle(c.SecondChildIncluded);
        EXPECT_EQ(root.AsText(), c.Expected);
    }
}

TEST(KnotText, ParametersAndFlagsAreWrittenInOrder)
{
    TKnot knot(QStringLiteral("k"));
    // The constructor links the flag into the knot's parameter list, which is why no pointer is
    // kept here and why F comes first in the text.
    new TKnotParam(&knot, QStringLiteral("F")); // a bare flag
    knot.WriteInt(QStringLiteral("I"), -42);
    QByteArray bytes("\x01\xAB", 2);
    QBuffer stream(&bytes);
    stream.open(QIODevice::ReadOnly);
    knot.WriteStream(QStringLiteral("B"), stream);
    // Both bytes were written, yet the stream stands at its start again, so a caller may use it
    // once more without seeking.
    EXPECT_EQ(stream.pos(), 0);
    EXPECT_EQ(knot.AsText(), QStringLiteral("<k F I=\"-42\" B=\"01AB\"/>\r\n"));

    // The style acts when the text is made and not when the values are stored, so the same knot
    // can be written again in another form.
    knot.SetTreeStyle(nsNoCoverQuotes);
    EXPECT_EQ(knot.AsText(), QStringLiteral("<k F I=-42 B=01AB/>\r\n"));
    // Binary values come back as their hexadecimal text.
    auto back = Parse(knot.AsText());
    EXPECT_EQ(back->ReadStr(QStringLiteral("B")), QStringLiteral("01AB"));
    EXPECT_FALSE(back->FindParam(QStringLiteral("F"))->HasValue());
}

TEST(KnotText, CoverQuotes)
{
    // The style without cover quotes is a wish and not a promise: x goes out bare, but in "a b"
    // the blank would end the value, so the quotes stay. A quote inside the value becomes an
    // entity in full encoding and a doubled quote in simple encoding.
    struct Case {
        QString Value;
        TKnotStyles Style;
        QString Expected;
    } cases[] = {
        {"x", {}, "<k A=\"x\"/>\r\n"},
        {"x", nsNoCoverQuotes, "<k A=x/>\r\n"},
        {"a b", nsNoCoverQuotes, "<k A=\"a b\"/>\r\n"},
        {"a \"b\"", {}, "<k A=\"a &quot;b&quot;\"/>\r\n"},
        {"a \"b\"", nsSimpleEncode, "<k A=\"a \"\"b\"\"\"/>\r\n"},
        // Values that would end early or turn into a flag unquoted stay quoted.
        {"a/b", nsNoCoverQuotes, "<k A=\"a/b\"/>\r\n"},
        {"", nsNoCoverQuotes, "<k A=\"\"/>\r\n"},
        {"a\tb", nsNoCoverQuotes | nsSimpleEncode, "<k A=\"a\tb\"/>\r\n"},
        // Simple encoding cannot carry "&": such values use full encoding.
        {"a&b \"c\"", nsSimpleEncode, "<k A=\"a&amp;b &quot;c&quot;\"/>\r\n"},
    };
    for (const Case &c : cases) {
        TKnot knot(QStringLiteral("k"));
        knot.SetTreeStyle(c.Style);
        knot.WriteStr(QStringLiteral("A"), c.Value);
        EXPECT_EQ(knot.AsText(), c.Expected) << c.Value.toStdString();
    }
}

TEST(KnotText, ParameterValuesReadBackUnchanged)
{
    // Each value endangers the round trip in its own way. The text "a&amp;b" looks encoded already
    // and must come back with its entity unresolved, "/>" looks like the end of the tag, and a
    // value made only of quotes can be confused with the quotes around it.
    const QString values[] = {"a b",   "a \"b\" c", "\"",     "\"\"",           "",
                              "x",     "a/b",       "a&b",    "a&amp;b",        "&#65;",
                              "tab\t", "a\r\nb",    "<>=",    "  lead",         "'",
                              "ж €",   "/>",        "a\"\"b", QString(QChar(1))};
    // The two styles are tried apart and together, since each changes how the end of a value is
    // recognised.
    const TKnotStyles styles[] = {
        {}, nsSimpleEncode, nsNoCoverQuotes, nsSimpleEncode | nsNoCoverQuotes};
    for (TKnotStyles style : styles)
        for (const QString &value : values) {
            TKnot knot(QStringLiteral("k"));
            knot.SetTreeStyle(style);
            knot.WriteStr(QStringLiteral("A"), value);
            // A second parameter after the tested one shows that reading stopped at the right
            // place: if A ended too late, it would swallow B.
            knot.WriteStr(QStringLiteral("B"), QStringLiteral("next"));
            const QString text = knot.AsText();
            auto back = Parse(text);
            EXPECT_FALSE(back->InvalidStructure()) << text.toStdString();
            // An empty string must come back as an empty value, not as a bare flag. ReadStr gives
            // an empty text for both, so only HasValue tells them apart.
            EXPECT_TRUE(back->FindParam(QStringLiteral("A"))->HasValue()) << text.toStdString();
            EXPECT_EQ(back->ReadStr(QStringLiteral("A")), value) << text.toStdString();
            EXPECT_EQ(back->ReadStr(QStringLiteral("B")), QStringLiteral("next"));
        }
}

TEST(KnotText, TextValuesReadBackUnchanged)
{
    // Text between tags has its own dangers: a "<" would open a child, so it is encoded even in
    // the simple style, whereas quotes are merely doubled there. Line breaks and tabs are written
    // as character references in full encoding, so they cannot be mistaken for layout.
    struct Case {
        QString Value;
        TKnotStyles Style;
        QString Written; // empty: not checked
    } cases[] = {
        {"a&b", {}, "<k>a&amp;b</k>\r\n"},
        {"&foo;", {}, "<k>&amp;foo;</k>\r\n"},
        {"say \"hi\" <now>", {}, "<k>say &quot;hi&quot; &lt;now&gt;</k>\r\n"},
        {"line\r\nbreak\t", {}, "<k>line&#13;&#10;break&#9;</k>\r\n"},
        {"say \"hi\"", nsSimpleEncode, "<k>say \"\"hi\"\"</k>\r\n"},
        {"a<b", nsSimpleEncode, "<k>a&lt;b</k>\r\n"},
        {"a&amp;b", nsSimpleEncode, ""},
        {"a\"\"b", nsSimpleEncode, ""},
    };
    for (const Case &c : cases) {
        TKnot knot(QStringLiteral("k"));
        knot.SetTreeStyle(c.Style);
        knot.SetKnotValue(c.Value);
        if (!c.Written.isEmpty()) {
            EXPECT_EQ(knot.AsText(), c.Written);
        }
        // The parser is not told which style the writer used, so it has to understand doubled
        // quotes and entities alike.
        auto back = Parse(knot.AsText());
        EXPECT_FALSE(back->InvalidStructure());
        EXPECT_EQ(back->KnotValue(), c.Value) << c.Value.toStdString();
    }
    // An unknown entity stays as it is.
    EXPECT_EQ(Parse(QStringLiteral("<k>&foo; &lt;</k>"))->KnotValue(), QStringLiteral("&foo; <"));
}

TEST(KnotText, ValueWinsOverChildrenOnWriting)
{
    // The text before the first child is the value, and the child is still kept in the tree.
    // Writing then puts out the value only, so a knot with both loses its children on the way
    // through text.
    auto knot = Parse(QStringLiteral("<k>text<c/></k>"));
    EXPECT_EQ(knot->KnotValue(), QStringLiteral("text"));
    EXPECT_NE(knot->FindKnot(QStringLiteral("c")), nullptr);
    EXPECT_EQ(knot->AsText(), QStringLiteral("<k>text</k>\r\n"));
}

TEST(KnotText, DeleteEmptyNodesKeepsEveryValue)
{
    // Emptiness is judged through the whole subtree: Nested goes because its only child is empty,
    // while Outer stays because of the value inside Inner. A parameter is also enough to keep an
    // element, as P shows.
    TKnot root(QStringLiteral("r"));
    root.SetTreeStyle(nsDeleteEmptyNodes);
    root.AddKnot(QStringLiteral("Empty"));
    root.AddKnot(QStringLiteral("Nested"))->AddKnot(QStringLiteral("E"));
    root.AddKnot(QStringLiteral("V"))->SetKnotValue(QStringLiteral("x y"));
    root.AddKnot(QStringLiteral("P"))->WriteBool(QStringLiteral("B"), true);
    root.AddKnot(QStringLiteral("Outer"))
        ->AddKnot(QStringLiteral("Inner"))
        ->SetKnotValue(QStringLiteral("v"));
    EXPECT_EQ(root.AsText(), QStringLiteral("<r>\r\n\t<V>x y</V>\r\n\t<P B=\"1\"/>\r\n\t<Outer>\r\n"
                                            "\t\t<Inner>v</Inner>\r\n\t</Outer>\r\n</r>\r\n"));
}

TEST(KnotText, EmptyAndEmptyStructure)
{
    TKnot root(QStringLiteral("r"));
    // The name does not count here: a knot with nothing but a name is empty.
    EXPECT_TRUE(root.IsEmpty());
    TKnot *child = root.AddKnot(QStringLiteral("c"));
    child->SetKnotValue(QStringLiteral("v"));
    EXPECT_FALSE(root.IsEmpty());
    // The child holds a value but no parameters, which separates the two questions: this one
    // overlooks the value, the next one does not.
    EXPECT_TRUE(root.IsEmptyStructure()); // values do not count
    EXPECT_FALSE(root.IsEmptyStructureWithoutValues());
    root.SetDynamicChildren();
    EXPECT_FALSE(root.IsEmptyStructure()); // dynamic: any child counts
    child->WriteStr(QStringLiteral("A"), QString());
    root.SetCustomIncludedStyle({});
    EXPECT_FALSE(root.IsEmptyStructure());
}

// -------------------------------------------------------------------- parsing

TEST(KnotParse, ParametersAndFlags)
{
    // HasValue and Value must be read together, since a flag and an empty value both give an empty
    // string. An equals sign with nothing after it still makes a flag, while a pair of quotes
    // makes a value. Apostrophes do not quote: they stay part of the value.
    struct Case {
        QString Text;
        QString Name;
        bool HasValue;
        QString Value;
    } cases[] = {
        {"<a x=1/>", "x", true, "1"},
        {"<a x/>", "x", false, ""},
        {"<a x=/>", "x", false, ""},
        {"<a x=\"\"/>", "x", true, ""},
        {"<a x='1'/>", "x", true, "'1'"},
        {"<a\tx=\"1 2\"\r\n y=3>v</a>", "x", true, "1 2"},
        {"<a x=\"a\"\"b\"/>", "x", true, "a\"b"},
        {"<a x=a&amp;b&#x41;/>", "x", true, "a&bA"},
        {"<a y x >", "x", false, ""}, // (invalid, but read up to the fault)
    };
    for (const Case &c : cases) {
        auto knot = Parse(c.Text);
        const TKnotParam *p = knot->FindParam(c.Name);
        // An assertion that ends the test is needed here, as the pointer is used in the next
        // checks.
        ASSERT_NE(p, nullptr) << c.Text.toStdString();
        EXPECT_EQ(p->HasValue(), c.HasValue) << c.Text.toStdString();
        EXPECT_EQ(p->StringValue(), c.Value) << c.Text.toStdString();
    }
    // A blank before ">" names no parameter.
    auto knot = Parse(QStringLiteral("<a x=\"1\" ></a>"));
    EXPECT_FALSE(knot->InvalidStructure());
    // Equal ends of the list mean that there is at most one parameter, so the blank has not added
    // a nameless second one.
    EXPECT_EQ(knot->FirstParam(), knot->LastParam());
}

TEST(KnotParse, ValidAndInvalidTexts)
{
    // The rules are not symmetrical. A blank is allowed before the name in a tag, as in "</ a>",
    // but not after the name in a closing tag, as in "</a >". Text after a root closed by its own
    // tag is ignored, whereas text after a self-closed root is an error. Comments and processing
    // instructions are skipped around and inside the root, but they do not replace it.
    struct Case {
        QString Text;
        bool Valid;
    } cases[] = {
        {"", false},
        {"  \r\n\t", false},
        {"<!-- only a comment -->", false},
        {"x<a/>", false},
        {"<a></b>", false},
        {"<a>", false},
        {"<a/>junk", false},
        {"<a/><b/>", false},
        {"<>", false},
        {"< >", false},
        {"<<a/>", false},
        {"<a x=\"1/>", false},
        {"<a/ x>", false},
        {"<a></a >", false},
        {"<a></ab>", false},
        {"<a><b></a>", false},
        {"<a>", false},
        {"<a/>", true},
        {"< a />", true},
        {"<a></ a>", true},
        {"<a>\r\n</a>", true},
        {"<?xml version=\"1.0\"?>\r\n<!-- c --><a><?pi?><b/><!--x--></a><!-- end -->\r\n", true},
        {"<a></a>trailing text", true},
        {"<a><b></b>ignored<c/></a>", true},
        {"<a x=\"/>\"/>", true},
    };
    for (const Case &c : cases) {
        auto knot = Parse(c.Text);
        EXPECT_EQ(!knot->InvalidStructure(), c.Valid) << c.Text.toStdString();
    }
    // Text after a closing tag is not a value.
    auto knot = Parse(QStringLiteral("<a><b></b>ignored<c/></a>"));
    // The first child's closing tag comes before the text, so the word is dropped, and parsing
    // goes on to find the next child.
    EXPECT_TRUE(knot->KnotValue().isEmpty());
    EXPECT_EQ(knot->LastKnot()->Name(), QStringLiteral("c"));
}

TEST(KnotParse, EmptyIsValidOnlyWithItsStyle)
{
    EXPECT_TRUE(Parse(QString())->InvalidStructure());
    // A comment between blanks counts as empty in the same way as no text at all, and the style
    // then makes it valid without giving the knot a name.
    auto knot = Parse(QStringLiteral(" <!-- c --> "), nsEmptyIsValid);
    EXPECT_FALSE(knot->InvalidStructure());
    EXPECT_TRUE(knot->Name().isEmpty());
}

TEST(KnotParse, InvalidTextKeepsWhatWasRead)
{
    // Neither b nor r is closed. The error is only reported through the flag: the elements and
    // parameters read before the end of the text stay in the tree for the caller.
    auto knot = Parse(QStringLiteral("<r><a x=1/><b y=2>"));
    EXPECT_TRUE(knot->InvalidStructure());
    EXPECT_EQ(knot->Name(), QStringLiteral("r"));
    EXPECT_EQ(knot->FindKnot(QStringLiteral("a"))->ReadStr(QStringLiteral("x")),
              QStringLiteral("1"));
    EXPECT_EQ(knot->FindKnot(QStringLiteral("b"))->ReadStr(QStringLiteral("y")),
              QStringLiteral("2"));
    // Parsing again starts afresh.
    knot->SetAsText(QStringLiteral("<s/>"));
    // The flag describes the last text only, and the children of the former tree are gone.
    EXPECT_FALSE(knot->InvalidStructure());
    EXPECT_EQ(knot->FirstKnot(), nullptr);
}

TEST(KnotParse, DeepNestingNeedsNoStack)
{
    // Deep enough to exhaust a usual call stack if parsing, writing, style changes or freeing went
    // down the tree by recursion.
    const int depth = 100000;
    QString text;
    // Each level takes seven characters, three for the opening tag and four for the closing one.
    text.reserve(depth * 7);
    for (int i = 0; i < depth; ++i)
        text += QStringLiteral("<a>");
    for (int i = 0; i < depth; ++i)
        text += QStringLiteral("</a>");
    // Without indents and line ends the output can match the input. It also keeps the size
    // bearable: with one tab for each level on each line, this depth would need close to ten
    // billion tabs.
    auto knot = Parse(text, nsNoIndents | nsNoReturns);
    ASSERT_FALSE(knot->InvalidStructure());
    // The root itself is the first level, and the loop adds one for each first child until there
    // is none.
    int levels = 1;
    for (const TKnot *k = knot.get(); (k = k->FirstKnot());)
        ++levels;
    EXPECT_EQ(levels, depth);
    EXPECT_TRUE(knot->IsEmptyStructure());
    QString expected = text;
    // The innermost element has no content and is written self-closed. Its opening tag starts at
    // 299997, the last three of the 300000 opening characters, and the seven characters of
    // "<a></a>" from there become "<a/>".
    expected.replace(depth * 3 - 3, 7, QStringLiteral("<a/>"));
    EXPECT_EQ(knot->AsText(), expected + CRLF);
    knot->SetTreeStyle({}); // visits every level
    // Clears the tree by an explicit call, so that freeing the levels is tried here as well as in
    // the destructor.
    knot->Clear();

    // Unclosed: invalid, and freeing the partial tree is fine too.
    text.truncate(depth * 3);
    EXPECT_TRUE(Parse(text)->InvalidStructure());
}

// ----------------------------------------------------------------- escaping

TEST(KnotEscaping, StringToXmlString)
{
    // The flag that comes back is only part of the decision on cover quotes. With full encoding
    // "a/b" gives false, and with simple encoding so does a tab, yet the knot writer still quotes
    // both values. Control characters 1 to 31 become references in full encoding, but the zero
    // character is passed through as it is.
    struct Case {
        QString Input;
        bool Simple;
        QString Expected;
        bool NeedCoverQuotes;
    } cases[] = {
        {"a b", false, "a b", true},
        {"\t\n\r", false, "&#9;&#10;&#13;", false},
        {QString(QChar(1)) + QChar(31), false, "&#1;&#31;", false},
        {"\"&<>'", false, "&quot;&amp;&lt;&gt;'", false},
        {QString(QChar(0)), false, QString(QChar(0)), false},
        {"a/b", false, "a/b", false},
        {"a\"b", true, "a\"\"b", true},
        {"a<b&c", true, "a<b&c", false},
        {"a/b", true, "a/b", true},
        {"a>b", true, "a>b", true},
        {"a\nb", true, "a\nb", true},
        {"a\rb", true, "a\rb", true},
        {"a b", true, "a b", true},
        {"a\tb", true, "a\tb", false},
    };
    for (const Case &c : cases) {
        // Starts as the opposite of the expected answer, so a call that leaves the variable
        // untouched fails the check in either case.
        bool need = !c.NeedCoverQuotes;
        EXPECT_EQ(TXmlCodeWriter::StringToXmlString(c.Input, c.Simple, need), c.Expected);
        EXPECT_EQ(need, c.NeedCoverQuotes) << c.Input.toStdString();
    }
}

TEST(KnotEscaping, XmlStringToString)
{
    struct Case {
        QString Input;
        // Bounds the quote characters to be joined: -1 sets no bound and 0 leaves them alone. It
        // counts characters and not pairs. With four quotes in the input, 2 joins one pair and
        // leaves three, while 1 is not enough for a pair and leaves all four.
        int Quotes;
        // With -1 every entity that can be read is decoded, and with 0 none is. A reference that
        // cannot be read stays as text, for instance 65536, which is one more than a single QChar
        // can hold.
        int Amps;
        QString Expected;
    } cases[] = {
        {"a&amp;b", -1, -1, "a&b"},
        {"&lt;&gt;&quot;&amp;", -1, -1, "<>\"&"},
        {"&#65;&#x42;&#0066;", -1, -1, "ABB"},
        {"&#65536;&#-1;&#;&;&foo;&amp", -1, -1, "&#65536;&#-1;&#;&;&foo;&amp"},
        {"&&amp;", -1, -1, "&&"},
        {"a&amp;b", 0, 0, "a&amp;b"},
        {"a\"\"b", -1, -1, "a\"b"},
        {"\"\"\"\"", -1, 0, "\"\""},
        {"\"\"\"\"", 2, 0, "\"\"\""}, // one pair, from the end
        {"\"\"\"\"", 1, 0, "\"\"\"\""},
        {"\"\"\"\"", 0, 0, "\"\"\"\""},
        {"\"\"\"", -1, 0, "\"\""},
        {"&quot;&quot;", -1, -1, "\"\""}, // entities are decoded after the quotes
    };
    for (const Case &c : cases)
        EXPECT_EQ(TXmlCodeWriter::XmlStringToString(c.Input, c.Quotes, c.Amps), c.Expected)
            << c.Input.toStdString();
}

TEST(KnotEscaping, Html)
{
    // Differs from the XML form in two ways: the apostrophe is encoded, and LF and CR stay as they
    // are, while a tab still becomes a reference.
    EXPECT_EQ(
        THtmlCodeWriter::StringToHtmlString(QString(QStringLiteral("a'b\"c&<>\t\n\r") + QChar(1))),
        QStringLiteral("a&#39;b&quot;c&amp;&lt;&gt;&#9;\n\r&#1;"));
    THtmlCodeWriter writer;
    // Empty content must not leave an empty line behind, so the list of lines stays empty.
    writer.WriteContent(QString());
    EXPECT_TRUE(writer.Strings().isEmpty());
    // At level one the HTML writer indents by a single tab without further setup, unlike the base
    // writer in the next test.
    writer.LevelInc();
    writer.WriteContent(QStringLiteral("<b>"));
    EXPECT_EQ(writer.Text(), QStringLiteral("\t&lt;b&gt;\r\n"));
}

TEST(CodeWriter, IndentsReturnsAndFormat)
{
    // The settings are changed midway on purpose: each one acts on what is written afterwards, and
    // lines that are already finished stay as they were.
    TCodeWriter writer;
    writer.Write(QStringLiteral("a"));
    writer.LevelInc();
    writer.Writeln();
    writer.Write(QStringLiteral("b")); // base writer: no indent characters
    // The level has been one since LevelInc, but it shows only now: one level times two characters
    // gives the two blanks before x.
    writer.SetIndentCharCount(2);
    writer.Writeln();
    writer.Write(QStringLiteral("%1=%2"), QStringLiteral("x"), QStringLiteral("1"));
    // With returns off, Writeln starts no new line, so the semicolon lands behind "x=1". The empty
    // Write in between adds nothing.
    writer.SetUseReturns(false);
    writer.Writeln();
    writer.Write(QString());
    writer.Write(QStringLiteral(";"));
    writer.SetUseReturns(true);
    // The level is still one, so without this the last line would be indented like the one before.
    writer.SetUseIndents(false);
    writer.Writeln();
    writer.Write(QStringLiteral("c"));
    EXPECT_EQ(writer.Strings(), QStringList({"a", "b", "  x=1;", "c"}));
}

// ---------------------------------------------------------------- parameters

TEST(KnotParams, WritingTheSameNameTwice)
{
    // Writing appends without looking for the name, so the knot now holds two parameters A, and a
    // lookup gives the first. Callers who expect the last value need nsAllowRewriteParams.
    TKnot knot(QStringLiteral("k"));
    knot.WriteStr(QStringLiteral("A"), QStringLiteral("1"));
    knot.WriteStr(QStringLiteral("A"), QStringLiteral("2"));
    EXPECT_NE(knot.FirstParam(), knot.LastParam());
    EXPECT_EQ(knot.ReadStr(QStringLiteral("A")), QStringLiteral("1"));

    TKnot rewrite(QStringLiteral("k"));
    // With this style the second write replaces the text of the existing parameter, and the list
    // stays at one entry.
    rewrite.SetTreeStyle(nsAllowRewriteParams);
    rewrite.WriteStr(QStringLiteral("A"), QStringLiteral("1"));
    rewrite.WriteStr(QStringLiteral("A"), QStringLiteral("2"));
    EXPECT_EQ(rewrite.FirstParam(), rewrite.LastParam());
    EXPECT_EQ(rewrite.ReadStr(QStringLiteral("A")), QStringLiteral("2"));
}

TEST(KnotParams, LookupTellsApartNamesWithTheSameHash)
{
    TKnot knot(QStringLiteral("k"));
    // The two names differ only in their last character and share a hash. The hash can therefore
    // only rule names out, and a match must be confirmed by comparing the text.
    knot.WriteStr(QStringLiteral("LongName_1"), QStringLiteral("1"));
    knot.WriteStr(QStringLiteral("LongName_2"), QStringLiteral("2"));
    EXPECT_EQ(knot.FirstParam()->NameHash(), knot.LastParam()->NameHash());
    EXPECT_EQ(knot.ReadStr(QStringLiteral("LongName_2")), QStringLiteral("2"));
    // The lookup respects case, so the lower-case name is unknown and the default comes back.
    EXPECT_EQ(knot.ReadStr(QStringLiteral("longname_2"), QStringLiteral("d")), QStringLiteral("d"));
    // The variable starts with a text to show that a failed search empties it instead of leaving
    // the former value.
    QString value = QStringLiteral("old");
    EXPECT_FALSE(knot.FoundValue(QStringLiteral("Other"), value));
    EXPECT_TRUE(value.isEmpty());
    EXPECT_TRUE(knot.FoundValue(QStringLiteral("LongName_1"), value));
    EXPECT_EQ(value, QStringLiteral("1"));

    delete knot.FirstParam(); // unlinks itself
    // One parameter is left, so both ends of the list must have been set to it.
    EXPECT_EQ(knot.FirstParam(), knot.LastParam());
    EXPECT_FALSE(knot.HasParam(QStringLiteral("LongName_1")));
    knot.ClearParams();
    EXPECT_EQ(knot.FirstParam(), nullptr);
}

TEST(KnotParams, DistinctNamesAreFoundInAnyOrderUntilTheParametersChange)
{
    TKnot knot(QStringLiteral("k"));
    // The names differ in length, in ends or only in the last character, and one is empty, so that
    // a shortcut by length or hash is put to the test.
    const QStringList names = {QStringLiteral("ID"),   QStringLiteral("Name"),
                               QStringLiteral("Date"), QStringLiteral("Time"),
                               QStringLiteral("LongName_1"), QStringLiteral("LongName_2"),
                               QString()};
    for (const QString &name : names)
        knot.WriteStr(name, name + u'!');
    // The caller states that no two names are equal, which permits a search to go on from where
    // the last one stopped instead of starting at the front. The order of the lookups must not
    // change their results.
    knot.NoteDistinctParamNames();
    // In written order, backwards, each twice, and names that are not there
    // (also of a present name's length and ends).
    for (int pass = 0; pass < 2; ++pass)
        for (qsizetype i = 0; i < names.size(); ++i) {
            // The first pass asks in list order and the second in reverse, so the wanted parameter
            // lies once just after and once just before the last one found.
            const QString &name = pass == 0 ? names[i] : names[names.size() - 1 - i];
            EXPECT_EQ(knot.ReadStr(name), name + u'!');
            EXPECT_EQ(knot.ReadStr(name), name + u'!');
        }
    // A missing name must end the search after one round. The names are close to present ones:
    // "Dxte" has the length and ends of "Date", "id" differs in case only, and "Names" is longer
    // by one letter.
    for (const QString &missing : {QStringLiteral("Dxte"), QStringLiteral("id"),
                                   QStringLiteral("Names"), QStringLiteral("LongName_3")})
        EXPECT_EQ(knot.FindParam(missing), nullptr) << missing.toStdString();

    // A second parameter of a name: the first is found again, wherever the
    // last search stopped.
    EXPECT_EQ(knot.ReadStr(QStringLiteral("Time")), QStringLiteral("Time!"));
    // The last hit was Time, which stands after the first Date and before this new one. A search
    // that went on from there would find "second", so adding a parameter has to end the reliance
    // on distinct names.
    knot.WriteStr(QStringLiteral("Date"), QStringLiteral("second"));
    EXPECT_EQ(knot.ReadStr(QStringLiteral("Date")), QStringLiteral("Date!"));
    // Renamed and removed parameters are looked up by their present names.
    knot.NoteDistinctParamNames();
    EXPECT_EQ(knot.ReadStr(QStringLiteral("Name")), QStringLiteral("Name!"));
    // The former ID now comes before the original Name and carries the same name, so its value is
    // the one to be found.
    knot.FirstParam()->SetName(QStringLiteral("Name"));
    EXPECT_EQ(knot.ReadStr(QStringLiteral("Name")), QStringLiteral("ID!"));
    knot.NoteDistinctParamNames();
    EXPECT_EQ(knot.ReadStr(QStringLiteral("Time")), QStringLiteral("Time!"));
    // This is the parameter where the last search stopped. Any remembered position must be dropped
    // with it, or the next lookup would start from freed memory.
    delete knot.FindParam(QStringLiteral("Time"));
    EXPECT_EQ(knot.FindParam(QStringLiteral("Time")), nullptr);
    EXPECT_EQ(knot.ReadStr(QStringLiteral("LongName_1")), QStringLiteral("LongName_1!"));
    // The same holds for clearing: the lookup afterwards has to find an empty list and not a
    // remembered parameter.
    knot.ClearParams();
    EXPECT_EQ(knot.FindParam(QStringLiteral("ID")), nullptr);
}

TEST(KnotParams, ReadBoolIntFloat)
{
    TKnot knot(QStringLiteral("k"));
    knot.WriteBool(QStringLiteral("T"), true);
    knot.WriteBool(QStringLiteral("F"), false);
    // The text is neither of the two that WriteBool produces, and ReadBool does not guess: it
    // returns whichever default it is given.
    knot.WriteStr(QStringLiteral("Y"), QStringLiteral("yes"));
    EXPECT_TRUE(knot.ReadBool(QStringLiteral("T"), false));
    EXPECT_FALSE(knot.ReadBool(QStringLiteral("F"), true));
    EXPECT_TRUE(knot.ReadBool(QStringLiteral("Y"), true));
    EXPECT_FALSE(knot.ReadBool(QStringLiteral("Y"), false));
    EXPECT_TRUE(knot.ReadBool(QStringLiteral("Missing"), true));

    struct IntCase {
        QString Text;
        // The range applies only when Min is less than Max, so 0 to 0 and 5 to 5 set no limit and
        // 100 passes. Both ends belong to the range. A number outside it gives the default and is
        // not moved to the nearest end: 11 in 1 to 10 gives 7, not 10.
        int Default, Min, Max, Expected;
    } ints[] = {
        {"5", 0, 0, 0, 5},
        {"-3", 0, 0, 0, -3},
        {"11", 7, 1, 10, 7},
        {"10", 7, 1, 10, 10},
        {"100", 7, 0, 0, 100},
        {"100", 7, 5, 5, 100},
        {"x", 9, 0, 0, 9},
        {"", 9, 0, 0, 9},
        {"1.5", 9, 0, 0, 9},
        {"2147483648", 1, 0, 0, 1},
        {"-2147483648", 1, 0, 0, INT_MIN},
        {"$1F", 0, 0, 0, 31},
        {"000000009", 0, 0, 0, 9},
        {"999999999", 0, 0, 0, 999999999},
        {"1234567890", 0, 0, 0, 1234567890},
        {" 12 ", 0, 0, 0, 12},
        {"+7", 0, 0, 0, 7},
        {"12a", 9, 0, 0, 9},
    };
    for (const IntCase &c : ints) {
        // The text is made part of the name so that each case has its own parameter. Under one
        // shared name, ReadInt would keep finding the first case.
        knot.WriteStr(QStringLiteral("i:") + c.Text, c.Text);
        EXPECT_EQ(knot.ReadInt(QStringLiteral("i:") + c.Text, c.Default, c.Min, c.Max), c.Expected)
            << c.Text.toStdString();
    }
    EXPECT_EQ(knot.ReadInt(QStringLiteral("Missing"), 4), 4);

    // A comma is taken for the decimal point, but thousands separators are not supported:
    // "1.234,5" and "1 000" give the default. So do "inf" and numbers too large for a double.
    struct FloatCase {
        QString Text;
        double Default, Min, Max, Expected;
    } floats[] = {
        {"1,5", 0, 0, 0, 1.5},      {"1.234,5", 9, 0, 0, 9}, {"1,5,5", 9, 0, 0, 9},
        {"-2.5e3", 0, 0, 0, -2500}, {"abc", 9, 0, 0, 9},     {"", 9, 0, 0, 9},
        {"11", 9, 1, 10, 9},        {"10", 9, 1, 10, 10},    {"1 000", 9, 0, 0, 9},
        {"inf", 9, 0, 0, 9},        {".5", 0, 0, 0, 0.5},    {"1e999", 9, 0, 0, 9},
    };
    for (const FloatCase &c : floats) {
        knot.WriteStr(QStringLiteral("f:") + c.Text, c.Text);
        EXPECT_DOUBLE_EQ(knot.ReadFloat(QStringLiteral("f:") + c.Text, c.Default, c.Min, c.Max),
                         c.Expected)
            << c.Text.toStdString();
    }
}

// Decimals of every length and point read to the very double the C library
// reads, the sign of zero too; a comma reads as the point.
TEST(KnotParams, DecimalsReadExactly)
{
    // A fixed seed gives the same texts on every run, so a failure can be repeated.
    quint32 seed = 7;
    auto next = [&seed](quint32 AMax) {
        seed = seed * 1103515245u + 12345u;
        // The lowest bits of such a generator repeat after short periods, so eight of them are
        // dropped before the remainder is taken.
        return (seed >> 8) % AMax;
    };
    for (int n = 0; n < 20000; ++n) {
        std::string ascii = next(3) == 0 ? "-" : "";
        const quint32 digits = 1 + next(18);
        // With three digits the value runs from 0 to 4. Only 1 and 2 place a point, because the
        // loop refuses one before the first digit and never reaches 3 or 4.
        const quint32 point = next(digits + 2); // past the digits: none
        for (quint32 d = 0; d < digits; ++d) {
            if (d == point && d > 0)
                ascii += '.';
            // Zeros are made more frequent than one in ten, so that leading and trailing zeros and
            // plain zero come up often.
            ascii += char('0' + (next(4) == 0 ? 0 : next(10)));
        }
        QString text = QString::fromLatin1(ascii);
        // Only the knot's text gets the comma. The C library reads the other string, which keeps
        // its point, since strtod expects the decimal mark of the current C locale.
        if (next(2) == 0)
            text.replace(u'.', u',');
        const double expected = std::strtod(ascii.c_str(), nullptr);
        const double read = TKnot::FloatFromText(text, -1);
        // Exact equality is intended here: a result off by the last bit is already a failure.
        ASSERT_EQ(read, expected) << ascii;
        // Zero and minus zero compare as equal, so the sign needs a check of its own.
        ASSERT_EQ(std::signbit(read), std::signbit(expected)) << ascii;
    }
}

TEST(KnotParams, WriteFloatText)
{
    // Numbers are written with up to 15 significant digits, which turns 0.1 + 0.2 into 0.3. The
    // plain form holds for 15 digits before the point and down to 0.0001; 1e15 and 0.00001 already
    // take an exponent, without a plus sign or padding zeros.
    struct Case {
        double Value;
        QString Expected;
    } cases[] = {
        {0, "0"},
        {1.5, "1.5"},
        {-2, "-2"},
        {100, "100"},
        {0.1, "0.1"},
        {0.1 + 0.2, "0.3"},
        {1.0 / 3, "0.333333333333333"},
        {123456789012345.0, "123456789012345"},
        {1e15, "1E15"},
        {2.5e20, "2.5E20"},
        {0.0001, "0.0001"},
        {0.00001, "1E-5"},
        {1.5e-6, "1.5E-6"},
        {-1e-20, "-1E-20"},
    };
    for (const Case &c : cases) {
        TKnot knot(QStringLiteral("k"));
        knot.WriteFloat(QStringLiteral("V"), c.Value);
        EXPECT_EQ(knot.ReadStr(QStringLiteral("V")), c.Expected);
        // Rounding to 15 digits shifts a value by at most five parts in 10 to the 15th, so this
        // tolerance is enough. For zero it is zero as well, and the value must come back exactly.
        EXPECT_NEAR(knot.ReadFloat(QStringLiteral("V"), -99), c.Value, std::abs(c.Value) * 1e-14);
    }
}

TEST(KnotParams, DatesAndTimes)
{
    TKnot knot(QStringLiteral("k"));
    // The whole part counts days and the fraction is the time of day, so one number serves for
    // both the date and the time parameters.
    const double moment = EncodeDate(2024, 3, 5) + EncodeTime(7, 8, 9);
    knot.WriteDate(QStringLiteral("D"), moment);
    knot.WriteTime(QStringLiteral("T"), moment, true);
    // The last argument decides about the seconds. Without them the 9 seconds are cut from the
    // text.
    knot.WriteTime(QStringLiteral("S"), moment, false);
    knot.WriteStr(QStringLiteral("DT"), QStringLiteral("2024.03.05 7:08"));
    // The form is right but the day does not exist. Such a date gives the default, just as an
    // empty or missing parameter does, and does not roll over into March.
    knot.WriteStr(QStringLiteral("Bad"), QStringLiteral("2024.02.30"));
    knot.WriteStr(QStringLiteral("Empty"), QString());
    EXPECT_EQ(knot.ReadStr(QStringLiteral("D")), QStringLiteral("2024.03.05"));
    EXPECT_EQ(knot.ReadStr(QStringLiteral("T")), QStringLiteral("07:08:09"));
    EXPECT_EQ(knot.ReadStr(QStringLiteral("S")), QStringLiteral("07:08"));
    EXPECT_DOUBLE_EQ(knot.ReadDate(QStringLiteral("D"), -1), EncodeDate(2024, 3, 5));
    EXPECT_DOUBLE_EQ(knot.ReadDateTime(QStringLiteral("DT"), -1),
                     EncodeDate(2024, 3, 5) + EncodeTime(7, 8));
    EXPECT_DOUBLE_EQ(knot.ReadDate(QStringLiteral("Bad"), -1), -1);
    EXPECT_DOUBLE_EQ(knot.ReadDate(QStringLiteral("Empty"), -1), -1);
    EXPECT_DOUBLE_EQ(knot.ReadDate(QStringLiteral("Missing"), -1), -1);
}

TEST(KnotParams, DatesAndTimesAtTheEdgesOfTheirFields)
{
    TKnot knot(QStringLiteral("k"));
    // The cases take the first and the last year with four digits, the day on which the count is
    // zero, and numbers of one digit, which need padding zeros.
    const struct {
        double Value;
        const char *Date, *Time;
    } cases[] = {
        {EncodeDate(1, 1, 1), "0001.01.01", "00:00:00"},
        {EncodeDate(9999, 12, 31) + EncodeTime(23, 59, 59), "9999.12.31", "23:59:59"},
        {EncodeDate(1899, 12, 30) + EncodeTime(12, 0, 0), "1899.12.30", "12:00:00"},
        {EncodeDate(2026, 10, 9) + EncodeTime(0, 5, 7), "2026.10.09", "00:05:07"},
    };
    for (const auto &c : cases) {
        // Without this the next WriteDate would add a second D, and ReadStr would go on returning
        // the first case.
        knot.ClearParams();
        knot.WriteDate(QStringLiteral("D"), c.Value);
        knot.WriteTime(QStringLiteral("T"), c.Value, true);
        EXPECT_EQ(knot.ReadStr(QStringLiteral("D")), QLatin1String(c.Date));
        EXPECT_EQ(knot.ReadStr(QStringLiteral("T")), QLatin1String(c.Time));
    }
}

// A line written straight gives what the knot's writer gives for a knot
// holding the same parameters, at every level and for every kind of value.
TEST(KnotLineWriter, WritesTheTextOfTheKnotWriter)
{
    // Holds the characters that the two writers might encode differently: quotes, entities,
    // control characters at both ends of their range, a pair of surrogates and a single one
    // without its partner.
    const QString texts[] = {
        QString(),
        QStringLiteral("plain"),
        QStringLiteral("two words"),
        QStringLiteral("Поздний заезд, ёлка"),
        QStringLiteral("quote \" amp & lt < gt > apos '"),
        QStringLiteral("tab\tCR\rLF\nend/>"),
        QString(QChar(1)) + QChar(31) + QChar(127) + QStringLiteral("€ 😀"),
        QStringLiteral("&amp; &#13; \"\""),
        QString(QChar(0xD800)) + QStringLiteral("lone surrogate"),
    };
    // The smallest 64-bit number is built by subtraction, because its digits without the sign do
    // not fit the type of the literal.
    const qint64 ints[] = {0, 1, -1, 42, -2147483648LL, 2147483647LL, -9223372036854775807LL - 1,
                           9223372036854775807LL};
    const double floats[] = {0, -0.0, 2.5, -4235.5, 1.0 / 3, 1e15, -1.5e-7, 123456789.0001,
                             0.1 + 0.2, 1e300, std::numeric_limits<double>::infinity()};
    // Includes days outside the years 1 to 9999 and times close to a change of second: 0.99999999
    // is less than a thousandth of a second before midnight. No text is expected for them here,
    // only that both writers agree.
    const double moments[] = {0,
                              -1.75,
                              EncodeDate(2024, 3, 5) + EncodeTime(7, 8, 9),
                              EncodeDate(1, 1, 1),
                              EncodeDate(9999, 12, 31) + EncodeTime(23, 59, 59),
                              EncodeDate(9999, 12, 31) + 2,
                              -700000.5,
                              4.5 + 1e-9,
                              0.99999999};
    for (int level = 0; level < 3; ++level) {
        TKnot knot(QStringLiteral("Orders.Add"));
        QString line;
        TKnotParamWriter toKnot(knot);
        // Builds the element directly in the string, with the level as the number of tabs in
        // front, and needs no knot of its own.
        TKnotLineWriter toLine(line, level, knot.Name());
        // Both writers get exactly the same calls through their common base, so any difference in
        // the text comes from the writers.
        for (TParamWriter *out : {static_cast<TParamWriter *>(&toKnot),
                                  static_cast<TParamWriter *>(&toLine)}) {
            // The count starts again for each writer, so both use the names P0, P1 and so on for
            // the same values.
            int n = 0;
            auto name = [&n] { return QStringLiteral("P%1").arg(n++); };
            for (const QString &text : texts)
                out->WriteStr(name(), text);
            for (qint64 value : ints)
                out->WriteInt(name(), value);
            out->WriteBool(name(), true);
            out->WriteBool(name(), false);
            for (double value : floats)
                out->WriteFloat(name(), value);
            for (double value : moments) {
                out->WriteDate(name(), value);
                out->WriteTime(name(), value, true);
                out->WriteTime(name(), value, false);
            }
        }
        // Finishes the element with its closing mark and line end. The string is not a complete
        // line before this call.
        toLine.EndClosed();
        // The same knot at that level: under one or two owners.
        std::unique_ptr<TKnot> top;
        const TKnot *written = &knot;
        if (level > 0) {
            top = std::make_unique<TKnot>(QStringLiteral("Transaction"));
            // At level two the element needs two owners, so a knot is put in between. At level one
            // the top knot itself is the owner.
            TKnot *parent = level > 1 ? top->AddKnot(QStringLiteral("Inner")) : top.get();
            TKnot *child = parent->AddKnot(knot.Name());
            // The parameters are copied in list order as their stored texts, so the numbers and
            // dates are not formatted a second time.
            for (TKnotParam *p = knot.FirstParam(); p; p = p->Next())
                child->WriteStr(p->Name(), p->StringValue());
            written = top.get();
        }
        const QString whole = written->AsText();
        // The search finds the opening bracket, and going back by the level takes in the tabs
        // before it. If nothing is found, the result is below zero, and the assertion stops the
        // test.
        const qsizetype at = whole.indexOf(QStringLiteral("<Orders.Add")) - level;
        ASSERT_GE(at, 0);
        EXPECT_EQ(whole.mid(at, line.size()), line) << level;
        // Without owners the element is the whole document, so the text must have nothing before
        // or after the line.
        if (level == 0) {
            EXPECT_EQ(whole, line);
        }
    }
    // The opening of an element with children.
    TKnot root(QStringLiteral("Transaction"));
    root.WriteStr(QStringLiteral("ID"), QStringLiteral("A \"B\""));
    // A child is needed, since without one the root would be written self-closed and the opening
    // form could not be compared.
    root.AddKnot(QStringLiteral("X"));
    QString open;
    TKnotLineWriter line(open, 0, root.Name());
    line.WriteStr(QStringLiteral("ID"), QStringLiteral("A \"B\""));
    line.EndOpen();
    EXPECT_TRUE(root.AsText().startsWith(open));
    // What follows the opening must be just the child and the closing tag. The remainder starts
    // with the child's tab, so the line end belongs to EndOpen.
    EXPECT_EQ(root.AsText().mid(open.size()), QStringLiteral("\t<X/>\r\n</Transaction>\r\n"));
}

// Days from year 1 to 9999 and some beyond: the date text is the calendar's.
TEST(KnotParams, DateTextFollowsTheCalendar)
{
    // Day zero of the count. From here 0001.01.01 is day -693593 and 9999.12.31 is day 2958465, so
    // the loop starts seven days before the one and ends five days after the other.
    const QDate origin(1899, 12, 30);
    TKnot knot(QStringLiteral("k"));
    // Every 11th day (all months, weekdays and leap rules come by), and
    // every day at the ends of the range.
    for (qint64 day = -693600; day <= 2958470;
         day += day < -693580 || day > 2958455 || (day > -400 && day < 400) ? 1 : 11) {
        knot.ClearParams();
        // A quarter of the day in: before the origin the fraction counts
        // away from it.
        knot.WriteDate(QStringLiteral("D"), double(day) + (day < 0 ? -0.25 : 0.25));
        const QDate date = origin.addDays(day);
        // Before year 1 there is no agreed text, so the written one is compared with itself and
        // only the call is exercised. After 9999 the comparison is real: the width of four is a
        // minimum, and the year 10000 takes five digits.
        const QString expected =
            date.year() >= 1 ? QStringLiteral("%1.%2.%3")
                                   .arg(date.year(), 4, 10, QLatin1Char('0'))
                                   .arg(date.month(), 2, 10, QLatin1Char('0'))
                                   .arg(date.day(), 2, 10, QLatin1Char('0'))
                             : knot.ReadStr(QStringLiteral("D"));
        ASSERT_EQ(knot.ReadStr(QStringLiteral("D")), expected) << day;
    }
}

TEST(KnotParams, ExtractDateTime)
{
    const double d = EncodeDate(2024, 3, 5);
    // The separators are free: points, dashes and a T are accepted, and seconds may even follow
    // other words, as in "07:08 at 9". The lengths of the fields are not: a day or a second with
    // three digits makes the whole text invalid.
    struct Case {
        QString Text;
        // State which parts are wanted. A part that is wanted but absent gives the default, a part
        // that is present but not wanted is left out of the result, and wanting neither gives the
        // default for any of these texts.
        bool Date, Time;
        // The default of -1 marks failure in this table, as none of the valid cases yields that
        // number.
        double Expected;
    } cases[] = {
        {"2024.03.05 7:08", true, true, d + EncodeTime(7, 8)},
        {"2024-3-5T10:20:30", true, true, d + EncodeTime(10, 20, 30)},
        {"2024.03.05", true, false, d},
        {"2024.03.05 7:08", true, false, d},
        {"2024.03.05", true, true, -1},
        {"2024.02.30", true, false, -1},
        {"0.03.05", true, false, -1},
        {"99999999999.1.1", true, false, -1},
        {"2024.03.056", true, false, -1},
        {"2024.13.05", true, false, -1},
        {"0000.03.05", true, false, -1},
        {"2024.03.05 07:08:09", true, true, d + EncodeTime(7, 8, 9)},
        {"7:08:09", false, true, EncodeTime(7, 8, 9)},
        {"07:08:09", false, true, EncodeTime(7, 8, 9)},
        {"07:08", false, true, EncodeTime(7, 8)},
        {"07:08 at 9", false, true, EncodeTime(7, 8, 9)},
        {"07:08:5", false, true, EncodeTime(7, 8, 5)},
        {"07:08:090", false, true, -1},
        {"07:080", false, true, -1},
        {"24:00", false, true, -1},
        {"12:60", false, true, -1},
        {"12", false, true, -1},
        {"2024.03.05", false, false, -1},
        {"", true, false, -1},
        {"2024.02.29", true, false, EncodeDate(2024, 2, 29)},
        {"2000.02.29", true, false, EncodeDate(2000, 2, 29)},
        {"1900.02.29", true, false, -1},
        {"2023.02.29", true, false, -1},
        {"2023.04.31", true, false, -1},
        {"2023.12.31", true, false, EncodeDate(2023, 12, 31)},
        {"2023.01.00", true, false, -1},
        {"9999.12.31", true, false, EncodeDate(9999, 12, 31)},
    };
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(TKnot::ExtractDateTime(c.Text, -1, c.Date, c.Time), c.Expected)
            << c.Text.toStdString();
}

// ------------------------------------------------------------ tree and state

TEST(KnotTree, PathWithDynamicChildren)
{
    TKnot root(QStringLiteral("Root"));
    // Makes the children of this knot count as a list, so their paths carry an index.
    root.SetDynamicChildren();
    root.AddKnot(QStringLiteral("Item"));
    TKnot *second = root.AddKnot(QStringLiteral("Item"));
    TKnot *sub = second->AddKnot(QStringLiteral("Sub"));
    sub->WriteStr(QStringLiteral("P"), QString());
    EXPECT_EQ(root.Path(), QStringLiteral("Root"));
    // The index starts at one, so the second Item is number 2. Its own child Sub has none, because
    // only the root was given dynamic children.
    EXPECT_EQ(second->Path(), QStringLiteral("Root.Item[2]"));
    EXPECT_EQ(sub->Path(), QStringLiteral("Root.Item[2].Sub"));
    EXPECT_EQ(sub->FirstParam()->Path(), QStringLiteral("Root.Item[2].Sub.P"));
}

TEST(KnotTree, TreeStyleFollowsTheOwner)
{
    TKnot root(QStringLiteral("r"));
    root.SetTreeStyle(nsNoIndents);
    TKnot *child = root.AddKnot(QStringLiteral("c"));
    EXPECT_EQ(child->TreeStyle(), TKnotStyles(nsNoIndents));

    auto other = std::make_unique<TKnot>(QStringLiteral("o"));
    other->SetTreeStyle(nsSimpleEncode);
    TKnot *deep = other->AddKnot(QStringLiteral("d"))->AddKnot(QStringLiteral("e"));
    TKnot *moved = other->FirstKnot();
    // Changes the owner of a whole branch. The branch leaves the tree of the former owner, is
    // appended as the last child of the root, and takes over the root's tree style down to its
    // grandchild.
    moved->SetOwnerKnot(&root);
    EXPECT_EQ(root.LastKnot(), moved);
    EXPECT_EQ(deep->TreeStyle(), TKnotStyles(nsNoIndents));

    // The actual style is the tree's style without the excluded part and with the included part:
    // nsNoIndents is taken away, nsNoReturns is added, and only the latter remains.
    child->SetCustomExcludedStyle(nsNoIndents);
    child->SetCustomIncludedStyle(nsNoReturns);
    EXPECT_EQ(child->ActualStyle(), TKnotStyles(nsNoReturns));
}

TEST(KnotTree, ProcessedMarks)
{
    // Knots reached through FindKnot, LastKnot or GetKnot read as processed, so merely looking at
    // one in this way affects a later check for leftovers.
    auto knot = Parse(QStringLiteral("<r a=\"1\"><x/><y/></r>"));
    TKnot *x = knot->FindKnot(QStringLiteral("x"));
    EXPECT_TRUE(x->Processed());
    TKnot *y = knot->LastKnot();
    EXPECT_TRUE(y->Processed());
    EXPECT_EQ(knot->FindKnot(QStringLiteral("X")), nullptr); // case-sensitive
    // Unlike FindKnot, this creates the child when it is missing. The second call finds the one
    // just made and does not add another.
    TKnot *z = knot->GetKnot(QStringLiteral("z"));
    EXPECT_TRUE(z->Processed());
    EXPECT_EQ(knot->GetKnot(QStringLiteral("z")), z);

    // Parameters behave differently from knots: stepping to one with FirstParam leaves it
    // unmarked, while asking for it by name, even just for its presence, marks it.
    EXPECT_FALSE(knot->FirstParam()->Processed());
    EXPECT_TRUE(knot->HasParam(QStringLiteral("a")));
    EXPECT_TRUE(knot->FirstParam()->Processed());

    // Sets one thing of each kind before clearing, to show what survives: the marks, the included
    // style and the name go, and the tree style stays.
    knot->SetTreeStyle(nsNoIndents);
    knot->SetCustomIncludedStyle(nsNoReturns);
    knot->SetProcessed(true);
    knot->Clear();
    EXPECT_EQ(knot->State(), TKnotStates());
    EXPECT_EQ(knot->CustomIncludedStyle(), TKnotStyles());
    EXPECT_EQ(knot->TreeStyle(), TKnotStyles(nsNoIndents)); // stays
    EXPECT_TRUE(knot->Name().isEmpty());
    EXPECT_TRUE(knot->IsEmpty());
}

// -------------------------------------------------------- loading and saving

TEST(KnotLoad, ByteOrderMarksAndCodePages)
{
    // The letters lie outside ASCII, so reading the bytes with the wrong encoding cannot give the
    // same value.
    const QString text = QStringLiteral("<a>жЁ</a>");
    struct Case {
        QByteArray Bytes;
        // Without an encoding the mark at the start of the bytes decides, and bytes without a mark
        // are read as Windows-1251. A given encoding switches this detection off.
        std::optional<QStringConverter::Encoding> Encoding;
        // Says that a mark is present and has to be skipped. Its length follows from the encoding,
        // three bytes for UTF-8, and its content is not looked at, so XYZ is passed over too.
        bool Preamble;
        bool Valid;
    } cases[] = {
        {"\xEF\xBB\xBF" + text.toUtf8(), std::nullopt, false, true},
        {QByteArray("\xFF\xFE", 2) +
             QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2),
         std::nullopt, false, true},
        {"\xE6\xA8", std::nullopt, false, true},                     // Windows-1251 without a mark
        {"XYZ" + text.toUtf8(), QStringConverter::Utf8, true, true}, // skipped, not compared
        {text.toUtf8(), QStringConverter::Utf8, false, true},
        {"\xEF\xBB\xBF" + text.toUtf8(), QStringConverter::Utf8, false, false}, // mark kept
    };
    // Puts the two letters inside an element, since alone they are no valid text. In Windows-1251
    // the bytes E6 and A8 stand for the same two letters as in the other cases.
    cases[2].Bytes = "<a>\xE6\xA8</a>";
    for (const Case &c : cases) {
        TKnot knot;
        knot.LoadFromBuffer(c.Bytes, c.Encoding, c.Preamble);
        EXPECT_EQ(!knot.InvalidStructure(), c.Valid) << c.Bytes.toHex().toStdString();
        // In the last case the mark is kept as a character before the first tag, which makes the
        // text invalid, so there is no value to compare.
        if (c.Valid) {
            EXPECT_EQ(knot.KnotValue(), QStringLiteral("жЁ"));
        }
    }
    TKnot knot;
    // The encoder puts the mark before the text, and the load below has nothing else to recognise
    // the byte order by.
    QStringEncoder toUtf16BE(QStringConverter::Utf16BE, QStringConverter::Flag::WriteBom);
    knot.LoadFromBuffer(toUtf16BE.encode(text));
    EXPECT_EQ(knot.KnotValue(), QStringLiteral("жЁ"));
    // Without a mark these are Windows-1251 bytes. The code page assigns no character to 98, and
    // it comes through as the character with the same number.
    knot.LoadFromBuffer("<a>\x80\x98\xB9\xFF</a>");
    EXPECT_EQ(knot.KnotValue(),
              QString(QChar(0x0402)) + QChar(0x0098) + QChar(0x2116) + QChar(0x044F));
}

TEST(KnotLoad, SaveToStreamAndFile)
{
    TestFolder folder;
    TKnot knot(QStringLiteral("Док"));
    knot.WriteStr(QStringLiteral("A"), QStringLiteral("я"));
    // Taken now because the knot is cleared further down, while the text is still needed for
    // comparison.
    const QString text = knot.AsText();

    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    // The third argument writes the mark in front of the text, and the fourth, used below, clears
    // the knot after saving.
    knot.SaveToStream(buffer, QStringConverter::Utf8, true, false);
    EXPECT_EQ(buffer.data(), "\xEF\xBB\xBF" + text.toUtf8());

    const QString file = folder.file(QStringLiteral("k.xml"));
    knot.SaveToFile(file, QStringConverter::Utf16LE, true);
    TKnot loaded;
    // The encoding is recognised by the mark in the file. The second load names the encoding and
    // has to be told about the mark to skip it.
    loaded.LoadFromFile(file);
    EXPECT_EQ(loaded.AsText(), text);
    loaded.LoadFromFile(file, QStringConverter::Utf16LE, true);
    EXPECT_EQ(loaded.AsText(), text);

    QBuffer cleared;
    cleared.open(QIODevice::WriteOnly);
    // After this the knot has neither name nor content, so nothing may be read from it except to
    // see that it is empty.
    knot.SaveToStream(cleared, QStringConverter::Utf8, false, true);
    EXPECT_EQ(cleared.data(), text.toUtf8());
    EXPECT_TRUE(knot.IsEmpty());
    EXPECT_TRUE(knot.Name().isEmpty());

    QBuffer source(&buffer.buffer());
    source.open(QIODevice::ReadOnly);
    // Steps over the three bytes of the UTF-8 mark. Loading starts at the stream's current
    // position, and with the mark included the text would begin before the first tag and be
    // invalid.
    source.seek(3);
    loaded.LoadFromStream(source, QStringConverter::Utf8);
    EXPECT_EQ(loaded.AsText(), text);
}

TEST(KnotLoad, MissingFileIsReported)
{
    // The message is compared word for word, so the language must be chosen first.
    Localization().SetActiveLanguage(LANG_RUSSIAN);
    TestFolder folder;
    const QString file = folder.file(QStringLiteral("none.xml"));
    TKnot knot;
    try {
        knot.LoadFromFile(file);
        // Reached only if the load returns normally, so a missing error fails the test instead of
        // passing unnoticed.
        FAIL() << "no exception";
    } catch (const Exception &e) {
        // The message contains a no-break space, written as an escape because it cannot be told
        // from a normal blank by eye. The path is appended exactly as it was passed.
        EXPECT_EQ(e.Message(), QStringLiteral("Файл не\u00A0найден: ") + file);
    }
    // A folder exists but cannot be read as a file.
    EXPECT_THROW(knot.LoadFromFile(folder.path()), EFileError);
}

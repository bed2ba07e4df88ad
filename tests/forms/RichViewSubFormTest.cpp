// The formatted-text editor: its stored form (empty and back, formatting and
// pictures kept, damage refused), macros filled in the document (rows of a
// table, counts, link targets, names split by formatting) and the previews.
#include "base/process/cuExceptions.h"
#include "controls/widgets/baShellUtils.h"
#include "documents/unRichEditUtils.h"
#include "engine/tables/unMacros.h"
#include "forms/messaging/unRichViewSubForm.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextTable>
#include <QToolBar>

#include <gtest/gtest.h>

namespace
{

// The tests fill a formatted-text document through HTML or a text cursor, then check what comes
// out as plain text, prepared HTML or the stored source. The stored source is loaded into a second
// editor to prove that it carries the document by itself. For macros, a TMacros object with values
// or rows is passed to ReplaceMacros, which changes the document in place; the row class here is a
// small record source over a list of names. The preview test replaces the shell call with a
// recorder, so no outside program starts.
class RichViewRows : public TMacroRows
{
public:
    explicit RichViewRows(QStringList ANames) : FNames(std::move(ANames)) {}
    // The position FIndex is inherited, only the names belong to this class. With three names the
    // end comes at index 3, and an empty list is at its end from the start.
    bool Eof() override { return FIndex >= FNames.size(); }
    void GetFieldNames(QStringList &ANames, QStringList *ACaptions) override
    {
        TMacroRows::GetFieldNames(ANames, ACaptions);
        // Added after the base call, so the fields common to all row sources stay in the list.
        ANames << QStringLiteral("NAME");
    }
    QString GetValue(const QString &AFieldName) override
    {
        // The bound is checked because a read past the last name would be out of range. Any other
        // field name falls through to the base class.
        if (AFieldName == QLatin1String("NAME") && FIndex < FNames.size())
            return FNames[FIndex];
        return TMacroRows::GetValue(AFieldName);
    }

private:
    QStringList FNames;
};

QTextTable *RichViewFirstTable(QTextDocument *ADocument)
{
    // Looks only at direct children of the root frame, so a table nested in another one is not
    // found. The cast gives null for frames that are not tables.
    for (QTextFrame *frame : ADocument->rootFrame()->childFrames())
        if (auto *table = qobject_cast<QTextTable *>(frame))
            return table;
    return nullptr;
}

} // namespace

TEST(RichViewSubForm, AnEmptySourceIsAnEmptyDocumentAndBack)
{
    TRichViewSubForm editor;
    editor.SetContentSource(QString());
    EXPECT_TRUE(editor.IsEmpty());
    // An empty document is stored as an empty string and not as an encoded blank page, so
    // emptiness survives the trip in both directions.
    EXPECT_EQ(editor.GetContentSource(), QString());
    EXPECT_EQ(editor.GetContentPreparedHTML(), QString());
    // A document with text, formatting and a picture comes back whole.
    QImage image(3, 2, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray png;
    {
        // The inner scope closes the buffer before its bytes are read below.
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
    }
    // The picture travels inside the HTML as a data URI, so neither editor needs a file for it.
    const QString picture = QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64());
    editor.SetHTML(QStringLiteral("<p>Добрый <b>день</b></p><p><img src=\"%1\"></p>").arg(picture));
    const QString source = editor.GetContentSource();
    ASSERT_FALSE(source.isEmpty());
    // The stored form must stay on one line, whatever paragraphs the document has.
    EXPECT_FALSE(source.contains(u'\n'));
    // A second editor is used so that nothing left over from the first document can make the
    // checks pass.
    TRichViewSubForm other;
    other.SetContentSource(source);
    // "Добрый день" is 6 + 1 + 4 = 11 characters. What follows belongs to the picture's paragraph
    // and is not compared.
    EXPECT_EQ(other.PlainText().left(11), QStringLiteral("Добрый день"));
    EXPECT_TRUE(other.GetContentPreparedHTML().contains(picture));
    // Qt writes bold as a font-weight style, not as a <b> tag, so the style name is what to look
    // for.
    EXPECT_TRUE(other.GetContentPreparedHTML().contains(QStringLiteral("font-weight")));
    // Loading an empty source after a document clears it.
    other.SetContentSource(QString());
    EXPECT_TRUE(other.IsEmpty());
}

TEST(RichViewSubForm, ADamagedSourceIsRefusedAndLeavesTheDocumentEmpty)
{
    TRichViewSubForm editor;
    // The document starts with text, so IsEmpty after the first failure proves that a refused load
    // clears the old content as well as throwing.
    editor.SetHTML(QStringLiteral("<p>x</p>"));
    // The samples fail at different depths: "%%%" has no base64 characters at all, while the last
    // is proper base64 around bytes that are no zlib stream.
    for (const QString &bad : {QStringLiteral("%%%"), QStringLiteral("AAAA"),
                               QString::fromLatin1(QByteArray("not zlib").toBase64())}) {
        EXPECT_THROW(editor.SetContentSource(bad), Exception) << bad.toStdString();
        EXPECT_TRUE(editor.IsEmpty());
    }
}

TEST(RichViewSubForm, MacroNamesWrappedInFormattingAreWholeInThePreparedHTML)
{
    // Tags go only between braces: the <p> around the text stays, and "{A}" is unchanged.
    EXPECT_EQ(StripTagsInMacroBraces(QStringLiteral("<p>{<b>CLIENT</b>.<i>NAME</i>} и {A}</p>")),
              QStringLiteral("<p>{CLIENT.NAME} и {A}</p>"));
    // A brace that is never closed is still handled: the tags after it are removed up to the end
    // of the text, and no closing brace is added.
    EXPECT_EQ(StripTagsInMacroBraces(QStringLiteral("{<b>A</b> <i>x")), QStringLiteral("{A x"));
    TRichViewSubForm editor;
    QTextCursor cursor(editor.Editor()->document());
    // The macro is inserted in three pieces, so bold splits its name from its braces in the
    // document, as happens when a user formats a part of it.
    cursor.insertText(QStringLiteral("Гость: {"));
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    cursor.insertText(QStringLiteral("GUEST"), bold);
    // The empty format is passed on purpose: without it the closing brace would continue in bold.
    cursor.insertText(QStringLiteral("}"), QTextCharFormat());
    TMacros macros(mtHTML, mfmAll);
    macros.Add(QStringLiteral("GUEST"), QStringLiteral("Анна"));
    editor.ReplaceMacros(&macros);
    EXPECT_EQ(editor.PlainText(), QStringLiteral("Гость: Анна"));
}

TEST(RichViewSubForm, ATableRowOfARowMacroBecomesOneRowPerRecordAndTheCountIsFilled)
{
    TRichViewSubForm editor;
    QTextCursor cursor(editor.Editor()->document());
    // Row 0 is the heading, row 1 the pattern to be repeated. Only row 1 holds macros of R.
    QTextTable *table = cursor.insertTable(2, 2);
    table->cellAt(0, 0).firstCursorPosition().insertText(QStringLiteral("№"));
    table->cellAt(0, 1).firstCursorPosition().insertText(QStringLiteral("Имя"));
    table->cellAt(1, 0).firstCursorPosition().insertText(QStringLiteral("{R.#}"));
    table->cellAt(1, 1).firstCursorPosition().insertText(QStringLiteral("{R.NAME}"));
    // Leaves the table for the paragraph after it, so the count is filled outside the repeated
    // row.
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(QStringLiteral("Всего: {COUNT(R)}"));
    TMacros macros(mtHTML, mfmAll);
    // The row source is handed over as a unique_ptr, so macros owns it from here on.
    macros.AddRows(QStringLiteral("R"),
                   std::make_unique<RichViewRows>(QStringList{QStringLiteral("Анна"), QStringLiteral("Борис"),
                                                              QStringLiteral("Вера")}));
    editor.ReplaceMacros(&macros);
    // The table is looked up again, because filling may rebuild the document and leave the earlier
    // pointer invalid.
    QTextTable *filled = RichViewFirstTable(editor.Editor()->document());
    ASSERT_NE(filled, nullptr);
    // One heading plus three records makes 4: the pattern row does not remain as an extra one.
    ASSERT_EQ(filled->rows(), 4);
    QStringList names;
    for (int row = 1; row < 4; ++row)
        names << filled->cellAt(row, 1).firstCursorPosition().block().text();
    EXPECT_EQ(names, (QStringList{QStringLiteral("Анна"), QStringLiteral("Борис"), QStringLiteral("Вера")}));
    EXPECT_TRUE(editor.PlainText().contains(QStringLiteral("Всего: 3")));
    // Also covers the {R.#} column, whose values are not compared above: no macro may be left in
    // the text.
    EXPECT_FALSE(editor.PlainText().contains(u'{'));
}

TEST(RichViewSubForm, AMacroInALinkTargetIsFilled)
{
    TRichViewSubForm editor;
    QTextCursor cursor(editor.Editor()->document());
    QTextCharFormat link;
    link.setAnchor(true);
    // The macro is only in the address and not in the visible text, so a replacement that looks at
    // text alone would miss it.
    link.setAnchorHref(QStringLiteral("https://bereg.ru/pay?order={ORDER}"));
    cursor.insertText(QStringLiteral("Оплатить"), link);
    TMacros macros(mtHTML, mfmAll);
    macros.Add(QStringLiteral("ORDER"), QStringLiteral("1207"));
    editor.ReplaceMacros(&macros);
    // The address is not part of the plain text, so it is checked in the HTML, while the visible
    // text must stay as it was.
    const QString html = editor.GetContentPreparedHTML();
    EXPECT_TRUE(html.contains(QStringLiteral("https://bereg.ru/pay?order=1207"))) << html.toStdString();
    EXPECT_EQ(editor.PlainText(), QStringLiteral("Оплатить"));
}

TEST(RichViewSubForm, TheHTMLPreviewReusesItsFileAndThePDFButtonFollowsTheOptions)
{
    QStringList opened;
    // The replacement records the file name in place of opening it. It holds a reference to the
    // local list, which is why the last line of the test removes it.
    SetShellExecute([&](const QString &AFile, const QString &, const QString &) {
        opened << AFile;
        return 42;
    });
    QString kept;
    {
        // The editor lives in an inner scope so that its destruction can be observed; the file
        // name is kept outside for the check that follows.
        TRichViewSubForm editor;
        editor.SetHTML(QStringLiteral("<p>Первый</p>"));
        editor.PreviewHTML();
        editor.SetHTML(QStringLiteral("<p>Второй</p>"));
        editor.PreviewHTML();
        ASSERT_EQ(opened.size(), 2);
        // Both previews use one file name, and the content read below is the second text, so the
        // file is rewritten each time.
        EXPECT_EQ(opened[0], opened[1]);
        kept = opened[1];
        QFile file(kept);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_TRUE(QString::fromUtf8(file.readAll()).contains(QStringLiteral("Второй")));
        // Options may be applied again to a live editor: with none the preview bar disappears,
        // with rvoHTMLPreview it returns.
        editor.Initialize(0);
        EXPECT_TRUE(editor.PreviewBar()->isHidden());
        editor.Initialize(rvoHTMLPreview);
        EXPECT_FALSE(editor.PreviewBar()->isHidden());
    }
    // The preview file goes with the editor.
    EXPECT_FALSE(QFile::exists(kept));
    SetShellExecute({});
}

// The writer of text documents against a real LibreOffice: macros replaced
// whole, condition blocks, blocks of rows in tables, pictures, documents
// built from code, saving as Word 97, HTML and PDF, and printing to a file;
// a table in the font of its macro's place and a page per record.
#include "OfficeTestSuite.h"

#include "documents/office/unOpenOffice.h"
#include "documents/unWordWriter.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QThread>

#include <gtest/gtest.h>

namespace {

// A block of rows from a list of records, each a map of field to value.
class WwTestRows : public TMacroRows
{
public:
    explicit WwTestRows(QList<QMap<QString, QString>> ARecords) : FRecords(std::move(ARecords)) {}
    // The position FIndex belongs to the base class; this class just compares it with the list.
    // With no records the block is at its end from the start, which is the case the empty source
    // "E" relies on.
    bool Eof() override { return FIndex >= FRecords.size(); }
    void GetFieldNames(QStringList &ANames, QStringList *ACaptions) override
    {
        // The base class puts in its own names first, and the record's fields are appended to
        // them.
        TMacroRows::GetFieldNames(ANames, ACaptions);
        ANames << QStringLiteral("NAME") << QStringLiteral("PRICE");
    }
    QString GetValue(const QString &AFieldName) override
    {
        // The bounds check comes first, so a read at the end of the list does not index past it. A
        // name the record lacks, such as the "#" of {R.#}, is left to the base class.
        if (FIndex < FRecords.size() && FRecords[FIndex].contains(AFieldName))
            return FRecords[FIndex].value(AFieldName);
        return TMacroRows::GetValue(AFieldName);
    }

private:
    QList<QMap<QString, QString>> FRecords;
};

// Wraps each line in a paragraph element without escaping it. The tests depend on this: they pass
// <text:span> tags inside a line to split a macro across runs. A literal "<" or "&" would have to
// be escaped by the caller.
QString WwParagraphs(const QStringList &ALines)
{
    QString body;
    for (const QString &line : ALines)
        body += QStringLiteral("<text:p>") + line + QStringLiteral("</text:p>");
    return body;
}

// A text table of those rows, cells separated by "|".
QString WwTable(const QStringList &ARows)
{
    // The column count is taken from the first row, so the list must not be empty and the other
    // rows should have as many cells. "Имя|Цена" gives 2. Cell text goes in unescaped, as in
    // WwParagraphs.
    QString xml = QStringLiteral("<table:table table:name=\"Строки\"><table:table-column table:number-columns-repeated=\"%1\"/>")
                      .arg(ARows.first().split(QLatin1Char('|')).size());
    for (const QString &row : ARows) {
        xml += QStringLiteral("<table:table-row>");
        for (const QString &cell : row.split(QLatin1Char('|')))
            xml += QStringLiteral("<table:table-cell office:value-type=\"string\"><text:p>%1</text:p></table:table-cell>")
                       .arg(cell);
        xml += QStringLiteral("</table:table-row>");
    }
    return xml + QStringLiteral("</table:table>");
}

// Each test builds a flat template with Template, opens it with Make, runs the writer and reads
// the result back through Body, TableRows or a saved file. The inherited directory holds the
// files.
struct WordWriterFixture : OfficeDocumentTest
{
    // Without a template the writer starts from an empty document, which the tests building
    // documents from code use. Showing at finish is turned off for every writer made here.
    std::unique_ptr<TWordWriter> Make(const QString &ATemplate = {})
    {
        auto writer = std::make_unique<TWordWriter>(wwmLibreOpenOfficeWriter, ATemplate, QString());
        writer->SetShowAtFinish(false);
        return writer;
    }
    // The counter gives every call its own file name, template1.fodt, template2.fodt and so on, so
    // a test can write a second template while the first is still open in a writer.
    QString Template(const QString &ABody)
    {
        return WriteFlatText(dir.path() + QStringLiteral("/template%1.fodt").arg(++count), ABody);
    }
    // The text of the document's body, tables included.
    static QString Body(TWordWriter &AWriter)
    {
        const TOOValue cursor = OOCall(OOCall(AWriter.OpenOffice()->Document(), "GetText"), "CreateTextCursor");
        // The argument tells whether the selection is extended: the first jump only places the
        // cursor, the second selects everything up to the end, and GetString then returns that
        // selection.
        OOCall(cursor, "GotoStart", {false});
        OOCall(cursor, "GotoEnd", {true});
        return OOToString(OOCall(cursor, "GetString"));
    }
    // Each row comes back as one string with its cells joined by "|", the same notation WwTable
    // takes, so templates and expectations can be compared by eye.
    static QStringList TableRows(TWordWriter &AWriter, int ATable = 0)
    {
        return TextTableRows(AWriter.OpenOffice(), ATable);
    }
    int count = 0;
};

} // namespace

TEST_F(WordWriterFixture, LongValuesReplaceEveryOccurrenceWholeAndLineBreaksPassUnchanged)
{
    // In the last paragraph a span begins in the middle of {ГДЕТО}, so the macro's name lies in
    // two runs and no single run holds it whole.
    auto writer = Make(Template(WwParagraphs({QStringLiteral("{V}"), QStringLiteral("и снова {V} тут"),
                                              QStringLiteral("Адрес: {ADDR}"), QStringLiteral("{ГДЕ<text:span>ТО}</text:span>")})));
    QString value;
    // Numbered words make a lost, repeated or swapped piece of the value visible. The loop stops
    // at 1006 characters, after "Слово123 ", and the cut to exactly 1000 leaves "Сло" as the end,
    // so a dropped tail would show too.
    for (int i = 0; value.size() < 1000; ++i)
        value += QStringLiteral("Слово%1 ").arg(i);
    value.truncate(1000);
    const QString address = QStringLiteral("Строка 1\r\nСтрока 2");
    writer->Macros()->Add(QStringLiteral("V"), value);
    writer->Macros()->Add(QStringLiteral("ADDR"), address);
    writer->Macros()->Add(QStringLiteral("ГДЕТО"), QStringLiteral("здесь"));
    // Must exist before ReplaceMacros, because the replacement strings are read afterwards from
    // the calls it recorded.
    RecordingBridge spy;
    writer->ReplaceMacros();
    const QString body = Body(*writer);
    EXPECT_EQ(body.count(value), 2);
    EXPECT_TRUE(body.contains(QStringLiteral("и снова ") + value + QStringLiteral(" тут")));
    // A macro split across runs is found as well.
    EXPECT_TRUE(body.contains(QStringLiteral("здесь")));
    EXPECT_FALSE(body.contains(QLatin1Char('{')));
    QStringList replacements;
    for (const auto &call : spy.CallsOf(QStringLiteral("Set:ReplaceString")))
        replacements << call.Args[0].AsString();
    // Checked on the string handed to the office rather than in the body, since the point is that
    // "\r\n" is passed on as it was given.
    EXPECT_TRUE(replacements.contains(address));
}

TEST_F(WordWriterFixture, ConditionBlocksAreResolvedAcrossParagraphsAndRuns)
{
    // Three shapes of a block. The first lies inside one paragraph and is true, so "да" stays. The
    // second has its condition split by a span and covers several paragraphs; B is 1, not 2, so
    // its content goes while "Хвост", right behind the end mark, stays. The third is true and
    // keeps its first branch.
    auto writer = Make(Template(WwParagraphs(
        {QStringLiteral("Начало {ЕСЛИ({A}=\"1\")}да{ИНАЧЕ}нет{КОНЕЦЕСЛИ} конец"),
         QStringLiteral("{ЕСЛИ(<text:span>{B}</text:span>=\"2\")}"), QStringLiteral("Скрытый абзац"),
         QStringLiteral("{КОНЕЦЕСЛИ}Хвост"), QStringLiteral("{ЕСЛИ({B}=\"1\")}Видно{ИНАЧЕ}Нет{КОНЕЦЕСЛИ}")})));
    writer->Macros()->Add(QStringLiteral("A"), QStringLiteral("1"));
    writer->Macros()->Add(QStringLiteral("B"), QStringLiteral("1"));
    writer->ReplaceMacros();
    const QString body = Body(*writer);
    EXPECT_TRUE(body.contains(QStringLiteral("Начало да конец"))) << body.toStdString();
    EXPECT_FALSE(body.contains(QStringLiteral("нет")));
    EXPECT_FALSE(body.contains(QStringLiteral("Скрытый")));
    EXPECT_TRUE(body.contains(QStringLiteral("Хвост")));
    EXPECT_TRUE(body.contains(QStringLiteral("Видно")));
    EXPECT_FALSE(body.contains(QLatin1Char('{'))) << body.toStdString();
}

TEST_F(WordWriterFixture, RowBlocksFillTheirTablesInOrderAndAnEmptySourceRemovesTheRow)
{
    // The middle row is the pattern repeated per record; the heading and the total row appear
    // once. {COUNT(R)} refers to the block from outside the repeated row.
    const QString table = WwTable({QStringLiteral("Имя|Цена"), QStringLiteral("{R.#}. {R.NAME}|{R.PRICE} руб."),
                                   QStringLiteral("Всего|{COUNT(R)}")});
    QString empty = table;
    // Two replacements are needed, as the count names its block in parentheses and does not begin
    // with "{R.". The second table thus differs from the first in its block's name alone.
    empty.replace(QStringLiteral("{R."), QStringLiteral("{E.")).replace(QStringLiteral("(R)"), QStringLiteral("(E)"));
    auto writer = Make(Template(WwParagraphs({QStringLiteral("Список")}) + table + WwParagraphs({QString()}) + empty));
    writer->Macros()->AddRows(QStringLiteral("R"),
                              std::make_unique<WwTestRows>(QList<QMap<QString, QString>>{
                                  {{QStringLiteral("NAME"), QStringLiteral("Первый")}, {QStringLiteral("PRICE"), QStringLiteral("10")}},
                                  {{QStringLiteral("NAME"), QStringLiteral("Второй")}, {QStringLiteral("PRICE"), QStringLiteral("20")}},
                                  {{QStringLiteral("NAME"), QStringLiteral("Третий")}, {QStringLiteral("PRICE"), QStringLiteral("30")}}}));
    writer->Macros()->AddRows(QStringLiteral("E"), std::make_unique<WwTestRows>(QList<QMap<QString, QString>>{}));
    writer->ReplaceMacros();
    EXPECT_EQ(TableRows(*writer, 0),
              (QStringList{QStringLiteral("Имя|Цена"), QStringLiteral("1. Первый|10 руб."), QStringLiteral("2. Второй|20 руб."),
                           QStringLiteral("3. Третий|30 руб."), QStringLiteral("Всего|3")}));
    // With no records the pattern row disappears instead of staying with blank cells, and the
    // count prints 0.
    EXPECT_EQ(TableRows(*writer, 1), (QStringList{QStringLiteral("Имя|Цена"), QStringLiteral("Всего|0")}));
}

TEST_F(WordWriterFixture, AValueHoldingMacroTextIsPrintedOnceAsItIs)
{
    // A client named with macro text: neither its own nor a row's value pulls
    // in the own company's data.
    auto writer = Make(Template(WwParagraphs({QStringLiteral("Гость {CLIENT}"), QStringLiteral("ИНН {INN}")}) +
                                WwTable({QStringLiteral("Имя|Цена"), QStringLiteral("{R.NAME}|{R.PRICE}")})));
    // Both values look like macros that could be resolved: {INN} is defined for the document, and
    // {R.NAME} is a field of this very record.
    writer->Macros()->AddRows(QStringLiteral("R"),
                              std::make_unique<WwTestRows>(QList<QMap<QString, QString>>{
                                  {{QStringLiteral("NAME"), QStringLiteral("{INN}")},
                                   {QStringLiteral("PRICE"), QStringLiteral("{R.NAME}")}}}));
    writer->Macros()->Add(QStringLiteral("CLIENT"), QStringLiteral("Ivan {INN} <b>x</b>"));
    // A real value for {INN} is what gives the test its force: if inserted text were searched
    // again, this number would also turn up in the guest's line or in the table.
    writer->Macros()->Add(QStringLiteral("INN"), QStringLiteral("7701234567"));
    writer->ReplaceMacros();
    const QString body = Body(*writer);
    EXPECT_TRUE(body.contains(QStringLiteral("Гость Ivan {INN} <b>x</b>"))) << body.toStdString();
    EXPECT_TRUE(body.contains(QStringLiteral("ИНН 7701234567")));
    // Once, from the template's own {INN}; each of the inserted ones must still be text.
    EXPECT_EQ(body.count(QStringLiteral("7701234567")), 1);
    // The character that protects an open brace in a value may not remain in the finished
    // document; the values show a plain "{" again.
    EXPECT_FALSE(body.contains(QChar(TMacros::ProtectedOpenBrace)));
    EXPECT_EQ(TableRows(*writer, 0), (QStringList{QStringLiteral("Имя|Цена"), QStringLiteral("{INN}|{R.NAME}")}));
}

TEST_F(WordWriterFixture, APictureMacroTwiceGivesOnePictureAndLosesTheOtherText)
{
    QImage image(40, 40, QImage::Format_RGB32);
    image.fill(Qt::darkBlue);
    const QString png = dir.path() + QStringLiteral("/picture.png");
    // The macro's value is a file path, so the picture has to be on disk before the macros are
    // replaced.
    ASSERT_TRUE(image.save(png));
    auto writer = Make(Template(WwParagraphs({QStringLiteral("До {PIC} после"), QStringLiteral("ещё {PIC}")})));
    writer->Macros()->AddPictureCur(QStringLiteral("PIC"), nullptr, QString(), nullptr)->SetValue(png);
    writer->ReplaceMacros();
    // {PIC} stands in two paragraphs, but one frame is expected; the second place loses the macro
    // text and gets no picture.
    ASSERT_EQ(writer->OpenOffice()->GraphicFrames()->Count(), 1);
    // The picture takes its own size.
    EXPECT_GT(writer->OpenOffice()->GraphicFrames()->GetGraphicFrame(0)->Width(), 500);
    // Saved and unpacked to look at the document's XML as well: one image element, no macro text
    // left, and the words behind the first macro still there.
    const QString saved = dir.path() + QStringLiteral("/picture.odt");
    writer->OpenOffice()->SaveDocument(saved, QStringLiteral("Writer"));
    const QString content = QString::fromUtf8(UnzipPart(saved, QStringLiteral("content.xml")));
    EXPECT_EQ(content.count(QStringLiteral("<draw:image")), 1);
    EXPECT_FALSE(content.contains(QStringLiteral("{PIC}")));
    EXPECT_TRUE(content.contains(QStringLiteral("после")));
}

TEST_F(WordWriterFixture, DocumentsFromCodeSavedAsWord97HTMLAndPDFAndPrintedToAFile)
{
    auto writer = Make();
    writer->Writeln(QStringLiteral("Счёт на оплату"), wfsBold, 0);
    writer->SetAlignment(waRight);
    writer->Writeln(QStringLiteral("от сегодня"));
    // Three columns and two rows. The writes that follow go to the current cell, starting at the
    // top left; NextCol and NextRow move on.
    writer->WriteTable(3, 2, true, true);
    writer->Write(QStringLiteral("Услуга"));
    writer->NextCol();
    writer->Write(QStringLiteral("Цена"));
    writer->NextRow(true);
    writer->Write(QStringLiteral("Проживание"));
    writer->NextCol();
    writer->Write(QStringLiteral("1000"));
    // Joins the current cell, the one holding "1000", with its right neighbour. That is why the
    // second row reads back as two cells while the first still has three, the last of them empty.
    writer->MergeCell(1, 0);
    writer->TableSetFontSize(9);
    // Leaves the table, so that the total is written below it and not into the last cell.
    writer->ExitTable();
    writer->Writeln(QStringLiteral("Итого: 1000"));
    EXPECT_EQ(TableRows(*writer), (QStringList{QStringLiteral("Услуга|Цена|"), QStringLiteral("Проживание|1000")}));
    TOOTable *table = writer->OpenOfficeTable();
    EXPECT_EQ(table->HoriOrient(), ofhoFull);
    // 100 is the office's normal weight: the bold of the first line has not carried over into the
    // table.
    EXPECT_EQ(table->GetCell(0, 0)->Font()->Weight(), 100);
    // Column 0, row 1: the size was set while the cursor stood in the second row.
    EXPECT_EQ(table->GetCell(0, 1)->Font()->Height(), 9);
    EXPECT_EQ(table->TableBorder()->Top().Color, 0xC0C0C0);
    const QString body = Body(*writer);
    EXPECT_TRUE(body.startsWith(QStringLiteral("Счёт на оплату")));
    EXPECT_TRUE(body.contains(QStringLiteral("Итого: 1000")));

    // Word 97 whatever the extension.
    writer->SaveToFile(dir.path() + QStringLiteral("/a.doc"));
    // Building the document left nothing to undo; the user's own edits can.
    EXPECT_FALSE(writer->ViewLocked());
    const TOOValue undo = OOCall(writer->OpenOffice()->Document(), "GetUndoManager");
    EXPECT_FALSE(OOToBool(OOCall(undo, "IsUndoPossible")));
    // Edits through the model cursor directly, past the writer's own methods, to act as a user's
    // change. The undo manager fetched above is asked again and must now have something to undo.
    writer->OpenOffice()->ModelCursor()->GotoEnd(false);
    writer->OpenOffice()->ModelCursor()->SetText(QStringLiteral(" "));
    EXPECT_TRUE(OOToBool(OOCall(undo, "IsUndoPossible")));
    writer->SaveToFile(dir.path() + QStringLiteral("/b.docx"));
    // A name already ending in ".doc" is kept, while "b.docx" gets ".doc" added. The bytes at the
    // start are compared because the name alone does not prove the format.
    for (const QString &name : {QStringLiteral("/a.doc"), QStringLiteral("/b.docx.doc")}) {
        QFile file(dir.path() + name);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        EXPECT_EQ(file.read(8).toHex(), QByteArray("d0cf11e0a1b11ae1")) << name.toStdString();
    }
    writer->SaveToHTML(dir.path() + QStringLiteral("/c.html"));
    QFile html(dir.path() + QStringLiteral("/c.html"));
    ASSERT_TRUE(html.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(html.readAll()).contains(QStringLiteral("Проживание")));
    // Given without an extension; the file is read back as "d.pdf".
    writer->SaveToPDF(dir.path() + QStringLiteral("/d"));
    EXPECT_TRUE(PdfText(dir.path() + QStringLiteral("/d.pdf")).contains(QStringLiteral("Счёт на оплату")));

    const QString printed = dir.path() + QStringLiteral("/printed.ps");
    // Set before sending, so the job ends up in a file that can be measured.
    writer->OpenOffice()->Printer()->SetFileName(printed);
    writer->SendToPrinter();
    // SendToPrinter must not return while the job is running, otherwise the size read next could
    // be that of an unfinished file.
    EXPECT_FALSE(writer->OpenOffice()->Printer()->IsBusy());
    EXPECT_GT(QFileInfo(printed).size(), 0);
}

TEST_F(WordWriterFixture, WritesGoWhereGoToMacroFoundTheMacro)
{
    auto writer = Make(Template(WwParagraphs({QStringLiteral("До {HERE} после"), QStringLiteral("Конец")})));
    // Filled beforehand, so the test can tell that a failed search clears the record and does not
    // merely leave it alone.
    TOfficeWriterTextFormatting formatting{QStringLiteral("x"), 3};
    EXPECT_FALSE(writer->GoToMacro(QStringLiteral("NONE"), &formatting));
    EXPECT_TRUE(formatting.FontName.isEmpty());
    ASSERT_TRUE(writer->GoToMacro(QStringLiteral("HERE")));
    // With automatic moving off, the text goes where GoToMacro stopped, in place of the macro.
    // Once it is on again, the next write lands at the end of the document, after "Конец".
    writer->SetAutoMoveCursor(false);
    writer->Write(QStringLiteral("ВСТАВКА"));
    writer->SetAutoMoveCursor(true);
    writer->Write(QStringLiteral(" и в конце"));
    EXPECT_TRUE(Body(*writer).startsWith(QStringLiteral("До ВСТАВКА после")));
    EXPECT_TRUE(Body(*writer).endsWith(QStringLiteral("Конец и в конце")));

    // Another document's text joins at the current position.
    auto *source = Open<TOOWriter>(Template(WwParagraphs({QStringLiteral("Вставной текст {V}")})));
    const QString part = dir.path() + QStringLiteral("/part.odt");
    source->SaveDocument(part, QString());
    // Has to be set before the document is inserted: no ReplaceMacros call follows, and {V} is
    // expected to be filled by WriteDocument itself.
    writer->SetMacroMode(owmmReplaceImmediately);
    writer->Macros()->Add(QStringLiteral("V"), QStringLiteral("заполнен"));
    writer->WriteDocument(part);
    EXPECT_TRUE(Body(*writer).contains(QStringLiteral("Вставной текст заполнен"))) << Body(*writer).toStdString();
}

TEST_F(WordWriterFixture, ATableTakesTheFontOfItsMacrosPlace)
{
    const QString style = QStringLiteral(
        "<style:style style:name=\"T1\" style:family=\"text\"><style:text-properties "
        "fo:font-family=\"'DejaVu Serif'\" fo:font-size=\"9pt\"/></style:style>");
    auto writer = Make(WriteFlatText(dir.path() + QStringLiteral("/font.fodt"),
                                     WwParagraphs({QStringLiteral("Счёт"),
                                                   QStringLiteral("<text:span text:style-name=\"T1\">{ITEMS}</text:span>"),
                                                   QStringLiteral("Подпись")}),
                                     style));
    TOfficeWriterTextFormatting formatting;
    // Besides finding the place, this reports the font there. It has to be read now, as the table
    // will take the macro's place.
    ASSERT_TRUE(writer->GoToMacro(QStringLiteral("ITEMS"), &formatting));
    EXPECT_EQ(formatting.FontName, QStringLiteral("DejaVu Serif"));
    EXPECT_EQ(formatting.FontSize, 9);
    // Keeps the table at the macro's place, between "Счёт" and "Подпись", instead of at the end of
    // the document.
    writer->SetAutoMoveCursor(false);
    writer->WriteTable(2, 2, true, true);
    writer->Write(QStringLiteral("Услуга"));
    writer->NextRow(true);
    writer->Write(QStringLiteral("Проживание"));
    writer->ExitTable();
    // Applied after ExitTable, so it reaches the table just written even though the cursor has
    // left it.
    writer->TableSetTextFormatting(formatting);
    writer->SetAutoMoveCursor(true);
    TOOTable *table = writer->OpenOfficeTable();
    // Opposite corners of the table. Nothing was written to the cell at column 1, row 1, so the
    // font must cover empty cells too.
    for (const auto &[col, row] : {std::pair{0, 0}, std::pair{1, 1}}) {
        TOOCharProperties *font = table->GetCell(col, row)->Font();
        EXPECT_EQ(font->FontName(), QStringLiteral("DejaVu Serif"));
        EXPECT_EQ(font->Height(), 9);
    }
    // An empty record changes nothing.
    writer->TableSetTextFormatting({});
    EXPECT_EQ(table->GetCell(0, 0)->Font()->Height(), 9);
}

TEST_F(WordWriterFixture, APagePerRecordAsTheGridPrintsThem)
{
    // The record's page as the grid print inserts it: a saved document.
    auto *source = Open<TOOWriter>(Template(WwParagraphs({QStringLiteral("Гость {NAME}"), QStringLiteral("Подпись")})));
    // Saved once and inserted anew for each record, so every copy arrives with its {NAME} still
    // unfilled.
    const QString page = dir.path() + QStringLiteral("/page.odt");
    source->SaveDocument(page, QString());
    auto writer = Make();
    const QStringList names = {QStringLiteral("Иванов"), QStringLiteral("Петров"), QStringLiteral("Сидоров")};
    for (qsizetype i = 0; i < names.size(); ++i) {
        // Each copy is appended behind what is already there, after the page break the previous
        // pass left.
        writer->MoveEndOfDocumentContent();
        writer->WriteDocument(page);
        // No break after the last record: three records need two breaks, and a third would leave
        // an empty fourth page.
        if (i + 1 < names.size())
            writer->NewPage();
        // The macros are replaced inside the loop, while the copy just inserted is the only one
        // with an open {NAME}. Filling them after the loop would give all pages the same name.
        // ClearMacros then drops the value before the next record adds its own.
        writer->Macros()->Add(QStringLiteral("NAME"), names[i]);
        writer->ReplaceMacros();
        writer->ClearMacros();
    }
    EXPECT_EQ(writer->OpenOffice()->PageCount(), 3);
    const QString file = dir.path() + QStringLiteral("/pages.doc");
    writer->SaveToFile(file);
    // Opened again from disk, to show that the page breaks and names survive saving and not just
    // that the open document has them.
    auto *saved = Open<TOOWriter>(file);
    EXPECT_EQ(saved->PageCount(), 3);
    const QString text = AllText(saved);
    for (const QString &name : names)
        EXPECT_EQ(text.count(QStringLiteral("Гость ") + name), 1) << text.toStdString();
}

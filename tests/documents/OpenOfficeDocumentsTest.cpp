// The office layer's documents against a real LibreOffice: connecting,
// opening (new, files, files already open), saving with the filters the names
// and types choose, PDF, search and replace, inserting, auto-fitting a table
// and closing. Every file made is read back on its own.
#include "ConvertedTestFiles.h"
#include "OfficeTestSuite.h"
#include "documents/office/unOpenOffice.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using OfficeDocsFixture = OfficeDocumentTest;

TEST(OpenOfficeNames, ColRowToCellName)
{
    // Columns and rows count from zero, and the letters have no zero digit. Column 26 is therefore
    // AA, 52 is BA (two full rounds of 26, remainder 0), and 701 is ZZ, the last name of two
    // letters.
    const struct
    {
        int Col, Row;
        const char *Name;
    } cases[] = {{0, 0, "A1"}, {25, 9, "Z10"}, {26, 0, "AA1"}, {51, 1, "AZ2"}, {52, 2, "BA3"}, {701, 0, "ZZ1"}};
    for (const auto &c : cases)
        EXPECT_EQ(ColRowToCellName(c.Col, c.Row), QString::fromLatin1(c.Name)) << c.Col << ":" << c.Row;
}

TEST(OpenOfficeNames, FileURLsEncodeReservedCharacters)
{
    // The slashes stay as separators, while the space and the # inside names are encoded. A bare #
    // would start a fragment and cut the file name short.
    EXPECT_EQ(MakeFileURL(QStringLiteral("/tmp/My Docs/a b#c.odt")),
              QStringLiteral("file:///tmp/My%20Docs/a%20b%23c.odt"));
    // The percent sign is encoded itself, otherwise "%?" would be read as the start of an escape.
    EXPECT_EQ(MakeFileURL(QStringLiteral("/tmp/50%?.odt")), QStringLiteral("file:///tmp/50%25%3F.odt"));
    // Letters outside ASCII are written as their UTF-8 bytes, two for each Cyrillic letter: С
    // becomes %D0%A1.
    EXPECT_EQ(MakeFileURL(QStringLiteral("/tmp/Счёт.odt")),
              QStringLiteral("file:///tmp/%D0%A1%D1%87%D1%91%D1%82.odt"));
}

TEST(OpenOfficeNames, ColoursSwapRedAndBlueAndDropTheHighByte)
{
    EXPECT_EQ(OOColorToSuite(0x00112233), 0x00332211);
    // The high byte FF is dropped and the outer two of the remaining bytes change places: 12 34 56
    // becomes 56 34 12. The next line goes the other way.
    EXPECT_EQ(OOColorToSuite(TColor(0xFF123456)), 0x00563412);
    EXPECT_EQ(OOColorFromSuite(0x00563412), 0x00123456);
}

TEST_F(OfficeDocsFixture, NewDocumentsComeFromTheFactoriesWithTheFourLoadProperties)
{
    // The spy has to exist before the documents are opened, since it is their load calls that are
    // examined.
    RecordingBridge spy;
    auto *writer = Open<TOOWriter>();
    // Opened read-only as well, so that the ReadOnly property can be seen to follow the flags:
    // false in the first load, true in this one.
    auto *calc = Open<TOOCalc>({}, oomHidden | oomReadOnly);
    const auto loads = spy.CallsOf(QStringLiteral("LoadComponentFromURL"));
    ASSERT_EQ(loads.size(), 2u);
    EXPECT_EQ(loads[0].Args[0].AsString(), QStringLiteral("private:factory/swriter"));
    EXPECT_EQ(loads[1].Args[0].AsString(), QStringLiteral("private:factory/scalc"));
    EXPECT_EQ(loads[0].Args[1].AsString(), QStringLiteral("_blank"));
    EXPECT_EQ(OOToInteger(loads[0].Args[2]), 0);
    const QStringList four = {QStringLiteral("Hidden"), QStringLiteral("AsTemplate"), QStringLiteral("ReadOnly"),
                              QStringLiteral("MacroExecutionMode")};
    // Compares the names as a list, so a missing, additional or reordered property fails too.
    EXPECT_EQ(PropertyNames(loads[0].Args[3]), four);
    EXPECT_TRUE(OOToBool(PropertyOf(loads[0].Args[3], QStringLiteral("Hidden"))));
    EXPECT_FALSE(OOToBool(PropertyOf(loads[0].Args[3], QStringLiteral("ReadOnly"))));
    EXPECT_TRUE(OOToBool(PropertyOf(loads[1].Args[3], QStringLiteral("ReadOnly"))));
    EXPECT_EQ(OOToInteger(PropertyOf(loads[0].Args[3], QStringLiteral("MacroExecutionMode"))), 0);
    EXPECT_TRUE(OOToBool(OOCall(writer->Document(), "SupportsService", {QStringLiteral("com.sun.star.text.TextDocument")})));
    EXPECT_TRUE(OOToBool(OOCall(calc->Document(), "SupportsService",
                                {QStringLiteral("com.sun.star.sheet.SpreadsheetDocument")})));
    EXPECT_EQ(OOToString(OOGet(writer->Document(), "Title")), QStringLiteral("New Document"));
}

TEST_F(OfficeDocsFixture, ConnectFalseOnlyClearsAndStillReadsTrue)
{
    auto *writer = Open<TOOWriter>();
    // Keeps a reference of the test's own. SetConnect(false) empties the writer's Document, and
    // without this nothing would be left to close the document with.
    TOOValue document = writer->Document();
    writer->SetConnect(false);
    EXPECT_TRUE(writer->Connect());
    EXPECT_TRUE(writer->Document().IsEmpty());
    // The document is still open in the suite; close it there.
    OOCall(document, "Close", {true});
}

TEST_F(OfficeDocsFixture, AFileTheSuiteHasOpenIsBoundNotLoadedAgain)
{
    auto *first = Open<TOOWriter>();
    first->ModelCursor()->SetText(QStringLiteral("first"));
    const QString file = dir.file(QStringLiteral("open.odt"));
    // Saving gives the open document a file address, by which the second writer can find it.
    first->SaveDocument(file, QStringLiteral("Writer"));

    // Recording starts after the first document is loaded, so any load call seen here would come
    // from the second open.
    RecordingBridge spy;
    auto *second = Open<TOOWriter>(file);
    EXPECT_TRUE(spy.CallsOf(QStringLiteral("LoadComponentFromURL")).empty());
    EXPECT_TRUE(OOSame(first->Document(), second->Document()));
    // A spreadsheet document object does not bind a text document.
    auto calc = std::make_unique<TOOCalc>();
    calc->SetConnect(true);
    // The file is open in the suite, but as a text document, so the spreadsheet object has to
    // refuse it.
    EXPECT_FALSE(calc->ConnectTo(file));
    opened.pop_back(); // the same document as the first
}

TEST_F(OfficeDocsFixture, ReservedCharactersAndCyrillicNamesOpenAndSave)
{
    // The space in the folder name matters as well: the whole path has to pass through the
    // encoding, not just the file name.
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("My Docs")));
    for (const QString &name : {QStringLiteral("My Docs/a b#c.odt"), QStringLiteral("Счёт №1 50%.odt")}) {
        const QString file = dir.file(name);
        auto *writer = Open<TOOWriter>();
        writer->ModelCursor()->SetText(QStringLiteral("Текст документа"));
        writer->SaveDocument(file, QString());
        // Closed before it is opened again, since a document still open would be bound rather than
        // loaded and the file would not be read.
        writer->CloseDocument();
        ASSERT_TRUE(QFileInfo::exists(file)) << file.toStdString();
        // Reads the text out of the saved package directly, so the check does not rest on the
        // suite reading back its own file.
        EXPECT_TRUE(QString::fromUtf8(UnzipPart(file, QStringLiteral("content.xml")))
                        .contains(QStringLiteral("Текст документа")));
        auto *again = Open<TOOWriter>(file);
        EXPECT_EQ(AllText(again), QStringLiteral("Текст документа"));
    }
}

TEST_F(OfficeDocsFixture, ADocxInputSavedAsOdtKeepsItsText)
{
    // Made by a second suite from a flat ODF file.
    const QString files = ConvertedTestFiles();
    ASSERT_FALSE(files.isEmpty());
    const QString docx = files + QStringLiteral("/order.docx");
    ASSERT_TRUE(QFileInfo::exists(docx));
    auto *writer = Open<TOOWriter>(docx);
    const QString odt = dir.file(QStringLiteral("output.odt"));
    // The type decides the format here: the input is a docx, yet the result is an ODF text, which
    // the mimetype entry confirms.
    writer->SaveDocument(odt, QStringLiteral("Writer"));
    EXPECT_TRUE(QString::fromUtf8(UnzipPart(odt, QStringLiteral("content.xml"))).contains(QStringLiteral("Гостей трое")));
    EXPECT_EQ(UnzipPart(odt, QStringLiteral("mimetype")), QByteArray("application/vnd.oasis.opendocument.text"));
}

TEST_F(OfficeDocsFixture, SavingChoosesTheFilterAndTheExtension)
{
    auto *writer = Open<TOOWriter>();
    writer->ModelCursor()->SetText(QStringLiteral("Saved text"));
    // Recording starts here so that the two saves below are the only StoreAsURL calls counted.
    RecordingBridge spy;
    // The extension of this type is .html. The name's .htm does not count as that, so .html is
    // added and the file becomes x.htm.html.
    writer->SaveDocument(dir.file(QStringLiteral("x.htm")), QStringLiteral("HTML"));
    // A name with no extension gets the one of its type, giving x.doc.
    writer->SaveDocument(dir.file(QStringLiteral("x")), QStringLiteral("Word97"));
    const auto stores = spy.CallsOf(QStringLiteral("StoreAsURL"));
    ASSERT_EQ(stores.size(), 2u);
    EXPECT_EQ(OOToString(PropertyOf(stores[0].Args[1], QStringLiteral("FilterName"))), QStringLiteral("HTML (StarWriter)"));
    EXPECT_EQ(OOToString(PropertyOf(stores[1].Args[1], QStringLiteral("FilterName"))), QStringLiteral("MS Word 97"));
    // With Overwrite set, the suite replaces a file already there under that name.
    EXPECT_TRUE(OOToBool(PropertyOf(stores[1].Args[1], QStringLiteral("Overwrite"))));

    QFile html(dir.file(QStringLiteral("x.htm.html")));
    ASSERT_TRUE(html.open(QIODevice::ReadOnly));
    EXPECT_TRUE(html.readAll().contains("Saved text"));
    EXPECT_FALSE(QFileInfo::exists(dir.file(QStringLiteral("x.htm"))));
    QFile doc(dir.file(QStringLiteral("x.doc")));
    ASSERT_TRUE(doc.open(QIODevice::ReadOnly));
    EXPECT_EQ(doc.read(4), QByteArray("\xD0\xCF\x11\xE0", 4)); // an OLE compound file
    doc.close();
    // Closed so that the open below loads x.doc from disk and shows that the written file can be
    // read.
    writer->CloseDocument();
    auto *again = Open<TOOWriter>(dir.file(QStringLiteral("x.doc")));
    EXPECT_EQ(AllText(again), QStringLiteral("Saved text"));

    auto *calc = Open<TOOCalc>();
    // The type wins over the name: an .xls name saved as "Calc" is written with the calc8 filter,
    // and the file becomes x.xls.ods.
    calc->SaveDocument(dir.file(QStringLiteral("x.xls")), QStringLiteral("Calc"));
    // The spy has been recording since the first save, so the last entry is the one that belongs
    // to the spreadsheet.
    EXPECT_EQ(OOToString(PropertyOf(spy.CallsOf(QStringLiteral("StoreAsURL")).back().Args[1],
                                    QStringLiteral("FilterName"))),
              QStringLiteral("calc8"));
    EXPECT_EQ(UnzipPart(dir.file(QStringLiteral("x.xls.ods")), QStringLiteral("mimetype")),
              QByteArray("application/vnd.oasis.opendocument.spreadsheet"));
    EXPECT_FALSE(QFileInfo::exists(dir.file(QStringLiteral("x.xls"))));
}

TEST_F(OfficeDocsFixture, ExportToPDFKeepsAPdfNameAndAddsTheExtensionToOthers)
{
    auto *writer = Open<TOOWriter>();
    writer->ModelCursor()->SetText(QStringLiteral("Portable text"));
    // The extension is compared without regard to case, so a.Pdf keeps its name exactly. The a.txt
    // of the next line has another extension and becomes a.txt.pdf.
    writer->ExportToPDF(dir.file(QStringLiteral("a.Pdf")));
    writer->ExportToPDF(dir.file(QStringLiteral("a.txt")));
    EXPECT_TRUE(PdfText(dir.file(QStringLiteral("a.Pdf"))).contains(QStringLiteral("Portable text")));
    EXPECT_TRUE(PdfText(dir.file(QStringLiteral("a.txt.pdf"))).contains(QStringLiteral("Portable text")));
    // These two names must not appear: the first would mean that the extension was not added, the
    // second that it was added twice.
    EXPECT_FALSE(QFileInfo::exists(dir.file(QStringLiteral("a.txt"))));
    EXPECT_FALSE(QFileInfo::exists(dir.file(QStringLiteral("a.Pdf.pdf"))));
}

TEST_F(OfficeDocsFixture, FindFirstSpansTheFoundTextOrLeavesTheCursor)
{
    auto *writer = Open<TOOWriter>();
    writer->ModelCursor()->SetText(QStringLiteral("Гость {NAME} прибыл"));
    TOOModelCursor *cursor = writer->ModelCursor();
    cursor->GotoStart(false);
    // Holds the suite's cursor object from before the search, to show that a failed search leaves
    // that very object in place and not an equal new one.
    const TOOValue before = cursor->CursorObj();
    EXPECT_FALSE(writer->FindFirst(QStringLiteral("{ABSENT}"), ospCaseSensitive));
    EXPECT_TRUE(OOSame(writer->ModelCursor()->CursorObj(), before));
    EXPECT_TRUE(writer->ModelCursor()->Text().isEmpty());
    // The text holds {NAME} in capitals, so the case-sensitive search misses it and the search
    // without options on the next line finds it.
    EXPECT_FALSE(writer->FindFirst(QStringLiteral("{name}"), ospCaseSensitive));
    ASSERT_TRUE(writer->FindFirst(QStringLiteral("{name}"), {}));
    EXPECT_EQ(writer->ModelCursor()->Text(), QStringLiteral("{NAME}"));
    // The cursor spans the found macro, so setting its text replaces {NAME} and leaves the words
    // around it.
    writer->ModelCursor()->SetText(QStringLiteral("Иванов"));
    // An empty replacement deletes the word but not the space before it, which is why the expected
    // text ends in a space.
    writer->ReplaceAll(QStringLiteral("прибыл"), QString(), orpCaseSensitive);
    EXPECT_EQ(AllText(writer), QStringLiteral("Гость Иванов "));
}

TEST_F(OfficeDocsFixture, InsertDocumentAddsAFileAtTheEndOnANewPage)
{
    auto *source = Open<TOOWriter>();
    source->ModelCursor()->SetText(QStringLiteral("Вставка"));
    const QString part = dir.file(QStringLiteral("part.odt"));
    // InsertDocument takes a file name, so the source has to be on disk first.
    source->SaveDocument(part, QString());
    // The break goes before the last paragraph, here an empty one.
    auto *writer = Open<TOOWriter>(WriteFlatText(dir.file(QStringLiteral("whole.fodt")),
                                                 QStringLiteral("<text:p>Начало</text:p><text:p/>")));
    writer->InsertDocument(part, oipEndNewPage);
    EXPECT_TRUE(AllText(writer).contains(QStringLiteral("Вставка")));
    // The second page comes from the break, as both texts together are far too short to fill one.
    EXPECT_EQ(writer->PageCount(), 2);
}

TEST_F(OfficeDocsFixture, ATableEndingTheDocumentIsFittedAndTheCallReturns)
{
    const QString body = QStringLiteral(
        "<text:p>Перед таблицей</text:p>"
        "<table:table table:name=\"T\"><table:table-column table:number-columns-repeated=\"2\"/>"
        "<table:table-row><table:table-cell><text:p>a</text:p></table:table-cell>"
        "<table:table-cell><text:p>очень длинный текст второй колонки таблицы</text:p></table:table-cell></table:table-row>"
        "<table:table-row><table:table-cell><text:p>b</text:p></table:table-cell>"
        "<table:table-cell><text:p>c</text:p></table:table-cell></table:table-row>"
        "</table:table>");
    auto *writer = Open<TOOWriter>(WriteFlatText(dir.file(QStringLiteral("table.fodt")), body));
    ASSERT_EQ(writer->Tables()->Count(), 1);
    // Two columns have one separator between them, and its position is what the fitting moves.
    const TOOValue before = OOGet(writer->Tables()->GetTable(0)->TableObj(), "TableColumnSeparators");
    QElapsedTimer timer;
    timer.start();
    writer->AutoFitTable(writer->Tables()->GetTable(0));
    EXPECT_LT(timer.elapsed(), 60000); // returns: a bound, not a measure
    const TOOValue after = OOGet(writer->Tables()->GetTable(0)->TableObj(), "TableColumnSeparators");
    ASSERT_EQ(after.AsSequence().size(), 1u);
    // The first column narrows to its short content.
    EXPECT_LT(OOToInteger(after.AsSequence()[0].AsStruct().Member(QStringLiteral("Position"))),
              OOToInteger(before.AsSequence()[0].AsStruct().Member(QStringLiteral("Position"))));

    // The suite keeps a paragraph after a last table; where the view cursor
    // cannot leave the table the loop still ends: when it cannot move, and
    // after one step per row.
    for (const bool moves : {false, true}) {
        // A new spy for each round, so the GoDown calls of the two cases are counted apart.
        RecordingBridge spy;
        // Answers are keyed by the lower-case member name. This one stands in for the suite and
        // reports whether the cursor moved.
        spy.Answers[QStringLiteral("godown")] = [moves](const TOOObject &, const std::vector<TOOValue> &) {
            return TOOValue(moves);
        };
        // Tells the loop that the view cursor is still inside the table wherever it stands, so
        // leaving the table can never be what ends it.
        spy.Answers[QStringLiteral("get:texttable")] = [writer](const TOOObject &, const std::vector<TOOValue> &) {
            return writer->Tables()->GetTable(0)->TableObj();
        };
        writer->AutoFitTable(writer->Tables()->GetTable(0));
        // The table has two rows. A cursor that reports moving is stopped after two steps, and one
        // that cannot move is stopped by its first failed step.
        EXPECT_EQ(spy.CallsOf(QStringLiteral("GoDown")).size(), moves ? 2u : 1u);
    }
}

TEST_F(OfficeDocsFixture, ClosingKeepsTheSuiteWhileAWindowIsLeftAndEndsItOtherwise)
{
    // This second document keeps a window open, so closing the other one below must not end the
    // suite.
    auto *keep = Open<TOOWriter>();
    auto *writer = Open<TOOWriter>();
    writer->CloseDocument();
    EXPECT_TRUE(writer->Connect());
    EXPECT_FALSE(keep->Document().IsEmpty());

    // No window left: the suite is asked to end (the spy keeps the test's
    // suite running) and the desktop goes.
    auto *last = Open<TOOWriter>();
    RecordingBridge spy;
    // The call is recorded but not passed on to the suite.
    spy.Swallow << QStringLiteral("terminate");
    // A count of zero makes the layer believe that no window is left, although the first document
    // is still open.
    spy.Answers[QStringLiteral("get:count")] = [](const TOOObject &, const std::vector<TOOValue> &) {
        return TOOValue(0);
    };
    last->CloseDocument();
    EXPECT_EQ(spy.CallsOf(QStringLiteral("Terminate")).size(), 1u);
    // With the desktop gone the writer counts as disconnected, unlike after the first close, where
    // another window was left.
    EXPECT_FALSE(last->Connect());
}

TEST_F(OfficeDocsFixture, ModifiedAndTheDocumentLocale)
{
    auto *writer = Open<TOOWriter>();
    EXPECT_FALSE(writer->Modified());
    writer->ModelCursor()->SetText(QStringLiteral("x"));
    EXPECT_TRUE(writer->Modified());
    // Clears the mark without saving anything, so it can be written as well as read.
    writer->SetModified(false);
    EXPECT_FALSE(writer->Modified());
    writer->SetDocLocale({QStringLiteral("ru"), QStringLiteral("RU"), QString()});
    EXPECT_EQ(writer->DocLocale().Language, QStringLiteral("ru"));
    EXPECT_EQ(writer->DocLocale().Country, QStringLiteral("RU"));
    // Comparing the objects shows that the number formats work on this writer's own document.
    EXPECT_EQ(writer->NumberFormats()->Document().Object(), writer->Document().Object());
}

TEST(OpenOfficeConnect, FailsWithoutAProgramOrAnAnswer)
{
    REQUIRE_TEST_OFFICE();
    // These settings are shared by the whole process, so they are kept here and put back below for
    // the tests that follow.
    const QString pipe = OfficePipeName();
    const QString program = OfficeProgram();
    const int timeout = OfficeConnectTimeout();
    // The process number makes the pipe name one on which no suite is listening, also when several
    // test runs go on at once.
    SetOfficePipeName(QStringLiteral("tellomar_test_nobody_%1").arg(QCoreApplication::applicationPid()));
    TOOWriter writer;
    // No program: no wait for an answer (a bound half the time a wait
    // would take, for a machine however busy).
    SetOfficeConnectTimeout(120000);
    QElapsedTimer timer;
    timer.start();
    // The program cannot be started, so Connect has to fail at once. Waiting for an answer would
    // take the full 120 seconds and break the bound of 60.
    SetOfficeProgram(QStringLiteral("/nonexistent/soffice"));
    writer.SetConnect(true);
    EXPECT_FALSE(writer.Connect());
    EXPECT_LT(timer.elapsed(), 60000);
    // A program that starts but never listens.
    SetOfficeProgram(QStringLiteral("/bin/true"));
    // This time the wait does run to its end, so it is cut to one second.
    SetOfficeConnectTimeout(1000);
    writer.SetConnect(true);
    EXPECT_FALSE(writer.Connect());
    SetOfficeConnectTimeout(timeout);
    SetOfficeProgram(program);
    SetOfficePipeName(pipe);
    // The same writer connects once the settings are back, so the two failures leave nothing
    // behind that blocks a later attempt.
    writer.SetConnect(true);
    EXPECT_TRUE(writer.Connect());
}

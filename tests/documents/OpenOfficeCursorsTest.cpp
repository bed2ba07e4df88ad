// Cursors and bookmarks against a real LibreOffice: moving to the end with
// and without selecting, text-table cursors, the text event, cursor kinds,
// view-cursor pages and bookmarks.
#include "OfficeTestSuite.h"

using OfficeCursorsFixture = OfficeDocumentTest;

// The cursors are bound to no document, so the kind comes from the class alone and no suite is
// needed.
TEST(OfficeCursorKinds, OnlyCursorsOfTextDocumentsAreWriterCursors)
{
    EXPECT_EQ(TOOBaseTextCursor().CursorType(), octOther);
    EXPECT_EQ(TOOTextTableCursor().CursorType(), octOther);
    EXPECT_EQ(TOOTextCursor().CursorType(), octWriter);
    EXPECT_EQ(TOOModelCursor().CursorType(), octWriter);
    EXPECT_EQ(TOOViewCursor().CursorType(), octWriter);
    EXPECT_EQ(TOOModelCursor().WriterHFType(), owhNone);
}

TEST_F(OfficeCursorsFixture, GotoEndWithoutExpandCollapsesAndWithExpandOnlyExtends)
{
    auto *writer = Open<TOOWriter>();
    TOOModelCursor *cursor = writer->ModelCursor();
    cursor->SetText(QStringLiteral("Весь текст"));
    // Made after the text is written, so only the cursor moves below are recorded.
    RecordingBridge spy;
    cursor->GotoStart(false);
    cursor->GotoEnd(true);
    EXPECT_EQ(cursor->Text(), QStringLiteral("Весь текст"));
    // Collapsing after an expanding move would drop the selection that the previous line has just
    // read.
    EXPECT_FALSE(spy.Members().contains(QStringLiteral("CollapseToEnd")));
    spy.Calls.clear();
    cursor->GotoStart(false);
    cursor->GotoEnd(false);
    EXPECT_EQ(spy.Members(), (QStringList{QStringLiteral("GotoStart"), QStringLiteral("GotoEnd"),
                                          QStringLiteral("CollapseToEnd")}));
    // Call 1 is GotoEnd, and its argument is the expand flag.
    EXPECT_FALSE(OOToBool(spy.Calls[1].Args[0]));
    EXPECT_TRUE(cursor->Text().isEmpty());
    // The cursor already stands collapsed at the end, so the "!" is added after the text. Had the
    // selection remained, it would have replaced the text.
    cursor->CollapseToStart();
    cursor->SetText(QStringLiteral("!"));
    EXPECT_EQ(AllText(writer), QStringLiteral("Весь текст!"));
}

TEST_F(OfficeCursorsFixture, ATextTableCursorDoesNotCollapse)
{
    // An empty table of two columns and two rows, so its last cell is B2.
    auto *writer = Open<TOOWriter>(WriteFlatText(
        dir.file(QStringLiteral("table.fodt")),
        QStringLiteral("<table:table table:name=\"T\"><table:table-column table:number-columns-repeated=\"2\"/>"
                       "<table:table-row><table:table-cell/><table:table-cell/></table:table-row>"
                       "<table:table-row><table:table-cell/><table:table-cell/></table:table-row></table:table>")));
    TOOTextTableCursor cursor;
    cursor.SetCursorObj(OOCall(writer->Tables()->GetTable(0)->TableObj(), "CreateCursorByCellName",
                               {QStringLiteral("A1")}));
    // Expanding from A1 to the end takes in the whole table, hence the range A1:B2.
    cursor.GotoEnd(true);
    EXPECT_EQ(cursor.RangeName(), QStringLiteral("A1:B2"));
    RecordingBridge spy;
    cursor.GotoStart(false);
    cursor.GotoEnd(false);
    EXPECT_EQ(spy.Members(), (QStringList{QStringLiteral("GotoStart"), QStringLiteral("GotoEnd")}));
    // The range is the single cell B2 without a collapse call: moving without expanding is enough
    // for a table cursor.
    EXPECT_EQ(cursor.RangeName(), QStringLiteral("B2"));
}

TEST_F(OfficeCursorsFixture, WritingTextFiresOneEventAfterTheTextIsSet)
{
    auto *writer = Open<TOOWriter>();
    TOOTextCursor cursor;
    cursor.SetCursorObj(OOCall(OOCall(writer->Document(), "GetText"), "CreateTextCursor"));
    // Writing with no handler set has to work, and it must not turn up in the list of seen texts
    // later.
    cursor.SetText(QStringLiteral("без обработчика"));
    QStringList seen;
    // The handler reads the text back through the sender. It can only see the new text if the
    // event comes after the text is set.
    cursor.SetOnTextChange([&](TOOBase *ASender) {
        EXPECT_EQ(ASender, &cursor);
        seen << static_cast<TOOTextCursor *>(ASender)->Text();
    });
    cursor.SetText(QStringLiteral("с обработчиком"));
    // Exactly one entry: one event for the second write and none for the first.
    EXPECT_EQ(seen, QStringList{QStringLiteral("с обработчиком")});
    cursor.SetBreakType(obtPageAfter);
    EXPECT_EQ(cursor.BreakType(), obtPageAfter);
}

TEST_F(OfficeCursorsFixture, TheViewCursorsPageAndPageStyleAndTheBookmarks)
{
    auto *writer = Open<TOOWriter>(WriteFlatText(
        dir.file(QStringLiteral("marks.fodt")),
        QStringLiteral("<text:p>Один <text:bookmark text:name=\"Place\"/>два</text:p>")));
    TOOViewCursor *view = writer->ViewCursor();
    EXPECT_EQ(view->PageNumber(), 1);
    EXPECT_FALSE(view->PageStyleName().isEmpty());
    EXPECT_EQ(writer->Bookmarks()->Count(), 1);
    TOOBookmark *mark = writer->Bookmarks()->GetBookmark(0);
    EXPECT_EQ(mark->Name(), QStringLiteral("Place"));
    // The new name is checked in content.xml of the saved file, which shows that it reached the
    // suite's document and not just the layer's object.
    mark->SetName(QStringLiteral("Место"));
    const QString file = dir.file(QStringLiteral("marks.odt"));
    writer->SaveDocument(file, QString());
    EXPECT_TRUE(QString::fromUtf8(UnzipPart(file, QStringLiteral("content.xml")))
                    .contains(QStringLiteral("text:name=\"Место\"")));
}

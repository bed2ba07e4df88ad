// Text and graphic frames against a real LibreOffice: inserting pictures as
// the word-processor writer does, the name and cursor checks, files that are
// no pictures, and text frames with their own text.
#include "OfficeTestSuite.h"

#include <QFile>
#include <QImage>

using OfficeFramesFixture = OfficeDocumentTest;

namespace {

// Saves a one-colour PNG of the given size and hands AFileName back, so the call can stand
// directly as the argument of LoadFromFile. The format is named outright, so the file's suffix
// does not decide it.
QString OfficeFramesPicture(const QString &AFileName, int AWidth, int AHeight)
{
    QImage image(AWidth, AHeight, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    image.save(AFileName, "PNG");
    return AFileName;
}

// The picture's size in pixels as the suite sees it.
QString OfficeFramesPixels(TOOGraphicFrame *AFrame)
{
    // The size comes from the picture the suite holds in the frame, not from the file on disk. A
    // PNG of 40 by 20 pixels loaded into the frame gives "40x20".
    const TOOValue size = OOGet(OOGet(AFrame->FrameObj(), "Graphic"), "SizePixel");
    return QStringLiteral("%1x%2").arg(OOToInteger(size.AsStruct().Member(QStringLiteral("Width"))))
        .arg(OOToInteger(size.AsStruct().Member(QStringLiteral("Height"))));
}

} // namespace

TEST_F(OfficeFramesFixture, APictureInsertedAsTheWriterDoesIsInTheSavedFile)
{
    auto *writer = Open<TOOWriter>();
    writer->ModelCursor()->SetText(QStringLiteral("Подпись: "));
    // Moving with false does not stretch the selection, so the picture is inserted after the
    // caption and not over selected text.
    writer->ModelCursor()->GotoEnd(false);
    TOOGraphicFrames *frames = writer->GraphicFrames();
    // The spy has to exist before Append, or the check for SetName would pass without having
    // watched anything.
    RecordingBridge spy;
    frames->Append(QString(), writer->ModelCursor());
    // An empty name means that no name is sent to the suite. The frame is therefore fetched by its
    // index below, Count() - 1, which is 0 here.
    EXPECT_TRUE(spy.CallsOf(QStringLiteral("SetName")).empty());
    ASSERT_EQ(frames->Count(), 1);
    TOOGraphicFrame *frame = frames->GetGraphicFrame(frames->Count() - 1);
    frame->LoadFromFile(OfficeFramesPicture(dir.file(QStringLiteral("sign.png")), 40, 20));
    EXPECT_EQ(OfficeFramesPixels(frame), QStringLiteral("40x20"));
    // A second picture first empties the frame.
    spy.Calls.clear();
    frame->LoadFromFile(OfficeFramesPicture(dir.file(QStringLiteral("stamp.png")), 30, 30));
    const QStringList sets = spy.Members().filter(QStringLiteral("Set:Graphic"));
    // One load writes Graphic twice: first an empty value, then the new picture. The size check
    // after it shows that the second write took effect.
    ASSERT_EQ(sets.size(), 2);
    EXPECT_TRUE(spy.CallsOf(QStringLiteral("Set:Graphic"))[0].Args[0].IsEmpty());
    EXPECT_EQ(OfficeFramesPixels(frame), QStringLiteral("30x30"));

    const QString file = dir.file(QStringLiteral("picture.odt"));
    writer->SaveDocument(file, QString());
    const QString content = QString::fromUtf8(UnzipPart(file, QStringLiteral("content.xml")));
    EXPECT_TRUE(content.contains(QStringLiteral("<draw:image xlink:href=\"Pictures/"))) << content.toStdString();
    // The link in content.xml is one half of the proof. This asks UnzipPart with no part name and
    // looks for Pictures/ there as well.
    EXPECT_TRUE(UnzipPart(file, QString()).contains("Pictures/"));
}

TEST_F(OfficeFramesFixture, AFileThatIsNoPictureRaisesAndKeepsTheGraphic)
{
    auto *writer = Open<TOOWriter>();
    TOOGraphicFrames *frames = writer->GraphicFrames();
    frames->Append(QStringLiteral("Logo"), writer->ModelCursor());
    TOOGraphicFrame *frame = frames->GetGraphicFrameByName(QStringLiteral("Logo"));
    EXPECT_EQ(frame->Name(), QStringLiteral("Logo"));
    // Gives the frame a good picture first, so that the failed load further down has something it
    // could lose.
    frame->LoadFromFile(OfficeFramesPicture(dir.file(QStringLiteral("logo.png")), 16, 8));
    // The file has a picture's suffix but holds plain text, so the refusal has to come from its
    // contents and not from its name.
    QFile text(dir.file(QStringLiteral("notes.png")));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("plain text, no picture\n");
    text.close();
    try {
        frame->LoadFromFile(text.fileName());
        // FAIL returns from the test function, so a load that raises nothing does not go on to the
        // checks below.
        FAIL() << "no error";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("File format not support."));
    }
    // A load that succeeds empties the frame before it sets the new picture. The format must be
    // judged ahead of that step, or the 16x8 picture would be gone by now.
    EXPECT_EQ(OfficeFramesPixels(frame), QStringLiteral("16x8"));
    try {
        // This name was not written by the test, so it takes the other error path, which has its
        // own message.
        frame->LoadFromFile(dir.file(QStringLiteral("missing.png")));
        FAIL() << "no error";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("File not found."));
    }
}

TEST_F(OfficeFramesFixture, NamesOfFramesAndCursorsOutsideTextDocumentsAreRefused)
{
    // The document starts with one text frame named Frame1 and no graphic frame.
    auto *writer = Open<TOOWriter>(WriteFlatText(
        dir.file(QStringLiteral("frame.fodt")),
        QStringLiteral("<text:p><draw:frame draw:name=\"Frame1\" text:anchor-type=\"paragraph\" svg:width=\"3cm\" "
                       "svg:height=\"1cm\"><draw:text-box><text:p>В рамке</text:p></draw:text-box></draw:frame></text:p>")));
    TOOGraphicFrames *frames = writer->GraphicFrames();
    // The graphic collection does not report the text frame as its own, yet Append below refuses
    // the same name. The check on a new name reaches further than IsExist does.
    EXPECT_FALSE(frames->IsExist(QStringLiteral("Frame1")));
    try {
        frames->Append(QStringLiteral("Frame1"), writer->ModelCursor());
        FAIL() << "no error";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Frame with specified name is already exists."));
    }
    // Wraps the very cursor object the writer uses in a separate TOOBaseTextCursor. Its refusal
    // shows that Append judges the wrapper it is given, not the suite's object behind it.
    TOOBaseTextCursor other;
    other.SetCursorObj(writer->ModelCursor()->CursorObj());
    RecordingBridge spy;
    try {
        frames->Append(QString(), &other);
        FAIL() << "no error";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Cursor must be a Writer property."));
    }
    // The cursor is refused before a single call goes to the suite. This check must come before
    // Count(), which may itself call the suite while the spy is recording.
    EXPECT_TRUE(spy.Calls.empty());
    EXPECT_EQ(frames->Count(), 0);
}

TEST_F(OfficeFramesFixture, TextFramesGetTheirOwnText)
{
    auto *writer = Open<TOOWriter>();
    TOOTextFrames *frames = writer->TextFrames();
    frames->Append(QStringLiteral("Box"), writer->ModelCursor());
    EXPECT_TRUE(frames->IsExist(QStringLiteral("Box")));
    EXPECT_EQ(frames->Count(), 1);
    TOOTextFrame *frame = frames->GetTextFrameByName(QStringLiteral("Box"));
    frame->SetWidth(5000);
    EXPECT_NEAR(frame->Width(), 5000, 1); // through the suite's twips
    frame->ModelCursor()->SetText(QStringLiteral("Текст рамки"));
    // Two calls give the same pointer: the frame keeps one cursor object, so a caller may hold on
    // to it between calls.
    EXPECT_EQ(frame->ModelCursor(), frame->ModelCursor());
    frame->Margin()->SetLeft(200);
    EXPECT_NEAR(frame->Margin()->Left(), 200, 1);
    const QString file = dir.file(QStringLiteral("box.odt"));
    writer->SaveDocument(file, QString());
    const QString content = QString::fromUtf8(UnzipPart(file, QStringLiteral("content.xml")));
    // Both the name given to Append and the text written through the frame's own cursor must have
    // reached the saved document.
    EXPECT_TRUE(content.contains(QStringLiteral("draw:name=\"Box\"")));
    EXPECT_TRUE(content.contains(QStringLiteral("Текст рамки")));
}

// The files panel's commands that bring files in or derive them: scanned
// pictures' names, web files, template sources, smaller pictures, PDF copies
// in their cell, and drops.
#include "FilesFixture.h"
#include "../base/WebTestServer.h"
#include "../orders/MessageBoxRecorder.h"

#include "base/files/cuFileUtils.h"
#include "base/process/cuExceptions.h"
#include "engine/tables/unTemplates.h"
#include "sync/files/unFileServerFiles.h"
#include "sync/files/unFilesPanel.h"
#include "sync/files/unStoredFiles.h"

#include <gtest/gtest.h>

using namespace FilesTest;

namespace
{

// The record's key. With a "-" after it, it opens the name of each file of the record:
// "<key>-Image.png".
const QString kFmRecord = QStringLiteral("0A0B0C0D0E0F0G0H0J0K0L");

// A files panel with what it needs around it. The members are built in the order written and
// destroyed in reverse, so the log, the box recorder and the database are there before the panel
// and outlive it.
struct FmSetup {
    TestLog log;
    MessageBoxRecorder boxes;
    DataBase db;
    TFilesPanel panel;
    explicit FmSetup(const QString &APath = QStringLiteral("OrdersFiles\\"),
                     const QString &APrefix = kFmRecord + u'-')
    {
        // The conversion of the first flag makes the expression a set of options from the start,
        // so the others can be joined to it with `|`. Prefix and path are set before Fill, which
        // lists the files they select.
        panel.Initialize(TFilesFormOptions(ffoUseCells) | ffoShowLevelUpButton | ffoShowScanButton);
        panel.SetPrefixOnly(APrefix);
        panel.SetPath(APath);
        panel.Fill();
    }
    // The stored file of a name after the prefix, decoded.
    QByteArray Stored(const QString &AName)
    {
        // Files lie in the database folder encoded, so the content can't be compared directly: it
        // is decoded into a temporary file, read and removed. A missing entry gives empty bytes,
        // which differ from the non-empty content the tests expect.
        TFileItem *item = panel.FindEntry(panel.PrefixOnly() + AName, false);
        if (!item)
            return {};
        const QString temp = MakeTempFileName(QStringLiteral("bin"));
        CopyFileDecode(item->LocalFileName(), temp);
        const QByteArray data = ReadAll(temp);
        QFile::remove(temp);
        return data;
    }
    // Replaces the selection. Names without an entry are passed over silently, so a wrong name
    // leaves a smaller selection and not an error.
    void Select(const QStringList &ANames)
    {
        panel.Selected.clear();
        for (const QString &name : ANames)
            if (TFileItem *item = panel.FindEntry(panel.PrefixOnly() + name, false))
                panel.Selected << item;
    }
};

} // namespace

TEST(FilesPanelMore, ScansGetImageThenImage1AndAnEmptyCellItsCellName)
{
    FmSetup t;
    const QString picture = t.db.Put(QStringLiteral("in/scan.png"), "png bytes");
    // -1 stands for no cell, so the scan gets a free name of its own; a number of 0 or more is the
    // index of a cell.
    t.panel.BeginScan(-1);
    EXPECT_EQ(t.panel.ScanDestFileName(), QStringLiteral("Image.png"));
    t.panel.AddScannedFile(picture);
    t.panel.BeginScan(-1);
    EXPECT_EQ(t.panel.ScanDestFileName(), QStringLiteral("Image1.png"));
    t.panel.AddScannedFile(picture);
    EXPECT_TRUE(t.panel.FindEntry(kFmRecord + QStringLiteral("-Image.png"), false));
    EXPECT_TRUE(t.panel.FindEntry(kFmRecord + QStringLiteral("-Image1.png"), false));
    // A folder of the name counts as taken too.
    t.db.Put(QStringLiteral("OrdersFiles/") + kFmRecord + QStringLiteral("-Image2.png/x"), "x");
    t.panel.Fill();
    // The "%s" is first tried empty and then as 1, 2 and so on: Image.png and Image1.png are taken
    // by files and Image2.png by the folder, which leaves Image3.png.
    EXPECT_EQ(t.panel.MakeUniqueName(QStringLiteral("Image%s.png")), QStringLiteral("Image3.png"));
    // Cell indexes start at 0 and the numbers in file names at 1, so index 2 gives "CellFile-3-".
    t.panel.BeginScan(2);
    EXPECT_EQ(t.panel.ScanDestFileName(), QStringLiteral("CellFile-3-Image.png"));
}

// The panel copies the shipped original of the group's active template from the templates source
// path. The second copy must get a free name without asking, and with no active template the
// command must fail with a message.
TEST(FilesPanelMore, ATemplateSourceAddedTwiceGetsANumberBeforeItsExtension)
{
    FmSetup t(QStringLiteral("Templates\\FmSources\\"), QString());
    TestFolder shipped;
    // The source path is a setting of the whole process; it is kept here and put back at the end,
    // so that later tests don't look into a deleted folder.
    const QString old = TemplatesSourcePath();
    SetTemplatesSourcePath(shipped.path() + u'/');
    QFile file(shipped.path() + QStringLiteral("/Акт сверки.docx"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("shipped template");
    // Closed before the panel copies it, since what was written may still be in the buffer until
    // then.
    file.close();
    TTemplateGroup *group = Templates().NeedGroup(QStringLiteral("FmSources"), QStringLiteral("Акты"));
    TTemplate *tmpl = group->AddTemplate(QStringLiteral("Акт сверки.docx"));
    // The panel was set to this path before the group existed. Leaving for the parent folder and
    // coming back makes it look the group up, which the assertion below confirms.
    t.panel.SetPath(QStringLiteral("Templates\\"));
    t.panel.SetPath(QStringLiteral("Templates\\FmSources\\"));
    ASSERT_EQ(t.panel.PathTemplates(), group);
    EXPECT_TRUE(t.panel.CommandStates()[fcAddOriginalTemplate].Enabled);

    t.panel.AddOriginalTemplate();
    t.panel.AddOriginalTemplate();
    EXPECT_EQ(t.Stored(QStringLiteral("Акт сверки.docx")), QByteArray("shipped template"));
    EXPECT_EQ(t.Stored(QStringLiteral("Акт сверки1.docx")), QByteArray("shipped template"));
    // No box means that the second copy was renamed without the question about replacing a file.
    EXPECT_TRUE(t.boxes.Texts.isEmpty()) << t.boxes.Texts.join(u'\n').toStdString();

    // Without an active template nothing is added.
    tmpl->SetActive(false);
    // A try block and not EXPECT_THROW, because the text of the exception matters too.
    try {
        t.panel.AddOriginalTemplate();
        ADD_FAILURE() << "no error";
    } catch (const Exception &E) {
        EXPECT_EQ(E.Message(), QStringLiteral("Template not found"));
    }
    // The groups are shared by the process, so the template is removed again and other tests don't
    // meet it.
    group->ClearTemplates();
    SetTemplatesSourcePath(old);
}

// Runs the command over a picture that shrinks, one that already fits, one that would grow and a
// file that is no picture, then over a picture that fails, and last with the size question
// cancelled. Questions and image work go through hooks, so no window and no real picture are
// needed.
TEST(FilesPanelMore, PicturesThatFitOrDoNotShrinkStayAndTheSummaryAlwaysShows)
{
    FmSetup t;
    const QString big = t.db.Put(QStringLiteral("in/big.jpg"), QByteArray(5000, 'b'));
    const QString fits = t.db.Put(QStringLiteral("in/fits.png"), QByteArray(3000, 'f'));
    const QString grows = t.db.Put(QStringLiteral("in/grows.jpeg"), QByteArray(100, 'g'));
    const QString text = t.db.Put(QStringLiteral("in/notes.txt"), "text");
    t.panel.AddFiles({big, fits, grows, text}, {}, nullptr, true);
    QList<int> asked;
    // Asked twice, for the width and then for the height. The count of earlier questions tells
    // them apart: the first gets 800, the second 600, and both must offer 1024 with a minimum of
    // 1.
    t.panel.Hooks().IntegerQuery = [&](const QString &, const QString &, int &AValue, int AMin) {
        EXPECT_EQ(AValue, 1024);
        EXPECT_EQ(AMin, 1);
        asked << AValue;
        AValue = asked.size() == 1 ? 800 : 600;
        return true;
    };
    QStringList sizes;
    // Stands in for the image work and recognises each picture by its first letter, which works
    // only because the panel hands over a decoded file. An empty result means that the picture
    // fits and needs no change.
    t.panel.Hooks().ShrinkImage = [&](const QString &AFile, int AWidth, int AHeight) {
        sizes << QString::number(AWidth) + u'x' + QString::number(AHeight);
        const QByteArray data = ReadAll(AFile);
        if (data.startsWith('b'))
            return QByteArray(1000, 's'); // 4,000 bytes freed
        if (data.startsWith('g'))
            return QByteArray(200, 'G'); // larger than before: kept
        return QByteArray();             // fits
    };
    t.Select({QStringLiteral("big.jpg"), QStringLiteral("fits.png"), QStringLiteral("grows.jpeg"),
              QStringLiteral("notes.txt")});
    t.boxes.Clear();
    t.panel.ImageReduceSize();
    // Three calls for four selected files: notes.txt is not a picture and is left out, and so it
    // is missing from the "3" in the summary too.
    EXPECT_EQ(sizes, QStringList({QStringLiteral("800x600"), QStringLiteral("800x600"),
                                  QStringLiteral("800x600")}));
    EXPECT_EQ(t.Stored(QStringLiteral("big.jpg")), QByteArray(1000, 's'));
    EXPECT_EQ(t.Stored(QStringLiteral("fits.png")), QByteArray(3000, 'f'));
    EXPECT_EQ(t.Stored(QStringLiteral("grows.jpeg")), QByteArray(100, 'g'));
    // One box for the whole run and not one for each picture. Of the three handled only big.jpg
    // counts as reduced, from 5,000 bytes to 1,000; the larger result for grows.jpeg was thrown
    // away.
    ASSERT_EQ(t.boxes.Texts.size(), 1);
    EXPECT_TRUE(t.boxes.Texts[0].startsWith(
        QStringLiteral("Обработано записей: 3, уменьшено изображений: 1, освобождено: ")))
        << t.boxes.Texts[0].toStdString();
    EXPECT_EQ(t.boxes.Captions[0], QStringLiteral("Уменьшение размера изображений"));

    // A failing picture is listed, and the summary still shows.
    t.panel.Hooks().ShrinkImage = [](const QString &, int, int) -> QByteArray {
        throw Exception(QStringLiteral("испорченный файл"));
    };
    QStringList listed;
    t.panel.Hooks().ShowLines = [&](const QString &, const QStringList &ALines) { listed = ALines; };
    // The IntegerQuery hook still set counts on this list: emptied, it answers 800 and 600 again,
    // while with two entries left over it would answer 600 twice.
    asked.clear();
    t.Select({QStringLiteral("fits.png")});
    t.boxes.Clear();
    t.panel.ImageReduceSize();
    ASSERT_EQ(t.boxes.Texts.size(), 1);
    EXPECT_TRUE(t.boxes.Texts[0].startsWith(
        QStringLiteral("Обработано записей: 1, уменьшено изображений: 0")));
    ASSERT_EQ(listed.size(), 1);
    // The line joins the file's full name, the class of the exception and its message.
    EXPECT_EQ(listed[0], kFmRecord + QStringLiteral("-fits.png Exception: испорченный файл"));

    // Cancelling the size question does nothing at all.
    t.panel.Hooks().IntegerQuery = [](const QString &, const QString &, int &, int) { return false; };
    t.boxes.Clear();
    t.panel.ImageReduceSize();
    // Even the summary stays away here, unlike in the run where no picture could be reduced.
    EXPECT_TRUE(t.boxes.Texts.isEmpty());
}

TEST(FilesPanelMore, APDFCopyOfACellFileLandsInTheSameCell)
{
    FmSetup t;
    t.panel.SetFileCellsMeta(QStringLiteral("Договор"));
    const QString doc = t.db.Put(QStringLiteral("in/договор.docx"), "word document");
    // The second argument is the name in the panel. Its "CellFile-1-" part is what puts the file
    // into the first cell.
    t.panel.AddFile(doc, QStringLiteral("CellFile-1-договор.docx"));
    QStringList converted;
    // Stands in for the converter and writes a few bytes as the PDF. ASSERT_TRUE may be used here
    // because the lambda returns nothing.
    t.panel.Hooks().SaveAsPDF = [&](const QString &ADocument, const QString &APDF) {
        converted << QString::fromUtf8(ReadAll(ADocument));
        QFile out(APDF);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("%PDF-1.4");
    };
    t.Select({QStringLiteral("CellFile-1-договор.docx")});
    ASSERT_EQ(t.panel.Selected.size(), 1);
    EXPECT_TRUE(t.panel.CommandStates()[fcMakePDFCopy].Enabled);
    t.panel.MakePDFCopy();
    // The converter was given the plain text of the document, so the stored file is decoded before
    // it is handed over.
    EXPECT_EQ(converted, QStringList({QStringLiteral("word document")}));
    TFileItem *pdf = t.panel.FindEntry(kFmRecord + QStringLiteral("-CellFile-1-договор.pdf"), false);
    ASSERT_TRUE(pdf);
    // The copy keeps the name with its cell part and changes only the extension; number 1 in the
    // name is index 0 here.
    EXPECT_EQ(pdf->FileCellIndex, 0);
    EXPECT_EQ(t.Stored(QStringLiteral("CellFile-1-договор.pdf")), QByteArray("%PDF-1.4"));
    // Not for other types, nor for several files.
    t.Select({QStringLiteral("CellFile-1-договор.pdf")});
    EXPECT_FALSE(t.panel.CommandStates()[fcMakePDFCopy].Enabled);
}

// A refused drop is answered in two ways: with a message when the panel is read-only, and with a
// beep alone where the folder takes no files, which are the root and the templates root.
TEST(FilesPanelMore, DropsKeepNamesAndAreRefusedReadOnlyAtTheRootAndTheTemplatesRoot)
{
    FmSetup t;
    const QString a = t.db.Put(QStringLiteral("in/План этажа.png"), "plan");
    int beeps = 0;
    t.panel.Hooks().Beep = [&] { ++beeps; };
    t.panel.DropFiles({a}, {});
    EXPECT_TRUE(t.panel.FindEntry(kFmRecord + QStringLiteral("-План этажа.png"), false));

    const QString b = t.db.Put(QStringLiteral("in/b.txt"), "b");
    t.panel.SetReadOnly(true);
    t.boxes.Clear();
    t.panel.DropFiles({b}, {});
    ASSERT_EQ(t.boxes.Texts.size(), 1);
    EXPECT_TRUE(t.boxes.Texts[0].startsWith(
        QStringLiteral("У вас нет прав на изменение файлов в базе данных")));
    EXPECT_FALSE(t.panel.FindEntry(kFmRecord + QStringLiteral("-b.txt"), false));
    t.panel.SetReadOnly(false);

    // The empty path is the root. Each round builds its own panel, database and box recorder,
    // while the beep counter is shared.
    for (const QString &path : {QString(), QStringLiteral("Templates\\")}) {
        FmSetup root(path, QString());
        root.panel.Hooks().Beep = [&] { ++beeps; };
        root.panel.DropFiles({b}, {});
        EXPECT_FALSE(root.panel.FindEntry(QStringLiteral("b.txt"), false));
        EXPECT_TRUE(root.boxes.Texts.isEmpty());
    }
    // One beep from each round of the loop; neither the accepted drop nor the read-only refusal
    // may add to it.
    EXPECT_EQ(beeps, 2);
    EXPECT_FALSE(QFileInfo::exists(t.db.Folder + QStringLiteral("b.txt")));
}

TEST(FilesPanelMore, AWebFileIsAddedUnderItsNameWithSixCharactersAndOtherSchemesAreRefused)
{
    FmSetup t;
    // Accepts the path with a blank as well as with "%20", since it depends on the test server
    // whether a request arrives decoded. Any other path is answered with 404.
    WebTestServer server([](const WebTestRequest &ARequest) {
        WebTestReply reply;
        if (ARequest.Path == "/files/price list.pdf" || ARequest.Path == "/files/price%20list.pdf")
            reply.Body = "%PDF price";
        else
            reply.Status = 404;
        return reply;
    });
    QString asked;
    t.panel.Hooks().InputQuery = [&](const QString &ACaption, const QString &APrompt,
                                     QString &AValue) {
        // The value is noted before it is overwritten, so the test also sees what the question
        // offered at first.
        asked = ACaption + u'|' + APrompt + u'|' + AValue;
        AValue = server.Url(QStringLiteral("/files/price%20list.pdf"));
        return true;
    };
    t.panel.AddFromWeb();
    EXPECT_EQ(asked, QStringLiteral("Добавление файла из интернета|URL|https://"));
    TFileItem *added = nullptr;
    // The entry is sought by the beginning of its name, because the six added characters can't be
    // known beforehand. "%20" in the address has to be a blank in the name by now.
    for (int i = 0; i < t.panel.Count(); ++i)
        if (t.panel.Entries(i)->RealName.startsWith(kFmRecord + QStringLiteral("-price list")))
            added = t.panel.Entries(i);
    ASSERT_TRUE(added);
    // The length is that of "<key>-price list.pdf" plus 6; with the check of the ending, it puts
    // the added characters before the extension.
    EXPECT_EQ(added->RealName.size(),
              QString(kFmRecord + QStringLiteral("-price list.pdf")).size() + 6);
    EXPECT_TRUE(added->RealName.endsWith(QStringLiteral(".pdf")));

    const int count = t.panel.Count();
    EXPECT_THROW(t.panel.AddFromURL(QStringLiteral("ftp://127.0.0.1/a.txt")), Exception);
    // Here only a failure of some kind is asked for, not its type. The unchanged count below shows
    // that neither address left an entry behind.
    EXPECT_ANY_THROW(t.panel.AddFromURL(server.Url(QStringLiteral("/missing.txt"))));
    EXPECT_EQ(t.panel.Count(), count);
}

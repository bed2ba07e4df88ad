/*
 * Runs the file helpers against real files and in-memory buffers and checks what they return,
 * write or throw. Tests that need files on disk take a TestFolder of their own and fill it through
 * Touch, so the expected counts and sizes are known exactly. The stream test chains compression
 * into decompression over the same buffers, which works because each helper leaves its output
 * rewound. Failures are checked by exception type and text, or by the log where the helper handles
 * the error itself.
 */
#include "../TestLog.h"
#include "TestFolder.h"
#include "base/files/cuFileUtils.h"
#include "base/process/cuExceptions.h"

#include <QBuffer>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// The file is closed by the QFile destructor, so its content is on disk when the call returns. A
// failed ASSERT leaves this helper but not the test that called it.
void Touch(const QString &AFileName, const QByteArray &AData = {})
{
    QFile file(AFileName);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(AData);
}

} // namespace

TEST(FileUtils, FileListsKeepExactExtensions)
{
    TestFolder folder;
    for (const char *name : {"Orders.dax", "Orders20240101.DAX", "Orders.daxx", "a.ts", "noext"})
        Touch(folder.file(QString::fromLatin1(name)));
    // A folder whose name fits the mask: the file functions must skip it and GetFolderList must
    // return it, while the hidden folder is left out there.
    QDir(folder.path()).mkdir(QStringLiteral("sub.dax"));
    QDir(folder.path()).mkdir(QStringLiteral(".hidden"));
    const QString path = folder.path() + u'/';

    QStringList list;
    // The mask ignores case, so .DAX matches, but .daxx does not. With both flags false the names
    // come without path and extension.
    EXPECT_EQ(GetFileList(path, QStringLiteral("*.dax"), &list, false, false), 2);
    EXPECT_EQ(list, QStringList({"Orders", "Orders20240101"}));
    list.clear();
    EXPECT_EQ(GetFileList(path, QStringLiteral("*.dax"), &list, true, true), 2);
    EXPECT_EQ(list.first(), path + "Orders.dax");
    // "*.*" also counts noext, which has no dot. Below, each question mark stands for one
    // character, so the eight of them match 20240101 and not the bare Orders.dax.
    EXPECT_EQ(CountFiles(path, QStringLiteral("*.*")), 5);
    EXPECT_EQ(CountFiles(path, QStringLiteral("Orders????????.dax")), 1);

    QStringList folders;
    GetFolderList(path, folders);
    EXPECT_EQ(folders, QStringList({"sub.dax"}));
}

TEST(FileUtils, NamesAndSizes)
{
    EXPECT_EQ(ExtractFileExtWithoutDot(QStringLiteral("/a.b/c.tar.gz")), "gz");
    EXPECT_EQ(ExtractFileExtWithoutDot(QStringLiteral("/a.b/c")), "");
    EXPECT_EQ(ExtractFileNameWithoutExt(QStringLiteral("/a.b/c.tar.gz")), "c.tar");
    EXPECT_TRUE(SameFileNames(QStringLiteral("/tmp/x/../a.txt"), QStringLiteral("/tmp//a.txt")));
    EXPECT_FALSE(SameFileNames(QStringLiteral("/tmp/A.txt"), QStringLiteral("/tmp/a.txt")));

    EXPECT_EQ(MakeValidFileName(QStringLiteral("a<b>:c\"d/e\\f|g?h*i\tj")), "abcdefghij");
    // The cut to 260 characters comes before the forbidden ones are removed: of 300 characters 150
    // a, 50 question marks and 60 b remain, and dropping the marks leaves 210.
    const QString longName = QString(150, u'a') + QString(50, u'?') + QString(100, u'b');
    EXPECT_EQ(MakeValidFileName(longName), QString(150, u'a') + QString(60, u'b'));
    // The cut keeps whole characters: never half of an emoji in a name.
    const QString key = QStringLiteral("\U0001F511");
    // The emoji takes two UTF-16 units. After 259 letters only its first half would fit into 260,
    // so it goes entirely; after 258 it fits exactly and the b is cut.
    EXPECT_EQ(MakeValidFileName(QString(259, u'a') + key + "b"), QString(259, u'a'));
    EXPECT_EQ(MakeValidFileName(QString(258, u'a') + key + "b"), QString(258, u'a') + key);

    TestFolder folder;
    Touch(folder.file("five"), "12345");
    EXPECT_EQ(GetFileSizeByName(folder.file("five")), 5);
    EXPECT_EQ(GetFileSizeByName(folder.file("missing")), -1);
    EXPECT_TRUE(GetTempFolder().endsWith(u'/'));
    EXPECT_TRUE(GetApplicationFolder().endsWith(u'/'));
}

TEST(FileUtils, TemporaryAndUniqueFiles)
{
    const QString named = MakeTempFileName(QStringLiteral("jpg"));
    EXPECT_TRUE(named.startsWith(GetTempFolder()));
    // Ten characters hold six generated ones and ".jpg". With an extension only a name is made;
    // without one the file itself is created, so the test has to remove it.
    EXPECT_EQ(named.size(), GetTempFolder().size() + 10);
    EXPECT_FALSE(QFile::exists(named));
    const QString created = MakeTempFileName();
    EXPECT_TRUE(QFile::exists(created));
    QFile::remove(created);

    TestFolder folder;
    QString name;
    auto file =
        CreateUniqueFile(QStringLiteral("File%d"), QStringLiteral("xlsx"), folder.path(), name);
    ASSERT_TRUE(file && file->isOpen());
    // The %d becomes six upper-case hexadecimal digits, and name receives the path of the file
    // that was created.
    EXPECT_TRUE(QFileInfo(name).fileName().contains(QRegularExpression("^File[0-9A-F]{6}\\.xlsx$")))
        << name.toStdString();
    EXPECT_THROW(CreateUniqueFile(QStringLiteral("File"), {}, folder.path(), name), Exception);
}

TEST(FileUtils, NotFoundMessages)
{
    try {
        RaiseFileNotFound(QStringLiteral("a.txt"));
        FAIL();
    } catch (const EFileError &e) {
        EXPECT_EQ(e.Message(), "Файл не найден: a.txt");
    }
    try {
        RaisePathNotFound(QStringLiteral("/x/"));
        FAIL();
    } catch (const EFileError &e) {
        EXPECT_EQ(e.Message(), "Путь не найден: /x/");
    }
}

TEST(FileUtils, ZlibStreams)
{
    const QByteArray text = QByteArray("Tellomar ").repeated(5000);
    for (bool maxLevel : {false, true}) {
        QBuffer source, packed, unpacked;
        source.setData(text);
        source.open(QIODevice::ReadOnly);
        source.seek(100); // compression takes the whole source from its start
        packed.open(QIODevice::ReadWrite);
        CompressStream(source, packed, maxLevel);
        // Both functions rewind their output, so packed can be read at once by DecompressStream.
        // 0x78 is the usual first byte of a zlib stream.
        EXPECT_EQ(packed.pos(), 0);
        EXPECT_EQ(quint8(packed.data()[0]), 0x78);
        EXPECT_LT(packed.size(), text.size() / 10);
        unpacked.open(QIODevice::ReadWrite);
        DecompressStream(packed, unpacked);
        EXPECT_EQ(unpacked.pos(), 0);
        EXPECT_EQ(unpacked.data(), text);
    }
    QBuffer empty, out;
    empty.open(QIODevice::ReadOnly);
    out.open(QIODevice::ReadWrite);
    // Empty input gives empty output in both directions, without even a zlib header.
    CompressStream(empty, out, false);
    EXPECT_EQ(out.size(), 0);
    DecompressStream(empty, out);
    EXPECT_EQ(out.size(), 0);

    QBuffer damaged;
    // The two header bytes are valid for zlib, so the error has to come from the data after them.
    damaged.setData(QByteArray("\x78\x9c garbage", 10));
    damaged.open(QIODevice::ReadOnly);
    EXPECT_THROW(DecompressStream(damaged, out), EFileError);
}

TEST(FileUtils, InlineImages)
{
    TestLog log;
    TestFolder folder;
    Touch(folder.file("img.png"), QByteArray(100, 'x'));
    const QString html = GetHTMLInlineImageFromFile(folder.file("img.png"), "image/png");
    // 100 bytes make 136 base64 characters, split into lines of 76 and 60 with no line break at
    // the end.
    const QString base64 = QString::fromLatin1(QByteArray(100, 'x').toBase64());
    EXPECT_EQ(html, "data:image/png;base64," + base64.left(76) + "\r\n" + base64.mid(76));
    // An absent file does not throw to the caller: the prefix comes back alone, the error is
    // logged, and the End record is still written.
    EXPECT_EQ(GetHTMLInlineImageFromFile(folder.file("none.png"), "image/png"),
              "data:image/png;base64,");
    const QString text = log.Text();
    EXPECT_EQ(text.count("GetHTMLInlineImageFromFile.Begin"), 2);
    EXPECT_EQ(text.count("GetHTMLInlineImageFromFile.End"), 2);
    EXPECT_TRUE(text.contains(";E;EFileError: Файл не найден: "));
}

TEST(FileUtils, TemporaryFilesAreDeleted)
{
    TestFolder folder;
    Touch(folder.file("qr.jpg"));
    AddTemporaryFileToDelete(folder.file("qr.jpg"));
    // This file does not exist, and the deletion has to get past it without an exception.
    AddTemporaryFileToDelete(folder.file("gone.jpg"));
    DeleteTemporaryFiles();
    EXPECT_FALSE(QFile::exists(folder.file("qr.jpg")));
}

// The base behaviours of the store workers, the folder worker's own rules,
// the settings of every worker and the FTP listing parser.
#include "../base/TestLog.h"
#include "StoreKinds.h"

#include "base/files/cuGuardedFile.h"
#include "base/files/cuIniFile.h"
#include "sync/workers/unFTPClient.h"
#include "sync/workers/unFTPListing.h"

#include <QBuffer>
#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace StoreTest;

namespace
{

} // namespace

TEST(FolderServerWorker, ConnectLeavesAnEmptyConnectionFile)
{
    TestLog log;
    FolderStore store;
    // The old file holds five bytes, so a size of 0 afterwards proves that connecting empties an
    // existing file and does not only create a missing one.
    WriteStoreTestFile(store.Folder() + QStringLiteral("/Connection"), "stale");
    auto worker = store.MakeWorker();
    worker->Connect();
    // Made after Connect, as QFileInfo keeps what it has once read about a file.
    const QFileInfo info(store.Folder() + QStringLiteral("/Connection"));
    EXPECT_TRUE(info.exists());
    EXPECT_EQ(info.size(), 0);
    EXPECT_TRUE(log.Text().contains(QStringLiteral("Connected")));
}

TEST(FolderServerWorker, AMissingRootIsPathNotFound)
{
    TestLog log;
    TestFolder folder;
    TFolderServerWorker worker({folder.file(QStringLiteral("absent"))});
    // A try block and not EXPECT_THROW, because the message is looked at: it has to name the
    // folder that is missing. FAIL is reached only if nothing was thrown.
    try {
        worker.Connect();
        FAIL() << "no error";
    } catch (const EFileError &e) {
        EXPECT_TRUE(e.Message().contains(folder.file(QStringLiteral("absent"))));
    }
}

TEST(FolderServerWorker, CopyAndMoveIntoSubFolders)
{
    TestLog log;
    FolderStore store;
    auto worker = store.MakeWorker();
    worker->Connect();
    WriteStoreTestFile(store.Folder() + QStringLiteral("/f.ts"), "f");
    QDir(store.Folder()).mkdir(QStringLiteral("sub"));
    // The second argument is a folder under the store's root, and the file keeps its name there.
    // The last argument decides about the source: False leaves it, True removes it.
    worker->CopyFile(QStringLiteral("f.ts"), QStringLiteral("sub"), false);
    EXPECT_TRUE(QFile::exists(store.Folder() + QStringLiteral("/f.ts")));
    EXPECT_TRUE(QFile::exists(store.Folder() + QStringLiteral("/sub/f.ts")));
    // An existing file in the sub-folder makes it fail.
    EXPECT_THROW(worker->CopyFile(QStringLiteral("f.ts"), QStringLiteral("sub"), true), EFileError);
    // Only the copy in the way is removed. The move that follows needs "f.ts" in the root, so it
    // also shows that the failed move left the source where it was.
    QFile::remove(store.Folder() + QStringLiteral("/sub/f.ts"));
    worker->CopyFile(QStringLiteral("f.ts"), QStringLiteral("sub"), true);
    EXPECT_FALSE(QFile::exists(store.Folder() + QStringLiteral("/f.ts")));
    EXPECT_TRUE(QFile::exists(store.Folder() + QStringLiteral("/sub/f.ts")));

    try {
        // The target folder does not exist, and the error has to name that folder, not the source.
        worker->CopyFile(QStringLiteral("sub"), QStringLiteral("missing"), true);
        FAIL() << "no error";
    } catch (const EFileError &e) {
        EXPECT_TRUE(e.Message().contains(store.Folder() + QStringLiteral("/missing")));
    }
}

TEST(FolderServerWorker, SizesAndPartialReads)
{
    TestLog log;
    FolderStore store;
    auto worker = store.MakeWorker();
    worker->Connect();
    // A missing file is an answer here and not an error, unlike in Download and SetFileModificated
    // below.
    EXPECT_EQ(worker->FileSize(QStringLiteral("missing.ts")), -1);
    WriteStoreTestFile(store.Folder() + QStringLiteral("/f.ts"), "0123456789");
    QByteArray data;
    // The last argument limits the read: 4 of the 10 bytes give "0123". Asking for 20 fails, so a
    // caller never takes a short file for a full one.
    worker->Download(QStringLiteral("f.ts"), data, false, 4);
    EXPECT_EQ(data, "0123");
    EXPECT_THROW(worker->Download(QStringLiteral("f.ts"), data, false, 20), EFileError);
    EXPECT_THROW(worker->SetFileModificated(QStringLiteral("missing.ts")), EFileError);
    // The base: one 0 per name.
    QStringList names{QStringLiteral("earlier")};
    QList<TDateTime> times;
    // The list of names is added to and not cleared: "earlier" stays and "f.ts" joins it, which
    // makes 2. The times cover both names, so the lists can be walked with one index.
    worker->GetFilesDateTime(QStringLiteral("*.ts"), names, times);
    EXPECT_EQ(names.size(), 2);
    EXPECT_EQ(times, (QList<TDateTime>{0, 0}));
}

TEST(FolderServerWorker, DownloadToALocalFile)
{
    TestLog log;
    FolderStore store;
    TestFolder local;
    auto worker = store.MakeWorker();
    worker->Connect();
    WriteStoreTestFile(store.Folder() + QStringLiteral("/f.ts"), "content");
    worker->DownloadProgress(QStringLiteral("status"), QStringLiteral("f.ts"),
                             local.file(QStringLiteral("copy.ts")), false);
    QFile copy(local.file(QStringLiteral("copy.ts")));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), "content");
    EXPECT_THROW(worker->Download(QStringLiteral("absent.ts"), local.file(QStringLiteral("x")), false),
                 EFileError);
    // The failed download must not leave an empty local file behind, which could be taken for a
    // downloaded one.
    EXPECT_FALSE(QFile::exists(local.file(QStringLiteral("x"))));
}

// A pipe or a link to an endless device planted in the shared store folder
// (or as a local file to send) is refused at once instead of stopping the
// worker for ever or filling its memory.
TEST(FolderServerWorker, PlantedPipesAndDeviceLinksAreRefused)
{
    TestLog log;
    FolderStore store;
    TestFolder local;
    auto worker = store.MakeWorker();
    worker->Connect();
    const QString pipe = store.Folder() + QStringLiteral("/pipe.ts");
    // Opening a pipe for reading normally waits until someone opens it for writing, and nobody
    // does so here. Without the refusal the test would hang instead of failing.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0666), 0);
    // The link has an ordinary name, but what it leads to never ends, so reading up to the end
    // would never finish.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), store.Folder() + QStringLiteral("/zero.ts")));
    // Has to exist, so that the copies below fail because of their source and not for want of a
    // target folder.
    QDir(store.Folder()).mkdir(QStringLiteral("sub"));
    QByteArray data;
    for (const QString &name : {QStringLiteral("pipe.ts"), QStringLiteral("zero.ts")}) {
        SCOPED_TRACE(name.toStdString());
        // EFileRefused and not just EFileError: the file must be turned down for what it is. Both
        // byte counts are tried, since a limited read of the endless device could otherwise
        // succeed.
        EXPECT_THROW(worker->Download(name, data, false, 0), EFileRefused);
        EXPECT_THROW(worker->Download(name, data, false, 8), EFileRefused);
        EXPECT_THROW(worker->CopyFile(name, QStringLiteral("sub"), false), EFileRefused);
    }
    const QString localPipe = local.file(QStringLiteral("local.upload"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(localPipe).constData(), 0666), 0);
    // Both values of the last argument are tried, as either way of sending has to refuse the pipe.
    // Afterwards the store holds nothing under the target name.
    EXPECT_THROW(worker->Upload(localPipe, QStringLiteral("local.ts"), true), EFileRefused);
    EXPECT_THROW(worker->Upload(localPipe, QStringLiteral("local.ts"), false), EFileRefused);
    EXPECT_FALSE(QFile::exists(store.Folder() + QStringLiteral("/local.ts")));
}

TEST(ServerWorker, UploadingNamesAndMasks)
{
    // What follows the last dot is replaced, so "a.b.ts" keeps its "a.b". A name without a dot
    // gets the ending added.
    EXPECT_EQ(TServerWorker::UploadingFileName(QStringLiteral("a.dax")), QStringLiteral("a.uploading"));
    EXPECT_EQ(TServerWorker::UploadingFileName(QStringLiteral("WantBackups")),
              QStringLiteral("WantBackups.uploading"));
    EXPECT_EQ(TServerWorker::UploadingFileName(QStringLiteral("a.b.ts")), QStringLiteral("a.b.uploading"));
    // Case does not matter, but the mask has to cover the whole name: "x.tsx" goes on after ".ts",
    // and "ts" lacks the dot.
    EXPECT_TRUE(TServerWorker::MatchesMask(QStringLiteral("X.TS"), QStringLiteral("*.ts")));
    EXPECT_FALSE(TServerWorker::MatchesMask(QStringLiteral("x.tsx"), QStringLiteral("*.ts")));
    EXPECT_FALSE(TServerWorker::MatchesMask(QStringLiteral("ts"), QStringLiteral("*.ts")));
    EXPECT_TRUE(TServerWorker::MatchesMask(QStringLiteral("Changer"), QStringLiteral("*")));
}

TEST(ServerWorkerSettings, RoundTripUnderAPrefixWithTextsScrambled)
{
    TestFolder folder;
    TIniFile ini(folder.file(QStringLiteral("State.ini")));
    const QString section = QStringLiteral("Settings");

    TFTPConnectionParams ftp;
    // The port is part of the host text and has to come back with it. The user name below adds
    // letters outside ASCII, which the scrambling must bring back unharmed.
    ftp.Host = QStringLiteral("ftp.example.test:2121");
    ftp.Username = QStringLiteral("пользователь");
    ftp.Password = QStringLiteral("p@ss");
    ftp.Dir = QStringLiteral("base/one");
    ftp.Active = true;
    ftp.EncodeMode = ftpemCodePage;
    ftp.EncodeCodePage = QStringLiteral("866");
    ftp.EncodeCharset = QStringLiteral("KOI8-R");
    WriteFTPConnectionParams(ftp, ini, section, QStringLiteral("ClientConnection"));

    TYandexDiskConnectionParams yd{QStringLiteral("token-1"), QStringLiteral("Tellomar/Base")};
    WriteYandexDiskConnectionParams(yd, ini, section, QStringLiteral("ClientConnectionYD"));
    TFolderServerConnectionParams fold{QStringLiteral("/srv/share/base")};
    WriteFolderServerConnectionParams(fold, ini, section, QStringLiteral("ClientConnectionFolder"));

    // A second object on the same path, so that the values come from the file and not from what
    // "ini" still holds in memory.
    TIniFile again(folder.file(QStringLiteral("State.ini")));
    TFTPConnectionParams ftpRead;
    ReadFTPConnectionParams(ftpRead, again, section, QStringLiteral("ClientConnection"));
    EXPECT_EQ(ftpRead, ftp);
    TYandexDiskConnectionParams ydRead;
    ReadYandexDiskConnectionParams(ydRead, again, section, QStringLiteral("ClientConnectionYD"));
    EXPECT_EQ(ydRead, yd);
    TFolderServerConnectionParams foldRead;
    ReadFolderServerConnectionParams(foldRead, again, section,
                                     QStringLiteral("ClientConnectionFolder"));
    EXPECT_EQ(foldRead, fold);

    // Texts are not readable in the file; the folder path is plain.
    QFile file(folder.file(QStringLiteral("State.ini")));
    file.open(QIODevice::ReadOnly);
    const QString text = QString::fromUtf8(file.readAll());
    // The Yandex.Disk path is scrambled as well, although the folder worker's path is not.
    for (const QString &secret : {ftp.Host, ftp.Username, ftp.Password, ftp.Dir, yd.Token, yd.Path})
        EXPECT_FALSE(text.contains(secret)) << secret.toStdString();
    // A key is the prefix followed by the field's name: "ClientConnectionFolder" and "Path" make
    // "ClientConnectionFolderPath". Changing a prefix or a field name would lose the settings
    // already stored under it.
    EXPECT_TRUE(text.contains(QStringLiteral("ClientConnectionHost=")));
    EXPECT_TRUE(text.contains(QStringLiteral("ClientConnectionFolderPath=/srv/share/base")));
    EXPECT_TRUE(text.contains(QStringLiteral("ClientConnectionEncodeCodePage=866")));

    // Missing keys: empty texts, False, 0.
    TFTPConnectionParams none;
    // Nothing was written under this prefix, so the result has to equal a freshly made value.
    ReadFTPConnectionParams(none, again, section, QStringLiteral("Other"));
    EXPECT_EQ(none, TFTPConnectionParams{});
}

TEST(FTPEncoding, ModesChooseCharsets)
{
    TFTPConnectionParams p;
    EXPECT_EQ(FTPEncodeCharset(p), QStringLiteral("UTF-8"));
    p.EncodeMode = ftpemOSDefault;
    EXPECT_EQ(FTPEncodeCharset(p), QStringLiteral("CP1251"));
    p.EncodeMode = ftpemCodePage;
    p.EncodeCodePage = QStringLiteral("866");
    EXPECT_EQ(FTPEncodeCharset(p), QStringLiteral("CP866"));
    // A code page that is not a number falls back to UTF-8. The same text stays in the field while
    // the next mode is tried, where it no longer counts: only the field of the chosen mode is
    // read.
    p.EncodeCodePage = QStringLiteral("abc");
    EXPECT_EQ(FTPEncodeCharset(p), QStringLiteral("UTF-8"));
    p.EncodeMode = ftpemCharset;
    p.EncodeCharset = QStringLiteral("KOI8-R");
    EXPECT_EQ(FTPEncodeCharset(p), QStringLiteral("KOI8-R"));
    // A charset unknown to the system also gives UTF-8 and not an error, so a mistyped setting
    // still leaves a usable encoding.
    p.EncodeCharset = QStringLiteral("no-such-set");
    EXPECT_EQ(FTPEncodeCharset(p), QStringLiteral("UTF-8"));

    TFTPNameCodec cp1251(QStringLiteral("CP1251"));
    EXPECT_EQ(cp1251.Encode(QStringLiteral("Счёт")), QByteArray("\xD1\xF7\xB8\xF2"));
    EXPECT_EQ(cp1251.Decode(QByteArray("\xD1\xF7\xB8\xF2")), QStringLiteral("Счёт"));
    // The emoji takes two UTF-16 units in a QString, yet it must become a single "?" and not two.
    EXPECT_EQ(cp1251.Encode(QStringLiteral("a😀b")), QByteArray("a?b"));
}

TEST(FTPListing, ParsesTheUsualForms)
{
    // Name, IsDir and Size are compared only when Parsed is True; in the other rows they are
    // fillers.
    struct Case {
        const char *Line;
        bool Parsed;
        const char *Name;
        bool IsDir;
        qint64 Size;
    };
    // The rows cover Unix, DOS and machine-readable listings. A name may contain spaces, and of a
    // link only the part before the arrow is its name. The group column may be missing. A size of
    // -1 means that the line gave none, as for the DOS folder and "Changes", while the Unix folder
    // reports its 4096. Entries for the listed folder itself are left out, as are the total, empty
    // lines and unreadable ones.
    const Case cases[] = {
        {"drwxr-xr-x    2 ftp      ftp          4096 Mar 05 10:15 Backups_", true, "Backups_", true, 4096},
        {"-rw-r--r--    1 ftp      ftp            12 Mar  5  2024 a file.ts", true, "a file.ts", false, 12},
        {"-rw-r--r-- 1 owner 7 Jan 1 10:00 no-group.dax", true, "no-group.dax", false, 7},
        {"lrwxrwxrwx    1 0        0               4 Mar 05 10:15 link -> dest", true, "link", false, 4},
        {"drwxr-xr-x    2 ftp      ftp          4096 Mar 05 10:15 .", false, "", false, 0},
        {"03-05-25  10:15AM       <DIR>          Logs", true, "Logs", true, -1},
        {"03-05-25  10:15AM                 1234 data.dax", true, "data.dax", false, 1234},
        {"type=dir;modify=20250305101500;perm=flcdmpe; Changes", true, "Changes", true, -1},
        {"type=file;size=33;modify=20250305101500; x.ts", true, "x.ts", false, 33},
        {"type=cdir;modify=20250305101500; /store", false, "", false, 0},
        {"total 12", false, "", false, 0},
        {"", false, "", false, 0},
        {"garbage line", false, "", false, 0},
    };
    for (const Case &c : cases) {
        TFTPListEntry entry;
        // The result is compared first, as an entry from a line that was not parsed has nothing to
        // check.
        ASSERT_EQ(ParseFTPListLine(c.Line, entry), c.Parsed) << c.Line;
        if (!c.Parsed)
            continue;
        EXPECT_EQ(entry.Name, QByteArray(c.Name)) << c.Line;
        EXPECT_EQ(entry.IsDirectory, c.IsDir) << c.Line;
        EXPECT_EQ(entry.Size, c.Size) << c.Line;
    }
    // Three lines with CR LF endings give two entries: the total is dropped without ending the
    // parsing, and the line end after the last file adds no empty entry.
    EXPECT_EQ(ParseFTPListing("total 1\r\ndrwxr-xr-x 2 a b 0 Mar 5 10:15 d\r\n-rw-r--r-- 1 a b 1 Mar 5 "
                              "10:15 f\r\n")
                  .size(),
              2);
}

// The local copies of stored files: when a copy is current, downloading a
// missing or stale one from a real store, the removal of the copies of
// deleted files and the administrator's batch rename on the store.
#include "FilesFixture.h"

#include "base/process/cuExceptions.h"
#include "engine/services/unStoredFilesAccess.h"
#include "sync/files/unFileServerFiles.h"
#include "sync/files/unLocalCopies.h"
#include "sync/files/unStoredFiles.h"

#include <gtest/gtest.h>

using namespace FilesTest;
using namespace StoreTest;

namespace
{

// Stores AContent as the stored form of APath + AName on the store and in
// the catalogue; the local copy is left to the test.
QByteArray LcStore(DataBase &ADb, const Store &AStore, const QString &APath, const QString &AName,
                   const QByteArray &AContent)
{
    // The text passes through a scratch file because the encoder works from file to file. The
    // result goes straight into the store's folder, past any connection, so that a later download
    // is the first transfer of it.
    const QString source = ADb.Put(QStringLiteral("in/source"), AContent);
    const QString folder = AStore.Folder() + u'/' + FileServerPathParts(APath).join(u'/');
    QDir().mkpath(folder);
    CopyFileEncode(FilesModeOfPath(APath), source, folder + u'/' + AName, false);
    // The record describes the bytes read back from the store, not AContent. Encoding may change
    // both size and checksum, and a record made from the plain text could make a correct copy look
    // stale.
    const QByteArray stored = ReadAll(folder + u'/' + AName);
    ADb.AddRecord(APath, AName, false, FileServerStateAvailable, stored.size(),
                  BytesCRC32(stored));
    return stored;
}

// Decodes AStored into a scratch file in the database folder and reads that as UTF-8, so that a
// test can compare a copy with the text it began with, whatever form the store keeps.
QString LcDecoded(DataBase &ADb, const QString &AStored)
{
    const QString out = ADb.Folder + QStringLiteral("decoded");
    CopyFileDecode(AStored, out);
    return QString::fromUtf8(ReadAll(out));
}

} // namespace

TEST(LocalCopies, ACopyWithoutAvailableRecordIsCurrent)
{
    TestLog log;
    DataBase db;
    FolderStore store;
    Account account;
    account.Use(store, true);
    const QString path = QStringLiteral("OrdersFiles\\");
    const QString local = db.Put(QStringLiteral("OrdersFiles/A-note.txt"), "local only");
    // The first of two cases: the catalogue has no record of the name at all, so there is nothing
    // to compare the copy with.
    EXPECT_FALSE(LocalFileNeedsDownload(db.Server(), db.Folder, path, QStringLiteral("A-note.txt")));
    // Only a deleted record of the same name: still current, nothing fetched.
    db.AddRecord(path, QStringLiteral("A-note.txt"), false, FileServerStateDeleted, 3, "00000000");
    // The record gives a size of 3 while the copy holds 10 bytes, so a comparison with it would
    // call the copy stale. Being deleted, the record must not be compared at all.
    CheckLocalFileActual(path, QStringLiteral("A-note.txt"), false);
    EXPECT_EQ(ReadAll(local), QByteArray("local only"));
    // A download leaves this word in the log, as the FTP test below shows. Its absence proves that
    // no fetch was even tried, which the unchanged content alone would not.
    EXPECT_FALSE(log.Text().contains(QStringLiteral("NeedDownload")));
}

TEST(LocalCopies, MissingAndStaleCopiesAreDownloadedFromAnFTPServer)
{
    if (!VsftpdTestServer::Available())
        GTEST_SKIP() << "vsftpd is not available";
    TestLog log;
    DataBase db;
    VsftpdStore store;
    ASSERT_TRUE(store.Ready());
    Account account;
    account.Use(store, false);
    const QString path = QStringLiteral("ClientsFiles\\");
    // Only the server's folder and the catalogue get the file here. No local copy exists yet,
    // which makes the first request below a missing copy.
    const QByteArray stored = LcStore(db, store, path, QStringLiteral("C1-Паспорт скан.txt"),
                                      "содержимое паспорта");

    // Missing: fetched, and the full-name form finds the catalogue path.
    const QString local = db.Folder + QStringLiteral("ClientsFiles/C1-Паспорт скан.txt");
    StoredFilesAccess(); // the default access before the store's is installed
    InstallStoredFilesAccess();
    // The caller gives one full local name. Splitting it into the catalogue's path and file name
    // is left to the access object, unlike CheckLocalFileActual, which is given the two apart.
    StoredFilesAccess().MakeLocalCopyActual(local);
    EXPECT_EQ(ReadAll(local), stored);
    // The local copy keeps the stored form byte for byte, so it equals what lies on the store and
    // still has to be decoded before its text can be read.
    EXPECT_EQ(LcDecoded(db, local), QStringLiteral("содержимое паспорта"));
    // Asking in another letter case, Cyrillic letters included, must not make a current copy look
    // as if it had to be fetched again.
    EXPECT_FALSE(LocalFileNeedsDownload(db.Server(), db.Folder, path,
                                        QStringLiteral("c1-паспорт скан.TXT")));

    // Same size, other bytes: the checksum differs, so it is fetched again.
    QByteArray stale = stored;
    // XOR with a value other than zero cannot give the same byte back, so the copy surely differs
    // while its length stays equal to the recorded one. A check by size alone would miss it.
    stale[stale.size() - 1] = char(stale[stale.size() - 1] ^ 0x55);
    db.Put(QStringLiteral("ClientsFiles/C1-Паспорт скан.txt"), stale);
    EXPECT_TRUE(LocalFileNeedsDownload(db.Server(), db.Folder, path,
                                       QStringLiteral("C1-Паспорт скан.txt")));
    CheckLocalFileActual(path, QStringLiteral("C1-Паспорт скан.txt"), false);
    EXPECT_EQ(ReadAll(local), stored);
    EXPECT_TRUE(log.Text().contains(QStringLiteral("CheckLocalFileActual.NeedDownload")));
    // The installed access would otherwise stay in place for the tests that run later in the same
    // process.
    SetStoredFilesAccess(nullptr);
}

TEST(LocalCopies, ADownloadFailureRaisesOrGoesToTheHandler)
{
    TestLog log;
    DataBase db;
    FolderStore store;
    Account account;
    account.Use(store, true);
    const QString path = QStringLiteral("OrdersFiles\\");
    // The catalogue promises an available file of 10 bytes that was never put on the store, so the
    // download has to fail.
    db.AddRecord(path, QStringLiteral("A-lost.pdf"), false, FileServerStateAvailable, 10,
                 "12345678");
    // With false as the last argument the error reaches the caller as an exception. With true,
    // below, the same failure goes to the installed handler and the call returns normally.
    EXPECT_THROW(CheckLocalFileActual(path, QStringLiteral("A-lost.pdf"), false), Exception);
    int handled = 0;
    SetFilesErrorHandler([&](std::exception_ptr) { ++handled; });
    CheckLocalFileActual(path, QStringLiteral("A-lost.pdf"), true);
    // The handler holds a reference to the local counter, so it has to be removed before this test
    // returns. A later error would otherwise write to a variable that no longer exists.
    SetFilesErrorHandler({});
    EXPECT_EQ(handled, 1);
    // Neither failed attempt may leave an empty or partial file under the final name, where it
    // could be taken for a real copy.
    EXPECT_FALSE(QFileInfo::exists(db.Folder + QStringLiteral("OrdersFiles/A-lost.pdf")));
}

TEST(LocalCopies, DeletedCopiesGoOnePerStepFilesFirstDeepestFoldersNext)
{
    TestLog log;
    DataBase db;
    db.Put(QStringLiteral("T/a.txt"), "a");
    db.Put(QStringLiteral("T/B/b.txt"), "b");
    db.Put(QStringLiteral("T/B/C/kept.txt"), "c"); // available: stays
    db.Put(QStringLiteral("T/D/x.txt"), "x");      // no record at all: stays
    db.AddRecord(QStringLiteral("T\\"), QStringLiteral("a.txt"), false, FileServerStateDeleted);
    db.AddRecord(QStringLiteral("T\\B\\"), QStringLiteral("b.txt"), false, FileServerStateDeleted);
    db.AddRecord(QStringLiteral("T\\B\\C\\"), QStringLiteral("kept.txt"), false,
                 FileServerStateAvailable);
    // Folders have records of their own. B and C are marked deleted while C still holds an
    // available file; D is available, though the file inside it has no record.
    db.AddRecord(QStringLiteral("T\\"), QStringLiteral("B"), true, FileServerStateDeleted);
    db.AddRecord(QStringLiteral("T\\B\\"), QStringLiteral("C"), true, FileServerStateDeleted);
    db.AddRecord(QStringLiteral("T\\"), QStringLiteral("D"), true, FileServerStateAvailable);

    QStringList order;
    const auto exists = [&](const QString &ARelative) {
        return QFileInfo::exists(db.Folder + ARelative);
    };
    // Files first (either order), then the folder C … which still holds a
    // kept file, so it stays until that goes too.
    ASSERT_TRUE(RemoveDeletedLocalCopiesStep(db.Server()));
    ASSERT_TRUE(RemoveDeletedLocalCopiesStep(db.Server()));
    // Checked only after two steps, since which of the two files goes first is not fixed.
    EXPECT_FALSE(exists(QStringLiteral("T/a.txt")));
    EXPECT_FALSE(exists(QStringLiteral("T/B/b.txt")));
    EXPECT_TRUE(exists(QStringLiteral("T/B/C/kept.txt")));
    // False means that nothing can be removed now, not that no deleted record is left: C still
    // holds kept.txt, and B still holds C, so neither folder is empty.
    EXPECT_FALSE(RemoveDeletedLocalCopiesStep(db.Server()));
    EXPECT_TRUE(exists(QStringLiteral("T/B/C")));

    // The kept file is deleted elsewhere: its copy, then C, then B.
    {
        // The braces matter: the update lock is released at their end, before the next removal
        // step works on the same table.
        TFileServerFilesTable *t = db.Server();
        TTableUpdateLock update(t, true);
        t->ForEach([&] {
            if (t->RealName->Value() == u"kept.txt") {
                t->Edit();
                t->State->SetValue(FileServerStateDeleted);
                t->Post();
            }
        });
    }
    // Each successful step removes one thing. C becomes empty in this step but has to wait for the
    // next one.
    ASSERT_TRUE(RemoveDeletedLocalCopiesStep(db.Server()));
    EXPECT_FALSE(exists(QStringLiteral("T/B/C/kept.txt")));
    EXPECT_TRUE(exists(QStringLiteral("T/B/C")));
    // C goes before B although both are marked deleted, because B is not empty until C is gone.
    ASSERT_TRUE(RemoveDeletedLocalCopiesStep(db.Server()));
    EXPECT_FALSE(exists(QStringLiteral("T/B/C")));
    EXPECT_TRUE(exists(QStringLiteral("T/B")));
    ASSERT_TRUE(RemoveDeletedLocalCopiesStep(db.Server()));
    EXPECT_FALSE(exists(QStringLiteral("T/B")));
    // Nothing is left to do: x.txt has no record and its folder D is available, so both outlast
    // the whole run.
    EXPECT_FALSE(RemoveDeletedLocalCopiesStep(db.Server()));
    EXPECT_TRUE(exists(QStringLiteral("T/D/x.txt")));
}

TEST(LocalCopies, ARecordPointingOutsideTheFilesFoldersTouchesNothingThere)
{
    // Records as another workstation may send them: ".." parts, separators
    // in names, the database's own folders, a file beside its settings.
    TestLog log;
    DataBase db;
    TestFolder outside;
    const QString victim = outside.file(QStringLiteral("victim.txt"));
    WriteStoreTestFile(victim, "keep");
    const QString relative = QDir(db.Folder).relativeFilePath(outside.path());
    const QStringList parts = relative.split(u'/');
    // These files really exist on disk, so that a wrong removal would show. The records below mark
    // them deleted just like an ordinary file.
    db.Put(QStringLiteral("Data/Gen_2024.dax"), "data");
    db.Put(QStringLiteral("Settings.ini"), "settings");
    db.Put(QStringLiteral("OrdersFiles/A-gone.txt"), "gone");
    const QString climb = QStringLiteral("OrdersFiles\\") + parts.join(u'\\') + u'\\';
    db.AddRecord(climb, QStringLiteral("victim.txt"), false, FileServerStateDeleted);
    // Here the path is a proper files folder and the climbing is in the name alone. The first
    // "../" leaves OrdersFiles, because the relative path starts from the database folder.
    db.AddRecord(QStringLiteral("OrdersFiles\\"), QStringLiteral("../") + relative +
                     QStringLiteral("/victim.txt"), false, FileServerStateDeleted);
    db.AddRecord(QStringLiteral("Data\\"), QStringLiteral("Gen_2024.dax"), false, FileServerStateDeleted);
    db.AddRecord(QString(), QStringLiteral("Settings.ini"), false, FileServerStateDeleted);
    db.AddRecord(QString(), QStringLiteral("Data"), true, FileServerStateDeleted);
    // As a folder inside OrdersFiles, ".." would mean the database folder itself.
    db.AddRecord(QStringLiteral("OrdersFiles\\"), QStringLiteral(".."), true, FileServerStateDeleted);
    // The one proper record among the bad ones. Without it, a step that refused everything would
    // pass this test too.
    db.AddRecord(QStringLiteral("OrdersFiles\\"), QStringLiteral("A-gone.txt"), false,
                 FileServerStateDeleted);
    // Only the one copy inside a files folder goes.
    int steps = 0;
    // The limit of 10 ends the loop if a step keeps reporting success without getting anywhere.
    // The final call, which returns false, is not counted, so one removal gives a count of 1.
    while (RemoveDeletedLocalCopiesStep(db.Server()) && steps < 10)
        ++steps;
    EXPECT_EQ(steps, 1);
    EXPECT_FALSE(QFileInfo::exists(db.Folder + QStringLiteral("OrdersFiles/A-gone.txt")));
    EXPECT_EQ(ReadAll(victim), QByteArray("keep"));
    EXPECT_TRUE(QFileInfo::exists(db.Folder + QStringLiteral("Data/Gen_2024.dax")));
    EXPECT_TRUE(QFileInfo::exists(db.Folder + QStringLiteral("Settings.ini")));
    // The folder is empty by now but stays, since no record marks it deleted.
    EXPECT_TRUE(QFileInfo::exists(db.Folder + QStringLiteral("OrdersFiles")));
    // Neither is such a copy fetched, nor made into a path.
    EXPECT_FALSE(LocalFileNeedsDownload(db.Server(), db.Folder, climb, QStringLiteral("victim.txt")));
    CheckLocalFileActual(climb, QStringLiteral("victim.txt"), false);
    EXPECT_FALSE(log.Text().contains(QStringLiteral("NeedDownload")));
    // The path is refused with an exception, so a caller cannot go on with a name that leads out
    // of the files folders.
    EXPECT_THROW(LocalStoredPath(db.Folder, climb, QStringLiteral("victim.txt")), EFileError);
    // A pair passes when its path begins in a files folder and neither part climbs or holds a
    // forbidden character. Both parts empty is allowed, yet a name directly in the root, such as
    // State.ini, is not. Forward slashes, even a leading one, serve as well as backslashes in a
    // path, but in a name a slash is refused.
    struct {
        const char16_t *Path;
        const char16_t *Name;
        bool Allowed;
    } cases[] = {
        {u"", u"", true},
        {u"OrdersFiles\\", u"", true},
        {u"OrdersFiles\\", u"A-x.pdf", true},
        {u"Templates\\Счета\\", u"Счёт.docx", true},
        {u"Docs\\Old\\", u"a.txt", true},
        {u"", u"State.ini", false},
        {u"data\\", u"Gen.dax", false},
        {u"Backups\\", u"", false},
        {u"OrdersFiles\\..\\..\\", u"x", false},
        {u"OrdersFiles\\", u"..", false},
        {u"OrdersFiles\\", u"a/b", false},
        {u"OrdersFiles\\", u"a\rb", false},
        {u"/OrdersFiles/", u"a", true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(LocalStoredPathAllowed(QString::fromUtf16(c.Path), QString::fromUtf16(c.Name)),
                  c.Allowed)
            << QString::fromUtf16(c.Path).toStdString() << " " << QString::fromUtf16(c.Name).toStdString();
}

TEST(LocalCopies, BatchRenameOnTheStore)
{
    TestLog log;
    DataBase db;
    FolderStore store;
    Account account;
    account.Use(store, true);
    const QString path = QStringLiteral("OrdersFiles\\");
    // Three available files carry "2023" in their names, across two folders. The folder record and
    // the deleted record that follow carry it as well, but are not to be renamed.
    LcStore(db, store, path, QStringLiteral("A-счет 2023.pdf"), "1");
    LcStore(db, store, path, QStringLiteral("B-акт 2023.pdf"), "2");
    LcStore(db, store, QStringLiteral("ClientsFiles\\"), QStringLiteral("C-2023.txt"), "3");
    const TID folder = db.AddRecord(path, QStringLiteral("2023"), true, FileServerStateAvailable);
    const TID gone = db.AddRecord(path, QStringLiteral("X-2023.pdf"), false, FileServerStateDeleted);
    TIDs all;
    // The IDs are gathered before any rename and cover the whole table, so the command itself has
    // to pass over the folder and the deleted file.
    db.Server()->ForEachRead([&] { all << db.Server()->Cur(); }, {});

    // An empty text to find renames nothing.
    EXPECT_EQ(RenameServerFiles(db.Server(), all, QString(), QStringLiteral("x")), 0);
    // A replacement that makes an invalid name renames nothing at all.
    const QStringList before = db.Records();
    EXPECT_THROW(RenameServerFiles(db.Server(), all, QStringLiteral("2023"), QStringLiteral("a/b")),
                 Exception);
    // The slash is found before the first file is touched: neither the catalogue nor the store
    // shows a half-finished batch.
    EXPECT_EQ(db.Records(), before);
    EXPECT_TRUE(QFileInfo::exists(store.Folder() + QStringLiteral("/OrdersFiles/A-счет 2023.pdf")));

    // Three of the five listed records count: A, B and C. The folder named 2023 and the deleted
    // X-2023.pdf are left out without an error.
    EXPECT_EQ(RenameServerFiles(db.Server(), all, QStringLiteral("2023"), QStringLiteral("2024")), 3);
    EXPECT_TRUE(QFileInfo::exists(store.Folder() + QStringLiteral("/OrdersFiles/A-счет 2024.pdf")));
    EXPECT_TRUE(QFileInfo::exists(store.Folder() + QStringLiteral("/ClientsFiles/C-2024.txt")));
    EXPECT_FALSE(QFileInfo::exists(store.Folder() + QStringLiteral("/OrdersFiles/A-счет 2023.pdf")));
    // Each entry ends in the record's state: the available ones show 0 and the deleted one shows
    // 3. A folder's entry has a backslash before the colon.
    const QStringList records = db.Records();
    EXPECT_TRUE(records.contains(QStringLiteral("OrdersFiles\\B-акт 2024.pdf:0")));
    EXPECT_TRUE(records.contains(QStringLiteral("OrdersFiles\\2023\\:0"))); // folders stay
    EXPECT_TRUE(records.contains(QStringLiteral("OrdersFiles\\X-2023.pdf:3")));
    Q_UNUSED(folder);
    Q_UNUSED(gone);

    // A file missing on the store stops the command with its name; the
    // ones before keep their new names.
    QFile::remove(store.Folder() + QStringLiteral("/OrdersFiles/B-акт 2024.pdf"));
    try {
        RenameServerFiles(db.Server(), all, QStringLiteral("2024"), QStringLiteral("2025"));
        ADD_FAILURE() << "no error";
    } catch (const Exception &E) {
        // The message starts with the file's name, so that the administrator can tell which one of
        // a long list stopped the batch.
        EXPECT_TRUE(E.Message().startsWith(QStringLiteral("B-акт 2024.pdf: "))) << E.Message().toStdString();
    }
    // A was renamed on the store before B failed, and its record followed at once. B's record
    // keeps 2024, as its rename never took place.
    EXPECT_TRUE(db.Records().contains(QStringLiteral("OrdersFiles\\A-счет 2025.pdf:0")));
    EXPECT_TRUE(db.Records().contains(QStringLiteral("OrdersFiles\\B-акт 2024.pdf:0")));
}

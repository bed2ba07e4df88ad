// The files panel without its window, on real stores: adding, uploading
// within the quota, the catalogue kept, extracting, folders, renaming,
// deleting, moving, pasting, and the commands' states.
#include "FilesFixture.h"
#include "../orders/MessageBoxRecorder.h"

#include "base/process/cuExceptions.h"
#include "sync/files/unFileServerFiles.h"
#include "sync/files/unFilesPanel.h"
#include "sync/files/unLocalCopies.h"
#include "sync/files/unStoredFiles.h"
#include "base/values/cuTextUtils.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace FilesTest;
using namespace StoreTest;

namespace
{

// The folder of the orders' files as the catalogue writes it, with "\" at the end; on the disk and
// on the store the same folder is "OrdersFiles/".
const QString kFpPath = QStringLiteral("OrdersFiles\\");
const QString kFpRecord = QStringLiteral("0A0B0C0D0E0F0G0H0J0K0L");

// A panel on the files of one record of the orders.
struct PanelSetup {
    TFilesPanel Panel;
    // An empty prefix suits folders whose files belong to no record, such as "Docs\". Fill comes
    // last, as it lists by the prefix and path set before it.
    explicit PanelSetup(const QString &APath = kFpPath, const QString &APrefix = kFpRecord + u'-')
    {
        Panel.Initialize(TFilesFormOptions(ffoUseCells) | ffoShowLevelUpButton);
        Panel.SetPrefixOnly(APrefix);
        Panel.SetPath(APath);
        Panel.Fill();
    }
    // Finds an entry by what the user sees: for a file of the record the caption is the name
    // without the record's key and without the extension, so "<key>-a.txt" is "a". Null when there
    // is none.
    TFileItem *Entry(const QString &ACaption) const
    {
        for (int i = 0; i < Panel.Count(); ++i)
            if (Panel.Entries(i)->Caption == ACaption)
                return Panel.Entries(i);
        return nullptr;
    }
    // Replaces the selection; captions without an entry are skipped, so tests that depend on the
    // selection check its size.
    void Select(std::initializer_list<QString> ACaptions)
    {
        Panel.Selected.clear();
        for (const QString &caption : ACaptions)
            if (TFileItem *item = Entry(caption))
                Panel.Selected << item;
    }
};

// Changes the general settings through an edit of the first record of their table, so the panel
// reads them as it would in a run.
void FpSet(DataBase &ADb, const std::function<void(TGenTable *)> &ASet)
{
    TGenTable *gen = Gen();
    ADb.EditFirstRecord(gen, [&] { ASet(gen); });
}

// The database's count of writes. Comparing it before and after a step shows whether the step
// touched a record, even where the values would be the same.
int FpWritten(DataBase &ADb)
{
    return ADb.WrittenCount();
}

// A database on a folder store whose new files go to the store at once;
// message boxes answered Yes unless told otherwise.
struct StoredPanels {
    // The account comes after the store and the database, so it is destroyed first and takes back
    // the account finder it registered.
    TestLog log;
    MessageBoxRecorder boxes;
    DataBase db;
    FolderStore store;
    Account account;
    StoredPanels()
    {
        account.Use(store, true);
        FpSet(db, [](TGenTable *AGen) { AGen->UploadFilesOnAttach()->SetValue(true); });
    }
};

} // namespace

// Follows one file through its life: added and kept local, uploaded by command, uploaded
// unchanged, and added again over itself. At each stage the local copy, the store and the
// catalogue are compared.
TEST(FilesPanel, AddedFilesAreStoredRegisteredAndAnUnchangedUploadLeavesTheRecord)
{
    TestLog log;
    MessageBoxRecorder boxes;
    DataBase db;
    FolderStore store;
    Account account;
    account.Use(store, true);
    const QString source = db.Put(QStringLiteral("in/Счет 1.pdf"), QByteArray(3000, 'p'));

    FpSet(db, [](TGenTable *AGen) { AGen->UploadFilesOnAttach()->SetValue(false); });
    PanelSetup p;
    // Without "UploadFilesOnAttach" a new file stays local.
    p.Panel.AddFiles({source}, {}, nullptr, true);
    TFileItem *item = p.Entry(QStringLiteral("Счет 1"));
    ASSERT_TRUE(item);
    EXPECT_FALSE(item->Server);
    const QString local = db.Folder + QStringLiteral("OrdersFiles/") + kFpRecord +
                          QStringLiteral("-Счет 1.pdf");
    // The copy under the database folder is already in the encoded form at this point, before any
    // upload.
    EXPECT_TRUE(HasStoredFileSignature(local));
    EXPECT_TRUE(db.Records().isEmpty());

    p.Select({QStringLiteral("Счет 1")});
    p.Panel.UploadSelected();
    const QByteArray stored = ReadAll(local);
    // The store receives the encoded bytes as they are, identical to the local copy; nothing is
    // decoded or encoded on the way.
    EXPECT_EQ(ReadAll(store.Folder() + QStringLiteral("/OrdersFiles/") + kFpRecord +
                      QStringLiteral("-Счет 1.pdf")),
              stored);
    ASSERT_EQ(db.Records(), QStringList({kFpPath + kFpRecord + QStringLiteral("-Счет 1.pdf:0")}));
    {
        // The block ends the read lock before the next upload, which may have to write to the same
        // table. Record 0 is the only one, as just asserted.
        TFileServerFilesTable *t = db.Server();
        TTableReadLock lock(t);
        t->SetCurrentRecordIndex(0);
        // Size and checksum describe the encoded bytes, the ones that travel, and not the 3,000
        // bytes of the source.
        EXPECT_EQ(t->FileSize->Value(), stored.size());
        EXPECT_EQ(t->CRC32->Value(), BytesCRC32(stored));
        EXPECT_EQ(t->MaschineID->Value(), ApplicationSession()->MachineID());
    }
    // Looked up again after the upload; the pointer from before it is not relied on.
    item = p.Entry(QStringLiteral("Счет 1"));
    ASSERT_TRUE(item && item->Server);

    // The same file again: uploaded, and its record left as it is.
    const int written = FpWritten(db);
    p.Panel.Upload({item}, nullptr);
    // An equal count proves that the record was not written again with the values it already had.
    EXPECT_EQ(FpWritten(db), written);

    // Added again while on the store: encoded anew and uploaded at once.
    boxes.Answers = {IDYES};
    p.Panel.AddFiles({source}, {}, nullptr, true);
    // The only box of the whole test, for replacing the existing file; the earlier steps had to
    // get by without questions.
    EXPECT_EQ(boxes.Texts.size(), 1);
    EXPECT_NE(ReadAll(local), stored); // a new initialisation vector
    // "UploadFilesOnAttach" is still off. The upload happens because the file being replaced is on
    // the store already, where the old bytes would otherwise no longer match the local copy.
    EXPECT_EQ(ReadAll(store.Folder() + QStringLiteral("/OrdersFiles/") + kFpRecord +
                      QStringLiteral("-Счет 1.pdf")),
              ReadAll(local));
    EXPECT_EQ(db.Records().size(), 1);
}

// One question covers the files that exist already. No leaves those out and adds the rest, Cancel
// gives up the whole command.
TEST(FilesPanel, AskingBeforeReplacing)
{
    TestLog log;
    MessageBoxRecorder boxes;
    DataBase db;
    const QString a = db.Put(QStringLiteral("in/a.txt"), "a1");
    const QString b = db.Put(QStringLiteral("in/b.txt"), "b1");
    PanelSetup p;
    p.Panel.AddFiles({a}, {}, nullptr, true);
    const QString localA = db.Folder + QStringLiteral("OrdersFiles/") + kFpRecord + "-a.txt";
    const QByteArray first = ReadAll(localA);
    // No: the existing one is skipped, the new one added.
    boxes.Answers = {IDNO};
    // Only a.txt is in doubt here; b.txt is new and must be added although the answer was No.
    p.Panel.AddFiles({a, b}, {}, nullptr, true);
    EXPECT_EQ(ReadAll(localA), first);
    EXPECT_TRUE(p.Entry(QStringLiteral("b")));
    // Cancel: nothing at all.
    const QString c = db.Put(QStringLiteral("in/c.txt"), "c1");
    boxes.Answers = {IDCANCEL};
    p.Panel.AddFiles({a, c}, {}, nullptr, true);
    // c.txt would have met no obstacle, yet Cancel keeps it out too.
    EXPECT_FALSE(p.Entry(QStringLiteral("c")));
    EXPECT_EQ(ReadAll(localA), first);
    // The question names the file in full, with the record's key in front, and not by its caption.
    EXPECT_TRUE(boxes.Texts.last().contains(kFpRecord + QStringLiteral("-a.txt")));
}

// The same panel steps run against one server under two accounts: as the hosted store, where the
// quota holds, and as the customer's own, where it does not.
TEST(FilesPanel, TheQuotaOfTheHostedStore)
{
    if (!VsftpdTestServer::Available())
        GTEST_SKIP() << "vsftpd is not available";
    // The quota is 100 MB plus the extra megabytes, in bytes: with 50 extra it is 150 times
    // 1,048,576.
    EXPECT_EQ(FilesUploadQuota(0), 100LL * 1048576);
    EXPECT_EQ(FilesUploadQuota(50), 150LL * 1048576);
    TestLog log;
    MessageBoxRecorder boxes;
    DataBase db;
    VsftpdStore store;
    ASSERT_TRUE(store.Ready());
    // Almost all of the 100 MB used already.
    db.AddRecord(QStringLiteral("ClientsFiles\\"), QStringLiteral("big.bin"), false, 0,
                 100LL * 1048576 - 1024 - 10);
    // The record above leaves 1,024 + 10 = 1,034 bytes of the 100 MB, so neither of these files of
    // 5,000 bytes fits.
    const QString source = db.Put(QStringLiteral("in/a.txt"), QByteArray(5000, 'a'));
    const QString upload = db.Put(QStringLiteral("in/b.txt"), QByteArray(5000, 'b'));

    {
        // The account registers itself as the one in use and takes that back when it is destroyed.
        // The block ends this one before the next is made; otherwise its end would remove the
        // registration of its successor.
        Account hosted(rhBrinmoor);
        hosted.Use(store, false);
        EXPECT_TRUE(FilesQuotaApplies(fmAttachedFiles));
        PanelSetup p;
        p.Panel.AddFiles({source}, {}, nullptr, true);
        p.Select({QStringLiteral("a")});
        try {
            p.Panel.UploadSelected();
            ADD_FAILURE() << "no quota error";
        } catch (const Exception &E) {
            EXPECT_EQ(E.Message(), QStringLiteral("Нет места на сервере, чтобы вместить новые файлы"));
        }
        // Still only big.bin: the refused file was not entered in the catalogue.
        EXPECT_EQ(db.Records().size(), 1);
        // More space bought: it goes.
        FpSet(db, [](TGenTable *AGen) { AGen->ExtraServerDiskSpaceMB()->SetValue(1); });
        p.Panel.Fill();
        p.Select({QStringLiteral("a")});
        p.Panel.UploadSelected();
        EXPECT_EQ(db.Records().size(), 2);
        FpSet(db, [](TGenTable *AGen) { AGen->ExtraServerDiskSpaceMB()->SetValue(0); });
        // An external server for attached files: no quota.
        FpSet(db, [](TGenTable *AGen) {
            AGen->AttachedFilesOptions().Storage.ExternalServerActive->SetValue(true);
        });
        // The external server is a setting of the attached files alone, so their quota falls away
        // while that of the templates stays.
        EXPECT_FALSE(FilesQuotaApplies(fmAttachedFiles));
        EXPECT_TRUE(FilesQuotaApplies(fmTemplates));
        FpSet(db, [](TGenTable *AGen) {
            AGen->AttachedFilesOptions().Storage.ExternalServerActive->SetValue(false);
        });
    }
    // The customer's own store: no quota.
    Account own(rhClient);
    own.Use(store, false);
    EXPECT_FALSE(FilesQuotaApplies(fmAttachedFiles));
    PanelSetup p;
    p.Panel.AddFiles({upload}, {}, nullptr, true);
    p.Select({QStringLiteral("b")});
    p.Panel.UploadSelected();
    // big.bin, a.txt and now b.txt. The space is as short as before, but it is no longer counted.
    EXPECT_EQ(db.Records().size(), 3);
}

// A folder of templates is entered in the catalogue as a record of its own beside its files; for
// the files of an order's record only the file is entered.
TEST(FilesPanel, TemplateGroupFilesRegisterTheirFolderAndTableFilesNone)
{
    StoredPanels t;
    DataBase &db = t.db;
    FolderStore &store = t.store;
    const QString source = db.Put(QStringLiteral("in/Счет.docx"), "template");
    PanelSetup templates(QStringLiteral("Templates\\Order\\"), QString());
    // The mode follows from the path, here one under "Templates\".
    EXPECT_EQ(templates.Panel.FilesMode(), fmTemplates);
    templates.Panel.AddFiles({source}, {}, nullptr, true);
    PanelSetup orders;
    orders.Panel.AddFiles({source}, {}, nullptr, true);
    // Three records for two files: the folder line ends in "\" and has no name after it, and there
    // is no such line for "OrdersFiles\".
    EXPECT_EQ(db.Records(), QStringList({kFpPath + kFpRecord + QStringLiteral("-Счет.docx:0"),
                                         QStringLiteral("Templates\\Order\\:0"),
                                         QStringLiteral("Templates\\Order\\Счет.docx:0")}));
    EXPECT_TRUE(QFileInfo::exists(store.Folder() + QStringLiteral("/Templates/Order/Счет.docx")));
}

// Deleting does not remove the record but sets its state from 0 to 3. Such a tombstone must give
// way when a file of the same name is added, or the name would stand in the catalogue twice.
TEST(FilesPanel, DeletionLeavesATombstoneThatANewFileRemoves)
{
    StoredPanels t;
    DataBase &db = t.db;
    FolderStore &store = t.store;
    MessageBoxRecorder &boxes = t.boxes;
    const QString source = db.Put(QStringLiteral("in/Акт.pdf"), "act");
    PanelSetup p;
    p.Panel.AddFiles({source}, {}, nullptr, true);
    const QString name = kFpRecord + QStringLiteral("-Акт.pdf");
    ASSERT_EQ(db.Records(), QStringList({kFpPath + name + QStringLiteral(":0")}));

    p.Select({QStringLiteral("Акт")});
    boxes.Answers = {IDNO};
    p.Panel.Delete();
    EXPECT_EQ(db.Records(), QStringList({kFpPath + name + QStringLiteral(":0")}));
    boxes.Answers = {IDYES};
    // Selected anew for the second try, so that it doesn't depend on what the declined deletion
    // left selected.
    p.Select({QStringLiteral("Акт")});
    p.Panel.Delete();
    EXPECT_EQ(db.Records(), QStringList({kFpPath + name + QStringLiteral(":3")}));
    // The file is gone in both places, from the store and from the database folder; only the
    // record remembers it.
    EXPECT_FALSE(QFileInfo::exists(store.Folder() + QStringLiteral("/OrdersFiles/") + name));
    EXPECT_FALSE(QFileInfo::exists(db.Folder + QStringLiteral("OrdersFiles/") + name));
    EXPECT_FALSE(p.Entry(QStringLiteral("Акт")));

    // The name is free again: the tombstone goes, one available record stays.
    p.Panel.AddFiles({source}, {}, nullptr, true);
    EXPECT_EQ(db.Records(), QStringList({kFpPath + name + QStringLiteral(":0")}));
}

TEST(FilesPanel, DeletingAStoredFolderMarksEverythingUnderIt)
{
    // Each kind of store: a folder and an FTP server delete only empty
    // folders, Yandex.Disk deletes a folder with its contents.
    struct Kind {
        const char *Name;
        int Setting;
        // Gives null when the kind of store can't run on this machine. The loop then goes on to
        // the next kind, where GTEST_SKIP would end the test for the others too.
        std::function<std::unique_ptr<Store>()> Make;
    };
    const Kind kinds[] = {
        {"folder", 1, [] { return std::make_unique<FolderStore>(); }},
        {"vsftpd", 0,
         []() -> std::unique_ptr<Store> {
             if (!VsftpdTestServer::Available())
                 return nullptr;
             return std::make_unique<VsftpdStore>();
         }},
        {"Yandex.Disk", 3, [] { return std::make_unique<YandexDiskStore>(); }},
    };
    for (const Kind &kind : kinds) {
        // Names the store in the message of any check that fails in this round.
        SCOPED_TRACE(kind.Name);
        std::unique_ptr<Store> store = kind.Make();
        if (!store)
            continue;
        ASSERT_TRUE(store->Ready());
        // Everything below is made anew for each kind, so the expected records don't include those
        // of the round before.
        TestLog log;
        MessageBoxRecorder boxes;
        DataBase db;
        Account account;
        account.UseKind(*store, kind.Setting);
        FpSet(db, [](TGenTable *AGen) { AGen->UploadFilesOnAttach()->SetValue(true); });
        const QString source = db.Put(QStringLiteral("in/a.txt"), "a");
        PanelSetup deep(QStringLiteral("Docs\\Old\\Inner\\"), QString());
        deep.Panel.AddFiles({source}, {}, nullptr, true);
        PanelSetup old(QStringLiteral("Docs\\Old\\"), QString());
        old.Panel.AddFiles({source}, {}, nullptr, true);
        // Adding the files registered their folders as well, Old and Inner, but not the topmost
        // "Docs\".
        ASSERT_EQ(db.Records(), QStringList({QStringLiteral("Docs\\Old\\:0"),
                                             QStringLiteral("Docs\\Old\\Inner\\:0"),
                                             QStringLiteral("Docs\\Old\\Inner\\a.txt:0"),
                                             QStringLiteral("Docs\\Old\\a.txt:0")}));
        EXPECT_TRUE(QFileInfo::exists(store->Folder() + QStringLiteral("/Docs/Old/Inner/a.txt")));
        // The local copies of the folder went elsewhere already.
        QDir(db.Folder + QStringLiteral("Docs/Old")).removeRecursively();
        // With the local folder removed, the entry "Old" can come only from the catalogue, and so
        // must the knowledge of what lies beneath it.
        PanelSetup docs(QStringLiteral("Docs\\"), QString());
        docs.Select({QStringLiteral("Old")});
        ASSERT_EQ(docs.Panel.Selected.size(), 1);
        docs.Panel.Delete();
        // One deletion marks the folder, its subfolder and both files, not just the record that
        // was selected.
        EXPECT_EQ(db.Records(), QStringList({QStringLiteral("Docs\\Old\\:3"),
                                             QStringLiteral("Docs\\Old\\Inner\\:3"),
                                             QStringLiteral("Docs\\Old\\Inner\\a.txt:3"),
                                             QStringLiteral("Docs\\Old\\a.txt:3")}));
        EXPECT_FALSE(QFileInfo::exists(store->Folder() + QStringLiteral("/Docs/Old")));
        // The deletion stops at the selected folder: its parent stays on the store, although it is
        // empty now.
        EXPECT_TRUE(QFileInfo::exists(store->Folder() + QStringLiteral("/Docs")));
    }
}

TEST(FilesPanel, ExtractingCutsLongNamesAndAsksBeforeReplacing)
{
    // The name is cut to 120 characters and the extension is put back after them.
    EXPECT_EQ(FilesExtractName(QString(200, u'я') + QStringLiteral(".pdf")),
              QString(120, u'я') + QStringLiteral(".pdf"));
    // Whole characters: a cut never leaves half of an emoji in the name.
    const QString sun = QStringLiteral("\U0001F31E");
    // The sun takes two UTF-16 units. After 119 letters it would reach 121, so it is left out
    // whole and the name ends at 119.
    EXPECT_EQ(FilesExtractName(QString(119, u'я') + sun + QStringLiteral("яя.pdf")),
              QString(119, u'я') + QStringLiteral(".pdf"));
    // After 118 letters the same sun ends exactly at 120 and may stay.
    EXPECT_EQ(FilesExtractName(QString(118, u'я') + sun + QStringLiteral("яя.pdf")),
              QString(118, u'я') + sun + QStringLiteral(".pdf"));
    // File names on disk are limited in bytes: Latin letters below.
    EXPECT_EQ(FilesExtractName(QStringLiteral("a:b?.txt")), QStringLiteral("ab.txt"));
    TestLog log;
    MessageBoxRecorder boxes;
    DataBase db;
    TestFolder desktop;
    // In the panel's folder this name becomes 22 + 1 + 200 + 4 = 227 bytes with the key, which
    // fits into the 255 of a Linux name. The Cyrillic letters used above would take 400 bytes by
    // themselves.
    const QString source = db.Put(QStringLiteral("in/") + QString(200, u'z') + ".pdf", "pdf");
    PanelSetup p;
    p.Panel.AddFiles({source}, {}, nullptr, true);
    p.Select({QString(200, u'z')});
    QStringList made = p.Panel.Download(desktop.path());
    ASSERT_EQ(made.size(), 1);
    EXPECT_EQ(QFileInfo(made[0]).fileName(), QString(120, u'z') + QStringLiteral(".pdf"));
    // Extracted files are plain again, unlike the encoded copy they come from.
    EXPECT_EQ(ReadAll(made[0]), QByteArray("pdf"));
    // No: another name; Cancel: nothing.
    boxes.Answers = {IDNO};
    made = p.Panel.Download(desktop.path());
    ASSERT_EQ(made.size(), 1);
    // The first file is still there from the download before. No means not to replace it, so the
    // new one gets a number before its extension.
    EXPECT_EQ(QFileInfo(made[0]).fileName(), QString(120, u'z') + QStringLiteral(" (1).pdf"));
    boxes.Answers = {IDCANCEL};
    EXPECT_TRUE(p.Panel.Download(desktop.path()).isEmpty());
}

// Long names in scripts of two, three and four bytes a character (and
// emoji joined into one) are cut so that the name and a free name's number
// fit a Linux file name's 255 bytes: both files are really made, and the
// cut keeps whole characters and the extension.
TEST(FilesPanel, ExtractedNamesFitTheFileSystemInBytes)
{
    // Three emoji joined by two U+200D, shown as one sign: 3 * 4 + 2 * 3 = 18 bytes in UTF-8, so
    // twenty of them come to 360. A cut between the parts would break up the sign.
    const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467");
    QString families;
    for (int i = 0; i < 20; ++i)
        families += family;
    // The extension is what the cut name must still end in. In the last case 300 letters follow
    // the dot: far too long to be kept as an extension, so none is expected there.
    const struct {
        QString caption;
        QString ext;
    } cases[] = {
        {QString(200, u'я') + QStringLiteral(".pdf"), QStringLiteral(".pdf")},
        {QString(200, QChar(0x6771)) + QStringLiteral(".pdf"), QStringLiteral(".pdf")},
        {QString(150, QChar(0xAC00)) + QStringLiteral(".docx"), QStringLiteral(".docx")},
        {QStringLiteral("\U0001F600").repeated(100) + QStringLiteral(".jpg"), QStringLiteral(".jpg")},
        {families + QStringLiteral(".txt"), QStringLiteral(".txt")},
        {QStringLiteral("отчёт.") + QString(300, u'ё'), QString()},
    };
    TestFolder folder;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.caption.left(8).toStdString());
        const QString name = FilesExtractName(c.caption);
        // Eight bytes are held back for a number such as " (1)", which takes four.
        EXPECT_LE(name.toUtf8().size(), 255 - 8);
        EXPECT_TRUE(name.endsWith(c.ext));
        const QString base = name.left(name.size() - c.ext.size());
        EXPECT_FALSE(base.isEmpty());
        // Together with the check of the ending, this shows that the name lost characters only
        // from its end and that nothing was replaced.
        EXPECT_TRUE(c.caption.startsWith(base));
        // WholeCharsLength gives the length back unchanged only if the caption can be cut there
        // without splitting a character.
        EXPECT_EQ(WholeCharsLength(c.caption, base.size()), base.size()) << "whole characters";
        const QString target = folder.path() + u'/' + name;
        // Both names are worked out before either file exists, and the free name carries a number
        // even so. The two are therefore different files.
        for (const QString &path : {target, FilesFreeName(target)}) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << file.errorString().toStdString();
            EXPECT_EQ(file.write("x"), 1);
            file.close();
            EXPECT_TRUE(QFileInfo::exists(path));
            EXPECT_EQ(QFileInfo(path).fileName(), path.mid(folder.path().size() + 1));
        }
        // With the name and its " (1)" now on the disk, the next free number is 2. The case
        // without an extension is left out, as it gives no ending to compare with.
        if (!c.ext.isEmpty()) {
            EXPECT_TRUE(FilesFreeName(target).endsWith(QStringLiteral(" (2)") + c.ext));
        }
    }
}

TEST(FilesPanel, FolderNamesAreChecked)
{
    TestLog log;
    MessageBoxRecorder boxes;
    DataBase db;
    PanelSetup p;
    QStringList answers;
    // Hands out the prepared answers in turn and reports a cancel once they run out, so a question
    // repeated after a bad answer can't go on for ever.
    p.Panel.Hooks().InputQuery = [&](const QString &, const QString &, QString &AValue) {
        if (answers.isEmpty())
            return false;
        AValue = answers.takeFirst();
        return true;
    };
    // Three bad answers and a good one: 181 characters is one too many, then an empty name, then a
    // name with "/", and last 180, the longest allowed. Each bad one brings its message and the
    // question again.
    answers = {QString(181, u'p'), QString(), QStringLiteral("a/b"), QString(180, u'p')};
    p.Panel.CreateDir();
    EXPECT_EQ(boxes.Texts, QStringList({QStringLiteral("Слишком длинное имя."),
                                        QStringLiteral("Значение нужно задать."),
                                        QStringLiteral("Некорректные символы в имени.")}));
    EXPECT_TRUE(QFileInfo(db.Folder + QStringLiteral("OrdersFiles/") + kFpRecord + u'-' +
                          QString(180, u'p'))
                    .isDir());
    // The new folder is left selected, under its caption without the record's key.
    ASSERT_EQ(p.Panel.Selected.size(), 1);
    EXPECT_EQ(p.Panel.Selected.first()->Caption, QString(180, u'p'));
    // The same name again: refused.
    answers = {QString(180, u'p')};
    // A name already taken ends the command with an exception, unlike the bad names above, which
    // only bring a message.
    EXPECT_THROW(p.Panel.CreateDir(), Exception);
}

// Renaming a folder has to reach the paths of the records beneath it. The local folder, the store
// and the catalogue must agree afterwards.
TEST(FilesPanel, RenamingAStoredFolderMovesTheRecordsUnderIt)
{
    StoredPanels t;
    DataBase &db = t.db;
    FolderStore &store = t.store;
    const QString source = db.Put(QStringLiteral("in/a.txt"), "a");
    PanelSetup inner(QStringLiteral("Docs\\Old\\"), QString());
    inner.Panel.AddFiles({source}, {}, nullptr, true);
    PanelSetup docs(QStringLiteral("Docs\\"), QString());
    docs.Panel.Hooks().InputQuery = [](const QString &, const QString &, QString &AValue) {
        AValue = QStringLiteral("New");
        return true;
    };
    docs.Select({QStringLiteral("Old")});
    docs.Panel.Rename();
    // The file's record has moved along with the folder's, and nothing is left under the old path.
    EXPECT_EQ(db.Records(), QStringList({QStringLiteral("Docs\\New\\:0"),
                                         QStringLiteral("Docs\\New\\a.txt:0")}));
    EXPECT_TRUE(QFileInfo::exists(store.Folder() + QStringLiteral("/Docs/New/a.txt")));
    EXPECT_TRUE(QFileInfo::exists(db.Folder + QStringLiteral("Docs/New/a.txt")));
}

TEST(FilesPanel, MovingNeedsAStoreThatMovesFiles)
{
    if (!VsftpdTestServer::Available())
        GTEST_SKIP() << "vsftpd is not available";
    TestLog log;
    MessageBoxRecorder boxes;
    DataBase db;
    FpSet(db, [](TGenTable *AGen) { AGen->UploadFilesOnAttach()->SetValue(true); });
    const QString source = db.Put(QStringLiteral("in/a.txt"), "a");
    // The account lives only inside the lambda, so each run has its own store as the one in use.
    // The database is shared by both runs.
    const auto run = [&](Store &AStore, bool AFolder) {
        Account account;
        account.Use(AStore, AFolder);
        PanelSetup p(QStringLiteral("Docs\\"), QString());
        p.Panel.AddFiles({source}, {}, nullptr, true);
        // The folder is made directly on the disk, so Fill has to list it before the file can be
        // moved into it.
        QDir().mkpath(db.Folder + QStringLiteral("Docs/Box"));
        p.Panel.Fill();
        p.Select({QStringLiteral("a")});
        p.Panel.MoveInto(p.Entry(QStringLiteral("Box")));
    };
    VsftpdStore ftp;
    ASSERT_TRUE(ftp.Ready());
    try {
        run(ftp, false);
        ADD_FAILURE() << "no error";
    } catch (const Exception &E) {
        EXPECT_TRUE(E.Message().startsWith(
            QStringLiteral("Операция переноса файлов не поддерживается")));
    }
    // The refused move must leave the local file where it was, or the disk and the store would no
    // longer agree.
    EXPECT_TRUE(QFileInfo::exists(db.Folder + QStringLiteral("Docs/a.txt")));

    FolderStore folder;
    // a.txt is still in the panel from the first run, so adding it again raises the question about
    // replacing; the recorder answers Yes by itself.
    run(folder, true);
    EXPECT_TRUE(QFileInfo::exists(folder.Folder() + QStringLiteral("/Docs/Box/a.txt")));
    EXPECT_FALSE(QFileInfo::exists(folder.Folder() + QStringLiteral("/Docs/a.txt")));
    EXPECT_TRUE(QFileInfo::exists(db.Folder + QStringLiteral("Docs/Box/a.txt")));
    EXPECT_TRUE(db.Records().contains(QStringLiteral("Docs\\Box\\a.txt:0")));
}

// The second argument of Paste says whether the list was cut: the source stays after a copy and is
// gone after a move.
TEST(FilesPanel, PastingACutListMovesTheFiles)
{
    TestLog log;
    MessageBoxRecorder boxes;
    DataBase db;
    const QString a = db.Put(QStringLiteral("in/a.txt"), "a");
    const QString b = db.Put(QStringLiteral("in/b.txt"), "b");
    PanelSetup p;
    p.Panel.Paste({a}, false);
    EXPECT_TRUE(QFileInfo::exists(a));
    p.Panel.Paste({b}, true);
    EXPECT_FALSE(QFileInfo::exists(b));
    EXPECT_TRUE(p.Entry(QStringLiteral("a")) && p.Entry(QStringLiteral("b")));
    // The copy command gives plain copies named by their captions.
    p.Select({QStringLiteral("a"), QStringLiteral("b")});
    // The copies are meant for use outside the panel: decoded, and named without the record's key.
    const QStringList copies = p.Panel.CopyToTemporaryFolder();
    ASSERT_EQ(copies.size(), 2);
    EXPECT_EQ(QFileInfo(copies[0]).fileName(), QStringLiteral("a.txt"));
    EXPECT_EQ(ReadAll(copies[1]), QByteArray("b"));
    // The temporary folders stay until this call, so the copies are there for as long as they may
    // be pasted.
    DeleteFilesTemporaryFolders();
    EXPECT_FALSE(QFileInfo::exists(copies[0]));
}

// Builds a folder in which local files and records overlap, and checks how they become one list:
// cells first, then the files by caption, with "*" for those on the store and "()" for an empty
// cell.
TEST(FilesPanel, ListOfCellsServerAndLocalFiles)
{
    TestLog log;
    DataBase db;
    const QString prefix = kFpRecord + u'-';
    db.Put(QStringLiteral("OrdersFiles/") + prefix + QStringLiteral("local.txt"), "12345");
    db.Put(QStringLiteral("OrdersFiles/") + prefix + QStringLiteral("both.txt"), "1");
    db.Put(QStringLiteral("OrdersFiles/OTHER-foreign.txt"), "1");
    // Differs from the local "both.txt" only in case; the two must become one entry that counts as
    // being on the store.
    db.AddRecord(kFpPath, prefix + QStringLiteral("BOTH.txt"), false, 0, 1, "X");
    db.AddRecord(kFpPath, prefix + QStringLiteral("remote.txt"), false, 0, 777, "X");
    // State 3 is a deleted file, so it must not be listed.
    db.AddRecord(kFpPath, prefix + QStringLiteral("gone.txt"), false, 3, 1, "X");
    // Two files for the second cell, which can show only one; the list below expects the second.
    db.AddRecord(kFpPath, prefix + QStringLiteral("CellFile-2-first.jpg"), false, 0, 1, "X");
    db.AddRecord(kFpPath, prefix + QStringLiteral("CellFile-2-second.jpg"), false, 0, 1, "X");
    TFilesPanel panel;
    panel.Initialize(TFilesFormOptions(ffoUseCells) | ffoShowLevelUpButton);
    TTlmFileCellsMeta cells;
    cells.Items[0].Enabled = true;
    cells.Items[0].Caption = QStringLiteral("Паспорт");
    cells.Items[1].Enabled = true;
    cells.Items[1].Caption = QStringLiteral("Договор");
    panel.SetFileCellsMeta(cells.GetAsText());
    panel.SetPrefixOnly(prefix);
    panel.SetPath(kFpPath);
    panel.Fill();
    QStringList captions;
    for (int i = 0; i < panel.Count(); ++i) {
        TFileItem *item = panel.Entries(i);
        captions << item->Caption + (item->Server ? QStringLiteral("*") : QString()) +
                        (item->IsEmptyFileCell() ? QStringLiteral("()") : QString());
    }
    // Five entries. The file in a cell goes by the cell's caption, and the foreign file is missing
    // because its name lacks the prefix.
    EXPECT_EQ(captions, QStringList({QStringLiteral("Паспорт()"), QStringLiteral("Договор*"),
                                     QStringLiteral("both*"), QStringLiteral("local"),
                                     QStringLiteral("remote*")}));
    // A record without its local copy shows the record's size.
    EXPECT_EQ(panel.Entries(4)->FileSize(), 777);
    // For a file with a local copy the size is read from the disk: the five bytes of "12345".
    EXPECT_EQ(panel.Entries(3)->FileSize(), 5);
    EXPECT_EQ(panel.Entries(1)->RealName, prefix + QStringLiteral("CellFile-2-second.jpg"));
    // Four and not five, as the empty cell is no element.
    EXPECT_EQ(panel.FormStatus(), QStringLiteral("Всего элементов: 4"));
    panel.Selected = {panel.Entries(3), panel.Entries(4)};
    EXPECT_TRUE(panel.FormStatus().startsWith(QStringLiteral("Выбрано 2 элем.: ")));

    // Two separators: no cells; the root lists the folders only.
    panel.SetPath(kFpPath + QStringLiteral("Sub\\"));
    panel.Fill();
    EXPECT_EQ(panel.Count(), 0);
    EXPECT_TRUE(panel.PathBarVisible());
    panel.SetPrefixOnly(QString());
    panel.SetFileCellsMeta(QString());
    panel.SetPath(QString());
    panel.Fill();
    QStringList roots;
    for (int i = 0; i < panel.Count(); ++i)
        roots << panel.Entries(i)->RealName + (panel.Entries(i)->IsDirectory ? "\\" : "");
    EXPECT_TRUE(roots.contains(QStringLiteral("Templates\\")));
    // The folder of attached files is required only if the table has the option for them.
    EXPECT_TRUE(roots.contains(QStringLiteral("FileServerFilesFiles\\")) ||
                !db.Server()->HasOption(etoAttachedFiles));
    for (const QString &root : roots)
        EXPECT_TRUE(root.endsWith(u'\\')) << root.toStdString();
}

// Checks which commands are enabled for each kind of selection by writing the nine states as one
// string and comparing it with a table.
TEST(FilesPanel, CommandStates)
{
    TestLog log;
    DataBase db;
    const QString prefix = kFpRecord + u'-';
    db.Put(QStringLiteral("OrdersFiles/") + prefix + QStringLiteral("local.docx"), "1");
    db.Put(QStringLiteral("OrdersFiles/") + prefix + QStringLiteral("Folder/x"), "1");
    db.AddRecord(kFpPath, prefix + QStringLiteral("stored.pdf"), false, 0, 1, "X");
    TFilesPanel panel;
    panel.Initialize(TFilesFormOptions(ffoUseCells));
    TTlmFileCellsMeta cells;
    cells.Items[0].Enabled = true;
    cells.Items[0].Caption = QStringLiteral("Скан");
    panel.SetFileCellsMeta(cells.GetAsText());
    panel.SetPrefixOnly(prefix);
    panel.SetPath(kFpPath);
    panel.Fill();
    const auto entry = [&](const QString &ACaption) -> TFileItem * {
        for (int i = 0; i < panel.Count(); ++i)
            if (panel.Entries(i)->Caption == ACaption)
                return panel.Entries(i);
        return nullptr;
    };
    // In Enabled each command has a fixed place: its letter when it is enabled, a dot when not.
    // "CA.DCPRD." is everything but the upload and the PDF copy.
    struct Case {
        const char *Selection;
        bool ReadOnly;
        // create, add, upload, download, copy, paste, rename, delete, pdf
        const char *Enabled;
    };
    // Upload needs a local file, and the PDF copy a single document, so "local,stored" keeps the
    // first and loses the second. A folder can't be downloaded or copied, an empty cell counts as
    // no selection, and read-only leaves just download and copy.
    const Case cases[] = {
        {"", false, "CA...P..."},
        {"local", false, "CAUDCPRDF"},
        {"stored", false, "CA.DCPRD."},
        {"Folder", false, "CA...PRD."},
        {"Скан", false, "CA...P..."},
        {"local,stored", false, "CAUDCPRD."},
        {"local", true, "...DC...."},
    };
    for (const Case &c : cases) {
        panel.SetReadOnly(c.ReadOnly);
        panel.Selected.clear();
        // Without SkipEmptyParts the empty selection would be split into one empty caption, and a
        // null entry would be selected.
        for (const QString &caption : QString::fromUtf8(c.Selection).split(u',', Qt::SkipEmptyParts))
            panel.Selected << entry(caption);
        const TFilesCommandStates s = panel.CommandStates();
        // The order must match the letters below one for one, since both are read with the same
        // index.
        const TFilesCommand order[] = {fcCreateDir, fcAddFiles, fcUpload, fcDownload, fcCopy,
                                       fcPaste,     fcRename,   fcDelete, fcMakePDFCopy};
        const char letters[] = "CAUDCPRDF";
        QString got;
        for (size_t i = 0; i < std::size(order); ++i)
            got += s[order[i]].Enabled ? QChar::fromLatin1(letters[i]) : u'.';
        EXPECT_EQ(got, QString::fromLatin1(c.Enabled)) << c.Selection << " " << c.ReadOnly;
    }
    // Without the store the upload command is hidden.
    EXPECT_TRUE(panel.CommandStates()[fcUpload].Visible);
    // The last case left the panel read-only. Unless that is undone, the commands below would be
    // disabled for that reason and the checks would prove nothing about the folders.
    panel.SetReadOnly(false);
    // The templates root: no files added there, no folders deleted.
    panel.SetPrefixOnly(QString());
    panel.SetPath(QStringLiteral("Templates\\"));
    panel.Fill();
    EXPECT_FALSE(panel.CommandStates()[fcAddFiles].Enabled);
    EXPECT_FALSE(panel.CommandStates()[fcCreateDir].Enabled);
    EXPECT_FALSE(panel.CommandStates()[fcPaste].Enabled);
    panel.SetPath(QString());
    panel.Fill();
    EXPECT_FALSE(panel.CommandStates()[fcAddFiles].Enabled);
}

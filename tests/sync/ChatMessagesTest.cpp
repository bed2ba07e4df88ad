// The chat's messages without a window: the seven days shown, the file limit,
// sending with files to a real store, and the read and unread lists.
#include "FilesFixture.h"

#include "base/net/cuDateTimeObject.h"
#include "base/process/cuExceptions.h"
#include "base/process/cuProgress.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/tables/unTlmTableLocks.h"
#include "sync/chat/unChatMessages.h"
#include "sync/chat/unChatTable.h"
#include "sync/files/unStoredFiles.h"

#include <gtest/gtest.h>

using namespace FilesTest;
using namespace StoreTest;

namespace
{

// A model database with the general settings, server-files and chat tables, which makes itself the
// active database for its lifetime. The destructor sets the active database to null and doesn't
// bring back an earlier one, so a test should keep one such object at a time.
class ChatDataBase : public ModelDataBase
{
public:
    ChatDataBase()
    {
        // The tables are registered before Make is handed the same tables.
        RegisterGeneralSettingsTables();
        RegisterFileServerFilesTable();
        RegisterChatTables();
        // The trailing slash matters: Put joins the folder and the relative name with no separator
        // of its own.
        Folder = FFolder.path() + u'/';
        Identifier = QStringLiteral("CHAT-DB");
        Make({&GeneralValuesTable, &GenTable, &FileServerFilesTable, &ChatTable}, {26, ModuleChat});
        SetActiveDataBase(this);
    }
    ~ChatDataBase() override { SetActiveDataBase(nullptr); }

    // A message of local time ALocal.
    TID Add(TDateTime ALocal, const QString &AText)
    {
        // The update lock is held until the return, so Cur() still stands on the record just
        // posted when its identifier is read.
        TChatTable *t = Chat();
        TTableUpdateLock update(t, false);
        t->Append();
        t->DateTime()->SetValueLocal(ALocal);
        t->Text()->SetValue(AText);
        t->Post();
        return t->Cur();
    }

    // Writes a file below the database folder, making the folders in between, and returns its full
    // path. The file object closes on return, so the data is on disk before the caller uses the
    // name.
    QString Put(const QString &ARelative, const QByteArray &AData) const
    {
        const QString name = Folder + ARelative;
        QDir().mkpath(QFileInfo(name).absolutePath());
        QFile file(name);
        file.open(QIODevice::WriteOnly);
        file.write(AData);
        return name;
    }
    // The server-files records as "<path><name>".
    QStringList Records() const
    {
        QStringList lines;
        TFileServerFilesTable *t = FileServerFiles();
        // Path and name are joined as they stand, so the path has to bring its own separator, a
        // backslash in the records looked for below.
        t->ForEachRead([&] { lines << t->Path->Value() + t->RealName->Value(); }, {});
        return lines;
    }

private:
    TestFolder FFolder;
};

QStringList ChTexts(const QList<TChatMessage> &AList)
{
    QStringList texts;
    for (const TChatMessage &m : AList)
        texts << m.Text;
    return texts;
}

// Cancels the progress session as soon as its window handles events.
class ChCancellingWindow : public TProgressWindowHandler
{
public:
    void ShowWindow(const TProgressData &, const QString &) override {}
    void SetBar(int, int) override {}
    void HideBar() override {}
    QString Text() const override { return FText; }
    void SetText(const QString &AText) override { FText = AText; }
    // The cancel comes from inside the running operation, at the moment it lets the window handle
    // events, and not before it starts.
    void ProcessMessages() override { TProgress::Cancel(); }
    void HideWindow() override {}

private:
    QString FText;
};

} // namespace

TEST(ChatMessages, SevenWholeDaysEitherWayAreShown)
{
    // A fixed noon keeps the cases free of the real clock. It also tells elapsed days from
    // calendar dates: 7 days 23 hours before 46000.5 is about 45992.54, eight dates back, yet it
    // is shown because only seven whole days have passed.
    const TDateTime now = 46000.5;
    const struct {
        double Days;
        bool Shown;
    } cases[] = {{0, true}, {7 + 23.0 / 24, true}, {8, false}, {-(7 + 23.0 / 24), true},
                 {-8, false}, {7.0, true}};
    // A positive Days puts the message in the past, a negative one in the future, and the limit is
    // the same both ways.
    for (const auto &c : cases)
        EXPECT_EQ(ChatMessageShown(now - c.Days, now), c.Shown) << c.Days;
}

TEST(ChatMessages, NewMessagesComeInTimeOrderAndADeletedOneRebuildsTheList)
{
    TestLog log;
    ChatDataBase db;
    // The time is read once, so the ages of the messages and the window are measured from the same
    // instant.
    const TDateTime now = TDateTimeObject::Instance().LocalDateTime();
    db.Add(now - 8, QStringLiteral("восемь дней"));
    db.Add(now - 1.0 / 24, QStringLiteral("час назад"));
    const TID old = db.Add(now - (7 + 23.0 / 24), QStringLiteral("почти неделя"));
    // Starts as true, so the check below proves that the call clears the flag and doesn't merely
    // leave it alone.
    bool rebuild = true;
    QList<TChatMessage> add = ChatMessagesToAdd(Chat(), {}, now, rebuild);
    EXPECT_FALSE(rebuild);
    // The message of an hour ago was added before the one of almost eight days ago, so this order
    // comes from the times and not from the order of adding.
    EXPECT_EQ(ChTexts(add), QStringList({QStringLiteral("почти неделя"), QStringLiteral("час назад")}));
    TIDs shown;
    for (const TChatMessage &m : add)
        shown << m.ID;

    // Shown ones are not added again, even once they are out of the window.
    const TID fresh = db.Add(now, QStringLiteral("сейчас"));
    // A day later the oldest shown message is 8 days 23 hours old and out of the window; being out
    // of it must not bring the message back as a new one.
    add = ChatMessagesToAdd(Chat(), shown, now + 1, rebuild);
    EXPECT_EQ(ChTexts(add), QStringList({QStringLiteral("сейчас")}));
    shown << fresh;

    {
        TChatTable *t = Chat();
        TTableUpdateLock update(t, false);
        // Delete acts on the current record, so the cursor has to be on the right one first.
        ASSERT_TRUE(t->Locate(old));
        t->Delete();
    }
    // The list of shown messages still names the deleted record. That asks for a rebuild, and the
    // result is then the whole visible list, including the two messages already shown, instead of
    // the new ones alone.
    add = ChatMessagesToAdd(Chat(), shown, now, rebuild);
    EXPECT_TRUE(rebuild);
    EXPECT_EQ(ChTexts(add), QStringList({QStringLiteral("час назад"), QStringLiteral("сейчас")}));
}

TEST(ChatMessages, AFileOfTenMegabytesIsAcceptedAndOneByteMoreRefused)
{
    TestFolder folder;
    const auto make = [&](const QString &AName, qint64 ASize) {
        QFile file(folder.path() + u'/' + AName);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.resize(ASize);
        return file.fileName();
    };
    // The limit is 10 * 1024 * 1024 = 10485760 bytes, and a file of exactly that size passes.
    // Resizing gives the files their length without writing any content.
    const QString exact = make(QStringLiteral("exact.bin"), 10485760);
    const QString over = make(QStringLiteral("over.bin"), 10485761);
    EXPECT_NO_THROW(CheckChatFileSizes({exact}));
    try {
        // The acceptable file comes first, so the check has to go on past it to find the second.
        CheckChatFileSizes({exact, over});
        ADD_FAILURE() << "accepted";
    } catch (const Exception &E) {
        EXPECT_TRUE(E.Message().startsWith(QStringLiteral("Размер файла превышает ограничение в ")));
        EXPECT_TRUE(E.Message().endsWith(
            QStringLiteral(". Попробуйте уменьшить файл или передайте его другим способом")));
    }
}

TEST(ChatMessages, ThreeFilesWithATextMakeThreeRecordsNamedAfterTheirStoredFiles)
{
    TestLog log;
    ChatDataBase db;
    FolderStore store;
    Account account;
    account.Use(store, true);
    QStringList files;
    for (const QString &name : {QStringLiteral("a.txt"), QStringLiteral("план.pdf"),
                                QStringLiteral("c.png")})
        files << db.Put(QStringLiteral("in/") + name, name.toUtf8());
    // The last argument makes the preview of a file. Here it gives bytes for the .png alone and an
    // empty array for the other two.
    const TIDs ids = NewChatMessageEx({}, files, QStringLiteral("Смотрите"), nullptr, {},
                                      [](const QString &AFile) {
                                          return AFile.endsWith(QStringLiteral(".png"))
                                                     ? QByteArray("thumb")
                                                     : QByteArray();
                                      });
    ASSERT_EQ(ids.size(), 3);
    TChatTable *t = Chat();
    TTableReadLock lock(t);
    EXPECT_EQ(t->RecordCount(), 3);
    const QStringList names{QStringLiteral("a.txt"), QStringLiteral("план.pdf"),
                            QStringLiteral("c.png")};
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(t->Locate(ids[i]));
        // The text goes to the first record only; otherwise it would be repeated in the chat for
        // each file.
        EXPECT_EQ(t->Text()->Value(), i == 0 ? QStringLiteral("Смотрите") : QString());
        EXPECT_EQ(t->FileName()->Value(), names[i]);
        // The stored name is the record's identifier, a hyphen and the file's own name, so files
        // of the same name in different messages stay apart.
        const QString stored = store.Folder() + QStringLiteral("/ChatFiles/") + ids[i] + u'-' + names[i];
        EXPECT_TRUE(QFileInfo::exists(stored)) << stored.toStdString();
        // Either form is accepted: a file with the stored-file signature, or the plain bytes,
        // which are the file's own name.
        EXPECT_TRUE(HasStoredFileSignature(stored) || ReadAll(stored) == names[i].toUtf8());
    }
    ASSERT_TRUE(t->Locate(ids[2]));
    EXPECT_EQ(t->Preview()->AsStream(), QByteArray("thumb"));
    EXPECT_EQ(db.Records().filter(QStringLiteral("ChatFiles\\")).size(), 3);
}

TEST(ChatMessages, ACancelledOrFailedUploadLeavesNoChatRecord)
{
    TestLog log;
    ChatDataBase db;
    FolderStore store;
    Account account;
    account.Use(store, true);
    const QString file = db.Put(QStringLiteral("in/a.txt"), "a");
    ChCancellingWindow window;
    TProgress::SetWindowHandler(&window);
    TIDs ids;
    // A cancel is no error: the call returns an empty list without throwing, unlike the
    // unreachable store below.
    EXPECT_NO_THROW(ids = NewChatMessageEx({}, {file}, QStringLiteral("x"), nullptr, {}, {}));
    // The handler is a local object, so it is taken away before it goes out of scope, and before
    // the next upload, which must fail because of the store and not by a cancel.
    TProgress::SetWindowHandler(nullptr);
    EXPECT_TRUE(ids.isEmpty());
    EXPECT_EQ(Chat()->RecordCount(), 0);

    // A store that cannot be reached raises and sends nothing either.
    // (the store's folder replaced by a file).
    ASSERT_TRUE(QDir(store.Folder()).removeRecursively());
    {
        QFile blocker(store.Folder());
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    EXPECT_ANY_THROW(NewChatMessageEx({}, {file}, QStringLiteral("x"), nullptr, {}, {}));
    EXPECT_EQ(Chat()->RecordCount(), 0);
    // The store's folder is not made again, so the message below is sent while there is no folder
    // to store files in.
    QFile::remove(store.Folder());
    // Without files a message is one record.
    EXPECT_EQ(NewChatMessageEx({}, {}, QStringLiteral("привет"), nullptr, {}, {}).size(), 1);
    EXPECT_EQ(Chat()->RecordCount(), 1);
}

TEST(ChatMessages, ReadAndUnreadListsKeepTheLastTwentyRead)
{
    TChatReadState state;
    // The first update while collapsed: unread, and something new.
    EXPECT_TRUE(state.Update({QStringLiteral("a"), QStringLiteral("b")}, false));
    EXPECT_EQ(state.Unread, TIDs({QStringLiteral("a"), QStringLiteral("b")}));
    // "b" is unread already, so nothing is new. "a", absent from this update, still stays unread,
    // as the lists after Expanded show.
    EXPECT_FALSE(state.Update({QStringLiteral("b")}, false));
    state.Expanded();
    EXPECT_TRUE(state.Unread.isEmpty());
    EXPECT_EQ(state.Read, TIDs({QStringLiteral("a"), QStringLiteral("b")}));
    TIDs many;
    for (int i = 0; i < 25; ++i)
        many << QStringLiteral("m%1").arg(i);
    EXPECT_TRUE(state.Update(many, true));
    // Read held "a" and "b" and gets 25 more, 27 in all. The oldest seven, "a", "b" and "m0" to
    // "m4", drop out.
    ASSERT_EQ(state.Read.size(), 20);
    EXPECT_EQ(state.Read.first(), QStringLiteral("m5"));
    EXPECT_EQ(state.Read.last(), QStringLiteral("m24"));
    TChatReadState loaded;
    loaded.Load(state.ReadText(), state.UnreadText());
    EXPECT_EQ(loaded.Read, state.Read);
}

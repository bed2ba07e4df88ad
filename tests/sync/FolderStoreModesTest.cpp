// Files on a folder store shared by a group: each file gets rw for owner
// and group and the folder's group, so that another user of the group reads
// every transaction and replaces "Changer". Two workstations run as two
// users of one group, each a child process of this test program under
// setpriv; the test makes the users and the group when it runs as root and
// removes them afterwards.
#include "../common/TestFolder.h"
#include "DBServerSyncFixture.h"

#include "base/files/cuAtomicFile.h"
#include "base/process/cuApplicationSession.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace SyncTest;

namespace
{

const char *const kModesStore = "TLM_MODES_STORE";
const char *const kModesRole = "TLM_MODES_ROLE";

struct stat ModesStat(const QString &APath)
{
    struct stat st {};
    ::stat(QFile::encodeName(APath).constData(), &st);
    return st;
}

// Every file of the store: rw for owner and group only, the store's group.
void ExpectStoreFilesShared(const QString &AStore)
{
    const gid_t group = ModesStat(AStore).st_gid;
    const QStringList names = QDir(AStore).entryList(QDir::Files | QDir::Hidden);
    EXPECT_FALSE(names.isEmpty());
    for (const QString &name : names) {
        const struct stat st = ModesStat(AStore + name);
        EXPECT_EQ(st.st_mode & 07777, 0660u) << name.toStdString();
        EXPECT_EQ(st.st_gid, group) << name.toStdString();
    }
}

// A transaction of this workstation waiting for the store.
void ModesWriteTransaction(const QString &AData, const QString &AName)
{
    WriteFile(AData + AName + QStringLiteral(".ts"), AName.toUtf8());
    WriteFile(AData + AName + QStringLiteral(".upload"), AName.toUtf8());
}

// Runs a command; its exit code (-1 when it could not run).
int ModesRun(const QString &AProgram, const QStringList &AArgs)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(AProgram, AArgs);
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit)
        return -1;
    return process.exitCode();
}

// Throwaway users and their group, removed again.
class ModesUsers
{
public:
    ModesUsers()
    {
        const QString id = QString::number(::getpid());
        FGroup = QStringLiteral("tlmg") + id;
        FUsers = {QStringLiteral("tlma") + id, QStringLiteral("tlmb") + id};
        if (ModesRun(QStringLiteral("groupadd"), {FGroup}) != 0)
            return;
        for (const QString &user : FUsers)
            if (ModesRun(QStringLiteral("useradd"),
                         {QStringLiteral("-M"), QStringLiteral("-N"), QStringLiteral("-g"),
                          QStringLiteral("users"), QStringLiteral("-G"), FGroup,
                          QStringLiteral("-s"), QStringLiteral("/usr/sbin/nologin"), user}) != 0)
                return;
        FMade = true;
    }
    ~ModesUsers()
    {
        for (const QString &user : FUsers)
            ModesRun(QStringLiteral("userdel"), {user});
        ModesRun(QStringLiteral("groupdel"), {FGroup});
    }
    ModesUsers(const ModesUsers &) = delete;
    ModesUsers &operator=(const ModesUsers &) = delete;

    bool Made() const { return FMade; }
    const QString &Group() const { return FGroup; }
    const QString &User(int AIndex) const { return FUsers[AIndex]; }

private:
    QString FGroup;
    QStringList FUsers;
    bool FMade = false;
};

// Whether every folder above APath lets others through.
bool ModesReachableByOthers(const QString &APath)
{
    for (QString folder = QFileInfo(APath).absolutePath(); !folder.isEmpty();) {
        if (!(ModesStat(folder).st_mode & S_IXOTH))
            return false;
        const QString parent = QFileInfo(folder).path();
        if (parent == folder)
            break;
        folder = parent;
    }
    return true;
}

} // namespace

// Alone, in any folder: new files on a group-writable store are 0660 with
// the store's group, folders made there 2770; elsewhere the umask's.
TEST(FolderStoreModes, TheStoresGroupMayReadAndReplaceEveryFile)
{
    TestFolder folder;
    const QString store = folder.path() + QStringLiteral("/Store/");
    QDir().mkpath(store);
    ASSERT_EQ(::chmod(QFile::encodeName(store).constData(), 0770), 0);
    TFolderServerWorker worker({store});
    worker.Connect();
    WriteFile(folder.file(QStringLiteral("a.ts")), "a");
    worker.Upload(folder.file(QStringLiteral("a.ts")), QStringLiteral("A{G}1.ts"), true);
    worker.MakeDir(QStringLiteral("GuestsFiles"));
    ExpectStoreFilesShared(store);
    EXPECT_EQ(ModesStat(store + QStringLiteral("GuestsFiles")).st_mode & 07777, 02770u);

    const QString plain = folder.path() + QStringLiteral("/Plain/");
    QDir().mkpath(plain);
    ASSERT_EQ(::chmod(QFile::encodeName(plain).constData(), 0755), 0);
    TFolderServerWorker other({plain});
    other.Connect();
    other.Upload(folder.file(QStringLiteral("a.ts")), QStringLiteral("A{G}1.ts"), false);
    const mode_t mask = ::umask(022);
    ::umask(mask);
    EXPECT_EQ(ModesStat(plain + QStringLiteral("A{G}1.ts")).st_mode & 07777, 0666u & ~mask);
}

// The side of one workstation, run by the next test as a user of the group
// (CTest leaves the suite out).
TEST(FolderStoreModesChild, WorkstationOfAUserOfTheGroup)
{
    if (qEnvironmentVariableIsEmpty(kModesStore))
        GTEST_SKIP() << "run by TwoUsersOfTheGroupShareTheStore";
    const QString store = qEnvironmentVariable(kModesStore);
    const QString role = qEnvironmentVariable(kModesRole);
    ASSERT_NE(::getuid(), 0u);
    ApplicationSession()->SetMachineID(role == QLatin1String("second") ? QStringLiteral("B02")
                                                                       : QStringLiteral("A01"));
    TestFolder folder;
    TestDataBase data(folder.path());
    FolderProcessor<> processor(&data, store);
    processor.SetUser(role, false);
    processor.Connect();
    processor.SetConnected(true);
    TDBServerPassResult pass;
    if (role == QLatin1String("first")) {
        ModesWriteTransaction(data.DataPath(), QStringLiteral("20240101_000000001{G}A01"));
        WriteFile(data.DataPath() + QStringLiteral("Gen_2024.replacex"), "first");
    } else {
        ModesWriteTransaction(data.DataPath(), QStringLiteral("20240101_000000002{G}B02"));
    }
    processor.SynchronizeDataBaseFiles(true, true, pass);
    // The other's transactions come down.
    const QStringList local = QDir(data.DataPath()).entryList({QStringLiteral("*.ts")}, QDir::Files);
    EXPECT_EQ(local.size(), role == QLatin1String("first") ? 1 : 2) << local.join(u' ').toStdString();
    // A data file: the second user replaces the first's.
    if (role == QLatin1String("first")) {
        ASSERT_TRUE(processor.LockServerEx(DBServerCompoundLockName(), 120, false));
        ASSERT_TRUE(processor.UploadCompoundResult(pass, DBServerCompoundLockName()));
        processor.UnlockServerNow(DBServerCompoundLockName());
    } else {
        QByteArray bytes;
        processor.Worker()->Download(QStringLiteral("Gen_2024.dax"), bytes, true, 0);
        EXPECT_EQ(bytes, "first");
        WriteFile(data.DataPath() + QStringLiteral("Gen_2024.replacex"), "second");
        ASSERT_TRUE(processor.LockServerEx(DBServerCompoundLockName(), 120, false));
        ASSERT_TRUE(processor.UploadCompoundResult(pass, DBServerCompoundLockName()));
        processor.UnlockServerNow(DBServerCompoundLockName());
    }
    processor.InformUserOnline();
    EXPECT_TRUE(processor.OnlineUsers().contains(role));
    ExpectStoreFilesShared(store);
}

// Two users of one group, one after the other, on a store folder of that
// group (writable by it, without the set-group-ID bit): neither meets
// "Permission denied", and every file on the store stays the group's.
TEST(FolderStoreModes, TwoUsersOfTheGroupShareTheStore)
{
    if (::getuid() != 0)
        GTEST_SKIP() << "making two users of one group needs root; the modes alone are checked "
                        "by TheStoresGroupMayReadAndReplaceEveryFile";
    if (QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
        GTEST_SKIP() << "setpriv (util-linux) is missing: no child can run as another user";
    ModesUsers users;
    if (!users.Made())
        GTEST_SKIP() << "useradd/groupadd could not make the test's users";
    TestFolder folder;
    ASSERT_EQ(::chmod(QFile::encodeName(folder.path()).constData(), 0755), 0);
    const QString store = folder.path() + QStringLiteral("/Store/");
    QDir().mkpath(store);
    const group *shared = ::getgrnam(users.Group().toLocal8Bit().constData());
    ASSERT_NE(shared, nullptr);
    ASSERT_EQ(::chown(QFile::encodeName(store).constData(), 0, shared->gr_gid), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(store).constData(), 0770), 0);
    // The test program where the users can run it.
    QString program = QCoreApplication::applicationFilePath();
    if (!ModesReachableByOthers(program)) {
        const QString copy = folder.file(QStringLiteral("test_program"));
        ASSERT_TRUE(QFile::copy(program, copy));
        ::chmod(QFile::encodeName(copy).constData(), 0755);
        program = copy;
    }
    const auto run = [&](int AUser, const QString &ARole) {
        const passwd *user = ::getpwnam(users.User(AUser).toLocal8Bit().constData());
        ASSERT_NE(user, nullptr);
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kModesStore), store);
        env.insert(QString::fromLatin1(kModesRole), ARole);
        env.insert(QStringLiteral("HOME"), QStringLiteral("/tmp"));
        env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QStringLiteral("setpriv"),
                    {QStringLiteral("--reuid=") + QString::number(user->pw_uid),
                     QStringLiteral("--regid=") + QString::number(user->pw_gid),
                     QStringLiteral("--init-groups"), program,
                     QStringLiteral("--gtest_filter=FolderStoreModesChild.WorkstationOfAUserOfTheGroup")});
        ASSERT_TRUE(child.waitForFinished(120000));
        const QString output = QString::fromUtf8(child.readAll());
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
        EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
        EXPECT_FALSE(output.contains(QStringLiteral("Permission denied"))) << output.toStdString();
    };
    run(0, QStringLiteral("first"));
    run(1, QStringLiteral("second"));
    ExpectStoreFilesShared(store);
    // The first user reads what the second wrote.
    QFile data(store + QStringLiteral("Gen_2024.dax"));
    ASSERT_TRUE(data.open(QIODevice::ReadOnly));
    EXPECT_EQ(data.readAll(), "second");
}

// The new-calls command against another workstation, a real process on the
// same folder store: while that process holds "GetPhoneCalls" the command
// tells the user and imports nothing; once it lets go, the command takes
// the lock and imports.
#include "../orders/MessageBoxRecorder.h"
#include "../sync/DBServerSyncFixture.h"
#include "GatewayStandIn.h"
#include "MessagingFixture.h"
#include "base/cuApplicationSession.h"
#include "messaging/phone/unPhoneCallsTable.h"
#include "messaging/phone/unPhoneNewCalls.h"
#include "model/settings/unGeneralValues.h"

#include <QCoreApplication>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

namespace
{

const char *const kPclStore = "TELLOMAR_PHONE_LOCK_STORE";
const char *const kPclWitness = "TELLOMAR_PHONE_LOCK_WITNESS";

bool PclWaitForFile(const QString &AName, int AMSecs)
{
    for (int waited = 0; waited < AMSecs && !QFileInfo::exists(AName); waited += 20)
        QThread::msleep(20);
    return QFileInfo::exists(AName);
}

} // namespace

// The other workstation (a child process): takes the lock, says so, and
// lets go when told.
TEST(PhoneCallsLockHolder, HoldsTheLockUntilTold)
{
    if (qEnvironmentVariableIsEmpty(kPclStore))
        GTEST_SKIP() << "run by PhoneCallsLock";
    // Another workstation: a machine identifier of its own.
    ApplicationSession()->SetMachineID(QStringLiteral("C2D"));
    TestFolder folder;
    SyncTest::TestDataBase database(folder.path());
    SyncTest::FolderProcessor<> processor(&database, qEnvironmentVariable(kPclStore));
    processor.Connect();
    processor.SetConnected(true);
    const QString witness = qEnvironmentVariable(kPclWitness);
    ASSERT_TRUE(processor.LockServer(QStringLiteral("GetPhoneCalls"), 300, false));
    SyncTest::WriteFile(witness + QStringLiteral("/held"));
    const bool told = PclWaitForFile(witness + QStringLiteral("/release"), 60000);
    processor.UnlockServerNow(QStringLiteral("GetPhoneCalls"));
    EXPECT_TRUE(told);
}

TEST(PhoneCallsLock, AnotherProcessHoldingTheLockKeepsTheImportOut)
{
    GatewayStandIn standIn;
    ASSERT_TRUE(standIn.Ready());
    standIn.SetReplies({GatewayStandIn::Reply(
        QStringLiteral("/api/v1"),
        QStringLiteral("{\"results_next_offset\": 1, \"results_remains\": 0, \"results\": ["
                       "{\"db_call_id\": \"77\", \"start_time\": 1709629200, \"direction\": \"0\","
                       " \"answered\": \"1\", \"user_account\": \"u\", \"client_name\": \"\","
                       " \"client_number\": \"89994445566\", \"duration\": 7, \"recording\": \"\"}]}"))});
    MessagingDataBase db;
    db.BeginTransaction(etpNormal);
    GeneralValues()->SetValues(QStringLiteral("70"), QStringLiteral("VirIzorir"));
    GeneralValues()->SetValues(QStringLiteral("50"), standIn.Account());
    GeneralValues()->SetValues(QStringLiteral("51"), QStringLiteral("me@hotel.ru"));
    GeneralValues()->SetValues(QStringLiteral("52"), QStringLiteral("VKEY"));
    db.EndTransaction();

    TestFolder folder;
    const QString store = folder.path() + QStringLiteral("/Store/");
    const QString witness = folder.path() + QStringLiteral("/Witness");
    QDir().mkpath(store);
    QDir().mkpath(witness);
    QProcess other;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kPclStore), store);
    env.insert(QString::fromLatin1(kPclWitness), witness);
    other.setProcessEnvironment(env);
    other.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    other.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=PhoneCallsLockHolder.*")});
    ASSERT_TRUE(other.waitForStarted());
    const auto release = [&] {
        SyncTest::WriteFile(witness + QStringLiteral("/release"));
        other.waitForFinished(30000);
    };
    // Whatever fails below, the other process is told to end.
    struct PclRelease {
        std::function<void()> Release;
        ~PclRelease() { Release(); }
    } guard{release};
    if (!PclWaitForFile(witness + QStringLiteral("/held"), 30000)) {
        release();
        FAIL() << "the other process did not take the lock: " << other.readAllStandardOutput().toStdString();
    }
    EXPECT_FALSE(QDir(store).entryList({QStringLiteral("GetPhoneCalls*")}, QDir::Files).isEmpty());

    TestFolder ownFolder;
    SyncTest::TestDataBase ownDataBase(ownFolder.path());
    SyncTest::FolderProcessor<> processor(&ownDataBase, store);
    processor.Connect();
    processor.SetConnected(true);
    const auto run = [&] {
        db.BeginTransaction(etpNormal);
        const TPhoneNewCallsResult result =
            RunPhoneNewCalls(PhoneCalls(), &processor, [](std::exception_ptr) { ADD_FAILURE() << "import failed"; });
        db.EndTransaction();
        return result;
    };

    MessageBoxRecorder boxes;
    const TPhoneNewCallsResult refused = run();
    EXPECT_TRUE(refused.LockRefused);
    ASSERT_EQ(boxes.Texts.size(), 1);
    EXPECT_TRUE(boxes.Texts.value(0).startsWith(PhoneCallsLockedText())) << boxes.Texts.value(0).toStdString();
    EXPECT_EQ(boxes.Captions.value(0), PhoneCallsLockedCaption());
    EXPECT_TRUE(standIn.Requests().isEmpty());
    EXPECT_EQ(PhoneCalls()->RecordCount(), 0);

    release();
    ASSERT_EQ(other.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(other.exitCode(), 0) << other.readAllStandardOutput().toStdString();
    EXPECT_TRUE(QDir(store).entryList({QStringLiteral("GetPhoneCalls*")}, QDir::Files).isEmpty());

    boxes.Texts.clear();
    const TPhoneNewCallsResult taken = run();
    EXPECT_FALSE(taken.LockRefused);
    EXPECT_FALSE(taken.Stopped);
    EXPECT_TRUE(boxes.Texts.isEmpty()) << boxes.Texts.join(u'\n').toStdString();
    EXPECT_EQ(taken.Added.size(), 1);
    EXPECT_EQ(PhoneCalls()->RecordCount(), 1);
    // Ours now, until the import's changes are uploaded.
    EXPECT_TRUE(processor.HoldsLock(QStringLiteral("GetPhoneCalls")));
    processor.UnlockServerNow(QStringLiteral("GetPhoneCalls"));
}

// The new-calls command against another workstation, a real process on the
// same folder store: while that process holds "GetPhoneCalls" the command
// tells the user and imports nothing; once it lets go, the command takes
// the lock and imports.
#include "../orders/MessageBoxRecorder.h"
#include "../sync/LockHolderProcess.h"
#include "GatewayStandIn.h"
#include "MessagingFixture.h"
#include "messaging/phone/unPhoneCallsTable.h"
#include "messaging/phone/unPhoneNewCalls.h"
#include "model/settings/unGeneralValues.h"

#include <gtest/gtest.h>

namespace
{

// Another workstation: a machine identifier of its own.
const SyncTest::LockHolderSetup kPclHolder = {"TELLOMAR_PHONE_LOCK_STORE",
                                              "TELLOMAR_PHONE_LOCK_WITNESS", QStringLiteral("C2D"),
                                              QStringLiteral("GetPhoneCalls")};

} // namespace

// The other workstation (a child process).
TEST(PhoneCallsLockHolderChild, HoldsTheLockUntilTold)
{
    // This body is meant for the second process, which the test below starts with a name pattern
    // that picks this test. In an ordinary run of the suite it skips.
    if (!SyncTest::IsLockHolderChild(kPclHolder))
        GTEST_SKIP() << "run by PhoneCallsLock";
    SyncTest::HoldLockUntilTold(kPclHolder);
}

TEST(PhoneCallsLock, AnotherProcessHoldingTheLockKeepsTheImportOut)
{
    GatewayStandIn standIn;
    ASSERT_TRUE(standIn.Ready());
    // One call and "results_remains" 0, so a single request completes the import. The reply is
    // ready before the first attempt, which must leave it unused.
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
    SyncTest::LockHolderProcess other(folder.path(), kPclHolder,
                                      QStringLiteral("PhoneCallsLockHolderChild.*"));
    ASSERT_TRUE(other.Started());
    // FAIL leaves the test at once, so the other process is released first and does not go on
    // waiting.
    if (!other.WaitUntilHeld()) {
        other.Release();
        FAIL() << "the other process did not take the lock: " << other.Output().toStdString();
    }
    const QString store = other.Store();
    // The lock shows as a file in the store whose name begins with the lock's name. The same
    // listing is expected to be empty after the release.
    EXPECT_FALSE(QDir(store).entryList({QStringLiteral("GetPhoneCalls*")}, QDir::Files).isEmpty());

    // This side has its own database folder; the store is what it shares with the other process.
    TestFolder ownFolder;
    SyncTest::TestDataBase ownDataBase(ownFolder.path());
    SyncTest::FolderProcessor<> processor(&ownDataBase, store);
    processor.Connect();
    processor.SetConnected(true);
    // Both attempts go through the same steps, so only the state of the lock differs between them.
    // An error handed to the callback fails the test.
    const auto run = [&] {
        db.BeginTransaction(etpNormal);
        const TPhoneNewCallsResult result =
            RunPhoneNewCalls(PhoneCalls(), &processor, [](std::exception_ptr) { ADD_FAILURE() << "import failed"; });
        db.EndTransaction();
        return result;
    };

    // Created before the first attempt, so that its message is caught.
    MessageBoxRecorder boxes;
    const TPhoneNewCallsResult refused = run();
    EXPECT_TRUE(refused.LockRefused);
    ASSERT_EQ(boxes.Texts.size(), 1);
    // Only the beginning is compared, as the message may go on after it.
    EXPECT_TRUE(boxes.Texts.value(0).startsWith(PhoneCallsLockedText())) << boxes.Texts.value(0).toStdString();
    EXPECT_EQ(boxes.Captions.value(0), PhoneCallsLockedCaption());
    // The refusal comes before the service is asked: no request was made and no call stored.
    EXPECT_TRUE(standIn.Requests().isEmpty());
    EXPECT_EQ(PhoneCalls()->RecordCount(), 0);

    other.Release();
    // The process must have ended before the second attempt, otherwise the lock might still be
    // held.
    ASSERT_TRUE(other.EndedWell()) << other.Output().toStdString();
    EXPECT_TRUE(QDir(store).entryList({QStringLiteral("GetPhoneCalls*")}, QDir::Files).isEmpty());

    // The recorder keeps the message of the refused attempt, which would fail the check for no
    // messages below.
    boxes.Texts.clear();
    const TPhoneNewCallsResult taken = run();
    EXPECT_FALSE(taken.LockRefused);
    EXPECT_FALSE(taken.Stopped);
    EXPECT_TRUE(boxes.Texts.isEmpty()) << boxes.Texts.join(u'\n').toStdString();
    EXPECT_EQ(taken.Added.size(), 1);
    EXPECT_EQ(PhoneCalls()->RecordCount(), 1);
    // Ours now, until the import's changes are uploaded.
    EXPECT_TRUE(processor.HoldsLock(QStringLiteral("GetPhoneCalls")));
    // No upload follows in this test to give the lock back, so it is released here.
    processor.UnlockServerNow(QStringLiteral("GetPhoneCalls"));
}

// The new-calls command of the phone section on the messaging database,
// against the stand-in of the telephony services: which services it asks
// and in what order, the store lock, the linking of calls to persons and
// the fetching of recordings.
#include "../orders/MessageBoxRecorder.h"
#include "GatewayStandIn.h"
#include "MessagingFixture.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/storage/unDBServerProcessor.h"
#include "messaging/phone/unPhoneCallsTable.h"
#include "messaging/phone/unPhoneConnectors.h"
#include "messaging/phone/unPhoneNewCalls.h"
#include "model/settings/unGeneralValues.h"

#include <QFileInfo>

#include <gtest/gtest.h>

namespace
{

// The store's locks as the synchronisation hands them out; another
// workstation may hold "GetPhoneCalls".
class PncServer : public IDBServerProcessor
{
public:
    // Makes LockServer refuse from the first call, so the command meets a lock that it never gets.
    bool HeldElsewhere = false;
    bool LockLost = false; // taken over by another workstation after the start
    // Each lock call is kept as one line of text in the order it came, so a test can compare the
    // whole sequence or only its first and last entries.
    QStringList Calls;
    bool LockServer(const QString &AName, int ASeconds, bool AWait) override
    {
        // The bool prints as 0 or 1, so a request for 300 seconds without waiting reads "Lock
        // GetPhoneCalls 300 0".
        Calls << QStringLiteral("Lock %1 %2 %3").arg(AName).arg(ASeconds).arg(AWait);
        return !HeldElsewhere;
    }
    // Does not depend on HeldElsewhere: with only LockLost set, the lock is granted first and the
    // loss shows up at the first renewal.
    bool PingLocker(const QString &AName) override
    {
        Calls << QStringLiteral("Ping ") + AName;
        return !LockLost;
    }
    void UnlockServerAfterUploading(const QString &AName) override { Calls << QStringLiteral("Unlock ") + AName; }
    bool RecentlySynchronized() override { return true; }
};

// One local server serves the whole suite through the static pointer, while the database and the
// error list are members and so start afresh with each test. SetUp stores the settings and the
// replies, a test changes what it needs through Set, and Run performs the command.
class PhoneNewCallsTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { Server = new GatewayStandIn; }
    static void TearDownTestSuite()
    {
        delete Server;
        Server = nullptr;
    }
    // A failed ASSERT here also skips the test body, so no test runs against a server that did not
    // start. Key "70", the choice of service, is left unset; tests that depend on it set it
    // themselves.
    void SetUp() override
    {
        ASSERT_TRUE(Server->Ready());
        // The server outlives the single test, so requests recorded by the previous one would
        // otherwise be counted here.
        Server->ClearRequests();
        Set("50", Server->Account());
        Set("51", QStringLiteral("me@hotel.ru"));
        Set("52", QStringLiteral("VKEY"));
        Set("71", QStringLiteral("KEY123"));
        Set("72", QStringLiteral("SECRET456"));
        // A reply answers the targets that begin with its path, as "/rec/" does for "/rec/77.mp3"
        // below. The two longer statistics paths stand before "/v1/statistics/", which is the
        // beginning of both. Only the general one carries a call, so Zadarma yields one call in
        // all.
        Server->SetReplies(
            {GatewayStandIn::Reply(QStringLiteral("/v1/statistics/incoming-calls/"), Stats(QString())),
             GatewayStandIn::Reply(QStringLiteral("/v1/statistics/pbx/"), Stats(QString())),
             GatewayStandIn::Reply(QStringLiteral("/v1/statistics/"),
                                   Stats(QStringLiteral("<item><id>1001</id><callstart>2024-03-05 09:00:00</callstart>"
                                                        "<from>79990000001</from><to>79991112233</to>"
                                                        "<disposition>answered</disposition><billseconds>5"
                                                        "</billseconds></item>"))),
             GatewayStandIn::Reply(QStringLiteral("/v1/pbx/record/request/"), QStringLiteral("<answer/>")),
             GatewayStandIn::Reply(QStringLiteral("/api/v1"), VirIzorirPage())});
    }
    // Opens and closes a transaction of its own, so it is called before Run, which opens another,
    // and not from inside it.
    void Set(const char *AKey, const QString &AValue)
    {
        db.BeginTransaction(etpNormal);
        GeneralValues()->SetValues(QString::fromLatin1(AKey), AValue);
        db.EndTransaction();
    }
    // With empty AItems this is still a successful answer, only without calls, which differs from
    // a service error.
    static QString Stats(const QString &AItems)
    {
        return QStringLiteral("<answer><status>success</status><stats>") + AItems +
               QStringLiteral("</stats></answer>");
    }
    // One page with one call and nothing remaining after it. The recording's address points back
    // to the local server, so fetching it becomes a request that the tests can see. The start time
    // is in Unix seconds and falls at 09:00 UTC, on the same day as the Zadarma call.
    QString VirIzorirPage() const
    {
        return QStringLiteral("{\"results_next_offset\": 1, \"results_remains\": 0, \"results\": ["
                              "{\"db_call_id\": \"77\", \"start_time\": 1709629200, \"direction\": \"0\","
                              " \"answered\": \"1\", \"user_account\": \"u\", \"client_name\": \"\","
                              " \"client_number\": \"89994445566\", \"duration\": 7, \"recording\": \"") +
               Server->Https() + QStringLiteral("/rec/77.mp3\"}]}");
    }
    // The services asked, in order: "Z" for Zadarma, "V" for VirIzorir.
    QString ServicesAsked() const
    {
        // Zadarma is recognised by the beginning of the target, VirIzorir by the exact target.
        // Anything else, such as a fetched recording, becomes "?" and makes a comparison with "Z",
        // "V" or "ZV" fail.
        QString result;
        for (const GatewayRequest &r : Server->Requests()) {
            const QChar kind = r.Target.startsWith(QStringLiteral("/v1/")) ? u'Z'
                               : r.Target == QStringLiteral("/api/v1") ? u'V'
                                                                        : u'?';
            // Repeated requests to one service collapse into one letter: two statistics requests
            // followed by "/api/v1" give "ZV". Going back to the first service would still show,
            // as "ZVZ".
            if (!result.endsWith(kind))
                result += kind;
        }
        return result;
    }
    // Runs the command inside one transaction and gathers the errors it reports by callback.
    // Without AServer the command gets a null pointer and works without a store lock.
    TPhoneNewCallsResult Run(IDBServerProcessor *AServer = nullptr)
    {
        db.BeginTransaction(etpNormal);
        const TPhoneNewCallsResult result =
            RunPhoneNewCalls(PhoneCalls(), AServer, [this](std::exception_ptr AError) {
                // The text of an exception_ptr can be read only by throwing it again. An error not
                // derived from std::exception would pass this handler and leave the callback.
                try {
                    std::rethrow_exception(AError);
                } catch (const std::exception &E) {
                    Errors << QString::fromUtf8(E.what());
                }
            });
        db.EndTransaction();
        return result;
    }

    static GatewayStandIn *Server;
    MessagingDataBase db;
    // Adds up over all runs within one test, so an empty list at the end speaks for each of them.
    QStringList Errors;
};
GatewayStandIn *PhoneNewCallsTest::Server = nullptr;

} // namespace

TEST_F(PhoneNewCallsTest, TheServiceValueChoosesWhomToAsk)
{
    // An empty value means VirIzorir alone. With both services named, Zadarma is asked first
    // whichever way round the value lists them.
    const QList<QPair<QString, QString>> cases{{QString(), QStringLiteral("V")},
                                               {QStringLiteral("VirIzorir"), QStringLiteral("V")},
                                               {QStringLiteral("Zadarma"), QStringLiteral("Z")},
                                               {QStringLiteral("VirIzorir,Zadarma"), QStringLiteral("ZV")},
                                               {QStringLiteral("Zadarma,VirIzorir"), QStringLiteral("ZV")}};
    for (const auto &[value, asked] : cases) {
        SCOPED_TRACE(value.toStdString());
        // The database is not emptied between the cases, only the request list. The five runs
        // therefore offer the same two calls repeatedly, and the final count of 2 shows that a
        // known call is not stored again.
        Server->ClearRequests();
        Set("70", value);
        Run();
        EXPECT_EQ(ServicesAsked(), asked);
    }
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();
    // Both services' calls, each once.
    EXPECT_EQ(PhoneCalls()->RecordCount(), 2);
}

TEST_F(PhoneNewCallsTest, OneServiceFailingDoesNotStopTheOther)
{
    Set("70", QStringLiteral("Zadarma,VirIzorir"));
    // Without the secret Zadarma fails before sending anything, which is why only "V" appears
    // among the services asked. The single call added is the one from VirIzorir.
    Set("72", QString());
    const TPhoneNewCallsResult result = Run();
    EXPECT_EQ(Errors, QStringList{QStringLiteral("Задайте настройки интеграции с сервисом")});
    EXPECT_EQ(result.Added.size(), 1);
    EXPECT_EQ(ServicesAsked(), QStringLiteral("V"));
}

TEST_F(PhoneNewCallsTest, LockHeldElsewhereImportsNothing)
{
    // The refusal has to come before any work: one message box, no request and no stored call.
    PncServer server;
    server.HeldElsewhere = true;
    MessageBoxRecorder boxes;
    const TPhoneNewCallsResult result = Run(&server);
    EXPECT_TRUE(result.LockRefused);
    ASSERT_EQ(boxes.Texts.size(), 1);
    EXPECT_EQ(boxes.Captions, QStringList{QStringLiteral("Получение новых звонков")});
    EXPECT_TRUE(boxes.Texts.value(0).startsWith(
        QStringLiteral("В данный момент другой пользователь уже вызвал команду получения списка звонков.")));
    EXPECT_TRUE(Server->Requests().isEmpty());
    EXPECT_EQ(PhoneCalls()->RecordCount(), 0);
    // Comparing the complete list also shows that a lock which was refused is neither renewed nor
    // released; releasing it would take it from its holder.
    EXPECT_EQ(server.Calls, QStringList{QStringLiteral("Lock GetPhoneCalls 300 0")});
}

TEST_F(PhoneNewCallsTest, ALostLockStopsTheImportAndSaysSo)
{
    PncServer server;
    // LockServer still succeeds, since HeldElsewhere stays false; the first ping then returns
    // false. The result must tell this apart from a refusal, hence Stopped without LockRefused.
    server.LockLost = true;
    MessageBoxRecorder boxes;
    const TPhoneNewCallsResult result = Run(&server);
    EXPECT_TRUE(result.Stopped);
    EXPECT_FALSE(result.LockRefused);
    ASSERT_EQ(boxes.Texts.size(), 1);
    EXPECT_TRUE(boxes.Texts.value(0).startsWith(QStringLiteral("Получение звонков прервано")));
    // The release is still called after the loss, so the stopped path ends the same way as the
    // normal one.
    EXPECT_EQ(server.Calls.last(), QStringLiteral("Unlock GetPhoneCalls"));
}

TEST_F(PhoneNewCallsTest, TheLockIsHeldRenewedAndReleased)
{
    PncServer server;
    Run(&server);
    // Lock, at least one ping and unlock make three entries. The number of pings is left open, and
    // the ASSERT keeps first() and last() from being called on an empty list.
    ASSERT_GE(server.Calls.size(), 3);
    EXPECT_EQ(server.Calls.first(), QStringLiteral("Lock GetPhoneCalls 300 0"));
    EXPECT_TRUE(server.Calls.contains(QStringLiteral("Ping GetPhoneCalls")));
    EXPECT_EQ(server.Calls.last(), QStringLiteral("Unlock GetPhoneCalls"));
    // With key "70" unset only VirIzorir is asked, and its page holds a single call.
    EXPECT_EQ(PhoneCalls()->RecordCount(), 1);
}

TEST_F(PhoneNewCallsTest, RecordingsWaitUnlessAskedForAtOnce)
{
    // Looks at the server's current request list at each call, so the same lambda serves before
    // and after the download.
    const auto recordingAsked = [&] {
        for (const GatewayRequest &r : Server->Requests())
            if (r.Target.startsWith(QStringLiteral("/rec/")))
                return true;
        return false;
    };
    // The recording is 100 one-byte characters, which is why the file is expected to have exactly
    // 100 bytes.
    Server->SetReplies({GatewayStandIn::Reply(QStringLiteral("/api/v1"), VirIzorirPage()),
                        GatewayStandIn::Reply(QStringLiteral("/rec/"), QString(100, u'R'))});
    // With "0" the import stores the call but leaves its recording on the service.
    Set("76", QStringLiteral("0"));
    Run();
    EXPECT_FALSE(recordingAsked());
    TPhoneCallsTable *calls = PhoneCalls();
    // The file name and the download both concern the table's current record, so the call has to
    // be located first.
    ASSERT_TRUE(calls->Locate1(calls->DBCallID(), TVariant(QStringLiteral("77"))));
    const QString file = calls->CurrentPhoneCallFileName();
    EXPECT_FALSE(QFileInfo::exists(file));

    // The player's first click fetches it.
    EXPECT_TRUE(DownloadCurrentPhoneCall(calls));
    EXPECT_TRUE(recordingAsked());
    EXPECT_EQ(QFileInfo(file).size(), 100);
    // Once there it is never fetched again.
    Server->ClearRequests();
    EXPECT_TRUE(DownloadCurrentPhoneCall(calls));
    EXPECT_TRUE(Server->Requests().isEmpty());
}

TEST_F(PhoneNewCallsTest, RecordingsAtOnceAndShortRepliesCountAsMissing)
{
    // "not found" is 9 bytes long and arrives as an ordinary reply, so its length is what marks it
    // as no recording. The 64 bytes further down are accepted; the limit lies somewhere between
    // the two.
    Server->SetReplies({GatewayStandIn::Reply(QStringLiteral("/api/v1"), VirIzorirPage()),
                        GatewayStandIn::Reply(QStringLiteral("/rec/"), QStringLiteral("not found"))});
    Set("76", QStringLiteral("1"));
    const TPhoneNewCallsResult result = Run();
    EXPECT_EQ(result.Downloaded, 0);
    TPhoneCallsTable *calls = PhoneCalls();
    ASSERT_TRUE(calls->Locate1(calls->DBCallID(), TVariant(QStringLiteral("77"))));
    EXPECT_FALSE(QFileInfo::exists(calls->CurrentPhoneCallFileName()));
    // A count of 0 downloads could also mean that nothing was tried; finding the request proves
    // that the recording was asked for and its reply turned down.
    bool asked = false;
    for (const GatewayRequest &r : Server->Requests())
        asked = asked || r.Target == QStringLiteral("/rec/77.mp3");
    EXPECT_TRUE(asked);

    Server->SetReplies({GatewayStandIn::Reply(QStringLiteral("/rec/"), QString(64, u'R'))});
    Server->ClearRequests();
    Set("70", QStringLiteral("Zadarma")); // nothing new to import
    // With its key emptied Zadarma gives no calls, so the one download counted next belongs to the
    // call stored by the first run. Missing recordings are thus tried again even when a run adds
    // nothing.
    Set("71", QString());
    EXPECT_EQ(Run().Downloaded, 1);
    // The second run may have moved the current record, so the call is located again before its
    // file is checked.
    ASSERT_TRUE(calls->Locate1(calls->DBCallID(), TVariant(QStringLiteral("77"))));
    EXPECT_EQ(QFileInfo(calls->CurrentPhoneCallFileName()).size(), 64);
}

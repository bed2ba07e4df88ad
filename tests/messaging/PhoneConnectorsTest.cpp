// The telephony connectors against the stand-in of Zadarma and VirIzorir,
// and the calls table they fill.
#include "GatewayStandIn.h"
#include "MessagingFixture.h"
#include "engine/fields/unTlmStringFields.h"
#include "messaging/phone/unPhoneCallsTable.h"
#include "messaging/phone/unPhoneConnectors.h"

#include <gtest/gtest.h>

namespace
{

// Runs both telephony connectors against a local server and checks the requests they send and the
// records they make of the replies. One server serves the whole suite, while the database and the
// connectors are new for each test, so SetUp has to wipe the server's requests and replies and
// fill in the connectors' keys. A test sets the replies first, then calls a connector, then looks
// at the recorded requests and the calls table. The tests after the fixture's own check the
// converters and the grouping of calls without the server.
class PhoneConnectorsTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { Server = new GatewayStandIn; }
    static void TearDownTestSuite()
    {
        delete Server;
        Server = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(Server->Ready());
        // Without this the requests of the previous test would be counted in this one, and its
        // replies would still be given.
        Server->ClearRequests();
        Server->SetReplies({});
        zadarma.FKey = QStringLiteral("KEY123");
        zadarma.FSecret = QStringLiteral("SECRET456");
        virIzorir.FAccount = Server->Account();
        virIzorir.FLogin = QStringLiteral("me@hotel.ru");
        virIzorir.FAPIKey = QStringLiteral("VKEY");
    }
    TPhoneCallsTable *Calls() { return PhoneCalls(); }
    // The call of a service identifier: field values by name.
    QString Value(const QString &ACallID, TTlmField *AField)
    {
        // Any field comes back as text, so numbers are compared with strings such as "65". Fields
        // whose type matters are read from the located record instead.
        return Calls()->Lookup1(Calls()->DBCallID(), TVariant(ACallID), AField).ToText();
    }

    static GatewayStandIn *Server;
    // gtest builds a new fixture object for each test; the record counts after the imports rely on
    // starting from a new database.
    MessagingDataBase db;
    TZadarmaConnector zadarma;
    TVirIzorirConnector virIzorir;
};
GatewayStandIn *PhoneConnectorsTest::Server = nullptr;

// Wraps call items in the answer the statistics requests get. With another status than "success"
// it plays a statistic the service refuses.
QString ZadarmaStats(const QString &AItems, const QString &AStatus = QStringLiteral("success"))
{
    return QStringLiteral("<?xml version=\"1.0\"?>\n<answer><status>") + AStatus +
           QStringLiteral("</status><start>2024-03-01 00:00:00</start><stats>") + AItems +
           QStringLiteral("</stats></answer>");
}

} // namespace

TEST_F(PhoneConnectorsTest, ZadarmaCallbackIsSignedAsTheServiceDocuments)
{
    zadarma.FCallFrom = QStringLiteral("+79991234567");
    Server->SetReplies({GatewayStandIn::Reply(QStringLiteral("/v1/request/callback/"),
                                              QStringLiteral("<answer><status>success</status></answer>"))});
    // The brackets, spaces and dashes are dropped before sending, giving +79997654321.
    zadarma.Call(QStringLiteral("+7 (999) 765-43-21"));
    const QList<GatewayRequest> requests = Server->Requests();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].Method, QStringLiteral("GET"));
    // The parameters stand in alphabetical order. The plus is sent as %2B, since a bare plus in a
    // query can be read as a space.
    EXPECT_EQ(requests[0].Target,
              QStringLiteral("/v1/request/callback/?format=xml&from=%2B79991234567&to=%2B79997654321"));
    // The key goes in plain form before the colon and the signature after it. The signature fits
    // this query and this secret, so changing the numbers or the keys of the test requires a new
    // expected value.
    EXPECT_EQ(requests[0].Header(QStringLiteral("Authorization")),
              QStringLiteral("KEY123:ZDYwYWU1NGM1OTdlM2VhMjFjNDkwODEzMTM0NGVkN2JkYmYxNGZhNg=="));
}

TEST_F(PhoneConnectorsTest, MissingKeysStopBeforeAnyRequest)
{
    TZadarmaConnector noKeys;
    // The secret is left unset: a key alone is not enough.
    noKeys.FKey = QStringLiteral("K");
    EXPECT_THROW(noKeys.Call(QStringLiteral("+79991234567")), Exception);
    TVirIzorirConnector noHost;
    // Login and API key are given here, so it is the unset account that stops the call.
    noHost.FLogin = QStringLiteral("a");
    noHost.FAPIKey = QStringLiteral("b");
    // Caught by hand because the text of the message is checked. FAIL returns from the test when
    // nothing was thrown.
    try {
        noHost.ListCalls(Calls(), 0);
        FAIL();
    } catch (const Exception &E) {
        EXPECT_EQ(E.Message(), QStringLiteral("Задайте настройки интеграции с сервисом звонков в разделе Звонки"));
    }
    // Covers both connectors above: neither got as far as sending.
    EXPECT_TRUE(Server->Requests().isEmpty());
}

TEST_F(PhoneConnectorsTest, VirIzorirCallSendsTheNumberUnchanged)
{
    Server->SetReplies({GatewayStandIn::Reply(QStringLiteral("/api/v1"), QStringLiteral("{}"))});
    // Unlike the other connector, this one neither strips the spaces nor replaces the 8, and a
    // number this short is passed on too.
    virIzorir.Call(QStringLiteral("8 999 123"));
    const QList<GatewayRequest> requests = Server->Requests();
    ASSERT_EQ(requests.size(), 1);
    // The body is compared byte for byte, so the order of the keys and the spaces after colons and
    // commas count.
    EXPECT_EQ(requests[0].Body, QByteArray("{\"user_name\": \"me@hotel.ru\", \"api_key\": \"VKEY\", "
                                           "\"action\": \"calls.make_call\", \"to\": \"8 999 123\"}"));
    EXPECT_EQ(requests[0].Header(QStringLiteral("Accept")), QStringLiteral("text/javascript"));
}

TEST_F(PhoneConnectorsTest, ZadarmaImportReadsThreeStatisticsAndTheRecordings)
{
    // The first item is complete. The second has an unreadable date, a "0" for the number and a
    // duration that is no number, to show that such a call is still stored.
    const QString outgoing = ZadarmaStats(
        QStringLiteral("<item><id>1001</id><callstart>2024-03-02 10:11:12</callstart><from>79990000001</from>"
                       "<to>79991112233</to><disposition>answered</disposition><billseconds>65</billseconds></item>"
                       "<item><id>1002</id><callstart>garbage</callstart><from>79990000001</from><to>0</to>"
                       "<disposition>busy</disposition><billseconds>x</billseconds></item>"));
    // The disposition is in capitals here and in small letters above; both must count as answered.
    const QString incoming = ZadarmaStats(
        QStringLiteral("<item><id>2001</id><callstart>2024-03-03 09:00:00</callstart><from>79994445566</from>"
                       "<to>79990000001</to><disposition>ANSWERED</disposition><billseconds>5</billseconds></item>"));
    // The third statistic fails as a whole. The calls of the other two must be imported
    // regardless.
    const QString pbx = ZadarmaStats(QString(), QStringLiteral("error"));
    // A reply is chosen by part of the target, as the real targets carry a longer query.
    // "/v1/statistics/" also fits the two targets named before it and therefore stands after them;
    // in the same way the recording of 1001 precedes the general 404.
    Server->SetReplies({GatewayStandIn::Reply(QStringLiteral("/v1/statistics/incoming-calls/"), incoming),
                        GatewayStandIn::Reply(QStringLiteral("/v1/statistics/pbx/"), pbx),
                        GatewayStandIn::Reply(QStringLiteral("/v1/statistics/"), outgoing),
                        GatewayStandIn::Reply(QStringLiteral("/v1/pbx/record/request/?call_id=1001"),
                                              QStringLiteral("<answer><status>success</status>"
                                                             "<link>https://rec.example/1001.mp3</link></answer>")),
                        GatewayStandIn::Reply(QStringLiteral("/v1/pbx/record/request/"), {}, 404)});
    const TIDs added = zadarma.ListCalls(Calls(), EncodeDate(2024, 3, 1));
    // Two outgoing calls and one incoming; the refused statistic gives none.
    EXPECT_EQ(added.size(), 3);
    QStringList targets;
    for (const GatewayRequest &r : Server->Requests())
        targets << r.Target;
    // Outgoing calls are asked for first, then incoming, then pbx, each from the same start. The
    // space and the colons of the time are percent-encoded.
    EXPECT_EQ(targets.mid(0, 3),
              (QStringList{QStringLiteral("/v1/statistics/?format=xml&start=2024-03-01%2000%3A00%3A00"),
                           QStringLiteral("/v1/statistics/incoming-calls/?format=xml&start=2024-03-01%2000%3A00%3A00"),
                           QStringLiteral("/v1/statistics/pbx/?format=xml&start=2024-03-01%2000%3A00%3A00")}));
    // Three statistics and one recording request for each of the three added calls. The 404 for
    // two of them does not break the import.
    EXPECT_EQ(targets.size(), 6);
    EXPECT_EQ(targets[3], QStringLiteral("/v1/pbx/record/request/?call_id=1001&format=xml&lifetime=5184000"));

    // For an outgoing call the other party is in "to" and the own account in "from". Both get a
    // plus in front.
    EXPECT_EQ(Value(QStringLiteral("1001"), Calls()->Phone()), QStringLiteral("+79991112233"));
    EXPECT_EQ(Value(QStringLiteral("1001"), Calls()->UserAccount()), QStringLiteral("+79990000001"));
    EXPECT_EQ(Value(QStringLiteral("1001"), Calls()->Duration()), QStringLiteral("65"));
    EXPECT_EQ(Value(QStringLiteral("1001"), Calls()->URL()), QStringLiteral("https://rec.example/1001.mp3"));
    // Locate1 makes the record current and the lines below read from it. The assertion keeps them
    // from reading some other call when it is not found.
    ASSERT_TRUE(Calls()->Locate1(Calls()->DBCallID(), TVariant(QStringLiteral("1001"))));
    EXPECT_TRUE(Calls()->Answered()->Value());
    EXPECT_FALSE(Calls()->Incoming()->Value());
    // The service's text is taken as local time, hence ValueLocal here.
    EXPECT_DOUBLE_EQ(Calls()->DateTime()->ValueLocal(), EncodeDate(2024, 3, 2) + EncodeTime(10, 11, 12));
    // "to" = "0": no number; a callstart that is no date: no date, the call kept.
    ASSERT_TRUE(Calls()->Locate1(Calls()->DBCallID(), TVariant(QStringLiteral("1002"))));
    EXPECT_TRUE(Calls()->Phone()->Value().isEmpty());
    EXPECT_TRUE(Calls()->DateTime()->Date()->IsNull());
    EXPECT_FALSE(Calls()->Answered()->Value());
    // The duration "x" becomes 0.
    EXPECT_EQ(Calls()->Duration()->Value(), 0);
    ASSERT_TRUE(Calls()->Locate1(Calls()->DBCallID(), TVariant(QStringLiteral("2001"))));
    EXPECT_TRUE(Calls()->Incoming()->Value());
    EXPECT_TRUE(Calls()->Answered()->Value());
    // For an incoming call the roles are swapped: "from" is the other party and "to" the own
    // account.
    EXPECT_EQ(Calls()->Phone()->Value(), QStringLiteral("+79994445566"));
    EXPECT_EQ(Calls()->UserAccount()->Value(), QStringLiteral("+79990000001"));

    // The same period again adds nothing.
    EXPECT_TRUE(zadarma.ListCalls(Calls(), EncodeDate(2024, 3, 1)).isEmpty());
    // The empty list above tells what was reported as added; the count shows that no duplicate was
    // stored either.
    EXPECT_EQ(Calls()->RecordCount(), 3);
}

TEST_F(PhoneConnectorsTest, VirIzorirImportPagesUntilNothingRemains)
{
    // "results_remains" is not 0, so a second request follows, from "results_next_offset", 100. Of
    // the four results the third lacks most of its fields and the fourth has an empty identifier.
    const QString page1 = QStringLiteral(
        "{\"results_next_offset\": 100, \"results_remains\": 1, \"results\": ["
        "{\"db_call_id\": \"77\", \"start_time\": 1709546400, \"direction\": \"0\", \"answered\": \"1\","
        " \"user_account\": \"+79990000001\", \"client_name\": \"Иван\", \"client_number\": \"89991234567\","
        " \"duration\": \"42\", \"recording\": \"https://rec/77\"},"
        "{\"db_call_id\": \"78\", \"start_time\": 1709546500, \"direction\": \"1\", \"answered\": \"0\","
        " \"user_account\": \"+79990000001\", \"client_name\": \"\", \"client_number\": \"+19991234567\","
        " \"duration\": \"zz\", \"recording\": \"\"},"
        "{\"db_call_id\": \"79\", \"direction\": \"1\"},"
        "{\"db_call_id\": \"\", \"start_time\": 1, \"direction\": \"1\", \"answered\": \"0\", \"user_account\": \"\","
        " \"client_name\": \"\", \"client_number\": \"\", \"duration\": 0, \"recording\": \"\"}]}");
    // The duration is a number here and a string on the first page; the call must be accepted in
    // either form.
    const QString page2 = QStringLiteral(
        "{\"results_next_offset\": 200, \"results_remains\": 0, \"results\": ["
        "{\"db_call_id\": \"80\", \"start_time\": 1709546600, \"direction\": \"0\", \"answered\": \"1\","
        " \"user_account\": \"u\", \"client_name\": \"\", \"client_number\": \"9991234567\","
        " \"duration\": 3, \"recording\": \"\"}]}");
    // Both pages come from the same path, so the replies are told apart by the offset in the
    // request's body.
    Server->SetReplies({GatewayStandIn::Reply(QStringLiteral("/api/v1"), page1, 200,
                                              QStringLiteral("\"from_offset\": 0,")),
                        GatewayStandIn::Reply(QStringLiteral("/api/v1"), page2, 200,
                                              QStringLiteral("\"from_offset\": 100,"))});
    const TIDs added = virIzorir.ListCalls(Calls(), EncodeDate(2024, 3, 1));
    // Calls 77, 78 and 80. Two of the five results are left out without stopping the import.
    EXPECT_EQ(added.size(), 3);
    const QList<GatewayRequest> requests = Server->Requests();
    ASSERT_EQ(requests.size(), 2); // "results_remains" 0 ends the loop
    // 1709251200 is midnight of 1 March 2024 in UTC: the date is turned into seconds without a
    // time zone shift.
    EXPECT_EQ(requests[0].Body,
              QByteArray("{\"user_name\": \"me@hotel.ru\", \"api_key\": \"VKEY\", \"action\": \"calls.list\", "
                         "\"from_date\": 1709251200, \"max_results\": 100, \"from_offset\": 0, \"supervised\": 1}"));
    // An 8 and ten digits becomes +7; a "+" number or ten digits stay.
    EXPECT_EQ(Value(QStringLiteral("77"), Calls()->Phone()), QStringLiteral("+79991234567"));
    EXPECT_EQ(Value(QStringLiteral("78"), Calls()->Phone()), QStringLiteral("+19991234567"));
    EXPECT_EQ(Value(QStringLiteral("80"), Calls()->Phone()), QStringLiteral("9991234567"));
    EXPECT_EQ(Value(QStringLiteral("77"), Calls()->SourceAbonentName()), QStringLiteral("Иван"));
    EXPECT_EQ(Value(QStringLiteral("77"), Calls()->URL()), QStringLiteral("https://rec/77"));
    ASSERT_TRUE(Calls()->Locate1(Calls()->DBCallID(), TVariant(QStringLiteral("77"))));
    // Direction "0" means incoming; call 78 has "1" and is outgoing.
    EXPECT_TRUE(Calls()->Incoming()->Value());
    EXPECT_TRUE(Calls()->Answered()->Value());
    EXPECT_EQ(Calls()->Duration()->Value(), 42);
    // Unix seconds count in UTC, so the stored value is compared and not the local one.
    EXPECT_DOUBLE_EQ(Calls()->DateTime()->Value(), UnixSecondsToDateTime(1709546400));
    ASSERT_TRUE(Calls()->Locate1(Calls()->DBCallID(), TVariant(QStringLiteral("78"))));
    EXPECT_FALSE(Calls()->Incoming()->Value());
    EXPECT_FALSE(Calls()->Answered()->Value());
    // The duration "zz" becomes 0 and the call stays.
    EXPECT_EQ(Calls()->Duration()->Value(), 0);
    // The malformed call is skipped.
    EXPECT_FALSE(Calls()->Locate1(Calls()->DBCallID(), TVariant(QStringLiteral("79"))));

    EXPECT_TRUE(virIzorir.ListCalls(Calls(), EncodeDate(2024, 3, 1)).isEmpty());
    EXPECT_EQ(Calls()->RecordCount(), 3);
}

TEST(PhoneConvertersTest, DatesAndNumbers)
{
    TDateTime value = 0;
    // 29 February exists in 2024 but not in 2023, so the same day is accepted here and refused
    // below: the calendar is checked, not just the format.
    EXPECT_TRUE(ParseZadarmaDateTime(QStringLiteral("2024-02-29 23:59:58"), value));
    EXPECT_DOUBLE_EQ(value, EncodeDate(2024, 2, 29) + EncodeTime(23, 59, 58));
    EXPECT_FALSE(ParseZadarmaDateTime(QStringLiteral("2023-02-29 10:00:00"), value));
    EXPECT_FALSE(ParseZadarmaDateTime(QString(), value));
    // One day after the start of 1970 is 24 * 3600 = 86400 seconds; the next line goes the
    // opposite way.
    EXPECT_EQ(DateTimeToUnixSeconds(EncodeDate(1970, 1, 2)), 86400);
    EXPECT_DOUBLE_EQ(UnixSecondsToDateTime(86400), EncodeDate(1970, 1, 2));
    EXPECT_EQ(NormalizeVirIzorirPhone(QStringLiteral("89991234567")), QStringLiteral("+79991234567"));
    EXPECT_EQ(NormalizeVirIzorirPhone(QStringLiteral("+79991234567")), QStringLiteral("+79991234567"));
    EXPECT_EQ(NormalizeVirIzorirPhone(QStringLiteral("9991234567")), QStringLiteral("9991234567"));
}

TEST(PhoneCallsTableTest, RepeatedCallsOfADayGroupUnderTheFirst)
{
    MessagingDataBase db;
    TPhoneCallsTable *calls = PhoneCalls();
    ASSERT_TRUE(calls);
    // Sets neither the service's identifier nor the direction. The calls are therefore outgoing,
    // which the title checked at the end shows.
    const auto add = [&](TDateTime AWhen, const QString &APhone) {
        return db.InTransaction([&] {
            return AddRecord(calls, [&] {
                calls->DateTime()->SetValueLocal(AWhen);
                calls->Phone()->SetValue(APhone);
                calls->Answered()->SetValue(true);
            });
        });
    };
    const TDateTime day = EncodeDate(2024, 3, 5);
    // The later call is added first, so the parent has to be found by time and not by the order of
    // adding.
    const TID second = add(day + EncodeTime(15, 0), QStringLiteral("+79991234567"));
    // The same number with spaces and dashes; it must fall into one group with the plain form.
    const TID first = add(day + EncodeTime(9, 0), QStringLiteral("+7 999 123-45-67"));
    // The same number on another day, and below another number on the same day: each differs from
    // the group in one respect and must stay without a parent.
    const TID nextDay = add(day + 1 + EncodeTime(8, 0), QStringLiteral("+79991234567"));
    const TID other = add(day + EncodeTime(16, 0), QStringLiteral("+79990000000"));
    db.BeginTransaction(etpNormal);
    calls->BuildParents(day, day + 1);
    db.EndTransaction();
    const auto parent = [&](const TID &AID) { return calls->Lookup(AID, calls->ParentCall()).ToText(); };
    // The 15:00 call points to the 09:00 one. The head of the group has no parent itself.
    EXPECT_EQ(parent(second), first);
    EXPECT_TRUE(parent(first).isEmpty());
    EXPECT_TRUE(parent(nextDay).isEmpty());
    EXPECT_TRUE(parent(other).isEmpty());
    ASSERT_TRUE(calls->Locate(first));
    EXPECT_EQ(calls->Service()->Value(), 1);
    EXPECT_TRUE(calls->FullName()->Value().startsWith(QStringLiteral("Исходящий 05.03.2024")))
        << calls->FullName()->Value().toStdString();
}

// The SMS and WhatsApp gateway threads against the stand-in of the outside
// services: what arrives is compared byte for byte with what each gateway
// documents, and the replies map to the recipient's status and journal.
#include "GatewayStandIn.h"
#include "messaging/gateways/unGatewayConnectors.h"
#include "messaging/gateways/unGatewayRequests.h"
#include "messaging/gateways/unSMSGatewayThreads.h"
#include "messaging/phone/unPhoneConnectors.h"

#include <QHash>

#include <gtest/gtest.h>

#include <limits>

namespace
{

// Written with punctuation so that the tests show what each gateway makes of it: most get the bare
// digits 79991234567, Zadarma keeps the plus as %2B, and VirIzorir receives the text unchanged.
const QString kPhone = QStringLiteral("+7 (999) 123-45-67");

// The server is shared by the suite, while the journal belongs to the single test. Send builds a
// gateway thread from a service name and a set of settings; the tests then read the server's
// requests and the journal.
class SMSGatewaysTest : public ::testing::Test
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
        Server->ClearRequests();
        // Replies set by an earlier test would otherwise go on answering in this one.
        Server->SetReplies({});
    }
    // The lambda holds its own copy of the hash, so it stays usable after the argument is gone. A
    // missing key reads as an empty string, the same as a setting that was never filled in.
    static TGeneralValueGetter Values(const QHash<QString, QString> &AValues)
    {
        return [AValues](const QString &AKey) { return AValues.value(AKey); };
    }
    // Sends one message through the thread of the service; the status.
    int Send(const QString &AService, const QHash<QString, QString> &AValues, const QString &AContact,
             const QString &AText)
    {
        auto thread = CreateSMSGatewayThread(AService, &Journal, Values(AValues));
        // The task's ID reaches the service in some requests: IQSMS sends it as "clientId".
        thread->SetTask(QStringLiteral("T42"));
        // Calls the sending method directly on the test's own thread, so requests and journal
        // lines are complete when it returns.
        return thread->SendMessage(AContact, QStringLiteral("тема"), {}, AText);
    }
    // Gives an empty string for an empty journal, since last() must not be called on an empty
    // list.
    QString LastJournalLine() const
    {
        const QStringList lines = Journal.Lines();
        return lines.isEmpty() ? QString() : lines.last();
    }

    static GatewayStandIn *Server;
    TMessagingJournal Journal;
};
GatewayStandIn *SMSGatewaysTest::Server = nullptr;

// Settings for all the gateways at once, so a test need only name the service. Some values hold
// characters that need escaping: the "<" in the password for XML and the space in the profile for
// a URL. Key "50" is absent because it comes from the running server, which does not exist yet
// when this constant is built.
const QHash<QString, QString> kAllKeys{
    {QStringLiteral("55"), QStringLiteral("0")},      {QStringLiteral("56"), QStringLiteral("Hotel")},
    {QStringLiteral("57"), QStringLiteral("login")},  {QStringLiteral("58"), QStringLiteral("pa<ss")},
    {QStringLiteral("60"), QStringLiteral("P1KEY")},  {QStringLiteral("66"), QStringLiteral("1")},
    {QStringLiteral("67"), QStringLiteral("Hotel")},  {QStringLiteral("53"), QStringLiteral("APIID")},
    {QStringLiteral("68"), QStringLiteral("iqlogin")}, {QStringLiteral("69"), QStringLiteral("iqpass")},
    {QStringLiteral("78"), QStringLiteral("Sender")}, {QStringLiteral("79"), QStringLiteral("WTOKEN")},
    {QStringLiteral("80"), QStringLiteral("prof 1")}, {QStringLiteral("104"), QStringLiteral("1101")},
    {QStringLiteral("105"), QStringLiteral("GTOKEN")}, {QStringLiteral("51"), QStringLiteral("me@hotel.ru")},
    {QStringLiteral("52"), QStringLiteral("VKEY")},   {QStringLiteral("73"), QStringLiteral("KEY123")},
    {QStringLiteral("74"), QStringLiteral("SECRET456")},
};

} // namespace

TEST(GatewayJSONTest, EscapesAndQuotes)
{
    // The two functions differ for a missing text: one writes the JSON word null, the other an
    // empty pair of quotes. The gateway bodies below that contain "text": null show the first
    // form.
    EXPECT_EQ(EscapeJSONString(QString()), QStringLiteral("null"));
    EXPECT_EQ(EscapeJSONString(QStringLiteral("a\"b/c\\d\b\t\n\f\r")),
              QStringLiteral("\"a\\\"b\\/c\\\\d\\b\\t\\n\\f\\r\""));
    // Every other control character as \u00XX: a raw one makes the body invalid JSON.
    EXPECT_EQ(EscapeJSONString(QStringLiteral("x") + QChar(1) + QChar(0x1f) + QStringLiteral("Ж")),
              QStringLiteral("\"x\\u0001\\u001fЖ\""));
    EXPECT_EQ(QuoteJSONString(QStringLiteral("a\"b")), QStringLiteral("\"a\\\"b\""));
    EXPECT_EQ(QuoteJSONString(QString()), QStringLiteral("\"\""));
    // Brackets, spaces, dashes and the plus all go, leaving 11 digits.
    EXPECT_EQ(PhoneDigits(kPhone), QStringLiteral("79991234567"));
}

// Found by fuzzing the telephony replies: a number beyond a 64-bit integer
// (7.8e95) was converted all the same, which is undefined and read back as
// the smallest integer. Such numbers take the default, and texts show them
// as numbers, not as a wrapped integer.
TEST(GatewayJSONTest, NumbersOutOfTheIntegerRangeAreRefused)
{
    QJsonObject object;
    // The edge value is 2^63, one more than the largest 64-bit integer. The max value is 2^63 -
    // 1024, the largest double below that limit, so it converts exactly. The min value is -2^63,
    // which still fits.
    ASSERT_TRUE(ParseJSONObject(
        QStringLiteral("{\"huge\": 7.8e95, \"low\": -7.8e95, \"edge\": 9223372036854775808, "
                       "\"max\": 9223372036854774784, \"min\": -9223372036854775808, "
                       "\"cut\": 42.9, \"text\": \"99999999999999999999\", \"small\": \" 12 \"}"),
        object));
    // The default of -5 occurs in none of the inputs, so getting it back proves that the value was
    // refused and not converted. A fraction is cut, 42.9 to 42; digits inside a string are read
    // after trimming, but 20 nines are beyond the range and take the default.
    const struct {
        const char *Name;
        qint64 Expected;
    } cases[] = {
        {"huge", -5},
        {"low", -5},
        {"edge", -5},
        {"max", 9223372036854774784LL},
        {"min", std::numeric_limits<qint64>::min()},
        {"cut", 42},
        {"text", -5},
        {"small", 12},
        {"absent", -5},
    };
    for (const auto &c : cases)
        EXPECT_EQ(GetJSONInteger(object, QString::fromLatin1(c.Name), -5), c.Expected) << c.Name;
    // As text, a number beyond the integers keeps its exponent, while a whole number within the
    // range is written out in full.
    EXPECT_EQ(GetJSONString(object, QStringLiteral("huge")), QStringLiteral("7.8e+95"));
    EXPECT_EQ(GetJSONString(object, QStringLiteral("max")), QStringLiteral("9223372036854774784"));
}

TEST(GatewayJSONTest, SMSRUStatusTexts)
{
    EXPECT_EQ(SMSRUStatusText(207),
              QStringLiteral("На этот номер нет маршрута для доставки сообщений (код ошибки: 207)"));
    EXPECT_EQ(SMSRUStatusText(-1), QStringLiteral("Сообщение не найдено (код ошибки: -1)"));
    // A code without a known text still yields a message with the number alone and no space in
    // front.
    EXPECT_EQ(SMSRUStatusText(999), QStringLiteral("(код ошибки: 999)"));
}

TEST_F(SMSGatewaysTest, EmptyContactFailsWithoutRequestOrLine)
{
    // The empty name is included because it chooses a gateway as well. An empty contact is refused
    // before the journal gets even its "-> " line, so neither a request nor a line is expected.
    for (const char *service : {"", "P1SMS", "P1SMS2", "SMSRU", "IQSMS", "wappi", "GreenApi", "VirIzorir", "Zadarma"}) {
        SCOPED_TRACE(service);
        EXPECT_EQ(Send(QString::fromLatin1(service), kAllKeys, QString(), QStringLiteral("text")), 2);
    }
    EXPECT_TRUE(Server->Requests().isEmpty());
    EXPECT_EQ(Journal.Count(), 0);
}

TEST_F(SMSGatewaysTest, ServiceValueChoosesTheThread)
{
    // Both an empty value and an unknown one such as "x" fall back to the P1SMS thread.
    const QList<QPair<QString, QString>> cases{
        {QString(), QStringLiteral("TP1SMSThread")},         {QStringLiteral("x"), QStringLiteral("TP1SMSThread")},
        {QStringLiteral("P1SMS"), QStringLiteral("TP1SMSThread")}, {QStringLiteral("P1SMS2"), QStringLiteral("TP1SMS2Thread")},
        {QStringLiteral("SMSRU"), QStringLiteral("TSMSRUThread")}, {QStringLiteral("IQSMS"), QStringLiteral("TIQSMSThread")},
        {QStringLiteral("wappi"), QStringLiteral("TWappiThread")}, {QStringLiteral("GreenApi"), QStringLiteral("TGreenApiThread")},
        {QStringLiteral("VirIzorir"), QStringLiteral("TVirIzorirSMSThread")},
        {QStringLiteral("Zadarma"), QStringLiteral("TZadarmaSMSThread")}};
    for (const auto &[service, className] : cases) {
        // No journal is needed, since these threads are only created and asked about themselves.
        auto thread = CreateSMSGatewayThread(service, nullptr, Values(kAllKeys));
        EXPECT_EQ(thread->ClassName(), className) << service.toStdString();
        // Starting both strings as "?" shows that the call overwrites them: the name is filled in
        // and the contact is really emptied, not left alone.
        QString name = QStringLiteral("?"), contact = QStringLiteral("?");
        thread->GetTestSendInfo(name, contact);
        EXPECT_EQ(name, QStringLiteral("Я"));
        EXPECT_TRUE(contact.isEmpty());
    }
}

// One request per gateway, compared byte for byte.
TEST_F(SMSGatewaysTest, RequestsAreTheDocumentedOnes)
{
    // Overrides replace single entries of kAllKeys. An empty Target or Body means that this part
    // is not compared for the case. Status 1 stands for sent and 2 for failed, and JournalTail is
    // the end expected of the last journal line.
    struct Case {
        const char *Name;
        QString Service;
        QHash<QString, QString> Overrides;
        QString Text;
        QJsonArray Replies;
        QString Scheme, Method, Target;
        QByteArray Body;
        int Status;
        QString JournalTail;
    };
    const QString xmlOk = QStringLiteral("<response><information>send</information></response>");
    // In the first case a Windows line break becomes a backslash followed by "n", and the XML
    // characters are escaped in both the text and the password. For SMS.RU the line break travels
    // as %0A and each Cyrillic letter as two percent-encoded bytes. An empty text is passed to
    // several JSON gateways to show that they send null.
    const QList<Case> cases{
        {"P1SMS letter", QStringLiteral("P1SMS"), {}, QStringLiteral("Привет\r\nмир & <друг>"),
         {GatewayStandIn::Reply(QStringLiteral("/letter/xml/"), xmlOk)}, QStringLiteral("http"),
         QStringLiteral("POST"), QStringLiteral("/letter/xml/"),
         QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\" ?><request><message type=\"sms\"><sender>Hotel"
                        "</sender><text>Привет\\nмир &amp; &lt;друг&gt;</text><abonent phone=\"79991234567\" "
                        "number_sms=\"1\"/></message><security><login value=\"login\" /><password "
                        "value=\"pa&lt;ss\" /></security></request>")
             .toUtf8(),
         1, QStringLiteral("  -  OK")},
        {"P1SMS digital, refused", QStringLiteral("P1SMS"), {{QStringLiteral("55"), QStringLiteral("1")}},
         QStringLiteral("t"),
         {GatewayStandIn::Reply(QStringLiteral("/digital/xml/"),
                                QStringLiteral("<response><error>Нет денег</error></response>"))},
         QStringLiteral("http"), QStringLiteral("POST"), QStringLiteral("/digital/xml/"), {}, 2,
         QStringLiteral("  -  Ошибка при обращении к сервису P1SMS: Нет денег")},
        {"P1SMS2 digital", QStringLiteral("P1SMS2"), {}, QString(),
         {GatewayStandIn::Reply(QStringLiteral("/apiSms/"), QStringLiteral("{\"status\": \"success\"}"))},
         QStringLiteral("https"), QStringLiteral("POST"), QStringLiteral("/apiSms/create?utm_ref_id=3b9d1e7c04f2a"),
         "{\"apiKey\": \"P1KEY\", \"sms\": [{\"channel\": \"digit\", \"text\": null, \"phone\": \"79991234567\"}]}",
         1, QStringLiteral("  -  OK")},
        {"P1SMS2 letter", QStringLiteral("P1SMS2"), {{QStringLiteral("66"), QStringLiteral("0")}},
         QStringLiteral("a\"b"),
         {GatewayStandIn::Reply(QStringLiteral("/apiSms/"), QStringLiteral("{\"status\": \"error\"}"))},
         QStringLiteral("https"), QStringLiteral("POST"), QStringLiteral("/apiSms/create?utm_ref_id=3b9d1e7c04f2a"),
         "{\"apiKey\": \"P1KEY\", \"sms\": [{\"channel\": \"char\", \"sender\": \"Hotel\", \"text\": \"a\\\"b\", "
         "\"phone\": \"79991234567\"}]}",
         2, QStringLiteral(": error")},
        {"SMSRU 207", QStringLiteral("SMSRU"), {}, QStringLiteral("Да\nнет"),
         {GatewayStandIn::Reply(QStringLiteral("/sms/send"),
                                QStringLiteral("{\"status\": \"ERROR\", \"status_code\": 207}"))},
         QStringLiteral("https"), QStringLiteral("GET"),
         QStringLiteral("/sms/send?api_id=APIID&to=79991234567&msg=%D0%94%D0%B0%0A%D0%BD%D0%B5%D1%82&json=1"
                        "&partner_id=418396"),
         {}, 2,
         QStringLiteral("  -  Ошибка при обращении к сервису SMS.RU: На этот номер нет маршрута для доставки "
                        "сообщений (код ошибки: 207)")},
        {"SMSRU unknown code", QStringLiteral("SMSRU"), {}, QStringLiteral("x"),
         {GatewayStandIn::Reply(QStringLiteral("/sms/send"),
                                QStringLiteral("{\"status\": \"ERROR\", \"status_code\": 777}"))},
         QStringLiteral("https"), QStringLiteral("GET"), {}, {}, 2,
         QStringLiteral("  -  Ошибка при обращении к сервису SMS.RU: (код ошибки: 777)")},
        {"IQSMS", QStringLiteral("IQSMS"), {}, QString(),
         {GatewayStandIn::Reply(QStringLiteral("/messages/v2/send.json"), QStringLiteral("{\"status\": \"ok\"}"))},
         QStringLiteral("https"), QStringLiteral("POST"), QStringLiteral("/messages/v2/send.json"),
         "{\"messages\": [{\"phone\": \"79991234567\", \"sender\": \"Sender\", \"clientId\": \"T42\", \"text\": "
         "null}], \"login\": \"iqlogin\",\"password\": \"iqpass\"}",
         1, QStringLiteral("  -  OK")},
        {"GREEN API", QStringLiteral("GreenApi"), {}, QString(),
         {GatewayStandIn::Reply(QStringLiteral("/waInstance1101/"), QStringLiteral("{\"idMessage\": \"M1\"}"))},
         QStringLiteral("https"), QStringLiteral("POST"), QStringLiteral("/waInstance1101/sendMessage/GTOKEN"),
         "{ \"message\": null, \"chatId\": \"79991234567@c.us\"}", 1, QStringLiteral("  -  OK")},
        {"VirIzorir", QStringLiteral("VirIzorir"), {}, QString(),
         {GatewayStandIn::Reply(QStringLiteral("/api/v1"), QStringLiteral("{\"result\": \"sms posted\"}"))},
         QStringLiteral("https"), QStringLiteral("POST"), QStringLiteral("/api/v1"),
         "{\"user_name\": \"me@hotel.ru\", \"api_key\": \"VKEY\", \"action\": \"calls.send_sms\", \"app_name\": "
         "\"brinmoor\", \"to\": \"+7 (999) 123-45-67\", \"text\": null}",
         1, QStringLiteral("  -  OK")},
        {"Zadarma", QStringLiteral("Zadarma"), {}, QStringLiteral("Hi"),
         {GatewayStandIn::Reply(QStringLiteral("/v1/sms/send/"),
                                QStringLiteral("<?xml version=\"1.0\"?><answer><status>success</status></answer>"))},
         QStringLiteral("https"), QStringLiteral("POST"),
         QStringLiteral("/v1/sms/send/?format=xml&message=Hi&number=%2B79991234567"), {}, 1,
         QStringLiteral("  -  OK")},
    };
    // Requests, journal and replies are all reset for each case; otherwise the check for exactly
    // one request and the look at the first journal line would also meet the cases before.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        Server->ClearRequests();
        Journal.Clear();
        Server->SetReplies(c.Replies);
        // A fresh copy each time keeps one case's overrides out of the next.
        QHash<QString, QString> values = kAllKeys;
        values.insert(QStringLiteral("50"), Server->Account());
        // Inserting replaces the value already there. Key "55" changed from "0" to "1" moves P1SMS
        // from "/letter/xml/" to "/digital/xml/"; key "66" changed from "1" to "0" turns the
        // P1SMS2 channel from "digit" into "char" and adds the sender.
        for (auto it = c.Overrides.cbegin(); it != c.Overrides.cend(); ++it)
            values.insert(it.key(), it.value());
        EXPECT_EQ(Send(c.Service, values, kPhone, c.Text), c.Status);
        const QList<GatewayRequest> requests = Server->Requests();
        // Must be an ASSERT, because the lines after it read the first request by index.
        ASSERT_EQ(requests.size(), 1);
        EXPECT_EQ(requests[0].Scheme, c.Scheme);
        EXPECT_EQ(requests[0].Method, c.Method);
        // The SMS.RU case with an unknown code leaves the target empty, as only its status and
        // journal text matter.
        if (!c.Target.isEmpty()) {
            EXPECT_EQ(requests[0].Target, c.Target);
        }
        if (!c.Body.isEmpty()) {
            EXPECT_EQ(requests[0].Body, c.Body);
        }
        // The head line shows the contact as it was passed in, with its punctuation, and not the
        // digits sent to the service.
        EXPECT_TRUE(Journal.Lines().value(0) == QStringLiteral("-> ") + kPhone);
        EXPECT_TRUE(LastJournalLine().endsWith(c.JournalTail)) << LastJournalLine().toStdString();
    }
}

TEST_F(SMSGatewaysTest, ZadarmaSMSIsSigned)
{
    Server->SetReplies({GatewayStandIn::Reply(QStringLiteral("/v1/sms/send/"),
                                              QStringLiteral("<answer><status>error</status></answer>"))});
    EXPECT_EQ(Send(QStringLiteral("Zadarma"), kAllKeys, kPhone, QStringLiteral("Hi")), 2);
    const QList<GatewayRequest> requests = Server->Requests();
    ASSERT_EQ(requests.size(), 1);
    // The expected signature comes from the connector itself, given the same key and secret. The
    // test thus fixes which path and which parameter string are signed; the parameters stand in
    // alphabetical order, already percent-encoded.
    TZadarmaConnector connector;
    connector.FKey = QStringLiteral("KEY123");
    connector.FSecret = QStringLiteral("SECRET456");
    const QString auth = connector.MakeAuthorization(QStringLiteral("/v1/sms/send/"),
                                                     QStringLiteral("format=xml&message=Hi&number=%2B79991234567"));
    EXPECT_EQ(requests[0].Header(QStringLiteral("Authorization")), auth);
    // The service gets the signature twice, in the header and again as the whole body, while the
    // message itself travels in the URL.
    EXPECT_EQ(requests[0].Body, (QStringLiteral("Authorization=") + auth).toUtf8());
    // Not sent: no "OK" line.
    EXPECT_EQ(Journal.Count(), 1);
}

TEST_F(SMSGatewaysTest, WappiChecksTheRecipientFirst)
{
    // Without WhatsApp: status 3, only the check, no line after the head.
    Server->SetReplies({GatewayStandIn::Reply(QStringLiteral("/api/sync/contact/check"),
                                              QStringLiteral("{\"status\": \"done\", \"on_whatsapp\": false}"))});
    // Status 3 keeps a number without WhatsApp apart from a failure, which is 2.
    EXPECT_EQ(Send(QStringLiteral("wappi"), kAllKeys, kPhone, QStringLiteral("x")), 3);
    QList<GatewayRequest> requests = Server->Requests();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].Method, QStringLiteral("GET"));
    // The check takes the digits alone, and the space in the profile becomes %20.
    EXPECT_EQ(requests[0].Target, QStringLiteral("/api/sync/contact/check?profile_id=prof%201&phone=79991234567"));
    EXPECT_EQ(requests[0].Header(QStringLiteral("Authorization")), QStringLiteral("WTOKEN"));
    // Comparing the complete journal shows that the head line is all there is: neither "OK" nor an
    // error follows.
    EXPECT_EQ(Journal.Lines(), QStringList{QStringLiteral("-> ") + kPhone});

    // With WhatsApp: the check, then the message.
    Server->ClearRequests();
    Server->SetReplies({GatewayStandIn::Reply(QStringLiteral("/api/sync/contact/check"),
                                              QStringLiteral("{\"status\": \"done\", \"on_whatsapp\": true}")),
                        GatewayStandIn::Reply(QStringLiteral("/api/sync/message/send"),
                                              QStringLiteral("{\"status\": \"done\"}"))});
    // The journal is not cleared between the two messages, so it now holds the head of the first,
    // a separator, and the lines of the second.
    EXPECT_EQ(Send(QStringLiteral("wappi"), kAllKeys, kPhone, QString()), 1);
    requests = Server->Requests();
    // The second request is read by index below. A single one would mean that the check passed but
    // no message went out.
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[1].Method, QStringLiteral("POST"));
    EXPECT_EQ(requests[1].Target, QStringLiteral("/api/sync/message/send?profile_id=prof%201"));
    EXPECT_EQ(requests[1].Body, QByteArray("{\"body\": null, \"recipient\": \"79991234567\"}"));
    EXPECT_EQ(requests[1].Header(QStringLiteral("Authorization")), QStringLiteral("WTOKEN"));
    EXPECT_EQ(requests[1].Header(QStringLiteral("Accept")), QStringLiteral("application/json"));
    EXPECT_TRUE(LastJournalLine().endsWith(QStringLiteral("  -  OK")));
    // The journal separates recipients by an empty line.
    EXPECT_EQ(Journal.Lines().value(1), QString());
}

TEST_F(SMSGatewaysTest, ErrorsBecomeJournalLines)
{
    // Unlike the overrides of the previous table, Values is the complete set of settings here, so
    // an empty hash means a gateway without any keys.
    struct Case {
        const char *Name;
        QString Service;
        QHash<QString, QString> Values;
        QJsonArray Replies;
        QString Line;
    };
    // The path "/" answers any request. The GREEN API case gets valid JSON without an "idMessage",
    // which counts as no answer at all. VirIzorir names the calls section because its keys are
    // those of the phone service. With wappi the HTTP 500 already meets the recipient check, so
    // the error quotes that address.
    const QList<Case> cases{
        {"IQSMS without keys", QStringLiteral("IQSMS"), {}, {}, QStringLiteral("Задайте настройки интеграции с сервисом")},
        {"VirIzorir without keys", QStringLiteral("VirIzorir"), {}, {},
         QStringLiteral("Задайте настройки интеграции с сервисом звонков в разделе Звонки")},
        {"GREEN API no idMessage", QStringLiteral("GreenApi"), kAllKeys,
         {GatewayStandIn::Reply(QStringLiteral("/"), QStringLiteral("{}"))}, QStringLiteral("Нет ответа от сервиса")},
        {"IQSMS refused", QStringLiteral("IQSMS"), kAllKeys,
         {GatewayStandIn::Reply(QStringLiteral("/"), QStringLiteral("{\"status\": \"error\"}"))},
         QStringLiteral("Ошибка при обращении к сервису 127.0.0.1: error")},
        {"wappi HTTP 500", QStringLiteral("wappi"), kAllKeys, {GatewayStandIn::Reply(QStringLiteral("/"), {}, 500)},
         QStringLiteral("Невозможно выполнить запрос к серверу ") + Server->Https() +
             QStringLiteral("/api/sync/contact/check?profile_id=prof%201&phone=79991234567\r\n\r\n")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        Journal.Clear();
        Server->ClearRequests();
        Server->SetReplies(c.Replies);
        EXPECT_EQ(Send(c.Service, c.Values, kPhone, QStringLiteral("x")), 2);
        // Looks for the text anywhere in the line, because some of the expected texts are only
        // part of the reported error.
        EXPECT_TRUE(LastJournalLine().contains(c.Line)) << LastJournalLine().toStdString();
        // The cases without replies are those without keys, and they must fail before anything is
        // sent.
        if (c.Replies.isEmpty()) {
            EXPECT_TRUE(Server->Requests().isEmpty());
        }
    }
}

TEST_F(SMSGatewaysTest, UnreachableGatewayNamesItsAddress)
{
    // GatewayHosts() gives access to addresses shared by all the tests, so the old one is kept and
    // put back at the end. The checks in between are EXPECTs, which let the test go on to that
    // line even when they fail.
    const QString saved = GatewayHosts().P1SMS2;
    // A free port has no listener, so the connection itself fails and no HTTP status is involved.
    GatewayHosts().P1SMS2 = QStringLiteral("https://127.0.0.1:%1").arg(StoreTest::FreePort());
    EXPECT_EQ(Send(QStringLiteral("P1SMS2"), kAllKeys, kPhone, QStringLiteral("x")), 2);
    // The message ends with the host address, without the path of the request.
    EXPECT_TRUE(LastJournalLine().endsWith(QStringLiteral("  -  Невозможно выполнить запрос к серверу ") +
                                           GatewayHosts().P1SMS2));
    GatewayHosts().P1SMS2 = saved;
}

// The reason quotes the reply's first line up to 200 characters, cut between
// characters: the recipient's status never keeps half of an emoji.
TEST(SMSGatewayReplies, TheUnexpectedReplysQuoteIsCutBetweenCharacters)
{
    // Three UTF-16 units: the first emoji takes one, the second a surrogate pair. This makes it
    // possible to put the limit between the emoji or inside the second.
    const QString star = QStringLiteral("\U00002B50\U0001F31F");
    const QString lead = QStringLiteral("Неожиданный ответ сервиса: ");
    // The limit counts UTF-16 units. With 199 letters the first emoji fills unit 200 and the
    // second is dropped whole. With 198 letters the cut would fall inside the pair, so it moves
    // back to 199 units. With 197 letters everything fits in exactly 200, and the second line of
    // the reply is left out without dots.
    const struct {
        QString Reply, Shown;
    } cases[] = {
        {QString(200, u'ж'), QString(200, u'ж')},
        {QString(201, u'ж'), QString(200, u'ж') + QStringLiteral("...")},
        {QString(199, u'ж') + star, QString(199, u'ж') + QStringLiteral("\U00002B50...")},
        {QString(198, u'ж') + star + "\n2", QString(198, u'ж') + QStringLiteral("\U00002B50...")},
        {QString(197, u'ж') + star + "\n2", QString(197, u'ж') + star},
    };
    for (const auto &c : cases)
        EXPECT_EQ(UnexpectedReplyText(c.Reply), lead + c.Shown) << c.Reply.size();
}

// A reply that is not the service's JSON (a web server's or proxy's page,
// with HTTP 200) says nothing was sent: a failure whose reason is the
// reply's first line, as the recipient's status keeps it.
TEST_F(SMSGatewaysTest, AReplyThatIsNotTheServicesAnswerIsAFailure)
{
    struct Case {
        const char *Name;
        QString Service;
        QString Path;
        QString Reply;
        QString Reason;
    };
    // Starts with an empty line and an indent, so the expected reason also shows that leading
    // blanks are skipped before the first line is taken.
    const QString page = QStringLiteral("\n  <!DOCTYPE html>\n<html><body>Сервис временно недоступен</body></html>");
    // An empty reply has a reason of its own, as there is nothing to quote. JSON that parses but
    // has no status is treated like a foreign page. SMS.RU puts its own prefix before the reason,
    // which the last case leaves out because only the end is compared.
    const QList<Case> cases{
        {"P1SMS2, a page", QStringLiteral("P1SMS2"), QStringLiteral("/apiSms/"), page,
         QStringLiteral("Неожиданный ответ сервиса: <!DOCTYPE html>")},
        {"P1SMS2, JSON without a status", QStringLiteral("P1SMS2"), QStringLiteral("/apiSms/"),
         QStringLiteral("{\"data\": []}"), QStringLiteral("Неожиданный ответ сервиса: {\"data\": []}")},
        {"P1SMS2, nothing", QStringLiteral("P1SMS2"), QStringLiteral("/apiSms/"), QString(),
         QStringLiteral("Нет ответа от сервиса")},
        {"SMS.RU, a page", QStringLiteral("SMSRU"), QStringLiteral("/sms/send"), page,
         QStringLiteral("Ошибка при обращении к сервису SMS.RU: Неожиданный ответ сервиса: <!DOCTYPE html>")},
        {"SMS.RU, plain text", QStringLiteral("SMSRU"), QStringLiteral("/sms/send"),
         QStringLiteral("100\nOK"), QStringLiteral("Неожиданный ответ сервиса: 100")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        Journal.Clear();
        Server->ClearRequests();
        Server->SetReplies({GatewayStandIn::Reply(c.Path, c.Reply)});
        // Built here and not through Send, because the status and the reason kept in the recipient
        // are checked, and these are filled in by Execute for recipients added beforehand.
        auto thread = CreateSMSGatewayThread(c.Service, &Journal, Values(kAllKeys));
        TRecipient recipient;
        recipient.Contact = kPhone;
        thread->AddRecipient(recipient);
        // Called directly, so it runs to its end on the test's thread and the results can be read
        // at once.
        thread->Execute();
        ASSERT_EQ(thread->Recipients().size(), 1);
        EXPECT_EQ(thread->Recipients()[0].SendStatus, 2);
        EXPECT_TRUE(thread->Recipients()[0].SendError.endsWith(c.Reason))
            << thread->Recipients()[0].SendError.toStdString();
        // The same reason has to reach both places, the stored recipient and the journal.
        EXPECT_TRUE(LastJournalLine().endsWith(c.Reason)) << LastJournalLine().toStdString();
        // Exactly one request: an unexpected answer is not followed by another attempt.
        EXPECT_EQ(Server->Requests().size(), 1);
    }
    // The service's own answer still counts as sent.
    Server->SetReplies({GatewayStandIn::Reply(QStringLiteral("/sms/send"),
                                              QStringLiteral("{\"status\": \"OK\", \"status_code\": 100}"))});
    EXPECT_EQ(Send(QStringLiteral("SMSRU"), kAllKeys, kPhone, QStringLiteral("x")), 1);
}

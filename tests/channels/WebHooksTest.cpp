// Web hooks: the module and its two tables, the encoding of macro values in
// the address and their escaping in the body by the content type, and the
// processor's calls to a receiver running as its own process: what arrives
// there, the history rows in rule order, failures recorded as such while the
// next rule still runs, nothing at all while the module is off.
#include "../model/SettingsFixture.h"
#include "MainThreadPauses.h"
#include "WebHookStandIn.h"
#include "base/process/cuApplicationSession.h"
#include "channels/unWebHooks.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/storage/unTlmAtomicSave.h"
#include "engine/tables/unTlmTableDescriptors.h"
#include "engine/tables/unTlmTableLocks.h"
#include "model/persons/unWebBookingTables.h"
#include "model/settings/unModuleDescriptors.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <QUrlQuery>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

namespace
{

// Database with the rules, history and confirmation code tables for one test. A test stores rules
// with Rule, raises the event with Fire or FireAndSend, and reads the outcome with Rows.
// FireAndSend waits for the sender, so its rows are complete; after a plain Fire the test has to
// wait by other means.
struct WebHooksDataBase : ModelDataBase {
    TWebHookRulesTable *rules = nullptr;
    TWebHooksTable *history = nullptr;
    TConfirmCodesTable *codes = nullptr;

    // The registrations run before Make, which gets the addresses of the global table variables;
    // those variables are read and cast only after it. With AModuleOn false the web hooks module
    // is left out of the list while the three tables are still named, and the history table then
    // stays inactive.
    explicit WebHooksDataBase(bool AModuleOn = true)
    {
        RegisterWebBookingTables();
        RegisterWebHooks();
        TIntegerDynArray modules{ModuleWebBooking};
        if (AModuleOn)
            modules << ModuleWebHooks;
        Make({&WebHookRulesTable, &WebHooksTable, &ConfirmCodesTable}, modules);
        // The trigger events get the same module list as the tables, so both agree on whether web
        // hooks are on.
        TriggerEvents().ModulesDefined(modules);
        rules = static_cast<TWebHookRulesTable *>(WebHookRulesTable);
        history = static_cast<TWebHooksTable *>(WebHooksTable);
        codes = static_cast<TConfirmCodesTable *>(ConfirmCodesTable);
        // A fixed machine name, so that the GET test can find it again in its history row.
        ApplicationSession()->SetMachineID(QStringLiteral("WS-7"));
    }
    // Stores one rule in a transaction of its own and returns its ID. The defaults make a GET
    // (method 0; a POST is 1) without content type or body, bound to the e-mail confirmation
    // event. Tests match rows and requests to rules by index, so the order of these calls matters.
    TID Rule(const QString &AURL, int AMethod = 0, const QString &AType = {},
             const QString &ABody = {}, int AEvent = TriggerEmailConfirmCode)
    {
        BeginTransaction(etpNormal);
        const TID id = AddRecord(rules, [&] {
            rules->Event()->SetValue(AEvent);
            rules->ProcessKind()->SetValue(0);
            rules->URL()->SetValue(AURL);
            rules->Method()->SetValue(AMethod);
            rules->PostContentType()->SetValue(AType);
            rules->PostContent()->SetValue(ABody);
        });
        EndTransaction();
        return id;
    }
    // A confirmation code whose code and e-mail are the macros {CODE} and
    // {EMAIL}; fires its event and answers the processors' count.
    int Fire(const QString &ACode, const QString &AEmail = QStringLiteral("guest@example.ru"))
    {
        // The code record and its event share one transaction. When the caller already holds one
        // open, this one is nested, and its EndTransaction does not yet let the calls go.
        BeginTransaction(etpNormal);
        const TID id = AddRecord(codes, [&] {
            codes->Code()->SetValue(ACode);
            codes->Email()->SetValue(AEmail);
        });
        TTriggerEventParams params;
        params.SetSource(codes, id);
        // The count covers the rules taken up by the event, whatever becomes of their calls: with
        // five rules of which four fail it is still 5, while a rule for another event is not
        // counted.
        const int result = ProcessTriggerEvent(tepkAutomatic, TriggerEmailConfirmCode, params);
        EndTransaction();
        return result;
    }
    // Fire, then the calls made and their rows written.
    int FireAndSend(const QString &ACode, const QString &AEmail = QStringLiteral("guest@example.ru"))
    {
        const int result = Fire(ACode, AEmail);
        // The calls are made outside Fire, so rows and requests are complete only after this wait.
        // It is an EXPECT because a fatal ASSERT returns without a value and would not compile in
        // a function that returns int.
        EXPECT_TRUE(TWebHookSender::Instance().WaitIdle(60000));
        return result;
    }
    // Copy of one history record, so that a test can compare rows by index after the table's lock
    // is gone.
    struct Row {
        int State;
        QString URL, Type, Content, Error, Status, Machine;
        int Method;
    };
    // Walks the whole history in the table's own order under a read lock, moving the table's
    // cursor to the end. An empty table gives an empty list, which lets a test poll this method
    // until enough rows are there.
    QList<Row> Rows()
    {
        QList<Row> rows;
        TTableReadLock lock(history);
        // The braces fill Row by position, so the values must keep the order of its members. Six
        // of them are strings, and two swapped ones would still compile.
        for (history->First(); !history->Eof(); history->Next())
            rows.append({history->State()->Value(), history->URL()->Value(),
                         history->PostContentType()->Value(), history->PostContent()->Value(),
                         history->Error()->Value(), history->StatusText()->Value(),
                         history->MachineID()->Value(), history->Method()->Value()});
        return rows;
    }
};

// Google Test builds a new fixture for each test, so the requests and replies of one test do not
// reach the next.
class WebHooksTest : public ::testing::Test
{
protected:
    // WebHooksDataBase registers the hooks again, so the registration has to bear being repeated
    // within one process.
    WebHooksTest() { RegisterWebHooks(); }
    // Runs after the test body, when the test's local database is already gone. The receiver is a
    // member and therefore ends after this.
    ~WebHooksTest() override { FreeTriggerProcessors(); }
    WebHookStandIn Receiver;
};

// Values with everything that could break a body or its macros out: quotes,
// a backslash, line breaks, a tab, a control character, JSON and XML text,
// and macro text that must stay text.
const QString kHostileName = QStringLiteral("Иван \"И.\" \\ {EMAIL}\r\n\t\x01 {\"a\":1} <b>&amp;</b>");

} // namespace

// Works without the fixture and so registers the hooks itself before it searches the descriptors.
TEST(WebHooksRegistration, ModuleAndTablesAreRegisteredWithTheirCodes)
{
    RegisterWebHooks();
    const TModuleDescriptor *module = ModuleDescriptors().Find(ModuleWebHooks);
    ASSERT_TRUE(module);
    EXPECT_EQ(module->Caption, QStringLiteral("Нотификации WebHook"));
    EXPECT_EQ(module->Link, QStringLiteral("webhooks"));
    // Var is the address of the global table pointer, by which a descriptor is found. The lookup
    // therefore needs no table object; the database is made only further down.
    const struct {
        const char *Name, *Short;
        TTlmTable **Var;
        TTlmTableOptions Options;
    } tables[] = {
        {"WebHookRules", "W7", &WebHookRulesTable, etoAllowImport},
        {"WebHooks", "W5", &WebHooksTable,
         TTlmTableOptions(etoAllowTune) | etoArchiving | etoEditByUniForm},
    };
    for (const auto &t : tables) {
        const TTlmTableDescriptor *d = TableDescriptors().Find(t.Var);
        ASSERT_TRUE(d) << t.Name;
        EXPECT_EQ(d->TableName(), QString::fromLatin1(t.Name));
        EXPECT_EQ(d->CharName(), QString::fromLatin1(t.Short)) << t.Name;
        EXPECT_EQ(d->Options(), t.Options) << t.Name;
    }
    // The captions and the access item names are asked of table objects, so a database is needed
    // from here on.
    WebHooksDataBase db;
    EXPECT_EQ(db.rules->TableCaption(), QStringLiteral("Правила вызова WebHook"));
    EXPECT_EQ(db.history->TableCaption(), QStringLiteral("Вызовы WebHook"));
    // Both tables answer the same access item name, so rights given under that name concern the
    // rules and the history together.
    EXPECT_EQ(db.rules->TableUserAccessItemName(), db.history->TableUserAccessItemName());
}

TEST(WebHooksEncoding, AddressValuesArePercentEncodedAsUtf8WithSpacesAsPlus)
{
    // Each UTF-8 byte that may not stand as it is becomes a percent sign and two upper-case
    // digits: И is U+0418, the bytes D0 98, hence %D0%98, and € takes three bytes. A plus in the
    // value must become %2B, because a bare plus already stands for a blank.
    const struct {
        const char16_t *Value, *Encoded;
    } cases[] = {
        {u"Иван И.", u"%D0%98%D0%B2%D0%B0%D0%BD+%D0%98."},
        {u"a-z_A.Z*09!$'()", u"a-z_A.Z*09!$'()"},
        // An at sign would end a user part in front of a host.
        {u"guest@example.ru", u"guest%40example.ru"},
        {u"a&b=c?d#e/f+g%h", u"a%26b%3Dc%3Fd%23e%2Ff%2Bg%25h"},
        {u"{ID}\r\n", u"%7BID%7D%0D%0A"},
        {u"€", u"%E2%82%AC"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(WebUrlEncode(QString::fromUtf16(c.Value)), QString::fromUtf16(c.Encoded));
}

TEST(WebHooksEncoding, BodyEscapingFollowsTheMediaTypeWithoutItsParameters)
{
    // The part before the semicolon decides, without its outer blanks and in either case. The
    // suffixes +json and +xml count at the end of the type alone, so "application/json-seq+x" gets
    // no escaping, nor does "application/jsonx", which merely begins like JSON.
    const struct {
        const char *Type;
        TWebHookEscaping Escaping;
    } cases[] = {
        {"application/json", wheJSON},
        {"Application/JSON; charset=utf-8", wheJSON},
        {"  application/json ;charset=windows-1251", wheJSON},
        {"text/xml", wheXML},
        {"text/xml; charset=utf-8", wheXML},
        {"text/json", wheJSON},
        {"application/problem+json", wheJSON},
        {"application/xml", wheXML},
        {"application/soap+xml; charset=utf-8", wheXML},
        {"Application/Atom+XML", wheXML},
        {"application/x-www-form-urlencoded", wheForm},
        {"text/plain", wheNone},
        {"application/jsonx", wheNone},
        {"application/json-seq+x", wheNone},
        {"", wheNone},
    };
    for (const auto &c : cases)
        EXPECT_EQ(WebHookEscapingOf(QString::fromLatin1(c.Type)), c.Escaping) << c.Type;
    // An apostrophe has to go too, since a rule's body may put its attribute in apostrophes, as <m
    // a='{CODE}'/> does further down.
    EXPECT_EQ(WebHookEscapeValue(wheXML, QStringLiteral("O'Brien")), QStringLiteral("O&apos;Brien"));
    // With & and = encoded the value stays inside its own field; left as they are they would open
    // a second field named admin.
    EXPECT_EQ(WebHookEscapeValue(wheForm, QStringLiteral("1&admin=true @")),
              QStringLiteral("1%26admin%3Dtrue+%40"));
    EXPECT_EQ(WebHookEscapeValue(wheJSON, QStringLiteral("a\"b\\c\nd\x01")),
              QStringLiteral("a\\\"b\\\\c\\nd\\u0001"));
    // The line feed goes as a character reference because an XML parser turns a raw one inside an
    // attribute into a blank.
    EXPECT_EQ(WebHookEscapeValue(wheXML, QStringLiteral("<a href=\"x\">&</a>\n")),
              QStringLiteral("&lt;a href=&quot;x&quot;&gt;&amp;&lt;/a&gt;&#10;"));
    EXPECT_EQ(WebHookEscapeValue(wheNone, QStringLiteral("<\"\\>")), QStringLiteral("<\"\\>"));
}

TEST_F(WebHooksTest, GetAddressCarriesTheEncodedNameAndRecordsItsBody)
{
    ASSERT_TRUE(Receiver.Ready());
    WebHooksDataBase db;
    // The same {CODE} is filled in two ways here: percent-encoded in the address, and unchanged in
    // the body, since text/plain asks for no escaping.
    db.Rule(Receiver.Https() + QStringLiteral("/hook?name={CODE}&mail={EMAIL}"), 0,
            QStringLiteral("text/plain"), QStringLiteral("code {CODE}"));
    EXPECT_EQ(db.FireAndSend(QStringLiteral("Иван И.")), 1);
    const QList<StandInRequest> got = Receiver.Requests();
    ASSERT_EQ(got.size(), 1);
    EXPECT_EQ(got[0].Method, QStringLiteral("GET"));
    EXPECT_EQ(got[0].Target,
              QStringLiteral("/hook?name=%D0%98%D0%B2%D0%B0%D0%BD+%D0%98.&mail=guest%40example.ru"));
    // Nothing of the body goes out with a GET; the filled text is found in the history row alone.
    EXPECT_TRUE(got[0].Body.isEmpty());
    const auto rows = db.Rows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].State, TWebHooksTable::whsSuccess);
    EXPECT_EQ(rows[0].URL, Receiver.Https() + QStringLiteral(
                                                  "/hook?name=%D0%98%D0%B2%D0%B0%D0%BD+%D0%98.&"
                                                  "mail=guest%40example.ru"));
    EXPECT_EQ(rows[0].Content, QStringLiteral("code Иван И.")) << "a GET records its body too";
    EXPECT_EQ(rows[0].Method, 0);
    EXPECT_EQ(rows[0].Machine, QStringLiteral("WS-7"));
    // A successful call leaves both the error and the status text empty; a failed one fills both
    // with the same text.
    EXPECT_TRUE(rows[0].Error.isEmpty());
    EXPECT_TRUE(rows[0].Status.isEmpty());
}

TEST_F(WebHooksTest, HostileValuesArriveAsDataInsertedOnceInJsonXmlAndTheAddress)
{
    ASSERT_TRUE(Receiver.Ready());
    WebHooksDataBase db;
    db.Rule(Receiver.Https() + QStringLiteral("/json"), 1,
            QStringLiteral("application/json; charset=utf-8"),
            QStringLiteral("{\"name\": \"{CODE}\", \"mail\": \"{EMAIL}\"}"));
    db.Rule(Receiver.Http() + QStringLiteral("/xml"), 1, QStringLiteral("text/xml"),
            QStringLiteral("<hook><name>{CODE}</name><mail a=\"{EMAIL}\"/></hook>"));
    db.Rule(Receiver.Http() + QStringLiteral("/get?n={CODE}"));
    // The rules were stored in the order JSON, XML, GET, and the checks below rely on the requests
    // arriving in that order, although the first goes to the https address and the others to the
    // http one.
    EXPECT_EQ(db.FireAndSend(kHostileName), 3);
    const QList<StandInRequest> got = Receiver.Requests();
    ASSERT_EQ(got.size(), 3);

    EXPECT_EQ(got[0].Target, QStringLiteral("/json"));
    EXPECT_EQ(got[0].Header(QStringLiteral("Content-Type")),
              QStringLiteral("application/json; charset=utf-8"))
        << "the full type goes as it was written";
    QJsonParseError error;
    const QJsonDocument json = QJsonDocument::fromJson(got[0].Body, &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << got[0].Body.constData();
    // The value itself holds the text {EMAIL}. Had the filled body been searched for macros a
    // second time, the guest's address would stand there and this comparison would fail.
    EXPECT_EQ(json.object().value(QStringLiteral("name")).toString(), kHostileName);
    EXPECT_EQ(json.object().value(QStringLiteral("mail")).toString(),
              QStringLiteral("guest@example.ru"));
    EXPECT_EQ(json.object().size(), 2) << "no key added by a value";

    EXPECT_EQ(got[1].Target, QStringLiteral("/xml"));
    // Only the start is compared, so a parameter after the type does not matter.
    EXPECT_TRUE(got[1].Header(QStringLiteral("Content-Type")).startsWith(u"text/xml"));
    QXmlStreamReader xml(got[1].Body);
    QString name;
    int elements = 0;
    // If the <b> in the value arrived as markup, readElementText would meet a child element and
    // raise an error, which hasError reports below. A parser also turns a raw CR LF into a lone
    // line feed, so getting the whole name back shows that the carriage return was sent as a
    // reference.
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement) {
            ++elements;
            if (xml.name() == u"name")
                name = xml.readElementText();
        }
    }
    ASSERT_FALSE(xml.hasError()) << got[1].Body.constData();
    // The three are hook, name and mail, the elements written in the rule's body.
    EXPECT_EQ(elements, 3) << "no element added by a value";
    // XML carries no character 1: it is left out.
    EXPECT_EQ(name, QString(kHostileName).remove(QChar(1)));

    // The target has only a path and a query; the host h in front merely makes it an address that
    // QUrl can take apart.
    const QUrlQuery query(QUrl(QStringLiteral("http://h") + got[2].Target));
    // QUrlQuery keeps a plus as a plus, so the blanks are restored by hand. Doing it after
    // decoding works because the value has no plus of its own.
    EXPECT_EQ(query.queryItemValue(QStringLiteral("n"), QUrl::FullyDecoded).replace(u'+', u' '),
              kHostileName);
    EXPECT_FALSE(got[2].Target.contains(u' '));
    // A brace here would mean a macro left unfilled or a brace of the value sent raw; encoded it
    // reads %7B.
    EXPECT_FALSE(got[2].Target.contains(u'{'));
}

TEST_F(WebHooksTest, EmptyPostBodyGoesWithItsTypeAndTwoRulesWriteTwoRowsInRuleOrder)
{
    ASSERT_TRUE(Receiver.Ready());
    WebHooksDataBase db;
    // No body is given, yet the content type must still go out with the POST.
    db.Rule(Receiver.Http() + QStringLiteral("/first"), 1, QStringLiteral("application/json"));
    db.Rule(Receiver.Https() + QStringLiteral("/second?c={CODE}"));
    // Bound to the phone confirmation event, so firing the e-mail one must pass it by: the count
    // is 2 and /other never reaches the receiver.
    db.Rule(Receiver.Https() + QStringLiteral("/other"), 0, {}, {}, TriggerPhoneConfirmCode);
    EXPECT_EQ(db.FireAndSend(QStringLiteral("42")), 2);
    const QList<StandInRequest> got = Receiver.Requests();
    ASSERT_EQ(got.size(), 2);
    EXPECT_EQ(got[0].Method, QStringLiteral("POST"));
    EXPECT_EQ(got[0].Target, QStringLiteral("/first"));
    EXPECT_TRUE(got[0].Body.isEmpty());
    EXPECT_TRUE(got[0].Header(QStringLiteral("Content-Type")).startsWith(u"application/json"));
    // The first rule went to the http address and this one to https; the receiver keeps the
    // requests of both in one list.
    EXPECT_EQ(got[1].Target, QStringLiteral("/second?c=42"));
    const auto rows = db.Rows();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_TRUE(rows[0].URL.endsWith(u"/first"));
    EXPECT_EQ(rows[0].Method, 1);
    EXPECT_EQ(rows[0].Type, QStringLiteral("application/json"));
    EXPECT_TRUE(rows[1].URL.endsWith(u"/second?c=42"));
}

TEST_F(WebHooksTest, ModuleOffMakesNoCallAndWritesNoRow)
{
    ASSERT_TRUE(Receiver.Ready());
    WebHooksDataBase db(false);
    // The table was named to Make as in the other tests, but its module is off. That it is
    // inactive is the check on the history here, and Rows is not called.
    EXPECT_FALSE(db.history->Active());
    EXPECT_EQ(db.FireAndSend(QStringLiteral("42")), 0);
    EXPECT_TRUE(Receiver.Requests().isEmpty());
}

TEST_F(WebHooksTest, FailuresAreRecordedWithTheirMessageAndTheNextRuleStillRuns)
{
    ASSERT_TRUE(Receiver.Ready());
    // A path without an entry here, such as /ok, gets an answer that counts as success.
    Receiver.SetReplies(QJsonArray{
        QJsonObject{{QStringLiteral("path"), QStringLiteral("/fail")},
                    {QStringLiteral("status"), 500},
                    {QStringLiteral("body"), QStringLiteral("broken")}},
        QJsonObject{{QStringLiteral("path"), QStringLiteral("/stall")},
                    {QStringLiteral("stall"), true}},
    });
    // In milliseconds: the stalled call gives up after 0.7 s, and the rule after it gets its turn
    // soon.
    TWeb::SetReadTimeout(700);
    WebHooksDataBase db;
    // A port taken as having no listener, so the first call fails before any receiver sees it.
    const int closed = TestServers::FreePort();
    db.Rule(QStringLiteral("http://127.0.0.1:%1/nobody").arg(closed));
    db.Rule(Receiver.Https() + QStringLiteral("/fail"));
    db.Rule(Receiver.Https() + QStringLiteral("/stall"));
    // Sent as written, the line break in the content type would start a header of its own,
    // X-Injected. The call is refused before it leaves, so /bad is missing among the targets
    // below.
    db.Rule(Receiver.Https() + QStringLiteral("/bad"), 1,
            QStringLiteral("text/plain\r\nX-Injected: 1"), QStringLiteral("x"));
    db.Rule(Receiver.Https() + QStringLiteral("/ok"));
    EXPECT_EQ(db.FireAndSend(QStringLiteral("42")), 5);
    const auto rows = db.Rows();
    ASSERT_EQ(rows.size(), 5);
    // The four failures are of different kinds: no connection, an answer with status 500, no
    // answer in time and a refused content type. They are recorded alike, as one line of text held
    // in both the error and the status.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(rows[i].State, TWebHooksTable::whsError) << i;
        EXPECT_FALSE(rows[i].Error.isEmpty()) << i;
        EXPECT_FALSE(rows[i].Error.contains(u'\r') || rows[i].Error.contains(u'\n')) << i;
        EXPECT_EQ(rows[i].Status, rows[i].Error) << i;
    }
    EXPECT_TRUE(rows[1].Error.contains(QStringLiteral("500"))) << rows[1].Error.toStdString();
    EXPECT_EQ(rows[4].State, TWebHooksTable::whsSuccess);
    QStringList targets;
    for (const StandInRequest &r : Receiver.Requests())
        targets << r.Target;
    // /fail and /stall did reach the receiver and failed only through its answer. The call to the
    // closed port went past it.
    EXPECT_EQ(targets, (QStringList{QStringLiteral("/fail"), QStringLiteral("/stall"),
                                    QStringLiteral("/ok")}))
        << "a content type with a line break is never sent";
}

// A failure text with line breaks (here the address of a rule imported with
// one, which the HTTP client refuses) is recorded on one line: each CR LF
// becomes one blank.
TEST_F(WebHooksTest, AFailureTextKeepsToOneLineWithBlanksForItsLineBreaks)
{
    ASSERT_TRUE(Receiver.Ready());
    WebHooksDataBase db;
    // Saving accepts a line break in the path, since the check made there concerns the scheme,
    // host and port. The address is turned down only when the call is made.
    db.Rule(Receiver.Http() + QStringLiteral("/first\r\nsecond"));
    db.Rule(Receiver.Http() + QStringLiteral("/ok"));
    EXPECT_EQ(db.FireAndSend(QStringLiteral("42")), 2);
    const auto rows = db.Rows();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].State, TWebHooksTable::whsError);
    // The two characters CR and LF turn into a single blank, so "/first\r\nsecond" reads "/first
    // second".
    EXPECT_TRUE(rows[0].Error.contains(QStringLiteral("/first second"))) << rows[0].Error.toStdString();
    EXPECT_FALSE(rows[0].Error.contains(u'\r') || rows[0].Error.contains(u'\n'));
    EXPECT_EQ(rows[1].State, TWebHooksTable::whsSuccess);
    ASSERT_EQ(Receiver.Requests().size(), 1);
    EXPECT_EQ(Receiver.Requests()[0].Target, QStringLiteral("/ok"));
}

// Every media type escapes its values as it reads them: a form's fields
// percent-encoded, XML quotes and apostrophes too, JSON by its suffix.
TEST_F(WebHooksTest, EachMediaTypeCarriesTheValueAsOneValueOfItsOwn)
{
    ASSERT_TRUE(Receiver.Ready());
    WebHooksDataBase db;
    db.Rule(Receiver.Http() + QStringLiteral("/form"), 1,
            QStringLiteral("application/x-www-form-urlencoded"), QStringLiteral("a={CODE}&b=2"));
    db.Rule(Receiver.Http() + QStringLiteral("/xml"), 1, QStringLiteral("text/xml"),
            QStringLiteral("<m a='{CODE}'/>"));
    db.Rule(Receiver.Http() + QStringLiteral("/json"), 1, QStringLiteral("application/problem+json"),
            QStringLiteral("{\"a\": \"{CODE}\"}"));
    // Holds what would end a value in each of the three bodies: & for the form, the apostrophe for
    // the XML attribute and the double quote for the JSON string.
    const QString value = QStringLiteral("1&admin=true' \"x\" @");
    EXPECT_EQ(db.FireAndSend(value), 3);
    const QList<StandInRequest> got = Receiver.Requests();
    ASSERT_EQ(got.size(), 3);

    // QUrlQuery does not read a plus as a blank, so it is replaced before the form is split. A
    // plus in the value would have come as %2B and would not be touched by this.
    const QUrlQuery form(QString::fromUtf8(got[0].Body).replace(u'+', u' '));
    EXPECT_EQ(form.queryItemValue(QStringLiteral("a"), QUrl::FullyDecoded), value);
    EXPECT_EQ(form.queryItemValue(QStringLiteral("b")), QStringLiteral("2"));
    // An unencoded & would have split the value and left "admin" as a field of its own.
    EXPECT_FALSE(form.hasQueryItem(QStringLiteral("admin"))) << got[0].Body.constData();

    QXmlStreamReader xml(got[1].Body);
    QString attribute;
    // The body has a single element, so the attribute kept at the end is that of m.
    while (!xml.atEnd())
        if (xml.readNext() == QXmlStreamReader::StartElement)
            attribute = xml.attributes().value(QStringLiteral("a")).toString();
    ASSERT_FALSE(xml.hasError()) << got[1].Body.constData();
    EXPECT_EQ(attribute, value);

    QJsonParseError error;
    const QJsonDocument json = QJsonDocument::fromJson(got[2].Body, &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << got[2].Body.constData();
    EXPECT_EQ(json.object().value(QStringLiteral("a")).toString(), value);
}

// A redirect is followed only on the same host, never down from https to
// http: the body goes nowhere else, and a call redirected elsewhere is
// recorded failed with the reason.
TEST_F(WebHooksTest, ARedirectIsFollowedOnlyOnItsHost)
{
    ASSERT_TRUE(Receiver.Ready());
    // The port is what follows the last colon of the base address.
    const QString httpPort = Receiver.Http().section(u':', -1);
    // Both refused redirects lead back to this receiver, so one that was followed would show up as
    // /landed. The second differs from its rule only in the host's name: localhost is another host
    // than the one in the rule's address, even where both mean the same machine.
    Receiver.SetReplies(QJsonArray{
        QJsonObject{{QStringLiteral("path"), QStringLiteral("/down")},
                    {QStringLiteral("redirect"), QString(Receiver.Http() + QStringLiteral("/landed"))}},
        QJsonObject{{QStringLiteral("path"), QStringLiteral("/away")},
                    {QStringLiteral("status"), 307},
                    {QStringLiteral("redirect"),
                     QStringLiteral("http://localhost:%1/landed").arg(httpPort)}},
        QJsonObject{{QStringLiteral("path"), QStringLiteral("/same")},
                    {QStringLiteral("status"), 307},
                    {QStringLiteral("redirect"), QString(Receiver.Https() + QStringLiteral("/kept"))}},
    });
    WebHooksDataBase db;
    db.Rule(Receiver.Https() + QStringLiteral("/down"), 1, QStringLiteral("text/plain"),
            QStringLiteral("secret {CODE}"));
    db.Rule(Receiver.Http() + QStringLiteral("/away"), 1, QStringLiteral("text/plain"),
            QStringLiteral("secret {CODE}"));
    db.Rule(Receiver.Https() + QStringLiteral("/same"), 1, QStringLiteral("text/plain"),
            QStringLiteral("kept {CODE}"));
    EXPECT_EQ(db.FireAndSend(QStringLiteral("42")), 3);
    const auto rows = db.Rows();
    ASSERT_EQ(rows.size(), 3);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(rows[i].State, TWebHooksTable::whsError) << i;
        // The word looked for says that the receiver redirected the call, so the row gives the
        // reason and not just a failure.
        EXPECT_TRUE(rows[i].Error.contains(u"перенаправил")) << rows[i].Error.toStdString();
    }
    EXPECT_EQ(rows[2].State, TWebHooksTable::whsSuccess) << rows[2].Error.toStdString();
    QStringList targets;
    for (const StandInRequest &r : Receiver.Requests()) {
        targets << r.Target;
        // Status 307 asks for the same method and body again, so the body has to arrive whole at
        // the new path, with its macro filled in.
        if (r.Target == u"/kept") {
            EXPECT_EQ(r.Body, QByteArray("kept 42"));
        }
    }
    // Each redirecting path was called once, and /landed is absent: the refused bodies went no
    // further than the address in their rule.
    EXPECT_EQ(targets, (QStringList{QStringLiteral("/down"), QStringLiteral("/away"),
                                    QStringLiteral("/same"), QStringLiteral("/kept")}));
}

// A receiver that trickles its answer ends at the exchange's deadline and
// is recorded failed.
TEST_F(WebHooksTest, ATricklingReceiverEndsAtTheDeadline)
{
    ASSERT_TRUE(Receiver.Ready());
    // The answer keeps coming in small pieces, so it is never silent for long and a limit on
    // silence alone would not end it. The deadline bounds the exchange as a whole.
    Receiver.SetReplies(QJsonArray{QJsonObject{{QStringLiteral("path"), QStringLiteral("/slow")},
                                               {QStringLiteral("body"), QString(400, u'x')},
                                               {QStringLiteral("trickle"), 0.05}}});
    TWeb::SetDeadline(1500);
    WebHooksDataBase db;
    db.Rule(Receiver.Https() + QStringLiteral("/slow"));
    EXPECT_EQ(db.FireAndSend(QStringLiteral("42")), 1);
    // The deadline holds for the whole process. It is lifted before the ASSERTs below, which leave
    // the test at once when they fail and would pass the limit on to later tests.
    TWeb::SetDeadline(0);
    const auto rows = db.Rows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].State, TWebHooksTable::whsError);
    // The text looked for says that the call did not finish.
    EXPECT_TRUE(rows[0].Error.contains(u"не завершился")) << rows[0].Error.toStdString();
}

// Three receivers that never answer hold up no one: the main thread's timer
// keeps its pace, and the three rows come when the calls give up.
TEST_F(WebHooksTest, ReceiversThatNeverAnswerHoldUpNoOne)
{
    ASSERT_TRUE(Receiver.Ready());
    // This one entry serves /never1 to /never3.
    Receiver.SetReplies(QJsonArray{QJsonObject{{QStringLiteral("path"), QStringLiteral("/never")},
                                               {QStringLiteral("body"), QStringLiteral("xx")},
                                               {QStringLiteral("stall"), true}}});
    // A freeze would last three read time-outs: 6 s.
    TWeb::SetReadTimeout(2000);
    WebHooksDataBase db;
    for (int i = 1; i <= 3; ++i)
        db.Rule(Receiver.Https() + QStringLiteral("/never%1").arg(i));
    MainThreadPauses pauses;
    // Fire is used rather than FireAndSend, because waiting for the sender would itself occupy the
    // main thread and spoil the measurement. The end is recognised by the third history row
    // instead.
    const qint64 longest = pauses.LongestWhile([&] { db.Fire(QStringLiteral("42")); },
                                               [&] { return db.Rows().size() >= 3; }, 60000);
    const auto rows = db.Rows();
    ASSERT_EQ(rows.size(), 3);
    for (const auto &row : rows)
        EXPECT_EQ(row.State, TWebHooksTable::whsError);
    EXPECT_LT(longest, MainThreadPauses::Responsive)
        << "the desk stood still for " << longest << " ms";
}

// Calls left when the session ends are broken off and written as failed:
// the history keeps every event that was to be told.
TEST_F(WebHooksTest, CallsLeftWhenTheSessionEndsAreWrittenAsNotSent)
{
    ASSERT_TRUE(Receiver.Ready());
    Receiver.SetReplies(QJsonArray{QJsonObject{{QStringLiteral("path"), QStringLiteral("/never")},
                                               {QStringLiteral("body"), QStringLiteral("xx")},
                                               {QStringLiteral("stall"), true}}});
    const int readTimeout = TWeb::ReadTimeout();
    // A minute is longer than the wait below, so the stalled call cannot run into its own time-out
    // first and it is Finish that ends it.
    TWeb::SetReadTimeout(60000);
    WebHooksDataBase db;
    for (int i = 1; i <= 3; ++i)
        db.Rule(Receiver.Http() + QStringLiteral("/never%1").arg(i));
    EXPECT_EQ(db.Fire(QStringLiteral("42")), 3);
    QElapsedTimer waited;
    waited.start();
    // Finish must find the first call already sent. Called too early it could find all three still
    // waiting, and the count of unsent ones below would be 3 instead of 2. The limit of 20 s turns
    // a call that never comes into a failed check rather than an endless loop.
    while (Receiver.Requests().isEmpty() && waited.elapsed() < 20000)
        QThread::msleep(20);
    // One request for three rules: the calls go one after another, and the other two wait behind
    // the stalled one.
    ASSERT_EQ(Receiver.Requests().size(), 1) << "the first call is under way";
    // The rows are read soon after this without WaitIdle, so by the time Finish returns it must
    // have broken off the running call and written all three.
    TWebHookSender::Instance().Finish(0);
    TWeb::SetReadTimeout(readTimeout);
    const auto rows = db.Rows();
    ASSERT_EQ(rows.size(), 3);
    QStringList urls;
    for (const auto &row : rows) {
        EXPECT_EQ(row.State, TWebHooksTable::whsError);
        urls << row.URL.section(u'/', -1);
    }
    // Sorted, so it does not matter whether the broken-off call or the waiting ones are written
    // first.
    urls.sort();
    EXPECT_EQ(urls, (QStringList{QStringLiteral("never1"), QStringLiteral("never2"),
                                 QStringLiteral("never3")}));
    int notSent = 0;
    // Only calls that never left carry this text, which says that they were not sent because the
    // program ended.
    for (const auto &row : rows)
        notSent += row.Error == QStringLiteral("Не отправлено: программа завершила работу") ? 1 : 0;
    EXPECT_EQ(notSent, 2) << "the call under way keeps its own reason";
    EXPECT_EQ(TWebHookSender::Instance().Pending(), 0);
}

// The calls of an event go once its transaction is committed; a change taken
// back takes its calls with it.
TEST_F(WebHooksTest, CallsWaitForTheCommitAndGoWithAChangeTakenBack)
{
    ASSERT_TRUE(Receiver.Ready());
    WebHooksDataBase db;
    db.Rule(Receiver.Http() + QStringLiteral("/hook?c={CODE}"));
    TWebHookSender &sender = TWebHookSender::Instance();
    // This outer transaction stays open across both events, so the one inside Fire closes without
    // releasing its call.
    db.BeginTransaction(etpNormal);
    EXPECT_EQ(db.Fire(QStringLiteral("1")), 1);
    EXPECT_EQ(sender.Pending(), 0) << "nothing goes while the transaction is open";
    try {
        // The exception comes after the event has been handled, so its call already exists in the
        // inner transaction when that is taken back. The outer transaction and the call for code 1
        // must stay untouched.
        RunAtomicTransaction(&db, etpNormal, [&] {
            db.Fire(QStringLiteral("2"));
            throw Exception(QStringLiteral("taken back"));
        });
    } catch (const Exception &) {
    }
    EXPECT_EQ(sender.Pending(), 0);
    db.EndTransaction();
    // One and not two: the call for code 1 outlived the inner rollback, the one for code 2 did
    // not.
    EXPECT_EQ(sender.Pending(), 1);
    ASSERT_TRUE(sender.WaitIdle(60000));
    const QList<StandInRequest> got = Receiver.Requests();
    ASSERT_EQ(got.size(), 1);
    EXPECT_EQ(got[0].Target, QStringLiteral("/hook?c=1"));
    EXPECT_EQ(db.Rows().size(), 1);
}

// Addresses whose values would lead to the receiver (".1" after "127.0.0"
// makes its host; the e-mail is its port) and the refusal of each: a macro
// in the part before the path, or an address that the calls read as naming
// a host after one or three slashes (where the values stand).
namespace
{

// Expected refusal for a macro in the scheme, host or port. It quotes only the part of the address
// before the path, with the macro unfilled, and is compared in full, so a change of wording in the
// check has to be made here as well.
QString MacroInOrigin(const QString &AOrigin)
{
    return QStringLiteral("В адресе WebHook макрос стоит в схеме, хосте или порте: \"%1\". "
                          "Значение там могло бы направить вызов на другой хост; макросы "
                          "допустимы только в пути и параметрах адреса.")
        .arg(AOrigin);
}
QString NoOrigin(const QString &AAddress)
{
    return QStringLiteral("Адрес WebHook должен начинаться со схемы (http или https) и хоста, как "
                          "\"https://хост[:порт]/…\": \"%1\".")
        .arg(AAddress);
}

// Address is what the rule holds, Fault the exact message it is refused with when saved; the
// history row of a refused call has the same message after a short prefix.
struct ChosenOrigin {
    QString Address, Fault;
};
QList<ChosenOrigin> ChosenOrigins(const WebHookStandIn &AReceiver)
{
    const QString port = AReceiver.Http().section(u':', -1);
    const auto noOrigin = [](const QString &AAddress) { return ChosenOrigin{AAddress, NoOrigin(AAddress)}; };
    // The quoted part depends on where the macro stands: up to the path when it is in the user,
    // host or port, but only "http{CODE}:" when it is in the scheme. The address without a slash
    // after its scheme is reported for its macro, not for its missing host.
    return {
        {QStringLiteral("http://127.0.0{CODE}:%1/host").arg(port),
         MacroInOrigin(QStringLiteral("http://127.0.0{CODE}:%1").arg(port))},
        {QStringLiteral("http://127.0.0.1:{EMAIL}/port"),
         MacroInOrigin(QStringLiteral("http://127.0.0.1:{EMAIL}"))},
        {QStringLiteral("http://{CODE}@127.0.0.1:%1/user").arg(port),
         MacroInOrigin(QStringLiteral("http://{CODE}@127.0.0.1:%1").arg(port))},
        {QStringLiteral("http{CODE}://127.0.0.1:%1/scheme").arg(port),
         MacroInOrigin(QStringLiteral("http{CODE}:"))},
        noOrigin(QStringLiteral("http:/127.0.0{CODE}:%1/one-slash").arg(port)),
        noOrigin(QStringLiteral("http:///127.0.0{CODE}:%1/three-slashes").arg(port)),
        noOrigin(QStringLiteral("HTTP:/127.0.0{CODE}:%1").arg(port)),
        noOrigin(QStringLiteral("http:/127.0.0.1:{EMAIL}/one-slash-port")),
        noOrigin(QStringLiteral("http:///127.0.0.1:{EMAIL}?three-slashes-port")),
        {QStringLiteral("http:127.0.0{CODE}:%1/no-slash").arg(port),
         MacroInOrigin(QStringLiteral("http:127.0.0{CODE}:%1").arg(port))},
    };
}

} // namespace

// A rule whose address has a macro before its path, or whose host the calls
// would read elsewhere than after "scheme://", is refused when saved, with
// the reason.
TEST_F(WebHooksTest, AnAddressWithAMacroBeforeItsPathIsRefusedWhenSaved)
{
    ASSERT_TRUE(Receiver.Ready());
    WebHooksDataBase db;
    for (const ChosenOrigin &c : ChosenOrigins(Receiver)) {
        SCOPED_TRACE(c.Address.toStdString());
        // The record is edited step by step because Post is expected to throw, and the edit then
        // has to be cancelled by hand.
        db.rules->BeginUpdate();
        db.rules->Append();
        db.rules->Event()->SetValue(TriggerEmailConfirmCode);
        db.rules->ProcessKind()->SetValue(0);
        db.rules->URL()->SetValue(c.Address);
        try {
            db.rules->Post();
            // Not fatal, so the remaining addresses are still tried and EndUpdate still runs.
            ADD_FAILURE() << "saved: " << c.Address.toStdString();
        } catch (const Exception &E) {
            EXPECT_EQ(E.Message().toStdString(), c.Fault.toStdString());
            // The refused record is still being edited after the exception; it is dropped before
            // the next round appends another.
            db.rules->Cancel();
        }
        db.rules->EndUpdate(false);
    }
    EXPECT_EQ(db.rules->RecordCount(), 0);
    EXPECT_TRUE(db.Rows().isEmpty());
}

// Rules stored so before (read as they were stored): a value cannot move
// their calls to another host, scheme or port. Each call is refused with
// its reason and nothing reaches any host, while the rule beside them is
// called.
TEST_F(WebHooksTest, AValueCannotMoveACallOfARuleStoredBeforeToAnotherHost)
{
    ASSERT_TRUE(Receiver.Ready());
    const QList<ChosenOrigin> chosen = ChosenOrigins(Receiver);
    WebHooksDataBase db;
    // While the table is loading it takes the addresses that Post refuses in the test above. This
    // is how rules with such addresses come to be there at all.
    db.rules->BeginLoading();
    for (const ChosenOrigin &c : chosen)
        AddRecord(db.rules, [&] {
            db.rules->Event()->SetValue(TriggerEmailConfirmCode);
            db.rules->ProcessKind()->SetValue(0);
            db.rules->URL()->SetValue(c.Address);
        });
    db.rules->EndLoading();
    // Saved in the usual way after loading has ended. Being the last rule it also has the last
    // row, which is checked apart from the refused ones.
    db.Rule(Receiver.Http() + QStringLiteral("/ok?c={CODE}"));
    const int count = int(chosen.size()) + 1;
    // The values complete each address to the receiver's own: .1 ends its host and the e-mail is
    // its port. The refused rules are counted too, ten of them and the good one making 11.
    EXPECT_EQ(db.FireAndSend(QStringLiteral(".1"), Receiver.Http().section(u':', -1)), count);
    QStringList targets;
    for (const StandInRequest &r : Receiver.Requests())
        targets << r.Target;
    EXPECT_EQ(targets.join(u' ').toStdString(), "/ok?c=.1");
    const auto rows = db.Rows();
    ASSERT_EQ(rows.size(), count);
    // Rows follow the order of the rules, so row i belongs to address i of the list.
    for (int i = 0; i < count - 1; ++i) {
        SCOPED_TRACE(chosen[i].Address.toStdString());
        EXPECT_EQ(rows[i].State, TWebHooksTable::whsError);
        // The call is refused with the very message used on saving, after a prefix that says it
        // was not sent.
        EXPECT_EQ(rows[i].Error.toStdString(), "Не отправлено: " + chosen[i].Fault.toStdString());
    }
    EXPECT_EQ(rows[count - 1].State, TWebHooksTable::whsSuccess) << rows[count - 1].Error.toStdString();
}

// The addresses a rule may have: "scheme://host[:port]" written out before
// its first macro, http or https; and a call goes only where its rule's own
// origin is, as the calls read both (a filled address that would go
// elsewhere is refused, however it came to be).
TEST(WebHooksAddresses, ARuleNamesItsHostBeforeItsMacrosAndACallGoesOnlyThere)
{
    // Saved means that the check finds no fault. A ? or # ends the host just as a slash does, so a
    // macro right after either is allowed, and a user part and a bracketed IPv6 host are allowed
    // as well. A blank in the host, any scheme but http and https, and other than two slashes
    // after the scheme are refused.
    const struct {
        const char *Address;
        bool Saved;
    } rules[] = {
        {"https://mysite.ru/hook.php?id={ID}", true},
        {"https://mysite.ru", true},
        {"https://mysite.ru?id={ID}", true},
        {"https://mysite.ru#{ID}", true},
        {"HTTPS://MySite.ru:8443/{ID}/x", true},
        {"http://user:pw@mysite.ru/{ID}", true},
        {"http://[::1]:8080/{ID}", true},
        {"https://пример.рф/{ID}", true},
        {"http:/mysite.ru/{ID}", false},
        {"http:///mysite.ru/{ID}", false},
        {"http:////mysite.ru/{ID}", false},
        {"http:mysite.ru/{ID}", false},
        {"http:\\mysite.ru/{ID}", false},
        {"mysite.ru/hook?id={ID}", false},
        {"//mysite.ru/{ID}", false},
        {"ftp://mysite.ru/{ID}", false},
        {"https://", false},
        {"https:///", false},
        {"https://my site.ru/", false},
        {"https://{HOST}/", false},
        {"https://mysite.ru:{PORT}/", false},
        {"https://mysite{ID}.ru/", false},
        {"{SCHEME}://mysite.ru/", false},
        {"", false},
    };
    for (const auto &r : rules) {
        const QString address = QString::fromUtf8(r.Address);
        SCOPED_TRACE(r.Address);
        EXPECT_EQ(WebHookAddressFault(address).isEmpty(), r.Saved)
            << WebHookAddressFault(address).toStdString();
        // An address that may not be saved may not be called either, even when rule and call are
        // the same text: the fault of the rule itself is reported, not a difference between the
        // two.
        if (!r.Saved) {
            EXPECT_EQ(WebHookCallFault(address, address).toStdString(),
                      WebHookAddressFault(address).toStdString());
        }
    }

    const struct {
        const char *Rule, *Call;
        bool Sent;
    } calls[] = {
        {"https://mysite.ru/hook?id={ID}", "https://mysite.ru/hook?id=42", true},
        {"https://mysite.ru#{ID}", "https://mysite.ru#42", true},
        {"HTTPS://MySite.ru:443/{ID}", "https://mysite.ru/42", true},
        {"https://mysite.ru/{ID}", "https://mysite.ru.evil.example/42", false},
        {"https://mysite.ru/{ID}", "https://mysite.ru:444/42", false},
        {"https://mysite.ru/{ID}", "http://mysite.ru/42", false},
        {"https://mysite.ru/{ID}", "https:/evil.example/42", false},
        {"https://mysite.ru/{ID}", "https://mysite.ru@evil.example/42", false},
        {"https://mysite.ru/{ID}", "https://mysite.ru\\@evil.example/42", false},
        {"https://mysite.ru/{ID}", "https:///evil.example/42", false},
        {"https://mysite.ru/{ID}", "https://evil.example", false},
        {"https://mysite.ru/{ID}", "https://mysite.ru/a b", true}, // read by none: fails as sent
    };
    for (const auto &c : calls) {
        SCOPED_TRACE(std::string(c.Rule) + " -> " + c.Call);
        const QString fault = WebHookCallFault(QString::fromUtf8(c.Rule), QString::fromUtf8(c.Call));
        EXPECT_EQ(fault.isEmpty(), c.Sent) << fault.toStdString();
        if (!c.Sent) {
            // These rules are sound themselves, so the message has to be the one about the call,
            // which goes on to say where it would have gone.
            EXPECT_TRUE(fault.startsWith(QStringLiteral("Вызов WebHook ушёл бы на "))) << fault.toStdString();
        }
    }
}

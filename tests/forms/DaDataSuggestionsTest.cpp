/*
 * Checks the requests that the suggestion functions send, and how replies become list items,
 * against a local TLS server. The fixture points the client at that server, which answers with
 * whatever Status and Body hold at that moment. A test therefore sets these two, calls a Suggest
 * function, and then looks at the recorded requests or at the filled list. The host, the trusted
 * certificate and the suggestion cache are shared by the whole process, so they are set up before
 * each test and put back after it.
 */
#include "../base/WebTestServer.h"
#include "TestFolder.h"
#include "base/net/cuWeb.h"
#include "forms/binds/unDaDataSuggestions.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace
{

// A TLS server on 127.0.0.1 that the service client trusts and reaches.
class DaDataSuggestions : public ::testing::Test
{
protected:
    // The server has to exist before SetDaDataHost, because its port is known only once it has
    // been created. The certificate path given to the server is also the one set as trusted, so
    // the client accepts the connection.
    void SetUp() override
    {
        // A cached answer would hide a request: the company query "Рога" is asked in two tests
        // with different replies, and the second must reach the server.
        ClearSuggestionsCache();
        FOldHost = DaDataHost();
        Server = std::make_unique<WebTestServer>(
            [this](const WebTestRequest &ARequest) { return Reply(ARequest); }, "127.0.0.1",
            Folder.file("cert.pem"));
        TWeb::SetTrustedCAFile(Folder.file("cert.pem"));
        SetDaDataHost(QStringLiteral("127.0.0.1:") + QString::number(Server->Port()));
    }
    // The server goes first, since its callback reads Status and Body from this fixture. A test
    // may already have reset it, and resetting an empty pointer does nothing.
    void TearDown() override
    {
        Server.reset();
        TWeb::SetTrustedCAFile({});
        SetDaDataHost(FOldHost);
        ClearSuggestionsCache();
    }
    WebTestReply Reply(const WebTestRequest &)
    {
        WebTestReply reply;
        reply.Status = Status;
        reply.Headers = "Content-Type: application/json\r\n";
        reply.Body = Body;
        return reply;
    }
    // Keeps the order of the server's request list, which the retry test relies on when it
    // compares the first body with the second.
    QList<QByteArray> Bodies()
    {
        QList<QByteArray> bodies;
        for (const WebTestRequest &r : Server->Requests())
            bodies.append(r.Body);
        return bodies;
    }

    // Declared before Server and so destroyed after it, which keeps the folder in place for as
    // long as the server object exists.
    TestFolder Folder;
    std::unique_ptr<WebTestServer> Server;
    // The token given here comes back in the Authorization header as "Token 0123abc".
    TDaDataSuggestions Service{QStringLiteral("0123abc")};
    int Status = 200;
    // A valid reply without suggestions, so tests that look only at requests get a successful,
    // empty answer.
    QByteArray Body = "{\"suggestions\": []}";
    QString FOldHost;
};

} // namespace

TEST_F(DaDataSuggestions, PathsHeadersAndBodies)
{
    // Ask makes one call; Path and Body are compared byte for byte, so spaces and key order in the
    // expected JSON matter.
    struct Case {
        std::function<bool(TSuggestionList &)> Ask;
        QByteArray Path, Body;
    };
    TSuggestions *s = &Service;
    const QString ru = QStringLiteral("Россия");
    const QList<Case> cases = {
        {[&](TSuggestionList &L) { return SuggestCountries(s, QStringLiteral("Рос"), L); },
         "/suggestions/api/4_1/rs/suggest/address",
         R"({"query": "Рос", "from_bound": { "value": "country" }, "to_bound": { "value": "country" }, "count": 16})"},
        {[&](TSuggestionList &L) { return SuggestRegions(s, ru, QStringLiteral("Мо"), L); },
         "/suggestions/api/4_1/rs/suggest/address",
         R"({"query": "Мо", "from_bound": { "value": "region" }, "to_bound": { "value": "area" }, "locations": [{"country": "Россия"}], "restrict_value": true, "count": 16})"},
        {[&](TSuggestionList &L) { return SuggestRegions(s, {}, QStringLiteral("Мо"), L); },
         "/suggestions/api/4_1/rs/suggest/address",
         R"({"query": "Мо", "from_bound": { "value": "region" }, "to_bound": { "value": "area" }, "restrict_value": true, "count": 16})"},
        {[&](TSuggestionList &L) {
             // The region text is reduced to its bare name: "Московская обл, x" is sent as
             // "Московская", without the type word and the part after the comma. A given region
             // also replaces the country in "locations".
             return SuggestCities(s, ru, QStringLiteral("Московская обл, x"), QStringLiteral("Кр"),
                                  L);
         },
         "/suggestions/api/4_1/rs/suggest/address",
         R"({"query": "Кр", "from_bound": { "value": "city" }, "to_bound": { "value": "settlement" }, "locations": [{"region": "Московская"}], "restrict_value": true, "count": 16})"},
        {[&](TSuggestionList &L) { return SuggestCities(s, ru, {}, QStringLiteral("Кр"), L); },
         "/suggestions/api/4_1/rs/suggest/address",
         R"({"query": "Кр", "from_bound": { "value": "city" }, "to_bound": { "value": "settlement" }, "locations": [{"country": "Россия"}], "restrict_value": true, "count": 16})"},
        {[&](TSuggestionList &L) {
             // The type is dropped from the city too, so "г Москва" becomes "Москва". With no
             // region, country and city are sent together in one location.
             return SuggestStreetAddresses(s, ru, {}, QStringLiteral("г Москва"), L,
                                           QStringLiteral("Тв"));
         },
         "/suggestions/api/4_1/rs/suggest/address",
         R"({"query": "Тв", "from_bound": { "value": "street" }, "locations": [{"country": "Россия", "city": "Москва"}], "restrict_value": true, "count": 16})"},
        {[&](TSuggestionList &L) {
             // With nothing to narrow by, "locations" is left out altogether rather than sent
             // empty, while "restrict_value" stays.
             return SuggestStreetAddresses(s, {}, {}, {}, L, QStringLiteral("Тв"));
         },
         "/suggestions/api/4_1/rs/suggest/address",
         R"({"query": "Тв", "from_bound": { "value": "street" }, "restrict_value": true, "count": 16})"},
        {[&](TSuggestionList &L) { return SuggestCompanies(s, QStringLiteral("Рога"), L); },
         "/suggestions/api/4_1/rs/suggest/party", R"({"query": "Рога", "count": 16})"},
        {[&](TSuggestionList &L) { return SuggestEmails(s, QStringLiteral("a@b"), L); },
         "/suggestions/api/4_1/rs/suggest/email", R"({"query": "a@b", "count": 16})"},
        {[&](TSuggestionList &L) { return SuggestNames(s, QStringLiteral("Ив"), L); },
         "/suggestions/api/4_1/rs/suggest/fio", R"({"query": "Ив", "count": 16})"},
    };
    for (int i = 0; i < cases.size(); ++i) {
        TSuggestionList list;
        ASSERT_TRUE(cases[i].Ask(list)) << i;
        const QList<WebTestRequest> requests = Server->Requests();
        // One request per case: no two cases send the same query body to the same path, so none is
        // answered from the cache, and the street cases give no region, so the empty reply does
        // not lead to a second attempt.
        ASSERT_EQ(requests.size(), i + 1);
        const WebTestRequest &r = requests.last();
        EXPECT_EQ(r.Method, "POST");
        EXPECT_EQ(r.Path, cases[i].Path) << i;
        EXPECT_EQ(r.Body, cases[i].Body) << i;
        EXPECT_EQ(r.Header("Authorization"), "Token 0123abc");
        EXPECT_EQ(r.Header("Accept"), "application/json");
        EXPECT_EQ(r.Header("Content-Type"), "application/json; charset=utf-8");
        // The length counts UTF-8 bytes, not characters; each Cyrillic letter takes two.
        EXPECT_EQ(r.Header("Content-Length").toInt(), r.Body.size());
    }
}

TEST_F(DaDataSuggestions, QuotesBackslashesAndLineBreaksAreEscaped)
{
    // Holds each kind of character that needs escaping: quotes, a backslash, a line break, a tab
    // and a control character without a short form.
    const QString query = QStringLiteral("ООО \"Рога\\Копыта\"\nи\tк\x01");
    TSuggestionList list;
    ASSERT_TRUE(SuggestCompanies(&Service, query, list));
    const QByteArray body = Server->Requests().last().Body;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << body.toStdString();
    EXPECT_EQ(document.object().value(QStringLiteral("query")).toString(), query);
    EXPECT_TRUE(body.contains(R"("ООО \"Рога\\Копыта\"\nи\tк\u0001")"));
}

TEST_F(DaDataSuggestions, RepliesAreMapped)
{
    // One reply serves all four kinds of query, as each kind picks its own fields. The company's
    // nested address differs from the outer one on purpose, so a value taken from the wrong level
    // shows up. The null area and the numeric flat cover values that are not strings.
    Body = R"({"suggestions": [
      {"value": "г Москва", "unrestricted_value": "г Москва, Россия",
       "data": {"country": "Россия", "region_with_type": "г Москва", "area_with_type": null,
                "city_with_type": "г Москва", "settlement_with_type": "пос Лесной",
                "street_with_type": "ул Тверская", "house_type": "д", "house": "1",
                "block_type": "корп", "block": "2", "flat_type": "кв", "flat": 3,
                "gender": "FEMALE", "inn": "7700000000", "ogrn": "1", "kpp": "2", "okpo": "3",
                "state": {"status": "active"},
                "management": {"name": "Петров П. П.", "post": "Директор"},
                "address": {"value": "г Москва, ул Тверская",
                            "data": {"country": "Россия", "region_with_type": "обл Московская",
                                     "area_with_type": "р-н Ленинский",
                                     "city_with_type": "г Видное", "street_with_type": "ул Лесная",
                                     "house_type": "д", "house": "5"}}}}]})";
    TSuggestionList list;
    ASSERT_TRUE(SuggestCities(&Service, {}, {}, QStringLiteral("Мо"), list));
    ASSERT_EQ(SuggestionTexts(list), QStringList{QStringLiteral("г Москва пос Лесной")});
    // The item belongs to the list, which the next Suggest call fills again, so each such pointer
    // is used only before that call.
    auto *city = dynamic_cast<const TCitySuggestionItem *>(list.first().Item.get());
    ASSERT_TRUE(city);
    // The null area adds nothing, so the region stands alone; the company below has both parts and
    // gets them joined by a comma.
    EXPECT_EQ(city->Region, QStringLiteral("г Москва"));
    EXPECT_EQ(city->SubText, QStringLiteral("г Москва, Россия"));

    ASSERT_TRUE(SuggestStreetAddresses(&Service, {}, {}, {}, list, QStringLiteral("Тв")));
    ASSERT_EQ(SuggestionTexts(list), QStringList{QStringLiteral("ул Тверская, д 1 корп 2, кв 3")});
    auto *street = dynamic_cast<const TStreetAddressSuggestionItem *>(list.first().Item.get());
    ASSERT_TRUE(street);
    EXPECT_EQ(street->City, QStringLiteral("г Москва, пос Лесной"));

    ASSERT_TRUE(SuggestNames(&Service, QStringLiteral("Ан"), list));
    auto *name = dynamic_cast<const TNameSuggestionItem *>(list.first().Item.get());
    ASSERT_TRUE(name);
    // "FEMALE" in the reply is mapped to 2.
    EXPECT_EQ(name->Gender, 2);

    ASSERT_TRUE(SuggestCompanies(&Service, QStringLiteral("Рога"), list));
    auto *company = dynamic_cast<const TCompanySuggestionItem *>(list.first().Item.get());
    ASSERT_TRUE(company);
    EXPECT_TRUE(company->Active);
    EXPECT_EQ(company->Director, QStringLiteral("Петров П. П."));
    EXPECT_EQ(company->DirectorPost, QStringLiteral("Директор"));
    EXPECT_EQ(company->INN, QStringLiteral("7700000000"));
    // Region, city and street come from the nested address, hence "г Видное" and not the outer "г
    // Москва".
    EXPECT_EQ(company->Region, QStringLiteral("обл Московская, р-н Ленинский"));
    EXPECT_EQ(company->City, QStringLiteral("г Видное"));
    EXPECT_EQ(company->StreetAddress, QStringLiteral("ул Лесная, д 5"));
    EXPECT_EQ(company->SubText, QStringLiteral("7700000000  г Москва, ул Тверская"));
    // The reply holds no such value, and a missing key leaves the field empty.
    EXPECT_TRUE(company->BIK.isEmpty());
}

TEST_F(DaDataSuggestions, StreetRetriedOnceWithoutRegion)
{
    TSuggestionList list;
    // The default reply is empty, which sets off the second attempt with the region dropped and
    // the city kept. That one is empty as well, yet no third request follows.
    ASSERT_TRUE(SuggestStreetAddresses(&Service, {}, QStringLiteral("Московская обл"),
                                       QStringLiteral("г Видное"), list, QStringLiteral("Ле")));
    const QList<QByteArray> bodies = Bodies();
    ASSERT_EQ(bodies.size(), 2);
    EXPECT_TRUE(bodies[0].contains(R"("locations": [{"region": "Московская", "city": "Видное"}])"));
    EXPECT_TRUE(bodies[1].contains(R"("locations": [{"city": "Видное"}])"));
}

TEST_F(DaDataSuggestions, SameQueryAskedOnceFailuresAskedAgain)
{
    TSuggestionList list;
    // Even an empty list is remembered when the reply was valid, so the second round sends
    // nothing.
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(SuggestCities(&Service, {}, {}, QStringLiteral("Тула"), list));
    EXPECT_EQ(Server->Requests().size(), 1);

    struct Case {
        int Status;
        QByteArray Body;
    };
    // A server error, a body that is not JSON, and valid JSON that is an array instead of an
    // object.
    const Case failures[] = {{500, "{}"}, {200, "not json"}, {200, "[1]"}};
    int expected = 1;
    for (const Case &c : failures) {
        Status = c.Status;
        Body = c.Body;
        // The running count makes the query new for each failure ("Ор1", "Ор3", "Ор5"), so an
        // earlier answer cannot stand in for it.
        const QString query = QStringLiteral("Ор") + QString::number(expected);
        for (int i = 0; i < 2; ++i) {
            // A failure still returns true with an empty list, so the result alone does not tell
            // it from a query without matches.
            ASSERT_TRUE(SuggestCities(&Service, {}, {}, query, list));
            EXPECT_TRUE(list.isEmpty());
        }
        // Both rounds reach the server because a failure is not cached: the total goes from 1 to
        // 3, 5 and 7.
        expected += 2;
        EXPECT_EQ(Server->Requests().size(), expected) << c.Status;
    }
    // The server gone: a transport failure, also not kept.
    Server.reset();
    ASSERT_TRUE(SuggestCities(&Service, {}, {}, QStringLiteral("Тверь"), list));
    EXPECT_TRUE(list.isEmpty());
}

TEST_F(DaDataSuggestions, ATokenWithALineBreakSendsNothing)
{
    // Put into a header as it is, this token would end the Authorization line and start another
    // header, so no request goes out and the caller gets an empty list.
    TDaDataSuggestions bad(QStringLiteral("abc\r\nX-Other: 1"));
    TSuggestionList list;
    ASSERT_TRUE(SuggestNames(&bad, QStringLiteral("Ив"), list));
    EXPECT_TRUE(list.isEmpty());
    EXPECT_TRUE(Server->Requests().isEmpty());
}

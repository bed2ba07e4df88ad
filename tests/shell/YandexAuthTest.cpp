// The Yandex.Disk token: the authorisation page's address, the code taken
// from what the user pasted, the refusal without configuration, and the
// token request against a local HTTPS server standing in for the service.
#include "../base/TestLog.h"
#include "../base/WebTestServer.h"
#include "ShellFixture.h"
#include "TestFolder.h"
#include "base/net/cuWeb.h"
#include "base/process/cuApplicationSession.h"
#include "controls/widgets/baShellUtils.h"
#include "shell/dialogs/unYandexAuthForm.h"

#include <QLineEdit>
#include <QPushButton>
#include <QUrl>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace
{

// The service of the test: TLS on 127.0.0.1, a trusted certificate, and the
// program configured for it; the settings go back afterwards.
class YandexAuthTest : public ::testing::Test
{
protected:
    // The server's handler calls back into the fixture for each request, so a test changes the
    // reply just by assigning Body and Status before it asks.
    YandexAuthTest()
        : Server([this](const WebTestRequest &ARequest) { return Answer(ARequest); }, "127.0.0.1",
                 Folder.file(QStringLiteral("cert.pem")))
    {
        Saved = YandexOAuthSettings();
        YandexOAuthSettings() = {Server.Url({}, QStringLiteral("https")),
                                 QStringLiteral("0123456789abcdef0123456789abcdef"),
                                 QStringLiteral("fedcba9876543210fedcba9876543210")};
        // The server is given this same certificate file. Without this line the client would not
        // accept its certificate, and the requests over TLS would fail.
        TWeb::SetTrustedCAFile(Folder.file(QStringLiteral("cert.pem")));
        TWeb::SetReadTimeout(3000);
    }
    ~YandexAuthTest() override
    {
        YandexOAuthSettings() = Saved;
        // The callback a test installs refers to that test's locals, so it must not outlive the
        // test.
        SetYandexAuthCodeAsk({});
        TWeb::SetTrustedCAFile({});
        TWeb::SetReadTimeout(25000);
        ApplicationSession()->SetShowWebLinks(true);
    }
    // Path and fields are not looked at here: every request gets the same reply, and the tests
    // check what was sent through Server.Requests().
    WebTestReply Answer(const WebTestRequest &)
    {
        WebTestReply reply;
        reply.Headers = "Content-Type: application/json\r\n";
        reply.Body = Body;
        reply.Status = Status;
        return reply;
    }

    GlobalFixture GlobalScope;
    // Stands before Server because members are initialised in the order of declaration and the
    // server's certificate path comes from this folder.
    TestFolder Folder;
    WebTestServer Server;
    TYandexOAuthSettings Saved;
    QByteArray Body = R"({"token_type": "bearer", "access_token": "AQAAAAtoken", "expires_in": 31536000})";
    int Status = 200;
};

} // namespace

TEST(YandexAuthRules, TheAuthorizePageAndThePastedCode)
{
    const QUrl url(YandexAuthorizeURL({QStringLiteral("https://oauth.example"),
                                       QStringLiteral("abc"), QStringLiteral("secret")},
                                      QStringLiteral("250301120000")));
    EXPECT_EQ(url.host(), QStringLiteral("oauth.example"));
    EXPECT_EQ(url.path(), QStringLiteral("/authorize"));
    const QList<QPair<QString, QString>> items = QUrlQuery(url).queryItems();
    // Exactly three fields: this guards the indexes below and also shows that the client secret,
    // though given, is not put into the address the user opens.
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0], qMakePair(QStringLiteral("response_type"), QStringLiteral("code")));
    EXPECT_EQ(items[1], qMakePair(QStringLiteral("client_id"), QStringLiteral("abc")));
    EXPECT_EQ(items[2], qMakePair(QStringLiteral("device_id"), QStringLiteral("250301120000")));
    EXPECT_EQ(YandexDeviceID().size(), 12);

    // Either the bare code or the whole address may be pasted. Spaces round a bare code are
    // dropped; from an address only the code field is taken and decoded, so "73%2056&state=x"
    // gives "73 56". No code gives an empty string.
    const struct {
        const char *Pasted, *Code;
    } cases[] = {
        {"  7355608 ", "7355608"},
        {"https://oauth.example/verification_code?code=7355608", "7355608"},
        {"https://oauth.example/verification_code?code=73%2056&state=x", "73 56"},
        {"https://oauth.example/verification_code?code=", ""},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(YandexCodeFromText(QString::fromUtf8(c.Pasted)), QString::fromUtf8(c.Code))
            << c.Pasted;
}

TEST_F(YandexAuthTest, TheCodeBecomesTheTokenAndTheTokenStaysOutOfTheLog)
{
    TestLog log;
    QString asked;
    // Takes the place of the dialog: it keeps the address it was shown, hands back a code through
    // the reference, and returns true as if the user had confirmed.
    SetYandexAuthCodeAsk([&](const QString &AURL, QString &ACode) {
        asked = AURL;
        ACode = YandexCodeFromText(Server.Url(QStringLiteral("/verification_code?code=7355608"),
                                              QStringLiteral("https")));
        return true;
    });
    QString token;
    ASSERT_TRUE(YandexAuthFormExecute(token));
    EXPECT_EQ(token, QStringLiteral("AQAAAAtoken"));
    EXPECT_TRUE(asked.startsWith(YandexOAuthSettings().Host + QStringLiteral("/authorize?")));

    ASSERT_EQ(Server.Requests().size(), 1);
    const WebTestRequest request = Server.Requests().first();
    EXPECT_EQ(request.Method, "POST");
    EXPECT_EQ(request.Path, "/token");
    EXPECT_TRUE(request.Header("Content-Type").startsWith("application/x-www-form-urlencoded"));
    const QList<QPair<QString, QString>> fields =
        QUrlQuery(QString::fromUtf8(request.Body)).queryItems();
    // The parsed body must hold these four fields in this order. The code is the bare 7355608, not
    // the address it was taken from.
    ASSERT_EQ(fields.size(), 4);
    EXPECT_EQ(fields[0], qMakePair(QStringLiteral("grant_type"),
                                   QStringLiteral("authorization_code")));
    EXPECT_EQ(fields[1], qMakePair(QStringLiteral("code"), QStringLiteral("7355608")));
    EXPECT_EQ(fields[2], qMakePair(QStringLiteral("client_id"), YandexOAuthSettings().ClientID));
    EXPECT_EQ(fields[3],
              qMakePair(QStringLiteral("client_secret"), YandexOAuthSettings().ClientSecret));

    const QString text = log.Text();
    // Checked first because it proves that the exchange was logged at all; otherwise the absence
    // of the token and the secret below would mean nothing.
    EXPECT_TRUE(text.contains(QStringLiteral("YandexAuthForm.PostJSON.End")));
    EXPECT_FALSE(text.contains(QStringLiteral("AQAAAAtoken")));
    EXPECT_FALSE(text.contains(YandexOAuthSettings().ClientSecret));
}

TEST_F(YandexAuthTest, RepliesWithoutATokenAndFailuresAreErrors)
{
    const QString url = Server.Url(QStringLiteral("/token"), QStringLiteral("https"));
    // Each case fails at its own stage: a refusal with a description, which is added to the
    // message; JSON with no token; a body that is not JSON; and a status of 401, which decides the
    // message before the body does.
    const struct {
        QByteArray Body;
        int Status;
        const char *Message;
    } cases[] = {
        {R"({"error": "invalid_grant", "error_description": "Code has expired"})", 200,
         "Сервис не выдал токен доступа: Code has expired"},
        {R"({"token_type": "bearer"})", 200, "Сервис не выдал токен доступа"},
        {"<html>busy</html>", 200, "Нет ответа от сервиса"},
        {R"({"error": "invalid_client"})", 401, "Невозможно выполнить запрос к серверу "},
    };
    for (const auto &c : cases) {
        Body = c.Body;
        Status = c.Status;
        try {
            YandexPostJSON(url, QStringLiteral("1"), QStringLiteral("id"), QStringLiteral("secret"));
            // Reached only when no exception came; the failure is noted and the loop goes on to
            // the next case.
            ADD_FAILURE() << "a token from " << c.Body.toStdString();
        } catch (const Exception &E) {
            EXPECT_TRUE(E.Message().startsWith(QString::fromUtf8(c.Message)))
                << E.Message().toStdString();
        }
    }
    // The secret never goes in clear: a plain address is refused unasked.
    const qsizetype asked = Server.Requests().size();
    // Same server, only the scheme differs. The equal request counts before and after show that
    // the refusal comes before anything is sent.
    EXPECT_THROW(YandexPostJSON(Server.Url(QStringLiteral("/token"), QStringLiteral("http")),
                                QStringLiteral("1"), QStringLiteral("id"), QStringLiteral("s")),
                 Exception);
    EXPECT_EQ(Server.Requests().size(), asked);
}

TEST_F(YandexAuthTest, WithoutConfigurationOrWebLinksTheAuthorisationIsRefused)
{
    bool asked = false;
    // The assignment is also the return value: the callback notes that it was called and agrees.
    // It must never run here.
    SetYandexAuthCodeAsk([&](const QString &, QString &) { return asked = true; });
    const TYandexOAuthSettings configured = YandexOAuthSettings();
    // Each step has a single cause: first the secret is missing, then the settings are whole again
    // but web links are off. Either one alone must refuse.
    for (int step = 0; step < 2; ++step) {
        if (step == 0)
            YandexOAuthSettings().ClientSecret.clear();
        else {
            YandexOAuthSettings() = configured;
            ApplicationSession()->SetShowWebLinks(false);
        }
        EXPECT_FALSE(YandexAuthAvailable());
        QString token;
        try {
            YandexAuthFormExecute(token);
            ADD_FAILURE() << "no refusal";
        } catch (const Exception &E) {
            EXPECT_EQ(E.Message(), QStringLiteral("Автоматическая авторизация на сервисе Яндекс "
                                                  "недоступна в данной конфигурации"));
        }
        EXPECT_TRUE(token.isEmpty());
    }
    // Neither the user nor the service was asked in either step, so the check comes before both.
    EXPECT_FALSE(asked);
    EXPECT_TRUE(Server.Requests().isEmpty());
}

TEST_F(YandexAuthTest, TheDialogTakesTheCodeFromAPastedAddress)
{
    // Replaces the launcher, so that a page opened by the dialog would start no browser during the
    // test.
    SetShellExecute([](const QString &, const QString &, const QString &) { return 42; });
    TYandexAuthForm form;
    EXPECT_FALSE(form.OKButton()->isEnabled());
    form.CodeEdit()->setText(QStringLiteral("https://x/verification_code?code=5551234"));
    EXPECT_TRUE(form.OKButton()->isEnabled());
    // Called directly, with no exec and no event loop. The edit still holds the whole address,
    // while Code() gives only the 5551234 taken from it.
    form.accept();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(form.Code(), QStringLiteral("5551234"));
    SetShellExecute({});
}

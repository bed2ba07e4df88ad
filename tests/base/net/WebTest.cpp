/*
 * Runs the TWeb HTTP client against small local servers and checks both what the caller gets back
 * and what went over the wire. Route picks a reply by the request's path, and the server keeps the
 * requests it received, so a test can also prove that nothing was sent. Failures are expected as
 * EWebError with a kind, while a cancelled progress session makes the call return false. Timeouts,
 * the deadline, the trusted certificate file and the progress handlers are set through static
 * calls and stay set after a test, so each test that changes them puts them back.
 */
#include "../WebTestServer.h"
#include "TestFolder.h"
#include "base/net/cuWeb.h"
#include "base/process/cuProgress.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QThread>

#include <thread>

#include <gtest/gtest.h>

namespace {

// Header lines are given raw, each closed by its own CRLF, so several can stand in one string.
WebTestReply Reply(const QByteArray &ABody, const QByteArray &AHeaders = {}, int AStatus = 200)
{
    WebTestReply r;
    r.Body = ABody;
    r.Headers = AHeaders;
    r.Status = AStatus;
    return r;
}

// Answers the usual paths of the tests.
WebTestReply Route(const WebTestRequest &ARequest)
{
    // No charset is declared, so the client has to read the Cyrillic as UTF-8 by itself.
    if (ARequest.Path == "/hello")
        return Reply("привет", "Content-Type: text/plain\r\n");
    // The same word at one byte a letter, which reads right only if the declared charset is used.
    if (ARequest.Path == "/cp1251")
        return Reply("\xEF\xF0\xE8\xE2\xE5\xF2", "Content-Type: text/plain; charset=windows-1251\r\n");
    // Sends the request's body back, so the text a caller receives shows what the server was sent.
    if (ARequest.Path == "/echo")
        return Reply(ARequest.Body, "Content-Type: text/plain; charset=utf-8\r\n");
    if (ARequest.Path == "/moved")
        return Reply({}, "Location: /hello\r\n", 302);
    if (ARequest.Path == "/ftp")
        return Reply({}, "Location: ftp://127.0.0.1/x\r\n", 302);
    // 4 MiB with pauses between the chunks, so the transfer lasts long enough to be cancelled
    // while the body arrives.
    if (ARequest.Path == "/big") {
        WebTestReply r = Reply(QByteArray(4 << 20, 'x'));
        r.ChunkDelayMs = 2;
        return r;
    }
    if (ARequest.Path == "/fault") {
        // A long error reply, as a SOAP service gives a fault.
        QByteArray body = "<fault>";
        // The size is in bytes and the loop stops at 20000 or just above, so the body with its
        // closing tag is longer than that and far beyond the 4096 limit that one test sets.
        while (body.size() < 20000)
            body += "Описание ошибки. ";
        return Reply(body + "</fault>", "Content-Type: text/xml; charset=utf-8\r\n", 500);
    }
    // The reply stops coming before it is complete while the connection stays open, so only a
    // timeout on the client's side ends the wait.
    if (ARequest.Path == "/stall") {
        WebTestReply r = Reply(QByteArray(1000, 'x'));
        r.Stall = true;
        return r;
    }
    if (ARequest.Path == "/trickle") {
        // A byte at a time, never silent for long: a minute in all.
        WebTestReply r = Reply(QByteArray(600, 'x'));
        r.ChunkSize = 1;
        r.ChunkDelayMs = 100;
        return r;
    }
    // Paths not listed above end here; the test of a 404 asks for /missing.
    return Reply("no such page", {}, 404);
}

// Cancels the progress session as soon as the bar first moves.
class CancellingWindow : public TProgressWindowHandler
{
public:
    void ShowWindow(const TProgressData &, const QString &) override {}
    void SetBar(int APosition, int) override
    {
        // Counted so that the test can tell that the cancel came from a moving bar and not from
        // before the transfer.
        ++Bars;
        TProgress::Cancel();
    }
    void HideBar() override {}
    QString Text() const override { return {}; }
    void SetText(const QString &) override {}
    void ProcessMessages() override {}
    void HideWindow() override {}
    int Bars = 0;
};

// Shortens the read timeout for one scope. The destructor sets 0 again even when a failed ASSERT
// leaves the test early, so later tests do not inherit the short value.
class ShortTimeout
{
public:
    explicit ShortTimeout(int AMSecs) { TWeb::SetReadTimeout(AMSecs); }
    ~ShortTimeout() { TWeb::SetReadTimeout(0); }
};

// The same for the limit on a whole exchange. Its destructor also clears a deadline set directly
// later in the scope.
class ShortDeadline
{
public:
    explicit ShortDeadline(int AMSecs) { TWeb::SetDeadline(AMSecs); }
    ~ShortDeadline() { TWeb::SetDeadline(0); }
};

} // namespace

TEST(Web, GetAndPost)
{
    WebTestServer server(Route);
    QString text;
    ASSERT_TRUE(TWeb::Get(server.Url("/hello"), text));
    EXPECT_EQ(text, QString::fromUtf8("привет"));
    ASSERT_TRUE(TWeb::Get(server.Url("/cp1251"), text));
    EXPECT_EQ(text, QString::fromUtf8("привет"));
    EXPECT_TRUE(TWeb::Get(server.Url("/hello")));

    // Cyrillic goes as UTF-8 with the byte length declared.
    const QString body = QString::fromUtf8("Заявка №1");
    // The path echoes the body, so equal text proves that encoding on the way out and decoding on
    // the way back agree.
    ASSERT_TRUE(TWeb::Post(server.Url("/echo"), "text/plain", body, text));
    EXPECT_EQ(text, body);
    const WebTestRequest post = server.Requests().last();
    EXPECT_EQ(post.Method, "POST");
    EXPECT_EQ(post.Body, body.toUtf8());
    // The header must count bytes, not characters: this text has 9 characters and 17 bytes, as
    // each of the six letters takes two and the number sign three. A length of 9 would cut the
    // body short.
    EXPECT_EQ(post.Header("Content-Length").toInt(), body.toUtf8().size());
    // Guards the sample itself: with plain ASCII text the two counts would be equal and the check
    // above would prove nothing.
    EXPECT_NE(body.toUtf8().size(), body.size());
    // The caller passed a bare text/plain; the client adds the charset it encoded the body with.
    EXPECT_EQ(post.Header("Content-Type"), "text/plain; charset=utf-8");
    EXPECT_TRUE(TWeb::Post(server.Url("/echo"), "application/json", "{}"));

    QBuffer stream;
    stream.open(QIODevice::ReadWrite);
    ASSERT_TRUE(TWeb::Get(server.Url("/hello"), stream));
    // The stream is handed back rewound, so the caller can read the body without seeking first.
    EXPECT_EQ(stream.pos(), 0);
    EXPECT_EQ(stream.readAll(), QByteArray("привет"));
}

TEST(Web, RedirectsAndErrors)
{
    WebTestServer server(Route);
    QString text;
    ASSERT_TRUE(TWeb::Get(server.Url("/moved"), text));
    EXPECT_EQ(text, QString::fromUtf8("привет"));
    // The Location was a bare path, so it was resolved against the address first asked, and the
    // second request reached the same server.
    EXPECT_EQ(server.Requests().last().Path, "/hello");

    try {
        TWeb::Get(server.Url("/missing"), text);
        FAIL() << "a 404 must raise";
    } catch (const EWebError &e) {
        EXPECT_EQ(e.StatusCode(), 404);
        EXPECT_TRUE(e.Message().contains("404")) << e.Message().toStdString();
    }
    // A redirect to another protocol is not followed.
    EXPECT_THROW(TWeb::Get(server.Url("/ftp"), text), EWebError);

    // Nothing listens there.
    const QString refused = QStringLiteral("http://127.0.0.1:1/hello");
    EXPECT_THROW(TWeb::Get(refused), EWebError);
}

TEST(Web, ExchangeReadsErrorRepliesWholeAndSendsTheAccount)
{
    WebTestServer server(Route);
    TWebReply reply;
    // Exchange hands an error status back in the reply where Get raises, because a service puts
    // its fault text in the body. The limit of 1 << 20 bytes is far above this body's size.
    TWeb::Exchange(server.Url("/fault"), QStringLiteral("text/xml"), "<call/>",
                   {QStringLiteral("SOAPAction: \"urn:a\"")},
                   {QStringLiteral("user&1"), QStringLiteral("pass:word")}, 1 << 20, reply);
    EXPECT_EQ(reply.StatusCode, 500);
    EXPECT_EQ(reply.ContentType, "text/xml; charset=utf-8");
    EXPECT_GT(reply.Body.size(), 20000);
    EXPECT_TRUE(reply.Body.startsWith("<fault>") && reply.Body.endsWith("</fault>"));
    const WebTestRequest post = server.Requests().last();
    EXPECT_EQ(post.Method, "POST");
    EXPECT_EQ(post.Body, "<call/>");
    EXPECT_EQ(post.Header("Content-Type"), "text/xml; charset=utf-8");
    EXPECT_EQ(post.Header("SOAPAction"), "\"urn:a\"");
    // Basic credentials are the name, a colon and the password in Base64. The name ends at the
    // first colon, so the password may hold one, and the & must arrive unescaped.
    EXPECT_EQ(post.Header("Authorization"), "Basic " + QByteArray("user&1:pass:word").toBase64());

    // Without a content type: a GET, without an account: no credentials.
    TWeb::Exchange(server.Url("/hello"), {}, {}, {}, {}, 0, reply);
    EXPECT_EQ(reply.StatusCode, 200);
    // Exchange gives the body as raw bytes, undecoded. The limit of 0 passed above does not stop
    // these 12 bytes.
    EXPECT_EQ(reply.Body, QByteArray("привет"));
    EXPECT_EQ(server.Requests().last().Method, "GET");
    EXPECT_TRUE(server.Requests().last().Header("Authorization").isEmpty());

    // A body past the limit stops the transfer.
    try {
        // The body is over 20000 bytes, so the transfer is broken off on the way and raises
        // instead of returning a shortened reply.
        TWeb::Exchange(server.Url("/fault"), {}, {}, {}, {}, 4096, reply);
        FAIL() << "a reply past the limit must raise";
    } catch (const EWebError &e) {
        EXPECT_EQ(e.Kind(), wekAborted);
    }
    // Transfer failures raise as elsewhere.
    EXPECT_THROW(TWeb::Exchange(QStringLiteral("http://127.0.0.1:1/x"), {}, {}, {}, {}, 0, reply),
                 EWebError);
}

TEST(Web, TlsVerifiesCertificateAndHost)
{
    TestFolder folder;
    // One path serves twice: the server is given it for its certificate, and later the client is
    // told to trust that file.
    const QString cert = folder.file("cert.pem");
    WebTestServer server(Route, "127.0.0.1", cert);
    QString text;
    // Self-signed: refused, also with the scheme in capitals.
    EXPECT_THROW(TWeb::Get(server.Url("/hello"), text), EWebError);
    EXPECT_THROW(TWeb::Get(server.Url("/hello", "HTTPS"), text), EWebError);
    // The handshake fails before the request is sent, so neither path nor headers reached the
    // server.
    EXPECT_TRUE(server.Requests().isEmpty());

    // A self-signed certificate is its own issuer, so trusting the file itself is enough for the
    // check to pass.
    TWeb::SetTrustedCAFile(cert);
    EXPECT_TRUE(TWeb::Get(server.Url("/hello", "HTTPS"), text));
    EXPECT_EQ(text, QString::fromUtf8("привет"));

    // A trusted certificate for another host name is refused.
    const QString otherCert = folder.file("other.pem");
    WebTestServer other(Route, "other.example", otherCert);
    // The certificate is trusted here, which leaves the host name as the reason for the refusal.
    TWeb::SetTrustedCAFile(otherCert);
    EXPECT_THROW(TWeb::Get(other.Url("/hello"), text), EWebError);
    EXPECT_TRUE(other.Requests().isEmpty());
    // The setting is shared by the later tests, so it is emptied again.
    TWeb::SetTrustedCAFile({});
}

TEST(Web, ProgressCancel)
{
    WebTestServer server(Route);
    QBuffer stream;
    stream.open(QIODevice::ReadWrite);

    // Cancelled before the start: false, nothing sent.
    {
        TProgressSession session(QString(), poNoInformCancelled);
        TProgress::Cancel();
        // A cancel is the user's choice and no error: the call returns false and does not raise.
        EXPECT_FALSE(TWeb::Get(server.Url("/big"), stream, true, "Загрузка"));
    }
    EXPECT_TRUE(server.Requests().isEmpty());

    // Cancelled while the body arrives: the transfer stops early.
    CancellingWindow window;
    TProgress::SetWindowHandler(&window);
    // Each reading is 1000 later than the one before, so showing the bar does not depend on how
    // fast the transfer really runs.
    TProgress::SetTickCountSource([] {
        static qint64 t = 0;
        return t += 1000;
    });
    bool done = true;
    {
        TProgressSession session(QString(), poShowImmediately | poNoInformCancelled);
        done = TWeb::Get(server.Url("/big"), stream, true, "Загрузка");
    }
    // The window is a local object, so the handler has to be taken away before it goes out of
    // scope.
    TProgress::SetWindowHandler(nullptr);
    TProgress::SetTickCountSource({});
    EXPECT_FALSE(done);
    EXPECT_GT(window.Bars, 0);
    // Less than the full 4194304 bytes arrived, so the cancel took effect during the transfer and
    // not after it.
    EXPECT_LT(stream.size(), 4 << 20);
    // One request in all: the call cancelled before its start added none.
    EXPECT_EQ(server.Requests().size(), 1);
}

TEST(Web, StalledReplyTimesOut)
{
    // The path sends part of its body and then nothing, so it is the silence that has to trip this
    // limit.
    ShortTimeout timeout(300);
    WebTestServer server(Route);
    QString text;
    QElapsedTimer timer;
    timer.start();
    EXPECT_THROW(TWeb::Get(server.Url("/stall"), text), EWebError);
    // The library looks at an idle transfer about once a second.
    EXPECT_LT(timer.elapsed(), 10000);
}

// However the data trickles, an exchange ends at its deadline; a file moved
// at a fair rate earns the time it needs.
TEST(Web, ATricklingReplyEndsAtTheWholeExchangesDeadline)
{
    // At one byte every 100 ms the read timeout sees steady progress, and the reply would need 60
    // s. The limit on the whole exchange is what ends it, and its 1500 ms appear in the message as
    // 1.5 s.
    ShortDeadline deadline(1500);
    WebTestServer server(Route);
    QString text;
    try {
        TWeb::Get(server.Url("/trickle"), text);
        ADD_FAILURE() << "a reply trickling past the deadline must raise";
    } catch (const EWebError &e) {
        EXPECT_EQ(e.Kind(), wekTimedOut);
        EXPECT_TRUE(e.Message().contains(QStringLiteral("не завершился за 1.5 с")))
            << e.Message().toStdString();
    }
    // Shorter still, yet the 4 MiB file must arrive whole: data coming at a fair rate extends the
    // time allowed. The destructor of deadline clears this value too.
    TWeb::SetDeadline(300);
    QBuffer file;
    file.open(QIODevice::ReadWrite);
    EXPECT_TRUE(TWeb::Get(server.Url("/big"), file));
    EXPECT_EQ(file.size(), 4 << 20);
}

// Where a redirect leads decides whether it is followed: on the same host
// (its port, or up from http to https) by default; a plain GET of a download
// also to another host; never down from https to http, and nothing at all
// for an exchange with a service.
TEST(Web, RedirectsAreFollowedOnlyWhereTheRequestMayGo)
{
    TestFolder folder;
    const QString certFile = folder.path() + QStringLiteral("/tls.pem");
    // Captured by reference, so each row can give the running servers a new target.
    QByteArray location;
    const auto redirecting = [&](const WebTestRequest &ARequest) {
        // The status is read from the path: /go302 leaves 302 after the first three characters,
        // while a bare /go leaves nothing and means 307.
        if (ARequest.Path.startsWith("/go"))
            return Reply({}, "Location: " + location + "\r\n",
                         ARequest.Path.mid(3).isEmpty() ? 307 : ARequest.Path.mid(3).toInt());
        return Route(ARequest);
    };
    WebTestServer origin(redirecting);
    WebTestServer secure(redirecting, "127.0.0.1", certFile);
    WebTestServer other(Route);
    // Trusted from the start, so a refused row that involves the TLS server fails by the redirect
    // rule and not by its certificate.
    TWeb::SetTrustedCAFile(certFile);
    const QByteArray otherPort = QByteArray::number(other.Port());
    const QByteArray originPort = QByteArray::number(origin.Port());
    enum Call { Get, Post, Exchange };
    // In the rows 307 keeps the method and the body, so /echo returns the posted text, while 303
    // turns the post into a GET and leads to /hello. The row for a service's exchange points at
    // the same host and is still refused.
    const struct {
        const char *Name;
        Call Kind;
        TWebRedirects Rule;
        bool Secure; // asked of the TLS server
        QByteArray Location;
        const char *Go; // "/go" (307) or "/go302", "/go303"
        bool Followed;
    } cases[] = {
        {"post on the same host", Post, wrSameHost, false, "/echo", "/go", true},
        {"post to another port", Post, wrSameHost, false, "http://127.0.0.1:" + otherPort + "/echo",
         "/go", false},
        {"get to another host name", Get, wrSameHost, false,
         "http://localhost:" + originPort + "/hello", "/go302", false},
        {"download get to another host", Get, wrDownload, false,
         "http://localhost:" + otherPort + "/hello", "/go302", true},
        {"download post to another host", Post, wrDownload, false,
         "http://localhost:" + otherPort + "/echo", "/go", false},
        {"down from https to http", Get, wrDownload, true,
         "http://127.0.0.1:" + otherPort + "/hello", "/go302", false},
        {"up from http to https is another origin", Get, wrSameHost, false,
         "https://127.0.0.1:" + QByteArray::number(secure.Port()) + "/hello", "/go302", false},
        {"a download may go up from http to https", Get, wrDownload, false,
         "https://127.0.0.1:" + QByteArray::number(secure.Port()) + "/hello", "/go302", true},
        {"a service's exchange", Exchange, wrSameHost, false, "/hello", "/go302", false},
        {"none", Get, wrNone, false, "/hello", "/go302", false},
        {"see other turns a post into a get", Post, wrSameHost, false, "/hello", "/go303", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        // Set before the request, because the server reads it when it answers.
        location = c.Location;
        // The server's list grows from row to row, so a refused row is judged against the count
        // before it.
        const int otherBefore = int(other.Requests().size());
        const QString url = (c.Secure ? secure : origin).Url(QString::fromLatin1(c.Go));
        // The rule holds until the end of this pass of the loop, so the next row starts without
        // it.
        TWebRedirectScope rule(c.Rule);
        QString text;
        try {
            if (c.Kind == Post) {
                ASSERT_TRUE(TWeb::Post(url, QStringLiteral("text/plain"), QStringLiteral("тело"), text));
            } else if (c.Kind == Get) {
                ASSERT_TRUE(TWeb::Get(url, text));
            } else {
                TWebReply reply;
                TWeb::Exchange(url, {}, {}, {}, {QStringLiteral("user"), QStringLiteral("secret")},
                               1 << 20, reply);
                text = QString::fromUtf8(reply.Body);
            }
            // Reached only when nothing was raised, so a row that should be refused fails here.
            EXPECT_TRUE(c.Followed) << "followed: " << text.toStdString();
            EXPECT_EQ(text, QString(c.Location.endsWith("/echo") ? QStringLiteral("тело")
                                                                   : QStringLiteral("привет")));
        } catch (const EWebError &e) {
            EXPECT_FALSE(c.Followed) << e.Message().toStdString();
            // The refusal has a kind of its own, which tells it from a failed connection or an
            // error status.
            EXPECT_EQ(e.Kind(), wekRedirect) << e.Message().toStdString();
            EXPECT_TRUE(e.Message().contains(u"перенаправил")) << e.Message().toStdString();
        }
        if (!c.Followed) {
            EXPECT_EQ(other.Requests().size(), otherBefore) << "nothing reached the other host";
        }
    }
    TWeb::SetTrustedCAFile({});
}

TEST(Web, PutPatchDeleteCarryTheirHeadersAndBodies)
{
    // Answers with the method's name, so the reply itself shows which method was sent; /gone gives
    // an error with a JSON body.
    WebTestServer server([](const WebTestRequest &ARequest) {
        if (ARequest.Path == "/gone")
            return Reply(R"({"error":"DiskNotFoundError"})", "Content-Type: application/json\r\n",
                         404);
        return Reply("ok:" + ARequest.Method, "Content-Type: text/plain\r\n");
    });
    const QStringList headers{QStringLiteral("Authorization: OAuth t-1"),
                              QStringLiteral("Accept: application/json")};
    QString text;
    ASSERT_TRUE(TWeb::Get(server.Url("/r"), text, headers));
    EXPECT_EQ(server.Requests().last().Header("Authorization"), "OAuth t-1");

    const QString json = QStringLiteral(R"({"a": {"b":"ж"}})");
    ASSERT_TRUE(TWeb::Patch(server.Url("/r"), "application/json", json, text, headers));
    EXPECT_EQ(text, QStringLiteral("ok:PATCH"));
    WebTestRequest request = server.Requests().last();
    EXPECT_EQ(request.Method, "PATCH");
    // The Cyrillic letter in the JSON makes this a check of the encoding as well.
    EXPECT_EQ(request.Body, json.toUtf8());
    EXPECT_EQ(request.Header("Content-Type"), "application/json; charset=utf-8");
    EXPECT_EQ(request.Header("Accept"), "application/json");

    ASSERT_TRUE(TWeb::Put(server.Url("/dir"), {}, {}, text, headers));
    request = server.Requests().last();
    EXPECT_EQ(request.Method, "PUT");
    // An empty body still has to be declared as 0 bytes, so that the server does not wait for one.
    EXPECT_EQ(request.Header("Content-Length"), "0");

    QBuffer upload;
    upload.setData(QByteArray(100000, 'u'));
    upload.open(QIODevice::ReadOnly);
    // Moved off the start on purpose: had the upload begun at the current position, 99500 bytes
    // would arrive.
    upload.seek(500);
    ASSERT_TRUE(TWeb::Put(server.Url("/file"), upload, text));
    request = server.Requests().last();
    EXPECT_EQ(request.Method, "PUT");
    EXPECT_EQ(request.Body.size(), 100000); // the whole stream, from its start

    ASSERT_TRUE(TWeb::Delete(server.Url("/r?permanently=true"), text, headers));
    EXPECT_EQ(server.Requests().last().Method, "DELETE");
    // The recorded path includes the query, so this shows that the parameter was sent along.
    EXPECT_EQ(server.Requests().last().Path, "/r?permanently=true");

    try {
        TWeb::Delete(server.Url("/gone"), text, headers);
        FAIL() << "a 404 must raise";
    } catch (const EWebError &e) {
        EXPECT_EQ(e.Kind(), wekHTTPStatus);
        EXPECT_EQ(e.StatusCode(), 404);
        // The error carries the reply's body, from which a caller can read the service's own error
        // code.
        EXPECT_EQ(e.ReplyBody(), R"({"error":"DiskNotFoundError"})");
    }
    // A line break inside one entry would be sent as two headers, so such an entry raises.
    EXPECT_THROW(TWeb::Get(server.Url("/r"), text, {QStringLiteral("X: a\r\nY: b")}), EWebError);
}

TEST(Web, ErrorsTellTheirKind)
{
    QString text;
    const auto kindOf = [&](const QString &AURL) {
        try {
            TWeb::Get(AURL, text);
        } catch (const EWebError &e) {
            return e.Kind();
        }
        // Returned when nothing was raised; it matches none of the kinds expected below, so a call
        // that succeeds fails the comparison.
        return TWebErrorKind(255);
    };
    // Nothing listens there.
    EXPECT_EQ(kindOf(QStringLiteral("http://127.0.0.1:1/x")), wekRefused);
    {
        ShortTimeout timeout(300);
        WebTestServer server(Route);
        EXPECT_EQ(kindOf(server.Url("/stall")), wekTimedOut);
    }
    {
        // The server hangs up in the middle of its reply.
        const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
        // Zeroed, so the port stays 0 and the system picks a free one; getsockname reads back
        // which.
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
        socklen_t len = sizeof addr;
        ::getsockname(listener, reinterpret_cast<sockaddr *>(&addr), &len);
        ::listen(listener, 1);
        // The socket already listens when the thread starts, so a client that connects before
        // accept is called waits in the queue and is not refused.
        std::thread hangUp([listener] {
            const int fd = ::accept(listener, nullptr, nullptr);
            char buffer[4096];
            ::recv(fd, buffer, sizeof buffer, 0);
            // Declares 1000 bytes and sends 3 before closing, so the client sees the connection
            // end inside the body. The size less one leaves out the string's closing zero, and
            // MSG_NOSIGNAL keeps a vanished client from ending the process by a signal.
            const char reply[] = "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\nabc";
            ::send(fd, reply, sizeof reply - 1, MSG_NOSIGNAL);
            ::close(fd);
        });
        EXPECT_EQ(kindOf(QStringLiteral("http://127.0.0.1:%1/x").arg(ntohs(addr.sin_port))),
                  wekClosed);
        // Joined before the listener is closed, as the thread uses it; destroying a thread that
        // was not joined would end the program.
        hangUp.join();
        ::close(listener);
    }
    {
        // A stream that cannot take the body breaks the transfer off here.
        WebTestServer server(Route);
        // Opened for reading only, so writing the first bytes of the body fails.
        QBuffer readOnly;
        readOnly.open(QIODevice::ReadOnly);
        try {
            TWeb::Get(server.Url("/hello"), readOnly);
            FAIL() << "a stream that takes nothing must raise";
        } catch (const EWebError &e) {
            EXPECT_EQ(e.Kind(), wekAborted);
        }
    }
}

// The origin of an address is read as the request reads it (libcurl's own
// parser): one to three slashes after the scheme name a host, a user before
// "@" or "\@" is no host, a missing scheme is guessed; a redirect is judged
// by the same reading, so a request written with one slash keeps to the
// host it went to.
TEST(Web, TheOriginIsReadAsTheRequestReadsIt)
{
    // The expected text is the scheme, the host in small letters and the port, filled in when the
    // address has none: 443 for https, 80 for http. In the row with #x@ the fragment begins before
    // the @, so the host is the one in front.
    const struct {
        const char *Address;
        const char *Origin; // nullptr: no host read
    } cases[] = {
        {"https://mysite.ru/hook?id=1", "https://mysite.ru:443"},
        {"HTTP://MySite.RU:8080", "http://mysite.ru:8080"},
        {"http:/evil.example/x", "http://evil.example:80"},
        {"http:///evil.example/x", "http://evil.example:80"},
        {"http:////evil.example/x", nullptr},
        {"http://mysite.ru@evil.example/", "http://evil.example:80"},
        {"http://mysite.ru\\@evil.example/", "http://evil.example:80"},
        {"mysite.ru/x", "http://mysite.ru:80"},
        {"https://mysite.ru#x@evil.example/", "https://mysite.ru:443"},
        {"https://[::1]:8443/", "https://[::1]:8443"},
        {"http://{X}/", nullptr},
        {"https://mysite.ru:{P}/", nullptr},
        {"http://my site.ru/", nullptr},
        {"", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Address);
        TWebOrigin origin;
        // The result says whether a host was read; where none was, the host must also be left
        // empty, as the next check shows.
        EXPECT_EQ(ReadWebOrigin(QString::fromUtf8(c.Address), origin), c.Origin != nullptr);
        EXPECT_EQ(origin.Host.isEmpty() ? std::string() : origin.Text().toStdString(),
                  c.Origin ? std::string(c.Origin) : std::string());
    }

    WebTestServer server(Route);
    QString text;
    // With one slash after the scheme, the first request and the redirect must be read as the same
    // host, or the default rule would refuse to follow.
    ASSERT_TRUE(TWeb::Get(QStringLiteral("http:/127.0.0.1:%1/moved").arg(server.Port()), text));
    EXPECT_EQ(text, QStringLiteral("привет"));
}

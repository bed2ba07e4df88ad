// Web links and the maker's service, against small servers on 127.0.0.1:
// the service over TLS with a certificate of the test's own, a plain HTTP
// server that must never be asked, and one that never answers.
#include "../base/WebTestServer.h"
#include "TestFolder.h"
#include "base/net/cuWeb.h"
#include "base/process/cuApplicationSession.h"
#include "controls/widgets/baShellUtils.h"
#include "shell/unWebLinks.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTimer>
#include <QTcpSocket>
#include <QThread>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>

namespace {

// Answers every GET with a fixed body (or 404), in its own thread, and keeps
// the request lines.
class LocalHttpServer
{
public:
    explicit LocalHttpServer(QByteArray ABody, int AStatus = 200)
        : m_body(std::move(ABody)), m_status(AStatus)
    {
        m_thread = QThread::create([this] { Run(); });
        m_thread->start();
        while (m_port == 0)
            QThread::msleep(1);
    }
    ~LocalHttpServer()
    {
        m_stop = true;
        m_thread->wait();
        delete m_thread;
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/").arg(m_port.load()); }
    QStringList requests()
    {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }

private:
    void Run()
    {
        QTcpServer server;
        server.listen(QHostAddress::LocalHost, 0);
        m_port = server.serverPort();
        while (!m_stop) {
            if (!server.waitForNewConnection(20))
                continue;
            QTcpSocket *socket = server.nextPendingConnection();
            QByteArray request;
            while (!request.contains("\r\n\r\n") && socket->waitForReadyRead(2000))
                request += socket->readAll();
            {
                std::lock_guard lock(m_mutex);
                m_requests.append(QString::fromLatin1(request.left(request.indexOf("\r\n"))));
            }
            const QByteArray status = m_status == 200 ? "200 OK" : "404 Not Found";
            socket->write("HTTP/1.1 " + status + "\r\nContent-Length: " +
                          QByteArray::number(m_body.size()) + "\r\nConnection: close\r\n\r\n" +
                          m_body);
            socket->waitForBytesWritten(2000);
            socket->disconnectFromHost();
            delete socket;
        }
    }

    QByteArray m_body;
    int m_status;
    QThread *m_thread = nullptr;
    std::atomic<quint16> m_port{0};
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    QStringList m_requests;
};

// The service's settings back as they were; the test's certificate trusted
// while it lives.
struct ServiceScope {
    ServiceScope() : saved(MakerServiceSettings())
    {
        TWeb::SetTrustedCAFile(Cert);
    }
    ~ServiceScope()
    {
        MakerServiceSettings() = saved;
        ApplicationSession()->SetMachineID({});
        TWeb::SetTrustedCAFile({});
    }
    TMakerServiceSettings saved;
    TestFolder Folder;
    QString Cert = Folder.file(QStringLiteral("cert.pem"));
};

// The service over TLS answering every request with ABody (status AStatus).
std::unique_ptr<WebTestServer> TlsService(const ServiceScope &AScope, QByteArray ABody,
                                          int AStatus = 200)
{
    return std::make_unique<WebTestServer>(
        [ABody, AStatus](const WebTestRequest &) { return WebTestReply{AStatus, {}, ABody}; },
        "127.0.0.1", AScope.Cert);
}

// The port of a server that is not running.
QString DeadURL()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return QStringLiteral("https://127.0.0.1:%1/").arg(server.serverPort());
}

} // namespace

TEST(WebLinks, ServiceValuesArriveWhole)
{
    ServiceScope scope;
    const auto server = TlsService(scope, "ok");
    const QString account = QString::fromUtf8("Иван & Co #1 a=b");
    MakerServiceSettings().StoreAccount = [&] { return account; };
    ApplicationSession()->SetMachineID("A1F");
    QByteArray reply = "old";
    ASSERT_TRUE(RequestMakerService(server->Url("/script.php"), reply));
    EXPECT_EQ(reply, "ok");
    ASSERT_EQ(server->Requests().size(), 1);
    const QString target = QString::fromLatin1(server->Requests().first().Path);
    EXPECT_TRUE(target.startsWith("/script.php?"));
    const QUrlQuery query(target.section('?', 1));
    EXPECT_EQ(query.queryItemValue("app", QUrl::FullyDecoded), "Tellomar");
    EXPECT_EQ(query.queryItemValue("ver", QUrl::FullyDecoded), "8.39");
    EXPECT_EQ(query.queryItemValue("mid", QUrl::FullyDecoded), "A1F");
    EXPECT_EQ(query.queryItemValue("acc", QUrl::FullyDecoded), account);
    EXPECT_EQ(query.queryItems().size(), 4);
}

TEST(WebLinks, NewVersionNeedsTwoLinesAndALaterVersion)
{
    const struct {
        const char *Reply;
        bool Newer;
    } cases[] = {
        {"8.40\nБыстрее и лучше\n", true},
        {"9.0\r\nНовая версия", true},
        {"8.40", false},            // one line
        {"8.39\nТа же версия", false}, // not later
        {"8.4\nСтарее", false},     // 8.4 is before 8.39
        {"8.40\n\n", false},        // no description
        {"новая\nверсия", false},
    };
    for (const auto &c : cases) {
        ServiceScope scope;
        const auto server = TlsService(scope, QByteArray(c.Reply));
        MakerServiceSettings().ServiceURLs = {DeadURL(), server->Url("/")};
        QString description = "x", version = "y";
        EXPECT_EQ(CheckGeneralNewVersion(description, version), c.Newer) << c.Reply;
        if (c.Newer) {
            EXPECT_FALSE(description.isEmpty());
        }
        ASSERT_EQ(server->Requests().size(), 1);
        EXPECT_EQ(server->Requests().first().Method, "GET");
        EXPECT_TRUE(server->Requests().first().Path.startsWith("/checknewversion.php?app="));
    }
}

TEST(WebLinks, NoServerAnswersFalse)
{
    ServiceScope scope;
    MakerServiceSettings().ServiceURLs = {DeadURL(), DeadURL()};
    QString description = "x", version = "y";
    EXPECT_FALSE(CheckGeneralNewVersion(description, version));
    EXPECT_TRUE(description.isEmpty());
    EXPECT_TRUE(version.isEmpty());
    const auto missing = TlsService(scope, "", 404);
    QByteArray reply;
    EXPECT_FALSE(RequestMakerService(missing->Url("/x.php"), reply));
}

// The version check names the workstation and the store account: it never
// goes over plain HTTP, and never to a server whose certificate it cannot
// trust.
TEST(WebLinks, TheServiceIsAskedOverCheckedHttpsOnly)
{
    ServiceScope scope;
    LocalHttpServer plain("8.40\nНовая версия\n");
    MakerServiceSettings().ServiceURLs = {plain.url()};
    QString description, version;
    EXPECT_FALSE(CheckGeneralNewVersion(description, version));
    QByteArray reply;
    EXPECT_FALSE(RequestMakerService(plain.url() + "x.php", reply));
    EXPECT_TRUE(plain.requests().isEmpty());
    EXPECT_FALSE(TMakerServiceSettings().ServiceURLs.isEmpty());
    for (const QString &url : TMakerServiceSettings().ServiceURLs) {
        EXPECT_TRUE(url.startsWith("https://")) << url.toStdString();
    }
    // A certificate nobody vouches for: no answer is taken from it.
    const auto server = TlsService(scope, "8.40\nНовая версия\n");
    TWeb::SetTrustedCAFile({});
    MakerServiceSettings().ServiceURLs = {server->Url("/")};
    EXPECT_FALSE(CheckGeneralNewVersion(description, version));
    TWeb::SetTrustedCAFile(scope.Cert);
    EXPECT_TRUE(CheckGeneralNewVersion(description, version));
    EXPECT_EQ(version, "8.40");
}

// Against servers that accept and never answer, the check runs in the
// background: it starts at once, the event loop goes on meanwhile, and it
// ends by itself within its bound; freed on its way, it ends at once.
TEST(WebLinks, TheVersionCheckNeverBlocksAndEndsInItsTime)
{
    ServiceScope scope;
    TWeb::SetTrustedCAFile({}); // no certificate file of the test's own here
    QTcpServer silent; // listens, never accepts, never answers
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    const QString url = QStringLiteral("https://127.0.0.1:%1/").arg(silent.serverPort());
    MakerServiceSettings().ServiceURLs = {url, url, url, url};
    MakerServiceSettings().VersionCheckMSecs = 1500;
    QObject owner;
    int answers = 0;
    bool found = true;
    auto check = std::make_unique<TNewVersionCheck>();
    QElapsedTimer started;
    started.start();
    ASSERT_TRUE(check->Start(&owner, [&](bool AFound, const QString &, const QString &) {
        ++answers;
        found = AFound;
    }));
    EXPECT_LT(started.elapsed(), 500);
    EXPECT_TRUE(check->Running());
    EXPECT_FALSE(check->Start(&owner, {}));
    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
    tick.start(20);
    while ((check->Running() || answers == 0) && started.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(answers, 1);
    EXPECT_FALSE(found);
    // Four addresses, 1.5 s in all: not four waits of their own.
    EXPECT_LT(started.elapsed(), 6000);
    EXPECT_GT(ticks, 10) << "the event loop ran meanwhile";

    // A check freed on its way ends without waiting for its bound, and
    // answers nothing.
    MakerServiceSettings().VersionCheckMSecs = 60000;
    ASSERT_TRUE(check->Start(&owner, [&](bool, const QString &, const QString &) { ++answers; }));
    QCoreApplication::processEvents(QEventLoop::AllEvents, 200);
    QElapsedTimer freeing;
    freeing.start();
    check.reset();
    EXPECT_LT(freeing.elapsed(), 5000);
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(answers, 1) << "no answer after the check is freed";
}

TEST(WebLinks, LinksOpenOnlyMailAndWebAddresses)
{
    const struct {
        const char *Link, *Target;
    } cases[] = {
        {"info@example.com", "mailto:info@example.com"},
        {"example.com/page", "https://example.com/page"},
        {"http://example.com", "http://example.com"},
        {"HTTPS://example.com/a?b=1", "https://example.com/a?b=1"},
        {"/usr/bin/xterm", ""},
        {"file:///etc/passwd", ""},
        {"C:\\Windows\\notepad.exe", ""},
        {"javascript:alert(1)", ""},
        {"ftp://example.com", ""},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(WebLinkTarget(QString::fromLatin1(c.Link)), QString::fromLatin1(c.Target))
            << c.Link;
    EXPECT_EQ(GetHelpURL({}), MakerServiceSettings().HelpURL);
    EXPECT_EQ(GetHelpURL("orders"), MakerServiceSettings().HelpURL + "?page=orders");
}

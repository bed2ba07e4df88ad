// Web links and the maker's service, against a small HTTP server on 127.0.0.1.
#include "base/cuApplicationSession.h"
#include "controls/widgets/baShellUtils.h"
#include "shell/unWebLinks.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <atomic>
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

struct ServiceScope {
    ServiceScope() : saved(MakerServiceSettings()) {}
    ~ServiceScope()
    {
        MakerServiceSettings() = saved;
        ApplicationSession()->SetMachineID({});
    }
    TMakerServiceSettings saved;
};

// The port of a server that is not running.
QString DeadURL()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return QStringLiteral("http://127.0.0.1:%1/").arg(server.serverPort());
}

} // namespace

TEST(WebLinks, ServiceValuesArriveWhole)
{
    ServiceScope scope;
    LocalHttpServer server("ok");
    const QString account = QString::fromUtf8("Иван & Co #1 a=b");
    MakerServiceSettings().StoreAccount = [&] { return account; };
    ApplicationSession()->SetMachineID("A1F");
    QByteArray reply = "old";
    ASSERT_TRUE(RequestMakerService(server.url() + "script.php", reply));
    EXPECT_EQ(reply, "ok");
    ASSERT_EQ(server.requests().size(), 1);
    const QString line = server.requests().first(); // "GET /script.php?… HTTP/1.1"
    const QString target = line.section(' ', 1, 1);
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
        LocalHttpServer server(QByteArray(c.Reply));
        MakerServiceSettings().ServiceURLs = {DeadURL(), server.url()};
        QString description = "x", version = "y";
        EXPECT_EQ(CheckGeneralNewVersion(description, version), c.Newer) << c.Reply;
        if (c.Newer) {
            EXPECT_FALSE(description.isEmpty());
        }
        EXPECT_EQ(server.requests().size(), 1);
        EXPECT_TRUE(server.requests().first().startsWith("GET /checknewversion.php?app="));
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
    LocalHttpServer missing("", 404);
    QByteArray reply;
    EXPECT_FALSE(RequestMakerService(missing.url() + "x.php", reply));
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

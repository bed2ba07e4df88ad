#pragma once
// A customer's web-hook receiver: the gateways' stand-in
// (servers/gateway_standin.py) as its own process on 127.0.0.1, HTTPS with a
// certificate of a test CA that TWeb trusts while the object lives, and a
// plain HTTP port. Every path answers 200 "ok" unless a test scripts an error
// status or a stall for it; every request is read back as it arrived.
#include "StandInLog.h"
#include "TestPaths.h"
#include "TestServers.h"
#include "base/net/cuWeb.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

class WebHookStandIn
{
public:
    WebHookStandIn()
    {
        using namespace TestServers;
        if (!FCertificates.Ok())
            return;
        SetReplies(QJsonArray());
        const QString portFile = FFolder.path() + QStringLiteral("/port");
        if (FProcess.Start(PythonProgram(),
                           {BuiltFile("servers/gateway_standin.py"), QStringLiteral("--cert"),
                            FCertificates.CertFile(), QStringLiteral("--key"), FCertificates.KeyFile(),
                            QStringLiteral("--port-file"), portFile, QStringLiteral("--log"), LogFile(),
                            QStringLiteral("--replies"), RepliesFile()}))
            FReady = WaitFor([&] { return !ReadPortFile(portFile).isEmpty(); });
        const QStringList ports = ReadPortFile(portFile).split(u' ');
        if (ports.size() == 2) {
            FHttpsPort = ports[0].toInt();
            FHttpPort = ports[1].toInt();
        }
        TWeb::SetTrustedCAFile(FCertificates.CAFile());
        TWeb::SetReadTimeout(5000);
    }
    ~WebHookStandIn()
    {
        TWeb::SetTrustedCAFile({});
        TWeb::SetReadTimeout(25000);
    }
    WebHookStandIn(const WebHookStandIn &) = delete;
    WebHookStandIn &operator=(const WebHookStandIn &) = delete;

    bool Ready() const { return FReady && FHttpsPort > 0; }
    QString Https() const { return QStringLiteral("https://127.0.0.1:%1").arg(FHttpsPort); }
    QString Http() const { return QStringLiteral("http://127.0.0.1:%1").arg(FHttpPort); }
    qint64 Pid() const { return FProcess.Pid(); }

    // Each reply: {"path", "status", "body", "stall"}; after them every path
    // answers 200 "ok".
    void SetReplies(QJsonArray ARules)
    {
        ARules.append(QJsonObject{{QStringLiteral("path"), QStringLiteral("/")},
                                  {QStringLiteral("content_type"), QStringLiteral("text/plain")},
                                  {QStringLiteral("body"), QStringLiteral("ok")}});
        WriteStandInReplies(RepliesFile(), ARules);
    }
    QList<StandInRequest> Requests() const { return ReadStandInRequests(LogFile()); }

private:
    QString LogFile() const { return FFolder.path() + QStringLiteral("/requests.log"); }
    QString RepliesFile() const { return FFolder.path() + QStringLiteral("/replies.json"); }

    QTemporaryDir FFolder;
    TestServers::TestCertificates FCertificates;
    TestServers::ServerProcess FProcess;
    int FHttpsPort = 0;
    int FHttpPort = 0;
    bool FReady = false;
};

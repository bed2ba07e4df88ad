#pragma once
// The stand-in of the outside gateways and telephony services
// (servers/gateway_standin.py) as its own process on 127.0.0.1: HTTPS with a
// certificate of a test CA that TWeb trusts while the object lives, plus a
// plain HTTP port. Tests script its answers and read back every request.
// The store tests' server helpers; this program has no ETP server of its own.
#ifndef TELLOMAR_ETP_STORE
#define TELLOMAR_ETP_STORE ""
#endif
#include "../sync/StoreTestServers.h"
#include "StandInLog.h"
#include "base/net/cuWeb.h"
#include "messaging/gateways/unGatewayRequests.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using GatewayRequest = StandInRequest;

class GatewayStandIn
{
public:
    GatewayStandIn()
    {
        using namespace StoreTest;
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
        FSavedHosts = GatewayHosts();
        TGatewayHosts &hosts = GatewayHosts();
        const QString https = Https();
        hosts.P1SMSDigital = Http() + QStringLiteral("/digital");
        hosts.P1SMSLetter = Http() + QStringLiteral("/letter");
        hosts.P1SMS2 = hosts.SMSRU = hosts.IQSMS = hosts.Wappi = hosts.GreenApi = hosts.Zadarma = https;
        TWeb::SetTrustedCAFile(FCertificates.CAFile());
        TWeb::SetReadTimeout(5000);
    }
    ~GatewayStandIn()
    {
        GatewayHosts() = FSavedHosts;
        TWeb::SetTrustedCAFile({});
        TWeb::SetReadTimeout(25000);
    }

    bool Ready() const { return FReady && FHttpsPort > 0; }
    QString Https() const { return QStringLiteral("https://127.0.0.1:%1").arg(FHttpsPort); }
    QString Http() const { return QStringLiteral("http://127.0.0.1:%1").arg(FHttpPort); }
    // The VirIzorir account host.
    QString Account() const { return QStringLiteral("127.0.0.1:%1").arg(FHttpsPort); }
    qint64 Pid() const { return FProcess.Pid(); }

    // Each reply: {"method", "path", "body_contains", "status", "body", "content_type"}.
    void SetReplies(const QJsonArray &ARules) { WriteStandInReplies(RepliesFile(), ARules); }
    static QJsonObject Reply(const QString &APath, const QString &ABody, int AStatus = 200,
                             const QString &ABodyContains = {})
    {
        QJsonObject rule{{QStringLiteral("path"), APath}, {QStringLiteral("body"), ABody},
                         {QStringLiteral("status"), AStatus}};
        if (!ABodyContains.isEmpty())
            rule.insert(QStringLiteral("body_contains"), ABodyContains);
        return rule;
    }

    QList<GatewayRequest> Requests() const { return ReadStandInRequests(LogFile()); }
    void ClearRequests() { QFile::remove(LogFile()); }

private:
    QString LogFile() const { return FFolder.path() + QStringLiteral("/requests.log"); }
    QString RepliesFile() const { return FFolder.path() + QStringLiteral("/replies.json"); }

    QTemporaryDir FFolder;
    StoreTest::TestCertificates FCertificates;
    StoreTest::ServerProcess FProcess;
    TGatewayHosts FSavedHosts;
    int FHttpsPort = 0;
    int FHttpPort = 0;
    bool FReady = false;
};

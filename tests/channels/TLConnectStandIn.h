#pragma once
// The stand-in of the TravelLine TLConnect service
// (servers/tlconnect_standin.py) as its own process on 127.0.0.1: HTTPS with
// a certificate of a test CA that TWeb trusts while the object lives. Tests
// script its replies (each operation's reply, faults, stalls, closed
// connections) and read back every request. The reply files of the fuzz
// seeds lie beside the test program in "replies/".
//
//   TLConnectStandIn service(QStringLiteral("login"), QStringLiteral("secret"));
//   connector.SetHost(service.Host());
//   service.SetReplies({TLConnectStandIn::FileReply(u"HotelReadReservationRQ", "reservations.xml")});
#include "StandInLog.h"
#include "TestPaths.h"
#include "TestServers.h"
#include "base/net/cuWeb.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

class TLConnectStandIn
{
public:
    // With an account, calls naming another one in their Security header get
    // the service's authorisation error.
    explicit TLConnectStandIn(const QString &AUserName = {}, const QString &APassword = {})
    {
        using namespace TestServers;
        if (!FCertificates.Ok())
            return;
        SetReplies(QJsonArray());
        const QString portFile = FFolder.path() + QStringLiteral("/port");
        QStringList args{BuiltFile("servers/tlconnect_standin.py"),
                         QStringLiteral("--cert"), FCertificates.CertFile(),
                         QStringLiteral("--key"), FCertificates.KeyFile(),
                         QStringLiteral("--port-file"), portFile,
                         QStringLiteral("--log"), LogFile(),
                         QStringLiteral("--replies"), RepliesFile()};
        if (!AUserName.isEmpty())
            args << QStringLiteral("--username") << AUserName << QStringLiteral("--password")
                 << APassword;
        if (FProcess.Start(PythonProgram(), args))
            FReady = WaitFor([&] { return !ReadPortFile(portFile).isEmpty(); });
        FPort = ReadPortFile(portFile).toInt();
        TWeb::SetTrustedCAFile(FCertificates.CAFile());
        TWeb::SetReadTimeout(5000);
    }
    ~TLConnectStandIn()
    {
        TWeb::SetTrustedCAFile({});
        TWeb::SetReadTimeout(25000);
    }
    TLConnectStandIn(const TLConnectStandIn &) = delete;
    TLConnectStandIn &operator=(const TLConnectStandIn &) = delete;

    bool Ready() const { return FReady && FPort > 0; }
    // The service's address as the connector takes it.
    QString Host() const { return QStringLiteral("https://127.0.0.1:%1").arg(FPort); }
    int Port() const { return FPort; }
    // The test CA, which TWeb trusts while the stand-in lives.
    QString CAFile() const { return FCertificates.CAFile(); }
    qint64 Pid() const { return FProcess.Pid(); }

    // Each reply: {"action", "method", "body_contains", "times"} to match;
    // {"status", "content_type", "body" | "body_file" | "ota_body" | "fault",
    // "stall", "close"} to answer (servers/tlconnect_standin.py).
    void SetReplies(const QJsonArray &ARules) { WriteStandInReplies(RepliesFile(), ARules); }
    static QJsonObject Reply(QStringView AAction, const QJsonObject &AAnswer)
    {
        QJsonObject rule = AAnswer;
        rule.insert(QStringLiteral("action"), AAction.toString());
        return rule;
    }
    // One of the reply files beside the test program as the whole body.
    static QJsonObject FileReply(QStringView AAction, const char *AReplyFile, int AStatus = 200)
    {
        return Reply(AAction, {{QStringLiteral("body_file"), ReplyFile(AReplyFile)},
                               {QStringLiteral("status"), AStatus}});
    }
    static QString ReplyFile(const char *AName)
    {
        return BuiltFile(QByteArray(QByteArray("replies/") + AName).constData());
    }

    QList<StandInRequest> Requests() const { return ReadStandInRequests(LogFile()); }
    // The calls (POST) only, without the description's requests.
    QList<StandInRequest> Calls() const
    {
        QList<StandInRequest> calls;
        for (const StandInRequest &r : Requests())
            if (r.Method == u"POST")
                calls.append(r);
        return calls;
    }
    void ClearRequests() { QFile::remove(LogFile()); }

private:
    QString LogFile() const { return FFolder.path() + QStringLiteral("/requests.log"); }
    QString RepliesFile() const { return FFolder.path() + QStringLiteral("/replies.json"); }

    QTemporaryDir FFolder;
    TestServers::TestCertificates FCertificates;
    TestServers::ServerProcess FProcess;
    int FPort = 0;
    bool FReady = false;
};

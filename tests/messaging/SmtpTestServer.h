#pragma once
// python3-aiosmtpd on 127.0.0.1 in one of its modes (plain, STARTTLS,
// implicit TLS, with logins), storing each letter with its parsed parts as
// JSON for the test to read.
#include "TestPaths.h"
#include "TestServers.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

inline bool SmtpServerAvailable()
{
    QProcess p;
    p.start(TestServers::PythonProgram(), {QStringLiteral("-c"), QStringLiteral("import aiosmtpd")});
    return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// aiosmtpd in one of its modes, storing each letter with its parsed parts.
class SmtpTestServer
{
public:
    SmtpTestServer(const QString &AMode, const TestServers::TestCertificates *ACertificates,
                   const QString &AAuth = {})
    {
        QDir(FFolder.path()).mkpath(QStringLiteral("store"));
        const QString portFile = FFolder.path() + QStringLiteral("/port");
        QStringList args{BuiltFile("servers/smtp_test_server.py"),
                         QStringLiteral("--mode"), AMode, QStringLiteral("--store"),
                         StoreFolder(), QStringLiteral("--port-file"), portFile};
        if (ACertificates)
            args << QStringLiteral("--cert") << ACertificates->CertFile() << QStringLiteral("--key")
                 << ACertificates->KeyFile();
        if (!AAuth.isEmpty())
            args << QStringLiteral("--auth") << AAuth;
        if (FProcess.Start(TestServers::PythonProgram(), args))
            FReady = TestServers::WaitFor([&] { return !TestServers::ReadPortFile(portFile).isEmpty(); });
        FPort = TestServers::ReadPortFile(portFile).toInt();
    }
    bool Ready() const { return FReady; }
    int Port() const { return FPort; }
    QString StoreFolder() const { return FFolder.path() + QStringLiteral("/store"); }
    // The n-th letter stored (from 1); empty when there is none.
    QJsonObject Letter(int AIndex) const
    {
        return QJsonDocument::fromJson(
                   TestServers::ReadTextFile(StoreFolder() + QStringLiteral("/%1.json").arg(AIndex))
                       .toUtf8())
            .object();
    }
    int LetterCount() const
    {
        return int(QDir(StoreFolder()).entryList({QStringLiteral("*.json")}, QDir::Files).size());
    }

private:
    QTemporaryDir FFolder;
    TestServers::ServerProcess FProcess;
    int FPort = 0;
    bool FReady = false;
};


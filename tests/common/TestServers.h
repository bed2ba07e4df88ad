#pragma once
// What tests with real servers share: free ports on 127.0.0.1, waiting for
// a condition, a server process stopped by its PID, reading the files a
// server writes, and a test CA with a certificate for 127.0.0.1 made by
// openssl.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace TestServers
{

// A TCP port nobody listens on at this moment.
inline int FreePort()
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(s, reinterpret_cast<sockaddr *>(&addr), &len);
    ::close(s);
    return ntohs(addr.sin_port);
}

inline bool PortAccepts(int APort)
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(quint16(APort));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(s, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0;
    ::close(s);
    return ok;
}

// Waits up to 10 s for a condition.
template <typename F> bool WaitFor(F &&ACondition)
{
    QElapsedTimer timer;
    timer.start();
    while (!ACondition()) {
        if (timer.elapsed() > 10000)
            return false;
        QThread::msleep(20);
    }
    return true;
}

// A server process, killed by its PID at the end.
class ServerProcess
{
public:
    ServerProcess() = default;
    ~ServerProcess() { Stop(); }
    ServerProcess(const ServerProcess &) = delete;
    ServerProcess &operator=(const ServerProcess &) = delete;

    // AGroup: the server leads a process group of its own, which Stop ends
    // as a whole (for servers that fork workers). AErrorLog receives the
    // server's error output instead of nothing.
    bool Start(const QString &AProgram, const QStringList &AArguments,
               const QProcessEnvironment &AEnvironment = QProcessEnvironment::systemEnvironment(),
               bool AGroup = false, const QString &AErrorLog = {})
    {
        // Nothing inherited: a server's helpers must not hold the test
        // runner's pipes open after the server is gone.
        FProcess.setStandardOutputFile(QProcess::nullDevice());
        FProcess.setStandardErrorFile(AErrorLog.isEmpty() ? QProcess::nullDevice() : AErrorLog);
        FProcess.setProcessEnvironment(AEnvironment);
        FGroup = AGroup;
        if (AGroup)
            FProcess.setChildProcessModifier([] { ::setpgid(0, 0); });
        FProcess.start(AProgram, AArguments);
        return FProcess.waitForStarted(10000);
    }
    qint64 Pid() const { return FProcess.processId(); }
    bool Running() const { return FProcess.state() == QProcess::Running; }
    void Stop()
    {
        if (FProcess.state() == QProcess::NotRunning)
            return;
        if (FGroup)
            ::kill(-pid_t(FProcess.processId()), SIGKILL); // the group this server leads
        else
            FProcess.kill(); // SIGKILL to this process id only
        FProcess.waitForFinished(5000);
    }

private:
    QProcess FProcess;
    bool FGroup = false;
};

// A whole file as UTF-8 text; empty when it cannot be read.
inline QString ReadTextFile(const QString &AFileName)
{
    QFile file(AFileName);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

inline QString ReadPortFile(const QString &AFileName)
{
    return ReadTextFile(AFileName).trimmed();
}

inline QString PythonProgram()
{
    // Debian's interpreter, which has Debian's pyftpdlib.
    return QStringLiteral("/usr/bin/python3");
}

// A test CA and a certificate it signed for 127.0.0.1, made by openssl.
class TestCertificates
{
public:
    TestCertificates()
    {
        const QString d = FFolder.path() + u'/';
        const auto run = [](const QStringList &AArgs) {
            QProcess p;
            p.setProcessChannelMode(QProcess::MergedChannels);
            p.start(QStringLiteral("openssl"), AArgs);
            return p.waitForFinished(30000) && p.exitCode() == 0;
        };
        QFile ext(d + QStringLiteral("server.ext"));
        ext.open(QIODevice::WriteOnly);
        ext.write("subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n");
        ext.close();
        FOk = run({QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                   QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                   QStringLiteral("ec_paramgen_curve:P-256"), QStringLiteral("-nodes"),
                   QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                   QStringLiteral("/CN=Tellomar Test CA"), QStringLiteral("-keyout"),
                   d + QStringLiteral("ca.key"), QStringLiteral("-out"),
                   d + QStringLiteral("ca.pem")}) &&
              run({QStringLiteral("req"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                   QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:P-256"),
                   QStringLiteral("-nodes"), QStringLiteral("-subj"),
                   QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-keyout"),
                   d + QStringLiteral("server.key"), QStringLiteral("-out"),
                   d + QStringLiteral("server.csr")}) &&
              run({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
                   d + QStringLiteral("server.csr"), QStringLiteral("-CA"),
                   d + QStringLiteral("ca.pem"), QStringLiteral("-CAkey"),
                   d + QStringLiteral("ca.key"), QStringLiteral("-CAcreateserial"),
                   QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-extfile"),
                   d + QStringLiteral("server.ext"), QStringLiteral("-out"),
                   d + QStringLiteral("server.pem")});
    }
    bool Ok() const { return FOk; }
    QString CAFile() const { return FFolder.path() + QStringLiteral("/ca.pem"); }
    QString CertFile() const { return FFolder.path() + QStringLiteral("/server.pem"); }
    QString KeyFile() const { return FFolder.path() + QStringLiteral("/server.key"); }

private:
    QTemporaryDir FFolder;
    bool FOk = false;
};

} // namespace TestServers

#pragma once
// Real servers for the store tests, each its own process on 127.0.0.1 in a
// temporary folder, stopped by its PID when the object goes:
// - VsftpdTestServer: Debian's vsftpd, standalone from a configuration
//   written beside it: an anonymous login that may write, MDTM with a time,
//   passive ports on loopback. The store is the folder "store" of the login
//   folder (vsftpd keeps the login folder itself read-only). Needs root (it
//   locks the login into its folder); without root the tests skip.
// - PyFtpTestServer: pyftpdlib (servers/ftp_test_server.py) for servers that
//   must misbehave; the login folder is the store.
// - YandexDiskStandIn: our stand-in for the Yandex.Disk interface
//   (servers/yandex_disk_standin.py) over HTTPS with a certificate of a test
//   CA (TestCertificates, made by openssl).
// - HttpStoreServer: our command scripts (server/http-store, copied beside
//   the test program) under php-cli's built-in server with several workers
//   for concurrent workstations; php forks them, so the server runs in a
//   process group of its own and the group is killed.
// - EtpStoreServer: our ETP server (server/etp-store) with one account.
// Each server exposes the folder on this machine that holds what the store
// holds, so tests look at the files directly.
#include "TestPaths.h"
#include "TestServers.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include <memory>

#include <csignal>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace StoreTest
{

// The shared pieces: ports, server processes, test certificates.
using namespace TestServers;

// Puts a file straight into a store's folder, as another program would.
inline void WriteStoreTestFile(const QString &AFileName, const QByteArray &AData)
{
    QFile file(AFileName);
    file.open(QIODevice::WriteOnly);
    file.write(AData);
}

class VsftpdTestServer
{
public:
    static bool Available()
    {
        return ::geteuid() == 0 && QFile::exists(QStringLiteral("/usr/sbin/vsftpd"));
    }

    VsftpdTestServer()
    {
        const QString base = FFolder.path();
        QDir(base).mkpath(QStringLiteral("root/store"));
        QDir(base).mkpath(QStringLiteral("empty"));
        QFile::setPermissions(base, QFileDevice::Permissions(0x7755));
        QFile::setPermissions(base + QStringLiteral("/root"), QFileDevice::Permissions(0x7755));
        QFile::setPermissions(base + QStringLiteral("/empty"), QFileDevice::Permissions(0x7755));
        QFile::setPermissions(base + QStringLiteral("/root/store"),
                              QFileDevice::Permissions(0x7777));
        FPort = FreePort();
        // Passive ports for a few sessions at once.
        const int passive = FreePort();
        const QString conf = base + QStringLiteral("/vsftpd.conf");
        QFile file(conf);
        file.open(QIODevice::WriteOnly);
        const QString text = QStringLiteral(
            "listen=YES\nlisten_address=127.0.0.1\nlisten_port=%1\nbackground=NO\n"
            "anonymous_enable=YES\nlocal_enable=NO\nno_anon_password=YES\nanon_root=%2/root\n"
            "write_enable=YES\nanon_upload_enable=YES\nanon_mkdir_write_enable=YES\n"
            "anon_other_write_enable=YES\nanon_umask=022\npasv_enable=YES\n"
            "pasv_address=127.0.0.1\npasv_min_port=%3\npasv_max_port=%4\n"
            "secure_chroot_dir=%2/empty\nseccomp_sandbox=NO\nisolate=NO\nisolate_network=NO\n"
            "utf8_filesystem=YES\nmdtm_write=YES\nuse_localtime=NO\nxferlog_enable=YES\n"
            "xferlog_std_format=NO\n"
            "vsftpd_log_file=%2/vsftpd.log\nlog_ftp_protocol=YES\ndual_log_enable=NO\n"
            "syslog_enable=NO\nhide_ids=YES\nftp_username=ftp\n")
                                 .arg(FPort)
                                 .arg(base)
                                 .arg(passive)
                                 .arg(qMin(passive + 15, 65535));
        file.write(text.toUtf8());
        file.close();
        QFile::setPermissions(conf, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        if (FProcess.Start(QStringLiteral("/usr/sbin/vsftpd"), {conf}))
            FReady = WaitFor([this] { return PortAccepts(FPort); });
    }

    bool Ready() const { return FReady; }
    int Port() const { return FPort; }
    QString Host() const { return QStringLiteral("127.0.0.1:%1").arg(FPort); }
    // The anonymous login, and the store's folder inside it.
    QString User() const { return QStringLiteral("anonymous"); }
    QString Password() const { return {}; }
    QString StoreDir() const { return QStringLiteral("store"); }
    // The login folder, and the store folder "store" in it.
    QString LoginFolder() const { return FFolder.path() + QStringLiteral("/root"); }
    QString StoreFolder() const { return LoginFolder() + QStringLiteral("/store"); }
    // Every command the server received, as it logged them.
    QString ProtocolLog() const { return ReadTextFile(FFolder.path() + QStringLiteral("/vsftpd.log")); }

private:
    QTemporaryDir FFolder;
    ServerProcess FProcess;
    int FPort = 0;
    bool FReady = false;
};

struct PyFtpOptions {
    bool DenyFirstRetr = false;
    bool Truncate = false;
    bool RefuseList = false;
    bool EmptyNlst550 = false;
};

class PyFtpTestServer
{
public:
    static bool Available()
    {
        return QProcess::execute(PythonProgram(),
                                 {QStringLiteral("-c"), QStringLiteral("import pyftpdlib")}) == 0;
    }

    explicit PyFtpTestServer(const PyFtpOptions &AOptions = {})
    {
        QDir(FFolder.path()).mkpath(QStringLiteral("root"));
        const QString portFile = FFolder.path() + QStringLiteral("/port");
        QStringList args{BuiltFile("servers/ftp_test_server.py"),
                         QStringLiteral("--root"),
                         StoreFolder(),
                         QStringLiteral("--port-file"),
                         portFile,
                         QStringLiteral("--log"),
                         FFolder.path() + QStringLiteral("/commands.log")};
        if (AOptions.DenyFirstRetr)
            args << QStringLiteral("--deny-first-retr");
        if (AOptions.Truncate)
            args << QStringLiteral("--truncate");
        if (AOptions.RefuseList)
            args << QStringLiteral("--refuse-list");
        if (AOptions.EmptyNlst550)
            args << QStringLiteral("--empty-nlst-550");
        if (FProcess.Start(PythonProgram(), args))
            FReady = WaitFor([&] { return !ReadPortFile(portFile).isEmpty(); });
        FPort = ReadPortFile(portFile).toInt();
    }

    bool Ready() const { return FReady; }
    QString Host() const { return QStringLiteral("127.0.0.1:%1").arg(FPort); }
    QString User() const { return QStringLiteral("tellomar"); }
    QString Password() const { return QStringLiteral("secret"); }
    // The login folder is the store.
    QString StoreDir() const { return {}; }
    QString StoreFolder() const { return FFolder.path() + QStringLiteral("/root"); }
    QString Commands() const { return ReadTextFile(FFolder.path() + QStringLiteral("/commands.log")); }

private:
    QTemporaryDir FFolder;
    ServerProcess FProcess;
    int FPort = 0;
    bool FReady = false;
};

class YandexDiskStandIn
{
public:
    explicit YandexDiskStandIn(const QString &AToken = QStringLiteral("test-token"))
        : FToken(AToken)
    {
        QDir(FFolder.path()).mkpath(QStringLiteral("disk"));
        if (!FCertificates.Ok())
            return;
        const QString portFile = FFolder.path() + QStringLiteral("/port");
        if (FProcess.Start(PythonProgram(),
                           {BuiltFile("servers/yandex_disk_standin.py"), QStringLiteral("--root"),
                            DiskFolder(), QStringLiteral("--cert"), FCertificates.CertFile(),
                            QStringLiteral("--key"), FCertificates.KeyFile(),
                            QStringLiteral("--token"), FToken, QStringLiteral("--port-file"),
                            portFile, QStringLiteral("--log"), RequestLogFile()}))
            FReady = WaitFor([&] { return !ReadPortFile(portFile).isEmpty(); });
        FPort = ReadPortFile(portFile).toInt();
    }

    bool Ready() const { return FReady; }
    QString Address() const { return QStringLiteral("https://127.0.0.1:%1").arg(FPort); }
    QString Token() const { return FToken; }
    QString CAFile() const { return FCertificates.CAFile(); }
    // What "disk:/" holds.
    QString DiskFolder() const { return FFolder.path() + QStringLiteral("/disk"); }
    QString RequestLogFile() const { return FFolder.path() + QStringLiteral("/requests.log"); }
    QString RequestLog() const { return ReadTextFile(RequestLogFile()); }

private:
    QTemporaryDir FFolder;
    TestCertificates FCertificates;
    ServerProcess FProcess;
    QString FToken;
    int FPort = 0;
    bool FReady = false;
};

class HttpStoreServer
{
public:
    static QString Program() { return QStringLiteral("/usr/bin/php"); }
    static bool Available() { return QFile::exists(Program()); }

    // ATestAnswer: the scripts' test switch ("odd-hex": downloads answer an
    // odd number of hexadecimal digits).
    explicit HttpStoreServer(const QString &ATestAnswer = {})
    {
        QDir(FFolder.path()).mkpath(QStringLiteral("stores/store"));
        FPort = FreePort();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TELLOMAR_HTTP_STORE_ROOT"), StoresFolder());
        env.insert(QStringLiteral("PHP_CLI_SERVER_WORKERS"), QStringLiteral("4"));
        if (!ATestAnswer.isEmpty())
            env.insert(QStringLiteral("TELLOMAR_HTTP_STORE_TEST_ANSWER"), ATestAnswer);
        const QStringList args{QStringLiteral("-d"), QStringLiteral("upload_max_filesize=256M"),
                               QStringLiteral("-d"), QStringLiteral("post_max_size=256M"),
                               QStringLiteral("-S"), QStringLiteral("127.0.0.1:%1").arg(FPort),
                               QStringLiteral("-t"), BuiltFile("http-store")};
        if (FProcess.Start(Program(), args, env, true, AccessLogFile()))
            FReady = WaitFor([this] { return PortAccepts(FPort); });
    }

    bool Ready() const { return FReady; }
    // The scripts' address, ending with "/".
    QString Link() const { return QStringLiteral("http://127.0.0.1:%1/").arg(FPort); }
    // The store's root as the scripts name it, and the folder it is.
    QString StoreDir() const { return QStringLiteral("store"); }
    QString StoresFolder() const { return FFolder.path() + QStringLiteral("/stores"); }
    QString StoreFolder() const { return StoresFolder() + QStringLiteral("/store"); }
    // The requests the server logged ("… GET /getfiles.php?dir=…").
    QString AccessLogFile() const { return FFolder.path() + QStringLiteral("/access.log"); }
    QString AccessLog() const { return ReadTextFile(AccessLogFile()); }

private:
    QTemporaryDir FFolder;
    ServerProcess FProcess;
    int FPort = 0;
    bool FReady = false;
};

class EtpStoreServer
{
public:
    static QString Program() { return BuiltFile(TELLOMAR_ETP_STORE); }
    static bool Available() { return QFile::exists(Program()); }

    // ATestAnswer: the server's test switch (wrong-echo, error, empty-value,
    // negative-length); AExtra: more options ("--max-connections", …);
    // AWrapper: a program that runs the server (its arguments before the
    // server's), as setpriv does.
    explicit EtpStoreServer(const QString &ATestAnswer = {}, const QStringList &AExtra = {},
                            const QStringList &AWrapper = {})
    {
        QDir(FFolder.path()).mkpath(QStringLiteral("root/") + Account());
        FPort = FreePort();
        QStringList args{QStringLiteral("--root"), FFolder.path() + QStringLiteral("/root"),
                         QStringLiteral("--port"), QString::number(FPort),
                         QStringLiteral("--account"), Account() + u'=' + Password(),
                         QStringLiteral("--log"), RequestLogFile()};
        if (!ATestAnswer.isEmpty())
            args << QStringLiteral("--test-answer") << ATestAnswer;
        args << AExtra;
        FProgram = Program();
        if (!AWrapper.isEmpty()) {
            args = AWrapper.mid(1) + QStringList{FProgram} + args;
            FProgram = AWrapper.first();
        }
        FArguments = args;
        if (FProcess.Start(FProgram, args))
            FReady = WaitFor([this] { return PortAccepts(FPort); });
    }

    // A wrapper under which the server cannot open a file its mode closes
    // to it: as root, setpriv without the rights to pass over file modes
    // (nothing otherwise, and nothing when setpriv is missing).
    static QStringList WithoutFileRights()
    {
        if (::geteuid() != 0 || QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
            return {};
        return {QStringLiteral("setpriv"),
                QStringLiteral("--bounding-set=-dac_override,-dac_read_search")};
    }

    bool Ready() const { return FReady; }
    int Port() const { return FPort; }
    qint64 Pid() const { return FProcess.Pid(); }
    QString Account() const { return QStringLiteral("tellomar"); }
    QString Password() const { return QStringLiteral("secret"); }
    // The account's folder: the store's root.
    QString StoreFolder() const { return FFolder.path() + QStringLiteral("/root/") + Account(); }
    // Where the server keeps the streams it is receiving.
    QString IncomingFolder() const { return FFolder.path() + QStringLiteral("/root/.incoming"); }
    // The lines of every request received, the password as "*".
    QString RequestLogFile() const { return FFolder.path() + QStringLiteral("/requests.log"); }
    QStringList RequestLines() const
    {
        QStringList lines = ReadTextFile(RequestLogFile()).split(u'\n');
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        return lines;
    }
    void Stop() { FProcess.Stop(); }
    // Kills the server (SIGKILL) and starts it again on the same port and
    // folder; true once it accepts connections again.
    bool Restart()
    {
        FProcess.Stop();
        FReady = FProcess.Start(FProgram, FArguments) &&
                 WaitFor([this] { return PortAccepts(FPort); });
        return FReady;
    }

private:
    QTemporaryDir FFolder;
    ServerProcess FProcess;
    QString FProgram;
    QStringList FArguments;
    int FPort = 0;
    bool FReady = false;
};

} // namespace StoreTest

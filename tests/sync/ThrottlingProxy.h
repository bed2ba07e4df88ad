#pragma once
// servers/throttling_proxy.py in front of a store server: the line users
// have, slow or crowded. All the connections made through one proxy share
// its rates (bytes per second each way; 0 leaves a way unlimited), which the
// test may change while the line is in use, and it may cut the connections
// open now or every one after so many bytes down or up.
#include "TestPaths.h"
#include "TestServers.h"

#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>

namespace StoreTest
{

class ThrottlingProxy
{
public:
    // ABuffer: what each of its sockets buffers (0: 64 KiB); a line holds
    // that much in flight beside the ends' own buffers.
    ThrottlingProxy(int AUpstreamPort, qint64 ADownRate, qint64 AUpRate = 0, int ABuffer = 0)
        : FDown(ADownRate), FUp(AUpRate)
    {
        const QString portFile = FFolder.path() + QStringLiteral("/port");
        WriteControl();
        if (FProcess.Start(
                PythonProgram(),
                {BuiltFile("servers/throttling_proxy.py"), QStringLiteral("--upstream-port"),
                 QString::number(AUpstreamPort), QStringLiteral("--port-file"), portFile,
                 QStringLiteral("--control"), ControlFile(), QStringLiteral("--log"), LogFile(),
                 QStringLiteral("--down-rate"), QString::number(ADownRate),
                 QStringLiteral("--up-rate"), QString::number(AUpRate), QStringLiteral("--buffer"),
                 QString::number(ABuffer > 0 ? ABuffer : 64 * 1024)}))
            FReady = WaitFor([&] { return !ReadPortFile(portFile).isEmpty(); });
        FPort = ReadPortFile(portFile).toInt();
        FReady = FReady && WaitFor([this] { return PortAccepts(FPort); });
    }
    bool Ready() const { return FReady; }
    int Port() const { return FPort; }
    qint64 Pid() const { return FProcess.Pid(); }

    // New rates for the line from now on.
    void SetRates(qint64 ADownRate, qint64 AUpRate)
    {
        FDown = ADownRate;
        FUp = AUpRate;
        WriteControl();
    }
    // Every connection is cut once it has carried this many bytes down
    // (0: never).
    void SetCutAfter(qint64 ABytes)
    {
        FCutAfter = ABytes;
        WriteControl();
    }
    // Every connection is cut once it has carried this many bytes up (0:
    // never).
    void SetCutUpAfter(qint64 ABytes)
    {
        FCutUpAfter = ABytes;
        WriteControl();
    }
    // Cuts the connections open now.
    void CutNow()
    {
        ++FCut;
        WriteControl();
    }
    // "open N", "close N down BYTES up BYTES" and "cut COUNT" lines.
    QString Log() const { return ReadTextFile(LogFile()); }
    // The bytes every connection closed so far carried down, or up.
    qint64 Carried(bool AUp) const
    {
        qint64 bytes = 0;
        for (const QString &line : Log().split(u'\n')) {
            const QStringList words = line.split(u' ');
            if (words.size() == 6 && words[0] == QLatin1String("close"))
                bytes += words[AUp ? 5 : 3].toLongLong();
        }
        return bytes;
    }

private:
    QString ControlFile() const { return FFolder.path() + QStringLiteral("/control"); }
    QString LogFile() const { return FFolder.path() + QStringLiteral("/proxy.log"); }
    void WriteControl()
    {
        QSaveFile file(ControlFile());
        if (!file.open(QIODevice::WriteOnly))
            return;
        file.write(QStringLiteral("down %1\nup %2\ncut-after %3\ncut-up-after %4\ncut %5\n")
                       .arg(FDown)
                       .arg(FUp)
                       .arg(FCutAfter)
                       .arg(FCutUpAfter)
                       .arg(FCut)
                       .toUtf8());
        file.commit();
    }

    QTemporaryDir FFolder;
    ServerProcess FProcess;
    qint64 FDown = 0, FUp = 0, FCutAfter = 0, FCutUpAfter = 0;
    int FCut = 0;
    int FPort = 0;
    bool FReady = false;
};

} // namespace StoreTest

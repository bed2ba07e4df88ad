#pragma once
// A blocking TCP connection for the ETP worker, used on the calling thread:
// every wait (connect, send, receive) ends after its time-out. Any failure
// after the connection stood closes it and raises EETPException with
// ConnectionLost set.
#include "sync/workers/unETPProtocol.h"

#include <QByteArrayView>

#include <functional>

class TETPSocket : public IETPInput
{
public:
    TETPSocket() = default;
    ~TETPSocket() override;
    TETPSocket(const TETPSocket &) = delete;
    TETPSocket &operator=(const TETPSocket &) = delete;

    // Connects to the host (a name or an address) within ATimeoutMs;
    // EETPException when no address of it accepts.
    void Connect(const QString &AHost, int APort, int ATimeoutMs);
    void Close();
    bool Connected() const { return FSocket >= 0; }
    // Whether the server has closed the connection while nothing was asked
    // of it (it closes connections idle too long): a request sent now would
    // be lost.
    bool ClosedWhileIdle();

    // How long a send or a receive may wait for the other side.
    int ReadTimeout() const { return FReadTimeoutMs; }
    void SetReadTimeout(int AMSecs) { FReadTimeoutMs = AMSecs; }
    // Told the bytes of the current stream received so far.
    void SetProgress(std::function<void(qint64)> AProgress) { FProgress = std::move(AProgress); }

    void Write(QByteArrayView AData);
    // ASize bytes read from the device's current position.
    void WriteFrom(QIODevice &ADevice, qint64 ASize);

    QByteArray ReadLine(qsizetype AMaxLength) override;
    QByteArray ReadBytes(qint64 ASize, QIODevice *ADevice) override;

private:
    // Receives more bytes into the buffer, waiting up to the read time-out.
    void Fill();
    // Closes the connection and raises the failure.
    [[noreturn]] void Lost(const QString &AMessage);
    // Waits for the socket to be readable (APollIn) or writable.
    void Wait(bool APollIn);
    // The server's "BUSY" already waits unread (nothing else was read yet).
    bool ReceivedBusy();

    int FSocket = -1;
    int FReadTimeoutMs = 5000;
    QByteArray FBuffer;
    qsizetype FPos = 0;
    std::function<void(qint64)> FProgress;
};

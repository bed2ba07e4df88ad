#pragma once
// A blocking TCP connection for the ETP worker, used on the calling thread.
// Every wait (connect, send, receive) ends after its time-out without
// progress: a byte received, a byte sent, or a byte the other side took of
// what waits in the send buffer (a slow line carrying a stream keeps it
// however long it takes). Any failure after the connection stood closes it
// and raises EETPException with ConnectionLost set; a wait its owner stops
// (SetStop) closes it and raises EServerTransferStopped.
#include "sync/workers/unETPProtocol.h"

#include <QByteArrayView>
#include <QElapsedTimer>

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
    // of it (it closes connections idle too long, and tells one whose place
    // it gave to another "BUSY" first): a request sent now would be lost.
    bool ClosedWhileIdle();
    // Reads the lines "WAIT <n>" a server sends while the client waits in
    // line for a place, up to the first other line (left to be read), and
    // returns how many came. AOnWait is told each n; it is asked every
    // moment meanwhile whether to go on waiting: false closes the
    // connection and raises EAbort. Nothing heard for the read time-out
    // fails as any read does; a wait longer than AMostMs is told busy
    // (etekBusy, the connection closed).
    int SkipWaitLines(const std::function<void(int)> &AOnWait,
                      const std::function<bool()> &AKeepWaiting, int AMostMs);

    // How long a send or a receive may wait without progress.
    int ReadTimeout() const { return FReadTimeoutMs; }
    void SetReadTimeout(int AMSecs) { FReadTimeoutMs = AMSecs; }
    // Told the bytes of the current stream received or sent so far.
    void SetProgress(std::function<void(qint64)> AProgress) { FProgress = std::move(AProgress); }
    // Asked at every step of a wait: true ends it.
    void SetStop(std::function<bool()> AStop) { FStop = std::move(AStop); }
    bool HasStop() const { return bool(FStop); }
    // A new request begins: its waits count from now.
    void BeginExchange();

    // False when the other side answered before all was sent (the rest is
    // not sent; the answer waits to be read): a server that gives up on a
    // request says why at once, not after its whole stream.
    bool Write(QByteArrayView AData);
    // ASize bytes read from the device's current position (as Write).
    bool WriteFrom(QIODevice &ADevice, qint64 ASize);

    QByteArray ReadLine(qsizetype AMaxLength) override;
    QByteArray ReadBytes(qint64 ASize, QIODevice *ADevice) override;

private:
    // Receives more bytes into the buffer, waiting up to the read time-out.
    void Fill();
    // Closes the connection and raises the failure.
    [[noreturn]] void Lost(const QString &AMessage);
    // Waits for the socket to be readable (AReceive) or writable, or for the
    // other side to take some of what was sent (then it returns to try
    // again); sending, false when an answer came meanwhile.
    bool Wait(bool AReceive);
    // Whether the other side took more of what was sent since the last
    // look.
    bool OutputTaken();
    // Something to read waits (nothing of a reply was read yet).
    bool AnswerWaiting();
    // Closes the connection and raises EServerTransferStopped when the owner
    // says so.
    void StopWhenAsked();
    // Whether bytes wait to be read, within AMSecs.
    bool Readable(int AMSecs);

    int FSocket = -1;
    int FReadTimeoutMs = 5000;
    QByteArray FBuffer;
    qsizetype FPos = 0;
    std::function<void(qint64)> FProgress;
    std::function<bool()> FStop;
    QElapsedTimer FIdle;   // since the last progress
    qint64 FSentTotal = 0; // bytes handed to the socket
    qint64 FTakenSeen = 0; // of them, taken by the other side at the last look
};

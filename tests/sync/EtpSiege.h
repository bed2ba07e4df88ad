#pragma once
// Slow clients laying siege to an ETP server on 127.0.0.1, connecting again
// at once whenever the server closes them or answers "BUSY":
// - strangers send the start of a request a byte at a time (never a whole
//   request, so never an account);
// - drippers (given a head) send it whole at once, a request with an
//   account and the length of its stream, then the stream a byte at a
//   time;
// - renewers (given a renewal) hold their connection with the account,
//   sending a whole cheap request every so often (after a greeting with a
//   workstation's name of their own, or none) and reading the answers.
// One thread drives them all until the object goes; the test or benchmark
// that owns it bounds how long that is. ETPRawClient is one connection
// driven by the test itself.
#include <QByteArray>
#include <QElapsedTimer>
#include <QString>
#include <QtGlobal>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include <cerrno>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace StoreTest
{

// A raw connection to the server, as a stranger opens it (from ASource, an
// address of the loopback range, when given).
class ETPRawClient
{
public:
    explicit ETPRawClient(int APort, const char *ASource = nullptr)
        : FSocket(::socket(AF_INET, SOCK_STREAM, 0))
    {
        if (ASource) {
            sockaddr_in source{};
            source.sin_family = AF_INET;
            ::inet_pton(AF_INET, ASource, &source.sin_addr);
            ::bind(FSocket, reinterpret_cast<sockaddr *>(&source), sizeof source);
        }
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(quint16(APort));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        FConnected = ::connect(FSocket, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0;
    }
    ~ETPRawClient() { ::close(FSocket); }
    bool Connected() const { return FConnected; }
    // A send that the server stops taking ends after AMSecs.
    void SetSendTimeout(int AMSecs)
    {
        const timeval wait{AMSecs / 1000, (AMSecs % 1000) * 1000};
        ::setsockopt(FSocket, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
    }
    // Sends what it can of the bytes (a server that closed takes less).
    qint64 Send(const QByteArray &AData)
    {
        qint64 done = 0;
        while (done < AData.size()) {
            const ssize_t n = ::send(FSocket, AData.constData() + done, size_t(AData.size() - done),
                                     MSG_NOSIGNAL);
            if (n <= 0)
                break;
            done += n;
        }
        return done;
    }
    // What arrives until the first line is through, within AWaitMs.
    QByteArray ReceiveLine(int AWaitMs) { return ReceiveWhile(AWaitMs, nullptr, true); }
    // What arrives within AWaitMs, until the server closes the connection;
    // AClosed tells whether it did.
    QByteArray Receive(int AWaitMs, bool *AClosed = nullptr)
    {
        return ReceiveWhile(AWaitMs, AClosed, false);
    }

private:
    QByteArray ReceiveWhile(int AWaitMs, bool *AClosed, bool AFirstLine)
    {
        QByteArray data;
        QElapsedTimer timer;
        timer.start();
        bool closed = false;
        while (!closed && !(AFirstLine && data.contains('\n')) && timer.elapsed() < AWaitMs) {
            pollfd fd{FSocket, POLLIN, 0};
            if (::poll(&fd, 1, 50) <= 0)
                continue;
            char buffer[4096];
            const ssize_t n = ::recv(FSocket, buffer, sizeof buffer, 0);
            if (n <= 0)
                closed = true;
            else
                data.append(buffer, n);
        }
        if (AClosed)
            *AClosed = closed;
        return data;
    }

    int FSocket;
    bool FConnected = false;
};

class EtpSiege
{
public:
    // AClients strangers on APort, each sending a byte every ADripMSecs;
    // with AHead drippers that send it at once first.
    EtpSiege(int APort, int AClients, int ADripMSecs = 250, const QByteArray &AHead = {})
        : FPort(APort), FDripMSecs(ADripMSecs), FHead(AHead), FClients(size_t(AClients))
    {
        FThread = std::thread([this] { Run(); });
    }
    // What renewers send: the account, and whether each greets the server
    // with a name of its own first.
    struct Renewal {
        QString Account;
        QString Password;
        bool Named = false;
    };
    // AClients renewers on APort, each asking every ARenewMSecs.
    EtpSiege(int APort, int AClients, int ARenewMSecs, const Renewal &ARenewal)
        : FPort(APort), FDripMSecs(ARenewMSecs), FRenewal(ARenewal), FRenews(true),
          FClients(size_t(AClients))
    {
        FThread = std::thread([this] { Run(); });
    }
    ~EtpSiege()
    {
        FStop.store(true);
        FThread.join();
        for (Client &client : FClients)
            if (client.Socket >= 0)
                ::close(client.Socket);
    }
    EtpSiege(const EtpSiege &) = delete;
    EtpSiege &operator=(const EtpSiege &) = delete;

    // The head of a dripper: an upload's request with the account and the
    // length of its stream.
    static QByteArray UploadHead(const QString &AAccount, const QString &APassword,
                                 qint32 ALength)
    {
        QByteArray head = "cm2 uploadfile 0A0B0D 5 1\r\n" + AAccount.toUtf8() + "\r\n" +
                          APassword.toUtf8() + "\r\n\r\ndrip.uploading\r\n\r\n";
        const quint32 length = quint32(ALength);
        for (int shift = 24; shift >= 0; shift -= 8)
            head += char(length >> shift);
        return head;
    }

    // Strangers whose connection stands now.
    int Open() const { return FOpen.load(); }
    // Renewers whose connection has been answered (so holds a place).
    int Served() const { return FServed.load(); }
    // Waits until at least AClients renewers are served, at most AMSecs.
    bool WaitServed(int AClients, int AMSecs) const
    {
        for (int waited = 0; waited < AMSecs && Served() < AClients; waited += 20)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return Served() >= AClients;
    }
    // Connections the strangers made in all.
    qint64 Connections() const { return FConnections.load(); }
    // Clients whose first connection the server closed (or answered).
    int FirstClosed() const { return FFirstClosed.load(); }
    // Waits until at least AClients connections stand, at most AMSecs.
    bool WaitOpen(int AClients, int AMSecs) const
    {
        for (int waited = 0; waited < AMSecs; waited += 20) {
            if (Open() >= AClients)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return Open() >= AClients;
    }

private:
    using Clock = std::chrono::steady_clock;
    static constexpr int ConnectsPerRound = 4;
    enum class State { Closed, Connecting, Open };
    struct Client {
        int Socket = -1;
        State Now = State::Closed;
        qsizetype Sent = 0;
        Clock::time_point NextByte;
        bool Reopened = false; // its first connection is over
        bool Served = false;   // a renewer answered on this connection
        int Asked = 0;         // a renewer's requests on this connection
    };

    void Close(Client &AClient)
    {
        const bool open = AClient.Now == State::Open;
        if (open)
            --FOpen;
        if (AClient.Served)
            --FServed;
        if (open && !AClient.Reopened)
            ++FFirstClosed;
        ::close(AClient.Socket);
        Client next;
        next.Reopened = AClient.Reopened || open;
        AClient = next;
    }

    void StartConnect(Client &AClient)
    {
        AClient.Socket = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (AClient.Socket < 0)
            return;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(quint16(FPort));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const int result =
            ::connect(AClient.Socket, reinterpret_cast<sockaddr *>(&address), sizeof address);
        if (result != 0 && errno != EINPROGRESS) {
            ::close(AClient.Socket);
            AClient.Socket = -1;
            return;
        }
        AClient.Now = State::Connecting;
        ++FConnections;
    }

    // A renewer's next request: its greeting first on a new connection
    // when it is named (the name differs for every client and connection).
    QByteArray RenewalRequest(size_t AIndex, Client &AClient)
    {
        const QByteArray credentials =
            FRenewal.Account.toUtf8() + "\r\n" + FRenewal.Password.toUtf8() + "\r\n\r\n";
        QByteArray request;
        if (FRenewal.Named && AClient.Asked == 0)
            request += "cm2 hello 0A0B0A 4\r\n" + credentials + "renewer-" +
                       QByteArray::number(qulonglong(AIndex)) + '-' +
                       QByteArray::number(FConnections.load()) + "\r\n";
        ++AClient.Asked;
        return request + "cm2 fileexists 0A0B0B 4\r\n" + credentials + "none.ts\r\n";
    }

    void Run()
    {
        static const QByteArray drip = "cm2 getfiles 0A0B0C 5\r\nnobody\r\n";
        std::vector<pollfd> fds(FClients.size());
        while (!FStop.load()) {
            const Clock::time_point now = Clock::now();
            // A few new connections a round, as clients come: a burst would
            // only overflow the server's queue of connections to accept.
            int connects = 0;
            for (size_t i = 0; i < FClients.size(); ++i) {
                Client &client = FClients[i];
                if (client.Now == State::Closed && connects < ConnectsPerRound) {
                    StartConnect(client);
                    ++connects;
                }
                fds[i] = {client.Socket, short(client.Now == State::Connecting ? POLLOUT : POLLIN),
                          0};
                if (client.Now == State::Open && now >= client.NextByte && FRenews) {
                    const QByteArray request = RenewalRequest(i, client);
                    ::send(client.Socket, request.constData(), size_t(request.size()),
                           MSG_NOSIGNAL | MSG_DONTWAIT);
                    client.NextByte = now + std::chrono::milliseconds(FDripMSecs);
                } else if (client.Now == State::Open && now >= client.NextByte) {
                    // The request's start, then filler: its arguments never end.
                    const char byte = client.Sent < drip.size() ? drip[client.Sent] : 'x';
                    if (::send(client.Socket, &byte, 1, MSG_NOSIGNAL | MSG_DONTWAIT) == 1)
                        ++client.Sent;
                    client.NextByte = now + std::chrono::milliseconds(FDripMSecs);
                }
            }
            if (::poll(fds.data(), nfds_t(fds.size()), 20) <= 0)
                continue;
            for (size_t i = 0; i < FClients.size(); ++i) {
                Client &client = FClients[i];
                if (client.Socket < 0 || fds[i].revents == 0)
                    continue;
                if (client.Now == State::Connecting) {
                    int error = 0;
                    socklen_t length = sizeof error;
                    ::getsockopt(client.Socket, SOL_SOCKET, SO_ERROR, &error, &length);
                    if (error != 0) {
                        Close(client);
                        continue;
                    }
                    client.Now = State::Open;
                    client.NextByte = Clock::now();
                    ++FOpen;
                    // A dripper's head goes at once (a few hundred bytes:
                    // the socket takes them whole).
                    if (!FHead.isEmpty() &&
                        ::send(client.Socket, FHead.constData(), size_t(FHead.size()),
                               MSG_NOSIGNAL | MSG_DONTWAIT) != FHead.size())
                        Close(client);
                    else if (!FHead.isEmpty())
                        client.Sent = drip.size();
                    continue;
                }
                // Anything the server says ("BUSY") or its closing: again;
                // a renewer reads its answers ("WAIT" while in line).
                char data[256];
                const ssize_t n = ::recv(client.Socket, data, sizeof data, MSG_DONTWAIT);
                const QByteArrayView said(data, n > 0 ? n : 0);
                if (FRenews && n > 0 && !said.contains("BUSY") && !said.contains("ERROR")) {
                    if (said.contains("OK ") && !client.Served) {
                        client.Served = true;
                        ++FServed;
                    }
                    continue;
                }
                if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR) || n > 0)
                    Close(client);
            }
        }
    }

    int FPort;
    int FDripMSecs;
    QByteArray FHead;
    Renewal FRenewal;
    bool FRenews = false;
    std::vector<Client> FClients;
    std::atomic<bool> FStop{false};
    std::atomic<int> FOpen{0};
    std::atomic<qint64> FConnections{0};
    std::atomic<int> FFirstClosed{0};
    std::atomic<int> FServed{0};
    std::thread FThread;
};

} // namespace StoreTest

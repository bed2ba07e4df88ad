/*
 * Runs a UDP socket on a thread of its own, which waits in poll for either a request or the stop
 * signal. The constructor has the port ready before the thread starts, so Server() can be used at
 * once. The mode is fixed for the object's life and decides how each full request is treated,
 * while the request counter is shared with the test's thread.
 */
#pragma once
// A small SNTP server on 127.0.0.1 for tests: answers every request with the
// machine time shifted by an offset, or answers wrongly or not at all.
#include <QDateTime>
#include <QString>

#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>

#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

class SntpResponder
{
public:
    enum class Mode { Answer, Silent, StratumZero, WrongOriginate };

    explicit SntpResponder(Mode AMode, double AOffsetSeconds = 0)
        : FMode(AMode), FOffset(AOffsetSeconds)
    {
        FSocket = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(FSocket, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
        socklen_t len = sizeof addr;
        ::getsockname(FSocket, reinterpret_cast<sockaddr *>(&addr), &len);
        FPort = ntohs(addr.sin_port);
        // Nothing reads this descriptor, so once written it stays readable and the next poll sees
        // it, even if the thread was busy replying.
        FStop = ::eventfd(0, 0);
        FThread = std::thread([this] { Run(); });
    }
    ~SntpResponder()
    {
        const quint64 one = 1;
        [[maybe_unused]] ssize_t rc = ::write(FStop, &one, sizeof one);
        // The thread must be gone before the descriptors it polls are closed.
        FThread.join();
        ::close(FSocket);
        ::close(FStop);
    }
    QString Server() const { return QStringLiteral("127.0.0.1:%1").arg(FPort); }
    int Requests() const { return FRequests; }

private:
    static void PutTime(unsigned char *APos, double AUnixSeconds)
    {
        // SNTP counts seconds from 1900 and Unix time from 1970. Seconds and fraction go out as
        // two 32-bit numbers, high byte first: a half second gives the fraction bytes 80 00 00 00.
        const double ntp = AUnixSeconds + 2208988800.0;
        const auto secs = quint32(quint64(ntp));
        const auto frac = quint32((ntp - std::floor(ntp)) * 4294967296.0);
        for (int i = 0; i < 4; ++i) {
            APos[i] = (secs >> (24 - 8 * i)) & 0xFF;
            APos[4 + i] = (frac >> (24 - 8 * i)) & 0xFF;
        }
    }
    void Run()
    {
        for (;;) {
            pollfd fds[2] = {{FSocket, POLLIN, 0}, {FStop, POLLIN, 0}};
            if (::poll(fds, 2, -1) <= 0 || (fds[1].revents & POLLIN))
                return;
            std::array<unsigned char, 48> request{};
            sockaddr_in from{};
            socklen_t len = sizeof from;
            if (::recvfrom(FSocket, request.data(), request.size(), 0,
                           reinterpret_cast<sockaddr *>(&from), &len) < 48)
                continue;
            // Counted before the mode is looked at, so a silent server still shows that it was
            // asked; packets under 48 bytes are not counted.
            ++FRequests;
            if (FMode == Mode::Silent)
                continue;
            std::array<unsigned char, 48> reply{};
            reply[0] = 0x24; // version 4, server
            reply[1] = FMode == Mode::StratumZero ? 0 : 1;
            // The client's transmit time, at byte 40, returns as the originate time at byte 24, by
            // which a client matches reply to request. Flipping bits in byte 31, its last,
            // guarantees a mismatch.
            std::memcpy(reply.data() + 24, request.data() + 40, 8);
            if (FMode == Mode::WrongOriginate)
                reply[31] ^= 0x55;
            const double now = QDateTime::currentMSecsSinceEpoch() / 1000.0 + FOffset;
            PutTime(reply.data() + 32, now);
            PutTime(reply.data() + 40, now);
            ::sendto(FSocket, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr *>(&from),
                     len);
        }
    }

    Mode FMode;
    double FOffset;
    int FSocket = -1;
    int FStop = -1;
    quint16 FPort = 0;
    std::atomic<int> FRequests{0};
    std::thread FThread;
};

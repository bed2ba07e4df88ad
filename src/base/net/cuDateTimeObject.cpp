/*
 * Keeps a correction, in days, between the computer's clock and a reference time. Actualize sends
 * one SNTP request from a detached thread and stores how far the answer lies from the machine
 * clock; CorrectByStore moves the same correction when no server result holds. Both paths end in
 * NoteClockChecked, which pairs the machine clock with the time since boot so that ClockJumped can
 * later tell that the clock was set. Each TTask is shared by the object and its thread, and its
 * lock decides whether a result is applied or cancelled. FTasks has no lock of its own, so the
 * methods using it must not overlap on different threads.
 */
#include "base/net/cuDateTimeObject.h"

#include "base/process/cuExceptions.h"
#include "base/process/cuLog.h"
#include "base/values/cuFormatSettings.h"

#include <QDateTime>

#include <array>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <ctime>

#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Seconds from 1900-01-01 (the NTP era) to 1970-01-01.
constexpr double kNtpToUnix = 2208988800.0;
// Day number of 1970-01-01.
constexpr double kUnixEpochDay = 25569.0;

double UnixNowSeconds()
{
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

// Writes 8 bytes, big-endian: whole seconds in the first four, the fraction in units of 1/2^32
// second in the last four. A fraction of 0.5 becomes 0x80000000.
void PutNtpTime(unsigned char *APos, double AUnixSeconds)
{
    const double ntp = AUnixSeconds + kNtpToUnix;
    const auto secs = quint32(quint64(ntp));
    const auto frac = quint32((ntp - std::floor(ntp)) * 4294967296.0);
    for (int i = 0; i < 4; ++i) {
        APos[i] = (secs >> (24 - 8 * i)) & 0xFF;
        APos[4 + i] = (frac >> (24 - 8 * i)) & 0xFF;
    }
}

// Inverse of PutNtpTime. A field of eight zero bytes yields exactly -kNtpToUnix, which the caller
// uses to recognise a time stamp that was never filled in.
double GetNtpTime(const unsigned char *APos)
{
    quint32 secs = 0, frac = 0;
    for (int i = 0; i < 4; ++i) {
        secs = (secs << 8) | APos[i];
        frac = (frac << 8) | APos[4 + i];
    }
    return double(secs) + double(frac) / 4294967296.0 - kNtpToUnix;
}

// "host", "host:port", "[v6]:port".
void SplitServer(const QString &AServer, QByteArray &AHost, QByteArray &APort)
{
    QString host = AServer.trimmed();
    QString port = QStringLiteral("123");
    // Brackets separate an IPv6 address from its port: "[::1]:124" gives "::1" and "124". Without
    // brackets only a single colon counts as a port separator, so a bare IPv6 address stays whole
    // and keeps port 123.
    if (host.startsWith(u'[')) {
        const qsizetype close = host.indexOf(u']');
        if (close > 0) {
            if (host.mid(close + 1).startsWith(u':'))
                port = host.mid(close + 2);
            host = host.mid(1, close - 1);
        }
    } else if (host.count(u':') == 1) {
        port = host.section(u':', 1);
        host = host.section(u':', 0, 0);
    }
    AHost = host.toUtf8();
    APort = port.toUtf8();
}

// Owns the descriptor, so that each return and throw of the exchange closes it.
class TSocket
{
public:
    explicit TSocket(int AFd) : FFd(AFd) {}
    ~TSocket()
    {
        if (FFd >= 0)
            ::close(FFd);
    }
    int Fd() const { return FFd; }

private:
    int FFd;
};

// Reads errno, so it must be called straight after the failing call, before anything else can
// overwrite it.
[[noreturn]] void RaiseSocketError(const QString &AWhat)
{
    throw EOSError(AWhat + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno)));
}

// One SNTP exchange. ACancelFd (or -1) ends the wait early when it becomes
// readable; the result is then 0.
TDateTime RequestNetworkDateTimeEx(const QString &AServer, int AMSecs, int ACancelFd)
{
    QByteArray host, port;
    SplitServer(AServer, host, port);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo *found = nullptr;
    if (const int rc = ::getaddrinfo(host.constData(), port.constData(), &hints, &found); rc != 0)
        throw EOSError(QStringLiteral("Cannot resolve %1: %2")
                           .arg(QString::fromUtf8(host), QString::fromUtf8(gai_strerror(rc))));
    std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> guard(found, &::freeaddrinfo);

    TSocket sock(::socket(found->ai_family, found->ai_socktype | SOCK_CLOEXEC, 0));
    if (sock.Fd() < 0)
        RaiseSocketError(QStringLiteral("Socket error"));
    // Connecting a datagram socket sends nothing; it fixes the peer, so the kernel delivers only
    // datagrams from that address and reports errors such as a refused port on this socket.
    if (::connect(sock.Fd(), found->ai_addr, found->ai_addrlen) != 0)
        RaiseSocketError(QStringLiteral("Socket error"));

    std::array<unsigned char, 48> request{};
    request[0] = 0x23; // no leap warning, version 4, client
    const double sent = UnixNowSeconds();
    // Bytes 40 to 47 are the transmit stamp. A server copies them into bytes 24 to 31 of its
    // reply, which is how the reply is matched to this request below.
    PutNtpTime(request.data() + 40, sent);
    if (::send(sock.Fd(), request.data(), request.size(), 0) != ssize_t(request.size()))
        RaiseSocketError(QStringLiteral("Socket error"));

    std::array<unsigned char, 512> reply{};
    // Fixed once, so skipped datagrams and interrupted waits use up the same allowance instead of
    // restarting it. Resolving the name has already happened and does not count towards it.
    const qint64 deadline = QDateTime::currentMSecsSinceEpoch() + AMSecs;
    for (;;) {
        const qint64 left = deadline - QDateTime::currentMSecsSinceEpoch();
        if (left <= 0)
            throw EOSError(QStringLiteral("Read timed out."));
        pollfd fds[2] = {{sock.Fd(), POLLIN, 0}, {ACancelFd, POLLIN, 0}};
        const int n = ::poll(fds, ACancelFd >= 0 ? 2 : 1, int(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            RaiseSocketError(QStringLiteral("Socket error"));
        }
        if (n == 0)
            throw EOSError(QStringLiteral("Read timed out."));
        // Tested before the socket is read, so a cancel wins even when a reply has arrived too.
        if (ACancelFd >= 0 && (fds[1].revents & POLLIN))
            return 0;
        const ssize_t got = ::recv(sock.Fd(), reply.data(), reply.size(), 0);
        // Taken directly after the receive, since any delay here would enter the offset as if it
        // were travel time.
        const double received = UnixNowSeconds();
        if (got < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            RaiseSocketError(QStringLiteral("Socket error"));
        }
        // Answers that are not the server's reply to this request are skipped.
        const int mode = reply[0] & 7;
        // Mode 4 is a server's reply and mode 5 a broadcast. A datagram under 48 bytes lacks some
        // of the fields read below.
        if (got < 48 || (mode != 4 && mode != 5) ||
            std::memcmp(reply.data() + 24, request.data() + 40, 8) != 0)
            continue;
        if (reply[1] == 0) // stratum 0: the server refuses ("kiss of death")
            throw EOSError(QStringLiteral("The time server refused the request."));
        // Example: sent 100.0, serverReceived 105.1, serverSent 105.2, received 100.3 give (5.1 +
        // 4.9) / 2 = 5.0 seconds. Averaging cancels the travel time as long as both directions
        // take equally long.
        const double serverReceived = GetNtpTime(reply.data() + 32);
        const double serverSent = GetNtpTime(reply.data() + 40);
        if (serverSent <= -kNtpToUnix)
            throw EOSError(QStringLiteral("The time server sent no time."));
        // Clock offset from the four time stamps; the server's time at receipt.
        const double offset = ((serverReceived - sent) + (serverSent - received)) / 2;
        const double utc = kUnixEpochDay + (received + offset) / 86400.0;
        return TDateTimeObject::GMTToLocal(utc);
    }
}

} // namespace

TDateTime RequestNetworkDateTime(const QString &AServer, int AMSecs)
{
    return RequestNetworkDateTimeEx(AServer, AMSecs, -1);
}

bool ComputerIsOnline()
{
    ifaddrs *list = nullptr;
    if (::getifaddrs(&list) != 0)
        return true; // cannot tell: try
    bool online = false;
    for (ifaddrs *a = list; a && !online; a = a->ifa_next) {
        // An interface may have no address at all, so the pointer is tested before the family is
        // read.
        if (!a->ifa_addr || (a->ifa_flags & IFF_LOOPBACK) || !(a->ifa_flags & IFF_UP) ||
            !(a->ifa_flags & IFF_RUNNING))
            continue;
        online = a->ifa_addr->sa_family == AF_INET || a->ifa_addr->sa_family == AF_INET6;
    }
    ::freeifaddrs(list);
    return online;
}

// One correction. The worker thread keeps the task alive; after a cancel it
// touches the owner no more.
struct TDateTimeObject::TTask {
    // Guards Finished and Cancelled, and is also held while the worker updates the owner.
    mutable std::mutex Lock;
    std::condition_variable Done;
    bool Finished = false;
    bool Cancelled = false;
    TDateTimeObject *Owner = nullptr;
    // Stays negative when the eventfd could not be made; the request then runs without an early
    // end, up to its timeout.
    int CancelFd = -1;

    TTask() : CancelFd(::eventfd(0, EFD_CLOEXEC)) {}
    ~TTask()
    {
        if (CancelFd >= 0)
            ::close(CancelFd);
    }
};

TDateTimeObject::TDateTimeObject()
    : FMachineClock(&MachineLocalDateTime), FOnlineCheck(&ComputerIsOnline),
      FServer(QString::fromLatin1(DefaultServer))
{
}

TDateTimeObject::~TDateTimeObject()
{
    CancelTask();
}

TDateTimeObject &TDateTimeObject::Instance()
{
    static TDateTimeObject clock;
    return clock;
}

TDateTime TDateTimeObject::GMTToLocal(TDateTime AValue)
{
    return AValue + LocalOffsetDays();
}

// An offset of UTC+2 gives 7200 / 86400, about 0.0833 days.
double TDateTimeObject::LocalOffsetDays()
{
    return MachineUTCOffsetSeconds() / 86400.0;
}

TDateTime TDateTimeObject::LocalToGMT(TDateTime AValue)
{
    return AValue - MachineUTCOffsetSeconds() / 86400.0;
}

TDateTime TDateTimeObject::GMTToLocalAt(TDateTime AValue)
{
    return AValue + MachineUTCOffsetSecondsAt(AValue) / 86400.0;
}

// The value is still local time here, so the offset has to be looked up by local time, unlike in
// GMTToLocalAt.
TDateTime TDateTimeObject::LocalToGMTAt(TDateTime AValue)
{
    return AValue - MachineUTCOffsetSecondsAtLocal(AValue) / 86400.0;
}

// Blocks the caller for the whole exchange and leaves the stored correction alone.
TDateTime TDateTimeObject::GetGlobalDateTime() const
{
    try {
        return RequestNetworkDateTime(FServer, FTimeout);
    } catch (const std::exception &e) {
        LogErrorEx(QStringLiteral("GetGlobalDateTime"), e);
        return 0;
    }
}

qint64 BootMSecs()
{
    timespec now{};
    ::clock_gettime(CLOCK_BOOTTIME, &now);
    // 12 s and 345678901 ns give 12345; the remainder below a millisecond is cut off.
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void TDateTimeObject::NoteClockChecked()
{
    std::function<void()> handler;
    {
        std::lock_guard lock(FCheckLock);
        FCheckedMachine = LocalToGMT(FMachineClock());
        FCheckedBoot = BootMSecs();
        FClockChecked = true;
        // Copied under the lock but called after its release, so the handler may itself call
        // ClockChecked or SetOnChecked without deadlock.
        handler = FOnChecked;
    }
    if (handler)
        handler();
}

void TDateTimeObject::SetOnChecked(std::function<void()> AHandler)
{
    std::lock_guard lock(FCheckLock);
    FOnChecked = std::move(AHandler);
}

// Compares two spans since the last check: if the machine clock advanced 3605 s while 5 s elapsed
// since boot, the difference of 3600 s is a jump. Inaccuracy is left out, so a correction is not
// mistaken for one. Takes FCheckLock, so it must not be called with that lock held.
bool TDateTimeObject::ClockJumped() const
{
    std::lock_guard lock(FCheckLock);
    // In GMT: a change of the summer time is no setting of the clock.
    const double machine = (LocalToGMT(FMachineClock()) - FCheckedMachine) * 86400.0;
    const double elapsed = double(BootMSecs() - FCheckedBoot) / 1000.0;
    return std::fabs(machine - elapsed) > ClockJumpSeconds;
}

bool TDateTimeObject::ClockChecked() const
{
    {
        // This scope ends before ClockJumped is called, because that locks the same non-recursive
        // mutex.
        std::lock_guard lock(FCheckLock);
        if (!FClockChecked)
            return false;
    }
    return !ClockJumped();
}

double TDateTimeObject::CorrectByStore(double AOffsetDays)
{
    if (!std::isfinite(AOffsetDays))
        return 0;
    // A correction of the time server learnt before the computer's clock
    // was set no longer holds: the store's serves.
    const bool serverHolds = FNetworkTimeKnown.load() && ClockChecked();
    // 0.00001 days is 0.864 s and stays within the tolerance; 0.0001 days is 8.64 s and moves the
    // clock. A server result that still holds outranks the store at any difference.
    if (serverHolds || std::fabs(AOffsetDays) * 86400.0 <= StoreCorrectionSeconds) {
        if (!serverHolds)
            NoteClockChecked();
        return 0;
    }
    double inaccuracy = FInaccuracy.load(std::memory_order_relaxed);
    // A failed exchange reloads inaccuracy, so the sum is formed again from the current value and
    // a correction stored meanwhile by the worker is not overwritten.
    while (!FInaccuracy.compare_exchange_weak(inaccuracy, inaccuracy + AOffsetDays,
                                              std::memory_order_relaxed)) {
    }
    // Comes after the new correction is stored, so that the handler called from here reads it.
    NoteClockChecked();
    LogInfo(QStringLiteral("DateTime.CorrectedByStore ") +
            QString::number(AOffsetDays * 86400.0, 'f', 1));
    return AOffsetDays;
}

void TDateTimeObject::Actualize()
{
    // Without a check function the computer counts as online.
    if (FOnlineCheck && !FOnlineCheck()) {
        // The time server cannot be reached: the store's clock may serve.
        FNetworkTimeKnown.store(false);
        return;
    }
    LogInfo(QStringLiteral("DateTime.Actualize UTC+") +
            QString::number(MachineUTCOffsetSeconds() / 3600));

    auto task = std::make_shared<TTask>();
    task->Owner = this;
    // Earlier tasks that have ended are dropped; those still running stay
    // listed so that destruction can cut them off from this object.
    std::erase_if(FTasks, [](const std::shared_ptr<TTask> &t) {
        std::lock_guard lock(t->Lock);
        return t->Finished;
    });
    FTasks.push_back(task);
    // Copied so that the thread does not read these members while they may be changed or the
    // object destroyed.
    const QString server = FServer;
    const int timeout = FTimeout;
    std::thread([task, server, timeout] {
        TDateTime global = 0;
        std::exception_ptr error;
        try {
            // Runs without the task's lock, so CancelTask can get in while the network is slow.
            global = RequestNetworkDateTimeEx(server, timeout, task->CancelFd);
        } catch (...) {
            error = std::current_exception();
        }
        std::lock_guard lock(task->Lock);
        if (!task->Cancelled) {
            try {
                if (error) {
                    task->Owner->FNetworkTimeKnown.store(false);
                    std::rethrow_exception(error);
                } else if (global != 0) {
                    // A global of 0 means the wait was cancelled and changes nothing. Otherwise a
                    // global of 45000.5 against a machine clock of 45000.4999 stores 0.0001 days,
                    // replacing the earlier correction rather than adding to it.
                    const TDateTime machine = task->Owner->FMachineClock();
                    task->Owner->SetInaccuracy(global - machine);
                    task->Owner->FNetworkTimeKnown.store(true);
                    // The handler runs here with the task's lock held, so it must not call
                    // TaskRunning, WaitForTask or CancelTask, which lock the same mutex.
                    task->Owner->NoteClockChecked();
                    LogInfo(QStringLiteral("DateTime.Actualize ") + DateTimeToStr(global) + u' ' +
                            DateTimeToStr(machine));
                }
            } catch (const std::exception &e) {
                try {
                    LogErrorEx(QStringLiteral("GetGlobalDateTime"), e);
                } catch (...) {
                    // a log that cannot be written is no reason to end the process
                }
            } catch (...) {
            }
        }
        // Set after a failure or a cancel as well, otherwise a waiter would never wake.
        task->Finished = true;
        task->Done.notify_all();
    }).detach();
}

// Looks at the newest task only, and is false after CancelTask because the list is then empty.
bool TDateTimeObject::TaskRunning() const
{
    if (FTasks.empty())
        return false;
    const TTask &task = *FTasks.back();
    std::lock_guard lock(task.Lock);
    return !task.Finished;
}

bool TDateTimeObject::WaitForTask(int AMSecs) const
{
    if (FTasks.empty())
        return true;
    TTask &task = *FTasks.back();
    std::unique_lock lock(task.Lock);
    const auto finished = [&task] { return task.Finished; };
    if (AMSecs < 0) {
        task.Done.wait(lock, finished);
        return true;
    }
    return task.Done.wait_for(lock, std::chrono::milliseconds(AMSecs), finished);
}

// Taking each task's lock means its worker has either finished its update or will see Cancelled
// and leave the object alone. The threads are not joined; each keeps its task alive through its
// own pointer.
void TDateTimeObject::CancelTask()
{
    bool cancelled = false;
    for (const std::shared_ptr<TTask> &task : FTasks) {
        std::lock_guard lock(task->Lock);
        if (task->Finished || task->Cancelled)
            continue;
        task->Cancelled = true;
        cancelled = true;
        const quint64 one = 1;
        if (task->CancelFd >= 0) {
            // Nothing reads the eventfd, so it stays readable and a cancel issued before the
            // worker reaches poll still ends the wait.
            [[maybe_unused]] const ssize_t rc = ::write(task->CancelFd, &one, sizeof one);
        }
    }
    FTasks.clear();
    if (!cancelled)
        return;
    // The destructor comes through here, and an exception leaving it would end the process.
    try {
        LogInfo(QStringLiteral("DateTime.Cancel"));
    } catch (...) {
    }
}

/*
 * Drives a non-blocking TCP socket so that callers see blocking calls: send or recv is tried
 * first, and poll waits when it would block. Received bytes collect in FBuffer, where FPos marks
 * the first unread one; Fill adds to it, and ReadLine, ReadBytes and SkipWaitLines take from it.
 * Write and Fill share the clock FIdle, restarted at signs of progress, so the read time-out
 * bounds silence and not the length of an exchange. When Write returns false the connection stays
 * open and the server's early answer waits for the next read. Connect has to come first, and
 * BeginExchange belongs before a request on a connection that sat idle.
 */
#include "sync/workers/unETPSocket.h"

#include "base/values/cuLocalization.h"
#include "sync/workers/unETPProtocol.h"
#include "sync/workers/unServerWorker.h"

#include <QElapsedTimer>
#include <QIODevice>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <linux/sockios.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{

constexpr TLocalizedString sETPSocketConnectFailed{u"Could not connect to %1:%2: %3",
                                                   u"Не удалось подключиться к %1:%2: %3"};
constexpr TLocalizedString sETPSocketConnectTimeout{
    u"No connection to %1:%2 within %3 s", u"Нет соединения с %1:%2 в течение %3 с"};
constexpr TLocalizedString sETPSocketTimeout{u"No reply from the ETP server within %1 s",
                                             u"Нет ответа от сервера ETP в течение %1 с"};
constexpr TLocalizedString sETPSocketClosed{u"The ETP server closed the connection",
                                            u"Сервер ETP закрыл соединение"};
constexpr TLocalizedString sETPSocketFailed{u"The connection to the ETP server failed: %1",
                                            u"Ошибка соединения с сервером ETP: %1"};
constexpr TLocalizedString sETPSocketNotConnected{u"Not connected to the ETP server",
                                                  u"Нет соединения с сервером ETP"};

QString ETPSocketError(int AError)
{
    return QString::fromLocal8Bit(std::strerror(AError));
}

// Divides by 1000.0 so that fractions survive: 1500 gives "1.5" and 5000 gives "5".
QString ETPSocketSeconds(int AMSecs)
{
    return QString::number(AMSecs / 1000.0);
}

// Waits are cut in steps of this, so that the owner's stop is heard within
// one of them.
constexpr int ETPSocketStepMs = 100;
// The most the socket holds unsent (TCP_NOTSENT_LOWAT).
constexpr int ETPSocketUnsentBytes = 128 * 1024;

// Connects one address within AMSecs: 0 on success, else the error number
// (ETIMEDOUT when the time ran out, ECANCELED when AStop said so).
int ETPSocketConnectOne(int ASocket, const addrinfo *AAddress, int AMSecs,
                        const std::function<bool()> &AStop)
{
    // The socket is non-blocking, so connect may succeed at once or report EINPROGRESS while the
    // handshake goes on; other errors are final for this address.
    if (::connect(ASocket, AAddress->ai_addr, AAddress->ai_addrlen) == 0)
        return 0;
    if (errno != EINPROGRESS)
        return errno;
    pollfd fd{ASocket, POLLOUT, 0};
    QElapsedTimer timer;
    timer.start();
    int ready;
    do {
        if (AStop && AStop())
            return ECANCELED;
        // The remaining time is worked out anew in each round, so an interrupted poll does not
        // lengthen the wait. With AMSecs 250 the polls last up to 100, 100 and about 50 ms, then
        // ETIMEDOUT is returned.
        const qint64 left = AMSecs - timer.elapsed();
        if (left <= 0)
            return ETIMEDOUT;
        ready = ::poll(&fd, 1, int(qMin<qint64>(left, ETPSocketStepMs)));
    } while (ready == 0 || (ready < 0 && errno == EINTR));
    if (ready < 0)
        return errno;
    // A failed handshake also makes the socket ready, so readiness proves nothing yet: SO_ERROR
    // holds the real outcome, 0 when the connection stands.
    int error = 0;
    socklen_t length = sizeof error;
    ::getsockopt(ASocket, SOL_SOCKET, SO_ERROR, &error, &length);
    return error;
}

} // namespace

TETPSocket::~TETPSocket()
{
    Close();
}

void TETPSocket::Connect(const QString &AHost, int APort, int ATimeoutMs)
{
    // The old connection and its unread bytes go first, so a Connect that throws leaves the object
    // unconnected.
    Close();
    addrinfo hints{};
    // Both IPv4 and IPv6 addresses are wanted; the loop below tries them in the order the resolver
    // gave.
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *addresses = nullptr;
    const QByteArray host = AHost.toUtf8();
    const QByteArray port = QByteArray::number(APort);
    const int resolved = ::getaddrinfo(host.constData(), port.constData(), &hints, &addresses);
    if (resolved != 0)
        throw EETPException(FormatLocalizedString(
            sETPSocketConnectFailed,
            {AHost, QString::number(APort), QString::fromLocal8Bit(::gai_strerror(resolved))}));
    QElapsedTimer timer;
    timer.start();
    int error = ECONNREFUSED;
    for (const addrinfo *a = addresses; a; a = a->ai_next) {
        // The addresses share one time-out: with 5000 ms, if the first takes 3000 ms to fail, the
        // second has 2000 ms left.
        const int left = ATimeoutMs - int(timer.elapsed());
        if (left <= 0) {
            error = ETIMEDOUT;
            break;
        }
        // Non-blocking mode is what lets Wait keep time and hear a stop; close-on-exec keeps the
        // descriptor out of programs this process starts.
        const int s = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                               a->ai_protocol);
        if (s < 0) {
            error = errno;
            continue;
        }
        error = ETPSocketConnectOne(s, a, left, FStop);
        // A stop ends the whole attempt and not just this address, so the socket and the address
        // list are released here before the throw.
        if (error == ECANCELED) {
            ::close(s);
            ::freeaddrinfo(addresses);
            throw EServerTransferStopped();
        }
        if (error == 0) {
            FSocket = s;
            break;
        }
        ::close(s);
    }
    ::freeaddrinfo(addresses);
    if (FSocket >= 0) {
        // What waits unsent stays small: a stream's bytes leave as the line
        // takes them, so that its progress is the line's, and a server's
        // early answer is seen while the stream goes.
        const int unsent = ETPSocketUnsentBytes;
        ::setsockopt(FSocket, IPPROTO_TCP, TCP_NOTSENT_LOWAT, &unsent, sizeof unsent);
        // Both counters belong to one connection. Left over from an earlier one, they would make
        // OutputTaken compare the new socket's queue with the old total.
        FSentTotal = 0;
        FTakenSeen = 0;
        FIdle.start();
        return;
    }
    if (error == ETIMEDOUT)
        throw EETPException(FormatLocalizedString(
            sETPSocketConnectTimeout,
            {AHost, QString::number(APort), ETPSocketSeconds(ATimeoutMs)}));
    throw EETPException(FormatLocalizedString(
        sETPSocketConnectFailed, {AHost, QString::number(APort), ETPSocketError(error)}));
}

// May be called repeatedly. Unread bytes are dropped with the socket, so a later connection cannot
// take the rest of an old reply for its own.
void TETPSocket::Close()
{
    if (FSocket >= 0) {
        ::close(FSocket);
        FSocket = -1;
    }
    FBuffer.clear();
    FPos = 0;
}

// Callers build the text before this runs, so errno is read before close can change it.
void TETPSocket::Lost(const QString &AMessage)
{
    Close();
    throw EETPException(AMessage, etekConnection);
}

void TETPSocket::BeginExchange()
{
    // Restarting the clock keeps the pause since the last request out of this one's time-out; the
    // look at the queue afterwards records what was taken meanwhile, so that it does not pass for
    // new progress.
    FIdle.start();
    OutputTaken();
}

// On Linux SIOCOUTQ counts the bytes the other side has not acknowledged yet, so total minus queue
// is what it took. With 1000000 sent and 120000 queued, 880000 were taken; that is progress if the
// last look saw 850000. If the queue cannot be read, no progress is reported.
bool TETPSocket::OutputTaken()
{
    int queued = 0;
    if (FSocket < 0 || ::ioctl(FSocket, SIOCOUTQ, &queued) != 0)
        return false;
    const qint64 taken = FSentTotal - queued;
    if (taken <= FTakenSeen)
        return false;
    FTakenSeen = taken;
    return true;
}

bool TETPSocket::Wait(bool AReceive)
{
    // Sending, an answer of the server is looked for too.
    const short events = AReceive ? POLLIN : short(POLLOUT | POLLIN);
    for (;;) {
        // The stop is asked before the time-out is tested and before each poll, which lasts at
        // most ETPSocketStepMs.
        StopWhenAsked();
        if (!FIdle.isValid())
            FIdle.start();
        const qint64 left = FReadTimeoutMs - FIdle.elapsed();
        if (left <= 0)
            Lost(FormatLocalizedString(sETPSocketTimeout, {ETPSocketSeconds(FReadTimeoutMs)}));
        pollfd fd{FSocket, events, 0};
        const int ready = ::poll(&fd, 1, int(qMin<qint64>(left, ETPSocketStepMs)));
        if (ready > 0) {
            // An answer outranks room to send, so POLLIN is tested first. An error or hang-up
            // without POLLIN gives true, and the send or recv that follows gets the actual error.
            if (!AReceive && (fd.revents & POLLIN))
                return false;
            return true;
        }
        if (ready < 0 && errno != EINTR)
            Lost(FormatLocalizedString(sETPSocketFailed, {ETPSocketError(errno)}));
        // What was sent goes on leaving the buffer: the other side is there.
        if (OutputTaken()) {
            // When receiving, this only restarts the clock: a server cannot be expected to answer
            // while the request is still on its way to it.
            FIdle.start();
            if (!AReceive)
                return true;
        }
    }
}

void TETPSocket::StopWhenAsked()
{
    if (FStop && FStop()) {
        Close();
        throw EServerTransferStopped();
    }
}

bool TETPSocket::Write(QByteArrayView AData)
{
    if (FSocket < 0)
        throw EETPException(LoadLocalizedString(sETPSocketNotConnected), etekConnection);
    qsizetype done = 0;
    while (done < AData.size()) {
        // MSG_NOSIGNAL turns a write to a closed connection into EPIPE, handled below, instead of
        // a SIGPIPE that would end the process. send may take just part of the data, hence the
        // loop over done.
        const ssize_t n = ::send(FSocket, AData.data() + done, size_t(AData.size() - done),
                                 MSG_NOSIGNAL);
        if (n > 0) {
            done += n;
            FSentTotal += n;
            FIdle.start();
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!Wait(false))
                return false;
            continue;
        }
        if (n < 0 && (errno == EPIPE || errno == ECONNRESET)) {
            // A server that refused the request (or is busy) answers and
            // closes before a long request is through: its answer may wait
            // unread.
            if (AnswerWaiting())
                return false;
            Lost(LoadLocalizedString(sETPSocketClosed));
        }
        Lost(FormatLocalizedString(sETPSocketFailed, {ETPSocketError(errno)}));
    }
    return true;
}

bool TETPSocket::ClosedWhileIdle()
{
    // False for an unconnected socket too, so Connected has to be asked separately. Unread bytes
    // in the buffer mean the connection is not idle.
    if (FSocket < 0 || FPos < FBuffer.size())
        return false;
    char data;
    ssize_t n;
    do {
        // The peek leaves the byte in place. A healthy idle connection gives EAGAIN; 0 means the
        // server closed it, and 1 that it sent something unasked.
        n = ::recv(FSocket, &data, 1, MSG_PEEK | MSG_DONTWAIT);
    } while (n < 0 && errno == EINTR);
    // Anything but nothing to read: closed, or something said unasked.
    return n >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
}

bool TETPSocket::Readable(int AMSecs)
{
    if (FPos < FBuffer.size())
        return true;
    pollfd fd{FSocket, POLLIN, 0};
    int ready;
    do {
        ready = ::poll(&fd, 1, AMSecs);
    } while (ready < 0 && errno == EINTR);
    // A poll error counts as readable as well: the caller goes on to Fill, whose recv then reports
    // the failure.
    return ready != 0;
}

int TETPSocket::SkipWaitLines(const std::function<void(int)> &AOnWait,
                              const std::function<bool()> &AKeepWaiting, int AMostMs)
{
    // A line that can still become "WAIT …" is no longer than this.
    constexpr qsizetype kWaitStart = 5;
    // Two limits run on this clock: heard is the moment of the last WAIT line, so silence is
    // measured from there, while AMostMs bounds the whole wait and is tested as each line arrives.
    // With a time-out of 5000 ms and a line at 12000 ms, silence fails at about 17000 ms.
    QElapsedTimer waited;
    waited.start();
    qint64 heard = 0;
    int lines = 0;
    for (;;) {
        // Without this test poll would ignore the negative descriptor and the loop would sit out
        // the time-out.
        if (FSocket < 0)
            throw EETPException(LoadLocalizedString(sETPSocketNotConnected), etekConnection);
        if (!Readable(ETPSocketStepMs)) {
            StopWhenAsked();
            if (!AKeepWaiting()) {
                Close();
                throw EAbort();
            }
            if (waited.elapsed() - heard >= FReadTimeoutMs)
                Lost(FormatLocalizedString(sETPSocketTimeout, {ETPSocketSeconds(FReadTimeoutMs)}));
            continue;
        }
        // The next line whole (a read as any other), looked at in place;
        // any other line is left to be read.
        qsizetype end;
        // The search starts from FPos each time because Fill moves the unread bytes to the front.
        // Once five bytes show that the line is no WAIT line, it is left without waiting for its
        // end.
        while ((end = FBuffer.indexOf('\n', FPos)) < 0) {
            if (FBuffer.size() - FPos >= kWaitStart &&
                ETPWaitLineAhead(QByteArrayView(FBuffer).sliced(FPos, kWaitStart)) < 0)
                return lines;
            Fill();
        }
        const int ahead = ETPWaitLineAhead(QByteArrayView(FBuffer).sliced(FPos, end - FPos));
        if (ahead < 0)
            return lines;
        // The line is consumed before AOnWait hears of it, so an exception thrown there does not
        // leave it to be read twice.
        FPos = end + 1;
        ++lines;
        heard = waited.elapsed();
        AOnWait(ahead);
        if (waited.elapsed() >= AMostMs) {
            Close();
            throw EETPException(ETPServerBusyText(), etekBusy);
        }
    }
}

bool TETPSocket::AnswerWaiting()
{
    if (FPos < FBuffer.size())
        return false; // something of a reply was read already
    char data;
    // Peeking leaves the answer for Fill. The end of the stream (0) and an error (-1) both count
    // as no answer.
    return ::recv(FSocket, &data, 1, MSG_PEEK | MSG_DONTWAIT) > 0;
}

bool TETPSocket::WriteFrom(QIODevice &ADevice, qint64 ASize)
{
    QByteArray chunk;
    qint64 left = ASize;
    while (left > 0) {
        // Pieces are at most 64 KiB, so a size of 150000 is reported as 65536, 131072 and 150000
        // if the device fills each read. After a false return the device stands past the last
        // piece read, so sending it again needs a seek.
        chunk = ADevice.read(qMin<qint64>(left, 1 << 16));
        if (chunk.isEmpty()) {
            // The stream ended early: the request cannot be completed.
            Lost(FormatLocalizedString(sETPSocketFailed, {ADevice.errorString()}));
        }
        StopWhenAsked();
        if (!Write(chunk))
            return false;
        left -= chunk.size();
        if (FProgress)
            FProgress(ASize - left);
    }
    return true;
}

void TETPSocket::Fill()
{
    if (FSocket < 0)
        throw EETPException(LoadLocalizedString(sETPSocketNotConnected), etekConnection);
    // A fast line never waits: the owner's stop is asked at every piece too.
    StopWhenAsked();
    // Dropping the read part keeps the buffer from growing over a long exchange, but shifts the
    // rest: an offset a caller holds across Fill must be lowered by the old FPos, as ReadLine
    // does.
    if (FPos > 0) {
        FBuffer.remove(0, FPos);
        FPos = 0;
    }
    char data[1 << 16];
    for (;;) {
        const ssize_t n = ::recv(FSocket, data, sizeof data, 0);
        // One successful recv is enough, be it a single byte; callers loop until they have what
        // they need.
        if (n > 0) {
            FBuffer.append(data, n);
            FIdle.start();
            return;
        }
        if (n == 0)
            Lost(LoadLocalizedString(sETPSocketClosed));
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            Wait(true);
            continue;
        }
        if (errno == ECONNRESET)
            Lost(LoadLocalizedString(sETPSocketClosed));
        Lost(FormatLocalizedString(sETPSocketFailed, {ETPSocketError(errno)}));
    }
}

QByteArray TETPSocket::ReadLine(qsizetype AMaxLength)
{
    qsizetype searched = FPos;
    for (;;) {
        const qsizetype end = FBuffer.indexOf('\n', searched);
        // The limit counts a trailing '\r' but not the '\n': with AMaxLength 10, ten bytes and
        // then '\n' pass, while eleven unread bytes without one fail.
        if (end >= 0 && end - FPos <= AMaxLength) {
            QByteArray line = FBuffer.mid(FPos, end - FPos);
            FPos = end + 1;
            if (line.endsWith('\r'))
                line.chop(1);
            return line;
        }
        if (end >= 0 || FBuffer.size() - FPos > AMaxLength)
            Lost(QStringLiteral("Invalid server result: line too long"));
        // Bytes already searched are not searched again. With FPos 40 and 100 bytes buffered,
        // searched becomes 100; Fill drops 40, so it is lowered to 60, where the new bytes begin.
        searched = FBuffer.size();
        const qsizetype before = FPos;
        Fill();
        searched -= before; // Fill moved the unread bytes to the start
    }
}

QByteArray TETPSocket::ReadBytes(qint64 ASize, QIODevice *ADevice)
{
    QByteArray result;
    qint64 done = 0;
    while (done < ASize) {
        if (FPos >= FBuffer.size())
            Fill();
        // Takes no more than was asked for: bytes past ASize stay in the buffer for the next read.
        // With a device the result stays empty, and only then is progress told.
        const qint64 n = qMin<qint64>(ASize - done, FBuffer.size() - FPos);
        if (ADevice)
            WriteETPReceived(*ADevice, FBuffer.constData() + FPos, n);
        else
            result.append(FBuffer.constData() + FPos, qsizetype(n));
        FPos += qsizetype(n);
        done += n;
        if (ADevice && FProgress)
            FProgress(done);
    }
    if (FPos >= FBuffer.size()) {
        FBuffer.clear();
        FPos = 0;
    }
    return result;
}

#include "sync/workers/unETPSocket.h"

#include "base/values/cuLocalization.h"
#include "sync/workers/unETPProtocol.h"

#include <QElapsedTimer>
#include <QIODevice>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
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

QString ETPSocketSeconds(int AMSecs)
{
    return QString::number(AMSecs / 1000.0);
}

// Connects one address within AMSecs: 0 on success, else the error number
// (ETIMEDOUT when the time ran out).
int ETPSocketConnectOne(int ASocket, const addrinfo *AAddress, int AMSecs)
{
    if (::connect(ASocket, AAddress->ai_addr, AAddress->ai_addrlen) == 0)
        return 0;
    if (errno != EINPROGRESS)
        return errno;
    pollfd fd{ASocket, POLLOUT, 0};
    int ready;
    do {
        ready = ::poll(&fd, 1, AMSecs);
    } while (ready < 0 && errno == EINTR);
    if (ready == 0)
        return ETIMEDOUT;
    if (ready < 0)
        return errno;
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
    Close();
    addrinfo hints{};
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
        const int left = ATimeoutMs - int(timer.elapsed());
        if (left <= 0) {
            error = ETIMEDOUT;
            break;
        }
        const int s = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                               a->ai_protocol);
        if (s < 0) {
            error = errno;
            continue;
        }
        error = ETPSocketConnectOne(s, a, left);
        if (error == 0) {
            FSocket = s;
            break;
        }
        ::close(s);
    }
    ::freeaddrinfo(addresses);
    if (FSocket >= 0)
        return;
    if (error == ETIMEDOUT)
        throw EETPException(FormatLocalizedString(
            sETPSocketConnectTimeout,
            {AHost, QString::number(APort), ETPSocketSeconds(ATimeoutMs)}));
    throw EETPException(FormatLocalizedString(
        sETPSocketConnectFailed, {AHost, QString::number(APort), ETPSocketError(error)}));
}

void TETPSocket::Close()
{
    if (FSocket >= 0) {
        ::close(FSocket);
        FSocket = -1;
    }
    FBuffer.clear();
    FPos = 0;
}

void TETPSocket::Lost(const QString &AMessage)
{
    Close();
    throw EETPException(AMessage, etekConnection);
}

void TETPSocket::Wait(bool APollIn)
{
    pollfd fd{FSocket, short(APollIn ? POLLIN : POLLOUT), 0};
    int ready;
    do {
        ready = ::poll(&fd, 1, FReadTimeoutMs);
    } while (ready < 0 && errno == EINTR);
    if (ready == 0)
        Lost(FormatLocalizedString(sETPSocketTimeout, {ETPSocketSeconds(FReadTimeoutMs)}));
    if (ready < 0)
        Lost(FormatLocalizedString(sETPSocketFailed, {ETPSocketError(errno)}));
}

void TETPSocket::Write(QByteArrayView AData)
{
    if (FSocket < 0)
        throw EETPException(LoadLocalizedString(sETPSocketNotConnected), etekConnection);
    qsizetype done = 0;
    while (done < AData.size()) {
        const ssize_t n = ::send(FSocket, AData.data() + done, size_t(AData.size() - done),
                                 MSG_NOSIGNAL);
        if (n > 0) {
            done += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            Wait(false);
            continue;
        }
        if (n < 0 && (errno == EPIPE || errno == ECONNRESET)) {
            // A busy server answers a new connection and closes it before
            // a long request is through: its answer may wait unread.
            if (ReceivedBusy()) {
                Close();
                throw EETPException(ETPServerBusyText(), etekBusy);
            }
            Lost(LoadLocalizedString(sETPSocketClosed));
        }
        Lost(FormatLocalizedString(sETPSocketFailed, {ETPSocketError(errno)}));
    }
}

bool TETPSocket::ClosedWhileIdle()
{
    if (FSocket < 0 || FPos < FBuffer.size())
        return false;
    char data;
    ssize_t n;
    do {
        n = ::recv(FSocket, &data, 1, MSG_PEEK | MSG_DONTWAIT);
    } while (n < 0 && errno == EINTR);
    return n == 0 || (n < 0 && (errno == ECONNRESET || errno == EPIPE));
}

bool TETPSocket::ReceivedBusy()
{
    if (FPos < FBuffer.size())
        return false; // something of a reply was read already
    char data[64];
    const ssize_t n = ::recv(FSocket, data, sizeof data, MSG_DONTWAIT);
    return n > 0 && QByteArrayView(data, n).startsWith("BUSY");
}

void TETPSocket::WriteFrom(QIODevice &ADevice, qint64 ASize)
{
    QByteArray chunk;
    qint64 left = ASize;
    while (left > 0) {
        chunk = ADevice.read(qMin<qint64>(left, 1 << 16));
        if (chunk.isEmpty()) {
            // The stream ended early: the request cannot be completed.
            Lost(FormatLocalizedString(sETPSocketFailed, {ADevice.errorString()}));
        }
        Write(chunk);
        left -= chunk.size();
    }
}

void TETPSocket::Fill()
{
    if (FSocket < 0)
        throw EETPException(LoadLocalizedString(sETPSocketNotConnected), etekConnection);
    if (FPos > 0) {
        FBuffer.remove(0, FPos);
        FPos = 0;
    }
    char data[1 << 16];
    for (;;) {
        const ssize_t n = ::recv(FSocket, data, sizeof data, 0);
        if (n > 0) {
            FBuffer.append(data, n);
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
        if (end >= 0 && end - FPos <= AMaxLength) {
            QByteArray line = FBuffer.mid(FPos, end - FPos);
            FPos = end + 1;
            if (line.endsWith('\r'))
                line.chop(1);
            return line;
        }
        if (end >= 0 || FBuffer.size() - FPos > AMaxLength)
            Lost(QStringLiteral("Invalid server result: line too long"));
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

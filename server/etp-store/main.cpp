// tellomar-etp-store: a store server speaking the ETP line protocol, for
// workstations whose database is shared through ETP. Every account has a
// folder of its own under the root; the names a request gives are confined
// to it, and a link that leads out of it is treated as no entry at all.
// Each connection is served on a thread of its own, one request after
// another; every wait for a client has a deadline, the limits of
// connections.h keep strangers from holding the places of clients with an
// account and share the places fairly among workstations, and memory.h
// keeps what connections take within the address space the server may
// have. See README.md beside this file for the protocol and the options.
#include "connections.h"
#include "memory.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QTemporaryFile>
#include <QTextStream>
#include <QTimeZone>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// What the test switch makes the server answer instead of the right reply
// (to every request but the greeting); WholeFiles answers as a server from
// before transfers went on from where they broke off (the offsets ignored,
// "uploadstate" unknown), NoGreeting as one from before the greeting.
enum class Misbehaviour {
    None,
    WrongEcho,
    Error,
    EmptyValue,
    NegativeLength,
    WholeFiles,
    NoGreeting
};

struct Config {
    QString Root;                     // holds a folder per account
    QHash<QString, QString> Accounts; // name -> password
    QString LogFile;                  // the request lines received, when set
    qint64 MaxStream = 0x7FFFFFFF;    // the largest stream taken
    // A new connection must have sent its first request (line and
    // arguments) within this: one without an account holds no place longer.
    int FirstRequestSeconds = 10;
    // Every later request: its line and arguments within this from its
    // first byte; a stream, or a reply being sent, goes no longer without a
    // byte taken by the other side.
    int RequestSeconds = 10;
    // The floor of every stream, received or sent: at least this many KiB/s
    // over each RateSeconds of it (what the other side took, never what
    // waits in buffers); one that falls below ends its connection. Far
    // below any line in use: a slow line that carries its bytes is never
    // cut, one that carries next to nothing does not hold its connection.
    int LeastRateKiB = 4;
    int RateSeconds = 60;
    // A served connection that asks nothing for this long is closed (the
    // program asks at least once a minute while it runs).
    int IdleSeconds = 75;
    ConnectionLimits Limits;
    Misbehaviour Answer = Misbehaviour::None;
};

Config gConfig;
std::mutex gLogLock;
ConnectionTable *gConnections = nullptr;
constexpr qsizetype kMaxLine = 64 * 1024;
constexpr int kMaxArguments = 64;
constexpr int kMaxStreams = 8;
// What a connection may send before a request of it names an account: the
// request line, the account and the password fit in it.
constexpr qint64 kStrangerBytes = 4096;
// The most a connection's socket holds unsent (TCP_NOTSENT_LOWAT).
constexpr int kUnsentBytes = 128 * 1024;
// A served connection whose request has not come whole within this, or
// whose stream is behind the least rate after this, gives its place to a
// client with an account that finds none free.
constexpr std::chrono::seconds kYieldAfter{1};

// A failure answered with "ERROR <message>"; Fatal ones close the connection
// too (the request could not be read to its end).
struct StoreError {
    QString Message;
    bool Fatal = false;
};

// The connection closed or went silent: nothing more can be said on it.
struct ConnectionGone {};

void WriteLog(const QStringList &ALines)
{
    if (gConfig.LogFile.isEmpty())
        return;
    std::lock_guard<std::mutex> lock(gLogLock);
    QFile file(gConfig.LogFile);
    if (!file.open(QIODevice::Append))
        return;
    for (const QString &line : ALines)
        file.write(line.toUtf8() + '\n');
}

// A name inside a folder: not empty, not "." or "..", no separator or
// control character, at most 255 bytes.
bool ValidName(const QString &AName)
{
    if (AName.isEmpty() || AName == u"." || AName == u".." || AName.toUtf8().size() > 255)
        return false;
    for (const QChar c : AName) {
        if (c == u'/' || c == u'\\' || c.unicode() < 0x20 || c.unicode() == 0x7F)
            return false;
    }
    return true;
}

// Whether an entry of a folder inside ARoot (a canonical path) stays inside
// it: any entry but a link, and a link whose target lies inside. A link out
// of it, or to nothing, is no entry for any request; a missing entry stays
// inside (a request may make it).
bool StaysInside(const QString &APath, const QString &ARoot)
{
    struct stat st;
    if (::lstat(QFile::encodeName(APath).constData(), &st) != 0 || !S_ISLNK(st.st_mode))
        return true;
    const QString real = QFileInfo(APath).canonicalFilePath();
    return !real.isEmpty() && real.startsWith(ARoot + u'/');
}

QString TimeText(const QDateTime &ATime, const QString &AFormat)
{
    return ATime.toUTC().toString(AFormat);
}

using Clock = std::chrono::steady_clock;

class Connection
{
public:
    Connection(int ASocket, quint64 AId) : FSocket(ASocket), FId(AId) {}
    ~Connection() { ::close(FSocket); }

    // Every wait for data ends at this moment at the latest (a request's
    // line and arguments, the next request of an idle connection).
    void SetDeadline(Clock::time_point ADeadline)
    {
        FDeadline = ADeadline;
        FStallSeconds = 0;
    }
    // Every wait for data ends after this long without a byte (a stream).
    void SetStallLimit(int ASeconds) { FStallSeconds = ASeconds; }
    // Waits until what comes next begins (or the connection is shut down
    // to give its place away), until ADeadline; nothing of it is read yet.
    void WaitForData(Clock::time_point ADeadline)
    {
        SetDeadline(ADeadline);
        if (FBuffer.isEmpty())
            Wait(POLLIN, ADeadline);
    }
    // Whether the client has closed its side (nothing more will come).
    bool HungUp() const
    {
        pollfd fd{FSocket, POLLRDHUP, 0};
        return ::poll(&fd, 1, 0) > 0 && (fd.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
    }
    // The connection holds a served place: it may send without the bound of
    // a stranger, and tells the table when it may give its place away.
    void SetServed()
    {
        FServed = true;
        FBudget = -1;
    }
    // A served connection may give its place away from AFrom on (Never: it
    // keeps it).
    void SetYieldable(Clock::time_point AFrom)
    {
        if (FServed)
            gConnections->SetYieldable(FId, AFrom);
    }

    // A stream of ALength bytes, received (AIncoming) or sent, from now:
    // it goes no longer than RequestSeconds without a byte taken by the
    // other side, and the other side takes at least the floor's worth of
    // it in each RateSeconds, or the connection ends. A slow line that
    // carries its bytes keeps it however long the stream takes.
    void BeginTransfer(qint64 ALength, bool AIncoming)
    {
        FTransfer = true;
        FIncoming = AIncoming;
        FTransferStart = Clock::now();
        FTransferLength = ALength;
        FTransferDone = 0;
        FSentAtStart = FSentTotal;
        FWindowStart = FTransferStart;
        FWindowTaken = 0;
        SetYieldable(FTransferStart + kYieldAfter);
    }
    void EndTransfer()
    {
        FTransfer = false;
        SetYieldable(ConnectionTable::Never);
    }

    // Ends the connection after a last answer: no more is sent, and what the
    // client still sends is read and dropped for a moment (at most a second
    // or a megabyte), so that the answer is read before the connection is
    // reset.
    void Linger()
    {
        ::shutdown(FSocket, SHUT_WR);
        const Clock::time_point end = Clock::now() + std::chrono::seconds(1);
        qint64 dropped = 0;
        char data[4096];
        while (dropped < (1 << 20)) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
            pollfd fd{FSocket, POLLIN, 0};
            if (left <= 0 || ::poll(&fd, 1, int(left)) <= 0)
                return;
            const ssize_t n = ::recv(FSocket, data, sizeof data, 0);
            if (n <= 0)
                return;
            dropped += n;
        }
    }

    QByteArray ReadLine()
    {
        for (;;) {
            const qsizetype end = FBuffer.indexOf('\n');
            if (end >= 0) {
                if (end > kMaxLine)
                    throw StoreError{QStringLiteral("Line too long"), true};
                QByteArray line = FBuffer.left(end);
                FBuffer.remove(0, end + 1);
                if (line.endsWith('\r'))
                    line.chop(1);
                return line;
            }
            if (FBuffer.size() > kMaxLine)
                throw StoreError{QStringLiteral("Line too long"), true};
            Fill();
        }
    }

    // ASize bytes into AFile as they arrive, a stream of its own.
    void ReadInto(qint64 ASize, QFile &AFile)
    {
        BeginTransfer(ASize, true);
        qint64 left = ASize;
        while (left > 0) {
            if (FBuffer.isEmpty())
                Fill();
            const qint64 n = qMin<qint64>(left, FBuffer.size());
            if (AFile.write(FBuffer.constData(), n) != n)
                throw StoreError{QStringLiteral("Cannot store the stream"), true};
            FBuffer.remove(0, qsizetype(n));
            left -= n;
            Transferred(n);
        }
        EndTransfer();
    }

    QByteArray ReadBytes(qsizetype ASize)
    {
        while (FBuffer.size() < ASize)
            Fill();
        QByteArray bytes = FBuffer.left(ASize);
        FBuffer.remove(0, ASize);
        return bytes;
    }

    void Write(const QByteArray &AData) { Write(AData.constData(), AData.size()); }
    void Write(const char *AData, qint64 ASize)
    {
        qint64 done = 0;
        while (done < ASize) {
            const ssize_t n = ::send(FSocket, AData + done, size_t(ASize - done),
                                     MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) {
                done += n;
                FSentTotal += n;
                if (FTransfer)
                    Transferred(n);
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                // Waits while the reader takes nothing, no longer than a
                // request may; the reader taking bytes is progress even
                // before the buffer has room enough to be told writable.
                Wait(POLLOUT, Clock::now() + std::chrono::seconds(gConfig.RequestSeconds));
                continue;
            }
            throw ConnectionGone{};
        }
    }

private:
    // Bytes of the stream under way the other side has taken: those
    // received, or those sent that no longer wait in the socket's buffer.
    qint64 Taken() const
    {
        if (FIncoming)
            return FTransferDone;
        return std::max<qint64>(0, FSentTotal - FSentAtStart - Queued());
    }
    // Bytes sent that the other side has not taken yet.
    qint64 Queued() const
    {
        int queued = 0;
        return ::ioctl(FSocket, SIOCOUTQ, &queued) == 0 ? qint64(queued) : 0;
    }
    // Whether the other side took more of what was sent since the last
    // look.
    bool OutputTaken()
    {
        const qint64 taken = FSentTotal - Queued();
        if (taken <= FTakenSeen)
            return false;
        FTakenSeen = taken;
        return true;
    }
    // When the stream under way falls behind the floor (counted from
    // AGrace after its start) unless more of it is taken.
    Clock::time_point BehindAt(std::chrono::seconds AGrace) const
    {
        const qint64 rate = qint64(gConfig.LeastRateKiB) * 1024;
        return FTransferStart + AGrace + std::chrono::microseconds(Taken() * 1000000 / rate);
    }
    void Transferred(qint64 ABytes)
    {
        FTransferDone += ABytes;
        CheckFloor(Clock::now());
        if (FTransferDone < FTransferLength)
            SetYieldable(BehindAt(kYieldAfter));
    }
    // At the end of each RateSeconds of the stream under way: the other
    // side took at least the floor's worth of it meanwhile (or the rest of
    // it), or the connection ends; an upload is told so.
    void CheckFloor(Clock::time_point ANow)
    {
        const std::chrono::seconds window(gConfig.RateSeconds);
        if (!FTransfer || ANow < FWindowStart + window)
            return;
        const qint64 taken = Taken();
        const qint64 least = qint64(gConfig.LeastRateKiB) * 1024 * gConfig.RateSeconds;
        if (taken - FWindowTaken < least && taken < FTransferLength)
            GiveUp();
        FWindowStart = ANow;
        FWindowTaken = taken;
    }
    [[noreturn]] void GiveUp()
    {
        // Too slow a stream coming in is told so; one going out is not read,
        // and what of it waits in the socket's buffer goes with the
        // connection (reset, not sent after it).
        if (FTransfer && FIncoming)
            throw StoreError{QStringLiteral("Stream too slow"), true};
        const linger reset{1, 0};
        ::setsockopt(FSocket, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        throw ConnectionGone{};
    }

    // Waits until the socket is ready for AEvents, until AUntil at the
    // latest; a stream under way is held to its floor meanwhile. Waiting to
    // send, it comes back as soon as the other side took more.
    void Wait(short AEvents, Clock::time_point AUntil)
    {
        const bool sending = AEvents & POLLOUT;
        for (;;) {
            const Clock::time_point now = Clock::now();
            Clock::time_point until = AUntil;
            if (FTransfer)
                until = std::min(until, FWindowStart + std::chrono::seconds(gConfig.RateSeconds));
            if (sending)
                until = std::min(until, now + std::chrono::seconds(1));
            pollfd fd{FSocket, AEvents, 0};
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - now);
            const int ready = ::poll(&fd, 1, int(std::clamp<qint64>(left.count(), 0, 0x7FFFFFFF)));
            if (ready > 0)
                return;
            if (ready < 0 && errno != EINTR)
                throw ConnectionGone{};
            if (sending && OutputTaken())
                return;
            const Clock::time_point after = Clock::now();
            CheckFloor(after);
            if (after >= AUntil)
                GiveUp();
        }
    }

    void Fill()
    {
        // A stranger's bytes are bounded.
        qint64 room = 1 << 16;
        if (FBudget >= 0) {
            if (FBudget == 0)
                throw StoreError{QStringLiteral("Request too long"), true};
            room = std::min(room, FBudget);
        }
        Wait(POLLIN, FStallSeconds > 0 ? Clock::now() + std::chrono::seconds(FStallSeconds)
                                       : FDeadline);
        char data[1 << 16];
        ssize_t n;
        do {
            n = ::recv(FSocket, data, size_t(room), 0);
        } while (n < 0 && errno == EINTR);
        if (n <= 0)
            throw ConnectionGone{};
        if (FBudget >= 0)
            FBudget -= n;
        FBuffer.append(data, n);
    }

    int FSocket;
    quint64 FId;
    QByteArray FBuffer;
    Clock::time_point FDeadline = Clock::now();
    int FStallSeconds = 0;
    qint64 FBudget = kStrangerBytes; // bytes it may still send; -1: any
    bool FServed = false;
    bool FTransfer = false;
    bool FIncoming = false;
    Clock::time_point FTransferStart;
    qint64 FTransferLength = 0;
    qint64 FTransferDone = 0;       // received, or handed to the socket
    qint64 FSentTotal = 0;          // every byte handed to the socket
    qint64 FSentAtStart = 0;        // of them, before the stream under way
    qint64 FTakenSeen = 0;          // of them, taken by the other side at the last look
    Clock::time_point FWindowStart; // the floor's current window
    qint64 FWindowTaken = 0;        // taken of the stream when it began
};

// A file sent back, open before the reply's status line promises it, and
// the bytes to send of it.
struct ReplyFile {
    std::unique_ptr<QFile> File;
    qint64 Size = 0;
};

struct Reply {
    QStringList Values;
    std::vector<ReplyFile> Files;
};

// The bytes of uploads cut short, kept in ".incoming" for the next try of
// the same file with the same content ("partial-…", named by the account,
// the folder, the name and the digest): the try goes on from the byte the
// last one reached. A connection holds a partial while its request runs;
// another that asks for it meanwhile neither reads nor writes it.
std::mutex gPartialsLock;
QSet<QString> gPartialsHeld;

QString PartialPath(const QString &AAccount, const QString &AFolder, const QString &AName,
                    const QString &ADigest)
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    hash.addData((AAccount + u'\n' + AFolder + u'\n' + AName + u'\n' + ADigest.trimmed().toLower())
                     .toUtf8());
    return gConfig.Root + QStringLiteral("/.incoming/partial-") +
           QString::fromLatin1(hash.result().toHex());
}

bool PartialHeld(const QString &APath)
{
    std::lock_guard<std::mutex> lock(gPartialsLock);
    return gPartialsHeld.contains(APath);
}

// A partial held by the request that runs.
class PartialHold
{
public:
    PartialHold() = default;
    PartialHold(const PartialHold &) = delete;
    PartialHold &operator=(const PartialHold &) = delete;
    ~PartialHold()
    {
        if (FPath.isEmpty())
            return;
        std::lock_guard<std::mutex> lock(gPartialsLock);
        gPartialsHeld.remove(FPath);
    }
    // False when another connection holds it.
    bool Take(const QString &APath)
    {
        std::lock_guard<std::mutex> lock(gPartialsLock);
        if (gPartialsHeld.contains(APath))
            return false;
        gPartialsHeld.insert(APath);
        FPath = APath;
        return true;
    }
    bool Held() const { return !FPath.isEmpty(); }

private:
    QString FPath;
};

// One request: the command, its arguments after account, password and
// folder, the streams received (temporary files, or an upload's partial).
class Request
{
public:
    QString Command;
    QStringList Arguments; // account, password, folder, then the command's own
    PartialHold Partial;   // the upload's stream goes on in its partial
    // (the streams go first: a partial is let go only once written)
    std::vector<std::unique_ptr<QFile>> Streams;
    QString Folder;        // the checked current folder
    QString AccountFolder; // the account's folder, as the file system names it
    MemoryClaim Claim;     // what its arguments and its answer take
    // An upload asked to go on from a byte of a partial the server does
    // not hold so far (its stream was taken all the same).
    bool ResumeRefused = false;

    // The partial of an upload of this request's name and digest.
    QString PartialPath() const
    {
        return ::PartialPath(Arguments.value(0), Arguments.value(2), Arg(0), Arg(1));
    }
    QString Arg(int AIndex) const
    {
        return AIndex + 3 < Arguments.size() ? Arguments[AIndex + 3] : QString();
    }
    // The path of a name in the current folder; refused when it is not a
    // plain name or is a link out of the account's folder.
    QString Name(int AIndex) const
    {
        const QString name = Arg(AIndex);
        const QString path = Folder + u'/' + name;
        if (!ValidName(name) || !StaysInside(path, AccountFolder))
            throw StoreError{QStringLiteral("Name not allowed: \"%1\"").arg(name)};
        return path;
    }
};

// Whether the request names an account and its password (its first two
// arguments).
bool HasAccount(const Request &ARequest)
{
    if (ARequest.Arguments.size() < 2)
        return false;
    const QString account = ARequest.Arguments[0];
    const auto found = gConfig.Accounts.constFind(account);
    // ".incoming" beside the accounts' folders holds streams being received.
    return ValidName(account) && !account.startsWith(u'.') &&
           found != gConfig.Accounts.constEnd() && found.value() == ARequest.Arguments[1];
}

// The account's folder, made on first use, and the current folder inside it.
void CheckAccess(Request &ARequest)
{
    if (ARequest.Arguments.size() < 3)
        throw StoreError{QStringLiteral("Bad request")};
    if (!HasAccount(ARequest))
        throw StoreError{QStringLiteral("Access denied")};
    const QString account = ARequest.Arguments[0];
    const QString accountFolder = gConfig.Root + u'/' + account;
    QDir().mkpath(accountFolder);
    const QString accountReal = QFileInfo(accountFolder).canonicalFilePath();
    QString folder = accountFolder;
    for (const QString &part : ARequest.Arguments[2].split(u'\\', Qt::SkipEmptyParts)) {
        if (!ValidName(part))
            throw StoreError{QStringLiteral("Folder not allowed")};
        folder += u'/' + part;
    }
    const QString real = QFileInfo(folder).canonicalFilePath();
    if (real.isEmpty() || !QFileInfo(real).isDir())
        throw StoreError{QStringLiteral("Folder not found: \"%1\"").arg(ARequest.Arguments[2])};
    if (accountReal.isEmpty() || (real != accountReal && !real.startsWith(accountReal + u'/')))
        throw StoreError{QStringLiteral("Folder not allowed")};
    ARequest.Folder = real;
    ARequest.AccountFolder = accountReal;
}

bool Exists(const QString &APath)
{
    struct stat st;
    return ::lstat(QFile::encodeName(APath).constData(), &st) == 0;
}

bool PosixRename(const QString &AFrom, const QString &ATo)
{
    return ::rename(QFile::encodeName(AFrom).constData(), QFile::encodeName(ATo).constData()) == 0;
}

// Streams of requests cut short (a server killed while it received them)
// and the partials of uploads cut short stay in ".incoming": those older
// than an hour go, at start and hourly.
constexpr qint64 kLeftoverSeconds = 3600;
std::atomic<qint64> gLeftoversSwept{0};

void DeleteIncomingLeftovers()
{
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    gLeftoversSwept.store(now);
    const QDir incoming(gConfig.Root + QStringLiteral("/.incoming"));
    for (const QFileInfo &info :
         incoming.entryInfoList({QStringLiteral("stream-*"), QStringLiteral("partial-*")},
                                QDir::Files | QDir::Hidden | QDir::System)) {
        if (!info.isSymLink() && info.lastModified().toSecsSinceEpoch() < now - kLeftoverSeconds)
            QFile::remove(info.absoluteFilePath());
    }
}

// Where a stream of the request goes: an upload that names the byte it
// goes on from (its third argument, with a digest) writes into its partial
// from there, so that what arrives stays should the stream be cut; any
// other stream goes into a new temporary file.
std::unique_ptr<QFile> StreamTarget(Request &ARequest, const QString &AIncoming)
{
    if (gConfig.Answer != Misbehaviour::WholeFiles && ARequest.Command == u"uploadfile" &&
        ARequest.Streams.empty() && ARequest.Arguments.size() >= 6 &&
        !ARequest.Arg(1).trimmed().isEmpty()) {
        bool ok = false;
        const qint64 from = ARequest.Arg(2).toLongLong(&ok);
        if (ok && from >= 0) {
            if (ARequest.Partial.Take(ARequest.PartialPath())) {
                auto file = std::make_unique<QFile>(ARequest.PartialPath());
                if (file->open(QIODevice::ReadWrite) && file->size() >= from &&
                    file->resize(from) && file->seek(from))
                    return file;
            }
            ARequest.ResumeRefused = from > 0;
        }
    }
    auto file = std::make_unique<QTemporaryFile>(AIncoming + QStringLiteral("/stream-XXXXXX"));
    if (!file->open())
        throw StoreError{QStringLiteral("Cannot store the stream"), true};
    return file;
}

// The names in the current folder, sorted; each asked for before it is
// kept (a folder of very many files is a long answer).
QStringList Entries(Request &ARequest, QDir::Filters AFilter)
{
    QStringList names;
    QDirIterator entries(ARequest.Folder, AFilter | QDir::Hidden | QDir::NoDotAndDotDot);
    while (entries.hasNext()) {
        const QString name = entries.nextFileInfo().fileName();
        // The name, its place in the list and its line of the answer.
        ARequest.Claim.Take(4 * name.size() + 32);
        if (ValidName(name) && StaysInside(ARequest.Folder + u'/' + name, ARequest.AccountFolder))
            names.append(name);
    }
    names.sort();
    return names;
}

Reply Execute(Request &ARequest)
{
    CheckAccess(ARequest);
    const QString &c = ARequest.Command;
    Reply reply;
    if (c == u"getdirs") {
        reply.Values = Entries(ARequest, QDir::Dirs);
    } else if (c == u"getfiles") {
        const QString ext = ARequest.Arg(0);
        const bool withTimes = ARequest.Arg(1) == u"1";
        for (const QString &name : Entries(ARequest, QDir::Files)) {
            const qsizetype dot = name.lastIndexOf(u'.');
            if (!ext.isEmpty() &&
                (dot < 0 || QStringView(name).mid(dot + 1).compare(ext, Qt::CaseInsensitive) != 0))
                continue;
            QString value = name;
            if (withTimes) {
                const QFileInfo info(ARequest.Folder + u'/' + name);
                value += u';' + TimeText(info.lastModified(), QStringLiteral("yyyyMMddhhmmss"));
                ARequest.Claim.Take(2 * value.size());
            }
            reply.Values.append(value);
        }
    } else if (c == u"hello" && gConfig.Answer != Misbehaviour::NoGreeting) {
        // The workstation's name counts when the connection's first request
        // gives it; a client that greets the server is told its place in
        // line while it waits for one.
    } else if (c == u"direxists" || c == u"fileexists") {
        const QString name = ARequest.Arg(0);
        const QString path = ARequest.Folder + u'/' + name;
        const QFileInfo info(path);
        const bool yes = ValidName(name) && StaysInside(path, ARequest.AccountFolder) &&
                         (c == u"direxists" ? info.isDir() : info.isFile());
        reply.Values.append(yes ? QStringLiteral("1") : QStringLiteral("0"));
    } else if (c == u"getfileattribs") {
        const QFileInfo info(ARequest.Name(0));
        if (!info.isFile())
            throw StoreError{QStringLiteral("File not found")};
        reply.Values = {QString::number(info.size()),
                        TimeText(info.lastModified(), QStringLiteral("yyyy.MM.dd hh:mm:ss"))};
    } else if (c == u"downloadfile") {
        const QString path = ARequest.Name(0);
        if (!QFileInfo(path).isFile())
            throw StoreError{QStringLiteral("File not found")};
        // Opened now: a file that cannot be read is answered as such, before
        // a status line promises it. Never waiting on a pipe put in its
        // place meanwhile.
        const int handle =
            ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        struct stat st;
        if (handle >= 0 && (::fstat(handle, &st) != 0 || !S_ISREG(st.st_mode))) {
            ::close(handle);
            throw StoreError{QStringLiteral("File not found")};
        }
        auto file = std::make_unique<QFile>();
        if (handle < 0 || !file->open(handle, QIODevice::ReadOnly, QFile::AutoCloseHandle)) {
            if (handle >= 0)
                ::close(handle);
            throw StoreError{QStringLiteral("Cannot read the file: \"%1\"").arg(ARequest.Arg(0))};
        }
        qint64 limit = st.st_size;
        if (!ARequest.Arg(1).isEmpty()) {
            bool ok = false;
            const qint64 most = ARequest.Arg(1).toLongLong(&ok);
            if (!ok || most < 0)
                throw StoreError{QStringLiteral("Bad maximum size")};
            if (most > 0)
                limit = qMin(limit, most);
        }
        if (limit > 0x7FFFFFFF)
            throw StoreError{QStringLiteral("File too large")};
        // With an offset (the third argument) and what the client was told
        // the file is (the fourth), a download cut short goes on from that
        // byte while the file is still that one; the reply tells from where
        // it goes and what the file is now. Without, the whole file as ever.
        qint64 from = 0;
        if (ARequest.Arguments.size() >= 6 && gConfig.Answer != Misbehaviour::WholeFiles) {
            bool ok = false;
            const qint64 asked = ARequest.Arg(2).toLongLong(&ok);
            if (!ok || asked < 0)
                throw StoreError{QStringLiteral("Bad offset")};
            const QString tag =
                QStringLiteral("%1-%2-%3-%4")
                    .arg(quint64(st.st_dev), 0, 16)
                    .arg(quint64(st.st_ino), 0, 16)
                    .arg(qint64(st.st_size))
                    .arg(qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec);
            if (asked > 0 && asked <= limit && ARequest.Arg(3) == tag && file->seek(asked))
                from = asked;
            reply.Values = {QString::number(from), tag};
        }
        reply.Files.push_back({std::move(file), limit - from});
    } else if (c == u"uploadfile") {
        const QString path = ARequest.Name(0);
        if (ARequest.Streams.size() != 1)
            throw StoreError{QStringLiteral("One stream expected")};
        QFile *stream = ARequest.Streams.front().get();
        if (ARequest.ResumeRefused)
            throw StoreError{QStringLiteral("Cannot resume the upload")};
        const QString digest = ARequest.Arg(1).trimmed();
        if (!digest.isEmpty()) {
            stream->seek(0);
            QCryptographicHash hash(QCryptographicHash::Sha1);
            hash.addData(stream);
            if (QString::fromLatin1(hash.result().toHex()).compare(digest, Qt::CaseInsensitive) !=
                0) {
                // A partial whose bytes are not the file's is of no use.
                if (ARequest.Partial.Held())
                    stream->remove();
                throw StoreError{QStringLiteral("Digest mismatch")};
            }
        }
        stream->close();
        if (QFileInfo(path).isDir() || !PosixRename(stream->fileName(), path))
            throw StoreError{QStringLiteral("Cannot store the file")};
        if (auto *temporary = qobject_cast<QTemporaryFile *>(stream))
            temporary->setAutoRemove(false);
        ::chmod(QFile::encodeName(path).constData(), 0664);
    } else if (c == u"uploadstate" && gConfig.Answer != Misbehaviour::WholeFiles) {
        // The bytes held of an upload of this name and content cut short.
        ARequest.Name(0);
        qint64 held = 0;
        if (!ARequest.Arg(1).trimmed().isEmpty()) {
            const QString partial = ARequest.PartialPath();
            if (!PartialHeld(partial))
                held = QFileInfo(partial).size();
        }
        reply.Values = {QString::number(held)};
    } else if (c == u"renamefile") {
        const QString from = ARequest.Name(0);
        const QString to = ARequest.Name(1);
        if (!QFileInfo(from).isFile())
            throw StoreError{QStringLiteral("File not found")};
        if (QFileInfo(to).isDir() || !PosixRename(from, to))
            throw StoreError{QStringLiteral("Cannot rename the file")};
    } else if (c == u"renamedir") {
        const QString from = ARequest.Name(0);
        const QString to = ARequest.Name(1);
        if (!QFileInfo(from).isDir())
            throw StoreError{QStringLiteral("Folder not found")};
        if (Exists(to) || !PosixRename(from, to))
            throw StoreError{QStringLiteral("Cannot rename the folder")};
    } else if (c == u"deletefile") {
        const QString path = ARequest.Name(0);
        if (Exists(path) && (QFileInfo(path).isDir() || !QFile::remove(path)))
            throw StoreError{QStringLiteral("Cannot delete the file")};
    } else if (c == u"deletedir") {
        const QString path = ARequest.Name(0);
        if (Exists(path) && (!QFileInfo(path).isDir() || !QDir().rmdir(path)))
            throw StoreError{QStringLiteral("Cannot delete the folder")};
    } else if (c == u"makedir") {
        const QString path = ARequest.Name(0);
        if (!QFileInfo(path).isDir() && !QDir().mkdir(path) && !QFileInfo(path).isDir())
            throw StoreError{QStringLiteral("Cannot make the folder")};
    } else if (c == u"copyfile") {
        const QString from = ARequest.Name(0);
        const QString subFolder = ARequest.Name(1);
        const QString to = subFolder + u'/' + ARequest.Arg(0);
        if (!QFileInfo(from).isFile())
            throw StoreError{QStringLiteral("File not found")};
        if (!QFileInfo(subFolder).isDir())
            throw StoreError{QStringLiteral("Folder not found")};
        if (Exists(to))
            throw StoreError{QStringLiteral("File exists")};
        const bool done = ARequest.Arg(2) == u"1" ? PosixRename(from, to) : QFile::copy(from, to);
        if (!done)
            throw StoreError{QStringLiteral("Cannot copy the file")};
    } else if (c == u"setfilemodificationdatetime") {
        const QString path = ARequest.Name(0);
        // Read as GMT: no local time's gap or overlap comes in between.
        const QString text = ARequest.Arg(1);
        const QDateTime time(QDate::fromString(text.left(10), QStringLiteral("yyyy.MM.dd")),
                             QTime::fromString(text.mid(11), QStringLiteral("hh:mm:ss")),
                             QTimeZone::utc());
        if (text.size() != 19 || !time.isValid())
            throw StoreError{QStringLiteral("Bad time")};
        timespec times[2];
        times[0].tv_sec = 0;
        times[0].tv_nsec = UTIME_OMIT;
        times[1].tv_sec = time_t(time.toSecsSinceEpoch());
        times[1].tv_nsec = 0;
        if (!QFileInfo(path).isFile() ||
            ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) != 0)
            throw StoreError{QStringLiteral("Cannot set the time")};
    } else {
        throw StoreError{QStringLiteral("Unknown command: %1").arg(c)};
    }
    return reply;
}

QByteArray StreamLength(qint32 ALength)
{
    const quint32 v = quint32(ALength);
    const char bytes[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    return QByteArray(bytes, 4);
}

// What the test switch makes of the answer to ARequest: a greeting is
// answered right, so that a client's own requests meet the wrong answers.
Misbehaviour AnswerTo(const Request &ARequest)
{
    return ARequest.Command == u"hello" ? Misbehaviour::None : gConfig.Answer;
}

void SendReply(Connection &AConnection, Request &ARequest, const QString &ARequestLine,
               Reply AReply)
{
    const Misbehaviour answer = AnswerTo(ARequest);
    if (answer == Misbehaviour::EmptyValue)
        AReply.Values.prepend(QString());
    QString echo = ARequestLine;
    if (answer == Misbehaviour::WrongEcho) {
        QStringList words = echo.split(u' ');
        if (words.size() > 2)
            words[2] = words[2] == u"000000" ? QStringLiteral("FFFFFF") : QStringLiteral("000000");
        echo = words.join(u' ');
    }
    QByteArray head = QStringLiteral("OK %1 %2 %3\r\n")
                          .arg(AReply.Values.size())
                          .arg(AReply.Files.size())
                          .arg(echo)
                          .toUtf8();
    for (const QString &value : std::as_const(AReply.Values)) {
        ARequest.Claim.Take(value.size() + 2);
        head += value.toUtf8() + "\r\n";
    }
    // The whole reply is one stream that keeps the least rate.
    qint64 length = head.size();
    for (const ReplyFile &file : AReply.Files)
        length += 4 + file.Size;
    AConnection.BeginTransfer(length, false);
    AConnection.Write(head);
    char chunk[1 << 16];
    for (const ReplyFile &file : AReply.Files) {
        if (answer == Misbehaviour::NegativeLength) {
            AConnection.Write(StreamLength(-1));
            continue;
        }
        AConnection.Write(StreamLength(qint32(file.Size)));
        qint64 left = file.Size;
        while (left > 0) {
            const qint64 n = file.File->read(chunk, qMin<qint64>(left, sizeof chunk));
            // Cut short since it was opened: the status line promised it,
            // nothing else can be said.
            if (n <= 0)
                throw ConnectionGone{};
            AConnection.Write(chunk, n);
            left -= n;
        }
    }
    AConnection.EndTransfer();
}

// The line a client is told while it waits for a place, every so often:
// "WAIT" and the number of clients before it in line.
constexpr std::chrono::seconds kWaitLineEvery{2};

// The connection's first request named an account (and AName, the
// workstation, when it began with "hello"): it waits in line for a place,
// told its place in line when it gave a name. False when it is to be told
// "BUSY": no room in line, or no place within its time.
bool WaitForPlace(Connection &AConnection, quint64 AId, const QString &AAccount,
                  const QString &AName, bool AGreets)
{
    if (!gConnections->Enqueue(AId, AAccount, AName))
        return false;
    const ConnectionLimits &limits = gConnections->Limits();
    const Clock::time_point giveUp =
        Clock::now() + std::chrono::seconds(AGreets ? limits.WaitSeconds : limits.BusySeconds);
    for (;;) {
        int ahead = 0;
        const Clock::time_point wake = AGreets ? Clock::now() + kWaitLineEvery : giveUp;
        switch (gConnections->AwaitPlace(AId, wake, giveUp, ahead)) {
        case ConnectionTable::Place::Served:
            return true;
        case ConnectionTable::Place::Refused:
            return false;
        case ConnectionTable::Place::Waiting:
            break;
        }
        // A client that gave up waiting leaves the line.
        if (AConnection.HungUp())
            throw ConnectionGone{};
        AConnection.Write(QByteArrayLiteral("WAIT ") + QByteArray::number(ahead) + "\r\n");
    }
}

// The name a "hello" gives its workstation: up to 64 printable characters
// without blanks; anything else names none.
QString WorkstationName(const QString &AName)
{
    if (AName.size() > 64)
        return {};
    for (const QChar c : AName)
        if (c.unicode() <= 0x20 || c.unicode() == 0x7F)
            return {};
    return AName;
}

void Serve(int ASocket, quint64 AId, Clock::time_point AAccepted)
{
    Connection connection(ASocket, AId);
    // Its place goes before its socket is closed.
    struct Leaving {
        quint64 Id;
        ~Leaving() { gConnections->Close(Id); }
    } leaving{AId};
    bool first = true;
    try {
        const QString incoming = gConfig.Root + QStringLiteral("/.incoming");
        for (;;) {
            if (first) {
                // Nobody holds a place without a first request that names
                // an account.
                connection.SetDeadline(AAccepted +
                                       std::chrono::seconds(gConfig.FirstRequestSeconds));
            } else {
                // An idle connection goes, or gives its place to a client
                // waiting for one (it is told so); a request, once begun,
                // comes whole within its time, and gives its place to a
                // client waiting for one when it is slow to come.
                gConnections->Idle(AId);
                connection.WaitForData(Clock::now() + std::chrono::seconds(gConfig.IdleSeconds));
                if (!gConnections->Begin(AId)) {
                    connection.Write("BUSY\r\n");
                    connection.Linger();
                    return;
                }
                connection.SetDeadline(Clock::now() + std::chrono::seconds(gConfig.RequestSeconds));
                connection.SetYieldable(Clock::now() + kYieldAfter);
            }
            const QString line = QString::fromUtf8(connection.ReadLine());
            Request request;
            QString requestLine = line;
            try {
                const QStringList words = line.split(u' ');
                bool countOk = words.size() >= 4 && words.size() <= 5 && words[0] == u"cm2";
                const int argumentCount = countOk ? words[3].toInt(&countOk) : 0;
                int streamCount = 0;
                if (countOk && words.size() == 5)
                    streamCount = words[4].toInt(&countOk);
                if (!countOk || argumentCount < 0 || argumentCount > kMaxArguments ||
                    streamCount < 0 || streamCount > kMaxStreams)
                    throw StoreError{QStringLiteral("Bad request line"), true};
                request.Command = words[1];
                QStringList logged{line};
                const auto readArguments = [&](int AUpTo) {
                    for (int i = int(request.Arguments.size()); i < AUpTo; ++i) {
                        const QByteArray argument = connection.ReadLine();
                        // Kept as text, logged, and the line read: three times.
                        request.Claim.Take(3 * argument.size());
                        request.Arguments.append(QString::fromUtf8(argument));
                        logged.append(i == 1 ? QString(request.Arguments.last().size(), u'*')
                                             : request.Arguments.last());
                    }
                };
                // The account first, from the first two arguments: nothing
                // more of the request is read without one (a stranger's
                // bytes are bounded), and the connection ends.
                readArguments(std::min(argumentCount, 2));
                if (argumentCount < 3 || !HasAccount(request)) {
                    WriteLog(logged);
                    throw StoreError{QStringLiteral("Access denied"), true};
                }
                if (first) {
                    // A client with an account waits in line for a place: a
                    // few seconds at most unless it greets the server with
                    // its workstation's name (then it is told its place in
                    // line while it waits); then it is told to come again.
                    // A greeting is read whole first (a stranger's bytes
                    // are bounded).
                    const bool greets = request.Command == u"hello" &&
                                        gConfig.Answer != Misbehaviour::NoGreeting;
                    if (greets)
                        readArguments(argumentCount);
                    if (!WaitForPlace(connection, AId, request.Arguments[0],
                                      greets ? WorkstationName(request.Arg(0)) : QString(),
                                      greets)) {
                        WriteLog(logged << QStringLiteral("<busy>"));
                        connection.Write("BUSY\r\n");
                        connection.Linger();
                        return;
                    }
                    first = false;
                    connection.SetServed();
                    connection.SetYieldable(Clock::now() + kYieldAfter);
                }
                readArguments(argumentCount);
                connection.SetStallLimit(gConfig.RequestSeconds);
                for (int i = 0; i < streamCount; ++i) {
                    // Its length is as slow to come as a request may be.
                    connection.SetYieldable(Clock::now() + kYieldAfter);
                    const QByteArray head = connection.ReadBytes(4);
                    const qint32 length =
                        qint32((quint32(quint8(head[0])) << 24) | (quint32(quint8(head[1])) << 16) |
                               (quint32(quint8(head[2])) << 8) | quint32(quint8(head[3])));
                    if (length < 0 || length > gConfig.MaxStream)
                        throw StoreError{QStringLiteral("Invalid stream length %1").arg(length), true};
                    QDir().mkpath(incoming);
                    request.Streams.push_back(StreamTarget(request, incoming));
                    QFile *file = request.Streams.back().get();
                    connection.ReadInto(length, *file);
                    file->flush();
                    logged.append(QStringLiteral("<stream of %1 bytes>").arg(length));
                }
                // Working on the request: its place is its own.
                connection.SetYieldable(ConnectionTable::Never);
                WriteLog(logged);
                if (AnswerTo(request) == Misbehaviour::Error)
                    throw StoreError{QStringLiteral("Test failure")};
                SendReply(connection, request, requestLine, Execute(request));
            } catch (const StoreError &e) {
                connection.EndTransfer();
                connection.Write("ERROR " + e.Message.toUtf8() + "\r\n");
                if (e.Fatal) {
                    connection.Linger();
                    return;
                }
            }
        }
    } catch (const ConnectionGone &) {
    } catch (const StoreError &) {
    } catch (const std::bad_alloc &) {
        // No memory for this connection: it ends, the server goes on.
        try {
            static const char outOfMemory[] = "ERROR Out of memory\r\n";
            connection.EndTransfer();
            connection.Write(outOfMemory, sizeof outOfMemory - 1);
            connection.Linger();
        } catch (...) {
        }
    } catch (...) {
    }
}

// Runs AWork on a thread of its own with a small stack (there may be
// hundreds); false when no thread could be made. Nothing AWork throws
// leaves its thread.
bool StartServing(std::function<void()> AWork)
{
    auto *work = new std::function<void()>(std::move(AWork));
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, size_t(kConnectionStack));
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    const int made = ::pthread_create(
        &thread, &attributes,
        [](void *AWork) -> void * {
            std::unique_ptr<std::function<void()>> run(static_cast<std::function<void()> *>(AWork));
            try {
                (*run)();
            } catch (...) {
            }
            return nullptr;
        },
        work);
    pthread_attr_destroy(&attributes);
    if (made != 0) {
        delete work;
        return false;
    }
    return true;
}

bool LoadAccounts(const QString &AFileName)
{
    QFile file(AFileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray &raw : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        const qsizetype eq = line.indexOf(u'=');
        if (eq > 0)
            gConfig.Accounts.insert(line.left(eq).trimmed(), line.mid(eq + 1).trimmed());
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    SetUpServerMemory();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tellomar-etp-store"));
    ::signal(SIGPIPE, SIG_IGN);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("The ETP store server of Tellomar."));
    parser.addHelpOption();
    const QCommandLineOption rootOption(QStringLiteral("root"),
                                        QStringLiteral("The folder holding a folder per account."),
                                        QStringLiteral("folder"));
    const QCommandLineOption listenOption(QStringLiteral("listen"),
                                          QStringLiteral("The address to listen on (127.0.0.1)."),
                                          QStringLiteral("address"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption portOption(QStringLiteral("port"),
                                        QStringLiteral("The port to listen on (51502)."),
                                        QStringLiteral("port"), QStringLiteral("51502"));
    const QCommandLineOption accountsOption(
        QStringLiteral("accounts"), QStringLiteral("A file of \"account=password\" lines."),
        QStringLiteral("file"));
    const QCommandLineOption accountOption(QStringLiteral("account"),
                                           QStringLiteral("One more account, \"name=password\"."),
                                           QStringLiteral("name=password"));
    const QCommandLineOption logOption(QStringLiteral("log"),
                                       QStringLiteral("Append the request lines received (passwords "
                                                      "hidden) to this file."),
                                       QStringLiteral("file"));
    const QCommandLineOption maxStreamOption(
        QStringLiteral("max-stream"), QStringLiteral("The largest upload taken, in bytes."),
        QStringLiteral("bytes"));
    // The limits and deadlines: an option, what it says, and its bounds.
    struct NumberOption {
        QCommandLineOption Option;
        int *Value;
        int Least;
        int Most;
    };
    const auto number = [](const char *AName, const char *AText, int *AValue, int ALeast,
                           int AMost) {
        return NumberOption{QCommandLineOption(QString::fromLatin1(AName),
                                               QString::fromLatin1(AText).arg(*AValue),
                                               QStringLiteral("n")),
                            AValue, ALeast, AMost};
    };
    ConnectionLimits &limits = gConfig.Limits;
    const NumberOption numbers[] = {
        number("max-connections",
               "Connections with an account served at once (%1); one that finds no place "
               "waits in line for one.",
               &limits.MaxServed, 1, 4096),
        number("places-per-workstation",
               "Places one workstation (account, address and the name it gives) holds at "
               "most, and as many of its connections wait in line (%1).",
               &limits.PlacesPerWorkstation, 1, 4096),
        number("turn-seconds",
               "A served connection idle between requests gives its place to a client "
               "waiting for one after a second, at once when it has held it this long (%1).",
               &limits.TurnSeconds, 1, 3600),
        number("wait-seconds",
               "How long a client that gave its workstation's name waits in line for a "
               "place, told its place in line, before it is answered BUSY (%1).",
               &limits.WaitSeconds, 1, 600),
        number("max-waiting",
               "Connections that have not yet named an account (%1), and as many with an "
               "account waiting in line; past it the oldest stranger is closed, or the "
               "newcomer in line answered BUSY.",
               &limits.MaxWaiting, 1, 65536),
        number("max-connections-per-address",
               "Connections open from one address (%1); past it the oldest of its that "
               "has not named an account is closed, or the new one answered BUSY.",
               &limits.MaxPerAddress, 1, 65536),
        number("busy-seconds",
               "How long a client with an account that gave no name waits in line for a "
               "place before it is answered BUSY (%1).",
               &limits.BusySeconds, 0, 60),
        number("first-request-seconds",
               "A new connection's first request (line and arguments) must arrive within "
               "this (%1).",
               &gConfig.FirstRequestSeconds, 1, 300),
        number("request-seconds",
               "Every later request's line and arguments must arrive within this from its "
               "first byte; a stream or a reply may go no longer without a byte taken (%1).",
               &gConfig.RequestSeconds, 1, 300),
        number("idle-seconds", "A connection that asks nothing for this long is closed (%1).",
               &gConfig.IdleSeconds, 1, 3600),
        number("least-rate",
               "The floor of every stream, received or sent: KiB/s the other side takes "
               "over each --rate-seconds; one below it ends its connection (%1, at most 4).",
               &gConfig.LeastRateKiB, 1, 4),
        number("rate-seconds", "The window over which a stream's floor is measured (%1).",
               &gConfig.RateSeconds, 1, 3600),
    };
    const QCommandLineOption testOption(
        QStringLiteral("test-answer"),
        QStringLiteral("For tests of clients only: answer every request but the greeting "
                       "wrongly: wrong-echo, error, empty-value or negative-length; or as a "
                       "server that sends and takes only whole files: whole-files; or as one "
                       "that knows no greeting: no-greeting."),
        QStringLiteral("mode"));
    parser.addOptions({rootOption, listenOption, portOption, accountsOption, accountOption,
                       logOption, maxStreamOption, testOption});
    for (const NumberOption &option : numbers)
        parser.addOption(option.Option);
    parser.process(app);

    QTextStream err(stderr);
    if (!parser.isSet(rootOption)) {
        err << "tellomar-etp-store: --root is required\n";
        return 2;
    }
    gConfig.Root = QFileInfo(parser.value(rootOption)).absoluteFilePath();
    if (!QDir().mkpath(gConfig.Root)) {
        err << "tellomar-etp-store: cannot make " << gConfig.Root << "\n";
        return 2;
    }
    gConfig.Root = QFileInfo(gConfig.Root).canonicalFilePath();
    if (parser.isSet(accountsOption) && !LoadAccounts(parser.value(accountsOption))) {
        err << "tellomar-etp-store: cannot read " << parser.value(accountsOption) << "\n";
        return 2;
    }
    for (const QString &account : parser.values(accountOption)) {
        const qsizetype eq = account.indexOf(u'=');
        if (eq > 0)
            gConfig.Accounts.insert(account.left(eq), account.mid(eq + 1));
    }
    gConfig.LogFile = parser.value(logOption);
    if (parser.isSet(maxStreamOption))
        gConfig.MaxStream = qBound<qint64>(0, parser.value(maxStreamOption).toLongLong(),
                                           qint64(0x7FFFFFFF));
    for (const NumberOption &option : numbers)
        if (parser.isSet(option.Option))
            *option.Value = qBound(option.Least, parser.value(option.Option).toInt(), option.Most);
    const QString mode = parser.value(testOption);
    if (mode == u"wrong-echo")
        gConfig.Answer = Misbehaviour::WrongEcho;
    else if (mode == u"error")
        gConfig.Answer = Misbehaviour::Error;
    else if (mode == u"empty-value")
        gConfig.Answer = Misbehaviour::EmptyValue;
    else if (mode == u"negative-length")
        gConfig.Answer = Misbehaviour::NegativeLength;
    else if (mode == u"whole-files")
        gConfig.Answer = Misbehaviour::WholeFiles;
    else if (mode == u"no-greeting")
        gConfig.Answer = Misbehaviour::NoGreeting;
    else if (!mode.isEmpty()) {
        err << "tellomar-etp-store: unknown --test-answer " << mode << "\n";
        return 2;
    }

    // Every connection is a file descriptor, and a thread with its stack and
    // buffers: as many as the system lets this process have of each, and
    // the limits within them (half of it served at most, half of the rest
    // in line).
    limits.MaxQueued = limits.MaxWaiting;
    const auto fitWithin = [&limits](qint64 AConnections) {
        limits.MaxServed = int(
            std::clamp<qint64>(limits.MaxServed, 1, std::max<qint64>(1, AConnections / 2)));
        limits.MaxQueued = int(std::clamp<qint64>(
            limits.MaxQueued, 1, std::max<qint64>(1, (AConnections - limits.MaxServed) / 2)));
        limits.MaxWaiting = int(std::clamp<qint64>(
            limits.MaxWaiting, 1,
            std::max<qint64>(1, AConnections - limits.MaxServed - limits.MaxQueued)));
    };
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0) {
        if (files.rlim_cur < files.rlim_max) {
            files.rlim_cur = std::min<rlim_t>(files.rlim_max, 65536);
            ::setrlimit(RLIMIT_NOFILE, &files);
            ::getrlimit(RLIMIT_NOFILE, &files);
        }
        // Room for the files of replies and streams beside the sockets.
        fitWithin(qint64(files.rlim_cur) - 128);
    }
    if (const qint64 threads = ConnectionsThatFit(); threads >= 0)
        fitWithin(threads);
    ConnectionTable connections(limits);
    gConnections = &connections;

    // Before the first connection is taken.
    DeleteIncomingLeftovers();
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(quint16(parser.value(portOption).toUInt()));
    if (::inet_pton(AF_INET, parser.value(listenOption).toLatin1().constData(), &address.sin_addr) != 1) {
        err << "tellomar-etp-store: bad --listen address\n";
        return 2;
    }
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int yes = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    // A long queue: clients that come back at once must not crowd the
    // others out before they are accepted.
    if (::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        ::listen(listener, SOMAXCONN) != 0) {
        err << "tellomar-etp-store: cannot listen: " << std::strerror(errno) << "\n";
        return 1;
    }
    // Clients past the limit are told "BUSY" (the worker tries again), and
    // those there is no room for "ERROR Out of memory", and closed a moment
    // later, so that the answer reaches them before the request they sent
    // meanwhile resets the connection. A ring of its own: the loop takes no
    // memory.
    struct Answered {
        int Socket = -1;
        Clock::time_point CloseAt;
    };
    std::array<Answered, 256> answered{};
    size_t answeredFirst = 0;
    size_t answeredCount = 0;
    const auto closeAnswered = [&](bool AOldest) {
        const Clock::time_point now = Clock::now();
        while (answeredCount > 0 && (AOldest || answered[answeredFirst].CloseAt <= now)) {
            ::close(answered[answeredFirst].Socket);
            answeredFirst = (answeredFirst + 1) % answered.size();
            --answeredCount;
            AOldest = false;
        }
    };
    const auto answer = [&](int AClient, const char *AText) {
        ::send(AClient, AText, std::strlen(AText), MSG_NOSIGNAL | MSG_DONTWAIT);
        ::shutdown(AClient, SHUT_WR);
        if (answeredCount == answered.size())
            closeAnswered(true);
        answered[(answeredFirst + answeredCount) % answered.size()] = {
            AClient, Clock::now() + std::chrono::seconds(2)};
        ++answeredCount;
    };
    for (;;) {
        pollfd waiting{listener, POLLIN, 0};
        const int ready = ::poll(&waiting, 1, answeredCount == 0 ? -1 : 500);
        closeAnswered(false);
        if (ready <= 0)
            continue;
        sockaddr_in peer{};
        socklen_t peerLength = sizeof peer;
        const int client =
            ::accept4(listener, reinterpret_cast<sockaddr *>(&peer), &peerLength, SOCK_CLOEXEC);
        const int acceptError = errno;
        if (QDateTime::currentSecsSinceEpoch() - gLeftoversSwept.load() >= kLeftoverSeconds) {
            try {
                DeleteIncomingLeftovers();
            } catch (...) {
                // Swept again an hour later.
            }
        }
        if (client < 0) {
            switch (acceptError) {
            case EMFILE:
            case ENFILE:
            case ENOMEM:
            case ENOBUFS:
                // Out of descriptors or memory for a moment: the queue waits.
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                continue;
            case EBADF:
            case EINVAL:
            case ENOTSOCK:
            case EOPNOTSUPP:
            case EFAULT:
                err << "tellomar-etp-store: accept: " << std::strerror(acceptError) << "\n";
                return 1;
            default:
                // The client's own failure (gone, refused by a filter).
                continue;
            }
        }
        const Clock::time_point accepted = Clock::now();
        // What waits unsent in the connection's buffer stays small: a
        // reply's bytes leave the server as the client takes them, so that
        // its progress is the client's (and a slow client's reply does not
        // wait in megabytes of the system's memory).
        ::setsockopt(client, IPPROTO_TCP, TCP_NOTSENT_LOWAT, &kUnsentBytes, sizeof kUnsentBytes);
        quint64 id = 0;
        try {
            // A connection there is no room for is told so at once.
            if (MemoryFits(kConnectionBytes)) {
                id = connections.Open(client, ntohl(peer.sin_addr.s_addr));
                if (id == 0) {
                    answer(client, "BUSY\r\n");
                    continue;
                }
                if (StartServing([client, id, accepted] { Serve(client, id, accepted); }))
                    continue;
            }
        } catch (const std::bad_alloc &) {
            // No memory for this connection: it is closed, the server goes on.
        }
        if (id != 0)
            connections.Close(id);
        answer(client, "ERROR Out of memory\r\n");
    }
}

#pragma once
// The ETP line protocol: one request and one reply at a time over a TCP
// connection. Text lines are UTF-8, sent with CR LF, read up to LF (a CR
// before it dropped). A stream is a 32-bit signed big-endian byte count and
// that many bytes.
//
// Request: "cm2 <command> <id> <argument count>[ <stream count>]", the
// argument lines (account, password, current folder, then the command's
// own), then the streams. Reply: "OK <value count> <file count> <the request
// line>" or "ERROR <message>", the value lines, then the files as streams. A
// server serving as many clients as it takes answers a new connection
// "BUSY" and closes it; one that lets clients wait in line for a place
// tells a client that greeted it ("hello") where it stands, "WAIT <n>", until
// it answers the greeting.
//
// The reply reader takes its bytes from an IETPInput: the connection, or a
// buffer (tests and the fuzz target). Reply files go to temporary files as
// they arrive; a response deletes them when it goes.
#include "base/process/cuExceptions.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

class QIODevice;

// What an ETP failure leaves of the connection.
enum TETPErrorKind : quint8 {
    etekProtocol = 0,   // a reply out of form: the connection is out of step
    etekConnection = 1, // the connection broke (closed, reset, timed out)
    etekServer = 2,     // the server answered "ERROR": still in step
    etekBusy = 3,       // the server serves too many clients: it answered "BUSY" and closed
};

class EETPException : public Exception
{
public:
    explicit EETPException(const QString &AMessage, TETPErrorKind AKind = etekProtocol)
        : Exception(AMessage), FKind(AKind)
    {
    }
    QString ClassName() const override { return QStringLiteral("EETPException"); }
    TETPErrorKind Kind() const { return FKind; }
    bool ConnectionLost() const { return FKind == etekConnection; }

private:
    TETPErrorKind FKind;
};

// The longest line a reply may hold.
constexpr qsizetype ETPMaxLineLength = 1 << 20;

class IETPInput
{
public:
    virtual ~IETPInput() = default;
    // The next line, its LF and a CR before it removed. EETPException at
    // the end of the data, or when no LF comes within AMaxLength bytes.
    virtual QByteArray ReadLine(qsizetype AMaxLength) = 0;
    // Exactly ASize bytes, written to ADevice as they arrive (ADevice null:
    // into the returned array instead).
    virtual QByteArray ReadBytes(qint64 ASize, QIODevice *ADevice) = 0;
};

// Writes received bytes to a device; EFileError when it takes less.
void WriteETPReceived(QIODevice &ADevice, const char *AData, qint64 ASize);

// An input over bytes already at hand.
class TETPBufferInput : public IETPInput
{
public:
    explicit TETPBufferInput(QByteArray AData) : FData(std::move(AData)) {}
    QByteArray ReadLine(qsizetype AMaxLength) override;
    QByteArray ReadBytes(qint64 ASize, QIODevice *ADevice) override;

private:
    QByteArray FData;
    qsizetype FPos = 0;
};

// The values and files of one reply. The files are temporary files, deleted
// with the response (a failure to delete one is logged).
class TETPResponse
{
public:
    TETPResponse() = default;
    ~TETPResponse();
    TETPResponse(const TETPResponse &) = delete;
    TETPResponse &operator=(const TETPResponse &) = delete;

    QStringList Values;
    QStringList TempFiles;
};

// Six hexadecimal digits of a new GUID (upper case, as GUID texts are
// written): every request line differs.
QString NewETPRequestID();
// "cm2 <command> <id> <argument count>", and " <stream count>" when streams
// follow.
QString ETPRequestLine(const QString &ACommand, const QString &AID, int AArgumentCount,
                       int AStreamCount);
// The 4-byte length of a stream.
QByteArray ETPStreamLength(qint32 ALength);

// The message of an "ERROR" reply in the user's language: "Сервер ETP
// сообщил об ошибке: доступ запрещён (неверный логин или пароль
// хранилища)" for the server's "Access denied"; a text the server sends
// that is not known here is quoted as it came.
QString ETPServerErrorText(const QString &AServerText);
// "Сервер ETP занят, повторите попытку позже".
QString ETPServerBusyText();

// Where the first file of a reply goes, asked once its values are read
// (with the file's length): a device of the caller's, or null for a
// temporary file as the others.
using TETPReplyTarget = std::function<QIODevice *(const QStringList &AValues, qint64 ALength)>;

// A line "WAIT <n>" a server sends a client that waits in line for a place
// (before the answer to its greeting): n, the clients before it (0 when not
// a number); -1 for any other line.
int ETPWaitLineAhead(QByteArrayView ALine);

// Reads the reply to ARequestLine: the status line, at least AMinValues
// values (none empty unless AAllowEmptyValues) and at least AMinFiles files,
// written into new files "ETPFile…" of ATempFolder (the temporary folder
// when empty), the first one where AFirstFile says. EETPException, in the user's language: the
// server's error (ETPServerErrorText), busy (etekBusy, ETPServerBusyText), no answer, an invalid
// answer (also a negative stream length or an empty value), too few or unreadable value or file
// counts.
void ReadETPReply(IETPInput &AInput, const QString &ARequestLine, int AMinValues, int AMinFiles,
                  bool AAllowEmptyValues, TETPResponse &AResponse, const QString &ATempFolder = {},
                  const TETPReplyTarget &AFirstFile = {});

#pragma once
// A small FTP client over libcurl for the FTP store worker. One curl handle
// keeps the control connection between calls; the current folder is a stack
// of names below the login folder, from which each call's address is built,
// so curl itself walks into the folder (CWD) before a command. Commands that
// curl has no call for (MKD, RMD, DELE, RNFR/RNTO, SITE, OPTS, MFMT, MDTM, SIZE,
// FEAT) go as quote commands after the walk. File names travel in the
// encoding the worker chose (iconv); a name holding a line break is refused.
//
// Every failure raises EFTPError in the user's language: for a refusal of the
// server what its reply code means, with the server's reply text
// (ServerText: "Could not access file."), for a transport failure a
// description and the kind.
#include "base/process/cuExceptions.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QIODevice;

enum TFTPErrorKind : quint8 {
    fekReply = 0,    // the server refused the command (Code holds its reply code)
    fekTimedOut = 1, // no connection or no reply within the time-out
    fekRefused = 2,  // the server refused the connection
    fekClosed = 3,   // the connection broke
    fekOther = 4,    // a bad address or name, a local stream that failed, …
    fekPartial = 5,  // a transfer ended before the size the server gave
};

class EFTPError : public Exception
{
public:
    EFTPError(const QString &AMessage, TFTPErrorKind AKind, int ACode = 0)
        : Exception(AMessage), FKind(AKind), FCode(ACode)
    {
    }
    // The server's refusal: its reply code and text (without the code),
    // shown as FTPRefusalText gives it.
    static EFTPError Refusal(int ACode, const QString &AServerText);
    QString ClassName() const override { return QStringLiteral("EFTPError"); }
    TFTPErrorKind Kind() const { return FKind; }
    // The server's reply code of a refusal, else 0.
    int Code() const { return FCode; }
    // The server's own text of a refusal, else empty.
    const QString &ServerText() const { return FServerText; }
    // The connection is gone (or never came).
    bool ConnectionLost() const
    {
        return FKind == fekTimedOut || FKind == fekRefused || FKind == fekClosed;
    }

private:
    TFTPErrorKind FKind;
    int FCode;
    QString FServerText;
};

// What a refusal of an FTP server means, in the user's language, with the
// server's reply: "FTP-сервер отказал: неверный логин или пароль (ответ
// сервера: «530 Login incorrect.»)".
QString FTPRefusalText(int ACode, const QString &AServerText);

// File names to bytes on the wire and back, in a character set of iconv.
class TFTPNameCodec
{
public:
    // An empty or unknown name: UTF-8.
    explicit TFTPNameCodec(const QString &ACharset = {});
    ~TFTPNameCodec();
    TFTPNameCodec(const TFTPNameCodec &) = delete;
    TFTPNameCodec &operator=(const TFTPNameCodec &) = delete;

    const QString &Charset() const { return FCharset; }
    // Characters the set lacks become "?".
    QByteArray Encode(const QString &AText) const;
    QString Decode(const QByteArray &ABytes) const;
    // Whether iconv knows the set.
    static bool Known(const QString &ACharset);

private:
    QString FCharset;
    bool FUtf8 = true;
};

struct TFTPReply {
    int Code = 0;
    QList<QByteArray> Lines; // every line of the reply, codes included
    // The text of the last line without the code.
    QByteArray Text() const;
};

class TFTPClient
{
public:
    // Progress of a transfer: bytes so far; false cancels it.
    using TProgressEvent = std::function<void(qint64 ANow)>;

    TFTPClient();
    ~TFTPClient();
    TFTPClient(const TFTPClient &) = delete;
    TFTPClient &operator=(const TFTPClient &) = delete;

    // "host" or "host:port"; an empty host is refused when connecting.
    void SetHost(const QString &AHost) { FHost = AHost; }
    void SetLogin(const QString &AUser, const QString &APassword);
    void SetPassive(bool APassive) { FPassive = APassive; }
    // The encoding of names; UTF-8 when empty.
    void SetCharset(const QString &ACharset);
    const TFTPNameCodec &Codec() const { return *FCodec; }
    // Connection and reply time-out, and how long a transfer may stall.
    void SetTimeout(int AMSecs) { FTimeoutMs = AMSecs; }
    void SetProgress(TProgressEvent AEvent) { FProgress = std::move(AEvent); }
    // Asked as a transfer goes: true ends it (EServerTransferStopped).
    void SetStop(std::function<bool()> AStop) { FStop = std::move(AStop); }
    bool HasStop() const { return bool(FStop); }

    // Logs in and stands in the login folder; FEAT is asked at once.
    void Connect();
    // Logs out (QUIT) and forgets the connection; never raises.
    void Disconnect();
    bool Connected() const { return FConnected; }
    // The features the server announced at connection, upper case ("UTF8",
    // "MFMT", "MDTM", …).
    const QStringList &Features() const { return FFeatures; }
    bool HasFeature(const QString &AFeature) const;
    // A new connection was made under the last call (the old one had
    // ended); the caller sets its session options again.
    bool Reconnected() const { return FReconnected; }

    // The folders entered below the login folder; a name ".." goes up.
    const QStringList &Dirs() const { return FDirs; }
    // Walks into a sub-folder (raises when it cannot), or up one level.
    void ChangeDir(const QString &ADir);
    void ChangeDirUp();
    // Walks into a sub-folder and comes back: whether the walk succeeded.
    // Failures other than the server's refusal raise.
    bool CanChangeDir(const QString &ADir);

    // A command in the current folder; a reply of 400 or above raises.
    // %1 in ACommand is replaced by the encoded AName.
    TFTPReply Command(const QByteArray &ACommand, const QString &AName = {});
    // Two commands in one go (RNFR, RNTO).
    void Rename(const QString &AOldName, const QString &ANewName);
    // The name listing (NLST) or the detailed listing (LIST) of the current
    // folder, as the server sent it.
    QByteArray NameList();
    QByteArray List();
    // RETR into AData (replaced); STOR of the whole stream from its start.
    void Retrieve(const QString &AName, QByteArray &AData);
    // RETR into ASink from its current position, the file from byte AFrom
    // on (REST); what came stays written when the transfer breaks.
    void Retrieve(const QString &AName, QIODevice &ASink, qint64 AFrom);
    void Store(const QString &AName, QIODevice &AStream);

private:
    struct TPerform;
    QByteArray BaseUrl() const;
    QByteArray FolderUrl(const QStringList &ADirs) const;
    QByteArray EncodeName(const QString &AName) const;
    void EnsureHandle();
    // Runs one request on the handle; raises EFTPError for failures.
    void Perform(TPerform &APerform);

    void *FCurl = nullptr;
    QString FHost;
    QString FUser;
    QString FPassword;
    bool FPassive = true;
    int FTimeoutMs = 15000;
    std::unique_ptr<TFTPNameCodec> FCodec;
    TProgressEvent FProgress;
    std::function<bool()> FStop;
    bool FConnected = false;
    bool FReconnected = false;
    QStringList FFeatures;
    QStringList FDirs;
};

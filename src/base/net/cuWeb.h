#pragma once
// One HTTP or HTTPS request per call: GET, POST, PUT, PATCH or DELETE, with
// extra request headers where asked, the response as text (in the charset it
// names, else UTF-8), into a stream or dropped, optionally under the progress
// window. Every call connects anew and keeps no state, so calls from several
// threads are independent; only the main thread may ask for progress.
//
// HTTPS uses TLS 1.2 or later and verifies the certificate and the host name.
// Redirects are followed by the rule of the thread (TWebRedirectScope): by
// default only within the request's origin (the same scheme, host and port,
// as libcurl reads both addresses: ReadWebOrigin),
// never down from https to http, so that a body or an account never goes to
// another origin; a redirect the rule does not follow raises EWebError
// (wekRedirect) naming where it led. Every request has a whole-exchange
// deadline (Deadline(), lengthened for a file by a second per 64 KiB moved)
// besides the read time-out for silence. A connection failure, a timeout, a
// TLS failure or a status of 400 or above raises EWebError, whose kind tells
// callers what went wrong (a retry decides by the kind, never by the
// message). The operations answer false only when the user cancelled in the
// progress window.
#include "base/process/cuExceptions.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

class QIODevice;

// What made a request fail.
enum TWebErrorKind : quint8 {
    wekOther = 0,      // TLS, name resolution, a bad address or header, …
    wekTimedOut = 1,   // no connection or no data within the read time-out
    wekRefused = 2,    // the server refused the connection
    wekAborted = 3,    // the transfer was broken off on this side (a stream
                       // that could not be written or read)
    wekClosed = 4,     // the server closed the connection before its reply ended
    wekHTTPStatus = 5, // the server answered with a status of 400 or above
    wekRedirect = 6,   // a redirect the rule does not follow, or too many
};

// What redirects the requests of a thread follow.
enum TWebRedirects : quint8 {
    // The default: within the request's origin only (the same scheme, host
    // and port); never down from https to http.
    wrSameHost = 0,
    // None: every redirect is an error.
    wrNone = 1,
    // As wrSameHost, and a plain GET (no body, no account) may also go to
    // another host or up from http to https (a store's download address handing the file over from a
    // host of its own); its Authorization and Cookie lines stay behind.
    wrDownload = 2,
};

class EWebError : public Exception
{
public:
    EWebError(const QString &AMessage, int AStatusCode = 0)
        : Exception(AMessage), FKind(AStatusCode > 0 ? wekHTTPStatus : wekOther),
          FStatusCode(AStatusCode)
    {
    }
    EWebError(const QString &AMessage, TWebErrorKind AKind, int AStatusCode = 0)
        : Exception(AMessage), FKind(AKind), FStatusCode(AStatusCode)
    {
    }
    QString ClassName() const override { return QStringLiteral("EWebError"); }
    TWebErrorKind Kind() const { return FKind; }
    // The HTTP status of an error reply; 0 for transfer failures.
    int StatusCode() const { return FStatusCode; }
    // The body of an error reply (a service's own description), at most 4 KB.
    const QByteArray &ReplyBody() const { return FReplyBody; }
    void SetReplyBody(const QByteArray &ABody) { FReplyBody = ABody.left(4096); }

private:
    TWebErrorKind FKind;
    int FStatusCode;
    QByteArray FReplyBody;
};

// An account the server asks for as HTTP credentials (Basic authentication).
struct TWebCredentials {
    QString UserName;
    QString Password;
};

// A reply read whole, whatever its status.
struct TWebReply {
    int StatusCode = 0;
    QByteArray ContentType;
    QByteArray Body;
};

// The scheme, host and port a request to an address goes to, as the
// requests read their address (libcurl's URL API, with the options of a
// request: a missing scheme guessed as libcurl guesses it, one to three
// slashes after the scheme): scheme and host in lower case, the port the
// scheme's default when the address names none.
struct TWebOrigin {
    QString Scheme;
    QString Host;
    int Port = 0;
    bool operator==(const TWebOrigin &) const = default;
    // "scheme://host:port".
    QString Text() const;
};

// The origin a request to AURL goes to; false when the request would read
// no host there (the address is refused before anything is sent).
bool ReadWebOrigin(const QString &AURL, TWebOrigin &AOrigin);

class TWeb
{
public:
    TWeb() = delete;

    static bool Get(const QString &AURL);
    static bool Get(const QString &AURL, QString &AResponse);
    // The stream's position is 0 afterwards.
    static bool Get(const QString &AURL, QIODevice &AResponse, bool AUseProgress = false,
                    const QString &AProgressStatus = {});
    // The body goes as UTF-8 with its byte length, its content type with
    // charset utf-8.
    static bool Post(const QString &AURL, const QString &AContentType, const QString &AContent);
    static bool Post(const QString &AURL, const QString &AContentType, const QString &AContent,
                     QString &AResponse);
    // The same with extra header lines ("Name: value"); a line holding a
    // line break raises EWebError before anything is sent. Every call that
    // takes header lines checks them so.
    static bool Post(const QString &AURL, const QString &AContentType, const QString &AContent,
                     QString &AResponse, const QStringList &AHeaders);

    // GET with extra header lines.
    static bool Get(const QString &AURL, QString &AResponse, const QStringList &AHeaders);
    // GET into a stream with extra header lines; the stream's position is 0
    // afterwards.
    static bool Get(const QString &AURL, QIODevice &AResponse, const QStringList &AHeaders);
    // PUT of the whole stream (from its start, with its size as the content
    // length), or of a text body (none when AContentType and AContent are
    // empty).
    static bool Put(const QString &AURL, QIODevice &AContent, QString &AResponse,
                    const QStringList &AHeaders = {});
    static bool Put(const QString &AURL, const QString &AContentType, const QString &AContent,
                    QString &AResponse, const QStringList &AHeaders = {});
    // PATCH of a text body, sent as POST sends it.
    static bool Patch(const QString &AURL, const QString &AContentType, const QString &AContent,
                      QString &AResponse, const QStringList &AHeaders = {});
    static bool Delete(const QString &AURL, QString &AResponse, const QStringList &AHeaders = {});
    // POST of a "multipart/form-data" body with one part APartName: the
    // bytes of the local file AFileName, sent under the file's name with the
    // part's content type APartType. The reply's bytes, undecoded, in
    // AResponse. A file that cannot be read raises EWebError (wekAborted)
    // before anything is sent.
    static bool PostFile(const QString &AURL, const QString &APartName, const QString &AFileName,
                         const QString &APartType, QByteArray &AResponse);

    // One exchange whose reply comes back whole whatever its status, for
    // services that answer an error in the body of an error reply (a SOAP
    // fault comes with status 500): a POST of AContent with AContentType
    // (charset utf-8) when AContentType is set, else a GET; with extra header
    // lines and, unless its user name is empty, the account as credentials.
    // Transfer failures raise EWebError as the other calls do; a status of
    // 400 or above does not. A reply body longer than AMaxBody bytes raises
    // EWebError (wekAborted) as soon as it is.
    // It follows no redirect: a redirect raises EWebError (wekRedirect).
    static void Exchange(const QString &AURL, const QString &AContentType,
                         const QByteArray &AContent, const QStringList &AHeaders,
                         const TWebCredentials &ACredentials, qint64 AMaxBody, TWebReply &AReply);

    // Initialises libcurl once per process (every user of libcurl calls it
    // before its first handle).
    static void InitCurl();

    // The operating system reports a network connection.
    static bool IsOnline();

    // How long a request waits for data at a time: 25,000 ms. Tests shorten it.
    static int ReadTimeout();
    static void SetReadTimeout(int AMSecs);
    // How long a whole exchange may take, however its data trickles: 120,000
    // ms (a transfer to or from a stream one second more per 64 KiB moved).
    // Tests shorten it.
    static int Deadline();
    static void SetDeadline(int AMSecs);
    // A certificate file trusted instead of the system's authorities (tests
    // with their own certificate); empty: the system's.
    static void SetTrustedCAFile(const QString &AFileName);
    static QString TrustedCAFile();
};

// The redirect rule of the requests this thread makes while the object lives.
class TWebRedirectScope
{
public:
    explicit TWebRedirectScope(TWebRedirects ARule);
    ~TWebRedirectScope();
    TWebRedirectScope(const TWebRedirectScope &) = delete;
    TWebRedirectScope &operator=(const TWebRedirectScope &) = delete;

private:
    TWebRedirects FPrevious;
};

// While the object lives, the requests of this thread break off (EWebError,
// wekAborted) soon after AFlag is set: a worker thread's requests end when
// its owner goes.
class TWebBreakOffScope
{
public:
    explicit TWebBreakOffScope(const std::atomic<bool> &AFlag);
    ~TWebBreakOffScope();
    TWebBreakOffScope(const TWebBreakOffScope &) = delete;
    TWebBreakOffScope &operator=(const TWebBreakOffScope &) = delete;

private:
    const std::atomic<bool> *FPrevious;
};

// While the object lives, the requests of this thread break off as a set
// flag breaks them off (EWebError, wekAborted) soon after AStop says so: a
// worker's transfers end when its owner stops them.
class TWebStopScope
{
public:
    explicit TWebStopScope(std::function<bool()> AStop);
    ~TWebStopScope();
    TWebStopScope(const TWebStopScope &) = delete;
    TWebStopScope &operator=(const TWebStopScope &) = delete;

private:
    std::function<bool()> FStop;
    const std::function<bool()> *FPrevious;
};

/*
 * Sends HTTP and HTTPS requests through libcurl, one call at a time, and turns what goes wrong
 * into EWebError. The public calls fill a TRequest and hand it to Perform, directly or through
 * PerformText, which also decodes the reply to text. Perform runs PerformHop once per address,
 * judges each redirect itself and carries one TTransfer through all hops. During a hop libcurl
 * calls back into the code, which sorts the reply's bytes by status and stops the transfer by
 * setting a flag in the TTransfer; PerformHop then reads the flags to choose between false and an
 * exception. The time limits and the CA file are shared by all threads, while the redirect rule
 * and the break-off conditions belong to the calling thread and are set by the scope objects.
 */
#include "base/net/cuWeb.h"

#include "base/files/cuCodePage.h"
#include "base/net/cuDateTimeObject.h"
#include "base/net/cuOpenSSL.h"
#include "base/process/cuProgress.h"
#include "base/values/cuLocalization.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QMutex>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrl>

#include <atomic>
#include <memory>

#include <curl/curl.h>

namespace
{

// The placeholders are filled in the order of the list given to FormatLocalizedString, so both
// languages must keep the same numbering even where their word order differs.
constexpr TLocalizedString sWebTransferError{u"Error requesting %1: %2",
                                             u"Ошибка при обращении к %1: %2"};
constexpr TLocalizedString sWebTimeout{u"No reply from %1 within %2 s",
                                       u"Нет ответа от %1 в течение %2 с"};
// Unlike sWebTimeout, which reports silence, this one reports an exchange whose data may still
// have been moving.
constexpr TLocalizedString sWebDeadline{u"The exchange with %1 did not end within %2 s",
                                        u"Обмен с %1 не завершился за %2 с"};
constexpr TLocalizedString sWebStatusError{u"The server answered %1 with HTTP error %2",
                                           u"Сервер ответил на запрос %1 ошибкой HTTP %2"};
constexpr TLocalizedString sWebRedirect{
    u"The server redirected the request %1 to %2 (HTTP %3); such a redirect is not followed",
    u"Сервер перенаправил запрос %1 на %2 (HTTP %3); по такому перенаправлению запрос не "
    u"отправляется"};
constexpr TLocalizedString sWebTooManyRedirects{u"Too many redirects of the request %1",
                                                u"Слишком много перенаправлений запроса %1"};
constexpr TLocalizedString sWebBrokenOff{u"The request %1 was broken off",
                                         u"Запрос %1 прерван"};

// Both limits are in milliseconds. ProgressCallback loads them at each call, so a new value also
// holds for transfers already running; only the connect time-out is fixed when a hop starts.
std::atomic<int> gReadTimeout{25000};
std::atomic<int> gDeadline{120000};
// A QString cannot be read while another thread assigns it, so each access to gCAFile takes this
// lock.
QMutex gCAFileLock;
QString gCAFile;

// What this thread's requests follow and what breaks them off (the scopes).
thread_local TWebRedirects tRedirects = wrSameHost;
// Null means no condition. The pointers refer to objects held elsewhere, the caller's flag and the
// scope's own function, so they are valid only while the scope lives. Being thread-local, they
// reach ProgressCallback because curl_easy_perform runs its callbacks on the calling thread.
thread_local const std::atomic<bool> *tBreakOff = nullptr;
thread_local const std::function<bool()> *tStopWhen = nullptr;

// A transfer to or from a stream (a file) is given one more second of its
// deadline for every so many bytes moved.
constexpr qint64 StreamBytesPerSecond = 64 * 1024;
// Counts the redirect replies at which Perform gives up: nine are followed, the tenth raises, so
// one exchange sends at most ten requests.
constexpr int MaxRedirects = 10;

// What to send and where the reply goes. The pointers are borrowed and must outlive Perform.
// PerformHop takes the first body it finds in the order PartFile, Upload, HasBody; WriteCallback
// prefers Stream to Buffer, and with neither set the reply is dropped.
struct TRequest {
    QString URL;
    QByteArray Method = "GET";
    bool HasBody = false; // Body (with ContentType) goes with the request
    QString ContentType;
    QByteArray Body;
    QIODevice *Upload = nullptr; // or this stream, whole, as the body
    QList<QByteArray> Headers; // extra header lines
    QIODevice *Stream = nullptr; // the response goes here when set
    QByteArray *Buffer = nullptr; // or here
    bool UseProgress = false;
    QString ProgressStatus;
    // A multipart body of one part holding this local file.
    QString PartName;
    QString PartFile;
    QString PartType;
    // Error replies go to Buffer whole, as other replies do (Exchange).
    bool WholeErrorBody = false;
    // No redirect is followed, whatever the thread's rule (Exchange).
    bool NoRedirects = false;
    // Checked only for replies that go to Buffer; a Stream takes any length.
    qint64 MaxBody = 0; // 0: no limit
    TWebCredentials Credentials;
};

// The state the callbacks of one transfer share.
struct TTransfer {
    // Points to the request of the current hop; PerformHop sets it before any callback can run.
    const TRequest *Request = nullptr;
    QElapsedTimer SinceData;
    QElapsedTimer Whole;     // since the first hop of the exchange began
    // Lets the deadline of a later hop count the bytes of the earlier ones, since libcurl's own
    // counters start at 0 for each handle.
    qint64 MovedBefore = 0;  // bytes moved by the earlier hops
    curl_off_t LastNow = 0;
    bool TimedOut = false;
    bool DeadlinePassed = false;
    bool BrokenOff = false;
    bool Cancelled = false;
    bool WriteFailed = false;
    bool ReadFailed = false;
    bool TooLarge = false;
    long Status = 0;          // of the last reply head seen
    QByteArray ErrorBody;     // an error reply's body, kept off the stream
};

// Decides which exchanges earn extra time for the bytes they move; text replies and text bodies
// get the plain deadline.
bool IsStreamed(const TRequest &ARequest)
{
    return ARequest.Stream || ARequest.Upload || !ARequest.PartFile.isEmpty();
}

// Notes each reply's status: an error reply's body goes to ErrorBody, never
// into the caller's stream.
size_t HeaderCallback(char *AData, size_t ASize, size_t ACount, void *AUser)
{
    auto *t = static_cast<TTransfer *>(AUser);
    const size_t n = ASize * ACount;
    const QByteArray line(AData, qsizetype(n));
    // libcurl passes header lines one at a time, and one request can bring several heads, such as
    // an interim 100 before the final one. Each status line starts over: "HTTP/1.1 404 Not Found"
    // gives 404 from its second word. Since a head comes before its body, WriteCallback finds the
    // right status here.
    if (line.startsWith("HTTP/")) {
        const QList<QByteArray> parts = line.simplified().split(' ');
        t->Status = parts.size() > 1 ? parts[1].toLong() : 0;
        t->ErrorBody.clear();
    }
    // Any other count would make libcurl fail the transfer.
    return n;
}

size_t ReadCallback(char *AData, size_t ASize, size_t ACount, void *AUser)
{
    auto *t = static_cast<TTransfer *>(AUser);
    // A result of 0 tells libcurl that the body has ended. A negative one is an error of the
    // stream and must not reach the cast to size_t, where it would become a huge count.
    const qint64 n = t->Request->Upload->read(AData, qint64(ASize * ACount));
    if (n < 0) {
        t->ReadFailed = true;
        return CURL_READFUNC_ABORT;
    }
    return size_t(n);
}

size_t WriteCallback(char *AData, size_t ASize, size_t ACount, void *AUser)
{
    auto *t = static_cast<TTransfer *>(AUser);
    const qint64 n = qint64(ASize * ACount);
    // The order of the branches matters: the status is judged first, so that neither a redirect's
    // page nor an error text gets into the caller's stream or buffer. A branch that stores nothing
    // still reports n bytes as taken, or libcurl would fail the transfer.
    if (t->Status >= 300 && t->Status < 400) {
        // The page of a redirect is nobody's reply.
    } else if (t->Status >= 400 && !t->Request->WholeErrorBody) {
        // The size is checked before appending, so the last piece may carry the text past 4096
        // bytes; SetReplyBody cuts it to that length.
        if (t->ErrorBody.size() < 4096)
            t->ErrorBody.append(AData, n);
    } else if (t->Request->Stream) {
        if (t->Request->Stream->write(AData, n) != n) {
            t->WriteFailed = true;
            return 0;
        }
    } else if (t->Request->Buffer) {
        // Checked before the bytes are added, so the buffer does not grow past the limit: with
        // MaxBody 1000 and 900 bytes held, a piece of 200 is refused. Returning 0 ends the
        // transfer with CURLE_WRITE_ERROR, and TooLarge lets PerformHop name the reason.
        if (t->Request->MaxBody > 0 && t->Request->Buffer->size() + n > t->Request->MaxBody) {
            t->TooLarge = true;
            return 0;
        }
        t->Request->Buffer->append(AData, n);
    }
    return size_t(n);
}

int ProgressCallback(void *AUser, curl_off_t ADownTotal, curl_off_t ADownNow, curl_off_t AUpTotal,
                     curl_off_t AUpNow)
{
    auto *t = static_cast<TTransfer *>(AUser);
    // libcurl calls this regularly, also while no data moves, which is what makes a break-off or a
    // time-out work on a silent connection. A non-zero answer ends the transfer with
    // CURLE_ABORTED_BY_CALLBACK; the flag set beforehand says why.
    if ((tBreakOff && tBreakOff->load()) || (tStopWhen && (*tStopWhen)())) {
        t->BrokenOff = true;
        return 1;
    }
    // Both directions are summed, so a long upload counts as activity although nothing comes down
    // yet. Only a change of the sum restarts the silence clock.
    const curl_off_t now = ADownNow + AUpNow;
    if (now != t->LastNow) {
        t->LastNow = now;
        t->SinceData.restart();
    } else if (t->SinceData.elapsed() > gReadTimeout.load()) {
        t->TimedOut = true;
        return 1;
    }
    // The whole exchange has its deadline however the data trickles; a file
    // moved at a fair rate earns its time.
    qint64 allowed = gDeadline.load();
    // For example, 64 MiB moved at the default deadline allow 120000 + 67108864 * 1000 / 65536 =
    // 1144000 ms. Multiplying before dividing keeps parts of a second: 32 KiB earn 500 ms.
    if (IsStreamed(*t->Request))
        allowed += (t->MovedBefore + qint64(now)) * 1000 / StreamBytesPerSecond;
    if (t->Whole.elapsed() > allowed) {
        t->DeadlinePassed = true;
        return 1;
    }
    if (t->Request->UseProgress) {
        // The total is 0 while the length of the reply is unknown; the window then keeps its last
        // state, but the user's cancel is still asked for below.
        if (ADownTotal > 0) {
            // The window counts in int: big transfers in kilobytes.
            const curl_off_t scale = ADownTotal > 0x7FFFFFFF ? 1024 : 1;
            TProgress::SetProgress(t->Request->ProgressStatus, int(ADownNow / scale),
                                   int(ADownTotal / scale));
        }
        // A cancel has its own flag because it is no error: PerformHop answers false for it
        // instead of raising.
        if (!TProgress::Ping()) {
            t->Cancelled = true;
            return 1;
        }
    }
    Q_UNUSED(AUpTotal);
    return 0;
}

QString HostOf(const QString &AURL)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://([^/?#]*)"));
    const auto m = re.match(AURL);
    return m.hasMatch() ? m.captured(1) : AURL;
}

// An address as an error message names it: without its query, which may
// carry an account's key.
QString ShownURL(const QString &AURL)
{
    // An address that QUrl does not accept, or one without a scheme, is simply cut at its first
    // question mark.
    const QUrl url(AURL);
    if (!url.isValid() || url.scheme().isEmpty())
        return AURL.section(u'?', 0, 0);
    return url.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo | QUrl::RemoveFragment);
}

// Whether a redirect from AFrom to ATo is followed under the rule. Never to
// another scheme than http or https, never down from https to http; to the
// same scheme, host and port (the request's own origin); elsewhere, up from
// http to https included, only a plain GET of a download (wrDownload). Both
// addresses are read as the request reads them.
bool RedirectFollowed(TWebRedirects ARule, const QString &AFrom, const QString &ATo,
                      bool APlainGet)
{
    // An address whose origin cannot be read is not followed under any rule, since there is
    // nothing to compare.
    TWebOrigin from, to;
    if (ARule == wrNone || !ReadWebOrigin(AFrom, from) || !ReadWebOrigin(ATo, to))
        return false;
    if ((to.Scheme != u"http" && to.Scheme != u"https") ||
        (from.Scheme == u"https" && to.Scheme == u"http"))
        return false;
    if (from == to)
        return true;
    return ARule == wrDownload && APlainGet;
}

struct TCurlUrlDeleter {
    void operator()(CURLU *u) const { curl_url_cleanup(u); }
};

// One part of an address read by libcurl; empty when it has none.
QString CurlUrlPart(CURLU *AUrl, CURLUPart APart, unsigned AFlags)
{
    char *part = nullptr;
    // libcurl allocates the string, so it has to be copied and then released with curl_free, not
    // with delete or free.
    if (curl_url_get(AUrl, APart, &part, AFlags) != CURLUE_OK || !part)
        return {};
    const QString result = QString::fromUtf8(part);
    curl_free(part);
    return result;
}

// The response text in the charset of its content type, else UTF-8.
QString DecodeResponse(const QByteArray &ABytes, const char *AContentType)
{
    QString charset;
    if (AContentType) {
        // Finds the name with or without quotes and spaces: both charset=UTF-8 and charset =
        // "UTF-8" give utf-8 after lowering. The name ends at a quote, a semicolon or white space.
        static const QRegularExpression re(QStringLiteral("charset\\s*=\\s*\"?([^\";\\s]+)"),
                                           QRegularExpression::CaseInsensitiveOption);
        const auto m = re.match(QString::fromLatin1(AContentType));
        if (m.hasMatch())
            charset = m.captured(1).toLower();
    }
    // This charset is decoded apart because the names QStringDecoder knows beyond the Unicode ones
    // and Latin-1 depend on how Qt was built.
    if (charset == u"windows-1251" || charset == u"cp1251")
        return DecodeWindows1251(ABytes);
    if (!charset.isEmpty() && charset != u"utf-8" && charset != u"utf8") {
        QStringDecoder decoder(charset.toLatin1().constData());
        // An unknown charset name falls through to UTF-8, so the caller gets a text rather than an
        // error.
        if (decoder.isValid())
            return decoder.decode(ABytes);
    }
    QStringDecoder utf8(QStringConverter::Utf8);
    return utf8.decode(ABytes);
}

// These deleters let PerformHop raise from any point after the handles are made without leaking
// them.
struct TCurlDeleter {
    void operator()(CURL *c) const { curl_easy_cleanup(c); }
};
struct TSListDeleter {
    void operator()(curl_slist *l) const { curl_slist_free_all(l); }
};
struct TMimeDeleter {
    void operator()(curl_mime *m) const { curl_mime_free(m); }
};

// The flags are asked before the code, because they record that a callback on this side ended the
// transfer, whichever code libcurl chose to report for it.
TWebErrorKind WebErrorKindOf(CURLcode ACode, const TTransfer &ATransfer)
{
    if (ATransfer.WriteFailed || ATransfer.ReadFailed || ATransfer.TooLarge ||
        ATransfer.BrokenOff)
        return wekAborted;
    switch (ACode) {
    case CURLE_COULDNT_CONNECT:
        return wekRefused;
    case CURLE_OPERATION_TIMEDOUT:
        return wekTimedOut;
    case CURLE_ABORTED_BY_CALLBACK:
    case CURLE_WRITE_ERROR:
    case CURLE_READ_ERROR:
        return wekAborted;
    // The connection was made but broke before the reply was complete, which a caller deciding on
    // a retry can tell from a refused connection.
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE:
        return wekClosed;
    default:
        return wekOther;
    }
}

// What one hop of an exchange ended with.
struct THop {
    long Status = 0;
    QString RedirectURL; // the absolute address a 3xx reply points to
    QByteArray ContentType;
};

// Sends the request once, following no redirect; false when the user
// cancelled. Raises as Perform does.
bool PerformHop(const TRequest &ARequest, TTransfer &ATransfer, THop &AHop)
{
    // Each hop gets a fresh handle, so no option, header or credential of the hop before can
    // linger.
    std::unique_ptr<CURL, TCurlDeleter> curl(curl_easy_init());
    if (!curl)
        throw EWebError(FormatLocalizedString(sWebTransferError,
                                              {ARequest.URL, QStringLiteral("curl_easy_init")}));
    CURL *c = curl.get();
    const QByteArray url = ARequest.URL.toUtf8();
    // Starts empty, so that an empty first character later means libcurl left no text of its own
    // and curl_easy_strerror must serve.
    char errorText[CURL_ERROR_SIZE] = {};
    ATransfer.Request = &ARequest;
    // The silence clock, counters and reply state start anew for the hop, while Whole and
    // MovedBefore run on, so redirects cannot stretch the deadline. The stop flags need no reset:
    // each of them ends the exchange.
    ATransfer.SinceData.start();
    ATransfer.LastNow = 0;
    ATransfer.Status = 0;
    ATransfer.ErrorBody.clear();

    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorText);
    // Keeps libcurl from using signals for its time-outs, which would affect the whole process
    // when requests run in several threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // Redirects are followed here, hop by hop, by the rule of the request.
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    // Sets the lowest version accepted; a later one may still be negotiated.
    curl_easy_setopt(c, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2));
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    // The value 2 demands that the certificate names the host; the check of the certificate chain
    // above does not cover that.
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(c, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, long(gReadTimeout.load()));
    QByteArray caFile;
    {
        // The lock is held just for the copy, so a long transfer does not block other threads or a
        // change of the file.
        QMutexLocker lock(&gCAFileLock);
        caFile = gCAFile.toLocal8Bit();
    }
    if (!caFile.isEmpty())
        curl_easy_setopt(c, CURLOPT_CAINFO, caFile.constData());
    const QByteArray userName = ARequest.Credentials.UserName.toUtf8();
    const QByteArray password = ARequest.Credentials.Password.toUtf8();
    // With Basic as the only method libcurl sends the account with the first request, without
    // waiting for a 401. An empty user name means no account, and a password alone is not sent.
    if (!userName.isEmpty()) {
        curl_easy_setopt(c, CURLOPT_HTTPAUTH, long(CURLAUTH_BASIC));
        curl_easy_setopt(c, CURLOPT_USERNAME, userName.constData());
        curl_easy_setopt(c, CURLOPT_PASSWORD, password.constData());
    }
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &WriteCallback);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &ATransfer);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &ProgressCallback);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &ATransfer);
    // Progress reports are off by default in libcurl. Without this line ProgressCallback would not
    // run, and the silence limit, the deadline, break-offs and cancelling would all stop working.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);

    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &HeaderCallback);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &ATransfer);

    curl_slist *list = nullptr;
    if (ARequest.HasBody && !ARequest.ContentType.isEmpty()) {
        QByteArray contentType = ARequest.ContentType.toUtf8();
        // "text/xml" becomes "text/xml; charset=utf-8", matching the UTF-8 bytes BodyRequest
        // makes. A charset the caller named, in any letter case, is left alone.
        if (!contentType.toLower().contains("charset="))
            contentType += "; charset=utf-8";
        const QByteArray typeHeader = QByteArray("Content-Type: ") + contentType;
        list = curl_slist_append(list, typeHeader.constData());
        list = curl_slist_append(list, "Accept-Charset: utf-8");
    }
    for (const QByteArray &line : ARequest.Headers)
        list = curl_slist_append(list, line.constData());
    // A body of known size goes without "Expect: 100-continue".
    if (ARequest.Upload || !ARequest.PartFile.isEmpty())
        list = curl_slist_append(list, "Expect:");
    // libcurl keeps only a pointer to the list, so it must live until the transfer has ended.
    std::unique_ptr<curl_slist, TSListDeleter> headers(list);
    if (list)
        curl_easy_setopt(c, CURLOPT_HTTPHEADER, list);
    std::unique_ptr<curl_mime, TMimeDeleter> mime;
    if (!ARequest.PartFile.isEmpty()) {
        mime.reset(curl_mime_init(c));
        curl_mimepart *part = curl_mime_addpart(mime.get());
        const QByteArray name = ARequest.PartName.toUtf8();
        const QByteArray file = QFile::encodeName(ARequest.PartFile);
        const QByteArray type = ARequest.PartType.toUtf8();
        curl_mime_name(part, name.constData());
        // Tested before the transfer starts, so a missing file or a directory raises without a
        // connection being made.
        if (!QFileInfo(ARequest.PartFile).isFile() ||
            curl_mime_filedata(part, file.constData()) != CURLE_OK)
            throw EWebError(FormatLocalizedString(sWebTransferError,
                                                  {ARequest.URL, ARequest.PartFile}),
                            wekAborted);
        if (!type.isEmpty())
            curl_mime_type(part, type.constData());
        curl_easy_setopt(c, CURLOPT_MIMEPOST, mime.get());
    } else if (ARequest.Upload) {
        // Needed on each hop: a redirect that repeats the upload would otherwise continue from the
        // end the previous hop left the stream at.
        ARequest.Upload->seek(0);
        curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(c, CURLOPT_READFUNCTION, &ReadCallback);
        curl_easy_setopt(c, CURLOPT_READDATA, &ATransfer);
        curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, curl_off_t(ARequest.Upload->size()));
    } else if (ARequest.HasBody) {
        curl_easy_setopt(c, CURLOPT_POST, 1L);
        // The size is given explicitly because the body may hold zero bytes, at which libcurl
        // would otherwise stop. The bytes are not copied by libcurl, so ARequest.Body must stay
        // unchanged until the transfer ends.
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(ARequest.Body.size()));
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, ARequest.Body.constData());
    }
    // The options above already imply GET, POST and the PUT of a stream. The other cases need
    // their name set: a PUT or PATCH with a text body is built as a POST and only renamed here,
    // and DELETE is built as a GET.
    if (ARequest.Method != "GET" && ARequest.Method != "POST" &&
        !(ARequest.Method == "PUT" && ARequest.Upload))
        curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, ARequest.Method.constData());

    const CURLcode rc = curl_easy_perform(c);
    curl_off_t down = 0, up = 0;
    curl_easy_getinfo(c, CURLINFO_SIZE_DOWNLOAD_T, &down);
    curl_easy_getinfo(c, CURLINFO_SIZE_UPLOAD_T, &up);
    // Added before the checks below, so the count is complete for the next hop.
    ATransfer.MovedBefore += qint64(down + up);
    // The flags come before rc, because for a stop made in ProgressCallback rc only says that a
    // callback aborted. The limits are shown in seconds: 25000 gives 25 and 1500 gives 1.5.
    if (ATransfer.Cancelled)
        return false;
    if (ATransfer.DeadlinePassed)
        throw EWebError(FormatLocalizedString(sWebDeadline,
                                              {HostOf(ARequest.URL),
                                               QString::number(gDeadline.load() / 1000.0)}),
                        wekTimedOut);
    if (ATransfer.TimedOut || rc == CURLE_OPERATION_TIMEDOUT)
        throw EWebError(FormatLocalizedString(sWebTimeout,
                                              {HostOf(ARequest.URL),
                                               QString::number(gReadTimeout.load() / 1000.0)}),
                        wekTimedOut);
    if (ATransfer.BrokenOff)
        throw EWebError(FormatLocalizedString(sWebBrokenOff, {ShownURL(ARequest.URL)}),
                        wekAborted);
    if (rc != CURLE_OK) {
        // The first reason that applies is used: the length limit, then libcurl's detailed text,
        // then the general text of the code.
        const QString detail = ATransfer.TooLarge ? QStringLiteral("reply too long")
                               : errorText[0]     ? QString::fromUtf8(errorText)
                                                  : QString::fromUtf8(curl_easy_strerror(rc));
        throw EWebError(FormatLocalizedString(sWebTransferError, {ARequest.URL, detail}),
                        WebErrorKindOf(rc, ATransfer));
    }
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &AHop.Status);
    const char *redirect = nullptr;
    // libcurl works out the absolute address even though it does not follow it. This string and
    // the content type belong to the handle, so they are copied before it is destroyed.
    curl_easy_getinfo(c, CURLINFO_REDIRECT_URL, &redirect);
    AHop.RedirectURL = redirect ? QString::fromUtf8(redirect) : QString();
    const char *type = nullptr;
    curl_easy_getinfo(c, CURLINFO_CONTENT_TYPE, &type);
    AHop.ContentType = type ? QByteArray(type) : QByteArray();
    return true;
}

// Performs the request, following its redirects by the rule; false when the
// user cancelled. AContentType gets the reply's content type for decoding,
// AStatus its status.
bool Perform(const TRequest &ARequest, QByteArray *AContentType = nullptr,
             long *AStatus = nullptr)
{
    // A cancel made before the request starts sends nothing.
    if (ARequest.UseProgress && !TProgress::Ping())
        return false;
    // A line break inside a line would end that header early and let the rest be read as a further
    // header or as the body.
    for (const QByteArray &line : ARequest.Headers) {
        if (line.contains('\r') || line.contains('\n'))
            throw EWebError(FormatLocalizedString(sWebTransferError,
                                                  {ARequest.URL, QStringLiteral("bad header line")}));
    }
    TWeb::InitCurl();
    const TWebRedirects rule = ARequest.NoRedirects ? wrNone : tRedirects;
    TTransfer transfer;
    transfer.Whole.start();
    // Works on a copy, because redirects rewrite the address, method, body and headers; ARequest
    // keeps the address the caller gave.
    TRequest request = ARequest;
    THop hop;
    for (int hops = 0;; ++hops) {
        hop = THop();
        if (!PerformHop(request, transfer, hop))
            return false;
        // A 3xx reply without an address to go to, such as 304, ends the exchange as a normal
        // reply with an empty body.
        if (hop.Status < 300 || hop.Status >= 400 || hop.RedirectURL.isEmpty())
            break;
        // Judged anew for each hop, since a 303 may have turned a POST into a GET. Extra header
        // lines do not make a GET less plain; the sensitive ones are removed below when the host
        // changes.
        const bool plainGet = request.Method == "GET" && !request.HasBody && !request.Upload &&
                              request.PartFile.isEmpty() && request.Credentials.UserName.isEmpty();
        if (!RedirectFollowed(rule, request.URL, hop.RedirectURL, plainGet))
            throw EWebError(FormatLocalizedString(sWebRedirect,
                                                  {ShownURL(request.URL), ShownURL(hop.RedirectURL),
                                                   QString::number(hop.Status)}),
                            wekRedirect, int(hop.Status));
        if (hops + 1 >= MaxRedirects)
            throw EWebError(FormatLocalizedString(sWebTooManyRedirects, {ShownURL(ARequest.URL)}),
                            wekRedirect, int(hop.Status));
        TWebOrigin from, to;
        ReadWebOrigin(request.URL, from);
        ReadWebOrigin(hop.RedirectURL, to);
        // Both addresses were already read successfully in RedirectFollowed, so the origins are
        // filled here.
        if (from.Host != to.Host) {
            // Nothing of the account goes to another host.
            request.Credentials = TWebCredentials();
            request.Headers.removeIf([](const QByteArray &ALine) {
                // Compares the name before the colon without regard to case or surrounding spaces,
                // so "Cookie : a=b" is removed too.
                const QByteArray name = ALine.left(ALine.indexOf(':')).trimmed().toLower();
                return name == "authorization" || name == "cookie";
            });
        }
        // 303 asks for the result to be fetched with GET, so everything that makes up a body goes.
        // Other redirects, 301 and 302 included, repeat the request with its method and body.
        if (hop.Status == 303 && request.Method != "GET") {
            request.Method = "GET";
            request.HasBody = false;
            request.Body.clear();
            request.ContentType.clear();
            request.Upload = nullptr;
            request.PartFile.clear();
        }
        request.URL = hop.RedirectURL;
        if (request.Buffer && !request.WholeErrorBody)
            request.Buffer->clear();
    }
    if (AStatus)
        *AStatus = hop.Status;
    // With WholeErrorBody the error text is already in the caller's buffer and the caller judges
    // AStatus, so nothing is raised.
    if (hop.Status >= 400 && !ARequest.WholeErrorBody) {
        EWebError error(
            FormatLocalizedString(sWebStatusError, {ARequest.URL, QString::number(hop.Status)}),
            wekHTTPStatus, int(hop.Status));
        error.SetReplyBody(transfer.ErrorBody);
        throw error;
    }
    if (AContentType)
        *AContentType = hop.ContentType;
    // Catches a cancel made after the last progress report. The answer is then false although the
    // reply has been delivered.
    if (ARequest.UseProgress && !TProgress::Ping())
        return false;
    return true;
}

bool PerformText(const TRequest &ARequest, QString &AResponse)
{
    // The reply is gathered here and decoded only after success, so AResponse keeps its old value
    // when the user cancels or the request raises.
    QByteArray body;
    TRequest request = ARequest;
    request.Buffer = &body;
    QByteArray contentType;
    if (!Perform(request, &contentType))
        return false;
    AResponse = DecodeResponse(body, contentType.isEmpty() ? nullptr : contentType.constData());
    return true;
}

TRequest BodyRequest(const QByteArray &AMethod, const QString &AURL,
                     const QString &AContentType, const QString &AContent,
                     const QStringList &AHeaders = {})
{
    TRequest r;
    r.URL = AURL;
    r.Method = AMethod;
    // Set even for empty content, so the request then goes out with a body of length 0 rather than
    // with none.
    r.HasBody = true;
    r.ContentType = AContentType;
    r.Body = AContent.toUtf8();
    for (const QString &line : AHeaders)
        r.Headers.append(line.toUtf8());
    return r;
}

TRequest PostRequest(const QString &AURL, const QString &AContentType, const QString &AContent)
{
    return BodyRequest("POST", AURL, AContentType, AContent);
}

TRequest HeadersRequest(const QByteArray &AMethod, const QString &AURL,
                        const QStringList &AHeaders)
{
    TRequest r;
    r.URL = AURL;
    r.Method = AMethod;
    for (const QString &line : AHeaders)
        r.Headers.append(line.toUtf8());
    return r;
}

} // namespace

bool TWeb::Get(const QString &AURL)
{
    TRequest r;
    r.URL = AURL;
    return Perform(r);
}

bool TWeb::Get(const QString &AURL, QString &AResponse)
{
    TRequest r;
    r.URL = AURL;
    return PerformText(r, AResponse);
}

bool TWeb::Get(const QString &AURL, QIODevice &AResponse, bool AUseProgress,
               const QString &AProgressStatus)
{
    TRequest r;
    r.URL = AURL;
    r.Stream = &AResponse;
    r.UseProgress = AUseProgress;
    r.ProgressStatus = AProgressStatus;
    const bool done = Perform(r);
    // Also done after a cancel, when the stream may hold the part of the reply received so far.
    AResponse.seek(0);
    return done;
}

bool TWeb::Post(const QString &AURL, const QString &AContentType, const QString &AContent)
{
    return Perform(PostRequest(AURL, AContentType, AContent));
}

bool TWeb::Post(const QString &AURL, const QString &AContentType, const QString &AContent,
                QString &AResponse)
{
    return PerformText(PostRequest(AURL, AContentType, AContent), AResponse);
}

bool TWeb::Post(const QString &AURL, const QString &AContentType, const QString &AContent,
                QString &AResponse, const QStringList &AHeaders)
{
    return PerformText(BodyRequest("POST", AURL, AContentType, AContent, AHeaders), AResponse);
}

bool TWeb::Get(const QString &AURL, QString &AResponse, const QStringList &AHeaders)
{
    return PerformText(HeadersRequest("GET", AURL, AHeaders), AResponse);
}

bool TWeb::Get(const QString &AURL, QIODevice &AResponse, const QStringList &AHeaders)
{
    TRequest r = HeadersRequest("GET", AURL, AHeaders);
    r.Stream = &AResponse;
    const bool done = Perform(r);
    AResponse.seek(0);
    return done;
}

bool TWeb::Put(const QString &AURL, QIODevice &AContent, QString &AResponse,
               const QStringList &AHeaders)
{
    TRequest r = HeadersRequest("PUT", AURL, AHeaders);
    // HasBody stays false, so no content type is added; a caller that needs one passes it among
    // AHeaders.
    r.Upload = &AContent;
    return PerformText(r, AResponse);
}

bool TWeb::Put(const QString &AURL, const QString &AContentType, const QString &AContent,
               QString &AResponse, const QStringList &AHeaders)
{
    return PerformText(BodyRequest("PUT", AURL, AContentType, AContent, AHeaders), AResponse);
}

bool TWeb::Patch(const QString &AURL, const QString &AContentType, const QString &AContent,
                 QString &AResponse, const QStringList &AHeaders)
{
    return PerformText(BodyRequest("PATCH", AURL, AContentType, AContent, AHeaders), AResponse);
}

bool TWeb::Delete(const QString &AURL, QString &AResponse, const QStringList &AHeaders)
{
    return PerformText(HeadersRequest("DELETE", AURL, AHeaders), AResponse);
}

bool TWeb::PostFile(const QString &AURL, const QString &APartName, const QString &AFileName,
                    const QString &APartType, QByteArray &AResponse)
{
    TRequest r;
    r.URL = AURL;
    r.Method = "POST";
    r.PartName = APartName;
    r.PartFile = AFileName;
    r.PartType = APartType;
    // WriteCallback only appends, so bytes from an earlier call would otherwise stay in front of
    // the reply. HasBody is left false because libcurl writes the multipart content type with its
    // boundary itself.
    AResponse.clear();
    r.Buffer = &AResponse;
    return Perform(r);
}

void TWeb::Exchange(const QString &AURL, const QString &AContentType, const QByteArray &AContent,
                    const QStringList &AHeaders, const TWebCredentials &ACredentials,
                    qint64 AMaxBody, TWebReply &AReply)
{
    // The content type alone chooses the method: with an empty one AContent is not sent, and with
    // one set even empty content goes as a POST.
    TRequest r = HeadersRequest(AContentType.isEmpty() ? "GET" : "POST", AURL, AHeaders);
    if (!AContentType.isEmpty()) {
        r.HasBody = true;
        r.ContentType = AContentType;
        r.Body = AContent;
    }
    r.WholeErrorBody = true;
    r.NoRedirects = true;
    r.MaxBody = AMaxBody;
    r.Credentials = ACredentials;
    // Emptied before Buffer points into it. When Perform raises, StatusCode is still 0, which
    // tells the reply apart from a finished one.
    AReply = TWebReply();
    r.Buffer = &AReply.Body;
    long status = 0;
    // The result needs no check: false comes only from a cancel in the progress window, which this
    // request does not use.
    Perform(r, &AReply.ContentType, &status);
    AReply.StatusCode = int(status);
}

QString TWebOrigin::Text() const
{
    return Scheme + QStringLiteral("://") + Host + u':' + QString::number(Port);
}

bool ReadWebOrigin(const QString &AURL, TWebOrigin &AOrigin)
{
    AOrigin = TWebOrigin();
    TWeb::InitCurl();
    std::unique_ptr<CURLU, TCurlUrlDeleter> url(curl_url());
    if (!url)
        return false;
    // The bytes and the flags a request's handle reads its address with.
    const QByteArray bytes = AURL.toUtf8();
    // Guessing lets "host/a" be read as http. Schemes libcurl cannot transfer are accepted at this
    // point, so RedirectFollowed sees them by name and turns them down.
    if (curl_url_set(url.get(), CURLUPART_URL, bytes.constData(),
                     CURLU_GUESS_SCHEME | CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return false;
    AOrigin.Scheme = CurlUrlPart(url.get(), CURLUPART_SCHEME, 0).toLower();
    AOrigin.Host = CurlUrlPart(url.get(), CURLUPART_HOST, 0).toLower();
    bool isNumber = false;
    // CURLU_DEFAULT_PORT supplies 443 for https and 80 for http when the address names no port. A
    // scheme without a known default gives an empty text, and the address then counts as
    // unreadable.
    AOrigin.Port = CurlUrlPart(url.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT).toInt(&isNumber);
    if (AOrigin.Scheme.isEmpty() || AOrigin.Host.isEmpty() || !isNumber) {
        // On failure the caller gets an empty origin, not one filled in part.
        AOrigin = TWebOrigin();
        return false;
    }
    return true;
}

void TWeb::InitCurl()
{
    // C++ runs the initialiser of a static local once and makes other threads wait for it, so
    // concurrent first requests are covered. InitOpenSSL goes first because curl_global_init may
    // set OpenSSL up itself, and the first set-up decides about the exit handler.
    static const bool done = [] {
        InitOpenSSL();
        curl_global_init(CURL_GLOBAL_DEFAULT);
        return true;
    }();
    Q_UNUSED(done);
}

bool TWeb::IsOnline()
{
    return ComputerIsOnline();
}

int TWeb::ReadTimeout()
{
    return gReadTimeout.load();
}

void TWeb::SetReadTimeout(int AMSecs)
{
    // Zero or a negative value brings back the default, so the limit cannot be switched off.
    gReadTimeout.store(AMSecs > 0 ? AMSecs : 25000);
}

int TWeb::Deadline()
{
    return gDeadline.load();
}

void TWeb::SetDeadline(int AMSecs)
{
    // Treated like the read time-out: SetDeadline(0) restores 120000 ms.
    gDeadline.store(AMSecs > 0 ? AMSecs : 120000);
}

void TWeb::SetTrustedCAFile(const QString &AFileName)
{
    QMutexLocker lock(&gCAFileLock);
    // Takes effect from the next hop that starts; a running transfer keeps the file it was given.
    gCAFile = AFileName;
}

QString TWeb::TrustedCAFile()
{
    QMutexLocker lock(&gCAFileLock);
    return gCAFile;
}

// Remembering the earlier rule lets scopes nest. They must end in reverse order and on the thread
// that made them, since tRedirects is that thread's own.
TWebRedirectScope::TWebRedirectScope(TWebRedirects ARule) : FPrevious(tRedirects)
{
    tRedirects = ARule;
}

TWebRedirectScope::~TWebRedirectScope()
{
    tRedirects = FPrevious;
}

// Keeps the address of AFlag, not its value, so the flag must outlive the scope. An inner scope
// replaces the outer flag until it ends; the two are not combined.
TWebBreakOffScope::TWebBreakOffScope(const std::atomic<bool> &AFlag) : FPrevious(tBreakOff)
{
    tBreakOff = &AFlag;
}

TWebBreakOffScope::~TWebBreakOffScope()
{
    tBreakOff = FPrevious;
}

// The scope owns the function and publishes a pointer to its member, which is why it cannot be
// copied. AStop must hold something callable, as it is called without a test, and should be quick,
// because it runs at each progress report. It works beside a TWebBreakOffScope: either one breaks
// the request off.
TWebStopScope::TWebStopScope(std::function<bool()> AStop)
    : FStop(std::move(AStop)), FPrevious(tStopWhen)
{
    tStopWhen = &FStop;
}

TWebStopScope::~TWebStopScope()
{
    tStopWhen = FPrevious;
}

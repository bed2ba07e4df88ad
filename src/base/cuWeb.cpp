/*
 * Carries out one HTTP or HTTPS request with libcurl for each call of Get or Post. These fill a
 * TRequest and pass it to Perform, or to PerformText when the reply is wanted as text. Perform
 * makes a fresh curl handle and blocks in curl_easy_perform, while the two callbacks run on the
 * same thread and note in a TTransfer what happened. Perform then turns the outcome into true,
 * false or an EWebError. Calls share just the timeout, which is atomic, and the certificate file
 * name, which a mutex guards.
 */
#include "base/cuWeb.h"

#include "base/cuCodePage.h"
#include "base/cuDateTimeObject.h"
#include "base/cuLocalization.h"
#include "base/cuProgress.h"

#include <QElapsedTimer>
#include <QIODevice>
#include <QMutex>
#include <QRegularExpression>
#include <QStringDecoder>

#include <atomic>
#include <memory>

#include <curl/curl.h>

namespace
{

constexpr TLocalizedString sWebTransferError{u"Error requesting %1: %2",
                                             u"Ошибка при обращении к %1: %2"};
constexpr TLocalizedString sWebTimeout{u"No reply from %1 within %2 s",
                                       u"Нет ответа от %1 в течение %2 с"};
constexpr TLocalizedString sWebStatusError{u"The server answered %1 with HTTP error %2",
                                           u"Сервер ответил на запрос %1 ошибкой HTTP %2"};

std::atomic<int> gReadTimeout{25000};
QMutex gCAFileLock;
QString gCAFile;

// A function-local static is initialised once even when several threads make their first request
// together; the others wait until curl_global_init has returned.
void InitCurlOnce()
{
    static const bool done = [] {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        return true;
    }();
    Q_UNUSED(done);
}

struct TRequest {
    QString URL;
    bool Post = false;
    QString ContentType;
    QByteArray Body;
    QList<QByteArray> Headers; // extra header lines
    QIODevice *Stream = nullptr; // the response goes here when set
    QByteArray *Buffer = nullptr; // or here
    bool UseProgress = false;
    QString ProgressStatus;
};

// The state the callbacks of one transfer share.
struct TTransfer {
    const TRequest *Request = nullptr;
    QElapsedTimer SinceData;
    curl_off_t LastNow = 0;
    bool TimedOut = false;
    bool Cancelled = false;
    bool WriteFailed = false;
};

// libcurl takes a return value other than the number of bytes offered as a failure and ends the
// transfer. With neither Stream nor Buffer set, the data is dropped but still reported as taken,
// so a request whose reply nobody wants succeeds.
size_t WriteCallback(char *AData, size_t ASize, size_t ACount, void *AUser)
{
    auto *t = static_cast<TTransfer *>(AUser);
    const qint64 n = qint64(ASize * ACount);
    if (t->Request->Stream) {
        if (t->Request->Stream->write(AData, n) != n) {
            t->WriteFailed = true;
            return 0;
        }
    } else if (t->Request->Buffer) {
        t->Request->Buffer->append(AData, n);
    }
    return size_t(n);
}

// libcurl calls this repeatedly, also while nothing arrives, which is what lets it notice a stall.
// The timeout covers silence and not the whole transfer: with 25,000 ms, a download that moves a
// few bytes every 20 s goes on. Returning 1 makes curl_easy_perform give up.
int ProgressCallback(void *AUser, curl_off_t ADownTotal, curl_off_t ADownNow, curl_off_t AUpTotal,
                     curl_off_t AUpNow)
{
    auto *t = static_cast<TTransfer *>(AUser);
    const curl_off_t now = ADownNow + AUpNow;
    if (now != t->LastNow) {
        t->LastNow = now;
        t->SinceData.restart();
    } else if (t->SinceData.elapsed() > gReadTimeout.load()) {
        t->TimedOut = true;
        return 1;
    }
    if (t->Request->UseProgress) {
        if (ADownTotal > 0) {
            // The window counts in int: big transfers in kilobytes.
            const curl_off_t scale = ADownTotal > 0x7FFFFFFF ? 1024 : 1;
            // A total of 3,000,000,000 bytes does not fit an int, so scale is 1024 and the window
            // gets 2,929,687; both numbers are divided, which keeps their ratio.
            TProgress::SetProgress(t->Request->ProgressStatus, int(ADownNow / scale),
                                   int(ADownTotal / scale));
        }
        if (!TProgress::Ping()) {
            t->Cancelled = true;
            return 1;
        }
    }
    return 0;
}

QString HostOf(const QString &AURL)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://([^/?#]*)"));
    const auto m = re.match(AURL);
    return m.hasMatch() ? m.captured(1) : AURL;
}

// The response text in the charset of its content type, else UTF-8.
QString DecodeResponse(const QByteArray &ABytes, const char *AContentType)
{
    QString charset;
    if (AContentType) {
        static const QRegularExpression re(QStringLiteral("charset\\s*=\\s*\"?([^\";\\s]+)"),
                                           QRegularExpression::CaseInsensitiveOption);
        const auto m = re.match(QString::fromLatin1(AContentType));
        if (m.hasMatch())
            charset = m.captured(1).toLower();
    }
    // The name is in lower case by now: charset="Windows-1251" arrives here as windows-1251. A
    // charset that QStringDecoder does not know falls through to UTF-8 below.
    if (charset == u"windows-1251" || charset == u"cp1251")
        return DecodeWindows1251(ABytes);
    if (!charset.isEmpty() && charset != u"utf-8" && charset != u"utf8") {
        QStringDecoder decoder(charset.toLatin1().constData());
        if (decoder.isValid())
            return decoder.decode(ABytes);
    }
    QStringDecoder utf8(QStringConverter::Utf8);
    return utf8.decode(ABytes);
}

struct TCurlDeleter {
    void operator()(CURL *c) const { curl_easy_cleanup(c); }
};
struct TSListDeleter {
    void operator()(curl_slist *l) const { curl_slist_free_all(l); }
};

// Performs the request; false when the user cancelled. AContentType gets the
// reply's content type for decoding.
bool Perform(const TRequest &ARequest, QByteArray *AContentType = nullptr)
{
    if (ARequest.UseProgress && !TProgress::Ping())
        return false;
    InitCurlOnce();
    std::unique_ptr<CURL, TCurlDeleter> curl(curl_easy_init());
    if (!curl)
        throw EWebError(FormatLocalizedString(sWebTransferError,
                                              {ARequest.URL, QStringLiteral("curl_easy_init")}));
    CURL *c = curl.get();
    const QByteArray url = ARequest.URL.toUtf8();
    char errorText[CURL_ERROR_SIZE] = {};
    TTransfer transfer;
    transfer.Request = &ARequest;
    transfer.SinceData.start();

    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorText);
    // Keeps libcurl from using signals for its timeouts, which matters when transfers run in
    // several threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 20L);
    curl_easy_setopt(c, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2));
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(c, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, long(gReadTimeout.load()));
    QByteArray caFile;
    {
        // Copied under the lock, so that SetTrustedCAFile may change the name while this request
        // is running.
        QMutexLocker lock(&gCAFileLock);
        caFile = gCAFile.toLocal8Bit();
    }
    if (!caFile.isEmpty())
        curl_easy_setopt(c, CURLOPT_CAINFO, caFile.constData());
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &WriteCallback);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &ProgressCallback);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &transfer);
    // libcurl leaves progress calls off by default; without this line neither the stall timeout
    // nor cancelling would work.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);

    // Holds the header list until curl_easy_perform is over, since libcurl keeps only a pointer to
    // it.
    std::unique_ptr<curl_slist, TSListDeleter> headers;
    if (ARequest.Post) {
        QByteArray contentType = ARequest.ContentType.toUtf8();
        if (!contentType.toLower().contains("charset="))
            contentType += "; charset=utf-8";
        const QByteArray typeHeader = QByteArray("Content-Type: ") + contentType;
        curl_slist *list = curl_slist_append(nullptr, typeHeader.constData());
        list = curl_slist_append(list, "Accept-Charset: utf-8");
        for (const QByteArray &line : ARequest.Headers)
            list = curl_slist_append(list, line.constData());
        headers.reset(list);
        curl_easy_setopt(c, CURLOPT_HTTPHEADER, list);
        curl_easy_setopt(c, CURLOPT_POST, 1L);
        // libcurl does not copy the body, so ARequest.Body must stay alive and unchanged until the
        // transfer ends. The explicit length lets it contain zero bytes.
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(ARequest.Body.size()));
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, ARequest.Body.constData());
    }

    const CURLcode rc = curl_easy_perform(c);
    // An abort from ProgressCallback reaches rc as an ordinary error, so the flags are tested
    // first: cancelling has to give false, and a stall the timeout message.
    if (transfer.Cancelled)
        return false;
    if (transfer.TimedOut || rc == CURLE_OPERATION_TIMEDOUT)
        throw EWebError(FormatLocalizedString(
            sWebTimeout, {HostOf(ARequest.URL), QString::number(gReadTimeout.load() / 1000.0)}));
    if (rc != CURLE_OK) {
        const QString detail = errorText[0] ? QString::fromUtf8(errorText)
                                            : QString::fromUtf8(curl_easy_strerror(rc));
        throw EWebError(FormatLocalizedString(sWebTransferError, {ARequest.URL, detail}));
    }
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    // The status is looked at only after the body has been delivered, so the text of an error
    // reply may already be in the stream or buffer when EWebError is raised.
    if (status >= 400) {
        throw EWebError(
            FormatLocalizedString(sWebStatusError, {ARequest.URL, QString::number(status)}),
            int(status));
    }
    if (AContentType) {
        const char *type = nullptr;
        curl_easy_getinfo(c, CURLINFO_CONTENT_TYPE, &type);
        *AContentType = type ? QByteArray(type) : QByteArray();
    }
    // A cancel made at the very end still counts: the result is false although the reply is
    // complete.
    if (ARequest.UseProgress && !TProgress::Ping())
        return false;
    return true;
}

// Works on a copy of the request, so that Buffer can point to the local body, which lives just for
// this call. AResponse is assigned on success only; a cancel or an exception from Perform leaves
// it as it was.
bool PerformText(const TRequest &ARequest, QString &AResponse)
{
    QByteArray body;
    TRequest request = ARequest;
    request.Buffer = &body;
    QByteArray contentType;
    if (!Perform(request, &contentType))
        return false;
    AResponse = DecodeResponse(body, contentType.isEmpty() ? nullptr : contentType.constData());
    return true;
}

TRequest PostRequest(const QString &AURL, const QString &AContentType, const QString &AContent)
{
    TRequest r;
    r.URL = AURL;
    r.Post = true;
    r.ContentType = AContentType;
    r.Body = AContent.toUtf8();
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
    // Runs after a cancel too, when the stream may hold part of the reply; an exception from
    // Perform skips it.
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
    TRequest request = PostRequest(AURL, AContentType, AContent);
    for (const QString &line : AHeaders) {
        // A line break would end this header and start another one inside the request.
        if (line.contains(u'\r') || line.contains(u'\n'))
            throw EWebError(FormatLocalizedString(sWebTransferError,
                                                  {AURL, QStringLiteral("bad header line")}));
        request.Headers.append(line.toUtf8());
    }
    return PerformText(request, AResponse);
}

bool TWeb::IsOnline()
{
    return ComputerIsOnline();
}

int TWeb::ReadTimeout()
{
    return gReadTimeout.load();
}

// Zero or a negative value restores 25000. Running transfers use the new value from their next
// progress call, while their connect timeout stays as it was when they began.
void TWeb::SetReadTimeout(int AMSecs)
{
    gReadTimeout.store(AMSecs > 0 ? AMSecs : 25000);
}

void TWeb::SetTrustedCAFile(const QString &AFileName)
{
    QMutexLocker lock(&gCAFileLock);
    gCAFile = AFileName;
}

QString TWeb::TrustedCAFile()
{
    QMutexLocker lock(&gCAFileLock);
    return gCAFile;
}

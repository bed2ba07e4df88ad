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
    qint64 MaxBody = 0; // 0: no limit
    TWebCredentials Credentials;
};

// The state the callbacks of one transfer share.
struct TTransfer {
    const TRequest *Request = nullptr;
    QElapsedTimer SinceData;
    curl_off_t LastNow = 0;
    bool TimedOut = false;
    bool Cancelled = false;
    bool WriteFailed = false;
    bool ReadFailed = false;
    bool TooLarge = false;
    long Status = 0;          // of the last reply head seen
    QByteArray ErrorBody;     // an error reply's body, kept off the stream
};

// Notes each reply's status: an error reply's body goes to ErrorBody, never
// into the caller's stream.
size_t HeaderCallback(char *AData, size_t ASize, size_t ACount, void *AUser)
{
    auto *t = static_cast<TTransfer *>(AUser);
    const size_t n = ASize * ACount;
    const QByteArray line(AData, qsizetype(n));
    if (line.startsWith("HTTP/")) {
        const QList<QByteArray> parts = line.simplified().split(' ');
        t->Status = parts.size() > 1 ? parts[1].toLong() : 0;
        t->ErrorBody.clear();
    }
    return n;
}

size_t ReadCallback(char *AData, size_t ASize, size_t ACount, void *AUser)
{
    auto *t = static_cast<TTransfer *>(AUser);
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
    if (t->Status >= 400 && !t->Request->WholeErrorBody) {
        if (t->ErrorBody.size() < 4096)
            t->ErrorBody.append(AData, n);
    } else if (t->Request->Stream) {
        if (t->Request->Stream->write(AData, n) != n) {
            t->WriteFailed = true;
            return 0;
        }
    } else if (t->Request->Buffer) {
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
struct TMimeDeleter {
    void operator()(curl_mime *m) const { curl_mime_free(m); }
};

TWebErrorKind WebErrorKindOf(CURLcode ACode, const TTransfer &ATransfer)
{
    if (ATransfer.WriteFailed || ATransfer.ReadFailed || ATransfer.TooLarge)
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
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE:
        return wekClosed;
    default:
        return wekOther;
    }
}

// Performs the request; false when the user cancelled. AContentType gets the
// reply's content type for decoding, AStatus its status.
bool Perform(const TRequest &ARequest, QByteArray *AContentType = nullptr,
             long *AStatus = nullptr)
{
    if (ARequest.UseProgress && !TProgress::Ping())
        return false;
    for (const QByteArray &line : ARequest.Headers) {
        if (line.contains('\r') || line.contains('\n'))
            throw EWebError(FormatLocalizedString(sWebTransferError,
                                                  {ARequest.URL, QStringLiteral("bad header line")}));
    }
    TWeb::InitCurl();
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
        QMutexLocker lock(&gCAFileLock);
        caFile = gCAFile.toLocal8Bit();
    }
    if (!caFile.isEmpty())
        curl_easy_setopt(c, CURLOPT_CAINFO, caFile.constData());
    const QByteArray userName = ARequest.Credentials.UserName.toUtf8();
    const QByteArray password = ARequest.Credentials.Password.toUtf8();
    if (!userName.isEmpty()) {
        // Sent with the request itself; curl gives them to no other host a
        // redirect leads to.
        curl_easy_setopt(c, CURLOPT_HTTPAUTH, long(CURLAUTH_BASIC));
        curl_easy_setopt(c, CURLOPT_USERNAME, userName.constData());
        curl_easy_setopt(c, CURLOPT_PASSWORD, password.constData());
    }
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &WriteCallback);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &ProgressCallback);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);

    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &HeaderCallback);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &transfer);

    curl_slist *list = nullptr;
    if (ARequest.HasBody && !ARequest.ContentType.isEmpty()) {
        QByteArray contentType = ARequest.ContentType.toUtf8();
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
        if (!QFileInfo(ARequest.PartFile).isFile() ||
            curl_mime_filedata(part, file.constData()) != CURLE_OK)
            throw EWebError(FormatLocalizedString(sWebTransferError,
                                                  {ARequest.URL, ARequest.PartFile}),
                            wekAborted);
        if (!type.isEmpty())
            curl_mime_type(part, type.constData());
        curl_easy_setopt(c, CURLOPT_MIMEPOST, mime.get());
    } else if (ARequest.Upload) {
        ARequest.Upload->seek(0);
        curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(c, CURLOPT_READFUNCTION, &ReadCallback);
        curl_easy_setopt(c, CURLOPT_READDATA, &transfer);
        curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, curl_off_t(ARequest.Upload->size()));
    } else if (ARequest.HasBody) {
        curl_easy_setopt(c, CURLOPT_POST, 1L);
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(ARequest.Body.size()));
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, ARequest.Body.constData());
    }
    if (ARequest.Method != "GET" && ARequest.Method != "POST" &&
        !(ARequest.Method == "PUT" && ARequest.Upload))
        curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, ARequest.Method.constData());
    // A redirected POST stays a POST, as the other verbs stay what they are.
    curl_easy_setopt(c, CURLOPT_POSTREDIR, long(CURL_REDIR_POST_ALL));

    const CURLcode rc = curl_easy_perform(c);
    if (transfer.Cancelled)
        return false;
    if (transfer.TimedOut || rc == CURLE_OPERATION_TIMEDOUT)
        throw EWebError(FormatLocalizedString(sWebTimeout,
                                              {HostOf(ARequest.URL),
                                               QString::number(gReadTimeout.load() / 1000.0)}),
                        wekTimedOut);
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    if (rc != CURLE_OK) {
        const QString detail = transfer.TooLarge ? QStringLiteral("reply too long")
                               : errorText[0]    ? QString::fromUtf8(errorText)
                                                 : QString::fromUtf8(curl_easy_strerror(rc));
        throw EWebError(FormatLocalizedString(sWebTransferError, {ARequest.URL, detail}),
                        WebErrorKindOf(rc, transfer));
    }
    if (AStatus)
        *AStatus = status;
    if (status >= 400 && !ARequest.WholeErrorBody) {
        EWebError error(
            FormatLocalizedString(sWebStatusError, {ARequest.URL, QString::number(status)}),
            wekHTTPStatus, int(status));
        error.SetReplyBody(transfer.ErrorBody);
        throw error;
    }
    if (AContentType) {
        const char *type = nullptr;
        curl_easy_getinfo(c, CURLINFO_CONTENT_TYPE, &type);
        *AContentType = type ? QByteArray(type) : QByteArray();
    }
    if (ARequest.UseProgress && !TProgress::Ping())
        return false;
    return true;
}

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

TRequest BodyRequest(const QByteArray &AMethod, const QString &AURL,
                     const QString &AContentType, const QString &AContent,
                     const QStringList &AHeaders = {})
{
    TRequest r;
    r.URL = AURL;
    r.Method = AMethod;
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
    AResponse.clear();
    r.Buffer = &AResponse;
    return Perform(r);
}

void TWeb::Exchange(const QString &AURL, const QString &AContentType, const QByteArray &AContent,
                    const QStringList &AHeaders, const TWebCredentials &ACredentials,
                    qint64 AMaxBody, TWebReply &AReply)
{
    TRequest r = HeadersRequest(AContentType.isEmpty() ? "GET" : "POST", AURL, AHeaders);
    if (!AContentType.isEmpty()) {
        r.HasBody = true;
        r.ContentType = AContentType;
        r.Body = AContent;
    }
    r.WholeErrorBody = true;
    r.MaxBody = AMaxBody;
    r.Credentials = ACredentials;
    AReply = TWebReply();
    r.Buffer = &AReply.Body;
    long status = 0;
    Perform(r, &AReply.ContentType, &status);
    AReply.StatusCode = int(status);
}

void TWeb::InitCurl()
{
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

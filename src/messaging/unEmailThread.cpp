/*
 * Sends one letter per call to an SMTP server through libcurl. SendMessage reduces a contact to
 * one address, and SendMail checks both addresses, composes the whole letter in memory and lets
 * libcurl pull it through a read callback while a debug callback keeps the server's latest reply
 * line; both callbacks share one TEmailUpload. The result is 1 for an accepted letter and 2 for a
 * failure, whose reason is left through SetSendError. The account and the body's content type have
 * to be set on the thread before a send. The check page's address is shared by all threads and
 * guarded by a mutex.
 */
#include "messaging/unEmailThread.h"

#include "messaging/unEmailConnection.h"

#include "base/net/cuWeb.h"
#include "base/process/cuLog.h"
#include "base/values/cuTextUtils.h"

#include <QMutex>
#include <QMutexLocker>

#include <curl/curl.h>

#include <memory>

namespace
{

// Guards gCheckPageURL, since a QString must not be assigned in one thread while another copies
// it.
QMutex gCheckPageLock;
QString gCheckPageURL = QStringLiteral("https://ya.ru/");

struct TEmailCurlDeleter {
    void operator()(CURL *ACurl) const { curl_easy_cleanup(ACurl); }
};

// The state of one transfer. Position is the offset of the next byte to hand out and runs from 0
// to Data.size(); Data must not change while the transfer runs.
struct TEmailUpload {
    QByteArray Data;
    qsizetype Position = 0;
    // The server's last reply line.
    QByteArray LastReply;
};

// Hands libcurl the next piece of the letter. With 100000 bytes and a buffer of 65536 the calls
// return 65536, then 34464, then 0, which libcurl takes as the end of the upload.
size_t EmailReadCallback(char *ABuffer, size_t ASize, size_t ACount, void *AUser)
{
    auto *upload = static_cast<TEmailUpload *>(AUser);
    const qsizetype left = upload->Data.size() - upload->Position;
    const qsizetype n = qMin(left, qsizetype(ASize * ACount));
    memcpy(ABuffer, upload->Data.constData() + upload->Position, size_t(n));
    upload->Position += n;
    return size_t(n);
}

int EmailDebugCallback(CURL *, curl_infotype AType, char *AData, size_t ASize, void *AUser)
{
    // For SMTP the incoming headers are the server's reply lines. Each one replaces the last, so
    // the final line of the latest reply remains. The data has no terminating zero, hence the
    // explicit size.
    if (AType == CURLINFO_HEADER_IN) {
        auto *upload = static_cast<TEmailUpload *>(AUser);
        upload->LastReply = QByteArray(AData, qsizetype(ASize)).trimmed();
    }
    return 0;
}

} // namespace

TEmailTLS EmailTLSFromAccount(int AValue)
{
    // A plain cast would be wrong, as the enum has another order: the field's 0 is the explicit
    // mode, while the enum's 0 is etlsNoTLSSupport.
    switch (AValue) {
    case 1:
        return etlsUseImplicitTLS;
    case 2:
        return etlsUseRequireTLS;
    case 3:
        return etlsNoTLSSupport;
    default:
        return etlsUseExplicitTLS;
    }
}

TEmailThread::TEmailThread(TMessagingJournal *ALog) : TMessagingSenderThread(ALog) {}

void TEmailThread::SetAccount(const TEmailAccount &AAccount)
{
    FAccount = AAccount;
}

void TEmailThread::SetCheckPageURL(const QString &AURL)
{
    QMutexLocker lock(&gCheckPageLock);
    gCheckPageURL = AURL;
}

// Returns a copy made under the lock, so the caller can use it after another thread has set a new
// address.
QString TEmailThread::CheckPageURL()
{
    QMutexLocker lock(&gCheckPageLock);
    return gCheckPageURL;
}

void TEmailThread::GetTestSendInfo(QString &AName, QString &AContact)
{
    AName = FAccount.FromName;
    AContact = FAccount.FromEmail;
}

int TEmailThread::SendMessage(const QString &AContact, const QString &ASubject,
                              const QStringList &AFiles, const QString &ABody)
{
    const QString address = EmailContactAddress(AContact);
    if (address.size() <= 4 || !address.contains(u'@')) {
        SetSendError(address.isEmpty() ? QStringLiteral("Не указан адрес e-mail получателя")
                                       : QStringLiteral("Неверный адрес e-mail получателя \"%1\"")
                                             .arg(EscapeControlChars(address)));
        return 2;
    }
    return SendMail(address, ASubject, FAccount.TLS, AFiles, FBodyContentType, ABody);
}

int TEmailThread::SendMail(const QString &AAddress, const QString &ASubject, TEmailTLS ATLS,
                           const QStringList &AFiles, TEmailContentType ABodyType,
                           const QString &ABody)
{
    // An empty line sets this letter apart from what the journal already holds.
    if (Log() && Log()->Count() > 0)
        Log()->Add(QString());
    // For the journal line only: a user name without an at sign is shown with the host after it.
    // FAccount itself stays unchanged.
    QString line = FAccount.UserName;
    if (!line.contains(u'@'))
        line += u'@' + FAccount.Host;
    AddLogLine(EscapeControlChars(line + QStringLiteral(" -> ") + AAddress));
    // Both addresses go into SMTP commands and header lines: one that is no
    // address fails this recipient, before anything is sent.
    const QString fromAddress = FAccount.FromEmail.trimmed();
    // Returns true for a bad address, after reporting it in the run log, the journal and the send
    // error. The calls below are joined by ||, so a bad recipient is reported without looking at
    // the sender.
    const auto refused = [this](const QString &AWhose, const QString &AValue) {
        const QString problem = EmailAddressProblem(AValue);
        if (problem.isEmpty())
            return false;
        const QString text = QStringLiteral("Недопустимый адрес %1 \"%2\": %3")
                                 .arg(AWhose, EscapeControlChars(AValue), problem);
        LogWarning(QStringLiteral("Email.BadAddress ") + text);
        AddLogLine(text);
        SetSendError(text);
        return true;
    };
    if (refused(QStringLiteral("получателя"), AAddress) ||
        refused(QStringLiteral("отправителя"), fromAddress))
        return 2;

    // Declared before the curl handle so that it is destroyed after it: closing the connection
    // during clean-up can still call the debug callback, which writes here.
    TEmailUpload upload;
    try {
        TEmailLetter letter;
        letter.FromEmail = FAccount.FromEmail;
        letter.FromName = FAccount.FromName;
        letter.ToEmail = AAddress;
        letter.Subject = ASubject;
        letter.BodyType = ABodyType;
        letter.Body = ABody;
        letter.Files = AFiles;
        upload.Data = BuildEmailMessage(letter);
    } catch (const std::exception &E) {
        LogException(E);
        AddLogLine(ExceptionText(E).trimmed());
        SetSendError(ExceptionText(E).trimmed());
        return 2;
    }

    TWeb::InitCurl();
    std::unique_ptr<CURL, TEmailCurlDeleter> curl(curl_easy_init());
    if (!curl) {
        AddLogLine(QStringLiteral("curl_easy_init"));
        SetSendError(QStringLiteral("Не удалось подготовить соединение с почтовым сервером"));
        return 2;
    }
    CURL *c = curl.get();
    char errorText[CURL_ERROR_SIZE] = {};
    // A copy, so that the mode asked for by the caller takes the place of the account's own one,
    // both for the connection and for the failure text.
    TEmailAccount account = FAccount;
    account.TLS = ATLS;
    EmailCurlSetup(c, account, errorText);
    const QByteArray from = '<' + fromAddress.toUtf8() + '>';
    curl_easy_setopt(c, CURLOPT_MAIL_FROM, from.constData());
    const QByteArray to = '<' + AAddress.toUtf8() + '>';
    // libcurl copies string options but not lists, so this list must live until curl_easy_perform
    // has returned and is freed by hand after it.
    curl_slist *recipients = curl_slist_append(nullptr, to.constData());
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT, recipients);
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(c, CURLOPT_READFUNCTION, &EmailReadCallback);
    curl_easy_setopt(c, CURLOPT_READDATA, &upload);
    curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, curl_off_t(upload.Data.size()));
    curl_easy_setopt(c, CURLOPT_DEBUGFUNCTION, &EmailDebugCallback);
    curl_easy_setopt(c, CURLOPT_DEBUGDATA, &upload);
    // libcurl calls the debug function only in verbose mode; without this LastReply would stay
    // empty.
    curl_easy_setopt(c, CURLOPT_VERBOSE, 1L);

    const CURLcode code = curl_easy_perform(c);
    curl_slist_free_all(recipients);
    TEmailSessionResult result;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &result.ReplyCode);
    if (code == CURLE_OK) {
        LogInfo(QStringLiteral("Email.Status ") + QString::fromUtf8(upload.LastReply));
        AddLogLine(QString::fromUtf8(upload.LastReply));
        return 1;
    }
    result.Code = int(code);
    // libcurl does not fill the error buffer for every failure; the general text for the code
    // stands in then.
    result.CurlText = QString::fromUtf8(errorText[0] ? errorText : curl_easy_strerror(code));
    result.LastReply = upload.LastReply;
    // The journal and the task tell the user the reason in Russian; the run
    // log keeps the library's own words.
    const QString failure = EmailFailureText(result, account, AAddress);
    SetSendError(failure);
    // The server did answer in this case and in the refused recipient's below, so neither goes on
    // to check the internet connection.
    if (code == CURLE_USE_SSL_FAILED) {
        LogWarning(QStringLiteral("Email.TLSNotAvailable"));
        AddLogLine(failure);
        return 2;
    }
    // Depends on the wording libcurl puts into the error buffer, which is why CurlText has to stay
    // the library's own text and not a translated one.
    if (result.CurlText.startsWith(QStringLiteral("RCPT failed"))) {
        LogWarning(QStringLiteral("Email.FailedRecipient \"%1\" Code: %2 Text: %3")
                       .arg(AAddress, QString::number(result.ReplyCode),
                            QString::fromUtf8(upload.LastReply)));
        AddLogLine(failure);
        return 2;
    }
    QString message = result.CurlText;
    // Only a refusing reply explains the failure. A 535 is appended; a 250 left from an earlier
    // step, before the connection broke, is not.
    if (!upload.LastReply.isEmpty() && result.ReplyCode >= 400)
        message += QStringLiteral(" (") + QString::fromUtf8(upload.LastReply) + u')';
    LogError(QStringLiteral("Email: ") + message);
    AddLogLine(failure);
    CheckInternetAfterFailure();
    return 2;
}

// Both probes only write to the run log. Their exceptions are caught here so that SendMail still
// returns its 2 and the send error it has already set.
void TEmailThread::CheckInternetAfterFailure()
{
    try {
        LogInfo(QStringLiteral("Web.IsOnline ") + (TWeb::IsOnline() ? u'1' : u'0'));
    } catch (...) {
    }
    const QString page = CheckPageURL();
    if (page.isEmpty())
        return;
    try {
        TWeb::Get(page);
        LogInfo(QStringLiteral("Web.AnySiteAccess OK"));
    } catch (const std::exception &E) {
        LogErrorEx(QStringLiteral("Web.AnySiteAccess"), E);
    }
}

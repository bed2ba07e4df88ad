#include "messaging/unEmailThread.h"

#include "base/cuLog.h"
#include "base/cuTextUtils.h"
#include "base/cuWeb.h"

#include <QMutex>
#include <QMutexLocker>
#include <QUrl>

#include <curl/curl.h>

#include <memory>

namespace
{

QMutex gCheckPageLock;
QString gCheckPageURL = QStringLiteral("https://ya.ru/");

struct TEmailCurlDeleter {
    void operator()(CURL *ACurl) const { curl_easy_cleanup(ACurl); }
};

struct TEmailUpload {
    QByteArray Data;
    qsizetype Position = 0;
    // The server's last reply line.
    QByteArray LastReply;
};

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
    if (AType == CURLINFO_HEADER_IN) {
        auto *upload = static_cast<TEmailUpload *>(AUser);
        upload->LastReply = QByteArray(AData, qsizetype(ASize)).trimmed();
    }
    return 0;
}

} // namespace

TEmailTLS EmailTLSFromAccount(int AValue)
{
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
    if (address.size() <= 4 || !address.contains(u'@'))
        return 2;
    return SendMail(address, ASubject, FAccount.TLS, AFiles, FBodyContentType, ABody);
}

int TEmailThread::SendMail(const QString &AAddress, const QString &ASubject, TEmailTLS ATLS,
                           const QStringList &AFiles, TEmailContentType ABodyType,
                           const QString &ABody)
{
    if (Log() && Log()->Count() > 0)
        Log()->Add(QString());
    QString line = FAccount.UserName;
    if (!line.contains(u'@'))
        line += u'@' + FAccount.Host;
    AddLogLine(EscapeControlChars(line + QStringLiteral(" -> ") + AAddress));
    // Both addresses go into SMTP commands and header lines: one that is no
    // address fails this recipient, before anything is sent.
    const QString fromAddress = FAccount.FromEmail.trimmed();
    const auto refused = [this](const QString &AWhose, const QString &AValue) {
        const QString problem = EmailAddressProblem(AValue);
        if (problem.isEmpty())
            return false;
        const QString text = QStringLiteral("Недопустимый адрес %1 \"%2\": %3")
                                 .arg(AWhose, EscapeControlChars(AValue), problem);
        LogWarning(QStringLiteral("Email.BadAddress ") + text);
        AddLogLine(text);
        return true;
    };
    if (refused(QStringLiteral("получателя"), AAddress) ||
        refused(QStringLiteral("отправителя"), fromAddress))
        return 2;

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
        return 2;
    }

    TWeb::InitCurl();
    std::unique_ptr<CURL, TEmailCurlDeleter> curl(curl_easy_init());
    if (!curl) {
        AddLogLine(QStringLiteral("curl_easy_init"));
        return 2;
    }
    CURL *c = curl.get();
    const QByteArray url =
        (ATLS == etlsUseImplicitTLS ? QByteArray("smtps://") : QByteArray("smtp://")) +
        QUrl::toAce(FAccount.Host.trimmed()) + ':' + QByteArray::number(quint16(FAccount.Port)) +
        "/Brinmoor";
    char errorText[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    curl_easy_setopt(c, CURLOPT_USE_SSL,
                     long(ATLS == etlsNoTLSSupport ? CURLUSESSL_NONE : CURLUSESSL_ALL));
    curl_easy_setopt(c, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2));
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    const QByteArray caFile = TWeb::TrustedCAFile().toLocal8Bit();
    if (!caFile.isEmpty())
        curl_easy_setopt(c, CURLOPT_CAINFO, caFile.constData());
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, long(TWeb::ReadTimeout()));
    // A server that stops answering is given up after the read time-out.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, long(qMax(1, TWeb::ReadTimeout() / 1000)));
    const QByteArray user = FAccount.UserName.toUtf8();
    const QByteArray password = FAccount.Password.toUtf8();
    if (!user.isEmpty()) {
        curl_easy_setopt(c, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(c, CURLOPT_PASSWORD, password.constData());
    }
    const QByteArray from = '<' + fromAddress.toUtf8() + '>';
    curl_easy_setopt(c, CURLOPT_MAIL_FROM, from.constData());
    const QByteArray to = '<' + AAddress.toUtf8() + '>';
    curl_slist *recipients = curl_slist_append(nullptr, to.constData());
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT, recipients);
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(c, CURLOPT_READFUNCTION, &EmailReadCallback);
    curl_easy_setopt(c, CURLOPT_READDATA, &upload);
    curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, curl_off_t(upload.Data.size()));
    curl_easy_setopt(c, CURLOPT_DEBUGFUNCTION, &EmailDebugCallback);
    curl_easy_setopt(c, CURLOPT_DEBUGDATA, &upload);
    curl_easy_setopt(c, CURLOPT_VERBOSE, 1L);

    const CURLcode code = curl_easy_perform(c);
    curl_slist_free_all(recipients);
    long replyCode = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &replyCode);
    if (code == CURLE_OK) {
        LogInfo(QStringLiteral("Email.Status ") + QString::fromUtf8(upload.LastReply));
        AddLogLine(QString::fromUtf8(upload.LastReply));
        return 1;
    }
    const QString reason = QString::fromUtf8(errorText[0] ? errorText : curl_easy_strerror(code));
    if (code == CURLE_USE_SSL_FAILED) {
        LogWarning(QStringLiteral("Email.TLSNotAvailable"));
        AddLogLine(QStringLiteral("TLS not available"));
        return 2;
    }
    if (reason.startsWith(QStringLiteral("RCPT failed"))) {
        const QString failed = QStringLiteral("FailedRecipient \"%1\" Code: %2 Text: %3")
                                   .arg(AAddress)
                                   .arg(replyCode)
                                   .arg(QString::fromUtf8(upload.LastReply));
        LogWarning(QStringLiteral("Email.") + failed);
        AddLogLine(failed);
        return 2;
    }
    QString message = reason;
    if (!upload.LastReply.isEmpty() && replyCode >= 400)
        message += QStringLiteral(" (") + QString::fromUtf8(upload.LastReply) + u')';
    LogError(QStringLiteral("Email: ") + message);
    AddLogLine(message.trimmed());
    CheckInternetAfterFailure();
    return 2;
}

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

/*
 * Turns the settings of an e-mail account into libcurl options, tries them out in a short SMTP
 * session and puts a failure into words for the user. EmailConnectionError runs the trial: it
 * prepares a handle with EmailCurlSetup, performs the session and gathers the result code,
 * libcurl's text and the server's last reply in a TEmailSessionResult. EmailFailureText then picks
 * the Russian message from that result.
 */
#include "messaging/unEmailConnection.h"

#include "base/net/cuWeb.h"
#include "base/process/cuLog.h"

#include <QUrl>

#include <curl/curl.h>

#include <memory>

namespace
{

// Lets a unique_ptr own the handle, so that each return of EmailConnectionError releases it.
struct TEcCurlDeleter {
    void operator()(CURL *ACurl) const { curl_easy_cleanup(ACurl); }
};

// Without a write function libcurl would print the reply to standard output. The full size has to
// be returned, since a smaller number makes libcurl abort the transfer.
size_t EcDiscard(char *, size_t ASize, size_t ACount, void *)
{
    return ASize * ACount;
}

int EcDebugCallback(CURL *, curl_infotype AType, char *AData, size_t ASize, void *AUser)
{
    // Incoming header data are the server's reply lines; each overwrites the one before, so the
    // last remains. Other kinds are ignored, including what was sent, which carries the login. The
    // data has no closing zero, so its size is passed on.
    if (AType == CURLINFO_HEADER_IN)
        static_cast<TEmailSessionResult *>(AUser)->LastReply =
            QByteArray(AData, qsizetype(ASize)).trimmed();
    return 0;
}

// Narrows the port just as the address in EmailCurlSetup does, so messages and the log name the
// port really tried.
QString EcServer(const TEmailAccount &AAccount)
{
    return AAccount.Host.trimmed() + u':' + QString::number(quint16(AAccount.Port));
}

} // namespace

void EmailCurlSetup(CURL *ACurl, const TEmailAccount &AAccount, char *AErrorBuffer)
{
    // The strings are copied by libcurl as each option is set.
    const QByteArray url =
        (AAccount.TLS == etlsUseImplicitTLS ? QByteArray("smtps://") : QByteArray("smtp://")) +
        QUrl::toAce(AAccount.Host.trimmed()) + ':' + QByteArray::number(quint16(AAccount.Port)) +
        "/Brinmoor";
    curl_easy_setopt(ACurl, CURLOPT_URL, url.constData());
    curl_easy_setopt(ACurl, CURLOPT_ERRORBUFFER, AErrorBuffer);
    // Keeps libcurl from using signals for its time-outs, which does not go together with sessions
    // run in several threads.
    curl_easy_setopt(ACurl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(ACurl, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    curl_easy_setopt(ACurl, CURLOPT_USE_SSL,
                     long(AAccount.TLS == etlsNoTLSSupport ? CURLUSESSL_NONE : CURLUSESSL_ALL));
    // The options are read through variable arguments, so numbers must be passed as long; hence
    // the casts and the L endings.
    curl_easy_setopt(ACurl, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2));
    curl_easy_setopt(ACurl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(ACurl, CURLOPT_SSL_VERIFYHOST, 2L);
    // With an empty path the option is left alone and libcurl uses its built-in choice of
    // certificates.
    const QByteArray caFile = TWeb::TrustedCAFile().toLocal8Bit();
    if (!caFile.isEmpty())
        curl_easy_setopt(ACurl, CURLOPT_CAINFO, caFile.constData());
    curl_easy_setopt(ACurl, CURLOPT_CONNECTTIMEOUT_MS, long(TWeb::ReadTimeout()));
    // A server that stops answering is given up after the read time-out.
    curl_easy_setopt(ACurl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // This option takes seconds while ReadTimeout is in milliseconds: 30000 becomes 30. A value
    // under 1000 would become 0, which switches the check off, so 1 is the least.
    curl_easy_setopt(ACurl, CURLOPT_LOW_SPEED_TIME, long(qMax(1, TWeb::ReadTimeout() / 1000)));
    const QByteArray user = AAccount.UserName.toUtf8();
    const QByteArray password = AAccount.Password.toUtf8();
    // An account without a user name sets neither option, so no login is attempted.
    if (!user.isEmpty()) {
        curl_easy_setopt(ACurl, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(ACurl, CURLOPT_PASSWORD, password.constData());
    }
}

QString EmailFailureText(const TEmailSessionResult &AResult, const TEmailAccount &AAccount,
                         const QString &AAddress)
{
    const QString server = EcServer(AAccount);
    QString text;
    switch (CURLcode(AResult.Code)) {
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
        text = QStringLiteral("Неверно указан почтовый сервер \"%1\"").arg(AAccount.Host.trimmed());
        break;
    case CURLE_COULDNT_RESOLVE_HOST:
        text = QStringLiteral("Почтовый сервер \"%1\" не найден. Проверьте имя сервера и "
                              "подключение к интернету")
                   .arg(AAccount.Host.trimmed());
        break;
    case CURLE_COULDNT_CONNECT:
        text = QStringLiteral("Не удалось подключиться к почтовому серверу %1. Проверьте сервер, "
                              "порт и подключение к интернету")
                   .arg(server);
        break;
    // Both the connection time-out and the low-speed limit of EmailCurlSetup end here.
    case CURLE_OPERATION_TIMEDOUT:
        text = QStringLiteral("Почтовый сервер %1 не отвечает").arg(server);
        break;
    case CURLE_USE_SSL_FAILED:
        text = QStringLiteral("Почтовый сервер %1 не поддерживает защищенное соединение "
                              "(STARTTLS). Выберите в настройках аккаунта другую защиту "
                              "соединения")
                   .arg(server);
        break;
    case CURLE_SSL_CONNECT_ERROR:
        text = QStringLiteral("Не удалось установить защищенное соединение с почтовым сервером "
                              "%1. Возможно, для этого порта нужна другая защита соединения")
                   .arg(server);
        break;
    // The second code means that the file of trusted certificates could not be used; the user sees
    // the same text.
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
        text = QStringLiteral("Сертификат почтового сервера %1 не прошел проверку").arg(server);
        break;
    case CURLE_LOGIN_DENIED:
        text = QStringLiteral("Почтовый сервер отклонил логин или пароль");
        break;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
        text = QStringLiteral("Соединение с почтовым сервером %1 прервано").arg(server);
        break;
    case CURLE_WEIRD_SERVER_REPLY:
        text = QStringLiteral("Неожиданный ответ почтового сервера %1").arg(server);
        break;
    default:
        if (AResult.CurlText.startsWith(QLatin1String("RCPT failed")))
            text = QStringLiteral("Почтовый сервер отклонил адрес получателя \"%1\"").arg(AAddress);
        else if (AResult.CurlText.startsWith(QLatin1String("MAIL failed")))
            text = QStringLiteral("Почтовый сервер отклонил адрес отправителя \"%1\"")
                       .arg(AAccount.FromEmail.trimmed());
        else
            text = QStringLiteral("Ошибка при обращении к почтовому серверу %1: %2")
                       .arg(server, AResult.CurlText.trimmed());
        break;
    }
    // SMTP refusals have codes from 400 up. After a lower code such as 250 the last reply is no
    // reason for the failure and is left out.
    if (AResult.ReplyCode >= 400 && !AResult.LastReply.isEmpty())
        text += QStringLiteral(" (ответ сервера: ") + QString::fromUtf8(AResult.LastReply) + u')';
    return text;
}

QString EmailConnectionError(const TEmailAccount &AAccount)
{
    // Server, port and mode number are logged, but neither the user name nor the password.
    LogInfo(QStringLiteral("Email.TestConnection ") + EcServer(AAccount) + u' ' +
            QString::number(int(AAccount.TLS)));
    // The global preparation of libcurl has to come before the first handle is made.
    TWeb::InitCurl();
    std::unique_ptr<CURL, TEcCurlDeleter> curl(curl_easy_init());
    if (!curl)
        return QStringLiteral("Не удалось подготовить соединение с почтовым сервером");
    char errorText[CURL_ERROR_SIZE] = {};
    TEmailSessionResult result;
    CURL *c = curl.get();
    EmailCurlSetup(c, AAccount, errorText);
    // Nothing is sent: after the login the server is only asked to answer.
    curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, "NOOP");
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &EcDiscard);
    curl_easy_setopt(c, CURLOPT_DEBUGFUNCTION, &EcDebugCallback);
    curl_easy_setopt(c, CURLOPT_DEBUGDATA, &result);
    // libcurl calls the debug function only in verbose mode; without this LastReply would stay
    // empty.
    curl_easy_setopt(c, CURLOPT_VERBOSE, 1L);
    const CURLcode code = curl_easy_perform(c);
    // Read before the result is checked, because a failed session also has a reply code, which
    // EmailFailureText needs.
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &result.ReplyCode);
    if (code == CURLE_OK) {
        LogInfo(QStringLiteral("Email.TestConnection OK"));
        return {};
    }
    result.Code = int(code);
    // libcurl may leave the buffer empty; its general text for the code is used then.
    result.CurlText = QString::fromUtf8(errorText[0] ? errorText : curl_easy_strerror(code));
    LogWarning(QStringLiteral("Email.TestConnection ") + result.CurlText + u' ' +
               QString::fromUtf8(result.LastReply));
    return EmailFailureText(result, AAccount);
}

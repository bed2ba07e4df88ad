#pragma once
// The connection of an e-mail account to its SMTP server, shared by the
// sender thread and the account wizard: the libcurl options of an account
// (the server's address, the connection security, the certificate check,
// the time-outs, the login), the reason of a failure in Russian, and the
// test of the settings that connects, secures the connection, logs in and
// says NOOP without sending anything.
#include "messaging/unEmailThread.h"

#include <QByteArray>
#include <QString>

typedef void CURL;

// What a session with the server left behind for the message of a failure.
struct TEmailSessionResult {
    int Code = 0;            // the CURLcode
    QString CurlText;        // libcurl's own text (English), for the run log
    long ReplyCode = 0;      // the server's last reply code
    QByteArray LastReply;    // the server's last reply line
};

// Sets the account's connection options on ACurl: the address smtp:// or,
// with the implicit mode, smtps:// (the host in its ASCII form and the
// port), the security of the mode, TLS 1.2 or later with the certificate and
// host checked, the time-outs of TWeb, the login and the password.
// AErrorBuffer (CURL_ERROR_SIZE bytes) takes libcurl's text.
void EmailCurlSetup(CURL *ACurl, const TEmailAccount &AAccount, char *AErrorBuffer);

// Why a session failed, in Russian, for the user: what went wrong and what
// to look at ("Сервер не поддерживает защищенное соединение (STARTTLS) …"),
// with the server's reply when it refused something. AAddress is the
// recipient (its refusal names it).
QString EmailFailureText(const TEmailSessionResult &AResult, const TEmailAccount &AAccount,
                         const QString &AAddress = QString());

// Connects with the account's settings, secures the connection as its mode
// says, logs in and says NOOP; sends nothing. Empty when the server took
// all of it, else EmailFailureText.
QString EmailConnectionError(const TEmailAccount &AAccount);

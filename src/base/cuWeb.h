#pragma once
// One HTTP or HTTPS request per call: GET, or POST of a text body, the
// response as text (in the charset it names, else UTF-8), into a stream or
// dropped, optionally under the progress window. Every call connects anew and
// keeps no state, so calls from several threads are independent; only the main
// thread may ask for progress.
//
// HTTPS uses TLS 1.2 or later and verifies the certificate and the host name;
// redirects are followed, to http and https only. A connection failure, a
// timeout, a TLS failure or a status of 400 or above raises EWebError. The
// operations answer false only when the user cancelled in the progress window.
#include "base/cuExceptions.h"

#include <QString>
#include <QStringList>

class QIODevice;

class EWebError : public Exception
{
public:
    EWebError(const QString &AMessage, int AStatusCode = 0)
        : Exception(AMessage), FStatusCode(AStatusCode)
    {
    }
    QString ClassName() const override { return QStringLiteral("EWebError"); }
    // The HTTP status of an error reply; 0 for transfer failures.
    int StatusCode() const { return FStatusCode; }

private:
    int FStatusCode;
};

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
    // line break raises EWebError before anything is sent.
    static bool Post(const QString &AURL, const QString &AContentType, const QString &AContent,
                     QString &AResponse, const QStringList &AHeaders);

    // The operating system reports a network connection.
    static bool IsOnline();

    // How long a request waits for data at a time: 25,000 ms. Tests shorten it.
    static int ReadTimeout();
    static void SetReadTimeout(int AMSecs);
    // A certificate file trusted instead of the system's authorities (tests
    // with their own certificate); empty: the system's.
    static void SetTrustedCAFile(const QString &AFileName);
    static QString TrustedCAFile();
};

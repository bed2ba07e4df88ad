#pragma once
// The e-mail sender thread: one letter per recipient through an SMTP server
// with one account's settings, over libcurl. TLS is 1.2 or later with the
// certificate and the host name checked (the system's authorities, or the
// file TWeb::TrustedCAFile names); the explicit and the required modes need
// the server to offer STARTTLS and fail without it ("… не поддерживает
// защищенное соединение (STARTTLS) …"), the implicit mode speaks TLS from the
// start (smtps), etlsNoTLSSupport speaks none. A failed letter's reason goes
// to the journal and to SendError in Russian (unEmailConnection).
#include "messaging/unEmailMIME.h"
#include "messaging/unMessagingSenderThread.h"

// In the order of the accounts' TLS field: 0 explicit, 1 implicit, 2
// required, 3 none (EmailTLSFromAccount).
enum TEmailTLS : int {
    etlsNoTLSSupport = 0,
    etlsUseImplicitTLS = 1,
    etlsUseRequireTLS = 2,
    etlsUseExplicitTLS = 3,
};

// The accounts' TLS field (0 "Явный сертификат", 1 "Неявный сертификат", 2
// "Требуемый сертификат", 3 "Без поддержки сертификата") as a mode; another
// value is the explicit mode.
TEmailTLS EmailTLSFromAccount(int AValue);

// One account's settings, copied for a send.
struct TEmailAccount {
    QString UserName;
    QString Password;
    QString FromName;
    QString FromEmail;
    QString Host;
    int Port = 0;
    TEmailTLS TLS = etlsUseExplicitTLS;
};

class TEmailThread : public TMessagingSenderThread
{
    Q_OBJECT
public:
    explicit TEmailThread(TMessagingJournal *ALog);

    QString ClassName() const override { return QStringLiteral("TEmailThread"); }

    // The contact is cut before its first comma, else before its first
    // blank; what remains must have more than four characters and an at
    // sign, else 2 without connecting. Otherwise SendMail's result.
    int SendMessage(const QString &AContact, const QString &ASubject, const QStringList &AFiles,
                    const QString &ABody) override;
    // The sender's own name and address.
    void GetTestSendInfo(QString &AName, QString &AContact) override;
    // Composes and sends one letter: 1 when the server accepted it, else 2
    // with the reason in the journal and the run log.
    int SendMail(const QString &AAddress, const QString &ASubject, TEmailTLS ATLS,
                 const QStringList &AFiles, TEmailContentType ABodyType, const QString &ABody);

    void SetAccount(const TEmailAccount &AAccount);
    const TEmailAccount &Account() const { return FAccount; }
    TEmailContentType BodyContentType() const { return FBodyContentType; }
    void SetBodyContentType(TEmailContentType AValue) { FBodyContentType = AValue; }

    // The public page fetched after a failed send to tell a dead connection
    // from a refusing server; empty: none is fetched.
    static void SetCheckPageURL(const QString &AURL);
    static QString CheckPageURL();

protected:
    // HTML bodies take the recipient's name as text, escaped.
    QString BodyText(const QString &AText) const override
    {
        return FBodyContentType == ectPlainText ? AText : AText.toHtmlEscaped();
    }

private:
    void CheckInternetAfterFailure();

    TEmailAccount FAccount;
    TEmailContentType FBodyContentType = ectPlainText;
};

#pragma once
// Obtaining an OAuth token for Yandex.Disk. The program has no browser of its
// own: the dialog opens the service's authorisation page in the system
// browser and the user pastes the confirmation code, or the address of the
// page that shows it, back into the dialog. The code is then exchanged for
// the access token by a form POST over HTTPS.
//
//   QString token;
//   if (YandexAuthFormExecute(token))
//       edToken->setText(token);
//
// The program's client id and secret are the installation's configuration
// (given at build time: -DTELLOMAR_YANDEX_CLIENT_ID=…
// -DTELLOMAR_YANDEX_CLIENT_SECRET=…, and -DTELLOMAR_YANDEX_OAUTH_HOST=… for
// another service than the public one); without them the authorisation is
// refused.
#include "controls/widgets/baPlatform.h"

#include <QDialog>
#include <QString>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

struct TYandexOAuthSettings {
    // "https://oauth.example" (no trailing "/"); "/authorize" and "/token"
    // follow it.
    QString Host;
    QString ClientID;
    QString ClientSecret;
};
// The settings of the run, the build's configuration at first (the host:
// the service's public one when the build names none); tests set them.
TYandexOAuthSettings &YandexOAuthSettings();
inline constexpr char16_t YandexOAuthPublicHost[] = u"https://oauth.yandex.ru";

// ---- the rules, without a window

// Whether the installation may authorise: web links are allowed and the
// host, client id and secret are configured.
bool YandexAuthAvailable();
// The authorisation page: host + "/authorize" with "response_type" = "code",
// "client_id" and "device_id" (in this order).
QString YandexAuthorizeURL(const TYandexOAuthSettings &ASettings, const QString &ADeviceID);
// The device identifier of a request: the local time as "yyMMddhhmmss".
QString YandexDeviceID();
// The code in what the user pasted: the text after "verification_code?code="
// (up to a following "&" or "#") when the text holds it, else the trimmed
// text itself.
QString YandexCodeFromText(const QString &AText);
// Exchanges the code for the access token: a POST of the form fields
// "grant_type" = "authorization_code", "code", "client_id" and
// "client_secret" (in this order) to ATokenURL, which must be an https
// address (TLS 1.2 or later, certificate and host checked). Raises
// "Невозможно выполнить запрос к серверу …" on a transfer or HTTP error,
// "Нет ответа от сервиса" for a reply that is not a JSON object, and an
// error with the service's explanation for a reply without "access_token".
// The token is never written to the log.
QString YandexPostJSON(const QString &ATokenURL, const QString &ACode, const QString &AClientID,
                       const QString &AClientSecret);

// ---- the dialog

class TYandexAuthForm : public QDialog
{
    Q_OBJECT
public:
    explicit TYandexAuthForm(QWidget *AParent = nullptr);
    QLineEdit *CodeEdit() const { return FCode; }
    QPushButton *OKButton() const { return FOK; }
    // The code the user gave (set when the dialog closes with OK).
    const QString &Code() const { return FCodeText; }
    // Opens the authorisation page in the system browser; false when no
    // program took it (the address is then shown for copying).
    bool OpenAuthorizePage();

    void accept() override;

protected:
    void showEvent(QShowEvent *AEvent) override;

private:
    void UpdateOK();

    QString FURL;
    QString FCodeText;
    bool FOpened = false;
    QLabel *FAddress = nullptr;
    QLineEdit *FCode = nullptr;
    QPushButton *FOK = nullptr;
};

// The authorisation as a whole: refuses with "Автоматическая авторизация на
// сервисе Яндекс недоступна в данной конфигурации" when YandexAuthAvailable
// is false; otherwise the dialog, then the token request. True with the
// token; false when the user cancelled.
bool YandexAuthFormExecute(QString &AToken);
// Tests replace the dialog: it answers the code, or false for Cancel.
void SetYandexAuthCodeAsk(std::function<bool(const QString &AURL, QString &ACode)> AAsk);

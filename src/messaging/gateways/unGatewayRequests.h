#pragma once
// What the SMS and WhatsApp gateways and the telephony services share: the
// service addresses (configuration: the services' public hosts; tests point
// them at their stand-ins), the JSON text writers, the readers of JSON
// replies, phone digits and the masks of secrets in log lines.
#include <QJsonObject>
#include <QString>

// The addresses of the outside services, without a trailing slash.
struct TGatewayHosts {
    // The old P1SMS protocol is plain HTTP: one address for the digital
    // channel, one for the letter channel.
    QString P1SMSDigital = QStringLiteral("http://xml.p1sms.ru");
    QString P1SMSLetter = QStringLiteral("http://xml2.p1sms.ru");
    QString P1SMS2 = QStringLiteral("https://admin.p1sms.ru");
    QString SMSRU = QStringLiteral("https://sms.ru");
    QString IQSMS = QStringLiteral("https://api.iqsms.ru");
    QString Wappi = QStringLiteral("https://wappi.pro");
    QString GreenApi = QStringLiteral("https://api.green-api.com");
    QString Zadarma = QStringLiteral("https://api.zadarma.com");
    // The scheme of the VirIzorir account host ("https://" + host + "/api/v1").
    QString VirIzorirScheme = QStringLiteral("https://");
};

// The process-wide addresses; set before any sender thread starts.
TGatewayHosts &GatewayHosts();

// The service names quoted in messages and lists.
inline const QString SMSRUServiceName = QStringLiteral("SMS.RU");
inline const QString WappiServiceName = QStringLiteral("wappi.pro");

// The maker's referral ids sent with the P1SMS and SMS.RU requests.
inline const QString P1SMSReferralId = QStringLiteral("3b9d1e7c04f2a");
inline const QString SMSRUPartnerId = QStringLiteral("418396");

// "Невозможно выполнить запрос к серверу " + the address, and with two line
// breaks and a transport message.
QString CannotReachServerText(const QString &AURL);
QString CannotReachServerText(const QString &AURL, const QString &AMessage);
// "Задайте настройки интеграции с сервисом".
QString GatewaySettingsText();
// "Нет ответа от сервиса".
QString NoServiceReplyText();
// "Ошибка при обращении к сервису " + service + ": " + status.
QString ServiceErrorText(const QString &AService, const QString &AStatus);
// A reply that is not the service's answer (an error page of a proxy or of
// the web server): "Неожиданный ответ сервиса: " + its first line that is not
// blank (at most 200 characters), or "Нет ответа от сервиса" when it is
// empty.
QString UnexpectedReplyText(const QString &AReply);

// A text value of a JSON body: empty is the bare word null; otherwise in
// double quotes with the quote, the slash and the backslash escaped, the
// short escapes for backspace, tab, line feed, form feed and carriage
// return, and every other character below 0x20 as \u00XX.
QString EscapeJSONString(const QString &S);
// Keys, logins and numbers: quotes escaped, the whole in quotes.
QString QuoteJSONString(const QString &S);
// Every character that is not a decimal digit removed.
QString PhoneDigits(const QString &APhone);
// One "*" per character.
QString MaskSecret(const QString &S);
// Name and value URL-encoded (everything but letters, digits and "-._~").
QString URLEncode(const QString &S);

// The reply as a JSON object; false when it is not one.
bool ParseJSONObject(const QString &AReply, QJsonObject &AObject);
// A string value: missing or null gives the default; numbers and Booleans
// as their text.
QString GetJSONString(const QJsonObject &AObject, const QString &AName,
                      const QString &ADefault = QString());
// A JSON number as a 64-bit integer (its fraction cut off); false, leaving
// AInteger, when it lies outside the integer's range.
bool JSONNumberToInteger(double AValue, qint64 &AInteger);
// An integer value: a number, or a text holding one; otherwise (also for a
// number outside the range of a 64-bit integer) the default.
qint64 GetJSONInteger(const QJsonObject &AObject, const QString &AName, qint64 ADefault = 0);

// One JSON request: logs ALogName + ".PostJSON.Begin", sends the body as
// UTF-8 ("application/json", charset utf-8) with the header lines Accept
// AAccept and, when given, Authorization AAuthorization, as POST (APost) or
// GET; logs ALogName + ".PostJSON.End " + the reply and returns it. A failed
// request is logged and raised as CannotReachServerText(URL, message).
QString GatewayPostJSON(const QString &ALogName, const QString &AURL, const QString &ABody,
                        const QString &AAccept, const QString &AAuthorization = QString(),
                        bool APost = true);

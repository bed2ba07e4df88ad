/*
 * Sends one text through an outside gateway and turns its JSON reply into a result or an
 * exception. A send checks the keys, builds the JSON body by joining strings, passes it to
 * GatewayPostJSON and looks for the one field that shows the message was accepted. The wappi path
 * first makes another request to ask whether the number is on WhatsApp, and stops there if it is
 * not. The connectors keep nothing between calls but the keys their owner filled in; host
 * addresses come from the shared GatewayHosts().
 */
#include "unGatewayConnectors.h"

#include "base/process/cuExceptions.h"
#include "base/process/cuLog.h"
#include "unGatewayRequests.h"

#include <QJsonObject>
#include <QUrl>

namespace
{

// Leaves only the host of a configured address, so that error texts name the service without
// scheme or path.
QString DomainOf(const QString &AAddress)
{
    return QUrl(AAddress).host();
}

// The reply's "status", raising "Нет ответа от сервиса" without one.
QString ReplyStatus(const QString &AReply)
{
    QJsonObject object;
    if (!ParseJSONObject(AReply, object) || !object.contains(QStringLiteral("status")))
        throw Exception(NoServiceReplyText());
    return GetJSONString(object, QStringLiteral("status"));
}

} // namespace

// ------------------------------------------------------------------ IQSMS

void TIQSMSConnector::CheckSettings() const
{
    // FSender is not required: an empty one goes into the request as an empty quoted string.
    if (FLogin.isEmpty() || FPassword.isEmpty())
        throw Exception(GatewaySettingsText());
}

bool TIQSMSConnector::SendSMS(const TID &ATask, const QString &APhone, const QString &AText)
{
    CheckSettings();
    LogInfo(QStringLiteral("IQSMS.SendSMS"));
    const QString body = QStringLiteral("{\"messages\": [{\"phone\": ") + QuoteJSONString(PhoneDigits(APhone)) +
                         QStringLiteral(", \"sender\": ") + QuoteJSONString(FSender) +
                         QStringLiteral(", \"clientId\": ") + EscapeJSONString(ATask) +
                         QStringLiteral(", \"text\": ") + EscapeJSONString(AText) +
                         QStringLiteral("}], \"login\": ") + QuoteJSONString(FLogin) +
                         QStringLiteral(",\"password\": ") + QuoteJSONString(FPassword) + u'}';
    const QString reply = GatewayPostJSON(QStringLiteral("IQSMS"),
                                          GatewayHosts().IQSMS + QStringLiteral("/messages/v2/send.json"),
                                          body, QStringLiteral("text/javascript"));
    LogInfo(QStringLiteral("Response ") + reply);
    // Success is exactly "ok". A reply without a status has already raised in ReplyStatus and
    // another status raises below, so this method never returns false.
    const QString status = ReplyStatus(reply);
    if (status == QLatin1String("ok"))
        return true;
    throw Exception(ServiceErrorText(DomainOf(GatewayHosts().IQSMS), status));
}

// ------------------------------------------------------------------ wappi

void TWappiConnector::CheckSettings() const
{
    if (FAPIToken.isEmpty() || FProfile.isEmpty())
        throw Exception(GatewaySettingsText());
}

int TWappiConnector::CheckRecipient(const QString &APhone)
{
    LogInfo(QStringLiteral("Wappi.CheckRecipient"));
    // The final false makes this a GET, so profile and phone travel in the query and the body
    // stays empty.
    const QString reply = GatewayPostJSON(
        QStringLiteral("Wappi"),
        GatewayHosts().Wappi + QStringLiteral("/api/sync/contact/check?profile_id=") + URLEncode(FProfile) +
            QStringLiteral("&phone=") + PhoneDigits(APhone),
        QString(), QStringLiteral("application/json"), FAPIToken, false);
    QJsonObject object;
    if (!ParseJSONObject(reply, object) || !object.contains(QStringLiteral("status")))
        throw Exception(NoServiceReplyText());
    const QString status = GetJSONString(object, QStringLiteral("status"));
    if (status != QLatin1String("done"))
        throw Exception(ServiceErrorText(DomainOf(GatewayHosts().Wappi), status));
    // GetJSONString turns a JSON true into the text "true", so a Boolean and a string answer both
    // match. A missing field reads as empty and gives 3.
    return GetJSONString(object, QStringLiteral("on_whatsapp")) == QLatin1String("true") ? 0 : 3;
}

int TWappiConnector::SendSMS(const TID &, const QString &APhone, const QString &AText)
{
    LogInfo(QStringLiteral("Wappi.Send.Begin"));
    // The keys are checked before CheckRecipient, which goes straight to its request with them.
    CheckSettings();
    LogInfo(QStringLiteral("Wappi.Send.CheckRecipient"));
    if (CheckRecipient(APhone) == 3)
        return 3;
    LogInfo(QStringLiteral("Wappi.Send.Post"));
    const QString body = QStringLiteral("{\"body\": ") + EscapeJSONString(AText) +
                         QStringLiteral(", \"recipient\": ") + QuoteJSONString(PhoneDigits(APhone)) + u'}';
    const QString reply = GatewayPostJSON(
        QStringLiteral("Wappi"),
        GatewayHosts().Wappi + QStringLiteral("/api/sync/message/send?profile_id=") + URLEncode(FProfile),
        body, QStringLiteral("application/json"), FAPIToken, true);
    const QString status = ReplyStatus(reply);
    if (status != QLatin1String("done"))
        throw Exception(ServiceErrorText(DomainOf(GatewayHosts().Wappi), status));
    LogInfo(QStringLiteral("Wappi.Send.End"));
    return 1;
}

// -------------------------------------------------------------- GREEN API

void TGreenApiConnector::CheckSettings() const
{
    if (FInstance.isEmpty() || FToken.isEmpty())
        throw Exception(GatewaySettingsText());
}

int TGreenApiConnector::SendSMS(const TID &, const QString &APhone, const QString &AText)
{
    LogInfo(QStringLiteral("GreenApi.Send.Begin"));
    CheckSettings();
    const QString digits = PhoneDigits(APhone);
    LogInfo(QStringLiteral("GreenApi.Send.Post"));
    const QString body = QStringLiteral("{ \"message\": ") + EscapeJSONString(AText) +
                         QStringLiteral(", \"chatId\": ") + QuoteJSONString(digits + QStringLiteral("@c.us")) +
                         u'}';
    const QString reply = GatewayPostJSON(
        QStringLiteral("GreenApi"),
        GatewayHosts().GreenApi + QStringLiteral("/waInstance") + URLEncode(FInstance) +
            QStringLiteral("/sendMessage/") + FToken,
        body, QStringLiteral("application/json"), FToken, true);
    QJsonObject object;
    // Success is recognised by the presence of idMessage, not by a status word, so a reply without
    // it raises whatever else it holds.
    if (!ParseJSONObject(reply, object) || !object.contains(QStringLiteral("idMessage")))
        throw Exception(NoServiceReplyText());
    LogInfo(QStringLiteral("GreenApi.Send.End"));
    return 1;
}

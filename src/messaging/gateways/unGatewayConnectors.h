#pragma once
// The connectors of three message gateways, plain objects filled with their
// keys by their owner before use:
// - TIQSMSConnector: SMS through IQSMS ("СМС ДИСКОНТ");
// - TWappiConnector: WhatsApp through wappi, which first checks that the
//   recipient uses WhatsApp;
// - TGreenApiConnector: WhatsApp through GREEN API.
// Every operation checks its keys first and raises on errors.
#include "base/values/cuID.h"

#include <QString>

class TIQSMSConnector
{
public:
    QString FLogin;
    QString FPassword;
    QString FSender;

    void CheckSettings() const;
    // True once the gateway accepted the message.
    bool SendSMS(const TID &ATask, const QString &APhone, const QString &AText);
};

class TWappiConnector
{
public:
    QString FAPIToken;
    QString FProfile;

    void CheckSettings() const;
    // 0 when the number uses WhatsApp, 3 when not.
    int CheckRecipient(const QString &APhone);
    // 1 sent, 3 the recipient has no WhatsApp (nothing sent).
    int SendSMS(const TID &ATask, const QString &APhone, const QString &AText);
};

class TGreenApiConnector
{
public:
    QString FInstance;
    QString FToken;

    void CheckSettings() const;
    // 1 once the gateway accepted the message.
    int SendSMS(const TID &ATask, const QString &APhone, const QString &AText);
};

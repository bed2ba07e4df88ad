#pragma once
// The sender threads of the SMS and WhatsApp gateways. Each reads its
// settings once, when it is made (on the main thread), through the getter
// of general values it is given; the SMS channel makes the thread that the
// general value "54" names:
//
//   auto thread = CreateSMSGatewayThread(GeneralValues()->GetValues("54"), log,
//                                        [](const QString &k) { return GeneralValues()->GetValues(k); });
//
// SendMessage uses only the contact (a phone number) and the body, and
// answers 1 sent, 2 failed, 3 the recipient cannot be reached this way.
// Errors become a line of the channel's journal and status 2; nothing
// leaves the thread.
#include "messaging/unMessagingSenderThread.h"

#include <functional>
#include <memory>

class TIQSMSConnector;
class TWappiConnector;
class TGreenApiConnector;
class TVirIzorirConnector;
class TZadarmaConnector;

using TGeneralValueGetter = std::function<QString(const QString &AKey)>;

// The thread class of a value of "54"; P1SMS (old protocol) for an empty or
// unknown value.
std::unique_ptr<TMessagingSenderThread> CreateSMSGatewayThread(const QString &AService,
                                                               TMessagingJournal *ALog,
                                                               const TGeneralValueGetter &AValues);
// The general values of the open database.
TGeneralValueGetter DataBaseGeneralValues();

// The text of an SMS.RU status code, with "(код ошибки: N)".
QString SMSRUStatusText(int ACode);

// What every gateway thread shares: the empty-contact rule, the journal's
// "-> phone" line, the mapping of results and exceptions to statuses.
class TSMSGatewayThread : public TMessagingSenderThread
{
public:
    using TMessagingSenderThread::TMessagingSenderThread;

    int SendMessage(const QString &AContact, const QString &ASubject, const QStringList &AFiles,
                    const QString &ABody) override;
    void GetTestSendInfo(QString &AName, QString &AContact) override;

protected:
    // Sends one message and gives the status; raises on errors.
    virtual int SendToPhone(const QString &APhone, const QString &AText) = 0;
    // An error text of an own-request gateway: empty is success.
    int StatusOfErrorText(const QString &AError);
    // A Boolean gateway result.
    int StatusOfResult(bool ASent);
};

class TP1SMSThread : public TSMSGatewayThread
{
public:
    TP1SMSThread(TMessagingJournal *ALog, const TGeneralValueGetter &AValues);
    QString ClassName() const override { return QStringLiteral("TP1SMSThread"); }

    bool FDigital = false;
    QString FLogin;
    QString FPassword;
    QString FSenderName;

protected:
    int SendToPhone(const QString &APhone, const QString &AText) override;
};

class TP1SMS2Thread : public TSMSGatewayThread
{
public:
    TP1SMS2Thread(TMessagingJournal *ALog, const TGeneralValueGetter &AValues);
    QString ClassName() const override { return QStringLiteral("TP1SMS2Thread"); }

    bool FDigital = false;
    QString FAPIKey;
    QString FSenderName;

protected:
    int SendToPhone(const QString &APhone, const QString &AText) override;
};

class TSMSRUThread : public TSMSGatewayThread
{
public:
    TSMSRUThread(TMessagingJournal *ALog, const TGeneralValueGetter &AValues);
    QString ClassName() const override { return QStringLiteral("TSMSRUThread"); }

    QString FAPICode;

protected:
    int SendToPhone(const QString &APhone, const QString &AText) override;
};

class TIQSMSThread : public TSMSGatewayThread
{
public:
    TIQSMSThread(TMessagingJournal *ALog, const TGeneralValueGetter &AValues);
    ~TIQSMSThread() override;
    QString ClassName() const override { return QStringLiteral("TIQSMSThread"); }
    std::unique_ptr<TIQSMSConnector> FConnector;

protected:
    int SendToPhone(const QString &APhone, const QString &AText) override;
};

class TWappiThread : public TSMSGatewayThread
{
public:
    TWappiThread(TMessagingJournal *ALog, const TGeneralValueGetter &AValues);
    ~TWappiThread() override;
    QString ClassName() const override { return QStringLiteral("TWappiThread"); }
    std::unique_ptr<TWappiConnector> FConnector;

protected:
    int SendToPhone(const QString &APhone, const QString &AText) override;
};

class TGreenApiThread : public TSMSGatewayThread
{
public:
    TGreenApiThread(TMessagingJournal *ALog, const TGeneralValueGetter &AValues);
    ~TGreenApiThread() override;
    QString ClassName() const override { return QStringLiteral("TGreenApiThread"); }
    std::unique_ptr<TGreenApiConnector> FConnector;

protected:
    int SendToPhone(const QString &APhone, const QString &AText) override;
};

class TVirIzorirSMSThread : public TSMSGatewayThread
{
public:
    TVirIzorirSMSThread(TMessagingJournal *ALog, const TGeneralValueGetter &AValues);
    ~TVirIzorirSMSThread() override;
    QString ClassName() const override { return QStringLiteral("TVirIzorirSMSThread"); }
    std::unique_ptr<TVirIzorirConnector> FConnector;

protected:
    int SendToPhone(const QString &APhone, const QString &AText) override;
};

class TZadarmaSMSThread : public TSMSGatewayThread
{
public:
    TZadarmaSMSThread(TMessagingJournal *ALog, const TGeneralValueGetter &AValues);
    ~TZadarmaSMSThread() override;
    QString ClassName() const override { return QStringLiteral("TZadarmaSMSThread"); }
    std::unique_ptr<TZadarmaConnector> FConnector;

protected:
    int SendToPhone(const QString &APhone, const QString &AText) override;
};

// The gateway requests of the own-request threads; each returns an error
// text, empty on success.
QString P1SMSSendSMS(bool ADigital, const QString &ALogin, const QString &APassword,
                     const QString &ASenderName, const QString &APhone, const QString &AText);
QString P1SMS2SendSMS(bool ADigital, const QString &AAPIKey, const QString &ASenderName,
                      const QString &APhone, const QString &AText);
QString SMSRUSendSMS(const QString &AAPICode, const QString &APhone, const QString &AText);

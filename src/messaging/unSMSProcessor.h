#pragma once
// The SMS and WhatsApp channel's processor: SMS tasks and rules on the
// messaging core, each send through the gateway the general value "54"
// names (P1SMS for an empty or unknown value). A gateway whose settings are
// missing pauses every running task at its first tick.
//
//   RegisterMessagingProcessors();      // once, at start
//   SMSProcessor()->CheckParams();      // "" when the gateway can send
#include "messaging/unMessagingSenderProcessor.h"

#include <functional>

class TTlmPhoneField;

// The task dialog of the SMS channel, installed by its windows; without it
// a rule outside background mode is logged and makes nothing.
using TSMSTaskDialog = std::function<void(const TMessagingTaskDialogParams &AParams)>;
void SetSMSTaskDialog(TSMSTaskDialog ADialog);

// The general values of the gateway that "54" names which must not be empty
// ("57" and "58" of the old P1SMS protocol for an empty or unknown value).
QStringList SMSGatewayRequiredValues(const QString &AService);
// What a recipient of the SMS channel keeps of a phone: its digits, empty
// when the number holds letters.
QString SMSContactOfPhone(TTlmPhoneField *APhone);

class TSMSProcessor : public TMessagingSenderProcessor
{
    Q_OBJECT
public:
    TSMSProcessor();
    ~TSMSProcessor() override;
    QString ClassName() const override { return QStringLiteral("TSMSProcessor"); }

    // The thread of the gateway "54" names.
    TMessagingSenderThread *CreateSenderThread() override;
    // "Задайте настройки отправки сообщений" when a value the gateway needs
    // is empty.
    QString CheckParams() override;

    // The general values it reads (the open database's by default; tests
    // give a table of values).
    void SetGeneralValues(std::function<QString(const QString &AKey)> AValues)
    {
        FValues = std::move(AValues);
    }
    QString Value(const QString &AKey) const;

protected:
    void AddTaskByEventInDialog(TTriggerEvent *AEvent, TTriggerEventParams &AParams,
                                const TID &ATemplate, bool AAttachFiles, const TIDs &APersons,
                                bool AContact, bool AAgent) override;
    void ApplyMacrosForCurrentTask(TMacros *AMacros) override;
    void ApplyTemplateForCurrentTask() override;
    void SetRecipientContactFromPerson(TTlmTable *APersonsTable) override;
    void SetRecipientContact(const QString &AEmail, const QString &APhone) override;

private:
    std::function<QString(const QString &)> FValues;
};

class TEmailProcessor;
// The two channels' processors, registered as trigger processors once; each
// pointer is null before and after (when the processors are freed).
void RegisterMessagingProcessors();
TSMSProcessor *SMSProcessor();
TEmailProcessor *EmailProcessor();

#pragma once
// The tables of the SMS and WhatsApp channel: templates, rules, send tasks
// and recipients (module "sms"); the tasks fire the event 60 when their
// state changes.
//
//   RegisterSMSTables();   // once, at start
#include "messaging/unMessaging.h"

class TSMSTemplatesTable : public TMessagingTemplatesTable
{
public:
    QString ClassName() const override { return QStringLiteral("TSMSTemplatesTable"); }

protected:
    void Create() override;
};

class TSMSRulesTable : public TMessagingRulesTable
{
public:
    QString ClassName() const override { return QStringLiteral("TSMSRulesTable"); }
    TTlmTable *TemplatesTableOf() override;

protected:
    void Create() override;
};

class TSMSTasksTable : public TMessagingTasksTable
{
public:
    QString ClassName() const override { return QStringLiteral("TSMSTasksTable"); }
    TMessagingRecipientsTable *RecipientsTableOf() override;
    int StateTriggerEvent() const override { return TriggerSMSTaskState; }
    int MaxRecordsPerFile() override { return 4000; }

protected:
    void Create() override;
};

class TSMSRecipientsTable : public TMessagingRecipientsTable
{
public:
    QString ClassName() const override { return QStringLiteral("TSMSRecipientsTable"); }
    TMessagingTasksTable *TasksTableOf() override;

protected:
    void Create() override;
};

extern TTlmTable *SMSTemplatesTable;
extern TTlmTable *SMSRulesTable;
extern TTlmTable *SMSTasksTable;
extern TTlmTable *SMSRecipientsTable;

// Registers the module 0x20000001, "VirIzorirSMSTemplates", "VirIzorirSMSRules",
// "VirIzorirSMSTasks", "VirIzorirSMSRecipients" and the event 60 (once).
void RegisterSMSTables();

#pragma once
// The two channels' sections: SMS and WhatsApp messages (order 8000) and
// e-mail (order 8500). Each puts its tasks table with the state commands,
// its templates and rules (and, for e-mail, the accounts) into the section
// tree and installs the task, template, rule and account dialogs.
//
//   RegisterMessagingChannelViews();   // once, at start
#include "forms/messaging/unMessagingView.h"

class TSMSView : public TMessagingView
{
public:
    void FillAccessItems(TAccessItems &AItems) override;
    void CreateNodes() override;

    TMessagingSenderProcessor *MessagingProcessor() override;
    TTlmTable *RecipientsTable() override;
    TMessagingTasksTable *TasksTable() override;
    TTlmTable *TemplatesTable() override;
    // "Настройки отправки сообщений".
    bool ExecuteSettings() override;
    bool TaskFormExecuteAdd(TAddFormParams &AParams, const TID &ATemplate) override;
    bool TaskFormExecuteEdit(TEditFormParams &AParams) override;
};

class TEmailView : public TMessagingView
{
public:
    void FillAccessItems(TAccessItems &AItems) override;
    void CreateNodes() override;

    TMessagingSenderProcessor *MessagingProcessor() override;
    TTlmTable *RecipientsTable() override;
    qint64 SendInterval() override { return 10000; }
    TMessagingTasksTable *TasksTable() override;
    TTlmTable *TemplatesTable() override;
    bool TaskFormExecuteAdd(TAddFormParams &AParams, const TID &ATemplate) override;
    bool TaskFormExecuteEdit(TEditFormParams &AParams) override;

    // "Добавить через мастер": the wizard, then the account appended.
    static void AddAccountByWizard();
};

// Registers both views and the channels' processors and installs the task
// dialogs the processors open for rules outside background mode and the
// order dialog's messages tab.
void RegisterMessagingChannelViews();

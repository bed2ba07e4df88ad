#pragma once
// The tables of the e-mail channel: templates (with a subject, the editor's
// source text, the prepared HTML and attached files), rules, the SMTP
// accounts with their groups, send tasks and recipients (module "email");
// the tasks fire the event 50 when their state changes. A task's files lie
// in the database folder under "EmailTasks/<task>/".
//
//   RegisterEmailTables();   // once, at start
#include "messaging/unMessaging.h"

// The kinds of a message body's source text (BodyTextMode).
enum TTextMode : int {
    tmPlain = 0,
    tmHTMLCode = 1,
    tmRTF = 2,
    tmHTMLFromFile = 3,
    tmRichView = 4,
};

// The subject, the source and prepared texts, the text kind and the account
// mark that e-mail templates and tasks share.
struct TEmailBodyFields {
    TTlmStringField *Subject = nullptr;
    TTlmStringField *BodySource = nullptr;
    TTlmStringField *BodyPreparedHTML = nullptr;
    TTlmIntegerField *BodyTextMode = nullptr;
    TTlmRefField *AccountsMark = nullptr;
};

class TEmailTemplatesTable : public TMessagingTemplatesTable
{
public:
    QString ClassName() const override { return QStringLiteral("TEmailTemplatesTable"); }
    const TEmailBodyFields &EmailFields() const { return FEmail; }

protected:
    void Create() override;
    void CreateFieldsBeforeBody() override;
    void CreateFieldsAfterBody() override;

private:
    TEmailBodyFields FEmail;
};

class TEmailRulesTable : public TMessagingRulesTable
{
public:
    QString ClassName() const override { return QStringLiteral("TEmailRulesTable"); }
    TTlmBooleanField *AttachFiles() const { return FAttachFiles; }
    TTlmTable *TemplatesTableOf() override;
    bool CurrentNeedAttachFiles() override;

protected:
    void Create() override;
    void CreateAdditFields() override;

private:
    TTlmBooleanField *FAttachFiles = nullptr;
};

class TEmailAccountsTable : public TTlmTableWithPeriodRecords
{
public:
    QString ClassName() const override { return QStringLiteral("TEmailAccountsTable"); }

    TTlmStringField *UserName() const { return FUserName; }
    TTlmStringField *Password() const { return FPassword; }
    TTlmStringField *FromName() const { return FFromName; }
    TTlmStringField *FromEmail() const { return FFromEmail; }
    TTlmStringField *Host() const { return FHost; }
    TTlmIntegerField *Port() const { return FPort; }
    TTlmEnumField *TLS() const { return FTLS; }

protected:
    void Create() override;
    void CreateGeneralFields() override;
    // "EmailAccountGroups" with the code "E0".
    TTlmTable *CreateMarksTable() override;
    void SetNewRecordValues() override;

private:
    TTlmStringField *FUserName = nullptr;
    TTlmStringField *FPassword = nullptr;
    TTlmStringField *FFromName = nullptr;
    TTlmStringField *FFromEmail = nullptr;
    TTlmStringField *FHost = nullptr;
    TTlmIntegerField *FPort = nullptr;
    TTlmEnumField *FTLS = nullptr;
};

class TEmailTasksTable : public TMessagingTasksTable
{
public:
    QString ClassName() const override { return QStringLiteral("TEmailTasksTable"); }
    const TEmailBodyFields &EmailFields() const { return FEmail; }

    TMessagingRecipientsTable *RecipientsTableOf() override;
    int StateTriggerEvent() const override { return TriggerEmailTaskState; }
    int MaxRecordsPerFile() override { return 750; }
    // The database folder + "EmailTasks/" + the task + "/".
    QString CurrentAttachedFilesPath() override;
    // The task's account mark.
    QString CurrentSenderID() override;
    // "Сообщение "<subject>" для <count> получателя" ("получателей" from 2).
    QString CurrentDisplayName() override;

protected:
    void Create() override;
    void CreateBodyFields() override;

private:
    TEmailBodyFields FEmail;
};

class TEmailRecipientsTable : public TMessagingRecipientsTable
{
public:
    QString ClassName() const override { return QStringLiteral("TEmailRecipientsTable"); }
    TMessagingTasksTable *TasksTableOf() override;

protected:
    void Create() override;
};

// The SMTP presets of the account wizard, chosen by the domain of the login
// (lower case): preset 1 to 3 use port 465, 4 and 5 port 587; the hosts are
// the predefined values of the accounts' "Host", preset 2's host the default
// of a new account. Configuration: the providers' published servers.
struct TEmailSMTPPreset {
    int Number;
    QString Host;
    QStringList Domains;
    int Port;
};
const QList<TEmailSMTPPreset> &EmailSMTPPresets();
// The preset of a login's domain or of a host; nullptr for none.
const TEmailSMTPPreset *EmailSMTPPresetByDomain(const QString &ADomain);
const TEmailSMTPPreset *EmailSMTPPresetByHost(const QString &AHost);
// The preset whose host shows the Google hint in the wizard.
constexpr int EmailGooglePreset = 4;

extern TTlmTable *EmailTemplatesTable;
extern TTlmTable *EmailRulesTable;
extern TTlmTable *EmailAccountsTable;
extern TTlmTable *EmailTasksTable;
extern TTlmTable *EmailRecipientsTable;

// Registers the module 4096, "EmailTemplates", "EmailRules", "EmailAccounts",
// "EmailSent", "EmailRecipients" and the event 50 (once).
void RegisterEmailTables();

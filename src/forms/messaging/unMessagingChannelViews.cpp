/*
 * Connects the SMS and e-mail channels to the shared messaging section. The two view classes tell
 * TMessagingView which tables, processor and dialogs belong to their channel, taking them from
 * global tables and processor functions. The e-mail view also adds the accounts table and a wizard
 * that appends an account in one transaction. RegisterMessagingChannelViews ties this together: it
 * registers the views and hands out callbacks that open a task dialog or build a messages panel in
 * the order and person windows.
 */
#include "forms/messaging/unMessagingChannelViews.h"

#include "base/process/cuLog.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/storage/unTlmAtomicSave.h"
#include "engine/tables/unTlmTableLocks.h"
#include "forms/messaging/unEmailAccountForms.h"
#include "forms/messaging/unMessagingTaskForm.h"
#include "forms/messaging/unMessagingWaveSubForm.h"
#include "forms/messaging/unSMSSettingsForm.h"
#include "forms/orders/unOrderForm.h"
#include "forms/persons/unPersonForm.h"
#include "messaging/unEmail.h"
#include "messaging/unEmailProcessor.h"
#include "messaging/unMessaging.h"
#include "messaging/unSMS.h"
#include "messaging/unSMSProcessor.h"

namespace
{

constexpr int SMSViewOrder = 8000;
constexpr int EmailViewOrder = 8500;
constexpr int kSMSDictsImage = 147;
constexpr int kEmailDictsImage = 87;
constexpr int kWizardImage = 0;

// The subject, body and recipient name and contact of the task data stay at their defaults here,
// so the text of such a task comes from the template. Files and ShortNames must keep the same
// order, because the task form pairs them by index.
TMessagingTaskAddData TaskAddDataOf(const TMessagingTaskDialogParams &AParams)
{
    TMessagingTaskAddData data;
    data.Template = AParams.Template;
    data.Clients = AParams.Clients;
    data.Employees = AParams.Employees;
    data.Partners = AParams.Partners;
    data.Files = AParams.FilesToAttach;
    data.ShortNames = AParams.FilesShortNames;
    data.Macros = AParams.Macros;
    return data;
}

} // namespace

// ------------------------------------------------------------------- SMS

void TSMSView::FillAccessItems(TAccessItems &AItems)
{
    FillChannelAccessItems(AItems, QStringLiteral("SMS.Dicts"), QStringLiteral("Шаблоны и правила"),
                           kSMSDictsImage);
}

void TSMSView::CreateNodes()
{
    TMessagingView::CreateNodes();
    TViewNode *node = nullptr;
    CreateChannelNodes(true, node);
}

TMessagingSenderProcessor *TSMSView::MessagingProcessor()
{
    return SMSProcessor();
}

TTlmTable *TSMSView::RecipientsTable()
{
    return SMSRecipientsTable;
}

// The cast gives null when the table is missing or of another type; the functions that run the
// task window check for this and return false.
TMessagingTasksTable *TSMSView::TasksTable()
{
    return dynamic_cast<TMessagingTasksTable *>(SMSTasksTable);
}

TTlmTable *TSMSView::TemplatesTable()
{
    return SMSTemplatesTable;
}

bool TSMSView::ExecuteSettings()
{
    return SMSSettingsFormExecute(QStringLiteral("Настройки отправки сообщений"));
}

bool TSMSView::TaskFormExecuteAdd(TAddFormParams &AParams, const TID &ATemplate)
{
    TMessagingTaskAddData data;
    data.Template = ATemplate;
    return SMSTaskFormExecuteAdd(AParams, data);
}

bool TSMSView::TaskFormExecuteEdit(TEditFormParams &AParams)
{
    return MessagingTaskFormExecuteEdit(AParams, QStringLiteral("Задание отправки сообщения"),
                                        this);
}

// ---------------------------------------------------------------- e-mail

void TEmailView::FillAccessItems(TAccessItems &AItems)
{
    FillChannelAccessItems(AItems, QStringLiteral("Email.Dicts"),
                           QStringLiteral("Шаблоны, правила и аккаунты"), kEmailDictsImage);
}

void TEmailView::CreateNodes()
{
    TMessagingView::CreateNodes();
    TViewNode *node = nullptr;
    // CreateChannelNodes also fills node, the parent under which the accounts node is placed
    // below.
    TViewItem *item = CreateChannelNodes(false, node);
    TTlmTable *accounts = EmailAccountsTable;
    // Without a section item, or with the accounts table absent or closed, the section keeps just
    // the common nodes.
    if (!item || !accounts || !accounts->Active())
        return;
    accounts->SetAddFormExecute(&EmailAccountFormExecuteAdd);
    accounts->SetEditFormExecute(&EmailAccountFormExecuteEdit);
    TViewItem *accountsItem = item->Cell()->Add(accounts);
    AddNode(accountsItem, node);
    accountsItem->AddCommand(
        QStringLiteral("Добавить через мастер"),
        QStringLiteral("Добавить аккаунт, используя мастер..."), kWizardImage,
        [](QObject *) { AddAccountByWizard(); }, cpBeforeAdd, coNeedWriteAccess);
}

TMessagingSenderProcessor *TEmailView::MessagingProcessor()
{
    return EmailProcessor();
}

TTlmTable *TEmailView::RecipientsTable()
{
    return EmailRecipientsTable;
}

TMessagingTasksTable *TEmailView::TasksTable()
{
    return dynamic_cast<TMessagingTasksTable *>(EmailTasksTable);
}

TTlmTable *TEmailView::TemplatesTable()
{
    return EmailTemplatesTable;
}

bool TEmailView::TaskFormExecuteAdd(TAddFormParams &AParams, const TID &ATemplate)
{
    TMessagingTaskAddData data;
    data.Template = ATemplate;
    return EmailTaskFormExecuteAdd(AParams, data);
}

bool TEmailView::TaskFormExecuteEdit(TEditFormParams &AParams)
{
    return MessagingTaskFormExecuteEdit(AParams, QStringLiteral("Задание отправки писем"), this);
}

// The wizard runs before the transaction is opened, so neither the transaction nor the table lock
// is held while the user types. A wizard that is not finished leaves the table untouched.
void TEmailView::AddAccountByWizard()
{
    auto *accounts = dynamic_cast<TEmailAccountsTable *>(EmailAccountsTable);
    if (!accounts)
        return;
    QString login, password, fromEmail, host, fromName;
    int port = 0;
    int tls = 0;
    if (!EmailAccountWizardFormExecute(login, password, fromEmail, port, host, fromName, tls))
        return;
    RunAtomicTransaction(accounts->DataBase(), etpNormal, [&] {
        TTableUpdateLock lock(accounts, true);
        accounts->Append();
        try {
            accounts->UserName()->SetValue(login);
            accounts->Password()->SetValue(password);
            accounts->FromEmail()->SetValue(fromEmail);
            accounts->FromName()->SetValue(fromName);
            accounts->Host()->SetValue(host);
            accounts->Port()->SetValue(port);
            accounts->TLS()->SetValue(tls);
            accounts->Post();
        } catch (...) {
            // Drops the half-filled record so that the table does not stay in append mode; the
            // rethrow then lets the transaction see the failure.
            accounts->Cancel();
            throw;
        }
    });
}

// ------------------------------------------------------------ registering

void RegisterMessagingChannelViews()
{
    RegisterView(SMSViewOrder, ViewClassOf<TSMSView>());
    RegisterView(EmailViewOrder, ViewClassOf<TEmailView>());
    RegisterMessagingProcessors();
    // The global tasks table is read when a dialog opens, not at registration, so the tables may
    // be created after this call. The same holds for the e-mail dialog below.
    SetSMSTaskDialog([](const TMessagingTaskDialogParams &AParams) {
        TAddFormParams params(SMSTasksTable);
        SMSTaskFormExecuteAdd(params, TaskAddDataOf(AParams));
    });
    SetEmailTaskDialog([](const TMessagingTaskDialogParams &AParams) {
        TAddFormParams params(EmailTasksTable);
        EmailTaskFormExecuteAdd(params, TaskAddDataOf(AParams));
    });
    // One factory serves both windows: each call makes a new panel under the given parent and
    // initializes it before handing it over.
    const auto makePanel = [](QWidget *AParent) {
        auto *panel = new TMessagingWaveSubForm(AParent);
        panel->Initialize();
        return panel;
    };
    OrderFormHooks().MessagesPanel = makePanel;
    PersonFormHooks().MessagesPanel = makePanel;
}

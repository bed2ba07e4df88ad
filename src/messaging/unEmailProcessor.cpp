/*
 * Carries the data of e-mail templates, tasks and accounts to the sender thread. A template's
 * subject, body and account mark are copied into the current task, macros are replaced in the
 * task's own fields, and the thread receives the subject, a body with its content type, and one
 * account drawn from those actual today. The template and task methods work on whichever record is
 * current in the shared tables, so the caller has to position them first. Prepared HTML, where a
 * record has it, is preferred to the formatted source.
 */
#include "messaging/unEmailProcessor.h"

#include "base/net/cuDateTimeObject.h"
#include "base/process/cuLog.h"
#include "base/process/cuSystemUtils.h"
#include "documents/unRichEditUtils.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/tables/unMacros.h"
#include "engine/tables/unTlmTableLocks.h"
#include "messaging/unEmail.h"
#include "messaging/unEmailThread.h"
#include "model/persons/unClientsTable.h"
#include "model/persons/unEmployeesTables.h"
#include "model/persons/unPartnersTable.h"

#include <QRandomGenerator>

namespace
{

// The static lives inside the function so that it is built on first use, whatever the order in
// which other globals are initialised. Returning a reference lets SetEmailTaskDialog replace the
// stored function in place.
TEmailTaskDialog &EmailTaskDialog()
{
    static TEmailTaskDialog dialog;
    return dialog;
}

// The cast gives nullptr both while the shared pointer is unset and when it holds a table of
// another class.
TEmailTemplatesTable *EmailTemplates()
{
    return dynamic_cast<TEmailTemplatesTable *>(EmailTemplatesTable);
}

TEmailTasksTable *EmailTasks()
{
    return dynamic_cast<TEmailTasksTable *>(EmailTasksTable);
}

TEmailAccountsTable *EmailAccounts()
{
    return dynamic_cast<TEmailAccountsTable *>(EmailAccountsTable);
}

// A missing field, a null value and an empty string all count as no text. A string of blanks does
// count as text.
bool HasText(TTlmStringField *AField)
{
    return AField && !AField->IsNull() && !AField->Value().isEmpty();
}

} // namespace

void SetEmailTaskDialog(TEmailTaskDialog ADialog)
{
    EmailTaskDialog() = std::move(ADialog);
}

// The base receives the addresses of the four table pointers, not their present values. The
// accounts table is not among them; it is reached through EmailAccounts.
TEmailProcessor::TEmailProcessor()
    : TMessagingSenderProcessor(
          {&EmailTemplatesTable, &EmailRulesTable, &EmailTasksTable, &EmailRecipientsTable})
{
}

TMessagingSenderThread *TEmailProcessor::CreateSenderThread()
{
    return new TEmailThread(&Log());
}

// An empty result means that sending can start. The base's own message goes first, and a missing
// accounts table is reported in the same words as a table without an actual account.
QString TEmailProcessor::CheckParams()
{
    const QString base = TMessagingSenderProcessor::CheckParams();
    if (!base.isEmpty())
        return base;
    TEmailAccountsTable *accounts = EmailAccounts();
    if (!accounts || accounts->CollectAll(LocalDateToday()).isEmpty())
        return QStringLiteral(
            "Необходимо задать хотя бы один почтовый аккаунт в разделе Рассылка E-mail - Аккаунты");
    return QString();
}

void TEmailProcessor::AddTaskByEventInDialog(TTriggerEvent *, TTriggerEventParams &AParams,
                                             const TID &ATemplate, bool AAttachFiles,
                                             const TIDs &APersons, bool, bool)
{
    LogInfo(QStringLiteral("EmailProcessor.AddTaskByEventInDialog"));
    if (!EmailTaskDialog()) {
        LogWarning(QStringLiteral("EmailProcessor.AddTaskByEventInDialog: no task dialog"));
        return;
    }
    EmailTaskDialog()(MessagingTaskDialogParamsOf(AParams, ATemplate, APersons, AAttachFiles));
}

void TEmailProcessor::ApplyMacrosForCurrentTask(TMacros *AMacros)
{
    TEmailTasksTable *tasks = EmailTasks();
    const TEmailBodyFields &fields = tasks->EmailFields();
    fields.Subject->SetValue(AMacros->ReplaceMacrosInText(fields.Subject->Value()));
    // A null mode counts as not being HTML code, so the body then takes its macros as plain text.
    const bool htmlCode = !fields.BodyTextMode->IsNull() && fields.BodyTextMode->Value() == tmHTMLCode;
    tasks->Body()->SetValue(htmlCode ? AMacros->ReplaceMacrosInHTML(tasks->Body()->Value())
                                     : AMacros->ReplaceMacrosInText(tasks->Body()->Value()));
    // The formatted text's HTML is filled as the task dialog fills it.
    if (HasText(fields.BodyPreparedHTML))
        fields.BodyPreparedHTML->SetValue(
            AMacros->ReplaceMacrosInHTML(fields.BodyPreparedHTML->Value()));
    else if (HasText(fields.BodySource))
        fields.BodySource->SetValue(
            TRichEditUtils::ReplaceMacros(fields.BodySource->Value(), AMacros));
}

// Overwrites the task's subject, body fields and account mark with those of the current template.
// The two branches differ in what they touch: with prepared HTML the task's BodySource stays as it
// was, which does no harm because InitThreadByCurrentTask looks at the prepared HTML first.
void TEmailProcessor::ApplyTemplateForCurrentTask()
{
    LogInfo(QStringLiteral("EmailProcessor.ApplyTemplateForCurrentTask"));
    TEmailTemplatesTable *templates = EmailTemplates();
    TEmailTasksTable *tasks = EmailTasks();
    const TEmailBodyFields &from = templates->EmailFields();
    const TEmailBodyFields &to = tasks->EmailFields();
    to.Subject->SetValue(from.Subject->Value());
    if (HasText(from.BodyPreparedHTML)) {
        to.BodyTextMode->SetValue(tmHTMLCode);
        tasks->Body()->SetValue(from.BodyPreparedHTML->Value());
        to.BodyPreparedHTML->SetValue(from.BodyPreparedHTML->Value());
    } else {
        tasks->Body()->SetValue(templates->Body()->Value());
        to.BodySource->SetAsVariant(from.BodySource->AsVariant());
        to.BodyPreparedHTML->SetAsVariant(from.BodyPreparedHTML->AsVariant());
        // A null mode has a meaning of its own later: InitThreadByCurrentTask then chooses RTF or
        // plain text by whether BodySource holds text.
        to.BodyTextMode->SetAsVariant(from.BodyTextMode->AsVariant());
    }
    to.AccountsMark->SetAsVariant(from.AccountsMark->AsVariant());
}

// Takes the address from the record current in the persons table. A table of another class, or one
// without an e-mail field, leaves the contact unchanged. The text is stored uncut;
// TEmailThread::SendMessage reduces it to one address when sending.
void TEmailProcessor::SetRecipientContactFromPerson(TTlmTable *APersonsTable)
{
    auto *persons = dynamic_cast<TCustomPersonsTable *>(APersonsTable);
    if (persons && persons->Email())
        RecipientsTable()->Contact()->SetValue(persons->Email()->Value());
}

void TEmailProcessor::SetRecipientContact(const QString &AEmail, const QString &)
{
    RecipientsTable()->Contact()->SetValue(AEmail);
}

void TEmailProcessor::InitThreadParams(TMessagingSenderThread *AThread, const QString &AAccountMark)
{
    auto *thread = static_cast<TEmailThread *>(AThread);
    TEmailAccountsTable *accounts = EmailAccounts();
    if (!accounts)
        return;
    const TDateTime today = LocalDateToday();
    // An empty mark means any actual account; otherwise the account has to carry that mark.
    const TIDs actual = AAccountMark.isEmpty()
                            ? accounts->CollectAll(today)
                            : accounts->CollectWithAnyOfMarks({AAccountMark}, today);
    if (actual.isEmpty())
        return;
    const int count = int(actual.size());
    // The count is above zero here because of the check before, as bounded needs. With three
    // accounts it gives 0, 1 or 2.
    int index = FRandom ? FRandom(count) : int(QRandomGenerator::global()->bounded(count));
    // An installed FRandom may return a number outside the list; the first account is taken then.
    if (index < 0 || index >= count)
        index = 0;
    TTableReadLock lock(accounts);
    // The ids were collected before this lock was taken, so the chosen account may be gone by now;
    // the thread then keeps the settings it had.
    if (!accounts->Locate(actual[index]))
        return;
    LogInfo(QStringLiteral("Account ") + accounts->UserName()->Value());
    TEmailAccount account;
    account.UserName = accounts->UserName()->Value();
    account.Password = accounts->Password()->Value();
    account.FromName = accounts->FromName()->Value();
    account.FromEmail = accounts->FromEmail()->Value();
    account.Host = accounts->Host()->Value();
    account.Port = accounts->Port()->Value();
    // A null field is read as 0 and so gives the explicit mode. The number has to pass through
    // EmailTLSFromAccount because the field and the enum count the modes differently.
    account.TLS = EmailTLSFromAccount(accounts->TLS()->IsNull() ? 0 : int(accounts->TLS()->Value()));
    thread->SetAccount(account);
}

void TEmailProcessor::InitThreadByCurrentTask(TMessagingSenderThread *AThread)
{
    // The base call has to come first: the HTML code branch below reads the body already in the
    // thread, and the plain text branch sends it unchanged.
    TMessagingSenderProcessor::InitThreadByCurrentTask(AThread);
    LogInfo(QStringLiteral("EmailProcessor.InitThreadByCurrentTask.Begin"));
    auto *thread = static_cast<TEmailThread *>(AThread);
    TEmailTasksTable *tasks = EmailTasks();
    const TEmailBodyFields &fields = tasks->EmailFields();
    thread->SetSubject(fields.Subject->Value());
    if (HasText(fields.BodyPreparedHTML)) {
        const QString html = fields.BodyPreparedHTML->Value();
        LogInfo(QStringLiteral("BodyPreparedHTML ") + QString::number(html.size()));
        thread->SetBody(html);
        thread->SetBodyContentType(ectHTML);
    } else {
        // A stored mode decides. Without one, a filled BodySource means RTF and an empty one plain
        // text.
        const int mode = !fields.BodyTextMode->IsNull() ? int(fields.BodyTextMode->Value())
                         : HasText(fields.BodySource) ? int(tmRTF)
                                                      : int(tmPlain);
        switch (mode) {
        case tmHTMLCode:
            LogInfo(QStringLiteral("HTMLCodeFormat"));
            // The closing tag, in any letter case, marks a whole page. "<b>Hi</b>" has none, so it
            // goes as ectTextWithHTMLTags and is wrapped into a page when the letter is composed.
            thread->SetBodyContentType(
                thread->Body().toLower().contains(QStringLiteral("</html>")) ? ectHTML
                                                                             : ectTextWithHTMLTags);
            break;
        // The braces limit the wait cursor to the conversion, and C++ needs them because later
        // case labels may not jump over its initialisation.
        case tmRTF: {
            LogInfo(QStringLiteral("RTFFormat"));
            TWaitCursor wait;
            thread->SetBody(ConvertRTFToHTML(fields.BodySource->Value()));
            thread->SetBodyContentType(ectHTML);
            break;
        }
        case tmRichView:
            LogInfo(QStringLiteral("RichViewFormat"));
            thread->SetBody(QString());
            thread->SetBodyContentType(ectHTML);
            break;
        // A mode number unknown here is also sent as plain text.
        default:
            LogInfo(QStringLiteral("PlainTextFormat"));
            thread->SetBodyContentType(ectPlainText);
            break;
        }
    }
    LogInfo(QStringLiteral("EmailProcessor.InitThreadByCurrentTask.End"));
}

/*
 * Defines the database tables behind bulk e-mail, with their captions, icons, access rights,
 * fields and links, and the list of known SMTP servers. RegisterEmailTables hands the descriptors
 * the addresses of the global pointers below together with a creator for each class. Each table's
 * Create sets the table's own properties and then runs the inherited Create, while the field
 * methods add the e-mail columns around the inherited ones. Templates and tasks share two helpers
 * that fill a TEmailBodyFields. Tables find one another by registered name, so the names in
 * RegisterEmailTables and in the LinkedTable calls have to agree.
 */
#include "messaging/unEmail.h"

#include "base/process/cuLayerImageIndexes.h"
#include "base/values/cuLocalization.h"
#include "base/values/cuMoneyText.h"
#include "engine/fields/unLookupFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/services/unMarksTable.h"
#include "engine/services/unTriggerEvents.h"
#include "engine/storage/unTlmCustomDataBase.h"
#include "engine/tables/unTableLinks.h"
#include "engine/tables/unTlmTableDescriptors.h"
#include "model/settings/unModuleDescriptors.h"

#include <limits>

// They start as null, and it is their addresses that go to the registration, so it can run before
// any table exists.
TTlmTable *EmailTemplatesTable = nullptr;
TTlmTable *EmailRulesTable = nullptr;
TTlmTable *EmailAccountsTable = nullptr;
TTlmTable *EmailTasksTable = nullptr;
TTlmTable *EmailRecipientsTable = nullptr;

namespace
{

constexpr TLocalizedString sEmailTemplates{u"Templates", u"Шаблоны"};
constexpr TLocalizedString sEmailRules{u"Rules", u"Правила"};
constexpr int kEmailImage = 87;
// The large picture of the e-mail sections: a letter.
constexpr int kEmailImage40 = 89;
// Goes with the server of preset 2, which new accounts get. Another default server may need
// another port: preset 4 uses 587.
constexpr int kEmailDefaultPort = 465;
// Templates, rules and accounts share this access item; tasks and recipients use "SendEmail", so
// the two groups are governed apart.
const QString kEmailDictsAccessItem = QStringLiteral("Email.Dicts");

// The subject before the body.
void EmailAddSubject(TTlmCustomFieldsContainer *AOwner, TEmailBodyFields &AFields)
{
    AFields.Subject = AOwner->AddStringField(QStringLiteral("Subject"), QStringLiteral("Тема"),
                                             {foWidthLong});
    AFields.Subject->SetMacro(QStringLiteral("SUBJECT"));
}

// The source and prepared texts, their kind and the account mark after it.
void EmailAddBodyExtras(TTlmTable *AOwner, TEmailBodyFields &AFields, const QString &AMarkCaption)
{
    // The column is called BodyRTF whatever kind of text it holds; BodyTextMode below tells the
    // kind.
    AFields.BodySource = AOwner->AddStringField(
        QStringLiteral("BodyRTF"), QStringLiteral("Сообщение в исходном виде"), {foHidden});
    AFields.BodySource->SetMacro(QStringLiteral("BODYSOURCE"));
    AFields.BodyPreparedHTML = AOwner->AddStringField(
        QStringLiteral("BodyPrepared"), QStringLiteral("Подготовленный код HTML"), {foHidden});
    AFields.BodyPreparedHTML->SetMacro(QStringLiteral("BODYPREPAREDHTML"));
    // The limits are the first and last TTextMode, 0 and 4, so a kind added after tmRichView needs
    // the upper one moved.
    AFields.BodyTextMode = AOwner->AddIntegerField(QStringLiteral("BodyTextMode"), QString(),
                                                   {foHidden}, tmPlain, tmRichView);
    // The marks table of the accounts becomes the target of the "Group" reference. If the accounts
    // table is not found, nullptr is passed and the field is still added.
    TTlmTable *accounts = LinkedTable(AOwner, QStringLiteral("EmailAccounts"));
    const TLookupOrRef mark =
        AddLookupOrRef(AOwner, QStringLiteral("Group"), AMarkCaption, {foMinor},
                       accounts ? accounts->MarksTable() : nullptr);
    mark.SetDescription(QStringLiteral(
        "Если нужно, чтобы отправка осуществлялась только с аккаунтов, у которых установлена "
        "определенная метка, укажите эту метку здесь."));
    // The reference is kept because CurrentSenderID later returns its value for a task.
    AFields.AccountsMark = mark.ID;
}

} // namespace

// ---------------------------------------------------------------- templates

void TEmailTemplatesTable::Create()
{
    // Here and in the tables below, the properties are set before the inherited Create, so they
    // are in place when it runs.
    NeedModule(ModuleEmail);
    SetImageIndex(ImageIndexWithOver16(kEmailImage, 86, locTopLeft));
    SetImageIndex40(kEmailImage40);
    SetTableCaption(QStringLiteral("Шаблоны писем"));
    SetTableDescription(
        QStringLiteral("Таблица содержит шаблоны для отправки электронных писем."));
    SetViewNodeCaption(LoadLocalizedString(sEmailTemplates));
    SetTableUserAccessItemName(kEmailDictsAccessItem);
    TMessagingTemplatesTable::Create();
}

void TEmailTemplatesTable::CreateFieldsBeforeBody()
{
    EmailAddSubject(this, FEmail);
}

void TEmailTemplatesTable::CreateFieldsAfterBody()
{
    EmailAddBodyExtras(this, FEmail, QStringLiteral("Метка аккаунтов"));
}

// ---------------------------------------------------------------- rules

void TEmailRulesTable::Create()
{
    NeedModule(ModuleEmail);
    SetImageIndex(ImageIndexWithOver16(kEmailImage, 172, locTopLeft));
    SetImageIndex40(kEmailImage40);
    SetTableCaption(QStringLiteral("Правила рассылки писем"));
    SetTableDescription(QStringLiteral(
        "Таблица содержит правила автоматической отправки электронных писем."));
    SetViewNodeCaption(LoadLocalizedString(sEmailRules));
    SetTableUserAccessItemName(kEmailDictsAccessItem);
    TMessagingRulesTable::Create();
}

void TEmailRulesTable::CreateAdditFields()
{
    TMessagingRulesTable::CreateAdditFields();
    FAttachFiles = AddBooleanField(QStringLiteral("AttachFiles"),
                                   QStringLiteral("Прикрепить связанные файлы"), {foMinor});
}

// Looks the table up through the links of this table, not through the global EmailTemplatesTable.
TTlmTable *TEmailRulesTable::TemplatesTableOf()
{
    return LinkedTable(this, QStringLiteral("EmailTemplates"));
}

// FAttachFiles is null until CreateAdditFields has run, so this may be asked only of a table whose
// fields are built.
bool TEmailRulesTable::CurrentNeedAttachFiles()
{
    return FAttachFiles->Value();
}

// ---------------------------------------------------------------- accounts

void TEmailAccountsTable::Create()
{
    NeedModule(ModuleEmail);
    SetImageIndex(ImageIndexWithOver16(kEmailImage, 57, locTopLeft));
    SetImageIndex40(kEmailImage40);
    SetTableCaption(QStringLiteral("Аккаунты рассылки писем"));
    SetTableDescription(QStringLiteral(
        "Таблица содержит один или более зарегистрированных аккаунтов e-mail, с которых "
        "осуществляется отправка писем."));
    SetViewNodeCaption(QStringLiteral("Аккаунты"));
    SetTableUserAccessItemName(kEmailDictsAccessItem);
    TTlmTableWithPeriodRecords::Create();
}

void TEmailAccountsTable::CreateGeneralFields()
{
    TTlmTableWithPeriodRecords::CreateGeneralFields();
    FUserName = AddStringField(QStringLiteral("UserName"), QStringLiteral("Логин"));
    FUserName->SetMacro(QStringLiteral("LOGIN"));
    FPassword = AddStringField(QStringLiteral("Password"), QStringLiteral("Пароль"),
                               {foPassword, foHideByDefault});
    FPassword->SetMacro(QStringLiteral("PASSWORD"));
    FFromName = AddStringField(QStringLiteral("FromName"), QStringLiteral("Имя отправителя"));
    FFromEmail = AddStringField(QStringLiteral("FromEmail"), QStringLiteral("E-mail отправителя"),
                                {foIsEmail});
    // The sender's address serves as the account's display name and, at the end of this method, as
    // its default sort order.
    SetDisplayNameField(FFromEmail);
    FHost = AddStringField(QStringLiteral("Host"), QStringLiteral("Сервер"));
    for (const TEmailSMTPPreset &preset : EmailSMTPPresets())
        FHost->AddPredefinedValue(preset.Host);
    // A port is a number of its own, written without digit groups ("2561").
    FPort = AddIntegerField(QStringLiteral("Port"), QStringLiteral("Порт"), {foIntegerIsYear}, 0,
                            65535);
    FTLS = AddEnumField(QStringLiteral("TLS"), QStringLiteral("Сертификат"), {foMinor});
    // What a new account's window shows and stores: preset 2's server, port
    // 465, the explicit certificate.
    FHost->SetNewRecordDefaultValue(TVariant(EmailSMTPPresets().at(1).Host));
    FPort->SetNewRecordDefaultValue(TVariant(kEmailDefaultPort));
    // 0 is the number of the first choice added just below.
    FTLS->SetNewRecordDefaultValue(TVariant(0));
    // Accounts hold these numbers, not the captions: a caption can be reworded, but a number in
    // use cannot be given to another choice.
    FTLS->Enum().Add(0, -1, QStringLiteral("Явный сертификат"));
    FTLS->Enum().Add(1, -1, QStringLiteral("Неявный сертификат"));
    FTLS->Enum().Add(2, -1, QStringLiteral("Требуемый сертификат"));
    FTLS->Enum().Add(3, -1, QStringLiteral("Без поддержки сертификата"));
    SetSortFieldsByDefault({FFromEmail});
}

TTlmTable *TEmailAccountsTable::CreateMarksTable()
{
    if (!DataBase())
        return nullptr;
    // The account groups are absent from RegisterEmailTables. They are made here under their own
    // name and the code "E0", which differs from the codes "E5" to "E9" registered there.
    return DataBase()->CreateTable(nullptr, TableCreatorOf<TMarksTable>(),
                                   TTlmTableOptions(etoAllowImport) | etoSmallDictionary,
                                   QStringLiteral("EmailAccountGroups"), QStringLiteral("E0"));
}

void TEmailAccountsTable::SetNewRecordValues()
{
    TTlmTableWithPeriodRecords::SetNewRecordValues();
    // A loaded, imported or duplicated record brings its own server and port, which the
    // assignments below would overwrite.
    if (Loading() || Importing() || Duplicating())
        return;
    // The list counts from zero, so at(1) is preset 2, smtp.mail.ru, whose port is 465 too. Port
    // and server have to be changed together, here and in the defaults of CreateGeneralFields.
    FPort->SetValue(kEmailDefaultPort);
    FHost->SetValue(EmailSMTPPresets().at(1).Host);
}

// ---------------------------------------------------------------- tasks

void TEmailTasksTable::Create()
{
    NeedModule(ModuleEmail);
    SetImageIndex(kEmailImage);
    SetImageIndex40(kEmailImage40);
    SetTableCaption(QStringLiteral("Задания отправки писем"));
    SetTableDescription(QStringLiteral(
        "Задания отправки электронных писем: выполненные и выполняемые в данный момент. "
        "Задания выполняются только на том компьютере, где были созданы."));
    SetViewNodeCaption(QStringLiteral("Рассылка E-mail"));
    SetTableUserAccessItemName(QStringLiteral("SendEmail"));
    TMessagingTasksTable::Create();
}

// Puts the subject first, then the inherited body columns, then the source, the prepared text and
// the account mark. Templates get the same order from their methods before and after the body.
void TEmailTasksTable::CreateBodyFields()
{
    EmailAddSubject(this, FEmail);
    TMessagingTasksTable::CreateBodyFields();
    EmailAddBodyExtras(this, FEmail, QStringLiteral("Аккаунты"));
}

// Tasks and recipients look each other up, so one may be asked for while the other is still being
// made; the lookup used here covers that case. The cast gives nullptr when the table found is of
// another class.
TMessagingRecipientsTable *TEmailTasksTable::RecipientsTableOf()
{
    return dynamic_cast<TMessagingRecipientsTable *>(
        LinkedTableOrInMaking(this, QStringLiteral("EmailRecipients")));
}

QString TEmailTasksTable::CurrentAttachedFilesPath()
{
    const TID task = Cur();
    // With an empty task the path would end in "EmailTasks//", the common folder of all tasks, so
    // an empty string is returned instead.
    if (!DataBase() || task.isEmpty())
        return QString();
    // No separator is added after the folder, so FolderPath has to end with one: "C:/Base/" and
    // the task "A1" give "C:/Base/EmailTasks/A1/".
    return DataBase()->FolderPath() + QStringLiteral("EmailTasks/") + task + u'/';
}

QString TEmailTasksTable::CurrentSenderID()
{
    return FEmail.AccountsMark->Value();
}

QString TEmailTasksTable::CurrentDisplayName()
{
    // Both values go in through one arg call, so a "%2" typed in a subject stays plain text. The
    // word "для" takes the genitive, where the forms for 2 and for 5 are the same, hence the
    // repeated last form.
    return QStringLiteral("Сообщение \"%1\" для %2")
        .arg(FEmail.Subject->Value(),
             PluralCountText(ToCount()->Value(), QStringLiteral("получателя"),
                             QStringLiteral("получателей"), QStringLiteral("получателей")));
}

// ---------------------------------------------------------------- recipients

void TEmailRecipientsTable::Create()
{
    NeedModule(ModuleEmail);
    SetImageIndex(kEmailImage);
    SetImageIndex40(kEmailImage40);
    SetTableCaption(QStringLiteral("Получатели писем"));
    SetTableUserAccessItemName(QStringLiteral("SendEmail"));
    TMessagingRecipientsTable::Create();
}

// The tasks are registered as "EmailSent", unlike the name of their class and of their global
// pointer, and the lookup must use that name.
TMessagingTasksTable *TEmailRecipientsTable::TasksTableOf()
{
    return dynamic_cast<TMessagingTasksTable *>(
        LinkedTableOrInMaking(this, QStringLiteral("EmailSent")));
}

const QList<TEmailSMTPPreset> &EmailSMTPPresets()
{
    // Built on the first call and constant afterwards, so the pointers returned by the two
    // searches below stay valid while the program runs. Keep the order: new accounts take their
    // server by position.
    static const QList<TEmailSMTPPreset> presets{
        {1, QStringLiteral("smtp.yandex.ru"),
         {QStringLiteral("yandex.ru"), QStringLiteral("ya.ru"), QStringLiteral("yandex.com")}, 465},
        {2, QStringLiteral("smtp.mail.ru"),
         {QStringLiteral("mail.ru"), QStringLiteral("bk.ru"), QStringLiteral("inbox.ru")}, 465},
        {3, QStringLiteral("smtp.rambler.ru"), {QStringLiteral("rambler.ru"), QStringLiteral("ro.ru")}, 465},
        {4, QStringLiteral("smtp.gmail.com"), {QStringLiteral("gmail.com")}, 587},
        {5, QStringLiteral("smtp-mail.outlook.com"), {QStringLiteral("outlook.com")}, 587},
    };
    return presets;
}

const TEmailSMTPPreset *EmailSMTPPresetByDomain(const QString &ADomain)
{
    // The domains are listed in lower case and compared whole: " Mail.RU" finds preset 2, while
    // "corp.mail.ru" finds nothing.
    const QString domain = ADomain.trimmed().toLower();
    for (const TEmailSMTPPreset &preset : EmailSMTPPresets())
        if (preset.Domains.contains(domain))
            return &preset;
    return nullptr;
}

const TEmailSMTPPreset *EmailSMTPPresetByHost(const QString &AHost)
{
    // The whole host has to match: "SMTP.Gmail.com" gives preset 4, "smtp.gmail.com:587" gives
    // nullptr.
    const QString host = AHost.trimmed().toLower();
    for (const TEmailSMTPPreset &preset : EmailSMTPPresets())
        if (preset.Host == host)
            return &preset;
    return nullptr;
}

void RegisterEmailTables()
{
    static bool registered = false;
    // A repeated call must not add the module, the tables and the event a second time.
    if (registered)
        return;
    registered = true;
    ModuleDescriptors().Add(
        0, ModuleEmail, 850, kEmailImage, QStringLiteral("Рассылка E-mail"),
        QStringLiteral("Массовая рассылка электронных писем клиентам. Удобный сервис выбора "
                       "одиночных клиентов или групп. Поддержка шаблонов писем с "
                       "автоматической подстановкой имен клиентов."),
        QStringLiteral("email"), {}, &EmailTasksTable);
    TTlmTableDescriptors &descriptors = TableDescriptors();
    descriptors.Add(&EmailTemplatesTable, TableCreatorOf<TEmailTemplatesTable>(),
                    etoUseMarksTable | etoAllowImport | etoAttachedFiles | etoSmallDictionary,
                    QStringLiteral("EmailTemplates"), QStringLiteral("E5"));
    descriptors.Add(&EmailRulesTable, TableCreatorOf<TEmailRulesTable>(), etoAllowImport,
                    QStringLiteral("EmailRules"), QStringLiteral("E7"));
    descriptors.Add(&EmailAccountsTable, TableCreatorOf<TEmailAccountsTable>(),
                    etoUseMarksTable | etoAllowImport | etoSmallDictionary,
                    QStringLiteral("EmailAccounts"), QStringLiteral("E9"));
    // Of the five tables, the tasks and their recipients are the two that carry etoArchiving; a
    // change to one should consider the other.
    descriptors.Add(&EmailTasksTable, TableCreatorOf<TEmailTasksTable>(),
                    etoAllowTune | etoUseMarksTable | etoArchiving | etoUseAccessCanRestrictBy,
                    QStringLiteral("EmailSent"), QStringLiteral("E6"));
    descriptors.Add(&EmailRecipientsTable, TableCreatorOf<TEmailRecipientsTable>(), etoArchiving,
                    QStringLiteral("EmailRecipients"), QStringLiteral("E8"));
    // This is the event that StateTriggerEvent of the tasks table returns, and the two have to
    // stay the same.
    TriggerEvents()
        .Add(&EmailTasksTable, TriggerEmailTaskState,
             QStringLiteral("Изменился статус отправки E-mail"))
        .NeedModule(ModuleEmail);
}

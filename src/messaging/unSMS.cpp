/*
 * Prepares the four tables of the SMS channel and makes them known to the engine.
 * RegisterSMSTables passes the address of each global table pointer with a creator, options, a
 * table name and a short code. When a table is made, its Create sets the module, image, caption
 * and access item, then lets the messaging base class continue. The tables find one another by
 * registered name: rules look up templates, while tasks and recipients look up each other.
 */
#include "messaging/unSMS.h"

#include "base/process/cuLayerImageIndexes.h"
#include "base/values/cuLocalization.h"
#include "engine/services/unTriggerEvents.h"
#include "engine/tables/unTableLinks.h"
#include "engine/tables/unTlmTableDescriptors.h"
#include "model/settings/unModuleDescriptors.h"

// Null at start. Registration and the processor take the addresses of these pointers, so they can
// be handed over before a table exists.
TTlmTable *SMSTemplatesTable = nullptr;
TTlmTable *SMSRulesTable = nullptr;
TTlmTable *SMSTasksTable = nullptr;
TTlmTable *SMSRecipientsTable = nullptr;

namespace
{

constexpr TLocalizedString sSMSTemplates{u"Templates", u"Шаблоны"};
constexpr TLocalizedString sSMSRules{u"Rules", u"Правила"};
constexpr int kSMSImage = 147;
// Templates and rules share this access item, while tasks and recipients use "SMS", so rights to
// the dictionaries are separate from rights to the mailings.
const QString kSMSDictsAccessItem = QStringLiteral("SMS.Dicts");

} // namespace

void TSMSTemplatesTable::Create()
{
    NeedModule(ModuleSMS);
    SetImageIndex(ImageIndexWithOver16(kSMSImage, 86, locTopLeft));
    SetTableCaption(QStringLiteral("Шаблоны сообщений"));
    SetTableDescription(QStringLiteral("Таблица содержит шаблоны для отправки сообщений."));
    SetViewNodeCaption(LoadLocalizedString(sSMSTemplates));
    SetTableUserAccessItemName(kSMSDictsAccessItem);
    // The base Create runs last, when the module, captions and access item are already set; the
    // other three tables keep the same order.
    TMessagingTemplatesTable::Create();
}

void TSMSRulesTable::Create()
{
    NeedModule(ModuleSMS);
    SetImageIndex(ImageIndexWithOver16(kSMSImage, 172, locTopLeft));
    SetTableCaption(QStringLiteral("Правила рассылки сообщений"));
    SetTableDescription(
        QStringLiteral("Таблица содержит правила автоматической отправки сообщений."));
    SetViewNodeCaption(LoadLocalizedString(sSMSRules));
    SetTableUserAccessItemName(kSMSDictsAccessItem);
    TMessagingRulesTable::Create();
}

TTlmTable *TSMSRulesTable::TemplatesTableOf()
{
    // The name must stay equal to the one the templates are registered under below.
    return LinkedTable(this, QStringLiteral("VirIzorirSMSTemplates"));
}

void TSMSTasksTable::Create()
{
    NeedModule(ModuleSMS);
    SetImageIndex(kSMSImage);
    SetTableCaption(QStringLiteral("Задания отправки сообщений"));
    SetTableDescription(QStringLiteral(
        "Задания отправки сообщений: выполненные и выполняемые в данный момент."));
    SetViewNodeCaption(QStringLiteral("Рассылка сообщений"));
    SetTableUserAccessItemName(QStringLiteral("SMS"));
    TMessagingTasksTable::Create();
}

TMessagingRecipientsTable *TSMSTasksTable::RecipientsTableOf()
{
    // Tasks and recipients look each other up, so both sides use this lookup instead of the plain
    // LinkedTable of the rules. The cast gives null for a table of another class.
    return dynamic_cast<TMessagingRecipientsTable *>(
        LinkedTableOrInMaking(this, QStringLiteral("VirIzorirSMSRecipients")));
}

void TSMSRecipientsTable::Create()
{
    NeedModule(ModuleSMS);
    SetImageIndex(kSMSImage);
    SetTableCaption(QStringLiteral("Получатели сообщений"));
    SetTableUserAccessItemName(QStringLiteral("SMS"));
    TMessagingRecipientsTable::Create();
}

TMessagingTasksTable *TSMSRecipientsTable::TasksTableOf()
{
    return dynamic_cast<TMessagingTasksTable *>(
        LinkedTableOrInMaking(this, QStringLiteral("VirIzorirSMSTasks")));
}

void RegisterSMSTables()
{
    static bool registered = false;
    if (registered)
        return;
    // Set before the work, so a repeated call adds no second module, table or event.
    registered = true;
    ModuleDescriptors().Add(
        0, ModuleSMS, 800, kSMSImage, QStringLiteral("Рассылка сообщений"),
        QStringLiteral("Массовая рассылка сообщений клиентам (через SMS или WhatsApp), настройка "
                       "правил рассылки, шаблоны сообщений."),
        QStringLiteral("sms"), {}, &SMSTasksTable);
    TTlmTableDescriptors &descriptors = TableDescriptors();
    // The codes do not follow the order of the calls (Z5, Z7, Z6, Z8), and each belongs to one
    // table, so a new table needs a code of its own.
    descriptors.Add(&SMSTemplatesTable, TableCreatorOf<TSMSTemplatesTable>(),
                    etoUseMarksTable | etoAllowImport | etoSmallDictionary,
                    QStringLiteral("VirIzorirSMSTemplates"), QStringLiteral("Z5"));
    descriptors.Add(&SMSRulesTable, TableCreatorOf<TSMSRulesTable>(), etoAllowImport,
                    QStringLiteral("VirIzorirSMSRules"), QStringLiteral("Z7"));
    descriptors.Add(&SMSTasksTable, TableCreatorOf<TSMSTasksTable>(),
                    etoAllowTune | etoUseMarksTable | etoArchiving | etoUseAccessCanRestrictBy,
                    QStringLiteral("VirIzorirSMSTasks"), QStringLiteral("Z6"));
    descriptors.Add(&SMSRecipientsTable, TableCreatorOf<TSMSRecipientsTable>(), etoArchiving,
                    QStringLiteral("VirIzorirSMSRecipients"), QStringLiteral("Z8"));
    // The tasks class returns the same constant from StateTriggerEvent, which keeps the registered
    // event and the one the tasks report equal.
    TriggerEvents()
        .Add(&SMSTasksTable, TriggerSMSTaskState,
             QStringLiteral("Изменился статус отправки сообщения"))
        .NeedModule(ModuleSMS);
}

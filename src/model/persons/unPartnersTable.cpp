/*
 * Defines the partners table as a variant of the common persons table and registers it together
 * with its module. Registration gives both descriptor lists the address of PartnersTable, plus a
 * creator for the table. The same module number guards the table, its document template and the
 * module entry, so the three must stay in step.
 */
#include "model/persons/unPartnersTable.h"

#include "engine/fields/unTlmNumberFields.h"
#include "engine/tables/unTemplates.h"
#include "model/settings/unModuleDescriptors.h"

// Null at the start and not assigned here: the descriptors receive its address. Partners() casts
// it without a test, so it returns null as long as this is null.
TTlmTable *PartnersTable = nullptr;

namespace
{
constexpr int kPartnersPartners = 32;
}

void TPartnersTable::Create()
{
    NeedModule(kPartnersPartners);
    SetImageIndex(29);
    SetImageIndex40(57);
    SetTableCaption(QStringLiteral("Партнеры"));
    SetTableDescription(QStringLiteral("Таблица содержит список партнеров (контрагентов), с "
                                       "которыми взаимодействует ваша организация."));
    SetTableUserAccessItemName(QStringLiteral("Partners"));
    if (DataBase()) {
        TTemplateGroup *group = InitTemplateGroup(QStringLiteral("Partner"));
        // Added when the group lacks it, so creating the table again does not duplicate the
        // template.
        if (!group->TemplateByName(QStringLiteral("Partner.doc")))
            group->AddTemplate(QStringLiteral("Partner.doc"))->NeedModule(kPartnersPartners);
    }
    TCustomExtPersonsTable::Create();
}

void TPartnersTable::CreateMainFields()
{
    TCustomExtPersonsTable::CreateMainFields();
    // Partners take no part in the watch of expiring documents.
    SwitchOffFields({QStringLiteral("DocumentLimitsDelay"), QStringLiteral("DocumentLimitsDocs"),
                     QStringLiteral("DocumentLimitsNearDate")});
    AddUserDataFields(QStringLiteral("93"));
}

int TPartnersTable::GetImageIndexEx(bool AIsCompany)
{
    return AIsCompany ? 88 : 29;
}

int TPartnersTable::CurrentImageIndex()
{
    // An inactive company field counts as a person: the picture is 29 whatever value the field
    // holds.
    return GetImageIndexEx(IsCompany()->Active() && IsCompany()->Value());
}

TTlmTable *TPartnersTable::CreateMarksTable()
{
    return CreateGroupsTable(QStringLiteral("PartnerGroups"), QStringLiteral("N1"));
}

void RegisterPartnersTable()
{
    static bool registered = false;
    if (registered)
        return;
    // Set before the registering calls, so a call that comes back here meanwhile returns at once.
    registered = true;
    RegisterCustomPersonsModules();
    ModuleDescriptors().Add(0, kPartnersPartners, 750, 29, QStringLiteral("Партнеры"),
                            QStringLiteral("Работа с организациями-партнерами."), QString(), {},
                            &PartnersTable);
    TableDescriptors().Add(&PartnersTable, TableCreatorOf<TPartnersTable>(),
                           TTlmTableOptions(etoAllowTune) | etoUseMarksTable | etoAllowImport |
                               etoAttachedFiles | etoUseInFacadeSearch | etoSmallDictionary,
                           QStringLiteral("Partners"), QStringLiteral("N"));
}

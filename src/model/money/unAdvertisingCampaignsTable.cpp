/*
 * Keeps campaigns in a table that refers to itself: a campaign may name a parent, and a calculated
 * field holds the top of its branch. CreateFields makes both lookups and has the root field filled
 * through CurrentRootCampaign, which climbs the parent links from the current record. Registration
 * brings in the expense tables first, then adds the module and the table descriptor.
 */
#include "model/money/unAdvertisingCampaignsTable.h"

#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/tables/unTlmTableLocks.h"
#include "model/money/unExpensesTables.h"
#include "model/settings/unModuleDescriptors.h"

TTlmTable *AdvertisingCampaignsTable = nullptr;

void TAdvertisingCampaignsTable::Create()
{
    NeedModule(ModuleAdvertisingCampaigns);
    SetImageIndex(188);
    SetImageIndex40(78);
    SetTableCaption(QStringLiteral("Рекламные кампании"));
    SetTableDescription(
        QStringLiteral("Таблица содержит список текущих или прошедших рекламных кампаний."));
    SetTableUserAccessItemName(QStringLiteral("AdvertisingCampaigns"));
    TTlmTable::Create();
}

void TAdvertisingCampaignsTable::CreateFields()
{
    AddActualPeriodFields();
    AddNameField();
    TTlmLookupField *parent =
        AddLookupField(QStringLiteral("ParentAdvertisingCampaign"),
                       QStringLiteral("Родительская кампания"), {foHideByDefault}, this);
    FParent = parent->ID();
    FParent->SetDescription(QStringLiteral("Данное поле позволяет задать древовидную структуру."));
    FParent->SetMacro(QStringLiteral("PARENTADVERTISINGCAMPAING"));
    SetTreeParentField(FParent);
    TTlmLookupField *root =
        AddLookupField(QStringLiteral("RootAdvertisingCampaign"),
                       QStringLiteral("Корневая кампания"), {foHideByDefault}, this);
    FRoot = root->ID();
    FRoot->SetDescription(QStringLiteral("Кампания верхнего уровня."));
    FRoot->SetMacro(QStringLiteral("ROOTADVERTISINGCAMPAING"));
    // The root depends on the parent link and on the parent's name. CurrentRootCampaign has
    // returned, and its read lock is gone, before FRoot is written.
    FRoot->InitCalcByEvent({FParent, parent->Name()},
                           [this] { FRoot->SetValue(CurrentRootCampaign()); });
    AddUserDataFields(TID(QStringLiteral("97")));
    AddNotesField();
    SetSortFieldsByDefault(TTlmFieldDynArray{NameField()});
}

// With C under B under A, the cursor goes from C to B to A, whose null parent ends the loop, and A
// is returned.
TID TAdvertisingCampaignsTable::CurrentRootCampaign()
{
    TID result = Cur();
    // Guards against loops in the data. The starting record is not put in the list, so with A
    // under B and B under A, a walk from A meets B, A and B again, and returns B.
    TIDs met;
    TTableReadLock lock(this);
    while (!FParent->IsNull()) {
        const TID parent = FParent->Value();
        result = parent;
        if (met.contains(parent))
            break;
        met.append(parent);
        // The result is already set at this point, so a parent ID without a record is still
        // returned as the root.
        if (!Locate(parent))
            break;
    }
    return result;
}

void RegisterAdvertisingCampaignsTables()
{
    static bool registered = false;
    // A second call would add the same descriptors again.
    if (registered)
        return;
    registered = true;
    RegisterExpensesTables();
    ModuleDescriptors().Add(
        0, ModuleAdvertisingCampaigns, 755, 188, QStringLiteral("Рекламные кампании"),
        QStringLiteral("Учет проводимых рекламных кампаний. Совместно с модулем \"Агенты\" "
                       "позволяет получить статистику отдачи от рекламных кампаний."),
        QString(), {}, &AdvertisingCampaignsTable);
    TableDescriptors().Add(&AdvertisingCampaignsTable,
                           TableCreatorOf<TAdvertisingCampaignsTable>(),
                           etoAllowTune | etoUseMarksTable | etoAllowImport |
                               etoUseInFacadeSearch | etoSmallDictionary,
                           QStringLiteral("AdvertisingCampaigns"), QStringLiteral("A1"));
}

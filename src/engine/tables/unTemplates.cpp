#include "engine/tables/unTemplates.h"

#include "base/cuLog.h"
#include "engine/tables/unMacros.h"
#include "engine/tables/unTlmTableLocks.h"

namespace
{

// The first sub whose name equals AName without regard to case.
template <class T> T *SubByName(const TNode *AOwner, const QString &AName)
{
    for (TNode *n = AOwner->FirstSub(); n; n = n->NextSibling())
        if (auto *item = static_cast<T *>(n); item->Name().compare(AName, Qt::CaseInsensitive) == 0)
            return item;
    return nullptr;
}

} // namespace

void TMacrosFiller::FillMacros(TMacros *AMacros)
{
    if (!FTable)
        return;
    TTableReadLock lock(FTable);
    if (AMacros->FillMode() != mfmDefine) {
        FTable->CurrentFillMacros(AMacros);
    } else if (!FTable->IsEmpty()) {
        FTable->First();
        FTable->CurrentFillMacros(AMacros);
    }
}

TTemplate *TTemplate::NeedModule(int AModule)
{
    if (!FModuleDepending)
        FModuleDepending = std::make_unique<TModuleDepending>();
    FModuleDepending->NeedModule(AModule);
    return this;
}

TTemplateGroup::TTemplateGroup(const QString &AName, const QString &ACaption)
    : FName(AName), FCaption(ACaption)
{
}

TTemplateGroup::~TTemplateGroup()
{
    ClearSub();
}

bool TTemplateGroup::Active() const
{
    for (int i = 0; i < TemplateCount(); ++i)
        if (Templates(i)->Active())
            return true;
    return false;
}

TTemplate *TTemplateGroup::AddTemplate(const QString &AFileName)
{
    auto *t = new TTemplate(AFileName);
    t->SetOwner(this);
    return t;
}

TTemplate *TTemplateGroup::TemplateByName(const QString &AName) const
{
    return SubByName<TTemplate>(this, AName);
}

void TTemplateGroup::AddMacrosFiller(std::unique_ptr<TMacrosFiller> AFiller)
{
    FMacrosFillers.push_back(std::move(AFiller));
}

void TTemplateGroup::RegisterMacrosFiller(TMacrosFillerClass AClass)
{
    FMacrosFillerClasses.push_back(AClass);
}

void TTemplateGroup::CreateFillers()
{
    if (FFillersCreated)
        return;
    FFillersCreated = true;
    for (TMacrosFillerClass fillerClass : FMacrosFillerClasses)
        AddMacrosFiller(fillerClass());
}

void TTemplateGroup::FillMacros(TMacros *AMacros)
{
    CreateFillers();
    for (size_t i = 0; i < FMacrosFillers.size(); ++i)
        FMacrosFillers[i]->FillMacros(AMacros);
}

TTlmTable *TTemplateGroup::GetTable()
{
    CreateFillers();
    for (const auto &filler : FMacrosFillers)
        if (filler->Table())
            return filler->Table();
    return nullptr;
}

void TTemplateGroup::ClearMacrosFillers()
{
    FMacrosFillers.clear();
    FFillersCreated = false;
}

TTemplates::~TTemplates()
{
    ClearSub();
}

TTemplateGroup *TTemplates::NeedGroup(const QString &AName, const QString &ACaption)
{
    TTemplateGroup *group = GroupByName(AName);
    if (!group) {
        group = new TTemplateGroup(AName, ACaption);
        group->SetOwner(this);
    } else if (group->Caption().isEmpty()) {
        group->SetCaption(ACaption);
    }
    return group;
}

TTemplateGroup *TTemplates::GroupByName(const QString &AName) const
{
    return SubByName<TTemplateGroup>(this, AName);
}

void TTemplates::ModulesDefined(const TIntegerDynArray &AEnabledModules)
{
    LogInfo(QStringLiteral("Templates.ModulesDefined"));
    for (int g = 0; g < GroupCount(); ++g)
        for (int t = 0; t < Groups(g)->TemplateCount(); ++t) {
            TTemplate *item = Groups(g)->Templates(t);
            item->SetActive(!item->ModuleDepending() ||
                            item->ModuleDepending()->ActiveForEnabledModules(AEnabledModules));
        }
}

void TTemplates::ClearCreatedMacrosFillersAndTemplates()
{
    LogInfo(QStringLiteral("Templates.ClearCreatedMacrosFillersAndTemplates"));
    for (int g = 0; g < GroupCount(); ++g) {
        Groups(g)->ClearMacrosFillers();
        Groups(g)->ClearTemplates();
    }
}

TTemplates &Templates()
{
    static TTemplates registry;
    return registry;
}

/*
 * Keeps the registry of modules as a list of descriptors ordered by sort weight and searched by
 * code. Registration goes through Add, which hands back the descriptor so that the caller can
 * chain NeedModule on it; InUse later reads the test and the table variable stored there. The
 * table variable is held by address, so a table assigned after registration is still seen.
 */
#include "model/unModuleDescriptors.h"

#include "engine/unTlmTable.h"

#include <algorithm>

TModuleDescriptor *TModuleDescriptor::NeedModule(int ACode)
{
    // A code already declared is not added twice, so repeated calls are harmless.
    if (!FNeededModules.contains(ACode))
        FNeededModules.append(ACode);
    return this;
}

bool TModuleDescriptor::InUse() const
{
    if (InUseFunc && InUseFunc())
        return true;
    TTlmTable *table = TableVar ? *TableVar : nullptr;
    if (!table)
        return false;
    // The reference is held just around the count; no return may come between the two calls, or
    // the reference would stay.
    table->IncRefCount();
    const bool used = table->RecordCount() > 0;
    table->DecRefCount();
    return used;
}

TModuleDescriptor *TModuleDescriptors::Add(int AOwnerCode, int ACode, int ASortWeight,
                                           int AImageIndex, const QString &ACaption,
                                           const QString &ADescription, const QString &ALink,
                                           TModuleOptions AOptions, TTlmTable **ATableVar,
                                           TModuleDescriptor::TInUseFunc AInUseFunc)
{
    if (TModuleDescriptor *existing = Find(ACode))
        return existing;
    auto item = std::make_unique<TModuleDescriptor>();
    item->OwnerCode = AOwnerCode;
    item->Code = ACode;
    item->SortWeight = ASortWeight;
    item->ImageIndex = AImageIndex;
    item->Caption = ACaption;
    item->Description = ADescription;
    item->Link = ALink;
    item->Options = AOptions;
    item->TableVar = ATableVar;
    item->InUseFunc = std::move(AInUseFunc);
    // Finds the first item heavier than the new one: among weights 10, 20, 30 a new 20 goes before
    // 30.
    const auto at = std::upper_bound(FItems.begin(), FItems.end(), ASortWeight,
                                     [](int AWeight, const std::unique_ptr<TModuleDescriptor> &A) {
                                         return AWeight < A->SortWeight;
                                     });
    // The items are owned through unique_ptr, so pointers returned earlier stay valid when the
    // insertion shifts the vector.
    return FItems.insert(at, std::move(item))->get();
}

TModuleDescriptor *TModuleDescriptors::Find(int ACode) const
{
    for (const auto &item : FItems)
        if (item->Code == ACode)
            return item.get();
    return nullptr;
}

TModuleDescriptors &ModuleDescriptors()
{
    static TModuleDescriptors registry;
    return registry;
}

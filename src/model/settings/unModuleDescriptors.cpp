/*
 * Keeps the modules in a list sorted by weight, with one descriptor per code, and tells whether a
 * module is used. ModuleDescriptors creates the list on first use and has RegisterSystemModules
 * fill it before returning it, so a later Add with a known code completes the descriptor already
 * there. The text functions convert a set of codes to comma text and back, consulting the registry
 * for one special word.
 */
#include "model/settings/unModuleDescriptors.h"

#include "engine/tables/unTableLinks.h"
#include "engine/tables/unTlmTable.h"

#include <algorithm>

TModuleDescriptor *TModuleDescriptor::NeedModule(int ACode)
{
    // Repeats are dropped, so registering a module again can safely name the same needs.
    if (!FNeededModules.contains(ACode))
        FNeededModules.append(ACode);
    return this;
}

TModuleDescriptor *TModuleDescriptor::NeedModules(const TIntegerDynArray &ACodes)
{
    for (int code : ACodes)
        NeedModule(code);
    return this;
}

bool TModuleDescriptor::InUse() const
{
    // A false answer does not settle it; the table is still asked.
    if (InUseFunc && InUseFunc())
        return true;
    TTlmTable *table = TableOfVar(TableVar);
    if (!table)
        return false;
    // The reference is held while the records are counted and must be given back on every path
    // after this.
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
    // For a known code the owner, weight, image, caption and options passed in are ignored.
    if (TModuleDescriptor *existing = ItemByCode(ACode)) {
        if (!ADescription.isEmpty())
            existing->Description = ADescription;
        // Unlike the description, which a later non-empty one replaces, the first non-empty link
        // stays.
        if (existing->Link.isEmpty())
            existing->Link = ALink;
        if (ATableVar)
            existing->TableVar = ATableVar;
        if (AInUseFunc)
            existing->InUseFunc = std::move(AInUseFunc);
        return existing;
    }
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
    // Finds the place after equal weights: adding 20 to 10, 20, 20, 30 inserts at index 3.
    const auto at = std::upper_bound(FItems.begin(), FItems.end(), ASortWeight,
                                     [](int AWeight, const std::unique_ptr<TModuleDescriptor> &A) {
                                         return AWeight < A->SortWeight;
                                     });
    // The descriptor lives on the heap, so the returned pointer survives later insertions, while
    // indexes may shift.
    return FItems.insert(at, std::move(item))->get();
}

TModuleDescriptor *TModuleDescriptors::ItemByCode(int ACode) const
{
    const int index = IndexOfModuleByCode(ACode);
    return index < 0 ? nullptr : Items(index);
}

// The list is ordered by weight, not code, hence the linear search.
int TModuleDescriptors::IndexOfModuleByCode(int ACode) const
{
    for (size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i]->Code == ACode)
            return int(i);
    return -1;
}

int TModuleDescriptors::IndexOfModuleByCaption(const QString &AModuleCaption) const
{
    for (size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i]->Caption == AModuleCaption)
            return int(i);
    return -1;
}

TModuleDescriptors &ModuleDescriptors()
{
    static TModuleDescriptors *registry = [] {
        static TModuleDescriptors modules;
        // Runs inside the initialisation of the static above, so the registering code must use its
        // parameter and not call ModuleDescriptors.
        RegisterSystemModules(modules);
        return &modules;
    }();
    return *registry;
}

QString ModuleCodesToCommaText(const TIntegerDynArray &ACodes)
{
    QStringList items;
    items.reserve(ACodes.size());
    for (int code : ACodes)
        items << QString::number(code);
    return items.join(QLatin1Char(','));
}

TIntegerDynArray CommaTextToModuleCodes(const QString &AText)
{
    TIntegerDynArray codes;
    if (AText == QLatin1String("Recommended")) {
        const TModuleDescriptors &modules = ModuleDescriptors();
        for (int i = 0; i < modules.Count(); ++i)
            if (modules.Items(i)->Options.testFlag(moRecommended))
                codes << modules.Items(i)->Code;
        return codes;
    }
    // Splitting an empty text would yield one empty item and so a code of 0.
    if (AText.isEmpty())
        return codes;
    for (const QString &item : AText.split(QLatin1Char(','))) {
        bool ok = false;
        const int code = item.trimmed().toInt(&ok);
        // A bad item keeps its position as 0: "64,x" gives 64 and 0.
        codes << (ok ? code : 0);
    }
    return codes;
}

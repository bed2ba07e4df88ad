/*
 * Implements module conditions, enumeration lists and the extra access conditions. An item reaches
 * its TModuleDepending through Depending(), which creates it on first demand, so an item without a
 * condition holds a null pointer and counts as available. TEnum owns its items, and copies are
 * made by Assign, level by level from list to item to condition. TAccessItemAddits stands apart
 * and turns its fields into knot parameters and back.
 */
#include "base/process/cuEnum.h"

#include "base/knots/cuKnot.h"

void TModuleDepending::NeedModule(int AModule)
{
    FNeed.append(AModule);
}

void TModuleDepending::NeedAnyModule(const TIntegerDynArray &AModules)
{
    // All calls feed one group: {1, 2} followed by {3} is met by any of 1, 2 or 3.
    FNeedAny.append(AModules);
}

void TModuleDepending::Add(const TModuleDepending &ASource)
{
    AddUniqueIntegerArray(FNeed, ASource.FNeed);
    AddUniqueIntegerArray(FNeedAny, ASource.FNeedAny);
}

void TModuleDepending::Assign(const TModuleDepending &ASource)
{
    FNeed = ASource.FNeed;
    FNeedAny = ASource.FNeedAny;
}

// With Need {1, 2} and NeedAny {3, 4}, enabled {1, 2, 4} passes, while {1, 3, 4} fails on 2.
bool TModuleDepending::ActiveForEnabledModules(const TIntegerDynArray &AEnabledModules) const
{
    for (int module : FNeed)
        if (!AEnabledModules.contains(module))
            return false;
    return FNeedAny.isEmpty() || CountIntegersFound(FNeedAny, AEnabledModules) > 0;
}

// A non-empty result does not mean the condition fails: NeedAny {3, 4} with 3 enabled still
// returns 4.
TIntegerDynArray TModuleDepending::CalcNeededModules(const TIntegerDynArray &AEnabledModules) const
{
    TIntegerDynArray result = FNeed;
    result.append(FNeedAny);
    RemoveIntegerArray(result, AEnabledModules);
    return result;
}

TModuleDepending &TEnumItem::Depending()
{
    if (!FModuleDepending)
        FModuleDepending = std::make_unique<TModuleDepending>();
    return *FModuleDepending;
}

TEnumItem &TEnumItem::NeedModule(int AModule)
{
    Depending().NeedModule(AModule);
    return *this;
}

TEnumItem &TEnumItem::NeedAnyModule(const TIntegerDynArray &AModules)
{
    Depending().NeedAnyModule(AModules);
    return *this;
}

bool TEnumItem::ActiveForEnabledModules(const TIntegerDynArray &AEnabledModules) const
{
    return !FModuleDepending || FModuleDepending->ActiveForEnabledModules(AEnabledModules);
}

void TEnumItem::Assign(const TEnumItem &ASource)
{
    FID = ASource.FID;
    FImageIndex = ASource.FImageIndex;
    FInitialCaption = ASource.FInitialCaption;
    FCustomCaption = ASource.FCustomCaption;
    FActive = ASource.FActive;
    FOptions = ASource.FOptions;
    FIsUnion = ASource.FIsUnion;
    FUnionIDs = ASource.FUnionIDs;
    // Dropped first, so a source without a condition leaves none here; otherwise a new object is
    // filled, not shared with the source.
    FModuleDepending.reset();
    if (ASource.FModuleDepending)
        Depending().Assign(*ASource.FModuleDepending);
}

TEnumItem &TEnum::Add(int AID, int AImageIndex, const QString &ACaption, TEnumItemOptions AOptions)
{
    return Insert(-1, AID, AImageIndex, ACaption, AOptions);
}

TEnumItem &TEnum::Insert(int AIndex, int AID, int AImageIndex, const QString &ACaption,
                         TEnumItemOptions AOptions)
{
    auto item = std::make_unique<TEnumItem>();
    item->SetID(AID);
    item->SetImageIndex(AImageIndex);
    item->SetInitialCaption(ACaption);
    item->SetOptions(AOptions);
    // Taken before the move empties the pointer. The item keeps its heap address, so the reference
    // survives later growth of the list.
    TEnumItem &result = *item;
    // An index at or past the end appends too: with three items, 3 and 7 both do.
    if (AIndex < 0 || AIndex >= Count())
        FItems.push_back(std::move(item));
    else
        FItems.insert(FItems.begin() + AIndex, std::move(item));
    return result;
}

void TEnum::Clear()
{
    while (!FItems.empty())
        FItems.pop_back();
}

void TEnum::Assign(const TEnum &ASource)
{
    // Clear would otherwise destroy the items about to be copied.
    if (&ASource == this)
        return;
    Clear();
    for (const auto &source : ASource.FItems) {
        auto item = std::make_unique<TEnumItem>();
        item->Assign(*source);
        FItems.push_back(std::move(item));
    }
}

TEnumItem *TEnum::ItemByID(int AID) const
{
    for (const auto &item : FItems)
        if (!item->IsUnion() && item->ID() == AID)
            return item.get();
    return nullptr;
}

TEnumItem *TEnum::ItemByCaption(const QString &ACaption) const
{
    // Compares the custom caption when one is set, so a renamed item is no longer found by its
    // initial caption.
    for (const auto &item : FItems)
        if (item->Caption() == ACaption)
            return item.get();
    return nullptr;
}

void TAccessItemAddits::Clear()
{
    *this = TAccessItemAddits();
}

bool TAccessItemAddits::IsEmpty() const
{
    return !OwnerOnly && CreateDateOnly == 0 && !ExecutionPeriod && MarkOnly.isEmpty() &&
           ExceptMark.isEmpty() && OrMarks.isEmpty();
}

// Overwrites every field; for flags and numbers an absent parameter gives the default, matching
// what SaveToKnot leaves out.
void TAccessItemAddits::LoadFromKnot(const TKnot &AKnot)
{
    OwnerOnly = AKnot.ReadBool(QStringLiteral("UO"), false);
    CreateDateOnly = AKnot.ReadInt(QStringLiteral("LM"), 0);
    ExecutionPeriod = AKnot.ReadBool(QStringLiteral("EP"), false);
    ExecutionDaysBefore = AKnot.ReadInt(QStringLiteral("EB"), 0);
    ExecutionDaysAfter = AKnot.ReadInt(QStringLiteral("EA"), 0);
    MarkOnly = AKnot.ReadStr(QStringLiteral("MarkOnly"));
    ExceptMark = AKnot.ReadStr(QStringLiteral("ExceptMark"));
    OrMarks = CommaTextToIDs(AKnot.ReadStr(QStringLiteral("OrMarks")));
}

void TAccessItemAddits::SaveToKnot(TKnot &AKnot) const
{
    if (OwnerOnly)
        AKnot.WriteBool(QStringLiteral("UO"), true);
    if (CreateDateOnly != 0)
        AKnot.WriteInt(QStringLiteral("LM"), CreateDateOnly);
    // The day counts travel only with the flag: 3 days before with the period off are not stored.
    if (ExecutionPeriod) {
        AKnot.WriteBool(QStringLiteral("EP"), true);
        AKnot.WriteInt(QStringLiteral("EB"), ExecutionDaysBefore);
        AKnot.WriteInt(QStringLiteral("EA"), ExecutionDaysAfter);
    }
    if (!MarkOnly.isEmpty())
        AKnot.WriteStr(QStringLiteral("MarkOnly"), MarkOnly);
    if (!ExceptMark.isEmpty())
        AKnot.WriteStr(QStringLiteral("ExceptMark"), ExceptMark);
    if (!OrMarks.isEmpty())
        AKnot.WriteStr(QStringLiteral("OrMarks"), IDsToCommaText(OrMarks));
}

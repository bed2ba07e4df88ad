#pragma once
// Enumerations and module conditions. The system is built from optional
// modules (feature areas with an integer number); tables, fields, views,
// commands and enumeration items declare the modules they need in a
// TModuleDepending. TEnum is the ordered list of identifier and caption pairs
// behind every enumerated field. TAccessItemAddits holds the extra conditions
// of one access right and keeps them in a knot.
#include "base/values/cuArrays.h"
#include "base/values/cuID.h"

#include <QFlags>
#include <QString>

#include <memory>
#include <vector>

class TKnot;

class TModuleDepending
{
public:
    // Modules that must all be enabled.
    const TIntegerDynArray &Need() const { return FNeed; }
    // Modules of which at least one must be enabled (none: no such condition).
    const TIntegerDynArray &NeedAny() const { return FNeedAny; }

    void NeedModule(int AModule);
    void NeedAnyModule(const TIntegerDynArray &AModules);
    // Adds ASource's modules not yet listed.
    void Add(const TModuleDepending &ASource);
    void Assign(const TModuleDepending &ASource);
    bool ActiveForEnabledModules(const TIntegerDynArray &AEnabledModules) const;
    // The modules still missing: Need followed by NeedAny, less one occurrence
    // of each enabled module (to tell the user what a feature needs).
    TIntegerDynArray CalcNeededModules(const TIntegerDynArray &AEnabledModules) const;

private:
    TIntegerDynArray FNeed;
    TIntegerDynArray FNeedAny;
};

enum TEnumItemOption {
    cioSeparatorBefore = 0x1, // pick lists put a separator before it (unless first)
    cioDeprecated = 0x2,      // not offered in pick lists; stored values still show it
};
Q_DECLARE_FLAGS(TEnumItemOptions, TEnumItemOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TEnumItemOptions)

class TEnumItem
{
public:
    TEnumItem() = default;
    TEnumItem(const TEnumItem &) = delete;
    TEnumItem &operator=(const TEnumItem &) = delete;

    int ID() const { return FID; }
    void SetID(int AValue) { FID = AValue; }
    int ImageIndex() const { return FImageIndex; }
    void SetImageIndex(int AValue) { FImageIndex = AValue; }
    const QString &InitialCaption() const { return FInitialCaption; }
    void SetInitialCaption(const QString &AValue) { FInitialCaption = AValue; }
    const QString &CustomCaption() const { return FCustomCaption; }
    void SetCustomCaption(const QString &AValue) { FCustomCaption = AValue; }
    // The custom caption when set, else the initial one.
    const QString &Caption() const
    {
        return FCustomCaption.isEmpty() ? FInitialCaption : FCustomCaption;
    }
    bool Active() const { return FActive; }
    void SetActive(bool AValue) { FActive = AValue; }
    TEnumItemOptions Options() const { return FOptions; }
    void SetOptions(TEnumItemOptions AValue) { FOptions = AValue; }
    // A union item stands for several identifiers; lookups by identifier skip it.
    bool IsUnion() const { return FIsUnion; }
    void SetIsUnion(bool AValue) { FIsUnion = AValue; }
    const TIntegerDynArray &UnionIDs() const { return FUnionIDs; }
    void SetUnionIDs(const TIntegerDynArray &AValue) { FUnionIDs = AValue; }

    // The item's module condition; none means always available.
    const TModuleDepending *ModuleDepending() const { return FModuleDepending.get(); }
    // Add to the condition (created when missing); chainable after TEnum::Add.
    TEnumItem &NeedModule(int AModule);
    TEnumItem &NeedAnyModule(const TIntegerDynArray &AModules);
    bool ActiveForEnabledModules(const TIntegerDynArray &AEnabledModules) const;
    void Assign(const TEnumItem &ASource);

private:
    TModuleDepending &Depending();

    int FID = 0;
    int FImageIndex = -1;
    QString FInitialCaption;
    QString FCustomCaption;
    bool FActive = true;
    std::unique_ptr<TModuleDepending> FModuleDepending;
    TEnumItemOptions FOptions;
    bool FIsUnion = false;
    TIntegerDynArray FUnionIDs;
};

class TEnum
{
public:
    TEnum() = default;
    TEnum(const TEnum &) = delete;
    TEnum &operator=(const TEnum &) = delete;

    int Count() const { return int(FItems.size()); }
    TEnumItem &Items(int AIndex) const { return *FItems[size_t(AIndex)]; }

    TEnumItem &Add(int AID, int AImageIndex, const QString &ACaption,
                   TEnumItemOptions AOptions = {});
    // Inserted at AIndex; appended when AIndex is negative.
    TEnumItem &Insert(int AIndex, int AID, int AImageIndex, const QString &ACaption,
                      TEnumItemOptions AOptions = {});
    void Clear();
    void Assign(const TEnum &ASource);
    // The first item with the identifier that is not a union item, or null.
    TEnumItem *ItemByID(int AID) const;
    // The first item whose caption equals ACaption exactly, or null.
    TEnumItem *ItemByCaption(const QString &ACaption) const;

private:
    std::vector<std::unique_ptr<TEnumItem>> FItems;
};

// Extra conditions of one access right of a user.
class TAccessItemAddits
{
public:
    bool OwnerOnly = false;       // only records owned by the user
    int CreateDateOnly = 0;       // a window of creation dates (0: none)
    bool ExecutionPeriod = false; // limited to a period around today
    int ExecutionDaysBefore = 0;
    int ExecutionDaysAfter = 0;
    TID MarkOnly;   // only records with this mark
    TID ExceptMark; // not records with this mark
    TIDs OrMarks;   // records with any of these marks

    void Clear();
    // No condition set (the day counts alone do not count).
    bool IsEmpty() const;
    // Parameters "UO", "LM", "EP", "EB", "EA", "MarkOnly", "ExceptMark",
    // "OrMarks"; only the set conditions are written.
    void LoadFromKnot(const TKnot &AKnot);
    void SaveToKnot(TKnot &AKnot) const;
};

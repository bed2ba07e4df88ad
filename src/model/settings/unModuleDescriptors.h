#pragma once
// The registry of the system's modules: the feature areas a database switches
// on and off (its enabled-module set). The business units register theirs at
// start-up, next to their tables; the module list of the database settings
// shows them by sort weight, and a module whose table has records (or whose
// own test answers true) counts as in use.
#include "base/values/cuArrays.h"

#include <QFlags>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class TTlmTable;

// The services and goods module, shared by the order lines and the
// settlements' details.
constexpr int ModuleServices = 0x40000000;

enum TModuleOption : quint32 {
    moRecommended = 1u << 0,      // offered as switched on for a new database
    moDeprecatedModule = 1u << 1, // kept for old databases only
    moCustom = 1u << 2,
};
Q_DECLARE_FLAGS(TModuleOptions, TModuleOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TModuleOptions)

class TModuleDescriptor
{
public:
    using TInUseFunc = std::function<bool()>;

    int OwnerCode = 0;
    int Code = 0;
    int SortWeight = 0;
    int ImageIndex = -1;
    QString Caption;
    QString Description;
    QString Link; // the module's key ("cashbox"); empty for none
    TModuleOptions Options;
    TTlmTable **TableVar = nullptr; // records in it show the module is used
    TInUseFunc InUseFunc;

    const TIntegerDynArray &NeededModules() const { return FNeededModules; }
    // Declares a module this one requires; returns the descriptor.
    TModuleDescriptor *NeedModule(int ACode);
    TModuleDescriptor *NeedModules(const TIntegerDynArray &ACodes);
    // The test answers true, else the table has records.
    bool InUse() const;

private:
    TIntegerDynArray FNeededModules;
};

class TModuleDescriptors
{
public:
    // Registers a module; the list stays ordered by sort weight (equal
    // weights keep registration order). The registry starts with every module
    // of the system in its place (its code, owner, weight, image, caption,
    // key, options and needed modules); the unit implementing a module
    // registers it again, which keeps the module's place and caption and adds
    // the unit's description, in-use check and needed modules.
    TModuleDescriptor *Add(int AOwnerCode, int ACode, int ASortWeight, int AImageIndex,
                           const QString &ACaption, const QString &ADescription,
                           const QString &ALink, TModuleOptions AOptions,
                           TTlmTable **ATableVar = nullptr,
                           TModuleDescriptor::TInUseFunc AInUseFunc = {});
    int Count() const { return int(FItems.size()); }
    TModuleDescriptor *Items(int AIndex) const { return FItems[size_t(AIndex)].get(); }
    TModuleDescriptor *Find(int ACode) const { return ItemByCode(ACode); }
    // nullptr / -1 when absent; the caption is compared exactly.
    TModuleDescriptor *ItemByCode(int ACode) const;
    int IndexOfModuleByCode(int ACode) const;
    int IndexOfModuleByCaption(const QString &AModuleCaption) const;

private:
    std::vector<std::unique_ptr<TModuleDescriptor>> FItems;
};

// The registry of the run, made on first use with the system's modules.
TModuleDescriptors &ModuleDescriptors();
// Fills a registry with the system's modules (done once by ModuleDescriptors).
void RegisterSystemModules(TModuleDescriptors &AModules);

// The enabled-module set as text: the codes in order joined by "," (empty
// for none).
QString ModuleCodesToCommaText(const TIntegerDynArray &ACodes);
// Back from text: "Recommended" gives every recommended module in registry
// order; otherwise each comma item is a code (0 where it is not a number).
TIntegerDynArray CommaTextToModuleCodes(const QString &AText);

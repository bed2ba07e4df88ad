#pragma once
// The registry of the system's modules: the feature areas a database switches
// on and off (its enabled-module set). The business units register theirs at
// start-up, next to their tables; the module list of the database settings
// shows them by sort weight, and a module whose table has records (or whose
// own test answers true) counts as in use.
#include "base/cuArrays.h"

#include <QFlags>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class TTlmTable;

enum TModuleOption : quint32 {
    moRecommended = 1u << 0,      // offered as switched on for a new database
    moDeprecatedModule = 1u << 1, // kept for old databases only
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
    // The test answers true, else the table has records.
    bool InUse() const;

private:
    TIntegerDynArray FNeededModules;
};

class TModuleDescriptors
{
public:
    // Registers a module; the list stays ordered by sort weight (equal
    // weights keep registration order). A code registered again replaces
    // nothing: the first registration is returned.
    TModuleDescriptor *Add(int AOwnerCode, int ACode, int ASortWeight, int AImageIndex,
                           const QString &ACaption, const QString &ADescription,
                           const QString &ALink, TModuleOptions AOptions,
                           TTlmTable **ATableVar = nullptr,
                           TModuleDescriptor::TInUseFunc AInUseFunc = {});
    int Count() const { return int(FItems.size()); }
    TModuleDescriptor *Items(int AIndex) const { return FItems[size_t(AIndex)].get(); }
    TModuleDescriptor *Find(int ACode) const;

private:
    std::vector<std::unique_ptr<TModuleDescriptor>> FItems;
};

// The registry of the run, made on first use.
TModuleDescriptors &ModuleDescriptors();

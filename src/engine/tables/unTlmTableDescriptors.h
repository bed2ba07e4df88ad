#pragma once
// Table descriptors: the process-wide registry of the tables every database
// has. Each table is declared once, at start-up, by the unit that implements
// it: its global variable, its class, options, table name and char name. The
// database object walks the registry in registration order, creates each
// table and stores it in its variable, so that code everywhere reaches a
// table through its variable.
//
// Registration is explicit: each folder has one registration function
// (RegisterEngineTables(), RegisterModelTables(), …) and start-up calls them
// in a fixed order. A unit may replace the class of a table declared by
// another; the replacement holds whether it is registered before or after
// the table's Add.
#include "engine/fields/unTlmTypes.h"

#include <QList>
#include <QString>

#include <memory>
#include <type_traits>
#include <vector>

class TTlmTable;

// A table class as something to create: makes the object only; the database
// then runs the table's construction steps on it (CreateEx).
using TTlmTableCreator = TTlmTable *(*)();
template <class T> TTlmTable *CreateTableObject()
{
    T *table = new T;
    // The class's own read check of a record is the base one (every record
    // passes) unless the class or an ancestor declares its own: the member
    // found is then not the base's.
    table->SetClassReadCheckReadsRecord(
        !std::is_same_v<decltype(&T::CurrentCheckReadAccessEx), bool (TTlmTable::*)()>);
    return table;
}
template <class T> constexpr TTlmTableCreator TableCreatorOf()
{
    return &CreateTableObject<T>;
}

// The global variable that receives a table; also the key of its descriptor.
using PTlmTable = TTlmTable **;

class TTlmTableDescriptor
{
public:
    TTlmTableDescriptor(PTlmTable ATableVar, TTlmTableCreator ATableClass,
                        TTlmTableOptions AOptions, const QString &ATableName,
                        const QString &ACharName)
        : FTableClass(ATableClass), FTableVar(ATableVar), FTableName(ATableName),
          FCharName(ACharName), FOptions(AOptions)
    {
    }

    TTlmTableCreator TableClass() const { return FTableClass; }
    void SetTableClass(TTlmTableCreator AValue) { FTableClass = AValue; }
    PTlmTable TableVar() const { return FTableVar; }
    const QString &TableName() const { return FTableName; }
    const QString &CharName() const { return FCharName; }
    TTlmTableOptions Options() const { return FOptions; }
    // A table of a module whose section makes it (through its variable) when
    // first opened: the database's opening leaves it unmade. Anything that
    // asks for it is served all the same: the table's name, a walk over all
    // tables, a link search make it first; a table with a variable only, one
    // that holds no reference from its making (no single-record table), and
    // never a table whose module acts at the start (rules, jobs).
    bool MadeOnFirstNeed() const { return FMadeOnFirstNeed; }
    TTlmTableDescriptor *SetMadeOnFirstNeed(bool AValue = true)
    {
        FMadeOnFirstNeed = AValue && FTableVar != nullptr;
        return this;
    }
    // The modules the table needs to be active (as its own NeedModule says):
    // a caller that uses the table only while it is active does not make it
    // while one of them is switched off (ActiveTableOfVar).
    const QList<int> &NeededModules() const { return FNeededModules; }
    TTlmTableDescriptor *NeedModule(int AModule)
    {
        FNeededModules.append(AModule);
        return this;
    }

private:
    TTlmTableCreator FTableClass;
    PTlmTable FTableVar;
    QString FTableName;
    QString FCharName;
    TTlmTableOptions FOptions;
    bool FMadeOnFirstNeed = false;
    QList<int> FNeededModules;
};

class TTlmTableDescriptors
{
public:
    TTlmTableDescriptors() = default;
    TTlmTableDescriptors(const TTlmTableDescriptors &) = delete;
    TTlmTableDescriptors &operator=(const TTlmTableDescriptors &) = delete;

    // Appends a descriptor; its class is the first replacement recorded for
    // the variable before, when there is one, else ATableClass.
    TTlmTableDescriptor *Add(PTlmTable ATableVar, TTlmTableCreator ATableClass,
                             TTlmTableOptions AOptions, const QString &ATableName,
                             const QString &ACharName);
    // The descriptor of the variable, nullptr when it was never added.
    TTlmTableDescriptor *Find(PTlmTable ATableVar) const;
    int Count() const { return int(FItems.size()); }
    TTlmTableDescriptor *Items(int AIndex) const { return FItems[size_t(AIndex)].get(); }
    // A registered variable's descriptor takes the class at once (and is
    // returned); otherwise the replacement waits for the variable's Add and
    // nullptr is returned. Waiting replacements are never removed.
    TTlmTableDescriptor *Replace(PTlmTable ATableVar, TTlmTableCreator ANewClass);

private:
    struct TPendingReplacement {
        PTlmTable TableVar;
        TTlmTableCreator TableClass;
    };
    std::vector<std::unique_ptr<TTlmTableDescriptor>> FItems;
    QList<TPendingReplacement> FReplacements;
};

// The registry of the run, made on first use.
TTlmTableDescriptors &TableDescriptors();

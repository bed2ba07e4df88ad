#pragma once
// A database of the settings, rooms and neighbouring tables for the tests of
// the business tables: the registered tables made through their variables as
// the database object makes them, every one referenced, the variables cleared
// again when the database goes.
#include "../engine/TlmTableFixture.h"

#include <initializer_list>

class ModelDataBase : public FakeDataBase
{
public:
    ModelDataBase() = default;
    ModelDataBase(std::initializer_list<TTlmTable **> AVars, const TIntegerDynArray &AModules = {})
    {
        Make(AVars, AModules);
    }
    ~ModelDataBase() override
    {
        RunPendingDeletions();
        for (int i = TableCount() - 1; i >= 0; --i)
            Tables(i)->DecRefCount();
    }
    ModelDataBase(const ModelDataBase &) = delete;
    ModelDataBase &operator=(const ModelDataBase &) = delete;

    // Makes the tables of the variables (and whatever they refer to) with the
    // modules enabled; then every table of the database (stand-ins added
    // before included) is referenced.
    void Make(std::initializer_list<TTlmTable **> AVars, const TIntegerDynArray &AModules)
    {
        Modules = AModules;
        for (TTlmTable **var : AVars)
            CheckTableCreated(var);
        for (int i = 0; i < TableCount(); ++i) {
            Tables(i)->UpdateActiveByModules();
            Tables(i)->IncRefCount();
        }
    }

    // Edits the first record of a single-record table (Gen, ...) in a
    // transaction of its own.
    template <class F> void EditFirstRecord(TTlmTable *ATable, F &&ASet)
    {
        BeginTransaction(etpNormal);
        ATable->BeginUpdate();
        ATable->SetCurrentRecordIndex(0);
        ATable->Edit();
        ASet();
        ATable->Post();
        ATable->EndUpdate();
        EndTransaction();
    }

    // The number of transactions written so far.
    int WrittenCount() const { return int(Written.size()); }
};

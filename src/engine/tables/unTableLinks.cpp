/*
 * Finds other tables of a database, either by name or through the variable a table is registered
 * with, and makes a registered table that is still absent. Lookups by name use the asking table's
 * own database and fall back to the active one; lookups by variable work on the active database. A
 * lookup that fails gives nullptr, so callers test the result. AppendPosted stands apart: it adds
 * one record to a table already in hand.
 */
#include "engine/tables/unTableLinks.h"

#include "engine/tables/unTlmTableLocks.h"

#include "engine/storage/unTlmCustomDataBase.h"
#include "engine/tables/unTlmTable.h"

TTlmTable *LinkedTable(const TTlmCustomTable *AFrom, const QString &ATableName)
{
    TTlmCustomDataBase *db = AFrom->DataBase() ? AFrom->DataBase() : ActiveDataBase();
    if (!db)
        return nullptr;
    if (auto *table = dynamic_cast<TTlmTable *>(db->TableByName(ATableName)))
        return table;
    TTlmTableDescriptors &descriptors = TableDescriptors();
    for (int i = 0; i < descriptors.Count(); ++i) {
        TTlmTableDescriptor *d = descriptors.Items(i);
        if (d->TableName() != ATableName)
            continue;
        // The name is looked up again after the making, so a table that the database does not list
        // yet gives nullptr here.
        db->CheckTableCreated(d->TableVar());
        return dynamic_cast<TTlmTable *>(db->TableByName(ATableName));
    }
    return nullptr;
}

TTlmTable *TableOfVar(TTlmTable **ATableVar)
{
    if (!ATableVar)
        return nullptr;
    if (!*ATableVar)
        if (TTlmCustomDataBase *db = ActiveDataBase())
            db->CheckTableCreated(ATableVar);
    return *ATableVar;
}

TTlmTable *ActiveTableOfVar(TTlmTable **ATableVar)
{
    // This test matters just for a table not made yet; once the variable is filled, the modules
    // are not looked at.
    if (ATableVar && !*ATableVar)
        if (TTlmCustomDataBase *db = ActiveDataBase(); db && db->ModulesDefined())
            if (const TTlmTableDescriptor *d = TableDescriptors().Find(ATableVar))
                for (const int module : d->NeededModules())
                    if (!db->EnabledModules().contains(module))
                        return nullptr;
    TTlmTable *table = TableOfVar(ATableVar);
    return table && table->Active() ? table : nullptr;
}

TTlmTable *ExistingTable(const TTlmCustomTable *AFrom, const QString &ATableName)
{
    TTlmCustomDataBase *db = AFrom->DataBase() ? AFrom->DataBase() : ActiveDataBase();
    return db ? dynamic_cast<TTlmTable *>(db->TableByName(ATableName)) : nullptr;
}

TID AppendPosted(TTlmTable *ATable, const std::function<void()> &AFill)
{
    TTableUpdateLock lock(ATable, false);
    ATable->Append();
    try {
        AFill();
        ATable->Post();
    } catch (...) {
        // Filling or posting may already have ended the insertion, so the state is tested before
        // cancelling.
        if (ATable->IsInserting())
            ATable->Cancel();
        throw;
    }
    return ATable->Cur();
}

TTlmTable *LinkedTableOrInMaking(const TTlmCustomTable *AFrom, const QString &ATableName)
{
    if (TTlmTable *table = LinkedTable(AFrom, ATableName))
        return table;
    TTlmCustomDataBase *db = AFrom->DataBase() ? AFrom->DataBase() : ActiveDataBase();
    if (!db)
        return nullptr;
    TTlmTableDescriptors &descriptors = TableDescriptors();
    for (int i = 0; i < descriptors.Count(); ++i) {
        TTlmTableDescriptor *d = descriptors.Items(i);
        // The variable is read directly, because TableByName did not give the table; the database
        // is compared since the variable may hold a table of another one.
        if (d->TableName() == ATableName && d->TableVar() && *d->TableVar() &&
            (*d->TableVar())->DataBase() == db)
            return *d->TableVar();
    }
    return nullptr;
}

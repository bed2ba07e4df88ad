#pragma once
// What the tables need of the database they belong to. The database object
// derives from TTlmCustomDataBase and implements these operations; tables of
// an open database reach it through their DataBase(), independent tables
// through ActiveDataBase().
#include "base/values/cuArrays.h"
#include "base/values/cuID.h"
#include "engine/fields/unTlmFieldHost.h"
#include "engine/tables/unTlmTableDescriptors.h"
#include "engine/storage/unTlmTransaction.h"

#include <functional>
#include <vector>

class TTlmChangeJournal;
class TTlmTable;

// The action codes of the action log the tables write.
enum : int {
    TlmActionAdded = 2,
    TlmActionEdited = 5,
    TlmActionDeleted = 8,
};

class TTlmCustomDataBase : public ITlmFieldsDataBase
{
public:
    // Opens the transaction, or nests into the open one (which keeps its
    // priority).
    virtual void BeginTransaction(TTlmTransactionPriority APriority) = 0;
    // Closes one level; the outermost writes the transaction file.
    virtual void EndTransaction() = 0;
    // The open transaction, nullptr outside one.
    virtual TTlmTransaction *Transaction() const = 0;

    // While above zero nothing goes to the action log.
    virtual int LoggingLockCount() const = 0;
    // Suspends the action log and resumes it (in pairs).
    virtual void LockLogging() {}
    virtual void UnlockLogging() {}
    // The first user of a table took a reference: its data files load now.
    virtual void TableFirstUse(TTlmTable *ATable) {}
    virtual void LogUserAction(int AAction, TTlmTable *ATable, const TID &AChangedRecord,
                               const QString &ADetails) = 0;
    // Whether the details of logged actions reach anyone: when not, tables
    // do not build the change texts.
    virtual bool UserActionDetailsWanted() const { return true; }

    // The change counter of the whole database, raised by one.
    virtual void IncDataBaseVersion() = 0;

    // The tables, in creation order.
    virtual int TableCount() const = 0;
    virtual TTlmTable *Tables(int AIndex) const = 0;
    // The tables made so far, for a walk that no table made on first need
    // concerns (it makes none).
    virtual int MadeTableCount() const { return TableCount(); }
    virtual TTlmTable *MadeTables(int AIndex) const { return Tables(AIndex); }
    // Creates a table (the object is stored into the variable before its
    // construction steps run) and takes it into the database.
    virtual TTlmTable *CreateTable(PTlmTable ATableVar, TTlmTableCreator ATableClass,
                                   TTlmTableOptions AOptions, const QString &ATableName,
                                   const QString &ACharName) = 0;
    // Creates the table of a registered variable that is still empty (a
    // table whose fields refer to a table registered after it).
    virtual void CheckTableCreated(PTlmTable ATableVar) = 0;

    // The numbers of the enabled modules.
    virtual const TIntegerDynArray &EnabledModules() const = 0;
    // The enabled modules were set: until then every table counts as active.
    virtual bool ModulesDefined() const { return false; }

    // The database folder (with a trailing "/"), empty where it has none.
    virtual QString FolderPath() const { return QString(); }
    // The database's identifier, also the key of its enciphered files;
    // empty where it has none.
    virtual const TID &DataBaseID() const
    {
        static const TID none;
        return none;
    }

    // The folder of a table's attached files (with a trailing "/"), empty
    // where the database keeps none.
    virtual QString AttachedFilesPath(const TTlmTable *ATable) const { return QString(); }

    // The journal of the atomic save in progress (unTlmAtomicSave), nullptr
    // outside one; tables note their changes in it.
    TTlmChangeJournal *ChangeJournal() const { return FChangeJournal; }
    void SetChangeJournal(TTlmChangeJournal *AJournal) { FChangeJournal = AJournal; }

    // Runs AAction once the open transaction has ended (at once outside
    // one): what a change sets off outside the database (a call to another
    // system) waits until the change is made. An action queued by a change
    // that is taken back (RunAtomicTransaction) is dropped with it.
    void RunAfterCommit(std::function<void()> AAction);
    int AfterCommitCount() const { return int(FAfterCommit.size()); }
    // Drops the actions queued after the first ACount.
    void DropAfterCommit(int ACount);

protected:
    // The outermost EndTransaction calls it: runs and forgets the queued
    // actions, in order; one that raises is logged and the rest still run.
    void RunCommitted();

private:
    TTlmChangeJournal *FChangeJournal = nullptr;
    std::vector<std::function<void()>> FAfterCommit;
};

// The open database of the run, nullptr when none is open. The database
// object sets itself here while it is open.
TTlmCustomDataBase *ActiveDataBase();
void SetActiveDataBase(TTlmCustomDataBase *ADataBase);

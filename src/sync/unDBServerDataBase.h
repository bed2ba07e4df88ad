#pragma once
// What the synchronisation needs of the open database. The pass and the
// thread run on the synchronisation thread; everything that touches the
// database's tables, data-file lists or settings file runs on the main
// thread (RunOnMainThread), so the tables only ever change there. The data
// folder's files themselves are read and written by the pass directly.
#include "base/values/cuDateTime.h"

#include <QList>
#include <QString>
#include <QStringList>

class TTlmDataBase;

// A data file of the store that a table of the database claims.
struct TDBServerDataFile {
    QString ServerFileName; // the name on the store and in the data folder
    QString LocalFileName;  // the full local path
    QString TableCaption;
    TDateTime Version = 0; // the store time the local copy holds, 0 when none
};

class IDBServerDataBase
{
public:
    virtual ~IDBServerDataBase() = default;

    // The data folder, with a trailing "/" (fixed while the database is open).
    virtual QString DataPath() const = 0;
    // The backups folder, with a trailing "/".
    virtual QString BackupsPath() const = 0;

    // The store's ".dax" names that a table claims, table by table in the
    // database's order; a name no table claims is left out. A claimed name
    // without its data file gets one.
    virtual QList<TDBServerDataFile> ClaimServerDataFiles(const QStringList &AServerNames) = 0;
    // The local copy of a data file now holds the store's version AVersion.
    virtual void SetDataFileVersion(const QString &AServerFileName, TDateTime AVersion) = 0;
    // Writes the data files' versions to the account's settings.
    virtual void WriteDataFileVersions() = 0;
    // Applies new transaction files (or, with AClear, loads every table
    // again); false when a file handed over was gone before its read.
    virtual bool Reload(bool AClear, const QStringList &ANewTransactions) = 0;
    // Compacts the database for its store: ".replacex" data files and
    // ".delete" markers are left in the data folder. True when it ran to its
    // end.
    virtual bool Compound() = 0;
    // The account's name as the user sees it, from the store's connection.
    virtual void SetAccountName(const QString &AName) = 0;

    // Flags shared with the main thread (atomic).
    virtual bool TransactionsToUploadExists() const = 0;
    virtual void SetTransactionsToUploadExists(bool AValue) = 0;
    virtual bool ForceCompound() const = 0;
    virtual void SetForceCompound(bool AValue) = 0;
};

// The open database of the program: the work goes to the main thread.
class TDBServerDataBase : public IDBServerDataBase
{
public:
    explicit TDBServerDataBase(TTlmDataBase *ADataBase);

    TTlmDataBase *DataBase() const { return FDataBase; }

    QString DataPath() const override { return FDataPath; }
    QString BackupsPath() const override { return FBackupsPath; }
    QList<TDBServerDataFile> ClaimServerDataFiles(const QStringList &AServerNames) override;
    void SetDataFileVersion(const QString &AServerFileName, TDateTime AVersion) override;
    void WriteDataFileVersions() override;
    bool Reload(bool AClear, const QStringList &ANewTransactions) override;
    bool Compound() override;
    void SetAccountName(const QString &AName) override;
    bool TransactionsToUploadExists() const override;
    void SetTransactionsToUploadExists(bool AValue) override;
    bool ForceCompound() const override;
    void SetForceCompound(bool AValue) override;

private:
    TTlmDataBase *FDataBase;
    QString FDataPath;
    QString FBackupsPath;
};

// The claim itself, on the calling thread (the main thread).
QList<TDBServerDataFile> ClaimDataBaseServerDataFiles(TTlmDataBase *ADataBase,
                                                      const QStringList &AServerNames);

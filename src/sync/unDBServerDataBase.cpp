/*
 * Matches file names listed on the store with the database's tables, and passes the
 * synchronisation's requests on to the open database. Claiming a name gives it a data-file entry;
 * setting a version later looks that entry up and creates none, so the claim has to come first.
 * Versions are set one by one and written to the settings by a separate call. Work on tables goes
 * through RunOnMainThread, while the two flags are read and set directly on the calling thread.
 */
#include "sync/unDBServerDataBase.h"

#include "base/process/cuApplicationSession.h"
#include "engine/storage/unTlmCompound.h"
#include "engine/storage/unTlmDataBase.h"
#include "engine/storage/unTlmDataFiles.h"
#include "engine/storage/unTlmTableStorage.h"
#include "engine/tables/unTlmTable.h"
#include "sync/unMainThreadCalls.h"

#include <QHash>

// Grouping the names by table first means each table's data-file list is indexed once, however
// many names it has. Names that do not parse, or whose table the database lacks, drop out
// silently.
QList<TDBServerDataFile> ClaimDataBaseServerDataFiles(TTlmDataBase *ADataBase,
                                                      const QStringList &AServerNames)
{
    // The names by table, each with its period start.
    QHash<QString, QList<std::pair<QString, TDateTime>>> byTable;
    for (const QString &name : AServerNames) {
        QString table;
        TDateTime from = 0;
        if (TTlmDataFiles::GetInfoByServerFileName(name, table, from))
            byTable[table].append({name, from});
    }
    QList<TDBServerDataFile> result;
    if (byTable.isEmpty())
        return result;
    for (int t = 0; t < ADataBase->TableCount(); ++t) {
        TTlmTable *table = ADataBase->Tables(t);
        const auto names = byTable.constFind(table->TableName());
        if (names == byTable.cend())
            continue;
        TTlmDataFiles *files = ADataBase->Storage(table)->DataFiles();
        files->BeginUpdate();
        try {
            QHash<QString, TTlmDataFile *> known;
            for (int i = 0; i < files->Count(); ++i)
                known.insert(files->Files(i)->ServerFileName(), files->Files(i));
            // A name given twice yields two result rows but one entry: the first pass adds the
            // file to the index, the second finds it there.
            for (const auto &[name, from] : *names) {
                TTlmDataFile *file = known.value(name);
                if (!file) {
                    file = files->Add(from);
                    known.insert(file->ServerFileName(), file);
                    // Add gets only the period start, so the new entry builds its own server name,
                    // which may differ from the listed one.
                    if (file->ServerFileName() != name)
                        continue; // a name of another spelling: not this table's
                }
                result.append({name, file->LocalFileName(), table->TableCaption(),
                               file->Version()});
            }
        } catch (...) {
            // Keeps BeginUpdate paired when a step throws; the rows gathered so far are lost with
            // the exception.
            files->EndUpdate();
            throw;
        }
        files->EndUpdate();
    }
    return result;
}

TDBServerDataBase::TDBServerDataBase(TTlmDataBase *ADataBase)
    : FDataBase(ADataBase), FDataPath(ADataBase->DataPath()),
      FBackupsPath(ADataBase->BackupsPath())
{
}

QList<TDBServerDataFile> TDBServerDataBase::ClaimServerDataFiles(const QStringList &AServerNames)
{
    QList<TDBServerDataFile> result;
    // The lambda writes to a local by reference, so this relies on RunOnMainThread returning only
    // after the work has run.
    RunOnMainThread([&] { result = ClaimDataBaseServerDataFiles(FDataBase, AServerNames); });
    return result;
}

void TDBServerDataBase::SetDataFileVersion(const QString &AServerFileName, TDateTime AVersion)
{
    RunOnMainThread([&] {
        QString tableName;
        TDateTime from = 0;
        if (!TTlmDataFiles::GetInfoByServerFileName(AServerFileName, tableName, from))
            return;
        TTlmTable *table = FDataBase->TableByName(tableName, false);
        if (!table)
            return;
        if (TTlmDataFile *file =
                FDataBase->Storage(table)->DataFiles()->FindByServerFileName(AServerFileName))
            file->SetVersion(AVersion);
    });
}

void TDBServerDataBase::WriteDataFileVersions()
{
    RunOnMainThread([&] { FDataBase->WriteTableVersionsToIniFile(); });
}

bool TDBServerDataBase::Reload(bool AClear, const QStringList &ANewTransactions)
{
    bool complete = true;
    // On false, DownloadChangesNow calls again with AClear true.
    RunOnMainThread([&] { complete = FDataBase->Reload(AClear, ANewTransactions); });
    return complete;
}

bool TDBServerDataBase::Compound()
{
    bool done = false;
    // Without the leading "::" the name would resolve to this member, which takes no arguments.
    RunOnMainThread([&] { done = ::Compound(FDataBase, false, false, 0); });
    return done;
}

void TDBServerDataBase::SetAccountName(const QString &AName)
{
    RunOnMainThread([&] { FDataBase->SetAccount(AName); });
}

bool TDBServerDataBase::TransactionsToUploadExists() const
{
    return FDataBase->TransactionsToUploadExists();
}

void TDBServerDataBase::SetTransactionsToUploadExists(bool AValue)
{
    FDataBase->SetTransactionsToUploadExists(AValue);
}

bool TDBServerDataBase::ForceCompound() const
{
    return FDataBase->ForceCompound();
}

void TDBServerDataBase::SetForceCompound(bool AValue)
{
    FDataBase->SetForceCompound(AValue);
}

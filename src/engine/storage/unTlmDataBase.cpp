// The database object: creation and freeing of the tables, transactions and
// their files, modules, the action log and the files of records. Applying
// transaction files is in unTlmDataBaseReload.cpp.
#include "engine/storage/unTlmDataBase.h"
#include "engine/storage/unTlmCompound.h"

#include "base/files/cuAtomicFile.h"
#include "base/files/cuFileUtils.h"
#include "base/files/cuIniFile.h"
#include "base/net/cuDateTimeObject.h"
#include "base/process/cuLog.h"
#include "base/process/cuSystemUtils.h"
#include "engine/tables/unTemplates.h"
#include "engine/fields/unTlmField.h"
#include "engine/tables/unTlmTable.h"
#include "engine/storage/unStreamCipher.h"
#include "engine/storage/unTlmTableStorage.h"
#include "engine/storage/unTlmTransactionNaming.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThreadPool>

#include <cmath>
#include <exception>

namespace
{

const QString DataSetsVersionsSection = QStringLiteral("DataSetsVersionsEx");

// How far the transaction files are read while the tables are made: about
// what a thread reads in the time a database takes to make its tables (some
// 60 ms), and little memory held until a table takes them up.
constexpr int EarlyReadFiles = 32;
constexpr qint64 EarlyReadBytes = qint64(32) << 20;

TTlmDataBase::TTransactionSavedHandler &TransactionSavedHandler()
{
    static TTlmDataBase::TTransactionSavedHandler handler;
    return handler;
}

TTlmDataBase::TUserActionWriter &UserActionWriter()
{
    static TTlmDataBase::TUserActionWriter writer;
    return writer;
}

TTableEventObserver gTableEventObserver = nullptr;

void NotifyTableEvent(TTableEvent AEvent, const QString &ATableName)
{
    if (gTableEventObserver)
        gTableEventObserver(AEvent, ATableName);
}

// Runs AWork with the general values' tables held for reading.
template <class F> void WithGeneralValuesRead(TTlmTable *AValues, TTlmTable *AGen, F &&AWork)
{
    QList<TTlmTable *> reading;
    try {
        for (TTlmTable *table : {AValues, AGen})
            if (table) {
                table->BeginRead();
                reading.append(table);
            }
        AWork();
    } catch (...) {
        for (TTlmTable *table : reading)
            table->EndRead();
        throw;
    }
    for (TTlmTable *table : reading)
        table->EndRead();
}

// The versions of a table's data files, as the settings keep them.
void ReadDataFileVersions(TIniFile *AIniFile, TTlmTableStorage *AStorage)
{
    TTlmDataFiles *files = AStorage->DataFiles();
    for (int i = 0; i < files->Count(); ++i)
        files->Files(i)->SetVersion(
            AIniFile->ReadFloat(DataSetsVersionsSection, files->Files(i)->NameForINI(), 0));
}

// The invited fields of a table take their sources' state anew, its notices
// held meanwhile.
void RefreshAllInvitedFields(TTlmTable *ATable)
{
    ATable->LockNotifies();
    try {
        ATable->RefreshInvitedFields(nullptr);
    } catch (...) {
        ATable->UnlockNotifies();
        throw;
    }
    ATable->UnlockNotifies();
}

QString WithSlash(QString APath)
{
    APath.replace(u'\\', u'/');
    if (!APath.isEmpty() && !APath.endsWith(u'/'))
        APath += u'/';
    return APath;
}

} // namespace

void SetTableEventObserver(TTableEventObserver AObserver)
{
    gTableEventObserver = AObserver;
}

// ---- creation and freeing

TTlmDataBase::TTlmDataBase(const QString &APath, const QString &ADataSubPath, TIniFile *AIniFile,
                           const TTlmTableDescriptors *ADescriptors, int ASkipLastTransactions,
                           const TID &ADataBaseID)
    : FDataBaseID(ADataBaseID)
{
    LogInfo(QStringLiteral("DataBase.Creating ") + APath + ADataSubPath);
    FPath = WithSlash(APath);
    FDataPath = ADataSubPath.isEmpty() ? FPath : WithSlash(FPath + ADataSubPath);
    FIniFile = AIniFile;
    FSkipLastTransactions = ASkipLastTransactions;
    // The cipher library's first use takes milliseconds: made on the thread
    // pool while the folder is looked at and the tables are made, ahead of
    // the first data file.
    QThreadPool::globalInstance()->start([] { PrepareStreamCipher(); });
    MakeSharedPath(FDataPath);
    // A compaction killed after its commit point is finished before any table
    // reads the folder, so that no change counts twice.
    RecoverInterruptedCompound(FDataPath);
    // Likewise a renaming of a transaction cut short: both names would count.
    FinishTransactionRenames(FDataPath);
    // The transaction files are read from now on while the tables are made,
    // on a thread of their own; a few, to be taken up soon.
    FEarlyRead = std::make_unique<TTransactionEarlyRead>(FDataPath, TransactionReadAheadMinFiles,
                                                         EarlyReadFiles, EarlyReadBytes);
    SetActiveDataBase(this);
    try {
        CreateTables(ADescriptors ? *ADescriptors : TableDescriptors());
        FGeneralValues = TableByName(QStringLiteral("GeneralValues"), false);
        FGen = TableByName(QStringLiteral("Gen"), false);
        ListenToGeneralValues(true);
        UpdateByGeneralValues();
        LogInfo(QStringLiteral("DataBase.Created"));
        // Tables that hold a reference from their creation on (single-record
        // tables) are in use at once: they load now.
        for (size_t i = 0; i < FTables.size(); ++i)
            if (FTables[i].Table->RefCount() == 1) {
                NotifyTableEvent(TTableEvent::Referenced, FTables[i].Table->TableName());
                FTables[i].Storage->CheckLoaded(false);
            }
        if (FIniFile)
            ReadTableVersionsFromIniFile();
        FOpened = true;
    } catch (...) {
        FDestroying = true;
        ListenToGeneralValues(false);
        FreeTables();
        if (ActiveDataBase() == this)
            SetActiveDataBase(nullptr);
        throw;
    }
}

TTlmDataBase::~TTlmDataBase()
{
    LogInfo(QStringLiteral("DataBase.Destroy.Begin"));
    FDestroying = true;
    FEarlyRead.reset();
    ListenToGeneralValues(false);
    if (!FPendingTransactions.empty()) {
        try {
            WritePendingTransactions();
        } catch (const std::exception &e) {
            LogErrorEx(QStringLiteral("DataBase.Destroy.UnsavedTransactions ") +
                           QString::number(FPendingTransactions.size()),
                       e);
        }
    }
    LogInfo(QStringLiteral("DataBase.Destroy.Tables ") + QString::number(FTables.size()));
    FreeTables();
    LogInfo(QStringLiteral("DataBase.Destroy.TablesDeleted"));
    LogInfo(QStringLiteral("DataBase.Destroy.FreeLoadedTransactions"));
    FLoadedTransactions.reset();
    LogInfo(QStringLiteral("DataBase.Destroy.End"));
    Templates().ClearCreatedMacrosFillersAndTemplates();
    if (ActiveDataBase() == this)
        SetActiveDataBase(nullptr);
}

void TTlmDataBase::CreateTables(const TTlmTableDescriptors &ADescriptors)
{
    FDescriptors = &ADescriptors;
    LogInfo(QStringLiteral("DataBase.CreateTables ") + QString::number(ADescriptors.Count()));
    for (bool loadFirst : {true, false})
        for (int i = 0; i < ADescriptors.Count(); ++i) {
            const TTlmTableDescriptor &d = *ADescriptors.Items(i);
            if (d.Options().testFlag(etoLoadFirst) != loadFirst ||
                (d.TableVar() && *d.TableVar()) || d.MadeOnFirstNeed())
                continue;
            LogInfo(QStringLiteral("CreateTable ") + d.TableName());
            CreateTable(d);
        }
}

void TTlmDataBase::FreeTables()
{
    while (!FTables.empty()) {
        TTableEntry entry = std::move(FTables.back());
        FTables.pop_back();
        FTableIndex.remove(entry.Table->TableName());
        FStorages.remove(entry.Table);
        FJobTables.removeAll(entry.Table);
        delete entry.Table;
        if (entry.Var)
            *entry.Var = nullptr;
    }
}

TTlmTable *TTlmDataBase::CreateTable(const TTlmTableDescriptor &ADescriptor)
{
    return CreateTable(ADescriptor.TableVar(), ADescriptor.TableClass(), ADescriptor.Options(),
                       ADescriptor.TableName(), ADescriptor.CharName());
}

TTlmTable *TTlmDataBase::CreateTable(PTlmTable ATableVar, TTlmTableCreator ATableClass,
                                     TTlmTableOptions AOptions, const QString &ATableName,
                                     const QString &ACharName)
{
    NotifyTableEvent(TTableEvent::Making, ATableName);
    TTlmTable *table = ATableClass();
    if (ATableVar)
        *ATableVar = table;
    ++FMakingDepth;
    try {
        table->CreateEx(this, AOptions, ATableName, ACharName);
    } catch (...) {
        --FMakingDepth;
        if (ATableVar)
            *ATableVar = nullptr;
        delete table;
        NotifyTableEvent(TTableEvent::Made, ATableName);
        // What was made inside the failed making stays made: caught up.
        if (FMakingDepth == 0)
            CatchUpMadeInMaking();
        throw;
    }
    --FMakingDepth;
    TTableEntry entry{table, ATableVar, std::make_unique<TTlmTableStorage>(table, this)};
    FStorages.insert(table, entry.Storage.get());
    FTableIndex.insert(ATableName, int(FTables.size()));
    FTables.push_back(std::move(entry));
    if (dynamic_cast<ITlmJobsTable *>(table))
        FJobTables.append(table);
    if (FOpened) {
        FMadeInMaking.push_back(FTables.size() - 1);
        if (FMakingDepth == 0)
            CatchUpMadeInMaking();
    }
    NotifyTableEvent(TTableEvent::Made, ATableName);
    return table;
}

void TTlmDataBase::CatchUpMadeInMaking()
{
    // In the order of the table list, as the opening walks it.
    std::vector<size_t> made;
    made.swap(FMadeInMaking);
    for (size_t index : made)
        CatchUpTable(index);
}

void TTlmDataBase::CatchUpTable(size_t AIndex)
{
    TTlmTable *table = FTables[AIndex].Table;
    TTlmTableStorage *storage = FTables[AIndex].Storage.get();
    LogInfo(QStringLiteral("DataBase.TableMadeOnFirstNeed ") + table->TableName());
    WithGeneralValuesRead(FGeneralValues, FGen, [table] { table->UpdateUserDataFieldsMeta(); });
    if (table->RefCount() == 1)
        storage->CheckLoaded(false);
    if (FIniFile)
        ReadDataFileVersions(FIniFile, storage);
    if (FUserDefined)
        table->UpdateAccessByUser();
    if (FModulesDefined)
        table->UpdateActiveByModules();
    // The invited fields take the state their sources have now (the notices
    // of the sources' changes went to the tables made then).
    RefreshAllInvitedFields(table);
}

void TTlmDataBase::CheckTableCreated(PTlmTable ATableVar)
{
    if (!ATableVar || *ATableVar)
        return;
    const TTlmTableDescriptors &descriptors = FDescriptors ? *FDescriptors : TableDescriptors();
    if (const TTlmTableDescriptor *d = descriptors.Find(ATableVar))
        CreateTable(*d);
}

const TTlmTableDescriptor *TTlmDataBase::UnmadeTable(const QString &AName) const
{
    if (!FDescriptors || AName.isEmpty())
        return nullptr;
    // A table's marks table is made with it and bears its name and "Marks".
    const bool marks = AName.endsWith(QLatin1String("Marks"));
    const QStringView owner = QStringView(AName).chopped(marks ? 5 : 0);
    for (int i = 0; i < FDescriptors->Count(); ++i) {
        const TTlmTableDescriptor *d = FDescriptors->Items(i);
        if (!d->MadeOnFirstNeed() || *d->TableVar())
            continue;
        if (d->TableName() == AName ||
            (marks && d->Options().testFlag(etoUseMarksTable) && d->TableName() == owner))
            return d;
    }
    return nullptr;
}

void TTlmDataBase::MakeAllTables()
{
    if (FAllTablesMade || !FDescriptors || FDestroying)
        return;
    for (int i = 0; i < FDescriptors->Count(); ++i) {
        const TTlmTableDescriptor *d = FDescriptors->Items(i);
        if (d->MadeOnFirstNeed() && !*d->TableVar())
            CreateTable(*d);
    }
    FAllTablesMade = true;
}

int TTlmDataBase::TableCount() const
{
    // Making a table changes no table already made: a walk over all tables
    // sees them all, whatever asks.
    const_cast<TTlmDataBase *>(this)->MakeAllTables();
    return int(FTables.size());
}

TTlmTableStorage *TTlmDataBase::Storage(const TTlmTable *ATable) const
{
    return FStorages.value(ATable, nullptr);
}

void TTlmDataBase::TableFirstUse(TTlmTable *ATable)
{
    NotifyTableEvent(TTableEvent::Referenced, ATable->TableName());
    if (TTlmTableStorage *storage = Storage(ATable))
        storage->CheckLoaded(false);
}

// ---- tables

TTlmTable *TTlmDataBase::TableByName(const QString &AName, bool ANeed)
{
    Q_UNUSED(ANeed);
    const int index = IndexOfTableByName(AName);
    return index >= 0 ? FTables[size_t(index)].Table : nullptr;
}

TTlmFieldHostTable *TTlmDataBase::TableByName(const QString &ATableName)
{
    return TableByName(ATableName, false);
}

int TTlmDataBase::IndexOfTableByName(const QString &AName) const
{
    if (AName.isEmpty())
        return -1;
    const int index = FTableIndex.value(AName, -1);
    if (index >= 0 || FDestroying)
        return index;
    if (const TTlmTableDescriptor *d = UnmadeTable(AName)) {
        const_cast<TTlmDataBase *>(this)->CreateTable(*d);
        return FTableIndex.value(AName, -1);
    }
    return -1;
}

int TTlmDataBase::IndexOfTableByCaption(const QString &ACaption) const
{
    const_cast<TTlmDataBase *>(this)->MakeAllTables();
    for (size_t i = 0; i < FTables.size(); ++i)
        if (FTables[i].Table->TableCaption() == ACaption)
            return int(i);
    return -1;
}

bool TTlmDataBase::HasLinksTo(TTlmTable *ATargetTable, const TIDs &ATargetIDs,
                              QList<TTlmDataBaseLink> *ALinks, bool AAddTargetRecords)
{
    TWaitCursor wait;
    MakeAllTables();
    bool found = false;
    for (const TTableEntry &entry : FTables) {
        QList<TTlmTable::TLink> links;
        if (!entry.Table->GetLinksTo(ATargetTable, ATargetIDs, AAddTargetRecords,
                                     ALinks ? &links : nullptr))
            continue;
        found = true;
        if (!ALinks)
            return true;
        for (const TTlmTable::TLink &link : links)
            ALinks->append({entry.Table, link.Record, link.Field});
    }
    return found;
}

// ---- modules, user and general values

void TTlmDataBase::SetEnabledModules(const TIntegerDynArray &AModules)
{
    LogInfo(QStringLiteral("DataBase.SetEnabledModules"));
    FEnabledModules = AModules;
    FModulesDefined = true;
    // By index: a table made on first need meanwhile comes at the end, done.
    for (size_t i = 0; i < FTables.size(); ++i)
        FTables[i].Table->UpdateActiveByModules();
    // The invited fields take their own and their source fields' activity
    // anew: a module switched on shows them, switched off hides them.
    for (size_t i = 0; i < FTables.size(); ++i)
        RefreshAllInvitedFields(FTables[i].Table);
}

void TTlmDataBase::UserDefined()
{
    LogInfo(QStringLiteral("DataBase.UserDefined.Begin"));
    FUserDefined = true;
    for (size_t i = 0; i < FTables.size(); ++i)
        FTables[i].Table->UpdateAccessByUser();
    LogInfo(QStringLiteral("DataBase.UserDefined.End"));
}

void TTlmDataBase::ListenToGeneralValues(bool AListen)
{
    const TItfNotifyEvent listener =
        TItfNotifyEvent::Method(this, &TTlmDataBase::GeneralValuesNotify);
    for (TTlmTable *table : {FGeneralValues, FGen}) {
        if (!table)
            continue;
        if (AListen)
            table->RegisterListener(listener);
        else
            table->UnregisterListener(listener);
    }
}

void TTlmDataBase::GeneralValuesNotify(TItfObject *, NativeInt ANotify, NativeInt AParam1,
                                       NativeInt)
{
    if (ANotify != TlmTableNotifyChanges || FDestroying)
        return;
    const TTlmTableChanges changes = TTlmTableChanges::fromInt(quint32(AParam1));
    if (changes & (etcCurrentRecordData | etcData))
        UpdateByGeneralValues();
}

void TTlmDataBase::UpdateByGeneralValues()
{
    LogInfo(QStringLiteral("UpdateByGeneralValues.Begin"));
    WithGeneralValuesRead(FGeneralValues, FGen, [this] {
        for (size_t i = 0; i < FTables.size(); ++i)
            FTables[i].Table->UpdateUserDataFieldsMeta();
    });
    LogInfo(QStringLiteral("UpdateByGeneralValues.End"));
}

namespace
{

TTlmDataBase::TDefaultGeneralMacrosProvider &DbDefaultGeneralMacrosProvider()
{
    static TTlmDataBase::TDefaultGeneralMacrosProvider provider;
    return provider;
}

} // namespace

void TTlmDataBase::SetDefaultGeneralMacrosProvider(TDefaultGeneralMacrosProvider AProvider)
{
    DbDefaultGeneralMacrosProvider() = std::move(AProvider);
}

QList<TFormulaGlobalMacro> TTlmDataBase::GeneralMacroDefinitions()
{
    if (FGeneralMacrosProvider)
        return FGeneralMacrosProvider(false);
    if (DbDefaultGeneralMacrosProvider())
        return DbDefaultGeneralMacrosProvider()(this, false);
    return {};
}

QList<TFormulaGlobalMacro> TTlmDataBase::GeneralMacroValues()
{
    if (FGeneralMacrosProvider)
        return FGeneralMacrosProvider(true);
    if (DbDefaultGeneralMacrosProvider())
        return DbDefaultGeneralMacrosProvider()(this, true);
    return {};
}

// ---- transactions

void TTlmDataBase::SetTransactionSavedHandler(TTransactionSavedHandler AHandler)
{
    TransactionSavedHandler() = std::move(AHandler);
}

void TTlmDataBase::BeginTransaction(TTlmTransactionPriority APriority)
{
    if (FTransactionUpdateCount == 0) {
        LogInfo(QStringLiteral("DataBase.BeginTransaction"));
        FTransaction = std::make_unique<TTlmTransaction>(FDataBaseID, TransactionAppName,
                                                         TransactionAppVersion);
        FTransactionPriority = APriority;
    }
    ++FTransactionUpdateCount;
}

void TTlmDataBase::EndTransaction()
{
    if (FTransactionUpdateCount <= 0) {
        LogError(QStringLiteral("DataBase.EndTransaction TransactionUpdateCount"));
        return;
    }
    if (--FTransactionUpdateCount > 0)
        return;
    LogInfo(QStringLiteral("DataBase.EndTransaction"));
    std::unique_ptr<TTlmTransaction> transaction = std::move(FTransaction);
    if (!transaction || !transaction->HasActions()) {
        RunCommitted();
        return;
    }
    // Written after any transaction still waiting, so that the files keep
    // the order of the changes.
    FPendingTransactions.push_back({std::move(transaction), FTransactionPriority});
    try {
        WritePendingTransactions();
    } catch (...) {
        // The changes are made (their file follows with the next one).
        RunCommitted();
        throw;
    }
    RunCommitted();
}

void TTlmDataBase::WritePendingTransactions()
{
    while (!FPendingTransactions.empty()) {
        TPendingTransaction &pending = FPendingTransactions.front();
        // Only the transaction file itself: when it cannot be written nothing
        // is on disk, and the transaction stays for the next attempt.
        // With a server, the file and its ".upload" copy are made together,
        // the copy first; when either fails neither is left.
        // Named after every name known: a change made after another is
        // ordered after it. A clock not checked yet names it for now: then
        // it follows this workstation's unchecked names too, and is named
        // again before it goes up; a checked clock follows only the names
        // of checked clocks.
        if (!FTransactionNamesKnown)
            NoteTransactionNames(DataFolderFileNames(FDataPath));
        const bool unchecked = FServerConfigured && !TDateTimeObject::Instance().ClockChecked();
        TTransactionNaming naming;
        naming.After = unchecked ? FNewestTransactionName : FNewestCheckedTransactionName;
        naming.Unchecked = unchecked;
        naming.CheckedAfter = FNewestCheckedTransactionName;
        const QString name = SaveTransactionFiles(*pending.Transaction,
                                                  {FDataPath, FServerConfigured, {}}, naming);
        NoteTransactionName(name, !unchecked);
        const TTlmTransactionPriority priority = pending.Priority;
        std::unique_ptr<TTlmTransaction> written = std::move(pending.Transaction);
        FPendingTransactions.erase(FPendingTransactions.begin());
        if (FBackupTransactions) {
            try {
                MakeSharedPath(BackupsPath());
                written->SaveToFile(BackupsPath() + name);
            } catch (const std::exception &e) {
                LogErrorEx(QStringLiteral("DataBase.BackupTransaction ") + name, e);
            }
        }
        TransactionWritten(name, priority);
    }
}

void TTlmDataBase::TransactionWritten(const QString &AName, TTlmTransactionPriority APriority)
{
    // The tables in memory already hold these changes: the file must never be
    // applied to them again.
    for (const TTableEntry &entry : FTables)
        if (entry.Storage->LoadState().TransactionsLoaded &&
            TransactionFileConcernsCharName(AName, entry.Table->CharName()))
            entry.Storage->AppliedTransactions().insert(AName);
    ResetLoadedTransactions();
    if (const TTransactionSavedHandler &handler = TransactionSavedHandler())
        handler(AName);
    if (APriority != etpLow)
        FTransactionsToUploadExists = true;
}

// ---- action log

void TTlmDataBase::SetUserActionWriter(TUserActionWriter AWriter)
{
    UserActionWriter() = std::move(AWriter);
}

bool TTlmDataBase::UserActionDetailsWanted() const
{
    return bool(UserActionWriter());
}

void TTlmDataBase::UnlockLogging(int AAction, TTlmTable *ATable, const TID &AChangedRecord,
                                 const QString &ACustomText)
{
    --FLoggingLockCount;
    LogUserAction(AAction, ATable, AChangedRecord, ACustomText);
}

void TTlmDataBase::LogUserAction(int AAction, TTlmTable *ATable, const TID &AChangedRecord,
                                 const QString &ADetails)
{
    if (FLoggingLockCount > 0)
        return;
    LogInfo(QStringLiteral("LogUserAction ") + QString::number(AAction) + u' ' + AChangedRecord);
    if (const TUserActionWriter &writer = UserActionWriter())
        writer(this, AAction, ATable, AChangedRecord, ADetails);
}

// ---- files

QString TTlmDataBase::AttachedFilesPath(const TTlmTable *ATable) const
{
    return FPath + ATable->TableName() + QStringLiteral("Files/");
}

QString TTlmDataBase::AttachFileForRecordFileName(const QString &AFileName, const TTlmTable *ATable,
                                                  const TID &ARecord) const
{
    const QString folder = AttachedFilesPath(ATable);
    MakeSharedPath(folder);
    return folder + ARecord + u'-' + QFileInfo(AFileName).fileName();
}

void TTlmDataBase::GetAttachedFiles(const TTlmTable *ATable, const TID &ARecord,
                                    QStringList &AFiles)
{
    const QString folder = AttachedFilesPath(ATable);
    const QString prefix = ARecord + u'-';
    for (const QString &name : QDir(folder).entryList(QDir::Files, QDir::Name))
        if (name.startsWith(prefix))
            AFiles.append(folder + name);
    GetServerAttachedFiles(ATable, ARecord, AFiles);
}

void TTlmDataBase::GetServerAttachedFiles(const TTlmTable *ATable, const TID &ARecord,
                                          QStringList &AFiles)
{
    const QString folder = AttachedFilesPath(ATable);
    const QString prefix = ARecord + u'-';
    // The files the file server keeps for the record (a table of the
    // synchronisation subsystem, read through its fields by name).
    TTlmTable *server = TableByName(QStringLiteral("FileServerFiles"), false);
    if (!server || !server->Active())
        return;
    TTlmField *path = server->FieldByName(QStringLiteral("Path"));
    TTlmField *realName = server->FieldByName(QStringLiteral("RealName"));
    TTlmField *isDirectory = server->FieldByName(QStringLiteral("IsDirectory"));
    TTlmField *state = server->FieldByName(QStringLiteral("State"));
    if (!path || !realName || !isDirectory || !state)
        return;
    const QString tableFolder = ATable->TableName() + QStringLiteral("Files/");
    server->ForEachRead(
        [&] {
            QString recordPath = path->AsVariant().ToText();
            recordPath.replace(u'\\', u'/');
            const QString fileName = realName->AsVariant().ToText();
            // A name from another workstation that is no plain name has no
            // file in the folder.
            if (isDirectory->AsVariant().ToBoolean() ||
                recordPath.compare(tableFolder, Qt::CaseInsensitive) != 0 ||
                (!state->IsNull() && state->AsVariant().ToInteger() == 3) ||
                !fileName.startsWith(prefix) || !IsPlainFileName(fileName))
                return;
            const QString full = folder + fileName;
            if (!AFiles.contains(full))
                AFiles.append(full);
        },
        feoNoSetWaitCursor);
}

QString TTlmDataBase::NeedBackupsPath() const
{
    const QString path = BackupsPath();
    MakeSharedPath(path);
    return path;
}

void TTlmDataBase::ReadTableVersionsFromIniFile()
{
    if (!FIniFile)
        return;
    for (const TTableEntry &entry : FTables)
        ReadDataFileVersions(FIniFile, entry.Storage.get());
}

void TTlmDataBase::WriteTableVersionsToIniFile()
{
    if (!FIniFile)
        return;
    FIniFile->BeginUpdate();
    try {
        for (const TTableEntry &entry : FTables) {
            TTlmDataFiles *files = entry.Storage->DataFiles();
            for (int i = 0; i < files->Count(); ++i)
                if (files->Files(i)->Version() != 0)
                    FIniFile->WriteFloat(DataSetsVersionsSection, files->Files(i)->NameForINI(),
                                         files->Files(i)->Version());
        }
    } catch (...) {
        FIniFile->EndUpdate();
        throw;
    }
    FIniFile->EndUpdate();
}

// ---- shared routines

TVariant CalcDiscountedAmount(TTlmField *APriceField, TTlmField *ACountField,
                              TTlmField *AFactorField, TTlmField *APercentField)
{
    const TVariant priceValue = APriceField->AsVariant();
    const TVariant countValue = ACountField->AsVariant();
    const qint64 price = priceValue.IsNull() ? 0 : priceValue.ToMoney().Raw();
    const double count = countValue.IsNull() ? 0 : countValue.ToFloat();
    if (price == 0 || count == 0)
        return TVariant();
    double a = std::nearbyint(double(price) * count);
    if (AFactorField) {
        const TVariant factor = AFactorField->AsVariant();
        if (!factor.IsNull())
            a = std::nearbyint(a * factor.ToFloat());
    }
    if (APercentField) {
        const TVariant percent = APercentField->AsVariant();
        const double p = percent.IsNull() ? 0 : percent.ToFloat();
        if (p != 0)
            a = std::nearbyint((100 - p) * a / 100);
    }
    // To cents, halves away from zero, in whole numbers.
    const qint64 units = qint64(a);
    const qint64 cents = (units >= 0 ? units + 50 : units - 50) / 100;
    return TVariant(double(cents) / 100);
}

bool UploadingTransactionsExist(const QString &ADataPath)
{
    return CountFiles(ADataPath, QStringLiteral("*.upload")) > 0;
}

#pragma once
// TTlmDataBase: the open database of a workstation. A folder on disk (the
// data sub-folder holds the table data files and the transaction files) and,
// in memory, one object per registered table class. The database creates and
// frees the tables, owns the open transaction and ends it into a transaction
// file, keeps the list of transaction files of the data folder and applies
// them to the tables, and knows where attached files and backups live.
//
//   TTlmDataBase db(accountFolder, QStringLiteral("Data"), &stateIni);
//   db.SetDataBaseID(id);
//   db.BeginTransaction(etpNormal);
//   … posts of the tables …
//   db.EndTransaction();          // the outermost end writes the file
//
// A transaction file that cannot be written is never passed off as saved:
// EndTransaction raises, and the transaction is kept and written before the
// next one (or when the database is freed), in its original order.
//
// Everything here runs on the main thread; the synchronisation thread calls
// in only through synchronisation with it.
#include "engine/storage/unTlmCustomDataBase.h"
#include "engine/storage/unTlmTransactionChanges.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class TIniFile;
class TTlmField;
class TTlmTableStorage;
struct TTlmDeferredActions;
struct TTlmLaterChanges;

// The order-line tables of the orders subsystem declare themselves by
// deriving from this interface too; the database lists them in JobTables.
class ITlmJobsTable
{
public:
    virtual ~ITlmJobsTable() = default;
};

// An observer of the tables a database makes and of their use: called on the
// main thread as a table's making begins and ends (a table made inside
// another's making nests) and when a table is first referenced (its count of
// references leaves 0; a table holding a reference from its making, when the
// database loads it). The start benchmark lists by it what the account's
// opening makes and what the first screen uses. nullptr for none.
enum class TTableEvent { Making, Made, Referenced };
using TTableEventObserver = void (*)(TTableEvent AEvent, const QString &ATableName);
void SetTableEventObserver(TTableEventObserver AObserver);

// One link found by HasLinksTo: a record of a table refers to a target
// through a field.
struct TTlmDataBaseLink {
    TTlmTable *Table = nullptr;
    TID Record;
    TTlmField *Field = nullptr;
};

// One entry of the loaded-transaction list, read on first need: the tables
// the file changes and the changes of each table that has not applied them
// yet. A table's changes are dropped once it applied them (a later load of
// the table reads the file again), so that a list of many files holds only
// what the tables still have to apply.
struct TTlmLoadedTransaction {
    QString Name;
    bool Read = false;
    QStringList Tables;
    std::vector<std::pair<QString, std::unique_ptr<TTlmTransactionChanges>>> Sections;

    // Keeps the changes of a file just read, table by table.
    void Keep(const TTlmTransactionChanges &AChanges);
    // The same for a file split already: ATables every table it changes,
    // ASections the parts kept (a part taken at once is not among them).
    void Keep(QStringList ATables,
              std::vector<std::pair<QString, std::unique_ptr<TTlmTransactionChanges>>> ASections);
    // Takes a table's changes out; nullptr when none are kept.
    std::unique_ptr<TTlmTransactionChanges> Take(const QString &ATableName);
};

class TTlmDataBase : public TTlmCustomDataBase
{
public:
    // CreateEx: the database folder (with or without a trailing separator),
    // the data sub-folder (empty: the database folder itself), the account's
    // settings file (may be nullptr), the table descriptors (nullptr: the
    // registry of the run) and how many of the newest transaction files to
    // leave out of the first load, and the database identifier when the
    // caller knows it already (tables that hold a reference from their
    // creation on load at once, and check the files they read against it).
    // Creates the data folder and every table.
    TTlmDataBase(const QString &APath, const QString &ADataSubPath, TIniFile *AIniFile,
                 const TTlmTableDescriptors *ADescriptors = nullptr, int ASkipLastTransactions = 0,
                 const TID &ADataBaseID = TID());
    ~TTlmDataBase() override;
    TTlmDataBase(const TTlmDataBase &) = delete;
    TTlmDataBase &operator=(const TTlmDataBase &) = delete;

    // ---- identity and folders
    const TID &DataBaseID() const override { return FDataBaseID; }
    void SetDataBaseID(const TID &AValue) { FDataBaseID = AValue; }
    QString Account() const override { return FAccount; }
    void SetAccount(const QString &AValue) { FAccount = AValue; }
    // Both with a trailing "/".
    const QString &Path() const { return FPath; }
    QString FolderPath() const override { return FPath; }
    const QString &DataPath() const { return FDataPath; }
    TIniFile *IniFile() const { return FIniFile; }
    // The account has a configured server: every transaction file also gets
    // its ".upload" copy.
    bool ServerConfigured() const { return FServerConfigured; }
    void SetServerConfigured(bool AValue) { FServerConfigured = AValue; }
    bool Destroying() const { return FDestroying; }

    // ---- tables
    // All the tables, in making order: those made on first need are made
    // first. MadeTableCount and MadeTables walk the tables made so far only,
    // for a walk that no table made on first need concerns.
    int TableCount() const override;
    TTlmTable *Tables(int AIndex) const override { return FTables[size_t(AIndex)].Table; }
    PTlmTable TableVars(int AIndex) const { return FTables[size_t(AIndex)].Var; }
    int MadeTableCount() const override { return int(FTables.size()); }
    TTlmTable *MadeTables(int AIndex) const override { return FTables[size_t(AIndex)].Table; }
    // Makes the tables made on first need that are not made yet.
    void MakeAllTables();
    TTlmTable *TableByName(const QString &AName, bool ANeed);
    TTlmFieldHostTable *TableByName(const QString &ATableName) override;
    int IndexOfTableByName(const QString &AName) const;
    int IndexOfTableByCaption(const QString &ACaption) const;
    int JobTableCount() const { return int(FJobTables.size()); }
    TTlmTable *JobTables(int AIndex) const { return FJobTables[AIndex]; }
    TTlmTable *CreateTable(const TTlmTableDescriptor &ADescriptor);
    TTlmTable *CreateTable(PTlmTable ATableVar, TTlmTableCreator ATableClass,
                           TTlmTableOptions AOptions, const QString &ATableName,
                           const QString &ACharName) override;
    void CheckTableCreated(PTlmTable ATableVar) override;
    // The persistence side of a table of this database, nullptr for others.
    TTlmTableStorage *Storage(const TTlmTable *ATable) const;
    // Loads the table when its first user has just come (the table's first
    // reference calls it).
    void TableFirstUse(TTlmTable *ATable) override;
    // Whether a table refers to one of the records; with a list, every table
    // is asked and every link listed.
    bool HasLinksTo(TTlmTable *ATargetTable, const TIDs &ATargetIDs,
                    QList<TTlmDataBaseLink> *ALinks = nullptr, bool AAddTargetRecords = false);

    // ---- modules and user
    const TIntegerDynArray &EnabledModules() const override { return FEnabledModules; }
    bool ModulesDefined() const override { return FModulesDefined; }
    void SetEnabledModules(const TIntegerDynArray &AModules);
    bool ModuleEnabled(int AModule) const { return FEnabledModules.contains(AModule); }
    void UserDefined();

    // ---- transactions
    void BeginTransaction(TTlmTransactionPriority APriority) override;
    // The outermost end writes the file. EFileError when it cannot: the
    // transaction is then kept for a retry and the caller hears of it.
    void EndTransaction() override;
    TTlmTransaction *Transaction() const override { return FTransaction.get(); }
    int TransactionUpdateCount() const { return FTransactionUpdateCount; }
    TTlmTransactionPriority TransactionPriority() const { return FTransactionPriority; }
    // Transactions whose file could not be written yet, oldest first.
    int PendingTransactionCount() const { return int(FPendingTransactions.size()); }
    // Writes the pending transactions; raises (keeping the rest) when one
    // still cannot be written.
    void WritePendingTransactions();
    // A transaction with an ".upload" copy was written; and the user asked
    // for a compaction of a shared database. Set on the main thread, read
    // and cleared by the synchronisation thread.
    bool TransactionsToUploadExists() const { return FTransactionsToUploadExists.load(); }
    void SetTransactionsToUploadExists(bool AValue) { FTransactionsToUploadExists.store(AValue); }
    bool ForceCompound() const { return FForceCompound.load(); }
    void SetForceCompound(bool AValue) { FForceCompound.store(AValue); }
    bool BackupDataFiles() const { return FBackupDataFiles; }
    void SetBackupDataFiles(bool AValue) { FBackupDataFiles = AValue; }
    bool BackupTransactions() const { return FBackupTransactions; }
    void SetBackupTransactions(bool AValue) { FBackupTransactions = AValue; }
    // Called with the name (without folder) of every transaction file written;
    // the action log installs it.
    using TTransactionSavedHandler = std::function<void(const QString &AFileName)>;
    static void SetTransactionSavedHandler(TTransactionSavedHandler AHandler);

    // ---- applying transaction files (see unTlmDataBaseReload.cpp)
    // The transaction files of the data folder, sorted by name; made on need.
    void NeedLoadedTransactions();
    void ResetLoadedTransactions();
    bool HasLoadedTransactions() const { return FLoadedTransactions != nullptr; }
    // Grows each time the list is made anew.
    quint64 LoadedTransactionsGeneration() const { return FLoadedTransactionsGeneration; }
    // Whether a file of the list that concerns the table of the char name is
    // no longer among the folder's files (a listing of the data folder,
    // DataFolderFileNames: a compaction merged and removed it). False when
    // there is no list.
    bool LoadedTransactionsVanished(const QString &ACharName, const QStringList &AFolderFiles);
    // The number of transaction files of the data folder.
    int TransactionCount();
    const std::vector<TTlmLoadedTransaction> &LoadedTransactions();
    // The same, for a reader that keeps the changes it read in the list.
    std::vector<TTlmLoadedTransaction> &LoadedTransactionList();
    int SkipLastTransactions() const { return FSkipLastTransactions; }
    // Applies every transaction file to a table just loaded, then the
    // transactions still waiting to be written (the table must keep them).
    void ApplyLoadedTransactionsToTable(TTlmTable *ATable);
    // Waits until the transaction files read while the tables were made are
    // all read, unless a table took them up already (for tests).
    void WaitForEarlyRead();
    // Whether each action is first copied into a knot that the fields read,
    // as the other readers of the knot form do, instead of going to the
    // fields straight from the changes (the same result, slower; for
    // comparisons).
    bool ApplyThroughKnots() const { return FApplyThroughKnots; }
    void SetApplyThroughKnots(bool AValue) { FApplyThroughKnots = AValue; }
    // Applies the entries AFirst … AFirst + ACount - 1 of a list to a table,
    // in the order of their names; a file already applied to the table is
    // skipped.
    void ApplyTransactions(TTlmTable *ATable, std::vector<TTlmLoadedTransaction> &AList, int ACount,
                           int AFirst);
    // The same for the entries at the given positions, in that order. A
    // file whose name sorts before a file the table applied already (or
    // before this workstation's changes not written yet) comes late: the
    // table ends as if the files had come in the order of their names. A
    // change of a field that a later file set is left out, a difference
    // added to it as well; where no such rule gives that (a value set
    // under a later difference, a record added or deleted by a later file),
    // the caller loads the table again from its files (the answer true).
    // ALoadAgain false (the table is loading now): files are taken as they
    // come.
    bool ApplyTransactionEntries(TTlmTable *ATable, std::vector<TTlmLoadedTransaction> &AList,
                                 const QList<int> &AEntries, bool ALoadAgain = true);
    // AClear: every table reloads from its files (the transactions waiting
    // to be written are tried first, and those that still wait are applied
    // again after the load); otherwise the new
    // transaction files (names without folder) are applied to the tables in
    // use and remembered for the others. False when a file handed over was
    // gone before it could be read (a compaction merged and removed it): the
    // tables then lack its changes until they load again from data files
    // that hold them.
    bool Reload(bool AClear, const QStringList &ANewTransactions = {});
    // Records the newest program version whose data was loaded and, once,
    // reports a data file in a deprecated format.
    void SendDeprecatedFileFormatNotice(TTlmTable *ATable, int AMajor, bool ADeprecated,
                                        int AMinor);
    // ---- naming transactions (unTlmTransactionNaming)
    // The newest transaction name this workstation has seen or written, and
    // the newest of those a checked clock made (every other workstation's
    // file came from the store so): a new transaction is named after it.
    const QString &NewestTransactionName() const { return FNewestTransactionName; }
    const QString &NewestCheckedTransactionName() const { return FNewestCheckedTransactionName; }
    // A name seen or written; AChecked: made by a checked clock. A name
    // more than a day ahead of the corrected clock is not followed.
    void NoteTransactionName(const QString &AName, bool AChecked);
    // The transaction files of a listing of the data folder (those with a
    // note wait to be named again); the newest name known becomes the
    // newest of these and of the checked names noted before.
    void NoteTransactionNames(const QStringList &AFolderFiles);
    int MostNewestLoadedAppVersionMajor() const { return FMostNewestLoadedAppVersionMajor; }
    int MostNewestLoadedAppVersionMinor() const { return FMostNewestLoadedAppVersionMinor; }
    bool LoadedFormatIsDeprecated() const { return FLoadedFormatIsDeprecated; }

    // ---- action log
    int LoggingLockCount() const override { return FLoggingLockCount; }
    // Only while an action writer is set.
    bool UserActionDetailsWanted() const override;
    void LockLogging() override { ++FLoggingLockCount; }
    void UnlockLogging() override { --FLoggingLockCount; }
    void UnlockLogging(int AAction, TTlmTable *ATable, const TID &AChangedRecord,
                       const QString &ACustomText);
    void LogUserAction(int AAction, TTlmTable *ATable, const TID &AChangedRecord,
                       const QString &ADetails) override;
    // The action log table installs the writer of its entries.
    using TUserActionWriter =
        std::function<void(TTlmDataBase *ADataBase, int AAction, TTlmTable *ATable,
                           const TID &AChangedRecord, const QString &ADetails)>;
    static void SetUserActionWriter(TUserActionWriter AWriter);

    // ---- files
    // Database folder + table name + "Files/".
    QString AttachedFilesPath(const TTlmTable *ATable) const override;
    // The attached-files folder (made when missing) + record + "-" + the
    // file's name without folder.
    QString AttachFileForRecordFileName(const QString &AFileName, const TTlmTable *ATable,
                                        const TID &ARecord) const;
    void GetAttachedFiles(const TTlmTable *ATable, const TID &ARecord, QStringList &AFiles);
    // Only the record's files that the file server keeps.
    void GetServerAttachedFiles(const TTlmTable *ATable, const TID &ARecord, QStringList &AFiles);
    QString BackupsPath() const { return FPath + QStringLiteral("Backups/"); }
    QString NeedBackupsPath() const;
    // The server versions of the data files, in the section
    // "DataSetsVersionsEx" of the account's settings file.
    void ReadTableVersionsFromIniFile();
    void WriteTableVersionsToIniFile();

    // ---- versions
    int DataBaseVersion() const { return FDataBaseVersion; }
    void IncDataBaseVersion() override { ++FDataBaseVersion; }

    // ---- formulas: the general macros, from the handler the general-values
    // table installs
    QList<TFormulaGlobalMacro> GeneralMacroDefinitions() override;
    QList<TFormulaGlobalMacro> GeneralMacroValues() override;
    using TGeneralMacrosProvider = std::function<QList<TFormulaGlobalMacro>(bool AValues)>;
    void SetGeneralMacrosProvider(TGeneralMacrosProvider AProvider)
    {
        FGeneralMacrosProvider = std::move(AProvider);
    }
    // The provider of every database without one of its own (the documents
    // library installs the general macro set).
    using TDefaultGeneralMacrosProvider =
        std::function<QList<TFormulaGlobalMacro>(TTlmDataBase *ADataBase, bool AValues)>;
    static void SetDefaultGeneralMacrosProvider(TDefaultGeneralMacrosProvider AProvider);

private:
    struct TTableEntry {
        TTlmTable *Table;
        PTlmTable Var;
        std::unique_ptr<TTlmTableStorage> Storage;
    };

    void CreateTables(const TTlmTableDescriptors &ADescriptors);
    // A table made on first need after the opening: what the opening and the
    // session's start did to every table, done to it.
    void CatchUpTable(size_t AIndex);
    // The tables made while other tables were being made (a marks table in
    // its owner's making, a table a field links to) are caught up once the
    // outermost making is through, as the opening does it: their owner has
    // given them its modules, access and caption by then.
    void CatchUpMadeInMaking();
    // The descriptor of a table made on first need of this name, or whose
    // marks table bears it, not made yet.
    const TTlmTableDescriptor *UnmadeTable(const QString &AName) const;
    void FreeTables();
    void UpdateByGeneralValues();
    void GeneralValuesNotify(TItfObject *ASender, NativeInt ANotify, NativeInt AParam1,
                             NativeInt AParam2);
    void ListenToGeneralValues(bool AListen);
    // Writes one transaction's files; the name without folder.
    QString WriteTransactionFiles(const TTlmTransaction &ATransaction);
    void TransactionWritten(const QString &AName, TTlmTransactionPriority APriority);
    // Applies the transactions AEach hands out (name, transaction; an empty
    // name for one not written yet) inside one loading cycle of the table.
    // ALater (nullptr: none): what files applied after the transaction's
    // turn did to the table's records.
    using TTransactionSource = std::function<void(const std::function<void(
                                                      const QString &, const TTlmTransactionChanges *,
                                                      TTlmLaterChanges *)> &)>;
    void ApplyTransactionSource(TTlmTable *ATable, const TTransactionSource &AEach);
    // ADeferred: edits and deletions of this load or pass whose record was
    // not there yet.
    bool ApplyTransactionToTable(TTlmTable *ATable, const QString &AFileName,
                                 const TTlmTransactionChanges *AChanges, bool &AStarted,
                                 int &AMajor, int &AMinor, TTlmDeferredActions &ADeferred,
                                 TTlmLaterChanges *ALater);
    // What the files a table applied with names after AName, and the
    // transactions not written yet, did to its records.
    void TakeLaterChanges(TTlmTable *ATable, const QString &AName, TTlmLaterChanges &ALater);

    TID FDataBaseID;
    std::vector<TTableEntry> FTables;
    QHash<QString, int> FTableIndex;
    QHash<const TTlmTable *, TTlmTableStorage *> FStorages;
    QList<TTlmTable *> FJobTables;
    QString FAccount;
    QString FPath;
    QString FDataPath;
    TIniFile *FIniFile = nullptr;
    int FSkipLastTransactions = 0;
    int FMostNewestLoadedAppVersionMajor = 0;
    int FMostNewestLoadedAppVersionMinor = 0;
    bool FLoadedFormatIsDeprecated = false;
    std::unique_ptr<TTlmTransaction> FTransaction;
    TTlmTransactionPriority FTransactionPriority = etpNormal;
    struct TPendingTransaction {
        std::unique_ptr<TTlmTransaction> Transaction;
        TTlmTransactionPriority Priority;
    };
    std::vector<TPendingTransaction> FPendingTransactions;
    const TTlmTableDescriptors *FDescriptors = nullptr;
    std::atomic<bool> FForceCompound{false};
    std::atomic<bool> FTransactionsToUploadExists{false};
    bool FBackupDataFiles = true;
    bool FBackupTransactions = true;
    bool FServerConfigured = false;
    int FTransactionUpdateCount = 0;
    std::unique_ptr<std::vector<TTlmLoadedTransaction>> FLoadedTransactions;
    // The first transaction files, read while the tables are made; taken up
    // by the first table that applies many.
    std::unique_ptr<TTransactionEarlyRead> FEarlyRead;
    quint64 FLoadedTransactionsGeneration = 0;
    int FVanishedTransactionCount = 0; // files listed but gone before their read
    QString FNewestTransactionName;
    QString FNewestCheckedTransactionName;
    bool FTransactionNamesKnown = false; // the data folder's names were noted
    bool FDestroying = false;
    bool FOpened = false;         // the constructor is through
    bool FAllTablesMade = false;  // no table waits to be made on first need
    bool FUserDefined = false;    // UserDefined ran
    bool FModulesDefined = false; // SetEnabledModules ran
    bool FApplyThroughKnots = false;
    int FLoggingLockCount = 0;
    // The tables being made, one inside another, and those made after the
    // opening that wait until the outermost making is through.
    int FMakingDepth = 0;
    std::vector<size_t> FMadeInMaking;
    TIntegerDynArray FEnabledModules;
    TTlmTable *FGeneralValues = nullptr;
    TTlmTable *FGen = nullptr;
    int FDataBaseVersion = 1;
    TGeneralMacrosProvider FGeneralMacrosProvider;
};

// The amount of an item row: price (money) times count, times the factor
// when given and not null, less the percent when given and not 0; rounded
// half to even in 1/10,000 at each step, then to cents half away from zero.
// Null when the price or the count is 0.
TVariant CalcDiscountedAmount(TTlmField *APriceField, TTlmField *ACountField,
                              TTlmField *AFactorField, TTlmField *APercentField);

// Whether ".upload" transaction files still wait in a data folder.
bool UploadingTransactionsExist(const QString &ADataPath);

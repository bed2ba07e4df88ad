#pragma once
// The persistence side of one table of an open database: its data files,
// what it wants loaded and what the last load did, loading its files into
// memory (with the transaction files applied after them), bulk filling by a
// save format, saving a period into a data file, the initial records of a new
// database and the knot export and import of records.
//
// The database makes one storage per table and keeps it while the table
// lives. A table is loaded when its first user takes a reference:
//
//   storage->CheckLoaded(false);   // from the table's first reference
//
// and again whenever its load options change while it is in use.
#include "base/values/cuPeriods.h"
#include "engine/storage/unBigArray.h"
#include "engine/storage/unTlmDataFiles.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QSet>
#include <QString>

#include <exception>
#include <memory>
#include <vector>

class TKnot;
class TTlmTable;
class TTlmDataBase;
struct TTlmTableSaveFormatClass;
struct TTlmTableSaveTarget;
struct TTlmDataFileReadAhead;
struct TTlmDataFileReadEarlier;
struct TTlmTableFilesAhead;

// One data file of a save and the period of its records.
struct TTlmDataFileSave {
    QString FileName;
    TDatePeriod Period;
};

// The values a new database starts with.
struct TTlmTableInitialValues {
    QString DataBaseCaption = QStringLiteral("Моя база данных");
    QString Modules = QStringLiteral("Recommended");
    QString EmployeeID = QStringLiteral("1");
    QString EmployeeName = QStringLiteral("Директоров А.А.");
    QString UserID = QStringLiteral("1");
    QString Login = QStringLiteral("1");
    QString Password = QStringLiteral("1");
};

class TTlmTableStorage
{
public:
    // The most ReadFilesAhead reads and holds for a table's load to come.
    static constexpr qint64 MaxFilesReadAhead = qint64(64) << 20;

    // ADataBase may be nullptr (a table of no database: no folder, no key).
    TTlmTableStorage(TTlmTable *ATable, TTlmDataBase *ADataBase);
    ~TTlmTableStorage();
    TTlmTableStorage(const TTlmTableStorage &) = delete;
    TTlmTableStorage &operator=(const TTlmTableStorage &) = delete;

    TTlmTable *Table() const { return FTable; }
    TTlmDataBase *DataBase() const { return FDataBase; }
    TTlmDataFiles *DataFiles() { return &FDataFiles; }
    TTlmTableLoadOptions *LoadOptions() { return &FLoadOptions; }
    TTlmTableLoadState &LoadState() { return FLoadState; }
    // The transaction files applied to the table since its last load from
    // its files: a file is applied to a table at most once.
    QSet<QString> &AppliedTransactions() { return FAppliedTransactions; }
    // The key text of the table's files: the database identifier, empty for
    // a table marked not to be enciphered.
    QString KeyText() const;

    // ---- loading
    // AOptionsChanged false: the first user has just come; true: the load
    // options changed. Loads when the table is in use, not loading or saving,
    // and its loaded files or applied transactions no longer fit.
    void CheckLoaded(bool AOptionsChanged);
    // Loads the wanted data files and applies the transaction files (and the
    // transactions still waiting to be written). A load that raced the commit
    // of a compaction is made again; EFileError when the files keep changing.
    void LoadFromLocalFiles();
    // For a table not loaded yet and not in use: starts reading the data
    // files its load would read now, each with its digest, on a thread of
    // its own, and returns. The next load waits for that thread and takes
    // each file that is still the version read (name and FileVersionIdentity
    // as the load sees them); it reads the others itself, and the checks and
    // everything after them are the load's own as ever, so that a damaged
    // file is reported as before. Files changed since (another
    // workstation's compaction) are read again; transaction files are not
    // read ahead: the load applies those it finds then. Nothing starts when
    // no thread can be had. Whatever touches what was read waits for the
    // thread first: the load and the storage's end. Files of more than
    // AMaxBytes in all are left to the load: what is read is held until
    // then.
    void ReadFilesAhead(qint64 AMaxBytes = MaxFilesReadAhead);
    // Whether files read ahead wait for the next load.
    bool ReadingFilesAhead() const;
    // Waits until the thread ReadFilesAhead started has ended; what it read
    // stays for the load.
    void WaitForFilesReadAhead() const;
    // How many data files the loads took from files read ahead.
    int FilesTakenAhead() const { return FFilesTakenAhead; }
    // How many loads from the files were made.
    int LoadCount() const { return FLoadCount; }
    // The generation of the database's list of transaction files the last
    // load applied (0: none yet).
    quint64 LoadedJournalGeneration() const { return FLoadedJournalGeneration; }
    // One data file into the table; gives the writer's version and whether
    // the file's format is an older one. A failure names the file. With
    // AReadAhead the file's bytes (or the failure to read them) come from
    // there, and are handed on.
    void LoadFromFile(const QString &AFileName, int &AMajor, int &AMinor, bool &ADeprecated,
                      TTlmDataFileReadAhead *AReadAhead = nullptr);
    void LoadDataFile(QByteArrayView AData, int &AMajor, int &AMinor, bool &ADeprecated);
    // What keeps the bytes of the file being loaded alive, when ABlock lies
    // within them: its blocks are then kept in place rather than copied.
    std::shared_ptr<const void> LoadingFileKeeper(QByteArrayView ABlock) const;
    // The digest of the file being loaded taken ahead (TakeDataFileDigest),
    // when ABody is that file's body after its code; otherwise empty.
    QByteArray LoadingDigest(QByteArrayView ABody) const;
    // Bulk filling by a save format: ACount new rows (or the current row of
    // a single-record table) from BinaryLoadingIndex on.
    void BeginRecordsBinaryReading(qint32 ACount);
    void EndRecordsBinaryReading();

    // ---- saving
    // Writes the records of the period atomically (a failed write leaves the
    // old file whole) and, while the database keeps them, a dated backup.
    void SaveToFile(const QString &AFileName, const TDatePeriod &APeriod,
                    const TTlmTableSaveFormatClass *AFormat = nullptr);
    // The same for several files at once: their blocks are made side by
    // side on the thread pool and the files written side by side; the first
    // failure is raised after all were tried.
    void SaveToFiles(const QList<TTlmDataFileSave> &AFiles,
                     const TTlmTableSaveFormatClass *AFormat = nullptr);
    // Appends the code and the body of the format (the current one when none).
    void SaveToStream(QByteArray &AStream, const TDatePeriod &APeriod,
                      const TTlmTableSaveFormatClass *AFormat = nullptr);
    // The bytes SaveToStream writes for every record.
    QByteArray SaveToBytes();
    // Appends the code and the body of each target's period to its stream.
    void SaveToStreams(const QList<TTlmTableSaveTarget> &ATargets,
                       const TTlmTableSaveFormatClass *AFormat = nullptr);

    // ---- other
    // The table's initial records, written as if loaded (no transaction).
    void LoadInitialRecords(const TTlmTableInitialValues &AValues);
    // One child "Record" per record with its stored fields that have values.
    void ExportToXML(TKnot &AKnot);
    // Appends (or, for a single-record table, edits) one record per child;
    // Add actions go into the open transaction like any append. A child whose
    // identifier the table already holds is skipped (the record stays as it
    // is); the answer is the number skipped.
    int ImportFromXML(const TKnot &AKnot);

private:
    void OptionsChanged();
    void LoadOnce();
    // What ReadFilesAhead read, once its thread has ended (nothing when it
    // was not started); none is kept after.
    std::vector<TTlmDataFileReadEarlier> TakeFilesReadAhead();
    // The table's data files among a listing of the folder, each with what
    // tells its versions apart.
    QHash<QString, QString> DataFileIdentities(const QStringList &AFolderFiles) const;
    bool LoadRaced(const QHash<QString, QString> &ABefore) const;
    // Copies a saved file to the backups when the database keeps them; a
    // failure is only logged.
    void BackUpSavedFile(const QString &AFileName, const QString &AStamp);

    TTlmTable *FTable;
    TTlmDataBase *FDataBase;
    TTlmDataFiles FDataFiles;
    TTlmTableLoadOptions FLoadOptions;
    TTlmTableLoadState FLoadState;
    QSet<QString> FAppliedTransactions;
    int FLoadCount = 0;
    quint64 FLoadedJournalGeneration = 0;
    std::shared_ptr<const void> FLoadingKeeper;
    QByteArrayView FLoadingData;
    QByteArray FLoadingDigest;
    std::unique_ptr<TTlmTableFilesAhead> FFilesAhead;
    int FFilesTakenAhead = 0;
};

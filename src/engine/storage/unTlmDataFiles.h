#pragma once
// The data files of a table: one file per period of record dates in the
// database's data folder, named after the table and the first day of the
// period, without a separator:
//
//   Orders.dax            the undated first file (records before any period)
//   Orders20240101.dax    the period from 1 January 2024
//
// TTlmDataFiles is a table's list of its files, built from the folder on
// first use and kept sorted by period start; TTlmTableLoadOptions says which
// periods a table wants in memory, TTlmTableLoadState what the last load did.
#include "base/values/cuPeriods.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class TTlmTable;
class TTlmDataFiles;

// The largest data file the program reads: 4 GiB. A table's texts are kept
// in at most 2 GiB, and its other columns compress far below them; a file
// beyond this is damaged or planted and is refused before it is read.
constexpr qint64 MaxDataFileSize = qint64(4) << 30;

class TTlmDataFile
{
public:
    TTlmDataFile(TTlmDataFiles *AOwner, TDateTime AFrom);

    TTlmDataFiles *Owner() const { return FOwner; }
    TDateTime From() const { return FFrom; }
    // The version last taken from the server; 0 when none.
    TDateTime Version() const { return FVersion; }
    void SetVersion(TDateTime AValue) { FVersion = AValue; }
    bool Loaded() const { return FLoaded; }
    void SetLoaded(bool AValue) { FLoaded = AValue; }
    void MarkLoaded() { FLoaded = true; }

    // The data folder + the file name.
    QString LocalFileName() const;
    // The file name without folder: the name on the server and the key of
    // its version in the account's settings.
    QString ServerFileName() const;
    QString NameForINI() const { return ServerFileName(); }
    // From the start to the day before the next file's start; the last file's
    // period is open at the end, the undated one's at the start.
    TDatePeriod Period() const;

private:
    TTlmDataFiles *FOwner;
    TDateTime FFrom;
    TDateTime FVersion = 0;
    bool FLoaded = false;
};

class TTlmDataFiles
{
public:
    // APath: the data folder with a trailing separator, empty for a table
    // without database (its list stays empty).
    TTlmDataFiles(TTlmTable *AOwner, const QString &AName, const QString &APath);
    ~TTlmDataFiles();
    TTlmDataFiles(const TTlmDataFiles &) = delete;
    TTlmDataFiles &operator=(const TTlmDataFiles &) = delete;

    TTlmTable *Owner() const { return FOwner; }
    const QString &Path() const { return FPath; }
    const QString &Name() const { return FName; }

    // The first access builds the list from the folder.
    int Count();
    TTlmDataFile *Files(int AIndex);
    int IndexOf(const TTlmDataFile *AFile);
    // New entries; the list is then sorted again (at once, or at the end of
    // an update).
    TTlmDataFile *Add(TDateTime AFrom);
    TTlmDataFile *Insert(int AIndex, TDateTime AFrom);
    void BeginUpdate();
    void EndUpdate();

    // Data folder + table name + "yyyymmdd" (when AFrom is not 0) + ".dax".
    QString GenerateFileName(TDateTime AFrom) const;
    // The entry whose server file name equals AName exactly, or nullptr.
    TTlmDataFile *FindByServerFileName(const QString &AName);
    // Splits a file name into table name and period start: a name shorter
    // than 9 characters (without extension) or not ending in 8 digits is all
    // table name with start 0; 8 final digits that are no date give False.
    static bool GetInfoByServerFileName(const QString &AServerFileName, QString &ATableName,
                                        TDateTime &AFrom);
    // Whether any entry is loaded; the list is not built for this.
    bool IsAnyLoaded() const;
    // Builds the list when it was never built.
    void NeedFiles();
    // The names of the table's data files in the folder now, by name; the
    // second picks them from a listing of the folder (DataFolderFileNames).
    QStringList DiskFileNames() const;
    QStringList DiskFileNames(const QStringList &AFolderFiles) const;
    // Makes the list name exactly these files (the table's data files in the
    // folder, DiskFileNames): built from them when it never was, built again
    // when it names others (another workstation's compaction made or removed
    // period files); the versions stay with their names, no entry is loaded.
    void MatchFiles(const QStringList &ANames);

private:
    void Build(const QStringList &ANames);
    bool MatchesFiles(const QStringList &ANames);
    void ListChanged();

    TTlmTable *FOwner;
    QString FPath;
    QString FName;
    std::unique_ptr<std::vector<std::unique_ptr<TTlmDataFile>>> FFiles;
    int FUpdateCount = 0;
    bool FChanged = false;
};

// Which periods of a table are wanted in memory. A change (held back during
// an update) calls the handler the table installs, which reloads the table
// when it is in use and its loaded files no longer fit.
class TTlmTableLoadOptions
{
public:
    explicit TTlmTableLoadOptions(TTlmTable *AOwner) : FOwner(AOwner) {}

    TTlmTable *Owner() const { return FOwner; }
    // Archived periods wanted too: the readers keep archived records.
    bool Archives() const { return FArchives; }
    void SetArchives(bool AValue);
    // The dates whose files are wanted; 0 to 0 means all.
    const TDatePeriod &Period() const { return FPeriod; }
    void SetPeriod(const TDatePeriod &AValue);
    bool SkipLoad() const { return FSkipLoad; }
    void SetSkipLoad(bool AValue);
    void BeginUpdate() { ++FUpdateCount; }
    void EndUpdate();

    // A file is wanted when its period meets Period() and loading is not
    // skipped.
    bool FileWanted(TTlmDataFile *AFile) const;

    void SetOnChanged(std::function<void()> AHandler) { FOnChanged = std::move(AHandler); }

private:
    void Changed();

    TTlmTable *FOwner;
    bool FArchives = false;
    TDatePeriod FPeriod;
    bool FSkipLoad = false;
    int FUpdateCount = 0;
    bool FIsChanged = false;
    std::function<void()> FOnChanged;
};

// What the last load of a table did.
struct TTlmTableLoadState {
    bool Archives = false;
    bool HasTransactionsOverNonloadedRecords = false;
    bool TransactionsLoaded = false;
    bool HasSkippedArchiveRecords = false;

    // Before a load; the skipped-archive flag stays.
    void Reset()
    {
        Archives = false;
        TransactionsLoaded = false;
        HasTransactionsOverNonloadedRecords = false;
    }
};

/*
 * Loads a table from its data files and the database's transactions, saves it back into one or
 * more files, and exports or imports its records as knots. A load matches the files on disk, reads
 * the wanted ones side by side, decodes them one after another, then applies the transactions, and
 * starts over when the folder changed meanwhile. The bytes may come from an earlier background
 * read, used only while each file's version identity still agrees. Saves hand all targets to one
 * format object, whose output goes to atomically replaced files. The begin and end calls on the
 * table must stay paired, also when a step throws.
 */
#include "engine/storage/unTlmTableStorage.h"

#include "base/files/cuAtomicFile.h"
#include "base/net/cuDateTimeObject.h"
#include "base/files/cuFileUtils.h"
#include "base/files/cuGuardedFile.h"
#include "base/knots/cuKnot.h"
#include "base/values/cuLocalization.h"
#include "base/process/cuLog.h"
#include "base/process/cuSystemUtils.h"
#include "base/knots/cuTreeFile.h"
#include "engine/storage/unBigArray.h"
#include "engine/storage/unParallel.h"
#include "engine/storage/unTable.h"
#include "engine/storage/unTlmCompound.h"
#include "engine/storage/unTlmDataBase.h"
#include "engine/storage/unTlmDataFileLayout.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/tables/unTlmTable.h"
#include "engine/tables/unTlmTableLocks.h"
#include "engine/storage/unTlmTableSaveFormats.h"
#include "engine/storage/unTlmTransaction.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QThread>

#include <algorithm>
#include <exception>
#include <future>
#include <memory>
#include <system_error>
#include <vector>

// A data file read ahead of its load.
struct TTlmDataFileReadAhead {
    // Shared, because blocks decoded after the load may go on holding the whole file. Null when
    // the read failed or the entry was discarded.
    std::shared_ptr<TBigArray<char>> Data;
    QByteArray Digest; // TakeDataFileDigest's
    // Carried over from the reading thread; LoadFromFile rethrows it when this file's turn comes.
    std::exception_ptr Error;
};

// The data files of a table read before its load was asked for
// (ReadFilesAhead): each file's name, bytes and digest, and the version it
// had while it was read. An entry whose read failed, or whose file changed
// while it was read, holds no bytes: the load reads that file itself.
struct TTlmDataFileReadEarlier {
    // The name with its path, compared as text with the names a later load asks for.
    QString Name;
    // Stays empty for an entry that cannot be used.
    QString Identity; // FileVersionIdentity's
    TTlmDataFileReadAhead Read;
};

// Holds the future of a std::async call, so destroying it waits for the reading thread to end.
struct TTlmTableFilesAhead {
    std::future<std::vector<TTlmDataFileReadEarlier>> Files;
};

namespace
{

constexpr TLocalizedString sInvalidFileHeader{u"Invalid file header", u"Неверный заголовок файла"};
// %1 is the file's short name, %2 the message of the error that stopped the load.
constexpr TLocalizedString sDataFileError{u"Error reading data file %1: %2",
                                          u"Ошибка чтения файла данных %1: %2"};
constexpr TLocalizedString sLoadRaced{
    u"The table %1 could not be read: its files kept changing. Try again later.",
    u"Не удалось прочитать таблицу %1: её файлы всё время менялись. Повторите попытку позже."};

// How often a load that raced a compaction is made again.
constexpr int MaxLoadAttempts = 20;

// Runs AFinish after AWork, also when AWork fails; a failure of AFinish
// while another error is on its way is logged and dropped.
template <class Work, class Finish> void WithFinish(Work &&AWork, Finish &&AFinish)
{
    try {
        AWork();
    } catch (...) {
        // A failure of the finish is caught here so that it cannot take the place of the work's
        // own error, which is the one the caller needs.
        try {
            AFinish();
        } catch (const std::exception &e) {
            LogException(e);
        }
        // The inner handler has ended by now, so this rethrows the error of AWork with its type
        // unchanged.
        throw;
    }
    // Stands outside the try block: a failure of AFinish after successful work reaches the caller
    // and does not run AFinish a second time.
    AFinish();
}

// The export starts at field 0. The import starts at 1 and sets the record's identifier itself
// when it appends.
TTlmFieldDynArray StoredDataFields(TTlmTable *ATable, int AFrom)
{
    TTlmFieldDynArray fields;
    for (int i = AFrom; i < ATable->DataFieldCount(); ++i)
        if (!ATable->DataFields(i)->Options().Contains(foNoStore))
            fields.append(ATable->DataFields(i));
    return fields;
}

// The whole file into the array (huge-page memory, no copy after reading),
// read guarded: only a regular file of at most MaxDataFileSize.
void ReadWholeFile(const QString &AFileName, TBigArray<char> &AData)
{
    TGuardedFile file(AFileName, MaxDataFileSize);
    // Read into pages made present at once.
    BigMemory::TFillScope filling;
    // The size is known only once the file is open, so the array is sized in this callback, and
    // its pointer is taken after the resize, which may move the memory.
    file.ReadAll([&](qint64 ASize) {
        AData.ResizeForWriting(qsizetype(ASize));
        return AData.Data();
    });
}

// One file's bytes with its digest taken; its failure kept for its turn to
// load.
void ReadDataFileWithDigest(const QString &AFileName, TTlmDataFileReadAhead &AFile)
{
    try {
        auto data = std::make_shared<TBigArray<char>>();
        ReadWholeFile(AFileName, *data);
        // Set only after the whole read succeeded, so a file never shows half-read bytes.
        AFile.Data = std::move(data);
    } catch (...) {
        // Kept and not thrown, so one unreadable file does not stop the parallel reading of the
        // others.
        AFile.Error = std::current_exception();
        return;
    }
    AFile.Digest = TakeDataFileDigest(QByteArrayView(AFile.Data->Data(), AFile.Data->Count()));
}

// The files read side by side on the thread pool, each with its digest
// taken; a file's failure waits for its turn to load. A file read earlier
// (AEarlier) is taken from there when it still is the version read then
// (counted in ATaken); the others are read now.
std::vector<TTlmDataFileReadAhead> ReadDataFilesAhead(const QStringList &ANames,
                                                      std::vector<TTlmDataFileReadEarlier> AEarlier,
                                                      int &ATaken)
{
    // One slot for each name, at the same index. The slots exist before the parallel part starts,
    // so each worker writes to its own without a lock.
    std::vector<TTlmDataFileReadAhead> files(size_t(ANames.size()));
    QList<int> toRead;
    for (int i = 0; i < ANames.size(); ++i) {
        const auto earlier =
            std::find_if(AEarlier.begin(), AEarlier.end(), [&](const TTlmDataFileReadEarlier &A) {
                // Entries without bytes (failed or changed during their read) are passed over
                // here, which sends their file to toRead.
                return A.Read.Data && A.Name == ANames[i];
            });
        // The file may have been replaced between the early read and now. With three names of
        // which the second has changed, ATaken grows by 2 and toRead holds just index 1.
        if (earlier != AEarlier.end() && earlier->Identity == FileVersionIdentity(ANames[i])) {
            // Moving leaves the earlier entry without Data, so the same bytes cannot be handed out
            // twice.
            files[size_t(i)] = std::move(earlier->Read);
            ++ATaken;
        } else {
            toRead.append(i);
        }
    }
    RunParallel(int(toRead.size()), [&](int AIndex) {
        const int i = toRead[AIndex];
        ReadDataFileWithDigest(ANames[i], files[size_t(i)]);
    });
    return files;
}

// The files read for a load to come, on the thread this runs on: each kept
// with the version it had before and after its read, when the two agree.
std::vector<TTlmDataFileReadEarlier> ReadDataFilesEarlier(const QStringList &ANames)
{
    std::vector<TTlmDataFileReadEarlier> files(size_t(ANames.size()));
    RunParallel(int(files.size()), [&](int AIndex) {
        TTlmDataFileReadEarlier &file = files[size_t(AIndex)];
        file.Name = ANames[AIndex];
        // Taken before the first byte is read; only an equal identity afterwards shows that the
        // bytes belong to one version of the file.
        const QString before = FileVersionIdentity(file.Name);
        // Without an identity there is nothing to compare later, so the entry stays without bytes.
        if (before.isEmpty())
            return;
        ReadDataFileWithDigest(file.Name, file.Read);
        if (file.Read.Error || FileVersionIdentity(file.Name) != before) {
            // Drops bytes, digest and error together: the load then reads the file again and meets
            // any lasting error itself.
            file.Read = {};
            return;
        }
        file.Identity = before;
    });
    return files;
}

// Compares as numbers, the major part first: 9.0 is newer than 8.39, and 8.39 is newer than 8.4.
// Equal versions give false.
bool TableStorageNewerVersion(int AMajor, int AMinor, int ANewestMajor, int ANewestMinor)
{
    return AMajor > ANewestMajor || (AMajor == ANewestMajor && AMinor > ANewestMinor);
}

} // namespace

TTlmTableStorage::TTlmTableStorage(TTlmTable *ATable, TTlmDataBase *ADataBase)
    : FTable(ATable), FDataBase(ADataBase),
      FDataFiles(ATable, ATable->TableName(), ADataBase ? ADataBase->DataPath() : QString()),
      FLoadOptions(ATable)
{
    // The callback holds this object's address, which is sound because FLoadOptions is a member
    // and goes with it.
    FLoadOptions.SetOnChanged([this] { OptionsChanged(); });
}

TTlmTableStorage::~TTlmTableStorage()
{
    // Waits for a background read still running and drops its result.
    TakeFilesReadAhead();
}

// Empty for a table without a database or with etoDoNotEncrypt; otherwise the database's
// identifier. The null test comes first because the last line uses FDataBase.
QString TTlmTableStorage::KeyText() const
{
    if (!FDataBase || FTable->HasOption(etoDoNotEncrypt))
        return QString();
    return FDataBase->DataBaseID();
}

void TTlmTableStorage::OptionsChanged()
{
    // Passing true makes the check apply at any number of users, since the table may have been
    // loaded long before its options changed.
    CheckLoaded(true);
}

// ---- loading

void TTlmTableStorage::CheckLoaded(bool AOptionsChanged)
{
    const int users = FTable->RefCount();
    // Without a change of options only the first user triggers a load: with a RefCount of 2 the
    // table was already checked when it was 1.
    const bool inUse = AOptionsChanged ? users > 0 : users == 1;
    // Also stops a load from starting inside a load or a save of the same table.
    if (!inUse || FTable->Loading() || FTable->Saving())
        return;
    bool fits = FLoadState.TransactionsLoaded && FLoadState.Archives == FLoadOptions.Archives();
    for (int i = 0; fits && i < FDataFiles.Count(); ++i) {
        TTlmDataFile *file = FDataFiles.Files(i);
        // Works both ways: a wanted file that is not loaded and a loaded file no longer wanted
        // each force a full reload, since single files are not taken out of the table.
        fits = file->Loaded() == FLoadOptions.FileWanted(file);
    }
    if (!fits)
        LoadFromLocalFiles();
}

void TTlmTableStorage::ReadFilesAhead(qint64 AMaxBytes)
{
    // Only for a table nobody uses and nothing of which is loaded, and for one read at a time. In
    // the other cases the call does nothing.
    if (!FDataBase || FFilesAhead || FTable->RefCount() > 0 || FTable->Loading() ||
        FTable->Saving() || FLoadState.TransactionsLoaded || FDataFiles.IsAnyLoaded() ||
        FLoadOptions.SkipLoad())
        return;
    QStringList names;
    qint64 bytes = 0;
    {
        // Held just for matching and measuring, not for the reading itself; changes made after it
        // is released show up in the version identities.
        QMutexLocker changes(&DataFolderChangeLock());
        FDataFiles.MatchFiles(FDataFiles.DiskFileNames(DataFolderFileNames(FDataFiles.Path())));
        for (int i = 0; i < FDataFiles.Count(); ++i)
            if (FLoadOptions.FileWanted(FDataFiles.Files(i))) {
                names.append(FDataFiles.Files(i)->LocalFileName());
                bytes += QFileInfo(names.last()).size();
            }
    }
    // All or nothing: with a limit of 100 bytes, files of 60 and 50 make 110 and none of them is
    // read ahead.
    if (names.isEmpty() || bytes > AMaxBytes)
        return;
    LogInfo(FTable->TableName() + QStringLiteral(".ReadFilesAhead"));
    auto ahead = std::make_unique<TTlmTableFilesAhead>();
    try {
        // The names are copied into the thread, which touches no member of this object, so the
        // table can be used while it reads.
        ahead->Files = std::async(std::launch::async, [names] {
            try {
                return ReadDataFilesEarlier(names);
            } catch (...) {
                // An empty result makes the load read everything itself. It also keeps the future
                // free of exceptions, which matters because the destructor calls get() on it.
                return std::vector<TTlmDataFileReadEarlier>();
            }
        });
    } catch (const std::system_error &) {
        return; // no thread to be had: the load reads the files itself
    }
    FFilesAhead = std::move(ahead);
}

// Stays true after the reading has finished, until a load or the destructor takes the result.
bool TTlmTableStorage::ReadingFilesAhead() const
{
    return FFilesAhead != nullptr;
}

void TTlmTableStorage::WaitForFilesReadAhead() const
{
    // Waiting leaves the result in place for the load to take.
    if (FFilesAhead)
        FFilesAhead->Files.wait();
}

std::vector<TTlmDataFileReadEarlier> TTlmTableStorage::TakeFilesReadAhead()
{
    if (!FFilesAhead)
        return {};
    // Emptied before get(), which may be called only once on a future; from here on ReadFilesAhead
    // can start a new read.
    const std::unique_ptr<TTlmTableFilesAhead> ahead = std::move(FFilesAhead);
    // Blocks until the background read is done.
    return ahead->Files.get();
}

void TTlmTableStorage::LoadFromLocalFiles()
{
    // With no users nothing is read. The files are only marked as not loaded, so the next
    // CheckLoaded finds that wanted ones are missing.
    if (FTable->RefCount() == 0) {
        for (int i = 0; i < FDataFiles.Count(); ++i)
            FDataFiles.Files(i)->SetLoaded(false);
        return;
    }
    // A compaction of another workstation may commit while the files are
    // read: its data files replaced after ours were read, or the merged
    // transaction files gone before they were applied (records missing), or
    // the reverse (records twice). Such a load is detected and made again.
    for (int attempt = 1;; ++attempt) {
        // Taken anew for each attempt and held over the matching, the load and the check that
        // follows, so holders of this lock in the same process cannot change the folder in
        // between.
        QMutexLocker changes(&DataFolderChangeLock());
        QHash<QString, QString> before;
        if (FDataBase) {
            // Comes before the listing, so that files changed by the recovery are not mistaken for
            // a race.
            RecoverInterruptedCompound(FDataBase->DataPath());
            before = DataFileIdentities(DataFolderFileNames(FDataFiles.Path()));
            FDataFiles.MatchFiles(before.keys());
        }
        LoadOnce();
        // A table without a database has no compaction to race with, so one attempt is enough.
        if (!FDataBase || !LoadRaced(before))
            return;
        LogWarning(FTable->TableName() + QStringLiteral(".LoadRacedCompound ") +
                   QString::number(attempt));
        // Done before the limit is tested, so the transactions read in the raced attempt are reset
        // on the way out with an error too.
        FDataBase->ResetLoadedTransactions();
        if (attempt >= MaxLoadAttempts)
            throw EFileError(FormatLocalizedString(sLoadRaced, {FTable->TableName()}));
        // The pause grows with each attempt: 5 ms after the first, 95 ms after the nineteenth, 950
        // ms in all before the twentieth and last.
        QThread::msleep(unsigned(5 * attempt));
    }
}

// Maps each bare file name to its version identity. A file added or removed changes the keys, a
// file replaced under its name changes the value, so one comparison of two such maps finds all
// three.
QHash<QString, QString> TTlmTableStorage::DataFileIdentities(const QStringList &AFolderFiles) const
{
    QHash<QString, QString> result;
    for (const QString &name : FDataFiles.DiskFileNames(AFolderFiles))
        result.insert(name, FileVersionIdentity(FDataFiles.Path() + name));
    return result;
}

bool TTlmTableStorage::LoadRaced(const QHash<QString, QString> &ABefore) const
{
    // A commit still under way counts as a race even if no file differs yet.
    if (CompoundCommitPending(FDataBase->DataPath()))
        return true;
    // One listing after the load serves both checks.
    const QStringList files = DataFolderFileNames(FDataFiles.Path());
    return DataFileIdentities(files) != ABefore ||
           FDataBase->LoadedTransactionsVanished(FTable->CharName(), files);
}

void TTlmTableStorage::LoadOnce()
{
    // The first load fills a table nobody could read before it.
    const bool unread = FLoadCount == 0 && FTable->DataTable()->RecordCount() == 0;
    // The value -1 tells EndUnreadLoad below that no unread load was begun.
    const int unreadVersion = unread ? FTable->BeginUnreadLoad() : -1;
    // Counted before the work, so a first load that fails or is raced is not treated as unread
    // when it is repeated.
    ++FLoadCount;
    LogInfo(FTable->TableName() + QStringLiteral(".Loading"));
    // An edit in progress is given up first, as its record is about to be replaced.
    if (FTable->IsInserting() || FTable->IsEditing())
        FTable->Cancel();
    TWaitCursor wait;
    FTable->LockNotifies();
    FTable->BeginLoading();
    int major = 0, minor = 0;
    bool deprecated = false;
    WithFinish(
        [&] {
            // A single-record table keeps its record, because BeginRecordsBinaryReading reads into
            // the current one and adds none.
            if (!FTable->HasOption(etoSingleRecordTable))
                FTable->Clear();
            FLoadState.Reset();
            FAppliedTransactions.clear();
            for (int i = 0; i < FDataFiles.Count(); ++i)
                FDataFiles.Files(i)->SetLoaded(false);
            FLoadState.Archives = FLoadOptions.Archives();
            FLoadState.HasSkippedArchiveRecords = false;
            QList<TTlmDataFile *> wanted;
            QStringList names;
            for (int i = 0; i < FDataFiles.Count(); ++i) {
                TTlmDataFile *file = FDataFiles.Files(i);
                if (FLoadOptions.FileWanted(file)) {
                    wanted.append(file);
                    names.append(file->LocalFileName());
                }
            }
            // Entry i here belongs to names[i] and wanted[i]. Any background read is waited for,
            // and all files are in memory before the first is decoded.
            std::vector<TTlmDataFileReadAhead> ahead =
                ReadDataFilesAhead(names, TakeFilesReadAhead(), FFilesTakenAhead);
            for (qsizetype i = 0; i < wanted.size(); ++i) {
                TTlmDataFile *file = wanted[i];
                int fileMajor = 0, fileMinor = 0;
                bool fileDeprecated = false;
                LoadFromFile(names[i], fileMajor, fileMinor, fileDeprecated, &ahead[size_t(i)]);
                // Keeps the newest version among the files: 8.39 and then 8.41 gives 8.41, in
                // either order.
                if (TableStorageNewerVersion(fileMajor, fileMinor, major, minor)) {
                    major = fileMajor;
                    minor = fileMinor;
                }
                deprecated = deprecated || fileDeprecated;
                // Reached only when the file loaded without an error.
                file->MarkLoaded();
            }
            FTable->DecodeFieldsAheadOnLoad();
            FLoadedJournalGeneration = 0;
            if (FDataBase && !FLoadOptions.SkipLoad()) {
                // Comes after all data files, since the transactions hold changes made on top of
                // the records in them.
                FDataBase->ApplyLoadedTransactionsToTable(FTable);
                // Stays 0 when no transactions were applied.
                FLoadedJournalGeneration = FDataBase->LoadedTransactionsGeneration();
            }
            // Set only once every wanted file and the transactions went through without an
            // exception; CheckLoaded needs it to find the table fit.
            FLoadState.TransactionsLoaded = true;
        },
        [&] {
            // Undoes the opening calls in reverse order. Notifications stay locked until AfterLoad
            // is done, so listeners do not see a half-prepared table.
            FTable->EndLoading();
            if (FDataBase)
                FDataBase->SendDeprecatedFileFormatNotice(FTable, major, deprecated, minor);
            if (!FTable->Loading())
                FTable->AfterLoad();
            FTable->UnlockNotifies();
            FTable->EndUnreadLoad(unreadVersion);
        });
}

void TTlmTableStorage::LoadFromFile(const QString &AFileName, int &AMajor, int &AMinor,
                                    bool &ADeprecated, TTlmDataFileReadAhead *AReadAhead)
{
    const QString shortName = QFileInfo(AFileName).fileName();
    LogInfo(FTable->TableName() + QStringLiteral(".LoadFromFile ") + shortName);
    try {
        // The bytes are kept for the blocks that decode later.
        std::shared_ptr<TBigArray<char>> data;
        if (AReadAhead) {
            // Rethrown inside this try block, so a failure of the read ahead gets the file's name
            // in its message like any other.
            if (AReadAhead->Error)
                std::rethrow_exception(AReadAhead->Error);
            data = std::move(AReadAhead->Data);
            FLoadingDigest = AReadAhead->Digest;
        } else {
            data = std::make_shared<TBigArray<char>>();
            ReadWholeFile(AFileName, *data);
        }
        // These members describe the file only while it is being decoded; LoadingFileKeeper and
        // LoadingDigest answer from them.
        FLoadingKeeper = data;
        FLoadingData = QByteArrayView(data->Data(), data->Count());
        // Cleared on failure too. The bytes themselves live on for as long as some field holds the
        // keeper it was given.
        WithFinish([&] { LoadDataFile(FLoadingData, AMajor, AMinor, ADeprecated); },
                   [&] {
                       FLoadingKeeper.reset();
                       FLoadingData = {};
                       FLoadingDigest.clear();
                   });
    } catch (Exception &e) {
        // Changes only the message, so callers can still catch the error by its original type.
        e.SetMessage(FormatLocalizedString(sDataFileError, {shortName, e.Message()}));
        throw;
    } catch (const std::exception &e) {
        // Allocation failures and the like: still a clear error naming the file.
        throw EFileError(
            FormatLocalizedString(sDataFileError, {shortName, QString::fromLocal8Bit(e.what())}));
    }
}

// Gives shared ownership of the whole file for a block that lies inside it. In a file of 100
// bytes, a block of 10 bytes at offset 90 ends exactly at the end and is accepted, one of 11 is
// not. For null the caller has to keep the block's bytes itself.
std::shared_ptr<const void> TTlmTableStorage::LoadingFileKeeper(QByteArrayView ABlock) const
{
    const char *begin = FLoadingData.data(), *end = begin + FLoadingData.size();
    if (!FLoadingKeeper || ABlock.data() < begin || ABlock.data() + ABlock.size() > end)
        return nullptr;
    return FLoadingKeeper;
}

QByteArray TTlmTableStorage::LoadingDigest(QByteArrayView ABody) const
{
    // The digest covers one particular file, so it is given only for exactly that file's body: for
    // a file of 108 bytes and a code of 8, the 100 bytes from offset 8. The size test first keeps
    // the later subtraction from going negative.
    if (FLoadingData.size() < DataFileCodeSize ||
        ABody.data() != FLoadingData.data() + DataFileCodeSize ||
        ABody.size() != FLoadingData.size() - DataFileCodeSize)
        return {};
    return FLoadingDigest;
}

void TTlmTableStorage::LoadDataFile(QByteArrayView AData, int &AMajor, int &AMinor,
                                    bool &ADeprecated)
{
    const TTlmTableSaveFormatClass *format = TableSaveFormats().GetFromStream(AData);
    if (!format)
        throw EDataError(LoadLocalizedString(sInvalidFileHeader));
    // Each format has one class record, so comparing addresses is enough.
    ADeprecated =
        format != &ByColumnsV3TableSaveFormat() && format != &ByColumnsV4TableSaveFormat();
    if (ADeprecated)
        LogWarning(QStringLiteral("DeprecatedTableSaveFormat ") + format->GetClassName());
    // Inside LoadOnce this is a nested loading; the test of Loading() in the finish leaves
    // AfterLoad to the outermost one.
    FTable->LockNotifies();
    FTable->BeginLoading();
    WithFinish(
        [&] {
            std::unique_ptr<TTlmTableSaveFormat> loader = format->Create(this);
            LogInfo(QStringLiteral("TableFormat ") + format->GetDescription());
            // The slice cannot exceed the data: shorter data names no format and was refused
            // above.
            loader->LoadFromStream(AData.sliced(DataFileCodeSize), AMajor, AMinor);
        },
        [&] {
            FTable->EndLoading();
            if (!FTable->Loading())
                FTable->AfterLoad();
            FTable->UnlockNotifies();
        });
}

void TTlmTableStorage::BeginRecordsBinaryReading(qint32 ACount)
{
    const QString name = FTable->ClassName();
    const bool single = FTable->HasOption(etoSingleRecordTable);
    // This and the next check only log; the reading goes on.
    if (FTable->ReadLockCount() > 0)
        LogError(name + QStringLiteral(".BeginRecordsBinaryReading ReadLockCount"));
    if (single && FTable->CurrentRecordIndex() < 0)
        LogError(name + QStringLiteral(".BeginRecordsBinaryReading RecordIndex"));
    FTable->LockNotifies();
    WithFinish(
        [&] {
            FTable->ResetModifiedFlags();
            if (single) {
                // ACount plays no part here: the values overwrite the current record.
                FTable->SetBinaryLoadingIndex(FTable->CurrentRecordIndex());
                FTable->NotifyChanges(etcState);
                return;
            }
            // A negative count adds nothing. With 100 records and an ACount of 50, reading starts
            // at index 100 and the current record becomes 149.
            const qint32 first = FTable->DataTable()->AddRecords(qMax(ACount, 0));
            FTable->SetBinaryLoadingIndex(first);
            // No records were added, so no change of the record count is announced and the current
            // record stays where it was.
            if (ACount <= 0) {
                FTable->NotifyChanges(etcState);
                return;
            }
            FTable->NotifyChanges(etcRecordCount | etcState);
            FTable->SetCurrentRecordIndex(FTable->DataTable()->RecordCount() - 1);
        },
        [&] { FTable->UnlockNotifies(); });
}

void TTlmTableStorage::EndRecordsBinaryReading()
{
    FTable->LockNotifies();
    // Ends what BeginRecordsBinaryReading started; -1 means that no binary reading is under way.
    FTable->SetBinaryLoadingIndex(-1);
    FTable->NotifyChanges(etcState);
    FTable->UnlockNotifies();
}

// ---- saving

void TTlmTableStorage::SaveToFile(const QString &AFileName, const TDatePeriod &APeriod,
                                  const TTlmTableSaveFormatClass *AFormat)
{
    SaveToFiles({{AFileName, APeriod}}, AFormat);
}

namespace
{
// A data file written as a save makes it, replaced atomically when whole;
// then given to everyone and backed up.
class TDataFileSink : public TTlmSaveSink
{
public:
    TDataFileSink(const QString &AFileName, std::function<void()> ASaved)
        : FFile(AFileName), FFileName(AFileName), FSaved(std::move(ASaved))
    {
    }
    void Write(QByteArrayView AData) override { FFile.Write(AData); }
    void WriteAt(qint64 AOffset, QByteArrayView AData) override { FFile.WriteAt(AOffset, AData); }
    void Finish() override
    {
        // The commit comes first, because the access rights and the backup both work on the file
        // under its final name. If it throws, neither is attempted.
        FFile.Commit();
        GrantEveryoneFileAccess(FFileName);
        FSaved();
    }

private:
    TAtomicFileWriter FFile;
    QString FFileName;
    std::function<void()> FSaved;
};
} // namespace

void TTlmTableStorage::SaveToFiles(const QList<TTlmDataFileSave> &AFiles,
                                   const TTlmTableSaveFormatClass *AFormat)
{
    // Each file is written (replaced atomically) as it is made, while the
    // next ones are made; the first failure is raised once all were tried.
    std::vector<TBigArray<char>> streams(size_t(AFiles.size()));
    // Taken once, so the backups of all files in one save carry the same stamp even if the save
    // runs past the minute.
    const QString stamp =
        QDateTimeFromDateTime(GMTDateTimeNow()).toString(QStringLiteral("yyyyMMdd_HHmm"));
    QList<TTlmTableSaveTarget> targets;
    for (qsizetype i = 0; i < AFiles.size(); ++i) {
        const QString name = AFiles[i].FileName;
        // The vector was sized in full beforehand, so the stream's address stays valid. The sink
        // may be opened later and on another thread, which is why name and stamp are captured by
        // value.
        targets.append({AFiles[i].Period, &streams[size_t(i)], {}, [this, name, stamp] {
                            return std::make_unique<TDataFileSink>(
                                name, [this, name, stamp] { BackUpSavedFile(name, stamp); });
                        }});
    }
    SaveToStreams(targets, AFormat);
}

void TTlmTableStorage::BackUpSavedFile(const QString &AFileName, const QString &AStamp)
{
    if (!FDataBase || !FDataBase->BackupDataFiles())
        return;
    // The stamp goes down to the minute, so two saves of one file within a minute use the same
    // backup name.
    const QString backup = FDataBase->NeedBackupsPath() + ExtractFileNameWithoutExt(AFileName) +
                           u'_' + AStamp + QStringLiteral(".dax");
    try {
        CopyFileAtomically(AFileName, backup);
    } catch (const std::exception &e) {
        // The data file itself is saved; a missing backup is only reported.
        LogErrorEx(QStringLiteral("SaveToFile.Backup ") + backup, e);
    }
}

void TTlmTableStorage::SaveToStream(QByteArray &AStream, const TDatePeriod &APeriod,
                                    const TTlmTableSaveFormatClass *AFormat)
{
    TBigArray<char> stream;
    // Without Open the whole file is gathered in the stream.
    SaveToStreams({{APeriod, &stream, {}, {}}}, AFormat);
    // Appended only after the save succeeded, so a failed one leaves AStream as it was.
    AStream.append(stream.Data(), stream.Count());
}

void TTlmTableStorage::SaveToStreams(const QList<TTlmTableSaveTarget> &ATargets,
                                     const TTlmTableSaveFormatClass *AFormat)
{
    const TTlmTableSaveFormatClass &format = AFormat ? *AFormat : ByColumnsV3TableSaveFormat();
    // Values that could not be decoded would be saved as empties over the
    // file that still holds them.
    TTlmFieldDynArray fields;
    // Takes every data field, also those marked foNoStore, unlike StoredDataFields.
    for (int i = 0; i < FTable->DataFieldCount(); ++i)
        fields.append(FTable->DataFields(i));
    TTlmField::LoadDeferredValuesOf(fields);
    // Checked before BeginSaving and before any target is opened, so an unreadable field stops the
    // save with no file touched.
    for (TTlmField *field : fields)
        field->CheckReadable(-1);
    FTable->BeginSaving();
    WithFinish(
        [&] {
            std::unique_ptr<TTlmTableSaveFormat> writer = format.Create(this);
            LogInfo(FTable->TableName() + QStringLiteral(".SavingFormat $") +
                    QString::number(format.Version, 16).rightJustified(8, u'0').toUpper() + u' ' +
                    format.GetDescription());
            // Every stream gets its code before any body is made, because the format appends to
            // what the stream holds, and with Open those first bytes go out ahead of the blocks.
            for (const TTlmTableSaveTarget &target : ATargets) {
                ByteWriter w(*target.Stream);
                WriteDataFileCode(w, format.Version);
            }
            writer->SaveToStreams(ATargets);
        },
        [&] { FTable->EndSaving(); });
}

QByteArray TTlmTableStorage::SaveToBytes()
{
    QByteArray data;
    // The bytes begin with the format's code, so LoadDataFile can recognise them.
    SaveToStream(data, TDatePeriod());
    return data;
}

// ---- initial records and knots

void TTlmTableStorage::LoadInitialRecords(const TTlmTableInitialValues &AValues)
{
    Q_UNUSED(AValues);
    FTable->LockNotifies();
    FTable->BeginLoading();
    WithFinish([&] { FTable->FillInitialRecords(); },
               [&] {
                   FTable->EndLoading();
                   // There is no file to take a version from, so 8.39 is passed as major and
                   // minor, with the deprecated flag off.
                   if (FDataBase)
                       FDataBase->SendDeprecatedFileFormatNotice(FTable, 8, false, 39);
                   FTable->UnlockNotifies();
               });
}

void TTlmTableStorage::ExportToXML(TKnot &AKnot)
{
    AKnot.SetDynamicChildren();
    const TTlmFieldDynArray fields = StoredDataFields(FTable, 0);
    // Held over the count and the whole walk, so the indexes stay valid.
    TTableReadLock lock(FTable);
    const qint32 count = FTable->DataTable()->RecordCount();
    for (qint32 i = 0; i < count; ++i) {
        // Fields give the values of the current record, so the walk moves it and leaves it on the
        // last one.
        FTable->SetCurrentRecordIndex(i);
        TKnot *record = AKnot.AddKnot(QStringLiteral("Record"));
        for (TTlmField *field : fields) {
            if (field->IsNull())
                continue;
            // False is left out of the knot just like null, so whoever reads the export has to
            // take a missing boolean as false.
            if (auto *boolean = dynamic_cast<TTlmBooleanField *>(field);
                boolean && !boolean->Value())
                continue;
            // Zero is left out only for a required integer. An optional one holding 0 is written,
            // as leaving it out would make it look null.
            if (auto *integer = dynamic_cast<TTlmCustomIntegerField *>(field);
                integer && integer->Required() && integer->Value() == 0)
                continue;
            field->SaveValue(*record);
        }
    }
}

int TTlmTableStorage::ImportFromXML(const TKnot &AKnot)
{
    const TTlmFieldDynArray fields = StoredDataFields(FTable, 1);
    const bool single = FTable->HasOption(etoSingleRecordTable);
    int skipped = 0;
    FTable->LockNotifies();
    WithFinish(
        [&] {
            FTable->BeginUpdate();
            FTable->BeginImporting();
            WithFinish(
                [&] {
                    for (TKnot *child = AKnot.FirstKnot(); child;
                         child = child->NextSiblingKnot()) {
                        // Every child edits the same record, so with several children the later
                        // values replace the earlier ones.
                        if (single) {
                            FTable->Edit();
                        } else {
                            const TID id = child->ReadStr(QStringLiteral("ID"));
                            // Two records under one identifier would break the
                            // table: the record it holds stays.
                            if (!id.isEmpty() && FTable->Locate(id)) {
                                // Counted for the caller, who gets the number of children left
                                // out.
                                ++skipped;
                                continue;
                            }
                            // A child without an identifier gets a new one, so it is always added
                            // and importing it twice gives two records.
                            FTable->AppendWithID(id.isEmpty() ? GenerateUniqueID() : id);
                        }
                        try {
                            for (TTlmField *field : fields)
                                field->LoadValue(*child);
                            FTable->Post();
                        } catch (...) {
                            // Ends the open edit before the error leaves, so the table is not left
                            // in the middle of a record. The import stops at this child.
                            FTable->Cancel();
                            throw;
                        }
                    }
                },
                [&] {
                    // Runs also after a failed child, and inside the notification lock, so
                    // listeners hear of the import once it is closed.
                    FTable->EndImporting();
                    if (!FTable->Importing())
                        FTable->AfterLoad();
                    FTable->EndUpdate(false);
                });
        },
        [&] { FTable->UnlockNotifies(); });
    return skipped;
}

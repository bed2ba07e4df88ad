#include "engine/storage/unTlmCompound.h"

#include "base/process/cuApplicationSession.h"
#include "base/files/cuAtomicFile.h"
#include "base/process/cuCompoundQuestion.h"
#include "base/values/cuDateTime.h"
#include "base/net/cuDateTimeObject.h"
#include "base/process/cuExceptions.h"
#include "base/files/cuFileUtils.h"
#include "base/files/cuGuardedFile.h"
#include "base/values/cuFormatSettings.h"
#include "base/knots/cuKnot.h"
#include "base/values/cuLocalization.h"
#include "base/process/cuLog.h"
#include "base/process/cuProgress.h"
#include "base/process/cuSystemUtils.h"
#include "engine/storage/unTlmCompoundLocker.h"
#include "engine/storage/unTlmDataBase.h"
#include "engine/tables/unTlmTable.h"
#include "engine/storage/unTlmTableSaveFormats.h"
#include "engine/storage/unTlmTableStorage.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <sys/stat.h>
#include <vector>

namespace
{

constexpr TLocalizedString sCompound{u"Database compound...", u"Компоновка базы данных..."};
constexpr TLocalizedString sClearTransactions{u"Clear transactions...", u"Очистка транзакций..."};
constexpr TLocalizedString sCompoundTable{u"Compound %1...", u"Компоновка таблицы %1..."};
constexpr TLocalizedString sSaveTable{u"Save %1...", u"Сохранение таблицы %1..."};
constexpr TLocalizedString sCompoundBusy{
    u"The database is being compounded at another workstation. Try again later.",
    u"База данных сейчас компонуется на другом рабочем месте. Повторите попытку позже."};
constexpr TLocalizedString sUnknownTable{
    u"The transaction file %1 changes the table %2, which this program does not know; nothing "
    u"was compounded.",
    u"Файл транзакции %1 изменяет таблицу %2, неизвестную этой программе; компоновка не "
    u"выполнена."};
constexpr TLocalizedString sJournalChanged{
    u"The transaction files changed during the compound; nothing was changed.",
    u"Файлы транзакций изменились во время компоновки; база данных не изменена."};

const QString ReplaceExt = QStringLiteral(".replacex");
const QString DeleteExt = QStringLiteral(".delete");
const QString CorruptExt = QStringLiteral(".corrupt");
const QString CommitName = QStringLiteral("CompoundCommit");
// A commit names the files of one compaction: a few lines per table and one
// per transaction file merged.
constexpr qint64 MaxCommitFileSize = qint64(64) << 20;
const QString CompoundDataFileExt = QStringLiteral(".dax");
const QString TransactionExt = QStringLiteral(".ts");

// A commit file older than this without its run having finished belongs to
// a run that died: its locker no longer keeps others out.
constexpr int CommitStaleSeconds = 30;
// How long an opening waits for the commit of another workstation.
constexpr int CommitWaitSeconds = 45;

constexpr int ProgramMajor = 8;
constexpr int ProgramMinor = 39;

QString NoticeSource()
{
    return QStringLiteral("Tellomar.8.39.TlmDataBase.") + ApplicationSession()->MachineID();
}

QString WithoutExt(const QString &AFileName)
{
    const QFileInfo info(AFileName);
    return AFileName.chopped(info.suffix().isEmpty() ? 0 : info.suffix().size() + 1);
}

QString FileTimeText(const QString &AFileName)
{
    return QFileInfo(AFileName).lastModified().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
}

// Replaces ATarget by ASource in one step (the old file stays whole until
// then), and flushes the folder.
void RenameOver(const QString &ASource, const QString &ATarget)
{
    RenameFileDurably(ASource, ATarget);
}

// Two data files hold the same records: the same format and content.
bool FilesIdentical(const QString &A, const QString &B)
{
    try {
        const TTlmTableSaveFormatClass *formatA = TableSaveFormats().GetFromFile(A);
        const TTlmTableSaveFormatClass *formatB = TableSaveFormats().GetFromFile(B);
        return formatA && formatA == formatB &&
               formatA->GetContentIDFromFile(A) == formatB->GetContentIDFromFile(B);
    } catch (const std::exception &E) {
        LogErrorEx(QStringLiteral("CompareDataFiles ") + A, E);
        return false;
    }
}

// The data-file dates of a table's records, for counting by period.
class TRecordDates
{
public:
    explicit TRecordDates(TTlmTable *ATable)
    {
        ATable->ForEachRead(
            [&] {
                const TDateTime date = DateOf(ATable->CurrentDataFileDate());
                if (date == 0)
                    ++FUndated;
                else
                    FDates.push_back(date);
            },
            feoNoSetWaitCursor);
        std::sort(FDates.begin(), FDates.end());
    }
    // Dated records from AFrom to ATo (0: open end), both included.
    qint64 Count(TDateTime AFrom, TDateTime ATo) const
    {
        const auto first = std::lower_bound(FDates.begin(), FDates.end(), AFrom);
        const auto last =
            ATo == 0 ? FDates.end() : std::upper_bound(FDates.begin(), FDates.end(), ATo);
        return last > first ? last - first : 0;
    }
    // Records of an open-ended period from AFrom: the dated ones and those
    // without a date.
    bool OpenPeriodHasRecords(TDateTime AFrom) const { return Count(AFrom, 0) + FUndated > 0; }
    TDateTime Earliest() const { return FDates.empty() ? 0 : FDates.front(); }

private:
    std::vector<TDateTime> FDates;
    qint64 FUndated = 0;
};

// Reading errors of tree files raise, silent session or not.
class TStrictReading
{
public:
    TStrictReading() : FSilent(ApplicationSession()->Silent())
    {
        ApplicationSession()->SetSilent(false);
    }
    ~TStrictReading() { ApplicationSession()->SetSilent(FSilent); }
    TStrictReading(const TStrictReading &) = delete;
    TStrictReading &operator=(const TStrictReading &) = delete;

private:
    bool FSilent;
};

// Everything a compaction carries from step to step.
struct TCompounder {
    TTlmDataBase *Db;
    bool Local;
    QString DataPath;
    QString MachineID;
    // Local: the replacements to carry out, as (written, target) file names.
    QList<QPair<QString, QString>> Replacements;

    // The finish of the period that starts at AStart with an open end, so
    // that a file holds at most AMax dated records: 0 (open) when they fit,
    // else grown from the start by whole months until too many, then narrowed
    // by days; a single day holding more than AMax is one file of one day.
    TDateTime SplitFinish(const TRecordDates &ADates, TDateTime AStart, int AMax) const
    {
        TDateTime s = AStart;
        const qint64 count = ADates.Count(s, 0);
        if (s == 0 && count > 0)
            s = ADates.Earliest();
        if (count <= AMax)
            return 0;
        TDateTime p = s;
        for (int months = 1; months <= 12 * 1000; ++months) {
            p = DateFromQDate(QDateFromDate(s).addMonths(months));
            if (ADates.Count(s, p) > AMax)
                break;
        }
        while (p > s && ADates.Count(s, p) > AMax)
            p -= 1;
        return p;
    }

    // A data file to be written and the period of its records.
    struct TFileSave {
        TTlmDataFile *File;
        TDatePeriod Period;
    };

    static QString WrittenName(TTlmDataFile *AFile)
    {
        return WithoutExt(AFile->LocalFileName()) + ReplaceExt;
    }

    // Writes the records of each period beside its data file (all files of
    // the table at once) and decides what becomes of each.
    void SaveFiles(TTlmTableStorage *AStorage, const QList<TFileSave> &AFiles)
    {
        QList<TTlmDataFileSave> saves;
        for (const TFileSave &save : AFiles) {
            LogInfo(QStringLiteral("SaveTableToFile ") +
                    QFileInfo(save.File->LocalFileName()).fileName());
            LogInfo(QStringLiteral("Period ") +
                    (save.Period.Start == 0 ? QString() : DateToStr(save.Period.Start)) +
                    QStringLiteral("...") +
                    (save.Period.Finish == 0 ? QString() : DateToStr(save.Period.Finish)));
            saves.append({WrittenName(save.File), save.Period});
        }
        AStorage->SaveToFiles(saves);
        for (const TFileSave &save : AFiles)
            FileWritten(save.File);
    }

    // Decides what becomes of a data file written beside its target.
    void FileWritten(TTlmDataFile *AFile)
    {
        const QString target = AFile->LocalFileName();
        const QString written = WrittenName(AFile);
        const QString name = QFileInfo(target).fileName();
        const bool exists = QFileInfo::exists(target);
        if (exists)
            LogInfo(QStringLiteral("FileChangeDateTime ") + FileTimeText(target));
        if (!Local) {
            // The synchronisation uploads what differs.
            if (exists && FilesIdentical(target, written))
                QFile::remove(written);
            return;
        }
        if (!exists) {
            LogInfo(QStringLiteral("NewCreated ") + name);
        } else if (FilesIdentical(target, written)) {
            LogInfo(QStringLiteral("FilesIdentical ") + name);
            QFile::remove(written);
            return;
        } else {
            LogInfo(QStringLiteral("ReplaceNotIdenticalBy ") + name);
            LogInfo(QStringLiteral("OldChangeDateTime ") + FileTimeText(target));
            LogInfo(QStringLiteral("Size ") + QString::number(QFileInfo(target).size()) +
                    QStringLiteral(" -> ") + QString::number(QFileInfo(written).size()));
        }
        Replacements.append({QFileInfo(written).fileName(), name});
    }

    void SaveTableDataFiles(TTlmTable *ATable)
    {
        TTlmTableStorage *storage = Db->Storage(ATable);
        TTlmDataFiles *files = storage->DataFiles();
        const TRecordDates dates(ATable);
        const int max = std::max(1, ATable->MaxRecordsPerFile());
        QList<TFileSave> saves;
        files->BeginUpdate();
        try {
            // 1. Records older than the first period file get a file of their own.
            if (files->Count() > 0 && files->Files(0)->From() != 0) {
                const TDateTime m = dates.Earliest();
                if (m != 0 && m < files->Files(0)->From())
                    files->Insert(0, m)->MarkLoaded();
            }
            // 2. Every loaded file but the last, for its own period.
            for (int i = 0; i + 1 < files->Count(); ++i)
                if (files->Files(i)->Loaded())
                    saves.append({files->Files(i), files->Files(i)->Period()});
            // 3. The last file's records are not in memory: it stays.
            TTlmDataFile *last = files->Count() > 0 ? files->Files(files->Count() - 1) : nullptr;
            if (!last || last->Loaded()) {
                // 4, 5. The open end, split by the record limit.
                TDateTime start = last ? last->From() : 0;
                if (last && !dates.OpenPeriodHasRecords(start)) {
                    saves.append({last, {start, 0}});
                } else {
                    while (dates.OpenPeriodHasRecords(start)) {
                        const TDateTime finish = SplitFinish(dates, start, max);
                        TTlmDataFile *file = nullptr;
                        for (int i = 0; i < files->Count() && !file; ++i)
                            if (files->Files(i)->From() == start)
                                file = files->Files(i);
                        if (!file) {
                            file = files->Add(start);
                            file->MarkLoaded();
                        }
                        saves.append({file, {start, finish}});
                        if (finish == 0)
                            break;
                        start = finish + 1;
                    }
                }
            }
            if (!saves.isEmpty())
                SaveFiles(storage, saves);
        } catch (...) {
            files->EndUpdate();
            throw;
        }
        files->EndUpdate();
    }

    // What a table must hold that it may not hold yet, asked for before it
    // loads: its archives, and every period when forced.
    void WantEnough(TTlmTable *ATable, bool AForce)
    {
        TTlmTableLoadOptions *options = Db->Storage(ATable)->LoadOptions();
        options->BeginUpdate();
        try {
            if (ATable->HasOption(etoArchiving))
                options->SetArchives(true);
            if (AForce)
                options->SetPeriod(TDatePeriod());
        } catch (...) {
            options->EndUpdate();
            throw;
        }
        options->EndUpdate();
    }

    // Makes sure the table holds every record its files will be written with.
    void LoadFarEnough(TTlmTable *ATable, bool AForce)
    {
        TTlmTableStorage *storage = Db->Storage(ATable);
        TTlmTableLoadOptions *options = storage->LoadOptions();
        options->BeginUpdate();
        try {
            if (ATable->HasOption(etoArchiving))
                options->SetArchives(true);
            if (AForce) {
                options->SetPeriod(TDatePeriod());
            } else if (storage->LoadState().HasTransactionsOverNonloadedRecords) {
                LogInfo(ATable->TableName() +
                        QStringLiteral(".HasTransactionsOverNonloadedRecords"));
                options->SetPeriod(TDatePeriod());
            } else if (ATable->RecordCount() > 0) {
                TDatePeriod actual;
                bool anyDate = false;
                ATable->ForEachRead(
                    [&] {
                        const TDateTime date = DateOf(ATable->CurrentDataFileDate());
                        if (date == 0)
                            return;
                        if (!anyDate || date < actual.Start)
                            actual.Start = date;
                        if (!anyDate || date > actual.Finish)
                            actual.Finish = date;
                        anyDate = true;
                    },
                    feoNoSetWaitCursor);
                options->SetPeriod(anyDate ? options->Period().Union(actual) : TDatePeriod());
            }
        } catch (...) {
            options->EndUpdate();
            throw;
        }
        options->EndUpdate();
    }
};

void TouchFile(const QString &AFileName, const QDateTime &AWhen);

// A name of a commit file: a bare file name (no folder, no "..") with the
// extension of its kind.
bool BareNameOfKind(const QString &AName, const QString &AExt)
{
    return AName.size() > AExt.size() && AName.endsWith(AExt) && !AName.startsWith(u'.') &&
           !AName.contains(u'/') && !AName.contains(u'\\') && !AName.contains(QChar(0)) &&
           AName.indexOf(u'\n') < 0 && AName.indexOf(u'\r') < 0;
}

struct TCommitLines {
    QList<QPair<QString, QString>> Replacements;
    QStringList Deletions;
    bool Valid = true;
};

// The lines of a commit file. Only what a compaction writes is accepted: a
// replacement of a data file by its ".replacex" beside it, a deletion of a
// transaction file; anything else makes the whole file foreign.
TCommitLines ParseCommit(const QByteArray &AText)
{
    TCommitLines result;
    for (const QString &line : QString::fromUtf8(AText).split(u'\n', Qt::SkipEmptyParts)) {
        const QStringList parts = line.split(u'\t');
        if (parts.size() == 3 && parts[0] == QLatin1String("R") &&
            BareNameOfKind(parts[1], ReplaceExt) && BareNameOfKind(parts[2], CompoundDataFileExt) &&
            parts[1].chopped(ReplaceExt.size()) == parts[2].chopped(CompoundDataFileExt.size())) {
            result.Replacements.append({parts[1], parts[2]});
        } else if (parts.size() == 2 && parts[0] == QLatin1String("D") &&
                   BareNameOfKind(parts[1], TransactionExt)) {
            result.Deletions.append(parts[1]);
        } else {
            LogError(QStringLiteral("Compound.CommitLineRefused ") + line.left(200));
            result.Valid = false;
        }
    }
    return result;
}

// The carrying out of a commit file: each replacement whose written file is
// still there, each deletion whose file is still there, then the commit file.
// A commit file with a line no compaction writes is set aside, untouched.
void CarryOutCommit(const QString &ADataPath)
{
    const QString commit = CompoundCommitFileName(ADataPath);
    TCommitLines lines;
    try {
        lines = ParseCommit(ReadGuardedFile(commit, MaxCommitFileSize));
    } catch (const EFileRefused &E) {
        // A pipe, a link or a giant: no compaction wrote it.
        LogErrorEx(QStringLiteral("Compound.CommitRefused"), E);
        lines.Valid = false;
    }
    if (!lines.Valid) {
        LogError(QStringLiteral("Compound.CommitRefused ") + commit + CorruptExt);
        RenameOver(commit, commit + CorruptExt);
        return;
    }
    const QDir dir(ADataPath);
    for (const auto &replacement : lines.Replacements) {
        const QString written = dir.filePath(replacement.first);
        if (IsRegularFileName(written))
            RenameOver(written, dir.filePath(replacement.second));
    }
    int removed = 0;
    for (const QString &name : lines.Deletions) {
        const QString fileName = dir.filePath(name);
        if (!QFileInfo::exists(fileName))
            continue;
        if (!QFile::remove(fileName))
            LogError(QStringLiteral("DeleteTransactionFile ") + fileName);
        // A long commit keeps its file fresh: it is alive.
        if (++removed % 200 == 0)
            TouchFile(commit, QDateTime::currentDateTimeUtc());
    }
    SyncFolder(ADataPath);
    if (!RemoveFileDurably(commit))
        throw EFileError(QStringLiteral("Cannot delete ") + commit);
}

void TouchFile(const QString &AFileName, const QDateTime &AWhen)
{
    // Never through a link, never a pipe (which would wait for a reader).
    if (!IsRegularFileName(AFileName))
        return;
    QFile file(AFileName);
    if (!file.exists() || !file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly))
        return;
    file.setFileTime(AWhen, QFileDevice::FileModificationTime);
}

void TouchChanger(const QString &ADataPath)
{
    const QDateTime now = QDateTimeFromDateTime(GMTDateTimeNow());
    TouchFile(QDir(ADataPath).filePath(QStringLiteral("Changer")),
              QDateTime(now.date(), now.time(), Qt::UTC));
}

} // namespace

QString CompoundCommitFileName(const QString &ADataPath)
{
    return QDir(ADataPath).filePath(CommitName);
}

bool RecoverInterruptedCompound(const QString &ADataPath)
{
    const QString commit = CompoundCommitFileName(ADataPath);
    if (!QFileInfo::exists(commit))
        return false;
    // Only under the locker: a live compaction of another workstation is
    // waited for, never carried out by a second hand.
    const QString machine = ApplicationSession()->MachineID();
    QElapsedTimer waited;
    waited.start();
    bool logged = false;
    for (;;) {
        const QFileInfo info(commit);
        if (!info.exists())
            return false;
        const QDateTime changed = info.lastModified().toUTC();
        if (changed.isValid() &&
            changed.secsTo(QDateTime::currentDateTimeUtc()) > CommitStaleSeconds)
            RemoveForeignCompoundLockers(ADataPath, machine);
        if (CheckCompoundLockers(ADataPath, machine)) {
            bool done = false;
            try {
                if (QFileInfo::exists(commit)) {
                    LogWarning(QStringLiteral("Compound.Recover ") + ADataPath);
                    CarryOutCommit(ADataPath);
                    done = true;
                }
            } catch (...) {
                DeleteCompoundLocker(ADataPath, machine);
                throw;
            }
            DeleteCompoundLocker(ADataPath, machine);
            return done;
        }
        if (!logged) {
            LogInfo(QStringLiteral("Compound.WaitForCommit ") + ADataPath);
            logged = true;
        }
        if (waited.elapsed() > CommitWaitSeconds * 1000)
            throw EFileError(LoadLocalizedString(sCompoundBusy));
        QThread::msleep(10);
    }
}

QRecursiveMutex &DataFolderChangeLock()
{
    static QRecursiveMutex lock;
    return lock;
}

bool CompoundCommitPending(const QString &ADataPath)
{
    return QFileInfo::exists(CompoundCommitFileName(ADataPath));
}

bool CompoundEx(TTlmDataBase *ADataBase, bool AForceSaveAllDataFiles)
{
    LogInfo(QStringLiteral("CompoundEx.Begin"));
    TCompounder c{ADataBase,
                  !ADataBase->ServerConfigured(),
                  ADataBase->DataPath(),
                  ApplicationSession()->MachineID(),
                  {}};
    const QString account = ADataBase->Account();
    TProgress::Show(LoadLocalizedString(sCompound));
    std::vector<TTlmTable *> held;
    bool lockerTaken = false;
    auto finish = [&] {
        for (TTlmTable *table : held)
            table->DecRefCount();
        held.clear();
        if (lockerTaken)
            DeleteCompoundLocker(c.DataPath, c.MachineID);
        ADataBase->ResetLoadedTransactions();
        TProgress::Hide();
    };
    try {
        // 1. Transactions kept for a retry are written first: the tables in
        // memory hold them, and a compaction must neither drop nor save them
        // twice. When they still cannot be written nothing is compacted.
        ADataBase->WritePendingTransactions();

        // 2. The locker first: everything read from here on is read while no
        // other compaction can commit. A committed run that was interrupted
        // is finished first, and uncommitted leftovers go.
        if (c.Local) {
            if (!CheckCompoundLockers(c.DataPath, c.MachineID)) {
                LogWarning(QStringLiteral("LockExternalCompoundFailed"));
                SendInformNotice(NoticeSource(),
                                 QStringLiteral("CompoundExternalLocker.") + account);
                finish();
                return false;
            }
            lockerTaken = true;
            if (CompoundCommitPending(c.DataPath)) {
                LogWarning(QStringLiteral("Compound.Recover ") + c.DataPath);
                CarryOutCommit(c.DataPath);
            }
            for (const QString &name :
                 QDir(c.DataPath).entryList({QStringLiteral("*") + ReplaceExt}, QDir::Files))
                QFile::remove(QDir(c.DataPath).filePath(name));
            // Temporary files of writes and of lockers cut short long ago.
            for (const QFileInfo &info : QDir(c.DataPath).entryInfoList(
                     {QStringLiteral(".~*.tmp"), LockerTempPrefix + QStringLiteral("*.tmp")},
                     QDir::Files | QDir::Hidden | QDir::System))
                if (info.lastModified().secsTo(QDateTime::currentDateTime()) > 3600)
                    QFile::remove(info.filePath());
        }

        // 3. The users, and the journal as it is now: every transaction file
        // of the folder, whoever wrote it.
        if (TTlmTable *users = ADataBase->TableByName(QStringLiteral("Users"), false)) {
            users->IncRefCount();
            held.push_back(users);
            ADataBase->TableFirstUse(users);
            users->BeginRead();
            users->EndRead();
        }
        ADataBase->ResetLoadedTransactions();
        ADataBase->NeedLoadedTransactions();
        const quint64 generation = ADataBase->LoadedTransactionsGeneration();

        // 4. The tables the journal names; the ".delete" copies.
        LogInfo(QStringLiteral("Creating *.delete files"));
        std::vector<TTlmLoadedTransaction> &journal = ADataBase->LoadedTransactionList();
        QStringList merged;
        QList<TTlmTable *> touched;
        QSet<QString> seen;
        QByteArray text; // one text's memory for every file read
        const QString clear = LoadLocalizedString(sClearTransactions);
        for (size_t i = 0; i < journal.size(); ++i) {
            TProgress::SetProgress(clear, int(i), int(journal.size()));
            const QString &name = journal[i].Name;
            const QString fileName = c.DataPath + name;
            if (!journal[i].Read) {
                std::unique_ptr<TTlmTransactionChanges> read;
                try {
                    // Strictly: a silent session would take a damaged file
                    // for an empty one and merge it away.
                    TStrictReading strict;
                    read = LoadTransactionChanges(ADataBase->DataBaseID(), fileName, &text);
                } catch (const std::exception &E) {
                    LogErrorEx(QStringLiteral("Compound.BadTransaction ") + name, E);
                }
                if (!read) {
                    // Never merged, never deleted: kept aside for a look.
                    LogError(QStringLiteral("Compound.TransactionKeptAside ") + name + CorruptExt);
                    RenameOver(fileName, fileName + CorruptExt);
                    throw EFileError(QStringLiteral("Transaction file cannot be read: ") + name);
                }
                // Kept: the loads of the tables apply it without reading it again.
                journal[i].Keep(*read);
            }
            for (const QString &tableName : std::as_const(journal[i].Tables)) {
                if (seen.contains(tableName))
                    continue;
                seen.insert(tableName);
                TTlmTable *table = ADataBase->TableByName(tableName, false);
                // Merging the file would delete the changes of a table this
                // program cannot save.
                if (!table)
                    throw EFileError(FormatLocalizedString(sUnknownTable, {name, tableName}));
                touched.append(table);
            }
            merged.append(name);
        }
        // Only once every file could be read.
        for (const QString &name : std::as_const(merged)) {
            if (c.Local)
                break;
            const QString fileName = c.DataPath + name;
            const QString copy = WithoutExt(fileName) + DeleteExt;
            LogInfo(QStringLiteral("Create ") + copy);
            if (QFileInfo::exists(copy))
                throw EFileError(QStringLiteral("File already exists: ") + copy);
            ReplaceFileAtomically(copy, ReadTransactionFileBytes(fileName));
        }

        // 5. All tables when forced.
        if (AForceSaveAllDataFiles) {
            LogInfo(QStringLiteral("ForceSaveAllDataFiles"));
            touched.clear();
            for (int i = 0; i < ADataBase->TableCount(); ++i)
                touched.append(ADataBase->Tables(i));
        }

        // 6. Each table loaded far enough and held. What each must hold is
        // asked for first, so that no table loads twice: one loaded while
        // another was (it refers to it) already holds what it must.
        LogInfo(QStringLiteral("LoadingTables"));
        QElapsedTimer timer;
        timer.start();
        for (TTlmTable *table : std::as_const(touched)) {
            table->LockNotifies();
            try {
                c.WantEnough(table, AForceSaveAllDataFiles);
            } catch (...) {
                table->UnlockNotifies();
                throw;
            }
            table->UnlockNotifies();
        }
        qint64 total = 0;
        for (int i = 0; i < touched.size(); ++i) {
            TTlmTable *table = touched[i];
            TProgress::SetProgress(FormatLocalizedString(sCompoundTable, {table->TableCaption()}),
                                   i, int(touched.size()));
            TTlmTableStorage *storage = ADataBase->Storage(table);
            table->IncRefCount();
            held.push_back(table);
            table->LockNotifies();
            try {
                // Loaded from the folder with the journal just read (unless
                // a reference already did): what the table holds in memory
                // may lack the files of other workstations, or hold files
                // another compaction merged.
                if (storage->LoadedJournalGeneration() != generation)
                    storage->LoadFromLocalFiles();
                c.LoadFarEnough(table, AForceSaveAllDataFiles);
            } catch (...) {
                table->UnlockNotifies();
                throw;
            }
            table->UnlockNotifies();
            LogInfo(table->TableName() + u' ' + QString::number(table->RecordCount()));
            total += table->RecordCount();
            if (lockerTaken)
                TouchCompoundLocker(c.DataPath, c.MachineID);
        }
        LogInfo(QStringLiteral("TotalRecordCount %1").arg(total));
        LogInfo(QStringLiteral("Time ") + QString::number(timer.nsecsElapsed() / 1e9, 'f', 6) +
                QStringLiteral(" sec"));

        // 7. The tables hold exactly the journal that will be merged.
        if (ADataBase->LoadedTransactionsGeneration() != generation)
            throw EFileError(LoadLocalizedString(sJournalChanged));

        // 8. The data files, written beside the old ones.
        LogInfo(QStringLiteral("SaveTables"));
        for (int i = 0; i < touched.size(); ++i) {
            TTlmTable *table = touched[i];
            TProgress::SetProgress(FormatLocalizedString(sSaveTable, {table->TableCaption()}), i,
                                   int(touched.size()));
            c.SaveTableDataFiles(table);
            if (lockerTaken)
                TouchCompoundLocker(c.DataPath, c.MachineID);
        }

        // 9. Local: the commit, then the replacements and the deletions.
        LogInfo(QStringLiteral("DeleteTransactionFiles"));
        if (c.Local) {
            QString commit;
            for (const auto &replacement : c.Replacements)
                commit +=
                    QStringLiteral("R\t") + replacement.first + u'\t' + replacement.second + u'\n';
            for (const QString &name : merged)
                commit += QStringLiteral("D\t") + name + u'\n';
            ReplaceFileAtomically(CompoundCommitFileName(c.DataPath), commit.toUtf8());
            TProgress::SetProgress(clear);
            CarryOutCommit(c.DataPath);
        }
    } catch (...) {
        try {
            finish();
        } catch (const std::exception &E) {
            LogException(E);
        }
        throw;
    }
    // 10, 11.
    finish();
    LogInfo(QStringLiteral("Compound.OK"));
    TouchChanger(c.DataPath);
    LogInfo(QStringLiteral("CompoundEx.End"));
    return true;
}

bool Compound(TTlmDataBase *ADataBase, bool AForceSaveAllDataFiles, bool AAcceptFutureTransactions,
              int ANeededTransactionCount)
{
    LogInfo(QStringLiteral("Compound.Begin"));
    bool result = false;
    auto end = [&] {
        LogInfo(QStringLiteral("Compound.End"));
        return result;
    };
    TCompoundQuestion *question = CompoundQuestion();
    if (question && question->ModalLevel() > 0) {
        LogWarning(QStringLiteral("Application.ModalLevel"));
        return end();
    }
    const int major = ADataBase->MostNewestLoadedAppVersionMajor();
    const int minor = ADataBase->MostNewestLoadedAppVersionMinor();
    LogInfo(QStringLiteral("CurAppVersion %1 %2").arg(ProgramMajor).arg(ProgramMinor));
    LogInfo(QStringLiteral("MostNewestLoadedAppVersion %1 %2").arg(major).arg(minor));
    if (major > ProgramMajor || (major == ProgramMajor && minor > ProgramMinor)) {
        LogWarning(QStringLiteral("MostNewestLoadedAppVersion"));
        if (!AAcceptFutureTransactions) {
            // Data of a newer program version is not compacted by an older one.
            SendInformNotice(NoticeSource(),
                             QStringLiteral("CompoundNewAppVersion.") + ADataBase->Account());
            return end();
        }
    }
    for (int i = 0; i < ADataBase->TableCount(); ++i) {
        TTlmTable *table = ADataBase->Tables(i);
        if (table->IsInserting() || table->IsEditing()) {
            LogWarning(QStringLiteral("Table.IsEditing ") + table->TableName());
            return end();
        }
    }
    if (ADataBase->ServerConfigured() && UploadingTransactionsExist(ADataBase->DataPath())) {
        LogWarning(QStringLiteral("HasFilesToUpload"));
        return end();
    }
    if (ANeededTransactionCount > 0 &&
        CountFiles(ADataBase->DataPath(), QStringLiteral("*.ts")) != ANeededTransactionCount) {
        LogWarning(QStringLiteral("Compound.NeedTransactionCount ") +
                   QString::number(ANeededTransactionCount));
        return end();
    }
    bool force = AForceSaveAllDataFiles || ADataBase->LoadedFormatIsDeprecated();
    if (!ApplicationSession()->Silent()) {
        bool accept = AAcceptFutureTransactions;
        if (question)
            question->BringToFront();
        if (!question || !question->Execute(true, force, accept)) {
            LogInfo(QStringLiteral("Compound.UserCancel"));
            return end();
        }
    }
    try {
        result = CompoundEx(ADataBase, force);
    } catch (const std::exception &E) {
        LogException(E);
        SendInformNotice(NoticeSource(), QStringLiteral("CompoundError.") + ADataBase->Account() +
                                             u'.' + ExceptionText(E).left(80));
        result = false;
    }
    return end();
}

bool CompoundFolder(const QString &AAccountPath, const QString &ADataSubPath,
                    int ASkipLastTransactions, int ATransactionCount,
                    bool AForceSaveAllDataFiles, bool AAcceptFutureTransactions,
                    const TTlmTableDescriptors *ADescriptors)
{
    LogInfo(QStringLiteral("CompoundFolder ") + AAccountPath);
    TTlmDataBase db(AAccountPath, ADataSubPath, nullptr, ADescriptors, ASkipLastTransactions);
    QString folder = QDir::cleanPath(AAccountPath);
    db.SetAccount(folder.mid(folder.lastIndexOf(u'/') + 1));
    db.SetBackupDataFiles(false);
    db.SetBackupTransactions(false);
    return Compound(&db, AForceSaveAllDataFiles, AAcceptFutureTransactions, ATransactionCount);
}

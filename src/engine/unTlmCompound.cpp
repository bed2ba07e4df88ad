/*
 * Folds the journal's transaction files into the tables' data files. Compound runs the refusals
 * and the user's question, then calls CompoundEx, which reads the journal, loads the touched
 * tables and writes new data files beside the old ones through TCompounder. Without a server, a
 * commit file lists the renames and deletions to do; once it exists the run is decided, and
 * RecoverInterruptedCompound finishes it after an interruption. With a server, the written files
 * and the ".delete" copies are left for the synchronisation. Tables stay referenced until the end,
 * and the locker guards local runs only.
 */
#include "unTlmCompound.h"

#include "base/cuApplicationSession.h"
#include "base/cuAtomicFile.h"
#include "base/cuCompoundQuestion.h"
#include "base/cuDateTime.h"
#include "base/cuDateTimeObject.h"
#include "base/cuExceptions.h"
#include "base/cuFileUtils.h"
#include "base/cuFormatSettings.h"
#include "base/cuKnot.h"
#include "base/cuLocalization.h"
#include "base/cuLog.h"
#include "base/cuProgress.h"
#include "base/cuSystemUtils.h"
#include "engine/unTlmCompoundLocker.h"
#include "engine/unTlmDataBase.h"
#include "engine/unTlmTable.h"
#include "engine/unTlmTableSaveFormats.h"
#include "engine/unTlmTableStorage.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <vector>

namespace
{

constexpr TLocalizedString sCompound{u"Database compound...", u"Компоновка базы данных..."};
constexpr TLocalizedString sClearTransactions{u"Clear transactions...", u"Очистка транзакций..."};
constexpr TLocalizedString sCompoundTable{u"Compound %1...", u"Компоновка таблицы %1..."};
constexpr TLocalizedString sSaveTable{u"Save %1...", u"Сохранение таблицы %1..."};

// The first two replace the extension of the file they stand for, while CorruptExt is appended to
// the full name.
const QString ReplaceExt = QStringLiteral(".replacex");
const QString DeleteExt = QStringLiteral(".delete");
const QString CorruptExt = QStringLiteral(".corrupt");
const QString CommitName = QStringLiteral("CompoundCommit");

// Compared with the newest version found in the loaded data. NoticeSource spells the same version
// out as text, so the two change together.
constexpr int ProgramMajor = 8;
constexpr int ProgramMinor = 39;

QString NoticeSource()
{
    return QStringLiteral("Tellomar.8.39.TlmDataBase.") + ApplicationSession()->MachineID();
}

// Cuts the last suffix with its dot and keeps the directory: "a.b.ts" has the suffix "ts", so
// three characters go and "a.b" remains. A name without a suffix comes back whole.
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
// then).
void RenameOver(const QString &ASource, const QString &ATarget)
{
    // std::rename replaces an existing target, which QFile::rename refuses to do.
    if (std::rename(QFile::encodeName(ASource).constData(),
                    QFile::encodeName(ATarget).constData()) != 0)
        throw EFileError(QStringLiteral("Cannot rename %1 to %2: %3")
                             .arg(ASource, ATarget, QString::fromLocal8Bit(strerror(errno))));
}

// Two data files hold the same records: the same format and content.
bool FilesIdentical(const QString &A, const QString &B)
{
    // Files of different formats count as different without comparing their content. So does a
    // file that has no known format or cannot be read, and the caller then keeps the newly written
    // file instead of dropping it.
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
    // Takes a snapshot in one pass over the table, so later changes to the records are not seen.
    // Days are kept without their time and sorted, since Count and Earliest rely on the order;
    // records without a date are only counted.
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
        // Two binary searches give the range. With the days 3, 5, 5, 9, Count(5, 5) spans the two
        // fives and gives 2, and Count(5, 0) gives 3. A finish before the start gives 0.
        const auto first = std::lower_bound(FDates.begin(), FDates.end(), AFrom);
        const auto last =
            ATo == 0 ? FDates.end() : std::upper_bound(FDates.begin(), FDates.end(), ATo);
        return last > first ? last - first : 0;
    }
    // Records of an open-ended period from AFrom: the dated ones and those
    // without a date.
    bool OpenPeriodHasRecords(TDateTime AFrom) const { return Count(AFrom, 0) + FUndated > 0; }
    // 0 stands for no dated record, so callers must test for it before using the result as a day.
    TDateTime Earliest() const { return FDates.empty() ? 0 : FDates.front(); }

private:
    std::vector<TDateTime> FDates;
    qint64 FUndated = 0;
};

// Reading errors of tree files raise, silent session or not.
class TStrictReading
{
public:
    // Remembers the mode so that the destructor puts it back even when the reading raises.
    TStrictReading() : FSilent(ApplicationSession()->Silent())
    {
        ApplicationSession()->SetSilent(false);
    }
    ~TStrictReading() { ApplicationSession()->SetSilent(FSilent); }
    // A copy would restore the remembered mode a second time, at the end of its own life.
    TStrictReading(const TStrictReading &) = delete;
    TStrictReading &operator=(const TStrictReading &) = delete;

private:
    bool FSilent;
};

// Everything a compaction carries from step to step.
struct TCompounder {
    TTlmDataBase *Db;
    // True when the database has no server configured: the run then replaces and deletes files
    // itself instead of leaving that to the synchronisation.
    bool Local;
    // Joined directly with file names in CompoundEx, so it has to end with a separator.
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
        // Trace with AMax 100 and a start of 1 January: 60 records up to 1 February fit, 130 up to
        // 1 March do not, so the months stop there and the finish steps back by days until at most
        // 100 remain, say on 17 February. The caller goes on from 18 February.
        TDateTime s = AStart;
        const qint64 count = ADates.Count(s, 0);
        // An open start gives no month to count from, so the first dated record stands in for it.
        if (s == 0 && count > 0)
            s = ADates.Earliest();
        if (count <= AMax)
            return 0;
        TDateTime p = s;
        for (int months = 1; months <= 12 * 1000; ++months) {
            // Months are added to the start, not to the previous guess, so a short month does not
            // shift the later ones: 31 January gives the last day of February, then 31 March.
            p = DateFromQDate(QDateFromDate(s).addMonths(months));
            if (ADates.Count(s, p) > AMax)
                break;
        }
        // Stops at the start day at the latest, so a period covers at least one day and the
        // caller's next start always moves forward.
        while (p > s && ADates.Count(s, p) > AMax)
            p -= 1;
        return p;
    }

    // Writes the records of the period beside the data file and decides
    // what becomes of it.
    void SaveFile(TTlmTableStorage *AStorage, TTlmDataFile *AFile, const TDatePeriod &APeriod)
    {
        const QString target = AFile->LocalFileName();
        // The new file lies in the same directory under the old base name, and the old data file
        // stays whole while it is written.
        const QString written = WithoutExt(target) + ReplaceExt;
        const QString name = QFileInfo(target).fileName();
        LogInfo(QStringLiteral("SaveTableToFile ") + name);
        LogInfo(QStringLiteral("Period ") +
                (APeriod.Start == 0 ? QString() : DateToStr(APeriod.Start)) +
                QStringLiteral("...") +
                (APeriod.Finish == 0 ? QString() : DateToStr(APeriod.Finish)));
        AStorage->SaveToFile(written, APeriod);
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
            // Dropping the new copy here keeps it out of Replacements, so the old file and its
            // date stay as they are.
            QFile::remove(written);
            return;
        } else {
            LogInfo(QStringLiteral("ReplaceNotIdenticalBy ") + name);
            LogInfo(QStringLiteral("OldChangeDateTime ") + FileTimeText(target));
            LogInfo(QStringLiteral("Size ") + QString::number(QFileInfo(target).size()) +
                    QStringLiteral(" -> ") + QString::number(QFileInfo(written).size()));
        }
        // Bare names are enough, because CarryOutCommit resolves them against the data directory.
        // Nothing is renamed yet.
        Replacements.append({QFileInfo(written).fileName(), name});
    }

    // Spreads the table's records over its period files. The files before the last keep their own
    // periods, and only the open end is divided again by the record limit. A file that was not
    // loaded is skipped, because writing it from memory would lose the records that were not read.
    void SaveTableDataFiles(TTlmTable *ATable)
    {
        TTlmTableStorage *storage = Db->Storage(ATable);
        TTlmDataFiles *files = storage->DataFiles();
        const TRecordDates dates(ATable);
        // With a limit of zero no period holding a dated record could ever fit, so the limit is at
        // least one.
        const int max = std::max(1, ATable->MaxRecordsPerFile());
        files->BeginUpdate();
        try {
            // 1. Records older than the first period file get a file of their own.
            if (files->Count() > 0 && files->Files(0)->From() != 0) {
                // Example: the first file starts on 1 March and the earliest record is of 10
                // February, so a file from 10 February is inserted in front. It is marked as
                // loaded, or the next step would skip it.
                const TDateTime m = dates.Earliest();
                if (m != 0 && m < files->Files(0)->From())
                    files->Insert(0, m)->MarkLoaded();
            }
            // 2. Every loaded file but the last, for its own period.
            for (int i = 0; i + 1 < files->Count(); ++i)
                if (files->Files(i)->Loaded())
                    SaveFile(storage, files->Files(i), files->Files(i)->Period());
            // 3. The last file's records are not in memory: it stays.
            TTlmDataFile *last = files->Count() > 0 ? files->Files(files->Count() - 1) : nullptr;
            if (!last || last->Loaded()) {
                // 4, 5. The open end, split by the record limit.
                TDateTime start = last ? last->From() : 0;
                // An existing last file is written even when no record is left for it, so that
                // removed records do not stay on disk.
                if (last && !dates.OpenPeriodHasRecords(start)) {
                    SaveFile(storage, last, {start, 0});
                } else {
                    // Each round writes one period and the next starts on the day after it, so no
                    // dated record falls into two files. Undated records keep the condition true,
                    // but the loop still ends: SplitFinish returns 0 as soon as the remaining
                    // dated ones fit.
                    while (dates.OpenPeriodHasRecords(start)) {
                        const TDateTime finish = SplitFinish(dates, start, max);
                        TTlmDataFile *file = nullptr;
                        // The first round finds the last file, if there is one. Later rounds start
                        // on new days and add files, marked as loaded because their records are
                        // already in memory.
                        for (int i = 0; i < files->Count() && !file; ++i)
                            if (files->Files(i)->From() == start)
                                file = files->Files(i);
                        if (!file) {
                            file = files->Add(start);
                            file->MarkLoaded();
                        }
                        SaveFile(storage, file, {start, finish});
                        if (finish == 0)
                            break;
                        start = finish + 1;
                    }
                }
            }
        } catch (...) {
            files->EndUpdate();
            throw;
        }
        files->EndUpdate();
    }

    // Makes sure the table holds every record its files will be written with.
    void LoadFarEnough(TTlmTable *ATable, bool AForce)
    {
        // A data file is rewritten whole from memory, so the period it covers has to be loaded
        // completely before SaveTableDataFiles runs.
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
                // Changes to records that are not in memory can only be merged once those records
                // are loaded, so the period is reset as in the forced case.
                options->SetPeriod(TDatePeriod());
            } else if (ATable->RecordCount() > 0) {
                // Widens the period to the days of the records in memory, which may lie outside
                // it. Records of 5 and 20 May with a period of 10 to 31 May give 5 to 31 May. When
                // no record has a date there is no day to go by, and the default period is set.
                TDatePeriod actual;
                bool anyDate = false;
                ATable->ForEachRead(
                    [&] {
                        const TDateTime date = DateOf(ATable->CurrentDataFileDate());
                        if (date == 0)
                            return;
                        // The first dated record sets both ends, since the initial values are not
                        // days of any record.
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

// The carrying out of a commit file: each replacement whose written file is
// still there, each deletion whose file is still there, then the commit file.
void CarryOutCommit(const QString &ADataPath)
{
    // A line is "R", written name, target name, or "D", name, parted by tabs. The steps can be
    // repeated after an interruption: a rename already done has no written file left and is
    // skipped, and so is a deletion already done.
    const QString commit = CompoundCommitFileName(ADataPath);
    QFile file(commit);
    if (!file.open(QIODevice::ReadOnly))
        throw EFileError(file.errorString() + QStringLiteral(": ") + commit);
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    file.close();
    const QDir dir(ADataPath);
    for (const QString &line : lines) {
        const QStringList parts = line.split(u'\t');
        if (parts.size() == 3 && parts[0] == QLatin1String("R") &&
            QFileInfo::exists(dir.filePath(parts[1])))
            RenameOver(dir.filePath(parts[1]), dir.filePath(parts[2]));
    }
    // Deletions wait until all renames are done, because until then the transaction files are
    // still needed beside the old data files. A failed rename raises before this point and leaves
    // the commit file and the transactions in place.
    for (const QString &line : lines) {
        const QStringList parts = line.split(u'\t');
        if (parts.size() != 2 || parts[0] != QLatin1String("D"))
            continue;
        const QString name = dir.filePath(parts[1]);
        if (QFileInfo::exists(name) && !QFile::remove(name))
            LogError(QStringLiteral("DeleteTransactionFile ") + name);
    }
    // Removed last, since its presence is what makes a later run repeat the steps above.
    if (!QFile::remove(commit))
        throw EFileError(QStringLiteral("Cannot delete ") + commit);
}

void TouchChanger(const QString &ADataPath)
{
    QFile changer(QDir(ADataPath).filePath(QStringLiteral("Changer")));
    // Opening for writing would create a missing file, hence the test first. Setting the file time
    // needs an open file.
    if (!changer.exists() || !changer.open(QIODevice::ReadWrite))
        return;
    // The clock reading is already GMT, so its date and time are relabelled as UTC and not
    // converted a second time.
    const QDateTime now = QDateTimeFromDateTime(GMTDateTimeNow());
    changer.setFileTime(QDateTime(now.date(), now.time(), Qt::UTC),
                        QFileDevice::FileModificationTime);
}

} // namespace

QString CompoundCommitFileName(const QString &ADataPath)
{
    return QDir(ADataPath).filePath(CommitName);
}

// The commit file is written only after all replacements are complete on disk, so finishing needs
// neither tables nor journal, just the renames and deletions. Returns whether there was a run to
// finish; a failure raises.
bool RecoverInterruptedCompound(const QString &ADataPath)
{
    if (!QFileInfo::exists(CompoundCommitFileName(ADataPath)))
        return false;
    LogWarning(QStringLiteral("Compound.Recover ") + ADataPath);
    CarryOutCommit(ADataPath);
    return true;
}

bool CompoundEx(TTlmDataBase *ADataBase, bool AForceSaveAllDataFiles)
{
    LogInfo(QStringLiteral("CompoundEx.Begin"));
    // The values follow the field order of TCompounder, so a field added there must be matched
    // here.
    TCompounder c{ADataBase,
                  !ADataBase->ServerConfigured(),
                  ADataBase->DataPath(),
                  ApplicationSession()->MachineID(),
                  {}};
    const QString account = ADataBase->Account();
    TProgress::Show(LoadLocalizedString(sCompound));
    std::vector<TTlmTable *> held;
    bool lockerTaken = false;
    // Gives back what the run has taken so far; it is called on the locker's refusal, on an error
    // and at the end. lockerTaken keeps it from deleting a locker that this run did not get.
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
        // 2. The users, and the journal as it is now.
        if (TTlmTable *users = ADataBase->TableByName(QStringLiteral("Users"), false)) {
            users->IncRefCount();
            // Users may be held again among the touched tables. Each hold has its own entry, so
            // the reference counts balance in the end.
            held.push_back(users);
            ADataBase->TableFirstUse(users);
            users->BeginRead();
            users->EndRead();
        }
        ADataBase->ResetLoadedTransactions();
        ADataBase->NeedLoadedTransactions();

        // 3. The locker; a committed run that was interrupted is finished
        // first, and uncommitted leftovers go.
        if (c.Local) {
            if (!CheckCompoundLockers(c.DataPath, c.MachineID)) {
                LogWarning(QStringLiteral("LockExternalCompoundFailed"));
                SendInformNotice(NoticeSource(),
                                 QStringLiteral("CompoundExternalLocker.") + account);
                finish();
                return false;
            }
            lockerTaken = true;
            // Recovery has to come before the leftovers are removed: the commit names ReplaceExt
            // files, and CarryOutCommit passes over a missing one but would still delete the
            // transactions merged into it. Afterwards the data files have changed, so the database
            // and the journal are read again.
            if (RecoverInterruptedCompound(c.DataPath)) {
                ADataBase->Reload(true);
                ADataBase->ResetLoadedTransactions();
                ADataBase->NeedLoadedTransactions();
            }
            for (const QString &name :
                 QDir(c.DataPath).entryList({QStringLiteral("*") + ReplaceExt}, QDir::Files))
                QFile::remove(QDir(c.DataPath).filePath(name));
        }

        // 4. The tables the journal names; the ".delete" copies.
        LogInfo(QStringLiteral("Creating *.delete files"));
        const std::vector<TTlmLoadedTransaction> &journal = ADataBase->LoadedTransactions();
        QStringList merged;
        QList<TTlmTable *> touched;
        QSet<QString> seen;
        const QString clear = LoadLocalizedString(sClearTransactions);
        for (size_t i = 0; i < journal.size(); ++i) {
            TProgress::SetProgress(clear, int(i), int(journal.size()));
            const QString &name = journal[i].Name;
            const QString fileName = c.DataPath + name;
            std::unique_ptr<TTlmTransaction> read;
            // A transaction that is not in memory is read from its file. The local owner lives for
            // one round only, so the pointer must not be kept beyond the loop body.
            const TTlmTransaction *transaction = journal[i].Transaction.get();
            if (!transaction) {
                try {
                    // Strictly: a silent session would take a damaged file
                    // for an empty one and merge it away.
                    TStrictReading strict;
                    read = LoadTransactionFile(ADataBase->DataBaseID(), fileName);
                } catch (const std::exception &E) {
                    LogErrorEx(QStringLiteral("Compound.BadTransaction ") + name, E);
                }
                if (!read) {
                    // Never merged, never deleted: kept aside for a look.
                    LogError(QStringLiteral("Compound.TransactionKeptAside ") + name + CorruptExt);
                    RenameOver(fileName, fileName + CorruptExt);
                    // Ends the run before any table is saved, so the old data files stay as they
                    // are.
                    throw EFileError(QStringLiteral("Transaction file cannot be read: ") + name);
                }
                transaction = read.get();
            }
            for (TKnot *k = transaction->Data()->FirstKnot(); k; k = k->NextSiblingKnot()) {
                // The table's name is the part before the first dot: "Orders.15" gives "Orders".
                // Without a dot indexOf gives -1, and left then returns the whole name.
                const QString tableName = k->Name().left(k->Name().indexOf(u'.'));
                if (seen.contains(tableName))
                    continue;
                // Marked before the lookup, so a name without a table is looked up only once and
                // the list of touched tables gets no duplicates.
                seen.insert(tableName);
                if (TTlmTable *table = ADataBase->TableByName(tableName, false))
                    touched.append(table);
            }
            merged.append(name);
        }
        // Only once every file could be read.
        for (const QString &name : std::as_const(merged)) {
            // A local run deletes the transactions through its commit file and needs no copies.
            if (c.Local)
                break;
            const QString fileName = c.DataPath + name;
            const QString copy = WithoutExt(fileName) + DeleteExt;
            LogInfo(QStringLiteral("Create ") + copy);
            // An existing copy is not overwritten; it stops the run before any data file is
            // written.
            if (QFileInfo::exists(copy))
                throw EFileError(QStringLiteral("File already exists: ") + copy);
            QFile source(fileName);
            if (!source.open(QIODevice::ReadOnly))
                throw EFileError(source.errorString() + QStringLiteral(": ") + fileName);
            ReplaceFileAtomically(copy, source.readAll());
        }

        // 5. All tables when forced.
        if (AForceSaveAllDataFiles) {
            LogInfo(QStringLiteral("ForceSaveAllDataFiles"));
            // Cleared first, or the tables named by the journal would be in the list twice.
            touched.clear();
            for (int i = 0; i < ADataBase->TableCount(); ++i)
                touched.append(ADataBase->Tables(i));
        }

        // 6. Each table loaded far enough and held.
        LogInfo(QStringLiteral("LoadingTables"));
        QElapsedTimer timer;
        timer.start();
        qint64 total = 0;
        for (int i = 0; i < touched.size(); ++i) {
            TTlmTable *table = touched[i];
            TProgress::SetProgress(FormatLocalizedString(sCompoundTable, {table->TableCaption()}),
                                   i, int(touched.size()));
            // Entered in the held list right after counting, so an error in the loading below
            // still releases the table.
            table->IncRefCount();
            held.push_back(table);
            ADataBase->TableFirstUse(table);
            table->LockNotifies();
            try {
                c.LoadFarEnough(table, AForceSaveAllDataFiles);
            } catch (...) {
                table->UnlockNotifies();
                throw;
            }
            table->UnlockNotifies();
            LogInfo(table->TableName() + u' ' + QString::number(table->RecordCount()));
            total += table->RecordCount();
            // Renewed after every table, here and while saving, because a run over many tables can
            // take long.
            if (lockerTaken)
                TouchCompoundLocker(c.DataPath, c.MachineID);
        }
        LogInfo(QStringLiteral("TotalRecordCount %1").arg(total));
        LogInfo(QStringLiteral("Time ") + QString::number(timer.nsecsElapsed() / 1e9, 'f', 6) +
                QStringLiteral(" sec"));

        // 8. The data files, written beside the old ones.
        LogInfo(QStringLiteral("SaveTables"));
        // Saving begins only when all touched tables are loaded, so a loading error leaves no new
        // data files behind.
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
            // Example lines are "R", "Orders.replacex", "Orders.dat" and "D", "15.ts", with tabs
            // between. The transactions listed are those gone through in step 4, so files that
            // arrived later are kept.
            QString commit;
            for (const auto &replacement : c.Replacements)
                commit +=
                    QStringLiteral("R\t") + replacement.first + u'\t' + replacement.second + u'\n';
            for (const QString &name : merged)
                commit += QStringLiteral("D\t") + name + u'\n';
            // The turning point: until this file is in place the old data files and the merged
            // transactions are untouched and the run can be dropped. From here on it has to be
            // completed, now or by RecoverInterruptedCompound.
            ReplaceFileAtomically(CompoundCommitFileName(c.DataPath), commit.toUtf8());
            TProgress::SetProgress(clear);
            CarryOutCommit(c.DataPath);
        }
    } catch (...) {
        // An error while cleaning up is only logged, so the caller gets the one that stopped the
        // run.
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
    // Reads the result at the moment of the call, so each refusal below returns the initial false.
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
    // With the program at 8.39, both 8.40 and 9.0 count as newer and 8.39 itself does not. The
    // minor number matters only when the major ones agree.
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
    // Zero or less switches this check off. Otherwise the number has to match exactly, so more
    // files stop the run just as fewer do.
    if (ANeededTransactionCount > 0 &&
        CountFiles(ADataBase->DataPath(), QStringLiteral("*.ts")) != ANeededTransactionCount) {
        LogWarning(QStringLiteral("Compound.NeedTransactionCount ") +
                   QString::number(ANeededTransactionCount));
        return end();
    }
    bool force = AForceSaveAllDataFiles || ADataBase->LoadedFormatIsDeprecated();
    // A silent session skips the question. In any other, a missing question object counts as a
    // refusal, the same as a cancel.
    if (!ApplicationSession()->Silent()) {
        bool accept = AAcceptFutureTransactions;
        if (question)
            question->BringToFront();
        if (!question || !question->Execute(true, force, accept)) {
            LogInfo(QStringLiteral("Compound.UserCancel"));
            return end();
        }
    }
    // Errors derived from std::exception end here as a false result, with a notice that carries at
    // most 80 characters of their text.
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

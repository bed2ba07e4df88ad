/*
 * Keeps the local copies of stored files in step with the file server table: it downloads missing
 * or differing copies, removes copies of deleted records and renames files on the server together
 * with their records. A copy is judged by LcAvailableRecord, which compares its size and CRC-32
 * with the available record. Local paths are built from the active database's folder, and
 * LocalStoredPathAllowed is asked before a copy is downloaded or removed. InstallStoredFilesAccess
 * gives other code a way in through IStoredFilesAccess, and errors that are not rethrown go to one
 * replaceable handler.
 */
#include "sync/files/unLocalCopies.h"

#include "base/files/cuAtomicFile.h"
#include "base/process/cuExceptions.h"
#include "base/process/cuLog.h"
#include "base/process/cuProgress.h"
#include "base/process/cuSystemUtils.h"
#include "base/values/cuLocalization.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/services/unFileServerFilesTable.h"
#include "engine/services/unStoredFilesAccess.h"
#include "engine/storage/unTlmCustomDataBase.h"
#include "engine/tables/unTlmTableLocks.h"
#include "sync/files/unFileServerFiles.h"
#include "sync/files/unStoredFiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <memory>

namespace
{

constexpr TLocalizedString sLcDownloadFile{u"Download file", u"Скачивание файла"};
constexpr TLocalizedString sLcConnecting{u"Connecting to the server...",
                                         u"Подключение к серверу..."};
constexpr TLocalizedString sLcDownloading{u"Downloading %1...", u"Скачивание %1..."};
constexpr TLocalizedString sLcCannotDelete{u"Cannot delete %1", u"Не удается удалить %1"};
constexpr TLocalizedString sLcBadNewName{
    u"The files were not renamed: the new name \"%1\" is not a valid file name",
    u"Файлы не переименованы: новое имя \"%1\" недопустимо для файла"};

// Holds the installed handler; while it is empty, HandleFilesError falls back to the log and a
// message box.
TFilesErrorHandler &LcErrorHandler()
{
    static TFilesErrorHandler handler;
    return handler;
}

// Adapter that forwards the IStoredFilesAccess calls to the functions of this layer; it has no
// state, so one instance serves the whole program.
class TStoreFilesAccess : public IStoredFilesAccess
{
public:
    void MakeLocalCopyActual(const QString &AFullName) override
    {
        CheckLocalFileActual(AFullName);
    }
    void DecodeToFile(const QString &AStoredFile, const QString &ADest) override
    {
        CopyFileDecode(AStoredFile, ADest);
    }
    void EncodeFromFile(const QString &AFile, const QString &AStoredFile) override
    {
        CopyFileEncode(fmAttachedFiles, AFile, AStoredFile, false);
    }
};

// Empty without an active database; the callers here take that as having no file store to work
// with.
QString LcDataBaseFolder()
{
    TTlmCustomDataBase *db = ActiveDataBase();
    return db ? db->FolderPath() : QString();
}

// The folder holds no file at any depth.
bool LcHoldsNoFiles(const QString &AFolder)
{
    // Hidden and system files are asked for explicitly: if they were missed, the folder would
    // count as empty and be removed together with them. Empty subfolders do not count as content.
    QDirIterator it(AFolder, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    return !it.hasNext();
}

// The stored name of the available record of the file, empty without one;
// AMismatch when its size or CRC-32 differ from the local copy.
QString LcAvailableRecord(TFileServerFilesTable *ATable, const QString &ALocal,
                          const QString &APath, const QString &AName, bool &AMismatch)
{
    AMismatch = false;
    QString found;
    bool stop = false;
    // The name is compared without regard to case, and the result is the record's own spelling,
    // which may differ from AName. The scan stops at the first match.
    ATable->ForEachRead(
        [&] {
            if (ATable->IsDirectory->Value() ||
                ATable->State->Value() != FileServerStateAvailable ||
                ATable->RealName->Value().compare(AName, Qt::CaseInsensitive) != 0 ||
                !SameFileServerPath(ATable->Path->Value(), APath))
                return;
            found = ATable->RealName->Value();
            const QFileInfo info(ALocal);
            // The checks run from cheap to costly: the CRC-32, which needs the file's content, is
            // computed only when the file exists and the sizes agree.
            AMismatch = !info.exists() || info.size() != qint64(ATable->FileSize->Value()) ||
                        GetFileCRC32(ALocal) != ATable->CRC32->Value();
            stop = true;
        },
        feoNoSetWaitCursor, stop);
    return found;
}

} // namespace

void SetFilesErrorHandler(TFilesErrorHandler AHandler)
{
    LcErrorHandler() = std::move(AHandler);
}

// An installed handler takes over completely. Otherwise EAbort ends quietly, without log entry or
// message, while other errors are logged and shown. Something thrown that is neither Exception nor
// std::exception passes on to the caller.
void HandleFilesError(std::exception_ptr AError)
{
    if (LcErrorHandler()) {
        LcErrorHandler()(AError);
        return;
    }
    try {
        std::rethrow_exception(AError);
    } catch (const EAbort &) {
    } catch (const Exception &E) {
        LogError(E.ClassName() + QStringLiteral(": ") + E.Message());
        ShowMessageBox(E.Message(), QString(), MB_OK | MB_ICONERROR);
    } catch (const std::exception &E) {
        LogError(QString::fromLocal8Bit(E.what()));
        ShowMessageBox(QString::fromLocal8Bit(E.what()), QString(), MB_OK | MB_ICONERROR);
    }
}

void InstallStoredFilesAccess()
{
    // Static because only its address is handed over, so the object has to outlive this call.
    // Calling again registers the same object.
    static TStoreFilesAccess access;
    SetStoredFilesAccess(&access);
}

// Answers without connecting to the server. A missing copy needs a download even when no record is
// found, while an existing copy without an available record counts as actual. ATable is used
// unchecked, so it must not be null.
bool LocalFileNeedsDownload(TFileServerFilesTable *ATable, const QString &ADataBaseFolder,
                            const QString &APath, const QString &AName)
{
    // A record naming a place outside the files folders gets no copy.
    if (!LocalStoredPathAllowed(APath, AName))
        return false;
    const QString local = LocalStoredPath(ADataBaseFolder, APath, AName);
    if (!QFileInfo(local).isFile())
        return true;
    bool mismatch = false;
    LcAvailableRecord(ATable, local, APath, AName, mismatch);
    return mismatch;
}

// Returns without a download when the copy matches its record or has none. With AHandleErrors a
// failed download goes to HandleFilesError and the call returns normally, so a caller cannot take
// the return as proof that the file is there.
void CheckLocalFileActual(const QString &APath, const QString &AName, bool AHandleErrors)
{
    const QString folder = LcDataBaseFolder();
    TFileServerFilesTable *table = FileServerFiles();
    // Without a file store the local copy is all there is.
    if (folder.isEmpty() || !table || !table->Active() || AName.isEmpty())
        return;
    // A place outside the files folders (a task's own files, or a record
    // naming "..") has no copy on the store.
    if (!LocalStoredPathAllowed(APath, AName))
        return;
    const QString local = LocalStoredPath(folder, APath, AName);
    QString storedName = AName;
    if (QFileInfo(local).isFile()) {
        bool mismatch = false;
        LcAvailableRecord(table, local, APath, AName, mismatch);
        if (!mismatch)
            return;
    } else {
        bool mismatch = false;
        const QString found = LcAvailableRecord(table, local, APath, AName, mismatch);
        // The download uses the spelling of the record, which may differ from AName in case.
        if (!found.isEmpty())
            storedName = found;
    }
    LogInfo(QStringLiteral("CheckLocalFileActual.NeedDownload ") + local);
    bool shown = false;
    try {
        // Only a progress window opened here is closed here; shown remembers that, so a caller's
        // own window stays open and keeps its text.
        if (!TProgress::Visible()) {
            TProgress::Show(LoadLocalizedString(sLcDownloadFile),
                            poAllowCancel | poShowImmediately | poNoInformCancelled);
            shown = true;
            TProgress::SetProgress(LoadLocalizedString(sLcConnecting));
        }
        TFileServerProcessor processor(FilesModeOfPath(APath));
        processor.Connect();
        // Ping is asked between the slow steps, so that a cancel takes effect before the next one
        // begins.
        if (TProgress::Ping()) {
            processor.Worker()->ChangeDir(FileServerPathParts(APath), false);
            if (TProgress::Ping()) {
                const QString localFolder = QFileInfo(local).absolutePath();
                // The target folder has to exist before the download writes into it.
                if (!MakeSharedPath(localFolder))
                    RaisePathNotFound(localFolder);
                if (shown)
                    TProgress::SetProgress(FormatLocalizedString(
                        sLcDownloading, {GetFileItemCaption(storedName, nullptr, false, true, {})}));
                processor.Worker()->Download(storedName, local, true);
                if (!TProgress::Cancelled())
                    processor.Disconnect();
            }
        }
    } catch (...) {
        // The window goes first, so that it is gone when the error is shown or reaches the caller.
        if (shown)
            TProgress::Hide();
        if (!AHandleErrors)
            throw;
        HandleFilesError(std::current_exception());
        return;
    }
    if (shown)
        TProgress::Hide();
}

// Splits a full name into store path and file name; a name that cannot be split this way is
// ignored. Download errors are handled here and do not reach the caller.
void CheckLocalFileActual(const QString &AFullName)
{
    QString path, name;
    if (!SplitLocalStoredName(LcDataBaseFolder(), AFullName, path, name))
        return;
    CheckLocalFileActual(path, name, true);
}

// Removes at most one local copy per call and returns true when it did, so a caller can repeat it
// until it returns false. The records themselves are not changed.
bool RemoveDeletedLocalCopiesStep(TFileServerFilesTable *ATable)
{
    const QString folder = LcDataBaseFolder();
    if (!ATable || !ATable->Active() || folder.isEmpty())
        return false;
    struct TEntry {
        QString Key;
        TID ID;
        QString Local;
        bool Directory;
    };
    // The scan only collects candidates; the disk is touched after it has ended.
    std::vector<TEntry> entries;
    ATable->ForEachRead(
        [&] {
            if (ATable->State->Value() != FileServerStateDeleted)
                return;
            const QString path = ATable->Path->Value();
            const bool directory = ATable->IsDirectory->Value();
            // A folder as the path of itself, a file in its folder.
            const QString ownPath =
                directory ? FileServerPath(path) + ATable->RealName->Value() + u'\\' : path;
            const QString name = directory ? QString() : ATable->RealName->Value();
            // Only a copy inside the files folders is ever removed: the
            // record may come from another workstation.
            if ((directory && ATable->RealName->Value().isEmpty()) ||
                !LocalStoredPathAllowed(ownPath, name))
                return;
            const QString local = LocalStoredPath(folder, ownPath, name);
            const QFileInfo info(local);
            if (directory) {
                // A folder qualifies only once no file is left in it, so files of its own that are
                // not deleted keep it in place.
                if (info.isDir() && LcHoldsNoFiles(local))
                    entries.push_back({QStringLiteral("C%1").arg(1000 - path.size(), 8, 10,
                                                                QLatin1Char('0')),
                                       ATable->Cur(), local, true});
            } else if (info.exists() && !info.isDir()) {
                entries.push_back({QStringLiteral("B"), ATable->Cur(), local, false});
            }
        },
        feoNoSetWaitCursor);
    if (entries.empty())
        return false;
    std::stable_sort(entries.begin(), entries.end(),
                     [](const TEntry &A, const TEntry &B) { return A.Key < B.Key; });
    const TEntry &first = entries.front();
    {
        // The scan is over by now, so the record is looked up again; if it has gone, nothing is
        // deleted.
        TTableReadLock lock(ATable);
        if (!ATable->Locate(first.ID))
            return false;
    }
    LogInfo(QStringLiteral("FilesView.RemoveDeleted ") + first.Local);
    const bool removed =
        first.Directory ? QDir(first.Local).removeRecursively() : QFile::remove(first.Local);
    if (!removed)
        throw EFileError(FormatLocalizedString(sLcCannotDelete, {first.Local}));
    return true;
}

// Replaces AFind in the names of the given files, on the server and in the table, and returns how
// many were renamed. Folders, records that are not available and names without AFind are skipped;
// an empty AFind renames nothing.
int RenameServerFiles(TFileServerFilesTable *ATable, const TIDs &AIDs, const QString &AFind,
                      const QString &AReplace)
{
    struct TRename {
        TID ID;
        QString Path;
        QString OldName;
        QString NewName;
    };
    // Every new name is made and checked before anything is renamed.
    QList<TRename> renames;
    if (!AFind.isEmpty()) {
        // The lock covers only the collecting, where Locate moves the table's cursor. The values
        // are copied into the list, so the slow server work below runs without it.
        TTableReadLock lock(ATable);
        for (const TID &id : AIDs) {
            if (!ATable->Locate(id) || ATable->IsDirectory->Value() ||
                ATable->State->Value() != FileServerStateAvailable)
                continue;
            const QString name = ATable->RealName->Value();
            if (!name.contains(AFind))
                continue;
            QString newName = name;
            // Every occurrence is replaced, with case respected: "a" to "b" turns "data.txt" into
            // "dbtb.txt".
            newName.replace(AFind, AReplace);
            // One bad name stops the whole batch while the server is still untouched.
            if (!IsValidStoredFileName(newName))
                throw Exception(FormatLocalizedString(sLcBadNewName, {newName}));
            renames.append({id, ATable->Path->Value(), name, newName});
        }
    }
    int done = 0;
    std::unique_ptr<TFileServerProcessor> processor;
    QString processorPath;
    TProgress::Show(QStringLiteral("Переименование файлов"), poAllowCancel);
    try {
        for (qsizetype i = 0; i < renames.size(); ++i) {
            TProgress::SetProgress(int(i), int(renames.size()));
            // Cancelling stops before the next file; those already renamed stay so and are counted
            // in the result.
            if (!TProgress::Ping())
                break;
            const TRename &rename = renames[i];
            // A connection is kept while consecutive files share a path. Files in the paths A, A,
            // B, A need three connections, so a list grouped by path is faster.
            if (!processor || !SameFileServerPath(processorPath, rename.Path)) {
                if (processor)
                    processor->Disconnect();
                processor = std::make_unique<TFileServerProcessor>(FilesModeOfPath(rename.Path));
                processor->Connect();
                processor->Worker()->ChangeDir(FileServerPathParts(rename.Path), false);
                processorPath = rename.Path;
            }
            try {
                processor->Worker()->RenameFile(rename.OldName, rename.NewName);
            } catch (const Exception &E) {
                LogError(rename.OldName + QStringLiteral(": ") + E.Message());
                // The file name is put in front, since the server's message alone need not tell
                // which file of the batch failed.
                throw Exception(rename.OldName + QStringLiteral(": ") + E.Message());
            }
            // The record follows only after the server has renamed the file, so a failed rename
            // leaves the old name in the table.
            TTableUpdateLock update(ATable, true);
            if (ATable->Locate(rename.ID)) {
                ATable->Edit();
                ATable->RealName->SetValue(rename.NewName);
                ATable->Post();
            }
            // Counts renames on the server, even when the record could no longer be found.
            ++done;
        }
        if (processor)
            processor->Disconnect();
    } catch (...) {
        // After an error the processor is destroyed without a Disconnect call. Earlier renames of
        // the batch remain, with their records updated.
        processor.reset();
        TProgress::Hide();
        throw;
    }
    TProgress::Hide();
    return done;
}

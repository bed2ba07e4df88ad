/*
 * Compares the file records with the store's folders, carries out the repairs chosen by row, and
 * counts file records by date. The existence build first writes a row per available record, marked
 * as lacking its file, then walks the store: a file that matches a row turns it normal, any other
 * file gets a new row. The repair methods take identifiers of those rows and read path and name
 * back from them, so they need a built table. Store access goes through OpenFilesReportStore, and
 * the connection lasts as long as the returned object.
 */
#include "reports/unFilesReports.h"

#include "base/net/cuDateTimeObject.h"
#include "base/process/cuLog.h"
#include "base/values/cuID.h"
#include "base/values/cuLocalization.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/services/unFileServerFilesTable.h"
#include "engine/storage/unTlmAtomicSave.h"
#include "engine/storage/unTlmCustomDataBase.h"
#include "engine/tables/unTlmTableLocks.h"
#include "sync/unDBServerProcessor.h"
#include "sync/unServerProcessor.h"
#include "sync/workers/unFTPServerWorker.h"
#include "sync/workers/unServerWorker.h"

#include <QSet>

namespace
{

const TLocalizedString sFrDate{u"Date", u"Дата"};
// No store to compare with: what to do about it.
const TLocalizedString sFrNoStore{
    u"No file server is set. Set it in the window \u00ABData Base Administration\u00BB on the "
    u"tab \u00ABFiles\u00BB (\u00ABUse an external file server\u00BB).",
    u"Не задан файловый сервер. Укажите его в окне \u00ABАдминистрирование базы данных\u00BB на "
    u"вкладке \u00ABФайлы\u00BB (\u00ABИспользовать внешний файловый сервер\u00BB)."};
// Attached files lie in folders named after their table, so cutting this ending off a path leaves
// the table's name.
const QString kFrFolderEnd = QStringLiteral("Files\\");
// The file a folder store's worker keeps in every folder it checks.
const QString kFrStoreProbe = QStringLiteral("Connection");
constexpr int kFrImage = 73;
constexpr int kFrDateImage = 62;

// The file processor of attached files, connected for the store's life.
class TFrProcessorStore : public IFilesStore
{
public:
    // Throws before connecting when an FTP worker has no host. As the constructor then fails, the
    // destructor does not run and no Disconnect is tried.
    TFrProcessorStore() : FProcessor(fmAttachedFiles)
    {
        // A database of this machine alone without an external server has
        // no store: an FTP worker without an address.
        if (auto *ftp = dynamic_cast<TFTPServerWorker *>(FProcessor.Worker());
            ftp && ftp->ConnectionParams().Host.trimmed().isEmpty())
            throw Exception(LoadLocalizedString(sFrNoStore));
        FProcessor.Connect();
    }
    ~TFrProcessorStore() override
    {
        // An exception leaving a destructor would end the program, so a failed disconnect is only
        // logged.
        try {
            FProcessor.Disconnect();
        } catch (const std::exception &E) {
            LogException(E);
        }
    }
    TServerWorker *Worker() override { return FProcessor.Worker(); }

private:
    TFileServerProcessor FProcessor;
};

// Null both when the table is absent and when it is not active; the callers take it as nothing to
// do.
TFileServerFilesTable *FrFiles()
{
    TFileServerFilesTable *files = FileServerFiles();
    return files && files->Active() ? files : nullptr;
}

} // namespace

// The page's store comes first; with no such page, or when it returns nullptr, the file processor
// is used, and its exception about a missing server reaches the caller.
std::unique_ptr<IFilesStore> OpenFilesReportStore(QObject *APage)
{
    if (auto *page = ReportPageAs<IFilesReportPage>(APage))
        if (std::unique_ptr<IFilesStore> store = page->OpenFilesStore())
            return store;
    return std::make_unique<TFrProcessorStore>();
}

// ---------------------------------------------------------------- existence

void TFilesReportTable::Create()
{
    TTlmReportTable::Create();
    SetTableCaption(QStringLiteral("Файлы"));
    SetImageIndex(kFrImage);
    NeedModule(FileServerModule);
}

void TFilesReportTable::CreateFields()
{
    TTlmReportTable::CreateFields();
    FPath = AddStringField(QStringLiteral("Path"), QStringLiteral("Путь"),
                           {foDuplicatedValues, foFixed, foWidthLonger});
    FRealName = AddStringField(QStringLiteral("RealName"), QStringLiteral("Наименование"),
                               {foRequired, foKey, foFixed, foWidthLong});
    SetDisplayNameField(FRealName);
    FFileSize = AddUnboundedIntegerField(this, QStringLiteral("Size"), QStringLiteral("Размер"),
                                         {foFooterSummary, foFileSize});
    FState = AddEnumField(QStringLiteral("State"), QStringLiteral("Состояние"), {foRequired, foFilter});
    FState->Enum().Add(frsNormal, 37, QStringLiteral("Норма"));
    FState->Enum().Add(frsNoFile, 7, QStringLiteral("Файл не существует физически"));
    FState->Enum().Add(frsNoRecord, 7, QStringLiteral("Для существующего файла нет записи"));
    FTableRecordExist = AddBooleanField(QStringLiteral("TableRecordExist"),
                                        QStringLiteral("Наличие записи в соответствующей таблице"),
                                        {foFilter});
    FTableRecordExist->SetDescription(
        QStringLiteral("Существует ли в соответствующей таблице запись, к которой прикреплен этот "
                       "файл. Например, если запись относится к таблице Клиенты, то существует ли "
                       "такой клиент."));
    AddCreateDateTimeFields();
    SetSortFieldsByDefault({FPath, FRealName});
}

TTlmTableColoring TFilesReportTable::CurrentColoring(TTlmField *AField)
{
    // A row whose State is still empty falls through to the inherited colouring.
    if (!FState->IsNull() && FState->Value() != frsNormal)
        return tclBack;
    return TTlmReportTable::CurrentColoring(AField);
}

// For "ClientsFiles\" the six characters of "Files\" are cut off, leaving the table name
// "Clients"; the identifier is read from the start of the file name. A path with another ending, a
// name without an identifier or a table not in the database all give false.
bool TFilesReportTable::RecordExists(const QString &APath, const QString &ARealName)
{
    if (!APath.endsWith(kFrFolderEnd))
        return false;
    TID id;
    if (!ExtractIDPrefix(ARealName, id))
        return false;
    // Used only to reach the database, so unlike in the build the table need not be active here.
    TFileServerFilesTable *files = FileServerFiles();
    TTlmCustomDataBase *db = files ? files->DataBase() : nullptr;
    if (!db)
        return false;
    const QString name = APath.left(APath.size() - kFrFolderEnd.size());
    for (int i = 0; i < db->TableCount(); ++i) {
        TTlmTable *table = db->Tables(i);
        if (table->TableName().compare(name, Qt::CaseInsensitive) != 0)
            continue;
        TTableReadLock lock(table);
        // Locate moves the table's current record, which other code may be relying on, so the
        // position is put back whether or not the record was found.
        const qint32 current = table->CurrentRecordIndex();
        const bool found = table->Locate(id);
        table->SetCurrentRecordIndex(current);
        return found;
    }
    return false;
}

bool TFilesReportTable::SafeStoreName(const QString &APath, const QString &ARealName)
{
    // The ending is tested first, so there is a final backslash to drop: "ClientsFiles\" is
    // checked as "ClientsFiles". DeleteFiles passes the store only names that get through here.
    return APath.endsWith(kFrFolderEnd) &&
           TServerWorker::IsPlainStoreName(APath.left(APath.size() - 1)) &&
           TServerWorker::IsPlainStoreName(ARealName);
}

void TFilesReportTable::DoBuild()
{
    TFileServerFilesTable *files = FrFiles();
    if (!files)
        return;
    QHash<QString, qint32> rows; // Path + "\n" + RealName
    {
        // The lock covers only the pass over the records and is released before the store is
        // contacted, so slow transfers do not hold the table.
        TTableReadLock lock(files);
        for (qint32 row = 0; row < files->RecordCount(); ++row) {
            if ((row & 63) == 0 && !ReportProgress(row, files->RecordCount()))
                return;
            files->SetCurrentRecordIndex(row);
            const QString path = files->Path->Value();
            // Directories, files not in the available state and files outside the attached-file
            // folders are left out of the comparison.
            if (files->IsDirectory->Value() || files->State->Value() != FileServerStateAvailable ||
                !path.endsWith(kFrFolderEnd))
                continue;
            // The row takes over the file record's identifier; DeleteRecords and CreateRecords
            // later look up that same identifier in the files table.
            AppendWithID(files->Cur());
            FPath->SetValue(path);
            FRealName->Copy(files->RealName);
            FFileSize->Copy(files->FileSize);
            CreateDateTime()->Copy(files->CreateDateTime());
            // Assumed until the store shows otherwise: the second pass changes it to frsNormal for
            // files it finds, and the rest keep it.
            FState->SetValue(frsNoFile);
            FTableRecordExist->SetValue(RecordExists(path, files->RealName->Value()));
            Post();
            // Kept after Post, so the second pass can return straight to this row. The key must
            // match exactly, including upper and lower case.
            rows.insert(path + u'\n' + files->RealName->Value(), CurrentRecordIndex());
        }
    }
    if (!ProgressPing())
        return;

    // Opened only once the records are read. Without a configured store this throws and the build
    // ends here.
    std::unique_ptr<IFilesStore> store = OpenFilesReportStore(ReportSubForm());
    TServerWorker *worker = store->Worker();
    QStringList dirs;
    worker->GetDirectories(dirs);
    for (const QString &dir : dirs) {
        // The store lists folders without the final backslash, hence "Files" here and not
        // kFrFolderEnd; it is added below so that the key equals the one made from the records.
        if (!dir.endsWith(QStringLiteral("Files")) || !TServerWorker::IsPlainStoreName(dir))
            continue;
        worker->ChangeDir(dir, false);
        QStringList names;
        QList<TDateTime> times;
        worker->GetFilesDateTime(QStringLiteral("*"), names, times);
        const QString path = dir + u'\\';
        for (int i = 0; i < names.size(); ++i) {
            // Leaving here skips ChangeDirUp, which does no harm to later work, as the worker is
            // released together with the store.
            if (!ProgressPing())
                return;
            const QString &name = names[i];
            // The store's own marker file is no attachment and would otherwise show up as a file
            // without a record.
            if (name == kFrStoreProbe)
                continue;
            const auto found = rows.constFind(path + u'\n' + name);
            if (found != rows.cend()) {
                SetCurrentRecordIndex(*found);
                Edit();
                FState->SetValue(frsNormal);
                Post();
                continue;
            }
            // One file whose size cannot be read does not stop the build; its row shows -1.
            qint64 size = -1;
            try {
                size = worker->FileSize(name);
            } catch (const std::exception &) {
                size = -1;
            }
            // A file on the store that no record claims. If the user then creates records, the new
            // file record receives this row's identifier.
            Append();
            FPath->SetValue(path);
            FRealName->SetValue(name);
            FFileSize->SetValue(size);
            // A missing or zero time leaves the creation date empty. The store's times are in GMT
            // and are converted to local time.
            const TDateTime moment = times.value(i);
            if (moment != 0)
                CreateDateTime()->SetValue(TDateTimeObject::GMTToLocalAt(moment));
            FState->SetValue(frsNoRecord);
            FTableRecordExist->SetValue(RecordExists(path, name));
            Post();
        }
        worker->ChangeDirUp();
    }
}

int TFilesReportTable::CreateRecords(const TIDs &ARows)
{
    TFileServerFilesTable *files = FrFiles();
    if (!files)
        return 0;
    LogInfo(QStringLiteral("FilesReportCreateRecords.Files %1").arg(ARows.size()));
    int made = 0;
    // All the new records are written in one transaction. The count grows only after a successful
    // Post, so skipped rows are not in the result.
    RunAtomicTransaction(files->DataBase(), etpNormal, [&] {
        for (const TID &id : ARows) {
            // Rows that came from the file records already have theirs, so a mixed selection can
            // be passed in without making duplicates.
            if (files->Locate(id)) {
                LogInfo(QStringLiteral("FileServerFiles.RecordAlreadyExists ") + id);
                continue;
            }
            // Besides testing that the row exists, this makes it current, and the Copy calls below
            // read from the current row.
            if (!Locate(id))
                continue;
            files->AppendWithID(id);
            files->State->SetValue(FileServerStateAvailable);
            files->Path->Copy(FPath);
            files->RealName->Copy(FRealName);
            files->FileSize->Copy(FFileSize);
            // Set from the new record's own creation time, not from the file's date shown in the
            // report row.
            files->ChangeDateTime->SetValue(files->CreateDateTime()->Value());
            files->Post();
            ++made;
        }
    });
    return made;
}

// Removes records only; the files on the store stay. Rows without a record are dropped from the
// list first, and when none remain no transaction is started.
void TFilesReportTable::DeleteRecords(const TIDs &ARows)
{
    TFileServerFilesTable *files = FrFiles();
    if (!files)
        return;
    LogInfo(QStringLiteral("FilesReportDeleteRecords.Files %1").arg(ARows.size()));
    TIDs present;
    for (const TID &id : ARows)
        if (files->Locate(id))
            present.append(id);
    if (present.isEmpty())
        return;
    RunAtomicTransaction(files->DataBase(), etpNormal, [&] { files->DeleteRecords(present); });
}

QStringList TFilesReportTable::DeleteFiles(const TIDs &ARows)
{
    LogInfo(QStringLiteral("FilesReportDeleteRealFiles.Files %1").arg(ARows.size()));
    // Collects both kinds of refusal: names rejected before the store is opened and files the
    // store itself would not delete.
    QStringList refused;
    QList<QPair<QString, QString>> names;
    for (const TID &id : ARows) {
        if (!Locate(id))
            continue;
        // Names are read from the rows before any store work, so the second loop no longer depends
        // on the report's current row.
        const QString path = FPath->Value(), name = FRealName->Value();
        if (SafeStoreName(path, name))
            names.append({path.left(path.size() - 1), name});
        else
            refused.append(path + name);
    }
    // With no acceptable name the store is never opened, so a selection of refused rows needs no
    // connection.
    if (names.isEmpty())
        return refused;
    std::unique_ptr<IFilesStore> store = OpenFilesReportStore(ReportSubForm());
    TServerWorker *worker = store->Worker();
    for (const auto &[folder, name] : names) {
        // On a stop the names not yet reached are neither deleted nor listed as refused.
        if (!ProgressPing())
            break;
        // The store refuses what lies outside its own folder (a folder of
        // attached files that is a link out of it, a folder that is not
        // there): that row is listed with the store's reason, and the rest
        // of the selection goes on. A lost connection ends it all.
        bool entered = false;
        try {
            worker->ChangeDir(folder, false);
            entered = true;
            LogInfo(QStringLiteral("FilesReportDeleteRealFiles.Delete ") + name);
            worker->DeleteFile(name);
        } catch (const std::exception &e) {
            // Thrown on to the caller, so the refusals gathered so far are not returned in that
            // case.
            if (ServerErrorIsNetwork(e))
                throw;
            LogErrorEx(
                QStringLiteral("FilesReportDeleteRealFiles.Refused ") + folder + u'\\' + name, e);
            refused.append(folder + u'\\' + name + QStringLiteral(" (") + ExceptionText(e) + u')');
        }
        // Goes up only from a folder that was really entered, also after a failed delete. Going up
        // after a failed ChangeDir would leave the worker one level too high for the next name.
        if (entered)
            worker->ChangeDirUp();
    }
    return refused;
}

// ---------------------------------------------------------------- counts by date

void TFileCountsReportTable::Create()
{
    TTlmReportTable::Create();
    SetTableCaption(QStringLiteral("Файлы на дату"));
    SetImageIndex(kFrDateImage);
    NeedModule(FileServerModule);
}

void TFileCountsReportTable::CreateFields()
{
    TTlmReportTable::CreateFields();
    FDate = AddDateField(QStringLiteral("Date"), LoadLocalizedString(sFrDate), {foKey}, true);
    // FRows works through this field, so it is handed over as soon as it exists.
    FRows.SetDateField(FDate);
    FCount = AddUnboundedIntegerField(this, QStringLiteral("Count"), QStringLiteral("Число файлов"),
                                      {foFooterSummary});
    SetSortFieldsByDefault({FDate});
}

void TFileCountsReportTable::DoBuild()
{
    // Done before the early return, so rows remembered from an earlier build do not survive even
    // when there is no files table.
    FRows.Clear();
    TFileServerFilesTable *files = FrFiles();
    if (!files)
        return;
    // Counts are gathered by row index and written at the end, so a row is edited once and not
    // once per file.
    QHash<qint32, qint64> counts;
    {
        TTableReadLock lock(files);
        for (qint32 row = 0; row < files->RecordCount(); ++row) {
            if ((row & 63) == 0 && !ReportProgress(row, files->RecordCount()))
                return;
            files->SetCurrentRecordIndex(row);
            // A record without a creation date belongs to no step and is not counted.
            if (files->CreateDateTime()->Date()->IsNull())
                continue;
            // The day is taken from local time, so a file added shortly after local midnight
            // counts on the new day.
            const TDateTime date = DateOf(files->CreateDateTime()->ValueLocal());
            if (!FOnPeriod.Contains(date))
                continue;
            // Row gives the index of the date's step. With daily steps, files of 3, 3 and 5 May
            // give counts of 2 and 1 on two rows.
            ++counts[FRows.Row(date)];
        }
    }
    // The hash has no fixed order; that does not matter, as each count goes to its row by index
    // and the report sorts by date.
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        SetCurrentRecordIndex(it.key());
        Edit();
        FCount->SetValue(it.value());
        Post();
    }
    // Every step from the first to the last counted date has a row.
    const TDatePeriod seen = FRows.Processed();
    // The bounds come from the data and not from FOnPeriod: after counts on 3 and 5 May only 4 May
    // is added, with Count left empty.
    FRows.Complete({seen.Start, seen.Finish});
}

/*
 * Keeps one list of a folder's files, merged from the server-files table and the local disk, and
 * runs the user's commands on it. Fill rebuilds FEntries, sorts it and restores the selection;
 * Selected holds bare pointers into FEntries, so an item pointer is valid only until the next
 * Fill. The commands that change files therefore copy what they need from the items before they
 * work on the store, the table and the disk, and then call Fill. Table updates run under
 * TTableUpdateLock, with FNotifyLock raised meanwhile.
 */
#include "sync/files/unFilesPanel.h"

#include "base/files/cuAtomicFile.h"
#include "base/files/cuFileUtils.h"
#include "base/process/cuExceptions.h"
#include "base/process/cuLog.h"
#include "base/process/cuProgress.h"
#include "base/process/cuSystemUtils.h"
#include "base/values/cuLocalization.h"
#include "base/values/cuMoneyText.h"
#include "base/values/cuTextUtils.h"
#include "engine/fields/unTlmBlobFields.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/services/unFileServerFilesTable.h"
#include "engine/storage/unTlmCustomDataBase.h"
#include "engine/tables/unTemplates.h"
#include "engine/tables/unTlmTableLocks.h"
#include "engine/tables/unTlmUserSession.h"
#include "model/settings/unGenTable.h"
#include "sync/files/unFileServerFiles.h"
#include "sync/files/unLocalCopies.h"
#include "sync/files/unStoredFiles.h"
#include "sync/unServerAccount.h"
#include "sync/workers/unServerWorker.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QUuid>

#include <algorithm>

namespace
{

constexpr TLocalizedString sFpWarning{u"Warning", u"Внимание"};
constexpr TLocalizedString sFpError{u"Error", u"Ошибка"};
constexpr TLocalizedString sFpTemplates{u"Templates", u"Шаблоны"};
constexpr TLocalizedString sFpReplaceFiles{
    u"Next files are already exist. Replace?\n\n%1\n\nYes – replace.\nNo – skip these "
    u"files.\nCancel – abort operation.",
    u"Файлы с такими именами уже существуют. Заменить эти файлы?\n\n%1\n\nДа – заменить.\n"
    u"Нет – пропустить эти файлы.\nОтмена – отменить всю операцию."};
constexpr TLocalizedString sFpUploadCaption{u"Upload file", u"Отправка файлов"};
constexpr TLocalizedString sFpConnecting{u"Connecting to the server...",
                                         u"Подключение к серверу..."};
constexpr TLocalizedString sFpUploading{u"Uploading %1...", u"Отправка %1..."};
constexpr TLocalizedString sFpNoSpace{u"Not enought space to add new files on the server",
                                      u"Нет места на сервере, чтобы вместить новые файлы"};
constexpr TLocalizedString sFpFileExists{
    u"File %1 already exists. Replace?\n\nYes – replace.\nNo – download with new "
    u"name.\nCancel – do not download.",
    u"Файл с именем %1 уже существует. Заменить этот файл?\n\nДа – заменить.\nНет – скачать "
    u"под другим именем.\nОтмена – не скачивать файл."};
constexpr TLocalizedString sFpNewFolder{u"New Folder", u"Новая папка"};
constexpr TLocalizedString sFpDirName{u"Directory name", u"Имя папки"};
constexpr TLocalizedString sFpCreateDir{u"Create directory", u"Создание папки"};
constexpr TLocalizedString sFpValueNeeded{u"Value is needed", u"Значение нужно задать"};
constexpr TLocalizedString sFpTooLong{u"This name is too long", u"Слишком длинное имя"};
constexpr TLocalizedString sFpBadChars{u"This name contains invalid characters",
                                       u"Некорректные символы в имени"};
constexpr TLocalizedString sFpItemExists{u"Item %1 is already exist",
                                         u"Элемент с именем %1 уже существует"};
constexpr TLocalizedString sFpRename{u"Rename", u"Переименование"};
constexpr TLocalizedString sFpNewName{u"New name", u"Новое имя"};
constexpr TLocalizedString sFpDeleteAsk{
    u"Delete selected items?\n\nIt can not be undone",
    u"Действительно удалить выбранные элементы?\n\nЭту операцию нельзя будет отменить"};
constexpr TLocalizedString sFpNotEmpty{u"The folder %1 is not empty", u"Папка %1 не пуста"};
constexpr TLocalizedString sFpCannotDelete{u"Cannot delete %1", u"Не удается удалить %1"};
constexpr TLocalizedString sFpCannotMove{u"Cannot move %1 to %2",
                                         u"Не удается переместить %1 в %2"};
constexpr TLocalizedString sFpCannotRename{u"Cannot rename %1 to %2",
                                           u"Не удается переименовать %1 в %2"};
constexpr TLocalizedString sFpNoTransfer{
    u"Can not move items. Try to change server connection mode.",
    u"Операция переноса файлов не поддерживается при текущем способе подключения к серверу. "
    u"Попробуйте выбрать другой способ подключения к серверу."};
constexpr TLocalizedString sFpOneSelected{u"1 item selected", u"Выбран 1 элемент"};
constexpr TLocalizedString sFpManySelected{u"%1 items selected", u"Выбрано %1 элем."};
constexpr TLocalizedString sFpFoldersAndFiles{u"folders: %1, files: %2",
                                              u"папок: %1, файлов: %2"};
constexpr TLocalizedString sFpTotal{u"Total items: %1", u"Всего элементов: %1"};

// InputName applies this limit to the typed name alone, before the prefix and the extension are
// added.
constexpr int kFpMaxNameLength = 180;

QString FpText(const TLocalizedString &S)
{
    return LoadLocalizedString(S);
}

QString FpDataBaseFolder()
{
    TTlmCustomDataBase *db = ActiveDataBase();
    return db ? db->FolderPath() : QString();
}

TFileServerFilesTable *FpServer()
{
    TFileServerFilesTable *table = FileServerFiles();
    // A table that is not active counts as none, so callers have a single test for nullptr.
    return table && table->Active() ? table : nullptr;
}

QString FpExtWithDot(const QString &AName)
{
    const qsizetype dot = AName.lastIndexOf(u'.');
    return dot < 0 ? QString() : AName.mid(dot);
}

QString FpSelectionKey(const TFileItem *AItem)
{
    // Identifies an item across a refill. The cell number is part of the key because empty cells
    // have no name to tell them apart: the file "12-plan.pdf" outside the cells gives
    // "0_-1_12-plan.pdf".
    return QString(AItem->IsDirectory ? u'1' : u'0') + u'_' +
           QString::number(AItem->FileCellIndex) + u'_' + AItem->RealName;
}

QString FpMergeKey(bool AIsDirectory, const QString &AName)
{
    // The leading digit keeps a folder and a file of the same name apart, while folding the case
    // joins the record "Plan.PDF" with the disk's "plan.pdf".
    return QString(AIsDirectory ? u'1' : u'0') + AName.toCaseFolded();
}

// Natural order of captions, with each caption split once.
struct TFpSortKey {
    bool HasLeading = false;
    qint64 Leading = INT_MAX;
    QString Folded;
    qsizetype MiddleBegin = 0;
    qsizetype MiddleEnd = 0;
    // INT_MAX stands for no trailing number, so "plan2" sorts before "plan".
    qint64 Trailing = INT_MAX;
};

qint64 FpDigitsValue(QStringView S)
{
    qint64 value = 0;
    for (QChar c : S) {
        value = value * 10 + (c.unicode() - u'0');
        // Stopping as soon as the value passes INT_MAX keeps the next multiplication within 64
        // bits, however many digits a name has. The callers pass digits only.
        if (value > INT_MAX)
            return INT_MAX;
    }
    return value;
}

TFpSortKey FpMakeSortKey(const QString &S)
{
    TFpSortKey key;
    key.Folded = S.toCaseFolded();
    const auto digit = [](QChar c) { return c >= u'0' && c <= u'9'; };
    qsizetype head = 0;
    // Splits a caption into a leading number, a middle and a trailing number: "2 Plan10" gives 2,
    // " Plan" and 10.
    while (head < S.size() && digit(S[head]))
        ++head;
    if (head > 0) {
        key.HasLeading = true;
        key.Leading = FpDigitsValue(QStringView(S).left(head));
    }
    qsizetype tail = S.size();
    // The scan stops at the end of the leading number, so a caption of digits alone, such as
    // "123", has a leading number, an empty middle and no trailing one.
    while (tail > head && digit(S[tail - 1]))
        --tail;
    if (tail < S.size())
        key.Trailing = FpDigitsValue(QStringView(S).mid(tail));
    key.MiddleBegin = head;
    key.MiddleEnd = tail;
    return key;
}

int FpSign(qint64 AValue)
{
    // Reduces a 64-bit difference to -1, 0 or 1, because a plain conversion to int could lose its
    // sign.
    return AValue < 0 ? -1 : AValue > 0 ? 1 : 0;
}

// As CompareTextNumeric.
int FpCompareKeys(const TFpSortKey &A, const TFpSortKey &B)
{
    // Two different leading numbers decide at once, so "9 plan" comes before "10 plan"; equal ones
    // leave it to the middle and the trailing number.
    if (A.HasLeading && B.HasLeading) {
        if (A.Leading != B.Leading)
            return FpSign(A.Leading - B.Leading);
    } else if (A.HasLeading != B.HasLeading) {
        // When just one caption starts with a number, the numbers have no counterpart, so the
        // whole folded texts are compared.
        return FpSign(QStringView(A.Folded).compare(QStringView(B.Folded)));
    }
    const QStringView a = QStringView(A.Folded).mid(A.MiddleBegin, A.MiddleEnd - A.MiddleBegin);
    const QStringView b = QStringView(B.Folded).mid(B.MiddleBegin, B.MiddleEnd - B.MiddleBegin);
    if (const int c = a.compare(b); c != 0)
        return FpSign(c);
    // Reached with equal middles: "scan9" and "scan10" differ by 9 - 10, so "scan9" comes first.
    return FpSign(A.Trailing - B.Trailing);
}

QStringList &FpTemporaryFolders()
{
    static QStringList folders;
    return folders;
}

QMutex &FpTemporaryFoldersLock()
{
    static QMutex lock;
    return lock;
}

// The notify lock for the lifetime of the object.
class TFpNotifyLock
{
public:
    // A count rather than a flag, so nested locks work: the outer one still holds after the inner
    // one ends. The object keeps a reference, so the counter must outlive it.
    explicit TFpNotifyLock(int &ACount) : FCount(ACount) { ++FCount; }
    ~TFpNotifyLock() { --FCount; }
    TFpNotifyLock(const TFpNotifyLock &) = delete;
    TFpNotifyLock &operator=(const TFpNotifyLock &) = delete;

private:
    int &FCount;
};

QString FpErrorLine(const QString &AName, const Exception &E)
{
    // Gives, for example, "12-plan.pdf EFileError: text"; without a name the line starts with the
    // class.
    return (AName.isEmpty() ? QString() : AName + u' ') + E.ClassName() + QStringLiteral(": ") +
           E.Message();
}

} // namespace

void DeleteStoreFolder(TServerWorker &AWorker, const QString &AName)
{
    // A folder the store does not have is taken as already deleted.
    if (!AWorker.DirectoryExists(AName))
        return;
    // The worker has one current folder, which this call shares with its caller. It steps in here
    // and up again before it returns, so the names passed at the level above stay right.
    AWorker.ChangeDir(AName, false);
    // Both lists are read in full before anything is deleted, because the recursive calls below
    // change the current folder.
    QStringList files, dirs;
    AWorker.GetFiles(QStringLiteral("*"), files);
    AWorker.GetDirectories(dirs);
    for (const QString &file : std::as_const(files))
        AWorker.DeleteFile(file);
    for (const QString &dir : std::as_const(dirs))
        DeleteStoreFolder(AWorker, dir);
    // The folder is deleted by its name from its parent, so the worker has to leave it first.
    AWorker.ChangeDirUp();
    AWorker.DeleteDirectory(AName);
}

// ---- TFileItem

TFileItem::TFileItem(int ACellIndex, const QString &ARealName, const QString &ALocalPath,
                     bool AIsDirectory, const TID &AID)
    : LocalPath(ALocalPath), FileCellIndex(ACellIndex), ID(AID), RealName(ARealName),
      IsDirectory(AIsDirectory)
{
}

TDateTime TFileItem::ChangeDateTime()
{
    // Zero means not yet known. Fill sets the value from the record for a file with no local copy;
    // for others the disk is asked here on first use and the answer kept.
    if (FChangeDateTimeValue == 0 && !IsDirectory && !IsEmptyFileCell()) {
        const QFileInfo info(LocalFileName());
        if (info.isFile())
            FChangeDateTimeValue = DateTimeFromQDateTime(info.lastModified());
    }
    return FChangeDateTimeValue;
}

QString TFileItem::CRC32()
{
    // The checksum needs the content of the file, so it is worked out when first asked for and
    // then kept; an empty string means not yet known.
    if (FCRC32Value.isEmpty() && !IsDirectory && !IsEmptyFileCell() &&
        QFileInfo(LocalFileName()).isFile())
        FCRC32Value = GetFileCRC32(LocalFileName());
    return FCRC32Value;
}

qint64 TFileItem::FileSize()
{
    // Zero again means unknown, so an empty file is looked up at each call, with the same result.
    if (FFileSizeValue == 0 && !IsDirectory && !IsEmptyFileCell()) {
        const QFileInfo info(LocalFileName());
        if (info.isFile())
            FFileSizeValue = info.size();
    }
    return FFileSizeValue;
}

QString TFileItem::TypeText() const
{
    if (IsDirectory || IsEmptyFileCell())
        return QString();
    // "plan.docx" gives "DOCX"; CommandStates compares against this upper-case form.
    return FpExtWithDot(RealName).mid(1).toUpper();
}

// ---- free helpers

qint64 FilesUploadQuota(qint64 AExtraServerDiskSpaceMB)
{
    // The extra space is added to a base of 100 MB: with 0 extra the result is 104857600 bytes.
    return (AExtraServerDiskSpaceMB + 100) * 1024 * 1024;
}

bool FilesOnExternalServer(TFilesMode AMode)
{
    TGenTable *gen = Gen();
    // Without an open settings table, or without its record, the files count as not on an external
    // server, so FilesQuotaApplies can still apply the quota.
    if (!gen || !gen->Active())
        return false;
    // The lock is held to the end of the function, because the option is read from the record that
    // Locate makes current.
    TTableReadLock lock(gen);
    if (!gen->Locate(GenRecordID))
        return false;
    const TFilesOptions &options =
        AMode == fmTemplates ? gen->TemplateFilesOptions() : gen->AttachedFilesOptions();
    const TTlmBooleanField *external = options.Storage.ExternalServerActive;
    return external && external->Active() && const_cast<TTlmBooleanField *>(external)->Value();
}

bool FilesQuotaApplies(TFilesMode AMode)
{
    IServerAccount *account = ActiveServerAccount();
    // No quota applies without an active account or with any host but this one; on this host files
    // kept on an external server are exempt.
    if (!account || account->ServerHost() != rhBrinmoor)
        return false;
    return !FilesOnExternalServer(AMode);
}

QString FilesExtractName(const QString &ACaptionWithExt)
{
    // Linux file systems take names of up to 255 bytes; " (99999)" of a
    // free name's number (FilesFreeName) must still fit.
    constexpr qsizetype nameMaxBytes = 255;
    constexpr qsizetype numberBytes = 8;
    constexpr qsizetype extMaxBytes = 32;
    // The name is made valid first and cut afterwards, since the lengths have to be measured on
    // the text that will be used.
    QString name = MakeValidFileName(ACaptionWithExt);
    QString ext = FpExtWithDot(name);
    qsizetype extBytes = ext.toUtf8().size();
    // What follows a dot far on is no extension but part of the name.
    if (extBytes > extMaxBytes) {
        // With the extension emptied, the base below is the whole name and is cut as such.
        ext.clear();
        extBytes = 0;
    }
    const QString base = name.left(name.size() - ext.size());
    // The smaller of two limits holds: 120 characters, or the bytes left over. With ".pdf" there
    // are 255 - 8 - 4 = 243 bytes, so a base of three-byte characters keeps 81 of them, while a
    // Latin one keeps 120.
    const qsizetype kept = std::min(WholeCharsLength(base, 120),
                                    Utf8WholeCharsLength(base, nameMaxBytes - numberBytes - extBytes));
    if (kept < base.size())
        name = base.left(kept) + ext;
    return name;
}

QString FilesFreeName(const QString &AFileName)
{
    const QFileInfo info(AFileName);
    const QString ext = FpExtWithDot(info.fileName());
    const QString base = info.fileName().left(info.fileName().size() - ext.size());
    const QString folder = info.absolutePath() + u'/';
    // Tries "plan (1).pdf", "plan (2).pdf" and so on in the folder of AFileName and returns the
    // first that does not exist. The plain name is not tried, because callers come here when it is
    // taken.
    for (int i = 1;; ++i) {
        const QString candidate =
            folder + base + QStringLiteral(" (") + QString::number(i) + u')' + ext;
        if (!QFileInfo::exists(candidate))
            return candidate;
    }
}

QString NewFilesTemporaryFolder()
{
    // A folder of its own for each call lets a file keep the name the user knows without meeting
    // another file of that name.
    const QString folder =
        GetTempFolder() + QUuid::createUuid().toString(QUuid::WithoutBraces) + u'/';
    if (!MakeSharedPath(folder))
        RaisePathNotFound(folder);
    QMutexLocker locker(&FpTemporaryFoldersLock());
    // The clean-up routine is registered while the list is empty, which is at the first folder and
    // again after DeleteFilesTemporaryFolders has cleared the list. Qt runs it when the
    // application object is destroyed.
    if (FpTemporaryFolders().isEmpty())
        qAddPostRoutine(&DeleteFilesTemporaryFolders);
    FpTemporaryFolders() << folder;
    return folder;
}

void DeleteFilesTemporaryFolders()
{
    // The same lock guards adding a folder, so the list cannot change during the loop.
    QMutexLocker locker(&FpTemporaryFoldersLock());
    for (const QString &folder : std::as_const(FpTemporaryFolders()))
        QDir(folder).removeRecursively();
    FpTemporaryFolders().clear();
}

// ---- TFilesPanel

TFilesPanel::TFilesPanel() = default;
TFilesPanel::~TFilesPanel() = default;

void TFilesPanel::Initialize(TFilesFormOptions AOptions)
{
    FOptions = AOptions;
}

bool TFilesPanel::SetPath(const QString &AValue)
{
    // The path is normalised first, so that another spelling of the current folder counts as no
    // change.
    const QString value = FileServerPath(AValue);
    // A folder named by a record of another workstation may lead nowhere
    // the files live.
    if (value == FPath || !LocalStoredPathAllowed(value)) {
        // Both an unchanged and a refused path give false, but only the refused one is logged.
        if (value != FPath)
            LogWarning(QStringLiteral("FilesSubForm.PathRefused ") + value);
        return false;
    }
    FPath = value;
    // The flags derived from the path are renewed before the hook runs, so a handler that asks the
    // panel gets answers for the new folder. The entries are not refilled here.
    UpdateFromPath();
    if (FHooks.PathChange)
        FHooks.PathChange();
    return true;
}

void TFilesPanel::UpdateFromPath()
{
    // The separator belongs to the comparison: without it a folder such as "TemplatesOld\" would
    // pass for the templates.
    const QString templates = FilesTemplatesFolder.toString() + u'\\';
    FPathIsTemplatesRoot = FPath.compare(templates, Qt::CaseInsensitive) == 0;
    FPathIsTemplates = FPath.startsWith(templates, Qt::CaseInsensitive);
    FPathTemplates = nullptr;
    const QStringList parts = FileServerPathParts(FPath);
    // The group is looked up by the last folder of the path, so "Templates\Letters\" asks for
    // "Letters". FPathTemplates stays nullptr at the templates root and outside the templates.
    if (FPathIsTemplates && parts.size() >= 2)
        FPathTemplates = Templates().GroupByName(parts.last());
    FFilesMode = FilesModeOfPath(FPath);
}

bool TFilesPanel::SetPrefixOnly(const QString &AValue)
{
    // The prefix, read-only and cell setters answer whether the value changed and do not refill
    // the list; that is left to the caller.
    if (AValue == FPrefixOnly)
        return false;
    FPrefixOnly = AValue;
    return true;
}

bool TFilesPanel::SetPrefixIgnore(const QString &AValue)
{
    if (AValue == FPrefixIgnore)
        return false;
    FPrefixIgnore = AValue;
    return true;
}

bool TFilesPanel::SetReadOnly(bool AValue)
{
    if (AValue == FReadOnly)
        return false;
    FReadOnly = AValue;
    return true;
}

bool TFilesPanel::SetFileCellsMeta(const QString &AValue)
{
    if (AValue == FFileCellsMetaStr)
        return false;
    FFileCellsMetaStr = AValue;
    // The cells start again from their defaults, so nothing set by the previous text survives in
    // one the new text does not mention.
    FFileCellsMeta = TTlmFileCellsMeta();
    FFileCellsMeta.SetAsText(AValue);
    return true;
}

void TFilesPanel::SetIconSize(TFilesSubFormIconSize AValue)
{
    FIconSize = AValue;
    // A new icon size returns to ascending order by name. Sort is not called, so the order shows
    // after the next Sort or Fill.
    FSortColumnIndex = fscName;
    FSortReverse = false;
}

void TFilesPanel::SortBy(int AColumn)
{
    // Choosing the same column again turns the order round; another column starts ascending.
    if (AColumn == FSortColumnIndex) {
        FSortReverse = !FSortReverse;
    } else {
        FSortColumnIndex = AColumn;
        FSortReverse = false;
    }
    Sort();
}

bool TFilesPanel::CellsUsed() const
{
    // One "\" at most means a first-level folder: cells are used in "OrdersFiles\" but not in
    // "OrdersFiles\Scans\".
    return FOptions.testFlag(ffoUseCells) && FPath.count(u'\\') < 2;
}

bool TFilesPanel::Filtered(const QString &AName) const
{
    // An empty prefix switches its filter off. The test for it is needed because every name starts
    // with an empty string, which would make FPrefixIgnore hide them all.
    return (!FPrefixOnly.isEmpty() && !AName.startsWith(FPrefixOnly, Qt::CaseInsensitive)) ||
           (!FPrefixIgnore.isEmpty() && AName.startsWith(FPrefixIgnore, Qt::CaseInsensitive));
}

QString TFilesPanel::LocalFolder() const
{
    const QString folder = FpDataBaseFolder();
    // The path is tested first because LocalStoredPath throws for a refused one; here an empty
    // string tells the callers that there is no local folder.
    return folder.isEmpty() || !LocalStoredPathAllowed(FPath) ? QString()
                                                               : LocalStoredPath(folder, FPath);
}

QStringList TFilesPanel::SubDirs() const
{
    QStringList dirs;
    // At the root the folders come from the open tables that allow attached files, plus the
    // templates, and not from the disk, so other folders beside them do not show.
    if (FPath.isEmpty()) {
        if (TTlmCustomDataBase *db = ActiveDataBase())
            for (int i = 0; i < db->TableCount(); ++i) {
                TTlmTable *table = db->Tables(i);
                if (table->Active() && table->HasOption(etoAttachedFiles))
                    dirs << table->TableName() + FilesTableFolderSuffix;
            }
        dirs << FilesTemplatesFolder.toString();
    } else if (FPathIsTemplatesRoot) {
        // Template folders follow the active groups, and names that differ only in letter case are
        // listed once.
        TTemplates &templates = Templates();
        for (int i = 0; i < templates.GroupCount(); ++i) {
            TTemplateGroup *group = templates.Groups(i);
            if (group->Active() && !dirs.contains(group->Name(), Qt::CaseInsensitive))
                dirs << group->Name();
        }
    } else {
        // In the remaining folders the disk decides which folders exist.
        const QString local = LocalFolder();
        if (!local.isEmpty())
            GetFolderList(local, dirs);
    }
    return dirs;
}

QString TFilesPanel::DirCaption(const QString &AParentPath, const QString &AName) const
{
    // The level decides what a folder name means: a table's files at the root, a template group
    // below "Templates\", and elsewhere a plain name, shown without the panel's prefix. A name
    // that fits no table or group is shown as it is.
    if (AParentPath.isEmpty()) {
        if (AName.compare(FilesTemplatesFolder, Qt::CaseInsensitive) == 0)
            return FpText(sFpTemplates);
        if (TTlmCustomDataBase *db = ActiveDataBase())
            for (int i = 0; i < db->TableCount(); ++i) {
                TTlmTable *table = db->Tables(i);
                if (AName.compare(table->TableName() + FilesTableFolderSuffix,
                                  Qt::CaseInsensitive) == 0)
                    return table->TableCaption();
            }
        return AName;
    }
    if (AParentPath.compare(FilesTemplatesFolder.toString() + u'\\', Qt::CaseInsensitive) == 0)
        if (TTemplateGroup *group = Templates().GroupByName(AName))
            if (!group->Caption().isEmpty())
                return group->Caption();
    if (!FPrefixOnly.isEmpty() && AName.startsWith(FPrefixOnly))
        return AName.mid(FPrefixOnly.size());
    return AName;
}

bool TFilesPanel::PathBarVisible() const
{
    // More than one "\" means the panel is below a first-level folder.
    return FOptions.testFlag(ffoShowLevelUpButton) && FPath.count(u'\\') > 1;
}

QString TFilesPanel::PathBarText() const
{
    const QStringList parts = FileServerPathParts(FPath);
    QString text;
    QString parent;
    // The first folder is left out of the text but still goes into parent, because DirCaption
    // needs the full parent path to pick the right caption for the next level.
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (i > 0)
            text += DirCaption(parent, parts[i]) + u'\\';
        parent += parts[i] + u'\\';
    }
    return text;
}

QString TFilesPanel::LevelUpPath() const
{
    return FileServerParentPath(FPath);
}

int TFilesPanel::IndexOf(const TFileItem *AItem) const
{
    for (size_t i = 0; i < FEntries.size(); ++i)
        if (FEntries[i].get() == AItem)
            return int(i);
    return -1;
}

TFileItem *TFilesPanel::FindEntry(const QString &ARealName, bool AIsDirectory) const
{
    // Empty cells are passed over, since they stand for no file. The comparison ignores letter
    // case, as the catalogue does, and nullptr means not found.
    for (const auto &entry : FEntries)
        if (entry->IsDirectory == AIsDirectory && !entry->IsEmptyFileCell() &&
            entry->RealName.compare(ARealName, Qt::CaseInsensitive) == 0)
            return entry.get();
    return nullptr;
}

void TFilesPanel::Fill()
{
    LogInfo(QStringLiteral("FilesSubForm.Fill.Begin"));
    const bool cells = CellsUsed();
    // The selection is saved as keys, because the items it points to are freed a few lines below.
    QSet<QString> selectedKeys;
    for (const TFileItem *item : std::as_const(Selected))
        selectedKeys.insert(FpSelectionKey(item));
    // Cleared before the entries, so that Selected never points to a freed item.
    Selected.clear();
    FEntries.clear();

    const QString dbFolder = FpDataBaseFolder();
    const QString localFolder = LocalFolder();
    // Holds the entry of each file cell, so that a cell's placeholder, its record and its local
    // file all meet in one entry.
    std::array<TFileItem *, TTlmFileCellsMeta::ItemCount> cellEntries{};
    QHash<QString, TFileItem *> byName;
    // Finds the entry for a cell or a name, or makes it. Cells match by number and other items by
    // folded name. The last source to call sets RealName and Caption, and since the disk is read
    // after the table, its letter case wins.
    const auto merge = [&](int ACell, const QString &AName, bool ADirectory,
                           const QString &ACaption) -> TFileItem * {
        TFileItem *item = nullptr;
        if (ACell >= 0) {
            item = cellEntries[size_t(ACell)];
        } else {
            item = byName.value(FpMergeKey(ADirectory, AName));
        }
        if (item) {
            item->RealName = AName;
        } else {
            FEntries.push_back(
                std::make_unique<TFileItem>(ACell, AName, localFolder, ADirectory, TID()));
            item = FEntries.back().get();
            if (ACell >= 0)
                cellEntries[size_t(ACell)] = item;
            else
                byName.insert(FpMergeKey(ADirectory, AName), item);
        }
        item->Caption = ACaption;
        return item;
    };

    // Enabled cells get an entry with an empty name first, so they show even when no file is in
    // them. A file of a disabled cell still gets an entry when it is met later.
    if (cells)
        for (int i = 0; i < TTlmFileCellsMeta::ItemCount; ++i)
            if (FFileCellsMeta.Items[size_t(i)].Enabled)
                merge(i, QString(), false, FFileCellsMeta.Items[size_t(i)].Caption);

    struct TRecordValues {
        TDateTime Date;
        QString CRC;
        qint64 Size;
    };
    // The record's values wait here until the disk has been read, because it is not yet known
    // which files have a local copy.
    QHash<TFileItem *, TRecordValues> recordValues;
    TFileServerFilesTable *server = FpServer();
    if (!FOptions.testFlag(ffoNoServerFiles) && server) {
        LogInfo(QStringLiteral("FilesSubForm.Fill.ServerFiles"));
        // The smallest icon size does without thumbnails, which spares reading them for every
        // record of the folder.
        const bool thumbnails = FIconSize != fis16;
        server->ForEachRead(
            [&] {
                // Tombstones and records of other folders are passed over; the loop runs through
                // the whole table.
                if (server->State->Value() == FileServerStateDeleted ||
                    !SameFileServerPath(server->Path->Value(), FPath))
                    return;
                const QString name = server->RealName->Value();
                // A record's name from another workstation that is no plain
                // name has no file here.
                if (Filtered(name) || !TServerWorker::IsPlainStoreName(name))
                    return;
                const bool directory = server->IsDirectory->Value();
                // A folder never fills a cell, whatever its name.
                const int cell = cells && !directory ? GetFileCellIndex(name) : -1;
                const QString caption =
                    directory ? DirCaption(FPath, name)
                              : GetFileItemCaption(name, &FFileCellsMeta, false, true, FPrefixOnly);
                TFileItem *item = merge(cell, name, directory, caption);
                item->Server = true;
                item->State = server->State->Value();
                item->Marks = server->Marks() ? server->Marks()->Value() : TIDs();
                item->ID = server->Cur();
                if (thumbnails)
                    item->ServerThumbnail = server->Thumbnail->AsStream();
                // A later record for the same entry replaces these values, just as merge replaces
                // the name.
                if (!directory)
                    recordValues.insert(item, {server->ChangeDateTime->Value(),
                                               server->CRC32->Value(),
                                               qint64(server->FileSize->Value())});
            },
            feoNoSetWaitCursor);
        // Notes which state of the table this list shows.
        FDataVersion = server->TableVersion();
    }

    if (!FOptions.testFlag(ffoNoLocalFiles)) {
        LogInfo(QStringLiteral("FilesSubForm.Fill.LocalFiles"));
        for (const QString &dir : SubDirs())
            if (!Filtered(dir))
                merge(-1, dir, true, DirCaption(FPath, dir))->LocalExists = true;
        // Files lying directly in the database folder are not listed.
        if (!FPath.isEmpty() && !localFolder.isEmpty()) {
            // Hidden and system files are included, and the order does not matter because Sort
            // follows.
            const QStringList files = QDir(localFolder).entryList(
                QDir::Files | QDir::Hidden | QDir::System, QDir::NoSort);
            for (const QString &name : files) {
                if (Filtered(name))
                    continue;
                const int cell = cells ? GetFileCellIndex(name) : -1;
                merge(cell, name, false,
                      GetFileItemCaption(name, &FFileCellsMeta, false, true, FPrefixOnly))
                    ->LocalExists = true;
            }
        }
    }
    // The record's date, checksum and size go to items without a local file. For a local file the
    // values stay unset, so the item reads them from the disk, where the file may differ from its
    // record.
    for (auto it = recordValues.cbegin(); it != recordValues.cend(); ++it)
        if (!it.key()->LocalExists) {
            it.key()->FChangeDateTimeValue = it.value().Date;
            it.key()->FCRC32Value = it.value().CRC;
            it.key()->FFileSizeValue = it.value().Size;
        }
    Q_UNUSED(dbFolder);

    Sort();
    // Selecting after the sort puts Selected in the order of the list. An item whose name or cell
    // has changed has another key and is no longer selected.
    for (const auto &entry : FEntries)
        if (selectedKeys.contains(FpSelectionKey(entry.get())))
            Selected << entry.get();
    LogInfo(QStringLiteral("FilesSubForm.Fill.End"));
}

void TFilesPanel::Sort()
{
    struct TSortable {
        TFileItem *Item;
        TFpSortKey Key;
        QString Type;
    };
    // The sort key and the folded type are made once for an entry here and not again in every
    // comparison.
    std::vector<TSortable> sortable;
    sortable.reserve(FEntries.size());
    for (const auto &entry : FEntries)
        sortable.push_back({entry.get(), FpMakeSortKey(entry->Caption),
                            FSortColumnIndex == fscType ? entry->TypeText().toCaseFolded()
                                                        : QString()});
    const int column = FSortColumnIndex;
    // Folders come before files, then the chosen column decides, then the cell number, and last
    // the caption in natural order. For the name column the switch leaves c at 0, so the later
    // steps decide.
    const auto compare = [column](const TSortable &A, const TSortable &B) -> int {
        TFileItem *a = A.Item, *b = B.Item;
        if (a->IsDirectory != b->IsDirectory)
            return a->IsDirectory ? -1 : 1;
        int c = 0;
        switch (column) {
        case fscDate:
            c = FpSign(qint64(a->ChangeDateTime() < b->ChangeDateTime() ? -1
                              : a->ChangeDateTime() > b->ChangeDateTime() ? 1
                                                                          : 0));
            break;
        case fscType:
            c = FpSign(QStringView(A.Type).compare(QStringView(B.Type)));
            break;
        case fscSize:
            c = FpSign(a->FileSize() - b->FileSize());
            break;
        default:
            break;
        }
        if (c != 0)
            return c;
        // INT_MAX puts items outside the cells after the cell files.
        const int ca = a->FileCellIndex < 0 ? INT_MAX : a->FileCellIndex;
        const int cb = b->FileCellIndex < 0 ? INT_MAX : b->FileCellIndex;
        if (ca != cb)
            return ca < cb ? -1 : 1;
        return FpCompareKeys(A.Key, B.Key);
    };
    // Reversing turns the whole comparison round, folders before files included. It tests c > 0
    // instead of negating c < 0, because the negation would be true for equal items and break the
    // strict order that std::stable_sort needs.
    const bool reverse = FSortReverse;
    std::stable_sort(sortable.begin(), sortable.end(),
                     [&](const TSortable &A, const TSortable &B) {
                         const int c = compare(A, B);
                         return reverse ? c > 0 : c < 0;
                     });
    std::vector<std::unique_ptr<TFileItem>> sorted;
    sorted.reserve(FEntries.size());
    // The owning pointers are moved into the new order while the items stay where they are in
    // memory, so pointers such as those in Selected survive a sort.
    QHash<TFileItem *, size_t> at;
    for (size_t i = 0; i < FEntries.size(); ++i)
        at.insert(FEntries[i].get(), i);
    for (const TSortable &s : sortable)
        sorted.push_back(std::move(FEntries[at.value(s.Item)]));
    FEntries = std::move(sorted);
}

QString TFilesPanel::FormStatus() const
{
    int folders = 0, files = 0;
    qint64 size = 0;
    const QList<TFileItem *> &items = Selected;
    // Without a selection the status shows the number of all entries that stand for a file or
    // folder; empty cells are not counted.
    if (items.isEmpty()) {
        int count = 0;
        for (const auto &entry : FEntries)
            if (!entry->IsEmptyFileCell())
                ++count;
        return FormatLocalizedString(sFpTotal, {IntToGroupedStr(count)});
    }
    for (TFileItem *item : items) {
        if (item->IsEmptyFileCell())
            continue;
        if (item->IsDirectory) {
            ++folders;
        } else {
            ++files;
            size += item->FileSize();
        }
    }
    const int count = folders + files;
    // Reached when nothing but empty cells is selected.
    if (count == 0)
        return FormatLocalizedString(sFpTotal, {IntToGroupedStr(0)});
    // A single folder is shown without a size, since none is worked out for folders.
    if (count == 1)
        return folders == 1 ? FpText(sFpOneSelected)
                            : FpText(sFpOneSelected) + QStringLiteral(": ") + FileSizeToText(size);
    // With 2 folders and 3 files the text gives 5 items, then the two counts in brackets, then the
    // size of the 3 files. The brackets are left out when no folder is selected.
    QString text = FormatLocalizedString(sFpManySelected, {IntToGroupedStr(count)});
    if (folders > 0)
        text += QStringLiteral(" (") +
                FormatLocalizedString(sFpFoldersAndFiles,
                                      {IntToGroupedStr(folders), IntToGroupedStr(files)}) +
                u')';
    return text + QStringLiteral(": ") + FileSizeToText(size);
}

bool TFilesPanel::UserCanWrite() const
{
    if (FReadOnly)
        return false;
    ITlmUserSession *session = TableUserSession();
    // Without a user session there are no access rights to ask, so writing is allowed.
    return !session || session->HasWriteAccessItem(QStringLiteral("FileServer"));
}

TFilesCommandStates TFilesPanel::CommandStates() const
{
    // First decides what is visible, from the panel's options and the server table, then what is
    // enabled, from the write right, the path and the selection. Some Enabled values build on
    // earlier ones, such as fcAddFromWeb on fcAddFiles, so the order of the lines matters.
    TFilesCommandStates s;
    const bool templateCommands = FOptions.testFlag(ffoShowTemplateCommands);
    s[fcCreateDir].Visible = !FOptions.testFlag(ffoHideCreateDirButton);
    s[fcAddFiles].Visible = true;
    s[fcAddOriginalTemplate].Visible = templateCommands;
    s[fcMacroList].Visible = templateCommands;
    s[fcAddFromWeb].Visible = !templateCommands;
    s[fcImageReduceSize].Visible = !templateCommands;
    s[fcImageResetMetadata].Visible = !templateCommands;
    s[fcMakePDFCopy].Visible = !templateCommands;
    s[fcScan].Visible = s[fcEmptyFileCellScan].Visible = FOptions.testFlag(ffoShowScanButton);
    s[fcEmptyFileCellAdd].Visible = true;
    TFileServerFilesTable *server = FpServer();
    s[fcUpload].Visible = server != nullptr;
    for (TFilesCommand c : {fcDownload, fcRename, fcEdit, fcDelete, fcCopy, fcPaste})
        s[c].Visible = true;
    s[fcMarksTable].Visible = server && FHooks.OnMainWindow && FHooks.OnMainWindow();

    const bool W = UserCanWrite();
    const bool P = !FPath.isEmpty();
    const bool S = !Selected.isEmpty();
    // With several items selected, most commands are enabled without a look at their kinds;
    // UploadSelected and Download pass over the items that do not suit them.
    const bool M = Selected.size() > 1;
    const TFileItem *d = S ? Selected.first() : nullptr;
    // Only the first selected item is examined, which is enough for the commands on a single one.
    const bool dFile = d && !d->IsDirectory && !d->IsEmptyFileCell();
    s[fcCreateDir].Enabled = P && W && !FPathIsTemplatesRoot;
    s[fcAddFiles].Enabled = W && P && !FPathIsTemplatesRoot;
    s[fcAddFromWeb].Enabled = s[fcAddFiles].Enabled;
    s[fcAddOriginalTemplate].Enabled = s[fcAddFiles].Enabled && FPathTemplates;
    s[fcScan].Enabled = s[fcEmptyFileCellAdd].Enabled = s[fcEmptyFileCellScan].Enabled = W;
    // A single item must be a file the server does not have yet.
    s[fcUpload].Enabled = S && W && (M || (dFile && !d->Server));
    s[fcDownload].Enabled = s[fcCopy].Enabled = S && (M || dFile);
    s[fcPaste].Enabled = W && P && !FPathIsTemplates;
    // A file in a cell cannot be renamed, because its stored name carries the cell number. At the
    // templates root the folders are template groups and cannot be renamed either.
    s[fcRename].Enabled = W && P && S && d->FileCellIndex < 0 && !d->IsEmptyFileCell() &&
                          !FPathIsTemplatesRoot;
    s[fcEdit].Enabled = s[fcRename].Enabled && !M;
    for (TFilesCommand c : {fcImageReduceSize, fcImageResetMetadata})
        s[c].Enabled = s[c].Visible && S && W && (M || dFile);
    s[fcMakePDFCopy].Enabled =
        s[fcMakePDFCopy].Visible && S && W && !M && dFile &&
        (d->TypeText() == u"DOC" || d->TypeText() == u"DOCX");
    // A single empty cell or a template group cannot be deleted; in a larger selection Delete
    // leaves them out itself.
    s[fcDelete].Enabled = W && P && S &&
                          (M || !(d->IsEmptyFileCell() || (d->IsDirectory && FPathIsTemplatesRoot)));
    s[fcMacroList].Enabled =
        s[fcMacroList].Visible && FPathIsTemplates && !FPathIsTemplatesRoot && FPathTemplates;
    if (s[fcMarksTable].Visible) {
        ITlmUserSession *session = TableUserSession();
        TTlmTable *marks = server->MarksTable();
        s[fcMarksTable].Enabled = marks && (!session || session->HasReadAccess(marks));
    }
    return s;
}

void TFilesPanel::BeforeChange()
{
    if (FHooks.BeforeChange)
        FHooks.BeforeChange();
}

std::unique_ptr<TFileServerProcessor> TFilesPanel::ConnectToPath(bool ACreate)
{
    auto processor = std::make_unique<TFileServerProcessor>(FFilesMode);
    processor->Connect();
    // The worker then stands in the panel's folder, so the commands pass it plain names. ACreate
    // makes missing folders on the way.
    processor->Worker()->ChangeDir(FileServerPathParts(FPath), ACreate);
    return processor;
}

bool TFilesPanel::InputName(const QString &ACaption, const QString &APrompt, QString &AName,
                            const QString &AExt, const TFileItem *AThis)
{
    // Asks until the name is valid or the user gives up. The trimmed entry goes back into AName,
    // so the next question starts from what was typed.
    for (;;) {
        QString value = AName;
        // Without an input hook nobody can be asked, which counts as giving up.
        if (!FHooks.InputQuery || !FHooks.InputQuery(ACaption, APrompt, value))
            return false;
        value = value.trimmed();
        AName = value;
        QString error;
        if (value.isEmpty())
            error = FpText(sFpValueNeeded);
        else if (value.size() > kFpMaxNameLength)
            error = FpText(sFpTooLong);
        else if (!IsValidStoredFileName(value))
            error = FpText(sFpBadChars);
        if (!error.isEmpty()) {
            ShowMessageBox(error, FpText(sFpError), MB_OK | MB_ICONERROR);
            continue;
        }
        // The name is looked up as it will be stored, with prefix and extension, among both
        // folders and files. AThis is excepted, so that a rename can change nothing but the letter
        // case.
        const TFileItem *folder = FindEntry(FPrefixOnly + value, true);
        const TFileItem *file = FindEntry(FPrefixOnly + value + AExt, false);
        if ((folder && folder != AThis) || (file && file != AThis))
            throw Exception(FormatLocalizedString(sFpItemExists, {value}));
        return true;
    }
}

void TFilesPanel::AddFile(const QString &AFile, const QString &ANewName)
{
    BeforeChange();
    AddFiles({AFile}, {ANewName}, nullptr, true);
}

void TFilesPanel::AddFiles(const QStringList &AFiles, const QStringList &ANewNames,
                           QStringList *AErrors, bool AAsk)
{
    LogInfo(QStringLiteral("FilesSubForm.AddFiles"));
    if (AFiles.isEmpty())
        return;
    BeforeChange();
    QStringList files = AFiles;
    // Runs in step with files: stored[i] is the name under which files[i] is kept. With the prefix
    // "12-" the file "/tmp/plan.png" becomes "12-plan.png" unless ANewNames gives another name.
    QStringList stored;
    for (qsizetype i = 0; i < files.size(); ++i) {
        const QString given = i < ANewNames.size() ? ANewNames[i] : QString();
        stored << FPrefixOnly + (given.isEmpty() ? QFileInfo(files[i]).fileName() : given);
    }
    // Cancel gives up the whole addition, No leaves out the existing files, and Yes copies over
    // them. Without AAsk they are replaced with no question.
    if (AAsk) {
        QStringList existing;
        for (const QString &name : std::as_const(stored))
            if (FindEntry(name, false))
                existing << name;
        if (!existing.isEmpty()) {
            const int answer = ShowMessageBox(
                FormatLocalizedString(sFpReplaceFiles, {existing.join(u'\n')}), FpText(sFpWarning),
                MB_YESNOCANCEL | MB_ICONWARNING);
            if (answer == IDCANCEL)
                return;
            if (answer == IDNO)
                for (qsizetype i = stored.size() - 1; i >= 0; --i)
                    if (existing.contains(stored[i])) {
                        stored.removeAt(i);
                        files.removeAt(i);
                    }
        }
    }
    if (files.isEmpty())
        return;
    QStringList added;
    {
        TWaitCursor wait;
        const QString folder = LocalFolder();
        if (folder.isEmpty() || !MakeSharedPath(folder)) {
            // The error is raised and caught at once, so that it has the same text whether it goes
            // to the caller or into AErrors.
            try {
                RaisePathNotFound(folder);
            } catch (const Exception &E) {
                if (!AErrors)
                    throw;
                *AErrors << FpErrorLine(QString(), E);
                return;
            }
        }
        TFileServerFilesTable *server = FpServer();
        try {
            TFpNotifyLock notify(FNotifyLock);
            TTableUpdateLock update(server, true);
            for (qsizetype i = 0; i < files.size(); ++i) {
                // With AErrors a file that fails is noted and the next one is tried; without it
                // the first failure ends the work.
                try {
                    CopyFileEncode(FFilesMode, files[i],
                                   LocalStoredPath(FpDataBaseFolder(), FPath, stored[i]), true);
                    added << stored[i];
                } catch (const Exception &E) {
                    if (!AErrors)
                        throw;
                    *AErrors << FpErrorLine(stored[i], E);
                    continue;
                }
                // Done after the copy succeeded, so a file that could not be added keeps its
                // tombstone.
                if (server)
                    RemoveServerFileTombstones(server, FPath, stored[i]);
            }
        } catch (...) {
            // The files added before the failure show.
            Fill();
            throw;
        }
    }
    // The new items exist only after this Fill, which is why the names were collected and are
    // looked up below.
    Fill();
    Selected.clear();
    QList<TFileItem *> upload;
    bool uploadLocal = false;
    if (TGenTable *gen = Gen(); gen && gen->Active()) {
        TTableReadLock lock(gen);
        uploadLocal = gen->Locate(GenRecordID) && gen->UploadFilesOnAttach()->Value();
    }
    for (const QString &name : std::as_const(added))
        if (TFileItem *item = FindEntry(name, false)) {
            Selected << item;
            // A file the server already has is sent again even when uploading on attachment is
            // off, since its content may just have been replaced.
            if (item->Server || uploadLocal)
                upload << item;
        }
    if (FpServer() && !upload.isEmpty())
        Upload(upload, AErrors);
}

void TFilesPanel::Upload(const QList<TFileItem *> &AItems, QStringList *AErrors)
{
    LogInfo(QStringLiteral("FilesSubForm.UploadFiles ") + QString::number(AItems.size()));
    TFileServerFilesTable *server = FpServer();
    if (AItems.isEmpty() || !server)
        return;
    // Stays 0 when the settings cannot be read, which leaves the base quota.
    qint64 extra = 0;
    if (TGenTable *gen = Gen(); gen && gen->Active()) {
        TTableReadLock lock(gen);
        if (gen->Locate(GenRecordID))
            extra = gen->ExtraServerDiskSpaceMB()->Value();
    }
    const qint64 quota = FilesUploadQuota(extra);
    // Read once before the loop; running then adds the sizes of this upload.
    const qint64 used = server->TotalFileSize();
    const bool quotaApplies =
        FilesQuotaApplies(FPathIsTemplates ? fmTemplates : fmAttachedFiles);
    // The progress window is hidden at the end only if it was opened here, so a caller's own
    // window stays.
    const bool shown = !TProgress::Visible();
    if (shown) {
        TProgress::Show(FpText(sFpUploadCaption), poAllowCancel | poNoInformCancelled);
        TProgress::SetProgress(FpText(sFpConnecting));
    }
    // The items' data is taken now: a refill may free them.
    struct TUpload {
        QString Local;
        QString RealName;
        QString Caption;
        bool IsDirectory;
        qint64 Size;
        QString CRC;
        TDateTime Date;
    };
    QList<TUpload> uploads;
    // The sizes and checksums are read from the disk here, before the connection is made and the
    // table is locked.
    for (TFileItem *item : AItems)
        uploads.append({item->LocalFileName(), item->RealName, item->Caption, item->IsDirectory,
                        item->FileSize(), item->CRC32(), item->ChangeDateTime()});
    std::unique_ptr<TFileServerProcessor> processor;
    try {
        processor = std::make_unique<TFileServerProcessor>(FFilesMode);
        processor->Connect();
        // Ping is asked again after each long step, so a cancel takes effect before the next one
        // begins.
        if (TProgress::Ping()) {
            processor->Worker()->ChangeDir(FileServerPathParts(FPath), true);
            if (TProgress::Ping()) {
                TFpNotifyLock notify(FNotifyLock);
                // The table is locked for the update only now, so that waiting for the connection
                // does not hold it.
                TTableUpdateLock update(server, true);
                qint64 running = 0;
                for (const TUpload &u : std::as_const(uploads)) {
                    // Counted before the test: with a quota of 104857600 and 100000000 used, a
                    // file of 3000000 bytes passes at 103000000, and a following one of 2000000
                    // fails at 105000000.
                    running += u.Size;
                    try {
                        if (quotaApplies && used + running > quota)
                            throw Exception(FpText(sFpNoSpace));
                        TProgress::SetProgress(FormatLocalizedString(sFpUploading, {u.Caption}));
                        // The file is sent first and registered afterwards, so a failed transfer
                        // leaves no record of a file the store did not get.
                        processor->Worker()->Upload(u.Local, u.RealName, true);
                        TServerFileInfo info;
                        info.IsDirectory = u.IsDirectory;
                        info.Size = u.Size;
                        info.CRC32 = u.CRC;
                        info.ChangeDateTime = u.Date;
                        info.Path = FPath;
                        info.RealName = u.RealName;
                        // Without the hook the thumbnail stays empty, and RegisterServerFile
                        // clears the one in the record.
                        if (FHooks.MakeThumbnail)
                            info.Thumbnail = FHooks.MakeThumbnail(u.Local, FileServerThumbnailSize,
                                                                  FileServerThumbnailSize);
                        RegisterServerFile(server, true, info);
                    } catch (const Exception &E) {
                        if (!AErrors)
                            throw;
                        *AErrors << FpErrorLine(u.RealName, E);
                        // The size of the refused file stays in running, so all later files would
                        // fail too. Other errors let the loop go on.
                        if (quotaApplies && used + running > quota)
                            break; // the quota stops the upload here
                    }
                    // A cancel ends the loop after the current file; those already sent stay on
                    // the server with their records.
                    if (!TProgress::Ping())
                        break;
                }
            }
        }
        processor->Disconnect();
    } catch (...) {
        // The connection is given up before the list is refilled. Fill then shows what was sent
        // before the failure, and the error goes on to the caller.
        processor.reset();
        if (shown)
            TProgress::Hide();
        Fill();
        throw;
    }
    processor.reset();
    if (shown)
        TProgress::Hide();
    Fill();
}

void TFilesPanel::UploadSelected()
{
    QList<TFileItem *> items;
    // Files the server already has are left out, as are folders and empty cells.
    for (TFileItem *item : std::as_const(Selected))
        if (!item->Server && !item->IsDirectory && !item->IsEmptyFileCell())
            items << item;
    BeforeChange();
    Upload(items, nullptr);
}

QStringList TFilesPanel::Download(const QString &AFolder)
{
    QStringList made;
    QString folder = AFolder;
    if (!folder.endsWith(u'/'))
        folder += u'/';
    const QList<TFileItem *> items = Selected;
    for (TFileItem *item : items) {
        if (item->IsDirectory || item->IsEmptyFileCell())
            continue;
        // The local copy is the source of the copy below, and a file known from its record may
        // have none yet, so it is checked first.
        CheckLocalFileActual(FPath, item->RealName, true);
        // The target gets the name the user sees, with its extension and without the record
        // prefix, and made fit for a file system. A cell's file is named by the cell's caption.
        QString target = folder + FilesExtractName(GetFileItemCaption(
                                      item->RealName, &FFileCellsMeta, true, true, FPrefixOnly));
        if (QFileInfo::exists(target)) {
            const int answer = ShowMessageBox(
                FormatLocalizedString(sFpFileExists, {QFileInfo(target).fileName()}),
                FpText(sFpWarning), MB_YESNOCANCEL | MB_ICONWARNING);
            // Cancel skips this one file, and the loop goes on with the next.
            if (answer == IDCANCEL)
                continue;
            if (answer == IDNO)
                target = FilesFreeName(target);
        }
        // The local copies were written by CopyFileEncode, so they are decoded on the way out.
        CopyFileDecode(item->LocalFileName(), target);
        made << target;
    }
    return made;
}

void TFilesPanel::CreateDir()
{
    BeforeChange();
    QString name = FpText(sFpNewFolder);
    if (!InputName(FpText(sFpCreateDir), FpText(sFpDirName), name, QString()))
        return;
    // The folder is made on the local disk only. The store gets it when a file is uploaded into
    // it, since Upload lets ChangeDir create missing folders.
    const QString local = LocalFolder() + FPrefixOnly + name;
    if (!MakeSharedPath(local))
        RaisePathNotFound(local);
    Fill();
    Selected.clear();
    if (TFileItem *item = FindEntry(FPrefixOnly + name, true))
        Selected << item;
    if (FHooks.DirsChange)
        FHooks.DirsChange();
}

void TFilesPanel::Rename()
{
    // A rename needs exactly one item.
    if (Selected.size() != 1)
        return;
    TFileItem *item = Selected.first();
    if (item->IsEmptyFileCell() || item->FileCellIndex >= 0)
        return;
    BeforeChange();
    // The extension is not offered for editing; it is kept aside and put back after the name is
    // entered.
    const QString ext = item->IsDirectory ? QString() : FpExtWithDot(item->RealName);
    QString name = item->Caption;
    if (!InputName(FpText(sFpRename), FpText(sFpNewName), name, ext, item))
        return;
    const QString oldName = item->RealName;
    const QString newName = FPrefixOnly + name + ext;
    // This comparison minds letter case, so "Plan" can still be renamed to "plan".
    if (newName == oldName)
        return;
    const bool directory = item->IsDirectory;
    const QString local = item->LocalFileName();
    if (item->Server) {
        // The store is renamed first, then the records, then the disk. If the store refuses, the
        // exception leaves records and disk as they were.
        std::unique_ptr<TFileServerProcessor> processor = ConnectToPath(false);
        if (directory)
            processor->Worker()->RenameDir(oldName, newName);
        else
            processor->Worker()->RenameFile(oldName, newName);
        processor->Disconnect();
        if (TFileServerFilesTable *server = FpServer()) {
            TFpNotifyLock notify(FNotifyLock);
            TTableUpdateLock update(server, true);
            // The trailing "\" keeps the prefix test to this folder: "Plan\" does not match the
            // records in "Plans\".
            const QString oldFolder = FPath + oldName + u'\\';
            const QString newFolder = FPath + newName + u'\\';
            // The item's own records and those lying at any depth under a folder are collected
            // first and edited afterwards, so the table is not changed while it is read.
            TIDs own, inside;
            server->ForEachRead(
                [&] {
                    const QString path = server->Path->Value();
                    if (server->IsDirectory->Value() == directory &&
                        server->State->Value() == FileServerStateAvailable &&
                        server->RealName->Value().compare(oldName, Qt::CaseInsensitive) == 0 &&
                        SameFileServerPath(path, FPath))
                        own << server->Cur();
                    else if (directory &&
                             FileServerPath(path).startsWith(oldFolder, Qt::CaseInsensitive))
                        inside << server->Cur();
                },
                feoNoSetWaitCursor);
            for (const TID &id : std::as_const(own))
                if (server->Locate(id)) {
                    server->Edit();
                    server->RealName->SetValue(newName);
                    server->Post();
                }
            for (const TID &id : std::as_const(inside))
                if (server->Locate(id)) {
                    server->Edit();
                    // Replaces the front of the path and keeps the rest: with "A" renamed to "B",
                    // "OrdersFiles\A\Scans\" becomes "OrdersFiles\B\Scans\".
                    server->Path->SetValue(newFolder +
                                           FileServerPath(server->Path->Value()).mid(oldFolder.size()));
                    server->Post();
                }
        }
    }
    // A file known only from the server has no local copy, and then nothing is left to rename.
    if (QFileInfo::exists(local)) {
        const QString target = QFileInfo(local).absolutePath() + u'/' + newName;
        if (!QDir().rename(local, target))
            throw EFileError(FormatLocalizedString(sFpCannotRename, {local, target}));
    }
    Fill();
    if (directory && FHooks.DirsChange)
        FHooks.DirsChange();
}

void TFilesPanel::Delete()
{
    if (Selected.isEmpty())
        return;
    BeforeChange();
    if (ShowMessageBox(FpText(sFpDeleteAsk), FpText(sFpWarning), MB_YESNO | MB_ICONWARNING) !=
        IDYES)
        return;
    struct TDeletion {
        QString RealName;
        QString Local;
        bool IsDirectory;
        bool Server;
    };
    QList<TDeletion> deletions;
    // Everything needed later is copied, since the items do not outlive a refill. Empty cells and
    // template groups are dropped here, because a selection of several may hold them.
    for (TFileItem *item : std::as_const(Selected))
        if (!item->IsEmptyFileCell() && !(item->IsDirectory && FPathIsTemplatesRoot))
            deletions.append(
                {item->RealName, item->LocalFileName(), item->IsDirectory, item->Server});
    bool folderDeleted = false;
    TFileServerFilesTable *server = FpServer();
    try {
        TFpNotifyLock notify(FNotifyLock);
        TTableUpdateLock update(server, true);
        for (const TDeletion &d : std::as_const(deletions)) {
            if (d.Server && server) {
                if (d.IsDirectory) {
                    // Everything under the folder is marked deleted first,
                    // in the same update: the store deletes it with the
                    // folder.
                    const QString folder = FPath + d.RealName + u'\\';
                    TIDs inside;
                    server->ForEachRead(
                        [&] {
                            if (server->State->Value() != FileServerStateDeleted &&
                                FileServerPath(server->Path->Value())
                                    .startsWith(folder, Qt::CaseInsensitive))
                                inside << server->Cur();
                        },
                        feoNoSetWaitCursor);
                    for (const TID &id : std::as_const(inside))
                        if (server->Locate(id)) {
                            server->Edit();
                            server->State->SetValue(FileServerStateDeleted);
                            server->Thumbnail->Clear();
                            server->Post();
                        }
                }
                TServerFileInfo info;
                info.IsDirectory = d.IsDirectory;
                info.Path = FPath;
                info.RealName = d.RealName;
                // With AExists false the record is marked deleted and not removed; an item without
                // a record gets none.
                RegisterServerFile(server, false, info);
                // The connection is made anew for each server item, so the worker starts from the
                // panel's folder whatever the previous deletion did.
                std::unique_ptr<TFileServerProcessor> processor = ConnectToPath(false);
                if (d.IsDirectory)
                    DeleteStoreFolder(*processor->Worker(), d.RealName);
                else
                    processor->Worker()->DeleteFile(d.RealName);
                processor->Disconnect();
            }
            const QFileInfo local(d.Local);
            if (d.IsDirectory) {
                // rmdir removes an empty folder only, so a folder that still holds local files
                // stays, and the message says it is not empty.
                if (local.isDir() && !QDir().rmdir(d.Local)) {
                    if (!QDir(d.Local).isEmpty())
                        throw EFileError(FormatLocalizedString(sFpNotEmpty, {d.Local}));
                    throw EFileError(FormatLocalizedString(sFpCannotDelete, {d.Local}));
                }
                folderDeleted = true;
            } else if (local.exists() && !QFile::remove(d.Local)) {
                throw EFileError(FormatLocalizedString(sFpCannotDelete, {d.Local}));
            }
        }
    } catch (...) {
        // Some items may be gone before the failure, so the list is refilled and a deleted folder
        // reported before the error goes on.
        Fill();
        if (folderDeleted && FHooks.DirsChange)
            FHooks.DirsChange();
        throw;
    }
    Fill();
    if (folderDeleted && FHooks.DirsChange)
        FHooks.DirsChange();
}

void TFilesPanel::MoveInto(TFileItem *AFolder)
{
    // The target must be a folder of the current list.
    if (!AFolder || !AFolder->IsDirectory)
        return;
    BeforeChange();
    const QString folderName = AFolder->RealName;
    const QString targetPath = FPath + folderName + u'\\';
    const QString localTarget = LocalFolder() + folderName + u'/';
    struct TMove {
        TID ID;
        QString RealName;
        QString Local;
        bool Server;
    };
    QList<TMove> moves;
    // Only files are moved; selected folders stay where they are.
    for (TFileItem *item : std::as_const(Selected))
        if (!item->IsEmptyFileCell() && !item->IsDirectory && item != AFolder)
            moves.append({item->ID, item->RealName, item->LocalFileName(), item->Server});
    TFileServerFilesTable *server = FpServer();
    try {
        TFpNotifyLock notify(FNotifyLock);
        TTableUpdateLock update(server, true);
        for (const TMove &m : std::as_const(moves)) {
            if (m.Server && server) {
                std::unique_ptr<TFileServerProcessor> processor =
                    std::make_unique<TFileServerProcessor>(FFilesMode);
                // Asked before connecting, so a connection kind that cannot move files ends the
                // work before anything has changed.
                if (!processor->Worker()->SupportedFeatures().testFlag(swsfTransferFiles))
                    throw Exception(FpText(sFpNoTransfer));
                processor->Connect();
                processor->Worker()->ChangeDir(FileServerPathParts(FPath), true);
                // The target may exist only on the local disk so far, so it is made on the store
                // when missing.
                if (!processor->Worker()->DirectoryExists(folderName))
                    processor->Worker()->MakeDir(folderName);
                processor->Worker()->CopyFile(m.RealName, folderName, true);
                processor->Disconnect();
                // The existing record gets the new path, so its identifier and its other values
                // stay.
                if (!m.ID.isEmpty() && server->Locate(m.ID)) {
                    server->Edit();
                    server->Path->SetValue(targetPath);
                    server->Post();
                }
                // Gives the target folder its own record, which it lacks if it was made locally by
                // CreateDir.
                TServerFileInfo folder;
                folder.IsDirectory = true;
                folder.Path = FPath;
                folder.RealName = folderName;
                RegisterServerFile(server, true, folder);
            }
            if (QFileInfo::exists(m.Local)) {
                if (!MakeSharedPath(localTarget))
                    RaisePathNotFound(localTarget);
                const QString target = localTarget + QFileInfo(m.Local).fileName();
                // An existing file of that name is removed first, because QFile::rename does not
                // overwrite.
                if (QFileInfo::exists(target))
                    QFile::remove(target);
                if (!QFile::rename(m.Local, target))
                    throw EFileError(FormatLocalizedString(sFpCannotMove, {m.Local, target}));
            }
        }
    } catch (...) {
        Fill();
        throw;
    }
    Fill();
}

QStringList TFilesPanel::CopyToTemporaryFolder()
{
    QStringList files;
    QList<TFileItem *> items;
    for (TFileItem *item : std::as_const(Selected))
        if (!item->IsDirectory && !item->IsEmptyFileCell())
            items << item;
    // Returns before a temporary folder is made when no file is selected.
    if (items.isEmpty())
        return files;
    const QString folder = NewFilesTemporaryFolder();
    for (TFileItem *item : std::as_const(items)) {
        CheckLocalFileActual(FPath, item->RealName, true);
        // The files are named as in Download, but the folder is new, so existing files need no
        // question.
        const QString target = folder + FilesExtractName(GetFileItemCaption(
                                            item->RealName, &FFileCellsMeta, true, true, FPrefixOnly));
        CopyFileDecode(item->LocalFileName(), target);
        files << target;
    }
    return files;
}

void TFilesPanel::Paste(const QStringList &AFiles, bool AMove)
{
    if (AFiles.isEmpty())
        return;
    AddFiles(AFiles, {}, nullptr, true);
    // A plain copy ends here and leaves the sources alone.
    if (!AMove)
        return;
    // A cut list: the sources that were added go.
    for (const QString &file : AFiles)
        if (FindEntry(FPrefixOnly + QFileInfo(file).fileName(), false) && !QFile::remove(file))
            LogWarning(QStringLiteral("FilesSubForm.Paste.RemoveFailed ") + file);
}

void TFilesPanel::Edit()
{
    if (Selected.size() != 1)
        return;
    TFileItem *item = Selected.first();
    BeforeChange();
    TFileServerFilesTable *server = FpServer();
    // The attributes live in the server-files record, so the edit form needs an item that has one;
    // for the others the message below explains what to do.
    if (item->Server && server && !item->ID.isEmpty()) {
        if (server->EditFormExecute()) {
            TEditFormParams params(server, item->ID);
            // The list is refilled only when the form returns true.
            if (server->EditFormExecute()(params))
                Fill();
        }
        return;
    }
    ShowMessageBox(QStringLiteral("Настроить дополнительные атрибуты можно только для "
                                  "\"облачных\" файлов. Предварительно отправьте файл на сервер."),
                   QString(), MB_OK | MB_ICONINFORMATION);
}

TFilesPanel::TOpenKind TFilesPanel::OpenKind(TFileItem *AItem) const
{
    if (!AItem || AItem->IsEmptyFileCell())
        return okNone;
    if (AItem->IsDirectory)
        return okFolder;
    const QString ext = FpExtWithDot(AItem->RealName).mid(1).toLower();
    QString shellExts;
    if (TGenTable *gen = Gen(); gen && gen->Active()) {
        TTableReadLock lock(gen);
        if (gen->Locate(GenRecordID))
            shellExts = gen->ShellViewFileExts()->Value();
    }
    QStringList list;
    // Brings the setting's entries to the form of ext: ".PDF, docx" gives "pdf" and "docx".
    for (const QString &e : shellExts.split(u',', Qt::SkipEmptyParts))
        list << e.trimmed().toLower().remove(u'.');
    // The setting is tested before the picture types, so a type listed there opens in the shell
    // even if it is a picture; "heic" does so without being listed.
    if (!ext.isEmpty() && (list.contains(ext) || ext == u"heic"))
        return okShell;
    if (QStringList{QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("jpe"),
                    QStringLiteral("jfif"), QStringLiteral("png"), QStringLiteral("gif"),
                    QStringLiteral("bmp")}
            .contains(ext))
        return okPicture;
    // What is neither a shell type nor a picture, a file without an extension included, is offered
    // for download.
    return okDownload;
}

void TFilesPanel::OpenFolder(TFileItem *AItem)
{
    // SetPath still checks the path, so a folder name that leads outside the files leaves the
    // panel where it is.
    if (AItem && AItem->IsDirectory)
        SetPath(FPath + AItem->RealName + u'\\');
}

QString TFilesPanel::DecodeToTemporaryFile(TFileItem *AItem)
{
    CheckLocalFileActual(FPath, AItem->RealName, true);
    // The file lies in a temporary folder of its own, which DeleteFilesTemporaryFolders removes
    // later; the caller need not delete it.
    const QString temp =
        NewFilesTemporaryFolder() +
        FilesExtractName(GetFileItemCaption(AItem->RealName, &FFileCellsMeta, true, true,
                                            FPrefixOnly));
    CopyFileDecode(AItem->LocalFileName(), temp);
    return temp;
}

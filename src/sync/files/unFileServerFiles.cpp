/*
 * Translates between catalogue paths, stored file names, captions and local paths, and keeps the
 * records of the server-files table in step with the store. The path functions rest on
 * FileServerPathParts, so they accept both separators and ignore empty parts. LocalStoredPath
 * checks a path before it touches the disk, and SplitLocalStoredName goes the other way.
 * RegisterServerFile works in the update its caller holds and calls itself for the parent folders.
 */
#include "sync/files/unFileServerFiles.h"

#include "base/process/cuApplicationSession.h"
#include "base/process/cuExceptions.h"
#include "base/values/cuLocalization.h"
#include "engine/fields/unTlmBlobFields.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/fields/unTlmUserDataFields.h"
#include "engine/fields/unLookupFields.h"
#include "engine/services/unFileServerFilesTable.h"
#include "engine/tables/unTlmTableLocks.h"
#include "engine/tables/unTlmUserSession.h"
#include "sync/workers/unServerWorker.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace
{

constexpr QStringView kFsfCellPrefix = u"CellFile-";
constexpr TLocalizedString sFsfOutsideFiles{
    u"The file \"%1\" lies outside the database's files folders",
    u"Файл \"%1\" находится вне папок файлов базы данных"};

// The name without its last extension.
QString FsfWithoutExt(const QString &AName)
{
    const qsizetype dot = AName.lastIndexOf(u'.');
    return dot < 0 ? AName : AName.left(dot);
}

QString FsfExtWithDot(const QString &AName)
{
    // The dot stays with the extension: "a.tar.gz" gives ".gz", and a name without a dot gives an
    // empty string.
    const qsizetype dot = AName.lastIndexOf(u'.');
    return dot < 0 ? QString() : AName.mid(dot);
}

// The name of ADir's entry that equals AName without regard to case, the
// exact one first; AName itself when none does.
QString FsfDiskName(const QString &ADir, const QString &AName)
{
    // An exact name is settled without listing the folder, and a name found in no letter case
    // comes back unchanged, so a path can also be built for a file yet to be made.
    if (AName.isEmpty() || QFileInfo::exists(ADir + AName))
        return AName;
    const QStringList entries =
        QDir(ADir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &entry : entries)
        if (entry.compare(AName, Qt::CaseInsensitive) == 0)
            return entry;
    return AName;
}

} // namespace

int GetFileCellIndex(const QString &AStoredName)
{
    // With the record prefix gone, "CellFile-3-scan.pdf" has its second dash at index 10, the
    // digits between are "3", and the result is 2. "CellFile-17-scan.pdf" lies outside 1 to 16 and
    // gives -1.
    const QString rest = RemoveIDPrefix(AStoredName);
    if (!rest.startsWith(kFsfCellPrefix))
        return -1;
    const qsizetype dash = rest.indexOf(u'-', kFsfCellPrefix.size());
    if (dash < 0)
        return -1;
    const QStringView digits = QStringView(rest).mid(kFsfCellPrefix.size(),
                                                     dash - kFsfCellPrefix.size());
    // Nine digits at most keep the number below INT_MAX, so toInt cannot overflow.
    if (digits.isEmpty() || digits.size() > 9)
        return -1;
    // Plain digits are demanded one by one, because toInt would also take a sign or surrounding
    // blanks.
    for (QChar c : digits)
        if (c < u'0' || c > u'9')
            return -1;
    const int n = digits.toInt();
    return n >= 1 && n <= 16 ? n - 1 : -1;
}

QString GetFileItemCaption(const QString &AStoredName, const TTlmFileCellsMeta *ACells,
                           bool AWithExt, bool ADecodeCell, const QString &APrefix)
{
    // The order matters: the extension goes first, then APrefix, then the record prefix, and what
    // is left is tested for a cell name.
    QString result = AWithExt ? AStoredName : FsfWithoutExt(AStoredName);
    if (!APrefix.isEmpty() && result.startsWith(APrefix))
        result.remove(0, APrefix.size());
    if (ADecodeCell) {
        result = RemoveIDPrefix(result);
        const int cell = GetFileCellIndex(result);
        if (cell >= 0) {
            if (ACells) {
                result = ACells->Items[size_t(cell)].Caption;
                // A cell's caption carries no extension of its own, so it is taken from the stored
                // name.
                if (AWithExt)
                    result += FsfExtWithDot(AStoredName);
            } else {
                // Cuts the cell prefix, the number and the dash after it: for "CellFile-12-plan"
                // that is 9 + 2 + 1 = 12 characters, which leaves "plan".
                result.remove(0, kFsfCellPrefix.size() + QString::number(cell + 1).size() + 1);
            }
        }
    }
    return result;
}

bool IsValidStoredFileName(const QString &AName)
{
    if (AName.isEmpty() || AName == u"." || AName == u"..")
        return false;
    for (QChar c : AName)
        if (c.unicode() < 32 || QStringView(u"\\/\":*<>?|").contains(c))
            return false;
    return true;
}

TFilesMode FilesModeOfPath(const QString &APath)
{
    const QStringList parts = FileServerPathParts(APath);
    // Two folders are needed, so "Templates\" itself counts as attached files and
    // "Templates\Letters\" as templates.
    return parts.size() >= 2 && parts.first().compare(FilesTemplatesFolder, Qt::CaseInsensitive) == 0
               ? fmTemplates
               : fmAttachedFiles;
}

QStringList FileServerPathParts(const QString &APath)
{
    // Both separators are taken and empty parts dropped, so "A//B\" gives "A" and "B".
    QString path = APath;
    path.replace(u'/', u'\\');
    return path.split(u'\\', Qt::SkipEmptyParts);
}

int FileServerPathDepth(const QString &APath)
{
    return int(FileServerPathParts(APath).size());
}

QString FileServerParentPath(const QString &APath)
{
    QStringList parts = FileServerPathParts(APath);
    if (parts.size() < 2)
        return QString();
    parts.removeLast();
    return parts.join(u'\\') + u'\\';
}

bool LocalStoredPathAllowed(const QString &APath, const QString &AName)
{
    // The folders the database keeps for itself beside the files.
    static const QStringList ownFolders{QStringLiteral("Data"), QStringLiteral("Backups"),
                                        QStringLiteral("EmailTasks")};
    QStringList parts = FileServerPathParts(APath);
    if (!AName.isEmpty()) {
        if (parts.isEmpty())
            return false;
        parts.append(AName);
    }
    if (parts.isEmpty())
        return true;
    for (const QString &part : std::as_const(parts))
        if (!TServerWorker::IsPlainStoreName(part))
            return false;
    // The first folder alone is compared, so a folder named "Data" deeper in the path is allowed.
    for (const QString &own : ownFolders)
        if (parts.first().compare(own, Qt::CaseInsensitive) == 0)
            return false;
    return true;
}

QString LocalStoredPath(const QString &ADataBaseFolder, const QString &APath, const QString &AName)
{
    // The check comes before the disk is read, so a refused path never reaches the file system.
    if (!LocalStoredPathAllowed(APath, AName))
        throw EFileError(FormatLocalizedString(sFsfOutsideFiles, {APath + AName}));
    QString local = ADataBaseFolder;
    // The next folder is looked up inside the local path found so far, so a letter case corrected
    // at one level holds for the levels below it.
    for (const QString &part : FileServerPathParts(APath))
        local += FsfDiskName(local, part) + u'/';
    if (!AName.isEmpty())
        local += FsfDiskName(local, AName);
    return local;
}

bool SplitLocalStoredName(const QString &ADataBaseFolder, const QString &AFullName,
                          QString &APath, QString &AName)
{
    APath.clear();
    AName.clear();
    QString full = AFullName;
    full.replace(u'\\', u'/');
    // The comparison minds letter case and counts on the trailing "/" of ADataBaseFolder: without
    // it a neighbour such as "/data/base2/" would pass for "/data/base".
    if (ADataBaseFolder.isEmpty() || !full.startsWith(ADataBaseFolder))
        return false;
    const QString rest = full.mid(ADataBaseFolder.size());
    // For "A/B/c.txt" the folder part is "A/B/" and the name "c.txt". Without a slash the index is
    // -1 and the whole rest is the name; a trailing slash leaves an empty name and the result
    // false.
    const qsizetype slash = rest.lastIndexOf(u'/');
    if (slash >= 0)
        APath = FileServerPath(rest.left(slash + 1));
    AName = rest.mid(slash + 1);
    return !AName.isEmpty();
}

void RemoveServerFileTombstones(TFileServerFilesTable *ATable, const QString &APath,
                                const QString &ARealName)
{
    // The identifiers are gathered first and deleted after the loop, so the table does not change
    // while it is read.
    TIDs tombstones;
    ATable->ForEachRead(
        [&] {
            if (ATable->State->Value() == FileServerStateDeleted &&
                ATable->RealName->Value().compare(ARealName, Qt::CaseInsensitive) == 0 &&
                SameFileServerPath(ATable->Path->Value(), APath))
                tombstones << ATable->Cur();
        },
        feoNoSetWaitCursor);
    if (!tombstones.isEmpty())
        ATable->DeleteRecords(tombstones);
}

void RegisterServerFile(TFileServerFilesTable *ATable, bool AExists, const TServerFileInfo &AInfo)
{
    // Records of any state match, so a deleted file that comes back reuses its old record instead
    // of getting a second one.
    TIDs matches;
    ATable->ForEachRead(
        [&] {
            if (ATable->IsDirectory->Value() == AInfo.IsDirectory &&
                ATable->RealName->Value().compare(AInfo.RealName, Qt::CaseInsensitive) == 0 &&
                SameFileServerPath(ATable->Path->Value(), AInfo.Path))
                matches << ATable->Cur();
        },
        feoNoSetWaitCursor);
    // From the last record to the first: the first found is kept, the
    // others are duplicates.
    std::reverse(matches.begin(), matches.end());
    const QString path = FileServerPath(AInfo.Path);
    const auto write = [&](int AState) {
        // A deleted file keeps no thumbnail, and an empty new one clears the old picture.
        if (AInfo.Thumbnail.isEmpty() || AState == FileServerStateDeleted)
            ATable->Thumbnail->Clear();
        else
            ATable->Thumbnail->SetAsStream(AInfo.Thumbnail);
        ATable->State->SetValue(AState);
        ATable->RealName->SetValue(AInfo.RealName);
        ATable->Path->SetValue(path);
        ATable->IsDirectory->SetValue(AInfo.IsDirectory);
        // A deletion leaves the last known date, checksum and size in the record.
        if (AExists && !AInfo.IsDirectory) {
            ATable->ChangeDateTime->SetValue(AInfo.ChangeDateTime);
            ATable->CRC32->SetValue(AInfo.CRC32);
            // The field holds 32 bits, so a file of 3 GB is recorded as 2147483647 bytes.
            ATable->FileSize->SetValue(qint32(qMin<qint64>(AInfo.Size, INT_MAX)));
        }
        // The workstation and the owners are written for a present file; marking it deleted leaves
        // the earlier ones.
        if (AState != FileServerStateDeleted) {
            ATable->MaschineID->SetValue(ApplicationSession()->MachineID());
            if (ITlmUserSession *session = TableUserSession()) {
                if (ATable->OwnerEmployee())
                    ATable->OwnerEmployee()->ID()->SetValue(session->UserEmployee());
                if (ATable->OwnerPartner())
                    ATable->OwnerPartner()->ID()->SetValue(session->UserPartner());
            }
        }
    };
    if (!matches.isEmpty()) {
        if (matches.size() > 1)
            ATable->DeleteRecords(matches.mid(1));
        // Locate makes the kept record current for the reads and the edit below.
        if (!ATable->Locate(matches.first()))
            return;
        const int state = ATable->State->Value();
        // Decides whether the record already says the same, so that an unchanged file causes no
        // new Post. Thumbnails are compared by size, not by content.
        bool leave;
        if (!AExists)
            leave = state == FileServerStateDeleted;
        else if (state != FileServerStateAvailable)
            leave = false;
        else if (AInfo.IsDirectory)
            leave = true;
        else
            leave = ATable->CRC32->Value() == AInfo.CRC32 &&
                    qint64(ATable->FileSize->Value()) == AInfo.Size &&
                    ATable->Thumbnail->StreamSize() == AInfo.Thumbnail.size();
        if (!leave) {
            ATable->Edit();
            write(AExists ? FileServerStateAvailable : FileServerStateDeleted);
            ATable->Post();
        }
    } else if (AExists) {
        // Reached only for a present file: deleting one that has no record adds no tombstone.
        ATable->Append();
        write(FileServerStateAvailable);
        ATable->Post();
    }
    if (AExists) {
        // For a file in "A\B\C\" this registers folder "C" in "A\B\", and that call registers "B"
        // in "A\". The parent of "A\" is empty, which ends the recursion, so "A" itself gets no
        // record.
        const QString parent = FileServerParentPath(path);
        if (!parent.isEmpty()) {
            TServerFileInfo folder;
            folder.IsDirectory = true;
            folder.Path = parent;
            folder.RealName = FileServerPathParts(path).constLast();
            RegisterServerFile(ATable, true, folder);
        }
    }
}

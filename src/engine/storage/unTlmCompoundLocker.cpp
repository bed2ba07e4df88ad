#include "engine/storage/unTlmCompoundLocker.h"

#include "base/files/cuAtomicFile.h"
#include "base/net/cuDateTimeObject.h"
#include "base/process/cuExceptions.h"
#include "base/process/cuLog.h"
#include "base/values/cuDateTime.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <cerrno>
#include <unistd.h>

namespace
{

const QString LockerPrefix = QStringLiteral("Locker");

QStringList LockerNames(const QString &ADataPath)
{
    return QDir(ADataPath).entryList({LockerPrefix + u'*'},
                                     QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// The network-corrected GMT time as a UTC moment.
QDateTime GMTNow()
{
    const QDateTime now = QDateTimeFromDateTime(GMTDateTimeNow());
    return QDateTime(now.date(), now.time(), Qt::UTC);
}

bool IsStale(const QFileInfo &AFile)
{
    const QDateTime changed = AFile.lastModified().toUTC();
    return changed.isValid() && changed.secsTo(GMTNow()) > CompoundLockerStaleSeconds;
}

// Lockers of other workstations that nobody refreshed for the bound belong to
// runs that died.
void RemoveStaleLockers(const QString &ADataPath, const QString &AOwnName, bool AAll = false)
{
    const QDir dir(ADataPath);
    for (const QString &name : LockerNames(ADataPath)) {
        if (name.compare(AOwnName, Qt::CaseInsensitive) == 0)
            continue;
        const QFileInfo info(dir.filePath(name));
        if (!AAll && !IsStale(info))
            continue;
        LogWarning(QStringLiteral("RemoveStaleLocker ") + info.filePath());
        if (!QFile::remove(info.filePath()))
            LogError(QStringLiteral("CannotDeleteLocker ") + info.filePath());
    }
}

enum class TCreateResult { Created, Exists, Failed };

// Creates the locker with its whole content or not at all: the line goes to a
// temporary file of the folder, which is then hard-linked under the locker's
// name (refused when the name exists). Where the file system has no hard
// links the locker is created exclusively and written.
TCreateResult CreateLockerExclusively(const QString &AFileName, const QString &AMachineID)
{
    const QByteArray content = AMachineID.toUtf8() + "\r\n";
    const QString temp = QFileInfo(AFileName).absolutePath() + u'/' + LockerTempPrefix +
                         QUuid::createUuid().toString(QUuid::Id128).left(8) +
                         QStringLiteral(".tmp");
    try {
        ReplaceFileAtomically(temp, content);
    } catch (const Exception &E) {
        LogErrorEx(QStringLiteral("CreateLocker ") + AFileName, E);
        return TCreateResult::Failed;
    }
    const int rc =
        ::link(QFile::encodeName(temp).constData(), QFile::encodeName(AFileName).constData());
    const int error = errno;
    QFile::remove(temp);
    if (rc == 0)
        return TCreateResult::Created;
    if (error == EEXIST)
        return TCreateResult::Exists;
    QFile file(AFileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return file.exists() ? TCreateResult::Exists : TCreateResult::Failed;
    const bool written = file.write(content) == content.size() && file.flush();
    file.close();
    if (written)
        return TCreateResult::Created;
    QFile::remove(AFileName);
    return TCreateResult::Failed;
}

} // namespace

QString CompoundLockerFileName(const QString &ADataPath, const QString &AMachineID)
{
    return QDir(ADataPath).filePath(LockerPrefix + AMachineID);
}

bool CheckCompoundLockers(const QString &ADataPath, const QString &AMachineID)
{
    const QString own = LockerPrefix + AMachineID;
    const QString fileName = CompoundLockerFileName(ADataPath, AMachineID);
    // One look to create, one to confirm; a locker that vanished between
    // looks gives one more round.
    for (int round = 0; round < 3; ++round) {
        RemoveStaleLockers(ADataPath, own);
        const QStringList names = LockerNames(ADataPath);
        if (names.size() == 1 && names.first() == own)
            return true;
        if (!names.isEmpty()) {
            if (names.contains(own)) {
                // Another workstation wrote its locker at the same time: both
                // give up, and both take their lockers away.
                LogWarning(QStringLiteral("CompoundLockersCollision ") + names.join(u','));
                DeleteCompoundLocker(ADataPath, AMachineID);
            }
            return false;
        }
        LogInfo(QStringLiteral("Create locker ") + fileName);
        if (CreateLockerExclusively(fileName, AMachineID) == TCreateResult::Failed)
            return false;
    }
    DeleteCompoundLocker(ADataPath, AMachineID);
    return false;
}

void RemoveForeignCompoundLockers(const QString &ADataPath, const QString &AMachineID)
{
    RemoveStaleLockers(ADataPath, LockerPrefix + AMachineID, true);
}

void DeleteCompoundLocker(const QString &ADataPath, const QString &AMachineID)
{
    const QString fileName = CompoundLockerFileName(ADataPath, AMachineID);
    if (QFile::exists(fileName) && !QFile::remove(fileName))
        LogError(QStringLiteral("CannotDeleteLocker ") + fileName);
}

void TouchCompoundLocker(const QString &ADataPath, const QString &AMachineID)
{
    // Never makes a locker that is not there.
    QFile file(CompoundLockerFileName(ADataPath, AMachineID));
    if (file.exists() && file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly))
        file.setFileTime(GMTNow(), QFileDevice::FileModificationTime);
}

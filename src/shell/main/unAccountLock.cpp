/*
 * Wraps a QLockFile in an object whose lifetime is the lock: TryLock makes the folder and takes
 * the lock, and the destructor gives it back. The caller must keep the returned object for as long
 * as the database is open.
 */
#include "shell/main/unAccountLock.h"

#include "base/process/cuExceptions.h"
#include "base/process/cuLog.h"

#include <QDir>
#include <QLockFile>

TAccountLock::~TAccountLock()
{
    if (FLock)
        FLock->unlock();
}

QString TAccountLock::LockFileName(const QString &AFolder)
{
    return QDir(AFolder).absoluteFilePath(QStringLiteral("Account.lock"));
}

std::unique_ptr<TAccountLock> TAccountLock::TryLock(const QString &AFolder)
{
    QDir().mkpath(AFolder);
    std::unique_ptr<TAccountLock> lock(new TAccountLock);
    lock->FFileName = LockFileName(AFolder);
    lock->FLock = std::make_unique<QLockFile>(lock->FFileName);
    // Only a dead owner makes a lock stale, never its age: a session may
    // last for weeks.
    lock->FLock->setStaleLockTime(0);
    // A zero timeout tries once without waiting. LockFailedError means another holder; other
    // errors, such as a folder without write permission, raise, so they don't pass for a busy
    // account.
    if (!lock->FLock->tryLock(0)) {
        if (lock->FLock->error() != QLockFile::LockFailedError)
            throw EFileError(QStringLiteral("Не удалось создать файл блокировки базы данных \"") +
                             lock->FFileName + QStringLiteral("\""));
        LogWarning(QStringLiteral("AccountLock.Busy ") + lock->FFileName);
        return nullptr;
    }
    LogInfo(QStringLiteral("Mutex ") + lock->FFileName);
    return lock;
}

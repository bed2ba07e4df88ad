#pragma once
// The lock of an open account: a lock file in the account folder, held from
// the login to the end of the session, so that a second process cannot open
// the same database. Folders are told apart by their whole path (the lock
// lives in the folder itself); a lock left by a process that has died is
// taken over.
#include <QString>

#include <memory>

class QLockFile;

class TAccountLock
{
public:
    ~TAccountLock();
    TAccountLock(const TAccountLock &) = delete;
    TAccountLock &operator=(const TAccountLock &) = delete;

    // The lock of the folder (made when missing); nullptr while another live
    // process holds it; EFileError when no lock file can be made there.
    static std::unique_ptr<TAccountLock> TryLock(const QString &AFolder);
    const QString &FileName() const { return FFileName; }

    // The lock file's name in a folder.
    static QString LockFileName(const QString &AFolder);

private:
    TAccountLock() = default;
    QString FFileName;
    std::unique_ptr<QLockFile> FLock;
};

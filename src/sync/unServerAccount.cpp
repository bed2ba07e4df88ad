#include "sync/unServerAccount.h"

#include <QMutex>

namespace
{

// The synchronisation thread asks too: the finder is read under a lock.
QMutex gServerAccountLock;

TServerAccountFinder &ServerAccountFinder()
{
    static TServerAccountFinder finder;
    return finder;
}

} // namespace

void SetServerAccountFinder(TServerAccountFinder AFinder)
{
    QMutexLocker lock(&gServerAccountLock);
    ServerAccountFinder() = std::move(AFinder);
}

IServerAccount *ActiveServerAccount()
{
    TServerAccountFinder finder;
    {
        QMutexLocker lock(&gServerAccountLock);
        finder = ServerAccountFinder();
    }
    return finder ? finder() : nullptr;
}

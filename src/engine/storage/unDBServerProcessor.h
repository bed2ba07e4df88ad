#pragma once
// What other units need of the synchronisation of a shared database: whether
// the local copy is in step with the shared store, and the named locks on the
// store that keep two workstations from running the same job together. The
// synchronisation view installs the finder of its thread's processor; while
// none is installed (a local database) there is no processor, the database
// counts as synchronised and nothing needs locking.
//
//   if (IDBServerProcessor *server = RunningDBServerProcessor())
//       if (!server->LockServer("OrdersProlong", 120, false))
//           return; // another workstation runs it
#include <QString>

#include <functional>

class IDBServerProcessor
{
public:
    virtual ~IDBServerProcessor() = default;
    // Takes the named lock on the shared store for ASeconds; without AWait
    // it answers at once, false when another workstation holds the lock.
    virtual bool LockServer(const QString &AName, int ASeconds, bool AWait) = 0;
    // Keeps a held lock alive (the store's copy is touched when it was
    // touched more than 30 seconds ago). False when the lock is lost (its
    // file is gone or another's): the holder must stop its work.
    virtual bool PingLocker(const QString &AName) = 0;
    // Releases a held lock once the pending local transactions are uploaded.
    virtual void UnlockServerAfterUploading(const QString &AName) = 0;
    // Whether the database was synchronised less than 30 seconds ago.
    virtual bool RecentlySynchronized() = 0;
    // Under a held lock (main thread): brings into the tables what other
    // workstations uploaded before the lock was taken, by a download pass
    // begun after this call, waiting at most ATimeoutMs. False when it could
    // not (no connection, a failure, the time ran out): a job that must not
    // run twice does not run now. A store without other workstations has
    // nothing to bring.
    virtual bool DownloadChangesNow(int ATimeoutMs) { return true; }
};

// The processor of the running synchronisation thread, nullptr when none
// runs.
using TDBServerProcessorFinder = std::function<IDBServerProcessor *()>;
void SetDBServerProcessorFinder(TDBServerProcessorFinder AFinder);
IDBServerProcessor *RunningDBServerProcessor();

// True when no synchronisation thread runs, or its processor synchronised the
// database less than 30 seconds ago. Otherwise false, or with ARaise the
// message that the last changes have not arrived yet.
bool CheckDataBaseUpdatesSynchronized(bool ARaise = false);

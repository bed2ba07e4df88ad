#pragma once
// Compaction: every change is a transaction file, and every table load
// applies all of them again, so from time to time the journal is merged into
// the tables' data files and removed. Compaction loads every table a
// transaction file names, saves its data files again (split into period
// files of at most MaxRecordsPerFile records), and removes the merged
// transaction files. On a local database it does this itself under a locker;
// on a database with a server it leaves ".replacex" data files and ".delete"
// copies of the merged transaction files for the synchronisation.
//
// A local compaction replaces its files in two phases, so that a kill at any
// point loses nothing and counts nothing twice: the new data files are first
// written beside the old ones (".replacex"); then one commit file lists every
// replacement and every merged transaction file; then the replacements and
// deletions are carried out and the commit file goes. A database folder that
// holds a commit file is finished by RecoverInterruptedCompound before its
// tables are loaded; without a commit file the ".replacex" leftovers of a
// local folder are dropped.
#include <QRecursiveMutex>
#include <QString>

class TTlmDataBase;
class TTlmTableDescriptors;

// Asks the user (unless the program runs silently) and compacts: False when
// refused (a modal window, data of a newer program version, a table being
// edited, files waiting for upload, another transaction count than
// ANeededTransactionCount when that is above 0, the user's "not now", the
// locker of another workstation) or when the compaction failed (logged and
// reported as a notice); True when it ran to its end.
bool Compound(TTlmDataBase *ADataBase, bool AForceSaveAllDataFiles, bool AAcceptFutureTransactions,
              int ANeededTransactionCount);
// The compaction itself; raises on failure. False when another workstation
// holds the locker (nothing done). A transaction file that cannot be read
// stops it before anything changes: the file is moved aside (its name +
// ".corrupt") and the error raised.
bool CompoundEx(TTlmDataBase *ADataBase, bool AForceSaveAllDataFiles);

// The commit file of a local compaction in a data folder.
QString CompoundCommitFileName(const QString &ADataPath);
// Finishes the replacements and deletions of a committed compaction whose
// run was interrupted; True when this call finished one. Only under the
// locker: while another workstation carries out its commit, waits for it
// (up to 45 s; a commit file left for 30 s belongs to a dead run and is
// taken over). Call before the tables of the folder are loaded. Names in a
// commit file are taken only as bare names of their kind in the folder; a
// commit file with any other line is set aside (".corrupt"), untouched.
bool RecoverInterruptedCompound(const QString &ADataPath);
// Whether the data folder holds a commit file (a commit runs or was cut).
bool CompoundCommitPending(const QString &ADataPath);
// Held by a table while it loads from its data folder, and by a thread of
// this program that replaces data files and removes the transactions they
// merged: a load sees the folder before such a change or after it.
QRecursiveMutex &DataFolderChangeLock();

// The batch compaction of the program started with "LocalCompound",
// "CloseOnFinish" and "AccountPath": the folder (its data in ADataSubPath) is
// opened as a temporary local account named after its last component, with
// the newest transaction files skipped as asked and backups off, and
// compacted as Compound does. True when the compaction ran to its end.
bool CompoundFolder(const QString &AAccountPath, const QString &ADataSubPath,
                    int ASkipLastTransactions, int ATransactionCount,
                    bool AForceSaveAllDataFiles, bool AAcceptFutureTransactions,
                    const TTlmTableDescriptors *ADescriptors = nullptr);

#pragma once
// Saving as one piece: everything a save does inside one transaction either
// stays, or, when a step raises, is taken back. While an atomic save runs,
// the tables note in a change journal the records they are about to add,
// edit or delete (with the record's stored values before the change); a
// failure takes the changes back in reverse order, without writing anything,
// and drops the save's actions from the open transaction, so that an
// outermost transaction writes no file.
//
//   RunAtomicTransaction(db, etpNormal, [&] {
//       orders->Append(); …; orders->Post();
//       SavePricePacket(…);            // rows of another table, taken back too
//   });
#include "base/values/cuID.h"
#include "engine/storage/unTlmTransaction.h"

#include <functional>
#include <memory>
#include <vector>

class TKnot;
class TTlmCustomDataBase;
class TTlmTable;

class TTlmChangeJournal
{
public:
    TTlmChangeJournal();
    ~TTlmChangeJournal();
    TTlmChangeJournal(const TTlmChangeJournal &) = delete;
    TTlmChangeJournal &operator=(const TTlmChangeJournal &) = delete;

    // What the tables call before a change (not while they load).
    void RecordAppending(TTlmTable *ATable, const TID &AID);
    // The current record before an edit or a deletion.
    void RecordEditing(TTlmTable *ATable);
    void RecordDeleting(TTlmTable *ATable);

    int Count() const { return int(FEntries.size()); }
    // Takes back the entries from the last down to AMark (open adds and edits
    // of their tables are cancelled first); failures on the way are logged
    // and the rest still taken back.
    void RollBack(int AMark);

private:
    enum TKind { jkAppended, jkEdited, jkDeleted };
    struct TEntry {
        TKind Kind;
        TTlmTable *Table;
        TID ID;
        std::unique_ptr<TKnot> Values;
    };
    void Add(TKind AKind, TTlmTable *ATable, const TID &AID, bool AWithValues);
    static void TakeBack(TEntry &AEntry);

    std::vector<TEntry> FEntries;
};

// Runs ABody in one transaction of ADataBase (nested into an open one). When
// ABody raises, every record it changed returns to its former values, its
// actions leave the transaction, and the exception passes on. After ABody the
// transaction is ended as usual (the outermost end writes its file).
void RunAtomicTransaction(TTlmCustomDataBase *ADataBase, TTlmTransactionPriority APriority,
                          const std::function<void()> &ABody);

/*
 * Undoes what a failed save did to the tables in memory and holds back follow-up actions until the
 * commit. RunAtomicTransaction notes the lengths of the journal, of the transaction's actions and
 * of the after-commit queue, runs the body, and on an exception cuts all three back to those
 * marks. Nested runs share the journal set on the database, so an outer failure also takes back
 * what an inner run had finished. Actions given to RunAfterCommit wait in the queue until
 * RunCommitted takes them.
 */
#include "engine/storage/unTlmAtomicSave.h"

#include "base/knots/cuKnot.h"
#include "base/process/cuLog.h"
#include "engine/fields/unTlmField.h"
#include "engine/storage/unTlmCustomDataBase.h"
#include "engine/tables/unTlmTable.h"

#include <QList>

namespace {
// The stored data fields of a table (not the identifier).
template <class F> void AtomicSaveEachStoredField(TTlmTable *ATable, F &&AProc)
{
    for (int i = 1; i < ATable->DataFieldCount(); ++i) {
        TTlmField *field = ATable->DataFields(i);
        if (!field->Options().Contains(foNoStore))
            AProc(field);
    }
}

// The journal of the save in progress goes back to the outer one however
// the save ends.
class AtomicSaveJournalScope
{
public:
    explicit AtomicSaveJournalScope(TTlmCustomDataBase *ADataBase)
        : FDataBase(ADataBase), FOuter(ADataBase->ChangeJournal())
    {
        if (!FOuter) {
            FOwn = std::make_unique<TTlmChangeJournal>();
            FDataBase->SetChangeJournal(FOwn.get());
        }
    }
    // Runs before FOwn is freed, so the database never keeps a pointer to a dead journal.
    ~AtomicSaveJournalScope() { FDataBase->SetChangeJournal(FOuter); }
    AtomicSaveJournalScope(const AtomicSaveJournalScope &) = delete;
    AtomicSaveJournalScope &operator=(const AtomicSaveJournalScope &) = delete;
    TTlmChangeJournal &Journal() { return FOuter ? *FOuter : *FOwn; }

private:
    TTlmCustomDataBase *FDataBase;
    TTlmChangeJournal *FOuter;
    std::unique_ptr<TTlmChangeJournal> FOwn;
};
} // namespace

// Defined here because the header only declares TKnot, and freeing the entries needs the full
// type.
TTlmChangeJournal::TTlmChangeJournal() = default;
TTlmChangeJournal::~TTlmChangeJournal() = default;

// Values come from the table's current record, not from AID, so the table must stand on that
// record. The entry is pushed last: if saving a value raises, the journal stays as it was.
void TTlmChangeJournal::Add(TKind AKind, TTlmTable *ATable, const TID &AID, bool AWithValues)
{
    TEntry entry{AKind, ATable, AID, nullptr};
    if (AWithValues) {
        entry.Values = std::make_unique<TKnot>(QStringLiteral("Record"));
        AtomicSaveEachStoredField(ATable, [&](TTlmField *AField) { AField->SaveValue(*entry.Values); });
    }
    FEntries.push_back(std::move(entry));
}

void TTlmChangeJournal::RecordAppending(TTlmTable *ATable, const TID &AID)
{
    Add(jkAppended, ATable, AID, false);
}

void TTlmChangeJournal::RecordEditing(TTlmTable *ATable)
{
    Add(jkEdited, ATable, ATable->Cur(), true);
}

void TTlmChangeJournal::RecordDeleting(TTlmTable *ATable)
{
    Add(jkDeleted, ATable, ATable->Cur(), true);
}

void TTlmChangeJournal::TakeBack(TEntry &AEntry)
{
    TTlmTable *table = AEntry.Table;
    // As a transaction file is applied: loading posts write nothing.
    table->BeginLoading();
    try {
        table->BeginUpdate();
        try {
            // Entries are noted before the change happens, so the change may never have taken
            // place; the result decides whether there is anything to undo.
            const bool found = table->Locate(AEntry.ID);
            switch (AEntry.Kind) {
            case jkAppended:
                if (found)
                    table->Delete();
                break;
            case jkEdited:
                if (found) {
                    table->SetNoCancelOnEdit(true);
                    table->Edit();
                    AtomicSaveEachStoredField(
                        table, [&](TTlmField *AField) { AField->LoadValue(*AEntry.Values); });
                    table->Post();
                    table->SetNoCancelOnEdit(false);
                }
                break;
            case jkDeleted:
                if (!found) {
                    // The former ID is kept so that older entries for the same record can still
                    // locate it.
                    table->AppendWithID(AEntry.ID);
                    AtomicSaveEachStoredField(
                        table, [&](TTlmField *AField) { AField->LoadValue(*AEntry.Values); });
                    table->Post();
                }
                break;
            }
        } catch (...) {
            // A half-restored record must not leave the table open for adding or editing.
            if (table->IsInserting() || table->IsEditing())
                table->Cancel();
            table->SetNoCancelOnEdit(false);
            table->EndUpdate(true);
            throw;
        }
        table->EndUpdate(true);
    } catch (...) {
        table->EndLoading();
        throw;
    }
    table->EndLoading();
}

void TTlmChangeJournal::RollBack(int AMark)
{
    LogInfo(QStringLiteral("ChangeJournal.RollBack ") + QString::number(Count() - AMark));
    // An add or edit the failed save left open goes first.
    QList<TTlmTable *> tables;
    for (int i = AMark; i < Count(); ++i)
        if (!tables.contains(FEntries[size_t(i)].Table))
            tables << FEntries[size_t(i)].Table;
    for (TTlmTable *table : std::as_const(tables))
        if (table->IsInserting() || table->IsEditing()) {
            try {
                table->Cancel();
            } catch (const std::exception &e) {
                LogException(e);
            }
        }
    // For a value edited from 10 to 20 to 30 the entries hold 10 and 20; going backwards loads 20,
    // then 10. Forwards it would end at 20.
    for (int i = Count() - 1; i >= AMark; --i) {
        try {
            TakeBack(FEntries[size_t(i)]);
        } catch (const std::exception &e) {
            LogException(e);
        }
    }
    FEntries.resize(size_t(std::max(AMark, 0)));
}

void RunAtomicTransaction(TTlmCustomDataBase *ADataBase, TTlmTransactionPriority APriority,
                          const std::function<void()> &ABody)
{
    ADataBase->BeginTransaction(APriority);
    try {
        TTlmTransaction *transaction = ADataBase->Transaction();
        const int actions = transaction ? transaction->ActionCount() : 0;
        const QString charNames = transaction ? transaction->CharNames() : QString();
        const int afterCommit = ADataBase->AfterCommitCount();
        // Declared inside the outer try, so the former journal is back before EndTransaction runs
        // on either path.
        AtomicSaveJournalScope scope(ADataBase);
        const int mark = scope.Journal().Count();
        try {
            ABody();
        } catch (...) {
            scope.Journal().RollBack(mark);
            // Cut after the rollback, so actions added while taking back go too. The transaction
            // is asked for again, as the body ran in between.
            if (TTlmTransaction *open = ADataBase->Transaction())
                open->TruncateActions(actions, charNames);
            ADataBase->DropAfterCommit(afterCommit);
            throw;
        }
    } catch (...) {
        ADataBase->EndTransaction();
        throw;
    }
    ADataBase->EndTransaction();
}

// ---------------------------------------------------------------- after the commit

void TTlmCustomDataBase::RunAfterCommit(std::function<void()> AAction)
{
    if (!AAction)
        return;
    // With no transaction open the action runs at once and its exception reaches the caller; a
    // queued one is only logged.
    if (!Transaction()) {
        AAction();
        return;
    }
    FAfterCommit.push_back(std::move(AAction));
}

void TTlmCustomDataBase::DropAfterCommit(int ACount)
{
    // With 5 queued and ACount 2, the last 3 go. A larger count is ignored, since growing would
    // add empty functions that raise when called.
    if (ACount >= 0 && size_t(ACount) < FAfterCommit.size())
        FAfterCommit.resize(size_t(ACount));
}

void TTlmCustomDataBase::RunCommitted()
{
    // Taken first: an action may open a transaction of its own.
    std::vector<std::function<void()>> actions;
    // Actions queued during the loop land in the emptied member, not in the list being walked.
    actions.swap(FAfterCommit);
    for (const std::function<void()> &action : actions) {
        try {
            action();
        } catch (const std::exception &e) {
            LogErrorEx(QStringLiteral("DataBase.AfterCommit"), e);
        }
    }
}

// The cursor, reference count, locks and edit cycle of TTlmTable.
#include "engine/tables/unTlmTable.h"

#include "base/net/cuDateTimeObject.h"
#include "base/knots/cuKnot.h"
#include "base/values/cuLocalization.h"
#include "base/process/cuLog.h"
#include "engine/tables/unMacros.h"
#include "engine/tables/unTemplates.h"
#include "engine/storage/unTable.h"
#include "engine/storage/unTlmAtomicSave.h"
#include "engine/storage/unTlmCustomDataBase.h"
#include "engine/storage/unTlmDataBase.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmFieldCalc.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/tables/unTlmTableLocks.h"
#include "engine/tables/unTlmUserSession.h"

#include <QFileInfo>

namespace
{

// %1 takes the table name and %2 the identifier, in the order AppendRecord passes them; both
// language texts must keep the same placeholders.
constexpr TLocalizedString sDuplicateID{
    u"Table %1 already has a record with the identifier %2: a second one cannot be added",
    u"В таблице %1 уже есть запись с идентификатором %2: вторую с тем же добавить нельзя"};
constexpr TLocalizedString sRecordStillOpen{
    u"The record being added or edited in table %1 is not saved yet",
    u"Запись, которая добавляется или изменяется в таблице %1, еще не сохранена"};

// One processor serves the tables of the whole process. As a static inside a function it is built
// at the first call, so SetTriggerProcessor may run before other global objects are ready. An
// empty function means that trigger events go nowhere.
TTlmTable::TTriggerProcessor &TriggerProcessor()
{
    static TTlmTable::TTriggerProcessor processor;
    return processor;
}

std::function<bool()> &ProgressPingHandler()
{
    static std::function<bool()> handler;
    return handler;
}

} // namespace

// ---- trigger parameters

TTriggerEventParams::TTriggerEventParams() = default;
TTriggerEventParams::~TTriggerEventParams() = default;

// Only the pointer is kept, not a reference count: the table must still exist when MacrosFilled is
// called, because it reads the record then and not here.
void TTriggerEventParams::SetSource(TTlmTable *ATable, const TID &ARecord)
{
    FSourceTable = ATable;
    FSourceRecord = ARecord;
}

void TTriggerEventParams::SetFilesToAttach(const QStringList &AFiles,
                                           const QStringList &ANewShortNames)
{
    FFilesToAttach = AFiles;
    FNewFileNamesShort = ANewShortNames;
}

// Fills both lists from what the database holds for the record. A null table, or one whose
// database is not a TTlmDataBase, gives two empty lists, and these replace any files set before.
void TTriggerEventParams::SetFilesToAttachByRecordAttachedFiles(TTlmTable *ATable,
                                                                const TID &ARecord)
{
    QStringList files, shortNames;
    if (auto *db = dynamic_cast<TTlmDataBase *>(ATable ? ATable->DataBase() : nullptr))
        db->GetAttachedFiles(ATable, ARecord, files);
    // Attached files may carry the record's identifier in front of their names. For record A1 the
    // file "A1-plan.pdf" gets the short name "plan.pdf", while "plan.pdf" stays as it is. One
    // short name is added per file, so the two lists match by index.
    const QString prefix = ARecord + u'-';
    for (const QString &file : std::as_const(files)) {
        const QString name = QFileInfo(file).fileName();
        shortNames.append(name.startsWith(prefix) ? name.mid(prefix.size()) : name);
    }
    SetFilesToAttach(files, shortNames);
}

// The macros are made at the first request and belong to the parameters: the returned pointer is
// good only as long as this object lives.
TMacros *TTriggerEventParams::AddMacros()
{
    if (!FMacros)
        FMacros = std::make_unique<TMacros>(mtGeneral, mfmAll);
    return FMacros.get();
}

// Adds the source record's macros to the general ones when they are first asked for, so events
// whose handlers need no macros do not pay for the search.
TMacros *TTriggerEventParams::MacrosFilled()
{
    TMacros *macros = AddMacros();
    if (FMacrosFilled || !FSourceTable)
        return macros;
    // Set before the search, so a record that cannot be found, or a fill that throws, is not tried
    // again: later calls return the macros as they are.
    FMacrosFilled = true;
    // Locate moves the table's cursor, which the code that raised the event may still be using;
    // the read lock puts it back.
    TTableReadLock lock(FSourceTable);
    if (FSourceTable->Locate(FSourceRecord))
        FSourceTable->CurrentFillMacros(macros);
    return macros;
}

// ---- construction

TTlmTable::TTlmTable() = default;

TTlmTable::~TTlmTable()
{
    if (!GetIsIndependent())
        LogInfo(TableName() + QStringLiteral(".Destroy"));
    // Takes back the table's own reference, added by Create or CreateIndependent. What is left
    // above zero at the end belongs to users who have not released the table, and that is logged.
    if (HasOption(etoSingleRecordTable) || GetIsIndependent())
        --FRefCount;
    if (!TableTemplateGroupName().isEmpty())
        ForgetTableMacrosFillers(this);
    // The fields go while the table is whole: they still call its operations.
    DestroyFields();
    if (FRefCount > 0)
        LogError(ClassName() + QStringLiteral(".Destroy RefCount ") + QString::number(FRefCount));
}

void TTlmTable::Create()
{
    // The indexes take -1 for "none", since 0 is a real row. They are set before the inherited
    // Create, so that it already finds a table without a current or open record.
    FCurrentRecordIndex = -1;
    FInsertingIndex = -1;
    FEditingIndex = -1;
    FBinaryLoadingIndex = -1;
    FBof = true;
    FEof = true;
    TTlmCustomTable::Create();
    if (!HasOption(etoSingleRecordTable))
        return;
    LockNotifies();
    const qint32 row = DataTable()->AddRecord();
    // The only row is marked as being inserted while its values are set, then closed without Post,
    // so its creation is not written to a transaction.
    FInsertingIndex = row;
    SetCurrentRecordIndex(row);
    SetNewRecordValues();
    FID->SetValue(GetSingleRecordID());
    FInsertingIndex = -1;
    UnlockNotifies(false);
    // The table's own reference keeps the count above zero. The first user therefore raises it
    // from 1 to 2, and IncRefCount does not ask the database to load the table.
    ++FRefCount;
}

void TTlmTable::CreateIndependent(TTlmTableOptions AOptions, TTlmTable *AMarksTable)
{
    TTlmCustomTable::CreateIndependent(AOptions, AMarksTable);
    // An independent table holds a reference to itself, so CheckReferenced lets its cursor methods
    // through without a caller having to take one.
    ++FRefCount;
}

// ---- cursor

TID TTlmTable::Cur()
{
    // An empty identifier stands for "no current record"; BeginUpdate stores it in that sense and
    // EndUpdate reads it back so.
    return FCurrentRecordIndex >= 0 ? FID->Value() : TID();
}

// Moves the cursor without checking the range, so callers pass a valid row or -1. Both end flags
// become true for -1 and false for a row; First and Last set their own flag afterwards, because
// this call has just cleared it.
void TTlmTable::SetCurrentRecordIndex(qint32 AIndex)
{
    FCurrentRecordIndex = AIndex;
    FBof = AIndex < 0;
    FEof = AIndex < 0;
    // Moves under a read lock are not noted as changes, since EndRead returns to the earlier row
    // and listeners have nothing to follow.
    if (FReadLockCount > 0)
        return;
    // Leaving a record whose data changed announces a data change; its row
    // is already among the touched ones.
    if (CollectedChanges().testFlag(etcCurrentRecordData))
        SetCollectedChanges(CollectedChanges() | etcData);
    NoteChanges(etcCurrentIndex);
}

void TTlmTable::First()
{
    CheckReferenced();
    if (DataTable()->RecordCount() > 0) {
        SetCurrentRecordIndex(0);
        FBof = true;
    } else if (FCurrentRecordIndex >= 0) {
        // An empty table drops a leftover cursor, but one that has none already is left alone, so
        // no needless index change is noted.
        SetCurrentRecordIndex(-1);
    }
}

void TTlmTable::Last()
{
    CheckReferenced();
    const qint32 count = DataTable()->RecordCount();
    if (count > 0) {
        SetCurrentRecordIndex(count - 1);
        FEof = true;
    } else if (FCurrentRecordIndex >= 0) {
        SetCurrentRecordIndex(-1);
    }
}

// At the last row the cursor stays and only Eof is set. With three records, Next goes from row 0
// to 1 and 2, and the third call leaves row 2 current with Eof true. In an empty table -1 is not
// below -1, so Eof is set there too.
void TTlmTable::Next()
{
    CheckReferenced();
    if (FCurrentRecordIndex < DataTable()->RecordCount() - 1)
        SetCurrentRecordIndex(FCurrentRecordIndex + 1);
    else
        FEof = true;
}

// The mirror of Next: from row 0, or without a current row, the cursor stays and Bof is set.
void TTlmTable::Prior()
{
    CheckReferenced();
    if (FCurrentRecordIndex > 0)
        SetCurrentRecordIndex(FCurrentRecordIndex - 1);
    else
        FBof = true;
}

qint32 TTlmTable::RecordCount()
{
    CheckReferenced();
    return DataTable()->RecordCount();
}

// ---- reference count

void TTlmTable::LoadIfNeeded()
{
    if (TTlmCustomDataBase *db = DataBase())
        db->TableFirstUse(this);
}

void TTlmTable::IncRefCount()
{
    // The count goes up before the load, so a nested call made while loading sees 2 and does not
    // start a second load. Only the step from 0 to 1 loads.
    ++FRefCount;
    if (GetIsIndependent() || FRefCount != 1)
        return;
    try {
        LoadIfNeeded();
    } catch (...) {
        // A failed load gives the reference back, so the next user starts from zero again and the
        // load is retried.
        --FRefCount;
        throw;
    }
}

void TTlmTable::DecRefCount()
{
    if (FRefCount < 1)
        LogError(ClassName() + QStringLiteral(".DecRefCount RefCount"));
    --FRefCount;
    // With the last user gone the calculated lookup values are dropped; the records themselves are
    // not touched here.
    if (FRefCount == 0)
        FreeLookupCaches();
}

// A caller without a reference is logged and then served: the reference taken here loads the table
// if needed. This method does not release it, so later calls find the count above zero. Loading
// and saving work on the table without a reference and pass straight through.
void TTlmTable::CheckReferenced()
{
    if (FRefCount > 0 || Loading() || Saving())
        return;
    LogError(ClassName() + QStringLiteral(".CheckReferenced RefCount"));
    IncRefCount();
}

// ---- locks

void TTlmTable::BeginRead()
{
    // Checked before anything is locked or counted, so the exception needs no undoing. The limit
    // stops reads that keep calling each other before they exhaust the stack.
    if (FPositionStackCount >= MaxLockDepth) {
        LogInfo(TableName() + QStringLiteral(".TableReadCycleError"));
        throw ETableCycleError(QStringLiteral("Table read cycle error"));
    }
    LockNotifies();
    try {
        // Taking the first reference may load the table, which notes changes of its own. The set
        // collected so far is put back afterwards, so that a mere read does not announce them.
        const TTlmTableChanges collected = CollectedChanges();
        IncRefCount();
        SetCollectedChanges(collected);
    } catch (...) {
        UnlockNotifies();
        throw;
    }
    // Raised only after the reference is held: a failure above leaves the read count and the
    // position stack as they were.
    ++FReadLockCount;
    if (FPositionStack.size() <= FPositionStackCount)
        FPositionStack.append(FCurrentRecordIndex);
    else
        FPositionStack[FPositionStackCount] = FCurrentRecordIndex;
    ++FPositionStackCount;
}

// Undoes BeginRead: takes the row from the stack, then releases the reference and the
// notifications. Only the row was stored, so Bof and Eof are worked out from it anew. An unmatched
// call is logged and changes nothing.
void TTlmTable::EndRead()
{
    if (FReadLockCount <= 0 || FPositionStackCount <= 0) {
        LogError(ClassName() + QStringLiteral(".EndRead ReadLockCount"));
        return;
    }
    qint32 row = FPositionStack[--FPositionStackCount];
    const qint32 count = DataTable()->RecordCount();
    // Rows may have gone since BeginRead. A stored row 5 in a table that now has 3 records becomes
    // row 2, and in an empty table it becomes -1.
    if (row >= count)
        row = count - 1;
    FCurrentRecordIndex = row;
    FBof = row < 0;
    FEof = row < 0;
    --FReadLockCount;
    DecRefCount();
    UnlockNotifies();
}

// Opens a block of changes. Unlike BeginRead it remembers the position by identifier, because rows
// shift when records are deleted inside the block. Each call needs one EndUpdate.
void TTlmTable::BeginUpdate()
{
    if (FReadLockCount > 0)
        LogError(ClassName() + QStringLiteral(".BeginUpdate ReadLockCount"));
    if (FIDStackCount >= MaxLockDepth)
        throw ETableCycleError(QStringLiteral("Table update cycle error"));
    TTlmCustomDataBase *db = DataBase();
    // Whether this level opened a transaction is stored with it, since the loading state may
    // differ by the time EndUpdate runs; asking again there could leave the transaction calls
    // unpaired.
    const bool transaction = db && !Loading();
    if (transaction)
        db->BeginTransaction(TransactionsPriority());
    LockNotifies();
    try {
        IncRefCount();
    } catch (...) {
        UnlockNotifies();
        if (transaction)
            db->EndTransaction();
        throw;
    }
    // Read after the reference is taken, because a first reference may load the table and so move
    // the cursor.
    const TID id = Cur();
    // The two lists run in parallel and do not shrink. FIDStackCount is the real depth, and slots
    // above it are reused by later calls.
    if (FIDStack.size() <= FIDStackCount) {
        FIDStack.append(id);
        FUpdateTransactions.append(transaction);
    } else {
        FIDStack[FIDStackCount] = id;
        FUpdateTransactions[FIDStackCount] = transaction;
    }
    ++FIDStackCount;
}

// Closes the innermost BeginUpdate. The position is restored while notifications are still locked,
// and the transaction ends last, so that changes made by listeners during UnlockNotifies still
// fall into it. The error paths release the same things in the same order. With ARestorePosition
// false the cursor stays where the work left it.
void TTlmTable::EndUpdate(bool ARestorePosition)
{
    if (FReadLockCount > 0)
        LogError(ClassName() + QStringLiteral(".EndUpdate ReadLockCount"));
    if (FIDStackCount <= 0) {
        LogError(ClassName() + QStringLiteral(".EndUpdate UpdateLockCount"));
        return;
    }
    const int level = FIDStackCount - 1;
    const bool transaction = FUpdateTransactions[level];
    TTlmCustomDataBase *db = DataBase();
    try {
        if (ARestorePosition) {
            const TID id = FIDStack[level];
            // There was no current record at BeginUpdate, so the cursor is taken off whatever row
            // the block left it on.
            if (id.isEmpty()) {
                if (FCurrentRecordIndex >= 0)
                    SetCurrentRecordIndex(-1);
            } else {
                Locate(id);
            }
        }
    } catch (...) {
        FIDStackCount = level;
        DecRefCount();
        UnlockNotifies();
        if (transaction && db)
            db->EndTransaction();
        throw;
    }
    FIDStackCount = level;
    FIDStack[level].clear();
    DecRefCount();
    try {
        UnlockNotifies();
    } catch (...) {
        if (transaction && db)
            db->EndTransaction();
        throw;
    }
    if (transaction && db)
        db->EndTransaction();
}

// ---- edit cycle

void TTlmTable::CheckNoOpenRecord(const char *AOperation)
{
    // Called before another record is opened. AOperation goes only into the log; the user sees the
    // localized text with the table name.
    if (FInsertingIndex < 0 && FEditingIndex < 0)
        return;
    LogError(ClassName() + QLatin1Char('.') + QLatin1String(AOperation) +
             QStringLiteral(" RecordStillOpen"));
    throw Exception(FormatLocalizedString(sRecordStillOpen, {TableName()}));
}

void TTlmTable::Append()
{
    // A new identifier is unique by its making.
    const TID id = GenerateUniqueID();
    AppendRecord(id, GetIDHash(id), false);
}

void TTlmTable::AppendWithID(const TID &AID)
{
    // While loading, the files decide (a transaction's addition looks the
    // record up itself).
    AppendRecord(AID, GetIDHash(AID), !Loading());
}

// Returns true when a new record was added and is now open, so the caller has to fill and Post it;
// false means that the existing record is current and not in edit. An empty identifier is not
// searched for and leads to an addition. The hash is computed once for both steps.
bool TTlmTable::LocateOrAppendWithID(const TID &AID)
{
    CheckReferenced();
    const quint32 hash = GetIDHash(AID);
    if (!AID.isEmpty() && LocateHashed(AID, hash, {}))
        return false;
    AppendRecord(AID, hash, !Loading());
    return true;
}

void TTlmTable::AppendRecord(const TID &AID, quint32 AHash, bool ACheckUnique)
{
    // An add or edit still open would be lost: its record would stay in
    // memory without an action, and the workstations would part ways.
    CheckNoOpenRecord("AppendWithID");
    if (FReadLockCount > 0)
        LogError(ClassName() + QStringLiteral(".AppendWithID ReadLockCount"));
    CheckReferenced();
    // Two records with one identifier would part memory from the files: the
    // first would win after a restart, and taking the second back would
    // delete the first.
    if (ACheckUnique && !AID.isEmpty() && FID->IndexOfID(AID, AHash, 0) >= 0) {
        LogError(TableName() + QStringLiteral(".AppendWithID DuplicateID ") + AID);
        throw Exception(FormatLocalizedString(sDuplicateID, {TableName(), AID}));
    }
    // The new row, the cursor move and the starting values are collected under one lock, so
    // listeners do not see the record half filled.
    LockNotifies();
    try {
        BeforeAppend();
        const qint32 row = DataTable()->AddRecord();
        // From here the row is open: Post completes it and Cancel removes it.
        FInsertingIndex = row;
        // Noted only where it adds something: while a table loads, record
        // after record, the table has it already.
        NoteChanges(etcRecordCount | etcState);
        SetCurrentRecordIndex(row);
        SetNewRecordValues();
        FID->SetValue(AID, AHash);
        // Noted after the identifier is in place, so that the journal can find the new record by
        // it.
        if (TTlmChangeJournal *journal = ChangeJournalOf(this))
            journal->RecordAppending(this, AID);
    } catch (...) {
        UnlockNotifies();
        throw;
    }
    UnlockNotifies();
}

void TTlmTable::Edit()
{
    // Editing the record already open continues that edit; another open
    // record would be lost.
    if (FCurrentRecordIndex >= 0 &&
        (FEditingIndex == FCurrentRecordIndex || FInsertingIndex == FCurrentRecordIndex))
        return;
    CheckNoOpenRecord("Edit");
    if (FReadLockCount > 0)
        LogError(ClassName() + QStringLiteral(".Edit ReadLockCount"));
    if (FCurrentRecordIndex < 0)
        LogError(ClassName() + QStringLiteral(".Edit RecordIndex"));
    CheckReferenced();
    LockNotifies();
    try {
        // The old values are saved before the edit is marked open; if that fails, the table has no
        // open record and the exception passes on.
        BeforeEdit();
        FEditingIndex = FCurrentRecordIndex;
        NoteChanges(etcState);
        SavePrevMarks();
    } catch (...) {
        UnlockNotifies();
        throw;
    }
    UnlockNotifies();
}

// Closes an open add or edit and hands it on for writing. BeforePost may still change fields, so
// it runs while the record is open, and an exception there leaves it open.
void TTlmTable::Post()
{
    if (FCurrentRecordIndex < 0)
        LogError(ClassName() + QStringLiteral(".Post RecordIndex"));
    LockNotifies();
    try {
        BeforePost(FInsertingIndex, FEditingIndex);
        // The indexes are copied and reset before AfterPost, which therefore finds no open record
        // and learns from its arguments what was posted. If writing fails, the record stays
        // closed.
        const qint32 inserting = FInsertingIndex;
        const qint32 editing = FEditingIndex;
        FInsertingIndex = -1;
        FEditingIndex = -1;
        NoteChanges(etcState);
        AfterPost(inserting, editing);
    } catch (...) {
        UnlockNotifies();
        throw;
    }
    UnlockNotifies();
}

void TTlmTable::RemoveRow(qint32 ARow)
{
    const qint32 count = DataTable()->RecordCount();
    // The cursor goes to the row before the removed one, or stays at 0 when the first of several
    // goes. Removing row 2 of 4 gives 1, row 0 of 4 gives 0, and the only row gives -1.
    const qint32 current = ARow > 0 || count == 1 ? ARow - 1 : ARow;
    // The index entry has to go while the row still holds its identifier; after DeleteRecord the
    // same number may mean another record.
    FID->RemoveFromIndexes(ARow);
    DataTable()->DeleteRecord(ARow);
    NoteRowRemoved();
    for (int i = 0; i < DataFieldCount(); ++i)
        if (DataFields(i)->HasUnreadableValues())
            DataFields(i)->RowRemoved(ARow);
    const qint32 left = DataTable()->RecordCount();
    SetCurrentRecordIndex(current < left ? current : left - 1);
}

// Takes back an open add by removing its row, or an open edit by restoring the saved values. The
// values go into the current record, so the cursor must still stand on the edited one. With
// nothing open, no data changes.
void TTlmTable::Cancel()
{
    LockNotifies();
    try {
        if (FInsertingIndex >= 0) {
            const qint32 row = FInsertingIndex;
            FInsertingIndex = -1;
            RemoveRow(row);
            NotifyChanges(etcRecordCount | etcState);
        }
        if (FEditingIndex >= 0) {
            // The identifier stays whatever happens: a record without it
            // would break the identifier index.
            for (int i = 1; i < DataFieldCount(); ++i) {
                TTlmField *field = DataFields(i);
                if (field->SavedValue()) {
                    // Copied first, because ClearSavedValue discards the value that the field
                    // refers to.
                    const TVariant saved = *field->SavedValue();
                    field->ClearSavedValue();
                    field->SetAsVariant(saved);
                } else {
                    // When BeforeEdit keeps values it saves only those that are not null, so a
                    // field without a saved value was empty before the edit.
                    field->Clear();
                }
            }
            FEditingIndex = -1;
            NotifyChanges(etcState);
        }
    } catch (...) {
        UnlockNotifies();
        throw;
    }
    UnlockNotifies();
}

// Removes the current record, open or not. BeforeDelete runs while the row exists and stores what
// AfterDelete needs to write the deletion once the row has gone.
void TTlmTable::Delete()
{
    if (FReadLockCount > 0)
        LogError(ClassName() + QStringLiteral(".Delete ReadLockCount"));
    if (FCurrentRecordIndex < 0) {
        LogError(ClassName() + QStringLiteral(".Delete CurrentRecordIndex"));
        return;
    }
    // An add or edit open on another record would be lost.
    if ((FInsertingIndex >= 0 && FInsertingIndex != FCurrentRecordIndex) ||
        (FEditingIndex >= 0 && FEditingIndex != FCurrentRecordIndex))
        CheckNoOpenRecord("Delete");
    CheckReferenced();
    LockNotifies();
    try {
        const qint32 row = FCurrentRecordIndex;
        // A record added and never posted was never written anywhere.
        FDeletingUnposted = FInsertingIndex == row;
        BeforeDelete();
        // The check above has ruled out a record open elsewhere, so an index set here belongs to
        // the row being deleted.
        if (FInsertingIndex >= 0) {
            FInsertingIndex = -1;
            NotifyChanges(etcState);
        }
        if (FEditingIndex >= 0) {
            FEditingIndex = -1;
            NotifyChanges(etcState);
        }
        RemoveRow(row);
        NotifyChanges(etcRecordCount);
        AfterDelete();
    } catch (...) {
        FDeletingUnposted = false;
        UnlockNotifies();
        throw;
    }
    FDeletingUnposted = false;
    UnlockNotifies();
}

// One transaction spans the record and the records that refer to it, at all depths of the
// recursion, so the deletions are written together.
void TTlmTable::DeleteWithSubRecords(TTlmTableForEachOptions AOptions)
{
    TOptionalWaitCursor wait(AOptions);
    TTlmCustomDataBase *db = DataBase();
    if (db)
        db->BeginTransaction(TransactionsPriority());
    try {
        DeleteCurrentWithSubRecords(AOptions);
    } catch (...) {
        if (db)
            db->EndTransaction();
        throw;
    }
    if (db)
        db->EndTransaction();
}

void TTlmTable::DeleteCurrentWithSubRecords(TTlmTableForEachOptions AOptions)
{
    // Taken before Delete, which moves the cursor to a neighbouring record; the sub-records are
    // searched by this identifier.
    const TID id = Cur();
    if (!GetIsIndependent())
        LogInfo(TableName() + QStringLiteral(".Delete ") + id);
    Delete();
    if (SubTableCount() == 0)
        return;
    LogInfo(TableName() + QStringLiteral(".DeleteSubRecords"));
    for (int i = 0; i < SubTableCount(); ++i) {
        TTlmRefField *owner = SubTables(i);
        auto *table = static_cast<TTlmTable *>(owner->Table());
        // The user action log shows the deletion of the main record only; those of the sub-records
        // are muted while their transaction entries are still written.
        table->LockLogging();
        table->BeginUpdate();
        try {
            // The search starts afresh after each deletion, as the rows have shifted, and ends
            // when no record refers to the identifier. A record is deleted before its own
            // sub-records are searched, so records that refer to each other do not cause endless
            // recursion.
            while (table->Locate1(owner, TVariant(id)))
                table->DeleteWithSubRecords(AOptions);
        } catch (...) {
            table->EndUpdate();
            table->UnlockLogging();
            throw;
        }
        table->EndUpdate();
        table->UnlockLogging();
    }
}

void TTlmTable::DeleteRecords(const TIDs &AIDs, TTlmTableForEachOptions AOptions)
{
    if (AIDs.isEmpty())
        return;
    TOptionalWaitCursor wait(AOptions);
    BeginUpdate();
    try {
        for (int i = 0; i < AIDs.size(); ++i) {
            // Repeated until the identifier is no longer found, which also covers several records
            // sharing it. An identifier that is missing or listed twice is simply passed over.
            while (Locate(AIDs[i]))
                DeleteWithSubRecords(AOptions);
            // The handler is asked after items 0, 4, 8 and so on. A refusal stops the loop, and
            // the records deleted by then stay deleted.
            if (AOptions.testFlag(feoProgressPing) && i % 4 == 0 && !ProgressPing())
                break;
        }
    } catch (...) {
        EndUpdate(false);
        throw;
    }
    EndUpdate(false);
}

void TTlmTable::Clear()
{
    TOptionalWaitCursor wait(true);
    // A load clears without decoding anything: the values never read are
    // dropped first, so that not even the current record's identifier is
    // read, and a block that cannot be decoded never keeps a table from
    // loading again. Outside a load every deletion is written with its
    // identifier: the identifiers are decoded before the other values are
    // dropped (an undecodable block raises before anything changes).
    if (Loading()) {
        for (int i = 0; i < DataFieldCount(); ++i)
            DataFields(i)->ClearDeferredData();
    } else {
        FID->BeforeAllValuesAccess();
    }
    // Tells BeforeDelete not to fetch the deferred values of each row, which are dropped below.
    ++FClearing;
    const bool allowIndexes = FID->AllowIndexes();
    try {
        BeginUpdate();
        try {
            // The indexes are emptied at once and switched off, instead of being updated for each
            // deleted row. Both exits switch them back to their former state before EndUpdate, so
            // listeners find them allowed again.
            FID->ClearIndexes();
            FID->SetAllowIndexes(false);
            for (int i = 0; i < DataFieldCount(); ++i)
                DataFields(i)->ClearDeferredData();
            // Deletion runs from the end, so no rows have to move up. With three records rows 2, 1
            // and 0 go in turn; the last removal sets the cursor to -1, which makes Bof true and
            // ends the loop.
            Last();
            while (!Bof())
                Delete();
        } catch (...) {
            FID->SetAllowIndexes(allowIndexes);
            EndUpdate(false);
            throw;
        }
        FID->SetAllowIndexes(allowIndexes);
        EndUpdate(false);
    } catch (...) {
        --FClearing;
        throw;
    }
    --FClearing;
    if (FCurrentRecordIndex >= DataTable()->RecordCount())
        SetCurrentRecordIndex(DataTable()->RecordCount() - 1);
}

// ---- hooks of the cycle

// The journal of an atomic save that notes this table's changes (none while
// the table loads, which is also how a journal takes changes back).
TTlmChangeJournal *TTlmTable::ChangeJournalOf(TTlmTable *ATable)
{
    TTlmCustomDataBase *db = ATable->DataBase();
    return db && !ATable->Loading() ? db->ChangeJournal() : nullptr;
}

void TTlmTable::BeforeAppend()
{
    ResetModifiedFlags();
}

void TTlmTable::BeforeEdit()
{
    // The journal is told first, while the record still has its values and flags from before the
    // edit.
    if (TTlmChangeJournal *journal = ChangeJournalOf(this))
        journal->RecordEditing(this);
    ResetModifiedFlags();
    const bool keep = !NoCancelOnEdit() && !HasOption(etoNoCancel);
    // Applying files edits record after record without keeping anything.
    if (!keep && !FSavedValuesKept)
        return;
    // Set before the loop, so that if it breaks off half way the next edit knows that some fields
    // may hold saved values. When nothing is to be kept, the loop runs once more to clear the old
    // ones, and later edits return above.
    FSavedValuesKept = true;
    for (int i = 0; i < DataFieldCount(); ++i) {
        TTlmField *field = DataFields(i);
        if (keep && !field->IsNull())
            field->SetSavedValue(field->AsVariant());
        else
            field->ClearSavedValue();
    }
    FSavedValuesKept = keep;
}

void TTlmTable::SavePrevMarks()
{
    if (Loading() || Duplicating() || Importing() || !FPrevMarks || !FMarks)
        return;
    // AfterPost compares the marks with this copy to see whether the edit changed them.
    FPrevMarks->SetValue(FMarks->Value());
}

void TTlmTable::SetNewRecordValues()
{
    if (Loading() || Importing())
        return;
    // The clock is read only when some field takes the moment.
    TDateTime local = 0, gmt = 0;
    for (int i = 0; i < DataFieldCount(); ++i)
        if (DataFields(i)->Options().Contains(foFillNewByNow) || DataFields(i) == FMarks) {
            // Read once for the whole record, so that all its fields get the same moment, in local
            // time and in GMT.
            local = LocalDateTimeNow();
            gmt = TDateTimeObject::LocalToGMT(local);
            break;
        }
    for (int i = 0; i < DataFieldCount(); ++i) {
        TTlmField *field = DataFields(i);
        // A duplicate keeps the values copied from its source; only fields marked foNoDuplicate
        // get a fresh starting value.
        if ((Duplicating() && !field->Options().Contains(foNoDuplicate)) ||
            !MayHaveNewRecordFieldValue(field))
            continue;
        TVariant value;
        if (GetNewRecordFieldValue(field, gmt, local, value) && !value.IsNull())
            field->SetAsVariant(value);
    }
}

void TTlmTable::BeforePost(qint32 AInsertingIndex, qint32 AEditingIndex)
{
    if (MarksTable() && !Loading())
        CheckCurrentAutomaticMarks();
    // Only a user's edit is recorded among the editors: additions, loading, copying and importing
    // are not, nor are edits made while the list is locked.
    if (AEditingIndex < 0 || AInsertingIndex >= 0 || !FEditors || Loading() || Duplicating() ||
        Importing() || FEditorsLockCount > 0)
        return;
    ITlmUserSession *session = TableUserSession();
    if (!session || session->GodMode())
        return;
    const TID employee = session->UserEmployee();
    if (employee.isEmpty())
        return;
    TIDs editors = FEditors->IDs()->Value();
    // Only the last entry is compared, so the list keeps the order of work. After A, B another
    // edit by B adds nothing, while one by A gives A, B, A.
    if (!editors.isEmpty() && editors.last() == employee)
        return;
    editors.append(employee);
    FEditors->IDs()->SetValue(editors);
}

bool TTlmTable::LoggingOn() const
{
    TTlmCustomDataBase *db = DataBase();
    return LogChanges() && FLoggingLockCount == 0 && db && db->LoggingLockCount() == 0;
}

void TTlmTable::AfterPost(qint32 AInsertingIndex, qint32 AEditingIndex)
{
    // The marks are compared as sets, so a mere change of their order does not count.
    if (AEditingIndex >= 0 && !Loading() && !Duplicating() && !Importing() && FPrevMarks &&
        FMarks && !SameIDSets(FMarks->Value(), FPrevMarks->Value()))
        CurrentMarksChanged();
    TTlmCustomDataBase *db = DataBase();
    if (!db || Loading())
        return;
    db->BeginTransaction(TransactionsPriority());
    try {
        WriteAddOrEdit(AInsertingIndex, AEditingIndex);
    } catch (...) {
        db->EndTransaction();
        throw;
    }
    db->EndTransaction();
}

// Writes the posted record as an Add or Edit action and builds the text for the user action log in
// the same pass over the fields. It needs the transaction opened by AfterPost and the record still
// current.
void TTlmTable::WriteAddOrEdit(qint32 AInsertingIndex, qint32 AEditingIndex)
{
    TTlmCustomDataBase *db = DataBase();
    TTlmTransaction *transaction = db->Transaction();
    const bool added = AInsertingIndex >= 0;
    if (!added && AEditingIndex < 0) {
        LogError(TableName() + QStringLiteral(".AfterPostNoIndex"));
        return;
    }
    if (!transaction) {
        LogError(TableName() + QStringLiteral(".AfterPost Transaction"));
        return;
    }
    const TID id = Cur();
    // Straight into the transaction's text while it has no knots; otherwise
    // into a knot of the document.
    std::optional<TTransactionActionText> text;
    TKnot *action = nullptr;
    std::optional<TKnotParamWriter> knotParams;
    if (transaction->WritesText()) {
        text.emplace(*transaction, TableName(), added ? QStringLiteral("Add") : QStringLiteral("Edit"),
                     id);
    } else {
        action = added ? transaction->WriteActionAdd(TableName(), id)
                       : transaction->WriteActionEdit(TableName(), id);
        knotParams.emplace(*action);
    }
    // Both ways of writing share this interface, so the loop below does not depend on which one
    // was chosen.
    TParamWriter &params = text ? text->Params() : static_cast<TParamWriter &>(*knotParams);
    // The change texts are built only when someone reads them; the action
    // itself is logged either way.
    const bool logging = LoggingOn() && db->UserActionDetailsWanted();
    QString details = logging ? CurrentDisplayName() : QString();
    bool changed = false;
    QString oldText, newText;
    for (int i = 1; i < DataFieldCount(); ++i) {
        TTlmField *field = DataFields(i);
        if (field->Options().Contains(foNoStore))
            continue;
        if (added) {
            // An empty field is left out of an addition unless it is required; a required one is
            // written even when null.
            if (!field->Required() && field->IsNull())
                continue;
            field->WriteValue(params);
            if (!logging || !field->Active() || field->IsNull() || field == DisplayNameField())
                continue;
            // The creation date and time are stored but not listed in the log details. The same
            // goes for a boolean that is false, as it says nothing about a new record.
            if (FCreateDateTime &&
                (field == FCreateDateTime->Date() || field == FCreateDateTime->Time()))
                continue;
            if (auto *boolean = dynamic_cast<TTlmBooleanField *>(field);
                boolean && !boolean->Value())
                continue;
            if (GetFieldChangeTexts(field, TVariant(), field->AsVariant(), oldText, newText))
                details += newText.isEmpty() ? QString(QStringLiteral(", ") + field->Caption())
                                             : QString(QStringLiteral(", ") + field->Caption() +
                                                       QStringLiteral(": ") + newText);
            continue;
        }
        if (!field->Modified())
            continue;
        const std::optional<TVariant> &saved = field->SavedValue();
        // A difference needs two values: if the field was or has become null, or no old value was
        // kept, the whole new value is written.
        if (field->Options().Contains(foTransactionDifference) && !field->IsNull() && saved &&
            !saved->IsNull())
            field->WriteValueDifference(params, *saved);
        else
            field->WriteValue(params);
        changed = true;
        if (!logging || !field->Active())
            continue;
        if (!GetFieldChangeTexts(field, saved ? *saved : TVariant(), field->AsVariant(), oldText,
                                 newText))
            continue;
        // A count changed from 5 to 7 is listed with its caption, then 7 and the old 5 in
        // brackets. Without an old text only the new one follows the caption, and without either
        // the caption stands alone.
        if (oldText.isEmpty() && newText.isEmpty())
            details += QStringLiteral(", ") + field->Caption();
        else if (!oldText.isEmpty())
            details += QStringLiteral(", ") + field->Caption() + QStringLiteral(": ") + newText +
                       QStringLiteral(" (было ") + oldText + QLatin1Char(')');
        else
            details += QStringLiteral(", ") + field->Caption() + QStringLiteral(": ") + newText;
    }
    // An addition goes on even if no field was written, because the record itself is new.
    if (!added && !changed) {
        // An edit that changed nothing leaves no trace.
        delete action;
        return;
    }
    if (text)
        text->Commit();
    transaction->AddTableCharNameUsed(CharName());
    if (LoggingOn()) {
        // Each field text starts with a separator meant to follow the display name. Without a name
        // the details would begin with it: ", Count: 5" becomes "Count: 5".
        if (details.startsWith(QStringLiteral(", ")))
            details.remove(0, 2);
        LogUserAction(added ? TlmActionAdded : TlmActionEdited, id, details);
    }
}

void TTlmTable::BeforeDelete()
{
    const qint32 row = FCurrentRecordIndex;
    // Values not yet decoded are fetched while the row number is still valid, so the journal can
    // note the full record. Clear skips this, as it has dropped them.
    if (FClearing == 0)
        for (int i = 0; i < DataFieldCount(); ++i)
            DataFields(i)->LoadDeferredValues(row);
    if (TTlmChangeJournal *journal = ChangeJournalOf(this))
        journal->RecordDeleting(this);
    if (Loading())
        return;
    FSavedDeletingID = Cur();
    FSavedDeletingDisplayName = LoggingOn() ? CurrentDisplayName() : QString();
}

void TTlmTable::AfterDelete()
{
    TTlmCustomDataBase *db = DataBase();
    if (!db || Loading() || FDeletingUnposted)
        return;
    db->BeginTransaction(TransactionsPriority());
    try {
        // The row has gone by now and the cursor is on another record, so the identifier and name
        // saved by BeforeDelete are used, not Cur.
        if (TTlmTransaction *transaction = db->Transaction()) {
            transaction->WriteDelete(TableName(), FSavedDeletingID);
            transaction->AddTableCharNameUsed(CharName());
        }
        if (LoggingOn())
            LogUserAction(TlmActionDeleted, FSavedDeletingID, FSavedDeletingDisplayName);
    } catch (...) {
        db->EndTransaction();
        throw;
    }
    db->EndTransaction();
}

void TTlmTable::FreeLookupCaches()
{
    for (int i = 0; i < LookupFieldCount(); ++i)
        LookupFields(i)->ResetAllValuesCalculated();
}

// Makes the lookup fields that read from this table calculate their values again.
void TTlmTable::DataChanged()
{
    if (FReadLockCount > 0)
        LogError(ClassName() + QStringLiteral(".DataChanged ReadLockCount"));
    // Resetting a field may lead back here; the flag ends such a circle at the second entry.
    if (FReferencedByLookupFieldsRefreshing)
        return;
    FReferencedByLookupFieldsRefreshing = true;
    const TTlmFieldDynArray readers = ReferencedByLookupFields();
    for (TTlmField *field : readers) {
        TTlmFieldLookup *lookup = field->Lookup();
        // A lookup in the middle of its calculation is left alone, as is a field whose table is
        // just taking references; resetting it then would disturb work under way.
        if (!field->Active() || !lookup || lookup->Calculating() ||
            field->Table()->RefToIncrementing() > 0)
            continue;
        field->ResetAllValuesCalculated();
    }
    FReferencedByLookupFieldsRefreshing = false;
}

// ---- action log

void TTlmTable::UnlockLogging(int AAction, const TID &AChangedRecord, const QString &ADetails)
{
    // The lock is released first, because LogUserAction stays silent while one is held. In nested
    // locks only the outermost release writes its entry.
    --FLoggingLockCount;
    LogUserAction(AAction, AChangedRecord, ADetails);
}

void TTlmTable::LogUserAction(int AAction, const TID &AChangedRecord, const QString &ADetails)
{
    TTlmCustomDataBase *db = DataBase();
    if (db && LogChanges() && FLoggingLockCount == 0)
        db->LogUserAction(AAction, this, AChangedRecord, ADetails);
}

// ---- trigger events

void TTlmTable::SetTriggerProcessor(TTriggerProcessor AProcessor)
{
    TriggerProcessor() = std::move(AProcessor);
}

// The search moves the cursor, hence the read lock. If the record is not found, no event is
// raised.
void TTlmTable::CallTriggerFor(const TID &ARecord, int AEvent, const TTriggerFillProc &AFill,
                               TTriggerEventProcessKind AKind)
{
    TTableReadLock lock(this);
    if (Locate(ARecord))
        CallTriggerForCurrent(AEvent, AKind, AFill);
}

void TTlmTable::CallTriggerForCurrent(int AEvent, TTriggerEventProcessKind AKind,
                                      const TTriggerFillProc &AFill)
{
    TTriggerEventParams params;
    CurrentFillTriggerParams(params);
    // The caller's additions come after the standard source data, so they can add to it or replace
    // it.
    if (AFill)
        AFill(params);
    // The parameters live only for this call; a processor that works later must copy what it
    // needs.
    if (const TTriggerProcessor &processor = TriggerProcessor())
        processor(AEvent, params, AKind);
}

void TTlmTable::CurrentFillTriggerParams(TTriggerEventParams &AParams)
{
    AParams.SetSource(this, Cur());
}

// ---- progress

bool TTlmTable::ProgressPing()
{
    const std::function<bool()> &handler = ProgressPingHandler();
    // Without a handler the answer is true, meaning that the work goes on; only a handler can ask
    // to stop by returning false.
    return !handler || handler();
}

void TTlmTable::SetProgressPingHandler(std::function<bool()> AHandler)
{
    ProgressPingHandler() = std::move(AHandler);
}

// Duplicating a record with its sub-records, uniting two records, and copying
// all records of one table into another.
#include "base/values/cuLocalization.h"
#include "base/process/cuLog.h"
#include "base/process/cuSystemUtils.h"
#include "base/files/cuAtomicFile.h"
#include "engine/storage/unTlmAtomicSave.h"
#include "engine/storage/unTlmCustomDataBase.h"
#include "engine/storage/unTlmDataBase.h"
#include "engine/fields/unTlmPricesField.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/tables/unTlmTable.h"
#include "engine/tables/unTlmTableLocks.h"
#include "engine/storage/unTlmTableStorage.h"
#include "engine/tables/unTlmArchive.h"
#include "engine/tables/unTlmReferenceMove.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <utility>

namespace
{

constexpr int kActionAdded = 2;

// The bookkeeping of one duplication: the n-th created record is the copy of
// the n-th source record.
struct TRecordsDuplicateInfo {
    // The distinct tables that received at least one copy; RepointCopies walks these and no
    // others.
    QList<TTlmTable *> Tables;
    TIDs SourceRecords;
    TIDs CreatedRecords;
};

// Copies the current record of ATable and, recursively, its sub-records.
// A record already copied, or a copy, is not copied again, so owner
// references that run in a circle end.
void DuplicateCurrentAndSubRecordsBegin(TTlmTable *ATable, TRecordsDuplicateInfo &AInfo)
{
    const TID source = ATable->Cur();
    if (source.isEmpty() || ContainsID(AInfo.SourceRecords, source))
        return;
    // The values are captured before Append, because Append makes the new record the current one.
    // DuplicateFieldValue gets each value first, and what it leaves there goes back into the
    // snapshot, so that is what the copy receives.
    TRowData snapshot;
    snapshot.CopyFrom(ATable);
    for (int i = 0; i < ATable->DataFieldCount(); ++i) {
        TTlmField *field = ATable->DataFields(i);
        if (field->Options().Contains(foNoDuplicate))
            continue;
        TVariant value = snapshot.GetValue(field);
        ATable->DuplicateFieldValue(field, value);
        snapshot.SetValue(field, value);
    }
    ATable->Append();
    for (int i = 0; i < ATable->DataFieldCount(); ++i) {
        TTlmField *field = ATable->DataFields(i);
        // Fields marked foNoDuplicate keep what Append gave them. Prices fields are not copied
        // here either, although their value went through DuplicateFieldValue above.
        if (!field->Options().Contains(foNoDuplicate) && !dynamic_cast<TTlmPricesField *>(field))
            field->Copy(snapshot);
    }
    ATable->Post();
    if (!AInfo.Tables.contains(ATable))
        AInfo.Tables.append(ATable);
    // Both lists grow together, which keeps their indexes paired. This must come before the
    // sub-records are visited: a circle that leads back to this source then finds it listed and
    // stops.
    AInfo.SourceRecords.append(source);
    AInfo.CreatedRecords.append(ATable->Cur());

    for (int i = 0; i < ATable->SubTableCount(); ++i) {
        // A sub-table is reached through its owner field, the reference in the sub-record that
        // names its owner.
        TTlmRefField *owner = ATable->SubTables(i);
        if (owner->Options().Contains(foLinkToOwnerTableNoCopy))
            continue;
        auto *sub = static_cast<TTlmTable *>(owner->Table());
        TTableUpdateLock lock(sub, true);
        // The ids are collected first and copied afterwards, because copying appends to the very
        // table being walked and moves its current record.
        TIDs records;
        sub->ForEachRead(
            [&] {
                // Copies made so far still point at their source owners.
                if (owner->Value() == source && !ContainsID(AInfo.CreatedRecords, sub->Cur()))
                    records.append(sub->Cur());
            },
            feoNoSetWaitCursor);
        for (const TID &record : std::as_const(records))
            if (sub->Locate(record))
                DuplicateCurrentAndSubRecordsBegin(sub, AInfo);
    }
}

// Points the single references of the copies at the copies.
void RepointCopies(const TRecordsDuplicateInfo &AInfo)
{
    // The created ids of all tables share one list, so each table tries every id and skips those
    // it cannot locate. With sources [A, a1] and copies [B, b1], the owner of b1 is still A; A is
    // at index 0, so the owner becomes B. References to records outside the duplication are not
    // found and stay as they are.
    for (TTlmTable *table : AInfo.Tables) {
        TTableUpdateLock lock(table, true);
        for (const TID &created : AInfo.CreatedRecords) {
            if (!table->Locate(created))
                continue;
            table->BeginDuplicating();
            try {
                table->Edit();
                for (int i = 0; i < table->DataFieldCount(); ++i) {
                    auto *ref = dynamic_cast<TTlmRefField *>(table->DataFields(i));
                    if (!ref || ref->Options().Contains(foNoDuplicate) || ref->IsNull())
                        continue;
                    const int at = AInfo.SourceRecords.indexOf(ref->Value());
                    if (at >= 0)
                        ref->SetValue(AInfo.CreatedRecords[at]);
                }
                table->Post();
            } catch (...) {
                // The open edit is cancelled while duplicating mode is still on, then the mode is
                // ended before the error goes on, so Begin and End stay balanced.
                if (table->IsEditing())
                    table->Cancel();
                table->EndDuplicating();
                throw;
            }
            table->EndDuplicating();
        }
    }
}

} // namespace

// Works in two passes: every record is copied first and references are redirected afterwards,
// since a reference may point at a record whose copy does not exist yet. Returns the id of the top
// record's copy; with no current record nothing is copied and Cur() is returned.
TID TTlmTable::DuplicateCurrentAndSubRecords()
{
    TRecordsDuplicateInfo info;
    TWaitCursor wait;
    LockLogging();
    BeginUpdate();
    BeginDuplicating();
    // Read now, because the copy becomes the current record later and the log text must name the
    // source.
    const QString sourceName = CurrentDisplayName();
    TID result;
    // Runs on success and on failure, so each of the three calls above gets its counterpart. Cur()
    // is read here, after the copy has been located, so on success the log entry refers to the
    // copy.
    const auto finish = [&] {
        EndDuplicating();
        EndUpdate(false);
        UnlockLogging(kActionAdded, Cur(),
                      QStringLiteral("Создание копии на основе ") + sourceName);
    };
    try {
        DuplicateCurrentAndSubRecordsBegin(this, info);
        RepointCopies(info);
        // The first created id belongs to the top record, as a copy is listed before its
        // sub-records are visited.
        if (!info.CreatedRecords.isEmpty())
            Locate(info.CreatedRecords.first());
        result = Cur();
    } catch (...) {
        if (IsEditing() || IsInserting())
            Cancel();
        finish();
        throw;
    }
    finish();
    return result;
}

// ---------------------------------------------------------------- uniting

namespace
{

constexpr TLocalizedString sUniteWithItself{u"A record cannot be united with itself",
                                            u"Нельзя объединить запись саму с собой"};

// The free name for AName in AFolder: " 1", " 2", … before the extension
// while the name is taken.
QString FreeFileName(const QString &AFolder, const QString &AName)
{
    // AFolder must end with a separator, since the name is simply appended to it. If "7-plan.pdf"
    // is taken, "7-plan 1.pdf" is tried, then "7-plan 2.pdf". Only the last extension counts:
    // "a.tar.gz" gives "a.tar 1.gz".
    QString name = AName;
    const QFileInfo info(AName);
    const QString suffix = info.suffix();
    const QString base = suffix.isEmpty() ? AName : AName.left(AName.size() - suffix.size() - 1);
    for (int n = 1; QFileInfo::exists(AFolder + name); ++n)
        name = base + u' ' + QString::number(n) + (suffix.isEmpty() ? QString() : u'.' + suffix);
    return name;
}

} // namespace

void MoveReferences(TTlmTable *ATable, TTlmTable *ATo, const TID &ASource, const TID &ATarget,
                    bool AAllowArchiveLoad)
{
    QList<TTlmCustomRefField *> links;
    for (int i = 0; i < ATable->DataFieldCount(); ++i)
        if (auto *ref = dynamic_cast<TTlmCustomRefField *>(ATable->DataFields(i)))
            if (ref->RefTo() == ATo)
                links.append(ref);
    // Leaving here spares a table without links to ATo both the archive load and the walk.
    if (links.isEmpty())
        return;
    if (AAllowArchiveLoad && ArchivedRecordsLeftOut(ATable))
        NeedArchivesLoaded(ATable);
    ATable->ForEach(
        [&] {
            // The record is opened at its first matching field and posted once after the last, so
            // several links in one record make one change and untouched records are never edited.
            bool editing = false;
            for (TTlmCustomRefField *ref : std::as_const(links)) {
                if (!ref->HasID(ASource))
                    continue;
                if (!editing) {
                    ATable->Edit();
                    editing = true;
                }
                if (auto *single = dynamic_cast<TTlmRefField *>(ref)) {
                    single->SetValue(ATarget);
                } else if (auto *multi = dynamic_cast<TTlmRefsField *>(ref)) {
                    // The target must not appear twice. Replacing 5 by 9 in [3, 5, 9] gives [3,
                    // 9], while replacing 5 by 7 gives [3, 7, 9] with the order kept.
                    TIDs ids = multi->Value();
                    const qsizetype at = ids.indexOf(ASource);
                    if (ids.contains(ATarget))
                        ids.removeAt(at);
                    else
                        ids[at] = ATarget;
                    multi->SetValue(ids);
                }
            }
            if (editing)
                ATable->Post();
        },
        feoNoSetWaitCursor);
}

void MoveReferencesInDataBase(TTlmTable *ATo, const TID &ASource, const TID &ATarget,
                              const QList<TTlmTable *> &ASkip, bool AAllowArchiveLoad,
                              QList<TTlmTable *> &AUsed)
{
    TTlmCustomDataBase *db = ATo->DataBase();
    // Without a database the only table that can be searched is ATo itself.
    if (!db) {
        if (!ASkip.contains(ATo))
            MoveReferences(ATo, ATo, ASource, ATarget, AAllowArchiveLoad);
        return;
    }
    for (int i = 0; i < db->TableCount(); ++i) {
        TTlmTable *table = db->Tables(i);
        if (ASkip.contains(table))
            continue;
        // A use count is taken on an unused table before its records are searched. AUsed is filled
        // as the loop runs, so the caller can release the right tables even if a later one throws;
        // it owes one DecRefCount for each entry.
        if (table->RefCount() == 0 && table != ATo) {
            table->IncRefCount();
            AUsed.append(table);
        }
        MoveReferences(table, ATo, ASource, ATarget, AAllowArchiveLoad);
    }
}

// Merges ASource into ATarget: references are moved, notes joined, the source deleted and its
// files renamed, in that order. The target survives under its own id.
void TTlmTable::UniteRecords(const TID &ASource, const TID &ATarget, bool AAllowArchiveLoad)
{
    LogInfo(TableName() + QStringLiteral(".UniteRecords"));
    if (ASource == ATarget)
        throw Exception(LoadLocalizedString(sUniteWithItself));
    TTlmCustomDataBase *db = DataBase();
    {
        // Both must exist before anything changes.
        TTableReadLock lock(this);
        Locate(ATarget, etloRaiseException);
        Locate(ASource, etloRaiseException);
    }
    // Tables nobody uses still hold their references on disk: they stay in
    // use until the unite has ended, also while a failure takes it back.
    QList<TTlmTable *> used;
    auto release = [&used] {
        for (TTlmTable *table : std::as_const(used))
            table->DecRefCount();
        used.clear();
    };
    // The attached files renamed so far (new name, old name), put back when
    // a later step fails.
    QList<std::pair<QString, QString>> renamed;
    // Stays empty without a database, which makes unite skip the file step.
    const QString folder = db ? db->AttachedFilesPath(this) : QString();
    auto unite = [&] {
        TTableUpdateLock lock(this, true);
        Locate(ASource, etloRaiseException);
        // Taken while the source is current; the walk over the references may visit this table too
        // and move off the record.
        const QString sourceNotes = Notes() ? Notes()->Value() : QString();

        // References (the source's sub-records among them) first.
        MoveReferencesInDataBase(this, ASource, ATarget, {}, AAllowArchiveLoad, used);

        Locate(ATarget, etloRaiseException);
        if (Notes() && !sourceNotes.isEmpty()) {
            Edit();
            const QString notes = Notes()->Value();
            // The target's notes come first, the source's follow on a new line; empty target notes
            // add no blank line.
            Notes()->SetValue(notes.isEmpty() ? sourceNotes
                                              : notes + QStringLiteral("\r\n") + sourceNotes);
            Post();
        }
        // The source alone, last of the records.
        Locate(ASource, etloRaiseException);
        Delete();

        // The attached files follow the record; one that cannot be renamed
        // fails the unite.
        if (folder.isEmpty())
            return;
        // The dash belongs to the prefix, so source 12 does not pick up "123-plan.pdf". Uniting 12
        // into 40 turns "12-plan.pdf" into "40-plan.pdf", or "40-plan 1.pdf" when that name is
        // taken.
        const QString prefix = ASource + u'-';
        for (const QString &name : QDir(folder).entryList(QDir::Files, QDir::Name)) {
            if (!name.startsWith(prefix))
                continue;
            const QString target = FreeFileName(folder, ATarget + u'-' + name.mid(prefix.size()));
            RenameFileDurably(folder + name, folder + target);
            // Noted only once the rename has succeeded, so the undo below never touches a file
            // that did not move.
            renamed.append({folder + target, folder + name});
        }
    };
    try {
        if (db) {
            // One piece: a failure at any step leaves both records and every
            // reference as they were, and writes nothing.
            RunAtomicTransaction(db, TransactionsPriority(), [&] {
                try {
                    unite();
                } catch (...) {
                    // Renames are undone here, newest first. One that cannot be undone is logged
                    // and the others are still tried; the original error is then rethrown so that
                    // the transaction sees the failure.
                    for (auto it = renamed.crbegin(); it != renamed.crend(); ++it) {
                        try {
                            RenameFileDurably(it->first, it->second);
                        } catch (const std::exception &E) {
                            LogException(E);
                        }
                    }
                    renamed.clear();
                    throw;
                }
            });
        } else {
            unite();
        }
    } catch (...) {
        if (IsEditing() || IsInserting())
            Cancel();
        // Reached after RunAtomicTransaction has returned control, so the extra use counts last
        // through its rollback.
        release();
        throw;
    }
    release();
}

void TTlmTable::CopyRecords(TTlmTable *ASource)
{
    TTableUpdateLock lock(this, true);
    TTableReadLock read(ASource);
    bool stop = false;
    ASource->ForEachRead(
        [&] {
            // The copy keeps the source record's id, so the ID field is left out of the loop
            // below.
            AppendWithID(ASource->Cur());
            // Fields are paired by position, not by name, so both tables must declare them in the
            // same order. With 5 fields here and 7 in the source, the source's last 2 are ignored.
            const int count = qMin(DataFieldCount(), ASource->DataFieldCount());
            for (int i = 0; i < count; ++i)
                if (DataFields(i) != static_cast<TTlmField *>(ID()))
                    DataFields(i)->SetAsVariant(ASource->DataFields(i)->AsVariant());
            Post();
        },
        feoNoSetWaitCursor, stop);
}

/*
 * Marks records as archived or takes them out again, and asks for archived records to be loaded,
 * going from a table down to the sub-tables that archive with it. Both operations recurse through
 * ForEachArchivingSubTable, so a sub-table that is skipped there also cuts off the tables reached
 * through it. ArchivedRecordsLeftOut only reads the storage state and looks at the one table it is
 * given.
 */
#include "engine/tables/unTlmArchive.h"

#include "base/process/cuLog.h"
#include "engine/storage/unTlmDataBase.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/tables/unTlmTable.h"
#include "engine/tables/unTlmTableReference.h"
#include "engine/storage/unTlmTableStorage.h"

#include <functional>

namespace
{

// Calls AProc with every sub-table that archives with its owner, and its
// owner field.
int ForEachArchivingSubTable(TTlmTable *ATable,
                             const std::function<void(TTlmTable *, TTlmRefField *)> &AProc)
{
    int count = 0;
    for (int i = 0; i < ATable->SubTableCount(); ++i) {
        TTlmRefField *owner = ATable->SubTables(i);
        auto *sub = static_cast<TTlmTable *>(owner->Table());
        // Both sides must agree: the sub-table archives at all, and this owner field does not opt
        // out.
        if (!sub->HasOption(etoArchiving) ||
            owner->Options().Contains(foLinkToOwnerTableNoArchiveByOwner))
            continue;
        ++count;
        if (AProc)
            AProc(sub, owner);
    }
    return count;
}

} // namespace

void MarkRecordsToArchive(TTlmTable *ATable, const TIDs &AIDs, int AArchiveIndex)
{
    LogInfo(ATable->TableName() + QStringLiteral(".MarkRecordsToArchive ") +
            QString::number(AIDs.size()));
    TTlmIntegerField *archive = ATable->InArchive();
    // A table without the field gets no mark of its own, but its sub-tables are still walked
    // below.
    if (archive) {
        ATable->ForEach(AIDs, [&] {
            ATable->Edit();
            if (AArchiveIndex == 0)
                archive->Clear();
            else
                archive->SetValue(AArchiveIndex);
            ATable->Post();
        });
    }
    if (ATable->SubTableCount() == 0)
        return;
    LogInfo(QStringLiteral("MarkSubTableRecords ") + QString::number(ATable->SubTableCount()));
    ForEachArchivingSubTable(ATable, [&](TTlmTable *ASub, TTlmRefField *AOwner) {
        TTableReference reference(ASub);
        // The ids are gathered in a read pass first; the edits start only after that pass has
        // ended.
        TIDs records;
        ASub->ForEachRead(
            [&] {
                for (const TID &id : AIDs)
                    if (AOwner->HasID(id)) {
                        records.append(ASub->Cur());
                        // A record whose owner field matches two of the ids is still listed once.
                        break;
                    }
            },
            feoNoSetWaitCursor);
        // An empty list ends the recursion on this branch.
        if (!records.isEmpty())
            MarkRecordsToArchive(ASub, records, AArchiveIndex);
    });
}

void NeedArchivesLoaded(TTlmTable *ATable)
{
    LogInfo(ATable->TableName() + QStringLiteral(".NeedArchivesLoaded"));
    if (auto *db = dynamic_cast<TTlmDataBase *>(ATable->DataBase()))
        if (TTlmTableStorage *storage = db->Storage(ATable))
            storage->LoadOptions()->SetArchives(true);
    if (ATable->SubTableCount() == 0)
        return;
    LogInfo(QStringLiteral("LoadSubArchives ") + QString::number(ATable->SubTableCount()));
    ForEachArchivingSubTable(ATable,
                             [](TTlmTable *ASub, TTlmRefField *) { NeedArchivesLoaded(ASub); });
}

bool ArchivedRecordsLeftOut(TTlmTable *ATable)
{
    auto *db = dynamic_cast<TTlmDataBase *>(ATable->DataBase());
    TTlmTableStorage *storage = db ? db->Storage(ATable) : nullptr;
    return storage && storage->LoadState().HasSkippedArchiveRecords &&
           !storage->LoadOptions()->Archives();
}

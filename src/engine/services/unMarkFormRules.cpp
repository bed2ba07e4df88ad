/*
 * Decides what a mark's window opens with and what must follow once the mark is saved, leaving the
 * display to the caller. The add or edit function first yields a kind; the caption functions and
 * the recomputation then branch on that number, so a caller should keep it for the whole life of
 * the window. Only the automatic kind is singled out, and any other value is treated as manual.
 */
#include "engine/services/unMarkFormRules.h"

#include "base/process/cuProgress.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/services/unMarksTable.h"
#include "engine/tables/unTlmTableLocks.h"

namespace
{

int MarkFormRecordKind(TMarksTable *ATable, const TID &AID)
{
    // The lock lives until the return, so the Kind is read under the same lock as the Locate that
    // moved to the mark.
    TTableReadLock lock(ATable);
    ATable->Locate(AID, etloRaiseException);
    return ATable->Kind()->Value();
}

} // namespace

int MarkFormAddKind(TMarksTable *ATable, const TAddFormParams &AParams)
{
    // The copied mark wins over an initial value for Kind, even when the parameters carry both.
    if (!AParams.CopyBasedOn.isEmpty())
        return MarkFormRecordKind(ATable, AParams.CopyBasedOn);
    return VarToIntOrZero(AParams.GetInitialValue(ATable->Kind()));
}

int MarkFormEditKind(TMarksTable *ATable, const TEditFormParams &AParams)
{
    return MarkFormRecordKind(ATable, AParams.RecordID);
}

QString MarkFormAddCaption(int AKind)
{
    return AKind == TMarksTable::mkAutomatic ? QStringLiteral("Добавление автоматической метки")
                                             : QStringLiteral("Добавление метки");
}

QString MarkFormEditCaption(int AKind)
{
    return AKind == TMarksTable::mkAutomatic ? QStringLiteral("Автоматическая метка")
                                             : QStringLiteral("Метка");
}

QString MarkFormAccessText()
{
    return QStringLiteral("Здесь можно настроить права на включение или отключение этой метки.");
}

QString MarkFormAccessRefusalText()
{
    return QStringLiteral("Вы не можете настроить права на включение или отключение этой метки. "
                          "Это может сделать только пользователь, имеющий доступ к таблице "
                          "Пользователи.");
}

void RecomputeMarksAfterSave(TMarksTable *ATable, int AKind, TImageList *AImages)
{
    if (AKind != TMarksTable::mkAutomatic)
        return;
    TTlmTable *owner = ATable->OwnerTable();
    if (!owner)
        return;
    TProgress::Show(QStringLiteral("Обновление меток"), poShowImmediately, AImages,
                    ATable->GetImageIndexEx(TMarksTable::mkAutomatic));
    try {
        TProgress::SetProgress(QStringLiteral("Обновление меток..."));
        UpdateAutomaticMarksForAllRecords(owner);
    } catch (...) {
        // Hide is called on the failing path as well, because Show has no scope object here to
        // undo it; the rethrow leaves reporting to the caller.
        TProgress::Hide();
        throw;
    }
    TProgress::Hide();
}

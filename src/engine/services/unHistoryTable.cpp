/*
 * Builds a filtered copy of the action log for a chosen set of records and passes undo requests
 * back to the log. Initialize must come first: it finds the log, takes a reference to it and
 * creates the history table with fields modelled on the log's. Fill then scans the log and copies
 * the matching entries under their own identifiers, so a selection made in the history can go
 * straight to the log's undo. The log's table version, remembered after a successful fill, decides
 * whether another one is due.
 */
#include "engine/services/unHistoryTable.h"

#include "base/process/cuProgress.h"
#include "base/process/cuSystemUtils.h"
#include "base/values/cuLocalization.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/services/unLogTable.h"
#include "engine/storage/unTlmCustomDataBase.h"
#include "engine/tables/unTlmTableLocks.h"
#include "engine/tables/unTlmUserSession.h"

namespace
{

constexpr int HistoryImage = 176;
constexpr TLocalizedString sHistoryDescription{u"Change history.", u"История изменений."};
constexpr TLocalizedString sHistoryCloseWindow{
    u"Close this window without changes. It is possible the showed data is not actual",
    u"Закройте это окно редактирования записи, не внося изменений - возможно, отображаемые данные "
    u"уже неактуальны"};

// The history's lookup made like a lookup of the log (same name, caption,
// referenced table and grouping caption); nullptr when the log has none.
TTlmLookupField *HistoryLookupLike(TTlmTable *AHistory, TTlmLookupField *ALogLookup)
{
    // A lookup without a referenced table cannot be mirrored, so it counts as absent; CreateFields
    // and Fill both allow for the nullptr.
    if (!ALogLookup || !ALogLookup->ID()->RefTo())
        return nullptr;
    // Shown as one "user" column, as in the log.
    TTlmLookupField *lookup = AHistory->AddLookupField(
        ALogLookup->Name()->FieldName(), ALogLookup->Name()->Caption(), {foHideByDefault},
        ALogLookup->ID()->RefTo());
    lookup->ID()->SetGroupingCaption(ALogLookup->ID()->GroupingCaption());
    // A lookup that depends on modules in the log carries the same dependency here.
    if (const TModuleDepending *modules = ALogLookup->ID()->ModuleDepending())
        lookup->NeedModules(*modules);
    return lookup;
}

bool HistoryCountsAction(int AAction)
{
    return AAction == LogActionAdded || AAction == LogActionEdited ||
           AAction == LogActionDeleted || AAction == LogActionUndo;
}

} // namespace

// ---- the table

THistoryTable::THistoryTable(TLogTable *ALog) : FLog(ALog)
{
    SetImageIndex(HistoryImage);
    SetTableDescription(LoadLocalizedString(sHistoryDescription));
}

void THistoryTable::CreateFields()
{
    TTlmDateTimeFields *logMoment = FLog->CreateDateTime();
    FDateTime = AddDateTimeFields(QString(), logMoment->Date()->Caption(),
                                  logMoment->Time()->Caption(), {foDateTimeIsGMT}, {},
                                  {foTimeFieldUseSeconds});
    FUserAction = AddEnumField(FLog->UserAction()->FieldName(), FLog->UserAction()->Caption());
    // The action codes are taken over together with their captions, so Fill can copy the raw code
    // from the log unchanged.
    FUserAction->Enum().Assign(FLog->UserAction()->Enum());
    // A cancelled entry reads struck through; the column is there on demand.
    FCancelled = AddBooleanField(FLog->Cancelled()->FieldName(), FLog->Cancelled()->Caption(),
                                 {foHideByDefault});
    FUserEmployee = HistoryLookupLike(this, FLog->OwnerEmployee());
    FUserPartner = HistoryLookupLike(this, FLog->OwnerPartner());
    // The aggregate user column is built from the name fields of whichever lookups exist; with
    // neither of them, or without an owner name in the log, FUser stays nullptr.
    TTlmFieldDynArray names;
    if (FUserEmployee)
        names.append(FUserEmployee->Name());
    if (FUserPartner)
        names.append(FUserPartner->Name());
    if (!names.isEmpty() && FLog->OwnerName())
        FUser = AddAggregateStringField(FLog->OwnerName()->FieldName(),
                                        FLog->OwnerName()->Caption(), {}, names, nullptr);
    FDetails = AddStringField(FLog->Details()->FieldName(), FLog->Details()->Caption(),
                              {foWidthSuperLong});
    FTransaction = AddStringField(FLog->Transaction()->FieldName(), FLog->Transaction()->Caption(),
                                  {foHidden});
    SetSortFieldsByDefault({FDateTime->Date(), FDateTime->Time()});
}

int THistoryTable::CurrentImageIndex()
{
    return FLog->GetImageIndexEx(FUserAction->Value());
}

TTlmTableColoring THistoryTable::CurrentColoring(TTlmField *AField)
{
    return FCancelled->Value() ? tclDeleted : TTlmTable::CurrentColoring(AField);
}

// ---- the core

THistoryCore::THistoryCore() = default;

THistoryCore::~THistoryCore()
{
    // The history table keeps a plain pointer to the log, so it is destroyed before the reference
    // that holds the log is given back.
    FHistory.reset();
    if (FLog)
        FLog->DecRefCount();
}

void THistoryCore::Initialize(TTlmTable *ATable, const TIDs &ARecords)
{
    FTable = ATable;
    FRecords = ARecords;
    // The log is taken once: a later call replaces the table and the records but takes no second
    // reference.
    if (FLog || !ATable->DataBase())
        return;
    FLog = dynamic_cast<TLogTable *>(ATable->DataBase()->TableByName(QStringLiteral("Log")));
    if (!FLog)
        return;
    // Paired with DecRefCount in the destructor.
    FLog->IncRefCount();
    FHistory = std::make_unique<THistoryTable>(FLog);
    FHistory->CreateIndependent({});
}

bool THistoryCore::SetFormShowing(bool AValue)
{
    if (FFormShowing == AValue)
        return false;
    FFormShowing = AValue;
    return NeedsFill();
}

bool THistoryCore::NeedsFill() const
{
    // For example, with the log at version 7, a stored -1 or 5 asks for a fill and a stored 7 does
    // not. A hidden tab does not ask, whatever the versions are.
    return FFormShowing && FLog && (FDataVersion < 0 || FDataVersion != FLog->TableVersion());
}

void THistoryCore::Fill()
{
    if (!FFormShowing || !FLog)
        return;
    TProgress::Show(QStringLiteral("Загрузка журнала..."));
    try {
        const QString tableName = FTable->TableName();
        THistoryTable *history = FHistory.get();
        TTableUpdateLock lock(history, false);
        history->Clear();
        FLog->ForEachRead(
            [&] {
                // An entry has to pass all three tests. The table name is compared as well as the
                // identifier, so an entry of another table is left out even if its target is in
                // FRecords.
                if (!HistoryCountsAction(FLog->UserAction()->Value()) ||
                    FLog->Table()->Value() != tableName ||
                    !FRecords.contains(FLog->ChangedRecord()->Value()))
                    return;
                // The history row reuses the log entry's identifier, which is what Undo later
                // hands to UndoActions.
                history->AppendWithID(FLog->Cur());
                history->UserAction()->SetValue(FLog->UserAction()->Value());
                history->Cancelled()->SetValue(FLog->Cancelled()->Value());
                history->DateTime()->Copy(FLog->CreateDateTime());
                // Either lookup may be missing on either side, so both are checked before the
                // identifier is copied.
                if (history->UserEmployee() && FLog->OwnerEmployee())
                    history->UserEmployee()->ID()->SetValue(
                        FLog->OwnerEmployee()->ID()->Value());
                if (history->UserPartner() && FLog->OwnerPartner())
                    history->UserPartner()->ID()->SetValue(FLog->OwnerPartner()->ID()->Value());
                history->Details()->SetValue(FLog->Details()->Value());
                history->Transaction()->SetValue(FLog->Transaction()->Value());
                history->Post();
            },
            feoNoSetWaitCursor);
    } catch (...) {
        // The progress window is closed on failure too. FDataVersion keeps its old value then, so
        // the failed fill is not recorded as done.
        TProgress::Hide();
        throw;
    }
    TProgress::Hide();
    FDataVersion = FLog->TableVersion();
}

bool THistoryCore::CanUndo() const
{
    ITlmUserSession *session = TableUserSession();
    // Without a user session nothing restricts the undo here. With one, either right is enough;
    // whose entry it is gets checked for each entry in UndoActions.
    return !session || session->HasWriteAccessItem(QStringLiteral("All.UndoOwn")) ||
           session->HasWriteAccessItem(QStringLiteral("All.UndoOther"));
}

bool THistoryCore::Undo(const TIDs &AEntries)
{
    if (!FLog)
        return false;
    // Runs before the log checks the entries and asks for confirmation, so it is called even when
    // the undo is then declined.
    if (OnBeforeUndo)
        OnBeforeUndo();
    // An entry that cannot be undone raises an exception in the log, which passes through here and
    // skips OnUndo.
    if (!FLog->UndoActions(AEntries))
        return false;
    if (OnUndo)
        OnUndo();
    else
        ShowMessageBox(LoadLocalizedString(sHistoryCloseWindow), QString(), MB_ICONINFORMATION);
    return true;
}

/*
 * Holds what the tables share around their fields: creation, access rights, dependence on modules
 * and change notices. CreateEx and CreateIndependent set the names and options, then run Create
 * and FinishMarksTable in that order. Changes pass through NotifyChanges, which collects them
 * while LockNotifies is in force and otherwise raises the version and sends one notice for all of
 * them. The hooks, the active database and the user session are shared by the whole program; the
 * form and marks-table hooks are read during Create, so they must be installed before the tables
 * that use them are made.
 */
#include "engine/tables/unTlmCustomTable.h"

#include "base/values/cuLocalization.h"
#include "base/process/cuLog.h"
#include "engine/tables/unTemplates.h"
#include "engine/storage/unTlmCustomDataBase.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmFieldCalc.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/tables/unTlmTable.h"
#include "engine/fields/unTlmUserDataFields.h"
#include "engine/tables/unTlmUserSession.h"

#include <atomic>
#include <cstdlib>
#include <cxxabi.h>
#include <typeinfo>
#include <utility>

namespace
{

constexpr TLocalizedString sNoReadAccess{u"You don't have access to view %1",
                                         u"У вас нет прав на просмотр таблицы %1"};
constexpr TLocalizedString sNoWriteAccess{u"You don't have access to change %1",
                                          u"У вас нет прав на изменение таблицы %1"};
constexpr TLocalizedString sMarksFor{u"Marks for %1", u"Метки для %1"};

// The hooks other parts of the program install on every table.
struct TTableHooks {
    TAddFormExecute UniFormAdd;
    TEditFormExecute UniFormEdit;
    TTlmCustomTable::TUserDataMetaReader UserDataMetaReader;
    TTlmCustomTable::TTunedTablesCheck TunedTablesCheck;
    TTlmTableCreator MarksTableClass = nullptr;
};

// The static is built on the first call, so a hook can be installed at any point of program start,
// whatever the order of other static objects.
TTableHooks &Hooks()
{
    static TTableHooks hooks;
    return hooks;
}

// Plain pointers: the setters take no ownership and do not free the former object.
TTlmCustomDataBase *gActiveDataBase = nullptr;
ITlmUserSession *gUserSession = nullptr;

// The changes that make earlier reads stale and so raise the table version; a change of field
// attributes alone does not.
constexpr TTlmTableChanges DataChanges = etcRecordCount | etcCurrentRecordData | etcData;

} // namespace

TTlmCustomDataBase *ActiveDataBase()
{
    return gActiveDataBase;
}

void SetActiveDataBase(TTlmCustomDataBase *ADataBase)
{
    gActiveDataBase = ADataBase;
}

ITlmUserSession *TableUserSession()
{
    return gUserSession;
}

void SetTableUserSession(ITlmUserSession *ASession)
{
    gUserSession = ASession;
}

TTlmCustomTable::TTlmCustomTable() = default;

TTlmCustomTable::~TTlmCustomTable()
{
    // TTlmTable has freed the fields while it was whole.
    DropNameLists();
}

void TTlmCustomTable::SetUniFormExecutors(TAddFormExecute AAdd, TEditFormExecute AEdit)
{
    // Create copies these into the table, so a later call does not reach tables already made.
    Hooks().UniFormAdd = std::move(AAdd);
    Hooks().UniFormEdit = std::move(AEdit);
}

void TTlmCustomTable::SetUserDataMetaReader(TUserDataMetaReader AReader)
{
    Hooks().UserDataMetaReader = std::move(AReader);
}

void TTlmCustomTable::SetTunedTablesCheck(TTunedTablesCheck ACheck)
{
    Hooks().TunedTablesCheck = std::move(ACheck);
}

void TTlmCustomTable::CheckTunedTables()
{
    if (FDataBase && Hooks().TunedTablesCheck)
        Hooks().TunedTablesCheck(FDataBase);
}

void TTlmCustomTable::SetMarksTableClass(TTlmTableCreator AClass)
{
    Hooks().MarksTableClass = AClass;
}

QString TTlmCustomTable::ClassName() const
{
    // Through typeid of the object this gives the most derived class, but inside a constructor or
    // destructor only the class being built or torn down.
    const char *mangled = typeid(*this).name();
    int status = 0;
    char *name = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    QString result = QString::fromLatin1(status == 0 && name ? name : mangled);
    // __cxa_demangle allocates the name with malloc, so it is freed here, after the text has been
    // copied into result. On failure name is null, which free accepts, and the mangled name is
    // used.
    std::free(name);
    // Only the class itself, without its namespaces.
    const qsizetype colon = result.lastIndexOf(QLatin1String("::"));
    // For "ns::TFoo" the last "::" is at 2, so the text from 4 on is taken: "TFoo".
    return colon < 0 ? result : result.mid(colon + 2);
}

void TTlmCustomTable::CreateEx(TTlmCustomDataBase *ADataBase, TTlmTableOptions AOptions,
                               const QString &ATableName, const QString &ACharName)
{
    FDataBase = ADataBase;
    FCharName = ACharName;
    FOptions = AOptions;
    FTableName = ATableName;
    FTableUserAccessItemName = ATableName;
    FLogChanges = ADataBase != nullptr;
    // Create reads the options and builds the marks table's name from FTableName, so the
    // assignments above must come first.
    Create();
    FinishMarksTable();
}

// The table gets a generated name, "IndpTbl1" for the first. The atomic counter keeps the names
// distinct even when tables are made in several threads.
void TTlmCustomTable::CreateIndependent(TTlmTableOptions AOptions, TTlmTable *AMarksTable)
{
    static std::atomic<qint64> counter{0};
    FTableName = QStringLiteral("IndpTbl") + QString::number(++counter);
    FOptions = AOptions;
    // Set before Create, which makes a marks table only when none is present yet.
    FMarksTable = AMarksTable;
    Create();
    FinishMarksTable();
    if (!HasOption(etoNoDataBaseDependent)) {
        // With no database of its own, the table takes the enabled modules of the active one (see
        // ModulesDataBase).
        UpdateActiveByModules();
        UpdateAccessByUser();
    }
}

void TTlmCustomTable::Create()
{
    if (HasOption(etoEditByUniForm)) {
        FAddFormExecute = Hooks().UniFormAdd;
        FEditFormExecute = Hooks().UniFormEdit;
    }
    if (HasOption(etoUseMarksTable) && !FMarksTable)
        FMarksTable = CreateMarksTable();

    // Building the fields would raise notices; they are held here and dropped by
    // UnlockNotifies(false), so a new table starts with no pending changes and at version 1.
    LockNotifies();
    CreateStandardFields();
    // A field called "Name" is the fallback, taken only when no display field was chosen and it is
    // a string field.
    if (!DisplayNameField())
        if (auto *name = dynamic_cast<TTlmCustomStringField *>(FieldByName(QStringLiteral("Name"))))
            SetDisplayNameField(name);
    if (HasOption(etoAllowTune))
        StartTuning();
    UnlockNotifies(false);
    FTableVersion = 1;
}

// Runs after Create, since that is where the marks table may be made. It ties the marks table to
// this one: a caption if it lacks one, the same module dependence and the same access item.
void TTlmCustomTable::FinishMarksTable()
{
    if (!FMarksTable)
        return;
    if (FMarksTable->TableCaption().isEmpty())
        FMarksTable->SetTableCaption(FormatLocalizedString(sMarksFor, {FTableCaption}));
    TTlmCustomTable *marks = FMarksTable;
    if (FModuleDepending) {
        if (!marks->FModuleDepending)
            marks->FModuleDepending = std::make_unique<TModuleDepending>();
        marks->FModuleDepending->Assign(*FModuleDepending);
    }
    // CreateIndependent sets no access item name, in which case the table name stands in for it.
    FMarksTable->SetTableUserAccessItemName(
        FTableUserAccessItemName.isEmpty() ? FTableName : FTableUserAccessItemName);
}

// Returns null after logging when there is no database or no class installed. The caller goes on
// without marks, and FinishMarksTable then does nothing.
TTlmTable *TTlmCustomTable::CreateMarksTable()
{
    if (!FDataBase || !Hooks().MarksTableClass) {
        LogError(FTableName + QStringLiteral(".CreateMarksTable"));
        return nullptr;
    }
    // A table "Order" gets "OrderMarks". The options leave out etoUseMarksTable, the flag on which
    // Create makes a marks table, so the marks table does not ask for another.
    return FDataBase->CreateTable(nullptr, Hooks().MarksTableClass,
                                  etoAllowImport | etoSmallDictionary,
                                  FTableName + QStringLiteral("Marks"), QStringLiteral("Y"));
}

void TTlmCustomTable::NeedModule(int AModule)
{
    // An independent table ignores the request and so gains no module dependence here.
    if (GetIsIndependent())
        return;
    if (!FModuleDepending)
        FModuleDepending = std::make_unique<TModuleDepending>();
    FModuleDepending->NeedModule(AModule);
}

ITlmFieldsDataBase *TTlmCustomTable::FieldsDataBase() const
{
    return FDataBase;
}

TTlmCustomDataCell *TTlmCustomTable::UserDataFieldsCell() const
{
    return FUserDataFields;
}

TTlmCustomDataBase *TTlmCustomTable::ModulesDataBase() const
{
    return FDataBase ? FDataBase : ActiveDataBase();
}

TTlmCustomTable *TTlmCustomTable::DataBaseTable(const QString &ATableName) const
{
    TTlmCustomDataBase *db = ModulesDataBase();
    return db ? dynamic_cast<TTlmCustomTable *>(db->TableByName(ATableName)) : nullptr;
}

void TTlmCustomTable::AddSubTable(TTlmCustomRefField *AOwnerField)
{
    // Owner fields of another kind are ignored, and a field registered twice is kept once.
    if (auto *field = dynamic_cast<TTlmRefField *>(AOwnerField);
        field && !FSubTables.contains(field))
        FSubTables.append(field);
}

const TAccessItemAddits *TTlmCustomTable::UserReadAccessAddits() const
{
    // Null means that no restrictions are stored. The pointer leads into this table and must not
    // be kept across UpdateAccessByUser, which resets the value.
    return FUserReadAccessAddits ? &*FUserReadAccessAddits : nullptr;
}

const TAccessItemAddits *TTlmCustomTable::UserWriteAccessAddits() const
{
    return FUserWriteAccessAddits ? &*FUserWriteAccessAddits : nullptr;
}

bool TTlmCustomTable::CheckAccess(bool AHasAccess, const TLocalizedString &ARefusal, bool ARaise,
                                  bool AForceDisabled) const
{
    // AForceDisabled refuses even a user who has the right. A refusal either raises the localized
    // message or returns false, depending on ARaise.
    if (AHasAccess && !AForceDisabled)
        return true;
    if (ARaise)
        throw Exception(FormatLocalizedString(ARefusal, {FTableCaption}));
    return false;
}

bool TTlmCustomTable::CheckReadAccess(bool ARaise, bool AForceDisabled) const
{
    return CheckAccess(FUserHasReadAccess, sNoReadAccess, ARaise, AForceDisabled);
}

bool TTlmCustomTable::CheckWriteAccess(bool ARaise, bool AForceDisabled) const
{
    return CheckAccess(FUserHasWriteAccess, sNoWriteAccess, ARaise, AForceDisabled);
}

void TTlmCustomTable::LockNotifies()
{
    ++FNotifyLockCount;
}

// Locks nest. With two held, the first unlock with ANotify only lowers the count, and the second
// sends everything collected as one notice. Passing false discards all collected changes,
// including those noted under an outer lock that is still held.
void TTlmCustomTable::UnlockNotifies(bool ANotify)
{
    --FNotifyLockCount;
    if (!ANotify || FNotifyLockCount <= 0)
        FQuietChanges = {};
    if (!ANotify) {
        FChanges = {};
        FTouched = {};
    }
    // Nothing new is passed: the empty set makes NotifyChanges send what is already in FChanges.
    if (FNotifyLockCount <= 0 && FChanges)
        NotifyChanges({});
}

void TTlmCustomTable::NotifyChanges(TTlmTableChanges AChanges)
{
    // Locked, with too many records touched to list, a change already noted
    // adds nothing: each value applied while a table loads comes here.
    if (FNotifyLockCount > 0 && FTouched.Many && (FChanges & AChanges) == AChanges) {
        // Every later call with these is the same until the notices are
        // unlocked, sent or dropped: the fields skip it (NoteChanges).
        FQuietChanges = FChanges;
        return;
    }
    FChanges |= AChanges;
    if (AChanges.testFlag(etcCurrentRecordData))
        FTouched.Touch(CurrentRecordIndex());
    // A general data change names no rows, so the notice must stand for many records.
    if (AChanges.testFlag(etcData))
        FTouched.Many = true;
    // The changes stay collected when the notice cannot go out yet, either under a lock or while
    // the fields are being freed.
    if (FNotifyLockCount > 0 || !FChanges || FreeingFields())
        return;
    const TTlmTableChanges changes = FChanges;
    const bool dataChange = changes & DataChanges;
    // The version goes up before listeners are called, so whatever they read during the notice
    // already carries the new version.
    if (dataChange)
        IncVersion();
    // The collected state is emptied before Notify, so a change made by a listener starts a fresh
    // set and is not lost or sent twice.
    FChanges = {};
    FQuietChanges = {};
    TTlmTableTouchedRecords touched = std::move(FTouched);
    FTouched = {};
    // The listener gets the address of a local variable as an integer; it is valid only during
    // this call.
    Notify(TlmTableNotifyChanges, NativeInt(changes.toInt()), NativeInt(&touched));
    if (dataChange)
        DataChanged();
    // Invited fields take state from fields elsewhere, so a change of attributes is carried first
    // to this table's own invited fields and then to those of the other made tables that draw on
    // this one.
    if (changes.testFlag(etcFieldAttribs) && FDataBase) {
        LockNotifies();
        try {
            RefreshInvitedFields(nullptr);
        } catch (...) {
            // The lock must be released on an exception too, or the table would go on collecting
            // changes without sending them.
            UnlockNotifies();
            throw;
        }
        UnlockNotifies();
        // A table made on first need later takes its invited fields' state
        // as it is made.
        for (int i = 0; i < FDataBase->MadeTableCount(); ++i) {
            TTlmTable *table = FDataBase->MadeTables(i);
            if (!table || table == this)
                continue;
            table->LockNotifies();
            try {
                table->RefreshInvitedFields(this);
            } catch (...) {
                table->UnlockNotifies();
                throw;
            }
            table->UnlockNotifies();
        }
    }
}

// Rows are listed once each, up to MaxRows. A further new row, or a negative index for no current
// record, turns the list into Many; touching a row already listed does not, even when the list is
// full.
void TTlmTableTouchedRecords::Touch(qint32 ARow)
{
    if (Many)
        return;
    if (ARow < 0 || (!Rows.contains(ARow) && Rows.size() >= MaxRows)) {
        Many = true;
        Rows.clear();
        return;
    }
    if (!Rows.contains(ARow))
        Rows.append(ARow);
}

// Gives the version under which values read now may be kept, or -1 when they may not. Versions
// count up from 1, so -1 matches none of them.
int TTlmCustomTable::KeptReadsVersion() const
{
    // A change made while the notices are held raises the version only when
    // they are given; until then it waits among the collected changes (a
    // read lock holds the notices with nothing waiting).
    return FNotifyLockCount > 0 && (FChanges & DataChanges) ? -1 : FTableVersion;
}

void TTlmCustomTable::IncVersion()
{
    ++FTableVersion;
    if (FDataBase)
        FDataBase->IncDataBaseVersion();
    DropNameLists();
}

// Starts a pair with EndUnreadLoad, which takes the returned value back. Data changes already
// waiting give -1, because the load's own change could not be told apart from them.
int TTlmCustomTable::BeginUnreadLoad() const
{
    return FChanges & DataChanges ? -1 : FTableVersion;
}

void TTlmCustomTable::EndUnreadLoad(int AVersion)
{
    // Counts the load only if it raised the version exactly once and left nothing pending: begun
    // at 7, it must end at 8. At 9 something else changed the data as well.
    if (AVersion >= 0 && FTableVersion == AVersion + 1 && !(FChanges & DataChanges))
        ++FUnreadLoads;
}

void TTlmCustomTable::DecodeFieldsAheadOnLoad()
{
    // The list is emptied before the loop runs over its former content, so each request is served
    // once, and a field added while decoding waits for the next load.
    for (TTlmField *field : std::exchange(FFieldsDecodedOnLoad, {}))
        if (field)
            field->DecodeKeptBlocksAhead();
    for (TTlmField *field : std::exchange(FFieldEndsDecodedOnLoad, {}))
        if (field)
            field->DecodeKeptBlocksAhead(true);
}

void TTlmCustomTable::DropNameLists()
{
    FNamesAll.reset();
    FNamesAccessed.reset();
}

// A null source refreshes every made field that is invited by an own field; otherwise only those
// whose external field belongs to that table are refreshed.
void TTlmCustomTable::RefreshInvitedFields(TTlmCustomTable *ASourceTable)
{
    // Fields still to be made take the state of their sources as they are made.
    for (int i = 0; i < MadeFieldCount(); ++i) {
        TTlmField *field = MadeFields(i);
        TTlmField *external = field->InvitedExternalField();
        if (!external || !field->InvitedByOwnField())
            continue;
        if (!ASourceTable || external->Table() == ASourceTable)
            field->UpdateInvitedField();
    }
}

TTemplateGroup *TTlmCustomTable::InitTemplateGroup(const QString &AGroupName)
{
    FTableTemplateGroupName = AGroupName;
    TTemplateGroup *group = Templates().NeedGroup(AGroupName, FTableCaption);
    // The filler keeps a pointer to this table while the group owns the filler, so it has to be
    // taken out of the group before the table is freed. Each call adds one more filler, even for
    // the same group.
    group->AddMacrosFiller(
        std::make_unique<TSelectedRecordsMacrosFiller>(static_cast<TTlmTable *>(this)));
    return group;
}

void TTlmCustomTable::ResetModifiedFlags()
{
    if (!HasModifiedFields())
        return;
    for (TTlmField *field : ModifiedFields())
        field->SetModified(false);
    // Cleared only after the loop, which walks this very list.
    ClearModifiedFields();
    SetHasModifiedFields(false);
}

// The creation field comes first and the start of validity second; a table with neither gives 0.
TDateTime TTlmCustomTable::CurrentCreateDate()
{
    if (FCreateDateTime)
        return FCreateDateTime->Date()->Value();
    if (FActualFrom)
        return FActualFrom->Value();
    return 0;
}

void TTlmCustomTable::UpdateAccessByUser()
{
    ITlmUserSession *session = TableUserSession();
    // Without a database or a session the access flags and restrictions stay as they were.
    if (FDataBase && session) {
        auto *self = static_cast<TTlmTable *>(this);
        FUserHasReadAccess = session->HasReadAccess(self);
        FUserHasWriteAccess = session->HasWriteAccess(self);
        // Reset first, so restrictions from an earlier session do not outlive it when the new one
        // returns none.
        FUserReadAccessAddits.reset();
        FUserWriteAccessAddits.reset();
        if (HasOption(etoUseAccessCanRestrictBy)) {
            if (const TAccessItemAddits *addits = session->GetReadAccessItemAddits(self))
                FUserReadAccessAddits = *addits;
            if (const TAccessItemAddits *addits = session->GetWriteAccessItemAddits(self))
                FUserWriteAccessAddits = *addits;
        }
    }
    ITlmTunedFieldRights *rights = session ? session->TunedFieldRights() : nullptr;
    // The field rights need only a session, so they are also applied to a table without a
    // database.
    if (!rights)
        return;
    LockNotifies();
    try {
        // Only user-defined fields take rights of their own: fields still to
        // be made are none of them.
        for (int i = 0; i < MadeFieldCount(); ++i)
            MadeFields(i)->SetAccessByUser(rights);
    } catch (...) {
        UnlockNotifies();
        throw;
    }
    UnlockNotifies();
}

void TTlmCustomTable::UpdateActiveByModules()
{
    TTlmCustomDataBase *db = ModulesDataBase();
    const TIntegerDynArray modules = db ? db->EnabledModules() : TIntegerDynArray();
    // A table that depends on no module is active in any case; without a database the others are
    // judged against an empty module list.
    FActive = !FModuleDepending || FModuleDepending->ActiveForEnabledModules(modules);
    FActiveByModulesSet = true;
    LockNotifies();
    // The cells get the table's own state along with the modules, so FActive must be settled
    // before this loop. The lock gathers their notices into one.
    for (TNode *n = FirstSub(); n; n = n->NextSibling())
        if (auto *cell = dynamic_cast<TTlmCustomDataCell *>(n))
            cell->UpdateActiveByModules(FActive, modules);
    UnlockNotifies();
}

void TTlmCustomTable::UpdateUserDataFieldsMeta()
{
    if (!FUserDataFields)
        return;
    const TUserDataMetaReader &reader = Hooks().UserDataMetaReader;
    FUserDataFields->UpdateMeta(reader ? reader(FUserDataFields->GeneralValuesMeta()) : QString());
}

// The order matters: no more fields may be made on demand, tuning stops, and lookups of other
// tables let go before the fields they read are freed.
void TTlmCustomTable::DestroyFields()
{
    // Invited fields not made by now never are.
    FInvitations.clear();
    FInvitedStep = 2;
    SetFieldsOnDemandMade();
    StopTuning();
    DropNameLists();
    // Lookups of other tables that read this table let go of it.
    const TTlmFieldDynArray readers = ReferencedByLookupFields();
    for (TTlmField *field : readers)
        if (TTlmFieldLookup *lookup = field->Lookup()) {
            lookup->ReleaseAllRefTo();
            // The values were calculated from this table, so they are reset and not kept past its
            // fields.
            field->ResetAllValuesCalculated();
        }
    // Held so that no listener is called while only part of the fields is left.
    LockNotifies();
    FreeAllFields();
    UnlockNotifies();
}

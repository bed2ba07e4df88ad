#pragma once
// The table base. Every table of the program (the database tables, the
// in-memory tables of reports and pick lists, the marks tables) is a
// TTlmCustomTable through its only direct descendant TTlmTable: the column
// store with the records and the fields over it (inherited from the field
// host), the table's identity (name, char name, caption, options), its module
// condition and the user's table rights, the standard fields every table
// shares, and the machinery that collects change notifications and hands them
// to the listeners once.
//
// Two-phase construction: the C++ constructor only sets defaults; the
// construction steps, which call the virtual field creation of the table
// class, run in CreateEx (a table of a database) or CreateIndependent.
//
//   auto *t = new TClientsTable;                  // the database does this
//   t->CreateEx(db, options, "Clients", "C");
//
// Notifications: every change kind is collected while notifications are
// locked and sent once, as notification 1 with the set of changes, when the
// last lock is released.
#include "base/process/cuEnum.h"
#include "engine/tables/unAddFormParams.h"
#include "engine/fields/unTlmFieldHost.h"
#include "engine/tables/unTlmTableDescriptors.h"
#include "engine/storage/unTlmTransaction.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

class TTlmCustomDataBase;
class TTlmTable;
class TTlmIDField;
class TTlmIntegerField;
class TTlmDateField;
class TTlmRefField;
class TTlmRefsField;
class TTlmStringField;
class TTlmMemoField;
class TTlmDateTimeFields;
class TTlmLookupField;
class TTlmLookupArrField;
class TTlmUserDataFields;
class TTemplateGroup;
struct TLocalizedString;

// The notification a table sends its listeners with the set of changes
// (AParam1); 2 and 3 go before and after the user-defined fields are rebuilt.
enum : NativeInt {
    TlmTableNotifyChanges = 1,
    TlmTableNotifyFieldsChanging = 2,
    TlmTableNotifyFieldsChanged = 3,
};

// What AParam2 of TlmTableNotifyChanges points to (nullptr counts as Many):
// the rows whose data the announced changes touched, valid while the
// notification runs. Many when more than MaxRows rows changed or a change
// named no row; a listener then takes a full pass. With etcRecordCount rows
// may have moved since, unless none was removed: then the rows added are the
// last ones, each among Rows (a listener that knows the earlier count can
// take only those).
struct TTlmTableTouchedRecords {
    static constexpr int MaxRows = 64;
    QList<qint32> Rows;
    bool Many = false;
    // A row was removed: the rows after it have moved up.
    bool RowsRemoved = false;
    // Adds a row once; a negative row or one past MaxRows makes it Many.
    void Touch(qint32 ARow);
};

enum TSelectRecordOnFirstShowing { srfsNone, srfsFirst, srfsFirstAdded, srfsLast, srfsLastAdded };

// The name of a record in the cached name lists.
struct TTlmRecordName {
    QString Name;
    TID ID;
};
using TTlmRecordNames = QList<TTlmRecordName>;

class TTlmCustomTable : public TTlmFieldHostTable
{
public:
    TTlmCustomTable();
    ~TTlmCustomTable() override;

    // ---- construction
    // A table of a database: database, options, name and char name, the
    // access-item name from the name, then the construction steps.
    void CreateEx(TTlmCustomDataBase *ADataBase, TTlmTableOptions AOptions,
                  const QString &ATableName, const QString &ACharName);
    // A table outside any database: named "IndpTbl" + a number unique to the
    // object, optionally sharing a marks table; unless etoNoDataBaseDependent
    // it takes module activity and user rights from the active database.
    virtual void CreateIndependent(TTlmTableOptions AOptions, TTlmTable *AMarksTable = nullptr);
    bool GetIsIndependent() const { return FDataBase == nullptr; }
    // The class name as log lines print it ("TOrdersTable").
    virtual QString ClassName() const;
    // The class of the marks tables (registered with the marks behaviour).
    static void SetMarksTableClass(TTlmTableCreator AClass);
    // Adds a required module to the table's condition (not for independent
    // tables).
    void NeedModule(int AModule);

    // ---- identity
    QString TableName() const override { return FTableName; }
    const QString &CharName() const { return FCharName; }
    TTlmTableOptions Options() const override { return FOptions; }
    bool HasOption(TTlmTableOption AOption) const { return FOptions.testFlag(AOption); }
    const QString &TableCaption() const { return FTableCaption; }
    void SetTableCaption(const QString &AValue) { FTableCaption = AValue; }
    const QString &TableDescription() const { return FTableDescription; }
    void SetTableDescription(const QString &AValue) { FTableDescription = AValue; }
    int ImageIndex() const { return FImageIndex; }
    void SetImageIndex(int AValue) { FImageIndex = AValue; }
    int ImageIndex40() const { return FImageIndex40; }
    void SetImageIndex40(int AValue) { FImageIndex40 = AValue; }
    const QString &TableUserAccessItemName() const { return FTableUserAccessItemName; }
    void SetTableUserAccessItemName(const QString &AValue) { FTableUserAccessItemName = AValue; }
    const QString &TableTemplateGroupName() const { return FTableTemplateGroupName; }
    bool Active() const { return FActive; }
    TSelectRecordOnFirstShowing SelectRecordOnFirstShowing() const
    {
        return FSelectRecordOnFirstShowing;
    }
    void SetSelectRecordOnFirstShowing(TSelectRecordOnFirstShowing AValue)
    {
        FSelectRecordOnFirstShowing = AValue;
    }
    const QString &ViewNodeCaption() const { return FViewNodeCaption; }
    void SetViewNodeCaption(const QString &AValue) { FViewNodeCaption = AValue; }
    int ViewNodeImageIndex() const { return FViewNodeImageIndex; }
    void SetViewNodeImageIndex(int AValue) { FViewNodeImageIndex = AValue; }
    int FacadeSearchOrder() const { return FFacadeSearchOrder; }
    void SetFacadeSearchOrder(int AValue) { FFacadeSearchOrder = AValue; }
    TTlmTransactionPriority TransactionsPriority() const { return FTransactionsPriority; }
    void SetTransactionsPriority(TTlmTransactionPriority AValue) { FTransactionsPriority = AValue; }
    // 1 after construction, raised on every data change.
    int TableVersion() const { return FTableVersion; }
    // As TableVersion(), less the raises of a first load from the files: no
    // record could be read before it, so whatever was read of the table is
    // still as it was while this stays the same.
    int RecordsVersion() const { return FTableVersion - FUnreadLoads; }
    // Around a load into a table of which nothing was read yet: the version
    // the load's own notices raise is left out of RecordsVersion(). Begin
    // answers what End takes (nothing is left out while other data changes
    // wait to be announced, or where the notices stay locked by a caller).
    int BeginUnreadLoad() const;
    void EndUnreadLoad(int AVersion);
    // The fields a view about to take the table in use reads first: a load
    // from the files starts deciphering and inflating their kept blocks
    // (TTlmField::DecodeKeptBlocksAhead) as soon as the files are read, so
    // that the work goes on beside the rest of the load (the transactions
    // applied after the files). The load takes them; the view clears what
    // no load took.
    // AEndsOnly: fields of which only the first and the last kept block are
    // decoded so.
    void SetFieldsDecodedOnLoad(TTlmFieldDynArray AFields, TTlmFieldDynArray AEndsOnly = {})
    {
        FFieldsDecodedOnLoad = std::move(AFields);
        FFieldEndsDecodedOnLoad = std::move(AEndsOnly);
    }
    // Called by the load once the files are read.
    void DecodeFieldsAheadOnLoad();
    bool LogChanges() const { return FLogChanges; }
    TTlmCustomDataBase *DataBase() const { return FDataBase; }
    ITlmFieldsDataBase *FieldsDataBase() const override;
    const TModuleDepending *ModuleDepending() const { return FModuleDepending.get(); }

    // ---- the standard fields (nullptr where the table has none)
    TTlmIDField *ID() const { return FID; }
    TTlmIntegerField *InArchive() const { return FInArchive; }
    TTlmDateField *ActualFrom() const { return FActualFrom; }
    TTlmDateField *ActualTo() const { return FActualTo; }
    TTlmRefsField *Marks() const { return FMarks; }
    TTlmRefsField *PrevMarks() const { return FPrevMarks; }
    TTlmStringField *MarkNames() const { return FMarkNames; }
    TTlmStringField *NameField() const { return FName; }
    TTlmIntegerField *SortWeight() const { return FSortWeight; }
    TTlmStringField *SortWeightActual() const { return FSortWeightActual; }
    TTlmDateTimeFields *CreateDateTime() const { return FCreateDateTime; }
    TTlmLookupField *OwnerEmployee() const { return FOwnerEmployee; }
    TTlmLookupField *OwnerPartner() const { return FOwnerPartner; }
    TTlmStringField *OwnerName() const { return FOwnerName; }
    TTlmLookupArrField *Editors() const { return FEditors; }
    TTlmRefField *LastEditor() const { return FLastEditor; }
    TTlmUserDataFields *UserDataFields() const { return FUserDataFields; }
    TTlmCustomDataCell *UserDataFieldsCell() const override;
    TTlmMemoField *Notes() const { return FNotes; }
    TTlmRefField *TreeParentField() const { return FTreeParentField; }
    void SetTreeParentField(TTlmRefField *AField) { FTreeParentField = AField; }
    TTlmTable *MarksTable() const { return FMarksTable; }
    const TTlmFieldDynArray &SortFieldsByDefault() const { return FSortFieldsByDefault; }
    void SetSortFieldsByDefault(const TTlmFieldDynArray &AFields)
    {
        FSortFieldsByDefault = AFields;
    }

    // Owner reference fields of other tables that point here.
    int SubTableCount() const { return int(FSubTables.size()); }
    TTlmRefField *SubTables(int AIndex) const { return FSubTables[AIndex]; }
    void AddSubTable(TTlmCustomRefField *AOwnerField) override;

    // ---- standard field adders; each takes include and exclude option sets
    // that change its defaults before its hook runs
    void AddActualPeriodFields(const QString &AFromCaption = {}, const QString &AToCaption = {},
                               const TTlmFieldOptions &AInclude = {},
                               const TTlmFieldOptions &AExclude = {});
    void AddCreateDateTimeFields(const QString &ADateCaption = {}, const QString &ATimeCaption = {},
                                 const TTlmFieldOptions &AInclude = {},
                                 const TTlmFieldOptions &AExclude = {});
    void AddEditorsField(const TTlmFieldOptions &AInclude = {},
                         const TTlmFieldOptions &AExclude = {});
    TTlmStringField *AddNameField(const QString &ACaption = {},
                                  const TTlmFieldOptions &AInclude = {},
                                  const TTlmFieldOptions &AExclude = {});
    TTlmMemoField *AddNotesField(const TTlmFieldOptions &AInclude = {},
                                 const TTlmFieldOptions &AExclude = {});
    void AddOwnerFields(const TTlmFieldOptions &AInclude = {},
                        const TTlmFieldOptions &AExclude = {});
    void AddSortWeightField(const TTlmFieldOptions &AInclude = {},
                            const TTlmFieldOptions &AExclude = {});
    TTlmUserDataFields *AddUserDataFields(const TID &AGeneralValuesKey,
                                          const TTlmFieldOptions &AInclude = {},
                                          const TTlmFieldOptions &AExclude = {});

    // ---- rights: true when the user has the right and AForceDisabled is not
    // set; otherwise false, or with ARaise the localised refusal
    bool UserHasReadAccess() const { return FUserHasReadAccess; }
    bool UserHasWriteAccess() const { return FUserHasWriteAccess; }
    const TAccessItemAddits *UserReadAccessAddits() const;
    const TAccessItemAddits *UserWriteAccessAddits() const;
    bool CheckReadAccess(bool ARaise, bool AForceDisabled = false) const;
    bool CheckWriteAccess(bool ARaise, bool AForceDisabled = false) const;

    // ---- notifications
    void LockNotifies() override;
    // Drops the collected changes when ANotify is false.
    void UnlockNotifies(bool ANotify = true) override;
    void NotifyChanges(TTlmTableChanges AChanges) override;
    int NotifyLockCount() const { return FNotifyLockCount; }
    void IncVersion() override;
    // The table's version, unless data changes wait for the notices held.
    int KeptReadsVersion() const override;

    // ---- executors of the record windows
    const TAddFormExecute &AddFormExecute() const { return FAddFormExecute; }
    void SetAddFormExecute(TAddFormExecute AValue) { FAddFormExecute = std::move(AValue); }
    const TEditFormExecute &EditFormExecute() const { return FEditFormExecute; }
    void SetEditFormExecute(TEditFormExecute AValue) { FEditFormExecute = std::move(AValue); }
    const TSelectRecordFormExecute &SelectRecordFormExecute() const
    {
        return FSelectRecordFormExecute;
    }
    void SetSelectRecordFormExecute(TSelectRecordFormExecute AValue)
    {
        FSelectRecordFormExecute = std::move(AValue);
    }
    const TSelectRecordsFormExecute &SelectRecordsFormExecute() const
    {
        return FSelectRecordsFormExecute;
    }
    void SetSelectRecordsFormExecute(TSelectRecordsFormExecute AValue)
    {
        FSelectRecordsFormExecute = std::move(AValue);
    }
    // The generic record window installs itself here for etoEditByUniForm.
    static void SetUniFormExecutors(TAddFormExecute AAdd, TEditFormExecute AEdit);

    // ---- other
    // Stores the group name, asks the template registry for the group (made
    // with the table caption when new) and adds a selected-records filler.
    TTemplateGroup *InitTemplateGroup(const QString &AGroupName);
    void ResetModifiedFlags();
    bool Loading() const { return FLoading > 0; }
    bool Duplicating() const { return FDuplicating > 0; }
    bool Importing() const { return FImporting > 0; }
    bool Saving() const { return FSaving > 0; }
    void BeginLoading() { ++FLoading; }
    void EndLoading() { --FLoading; }
    void BeginDuplicating() { ++FDuplicating; }
    void EndDuplicating() { --FDuplicating; }
    void BeginImporting() { ++FImporting; }
    void EndImporting() { --FImporting; }
    void BeginSaving() { ++FSaving; }
    void EndSaving() { --FSaving; }
    void LockEditors() { ++FEditorsLockCount; }
    void UnlockEditors() { --FEditorsLockCount; }
    bool NoCancelOnEdit() const { return FNoCancelOnEdit; }
    void SetNoCancelOnEdit(bool AValue) { FNoCancelOnEdit = AValue; }

    // ---- virtual operations
    // Empty; every table class creates its fields here.
    virtual void CreateFields() {}
    // The date part of the creation date-time fields, else ActualFrom, else 0.
    virtual TDateTime CurrentCreateDate();
    virtual TDateTime CurrentDataFileDate() { return CurrentCreateDate(); }
    // Called after data changes were announced.
    virtual void DataChanged() {}
    // Whether the change of a field is logged, with its old and new texts.
    virtual bool GetFieldChangeTexts(TTlmField *AField, const TVariant &AOldValue,
                                     const TVariant &ANewValue, QString &AOldText,
                                     QString &ANewText);
    virtual QString GetPlaceholderText() { return QStringLiteral("..."); }
    // The default value of a field in a new record; false when it has none.
    virtual bool GetNewRecordFieldValue(TTlmField *AField, TDateTime AGMTNow, TDateTime ALocalNow,
                                        TVariant &AValue);
    // False when GetNewRecordFieldValue surely gives the field nothing: a
    // new record asks only the others (a table overriding the one overrides
    // this as well). Report tables add rows by the hundred thousand.
    virtual bool MayHaveNewRecordFieldValue(TTlmField *AField) const;
    virtual void AfterLoad() {}
    // Reads the user's rights of the table and updates every field's access.
    virtual void UpdateAccessByUser();
    // The table's and its fields' activity from the enabled modules.
    virtual void UpdateActiveByModules();
    virtual TID GetSingleRecordID() { return TID(); }
    // Applies the user-data scheme kept under the table's general-values key.
    virtual void UpdateUserDataFieldsMeta();
    virtual int GetRowHeight() { return 32; }
    virtual int MaxRecordsPerFile() { return 10000; }

    // Makes sure the database has the tables of the user-defined views and
    // fields before a table with etoAllowTune builds its fields; their unit
    // installs it.
    using TTunedTablesCheck = std::function<void(TTlmCustomDataBase *ADataBase)>;
    static void SetTunedTablesCheck(TTunedTablesCheck ACheck);

    // The user-data scheme text of a general-values key; the general-values
    // table installs the reader. Without one the scheme is empty.
    using TUserDataMetaReader = std::function<QString(const TID &AKey)>;
    static void SetUserDataMetaReader(TUserDataMetaReader AReader);

    // The cached display-name lists (dropped on every data change).
    void DropNameLists();

    // Refreshes the invited fields of this table that read ASourceTable (all
    // when nullptr): their activity, captions, visibility and read right
    // follow their own and their source fields'.
    void RefreshInvitedFields(TTlmCustomTable *ASourceTable);

    // The fields a table copies in from the tables its references point at
    // (invited fields) are made when first asked for (true, the default) or
    // with the table: either way every list, name, macro and index of fields
    // gives the same answer.
    static void SetInvitedFieldsOnDemand(bool AValue);
    static bool InvitedFieldsOnDemand();
    // Whether the invited fields are still to be made.
    bool InvitedFieldsPending() const { return FieldsOnDemandPending(); }

    // Rebuilds the user-defined (calculated) fields of a table with
    // etoAllowTune from the records of "TunedFields".
    void UpdateTunedFields();

protected:
    // A row left the column store (the next notification tells it).
    void NoteRowRemoved() { FTouched.RowsRemoved = true; }
    // Narrows the write right UpdateAccessByUser found.
    void SetUserHasWriteAccess(bool AValue) { FUserHasWriteAccess = AValue; }
    // The construction steps (the virtual constructor): store, fields, marks.
    virtual void Create();
    // Creates the marks table "<name>Marks" with the char name "Y" through
    // the database; nullptr when no marks-table class is registered.
    virtual TTlmTable *CreateMarksTable();
    // Makes the fields every table shares, then CreateFields.
    void CreateStandardFields();
    // Invited fields for every reference field that asks for them: noted
    // here, made on first need (MakeFieldsOnDemand) in a table of a database
    // while InvitedFieldsOnDemand holds, otherwise at once.
    void CreateInvitedFields();
    // Makes the invited fields noted, those of the tables they copy first.
    void MakeFieldsOnDemand() override;
    bool MayBeFieldOnDemand(const QString &ANameOrMacro, bool AMacro) const override;
    // Frees the fields with notifications locked; run by the table while it is
    // whole.
    void DestroyFields();
    // The change kinds collected while notifications are locked.
    TTlmTableChanges CollectedChanges() const { return FChanges; }
    void SetCollectedChanges(TTlmTableChanges AChanges)
    {
        FChanges = AChanges;
        FQuietChanges = {};
    }

    // Hooks of the standard field adders.
    virtual void BeforeAddCreateDateTimeFields(QString &ANamePrefix, QString &ADateCaption,
                                               QString &ATimeCaption, TTlmFieldOptions &AOptions)
    {
    }
    virtual void BeforeAddActualFromField(QString &ACaption, TTlmFieldOptions &AOptions) {}
    virtual void BeforeAddActualToField(QString &ACaption, TTlmFieldOptions &AOptions) {}
    virtual void BeforeAddMarksField(QString &AName, QString &ACaption, TTlmFieldOptions &AOptions)
    {
    }
    virtual void BeforeAddNameField(QString &ACaption, TTlmFieldOptions &AOptions) {}
    virtual void BeforeAddOwnerEmployeeField(QString &AName, QString &ACaption,
                                             TTlmFieldOptions &AOptions)
    {
    }
    virtual void BeforeAddOwnerNameField(QString &AName, QString &ACaption,
                                         TTlmFieldOptions &AOptions)
    {
    }
    virtual void BeforeAddOwnerPartnerField(QString &AName, QString &ACaption,
                                            TTlmFieldOptions &AOptions)
    {
    }

    // The table named ATableName of the table's database (or, for an
    // independent table, of the active one); nullptr when none.
    TTlmCustomTable *DataBaseTable(const QString &ATableName) const;
    TTlmCustomDataBase *ModulesDataBase() const;

    TTlmIDField *FID = nullptr;
    TTlmIntegerField *FInArchive = nullptr;
    TTlmDateField *FActualFrom = nullptr;
    TTlmDateField *FActualTo = nullptr;
    TTlmRefsField *FMarks = nullptr;
    TTlmRefsField *FPrevMarks = nullptr;
    TTlmStringField *FMarkNames = nullptr;
    TTlmStringField *FName = nullptr;
    TTlmIntegerField *FSortWeight = nullptr;
    TTlmStringField *FSortWeightActual = nullptr;
    TTlmDateTimeFields *FCreateDateTime = nullptr;
    TTlmLookupField *FOwnerEmployee = nullptr;
    TTlmLookupField *FOwnerPartner = nullptr;
    TTlmStringField *FOwnerName = nullptr;
    TTlmLookupArrField *FEditors = nullptr;
    TTlmRefField *FLastEditor = nullptr;
    TTlmUserDataFields *FUserDataFields = nullptr;
    TTlmMemoField *FNotes = nullptr;
    TTlmRefField *FTreeParentField = nullptr;
    TTlmTable *FMarksTable = nullptr;

    int FLoading = 0;
    int FDuplicating = 0;
    int FImporting = 0;
    int FSaving = 0;
    int FEditorsLockCount = 0;
    bool FNoCancelOnEdit = false;
    std::optional<TTlmRecordNames> FNamesAll;
    std::optional<TTlmRecordNames> FNamesAccessed;

private:
    void FinishMarksTable();
    bool CheckAccess(bool AHasAccess, const TLocalizedString &ARefusal, bool ARaise,
                     bool AForceDisabled) const;
    // Builds the user-defined fields and listens to "TunedFields".
    void StartTuning();
    void StopTuning();
    void CheckTunedTables();
    TTlmDateField *AddActualPeriodField(bool AFrom, const QString &ACaption,
                                        const TTlmFieldOptions &AInclude,
                                        const TTlmFieldOptions &AExclude);
    void TunedFieldsNotify(TItfObject *ASender, NativeInt ANotify, NativeInt AParam1,
                           NativeInt AParam2);

    // One reference's invited fields as noted: the table they copy, how many
    // of its fields stood then (with its own invited fields, when those had
    // been noted: their number is added once they are made) and its display
    // field then. A table inviting its own fields reads them as they grow.
    struct TInvitation {
        TTlmCustomRefField *RefField = nullptr;
        TTlmCustomTable *Source = nullptr;
        int SourceFieldCount = 0;
        bool SourceInvitedIncluded = false;
        TTlmCustomStringField *SourceDisplayName = nullptr;
    };
    void AddInvitedFields(const TInvitation &AInvitation, int AMadeBefore);
    void MakeInvitedFields();

    QList<TInvitation> FInvitations;
    // 0 before the invited fields were noted, 1 noted, 2 made.
    int FInvitedStep = 0;
    int FInvitedCount = 0;
    bool FMakingInvitedFields = false;
    // The sub the invited fields follow.
    TNode *FInvitedAfterSub = nullptr;
    // UpdateActiveByModules ran: fields made later take the modules' activity.
    bool FActiveByModulesSet = false;

    TTlmTable *FTunedFieldsTable = nullptr;
    TTlmFieldDynArray FTunedFields;

    QString FTableName;
    QString FCharName;
    TTlmTableOptions FOptions;
    QString FTableCaption;
    QString FTableDescription;
    int FImageIndex = -1;
    int FImageIndex40 = 43;
    QString FTableUserAccessItemName;
    QString FTableTemplateGroupName;
    bool FActive = true;
    QList<TTlmRefField *> FSubTables;
    TSelectRecordOnFirstShowing FSelectRecordOnFirstShowing = srfsFirst;
    QString FViewNodeCaption;
    int FViewNodeImageIndex = -1;
    int FFacadeSearchOrder = 0;
    TTlmFieldDynArray FSortFieldsByDefault;
    TTlmFieldDynArray FFieldsDecodedOnLoad, FFieldEndsDecodedOnLoad;
    TTlmTransactionPriority FTransactionsPriority = etpNormal;
    int FTableVersion = 0;
    int FUnreadLoads = 0;
    TTlmTableChanges FChanges;
    TTlmTableTouchedRecords FTouched;
    int FNotifyLockCount = 0;
    TAddFormExecute FAddFormExecute;
    TEditFormExecute FEditFormExecute;
    TSelectRecordFormExecute FSelectRecordFormExecute;
    TSelectRecordsFormExecute FSelectRecordsFormExecute;
    bool FLogChanges = false;
    TTlmCustomDataBase *FDataBase = nullptr;
    std::unique_ptr<TModuleDepending> FModuleDepending;
    bool FUserHasReadAccess = true;
    std::optional<TAccessItemAddits> FUserReadAccessAddits;
    bool FUserHasWriteAccess = true;
    std::optional<TAccessItemAddits> FUserWriteAccessAddits;
};

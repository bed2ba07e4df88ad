#pragma once
// TTlmTable: the record cursor, the reference count, the read and update
// locks and the edit cycle of every table, and its read side (locating,
// walking, collecting, names and macros).
//
// The calling pattern of every change:
//
//   db->BeginTransaction(etpNormal);
//   table->BeginUpdate();
//   table->Append();              // or Locate(id) and Edit()
//   name->SetValue("…");
//   table->Post();                // an Add or Edit action into the transaction
//   table->EndUpdate();
//   db->EndTransaction();         // the outermost end writes the file
//
// Reading code brackets its work in BeginRead / EndRead, which puts the
// cursor back where it was and keeps cursor moves silent. Both lock stacks
// nest at most 512 deep; the 513th raises. Other misuse is logged as an error
// line naming the class and the operation, and the operation goes on.
#include "base/process/cuExceptions.h"
#include "engine/tables/unTlmCustomTable.h"

#include <functional>

class TMacros;
class TRecordReadValues;
class TFacadeSearchResultItem;
struct TFacadeSearchTexts;
struct TFooterAccumulator;
class TTlmChangeJournal;
class TTlmTransaction;
class TTlmTransactionChanges;
class TGridFilter;
class TGridFilters;

// Called once per record with the table positioned on it.
using TTableRecordProcess = std::function<void()>;
// Called with an identifier that could not be located.
using TTableUnlocatedRecordProcess = std::function<void(const TID &AID)>;
// The sort text of the current record.
using TTlmTableSortIDsProc = std::function<QString()>;

enum TTlmTableColoring { tclNone, tclReadOnly, tclBack, tclImportant, tclDeleted };

// Font attributes a table gives a grid cell; colours are $00BBGGRR values.
struct TTlmTableColoringAttribs {
    qint32 FontColor = -1; // -1: unchanged
    bool SetBold = false;
    bool SetItalic = false;
    bool SetUnderline = false;
    bool SetStrikeout = false;
};

enum TTriggerEventProcessKind { tepkAutomatic, tepkManual };

// What trigger processors get: the source record and what the table and its
// hooks add (persons, contacts, addresses, files). Owns its macro set.
class TTriggerEventParams
{
public:
    TTriggerEventParams();
    ~TTriggerEventParams();
    TTriggerEventParams(const TTriggerEventParams &) = delete;
    TTriggerEventParams &operator=(const TTriggerEventParams &) = delete;

    TTlmTable *FSourceTable = nullptr;
    TID FSourceRecord;
    TTlmTable *FPersonsTable = nullptr;
    TIDs FPersons;
    TID FContactClient, FContactPartner;
    TID FPromouterEmployee, FPromouterPartner, FPromouterClient;
    QStringList FEmails, FPhones, FFilesToAttach, FNewFileNamesShort;

    void SetSource(TTlmTable *ATable, const TID &ARecord);
    void SetFilesToAttach(const QStringList &AFiles, const QStringList &ANewShortNames);
    // The record's attached files (those of its folder and of the file
    // server), each with its name less the record identifier and "-" as the
    // short name.
    void SetFilesToAttachByRecordAttachedFiles(TTlmTable *ATable, const TID &ARecord);
    // The macro set of the source record: made empty on first use by
    // AddMacros; MacrosFilled also fills it once from the source record.
    TMacros *AddMacros();
    TMacros *MacrosFilled();

private:
    std::unique_ptr<TMacros> FMacros;
    bool FMacrosFilled = false;
};

class TTlmTable : public TTlmCustomTable
{
public:
    TTlmTable();
    ~TTlmTable() override;

    void CreateIndependent(TTlmTableOptions AOptions, TTlmTable *AMarksTable = nullptr) override;

    // ---- cursor
    // The current record's identifier, empty when there is none.
    TID Cur();
    // Moves made under a read lock are not announced.
    void SetCurrentRecordIndex(qint32 AIndex);
    bool Bof() const { return FBof; }
    bool Eof() const { return FEof; }
    void First();
    void Last();
    void Next();
    void Prior();
    qint32 RecordCount();
    bool IsEmpty() { return RecordCount() == 0; }
    bool IsEditing() const { return FEditingIndex >= 0; }
    bool IsInserting() const override { return FInsertingIndex >= 0; }
    qint32 InsertingIndex() const { return FInsertingIndex; }
    qint32 EditingIndex() const { return FEditingIndex; }
    qint32 BinaryLoadingIndex() const override { return FBinaryLoadingIndex; }
    void SetBinaryLoadingIndex(qint32 AIndex) { FBinaryLoadingIndex = AIndex; }

    // ---- reference count: the data is loaded while it is above zero
    int RefCount() const override { return FRefCount; }
    void IncRefCount() override;
    void DecRefCount() override;

    // ---- locks
    void BeginRead() override;
    void EndRead() override;
    int ReadLockCount() const { return FReadLockCount; }
    void BeginUpdate();
    void EndUpdate(bool ARestorePosition = true);
    int UpdateLockCount() const { return FIDStackCount; }
    static constexpr int MaxLockDepth = 512;

    // ---- edit cycle
    void Append();
    // Appends a record with the identifier; outside loading an identifier
    // the table already holds is refused (Exception) before anything changes.
    void AppendWithID(const TID &AID);
    // Locate(AID) and, when no record holds AID, AppendWithID(AID), the
    // identifier hashed once for both; whether it appended.
    bool LocateOrAppendWithID(const TID &AID);
    void Edit();
    void Post();
    void Cancel();
    void Delete();
    void DeleteRecords(const TIDs &AIDs, TTlmTableForEachOptions AOptions = {});
    void DeleteWithSubRecords(TTlmTableForEachOptions AOptions = {});
    void Clear();

    // ---- action log
    void LockLogging() { ++FLoggingLockCount; }
    void UnlockLogging() { --FLoggingLockCount; }
    // Unlocks and writes one summary entry.
    void UnlockLogging(int AAction, const TID &AChangedRecord, const QString &ADetails);
    void LogUserAction(int AAction, const TID &AChangedRecord, const QString &ADetails);
    int LoggingLockCount() const { return FLoggingLockCount; }

    // ---- trigger events
    using TTriggerFillProc = std::function<void(TTriggerEventParams &AParams)>;
    void CallTriggerFor(const TID &ARecord, int AEvent, const TTriggerFillProc &AFill = {},
                        TTriggerEventProcessKind AKind = tepkAutomatic);
    void CallTriggerForCurrent(int AEvent, TTriggerEventProcessKind AKind = tepkAutomatic,
                               const TTriggerFillProc &AFill = {});
    // The trigger processing of the database installs itself here.
    using TTriggerProcessor = std::function<void(int AEvent, TTriggerEventParams &AParams,
                                                 TTriggerEventProcessKind AKind)>;
    static void SetTriggerProcessor(TTriggerProcessor AProcessor);

    // ---- locating (each first checks that the table is referenced)
    bool Locate(const TID &AID, TTlmTableLocateOptions AOptions = {}) override;
    bool RowOfID(const TID &AID, qint32 &ARow) override;
    bool Locate(TTlmCustomRefField *ARefField, TTlmTableLocateOptions AOptions = {});
    bool Locate1(TTlmField *AField, const TVariant &AValue,
                 TTlmTableLocateOptions AOptions = {}) override;
    bool Locate2(TTlmField *AField1, TTlmField *AField2, const TVariant &AValue1,
                 const TVariant &AValue2, TTlmTableLocateOptions AOptions = {});
    bool Locate3(TTlmField *AField1, TTlmField *AField2, TTlmField *AField3,
                 const TVariant &AValue1, const TVariant &AValue2, const TVariant &AValue3,
                 TTlmTableLocateOptions AOptions = {});
    bool LocateEx(const TTlmFieldDynArray &AFields, const QList<TVariant> &AValues,
                  TTlmTableLocateOptions AOptions = {});
    // The record with the lowest row whose field holds any of the identifiers.
    bool LocateFirst(TTlmCustomRefField *AField, const TIDs &AIDs);
    TVariant Lookup(const TID &AID, TTlmField *AResultField);
    TVariant Lookup1(TTlmField *AFindField, const TVariant &AFindValue, TTlmField *AResultField);
    TVariant LookupEx(const TTlmFieldDynArray &AFields, const QList<TVariant> &AValues,
                      TTlmField *AResultField);

    // ---- walking
    // For procedures that change records, under an update lock; a procedure
    // that deletes the current record is called again where Delete left the
    // cursor.
    void ForEach(const TTableRecordProcess &AProc, TTlmTableForEachOptions AOptions, bool &ABreak);
    void ForEach(const TTableRecordProcess &AProc, TTlmTableForEachOptions AOptions = {});
    void ForEach(const TIDs &AIDs, const TTableRecordProcess &AProc,
                 TTlmTableForEachOptions AOptions = {},
                 const TTableUnlocatedRecordProcess &AUnlocated = {});
    // For reading, under a read lock; with a non-zero date only the records
    // actual on it (future ones not counted).
    void ForEachRead(const TTableRecordProcess &AProc, TTlmTableForEachOptions AOptions,
                     bool &ABreak, TDateTime AActualOn = 0);
    void ForEachRead(const std::function<void()> &AProc, TTlmTableForEachOptions AOptions) override;
    void ForEachRead(const TIDs &AIDs, const TTableRecordProcess &AProc, bool &ABreak,
                     TTlmTableForEachOptions AOptions = {},
                     const TTableUnlocatedRecordProcess &AUnlocated = {});

    // ---- collections and values
    TIDs CollectAll(TDateTime AActualOn = 0);
    TIDs CollectWithAnyOfMarks(const TIDs &AMarks, TDateTime AActualOn = 0);
    TIDs SortIDs(const TIDs &AIDs);
    TIDs SortIDs(const TIDs &AIDs, const TTlmFieldDynArray &AFields);
    TIDs SortIDs(const TIDs &AIDs, const TTlmTableSortIDsProc &ASortText);
    TVariant SummCurrency(TTlmField *AField);
    // The records that refer to any of the targets through a reference field
    // (owner links aside); with a list, every link as record and field.
    struct TLink {
        TID Record;
        TTlmField *Field;
    };
    bool GetLinksTo(TTlmTable *ATargetTable, const TIDs &ATargetIDs, bool AIncludeTargets,
                    QList<TLink> *ALinks = nullptr);
    // Raises "Циклическая ссылка на родительский узел" when the new parent's
    // chain leads back to the record.
    void CheckCycleParent(const TID &ARecord, const TID &ANewParent);

    // ---- names and images
    virtual QString CurrentDisplayName();
    QString DisplayNameByID(const TID &AID);
    QString DisplayNameByIDs(const TIDs &AIDs, const QString &ASeparator);
    virtual void FillNames(TTlmRecordNames &AList, bool AReadAccess, TDateTime AActualOn = 0);
    const TTlmRecordNames &NamesAll();
    const TTlmRecordNames &NamesAccessed();
    virtual int CurrentImageIndex() { return ImageIndex(); }
    int ImageIndexByID(const TID &AID);

    // ---- record tests and presentation
    bool CurrentIsActualOnDate(bool AFutureCounts, TDateTime ADate);
    bool CurrentIsActualOnPeriod(TDateTime AFrom, TDateTime ATo);
    virtual TTlmTableColoring CurrentColoring(TTlmField *AField) { return tclNone; }
    // The fields CurrentImageIndex and CurrentColoring read, beside those
    // that a view shows: their kept blocks are read ahead with the shown
    // columns' (TTlmField::DecodeKeptBlocksAhead).
    virtual TTlmFieldDynArray RecordLookFields() const { return {}; }
    virtual void CurrentColoringAttribs(TTlmField *AField, TTlmTableColoringAttribs &AAttribs);
    virtual void CurrentFillMacros(TMacros *AMacros);
    virtual QString CurrentFileCellsMeta() { return QString(); }
    virtual bool CanSelectCurrentInMatrix() { return false; }
    // The record that took the place of AGone, a record no longer there,
    // told by what the gone record held (ARead): a table whose records are
    // replaced whole (an order the channel's import made again) names the
    // one that stands for it now; none by default. The caller holds no lock.
    virtual TID ReplacementOf(const TID &AGone, const TRecordReadValues &ARead) { return {}; }
    // The user may read the current record (record-level rights).
    virtual bool CurrentCheckReadAccessEx() { return true; }
    // Whether CurrentCheckReadAccessEx may answer differently for different
    // records: its class or an ancestor overrides it. The table's creator
    // (CreateTableObject) sets it from the class; a table made otherwise
    // counts as one whose check reads the record.
    bool ClassReadCheckReadsRecord() const { return FClassReadCheckReadsRecord; }
    void SetClassReadCheckReadsRecord(bool AValue) { FClassReadCheckReadsRecord = AValue; }

    // ---- hooks of the edit cycle
    virtual void FillInitialRecords() {}
    // May change a value before a duplication copies it.
    virtual void DuplicateFieldValue(TTlmField *AField, TVariant &AValue) {}
    // After a record action of a transaction file was applied: the file's
    // name with folder (empty for a transaction not written yet), the
    // transaction, and which action it was.
    virtual void AfterApplyTransactionRecord(const QString &AFileName,
                                             const TTlmTransactionChanges *ATransaction, bool ADeleted,
                                             bool AEdited, bool AAdded)
    {
    }

    // ---- duplication and uniting (unTlmTableDuplicate.cpp)
    // Copies the current record with its sub-records (not those of owner
    // fields with foLinkToOwnerTableNoCopy); references among the copies point
    // at the copies. The copy becomes current; its identifier.
    TID DuplicateCurrentAndSubRecords();
    // Merges ASource into ATarget in one transaction: every reference of the
    // database and every sub-record moves to the target, the notes are joined,
    // the attached files renamed, and the source alone is deleted last.
    // Raises when either record is missing or both are the same.
    void UniteRecords(const TID &ASource, const TID &ATarget, bool AAllowArchiveLoad);
    // Appends a copy of every record of a table of the same layout, with the
    // same identifiers.
    void CopyRecords(TTlmTable *ASource);

    // ---- global search and footers (unTlmTableFacade.cpp)
    // Adds an item for every matching record the user may read (only the
    // records actual today in a table with validity).
    void FacadeSearch(const TFacadeSearchTexts &ATexts,
                      std::vector<std::unique_ptr<TFacadeSearchResultItem>> &AResultItems);
    virtual std::unique_ptr<TFacadeSearchResultItem>
    CurrentFacadeSearch(const TFacadeSearchTexts &ATexts);
    virtual std::unique_ptr<TFacadeSearchResultItem>
    FieldFacadeSearch(TTlmField *AField, const TFacadeSearchTexts &ATexts);
    // After the search window searched ATable: a table may add results found
    // through another table.
    virtual void FacadeSubSearch(
        TTlmTable *ATable, const std::vector<std::unique_ptr<TFacadeSearchResultItem>> &ATableItems,
        std::vector<std::unique_ptr<TFacadeSearchResultItem>> &AAllItems)
    {
    }
    // Records of one group share the field's value (every part of a split
    // stay carries the whole stay's money): footer totals count a group
    // once. Empty: the record is a group of its own.
    virtual TID CurrentFooterGroup(TTlmField *AField) { return {}; }
    // Whether CurrentFooterGroup can give a group for the field at all; a
    // footer reads the values of a field without groups by row.
    virtual bool HasFooterGroups(TTlmField *AField) { return false; }
    // Whether FooterGroupPossibleAt can tell by row, without moving the
    // current record, that a record is in no group (its values made present
    // first); false: every record is asked through CurrentFooterGroup.
    virtual bool PrepareFooterGroupRows() { return false; }
    virtual bool FooterGroupPossibleAt(qint32 ARow) { return true; }
    TFooterAccumulator FooterNormalBegin(TTlmField *AField);
    void FooterNormalCurrent(TTlmField *AField, TFooterAccumulator &AAccumulator);
    // Appends the summary lines (CR LF between them).
    void FooterNormalEnd(TTlmField *AField, const TFooterAccumulator &AAccumulator,
                         QString &ASummary);
    virtual void FooterCustomBegin(TTlmField *AField, TFooterAccumulator &AAccumulator) {}
    virtual void FooterCustomCurrent(TTlmField *AField, TFooterAccumulator &AAccumulator) {}
    virtual void FooterCustomEnd(TTlmField *AField, const TFooterAccumulator &AAccumulator,
                                 QString &ASummary)
    {
    }

    // ---- the filters of the grid that fills from the table just now (none
    // otherwise); fields that depend on the grid's filter read them
    TGridFilters *GridFilters() const { return FGridFilters; }
    TGridFilter *PeriodGridFilter() const { return FPeriodGridFilter; }
    void SetGridFilters(TGridFilters *AFilters, TGridFilter *APeriodFilter)
    {
        FGridFilters = AFilters;
        FPeriodGridFilter = APeriodFilter;
    }

    // Keeps the progress window alive; false when the user asked to stop.
    // The progress window installs the handler; without one, true.
    static bool ProgressPing();
    static void SetProgressPingHandler(std::function<bool()> AHandler);

protected:
    void Create() override;

    virtual void AfterDelete();
    virtual void AfterPost(qint32 AInsertingIndex, qint32 AEditingIndex);
    virtual void BeforeDelete();
    virtual void BeforeEdit();
    virtual void BeforeAppend();
    virtual void BeforePost(qint32 AInsertingIndex, qint32 AEditingIndex);
    // Recomputes the automatic marks of the current record (marks tables).
    virtual void CheckCurrentAutomaticMarks() {}
    // After a post that changed the marks of a table that keeps previous marks.
    virtual void CurrentMarksChanged() {}
    virtual void DeleteCurrentWithSubRecords(TTlmTableForEachOptions AOptions);
    virtual void SavePrevMarks();
    virtual void CurrentFillTriggerParams(TTriggerEventParams &AParams);
    virtual void SetNewRecordValues();
    virtual void FreeLookupCaches();
    void DataChanged() override;

    // The referencing check: a table nobody referenced is referenced now.
    void CheckReferenced();
    // The first user of a database table makes sure its data is loaded; the
    // loading of data files fills it. A failure takes the reference back.
    virtual void LoadIfNeeded();
    // Refuses to start an add or edit (or a delete) while another record is
    // still being added or edited.
    void CheckNoOpenRecord(const char *AOperation);
    // Logging is on: the table logs, and neither it nor its database is locked.
    bool LoggingOn() const;
    // The start row of a search, -1 when nothing is to be searched.
    qint32 SearchStartRow(TTlmTableLocateOptions AOptions);
    // A hit (>= 0) becomes current unless the options say otherwise; a miss
    // with etloRaiseException raises.
    bool FinishLocate(qint32 ARow, TTlmTableLocateOptions AOptions, const TID &AID);
    qint32 LocateExRow(const TTlmFieldDynArray &AFields, const QList<TVariant> &AValues,
                       qint32 AStartRow);
    // Cancel and Delete: the cursor goes to the previous row, the row leaves
    // the index and the store.
    void RemoveRow(qint32 ARow);

private:
    static TTlmChangeJournal *ChangeJournalOf(TTlmTable *ATable);
    // AHash is AID's (GetIDHash).
    void AppendRecord(const TID &AID, quint32 AHash, bool ACheckUnique);
    bool LocateHashed(const TID &AID, quint32 AHash, TTlmTableLocateOptions AOptions);
    void WriteAddOrEdit(qint32 AInsertingIndex, qint32 AEditingIndex);
    // Each identifier located in turn; stops on a false progress ping or the
    // break flag.
    void WalkIDs(const TIDs &AIDs, const TTableRecordProcess &AProc,
                 TTlmTableForEachOptions AOptions, const TTableUnlocatedRecordProcess &AUnlocated,
                 const bool *ABreak);
    const TTlmRecordNames &CachedNames(std::optional<TTlmRecordNames> &ACache, bool AReadAccess);

    int FRefCount = 0;
    bool FBof = true;
    bool FEof = true;
    QList<TID> FIDStack;
    int FIDStackCount = 0;
    QList<qint32> FPositionStack;
    int FPositionStackCount = 0;
    qint32 FInsertingIndex = -1;
    qint32 FEditingIndex = -1;
    qint32 FBinaryLoadingIndex = -1;
    int FReadLockCount = 0;
    int FLoggingLockCount = 0;
    QString FSavedDeletingDisplayName;
    int FClearing = 0;
    TID FSavedDeletingID;
    bool FDeletingUnposted = false;
    bool FReferencedByLookupFieldsRefreshing = false;
    // Some data field may hold a value saved by BeforeEdit (none does
    // otherwise).
    bool FSavedValuesKept = false;
    bool FClassReadCheckReadsRecord = true;
    // Transaction levels opened by BeginUpdate, per update-lock level.
    QList<bool> FUpdateTransactions;
    TGridFilters *FGridFilters = nullptr;
    TGridFilter *FPeriodGridFilter = nullptr;
};

// The plain exception of the lock limits ("Table read cycle error").
class ETableCycleError : public Exception
{
public:
    using Exception::Exception;
    QString ClassName() const override { return QStringLiteral("Exception"); }
};

#pragma once
// Data cells and the field base. A table is a tree of data cells: a field
// (TTlmField, one column of the table, one value per record in the column
// store) or a field group whose sub cells are fields. A field always works on
// its table's current record.
//
// Every field class implements the value protocol: readers call
// BeforeValueAccess (deferred loading, computing) before they read the current
// record; writers call ValueChanging before and ValueChanged after a stored
// value changed (a write that changes nothing reports nothing). Reading or
// writing while the table has no current record logs an error line and goes
// on: reads give the empty value and writes store nothing.
//
// Values leave memory in three forms (the knot form of transactions, the row
// form and the column blocks of data files); each kind implements all three.
#include "base/process/cuEnum.h"
#include "base/values/cuID.h"
#include "engine/storage/unColumnBlock.h"
#include "engine/storage/unTlmDataFileLayout.h"
#include "engine/storage/unTable.h"
#include "engine/fields/unTlmFieldHost.h"

#include <QStringList>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class TKnot;
class TParamWriter;
class TBooleanColumn;
class TTlmCustomFieldCellCalc;
class TTlmFieldCalcByEvent;
class TTlmFieldCalcByFormula;
class TTlmFieldAggregate;
class TTlmFieldLookup;
class TTlmFieldDeferredData;
struct TTlmFieldDeferredDataItem;
class TTlmDeferredFieldsFormat;
class TTlmDeferredFieldsTableSaveFormatMetadata;
class TTlmFieldBlockData;
class TTlmFieldBlockOutput;
class TTlmSavedRecords;

class TTlmCustomDataCell : public TTlmCustomFieldsContainer
{
public:
    // The cell becomes the last sub of AOwner and belongs to AOwner's table.
    explicit TTlmCustomDataCell(TTlmCustomFieldsContainer *AOwner);
    ~TTlmCustomDataCell() override;

    virtual QString ClassName() const { return QStringLiteral("TTlmCustomDataCell"); }
    TTlmFieldHostTable *GetOwnerTable() override { return FTable; }
    TTlmFieldHostTable *Table() const { return FTable; }

    bool Active() const { return FActiveByModules && FCustomActive; }
    bool ActiveByModules() const { return FActiveByModules; }
    bool CustomActive() const { return FCustomActive; }
    // Also on every sub cell; reports etcFieldAttribs when it changes.
    void SetCustomActive(bool AValue);
    bool UserHasReadAccess() const { return FUserHasReadAccess; }
    bool UserHasWriteAccess() const { return FUserHasWriteAccess; }
    // A group is null when every sub cell is.
    virtual bool IsNull();
    bool HasValue() { return !IsNull(); }

    // The cell's module conditions, nullptr when it has none.
    const TModuleDepending *ModuleDepending() const { return FModuleDepending.get(); }
    // Add a condition here and on every sub cell, then ModulesChanged.
    void NeedModule(int AModule);
    void NeedAnyModule(const TIntegerDynArray &AModules);
    // Adds another set's conditions to this cell only.
    void NeedModules(const TModuleDepending &AModuleDepending);
    // Makes the cell's conditions equal to AModuleDepending (this cell only).
    void SetModuleDepending(const TModuleDepending &AModuleDepending);
    virtual void UpdateActiveByModules(bool AParentActive, const TIntegerDynArray &AEnabledModules);

    // Takes read and write access (or write access only), here and on every
    // sub cell; reports etcFieldAttribs.
    void DenyReadAccess();
    void DenyWriteAccess();

    // A group works on its sub cells, skipping calculated fields (HideTheField
    // reaches those too); Copy pairs the sub cells of two groups of one class
    // by position.
    virtual void Clear();
    virtual void Copy(TTlmCustomDataCell *ASource);
    virtual void Copy(const TRowData &ARowData);
    virtual void HideTheField();

protected:
    // Called after module conditions were added.
    virtual void ModulesChanged() {}
    TModuleDepending &ModuleDependingForWrite();
    // Reports one kind of change to the table (not while it frees its fields).
    void ReportChange(TTlmTableChange AChange);
    // The sub cells in order (subs that are no cells are skipped).
    QList<TTlmCustomDataCell *> SubCells() const;
    // A sub cell that is a data field or no field at all.
    static bool IsStoredCell(TTlmCustomDataCell *ACell);

    TTlmFieldHostTable *FTable = nullptr;

private:
    std::unique_ptr<TModuleDepending> FModuleDepending;
    bool FActiveByModules = true;
    bool FCustomActive = true;
    bool FUserHasReadAccess = true;
    bool FUserHasWriteAccess = true;
};

// How many flag columns of calculated fields have been made in this process
// (CalculatedColumnsMade).
extern std::atomic<quint64> GTlmCalculatedColumnsMade;

class TTlmField : public TTlmCustomDataCell
{
public:
    // CreateEx: Caption is AFieldName when ACaption is empty. The field enters
    // the table's field and data-field lists and the table is told etcLayout.
    // With foUseOverrider a Boolean field named AFieldName + "Overrider" is
    // created beside it.
    TTlmField(TTlmCustomFieldsContainer *AOwner, const QString &AFieldName, const QString &ACaption,
              const TTlmFieldOptions &AOptions);
    ~TTlmField() override;

    QString ClassName() const override { return QStringLiteral("TTlmField"); }
    // The class name less "TTlm" and "Field": "String", "Currency", "Refs".
    QString FieldType() const;

    const QString &FieldName() const { return FFieldName; }
    void SetFieldName(const QString &AFieldName);
    // Position in the table's field list.
    int FieldIndex() const;
    void SetFieldIndex(int AIndex);
    const TTlmFieldOptions &Options() const { return FOptions; }
    // Reports etcFieldAttribs when the set changes.
    void SetOptions(const TTlmFieldOptions &AOptions);
    const QString &Caption() const { return FCaption; }
    void SetCaption(const QString &ACaption);
    const QString &Description() const { return FDescription; }
    void SetDescription(const QString &AValue) { FDescription = AValue; }
    const QString &ControlCaption() const { return FControlCaption; }
    void SetControlCaption(const QString &AValue) { FControlCaption = AValue; }
    const QString &Measure() const { return FMeasure; }
    void SetMeasure(const QString &AValue) { FMeasure = AValue; }
    const QString &Macro() const { return FMacro; }
    void SetMacro(const QString &AValue) { FMacro = AValue; }
    const QString &CustomMacroDescriptionsPath() const { return FCustomMacroDescriptionsPath; }
    void SetCustomMacroDescriptionsPath(const QString &AValue)
    {
        FCustomMacroDescriptionsPath = AValue;
    }
    // For an invited field the reference field's caption, then #1 and the
    // external field's path when it has one; otherwise the custom path.
    QString MacroDescriptionsPath() const;
    int ImageIndex() const { return FImageIndex; }
    void SetImageIndex(int AValue) { FImageIndex = AValue; }
    const TID &TunedField() const { return FTunedField; }
    void SetTunedField(const TID &AValue) { FTunedField = AValue; }
    // Null when there is none.
    TVariant NewRecordDefaultValue() const;
    // Whether a default for new records was set (it may be the null value).
    bool HasNewRecordDefaultValue() const { return FNewRecordDefaultValue.has_value(); }
    void SetNewRecordDefaultValue(const TVariant &AValue) { FNewRecordDefaultValue = AValue; }

    bool IsDataField() const { return FIsDataField; }
    // foReadOnly, or calculated by event or by formula.
    bool ReadOnly() const;
    bool Required() const { return FOptions.Contains(foRequired); }
    bool Modified() const { return FModified; }
    void SetModified(bool AValue) { FModified = AValue; }
    TTlmBooleanField *Overrider() const { return FOverrider; }
    TTlmStringField *AdditValuesField() const { return FAdditValuesField; }
    void SetAdditValuesField(TTlmStringField *AField) { FAdditValuesField = AField; }
    // The "Value" parameters of the children of the "Addits" knot held by the
    // AdditValuesField; empty without one.
    QStringList AdditValues();
    TAlignment Alignment() const;

    // The value before the current edit, kept by the table's edit cycle.
    const std::optional<TVariant> &SavedValue() const { return FSavedValue; }
    void SetSavedValue(const TVariant &AValue) { FSavedValue = AValue; }
    void ClearSavedValue() { FSavedValue.reset(); }

    // Hiding sets foHidden and clears foHideByDefault and foMinor; showing
    // clears foHidden and foHideByDefault.
    void HideTheField() override;
    void ShowTheField();

    // ---- calculations (at most one; a calculated field is no data field)
    TTlmCustomFieldCellCalc *Calc() const { return FCalc.get(); }
    TTlmFieldCalcByEvent *CalcByEvent() const { return FCalcByEvent; }
    TTlmFieldCalcByFormula *CalcByFormula() const { return FCalcByFormula; }
    TTlmFieldAggregate *Aggregate() const { return FAggregate; }
    TTlmFieldLookup *Lookup() const { return FLookup; }
    void InitCalcByEvent(const TTlmFieldDynArray &ADependentOnFields, std::function<void()> AOnCalc,
                         std::function<void()> AOnCalcWholeColumn = {});
    // The formula text is then set through CalcByFormula()->SetFormula.
    void InitCalcByFormula();
    void InitAggregate(const TTlmFieldDynArray &AFields, TTlmField *ASetValueField);
    void InitLookup(TTlmCustomRefField *AOwnKeyField, TTlmField *ARefToValueField,
                    TTlmCustomRefField *ARefSearchField = nullptr);
    // Step i from element i of each array; the search fields may be fewer.
    void InitLookup(const TTlmCustomRefFieldDynArray &AOwnKeyFields,
                    const TTlmFieldDynArray &ARefToValueFields,
                    const TTlmCustomRefFieldDynArray &ARefSearchFields = {});
    // The fields calculated from this one.
    const TTlmFieldDynArray &DependentFields() const { return FDependentFields; }
    void AddDependentField(TTlmField *AField);
    void RemoveDependentField(TTlmField *AField);

    // Before the current record's value is read: deferred values are loaded and
    // a stale calculated value is computed.
    void BeforeValueAccess();
    // Before whole-column work: every value loaded and computed.
    void BeforeAllValuesAccess();
    void ResetCurValueCalculated();
    void ResetAllValuesCalculated();

    // ---- deferred column data (kept undecoded after a table file was loaded)
    TTlmFieldDeferredData *DeferredData() const { return FDeferredData.get(); }
    // Keeps ASize bytes of ASrcData (from its position) for the records from
    // the table's loading index to its record count.
    void DeferColumnValues(const TTlmDeferredFieldsFormat *AFormat, ByteReader &ASrcData,
                           std::unique_ptr<TTlmDeferredFieldsTableSaveFormatMetadata> AMetadata,
                           const TBooleanDynArray &ARecordsToLoad, qsizetype ASize);
    // The same for a block in place: a view into bytes that AKeeper keeps
    // alive until the block is decoded and that decoding may overwrite
    // (copied when AKeeper is empty).
    // (copied when AKeeper is empty). With ACount >= 0 the block holds only
    // the ACount records from AOffset on of those (a field's block of
    // records, each in its own item).
    void DeferColumnBlock(const TTlmDeferredFieldsFormat *AFormat, QByteArrayView ABlock,
                          std::shared_ptr<const void> AKeeper,
                          std::unique_ptr<TTlmDeferredFieldsTableSaveFormatMetadata> AMetadata,
                          const TBooleanDynArray &ARecordsToLoad, qint32 AOffset = 0,
                          qint32 ACount = -1);
    // Decodes every kept block when AUpToIndex is negative or within them,
    // and stores every value a kind kept pending. A block that cannot be
    // decoded fails only its own records: it is logged, and reading or
    // changing one of them raises EDataError each time.
    void LoadDeferredValues(qint32 AUpToIndex);
    // What reading or changing the value of record AIndex needs: for a kind
    // that keeps blocks pending, the kept block that holds the record
    // deciphered and inflated and that record's value stored; for the others LoadDeferredValues
    // (AUpToIndex). Failures as in LoadDeferredValues.
    void LoadDeferredRecord(qint32 AIndex, qint32 AUpToIndex);
    // Whether some records' values could not be decoded: the table must not
    // save over the file that holds them.
    bool HasUnreadableValues() const { return !FUnreadable.isEmpty(); }
    // Raises EDataError naming the field when the record's value could not
    // be decoded (any record's, for a negative index).
    void CheckReadable(qint32 AIndex) const;
    // The row left the table: the unreadable ranges after it move up.
    void RowRemoved(qint32 ARow);
    // Loads the block for the records from the table's loading index on.
    void LoadColumnValuesNow(ByteReader &AStream, const QStringList &AStrings,
                             const TBooleanDynArray &ARecordsToLoad);
    // Drops the kept blocks undecoded.
    void ClearDeferredData();
    // Starts deciphering and inflating the kept blocks on a worker thread, so
    // that the first read finds them ready instead of doing it here; the
    // worker also reads them as the kind would (BlockPreparer), down to
    // columns of their own where the kind makes them, and the first read
    // stores what was read, on this thread, as it would have stored the
    // block. Does nothing when no block is kept or a worker runs already.
    // AEndsOnly: of the field's own blocks only the first and the last
    // (TTlmFieldDeferredData::DecodeAhead); a looked-up value's key fields
    // whole still.
    void DecodeKeptBlocksAhead(bool AEndsOnly = false);
    // Whether reading a record decodes only the kept block that holds it
    // (the kind keeps blocks pending), so that a view showing one screen of
    // the column decodes that screen's blocks alone; otherwise the first
    // read decodes every kept block.
    bool DecodesBlockOfRecord() const { return KeepsBlocksPending(); }
    // Decodes the kept blocks of the fields on the thread pool, one worker
    // per field for the kinds that decode into their own columns only, the
    // others here one after another; a block that cannot be decoded fails
    // as in LoadDeferredValues.
    static void LoadDeferredValuesOf(const TTlmFieldDynArray &AFields);

    // ---- whole passes: besides the current-record protocol, each kind reads
    // a record's stored value by row through a typed, non-virtual reader
    // (TextAt, ValueAt, HasValueAt, IDAt, StreamAt). PrepareWholePass makes
    // every value present first (kept blocks decoded, calculated values
    // computed); the readers then only read, also from several threads.
    void PrepareWholePass() { BeforeAllValuesAccess(); }
    // The same for several fields, their blocks decoded side by side.
    static void PrepareWholePass(const TTlmFieldDynArray &AFields);
    // AsDisplayVariant of each record of ARows (rows of the table) into AOut,
    // read by row without moving the current record, when the kind can give
    // them so equal to what AsDisplayVariant gives record by record; false
    // (AOut untouched) when it cannot, and the caller reads record by record.
    virtual bool DisplayVariantsByRow(const std::vector<qint32> &ARows,
                                      std::vector<TVariant> &AOut)
    {
        return false;
    }
    // The same for a kind whose display values are floating numbers or null:
    // ANumbers gets each value (0 for null) and ANulls 1 for a null, else 0.
    virtual bool DisplayNumbersByRow(const std::vector<qint32> &ARows,
                                     std::vector<double> &ANumbers, std::vector<char> &ANulls)
    {
        return false;
    }

    // ---- invited fields: mirrors of a field of another table reached through
    // one of this table's reference fields
    TTlmCustomRefField *InvitedByOwnField() const { return FInvitedByOwnField; }
    TTlmField *InvitedExternalField() const { return FInvitedExternalField; }
    int InviteLevel() const { return FInviteLevel; }
    void SetInvited(TTlmCustomRefField *AOwnField, TTlmField *AExternalField, int AInviteLevel);
    // Activity, caption, visibility and read access from the two fields.
    void UpdateInvitedField();

    // For a user-defined field: takes read access unless the rights allow it.
    void SetAccessByUser(ITlmTunedFieldRights *ARights);

    // ---- values of the current record
    virtual TVariant AsVariant() = 0;
    virtual void SetAsVariant(const TVariant &AValue) = 0;
    // AsVariant; with foPassword as many "*" as the password has characters.
    virtual TVariant AsDisplayVariant();
    virtual void SetAsDisplayVariant(const TVariant &AValue) { SetAsVariant(AValue); }
    virtual TVariant AsFormulaValue() { return AsDisplayVariant(); }
    virtual TVariant AsOleVariant() { return AsVariant(); }
    virtual void SetAsOleVariant(const TVariant &AValue) { SetAsVariant(AValue); }
    virtual QString AsDisplayText(TTlmDisplayValueOptions AOptions = {});
    virtual QString AsSortValue();
    virtual QString AsSummaryValue(const TVariant &AValue, TTlmDisplayValueOptions AOptions = {});
    // The table and records this field's value refers to (lookups and
    // aggregates); nothing for a plain field.
    virtual void GetLink(TTlmFieldHostTable *&ARefTo, TIDs &AIDs);
    // The first record from AFromIndex on holding AValue, or -1.
    virtual qint32 IndexOf(const TVariant &AValue, qint32 AFromIndex) = 0;
    // How a value computed by a formula is stored.
    virtual void SetCalcByFormulaValue(const TVariant &AValue) { SetAsVariant(AValue); }

    using TTlmCustomDataCell::Copy;
    // AsVariant of ASource (fields of one class copy raw values).
    void Copy(TTlmCustomDataCell *ASource) override;
    void Copy(const TRowData &ARowData) override;

    // ---- knot form: a parameter named FieldName (the difference form:
    // FieldName + ".Difference")
    // The value goes to a knot or straight into a transaction's text
    // through the same writer.
    virtual void WriteValue(TParamWriter &AOut) = 0;
    virtual void WriteValueDifference(TParamWriter &AOut, const TVariant &APrevValue) {}
    void SaveValue(TKnot &AKnot);
    void SaveValueDifference(TKnot &AKnot, const TVariant &APrevValue);
    // The first parameter of the name read through LoadValueText (and the
    // difference through LoadValueDifferenceText).
    void LoadValue(const TKnot &AKnot);
    void LoadValueDifference(const TKnot &AKnot);
    // The value from the text of that parameter, nullptr when the knot has
    // none (a bare flag gives an empty text): whoever holds the text of a
    // change loads it without a knot, with the knot form's result.
    virtual void LoadValueText(const QString *AText) = 0;
    virtual void LoadValueDifferenceText(const QString *AText) {}
    // LoadValueText of a text that lives only for the call: a field that
    // stores texts as given enters it without a QString made.
    virtual void LoadValueView(QStringView AText);
    // Whether LoadValueText(nullptr) leaves a record being added as it is
    // (its value still empty, nothing else touched): then an addition need
    // not hand the field a value its changes do not name.
    bool MissingValueKeepsAdded() const
    {
        return !FDeferredData && !FAggregate && MissingValueKeepsEmpty();
    }
    // Fields whose value is a number read from the text: the reading (of
    // the text alone, safe on any thread; nullptr for fields of texts), and
    // the loading of what it read from a text of a parameter (AHasText: the
    // text was not empty) with LoadValueText's result on that text. Whoever
    // reads many texts ahead reads their numbers there.
    using TTextNumberReader = double (*)(QStringView AText);
    virtual TTextNumberReader TextNumberReader() const { return nullptr; }
    virtual void LoadValueNumber(double ANumber, bool AHasText) {}
    QString DifferenceParamName() const { return FFieldName + QStringLiteral(".Difference"); }

    // ---- row form: one value with its width code (1, 8, 16, 32 or 64; 0 for
    // nothing); texts as positions in the format's text table
    virtual void WriteRecordValue(ByteWriter &AStream, QStringList &AStrings,
                                  TStringIndexLookup &AStringIndex, int &AWidth) = 0;
    virtual void ReadRecordValue(ByteReader &AStream, int AWidth, const QStringList &AStrings) = 0;

    // ---- column form: one block of all records (or those flagged)
    virtual void WriteColumnValues(ByteWriter &AStream, const TBooleanDynArray &ARecordsToSave,
                                   QStringList &AStrings, TStringIndexLookup &AStringIndex) = 0;
    // The same for the records of one block of a save, into AOut (cleared);
    // by default through WriteColumnValues with the records' flags. Only
    // reads the field's own columns, so the blocks of several fields and
    // files are written side by side.
    virtual void WriteColumnBlock(const TTlmSavedRecords &ARecords, TTlmFieldBlockOutput &AOut);
    // The bytes of the records' texts, a text as often as records hold it (a
    // text field's; 0 for other kinds): what a save splits a long text field
    // into blocks of records by, the same for the same values whatever was
    // read or loaded before.
    virtual qint64 StoredTextBytes(const TTlmSavedRecords &) { return 0; }
    // Decodes one block, keeping the flagged entries (all when the flags are
    // empty); AExpectedCount, when known, is checked before anything is read.
    virtual void ReadColumnValues(ByteReader &AStream, const QStringList &AStrings,
                                  TVariantDynArray &AValues, const TBooleanDynArray &ARecordsToLoad,
                                  qint64 AExpectedCount = AnyColumnCount) = 0;
    // Stores one block into the records from ABeginIndex on, without change
    // reports; "Invalid data block size" when the count does not fit.
    virtual void LoadColumnValues(qint32 ABeginIndex, qint32 ACount,
                                  const TBooleanDynArray &ARecordsToLoad,
                                  const QStringList &AStrings, ByteReader &AStream) = 0;
    // The same from a deciphered and inflated block; by default through
    // LoadColumnValues with the block's texts.
    virtual void LoadColumnBlock(qint32 ABeginIndex, qint32 ACount,
                                 const TBooleanDynArray &ARecordsToLoad,
                                 TTlmFieldBlockData &ABlock);
    virtual bool SameValueAsRecord(qint32 AIndex) = 0;
    virtual void AssignValueFromRecord(qint32 AIndex) = 0;
    // Makes the columns a block would be decoded into, so that blocks of
    // several fields can be decoded on other threads.
    virtual void PrepareColumnLoad() {}
    // Gives back the room the columns a block was decoded into kept for
    // growing, on the decoding thread once every block of the field is in.
    virtual void TrimLoadedColumns() {}
    // Room in the field's column for the chunk of a block of ACount records
    // (ARestCount with the blocks after it) to be inflated straight into, as
    // LoadColumnBlock then takes it; none by default.
    virtual TFieldChunkRoom ChunkRoomFor(qint32 ACount, qint64 ARestCount,
                                         const TBooleanDynArray &ARecordsToLoad)
    {
        Q_UNUSED(ACount);
        Q_UNUSED(ARestCount);
        Q_UNUSED(ARecordsToLoad);
        return {};
    }
    // Whether LoadColumnValues touches nothing but this field's own columns
    // once PrepareColumnLoad made them.
    virtual bool CanLoadInParallel() const { return false; }
    // What the kind reads of a deciphered and inflated block ahead of need,
    // on the worker that deciphered it (DecodeKeptBlocksAhead): it fills the
    // block's scratch and prepared parts (TTlmFieldBlockData) and sets
    // Prepared, or raises and leaves the block to be read when stored. It
    // holds nothing of the field, which may be destroyed meanwhile (the kept
    // blocks wait for the worker); none by default.
    using TBlockPreparer =
        std::function<void(const TTlmFieldDeferredDataItem &, TTlmFieldBlockData &)>;
    virtual TBlockPreparer BlockPreparer() const { return {}; }

protected:
    // ---- values kept pending: a kind may take a deciphered and inflated
    // block in without storing its values, and store a record's value only
    // when the record is first read or changed, so that a grid showing one
    // screen of a large column stores that screen's values alone. Whatever
    // needs every value (a whole pass, a save, a deletion among them) has
    // them all stored first, as a block decoded whole stores them.
    // Whether the kind does.
    virtual bool KeepsBlocksPending() const { return false; }
    // Takes a decoded block in, checked as LoadColumnBlock checks it (and
    // raising as it does, before anything is kept); a block the kind cannot
    // keep pending is stored through LoadColumnBlock.
    virtual void KeepBlockPending(qint32 ABeginIndex, qint32 ACount,
                                  const TBooleanDynArray &ARecordsToLoad,
                                  TTlmFieldBlockData &ABlock)
    {
        LoadColumnBlock(ABeginIndex, ACount, ARecordsToLoad, ABlock);
    }
    // The item's block deciphered and inflated now, as DecodeAhead's worker
    // makes it, and kept with the item for its decoding (unless it was so
    // already); the failure, if any, which the decoding meets again. Only
    // while no DecodeAhead worker runs on the field's data.
    static std::exception_ptr ExtractBlockAhead(TTlmFieldDeferredDataItem &AItem);
    // The last record whose value is pending, -1 when none is.
    virtual qint32 LastPendingIndex() const { return -1; }
    // Stores the record's value when it is pending.
    virtual void LoadPendingValue(qint32 AIndex) {}
    // Stores every pending value.
    virtual void LoadPendingValues() {}
    // Drops the pending values unstored.
    virtual void ClearPendingValues() {}

    virtual TAlignment GetDefaultAlignment() const { return taLeftJustify; }
    // MissingValueKeepsAdded for the kind, its values neither deferred nor
    // aggregated; a kind that loads a missing value its own way says so.
    virtual bool MissingValueKeepsEmpty() const { return false; }
    // Before a value is written: the record check and the deferred values.
    void ValueChanging()
    {
        if (FDeferredData || FTable->CurrentRecordIndex() < 0)
            ValueChangingSlow();
    }
    // After a stored value changed: the modified flags, the dependents' stale
    // flags, and etcCurrentRecordData for a data field.
    void ValueChanged();
    // The current record's row when it is one of the table's rows, else -1.
    qint32 ValueIndex() const
    {
        const qint32 index = FTable->CurrentRecordIndex();
        return index >= 0 && index < RecordCount() ? index : -1;
    }
    qint32 RecordCount() const { return FTable->DataTable()->RecordCount(); }
    // The records a column block covers: all, or those flagged.
    QList<qint32> SelectedRecords(const TBooleanDynArray &ARecordsToSave) const;
    // The entry count a block to be loaded must have: the length of the flags
    // when given, else ACount.
    static qint64 ExpectedBlockCount(qint32 ACount, const TBooleanDynArray &ARecordsToLoad);
    // The count ReadColumnValues checks: AExpectedCount when known, else the
    // length of the flags when given.
    static qint64 ReadBlockCount(qint64 AExpectedCount, const TBooleanDynArray &ARecordsToLoad);
    // Room for what a block of ACount records stores (ANeeded of something),
    // widened to what the field's blocks decoded after it in the same run
    // (ARestCount records with its own) will need when they are like it: an
    // array sized once for all of them is not moved and grown block by block.
    static qsizetype RoomForRestOfLoad(qsizetype ANeeded, qint32 ACount, qint64 ARestCount);
    // Entry AEntry of a block is wanted: no flags, or its flag is True.
    static bool EntryKept(const TBooleanDynArray &ARecordsToLoad, qsizetype AEntry)
    {
        return ARecordsToLoad.isEmpty() ||
               (AEntry < ARecordsToLoad.size() && ARecordsToLoad[AEntry]);
    }
    // The wanted entries of a decoded block, each as AEntryValue(entry).
    template <class EntryValue>
    static TVariantDynArray KeptEntries(qsizetype ACount, const TBooleanDynArray &ARecordsToLoad,
                                        EntryValue AEntryValue)
    {
        TVariantDynArray values;
        for (qsizetype e = 0; e < ACount; ++e)
            if (EntryKept(ARecordsToLoad, e))
                values.append(AEntryValue(e));
        return values;
    }
    // The wanted values of an indexed-text column block, as texts (Null for
    // an empty one): the column form of every text-stored kind.
    static TVariantDynArray ReadIndexedTextColumn(ByteReader &AStream, const QStringList &AStrings,
                                                  const TBooleanDynArray &ARecordsToLoad,
                                                  qint64 AExpectedCount);
    // Calls AProc with each kept entry of a decoded block and its row: the
    // k-th kept entry goes to row ABeginIndex + k. Raises "Invalid data block
    // size" before anything is stored when the kept entries would run past
    // the table's records.
    void ForEachLoadedEntry(qsizetype AEntryCount, qint32 ABeginIndex,
                            const TBooleanDynArray &ARecordsToLoad,
                            const std::function<void(qsizetype AEntry, qint32 ARow)> &AProc) const;
    // The check of ForEachLoadedEntry alone; gives the count of kept entries.
    qint32 CheckLoadedEntries(qsizetype AEntryCount, qint32 ABeginIndex,
                              const TBooleanDynArray &ARecordsToLoad) const;
    // Clears the current-record flag of every dependent, recursively.
    void ResetDependentsCalculated(qint32 AIndex)
    {
        if (FNoDependentFlagsAt.load(std::memory_order_relaxed) !=
            GTlmCalculatedColumnsMade.load(std::memory_order_relaxed))
            ResetDependentsCalculatedSlow(AIndex);
    }

private:
    friend class TTlmFieldHostTable;

    void ValueChangingSlow();
    void ResetDependentsCalculatedSlow(qint32 AIndex);

    void LogRecordIndex(const char *AOperation) const;
    // Deciphers, inflates and stores a kept block with the buffers of AData;
    // the failure, if any.
    std::exception_ptr DecodeBlock(TTlmFieldDeferredDataItem &AItem, TTlmFieldBlockData &AData);
    // Records a kept block that failed to decode.
    void BlockUnreadable(const TTlmFieldDeferredDataItem &AItem, std::exception_ptr AError);
    // Deciphers and inflates the kept blocks that hold record AIndex and
    // hands them to KeepBlockPending.
    void KeepDeferredBlocksPending(qint32 AIndex);
    // Deciphers and inflates the blocks side by side, then, in order on this
    // thread, stores each (LoadColumnBlock) or, when AKeepPending, takes it
    // in pending (KeepBlockPending). Each block stands for its own file's
    // records: one that fails is recorded unreadable and the others go on.
    void DecodeDeferredBlocks(std::vector<std::unique_ptr<TTlmFieldDeferredDataItem>> AItems,
                              bool AKeepPending);
    void MakeCalculated(std::unique_ptr<TTlmCustomFieldCellCalc> ACalc);
    void FreeDependentsCalculated();

    TTlmFieldOptions FOptions;
    QString FFieldName;
    TID FTunedField;
    QString FCaption;
    QString FDescription;
    QString FControlCaption;
    std::optional<TVariant> FNewRecordDefaultValue;
    std::unique_ptr<TTlmCustomFieldCellCalc> FCalc;
    TTlmFieldCalcByEvent *FCalcByEvent = nullptr;
    TTlmFieldCalcByFormula *FCalcByFormula = nullptr;
    TTlmFieldAggregate *FAggregate = nullptr;
    TTlmFieldLookup *FLookup = nullptr;
    TTlmFieldDynArray FDependentFields;
    // The count of flag columns made (CalculatedColumnsMade) when no
    // dependent was found to have one.
    static constexpr quint64 NotCheckedYet = ~quint64(0);
    std::atomic<quint64> FNoDependentFlagsAt{NotCheckedYet};
    TTlmCustomRefField *FInvitedByOwnField = nullptr;
    TTlmField *FInvitedExternalField = nullptr;
    int FInviteLevel = 0;
    int FImageIndex = -1;
    QString FMeasure;
    QString FMacro;
    QString FCustomMacroDescriptionsPath;
    bool FIsDataField = false;
    TTlmStringField *FAdditValuesField = nullptr;
    TTlmBooleanField *FOverrider = nullptr;
    std::optional<TVariant> FSavedValue;
    bool FModified = false;
    std::unique_ptr<TTlmFieldDeferredData> FDeferredData;
    // Records whose kept block failed to decode, with the cause.
    struct TUnreadableRange {
        qint32 Begin;
        qint32 Count;
        QString Error;
    };
    QList<TUnreadableRange> FUnreadable;
};

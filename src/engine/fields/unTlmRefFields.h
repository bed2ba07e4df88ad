#pragma once
// Record identifiers and references. Every record is identified by the text in
// its table's identifier field; the field keeps the identifiers' hashes beside
// them and, once the first search from row 0 asked for them, an index of
// (hash, row) slots, so that a record is found by comparing the few rows
// whose slots stand between its hash's home and the next free slot.
// References keep one identifier (TTlmRefField) or several joined
// with "," (TTlmRefsField); the lookup groups pair such a hidden reference
// with a text field showing the referenced records' names.
#include "engine/fields/unTlmStringFields.h"

#include <array>
#include <cstdlib>
#include <memory>
#include <vector>

class TIntegerColumn;
struct TIDIndexSlot;

class TTlmIDField : public TTlmField
{
public:
    TTlmIDField(TTlmCustomFieldsContainer *AOwner, const QString &AFieldName,
                const QString &ACaption, const TTlmFieldOptions &AOptions);
    ~TTlmIDField() override;
    QString ClassName() const override { return QStringLiteral("TTlmIDField"); }

    TID Value();
    // Whether the current record's identifier is AID: Value() == AID without
    // the identifier's text made.
    bool ValueIs(const TID &AID);
    // The same with AID's hash (GetIDHash) at hand: another record's
    // identifier is mostly told apart by its hash alone.
    bool ValueIs(const TID &AID, quint32 AHash);
    void SetValue(const TID &AID);
    // The same with AID's hash (GetIDHash) at hand.
    void SetValue(const TID &AID, quint32 AHash);
    TStringColumn *Values() const { return FValues; }
    TIntegerColumn *Hashes() const { return FHashes; }

    // The table allows the index (every table but single-record tables);
    // the table turns it off while it is cleared.
    bool AllowIndexes() const { return FAllowIndexes; }
    void SetAllowIndexes(bool AValue) { FAllowIndexes = AValue; }
    // The index is built and kept current.
    bool UseIndexes() const { return FUseIndexes; }
    // The rows the index holds under a hash, in the order a search meets
    // them: the order they came into the index.
    QList<qint32> IndexedRows(quint32 AHash) const;
    // The entries the index holds.
    qint64 IndexedCount() const { return FIndexed; }

    // The first record at or after AFromIndex holding exactly AID, or -1.
    // From row 0 with the index allowed, through the index (built on the
    // first such search); otherwise by scanning the hashes.
    qint32 IndexOfID(const TID &AID, qint32 AFromIndex = 0);
    // The same with AID's hash (GetIDHash) at hand.
    qint32 IndexOfID(const TID &AID, quint32 AHash, qint32 AFromIndex);
    // Called by the table before it deletes the record: the row leaves the
    // index and every later row in it moves down by one (also when the
    // deleted record has no identifier).
    void RemoveFromIndexes(qint32 AIndex);
    // Frees the index and stops keeping it.
    void ClearIndexes();
    // Room in the index for AEntries identifiers in all (those held
    // included), where the index is allowed: the slots adding them one by
    // one would have grown it to, taken at once (building the index if it
    // was not). Many records about to be added (transaction files applied
    // at opening) then cost one index rather than a few dozen ever larger
    // ones.
    void ReserveIndex(qint64 AEntries);

    bool IsNull() override { return Value().isEmpty(); }
    void Clear() override { SetValue(TID()); }
    TVariant AsVariant() override { return IDToVar(Value()); }
    void SetAsVariant(const TVariant &AValue) override { SetValue(VarToText(AValue)); }
    using TTlmField::Copy;
    void Copy(TTlmCustomDataCell *ASource) override;
    qint32 IndexOf(const TVariant &AValue, qint32 AFromIndex) override;

    void WriteValue(TParamWriter &AOut) override;
    void LoadValueText(const QString *AText) override;
    void WriteRecordValue(ByteWriter &AStream, QStringList &AStrings,
                          TStringIndexLookup &AStringIndex, int &AWidth) override;
    void ReadRecordValue(ByteReader &AStream, int AWidth, const QStringList &AStrings) override;
    // Plain texts.
    void WriteColumnValues(ByteWriter &AStream, const TBooleanDynArray &ARecordsToSave,
                           QStringList &AStrings, TStringIndexLookup &AStringIndex) override;
    void ReadColumnValues(ByteReader &AStream, const QStringList &AStrings,
                          TVariantDynArray &AValues, const TBooleanDynArray &ARecordsToLoad,
                          qint64 AExpectedCount = AnyColumnCount) override;
    void LoadColumnValues(qint32 ABeginIndex, qint32 ACount, const TBooleanDynArray &ARecordsToLoad,
                          const QStringList &AStrings, ByteReader &AStream) override;
    void LoadColumnBlock(qint32 ABeginIndex, qint32 ACount, const TBooleanDynArray &ARecordsToLoad,
                         TTlmFieldBlockData &ABlock) override;
    void WriteColumnBlock(const TTlmSavedRecords &ARecords, TTlmFieldBlockOutput &AOut) override;
    // The same chunk in stretches, for one too large to hold whole: its
    // start (false when no texts follow it), then the texts of the records
    // from AFrom to ATo (their places among ARecords), each appended to AOut.
    bool WriteColumnBlockStart(const TTlmSavedRecords &ARecords, TBigArray<char> &AOut);
    void WriteColumnBlockTexts(const TTlmSavedRecords &ARecords, qsizetype AFrom, qsizetype ATo,
                               TBigArray<char> &AOut);
    bool SameValueAsRecord(qint32 AIndex) override { return false; }
    void AssignValueFromRecord(qint32 AIndex) override {}
    bool CanLoadInParallel() const override { return true; }
    void TrimLoadedColumns() override;
    TFieldChunkRoom ChunkRoomFor(qint32 ACount, qint64 ARestCount,
                                 const TBooleanDynArray &ARecordsToLoad) override;

    // While one lives (the applying of transaction files), the identifiers
    // of records whose block of a data file is still kept undecoded are read
    // where they lie: the current record's, whether it is one, and a search
    // by identifier read the block's bytes (deciphered once, and kept for
    // its decoding) rather than storing every identifier and building the
    // index first. Every answer is the one the stored column gives. The
    // blocks are stored as ever once a whole pass, a save, a deletion or
    // the change of a stored record needs them, or after a few searches.
    class TKeptLooks
    {
    public:
        explicit TKeptLooks(TTlmIDField *AField);
        ~TKeptLooks();
        TKeptLooks(const TKeptLooks &) = delete;
        TKeptLooks &operator=(const TKeptLooks &) = delete;

    private:
        TTlmIDField *FField;
    };

    // ---- whole passes (after PrepareWholePass): a record's identifier by row
    TID IDAt(qint32 ARow) const
    {
        return ARow >= 0 && ARow < FValues->Count() ? FValues->TextAt(ARow) : TID();
    }

private:
    // Stores an identifier and its hash (AHash) at a row, keeping the
    // index; False when the row already held it.
    bool StoreID(qint32 AIndex, const TID &AID, quint32 AHash);
    void WriteIDs(ByteWriter &AStream, const TTlmSavedRecords &ARecords);
    // Whether no record of ARecords has an identifier.
    bool AllEmptyAt(const TTlmSavedRecords &ARecords) const;
    // Stores the identifiers of a block. A stream lying in the room after
    // the text store (ChunkRoomFor) is moved into AMoveOut first when the
    // identifiers are entered one by one.
    void LoadIDs(qint32 ABeginIndex, qint32 ACount, const TBooleanDynArray &ARecordsToLoad,
                 ByteReader &AStream, qint64 ARestCount = 0,
                 TBigArray<char> *AMoveOut = nullptr);
    // LoadIDs' path for a block of ASCII identifiers, every record loading
    // into rows still empty, without the index: the texts go into the store in
    // one run. False, with nothing read, when the block is not such.
    bool LoadAsciiIDs(qint32 ARow, qsizetype ACount, const TBooleanDynArray &ARecordsToLoad,
                      ByteReader &AStream, quint32 *AEntries);
    quint32 StoredHash(qint32 AIndex) const;
    // ---- the identifiers of the kept blocks (TKeptLooks)
    struct TKeptIDs;
    // The kept blocks read, nullptr when they cannot answer (no looks, none
    // kept, or what the column would meet storing them: an unreadable
    // block, a calculation, an index).
    TKeptIDs *KeptIDs();
    // The current record's identifier, whether it is AID (with its hash
    // AHash), the first record from AFromIndex on holding AID: from the kept
    // blocks and, for the rows they do not hold, the column; False when the
    // kept blocks cannot answer.
    bool KeptValue(TID &AValue);
    bool KeptValueIs(const TID &AID, quint32 AHash, bool &AIs);
    bool KeptIndexOfID(const TID &AID, quint32 AHash, qint32 AFromIndex, qint32 &ARow);
    // The first row of [AFrom, ATo) whose stored identifier is AID.
    qint32 ColumnIndexOfID(const TID &AID, quint32 AHash, qint32 AFrom, qint32 ATo) const;
    int FKeptLooks = 0;
    struct TFreeSlots {
        void operator()(TIDIndexSlot *ASlots) const { std::free(ASlots); }
    };
    // Takes ASlots slots (at least a few dozen), the rows held so far moved
    // into them in the order they stood.
    void MakeSlots(qsizetype ASlots);
    void AddToIndex(quint32 AHash, qint32 AIndex);
    void RemoveFromIndex(quint32 AHash, qint32 AIndex);
    // Builds the index with room for at least AEntries identifiers.
    void BuildIndexes(qint64 AEntries = 0);

    TStringColumn *FValues = nullptr;
    TIntegerColumn *FHashes = nullptr;
    // The index: open addressing with linear probing over (hash, row) slots
    // (unTlmRefFields.cpp). A search reads the slots from its hash's home to
    // the first free one and compares the texts of the rows of its own hash
    // only.
    std::unique_ptr<TIDIndexSlot[], TFreeSlots> FSlots;
    qsizetype FSlotCount = 0;
    qint64 FIndexed = 0;
    bool FAllowIndexes = false;
    bool FUseIndexes = false;
};

class TTlmCustomRefField : public TTlmCustomStringBasedField
{
public:
    using TTlmCustomStringBasedField::TTlmCustomStringBasedField;
    QString ClassName() const override { return QStringLiteral("TTlmCustomRefField"); }

    TTlmFieldHostTable *RefTo() const { return FRefTo; }
    // A table over employees makes the persons table the referenced one (and
    // itself OverEmployeeTable); with foLinkToOwnerTable the field becomes a
    // sub-table link of the referenced table.
    void SetRefTo(TTlmFieldHostTable *ATable);
    TTlmFieldHostTable *OverEmployeeTable() const { return FOverEmployeeTable; }
    void SetOverEmployeeTable(TTlmFieldHostTable *ATable) { FOverEmployeeTable = ATable; }
    TTlmFieldHostTable *FilteringTable() const { return FFilteringTable; }
    void SetFilteringTable(TTlmFieldHostTable *ATable) { FFilteringTable = ATable; }
    const QString &GroupingCaption() const { return FGroupingCaption; }
    void SetGroupingCaption(const QString &AValue) { FGroupingCaption = AValue; }
    // The first field calculated from this one (a lookup group's name field).
    TTlmField *LookupField() const;

    virtual TID GetFirstID() = 0;
    virtual TIDs GetIDs() = 0;
    virtual bool HasID(const TID &AID) = 0;

private:
    TTlmFieldHostTable *FRefTo = nullptr;
    TTlmFieldHostTable *FOverEmployeeTable = nullptr;
    TTlmFieldHostTable *FFilteringTable = nullptr;
    QString FGroupingCaption;
};

class TTlmRefField : public TTlmCustomRefField
{
public:
    using TTlmCustomRefField::TTlmCustomRefField;
    QString ClassName() const override { return QStringLiteral("TTlmRefField"); }

    TID Value() { return GetStringValue(); }
    void SetValue(const TID &AID) { SetStringValue(AID); }

    TID GetFirstID() override { return Value(); }
    TIDs GetIDs() override { return IDToIDs(Value()); }
    bool HasID(const TID &AID) override { return Value() == AID; }
};

class TTlmRefsField : public TTlmCustomRefField
{
public:
    using TTlmCustomRefField::TTlmCustomRefField;
    QString ClassName() const override { return QStringLiteral("TTlmRefsField"); }

    TIDs Value() { return CommaTextToIDs(GetStringValue()); }
    void SetValue(const TIDs &AIDs) { SetStringValue(IDsToCommaText(AIDs)); }
    // The identifiers joined with ",", no quoting.
    QString ValueStr() { return GetStringValue(); }

    // Fewer than two identifiers: the stored text (Null when empty); more: an
    // array of texts.
    TVariant AsVariant() override;
    void SetAsVariant(const TVariant &AValue) override { SetValue(VarToIDs(AValue)); }
    QString AsDisplayText(TTlmDisplayValueOptions AOptions = {}) override
    {
        return GetStringValue();
    }
    QString AsSortValue() override { return GetStringValue(); }

    TID GetFirstID() override;
    TIDs GetIDs() override { return Value(); }
    bool HasID(const TID &AID) override { return ContainsID(Value(), AID); }
};

// A hidden reference field AName + "ID" and a text field AName showing the
// result field of the referenced record.
class TTlmLookupField : public TTlmCustomDataCell
{
public:
    TTlmLookupField(TTlmCustomFieldsContainer *AOwner, const QString &AName,
                    const QString &ACaption, const TTlmFieldOptions &AOptions,
                    TTlmCustomStringField *ALookupResultField);
    QString ClassName() const override { return QStringLiteral("TTlmLookupField"); }

    TTlmRefField *ID() const { return FID; }
    TTlmStringField *Name() const { return FName; }

private:
    TTlmRefField *FID = nullptr;
    TTlmStringField *FName = nullptr;
};

// The same over several references: AName + "IDs" and the joined names.
class TTlmLookupArrField : public TTlmCustomDataCell
{
public:
    TTlmLookupArrField(TTlmCustomFieldsContainer *AOwner, const QString &AName,
                       const QString &ACaption, const TTlmFieldOptions &AOptions,
                       TTlmCustomStringField *ALookupResultField);
    QString ClassName() const override { return QStringLiteral("TTlmLookupArrField"); }

    TTlmRefsField *IDs() const { return FIDs; }
    TTlmStringField *Names() const { return FNames; }

private:
    TTlmRefsField *FIDs = nullptr;
    TTlmStringField *FNames = nullptr;
};

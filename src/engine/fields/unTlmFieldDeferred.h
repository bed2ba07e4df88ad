#pragma once
// Deferred column data: after a table file was loaded, a field may keep its
// column block undecoded and decode it on first access. The save formats that
// defer (the column formats of the table data files) supply the extraction of
// a kept block and may attach metadata (such as the key text of the file).
#include "engine/fields/unTlmTypes.h"
#include "engine/storage/unColumnBlock.h"
#include "engine/storage/unTlmDataFileLayout.h"

#include <QByteArray>
#include <QList>

class TColumn;
class TBooleanColumn;
#include <QStringList>

#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <vector>

// Whatever a deferring format keeps beside a block; owned by the block.
class TTlmDeferredFieldsTableSaveFormatMetadata
{
public:
    virtual ~TTlmDeferredFieldsTableSaveFormatMetadata() = default;
};

// A kept block deciphered and inflated: the column chunk and the string
// table, either as bytes in place (in buffers a decoding worker keeps from
// block to block) or as the texts the older interface gives.
class TTlmFieldBlockData
{
public:
    TTlmFieldBlockData();
    ~TTlmFieldBlockData();
    TTlmFieldBlockData(const TTlmFieldBlockData &) = delete;
    TTlmFieldBlockData &operator=(const TTlmFieldBlockData &) = delete;

    QByteArrayView Chunk() const { return FChunk; }
    // Whether the table is there as bytes, for Table() and TableBytes().
    bool HasTableBytes() const { return !FListsSet; }
    // The table's bytes: the count and the var-strings.
    QByteArrayView TableBytes() const { return FTable; }
    // The table's texts in place (only with HasTableBytes), read on first use.
    const TStringTableView &Table();
    // The table as texts, made on first use.
    const QStringList &Strings();

    // ---- for the formats
    // The chunk and the table's bytes (a string list), kept by the caller
    // (usually in Buffers) until the block is decoded.
    void SetBytes(QByteArrayView AChunk, QByteArrayView ATable);
    void SetLists(QByteArray AChunk, QStringList AStrings);
    TFieldBlockBuffers Buffers;
    // The block's own bytes when the decoder may overwrite them, else nullptr.
    char *InPlace = nullptr;
    // Where the field's column offers to take the chunk itself (set only
    // while the field decodes the block on its own thread), else empty.
    TFieldChunkRoom ChunkRoom;
    // The records of this block and of the field's blocks decoded after it
    // in the same run (0: this block's alone), for sizing columns once.
    qint64 RestRecordCount = 0;

    // ---- scratch for the fields' decoders, also kept from block to block
    TBigArray<quint32> Indexes{BigMemory::Buffer}, Entries{BigMemory::Buffer};
    TBigArray<quint64> Values{BigMemory::Buffer}; // room for values of up to 8 bytes
    TBigArray<bool> Nulls{BigMemory::Buffer};

    // ---- what the field's kind read of the block ahead of need, on the
    // worker that deciphered it (TTlmField::PrepareBlockAhead): the scratch
    // above filled as the kind's decoder fills it for PreparedCount entries,
    // and the columns the entries make when they fill a detached column of
    // their own. Set anew (SetBytes, SetLists) means nothing prepared.
    bool Prepared = false;
    qint64 PreparedCount = 0;
    bool PreparedFlag = false; // the kind's: null values seen, or all texts empty
    bool PreparedNegativeZeros = false; // a -0 among the values (TakeRange)
    std::unique_ptr<TColumn> PreparedValues;
    std::unique_ptr<TBooleanColumn> PreparedHasValues;
    // Whether the kind's reading of ACount entries is at hand.
    bool PreparedFor(qint64 ACount) const { return Prepared && PreparedCount == ACount; }
    void ClearPrepared();
    // The table's places read ahead (Table()), taken by a keeper of the
    // table's bytes that moved them to ABase.
    void TakeTable(TStringTableView &AView, const char *ABase);

    // Room for ACount values of T in Values.
    template <class T> T *ValuesFor(qsizetype ACount)
    {
        static_assert(sizeof(T) <= sizeof(quint64) && alignof(T) <= alignof(quint64));
        Values.ResizeForWriting(ACount);
        return reinterpret_cast<T *>(Values.Data());
    }

private:
    QByteArrayView FChunk, FTable;
    QByteArray FChunkArray;
    QStringList FStrings;
    TStringTableView FTableView;
    bool FListsSet = false;
    bool FTableRead = false;
    bool FStringsMade = false;
};

// The part of a deferring save format that decodes a kept block: the field's
// column chunk and its text table. One object per format, alive for the run.
class TTlmDeferredFieldsFormat
{
public:
    virtual ~TTlmDeferredFieldsFormat() = default;
    virtual void ExtractFieldValues(const QByteArray &AData,
                                    const TTlmDeferredFieldsTableSaveFormatMetadata *AMetadata,
                                    QByteArray &AColumnChunk, QStringList &AStrings) const = 0;
    // The same into the worker's buffers; by default through
    // ExtractFieldValues on a copy of the block.
    virtual void ExtractFieldBlock(QByteArrayView ABlock,
                                   const TTlmDeferredFieldsTableSaveFormatMetadata *AMetadata,
                                   TTlmFieldBlockData &AData) const;
};

// Decoding buffers shared by the workers of one decoding run: a worker takes
// a set, decodes a block and gives it back; the sets are freed with the run.
class TTlmFieldBlockDataPool
{
public:
    TTlmFieldBlockDataPool();
    ~TTlmFieldBlockDataPool();
    std::unique_ptr<TTlmFieldBlockData> Take();
    void Give(std::unique_ptr<TTlmFieldBlockData> AData);

private:
    struct TSets;
    std::unique_ptr<TSets> FSets;
};

struct TTlmFieldDeferredDataItem {
    const TTlmDeferredFieldsFormat *Format = nullptr;
    // The block: a copy of its own, or a view into bytes that Keeper keeps
    // (bytes the block's decoder may overwrite: a block is decoded once).
    QByteArray Data;
    std::shared_ptr<const void> Keeper;
    QByteArrayView Kept;
    QByteArrayView Block() const { return Keeper ? Kept : QByteArrayView(Data); }
    TBooleanDynArray RecordsToLoad; // may be empty: every record of the range
    std::unique_ptr<TTlmDeferredFieldsTableSaveFormatMetadata> Metadata;
    qint32 BeginIndex = 0;
    qint32 RecordCount = 0;
    // The block deciphered and inflated ahead of need by the data's worker
    // (DecodeAhead), or why it could not be: set on the worker, read once the
    // worker was waited for (TakeItems).
    bool AheadDone = false;
    std::unique_ptr<TTlmFieldBlockData> Ahead;
    std::exception_ptr AheadError;
    // The item's place in the running DecodeAhead's list, -1 when not in it.
    int AheadSlot = -1;
};

class TTlmFieldDeferredData
{
public:
    TTlmFieldDeferredData() = default;
    TTlmFieldDeferredData(const TTlmFieldDeferredData &) = delete;
    TTlmFieldDeferredData &operator=(const TTlmFieldDeferredData &) = delete;
    ~TTlmFieldDeferredData();

    int Count() const { return int(FItems.size()); }
    const TTlmFieldDeferredDataItem &GetItems(int AIndex) const;
    // The last record index of all ranges, -1 when empty.
    qint32 LastRecordIndex() const { return FLastRecordIndex; }

    void Add(std::unique_ptr<TTlmFieldDeferredDataItem> AItem);
    // Takes every item out (the data become empty), once a worker started by
    // DecodeAhead is done with them.
    std::vector<std::unique_ptr<TTlmFieldDeferredDataItem>> TakeItems();
    // Takes out the items whose records hold record AIndex: it waits only
    // for the worker's job on those items, when it started one on them (one
    // not started yet is left to the caller, and the worker skips it).
    std::vector<std::unique_ptr<TTlmFieldDeferredDataItem>> TakeItemsOf(qint32 AIndex);
    void Clear();

    // Runs AJob on each item held now, on a thread of its own (one item after
    // another, the last records' first: a view shows the newest records
    // first), unless a worker was started already or no
    // thread can be had; whether it started. The job may change its item
    // alone. Whatever reaches the items here (TakeItems, Clear, GetItems, the
    // destruction) waits for the worker first; items added meanwhile are not
    // its concern.
    // AEndsOnly: only the first and the last item, those of the records a
    // view of one screen shows first (the oldest or the newest).
    bool DecodeAhead(std::function<void(TTlmFieldDeferredDataItem &)> AJob, bool AEndsOnly = false);
    // Whether DecodeAhead's worker was started and not yet waited for.
    bool DecodingAhead() const { return FAhead.valid(); }

    // What a field read of the items held now without storing their values
    // (TTlmIDField's identifiers, read where their blocks lie): dropped as
    // soon as an item comes in or goes out.
    class TLook
    {
    public:
        virtual ~TLook() = default;
    };
    TLook *Look() const { return FLook.get(); }
    void SetLook(std::unique_ptr<TLook> ALook) { FLook = std::move(ALook); }
    // An item itself, for such a reading: only while no DecodeAhead worker
    // runs (DecodingAhead false).
    TTlmFieldDeferredDataItem &Item(int AIndex) { return *FItems[size_t(AIndex)]; }

private:
    struct TAheadRun;
    void WaitAhead() const;
    // Keeps DecodeAhead's worker off the item, waiting for its job on it
    // when it started one.
    void TakeFromAhead(const TTlmFieldDeferredDataItem &AItem);

    std::vector<std::unique_ptr<TTlmFieldDeferredDataItem>> FItems;
    qint32 FLastRecordIndex = -1;
    std::unique_ptr<TLook> FLook;
    mutable std::future<void> FAhead;
    std::shared_ptr<TAheadRun> FAheadRun;
};

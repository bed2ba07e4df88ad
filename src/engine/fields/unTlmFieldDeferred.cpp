/*
 * Keeps blocks of field values that are still to be decoded, each covering a run of records, and
 * lets one background thread decode them before they are needed. DecodeAhead starts that thread
 * over raw pointers to the items; calls that hand out or destroy items first wait for it, either
 * entirely through WaitAhead or for a single item through TakeFromAhead. The second half holds a
 * decoded block, whose string table is parsed and converted on first use, and a locked pool that
 * reuses such blocks and their buffers.
 */
#include "engine/fields/unTlmFieldDeferred.h"

#include "engine/storage/unColumns.h"
#include "engine/storage/unParallel.h"

#include <condition_variable>
#include <mutex>
#include <system_error>

// Which items DecodeAhead's worker took, finished or must leave alone, by
// their slots.
struct TTlmFieldDeferredData::TAheadRun {
    // Free may go to Running (the worker claimed it) or to Taken (the owner claimed it first), and
    // Running ends in Done. Both claims are made under Lock, so an item has one claimant.
    enum TState : char { Free, Running, Done, Taken };
    std::mutex Lock;
    std::condition_variable Changed;
    std::vector<TState> States;
};

TTlmFieldDeferredData::~TTlmFieldDeferredData()
{
    // The worker holds raw pointers to the items, so it must end before they are destroyed.
    WaitAhead();
}

const TTlmFieldDeferredDataItem &TTlmFieldDeferredData::GetItems(int AIndex) const
{
    WaitAhead();
    return *FItems[size_t(AIndex)];
}

void TTlmFieldDeferredData::Add(std::unique_ptr<TTlmFieldDeferredDataItem> AItem)
{
    // The last record covered, inclusive: BeginIndex 100 with 50 records gives 149.
    const qint32 last = AItem->BeginIndex + AItem->RecordCount - 1;
    FLook.reset();
    FItems.push_back(std::move(AItem));
    FLastRecordIndex = qMax(FLastRecordIndex, last);
}

std::vector<std::unique_ptr<TTlmFieldDeferredDataItem>> TTlmFieldDeferredData::TakeItems()
{
    WaitAhead();
    FLastRecordIndex = -1;
    FLook.reset();
    return std::exchange(FItems, {});
}

std::vector<std::unique_ptr<TTlmFieldDeferredDataItem>>
TTlmFieldDeferredData::TakeItemsOf(qint32 AIndex)
{
    std::vector<std::unique_ptr<TTlmFieldDeferredDataItem>> taken, kept;
    FLastRecordIndex = -1;
    FLook.reset();
    for (auto &item : FItems) {
        const qint32 last = item->BeginIndex + item->RecordCount - 1;
        if (AIndex >= item->BeginIndex && AIndex <= last) {
            TakeFromAhead(*item);
            taken.push_back(std::move(item));
        } else {
            FLastRecordIndex = qMax(FLastRecordIndex, last);
            kept.push_back(std::move(item));
        }
    }
    FItems = std::move(kept);
    return taken;
}

void TTlmFieldDeferredData::TakeFromAhead(const TTlmFieldDeferredDataItem &AItem)
{
    // Without a run in progress, or for an item that was given no slot, there is no worker to wait
    // for.
    if (!FAhead.valid() || !FAheadRun || AItem.AheadSlot < 0 ||
        AItem.AheadSlot >= int(FAheadRun->States.size()))
        return;
    TAheadRun &run = *FAheadRun;
    std::unique_lock<std::mutex> guard(run.Lock);
    auto &state = run.States[size_t(AItem.AheadSlot)];
    // A Free item is marked Taken, so the worker will skip it and the wait below returns at once.
    // A Running one is waited for until Done; after that the worker does not touch it again.
    if (state == TAheadRun::Free)
        state = TAheadRun::Taken;
    run.Changed.wait(guard, [&] { return state != TAheadRun::Running; });
}

void TTlmFieldDeferredData::Clear()
{
    WaitAhead();
    FLook.reset();
    FItems.clear();
    FLastRecordIndex = -1;
}

bool TTlmFieldDeferredData::DecodeAhead(std::function<void(TTlmFieldDeferredDataItem &)> AJob,
                                        bool AEndsOnly)
{
    // A finished run still counts as valid until WaitAhead collects it, so a second call before
    // that returns false.
    if (FAhead.valid() || FItems.empty())
        return false;
    // The worker walks the items held now through a list of its own, so
    // that items added meanwhile do not move anything under it.
    std::vector<TTlmFieldDeferredDataItem *> items;
    items.reserve(FItems.size());
    for (size_t i = 0; i < FItems.size(); ++i) {
        const auto &item = FItems[i];
        // With five items and AEndsOnly, the slots become 0, -1, -1, -1, 1. Slots index the
        // worker's list, not FItems.
        if (AEndsOnly && i != 0 && i + 1 != FItems.size()) {
            item->AheadSlot = -1;
            continue;
        }
        item->AheadSlot = int(items.size());
        items.push_back(item.get());
    }
    auto run = std::make_shared<TAheadRun>();
    run->States.assign(items.size(), TAheadRun::Free);
    try {
        FAhead = std::async(std::launch::async, [items = std::move(items), run,
                                                 AJob = std::move(AJob)] {
            // One item after another on this one thread, the last first: a
            // field of many blocks of records (the log's details) keeps one
            // core busy, not every one, while the view's first fill runs
            // beside it and takes the blocks it shows itself. An item whose
            // job did not end is decoded when needed, as if none had been
            // started; one taken out meanwhile (TakeItemsOf) is its taker's
            // and may be gone.
            for (size_t i = items.size(); i-- > 0;) {
                {
                    std::lock_guard<std::mutex> guard(run->Lock);
                    if (run->States[i] != TAheadRun::Free)
                        continue;
                    run->States[i] = TAheadRun::Running;
                }
                try {
                    AJob(*items[i]);
                } catch (...) {
                }
                // Done is set even when the job threw, otherwise TakeFromAhead would wait for ever
                // on this item.
                std::lock_guard<std::mutex> guard(run->Lock);
                run->States[i] = TAheadRun::Done;
                run->Changed.notify_all();
            }
        });
    } catch (const std::system_error &) {
        for (const auto &item : FItems)
            item->AheadSlot = -1;
        return false; // no thread to be had: the items are decoded when needed
    }
    FAheadRun = std::move(run);
    return true;
}

void TTlmFieldDeferredData::WaitAhead() const
{
    if (FAhead.valid())
        FAhead.get();
}


// ---- decoded blocks

TTlmFieldBlockData::TTlmFieldBlockData() = default;

TTlmFieldBlockData::~TTlmFieldBlockData() = default;

void TTlmFieldBlockData::ClearPrepared()
{
    Prepared = false;
    PreparedCount = 0;
    PreparedFlag = false;
    PreparedNegativeZeros = false;
    PreparedValues.reset();
    PreparedHasValues.reset();
}

void TTlmFieldBlockData::TakeTable(TStringTableView &AView, const char *ABase)
{
    // Makes sure the view is parsed before it is handed over. Clearing FTableRead afterwards makes
    // the next Table() read FTable again.
    Table();
    AView.TakeRebased(FTableView, ABase);
    FTableRead = false;
}

const TStringTableView &TTlmFieldBlockData::Table()
{
    if (!FTableRead) {
        FTableView.Read(FTable);
        FTableRead = true;
    }
    return FTableView;
}

const QStringList &TTlmFieldBlockData::Strings()
{
    // The conversion from UTF-8 is done once and kept until SetBytes or SetLists replaces the
    // block.
    if (!FStringsMade) {
        FStrings.clear();
        const TStringTableView &table = Table();
        FStrings.reserve(table.Count());
        for (qsizetype i = 0; i < table.Count(); ++i)
            FStrings.append(QString::fromUtf8(table.Utf8(i)));
        FStringsMade = true;
    }
    return FStrings;
}

void TTlmFieldBlockData::SetBytes(QByteArrayView AChunk, QByteArrayView ATable)
{
    ClearPrepared();
    FChunkArray = QByteArray();
    FStrings = QStringList();
    // Only views are stored: the caller's bytes must outlive their use here.
    FChunk = AChunk;
    FTable = ATable;
    FListsSet = false;
    FTableRead = false;
    FStringsMade = false;
}

void TTlmFieldBlockData::SetLists(QByteArray AChunk, QStringList AStrings)
{
    ClearPrepared();
    FChunkArray = std::move(AChunk);
    FStrings = std::move(AStrings);
    // The view must be set after the move, so that it points into the array this object now owns.
    FChunk = FChunkArray;
    FTable = {};
    FListsSet = true;
    // The strings came ready-made, so both are marked as done and Strings() returns the given list
    // instead of building one from the empty table.
    FTableRead = true;
    FTableView.Read({});
    FStringsMade = true;
}

void TTlmDeferredFieldsFormat::ExtractFieldBlock(
    QByteArrayView ABlock, const TTlmDeferredFieldsTableSaveFormatMetadata *AMetadata,
    TTlmFieldBlockData &AData) const
{
    QByteArray chunk;
    QStringList strings;
    // The values are extracted into lists that AData then owns, so it does not depend on ABlock
    // afterwards.
    ExtractFieldValues(ABlock.toByteArray(), AMetadata, chunk, strings);
    AData.SetLists(std::move(chunk), std::move(strings));
}

// ---- buffer pool

struct TTlmFieldBlockDataPool::TSets {
    std::mutex Lock;
    std::vector<std::unique_ptr<TTlmFieldBlockData>> Free;
};

TTlmFieldBlockDataPool::TTlmFieldBlockDataPool() : FSets(std::make_unique<TSets>()) {}

TTlmFieldBlockDataPool::~TTlmFieldBlockDataPool() = default;

std::unique_ptr<TTlmFieldBlockData> TTlmFieldBlockDataPool::Take()
{
    std::lock_guard<std::mutex> guard(FSets->Lock);
    if (FSets->Free.empty())
        return std::make_unique<TTlmFieldBlockData>();
    // A reused set still carries its last user's contents; SetBytes or SetLists replaces them.
    std::unique_ptr<TTlmFieldBlockData> data = std::move(FSets->Free.back());
    FSets->Free.pop_back();
    return data;
}

void TTlmFieldBlockDataPool::Give(std::unique_ptr<TTlmFieldBlockData> AData)
{
    // Kept for the usual blocks only (see BigMemory::KeptBufferBytes).
    for (TBigArray<char> *buffer : {&AData->Buffers.Plain, &AData->Buffers.Chunk,
                                    &AData->Buffers.Table})
        buffer->GiveBackAfter(BigMemory::KeptBufferBytes);
    AData->Indexes.GiveBackAfter(BigMemory::KeptBufferBytes);
    AData->Entries.GiveBackAfter(BigMemory::KeptBufferBytes);
    AData->Values.GiveBackAfter(BigMemory::KeptBufferBytes);
    AData->Nulls.GiveBackAfter(BigMemory::KeptBufferBytes);
    // Locked only now, so that other threads are not held up while large buffers are trimmed.
    std::lock_guard<std::mutex> guard(FSets->Lock);
    FSets->Free.push_back(std::move(AData));
}

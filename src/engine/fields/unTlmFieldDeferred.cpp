#include "engine/fields/unTlmFieldDeferred.h"

#include <mutex>

void TTlmFieldDeferredData::Add(std::unique_ptr<TTlmFieldDeferredDataItem> AItem)
{
    const qint32 last = AItem->BeginIndex + AItem->RecordCount - 1;
    FItems.push_back(std::move(AItem));
    FLastRecordIndex = qMax(FLastRecordIndex, last);
}

std::vector<std::unique_ptr<TTlmFieldDeferredDataItem>> TTlmFieldDeferredData::TakeItems()
{
    FLastRecordIndex = -1;
    return std::exchange(FItems, {});
}

void TTlmFieldDeferredData::Clear()
{
    FItems.clear();
    FLastRecordIndex = -1;
}

// ---- decoded blocks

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
    FChunkArray = QByteArray();
    FStrings = QStringList();
    FChunk = AChunk;
    FTable = ATable;
    FListsSet = false;
    FTableRead = false;
    FStringsMade = false;
}

void TTlmFieldBlockData::SetLists(QByteArray AChunk, QStringList AStrings)
{
    FChunkArray = std::move(AChunk);
    FStrings = std::move(AStrings);
    FChunk = FChunkArray;
    FTable = {};
    FListsSet = true;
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
    std::unique_ptr<TTlmFieldBlockData> data = std::move(FSets->Free.back());
    FSets->Free.pop_back();
    return data;
}

void TTlmFieldBlockDataPool::Give(std::unique_ptr<TTlmFieldBlockData> AData)
{
    std::lock_guard<std::mutex> guard(FSets->Lock);
    FSets->Free.push_back(std::move(AData));
}

#include "engine/fields/unTlmFieldDeferred.h"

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

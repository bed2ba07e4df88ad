/*
 * Interns strings in a hash table and builds a string column on it. Add finds or creates the item
 * of a text and counts a reference, Delete gives one back, and Put swaps one for another. The
 * column holds one counted reference per non-empty record, so whatever drops a record's pointer
 * must also release it in the table, while moving pointers between records leaves the counts
 * alone.
 */
#include "engine/storage/unStringItems.h"

namespace
{

constexpr int HashedChars = 16;
constexpr qint32 ItemsPerBucket = 16;

quint32 RotateLeft2(quint32 h)
{
    return (h << 2) | (h >> 30);
}

void Link(TStringItemArray &buckets, TStringItem *item)
{
    // The mask picks the bucket and works only because the bucket count is a power of two.
    TStringItem *&head = buckets[item->Hash & (buckets.size() - 1)];
    item->Prev = nullptr;
    item->Next = head;
    if (head)
        head->Prev = item;
    head = item;
}

} // namespace

// For "AB" h starts at 2, becomes 8 xor 0x41 = 0x49, then 0x124 xor 0x42 = 0x166, which is bucket
// 2 of 4. Texts of equal length that differ only after the hashed characters collide, so lookups
// compare the value too.
quint32 TStringItems::HashOf(const QString &value)
{
    quint32 h = quint32(value.size());
    const qsizetype n = qMin<qsizetype>(value.size(), HashedChars);
    const QChar *c = value.constData();
    for (qsizetype i = 0; i < n; ++i)
        h = RotateLeft2(h) ^ c[i].unicode();
    return h;
}

void TStringItems::Grow()
{
    TStringItemArray buckets(FFirsts.empty() ? 4 : FFirsts.size() * 2, nullptr);
    for (TStringItem *head : FFirsts)
        for (TStringItem *item = head; item;) {
            // Read before Link, which overwrites Next with the new bucket's head.
            TStringItem *next = item->Next;
            Link(buckets, item);
            item = next;
        }
    FFirsts.swap(buckets);
    // 4 buckets give a threshold of 64, so the 65th distinct text doubles them to 8.
    FGrowThreshold = qint32(FFirsts.size()) * ItemsPerBucket;
}

TStringItem *TStringItems::Add(const QString &value)
{
    if (value.isEmpty())
        return nullptr;
    const quint32 hash = HashOf(value);
    if (!FFirsts.empty())
        for (TStringItem *item = FFirsts[hash & (FFirsts.size() - 1)]; item; item = item->Next)
            if (item->Hash == hash && item->Value == value) {
                ++item->RefCount;
                return item;
            }
    // Done before linking, because growing changes the mask and so the item's bucket. A cleared
    // table has threshold 0 and gets its first buckets here.
    if (FItemCount >= FGrowThreshold)
        Grow();
    auto *item = new TStringItem;
    item->Hash = hash;
    item->RefCount = 1;
    item->Value = value;
    Link(FFirsts, item);
    ++FItemCount;
    return item;
}

void TStringItems::Delete(TStringItem *item)
{
    if (!item)
        return;
    if (item->RefCount >= 2) {
        --item->RefCount;
        return;
    }
    // Unlinked on both sides, so that the chain stays whole for its neighbours.
    if (item->Prev)
        item->Prev->Next = item->Next;
    else
        FFirsts[item->Hash & (FFirsts.size() - 1)] = item->Next;
    if (item->Next)
        item->Next->Prev = item->Prev;
    delete item;
    --FItemCount;
}

bool TStringItems::Put(TStringItem *&item, const QString &value)
{
    if (item && !value.isEmpty()) {
        if (item->Hash == HashOf(value) && item->Value == value)
            return false;
        Delete(item);
        item = Add(value);
        return true;
    }
    // At least one side is empty here; Delete accepts nullptr and Add returns it for an empty
    // text.
    Delete(item);
    item = Add(value);
    return true;
}

void TStringItems::Clear()
{
    // Frees the items whatever their reference counts, so pointers still held by callers become
    // invalid.
    for (TStringItem *head : FFirsts)
        for (TStringItem *item = head; item;) {
            TStringItem *next = item->Next;
            delete item;
            item = next;
        }
    FFirsts = TStringItemArray();
    FItemCount = 0;
    FGrowThreshold = 0;
}

// ---- TDuplicatedStringColumn ---------------------------------------------

QString TDuplicatedStringColumn::GetStringValue(qint32 recordIndex) const
{
    return TStringItems::GetValue(FList[size_t(recordIndex)]);
}

void TDuplicatedStringColumn::SetStringValue(qint32 recordIndex, const QString &value)
{
    TStringItem *item = FList[size_t(recordIndex)];
    if (FItems.Put(item, value))
        FList[size_t(recordIndex)] = item;
}

void TDuplicatedStringColumn::AppendValues(qint32 count)
{
    FList.resize(FList.size() + size_t(count), nullptr);
    TCustomStringColumn::AppendValues(count);
}

void TDuplicatedStringColumn::ClearValues()
{
    FList.clear();
    FItems.Clear();
    TCustomStringColumn::ClearValues();
}

void TDuplicatedStringColumn::DeleteValues(qint32 index, qint32 count)
{
    // References are released while the pointers are still in the list; erasing alone would leave
    // the counts too high.
    for (qint32 i = index; i < index + count; ++i)
        FItems.Delete(FList[size_t(i)]);
    FList.erase(FList.begin() + index, FList.begin() + index + count);
    TCustomStringColumn::DeleteValues(index, count);
}

void TDuplicatedStringColumn::ExchangeValues(qint32 index1, qint32 index2)
{
    std::swap(FList[size_t(index1)], FList[size_t(index2)]);
}

void TDuplicatedStringColumn::InsertValues(qint32 index, qint32 count)
{
    FList.insert(FList.begin() + index, size_t(count), nullptr);
    TCustomStringColumn::InsertValues(index, count);
}

void TDuplicatedStringColumn::MoveValue(qint32 curIndex, qint32 newIndex)
{
    MoveVectorItem(FList, curIndex, newIndex);
}

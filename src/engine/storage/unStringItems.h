#pragma once
// Shared strings: TStringItems keeps one reference-counted copy of each
// distinct text in a hash table of chained buckets, and a duplicated-string
// column stores one item reference per record (none for an empty text).
#include "engine/storage/unColumns.h"

#include <QString>

#include <vector>

struct TStringItem {
    TStringItem *Next = nullptr;
    TStringItem *Prev = nullptr;
    quint32 Hash = 0;
    quint32 RefCount = 0; // how many records refer to it
    QString Value;
};

using TStringItemArray = std::vector<TStringItem *>;

// The bucket array is empty or a power of two long; it doubles when the item
// count reaches 16 items per bucket (an empty array becomes 4 buckets).
class TStringItems
{
public:
    TStringItems() = default;
    TStringItems(const TStringItems &) = delete;
    TStringItems &operator=(const TStringItems &) = delete;
    ~TStringItems() { Clear(); }

    // The item of `value` with one more reference, made when new; nullptr for
    // an empty value.
    TStringItem *Add(const QString &value);
    // Drops one reference; the last one frees the item.
    void Delete(TStringItem *item);
    // Makes `item` refer to `value`; returns whether `item` changed.
    bool Put(TStringItem *&item, const QString &value);
    static QString GetValue(const TStringItem *item) { return item ? item->Value : QString(); }
    // The length in UTF-16 units, then for each of the first 16 units c:
    // h = rotate-left(h, 2) xor c, in 32 bits.
    static quint32 HashOf(const QString &value);
    void Clear();

    qint32 ItemCount() const { return FItemCount; }
    qsizetype BucketCount() const { return qsizetype(FFirsts.size()); }

private:
    void Grow();

    qint32 FItemCount = 0;
    qint32 FGrowThreshold = 0;
    TStringItemArray FFirsts;
};

class TDuplicatedStringColumn : public TCustomStringColumn
{
public:
    QString GetStringValue(qint32 recordIndex) const override;
    void SetStringValue(qint32 recordIndex, const QString &value) override;
    // The shared item a record refers to, nullptr for an empty text.
    const TStringItem *ItemOf(qint32 recordIndex) const { return FList[size_t(recordIndex)]; }
    const TStringItems &Items() const { return FItems; }

    void AppendValues(qint32 count) override;
    void ClearValues() override;
    void DeleteValues(qint32 index, qint32 count) override;
    void ExchangeValues(qint32 index1, qint32 index2) override;
    void InsertValues(qint32 index, qint32 count) override;
    void MoveValue(qint32 curIndex, qint32 newIndex) override;

private:
    std::vector<TStringItem *> FList;
    TStringItems FItems;
};

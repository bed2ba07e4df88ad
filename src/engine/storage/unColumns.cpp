#include "engine/storage/unColumns.h"

#include <cmath>

// ---- date-times ----------------------------------------------------------

bool TSameDateTime::operator()(TDateTime a, TDateTime b) const
{
    double dayA, dayB;
    const double fracA = std::modf(a, &dayA), fracB = std::modf(b, &dayB);
    return dayA == dayB && std::nearbyint(std::fabs(fracA) * MSecsPerDay) ==
                               std::nearbyint(std::fabs(fracB) * MSecsPerDay);
}

// ---- TBooleanColumn ------------------------------------------------------

void TBooleanColumn::SetValues(qint32 recordIndex, bool value)
{
    if (Values(recordIndex) == value)
        return;
    FList.Make(FCount, recordIndex) = value;
    FTrueCount += value ? 1 : -1;
}

void TBooleanColumn::FillByValue(bool value)
{
    if (!value) {
        FList.Free();
        FTrueCount = 0;
        return;
    }
    if (IsAll(true))
        return;
    FList.Make(FCount, 0); // creates the list (Count is not 0 here)
    std::fill(FList.Items()->begin(), FList.Items()->end(), quint8(1));
    FTrueCount = FCount;
}

qint32 TBooleanColumn::IndexOf(bool value, qint32 fromIndex) const
{
    fromIndex = qMax(fromIndex, 0);
    const std::vector<quint8> *items = FList.Items();
    if (!items)
        return !value && fromIndex < FCount ? fromIndex : -1;
    if (IsAll(value))
        return fromIndex < FCount ? fromIndex : -1;
    for (qint32 i = fromIndex; i < FCount; ++i)
        if (((*items)[size_t(i)] != 0) == value)
            return i;
    return -1;
}

void TBooleanColumn::ClearValues()
{
    FTrueCount = 0;
    TLazyStorage::ClearValues();
}

void TBooleanColumn::DeleteValues(qint32 index, qint32 count)
{
    if (const std::vector<quint8> *items = FList.Items())
        FTrueCount -= qint32(std::count(items->begin() + index, items->begin() + index + count, 1));
    TLazyStorage::DeleteValues(index, count);
}

// ---- string columns ------------------------------------------------------

bool TCustomStringColumn::SameString(const QString &a, const QString &b) const
{
    // Case folding of the whole of Unicode: the same answer for every locale
    // the program runs in.
    return FCaseSensitive ? a == b : a.compare(b, Qt::CaseInsensitive) == 0;
}

qint32 TCustomStringColumn::IndexOf(const QString &value, qint32 fromIndex) const
{
    for (qint32 i = qMax(fromIndex, 0); i < FCount; ++i)
        if (SameString(GetStringValue(i), value))
            return i;
    return -1;
}

void TStringColumn::SetStringValue(qint32 recordIndex, const QString &value)
{
    if (!FList.Exists() && value.isEmpty())
        return;
    FList.Make(FCount, recordIndex) = value;
}

qint32 TStringColumn::IndexOf(const QString &value, qint32 fromIndex) const
{
    if (!FList.Exists())
        return value.isEmpty() && qMax(fromIndex, 0) < FCount ? qMax(fromIndex, 0) : -1;
    return TCustomStringColumn::IndexOf(value, fromIndex);
}

// ---- TVariantColumn ------------------------------------------------------

TVariant TVariantColumn::Values(qint32 recordIndex) const
{
    const auto &value = FList[size_t(recordIndex)];
    return value ? *value : TVariant();
}

void TVariantColumn::SetValues(qint32 recordIndex, const TVariant &value)
{
    auto &slot = FList[size_t(recordIndex)];
    if (value.IsNull())
        slot.reset();
    else if (slot)
        *slot = value;
    else
        slot = std::make_unique<TVariant>(value);
}

void TVariantColumn::AppendValues(qint32 count)
{
    FList.resize(FList.size() + size_t(count));
    TColumn::AppendValues(count);
}

void TVariantColumn::ClearValues()
{
    FList.clear();
    TColumn::ClearValues();
}

void TVariantColumn::DeleteValues(qint32 index, qint32 count)
{
    FList.erase(FList.begin() + index, FList.begin() + index + count);
    TColumn::DeleteValues(index, count);
}

void TVariantColumn::ExchangeValues(qint32 index1, qint32 index2)
{
    std::swap(FList[size_t(index1)], FList[size_t(index2)]);
}

void TVariantColumn::InsertValues(qint32 index, qint32 count)
{
    auto empty = std::vector<std::unique_ptr<TVariant>>(size_t(count));
    FList.insert(FList.begin() + index, std::make_move_iterator(empty.begin()),
                 std::make_move_iterator(empty.end()));
    TColumn::InsertValues(index, count);
}

void TVariantColumn::MoveValue(qint32 curIndex, qint32 newIndex)
{
    MoveVectorItem(FList, curIndex, newIndex);
}

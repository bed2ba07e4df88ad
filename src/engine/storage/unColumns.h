#pragma once
// The column kinds of the column store (see unTable.h).
//
// Lazy columns (Boolean, Integer, Float, Currency, DateTime, String, Object)
// start without a value list: every value is the default and the column holds
// nothing but its count. Writing the default keeps it that way; the first
// other value creates the list with Count defaults. Clearing the values frees
// the list again. HasList() tells which state a column is in.
#include "base/formulas/cuVariant.h"
#include "base/values/cuDateTime.h"
#include "base/values/cuMoney.h"
#include "engine/storage/unBigArray.h"
#include "engine/storage/unByteStream.h"
#include "engine/storage/unTable.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// Moves one entry of a vector to another position.
template <class V> void MoveVectorItem(V &items, qint32 curIndex, qint32 newIndex)
{
    const auto b = items.begin();
    if (curIndex < newIndex)
        std::rotate(b + curIndex, b + curIndex + 1, b + newIndex + 1);
    else if (curIndex > newIndex)
        std::rotate(b + newIndex, b + curIndex, b + curIndex + 1);
}

// The optional value list behind a lazy column.
template <class T> class TLazyList
{
public:
    bool Exists() const { return FExists; }
    T Get(qint32 index) const { return FExists ? FItems[index] : T{}; }
    // The entry at `index`, creating the list of `count` defaults first.
    // Where few values are written (BigMemory::TFewValuesScope: a record
    // appended to a column whose values are not read yet, the records of a
    // screen), a large list made for one value keeps small pages while few
    // of its places are written: a page written costs 4 KiB where a huge page would cost
    // 2 MiB, and such a list is often dropped soon after (the column's
    // values read from the file take its place). Written at more places, or
    // whole, it is made again as a whole list would be, the values written
    // so far copied.
    T &Make(qint32 count, qint32 index)
    {
        if (!FExists)
            MakeListFor(count, index);
        else if (Q_UNLIKELY(FSparse != nullptr))
            NoteSparseWrite(index);
        return FItems[index];
    }
    // The entries, the list of `count` defaults made first when missing.
    T *Data(qint32 count)
    {
        MakeList(count);
        return FItems.Data();
    }
    TBigArray<T> *Items()
    {
        if (!FExists)
            return nullptr;
        Densify();
        return &FItems;
    }
    const TBigArray<T> *Items() const { return FExists ? &FItems : nullptr; }
    void Free()
    {
        FItems.Free();
        FExists = false;
        FSparse.reset();
    }
    void Trim() { FItems.Trim(); }
    // Makes `source`'s list, of `count` entries, the first entries of this
    // one of `total` (count at most): this list's entries from `count` on
    // (defaults without a list) follow them. `source` is left without a
    // list. For a list built apart and taken in at once.
    void TakeHead(TLazyList &source, qint32 count, qint32 total)
    {
        source.Densify();
        if (FExists) {
            source.FItems.Resize(total);
            std::copy(FItems.Data() + count, FItems.Data() + total, source.FItems.Data() + count);
        } else if (total > count) {
            source.FItems.Resize(total);
        }
        FItems.Swap(source.FItems);
        FSparse.reset();
        FExists = true;
        source.Free();
    }

    // Grows by a quarter at a time, not by doubling: a large loaded column
    // does not double when one record is added.
    void Append(qint32 count)
    {
        if (!FExists)
            return;
        if (count == 1)
            FItems.GrowByOne();
        else
            FItems.GrowByOutOfLine(count);
    }
    void Insert(qint32 index, qint32 count)
    {
        if (FExists) {
            Densify();
            FItems.Insert(index, count);
        }
    }
    void Delete(qint32 index, qint32 count)
    {
        if (FExists) {
            Densify();
            FItems.Erase(index, count);
        }
    }
    void Exchange(qint32 index1, qint32 index2)
    {
        if (FExists) {
            Densify();
            std::swap(FItems[index1], FItems[index2]);
        }
    }
    void Move(qint32 curIndex, qint32 newIndex)
    {
        if (FExists) {
            Densify();
            MoveVectorItem(FItems, curIndex, newIndex);
        }
    }

private:
    // The places written in a list kept to small pages: a few runs of
    // places (a screen of records decoded one by one is one run), up to so
    // many places in all, and the records appended after it was made, up to
    // as many.
    static constexpr int SparseRunsAtMost = 8;
    static constexpr qint32 SparsePlacesAtMost = 4096;
    struct TSparse {
        qint32 TailFrom = 0;
        int Count = 0;
        qint32 Places = 0;
        qint32 From[SparseRunsAtMost] = {};
        qint32 To[SparseRunsAtMost] = {};
    };
    // From this size on a list made for one value keeps small pages; a
    // smaller one lives on the heap.
    static constexpr size_t SparseFromBytes = BigMemory::ColumnMapFrom;

    void MakeList(qint32 count)
    {
        if (FExists) {
            Densify();
            return;
        }
        FItems.Resize(count);
        FExists = true;
    }
    void MakeListFor(qint32 count, qint32 index)
    {
        if (size_t(count) * sizeof(T) < SparseFromBytes || !BigMemory::FewValues()) {
            MakeList(count);
            return;
        }
        auto sparse = std::make_unique<TSparse>();
        FItems.ResizeOnSmallPages(count);
        FExists = true;
        sparse->TailFrom = count;
        FSparse = std::move(sparse);
        NoteSparseWrite(index);
    }
    void NoteSparseWrite(qint32 index)
    {
        TSparse &sparse = *FSparse;
        if (index >= sparse.TailFrom) {
            // A column filled record by record as it grows (a report's
            // rows) takes huge pages once it holds more than a few pages.
            if (index - sparse.TailFrom >= SparsePlacesAtMost)
                Densify();
            return;
        }
        int run = 0;
        for (; run < sparse.Count; ++run) {
            if (index >= sparse.From[run] && index < sparse.To[run])
                return;
            if (index == sparse.To[run]) {
                ++sparse.To[run];
                break;
            }
            if (index + 1 == sparse.From[run]) {
                --sparse.From[run];
                break;
            }
        }
        if (run == sparse.Count) {
            if (run == SparseRunsAtMost) {
                Densify();
                return;
            }
            sparse.From[run] = index;
            sparse.To[run] = index + 1;
            ++sparse.Count;
        }
        if (++sparse.Places > SparsePlacesAtMost)
            Densify();
    }
    // The list made again as a whole list is made (huge pages), with the
    // values written so far.
    void Densify()
    {
        if (Q_LIKELY(!FSparse))
            return;
        const std::unique_ptr<TSparse> sparse = std::move(FSparse);
        const qsizetype count = FItems.Count();
        TBigArray<T> whole;
        whole.Resize(count);
        for (int run = 0; run < sparse->Count; ++run)
            std::copy(FItems.Data() + sparse->From[run], FItems.Data() + sparse->To[run],
                      whole.Data() + sparse->From[run]);
        if (sparse->TailFrom < count)
            std::copy(FItems.Data() + sparse->TailFrom, FItems.Data() + count,
                      whole.Data() + sparse->TailFrom);
        FItems = std::move(whole);
    }

    TBigArray<T> FItems;
    bool FExists = false;
    std::unique_ptr<TSparse> FSparse; // made for one value: small pages
};

// Gathers the items of `count` records (`rows`) of a lazy list through
// `convert`, T{} through it when the list is missing.
template <class T, class Out, class Convert>
void GatherListItems(const TLazyList<T> &list, TColumnRows rows, qsizetype count, Out *out,
                     Convert convert)
{
    const TBigArray<T> *items = list.Items();
    if (!items) {
        std::fill_n(out, count, convert(T{}));
        return;
    }
    const T *data = items->Data();
    if (!rows.List) {
        data += rows.First;
        for (qsizetype i = 0; i < count; ++i)
            out[i] = convert(data[i]);
        return;
    }
    for (qsizetype i = 0; i < count; ++i)
        out[i] = convert(data[rows.List[i]]);
}

// The value operations of a lazy column over its list, on top of `Base`.
template <class T, class Base = TColumn> class TLazyStorage : public Base
{
public:
    bool HasList() const { return FList.Exists(); }

    void AppendValues(qint32 count) override
    {
        FList.Append(count);
        Base::AppendValues(count);
    }
    void ClearValues() override
    {
        FList.Free();
        Base::ClearValues();
    }
    void DeleteValues(qint32 index, qint32 count) override
    {
        FList.Delete(index, count);
        Base::DeleteValues(index, count);
    }
    void ExchangeValues(qint32 index1, qint32 index2) override { FList.Exchange(index1, index2); }
    void InsertValues(qint32 index, qint32 count) override
    {
        FList.Insert(index, count);
        Base::InsertValues(index, count);
    }
    void MoveValue(qint32 curIndex, qint32 newIndex) override { FList.Move(curIndex, newIndex); }
    void Trim() override { FList.Trim(); }

protected:
    TLazyList<T> FList;
};

// A lazy column of plain values; `Same` is the equality IndexOf uses.
template <class T, class Same = std::equal_to<T>> class TLazyColumn : public TLazyStorage<T>
{
public:
    T Values(qint32 recordIndex) const { return this->FList.Get(recordIndex); }
    void SetValues(qint32 recordIndex, T value)
    {
        if (!this->FList.Exists() && Same{}(value, T{}))
            return;
        this->FList.Make(this->FCount, recordIndex) = value;
    }
    // Stores `count` values from `recordIndex` on, the default where
    // `defaults` (may be nullptr) is set: SetValues for each in turn.
    void SetRange(qint32 recordIndex, const T *values, const bool *defaults, qsizetype count)
    {
        qsizetype i = 0;
        if (!this->FList.Exists()) {
            while (i < count && ((defaults && defaults[i]) || Same{}(values[i], T{})))
                ++i;
            if (i == count)
                return;
        }
        T *out = this->FList.Data(this->FCount) + recordIndex;
        if (!defaults) {
            std::copy(values + i, values + count, out + i);
            return;
        }
        for (; i < count; ++i)
            out[i] = defaults[i] ? T{} : values[i];
    }
    // Takes the values of `source`, a column of no table of at most Count
    // records filled by SetRange from its first record, as SetRange of the
    // same values from record 0 would store them here; false, with nothing
    // changed, when that would not be the same. `source` is left empty.
    // ANegativeZeros: the values the source was filled with hold a -0,
    // which a list here keeps where the source, without a list yet, may
    // have stored the default.
    bool TakeRange(TLazyColumn &source, bool ANegativeZeros)
    {
        const qint32 count = source.FCount;
        if (count > this->FCount || (ANegativeZeros && this->FList.Exists()))
            return false;
        if (!source.FList.Exists())
            // All defaults: stored as such only where no list holds others.
            return !this->FList.Exists();
        this->FList.TakeHead(source.FList, count, this->FCount);
        return true;
    }
    // The values of `count` records (`rows`) into `out`: Values for each,
    // the list looked at once.
    void Gather(TColumnRows rows, qsizetype count, T *out) const
    {
        GatherListItems(this->FList, rows, count, out, [](T value) { return value; });
    }
    // The first record from `fromIndex` on whose value equals `value`, or -1.
    qint32 IndexOf(T value, qint32 fromIndex) const
    {
        fromIndex = qMax(fromIndex, 0);
        const TBigArray<T> *items = this->FList.Items();
        if (!items)
            return Same{}(value, T{}) && fromIndex < this->FCount ? fromIndex : -1;
        for (qint32 i = fromIndex; i < this->FCount; ++i)
            if (Same{}((*items)[size_t(i)], value))
                return i;
        return -1;
    }
};

// Two date-times are the same when their day numbers and their milliseconds
// of the day (the fraction times 86,400,000, rounded) are equal.
struct TSameDateTime {
    bool operator()(TDateTime a, TDateTime b) const;
};

class TIntegerColumn : public TLazyColumn<qint32>
{
};
class TFloatColumn : public TLazyColumn<double>
{
};
class TCurrencyColumn : public TLazyColumn<TMoney>
{
};
// Date-times in their narrowest exact form: whole day numbers, or times of
// day in whole milliseconds, as 32-bit numbers; the column turns to doubles
// at the first value that does not fit the form it holds (a value is kept
// exactly, whatever the form).
class TDateTimeColumn : public TColumn
{
public:
    bool HasList() const { return FForm != dtfNone; }
    TDateTime Values(qint32 recordIndex) const
    {
        switch (FForm) {
        case dtfNone:
            return 0;
        case dtfDays:
            return double(FNarrow.Get(recordIndex));
        case dtfMSecs:
            return double(FNarrow.Get(recordIndex)) / MSecsPerDay;
        case dtfDoubles:
            break;
        }
        return FDoubles.Get(recordIndex);
    }
    void SetValues(qint32 recordIndex, TDateTime value);
    // Stores `count` values from `recordIndex` on, 0 where `zeros` (may be
    // nullptr) is set: SetValues for each in turn.
    void SetRange(qint32 recordIndex, const TDateTime *values, const bool *zeros,
                  qsizetype count);
    // TakeRange of TLazyColumn; a -0 counts where this column holds a form
    // already (the source, choosing its form, may have stored +0).
    bool TakeRange(TDateTimeColumn &source, bool ANegativeZeros);
    // The values of `count` records (`rows`) into `out`: Values for each,
    // the form looked at once.
    void Gather(TColumnRows rows, qsizetype count, TDateTime *out) const
    {
        switch (FForm) {
        case dtfNone:
            std::fill_n(out, count, TDateTime(0));
            return;
        case dtfDays:
            GatherListItems(FNarrow, rows, count, out, [](qint32 n) { return double(n); });
            return;
        case dtfMSecs:
            GatherListItems(FNarrow, rows, count, out,
                            [](qint32 n) { return double(n) / MSecsPerDay; });
            return;
        case dtfDoubles:
            break;
        }
        GatherListItems(FDoubles, rows, count, out, [](double value) { return value; });
    }
    // Calls `visit` with a reader of the values by record made for the
    // column's form (a callable qint32 -> TDateTime giving what Values
    // gives, without its switch), for a loop over many records made once
    // per form.
    template <class Visit> void VisitReader(Visit visit) const
    {
        switch (FForm) {
        case dtfNone:
            break;
        case dtfDays:
            if (const TBigArray<qint32> *items = FNarrow.Items())
                return visit([data = items->Data()](qint32 row) { return double(data[row]); });
            break;
        case dtfMSecs:
            if (const TBigArray<qint32> *items = FNarrow.Items())
                return visit([data = items->Data()](qint32 row) {
                    return double(data[row]) / MSecsPerDay;
                });
            break;
        case dtfDoubles:
            if (const TBigArray<double> *items = FDoubles.Items())
                return visit([data = items->Data()](qint32 row) { return data[row]; });
            break;
        }
        visit([](qint32) { return TDateTime(0); });
    }
    // The first record from `fromIndex` on whose value is the same (TSameDateTime), or -1.
    qint32 IndexOf(TDateTime value, qint32 fromIndex) const;

    void AppendValues(qint32 count) override
    {
        FNarrow.Append(count);
        FDoubles.Append(count);
        TColumn::AppendValues(count);
    }
    void ClearValues() override;
    void DeleteValues(qint32 index, qint32 count) override;
    void ExchangeValues(qint32 index1, qint32 index2) override;
    void InsertValues(qint32 index, qint32 count) override;
    void MoveValue(qint32 curIndex, qint32 newIndex) override;
    void Trim() override
    {
        FNarrow.Trim();
        FDoubles.Trim();
    }

private:
    enum TForm { dtfNone, dtfDays, dtfMSecs, dtfDoubles };
    // The 32-bit number of a value in a form, false when it does not fit.
    static bool Narrow(TForm form, TDateTime value, qint32 &number)
    {
        if (form == dtfDays) {
            // A whole day number converts exactly; any other value does not
            // come back as itself, truncated or rounded.
            if (!(value >= -2147483648.0 && value <= 2147483647.0))
                return false;
            number = qint32(value);
            return double(number) == value && !(value == 0 && std::signbit(value));
        }
        const double scaled = value * MSecsPerDay;
        if (!(scaled >= -2147483648.0 && scaled <= 2147483647.0))
            return false;
        // Rounded to the nearest, ties to even, as nearbyint rounds, without
        // its call: past 1.5 * 2^52 a double holds no fraction.
        constexpr double roundingShift = 6755399441055744.0;
        number = qint32((scaled + roundingShift) - roundingShift);
        return double(number) / MSecsPerDay == value && !(value == 0 && std::signbit(value));
    }
    void MakeDoubles();

    TForm FForm = dtfNone;
    TLazyList<qint32> FNarrow;
    TLazyList<double> FDoubles;
};

// The optional bit list behind a Boolean column: one bit per record, the
// bits past the count always clear.
class TBitList
{
public:
    bool Exists() const { return FExists; }
    bool Get(qint32 index) const
    {
        return FExists && ((FWords[index >> 6] >> (index & 63)) & 1u) != 0;
    }
    // Makes the list of `count` clear bits when missing.
    void Make(qint32 count)
    {
        if (FExists)
            return;
        FWords.Resize(WordsFor(count));
        FExists = true;
    }
    // Whether each of `count` bits (at `rows`) is clear, into `out`.
    void GatherClear(TColumnRows rows, qsizetype count, bool *out) const
    {
        if (!FExists) {
            std::fill_n(out, count, true);
            return;
        }
        const quint64 *words = FWords.Data();
        for (qsizetype i = 0; i < count; ++i) {
            const qint32 index = rows[i];
            out[i] = ((words[index >> 6] >> (index & 63)) & 1u) == 0;
        }
    }
    void Set(qint32 index, bool value)
    {
        quint64 &word = FWords[index >> 6];
        const quint64 mask = quint64(1) << (index & 63);
        word = value ? (word | mask) : (word & ~mask);
    }
    void Free()
    {
        FWords.Free();
        FExists = false;
    }
    // The words of the bits, record i at bit i % 64 of word i / 64;
    // nullptr without a list (every bit clear).
    const quint64 *Words() const { return FExists ? FWords.Data() : nullptr; }
    // Sets `count` bits from `index` on (of an existing list), clearing
    // those where `clears` (may be nullptr) is set; gives how many more bits
    // are set than before.
    qint64 SetRange(qint32 index, const bool *clears, qsizetype count);
    void Trim() { FWords.Trim(); }
    void Fill(qint32 count);
    // Inline: records are appended one at a time while transactions are
    // applied, and one word holds 64 of them.
    void Append(qint32 oldCount, qint32 count)
    {
        if (!FExists)
            return;
        const qsizetype words = WordsFor(oldCount + count);
        if (words != FWords.Count())
            FWords.GrowByOutOfLine(words - FWords.Count());
    }
    void Insert(qint32 oldCount, qint32 index, qint32 count);
    void Delete(qint32 oldCount, qint32 index, qint32 count);
    // TLazyList::TakeHead for bits.
    void TakeHead(TBitList &source, qint32 count, qint32 total);
    void Move(qint32 curIndex, qint32 newIndex);
    qint32 CountSet(qint32 index, qint32 count) const;

private:
    static qsizetype WordsFor(qint32 count) { return (qsizetype(count) + 63) / 64; }
    TBigArray<quint64> FWords;
    bool FExists = false;
};

class TBooleanColumn : public TColumn
{
public:
    bool HasList() const { return FBits.Exists(); }
    bool Values(qint32 recordIndex) const { return FBits.Get(recordIndex); }
    // Whether each of `count` records (`rows`) is False, into `out`.
    void GatherFalses(TColumnRows rows, qsizetype count, bool *out) const
    {
        FBits.GatherClear(rows, count, out);
    }
    // The values as bits (TBitList::Words): nullptr when every one is False.
    const quint64 *TrueBits() const { return FBits.Words(); }
    void SetValues(qint32 recordIndex, bool value);
    // Sets `count` records from `recordIndex` on to True, or to False where
    // `falses` (may be nullptr) is set: SetValues for each in turn.
    void SetRange(qint32 recordIndex, const bool *falses, qsizetype count);
    // TakeRange of TLazyColumn.
    bool TakeRange(TBooleanColumn &source);
    qint32 TrueCount() const { return FTrueCount; }
    qint32 FalseCount() const { return FCount - FTrueCount; }
    qint32 CountOf(bool value) const { return value ? TrueCount() : FalseCount(); }
    bool IsAll(bool value) const { return CountOf(value) == FCount; }
    void FillByValue(bool value);
    qint32 IndexOf(bool value, qint32 fromIndex) const;

    void AppendValues(qint32 count) override
    {
        FBits.Append(FCount, count);
        TColumn::AppendValues(count);
    }
    void ClearValues() override;
    void DeleteValues(qint32 index, qint32 count) override;
    void ExchangeValues(qint32 index1, qint32 index2) override;
    void InsertValues(qint32 index, qint32 count) override;
    void MoveValue(qint32 curIndex, qint32 newIndex) override;
    void Trim() override { FBits.Trim(); }

private:
    TBitList FBits;
    qint32 FTrueCount = 0;
};

// The common base of the string kinds; Values reads and writes through
// GetStringValue and SetStringValue.
class TCustomStringColumn : public TColumn
{
public:
    bool CaseSensitive() const { return FCaseSensitive; }
    void SetCaseSensitive(bool value) { FCaseSensitive = value; }
    QString Values(qint32 recordIndex) const { return GetStringValue(recordIndex); }
    void SetValues(qint32 recordIndex, const QString &value) { SetStringValue(recordIndex, value); }

    virtual QString GetStringValue(qint32 recordIndex) const = 0;
    virtual void SetStringValue(qint32 recordIndex, const QString &value) = 0;
    // The first record from `fromIndex` on whose text equals `value` (ignoring
    // case unless CaseSensitive), or -1.
    virtual qint32 IndexOf(const QString &value, qint32 fromIndex) const;

protected:
    bool SameString(const QString &a, const QString &b) const;

    bool FCaseSensitive = true;
};

// Texts kept compactly: each text lies once in the column's text store
// (Latin-1 bytes when every character fits one byte, else UTF-16) as a
// numbered entry, and a record holds only the entry's number (0 is the empty
// text). A QString is made only when a value is asked for. Texts replaced or
// dropped stay in the store until they outweigh the rest; then the store is
// rebuilt from the texts the records still use.
class TStringColumn : public TLazyStorage<quint32, TCustomStringColumn>
{
public:
    TStringColumn();
    QString GetStringValue(qint32 recordIndex) const override;
    void SetStringValue(qint32 recordIndex, const QString &value) override;
    qint32 IndexOf(const QString &value, qint32 fromIndex) const override;
    void ClearValues() override;
    void DeleteValues(qint32 index, qint32 count) override;
    void Trim() override;

    // ---- whole-column work
    bool IsEmptyAt(qint32 recordIndex) const { return FList.Get(recordIndex) == 0; }
    // GetStringValue without the virtual call.
    QString TextAt(qint32 recordIndex) const
    {
        const quint32 entry = FList.Get(recordIndex);
        return entry < FShared.size() ? FShared[entry] : EntryText(entry);
    }
    quint32 EntryOf(qint32 recordIndex) const { return FList.Get(recordIndex); }
    quint32 EntryCount() const { return quint32(FStarts.Count() - 1); }
    QString EntryText(quint32 entry) const;
    // The entry's text as UTF-8: the stored bytes themselves when they are
    // ASCII, else converted into `scratch`.
    QByteArrayView EntryUtf8(quint32 entry, QByteArray &scratch) const;
    // Enters a text as a new entry (0 for an empty text) that no record uses
    // yet; the Latin-1 form takes bytes of that encoding.
    quint32 AddEntry(QStringView text);
    quint32 AddLatin1Entry(const char *data, qsizetype size);
    // Enters `count` ASCII texts, read from `texts` as var-strings, each as
    // AddLatin1Entry would, their entry numbers into `entries`.
    void AddAsciiEntries(ByteReader &texts, quint32 count, quint32 *entries);
    // Room for that many more entries and text bytes.
    void ReserveStore(qsizetype entries, qsizetype bytes);
    // The room after the stored text bytes, made at least `bytes` long, and
    // its length in `room` (nullptr when the store cannot grow so far): a
    // block of texts may be put there and then
    // entered from there (AddAsciiEntries moves each text to its place), so
    // long as nothing else enters a text meanwhile.
    char *RoomAfterStore(qsizetype bytes, qsizetype &room);
    // Whether the bytes start in that room.
    bool InRoomAfterStore(const char *data) const;
    // The entry numbers of the records, the list made when missing; the
    // caller stores numbers of existing entries only.
    quint32 *MakeEntries();
    // The texts a record dropped (the store shrinks when enough piled up).
    void EntriesDropped(qint64 count);
    // Changes whenever entries are renumbered or dropped (the store compacted
    // or emptied): an entry number kept from before is then no longer valid.
    quint32 StoreGeneration() const { return FGeneration; }
    // A number no other column of the process has had: with the store
    // generation it names the entries' meaning.
    quint64 Serial() const { return FSerial; }
    // After a load: when the records repeat few texts, makes each entry's
    // QString once, and GetStringValue hands out shared copies of them
    // rather than a text made per read (entries entered later are made per
    // read as before).
    void ShareRepeatedTexts();
    // Writes the indexed-string block of the texts of `count` records
    // (`rows`) into `out` after what it holds, both parts in that one
    // buffer: from `tableFrom` the table as the bytes of a string list, then
    // from `chunkFrom` to the end the bytes WriteIndexedStringValues writes
    // for them with an empty table, equal texts sharing an index.
    // `scratch` is the caller's, its elements undefined after.
    void WriteIndexedBlock(TBigArray<char> &out, TColumnRows rows, qsizetype count,
                           TBigArray<quint64> &scratch, qsizetype &tableFrom,
                           qsizetype &chunkFrom) const;
    // Appends the texts of `count` records (`rows`) as UTF-8 var-strings:
    // what WriteUtf8StringValues writes after its start for them.
    void WritePlainTexts(TBigArray<char> &out, TColumnRows rows, qsizetype count) const;
    // The stored bytes of the texts of `count` records (`rows`), a text as
    // often as records hold it: the same for the same texts however the
    // store shares them.
    qint64 TextBytes(TColumnRows rows, qsizetype count) const;

    // Whether the entry holds exactly the text (entry 0: the empty text).
    bool EntryEquals(quint32 entry, QStringView text) const;
    // SetStringValue of a text the caller holds only for the call; whether
    // the record's text changed.
    bool SetText(qint32 recordIndex, QStringView value);
    // The same for a text stored again and again: `entry`, kept by the
    // caller from call to call (0 at first), is the record's entry after the
    // last call; while that entry still holds the text it is taken without
    // looking the text up.
    bool SetText(qint32 recordIndex, QStringView value, quint32 &entry);
    // Stores a text no other record is expected to hold (identifiers): the
    // same as SetStringValue, but a new entry without the recent-text cache.
    void SetUnsharedText(qint32 recordIndex, QStringView value);

private:
    // The cached entry of a text or a new one.
    quint32 FindOrAddEntry(QStringView text);
    void CheckStoreSize(qsizetype more, qsizetype moreEntries = 1) const;
    void Compact();
    void ResetStore();

    // Entry e lies at FBytes[FStarts[e]] up to FStarts[e + 1] (without the
    // top bits); the top bit of FStarts[e + 1] marks it as UTF-16.
    quint32 StartOf(quint32 entry) const { return FStarts[entry] & ColTextOffsetMask; }
    quint32 EndOf(quint32 entry) const { return FStarts[entry + 1] & ColTextOffsetMask; }
    bool IsWide(quint32 entry) const { return (FStarts[entry + 1] & ColTextWideBit) != 0; }
    void EndEntry(bool wide);

    static constexpr quint32 ColTextWideBit = 0x80000000u;
    static constexpr quint32 ColTextOffsetMask = 0x7FFFFFFFu;
    TBigArray<char> FBytes;
    TBigArray<quint32> FStarts;
    // Recently entered texts by hash, so that repeated texts share an entry.
    // Each slot: the entry in the low half, its hash's top half above.
    std::vector<quint64> FRecent;
    // How the cache served the texts entered lately, and how many more go
    // past it (FindOrAddEntry).
    quint32 FRecentTries = 0;
    quint32 FRecentHits = 0;
    quint32 FRecentSkips = 0;
    // The texts of the entries from 0 on, made by ShareRepeatedTexts; valid
    // until the store is rebuilt.
    std::vector<QString> FShared;
    qint64 FDropped = 0;
    quint32 FGeneration = 0;
    quint64 FSerial = 0;
};

// Object references of one class. Writing never frees the object it replaces;
// with OwnsObjects the column frees the objects it drops, and all of them when
// it is cleared or destroyed.
template <class T> class TObjectColumn : public TLazyStorage<T *>
{
public:
    ~TObjectColumn() override { ClearValues(); }

    T *Values(qint32 recordIndex) const { return this->FList.Get(recordIndex); }
    void SetValues(qint32 recordIndex, T *object)
    {
        if (!this->FList.Exists() && !object)
            return;
        this->FList.Make(this->FCount, recordIndex) = object;
    }
    bool OwnsObjects() const { return FOwnsObjects; }
    void SetOwnsObjects(bool value) { FOwnsObjects = value; }

    void ClearValues() override
    {
        if (FOwnsObjects)
            if (TBigArray<T *> *items = this->FList.Items())
                for (qsizetype i = items->Count() - 1; i >= 0; --i)
                    delete std::exchange((*items)[i], nullptr);
        TLazyStorage<T *>::ClearValues();
    }
    void DeleteValues(qint32 index, qint32 count) override
    {
        if (FOwnsObjects)
            if (TBigArray<T *> *items = this->FList.Items())
                for (qint32 i = index; i < index + count; ++i)
                    delete std::exchange((*items)[i], nullptr);
        TLazyStorage<T *>::DeleteValues(index, count);
    }

private:
    bool FOwnsObjects = false;
};

template <class T> TObjectColumn<T> *TTable::AddObjectColumn()
{
    return Attach(new TObjectColumn<T>);
}

// One separately allocated value per record, none for Null.
class TVariantColumn : public TColumn
{
public:
    TVariant Values(qint32 recordIndex) const;
    void SetValues(qint32 recordIndex, const TVariant &value);

    void AppendValues(qint32 count) override;
    void ClearValues() override;
    void DeleteValues(qint32 index, qint32 count) override;
    void ExchangeValues(qint32 index1, qint32 index2) override;
    void InsertValues(qint32 index, qint32 count) override;
    void MoveValue(qint32 curIndex, qint32 newIndex) override;

private:
    std::vector<std::unique_ptr<TVariant>> FList;
};

#include "engine/storage/unColumns.h"

#include "engine/storage/unColumnBlock.h"

#include <QSet>
#include <QVarLengthArray>
#include <QtAlgorithms>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

// ---- date-times ----------------------------------------------------------

bool TSameDateTime::operator()(TDateTime a, TDateTime b) const
{
    double dayA, dayB;
    const double fracA = std::modf(a, &dayA), fracB = std::modf(b, &dayB);
    return dayA == dayB && std::nearbyint(std::fabs(fracA) * MSecsPerDay) ==
                               std::nearbyint(std::fabs(fracB) * MSecsPerDay);
}

// ---- TDateTimeColumn -----------------------------------------------------

void TDateTimeColumn::MakeDoubles()
{
    std::vector<double> values(static_cast<size_t>(FCount));
    for (qint32 i = 0; i < FCount; ++i)
        values[size_t(i)] = Values(i);
    FNarrow.Free();
    FDoubles.Free();
    double *out = FDoubles.Data(FCount);
    std::copy(values.begin(), values.end(), out);
    FForm = dtfDoubles;
}

void TDateTimeColumn::SetValues(qint32 recordIndex, TDateTime value)
{
    if (FForm == dtfNone) {
        if (TSameDateTime{}(value, 0))
            return;
        qint32 number;
        FForm = Narrow(dtfDays, value, number)    ? dtfDays
                : Narrow(dtfMSecs, value, number) ? dtfMSecs
                                                  : dtfDoubles;
    }
    if (FForm != dtfDoubles) {
        qint32 number;
        if (Narrow(FForm, value, number)) {
            FNarrow.Make(FCount, recordIndex) = number;
            return;
        }
        MakeDoubles();
    }
    FDoubles.Make(FCount, recordIndex) = value;
}

void TDateTimeColumn::SetRange(qint32 recordIndex, const TDateTime *values, const bool *zeros,
                               qsizetype count)
{
    auto valueAt = [&](qsizetype i) { return zeros && zeros[i] ? TDateTime(0) : values[i]; };
    qsizetype i = 0;
    while (i < count) {
        if (FForm == dtfNone) {
            SetValues(recordIndex + qint32(i), valueAt(i));
            ++i;
        } else if (FForm == dtfDoubles) {
            double *out = FDoubles.Data(FCount) + recordIndex;
            for (; i < count; ++i)
                out[i] = valueAt(i);
        } else {
            // Narrow numbers until a value does not fit; that one turns the
            // column to doubles.
            qint32 *out = FNarrow.Data(FCount) + recordIndex;
            const TForm form = FForm;
            for (; i < count; ++i) {
                qint32 number;
                if (!Narrow(form, valueAt(i), number))
                    break;
                out[i] = number;
            }
            if (i < count) {
                SetValues(recordIndex + qint32(i), valueAt(i));
                ++i;
            }
        }
    }
}

bool TDateTimeColumn::TakeRange(TDateTimeColumn &source, bool ANegativeZeros)
{
    const qint32 count = source.FCount;
    if (count > FCount || (ANegativeZeros && FForm != dtfNone))
        return false;
    if (source.FForm == dtfNone)
        return FForm == dtfNone;
    // SetRange keeps a form while every value fits it, and the source chose
    // its form from the same values: the same form stores the same numbers.
    // Without a form here, the values take the source's form as they come.
    if (FForm != dtfNone && FForm != source.FForm)
        return false;
    if (source.FForm == dtfDoubles)
        FDoubles.TakeHead(source.FDoubles, count, FCount);
    else
        FNarrow.TakeHead(source.FNarrow, count, FCount);
    FForm = source.FForm;
    source.FForm = dtfNone;
    source.FNarrow.Free();
    source.FDoubles.Free();
    return true;
}

qint32 TDateTimeColumn::IndexOf(TDateTime value, qint32 fromIndex) const
{
    fromIndex = qMax(fromIndex, 0);
    if (FForm == dtfNone)
        return TSameDateTime{}(value, 0) && fromIndex < FCount ? fromIndex : -1;
    for (qint32 i = fromIndex; i < FCount; ++i)
        if (TSameDateTime{}(Values(i), value))
            return i;
    return -1;
}

void TDateTimeColumn::ClearValues()
{
    FNarrow.Free();
    FDoubles.Free();
    FForm = dtfNone;
    TColumn::ClearValues();
}

void TDateTimeColumn::DeleteValues(qint32 index, qint32 count)
{
    FNarrow.Delete(index, count);
    FDoubles.Delete(index, count);
    TColumn::DeleteValues(index, count);
}

void TDateTimeColumn::ExchangeValues(qint32 index1, qint32 index2)
{
    FNarrow.Exchange(index1, index2);
    FDoubles.Exchange(index1, index2);
}

void TDateTimeColumn::InsertValues(qint32 index, qint32 count)
{
    FNarrow.Insert(index, count);
    FDoubles.Insert(index, count);
    TColumn::InsertValues(index, count);
}

void TDateTimeColumn::MoveValue(qint32 curIndex, qint32 newIndex)
{
    FNarrow.Move(curIndex, newIndex);
    FDoubles.Move(curIndex, newIndex);
}

// ---- TBitList ------------------------------------------------------------

void TBitList::Fill(qint32 count)
{
    Make(count);
    FWords.Fill(~quint64(0));
    if (count & 63)
        FWords.Last() = (quint64(1) << (count & 63)) - 1;
}

void TBitList::Insert(qint32 oldCount, qint32 index, qint32 count)
{
    if (!FExists)
        return;
    FWords.Resize(WordsFor(oldCount + count));
    for (qint32 i = oldCount - 1; i >= index; --i)
        Set(i + count, Get(i));
    for (qint32 i = index; i < index + count; ++i)
        Set(i, false);
}

void TBitList::Delete(qint32 oldCount, qint32 index, qint32 count)
{
    if (!FExists)
        return;
    for (qint32 i = index; i + count < oldCount; ++i)
        Set(i, Get(i + count));
    for (qint32 i = oldCount - count; i < oldCount; ++i)
        Set(i, false);
    FWords.Resize(WordsFor(oldCount - count));
}

void TBitList::Move(qint32 curIndex, qint32 newIndex)
{
    if (!FExists || curIndex == newIndex)
        return;
    const bool moved = Get(curIndex);
    if (curIndex < newIndex)
        for (qint32 i = curIndex; i < newIndex; ++i)
            Set(i, Get(i + 1));
    else
        for (qint32 i = curIndex; i > newIndex; --i)
            Set(i, Get(i - 1));
    Set(newIndex, moved);
}

qint64 TBitList::SetRange(qint32 index, const bool *clears, qsizetype count)
{
    // A word at a time: the bits of the range in it are made, then put in.
    qint64 more = 0;
    for (qsizetype i = 0; i < count;) {
        const qint64 bit = index + i;
        const int first = int(bit & 63);
        const int n = int(qMin<qsizetype>(64 - first, count - i));
        const quint64 ones = n == 64 ? ~quint64(0) : (quint64(1) << n) - 1;
        quint64 bits = ones;
        if (clears)
            for (int k = 0; k < n; ++k)
                bits &= ~(quint64(clears[i + k]) << k);
        quint64 &word = FWords[bit >> 6];
        const quint64 mask = ones << first;
        more += qint64(qPopulationCount(bits)) - qint64(qPopulationCount(word & mask));
        word = (word & ~mask) | (bits << first);
        i += n;
    }
    return more;
}

void TBitList::TakeHead(TBitList &source, qint32 count, qint32 total)
{
    source.FWords.Resize(WordsFor(total));
    if (FExists)
        for (qint32 i = count; i < total; ++i)
            source.Set(i, Get(i));
    FWords.Swap(source.FWords);
    FExists = true;
    source.Free();
}

qint32 TBitList::CountSet(qint32 index, qint32 count) const
{
    qint32 n = 0;
    for (qint32 i = index; i < index + count; ++i)
        n += Get(i);
    return n;
}

// ---- TBooleanColumn ------------------------------------------------------

void TBooleanColumn::SetValues(qint32 recordIndex, bool value)
{
    if (Values(recordIndex) == value)
        return;
    FBits.Make(FCount);
    FBits.Set(recordIndex, value);
    FTrueCount += value ? 1 : -1;
}

void TBooleanColumn::SetRange(qint32 recordIndex, const bool *falses, qsizetype count)
{
    if (count <= 0)
        return;
    if (!FBits.Exists()) {
        if (falses && std::all_of(falses, falses + count, [](bool f) { return f; }))
            return;
        FBits.Make(FCount);
    }
    FTrueCount += qint32(FBits.SetRange(recordIndex, falses, count));
}

bool TBooleanColumn::TakeRange(TBooleanColumn &source)
{
    const qint32 count = source.FCount;
    if (count > FCount)
        return false;
    if (!source.FBits.Exists())
        return !FBits.Exists();
    const qint32 tail = FBits.Exists() ? FBits.CountSet(count, FCount - count) : 0;
    FBits.TakeHead(source.FBits, count, FCount);
    FTrueCount = source.FTrueCount + tail;
    source.FTrueCount = 0;
    return true;
}

void TBooleanColumn::FillByValue(bool value)
{
    if (!value) {
        FBits.Free();
        FTrueCount = 0;
        return;
    }
    if (IsAll(true))
        return;
    FBits.Fill(FCount);
    FTrueCount = FCount;
}

qint32 TBooleanColumn::IndexOf(bool value, qint32 fromIndex) const
{
    fromIndex = qMax(fromIndex, 0);
    if (!FBits.Exists())
        return !value && fromIndex < FCount ? fromIndex : -1;
    if (IsAll(value))
        return fromIndex < FCount ? fromIndex : -1;
    for (qint32 i = fromIndex; i < FCount; ++i)
        if (FBits.Get(i) == value)
            return i;
    return -1;
}

void TBooleanColumn::ClearValues()
{
    FBits.Free();
    FTrueCount = 0;
    TColumn::ClearValues();
}

void TBooleanColumn::DeleteValues(qint32 index, qint32 count)
{
    if (FBits.Exists()) {
        FTrueCount -= FBits.CountSet(index, count);
        FBits.Delete(FCount, index, count);
    }
    TColumn::DeleteValues(index, count);
}

void TBooleanColumn::ExchangeValues(qint32 index1, qint32 index2)
{
    if (!FBits.Exists())
        return;
    const bool first = FBits.Get(index1);
    FBits.Set(index1, FBits.Get(index2));
    FBits.Set(index2, first);
}

void TBooleanColumn::InsertValues(qint32 index, qint32 count)
{
    FBits.Insert(FCount, index, count);
    TColumn::InsertValues(index, count);
}

void TBooleanColumn::MoveValue(qint32 curIndex, qint32 newIndex)
{
    FBits.Move(curIndex, newIndex);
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

// ---- TStringColumn -------------------------------------------------------

namespace
{
// Slots of the recent-text cache of a text column (a power of two).
constexpr quint32 ColTextRecentSlots = 256;
// The text store is rebuilt only after this many texts were dropped.
constexpr qint64 ColTextMinDropped = 4096;
// The most entries whose texts a column shares, and the fewest records an
// entry serves on average for that.
constexpr quint32 ColTextMaxShared = 4096;
constexpr qint64 ColTextSharedRecords = 8;
// The recent-text cache is judged over this many texts entered: when fewer
// than one in ColTextRecentFewHits was found there, the texts seldom repeat
// (names, telephone numbers), and the next ColTextRecentSkipped are entered
// without it.
constexpr quint32 ColTextRecentJudged = 256;
constexpr quint32 ColTextRecentFewHits = 16;
constexpr quint32 ColTextRecentSkipped = 4096;

// The hash of a text for the recent-text cache: a quick mix of its
// characters four at a time; bits 24 to 31 pick the slot, the top half is
// kept beside the entry so that most other texts in the slot need no
// comparison (two texts sharing a slot only cost an entry stored twice).
quint64 ColTextRecentHash(QStringView text)
{
    const char *bytes = reinterpret_cast<const char *>(text.utf16());
    size_t size = size_t(text.size()) * sizeof(char16_t);
    quint64 hash = 0x9E3779B97F4A7C15ull ^ size;
    for (; size >= 8; size -= 8, bytes += 8) {
        quint64 word;
        std::memcpy(&word, bytes, 8);
        hash = (hash ^ word) * 0xFF51AFD7ED558CCDull;
        hash ^= hash >> 32;
    }
    if (size > 0) {
        // The last 2, 4 or 6 bytes as one little-endian word, read in at
        // most two pieces rather than byte by byte.
        quint64 word = 0;
        if (size >= 4) {
            quint32 low;
            std::memcpy(&low, bytes, 4);
            word = low;
        }
        if (size & 2) {
            quint16 high;
            std::memcpy(&high, bytes + (size & 4), 2);
            word |= quint64(high) << ((size & 4) * 8);
        }
        hash = (hash ^ word) * 0xFF51AFD7ED558CCDull;
    }
    hash ^= hash >> 29;
    return hash;
}
} // namespace

TStringColumn::TStringColumn()
{
    static std::atomic<quint64> serials{0};
    FSerial = ++serials;
    ResetStore();
}

void TStringColumn::ResetStore()
{
    FBytes.Free();
    FStarts.Free();
    FStarts.Resize(2);
    FRecent = {};
    FShared = {};
    FDropped = 0;
    ++FGeneration;
}

QString TStringColumn::EntryText(quint32 entry) const
{
    if (entry == 0)
        return QString();
    const quint32 begin = StartOf(entry);
    const qsizetype size = qsizetype(EndOf(entry) - begin);
    const char *data = FBytes.Data() + begin;
    if (!IsWide(entry))
        return QString::fromLatin1(data, size);
    QString text(size / 2, Qt::Uninitialized);
    std::memcpy(text.data(), data, size_t(size));
    return text;
}

QByteArrayView TStringColumn::EntryUtf8(quint32 entry, QByteArray &scratch) const
{
    if (entry == 0)
        return {};
    const quint32 begin = StartOf(entry);
    const qsizetype size = qsizetype(EndOf(entry) - begin);
    const char *data = FBytes.Data() + begin;
    if (!IsWide(entry) && IsAsciiBytes(data, size))
        return QByteArrayView(data, size);
    scratch = EntryText(entry).toUtf8();
    return scratch;
}

QString TStringColumn::GetStringValue(qint32 recordIndex) const
{
    return TextAt(recordIndex);
}

namespace
{
// Texts that many records repeat (rooms, sources, managers: the vocabulary
// of a table), each kept once for the rest of the process. A QString over
// them holds no reference count, so the copies a whole pass hands out of a
// column cost no atomic counting (on a virtual machine tens of nanoseconds
// a copy). The same texts come back at every load, so the pool stays
// small; past its limits a text is not taken (the caller keeps an ordinary
// QString).
class TLastingTexts
{
public:
    // The lasting copy of a text; a null QString when it is empty, too long
    // or the pool is full.
    QString Get(QStringView AText)
    {
        if (AText.isEmpty() || AText.size() > MaxText)
            return {};
        std::lock_guard<std::mutex> guard(FLock);
        auto it = FTexts.constFind(AText);
        if (it == FTexts.cend()) {
            if (FChars + AText.size() > MaxChars)
                return {};
            if (FChunks.empty() || FUsed + AText.size() > ChunkChars) {
                FChunks.push_back(std::make_unique<char16_t[]>(ChunkChars));
                FUsed = 0;
            }
            char16_t *chars = FChunks.back().get() + FUsed;
            std::memcpy(chars, AText.utf16(), size_t(AText.size()) * sizeof(char16_t));
            FUsed += AText.size();
            FChars += AText.size();
            it = FTexts.insert(QStringView(chars, AText.size()));
        }
        return QString::fromRawData(reinterpret_cast<const QChar *>(it->data()), it->size());
    }

private:
    static constexpr qsizetype MaxText = 256;
    static constexpr qsizetype ChunkChars = 32768;
    static constexpr qsizetype MaxChars = qsizetype(4) << 20;
    std::mutex FLock;
    std::vector<std::unique_ptr<char16_t[]>> FChunks;
    qsizetype FUsed = 0;
    qsizetype FChars = 0;
    QSet<QStringView> FTexts;
};

TLastingTexts &LastingTexts()
{
    // Never destroyed: texts handed out may be read until the very end.
    static TLastingTexts *const texts = new TLastingTexts;
    return *texts;
}
} // namespace

void TStringColumn::ShareRepeatedTexts()
{
    // Only where a text serves eight records or more on average, and the
    // texts are few: their QStrings cost little beside the store.
    const quint32 entries = EntryCount(); // the empty text's included
    if (entries <= FShared.size() || entries > ColTextMaxShared ||
        qint64(entries) * ColTextSharedRecords > qint64(FCount))
        return;
    FShared.reserve(entries);
    for (quint32 entry = quint32(FShared.size()); entry < entries; ++entry) {
        QString text = EntryText(entry);
        QString lasting = LastingTexts().Get(text);
        FShared.push_back(lasting.isNull() ? std::move(text) : std::move(lasting));
    }
}

bool TStringColumn::EntryEquals(quint32 entry, QStringView text) const
{
    if (entry == 0)
        return text.isEmpty();
    const quint32 begin = StartOf(entry);
    const qsizetype size = qsizetype(EndOf(entry) - begin);
    const char *data = FBytes.Data() + begin;
    if (IsWide(entry))
        return size == text.size() * 2 && std::memcmp(data, text.utf16(), size_t(size)) == 0;
    return size == text.size() && QLatin1StringView(data, size) == text;
}

void TStringColumn::CheckStoreSize(qsizetype more, qsizetype moreEntries) const
{
    if (qint64(FBytes.Count()) + more > qint64(ColTextOffsetMask) ||
        FStarts.Count() + moreEntries > qsizetype(ColTextOffsetMask))
        throw std::length_error("Text column larger than 2 GiB");
}

void TStringColumn::EndEntry(bool wide)
{
    FStarts.Append(quint32(FBytes.Count()) | (wide ? ColTextWideBit : 0u));
}

quint32 TStringColumn::AddLatin1Entry(const char *data, qsizetype size)
{
    if (size == 0)
        return 0;
    CheckStoreSize(size);
    FBytes.Append(data, size);
    EndEntry(false);
    return quint32(FStarts.Count() - 2);
}

void TStringColumn::AddAsciiEntries(ByteReader &texts, quint32 count, quint32 *entries)
{
    // The texts take fewer bytes than the stream has left: the room is made
    // once, then each text is copied in and its end noted, without a call
    // per text. A damaged stream leaves the entries entered up to it. The
    // stream may lie in that room (RoomAfterStore): each text then moves
    // towards the front, never past the bytes still to be read.
    const qsizetype room = texts.Remaining();
    CheckStoreSize(room, qsizetype(count));
    const qsizetype startsAt = FStarts.Count();
    quint32 end = quint32(FBytes.Count());
    FBytes.ResizeForWriting(qsizetype(end) + room);
    FStarts.ResizeForWriting(startsAt + qsizetype(count));
    char *bytes = FBytes.Data();
    quint32 *starts = FStarts.Data() + startsAt;
    qsizetype added = 0;
    auto settle = [&] {
        FBytes.ResizeForWriting(qsizetype(end));
        FStarts.ResizeForWriting(startsAt + added);
    };
    try {
        for (quint32 i = 0; i < count; ++i) {
            const quint32 size = ReadVarUInt32(texts);
            const char *text = texts.Take(qsizetype(size));
            if (size == 0) {
                entries[i] = 0;
                continue;
            }
            std::memmove(bytes + end, text, size);
            end += size;
            starts[added++] = end;
            entries[i] = quint32(startsAt + added - 2);
        }
    } catch (...) {
        settle();
        throw;
    }
    settle();
}

namespace
{
// Copies `size` UTF-16 units as bytes; false when one does not fit a byte
// (the bytes are then of no use).
bool NarrowToLatin1(const char16_t *in, qsizetype size, char *out)
{
#if defined(__SSE2__)
    // Eight or sixteen units at a time; the last eight overlap those before
    // them. A wider unit packs to a wrong byte, but is seen in `wider`.
    if (size >= 8) {
        const auto load = [in](qsizetype at) {
            return _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + at));
        };
        __m128i wider = _mm_setzero_si128();
        qsizetype i = 0;
        for (; i + 16 <= size; i += 16) {
            const __m128i a = load(i), b = load(i + 8);
            wider = _mm_or_si128(wider, _mm_or_si128(a, b));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i), _mm_packus_epi16(a, b));
        }
        if (i + 8 <= size) {
            const __m128i a = load(i);
            wider = _mm_or_si128(wider, a);
            _mm_storel_epi64(reinterpret_cast<__m128i *>(out + i), _mm_packus_epi16(a, a));
            i += 8;
        }
        if (i < size) {
            const __m128i a = load(size - 8);
            wider = _mm_or_si128(wider, a);
            _mm_storel_epi64(reinterpret_cast<__m128i *>(out + size - 8), _mm_packus_epi16(a, a));
        }
        const __m128i high = _mm_and_si128(wider, _mm_set1_epi16(qint16(0xFF00)));
        return _mm_movemask_epi8(_mm_cmpeq_epi16(high, _mm_setzero_si128())) == 0xFFFF;
    }
#endif
    char16_t wider = 0;
    for (qsizetype i = 0; i < size; ++i) {
        wider |= in[i];
        out[i] = char(in[i]);
    }
    return wider <= 0xFF;
}
} // namespace

quint32 TStringColumn::AddEntry(QStringView text)
{
    if (text.isEmpty())
        return 0;
    // Narrowed to Latin-1 while copied; a wider character takes the bytes
    // back, and the text is stored as UTF-16 (at once when the first is
    // wider, as in most Russian texts).
    const qsizetype size = text.size();
    const char16_t *in = text.utf16();
    if (in[0] <= 0xFF) {
        CheckStoreSize(size);
        const qsizetype at = FBytes.Count();
        FBytes.GrowBy(size);
        if (NarrowToLatin1(in, size, FBytes.Data() + at)) {
            EndEntry(false);
            return quint32(FStarts.Count() - 2);
        }
        FBytes.Resize(at);
    }
    CheckStoreSize(size * 2);
    FBytes.Append(reinterpret_cast<const char *>(in), size * 2);
    EndEntry(true);
    return quint32(FStarts.Count() - 2);
}

void TStringColumn::Trim()
{
    TLazyStorage::Trim();
    FBytes.Trim();
    FStarts.Trim();
}

void TStringColumn::ReserveStore(qsizetype entries, qsizetype bytes)
{
    FStarts.Reserve(FStarts.Count() + entries);
    FBytes.Reserve(FBytes.Count() + bytes);
}

char *TStringColumn::RoomAfterStore(qsizetype bytes, qsizetype &room)
{
    room = 0;
    if (qint64(FBytes.Count()) + bytes > qint64(ColTextOffsetMask))
        return nullptr;
    FBytes.Reserve(FBytes.Count() + bytes);
    room = FBytes.Capacity() - FBytes.Count();
    return FBytes.Data() + FBytes.Count();
}

bool TStringColumn::InRoomAfterStore(const char *data) const
{
    const char *from = FBytes.Data() + FBytes.Count();
    return FBytes.Data() && data >= from && data < FBytes.Data() + FBytes.Capacity();
}

quint32 *TStringColumn::MakeEntries()
{
    return FList.Data(FCount);
}

quint32 TStringColumn::FindOrAddEntry(QStringView text)
{
    if (FRecentSkips > 0) {
        --FRecentSkips;
        return AddEntry(text);
    }
    if (FRecent.empty())
        FRecent.assign(ColTextRecentSlots, 0);
    if (++FRecentTries == ColTextRecentJudged) {
        if (FRecentHits * ColTextRecentFewHits < ColTextRecentJudged)
            FRecentSkips = ColTextRecentSkipped;
        FRecentTries = 0;
        FRecentHits = 0;
    }
    const quint64 hash = ColTextRecentHash(text);
    quint64 &slot = FRecent[quint32(hash >> 24) & (ColTextRecentSlots - 1)];
    const quint64 tag = hash & 0xFFFFFFFF00000000ull;
    const quint32 entry = quint32(slot);
    if (entry != 0 && (slot & 0xFFFFFFFF00000000ull) == tag && entry < EntryCount() &&
        EntryEquals(entry, text)) {
        ++FRecentHits;
        return entry;
    }
    const quint32 added = AddEntry(text);
    slot = tag | added;
    return added;
}

void TStringColumn::SetStringValue(qint32 recordIndex, const QString &value)
{
    SetText(recordIndex, value);
}

bool TStringColumn::SetText(qint32 recordIndex, QStringView value)
{
    if (!FList.Exists() && value.isEmpty())
        return false;
    const quint32 old = FList.Get(recordIndex);
    if (EntryEquals(old, value))
        return false;
    const quint32 entry = value.isEmpty() ? 0 : FindOrAddEntry(value);
    FList.Make(FCount, recordIndex) = entry;
    if (old != 0)
        EntriesDropped(1);
    return true;
}

bool TStringColumn::SetText(qint32 recordIndex, QStringView value, quint32 &entry)
{
    // The store may have been rebuilt since (entries renumbered).
    if (entry == 0 || entry >= EntryCount() || !EntryEquals(entry, value)) {
        const bool changed = SetText(recordIndex, value);
        entry = FList.Get(recordIndex);
        return changed;
    }
    const quint32 old = FList.Get(recordIndex);
    if (old == entry || EntryEquals(old, value))
        return false;
    FList.Make(FCount, recordIndex) = entry;
    if (old != 0)
        EntriesDropped(1);
    return true;
}

void TStringColumn::SetUnsharedText(qint32 recordIndex, QStringView value)
{
    if (!FList.Exists() && value.isEmpty())
        return;
    const quint32 old = FList.Get(recordIndex);
    if (EntryEquals(old, value))
        return;
    FList.Make(FCount, recordIndex) = AddEntry(value);
    if (old != 0)
        EntriesDropped(1);
}

void TStringColumn::EntriesDropped(qint64 count)
{
    FDropped += count;
    if (FDropped >= ColTextMinDropped && FDropped >= qint64(EntryCount()) / 2 &&
        FDropped >= qint64(FCount) / 4)
        Compact();
}

void TStringColumn::Compact()
{
    TBigArray<quint32> *items = FList.Items();
    if (!items) {
        ResetStore();
        return;
    }
    std::vector<quint32> moved(EntryCount(), 0);
    TBigArray<char> bytes;
    TBigArray<quint32> starts;
    starts.Resize(2);
    for (quint32 &entry : *items) {
        if (entry == 0)
            continue;
        quint32 &to = moved[entry];
        if (to == 0) {
            const quint32 begin = StartOf(entry), end = EndOf(entry);
            bytes.Append(FBytes.Data() + begin, qsizetype(end - begin));
            starts.Append(quint32(bytes.Count()) | (IsWide(entry) ? ColTextWideBit : 0u));
            to = quint32(starts.Count() - 2);
        }
        entry = to;
    }
    FBytes.Swap(bytes);
    FStarts.Swap(starts);
    FRecent = {};
    FShared = {};
    FDropped = 0;
    ++FGeneration;
}

namespace
{
// Appends a var-string of UTF-8 bytes at `at` straight into the array's
// room, grown by half at the least when short (the bytes before `at` counted
// first, so that they move with it); returns where the next one goes. The
// caller sets the array's count at the end.
qsizetype ColTextAppendVarString(TBigArray<char> &AOut, qsizetype AAt, QByteArrayView AUtf8)
{
    const qsizetype need = AAt + MaxVarUInt32Bytes + AUtf8.size();
    if (need > AOut.Capacity()) {
        AOut.ResizeForWriting(AAt);
        AOut.Reserve(qMax(need, AOut.Capacity() + AOut.Capacity() / 2));
    }
    char *to = AOut.Data() + AAt;
    const int n = EncodeVarUInt64(quint64(AUtf8.size()), reinterpret_cast<uchar *>(to));
    // An empty text may have no bytes at all (a null pointer).
    if (!AUtf8.isEmpty())
        std::memcpy(to + n, AUtf8.data(), size_t(AUtf8.size()));
    return AAt + n + AUtf8.size();
}

// A quick hash of a stored text's bytes and form, eight bytes at a time (the
// last word overlapping the one before it), mixed in every bit; on the way,
// whether the bytes are all ASCII (IsAsciiBytes).
size_t ColTextHash(const char *AData, quint32 ASize, bool AWide, bool &AAscii)
{
    quint64 h = 0x9E3779B97F4A7C15ull * (ASize + (AWide ? 1u : 0u));
    quint64 tail, any = 0;
    if (ASize >= 8) {
        for (quint32 i = 0; i + 8 < ASize; i += 8) {
            quint64 word;
            std::memcpy(&word, AData + i, 8);
            any |= word;
            h = (h ^ word) * 0xFF51AFD7ED558CCDull;
            h ^= h >> 32;
        }
        std::memcpy(&tail, AData + ASize - 8, 8);
    } else {
        tail = ShortBytesWord(AData, ASize);
    }
    AAscii = ((any | tail) & 0x8080808080808080ull) == 0;
    // The last word's high bytes reach the low bits, which pick the slot,
    // only through a second round.
    h = (h ^ tail) * 0xC4CEB9FE1A85EC53ull;
    h = (h ^ (h >> 32)) * 0xFF51AFD7ED558CCDull;
    return size_t(h ^ (h >> 29));
}

} // namespace

void TStringColumn::WriteIndexedBlock(TBigArray<char> &out, TColumnRows rows, qsizetype count,
                                      TBigArray<quint64> &scratch, qsizetype &tableFrom,
                                      qsizetype &chunkFrom) const
{
    // The block's lists lie one after another in `scratch`, so that a save's
    // worker keeps one buffer's pages for all of them (those of a block of
    // 200,000 records fit in one huge page): the records' entries, the hash
    // slots, then (see byEntry) a list over the entries in use.
    //
    // The records' entries, taken once; those in use lie between lowest and
    // highest (a period's records mostly close together).
    scratch.ResizeForWriting((count + 1) / 2);
    quint32 *entryOfRow = reinterpret_cast<quint32 *>(scratch.Data());
    bool anyEmpty = false;
    quint32 lowest = quint32(-1), highest = 0;
    for (qsizetype i = 0; i < count; ++i) {
        const quint32 entry = FList.Get(rows[i]);
        entryOfRow[i] = entry;
        if (entry == 0) {
            anyEmpty = true;
            continue;
        }
        lowest = qMin(lowest, entry);
        highest = qMax(highest, entry);
    }
    const bool anyText = highest != 0;
    // Whether the chunk holds indexes (what WriteIndexedStringStart tells).
    const bool indexed = anyText || count <= 0;
    // The table first, in `out` after what it holds, its count in front of
    // its texts once known: room for the longest varint is kept there. Each
    // record's index goes meanwhile where its entry was; the chunk follows
    // the table, made of them, so that both take one buffer.
    const qsizetype base = out.Count();
    TBigArray<char> &table = out;
    table.ResizeForWriting(base + MaxVarUInt32Bytes);
    qsizetype tableEnd = base + MaxVarUInt32Bytes;
    quint32 texts = 0;
    if (indexed) {
        quint32 emptyIndex = 0;
        if (anyEmpty) {
            tableEnd = ColTextAppendVarString(table, tableEnd, {});
            emptyIndex = texts++;
        }
        // Equal texts are found by a hash of their bytes (a text is always
        // stored in the same form, so equal texts have equal bytes). A slot
        // is one 32-bit word: the place in the block (plus one) of the
        // first record of its text, whose index is where its entry was by
        // then, in its low bits, and above them as many bits of the hash's
        // top half as are left, so that most different texts are told apart
        // by the slot alone; that record's entry is read again to compare
        // texts with. When at most half as many entries as records are in
        // use between lowest and highest (a loaded table repeating its
        // texts), each entry's index is kept too, in a list over them, and
        // a record whose entry was met takes its index without its text
        // hashed. Else (texts repeated little, or a posted table's year
        // spread over all its entries) such a list would save less work
        // than the memory it takes.
        const qsizetype entries = qsizetype(highest - lowest) + 1;
        const bool byEntry = entries <= count / 2;
        int placeBits = 1;
        while (placeBits < 32 && (quint64(1) << placeBits) <= quint64(count + 1))
            ++placeBits;
        const quint32 tagMask = ~quint32((quint64(1) << placeBits) - 1);
        // Four fifths full at the most: the slots and the records' entries
        // of a block of 200,000 records take less than a huge page.
        qsizetype slotCount = 64;
        while (slotCount * 4 < 5 * qMin(count, entries))
            slotCount *= 2;
        const qsizetype rowWords = (count + 1) / 2 * 2;
        scratch.ResizeForWriting((rowWords + slotCount + (byEntry ? entries : 0) + 1) / 2);
        entryOfRow = reinterpret_cast<quint32 *>(scratch.Data());
        quint32 *slot0 = entryOfRow + rowWords;
        std::fill(slot0, slot0 + slotCount, quint32(0));
        qint32 *indexOf = nullptr;
        if (byEntry) {
            qint32 *const list = reinterpret_cast<qint32 *>(slot0 + slotCount);
            std::fill(list, list + entries, -1);
            indexOf = list - lowest;
        }
        const size_t mask = size_t(slotCount - 1);
        QByteArray scratchText;
        // The rows go in runs: the hashes of a run's texts not met before
        // are taken first and their slots fetched ahead, so that the probes
        // below wait for memory once a run rather than once a text.
        constexpr qsizetype Run = 16;
        size_t hashes[Run];
        bool ascii[Run];
        for (qsizetype from = 0; from < count; from += Run) {
            const qsizetype to = qMin(count, from + Run);
            for (qsizetype i = from; i < to; ++i) {
                if (i + Run < count)
                    __builtin_prefetch(FBytes.Data() + StartOf(entryOfRow[i + Run]));
                const quint32 entry = entryOfRow[i];
                if (entry == 0 || (indexOf && indexOf[entry] >= 0))
                    continue;
                const quint32 begin = StartOf(entry);
                hashes[i - from] = ColTextHash(FBytes.Data() + begin, EndOf(entry) - begin,
                                               IsWide(entry), ascii[i - from]);
                __builtin_prefetch(slot0 + (hashes[i - from] & mask));
            }
            for (qsizetype i = from; i < to; ++i) {
                const quint32 entry = entryOfRow[i];
                quint32 index = emptyIndex;
                if (entry != 0) {
                    qint32 known = indexOf ? indexOf[entry] : -1;
                    if (known < 0) {
                        const quint32 begin = StartOf(entry), size = EndOf(entry) - begin;
                        const char *bytes = FBytes.Data() + begin;
                        const bool wide = IsWide(entry);
                        const size_t hash = hashes[i - from];
                        const quint32 tag = quint32(hash >> 32) & tagMask;
                        for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
                            quint32 &held = slot0[slot];
                            if (held == 0) {
                                known = qint32(texts++);
                                held = tag | (quint32(i) + 1);
                                // The stored bytes themselves when ASCII
                                // (what EntryUtf8 gives).
                                const QByteArrayView utf8 =
                                    !wide && ascii[i - from] ? QByteArrayView(bytes, size)
                                                             : EntryUtf8(entry, scratchText);
                                tableEnd = ColTextAppendVarString(table, tableEnd, utf8);
                                break;
                            }
                            if ((held & tagMask) != tag)
                                continue;
                            // Equal texts: the same entry, or the same form,
                            // length and bytes.
                            const qsizetype first = qsizetype(held & ~tagMask) - 1;
                            const quint32 other = FList.Get(rows[first]);
                            const quint32 otherBegin = StartOf(other);
                            if (other == entry ||
                                (IsWide(other) == wide && EndOf(other) - otherBegin == size &&
                                 SameBytes(FBytes.Data() + otherBegin, bytes, size))) {
                                known = qint32(entryOfRow[first]);
                                break;
                            }
                        }
                        if (indexOf)
                            indexOf[entry] = known;
                    }
                    index = quint32(known);
                }
                entryOfRow[i] = index;
            }
        }
    }
    table.ResizeForWriting(tableEnd);
    // The count, right before the texts.
    uchar number[MaxVarUInt64Bytes];
    const int length = EncodeVarUInt64(texts, number);
    tableFrom = base + MaxVarUInt32Bytes - length;
    std::memcpy(table.Data() + tableFrom, number, size_t(length));
    chunkFrom = tableEnd;
    ByteWriter chunk(out);
    if (WriteIndexedStringStart(chunk, count, !anyText)) {
        ByteRoomWriter indexes(chunk, count * MaxVarUInt32Bytes);
        for (qsizetype i = 0; i < count; ++i)
            indexes.VarUInt64(entryOfRow[i]);
    }
}

qint64 TStringColumn::TextBytes(TColumnRows rows, qsizetype count) const
{
    if (!FList.Exists() || count <= 0)
        return 0;
    const quint32 entries = EntryCount();
    qint64 bytes = 0;
    for (qsizetype i = 0; i < count; ++i) {
        const quint32 entry = FList.Get(rows[i]);
        if (entry != 0 && entry <= entries)
            bytes += qint64(EndOf(entry) - StartOf(entry));
    }
    return bytes;
}

void TStringColumn::WritePlainTexts(TBigArray<char> &out, TColumnRows rows,
                                    qsizetype count) const
{
    QByteArray scratch;
    qsizetype at = out.Count();
    for (qsizetype i = 0; i < count; ++i)
        at = ColTextAppendVarString(out, at, EntryUtf8(FList.Get(rows[i]), scratch));
    out.ResizeForWriting(at);
}

void TStringColumn::ClearValues()
{
    TLazyStorage::ClearValues();
    ResetStore();
}

void TStringColumn::DeleteValues(qint32 index, qint32 count)
{
    TLazyStorage::DeleteValues(index, count);
    if (FList.Exists())
        EntriesDropped(count);
    else
        ResetStore();
}

qint32 TStringColumn::IndexOf(const QString &value, qint32 fromIndex) const
{
    fromIndex = qMax(fromIndex, 0);
    const TBigArray<quint32> *items = FList.Items();
    if (!items)
        return value.isEmpty() && fromIndex < FCount ? fromIndex : -1;
    const quint32 *entries = items->Data();
    if (FCaseSensitive) {
        // The text once as Latin-1 bytes, when it is Latin-1: a narrow entry
        // equals only such a text, byte for byte (EntryEquals), and the bytes
        // compare without a conversion per row. Texts of one length
        // (identifiers) mostly differ in their first character: it is
        // compared before the call.
        QVarLengthArray<char, 64> latin(value.size());
        bool narrow = true;
        for (qsizetype k = 0; k < value.size() && narrow; ++k) {
            const char16_t c = value.at(k).unicode();
            narrow = c < 0x100;
            latin[k] = char(c);
        }
        const quint32 latinSize = narrow ? quint32(latin.size()) : quint32(-1);
        const quint32 wideSize = quint32(value.size() * 2);
        const char first = latin.isEmpty() ? 0 : latin[0];
        const char *bytes = FBytes.Data();
        const quint32 *starts = FStarts.Data();
        quint32 last = quint32(-1); // the entry last found unequal
        for (qint32 i = fromIndex; i < FCount; ++i) {
            const quint32 entry = entries[i];
            if (entry == last)
                continue;
            if (entry == 0) {
                if (value.isEmpty())
                    return i;
                last = entry;
                continue;
            }
            const quint32 begin = starts[entry] & ColTextOffsetMask;
            const quint32 end = starts[entry + 1];
            const quint32 size = (end & ColTextOffsetMask) - begin;
            const bool same =
                (end & ColTextWideBit)
                    ? size == wideSize && std::memcmp(bytes + begin, value.utf16(), size) == 0
                    : size == latinSize &&
                          (size == 0 || (bytes[begin] == first &&
                                         std::memcmp(bytes + begin, latin.data(), size) == 0));
            if (same)
                return i;
            last = entry;
        }
        return -1;
    }
    for (qint32 i = fromIndex; i < FCount; ++i) {
        const quint32 entry = entries[i];
        if (entry == 0) {
            if (value.isEmpty())
                return i;
            continue;
        }
        const quint32 begin = StartOf(entry);
        const qsizetype size = qsizetype(EndOf(entry) - begin);
        const bool same =
            IsWide(entry)
                ? EntryText(entry).compare(value, Qt::CaseInsensitive) == 0
                : QLatin1StringView(FBytes.Data() + begin, size)
                          .compare(value, Qt::CaseInsensitive) == 0;
        if (same)
            return i;
    }
    return -1;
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

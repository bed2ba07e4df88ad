/*
 * Turns columns of booleans, integers, floats, money, dates, times and strings into compact binary
 * chunks and back. A chunk is a header with flags, a count, an optional null map, then the values
 * that are not null. Because the flags come first, a writer scans its values to choose a form
 * before writing them, and the reader branches on the same flags in the same order, so both sides
 * must change together. Each nullable type has one body function that serves both the list reader
 * and the caller-memory reader. String columns hold either the texts themselves or indexes into a
 * table that the caller keeps across columns.
 */
#include "engine/storage/unColumnBlock.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{

// Thrown by the header check alone, when the version differs from the one written here.
QString UnknownVersionText()
{
    return QStringLiteral("Неизвестная версия формата");
}
// Used when the flags contradict each other or do not suit the reader, or when a count cannot be
// right.
QString DamagedText()
{
    return QStringLiteral("Неизвестная версия формата или поврежденные данные");
}

// A header with a flag bit outside this mask is refused, so a new flag above bit 7 also needs a
// wider mask here.
constexpr quint32 KnownFlags = 0xFF;
constexpr qint64 MSecsPerDayInt = 86400000;
// Day numbers kept by the date coder: small enough that their differences and
// sums stay exact in 64 bits and as doubles.
constexpr double MaxDayNumber = 9007199254740992.0; // 2^53

// ---- writing -------------------------------------------------------------

void CheckNullArray(qsizetype valueCount, const QList<bool> &nulls)
{
    // An empty flag list is the way to say "no nulls" and passes for any number of values;
    // otherwise the two lists must pair up one to one.
    if (!nulls.isEmpty() && nulls.size() != valueCount)
        throw Exception(QStringLiteral("Null flags and values differ in number (%1, %2)")
                            .arg(nulls.size())
                            .arg(valueCount));
}

// The values a writer takes: Nulls nullptr when the caller gave no null
// flags (then no null map is written), else one flag per value.
template <class T> struct TRawValues {
    // Both pointers are borrowed, so the caller's arrays must stay alive and unchanged until the
    // writer returns; some writers go over them more than once.
    const T *Values;
    const bool *Nulls;
    qsizetype Count;
    bool IsNull(qsizetype i) const { return Nulls && Nulls[i]; }
};

// Wraps the lists without copying them. An empty null list becomes nullptr, which later decides
// that no null map is written.
template <class T> TRawValues<T> RawOf(const QList<T> &values, const QList<bool> &nulls)
{
    CheckNullArray(values.size(), nulls);
    return {values.constData(), nulls.isEmpty() ? nullptr : nulls.constData(), values.size()};
}

// cbfHasNulls and cbfAllNull of the null flags.
template <class T> quint32 NullFlags(const TRawValues<T> &v)
{
    if (!v.Nulls || v.Count == 0)
        return 0;
    // Finding one false flag rules out the all-null form. Flags that are all false still give
    // cbfHasNulls, so a map of zeros is written and the reader hands back a null list rather than
    // an empty one.
    return std::find(v.Nulls, v.Nulls + v.Count, false) != v.Nulls + v.Count
               ? quint32(cbfHasNulls)
               : quint32(cbfHasNulls | cbfAllNull);
}

// The null flags and cbfAllDefault.
template <class T, class IsDefault>
quint32 NullAndDefaultFlags(const TRawValues<T> &v, IsDefault isDefault)
{
    const quint32 flags = NullFlags(v);
    // An empty column must not count as all default: the loop below would find no counterexample
    // and set the flag.
    if ((flags & cbfAllNull) || v.Count == 0)
        return flags;
    // Nulls are passed over, so 0, null, 0 is both cbfHasNulls and cbfAllDefault: the null map is
    // written and no values follow it.
    for (qsizetype i = 0; i < v.Count; ++i)
        if (!v.IsNull(i) && !isDefault(v.Values[i]))
            return flags;
    return flags | cbfAllDefault;
}

// The header and the count.
void WriteStart(ByteWriter &w, quint32 flags, qsizetype count)
{
    WriteColumnHeader(w, TColumnBlockHeader{ColumnBlockVersion, flags});
    // The count includes the nulls. ReadStart refuses counts above 2147483647, so a longer column
    // could not be read back.
    WriteVarUInt32(w, quint32(count));
}

// The header, the count and the null map; false when no value follows (all
// null or all default).
template <class T> bool WriteStartAndNulls(ByteWriter &w, quint32 flags, const TRawValues<T> &v)
{
    WriteStart(w, flags, v.Count);
    // With all values null the count says everything, so not even the map is written.
    // ReadNullsInto makes the same test before it looks for a map.
    if (flags & cbfAllNull)
        return false;
    if (flags & cbfHasNulls)
        WriteBitsFrom(w, v.Count, [&](qsizetype i) { return v.Nulls[i]; });
    // The map has already been written here even when the result is false, since an all-default
    // column still has to tell its nulls from its zeros.
    return !(flags & cbfAllDefault);
}

quint64 ReadRaw64(ByteReader &r)
{
    return qFromLittleEndian<quint64>(r.Take(8));
}

// Floats and money share the coding of whole and other values. `wholeOf`
// gives whether a value is whole and, if so, the number to write.
template <class T, class WholeOf, class RawOf>
void WriteMixed(ByteWriter &w, const TRawValues<T> &v, WholeOf wholeOf, RawOf rawOf)
{
    // Three forms are possible once nulls and defaults are dealt with: all values as varints, a
    // map telling varints from raw values, or all raw. The first pass counts whole values to
    // choose between them.
    quint32 flags = NullAndDefaultFlags(v, [](const T &x) { return x == T{}; });
    qint64 wholeCount = 0, nonNull = 0;
    if (!(flags & (cbfAllNull | cbfAllDefault))) {
        for (qsizetype i = 0; i < v.Count; ++i) {
            if (v.IsNull(i))
                continue;
            qint64 unused;
            // The bool result adds 0 or 1; the number itself is not needed until the values are
            // written.
            wholeCount += wholeOf(v.Values[i], unused);
            ++nonNull;
        }
        // The mixed form is taken only if its estimate beats 8 bytes a value. The estimate is the
        // map bytes plus 3, with 3 bytes for a whole value and 8 for any other. With 10 values, 2
        // of them whole, it is 2 + 6 + 64 + 3 = 75 against 80, so the map pays; with 1 whole it is
        // 80 and the raw form stays.
        const qint64 a = wholeCount, b = nonNull;
        if (a > 0 && a == b)
            flags |= cbfAllIntegral;
        else if ((b + 7) / 8 + 3 * a + 8 * (b - a) + 3 < 8 * b)
            flags |= cbfSomeIntegral;
    }
    if (!WriteStartAndNulls(w, flags, v))
        return;
    if (flags & cbfSomeIntegral) {
        // The map of the whole values among the non-null ones, counted.
        WriteVarUInt32(w, quint32(nonNull));
        uchar *bits = reinterpret_cast<uchar *>(w.Extend((nonNull + 7) / 8));
        // The bits are only ever set below, never cleared, so the map has to start as zeros. It is
        // finished before anything more is written to w.
        std::memset(bits, 0, size_t((nonNull + 7) / 8));
        // Counts non-null values only, so bit k belongs to the k-th value actually stored and not
        // to row k. The reader steps through the map in the same way.
        qsizetype k = 0;
        for (qsizetype i = 0; i < v.Count; ++i) {
            qint64 unused;
            if (v.IsNull(i))
                continue;
            if (wholeOf(v.Values[i], unused))
                bits[k >> 3] = uchar(bits[k >> 3] | (1u << (k & 7)));
            ++k;
        }
    }
    ByteRoomWriter out(w, nonNull * MaxVarUInt64Bytes);
    for (qsizetype i = 0; i < v.Count; ++i) {
        if (v.IsNull(i))
            continue;
        qint64 n;
        // wholeOf has to run before the flag test because it fills n. When neither flag is set,
        // whole values also go out raw, since the reader then has nothing to tell it otherwise.
        if (wholeOf(v.Values[i], n) && (flags & (cbfAllIntegral | cbfSomeIntegral)))
            out.VarInt64(n);
        else
            out.Raw64(rawOf(v.Values[i]));
    }
}

qint64 DayNumberOf(double v)
{
    // Written as a negated "less than" so that NaN, for which any comparison is false, is refused
    // together with infinities and too large values.
    if (!(std::fabs(v) < MaxDayNumber))
        throw EDataError(OutOfRangeText());
    // Drops the time of day by cutting towards zero, so 45000.75 and 45000 give the same day
    // number.
    return qint64(std::trunc(v));
}

// The millisecond of the day of a date-time: the fraction of the day, rounded
// half to even, and kept within the day.
qint64 MillisecondOfDay(double v)
{
    // An infinity less its whole part would be NaN, which has no integer value to convert to
    // below.
    if (!std::isfinite(v))
        throw EDataError(OutOfRangeText());
    // The fraction is exact: v less its whole part takes no rounding.
    const double ms = std::nearbyint(std::fabs(v - std::trunc(v)) * double(MSecsPerDayInt));
    // A fraction just under 1 can round up to 86400000, which would be the next day; it is held at
    // 86399999. The fraction is taken without its sign, so -1.25 and 1.25 both give 21600000.
    return qMin(qint64(ms), MSecsPerDayInt - 1);
}

// The mean of the values rounded to the nearest whole number, a tie going to
// the even one; exact for any count.
qint64 RoundedMean(__int128 sum, qint64 count)
{
    // Reached for an empty date column, which still stores a base: it is then 0.
    if (count == 0)
        return 0;
    const __int128 b = count;
    // C++ division cuts towards zero, so a negative remainder is moved up to give the floor. For
    // sum -7 and count 2, q = -3 and r = -1 become q = -4 and r = 1; this is a tie and -4 is even,
    // so it stays.
    __int128 q = sum / b, r = sum % b;
    if (r < 0) {
        q -= 1;
        r += b;
    }
    // With sum 7 and count 2, q is 3 and r is 1: a tie on an odd number, so the result is 4. With
    // sum 5 it stays at 2.
    if (2 * r > b || (2 * r == b && (q & 1) != 0))
        q += 1;
    return qint64(q);
}

// ---- reading -------------------------------------------------------------

struct TChunkStart {
    quint32 Flags;
    // Includes nulls and is at most 2147483647 once ReadStart has returned it.
    qsizetype Count;
};

TChunkStart ReadStart(ByteReader &r, qint64 expectedCount)
{
    const TColumnBlockHeader header = ReadColumnHeader(r);
    const quint32 count = ReadVarUInt32(r);
    // A negative expectedCount means the caller accepts whatever count the chunk states.
    if (expectedCount >= 0 && qint64(count) != expectedCount)
        throw EDataError(QStringLiteral("Invalid data block size"));
    if (count > quint32(std::numeric_limits<qint32>::max()))
        throw EDataError(DamagedText());
    return {header.Flags, qsizetype(count)};
}

// The null map and the zero values of a chunk into caller memory (room for
// its count); AHasNulls tells whether there is a null map (flags left alone
// without one). False when no value follows (all null or all default).
template <class T>
bool ReadNullsInto(ByteReader &r, const TChunkStart &start, T *values, bool *nulls, bool &hasNulls)
{
    hasNulls = false;
    // Tested before cbfHasNulls because the header check makes sure that flag is set here too, yet
    // no map follows in this form.
    if (start.Flags & cbfAllNull) {
        hasNulls = true;
        std::fill_n(nulls, start.Count, true);
        std::fill_n(values, start.Count, T{});
        return false;
    }
    // The map must be consumed before the all-default test below: a chunk may carry both, and
    // leaving the map unread would put the reader out of step with whatever follows.
    if (start.Flags & cbfHasNulls) {
        ReadBitsInto(r, start.Count, nulls);
        hasNulls = true;
    } else if (!(start.Flags & cbfAllDefault) && start.Count > r.Remaining()) {
        throw EReadError(); // every value takes at least one byte
    }
    if (start.Flags & cbfAllDefault) {
        std::fill_n(values, start.Count, T{});
        return false;
    }
    // True promises that the reader stands at the first byte after the null map, where the body's
    // own data begins.
    return true;
}

// The values of the non-null entries (nulls: nullptr when there is no null
// map); null entries get T{}.
template <class T, class ReadOne>
void ReadNonNullInto(T *out, qsizetype n, const bool *nulls, ReadOne readOne)
{
    // readOne is called once per stored value and strictly in order, which the callers depend on:
    // their lambdas move the stream forward and keep state such as a map position or the previous
    // day.
    if (!nulls) {
        for (qsizetype i = 0; i < n; ++i)
            out[i] = readOne();
    } else {
        for (qsizetype i = 0; i < n; ++i)
            out[i] = nulls[i] ? T{} : readOne();
    }
}

qsizetype NonNullCount(const bool *nulls, qsizetype count)
{
    return nulls ? count - std::count(nulls, nulls + count, true) : count;
}

// A reader body: reads the rest of a chunk after its start into caller
// memory.
template <class T>
using TChunkBody = void (*)(ByteReader &r, const TChunkStart &start, T *values, bool *nulls,
                            bool &hasNulls);

// The list form of a reader: the room it needs checked before the lists are
// made (a damaged count allocates nothing), then the body.
template <class T>
void ReadIntoLists(ByteReader &r, qint64 expectedCount, QList<T> &values, QList<bool> &nulls,
                   TChunkBody<T> body)
{
    // The results are emptied first and filled only after the body succeeds, so a chunk that
    // throws leaves both lists empty rather than half read.
    nulls.clear();
    values.clear();
    const TChunkStart start = ReadStart(r, expectedCount);
    if (start.Flags & cbfHasNulls) {
        // The map takes one bit per row, rounded up: 9 rows need 2 bytes. An all-null chunk has no
        // map, so it is exempt.
        if (!(start.Flags & cbfAllNull) && (start.Count + 7) / 8 > r.Remaining())
            throw EReadError();
    } else if (!(start.Flags & cbfAllDefault) && start.Count > r.Remaining()) {
        throw EReadError();
    }
    QList<T> v(start.Count, T{});
    QList<bool> n(start.Count, false);
    bool hasNulls = false;
    body(r, start, v.data(), n.data(), hasNulls);
    values = std::move(v);
    // Without a null map the caller's list stays empty, the same convention the writers accept as
    // "no nulls".
    if (hasNulls)
        nulls = std::move(n);
}

// The caller-memory form: the count checked against the expected one.
template <class T>
void ReadIntoMemory(ByteReader &r, qint64 expectedCount, T *values, bool *nulls, bool &hasNulls,
                    TChunkBody<T> body)
{
    // Both arrays need room for the chunk's count, and nulls must be a real array because a chunk
    // with nulls fills it. Only a non-negative expectedCount ties the stored count to that room.
    const TChunkStart start = ReadStart(r, expectedCount);
    body(r, start, values, nulls, hasNulls);
}

// Floats and money: the whole-value map, then the values; `fromWhole` and
// `fromRaw` turn a varint and 8 raw bytes into a value.
template <class T, class FromWhole, class FromRaw>
void ReadMixedBody(ByteReader &r, const TChunkStart &start, T *values, bool *nulls,
                   bool &hasNulls, FromWhole fromWhole, FromRaw fromRaw)
{
    const quint32 integral = start.Flags & (cbfAllIntegral | cbfSomeIntegral);
    // The writer sets at most one of these flags. They are checked before the nulls are read, so a
    // contradictory chunk leaves the caller's memory untouched.
    if (integral == (cbfAllIntegral | cbfSomeIntegral))
        throw EDataError(DamagedText());
    if (!ReadNullsInto(r, start, values, nulls, hasNulls))
        return;
    const bool *isNull = hasNulls ? nulls : nullptr;
    if (start.Flags & cbfAllIntegral) {
        ReadNonNullInto(values, start.Count, isNull, [&] { return fromWhole(ReadVarInt64(r)); });
    } else if (start.Flags & cbfSomeIntegral) {
        const QList<bool> whole = ReadCountedBits(r);
        // The map has one bit per non-null value. A shorter one would let k run past its end, a
        // longer one means the chunk does not agree with itself.
        if (whole.size() != NonNullCount(isNull, start.Count))
            throw EDataError(DamagedText());
        qsizetype k = 0;
        ReadNonNullInto(values, start.Count, isNull, [&] {
            // k moves only when a value is stored, because readOne is not called for null rows.
            return whole[k++] ? fromWhole(ReadVarInt64(r)) : fromRaw(ReadRaw64(r));
        });
    } else {
        ReadNonNullInto(values, start.Count, isNull, [&] { return fromRaw(ReadRaw64(r)); });
    }
}

qint64 CheckedAdd(qint64 a, qint64 b)
{
    qint64 sum;
    // Two tests are needed: the builtin catches a sum that leaves 64 bits, and the range test
    // keeps the day number exact when it becomes a double.
    if (__builtin_add_overflow(a, b, &sum) || !(std::fabs(double(sum)) < MaxDayNumber))
        throw EDataError(OutOfRangeText());
    return sum;
}

} // namespace

void WriteColumnHeader(ByteWriter &w, const TColumnBlockHeader &header)
{
    // Always 8 bytes in little-endian order, whatever the machine: the version in the first 4, the
    // flags in the rest.
    uchar buf[8];
    qToLittleEndian(header.Version, buf);
    qToLittleEndian(header.Flags, buf + 4);
    w.Write(buf, 8);
}

TColumnBlockHeader ReadColumnHeader(ByteReader &r)
{
    const char *p = r.Take(8);
    TColumnBlockHeader header;
    header.Version = qFromLittleEndian<quint32>(p);
    header.Flags = qFromLittleEndian<quint32>(p + 4);
    // The version is compared before the flags, as the meaning of the flag bits depends on it.
    if (header.Version != ColumnBlockVersion)
        throw EDataError(UnknownVersionText());
    // cbfAllNull without cbfHasNulls is refused here, so later code can test cbfHasNulls alone to
    // learn whether there are nulls.
    if ((header.Flags & ~KnownFlags) != 0 ||
        ((header.Flags & cbfAllNull) && !(header.Flags & cbfHasNulls)))
        throw EDataError(DamagedText());
    return header;
}

// ---- booleans ------------------------------------------------------------

void WriteBooleanValues(ByteWriter &w, const QList<bool> &values)
{
    WriteBooleanValues(w, values.constData(), values.size());
}

void WriteBooleanValues(ByteWriter &w, const bool *values, qsizetype count)
{
    // An empty column is not marked as all false; it is written with no flags.
    const bool allFalse = count > 0 && std::find(values, values + count, true) == values + count;
    WriteStart(w, allFalse ? quint32(cbfAllDefault) : 0u, count);
    if (!allFalse)
        WriteBitsFrom(w, count, [&](qsizetype i) { return values[i]; });
}

QList<bool> ReadBooleanValues(ByteReader &r, qint64 expectedCount)
{
    const TChunkStart start = ReadStart(r, expectedCount);
    // Booleans have no null form, and the result has no place to report one.
    if (start.Flags & cbfHasNulls)
        throw EDataError(DamagedText());
    if (start.Flags & cbfAllDefault)
        return QList<bool>(start.Count, false);
    return ReadBits(r, start.Count);
}

// ---- integers ------------------------------------------------------------

namespace
{
void WriteIntegers(ByteWriter &w, const TRawValues<qint32> &v)
{
    const quint32 flags = NullAndDefaultFlags(v, [](qint32 x) { return x == 0; });
    if (!WriteStartAndNulls(w, flags, v))
        return;
    // The room is counted from all rows, nulls included, so it is an upper limit for the varints
    // of the non-null ones.
    ByteRoomWriter out(w, v.Count * MaxVarUInt32Bytes);
    for (qsizetype i = 0; i < v.Count; ++i)
        if (!v.IsNull(i))
            out.VarInt32(v.Values[i]);
}
} // namespace

void WriteIntegerValues(ByteWriter &w, const QList<qint32> &values, const QList<bool> &nulls)
{
    WriteIntegers(w, RawOf(values, nulls));
}

void WriteIntegerValues(ByteWriter &w, const qint32 *values, const bool *nulls, qsizetype count)
{
    WriteIntegers(w, {values, nulls, count});
}

namespace
{
void IntegerBody(ByteReader &r, const TChunkStart &start, qint32 *values, bool *nulls,
                 bool &hasNulls)
{
    // When this is false the arrays are already filled, with zeros and, for an all-null chunk,
    // with null flags; nothing is left to read.
    if (ReadNullsInto(r, start, values, nulls, hasNulls))
        ReadNonNullInto(values, start.Count, hasNulls ? nulls : nullptr,
                        [&] { return ReadVarInt32(r); });
}
} // namespace

void ReadIntegerValues(ByteReader &r, QList<qint32> &values, QList<bool> &nulls,
                       qint64 expectedCount)
{
    ReadIntoLists(r, expectedCount, values, nulls, &IntegerBody);
}

void ReadIntegerValuesInto(ByteReader &r, qint64 expectedCount, qint32 *values, bool *nulls,
                           bool &hasNulls)
{
    ReadIntoMemory(r, expectedCount, values, nulls, hasNulls, &IntegerBody);
}

// ---- floats and money ----------------------------------------------------

namespace
{
void WriteFloats(ByteWriter &w, const TRawValues<double> &v)
{
    WriteMixed(
        w, v,
        [](double x, qint64 &n) {
            // Whole and within the 64-bit range (so NaN, infinities and huge
            // values are written raw).
            if (!(x >= -9223372036854775808.0 && x < 9223372036854775808.0) || std::trunc(x) != x)
                return false;
            // The cast is defined only because of the range test: -2^63 fits a 64-bit integer,
            // while 2^63 does not and is excluded.
            n = qint64(x);
            return true;
        },
        [](double x) {
            // Copies the bit pattern, so a raw value, NaN included, comes back with exactly the
            // same bits.
            quint64 bits;
            std::memcpy(&bits, &x, 8);
            return bits;
        });
}
} // namespace

void WriteFloatValues(ByteWriter &w, const QList<double> &values, const QList<bool> &nulls)
{
    WriteFloats(w, RawOf(values, nulls));
}

void WriteFloatValues(ByteWriter &w, const double *values, const bool *nulls, qsizetype count)
{
    WriteFloats(w, {values, nulls, count});
}

namespace
{
void FloatBody(ByteReader &r, const TChunkStart &start, double *values, bool *nulls,
               bool &hasNulls)
{
    // The whole numbers were taken from doubles by the writer, so turning them back gives the same
    // value without rounding.
    ReadMixedBody(
        r, start, values, nulls, hasNulls, [](qint64 n) { return double(n); },
        [](quint64 bits) {
            double v;
            std::memcpy(&v, &bits, 8);
            return v;
        });
}
} // namespace

void ReadFloatValues(ByteReader &r, QList<double> &values, QList<bool> &nulls, qint64 expectedCount)
{
    ReadIntoLists(r, expectedCount, values, nulls, &FloatBody);
}

void ReadFloatValuesInto(ByteReader &r, qint64 expectedCount, double *values, bool *nulls,
                         bool &hasNulls)
{
    ReadIntoMemory(r, expectedCount, values, nulls, hasNulls, &FloatBody);
}

namespace
{
void WriteCurrencies(ByteWriter &w, const TRawValues<TMoney> &v)
{
    WriteMixed(
        w, v,
        [](TMoney x, qint64 &units) {
            units = x.Trunc();
            // A sum is whole when nothing remains after dividing its raw amount by the scale. The
            // units are set either way, but WriteMixed uses them only when this is true.
            return x.Raw() % TMoney::Scale == 0;
        },
        [](TMoney x) { return quint64(x.Raw()); });
}
} // namespace

void WriteCurrencyValues(ByteWriter &w, const QList<TMoney> &values, const QList<bool> &nulls)
{
    WriteCurrencies(w, RawOf(values, nulls));
}

void WriteCurrencyValues(ByteWriter &w, const TMoney *values, const bool *nulls, qsizetype count)
{
    WriteCurrencies(w, {values, nulls, count});
}

namespace
{
void CurrencyBody(ByteReader &r, const TChunkStart &start, TMoney *values, bool *nulls,
                  bool &hasNulls)
{
    ReadMixedBody(
        r, start, values, nulls, hasNulls,
        [](qint64 units) {
            qint64 raw;
            // The stored number counts whole units and is multiplied up to the raw amount. A
            // number that fits 64 bits may no longer fit after that, so the product is checked.
            if (__builtin_mul_overflow(units, TMoney::Scale, &raw))
                throw EDataError(OutOfRangeText());
            return TMoney::FromRaw(raw);
        },
        [](quint64 bits) { return TMoney::FromRaw(qint64(bits)); });
}
} // namespace

void ReadCurrencyValues(ByteReader &r, QList<TMoney> &values, QList<bool> &nulls,
                        qint64 expectedCount)
{
    ReadIntoLists(r, expectedCount, values, nulls, &CurrencyBody);
}

void ReadCurrencyValuesInto(ByteReader &r, qint64 expectedCount, TMoney *values, bool *nulls,
                            bool &hasNulls)
{
    ReadIntoMemory(r, expectedCount, values, nulls, hasNulls, &CurrencyBody);
}

// ---- dates and times -----------------------------------------------------

namespace
{
void WriteDates(ByteWriter &w, const TRawValues<TDateTime> &v)
{
    // The day numbers of the non-null values, taken twice: once for the
    // form (sorted: steps; else: from their rounded mean), once to write.
    quint32 flags = NullFlags(v);
    qint64 days = 0, first = 0, prev = 0;
    __int128 sum = 0;
    // Equal neighbours keep this true; one step backwards clears it for the whole column. Nulls do
    // not take part.
    bool sorted = true;
    for (qsizetype i = 0; i < v.Count; ++i) {
        if (v.IsNull(i))
            continue;
        // This pass also range-checks every non-null date, so a bad one throws before the header
        // is written.
        const qint64 d = DayNumberOf(v.Values[i]);
        if (days == 0)
            first = d;
        else if (d < prev)
            sorted = false;
        prev = d;
        sum += d;
        ++days;
    }
    // A column with no dates would count as sorted, so the flag also asks for at least one.
    if (days > 0 && sorted)
        flags |= cbfDeltas;
    if (!WriteStartAndNulls(w, flags, v))
        return;
    // Sorted days 45000, 45001, 45003 give base 45000 and then 0, 1, 2. In the order 45003, 45000,
    // 45001 the base is the mean 45001 and the numbers are 2, -1, 0. Either way they are small and
    // make short varints.
    const qint64 base = (flags & cbfDeltas) ? first : RoundedMean(sum, days);
    // One varint more than there are dates, for the base.
    ByteRoomWriter out(w, (days + 1) * MaxVarUInt64Bytes);
    out.VarInt64(base);
    prev = base;
    for (qsizetype i = 0; i < v.Count; ++i) {
        if (v.IsNull(i))
            continue;
        const qint64 d = DayNumberOf(v.Values[i]);
        out.VarInt64(d - prev);
        // Only the sorted form moves the reference along; otherwise each date is measured from the
        // mean.
        if (flags & cbfDeltas)
            prev = d;
    }
}

void WriteTimes(ByteWriter &w, const TRawValues<TDateTime> &v, bool withSeconds)
{
    // Times never set cbfAllDefault, though the reader accepts it and gives midnight for each row.
    const quint32 flags = NullFlags(v) | (withSeconds ? quint32(cbfSeconds) : 0u);
    if (!WriteStartAndNulls(w, flags, v))
        return;
    const qint64 unit = withSeconds ? 1000 : 60000;
    // Times are stored as their distance from midday, which keeps daytime hours close to zero. At
    // 18:00, or 0.75, in minutes: 64800000 / 60000 = 1080, less 720 gives 360.
    const qint64 midday = MSecsPerDayInt / 2 / unit;
    ByteRoomWriter out(w, v.Count * MaxVarUInt32Bytes);
    for (qsizetype i = 0; i < v.Count; ++i)
        if (!v.IsNull(i))
            out.VarInt32(qint32(MillisecondOfDay(v.Values[i]) / unit - midday));
}
} // namespace

void WriteDateValues(ByteWriter &w, const QList<TDateTime> &values, const QList<bool> &nulls)
{
    WriteDates(w, RawOf(values, nulls));
}

void WriteDateValues(ByteWriter &w, const TDateTime *values, const bool *nulls, qsizetype count)
{
    WriteDates(w, {values, nulls, count});
}

namespace
{
void DateBody(ByteReader &r, const TChunkStart &start, TDateTime *values, bool *nulls,
              bool &hasNulls)
{
    if (!ReadNullsInto(r, start, values, nulls, hasNulls))
        return;
    const bool *isNull = hasNulls ? nulls : nullptr;
    // The base is present whenever ReadNullsInto returns true, even for a count of 0, because
    // WriteDates stores one for an empty column too.
    const qint64 base = ReadVarInt64(r);
    if (!(std::fabs(double(base)) < MaxDayNumber))
        throw EDataError(OutOfRangeText());
    if (start.Flags & cbfDeltas) {
        qint64 prev = base;
        ReadNonNullInto(values, start.Count, isNull, [&] {
            // Each step builds on the day before it, so the range is checked at every step and not
            // just at the end.
            prev = CheckedAdd(prev, ReadVarInt64(r));
            return double(prev);
        });
    } else {
        ReadNonNullInto(values, start.Count, isNull,
                        [&] { return double(CheckedAdd(base, ReadVarInt64(r))); });
    }
}
} // namespace

void ReadDateValues(ByteReader &r, QList<TDateTime> &values, QList<bool> &nulls,
                    qint64 expectedCount)
{
    ReadIntoLists(r, expectedCount, values, nulls, &DateBody);
}

void ReadDateValuesInto(ByteReader &r, qint64 expectedCount, TDateTime *values, bool *nulls,
                        bool &hasNulls)
{
    ReadIntoMemory(r, expectedCount, values, nulls, hasNulls, &DateBody);
}

void WriteTimeValues(ByteWriter &w, const QList<TDateTime> &values, const QList<bool> &nulls,
                     bool withSeconds)
{
    WriteTimes(w, RawOf(values, nulls), withSeconds);
}

void WriteTimeValues(ByteWriter &w, const TDateTime *values, const bool *nulls, qsizetype count,
                     bool withSeconds)
{
    WriteTimes(w, {values, nulls, count}, withSeconds);
}

namespace
{
void TimeBody(ByteReader &r, const TChunkStart &start, TDateTime *values, bool *nulls,
              bool &hasNulls)
{
    if (!ReadNullsInto(r, start, values, nulls, hasNulls))
        return;
    const qint64 unit = (start.Flags & cbfSeconds) ? 1000 : 60000;
    // 86400 for seconds or 1440 for minutes. Half of it is the midday that the writer subtracted.
    const qint64 unitsPerDay = MSecsPerDayInt / unit;
    ReadNonNullInto(values, start.Count, hasNulls ? nulls : nullptr, [&] {
        const qint64 t = qint64(ReadVarInt32(r)) + unitsPerDay / 2;
        // Limits the result to one day: in minutes the stored number may run from -720 to 719. A
        // stored 360 becomes 1080 and then 0.75.
        if (t < 0 || t >= unitsPerDay)
            throw EDataError(OutOfRangeText());
        return double(t * unit) / double(MSecsPerDayInt);
    });
}
} // namespace

void ReadTimeValues(ByteReader &r, QList<TDateTime> &values, QList<bool> &nulls,
                    qint64 expectedCount)
{
    ReadIntoLists(r, expectedCount, values, nulls, &TimeBody);
}

void ReadTimeValuesInto(ByteReader &r, qint64 expectedCount, TDateTime *values, bool *nulls,
                        bool &hasNulls)
{
    ReadIntoMemory(r, expectedCount, values, nulls, hasNulls, &TimeBody);
}

// ---- strings -------------------------------------------------------------

namespace
{

quint32 StringFlags(const QStringList &values)
{
    // Stops at the first text that is not empty. An empty list gets no flag, like the other column
    // types.
    for (const QString &s : values)
        if (!s.isEmpty())
            return 0;
    return values.isEmpty() ? 0u : quint32(cbfAllDefault);
}

TChunkStart ReadStringStart(ByteReader &r, qint64 expectedCount, bool indexed)
{
    const TChunkStart start = ReadStart(r, expectedCount);
    // Strings have no null form. The index flag must match what the caller asked for, since
    // otherwise indexes would be read as texts or texts as indexes.
    if ((start.Flags & cbfHasNulls) || bool(start.Flags & cbfStringIndexes) != indexed)
        throw EDataError(DamagedText());
    if (!(start.Flags & cbfAllDefault) && start.Count > r.Remaining())
        throw EReadError(); // every value takes at least one byte
    return start;
}

} // namespace

void WriteStringValues(ByteWriter &w, const QStringList &values)
{
    const quint32 flags = StringFlags(values);
    WriteStart(w, flags, values.size());
    if (flags & cbfAllDefault)
        return;
    for (const QString &s : values)
        WriteVarString(w, s);
}

QStringList ReadStringValues(ByteReader &r, qint64 expectedCount)
{
    const TChunkStart start = ReadStringStart(r, expectedCount, false);
    // The texts were left out by the writer, so the count alone rebuilds the list.
    if (start.Flags & cbfAllDefault)
        return QStringList(start.Count);
    QStringList values;
    values.reserve(start.Count);
    for (qsizetype i = 0; i < start.Count; ++i)
        values.append(ReadVarString(r));
    return values;
}

void WriteIndexedStringValues(ByteWriter &w, const QStringList &values, QStringList &table,
                              TStringIndexLookup &lookup)
{
    const quint32 flags = cbfStringIndexes | StringFlags(values);
    WriteStart(w, flags, values.size());
    // A column of empty texts writes no indexes and leaves the table as it is.
    if (flags & cbfAllDefault)
        return;
    const QString empty;
    // The empty text gets its index before the other new texts of this column. For b, empty, b and
    // a fresh table, the table becomes empty, b and the indexes are 1, 0, 1.
    if (!lookup.contains(empty) && values.contains(empty)) {
        lookup.insert(empty, qint32(table.size()));
        table.append(empty);
    }
    for (const QString &s : values) {
        auto it = lookup.constFind(s);
        if (it == lookup.constEnd()) {
            // The lookup holds each text's position in the table, so the two must always grow
            // together, with the position taken before the append. Passing the same pair for
            // further columns lets them share texts.
            it = lookup.insert(s, qint32(table.size()));
            table.append(s);
        }
        WriteVarUInt32(w, quint32(it.value()));
    }
}

QStringList ReadIndexedStringValues(ByteReader &r, const QStringList &table, qint64 expectedCount)
{
    const TChunkStart start = ReadStringStart(r, expectedCount, true);
    if (start.Flags & cbfAllDefault)
        return QStringList(start.Count);
    QStringList values;
    values.reserve(start.Count);
    for (qsizetype i = 0; i < start.Count; ++i) {
        const quint32 index = ReadVarUInt32(r);
        // The table is stored apart from this chunk, so nothing but this test ties the index to
        // its size.
        if (index >= quint64(table.size()))
            throw EDataError(QStringLiteral("List index out of bounds (%1)").arg(index));
        values.append(table[index]);
    }
    return values;
}

bool ReadIndexedStringIndexes(ByteReader &r, qint64 expectedCount, qsizetype tableSize,
                              TBigArray<quint32> &indexes)
{
    // Emptied first, so a false result, meaning that all texts are empty, always comes with no
    // indexes.
    indexes.ResizeForWriting(0);
    const TChunkStart start = ReadStringStart(r, expectedCount, true);
    if (start.Flags & cbfAllDefault)
        return false;
    indexes.ResizeForWriting(start.Count);
    quint32 *out = indexes.Data();
    for (qsizetype i = 0; i < start.Count; ++i) {
        const quint32 index = ReadVarUInt32(r);
        if (index >= quint64(tableSize))
            throw EDataError(QStringLiteral("List index out of bounds (%1)").arg(index));
        out[i] = index;
    }
    // Also returned for a column of no rows: false stands only for rows that are all empty.
    return true;
}

void TStringTableView::Read(QByteArrayView ATable)
{
    // Nothing is copied: the spans are offsets from this pointer, so the caller must keep the
    // table's bytes alive and in place while the view is used.
    FBase = ATable.data();
    FSpans.ResizeForWriting(0);
    FTextBytes = 0;
    if (ATable.isEmpty())
        return;
    ByteReader r(ATable);
    const quint32 count = ReadVarUInt32(r);
    // Every var-string takes at least one byte: a count beyond the rest is
    // refused before anything is allocated for it.
    if (count > quint64(r.Remaining()))
        throw EReadError();
    FSpans.ResizeForWriting(qsizetype(count));
    TSpan *spans = FSpans.Data();
    for (quint32 i = 0; i < count; ++i) {
        const quint32 n = ReadVarUInt32(r);
        // The position is taken after the length has been read, so it points at the text itself.
        // For the bytes 2, 1, a, 3, x, y, z the spans are {2, 1} and {4, 3}, and FTextBytes ends
        // as 4.
        const quint32 at = quint32(r.Position());
        r.Skip(qsizetype(n));
        spans[i] = {at, n};
        FTextBytes += n;
    }
}

bool IsAsciiBytes(const char *AData, qsizetype ASize)
{
    // Whole words, the last overlapping the one before it; fewer bytes in
    // two loads that may overlap.
    quint64 any = 0;
    if (ASize >= 8) {
        quint64 word;
        // Stops while at least one byte is left for the final load. With 13 bytes it reads 0 to 7
        // and then 5 to 12; with exactly 8 the loop does not run at all.
        for (qsizetype i = 0; i + 8 < ASize; i += 8) {
            std::memcpy(&word, AData + i, 8);
            any |= word;
        }
        std::memcpy(&word, AData + ASize - 8, 8);
        any |= word;
    } else if (ASize >= 4) {
        quint32 first, last;
        // With 5 bytes the loads cover 0 to 3 and 1 to 4. Reading a byte twice does no harm, as
        // the words are only joined with OR.
        std::memcpy(&first, AData, 4);
        std::memcpy(&last, AData + ASize - 4, 4);
        any = first | last;
    } else if (ASize >= 2) {
        quint16 first, last;
        std::memcpy(&first, AData, 2);
        std::memcpy(&last, AData + ASize - 2, 2);
        any = first | last;
    } else if (ASize == 1) {
        any = uchar(AData[0]);
    }
    // ASCII bytes have their top bit clear, and the mask tests that bit in all eight bytes at
    // once, whatever the byte order. No bytes at all count as ASCII.
    return (any & 0x8080808080808080ull) == 0;
}

qsizetype ReadPlainStringsStart(ByteReader &r, qint64 expectedCount)
{
    const TChunkStart start = ReadStringStart(r, expectedCount, false);
    // Returns -1 when the rows are all empty and no texts follow, which keeps that case apart from
    // 0, a column with no rows. Otherwise the caller must read this many strings from r.
    return (start.Flags & cbfAllDefault) ? -1 : start.Count;
}

void WriteIndexedStringEntries(ByteWriter &w, const std::vector<quint32> &entries,
                               quint32 entryCount, const std::function<QString(quint32)> &AText,
                               QStringList &table, TStringIndexLookup &lookup)
{
    // Entry 0 stands for the empty text, so the all-empty test needs no call to AText.
    const bool anyText =
        std::any_of(entries.begin(), entries.end(), [](quint32 e) { return e != 0; });
    quint32 flags = cbfStringIndexes;
    if (!anyText && !entries.empty())
        flags |= cbfAllDefault;
    WriteStart(w, flags, qsizetype(entries.size()));
    if (flags & cbfAllDefault)
        return;
    const QString empty;
    // Gives the empty text its index first, in the same order as WriteIndexedStringValues.
    if (!lookup.contains(empty) &&
        std::find(entries.begin(), entries.end(), 0u) != entries.end()) {
        lookup.insert(empty, qint32(table.size()));
        table.append(empty);
    }
    // Remembers the table index of each entry, with -1 for not yet known. Entries may run from 0
    // to entryCount inclusive, hence the extra place; a larger one would reach past the end.
    std::vector<qint32> indexOf(size_t(entryCount) + 1, -1);
    for (const quint32 entry : entries) {
        qint32 &index = indexOf[entry];
        if (index < 0) {
            // AText is asked once per distinct entry, however often it occurs. Different entries
            // with the same text still share one index, since the lookup goes by text.
            const QString text = entry == 0 ? empty : AText(entry);
            auto it = lookup.constFind(text);
            if (it == lookup.constEnd()) {
                it = lookup.insert(text, qint32(table.size()));
                table.append(text);
            }
            index = it.value();
        }
        WriteVarUInt32(w, quint32(index));
    }
}

bool WriteIndexedStringStart(ByteWriter &w, qsizetype count, bool allEmpty)
{
    // allEmpty is ignored when there are no rows, so an empty column has the same header here as
    // from the list writer.
    const quint32 flags = cbfStringIndexes | (allEmpty && count > 0 ? quint32(cbfAllDefault) : 0u);
    WriteStart(w, flags, count);
    // True means the caller must now write exactly count indexes as varints; false means the chunk
    // is complete.
    return !(flags & cbfAllDefault);
}

bool WritePlainStringStart(ByteWriter &w, qsizetype count, bool allEmpty)
{
    const quint32 flags = allEmpty && count > 0 ? quint32(cbfAllDefault) : 0u;
    WriteStart(w, flags, count);
    // As above, but what must follow a true result is count strings, each with its length first.
    return !(flags & cbfAllDefault);
}

void WriteUtf8StringValues(ByteWriter &w, qsizetype count, bool allEmpty,
                           const std::function<QByteArrayView(qsizetype)> &AUtf8)
{
    // If allEmpty is true for at least one row, AUtf8 is never called, so a wrong value from the
    // caller would lose the texts.
    if (!WritePlainStringStart(w, count, allEmpty))
        return;
    for (qsizetype i = 0; i < count; ++i) {
        // Called once per row in order, and the view is used up before the next call, so the
        // caller may reuse one buffer for them all.
        const QByteArrayView utf8 = AUtf8(i);
        // The length is in bytes of UTF-8 and not in characters: a two-letter Cyrillic word is
        // stored with length 4.
        WriteVarUInt32(w, quint32(utf8.size()));
        w.Write(utf8.data(), utf8.size());
    }
}

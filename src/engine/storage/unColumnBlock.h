#pragma once
// Column blocks: the values of one table column as bytes and back. A chunk is
// the 8-byte header (version 256 and the flags, both 32-bit little-endian),
// the value count as an unsigned varint, then a body that depends on the kind
// and the flags: a null bit map, maps of whole numbers, and the values of the
// non-null entries in record order.
//
// Writers take the values and, for the kinds that know nulls, a null array
// that is empty or as long as the values (true means null). Readers give the
// values and the null array (empty when the chunk has no null map); values at
// null entries are 0, 0.0 or empty. Every reader takes the number of values
// its caller expects and refuses a chunk of another size before allocating
// anything ("Invalid data block size"); AnyColumnCount skips that check and
// should only be used where the count is trusted.
//
// Failures raise EDataError with the system's fixed texts (an unknown version,
// inconsistent flags, a number out of range, an index beyond the string table)
// or EReadError when the chunk ends early. Nothing is read past the end.
#include "base/values/cuDateTime.h"
#include "base/values/cuMoney.h"
#include "engine/storage/unBigArray.h"
#include "engine/storage/unByteStream.h"

#include <QHash>

#include <cstring>
#include <functional>
#include <vector>

enum TColumnBlockFlag : quint32 {
    cbfHasNulls = 0x01,      // a null bit map follows the count
    cbfAllNull = 0x02,       // every value is null; nothing follows the count
    cbfAllDefault = 0x04,    // at least one value, every non-null one default
    cbfStringIndexes = 0x08, // strings are indexes into the block's string table
    cbfAllIntegral = 0x10,   // every non-null value is whole, written as a varint
    cbfSomeIntegral = 0x20,  // a counted bit map marks the whole values
    cbfDeltas = 0x40,        // dates are steps from the previous value
    cbfSeconds = 0x80,       // times carry seconds
};

constexpr quint32 ColumnBlockVersion = 256;
constexpr qint64 AnyColumnCount = -1;

struct TColumnBlockHeader {
    quint32 Version = ColumnBlockVersion;
    quint32 Flags = 0;
};

void WriteColumnHeader(ByteWriter &w, const TColumnBlockHeader &header);
// Reads the 8 header bytes and refuses an unknown version, unknown flag bits
// and cbfAllNull without cbfHasNulls.
TColumnBlockHeader ReadColumnHeader(ByteReader &r);

// Booleans: no nulls; a bit map of the values.
void WriteBooleanValues(ByteWriter &w, const QList<bool> &values);
QList<bool> ReadBooleanValues(ByteReader &r, qint64 expectedCount);

// 32-bit integers: signed varints.
void WriteIntegerValues(ByteWriter &w, const QList<qint32> &values, const QList<bool> &nulls);
void ReadIntegerValues(ByteReader &r, QList<qint32> &values, QList<bool> &nulls,
                       qint64 expectedCount);

// Doubles: whole values within the 64-bit range as signed varints, the others
// as 8 little-endian bytes.
void WriteFloatValues(ByteWriter &w, const QList<double> &values, const QList<bool> &nulls);
void ReadFloatValues(ByteReader &r, QList<double> &values, QList<bool> &nulls,
                     qint64 expectedCount);

// Money: whole units as signed varints of the units, the others as the
// 8-byte count of 1/10,000.
void WriteCurrencyValues(ByteWriter &w, const QList<TMoney> &values, const QList<bool> &nulls);
void ReadCurrencyValues(ByteReader &r, QList<TMoney> &values, QList<bool> &nulls,
                        qint64 expectedCount);

// Dates: only the day number (truncated toward zero) is kept. Raises
// EDataError "Значение вне диапазона" for a value that is not a finite day
// number below 2^53 in size.
void WriteDateValues(ByteWriter &w, const QList<TDateTime> &values, const QList<bool> &nulls);
void ReadDateValues(ByteReader &r, QList<TDateTime> &values, QList<bool> &nulls,
                    qint64 expectedCount);

// Times of day, to the second or to the minute; the day part and the
// milliseconds are dropped (a time in the last half millisecond of a day is
// kept as 23:59:59.999 before that, never as 24:00).
void WriteTimeValues(ByteWriter &w, const QList<TDateTime> &values, const QList<bool> &nulls,
                     bool withSeconds);
void ReadTimeValues(ByteReader &r, QList<TDateTime> &values, QList<bool> &nulls,
                    qint64 expectedCount);

// The writers from caller memory: ACount values, and null flags (true
// means null) or nullptr for none (then no null map is written, as for an
// empty null list).
void WriteBooleanValues(ByteWriter &w, const bool *values, qsizetype count);
void WriteIntegerValues(ByteWriter &w, const qint32 *values, const bool *nulls, qsizetype count);
void WriteFloatValues(ByteWriter &w, const double *values, const bool *nulls, qsizetype count);
void WriteCurrencyValues(ByteWriter &w, const TMoney *values, const bool *nulls, qsizetype count);
void WriteDateValues(ByteWriter &w, const TDateTime *values, const bool *nulls, qsizetype count);
void WriteTimeValues(ByteWriter &w, const TDateTime *values, const bool *nulls, qsizetype count,
                     bool withSeconds);

// The readers of the kinds with nulls into caller memory, for decoding
// straight into columns: room for expectedCount values and null flags (true
// means null), the count known and checked. AHasNulls tells whether the
// chunk has a null map; without one the flags are left alone.
void ReadIntegerValuesInto(ByteReader &r, qint64 expectedCount, qint32 *values, bool *nulls,
                           bool &hasNulls);
void ReadFloatValuesInto(ByteReader &r, qint64 expectedCount, double *values, bool *nulls,
                         bool &hasNulls);
void ReadCurrencyValuesInto(ByteReader &r, qint64 expectedCount, TMoney *values, bool *nulls,
                            bool &hasNulls);
void ReadDateValuesInto(ByteReader &r, qint64 expectedCount, TDateTime *values, bool *nulls,
                        bool &hasNulls);
void ReadTimeValuesInto(ByteReader &r, qint64 expectedCount, TDateTime *values, bool *nulls,
                        bool &hasNulls);

// Plain strings: one var-string each.
void WriteStringValues(ByteWriter &w, const QStringList &values);
QStringList ReadStringValues(ByteReader &r, qint64 expectedCount);

// Indexed strings: one unsigned varint per value, the index of its text in the
// block's string table. The writer appends new texts to `table` and enters
// them in `lookup` (text to index), both owned by the caller; an empty text,
// when the values hold one and the lookup does not, takes the next index
// before any other text. The reader takes the table read from the block.
using TStringIndexLookup = QHash<QString, qint32>;
void WriteIndexedStringValues(ByteWriter &w, const QStringList &values, QStringList &table,
                              TStringIndexLookup &lookup);
QStringList ReadIndexedStringValues(ByteReader &r, const QStringList &table, qint64 expectedCount);

// The same blocks read without making texts, for decoding straight into a
// column. The indexes of an indexed-string block, each checked against the
// table's size; false (and no indexes) when every text of the block is empty.
bool ReadIndexedStringIndexes(ByteReader &r, qint64 expectedCount, qsizetype tableSize,
                              TBigArray<quint32> &indexes);
// The start of a plain-string block: the count of var-strings that follow,
// or -1 when every text is empty and none follows.
qsizetype ReadPlainStringsStart(ByteReader &r, qint64 expectedCount);
// The indexed-string writer for values kept as entry numbers of a text
// store (entry 0 the empty text; AText gives an entry's text): the same bytes
// as WriteIndexedStringValues for the same texts, each entry's text looked up
// once.
void WriteIndexedStringEntries(ByteWriter &w, const std::vector<quint32> &entries,
                               quint32 entryCount, const std::function<QString(quint32)> &AText,
                               QStringList &table, TStringIndexLookup &lookup);
// The start of an indexed-string block of `count` values (cbfAllDefault
// when there are values and all are empty); false when no index follows.
bool WriteIndexedStringStart(ByteWriter &w, qsizetype count, bool allEmpty);
// The start of a plain-string block of `count` values (cbfAllDefault when
// there are values and all are empty); false when no text follows.
bool WritePlainStringStart(ByteWriter &w, qsizetype count, bool allEmpty);
// Plain strings given as UTF-8 bytes (AUtf8(i) for value i, valid until the
// next call): the same bytes as WriteStringValues for the same texts.
void WriteUtf8StringValues(ByteWriter &w, qsizetype count, bool allEmpty,
                           const std::function<QByteArrayView(qsizetype)> &AUtf8);

// The string table of a block read in place: the UTF-8 bytes of each text
// as a view into the table's bytes, which the caller keeps. Reads what
// ReadStrings reads (the count, then var-strings; bytes after them are
// ignored) and refuses the same damage; empty bytes are an empty table.
class TStringTableView
{
public:
    void Read(QByteArrayView ATable);
    qsizetype Count() const { return FSpans.Count(); }
    QByteArrayView Utf8(qsizetype AIndex) const
    {
        const TSpan &span = FSpans[AIndex];
        return QByteArrayView(FBase + span.Start, span.Size);
    }
    // The bytes of all texts together.
    qsizetype TextBytes() const { return FTextBytes; }
    // Takes AOther's places (AOther left empty) for the same table's bytes,
    // now lying at ABase.
    void TakeRebased(TStringTableView &AOther, const char *ABase)
    {
        FSpans.Swap(AOther.FSpans);
        AOther.FSpans.ResizeForWriting(0);
        FTextBytes = std::exchange(AOther.FTextBytes, 0);
        FBase = ABase;
        AOther.FBase = nullptr;
    }

private:
    struct TSpan {
        quint32 Start;
        quint32 Size;
    };
    const char *FBase = nullptr;
    TBigArray<TSpan> FSpans{BigMemory::Buffer};
    qsizetype FTextBytes = 0;
};

// Whether the bytes are all ASCII.
bool IsAsciiBytes(const char *AData, qsizetype ASize);

// The bytes of a run shorter than eight bytes as one word, read in at most
// two loads that may overlap (callers hash or compare the size beside it).
inline quint64 ShortBytesWord(const char *AData, qsizetype ASize)
{
    if (ASize >= 4) {
        quint32 first, last;
        std::memcpy(&first, AData, 4);
        std::memcpy(&last, AData + ASize - 4, 4);
        return first | quint64(last) << 32;
    }
    if (ASize >= 2) {
        quint16 first, last;
        std::memcpy(&first, AData, 2);
        std::memcpy(&last, AData + ASize - 2, 2);
        return first | quint32(last) << 16;
    }
    return ASize == 1 ? uchar(AData[0]) : 0u;
}

// Whether two runs of ASize bytes are the same: the short ones (names, most
// texts of a column) a word at a time without a call, the last word taken
// where the bytes end, over the one before.
inline bool SameBytes(const char *A, const char *B, qsizetype ASize)
{
    if (ASize < 8)
        return ShortBytesWord(A, ASize) == ShortBytesWord(B, ASize);
    if (ASize > 64)
        return std::memcmp(A, B, size_t(ASize)) == 0;
    auto word = [](const char *AAt) {
        quint64 value;
        std::memcpy(&value, AAt, 8);
        return value;
    };
    for (qsizetype i = 0; i + 8 < ASize; i += 8)
        if (word(A + i) != word(B + i))
            return false;
    return word(A + ASize - 8) == word(B + ASize - 8);
}

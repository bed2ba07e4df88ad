#include "engine/storage/unTlmTransactionChanges.h"

#include "base/files/cuFileUtils.h"
#include "base/knots/cuKnot.h"
#include "base/knots/cuTreeFile.h"
#include "base/values/cuCodeWriter.h"
#include "base/values/cuTextUtils.h"
#include "engine/storage/unBigArray.h"
#include "engine/storage/unColumnBlock.h"
#include "engine/storage/unTlmTransaction.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <optional>
#include <thread>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <tmmintrin.h>
#endif


namespace
{

const QString TcDataBaseID = QStringLiteral("DataBaseID");
const QString TcAppVersion = QStringLiteral("AppVersion");

constexpr bool TcIsBlank(uchar c)
{
    return c == '\t' || c == '\n' || c == '\r' || c == ' ';
}

constexpr bool TcEndsName(uchar c)
{
    return TcIsBlank(c) || c == '"' || c == '/' || c == '<' || c == '=' || c == '>';
}

// The first quote from AFrom on (-1: none before ACount), and whether the
// bytes before it hold any byte of a longer character (AHigh) or an "&"
// (AAmp): one pass, sixteen bytes at a time.
qsizetype TcCloseQuote(const uchar *ABytes, qsizetype AFrom, qsizetype ACount, bool &AHigh,
                       bool &AAmp)
{
    qsizetype i = AFrom;
    uint high = 0, amp = 0;
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i ampersand = _mm_set1_epi8('&');
    for (; i + 16 <= ACount; i += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(ABytes + i));
        const uint quotes = uint(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, quote)));
        const uint highs = uint(_mm_movemask_epi8(bytes));
        const uint amps = uint(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, ampersand)));
        if (quotes != 0) {
            const uint before = (quotes & (0u - quotes)) - 1; // the bytes before the quote
            AHigh = high != 0 || (highs & before) != 0;
            AAmp = amp != 0 || (amps & before) != 0;
            return i + qCountTrailingZeroBits(quotes);
        }
        high |= highs;
        amp |= amps;
    }
#endif
    for (; i < ACount; ++i) {
        if (ABytes[i] == '"') {
            AHigh = high != 0;
            AAmp = amp != 0;
            return i;
        }
        high |= ABytes[i] & 0x80;
        amp |= ABytes[i] == '&';
    }
    AHigh = high != 0;
    AAmp = amp != 0;
    return -1;
}

// Plain items appended at once: the room is left unset by the resizing,
// and filled here.
template <class T, class TAllocator>
void TcAppend(std::vector<T, TAllocator> &ATo, const T *AFrom, size_t ACount)
{
    if (ACount == 0)
        return;
    const size_t at = ATo.size();
    ATo.resize(at + ACount);
    std::memcpy(static_cast<void *>(ATo.data() + at), AFrom, ACount * sizeof(T));
}

// Memory that served before made ASize long: where it is too short it is
// replaced, with nothing copied over, by room a quarter larger or twice the
// old, whichever is more, so that the next uses, longer as the files grow,
// fit as well (memory first made of just the size it took was outgrown by
// the next, copied over by the vector, and its pages fresh again).
template <class T, class TAllocator>
void TcResizeReused(std::vector<T, TAllocator> &AVector, size_t ASize)
{
    if (AVector.capacity() < ASize) {
        const size_t room = qMax(ASize + ASize / 4, AVector.capacity() * 2);
        AVector = std::vector<T, TAllocator>(AVector.get_allocator());
        AVector.reserve(room);
    }
    AVector.resize(ASize);
}

// A parameter kept packed made whole (see PackParams): its value lies at
// AOffset, which goes past it.
template <class TEntry>
inline void TcUnpackParam(quint32 APacked, quint32 &AOffset, TEntry &AParam)
{
    AParam.Name = APacked & 0xFFFF;
    AParam.Kind = quint8(APacked >> 16 & 3);
    AParam.Length = APacked >> 18;
    AParam.Offset = AParam.Kind != 0 ? AOffset : 0;
    AOffset += AParam.Length;
}

// AChild appended to the children of AParent (none for -1): ALastChild holds
// each knot's last child so far.
template <class TKnots>
void TcLinkChild(TKnots &AKnots, int AParent, int AChild, qint32 *ALastChild)
{
    if (AParent < 0)
        return;
    const qint32 last = ALastChild[AParent];
    if (last < 0)
        AKnots[size_t(AParent)].FirstChild = AChild;
    else
        AKnots[size_t(last)].Next = AChild;
    ALastChild[AParent] = AChild;
}

// Bytes a name stops at: its separators and any byte of a longer character.
struct TTcNameStops {
    bool Stops[256] = {};
    constexpr TTcNameStops()
    {
        for (int c = 0; c < 256; ++c)
            Stops[c] = c >= 0x80 || TcEndsName(uchar(c));
    }
};
constexpr TTcNameStops TcNameStops;

// A name's bytes as words that, with its length, tell names of up to
// sixteen bytes apart: the first eight bytes and the last eight (a shorter
// name in one word, as ShortBytesWord packs it). A longer name's bytes
// between are compared apart.
struct TTcNameKey {
    quint64 First = 0;
    quint64 Last = 0;
    qsizetype Length = -1; // -1: no name
};

inline TTcNameKey TcNameKey(const uchar *ABytes, qsizetype ACount)
{
    TTcNameKey key;
    key.Length = ACount;
    if (ACount >= 8) {
        std::memcpy(&key.First, ABytes, 8);
        std::memcpy(&key.Last, ABytes + ACount - 8, 8);
    } else {
        key.First = ShortBytesWord(reinterpret_cast<const char *>(ABytes), ACount);
    }
    return key;
}

// A parameter expected at its place in a knot: its name, and when it is
// not long, the bytes that stand before its quoted value as a blank, the
// name, "=" and the quote (Mask: the bit of each, none for a longer name).
struct TTcExpected {
    uchar Bytes[32] = {};
    quint32 Mask = 0;
    qint32 Name = -1;
    qsizetype Length = 0; // of the bytes in Mask
};

inline quint32 TcNameHash(const TTcNameKey &AKey)
{
    const quint64 hash = ((AKey.First + quint64(AKey.Length)) * 0x9E3779B97F4A7C15ull ^ AKey.Last) *
                         0xFF51AFD7ED558CCDull;
    return quint32(hash >> 32);
}

// Whether the name of that key and bytes stands at ABytes (AKey.Length
// bytes there to read).
inline bool TcNameAt(const uchar *ABytes, const TTcNameKey &AKey, const QByteArray &AName)
{
    if (AKey.Length < 8)
        return ShortBytesWord(reinterpret_cast<const char *>(ABytes), AKey.Length) == AKey.First;
    quint64 first, last;
    std::memcpy(&first, ABytes, 8);
    std::memcpy(&last, ABytes + AKey.Length - 8, 8);
    return first == AKey.First && last == AKey.Last &&
           (AKey.Length <= 16 || SameBytes(reinterpret_cast<const char *>(ABytes) + 8,
                                           AName.constData() + 8, AKey.Length - 16));
}

// Latin-1 bytes widened into UTF-16, sixteen and eight at a time.
void TcWiden(const uchar *ABytes, qsizetype ACount, char16_t *AOut)
{
    qsizetype i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= ACount; i += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(ABytes + i));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(AOut + i), _mm_unpacklo_epi8(bytes, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(AOut + i + 8),
                         _mm_unpackhi_epi8(bytes, zero));
    }
    if (i + 8 <= ACount) {
        const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(ABytes + i));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(AOut + i), _mm_unpacklo_epi8(bytes, zero));
        i += 8;
    }
#endif
    for (; i < ACount; ++i)
        AOut[i] = ABytes[i];
}

#if defined(__SSE2__)
// The pairs of bytes that are each a well-formed two-byte character (a lead
// byte 0xC2-0xDF, then a continuation byte), two mask bits a pair.
inline int TcTwoBytePairs(__m128i ABytes)
{
    // Little-endian lanes of 16 bits: the lead byte low, the continuation high.
    const __m128i shaped = _mm_cmpeq_epi16(_mm_and_si128(ABytes, _mm_set1_epi16(short(0xC0E0))),
                                           _mm_set1_epi16(short(0x80C0)));
    const __m128i overlong =
        _mm_cmpeq_epi16(_mm_and_si128(ABytes, _mm_set1_epi16(0x001E)), _mm_setzero_si128());
    return _mm_movemask_epi8(_mm_andnot_si128(overlong, shaped));
}
#endif

// UTF-8 of one- and two-byte characters only (Latin and Cyrillic text)
// decoded into AOut (room for ACount characters), as QString::fromUtf8
// decodes it: the characters written, -1 for anything else (left to
// QString::fromUtf8). For processors without byte shuffles: runs of ASCII
// and of two-byte characters each taken a block at a time.
qsizetype TcDecodeShortUtf8Sse2(const uchar *ABytes, qsizetype ACount, char16_t *AOut)
{
    qsizetype i = 0, count = 0;
    while (i < ACount) {
        // A run of ASCII: sixteen bytes looked at and widened at once (the
        // characters past the run are written over next).
#if defined(__SSE2__)
        if (i + 16 <= ACount) {
            const __m128i bytes =
                _mm_loadu_si128(reinterpret_cast<const __m128i *>(ABytes + i));
            const __m128i zero = _mm_setzero_si128();
            _mm_storeu_si128(reinterpret_cast<__m128i *>(AOut + count),
                             _mm_unpacklo_epi8(bytes, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(AOut + count + 8),
                             _mm_unpackhi_epi8(bytes, zero));
            const int high = _mm_movemask_epi8(bytes);
            const qsizetype run = high == 0 ? 16 : qsizetype(qCountTrailingZeroBits(uint(high)));
            i += run;
            count += run;
            if (run == 16)
                continue;
        } else
#endif
        {
            while (i < ACount && ABytes[i] < 0x80)
                AOut[count++] = ABytes[i++];
        }
        // Then two-byte characters while they come: eight or four at once
        // while the bytes are lead and continuation bytes in turn.
        while (i < ACount && ABytes[i] >= 0x80) {
#if defined(__SSE2__)
            if (i + 8 <= ACount) {
                const bool wide = i + 16 <= ACount;
                const __m128i bytes =
                    wide ? _mm_loadu_si128(reinterpret_cast<const __m128i *>(ABytes + i))
                         : _mm_loadl_epi64(reinterpret_cast<const __m128i *>(ABytes + i));
                const int pairs = TcTwoBytePairs(bytes) & (wide ? 0xFFFF : 0xFF);
                if ((pairs & 0xFF) == 0xFF) {
                    const __m128i chars = _mm_or_si128(
                        _mm_slli_epi16(_mm_and_si128(bytes, _mm_set1_epi16(0x001F)), 6),
                        _mm_and_si128(_mm_srli_epi16(bytes, 8), _mm_set1_epi16(0x003F)));
                    if (pairs == 0xFFFF) {
                        _mm_storeu_si128(reinterpret_cast<__m128i *>(AOut + count), chars);
                        i += 16;
                        count += 8;
                    } else {
                        _mm_storel_epi64(reinterpret_cast<__m128i *>(AOut + count), chars);
                        i += 8;
                        count += 4;
                    }
                    continue;
                }
            }
#endif
            const uchar c = ABytes[i];
            if (c < 0xC2 || c > 0xDF || i + 1 >= ACount || (ABytes[i + 1] & 0xC0) != 0x80)
                return -1;
            AOut[count++] = char16_t(((c & 0x1F) << 6) | (ABytes[i + 1] & 0x3F));
            i += 2;
        }
    }
    return count;
}

#if defined(__SSE2__) && defined(__GNUC__)
#define TC_SHUFFLED_UTF8 1

// For each set of eight 16-bit lanes to keep (a bit a lane): the byte
// shuffle that gathers them at the front, and how many they are.
struct TTcGatherLanes {
    alignas(16) uchar Shuffle[256][16] = {};
    uchar Count[256] = {};
    constexpr TTcGatherLanes()
    {
        for (int mask = 0; mask < 256; ++mask) {
            int kept = 0;
            for (int lane = 0; lane < 8; ++lane)
                if ((mask & (1 << lane)) != 0) {
                    Shuffle[mask][2 * kept] = uchar(2 * lane);
                    Shuffle[mask][2 * kept + 1] = uchar(2 * lane + 1);
                    ++kept;
                }
            for (int j = 2 * kept; j < 16; ++j)
                Shuffle[mask][j] = 0x80;
            Count[mask] = uchar(kept);
        }
    }
};
constexpr TTcGatherLanes TcGatherLanes;

// Sixteen bytes that start a character, of which ALast are looked at (the
// rest ASCII): their characters written at AOut (eight and eight more
// UTF-16 units of room wherever the characters end), ACount grows by them
// and the bytes taken are returned: ALast, or one less when the last is a
// lead byte whose continuation lies past the block. -1: a byte of a longer
// character or a malformed sequence.
__attribute__((target("ssse3"))) inline qsizetype TcDecodeBlockUtf8(__m128i ABytes, int ALast,
                                                                     char16_t *AOut,
                                                                     qsizetype &ACount)
{
    const int high = _mm_movemask_epi8(ABytes);
    // As signed bytes: continuations 0x80-0xBF lie below -64, and the lead
    // bytes of well-formed two-byte characters (0xC2-0xDF) in -62..-33.
    const int follows = _mm_movemask_epi8(_mm_cmplt_epi8(ABytes, _mm_set1_epi8(-64)));
    const __m128i leadBytes = _mm_and_si128(_mm_cmpgt_epi8(ABytes, _mm_set1_epi8(-63)),
                                            _mm_cmplt_epi8(ABytes, _mm_set1_epi8(-32)));
    const int leads = _mm_movemask_epi8(leadBytes);
    const int lastLead = leads & (1 << (ALast - 1));
    // Each continuation right after a lead, each lead before one (but the
    // last, whose continuation comes with the next block), nothing else.
    if ((leads | follows) != high || (leads << 1) != (follows | (lastLead << 1)))
        return -1;
    // A lead byte and the one after it: the low byte of the character from
    // both, the high byte from the lead alone; ASCII as it is.
    const __m128i after = _mm_srli_si128(ABytes, 1);
    const __m128i leadLow =
        _mm_or_si128(_mm_and_si128(_mm_slli_epi16(ABytes, 6), _mm_set1_epi8(char(0xC0))),
                     _mm_and_si128(after, _mm_set1_epi8(0x3F)));
    const __m128i low = _mm_or_si128(_mm_and_si128(leadBytes, leadLow),
                                     _mm_andnot_si128(leadBytes, ABytes));
    const __m128i up =
        _mm_and_si128(leadBytes, _mm_and_si128(_mm_srli_epi16(ABytes, 2), _mm_set1_epi8(0x07)));
    // Kept: the lanes that start a character, the continuations gathered out.
    const int keep = ~(follows | lastLead) & ((1 << ALast) - 1);
    const __m128i first = _mm_shuffle_epi8(
        _mm_unpacklo_epi8(low, up),
        _mm_load_si128(reinterpret_cast<const __m128i *>(TcGatherLanes.Shuffle[keep & 0xFF])));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(AOut), first);
    const qsizetype firstCount = TcGatherLanes.Count[keep & 0xFF];
    const __m128i second = _mm_shuffle_epi8(
        _mm_unpackhi_epi8(low, up),
        _mm_load_si128(reinterpret_cast<const __m128i *>(TcGatherLanes.Shuffle[keep >> 8])));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(AOut + firstCount), second);
    ACount += firstCount + TcGatherLanes.Count[keep >> 8];
    return lastLead != 0 ? ALast - 1 : ALast;
}

// The same as TcDecodeShortUtf8Sse2, sixteen bytes at a time whatever mix
// of ASCII and two-byte characters they hold: each byte's character made
// in its lane, the continuations' lanes shuffled out. AReadable: the bytes
// that may be read from ABytes on (ACount at least).
__attribute__((target("ssse3"))) qsizetype
TcDecodeShortUtf8Ssse3(const uchar *ABytes, qsizetype ACount, char16_t *AOut, qsizetype AReadable)
{
    qsizetype i = 0, count = 0;
    const __m128i zero = _mm_setzero_si128();
    // Sixteen characters written at most, within the room while sixteen
    // bytes are left (never more characters than bytes before them).
    while (i + 16 <= ACount) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(ABytes + i));
        if (_mm_movemask_epi8(bytes) == 0) {
            _mm_storeu_si128(reinterpret_cast<__m128i *>(AOut + count),
                             _mm_unpacklo_epi8(bytes, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(AOut + count + 8),
                             _mm_unpackhi_epi8(bytes, zero));
            i += 16;
            count += 16;
            continue;
        }
        const qsizetype taken = TcDecodeBlockUtf8(bytes, 16, AOut + count, count);
        if (taken < 0)
            return -1;
        i += taken;
    }
    if (i == ACount)
        return count;
    // The last bytes, fewer than sixteen, through a block of their own, the
    // lanes past them zero: a lead byte last of them has no continuation,
    // and fails. The block is read at once where sixteen bytes may be read
    // (the sixteen that end the text, moved down, or those from the first
    // of the last bytes on); else the last bytes are copied out first.
    const int last = int(ACount - i);
    const __m128i lanes = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const __m128i keep = _mm_cmpgt_epi8(_mm_set1_epi8(char(last)), lanes);
    __m128i rest;
    if (ACount >= 16) {
        const __m128i end =
            _mm_loadu_si128(reinterpret_cast<const __m128i *>(ABytes + ACount - 16));
        rest =
            _mm_shuffle_epi8(end, _mm_or_si128(_mm_add_epi8(lanes, _mm_set1_epi8(char(16 - last))),
                                               _mm_andnot_si128(keep, _mm_set1_epi8(char(0x80)))));
    } else if (AReadable - i >= 16) {
        rest = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i *>(ABytes + i)), keep);
    } else {
        alignas(16) uchar copy[16] = {};
        std::memcpy(copy, ABytes + i, size_t(last));
        rest = _mm_load_si128(reinterpret_cast<const __m128i *>(copy));
    }
    alignas(16) char16_t chars[16];
    qsizetype restCount = 0;
    if (TcDecodeBlockUtf8(rest, last, chars, restCount) != last)
        return -1;
    std::memcpy(AOut + count, chars, size_t(restCount) * sizeof(char16_t));
    return count + restCount;
}

const bool TcHasShuffles = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("ssse3") != 0;
}();
#endif

// UTF-8 of one- and two-byte characters only (Latin and Cyrillic text)
// decoded into AOut (room for ACount characters), as QString::fromUtf8
// decodes it: the characters written, -1 for anything else (left to
// QString::fromUtf8). AReadable: the bytes that may be read from ABytes on
// (ACount at least).
qsizetype TcDecodeShortUtf8(const uchar *ABytes, qsizetype ACount, char16_t *AOut,
                            qsizetype AReadable)
{
#if defined(TC_SHUFFLED_UTF8)
    if (TcHasShuffles)
        return TcDecodeShortUtf8Ssse3(ABytes, ACount, AOut, AReadable);
#endif
    return TcDecodeShortUtf8Sse2(ABytes, ACount, AOut);
}

// UTF-8 into the text, as QString::fromUtf8 decodes it, reusing its memory.
void TcDecodeUtf8(const char *ABytes, qsizetype ACount, QString &AText)
{
    AText.resize(ACount); // never more characters than bytes
    const qsizetype count = TcDecodeShortUtf8(reinterpret_cast<const uchar *>(ABytes), ACount,
                                              reinterpret_cast<char16_t *>(AText.data()), ACount);
    if (count >= 0)
        AText.resize(count);
    else
        AText = QString::fromUtf8(ABytes, ACount);
}

} // namespace

// ------------------------------------------------------------------- parsing

// The knot reader's grammar over the UTF-8 bytes: every character that
// structures the text is ASCII, and no byte of a longer character is. What
// the byte reader cannot take exactly as the knot reader would (a text value
// of a knot, a separator or a name outside ASCII, a parameter with quotes or
// entities to decode is taken through the knot reader's own decoding) makes
// it give up, and the caller reads the text through the knot reader.
class TTlmTransactionChanges::TParser
{
public:
    TParser(QByteArrayView AText, TTlmTransactionChanges &AChanges)
        : T(reinterpret_cast<const uchar *>(AText.data())), N(AText.size()), H(AChanges),
          C(&AChanges)
    {
    }
    // The pool is given room for every value at once, the parameters for
    // about one a twenty bytes, and both are cut to what they took at the
    // end.
    bool Parse()
    {
        C->FPool.resize(size_t(N) + 16);
        C->FParams.resize(size_t(N) / 20 + 16);
        FLastChild = &FWhole;
        const bool parsed = ParseKnots();
        C->FPool.resize(PoolUsed);
        C->FParams.resize(ParamsUsed);
        return parsed;
    }
    // The same with each table's actions parsed straight into the table's
    // part, as SplitByTable makes the parts; the root and whatever is no
    // table's action go into the changes given. The parts are made in
    // memory of ASpare where it holds any.
    bool ParseByTable(TTableParts &AParts, TTableParts &ASpare)
    {
        FSplit = true;
        FSpare = &ASpare;
        FTargets.reserve(16);
        FTargets.emplace_back().Changes = C;
        // What is no table's action is seldom more than a few knots.
        C->FPool.resize(qMax(C->FPool.capacity(), size_t(256)));
        C->FParams.resize(qMax(C->FParams.capacity(), size_t(16)));
        FLastChild = &FTargets[0].LastChild;
        const bool parsed = ParseKnots();
        FTargets[size_t(FUsed)].PoolUsed = PoolUsed;
        FTargets[size_t(FUsed)].ParamsUsed = ParamsUsed;
        for (TTarget &target : FTargets) {
            target.Changes->FPool.resize(target.PoolUsed);
            target.Changes->FParams.resize(target.ParamsUsed);
        }
        for (size_t i = 1; i < FTargets.size(); ++i)
            AParts.emplace_back(std::move(FTargets[i].Table), std::move(FTargets[i].Part));
        return parsed;
    }

private:
    bool ParseKnots();
    bool StartsWith(const char *AText) const
    {
        const qsizetype n = qsizetype(std::strlen(AText));
        return P + n <= N && std::memcmp(T + P, AText, size_t(n)) == 0;
    }
    qsizetype IndexOf(const char *AText, qsizetype AFrom) const
    {
        const qsizetype n = qsizetype(std::strlen(AText));
        for (qsizetype i = AFrom; i + n <= N; ++i)
            if (T[i] == uchar(AText[0]) && std::memcmp(T + i, AText, size_t(n)) == 0)
                return i;
        return -1;
    }
    // Appends to the pool, sized at the start for the values the text
    // holds (PoolUsed of it taken); a decoded value may grow it.
    void Pool(const char *ABytes, qsizetype ACount)
    {
        if (PoolUsed + size_t(ACount) + 16 > C->FPool.size())
            GrowPool(ACount);
        std::memcpy(C->FPool.data() + PoolUsed, ABytes, size_t(ACount));
        PoolUsed += size_t(ACount);
    }
    Q_NEVER_INLINE void GrowPool(qsizetype ACount)
    {
        C->FPool.resize(qMax(C->FPool.size() * 2, PoolUsed + size_t(ACount) + 16));
    }
    // The same for bytes of the text from AFrom on: a short value copied as
    // sixteen bytes, read within the text and written within the pool's
    // room (the bytes past the value are written over next).
    void PoolText(qsizetype AFrom, qsizetype ACount)
    {
#if defined(__SSE2__)
        if (ACount <= 16 && AFrom + 16 <= N && PoolUsed + 16 <= C->FPool.size()) {
            _mm_storeu_si128(reinterpret_cast<__m128i *>(C->FPool.data() + PoolUsed),
                             _mm_loadu_si128(reinterpret_cast<const __m128i *>(T + AFrom)));
            PoolUsed += size_t(ACount);
            return;
        }
#endif
        Pool(reinterpret_cast<const char *>(T + AFrom), ACount);
    }
    void AddParam(const TParamEntry &AParam)
    {
        NewParam() = AParam;
        ++ParamsUsed;
    }
    // The next parameter's slot, zeroed, to be filled in place and taken
    // by counting it (++ParamsUsed). Filled on the stack and copied, a
    // parameter's fields, stored one by one, were read back as one wide
    // load that waited for the stores.
    TParamEntry &NewParam()
    {
        if (ParamsUsed == C->FParams.size())
            C->FParams.resize(C->FParams.size() * 2);
        TParamEntry &param = C->FParams.data()[ParamsUsed];
        param = TParamEntry{};
        return param;
    }
    bool Skip();
    bool ReadElementName(quint32 &AName);
    bool ReadAttributes(int AKnot, bool &AClosed);
    // A value not quoted once (at the "="), as the knot reader takes it.
    Q_NEVER_INLINE bool ReadLooseValue(TParamEntry &AParam);
    // A parameter written whole, its padding zero.
    static void SetParam(TParamEntry &AParam, quint32 AName, size_t AOffset, qsizetype ALength,
                         quint8 AKind)
    {
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
        static_assert(sizeof(TParamEntry) == 16 && offsetof(TParamEntry, Offset) == 4 &&
                      offsetof(TParamEntry, Length) == 8 && offsetof(TParamEntry, Kind) == 12);
        const quint64 words[2] = {AName | quint64(quint32(AOffset)) << 32,
                                  quint32(ALength) | quint64(AKind) << 32};
        std::memcpy(static_cast<void *>(&AParam), words, sizeof(words));
#else
        AParam = TParamEntry{};
        AParam.Name = AName;
        AParam.Offset = quint32(AOffset);
        AParam.Length = quint32(ALength);
        AParam.Kind = AKind;
#endif
    }
    Q_NEVER_INLINE void GrowParams() { C->FParams.resize(C->FParams.size() * 2); }
    // The order of the parameters of knots of that name, as last met.
    Q_NEVER_INLINE void NoteOrder(quint32 AKnotName, size_t AAt, qint32 AName)
    {
        if (FOrder.size() <= AKnotName)
            FOrder.resize(size_t(AKnotName) + 1);
        std::vector<TTcExpected> &order = FOrder[AKnotName];
        if (order.size() <= AAt)
            order.resize(AAt + 1);
        TTcExpected expected;
        expected.Name = AName;
        const QByteArray &bytes = FNameBytes[size_t(AName)];
        if (bytes.size() + 3 <= 32) {
            expected.Bytes[0] = ' ';
            std::memcpy(expected.Bytes + 1, bytes.constData(), size_t(bytes.size()));
            expected.Bytes[bytes.size() + 1] = '=';
            expected.Bytes[bytes.size() + 2] = '"';
            expected.Mask = quint32((quint64(1) << (bytes.size() + 3)) - 1);
            expected.Length = bytes.size() + 3;
        }
        order[AAt] = expected;
    }
    // A value, [AFrom, ATo) of the text, into the pool, its doubled quotes
    // and entities decoded (their counts given): its place and kind set,
    // false when the pool grew too large.
    bool PoolValue(qsizetype AFrom, qsizetype ATo, int AQuotes, int AAmps, bool AAscii,
                   TParamEntry &AParam)
    {
        AParam.Offset = quint32(PoolUsed);
        AParam.Kind = AAscii ? 2 : 1;
        if (AQuotes != 0 || AAmps != 0)
            return PoolDecoded(AFrom, ATo, AQuotes, AAmps, AParam);
        PoolText(AFrom, ATo - AFrom);
        AParam.Length = quint32(ATo - AFrom);
        return PoolUsed <= size_t(0xFFFFFFF0);
    }
    bool PoolDecoded(qsizetype AFrom, qsizetype ATo, int AQuotes, int AAmps,
                     TParamEntry &AParam);
    int AddKnot(quint32 AName, int AParent);
    quint32 Name(qsizetype AStart, qsizetype AEnd);
    Q_NEVER_INLINE quint32 NewName(qsizetype AStart, qsizetype AEnd, size_t ASlot);

    // Splitting: each table's part (a target past the first, which is the
    // changes given), and the target knots and parameters now go to.
    struct TTarget {
        TTlmTransactionChanges *Changes = nullptr;
        size_t PoolUsed = 0;
        size_t ParamsUsed = 0;
        std::vector<qint32> LastChild;
        qint32 Holder = -1; // the part's "Temporary", once made
        QString Table;
        std::unique_ptr<TTlmTransactionChanges> Part;
    };
    // Makes another target the one in use (FLastChild follows the targets
    // as they move).
    void Use(int ATarget)
    {
        TTarget &from = FTargets[size_t(FUsed)];
        from.PoolUsed = PoolUsed;
        from.ParamsUsed = ParamsUsed;
        TTarget &to = FTargets[size_t(ATarget)];
        C = to.Changes;
        PoolUsed = to.PoolUsed;
        ParamsUsed = to.ParamsUsed;
        FLastChild = &to.LastChild;
        FUsed = ATarget;
    }
    // The target of the actions of that name (a target's index), -1 for
    // a name that is no table's action.
    int PartOf(quint32 AName)
    {
        if (AName < FPartOfName.size() && FPartOfName[AName] != -2)
            return FPartOfName[AName];
        return FindPart(AName);
    }
    int FindPart(quint32 AName);
    int NewPart(QByteArrayView ATable);
    // A knot of the changes given copied, with its parameters, into the
    // target in use; its index there.
    int CopyFromFile(int AKnot, int AParent);

    const uchar *T;
    qsizetype N;
    qsizetype P = 0;
    TTlmTransactionChanges &H; // the changes given: the names go there
    TTlmTransactionChanges *C; // the target in use
    size_t PoolUsed = 0;
    size_t ParamsUsed = 0;
    bool FSplit = false;
    int FUsed = 0;
    std::vector<TTarget> FTargets;
    TTableParts *FSpare = nullptr;
    // Of each name while splitting: its target (see PartOf), -1 none, -2
    // not looked at yet.
    std::vector<qint32> FPartOfName;
    qint32 FTemporaryName = -2; // the name "Temporary", once looked for
    // Names met so far: an open table of name indexes by a hash of the bytes.
    std::vector<qint32> FSlots = std::vector<qint32>(256, -1);
    std::vector<QByteArray> FNameBytes;
    std::vector<TTcNameKey> FNameKeys;
    // The last child of each knot of the target in use, to append the next.
    std::vector<qint32> FWhole;
    std::vector<qint32> *FLastChild = nullptr;
    // Of each knot name, the names of its parameters in the order last met
    // (-1: none yet). Actions of a kind write their parameters in the same
    // order, so most names are found by comparing their bytes with the one
    // expected at their place.
    std::vector<std::vector<TTcExpected>> FOrder;
};

bool TTlmTransactionChanges::TParser::Skip()
{
    for (;;) {
        while (P < N && TcIsBlank(T[P]))
            ++P;
        if (P >= N)
            return false;
        if (T[P] != '<')
            return true;
        if (StartsWith("<?")) {
            const qsizetype end = IndexOf("?>", P + 2);
            P = end < 0 ? N : end + 2;
        } else if (StartsWith("<!--")) {
            const qsizetype end = IndexOf("-->", P + 4);
            P = end < 0 ? N : end + 3;
        } else {
            return true;
        }
    }
}

quint32 TTlmTransactionChanges::TParser::Name(qsizetype AStart, qsizetype AEnd)
{
    const TTcNameKey key = TcNameKey(T + AStart, AEnd - AStart);
    const size_t mask = FSlots.size() - 1;
    for (size_t slot = TcNameHash(key) & mask;; slot = (slot + 1) & mask) {
        const qint32 index = FSlots[slot];
        if (index < 0)
            return NewName(AStart, AEnd, slot);
        const TTcNameKey &known = FNameKeys[size_t(index)];
        if (known.Length == key.Length && known.First == key.First && known.Last == key.Last &&
            (key.Length <= 16 ||
             SameBytes(FNameBytes[size_t(index)].constData() + 8,
                       reinterpret_cast<const char *>(T + AStart) + 8, key.Length - 16)))
            return quint32(index);
    }
}

quint32 TTlmTransactionChanges::TParser::NewName(qsizetype AStart, qsizetype AEnd, size_t ASlot)
{
    const QByteArrayView bytes(reinterpret_cast<const char *>(T + AStart), AEnd - AStart);
    const quint32 name = H.NameIndex(QString::fromUtf8(bytes));
    FNameBytes.resize(qMax(FNameBytes.size(), size_t(name) + 1));
    FNameKeys.resize(FNameBytes.size());
    FNameBytes[name] = bytes.toByteArray();
    FNameKeys[name] = TcNameKey(T + AStart, AEnd - AStart);
    FSlots[ASlot] = qint32(name);
    // Kept at most a quarter full.
    if (FNameKeys.size() * 4 > FSlots.size()) {
        std::vector<qint32> slots(FSlots.size() * 2, -1);
        const size_t grown = slots.size() - 1;
        for (size_t i = 0; i < FNameKeys.size(); ++i) {
            if (FNameKeys[i].Length < 0)
                continue;
            size_t s = TcNameHash(FNameKeys[i]) & grown;
            while (slots[s] >= 0)
                s = (s + 1) & grown;
            slots[s] = qint32(i);
        }
        FSlots = std::move(slots);
    }
    return name;
}

bool TTlmTransactionChanges::TParser::ReadElementName(quint32 &AName)
{
    ++P; // "<"
    if (!Skip() || T[P] == '<')
        return false;
    const qsizetype start = P;
    while (P < N && !TcNameStops.Stops[T[P]])
        ++P;
    if (P < N && T[P] >= 0x80)
        return false;
    if (P == start)
        return false;
    AName = Name(start, P);
    return true;
}

bool TTlmTransactionChanges::TParser::ReadAttributes(int AKnot, bool &AClosed)
{
    const quint32 knotName = C->FKnots[size_t(AKnot)].Name;
    const quint32 firstParam = quint32(ParamsUsed);
    // The place, the parameters and the pool held in locals while the
    // parameters are read (a byte stored into the pool could alias any of
    // the parser's members, to be read again after it), and the parser's
    // own brought up to date around whatever else reads them.
    const uchar *const t = T;
    const qsizetype n = N;
    qsizetype p = 0;
    size_t paramsUsed = 0, paramRoom = 0, poolUsed = 0, poolRoom = 0, orderCount = 0;
    TParamEntry *params = nullptr;
    char *pool = nullptr;
    const TTcExpected *order = nullptr;
    const TTcNameKey *keys = nullptr;
    const auto load = [&]() __attribute__((always_inline)) {
        p = P;
        paramsUsed = ParamsUsed;
        poolUsed = PoolUsed;
        params = C->FParams.data();
        paramRoom = C->FParams.size();
        pool = C->FPool.data();
        poolRoom = C->FPool.size();
        keys = FNameKeys.data();
        order = nullptr;
        orderCount = 0;
        if (knotName < FOrder.size()) {
            order = FOrder[knotName].data();
            orderCount = FOrder[knotName].size();
        }
    };
    const auto store = [&]() __attribute__((always_inline)) {
        P = p;
        ParamsUsed = paramsUsed;
        PoolUsed = poolUsed;
    };
    load();
    size_t at = 0; // the next parameter's place in the knot
    for (;;) {
        qint32 name = -1;
        qsizetype from = -1; // a quoted value's first byte
#if defined(__SSE2__)
        // The parameter expected here with its quoted value, after one
        // blank: its name, "=" and quote taken at once.
        if (at < orderCount && order[at].Mask != 0 &&
            p + (order[at].Mask > 0xFFFF ? 32 : 16) <= n) {
            const TTcExpected &expected = order[at];
            const auto same = [&](int AAt) {
                return uint(_mm_movemask_epi8(_mm_cmpeq_epi8(
                    _mm_loadu_si128(reinterpret_cast<const __m128i *>(t + p + AAt)),
                    _mm_loadu_si128(reinterpret_cast<const __m128i *>(expected.Bytes + AAt)))));
            };
            uint sameBytes = same(0);
            if (expected.Mask > 0xFFFF)
                sameBytes |= same(16) << 16;
            if ((sameBytes & expected.Mask) == expected.Mask) {
                name = expected.Name;
                from = p + expected.Length;
                if (paramsUsed == paramRoom) {
                    store();
                    GrowParams();
                    load();
                }
                ++at;
            }
        }
#endif
        if (name < 0) {
            if (p >= n)
                return false;
            const uchar c = t[p];
            if (c == '>') {
                ++p;
                AClosed = false;
                break;
            }
            if (c == '/') {
                P = p + 1;
                if (!Skip() || T[P] != '>')
                    return false;
                p = P + 1;
                AClosed = true;
                break;
            }
            if (c >= 0x80)
                return false; // a separator of more than one byte
            ++p;
            // Mostly one blank stands before a name: then nothing to skip.
            if (p >= n || TcIsBlank(t[p]) || t[p] == '<') {
                P = p;
                if (!Skip())
                    return false;
                p = P;
            }
            const qsizetype nameStart = p;
            if (at < orderCount && order[at].Name >= 0) {
                // The same bytes as the name expected here, and a separator
                // after them: the name the scan below would find.
                const qint32 expected = order[at].Name;
                const TTcNameKey &key = keys[expected];
                const qsizetype end = p + key.Length;
                if (end < n && t[end] < 0x80 && TcNameStops.Stops[t[end]] &&
                    TcNameAt(t + p, key, FNameBytes.data()[expected])) {
                    p = end;
                    name = expected;
                }
            }
            if (name < 0) {
                while (p < n && !TcNameStops.Stops[t[p]])
                    ++p;
                if (p < n && t[p] >= 0x80)
                    return false;
            }
            const bool hasValue = p < n && t[p] == '=';
            if (p == nameStart && !hasValue)
                continue;
            if (paramsUsed == paramRoom) {
                store();
                GrowParams();
                load();
            }
            if (name < 0) {
                name = qint32(Name(nameStart, p));
                NoteOrder(knotName, at, name);
                keys = FNameKeys.data();
                order = FOrder[knotName].data();
                orderCount = FOrder[knotName].size();
            }
            ++at;
            if (!hasValue) {
                SetParam(params[paramsUsed], quint32(name), 0, 0, 0); // a flag
                ++paramsUsed;
                continue;
            }
            if (p + 1 < n && t[p + 1] == '"')
                from = p + 2;
        }
        TParamEntry &param = params[paramsUsed];
        if (from >= 0) {
            // The common value, quoted once and followed by a separator: its
            // closing quote found at once, its bytes looked over in one pass.
            bool high = false, amp = false;
            qsizetype close = -1;
#if defined(__SSE2__)
            // Mostly a short value of ASCII without entities: its quote and
            // any byte of a longer character or "&" before it found in one
            // block, or in two for one of up to thirty-one bytes
            // (identifiers).
            __m128i value = _mm_setzero_si128();
            if (from + 16 <= n) {
                value = _mm_loadu_si128(reinterpret_cast<const __m128i *>(t + from));
                const auto quotesOf = [](__m128i ABlock) {
                    return uint(_mm_movemask_epi8(_mm_cmpeq_epi8(ABlock, _mm_set1_epi8('"'))));
                };
                const auto oddOf = [](__m128i ABlock) {
                    return uint(_mm_movemask_epi8(
                        _mm_or_si128(ABlock, _mm_cmpeq_epi8(ABlock, _mm_set1_epi8('&')))));
                };
                uint quotes = quotesOf(value);
                uint odd = oddOf(value);
                qsizetype block = from;
                if ((quotes | odd) == 0 && from + 32 <= n) {
                    const __m128i next =
                        _mm_loadu_si128(reinterpret_cast<const __m128i *>(t + from + 16));
                    quotes = quotesOf(next);
                    odd = oddOf(next);
                    block = from + 16;
                }
                if (quotes != 0 && (odd & ((quotes & (0u - quotes)) - 1)) == 0)
                    close = block + qCountTrailingZeroBits(quotes);
            }
            if (close < 0)
#endif
                close = TcCloseQuote(t, from, n, high, amp);
            if (close >= 0 && close + 1 < n &&
                (TcIsBlank(t[close + 1]) || t[close + 1] == '/' || t[close + 1] == '>')) {
                if (amp) {
                    store();
                    SetParam(param, quint32(name), 0, 0, 0);
                    if (!PoolValue(from, close, 0, 1, !high, param))
                        return false;
                    P = close + 1;
                    ++ParamsUsed;
                    load();
                    continue;
                }
                const qsizetype length = close - from;
                const size_t offset = poolUsed;
#if defined(__SSE2__)
                // A short value copied as sixteen bytes, read within the
                // text and written within the pool's room (the bytes past
                // the value are written over next).
                if (length <= 16 && from + 16 <= n && poolUsed + 16 <= poolRoom) {
                    _mm_storeu_si128(reinterpret_cast<__m128i *>(pool + poolUsed), value);
                } else if (length <= 32 && from + 32 <= n && poolUsed + 32 <= poolRoom) {
                    // The same as two blocks.
                    _mm_storeu_si128(reinterpret_cast<__m128i *>(pool + poolUsed),
                                     _mm_loadu_si128(reinterpret_cast<const __m128i *>(t + from)));
                    _mm_storeu_si128(
                        reinterpret_cast<__m128i *>(pool + poolUsed + 16),
                        _mm_loadu_si128(reinterpret_cast<const __m128i *>(t + from + 16)));
                } else
#endif
                {
                    if (poolUsed + size_t(length) + 16 > poolRoom) {
                        store();
                        GrowPool(length);
                        load();
                    }
                    std::memcpy(pool + poolUsed, t + from, size_t(length));
                }
                poolUsed += size_t(length);
                if (poolUsed > size_t(0xFFFFFFF0))
                    return false;
                SetParam(param, quint32(name), offset, length, high ? 1 : 2);
                ++paramsUsed;
                p = close + 1;
                continue;
            }
            p = from - 2; // the "="
        }
        store();
        SetParam(param, quint32(name), 0, 0, 0);
        if (!ReadLooseValue(param))
            return false;
        ++ParamsUsed;
        load();
    }
    store();
    TKnotEntry &knot = C->FKnots[size_t(AKnot)];
    knot.FirstParam = firstParam;
    knot.ParamCount = quint32(paramsUsed) - firstParam;
    return true;
}

bool TTlmTransactionChanges::TParser::ReadLooseValue(TParamEntry &AParam)
{
    ++P; // "="
    const qsizetype valueStart = P;
    int quotes = 0;
    int amps = 0;
    bool quoted = false;
    bool ascii = true;
    for (; P < N; ++P) {
        const uchar v = T[P];
        if (v == '"') {
            ++quotes;
            quoted = !quoted;
        } else if (v == '&') {
            ++amps;
        } else if (v >= 0x80) {
            ascii = false;
        } else if (!quoted && (TcIsBlank(v) || v == '/' || v == '>')) {
            break;
        }
    }
    if (quoted)
        return false;
    qsizetype from = valueStart, to = P;
    if (to > from) {
        if (to - from > 1 && T[from] == '"' && T[to - 1] == '"') {
            ++from;
            --to;
            quotes -= 2;
        }
        if (!PoolValue(from, to, quotes, amps, ascii, AParam))
            return false;
    }
    return true;
}

bool TTlmTransactionChanges::TParser::PoolDecoded(qsizetype AFrom, qsizetype ATo, int AQuotes,
                                                  int AAmps, TParamEntry &AParam)
{
    // Doubled quotes and entities: decoded as the knot reader decodes them.
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char *>(T + AFrom), ATo - AFrom);
    const QByteArray decoded = TXmlCodeWriter::XmlStringToString(text, AQuotes, AAmps).toUtf8();
    Pool(decoded.constData(), decoded.size());
    AParam.Length = quint32(decoded.size());
    if (decoded.size() != text.size())
        AParam.Kind = 1;
    return PoolUsed <= size_t(0xFFFFFFF0);
}

int TTlmTransactionChanges::TParser::AddKnot(quint32 AName, int AParent)
{
    const int index = int(C->FKnots.size());
    TKnotEntry knot;
    knot.Name = AName;
    C->FKnots.push_back(knot);
    std::vector<qint32> &lastChild = *FLastChild;
    lastChild.push_back(-1);
    if (AParent >= 0) {
        const qint32 last = lastChild[size_t(AParent)];
        if (last < 0)
            C->FKnots[size_t(AParent)].FirstChild = index;
        else
            C->FKnots[size_t(last)].Next = index;
        lastChild[size_t(AParent)] = index;
    }
    return index;
}

int TTlmTransactionChanges::TParser::CopyFromFile(int AKnot, int AParent)
{
    const TKnotEntry from = H.FKnots[size_t(AKnot)];
    const int index = AddKnot(from.Name, AParent);
    const quint32 first = quint32(ParamsUsed);
    for (quint32 i = 0; i < from.ParamCount; ++i) {
        TParamEntry param = H.FParams[size_t(from.FirstParam + i)];
        const quint32 offset = quint32(PoolUsed);
        if (param.Kind != 0)
            Pool(H.FPool.data() + param.Offset, qsizetype(param.Length));
        else
            param.Length = 0;
        param.Offset = offset;
        AddParam(param);
    }
    C->FKnots[size_t(index)].FirstParam = first;
    C->FKnots[size_t(index)].ParamCount = from.ParamCount;
    return index;
}

int TTlmTransactionChanges::TParser::NewPart(QByteArrayView ATable)
{
    // The memory that served the table last: never another table's, whose
    // pages would then be touched as far as the larger of the two takes.
    QString table = QString::fromUtf8(ATable);
    std::unique_ptr<TTlmTransactionChanges> part;
    const auto spare = std::find_if(FSpare->begin(), FSpare->end(),
                                    [&](const auto &ASpare) { return ASpare.first == table; });
    if (spare != FSpare->end()) {
        part = std::move(spare->second);
        FSpare->erase(spare);
        part->Reset();
    } else {
        part = std::make_unique<TTlmTransactionChanges>();
    }
    // The room it had (it grows as the part needs), left unset.
    part->FPool.resize(qMax(part->FPool.capacity(), size_t(4096)));
    part->FParams.resize(qMax(part->FParams.capacity(), size_t(256)));
    TTarget &target = FTargets.emplace_back();
    target.Changes = part.get();
    target.Part = std::move(part);
    target.Table = std::move(table);
    const int index = int(FTargets.size()) - 1;
    Use(index);
    CopyFromFile(0, -1);
    return index;
}

int TTlmTransactionChanges::TParser::FindPart(quint32 AName)
{
    if (FPartOfName.size() <= AName)
        FPartOfName.resize(qMax(size_t(AName) + 1, FNameBytes.size()), -2);
    qint32 &known = FPartOfName[AName];
    if (known != -2)
        return known;
    // "Table.Kind": the table before the first dot, neither part empty.
    const QByteArray &name = FNameBytes[AName];
    const qsizetype dot = name.indexOf('.');
    known = -1;
    if (dot <= 0 || dot + 1 >= name.size())
        return known;
    const QByteArrayView table = QByteArrayView(name).first(dot);
    for (size_t t = 1; t < FTargets.size(); ++t)
        if (FTargets[t].Table == QLatin1String(table))
            return known = qint32(t);
    // A new table's name is looked up before the part is made, which
    // makes the part the one in use.
    const int part = NewPart(table);
    return known = part;
}

bool TTlmTransactionChanges::TParser::ParseKnots()
{
    if (!Skip() || T[P] != '<')
        return false;
    quint32 name = 0;
    if (!ReadElementName(name))
        return false;
    const int root = AddKnot(name, -1);
    bool closed = false;
    if (!ReadAttributes(root, closed))
        return false;
    // The open knots, each with its target.
    struct TOpen {
        int Knot;
        int Target;
    };
    std::vector<TOpen> open;
    if (!closed)
        open.push_back({root, 0});
    while (!open.empty()) {
        const TOpen top = open.back();
        // Mostly blanks, then "<" and a name: the name read at once.
        qsizetype at = P;
        while (at < N && TcIsBlank(T[at]))
            ++at;
        if (at + 1 < N && T[at] == '<' && !TcNameStops.Stops[T[at + 1]] && T[at + 1] != '?' &&
            T[at + 1] != '!') {
            qsizetype end = at + 2;
            while (end < N && !TcNameStops.Stops[T[end]])
                ++end;
            if (end < N && T[end] >= 0x80)
                return false;
            P = end;
            name = Name(at + 1, end);
        } else {
            if (!Skip())
                return false;
            if (T[P] != '<')
                return false; // a text value: the knot reader's
            const qsizetype tagStart = P;
            ++P;
            if (!Skip())
                return false;
            if (T[P] == '/') {
                ++P;
                if (!Skip())
                    return false;
                const TTlmTransactionChanges *owner =
                    top.Target == FUsed ? C : FTargets[size_t(top.Target)].Changes;
                const QByteArray &own = FNameBytes[owner->FKnots[size_t(top.Knot)].Name];
                if (P + own.size() > N ||
                    std::memcmp(T + P, own.constData(), size_t(own.size())) != 0)
                    return false;
                P += own.size();
                if (P >= N || T[P] != '>')
                    return false;
                ++P;
                // Text after a closing tag is ignored.
                while (P < N && T[P] != '<')
                    ++P;
                open.pop_back();
                continue;
            }
            P = tagStart;
            if (!ReadElementName(name))
                return false;
        }
        int parent = top.Knot;
        int target = top.Target;
        // Splitting: an action at the root, or under a "Temporary" at the
        // root, goes to its table's part (under the part's own copy of the
        // first "Temporary" that held one of its actions).
        if (FSplit && target == 0 && open.size() <= 2) {
            const bool atRoot = open.size() == 1;
            if (!atRoot && FTemporaryName == -2) {
                const qsizetype found = H.FNames.indexOf(QStringLiteral("Temporary"));
                FTemporaryName = found >= 0 ? qint32(found) : -2;
            }
            if (atRoot || qint32(H.FKnots[size_t(top.Knot)].Name) == FTemporaryName) {
                const int part = PartOf(name);
                if (part > 0) {
                    if (part != FUsed)
                        Use(part);
                    target = part;
                    parent = 0;
                    if (!atRoot) {
                        TTarget &t = FTargets[size_t(part)];
                        if (t.Holder < 0)
                            t.Holder = CopyFromFile(top.Knot, 0);
                        parent = t.Holder;
                    }
                }
            }
        }
        // The targets are left as they are when a knot closes: the next
        // action is mostly the same table's.
        if (target != FUsed)
            Use(target);
        const int child = AddKnot(name, parent);
        if (!ReadAttributes(child, closed))
            return false;
        if (!closed)
            open.push_back({child, target});
    }
    // Only skippable text may follow the root.
    return !Skip();
}

// ------------------------------------------------------------------- changes

quint32 TTlmTransactionChanges::NameIndex(const QString &AName)
{
    // Few names, looked up only while copying a knot over or once a name
    // per parse.
    const qsizetype found = FNames.indexOf(AName);
    if (found >= 0)
        return quint32(found);
    FNames.append(AName);
    return quint32(FNames.size() - 1);
}

void TTlmTransactionChanges::ReadRoot()
{
    FDataBaseID = ReadStr(Root(), TcDataBaseID);
    if (!TryParseVersion(ReadStr(Root(), TcAppVersion), FAppVersionMajor, FAppVersionMinor)) {
        FAppVersionMajor = 0;
        FAppVersionMinor = 0;
    }
}

std::unique_ptr<TTlmTransactionChanges> TTlmTransactionChanges::Parse(QByteArrayView AUtf8)
{
    auto changes = std::make_unique<TTlmTransactionChanges>();
    if (!ParseInto(AUtf8, *changes))
        return nullptr;
    return changes;
}

void TTlmTransactionChanges::Reset()
{
    FKnots.clear();
    FParams.clear();
    FPool.clear();
    FNames.clear();
    FTexts.clear();
    FTextStarts.clear();
    FNumbers.clear();
    FNameReaders.clear();
    FDataBaseID.clear();
    FAppVersionMajor = 0;
    FAppVersionMinor = 0;
}

std::unique_ptr<TTlmTransactionChanges>
TTlmTransactionChanges::CutToSize(std::shared_ptr<TTransactionPartBlocks> ABlocks) const
{
    auto copy = std::make_unique<TTlmTransactionChanges>();
    if (ABlocks) {
        copy->FKnots = TPartVector<TKnotEntry>(TPartAllocator<TKnotEntry>(ABlocks));
        copy->FParams = TPartVector<TParamEntry>(TPartAllocator<TParamEntry>(ABlocks));
        copy->FPackedParams = TPartVector<quint32>(TPartAllocator<quint32>(ABlocks));
        copy->FPool = TPartVector<char>(TPartAllocator<char>(std::move(ABlocks)));
        copy->FPacked = PackParams(copy->FPackedParams);
    }
    copy->FKnots.assign(FKnots.begin(), FKnots.end());
    if (!copy->FPacked)
        TcAppend(copy->FParams, FParams.data(), FParams.size());
    TcAppend(copy->FPool, FPool.data(), FPool.size());
    copy->FNames = FNames;
    copy->FDataBaseID = FDataBaseID;
    copy->FAppVersionMajor = FAppVersionMajor;
    copy->FAppVersionMinor = FAppVersionMinor;
    return copy;
}

bool TTlmTransactionChanges::PackParams(TPartVector<quint32> &APacked) const
{
    // Each value where the one before it ends, names and lengths in their
    // sixteen and fourteen bits, or the parameters stay as they are.
    APacked.resize(FParams.size());
    quint32 *packed = APacked.data();
    quint32 offset = 0;
    for (const TParamEntry &param : FParams) {
        const quint32 length = param.Kind != 0 ? param.Length : 0;
        if (param.Name > 0xFFFF || param.Kind > 3 || length > 0x3FFF ||
            (length != 0 && param.Offset != offset)) [[unlikely]] {
            APacked = TPartVector<quint32>();
            return false;
        }
        *packed++ = param.Name | quint32(param.Kind) << 16 | length << 18;
        offset += length;
    }
    return true;
}

void TTlmTransactionChanges::Unpack() const
{
    if (!FPacked)
        return;
    TPartVector<TParamEntry> params;
    params.resize(FPackedParams.size());
    TParamEntry *param = params.data();
    quint32 offset = 0;
    for (const quint32 packed : FPackedParams)
        TcUnpackParam(packed, offset, *param++);
    FParams = std::move(params);
    FPackedParams = TPartVector<quint32>();
    FPacked = false;
}

bool TTlmTransactionChanges::ParseByTable(QByteArrayView AUtf8, TTlmTransactionChanges &AFile,
                                          TTableParts &ASpare, TTableParts &AParts,
                                          TTransactionPartMemory *AKeep)
{
    AFile.Reset();
    AParts.clear();
    if (!AUtf8.startsWith("\xEF\xBB\xBF"))
        return false;
    TTableParts parts;
    TParser parser(AUtf8.sliced(3), AFile);
    if (!parser.ParseByTable(parts, ASpare)) {
        for (auto &part : parts)
            ASpare.push_back(std::move(part));
        return false;
    }
    AFile.ReadRoot();
    AParts.reserve(parts.size());
    for (auto &[table, part] : parts) {
        part->FNames = AFile.FNames;
        part->FDataBaseID = AFile.FDataBaseID;
        part->FAppVersionMajor = AFile.FAppVersionMajor;
        part->FAppVersionMinor = AFile.FAppVersionMinor;
        std::shared_ptr<TTransactionPartBlocks> blocks = AKeep ? AKeep->ForTable(table) : nullptr;
        if (AKeep && !blocks) {
            // The table applied at once: the part goes as parsed, with the
            // memory it was parsed in, rather than copied.
            AParts.emplace_back(std::move(table), std::move(part));
            continue;
        }
        // Copied out at their size, as a split makes them: a part held
        // until its table's turn holds no room, and the memory parsed in
        // serves the next file's part of the table.
        AParts.emplace_back(table, part->CutToSize(std::move(blocks)));
        ASpare.emplace_back(std::move(table), std::move(part));
    }
    return true;
}

bool TTlmTransactionChanges::ParseInto(QByteArrayView AUtf8, TTlmTransactionChanges &AChanges)
{
    // Whatever it held goes; its memory serves again.
    AChanges.Reset();
    if (!AUtf8.startsWith("\xEF\xBB\xBF"))
        return false;
    // About one knot a hundred bytes.
    AChanges.FKnots.reserve(size_t(AUtf8.size() / 100 + 1));
    TParser parser(AUtf8.sliced(3), AChanges);
    if (!parser.Parse())
        return false;
    // Not shrunk: a file's changes are split by table (SplitByTable) and
    // released at once, and shrinking would copy them once more.
    AChanges.ReadRoot();
    return true;
}

std::unique_ptr<TTlmTransactionChanges> TTlmTransactionChanges::FromKnot(const TKnot &ARoot)
{
    auto changes = std::make_unique<TTlmTransactionChanges>();
    TTlmTransactionChanges &c = *changes;
    // Knots in document order, each appended after its parent's last child.
    std::vector<qint32> lastChild;
    struct TVisit {
        const TKnot *Knot;
        int Parent;
    };
    std::vector<TVisit> stack{{&ARoot, -1}};
    while (!stack.empty()) {
        const TVisit visit = stack.back();
        stack.pop_back();
        const int index = int(c.FKnots.size());
        TKnotEntry entry;
        entry.Name = c.NameIndex(visit.Knot->Name());
        entry.FirstParam = quint32(c.FParams.size());
        for (const TKnotParam *p = visit.Knot->FirstParam(); p; p = p->Next()) {
            TParamEntry param{};
            param.Name = c.NameIndex(p->Name());
            if (p->ValueMode() != kpvmNone) {
                const QString value = p->StringValue();
                const QByteArray utf8 = value.toUtf8();
                param.Offset = quint32(c.FPool.size());
                param.Length = quint32(utf8.size());
                param.Kind = utf8.size() == value.size() ? 2 : 1;
                TcAppend(c.FPool, utf8.constData(), size_t(utf8.size()));
            }
            c.FParams.push_back(param);
        }
        entry.ParamCount = quint32(c.FParams.size()) - entry.FirstParam;
        c.FKnots.push_back(entry);
        lastChild.push_back(-1);
        if (visit.Parent >= 0) {
            const qint32 last = lastChild[size_t(visit.Parent)];
            if (last < 0)
                c.FKnots[size_t(visit.Parent)].FirstChild = index;
            else
                c.FKnots[size_t(last)].Next = index;
            lastChild[size_t(visit.Parent)] = index;
        }
        // Children pushed last first, so that the first comes out first.
        std::vector<const TKnot *> children;
        for (const TNode *sub = visit.Knot->FirstSub(); sub; sub = sub->NextSibling())
            if (const auto *child = dynamic_cast<const TKnot *>(sub))
                children.push_back(child);
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            stack.push_back({*it, index});
    }
    c.ReadRoot();
    return changes;
}

int TTlmTransactionChanges::FindChild(int AKnot, const QString &AName) const
{
    for (int k = FirstChild(AKnot); k >= 0; k = Next(k))
        if (Name(k) == AName)
            return k;
    return -1;
}

QString TTlmTransactionChanges::ReadStr(int AKnot, const QString &AName) const
{
    NeedParams();
    const TKnotEntry &knot = FKnots[size_t(AKnot)];
    for (quint32 i = 0; i < knot.ParamCount; ++i) {
        const TParamEntry &param = FParams[size_t(knot.FirstParam + i)];
        if (FNames[qsizetype(param.Name)] != AName)
            continue;
        return param.Kind == 0 ? QString()
                               : QString::fromUtf8(FPool.data() + param.Offset,
                                                   qsizetype(param.Length));
    }
    return QString();
}

void TTlmTransactionChanges::DecodeValue(const TParamEntry &AParam, QString &AText) const
{
    const char *bytes = FPool.data() + AParam.Offset;
    if (AParam.Kind == 2) {
        // ASCII: widened into the text's own memory.
        AText.resize(qsizetype(AParam.Length));
        TcWiden(reinterpret_cast<const uchar *>(bytes), qsizetype(AParam.Length),
                reinterpret_cast<char16_t *>(AText.data()));
    } else {
        TcDecodeUtf8(bytes, qsizetype(AParam.Length), AText);
    }
}

void TTlmTransactionChanges::ParamText(int AKnot, int AParam, QString &AText) const
{
    NeedParams();
    const TParamEntry &param = FParams[size_t(FKnots[size_t(AKnot)].FirstParam) + size_t(AParam)];
    if (param.Kind == 0)
        AText.clear();
    else
        DecodeValue(param, AText);
}

void TTlmTransactionChanges::ReleaseTexts(TTextMemory &AMemory)
{
    AMemory.Texts = std::move(FTexts);
    AMemory.Starts = std::move(FTextStarts);
    AMemory.Numbers = std::move(FNumbers);
    FTexts.clear();
    FTextStarts.clear();
    FNumbers.clear();
    FNameReaders.clear();
}

bool TTlmTransactionChanges::TakeAsSpare(TTextMemory &AText)
{
    if (FPacked || FKnots.get_allocator().Blocks || FParams.get_allocator().Blocks ||
        FPool.get_allocator().Blocks)
        return false;
    ReleaseTexts(AText);
    Reset();
    return true;
}

void TTlmTransactionChanges::ReadNumbers(const TTextNumberReaders &AReaders)
{
    // Each text's start and the next: one more start than parameters; none
    // yet, and the numbers are read as DecodeTexts decodes the texts (which
    // unpacks a part kept packed meanwhile).
    const size_t paramCount = FPacked ? FPackedParams.size() : FParams.size();
    const bool decoded = FTextStarts.size() == paramCount + 1;
    if ((!decoded && !FTextStarts.empty()) || AReaders.empty())
        return;
    try {
        std::vector<TTextNumberReader> readers(size_t(FNames.size()), nullptr);
        bool any = false;
        for (qsizetype n = 0; n < FNames.size(); ++n)
            for (const auto &[name, reader] : AReaders)
                if (name == FNames[n]) {
                    readers[size_t(n)] = reader;
                    any = true;
                    break;
                }
        if (!any)
            return;
        // A number a parameter, only those with a reader written: what the
        // memory held before is neither copied over nor cleared.
        if (FNumbers.capacity() < paramCount)
            FNumbers.clear();
        FNumbers.resize(paramCount);
        if (decoded) {
            const TParamEntry *params = FParams.data();
            const quint32 *starts = FTextStarts.data();
            const char16_t *texts = FTexts.data();
            double *numbers = FNumbers.data();
            const TTextNumberReader *byName = readers.data();
            const size_t names = readers.size();
            for (size_t i = 0, count = FParams.size(); i < count; ++i) {
                const quint32 name = params[i].Name;
                if (name >= names)
                    continue;
                if (const TTextNumberReader reader = byName[name])
                    numbers[i] = reader(
                        QStringView(texts + starts[i], qsizetype(starts[i + 1] - starts[i])));
            }
        }
        FNameReaders = std::move(readers);
    } catch (const std::bad_alloc &) {
        // The fields read the texts.
        FNumbers.clear();
        FNameReaders.clear();
    }
}

void TTlmTransactionChanges::DecodeTexts(TTextMemory *AReuse)
{
    // Readers given before: each number read as its text is decoded, while
    // the text is at hand. A part kept packed is unpacked on the way, each
    // parameter as its text is decoded, and made whole at the end.
    const bool readNumbers = !FNameReaders.empty();
    const bool packed = FPacked;
    try {
        TPartVector<TParamEntry> unpacked;
        if (packed)
            unpacked.resize(FPackedParams.size());
        TUnsetVector<quint32> starts;
        TUnsetVector<char16_t> texts;
        if (AReuse) {
            starts = std::move(AReuse->Starts);
            texts = std::move(AReuse->Texts);
            if (!readNumbers)
                FNumbers = std::move(AReuse->Numbers);
        }
        // What the memory held before is not copied over when it grows.
        const size_t paramCount = packed ? unpacked.size() : FParams.size();
        TcResizeReused(starts, paramCount + 1); // each written below
        TcResizeReused(texts, FPool.size() + 16); // never more characters than bytes
        quint32 count = 0;
        QString odd;
        TParamEntry *const params = packed ? unpacked.data() : FParams.data();
        const quint32 *const packedParams = FPackedParams.data();
        quint32 offset = 0; // the next packed parameter's value
        quint32 *start = starts.data();
        char16_t *out = texts.data();
        const char *pool = FPool.data();
        const size_t poolSize = FPool.size();
        const TTextNumberReader *byName = FNameReaders.data();
        const size_t names = FNameReaders.size();
        double *numbers = FNumbers.data();
        // The parameter's text written at out + count: the count past it.
        const auto decode = [&](const TParamEntry &AParam) __attribute__((always_inline))
        {
            if (AParam.Kind == 0)
                return count;
            const auto *bytes = reinterpret_cast<const uchar *>(pool + AParam.Offset);
            if (AParam.Kind == 2) {
#if defined(__SSE2__)
                // A short text widened in one go: sixteen bytes read within
                // the pool, sixteen characters written within the room
                // (never more characters than bytes, and sixteen spare).
                if (AParam.Length <= 16 && AParam.Offset + 16 <= poolSize && count <= poolSize) {
                    const __m128i raw = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes));
                    const __m128i zero = _mm_setzero_si128();
                    _mm_storeu_si128(reinterpret_cast<__m128i *>(out + count),
                                     _mm_unpacklo_epi8(raw, zero));
                    _mm_storeu_si128(reinterpret_cast<__m128i *>(out + count + 8),
                                     _mm_unpackhi_epi8(raw, zero));
                    return count + AParam.Length;
                }
                // The same for one of up to thirty-two (identifiers), as two
                // sixteen.
                if (AParam.Length <= 32 && AParam.Offset + 32 <= poolSize &&
                    count + 16 <= poolSize) {
                    const __m128i zero = _mm_setzero_si128();
                    for (int half = 0; half < 32; half += 16) {
                        const __m128i raw =
                            _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + half));
                        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + count + half),
                                         _mm_unpacklo_epi8(raw, zero));
                        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + count + half + 8),
                                         _mm_unpackhi_epi8(raw, zero));
                    }
                    return count + AParam.Length;
                }
#endif
                TcWiden(bytes, qsizetype(AParam.Length), out + count);
                return count + AParam.Length;
            }
            const qsizetype decoded = TcDecodeShortUtf8(
                bytes, qsizetype(AParam.Length), out + count, qsizetype(poolSize - AParam.Offset));
            if (decoded >= 0)
                return count + quint32(decoded);
            // Characters of three and four bytes: never more UTF-16 units
            // than bytes either.
            odd =
                QString::fromUtf8(reinterpret_cast<const char *>(bytes), qsizetype(AParam.Length));
            std::memcpy(out + count, odd.constData(), size_t(odd.size()) * 2);
            return count + quint32(odd.size());
        };
        for (size_t i = 0; i < paramCount; ++i) {
            start[i] = count;
            TParamEntry &param = params[i];
            if (packed)
                TcUnpackParam(packedParams[i], offset, param);
            count = decode(param);
            if (!readNumbers || param.Name >= names)
                continue;
            if (const TTextNumberReader reader = byName[param.Name])
                numbers[i] = reader(QStringView(out + start[i], qsizetype(count - start[i])));
        }
        starts[paramCount] = count;
        texts.resize(count);
        if (packed) {
            FParams = std::move(unpacked);
            FPackedParams = TPartVector<quint32>();
            FPacked = false;
        }
        FTexts = std::move(texts);
        FTextStarts = std::move(starts);
    } catch (const std::bad_alloc &) {
        // Left to decode one by one, and the fields read the texts.
        if (readNumbers) {
            FNumbers.clear();
            FNameReaders.clear();
        }
        NeedParams();
    }
}

void TTlmTransactionChanges::FillKnot(int AKnot, TKnot &ATarget) const
{
    NeedParams();
    const TKnotEntry &knot = FKnots[size_t(AKnot)];
    TKnotParam *p = ATarget.ReuseParams(int(knot.ParamCount));
    for (quint32 i = 0; i < knot.ParamCount; ++i, p = p->Next()) {
        const TParamEntry &param = FParams[size_t(knot.FirstParam + i)];
        p->SetName(FNames[qsizetype(param.Name)]);
        if (param.Kind == 0)
            p->ClearValue();
        else
            DecodeValue(param, p->StringValueForWrite());
    }
    // Names are indexes here: when no two are the same, the knot may find
    // each parameter where its last search left off.
    const TParamEntry *params = FParams.data() + knot.FirstParam;
    bool distinct = knot.ParamCount <= 64;
    for (quint32 i = 1; distinct && i < knot.ParamCount; ++i)
        for (quint32 j = 0; j < i; ++j)
            distinct = distinct && params[j].Name != params[i].Name;
    if (distinct)
        ATarget.NoteDistinctParamNames();
}

void TTlmTransactionChanges::MeasureKnot(int AKnot, bool ASubtree, size_t &AKnots,
                                         size_t &AParams, size_t &APool) const
{
    const TKnotEntry &knot = FKnots[size_t(AKnot)];
    ++AKnots;
    AParams += knot.ParamCount;
    const TParamEntry *params = FParams.data() + knot.FirstParam;
    quint32 low = ~quint32(0), high = 0;
    for (quint32 i = 0; i < knot.ParamCount; ++i)
        if (params[i].Kind != 0) {
            low = qMin(low, params[i].Offset);
            high = qMax(high, params[i].Offset + params[i].Length);
        }
    if (low < high)
        APool += high - low;
    if (ASubtree)
        for (int k = knot.FirstChild; k >= 0; k = FKnots[size_t(k)].Next)
            MeasureKnot(k, true, AKnots, AParams, APool);
}

int TTlmTransactionChanges::CopyKnot(const TTlmTransactionChanges &ASource, int AKnot,
                                     int AParent, bool ASubtree, qint32 *ALastChild)
{
    const TKnotEntry &from = ASource.FKnots[size_t(AKnot)];
    const int index = int(FKnots.size());
    TKnotEntry entry;
    entry.Name = from.Name; // the names are the source's
    entry.FirstParam = quint32(FParams.size());
    entry.ParamCount = from.ParamCount;
    // The values of a knot's parameters: one span of the source's pool,
    // copied at once.
    const TParamEntry *params = ASource.FParams.data() + from.FirstParam;
    quint32 low = ~quint32(0), high = 0;
    for (quint32 i = 0; i < from.ParamCount; ++i)
        if (params[i].Kind != 0) {
            low = qMin(low, params[i].Offset);
            high = qMax(high, params[i].Offset + params[i].Length);
        }
    const quint32 base = quint32(FPool.size());
    if (low < high)
        TcAppend(FPool, ASource.FPool.data() + low, high - low);
    for (quint32 i = 0; i < from.ParamCount; ++i) {
        TParamEntry param = params[i];
        param.Offset = param.Kind != 0 ? base + (param.Offset - low) : base;
        if (param.Kind == 0)
            param.Length = 0;
        FParams.push_back(param);
    }
    FKnots.push_back(entry);
    ALastChild[index] = -1;
    TcLinkChild(FKnots, AParent, index, ALastChild);
    if (ASubtree)
        for (int k = ASource.FirstChild(AKnot); k >= 0; k = ASource.Next(k))
            CopyKnot(ASource, k, index, true, ALastChild);
    return index;
}

bool TTlmTransactionChanges::SubtreeSpan(int AKnot, int AEnd, TSpan &ASpan) const
{
    ASpan.First = AKnot;
    ASpan.End = AEnd;
    ASpan.FirstParam = FKnots[size_t(AKnot)].FirstParam;
    // Every link points forward and stays inside, and every knot but the
    // first is pointed at: then the knots are the subtree's and no other's.
    quint32 param = ASpan.FirstParam;
    int links = 0;
    const TKnotEntry *knots = FKnots.data();
    for (int k = AKnot; k < AEnd; ++k) {
        const TKnotEntry &knot = knots[k];
        const int next = k == AKnot ? -1 : knot.Next;
        if (knot.FirstParam != param || (knot.FirstChild >= 0 && knot.FirstChild <= k) ||
            knot.FirstChild >= AEnd || (next >= 0 && next <= k) || next >= AEnd)
            return false;
        links += (knot.FirstChild >= 0 ? 1 : 0) + (next >= 0 ? 1 : 0);
        param += knot.ParamCount;
    }
    if (links != AEnd - AKnot - 1)
        return false;
    ASpan.EndParam = param;
    // The values one after another, none shared.
    quint32 low = ~quint32(0), high = 0;
    bool any = false;
    const TParamEntry *params = FParams.data();
    for (quint32 i = ASpan.FirstParam; i < ASpan.EndParam; ++i) {
        const TParamEntry &p = params[i];
        if (p.Kind == 0)
            continue;
        if (!any) {
            low = high = p.Offset;
            any = true;
        } else if (p.Offset < high) {
            return false;
        }
        high = p.Offset + p.Length;
    }
    ASpan.PoolLow = any ? low : 0;
    ASpan.PoolHigh = any ? high : 0;
    return true;
}

int TTlmTransactionChanges::CopySpan(const TTlmTransactionChanges &ASource, const TSpan &ASpan,
                                     int AParent, qint32 *ALastChild)
{
    const int index = int(FKnots.size());
    const qint32 knotShift = index - ASpan.First;
    const quint32 paramBase = quint32(FParams.size());
    const quint32 poolBase = quint32(FPool.size());
    const TKnotEntry *fromKnots = ASource.FKnots.data();
    FKnots.insert(FKnots.end(), fromKnots + ASpan.First, fromKnots + ASpan.End);
    TKnotEntry *knots = FKnots.data();
    const int end = int(FKnots.size());
    for (int k = index; k < end; ++k) {
        TKnotEntry &knot = knots[k];
        knot.FirstParam = knot.FirstParam - ASpan.FirstParam + paramBase;
        if (knot.FirstChild >= 0)
            knot.FirstChild += knotShift;
        if (knot.Next >= 0)
            knot.Next += knotShift;
        ALastChild[k] = -1; // no knot of the subtree takes more children
    }
    knots[index].Next = -1;
    const TParamEntry *fromParams = ASource.FParams.data();
    TcAppend(FParams, fromParams + ASpan.FirstParam, ASpan.EndParam - ASpan.FirstParam);
    TParamEntry *params = FParams.data();
    const size_t paramEnd = FParams.size();
    const quint32 poolShift = poolBase - ASpan.PoolLow;
    for (size_t i = paramBase; i < paramEnd; ++i) {
        TParamEntry &param = params[i];
        param.Offset = param.Kind != 0 ? param.Offset + poolShift : poolBase;
        param.Length = param.Kind != 0 ? param.Length : 0;
    }
    TcAppend(FPool, ASource.FPool.data() + ASpan.PoolLow, ASpan.PoolHigh - ASpan.PoolLow);
    TcLinkChild(FKnots, AParent, index, ALastChild);
    return index;
}

TTlmTransactionChanges::TTableParts TTlmTransactionChanges::SplitByTable() const
{
    NeedParams();
    // First the table of each action and the room each table's part takes,
    // then the parts made in one go at their size: nothing grown, nothing
    // copied twice.
    struct TPart {
        QStringView Table;
        size_t Knots = 0, Params = 0, Pool = 0;
        qint32 Holder = -1; // its "Temporary", once made
        size_t LastChildAt = 0;
    };
    struct TPiece {
        int Part;
        int Knot;
        int Temporary; // the "Temporary" it stands under, -1 at the root
        bool InOnePiece;
        TSpan Span;
    };
    std::vector<TPart> parts;
    std::vector<TPiece> pieces;
    std::vector<bool> hasHolder;
    const int temporaryName = FindName(QStringLiteral("Temporary"));
    // The part of each name once found (-2: not looked at yet).
    std::vector<int> partOfName(size_t(FNames.size()), -2);
    auto newPartOf = [&](int AAction) -> int {
        const QString &action = Name(AAction);
        const qsizetype dot = action.indexOf(u'.');
        if (dot <= 0 || dot + 1 >= action.size())
            return -1;
        const QStringView table = QStringView(action).left(dot);
        for (size_t i = 0; i < parts.size(); ++i)
            if (parts[i].Table == table)
                return int(i);
        TPart part;
        part.Table = table;
        MeasureKnot(Root(), false, part.Knots, part.Params, part.Pool);
        parts.push_back(part);
        hasHolder.push_back(false);
        return int(parts.size()) - 1;
    };
    auto partOf = [&](int AAction) -> int {
        int &known = partOfName[KnotNameIndex(AAction)];
        if (known == -2)
            known = newPartOf(AAction);
        return known;
    };
    // An action's subtree measured and later copied at once where it
    // stands in one piece (AEnd: the first knot past it).
    auto addPiece = [&](int APart, int AKnot, int ATemporary, int AEnd) {
        TPiece piece{APart, AKnot, ATemporary, false, {}};
        piece.InOnePiece = SubtreeSpan(AKnot, AEnd, piece.Span);
        TPart &p = parts[size_t(APart)];
        if (piece.InOnePiece) {
            p.Knots += size_t(piece.Span.End - piece.Span.First);
            p.Params += piece.Span.EndParam - piece.Span.FirstParam;
            p.Pool += piece.Span.PoolHigh - piece.Span.PoolLow;
        } else {
            MeasureKnot(AKnot, true, p.Knots, p.Params, p.Pool);
        }
        pieces.push_back(piece);
    };
    for (int k = FirstChild(Root()); k >= 0; k = Next(k)) {
        const int after = Next(k) >= 0 ? Next(k) : KnotCount();
        if (int(KnotNameIndex(k)) != temporaryName) {
            const int part = partOf(k);
            if (part >= 0)
                addPiece(part, k, -1, after);
            continue;
        }
        for (int a = FirstChild(k); a >= 0; a = Next(a)) {
            const int part = partOf(a);
            if (part < 0)
                continue;
            TPart &p = parts[size_t(part)];
            if (!hasHolder[size_t(part)]) {
                hasHolder[size_t(part)] = true;
                MeasureKnot(k, false, p.Knots, p.Params, p.Pool);
            }
            addPiece(part, a, k, Next(a) >= 0 ? Next(a) : after);
        }
    }
    size_t lastChildren = 0;
    for (TPart &part : parts) {
        part.LastChildAt = lastChildren;
        lastChildren += part.Knots;
    }
    std::vector<qint32> lastChild(lastChildren, -1);
    std::vector<std::pair<QString, std::unique_ptr<TTlmTransactionChanges>>> tables;
    tables.reserve(parts.size());
    for (const TPart &part : parts) {
        auto changes = std::make_unique<TTlmTransactionChanges>();
        changes->FNames = FNames;
        changes->FKnots.reserve(part.Knots);
        changes->FParams.reserve(part.Params);
        changes->FPool.reserve(part.Pool);
        changes->CopyKnot(*this, Root(), -1, false, lastChild.data() + part.LastChildAt);
        changes->FDataBaseID = FDataBaseID;
        changes->FAppVersionMajor = FAppVersionMajor;
        changes->FAppVersionMinor = FAppVersionMinor;
        tables.emplace_back(part.Table.toString(), std::move(changes));
    }
    for (const TPiece &piece : pieces) {
        TPart &part = parts[size_t(piece.Part)];
        TTlmTransactionChanges &target = *tables[size_t(piece.Part)].second;
        qint32 *last = lastChild.data() + part.LastChildAt;
        int parent = target.Root();
        if (piece.Temporary >= 0) {
            if (part.Holder < 0)
                part.Holder = target.CopyKnot(*this, piece.Temporary, target.Root(), false, last);
            parent = part.Holder;
        }
        if (piece.InOnePiece)
            target.CopySpan(*this, piece.Span, parent, last);
        else
            target.CopyKnot(*this, piece.Knot, parent, true, last);
    }
    return tables;
}

qint64 TTlmTransactionChanges::HeldBytes() const
{
    qint64 names = 0;
    for (const QString &name : FNames)
        names += name.size() * 2 + 32;
    return qint64(sizeof(*this)) + qint64(FKnots.capacity() * sizeof(TKnotEntry)) +
           qint64(FParams.capacity() * sizeof(TParamEntry)) +
           qint64(FPackedParams.capacity() * sizeof(quint32)) + qint64(FPool.capacity()) + names;
}

namespace
{

// The text of a transaction file as the byte reader takes it: false for
// anything it does not take. Throws nothing the callers let through.
bool TcInflateTransactionText(const QString &AFileName, QByteArray &AText)
{
    bool unitedRecords = false;
    return TryInflateTreeFileText(ReadTransactionFileBytes(AFileName), AFileName,
                                  TransactionFileTreeLimits(), AText, unitedRecords);
}

} // namespace

bool TryReadTransactionChanges(const QString &AFileName, QByteArray &AText,
                               TTlmTransactionChanges &AInto)
{
    try {
        if (TcInflateTransactionText(AFileName, AText))
            return TTlmTransactionChanges::ParseInto(AText, AInto);
    } catch (...) {
    }
    return false;
}

bool TryReadTransactionParts(const QString &AFileName, QByteArray &AText,
                             TTlmTransactionChanges &AFile,
                             TTlmTransactionChanges::TTableParts &ASpare,
                             TTlmTransactionChanges::TTableParts &AParts,
                             TTransactionPartMemory *AKeep)
{
    try {
        if (TcInflateTransactionText(AFileName, AText))
            return TTlmTransactionChanges::ParseByTable(AText, AFile, ASpare, AParts, AKeep);
    } catch (...) {
    }
    AParts.clear();
    return false;
}

std::unique_ptr<TTlmTransactionChanges> TryReadTransactionChanges(const QString &AFileName,
                                                                  QByteArray &AText)
{
    auto changes = std::make_unique<TTlmTransactionChanges>();
    if (!TryReadTransactionChanges(AFileName, AText, *changes))
        return nullptr;
    return changes;
}

std::unique_ptr<TTlmTransactionChanges> LoadTransactionChanges(const TID &ADataBaseID,
                                                               const QString &AFileName,
                                                               QByteArray *AText)
{
    QByteArray own;
    std::unique_ptr<TTlmTransactionChanges> changes =
        TryReadTransactionChanges(AFileName, AText ? *AText : own);
    if (!changes) {
        // Whatever the byte reader does not take, the knot reader reads as
        // ever, with its errors.
        const std::unique_ptr<TTlmTransaction> transaction =
            LoadTransactionFile(ADataBaseID, AFileName);
        return transaction ? TTlmTransactionChanges::FromKnot(*transaction->Data()) : nullptr;
    }
    if (!TransactionFileOfDataBase(ADataBaseID, changes->DataBaseID(), AFileName))
        return nullptr;
    return changes;
}

// ------------------------------------------------------------- part blocks

namespace
{

// A block of parts: its count of uses (the arrays it holds, and the hold of
// the blocks that fill it) and its size, then the arrays, each after the
// head's address.
struct TTcPartBlockHead {
    std::atomic<size_t> Uses;
    size_t Capacity;
};
constexpr size_t TcPartPrefix = 16;
static_assert(sizeof(TTcPartBlockHead) <= TcPartPrefix);
// A table's first block has small pages, as many as its parts touch; the
// rest are huge pages, for a table that keeps much.
constexpr size_t TcFirstPartBlock = size_t(256) << 10;
constexpr size_t TcPartBlock = size_t(2) << 20;

// A block of at least ABytes, in use once.
TTcPartBlockHead *TcNewPartBlock(size_t ABytes, bool AHuge)
{
    size_t capacity = 0;
    bool mapped = false;
    void *data = BigMemory::Allocate(ABytes, {BigMemory::ColumnMapFrom, AHuge, false}, capacity,
                                     mapped);
    Q_ASSERT(mapped);
    auto *head = ::new (data) TTcPartBlockHead;
    head->Uses.store(1, std::memory_order_relaxed);
    head->Capacity = capacity;
    return head;
}

void TcReleasePartBlock(TTcPartBlockHead *AHead)
{
    if (AHead->Uses.fetch_sub(1, std::memory_order_acq_rel) == 1)
        BigMemory::Free(AHead, AHead->Capacity, true);
}

// The array at AAt of the block, its head's address before it.
void *TcPlacePart(TTcPartBlockHead *AHead, char *AAt)
{
    std::memcpy(AAt, &AHead, sizeof(AHead));
    return AAt + TcPartPrefix;
}

} // namespace

TTransactionPartBlocks::~TTransactionPartBlocks()
{
    Finish();
}

void TTransactionPartBlocks::Finish()
{
    std::lock_guard<std::mutex> lock(FLock);
    if (!FBlock)
        return;
    // The parts may wait long for their table's turn.
    auto *head = reinterpret_cast<TTcPartBlockHead *>(FBlock);
    BigMemory::Trim(FBlock, FUsed, head->Capacity);
    TcReleasePartBlock(head);
    FBlock = nullptr;
}

void *TTransactionPartBlocks::Allocate(size_t ABytes)
{
    const size_t bytes = TcPartPrefix + ((ABytes + 15) & ~size_t(15));
    if (bytes > TcPartBlock - TcPartPrefix) {
        // A block of its own, of the pages it takes.
        TTcPartBlockHead *head = TcNewPartBlock(TcPartPrefix + bytes, true);
        BigMemory::Trim(head, TcPartPrefix + bytes, head->Capacity);
        return TcPlacePart(head, reinterpret_cast<char *>(head) + TcPartPrefix);
    }
    std::lock_guard<std::mutex> lock(FLock);
    if (!FBlock || FUsed + bytes > FEnd) {
        const bool first = FEnd == 0;
        TTcPartBlockHead *head = TcNewPartBlock(first ? TcFirstPartBlock : TcPartBlock, !first);
        if (FBlock)
            TcReleasePartBlock(reinterpret_cast<TTcPartBlockHead *>(FBlock));
        FBlock = reinterpret_cast<char *>(head);
        FUsed = TcPartPrefix;
        FEnd = first ? TcFirstPartBlock : head->Capacity;
    }
    auto *head = reinterpret_cast<TTcPartBlockHead *>(FBlock);
    head->Uses.fetch_add(1, std::memory_order_relaxed);
    void *data = TcPlacePart(head, FBlock + FUsed);
    FUsed += bytes;
    return data;
}

void TTransactionPartBlocks::Free(void *AData)
{
    TTcPartBlockHead *head;
    std::memcpy(&head, static_cast<char *>(AData) - TcPartPrefix, sizeof(head));
    TcReleasePartBlock(head);
}

TTransactionPartMemory::~TTransactionPartMemory()
{
    for (const auto &table : FTables)
        table.second->Finish();
}

std::shared_ptr<TTransactionPartBlocks> TTransactionPartMemory::ForTable(const QString &ATable)
{
    if (ATable == FAtOnce)
        return nullptr;
    std::lock_guard<std::mutex> lock(FLock);
    for (const auto &[table, blocks] : FTables)
        if (table == ATable)
            return blocks;
    return FTables.emplace_back(ATable, std::make_shared<TTransactionPartBlocks>()).second;
}

// ------------------------------------------------------------ reading ahead

namespace
{

// The memory a file is read in: the text, the root, the parts' room.
struct TTcReadMemory {
    QByteArray Text;
    TTlmTransactionChanges File;
    TTlmTransactionChanges::TTableParts Parts;
};

} // namespace

struct TTransactionReadAhead::TState {
    // How many steps the readers may be ahead of the caller: enough to keep
    // them busy, few enough that the steps made ready but not taken hold
    // little. Five a thread: while the caller makes the step after the one
    // it waits for (a whole file, as long as two or three of the reader's),
    // the reader that finished goes on with the next ones instead of waiting
    // for the caller to catch up. With three it waited in about one step of
    // four for that, 50-100 ms of a 0.45 s table of 135 files on two cores;
    // the two more steps held cost about 1.5 MB at the peak.
    static constexpr int AheadPerThread = 5;

    using TMemory = TTcReadMemory;

    struct TJob {
        QString FileName; // a file to read, else Kept is the part
        std::unique_ptr<TTlmTransactionChanges> Kept;
        // A file read and split before: what its root says, its parts.
        bool Read = false;
        TID DataBaseID;
        TSections Sections;
        TStep Step;
        bool Ready = false;
    };

    QString TableName;
    TTlmTransactionChanges::TTextNumberReaders NumberReaders;
    int Threads = 1;
    int Ahead = 2;
    std::vector<TJob> Jobs;
    int Next = 0;  // the next step a reader takes up
    int Taken = 0; // the steps before are the caller's
    bool Stop = false;
    std::vector<std::unique_ptr<TTlmTransactionChanges>> Released;
    // The memory of texts decoded for steps already applied, to serve the
    // next: the readers allocate little while the caller keeps what they
    // made.
    std::vector<TTlmTransactionChanges::TTextMemory> Spare;
    // The same for the table's parts read on the heap: the next files'
    // parts of the table are parsed in their memory (a file's part is
    // handed out as parsed, not copied). Two: the readers take one a file,
    // the caller gives one back a file.
    static constexpr size_t RecycledParts = 2;
    std::vector<std::unique_ptr<TTlmTransactionChanges>> Recycled;
    // The memories files are read in, not in use now: a step made by the
    // reader or the caller alike takes the last one given back, whose pages
    // are present, and makes one only while the others are in use.
    std::vector<std::unique_ptr<TMemory>> Memories;
    // The parts of the files read kept for other tables, each table's in
    // blocks of its own.
    std::optional<TTransactionPartMemory> PartMemory;
    std::mutex Lock;
    std::condition_variable Changed;
    std::vector<std::thread> Readers;

    // AMemory: for a file to read.
    void Make(TJob &AJob, TMemory *AMemory, TTlmTransactionChanges::TTextMemory *ATexts)
    {
        TStep &step = AJob.Step;
        std::unique_ptr<TTlmTransactionChanges> part = std::move(AJob.Kept);
        TSections sections = std::move(AJob.Sections);
        step.Read = AJob.Read;
        step.DataBaseID = AJob.DataBaseID;
        if (!AJob.FileName.isEmpty()) {
            if (!TryReadTransactionParts(AJob.FileName, AMemory->Text, AMemory->File,
                                         AMemory->Parts, sections, &*PartMemory))
                return;
            step.Read = true;
            step.DataBaseID = AMemory->File.DataBaseID();
        }
        for (auto &section : sections) {
            step.Tables.append(section.first);
            if (section.first == TableName)
                part = std::move(section.second);
            else
                step.Others.push_back(std::move(section));
        }
        if (part) {
            // The readers first: each number is read as its text is decoded.
            part->ReadNumbers(NumberReaders);
            part->DecodeTexts(ATexts);
        }
        step.Table = std::move(part);
    }

    void Read()
    {
        std::unique_lock<std::mutex> lock(Lock);
        for (;;) {
            Changed.wait(lock, [&] { return Stop || !Released.empty() || CanMakeNext(); });
            if (Stop)
                return;
            if (!Released.empty()) {
                // Freed here, off the caller's thread; the texts' memory
                // kept for the next steps, and a few of the parts read on
                // the heap as the memory the next ones are parsed in.
                std::vector<std::unique_ptr<TTlmTransactionChanges>> done;
                done.swap(Released);
                const size_t room = RecycledParts - qMin(Recycled.size(), RecycledParts);
                lock.unlock();
                std::vector<TTlmTransactionChanges::TTextMemory> spare;
                std::vector<std::unique_ptr<TTlmTransactionChanges>> recycled;
                for (auto &changes : done) {
                    TTlmTransactionChanges::TTextMemory texts;
                    if (recycled.size() < room && changes->TakeAsSpare(texts))
                        recycled.push_back(std::move(changes));
                    else
                        changes->ReleaseTexts(texts);
                    // A part's numbers are read into memory of its own
                    // (before its texts, see Make): freed here, for the
                    // next part's to take.
                    texts.Numbers = std::vector<double>();
                    if (spare.size() < size_t(Ahead) && texts.Texts.capacity() != 0)
                        spare.push_back(std::move(texts));
                }
                done.clear();
                lock.lock();
                for (auto &memory : spare)
                    if (Spare.size() < size_t(Ahead))
                        Spare.push_back(std::move(memory));
                for (auto &part : recycled)
                    Recycled.push_back(std::move(part));
                continue;
            }
            MakeNext(lock);
        }
    }

    // Whether a step may be taken up now.
    bool CanMakeNext()
    {
        Next = qMax(Next, Taken); // the steps passed over are never made
        return Next < int(Jobs.size()) && Next < Taken + Ahead;
    }

    // Takes up the next step and makes it, outside the lock (held on entry
    // and on return).
    void MakeNext(std::unique_lock<std::mutex> &ALock)
    {
        const int at = Next++;
        TJob job;
        job.FileName = Jobs[size_t(at)].FileName;
        job.Kept = std::move(Jobs[size_t(at)].Kept);
        job.Read = Jobs[size_t(at)].Read;
        job.DataBaseID = Jobs[size_t(at)].DataBaseID;
        job.Sections = std::move(Jobs[size_t(at)].Sections);
        TTlmTransactionChanges::TTextMemory texts;
        if (!Spare.empty()) {
            texts = std::move(Spare.back());
            Spare.pop_back();
        }
        std::unique_ptr<TTlmTransactionChanges> recycled;
        std::unique_ptr<TMemory> memory;
        if (!job.FileName.isEmpty()) {
            if (!Recycled.empty()) {
                recycled = std::move(Recycled.back());
                Recycled.pop_back();
            }
            if (!Memories.empty()) {
                memory = std::move(Memories.back());
                Memories.pop_back();
            }
        }
        ALock.unlock();
        try {
            if (!job.FileName.isEmpty() && !memory)
                memory = std::make_unique<TMemory>();
            if (recycled &&
                std::none_of(memory->Parts.cbegin(), memory->Parts.cend(),
                             [&](const auto &APart) { return APart.first == TableName; }))
                memory->Parts.emplace_back(TableName, std::move(recycled));
            recycled.reset();
            Make(job, memory.get(), &texts);
        } catch (...) {
            // Out of memory: the caller reads the file as ever.
            job.Step = TStep();
        }
        ALock.lock();
        if (memory)
            Memories.push_back(std::move(memory));
        if (at >= Taken) {
            Jobs[size_t(at)].Step = std::move(job.Step);
            Jobs[size_t(at)].Ready = true;
            Changed.notify_all();
        } else {
            // Passed over meanwhile: dropped outside the lock.
            ALock.unlock();
            job = TJob();
            ALock.lock();
        }
    }
};

TTransactionReadAhead::TTransactionReadAhead(const QString &ATableName,
                                             TTlmTransactionChanges::TTextNumberReaders AReaders,
                                             int AThreads)
    : FState(std::make_unique<TState>())
{
    FState->TableName = ATableName;
    FState->PartMemory.emplace(ATableName);
    FState->NumberReaders = std::move(AReaders);
    FState->Threads = qMax(1, AThreads);
    FState->Ahead = TState::AheadPerThread * FState->Threads;
}

TTransactionReadAhead::~TTransactionReadAhead()
{
    {
        std::lock_guard<std::mutex> lock(FState->Lock);
        FState->Stop = true;
    }
    FState->Changed.notify_all();
    for (std::thread &reader : FState->Readers)
        reader.join();
}

int TTransactionReadAhead::AddFile(const QString &AFileName)
{
    FState->Jobs.emplace_back().FileName = AFileName;
    return int(FState->Jobs.size()) - 1;
}

int TTransactionReadAhead::AddKept(std::unique_ptr<TTlmTransactionChanges> APart)
{
    FState->Jobs.emplace_back().Kept = std::move(APart);
    return int(FState->Jobs.size()) - 1;
}

int TTransactionReadAhead::AddRead(const TID &ADataBaseID, TSections ASections)
{
    TState::TJob &job = FState->Jobs.emplace_back();
    job.Read = true;
    job.DataBaseID = ADataBaseID;
    job.Sections = std::move(ASections);
    return int(FState->Jobs.size()) - 1;
}

int TTransactionReadAhead::StepCount() const
{
    return int(FState->Jobs.size());
}

void TTransactionReadAhead::Start()
{
    const int threads = qMin(FState->Threads, qMax(1, StepCount()));
    for (int i = 0; i < threads; ++i)
        FState->Readers.emplace_back([state = FState.get()] { state->Read(); });
}

TTransactionReadAhead::TStep TTransactionReadAhead::Take(int AStep)
{
    TState &state = *FState;
    std::unique_lock<std::mutex> lock(state.Lock);
    if (AStep < state.Taken || AStep >= int(state.Jobs.size()))
        return TStep();
    // The steps passed over are dropped; those not taken up yet are skipped.
    std::vector<TState::TJob> dropped;
    for (int i = state.Taken; i < AStep; ++i)
        dropped.push_back(std::move(state.Jobs[size_t(i)]));
    state.Taken = AStep;
    // Only steps passed over let a reader take up more now; else it is
    // woken once the step is taken, below (a thread woken costs the caller
    // a system call, tens of microseconds on a virtual machine).
    if (!dropped.empty())
        state.Changed.notify_all();
    // Waiting for a reader, the caller makes the next steps itself: on a
    // machine of two cores the reading then never holds the applying up
    // for long.
    while (!state.Jobs[size_t(AStep)].Ready) {
        if (state.CanMakeNext())
            state.MakeNext(lock);
        else
            state.Changed.wait(lock);
    }
    TStep step = std::move(state.Jobs[size_t(AStep)].Step);
    state.Jobs[size_t(AStep)].Ready = false;
    state.Taken = AStep + 1;
    state.Changed.notify_all();
    lock.unlock();
    return step;
}

void TTransactionReadAhead::Release(std::unique_ptr<TTlmTransactionChanges> AChanges)
{
    if (!AChanges)
        return;
    // Freed once a reader wakes for the next step the caller takes, rather
    // than woken for it alone (the last ones go with the read-ahead). Its
    // decoded texts' memory serves the next step at once, whichever thread
    // makes it: the caller, making steps while the reader has not woken yet,
    // otherwise decoded into fresh memory.
    std::lock_guard<std::mutex> lock(FState->Lock);
    if (FState->Spare.size() < size_t(FState->Ahead)) {
        TTlmTransactionChanges::TTextMemory texts;
        AChanges->ReleaseTexts(texts);
        if (texts.Texts.capacity() != 0)
            FState->Spare.push_back(std::move(texts));
    }
    FState->Released.push_back(std::move(AChanges));
}

// ------------------------------------------------------------ reading early

struct TTransactionEarlyRead::TState {
    struct TRead {
        QString Version; // FileVersionIdentity when read
        TFile File;
    };

    QString Folder;
    int MinFiles = 0;
    int MaxFiles = 0;
    qint64 MaxBytes = 0;
    std::mutex Lock;
    std::condition_variable Done;
    bool Stopped = false;
    bool Finished = false;
    std::map<QString, TRead> Files;
    TTransactionPartMemory PartMemory;
    // What the files were read in, once reading ended.
    std::unique_ptr<TTcReadMemory> Memory;
    std::thread Reader;

    bool Stopping()
    {
        std::lock_guard<std::mutex> lock(Lock);
        return Stopped;
    }

    void Read()
    {
        auto memory = std::make_unique<TTcReadMemory>();
        QByteArray &text = memory->Text;
        TTlmTransactionChanges &file = memory->File;
        TTlmTransactionChanges::TTableParts &spare = memory->Parts;
        const QStringList names = TransactionFileNames(Folder);
        qint64 held = 0;
        for (qsizetype i = 0; names.size() >= MinFiles && i < names.size() && i < MaxFiles &&
                              held < MaxBytes && !Stopping();
             ++i) {
            // The version before and after the read: a file changed meanwhile
            // is left to be read in its turn.
            const QString fileName = Folder + names[i];
            TRead read;
            read.Version = FileVersionIdentity(fileName);
            if (read.Version.isEmpty())
                continue;
            try {
                if (!TryReadTransactionParts(fileName, text, file, spare, read.File.Sections,
                                             &PartMemory))
                    continue;
                read.File.DataBaseID = file.DataBaseID();
            } catch (...) {
                // Out of memory: read as ever, in its turn.
                continue;
            }
            if (FileVersionIdentity(fileName) != read.Version)
                continue;
            for (const auto &section : read.File.Sections)
                held += section.second->HeldBytes();
            std::lock_guard<std::mutex> lock(Lock);
            if (Stopped)
                break;
            Files.emplace(names[i], std::move(read));
        }
        std::lock_guard<std::mutex> lock(Lock);
        Memory = std::move(memory);
        Finished = true;
        Done.notify_all();
    }
};

TTransactionEarlyRead::TTransactionEarlyRead(const QString &AFolder, int AMinFiles, int AMaxFiles,
                                             qint64 AMaxBytes)
    : FState(std::make_unique<TState>())
{
    FState->Folder = AFolder;
    FState->MinFiles = AMinFiles;
    FState->MaxFiles = AMaxFiles;
    FState->MaxBytes = AMaxBytes;
    FState->Reader = std::thread([state = FState.get()] { state->Read(); });
}

TTransactionEarlyRead::~TTransactionEarlyRead()
{
    Stop();
    FState->Reader.join();
}

void TTransactionEarlyRead::Stop()
{
    std::lock_guard<std::mutex> lock(FState->Lock);
    FState->Stopped = true;
}

bool TTransactionEarlyRead::Take(const QString &AName, TFile &AFile)
{
    TState::TRead read;
    {
        std::lock_guard<std::mutex> lock(FState->Lock);
        const auto it = FState->Files.find(AName);
        if (it == FState->Files.end())
            return false;
        read = std::move(it->second);
        FState->Files.erase(it);
    }
    if (FileVersionIdentity(FState->Folder + AName) != read.Version)
        return false;
    AFile = std::move(read.File);
    return true;
}

void TTransactionEarlyRead::WaitUntilDone()
{
    std::unique_lock<std::mutex> lock(FState->Lock);
    FState->Done.wait(lock, [&] { return FState->Finished; });
}

void TTransactionReadAhead::TakeMemoryOf(TTransactionEarlyRead &AEarly)
{
    AEarly.Stop();
    AEarly.WaitUntilDone();
    std::unique_ptr<TTcReadMemory> memory;
    {
        std::lock_guard<std::mutex> lock(AEarly.FState->Lock);
        memory = std::move(AEarly.FState->Memory);
    }
    if (!memory)
        return;
    std::lock_guard<std::mutex> lock(FState->Lock);
    FState->Memories.push_back(std::move(memory));
}

#include "base/files/cuDeflate.h"

#include <isa-l/igzip_lib.h>
#include <libdeflate.h>

#include <sys/mman.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>

namespace
{
std::atomic<int> DeflateLevel{ZlibDefaultDeflateLevel};
std::atomic<int> TransactionLevel{TransactionDefaultDeflateLevel};

// One compressor per level and one decompressor per thread, made on first
// use.
struct TDeflateCompressors {
    libdeflate_compressor *Handles[ZlibMaxDeflateLevel + 1] = {};
    ~TDeflateCompressors()
    {
        for (libdeflate_compressor *handle : Handles)
            if (handle)
                libdeflate_free_compressor(handle);
    }
};

struct TDeflateDecompressor {
    libdeflate_decompressor *Handle = libdeflate_alloc_decompressor();
    ~TDeflateDecompressor() { libdeflate_free_decompressor(Handle); }
};

libdeflate_compressor *DeflateCompressor(int ALevel)
{
    thread_local TDeflateCompressors compressors;
    const int level = qBound(0, ALevel, ZlibMaxDeflateLevel);
    libdeflate_compressor *&handle = compressors.Handles[level];
    if (!handle)
        handle = libdeflate_alloc_compressor(level);
    return handle;
}

// igzip's level 1 on x86-64 (the body of ISA-L 2.30 for every processor
// kind) files the content's third byte under a hash slot taken from bits
// 16-47 of the stream's own address instead of from the content. Whether a
// later match against that byte is found, and so the stream's bytes, then
// depends on where the stream lies: on the thread and on the process's
// address layout. Each thread's stream is therefore placed where those
// bits give slot 0 of every table igzip's level 1 uses (at most 8 Ki
// slots): equal content then gives equal bytes on every thread and in
// every process.
constexpr uint32_t FastHashSlotMask = 0x1FFF;

// The x86 crc32 instruction on four bytes from 0: the hash igzip takes.
uint32_t FastHashOf(uint32_t AValue)
{
    uint32_t crc = 0;
    for (int i = 0; i < 4; ++i) {
        crc ^= (AValue >> (8 * i)) & 0xFFu;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ ((crc & 1u) ? 0x82F63B78u : 0u);
    }
    return crc;
}

// Where streams are placed: bits 16-47 of their addresses from 16 TiB to
// 80 TiB, below where programs and libraries are mapped. The search for a
// free place goes on from where the last one was found, round the range.
constexpr uint32_t FastPlaceFrom = 0x10000000u, FastPlaceTo = 0x50000000u;
std::atomic<uint32_t> FastPlaceNext{FastPlaceFrom};

// igzip's state for one thread, made on first use: the stream and, after
// it, the room its level 1 works in, in one mapping at an address whose
// bits 16-47 hash to slot 0. Without one (not Linux on x86-64, or no such
// address free) the fast level is libdeflate's level 1.
struct TFastDeflater {
    isal_zstream *Stream = nullptr;
    uint8_t *LevelBuffer = nullptr;
    size_t Length = 0;

    TFastDeflater()
    {
#if defined(__linux__) && defined(__x86_64__) && defined(MAP_FIXED_NOREPLACE)
        const size_t streamRoom = (sizeof(isal_zstream) + 63) / 64 * 64;
        const size_t length = (streamRoom + ISAL_DEF_LVL1_DEFAULT + 4095) / 4096 * 4096;
        uint32_t high = FastPlaceNext.load(std::memory_order_relaxed);
        int tries = 0;
        for (uint32_t scanned = 0; scanned < FastPlaceTo - FastPlaceFrom && tries < 256;
             ++scanned, high = high + 1 < FastPlaceTo ? high + 1 : FastPlaceFrom) {
            if (FastHashOf(high) & FastHashSlotMask)
                continue;
            ++tries;
            void *want = reinterpret_cast<void *>(uintptr_t(high) << 16);
            void *got = mmap(want, length, PROT_READ | PROT_WRITE,
                             MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
            if (got == want) {
                Stream = static_cast<isal_zstream *>(got);
                LevelBuffer = static_cast<uint8_t *>(got) + streamRoom;
                Length = length;
                FastPlaceNext.store(high + 1 < FastPlaceTo ? high + 1 : FastPlaceFrom,
                                    std::memory_order_relaxed);
                return;
            }
            if (got != MAP_FAILED)
                munmap(got, length);
        }
#endif
    }
    ~TFastDeflater()
    {
        if (Stream)
            munmap(Stream, Length);
    }
    TFastDeflater(const TFastDeflater &) = delete;
    TFastDeflater &operator=(const TFastDeflater &) = delete;
};

TFastDeflater &FastDeflater()
{
    thread_local TFastDeflater deflater;
    return deflater;
}

// The stream through igzip; 0 when it does not fit (igzip stores content
// it cannot shrink, so that happens only with less room than the bound).
qsizetype FastDeflateInto(TFastDeflater &ADeflater, QByteArrayView AContent, char *AOut,
                          qsizetype AOutSize)
{
    isal_zstream &s = *ADeflater.Stream;
    isal_deflate_stateless_init(&s);
    s.level = 1;
    s.level_buf = ADeflater.LevelBuffer;
    s.level_buf_size = ISAL_DEF_LVL1_DEFAULT;
    s.gzip_flag = IGZIP_ZLIB;
    s.flush = NO_FLUSH;
    s.end_of_stream = 1;
    s.next_in = reinterpret_cast<uint8_t *>(const_cast<char *>(AContent.data()));
    s.avail_in = uint32_t(AContent.size());
    s.next_out = reinterpret_cast<uint8_t *>(AOut);
    s.avail_out = uint32_t(qMin(AOutSize, qsizetype(std::numeric_limits<uint32_t>::max())));
    if (isal_deflate_stateless(&s) != COMP_OK || s.avail_in != 0)
        return 0;
    return qsizetype(s.total_out);
}

// igzip takes counts of 32 bits: beyond half of that libdeflate's level 1
// serves.
bool FastDeflateTakes(qsizetype ASize)
{
    return ASize <= qsizetype(std::numeric_limits<uint32_t>::max() / 2);
}

} // namespace

void SetTransactionDeflateLevel(int ALevel)
{
    TransactionLevel.store(qBound(1, ALevel, 12), std::memory_order_relaxed);
}

int TransactionDeflateLevel()
{
    return TransactionLevel.load(std::memory_order_relaxed);
}

void SetZlibDeflateLevel(int ALevel)
{
    DeflateLevel.store(qBound(1, ALevel, ZlibMaxDeflateLevel), std::memory_order_relaxed);
}

int ZlibDeflateLevel()
{
    return DeflateLevel.load(std::memory_order_relaxed);
}

qsizetype ZlibDeflateBound(qsizetype ASize, int ALevel)
{
    if (ALevel == ZlibFastDeflateLevel) {
        // Stored blocks of at most 65,535 bytes with 5 bytes each in front,
        // the zlib header and trailer: what igzip falls back to.
        const qsizetype stored = ASize + 5 * qMax(qsizetype(1), (ASize + 65534) / 65535) + 6;
        return qMax(stored, ZlibDeflateBound(ASize, 1));
    }
    libdeflate_compressor *handle = DeflateCompressor(ALevel);
    return handle ? qsizetype(libdeflate_zlib_compress_bound(handle, size_t(ASize))) : 0;
}

qsizetype ZlibDeflateBound(qsizetype ASize)
{
    return ZlibDeflateBound(ASize, ZlibDeflateLevel());
}

qsizetype ZlibDeflateInto(QByteArrayView AContent, char *AOut, qsizetype AOutSize, int ALevel)
{
    if (ALevel == ZlibFastDeflateLevel) {
        if (AContent.isEmpty())
            return 0;
        TFastDeflater &deflater = FastDeflater();
        if (deflater.Stream && FastDeflateTakes(AContent.size()))
            return FastDeflateInto(deflater, AContent, AOut, AOutSize);
        ALevel = 1;
    }
    libdeflate_compressor *handle = DeflateCompressor(ALevel);
    if (AContent.isEmpty() || !handle)
        return 0;
    return qsizetype(libdeflate_zlib_compress(handle, AContent.data(), size_t(AContent.size()),
                                              AOut, size_t(AOutSize)));
}

qsizetype ZlibDeflateInto(QByteArrayView AContent, char *AOut, qsizetype AOutSize)
{
    return ZlibDeflateInto(AContent, AOut, AOutSize, ZlibDeflateLevel());
}

namespace
{
constexpr qsizetype StoredBlockBytes = 65535;
constexpr qsizetype StoredBlockHeaderBytes = 5;
} // namespace

qsizetype ZlibStoredSize(qsizetype ASize)
{
    const qsizetype blocks = (ASize + StoredBlockBytes - 1) / StoredBlockBytes;
    return 2 + ASize + StoredBlockHeaderBytes * blocks + 4;
}

qsizetype ZlibStoreInPlace(char *AData, qsizetype ASize, qsizetype AOffset)
{
    const quint32 adler = libdeflate_adler32(1, AData, size_t(ASize));
    const qsizetype blocks = (ASize + StoredBlockBytes - 1) / StoredBlockBytes;
    auto *out = reinterpret_cast<uchar *>(AData + AOffset);
    // The blocks from the last, each moved up to its place (never below
    // where it lies), then its header in front of it.
    for (qsizetype b = blocks - 1; b >= 0; --b) {
        const qsizetype from = b * StoredBlockBytes;
        const qsizetype length = qMin(StoredBlockBytes, ASize - from);
        uchar *header = out + 2 + from + StoredBlockHeaderBytes * b;
        std::memmove(header + StoredBlockHeaderBytes, AData + from, size_t(length));
        header[0] = b == blocks - 1 ? 1 : 0; // the last block, stored
        header[1] = uchar(length);
        header[2] = uchar(length >> 8);
        header[3] = uchar(~length);
        header[4] = uchar(~length >> 8);
    }
    // The zlib header of a 32 KiB window, deflate, the fastest level.
    out[0] = 0x78;
    out[1] = 0x01;
    uchar *trailer = out + ZlibStoredSize(ASize) - 4;
    for (int i = 0; i < 4; ++i)
        trailer[i] = uchar(adler >> (24 - 8 * i));
    return ZlibStoredSize(ASize);
}

TZlibStoredStream::TZlibStoredStream(qsizetype ASize, TSink ASink)
    : FSink(std::move(ASink)), FSize(ASize)
{
    // The zlib header of a 32 KiB window, deflate, the fastest level.
    const uchar header[2] = {0x78, 0x01};
    FSink(QByteArrayView(header, 2));
}

void TZlibStoredStream::Add(QByteArrayView AContent)
{
    if (AContent.size() > FSize - FDone)
        FFits = false;
    if (!FFits)
        return;
    while (!AContent.isEmpty()) {
        if (FBlockLeft == 0) {
            const qsizetype length = qMin(StoredBlockBytes, FSize - FDone);
            const uchar header[StoredBlockHeaderBytes] = {
                uchar(FDone + length == FSize ? 1 : 0), // the last block, stored
                uchar(length), uchar(length >> 8), uchar(~length), uchar(~length >> 8)};
            FSink(QByteArrayView(header, StoredBlockHeaderBytes));
            FBlockLeft = length;
        }
        const QByteArrayView piece = AContent.first(qMin(FBlockLeft, AContent.size()));
        FSink(piece);
        FAdler = quint32(libdeflate_adler32(FAdler, piece.data(), size_t(piece.size())));
        FDone += piece.size();
        FBlockLeft -= piece.size();
        AContent = AContent.sliced(piece.size());
    }
}

bool TZlibStoredStream::Finish()
{
    if (!FFits || FDone != FSize)
        return false;
    uchar trailer[4];
    for (int i = 0; i < 4; ++i)
        trailer[i] = uchar(FAdler >> (24 - 8 * i));
    FSink(QByteArrayView(trailer, 4));
    return true;
}

QByteArray ZlibDeflate(QByteArrayView AContent, int ALevel)
{
    if (AContent.isEmpty())
        return QByteArray();
    QByteArray out(ZlibDeflateBound(AContent.size(), ALevel), Qt::Uninitialized);
    out.truncate(ZlibDeflateInto(AContent, out.data(), out.size(), ALevel));
    return out;
}

QByteArray ZlibDeflate(QByteArrayView AContent)
{
    return ZlibDeflate(AContent, ZlibDeflateLevel());
}

bool ZlibInflate(QByteArrayView AStream, qsizetype AMaxSize, QByteArray &AContent)
{
    // The inflated size is not stored: a guess, doubled while too small.
    AContent = QByteArray(qMin(qMax(AStream.size() * 4, qsizetype(4096)), AMaxSize),
                          Qt::Uninitialized);
    for (;;) {
        qsizetype produced = 0;
        bool moreRoom = false;
        if (ZlibInflateInto(AStream, AContent.data(), AContent.size(), produced, moreRoom)) {
            AContent.truncate(produced);
            return true;
        }
        if (!moreRoom || AContent.size() >= AMaxSize)
            return false;
        AContent = QByteArray(qMin(AContent.size() * 2, AMaxSize), Qt::Uninitialized);
    }
}

bool ZlibInflateInto(QByteArrayView AStream, char *AOut, qsizetype AOutSize,
                     qsizetype &AProduced, bool &AMoreRoom)
{
    thread_local TDeflateDecompressor decompressor;
    AMoreRoom = false;
    AProduced = 0;
    if (!decompressor.Handle)
        return false;
    size_t produced = 0;
    const libdeflate_result rc =
        libdeflate_zlib_decompress_ex(decompressor.Handle, AStream.data(), size_t(AStream.size()),
                                      AOut, size_t(AOutSize), nullptr, &produced);
    if (rc == LIBDEFLATE_SUCCESS) {
        AProduced = qsizetype(produced);
        return true;
    }
    AMoreRoom = rc == LIBDEFLATE_INSUFFICIENT_SPACE;
    return false;
}

/*
 * Makes and reads whole zlib streams in memory. ZlibFastDeflateLevel goes to igzip, and other
 * levels go to libdeflate. ZlibDeflate asks ZlibDeflateBound for enough room, lets ZlibDeflateInto
 * fill it and cuts the result to size; ZlibInflate calls ZlibInflateInto with a growing buffer.
 * The library states belong to one thread each, so threads share only the two atomic default
 * levels.
 */
#include "cuDeflate.h"

#include <isa-l/igzip_lib.h>
#include <libdeflate.h>

#include <atomic>
#include <limits>
#include <memory>

namespace
{
// Relaxed order is enough for both levels: each is a lone number, and no other data is published
// through it.
std::atomic<int> DeflateLevel{ZlibDefaultDeflateLevel};
std::atomic<int> TransactionLevel{TransactionDefaultDeflateLevel};

// One compressor per level and one decompressor per thread, made on first
// use.
struct TDeflateCompressors {
    // Indexed by level from 0 to ZlibMaxDeflateLevel, hence the extra element.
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

// A level out of range is moved to the nearest valid one. The result is null when the allocation
// fails; the slot then stays empty, so the next call tries again.
libdeflate_compressor *DeflateCompressor(int ALevel)
{
    thread_local TDeflateCompressors compressors;
    const int level = qBound(0, ALevel, ZlibMaxDeflateLevel);
    // A reference to the slot, so that the new compressor is stored for later calls and freed by
    // the destructor.
    libdeflate_compressor *&handle = compressors.Handles[level];
    if (!handle)
        handle = libdeflate_alloc_compressor(level);
    return handle;
}

// igzip's state for one thread: the stream and the room its level 1 works
// in, made on first use.
struct TFastDeflater {
    isal_zstream Stream;
    std::unique_ptr<uint8_t[]> LevelBuffer{new uint8_t[ISAL_DEF_LVL1_DEFAULT]};
};

// The stream through igzip; 0 when it does not fit (igzip stores content
// it cannot shrink, so that happens only with less room than the bound).
qsizetype FastDeflateInto(QByteArrayView AContent, char *AOut, qsizetype AOutSize)
{
    thread_local TFastDeflater deflater;
    isal_zstream &s = deflater.Stream;
    // The init call resets the stream left by the previous use, so the fields must be set after it
    // and on every call.
    isal_deflate_stateless_init(&s);
    s.level = 1;
    s.level_buf = deflater.LevelBuffer.get();
    s.level_buf_size = ISAL_DEF_LVL1_DEFAULT;
    // Asks igzip to write the zlib header and trailer itself, which makes the output readable by
    // ZlibInflate.
    s.gzip_flag = IGZIP_ZLIB;
    s.flush = NO_FLUSH;
    s.end_of_stream = 1;
    // igzip's field is not const, but the input is only read.
    s.next_in = reinterpret_cast<uint8_t *>(const_cast<char *>(AContent.data()));
    s.avail_in = uint32_t(AContent.size());
    s.next_out = reinterpret_cast<uint8_t *>(AOut);
    // The room is cut to what a 32-bit count can hold; a larger buffer is simply not used to its
    // end.
    s.avail_out = uint32_t(qMin(AOutSize, qsizetype(std::numeric_limits<uint32_t>::max())));
    // Input left over means an incomplete stream, so it counts as a failure too.
    if (isal_deflate_stateless(&s) != COMP_OK || s.avail_in != 0)
        return 0;
    return qsizetype(s.total_out);
}

// igzip takes counts of 32 bits: beyond half of that libdeflate's level 1
// serves.
bool FastDeflateTakes(qsizetype ASize)
{
    // The limit is 2,147,483,647 bytes, which leaves the 32-bit output count room for a stream
    // longer than its content.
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

// For 100,000 bytes at the fast level there are two stored blocks, so 100,000 + 10 + 6 = 100,016.
// Empty content still counts one block. The larger of this and the level 1 bound is returned,
// because ZlibDeflateInto may turn to level 1 for large content. The result is 0 when there is no
// compressor.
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

// Returns the stream's length, or 0 when none was made: empty content, no compressor, too little
// room or a failure. No zlib stream has length 0, so the two cannot be confused.
qsizetype ZlibDeflateInto(QByteArrayView AContent, char *AOut, qsizetype AOutSize, int ALevel)
{
    if (ALevel == ZlibFastDeflateLevel) {
        if (AContent.isEmpty())
            return 0;
        if (FastDeflateTakes(AContent.size()))
            return FastDeflateInto(AContent, AOut, AOutSize);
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

QByteArray ZlibDeflate(QByteArrayView AContent, int ALevel)
{
    if (AContent.isEmpty())
        return QByteArray();
    QByteArray out(ZlibDeflateBound(AContent.size(), ALevel), Qt::Uninitialized);
    // A failed compression returns 0, so the truncation leaves the empty array that callers take
    // as failure.
    out.truncate(ZlibDeflateInto(AContent, out.data(), out.size(), ALevel));
    return out;
}

QByteArray ZlibDeflate(QByteArrayView AContent)
{
    return ZlibDeflate(AContent, ZlibDeflateLevel());
}

// A stream of 1,000 bytes starts with room for 4,096, then 8,192 and so on, never above AMaxSize.
// AContent is meaningful only when the result is true.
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
        // A larger buffer helps only when room was the trouble. A damaged stream ends the loop at
        // once, and so does a failure with AMaxSize bytes of room.
        if (!moreRoom || AContent.size() >= AMaxSize)
            return false;
        // A new array is made instead of resizing, since each try starts from the beginning and
        // the partial output need not be copied.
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
    // With a place for the produced size given, libdeflate accepts content shorter than the room;
    // without it the output would have to fill the buffer exactly.
    const libdeflate_result rc =
        libdeflate_zlib_decompress_ex(decompressor.Handle, AStream.data(), size_t(AStream.size()),
                                      AOut, size_t(AOutSize), nullptr, &produced);
    if (rc == LIBDEFLATE_SUCCESS) {
        AProduced = qsizetype(produced);
        return true;
    }
    // Tells the caller whether the same stream may succeed with a larger buffer.
    AMoreRoom = rc == LIBDEFLATE_INSUFFICIENT_SPACE;
    return false;
}

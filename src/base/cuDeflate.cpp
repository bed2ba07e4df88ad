#include "cuDeflate.h"

#include <libdeflate.h>

#include <atomic>

namespace
{
std::atomic<int> DeflateLevel{ZlibDefaultDeflateLevel};
std::atomic<int> TransactionLevel{TransactionDefaultDeflateLevel};

// One compressor and one decompressor per thread; the compressor is made
// anew when the level changed.
struct TDeflateCompressor {
    int Level = DeflateLevel.load(std::memory_order_relaxed);
    libdeflate_compressor *Handle = libdeflate_alloc_compressor(Level);
    ~TDeflateCompressor() { libdeflate_free_compressor(Handle); }
};

struct TDeflateDecompressor {
    libdeflate_decompressor *Handle = libdeflate_alloc_decompressor();
    ~TDeflateDecompressor() { libdeflate_free_decompressor(Handle); }
};

TDeflateCompressor &DeflateCompressor()
{
    thread_local TDeflateCompressor compressor;
    const int level = DeflateLevel.load(std::memory_order_relaxed);
    if (compressor.Level != level) {
        libdeflate_free_compressor(compressor.Handle);
        compressor.Level = level;
        compressor.Handle = libdeflate_alloc_compressor(level);
    }
    return compressor;
}

// The compressor of a level other than the one set, made anew when asked
// for another.
libdeflate_compressor *LevelCompressor(int ALevel)
{
    if (ALevel == DeflateLevel.load(std::memory_order_relaxed))
        return DeflateCompressor().Handle;
    thread_local TDeflateCompressor compressor;
    if (compressor.Level != ALevel) {
        libdeflate_free_compressor(compressor.Handle);
        compressor.Level = ALevel;
        compressor.Handle = libdeflate_alloc_compressor(ALevel);
    }
    return compressor.Handle;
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

QByteArray ZlibDeflate(QByteArrayView AContent, int ALevel)
{
    libdeflate_compressor *handle = LevelCompressor(qBound(1, ALevel, 12));
    if (AContent.isEmpty() || !handle)
        return QByteArray();
    QByteArray out(qsizetype(libdeflate_zlib_compress_bound(handle, size_t(AContent.size()))),
                   Qt::Uninitialized);
    out.truncate(qsizetype(libdeflate_zlib_compress(handle, AContent.data(),
                                                    size_t(AContent.size()), out.data(),
                                                    size_t(out.size()))));
    return out;
}

void SetZlibDeflateLevel(int ALevel)
{
    DeflateLevel.store(qBound(1, ALevel, 12), std::memory_order_relaxed);
}

int ZlibDeflateLevel()
{
    return DeflateLevel.load(std::memory_order_relaxed);
}

qsizetype ZlibDeflateBound(qsizetype ASize)
{
    libdeflate_compressor *handle = DeflateCompressor().Handle;
    return handle ? qsizetype(libdeflate_zlib_compress_bound(handle, size_t(ASize))) : 0;
}

qsizetype ZlibDeflateInto(QByteArrayView AContent, char *AOut, qsizetype AOutSize)
{
    libdeflate_compressor *handle = DeflateCompressor().Handle;
    if (AContent.isEmpty() || !handle)
        return 0;
    return qsizetype(libdeflate_zlib_compress(handle, AContent.data(), size_t(AContent.size()),
                                              AOut, size_t(AOutSize)));
}

QByteArray ZlibDeflate(QByteArrayView AContent)
{
    if (AContent.isEmpty())
        return QByteArray();
    QByteArray out(ZlibDeflateBound(AContent.size()), Qt::Uninitialized);
    out.truncate(ZlibDeflateInto(AContent, out.data(), out.size()));
    return out;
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

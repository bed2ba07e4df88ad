#include "cuDeflate.h"

#include <libdeflate.h>

#include <atomic>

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
    libdeflate_compressor *handle = DeflateCompressor(ALevel);
    return handle ? qsizetype(libdeflate_zlib_compress_bound(handle, size_t(ASize))) : 0;
}

qsizetype ZlibDeflateBound(qsizetype ASize)
{
    return ZlibDeflateBound(ASize, ZlibDeflateLevel());
}

qsizetype ZlibDeflateInto(QByteArrayView AContent, char *AOut, qsizetype AOutSize, int ALevel)
{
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

#include "cuDeflate.h"

#include <libdeflate.h>

namespace
{
constexpr int DeflateDefaultLevel = 6;

// One compressor and one decompressor per thread.
struct TDeflateCompressor {
    libdeflate_compressor *Handle = libdeflate_alloc_compressor(DeflateDefaultLevel);
    ~TDeflateCompressor() { libdeflate_free_compressor(Handle); }
};

struct TDeflateDecompressor {
    libdeflate_decompressor *Handle = libdeflate_alloc_decompressor();
    ~TDeflateDecompressor() { libdeflate_free_decompressor(Handle); }
};
} // namespace

QByteArray ZlibDeflate(QByteArrayView AContent)
{
    if (AContent.isEmpty())
        return QByteArray();
    thread_local TDeflateCompressor compressor;
    if (!compressor.Handle)
        return QByteArray();
    const size_t bound = libdeflate_zlib_compress_bound(compressor.Handle, size_t(AContent.size()));
    QByteArray out(qsizetype(bound), Qt::Uninitialized);
    const size_t size = libdeflate_zlib_compress(compressor.Handle, AContent.data(),
                                                 size_t(AContent.size()), out.data(), bound);
    out.truncate(qsizetype(size));
    return out;
}

bool ZlibInflate(QByteArrayView AStream, qsizetype AMaxSize, QByteArray &AContent)
{
    thread_local TDeflateDecompressor decompressor;
    if (!decompressor.Handle)
        return false;
    // The inflated size is not stored: a guess, doubled while too small.
    AContent = QByteArray(qMin(qMax(AStream.size() * 4, qsizetype(4096)), AMaxSize),
                          Qt::Uninitialized);
    for (;;) {
        size_t produced = 0;
        const libdeflate_result rc = libdeflate_zlib_decompress_ex(
            decompressor.Handle, AStream.data(), size_t(AStream.size()), AContent.data(),
            size_t(AContent.size()), nullptr, &produced);
        if (rc == LIBDEFLATE_SUCCESS) {
            AContent.truncate(qsizetype(produced));
            return true;
        }
        if (rc != LIBDEFLATE_INSUFFICIENT_SPACE || AContent.size() >= AMaxSize)
            return false;
        AContent = QByteArray(qMin(AContent.size() * 2, AMaxSize), Qt::Uninitialized);
    }
}

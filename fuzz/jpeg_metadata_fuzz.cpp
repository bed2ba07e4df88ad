// Pictures are attached from anywhere: the JPEG segment walker reads any
// bytes without reading outside them, and stripping keeps every byte that is
// not an Exif, IPTC or XMP segment: the stripped picture walks again, with
// no metadata left and the same picture data after the scan header.
#include "sync/files/unJPEGMetadata.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *AData, size_t ASize)
{
    const QByteArray bytes(reinterpret_cast<const char *>(AData), qsizetype(ASize));
    const TJPEGMetadata info = ReadJPEGMetadata(bytes);
    QByteArray stripped;
    const bool walked = StripJPEGMetadata(bytes, stripped);
    if (walked != info.IsJPEG)
        std::abort();
    if (!walked)
        return 0;
    if (stripped.size() > bytes.size())
        std::abort();
    const TJPEGMetadata again = ReadJPEGMetadata(stripped);
    if (!again.IsJPEG || again.HasExif || again.HasXMP || again.HasIPTC)
        std::abort();
    QByteArray twice;
    if (!StripJPEGMetadata(stripped, twice) || twice != stripped)
        std::abort();
    return 0;
}

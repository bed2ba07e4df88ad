// Icon and Targa readers: any bytes load or raise their error, without a crash,
// a read past the end or a huge allocation, and every frame read draws.
#include "controls/images/umBitmap32.h"
#include "controls/images/umIconImage.h"
#include "controls/images/umTarga.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *AData, size_t ASize)
{
    const QByteArray bytes(reinterpret_cast<const char *>(AData), qsizetype(ASize));

    if (ASize >= size_t(TTarga::HeaderSize))
        TTarga::IsTargaHeader(AData);
    TTarga targa;
    try {
        const qint64 used = targa.LoadFromBytes(bytes);
        if (used > bytes.size() || targa.Bitmap().Width != targa.Width() ||
            targa.Bitmap().Height != targa.Height())
            std::abort();
    } catch (const EInvalidGraphic &) {
    }

    TIconImage icon;
    try {
        icon.LoadFromBytes(bytes);
    } catch (const EInvalidGraphic &) {
        return 0;
    }
    for (int i = 0; i < icon.ImageCount(); ++i) {
        QByteArray png;
        if (icon.GetPng(i, png))
            continue;
        const QPoint size = icon.GetImageSizes(i);
        if (size.x() < 1 || size.y() < 1 || size.x() > 1024 || size.y() > 1024)
            std::abort();
        TBitmap32 frame;
        frame.SetSize(size.x(), size.y(), 0);
        icon.DrawTo(i, frame);
    }
    return 0;
}

#pragma once
// The Targa (TGA) reader: colour-mapped, true-colour and grey images, plain
// or run-length encoded, into a 32-bit colour bitmap and a grey bitmap of the
// alpha values. It only reads.
#include "controls/images/umBitmap32.h"

#include <array>
#include <functional>

class QIODevice;

enum TTargaColorDepthType { cd8bit, cd16bit, cd24bit, cd32bit };

enum TTargaType {
    ttNoImageData,
    ttColorMapedImage,
    ttTrueColorImage,
    ttBlackAndWhiteImage,
    ttRLEColorMapedImage,
    ttRLETrueColorImage,
    ttRLEBlackAndWhiteImage
};

struct TColorMapEntry {
    quint8 Red = 0;
    quint8 Green = 0;
    quint8 Blue = 0;
    quint8 Alpha = 0;
};
using TColorMap = std::array<TColorMapEntry, 1000>;

struct TTargaColorMapSpec {
    quint16 FirstEntryIndex = 0;
    quint16 ColorMapLength = 0;
    quint8 ColorMapEntrySize = 0;
};

struct TTargaID {
    quint8 Length = 0;
    QByteArray Text; // not kept: the reader skips the field
};

struct TTargaImageDescriptor {
    quint8 AlphaChannelBits = 0;
    bool Top = false;
    bool Left = false;
};

struct TTargaImageSpec {
    quint16 X = 0;
    quint16 Y = 0;
    quint16 Width = 0;
    quint16 Height = 0;
    quint8 PixelDepth = 0;
    TTargaImageDescriptor ImageDescriptor;
};

class TTarga
{
public:
    // The 18-byte header size; a stream is taken for a Targa by its content
    // only when more than 22 bytes remain and the header passes IsTargaHeader.
    static constexpr int HeaderSize = 18;
    static constexpr int ContentTestSize = 22;
    // The header test: a known colour-map type, entry size and image type,
    // origins up to 1000 and sides from 1 to 1000.
    static bool IsTargaHeader(const uchar *AHeader);

    // Reads the file (EFileError when it cannot be opened).
    void LoadFromFile(const QString &AFileName);
    // Reads from the device's position; on success the position stands after
    // the image. A truncated file raises "Stream read error", sizes beyond the
    // readers' limits "Invalid Targa format" (EInvalidGraphic both).
    void LoadFromStream(QIODevice &AStream);
    // The same over bytes in memory; answers how many were used.
    qint64 LoadFromBytes(const QByteArray &AData);

    // From the header.
    int Width() const { return FImageSpec.Width; }
    int Height() const { return FImageSpec.Height; }
    bool Empty() const { return FBitmap.Empty(); }

    const TBitmap32 &Bitmap() const { return FBitmap; }
    void SetBitmap(const TBitmap32 &AValue);
    // The alpha values as a grey image.
    const TBitmap32 &AlphaChannel() const { return FAlphaChannel; }
    void SetAlphaChannel(const TBitmap32 &AValue);
    // Both bitmaps of another Targa.
    void Assign(const TTarga &ASource);

    TTargaColorDepthType ColorDepth() const { return FColorDepth; }
    quint8 ColorMapType() const { return FColorMapType; }
    const TColorMap &ColorMap() const { return FColorMap; }
    const TTargaColorMapSpec &ColorMapSpec() const { return FColorMapSpec; }
    const TTargaID &ID() const { return FID; }
    quint8 ImageType() const { return FImageType; }
    const TTargaImageSpec &ImageSpec() const { return FImageSpec; }
    bool IncludeAlphaChannel() const { return FIncludeAlphaChannel; }
    TTargaType TargaType() const { return FTargaType; }

    void SetOnChange(std::function<void()> AValue) { FOnChange = std::move(AValue); }

private:
    void Changed();

    TTargaColorDepthType FColorDepth = cd8bit;
    quint8 FColorMapType = 0;
    TColorMap FColorMap{};
    TTargaColorMapSpec FColorMapSpec;
    TTargaID FID;
    quint8 FImageType = 0;
    TTargaImageSpec FImageSpec;
    bool FIncludeAlphaChannel = false;
    TTargaType FTargaType = ttNoImageData;
    std::function<void()> FOnChange;
    TBitmap32 FBitmap;
    TBitmap32 FAlphaChannel;
};

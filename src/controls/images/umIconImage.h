#pragma once
// The reader of Windows icon and cursor files: every frame of the directory,
// bitmap frames (colour bits and mask) and embedded PNG frames, which it keeps
// as bytes for the caller to decode.
#include "controls/images/umBitmap32.h"

#include <QList>
#include <QPoint>

class QIODevice;

// One frame of an icon file.
struct TKIconData {
    int Width = 0;  // of the bitmap header, else of the directory entry
    int Height = 0; // the same; a bitmap's height counts colour rows only
    int Bpp = 0;
    int BytesInRes = 0;
    int Offset = 0;
    QPoint HotSpot;         // cursors only
    QList<quint32> Palette; // 0x00RRGGBB, bitmaps of up to 8 bits
    QByteArray ColorBits;   // rows bottom-up, each padded to 4 bytes
    QByteArray MaskBits;    // one bit a pixel, rows as above
    bool IsPNG = false;
    QByteArray PNG; // the embedded PNG (or MNG) frame
};

class TIconImage
{
public:
    // Reads the icon from the device's position. Every frame is read at the
    // offset its directory entry records (from the start of the icon), within
    // the bytes that remain; an entry that does not fit or is too short for
    // its bitmap raises "Invalid icon format", a header cut short "Stream read
    // error" (EInvalidGraphic both). On success the position stands after the
    // last byte of the icon that was read.
    void LoadFromStream(QIODevice &AStream);
    // The same over bytes in memory.
    void LoadFromBytes(const QByteArray &AData);
    void Clear();

    int ImageCount() const { return int(FImages.size()); }
    bool IsCursor() const { return FIsCursor; }
    const TKIconData &Images(int AIndex) const { return FImages[AIndex]; }

    // Draws bitmap frame AIndex into AImage, already sized to the frame: a
    // pixel of the mask is transparent over black and black over any other
    // colour; elsewhere a 32-bit frame gives its own ARGB value and any other
    // the colour, opaque.
    void DrawTo(int AIndex, TBitmap32 &AImage) const;
    // For a PNG frame: its bytes; answers whether the frame is PNG.
    bool GetPng(int AIndex, QByteArray &AStream) const;
    QPoint GetImageSizes(int AIndex) const;

private:
    QList<TKIconData> FImages;
    bool FIsCursor = false;
};

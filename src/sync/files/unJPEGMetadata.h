#pragma once
// Picture metadata of attached JPEG files: our own walker over the segments
// of a JPEG file reads the Exif orientation and removes the Exif, IPTC and
// XMP segments, leaving the picture data and everything else as it was.
// Turning a picture needs an image library: the widget layer installs the
// turner.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>

struct TJPEGMetadata {
    bool IsJPEG = false;      // starts with SOI and its segments walk to SOS or EOI
    bool HasExif = false;     // an APP1 segment "Exif\0\0"
    bool HasXMP = false;      // an APP1 segment of Adobe's XMP namespaces
    bool HasIPTC = false;     // an APP13 segment "Photoshop 3.0\0"
    int Orientation = 0;      // tag 0x0112 of the main image directory, 0 without
};

// Walks the segments before the picture data; never reads outside ABytes.
TJPEGMetadata ReadJPEGMetadata(QByteArrayView ABytes);
// The bytes without their Exif, IPTC and XMP segments; false (AOut empty)
// when ABytes is no JPEG file the walker can follow.
bool StripJPEGMetadata(QByteArrayView ABytes, QByteArray &AOut);

// "jpg", "jpeg", "jpe" or "jfif", any case.
bool IsJPEGFileName(const QString &AFileName);

// Turns the JPEG file upright by an Exif orientation of 3, 6 or 8 and saves
// it back as JPEG; false when it could not.
using TJPEGTurner = std::function<bool(const QString &AFileName, int AOrientation)>;
void SetJPEGTurner(TJPEGTurner ATurner);

// A JPEG file (by its name) with Exif data is turned upright by its
// orientation and loses its Exif, IPTC and XMP segments: true. Any other file,
// and a JPEG file without Exif data, is left as it is: false. Failures to
// read or write the file raise.
bool ResetImageMetadata(const QString &AFileName);
